// The faint pane a room places beside a window: drawn by the engine where it stands, a little
// fainter than its placement made it.
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN_VAR(image_alpha);

}  // namespace

GAME_EVENT(obj_window_effect, Create_0) {
  trace.Line(1);
  SetBuiltin(self, builtin_image_alpha, Number(GetBuiltin(self, builtin_image_alpha)) * 0.9);
}
