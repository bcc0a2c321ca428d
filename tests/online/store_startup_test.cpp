// The store's start-up in datapack games: a game not started for the store (its flag off, or no
// id) hears only the off values; one started for it writes the id file beside the program, goes
// through the start lines in order and runs; every failure of the client leaves the game running
// with the store off; and the store rows sit among the "Shaders" rows in their order.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/online/steam/steam_builtins.h"
#include "tests/online/store_fixture.h"

namespace store_startup_test {

using namespace store_fixture;

const char* const kStartLines =
    "Steam_Init\n"
    "Steam - SteamAPI_InitSafe\n"
    "Steam - SteamClient()->SetWarningMessageHook()\n"
    "Steam - Steam_UserStats_Init()\n"
    "Steam - Steam_RemoteStorage_Init()\n"
    "Steam - Steam_Screenshots_Init()\n"
    "Steam - Steam_Friends_Init()\n"
    "Steam - Steam_UGC_Init()\n"
    "g_bSteamInitialised being set to true"
    "Steam_Init\n"
    "LoadSteamLib and _steamInit both ok\n";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class StoreStartupTest : public StoreGameTest {
 protected:
  std::string IdFile() const { return ProgFolder() + "/steam_appid.txt"; }
  // The off value of every row of this set, as a table.
  void ExpectOffValues() {
    EXPECT_EQ(Num("steam_initialised"), 0);
    for (const char* name : {"steam_set_achievement", "steam_get_achievement", "steam_clear_achievement",
                             "steam_get_stat_int", "steam_get_stat_float", "steam_get_stat_avg_rate"})
      EXPECT_EQ(Num(name, {"ACH"}), -1) << name;
    EXPECT_EQ(Num("steam_set_stat_int", {"kills", 3}), -1);
    EXPECT_EQ(Num("steam_set_stat_float", {"accuracy", 2.5}), -1);
    EXPECT_EQ(Num("steam_set_stat_avg_rate", {"rate", 1, 2}), -1);
    EXPECT_TRUE(IsUndefined("steam_reset_all_stats"));
    EXPECT_TRUE(IsUndefined("steam_reset_all_stats_achievements"));
    EXPECT_EQ(Num("steam_stats_ready"), -1);
    EXPECT_EQ(Num("steam_create_leaderboard", {"lb", 2, 1}), -1);
    EXPECT_EQ(Num("steam_upload_score", {"lb", 10}), -1);
    EXPECT_EQ(Num("steam_upload_score_buffer", {"lb", 10, 0}), -1);
    EXPECT_EQ(Num("steam_download_scores", {"lb", 1, 10}), -1);
    EXPECT_EQ(Num("steam_download_scores_around_user", {"lb", -1, 1}), -1);
    EXPECT_EQ(Num("steam_download_friends_scores", {"lb"}), -1);
    EXPECT_EQ(AsyncRequest_PeekNextId(), 0) << "no download record was made";
  }
};

TEST_F(StoreStartupTest, AGameNotStartedForTheStoreWritesNothingAndAnswersTheOffValues) {
  struct Case {
    int32_t appId;
    bool flag;
  };
  for (const Case c : {Case{480, false}, Case{0, true}}) {
    SCOPED_TRACE(std::to_string(c.appId) + (c.flag ? " with the flag" : " without the flag"));
    ASSERT_TRUE(Restart(c.appId, c.flag)) << Console();
    Frames(3);
    EXPECT_FALSE(std::filesystem::exists(IdFile()));
    EXPECT_FALSE(Printed("steamfile:")) << Console();
    EXPECT_FALSE(Printed("Steam_Init")) << Console();
    EXPECT_FALSE(Printed("Steam being initialised")) << Console();
    EXPECT_FALSE(std::filesystem::exists(area_.Root() + "store"));
    ExpectOffValues();
  }
}

TEST_F(StoreStartupTest, AGameStartedForTheStoreWritesTheIdFileAndStartsInOrder) {
  std::ofstream(IdFile()) << "9999999\nold";  // rewritten at every start
  ASSERT_TRUE(Start(480, true)) << Console();
  EXPECT_EQ(ReadFile(IdFile()), "480");
  for (const auto& entry : std::filesystem::directory_iterator(area_.Prog()))
    EXPECT_EQ(entry.path().filename().string().find("steam_appid.txt."), std::string::npos)
        << "a temporary file stayed: " << entry.path();
  EXPECT_NE(ConsoleFrom("steamfile:" + IdFile() + "\n" + kStartLines), "") << Console();
  EXPECT_EQ(Num("steam_initialised"), 1);
  Frames(2);
  EXPECT_EQ(Num("steam_stats_ready"), 1) << "the statistics arrive at the first step";

  Steam_Init();
  EXPECT_TRUE(Printed("Steam already initialised\n"));
  EXPECT_EQ(Num("steam_initialised"), 1);

  // A run started again in the same process starts the store again.
  ASSERT_TRUE(Restart(480, true)) << Console();
  EXPECT_TRUE(Printed("Steam_Shutdown\n"));
  EXPECT_EQ(Count("LoadSteamLib and _steamInit both ok\n"), 2u) << Console();
  EXPECT_EQ(Num("steam_initialised"), 1);
}

TEST_F(StoreStartupTest, ANegativeIdIsAnnouncedAndWritesNoFile) {
  ASSERT_TRUE(Start(-480, true)) << Console();
  EXPECT_NE(ConsoleFrom(std::string("Steam being initialised with appId 480\n") + kStartLines), "") << Console();
  EXPECT_FALSE(std::filesystem::exists(IdFile()));
  EXPECT_FALSE(Printed("steamfile:"));
  EXPECT_EQ(Num("steam_initialised"), 1);
}

TEST_F(StoreStartupTest, AnIdFileThatCannotBeWrittenIsReportedAndTheStartGoesOn) {
  const std::string folder = area_.Top() + "/no-such-folder";
  Steam_PinProgramFolder(folder.c_str());
  ASSERT_TRUE(Start(480, true)) << Console();
  EXPECT_NE(ConsoleFrom("steamfile:" + folder + "/steam_appid.txt\nFailed to open " + folder +
                        "/steam_appid.txt\nSteam_Init\n"),
            "")
      << Console();
  EXPECT_EQ(Num("steam_initialised"), 1);
}

TEST_F(StoreStartupTest, EveryFailureOfTheClientLeavesTheGameRunningWithTheStoreOff) {
  struct Case {
    StoreFailure failure;
    const char* missing;
    std::string lines;
  };
  const Case cases[] = {
      {StoreFailure::LibraryAbsent, nullptr,
       "Steam_Init\nERROR: Failed to load steam_api.dll error 2\n"
       "Failed LoadSteamLib() call: Error loading steam_api.dll\nSteamInit failed: Error loading steam_api.dll\n"},
      {StoreFailure::ExportMissing, "SteamAPI_RegisterCallResult",
       "Steam_Init\nERROR: Failed to find function SteamAPI_RegisterCallResult error 2\n"
       "Failed LoadSteamLib() call: Failed to find steam api functions\n"
       "SteamInit failed: Failed to find steam api functions\n"},
      {StoreFailure::NotRunning, nullptr,
       "Steam_Init\nSteam - SteamAPI_InitSafe\nSteamAPI_InitSafe() failed\nSteam_Init\n"
       "SteamInit failed: Steam must be running to play this game (SteamAPI_InitSafe() failed)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    EndRun();
    Steam_ResetForTest();
    Steam_PinProgramFolder(ProgFolder().c_str());
    StoreStandIn_Reset();
    StoreStandIn_SetFailure(c.failure, c.missing);
    const size_t mark = Console().size();
    ASSERT_TRUE(Restart(480, true)) << Console();
    const std::string run = ConsoleSince(mark);
    EXPECT_NE(run.find(c.lines), std::string::npos) << run;
    EXPECT_EQ(run.find("g_bSteamInitialised being set to true"), std::string::npos);
    Frames(3);
    EXPECT_TRUE(MainLoop().running) << "the game goes on";
    ExpectOffValues();
    // A failed start is not tried again in the process, not even by a run started again.
    const size_t again = Console().size();
    ASSERT_TRUE(Restart(480, true)) << Console();
    EXPECT_NE(ConsoleSince(again).find("Steam already initialised\n"), std::string::npos);
    EXPECT_EQ(Num("steam_initialised"), 0);
  }
}

TEST_F(StoreStartupTest, TheStoreRowsSitAmongTheShaderRowsInTheirOrder) {
  ASSERT_TRUE(Start(480, true)) << Console();
  int32_t vertexFormat = -1, push = -1;
  ASSERT_TRUE(Function_Find("vertex_format_add_custom", &vertexFormat));
  ASSERT_TRUE(Function_Find("push_local_notification", &push));
  int32_t count = 0;
  const SteamBuiltinRow* rows = Steam_BuiltinRows(&count);
  ASSERT_EQ(count, 19);
  int32_t previous = vertexFormat;
  for (int32_t i = 0; i < count; ++i) {
    int32_t index = -1;
    ASSERT_TRUE(Function_Find(rows[i].name, &index)) << rows[i].name;
    EXPECT_EQ(index, previous + 1) << rows[i].name << " follows the row before it";
    const BuiltinFunction* entry = nullptr;
    BuiltinHandler handler = nullptr;
    int32_t arguments = -2, flag = 0;
    Function_GetInfo(index, &entry, &handler, &arguments, &flag);
    EXPECT_EQ(arguments, rows[i].argumentCount) << rows[i].name;
    previous = index;
  }
  EXPECT_LT(previous, push) << "the push rows come after the store rows";
  EXPECT_STREQ(rows[0].name, "steam_initialised");
  EXPECT_STREQ(rows[count - 1].name, "steam_download_friends_scores");
}

}  // namespace store_startup_test
