// The weapons a new squad member starts with, shared by the survivor in a mission and the encounter
// screen's record of one: soldiers by their tag, the second engineer a melee weapon, medics and
// the first engineer none; and the magazine of the primary weapon handed to the squad with it.
#pragma once

#include <cstddef>
#include <iterator>

#include "game/survivors/survivor_support.h"

namespace survivors {

// The weapon classes (primary, secondary) of a class's member with the tag; false when the class
// has no such tag (soldiers 0 to 3, medics and engineers 0 and 1) or the object is no squad class.
inline bool StartingWeapons(const GameValue& classObject, const GameValue& tag, double* primary, double* secondary) {
  constexpr double kSoldierWeapons[][2] = {{0, 2}, {3, 2}, {1, 4}, {1, 3}};
  constexpr double kArmedEngineerTag = 1, kEngineerWeapon = 0;
  *primary = *secondary = -1;
  const bool soldier = CompareConstant(classObject, res::obj_soldier) == 0;
  if (!soldier && CompareConstant(classObject, res::obj_medic) != 0 && CompareConstant(classObject, res::obj_engineer) != 0)
    return false;
  const size_t tags = soldier ? std::size(kSoldierWeapons) : 2;
  for (size_t t = 0; t < tags; ++t) {
    if (CompareConstant(tag, double(t)) != 0) continue;
    if (soldier) {
      *primary = kSoldierWeapons[t][0];
      *secondary = kSoldierWeapons[t][1];
    } else if (CompareConstant(classObject, res::obj_engineer) == 0 && double(t) == kArmedEngineerTag) {
      *primary = kEngineerWeapon;
    }
    return true;
  }
  return false;
}

// One magazine of the weapon the member's weapon-statistics map describes, added to the squad's
// stock of its primary weapon's ammunition.
inline void AddMagazine(CInstance* self, CInstance* other, const GameValue& me) {
  const GameValue resource = CallScript(self, other, res::weapon_ammo_resource, {Own(self, var::equip_primary_type)});
  const GameValue capacity = CallScript(self, other, res::weapon_get_info, {Own(self, var::weapon_info), "capacity", me});
  CallScript(self, other, res::interface_add_resource, {resource, capacity});
}

}  // namespace survivors
