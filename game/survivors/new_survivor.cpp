// A rescued person joins the squad: a medic or an engineer made at the rescue point with the
// lowest tag its class has free, as a fresh recruit (level 1, nothing equipped, everything
// locked, full health and its class's sprites). Answers 1 when someone joined, 0 when no tag was
// free or the class takes no recruits, so the rescue can keep the person waiting.
#include "game/survivors/survivor_support.h"

namespace {

GAME_BUILTIN(instance_exists);
GAME_BUILTIN(instance_create);
GAME_BUILTIN(is_array);
GAME_BUILTIN(array_length_1d);

constexpr int kWeaponClasses = 5, kWeaponLevels = 3, kArmors = 3;

// Locks every element the recruit's table already has.
void LockExisting(CInstance* self, CInstance* other, int32_t s, int slot) {
  const GameValue length = CallBuiltin(self, other, builtin_array_length_1d, {SlotOf(s, slot)});
  for (int i = 0; Compare(GameValue(i), length) < 0; ++i) SetSlotOf(s, slot, 1, i);
}

}  // namespace

// (x, y, class object) -> 1 when a recruit was made, else 0.
GAME_SCRIPT(action_create_new_survivor) {
  const GameValue x = Argument(argc, args, 0), y = Argument(argc, args, 1), classObject = Argument(argc, args, 2);
  result.SetReal(0);
  trace.Line(1);
  const bool fromEncounters = Truth(CallBuiltin(self, other, builtin_instance_exists, {res::obj_enc_survivor_info}));
  const GameValue tags = CallScript(self, other, fromEncounters ? res::encn_get_available_tags : res::survivors_get_available_tags,
                                    {classObject});
  trace.Line(2);
  if (!Truth(CallBuiltin(self, other, builtin_is_array, {tags}))) return result;
  trace.Line(3);
  const bool medic = CompareConstant(classObject, res::obj_medic) == 0;
  if (!medic && CompareConstant(classObject, res::obj_engineer) != 0) return result;
  const int32_t s = Target(CallBuiltin(self, other, builtin_instance_create, {x, y, classObject}));
  trace.Line(4);
  SetSlotOf(s, var::tag_number, Element(tags, 0));
  for (int i = 0; i < 6; ++i) SetSlotOf(s, var::attribute, 0, i);
  for (int i = 6; i < 12; ++i) SetSlotOf(s, var::attribute_bonus, 0, i);
  trace.Line(5);
  for (int c = 0; c < kWeaponClasses; ++c)
    for (int l = 0; l < kWeaponLevels; ++l) SetSlotOf(s, var::weapon_locked, 1, c * kArrayRowStride + l);
  for (int i = 0; i < kArmors; ++i) SetSlotOf(s, var::armor_locked, 1, i);
  for (int slot : {var::antidot_locked, var::kits_locked, var::mod_locked}) LockExisting(self, other, s, slot);
  trace.Line(6);
  SetSlotOf(s, var::experience, 0);
  SetSlotOf(s, var::level, 1);
  SetSlotOf(s, var::level_up_alert, 0);
  SetSlotOf(s, var::turret, survivors::kNoone);
  SetSlotOf(s, var::mine, survivors::kNoone);
  trace.Line(7);
  for (int slot : {var::equip_current, var::equip_primary, var::equip_primary_type, var::equip_primary_ammo,
                   var::equip_secondary, var::equip_secondary_type, var::equip_secondary_ammo, var::equip_special,
                   var::equip_special_type, var::equip_special_ammo})
    SetSlotOf(s, slot, -1);
  SetSlotOf(s, var::equip_armor, 0);
  SetSlotOf(s, var::equip_armor_type, -1);
  SetSlotOf(s, var::equip_armor_durability, 0);
  SetSlotOf(s, var::weapon_fire_timer, 0);
  trace.Line(8);
  for (int slot : {var::is_poisoned, var::is_bleeding, var::is_infection, var::to_zombie, var::bonus_accuracy,
                   var::bonus_looting, var::bonus_damage})
    SetSlotOf(s, slot, 0);
  trace.Line(9);
  survivors::SetClassSprites(s, medic ? survivors::kMedicSprites : survivors::kEngineerSprites);
  SetSlotOf(s, var::hp, 100);
  SetSlotOf(s, var::max_hit_points, 100);
  trace.Line(10);
  CallScript(self, other, res::weapon_set_info, {SlotOf(s, var::weapon_info), -1, -1});
  result.SetReal(1);
  return result;
}
