// The black covers: a room opened under obj_fade_in shows through over one second at any room
// speed; obj_fade_out darkens the room over twenty steps and restarts it without drawing full
// black.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "engine/world/instance.h"
#include "art_probes.h"
#include "game_index.h"
#include "game_vars.h"
#include "tests/game/game_harness.h"
#include "tests/game/game_values.h"

namespace fades_test {

namespace {

using game_test::Builtin;

double Real(const GameValue& v) { return Value_ToReal(&*v); }

// An art probe's colour (blue-green-red) as a frame pixel (0xAARRGGBB) under a black cover of the
// given alpha.
uint32_t Covered(unsigned fill, double cover) {
  auto channel = [&](unsigned c) { return uint32_t(std::lround(c * (1 - cover))); };
  return 0xFF000000u | channel(fill & 0xFF) << 16 | channel(fill >> 8 & 0xFF) << 8 | channel(fill >> 16 & 0xFF);
}

bool Near(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16})
    if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 2) return false;
  return true;
}

// rm_win's background at the point its art note gives a colour for (the star in its sky).
const int kCornerX = res::probe::bg_win_demo.x, kCornerY = res::probe::bg_win_demo.y;

TEST(FadesTest, TheCoverLiftsOverOneSecondOfFramesAtSixtyAndAtThirtyStepsASecond) {
  // The menu's frames are counted, not read: they stay undrawn.
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    // The main menu opens under its own cover: 60 frames.
    h.Click(640, 344);
    ASSERT_TRUE(h.RunUntil([&] { return h.Room() == res::r_menu; }, 5));
    ASSERT_EQ(h.Instances(res::obj_fade_in).size(), 1u);
    EXPECT_EQ(h.Instances(res::obj_fade_in)[0]->depth, -10000);
    const int menu = h.Steps();
    ASSERT_TRUE(h.RunUntil([&] { return h.Instances(res::obj_fade_in).empty(); }, 100));
    EXPECT_EQ(h.Steps() - menu, 60);

    // rm_win runs at 30 steps a second: 30 frames, each a thirtieth lighter.
    h.DrawFramesFromNow();
    ASSERT_TRUE(h.GotoRoom(res::rm_win));
    ASSERT_TRUE(h.Step());
    EXPECT_EQ(h.Pixel(kCornerX, kCornerY), Covered(res::probe::bg_win_demo.colour[0], 0));
    CInstance* fade = h.Create(res::obj_fade_in, 0, 0);
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(Real(h.Var(fade, var::al)), 1);
    for (int frame = 1; frame < 30; ++frame) {
      ASSERT_TRUE(h.Step());
      const double al = Real(h.Var(fade, var::al));
      EXPECT_NEAR(al, 1 - frame / 30.0, 1e-9) << frame;
      EXPECT_TRUE(Near(h.Pixel(kCornerX, kCornerY), Covered(res::probe::bg_win_demo.colour[0], al))) << frame;
      // Each frame leaves the draw alpha at 1 and the colour black.
      EXPECT_EQ(Real(Builtin(h, "draw_get_alpha")), 1) << frame;
      EXPECT_EQ(Real(Builtin(h, "draw_get_colour")), 0) << frame;
    }
    // The thirtieth frame draws no cover and ends the fade.
    ASSERT_TRUE(h.Step());
    EXPECT_EQ(h.Pixel(kCornerX, kCornerY), Covered(res::probe::bg_win_demo.colour[0], 0));
    EXPECT_TRUE(fade->Marked());
    ASSERT_TRUE(h.Step());
    EXPECT_TRUE(h.Instances(res::obj_fade_in).empty());
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(FadesTest, TheFadeOutRestartsTheRoomInItsTwentiethStepBeforeDrawingFullBlack) {
  GameHarness game(GameHarness::Frames::kDrawn);
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::rm_win));
    ASSERT_TRUE(h.Step());
    CInstance* fade = h.Create(res::obj_fade_out, 0, 0);
    ASSERT_NE(fade, nullptr);
    h.SetGlobal(var::change_encounters_music, 1);
    for (int step = 1; step < 20; ++step) {
      ASSERT_TRUE(h.Step());
      EXPECT_NEAR(Real(h.Var(fade, var::alpha)), step * 0.05, 1e-9) << step;
      EXPECT_TRUE(Near(h.Pixel(kCornerX, kCornerY), Covered(res::probe::bg_win_demo.colour[0], step * 0.05))) << step;
      EXPECT_EQ(Real(h.Global(var::change_encounters_music)), 1) << step;
    }
    const uint32_t last = h.Pixel(kCornerX, kCornerY);
    // The twentieth step reaches full black and asks for the restart, which ends the step before
    // its drawing: the frame still shows the cover at 0.95, and the music is kept.
    ASSERT_TRUE(h.Step());
    EXPECT_EQ(Real(h.Var(fade, var::alpha)), 1);
    EXPECT_EQ(Real(h.Global(var::change_encounters_music)), 0);
    EXPECT_EQ(h.Pixel(kCornerX, kCornerY), last);
    // The room begins again without the fade.
    ASSERT_TRUE(h.Step());
    EXPECT_EQ(h.Room(), res::rm_win);
    EXPECT_TRUE(h.Instances(res::obj_fade_out).empty());
    EXPECT_EQ(h.Pixel(kCornerX, kCornerY), Covered(res::probe::bg_win_demo.colour[0], 0));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace fades_test
