// Sprites drawn onto a surface through the drawing built-ins and read back pixel by pixel with
// surface_getpixel and surface_getpixel_ext: a trimmed sprite of the data file lands exactly at its
// trim offset, and a sprite loaded at run time is scaled and tinted as asked.
#include "engine/render/textures.h"
#include "engine/world/game_data.h"
#include "tests/resources/resource_game_fixture.h"

namespace resource_game {
namespace {

constexpr int kSize = 32;
constexpr uint32_t kClear = 0x554433;  // the surface's clear colour (blue, green, red)
constexpr uint32_t kRed = 0x0000FF;

// A 4 x 4 opaque image, each texel a colour of its own (words 0xAARRGGBB).
uint32_t TilePixel(int x, int y) { return 0xFF000099u | uint32_t(0x30 + x * 0x20) << 16 | uint32_t(0x30 + y * 0x20) << 8; }

// A pixel word 0xAARRGGBB as surface_getpixel_ext answers it: alpha, blue, green, red.
uint32_t AsExt(uint32_t argb) {
  return (argb & 0xFF000000u) | (argb & 0xFFu) << 16 | (argb & 0xFF00u) | (argb >> 16 & 0xFFu);
}


TEST_F(ResourceGameTest, SurfacePixelsHoldExactlyTheSpritesDrawnOnThem) {
  WriteProgramFile("tile.png", Png(4, 4, TilePixel));
  std::vector<double> ext, plain;
  Run([&](CInstance* self) {
    const double surface = Number(self, "surface_create", {R(kSize), R(kSize)});
    ASSERT_GE(surface, 0);
    ASSERT_EQ(Number(self, "surface_set_target", {R(surface)}), 1);
    Call(self, "draw_clear_alpha", {R(kClear), R(1)});
    Call(self, "texture_set_interpolation", {R(0)});
    // The data-file frame is 12 x 10 with its 8 x 8 page rectangle at (2, 1).
    Call(self, "draw_sprite", {R(kSprData), R(0), R(4), R(3)});
    const double tile = Number(self, "sprite_add", {S("tile.png"), R(1), R(0), R(0), R(0), R(0)});
    ASSERT_GE(tile, 0);
    Call(self, "draw_sprite_ext", {R(tile), R(0), R(20), R(20), R(2), R(2), R(0), R(kRed), R(1)});
    ASSERT_EQ(Number(self, "surface_reset_target", {}), 1);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        ext.push_back(Number(self, "surface_getpixel_ext", {R(surface), R(x), R(y)}));
        plain.push_back(Number(self, "surface_getpixel", {R(surface), R(x), R(y)}));
      }
  });
  ASSERT_EQ(ext.size(), size_t(kSize * kSize)) << Output();
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      uint32_t want = 0xFF000000u | kClear;
      const int px = x - 4 - kTrimX, py = y - 3 - kTrimY;
      if (px >= 0 && px < 8 && py >= 0 && py < 8) want = AsExt(PagePixel(px, py));
      if (x >= 20 && x < 28 && y >= 20 && y < 28)  // each texel twice as large, only its red left
        want = 0xFF000000u | (TilePixel((x - 20) / 2, (y - 20) / 2) >> 16 & 0xFFu);
      const size_t i = size_t(y * kSize + x);
      ASSERT_EQ(uint32_t(ext[i]), want) << x << "," << y;
      ASSERT_EQ(uint32_t(plain[i]), want & 0xFFFFFFu) << x << "," << y;
    }
}

// The data's texture page waits undecoded until it is first drawn; it then draws the image's own
// pixels, and only the device holds them.
TEST_F(ResourceGameTest, DataPagesAreDecodedWhenFirstDrawnAndKeepNoPixelsInMemory) {
  bool waiting = false, decoded = false, systemCopy = true;
  double uvWidth = 0;
  std::vector<double> ext;
  Run([&](CInstance* self) {
    ASSERT_EQ(GameData().textureIds.size(), 1u);
    GRTexture* page = GR_Texture_GetObject(GameData().textureIds[0]);
    ASSERT_NE(page, nullptr);
    waiting = !page->texture;
    // The page's size is known before its pixels are.
    uvWidth = Number(self, "texture_get_width", {R(Number(self, "sprite_get_texture", {R(kSprData), R(0)}))});
    const double surface = Number(self, "surface_create", {R(kSize), R(kSize)});
    ASSERT_EQ(Number(self, "surface_set_target", {R(surface)}), 1);
    Call(self, "draw_clear_alpha", {R(kClear), R(1)});
    Call(self, "texture_set_interpolation", {R(0)});
    Call(self, "draw_sprite", {R(kSprData), R(0), R(4), R(3)});
    ASSERT_EQ(Number(self, "surface_reset_target", {}), 1);
    decoded = page->texture != nullptr;
    systemCopy = page->systemPixels != nullptr;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) ext.push_back(Number(self, "surface_getpixel_ext", {R(surface), R(x), R(y)}));
  });
  EXPECT_TRUE(waiting);
  EXPECT_EQ(uvWidth, 1.0);
  EXPECT_TRUE(decoded);
  EXPECT_FALSE(systemCopy);
  ASSERT_EQ(ext.size(), size_t(kSize * kSize)) << Output();
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const int px = x - 4 - kTrimX, py = y - 3 - kTrimY;
      const bool onFrame = px >= 0 && px < 8 && py >= 0 && py < 8;
      ASSERT_EQ(uint32_t(ext[size_t(y * kSize + x)]), onFrame ? AsExt(PagePixel(px, py)) : 0xFF000000u | kClear)
          << x << "," << y;
    }
}

}  // namespace
}  // namespace resource_game
