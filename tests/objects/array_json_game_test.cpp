// The Array, error-kind and JSON libraries from assembled bytecode in a game whose header
// switches the runtime on: array literals and their methods, the Array constructor, callbacks
// that are script functions, exceptions thrown by natives and by callbacks caught in the room's
// code, JSON.parse of a nested document and its SyntaxError.
#include "tests/objects/bytecode_game_support.h"

namespace array_json_game_test {

using bytecode_game::kBegin;
using bytecode_game::kEnd;
using bytecode_game::kShowTop;
using bytecode_game::Play;
using bytecode_game::Played;
using bytecode_game::Say;
using bytecode_game::Shown;

// object.method(arguments): the receiver twice (this, then the member read), the arguments'
// code pushing the last argument first, then the call.
std::string Call(const std::string& object, const std::string& method, const std::string& arguments = "",
                 int count = 0) {
  return "pushloc.v " + object + "\npushloc.v " + object + "\npush.v -9." + method + "\n" + arguments +
         "callv.v " + std::to_string(count) + "\n";
}
std::string Number(double d) { return "push.d " + std::to_string(d) + "\nconv.d.v\n"; }
std::string Text(const std::string& t) { return "push.s \"" + t + "\"\nconv.s.v\n"; }
// A global constructor into a local.
std::string Global(const std::string& name, const std::string& local) {
  return "call.i @@GlobalScope@@ 0\npush.v -9." + name + "\npop.v.v local." + local + "\n";
}
// try { code } catch (e) { show e.name; show e.message }, or show e itself.
std::string Caught(const std::string& label, const std::string& code, bool members = true) {
  return "push.i -1\nconv.i.v\npush.i @" + label + "\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n" + code +
         Say("not reached") + "b " + label + "_done\n" + label + ":\n" +
         "call.i @@try_unhook@@ 0\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\npop.v.v local.e\n" +
         (members ? "pushloc.v e\npush.v -9.name\n" + kShowTop + "pushloc.v e\npush.v -9.message\n" + kShowTop
                  : "pushloc.v e\n" + kShowTop) +
         label + "_done:\n";
}

TEST(LibraryGame, ArrayLiteralsAndTheirMethods) {
  const std::map<std::string, std::string> scripts = {
      {"twice", "pushbltn.v argument0\npush.d 2\nmul.d.v\nret.v\n"},
      {"shout", Say("compared") + "push.d 7\nconv.d.v\ncall.i @@throw@@ 1\npopz.v\npush.d 0\nconv.d.v\nret.v\n"},
  };
  // Scripts are numbered in name order.
  const std::string shout = "push.i 100000\nconv.i.v\ncall.i @@script_ref@@ 1\n";
  const std::string twice = "push.i 100001\nconv.i.v\ncall.i @@script_ref@@ 1\n";
  const std::string room =
      kBegin +
      // arr = [3, 1, 2]; arr.sort(); arr.join("-")
      Number(2) + Number(1) + Number(3) + "call.i @@NewArray@@ 3\npop.v.v local.arr\n" + Call("arr", "sort") +
      "popz.v\n" + Call("arr", "join", Text("-"), 1) + kShowTop +
      // arr.push(4); arr.map(twice).join(); arr.indexOf(2)
      Call("arr", "push", Number(4), 1) + kShowTop + Call("arr", "map", twice, 1) + "pop.v.v local.m\n" +
      Call("m", "join") + kShowTop + Call("arr", "indexOf", Number(2), 1) + kShowTop +
      // [x, , y]-like: arr.length = 6 leaves undefined elements; join keeps their separators
      Number(6) + "pushloc.v arr\npop.v.v -9.length\n" + Call("arr", "join") + kShowTop +
      // Array(3).length through the global constructor
      Global("Array", "A") + "call.i @@GlobalScope@@ 0\npushloc.v A\n" + Number(3) + "callv.v 1\n" +
      "push.v -9.length\n" + kShowTop +
      // new Array(16777217): RangeError
      Caught("big", "call.i @@GlobalScope@@ 0\npushloc.v A\n" + Number(16777217) + "callv.v 1\npopz.v\n") +
      // [].reduce(twice): TypeError NoMessage
      "call.i @@NewArray@@ 0\npop.v.v local.empty\n" + Caught("reduce", Call("empty", "reduce", twice, 1) + "popz.v\n") +
      // a comparison that throws stops the sort at once
      Caught("sort", Call("arr", "sort", shout, 1) + "popz.v\n", false) + kEnd;
  const Played p = Play(room, scripts);
  ASSERT_EQ(p.code, kStopped) << p.out;
  EXPECT_EQ(Shown(p.out), (std::vector<std::string>{"1-2-3", "4", "2,4,6,8", "1", "1,2,3,4,,", "3", "RangeError",
                                                    "Invalid array length", "TypeError", "NoMessage", "compared",
                                                    "7"}))
      << p.out;
}

TEST(LibraryGame, JsonParseOfANestedDocumentAndItsSyntaxError) {
  const std::string document = R"({\"a\": 1, \"b\": {\"c\": \"x\", \"d\": [1, 2]}, \"e\": null})";
  const std::string room =
      kBegin + Global("JSON", "json") + Call("json", "parse", Text(document), 1) + "pop.v.v local.doc\n" +
      "pushloc.v doc\npush.v -9.b\npush.v -9.c\n" + kShowTop + "pushloc.v doc\npush.v -9.a\n" + kShowTop +
      "pushloc.v doc\npush.v -9.b\npush.v -9.d\n" + kShowTop + "pushloc.v doc\npush.v -9.e\n" + kShowTop +
      Caught("syntax", Call("json", "parse", Text(R"({\"a\":1} x)"), 1) + "popz.v\n") +
      // the error's toString, and instanceof SyntaxError and Error
      "pushloc.v e\npushloc.v e\npush.v -9.toString\ncallv.v 0\n" + kShowTop + Global("SyntaxError", "S") +
      Global("Error", "E") + "pushloc.v e\npushloc.v S\ncall.i @@instanceof@@ 2\n" + kShowTop +
      "pushloc.v e\npushloc.v E\ncall.i @@instanceof@@ 2\n" + kShowTop +
      Call("json", "stringify", Number(5), 1) + kShowTop + kEnd;
  const Played p = Play(room);
  ASSERT_EQ(p.code, kStopped) << p.out;
  EXPECT_EQ(Shown(p.out),
            (std::vector<std::string>{"x", "1", "0", "undefined", "SyntaxError",
                                      "JSON.parse - unexpected non-whitespace character at pos 8 of input",
                                      "SyntaxError: JSON.parse - unexpected non-whitespace character at pos 8 of input",
                                      "1", "1", "5"}))
      << p.out;
}

}  // namespace array_json_game_test
