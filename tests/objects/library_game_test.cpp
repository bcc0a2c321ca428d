// The runtime switch as a game meets it: with the header flags of this program's game (0x8D2)
// the entry points exist and nothing of the library does; with 0x8000 the room's code runs on
// the global object and reaches the library: new, instanceof, typeof, for-in, object literals,
// rw's built-ins, the "resource" object, the scripts as functions and "$ERROR"'s report.
#include "tests/objects/bytecode_game_support.h"

namespace library_game_test {

using namespace bytecode_game;

std::string Exists(const char* name) {
  return std::string("push.s \"") + name + "\"\nconv.s.v\ncall.i variable_global_exists 1\n" + kShowTop;
}

const std::map<std::string, std::string> kScripts = {
    {"twice", "pushbltn.v argument0\npush.d 2\nmul.d.v\nret.v\n"},
    {"other", "push.d 0\nconv.d.v\nret.v\n"},
    {"helper@hidden", "push.d 0\nconv.d.v\nret.v\n"},
};

TEST(LibraryGame, SwitchedOffOnlyTheEntryPointsExist) {
  // The entry points resolve (an unresolved name would stop the load) and run.
  const std::string room = kBegin + "push.d 1\nconv.d.v\ncall.i @@typeof@@ 1\n" + kShowTop + Exists("resource") +
                           Exists("twice") + Exists("Object") + Exists("rw") + kEnd;
  const Played p = Play(room, kScripts, 0x8D2);
  ASSERT_EQ(p.code, kStopped) << p.out;
  EXPECT_EQ(Shown(p.out), (std::vector<std::string>{"number", "0", "0", "0", "0"})) << p.out;
}

TEST(LibraryGame, SwitchedOnTheRoomCodeReachesTheLibrary) {
  const std::string room =
      kBegin +
      // typeof Object; o = new Object(); typeof o; o instanceof Object; o instanceof Function
      "push.v global.Object\ncall.i @@typeof@@ 1\n" + kShowTop +
      "push.v global.Object\ncall.i @@new@@ 1\npop.v.v local.o\n"
      "pushloc.v o\ncall.i @@typeof@@ 1\n" + kShowTop +
      "pushloc.v o\npush.v global.Object\ncall.i @@instanceof@@ 2\n" + kShowTop +
      "pushloc.v o\npush.v global.Function\ncall.i @@instanceof@@ 2\n" + kShowTop +
      // for (k in {a: 1, b: 2}): the names, then undefined
      "push.d 2\nconv.d.v\npush.s \"b\"\nconv.s.v\npush.d 1\nconv.d.v\npush.s \"a\"\nconv.s.v\n"
      "call.i @@NewObject@@ 4\ncall.i @@ForInIterator@@ 1\npop.v.v local.it\n"
      "pushloc.v it\ncall.i @@ForInIteratorGetNext@@ 1\n" + kShowTop +
      "pushloc.v it\ncall.i @@ForInIteratorGetNext@@ 1\n" + kShowTop +
      "pushloc.v it\ncall.i @@ForInIteratorGetNext@@ 1\n" + kShowTop +
      "pushloc.v it\ncall.i @@ForInIteratorDelete@@ 1\npopz.v\n" +
      // rw.string(42), called on rw
      "push.v global.rw\npop.v.v local.r\npushloc.v r\npushloc.v r\npush.v -9.string\npush.d 42\nconv.d.v\n"
      "callv.v 1\n" + kShowTop +
      // resource.twice, resource.other, resource.room0
      "push.v global.resource\npush.v -9.twice\n" + kShowTop +
      "push.v global.resource\npush.v -9.other\n" + kShowTop +
      "push.v global.resource\npush.v -9.room0\n" + kShowTop +
      // twice(21) as a function of the global object; a script named with "@" is none
      "call.i @@NewObject@@ 0\npush.v global.twice\npush.d 21\nconv.d.v\ncallv.v 1\n" + kShowTop +
      // the room's self is the global object: this.twice is the script's function, this.rw an object
      "push.s \"twice\"\nconv.s.v\ncall.i @@This@@ 0\npushv.v -10\ncall.i @@typeof@@ 1\n" + kShowTop +
      "push.s \"helper@hidden\"\nconv.s.v\ncall.i @@This@@ 0\npushv.v -10\ncall.i @@typeof@@ 1\n" + kShowTop +
      "call.i @@This@@ 0\npush.v -9.rw\ncall.i @@typeof@@ 1\n" + kShowTop +
      // Object.keys({x: 1}).length
      "push.d 1\nconv.d.v\npush.s \"x\"\nconv.s.v\ncall.i @@NewObject@@ 2\npop.v.v local.k\n"
      "push.v global.Object\npush.v global.Object\npush.v -9.keys\npushloc.v k\ncallv.v 1\npush.v -9.length\n" +
      kShowTop + kEnd;
  const Played p = Play(room, kScripts);
  ASSERT_EQ(p.code, kStopped) << p.out;
  std::vector<std::string> shown = Shown(p.out);
  ASSERT_EQ(shown.size(), 16u) << p.out;
  // The for-in names come in the property list's order.
  std::sort(shown.begin() + 4, shown.begin() + 6);
  // Scripts are numbered in name order: helper@hidden 0, other 1, twice 2.
  EXPECT_EQ(shown, (std::vector<std::string>{"function", "object", "1", "0", "a", "b", "undefined", "42", "2", "1",
                                             "0", "42", "function", "undefined", "object", "1"}))
      << p.out;
}

// Mend: the room's code runs on the global object, which is no game instance: a built-in that
// acts on its self gets none (instance_destroy destroys nothing) rather than the global object.
TEST(LibraryGame, BuiltinsInTheRoomCodeGetNoInstance) {
  const std::string room = kBegin + "call.i instance_destroy 0\npopz.v\ncall.i @@This@@ 0\ncall.i @@typeof@@ 1\n" +
                           kShowTop + Say("went on") + kEnd;
  const Played p = Play(room);
  ASSERT_EQ(p.code, kStopped) << p.out;
  EXPECT_EQ(Shown(p.out), (std::vector<std::string>{"object", "went on"})) << p.out;
}

TEST(LibraryGame, ErrorReportsTheTestFailure) {
  const std::string room = kBegin + "push.s \"the check failed\"\nconv.s.v\ncall.i $ERROR 1\npopz.v\n" +
                           Say("went on") + kEnd;
  const Played p = Play(room);
  EXPECT_NE(p.out.find("the check failed"), std::string::npos) << p.out;
  EXPECT_EQ(p.out.find("went on"), std::string::npos) << p.out;
  EXPECT_NE(p.code, kStopped);
}

}  // namespace library_game_test

// The Array, error-kind and JSON libraries from assembled bytecode in a game whose header
// switches the runtime on: array literals and their methods, the Array constructor, callbacks
// that are script functions, exceptions thrown by natives and by callbacks caught in the room's
// code, JSON.parse of a nested document and its SyntaxError.
namespace library_game_test {

using bytecode_game_test::kBegin;
using bytecode_game_test::kEnd;
using bytecode_game_test::kShowTop;
using bytecode_game_test::Play;
using bytecode_game_test::Played;
using bytecode_game_test::Say;
using bytecode_game_test::Shown;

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

}  // namespace library_game_test
