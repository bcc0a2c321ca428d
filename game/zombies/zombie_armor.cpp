// The armoured zombie: it comes in through doors and forces them open as it walks into them. Its
// balance values, sprites and attacks come with the zombie kinds.
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(event_inherited);

constexpr double kArmouredSpeed = 0.25;

}  // namespace

GAME_EVENT(obj_zombie_armor, Create_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  Slot(self, var::velocity) = kArmouredSpeed;
  Slot(self, var::entry_point) = res::obj_door;
}
