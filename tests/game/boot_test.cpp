// The embedded game boots: its image is read by the runner's chunk readers with every resource at
// the index the code was built with, the first room runs, and game_end ends the run with exit 0.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/math_builtins.h"
#include "engine/core/random.h"
#include "engine/world/object.h"
#include "engine/world/room.h"
#include "engine/world/script.h"
#include "game/game_descriptor.h"
#include "game_index.h"
#include "tests/game/game_harness.h"

TEST(BootTest, TheImageStartsInRoomIntroAndEndsCleanlyAfterTenSteps) {
  GameHarness game;
  bool checked = false;
  const int code = game.Run([&](GameHarness& h) {
    EXPECT_EQ(h.Room(), res::room_intro);
    std::string why;
    EXPECT_TRUE(Game_CheckIndices(&why)) << why;
    // Every room of the room order is there, by the index the code uses.
    EXPECT_EQ(Room_Count(), res::kRoomCount);
    EXPECT_STREQ(Room_GetName(res::r_menu), "r_menu");
    EXPECT_EQ(res::r_menu, 33);
    EXPECT_STREQ(Object_GetName(res::obj_cursor_display), "obj_cursor_display");
    ASSERT_EQ(h.Instances(res::obj_logo).size(), 1u);
    ASSERT_EQ(h.Instances(res::obj_debug).size(), 1u);
    EXPECT_TRUE(h.Step(9));
    EXPECT_EQ(h.Steps(), 10);
    EXPECT_EQ(h.Room(), res::room_intro);
    checked = true;
  });
  EXPECT_TRUE(checked) << game.Console();
  EXPECT_EQ(code, 0) << game.Console();
  EXPECT_EQ(game.Steps(), 10);  // the end is asked for between the tenth step and the next
}

TEST(BootTest, RunUntilStopsWhenThePredicateHoldsOrTheStepsRunOut) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    const int start = h.Steps();
    EXPECT_TRUE(h.RunUntil([&] { return h.Steps() == start + 3; }, 10));
    EXPECT_EQ(h.Steps(), start + 3);
    EXPECT_FALSE(h.RunUntil([] { return false; }, 4));
    EXPECT_EQ(h.Steps(), start + 7);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(BootTest, RandomizeTakesTheHarnessSeed) {
  GameHarness game;
  int32_t seed = 0;
  game.Run([&](GameHarness&) {
    Math_Randomize();  // what the game's randomize() runs
    seed = Random_GetSeed();
  });
  EXPECT_EQ(seed, 12345);
}
