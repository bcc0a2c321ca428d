// Stands in for the skills screen's buttons until that screen is built: a button knows its skill
// (set by the menu that makes it) and whether it is one of the class's two.
#include "game/foundation/game_support.h"

GAME_EVENT(obj_skilldex_button, Create_0) {
  trace.Line(1);
  Slot(self, var::skill) = -1;
  Slot(self, var::hover) = 0;
  Slot(self, var::is_bonus_skill) = 0;
}
