// The error log's bytes in "errors.log" (under the C locale, stamped with the local time) and the
// result lines on the console.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game_index.h"
#include "tests/game/game_harness.h"
#include "tests/game/game_values.h"

namespace error_log_test {

namespace {

using game_test::Str;

// Runs the game's logging scripts through the harness and compares exact text: one test reads back
// the bytes of "errors.log", the other the console output of each result call. The helpers find
// the log in the save area, read it in binary so that carriage returns survive, and list the
// stamps the clock could have given. Log calls must run between the two clock readings, or their
// stamps may not be among those accepted.
std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Gives the first match at any depth, or an empty path when there is none, which the caller must
// check before reading.
std::filesystem::path Find(const std::filesystem::path& folder, const std::string& name) {
  for (const auto& f : std::filesystem::recursive_directory_iterator(folder))
    if (f.path().filename() == name) return f.path();
  return {};
}

// Every local-time stamp a format gives for the seconds from first to last.
std::set<std::string> Stamps(const char* format, std::time_t first, std::time_t last) {
  std::set<std::string> stamps;
  // Both ends count: calls that run from second 10 to second 12 accept three stamps, so a tick
  // between calls does not fail the test.
  for (std::time_t t = first; t <= last; ++t) {
    std::tm local{};
    localtime_r(&t, &local);
    char text[128];
    std::strftime(text, sizeof text, format, &local);
    stamps.insert(text);
  }
  return stamps;
}

TEST(ErrorLogTest, LinesAreAppendedWithTheirTimeAndEndInCarriageReturnLineFeed) {
  setenv("LC_ALL", "C", 1);
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    const std::time_t before = std::time(nullptr);
    h.Call(res::error, {Str("first")});
    h.Call(res::error, {Str("")});
    h.Call(res::error_initialize);
    h.Call(res::error, {Str("two\nlines")});
    h.Call(res::error_write_log, {Str("plain")});
    const std::time_t after = std::time(nullptr);

    const std::filesystem::path log = Find(h.SaveArea(), "errors.log");
    // A failed ASSERT leaves only this lambda; the exit code check after Run still happens.
    ASSERT_FALSE(log.empty());
    const std::string bytes = FileText(log);
    // Split after every "\r\n"; no other line break is in the file.
    std::vector<std::string> lines;
    size_t start = 0;
    // For "a\r\nb\r\n" this gives "a" and "b" and leaves start at 6, the size; text after the last
    // break would leave start short of it.
    for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) lines.push_back(bytes.substr(start, end - start));
    EXPECT_EQ(start, bytes.size()) << "the file ends with its last line break";
    // Five calls give six lines because "two\nlines" is split in two. The fixed indexes below rely
    // on this count.
    ASSERT_EQ(lines.size(), 6u) << bytes;
    for (const std::string& line : lines) EXPECT_EQ(line.find('\n'), std::string::npos);

    const std::set<std::string> times = Stamps("%X", before, after), dates = Stamps("%c", before, after);
    // "[" stamp "] " message: the stamp is one the clock gave during the calls.
    auto stamped = [](const std::string& line, const std::set<std::string>& stamps, const std::string& rest) {
      for (const std::string& s : stamps)
        if (line == "[" + s + "]" + rest) return true;
      return false;
    };
    EXPECT_TRUE(stamped(lines[0], times, " first")) << lines[0];
    EXPECT_TRUE(stamped(lines[1], times, " ")) << lines[1];
    EXPECT_TRUE(stamped(lines[2], dates, " Game started")) << lines[2];
    EXPECT_TRUE(stamped(lines[3], times, " two")) << lines[3];
    // A message gets one stamp, at its start, so its second line is bare.
    EXPECT_EQ(lines[4], "lines");
    EXPECT_EQ(lines[5], "plain");
    // Under the C locale the time of day is HH:MM:SS.
    EXPECT_EQ(lines[0].size(), std::string("[12:34:56] first").size());
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Truncation goes toward zero: 1.5 counts as 1, while 0.7 and -0.5 count as 0 and fail; rounding
// down would make -0.5 a warning.
TEST(ErrorLogTest, ResultLinesTagTheTruncatedCodeAndGiveTheCodeBackUnchanged) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    struct Case {
      double code;
      const char* name;
      const char* details;
      const char* line;
    } cases[] = {
        {0, "Interface", "", "[FAILED] Interface\n"},
        {0, "Interface", "Cannot add resource, an interface controller cannot be found.",
         "[FAILED] Interface > Cannot add resource, an interface controller cannot be found.\n"},
        {1.5, "Effect Add", "Layer does not exist.", "[SUCCESS] Effect Add > Layer does not exist.\n"},
        {0.7, "a", "b", "[FAILED] a > b\n"},
        {-1, "a", "", "[WARNING] a\n"},
        {2, "", "", "[WARNING] \n"},
        {-0.5, "z", "", "[FAILED] z\n"},
    };
    for (const Case& c : cases) {
      // The console text keeps growing, so only what follows this mark belongs to the current
      // case.
      const size_t mark = h.Console().size();
      const GameValue result = h.Call(res::log_result, {c.code, Str(c.name), Str(c.details)});
      EXPECT_EQ(h.Console().substr(mark), c.line);
      EXPECT_EQ(result->real, c.code);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace error_log_test
