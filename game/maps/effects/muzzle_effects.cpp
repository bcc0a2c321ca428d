// What a shot leaves at the muzzle: the flare plays its frames once, fading by frame, and the
// flash is an invisible marker for a fifth of a second; the lighting lights up both.
#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(instance_destroy);
GAME_BUILTIN_VAR(image_alpha);
GAME_BUILTIN_VAR(image_index);
GAME_BUILTIN_VAR(image_number);
GAME_BUILTIN_VAR(room_speed);
GAME_BUILTIN_VAR(alarm);

}  // namespace

// Frames 0 to 3 of four show at alpha 1, 0.8, 0.6 and 0.4.
GAME_EVENT(obj_gun_flare_effect, Step_0) {
  trace.Line(1);
  const double frame = Number(GetBuiltin(self, builtin_image_index)), frames = Number(GetBuiltin(self, builtin_image_number));
  SetBuiltin(self, builtin_image_alpha, 1 - frame / (frames + 1));
}

GAME_EVENT(obj_gun_flare_effect, Other_7) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_instance_destroy);
}

GAME_EVENT(obj_gun_flash_effect, Create_0) {
  trace.Line(1);
  Value steps = Value::MakeReal(Number(GetBuiltin(self, builtin_room_speed)) * 0.2);
  Variable_SetValue(self, builtin_alarm.id, 0, &steps);
}

GAME_EVENT(obj_gun_flash_effect, Alarm_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_instance_destroy);
}
