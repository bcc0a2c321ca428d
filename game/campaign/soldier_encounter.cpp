// An armed stranger on a mission map: it stands where it was made, takes the nearest enemy in
// sight (zombies for a friendly one; for a hostile one every character and turret), turns to it,
// clubs it within 50 pixels and shoots it beyond, refilling its magazine from a reserve of its
// own. Its kind (the global new_encounter_type at creation) fixes its figure and weapon. It
// bleeds, turns into a zombie when infected and dies like a squad member.
#include <algorithm>
#include <cmath>

#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "game/survivors/survivor_combat.h"

namespace {

using namespace survivors;

GAME_BUILTIN(event_inherited);
GAME_BUILTIN(event_user);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(instance_number);
GAME_BUILTIN(instance_find);
GAME_BUILTIN(irandom);
GAME_BUILTIN(irandom_range);
GAME_BUILTIN(choose);
GAME_BUILTIN(random);
GAME_BUILTIN(random_range);
GAME_BUILTIN(point_distance);
GAME_BUILTIN(point_direction);
GAME_BUILTIN(shader_is_compiled);
GAME_BUILTIN(ds_map_destroy);
GAME_BUILTIN(surface_free);
GAME_BUILTIN_VAR(id);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(object_index);
GAME_BUILTIN_VAR(sprite_index);
GAME_BUILTIN_VAR(image_index);
GAME_BUILTIN_VAR(image_speed);
GAME_BUILTIN_VAR(image_angle);
GAME_BUILTIN_VAR(room_speed);

constexpr double kMeleeReach = 50;
constexpr double kPoisonedPace = 0.7, kPoisonedSpread = 2;
constexpr double kAccuracyBonus = 0.7, kDamageBonus = 1.3;
constexpr double kAimLimit = 10;
constexpr double kTooManyText = 49;  // "There's too many of them"
constexpr int kStuckAlarm = 10;

// A kind's figure, weapon class and reserve of cartridges.
struct Kind {
  int stand, reload, fire, melee;
  double weaponClass, reserveLow, reserveHigh;
};
constexpr Kind kKinds[] = {
    {res::spr_civilian_pistol_stand, res::spr_civilian_pistol_reload, res::spr_civilian_pistol_fire,
     res::spr_civilian_pistol_punch, 1, 250, 400},
    // The rifle figure carries a pistol.
    {res::spr_human_riffle_stand, res::spr_human_riffle_reload, res::spr_human_riffle_fire, res::spr_human_melee_attack, 1,
     250, 400},
    {res::spr_punk_riffle_stand, res::spr_punk_riffle_reload, res::spr_punk_riffle_fire, res::spr_punk_riffle_punch, 2,
     150, 250},
    {res::spr_punk_shotgun_stand, res::spr_punk_shotgun_reload, res::spr_punk_shotgun_fire, res::spr_punk_shotgun_punch, 3,
     40, 60},
};

// The kind's row, or none for a kind outside the table.
const Kind* KindOf(const GameValue& kind) {
  for (int k = 0; k < int(std::size(kKinds)); ++k)
    if (CompareConstant(kind, k) == 0) return &kKinds[k];
  return nullptr;
}

// The reload's sound by class 1 to 3.
constexpr int kReloadSounds[] = {res::snd_pistol_reload, res::snd_rifle_reload, res::snd_shotgun_reload};

GameValue Me(CInstance* self) { return GetBuiltin(self, builtin_id); }
bool IsPose(CInstance* self, int avatar) { return Compare(GetBuiltin(self, builtin_sprite_index), Own(self, avatar)) == 0; }
void Pose(CInstance* self, int avatar) { SetBuiltin(self, builtin_sprite_index, Own(self, avatar)); }
bool IsNoone(const GameValue& v) { return CompareConstant(v, kNoone) == 0; }
double Attribute(CInstance* self, int slot, int index) { return Number(Element(Own(self, slot), index)); }
bool OneOfClasses(const GameValue& w) { return CompareConstant(w, 1) == 0 || CompareConstant(w, 2) == 0 || CompareConstant(w, 3) == 0; }

GameValue Magazine(CInstance* self, CInstance* other) { return CallScript(self, other, res::survivor_get_ammo, {Me(self)}); }

// One shot of the weapon in hand, aimed along the stranger's facing: its bullets are the squad's
// when it is friendly and hostile ones otherwise.
void Fire(CInstance* self, CInstance* other) {
  BeginShot(self, other);
  const Point muzzle = Muzzle(self, other, 1);
  Flash(self, other, muzzle);
  const GameValue w = WeaponInHand(self).type;
  double spread = Info(self, other, "accuracy") * (Truth(Own(self, var::is_poisoned)) ? kPoisonedSpread : 1);
  if (Truth(Own(self, var::bonus_accuracy))) spread *= kAccuracyBonus;
  const bool friendly = Truth(Own(self, var::is_friendly));
  const double facing = Number(GetBuiltin(self, builtin_image_angle)) - 90;
  const double life = Number(Own(self, var::stop_fire)) - Number(Own(self, var::start_fire));
  const double damage = Info(self, other, "damage"), range = Info(self, other, "range");
  const auto bullet = [&](double angle) {
    const int32_t b = NewBullet(self, other, muzzle);
    if (friendly) {
      SetSlotOf(b, var::bullet_parent, 0);
    } else {
      SetSlotOf(b, var::friendly, 0);
      SetSlotOf(b, var::bullet_parent, 1);
    }
    SetSlotOf(b, var::owner, Me(self));
    SetSlotOf(b, var::life, life);
    SetSlotOf(b, var::range, range);
    SetBulletAngle(b, angle);
    return b;
  };
  if (CompareConstant(w, 1) == 0 || CompareConstant(w, 2) == 0) {
    const double deviation = spread - Number(CallBuiltin(self, other, builtin_random, {2 * spread}));
    const int32_t b = bullet(facing + deviation);
    SetSlotOf(b, var::crit_chance, Attribute(self, var::attribute_bonus, 7));
    SetSlotOf(b, var::damage, Truth(Own(self, var::bonus_damage)) ? damage * kDamageBonus : damage);
  } else if (CompareConstant(w, 3) == 0) {
    const double pellets = Info(self, other, "shot");
    for (double i = 0; CompareConstant(i, pellets) < 0; ++i) {
      const int32_t b = bullet(facing + Number(CallBuiltin(self, other, builtin_random_range, {-spread, spread})));
      SetSlotOf(b, var::damage, damage);
    }
  }
  if (!OneOfClasses(w)) return;
  ShotSound(self, other, w);
  Casing(self, other, w);
}

// Within reach the stranger clubs its target: a blow lands as each swing starts.
void Club(CInstance* self, const GameValue& target, double damage) {
  if (!IsPose(self, var::avatar_melee)) {
    SetBuiltin(self, builtin_image_index, 0);
  } else {
    const GameValue frame = GetBuiltin(self, builtin_image_index);
    if (CompareConstant(frame, 0) >= 0 && CompareConstant(frame, Number(GetBuiltin(self, builtin_image_speed))) < 0) {
      const int32_t t = Target(target);
      // Hit points that hold no number are left as they are, not counted as 0.
      const GameValue hp = SlotOf(t, var::hp);
      if (HoldsNumber(hp)) SetSlotOf(t, var::hp, Number(hp) - damage);
      SetSlotOf(t, var::is_bleeding, 1);
    }
  }
  Pose(self, var::avatar_melee);
}

// The fight with the target in hand: out of the weapon's range it waits (or reloads); in range it
// turns to it and clubs or shoots it.
void Fight(CInstance* self, CInstance* other, const GameValue& target) {
  const GameValue d = CallBuiltin(self, other, builtin_point_distance,
                                  {GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y),
                                   BuiltinOf(Target(target), builtin_x), BuiltinOf(Target(target), builtin_y)});
  if (CompareConstant(d, Info(self, other, "range")) > 0) {
    CallBuiltin(self, other, builtin_event_user, {0});
    return;
  }
  const GameValue dir = CallBuiltin(self, other, builtin_point_direction,
                                    {GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y),
                                     BuiltinOf(Target(target), builtin_x), BuiltinOf(Target(target), builtin_y)});
  TurnToward(self, other, dir);
  if (CompareConstant(d, kMeleeReach) < 0) {
    Club(self, target, Info(self, other, "damage"));
    return;
  }
  const GameValue w = WeaponInHand(self).type;
  if (CompareConstant(Own(self, var::equip_current), 0) == 0 || CompareConstant(w, 0) <= 0) {
    Pose(self, var::avatar_stand);
    return;
  }
  const GameValue magazine = Magazine(self, other);
  if (CompareConstant(magazine, 0) > 0) {
    if (CompareConstant(Own(self, var::weapon_fire_timer), 0) <= 0 && Facing(self, other, dir, kAimLimit)) Fire(self, other);
  } else {
    CallBuiltin(self, other, builtin_event_user, {0});
  }
}

// The nearest instance of object in sight and range that is no stranger; best holds the distance
// to beat (-1: none yet).
void Nearest(CInstance* self, CInstance* other, int object, double range, double* best) {
  const double count = Number(CallBuiltin(self, other, builtin_instance_number, {object}));
  for (double i = 0; i < count; ++i) {
    const GameValue candidate = CallBuiltin(self, other, builtin_instance_find, {object, i});
    if (CompareConstant(BuiltinOf(Target(candidate), builtin_object_index), res::obj_soldier_encounter) == 0) continue;
    const GameValue v = CallScript(self, other, res::zombie_check_viewable_manual, {Me(self), candidate, range, 0});
    if (CompareConstant(v, 0) >= 0 && (*best < 0 || CompareConstant(v, *best) < 0)) {
      *best = Number(v);
      Slot(self, var::zombie_target) = candidate;
    }
  }
}

}  // namespace

GAME_EVENT(obj_soldier_encounter, Create_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  const GameValue cell = CallScript(self, other, res::grid_align_pos, {GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y)});
  SetBuiltin(self, builtin_x, Element(cell, 0));
  SetBuiltin(self, builtin_y, Element(cell, 1));
  trace.Line(3);
  Slot(self, var::name) = "Mr. Pickle";
  Slot(self, var::experience) = 0;
  Slot(self, var::level) = 1;
  Slot(self, var::level_up_alert) = 0;
  for (int i = 0; i < 6; ++i) Slot(self, var::attribute).SetElement(i, 0);
  for (int i = 6; i < 12; ++i) Slot(self, var::attribute_bonus).SetElement(i, 0);
  Slot(self, var::max_hit_points) = 100;
  Slot(self, var::hp) = Own(self, var::max_hit_points);
  Slot(self, var::weapon_info) = CallScript(self, other, res::weapon_create_info);
  Slot(self, var::turn_speed) = 15;
  Slot(self, var::zombie_target) = kNoone;
  Slot(self, var::is_friendly) = 0;
  Slot(self, var::turret) = kNoone;
  Slot(self, var::mine) = kNoone;
  for (int slot : {var::has_hp_warned, var::ammo_alert, var::initiated_move}) Slot(self, slot) = 0;
  trace.Line(4);
  for (int script : {res::weapon_lock_list_init, res::armor_lock_list_init, res::antidot_list_init, res::kit_list_init,
                     res::mod_list_init})
    CallScript(self, other, script);
  const GameValue kind = GameValue::CopyOf(*Global(var::new_encounter_type));
  Slot(self, var::tag_number) = kind;
  for (int slot : {var::equip_current, var::equip_primary_ammo, var::equip_secondary_ammo, var::equip_special_ammo,
                   var::equip_armor, var::equip_armor_durability, var::weapon_fire_timer, var::ammo_number})
    Slot(self, slot) = 0;
  for (int slot : {var::equip_primary, var::equip_primary_type, var::equip_secondary, var::equip_secondary_type,
                   var::equip_special, var::equip_special_type, var::equip_armor_type})
    Slot(self, slot) = -1;
  trace.Line(5);
  const Kind* k = KindOf(kind);
  const GameValue me = Me(self);
  if (k) {
    Slot(self, var::equip_primary_type) = k->weaponClass;
    Slot(self, var::equip_secondary_type) = -1;
    Slot(self, var::ammo_number) = CallBuiltin(self, other, builtin_irandom_range, {k->reserveLow, k->reserveHigh});
    CallScript(self, other, res::weapon_is_locked, {me, k->weaponClass, 0, 0});
    // Nothing is in hand yet, so this fills no statistics. The squad gets no magazine for a
    // stranger: its weapon map holds no capacity yet, and adding 0 would only light the HUD.
    CallScript(self, other, res::weapon_apply_avatar, {me});
  }
  trace.Line(6);
  Slot(self, var::is_poisoned) = 0;
  Slot(self, var::is_bleeding) = 0;
  Slot(self, var::is_infection) = 0;
  for (int slot : kAvatarSlots) Slot(self, slot) = -1;
  if (k) CallScript(self, other, res::enc_sprite_set, {k->stand, k->reload, k->fire, k->melee});
  trace.Line(7);
  Slot(self, var::my_hp) = Own(self, var::hp);
  Slot(self, var::icon) = 1;
  Slot(self, var::start_fire) = 8;
  Slot(self, var::stop_fire) = 16;
  Slot(self, var::flash) = 0;
  Slot(self, var::flash_alpha) = 0;
  Slot(self, var::flash_alpha_step) = -10 / Number(GetBuiltin(self, builtin_room_speed));
  Slot(self, var::flash_times) = 0;
  Slot(self, var::flash_times_max) = 10;
  Slot(self, var::to_zombie) = 0;
  Slot(self, var::shader) = CallBuiltin(self, other, builtin_shader_is_compiled, {res::sh_white});
  Slot(self, var::shader_surface) = -1;
  Slot(self, var::shader_surface_white) = -1;
  for (int slot : {var::bonus_accuracy, var::bonus_looting, var::bonus_damage}) Slot(self, slot) = 0;
  trace.Line(8);
  Slot(self, var::equip_current) = 1;
  Slot(self, var::equip_primary) = 0;
  Slot(self, var::equip_special_type) = -1;
  Slot(self, var::equip_armor) = 1;
  Slot(self, var::equip_armor_type) = CallBuiltin(self, other, builtin_choose, {-1, -1, 0});
  Slot(self, var::equip_armor_durability) = CallScript(self, other, res::armor_get_durability, {Own(self, var::equip_armor_type)});
  if (CompareConstant(Own(self, var::equip_armor_type), -1) != 0)
    CallScript(self, other, res::armor_is_locked, {me, Own(self, var::equip_armor_type), 0});
  trace.Line(9);
  Slot(self, var::name) = "The Encounter";
  Slot(self, var::my_class) = 1;
  trace.Line(10);
  CallScript(self, other, res::weapon_apply_avatar, {me});
}

GAME_EVENT(obj_soldier_encounter, Step_0) {
  trace.Line(1);
  const double pace = Truth(Own(self, var::is_poisoned)) ? kPoisonedPace : 1;
  Slot(self, var::velocity) = (Attribute(self, var::attribute, 1) * 0.2 + 1) * 2 * pace;
  Slot(self, var::my_hp) = (Attribute(self, var::attribute, 0) * 0.2 + 1) * 100;
  Slot(self, var::max_hit_points) = Own(self, var::my_hp);
  trace.Line(2);
  if (Truth(CallScript(self, other, res::upgrade_is_active))) return;
  trace.Line(3);
  CallBuiltin(self, other, builtin_event_inherited);
  Slot(self, var::weapon_fire_timer) = std::max(0.0, Number(Own(self, var::weapon_fire_timer)) - 1);
  trace.Line(4);
  const GameValue held = Own(self, var::zombie_target);
  if (IsNoone(held) ||
      CompareConstant(CallScript(self, other, res::zombie_check_viewable_manual, {Me(self), held, Info(self, other, "range"), 0}),
                      0) < 0)
    CallBuiltin(self, other, builtin_event_user, {1});
  trace.Line(5);
  const GameValue target = Own(self, var::zombie_target);
  if (!IsNoone(target) && Exists(self, other, target)) Fight(self, other, target);
  trace.Line(6);
  const GameValue after = Own(self, var::zombie_target);
  if (IsNoone(after) || !Exists(self, other, after)) CallBuiltin(self, other, builtin_event_user, {0});
  trace.Line(7);
  LowHealth(self, other, Truth(Own(self, var::is_friendly)));
  trace.Line(8);
  if (CompareConstant(Own(self, var::hp), 0) <= 0) CallBuiltin(self, other, builtin_instance_destroy);
  trace.Line(9);
  if (Truth(Own(self, var::is_bleeding)) && Alarm(self, 2) == -1) SetAlarm(self, 2, 1);
  if (Truth(Own(self, var::is_infection)) && Alarm(self, 1) == -1) SetAlarm(self, 1, 1);
}

// Idle or reload: an empty magazine is refilled from the reserve while it lasts; else it stands.
GAME_EVENT(obj_soldier_encounter, Other_10) {
  trace.Line(1);
  const GameValue w = WeaponInHand(self).type;
  if (CompareConstant(Magazine(self, other), 0) <= 0 && CompareConstant(w, 0) > 0 &&
      CompareConstant(Own(self, var::ammo_number), 0) > 0) {
    trace.Line(2);
    if (IsPose(self, var::avatar_reload)) return;
    Slot(self, var::ammo_alert) = 0;
    for (int c = 1; c <= 3; ++c)
      if (CompareConstant(w, c) == 0) CallScript(self, other, res::play_sound, {kReloadSounds[c - 1]});
    Pose(self, var::avatar_reload);
    SetBuiltin(self, builtin_image_index, 0);
    return;
  }
  trace.Line(3);
  Pose(self, var::avatar_stand);
}

// The target: the nearest zombie in sight for a friendly stranger; for a hostile one the nearest
// character or turret. Strangers never fight each other.
GAME_EVENT(obj_soldier_encounter, Other_11) {
  trace.Line(1);
  Slot(self, var::zombie_target) = kNoone;
  const double range = Info(self, other, "range");
  double best = -1;
  const bool friendly = Truth(Own(self, var::is_friendly));
  trace.Line(2);
  Nearest(self, other, friendly ? res::abs_zombie : res::abs_mover, range, &best);
  trace.Line(3);
  if (!friendly) Nearest(self, other, res::abs_turret, range, &best);
}

GAME_EVENT(obj_soldier_encounter, Other_12) {
  trace.Line(1);
  MakeFlashSurfaces(self, other);
}

// A shot's pose ends on standing; a finished reload fills the magazine from the reserve, up to the
// weapon's capacity; a walk that has stopped stands.
GAME_EVENT(obj_soldier_encounter, Other_7) {
  trace.Line(1);
  if (IsPose(self, var::avatar_fire)) Pose(self, var::avatar_stand);
  trace.Line(2);
  const GameValue hand = Own(self, var::equip_current);
  const GameValue w = WeaponInHand(self).type;
  if (IsPose(self, var::avatar_reload) && CompareConstant(hand, 0) != 0 && CompareConstant(w, -1) != 0) {
    if (OneOfClasses(w)) {
      const double n = std::min(Info(self, other, "capacity"), Number(Own(self, var::ammo_number)));
      CallScript(self, other, res::survivor_set_ammo, {Me(self), hand, n});
      Slot(self, var::ammo_number) = Number(Own(self, var::ammo_number)) - n;
    }
    Pose(self, var::avatar_stand);
  }
  trace.Line(3);
  if (IsPose(self, var::avatar_walk) &&
      (!Truth(Own(self, var::can_move)) || Alarm(self, kStuckAlarm) != -1))
    Pose(self, var::avatar_stand);
}

GAME_EVENT(obj_soldier_encounter, Alarm_1) {
  trace.Line(1);
  TurnIntoZombie(self, other);
}

GAME_EVENT(obj_soldier_encounter, Alarm_2) {
  trace.Line(1);
  Bleed(self, other);
}

GAME_EVENT(obj_soldier_encounter, Alarm_3) {
  trace.Line(1);
  CallScript(self, other, res::tutorial_event, {8});  // poison
}

GAME_EVENT(obj_soldier_encounter, Alarm_4) {
  trace.Line(1);
  CallScript(self, other, res::tutorial_event, {9});  // bleeding
}

GAME_EVENT(obj_soldier_encounter, Alarm_5) {
  trace.Line(1);
  CallScript(self, other, res::tutorial_event, {10});  // infection
}

// Its remains unless it turned; a friendly stranger's fall dismays a squad member chosen at
// random. The mover's own grids and route go last.
GAME_EVENT(obj_soldier_encounter, Destroy_0) {
  trace.Line(1);
  if (!Truth(Own(self, var::to_zombie))) LeaveRemains(self, other);
  trace.Line(2);
  const double n = Number(CallBuiltin(self, other, builtin_instance_number, {res::abs_survivor}));
  const GameValue survivor =
      CallBuiltin(self, other, builtin_instance_find, {res::abs_survivor, CallBuiltin(self, other, builtin_irandom, {n - 1})});
  if (Truth(Own(self, var::is_friendly)) && Exists(self, other, survivor))
    CallScript(self, other, res::bubble_create, {survivor, 20, -20, kTooManyText, 2});
  trace.Line(3);
  CallBuiltin(self, other, builtin_ds_map_destroy, {Own(self, var::weapon_info)});
  CallBuiltin(self, other, builtin_surface_free, {Own(self, var::shader_surface)});
  CallBuiltin(self, other, builtin_surface_free, {Own(self, var::shader_surface_white)});
  trace.Line(4);
  CallBuiltin(self, other, builtin_event_inherited);
}

GAME_EVENT(obj_soldier_encounter, Draw_0) {
  trace.Line(1);
  DrawFigure(self, other);
}

// The figure table of a stranger: its type's four sprites (user event 0).
GAME_EVENT(abs_encounter, Create_0) {
  trace.Line(1);
  Slot(self, var::type) = 3;
  for (int slot : {var::anim_stand, var::anim_reload, var::anim_fire, var::anim_punch}) Slot(self, slot) = -1;
  Slot(self, var::state) = 0;
}

GAME_EVENT(abs_encounter, Other_10) {
  trace.Line(1);
  if (const Kind* k = KindOf(Own(self, var::type)))
    CallScript(self, other, res::enc_sprite_set, {k->stand, k->reload, k->fire, k->melee});
}

GAME_EVENT(abs_encounter, Other_11) {
  trace.Line(1);
  if (CompareConstant(Own(self, var::state), 1) == 0) Slot(self, var::state) = 0;
}

GAME_EVENT(obj_encounter, Create_0) {
  trace.Line(1);
  Slot(self, var::type) = 0;
}

GAME_EVENT(obj_encounter, Other_10) {
  trace.Line(1);
  if (CompareConstant(Own(self, var::type), 1) != 0) return;
  Slot(self, var::s_stay) = res::spr_medic_stand;
  Slot(self, var::s_fight) = res::spr_medic_punch;
}
