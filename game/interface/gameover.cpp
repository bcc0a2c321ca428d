// Stand-in for the mission-end watcher until the mission interface builds its own: the mission
// controller makes one per map, and whatever finishes the mission (an escape car leaving the room,
// the tutorial's skip) sets its alarm 1, which ends the mission as won.
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(room_goto);
GAME_BUILTIN_VAR(room);

}  // namespace

// The mission is won: the tutorial hands over to the campaign's first room with the run's working
// files cleared and the achievements' rewards credited; any other map goes to the win screen.
GAME_EVENT(obj_gameover, Alarm_1) {
  trace.Line(1);
  if (CompareConstant(GetBuiltin(self, builtin_room), res::r_map_tutorial) == 0) {
    trace.Line(2);
    CallScript(self, other, res::clear_all_files);
    CallScript(self, other, res::ach_get_bonus);
    CallBuiltin(self, other, builtin_room_goto, {res::r_nmap_craft});
    return;
  }
  trace.Line(3);
  CallBuiltin(self, other, builtin_room_goto, {res::rm_win});
}
