// The whole program loading game data files written with datapack: what it prints, and the exit
// code with which it refuses damaged data.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/world/game_data_program.h"
#include "tools/datapack/assembler.h"
#include "tools/datapack/datapack.h"

namespace fs = std::filesystem;

namespace {

// RunUntil watches for this text. A run that prints it has got through loading, is killed at once
// and comes back as kStopped, so in these tests kStopped stands for success and 1 for an orderly
// refusal.
constexpr const char* kRunning = "Entering main loop.";

// Fixture for runs of the real program in a child process. Each test works in its own temporary
// folder, so the files a test puts beside its game are the ones the program finds there.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name together keep test processes that run side by side out of
    // each other's folders.
    dir_ = fs::temp_directory_path() / ("game_data_program_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  // RunUntil has waited for the child to end before it returns, so no program from this test still
  // uses the folder when it is deleted.
  void TearDown() override { fs::remove_all(dir_); }

  // A failed write is recorded but does not stop the test, and the path is returned either way.
  // The name may contain a subfolder, which has to exist already.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = (dir_ / name).string();
    EXPECT_TRUE(datapack::WriteFile(path, bytes));
    return path;
  }
  // The output is appended to out and searched from its start, so pass a fresh string for each
  // run: text left from an earlier run that holds kRunning would get the new child killed before
  // it prints.
  int Run(const std::vector<std::string>& args, std::string* out) { return RunUntil(HoldoutBinary(), args, kRunning, out); }

  fs::path dir_;
};

// Builds the smallest game these tests load: a header, one option constant and a four-byte SPRT
// chunk. The sizes 72 for OPTN and 4 for SPRT that the first test expects come from this content,
// so a change here has to be carried over there.
std::vector<uint8_t> Game(const std::string& extraTag = "") {
  datapack::GameDataWriter out;
  datapack::Header h;
  h.gameName = "loadtest";
  h.windowWidth = 320;
  h.windowHeight = 200;
  h.roomOrder = {0};
  datapack::WriteHeader(out, h);
  datapack::Options o;
  o.constants = {{"VersionMajor", "2"}};
  datapack::WriteOptions(out, o);
  // The extra chunk sits between known ones, so the reader meets it in the middle of an otherwise
  // well-formed container.
  if (!extraTag.empty()) datapack::WriteRaw(out, extraTag, {1, 2, 3, 4});
  datapack::WriteRaw(out, "SPRT", {0, 0, 0, 0});
  return out.Build();
}

TEST_F(ProgramTest, LoadsAGameAndReadsTheFilesBesideIt) {
  const std::string game = Write("game.win", Game());
  { std::ofstream(dir_ / "options.ini") << "[Windows]\nSleepMargin=2\n[DEFAULT]\nTrace=0\n"; }
  datapack::DebugInfo debug;
  // These two values give the DBGI chunk of 12 bytes that the list below looks for.
  debug.dbgi = {7, 8};
  Write("game.qxdebug", datapack::BuildDebugInfo(debug));

  std::string out;
  EXPECT_EQ(Run({"-game", game}, &out), kStopped) << out;
  // Every line is searched for on its own, so their order is not checked. Where the text ends in a
  // size and a newline, the exact size is pinned; GEN8 and STRG are matched up to the size, which
  // may change with the header and the strings.
  for (const std::string& line :
       {"RunnerLoadGame: " + game, "Checking if INIFile " + (dir_ / "options.ini").string() + " Exists",
        std::string("Process Chunk: DBGI   12\n"), "Loaded File " + game + "(", std::string("IFF wad found\n"),
        std::string("Get Header Information\n"), std::string("Process Chunk: GEN8   "),
        std::string("Process Chunk: OPTN   72\n"), std::string("Process Chunk: SPRT   4\n"),
        std::string("Process Chunk: STRG   "), std::string("Finished PrepareGame() \n")})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  EXPECT_EQ(out.find("!!!!No INI File"), std::string::npos);
  EXPECT_EQ(out.find("unknown Chunk"), std::string::npos);
}

TEST_F(ProgramTest, MissingOptionsIniIsReported) {
  const std::string game = Write("game", Game());  // no extension: no debug file is looked for
  std::string out;
  // A missing options.ini is reported but does not stop the game: the run still reaches the main
  // loop.
  EXPECT_EQ(Run({"-game", game}, &out), kStopped) << out;
  EXPECT_NE(out.find("!!!!No INI File " + (dir_ / "options.ini").string()), std::string::npos) << out;
}

// A "data.win" beside the program that is a directory is no game: the program says it found none.
TEST_F(ProgramTest, ADataFolderBesideTheProgramIsNoGame) {
  fs::create_directories(dir_ / "bin" / "data.win");
  const fs::path program = dir_ / "bin" / "holdout";
  // The program is copied so that the folder beside it is the test's own, holding the data.win
  // directory, and not the build folder.
  fs::copy_file(HoldoutBinary(), program);
  std::string out;
  // RunUntil is called directly because Run starts the built program in its own place. No
  // arguments are given, so the program has to look for a game by itself.
  EXPECT_EQ(RunUntil(program.string(), {}, kRunning, &out), 1) << out;
  EXPECT_NE(out.find("Unable to find game!!: \n"), std::string::npos) << out;
}

// A dot in a folder's name is no extension: a game file without one has no debug file.
TEST_F(ProgramTest, DebugFileNameComesFromTheFileNameOnly) {
  fs::create_directories(dir_ / "v1.0");
  const std::string game = Write("v1.0/game", Game());
  datapack::DebugInfo debug;
  debug.dbgi = {7, 8};
  // This is the name that cutting the whole path at its last dot would give: "v1.0/game" becomes
  // "v1" plus ".qxdebug". If the program took it, the DBGI line would show up in the output.
  Write("v1.qxdebug", datapack::BuildDebugInfo(debug));
  std::string out;
  EXPECT_EQ(Run({"-game", game}, &out), kStopped) << out;
  EXPECT_EQ(out.find("Process Chunk: DBGI"), std::string::npos) << out;
}

TEST_F(ProgramTest, DamagedDataIsRefusedWithExitCodeOne) {
  const std::vector<uint8_t> good = Game();
  // The name labels a failure, and the message is the part of the output that tells one reason for
  // refusal from another.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  std::vector<Case> cases;
  {
    // Each case damages a new copy of the good data in one place. With damage carried over from
    // the case before, the earlier check would answer first and the later one would not be
    // reached.
    std::vector<uint8_t> b = good;
    // The container begins with a four-byte tag and a four-byte length, so byte 4 is the first
    // byte of the length. One flipped bit makes it disagree with the real size.
    b[4] ^= 1;
    cases.push_back({"length field", b, "its length field says"});
  }
  {
    std::vector<uint8_t> b = good;
    // The first chunk starts at 8 with its own tag, which puts its length at 12 to 15. The first
    // and last of those bytes are set; with the low byte first the length is at least 0x7F0000FF,
    // far past the data yet still positive as a signed number.
    b[8 + 4] = 0xFF;  // the header chunk's length
    b[8 + 7] = 0x7F;
    cases.push_back({"chunk past the end", b, "runs past the end of the data"});
  }
  {
    std::vector<uint8_t> b = good;
    // The chunk's content starts at 16, after the container's and the chunk's eight bytes each.
    // The offset field at 0x28 in it is therefore bytes 56 to 59, and the chunk lengths stay
    // correct, so the damage shows when the text is looked up.
    b[8 + 8 + 0x28] = 0xFF;  // the game name's offset
    b[8 + 8 + 0x2B] = 0xFF;
    cases.push_back({"text offset past the end", b, "Chunk GEN8 is damaged"});
  }
  cases.push_back({"unknown chunk", Game("ZZZZ"), "unknown Chunk ZZZZ:"});
  // Five bytes are fewer than the eight that the tag and length take.
  cases.push_back({"not a container", {'h', 'e', 'l', 'l', 'o'}, "too short to be a container"});
  for (const Case& c : cases) {
    const std::string game = Write("bad.win", c.bytes);
    std::string out;
    // RunUntil gives -1 for a crash or a timeout and kStopped for a game that loaded, so the exact
    // 1 proves that the program itself refused the data.
    EXPECT_EQ(Run({"-game", game}, &out), 1) << c.name << "\n" << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.name << "\n" << out;
    EXPECT_NE(out.find("Failed to load the game\n"), std::string::npos) << c.name << "\n" << out;
    EXPECT_EQ(out.find(kRunning), std::string::npos) << c.name;
  }
}

TEST_F(ProgramTest, HeadlessRefusalStillSaysWhy) {
  std::vector<uint8_t> b = Game();
  b[4] ^= 2;
  const std::string game = Write("bad.win", b);
  std::string out;
  // RunUntil collects both standard output and standard error, so the reason may come on either
  // one. BareRunnerTest passes "-noerrors" in every run and depends on this.
  EXPECT_EQ(Run({"-game", game, "-noerrors"}, &out), 1) << out;
  EXPECT_NE(out.find("its length field says"), std::string::npos) << out;
}

}  // namespace

// Whole games in the bare runner: a data file's own code runs (scripts called from room creation
// code, loops on locals, texts built and printed), and damaged code is refused before it runs.
namespace bare_runner_test {

namespace fs = std::filesystem;

// Fixture that assembles source text into a complete one-room game and runs it. The room's
// creation code runs before the main loop is entered, so what it prints is already in the output
// when the run is stopped.
class BareRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("bare_runner_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The debug-information file the assembler writes beside the game, or one whose every source
  // offset lies beyond its text.
  enum class Debug { kNone, kFile, kOffsetsBeyond };

  // A game of one room whose creation code is roomCode, with the scripts before it.
  std::string Write(const std::vector<std::pair<std::string, std::string>>& scripts, const std::string& roomCode,
                    int instances = 0, bool newForm = true, Debug debug = Debug::kNone) {
    // The order of this list is the code numbering: scripts take 0 onwards and the room's code
    // comes last. The script records and the room below refer to code by these positions.
    std::vector<datapack::AssembledCode> code;
    for (const auto& [name, source] : scripts) {
      datapack::AssembledCode a;
      std::string error;
      EXPECT_TRUE(datapack::Assemble("gml_Script_" + name, source, &a, &error)) << error;
      code.push_back(a);
    }
    datapack::AssembledCode room;
    std::string error;
    EXPECT_TRUE(datapack::Assemble("gml_RoomCC_room0_Create", roomCode, &room, &error)) << error;
    code.push_back(room);
    datapack::GameDataWriter out;
    datapack::Header h;
    h.roomOrder = {0};
    // The header's version and the form passed to WriteAssembledCode have to agree, so newForm
    // drives both.
    if (!newForm) h.formatVersion = 14;
    datapack::WriteHeader(out, h);
    std::vector<datapack::Script> records;
    for (size_t k = 0; k < scripts.size(); ++k) records.push_back(datapack::Script{true, scripts[k].first, int32_t(k), ""});
    if (!records.empty()) datapack::WriteScripts(out, records);
    datapack::Room r;
    r.name = "room0";
    // With two scripts at 0 and 1, the room's code is entry 2; without scripts it is entry 0, the
    // number the damaged-code messages name.
    r.creationCode = int32_t(scripts.size());
    // Instances of object 0, in the room's list in id order.
    if (instances > 0) {
      datapack::Object thing;
      thing.name = "thing";
      datapack::WriteObjects(out, {thing});
    }
    // Three instances, for example, stand at x 0, 16 and 32 with the ids 100001, 100002 and
    // 100003.
    for (int k = 0; k < instances; ++k) r.instances.push_back(datapack::RoomInstance{16 * k, 0, 0, 100001 + k});
    datapack::WriteRooms(out, {r});
    datapack::WriteAssembledCode(out, code, newForm);
    const std::string path = (dir_ / "game.win").string();
    EXPECT_TRUE(datapack::WriteFile(path, out.Build()));
    // The line tables hold pairs with the source offset second, hence the odd places. They are
    // changed after the game file has been written, so the damage reaches the debug file alone.
    if (debug == Debug::kOffsetsBeyond)
      for (datapack::AssembledCode& a : code)
        for (size_t k = 1; k < a.lines.size(); k += 2) a.lines[k] = 0x7fffffff;
    if (debug != Debug::kNone) {
      EXPECT_TRUE(datapack::WriteFile((dir_ / "game.qxdebug").string(), datapack::BuildAssembledDebugInfo(code)));
    }
    return path;
  }

  int Run(const std::string& game, std::string* out, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"-game", game, "-noerrors"};
    args.insert(args.end(), more.begin(), more.end());
    // Code that fails during room creation ends the program before this line is printed, so such a
    // run returns something other than kStopped.
    return RunUntil(HoldoutBinary(), args, "Entering main loop.", out);
  }

  fs::path dir_;
};

}  // namespace bare_runner_test

using bare_runner_test::BareRunnerTest;

TEST_F(BareRunnerTest, RunsTheDataFilesOwnCode) {
  // The room's code appends 0, 1 and 2 to "n=" in a loop, then prints twice(20) and fib(15). In
  // fib, "bf big" leaves the base case when the argument is 2 or more, and the first call's result
  // waits on the stack while the second call runs.
  const std::string game = Write({{"twice", "pushbltn.v argument0\npush.d 2\nmul.d.v\nret.v"},
                                  {"fib",
                                   "pushbltn.v argument0\npush.d 2\nset.d.v lt\nbf big\npushbltn.v argument0\nret.v\n"
                                   "big:\npushbltn.v argument0\npush.d 1\nsub.d.v\ncall.i fib 1\n"
                                   "pushbltn.v argument0\npush.d 2\nsub.d.v\ncall.i fib 1\nadd.v.v\nret.v"}},
                                 "push.d 0\npop.v.d local.i\npush.s \"n=\"\nconv.s.v\npop.v.v global.text\n"
                                 "loop:\npushloc.v i\npush.d 3\nset.d.v lt\nbf done\n"
                                 "pushglb.v text\npushloc.v i\ncall.i string 1\nadd.v.v\npop.v.v global.text\n"
                                 "pushloc.v i\npush.d 1\nadd.d.v\npop.v.v local.i\nb loop\n"
                                 "done:\npushglb.v text\ncall.i show_debug_message 1\npopz.v\n"
                                 "push.d 20\nconv.d.v\ncall.i twice 1\ncall.i show_debug_message 1\npopz.v\n"
                                 "push.d 15\nconv.d.v\ncall.i fib 1\ncall.i show_debug_message 1\npopz.v\n");
  std::string out;
  EXPECT_EQ(Run(game, &out), kStopped) << out;
  EXPECT_NE(out.find("n=012\n"), std::string::npos) << out;
  // The newline in front makes 40 a whole line, so a longer number that ends in 40 does not match.
  EXPECT_NE(out.find("\n40\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\n610\n"), std::string::npos) << out;
}

TEST_F(BareRunnerTest, AnErrorNamesTheCodeAndEndsTheRun) {
  const std::string game = Write({}, "push.i 1\npush.i 0\ndiv.i.i\npopz.i\n");
  std::string out;
  EXPECT_NE(Run(game, &out), kStopped) << out;
  EXPECT_NE(out.find("DoDiv :: Divide by zero"), std::string::npos) << out;
  EXPECT_NE(out.find("at gml_RoomCC_room0_Create"), std::string::npos) << out;
}

// With the debug file beside the game, the report names the line and its text: in the code's
// own numbering, in a "#line" section (whose name also gives the action number), in a script, for
// the array-index check, for a line longer than the report keeps (cut before a character that
// would not fit), and for a damaged table whose offsets lie beyond the text.
TEST_F(BareRunnerTest, AnErrorWithDebugInformationNamesItsLineAndText) {
  // Each character takes two bytes in UTF-8, so this comment text is 600 bytes long, more than the
  // report keeps.
  std::string accents;
  for (int i = 0; i < 300; ++i) accents += "\xc3\xa9";
  std::string kept;
  for (int i = 0; i < 122; ++i) kept += "\xc3\xa9";  // 10 + 244 bytes: one more would pass 255
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> scripts;
    std::string room;
    Debug debug;
    std::string message, at, action;
  } cases[] = {
      {"own lines", {}, "; divide\npush.i 1\npush.i 0\ndiv.i.i\npopz.i\n", Debug::kFile, "DoDiv :: Divide by zero",
       " at gml_RoomCC_room0_Create (line 4) - div.i.i\n", "action number 1\n"},
      {"section", {},
       "push.d 1\npopz.d\n#line rwl_Object_door_0_0_3 10\npush.i 1\npush.i 0\ndiv.i.i\npopz.i\n", Debug::kFile,
       "DoDiv :: Divide by zero", " at rwl_Object_door_0_0_3 (line 12) - div.i.i\n", "action number 3\n"},
      {"script",
       {{"check", "pushi.e -1\nbreak -1\npopz.i\npush.d 0\nconv.d.v\nret.v\n"}},
       "call.i check 0\npopz.v\n", Debug::kFile, "Array index must be +'ve",
       " at gml_Script_check (line 2) - break -1\n", "action number 1\n"},
      {"long line", {}, "push.i 1\npush.i 0\ndiv.i.i ; " + accents + "\npopz.i\n", Debug::kFile,
       "DoDiv :: Divide by zero", " at gml_RoomCC_room0_Create (line 3) - div.i.i ; " + kept + "\n",
       "action number 1\n"},
      {"offsets beyond", {}, "push.i 1\npush.i 0\ndiv.i.i\npopz.i\n", Debug::kOffsetsBeyond,
       "DoDiv :: Divide by zero", " at gml_RoomCC_room0_Create (line 4) - popz.i\n", "action number 1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    EXPECT_NE(Run(Write(c.scripts, c.room, 0, true, c.debug), &out), kStopped) << out;
    // This shows that the debug file was found and read, so a missing line number in the report
    // would not be due to a missing file.
    EXPECT_NE(out.find("Process Chunk: DBGI"), std::string::npos) << out;
    // Joining the parts pins the report's layout: the location follows the message directly, and
    // the row of "#" comes right after it, so nothing can trail the source text, including the cut
    // one.
    EXPECT_NE(out.find(c.message + "\n" + c.at + "####"), std::string::npos) << out;
    EXPECT_NE(out.find(c.action), std::string::npos) << out;
  }
}

TEST_F(BareRunnerTest, DamagedCodeIsRefusedWithItsReason) {
  // The number after "at" is a byte offset. The add finds an empty stack at 0. In the second case
  // the integer push takes 8 bytes, so the conversion that expects a double and meets an integer
  // is at 8. The third is well formed but calls a name that no function has.
  const struct {
    const char* code;
    const char* reason;
  } cases[] = {
      {"add.d.d\n", "Chunk CODE is damaged: entry 0 (gml_RoomCC_room0_Create) at 0: the stack runs empty"},
      {"push.i 1\nconv.d.v\npopz.v\n", "Chunk CODE is damaged: entry 0 (gml_RoomCC_room0_Create) at 8: a stack item is taken as another type"},
      {"call.i no_such_function 0\npopz.v\n", "Unable to find function no_such_function"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const std::string game = Write({}, c.code);
    std::string out;
    EXPECT_NE(Run(game, &out), kStopped) << out;
    EXPECT_NE(out.find(c.reason), std::string::npos) << out;
  }
}

// A with-statement over an object: two instances are visited in list order, three or more in
// reverse list order; an instance destroyed during the statement is not visited afterwards.
TEST_F(BareRunnerTest, WithStatementsVisitInTheirOrder) {
  // The statement runs over object 0. Each pass appends a space and the visited instance's id to a
  // global, and popenv goes back to the body while instances remain. With none, pushenv goes
  // straight to the end and the text stays "ids".
  const char* kVisit =
      "push.s \"ids\"\nconv.s.v\npop.v.v global.text\n"
      "pushi.e 0\npushenv end\nbody:\n"
      "pushglb.v text\npush.s \" \"\nconv.s.v\nadd.v.v\npush.v self.id\ncall.i string 1\nadd.v.v\npop.v.v global.text\n"
      "end:\npopenv body\npushglb.v text\ncall.i show_debug_message 1\npopz.v\n";
  // The newline that ends each expected text also rules out further visits. Two and three
  // instances are both needed, because the order turns round between them.
  const struct {
    int instances;
    const char* printed;
  } cases[] = {
      {2, "ids 100001 100002\n"},
      {3, "ids 100003 100002 100001\n"},
      {0, "ids\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.instances);
    std::string out;
    EXPECT_EQ(Run(Write({}, kVisit, c.instances), &out), kStopped) << out;
    EXPECT_NE(out.find(c.printed), std::string::npos) << out;
  }
}

// "-trace" names every run and every script call.
TEST_F(BareRunnerTest, TraceNamesRunsAndScriptCalls) {
  const std::string game = Write({{"twice", "pushbltn.v argument0\npush.d 2\nmul.d.v\nret.v"}},
                                 "push.d 1\nconv.d.v\ncall.i twice 1\npopz.v\n");
  std::string out;
  EXPECT_EQ(Run(game, &out, {"-trace"}), kStopped) << out;
  // The two lines are matched as one piece, so the script call has to follow directly on the run
  // that makes it. A run is named by its full code name, a script call by the script's bare name.
  EXPECT_NE(out.find("script = gml_RoomCC_room0_Create\nscript call = twice\n"), std::string::npos) << out;
}

// Code of the older form: its numbering is rewritten at load and its locals live by name.
TEST_F(BareRunnerTest, OlderFormCodeRunsAsTheCurrentForm) {
  // The older form reaches the argument as self.argument0 and the local through a plain push,
  // where the current form has pushbltn and pushloc. The loop counts i up to 4, and twice makes it
  // the 8 that is checked below.
  const std::string game = Write({{"twice", "push.v self.argument0\npush.d 2\nmul.d.v\nret.v"}},
                                 "push.d 0\npop.v.d local.i\nloop:\npush.v local.i\npush.d 4\nset.d.v lt\nbf done\n"
                                 "push.v local.i\npush.d 1\nadd.d.v\npop.v.v local.i\nb loop\ndone:\n"
                                 "push.v local.i\ncall.i twice 1\ncall.i show_debug_message 1\npopz.v\n",
                                 0, false);
  std::string out;
  EXPECT_EQ(Run(game, &out), kStopped) << out;
  EXPECT_NE(out.find("\n8\n"), std::string::npos) << out;
}
