// The fifteen weapons (five classes in three levels): their statistics text, the weapon-info map a
// survivor keeps of the weapon in hand, their names, descriptions and icons, and the ammunition
// each class fires.
#include <string>

#include "game/combat/catalogue/catalogue_support.h"

namespace {

using catalogue::Answer;
using catalogue::Matching;

GAME_BUILTIN(ds_map_create);
GAME_BUILTIN(ds_map_add);
GAME_BUILTIN(ds_map_replace);
GAME_BUILTIN(ds_map_find_value);
GAME_BUILTIN(ini_open_from_string);
GAME_BUILTIN(ini_read_real);
GAME_BUILTIN(ini_close);

constexpr int kClasses = 5, kLevels = 3;

// The statistics of every weapon: a class section with the muzzle (and the casing, which nothing
// reads), then one section per level. Every line ends in CR LF.
constexpr char kWeaponIni[] =
    "[MELEE]\r\n"
    "[MELEE0]\r\ndamage=45\r\nrange=60\r\ncapacity=0\r\nattack=0\r\ncdamage=0\r\ncchance=0\r\n"
    "[MELEE1]\r\ndamage=75\r\nrange=60\r\ncapacity=0\r\nattack=0\r\ncdamage=0\r\ncchance=0\r\n"
    "[MELEE2]\r\ndamage=90\r\nrange=60\r\ncapacity=0\r\nattack=0\r\ncdamage=0\r\ncchance=0\r\n"
    "[PISTOL]\r\nmuzzlex=24\r\nmuzzley=45\r\ncasingx=0\r\ncasingy=0\r\n"
    "[PISTOL0]\r\ndamage=15\r\nrange=320\r\ncapacity=6\r\nattack=28\r\nreload=0\r\naccuracy=3\r\ncdamage=0\r\ncchance=0\r\n"
    "[PISTOL1]\r\ndamage=25\r\nrange=320\r\ncapacity=12\r\nattack=20\r\nreload=0\r\naccuracy=2\r\ncdamage=0\r\ncchance=0\r\n"
    "[PISTOL2]\r\ndamage=40\r\nrange=320\r\ncapacity=6\r\nattack=34\r\nreload=0\r\naccuracy=1\r\ncdamage=0\r\ncchance=0\r\n"
    "[RIFLE]\r\nmuzzlex=14\r\nmuzzley=90\r\ncasingx=0\r\ncasingy=0\r\n"
    "[RIFLE0]\r\ndamage=10\r\nrange=480\r\ncapacity=20\r\nattack=10\r\nreload=0\r\naccuracy=4\r\ncdamage=0\r\ncchance=0\r\n"
    "[RIFLE1]\r\ndamage=10\r\nrange=510\r\ncapacity=22\r\nattack=13\r\nreload=0\r\naccuracy=6\r\ncdamage=0\r\ncchance=0\r\n"
    "[RIFLE2]\r\ndamage=8\r\nrange=510\r\ncapacity=25\r\nattack=7\r\nreload=0\r\naccuracy=11\r\ncdamage=0\r\ncchance=0\r\n"
    "[SHOTGUN]\r\nmuzzlex=24\r\nmuzzley=90\r\ncasingx=0\r\ncasingy=0\r\ncdamage=0\r\ncchance=0\r\n"
    "[SHOTGUN0]\r\ndamage=15\r\nrange=180\r\ncapacity=4\r\nattack=42\r\nreload=0\r\naccuracy=25\r\nshot=5\r\ncdamage=0\r\ncchance=0\r\n"
    "[SHOTGUN1]\r\ndamage=25\r\nrange=180\r\ncapacity=5\r\nattack=34\r\nreload=0\r\naccuracy=20\r\nshot=3\r\ncdamage=0\r\ncchance=0\r\n"
    "[SHOTGUN2]\r\ndamage=37\r\nrange=180\r\ncapacity=2\r\nattack=60\r\nreload=0\r\naccuracy=35\r\nshot=6\r\ncdamage=0\r\ncchance=0\r\n"
    "[RPG0]\r\ndamage=500\r\nrange=500\r\ncapacity=1\r\nattack=60\r\nreload=0\r\naccuracy=2\r\ncdamage=0\r\ncchance=0\r\n"
    "[RPG1]\r\ndamage=500\r\nrange=500\r\ncapacity=1\r\nattack=60\r\nreload=0\r\naccuracy=1\r\ncdamage=0\r\ncchance=0\r\n"
    "[RPG2]\r\ndamage=500\r\nrange=500\r\ncapacity=1\r\nattack=60\r\nreload=0\r\naccuracy=0\r\ncdamage=0\r\ncchance=0\r\n";
static_assert(sizeof(kWeaponIni) - 1 == 1648, "the statistics text is 1648 bytes");

// The keys of a weapon-info map, in the order a fresh map gets them.
constexpr const char* kKeys[] = {"muzzlex", "muzzley", "damage", "range", "capacity", "attack", "reload", "accuracy", "shot"};
// The keys of a level section with what a section lacking them gives, in the order they are read.
constexpr struct {
  const char* key;
  double fallback;
} kLevelKeys[] = {{"damage", 0}, {"range", 0}, {"capacity", 0}, {"attack", 20}, {"reload", 0}, {"accuracy", 0}, {"shot", 1}};

// The section word of each class, which is also its description.
constexpr const char* kClassWords[kClasses] = {"MELEE", "PISTOL", "RIFLE", "SHOTGUN", "RPG"};
constexpr const char* kNames[kClasses][kLevels] = {{"BASEBALL BAT", "FIRE AXE", "KATANA"},
                                                   {"COLLT", "BARE.TA", "MAGNUM"},
                                                   {"NF-20", "AKA-48", "BROWLING"},
                                                   {"REMINGTONE", "BENELYZ 33", "PEACE MAKER"},
                                                   {"RPG", "B-12", "NF-87"}};
constexpr int kIcons[kClasses] = {res::spr_melee_icon, res::spr_pistol_icon, res::spr_rifle_icon, res::spr_shotgun_icon,
                                  res::spr_soldier_rpg_icon};
// The frame of spr_fly that shows a class's ammunition.
constexpr double kAmmoFrames[kClasses] = {0, 1, 1, 7, 8};

}  // namespace

GAME_SCRIPT(ini_weapon) {
  trace.Line(1);
  return Answer(result, GameValue(kWeaponIni));
}

GAME_SCRIPT(weapon_create_info) {
  trace.Line(1);
  const GameValue map = CallBuiltin(self, other, builtin_ds_map_create);
  trace.Line(2);
  for (const char* key : kKeys) CallBuiltin(self, other, builtin_ds_map_add, {map, key, 0});
  return Answer(result, map);
}

// (map, class, level): any class but 1 to 4 reads the melee sections; a level other than 0 to 2
// names no section, so every level key takes its fallback while the muzzle still comes from the
// class. The statistics text is the current ini document only during the call.
GAME_SCRIPT(weapon_set_info) {
  const GameValue map = Argument(argc, args, 0);
  const GameValue weaponClass = Argument(argc, args, 1), level = Argument(argc, args, 2);
  trace.Line(1);
  std::string word = kClassWords[0];
  for (int c = 1; c < kClasses; ++c)
    if (CompareConstant(weaponClass, c) == 0) word = kClassWords[c];
  trace.Line(2);
  CallBuiltin(self, other, builtin_ini_open_from_string, {CallScript(self, other, res::ini_weapon)});
  trace.Line(3);
  for (const char* key : {"muzzlex", "muzzley"})
    CallBuiltin(self, other, builtin_ds_map_replace,
                {map, key, CallBuiltin(self, other, builtin_ini_read_real, {word.c_str(), key, 0})});
  trace.Line(4);
  word += String(level);
  trace.Line(5);
  for (const auto& [key, fallback] : kLevelKeys)
    CallBuiltin(self, other, builtin_ds_map_replace,
                {map, key, CallBuiltin(self, other, builtin_ini_read_real, {word.c_str(), key, fallback})});
  trace.Line(6);
  CallBuiltin(self, other, builtin_ini_close);
  return result;
}

// (map, key, survivor): the statistic under key; 0 when the map lacks it. The survivor is not read.
GAME_SCRIPT(weapon_get_info) {
  trace.Line(1);
  const GameValue value = CallBuiltin(self, other, builtin_ds_map_find_value, {Argument(argc, args, 0), Argument(argc, args, 1)});
  if (value->Is(ValueKind::Undefined)) {
    result.SetReal(0);
    return result;
  }
  return Answer(result, value);
}

// (class, level): the weapon's name; "" for a weapon outside the table.
GAME_SCRIPT(weapon_get_name) {
  trace.Line(1);
  const int32_t c = Matching(Argument(argc, args, 0), kClasses), l = Matching(Argument(argc, args, 1), kLevels);
  return Answer(result, GameValue(c >= 0 && l >= 0 ? kNames[c][l] : ""));
}

GAME_SCRIPT(weapon_get_description) {
  trace.Line(1);
  const int32_t c = Matching(Argument(argc, args, 0), kClasses);
  return Answer(result, GameValue(c >= 0 ? kClassWords[c] : ""));
}

GAME_SCRIPT(weapon_get_icon_sprite) {
  trace.Line(1);
  const int32_t c = Matching(Argument(argc, args, 0), kClasses);
  result.SetReal(c >= 0 ? kIcons[c] : -1);
  return result;
}

// The squad resource a class fires: shells for the shotgun, rockets for the launcher, bullets for
// everything else.
GAME_SCRIPT(weapon_ammo_resource) {
  trace.Line(1);
  const int32_t c = Matching(Argument(argc, args, 0), kClasses);
  result.SetReal(c == 4 ? 2 : c == 3 ? 1 : 0);
  return result;
}

GAME_SCRIPT(weapon_ammo_type) {
  trace.Line(1);
  const int32_t c = Matching(Argument(argc, args, 0), kClasses);
  result.SetReal(c >= 0 ? kAmmoFrames[c] : 0);
  return result;
}
