// The map's 44-pixel cells: positions to cells and back, cell values of the field's grids, and the
// tests of the cells around a position. Every grid of the tactical map starts six cells left of
// and above the room, so its cell g covers the pixels from (g - 6) * 44.
#include <algorithm>
#include <cmath>

#include "game/grid/field/cell_grid.h"
#include "game/grid/grid_support.h"

namespace {

GAME_BUILTIN(ds_grid_get);
GAME_BUILTIN(ds_grid_set);
GAME_BUILTIN(ds_grid_set_disk);
GAME_BUILTIN(max);
GAME_BUILTIN(place_meeting);
GAME_BUILTIN(collision_rectangle);
GAME_BUILTIN_VAR(room_width);
GAME_BUILTIN_VAR(room_height);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);

using grid::kCell;
using grid::kMargin;
using grid::kNoone;
using grid::kOffset;

// The room's whole cells: a partial column or row at the right or bottom belongs to none.
double RoomColumns(CInstance* self) { return Div(*GetBuiltin(self, builtin_room_width), *GameValue(kCell)); }
double RoomRows(CInstance* self) { return Div(*GetBuiltin(self, builtin_room_height), *GameValue(kCell)); }

// a >= 0 and a < limit, with the scripts' tolerant comparison.
bool Within(const GameValue& a, double limit) { return Compare(*a, *GameValue(0)) >= 0 && Compare(*a, *GameValue(limit)) < 0; }

}  // namespace

GameValue CellGrid_CellOf(const GameValue& x, const GameValue& y) {
  return grid::Pair(Div(Number(x) + kMargin, kCell), Div(Number(y) + kMargin, kCell));
}

bool CellGrid_CheckCell(CInstance* self, CInstance* other, const GameValue& a, const GameValue& b, const GameValue& gx,
                        const GameValue& gy) {
  // Each test only once the earlier ones held, so the grids are read only inside them.
  return Within(gx, RoomColumns(self) + kOffset) && Within(gy, RoomRows(self) + kOffset) &&
         CompareConstant(CallBuiltin(self, other, builtin_ds_grid_get, {a, gx, gy}), 0) == 0 &&
         CompareConstant(CallBuiltin(self, other, builtin_ds_grid_get, {b, gx, gy}), 0) == 0;
}

GAME_SCRIPT(grid_conv_pos_to_cell_pos) {
  const GameValue x = Argument(argc, args, 0), y = Argument(argc, args, 1);
  trace.Line(1);
  result.Assign(&*CellGrid_CellOf(x, y));
  return result;
}

// Positions left of or above the grid snap to its first column or row; nothing clamps on the
// right or below.
GAME_SCRIPT(grid_align_pos) {
  const GameValue x = Argument(argc, args, 0), y = Argument(argc, args, 1);
  trace.Line(1);
  auto centre = [](double v) { return (Div(std::max(0.0, v + kMargin), kCell) + 0.5) * kCell - kMargin; };
  const GameValue cell = grid::Pair(centre(Number(x)), centre(Number(y)));
  result.Assign(&*cell);
  return result;
}

GAME_SCRIPT(grid_check_cell) {
  const GameValue a = Argument(argc, args, 0), b = Argument(argc, args, 1);
  const GameValue gx = Argument(argc, args, 2), gy = Argument(argc, args, 3);
  trace.Line(1);
  result.SetReal(CellGrid_CheckCell(self, other, a, b, gx, gy) ? 1 : 0);
  return result;
}

GAME_SCRIPT(grid_add_point) {
  const GameValue grid = Argument(argc, args, 0);
  const double cx = Number(Argument(argc, args, 1)) + kOffset, cy = Number(Argument(argc, args, 2)) + kOffset;
  const GameValue radius = Argument(argc, args, 3), value = Argument(argc, args, 4);
  trace.Line(1);
  if (CompareConstant(radius, 0) == 0) {
    CallBuiltin(self, other, builtin_ds_grid_set, {grid, std::trunc(cx), std::trunc(cy), value});
  } else {
    trace.Line(2);
    CallBuiltin(self, other, builtin_ds_grid_set_disk, {grid, cx, cy, radius, value});
  }
  return result;
}

GAME_SCRIPT(grid_set_value) {
  const GameValue grid = Argument(argc, args, 0);
  const GameValue cx = Argument(argc, args, 1), cy = Argument(argc, args, 2);
  const GameValue value = Argument(argc, args, 3);
  const bool overwrite = argc > 4 && Truth(*args[4]);
  trace.Line(1);
  if (!Within(cx, RoomColumns(self)) || !Within(cy, RoomRows(self))) return result;
  const GameValue gx = Number(cx) + kOffset, gy = Number(cy) + kOffset;
  trace.Line(2);
  if (overwrite) {
    CallBuiltin(self, other, builtin_ds_grid_set, {grid, gx, gy, value});
  } else {
    trace.Line(3);
    const GameValue kept = CallBuiltin(self, other, builtin_max, {CallBuiltin(self, other, builtin_ds_grid_get, {grid, gx, gy}), value});
    CallBuiltin(self, other, builtin_ds_grid_set, {grid, gx, gy, kept});
  }
  return result;
}

// Whether the caller could stand in one of the eight cells around inst, clear of the other
// survivors and of every collider. Room cells, without the margin.
GAME_SCRIPT(grid_check_interactive_has_way) {
  const GameValue inst = Argument(argc, args, 0);
  trace.Line(1);
  const double px = Div(*BuiltinOf(Target(inst), builtin_x), *GameValue(kCell)) * kCell + 22;
  const double py = Div(*BuiltinOf(Target(inst), builtin_y), *GameValue(kCell)) * kCell + 22;
  constexpr int kAround[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
  trace.Line(2);
  for (const auto& [dx, dy] : kAround) {
    const GameValue tx = px + kCell * dx, ty = py + kCell * dy;
    if (Truth(CallBuiltin(self, other, builtin_place_meeting, {tx, ty, res::abs_survivor}))) continue;
    if (Truth(CallBuiltin(self, other, builtin_place_meeting, {tx, ty, res::abs_collider}))) continue;
    result.SetReal(1);
    return result;
  }
  result.SetReal(0);
  return result;
}

// Whether an instance of target other than the caller touches the three by three room cells
// around the cell of (x, y), by bounding boxes.
GAME_SCRIPT(grid_check_target_is_on_near_cell) {
  const GameValue x = Argument(argc, args, 0), y = Argument(argc, args, 1);
  const GameValue target = Argument(argc, args, 2);
  trace.Line(1);
  const double x0 = Div(*x, *GameValue(kCell)) * kCell, y0 = Div(*y, *GameValue(kCell)) * kCell;
  trace.Line(2);
  const GameValue found =
      CallBuiltin(self, other, builtin_collision_rectangle, {x0 - 44, y0 - 44, x0 + 87, y0 + 87, target, 0, 1});
  result.SetReal(CompareConstant(found, kNoone) == 0 ? 0 : 1);
  return result;
}

// The mission controller's map bounds [left, top, right, bottom]; undefined without one.
GAME_SCRIPT(map_get_bounds) {
  trace.Line(1);
  result.Assign(&*SlotOf(res::obj_session_survival, var::map_bounds));
  return result;
}
