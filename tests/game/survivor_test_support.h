// What the squad members' tests share beyond the grid's helpers: a statistic of a survivor's
// weapon map.
#pragma once

#include "tests/game/grid_test_support.h"

namespace survivor_test {

using namespace grid_test;

// The number the survivor's weapon-info map holds under key.
inline double WeaponStat(GameHarness& h, CInstance* survivor, const char* key) {
  return Real(Builtin(h, "ds_map_find_value", {h.Var(survivor, var::weapon_info), Str(key)}));
}

}  // namespace survivor_test
