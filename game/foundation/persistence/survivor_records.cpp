// The squad's records in "survivors.ini": one section "unit_" + n per survivor, written from the
// survivors on a map or from the encounter screen's records, and read back to make the squad at a
// group of soldier spawn points. The writers work inside a store their caller opened.
#include <cmath>
#include <string>

#include "game/foundation/persistence/survivor_records.h"

namespace {

GAME_BUILTIN(object_get_name);
GAME_BUILTIN(sprite_get_name);
GAME_BUILTIN(asset_get_index);
GAME_BUILTIN(array_length_1d);
GAME_BUILTIN(instance_number);
GAME_BUILTIN(instance_find);
GAME_BUILTIN(instance_create);
GAME_BUILTIN(ds_list_create);
GAME_BUILTIN(ds_list_destroy);
GAME_BUILTIN(ds_list_add);
GAME_BUILTIN(ds_list_size);
GAME_BUILTIN(ds_list_find_value);
GAME_BUILTIN(show_message);
GAME_BUILTIN(show_debug_message);
GAME_BUILTIN_VAR(object_index);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);

constexpr const char* kFile = "survivors.ini";
constexpr int kMostLoaded = 6;

// The weapon classes' words in the lock keys, by class (the row of weapon_locked).
constexpr const char* kWeaponWords[] = {"melee", "pistol", "rifle", "shotgun", "rpg"};
constexpr int kLevels = 3;

// The numbers after the lock keys, in write order: "tag_number" twice, as the loader reads it twice.
constexpr int kNumbers[] = {var::hp, var::max_hit_points, var::tag_number, var::experience, var::level,
                            var::level_up_alert, var::turret, var::mine, var::tag_number, var::equip_current,
                            var::equip_primary, var::equip_primary_type, var::equip_primary_ammo, var::equip_secondary,
                            var::equip_secondary_type, var::equip_secondary_ammo, var::equip_special,
                            var::equip_special_type, var::equip_special_ammo, var::equip_armor, var::equip_armor_type,
                            var::equip_armor_durability, var::weapon_fire_timer, var::is_poisoned, var::is_bleeding,
                            var::is_infection};
constexpr const char* kNumberKeys[] = {"hp", "max_hit_points", "tag_number", "experience", "level", "level_up_alert",
                                       "turret", "mine", "tag_number", "equip_current", "equip_primary",
                                       "equip_primary_type", "equip_primary_ammo", "equip_secondary",
                                       "equip_secondary_type", "equip_secondary_ammo", "equip_special",
                                       "equip_special_type", "equip_special_ammo", "equip_armor", "equip_armor_type",
                                       "equip_armor_durability", "weapon_fire_timer", "is_poisoned", "is_bleeding",
                                       "is_infection"};
// The loader's defaults of those numbers: -1 from "experience" on, the second "tag_number" too.
constexpr double kNumberDefaults[] = {100, 100, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                      -1,  -1,  -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
static_assert(std::size(kNumbers) == std::size(kNumberKeys) && std::size(kNumbers) == std::size(kNumberDefaults));

constexpr int kSprites[] = {var::avatar_face, var::avatar_body,  var::avatar_stand, var::avatar_walk,
                            var::avatar_work, var::avatar_melee, var::avatar_fire,  var::avatar_reload};
constexpr const char* kSpriteKeys[] = {"avatar_face", "avatar_body",  "avatar_stand", "avatar_walk",
                                       "avatar_work", "avatar_melee", "avatar_fire",  "avatar_reload"};
constexpr int kBonuses[] = {var::to_zombie, var::bonus_accuracy, var::bonus_looting, var::bonus_damage};
constexpr const char* kBonusKeys[] = {"to_zombie", "bonus_accuracy", "bonus_looting", "bonus_damage"};

// The lock arrays of one length each, with their key prefixes.
struct LockList {
  int slot;
  const char* prefix;
  int fullLength;  // the whole table: antidotes and kits 0 to 8, mods 0 to 40
};
constexpr LockList kLockLists[] = {{var::antidot_locked, "antidot_locked_", 9},
                                   {var::kits_locked, "kits_locked_", 9},
                                   {var::mod_locked, "mod_locked_", 41}};

std::string Key(const char* prefix, int n) { return prefix + String(GameValue(n)); }
// "weapon_locked_" + the class word + the level, with no separator before the level.
std::string WeaponKey(int c, int level) { return Key((std::string("weapon_locked_") + kWeaponWords[c]).c_str(), level); }

void WriteReal(CInstance* self, CInstance* other, const GameValue& section, const std::string& key, const GameValue& v) {
  CallScript(self, other, res::ini_write_real_secure, {section, key.c_str(), v});
}

void WriteString(CInstance* self, CInstance* other, const GameValue& section, const std::string& key, const GameValue& v) {
  CallScript(self, other, res::ini_write_string_secure, {section, key.c_str(), v});
}

// A number entry, or its default when it is missing or holds anything but a number (a record
// edited by hand must not turn a count or a flag into a text).
GameValue ReadNumber(CInstance* self, CInstance* other, const GameValue& section, const std::string& key, double fallback) {
  GameValue v = CallScript(self, other, res::ini_read_real_secure, {section, key.c_str(), fallback});
  if (!v->Is(ValueKind::Real)) v = fallback;
  return v;
}

// The record of survivor s in section "unit_" + n, with the name given.
void SaveRecord(CInstance* self, CInstance* other, StackTraceScope& trace, const GameValue& n, int32_t s, const GameValue& name) {
  const GameValue section(("unit_" + String(n)).c_str());
  trace.Line(2);
  WriteString(self, other, section, "name", name);
  trace.Line(3);
  CallScript(self, other, res::ls_save_attributes, {section, s});
  CallScript(self, other, res::ls_save_weapon_and_mods_locked, {section, s});
  trace.Line(4);
  for (size_t i = 0; i < std::size(kNumbers); ++i) WriteReal(self, other, section, kNumberKeys[i], SlotOf(s, kNumbers[i]));
  trace.Line(5);
  for (size_t i = 0; i < std::size(kSprites); ++i)
    WriteString(self, other, section, kSpriteKeys[i], CallBuiltin(self, other, builtin_sprite_get_name, {SlotOf(s, kSprites[i])}));
  trace.Line(6);
  for (size_t i = 0; i < std::size(kBonuses); ++i) WriteReal(self, other, section, kBonusKeys[i], SlotOf(s, kBonuses[i]));
}

}  // namespace

bool SurvivorRecord_IsClass(const GameValue& object) {
  for (const int c : {res::obj_soldier, res::obj_medic, res::obj_engineer})
    if (CompareConstant(object, c) == 0) return true;
  return false;
}

bool SurvivorRecord_TagFits(const GameValue& object, const GameValue& tag) {
  const double last = CompareConstant(object, res::obj_soldier) == 0 ? 3 : 1;
  const double t = Number(tag);
  return HoldsNumber(tag) && t == std::trunc(t) && t >= 0 && t <= last;
}

GameValue SurvivorRecord_ReadNumber(CInstance* self, CInstance* other, const GameValue& section, const std::string& key,
                                    double fallback) {
  return ReadNumber(self, other, section, key, fallback);
}

SurvivorHand SurvivorRecord_Read(CInstance* self, CInstance* other, const GameValue& section, int32_t s, LockLengths lengths) {
  for (int k = 0; k <= 5; ++k) SetSlotOf(s, var::attribute, ReadNumber(self, other, section, Key("attribute_", k), 0), k);
  for (int k = 6; k <= 11; ++k)
    SetSlotOf(s, var::attribute_bonus, ReadNumber(self, other, section, Key("attribute_bonus_", k), 0), k);
  for (int j = 0; j < kLevels; ++j) {
    for (int c = 0; c < int(std::size(kWeaponWords)); ++c)
      SetSlotOf(s, var::weapon_locked, ReadNumber(self, other, section, WeaponKey(c, j), 1), c * kArrayRowStride + j);
    SetSlotOf(s, var::armor_locked, ReadNumber(self, other, section, Key("armor_locked_", j), 1), j);
  }
  for (const LockList& lockList : kLockLists) {
    const auto length = [&] {
      return lengths == LockLengths::kFull ? GameValue(lockList.fullLength)
                                           : CallBuiltin(self, other, builtin_array_length_1d, {SlotOf(s, lockList.slot)});
    };
    for (int k = 0; Compare(GameValue(k), length()) < 0; ++k)
      SetSlotOf(s, lockList.slot, ReadNumber(self, other, section, Key(lockList.prefix, k), 1), k);
  }
  SurvivorHand hand;
  for (size_t i = 0; i < std::size(kNumbers); ++i) {
    GameValue v = ReadNumber(self, other, section, kNumberKeys[i], kNumberDefaults[i]);
    // Health bars divide by the maximum: a record without a positive one has the usual 100.
    if (kNumbers[i] == var::max_hit_points && !(Number(v) > 0)) v = 100;
    SetSlotOf(s, kNumbers[i], v);
    if (kNumbers[i] == var::equip_current) hand.current = v;
    if (kNumbers[i] == var::equip_primary) hand.primary = v;
  }
  for (size_t i = 0; i < std::size(kBonuses); ++i) SetSlotOf(s, kBonuses[i], ReadNumber(self, other, section, kBonusKeys[i], -1));
  for (size_t i = 0; i < std::size(kSprites); ++i) {
    GameValue sprite = CallScript(self, other, res::ini_read_string_secure, {section, kSpriteKeys[i], ""});
    if (!sprite->Is(ValueKind::String)) sprite = "";
    SetSlotOf(s, kSprites[i], CallBuiltin(self, other, builtin_asset_get_index, {sprite}));
  }
  return hand;
}

// The weapon in hand: its class by the slot in hand; the level is the primary's, or the
// secondary's with the secondary in hand (the special slot keeps the primary's level).
void SurvivorRecord_SetWeaponInfo(CInstance* self, CInstance* other, int32_t s, const SurvivorHand& hand) {
  const double current = Number(hand.current);
  const double slot = current >= 0 ? double(int64_t(current)) : -double(int64_t(-current));
  GameValue type(-1);
  if (slot == 1) type = SlotOf(s, var::equip_primary_type);
  if (slot == 2) type = SlotOf(s, var::equip_secondary_type);
  if (slot == 3) type = SlotOf(s, var::equip_special_type);
  GameValue level = hand.primary;
  if (CompareConstant(hand.current, 2) == 0) level = SlotOf(s, var::equip_secondary);
  CallScript(self, other, res::weapon_set_info, {SlotOf(s, var::weapon_info), type, level});
}

GAME_SCRIPT(state_survivors_save) {
  trace.Line(1);
  CallScript(self, other, res::foreach, {res::abs_survivor, res::ls_save_survivor});
  return result;
}

GAME_SCRIPT(ls_save_survivor) {
  const GameValue n = Argument(argc, args, 0);
  const int32_t s = Target(Argument(argc, args, 1));
  trace.Line(1);
  SaveRecord(self, other, trace, n, s, CallBuiltin(self, other, builtin_object_get_name, {BuiltinOf(s, builtin_object_index)}));
  return result;
}

// The record's class object is its type, not its own object.
GAME_SCRIPT(ls_save_survivor_encounters) {
  const GameValue n = Argument(argc, args, 0);
  const int32_t r = Target(Argument(argc, args, 1));
  trace.Line(1);
  SaveRecord(self, other, trace, n, r, CallBuiltin(self, other, builtin_object_get_name, {SlotOf(r, var::type)}));
  return result;
}

// Skills 0 to 5 of attribute and 6 to 11 of attribute_bonus.
GAME_SCRIPT(ls_save_attributes) {
  const GameValue section = Argument(argc, args, 0);
  const int32_t s = Target(Argument(argc, args, 1));
  trace.Line(1);
  const GameValue attribute = SlotOf(s, var::attribute), bonus = SlotOf(s, var::attribute_bonus);
  for (int k = 0; k <= 5; ++k) WriteReal(self, other, section, Key("attribute_", k), Element(attribute, k));
  trace.Line(2);
  for (int k = 6; k <= 11; ++k) WriteReal(self, other, section, Key("attribute_bonus_", k), Element(bonus, k));
  return result;
}

// Weapons and armors by level; then as many antidote, kit and mod entries as the instance's
// arrays hold (each length taken again before every pass).
GAME_SCRIPT(ls_save_weapon_and_mods_locked) {
  const GameValue section = Argument(argc, args, 0);
  const int32_t s = Target(Argument(argc, args, 1));
  trace.Line(1);
  const GameValue weapons = SlotOf(s, var::weapon_locked), armors = SlotOf(s, var::armor_locked);
  for (int j = 0; j < kLevels; ++j) {
    for (int c = 0; c < int(std::size(kWeaponWords)); ++c)
      WriteReal(self, other, section, WeaponKey(c, j), Element(weapons, c, j));
    WriteReal(self, other, section, Key("armor_locked_", j), Element(armors, j));
  }
  trace.Line(2);
  for (const LockList& list : kLockLists) {
    for (int k = 0; Compare(GameValue(k), CallBuiltin(self, other, builtin_array_length_1d, {SlotOf(s, list.slot)})) < 0; ++k)
      WriteReal(self, other, section, Key(list.prefix, k), Element(SlotOf(s, list.slot), k));
  }
  return result;
}

// Appends the soldier spawn points of a group in instance order; a type below 0 takes them all.
GAME_SCRIPT(spawn_find_type) {
  const GameValue list = Argument(argc, args, 0), type = Argument(argc, args, 1);
  trace.Line(1);
  for (int i = 0; Compare(GameValue(i), CallBuiltin(self, other, builtin_instance_number, {res::obj_soldier_spawn})) < 0; ++i) {
    const GameValue s = CallBuiltin(self, other, builtin_instance_find, {res::obj_soldier_spawn, i});
    trace.Line(2);
    if (Compare(SlotOf(Target(s), var::type_index), type) == 0 || CompareConstant(type, 0) < 0)
      CallBuiltin(self, other, builtin_ds_list_add, {list, s});
  }
  return result;
}

// At most six survivors, section n at spawn point n of the group (records beyond the group's
// points take its points again from the first). The store is opened for every record and closed
// after each survivor made from it.
GAME_SCRIPT(state_survivors_load) {
  trace.Line(1);
  const GameValue list = CallBuiltin(self, other, builtin_ds_list_create);
  CallScript(self, other, res::spawn_find_type, {list, GameValue::CopyOf(*Global(var::spawn_position))});
  const GameValue points = CallBuiltin(self, other, builtin_ds_list_size, {list});
  trace.Line(2);
  if (CompareConstant(points, 0) <= 0) {
    CallBuiltin(self, other, builtin_show_debug_message, {"[state_survivors_load] No spawn point to place the squad at"});
    CallBuiltin(self, other, builtin_ds_list_destroy, {list});
    return result;
  }
  for (int n = 0; n < kMostLoaded; ++n) {
    trace.Line(3);
    CallScript(self, other, res::ini_open_secure, {kFile});
    const GameValue section(("unit_" + String(GameValue(n))).c_str());
    if (!Truth(CallScript(self, other, res::ini_key_exists_secure, {section, "name"}))) break;
    trace.Line(4);
    const GameValue name = CallScript(self, other, res::ini_read_string_secure, {section, "name", ""});
    if (Compare(name, GameValue("")) == 0) {
      CallBuiltin(self, other, builtin_show_message, {"[state_survivors_load] Incorrect name"});
      break;
    }
    trace.Line(5);
    // Only the three classes are made: any other name (of no object, or of another resource)
    // skips the record.
    const GameValue object = name->Is(ValueKind::String) ? CallBuiltin(self, other, builtin_asset_get_index, {name}) : GameValue(-1);
    if (!SurvivorRecord_IsClass(object)) {
      CallBuiltin(self, other, builtin_show_debug_message, {("[state_survivors_load] Incorrect object: " + String(name)).c_str()});
      CallScript(self, other, res::ini_close_secure);
      continue;
    }
    const int32_t p = Target(CallBuiltin(self, other, builtin_ds_list_find_value, {list, double(n % int(Number(points)))}));
    const int32_t s = Target(CallBuiltin(self, other, builtin_instance_create, {BuiltinOf(p, builtin_x), BuiltinOf(p, builtin_y), object}));
    trace.Line(6);
    const SurvivorHand hand = SurvivorRecord_Read(self, other, section, s, LockLengths::kInstance);
    trace.Line(7);
    CallScript(self, other, res::ini_close_secure);
    trace.Line(8);
    SurvivorRecord_SetWeaponInfo(self, other, s, hand);
  }
  trace.Line(9);
  CallBuiltin(self, other, builtin_ds_list_destroy, {list});
  return result;
}
