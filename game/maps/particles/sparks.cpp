// Sparks and blood mist: one shared particle system (obj_parts), sparks that emit into it for a
// few steps, and the two particle types a spark can be given to emit.
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(instance_exists);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(irandom);
GAME_BUILTIN(part_system_create);
GAME_BUILTIN(part_system_destroy);
GAME_BUILTIN(part_system_depth);
GAME_BUILTIN(part_particles_create);
GAME_BUILTIN(part_type_create);
GAME_BUILTIN(part_type_shape);
GAME_BUILTIN(part_type_sprite);
GAME_BUILTIN(part_type_size);
GAME_BUILTIN(part_type_colour1);
GAME_BUILTIN(part_type_alpha2);
GAME_BUILTIN(part_type_life);
GAME_BUILTIN(part_type_speed);
GAME_BUILTIN(part_type_direction);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);

constexpr double kShapeSpark = 9;  // pt_shape_spark
constexpr double kYellow = 65535;

double Var(CInstance* self, int slot) { return Number(*Slot(self, slot)); }

// A fresh particle type for the caller, kept in its my_pt.
GameValue NewType(CInstance* self, CInstance* other) {
  Slot(self, var::my_pt) = CallBuiltin(self, other, builtin_part_type_create);
  return GameValue::CopyOf(*Slot(self, var::my_pt));
}

}  // namespace

// (direction): yellow sparks within 15 degrees of it.
GAME_SCRIPT(init_spark_part) {
  const double d = Number(Argument(argc, args, 0));
  trace.Line(1);
  const GameValue type = NewType(self, other);
  CallBuiltin(self, other, builtin_part_type_shape, {type, kShapeSpark});
  CallBuiltin(self, other, builtin_part_type_size, {type, 0.05, 0.05, 0, 0});
  CallBuiltin(self, other, builtin_part_type_colour1, {type, kYellow});
  CallBuiltin(self, other, builtin_part_type_alpha2, {type, 1, 0.4});
  CallBuiltin(self, other, builtin_part_type_life, {type, 2, 3});
  CallBuiltin(self, other, builtin_part_type_speed, {type, 2, 3, -0.03, 0});
  CallBuiltin(self, other, builtin_part_type_direction, {type, d - 15, d + 15, 0, 0});
  return result;
}

// (direction): blood cells within 5 degrees of it, each showing a random frame.
GAME_SCRIPT(init_blood_part) {
  const double d = Number(Argument(argc, args, 0));
  trace.Line(1);
  const GameValue type = NewType(self, other);
  CallBuiltin(self, other, builtin_part_type_sprite, {type, res::spr_eritrocite, 0, 0, 1});
  CallBuiltin(self, other, builtin_part_type_alpha2, {type, 0.2, 0.7});
  CallBuiltin(self, other, builtin_part_type_life, {type, 3, 5});
  CallBuiltin(self, other, builtin_part_type_speed, {type, 8, 10, -0.03, 0});
  CallBuiltin(self, other, builtin_part_type_direction, {type, d - 5, d + 5, 0, 5});
  return result;
}

GAME_EVENT(obj_parts, Create_0) {
  trace.Line(1);
  Slot(self, var::ps) = CallBuiltin(self, other, builtin_part_system_create);
  CallBuiltin(self, other, builtin_part_system_depth, {GameValue::CopyOf(*Slot(self, var::ps)), -5});
}

GAME_EVENT(obj_parts, Other_5) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_part_system_destroy, {GameValue::CopyOf(*Slot(self, var::ps))});
}

GAME_EVENT(obj_spark, Create_0) {
  trace.Line(1);
  Slot(self, var::cnt) = 0;
  Slot(self, var::parts) = 1;
  Slot(self, var::life) = 10;
}

// Emits into the shared system for life + 1 steps, then ends; with no shared system there is
// nothing to emit into, and the spark ends at once.
GAME_EVENT(obj_spark, Step_0) {
  trace.Line(1);
  if (!Truth(CallBuiltin(self, other, builtin_instance_exists, {res::obj_parts}))) {
    CallBuiltin(self, other, builtin_instance_destroy);
    return;
  }
  trace.Line(2);
  const double px = Number(GetBuiltin(self, builtin_x)) + Number(CallBuiltin(self, other, builtin_irandom, {4})) - 2;
  const double py = Number(GetBuiltin(self, builtin_y)) + Number(CallBuiltin(self, other, builtin_irandom, {4})) - 2;
  CallBuiltin(self, other, builtin_part_particles_create,
              {SlotOf(res::obj_parts, var::ps), px, py, GameValue::CopyOf(*Slot(self, var::my_pt)), GameValue::CopyOf(*Slot(self, var::parts))});
  trace.Line(3);
  Slot(self, var::cnt) = Var(self, var::cnt) + 1;
  if (CompareConstant(*Slot(self, var::cnt), Var(self, var::life)) > 0) CallBuiltin(self, other, builtin_instance_destroy);
}
