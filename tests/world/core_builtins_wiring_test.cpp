// The runtime core's built-ins and named constants as the runner's start-up and shutdown hook
// them in: the math registrar under "Math", once however often services are registered, and the
// built-in constants defined while modules initialise, without the extension conventions while
// the Steam flag is set.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/constants.h"
#include "engine/core/function_table.h"
#include "engine/core/seams/platform_services.h"
#include "engine/core/seams/world_services.h"
#include "engine/world/command_line.h"
#include "engine/world/game_data.h"
#include "engine/world/game_options.h"
#include "engine/world/main_loop.h"
#include "engine/world/runner.h"
#include "tools/datapack/datapack.h"

namespace {

// Scans every function table index and counts the entries with this exact name. Indices without an
// entry are skipped.
int EntriesNamed(const char* name) {
  int n = 0;
  for (int32_t i = 0; i < Function_Count(); ++i) {
    const BuiltinFunction* entry = nullptr;
    BuiltinHandler handler = nullptr;
    int32_t count = 0, flag = 0;
    Function_GetInfo(i, &entry, &handler, &count, &flag);
    if (entry && std::strcmp(entry->name, name) == 0) ++n;
  }
  return n;
}

TEST(CoreBuiltinsWiring, MathBuiltinsAreRegisteredOncePerRun) {
  Console_Settings().silenceStdout = true;
  // Services are registered twice, as repeated runs do. Function_Free then empties the table, so
  // the counts only see what RegisterBuiltins adds, and each name must appear once.
  World_RegisterServices();
  World_RegisterServices();  // every run registers the services again
  Function_Free();
  RegisterBuiltins();
  EXPECT_EQ(EntriesNamed("point_direction"), 1);
  EXPECT_EQ(EntriesNamed("string_replace_all"), 1);
  EXPECT_EQ(EntriesNamed("array_set_2D_post"), 1);
  Function_Free();
  Console_Settings().silenceStdout = false;
}

TEST(CoreBuiltinsWiring, ConstantsLiveFromModuleStartToShutdown) {
  struct Case {
    bool steam;
    bool conventionsDefined;
  };
  // Each case runs module start-up and shutdown. c_white is defined either way, but dll_cdecl only
  // without the Steam flag, and shutdown leaves no constants.
  for (const Case& c : {Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(c.steam ? "with the Steam flag" : "without the Steam flag");
    Settings_Reset();
    Settings().steam = c.steam;
    InitSubsystems();
    ASSERT_NE(Constant_Find("c_white"), nullptr);
    EXPECT_EQ(Constant_Find("c_white")->real, 16777215);
    EXPECT_EQ(Constant_Find("dll_cdecl") != nullptr, c.conventionsDefined);
    Shutdown();
    EXPECT_EQ(Constant_Count(), 0);
  }
  Settings_Reset();
}

TEST(CoreBuiltinsWiring, DeclaredConstantsAreDefinedWhenTheGameIsPrepared) {
  // Collects message box texts instead of showing them, so their order and wording can be checked.
  struct Boxes : PlatformServices {
    std::vector<std::string> texts;
    void ShowMessageBox(const char* text, const char*) override { texts.push_back(text); }
  } platform;
  PlatformServiceSlot().Set(&platform);
  Console_Settings().silenceStdout = true;
  World_RegisterServices();
  // 9lives is rejected and PrepareGame fails, yet MAP_OFFSET, listed before it, is still defined
  // as 6.
  Options().constants = {{"MAP_OFFSET", "6"}, {"9lives", "1"}};
  EXPECT_FALSE(PrepareGame());
  ASSERT_EQ(platform.texts.size(), 2u);
  EXPECT_EQ(platform.texts[0], "Constant name 9lives  is not valid.");
  EXPECT_EQ(platform.texts[1], "Failed to define the constants.");
  ASSERT_NE(Constant_Find("MAP_OFFSET"), nullptr);
  EXPECT_EQ(Constant_Find("MAP_OFFSET")->real, 6);
  Constant_Free();
  Options_Reset();
  Console_Settings().silenceStdout = false;
  PlatformServiceSlot().Set(nullptr);
}

// What the frame saw of the conventions, for the header test.
int g_conventionsSeen = -1;
// Runs as the frame hook: records whether dll_stdcall existed during the game's frame, then ends
// the game so RunnerMain returns.
void RecordConventionsAndEnd() {
  g_conventionsSeen = Constant_Find("dll_stdcall") != nullptr;
  Game_End();
}

TEST(CoreBuiltinsWiring, TheHeadersSteamBitAlsoLeavesOutTheConventions) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("core_wiring_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  struct Case {
    uint32_t infoFlags;
    int conventionsSeen;
  };
  // The two cases differ only in the 0x1000 bit of infoFlags, which the test treats as the
  // header's Steam bit. With it set, the conventions are absent during the frame.
  for (const Case& c : {Case{0x0002, 1}, Case{0x1002, 0}}) {
    SCOPED_TRACE(c.infoFlags);
    datapack::GameDataWriter out;
    datapack::Header header;
    header.infoFlags = c.infoFlags;
    datapack::WriteHeader(out, header);
    const std::string game = (dir / "game.win").string();
    ASSERT_TRUE(datapack::WriteFile(game, out.Build()));
    Settings_Reset();
    Console_Settings().silenceStdout = true;
    g_conventionsSeen = -1;
    MainLoop_SetFrameHook(RecordConventionsAndEnd);
    // argv holds exactly the three strings passed as argc, the game file coming after "-game".
    std::string args[] = {"holdout", "-game", game};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data()};
    RunnerMain(3, argv, nullptr);
    MainLoop_SetFrameHook(nullptr);
    EXPECT_EQ(g_conventionsSeen, c.conventionsSeen);
    EXPECT_EQ(Constant_Count(), 0);  // freed at shutdown
  }
  Settings_Reset();
  Console_Settings().silenceStdout = false;
  std::filesystem::remove_all(dir);
}

}  // namespace
