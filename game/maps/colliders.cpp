// Every obstacle of a map descends from abs_collider; its flag ignore tells the grid code that
// the obstacle no longer blocks (an open door, a window broken through).
#include "game/foundation/game_support.h"

GAME_EVENT(abs_collider, Create_0) {
  trace.Line(1);
  Slot(self, var::ignore) = 0;
}
