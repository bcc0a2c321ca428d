// The workbench: a survivor beside it opens the crafting overlay at once (its work takes no
// time), and it is never used up, so every order opens the overlay again.
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(event_inherited);

}  // namespace

GAME_EVENT(obj_crafting_table, Create_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  Slot(self, var::interaction_length) = 0;
  Slot(self, var::sprite_rollover_text) = res::spr_crafting_text;
}
