// Textured quads, primitives and render targets drawn by the real device headless, compared with
// the texels and colours the arithmetic gives.
#include "engine/core/seams/resource_services.h"
#include "engine/render/builtin_images.h"
#include "engine/render/quads.h"
#include "engine/render/splash.h"
#include "tests/render/render_test_support.h"

namespace {

uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kTestWidth + size_t(x)]; }

// Texel (x, y) of the test page: red 16x, green 16y, blue 0x80, opaque.
uint32_t Texel(int x, int y) { return Argb(255, uint32_t(16 * x), uint32_t(16 * y), 0x80); }

class QuadPixelTest : public HeadlessDeviceTest {
 protected:
  void SetUp() override {
    HeadlessDeviceTest::SetUp();
    GR_Texture_SetInterpolation(false);
    std::vector<uint32_t> texels(16 * 16);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) texels[size_t(y) * 16 + size_t(x)] = Texel(x, y);
    page_ = GR_Texture_CreateFromPixels(16, 16, reinterpret_cast<const uint8_t*>(texels.data()), texels.size() * 4);
    // A 12 x 10 frame trimmed to 6 x 5 at offset (3, 1), packed at (4, 2).
    frame_ = TexturePageEntry{4, 2, 6, 5, 3, 1, 6, 5, 12, 10, int16_t(page_)};
  }
  void TearDown() override {
    GR_Batch_Flush();
    GR_Texture_Free(page_);
    GR_Draw_SetAlpha(1.0f);
    GR_SetTextureCombine(true);
    HeadlessDeviceTest::TearDown();
  }
  // Pixels of the target inside [x0, x1) x [y0, y1) must be the page's texels from (u0, v0) one
  // for one; the pixels around the rectangle stay black.
  static void ExpectTexels(const std::vector<uint32_t>& p, int x0, int y0, int x1, int y1, int u0, int v0) {
    for (int y = y0 - 1; y <= y1; ++y)
      for (int x = x0 - 1; x <= x1; ++x) {
        const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
        ASSERT_EQ(At(p, x, y), inside ? Texel(u0 + x - x0, v0 + y - y0) : 0xFF000000u) << x << "," << y;
      }
  }
  int page_ = -1;
  TexturePageEntry frame_{};
};

// A trimmed frame lands at its offset, each pixel its own texel, with point or linear filtering.
TEST_F(QuadPixelTest, TrimmedFramesMatchTheirTexelsOneForOne) {
  for (bool linear : {false, true}) {
    SCOPED_TRACE(linear);
    GR_Clear(0xFF000000u, 1.0f, 0, 7);
    GR_Texture_SetInterpolation(linear);
    ASSERT_TRUE(GR_TPE_Draw(&frame_, 10, 10));
    ExpectTexels(ReadTarget(), 13, 11, 19, 16, 4, 2);
  }
  GR_Clear(0xFF000000u, 1.0f, 0, 7);
  ASSERT_TRUE(GR_TPE_DrawExt(&frame_, 6, 5, 30, 20, 1, 1, 0, 0xFFFFFF, 1));  // origin at the frame's centre
  ExpectTexels(ReadTarget(), 27, 16, 33, 21, 4, 2);
}

TEST_F(QuadPixelTest, CutsAndTiles) {
  // Frame pixels (5, 2) to (8, 4) lie in the trimmed image at (2, 1): page texels (6, 3).
  ASSERT_TRUE(GR_TPE_DrawPart(&frame_, 5, 2, 3, 2, 40, 30, 1, 1, 0, 0xFFFFFF, 1));
  ExpectTexels(ReadTarget(), 40, 30, 43, 32, 6, 3);

  // The whole 16 x 16 page tiled across the 64 x 48 view from (8, 4).
  GR_Clear(0xFF000000u, 1.0f, 0, 7);
  int32_t* view = Transforms().viewBounds;
  view[0] = 0, view[1] = 0, view[2] = kTestWidth, view[3] = kTestHeight;
  TexturePageEntry whole{0, 0, 16, 16, 0, 0, 16, 16, 16, 16, int16_t(page_)};
  ASSERT_TRUE(GR_TPE_DrawTiled(&whole, 0, 0, 8, 4, 1, 1, true, true, 0, 0, 0, 0, 0xFFFFFF, 1));
  const std::vector<uint32_t> p = ReadTarget();
  for (int y = 0; y < kTestHeight; ++y)
    for (int x = 0; x < kTestWidth; ++x) ASSERT_EQ(At(p, x, y), Texel((x + 8) % 16, (y + 12) % 16)) << x << "," << y;
}

TEST_F(QuadPixelTest, DrawAlphaFadesAndBlendingOffUntints) {
  GR_Draw_SetAlpha(0.6f);  // 153
  ASSERT_TRUE(GR_TPE_Draw(&frame_, 0, 0));
  std::vector<uint32_t> p = ReadTarget();
  const uint32_t faded = At(p, 5, 3), texel = Texel(6, 4);
  EXPECT_NEAR(double(uint8_t(faded >> 16)), double(uint8_t(texel >> 16)) * 153 / 255, 1.0);
  EXPECT_NEAR(double(uint8_t(faded >> 8)), double(uint8_t(texel >> 8)) * 153 / 255, 1.0);

  // Texture blending off: the texture alone, whatever the colour and alpha of the vertices.
  GR_Draw_SetAlpha(1.0f);
  GR_Batch_Flush();
  GR_SetTextureCombine(false);
  GR_Clear(0xFF000000u, 1.0f, 0, 7);
  ASSERT_TRUE(GR_TPE_DrawExt(&frame_, 0, 0, 20, 20, 1, 1, 0, 0x0000FF, 1));
  ExpectTexels(ReadTarget(), 23, 21, 29, 26, 4, 2);
  GR_Batch_Flush();
  GR_SetTextureCombine(true);
  // With it on, the colour tints: red 255 keeps red, green and blue go.
  GR_Clear(0xFF000000u, 1.0f, 0, 7);
  GR_TPE_DrawExt(&frame_, 0, 0, 20, 20, 1, 1, 0, 0x0000FF, 1);
  p = ReadTarget();
  EXPECT_EQ(At(p, 23, 21), Argb(255, 64, 0, 0));
}

// Drawn into a render target, read back there, then drawn on the screen through its texture.
TEST_F(QuadPixelTest, RenderTargetsReadBackAndDraw) {
  const int surface = GR_Texture_CreateEmpty(16, 8, true);
  GRTexture* t = GR_Texture_GetObject(surface);
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(GR_PushRenderTarget());
  ASSERT_TRUE(GR_SetRenderTarget(0, t));
  GR_SetViewProjection(0, 0, 16, 8, 0);
  GR_Draw_Clear(0xFF0000FFu);  // red
  DrawRectangle(4, 2, 8, 6, Argb(255, 0, 255, 0));
  GR_Batch_Flush();
  std::vector<uint32_t> inside(16 * 8);
  ASSERT_TRUE(GR_Device()->ReadPixels(0, 0, 16, 8, inside.data()));
  EXPECT_EQ(inside[0], Argb(255, 255, 0, 0));
  EXPECT_EQ(inside[2 * 16 + 4], Argb(255, 0, 255, 0));
  EXPECT_EQ(inside[5 * 16 + 7], Argb(255, 0, 255, 0));
  EXPECT_EQ(inside[6 * 16 + 8], Argb(255, 255, 0, 0));
  ASSERT_TRUE(GR_PopRenderTarget());
  GR_SetViewProjection(0, 0, kTestWidth, kTestHeight, 0);

  ASSERT_TRUE(GR_Texture_Draw(surface, 30, 30));
  const std::vector<uint32_t> p = ReadTarget();
  EXPECT_EQ(At(p, 30, 30), Argb(255, 255, 0, 0));
  EXPECT_EQ(At(p, 34, 32), Argb(255, 0, 255, 0));  // row 0 of the target is its top
  EXPECT_EQ(At(p, 45, 37), Argb(255, 255, 0, 0));
  EXPECT_EQ(At(p, 46, 38), 0xFF000000u);
  GR_Texture_Free(surface);
}

TEST_F(QuadPixelTest, RectanglesCoverBothEdges) {
  GR_Draw_SetColour(0xFFFFFF);
  GR_Draw_Rectangle(9, 9, 0, 0, false);  // corners in either order
  std::vector<uint32_t> p = ReadTarget();
  for (int y = 0; y <= 11; ++y)
    for (int x = 0; x <= 11; ++x) ASSERT_EQ(At(p, x, y), x <= 9 && y <= 9 ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;

  // The outline runs through pixels 20 and 29 on both axes, corners included.
  GR_Clear(0xFF000000u, 1.0f, 0, 7);
  GR_Draw_Rectangle(20, 20, 29, 29, true);
  p = ReadTarget();
  for (int y = 18; y <= 31; ++y)
    for (int x = 18; x <= 31; ++x) {
      const bool edge = (x == 20 || x == 29 || y == 20 || y == 29) && x >= 20 && x <= 29 && y >= 20 && y <= 29;
      ASSERT_EQ(At(p, x, y), edge ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
    }
  GR_Draw_SetColour(0);
}

// The built-in splash fills the window: dusk at the top, the dark field at the bottom.
TEST_F(QuadPixelTest, BuiltInSplash) {
  Resources_RegisterServices();
  GR_Texture_SetEmbeddedTable(BuiltinImages_Table(), BuiltinImages_Size());
  GR_DrawSplash(nullptr, 0, 0, 0, 1, 1, 0.75f);
  const std::vector<uint32_t> p = ReadTarget();
  const uint32_t top = At(p, 2, 0), bottom = At(p, 32, 46);
  EXPECT_NEAR(double(uint8_t(top >> 16)), 129, 3);
  EXPECT_NEAR(double(uint8_t(top >> 8)), 79, 3);
  EXPECT_NEAR(double(uint8_t(top)), 60, 3);
  EXPECT_EQ(bottom, Argb(255, 18, 14, 20));
  GR_Splash_Free();
  ResourceServiceSlot().Set(nullptr);
}

}  // namespace
