// Stands in for the encounter screen's pause menu until the pause screens come: it only closes on
// Escape and gives the screen its input back, unless a result window still holds it.
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(instance_exists);

}  // namespace

GAME_EVENT(obj_pause_encounters, KeyPress_27) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_instance_destroy);
  trace.Line(2);
  if (!Truth(CallBuiltin(self, other, builtin_instance_exists, {res::obj_window_encounters_simple})))
    SetSlotOf(res::obj_encounters, var::disabled, 0);
}
