// Loose objects (a stool) that overlap a wall, a piece of furniture or an interactive object are
// pushed one pixel a step away from it until they are clear.
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(point_direction);
GAME_BUILTIN(move_outside_all);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);

}  // namespace

GAME_EVENT(abs_effect_collider, Collision_abs_collider) {
  trace.Line(1);
  const GameValue towards = CallBuiltin(self, other, builtin_point_direction,
                                        {GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y), GetBuiltin(other, builtin_x),
                                         GetBuiltin(other, builtin_y)});
  CallBuiltin(self, other, builtin_move_outside_all, {Number(towards) + 180, 1});
}
