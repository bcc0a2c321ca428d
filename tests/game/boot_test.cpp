// The embedded game boots: its image is read by the runner's chunk readers with every resource at
// the index the code was built with, the first room runs, and game_end ends the run with exit 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/math_builtins.h"
#include "engine/core/random.h"
#include "engine/world/object.h"
#include "engine/world/room.h"
#include "engine/world/script.h"
#include "game/game_descriptor.h"
#include "game_index.h"
#include "engine/core/variable_access.h"
#include "engine/platform/input.h"
#include "game_vars.h"
#include "tests/game/game_harness.h"
#include "tests/game/game_values.h"
#include "tests/game/save_files.h"

namespace boot_test {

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

// Harnesses one after another in one process each start in their own save area: the options the
// start-up writes land in the second harness's folder, not in the first's (gone with it) nor in
// the working folder, and a file planted beside the first program is not seen by the second.
TEST(BootTest, EachHarnessOfAProcessStartsInItsOwnSaveArea) {
  std::filesystem::path firstArea;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    GameHarness game;
    if (run == 0) {
      firstArea = game.SaveArea();
      std::ofstream(game.ProgramSide() / "planted.txt") << "beside the first program";
    }
    const int code = game.Run([&](GameHarness& h) {
      h.Step(2);
      const std::filesystem::path folder = game_test::SaveFolder(h);
      EXPECT_EQ(folder.string().rfind(h.SaveArea().string(), 0), 0u) << folder;
      EXPECT_EQ(Value_ToReal(&*game_test::Builtin(h, "file_exists", {"planted.txt"})), run == 0 ? 1 : 0);
    });
    EXPECT_EQ(code, 0) << game.Console();
  }
  EXPECT_FALSE(std::filesystem::exists(firstArea));
}

// Nor does the pointer: a later harness's game starts with it where a new process's does (the
// window's corner) until a test moves it, not where an earlier game of the process left it (over a
// turret the next game builds on the same spot, it would draw that turret highlighted).
TEST(BootTest, EachHarnessOfAProcessStartsWithThePointerAtTheWindowsCorner) {
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    GameHarness game;
    const int code = game.Run([&](GameHarness& h) {
      ASSERT_TRUE(h.Step());
      EXPECT_EQ(IO_State().mouseX, 0);
      EXPECT_EQ(IO_State().mouseY, 0);
      EXPECT_EQ(IO_State().deviceX[0], 0);
      EXPECT_EQ(IO_State().deviceY[0], 0);
      h.Click(946, 550);
      ASSERT_TRUE(h.Step());
      EXPECT_EQ(IO_State().mouseX, 946);
      EXPECT_EQ(IO_State().mouseY, 550);
    });
    EXPECT_EQ(code, 0) << game.Console();
  }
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

TEST(BootTest, KeysAndClicksReachTheNextStepAndAreReleasedAfterIt) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    h.Key('K');
    h.Click(100, 200);
    ASSERT_TRUE(h.Step());
    EXPECT_TRUE(IO_KeyDown('K'));
    EXPECT_TRUE(IO_KeyPressed('K'));
    EXPECT_TRUE(IO_MouseCheck(1));
    EXPECT_TRUE(IO_MouseCheckPressed(1));
    EXPECT_EQ(IO_State().mouseX, 100);
    ASSERT_TRUE(h.Step());
    EXPECT_FALSE(IO_KeyDown('K'));
    EXPECT_TRUE(IO_KeyReleased('K'));
    EXPECT_FALSE(IO_MouseCheck(1));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(BootTest, TheGamesVariablesResolveToTheirSlotsInOrder) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    // The non-built-in names are listed first, in slot order, so slot n resolves to 100000 + n.
    for (int slot = 0; slot < var::kCount; ++slot) EXPECT_EQ(GameVariableReferences[slot]->id, 100000 + slot) << slot;
    Value day = Value::MakeReal(30);
    Variable_SetGlobal(GameVariableReferences[var::day]->id, kArrayWholeValue, &day);
    EXPECT_EQ(h.Global(var::day)->real, 30);
    CInstance* logo = h.Instances(res::obj_logo).at(0);
    Value al = Value::MakeReal(1.5);
    Variable_SetValue(logo, GameVariableReferences[var::al]->id, kArrayWholeValue, &al);
    EXPECT_EQ(h.Var(logo, var::al)->real, 1.5);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(BootTest, TheThinCallsCreateInstancesSetVariablesAndGoToARoom) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    CInstance* wall = h.Create(res::obj_wall, 132, 44);
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->x, 132);
    EXPECT_EQ(wall->y, 44);
    EXPECT_EQ(h.Instances(res::obj_wall).size(), 1u);
    EXPECT_EQ(h.Create(-1, 0, 0), nullptr);  // no such object: nothing made

    h.SetVar(wall, var::hp, GameValue("full"));
    EXPECT_STREQ(Value_GetStringText(&*h.Var(wall, var::hp)), "full");
    h.SetGlobal(var::day, 12);
    EXPECT_EQ(h.Global(var::day)->real, 12);

    EXPECT_TRUE(h.GotoRoom(res::r_menu));
    EXPECT_EQ(h.Room(), res::r_menu);
    EXPECT_TRUE(h.Instances(res::obj_wall).empty());  // the room left took its instances along
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace boot_test
