// The String, Number, Boolean and Math library played from assembled bytecode in a game whose
// header switches the script-object runtime on: methods called on primitives (wrapped with
// ToObject), strings indexed, numbers formatted, Math and the constructors found on the global
// object, and the mends of replace, toString with a radix and toFixed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/objects/bytecode_game_support.h"

namespace string_number_game_test {

using namespace bytecode_game;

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
TEST(StringNumberGame, StringAndNumberMethodsOnPrimitives) {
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

// The library's constructors and Math found on the global object (the global scope's members):
// Math.round's ties to even and its NaN, pow, fromCharCode's surrogate pair, new String.
TEST(StringNumberGame, MathAndConstructorsFromTheGlobalObject) {
  const std::string global = "call.i @@GlobalScope@@ 0\n";
  auto onGlobal = [&](const std::string& object, const std::string& method, const std::string& args, int argc) {
    return global + "push.v -9." + object + "\n" + global + "push.v -9." + object + "\npush.v -9." + method + "\n" +
           args + "callv.v " + std::to_string(argc) + "\n";
  };
  const std::string undefined = "call.i @@NewObject@@ 0\npush.v -9.missing\n";
  const std::string room =
      kBegin + onGlobal("Math", "round", PushNumber("2.5"), 1) + kShowTop +
      onGlobal("Math", "round", PushNumber("-0.5"), 1) + kShowTop + onGlobal("Math", "round", undefined, 1) + kShowTop +
      onGlobal("Math", "pow", PushNumber("3") + PushNumber("-2"), 2) + kShowTop +
      onGlobal("String", "fromCharCode", PushNumber("56832") + PushNumber("55357"), 2) + "push.v -9.length\n" +
      kShowTop +
      // new String("ab"): its length and its index 1
      PushText("ab") + global + "push.v -9.String\ncall.i @@new@@ 2\npop.v.v local.s\n" +
      "pushloc.v s\npush.v -9.length\n" + kShowTop + "push.d 1\nconv.d.v\npushloc.v s\npushv.v -10\n" + kShowTop + kEnd;
  const Played p = Play(room);
  ASSERT_EQ(p.code, kStopped) << p.out;
  EXPECT_EQ(Shown(p.out), (std::vector<std::string>{"2", "0", "-2147483648", "-8", "2", "2", "b"})) << p.out;
}

// The mends, seen from bytecode: replace's text grows past 32768 bytes; toString(3) of 0.5 stops
// at its 1280-byte buffer; toFixed on an object without "[[PrimitiveValue]]" throws a TypeError
// that a handler catches.
TEST(StringNumberGame, StringAndNumberMends) {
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

}  // namespace string_number_game_test
