// Textures of the device layer drawn headless: texel placement, filtering and addressing through
// the cached sampler states, the combine modes, and the texture formats.
#include <cmath>

#include "engine/render/builtin_images.h"
#include "engine/render/quads.h"
#include "engine/core/seams/resource_services.h"
#include "tests/render/render_test_support.h"
#include "tests/resources/image_encoders.h"

namespace {

using DeviceTextureTest = HeadlessDeviceTest;

struct TexturedVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(TexturedVertex) == 24);

// A quad over [x1, x2) x [y1, y2) showing the whole texture, drawn at once by the device.
void DrawTexturedQuad(DeviceTexture* texture, float x1, float y1, float x2, float y2, uint32_t colour) {
  GR_Batch_Flush();  // sends the pending states
  GR_Device()->SetTexture(0, texture);
  const TexturedVertex v[4] = {{x1, y1, 0, colour, 0, 0}, {x2, y1, 0, colour, 1, 0}, {x1, y2, 0, colour, 0, 1},
                               {x2, y2, 0, colour, 1, 1}};
  GR_Device()->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, v, 24, kFVF_PositionColourUV);
  GR_Device()->SetTexture(0, nullptr);
}

uint32_t TexelAt(const std::vector<uint32_t>& pixels, int x, int y) { return pixels[size_t(y) * kTestWidth + size_t(x)]; }

// 2 x 2 texels: red, green on the top row; blue, white half-transparent below.
std::unique_ptr<DeviceTexture> Checker() {
  std::unique_ptr<DeviceTexture> t = GR_Device()->CreateTexture(2, 2, TextureFormat::ARGB8, nullptr);
  const uint32_t texels[4] = {Argb(255, 255, 0, 0), Argb(255, 0, 255, 0), Argb(255, 0, 0, 255),
                              Argb(128, 255, 255, 255)};
  EXPECT_TRUE(GR_Device()->UpdateTexture(t.get(), 0, 0, 2, 2, texels));
  return t;
}

TEST_F(DeviceTextureTest, PointFilteringPutsEachTexelOnItsQuarter) {
  GR_Texture_SetInterpolation(false);
  RenderStates().SetRenderState(RS_AlphaBlend, 0);
  std::unique_ptr<DeviceTexture> t = Checker();
  DrawTexturedQuad(t.get(), 0, 0, 32, 32, Argb(255, 255, 255, 255));
  const std::vector<uint32_t> p = ReadTarget();
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const uint32_t expected = y < 16 ? (x < 16 ? Argb(255, 255, 0, 0) : Argb(255, 0, 255, 0))
                                       : (x < 16 ? Argb(255, 0, 0, 255) : Argb(128, 255, 255, 255));
      ASSERT_EQ(TexelAt(p, x, y), expected) << x << "," << y;
    }
  EXPECT_EQ(TexelAt(p, 32, 0), 0xFF000000u);
}

TEST_F(DeviceTextureTest, ModulateMultipliesAndSelectTakesTheTexture) {
  GR_Texture_SetInterpolation(false);
  RenderStates().SetRenderState(RS_AlphaBlend, 0);
  std::unique_ptr<DeviceTexture> t = Checker();
  DrawTexturedQuad(t.get(), 0, 0, 32, 32, Argb(255, 51, 102, 255));  // 0.2, 0.4, 1.0
  GR_Device()->SetTextureCombine(TextureCombine::SelectTexture);
  DrawTexturedQuad(t.get(), 32, 0, 64, 32, Argb(255, 51, 102, 255));
  GR_Device()->SetTextureCombine(TextureCombine::Modulate);
  const std::vector<uint32_t> p = ReadTarget();
  EXPECT_EQ(TexelAt(p, 20, 20), Argb(128, 51, 102, 255));  // white texel x vertex colour
  EXPECT_EQ(TexelAt(p, 4, 4), Argb(255, 51, 0, 0));
  EXPECT_EQ(TexelAt(p, 52, 20), Argb(128, 255, 255, 255));
}

// TexelAt pixel 0 of a 32-pixel quad over 2 texels the sample falls 0.46875 texel left of texel 0's
// centre: clamping keeps texel 0, wrapping mixes in texel 1.
TEST_F(DeviceTextureTest, LinearFilteringClampsOrWraps) {
  RenderStates().SetRenderState(RS_AlphaBlend, 0);
  std::unique_ptr<DeviceTexture> t = GR_Device()->CreateTexture(2, 1, TextureFormat::ARGB8, nullptr);
  const uint32_t texels[2] = {Argb(255, 255, 0, 0), Argb(255, 0, 0, 255)};
  ASSERT_TRUE(GR_Device()->UpdateTexture(t.get(), 0, 0, 2, 1, texels));
  GR_Texture_SetInterpolation(true);
  GR_Texture_SetRepeat(false);
  DrawTexturedQuad(t.get(), 0, 0, 32, 8, Argb(255, 255, 255, 255));
  GR_Texture_SetRepeat(true);
  DrawTexturedQuad(t.get(), 0, 8, 32, 16, Argb(255, 255, 255, 255));
  const std::vector<uint32_t> p = ReadTarget();
  EXPECT_EQ(TexelAt(p, 0, 2), Argb(255, 255, 0, 0));
  const uint32_t wrapped = TexelAt(p, 0, 10);
  EXPECT_NEAR(double(uint8_t(wrapped >> 16)), 255 * 0.53125, 1.0);
  EXPECT_NEAR(double(uint8_t(wrapped)), 255 * 0.46875, 1.0);
  // Point filtering takes the nearest texel whatever the addressing.
  GR_Texture_SetInterpolation(false);
  DrawTexturedQuad(t.get(), 0, 16, 32, 24, Argb(255, 255, 255, 255));
  EXPECT_EQ(TexelAt(ReadTarget(), 0, 18), Argb(255, 255, 0, 0));
}

TEST_F(DeviceTextureTest, UpdatesReadBackAndBounds) {
  std::unique_ptr<DeviceTexture> t = GR_Device()->CreateTexture(4, 3, TextureFormat::ARGB8, nullptr);
  ASSERT_NE(t, nullptr);
  std::vector<uint32_t> texels(12);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = 0x01020304u * uint32_t(i + 1);
  ASSERT_TRUE(GR_Device()->UpdateTexture(t.get(), 0, 0, 4, 3, texels.data()));
  const uint32_t patch[2] = {0xAABBCCDDu, 0x11223344u};
  ASSERT_TRUE(GR_Device()->UpdateTexture(t.get(), 2, 1, 2, 1, patch));
  texels[6] = patch[0], texels[7] = patch[1];
  std::vector<uint32_t> back(12);
  ASSERT_TRUE(GR_Device()->ReadTexture(t.get(), 0, 0, 4, 3, back.data()));
  EXPECT_EQ(back, texels);
  uint32_t one = 0;
  ASSERT_TRUE(GR_Device()->ReadTexture(t.get(), 3, 2, 1, 1, &one));
  EXPECT_EQ(one, texels[11]);

  EXPECT_FALSE(GR_Device()->UpdateTexture(t.get(), 3, 0, 2, 1, patch));   // past the right edge
  EXPECT_FALSE(GR_Device()->UpdateTexture(t.get(), 0, -1, 1, 1, patch));  // above the top
  EXPECT_FALSE(GR_Device()->ReadTexture(t.get(), 0, 0, 4, 4, back.data()));
  EXPECT_FALSE(GR_Device()->UpdateTexture(nullptr, 0, 0, 1, 1, patch));
  // A texture made with its pixels starts with them, rows top first.
  std::unique_ptr<DeviceTexture> made = GR_Device()->CreateTexture(3, 4, TextureFormat::ARGB8, texels.data());
  ASSERT_NE(made, nullptr);
  ASSERT_TRUE(GR_Device()->ReadTexture(made.get(), 0, 0, 3, 4, back.data()));
  EXPECT_EQ(back, texels);
  EXPECT_EQ(GR_Device()->CreateTexture(0, 4, TextureFormat::ARGB8, nullptr), nullptr);
  EXPECT_EQ(GR_Device()->CreateTexture(1 << 20, 4, TextureFormat::ARGB8, nullptr), nullptr);
}

// A PNG becomes a device texture band by band as it is decoded (a tall one on a thread of its own
// while the device makes the texture): the texture holds exactly the image the whole decode gives,
// for the 1024 x 1024 splash (many bands), a tall interlaced image (its rows come in passes) and a
// short one; an image cut short makes no texture at all.
TEST_F(DeviceTextureTest, ImagesDecodedInBandsHoldTheWholeImage) {
  Resources_RegisterServices();
  const uint8_t* table = BuiltinImages_Table();
  auto u32 = [table](size_t at) {
    return uint32_t(table[at]) | uint32_t(table[at + 1]) << 8 | uint32_t(table[at + 2]) << 16 | uint32_t(table[at + 3]) << 24;
  };
  const uint8_t* splash = table + u32(8 + 8 * size_t(kBuiltinSplash));
  const size_t splashLength = u32(4 + 8 * size_t(kBuiltinSplash));
  auto made = [](int w, int h, bool interlaced) {
    test_images::PngForm form;
    form.width = w;
    form.height = h;
    form.interlaced = interlaced;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (uint8_t c : {uint8_t(x * 7 + y), uint8_t(y * 3), uint8_t(x ^ y), uint8_t(255 - (x + y) % 200)})
          form.rows.push_back(c);
    return test_images::EncodePng(form);
  };
  const std::vector<uint8_t> interlaced = made(300, 420, true), shortImage = made(90, 100, false);
  struct Case {
    const char* what;
    const uint8_t* png;
    size_t length;
    int height;  // 0: no texture
  };
  const Case cases[] = {
      {"splash", splash, splashLength, 1024},
      {"interlaced", interlaced.data(), interlaced.size(), 420},
      {"short", shortImage.data(), shortImage.size(), 100},
      {"splash cut short", splash, splashLength / 2, 0},
  };
  for (const Case& c : cases) {
    TextureImageInfo info;
    GRTexture* t = GR_Texture_CreateFromMemory(c.png, c.length, &info, kTexFormatARGB);
    if (c.height == 0) {
      EXPECT_EQ(t, nullptr) << c.what;
      GRTexture_Free(t);
      continue;
    }
    std::vector<uint32_t> whole;
    int w = 0, h = 0;
    ASSERT_TRUE(ResourceService().Image_Decode(c.png, c.length, &whole, &w, &h)) << c.what;
    ASSERT_EQ(h, c.height) << c.what;
    ASSERT_NE(t, nullptr) << c.what;
    ASSERT_NE(t->texture, nullptr) << c.what;
    EXPECT_EQ(info.width, w) << c.what;
    EXPECT_EQ(info.height, h) << c.what;
    std::vector<uint32_t> back(whole.size());
    ASSERT_TRUE(GR_Device()->ReadTexture(t->texture.get(), 0, 0, w, h, back.data())) << c.what;
    EXPECT_TRUE(back == whole) << c.what;
    GRTexture_Free(t);
  }
  ResourceServiceSlot().Set(nullptr);
}

// A page of the game data waits undecoded until it is first drawn; drawn, it shows exactly what
// the same image decoded at once shows: parts of the 1024 x 1024 splash at its top, across band
// edges and at its bottom, with point filtering, pixel for pixel against each other and the image.
TEST_F(DeviceTextureTest, PagesDecodedWhenFirstDrawnDrawWhatEagerOnesDraw) {
  Resources_RegisterServices();
  GR_Texture_SetInterpolation(false);
  RenderStates().SetRenderState(RS_AlphaBlend, 0);
  const uint8_t* table = BuiltinImages_Table();
  auto u32 = [table](size_t at) {
    return uint32_t(table[at]) | uint32_t(table[at + 1]) << 8 | uint32_t(table[at + 2]) << 16 | uint32_t(table[at + 3]) << 24;
  };
  const uint8_t* png = table + u32(8 + 8 * size_t(kBuiltinSplash));
  const size_t length = u32(4 + 8 * size_t(kBuiltinSplash));
  std::vector<uint32_t> whole;
  int w = 0, h = 0;
  ASSERT_TRUE(ResourceService().Image_Decode(png, length, &whole, &w, &h));

  const int lazy = GR_Texture_CreateFromImageData(png, length, 0);
  ASSERT_NE(GR_Texture_GetObject(lazy), nullptr);
  EXPECT_EQ(GR_Texture_GetObject(lazy)->texture, nullptr);
  TextureImageInfo info;
  GRTexture* made = GR_Texture_CreateFromMemory(png, length, &info, kTexFormatARGB);
  ASSERT_NE(made, nullptr);
  ASSERT_NE(made->texture, nullptr);
  const int eager = GR_Texture_AddGRTexture(made, info.width, info.height);

  struct Part {
    int left, top;
  };
  for (const Part part : {Part{0, 0}, Part{300, 40}, Part{500, 500}, Part{960, 976}}) {
    std::vector<uint32_t> drawn[2];
    for (int which = 0; which < 2; ++which) {
      GR_Clear(0xFF000000u, 1.0f, 0, 7);
      ASSERT_TRUE(GR_Texture_DrawPart(which == 0 ? lazy : eager, float(part.left), float(part.top), kTestWidth,
                                      kTestHeight, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
      drawn[which] = ReadTarget();
    }
    EXPECT_NE(GR_Texture_GetObject(lazy)->texture, nullptr);
    EXPECT_EQ(GR_Texture_GetObject(lazy)->systemPixels, nullptr);
    for (int y = 0; y < kTestHeight; ++y)
      for (int x = 0; x < kTestWidth; ++x) {
        ASSERT_EQ(TexelAt(drawn[0], x, y), TexelAt(drawn[1], x, y)) << part.left << "," << part.top << " at " << x << "," << y;
        ASSERT_EQ(TexelAt(drawn[0], x, y), whole[size_t(part.top + y) * size_t(w) + size_t(part.left + x)])
            << part.left << "," << part.top << " at " << x << "," << y;
      }
  }
  GR_Texture_Free(lazy);
  GR_Texture_Free(eager);
  ResourceServiceSlot().Set(nullptr);
}

TEST_F(DeviceTextureTest, SixteenBitAndFloatFormats) {
  // A4R4G4B4: alpha 15, red 8, green 4, blue 12; each nibble n reads as n x 17.
  std::unique_ptr<DeviceTexture> t = GR_Device()->CreateTexture(1, 1, TextureFormat::ARGB4444, nullptr);
  const uint16_t texel = 0xF84C;
  ASSERT_TRUE(GR_Device()->UpdateTexture(t.get(), 0, 0, 1, 1, &texel));
  uint32_t back = 0;
  ASSERT_TRUE(GR_Device()->ReadTexture(t.get(), 0, 0, 1, 1, &back));
  EXPECT_EQ(back, Argb(255, 8 * 17, 4 * 17, 12 * 17));
  EXPECT_EQ(Device_TextureBytesPerPixel(TextureFormat::ARGB4444), 2);

  // A one-channel float texture samples as (r, 1, 1, 1).
  std::unique_ptr<DeviceTexture> r = GR_Device()->CreateTexture(1, 1, TextureFormat::R32F, nullptr);
  const float quarter = 0.25f;
  ASSERT_TRUE(GR_Device()->UpdateTexture(r.get(), 0, 0, 1, 1, &quarter));
  RenderStates().SetRenderState(RS_AlphaBlend, 0);
  GR_Device()->SetTextureCombine(TextureCombine::SelectTexture);
  DrawTexturedQuad(r.get(), 0, 0, 8, 8, Argb(255, 0, 0, 0));
  GR_Device()->SetTextureCombine(TextureCombine::Modulate);
  EXPECT_EQ(TexelAt(ReadTarget(), 3, 3), Argb(255, 64, 255, 255));

  std::unique_ptr<DeviceTexture> depth = GR_Device()->CreateTexture(4, 4, TextureFormat::Depth24Stencil8, nullptr);
  ASSERT_NE(depth, nullptr);
  EXPECT_FALSE(GR_Device()->ReadTexture(depth.get(), 0, 0, 1, 1, &back));  // not a colour format
}

// Freeing a bound texture unbinds it: the next draw is untextured.
TEST_F(DeviceTextureTest, FreedTextureIsUnbound) {
  RenderStates().SetRenderState(RS_AlphaBlend, 0);
  std::unique_ptr<DeviceTexture> t = Checker();
  GR_Device()->SetTexture(0, t.get());
  t.reset();
  DrawRectangle(0, 0, 8, 8, Argb(255, 10, 20, 30));
  EXPECT_EQ(ReadTarget()[0], Argb(255, 10, 20, 30));
}

// Render targets of the device: drawing into one, several slots at once, multisampled targets
// resolved into their textures, and stretched copies between targets, textures and the back buffer.
TEST_F(DeviceTextureTest, TargetsSlotsResolveAndCopies) {
  RenderDevice* device = GR_Device();
  RenderStates().SetRenderState(RS_AlphaBlend, 0);
  GR_Batch_Flush();
  std::unique_ptr<DeviceTexture> a = device->CreateRenderTarget(8, 4, TextureFormat::ARGB8, 0);
  std::unique_ptr<DeviceTexture> b = device->CreateRenderTarget(8, 4, TextureFormat::ARGB8, 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(device->CreateRenderTarget(8, 4, TextureFormat::Depth32, 0), nullptr);

  // Two slots: a clear reaches both.
  ASSERT_TRUE(device->SetRenderTarget(0, a.get()));
  ASSERT_TRUE(device->SetRenderTarget(1, b.get()));
  EXPECT_EQ(device->GetRenderTarget(1), b.get());
  device->Clear(kClearTarget, Argb(255, 10, 20, 30), 1.0f, 0);
  ASSERT_TRUE(device->SetRenderTarget(1, nullptr));
  device->Clear(kClearTarget, Argb(255, 40, 50, 60), 1.0f, 0);  // slot 0 alone now
  uint32_t texel = 0;
  ASSERT_TRUE(device->ReadTexture(b.get(), 7, 3, 1, 1, &texel));
  EXPECT_EQ(texel, Argb(255, 10, 20, 30));
  ASSERT_TRUE(device->ReadPixels(0, 0, 1, 1, &texel));  // reads the current target
  EXPECT_EQ(texel, Argb(255, 40, 50, 60));
  EXPECT_FALSE(device->ReadPixels(0, 0, 9, 1, &texel));  // wider than the target

  // A multisampled target shows in its texture once resolved.
  if (device->MultisampleSupported(4)) {
    std::unique_ptr<DeviceTexture> ms = device->CreateRenderTarget(4, 4, TextureFormat::ARGB8, 4);
    ASSERT_NE(ms, nullptr);
    ASSERT_TRUE(device->SetRenderTarget(0, ms.get()));
    device->Clear(kClearTarget, Argb(255, 200, 100, 50), 1.0f, 0);
    ASSERT_TRUE(device->ResolveRenderTarget(ms.get()));
    ASSERT_TRUE(device->ReadTexture(ms.get(), 2, 2, 1, 1, &texel));
    EXPECT_EQ(texel, Argb(255, 200, 100, 50));
    ASSERT_TRUE(device->SetRenderTarget(0, nullptr));
  }

  // Freeing the target in use gives the back buffer back.
  ASSERT_TRUE(device->SetRenderTarget(0, b.get()));
  b.reset();
  EXPECT_EQ(device->GetRenderTarget(0), nullptr);
  ASSERT_TRUE(device->SetRenderTarget(0, nullptr));
  GR_SetViewport(0, 0, kTestWidth, kTestHeight);

  // Stretched copy: target a (4 x 2 of its top-left) onto the back buffer at twice the size, then
  // back-buffer pixels into a plain texture.
  ASSERT_TRUE(device->StretchRect(a.get(), DeviceRect{0, 0, 4, 2}, nullptr, DeviceRect{10, 10, 18, 14}, false));
  std::vector<uint32_t> p = ReadTarget();
  EXPECT_EQ(TexelAt(p, 10, 10), Argb(255, 40, 50, 60));
  EXPECT_EQ(TexelAt(p, 17, 13), Argb(255, 40, 50, 60));
  EXPECT_EQ(TexelAt(p, 18, 13), 0xFF000000u);
  std::unique_ptr<DeviceTexture> plain = device->CreateTexture(2, 2, TextureFormat::ARGB8, nullptr);
  ASSERT_TRUE(device->StretchRect(nullptr, DeviceRect{16, 12, 20, 16}, plain.get(), DeviceRect{0, 0, 2, 2}, false));
  uint32_t copied[4] = {};
  ASSERT_TRUE(device->ReadTexture(plain.get(), 0, 0, 2, 2, copied));
  EXPECT_EQ(copied[0], Argb(255, 40, 50, 60));
  EXPECT_EQ(copied[3], 0xFF000000u);
  EXPECT_FALSE(device->StretchRect(a.get(), DeviceRect{0, 0, 0, 2}, nullptr, DeviceRect{0, 0, 1, 1}, false));
}

// Copies between 16 x 16 textures and targets: at the same size every texel lands as it is,
// wherever the rectangles lie (the device copies memory for these); a rectangle reaching past the
// destination is cut there and a stretched one scales, as blits do.
TEST_F(DeviceTextureTest, CopiesAtTheSameSizeCarryEveryTexel) {
  RenderDevice* device = GR_Device();
  GR_Batch_Flush();
  std::vector<uint32_t> numbered(16 * 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) numbered[size_t(y) * 16 + x] = Argb(255 - x, y * 16, x * 16, 7);
  const std::vector<uint32_t> zero(16 * 16, 0);
  const auto make = [&](bool target) {
    std::unique_ptr<DeviceTexture> t = target ? device->CreateRenderTarget(16, 16, TextureFormat::ARGB8, 0)
                                              : device->CreateTexture(16, 16, TextureFormat::ARGB8, nullptr);
    EXPECT_NE(t, nullptr);
    return t;
  };
  struct Case {
    bool sourceTarget, destinationTarget;
    DeviceRect from, to;
    int landW, landH, scale;  // what lands at the destination's corner, and how much larger
  } cases[] = {
      {false, true, {0, 0, 16, 16}, {0, 0, 16, 16}, 16, 16, 1},  // a whole texture onto a target
      {true, true, {2, 3, 10, 9}, {5, 6, 13, 12}, 8, 6, 1},      // a part of a target onto another
      {true, false, {0, 0, 4, 16}, {12, 0, 16, 16}, 4, 16, 1},   // a target's strip into a texture
      {false, false, {1, 1, 3, 3}, {0, 0, 2, 2}, 2, 2, 1},       // texture to texture
      {true, true, {0, 0, 8, 8}, {12, 12, 20, 20}, 4, 4, 1},     // past the destination: cut
      {true, true, {0, 0, 4, 4}, {0, 0, 8, 8}, 8, 8, 2},         // stretched twice
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.to.left << "," << c.to.top << " from " << c.from.left << "," << c.from.top);
    std::unique_ptr<DeviceTexture> source = make(c.sourceTarget), destination = make(c.destinationTarget);
    ASSERT_TRUE(source && destination);
    ASSERT_TRUE(device->UpdateTexture(source.get(), 0, 0, 16, 16, numbered.data()));
    ASSERT_TRUE(device->UpdateTexture(destination.get(), 0, 0, 16, 16, zero.data()));
    ASSERT_TRUE(device->StretchRect(source.get(), c.from, destination.get(), c.to, false));
    std::vector<uint32_t> out(16 * 16, 1);
    ASSERT_TRUE(device->ReadTexture(destination.get(), 0, 0, 16, 16, out.data()));
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const int left = c.to.left, top = c.to.top;
        const bool inside = x >= left && x < left + c.landW && y >= top && y < top + c.landH;
        const int sx = c.from.left + (x - left) / c.scale, sy = c.from.top + (y - top) / c.scale;
        const uint32_t want = inside ? numbered[size_t(sy) * 16 + size_t(sx)] : 0u;
        ASSERT_EQ(out[size_t(y) * 16 + x], want) << x << "," << y;
      }
  }
}

// Vertex buffers of the device: locked, written, unlocked, drawn from an offset.
TEST_F(DeviceTextureTest, VertexBuffersDrawFromAnyOffset) {
  RenderDevice* device = GR_Device();
  GR_Batch_Flush();
  std::unique_ptr<DeviceVertexBuffer> vb = device->CreateVertexBuffer(1024, false);
  ASSERT_NE(vb, nullptr);
  EXPECT_EQ(device->LockVertexBuffer(vb.get(), 1000, 100, LockMode::None), nullptr);  // past the end
  struct V {
    float x, y, z;
    uint32_t colour;
  };
  // 8 bytes in: not on the 16-byte stride, so the attributes start there instead.
  auto* v = static_cast<V*>(device->LockVertexBuffer(vb.get(), 8, 6 * 16, LockMode::None));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(device->LockVertexBuffer(vb.get(), 0, 16, LockMode::None), nullptr);  // already locked
  const uint32_t c = Argb(255, 0, 0, 255);
  v[0] = {4, 4, 0, c}, v[1] = {12, 4, 0, c}, v[2] = {12, 12, 0, c};
  v[3] = {4, 4, 0, c}, v[4] = {12, 12, 0, c}, v[5] = {4, 12, 0, c};
  ASSERT_TRUE(device->UnlockVertexBuffer(vb.get()));
  EXPECT_FALSE(device->UnlockVertexBuffer(vb.get()));
  device->DrawPrimitive(PrimitiveType::TriangleList, vb.get(), 8, 16, kFVF_PositionColour, 2);
  const std::vector<uint32_t> p = ReadTarget();
  EXPECT_EQ(TexelAt(p, 4, 4), c);
  EXPECT_EQ(TexelAt(p, 11, 11), c);
  EXPECT_EQ(TexelAt(p, 12, 12), 0xFF000000u);
}

}  // namespace
