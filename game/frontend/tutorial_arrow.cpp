// The pointing arrow the tutorials place on the map: at a fixed place or following an anchor
// (an instance, or the first instance of an object), for a time or until it is removed.
#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(instance_create);
GAME_BUILTIN(instance_exists);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(draw_self);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(image_speed);
GAME_BUILTIN_VAR(image_angle);
GAME_BUILTIN_VAR(room_speed);
GAME_BUILTIN_VAR(alarm);

constexpr double kNoone = -4;

}  // namespace

// (anchor, dx, dy, angle [, seconds]); without seconds the arrow stays until it is removed.
GAME_SCRIPT(arrow_create) {
  const GameValue anchor = Argument(argc, args, 0), dx = Argument(argc, args, 1), dy = Argument(argc, args, 2);
  trace.Line(1);
  double life = -1;
  if (argc >= 5) life = Number(GetBuiltin(self, builtin_room_speed)) * Number(*args[4]);
  trace.Line(2);
  const GameValue arrow = CallBuiltin(self, other, builtin_instance_create, {dx, dy, res::obj_tutorial_arrow});
  trace.Line(3);
  CInstance* made = Instance_Lookup(Target(arrow));
  if (!made) return result;
  Slot(made, var::dx) = dx;
  Slot(made, var::dy) = dy;
  SetBuiltin(made, builtin_image_angle, Argument(argc, args, 3));
  Slot(made, var::parent) = anchor;
  // A negative time sets no alarm.
  Value steps = Value::MakeReal(life);
  Variable_SetValue(made, builtin_alarm.id, 0, &steps);
  return result;
}

GAME_EVENT(obj_tutorial_arrow, Create_0) {
  trace.Line(1);
  SetBuiltin(self, builtin_image_speed, 0.3);
  Slot(self, var::parent) = kNoone;
  Slot(self, var::dx) = 0;
  Slot(self, var::dy) = 0;
}

GAME_EVENT(obj_tutorial_arrow, Alarm_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_instance_destroy);
}

// Drawn after every instance's Draw, at its anchor's place of this frame; an arrow whose anchor
// is gone is drawn once more where it was and removed.
GAME_EVENT(obj_tutorial_arrow, Draw_73) {
  const GameValue anchor = GameValue::CopyOf(*Slot(self, var::parent));
  trace.Line(1);
  if (CompareConstant(anchor, kNoone) != 0) {
    trace.Line(2);
    if (Truth(CallBuiltin(self, other, builtin_instance_exists, {anchor}))) {
      SetBuiltin(self, builtin_x, Number(BuiltinOf(Target(anchor), builtin_x)) + Number(*Slot(self, var::dx)));
      SetBuiltin(self, builtin_y, Number(BuiltinOf(Target(anchor), builtin_y)) + Number(*Slot(self, var::dy)));
    } else {
      CallBuiltin(self, other, builtin_instance_destroy);
    }
  } else {
    trace.Line(3);
    SetBuiltin(self, builtin_x, GameValue::CopyOf(*Slot(self, var::dx)));
    SetBuiltin(self, builtin_y, GameValue::CopyOf(*Slot(self, var::dy)));
  }
  trace.Line(4);
  CallBuiltin(self, other, builtin_draw_self);
}
