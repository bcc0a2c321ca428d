// Date and RegExp from assembled bytecode in a game whose header switches the script-object
// runtime on, played by the bare runner: the constructor's three forms with their ISO texts, the
// departures kept (junk dates are 0, negative time fields before 1970), the clipped and
// non-finite times' RangeErrors, and the names that throw "unimplemented function".
#include <ctime>
#include <string>
#include <vector>

#include "tests/objects/bytecode_game_support.h"

namespace date_game_test {

using namespace bytecode_game;

std::string PushText(const std::string& text) { return "push.s \"" + text + "\"\nconv.s.v\n"; }
std::string PushNumber(const std::string& number) { return "push.d " + number + "\nconv.d.v\n"; }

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
TEST(DateGame, ConstructionAndISOText) {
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
TEST(DateGame, MendsAndUnimplementedNames) {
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

}  // namespace date_game_test
