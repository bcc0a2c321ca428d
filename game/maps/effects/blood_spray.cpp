// The spray of a bullet hit: a random frame of the spray flies off at 2 pixels a step and fades
// in fifths as its alarm runs down, gone after 5 steps. The creator turns it.
#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(irandom);
GAME_BUILTIN(sprite_get_number);
GAME_BUILTIN(draw_sprite_ext);
GAME_BUILTIN_VAR(sprite_index);
GAME_BUILTIN_VAR(image_index);
GAME_BUILTIN_VAR(image_angle);
GAME_BUILTIN_VAR(speed);
GAME_BUILTIN_VAR(alarm);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);

constexpr double kLife = 5;  // steps
constexpr double kWhite = 16777215;

}  // namespace

GAME_EVENT(obj_blood_spray, Create_0) {
  trace.Line(1);
  const GameValue frames = CallBuiltin(self, other, builtin_sprite_get_number, {GetBuiltin(self, builtin_sprite_index)});
  SetBuiltin(self, builtin_image_index, CallBuiltin(self, other, builtin_irandom, {Number(frames) - 1}));
  SetBuiltin(self, builtin_speed, 2);
  Value life = Value::MakeReal(kLife);
  Variable_SetValue(self, builtin_alarm.id, 0, &life);
}

GAME_EVENT(obj_blood_spray, Draw_0) {
  trace.Line(1);
  GameValue left;
  Variable_GetValue(self, builtin_alarm.id, 0, &*left);
  CallBuiltin(self, other, builtin_draw_sprite_ext,
              {GetBuiltin(self, builtin_sprite_index), GetBuiltin(self, builtin_image_index), GetBuiltin(self, builtin_x),
               GetBuiltin(self, builtin_y), 1, 1, GetBuiltin(self, builtin_image_angle), kWhite, Number(left) / kLife});
}

GAME_EVENT(obj_blood_spray, Alarm_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_instance_destroy);
}
