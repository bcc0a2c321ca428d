// Free places on a mission map: a marker is free when its 44-pixel cell lies in the movement
// controller's dynamic layer, is not blocked there, and no character's box reaches into it. The
// markers are tried in a random order, so that what comes in spreads over them.
#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "game/grid/grid_support.h"

namespace {

GAME_BUILTIN(instance_number);
GAME_BUILTIN(instance_find);
GAME_BUILTIN(instance_exists);
GAME_BUILTIN(ds_list_create);
GAME_BUILTIN(ds_list_add);
GAME_BUILTIN(ds_list_shuffle);
GAME_BUILTIN(ds_list_size);
GAME_BUILTIN(ds_list_find_value);
GAME_BUILTIN(ds_list_destroy);
GAME_BUILTIN(ds_grid_get);
GAME_BUILTIN(ds_grid_width);
GAME_BUILTIN(ds_grid_height);
GAME_BUILTIN(ds_exists);
GAME_BUILTIN(collision_rectangle);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);

using grid::kCell;
using grid::kNoone;
using grid::kOffset;

constexpr double kBlocked = -100;
constexpr double kGridKind = 5;

// Whether the cell lies inside the layer and is not blocked; a cell outside it is never read.
bool CellOpen(CInstance* self, CInstance* other, const GameValue& layer, double cx, double cy) {
  if (!HoldsNumber(layer) || !Truth(CallBuiltin(self, other, builtin_ds_exists, {layer, kGridKind}))) return false;
  if (cx < 0 || cy < 0 || cx >= Number(CallBuiltin(self, other, builtin_ds_grid_width, {layer})) ||
      cy >= Number(CallBuiltin(self, other, builtin_ds_grid_height, {layer})))
    return false;
  return CompareConstant(CallBuiltin(self, other, builtin_ds_grid_get, {layer, cx, cy}), kBlocked) != 0;
}

}  // namespace

// (marker object) -> a free instance of it, or noone.
GAME_SCRIPT(enc_find_empty_place) {
  const GameValue object = Argument(argc, args, 0);
  trace.Line(1);
  const GameValue list = CallBuiltin(self, other, builtin_ds_list_create);
  const double count = Number(CallBuiltin(self, other, builtin_instance_number, {object}));
  for (double i = 0; i < count; ++i)
    CallBuiltin(self, other, builtin_ds_list_add, {list, CallBuiltin(self, other, builtin_instance_find, {object, i})});
  CallBuiltin(self, other, builtin_ds_list_shuffle, {list});
  trace.Line(2);
  // A room without a movement controller has no layer, and nothing there is free.
  const GameValue layer = Truth(CallBuiltin(self, other, builtin_instance_exists, {res::obj_movement_controller}))
                              ? SlotOf(res::obj_movement_controller, var::pp_grid_dynamic)
                              : GameValue();
  trace.Line(3);
  GameValue found = kNoone;
  const double size = Number(CallBuiltin(self, other, builtin_ds_list_size, {list}));
  for (double i = 0; i < size; ++i) {
    const GameValue p = CallBuiltin(self, other, builtin_ds_list_find_value, {list, i});
    // div truncates toward zero: a marker just left of the room tests the room's first column.
    const double c = Div(Number(BuiltinOf(Target(p), builtin_x)), kCell);
    const double r = Div(Number(BuiltinOf(Target(p), builtin_y)), kCell);
    if (!CellOpen(self, other, layer, c + kOffset, r + kOffset)) continue;
    const GameValue mover = CallBuiltin(self, other, builtin_collision_rectangle,
                                        {kCell * c, kCell * r, kCell * c + kCell - 1, kCell * r + kCell - 1,
                                         res::abs_mover, 0, 1});
    if (CompareConstant(mover, kNoone) != 0) continue;
    found = p;
    break;
  }
  trace.Line(4);
  CallBuiltin(self, other, builtin_ds_list_destroy, {list});
  result.Assign(&*found);
  return result;
}
