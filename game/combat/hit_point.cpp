// The mark a ray leaves where a wall or a closed door stopped it: it lives until the next step
// begins, shown as a small red ring while debugging.
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(effect_create_above);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);

constexpr double kRing = 1;   // ef_ring
constexpr double kRed = 255;  // c_red

}  // namespace

GAME_EVENT(obj_hit_point, Step_1) {
  trace.Line(1);
  // Unset until the debug object runs: off.
  if (Number(*Global(var::debug)) > 0.5)
    CallBuiltin(self, other, builtin_effect_create_above, {kRing, GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y), 0.2, kRed});
  trace.Line(2);
  CallBuiltin(self, other, builtin_instance_destroy);
}
