// What the medic and the engineer do beyond any survivor, at the end of each step: each keeps its
// aura on itself and shows it only while it is the selected survivor; the medic's aura grows
// while a medkit whose mod is open is in hand, the medic cures the afflictions its antidote kit
// covers on the survivors near it (five antibiotics a cure) and mends itself on alarm 7. These End
// Steps take the mover's place, so neither class has the mover's stuck timer.
#include <algorithm>
#include <cmath>

#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "game/survivors/survivor_combat.h"

namespace {

using namespace survivors;

GAME_BUILTIN(instance_exists);
GAME_BUILTIN(distance_to_object);
GAME_BUILTIN(sprite_get_width);
GAME_BUILTIN(irandom);
GAME_BUILTIN_VAR(id);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(visible);
GAME_BUILTIN_VAR(image_xscale);
GAME_BUILTIN_VAR(image_yscale);
GAME_BUILTIN_VAR(room_speed);
GAME_BUILTIN_VAR(alarm);

constexpr int kAntibiotics = 3;
constexpr double kCureCost = 5;
constexpr double kOutOfMeds = 60;  // "Out of meds!"
constexpr double kLargeAura = 1.5;
constexpr double kSelfHeal = 10;
constexpr double kSelfHealMarker = 0;
constexpr int kSelfHealAlarm = 7;
constexpr int kInfectionAlarm = 1, kBleedAlarm = 2;
// The regeneration period in seconds: 5 less half a second per skill point, but never shorter
// than at nine points; past that the period would reach 0 and the alarm would stop for good.
constexpr double kHealSeconds = 5, kHealSecondsPerPoint = 0.5, kShortestHealSeconds = 0.5;

// The medkits in the secondary slot and the mod that enlarges the aura while each is in hand.
struct Medkit {
  double item, mod;
};
constexpr Medkit kMedkits[] = {{6, 35}, {7, 36}, {8, 37}};

// One affliction a medic cures: its flag, the alarm its cure stops (-1 none) and the marker shown.
struct Affliction {
  int flag;
  int alarm;
  double marker;
};
constexpr Affliction kPoison = {var::is_poisoned, -1, 11};
constexpr Affliction kBleeding = {var::is_bleeding, kBleedAlarm, 13};
constexpr Affliction kInfection = {var::is_infection, kInfectionAlarm, 12};

// What each antidote kit (primary items 0 to 5) cures: poison, bleeding, infection.
constexpr bool kCures[6][3] = {{true, false, false}, {false, true, false}, {false, false, true},
                               {true, true, false},  {true, false, true},  {false, true, true}};

GameValue Me(CInstance* self) { return GetBuiltin(self, builtin_id); }

// An affliction flag counts from 1 on: its whole part above 0.
bool Afflicted(CInstance* s, int flag) { return std::trunc(Number(Own(s, flag))) > 0; }

// Puts the owner's aura (held in auraSlot) on the owner, shown only while the owner is selected.
// False when the aura is gone.
bool FollowOwner(CInstance* self, CInstance* other, int auraSlot) {
  const GameValue aura = Own(self, auraSlot);
  if (!Truth(CallBuiltin(self, other, builtin_instance_exists, {aura}))) return false;
  const int32_t a = Target(aura);
  const bool selected = Compare(CallScript(self, other, res::interface_soldier_selected), Me(self)) == 0;
  SetBuiltinOf(a, builtin_visible, selected ? 1 : 0);
  SetBuiltinOf(a, builtin_x, GetBuiltin(self, builtin_x));
  SetBuiltinOf(a, builtin_y, GetBuiltin(self, builtin_y));
  return true;
}

// 1.5 while a medkit is in hand and its mod is open, else 1.
double AuraScale(CInstance* self, CInstance* other) {
  if (CompareConstant(Own(self, var::equip_current), 2) != 0) return 1;
  const GameValue kit = Own(self, var::equip_secondary);
  for (const Medkit& m : kMedkits)
    if (CompareConstant(kit, m.item) == 0)
      return Truth(CallScript(self, other, res::mod_is_locked_by_id, {Me(self), m.mod})) ? 1 : kLargeAura;
  return 1;
}

// One cure on survivor s (self inside the medic's loop): paid with five antibiotics when the squad
// has them, else the shortage told once until s is cured again.
void Cure(CInstance* s, CInstance* medic, const Affliction& a) {
  if (CompareConstant(CallScript(s, medic, res::interface_get_resource, {kAntibiotics}), kCureCost) >= 0) {
    Slot(s, var::pop_med_showed) = 0;
    CallScript(s, medic, res::interface_subtract_resource, {kAntibiotics, kCureCost});
    Slot(s, a.flag) = 0;
    if (a.alarm >= 0) SetAlarm(s, a.alarm, -1);
    const double jitter = Number(CallBuiltin(s, medic, builtin_irandom, {40})) - 20;
    CallScript(s, medic, res::new_fly,
               {Number(GetBuiltin(s, builtin_x)) + jitter, Number(GetBuiltin(s, builtin_y)) - 30, a.marker, 0});
    return;
  }
  // Never written on a survivor that was never short of meds: it counts as 0.
  if (Number(Own(s, var::pop_med_showed)) > 0.5) return;
  Slot(s, var::pop_med_showed) = 1;
  CallScript(s, medic, res::bubble_create, {Me(s), 0, -20, kOutOfMeds, 2});
}

}  // namespace

GAME_EVENT(obj_medic, Step_2) {
  trace.Line(1);
  if (FollowOwner(self, other, var::effect_heal_aura)) {
    const int32_t aura = Target(Own(self, var::effect_heal_aura));
    const double scale = AuraScale(self, other);
    SetBuiltinOf(aura, builtin_image_xscale, scale);
    SetBuiltinOf(aura, builtin_image_yscale, scale);
  }

  // The cure range: four fifths of the aura sprite's width, halved, between bounding boxes.
  trace.Line(2);
  const double range =
      Div(std::trunc(Number(CallBuiltin(self, other, builtin_sprite_get_width, {res::spr_medic_aura})) * 0.8), 2);
  const GameValue me = Me(self);
  const GameValue kit = Own(self, var::equip_primary);
  const bool* cures = nullptr;
  for (int k = 0; k < 6; ++k)
    if (CompareConstant(kit, k) == 0) cures = kCures[k];
  CInstance* const medic = self;
  trace.Line(3);
  WithLoop(self, other, res::abs_survivor, [&] {
    if (!Afflicted(self, var::is_poisoned) && !Afflicted(self, var::is_bleeding) && !Afflicted(self, var::is_infection))
      return;
    if (self != medic && !(CompareConstant(CallBuiltin(self, other, builtin_distance_to_object, {me}), range) < 0)) return;
    if (!cures) return;
    const Affliction* order[] = {&kPoison, &kBleeding, &kInfection};
    for (int i = 0; i < 3; ++i)
      if (cures[i] && Afflicted(self, order[i]->flag)) Cure(self, medic, *order[i]);
  });
}

// Self-regeneration: the timer first, then ten points (capped) and the marker, full health or not.
GAME_EVENT(obj_medic, Alarm_7) {
  trace.Line(1);
  const double points = Number(Element(Own(self, var::attribute_bonus), 10));
  const double seconds = std::max(kHealSeconds - kHealSecondsPerPoint * points, kShortestHealSeconds);
  SetAlarmSeconds(self, builtin_alarm, builtin_room_speed, kSelfHealAlarm, seconds);
  trace.Line(2);
  Slot(self, var::hp) = std::min(Number(Own(self, var::max_hit_points)), Number(Own(self, var::hp)) + kSelfHeal);
  trace.Line(3);
  const double jitter = Number(CallBuiltin(self, other, builtin_irandom, {40})) - 20;
  CallScript(self, other, res::new_fly,
             {Number(GetBuiltin(self, builtin_x)) + jitter, Number(GetBuiltin(self, builtin_y)) - 30, kSelfHealMarker,
              kSelfHeal});
}

GAME_EVENT(obj_engineer, Step_2) {
  trace.Line(1);
  FollowOwner(self, other, var::aura);
}
