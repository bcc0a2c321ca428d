// The weapon-info map a survivor keeps of the weapon in hand, its filling from the weapons'
// statistics and its reading, and the ammunition each class fires. Stands in until the weapon
// catalogue arrives: the statistics are a table here, and the names and icons of the catalogue
// are not yet built.
#include <cstring>
#include <optional>

#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(ds_map_create);
GAME_BUILTIN(ds_map_add);
GAME_BUILTIN(ds_map_replace);
GAME_BUILTIN(ds_map_find_value);

constexpr const char* kKeys[] = {"muzzlex", "muzzley", "damage", "range", "capacity", "attack", "reload", "accuracy", "shot"};

// A level section of the statistics; a key the section lacks takes its fallback.
struct Level {
  double damage, range, capacity, attack, reload, accuracy;
  std::optional<double> shot;
};
struct WeaponClass {
  std::optional<double> muzzlex, muzzley;  // the class section's keys, where it has them
  Level levels[3];
};
constexpr WeaponClass kClasses[] = {
    {{}, {}, {{45, 60, 0, 0, 0, 0, {}}, {75, 60, 0, 0, 0, 0, {}}, {90, 60, 0, 0, 0, 0, {}}}},
    {24, 45, {{15, 320, 6, 28, 0, 3, {}}, {25, 320, 12, 20, 0, 2, {}}, {40, 320, 6, 34, 0, 1, {}}}},
    {14, 90, {{10, 480, 20, 10, 0, 4, {}}, {10, 510, 22, 13, 0, 6, {}}, {8, 510, 25, 7, 0, 11, {}}}},
    {24, 90, {{15, 180, 4, 42, 0, 25, 5}, {25, 180, 5, 34, 0, 20, 3}, {37, 180, 2, 60, 0, 35, 6}}},
    {{}, {}, {{500, 500, 1, 60, 0, 2, {}}, {500, 500, 1, 60, 0, 1, {}}, {500, 500, 1, 60, 0, 0, {}}}},
};
// What a level section that does not exist gives.
constexpr double kFallbackAttack = 20, kFallbackShot = 1;

}  // namespace

GAME_SCRIPT(weapon_create_info) {
  trace.Line(1);
  const GameValue map = CallBuiltin(self, other, builtin_ds_map_create);
  for (const char* key : kKeys) CallBuiltin(self, other, builtin_ds_map_add, {map, key, 0});
  result.Assign(&*map);
  return result;
}

// Any class but 1 to 4 reads the melee statistics; a level other than 0 to 2 names no section, so
// every level key takes its fallback.
GAME_SCRIPT(weapon_set_info) {
  const GameValue map = Argument(argc, args, 0);
  const GameValue weaponClass = Argument(argc, args, 1), level = Argument(argc, args, 2);
  trace.Line(1);
  int c = 0;
  for (int k = 1; k <= 4; ++k)
    if (CompareConstant(weaponClass, k) == 0) c = k;
  const WeaponClass& w = kClasses[c];
  const Level* l = nullptr;
  for (int k = 0; k <= 2; ++k)
    if (level->Is(ValueKind::Real) && level->real == k) l = &w.levels[k];
  const Level none{0, 0, 0, kFallbackAttack, 0, 0, kFallbackShot};
  if (!l) l = &none;
  const double values[] = {w.muzzlex.value_or(0), w.muzzley.value_or(0), l->damage, l->range, l->capacity,
                           l->attack, l->reload, l->accuracy, l->shot.value_or(kFallbackShot)};
  trace.Line(2);
  for (size_t i = 0; i < std::size(kKeys); ++i) CallBuiltin(self, other, builtin_ds_map_replace, {map, kKeys[i], values[i]});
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
  result.Assign(&*value);
  return result;
}

// The squad resource a weapon class fires: shells for the shotgun, rockets for the launcher,
// bullets for everything else.
GAME_SCRIPT(weapon_ammo_resource) {
  const GameValue weaponClass = Argument(argc, args, 0);
  trace.Line(1);
  result.SetReal(CompareConstant(weaponClass, 3) == 0 ? 1 : CompareConstant(weaponClass, 4) == 0 ? 2 : 0);
  return result;
}
