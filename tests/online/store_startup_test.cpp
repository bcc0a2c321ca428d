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

// Starts small games with different app ids, flags and client failures, then checks the console,
// the id file beside the program and what the store built-ins answer. Successful starts are
// compared with this text as one unbroken block, so an extra line or a changed order fails. Starts
// without the store go through ExpectOffValues, which calls the built-ins one by one. Some tests
// start several games in one process, since what the Steam layer remembers between runs is part of
// what they check.
const char* const kStartLines =
    "Steam_Init\n"
    "Steam - SteamAPI_InitSafe\n"
    "Steam - SteamClient()->SetWarningMessageHook()\n"
    "Steam - Steam_UserStats_Init()\n"
    "Steam - Steam_RemoteStorage_Init()\n"
    "Steam - Steam_Screenshots_Init()\n"
    "Steam - Steam_Friends_Init()\n"
    "Steam - Steam_UGC_Init()\n"
    "Logged in steam user id 1\n"
    "Found 0 subscribed items\n"
    "g_bSteamInitialised being set to true"
    "Steam_Init\n"
    "LoadSteamLib and _steamInit both ok\n";

// A file that cannot be opened reads as the empty text, so a missing id file fails a comparison
// with "480" and raises no error of its own.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class StoreStartupTest : public StoreGameTest {
 protected:
  // Lies in the folder that SetUp pins as the program's; a test that pins another folder has to
  // build its own path.
  std::string IdFile() const { return ProgFolder() + "/steam_appid.txt"; }
  // The off value of every row, as a table: a number, the empty text, the 64-bit -1 or nothing.
  void ExpectOffValues() {
    // Number is compared with the row's number field; the other three kinds ignore that field, and
    // their rows hold 0 there.
    enum class Off { Number, EmptyText, Int64MinusOne, Undefined };
    struct Row {
      const char* name;
      std::vector<Arg> args;
      Off off;
      double number;
    };
    // Most rows answer -1, but five answer 0: steam_initialised, the browser, user and store
    // overlays, and steam_get_user_persona_name, which gives a number here although
    // steam_get_persona_name gives the empty text. The 64-bit -1 belongs to the user's Steam id
    // and to the four calls that create a query.
    const Row rows[] = {
        {"steam_activate_overlay", {5}, Off::Number, -1},
        {"steam_is_overlay_enabled", {}, Off::Number, -1},
        {"steam_is_overlay_activated", {}, Off::Number, -1},
        {"steam_get_persona_name", {}, Off::EmptyText, 0},
        {"steam_initialised", {}, Off::Number, 0},
        {"steam_is_cloud_enabled_for_app", {}, Off::Number, -1},
        {"steam_is_cloud_enabled_for_account", {}, Off::Number, -1},
        {"steam_file_persisted", {"f"}, Off::Number, -1},
        {"steam_get_quota_total", {}, Off::Number, -1},
        {"steam_get_quota_free", {}, Off::Number, -1},
        {"steam_file_write", {"f", "data", 4}, Off::Number, -1},
        {"steam_file_write_file", {"f", "local"}, Off::Number, -1},
        {"steam_file_read", {"f"}, Off::EmptyText, 0},
        {"steam_file_delete", {"f"}, Off::Number, -1},
        {"steam_file_exists", {"f"}, Off::Number, -1},
        {"steam_file_size", {"f"}, Off::Number, -1},
        {"steam_file_share", {"f"}, Off::Number, -1},
        {"steam_publish_workshop_file", {"f", "", "t", "d"}, Off::Number, -1},
        {"steam_is_screenshot_requested", {}, Off::Number, -1},
        {"steam_send_screenshot", {"shot.png", 4, 4}, Off::Number, -1},
        {"steam_is_user_logged_on", {}, Off::Number, -1},
        {"steam_get_user_steam_id", {}, Off::Int64MinusOne, 0},
        {"steam_current_game_language", {}, Off::EmptyText, 0},
        {"steam_available_languages", {}, Off::EmptyText, 0},
        {"steam_activate_overlay_browser", {"http://example.invalid/"}, Off::Number, 0},
        {"steam_activate_overlay_user", {"steamid", 1}, Off::Number, 0},
        {"steam_activate_overlay_store", {480}, Off::Number, 0},
        {"steam_get_user_persona_name", {1}, Off::Number, 0},
        {"steam_set_achievement", {"ACH"}, Off::Number, -1},
        {"steam_get_achievement", {"ACH"}, Off::Number, -1},
        {"steam_clear_achievement", {"ACH"}, Off::Number, -1},
        {"steam_set_stat_int", {"kills", 3}, Off::Number, -1},
        {"steam_set_stat_float", {"accuracy", 2.5}, Off::Number, -1},
        {"steam_set_stat_avg_rate", {"rate", 1, 2}, Off::Number, -1},
        {"steam_get_stat_int", {"kills"}, Off::Number, -1},
        {"steam_get_stat_float", {"accuracy"}, Off::Number, -1},
        {"steam_get_stat_avg_rate", {"rate"}, Off::Number, -1},
        {"steam_reset_all_stats", {}, Off::Undefined, 0},
        {"steam_reset_all_stats_achievements", {}, Off::Undefined, 0},
        {"steam_stats_ready", {}, Off::Number, -1},
        {"steam_create_leaderboard", {"lb", 2, 1}, Off::Number, -1},
        {"steam_upload_score", {"lb", 10}, Off::Number, -1},
        {"steam_upload_score_buffer", {"lb", 10, 0}, Off::Number, -1},
        {"steam_download_scores", {"lb", 1, 10}, Off::Number, -1},
        {"steam_download_scores_around_user", {"lb", -1, 1}, Off::Number, -1},
        {"steam_download_friends_scores", {"lb"}, Off::Number, -1},
        {"steam_get_app_id", {}, Off::Number, -1},
        {"steam_get_user_account_id", {}, Off::Number, -1},
        {"steam_ugc_create_item", {480, 0}, Off::Number, -1},
        {"steam_ugc_start_item_update", {480, 1}, Off::Undefined, 0},
        {"steam_ugc_set_item_title", {1, "t"}, Off::Number, -1},
        {"steam_ugc_set_item_description", {1, "d"}, Off::Number, -1},
        {"steam_ugc_set_item_visibility", {1, 0}, Off::Number, -1},
        {"steam_ugc_set_item_tags", {1, 0}, Off::Number, -1},
        {"steam_ugc_set_item_content", {1, "folder"}, Off::Number, -1},
        {"steam_ugc_set_item_preview", {1, "p.png"}, Off::Number, -1},
        {"steam_ugc_submit_item_update", {1, "note"}, Off::Number, -1},
        {"steam_ugc_get_item_update_progress", {1, -1}, Off::Number, -1},
        {"steam_ugc_subscribe_item", {1}, Off::Number, -1},
        {"steam_ugc_unsubscribe_item", {1}, Off::Number, -1},
        {"steam_ugc_num_subscribed_items", {}, Off::Number, -1},
        {"steam_ugc_get_subscribed_items", {-1}, Off::Number, -1},
        {"steam_ugc_get_item_install_info", {1, -1}, Off::Number, -1},
        {"steam_ugc_get_item_update_info", {1, -1}, Off::Number, -1},
        {"steam_ugc_request_item_details", {1, 0}, Off::Number, -1},
        {"steam_ugc_download", {1, "x.bin"}, Off::Number, -1},
        {"steam_ugc_create_query_user", {0, 0, 0, 1}, Off::Int64MinusOne, 0},
        {"steam_ugc_create_query_user_ex", {0, 0, 0, 1, 1, 480, 480}, Off::Int64MinusOne, 0},
        {"steam_ugc_create_query_all", {0, 0, 1}, Off::Int64MinusOne, 0},
        {"steam_ugc_create_query_all_ex", {0, 0, 1, 480, 480}, Off::Int64MinusOne, 0},
        {"steam_ugc_query_set_cloud_filename_filter", {1, "f"}, Off::Number, -1},
        {"steam_ugc_query_set_match_any_tag", {1, 1}, Off::Number, -1},
        {"steam_ugc_query_set_search_text", {1, "s"}, Off::Number, -1},
        {"steam_ugc_query_set_ranked_by_trend_days", {1, 7}, Off::Number, -1},
        {"steam_ugc_query_add_required_tag", {1, "t"}, Off::Number, -1},
        {"steam_ugc_query_add_excluded_tag", {1, "t"}, Off::Number, -1},
        {"steam_ugc_query_set_return_long_description", {1, 1}, Off::Number, -1},
        {"steam_ugc_query_set_return_total_only", {1, 1}, Off::Number, -1},
        {"steam_ugc_query_set_allow_cached_response", {1, 60}, Off::Number, -1},
        {"steam_ugc_send_query", {1}, Off::Number, -1},
    };
    int32_t count = 0;
    // A built-in added to the engine's table fails this count until it gets a row above with its
    // arguments and off value.
    Steam_BuiltinRows(&count);
    EXPECT_EQ(size_t(count), sizeof rows / sizeof rows[0]) << "every row has its off value here";
    for (const Row& row : rows) {
      // Call takes its arguments by value, so the row's own are copied and stay as they are. A
      // name the function table does not know fails inside Call.
      Value v = Call(row.name, row.args);
      switch (row.off) {
        case Off::Number:
          // The kind is tested before the field is read, so a value of another kind fails the
          // check and its number is not looked at.
          EXPECT_TRUE(v.Is(ValueKind::Real) && v.real == row.number) << row.name;
          break;
        case Off::EmptyText:
          EXPECT_TRUE(v.Is(ValueKind::String) && std::string(Value_GetStringText(&v)) == "") << row.name;
          break;
        case Off::Int64MinusOne:
          EXPECT_TRUE(v.Is(ValueKind::Int64) && v.i64 == -1) << row.name;
          break;
        case Off::Undefined:
          EXPECT_TRUE(v.Is(ValueKind::Undefined)) << row.name;
          break;
      }
      // A result may own its text, so it is released before the next row is called.
      if (v.NeedsRelease()) Value_Free(&v);
    }
    // Holds only if the request list was reset and no request was made since, so a caller goes
    // through Restart first.
    EXPECT_EQ(AsyncRequest_PeekNextId(), 0) << "no request id was taken";
    // The store keeps its files in this folder of the save area; with the store off, even the
    // calls that write must not create it.
    EXPECT_FALSE(std::filesystem::exists(area_.Root() + "store"));
  }
};

TEST_F(StoreStartupTest, AGameNotStartedForTheStoreWritesNothingAndAnswersTheOffValues) {
  struct Case {
    int32_t appId;
    bool flag;
  };
  // The store needs both the flag and an id. Each case gives only one of them: 480 without the
  // flag, then the flag with id 0.
  for (const Case c : {Case{480, false}, Case{0, true}}) {
    SCOPED_TRACE(std::to_string(c.appId) + (c.flag ? " with the flag" : " without the flag"));
    ASSERT_TRUE(Restart(c.appId, c.flag)) << Console();
    // Some frames run before the checks, so that anything the store did in a step and not at the
    // start would show too.
    Frames(3);
    EXPECT_FALSE(std::filesystem::exists(IdFile()));
    EXPECT_FALSE(Printed("steamfile:")) << Console();
    // Looks for the first of the start lines, so it also rules out a start that was tried and
    // failed.
    EXPECT_FALSE(Printed("Steam_Init")) << Console();
    EXPECT_FALSE(Printed("Steam being initialised")) << Console();
    EXPECT_FALSE(std::filesystem::exists(area_.Root() + "store"));
    ExpectOffValues();
  }
}

TEST_F(StoreStartupTest, AGameStartedForTheStoreWritesTheIdFileAndStartsInOrder) {
  // The old content is longer than "480", so reading back exactly "480" shows that the file was
  // replaced and no tail of the old text is left.
  std::ofstream(IdFile()) << "9999999\nold";  // rewritten at every start
  ASSERT_TRUE(Start(480, true)) << Console();
  EXPECT_EQ(ReadFile(IdFile()), "480");
  // The search text ends with a dot, so the id file itself does not match, only names that add a
  // further ending to it.
  for (const auto& entry : std::filesystem::directory_iterator(area_.Prog()))
    EXPECT_EQ(entry.path().filename().string().find("steam_appid.txt."), std::string::npos)
        << "a temporary file stayed: " << entry.path();
  // The id file is announced before the start lines, so it is dealt with before the client starts.
  // In those lines "being set to true" has no line end, which is why the second "Steam_Init"
  // follows it directly.
  EXPECT_NE(ConsoleFrom("steamfile:" + IdFile() + "\n" + kStartLines), "") << Console();
  // Asked before the first frame: the store is on as soon as the start returns, while the
  // statistics need a step.
  EXPECT_EQ(Num("steam_initialised"), 1);
  Frames(2);
  EXPECT_EQ(Num("steam_stats_ready"), 1) << "the statistics arrive at the first step";

  // A second call while the store is on only prints its line; the store stays on.
  Steam_Init();
  EXPECT_TRUE(Printed("Steam already initialised\n"));
  EXPECT_EQ(Num("steam_initialised"), 1);

  // A run started again in the same process starts the store again.
  ASSERT_TRUE(Restart(480, true)) << Console();
  EXPECT_TRUE(Printed("Steam_Shutdown\n"));
  // Counted over the whole console: one for the first start and one for the restart, so the extra
  // Steam_Init added none.
  EXPECT_EQ(Count("LoadSteamLib and _steamInit both ok\n"), 2u) << Console();
  EXPECT_EQ(Num("steam_initialised"), 1);
}

TEST_F(StoreStartupTest, ANegativeIdIsAnnouncedAndWritesNoFile) {
  // The sign is dropped for the announcement, so -480 reads as 480, and the start then goes the
  // usual way. The negative id only changes that line and leaves out the id file.
  ASSERT_TRUE(Start(-480, true)) << Console();
  EXPECT_NE(ConsoleFrom(std::string("Steam being initialised with appId 480\n") + kStartLines), "") << Console();
  EXPECT_FALSE(std::filesystem::exists(IdFile()));
  EXPECT_FALSE(Printed("steamfile:"));
  EXPECT_EQ(Num("steam_initialised"), 1);
}

TEST_F(StoreStartupTest, AnIdFileThatCannotBeWrittenIsReportedAndTheStartGoesOn) {
  // This folder is not created, so opening a file in it fails. Pinning it here replaces the folder
  // that SetUp pinned, and it has to happen before the start.
  const std::string folder = area_.Top() + "/no-such-folder";
  Steam_PinProgramFolder(folder.c_str());
  ASSERT_TRUE(Start(480, true)) << Console();
  // The path is announced, the failure follows, and "Steam_Init" comes right after it, so the
  // failed write does not stop the start.
  EXPECT_NE(ConsoleFrom("steamfile:" + folder + "/steam_appid.txt\nFailed to open " + folder +
                        "/steam_appid.txt\nSteam_Init\n"),
            "")
      << Console();
  EXPECT_EQ(Num("steam_initialised"), 1);
}

TEST_F(StoreStartupTest, EveryFailureOfTheClientLeavesTheGameRunningWithTheStoreOff) {
  // missing names the function the library lacks and is set only for ExportMissing. lines must
  // appear in the run as one unbroken block.
  struct Case {
    StoreFailure failure;
    const char* missing;
    std::string lines;
  };
  // The cases fail at different depths. Without the library or one of its functions, the start
  // ends before SteamAPI_InitSafe is called. With Steam not running, the library loads and that
  // call is what fails.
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
    // The run ends before the Steam layer is reset. The reset is needed because a failed start is
    // remembered in the process: without it the second case would only print that Steam is already
    // initialised. The failure is set after the client's own reset and before the start that has
    // to meet it.
    EndRun();
    Steam_ResetForTest();
    Steam_PinProgramFolder(ProgFolder().c_str());
    StoreStandIn_Reset();
    StoreStandIn_SetFailure(c.failure, c.missing);
    // The console still holds the lines of earlier cases, so this run is read from the mark on.
    const size_t mark = Console().size();
    ASSERT_TRUE(Restart(480, true)) << Console();
    const std::string run = ConsoleSince(mark);
    EXPECT_NE(run.find(c.lines), std::string::npos) << run;
    // This line belongs to a successful start only; a failed one must not reach it.
    EXPECT_EQ(run.find("g_bSteamInitialised being set to true"), std::string::npos);
    Frames(3);
    EXPECT_TRUE(MainLoop().running) << "the game goes on";
    // After a failed start the built-ins must answer the same as in a game that was not started
    // for the store, with no request id taken and no store folder made.
    ExpectOffValues();
    // A failed start is not tried again in the process, not even by a run started again.
    const size_t again = Console().size();
    // No Steam_ResetForTest here, unlike at the top of the loop. The shutdown inside Restart does
    // not clear the failure, whereas after a successful run it lets the store start again.
    ASSERT_TRUE(Restart(480, true)) << Console();
    EXPECT_NE(ConsoleSince(again).find("Steam already initialised\n"), std::string::npos);
    EXPECT_EQ(Num("steam_initialised"), 0);
  }
}

TEST_F(StoreStartupTest, TheStoreRowsSitAmongTheShaderRowsInTheirOrder) {
  // The function table is filled when a game starts, and EndRun frees it, so the lookups below
  // need a running game.
  ASSERT_TRUE(Start(480, true)) << Console();
  int32_t vertexFormat = -1, push = -1;
  ASSERT_TRUE(Function_Find("vertex_format_add_custom", &vertexFormat));
  ASSERT_TRUE(Function_Find("push_local_notification", &push));
  int32_t count = 0;
  const SteamBuiltinRow* rows = Steam_BuiltinRows(&count);
  // An assertion that stops the test, because the loop and the fixed positions below read that
  // many rows.
  ASSERT_EQ(count, 80);
  int32_t previous = vertexFormat;
  for (int32_t i = 0; i < count; ++i) {
    int32_t index = -1;
    ASSERT_TRUE(Function_Find(rows[i].name, &index)) << rows[i].name;
    // The rows must follow vertex_format_add_custom without a gap: if that one has index n, row 0
    // has n + 1 and row 79 has n + 80. A built-in registered between them fails here.
    EXPECT_EQ(index, previous + 1) << rows[i].name << " follows the row before it";
    const BuiltinFunction* entry = nullptr;
    BuiltinHandler handler = nullptr;
    int32_t arguments = -2, flag = 0;
    Function_GetInfo(index, &entry, &handler, &arguments, &flag);
    // The argument count in the function table must agree with the one in the store's own row.
    EXPECT_EQ(arguments, rows[i].argumentCount) << rows[i].name;
    // Goes on from the index found and not from the one expected, so a single gap is reported once
    // and not again for each later row.
    previous = index;
  }
  // Asks only for the order; other functions may stand between the last store row and the push
  // rows.
  EXPECT_LT(previous, push) << "the push rows come after the store rows";
  // The loop compares the function table with the rows' own order, so it would also pass if both
  // changed together. These four names fix the order itself at the start, the middle and the end.
  EXPECT_STREQ(rows[0].name, "steam_activate_overlay");
  EXPECT_STREQ(rows[4].name, "steam_initialised");
  EXPECT_STREQ(rows[47].name, "steam_get_user_account_id");
  EXPECT_STREQ(rows[count - 1].name, "steam_ugc_send_query");
}

}  // namespace store_startup_test
