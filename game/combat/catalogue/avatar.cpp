// A survivor's six pose sprites (standing, walking, working, striking, firing, reloading), chosen
// by its class, the weapon in hand and the armor worn, and with them the firing cycle and the
// weapon-info map of the weapon in hand. Everything changes on the survivor given, whoever calls.
#include <iterator>
#include <string>

#include "game/combat/catalogue/catalogue_support.h"

namespace {

GAME_BUILTIN(show_debug_message);
GAME_BUILTIN_VAR(object_index);

constexpr int kNoWeapon = -1;

// The soldier's poses of one armor family (no armor, light, medium, heavy).
enum Pose {
  kStand, kWalk, kWork, kPunch, kMeleeStand, kMeleeAttack,
  kPistolStand, kPistolFire, kPistolReload, kRifleStand, kRifleFire, kRifleReload,
  kShotgunStand, kShotgunFire, kShotgunReload, kRpgStand, kRpgFire, kRpgReload,
  kPoses
};
constexpr int kFamilies = 4;
constexpr int kSoldierPoses[kFamilies][kPoses] = {
    {res::spr_soldier_0_stand, res::spr_soldier_0_walk, res::spr_soldier_0_work, res::spr_soldier_0_punch,
     res::spr_soldier_0_melee_stand, res::spr_soldier_0_melee_attack, res::spr_soldier_0_pistol_stand,
     res::spr_soldier_0_pistol_fire, res::spr_soldier_0_pistol_reload, res::spr_soldier_0_rifle_stand,
     res::spr_soldier_0_rifle_fire, res::spr_soldier_0_rifle_reload, res::spr_soldier_0_shotgun_stand,
     res::spr_soldier_0_shotgun_fire, res::spr_soldier_0_shotgun_reload, res::spr_soldier_0_rpg_stand,
     res::spr_soldier_0_rpg_fire, res::spr_soldier_0_rpg_reload},
    {res::spr_soldier_1_stand, res::spr_soldier_1_walk, res::spr_soldier_1_work, res::spr_soldier_1_punch,
     res::spr_soldier_1_melee_stand, res::spr_soldier_1_melee_attack, res::spr_soldier_1_pistol_stand,
     res::spr_soldier_1_pistol_fire, res::spr_soldier_1_pistol_reload, res::spr_soldier_1_rifle_stand,
     res::spr_soldier_1_rifle_fire, res::spr_soldier_1_rifle_reload, res::spr_soldier_1_shotgun_stand,
     res::spr_soldier_1_shotgun_fire, res::spr_soldier_1_shotgun_reload, res::spr_soldier_1_rpg_stand,
     res::spr_soldier_1_rpg_fire, res::spr_soldier_1_rpg_reload},
    {res::spr_soldier_2_stand, res::spr_soldier_2_walk, res::spr_soldier_2_work, res::spr_soldier_2_punch,
     res::spr_soldier_2_melee_stand, res::spr_soldier_2_melee_attack, res::spr_soldier_2_pistol_stand,
     res::spr_soldier_2_pistol_fire, res::spr_soldier_2_pistol_reload, res::spr_soldier_2_rifle_stand,
     res::spr_soldier_2_rifle_fire, res::spr_soldier_2_rifle_reload, res::spr_soldier_2_shotgun_stand,
     res::spr_soldier_2_shotgun_fire, res::spr_soldier_2_shotgun_reload, res::spr_soldier_2_rpg_stand,
     res::spr_soldier_2_rpg_fire, res::spr_soldier_2_rpg_reload},
    {res::spr_soldier_3_stand, res::spr_soldier_3_walk, res::spr_soldier_3_work, res::spr_soldier_3_punch,
     res::spr_soldier_3_melee_stand, res::spr_soldier_3_melee_attack, res::spr_soldier_3_pistol_stand,
     res::spr_soldier_3_pistol_fire, res::spr_soldier_3_pistol_reload, res::spr_soldier_3_rifle_stand,
     res::spr_soldier_3_rifle_fire, res::spr_soldier_3_rifle_reload, res::spr_soldier_3_shotgun_stand,
     res::spr_soldier_3_shotgun_fire, res::spr_soldier_3_shotgun_reload, res::spr_soldier_3_rpg_stand,
     res::spr_soldier_3_rpg_fire, res::spr_soldier_3_rpg_reload}};

// The pose slots a sprite set fills, in the order of the sets below.
constexpr int kPoseSlots[] = {var::avatar_stand, var::avatar_walk, var::avatar_work,
                              var::avatar_melee, var::avatar_fire, var::avatar_reload};
using PoseSet = Pose[std::size(kPoseSlots)];
constexpr PoseSet kUnarmed = {kStand, kWalk, kWork, kPunch, kPistolFire, kPistolReload};
constexpr PoseSet kMelee = {kMeleeStand, kWalk, kWork, kMeleeAttack, kPistolFire, kPistolReload};
constexpr PoseSet kPistol = {kPistolStand, kWalk, kWork, kPunch, kPistolFire, kPistolReload};
constexpr PoseSet kRifle = {kRifleStand, kWalk, kWork, kPunch, kRifleFire, kRifleReload};
constexpr PoseSet kShotgun = {kShotgunStand, kWalk, kWork, kPunch, kShotgunFire, kShotgunReload};
constexpr PoseSet kRocket = {kRpgStand, kWalk, kWork, kPunch, kRpgFire, kRpgReload};

// (survivor, armor type): the soldier's poses of the set in the armor's family; an armor type
// without a family changes nothing.
Value& SetSoldierPoses(Value& result, int argc, Value** args, const PoseSet& set) {
  const int32_t s = Target(Argument(argc, args, 0));
  const GameValue armor = Argument(argc, args, 1);
  int family = -1;
  for (int f = 0; f < kFamilies; ++f)
    if (CompareConstant(armor, f - 1) == 0) family = f;
  if (family < 0) return result;
  for (size_t i = 0; i < std::size(kPoseSlots); ++i) SetSlotOf(s, kPoseSlots[i], kSoldierPoses[family][set[i]]);
  return result;
}

// The soldier's set by the class in hand, from none (-1) to the launcher (4).
constexpr int kSoldierSetScripts[] = {res::avatar_soldier_set_none,   res::avatar_soldier_set_melee,
                                      res::avatar_soldier_set_pistol, res::avatar_soldier_set_rifle,
                                      res::avatar_soldier_set_shotgun, res::avatar_soldier_set_rpg};

// The firing cycle (start_fire, stop_fire) of pistol, rifle, shotgun and launcher; melee keeps it.
constexpr double kFiringCycles[][2] = {{8, 16}, {4, 22}, {4, 6}, {4, 6}};

void SetMedicPoses(int32_t s, const GameValue& weaponClass) {
  SetSlotOf(s, var::avatar_walk, res::spr_medic_walk);
  SetSlotOf(s, var::avatar_work, res::spr_medic_work);
  SetSlotOf(s, var::avatar_fire, res::spr_soldier_0_pistol_fire);
  SetSlotOf(s, var::avatar_reload, res::spr_soldier_0_pistol_reload);
  if (CompareConstant(weaponClass, 0) == 0) {
    SetSlotOf(s, var::avatar_stand, res::spr_medic_melee_stand);
    SetSlotOf(s, var::avatar_melee, res::spr_medic_melee_attack);
  } else if (CompareConstant(weaponClass, kNoWeapon) == 0) {
    SetSlotOf(s, var::avatar_stand, res::spr_medic_stand);
    SetSlotOf(s, var::avatar_melee, res::spr_medic_punch);
  }
}

// One row of an engineer's table: walk, work, and stand and melee where the row sets them.
struct EngineerPoses {
  int walk, work, stand, melee;  // stand and melee -1: unchanged
};
constexpr EngineerPoses kSuitMelee{res::spr_engineer_arm_walk, res::spr_engineer_arm_work, res::spr_engineer_arm_melee_stand,
                                   res::spr_engineer_arm_melee_attack};
constexpr EngineerPoses kSuit{res::spr_engineer_arm_walk, res::spr_engineer_arm_work, res::spr_engineer_arm_stand,
                              res::spr_engineer_arm_punch};
constexpr EngineerPoses kRadar{res::spr_engineer_walk, res::spr_engineer_work, res::spr_engineer_radar_stand,
                               res::spr_engineer_arm_punch};
constexpr EngineerPoses kArmedEngineer{res::spr_engineer_walk, res::spr_engineer_work, res::spr_engineer_melee_stand,
                                       res::spr_engineer_melee_attack};
constexpr EngineerPoses kPlainEngineer{res::spr_engineer_walk, res::spr_engineer_work, -1, -1};
constexpr double kHazardSuit = 3, kRadarArmor = 4;
// The item number that draws the first engineer in the suit with its melee poses; kits run from 0
// to 7, so that row holds only for a number set by hand.
constexpr double kSuitMeleeItem = 8;

// The first rule that holds for the engineer: the first engineer's table, or every other's.
const EngineerPoses& EngineerRow(int32_t s) {
  const GameValue armor = SlotOf(s, var::equip_armor_type);
  const bool suit = CompareConstant(armor, kHazardSuit) == 0, radar = CompareConstant(armor, kRadarArmor) == 0;
  if (CompareConstant(SlotOf(s, var::tag_number), 0) == 0) {
    const bool item8 = CompareConstant(SlotOf(s, var::equip_primary), kSuitMeleeItem) == 0 ||
                       CompareConstant(SlotOf(s, var::equip_secondary), kSuitMeleeItem) == 0;
    return suit && item8 ? kSuitMelee : suit ? kSuit : radar ? kRadar : kPlainEngineer;
  }
  const bool melee = CompareConstant(SlotOf(s, var::equip_primary_type), 0) == 0;
  return suit && melee ? kSuitMelee : melee ? kArmedEngineer : suit ? kSuit : radar ? kRadar : kPlainEngineer;
}

void SetEngineerPoses(int32_t s) {
  SetSlotOf(s, var::avatar_fire, res::spr_engineer_stand);
  SetSlotOf(s, var::avatar_reload, res::spr_engineer_stand);
  const EngineerPoses& row = EngineerRow(s);
  SetSlotOf(s, var::avatar_walk, row.walk);
  SetSlotOf(s, var::avatar_work, row.work);
  if (row.stand >= 0) SetSlotOf(s, var::avatar_stand, row.stand);
  if (row.melee >= 0) SetSlotOf(s, var::avatar_melee, row.melee);
}

}  // namespace

// (survivor): the poses for its class, weapon in hand and armor; with a weapon in hand also its
// firing cycle and weapon-info map. The level comes from the secondary slot when it is in hand and
// from the primary slot otherwise (the special slot too). Nothing in hand keeps the map as it is.
GAME_SCRIPT(weapon_apply_avatar) {
  const GameValue survivor = Argument(argc, args, 0);
  const int32_t s = Target(survivor);
  trace.Line(1);
  const GameValue hand = SlotOf(s, var::equip_current);
  GameValue weaponClass = kNoWeapon;
  if (CompareConstant(hand, 1) == 0) weaponClass = SlotOf(s, var::equip_primary_type);
  if (CompareConstant(hand, 2) == 0) weaponClass = SlotOf(s, var::equip_secondary_type);
  if (CompareConstant(hand, 3) == 0) weaponClass = SlotOf(s, var::equip_special_type);
  trace.Line(2);
  GameValue kind = BuiltinOf(s, builtin_object_index);
  if (CompareConstant(kind, res::obj_enc_survivor_info) == 0) kind = SlotOf(s, var::survivor_object);
  trace.Line(3);
  if (CompareConstant(kind, res::obj_soldier) == 0) {
    for (int c = kNoWeapon; c < int(std::size(kSoldierSetScripts)) - 1; ++c)
      if (CompareConstant(weaponClass, c) == 0)
        CallScript(self, other, kSoldierSetScripts[c + 1], {survivor, SlotOf(s, var::equip_armor_type)});
  } else if (CompareConstant(kind, res::obj_medic) == 0) {
    SetMedicPoses(s, weaponClass);
  } else if (CompareConstant(kind, res::obj_engineer) == 0) {
    SetEngineerPoses(s);
  }
  trace.Line(4);
  if (CompareConstant(weaponClass, kNoWeapon) == 0) return result;
  for (int c = 1; c <= int(std::size(kFiringCycles)); ++c)
    if (CompareConstant(weaponClass, c) == 0) {
      SetSlotOf(s, var::start_fire, kFiringCycles[c - 1][0]);
      SetSlotOf(s, var::stop_fire, kFiringCycles[c - 1][1]);
    }
  const GameValue level = SlotOf(s, CompareConstant(hand, 2) == 0 ? var::equip_secondary : var::equip_primary);
  CallScript(self, other, res::weapon_set_info, {SlotOf(s, var::weapon_info), weaponClass, level});
  return result;
}

GAME_SCRIPT(avatar_soldier_set_none) {
  trace.Line(1);
  return SetSoldierPoses(result, argc, args, kUnarmed);
}

GAME_SCRIPT(avatar_soldier_set_melee) {
  trace.Line(1);
  return SetSoldierPoses(result, argc, args, kMelee);
}

GAME_SCRIPT(avatar_soldier_set_pistol) {
  trace.Line(1);
  return SetSoldierPoses(result, argc, args, kPistol);
}

GAME_SCRIPT(avatar_soldier_set_rifle) {
  trace.Line(1);
  const std::string line = "Set rifle: " + String(Argument(argc, args, 1)) + " / " + "0";
  CallBuiltin(self, other, builtin_show_debug_message, {line.c_str()});
  trace.Line(2);
  return SetSoldierPoses(result, argc, args, kRifle);
}

GAME_SCRIPT(avatar_soldier_set_shotgun) {
  trace.Line(1);
  return SetSoldierPoses(result, argc, args, kShotgun);
}

GAME_SCRIPT(avatar_soldier_set_rpg) {
  trace.Line(1);
  return SetSoldierPoses(result, argc, args, kRocket);
}
