// Assembled bytecode in a game whose header switches the script-object runtime on, played by the
// bare runner: members by name (target -9) and by key (target -10), calls through function
// values, throws caught frames away, finally blocks that throw again, a native calling a script
// that throws, and the report of an exception nothing catches.
#include "tests/objects/bytecode_game_support.h"

namespace bytecode_game_test {

using namespace bytecode_game;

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
