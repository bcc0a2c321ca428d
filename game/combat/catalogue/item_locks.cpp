// A survivor's lock tables of the catalogue (weapons by class and level, armors, antidotes and
// kits: 1 locked, 0 unlocked), filled with their starting locks, their get-or-set accessors, and
// what a weapon costs to craft.
#include <cstdint>
#include <string>

#include "game/combat/catalogue/catalogue_support.h"

namespace {

GAME_BUILTIN(instance_exists);
GAME_BUILTIN(show_debug_message);

using catalogue::Whole;

constexpr int kWeaponClasses = 5, kWeaponLevels = 3, kArmors = 3, kAntidotes = 9, kKits = 8;
constexpr double kLocked = 1;

// Components to craft each weapon, before the factor; wood costs nothing.
constexpr double kMetalBases[kWeaponClasses][kWeaponLevels] = {
    {20, 40, 60}, {30, 60, 90}, {50, 100, 150}, {60, 120, 180}, {100, 200, 300}};
constexpr double kMetalFactor = 0.75;

// Overwrites a table of the calling survivor with count locked entries.
void LockAll(CInstance* self, int slot, int count) {
  Slot(self, slot) = GameValue();
  for (int i = 0; i < count; ++i) Slot(self, slot).SetElement(i, kLocked);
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

// (survivor, class, level [, value]): the lock of weapon [class][level].
GAME_SCRIPT(weapon_is_locked) {
  trace.Line(1);
  const int32_t c = Whole(Argument(argc, args, 1), kWeaponClasses), l = Whole(Argument(argc, args, 2), kWeaponLevels);
  return Lock(self, other, result, argc, args, var::weapon_locked, c >= 0 && l >= 0 ? c * kArrayRowStride + l : -1, 3,
              "weapon_is_locked");
}

// (survivor, type [, value]): the lock of an armor type.
GAME_SCRIPT(armor_is_locked) {
  trace.Line(1);
  return Lock(self, other, result, argc, args, var::armor_locked, Whole(Argument(argc, args, 1), kArmors), 2,
              "armor_is_locked");
}

// (survivor, number [, value]): the lock of an antidote.
GAME_SCRIPT(antidot_is_locked) {
  trace.Line(1);
  return Lock(self, other, result, argc, args, var::antidot_locked, Whole(Argument(argc, args, 1), kAntidotes), 2,
              "antidot_is_locked");
}

// (survivor, number [, value]): the lock of a kit.
GAME_SCRIPT(kit_is_locked) {
  trace.Line(1);
  return Lock(self, other, result, argc, args, var::kits_locked, Whole(Argument(argc, args, 1), kKits), 2, "kit_is_locked");
}

// (class, level): the components a weapon costs; 0 for a weapon outside the table.
GAME_SCRIPT(weapon_get_metal) {
  trace.Line(1);
  const int32_t c = Whole(Argument(argc, args, 0), kWeaponClasses), l = Whole(Argument(argc, args, 1), kWeaponLevels);
  result.SetReal(c >= 0 && l >= 0 ? catalogue::Rounded(self, other, kMetalBases[c][l] * kMetalFactor) : 0);
  return result;
}

// Wood is never asked for a weapon, whatever the arguments.
GAME_SCRIPT(weapon_get_wood) {
  trace.Line(1);
  result.SetReal(0);
  return result;
}
