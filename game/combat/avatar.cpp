// A survivor's pose sprites and weapon map for the weapon in hand. Stands in until the avatar
// sprite sets arrive: every survivor gets the unarmoured soldier's poses with the pistol's fire and
// reload, and the map is refilled for the weapon in hand as the sets will do it.
#include "game/foundation/game_support.h"

namespace {

constexpr int kNoWeapon = -1;

}  // namespace

// (survivor): the slot in hand gives the class (primary, secondary, special); the level comes
// from the secondary slot when it is in hand and from the primary slot otherwise. Nothing in hand
// keeps the map as it is.
GAME_SCRIPT(weapon_apply_avatar) {
  const int32_t s = Target(Argument(argc, args, 0));
  trace.Line(1);
  const GameValue hand = SlotOf(s, var::equip_current);
  GameValue weaponClass = kNoWeapon;
  if (CompareConstant(hand, 1) == 0) weaponClass = SlotOf(s, var::equip_primary_type);
  if (CompareConstant(hand, 2) == 0) weaponClass = SlotOf(s, var::equip_secondary_type);
  if (CompareConstant(hand, 3) == 0) weaponClass = SlotOf(s, var::equip_special_type);
  trace.Line(2);
  const int poses[][2] = {{var::avatar_stand, res::spr_soldier_0_stand},       {var::avatar_walk, res::spr_soldier_0_walk},
                          {var::avatar_work, res::spr_soldier_0_work},         {var::avatar_melee, res::spr_soldier_0_punch},
                          {var::avatar_fire, res::spr_soldier_0_pistol_fire}, {var::avatar_reload, res::spr_soldier_0_pistol_reload}};
  for (const auto& [slot, sprite] : poses) SetSlotOf(s, slot, sprite);
  trace.Line(3);
  if (CompareConstant(weaponClass, kNoWeapon) == 0) return result;
  const GameValue level = SlotOf(s, CompareConstant(hand, 2) == 0 ? var::equip_secondary : var::equip_primary);
  CallScript(self, other, res::weapon_set_info, {SlotOf(s, var::weapon_info), weaponClass, level});
  return result;
}
