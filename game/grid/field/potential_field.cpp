// The potential field that steers every mover one cell at a time: four layers of reals over the
// map's cells (the controller's static and dynamic layers, each mover's route ridge and wave),
// summed over the nine cells around a mover. -100 marks a blocked cell.
//
// Like the rest of the field's scripts, these keep their grid, excluded instance and value in the
// calling instance's variables grid, ignore and value.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/seams/world_services.h"
#include "engine/data/ds_grid.h"
#include "engine/resources/path.h"
#include "engine/world/instance.h"
#include "engine/world/motion_planning.h"
#include "game/grid/field/cell_grid.h"
#include "game/grid/grid_support.h"

namespace {

GAME_BUILTIN(ds_grid_create);
GAME_BUILTIN(ds_grid_clear);
GAME_BUILTIN(ds_grid_get);
GAME_BUILTIN(ds_grid_set);
GAME_BUILTIN(ds_grid_add);
GAME_BUILTIN(ds_grid_set_region);
GAME_BUILTIN(ds_grid_add_region);
GAME_BUILTIN(ds_grid_width);
GAME_BUILTIN(ds_grid_height);
GAME_BUILTIN(ds_list_clear);
GAME_BUILTIN(ds_list_add);
GAME_BUILTIN(mp_grid_get_cell);
GAME_BUILTIN(path_get_number);
GAME_BUILTIN(path_get_point_x);
GAME_BUILTIN(path_get_point_y);
GAME_BUILTIN(object_is_ancestor);
GAME_BUILTIN(instance_exists);
GAME_BUILTIN(position_meeting);
GAME_BUILTIN(collision_rectangle);
GAME_BUILTIN(point_distance);
GAME_BUILTIN(show_debug_message);
GAME_BUILTIN_VAR(object_index);
GAME_BUILTIN_VAR(id);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(bbox_left);
GAME_BUILTIN_VAR(bbox_top);
GAME_BUILTIN_VAR(bbox_right);
GAME_BUILTIN_VAR(bbox_bottom);
GAME_BUILTIN_VAR(room_width);
GAME_BUILTIN_VAR(room_height);

using grid::kCell;
using grid::kNoone;
using grid::kOffset;
using grid::Own;
constexpr double kBlocked = -100;

// The neighbour index (dy + 1) * 3 + (dx + 1): 4 is the cell itself.
constexpr int kDelta[9][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};

bool IsBlocked(const GameValue& v) { return CompareConstant(v, kBlocked) == 0; }

bool Descends(CInstance* self, CInstance* other, const GameValue& object, int parent) {
  return Truth(CallBuiltin(self, other, builtin_object_is_ancestor, {object, parent}));
}

// A grid id as the built-ins read it, when it is a whole number: else -1.
int32_t GridId(const GameValue& v) {
  // Inside 32 bits the conversion truncates, as trunc does.
  if (!v->Is(ValueKind::Real) || !(v->real >= 0 && v->real < 2147483647.0) || double(int32_t(v->real)) != v->real) return -1;
  return int32_t(v->real);
}

// The layer cell of a room position as the field computes it: trunc(v) div 44 + 6. A whole
// number well inside 64 bits divides as the integer it is, as div divides it.
[[gnu::always_inline]] inline double LayerCell(double v) {
  // Inside 64 bits the conversion truncates, as trunc does.
  if (v > -4.0e18 && v < 4.0e18) return double(int64_t(v) / int64_t(kCell)) + kOffset;
  return Div(std::trunc(v), kCell) + kOffset;
}

// The cells of a bounding box, corner to corner.
struct Box {
  GameValue left, top, right, bottom;
};
Box BoxOf(CInstance* instance) {
  const GameValue from = CellGrid_CellOf(GetBuiltin(instance, builtin_bbox_left), GetBuiltin(instance, builtin_bbox_top));
  const GameValue to = CellGrid_CellOf(GetBuiltin(instance, builtin_bbox_right), GetBuiltin(instance, builtin_bbox_bottom));
  return Box{Element(from, 0), Element(from, 1), Element(to, 0), Element(to, 1)};
}

// A layer's cell; false outside the layer (or without one), which counts as blocked.
bool LayerCellValue(CInstance* self, CInstance* other, const GameValue& layer, const GameValue& column,
                    const GameValue& row, GameValue* out) {
  const double c = std::trunc(Number(column)), r = std::trunc(Number(row));
  if (!(c >= 0 && r >= 0)) return false;
  if (!(c < Number(CallBuiltin(self, other, builtin_ds_grid_width, {layer})) &&
        r < Number(CallBuiltin(self, other, builtin_ds_grid_height, {layer}))))
    return false;
  *out = CallBuiltin(self, other, builtin_ds_grid_get, {layer, c, r});
  return true;
}

GameValue Controller(int slot) { return SlotOf(res::obj_movement_controller, slot); }

// A use flag is on when its value cut to a whole number is 1 or more.
bool On(const GameValue& flag) { return std::trunc(Number(flag)) >= 1; }

// What the potential of a cell reads that is the same for every cell of one look round: whether
// the unit and the field are there, the four layers and the sizes of those switched on, and each
// layer that is a live grid, whose cells are then read in place.
struct Layers {
  bool present = false;
  const bool* use = nullptr;
  GameValue layer[4];
  const CDS_Grid* grid[4] = {};
  double width[4] = {}, height[4] = {};
};
Layers ReadLayers(CInstance* self, CInstance* other, const bool use[4], const GameValue& unit) {
  Layers out;
  out.use = use;
  out.present = Truth(CallBuiltin(self, other, builtin_instance_exists, {unit})) &&
                Truth(CallBuiltin(self, other, builtin_instance_exists, {res::obj_movement_controller}));
  if (!out.present) return out;
  const GameValue layers[4] = {Controller(var::pp_grid_static), Controller(var::pp_grid_dynamic),
                               SlotOf(Target(unit), var::optimal), SlotOf(Target(unit), var::pole)};
  for (int l = 0; l < 4; ++l) {
    out.layer[l] = layers[l];
    if (!use[l]) continue;
    // A live grid's sizes are what ds_grid_width and ds_grid_height give; anything else asks them,
    // and they report it.
    out.grid[l] = DsGridTable().Get(GridId(layers[l]));
    if (out.grid[l]) {
      out.width[l] = out.grid[l]->Width();
      out.height[l] = out.grid[l]->Height();
      continue;
    }
    out.width[l] = Number(CallBuiltin(self, other, builtin_ds_grid_width, {layers[l]}));
    out.height[l] = Number(CallBuiltin(self, other, builtin_ds_grid_height, {layers[l]}));
  }
  return out;
}

// The summed potential of one layer cell; -100 when any layer switched on blocks it, or when the
// cell lies outside a layer (a mover on the last column or row must not step out).
GameValue PointPotential(CInstance* self, CInstance* other, double column, double row, const Layers& f) {
  if (!f.present) return kBlocked;
  const double c = std::trunc(column), r = std::trunc(row);
  double total = 0;
  for (int l = 0; l < 4; ++l) {
    if (!f.use[l]) continue;
    if (!(c >= 0 && r >= 0) || !(c < f.width[l] && r < f.height[l])) return kBlocked;
    // Inside a live grid ds_grid_get gives a copy of the cell: read where it is.
    GameValue copy;
    const Value* cell = f.grid[l] ? f.grid[l]->Cell(int32_t(c), int32_t(r))
                                  : &*(copy = CallBuiltin(self, other, builtin_ds_grid_get, {f.layer[l], c, r}));
    if (cell->Is(ValueKind::Undefined)) continue;
    total = total + Number(*cell);
    if (CompareConstant(*cell, kBlocked) == 0) return kBlocked;
  }
  return total;
}

// The instances of an object (or the one instance), each visited as self with the caller as
// other.
template <class Visit>
void EachInstance(CInstance*& self, CInstance*& other, const GameValue& object, Visit visit) {
  WithLoop(self, other, Target(object), [&] { visit(); });
}

// The instances of object but the excluded one, each visited with the caller, who keeps the grid
// and the excluded instance in its grid and ignore.
template <class Visit>
void EachButExcluded(CInstance* self, CInstance* other, const GameValue& layer, const GameValue& object,
                     const GameValue& excluded, Visit visit) {
  Slot(self, var::grid) = layer;
  Slot(self, var::ignore) = excluded;
  // Read once: the visits write grid cells only, never the caller's variables.
  const GameValue grid = Own(self, var::grid), ignore = Own(self, var::ignore);
  EachInstance(self, other, object, [&] {
    if (Compare(GameValue(double(self->id)), ignore) != 0) visit(self, other, grid);
  });
}

// The same for a visit that runs no game code (it only writes grid cells), over the instances a
// with-statement selects, in the order it visits them (the last selected first): without the
// with-statement's own list.
template <class Visit>
void EachButExcludedPlainly(CInstance* self, CInstance* other, const GameValue& layer, const GameValue& object,
                            const GameValue& excluded, Visit visit) {
  const int32_t target = Target(object);
  if (target < 0) return EachButExcluded(self, other, layer, object, excluded, visit);
  Slot(self, var::grid) = layer;
  Slot(self, var::ignore) = excluded;
  const GameValue grid = Own(self, var::grid), ignore = Own(self, var::ignore);
  thread_local std::vector<SelectedInstance> found;
  found.clear();
  WorldService().Instances_Select(target, InstanceSelect::With, &found);
  for (size_t k = found.size(); k-- > 0;) {
    CInstance* const instance = found[k].instance;
    const Value id = Value::MakeReal(double(instance->id));
    if (Compare(id, *ignore) != 0) visit(instance, self, grid);
  }
}

// pp_static_add: -100 on every cell of each instance's box.
void AddBoxes(CInstance* self, CInstance* other, const GameValue& layer, const GameValue& object, const GameValue& excluded) {
  EachButExcluded(self, other, layer, object, excluded, [](CInstance* instance, CInstance* by, const GameValue& grid) {
    const Box b = BoxOf(instance);
    CallBuiltin(instance, by, builtin_ds_grid_add_region, {grid, b.left, b.top, b.right, b.bottom, kBlocked});
  });
}

// pp_dynamic_add: -100 on the one cell each mover holds or is entering.
void AddMovers(CInstance* self, CInstance* other, const GameValue& layer, const GameValue& object, const GameValue& excluded) {
  // The grid is looked up at the first visit: the visits write cells only, so it stays.
  bool found = false;
  CDS_Grid* target = nullptr;
  EachButExcludedPlainly(self, other, layer, object, excluded, [&](CInstance* mover, CInstance* by, const GameValue& grid) {
    // Read in place: only numbers are taken from the mover's variables.
    const bool walking = CompareConstant(*Slot(mover, var::can_move), 0.5) > 0;
    const double px = walking ? Number(*Slot(mover, var::cell_x)) : double(mover->x);
    const double py = walking ? Number(*Slot(mover, var::cell_y)) : double(mover->y);
    const double column = LayerCell(px), row = LayerCell(py);
    // A cell inside the layer takes the -100 straight, as ds_grid_add adds it; anything else goes
    // through the built-in, which reports it.
    if (!found) {
      target = DsGridTable().Get(GridId(grid));
      found = true;
    }
    CDS_Grid* const layer = target;
    if (layer && column >= 0 && row >= 0 && column < layer->Width() && row < layer->Height()) {
      const Value blocked = Value::MakeReal(kBlocked);
      layer->CellOp(GridCellOp::Add, int32_t(column), int32_t(row), &blocked);
      return;
    }
    CallBuiltin(mover, by, builtin_ds_grid_add, {grid, column, row, kBlocked});
  });
}

bool IsSurvivor(CInstance* self, CInstance* other) {
  return Descends(self, other, GetBuiltin(self, builtin_object_index), res::abs_survivor);
}

}  // namespace

GAME_SCRIPT(pp_grid_initialize) {
  const GameValue width = Argument(argc, args, 0), height = Argument(argc, args, 1);
  trace.Line(1);
  Slot(self, var::pp_grid_static) = CallBuiltin(self, other, builtin_ds_grid_create, {width, height});
  Slot(self, var::pp_grid_dynamic) = CallBuiltin(self, other, builtin_ds_grid_create, {width, height});
  trace.Line(2);
  CallBuiltin(self, other, builtin_ds_grid_clear, {Own(self, var::pp_grid_static), 0});
  // Doors, windows and explodables change during a mission; the static layer never does.
  trace.Line(3);
  CInstance* controller = self;
  WithLoop(self, other, res::abs_collider, [&] {
    const GameValue object = GetBuiltin(self, builtin_object_index);
    const double o = Number(object);
    if (o == res::abs_interactive || o == res::obj_door || o == res::obj_window || o == res::abs_explodable ||
        Descends(self, other, object, res::abs_explodable))
      return;
    CallScript(controller, controller, res::pp_static_set_value,
               {Own(controller, var::pp_grid_static), GetBuiltin(self, builtin_id), kBlocked});
  });
  trace.Line(4);
  CallBuiltin(self, other, builtin_ds_grid_clear, {Own(self, var::pp_grid_dynamic), 0});
  CallScript(self, other, res::pp_static_add, {Own(self, var::pp_grid_dynamic), res::abs_mover, -1, kNoone});
  return result;
}

GAME_SCRIPT(pp_static_set_value) {
  const GameValue layer = Argument(argc, args, 0), object = Argument(argc, args, 1), value = Argument(argc, args, 2);
  trace.Line(1);
  Slot(self, var::grid) = layer;
  Slot(self, var::value) = value;
  CInstance* caller = self;
  EachInstance(self, other, object, [&] {
    const Box b = BoxOf(self);
    CallBuiltin(self, other, builtin_ds_grid_set_region,
                {Own(caller, var::grid), b.left, b.top, b.right, b.bottom, Own(caller, var::value)});
  });
  return result;
}

// The amount does not change what is added: always -100.
GAME_SCRIPT(pp_static_add) {
  trace.Line(1);
  AddBoxes(self, other, Argument(argc, args, 0), Argument(argc, args, 1), Argument(argc, args, 3));
  return result;
}

GAME_SCRIPT(pp_dynamic_add) {
  trace.Line(1);
  AddMovers(self, other, Argument(argc, args, 0), Argument(argc, args, 1), Argument(argc, args, 3));
  return result;
}

// The dynamic layer as the calling mover sees it: the other movers, the explodables and, for a
// survivor, the windows.
GAME_SCRIPT(pp_dynamic_refresh) {
  const GameValue layer = Argument(argc, args, 0);
  trace.Line(1);
  CallBuiltin(self, other, builtin_ds_grid_clear, {layer, 0});
  trace.Line(2);
  AddMovers(self, other, layer, Argument(argc, args, 1), Argument(argc, args, 3));
  trace.Line(3);
  AddBoxes(self, other, layer, res::abs_explodable, -1);
  trace.Line(4);
  if (IsSurvivor(self, other)) AddBoxes(self, other, layer, res::obj_window, -1);
  return result;
}

namespace {


// The wave's queue, kept between waves so that a wave allocates nothing.
struct WaveEntry {
  int32_t column, row;
  double value;
};
// CompareConstant(v, 0) == 0, without the call for the reals the layers hold.
inline bool IsZero(const Value& v) {
  return v.Is(ValueKind::Real) ? std::fabs(v.real) <= ValueEpsilon : CompareConstant(v, 0) == 0;
}

std::vector<WaveEntry>& WaveQueue() {
  static std::vector<WaveEntry> queue;
  return queue;
}

// The wave over the grids' own cells, with the script's rules and order: a queue of cells, each
// written when it is taken out unwritten and free in the planning grid, its neighbours queued
// when they lie in the room's cells and hold 0 in both layers. False (nothing done) when the
// grids are not all there or the room's cells pass a layer's edge: the script's own reads then
// give what the built-ins give.
// The wave itself, from cell (sc, sr) of the cleared layer.
void Spread(CDS_Grid* layer, const CDS_Grid* blocking, const CGrid* planning, double sc, double sr, double start,
            double columns, double rows) {
  const auto inRoom = [&](int32_t c, int32_t r) { return c >= 0 && r >= 0 && c < columns && r < rows; };
  std::vector<WaveEntry>& queue = WaveQueue();
  queue.clear();
  // Every cell is queued at most once by each of its eight neighbours.
  queue.reserve(std::min<size_t>(size_t(layer->Width()) * size_t(layer->Height()) * 8 + 1, 1 << 16));
  queue.push_back({int32_t(sc), int32_t(sr), start + 1});
  constexpr int kOrder[8][2] = {{0, -1}, {-1, 0}, {1, 0}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  for (size_t head = 0; head < queue.size(); ++head) {
    const WaveEntry e = queue[head];
    const double v = e.value - 2;
    if (!layer->Inside(e.column, e.row) || !IsZero(*layer->Cell(e.column, e.row))) continue;
    if (planning->GetCell(e.column, e.row) != 0) continue;
    layer->SetCellReal(e.column, e.row, v);
    for (int k = 0; k < 8; ++k) {
      const int32_t nc = e.column + kOrder[k][0], nr = e.row + kOrder[k][1];
      if (inRoom(nc, nr) && IsZero(*layer->Cell(nc, nr)) && IsZero(*blocking->Cell(nc, nr)))
        queue.push_back({nc, nr, k < 4 ? v : v - 0.5});
    }
  }
}

// What a wave was made from and what it wrote, per layer: a wave asked again of the same cells
// (the same layer, source, start, room, blocking and planning cells, and the layer still holding
// what the wave wrote) would write the same, so it is not run again. The two layers are known
// unchanged by their stamps; a layer whose cells were handed out to be written in place is never
// remembered.
struct WaveMemo {
  int32_t layerWidth = -1, layerHeight = -1, blockingId = -1, planningId = -1;
  double sourceColumn = 0, sourceRow = 0, start = 0, columns = 0, rows = 0;
  uint64_t blockingStamp = 0, writtenStamp = 0;
  std::vector<int32_t> planning;
};
constexpr int32_t kMemoLayers = 1024;  // layer ids past this are never remembered
std::vector<WaveMemo>& WaveMemos() {
  static std::vector<WaveMemo> memos;
  return memos;
}

bool Unchanged(const WaveMemo& m, const CDS_Grid* layer, int32_t blockingId, const CDS_Grid* blocking, int32_t planningId,
               const CGrid* planning, double sc, double sr, double start, double columns, double rows) {
  const size_t planningCells = size_t(planning->Columns()) * size_t(planning->Rows());
  return m.layerWidth == layer->Width() && m.layerHeight == layer->Height() && m.blockingId == blockingId &&
         m.planningId == planningId && m.sourceColumn == sc && m.sourceRow == sr && m.start == start && m.columns == columns &&
         m.rows == rows && !layer->Escaped() && !blocking->Escaped() && m.blockingStamp == blocking->Stamp() &&
         m.writtenStamp == layer->Stamp() && m.planning.size() == planningCells &&
         (planningCells == 0 || std::memcmp(m.planning.data(), planning->Cells(), planningCells * sizeof(int32_t)) == 0);
}

void Remember(int32_t layerId, const CDS_Grid* layer, int32_t blockingId, const CDS_Grid* blocking, int32_t planningId,
              const CGrid* planning, double sc, double sr, double start, double columns, double rows) {
  if (layerId >= kMemoLayers) return;
  std::vector<WaveMemo>& memos = WaveMemos();
  if (size_t(layerId) >= memos.size()) memos.resize(size_t(layerId) + 1);
  WaveMemo& m = memos[size_t(layerId)];
  m.layerWidth = -1;  // forgotten unless both layers are known by their stamps
  if (layer->Escaped() || blocking->Escaped()) return;
  m.blockingStamp = blocking->Stamp();
  m.writtenStamp = layer->Stamp();
  m.planning.assign(planning->Cells(), planning->Cells() + size_t(planning->Columns()) * size_t(planning->Rows()));
  m.layerWidth = layer->Width();
  m.layerHeight = layer->Height();
  m.blockingId = blockingId;
  m.planningId = planningId;
  m.sourceColumn = sc;
  m.sourceRow = sr;
  m.start = start;
  m.columns = columns;
  m.rows = rows;
}

bool PlainWave(CInstance* self, const GameValue& layerValue, const GameValue& blockingValue, const GameValue& source,
               const GameValue& startValue, const GameValue& planningValue) {
  const int32_t layerId = GridId(layerValue), blockingId = GridId(blockingValue), planningId = GridId(planningValue);
  CDS_Grid* layer = DsGridTable().Get(layerId);
  CDS_Grid* blocking = DsGridTable().Get(blockingId);
  const CGrid* planning = Motion_GridGet(planningId);
  if (!layer || !blocking || !planning) return false;
  const double columns = Div(*GetBuiltin(self, builtin_room_width), *GameValue(kCell)) + kOffset;
  const double rows = Div(*GetBuiltin(self, builtin_room_height), *GameValue(kCell)) + kOffset;
  // The neighbour test reads cells [0, columns) x [0, rows) of both layers.
  if (!(columns <= layer->Width() && columns <= blocking->Width() && rows <= layer->Height() && rows <= blocking->Height()))
    return false;
  const double sc = Number(Element(source, 0)), sr = Number(Element(source, 1)), start = Number(startValue);
  if (layerId < int32_t(WaveMemos().size()) &&
      Unchanged(WaveMemos()[size_t(layerId)], layer, blockingId, blocking, planningId, planning, sc, sr, start, columns, rows))
    return true;
  const Value zero = Value::MakeReal(0);
  layer->Clear(&zero);
  if (sc >= 0 && sr >= 0 && sc < layer->Width() && sr < layer->Height()) Spread(layer, blocking, planning, sc, sr, start, columns, rows);
  Remember(layerId, layer, blockingId, blocking, planningId, planning, sc, sr, start, columns, rows);
  return true;
}


}  // namespace

// A breadth-first wave from the cell of (x, y): the source holds start - 1, a straight step costs
// 2 and a diagonal one 2.5; cells blocked in the planning grid are neither written nor passed.
GAME_SCRIPT(pp_create_wave) {
  const GameValue layer = Argument(argc, args, 0), blocking = Argument(argc, args, 1);
  const GameValue start = Argument(argc, args, 4), planning = Argument(argc, args, 5);
  trace.Line(1);
  const GameValue source = CellGrid_CellOf(Argument(argc, args, 2), Argument(argc, args, 3));
  trace.Line(2);
  if (PlainWave(self, layer, blocking, source, start, planning)) return result;
  CallBuiltin(self, other, builtin_ds_grid_clear, {layer, 0});
  struct Entry {
    GameValue column, row, value;
  };
  std::deque<Entry> queue;
  queue.push_back({Element(source, 0), Element(source, 1), Number(start) + 1});
  constexpr int kOrder[8][2] = {{0, -1}, {-1, 0}, {1, 0}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  trace.Line(3);
  while (!queue.empty()) {
    const Entry e = queue.front();
    queue.pop_front();
    const double v = Number(e.value) - 2;
    GameValue here;
    if (!LayerCellValue(self, other, layer, e.column, e.row, &here) || CompareConstant(here, 0) != 0) continue;
    if (CompareConstant(CallBuiltin(self, other, builtin_mp_grid_get_cell, {planning, e.column, e.row}), 0) != 0) continue;
    CallBuiltin(self, other, builtin_ds_grid_set, {layer, e.column, e.row, v});
    for (int k = 0; k < 8; ++k) {
      const GameValue nc = Number(e.column) + kOrder[k][0], nr = Number(e.row) + kOrder[k][1];
      if (CellGrid_CheckCell(self, other, layer, blocking, nc, nr)) queue.push_back({nc, nr, k < 4 ? v : v - 0.5});
    }
  }
  return result;
}

// A ridge of values rising along the route: five passes of shrinking disks, each point i setting
// 2 * i + base, and the first point's cell one lower.
namespace {
// pp_add_from_path's cells of the path's points, kept between calls (no allocation once grown).
std::vector<std::pair<double, double>> g_pathCells;
}  // namespace

GAME_SCRIPT(pp_add_from_path) {
  const GameValue layer = Argument(argc, args, 0), path = Argument(argc, args, 1);
  const bool cells = argc > 2 && CompareConstant(*args[2], 0.5) > 0;
  trace.Line(1);
  // A path held as a real is read straight from the table, as the built-ins read it (a missing one
  // has -1 points); any other value goes through them.
  const CPath* held = path->Is(ValueKind::Real) ? Path_Get(GetArgInt32(const_cast<Value*>(&*path), 0)) : nullptr;
  const bool direct = path->Is(ValueKind::Real);
  const auto pointX = [&](double i) {
    return direct ? (held ? double(held->GetPoint(int32_t(i)).x) : -1.0)
                  : Number(CallBuiltin(self, other, builtin_path_get_point_x, {path, i}));
  };
  const auto pointY = [&](double i) {
    return direct ? (held ? double(held->GetPoint(int32_t(i)).y) : -1.0)
                  : Number(CallBuiltin(self, other, builtin_path_get_point_y, {path, i}));
  };
  const double n = direct ? (held ? double(held->GetCount()) : -1.0) : Number(CallBuiltin(self, other, builtin_path_get_number, {path}));
  constexpr double kRadius[5] = {2.5, 2, 1.5, 1, 0};
  constexpr double kBase[5] = {4, 5, 6, 7, 8};
  // The points' cells, read once for the five passes (painting the layer leaves the path alone).
  std::vector<std::pair<double, double>>& at = g_pathCells;
  at.clear();
  for (double i = 0; i < n; ++i) {
    const double px = pointX(i), py = pointY(i);
    at.emplace_back(cells ? px : Div(std::trunc(px + grid::kMargin), kCell), cells ? py : Div(std::trunc(py + grid::kMargin), kCell));
  }
  // The disks go straight into the layer when it is a grid, as grid_add_point sets them through
  // ds_grid_set_disk, and so does a single cell inside it, as its ds_grid_set sets it; a cell
  // outside, and any other layer, through the script, which reports them.
  CDS_Grid* grid = DsGridTable().Get(GridId(layer));
  for (int k = 0; k < 5; ++k) {
    trace.Line(2);
    for (size_t i = 0; i < at.size(); ++i) {
      const auto [column, row] = at[i];
      const double value = 2 * double(i) + kBase[k];
      const Value cell = Value::MakeReal(value);
      const double xm = (column - kOffset) + kOffset, ym = (row - kOffset) + kOffset;
      if (grid && kRadius[k] != 0) {
        grid->DiskOp(GridCellOp::Set, xm, ym, kRadius[k], &cell);
        continue;
      }
      if (grid && std::trunc(xm) >= 0 && std::trunc(ym) >= 0 && std::trunc(xm) < grid->Width() && std::trunc(ym) < grid->Height()) {
        grid->SetCell(int32_t(xm), int32_t(ym), &cell);
        continue;
      }
      CallScript(self, other, res::grid_add_point, {layer, column - kOffset, row - kOffset, kRadius[k], value});
    }
  }
  trace.Line(3);
  const double px = pointX(0), py = pointY(0);
  CallBuiltin(self, other, builtin_ds_grid_add, {layer, LayerCell(px), LayerCell(py), -1});
  return result;
}

GAME_SCRIPT(pp_get_cell_delta_by_index) {
  const GameValue index = Argument(argc, args, 0);
  trace.Line(1);
  const double i = std::trunc(Number(index));
  if (i >= 0 && i <= 8) {
    result.Assign(&*grid::Pair(kDelta[int(i)][0], kDelta[int(i)][1]));
    return result;
  }
  trace.Line(2);
  CallBuiltin(self, other, builtin_show_debug_message,
              {("[Error, pp_get_cell_delta_by_index()] Incorrect cell index: " + String(index)).c_str()});
  result.Assign(&*grid::Pair(0, 0));
  return result;
}

// The target and distance arguments do not change the sum.
GAME_SCRIPT(pp_get_point_potencial) {
  const bool use[4] = {On(Argument(argc, args, 5)), On(Argument(argc, args, 6)), On(Argument(argc, args, 7)),
                       On(Argument(argc, args, 8))};
  trace.Line(1);
  result.Assign(&*PointPotential(self, other, Number(Argument(argc, args, 0)), Number(Argument(argc, args, 1)),
                                 ReadLayers(self, other, use, Argument(argc, args, 9))));
  return result;
}

// The neighbour with the highest sum, while it beats the mover's own cell less its margin (2 for
// survivors); among equal best ones the nearest to the target cell.
GAME_SCRIPT(pp_get_next_position) {
  const double x = Number(Argument(argc, args, 0)) + kOffset, y = Number(Argument(argc, args, 1)) + kOffset;
  const double tx = Number(Argument(argc, args, 2)) + kOffset, ty = Number(Argument(argc, args, 3)) + kOffset;
  const bool use[4] = {On(Argument(argc, args, 5)), On(Argument(argc, args, 6)), On(Argument(argc, args, 7)),
                       On(Argument(argc, args, 8))};
  const GameValue unit = Argument(argc, args, 9);
  trace.Line(1);
  GameValue p[9];
  const Layers layers = ReadLayers(self, other, use, unit);  // the same for the nine cells
  for (int i = 0; i < 9; ++i) p[i] = PointPotential(self, other, x + kDelta[i][0], y + kDelta[i][1], layers);
  trace.Line(2);
  // A blocked neighbour is never a step, however blocked the mover's own cell is: survivors,
  // whose margin lets them step down, would otherwise walk into walls.
  int best = -1;
  for (int i = 0; i < 9; ++i)
    if (i != 4 && !IsBlocked(p[i]) && (best < 0 || Compare(p[i], p[best]) > 0)) best = i;
  const double margin = IsSurvivor(self, other) ? 2 : 0;
  trace.Line(3);
  if (best < 0 || Compare(p[best], GameValue(Number(p[4]) - margin)) <= 0) {
    result.Assign(&*grid::Pair(0, 0));
    return result;
  }
  trace.Line(4);
  const GameValue nearest = Own(self, var::nearest_cells);
  CallBuiltin(self, other, builtin_ds_list_clear, {nearest});
  int picked = -1;
  GameValue pickedDistance;
  for (int i = 0; i < 9; ++i) {
    if (i == 4 || IsBlocked(p[i]) || Compare(p[i], p[best]) != 0) continue;
    CallBuiltin(self, other, builtin_ds_list_add, {nearest, i});
    const GameValue d = CallBuiltin(self, other, builtin_point_distance, {x + kDelta[i][0], y + kDelta[i][1], tx, ty});
    if (picked < 0 || Compare(d, pickedDistance) < 0) picked = i, pickedDistance = d;
  }
  trace.Line(5);
  result.Assign(&*CallScript(self, other, res::pp_get_cell_delta_by_index, {picked}));
  return result;
}

// A one-cell shift that takes a mover round the corner of an instance it meets diagonally.
GAME_SCRIPT(pp_align_is_possible) {
  const double x = Number(Argument(argc, args, 0)), y = Number(Argument(argc, args, 1));
  const GameValue object = Argument(argc, args, 2);
  trace.Line(1);
  const double c = LayerCell(x), r = LayerCell(y);
  auto meets = [&](double dx, double dy) {
    return Truth(CallBuiltin(self, other, builtin_position_meeting, {x + dx, y + dy, object}));
  };
  const bool left = meets(-kCell, 0), right = meets(kCell, 0), up = meets(0, -kCell), down = meets(0, kCell);
  const bool upLeft = meets(-kCell, -kCell), downLeft = meets(-kCell, kCell);
  const bool upRight = meets(kCell, -kCell), downRight = meets(kCell, kCell);
  trace.Line(2);
  auto free = [&](double column, double row) {
    for (int slot : {var::pp_grid_static, var::pp_grid_dynamic}) {
      GameValue cell;
      if (!LayerCellValue(self, other, Controller(slot), column, row, &cell) || IsBlocked(cell)) return false;
    }
    return true;
  };
  double dx = 0, dy = 0;
  if (left || right || up || down) {
  } else if ((upLeft || upRight) && free(c, r - 1)) {
    dy = -1;
  } else if ((downLeft || downRight) && free(c, r + 1)) {
    dy = 1;
  } else if ((upLeft || downLeft) && free(c - 1, r)) {
    dx = -1;
  } else if ((upRight || downRight) && free(c + 1, r)) {
    dx = 1;
  }
  result.Assign(&*grid::Pair(dx, dy));
  return result;
}

// Whether the row holds the value; a row outside the grid holds nothing.
GAME_SCRIPT(in_grid) {
  const GameValue layer = Argument(argc, args, 0), value = Argument(argc, args, 1), row = Argument(argc, args, 2);
  trace.Line(1);
  for (double column = 0; column < Number(CallBuiltin(self, other, builtin_ds_grid_width, {layer})); ++column) {
    GameValue cell;
    if (!LayerCellValue(self, other, layer, column, row, &cell)) break;
    if (Compare(cell, value) == 0) {
      result.SetReal(1);
      return result;
    }
  }
  result.SetReal(0);
  return result;
}

// An instance of object overlapping the 44-pixel room cell that contains (x, y), or noone.
GAME_SCRIPT(collision_cell) {
  const double left = Div(std::trunc(Number(Argument(argc, args, 0))), kCell) * kCell;
  const double top = Div(std::trunc(Number(Argument(argc, args, 1))), kCell) * kCell;
  trace.Line(1);
  result.Assign(&*CallBuiltin(self, other, builtin_collision_rectangle, {left, top, left + 43, top + 43, Argument(argc, args, 2), 0, 0}));
  return result;
}
