// Read-back, texture writes and copies on the real device, with the clipping cases.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/render/read_back.h"
#include "engine/render/surfaces.h"
#include "tests/render/render_test_support.h"

namespace {

struct BlockFree {
  void operator()(uint32_t* p) const { MemoryManager::Free(p); }
};
using Block = std::unique_ptr<uint32_t, BlockFree>;

class ReadBackTest : public HeadlessDeviceTest {
 protected:
  void TearDown() override {
    GR_Surface_Reset();
    HeadlessDeviceTest::TearDown();
  }
  // A texture whose pixel at (x, y) is 0xFF000000 | y << 8 | x.
  static GRTexture* Numbered(bool renderTarget, int size) {
    GRTexture* texture = GR_Texture_GetObject(GR_Texture_CreateEmpty(size, size, renderTarget));
    EXPECT_NE(texture, nullptr);
    std::vector<uint32_t> pixels(size_t(size) * size);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) pixels[size_t(y) * size + x] = 0xFF000000u | uint32_t(y) << 8 | uint32_t(x);
    GRTexture_WritePixels(pixels.data(), texture, 0, 0, size, size);
    return texture;
  }
};

TEST_F(ReadBackTest, ScreenReadsClipToTheLimitAndTheTarget) {
  GR_Clear(0xFF336699u, 1.0f, 0, 1);
  struct Case {
    int limitW, limitH, x, y, w, h;
    int wantW, wantH;  // 0: nothing read
  } cases[] = {
      {200, 200, -10, 0, 100, 4, 64, 4},  // a negative start reads from 0 and keeps the width
      {30, 48, 0, 0, 100, 4, 30, 4},      // cut to the limit
      {64, 48, 60, 40, 10, 10, 4, 8},
      {64, 48, 64, 0, 4, 4, 0, 0},
      {64, 48, 0, 0, 0, 4, 0, 0},
      // Sizes and starts at the ends of 32 bits sum in 64.
      {64, 48, 10, 0, INT32_MAX, 4, 54, 4},
      {INT32_MAX, INT32_MAX, INT32_MAX, 0, INT32_MAX, 4, 0, 0},
  };
  for (const Case& c : cases) {
    int w = c.w, h = c.h;
    Block block(GR_ReadScreenPixels(c.limitW, c.limitH, c.x, c.y, &w, &h));
    EXPECT_EQ(block != nullptr, c.wantW > 0) << c.x << " " << c.w;
    if (!block) continue;
    EXPECT_EQ(w, c.wantW);
    EXPECT_EQ(h, c.wantH);
    EXPECT_EQ(block.get()[0], 0xFF996633u);
    EXPECT_EQ(block.get()[size_t(w) * h - 1], 0xFF996633u);
  }
  // With a surface as the target, its pixels are read, up to its texture's size.
  const int id = GR_Surface_Create(16, 16, -1);
  ASSERT_TRUE(GR_Surface_SetTarget(0, id));
  GR_Clear(0x80102030u, 1.0f, 0, 1);
  int w = 100, h = 2;
  Block block(GR_ReadScreenPixels(64, 48, 0, 0, &w, &h));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(block.get()[15], Argb(0x80, 0x30, 0x20, 0x10));
  EXPECT_TRUE(GR_Surface_ResetTarget());
}

TEST_F(ReadBackTest, AnEmptyTextureReadsZeroWhereAFreedOneOfItsSizeHeldPixels) {
  // The sizes of a block the allocator keeps in its heap and of one it maps afresh.
  for (const int size : {32, 64, 600}) {
    SCOPED_TRACE(size);
    for (int round = 0; round < 2; ++round) {
      const int id = GR_Texture_CreateEmpty(size, size, false);
      GRTexture* texture = GR_Texture_GetObject(id);
      ASSERT_NE(texture, nullptr);
      Block block(GR_Texture_ReadPixels(texture, 0, 0, size, size));
      ASSERT_NE(block, nullptr);
      size_t dirty = 0;
      for (size_t i = 0; i < size_t(size) * size; ++i) dirty += block.get()[i] != 0;
      EXPECT_EQ(dirty, 0u) << "round " << round;
      block.reset();
      const std::vector<uint32_t> pixels(size_t(size) * size, 0xFFA0B0C0u);
      GRTexture_WritePixels(pixels.data(), texture, 0, 0, size, size);
      GR_Texture_Free(id);
    }
  }
}

TEST_F(ReadBackTest, TextureReadsFillWhatLiesOutsideWithZero) {
  for (const bool renderTarget : {false, true}) {
    SCOPED_TRACE(renderTarget ? "render target" : "lockable");
    GRTexture* texture = Numbered(renderTarget, 64);
    Block block(GR_Texture_ReadPixels(texture, 60, 60, 10, 10));
    ASSERT_NE(block, nullptr);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) {
        const uint32_t want = x < 4 && y < 4 ? 0xFF000000u | uint32_t(60 + y) << 8 | uint32_t(60 + x) : 0u;
        ASSERT_EQ(block.get()[y * 10 + x], want) << x << "," << y;
      }
    // Negative starts read from 0; empty rectangles read nothing.
    Block origin(GR_Texture_ReadPixels(texture, -5, -5, 2, 2));
    ASSERT_NE(origin, nullptr);
    EXPECT_EQ(origin.get()[3], 0xFF000101u);
    EXPECT_EQ(GR_Texture_ReadPixels(texture, 64, 0, 4, 4), nullptr);
    EXPECT_EQ(GR_Texture_ReadPixels(texture, 0, 0, 0, 4), nullptr);
    EXPECT_EQ(GR_Texture_ReadPixels(nullptr, 0, 0, 4, 4), nullptr);
    EXPECT_EQ(GR_Texture_ReadPixels(texture, INT32_MAX, INT32_MAX, 1, 1), nullptr);
    EXPECT_EQ(GR_Texture_ReadPixels(texture, 63, INT32_MAX, INT32_MAX, 1), nullptr);
    // A block past 2^28 pixels is refused before anything is taken for it.
    EXPECT_EQ(GR_Texture_ReadPixels(texture, 0, 0, 1 << 15, 1 << 14), nullptr);
  }
}

TEST_F(ReadBackTest, WritesAreCutToTheTextureAndReachTheDevice) {
  for (const bool renderTarget : {false, true}) {
    SCOPED_TRACE(renderTarget ? "render target" : "lockable");
    GRTexture* texture = Numbered(renderTarget, 16);
    // A 4 x 4 block at (14, 14): only its 2 x 2 top-left corner lands, taken at the block's stride.
    std::vector<uint32_t> block(16);
    for (int i = 0; i < 16; ++i) block[size_t(i)] = 0xFFAA0000u | uint32_t(i);
    GRTexture_WritePixels(block.data(), texture, 14, 14, 4, 4);
    Block back(GR_Texture_ReadPixels(texture, 14, 14, 2, 2));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back.get()[0], 0xFFAA0000u);
    EXPECT_EQ(back.get()[1], 0xFFAA0001u);
    EXPECT_EQ(back.get()[2], 0xFFAA0004u);
    EXPECT_EQ(back.get()[3], 0xFFAA0005u);
    // The device has it too: what is drawn shows the new pixels.
    std::vector<uint32_t> onDevice(16 * 16);
    if (!renderTarget) {
      ASSERT_TRUE(GR_Device()->ReadTexture(texture->texture.get(), 0, 0, 16, 16, onDevice.data()));
      EXPECT_EQ(onDevice[15 * 16 + 15], 0xFFAA0005u);
      EXPECT_EQ(onDevice[13 * 16 + 13], 0xFF000D0Du);
    }
  }
}

TEST_F(ReadBackTest, CopiesShiftAndNarrowForNegativeStarts) {
  GRTexture* source = Numbered(false, 16);
  GRTexture* destination = GR_Texture_GetObject(GR_Texture_CreateEmpty(16, 16, true));
  ASSERT_NE(destination, nullptr);
  std::vector<uint32_t> zero(16 * 16, 0);
  GRTexture_WritePixels(zero.data(), destination, 0, 0, 16, 16);
  struct Case {
    int dx, dy, sx, sy, w, h;
    // Where source pixel (0, 0) of the copy lands, and how much lands.
    int landX, landY, fromX, fromY, landW, landH;
  } cases[] = {
      {4, 4, -3, 0, 6, 2, 7, 4, 0, 0, 3, 2},    // negative source x: destination moves right, copy narrows
      {-2, 0, 5, 5, 4, 1, 0, 0, 7, 5, 2, 1},    // negative destination x: source moves right
      {12, 12, 0, 0, 8, 8, 12, 12, 0, 0, 4, 4},  // cut to the destination
      // Starts and sizes at the ends of 32 bits: cut in 64, nothing wraps around.
      {0, 0, 0, 0, INT32_MAX, 4, 0, 0, 0, 0, 16, 4},
      {INT32_MAX, 0, INT32_MIN, 0, 10, 10, 0, 0, 0, 0, 0, 0},
      {INT32_MIN, 0, 4, 0, 10, 2, 0, 0, 0, 0, 0, 0},
      {2, 2, INT32_MAX, 0, 10, 10, 0, 0, 0, 0, 0, 0},
      {2, 2, 0, 0, INT32_MAX, INT32_MAX, 2, 2, 0, 0, 14, 14},
  };
  for (const Case& c : cases) {
    GRTexture_WritePixels(zero.data(), destination, 0, 0, 16, 16);
    GR_Texture_CopyRect(destination, c.dx, c.dy, source, c.sx, c.sy, c.w, c.h);
    Block all(GR_Texture_ReadPixels(destination, 0, 0, 16, 16));
    ASSERT_NE(all, nullptr);
    int landed = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const uint32_t p = all.get()[y * 16 + x];
        const bool inside = x >= c.landX && x < c.landX + c.landW && y >= c.landY && y < c.landY + c.landH;
        const uint32_t want =
            inside ? 0xFF000000u | uint32_t(c.fromY + y - c.landY) << 8 | uint32_t(c.fromX + x - c.landX) : 0u;
        ASSERT_EQ(p, want) << c.dx << " " << c.sx << " at " << x << "," << y;
        landed += inside;
      }
    EXPECT_EQ(landed, c.landW * c.landH);
  }
}

TEST_F(ReadBackTest, SurfacePixelsAsBytes) {
  const int id = GR_Surface_Create(3, 2, -1);
  std::vector<uint8_t> bytes(3 * 2 * 4);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + 1);
  ASSERT_TRUE(GR_Surface_WritePixels(id, bytes.data()));
  std::vector<uint8_t> back(bytes.size());
  ASSERT_TRUE(GR_Surface_ReadPixels(id, back.data()));
  EXPECT_EQ(back, bytes);
  EXPECT_FALSE(GR_Surface_ReadPixels(id + 1, back.data()));
}

}  // namespace
