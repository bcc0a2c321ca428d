// The popup marker: a picture of spr_popup hanging 20 pixels above a character, following it for
// four seconds and then fading out over 34 steps. Drawn in Draw End only, above the HUD.
#include <cmath>

#include "game/foundation/game_support.h"
#include "game/grid/grid_support.h"

namespace {

using grid::Own;

GAME_BUILTIN(instance_exists);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(draw_sprite_ext);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(sprite_index);
GAME_BUILTIN_VAR(image_index);
GAME_BUILTIN_VAR(image_speed);
GAME_BUILTIN_VAR(room_speed);

constexpr double kAbove = 20;
constexpr double kOpaqueSeconds = 4;
constexpr double kFade = 0.03;
constexpr double kWhite = 16777215;
// Once its owner is gone the marker's age jumps far past the opaque phase (10000 steps at 30 a second).
constexpr double kOrphanAge = 10000, kOrphanSpeed = 30;

}  // namespace

GAME_EVENT(obj_popup, Create_0) {
  trace.Line(1);
  SetBuiltin(self, builtin_image_speed, 0);
  Slot(self, var::owner) = -1;
  Slot(self, var::live) = 0;
  Slot(self, var::al) = 1;
}

// After the owner has moved in its own step.
GAME_EVENT(obj_popup, Step_2) {
  trace.Line(1);
  const GameValue owner = Own(self, var::owner);
  const double speed = Number(GetBuiltin(self, builtin_room_speed));
  if (Truth(CallBuiltin(self, other, builtin_instance_exists, {owner}))) {
    SetBuiltin(self, builtin_x, BuiltinOf(Target(owner), builtin_x));
    SetBuiltin(self, builtin_y, Number(BuiltinOf(Target(owner), builtin_y)) - kAbove);
  } else {
    Slot(self, var::live) = speed / kOrphanSpeed * kOrphanAge;
  }
  trace.Line(2);
  Slot(self, var::live) = Number(Own(self, var::live)) + 1;
  if (CompareConstant(Own(self, var::live), kOpaqueSeconds * speed) > 0) Slot(self, var::al) = Number(Own(self, var::al)) - kFade;
  trace.Line(3);
  if (CompareConstant(Own(self, var::al), 0) < 0) CallBuiltin(self, other, builtin_instance_destroy);
}

// Nothing in the Draw pass: the sprite is drawn in Draw End only.
GAME_EVENT(obj_popup, Draw_73) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_draw_sprite_ext,
              {GetBuiltin(self, builtin_sprite_index), std::trunc(Number(GetBuiltin(self, builtin_image_index))),
               GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y), 1, 1, 0, kWhite, Own(self, var::al)});
}
