// Stand-in for the map's wave controller until the zombies' own is built: it holds the wave
// number, the disabled flag and the wave timer (alarm 0), whose end moves on to the next wave.
#include "game/foundation/game_support.h"

GAME_EVENT(obj_spawn_controller, Create_0) {
  trace.Line(1);
  Slot(self, var::wave) = -1;
  Slot(self, var::disabled) = 0;
}

GAME_EVENT(obj_spawn_controller, Alarm_0) {
  trace.Line(1);
  Slot(self, var::wave) = Number(*Slot(self, var::wave)) + 1;
}
