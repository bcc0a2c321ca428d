// Assembled bytecode in a game whose header switches the script-object runtime on, played by the
// bare runner: members by name (target -9) and by key (target -10), calls through function
// values, throws caught frames away, finally blocks that throw again, a native calling a script
// that throws, and the report of an exception nothing catches.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/world/game_data_program.h"

namespace bytecode_game_test {

// Writes the listings, packs them into a game with flag 0x8000 and plays it until its main loop
// (the room's creation code runs before it); the exit code and everything printed.
struct Played {
  int code = 0;
  std::string out;
};

Played Play(const std::string& room, const std::map<std::string, std::string>& scripts = {}, uint32_t flags = 0x8000) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("objects_game_" + std::to_string(::getpid()) + "_" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::create_directories(dir);
  auto write = [&](const std::string& name, const std::string& text) {
    const std::string path = (dir / name).string();
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
    return path;
  };
  std::vector<std::string> args = {(dir / "game.win").string(), "-flags", std::to_string(flags)};
  for (const auto& [name, text] : scripts) {
    args.push_back("-script");
    args.push_back(name);
    args.push_back(write(name + ".asm", text));
  }
  args.push_back("-code");
  args.push_back(write("room.asm", room));
  Played p;
  const std::string tool = std::string(HOLDOUT_TEST_BINARY_DIR) + "/tools/datapack/datapack";
  if (RunUntil(tool, args, "", &p.out) != 0) {
    p.code = -100;
    return p;
  }
  p.out.clear();
  p.code = RunUntil(HoldoutBinary(), {"-game", (dir / "game.win").string()}, "Entering main loop.", &p.out);
  std::filesystem::remove_all(dir);
  return p;
}

// The lines the game printed with show_debug_message between the two markers it prints.
std::vector<std::string> Shown(const std::string& out) {
  std::vector<std::string> lines;
  const size_t begin = out.find("<<\n"), end = out.find("\n>>");
  if (begin == std::string::npos || end == std::string::npos || end < begin) return {"<markers missing>"};
  size_t at = begin + 3;
  while (at <= end) {
    const size_t nl = out.find('\n', at);
    lines.push_back(out.substr(at, nl - at));
    at = nl + 1;
  }
  return lines;
}

// Listing helpers: print a text, print the Value on top of the stack.
std::string Say(const std::string& text) {
  return "push.s \"" + text + "\"\nconv.s.v\ncall.i show_debug_message 1\npopz.v\n";
}
const std::string kShowTop = "call.i show_debug_message 1\npopz.v\n";
const std::string kBegin = Say("<<");
const std::string kEnd = Say(">>");

TEST(BytecodeGame, MembersByNameAndByKey) {
  const std::string room = kBegin +
                           // o = {a: 5}
                           "push.d 5\nconv.d.v\npush.s \"a\"\nconv.s.v\ncall.i @@NewObject@@ 2\npop.v.v local.o\n"
                           // o.a
                           "pushloc.v o\npush.v -9.a\n" + kShowTop +
                           // o.b = 7; o.b
                           "push.d 7\nconv.d.v\npushloc.v o\npop.v.v -9.b\npushloc.v o\npush.v -9.b\n" + kShowTop +
                           // o.missing
                           "pushloc.v o\npush.v -9.missing\n" + kShowTop +
                           // arr = [10, 20, 30]; arr[1]
                           "push.d 30\nconv.d.v\npush.d 20\nconv.d.v\npush.d 10\nconv.d.v\ncall.i @@NewArray@@ 3\n"
                           "pop.v.v local.arr\n"
                           "push.d 1\nconv.d.v\npushloc.v arr\npushv.v -10\n" + kShowTop +
                           // arr[5] = "x"; arr.length; arr[5]
                           "push.s \"x\"\nconv.s.v\npush.d 5\nconv.d.v\npushloc.v arr\npopv.v.v -10\n"
                           "pushloc.v arr\npush.v -9.length\n" + kShowTop +
                           "push.d 5\nconv.d.v\npushloc.v arr\npushv.v -10\n" + kShowTop +
                           // o["a"] through a text key
                           "push.s \"a\"\nconv.s.v\npushloc.v o\npushv.v -10\n" + kShowTop +
                           // delete o.a, then o.a
                           "pushloc.v o\npop.v.del -9.a\nconv.b.v\n" + kShowTop +
                           "pushloc.v o\npush.v -9.a\n" + kShowTop +
                           // arr.length = 1; arr.length
                           "push.d 1\nconv.d.v\npushloc.v arr\npop.v.v -9.length\npushloc.v arr\npush.v -9.length\n" +
                           kShowTop + kEnd;
  const Played p = Play(room);
  ASSERT_EQ(p.code, kStopped) << p.out;
  EXPECT_EQ(Shown(p.out), (std::vector<std::string>{"5", "7", "undefined", "20", "6", "x", "5", "1", "undefined", "1"}))
      << p.out;
}

// Mend: the runtime's own names, read and written from bytecode.
TEST(BytecodeGame, InternalNamesAreOutOfReach) {
  const std::string room = kBegin +
                           "call.i @@NewObject@@ 0\npop.v.v local.o\n"
                           "pushloc.v o\npush.v -9.[[Class]]\n" + kShowTop +
                           "push.s \"[[Prototype]]\"\nconv.s.v\npushloc.v o\npushv.v -10\n" + kShowTop +
                           // planting a call hook leaves the object uncallable
                           "push.d 1\nconv.d.v\npush.s \"[[Call_Cpp]]\"\nconv.s.v\npushloc.v o\npopv.v.v -10\n"
                           "push.s \"[[Call_Cpp]]\"\nconv.s.v\npushloc.v o\npushv.v -10\n" + kShowTop + kEnd;
  const Played p = Play(room);
  ASSERT_EQ(p.code, kStopped) << p.out;
  EXPECT_EQ(Shown(p.out), (std::vector<std::string>{"undefined", "undefined", "undefined"})) << p.out;
}

// Mend: an element store past 16,777,216 elements throws RangeError, which a handler catches.
TEST(BytecodeGame, HugeIndexThrowsRangeError) {
  const std::string room = kBegin +
                           "push.i -1\nconv.i.v\npush.i @caught\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n"
                           "call.i @@NewArray@@ 0\npop.v.v local.arr\n"
                           "push.d 1\nconv.d.v\npush.d 2147483647\nconv.d.v\npushloc.v arr\npopv.v.v -10\n" +
                           Say("not reached") + "b done\n"
                           "caught:\n"
                           "call.i @@try_unhook@@ 0\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\n"
                           "push.v -9.message\n" + kShowTop +
                           "pushloc.v arr\npush.v -9.length\n" + kShowTop +
                           "done:\n" + kEnd;
  const Played p = Play(room);
  ASSERT_EQ(p.code, kStopped) << p.out;
  EXPECT_EQ(Shown(p.out), (std::vector<std::string>{"Invalid array length", "0"})) << p.out;
}

TEST(BytecodeGame, CallsThroughFunctionValues) {
  const std::map<std::string, std::string> scripts = {
      {"twice", "pushbltn.v argument0\npush.d 2\nmul.d.v\nret.v\n"},
  };
  const std::string room = kBegin +
                           // twice.call({}, 21)
                           "call.i @@NewObject@@ 0\npush.i 100000\nconv.i.v\ncall.i @@script_ref@@ 1\n"
                           "push.d 21\nconv.d.v\ncallv.v 1\n" + kShowTop +
                           // a built-in as a function value: show_debug_message("native")
                           "push.v global.show_debug_message\npop.v.v local.f\n"
                           "call.i @@NewObject@@ 0\npushloc.v f\npush.s \"native\"\nconv.s.v\ncallv.v 1\npopz.v\n" +
                           kEnd;
  const Played p = Play(room, scripts);
  ASSERT_EQ(p.code, kStopped) << p.out;
  EXPECT_EQ(Shown(p.out), (std::vector<std::string>{"42", "native"})) << p.out;
}

TEST(BytecodeGame, CallvOfANonFunctionIsATypeError) {
  const std::string room = kBegin +
                           "push.i -1\nconv.i.v\npush.i @caught\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n"
                           "call.i @@NewObject@@ 0\npush.d 3\nconv.d.v\ncallv.v 0\npopz.v\n" + Say("not reached") +
                           "b done\ncaught:\ncall.i @@try_unhook@@ 0\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\n"
                           "push.v -9.message\n" + kShowTop + "done:\n" + kEnd;
  const Played p = Play(room);
  ASSERT_EQ(p.code, kStopped) << p.out;
  EXPECT_EQ(Shown(p.out), (std::vector<std::string>{"Invalid callv target #2"})) << p.out;
}

// A throw three calls deep, with a hook only in the outermost frame.
TEST(BytecodeGame, AThrowIsCaughtFramesAway) {
  const std::map<std::string, std::string> scripts = {
      {"deep3", "push.d 3\nconv.d.v\ncall.i @@throw@@ 1\npopz.v\n" + Say("deep3 went on") + "push.d 0\nconv.d.v\nret.v\n"},
      {"deep2", "call.i deep3 0\npopz.v\n" + Say("deep2 went on") + "push.d 0\nconv.d.v\nret.v\n"},
      {"deep1", "call.i deep2 0\npopz.v\n" + Say("deep1 went on") + "push.d 0\nconv.d.v\nret.v\n"},
  };
  const std::string room = kBegin +
                           "push.i -1\nconv.i.v\npush.i @caught\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n"
                           "call.i deep1 0\npopz.v\n" + Say("room went on") + "b done\n"
                           "caught:\n"
                           "call.i @@try_unhook@@ 0\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\n" + kShowTop +
                           Say("after catch") + "done:\n" + kEnd;
  const Played p = Play(room, scripts);
  ASSERT_EQ(p.code, kStopped) << p.out;
  EXPECT_EQ(Shown(p.out), (std::vector<std::string>{"3", "after catch"})) << p.out;
}

// A finally block runs with the exception pending and throws it again to the next handler.
TEST(BytecodeGame, FinallyThrowsAgainToTheOuterHandler) {
  const std::map<std::string, std::string> scripts = {
      {"inner",
       // try { throw "boom" } finally { print "finally" }
       "push.i @fin\nconv.i.v\npush.i -1\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n"
       "push.s \"boom\"\nconv.s.v\ncall.i @@throw@@ 1\npopz.v\n" + Say("inner went on") + "b out\n"
       "fin:\npopz.v\ncall.i @@try_unhook@@ 0\npopz.v\n" + Say("finally") +
       "call.i @@finish_finally@@ 0\npopz.v\n" + Say("after finally") + "out:\npush.d 0\nconv.d.v\nret.v\n"},
  };
  const std::string room = kBegin +
                           "push.i -1\nconv.i.v\npush.i @caught\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n"
                           "call.i inner 0\npopz.v\n" + Say("room went on") + "b done\n"
                           "caught:\n"
                           "call.i @@try_unhook@@ 0\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\n" + kShowTop +
                           // finish_catch then finish_finally throws nothing again
                           "call.i @@finish_finally@@ 0\npopz.v\n" + Say("no second throw") + "done:\n" + kEnd;
  const Played p = Play(room, scripts);
  ASSERT_EQ(p.code, kStopped) << p.out;
  EXPECT_EQ(Shown(p.out), (std::vector<std::string>{"finally", "boom", "no second throw"})) << p.out;
}

// A native (the getter call of a member read) runs a script that throws; it returns at once and
// the exception surfaces in the frame with the hook.
TEST(BytecodeGame, ANativeCallingAThrowingScriptReturnsAtOnce) {
  const std::map<std::string, std::string> scripts = {
      {"thrower", "push.d 9\nconv.d.v\ncall.i @@throw@@ 1\npopz.v\n" + Say("thrower went on") +
                      "push.d 0\nconv.d.v\nret.v\n"},
  };
  // o = {p: accessor with the getter thrower}; o.p
  const std::string room = kBegin +
                           "push.i -1\nconv.i.v\npush.i @caught\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n"
                           "push.i 100000\nconv.i.v\ncall.i @@script_ref@@ 1\npush.d 0\nconv.d.v\n"
                           "call.i @@NewProperty@@ 2\npush.s \"p\"\nconv.s.v\ncall.i @@NewObject@@ 2\npop.v.v local.o\n"
                           "pushloc.v o\npush.v -9.p\npopz.v\n" + Say("room went on") +
                           "b done\ncaught:\ncall.i @@try_unhook@@ 0\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\n" +
                           kShowTop + "done:\n" + kEnd;
  const Played p = Play(room, scripts);
  ASSERT_EQ(p.code, kStopped) << p.out;
  EXPECT_EQ(Shown(p.out), (std::vector<std::string>{"9"})) << p.out;
}

TEST(BytecodeGame, AnUncaughtExceptionIsReported) {
  const std::string room = kBegin + "push.d 3\nconv.d.v\ncall.i @@throw@@ 1\npopz.v\n" + Say("went on") + kEnd;
  const Played p = Play(room);
  EXPECT_NE(p.out.find("Unable to find a handler for exception 3"), std::string::npos) << p.out;
  EXPECT_EQ(p.out.find("went on"), std::string::npos) << p.out;
  EXPECT_NE(p.code, kStopped);
}

// Mend: a frame's try hooks go with it when it returns; a later throw is not sent to them.
TEST(BytecodeGame, HooksOfAReturnedFrameAreGone) {
  const std::map<std::string, std::string> scripts = {
      // sets a hook and returns without taking it off
      {"leaky", "push.i -1\nconv.i.v\npush.i @never\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n"
                "push.d 0\nconv.d.v\nret.v\nnever:\n" + Say("stale hook ran") + "push.d 0\nconv.d.v\nret.v\n"},
      {"thrower", "push.d 5\nconv.d.v\ncall.i @@throw@@ 1\npopz.v\npush.d 0\nconv.d.v\nret.v\n"},
  };
  const std::string room = kBegin +
                           "push.i -1\nconv.i.v\npush.i @caught\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n"
                           "call.i leaky 0\npopz.v\ncall.i thrower 0\npopz.v\n" + Say("room went on") +
                           "b done\ncaught:\ncall.i @@try_unhook@@ 0\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\n" +
                           kShowTop + "done:\n" + kEnd;
  const Played p = Play(room, scripts);
  ASSERT_EQ(p.code, kStopped) << p.out;
  EXPECT_EQ(Shown(p.out), (std::vector<std::string>{"5"})) << p.out;
}

}  // namespace bytecode_game_test

namespace bytecode_game_test {

// The load check follows what the member forms take: a -9 read without its object, or a -10
// store without its key, is refused before anything runs.
TEST(BytecodeGame, MemberFormsWithoutTheirValuesAreRefusedAtLoad) {
  for (const std::string& room : {std::string("push.v -9.a\npopz.v\n"),
                                  std::string("push.d 1\nconv.d.v\ncall.i @@NewObject@@ 0\npopv.v.v -10\n")}) {
    const Played p = Play(room);
    EXPECT_NE(p.out.find("the stack runs empty"), std::string::npos) << p.out;
    EXPECT_NE(p.code, kStopped);
  }
}

}  // namespace bytecode_game_test

namespace bytecode_game_test {

// A script function's call runs with its Arguments object in local slot 0: a call through a
// function value with two arguments sees a length of 2, the same script as a getter sees 0.
TEST(BytecodeGame, ScriptFunctionsGetTheirArgumentsObject) {
  const std::map<std::string, std::string> scripts = {
      {"count", "pushloc.v args\npush.v -9.length\nret.v\n"},
  };
  const std::string room = kBegin +
                           "call.i @@NewObject@@ 0\npush.i 100000\nconv.i.v\ncall.i @@script_ref@@ 1\n"
                           "push.d 2\nconv.d.v\npush.d 1\nconv.d.v\ncallv.v 2\n" + kShowTop +
                           "push.i 100000\nconv.i.v\ncall.i @@script_ref@@ 1\npush.d 0\nconv.d.v\n"
                           "call.i @@NewProperty@@ 2\npush.s \"n\"\nconv.s.v\ncall.i @@NewObject@@ 2\n"
                           "push.v -9.n\n" + kShowTop + kEnd;
  const Played p = Play(room, scripts);
  ASSERT_EQ(p.code, kStopped) << p.out;
  EXPECT_EQ(Shown(p.out), (std::vector<std::string>{"2", "0"})) << p.out;
}

}  // namespace bytecode_game_test

namespace bytecode_game_test {

// Hook positions come from the game data: one that is no instruction start, or whose code does
// not fit a stack holding just the exception, is passed over (the throw then finds no handler)
// instead of running unchecked code.
TEST(BytecodeGame, HookPositionsOutsideTheCheckedCodeArePassedOver) {
  const std::string hookAt = "conv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n";
  const std::vector<std::string> rooms = {
      // the middle of an instruction (push.d's operand)
      kBegin + "push.i -1\nconv.i.v\npush.i @caught\npush.i 4\nadd.i.i\n" + hookAt +
          "push.d 3\nconv.d.v\ncall.i @@throw@@ 1\npopz.v\nb done\ncaught:\npush.d 1.5\npopz.d\ndone:\n" + kEnd,
      // a handler that takes two items from a stack of one
      kBegin + "push.i -1\nconv.i.v\npush.i @caught\n" + hookAt +
          "push.d 3\nconv.d.v\ncall.i @@throw@@ 1\npopz.v\nb done\ncaught:\npopz.v\npopz.v\ndone:\n" + kEnd,
      // far outside the code
      kBegin + "push.i -1\nconv.i.v\npush.i 99999\n" + hookAt + "push.d 3\nconv.d.v\ncall.i @@throw@@ 1\npopz.v\n" + kEnd,
  };
  for (const std::string& room : rooms) {
    const Played p = Play(room);
    EXPECT_NE(p.out.find("is no valid handler position: passed over"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find("Unable to find a handler for exception 3"), std::string::npos) << p.out;
  }
}

}  // namespace bytecode_game_test

namespace bytecode_game_test {

// A method of a primitive: the receiver, the member read from the primitive (wrapped with
// ToObject), the arguments last first, then callv.
std::string CallOnText(const std::string& text, const std::string& method, const std::string& args, int argc) {
  return "push.s \"" + text + "\"\nconv.s.v\npush.s \"" + text + "\"\nconv.s.v\npush.v -9." + method + "\n" + args +
         "callv.v " + std::to_string(argc) + "\n";
}
std::string CallOnNumber(const std::string& number, const std::string& method, const std::string& args, int argc) {
  return "push.d " + number + "\nconv.d.v\npush.d " + number + "\nconv.d.v\npush.v -9." + method + "\n" + args +
         "callv.v " + std::to_string(argc) + "\n";
}
std::string PushText(const std::string& text) { return "push.s \"" + text + "\"\nconv.s.v\n"; }
std::string PushNumber(const std::string& number) { return "push.d " + number + "\nconv.d.v\n"; }

// Strings indexed and called on as primitives, and numbers formatted, from bytecode.
TEST(BytecodeGame, StringAndNumberMethodsOnPrimitives) {
  const std::string room =
      kBegin +
      // "abc"[1], "abc"[7], "abc".length
      "push.d 1\nconv.d.v\npush.s \"abc\"\nconv.s.v\npushv.v -10\n" + kShowTop +
      "push.d 7\nconv.d.v\npush.s \"abc\"\nconv.s.v\npushv.v -10\n" + kShowTop +
      "push.s \"abc\"\nconv.s.v\npush.v -9.length\n" + kShowTop +
      // "a,b,c".split(",") kept, then its length and element 2
      CallOnText("a,b,c", "split", PushText(","), 1) + "pop.v.v local.parts\n" +
      "pushloc.v parts\npush.v -9.length\n" + kShowTop + "push.d 2\nconv.d.v\npushloc.v parts\npushv.v -10\n" +
      kShowTop +
      // "Hello".toUpperCase(), "  hi \t".trim(), "abcabc".lastIndexOf("b"), "abc".charCodeAt(9)
      CallOnText("Hello", "toUpperCase", "", 0) + kShowTop + CallOnText("  hi \t", "trim", "", 0) + kShowTop +
      CallOnText("abcabc", "lastIndexOf", PushText("b"), 1) + kShowTop +
      CallOnText("abc", "charCodeAt", PushNumber("9"), 1) + kShowTop +
      // "abcdef".slice(1, -2): the arguments last first
      CallOnText("abcdef", "slice", PushNumber("-2") + PushNumber("1"), 2) + kShowTop +
      // (255.5).toString(16), (1.005).toFixed(2), (123).toPrecision(5), (123.456).toExponential()
      CallOnNumber("255.5", "toString", PushNumber("16"), 1) + kShowTop +
      CallOnNumber("1.005", "toFixed", PushNumber("2"), 1) + kShowTop +
      CallOnNumber("123", "toPrecision", PushNumber("5"), 1) + kShowTop +
      CallOnNumber("123.456", "toExponential", "", 0) + kShowTop + kEnd;
  const Played p = Play(room);
  ASSERT_EQ(p.code, kStopped) << p.out;
  EXPECT_EQ(Shown(p.out), (std::vector<std::string>{"b", "undefined", "3", "3", "c", "HELLO", "hi", "4", "0", "bcd",
                                                    "ff.8", "1.00", "123.00", "1.23456e+02"}))
      << p.out;
}

// The mends, seen from bytecode: replace's text grows past 32768 bytes; toString(3) of 0.5 stops
// at its 1280-byte buffer; toFixed on an object without "[[PrimitiveValue]]" throws a TypeError
// that a handler catches.
TEST(BytecodeGame, StringAndNumberMends) {
  const std::string ys(17000, 'y');
  const std::string room =
      kBegin + CallOnText("-" + ys, "replace", PushText("$'$'") + PushText("-"), 2) + "push.v -9.length\n" + kShowTop +
      CallOnNumber("0.5", "toString", PushNumber("3"), 1) + "push.v -9.length\n" + kShowTop +
      "push.i -1\nconv.i.v\npush.i @caught\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n"
      "call.i @@NewObject@@ 0\npush.d 1\nconv.d.v\npush.v -9.toFixed\n" + PushNumber("2") + "callv.v 1\n" + kShowTop +
      Say("not reached") + "b done\n"
      "caught:\n"
      "call.i @@try_unhook@@ 0\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\n"
      "push.v -9.message\n" + kShowTop + "done:\n" + kEnd;
  const Played p = Play(room);
  ASSERT_EQ(p.code, kStopped) << p.out;
  EXPECT_EQ(Shown(p.out), (std::vector<std::string>{"51000", "1279", "NoMessage"})) << p.out;
}

}  // namespace bytecode_game_test

namespace bytecode_game_test {

// new Date(args) with the arguments last first, and a method called on what is on top.
std::string NewDate(const std::string& argsLastFirst, int argc) {
  return argsLastFirst + "call.i @@GlobalScope@@ 0\npush.v -9.Date\ncall.i @@new@@ " + std::to_string(argc + 1) + "\n";
}
std::string ISOTextOfLocal(const std::string& local) {
  return "pushloc.v " + local + "\npushloc.v " + local + "\npush.v -9.toISOString\ncallv.v 0\n";
}
// Runs code under a try hook; the catch shows the error's name and message. label names the
// catch position (unique per use).
std::string ShowWhatIsThrown(const std::string& code, const std::string& label) {
  return "push.i -1\nconv.i.v\npush.i @" + label + "\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n" + code +
         "popz.v\n" + Say("not reached") + "b " + label + "_end\n" + label +
         ":\ncall.i @@try_unhook@@ 0\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\npop.v.v local.e\n"
         "pushloc.v e\npush.v -9.name\n" + kShowTop + "pushloc.v e\npush.v -9.message\n" + kShowTop + label +
         "_end:\n";
}

// Dates made by the constructor's three forms, as their ISO texts.
TEST(BytecodeGame, DateConstructionAndISOText) {
  const std::string room =
      kBegin + NewDate(PushNumber("0"), 1) + "pop.v.v local.d\n" + ISOTextOfLocal("d") + kShowTop +
      NewDate(PushText("2000-02-29T12:34:56.789Z"), 1) + "pop.v.v local.d\n" + ISOTextOfLocal("d") + kShowTop +
      NewDate(PushText("2000-01-01T00:00:00.000+02:00"), 1) + "pop.v.v local.d\n" + ISOTextOfLocal("d") + kShowTop +
      // new Date(2000, 1, 29, 23, 59, 59, 999), new Date(99, 11, 31)
      NewDate(PushNumber("999") + PushNumber("59") + PushNumber("59") + PushNumber("23") + PushNumber("29") +
                  PushNumber("1") + PushNumber("2000"),
              7) +
      "pop.v.v local.d\n" + ISOTextOfLocal("d") + kShowTop +
      NewDate(PushNumber("31") + PushNumber("11") + PushNumber("99"), 3) + "pop.v.v local.d\n" + ISOTextOfLocal("d") +
      kShowTop +
      // departures kept: junk parses to 0, a time before 1970 has negative time fields
      NewDate(PushText("hello"), 1) + "pop.v.v local.d\n" + ISOTextOfLocal("d") + kShowTop +
      NewDate(PushNumber("-1"), 1) + "pop.v.v local.d\n" + ISOTextOfLocal("d") + kShowTop +
      // new Date() is now, in whole seconds
      NewDate("", 0) + "pop.v.v local.d\n" + ISOTextOfLocal("d") + kShowTop +
      // Date.parse("hello") on the constructor
      "call.i @@GlobalScope@@ 0\npush.v -9.Date\ncall.i @@GlobalScope@@ 0\npush.v -9.Date\npush.v -9.parse\n" +
      PushText("hello") + "callv.v 1\n" + kShowTop + kEnd;
  auto hour = [](std::time_t t) {
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H", std::gmtime(&t));
    return std::string(text);
  };
  const std::time_t before = std::time(nullptr);
  const Played p = Play(room);
  const std::time_t after = std::time(nullptr);
  ASSERT_EQ(p.code, kStopped) << p.out;
  std::vector<std::string> shown = Shown(p.out);
  ASSERT_EQ(shown.size(), 9u) << p.out;
  const std::string now = shown[7];
  EXPECT_TRUE(now.substr(0, 13) == hour(before) || now.substr(0, 13) == hour(after)) << now;
  EXPECT_EQ(now.size(), 24u) << now;
  EXPECT_EQ(now.substr(19), ".000Z") << now;
  shown[7] = "<now>";
  EXPECT_EQ(shown,
            (std::vector<std::string>{"1970-01-01T00:00:00.000Z", "2000-02-29T12:34:56.789Z", "1999-12-31T22:00:00.000Z",
                                      "2000-02-29T23:59:59.999Z", "1999-12-31T00:00:00.000Z", "1970-01-01T00:00:00.000Z",
                                      "1969-12-31T-1:-1:-1.-01Z", "<now>", "0"}))
      << p.out;
}

// Mend: a constructed time past 8.64e15 is NaN, and toISOString of a NaN or infinite time (a
// Number object's is read as well) throws the RangeError instead of searching for its year
// forever. Date called as a function and RegExp throw "unimplemented function".
TEST(BytecodeGame, DateMendsAndUnimplementedNames) {
  const std::string isoOfReceiver = "pushloc.v d\npush.v -9.toISOString\ncallv.v 0\n";
  const std::string room =
      kBegin + NewDate(PushNumber("8640000000000000"), 1) + "pop.v.v local.d\n" + ISOTextOfLocal("d") + kShowTop +
      NewDate(PushNumber("8640000000000001"), 1) + "pop.v.v local.d\n" +
      ShowWhatIsThrown(ISOTextOfLocal("d"), "clipped") +
      // clipping takes the time down to a whole millisecond: -1.5 is -2
      NewDate(PushNumber("-1.5"), 1) + "pop.v.v local.d\n" + ISOTextOfLocal("d") + kShowTop +
      // toISOString with a number as this: 86400000 formats, infinity throws
      PushNumber("86400000") + isoOfReceiver + kShowTop +
      ShowWhatIsThrown(PushNumber("inf") + isoOfReceiver, "infinite") +
      ShowWhatIsThrown("push.i 0\nconv.i.v\ncall.i @@GlobalScope@@ 0\npush.v -9.Date\ncallv.v 0\n", "called") +
      ShowWhatIsThrown(PushText("a+") + "call.i @@GlobalScope@@ 0\npush.v -9.RegExp\ncall.i @@new@@ 2\n", "regexp") +
      kEnd;
  const Played p = Play(room);
  ASSERT_EQ(p.code, kStopped) << p.out;
  EXPECT_EQ(Shown(p.out), (std::vector<std::string>{"275760-09-13T00:00:00.000Z", "RangeError", "NoMessage",
                                                    "1969-12-31T-1:-1:-1.-02Z", "1970-01-02T00:00:00.000Z", "RangeError", "NoMessage",
                                                    "ReferenceError", "unimplemented function", "ReferenceError",
                                                    "unimplemented function"}))
      << p.out;
}

}  // namespace bytecode_game_test
