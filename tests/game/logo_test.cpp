// The start-up logo: centred in the first room, it leaves for the main menu about five seconds
// (300 steps) after the room starts, or at once on a left press, with the draw alpha back at 1.
#include <gtest/gtest.h>

#include "engine/core/function_table.h"
#include "engine/world/instance.h"
#include "game_index.h"
#include "game_vars.h"
#include "tests/game/game_harness.h"

namespace logo_test {

namespace {

double DrawAlpha(GameHarness& h) {
  double alpha = -1;
  h.OnGameThread([&] {
    int32_t id = -1;
    ASSERT_TRUE(Function_Find("draw_get_alpha", &id));
    GameValue result;
    Function_CallByIndex(nullptr, nullptr, *result, 0, id, nullptr);
    alpha = result->real;
  });
  return alpha;
}

TEST(LogoTest, TheLogoFadesInAndOutAndLeavesForTheMenuAfterAboutFiveSeconds) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    const std::vector<CInstance*> logos = h.Instances(res::obj_logo);
    ASSERT_EQ(logos.size(), 1u);
    EXPECT_EQ(logos[0]->x, 640);  // the room's centre, whatever the room placed
    EXPECT_EQ(logos[0]->y, 344);
    EXPECT_NEAR(h.Var(logos[0], var::al)->real, 0.015, 1e-9);
    // Rising to 3 over 200 steps, then falling at twice the speed.
    ASSERT_TRUE(h.RunUntil([&] { return h.Var(logos[0], var::logo_fading)->real == 1; }, 250));
    EXPECT_NEAR(h.Steps(), 201, 1);
    ASSERT_TRUE(h.RunUntil([&] { return h.Room() == res::r_menu; }, 150));
    EXPECT_NEAR(h.Steps(), 301, 2);
    EXPECT_TRUE(h.Instances(res::obj_logo).empty());
    EXPECT_EQ(DrawAlpha(h), 1);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(LogoTest, ALeftPressAnywhereLeavesAtOnceWithTheDrawAlphaBackAtOne) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.Step(30));
    EXPECT_LT(DrawAlpha(h), 1);  // the half-drawn logo left its alpha set
    h.Click(1200, 50);
    // Step 32 sees the press and asks for the menu, which the next step runs in.
    ASSERT_TRUE(h.RunUntil([&] { return h.Room() == res::r_menu; }, 3));
    EXPECT_EQ(h.Steps(), 33);
    EXPECT_EQ(DrawAlpha(h), 1);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace logo_test
