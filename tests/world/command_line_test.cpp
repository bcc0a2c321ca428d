// The command line: tokens, the parameter list and the switches.
#include "engine/world/command_line.h"

#include <gtest/gtest.h>

#include "engine/core/runtime_error.h"

#include <string>
#include <vector>

namespace {

// Feeds command lines to the parser and reads back the process-wide state it leaves: the settings,
// the parameter list and the current token. The fixture resets that state before and after a test,
// and sets ShowErrorDialogs by hand because -noerrors clears that separate global. Tests cover a
// raw string, which is split at separators and quotes, and a ready token list, which is not split
// again. Both routes end in the same settings and the same bounded parameter list.
class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings_Reset();
    ShowErrorDialogs = true;
  }
  void TearDown() override {
    Settings_Reset();
    ShowErrorDialogs = true;
  }

  // Walks the indexes from 0 until parameter_string returns false, so it relies on a false result
  // just past the last parameter.
  static std::vector<std::string> Parameters() {
    std::vector<std::string> out;
    std::string s;
    for (int i = 0; parameter_string(i, &s); ++i) out.push_back(s);
    return out;
  }
};

struct TokenCase {
  const char* text;
  std::vector<std::string> tokens;
};

// Quotes group text without ending a token: ab"c d"e gives the one token "abc de", and a bare ""
// gives an empty token. The control byte 1 separates like a space, while the bytes of UTF-8
// letters stay inside their token.
TEST_F(CommandLineTest, TokenizerTable) {
  const TokenCase cases[] = {
      {R"(holdout -game "C:/my games/a.win")", {"holdout", "-game", "C:/my games/a.win"}},
      {R"(ab"c d"e)", {"abc de"}},
      {"  \t lead\x01trail  ", {"lead", "trail"}},
      {"caf\xC3\xA9/\xE6\x97\xA5.win x", {"caf\xC3\xA9/\xE6\x97\xA5.win", "x"}},
      {R"(a "" b)", {"a", "", "b"}},
      {R"("unbalanced quote runs to the end)", {"unbalanced quote runs to the end"}},
      {"", {}},
      {"   ", {}},
  };
  for (const TokenCase& c : cases) {
    EXPECT_EQ(CommandLine_Tokenize(c.text), c.tokens) << c.text;
    ParseCommandLine(c.text);
    // The list is compared for non-empty lines; the line of three spaces still gets here and must
    // leave the list empty.
    if (c.text[0] != 0) {
      EXPECT_EQ(Parameters(), c.tokens) << c.text;
    }
  }
}

TEST_F(CommandLineTest, NextArgumentReportsWhereTokensEnd) {
  // NextArgument appends what it finds to the parameter list, so the list must start empty for the
  // final count of 2 to hold.
  Parameters_Clear();
  const char* text = "one  two   ";
  // The result is the position just past the token: "one" fills 0 to 2, so 3. The next call skips
  // the two spaces and stops at 8, after "two".
  size_t pos = NextArgument(0, text);
  EXPECT_EQ(pos, 3u);
  EXPECT_STREQ(CommandLine_Token(), "one");
  pos = NextArgument(pos, text);
  EXPECT_EQ(pos, 8u);
  EXPECT_STREQ(CommandLine_Token(), "two");
  // Only separators left: the position of the end, nothing added.
  pos = NextArgument(pos, text);
  EXPECT_EQ(pos, 11u);
  EXPECT_STREQ(CommandLine_Token(), "");
  // A call at the end of the text stays there, and a null text gives 0; neither adds a parameter.
  EXPECT_EQ(NextArgument(pos, text), pos);
  EXPECT_EQ(NextArgument(0, nullptr), 0u);
  EXPECT_EQ(parameter_count(), 2);
}

TEST_F(CommandLineTest, SwitchesChangeTheirSettings) {
  ParseCommandLine(
      "holdout -trace -ext -noerrors -oldexec -noaudio -inawindow -game g.win -exit e.win -dir d "
      "-record r.rec -steam -software -intel -audiodebug -networkdebug -vanillaGFX -output o.log "
      "-debugoutput do.log -headless -profiledump p.txt 120 -sleepmargin 4 -multivb -compresstextures "
      "-manualvsync unknownswitch");
  const RunnerSettings& s = Settings();
  EXPECT_TRUE(s.trace);
  EXPECT_FALSE(s.extensionsEnabled);
  EXPECT_FALSE(ShowErrorDialogs);
  EXPECT_FALSE(s.codeExecutionEnabled);
  EXPECT_FALSE(s.audioEnabled);
  EXPECT_TRUE(s.windowedOnly);
  EXPECT_EQ(s.gameFile, "g.win");
  EXPECT_EQ(s.exitTarget, "e.win");
  EXPECT_EQ(s.directory, "d");
  EXPECT_TRUE(s.recordInput);
  EXPECT_EQ(s.recordFile, "r.rec");
  EXPECT_TRUE(s.steam);
  EXPECT_TRUE(s.softwareDevice);
  EXPECT_TRUE(s.manualClear);
  EXPECT_EQ(s.debugOverlayFlags, 0x10u);
  EXPECT_TRUE(s.networkDebug);
  EXPECT_FALSE(s.autoWorkaround);
  EXPECT_EQ(s.outputFile, "o.log");
  EXPECT_EQ(s.debugOutputFile, "do.log");
  EXPECT_TRUE(s.headless);
  EXPECT_EQ(s.profileDumpFile, "p.txt");
  EXPECT_EQ(s.profileDumpSeconds, 120);
  EXPECT_EQ(s.sleepMargin, 4);
  EXPECT_TRUE(s.sleepMarginGiven);
  EXPECT_FALSE(s.singleVertexBuffer);
  EXPECT_TRUE(s.vertexBufferMethodGiven);
  EXPECT_TRUE(s.compressTextures);
  EXPECT_TRUE(s.alternateSync);
  // Switches, their arguments and the unknown word count alike, together with the program name.
  EXPECT_EQ(parameter_count(), 35);
}

// A new parse puts audio and code execution back to enabled, but leaves trace as the earlier line
// set it.
TEST_F(CommandLineTest, PerRunSettingsResetOthersPersist) {
  ParseCommandLine("x -noaudio -trace -oldexec");
  ParseCommandLine("x");
  EXPECT_TRUE(Settings().audioEnabled);
  EXPECT_TRUE(Settings().codeExecutionEnabled);
  EXPECT_TRUE(Settings().trace);
}

TEST_F(CommandLineTest, DebugCountsOnlyBeforeAGameIsKnown) {
  ParseCommandLine("x -debug -game a.win");
  EXPECT_EQ(Settings().debugOverlayFlags, 2u);
  // Without this reset the second line would start from the game file and flags of the first.
  Settings_Reset();
  ParseCommandLine("x -game a.win -debug");
  EXPECT_EQ(Settings().debugOverlayFlags, 0u);
}

// A switch at the end of the line reads an empty argument, which is 0 as a number. Numbers take
// their leading digits, so "12abc" gives 12.
TEST_F(CommandLineTest, MissingArgumentsAreEmpty) {
  ParseCommandLine("x -sleepmargin");
  EXPECT_EQ(Settings().sleepMargin, 0);
  ParseCommandLine("x -game");
  EXPECT_EQ(Settings().gameFile, "");
  ParseCommandLine("x -profiledump out.txt");
  EXPECT_EQ(Settings().profileDumpFile, "out.txt");
  EXPECT_EQ(Settings().profileDumpSeconds, 0);
  ParseCommandLine("x -sleepmargin 12abc");
  EXPECT_EQ(Settings().sleepMargin, 12);
}

// The scheme is removed with or without the two slashes, and so is a trailing slash; a slash
// inside stays, as in "a/b".
TEST_F(CommandLineTest, LaunchArgumentsFromRwplayerTokens) {
  const std::pair<const char*, const char*> cases[] = {
      {"x rwplayer://abc/", "abc"}, {"x rwplayer:abc", "abc"}, {"x rwplayer://a/b", "a/b"}, {"x rwplayer:", ""}};
  for (const auto& [text, expected] : cases) {
    ParseCommandLine(text);
    EXPECT_EQ(Settings().launchArguments, expected) << text;
  }
}

TEST_F(CommandLineTest, ArgvTokensStayWholeAndTheListIsBounded) {
  std::vector<std::string> argv = {"/bin/holdout", "-game", "a \"quoted\" name.win"};
  ParseCommandLineTokens(argv);
  EXPECT_EQ(Settings().gameFile, "a \"quoted\" name.win");
  EXPECT_EQ(parameter_count(), 3);

  // These 151 tokens overfill the list, which stops at kMaxParameters; valid indexes run from 0 to
  // kMaxParameters - 1.
  std::vector<std::string> many(150, "p");
  many.push_back(std::string(5000, 'L'));
  ParseCommandLineTokens(many);
  EXPECT_EQ(parameter_count(), kMaxParameters);
  std::string s;
  EXPECT_FALSE(parameter_string(-1, &s));
  EXPECT_FALSE(parameter_string(kMaxParameters, &s));

  // Alone in the list, the long token is sure to be stored, so its cut to one less than the buffer
  // size can be seen.
  ParseCommandLineTokens({std::string(5000, 'L')});
  ASSERT_TRUE(parameter_string(0, &s));
  EXPECT_EQ(s.size(), static_cast<size_t>(kTokenBufferSize - 1));
}

}  // namespace
