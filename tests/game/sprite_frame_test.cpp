// The placeholder art as the game draws it: an object's sprite shows its plain fill at its
// bottom-right corner in the frame, where a pixel probe finds it by res::fill.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/world/instance.h"
#include "game_index.h"
#include "tests/game/game_harness.h"
#include "tests/game/game_values.h"

namespace sprite_frame_test {

namespace {

// A res::fill colour (blue-green-red) as an opaque frame pixel (0xAARRGGBB).

TEST(SpriteFrameTest, TheMainMenuShowsItsStripWhereItsArtNoteSays) {
  GameHarness game;  // only the frame read is drawn
  const int code = game.Run([](GameHarness& h) {
    // Into the menu the way the game goes: a left press leaves the logo, which puts the draw
    // alpha its fading had lowered back to 1.
    h.Click(640, 344);
    ASSERT_TRUE(h.RunUntil([&] { return h.Room() == res::r_menu; }, 5));
    // The menu opens under a black cover that lifts over a second.
    ASSERT_TRUE(h.RunUntil([&] { return h.Instances(res::obj_fade_in).empty(); }, 100));
    h.StepToDrawnFrame(2);
    const auto menus = h.Instances(res::obj_main_menu);
    ASSERT_EQ(menus.size(), 1u);
    // spr_main_menu: 835 x 300 with its origin at (417, 0); the colour its art note gives at its
    // probe, in the skyline's dark.
    const res::Probe& p = res::probe::spr_main_menu;
    const int left = int(menus[0]->x) - 417, top = int(menus[0]->y);
    EXPECT_EQ(h.Pixel(left + p.x, top + p.y), game_test::ProbePixel(p));
    // Just left of the strip, on the same row, the black band behind it.
    EXPECT_EQ(h.Pixel(left - 1, top + p.y) & 0xFFFFFF, 0u);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace sprite_frame_test
