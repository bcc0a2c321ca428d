// The placeholder art as the game draws it: an object's sprite shows its plain fill at its
// bottom-right corner in the frame, where a pixel probe finds it by res::fill.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/world/instance.h"
#include "game_index.h"
#include "tests/game/game_harness.h"

namespace sprite_frame_test {

namespace {

// A res::fill colour (blue-green-red) as an opaque frame pixel (0xAARRGGBB).
uint32_t FramePixel(unsigned fill) {
  return 0xFF000000u | (fill & 0xFFu) << 16 | (fill & 0xFF00u) | (fill >> 16 & 0xFFu);
}

TEST(SpriteFrameTest, TheMainMenuShowsItsFillAtItsPlainCorner) {
  GameHarness game(GameHarness::Frames::kDrawn);
  const int code = game.Run([](GameHarness& h) {
    // Into the menu the way the game goes: a left press leaves the logo, which puts the draw
    // alpha its fading had lowered back to 1.
    h.Click(640, 344);
    ASSERT_TRUE(h.RunUntil([&] { return h.Room() == res::r_menu; }, 5));
    // The menu opens under a black cover that lifts over a second.
    ASSERT_TRUE(h.RunUntil([&] { return h.Instances(res::obj_fade_in).empty(); }, 100));
    h.Step(2);
    const auto menus = h.Instances(res::obj_main_menu);
    ASSERT_EQ(menus.size(), 1u);
    // spr_main_menu: 835 x 300 with its origin at (417, 0); the corner's last pixel.
    const int right = int(menus[0]->x) - 417 + 834, bottom = int(menus[0]->y) + 299;
    EXPECT_EQ(h.Pixel(right, bottom), FramePixel(res::fill::spr_main_menu));
    EXPECT_EQ(h.Pixel(right - 5, bottom - 5), FramePixel(res::fill::spr_main_menu));
    // Just outside the sprite the fill is gone.
    EXPECT_NE(h.Pixel(right + 1, bottom), FramePixel(res::fill::spr_main_menu));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace sprite_frame_test
