// The squad's start points: each belongs to a map entry (its group), 0 unless the room's creation
// code says otherwise; the mission controller's room start places the squad on the chosen group.
#include "game/foundation/game_support.h"

GAME_EVENT(obj_soldier_spawn, Create_0) {
  trace.Line(1);
  Slot(self, var::type_index) = 0;
}
