// The spawn queue and the free entry points (see spawn_queue.h).
#include "game/zombies/spawn_queue.h"

#include "game/zombies/zombie_support.h"

namespace {

using namespace zombies;

GAME_BUILTIN(ds_exists);
GAME_BUILTIN(ds_list_create);
GAME_BUILTIN(ds_list_destroy);
GAME_BUILTIN(ds_list_clear);
GAME_BUILTIN(ds_list_empty);
GAME_BUILTIN(ds_list_size);
GAME_BUILTIN(ds_list_add);
GAME_BUILTIN(ds_list_delete);
GAME_BUILTIN(ds_list_find_value);
GAME_BUILTIN(ds_grid_get);
GAME_BUILTIN(ds_grid_width);
GAME_BUILTIN(ds_grid_height);
GAME_BUILTIN(instance_exists);
GAME_BUILTIN(instance_number);
GAME_BUILTIN(instance_find);
GAME_BUILTIN(instance_create);
GAME_BUILTIN(collision_rectangle);
GAME_BUILTIN(event_perform);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);

constexpr double kListKind = 2, kGridKind = 5;
constexpr double kCell = 44, kGridOffset = 6, kBlocked = -100;
constexpr double kEventOther = 7, kRoomStart = 4;

bool ListExists(CInstance* self, CInstance* other, const GameValue& id) {
  return HoldsNumber(id) && Truth(CallBuiltin(self, other, builtin_ds_exists, {id, kListKind}));
}

// Whether the entry point's cell of the dynamic layer lies inside the layer and is not blocked.
// A room without a movement controller has no layer, and nothing there is free.
bool CellOpen(CInstance* self, CInstance* other, const GameValue& grid, double cx, double cy) {
  if (!HoldsNumber(grid) || !Truth(CallBuiltin(self, other, builtin_ds_exists, {grid, kGridKind}))) return false;
  if (cx < 0 || cy < 0 || cx >= Number(CallBuiltin(self, other, builtin_ds_grid_width, {grid})) ||
      cy >= Number(CallBuiltin(self, other, builtin_ds_grid_height, {grid})))
    return false;
  return CompareConstant(CallBuiltin(self, other, builtin_ds_grid_get, {grid, cx, cy}), kBlocked) != 0;
}

}  // namespace

namespace zombies {

GameValue SpawnQueue_Id() { return GameValue::CopyOf(*Global(var::spawn_list)); }

void SpawnQueue_Prepare(CInstance* self, CInstance* other) {
  // An existing list is reused and only emptied. The id is read again after creating, so the clear
  // reaches the new list.
  if (!ListExists(self, other, SpawnQueue_Id())) Global(var::spawn_list) = CallBuiltin(self, other, builtin_ds_list_create);
  CallBuiltin(self, other, builtin_ds_list_clear, {SpawnQueue_Id()});
}

bool SpawnQueue_Empty(CInstance* self, CInstance* other) {
  const GameValue queue = SpawnQueue_Id();
  return !ListExists(self, other, queue) || Truth(CallBuiltin(self, other, builtin_ds_list_empty, {queue}));
}

double SpawnQueue_Size(CInstance* self, CInstance* other) {
  const GameValue queue = SpawnQueue_Id();
  return ListExists(self, other, queue) ? Number(CallBuiltin(self, other, builtin_ds_list_size, {queue})) : 0;
}

void SpawnQueue_Append(CInstance* self, CInstance* other, int object, double count) {
  const GameValue queue = SpawnQueue_Id();
  if (!ListExists(self, other, queue)) return;
  // A fractional count still adds a whole entry: 2.5 adds three (n = 0, 1, 2), and zero or less
  // adds none. ds_list_add puts entries at the back, so the queue keeps the order they were
  // appended in.
  for (double n = 0; n < count; ++n) CallBuiltin(self, other, builtin_ds_list_add, {queue, object});
}

bool SpawnQueue_ReleaseAt(CInstance* self, CInstance* other, const GameValue& point) {
  const GameValue queue = SpawnQueue_Id();
  const int32_t p = Target(point);
  CallBuiltin(self, other, builtin_instance_create,
              {BuiltinOf(p, builtin_x), BuiltinOf(p, builtin_y), CallBuiltin(self, other, builtin_ds_list_find_value, {queue, 0})});
  // Deleting comes after creating, so the entry removed is the one just used.
  CallBuiltin(self, other, builtin_ds_list_delete, {queue, 0});
  // Gives true while entries remain; it goes through SpawnQueue_Empty, so a list that is gone also
  // reads as nothing left.
  return !SpawnQueue_Empty(self, other);
}

GameValue SpawnQueue_FreePoints(CInstance* self, CInstance* other) {
  // A caller with no own list runs its Room Start event (Other, 4), where the header says the list
  // is made, before the list is read below.
  if (!ListExists(self, other, Own(self, var::spawn_list))) CallBuiltin(self, other, builtin_event_perform, {kEventOther, kRoomStart});
  const GameValue own = Own(self, var::spawn_list);
  // Without a movement controller the grid stays an empty value, which CellOpen turns down for
  // every point.
  const GameValue grid = Truth(CallBuiltin(self, other, builtin_instance_exists, {res::obj_movement_controller}))
                             ? SlotOf(res::obj_movement_controller, var::pp_grid_dynamic)
                             : GameValue();
  // Cleared on each call, so the list holds only the points found this time.
  CallBuiltin(self, other, builtin_ds_list_clear, {own});
  // The spawn count is asked for again on every pass, and points are taken by instance_find index,
  // so the list follows instance order.
  for (double i = 0; i < Number(CallBuiltin(self, other, builtin_instance_number, {res::obj_zombie_spawn})); ++i) {
    const GameValue sp = CallBuiltin(self, other, builtin_instance_find, {res::obj_zombie_spawn, i});
    const int32_t p = Target(sp);
    // div truncates toward zero: a point just left of the room tests the room's first column.
    const double col = Div(Number(BuiltinOf(p, builtin_x)), kCell), row = Div(Number(BuiltinOf(p, builtin_y)), kCell);
    // A point at (100, 60) gives col 2 and row 1, and tests layer cell (8, 7).
    if (!CellOpen(self, other, grid, col + kGridOffset, row + kGridOffset)) continue;
    // The cell's pixel box for col 2, row 1 spans x 88 to 131 and y 44 to 87. The -1 on each far
    // edge keeps the test off the next cell's first pixel.
    const double px = col * kCell, py = row * kCell;
    const GameValue zombie = CallBuiltin(self, other, builtin_collision_rectangle,
                                         {px, py, px + kCell - 1, py + kCell - 1, res::abs_zombie, 0, 1});
    if (CompareConstant(zombie, kNoone) != 0) continue;
    CallBuiltin(self, other, builtin_ds_list_add, {own, sp});
  }
  return own;
}

double SpawnQueue_Zombies(CInstance* self, CInstance* other) {
  return Number(CallBuiltin(self, other, builtin_instance_number, {res::abs_zombie}));
}

void SpawnQueue_MakeOwnList(CInstance* self, CInstance* other) {
  // Overwrites the slot without freeing any list it held before.
  Slot(self, var::spawn_list) = CallBuiltin(self, other, builtin_ds_list_create);
}

void SpawnQueue_FreeOwnList(CInstance* self, CInstance* other) {
  const GameValue own = Own(self, var::spawn_list);
  // The existence check means a list that is already gone is not destroyed again.
  if (ListExists(self, other, own)) CallBuiltin(self, other, builtin_ds_list_destroy, {own});
}

}  // namespace zombies
