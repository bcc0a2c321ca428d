// Area damage and the explosive barrels. An explosion destroys the explodables near its centre (so
// each of them blasts in turn, before the explosion goes on) and takes hit points from everything
// else by distance. A barrel blasts when it is destroyed.
#include <cmath>

#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "game/combat/combat_support.h"

namespace {

using namespace combat;

GAME_BUILTIN(event_inherited);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(instance_exists);
GAME_BUILTIN(instance_number);
GAME_BUILTIN(irandom_range);
GAME_BUILTIN(point_distance);
GAME_BUILTIN(draw_set_colour);
GAME_BUILTIN(draw_circle);
GAME_BUILTIN(draw_self);
GAME_BUILTIN_VAR(id);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(alarm);
GAME_BUILTIN_VAR(room_speed);

constexpr double kBarrelRadius = 100;
constexpr double kBarrelDamage = 500;
constexpr double kFullDamageReach = 0.8;  // of the radius; beyond it, up to the radius, half damage
constexpr double kOverKill = 6;            // the achievement for a survivor killed by a rocket
constexpr double kRed = 255;

// The distance from the explosion's centre, read from the caller's own variables, to the instance.
double Distance(CInstance* self, CInstance* other, CInstance* caller) {
  return Number(CallBuiltin(self, other, builtin_point_distance,
                            {Own(caller, var::posx), Own(caller, var::posy), GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y)}));
}

bool Below(double a, double b) { return Compare(a, b) < 0; }

}  // namespace

// (x, y, radius, damage, is_bullet, object or instance...): runs in the caller's context, which
// keeps the explosion's data in its own variables while the instances are visited.
GAME_SCRIPT(explode_objects) {
  trace.Line(1);
  Slot(self, var::posx) = Argument(argc, args, 0);
  Slot(self, var::posy) = Argument(argc, args, 1);
  Slot(self, var::radius) = Argument(argc, args, 2);
  Slot(self, var::damage) = Argument(argc, args, 3);
  Slot(self, var::is_bullet) = Argument(argc, args, 4);
  CInstance* const caller = self;
  for (int i = 5; i < argc; ++i) {
    trace.Line(2);
    WithLoop(self, other, Target(*args[i]), [&] {
      const GameValue object = ObjectOf(GetBuiltin(self, builtin_id));
      const double radius = Number(Own(caller, var::radius));
      const double d = Distance(self, other, caller);
      if (IsKindOf(self, other, object, res::abs_explodable)) {
        // Destroyed at once: its own blast runs before the loop goes on.
        if (Below(d, radius)) CallBuiltin(self, other, builtin_instance_destroy);
        return;
      }
      const GameValue hp = Own(self, var::hp), damage = Own(caller, var::damage);
      if (!HoldsNumber(hp)) return;  // nothing to lose, nothing to be killed by
      const bool alive = CompareConstant(hp, 0) > 0;
      if (HoldsNumber(damage)) {
        if (Below(d, kFullDamageReach * radius))
          Slot(self, var::hp) = Number(hp) - Number(damage);
        else if (Below(d, radius))
          Slot(self, var::hp) = Number(hp) - Number(damage) * 0.5;
      }
      // A rocket's kill of a survivor: one inside the blast that this blast brought down. (Any dead
      // survivor anywhere would grant it to a rocket that missed them all.)
      if (std::trunc(Number(Own(caller, var::is_bullet))) > 0 && Descends(self, other, object, res::abs_survivor) &&
          alive && Below(d, radius) && CompareConstant(Own(self, var::hp), 0) <= 0)
        CallScript(self, other, res::ach_get, {kOverKill});
    });
  }
  return result;
}

GAME_EVENT(abs_explodable, Create_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  Slot(self, var::radius) = kBarrelRadius;
}

// The barrel's blast: the mission controller counts the survivors first and lets one of them cry out
// a second later; the movement field stops counting the barrel as an obstacle.
GAME_EVENT(abs_explodable, Destroy_0) {
  trace.Line(1);
  CallScript(self, other, res::play_sound, {res::snd_rpg_explode_box, 0});
  trace.Line(2);
  const GameValue survivors = CallBuiltin(self, other, builtin_instance_number, {res::abs_survivor});
  SetSlotOf(res::obj_session_survival, var::survivors_number, survivors);
  trace.Line(3);
  CallScript(self, other, res::explode_objects,
             {GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y), Own(self, var::radius), kBarrelDamage, 0,
              res::abs_survivor, res::abs_zombie, res::abs_turret, res::obj_mine});
  trace.Line(4);
  // Every controller of the mission, none when the room has none.
  WithLoop(self, other, res::obj_session_survival, [&] {
    Value steps = *GetBuiltin(self, builtin_room_speed);
    Variable_SetValue(self, builtin_alarm.id, 1, &steps);
  });
  trace.Line(5);
  CallScript(self, other, res::pt_create_explosion,
             {GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y), CallBuiltin(self, other, builtin_irandom_range, {3, 7}),
              0.5, 0.5, 1.5, 25, 1, 8});
  trace.Line(6);
  if (!Truth(CallBuiltin(self, other, builtin_instance_exists, {res::obj_movement_controller}))) return;
  const GameValue grid = SlotOf(res::obj_movement_controller, var::pp_grid_dynamic);
  WithLoop(self, other, res::abs_survivor, [&] {
    CallScript(self, other, res::pp_dynamic_refresh, {grid, res::abs_mover, -1, GetBuiltin(self, builtin_id)});
  });
}

// The blast's reach while the cursor points at the barrel, then the barrel.
GAME_EVENT(abs_explodable, Draw_0) {
  trace.Line(1);
  const GameValue target = CallScript(self, other, res::interface_cursor_target);
  if (Compare(target, GetBuiltin(self, builtin_id)) == 0) {
    CallBuiltin(self, other, builtin_draw_set_colour, {kRed});
    CallBuiltin(self, other, builtin_draw_circle, {GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y), Own(self, var::radius), 1});
  }
  trace.Line(2);
  CallBuiltin(self, other, builtin_draw_self);
}
