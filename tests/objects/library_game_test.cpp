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
