// The persistent data object made in the main menu: it fills the game's tables when it is made.
#include "game/foundation/game_support.h"

GAME_EVENT(obj_data, Create_0) {
  trace.Line(1);
  CallScript(self, other, res::tutorial_define_texts);
}
