// The texture table on the recording device: slot reuse, power-of-two sizes and their limit,
// "RAW " data, creation on demand, texture handles, and freeing that leaves no cache behind.
#include <cstring>

#include "engine/core/console.h"
#include "engine/core/memory_manager.h"
#include "engine/core/seams/resource_services.h"
#include "engine/render/builtin_images.h"
#include "engine/render/read_back.h"
#include "tests/render/render_test_support.h"

namespace {

class TextureTableTest : public RecordingDeviceTest {
 protected:
  static std::vector<uint8_t> Pixels(int width, int height, uint32_t word = 0xFF102030u) {
    std::vector<uint8_t> bytes(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < bytes.size(); i += 4) std::memcpy(&bytes[i], &word, 4);
    return bytes;
  }
  // The texture's pixels as read back.
  static std::vector<uint32_t> Texels(GRTexture* t, int width, int height) {
    std::vector<uint32_t> out(size_t(width) * size_t(height), 0xDEADBEEFu);
    if (uint32_t* block = GR_Texture_ReadPixels(t, 0, 0, width, height)) {
      std::copy_n(block, out.size(), out.begin());
      MemoryManager::Free(block);
    }
    return out;
  }
  static int FromPixels(int width, int height) {
    const std::vector<uint8_t> p = Pixels(width, height);
    return GR_Texture_CreateFromPixels(width, height, p.data(), p.size());
  }
  static std::vector<uint8_t> Raw(uint32_t width, uint32_t height, uint32_t format, std::vector<uint8_t> pixels) {
    std::vector<uint8_t> out = {'R', 'A', 'W', ' '};
    for (uint32_t v : {width, height, format})
      for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
  }
};

TEST_F(TextureTableTest, FreedIdsAreReusedLowestFirst) {
  int ids[5];
  for (int& id : ids) id = FromPixels(4, 4);
  EXPECT_EQ(ids[4], 4);
  GR_Texture_Free(3);
  GR_Texture_Free(1);
  EXPECT_FALSE(GR_Texture_Exists(3));
  EXPECT_EQ(FromPixels(4, 4), 1);
  EXPECT_EQ(FromPixels(4, 4), 3);
  EXPECT_EQ(Textures().slots.size(), 5u);
  EXPECT_EQ(FromPixels(4, 4), 5);  // the table grows only when full
  GR_Texture_Free(42);             // not an id: nothing
  GR_Texture_Free(-1);
  // No pixels at all: the id is taken, without a texture.
  const int none = GR_Texture_CreateFromPixels(2, 2, nullptr, 16);
  EXPECT_TRUE(GR_Texture_Exists(none));
  EXPECT_EQ(GR_Texture_GetObject(none), nullptr);

  // Freeing twice frees once; many freed in any order come back lowest first, and the live list
  // holds exactly the textures left.
  GR_Texture_Free(2);
  GR_Texture_Free(2);
  EXPECT_EQ(FromPixels(4, 4), 2);
  EXPECT_EQ(FromPixels(4, 4), 7);
  for (int id : {5, 0, 7, 4}) GR_Texture_Free(id);
  auto live = [] {
    int n = 0;
    EXPECT_TRUE(!Textures().list || !Textures().list->previous);
    for (const GRTexture* t = Textures().list; t; t = t->next, ++n) {
      if (t->next) {
        EXPECT_EQ(t->next->previous, t);
      }
    }
    return n;
  };
  EXPECT_EQ(live(), 3);  // 1, 2 and 3 (6 never had a texture)
  for (int want : {0, 4, 5, 7, 8}) EXPECT_EQ(FromPixels(4, 4), want);
  EXPECT_EQ(live(), 8);
  GR_Texture_FreeAll();
  EXPECT_EQ(live(), 0);
  EXPECT_EQ(FromPixels(4, 4), 0);
}

TEST_F(TextureTableTest, SizesRoundToPowersOfTwoUnderTheLimit) {
  const int id = FromPixels(600, 300);
  const TextureSlot* slot = GR_Texture_GetSlot(id);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->texture->Width(), 1024);
  EXPECT_EQ(slot->texture->Height(), 512);
  EXPECT_EQ(slot->texture->texture->Width(), 1024);
  EXPECT_EQ(slot->width, 600);
  EXPECT_EQ(slot->height, 300);
  EXPECT_FLOAT_EQ(slot->uScale, 1.0f / 1024);
  EXPECT_FLOAT_EQ(slot->vScale, 1.0f / 512);
  EXPECT_FLOAT_EQ(GR_Texture_GetUVWidth(id), 0.5859375f);

  // The smaller of the device's maxima is the limit, and at most what the packed size holds.
  device_->MutableCaps().maxTextureWidth = 4096;
  device_->MutableCaps().maxTextureHeight = 2048;
  EXPECT_EQ(GR_GetMaxTextureSize(), 2048);
  std::vector<uint8_t> wide = Pixels(3000, 2);
  wide[4 * 2047] = 0x11, wide[4 * 2048] = 0x22;  // the last column kept and the first one cut
  const int cut = GR_Texture_CreateFromPixels(3000, 2, wide.data(), wide.size());
  GRTexture* t = GR_Texture_GetObject(cut);
  EXPECT_EQ(t->Width(), 2048);
  EXPECT_EQ(t->Height(), 2);
  const std::vector<uint32_t> texels = Texels(t, 2048, 2);
  EXPECT_EQ(texels[2047] & 0xFF, 0x11u);
  EXPECT_EQ(texels[2048] & 0xFF, 0x30u);  // row 1 starts with the source's row 1
  device_->MutableCaps().maxTextureWidth = 1 << 14;
  device_->MutableCaps().maxTextureHeight = 1 << 14;
  EXPECT_EQ(GR_GetMaxTextureSize(), kTextureSizeLimit);
  EXPECT_EQ(GR_Texture_RoundSize(1), 1);
  EXPECT_EQ(GR_Texture_RoundSize(0), 1);
  EXPECT_EQ(GR_Texture_RoundSize(257), 512);
  EXPECT_EQ(GR_Texture_RoundSize(9000), kTextureSizeLimit);
  // A texture made from pixels keeps no system copy: the device has them, and the rounding's
  // margin is transparent black.
  EXPECT_EQ(t->systemPixels, nullptr);
  const std::vector<uint32_t> whole = Texels(GR_Texture_GetObject(id), 1024, 512);
  EXPECT_EQ(whole[599], 0xFF102030u);
  EXPECT_EQ(whole[600], 0u);
  EXPECT_EQ(whole[size_t(299) * 1024], 0xFF102030u);
  EXPECT_EQ(whole[size_t(300) * 1024], 0u);
  EXPECT_EQ(whole.back(), 0u);
  // An image of a texture's own size is its first content; writes go to the device.
  GRTexture* exact = GR_Texture_GetObject(FromPixels(4, 2));
  EXPECT_EQ(exact->systemPixels, nullptr);
  EXPECT_EQ(Texels(exact, 4, 2), std::vector<uint32_t>(8, 0xFF102030u));
  const uint32_t two[2] = {0xFF445566u, 0xFF778899u};
  GRTexture_WritePixels(two, exact, 3, 1, 1, 2);
  EXPECT_EQ(Texels(exact, 4, 2)[7], 0xFF445566u);
  // Every system copy is 16-byte aligned.
  GRTexture* empty = GR_Texture_GetObject(GR_Texture_CreateEmpty(30, 20, false));
  ASSERT_NE(empty->systemPixels, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(empty->systemPixels) % 16, 0u);
}

TEST_F(TextureTableTest, UnusableIdsAnswerOne) {
  const int id = FromPixels(2, 2);
  GR_Texture_Free(id);
  for (int bad : {-1, id, 99}) {
    EXPECT_FLOAT_EQ(GR_Texture_GetUVWidth(bad), 1.0f);
    EXPECT_FLOAT_EQ(GR_Texture_GetUVHeight(bad), 1.0f);
    EXPECT_FALSE(GR_Texture_Exists(bad));
    EXPECT_EQ(GR_Texture_GetObject(bad), nullptr);
  }
}

TEST_F(TextureTableTest, OnDemandKeepsTheSizeAndMakesTheTextureAtFirstUse) {
  GR_Texture_SetCreateOnDemand(true);
  const int id = FromPixels(600, 300);
  GRTexture* t = GR_Texture_GetObject(id);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Width(), 600);
  EXPECT_FLOAT_EQ(GR_Texture_GetUVWidth(id), 1.0f);
  ASSERT_NE(t->texture, nullptr);  // setting pixels makes it
  GR_Texture_ReleaseAllDevice();
  EXPECT_EQ(t->texture, nullptr);
  GR_SetStageTexture(0, t);  // binding makes it again from the system copy
  ASSERT_NE(t->texture, nullptr);
  EXPECT_EQ(t->texture->Width(), 600);

  // "RAW " data is kept and made into a texture when first bound.
  std::vector<uint8_t> raw = Raw(2, 1, 0, {1, 2, 3, 4, 5, 6, 7, 8});
  const int rawId = GR_Texture_CreateFromImageData(raw.data(), raw.size(), 0);
  GRTexture* r = GR_Texture_GetObject(rawId);
  EXPECT_EQ(r->texture, nullptr);
  EXPECT_EQ(GR_Texture_GetSlot(rawId)->width, 2);
  raw.assign(raw.size(), 0);  // the caller's buffer may go: the record kept its own copy
  GR_Texture_Prefetch(r);
  ASSERT_NE(r->texture, nullptr);
}

TEST_F(TextureTableTest, RawDataConvertsPixelsAndRejectsBadHeaders) {
  // 32-bit pixels R, G, B, A become B, G, R, A; 16-bit words have their nibbles reversed.
  const std::vector<uint8_t> raw32 = Raw(2, 1, 0, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80});
  TextureImageInfo info;
  GRTexture* t = GR_Texture_CreateFromMemory(raw32.data(), raw32.size(), &info, kTexFormatARGB);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(info.width, 2);
  EXPECT_EQ(info.bitsPerPixel, 32);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(t->systemPixels);
  const uint8_t expected[8] = {0x30, 0x20, 0x10, 0x40, 0x70, 0x60, 0x50, 0x80};
  EXPECT_EQ(std::memcmp(p, expected, 8), 0);
  GRTexture_Free(t);

  const std::vector<uint8_t> raw16 = Raw(1, 1, 1, {0x34, 0x12});
  t = GR_Texture_CreateFromMemory(raw16.data(), raw16.size(), &info, kTexFormatARGB);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(info.format, kTexFormatARGB4444);
  EXPECT_EQ(info.bitsPerPixel, 16);
  EXPECT_EQ(*reinterpret_cast<const uint16_t*>(t->systemPixels), 0x4321);
  GRTexture_Free(t);

  const struct {
    const char* what;
    std::vector<uint8_t> data;
  } bad[] = {
      {"pixel format 2", Raw(1, 1, 2, {1, 2, 3, 4})},
      {"pixels past the end", Raw(2, 2, 0, {1, 2, 3, 4})},
      {"no pixels", Raw(0, 5, 0, {})},
      {"too wide", Raw(100000, 1, 1, std::vector<uint8_t>(200000))},
      {"header cut short", {'R', 'A', 'W', ' ', 1, 0}},
      {"not an image", {'n', 'o', 'p', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : bad) EXPECT_EQ(GR_Texture_CreateFromMemory(c.data.data(), c.data.size(), &info, 6), nullptr) << c.what;
  // A page that cannot be made still takes its id.
  const int id = GR_Texture_CreateFromImageData(bad[0].data.data(), bad[0].data.size(), 0);
  EXPECT_TRUE(GR_Texture_Exists(id));
  EXPECT_EQ(GR_Texture_GetObject(id), nullptr);
}

TEST_F(TextureTableTest, DeviceFailuresAreReportedAndLeaveTheSlot) {
  device_->failTextures = true;
  const int id = GR_Texture_CreateEmpty(16, 16, false);
  EXPECT_TRUE(GR_Texture_Exists(id));
  EXPECT_EQ(GR_Texture_GetObject(id), nullptr);
  EXPECT_FLOAT_EQ(GR_Texture_GetSlot(id)->uScale, 1.0f);
  EXPECT_EQ(GR_Texture_CreateFromAlpha(4, 4, std::vector<uint8_t>(16).data()), -1);
  EXPECT_EQ(Textures().list, nullptr);  // nothing half-made is left alive
}

TEST_F(TextureTableTest, AlphaImagesBecomeWhitePixels) {
  const uint8_t alpha[6] = {0, 10, 20, 30, 40, 255};
  const int id = GR_Texture_CreateFromAlpha(3, 2, alpha);
  GRTexture* t = GR_Texture_GetObject(id);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Width(), 4);
  EXPECT_EQ(t->systemPixels[1], 0x0AFFFFFFu);
  EXPECT_EQ(t->systemPixels[4 + 2], 0xFFFFFFFFu);  // row 1 of the 4-wide copy
}

TEST_F(TextureTableTest, UploadClipsToTheTexture) {
  GRTexture* t = GRTexture_Create(8, 8, false, kTexFormatARGB);
  const int before = device_->uploads;
  EXPECT_TRUE(GRTexture_Upload(t, -4, -4, 6, 6));  // clipped to 2 x 2
  EXPECT_EQ(device_->uploads, before + 1);
  EXPECT_TRUE(GRTexture_Upload(t, 8, 0, 4, 4));  // wholly outside: nothing to do
  EXPECT_TRUE(GRTexture_Upload(t, 0, 0, 0, 4));
  EXPECT_EQ(device_->uploads, before + 1);
  EXPECT_FALSE(GRTexture_Upload(nullptr, 0, 0, 1, 1));
  GRTexture_Free(t);
}

// A texture freed while the batch, the target stack or a slot points at it leaves them all.
TEST_F(TextureTableTest, FreeingLeavesNoCacheBehind) {
  const int target = GR_Texture_CreateEmpty(16, 16, true);
  GRTexture* t = GR_Texture_GetObject(target);
  ASSERT_TRUE(t->renderTarget);
  ASSERT_TRUE(GR_PushRenderTarget());
  ASSERT_TRUE(GR_SetRenderTarget(0, t));
  ASSERT_TRUE(GR_PushRenderTarget());
  GR_Batch_Reserve(PrimitiveType::TriangleList, t, 24, 3);
  GR_Texture_Free(target);
  EXPECT_EQ(Batch().texture, nullptr);
  EXPECT_EQ(RenderTargets().current[0], nullptr);
  EXPECT_EQ(RenderTargets().stack[1].texture[0], nullptr);
  EXPECT_EQ(RenderTargets().stack[1].surface[0], nullptr);
  GR_Batch_Flush();
  const std::vector<DeviceCall> textures = Calls(DeviceCall::Texture);
  ASSERT_FALSE(textures.empty());
  EXPECT_EQ(textures.back().object, nullptr);  // drawn untextured
  EXPECT_TRUE(GR_PopRenderTarget());
  EXPECT_TRUE(GR_PopRenderTarget());
  EXPECT_EQ(Calls(DeviceCall::Target).back().object, nullptr);  // back to the back buffer
}

// Handles: ids, -1, page entries of the game data and entries resources registered; any other
// number names no texture and is never read.
TEST_F(TextureTableTest, HandlesResolveOnlyKnownEntries) {
  const int page = FromPixels(64, 64);
  TexturePageEntry entry{};
  entry.texturePage = int16_t(page);
  TextureHandle h;
  EXPECT_TRUE(GR_Texture_ResolveHandle(page, &h));
  EXPECT_EQ(h.textureId, page);
  EXPECT_EQ(h.entry, nullptr);
  EXPECT_FALSE(GR_Texture_ResolveHandle(-1, &h));
  EXPECT_FALSE(GR_Texture_ResolveHandle(GR_Texture_EntryHandle(&entry), &h));  // not registered
  EXPECT_EQ(h.entry, nullptr);
  EXPECT_FALSE(GR_Texture_ResolveHandle(0x12345678, &h));
  GR_TexturePage_Register(&entry);
  EXPECT_TRUE(GR_Texture_ResolveHandle(GR_Texture_EntryHandle(&entry), &h));
  EXPECT_EQ(h.entry, &entry);
  EXPECT_EQ(h.textureId, page);
  GR_TexturePage_Unregister(&entry);
  EXPECT_FALSE(GR_Texture_ResolveHandle(GR_Texture_EntryHandle(&entry), &h));
}

TEST_F(TextureTableTest, WhiteTextureAndBuiltInTable) {
  GR_Texture_CreateWhite();
  const int white = GR_Texture_White();
  ASSERT_TRUE(GR_Texture_Exists(white));
  EXPECT_EQ(Texels(GR_Texture_GetObject(white), 1, 1)[0], 0xFFFFFFFFu);
  GR_Texture_CreateWhite();  // only once
  EXPECT_EQ(GR_Texture_White(), white);

  // A table of two "RAW " images; indexes past the count and damaged entries give nothing.
  const std::vector<uint8_t> a = Raw(1, 1, 0, {1, 2, 3, 4}), b = Raw(2, 1, 0, {1, 2, 3, 4, 5, 6, 7, 8});
  std::vector<uint8_t> table;
  auto put = [&table](uint32_t v) {
    for (int i = 0; i < 4; ++i) table.push_back(uint8_t(v >> (8 * i)));
  };
  put(2);
  put(uint32_t(a.size())), put(20);
  put(uint32_t(b.size())), put(uint32_t(20 + a.size()));
  table.insert(table.end(), a.begin(), a.end());
  table.insert(table.end(), b.begin(), b.end());
  GR_Texture_SetEmbeddedTable(table.data(), table.size());
  GRTexture* second = GR_Texture_CreateFromEmbedded(1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Width(), 2);
  GRTexture_Free(second);
  EXPECT_EQ(GR_Texture_CreateFromEmbedded(2), nullptr);
  EXPECT_EQ(GR_Texture_CreateFromEmbedded(-1), nullptr);
  table[12] = 0xFF;  // entry 1's length now runs past the table
  EXPECT_EQ(GR_Texture_CreateFromEmbedded(1), nullptr);
}

}  // namespace

namespace {

// Encoded images go through the resource modules' decoders.
class DecodedTextureTest : public TextureTableTest {
 protected:
  void SetUp() override {
    TextureTableTest::SetUp();
    Resources_RegisterServices();
    GR_Texture_SetEmbeddedTable(BuiltinImages_Table(), BuiltinImages_Size());
  }
  void TearDown() override {
    ResourceServiceSlot().Set(nullptr);
    TextureTableTest::TearDown();
  }
  // The bytes of built-in image n (a PNG).
  static std::vector<uint8_t> Builtin(int n) {
    const uint8_t* t = BuiltinImages_Table();
    auto u32 = [t](size_t at) { return uint32_t(t[at]) | uint32_t(t[at + 1]) << 8 | uint32_t(t[at + 2]) << 16 | uint32_t(t[at + 3]) << 24; };
    const uint32_t size = u32(4 + 8 * size_t(n)), offset = u32(8 + 8 * size_t(n));
    return std::vector<uint8_t>(t + offset, t + offset + size);
  }
};

TEST_F(DecodedTextureTest, PagesDecodeToTheirOwnSize) {
  const std::vector<uint8_t> overlay = Builtin(15);
  const int id = GR_Texture_CreateFromImageData(overlay.data(), overlay.size() + 100, 0);
  const TextureSlot* slot = GR_Texture_GetSlot(id);
  ASSERT_NE(slot->texture, nullptr);
  EXPECT_EQ(slot->width, 256);
  EXPECT_EQ(slot->height, 128);
  EXPECT_FLOAT_EQ(slot->uScale, 1.0f / 256);
  // A page waits for its first use to be decoded, keeping only the image's own bytes.
  EXPECT_EQ(slot->texture->texture, nullptr);
  EXPECT_EQ(slot->texture->ownedSource.size(), overlay.size());
  GR_Texture_Preload(id);
  ASSERT_NE(slot->texture->texture, nullptr);
  EXPECT_EQ(slot->texture->texture->Width(), 256);
  EXPECT_EQ(slot->texture->systemPixels, nullptr);  // the decoder's textures keep no system copy

  GRTexture* splash = GR_Texture_CreateFromEmbedded(kBuiltinSplash);
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(splash->Width(), 1024);
  EXPECT_EQ(splash->Height(), 1024);
  GRTexture_Free(splash);

  // Damaged data keeps its id and gives no device texture at its first use, nor at the next.
  std::vector<uint8_t> cut(overlay.begin(), overlay.begin() + 200);
  const int bad = GR_Texture_CreateFromImageData(cut.data(), cut.size(), 0);
  EXPECT_TRUE(GR_Texture_Exists(bad));
  GRTexture* damaged = GR_Texture_GetObject(bad);
  ASSERT_NE(damaged, nullptr);
  GR_Texture_Preload(bad);
  EXPECT_EQ(damaged->texture, nullptr);
  EXPECT_EQ(damaged->sourceData, nullptr);
  // A header that gives no size is refused at once, as before.
  cut.resize(20);
  EXPECT_EQ(GR_Texture_GetObject(GR_Texture_CreateFromImageData(cut.data(), cut.size(), 0)), nullptr);
}

TEST_F(DecodedTextureTest, OnDemandPagesReadOnlyTheirHeader) {
  GR_Texture_SetCreateOnDemand(true);
  const std::vector<uint8_t> shape = Builtin(2);
  const int id = GR_Texture_CreateFromImageData(shape.data(), shape.size(), 0);
  GRTexture* t = GR_Texture_GetObject(id);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->texture, nullptr);
  EXPECT_EQ(t->Width(), 64);
  EXPECT_EQ(GR_Texture_GetSlot(id)->width, 64);
  GR_SetStageTexture(0, t);
  ASSERT_NE(t->texture, nullptr);
  EXPECT_EQ(t->texture->Width(), 64);

  // While decoding is deferred, a page waiting for its first use stays undecoded when bound and
  // keeps its size; once decoding resumes, the next bind makes it.
  const int later = GR_Texture_CreateFromImageData(shape.data(), shape.size(), 0);
  GRTexture* l = GR_Texture_GetObject(later);
  GR_Texture_SetDecodeDeferred(true);
  GR_SetStageTexture(0, l);
  GR_Texture_Prefetch(l);
  EXPECT_EQ(l->texture, nullptr);
  EXPECT_EQ(l->Width(), 64);
  GR_Texture_SetDecodeDeferred(false);
  GR_SetStageTexture(0, l);
  ASSERT_NE(l->texture, nullptr);
  EXPECT_EQ(l->texture->Width(), 64);

  // A PNG whose header cannot be read stays 1 x 1, with the message.
  std::vector<uint8_t> broken = shape;
  broken[12] = 'X';  // not IHDR
  testing::internal::CaptureStdout();
  GRTexture* b = GR_Texture_CreateFromMemory(broken.data(), broken.size(), nullptr, kTexFormatARGB);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_NE(b, nullptr);
  EXPECT_NE(out.find("an error occured"), std::string::npos) << out;
  EXPECT_EQ(b->Width(), 1);
  GRTexture_Free(b);
  // Data no decoder knows gives nothing.
  const std::vector<uint8_t> junk(64, 0x5A);
  EXPECT_EQ(GR_Texture_CreateFromMemory(junk.data(), junk.size(), nullptr, kTexFormatARGB), nullptr);
}

}  // namespace
