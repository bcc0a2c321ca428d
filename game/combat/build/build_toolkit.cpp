// The engineer's build toolkit as far as the survivors' orders need it: closing it removes it.
// Stands in until the build tools arrive with their menu.
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(instance_destroy);

}  // namespace

GAME_EVENT(obj_build_toolkit, Other_10) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_instance_destroy);
}
