// The fixture game's hand-written code: the box's Create event, the script its creation code
// calls (which notes what it was given), and the room's own creation code.
#include "tests/game_fixture/fixture_handlers.h"

#include "engine/core/script_arguments.h"

std::vector<FixtureCall> FixtureCalls;
std::vector<std::string> FixtureOrder;

GAME_EVENT(obj_box, Create_0) {
  trace.Line(1);
  Slot(self, var::seen) = 1;
  Slot(self, var::amount) = 10;
  FixtureOrder.push_back("create");
}

GAME_SCRIPT(remember) {
  trace.Line(1);
  FixtureCall call;
  for (int i = 0; i < argc; ++i) call.arguments.push_back(GameValue::CopyOf(*args[i]));
  call.blockCount = CurrentArguments.count;
  call.traceName = TraceStackHead && TraceStackHead->previous ? TraceStackHead->previous->name : "";
  FixtureCalls.push_back(std::move(call));
  FixtureOrder.push_back("remember");
  result.SetReal(99);
  return result;
}

GAME_ROOM(r_only) {
  trace.Line(1);
  FixtureOrder.push_back("room");
}
