// Stands in for the pause screen until it is built with its buttons: it keeps the frozen screen
// and the freeze the interface controller made for it, holds the mouse while it is up, and frees
// the frozen screen when it goes. Ending the freeze is the controller's (its pause toggle).
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(surface_exists);
GAME_BUILTIN(surface_free);

constexpr double kNoone = -4;

}  // namespace

GAME_EVENT(obj_pause, Create_0) {
  trace.Line(1);
  Slot(self, var::sur) = kNoone;
  Slot(self, var::over) = 1;
  Global(var::mouse_over) = 1;
}

GAME_EVENT(obj_pause, Step_0) {
  trace.Line(1);
  Global(var::mouse_over) = 1;
}

GAME_EVENT(obj_pause, Destroy_0) {
  trace.Line(1);
  const GameValue surface = GameValue::CopyOf(*Slot(self, var::sur));
  if (Truth(CallBuiltin(self, other, builtin_surface_exists, {surface}))) CallBuiltin(self, other, builtin_surface_free, {surface});
  Global(var::mouse_over) = 0;
}
