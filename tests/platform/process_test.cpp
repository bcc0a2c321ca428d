// The launcher: argument texts split as Windows programs split them, addresses normalised, and
// real children (a helper that records its argv) started without a shell, waited for or reaped.
#include "engine/platform/process.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/runtime_error.h"
#include "tests/core/builtin_test_support.h"

namespace {

using Args = std::vector<std::string>;

TEST(ProcessSplitArguments, FollowsTheWindowsRules) {
  struct Case {
    const char* text;
    Args expected;
  };
  const Case cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"a b\tc", {"a", "b", "c"}},
      {"  lead  trail  ", {"lead", "trail"}},
      {"\"b c\" d", {"b c", "d"}},
      {"x\"y z\"w", {"xy zw"}},
      {"\"\"", {""}},
      {"\"a\"\"b\"", {"a\"b"}},               // "" inside quotes is one quote
      {"a\\b c\\\\d", {"a\\b", "c\\\\d"}},    // backslashes alone are literal
      {"a\\\"b", {"a\"b"}},                   // odd: a literal quote
      {"a\\\\\"b c\"", {"a\\b c"}},           // even: half of them and a grouping quote
      {"\"unterminated arg", {"unterminated arg"}},
      {"; | $(rm -rf x) `id` &", {";", "|", "$(rm", "-rf", "x)", "`id`", "&"}},
  };
  // Each case is split and compared with its expected list, printing the text on a mismatch. "x\"y
  // z\"w" gives one argument "xy zw" because a quote only groups and never ends a token.
  // Backslashes count only before a quote: "a\\\\\"b c\"" keeps one backslash and opens a group.
  // Shell characters come back as ordinary tokens split on blanks.
  for (const Case& c : cases) EXPECT_EQ(Process_SplitArguments(c.text), c.expected) << c.text;
  // A null text is treated like an empty one and yields no arguments.
  EXPECT_TRUE(Process_SplitArguments(nullptr).empty());
}

TEST(OpenURLNormalise, SlashRules) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"http://example.com/a", "http://example.com/a"},
      {"http://example.com//a///b", "http://example.com/a/b"},
      {"C:\\dir\\\\page.html", "C:/dir/page.html"},
      {"file:///home/x", "file://home/x"},  // three slashes after the colon become two
      {"//server/share", "/server/share"},  // at the very start a run shrinks to one
      {"mailto:a@b.c", "mailto:a@b.c"},
      {"a:////b", "a://b"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(OpenURL_Normalise(c.in), c.out) << c.in;
}

// Launches handed to the seam instead of being spawned.
class LaunchSeam : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    // Installed after BuiltinTest::SetUp, the recorder takes every launch into launches instead of
    // starting a process. It returns answer, so a test can make a launch fail.
    Process_SetRecorder([this](const ProcessLaunch& l) {
      launches.push_back(l);
      return answer;
    });
  }
  void TearDown() override {
    // Clearing the recorder before the base TearDown lets later tests start real processes.
    Process_SetRecorder(nullptr);
    BuiltinTest::TearDown();
  }
  std::vector<ProcessLaunch> launches;
  // What the recorder reports as the launch's success; a test sets it to false to see the failure
  // path.
  bool answer = true;
};

TEST_F(LaunchSeam, OpenURLHandsTheAddressToXdgOpenAsOneArgument) {
  // After normalisation ("//c" becomes "/c") the address reaches xdg-open as one argv element
  // despite its blank, semicolon and bar. wait stays false, so OpenURL does not block on the
  // viewer.
  EXPECT_EQ(OpenURL("http://a.b//c d;e|f"), 0);
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].argv, (Args{"xdg-open", "http://a.b/c d;e|f"}));
  EXPECT_FALSE(launches[0].wait);
}

TEST_F(LaunchSeam, OpenURLFailureLogsAndReports) {
  answer = false;
  ::testing::internal::CaptureStdout();
  // A refused launch makes OpenURL return 1, print a line to stdout and leave a report that
  // BuiltinTest's LastReport exposes.
  EXPECT_EQ(OpenURL("http://x"), 1);
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("OpenURL: ShellExecute failed."), std::string::npos);
  EXPECT_NE(LastReport().find("\nCould not launch openUrl\n"), std::string::npos);
}

TEST_F(LaunchSeam, ExecuteShellOpensDocumentsWithXdgOpenAndRunsExecutables) {
  char pattern[] = "/tmp/holdout-shell-XXXXXX";
  // mkdtemp rewrites the XXXXXX in place, so pattern then names the created folder.
  ASSERT_TRUE(mkdtemp(pattern));
  const std::string folder = pattern;
  // A document whose name holds shell syntax, and a script made executable by the chmod below.
  std::ofstream(folder + "/notes $(x).txt") << "text";
  std::ofstream(folder + "/tool") << "#!/bin/sh\n";
  ::chmod((folder + "/tool").c_str(), 0755);

  // A document goes to xdg-open without the extra arguments. An executable runs as "./tool" with
  // its arguments split. A URL goes to xdg-open. An empty target fails and records nothing, which
  // is why three launches are expected.
  EXPECT_TRUE(ExecuteShell("notes $(x).txt", "ignored args", folder.c_str()));
  EXPECT_TRUE(ExecuteShell("tool", "one \"two three\"", folder.c_str()));
  EXPECT_TRUE(ExecuteShell("http://example.com/?q=1&r=2", "", folder.c_str()));
  EXPECT_FALSE(ExecuteShell("", "", folder.c_str()));
  ASSERT_EQ(launches.size(), 3u);
  EXPECT_EQ(launches[0].argv, (Args{"xdg-open", "notes $(x).txt"}));
  EXPECT_EQ(launches[1].argv, (Args{"./tool", "one", "two three"}));
  EXPECT_EQ(launches[2].argv, (Args{"xdg-open", "http://example.com/?q=1&r=2"}));
  // Every recorded launch carries the folder argument as its working folder.
  for (const ProcessLaunch& l : launches) EXPECT_EQ(l.folder, folder);
  std::filesystem::remove_all(folder);
}

// Real children: the helper program records what it received.
class RealLaunch : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/holdout-launch-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    // canonical resolves links, so the name compares equal to the working folder the child
    // reports.
    folder_ = std::filesystem::canonical(pattern).string();
    record_ = folder_ + "/record";
    // The helper writes its record to the file named here (overwrite flag 1).
    setenv("ARGV_RECORD_FILE", record_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("ARGV_RECORD_FILE");
    // The sleep variable is removed too, so one test's delay does not reach the next.
    unsetenv("ARGV_RECORD_SLEEP_MS");
    std::filesystem::remove_all(folder_);
  }
  // The record's fields: pid, working folder, then the arguments; empty while it is missing.
  Args Record() const {
    // Read in binary because fields are separated by zero bytes. A missing file reads as no bytes
    // and gives no fields.
    std::ifstream in(record_, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    Args fields;
    size_t start = 0;
    // Only fields ended by a zero byte are kept, so a half-written record yields fewer fields and
    // bytes after the last zero are dropped.
    for (size_t i = 0; i < bytes.size(); ++i)
      if (bytes[i] == 0) {
        fields.push_back(bytes.substr(start, i - start));
        start = i + 1;
      }
    return fields;
  }
  Args WaitForRecord() const {
    // Up to 500 polls 10 ms apart, about five seconds; returns the first non-empty record, or an
    // empty list on timeout.
    for (int i = 0; i < 500; ++i) {
      Args r = Record();
      if (!r.empty()) return r;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
  }
  std::string folder_;
  std::string record_;
};

TEST_F(RealLaunch, ArgumentsArriveLiterallyAndWaitReturnsAfterTheEnd) {
  // The helper sleeps 300 ms, so a waiting call must take at least that long.
  setenv("ARGV_RECORD_SLEEP_MS", "300", 1);
  // Single quotes do not group under these rules; a\\\" is an escaped quote and "x""y" a doubled
  // quote inside a group.
  const char* arguments = "plain \"with blank\" ; | $(touch pwned) `id` 'single' a\\\"b \"x\"\"y\"";
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(ExecuteProgram(HOLDOUT_ARGV_RECORDER, arguments, folder_.c_str(), true));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  const Args record = Record();  // there at once: the call waited
  ASSERT_GE(record.size(), 2u);
  // record[0] is the child's pid and record[1] its working folder, proving the folder argument
  // became the child's current directory.
  EXPECT_EQ(record[1], folder_);
  const Args args(record.begin() + 2, record.end());
  EXPECT_EQ(args, (Args{"plain", "with blank", ";", "|", "$(touch", "pwned)", "`id`", "'single'", "a\"b", "x\"y"}));
  // The "$(touch pwned)" text arrived as two plain arguments, and no file named pwned appeared.
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/pwned"));
}

TEST_F(RealLaunch, WithoutWaitReturnsAtOnceAndTheChildIsReaped) {
  setenv("ARGV_RECORD_SLEEP_MS", "400", 1);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(ExecuteProgram(HOLDOUT_ARGV_RECORDER, "only", folder_.c_str(), false));
  // With wait false the call returns in under 300 ms while the helper sleeps 400 ms, so no record
  // exists yet.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_TRUE(Record().empty());
  const Args record = WaitForRecord();
  ASSERT_EQ(record.size(), 3u);
  EXPECT_EQ(record[2], "only");
  // Once it has ended nothing of it stays behind (a zombie keeps its /proc entry).
  const std::string proc = "/proc/" + record[0];
  bool gone = false;
  for (int i = 0; i < 500 && !gone; ++i) {
    gone = !std::filesystem::exists(proc);
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone);
}

TEST_F(RealLaunch, ExecuteShellRunsAnExecutableWithItsArguments) {
  ASSERT_TRUE(ExecuteShell(HOLDOUT_ARGV_RECORDER, "a \"b c\"", folder_.c_str()));
  const Args record = WaitForRecord();
  // Four fields: pid, folder, and the two split arguments "a" and "b c".
  ASSERT_EQ(record.size(), 4u);
  EXPECT_EQ(record[2], "a");
  EXPECT_EQ(record[3], "b c");
}

TEST_F(RealLaunch, AProgramThatCannotStartFails) {
  // Each must fail: a missing absolute path, a bare name found nowhere, an existing program with a
  // missing working folder, and an empty program.
  EXPECT_FALSE(ExecuteProgram("/nonexistent/program", "", folder_.c_str(), true));
  EXPECT_FALSE(ExecuteProgram("holdout-no-such-program-anywhere", "", "", false));
  EXPECT_FALSE(ExecuteProgram(HOLDOUT_ARGV_RECORDER, "", (folder_ + "/missing").c_str(), true));
  EXPECT_FALSE(ExecuteProgram("", "", "", false));
}

}  // namespace
