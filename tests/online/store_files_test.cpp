// The store stand-in's own files as outside input: what it writes reads back the same, every
// cap and malformed field refuses the file whole, a refused file is kept aside before a new one
// replaces it, and a write replaces a file whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/core/console.h"
#include "engine/core/seams/platform_services.h"
#include "engine/host/store/store_files.h"
#include "engine/platform/dialogs.h"
#include "tests/platform/save_area_fixture.h"

namespace store_files_test {

StoreStatsData SampleStats() {
  StoreStatsData d;
  // The name holds a backslash followed by x41 as plain characters. A writer that did not escape
  // the backslash would get an "A" back, and the one at the end would run into the tab after it.
  d.achievements.push_back(StoreAchievement{"ACH \\x41 back\\", true, 1700000000});
  d.achievements.push_back(StoreAchievement{"caf\xc3\xa9", false, 0});
  StoreStat i;
  i.name = "kills";
  // The smallest 32-bit integer, written as a subtraction because 2147483648 does not fit an int.
  i.intValue = -2147483647 - 1;
  StoreStat f;
  f.name = "accuracy";
  f.kind = StoreStatKind::Float;
  // Has no exact binary form, so it comes back equal only if enough digits are written; the same
  // goes for the third in the rate below.
  f.floatValue = 0.1f;
  StoreStat r;
  r.name = "rate";
  r.kind = StoreStatKind::AvgRate;
  r.count = 1.0 / 3.0;
  r.seconds = 1e300;
  d.stats = {i, f, r};
  return d;
}

// One board has a full entry and one left at its defaults, the other has no entries at all, so the
// empty cases make the round trip as well.
StoreBoardsData SampleBoards() {
  StoreBoardsData d;
  StoreBoard b;
  b.name = "scores";
  b.sortMethod = 1;
  b.displayType = 3;
  StoreBoardEntry e;
  // 2^64 - 1, the largest id; it would not survive a signed or floating-point conversion.
  e.steamId = 18446744073709551615ull;
  e.isFriend = true;
  // Holds a line end and a control byte, which would break the record apart if they were written
  // unescaped.
  e.persona = "Ann \"q\" \\ \n\x01";
  e.score = -5;
  e.ugc = 42;
  e.details = {1, -2, 2147483647};
  b.entries.push_back(e);
  StoreBoardEntry plain;
  plain.steamId = 7;
  b.entries.push_back(plain);
  d.boards.push_back(b);
  StoreBoard empty;
  empty.name = "empty";
  d.boards.push_back(empty);
  return d;
}

TEST(StoreFilesTest, WhatIsWrittenReadsBackTheSame) {
  const std::string stats = StoreFiles_WriteStats(SampleStats());
  StoreStatsData s;
  std::string error;
  ASSERT_TRUE(StoreFiles_ReadStats(stats.data(), stats.size(), &s, &error)) << error << "\n" << stats;
  // Writing again compares all written fields at once. The checks below catch what this cannot: a
  // value that is lost on the first write and so is missing from both texts.
  EXPECT_EQ(StoreFiles_WriteStats(s), stats);
  ASSERT_EQ(s.achievements.size(), 2u);
  EXPECT_EQ(s.achievements[0].name, "ACH \\x41 back\\");
  EXPECT_EQ(s.stats[0].intValue, -2147483647 - 1);
  EXPECT_EQ(s.stats[1].floatValue, 0.1f);
  EXPECT_EQ(s.stats[2].count, 1.0 / 3.0);

  const std::string boards = StoreFiles_WriteLeaderboards(SampleBoards());
  StoreBoardsData b;
  ASSERT_TRUE(StoreFiles_ReadLeaderboards(boards.data(), boards.size(), &b, &error)) << error << "\n" << boards;
  EXPECT_EQ(StoreFiles_WriteLeaderboards(b), boards);
  ASSERT_EQ(b.boards.size(), 2u);
  EXPECT_EQ(b.boards[0].entries[0].persona, "Ann \"q\" \\ \n\x01");
  EXPECT_EQ(b.boards[0].entries[0].steamId, 18446744073709551615ull);
  EXPECT_EQ(b.boards[0].entries[0].details, (std::vector<int32_t>{1, -2, 2147483647}));
  // An empty last field has to become an empty list, not a list with one 0.
  EXPECT_TRUE(b.boards[0].entries[1].details.empty());
}

TEST(StoreFilesTest, EveryMalformedOrOversizedFieldRefusesTheFile) {
  const std::string head = "store-stats\t1\n";
  std::string manyAchievements = head;
  // The <= makes one record more than the cap, with a different name each time, so the count is
  // the only thing wrong. The other "many" texts are built the same way.
  for (size_t i = 0; i <= kStoreMaxAchievements; ++i) manyAchievements += "a\tA" + std::to_string(i) + "\t0\t0\n";
  std::string manyStats = head;
  for (size_t i = 0; i <= kStoreMaxStats; ++i) manyStats += "i\tS" + std::to_string(i) + "\t0\n";
  // After the bad head lines, the rows bend one thing in an otherwise valid record. Numbers sit
  // just past their range: 4294967296 is 2^32, 2147483648 is one more than a 32-bit integer holds,
  // and 1e39 exceeds the largest float, about 3.4e38. A name may appear only once, even when the
  // two records are of different kinds, as in the row with i and f.
  const std::string statsCases[] = {
      "",
      "store-stats\n",
      "store-stats\t2\n",
      "store-leaderboards\t1\n",
      head + "a\tA\t2\t0\n",
      head + "a\tA\t1\n",
      head + "a\t\t1\t0\n",
      head + "a\t" + std::string(kStoreMaxNameBytes + 1, 'n') + "\t1\t0\n",
      head + "a\tA\\q\t1\t0\n",
      head + "a\tA\\x4\t1\t0\n",
      head + "a\tA\\\t1\t0\n",
      head + "a\tA\\x01\t1\t0\n",  // control bytes are no names
      head + "a\tA\t1\t4294967296\n",
      head + "a\tA\t1\t-1\n",
      head + "a\tA\t1\t0\na\tA\t0\t0\n",
      head + "i\tS\t2147483648\n",
      head + "i\tS\t-2147483649\n",
      head + "i\tS\t12x\n",
      head + "i\tS\t\n",
      head + "f\tS\tnan\n",
      head + "f\tS\tinf\n",
      head + "f\tS\t1e39\n",
      head + "f\tS\t" + std::string(100, '1') + "\n",
      head + "r\tS\t1\t-1\n",
      head + "r\tS\t1\n",
      head + "i\tS\t1\nf\tS\t1\n",
      head + "z\tS\t1\n",
      manyAchievements,
      manyStats,
  };
  for (const std::string& text : statsCases) {
    // Starts filled, so a reader that cleared or changed it before finding the fault would be
    // noticed below.
    StoreStatsData out = SampleStats();
    std::string error;
    EXPECT_FALSE(StoreFiles_ReadStats(text.data(), text.size(), &out, &error)) << text.substr(0, 200);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(out.achievements.size(), 2u) << "a refused file leaves the data as it was";
  }

  const std::string boards = "store-leaderboards\t1\n";
  // A valid board for the entry rows to follow; an entry with no board before it is itself one of
  // the refused cases.
  const std::string board = boards + "b\tB\t2\t1\n";
  std::string manyBoards = boards;
  for (size_t i = 0; i <= kStoreMaxLeaderboards; ++i) manyBoards += "b\tB" + std::to_string(i) + "\t2\t1\n";
  std::string manyDetails = board + "e\t1\t0\tx\t1\t0\t";
  // Puts a comma before every number but the first, giving "1,1,1" and so on up to one past the
  // cap.
  for (size_t i = 0; i <= kStoreMaxDetails; ++i) manyDetails += (i ? ",1" : "1");
  manyDetails += "\n";
  // 18446744073709551616 is 2^64, one past the largest id. A board may not appear twice, nor a
  // user twice on one board. The details may be empty, but the tab before them must be there,
  // which is why the row ending in "\t0\n" is refused.
  const std::string boardCases[] = {
      "store-leaderboards\t0\n",
      boards + "e\t1\t0\tx\t1\t0\t\n",
      boards + "b\tB\t3\t1\n",
      boards + "b\tB\t0\t1\n",
      boards + "b\tB\t2\n",
      board + "b\tB\t2\t1\n",
      board + "e\t1\t2\tx\t1\t0\t\n",
      board + "e\t-1\t0\tx\t1\t0\t\n",
      board + "e\t18446744073709551616\t0\tx\t1\t0\t\n",
      board + "e\t1\t0\t" + std::string(kStoreMaxNameBytes + 1, 'p') + "\t1\t0\t\n",
      board + "e\t1\t0\tx\t1\t0\t1,,2\n",
      board + "e\t1\t0\tx\t1\t0\t1,\n",
      board + "e\t1\t0\tx\t1\t0\t9999999999\n",
      board + "e\t1\t0\tx\t1\t0\t\ne\t1\t0\ty\t2\t0\t\n",
      board + "e\t1\t0\tx\t1\t0\n",
      manyBoards,
      manyDetails,
  };
  for (const std::string& text : boardCases) {
    StoreBoardsData out;
    std::string error;
    EXPECT_FALSE(StoreFiles_ReadLeaderboards(text.data(), text.size(), &out, &error)) << text.substr(0, 200);
    EXPECT_FALSE(error.empty());
  }
  // Zero bytes inside a field are refused as names but carried in a user's name.
  const char withZero[] = "e\t1\t0\tx\0y\t1\t0\t\n";
  // sizeof counts the literal's closing zero, which the - 1 takes off, while the zero between x
  // and y stays in.
  const std::string zero = board + std::string(withZero, sizeof withZero - 1);
  StoreBoardsData out;
  std::string error;
  EXPECT_TRUE(StoreFiles_ReadLeaderboards(zero.data(), zero.size(), &out, &error)) << error;
  // Blank lines and Windows line ends are accepted.
  const std::string crlf = "store-stats\t1\r\n\r\ni\tS\t5\r\n\n";
  StoreStatsData stats;
  EXPECT_TRUE(StoreFiles_ReadStats(crlf.data(), crlf.size(), &stats, &error)) << error;
  // The carriage return has to be dropped before the number is read; left in, "5\r" would be
  // refused just as "12x" is above.
  ASSERT_EQ(stats.stats.size(), 1u);
  EXPECT_EQ(stats.stats[0].intValue, 5);
}

TEST(StoreFilesTest, TheSettingsKeepTheirCapsAndReadBack) {
  StoreSettings settings;
  settings.persona = "Captain \"Q\" \\";
  settings.language = "german";
  settings.languages = "german,english";
  // The persona has quotes and a backslash, so this round trip covers the escaping of settings
  // too.
  const std::string text = StoreFiles_WriteSettings(settings);
  StoreSettings back;
  std::string error;
  ASSERT_TRUE(StoreFiles_ReadSettings(text.data(), text.size(), &back, &error)) << error;
  EXPECT_EQ(StoreFiles_WriteSettings(back), text);
  const std::string head = "store-settings\t1\n";
  // Names are checked after their escapes are decoded: \x07 is plain text in the file but stands
  // for a control byte, and is refused. A key may appear once, and an unknown key refuses the
  // file.
  const std::string refused[] = {
      head + "persona\t\n",
      head + "persona\t" + std::string(kStoreMaxNameBytes + 1, 'p') + "\n",
      head + "persona\ta\\x07b\n",
      head + "language\ten\tglish\n",
      head + "languages\t" + std::string(kStoreMaxLanguagesBytes + 1, 'l') + "\n",
      head + "languages\ta\\nb\n",
      head + "persona\ta\npersona\tb\n",
      head + "colour\tblue\n",
      "store-settings\t9\n",
  };
  for (const std::string& bad : refused) {
    StoreSettings out = settings;
    EXPECT_FALSE(StoreFiles_ReadSettings(bad.data(), bad.size(), &out, &error)) << bad.substr(0, 80);
    EXPECT_EQ(out.persona, settings.persona);
  }
  // What a file leaves out keeps its default.
  const std::string partial = head + "language\tfrench\n";
  // The caller fills in the defaults first, and the reader changes only what the file names: the
  // persona stays "login" and the language becomes "french".
  StoreSettings defaults;
  defaults.persona = "login";
  ASSERT_TRUE(StoreFiles_ReadSettings(partial.data(), partial.size(), &defaults, &error)) << error;
  EXPECT_EQ(defaults.persona, "login");
  EXPECT_EQ(defaults.language, "french");
}

class StoreFilesSaveAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Load and Save reach the save area through the platform service, so it must be registered
    // before a test calls them.
    Platform_RegisterServices();
    Console_Reset();
    Console_Settings().silenceStdout = true;
  }
  void TearDown() override {
    PlatformServiceSlot().Set(nullptr);
    Console_Reset();
  }
  // Gives an empty string for a missing file, so the test asks exists where absence matters.
  std::string Read(const std::string& name) const {
    std::ifstream in(area_.Root() + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  void Write(const std::string& name, const std::string& bytes) const {
    // An ofstream does not create folders, and store/ may not be there yet.
    std::filesystem::create_directories(std::filesystem::path(area_.Root() + name).parent_path());
    std::ofstream(area_.Root() + name, std::ios::binary) << bytes;
  }
  ScratchSaveArea area_;
};

TEST_F(StoreFilesSaveAreaTest, ADamagedFileIsKeptAsideAndAWriteReplacesTheFileWhole) {
  StoreStatsData stats;
  // The first run has no file: the load succeeds and leaves the data empty.
  EXPECT_TRUE(StoreFiles_LoadStats(&stats)) << "no file is no damage";
  EXPECT_TRUE(stats.stats.empty());

  ASSERT_TRUE(StoreFiles_SaveStats(SampleStats()));
  EXPECT_EQ(Read("store/stats.txt"), StoreFiles_WriteStats(SampleStats()));
  // A save goes through this second name, and none of it may remain once the save is done.
  EXPECT_FALSE(std::filesystem::exists(area_.Root() + "store/stats.txt.new"));
  ASSERT_TRUE(StoreFiles_LoadStats(&stats));
  EXPECT_EQ(stats.achievements.size(), 2u);

  // The same damage twice: the first copy takes the name .damaged, so the second must go to
  // .damaged.1 and not overwrite it.
  for (const char* aside : {"store/stats.txt.damaged", "store/stats.txt.damaged.1"}) {
    SCOPED_TRACE(aside);
    const std::string damaged = "store-stats\t1\ni\tkills\tmany\n";
    Write("store/stats.txt", damaged);
    EXPECT_FALSE(StoreFiles_LoadStats(&stats));
    // On the first round the data still held the two achievements loaded above, so this shows that
    // a failed load empties it.
    EXPECT_TRUE(stats.stats.empty() && stats.achievements.empty());
    EXPECT_EQ(Read(aside), damaged) << "nothing is lost";
    EXPECT_FALSE(std::filesystem::exists(area_.Root() + "store/stats.txt"));
    // The damaged file has been moved away by now, so saving the empty data makes a new file with
    // the head line alone.
    ASSERT_TRUE(StoreFiles_SaveStats(stats));
    EXPECT_EQ(Read("store/stats.txt"), "store-stats\t1\n");
  }

  // A damaged settings file is kept aside and written again with the defaults.
  Write("store/settings.txt", "store-settings\t1\npersona\t\n");
  StoreSettings settings;
  settings.persona = "login";
  // Returns false for the damage but has already written a new file from the caller's defaults.
  // The stats differ: their place stays empty until the next save.
  EXPECT_FALSE(StoreFiles_LoadSettings(&settings));
  EXPECT_EQ(settings.persona, "login");
  EXPECT_EQ(Read("store/settings.txt.damaged"), "store-settings\t1\npersona\t\n");
  EXPECT_EQ(Read("store/settings.txt"), StoreFiles_WriteSettings(settings));

  // One byte past the size cap; a file that is too large is set aside like a malformed one.
  Write("store/leaderboards.txt", std::string(kStoreMaxFileBytes + 1, '\n'));
  StoreBoardsData boards;
  EXPECT_FALSE(StoreFiles_LoadLeaderboards(&boards));
  EXPECT_TRUE(std::filesystem::exists(area_.Root() + "store/leaderboards.txt.damaged"));
}

}  // namespace store_files_test
