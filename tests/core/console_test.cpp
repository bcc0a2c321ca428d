// The consoles: standard output, the log files of "-output" and "-debugoutput", and the report
// text stream.
#include "engine/core/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Reads the file in binary, so the tests compare bytes as written.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A per-process folder under the temp directory keeps parallel test runs from sharing log
    // files.
    dir_ = std::filesystem::temp_directory_path() / ("console_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    // Clears output paths and the silence flag that an earlier test may have set.
    Console_Reset();
  }
  // The console settings are reset before the folder and everything written to it are deleted.
  void TearDown() override {
    Console_Reset();
    std::filesystem::remove_all(dir_);
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

TEST_F(ConsoleTest, NullFormatPrintsNothingAnywhere) {
  Console_Settings().outputFile = Path("out.log");
  ::testing::internal::CaptureStdout();
  // A null format writes nothing at all: the log file is never even created.
  OutputConsole.Output(nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(std::filesystem::exists(Path("out.log")));
}

TEST_F(ConsoleTest, EachConsoleAppendsToItsOwnFile) {
  Console_Settings().outputFile = Path("out.log");
  Console_Settings().debugOutputFile = Path("debug.log");
  ::testing::internal::CaptureStdout();
  // OutputConsole logs to outputFile and RunnerConsole to debugOutputFile; both echo to standard
  // output. In the third call "%%" prints one percent sign, while the "50%" argument is copied as
  // it stands.
  OutputConsole.Output("game %d\n", 1);
  RunnerConsole.Output("runner %s\n", "two");
  OutputConsole.Output("100%% sure: %s\n", "50% off");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "game 1\nrunner two\n100% sure: 50% off\n");
  EXPECT_EQ(ReadFile(Path("out.log")), "game 1\n100% sure: 50% off\n");
  EXPECT_EQ(ReadFile(Path("debug.log")), "runner two\n");
}

TEST_F(ConsoleTest, HeadlessSilencesStandardOutputButKeepsTheLog) {
  Console_Settings().silenceStdout = true;
  Console_Settings().outputFile = Path("out.log");
  ::testing::internal::CaptureStdout();
  OutputConsole.Output("quiet\n");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(ReadFile(Path("out.log")), "quiet\n");
}

TEST_F(ConsoleTest, LogMessagesAreCutAt4096Bytes) {
  Console_Settings().silenceStdout = true;
  Console_Settings().outputFile = Path("out.log");
  const std::string big(6000, 'z');
  OutputConsole.Output("%s", big.c_str());
  // 6000 bytes come out as 4095, the most that fits with a terminator in 4096.
  EXPECT_EQ(ReadFile(Path("out.log")).size(), 4095u);
}

// A log file that cannot be opened (its folder is missing, or it is a folder) is skipped for that
// message only: standard output still gets it, and the file gets the messages once it can open.
TEST_F(ConsoleTest, UnopenableLogFileIsSkipped) {
  // The missing folder and the path that is a folder fail in different ways; the second pass
  // re-creates the same folder harmlessly.
  for (const char* name : {"no/such/folder/out.log", "folder.log"}) {
    std::filesystem::create_directories(Path("folder.log"));
    Console_Settings().outputFile = Path(name);
    ::testing::internal::CaptureStdout();
    OutputConsole.Output("still %s\n", "shown");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "still shown\n") << name;
    EXPECT_FALSE(std::filesystem::is_regular_file(Path(name))) << name;
  }
  // With the folder gone the path can open, and the file gets only the message written after that.
  std::filesystem::remove(Path("folder.log"));
  ::testing::internal::CaptureStdout();
  OutputConsole.Output("logged\n");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "logged\n");
  EXPECT_EQ(ReadFile(Path("folder.log")), "logged\n");
}

TEST(ErrStreamConsole, AppendsAndGrowsPastItsCapacity) {
  TErrStreamConsole stream;
  // It starts with room for 102400 bytes and the empty string.
  EXPECT_EQ(stream.Capacity(), 102400);
  EXPECT_STREQ(stream.Text(), "");
  stream.Output("called from - %s (line %d)\n", "rwl_Script_a", 3);
  stream.Output("called from - %s\n", "rwl_Script_b");
  EXPECT_STREQ(stream.Text(), "called from - rwl_Script_a (line 3)\ncalled from - rwl_Script_b\n");

  const std::string chunk(16000, 'q');
  for (int i = 0; i < 8; ++i) stream.Output("%s", chunk.c_str());
  const std::string text = stream.Text();
  // The two trace lines are 36 and 27 bytes; the 8 chunks of 16000 overrun the initial capacity,
  // yet the stream grows and keeps every byte.
  EXPECT_EQ(text.size(), 36u + 27u + 8u * 16000u);
  EXPECT_GT(stream.Capacity(), static_cast<int32_t>(text.size()));
  EXPECT_EQ(text.substr(text.size() - 3), "qqq");
}

}  // namespace
