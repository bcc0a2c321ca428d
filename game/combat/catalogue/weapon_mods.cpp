// The mods: small upgrades a survivor buys for one item (ids 0-31 the weapons', 32-34 the armors',
// 35-37 the medkits', 38-40 the kits'). A survivor's `mod_locked` says which it has bought and
// `mod_types` which mod sits in which slot of each weapon's mod tree; `mod_extra` turns the bought
// mods of the weapon in hand into the ten modifiers its shots use.
#include <cstdint>
#include <iterator>
#include <string>

#include "game/combat/catalogue/catalogue_support.h"

namespace {

using catalogue::Answer;
using catalogue::Matching;
using catalogue::NewArray;
using catalogue::Whole;

GAME_BUILTIN(instance_exists);

constexpr int kMods = 41, kWeaponMods = 32, kClasses = 5, kLevels = 3, kSlots = 15, kTreeRows = kClasses * kLevels;
constexpr int kKinds = 4;  // weapon, armor, kit, antidote
enum Kind { kWeapon, kArmor, kKit, kAntidote };
constexpr double kLocked = 1, kNone = -1;
constexpr int kFirstArmorMod = 32, kFirstMedkitMod = 35, kFirstKitMod = 38;

// The ten modifiers, in the order mod_extra answers them, with their values when no mod applies.
constexpr int kModifiers[] = {var::m_bullet, var::m_accuracy, var::m_crit,     var::m_firerate, var::m_damage,
                              var::m_range,  var::m_piercing, var::m_poison,   var::m_stun,     var::m_extra_rocket};
constexpr double kDefaults[] = {0, 1, 0, 1, 1, 1, 0, 0, 0, 0};
enum Modifier { kBullet, kAccuracy, kCrit, kFirerate, kDamage, kRange, kPiercing, kPoison, kStun, kExtraRocket };

struct Effect {
  int modifier = -1;  // -1: none
  double value = 0;
  bool multiplies = false;
};
struct WeaponMod {
  int weaponClass, level, slot;
  Effect effects[2];
};
constexpr Effect kCritical{kCrit, 5}, kHarder{kDamage, 1.3}, kSteady{kAccuracy, 0.5}, kFaster{kFirerate, 0.8},
    kPellet{kBullet, 1}, kSpread{kDamage, 1.2}, kStunning{kStun, 0.5}, kPoisoning{kPoison, 0.5};
// The weapon mods by id: class, level, slot in the weapon's tree, and their effects.
constexpr WeaponMod kWeaponModTable[kWeaponMods] = {
    {1, 0, 9, {kCritical, kHarder}},  {1, 1, 12, {kSteady}},          {1, 1, 3, {}},
    {1, 1, 6, {kCritical}},           {1, 2, 12, {kSteady}},          {1, 2, 9, {kCritical, kHarder}},
    {3, 0, 9, {kCritical, kHarder}},  {3, 0, 3, {}},                  {3, 1, 7, {kFaster}},
    {3, 1, 3, {}},                    {3, 1, 14, {kSpread, kPellet}}, {3, 2, 13, {{kRange, 1.2}}},
    {3, 2, 3, {}},                    {3, 2, 14, {kSpread, kPellet}}, {2, 0, 12, {kSteady}},
    {2, 0, 6, {kCritical}},           {2, 1, 12, {kSteady}},          {2, 1, 5, {{kPiercing, 1}}},
    {2, 2, 7, {kFaster}},             {2, 2, 5, {{kPiercing, 1}}},    {2, 2, 9, {kCritical, kHarder}},
    {4, 0, 9, {kCritical, kHarder}},  {4, 0, 10, {{kExtraRocket, 1.2, true}}},
    {4, 1, 7, {kFaster}},             {4, 1, 9, {kCritical, kHarder}}, {4, 2, 10, {{kExtraRocket, 1}}},
    {4, 2, 11, {kPoisoning}},         {0, 0, 8, {kStunning}},         {0, 1, 11, {kPoisoning}},
    {0, 1, 8, {kStunning}},           {0, 2, 11, {kPoisoning}},       {0, 2, 8, {kStunning}},
};

// The mod markers of each weapon's picture: {dx, dy, slot} from its anchor, in drawing order.
struct Marker {
  double dx, dy, slot;
};
constexpr int kMaxMarkers = 3;
constexpr Marker kMarkers[kClasses][kLevels][kMaxMarkers] = {
    {{{15, 14, 8}}, {{21, 11, 8}, {-48, 1, 11}}, {{27, -16, 8}, {-6, 19, 11}}},
    {{{-15, 6, 9}}, {{-23, 7, 3}, {-5, -23, 12}, {-41, -6, 6}}, {{-18, 10, 9}, {-9, -23, 12}}},
    {{{-6, -28, 12}, {-43, 4, 6}}, {{-1, -29, 12}, {-41, 11, 5}}, {{-4, -25, 7}, {-31, 6, 9}, {-51, 14, 5}}},
    {{{-8, -21, 9}, {-33, 3, 3}}, {{-25, 8, 3}, {7, 16, 14}, {4, -21, 7}}, {{-38, 11, 3}, {-8, 19, 14}, {-9, -20, 13}}},
    {{{-3, -26, 9}, {32, 5, 10}}, {{-32, 6, 9}, {-4, -23, 7}}, {{-21, -21, 10}, {10, -24, 11}}},
};

// Price rows of the items the mods belong to: pistol, shotgun, rifle, launcher, melee, then the
// kit, medkit and armor rows.
constexpr double kPriceRowOfClass[kClasses] = {4, 0, 2, 1, 3};
constexpr double kKitRow = 7, kMedkitRow = 8, kArmorRow = 9;

// The mod id of (kind, level, class, slot) for the survivor, -1 for none. A bad kind, or a level
// outside 0-2 for the items, is told to the console every time and shown once per text.
double ModId(CInstance* self, CInstance* other, const GameValue& survivor, const GameValue& kind, const GameValue& level,
             const GameValue& weaponClass, const GameValue& slot) {
  const int32_t k = Matching(kind, kKinds);
  if (k == kWeapon) {
    const int32_t c = Whole(weaponClass, kClasses), l = Whole(level, kLevels), s = Whole(slot, kSlots);
    // A cell outside the tree (or a survivor without one) holds no mod.
    const GameValue types = SlotOf(Target(survivor), var::mod_types);
    if (c < 0 || l < 0 || s < 0 || !types->Is(ValueKind::Array)) return kNone;
    return Number(Element(types, c * kLevels + l, s));
  }
  const int32_t l = Whole(level, kLevels);
  if (k > kWeapon && l >= 0) return (k == kArmor ? kFirstArmorMod : k == kKit ? kFirstKitMod : kFirstMedkitMod) + l;
  const std::string text = "Incorrect index. Type: " + String(kind) + ", Index: " + String(level);
  catalogue::ReportError(self, other, text);
  return kNone;
}

bool Exists(CInstance* self, CInstance* other, const GameValue& instance) {
  return Truth(CallBuiltin(self, other, builtin_instance_exists, {instance}));
}

// A survivor's lock of mod id; an id outside the table reads as locked.
// A survivor without the table (gone, or never set up) has every mod locked.
double LockOf(const GameValue& survivor, int32_t id) {
  const GameValue locks = SlotOf(Target(survivor), var::mod_locked);
  if (id < 0 || !locks->Is(ValueKind::Array)) return kLocked;
  return Number(Element(locks, id));
}

}  // namespace

// Run in the survivor's own events: every mod locked, the weapon trees filled with their mods.
GAME_SCRIPT(mod_list_init) {
  trace.Line(1);
  Global(var::mod_mouse_over) = kNone;
  trace.Line(2);
  Slot(self, var::mod_locked) = GameValue();
  for (int id = 0; id < kMods; ++id) Slot(self, var::mod_locked).SetElement(id, kLocked);
  trace.Line(3);
  Slot(self, var::mod_types) = GameValue();
  for (int row = 0; row < kTreeRows; ++row)
    for (int slot = 0; slot < kSlots; ++slot) Slot(self, var::mod_types).SetElement(row * kArrayRowStride + slot, kNone);
  trace.Line(4);
  for (int id = 0; id < kWeaponMods; ++id) {
    const WeaponMod& m = kWeaponModTable[id];
    Slot(self, var::mod_types).SetElement((m.weaponClass * kLevels + m.level) * kArrayRowStride + m.slot, id);
  }
  return result;
}

// (survivor, kind, level, class, slot): the mod id; -1 for none.
GAME_SCRIPT(mod_get_id) {
  trace.Line(1);
  result.SetReal(ModId(self, other, Argument(argc, args, 0), Argument(argc, args, 1), Argument(argc, args, 2),
                       Argument(argc, args, 3), Argument(argc, args, 4)));
  return result;
}

// (survivor, kind, level, class, slot [, value]): the lock of that mod, or with a sixth argument
// its new lock. -1 for a survivor that no longer exists or a place without a mod.
GAME_SCRIPT(mod_is_locked) {
  trace.Line(1);
  const GameValue survivor = Argument(argc, args, 0);
  const double id = ModId(self, other, survivor, Argument(argc, args, 1), Argument(argc, args, 2), Argument(argc, args, 3),
                          Argument(argc, args, 4));
  trace.Line(2);
  const int32_t mod = Whole(id, kMods);
  if (!Exists(self, other, survivor) || mod < 0) {
    result.SetReal(-1);
    return result;
  }
  trace.Line(3);
  if (argc > 5) {
    SetSlotOf(Target(survivor), var::mod_locked, Argument(argc, args, 5), mod);
    return result;
  }
  result.SetReal(LockOf(survivor, mod));
  return result;
}

// (survivor, id): the survivor's lock of the mod.
GAME_SCRIPT(mod_is_locked_by_id) {
  trace.Line(1);
  result.SetReal(LockOf(Argument(argc, args, 0), Whole(Argument(argc, args, 1), kMods)));
  return result;
}

// (class, level): a new flat array of {dx, dy, slot} per mod marker; 0 for a weapon outside the
// catalogue.
GAME_SCRIPT(mod_weapon_get_mods_list) {
  trace.Line(1);
  const int32_t c = Matching(Argument(argc, args, 0), kClasses), l = Matching(Argument(argc, args, 1), kLevels);
  if (c < 0 || l < 0) {
    result.SetReal(0);
    return result;
  }
  GameValue list;
  int32_t i = 0;
  for (const Marker& m : kMarkers[c][l]) {
    if (m.slot == 0) break;  // the table's unused places (no tree has a marker in slot 0)
    for (double v : {m.dx, m.dy, m.slot}) {
      Value element = Value::MakeReal(v);
      Value_SetArrayElement(&*list, &element, i++);
    }
  }
  return Answer(result, list);
}

// (id): {price row, level} of the item the mod belongs to; {-1, -1} for any other id.
GAME_SCRIPT(get_mod_weapon_parernt) {
  trace.Line(1);
  const int32_t id = Whole(Argument(argc, args, 0), kMods);
  double row = -1, level = -1;
  if (id >= 0 && id < kWeaponMods) {
    row = kPriceRowOfClass[kWeaponModTable[id].weaponClass];
    level = kWeaponModTable[id].level;
  } else if (id >= kFirstArmorMod) {
    row = id < kFirstMedkitMod ? kArmorRow : id < kFirstKitMod ? kMedkitRow : kKitRow;
    level = (id - kFirstArmorMod) % kLevels;
  }
  return Answer(result, NewArray({row, level}));
}

// (id): {class, level} of a weapon mod in the catalogue's numbering; {-1, -1} for any other id.
GAME_SCRIPT(get_mod_weapon_parernt_new) {
  trace.Line(1);
  const int32_t id = Whole(Argument(argc, args, 0), kWeaponMods);
  return Answer(result, id >= 0 ? NewArray({kWeaponModTable[id].weaponClass, kWeaponModTable[id].level}) : NewArray({-1, -1}));
}

// (survivor, kind, id): 1 when the item the mod belongs to is unlocked, else 0; -1 for a negative
// id or a kind other than 0-3. The mod's own lock is not looked at. The armor mods pair crosswise:
// 33 with the heavy armor, 34 with the medium.
GAME_SCRIPT(mod_check_available) {
  trace.Line(1);
  const GameValue survivor = Argument(argc, args, 0), idValue = Argument(argc, args, 2);
  const int32_t kind = Matching(Argument(argc, args, 1), kKinds);
  if (CompareConstant(idValue, 0) < 0 || kind < 0) {
    result.SetReal(-1);
    return result;
  }
  trace.Line(2);
  const int32_t id = Whole(idValue, kMods);
  GameValue lock = kLocked;
  bool hasItem = true;
  if (kind == kWeapon) {
    const GameValue parent = CallScript(self, other, res::get_mod_weapon_parernt_new, {idValue});
    const GameValue c = Element(parent, 0), l = Element(parent, 1);
    hasItem = CompareConstant(c, -1) != 0 && CompareConstant(l, -1) != 0;
    if (hasItem) lock = CallScript(self, other, res::weapon_is_locked, {survivor, c, l});
  } else if (kind == kArmor) {
    constexpr double kArmorOfMod[] = {0, 2, 1};
    hasItem = id >= kFirstArmorMod && id < kFirstMedkitMod;
    if (hasItem) lock = CallScript(self, other, res::armor_is_locked, {survivor, kArmorOfMod[id - kFirstArmorMod]});
  } else if (kind == kKit) {
    hasItem = id >= kFirstKitMod;
    if (hasItem) lock = CallScript(self, other, res::kit_is_locked, {survivor, id - kFirstKitMod});
  } else {
    constexpr int kFirstMedkit = 6;
    hasItem = id >= kFirstMedkitMod && id < kFirstKitMod;
    if (hasItem) lock = CallScript(self, other, res::antidot_is_locked, {survivor, kFirstMedkit + id - kFirstMedkitMod});
  }
  result.SetReal(hasItem && CompareConstant(lock, 0.5) <= 0 ? 1 : 0);
  return result;
}

// (survivor, class, level): the ten modifiers of the weapon's bought mods, set on the calling
// instance and answered in order. Each weapon has at most one mod per modifier; the launcher's
// first level multiplies its extra rocket, which is still 0 there.
GAME_SCRIPT(mod_extra) {
  trace.Line(1);
  double modifiers[std::size(kDefaults)];
  for (size_t i = 0; i < std::size(kDefaults); ++i) modifiers[i] = kDefaults[i];
  trace.Line(2);
  const GameValue survivor = Argument(argc, args, 0);
  const int32_t c = Whole(Argument(argc, args, 1), kClasses), l = Whole(Argument(argc, args, 2), kLevels);
  for (int id = 0; id < kWeaponMods; ++id) {
    const WeaponMod& m = kWeaponModTable[id];
    if (m.weaponClass != c || m.level != l) continue;
    if (Truth(CallScript(self, other, res::mod_is_locked_by_id, {survivor, id}))) continue;
    for (const Effect& e : m.effects)
      if (e.modifier >= 0) modifiers[e.modifier] = e.multiplies ? modifiers[e.modifier] * e.value : e.value;
  }
  trace.Line(3);
  GameValue answer;
  for (size_t i = 0; i < std::size(kModifiers); ++i) {
    Slot(self, kModifiers[i]) = modifiers[i];
    Value element = Value::MakeReal(modifiers[i]);
    Value_SetArrayElement(&*answer, &element, int32_t(i));
  }
  return Answer(result, answer);
}
