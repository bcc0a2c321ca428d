// The common zombie: a mover of the zombies' speed that gets in through windows, neither stunned,
// poisoned nor slowed. Its kind, its statistics and its step come with the zombies' own code.
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(event_inherited);

constexpr double kCommonSpeed = 0.25;

}  // namespace

GAME_EVENT(obj_zombie, Create_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  Slot(self, var::velocity) = kCommonSpeed;
  Slot(self, var::entry_point) = res::obj_window;
  trace.Line(3);
  // Not stunned, poisoned or slowed: the mover's step reads these.
  Slot(self, var::is_stun) = 0;
  Slot(self, var::is_poisoned) = 0;
  Slot(self, var::is_slowdown) = 0;
}

GAME_EVENT(obj_zombie, Step_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
}
