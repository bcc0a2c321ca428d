// The encounter screen's record of one squad member between missions: an invisible instance with
// the variables of a survivor in a mission. It owns one weapon-statistics map, freed when the room
// ends; user event 0 gives a recruit (its type and tag already set) its starting values and kit.
#include <string>

#include "game/survivors/starting_kit.h"

namespace {

using survivors::kNoone;
using survivors::Own;

GAME_BUILTIN(ds_exists);
GAME_BUILTIN(ds_map_destroy);
GAME_BUILTIN(choose);
GAME_BUILTIN(shader_is_compiled);
GAME_BUILTIN(object_get_name);
GAME_BUILTIN(object_exists);
GAME_BUILTIN(show_debug_message);
GAME_BUILTIN_VAR(id);
GAME_BUILTIN_VAR(room_speed);

constexpr double kMapKind = 1;

// Frees the weapon-statistics map the record holds, when it still exists.
void FreeWeaponInfo(CInstance* self, CInstance* other) {
  const GameValue map = Own(self, var::weapon_info);
  if (Truth(CallBuiltin(self, other, builtin_ds_exists, {map, kMapKind}))) CallBuiltin(self, other, builtin_ds_map_destroy, {map});
}

// The weapons of the kit table by class and tag, the soldier's level 0 unlocked, and for an armed
// member its poses and one magazine. A tag its class does not have gets nothing: its weapon class
// would stay -1, which no lock table holds.
void StartingKit(CInstance* self, CInstance* other, const GameValue& me) {
  const GameValue type = Own(self, var::type), tag = Own(self, var::tag_number);
  double primary = -1, secondary = -1;
  if (!survivors::StartingWeapons(type, tag, &primary, &secondary)) {
    const std::string name = Truth(CallBuiltin(self, other, builtin_object_exists, {type}))
                                 ? String(CallBuiltin(self, other, builtin_object_get_name, {type}))
                                 : String(type);
    CallBuiltin(self, other, builtin_show_debug_message,
                {("[obj_enc_survivor_info] no starting kit for tag " + String(tag) + " of " + name).c_str()});
    return;
  }
  Slot(self, var::equip_primary_type) = primary;
  Slot(self, var::equip_secondary_type) = secondary;
  bool armed = false;
  if (CompareConstant(type, res::obj_soldier) == 0) {
    CallScript(self, other, res::weapon_is_locked, {me, primary, 0, 0});
    armed = primary > 0;
  } else if (CompareConstant(type, res::obj_engineer) == 0) {
    armed = primary >= 0;
  }
  if (!armed) return;
  CallScript(self, other, res::weapon_apply_avatar, {me});
  survivors::AddMagazine(self, other, me);
}

}  // namespace

GAME_EVENT(obj_enc_survivor_info, Create_0) {
  trace.Line(1);
  Slot(self, var::weapon_info) = CallScript(self, other, res::weapon_create_info);
}

// Room end: the records do not outlive the encounter screen, nor does their map.
GAME_EVENT(obj_enc_survivor_info, Other_5) {
  trace.Line(1);
  FreeWeaponInfo(self, other);
}

GAME_EVENT(obj_enc_survivor_info, Other_10) {
  const GameValue me = GetBuiltin(self, builtin_id);
  trace.Line(1);
  for (const int script : {res::weapon_lock_list_init, res::armor_lock_list_init, res::antidot_list_init,
                           res::kit_list_init, res::mod_list_init})
    CallScript(self, other, script);
  trace.Line(2);
  for (const int slot : {var::equip_current, var::equip_primary_ammo, var::equip_secondary_ammo, var::equip_special_ammo,
                         var::equip_armor, var::equip_armor_durability, var::weapon_fire_timer})
    Slot(self, slot) = 0;
  for (const int slot : {var::equip_primary, var::equip_primary_type, var::equip_secondary, var::equip_secondary_type,
                         var::equip_special, var::equip_special_type, var::equip_armor_type})
    Slot(self, slot) = -1;
  trace.Line(3);
  StartingKit(self, other, me);
  trace.Line(4);
  Slot(self, var::experience) = 0;
  Slot(self, var::level) = 1;
  Slot(self, var::level_up_alert) = 0;
  for (int i = 0; i < 6; ++i) Slot(self, var::attribute).SetElement(i, 0);
  for (int i = 6; i < 12; ++i) Slot(self, var::attribute_bonus).SetElement(i, 0);
  trace.Line(5);
  Slot(self, var::max_hit_points) = 100;
  Slot(self, var::hp) = Slot(self, var::max_hit_points);
  Slot(self, var::my_hp) = Slot(self, var::hp);
  Slot(self, var::icon) = 1;
  trace.Line(6);
  // A fresh map; the one held so far goes.
  FreeWeaponInfo(self, other);
  Slot(self, var::weapon_info) = CallScript(self, other, res::weapon_create_info);
  trace.Line(7);
  Slot(self, var::turn_speed) = 15;
  for (const int slot : {var::interaction_target, var::zombie_target, var::turret, var::mine}) Slot(self, slot) = kNoone;
  for (const int slot : {var::interaction_progress, var::initiated_move, var::has_hp_warned, var::ammo_alert,
                         var::is_poisoned, var::is_bleeding, var::is_infection})
    Slot(self, slot) = 0;
  trace.Line(8);
  Slot(self, var::equip_current) = 1;
  Slot(self, var::equip_primary) = 0;
  Slot(self, var::equip_special_type) = -1;
  Slot(self, var::equip_armor) = 1;
  Slot(self, var::equip_armor_type) = -1;
  trace.Line(9);
  // Basic armor for one soldier in three.
  if (CompareConstant(Own(self, var::type), res::obj_soldier) == 0)
    Slot(self, var::equip_armor_type) = CallBuiltin(self, other, builtin_choose, {-1, -1, 0});
  const GameValue armor = Own(self, var::equip_armor_type);
  Slot(self, var::equip_armor_durability) = CallScript(self, other, res::armor_get_durability, {armor});
  if (CompareConstant(armor, -1) != 0) CallScript(self, other, res::armor_is_locked, {me, armor, 0});
  trace.Line(10);
  for (const int slot : {var::bonus_accuracy, var::bonus_looting, var::bonus_damage, var::flash, var::flash_alpha,
                         var::flash_times})
    Slot(self, slot) = 0;
  Slot(self, var::flash_alpha_step) = -10 / Number(GetBuiltin(self, builtin_room_speed));
  Slot(self, var::flash_times_max) = 10;
  Slot(self, var::to_zombie) = 0;
  Slot(self, var::shader) = CallBuiltin(self, other, builtin_shader_is_compiled, {res::sh_white});
  Slot(self, var::shader_surface) = -1;
  Slot(self, var::shader_surface_white) = -1;
  for (const int slot : {var::disabled, var::pure_destroy, var::move_result}) Slot(self, slot) = 0;
  Slot(self, var::explode_target_id) = kNoone;
}
