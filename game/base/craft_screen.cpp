// Stands in for the crafting screen's controller until that screen is built: it holds the price of
// what the pointer is over, cleared at its creation and at every begin step.
#include "game/foundation/game_support.h"

GAME_EVENT(obj_craft_controller, Create_0) {
  trace.Line(1);
  Slot(self, var::components_required) = 0;
}

GAME_EVENT(obj_craft_controller, Step_1) {
  trace.Line(1);
  Slot(self, var::components_required) = 0;
}
