// What every object a survivor can work at starts with (one interaction of one step, no bar),
// and the doors: closed, inside the walled area, with no script to run when used.
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(event_inherited);

}  // namespace

GAME_EVENT(abs_interactive, Create_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  Slot(self, var::interactions_maximum) = 1;
  Slot(self, var::interactions_remaining) = 1;
  Slot(self, var::interaction_length) = 1;
  Slot(self, var::auto_repeat) = 0;
  Slot(self, var::sprite_rollover_text) = -1;
  Slot(self, var::visual_dx) = 0;
  Slot(self, var::visual_dy) = 0;
  Slot(self, var::disabled) = 0;
}

GAME_EVENT(obj_door, Create_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  Slot(self, var::ignore) = 0;
  Slot(self, var::interaction_length) = 30;
  Slot(self, var::type) = 0;
  Slot(self, var::outside) = 0;
  Slot(self, var::special_action) = -1;
}
