// A survivor's timers: the soldier's armor mends itself (alarm 0), infection turns it into a zombie
// (1), bleeding costs a point of health every two seconds (2), the affliction hints (3 to 5) and the
// soldier's turn toward an explodable before its one shot (6). Its death leaves a body, parts and
// blood unless it turned or was removed quietly, tells the mission controller, and frees what the
// survivor and the mover under it own.
#include <algorithm>
#include <cmath>

#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "game/survivors/survivor_combat.h"

namespace {

using namespace survivors;

GAME_BUILTIN(event_inherited);
GAME_BUILTIN(instance_create);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(irandom);
GAME_BUILTIN(point_direction);
GAME_BUILTIN(angle_difference);
GAME_BUILTIN(ds_map_destroy);
GAME_BUILTIN(surface_free);
GAME_BUILTIN_VAR(id);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(object_index);
GAME_BUILTIN_VAR(image_angle);
GAME_BUILTIN_VAR(room_speed);
GAME_BUILTIN_VAR(alarm);

// Seconds to the next mend by armor type -1 to 2; any other type (the hazard suit and the radar,
// which have nothing to mend) waits as long as no armor.
constexpr double kMendDelays[] = {1, 5, 3, 5};
constexpr double kOtherMendDelay = 1;
constexpr double kArmorMarker = 3, kBleedMarker = 10;
constexpr double kBleedSeconds = 2;
constexpr int kLossAlarm = 1;
constexpr double kLossDelay = 2;

double RoomSpeed(CInstance* self) { return Number(GetBuiltin(self, builtin_room_speed)); }
double X(CInstance* self) { return Number(GetBuiltin(self, builtin_x)); }
double Y(CInstance* self) { return Number(GetBuiltin(self, builtin_y)); }

void Hint(CInstance* self, CInstance* other, double hint) { CallScript(self, other, res::tutorial_event, {hint}); }

}  // namespace

namespace survivors {

void TurnIntoZombie(CInstance* self, CInstance* other) {
  if (!Truth(Own(self, var::is_infection))) return;
  Slot(self, var::is_infection) = 0;
  const GameValue zombie = CallBuiltin(self, other, builtin_instance_create, {X(self), Y(self), res::obj_zombie});
  CallScript(self, other, res::new_pop, {0, zombie});
  Slot(self, var::to_zombie) = 1;
  CallBuiltin(self, other, builtin_instance_destroy);
}

void Bleed(CInstance* self, CInstance* other) {
  if (!Truth(Own(self, var::is_bleeding))) return;
  SetAlarm(self, 2, RoomSpeed(self) * kBleedSeconds);
  CallScript(self, other, res::new_fly, {X(self), Y(self) - 25, kBleedMarker, 1, "-"});
  Slot(self, var::hp) = std::max(0.0, Number(Own(self, var::hp)) - 1);
}

void LeaveRemains(CInstance* self, CInstance* other) {
  CallBuiltin(self, other, builtin_instance_create, {X(self), Y(self), res::obj_death_effect});
  for (const int effect : {res::obj_zombie_parts_effect, res::obj_blood_effect}) {
    const double count = Number(CallBuiltin(self, other, builtin_irandom, {2})) + 2;
    for (double i = 0; i < count; ++i) CallBuiltin(self, other, builtin_instance_create, {X(self), Y(self), effect});
  }
}

}  // namespace survivors

// Armor: a soldier's worn armor gains 5 x type + 20 (shown whole even when the full durability cuts
// it) each tick, and the next tick comes by the type.
GAME_EVENT(abs_survivor, Alarm_0) {
  trace.Line(1);
  if (CompareConstant(GetBuiltin(self, builtin_object_index), res::obj_soldier) != 0) return;
  trace.Line(2);
  const GameValue type = Own(self, var::equip_armor_type);
  const double full = Number(CallScript(self, other, res::armor_get_durability, {type}));
  if (CompareConstant(type, -1) > 0 && CompareConstant(Own(self, var::equip_armor_durability), full) < 0) {
    const double gain = 5 * Number(type) + 20;
    Slot(self, var::equip_armor_durability) = std::min(Number(Own(self, var::equip_armor_durability)) + gain, full);
    const double jitter = Number(CallBuiltin(self, other, builtin_irandom, {40}));
    CallScript(self, other, res::new_fly, {X(self) + jitter - 20, Y(self) - 30, kArmorMarker, gain});
  }
  trace.Line(3);
  double delay = kOtherMendDelay;
  for (int t = -1; t <= 2; ++t)
    if (CompareConstant(type, t) == 0) delay = kMendDelays[t + 1];
  SetAlarm(self, 0, RoomSpeed(self) * delay);
}

// Infection runs its course: a zombie stands where the survivor was.
GAME_EVENT(abs_survivor, Alarm_1) {
  trace.Line(1);
  survivors::TurnIntoZombie(self, other);
}

// Bleeding: a point of health every two seconds, never below 0, while it lasts.
GAME_EVENT(abs_survivor, Alarm_2) {
  trace.Line(1);
  survivors::Bleed(self, other);
}

GAME_EVENT(abs_survivor, Alarm_3) {
  trace.Line(1);
  Hint(self, other, 8);  // poison
}

GAME_EVENT(abs_survivor, Alarm_4) {
  trace.Line(1);
  Hint(self, other, 9);  // bleeding
}

GAME_EVENT(abs_survivor, Alarm_5) {
  trace.Line(1);
  Hint(self, other, 10);  // infection
}

// Turn then shoot: the soldier turns toward the explodable it was ordered to shoot and fires once
// when it faces it within a degree.
GAME_EVENT(abs_survivor, Alarm_6) {
  trace.Line(1);
  const GameValue target = Own(self, var::explode_target_id);
  if (!Exists(self, other, target)) return;
  trace.Line(2);
  const GameValue d = CallBuiltin(self, other, builtin_point_direction,
                                  {GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y),
                                   BuiltinOf(Target(target), builtin_x), BuiltinOf(Target(target), builtin_y)});
  TurnToward(self, other, d);
  trace.Line(3);
  const GameValue off = CallBuiltin(self, other, builtin_angle_difference, {GetBuiltin(self, builtin_image_angle), Number(d) + 90});
  if (CompareConstant(std::fabs(Number(off)), 1) < 0) {
    CallScript(self, other, res::survivor_action_shoot, {GetBuiltin(self, builtin_id), target});
    return;
  }
  SetAlarm(self, 6, 1);
}

GAME_EVENT(abs_survivor, Destroy_0) {
  trace.Line(1);
  if (!Truth(Own(self, var::to_zombie)) && !Truth(Own(self, var::pure_destroy))) survivors::LeaveRemains(self, other);
  trace.Line(2);
  if (!Truth(Own(self, var::pure_destroy)))
    WithLoop(self, other, res::obj_session_survival, [&] {
      Value steps = Value::MakeReal(kLossDelay);
      Variable_SetValue(self, builtin_alarm.id, kLossAlarm, &steps);
    });
  trace.Line(3);
  CallBuiltin(self, other, builtin_ds_map_destroy, {Own(self, var::weapon_info)});
  CallBuiltin(self, other, builtin_surface_free, {Own(self, var::shader_surface)});
  CallBuiltin(self, other, builtin_surface_free, {Own(self, var::shader_surface_white)});
  trace.Line(4);
  // The mover's grids, lists and route go last: nothing above needs them.
  CallBuiltin(self, other, builtin_event_inherited);
}
