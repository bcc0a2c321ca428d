// The squad member's Create event as far as the survivor record needs it: starting values, the
// skill and lock arrays at their lengths, and a new weapon-info map; its Step walks it at its
// base speed. The survivor's own logic (classes, starting weapons, auras, orders, drawing)
// completes both later.
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(event_inherited);
GAME_BUILTIN_VAR(id);

constexpr double kNoone = -4;
// Pixels per step of a survivor without speed bonus.
constexpr double kWalkSpeed = 2;
// The lock tables' lengths: weapon classes by levels, armors, antidotes, kits and mods.
constexpr int kWeaponClasses = 5, kWeaponLevels = 3, kArmors = 3, kAntidotes = 9, kKits = 8, kMods = 41;

void Fill(CInstance* self, int slot, int first, int count, double value) {
  for (int i = first; i < first + count; ++i) Slot(self, slot).SetElement(i, value);
}

}  // namespace

GAME_EVENT(abs_survivor, Create_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  Slot(self, var::name) = "Mr. Pickle";
  Slot(self, var::experience) = 0;
  Slot(self, var::level) = 1;
  Slot(self, var::level_up_alert) = 0;
  trace.Line(3);
  Fill(self, var::attribute, 0, 6, 0);
  Fill(self, var::attribute_bonus, 6, 6, 0);
  trace.Line(4);
  Slot(self, var::max_hit_points) = 100;
  Slot(self, var::hp) = 100;
  Slot(self, var::weapon_info) = CallScript(self, other, res::weapon_create_info);
  Slot(self, var::turret) = kNoone;
  Slot(self, var::mine) = kNoone;
  Slot(self, var::interaction_target) = kNoone;
  trace.Line(5);
  for (int c = 0; c < kWeaponClasses; ++c)
    for (int l = 0; l < kWeaponLevels; ++l) Slot(self, var::weapon_locked).SetElement(c * kArrayRowStride + l, 1);
  Fill(self, var::armor_locked, 0, kArmors, 1);
  Fill(self, var::antidot_locked, 0, kAntidotes, 1);
  Fill(self, var::kits_locked, 0, kKits, 1);
  Fill(self, var::mod_locked, 0, kMods, 1);
  trace.Line(6);
  Slot(self, var::tag_number) = CallScript(self, other, res::instance_find_index_local, {GetBuiltin(self, builtin_id)});
  trace.Line(7);
  for (int slot : {var::equip_current, var::equip_primary_ammo, var::equip_secondary_ammo, var::equip_special_ammo,
                   var::equip_armor, var::equip_armor_durability, var::weapon_fire_timer, var::is_poisoned,
                   var::is_bleeding, var::is_infection, var::to_zombie, var::bonus_accuracy, var::bonus_looting,
                   var::bonus_damage})
    Slot(self, slot) = 0;
  for (int slot : {var::equip_primary, var::equip_primary_type, var::equip_secondary, var::equip_secondary_type,
                   var::equip_special, var::equip_special_type, var::equip_armor_type})
    Slot(self, slot) = -1;
  trace.Line(8);
  Slot(self, var::avatar_face) = res::spr_face;
  Slot(self, var::avatar_body) = res::spr_body;
  Slot(self, var::avatar_stand) = res::spr_soldier_0_stand;
  Slot(self, var::avatar_walk) = res::spr_soldier_0_walk;
  Slot(self, var::avatar_work) = res::spr_soldier_0_work;
  Slot(self, var::avatar_melee) = res::spr_soldier_0_punch;
  Slot(self, var::avatar_fire) = res::spr_soldier_0_pistol_fire;
  Slot(self, var::avatar_reload) = res::spr_soldier_0_pistol_reload;
}

GAME_EVENT(abs_survivor, Step_0) {
  trace.Line(1);
  Slot(self, var::velocity) = kWalkSpeed;
  trace.Line(2);
  CallBuiltin(self, other, builtin_event_inherited);
}
