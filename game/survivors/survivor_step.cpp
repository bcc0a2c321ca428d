// The squad member's brain, once a step: its attributes refreshed, everything held while the
// upgrade overlay is open, the walk, a voice for a fresh order, the fire timer; then it walks, works
// at the object it was sent to, or fights (punches within 70 pixels; a soldier shoots beyond);
// lastly its low-health call, its death, the engineer's lost buildables and the affliction timers.
#include <algorithm>
#include <cmath>

#include "game/survivors/survivor_combat.h"

namespace {

using namespace survivors;

GAME_BUILTIN(event_inherited);
GAME_BUILTIN(event_user);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(point_distance);
GAME_BUILTIN(point_direction);
GAME_BUILTIN(choose);
GAME_BUILTIN(random);
GAME_BUILTIN(random_range);
GAME_BUILTIN(show_debug_message);
GAME_BUILTIN_VAR(id);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(object_index);
GAME_BUILTIN_VAR(sprite_index);
GAME_BUILTIN_VAR(image_index);
GAME_BUILTIN_VAR(image_speed);
GAME_BUILTIN_VAR(image_angle);

constexpr double kPoisonedPace = 0.7;
// While the upgrade overlay is open, alarms 0 to 2 are pushed back one step each step, so they
// pause instead of running out.
constexpr int kHeldAlarms = 3;  // armor, infection, bleeding
constexpr double kMeleeReach = 70;
constexpr double kLowHealth = 0.6;
constexpr double kMedicText = 63;  // "Medic!!!"
constexpr int kTurnThenShoot = 6;      // the turn-then-shoot alarm: while it runs the step does not turn
constexpr double kCraftingMenu = 1;
constexpr double kKillAward = 0, kWorkAward = 2;
constexpr double kRifleSlowdown = 0.8;
constexpr double kRocketDamage = 0.1, kRocketRadius = 100;
// The engineer's aura lifts a bullet's damage by the weapon class (pistol, rifle, shotgun, launcher).
constexpr double kDamageBonus[] = {1.29, 1.28, 1.31, 1.32};
// The aura's tighter spread; a launcher's is halved instead.
constexpr double kAccuracyBonus = 0.7, kRocketAccuracyBonus = 0.5;

constexpr int kVoices[] = {res::snd_voice_yessir,  res::snd_voice_sir,      res::snd_voice_moving, res::snd_voice_movingout,
                           res::snd_voice_roger,   res::snd_voice_imgoing,  res::snd_voice_imonit};
constexpr int kHelpCalls[] = {res::snd_npc_somebody_help_me_1, res::snd_npc_somebody_help_me_2,
                              res::snd_npc_somebody_help_me_3};

bool IsNoone(const GameValue& v) { return CompareConstant(v, kNoone) == 0; }
GameValue Me(CInstance* self) { return GetBuiltin(self, builtin_id); }
GameValue ObjectOf(const GameValue& instance) { return BuiltinOf(Target(instance), builtin_object_index); }
bool Is(const GameValue& object, int index) { return CompareConstant(object, index) == 0; }
// Reads element index of an array held in the survivor's slot.
double Attribute(CInstance* self, int slot, int index) { return Number(Element(Own(self, slot), index)); }

bool Near(CInstance* self, CInstance* other, const GameValue& what) {
  return Truth(CallScript(self, other, res::grid_check_target_is_on_near_cell,
                          {GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y), what}));
}

// The step turns only while no turn-then-shoot is under way.
void Turn(CInstance* self, CInstance* other, const GameValue& d) {
  // A negative alarm value means turn-then-shoot is not running.
  if (Alarm(self, kTurnThenShoot) < 0) TurnToward(self, other, d);
}

void Pose(CInstance* self, int avatar) { SetBuiltin(self, builtin_sprite_index, Own(self, avatar)); }

GameValue DirectionTo(CInstance* self, CInstance* other, const GameValue& target) {
  return CallBuiltin(self, other, builtin_point_direction, {GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y),
                                                            BuiltinOf(Target(target), builtin_x), BuiltinOf(Target(target), builtin_y)});
}

// Walking: the survivor faces its way and stops a cell short of the object it was sent to.
void Walk(CInstance* self, CInstance* other) {
  Slot(self, var::zombie_target) = kNoone;
  Pose(self, var::avatar_walk);
  Turn(self, other, Own(self, var::angle));
  const GameValue target = Own(self, var::interaction_target);
  // find_next_cell must be truncated above 0. On arrival next to the target, the current position
  // becomes the survivor's cell and the flag is cleared, so this runs once per approach.
  if (std::trunc(Number(Own(self, var::find_next_cell))) > 0 && !IsNoone(target) && Exists(self, other, target) &&
      Near(self, other, target)) {
    CallScript(self, other, res::can_move_reset, {"cm-srv-1"});
    Slot(self, var::cell_x) = GetBuiltin(self, builtin_x);
    Slot(self, var::cell_y) = GetBuiltin(self, builtin_y);
    Slot(self, var::find_next_cell) = 0;
  }
}

// Working at the interaction target: paid for once, worked step by step, then used; a door that
// opens hands over to the order waiting behind it.
void Work(CInstance* self, CInstance* other, bool craftingTable) {
  const GameValue target = Own(self, var::interaction_target);
  const int32_t t = Target(target);
  const GameValue object = ObjectOf(target);
  const GameValue me = Me(self);
  Slot(self, var::zombie_target) = kNoone;
  Turn(self, other, DirectionTo(self, other, target));
  if (Descends(self, other, object, res::abs_turret) &&
      Compare(SlotOf(t, var::hp), SlotOf(t, var::max_hit_points)) < 0)  // a damaged turret can be repaired
    SetSlotOf(t, var::interactions_remaining, 1);
  const bool near = Near(self, other, target);
  const GameValue remaining = SlotOf(t, var::interactions_remaining);
  if (near && CompareConstant(remaining, 0) <= 0 && !craftingTable) {
    Slot(self, var::interaction_target) = kNoone;
    return;
  }
  if (!((near && CompareConstant(remaining, 0) > 0) || craftingTable)) return;
  if (std::trunc(Number(Own(self, var::has_consumed))) < 1) {
    if (!Truth(CallScript(self, other, res::resource_consume, {object})) && !craftingTable) {
      Slot(self, var::interaction_target) = kNoone;
      return;
    }
    Slot(self, var::has_consumed) = 1;
  }
  Pose(self, var::avatar_work);
  Slot(self, var::interaction_progress) = Number(Own(self, var::interaction_progress)) + 1;
  if (CompareConstant(Own(self, var::interaction_progress), WorkTime(self, other, target)) < 0 &&
      !craftingTable)
    return;
  // Done.
  if (Is(object, res::obj_crafting_table) || craftingTable) CallScript(self, other, res::upgrade_initiate, {me, kCraftingMenu});
  if (Is(object, res::obj_window) || Descends(self, other, object, res::abs_buildable) ||
      Descends(self, other, object, res::abs_turret))
    CallScript(self, other, res::survivor_gain_experience, {me, kWorkAward});
  if (Descends(self, other, object, res::obj_base_action)) {
    CallScript(self, other, res::tuple_new, {target, 0, -1, me});
  } else {
    WithLoop(self, other, t, [&] {
      if (Descends(self, other, GetBuiltin(self, builtin_object_index), res::abs_scavangable))
        Slot(self, var::activator) = GetBuiltin(other, builtin_id);
      CallBuiltin(self, other, builtin_event_user, {0});
    });
  }
  bool handedOver = false;
  if (Exists(self, other, target) && Is(ObjectOf(target), res::obj_door) && Truth(SlotOf(t, var::ignore)) &&
      Truth(Own(self, var::secondary_target))) {
    Slot(self, var::new_target) = 1;
    Slot(self, var::secondary_target) = 0;
    Slot(self, var::interaction_target) = Own(self, var::secondary_interaction_target);
    Slot(self, var::secondary_interaction_target) = kNoone;
    // The walk goes on to the object the door stood before: the goal left from the last plan may
    // be the door's own cell (the last one outside the object, when the object lies next to the
    // door), and planning to that again would end where the survivor already stands.
    const GameValue kept = Own(self, var::interaction_target);
    if (!IsNoone(kept) && Exists(self, other, kept)) {
      Slot(self, var::new_target_x) = BuiltinOf(Target(kept), builtin_x);
      Slot(self, var::new_target_y) = BuiltinOf(Target(kept), builtin_y);
    }
    CallBuiltin(self, other, builtin_show_debug_message,
                {("set secondary int target [t2]: " + String(Own(self, var::interaction_target))).c_str()});
    handedOver = true;
  }
  Slot(self, var::has_consumed) = 0;
  Slot(self, var::interaction_progress) = 0;
  if (!handedOver && (!Exists(self, other, target) || !Truth(SlotOf(t, var::auto_repeat)))) {
    Slot(self, var::interaction_target) = kNoone;
    Pose(self, var::avatar_stand);
  }
}

// One blow lands as each cycle of the punch starts: the weapon's damage, the zombie bleeds, and the
// first survivor to bring it down earns the kill (never for an encounter soldier).
void Punch(CInstance* self, CInstance* other, const GameValue& zombie) {
  const int32_t z = Target(zombie);
  // Entering the punch pose restarts the animation at frame 0; the blow lands on a later step.
  if (Compare(GetBuiltin(self, builtin_sprite_index), Own(self, var::avatar_melee)) != 0) {
    SetBuiltin(self, builtin_image_index, 0);
  } else {
    const GameValue frame = GetBuiltin(self, builtin_image_index);
    // The blow lands only while the frame is below one step's advance. Example: image_speed 0.25
    // gives frames 0, 0.25, 0.5 and so on, so only the frame at the start of each cycle hits.
    if (CompareConstant(frame, 0) >= 0 && CompareConstant(frame, Number(GetBuiltin(self, builtin_image_speed))) < 0) {
      SetSlotOf(z, var::hp, Number(SlotOf(z, var::hp)) - Info(self, other, "damage"));
      // The latch is the survivors' own: a zombie nobody brought down yet has none, which counts as unset.
      if (!Is(ObjectOf(zombie), res::obj_soldier_encounter) && CompareConstant(SlotOf(z, var::hp), 0) <= 0 &&
          !(Number(SlotOf(z, var::hit)) > 0.5)) {
        SetSlotOf(z, var::hit, 1);
        CallScript(self, other, res::survivor_gain_experience, {Me(self), kKillAward});
      }
          // Every blow that lands sets bleeding, even on an encounter soldier.
          SetSlotOf(z, var::is_bleeding, 1);
    }
  }
  Pose(self, var::avatar_melee);
}

// The bullet's damage with the engineer's aura, by class.
double WithDamageBonus(CInstance* self, const GameValue& w, double damage) {
  if (!Truth(Own(self, var::bonus_damage))) return damage;
  for (int k = 1; k <= 4; ++k)
    if (CompareConstant(w, k) == 0) return damage * kDamageBonus[k - 1];
  return damage;
}

// A soldier's shot at a zombie in range: class w, level p, along its facing with the weapon's
// spread.
void Fire(CInstance* self, CInstance* other, const GameValue& w, const GameValue& p) {
  const GameValue me = Me(self);
  BeginShot(self, other);
  const Point muzzle = Muzzle(self, other, 1);
  Flash(self, other, muzzle);
  const GameValue extra = CallScript(self, other, res::mod_extra, {me, w, p});
  const auto mod = [&](int i) { return Number(Element(extra, i)); };
  const bool rocket = CompareConstant(w, kRocketLauncher) == 0;
  // Example: accuracy 10, not poisoned, mod element 1 equal to 1, attribute bonus element 6 equal
  // to 2, and the aura: 10 × 0.8 × 0.7 = 5.6 degrees of spread either side.
  double spread = Info(self, other, "accuracy") * (Truth(Own(self, var::is_poisoned)) ? 2 : 1);
  if (!rocket) spread *= mod(1);
  spread *= 1 - 0.1 * Attribute(self, var::attribute_bonus, 6);
  if (Truth(Own(self, var::bonus_accuracy))) spread *= rocket ? kRocketAccuracyBonus : kAccuracyBonus;
  // Bullets travel along the sprite's angle minus 90.
  const double facing = Number(GetBuiltin(self, builtin_image_angle)) - 90;
  const double life = Number(Own(self, var::stop_fire)) - Number(Own(self, var::start_fire));
  const double crit = mod(2) + Attribute(self, var::attribute_bonus, 7);
  // random(2 × spread) is subtracted from spread, so the deviation falls between −spread and
  // +spread.
  const auto deviation = [&] { return spread - Number(CallBuiltin(self, other, builtin_random, {2 * spread})); };
  // What every bullet of the step's fire carries.
  const auto bullet = [&](const Point& at, double damage, double range, double angle) {
    const int32_t b = NewBullet(self, other, at);
    SetSlotOf(b, var::bullet_parent, 0);
    SetSlotOf(b, var::owner, me);
    // Rockets carry no crit chance.
    if (!rocket) SetSlotOf(b, var::crit_chance, crit);
    SetSlotOf(b, var::damage, WithDamageBonus(self, w, damage));
    SetSlotOf(b, var::life, life);
    SetSlotOf(b, var::range, range);
    SetBulletAngle(b, angle);
    return b;
  };
  const double damage = Info(self, other, "damage"), range = Info(self, other, "range");
  if (CompareConstant(w, 1) == 0) {
    bullet(muzzle, damage * mod(4), range, facing + deviation());
  } else if (CompareConstant(w, 2) == 0) {
    // A rifle bullet also records its weapon's class and level.
    const int32_t b = bullet(muzzle, damage, range, facing + deviation());
    SetSlotOf(b, var::piercing, mod(6));
    SetSlotOf(b, var::buff_slowdown, kRifleSlowdown);
    SetSlotOf(b, var::parent_weapon_type, 2);
    SetSlotOf(b, var::parent_weapon_level, p);
  } else if (CompareConstant(w, 3) == 0) {
    // The pellet count is the weapon's shot value plus mod element 0. Each pellet takes its own
    // random angle within ±spread, and its range is stretched by mod element 5.
    const double pellets = Info(self, other, "shot") + mod(0);
    for (double i = 0; CompareConstant(i, pellets) < 0; ++i) {
      const double angle = facing + Number(CallBuiltin(self, other, builtin_random_range, {-spread, spread}));
      const int32_t b = bullet(muzzle, damage, range * mod(5), angle);
      SetSlotOf(b, var::buff_knockback, 1);
    }
  } else if (rocket) {
    // A rocket starts at the launch point and deals a tenth of the weapon's damage before the
    // aura.
    const int32_t b = bullet(RocketMuzzle(self, other), damage * kRocketDamage, range, facing + deviation());
    SetSlotOf(b, var::type, kRocketLauncher);
    SetSlotOf(b, var::explode, 1);
    SetSlotOf(b, var::explode_radius, kRocketRadius);
    SetSlotOf(b, var::poison_chance, mod(7));
  }
  ShotSound(self, other, w);
  Casing(self, other, w);
  // Classes 2 to 4 multiply the fire timer by mod element 3; the pistol keeps its timer.
  if (CompareConstant(w, 2) >= 0 && CompareConstant(w, kRocketLauncher) <= 0)
    Slot(self, var::weapon_fire_timer) = Number(Own(self, var::weapon_fire_timer)) * mod(3);
}

// Fighting: keep or choose a zombie, reload when there is none in reach, turn to it, punch it
// within 70 pixels, and beyond that a soldier with a gun in hand shoots when it can.
void Fight(CInstance* self, CInstance* other) {
  // Fighting abandons any object the survivor was working at, along with its payment mark.
  if (!IsNoone(Own(self, var::interaction_target))) Slot(self, var::interaction_target) = kNoone;
  Slot(self, var::has_consumed) = 0;
  const GameValue me = Me(self);
  GameValue zombie = Own(self, var::zombie_target);
  // A missing target, or one that zombie_check_viewable_manual rates below 0, triggers user event
  // 1 to pick the nearest visible enemy within reach.
  if (IsNoone(zombie) ||
      Number(CallScript(self, other, res::zombie_check_viewable_manual, {me, zombie, Info(self, other, "range"), 0})) < 0)
    CallBuiltin(self, other, builtin_event_user, {1});
  zombie = Own(self, var::zombie_target);
  // With no enemy, or one out of range, user event 0 makes a soldier with an empty gun reload or
  // the survivor stand.
  if (IsNoone(zombie) || !Exists(self, other, zombie)) {
    CallBuiltin(self, other, builtin_event_user, {0});
    return;
  }
  const GameValue d = CallBuiltin(self, other, builtin_point_distance,
                                  {GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y),
                                   BuiltinOf(Target(zombie), builtin_x), BuiltinOf(Target(zombie), builtin_y)});
  if (CompareConstant(d, Info(self, other, "range")) > 0) {
    CallBuiltin(self, other, builtin_event_user, {0});
    return;
  }
  const GameValue r = DirectionTo(self, other, zombie);
  Turn(self, other, r);
  // Within 70 pixels every class punches, whatever it holds.
  if (CompareConstant(d, kMeleeReach) < 0) {
    Punch(self, other, zombie);
    return;
  }
  const Weapon weapon = WeaponInHand(self);
  // Beyond punching reach, only a soldier holding a gun of class above 0 fires; anyone else
  // stands.
  if (!Is(GetBuiltin(self, builtin_object_index), res::obj_soldier) || CompareConstant(weapon.type, 0) <= 0) {
    Pose(self, var::avatar_stand);
    return;
  }
  if (PullTrigger(self, other, weapon.type, r)) Fire(self, other, weapon.type, weapon.level);
}

}  // namespace

namespace survivors {

void LowHealth(CInstance* self, CInstance* other, bool calls) {
  // Example: max 120 puts the threshold at 72. At or above it, the warning resets so that a later
  // drop warns again.
  if (CompareConstant(Own(self, var::hp), kLowHealth * Number(Own(self, var::max_hit_points))) >= 0) {
    Slot(self, var::has_hp_warned) = 0;
    return;
  }
  if (Truth(Own(self, var::has_hp_warned))) return;
  // With calls false, the warning is marked given without a bubble or a sound.
  if (calls) {
    CallScript(self, other, res::bubble_create, {Me(self), 0, -20, kMedicText, 2});
    // A help call starts only when none of the three is already playing.
    if (!Truth(CallScript(self, other, res::is_playing, {kHelpCalls[0], kHelpCalls[1], kHelpCalls[2]})))
      CallScript(self, other, res::play_sound,
                 {CallBuiltin(self, other, builtin_choose, {kHelpCalls[0], kHelpCalls[1], kHelpCalls[2]})});
  }
  Slot(self, var::has_hp_warned) = 1;
}

}  // namespace survivors

GAME_EVENT(abs_survivor, Step_0) {
  trace.Line(1);
  const double pace = Truth(Own(self, var::is_poisoned)) ? kPoisonedPace : 1;
  // Example: attribute element 1 equal to 2 gives (0.4 + 1) × 2 = 2.8 pixels, or 1.96 when
  // poisoned.
  Slot(self, var::velocity) = (Attribute(self, var::attribute, 1) * 0.2 + 1) * 2 * pace;
  // Example: attribute element 0 equal to 3 gives 1.6 × 100 = 160 hit points at most.
  Slot(self, var::my_hp) = (Attribute(self, var::attribute, 0) * 0.2 + 1) * 100;
  Slot(self, var::max_hit_points) = Own(self, var::my_hp);
  trace.Line(2);
  // While the overlay is open, the rest of the step, including the parent's step, is skipped.
  if (Truth(CallScript(self, other, res::upgrade_is_active))) {
    for (int a = 0; a < kHeldAlarms; ++a)
      if (Alarm(self, a) >= 0) SetAlarm(self, a, Alarm(self, a) + 1);
    return;
  }
  trace.Line(3);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(4);
  // The voice plays once per order; the flag is cleared whether or not it played.
  if (Truth(Own(self, var::initiated_move))) {
    if (Truth(Own(self, var::move_result)))
      CallScript(self, other, res::play_sound,
                 {CallBuiltin(self, other, builtin_choose, {kVoices[0], kVoices[1], kVoices[2], kVoices[3], kVoices[4],
                                                            kVoices[5], kVoices[6]})});
    Slot(self, var::initiated_move) = 0;
  }
  trace.Line(5);
  // The fire timer counts down by one and stops at 0.
  Slot(self, var::weapon_fire_timer) = std::max(Number(Own(self, var::weapon_fire_timer)) - 1, 0.0);
  trace.Line(6);
  bool craftingTable = false;
  const GameValue target = Own(self, var::interaction_target);
  if (Exists(self, other, target)) {
    const GameValue object = ObjectOf(target);
    // Next to the crafting table, a target that is a table, terminal or base action keeps the
    // walking pose and facing. craftingTable is set only for the crafting table itself.
    if ((Is(object, res::obj_crafting_table) || Is(object, res::obj_table_terminal) ||
         Descends(self, other, object, res::obj_base_action)) &&
        Near(self, other, res::obj_crafting_table)) {
      craftingTable = Is(object, res::obj_crafting_table);
      Slot(self, var::zombie_target) = kNoone;
      Pose(self, var::avatar_walk);
      Turn(self, other, Own(self, var::angle));
    }
  }
  trace.Line(7);
  // Exactly one of these runs each step. Work is skipped for a buildable unless the survivor is an
  // engineer, and such a survivor fights instead.
  if (Truth(Own(self, var::can_move))) {
    Walk(self, other);
  } else if (Exists(self, other, target) &&
             !(Descends(self, other, ObjectOf(target), res::abs_buildable) &&
               !Is(GetBuiltin(self, builtin_object_index), res::obj_engineer))) {
    Work(self, other, craftingTable);
  } else {
    Fight(self, other);
  }
  trace.Line(8);
  LowHealth(self, other, true);
  trace.Line(9);
  // The survivor is destroyed on any step that ends with hp at 0 or below.
  if (CompareConstant(Own(self, var::hp), 0) <= 0) CallBuiltin(self, other, builtin_instance_destroy);
  trace.Line(10);
  // Class 2 is the engineer: references to a turret or mine that no longer exists are cleared.
  if (CompareConstant(Own(self, var::my_class), 2) == 0) {
    if (!Exists(self, other, Own(self, var::turret))) Slot(self, var::turret) = kNoone;
    if (!Exists(self, other, Own(self, var::mine))) Slot(self, var::mine) = kNoone;
  }
  trace.Line(11);
  // Bleeding starts alarm 2 and infection alarm 1, but only when that alarm is idle, so a running
  // timer is not restarted.
  if (std::trunc(Number(Own(self, var::is_bleeding))) > 0 && Alarm(self, 2) == -1) SetAlarm(self, 2, 1);
  if (std::trunc(Number(Own(self, var::is_infection))) > 0 && Alarm(self, 1) == -1) SetAlarm(self, 1, 1);
}

namespace survivors {

double WorkTime(CInstance* self, CInstance* other, const GameValue& target) {
  const GameValue object = ObjectOf(target);
  const bool engineer = Is(GetBuiltin(self, builtin_object_index), res::obj_engineer);
  // Example: an interaction length of 100 on a scavangable with attribute element 3 equal to 2 and
  // bonus looting gives 100 × 0.8 × 0.75 = 60 steps.
  double time = Number(SlotOf(Target(target), var::interaction_length));
  if (Is(object, res::obj_window)) time *= 1 - 0.1 * Attribute(self, var::attribute, 4);
  if (Descends(self, other, object, res::abs_scavangable)) {
    time *= 1 - 0.1 * Attribute(self, var::attribute, 3);
    if (Truth(Own(self, var::bonus_looting))) time *= 0.75;
  }
  // The engineer's reduction for buildables uses attribute bonus element 9, not the base
  // attributes.
  if (Descends(self, other, object, res::abs_buildable) && engineer) time *= 1 - 0.1 * Attribute(self, var::attribute_bonus, 9);
  return time;
}

}  // namespace survivors
