// A mover plans its way once per new goal. User event 5 plans toward (new_target_x,
// new_target_y): the motion grid decides whether a route exists and which doors it passes, the
// wave map gives the route walked, and the potential field is built from that route over the
// refined grid. User event 6 re-plans a zombie toward the nearest reachable target.
#include <cmath>
#include <string>

#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "engine/world/motion_planning.h"
#include "game/grid/grid_support.h"

namespace {

GAME_BUILTIN(ds_list_clear);
GAME_BUILTIN(ds_grid_clear);
GAME_BUILTIN(mp_grid_clear_all);
GAME_BUILTIN(mp_grid_add_instances);
GAME_BUILTIN(mp_grid_clear_cell);
GAME_BUILTIN(mp_grid_add_cell);
GAME_BUILTIN(mp_grid_path);
GAME_BUILTIN(instance_position);
GAME_BUILTIN(instance_exists);
GAME_BUILTIN(collision_circle);
GAME_BUILTIN(position_meeting);
GAME_BUILTIN(object_is_ancestor);
GAME_BUILTIN(path_get_number);
GAME_BUILTIN(path_get_point_x);
GAME_BUILTIN(path_get_point_y);
GAME_BUILTIN(path_delete_point);
GAME_BUILTIN(path_add_point);
GAME_BUILTIN(path_reverse);
GAME_BUILTIN(irandom);
GAME_BUILTIN(show_debug_message);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(id);
GAME_BUILTIN_VAR(object_index);
GAME_BUILTIN_VAR(room_speed);
GAME_BUILTIN_VAR(alarm);

using grid::kCell;
using grid::kNoone;
using grid::kOffset;
using grid::Own;

constexpr int kRetryAlarm = 11;
constexpr double kDoorProbe = 20;
constexpr double kBlockedBubble = 61;  // "The path is blocked"

void Say(CInstance* self, CInstance* other, const std::string& line) {
  CallBuiltin(self, other, builtin_show_debug_message, {line.c_str()});
}

bool IsNoone(const GameValue& v) { return CompareConstant(v, kNoone) == 0; }

double ObjectOf(CInstance* instance) { return Number(GetBuiltin(instance, builtin_object_index)); }

// An outside door leads out of the walled area: its outside cut to a whole number is 1 or more.
bool LeadsOut(CInstance* door) { return std::trunc(Number(*Slot(door, var::outside))) > 0; }

// Blocks every cell of the motion grid that the instance's box overlaps: straight into the grid
// when the mover's grid value is a whole number, as mp_grid_add_instances does for a live
// instance's id; else through the built-in.
void Block(CInstance* self, CInstance* other, CInstance* mover, CInstance* instance) {
  const GameValue astar = Own(mover, var::astar);
  if (astar->Is(ValueKind::Real) && astar->real >= 0 && astar->real < 2147483647.0 && astar->real == std::trunc(astar->real)) {
    CGrid* grid = Motion_GridGet(int32_t(astar->real));
    CInstance* found = Instance_Lookup(instance->id);
    if (grid && found && found->Live()) grid->AddInstance(found, false);
    return;
  }
  CallBuiltin(self, other, builtin_mp_grid_add_instances, {astar, GetBuiltin(instance, builtin_id), 0});
}

// The grid cell of the centre of the cell an instance stands in.
GameValue CellOf(CInstance* self, CInstance* other, CInstance* instance) {
  const GameValue centre =
      CallScript(self, other, res::grid_align_pos, {GetBuiltin(instance, builtin_x), GetBuiltin(instance, builtin_y)});
  return CallScript(self, other, res::grid_conv_pos_to_cell_pos, {Element(centre, 0), Element(centre, 1)});
}

// Both plans start over: no history, no route ridge, every cell of the motion grid free.
void StartOver(CInstance* self, CInstance* other) {
  CallBuiltin(self, other, builtin_ds_list_clear, {Own(self, var::last_pos_x)});
  CallBuiltin(self, other, builtin_ds_list_clear, {Own(self, var::last_pos_y)});
  CallBuiltin(self, other, builtin_ds_grid_clear, {Own(self, var::optimal), 0});
  CallBuiltin(self, other, builtin_mp_grid_clear_all, {Own(self, var::astar)});
}

// Planning needs the map's field and, for the walled area, its mission controller; without them
// there is nothing to plan on. The goal is dropped so the mover does not ask again every step.
bool Refused(CInstance* self, CInstance* other, const char* event, bool needsMission) {
  const bool field = Truth(CallBuiltin(self, other, builtin_instance_exists, {res::obj_movement_controller}));
  const bool mission = !needsMission || Truth(CallBuiltin(self, other, builtin_instance_exists, {res::obj_session_survival}));
  if (field && mission) return false;
  Say(self, other, std::string("[abs_mover ") + event + "] No " + (field ? "mission" : "movement") +
                       " controller in the room: the plan is refused");
  Slot(self, var::new_target) = 0;
  return true;
}

// A plan without a route: the line, the bubble over the mover, and the goal dropped; the mover
// keeps walking or standing as it was.
void Blocked(CInstance* self, CInstance* other, const char* line) {
  Say(self, other, line);
  CallScript(self, other, res::bubble_create, {GetBuiltin(self, builtin_id), 0, -20, kBlockedBubble, 2});
  Slot(self, var::new_target) = 0;
}

// The potential field toward (new_target_x, new_target_y) over the cells free in the motion grid.
void SpreadWave(CInstance* self, CInstance* other) {
  CallScript(self, other, res::pp_create_wave,
             {Own(self, var::pole), SlotOf(res::obj_movement_controller, var::pp_grid_static), Own(self, var::new_target_x),
              Own(self, var::new_target_y), 100, Own(self, var::astar)});
}

// A plan made: the mover walks and chooses its next cell at its next step.
void Started(CInstance* self) {
  Slot(self, var::find_next_cell) = 1;
  Slot(self, var::last_step) = 0;
  Slot(self, var::new_target) = 0;
  Slot(self, var::can_move) = 1;
}

bool Inside(const GameValue& bounds, const GameValue& px, const GameValue& py) {
  return Compare(Element(bounds, 0), px) <= 0 && Compare(px, Element(bounds, 2)) <= 0 && Compare(Element(bounds, 1), py) <= 0 &&
         Compare(py, Element(bounds, 3)) <= 0;
}

void ShowPath(CInstance* self, CInstance* other, const char* title) {
  Say(self, other, title);
  CallScript(self, other, res::show_debug_path, {Own(self, var::astar_path)});
}

}  // namespace

GAME_EVENT(abs_mover, Other_15) {
  if (Refused(self, other, "user5", true)) return;
  CInstance* const mover = self;
  const GameValue path = Own(self, var::astar_path);
  trace.Line(1);
  StartOver(self, other);

  trace.Line(2);
  const GameValue bounds = CallScript(self, other, res::map_get_bounds);
  const bool goalOutside = !Inside(bounds, Own(self, var::new_target_x), Own(self, var::new_target_y));
  const bool moverOutside = !Inside(bounds, GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y));
  Slot(self, var::cross) = goalOutside != moverOutside ? 1 : 0;
  trace.Line(3);
  Slot(self, var::move_result) = 0;

  trace.Line(4);
  Slot(self, var::interactive) = CallBuiltin(
      self, other, builtin_instance_position, {Own(self, var::new_target_x), Own(self, var::new_target_y), res::abs_interactive});
  const GameValue interactive = Own(self, var::interactive);
  Say(self, other, "interactive: " + String(interactive));
  trace.Line(5);
  if (!IsNoone(interactive) && Number(BuiltinOf(Target(interactive), builtin_object_index)) == res::obj_door &&
      CompareConstant(SlotOf(Target(interactive), var::outside), 0.5) > 0)
    Slot(self, var::cross) = 1;

  // The first obstacles: every collider but the destination, doors only when they lead outside
  // and the route does not cross.
  trace.Line(6);
  WithLoop(self, other, res::abs_collider, [&] {
    if (ObjectOf(self) == res::obj_door && (Truth(*Slot(mover, var::cross)) || !LeadsOut(self))) return;
    if (!IsNoone(interactive) && Compare(GetBuiltin(self, builtin_id), interactive) == 0) return;
    Block(self, other, mover, self);
  });
  trace.Line(7);
  WithLoop(self, other, res::obj_closed_area_invisible, [&] { Block(self, other, mover, self); });
  trace.Line(8);
  const GameValue own = CellOf(self, other, self);
  CallBuiltin(self, other, builtin_mp_grid_clear_cell, {Own(self, var::astar), Element(own, 0), Element(own, 1)});

  trace.Line(9);
  if (!Truth(CallBuiltin(self, other, builtin_mp_grid_path,
                         {Own(self, var::astar), path, GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y),
                          Own(self, var::new_target_x), Own(self, var::new_target_y), 1}))) {
    Blocked(self, other, "block 1");
    return;
  }

  // The doors and windows the route passes, once for every point that meets one.
  trace.Line(10);
  Slot(self, var::doors_list) = 0;
  double count = 0;
  for (double i = 0; i < Number(CallBuiltin(self, other, builtin_path_get_number, {path})); ++i) {
    const GameValue door = CallBuiltin(self, other, builtin_collision_circle,
                                       {CallBuiltin(self, other, builtin_path_get_point_x, {path, i}),
                                        CallBuiltin(self, other, builtin_path_get_point_y, {path, i}), kDoorProbe, res::obj_door, 0, 1});
    if (IsNoone(door)) continue;
    Slot(self, var::doors_list).SetElement(int32_t(count), door);
    count = count + 1;
  }

  // Standing survivors hold their cells; walking ones will have moved on.
  trace.Line(11);
  WithLoop(self, other, res::abs_survivor, [&] {
    if (self == mover || Truth(*Slot(self, var::can_move))) return;
    const GameValue cell = CellOf(self, other, self);
    CallBuiltin(self, other, builtin_mp_grid_add_cell, {Own(mover, var::astar), Element(cell, 0), Element(cell, 1)});
  });

  // Doors off the route close, and so do outside doors on it unless the route crosses.
  trace.Line(12);
  const GameValue doors = Own(self, var::doors_list);
  WithLoop(self, other, res::obj_door, [&] {
    if (ObjectOf(self) == res::obj_window) return;
    bool onRoute = false;
    for (double i = 0; i < count && !onRoute; ++i) onRoute = Compare(Element(doors, int64_t(i)), GetBuiltin(self, builtin_id)) == 0;
    if (onRoute && (Truth(*Slot(mover, var::cross)) || !LeadsOut(self))) return;
    Block(self, other, mover, self);
  });

  trace.Line(13);
  CallScript(self, other, res::map_define);
  if (grid::Debugging()) {
    Say(self, other, "[abs_mover user5] defined map:");
    CallScript(self, other, res::array_print, {Own(self, var::map)});
  }

  trace.Line(14);
  const GameValue sx = Div(*GetBuiltin(self, builtin_x), *GameValue(kCell)) + kOffset;
  const GameValue sy = Div(*GetBuiltin(self, builtin_y), *GameValue(kCell)) + kOffset;
  const GameValue tx = Div(*Own(self, var::new_target_x), *GameValue(kCell)) + kOffset;
  const GameValue ty = Div(*Own(self, var::new_target_y), *GameValue(kCell)) + kOffset;
  Say(self, other, String(CallScript(self, other, res::string_build, {"start: ", sx, ", ", sy, "; target: ", tx, ", ", ty})));

  trace.Line(15);
  if (!Truth(CallScript(self, other, res::map_calculate_path, {sx, sy, tx, ty, Own(self, var::map), path}))) {
    Blocked(self, other, "block 2");
    return;
  }

  trace.Line(16);
  CallScript(self, other, res::map_scale_path, {path});
  if (grid::Debugging()) {
    Say(self, other, "[Lee] path found");
    ShowPath(self, other, "normal path:");
  }
  CallBuiltin(self, other, builtin_path_reverse, {path});
  if (grid::Debugging()) ShowPath(self, other, "reversed path:");

  // Ending on an interactive object: the route stops at its last point outside the object's mask.
  trace.Line(17);
  if (!IsNoone(interactive)) {
    for (double i = Number(CallBuiltin(self, other, builtin_path_get_number, {path})) - 1; i >= 0; --i) {
      const GameValue px = CallBuiltin(self, other, builtin_path_get_point_x, {path, i});
      const GameValue py = CallBuiltin(self, other, builtin_path_get_point_y, {path, i});
      if (Truth(CallBuiltin(self, other, builtin_position_meeting, {px, py, interactive})))
        CallBuiltin(self, other, builtin_path_delete_point, {path, i});
    }
    // The whole route inside the object: the mover stays on its own cell's centre (the route's
    // missing point would send it to the room's corner).
    if (Number(CallBuiltin(self, other, builtin_path_get_number, {path})) < 1) {
      const GameValue centre = CallScript(self, other, res::grid_align_pos, {GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y)});
      CallBuiltin(self, other, builtin_path_add_point, {path, Element(centre, 0), Element(centre, 1), 100});
    }
    const double last = Number(CallBuiltin(self, other, builtin_path_get_number, {path})) - 1;
    Slot(self, var::new_target_x) = CallBuiltin(self, other, builtin_path_get_point_x, {path, last});
    Slot(self, var::new_target_y) = CallBuiltin(self, other, builtin_path_get_point_y, {path, last});
    Slot(self, var::target_x) = Own(self, var::new_target_x);
    Slot(self, var::target_y) = Own(self, var::new_target_y);
  }

  trace.Line(18);
  CallScript(self, other, res::pp_add_from_path, {Own(self, var::optimal), path});
  Slot(self, var::move_result) = 1;
  trace.Line(19);
  SpreadWave(self, other);
  trace.Line(20);
  Started(self);
}

GAME_EVENT(abs_mover, Other_16) {
  if (Refused(self, other, "user6", false)) return;
  CInstance* const mover = self;
  trace.Line(1);
  Slot(self, var::zombie_extra_attack) = 0;
  trace.Line(2);
  StartOver(self, other);
  // Turrets and every other collider block; doors, windows and mines are worked at or walked over.
  trace.Line(3);
  WithLoop(self, other, res::abs_collider, [&] {
    const double object = ObjectOf(self);
    if (object == res::obj_door || object == res::obj_window || object == res::obj_mine) return;
    Block(self, other, mover, self);
  });
  trace.Line(4);
  WithLoop(self, other, res::obj_closed_area_invisible, [&] { Block(self, other, mover, self); });
  // Zombies that come in through windows do not pass closed doors.
  trace.Line(5);
  if (CompareConstant(Own(self, var::entry_point), res::obj_window) == 0)
    WithLoop(self, other, res::obj_door, [&] {
      if (ObjectOf(self) == res::obj_window || Truth(*Slot(self, var::ignore))) return;
      Block(self, other, mover, self);
    });

  trace.Line(6);
  const GameValue choice =
      CallScript(self, other, res::zombie_find_nearset_target,
                 {Own(self, var::targets_list), -1, Own(self, var::astar), GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y),
                  Own(self, var::astar_path)});
  const GameValue target = Element(choice, 0);
  trace.Line(7);
  if (IsNoone(target) || !Truth(CallBuiltin(self, other, builtin_instance_exists, {target}))) {
    Value retry = *CallBuiltin(self, other, builtin_irandom, {GetBuiltin(self, builtin_room_speed)});
    Variable_SetValue(self, builtin_alarm.id, kRetryAlarm, &retry);
    return;
  }
  trace.Line(8);
  Slot(self, var::zombie_movement_target) = target;
  Slot(self, var::new_target_x) = Element(choice, 1);
  Slot(self, var::new_target_y) = Element(choice, 2);
  Slot(self, var::zombie_movement_target_x) = Element(choice, 1);
  Slot(self, var::zombie_movement_target_y) = Element(choice, 2);
  // The turret's own cells were blocked with the other colliders; its cell must be reachable.
  trace.Line(9);
  if (Truth(CallBuiltin(self, other, builtin_object_is_ancestor, {BuiltinOf(Target(target), builtin_object_index), res::abs_turret}))) {
    CallBuiltin(self, other, builtin_mp_grid_clear_cell,
                {Own(self, var::astar), Div(*Own(self, var::new_target_x), *GameValue(kCell)) + kOffset,
                 Div(*Own(self, var::new_target_y), *GameValue(kCell)) + kOffset});
  }
  trace.Line(10);
  const GameValue path = Own(self, var::astar_path);
  if (!Truth(CallBuiltin(self, other, builtin_mp_grid_path,
                         {Own(self, var::astar), path, GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y),
                          Own(self, var::new_target_x), Own(self, var::new_target_y), 1})))
    return;
  // The route ends at the last cell centre before the target.
  const double n = Number(CallBuiltin(self, other, builtin_path_get_number, {path}));
  CallBuiltin(self, other, builtin_path_delete_point, {path, n - 1});
  Slot(self, var::new_target_x) = CallBuiltin(self, other, builtin_path_get_point_x, {path, n - 2});
  Slot(self, var::new_target_y) = CallBuiltin(self, other, builtin_path_get_point_y, {path, n - 2});
  CallScript(self, other, res::pp_add_from_path, {Own(self, var::optimal), path});
  SpreadWave(self, other);
  Started(self);
}
