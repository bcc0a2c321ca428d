// A survivor's lock tables (weapons by class and level, armors, antidotes, kits and mods), filled
// with their starting locks, and the get-or-set accessors of the weapon and armor locks. Stands
// in until the equipment catalogue arrives: the mods' kinds table and the antidote and kit
// accessors are not built yet.
#include <cmath>
#include <cstdint>
#include <string>

#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(instance_exists);
GAME_BUILTIN(show_debug_message);

constexpr int kWeaponClasses = 5, kWeaponLevels = 3, kArmors = 3, kAntidotes = 9, kKits = 8, kMods = 41;
constexpr double kLocked = 1;

// Overwrites a table of the calling survivor with count locked entries.
void LockAll(CInstance* self, int slot, int count) {
  Slot(self, slot) = GameValue();
  for (int i = 0; i < count; ++i) Slot(self, slot).SetElement(i, kLocked);
}

// An index as the accessors take it: the fraction dropped; -1 outside 0 to count - 1.
int32_t Index(const GameValue& v, int count) {
  const double d = std::trunc(Number(v));
  return d >= 0 && d < count ? int32_t(d) : -1;
}

// The get-or-set of one lock entry: reads with `getArgs` arguments, stores the next argument with
// more; -1 (and nothing read or written) when the survivor does not exist. An entry outside the
// table is refused with a console line: it reads as locked and takes nothing.
Value& Lock(CInstance* self, CInstance* other, Value& result, int argc, Value** args, int slot, int32_t element,
            int getArgs, const char* script) {
  const GameValue survivor = Argument(argc, args, 0);
  if (!Truth(CallBuiltin(self, other, builtin_instance_exists, {survivor}))) {
    result.SetReal(-1);
    return result;
  }
  if (element < 0) {
    std::string line = std::string("[") + script + "] no lock at";
    for (int i = 1; i < getArgs; ++i) line += " " + String(Argument(argc, args, i));
    CallBuiltin(self, other, builtin_show_debug_message, {line.c_str()});
    result.SetReal(kLocked);
    return result;
  }
  if (argc > getArgs) {
    SetSlotOf(Target(survivor), slot, Argument(argc, args, getArgs), element);
    return result;
  }
  result.Assign(&*Element(SlotOf(Target(survivor), slot), element / kArrayRowStride, element % kArrayRowStride));
  return result;
}

}  // namespace

GAME_SCRIPT(weapon_lock_list_init) {
  trace.Line(1);
  Slot(self, var::weapon_locked) = GameValue();
  for (int c = 0; c < kWeaponClasses; ++c)
    for (int l = 0; l < kWeaponLevels; ++l) Slot(self, var::weapon_locked).SetElement(c * kArrayRowStride + l, kLocked);
  return result;
}

GAME_SCRIPT(armor_lock_list_init) {
  trace.Line(1);
  LockAll(self, var::armor_locked, kArmors);
  return result;
}

GAME_SCRIPT(antidot_list_init) {
  trace.Line(1);
  LockAll(self, var::antidot_locked, kAntidotes);
  return result;
}

GAME_SCRIPT(kit_list_init) {
  trace.Line(1);
  LockAll(self, var::kits_locked, kKits);
  return result;
}

GAME_SCRIPT(mod_list_init) {
  trace.Line(1);
  LockAll(self, var::mod_locked, kMods);
  return result;
}

// (survivor, class, level [, value]): the lock of weapon [class][level].
GAME_SCRIPT(weapon_is_locked) {
  trace.Line(1);
  const int32_t c = Index(Argument(argc, args, 1), kWeaponClasses), l = Index(Argument(argc, args, 2), kWeaponLevels);
  return Lock(self, other, result, argc, args, var::weapon_locked, c >= 0 && l >= 0 ? c * kArrayRowStride + l : -1, 3,
              "weapon_is_locked");
}

// (survivor, type [, value]): the lock of an armor type.
GAME_SCRIPT(armor_is_locked) {
  trace.Line(1);
  return Lock(self, other, result, argc, args, var::armor_locked, Index(Argument(argc, args, 1), kArmors), 2,
              "armor_is_locked");
}
