// A zombie's step: after the mover's own step it refills lost health from its armor, regrows the
// armor, dies at no health, lets a slowdown wear off, keeps bleeding, and then either walks its
// plan, works at the door or window that stopped it, or stands: it picks a survivor within reach,
// turns to it and starts a bite, or asks for a new plan when what it was after is gone or out of
// reach.
#include <algorithm>
#include <cmath>

#include "game/zombies/zombie_support.h"

namespace {

using namespace zombies;

GAME_BUILTIN(event_inherited);
GAME_BUILTIN(event_user);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(instance_number);
GAME_BUILTIN(instance_find);
GAME_BUILTIN(point_distance);
GAME_BUILTIN(point_direction);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(xprevious);
GAME_BUILTIN_VAR(yprevious);
GAME_BUILTIN_VAR(sprite_index);
GAME_BUILTIN_VAR(image_speed);
GAME_BUILTIN_VAR(image_angle);
GAME_BUILTIN_VAR(object_index);

constexpr double kArmorCap = 200, kArmorRegrowth = 10, kArmorSeconds = 5, kArmorMarker = 3;
constexpr double kSlowdownDecay = 0.01;
constexpr int kArmorAlarm = 6, kBleedAlarm = 7, kStuckAlarm = 10, kIdleAlarm = 11;

bool IsNoone(const GameValue& v) { return CompareConstant(v, kNoone) == 0; }

// One grid cell diagonally: how near a zombie must be to bite.
double Reach(CInstance* self, CInstance* other) { return Number(CallBuiltin(self, other, builtin_point_distance, {0, 0, 44, 44})); }

double DistanceTo(CInstance* self, CInstance* other, int32_t instance) {
  const GameValue x1 = X(self), y1 = Y(self), x2 = BuiltinOf(instance, builtin_x), y2 = BuiltinOf(instance, builtin_y);
  double d = 0;
  if (grid::PointDistanceOfReals(x1, y1, x2, y2, &d)) return d;
  return Number(CallBuiltin(self, other, builtin_point_distance, {x1, y1, x2, y2}));
}

// The facing turns toward direction d: a fifth of the way, at most 15 degrees.
void TurnToward(CInstance* self, CInstance* other, double d) {
  SetBuiltin(self, builtin_image_angle,
             CallScript(self, other, res::angle_lerp_limit, {GetBuiltin(self, builtin_image_angle), d + 90, 0.2, 15}));
}

// A new list of targets and a plan toward them.
void Retarget(CInstance* self, CInstance* other) {
  CallScript(self, other, res::zombie_define_targets);
  Slot(self, var::new_target) = 1;
}

// Standing without a target: the last survivor, encounter soldier or character within reach, or
// the first one visited when none is.
void ChooseNear(CInstance* self, CInstance* other, double reach) {
  GameValue near = kNoone;
  for (const int object : {res::abs_survivor, res::obj_soldier_encounter, res::abs_npc}) {
    const double n = Number(CallBuiltin(self, other, builtin_instance_number, {object}));
    for (double i = 0; i < n; ++i) {
      const GameValue candidate = CallBuiltin(self, other, builtin_instance_find, {object, i});
      if (IsNoone(near) || CompareConstant(GameValue(DistanceTo(self, other, Target(candidate))), reach) <= 0)
        near = candidate;
    }
  }
  if (!IsNoone(near)) Slot(self, var::target) = near;
}

void Stand(CInstance* self, CInstance* other) {
  const double reach = Reach(self, other);
  if (IsNoone(Own(self, var::target))) ChooseNear(self, other, reach);
  const GameValue target = Own(self, var::target);
  if (IsNoone(target)) return;
  if (!Exists(self, other, target)) {
    Slot(self, var::target) = kNoone;
    Retarget(self, other);
    return;
  }
  const int32_t t = Target(target);
  const GameValue x1 = X(self), y1 = Y(self), x2 = BuiltinOf(t, builtin_x), y2 = BuiltinOf(t, builtin_y);
  double direction = 0;
  if (!grid::PointDirectionOfReals(x1, y1, x2, y2, &direction))
    direction = Number(CallBuiltin(self, other, builtin_point_direction, {x1, y1, x2, y2}));
  TurnToward(self, other, direction);
  if (CompareConstant(GameValue(DistanceTo(self, other, t)), reach) <= 0) {
    const bool armouredBite = ObjectIndex(self) == res::obj_zombie_armor &&
                              std::trunc(Number(Own(self, var::zombie_bite_attack))) > 0;
    SetBuiltin(self, builtin_sprite_index, armouredBite ? GameValue(res::spr_zombie_armor_attack_bite) : Own(self, var::spr_att));
    return;
  }
  Slot(self, var::target) = kNoone;
  Retarget(self, other);
}

void DropPassage(CInstance* self) {
  Slot(self, var::interaction_target) = kNoone;
  Slot(self, var::interaction_progress) = 0;
}

// Standing at the door or window that stopped it (its interaction target): the zombie beats on
// it with its attack sprite, one count a step, and at the passage's work length deals a blow (a
// window's user event 1) or forces it (a door's user event 0) and counts again. An open door or a
// window broken through is dropped for a new plan; so is one the zombie has walked away from.
// True while the passage takes the place of standing this step.
bool WorkAtPassage(CInstance* self, CInstance* other) {
  const GameValue passage = Own(self, var::interaction_target);
  if (!HoldsNumber(passage) || !Exists(self, other, passage)) return false;
  const int32_t p = Target(passage);
  const double object = Number(BuiltinOf(p, builtin_object_index));
  const bool window = object == res::obj_window;
  if (!window && object != res::obj_door) return false;
  const bool open = window ? !Truth(SlotOf(p, var::is_barricaded)) && !Truth(SlotOf(p, var::not_breaked))
                           : Truth(SlotOf(p, var::ignore));
  if (open) {
    DropPassage(self);
    Retarget(self, other);
    return true;
  }
  if (!Truth(CallScript(self, other, res::grid_check_target_is_on_near_cell, {X(self), Y(self), passage}))) {
    DropPassage(self);
    return false;
  }
  SetBuiltin(self, builtin_sprite_index, Own(self, var::spr_att));
  const double progress = Number(Own(self, var::interaction_progress)) + 1;
  Slot(self, var::interaction_progress) = progress;
  if (CompareConstant(GameValue(progress), Number(SlotOf(p, var::interaction_length))) < 0) return true;
  Slot(self, var::interaction_progress) = 0;
  WithLoop(self, other, p, [&] { CallBuiltin(self, other, builtin_event_user, {window ? 1 : 0}); });
  return true;
}

void Walk(CInstance* self, CInstance* other) {
  CallBuiltin(self, other, builtin_event_inherited);
  if (CompareConstant(Own(self, var::zombie_extra_attack), 0.5) <= 0)
    SetBuiltin(self, builtin_sprite_index, Own(self, var::spr_walk));
  if (Compare(GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_xprevious)) != 0 ||
      Compare(GetBuiltin(self, builtin_y), GetBuiltin(self, builtin_yprevious)) != 0)
    TurnToward(self, other, Number(Own(self, var::angle)));
}

}  // namespace

GAME_EVENT(obj_zombie, Step_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  if (CompareConstant(CallScript(self, other, res::upgrade_is_active), 0.5) > 0) return;

  // Lost health comes back from the armor at once.
  trace.Line(3);
  const GameValue hp = Own(self, var::hp), full = Own(self, var::hp_), armor = Own(self, var::armor);
  if (Compare(hp, full) < 0 && CompareConstant(armor, 0) > 0) {
    const double d = std::min(Number(full) - Number(hp), Number(armor));
    Slot(self, var::hp) = Number(hp) + d;
    Slot(self, var::armor) = Number(armor) - d;
  }
  trace.Line(4);
  const GameValue left = Own(self, var::armor);
  if (CompareConstant(left, 0) > 0 && CompareConstant(left, kArmorCap) < 0 && Alarm(self, kArmorAlarm) < 0) {
    Slot(self, var::armor) = std::min(Number(left) + kArmorRegrowth, kArmorCap);
    SetAlarm(self, kArmorAlarm, RoomSpeed(self) * kArmorSeconds);
    CallScript(self, other, res::new_fly, {X(self), Y(self) - 25, kArmorMarker, kArmorRegrowth});
  }

  // A dead zombie's step ends with its death: its lists are gone.
  trace.Line(5);
  if (CompareConstant(Own(self, var::hp), 0) <= 0) {
    CallBuiltin(self, other, builtin_instance_destroy);
    return;
  }

  trace.Line(6);
  Slot(self, var::is_slowdown) = std::max(0.0, Number(Own(self, var::is_slowdown)) - kSlowdownDecay);
  if (std::trunc(Number(Own(self, var::is_bleeding))) > 0 && Alarm(self, kBleedAlarm) < 0) SetAlarm(self, kBleedAlarm, 1);
  trace.Line(7);
  const bool walking = Compare(GetBuiltin(self, builtin_sprite_index), Own(self, var::spr_walk)) == 0;
  SetBuiltin(self, builtin_image_speed, walking ? 0.5 : 1);

  trace.Line(8);
  bool working = false;
  if (CompareConstant(Own(self, var::can_move), 0.5) > 0)
    Walk(self, other);
  else if (!(working = WorkAtPassage(self, other)))
    Stand(self, other);

  trace.Line(9);
  if (!working && CompareConstant(Own(self, var::can_move), 0.5) <= 0 && Alarm(self, kStuckAlarm) < 0 && Alarm(self, kIdleAlarm) < 0 &&
      IsNoone(Own(self, var::target)) && CompareConstant(Own(self, var::new_target), 0.5) <= 0)
    Retarget(self, other);
}
