// A zombie's choice among its candidate targets: the one with the shortest planned route on its
// motion grid, earlier candidates winning ties.
#include <cmath>

#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(ds_list_size);
GAME_BUILTIN(ds_list_find_value);
GAME_BUILTIN(ds_list_delete);
GAME_BUILTIN(instance_exists);
GAME_BUILTIN(object_is_ancestor);
GAME_BUILTIN(mp_grid_path);
GAME_BUILTIN(path_get_length);
GAME_BUILTIN_VAR(object_index);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);

constexpr double kNoone = -4;

}  // namespace

// (list, count, grid, x0, y0, path) -> [target or noone, goal x, goal y]; takes up to count
// candidates from the front of the list (all of them for a negative count).
GAME_SCRIPT(zombie_find_nearset_target) {
  const GameValue list = Argument(argc, args, 0), grid = Argument(argc, args, 2);
  const GameValue x0 = Argument(argc, args, 3), y0 = Argument(argc, args, 4), path = Argument(argc, args, 5);
  trace.Line(1);
  double count = Number(Argument(argc, args, 1));
  if (count < 0) count = Number(CallBuiltin(self, other, builtin_ds_list_size, {list}));
  const double passes = std::trunc(count);
  trace.Line(2);
  GameValue best = kNoone, bestLength = -1, goalX = 0, goalY = 0;
  for (double pass = 0; pass < passes; ++pass) {
    trace.Line(3);
    if (Number(CallBuiltin(self, other, builtin_ds_list_size, {list})) <= 0) break;
    const GameValue candidate = CallBuiltin(self, other, builtin_ds_list_find_value, {list, 0});
    CallBuiltin(self, other, builtin_ds_list_delete, {list, 0});
    if (!Truth(CallBuiltin(self, other, builtin_instance_exists, {candidate}))) continue;
    // A walking mover is judged by the cell it is entering.
    trace.Line(4);
    const int32_t c = Target(candidate);
    const GameValue object = BuiltinOf(c, builtin_object_index);
    const bool mover = Number(object) == res::abs_mover ||
                       Truth(CallBuiltin(self, other, builtin_object_is_ancestor, {object, res::abs_mover}));
    const bool walking = mover && CompareConstant(SlotOf(c, var::can_move), 0.5) > 0;
    const GameValue gx = walking ? SlotOf(c, var::cell_x) : BuiltinOf(c, builtin_x);
    const GameValue gy = walking ? SlotOf(c, var::cell_y) : BuiltinOf(c, builtin_y);
    trace.Line(5);
    CallBuiltin(self, other, builtin_mp_grid_path, {grid, path, x0, y0, gx, gy, 1});
    const GameValue length = CallBuiltin(self, other, builtin_path_get_length, {path});
    trace.Line(6);
    if (CompareConstant(best, kNoone) == 0 || Compare(length, bestLength) < 0) {
      best = candidate;
      bestLength = length;
      goalX = gx;
      goalY = gy;
    }
  }
  trace.Line(7);
  GameValue choice;
  VariableRef(&*choice).SetElement(0, best);
  VariableRef(&*choice).SetElement(1, goalX);
  VariableRef(&*choice).SetElement(2, goalY);
  result.Assign(&*choice);
  return result;
}
