// What a zombie hunts: its list of candidate targets by its kind, the choice among them by the
// shortest planned route on its motion grid (earlier candidates winning ties), and zombies put
// on the map at random spawn points outside the waves.
#include <cmath>

#include "engine/core/function_table.h"
#include "engine/data/ds_list.h"
#include "engine/data/ds_table.h"
#include "engine/world/motion_planning.h"
#include "game/zombies/zombie_support.h"

namespace {

using namespace zombies;

GAME_BUILTIN(ds_list_size);
GAME_BUILTIN(ds_list_find_value);
GAME_BUILTIN(ds_list_delete);
GAME_BUILTIN(ds_list_add);
GAME_BUILTIN(ds_list_clear);
GAME_BUILTIN(instance_exists);
GAME_BUILTIN(instance_number);
GAME_BUILTIN(instance_find);
GAME_BUILTIN(mp_grid_path);
GAME_BUILTIN(path_get_length);
GAME_BUILTIN(path_add);
GAME_BUILTIN(path_exists);
GAME_BUILTIN(path_assign);
GAME_BUILTIN(path_delete);
GAME_BUILTIN_VAR(object_index);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);

bool Any(CInstance* self, CInstance* other, int object) {
  return Truth(CallBuiltin(self, other, builtin_instance_exists, {object}));
}

void AddInstances(CInstance* self, CInstance* other, const GameValue& list, std::initializer_list<GameValue> objects) {
  std::vector<GameValue> arguments{list};
  arguments.insert(arguments.end(), objects.begin(), objects.end());
  CallScript(self, other, res::zombie_add_instances_to_list, arguments);
}

// A number as a built-in takes its whole-number arguments.
int32_t ArgInt(const GameValue& v) { return GetArgInt32(const_cast<Value*>(&*v), 0); }

// The grid to measure routes on straight, as mp_grid_path would take its arguments: a grid that
// exists and coordinates that are all reals; null when the call must go through the built-in.
CGrid* MeasurableGrid(const GameValue& grid, std::initializer_list<const GameValue*> coordinates) {
  if (!grid->Is(ValueKind::Real)) return nullptr;
  for (const GameValue* c : coordinates)
    if (!(*c)->Is(ValueKind::Real)) return nullptr;
  return Motion_GridGet(ArgInt(grid));
}

// The list a value names when it is a whole number naming a live list, read and changed in place
// as ds_list_size, ds_list_find_value and ds_list_delete would; null when the call must go through
// the built-in (which reports what it does not find).
CDS_List* LiveList(const GameValue& list) {
  if (!list->Is(ValueKind::Real) || !(list->real >= 0 && list->real < 2147483647.0) || double(int32_t(list->real)) != list->real)
    return nullptr;
  return DsListTable().Get(int32_t(list->real));
}

// The front of the candidates' list taken off: whether there was one, and it.
bool TakeFirst(CInstance* self, CInstance* other, const GameValue& list, GameValue* candidate) {
  if (CDS_List* live = LiveList(list)) {
    if (live->Size() <= 0) return false;
    if (const Value* item = live->GetItem(0)) Ds_HandOut(&**candidate, item);
    live->Delete(0);
    return true;
  }
  if (Number(CallBuiltin(self, other, builtin_ds_list_size, {list})) <= 0) return false;
  *candidate = CallBuiltin(self, other, builtin_ds_list_find_value, {list, 0});
  CallBuiltin(self, other, builtin_ds_list_delete, {list, 0});
  return true;
}

// The zombie objects a spawn creates, in the order of the script's arguments.
constexpr int kSpawnKinds[] = {res::obj_zombie, res::obj_zombie_armor, res::obj_fatboy, res::obj_rusher,
                               res::obj_zombie_mutation};

}  // namespace

// Rebuilds the calling zombie's targets_list by its kind; kept as it was while no survivor lives.
GAME_SCRIPT(zombie_define_targets) {
  trace.Line(1);
  if (!Any(self, other, res::abs_survivor)) return result;
  trace.Line(2);
  const GameValue list = Own(self, var::targets_list);
  CallBuiltin(self, other, builtin_ds_list_clear, {list});
  trace.Line(3);
  const double object = ObjectIndex(self);
  if (object == res::obj_fatboy || object == res::obj_zombie_mutation) {
    // The big ones go for whatever is nearest, light towers included.
    const GameValue nearest =
        CallScript(self, other, res::find_nearest_instance, {X(self), Y(self), res::abs_survivor, res::abs_turret, res::abs_npc});
    if (CompareConstant(nearest, kNoone) != 0) CallBuiltin(self, other, builtin_ds_list_add, {list, nearest});
  } else if (object == res::obj_rusher && (Any(self, other, res::obj_engineer) || Any(self, other, res::obj_medic))) {
    AddInstances(self, other, list, {res::obj_medic, res::obj_engineer, res::abs_npc});
  } else {
    AddInstances(self, other, list, {res::abs_survivor, res::obj_turret, res::obj_soldier_encounter, res::abs_npc});
  }
  return result;
}

// (list, object or instance, ...): appends every instance of each argument in turn.
GAME_SCRIPT(zombie_add_instances_to_list) {
  const GameValue list = Argument(argc, args, 0);
  trace.Line(1);
  for (int a = 1; a < argc; ++a) {
    const GameValue what = Argument(argc, args, a);
    // Appending to a list creates and destroys no instance, so the count holds for the whole loop.
    const GameValue count = CallBuiltin(self, other, builtin_instance_number, {what});
    for (double j = 0; Compare(GameValue(j), count) < 0; ++j)
      CallBuiltin(self, other, builtin_ds_list_add, {list, CallBuiltin(self, other, builtin_instance_find, {what, j})});
  }
  return result;
}

// (list, value, ...): appends each value as it is.
GAME_SCRIPT(zombie_add_types) {
  const GameValue list = Argument(argc, args, 0);
  trace.Line(1);
  for (int a = 1; a < argc; ++a) CallBuiltin(self, other, builtin_ds_list_add, {list, Argument(argc, args, a)});
  return result;
}

// (list, count, grid, x0, y0, path) -> [target or noone, goal x, goal y]; takes up to count
// candidates from the front of the list (all of them for a negative count). Each route is planned
// into a path of its own, so a candidate with no route is never measured by another's: it ranks
// after every reachable one and is taken only when none is. The caller's path ends as the route
// to the choice (unchanged when the choice has none).
GAME_SCRIPT(zombie_find_nearset_target) {
  const GameValue list = Argument(argc, args, 0), grid = Argument(argc, args, 2);
  const GameValue x0 = Argument(argc, args, 3), y0 = Argument(argc, args, 4), path = Argument(argc, args, 5);
  trace.Line(1);
  double count = Number(Argument(argc, args, 1));
  if (count < 0) count = Number(CallBuiltin(self, other, builtin_ds_list_size, {list}));
  const double passes = std::trunc(count);
  trace.Line(2);
  GameValue best = kNoone, bestLength = -1, goalX = 0, goalY = 0;
  bool bestReachable = false;
  // A mover plans into its own scratch path; any other caller into one made for the call.
  const bool ownScratch = self && HoldsNumber(*Slot(self, var::scratch_path)) &&
                          Truth(CallBuiltin(self, other, builtin_path_exists, {Own(self, var::scratch_path)}));
  const GameValue scratch = ownScratch ? Own(self, var::scratch_path) : CallBuiltin(self, other, builtin_path_add);
  // The last candidate with a route: whether its path was planned (through the built-in), and
  // whether the choice is it and waits to be planned.
  int reachedCount = 0;
  bool lastPlanned = false, bestIsLast = false, bestPending = false;
  GameValue lastX, lastY;
  for (double pass = 0; pass < passes; ++pass) {
    trace.Line(3);
    GameValue candidate;
    if (!TakeFirst(self, other, list, &candidate)) break;
    if (!Exists(self, other, candidate)) continue;
    // A walking mover is judged by the cell it is entering.
    trace.Line(4);
    const int32_t c = Target(candidate);
    const bool walking = IsOrDescends(self, other, BuiltinOf(c, builtin_object_index), res::abs_mover) &&
                         CompareConstant(SlotOf(c, var::can_move), 0.5) > 0;
    const GameValue gx = walking ? SlotOf(c, var::cell_x) : BuiltinOf(c, builtin_x);
    const GameValue gy = walking ? SlotOf(c, var::cell_y) : BuiltinOf(c, builtin_y);
    trace.Line(5);
    // Routes are measured on the grid without making their paths where the arguments allow; the
    // chosen route and the last one found are planned after the loop, so that the caller's path
    // and the scratch path end as they would have had every route been planned in turn.
    bool reachable;
    GameValue length = -1;
    CGrid* direct = MeasurableGrid(grid, {&x0, &y0, &gx, &gy});
    if (direct) {
      float measured = 0;
      reachable = direct->FindPathLength(ArgInt(x0), ArgInt(y0), ArgInt(gx), ArgInt(gy), true, &measured);
      if (reachable) length = double(measured);
    } else {
      reachable = Truth(CallBuiltin(self, other, builtin_mp_grid_path, {grid, scratch, x0, y0, gx, gy, 1}));
      if (reachable) length = CallBuiltin(self, other, builtin_path_get_length, {scratch});
    }
    if (reachable) {
      lastPlanned = !direct;
      lastX = gx;
      lastY = gy;
      ++reachedCount;
      bestIsLast = false;
    }
    trace.Line(6);
    const bool better = CompareConstant(best, kNoone) == 0 || (reachable && (!bestReachable || Compare(length, bestLength) < 0));
    if (!better) continue;
    best = candidate;
    bestLength = length;
    bestReachable = reachable;
    goalX = gx;
    goalY = gy;
    if (!reachable) continue;
    bestIsLast = true;
    bestPending = !lastPlanned;
    if (lastPlanned) CallBuiltin(self, other, builtin_path_assign, {path, scratch});
  }
  if (bestPending) {
    CallBuiltin(self, other, builtin_mp_grid_path, {grid, scratch, x0, y0, goalX, goalY, 1});
    CallBuiltin(self, other, builtin_path_assign, {path, scratch});
  }
  // The scratch path ends as the route to the last candidate with one.
  if (ownScratch && reachedCount > 0 && !bestIsLast && (bestPending || !lastPlanned))
    CallBuiltin(self, other, builtin_mp_grid_path, {grid, scratch, x0, y0, lastX, lastY, 1});
  if (!ownScratch) CallBuiltin(self, other, builtin_path_delete, {scratch});
  trace.Line(7);
  GameValue choice;
  VariableRef(&*choice).SetElement(0, best);
  VariableRef(&*choice).SetElement(1, goalX);
  VariableRef(&*choice).SetElement(2, goalY);
  result.Assign(&*choice);
  return result;
}

// (common, armored, fat, fast, mutation): that many zombies of each kind at random zombie spawn
// points, once for every spawn controller in the room; a missing count is 0.
GAME_SCRIPT(zombie_spawn) {
  double counts[5];
  for (int k = 0; k < 5; ++k) counts[k] = std::trunc(Number(Argument(argc, args, k)));
  trace.Line(1);
  WithLoop(self, other, res::obj_spawn_controller, [&] {
    const double points = Number(CallBuiltin(self, other, builtin_instance_number, {res::obj_zombie_spawn}));
    for (int k = 0; k < 5; ++k)
      for (double n = 0; n < counts[k]; ++n) {
        const GameValue point = CallBuiltin(self, other, builtin_instance_find,
                                            {res::obj_zombie_spawn, IRandom(self, other, points - 1)});
        if (!Exists(self, other, point)) continue;
        const int32_t p = Target(point);
        Create(self, other, Number(BuiltinOf(p, builtin_x)), Number(BuiltinOf(p, builtin_y)), kSpawnKinds[k]);
      }
  });
  return result;
}
