// The wave map of a planning character: the cells its colliders, closed areas and the other
// survivors hold, the breadth-first wave over the free cells, and the route traced back from the
// target. map[row][column] is indexed by grid cells; 0 is free, negative blocked, 2 and more the
// wave number of a reached cell.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "game/grid/grid_support.h"

namespace {

GAME_BUILTIN(array_set_2D);
GAME_BUILTIN(array_length_1d);
GAME_BUILTIN(instance_position);
GAME_BUILTIN(object_is_ancestor);
GAME_BUILTIN(path_clear_points);
GAME_BUILTIN(path_add_point);
GAME_BUILTIN(path_get_number);
GAME_BUILTIN(path_get_point_x);
GAME_BUILTIN(path_get_point_y);
GAME_BUILTIN(path_change_point);
GAME_BUILTIN(show_debug_message);
GAME_BUILTIN_VAR(room);
GAME_BUILTIN_VAR(room_width);
GAME_BUILTIN_VAR(room_height);
GAME_BUILTIN_VAR(id);
GAME_BUILTIN_VAR(object_index);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(bbox_left);
GAME_BUILTIN_VAR(bbox_top);
GAME_BUILTIN_VAR(bbox_right);
GAME_BUILTIN_VAR(bbox_bottom);

using grid::kCell;
using grid::kMargin;
using grid::kNoone;
using grid::kOffset;
using grid::Own;
// Array indices are row * 32000 + column, so no column (and, to keep the index in range, no row)
// reaches 32000; a box that would write more cells than this is refused.
constexpr double kIndexLimit = 32000;
constexpr double kMostMarkedCells = 1 << 22;

void Say(CInstance* self, CInstance* other, const std::string& line) {
  CallBuiltin(self, other, builtin_show_debug_message, {line.c_str()});
}

// map[row][column] of the very array the value refers to: writes land in it even while it is
// shared, as array_set_2D writes, so the caller's map changes.
class MapCells {
 public:
  explicit MapCells(const GameValue& map) : map_(map) {}

  // The cell's value; false when the array holds no such cell.
  bool Get(double row, double column, GameValue* out) const {
    const Value* cell = Find(row, column);
    if (!cell) return false;
    *out = GameValue::CopyOf(*cell);
    return true;
  }
  // Whether the cell holds 0 (a comparison against a constant).
  bool Free(double row, double column) const {
    const Value* cell = Find(row, column);
    return cell && CompareConstant(*cell, 0) == 0;
  }
  // Grows the array as needed; cells left of or above it, or past the index range, are skipped.
  void Set(CInstance* self, CInstance* other, double row, double column, double value) {
    row = std::trunc(row), column = std::trunc(column);
    if (!(row >= 0 && column >= 0 && row < kIndexLimit && column < kIndexLimit)) return;
    if (Value* cell = Find(row, column)) {
      if (cell->NeedsRelease()) Value_Free(cell);
      *cell = Value::MakeReal(value);
      return;
    }
    CallBuiltin(self, other, builtin_array_set_2D, {map_, row, column, value});
  }

 private:
  Value* Find(double row, double column) const {
    const Value& v = *map_;
    if (!v.Is(ValueKind::Array) || !v.arr) return nullptr;
    row = std::trunc(row), column = std::trunc(column);
    if (!(row >= 0 && column >= 0 && row < v.arr->rowCount)) return nullptr;
    const ArrayRow& r = v.arr->rows[int32_t(row)];
    return column < r.length ? &r.values[int32_t(column)] : nullptr;
  }

  GameValue map_;
};

// The map's columns and rows: the room's whole cells and the six-cell margin.
double MapColumns(CInstance* self) { return Div(*GetBuiltin(self, builtin_room_width), *GameValue(kCell)) + kOffset; }
double MapRows(CInstance* self) { return Div(*GetBuiltin(self, builtin_room_height), *GameValue(kCell)) + kOffset; }

double CellOfEdge(const GameValue& edge) { return Div(Number(edge) + kMargin, kCell); }

// The value map_add_object writes when none is given, by the exact object.
double DefaultMark(double object) {
  if (object == res::obj_wall) return -2;
  if (object == res::obj_window) return -3;
  if (object == res::obj_door) return -4;
  if (object == res::obj_engineer || object == res::obj_medic || object == res::obj_soldier) return -5;
  if (object == res::abs_scavangable) return -6;
  return -1;
}

// One step of the back-trace: (x + dx, y + dy) lies past column 0 and row 0, inside w by h, and
// is the goal or holds the wanted value. A sum that is no number fails.
bool CheckCell(const GameValue& x, const GameValue& y, const GameValue& dx, const GameValue& dy, const GameValue& w,
               const GameValue& h, const GameValue& goalX, const GameValue& goalY, const MapCells& map,
               const GameValue& value) {
  const bool numbers = !x->Is(ValueKind::String) && !dx->Is(ValueKind::String) && !y->Is(ValueKind::String) &&
                       !dy->Is(ValueKind::String);
  if (!numbers) return false;
  const GameValue nx = Number(x) + Number(dx), ny = Number(y) + Number(dy);
  if (CompareConstant(nx, 0) <= 0 || CompareConstant(ny, 0) <= 0) return false;
  if (Compare(nx, w) >= 0 || Compare(ny, h) >= 0) return false;
  if (Compare(nx, goalX) == 0 && Compare(ny, goalY) == 0) return true;
  GameValue cell;
  return map.Get(Number(ny), Number(nx), &cell) && Compare(cell, value) == 0;
}

// The steps of the wave and of the back-trace, in the order both try them.
struct Step {
  int dx, dy;
};
constexpr Step kSteps[8] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};

// Whether the wave may try step k from (cx, cy) of a w by h map: the upper diagonals never enter
// row 0 and the upper-left one never column 0.
bool StepInside(int k, double cx, double cy, double w, double h) {
  auto above0 = [](double v) { return CompareConstant(GameValue(v), 0) > 0; };
  auto below = [](double v, double limit) { return Compare(v, limit) < 0; };
  switch (k) {
    case 0: return above0(cx);
    case 1: return below(cx + 1, w);
    case 2: return above0(cy);
    case 3: return below(cy + 1, h);
    case 4: return above0(cx - 1) && above0(cy - 1);
    case 5: return below(cx + 1, w) && above0(cy - 1);
    case 6: return above0(cx) && below(cy + 1, h);
    default: return below(cx + 1, w) && below(cy + 1, h);
  }
}

void NoRoute(CInstance* self, CInstance* other, const GameValue& path) {
  CallBuiltin(self, other, builtin_path_clear_points, {path});
  Say(self, other, "[Lee] Path not found");
}

}  // namespace

GAME_SCRIPT(map_add_object) {
  const GameValue map = Argument(argc, args, 0), inst = Argument(argc, args, 1);
  const int32_t target = Target(inst);
  trace.Line(1);
  const GameValue object = BuiltinOf(target, builtin_object_index);
  if (object->Is(ValueKind::Undefined)) return result;  // no such instance: nothing to mark
  const double value = argc > 2 ? Number(*args[2]) : DefaultMark(Number(object));
  trace.Line(2);
  const double x1 = CellOfEdge(BuiltinOf(target, builtin_bbox_left)), y1 = CellOfEdge(BuiltinOf(target, builtin_bbox_top));
  const double x2 = CellOfEdge(BuiltinOf(target, builtin_bbox_right)), y2 = CellOfEdge(BuiltinOf(target, builtin_bbox_bottom));
  // Cells left of or above the map have no place in it; cells past the index range neither.
  const double left = std::max(x1, 0.0), top = std::max(y1, 0.0);
  const double right = std::min(x2, kIndexLimit - 1), bottom = std::min(y2, kIndexLimit - 1);
  if (right < left || bottom < top) return result;
  if ((right - left + 1) * (bottom - top + 1) > kMostMarkedCells) {
    Say(self, other, "[map_add_object] Too many cells: " + String(GameValue((right - left + 1) * (bottom - top + 1))));
    return result;
  }
  trace.Line(3);
  MapCells wave(map);
  for (double column = left; column <= right; ++column)
    for (double row = top; row <= bottom; ++row) wave.Set(self, other, row, column, value);
  return result;
}

GAME_SCRIPT(map_check_cell) {
  trace.Line(1);
  const GameValue map = Argument(argc, args, 8);
  const bool ok = CheckCell(Argument(argc, args, 0), Argument(argc, args, 1), Argument(argc, args, 2),
                            Argument(argc, args, 3), Argument(argc, args, 4), Argument(argc, args, 5),
                            Argument(argc, args, 6), Argument(argc, args, 7), MapCells(map), Argument(argc, args, 9));
  result.SetReal(ok ? 1 : 0);
  return result;
}

GAME_SCRIPT(map_define) {
  CInstance* const character = self;
  const double columns = MapColumns(self), rows = MapRows(self);
  trace.Line(1);
  {
    Value* place = &*Slot(character, var::map);
    for (double r = 0; r < rows; ++r)
      for (double c = 0; c < columns; ++c)
        if (Value* cell = Value_ArrayElementForWrite(place, int32_t(r) * int32_t(kIndexLimit) + int32_t(c))) {
          if (cell->NeedsRelease()) Value_Free(cell);
          *cell = Value::MakeReal(0);
        }
  }
  trace.Line(2);
  Slot(character, var::interactive) = CallBuiltin(self, other, builtin_instance_position,
                                                  {Own(character, var::new_target_x), Own(character, var::new_target_y),
                                                   res::abs_interactive});
  const GameValue interactive = Own(character, var::interactive);
  trace.Line(3);
  Say(self, other, "[map_define] interactive: " + String(interactive));
  trace.Line(4);
  if (CompareConstant(interactive, kNoone) != 0 &&
      Number(BuiltinOf(Target(interactive), builtin_object_index)) == res::obj_door &&
      CompareConstant(SlotOf(Target(interactive), var::outside), 0.5) > 0)
    Slot(character, var::cross) = 1;

  const double room = Number(GetBuiltin(self, builtin_room));
  const bool doorRooms = room == res::r_map_repair || room == res::r_map_survivor;
  auto mark = [&](CInstance* who, CInstance* by) {
    CallScript(who, by, res::map_add_object, {Own(character, var::map), GetBuiltin(who, builtin_id), -1});
  };
  auto ancestor = [&](CInstance* who, double object, int parent) {
    return Truth(CallBuiltin(who, character, builtin_object_is_ancestor, {object, parent}));
  };
  // A door blocks only in the two maps with doors to the outside, and there only an outside
  // door while the character is not crossing.
  auto doorMarked = [&](CInstance* door) {
    return !Truth(*Slot(character, var::cross)) && std::trunc(Number(*Slot(door, var::outside))) > 0;
  };
  trace.Line(5);
  WithLoop(self, other, res::abs_collider, [&] {
    const double object = Number(GetBuiltin(self, builtin_object_index));
    if (object == res::abs_explodable || ancestor(self, object, res::abs_explodable)) return;
    const bool door = object == res::obj_door || ancestor(self, object, res::obj_room_door);
    if (door && !(doorRooms && doorMarked(self))) return;
    if (CompareConstant(interactive, kNoone) != 0 && Compare(GetBuiltin(self, builtin_id), interactive) == 0) return;
    mark(self, other);
  });
  trace.Line(6);
  WithLoop(self, other, res::obj_closed_area_invisible, [&] { mark(self, other); });
  // The other survivors and encounter soldiers hold the one cell they stand in.
  auto holdCell = [&](CInstance* who, CInstance* by) {
    if (who == character) return;
    const GameValue centre =
        CallScript(who, by, res::grid_align_pos, {GetBuiltin(who, builtin_x), GetBuiltin(who, builtin_y)});
    const GameValue cell = CallScript(who, by, res::grid_conv_pos_to_cell_pos, {Element(centre, 0), Element(centre, 1)});
    MapCells(Own(character, var::map)).Set(who, by, Number(Element(cell, 1)), Number(Element(cell, 0)), -1);
  };
  trace.Line(7);
  WithLoop(self, other, res::abs_survivor, [&] { holdCell(self, other); });
  trace.Line(8);
  WithLoop(self, other, res::obj_soldier_encounter, [&] { holdCell(self, other); });
  if (!doorRooms) return result;
  trace.Line(9);
  WithLoop(self, other, res::obj_door, [&] {
    if (Number(GetBuiltin(self, builtin_object_index)) != res::obj_window) return;
    const GameValue doors = Own(character, var::doors_list);
    const GameValue window = GetBuiltin(self, builtin_id);
    bool listed = false;
    const double count = Number(CallBuiltin(self, other, builtin_array_length_1d, {doors}));
    for (double i = 0; i < count; ++i) listed = listed || Compare(Element(doors, int64_t(i)), window) == 0;
    if (listed && !doorMarked(self)) return;
    const double column = Div(*GetBuiltin(self, builtin_x), *GameValue(kCell)) + kOffset;
    const double row = Div(*GetBuiltin(self, builtin_y), *GameValue(kCell)) + kOffset;
    MapCells(Own(character, var::map)).Set(self, other, row, column, -1);
  });
  return result;
}

// The Lee search from the start cell to the target cell: the path ends up holding the route's
// cells, target first and start last, and the map the wave numbers of every cell reached.
GAME_SCRIPT(map_calculate_path) {
  const GameValue sx = Argument(argc, args, 0), sy = Argument(argc, args, 1);
  const GameValue tx = Argument(argc, args, 2), ty = Argument(argc, args, 3);
  const GameValue map = Argument(argc, args, 4), path = Argument(argc, args, 5);
  MapCells wave(map);
  trace.Line(1);
  CallBuiltin(self, other, builtin_path_clear_points, {path});
  const double w = MapColumns(self), h = MapRows(self);
  // A start outside the map would not decode back to itself from its index; it has no route.
  if (!(Number(sx) >= 0 && Number(sx) < w && Number(sy) >= 0 && Number(sy) < h)) {
    Say(self, other, "[Lee] Path not found");
    result.SetReal(0);
    return result;
  }
  trace.Line(2);
  // The front as generations of linear cell indices, in the order the wave reached them.
  std::vector<std::vector<double>> front(2);
  front[1].push_back(Number(sx) + Number(sy) * w);
  wave.Set(self, other, Number(sy), Number(sx), -1);
  double g = 1;
  bool searching = true;
  trace.Line(3);
  while (searching) {
    const size_t generation = size_t(g);
    if (front[generation].empty()) break;
    front.emplace_back();
    for (size_t i = 0; i < front[generation].size() && searching; ++i) {
      const double c = front[generation][i];
      const double cx = Mod(c, w), cy = Div(c, w);
      for (int k = 0; k < 8 && searching; ++k) {
        if (!StepInside(k, cx, cy, w, h)) continue;
        const double nx = cx + kSteps[k].dx, ny = cy + kSteps[k].dy;
        if (!wave.Free(ny, nx)) continue;
        wave.Set(self, other, ny, nx, g + 1);
        front[generation + 1].push_back(nx + ny * w);
        if (Compare(GameValue(nx), tx) == 0 && Compare(GameValue(ny), ty) == 0) searching = false;
      }
    }
    if (grid::Debugging()) {
      trace.Line(4);
      Say(self, other, "step for index: " + String(GameValue(g)));
      CallScript(self, other, res::array_print, {map});
    }
    g = g + 1;
  }
  if (searching) {
    trace.Line(5);
    Say(self, other, "[Lee] Path not found");
    result.SetReal(0);
    return result;
  }

  trace.Line(6);
  GameValue cx = tx, cy = ty;
  Say(self, other, "Calulate a path");
  const GameValue wv = w, hv = h;
  for (;;) {
    trace.Line(7);
    CallBuiltin(self, other, builtin_path_add_point, {path, cx, cy, 100});
    if (grid::Debugging()) Say(self, other, "Added point: " + String(cx) + ", " + String(cy));
    GameValue here;
    wave.Get(Number(cy), Number(cx), &here);
    const GameValue wanted = Number(here) - 1;
    bool moved = false;
    for (const Step& s : kSteps) {
      if (!CheckCell(cx, cy, s.dx, s.dy, wv, hv, sx, sy, wave, wanted)) continue;
      cx = Number(cx) + s.dx;
      cy = Number(cy) + s.dy;
      moved = true;
      break;
    }
    // A cell none of whose steps qualifies (the start, or its only predecessor, in column 0 or
    // row 0) would be added again for ever: the route is given up instead.
    if (!moved) {
      trace.Line(8);
      NoRoute(self, other, path);
      result.SetReal(0);
      return result;
    }
    if (Compare(cx, sx) == 0 && Compare(cy, sy) == 0) {
      CallBuiltin(self, other, builtin_path_add_point, {path, sx, sy, 100});
      break;
    }
  }
  trace.Line(9);
  Say(self, other, "Finished");
  result.SetReal(1);
  return result;
}

// Grid cells to the pixel centres of their cells, point by point.
GAME_SCRIPT(map_scale_path) {
  const GameValue path = Argument(argc, args, 0);
  trace.Line(1);
  for (double i = 0; i < Number(CallBuiltin(self, other, builtin_path_get_number, {path})); ++i) {
    const double px = Number(CallBuiltin(self, other, builtin_path_get_point_x, {path, i}));
    const double py = Number(CallBuiltin(self, other, builtin_path_get_point_y, {path, i}));
    CallBuiltin(self, other, builtin_path_change_point, {path, i, (px - kOffset) * kCell + 22, (py - kOffset) * kCell + 22, 100});
  }
  return result;
}
