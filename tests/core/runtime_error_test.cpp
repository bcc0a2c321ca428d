// Runtime errors: the report text (event, object, trace stack), where it goes, the error flags,
// the dialog text, the end of the run and a chained run ending the game instead.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/debugger_services.h"
#include "engine/core/seams/online_services.h"
#include "engine/core/seams/platform_services.h"
#include "engine/core/seams/world_services.h"
#include "engine/core/value.h"

namespace {

// Rules of 92 characters, compared exactly: hashes open and close the message, and the minuses
// come before the trace stack, even when the stack is empty.
const std::string kHashes(92, '#');
const std::string kMinuses(92, '-');

// A world in the middle of an event: object 3 ("obj_player"), Step event of sub 0, and
// everything a report asks of it recorded.
struct EventWorld : WorldServices {
  // These defaults give "event 3/0" for obj_player. The action is counted from 0 here but printed
  // from 1, so 0 appears as "action number 1" and 4 as "action number 5".
  int eventType = 3;
  int eventNumber = 0;
  int eventObject = 3;
  int action = 0;
  bool chained = false;
  bool headless = true;
  int gameEnds = 0;
  int quitPosts = 0;
  // Starts at a value other than the -400 the tests look for, so a request that was never made
  // cannot pass for one.
  int roomRequest = -1;

  void Game_End() override { ++gameEnds; }
  void SetRoomRequest(int r) override { roomRequest = r; }
  bool ChainedRun() override { return chained; }
  bool Headless() override { return headless; }
  void PostQuitToMainWindow() override { ++quitPosts; }
  void ProcessMessages() override { ++pumps; }
  int pumps = 0;
  const char* Object_GetName(int i) override { return i == 3 ? "obj_player" : i == 7 ? "W" : "<undefined>"; }
  const char* TimeLine_GetName(int i) override { return i == 2 ? "tl_waves" : "<undefined>"; }
  int CurrentEventType() override { return eventType; }
  int CurrentEventNumber() override { return eventNumber; }
  int CurrentEventObject() override { return eventObject; }
  int CurrentActionNumber() override { return action; }
  bool CurrentShaderIsFragment() override { return true; }
  const char* CurrentShaderName() override { return "sh_glow"; }
  const char* Event_Describe(int type, int sub) override {
    // The text is kept in a member because the caller receives a bare pointer. A local string
    // would be gone on return; this one lasts until the next call overwrites it.
    described = "event " + std::to_string(type) + "/" + std::to_string(sub);
    return described.c_str();
  }
  std::string described;
};

struct DialogPlatform : PlatformServices {
  std::vector<std::string> texts;
  std::vector<bool> mayIgnore;
  // The button the fake user presses: 1 aborts the game, 0 ignores the error and lets it go on.
  int answer = 1;
  int clears = 0;
  int ShowErrorDialog(const char* text, bool ignore) override {
    texts.emplace_back(text);
    mayIgnore.push_back(ignore);
    return answer;
  }
  void IO_Clear() override { ++clears; }
};

struct Debugger : DebuggerServices {
  std::vector<std::string> pending;
  int waits = 0;
  bool Debug_IsConnected() override { return true; }
  // Null means the pending error is withdrawn. It is recorded as a marker, since a std::string
  // cannot be built from a null pointer.
  void Debug_SetPendingError(const char* text) override { pending.emplace_back(text ? text : "(cleared)"); }
  // Returning false ends the pause at once, so a report to the debugger cannot hang the test.
  bool Debug_WaitWhilePaused() override {
    ++waits;
    return false;
  }
};

class RuntimeErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The error flags and the trace stack are globals shared by all tests in the process, so both
    // modules are reset before this test's own settings go in.
    RuntimeError_Reset();
    Console_Reset();
    // One file per process: several test runs may share the temporary folder.
    log_ = ::testing::TempDir() + "runtime_error_test." + std::to_string(getpid()) + ".log";
    std::remove(log_.c_str());
    Console_Settings().outputFile = log_;
    Console_Settings().silenceStdout = true;
    WorldServiceSlot().Set(&world_);
    PlatformServiceSlot().Set(&platform_);
  }
  void TearDown() override {
    // The slots point at members of this fixture, which are destroyed after TearDown, so they are
    // emptied here to leave no dangling pointers for the next test.
    WorldServiceSlot().Set(nullptr);
    PlatformServiceSlot().Set(nullptr);
    DebuggerServiceSlot().Set(nullptr);
    Console_Reset();
    RuntimeError_Reset();
    std::remove(log_.c_str());
  }
  // A log that was never written reads as an empty string, because the failed open yields no
  // characters. Tests that expect no output compare with "".
  std::string Log() const {
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string log_;
  EventWorld world_;
  DialogPlatform platform_;
};

}  // namespace

// Scopes are pushed in order of declaration and the report lists them innermost first. A scope
// whose Line was never called appears without a line number.
TEST_F(RuntimeErrorTest, ReportOfACompiledScriptCalledFromAnEvent) {
  StackTraceScope event("rwl_Object_obj_player_Step_0");
  event.Line(12);
  StackTraceScope script("rwl_Script_area_draw");
  script.Line(4);
  StackTraceScope noLine("rwl_Script_helper");
  const std::string report = ErrorReport_Build("index out of range", true);
  EXPECT_EQ(report, kHashes + "\n" +
                        "FATAL ERROR in\naction number 1\nof event 3/0\nfor object obj_player:\n\n\n"
                        "index out of range\n" +
                        kHashes + "\n" + kMinuses + "\n" +
                        "called from - rwl_Script_helper\n"
                        "called from - rwl_Script_area_draw (line 4)\n"
                        "called from - rwl_Object_obj_player_Step_0 (line 12)\n");
}

TEST_F(RuntimeErrorTest, ReportNamesTimelineMomentsShadersAndActionNumbers) {
  // With this event type the other two numbers change meaning: 30 is the moment on the time line
  // and 2 is the time line's index, not an object's.
  world_.eventType = 100000;
  world_.eventNumber = 30;
  world_.eventObject = 2;
  world_.action = 4;
  EXPECT_EQ(ErrorReport_Build("m", false),
            kHashes + "\nERROR in\naction number 5\nat time step30\nof time line tl_waves:\n\n\nm\n" + kHashes + "\n" +
                kMinuses + "\n");
  // Type -1 selects the shader form, which leaves out action, event and object although the world
  // still supplies them.
  world_.eventType = -1;
  EXPECT_EQ(ErrorReport_Build("bad token", true),
            kHashes + "\nFATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_glow\n\n\nbad token\n\n" +
                kHashes + "\n" + kMinuses + "\n");
  // Interpreted object code names its action by the number at the end of its name.
  world_.eventType = 4;
  world_.eventNumber = 7;
  world_.eventObject = 3;
  // The world's action is still 4, which would print as 5. The expected 7 shows that the suffix of
  // the code's name takes precedence. The source line is also placed inside the closing hashes,
  // not in the trace stack.
  RuntimeError_SetInterpretedCodeQuery([](InterpretedCodeInfo* info) {
    *info = InterpretedCodeInfo{"rwl_Object_obj_player_Collision_7", 9, "x = y;", true};
    return true;
  });
  EXPECT_EQ(ErrorReport_Build("m", true), kHashes + "\nFATAL ERROR in\naction number 7\nof event 4/7\nfor object obj_player:\n\n\nm\n" +
                                              " at rwl_Object_obj_player_Collision_7 (line 9) - x = y;\n" + kHashes +
                                              "\n" + kMinuses + "\n");
}

TEST_F(RuntimeErrorTest, FatalErrorPrintsTheReportAndEndsTheProcessWithCodeOne) {
  ShowErrorDialogs = false;  // "-noerrors" only suppresses the dialog
  world_.headless = false;
  // The statement runs in a forked child, so changes it makes in memory do not reach this process.
  // The log file does, because its path was fixed in SetUp before the fork.
  EXPECT_EXIT(
      {
        StackTraceScope script("rwl_Script_a");
        RuntimeError("bad value %d in %s", 5, "step");
      },
      ::testing::ExitedWithCode(1), "");
  const std::string log = Log();
  // Searching backwards from position 0 can match at the very start or not at all, which makes
  // this a "starts with" test.
  EXPECT_EQ(log.rfind("ERROR!!! :: " + kHashes + "\nFATAL ERROR in\naction number 1\n", 0), 0u) << log;
  EXPECT_NE(log.find("bad value 5 in step\n"), std::string::npos);
  EXPECT_NE(log.find("called from - rwl_Script_a\n"), std::string::npos);
  EXPECT_TRUE(platform_.texts.empty());
}

TEST_F(RuntimeErrorTest, InterpreterErrorsEndWithMinusOne) {
  // An exit status keeps its low 8 bits, so -1 arrives as 255.
  EXPECT_EXIT(VMRuntimeError(nullptr, nullptr, "stack underflow"), ::testing::ExitedWithCode(255), "");
}

TEST_F(RuntimeErrorTest, ChainedRunEndsTheGameAndShowsNoSecondReport) {
  // With this flag set RuntimeError returns to its caller instead of ending the process, so the
  // second call can be made here.
  ChainedRun = true;
  RuntimeError("first");
  RuntimeError("second");
  // Each call ends the game, but the quit message is posted once: the second call finds the run
  // already aborting.
  EXPECT_EQ(world_.gameEnds, 2);
  EXPECT_EQ(world_.roomRequest, -400);
  EXPECT_EQ(world_.quitPosts, 1);
  EXPECT_TRUE(ErrorAborting);
  EXPECT_TRUE(ErrorSeen);
  const std::string log = Log();
  EXPECT_NE(log.find("first"), std::string::npos);
  EXPECT_EQ(log.find("second"), std::string::npos);  // after the first fatal report, none is shown
  ASSERT_NE(LastErrorText, nullptr);
  EXPECT_NE(std::string(LastErrorText->text).find("first"), std::string::npos);
}

TEST_F(RuntimeErrorTest, CaughtErrorsOnlyRaiseTheFlag) {
  CatchErrors = true;
  const std::string longText(3000, 'x');
  // The text goes in as an argument, so the cut applies to the formatted message: 3000 characters
  // become 1023.
  RuntimeError("%s", longText.c_str());
  EXPECT_TRUE(ErrorPending);
  EXPECT_EQ(RuntimeError_CaughtCount(), 1);
  EXPECT_EQ(std::string(RuntimeError_LastCaught()), longText.substr(0, 1023));  // cut at 1023
  EXPECT_EQ(Log(), "");
  EXPECT_FALSE(ErrorSeen);
  // The interpreter's variant also stops the running code.
  int stops = 0;
  // The callback captures nothing, so the counter reaches it through the context pointer. With
  // errors being caught, the call returns instead of exiting.
  VMRuntimeError([](void* c) { ++*static_cast<int*>(c); }, &stops, "caught");
  EXPECT_EQ(stops, 1);
}

TEST_F(RuntimeErrorTest, DialogsFollowTheFlagsAndTheAnswer) {
  world_.headless = false;
  // A non-fatal report offers Ignore; ignoring lets the game go on.
  platform_.answer = 0;
  ShowError("careful", false);
  ASSERT_EQ(platform_.texts.size(), 1u);
  EXPECT_TRUE(platform_.mayIgnore[0]);
  EXPECT_FALSE(ErrorAborting);
  EXPECT_TRUE(ErrorSeen);
  EXPECT_EQ(platform_.clears, 1);
  EXPECT_EQ(Log(), "ERROR!!! :: careful\n");
  // Abort makes it fatal: the game ends through the room request.
  platform_.answer = 1;
  ShowError("again", false);
  EXPECT_TRUE(ErrorAborting);
  EXPECT_EQ(world_.roomRequest, -400);
  // Once aborting nothing more is shown.
  ShowError("third", true);
  EXPECT_EQ(platform_.texts.size(), 2u);
  // Two dialogs at two rounds each make 4; the third report adds none.
  EXPECT_EQ(world_.pumps, 4);  // the window's messages are handled twice before each dialog
}

TEST_F(RuntimeErrorTest, HeadlessAndNoErrorsShowNoDialog) {
  for (const bool headless : {true, false}) {
    // The reset must come before the flag is set below, and it clears what the previous round left
    // behind.
    RuntimeError_Reset();
    world_.headless = headless;
    ShowErrorDialogs = headless;  // headless with dialogs on; windowed with "-noerrors"
    ShowError("quiet", false);
    EXPECT_TRUE(platform_.texts.empty());
    EXPECT_FALSE(ErrorAborting);
  }
  // Every report is fatal when the game asks for it.
  RuntimeError_Reset();
  AbortOnAllErrors = true;
  ShowError("now fatal", false);
  EXPECT_TRUE(ErrorAborting);
}

TEST_F(RuntimeErrorTest, ConnectedDebuggerTakesTheReportInsteadOfTheDialog) {
  Debugger debugger;
  DebuggerServiceSlot().Set(&debugger);
  // The report is set as pending, the debugger is waited on, and the pending text is then
  // withdrawn with null, which gives the two entries checked below.
  EXPECT_FALSE(ErrorDialog_Run("oops", true));
  EXPECT_EQ(debugger.waits, 1);
  ASSERT_EQ(debugger.pending.size(), 2u);
  EXPECT_EQ(debugger.pending[0], ErrorDialog_Text("oops"));
  EXPECT_EQ(debugger.pending[1], "(cleared)");
  EXPECT_TRUE(platform_.texts.empty());
}

TEST_F(RuntimeErrorTest, DialogTextCollapsesBreakPairsAndExpandsTabs) {
  // This rule heads every dialog text, so an empty message yields the rule alone.
  const std::string rule = "\r\n" + std::string(43, '_') + "\r\n";
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"a\n\nb", rule + "a\r\nb"},
      {"a\r\nb", rule + "a\r\nb"},
      {"a\n\rb", rule + "a\r\nb"},
      {"a\n\n\nb", rule + "a\r\n\r\nb"},
      {"\tx", rule + "       x"},
      {"", rule},
  };
  // Breaks are paired from the left: in "a\n\n\nb" the first two newlines become one break and the
  // third makes another, giving two.
  for (const Case& c : cases) EXPECT_EQ(ErrorDialog_Text(c.in), c.out) << c.in;
}

TEST_F(RuntimeErrorTest, TraceScopesPopOnEveryExit) {
  // Two separate returns leave the scope, and its destructor has to pop the entry on both. A
  // missed pop would leave rwl_Script_callee at the head instead of the outer script.
  auto callee = [](bool early) {
    StackTraceScope scope("rwl_Script_callee");
    if (early) return 1;
    return 2;
  };
  {
    StackTraceScope outer("rwl_Script_outer");
    callee(true);
    callee(false);
    ASSERT_NE(TraceStackHead, nullptr);
    EXPECT_STREQ(TraceStackHead->name, "rwl_Script_outer");
  }
  EXPECT_EQ(TraceStackHead, nullptr);
}

TEST_F(RuntimeErrorTest, BuiltinNameIsNeverNull) {
  EXPECT_STREQ(RuntimeError_BuiltinName(), "");
  RuntimeError_SetBuiltinName("string_copy");
  EXPECT_STREQ(RuntimeError_BuiltinName(), "string_copy");
  // Clearing the name with null reads back as an empty string, so callers can print the result
  // without a null check.
  RuntimeError_SetBuiltinName(nullptr);
  EXPECT_STREQ(RuntimeError_BuiltinName(), "");
}
