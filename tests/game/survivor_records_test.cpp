// The squad's records in "survivors.ini": written from survivors and from encounter records,
// decoded apart from the runner key by key, and loaded back at a group's spawn points with every
// variable; the loader's limits, defaults and refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/world/instance.h"
#include "game_index.h"
#include "game_vars.h"
#include "tests/game/game_harness.h"
#include "tests/game/game_values.h"
#include "tests/game/save_files.h"

namespace survivor_records_test {

namespace {

using game_test::Array2D;
using game_test::Builtin;
using game_test::Str;
using game_test::Text;

using Entry = game_test::DecodedEntry;
using Entries = game_test::DecodedEntries;
using game_test::Decode;
using game_test::Saved;

// Tag 'n' marks a numeric entry with its text left empty. The comparisons use the whole entry, so
// a number stored as text doesn't match even when both would read the same.
Entry Number(double v) { return Entry{'n', "", v}; }
// Tag 's' marks a text entry. The number isn't given here and keeps whatever the entry type starts
// it with.
Entry Textual(const std::string& v) { return Entry{'s', v}; }

// The record's single-valued entries, in write order: key, variable, kind (sprites are texts).
struct Field {
  // The key inside the section, without the section's own name: "hp" becomes "[unit_0]hp" in the
  // decoded entries.
  const char* key;
  // Index of the instance variable. It is also the key into a Survivor's numbers or sprites, so
  // two rows sharing a slot would overwrite each other's value.
  int slot;
  bool sprite;
};
// A row's position feeds the value Make gives it, and the 37 rows count towards the 126 entries
// per record checked below: 1 name, 6 attributes, 6 bonuses, 15 weapon locks, 3 armor, 9
// antidotes, 8 kits, 41 mods and these 37. Adding or removing a row means changing that total.
const std::vector<Field> kFields = {
    {"hp", var::hp, false}, {"max_hit_points", var::max_hit_points, false}, {"tag_number", var::tag_number, false},
    {"experience", var::experience, false}, {"level", var::level, false}, {"level_up_alert", var::level_up_alert, false},
    {"turret", var::turret, false}, {"mine", var::mine, false}, {"equip_current", var::equip_current, false},
    {"equip_primary", var::equip_primary, false}, {"equip_primary_type", var::equip_primary_type, false},
    {"equip_primary_ammo", var::equip_primary_ammo, false}, {"equip_secondary", var::equip_secondary, false},
    {"equip_secondary_type", var::equip_secondary_type, false}, {"equip_secondary_ammo", var::equip_secondary_ammo, false},
    {"equip_special", var::equip_special, false}, {"equip_special_type", var::equip_special_type, false},
    {"equip_special_ammo", var::equip_special_ammo, false}, {"equip_armor", var::equip_armor, false},
    {"equip_armor_type", var::equip_armor_type, false}, {"equip_armor_durability", var::equip_armor_durability, false},
    {"weapon_fire_timer", var::weapon_fire_timer, false}, {"is_poisoned", var::is_poisoned, false},
    {"is_bleeding", var::is_bleeding, false}, {"is_infection", var::is_infection, false},
    {"avatar_face", var::avatar_face, true}, {"avatar_body", var::avatar_body, true}, {"avatar_stand", var::avatar_stand, true},
    {"avatar_walk", var::avatar_walk, true}, {"avatar_work", var::avatar_work, true}, {"avatar_melee", var::avatar_melee, true},
    {"avatar_fire", var::avatar_fire, true}, {"avatar_reload", var::avatar_reload, true},
    {"to_zombie", var::to_zombie, false}, {"bonus_accuracy", var::bonus_accuracy, false},
    {"bonus_looting", var::bonus_looting, false}, {"bonus_damage", var::bonus_damage, false},
};
// Indexed by weapon class, the same number the equip types hold: class 2 at level 1 gives the key
// "weapon_locked_rifle1". The order must therefore follow the rows of weapon_locked.
const char* const kWeaponWords[] = {"melee", "pistol", "rifle", "shotgun", "rpg"};

// What one survivor holds before it is saved, and what its record must say.
struct Survivor {
  // The object to create for this survivor; -1 stands until Make fills it in.
  int object = -1;
  std::map<int, double> numbers;  // by slot
  std::map<int, int> sprites;     // by slot: a sprite index, or one that names no sprite
  // Each of these becomes row 0 of a two-dimensional game array. Their lengths matter: Expected
  // writes one key per antidote, kit and mod held, whatever the count.
  std::vector<double> attribute, bonus, armor, antidotes, kits, mods;
  std::vector<std::vector<double>> weapons;  // by class, then level
};

// Builds a survivor whose values follow from n, so that a value landing in the wrong variable or
// the wrong record shows up. Tests change single entries afterwards, before Apply puts them on an
// instance.
Survivor Make(int object, int n) {
  Survivor s;
  s.object = object;
  // The value carries both record and row: tag_number is row 2, so survivor 1 gets 1002.25. The
  // quarter is exact in binary, which lets the tests compare with plain equality, and it would
  // expose a value cut to an integer.
  for (size_t i = 0; i < kFields.size(); ++i)
    if (!kFields[i].sprite) s.numbers[kFields[i].slot] = 1000 * n + double(i) + 0.25;
  // Eight sprites for the eight sprite rows of the table.
  const int sprites[] = {res::spr_face, res::spr_body, res::spr_soldier_0_stand, res::spr_medic_walk,
                         res::spr_engineer_work, res::spr_soldier_0_punch, res::spr_soldier_0_pistol_fire, res::spr_medic_stand};
  // k counts sprite rows alone, and n turns the list: survivor 0 has spr_face as avatar_face,
  // survivor 1 has spr_body there, and survivor 1's last row wraps round to spr_face.
  int k = 0;
  for (const Field& f : kFields)
    if (f.sprite) s.sprites[f.slot] = sprites[(k++ + n) % 8];
  for (int i = 0; i < 6; ++i) s.attribute.push_back(n * 10 + i);
  // Bonuses 0 to 5 stay zero because the record has no keys for them; 6 to 11 carry values, such
  // as 16.5 for survivor 1 at index 6.
  for (int i = 0; i < 12; ++i) s.bonus.push_back(i < 6 ? 0 : n * 10 + i + 0.5);
  // Levels 0 and 1 are opposite and swap with each class and each n: for n = 0, melee is {0, 1, 0}
  // and pistol {1, 0, 0}. Mixing up class and level would therefore change the result.
  for (int c = 0; c < 5; ++c) s.weapons.push_back({double((c + n) % 2), double((c + n + 1) % 2), 0});
  s.armor = {0, 1, double(n % 2)};
  for (int i = 0; i < 9; ++i) s.antidotes.push_back((i + n) % 2);
  for (int i = 0; i < 8; ++i) s.kits.push_back((i + n + 1) % 2);
  // Every third mod is 0 and n shifts which ones: for n = 1 they are 2, 5, 8 and so on, since 2 *
  // 7 + 1 = 15 divides by 3.
  for (int i = 0; i < 41; ++i) s.mods.push_back((i * 7 + n) % 3 == 0 ? 0 : 1);
  return s;
}

// Puts the whole survivor on an existing instance, replacing whatever its creation set in these
// variables. It serves survivors and encounter records alike, as it touches nothing but variables.
void Apply(GameHarness& h, CInstance* instance, const Survivor& s) {
  for (const auto& [slot, v] : s.numbers) h.SetVar(instance, slot, v);
  for (const auto& [slot, v] : s.sprites) h.SetVar(instance, slot, v);
  h.SetVar(instance, var::attribute, Array2D({s.attribute}));
  h.SetVar(instance, var::attribute_bonus, Array2D({s.bonus}));
  // The one array with several rows: row is the class, column the level. The others are wrapped as
  // a single row.
  h.SetVar(instance, var::weapon_locked, Array2D(s.weapons));
  h.SetVar(instance, var::armor_locked, Array2D({s.armor}));
  h.SetVar(instance, var::antidot_locked, Array2D({s.antidotes}));
  h.SetVar(instance, var::kits_locked, Array2D({s.kits}));
  h.SetVar(instance, var::mod_locked, Array2D({s.mods}));
}

// The record of a survivor as the table of keys says it, section "unit_" + n.
Entries Expected(GameHarness& h, const Survivor& s, int n, const std::string& name) {
  // Needs the running game because sprite names come from it. The name is passed in rather than
  // taken from s.object, and the lock loops below follow the vectors' sizes, so an extra kit gives
  // an extra key.
  Entries e;
  const std::string section = "[unit_" + std::to_string(n) + "]";
  e[section + "name"] = Textual(name);
  for (int k = 0; k <= 5; ++k) e[section + "attribute_" + std::to_string(k)] = Number(s.attribute[size_t(k)]);
  for (int k = 6; k <= 11; ++k) e[section + "attribute_bonus_" + std::to_string(k)] = Number(s.bonus[size_t(k)]);
  for (int j = 0; j < 3; ++j) {
    for (int c = 0; c < 5; ++c) e[section + "weapon_locked_" + kWeaponWords[c] + std::to_string(j)] = Number(s.weapons[size_t(c)][size_t(j)]);
    e[section + "armor_locked_" + std::to_string(j)] = Number(s.armor[size_t(j)]);
  }
  for (size_t k = 0; k < s.antidotes.size(); ++k) e[section + "antidot_locked_" + std::to_string(k)] = Number(s.antidotes[k]);
  for (size_t k = 0; k < s.kits.size(); ++k) e[section + "kits_locked_" + std::to_string(k)] = Number(s.kits[k]);
  for (size_t k = 0; k < s.mods.size(); ++k) e[section + "mod_locked_" + std::to_string(k)] = Number(s.mods[k]);
  for (const Field& f : kFields) {
    // Sprites are recorded by name, not by index. An index that names no sprite gives the text the
    // runner returns for it, which the first test pins as "<undefined>".
    if (f.sprite)
      e[section + f.key] = Textual(Text(Builtin(h, "sprite_get_name", {s.sprites.at(f.slot)})));
    else
      e[section + f.key] = Number(s.numbers.at(f.slot));
  }
  return e;
}

// Reads one element of a game array, using the runner's flat index: row times the row stride, plus
// column.
double Element(const GameValue& array, int row, int column) {
  GameValue out;
  Value whole = *array;
  // A failed read, such as an index past the end, gives -999, which none of the expected values
  // equals, so a short array fails the comparison instead of passing as 0.
  if (!Value_GetArrayElement(&*out, &whole, row * kArrayRowStride + column)) return -999;
  return Value_ToReal(&*out);
}

// The weapon-info map's numbers, by key.
std::map<std::string, double> WeaponInfo(GameHarness& h, CInstance* s) {
  // The variable holds a map id, so the numbers are fetched key by key. Collecting them in a
  // std::map lets a test compare all nine at once.
  std::map<std::string, double> info;
  const GameValue map = h.Var(s, var::weapon_info);
  for (const char* key : {"muzzlex", "muzzley", "damage", "range", "capacity", "attack", "reload", "accuracy", "shot"})
    info[key] = Builtin(h, "ds_map_find_value", {map, Str(key)})->real;
  return info;
}

// Soldier spawn points of a group, in the order given.
void Points(GameHarness& h, double group, const std::vector<std::pair<double, double>>& at) {
  // Creation order gives the instance order that the loader and spawn_find_type are checked
  // against, so the order of calls matters as well as the order within one call.
  for (const auto& [x, y] : at) h.SetVar(h.Create(res::obj_soldier_spawn, x, y), var::type_index, group);
}

// A survivors.ini made through the store itself: sections of {key, value} pairs.
void WriteRecords(GameHarness& h, const std::vector<std::vector<std::pair<std::string, GameValue>>>& sections) {
  // Opening with erase means each call replaces the records of the one before. The position in
  // sections gives the number n in "unit_n", and an empty list writes no key, which leaves a gap
  // in the numbering.
  h.Call(res::ini_open_with_erase, {"survivors.ini"});
  for (size_t n = 0; n < sections.size(); ++n)
    for (const auto& [key, value] : sections[n]) {
      // The value's kind picks the writer. That lets a test store a text under a numeric key, or a
      // number under "name", to see how the loader takes the wrong kind.
      const int script = value->Is(ValueKind::String) ? res::ini_write_string_secure : res::ini_write_real_secure;
      h.Call(script, {Str("unit_" + std::to_string(n)), Str(key), value});
    }
  h.Call(res::ini_close_secure);
}

// The live survivors in instance order (destroyed ones leave the object's lists only later).
std::vector<CInstance*> Squad(GameHarness& h) {
  // Counts and finds through the builtins, then turns each id into its instance. Since every
  // survivor still listed is returned, tests destroy the previous squad before loading the next.
  std::vector<CInstance*> squad;
  const int n = int(Builtin(h, "instance_number", {res::abs_survivor})->real);
  for (int i = 0; i < n; ++i) squad.push_back(Instance_Lookup(int32_t(Builtin(h, "instance_find", {res::abs_survivor, i})->real)));
  return squad;
}

TEST(SurvivorRecordsTest, ASoldierMedicAndEngineerAreSavedKeyByKeyAndLoadedBackAtTheirGroupsPoints) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    std::vector<Survivor> squad = {Make(res::obj_soldier, 0), Make(res::obj_medic, 1), Make(res::obj_engineer, 2)};
    // The weapon in hand by the slot in hand: the special slot keeps the primary's level; the
    // secondary its own; no slot in hand gives class -1 at the primary's level.
    squad[0].numbers[var::equip_current] = 3, squad[0].numbers[var::equip_special_type] = 2;
    // The special slot's own level is 2 and the primary's is 1, so taking the level from the wrong
    // slot would look up rifle level 2 instead of level 1.
    squad[0].numbers[var::equip_primary] = 1, squad[0].numbers[var::equip_special] = 2;
    squad[1].numbers[var::equip_current] = 2, squad[1].numbers[var::equip_secondary_type] = 3;
    // Again the two levels differ: the secondary's 0 must win over the primary's 2.
    squad[1].numbers[var::equip_secondary] = 0, squad[1].numbers[var::equip_primary] = 2;
    squad[2].numbers[var::equip_current] = 0, squad[2].numbers[var::equip_primary] = 2;
    squad[2].sprites[var::avatar_reload] = -1;  // names no sprite
    std::vector<CInstance*> made;
    for (const Survivor& s : squad) {
      made.push_back(h.Create(s.object, 44, 44));
      ASSERT_NE(made.back(), nullptr);
      Apply(h, made.back(), s);
    }

    // The caller opens and closes the store around the save script, which writes into the open
    // file. The loader further down is called on its own, with no open or close around it.
    h.Call(res::ini_open_with_erase, {"survivors.ini"});
    h.Call(res::state_survivors_save);
    h.Call(res::ini_close_secure);
    const std::filesystem::path file = Saved(h, "survivors.ini");
    ASSERT_FALSE(file.empty());
    const Entries saved = Decode(file);
    Entries expected;
    const char* names[] = {"obj_soldier", "obj_medic", "obj_engineer"};
    // merge skips keys already present, but each record has its own "[unit_n]" prefix, so nothing
    // is lost and the size can be checked as three full records.
    for (int n = 0; n < 3; ++n) expected.merge(Expected(h, squad[size_t(n)], n, names[n]));
    EXPECT_EQ(expected.size(), 3 * 126u);
    EXPECT_EQ(expected.at("[unit_2]avatar_reload").text, "<undefined>");
    // Compared one by one so that a failure names its key. The ASSERT has to come before the
    // iterator is used, as a missing key would leave it at the end.
    for (const auto& [key, entry] : expected) {
      const auto it = saved.find(key);
      ASSERT_NE(it, saved.end()) << key;
      EXPECT_TRUE(it->second == entry) << key << ": " << it->second.text << " instead of " << entry.text << " " << entry.number;
    }
    // With every expected key found above, equal sizes prove that the file holds no entry beyond
    // them.
    EXPECT_EQ(saved.size(), expected.size());

    // Back on a map: group 1's points in instance order (a group 2 point between them).
    for (CInstance* s : made) Builtin(h, "instance_destroy", {}, s);
    // Points on cell centres, where a survivor's creation leaves it.
    Points(h, 1, {{110, 154}});
    // A decoy created between group 1's first and second points: a loader that ignored the group
    // would put record 1 at 902 rather than at 198.
    Points(h, 2, {{902, 902}});
    Points(h, 1, {{198, 242}, {286, 330}});
    // Chooses the group whose points the loader uses; a value below 0 takes every point, as a
    // later test does.
    h.SetGlobal(var::spawn_position, 1);
    h.Call(res::state_survivors_load);
    const std::vector<CInstance*> loaded = Squad(h);
    ASSERT_EQ(loaded.size(), 3u);
    const double at[][2] = {{110, 154}, {198, 242}, {286, 330}};
    for (size_t n = 0; n < 3; ++n) {
      CInstance* s = loaded[n];
      const Survivor& want = squad[n];
      EXPECT_EQ(s->object_index, want.object) << n;
      EXPECT_EQ(Builtin(h, "instance_find", {res::abs_survivor, double(n)})->real, s->id);
      EXPECT_EQ(s->x, at[n][0]);
      EXPECT_EQ(s->y, at[n][1]);
      for (const auto& [slot, v] : want.numbers) EXPECT_EQ(h.Var(s, slot)->real, v) << n << " slot " << slot;
      // The avatar saved as "<undefined>" must come back as -1, the index for no sprite.
      for (const auto& [slot, v] : want.sprites) EXPECT_EQ(h.Var(s, slot)->real, v < 0 ? -1 : v) << n << " slot " << slot;
      for (int k = 0; k < 6; ++k) EXPECT_EQ(Element(h.Var(s, var::attribute), 0, k), want.attribute[size_t(k)]);
      // Starts at 6 because the lower bonuses are not part of the record.
      for (int k = 6; k < 12; ++k) EXPECT_EQ(Element(h.Var(s, var::attribute_bonus), 0, k), want.bonus[size_t(k)]);
      for (int c = 0; c < 5; ++c)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(Element(h.Var(s, var::weapon_locked), c, j), want.weapons[size_t(c)][size_t(j)]);
      for (int j = 0; j < 3; ++j) EXPECT_EQ(Element(h.Var(s, var::armor_locked), 0, j), want.armor[size_t(j)]);
      for (size_t k = 0; k < 9; ++k) EXPECT_EQ(Element(h.Var(s, var::antidot_locked), 0, int(k)), want.antidotes[k]);
      for (size_t k = 0; k < 8; ++k) EXPECT_EQ(Element(h.Var(s, var::kits_locked), 0, int(k)), want.kits[k]);
      for (size_t k = 0; k < 41; ++k) EXPECT_EQ(Element(h.Var(s, var::mod_locked), 0, int(k)), want.mods[k]);
    }
    // Rifle level 1, shotgun level 0, melee level 2.
    using Info = std::map<std::string, double>;
    EXPECT_EQ(WeaponInfo(h, loaded[0]), (Info{{"muzzlex", 14}, {"muzzley", 90}, {"damage", 10}, {"range", 510}, {"capacity", 22},
                                               {"attack", 13}, {"reload", 0}, {"accuracy", 6}, {"shot", 1}}));
    EXPECT_EQ(WeaponInfo(h, loaded[1]), (Info{{"muzzlex", 24}, {"muzzley", 90}, {"damage", 15}, {"range", 180}, {"capacity", 4},
                                               {"attack", 42}, {"reload", 0}, {"accuracy", 25}, {"shot", 5}}));
    EXPECT_EQ(WeaponInfo(h, loaded[2]), (Info{{"muzzlex", 0}, {"muzzley", 0}, {"damage", 90}, {"range", 60}, {"capacity", 0},
                                               {"attack", 0}, {"reload", 0}, {"accuracy", 0}, {"shot", 1}}));
    // Loading wrote the file back with the entries it was loaded with.
    EXPECT_EQ(Decode(file), saved);
  });
  // An ASSERT that fails inside the lambda leaves just the lambda, so this line still runs and
  // adds the game's console to the message when the exit code is not 0.
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(SurvivorRecordsTest, EncounterRecordsAreSavedUnderTheirClassAndWithAsManyLocksAsTheyHold) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    // No survivor: the erased file holds no section.
    h.Call(res::ini_open_with_erase, {"survivors.ini"});
    h.Call(res::state_survivors_save);
    h.Call(res::ini_close_secure);
    EXPECT_TRUE(Decode(Saved(h, "survivors.ini")).empty());

    // Number 4 gives values unlike those of record 0, under which it is saved: the section counts
    // records and doesn't follow the data.
    Survivor record = Make(res::obj_engineer, 4);
    record.kits.push_back(0);  // a ninth kit
    CInstance* info = h.Create(res::obj_enc_survivor_info, 0, 0);
    ASSERT_NE(info, nullptr);
    EXPECT_GE(h.Var(info, var::weapon_info)->real, 0);  // its map, made by its Create
    Apply(h, info, record);
    // The instance's own object is the encounter record, so the class to be written as "name"
    // comes from this variable.
    h.SetVar(info, var::type, res::obj_engineer);
    h.Call(res::ini_open_with_erase, {"survivors.ini"});
    // Runs the saving script for each encounter record; with one instance, it fills "unit_0".
    h.Call(res::foreach, {res::obj_enc_survivor_info, res::ls_save_survivor_encounters});
    h.Call(res::ini_close_secure);
    const Entries saved = Decode(Saved(h, "survivors.ini"));
    const Entries expected = Expected(h, record, 0, "obj_engineer");
    // Makes sure the expectation itself includes the ninth kit, so the full comparison below
    // really tests it.
    EXPECT_EQ(expected.count("[unit_0]kits_locked_8"), 1u);
    EXPECT_EQ(saved, expected);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(SurvivorRecordsTest, TheLoaderStopsAtAMissingSectionOrAnEmptyNameAndGivesMissingKeysTheirDefaults) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    // Group -5 is one nobody asks for by number; the points are used because the position set next
    // is below 0.
    Points(h, -5, {{10, 10}, {20, 20}, {30, 30}});
    h.SetGlobal(var::spawn_position, -1);  // every point

    // Only a name: every default of the table.
    WriteRecords(h, {{{"name", Str("obj_medic")}, {"kits_locked_8", 0}, {"antidot_locked_3", 0}}});
    const std::filesystem::path file = Saved(h, "survivors.ini");
    // Kept to show after loading that the defaults are not written into the file and that the
    // unread ninth kit is not dropped from it.
    const Entries before = Decode(file);
    h.Call(res::state_survivors_load);
    std::vector<CInstance*> squad = Squad(h);
    ASSERT_EQ(squad.size(), 1u);
    CInstance* medic = squad[0];
    EXPECT_EQ(medic->object_index, res::obj_medic);
    EXPECT_EQ(h.Var(medic, var::hp)->real, 100);
    EXPECT_EQ(h.Var(medic, var::max_hit_points)->real, 100);
    EXPECT_EQ(h.Var(medic, var::tag_number)->real, -1);
    // Covers sprites too: a missing sprite name leaves -1, just like a missing number. The two hit
    // point variables are skipped, as their default is 100.
    for (const Field& f : kFields) {
      if (f.slot == var::hp || f.slot == var::max_hit_points) continue;
      EXPECT_EQ(h.Var(medic, f.slot)->real, -1) << f.key;
    }
    for (int k = 0; k < 6; ++k) EXPECT_EQ(Element(h.Var(medic, var::attribute), 0, k), 0);
    for (int k = 6; k < 12; ++k) EXPECT_EQ(Element(h.Var(medic, var::attribute_bonus), 0, k), 0);
    // A missing lock reads as 1, unlike attributes and bonuses, which read as 0.
    for (int c = 0; c < 5; ++c)
      for (int j = 0; j < 3; ++j) EXPECT_EQ(Element(h.Var(medic, var::weapon_locked), c, j), 1);
    // Antidote 3 was written as 0, so it shows that a stored value wins over the default while its
    // neighbours keep 1.
    for (int k = 0; k < 9; ++k) EXPECT_EQ(Element(h.Var(medic, var::antidot_locked), 0, k), k == 3 ? 0 : 1);
    EXPECT_EQ(Builtin(h, "array_length_1d", {h.Var(medic, var::kits_locked)})->real, 8);  // the ninth is not read
    EXPECT_EQ(Builtin(h, "array_length_1d", {h.Var(medic, var::mod_locked)})->real, 41);
    // Class -1 at level -1: the melee class section, and no level section at all.
    EXPECT_EQ(WeaponInfo(h, medic), (std::map<std::string, double>{{"muzzlex", 0}, {"muzzley", 0}, {"damage", 0}, {"range", 0},
                                                                   {"capacity", 0}, {"attack", 20}, {"reload", 0},
                                                                   {"accuracy", 0}, {"shot", 1}}));
    EXPECT_EQ(Decode(file), before);
    // Without this the medic would still be counted when the next squad is checked.
    Builtin(h, "instance_destroy", {}, medic);

    // Sections 0 and 2 without 1: only section 0.
    WriteRecords(h, {{{"name", Str("obj_soldier")}}, {}, {{"name", Str("obj_medic")}}});
    h.Call(res::state_survivors_load);
    squad = Squad(h);
    // The empty list wrote no section 1, so reading ends there and the medic in section 2 is never
    // made.
    ASSERT_EQ(squad.size(), 1u);
    EXPECT_EQ(squad[0]->object_index, res::obj_soldier);
    h.Call(res::destroy_objects, {res::abs_survivor});

    // An empty name in section 1: section 0 is made, the message shows once, nothing after.
    WriteRecords(h, {{{"name", Str("obj_soldier")}}, {{"name", Str("")}}, {{"name", Str("obj_medic")}}});
    // Capturing covers the load alone and must be ended by GetCapturedStdout before the checks, so
    // that their own output is not swallowed.
    testing::internal::CaptureStdout();
    h.Call(res::state_survivors_load);
    const std::string shown = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Squad(h).size(), 1u);
    const std::string message = "[state_survivors_load] Incorrect name\n";
    const size_t first = shown.find(message);
    EXPECT_NE(first, std::string::npos) << shown;
    // Searching again from just past the first match proves that the message isn't repeated.
    EXPECT_EQ(shown.find(message, first + message.size()), std::string::npos) << shown;
    h.Call(res::destroy_objects, {res::abs_survivor});

    // A number read back as a text takes its default.
    WriteRecords(h, {{{"name", Str("obj_engineer")}, {"hp", Str("lots")}, {"experience", Str("x")}, {"level", 4}}});
    h.Call(res::state_survivors_load);
    squad = Squad(h);
    ASSERT_EQ(squad.size(), 1u);
    // Each key falls back to its own default, 100 here and -1 for experience, while the proper
    // number beside them is still read.
    EXPECT_EQ(h.Var(squad[0], var::hp)->real, 100);
    EXPECT_EQ(h.Var(squad[0], var::experience)->real, -1);
    EXPECT_EQ(h.Var(squad[0], var::level)->real, 4);
    h.Call(res::destroy_objects, {res::abs_survivor});
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(SurvivorRecordsTest, SixAtMostReusingTheGroupsPointsAndOnlyTheThreeClassesAreMade) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    // Seven records and a group of two points: six survivors, on the points in turn.
    std::vector<std::vector<std::pair<std::string, GameValue>>> seven;
    // The hit points number the records from 10 to 16, so the check below can tell which were
    // loaded: 10 to 15 appear and 16, the seventh, does not.
    for (int n = 0; n < 7; ++n) seven.push_back({{"name", Str(n % 2 ? "obj_medic" : "obj_soldier")}, {"hp", 10 + n}});
    WriteRecords(h, seven);
    // The console keeps growing, so searches start from this mark and can't match a line printed
    // earlier.
    size_t mark = h.Console().size();
    h.Call(res::state_survivors_load);  // no spawn point at all yet
    EXPECT_TRUE(Squad(h).empty());
    EXPECT_NE(h.Console().find("[state_survivors_load] No spawn point to place the squad at\n", mark), std::string::npos);

    Points(h, 3, {{66, 110}, {154, 198}});
    // A point outside the chosen group; no survivor may land on it.
    Points(h, 4, {{506, 594}});
    h.SetGlobal(var::spawn_position, 3);
    h.Call(res::state_survivors_load);
    std::vector<CInstance*> squad = Squad(h);
    ASSERT_EQ(squad.size(), 6u);
    for (size_t n = 0; n < 6; ++n) {
      EXPECT_EQ(h.Var(squad[n], var::hp)->real, 10 + double(n));
      // Record n takes point n % 2 of the group: records 0, 2 and 4 share the point at x 66, and
      // 1, 3 and 5 the one at 154.
      EXPECT_EQ(squad[n]->x, n % 2 ? 154 : 66) << n;
      EXPECT_EQ(squad[n]->object_index, n % 2 ? res::obj_medic : res::obj_soldier);
    }
    h.Call(res::destroy_objects, {res::abs_survivor});

    // Names of no survivor class are skipped with a line; the next record takes its own point. A
    // name that is no text reads as none and ends the records.
    Points(h, 3, {{242, 286}});
    // Three ways for a name to be wrong, each skipped: an object that is no survivor, a sprite,
    // and a name nothing has. The engineer after them must still be made.
    WriteRecords(h, {{{"name", Str("obj_wall")}}, {{"name", Str("spr_face")}}, {{"name", Str("no_such_thing")}},
                     {{"name", Str("obj_engineer")}}, {{"name", 7}}});
    mark = h.Console().size();
    h.Call(res::state_survivors_load);
    squad = Squad(h);
    ASSERT_EQ(squad.size(), 1u);
    EXPECT_EQ(squad[0]->object_index, res::obj_engineer);
    EXPECT_EQ(squad[0]->x, 66);  // record 3 of three points: point 0
    const std::string lines = h.Console().substr(mark);
    for (const char* name : {"obj_wall", "spr_face", "no_such_thing"})
      EXPECT_NE(lines.find(std::string("[state_survivors_load] Incorrect object: ") + name + "\n"), std::string::npos) << name;
    // The numeric name ends the loading as an empty one does, so it is not reported as an unknown
    // object.
    EXPECT_EQ(lines.find("[state_survivors_load] Incorrect object: 7"), std::string::npos);

    // spawn_find_type: the points of a group in instance order, all of them for a type below 0,
    // and nothing for a group no point has.
    const GameValue list = Builtin(h, "ds_list_create");
    // An entry put in beforehand shows that the script appends to the list it is given and doesn't
    // clear it.
    Builtin(h, "ds_list_add", {list, 99});
    h.Call(res::spawn_find_type, {list, 8});
    EXPECT_EQ(Builtin(h, "ds_list_size", {list})->real, 1);
    h.Call(res::spawn_find_type, {list, 3});
    // The 99 plus group 3's three points, the third of which was created after group 4's.
    EXPECT_EQ(Builtin(h, "ds_list_size", {list})->real, 4);
    h.Call(res::spawn_find_type, {list, -1});
    // All four points follow the four entries already there, including group 3's a second time, so
    // duplicates are kept.
    EXPECT_EQ(Builtin(h, "ds_list_size", {list})->real, 8);
    const std::vector<CInstance*> points = h.Instances(res::obj_soldier_spawn);
    ASSERT_EQ(points.size(), 4u);
    // The list is now 99, p0, p1, p3, p0, p1, p2, p3. Index 1 is group 3's first point, index 3
    // its last, which skips group 4's p2, and index 6 is p2, found by the search over all points.
    EXPECT_EQ(Builtin(h, "ds_list_find_value", {list, 1})->real, points[0]->id);
    EXPECT_EQ(Builtin(h, "ds_list_find_value", {list, 3})->real, points[3]->id);
    EXPECT_EQ(Builtin(h, "ds_list_find_value", {list, 6})->real, points[2]->id);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace survivor_records_test
