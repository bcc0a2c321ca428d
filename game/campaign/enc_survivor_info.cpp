// The encounter screen's record of one squad member between missions: it gets its weapon-info
// map when made. The rest of the record is the encounter screen's.
#include "game/foundation/game_support.h"

GAME_EVENT(obj_enc_survivor_info, Create_0) {
  trace.Line(1);
  Slot(self, var::weapon_info) = CallScript(self, other, res::weapon_create_info);
}
