// The parent of every character that walks a tactical map: its route state (the goal it was
// given, the cell it walks to, its motion grid, route and two potential layers, its history
// lists) from Create to Destroy, and the one way a mover stops.
#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "game/grid/grid_support.h"

namespace {

GAME_BUILTIN(ds_grid_create);
GAME_BUILTIN(ds_grid_destroy);
GAME_BUILTIN(ds_list_create);
GAME_BUILTIN(ds_list_destroy);
GAME_BUILTIN(mp_grid_create);
GAME_BUILTIN(mp_grid_destroy);
GAME_BUILTIN(path_add);
GAME_BUILTIN(path_delete);
GAME_BUILTIN(show_debug_message);
GAME_BUILTIN(instance_exists);
GAME_BUILTIN_VAR(room_width);
GAME_BUILTIN_VAR(room_height);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(alarm);
GAME_BUILTIN_VAR(id);
GAME_BUILTIN_VAR(persistent);

using grid::kCell;
using grid::kMargin;
using grid::kNoone;
using grid::kOffset;
using grid::Own;

constexpr int kStuckAlarm = 10;
// An id the mover no longer holds.
constexpr double kFreed = -1;

// Frees what the mover made in Create, each once: a freed id is forgotten as it goes, so that the
// room's end and a later destroy (or the reverse) never free what a later owner has been given.
void FreeRouteState(CInstance* self, CInstance* other) {
  const auto free = [&](int slot, const FunctionReference& destroy) {
    const GameValue id = Own(self, slot);
    if (!id->Is(ValueKind::Real) || CompareConstant(id, kFreed) == 0) return;
    CallBuiltin(self, other, destroy, {id});
    Slot(self, slot) = kFreed;
  };
  free(var::astar, builtin_mp_grid_destroy);
  free(var::optimal, builtin_ds_grid_destroy);
  free(var::pole, builtin_ds_grid_destroy);
  for (const int list : {var::last_pos_x, var::last_pos_y, var::nearest_cells, var::targets_list}) free(list, builtin_ds_list_destroy);
  free(var::astar_path, builtin_path_delete);
  free(var::scratch_path, builtin_path_delete);
}

}  // namespace

GAME_EVENT(abs_mover, Create_0) {
  const double w = Div(*GetBuiltin(self, builtin_room_width), *GameValue(kCell)) + kOffset;
  const double h = Div(*GetBuiltin(self, builtin_room_height), *GameValue(kCell)) + kOffset;
  trace.Line(1);
  Slot(self, var::target_x) = 0;
  Slot(self, var::target_y) = 0;
  Slot(self, var::can_move) = 0;
  trace.Line(2);
  Slot(self, var::optimal) = CallBuiltin(self, other, builtin_ds_grid_create, {w, h});
  Slot(self, var::astar) = CallBuiltin(self, other, builtin_mp_grid_create, {-kMargin, -kMargin, w, h, kCell, kCell});
  Slot(self, var::astar_path) = CallBuiltin(self, other, builtin_path_add);
  // Kept for the life of the mover: the path table keeps every slot it ever made, and a target
  // search runs at every re-plan.
  Slot(self, var::scratch_path) = CallBuiltin(self, other, builtin_path_add);
  Slot(self, var::pole) = CallBuiltin(self, other, builtin_ds_grid_create, {w, h});
  trace.Line(3);
  Slot(self, var::last_pos_x) = CallBuiltin(self, other, builtin_ds_list_create);
  Slot(self, var::last_pos_y) = CallBuiltin(self, other, builtin_ds_list_create);
  Slot(self, var::nearest_cells) = CallBuiltin(self, other, builtin_ds_list_create);
  Slot(self, var::targets_list) = CallBuiltin(self, other, builtin_ds_list_create);
  trace.Line(4);
  Slot(self, var::cell_x) = GetBuiltin(self, builtin_x);
  Slot(self, var::cell_y) = GetBuiltin(self, builtin_y);
  Slot(self, var::cell_xprevious) = Own(self, var::cell_x);
  Slot(self, var::cell_yprevious) = Own(self, var::cell_y);
  trace.Line(5);
  Slot(self, var::last_step) = 0;
  Slot(self, var::new_target) = 0;
  Slot(self, var::new_target_x) = 0;
  Slot(self, var::new_target_y) = 0;
  Slot(self, var::find_next_cell) = 0;
  Slot(self, var::angle) = 180;
  trace.Line(6);
  Slot(self, var::target) = kNoone;
  Slot(self, var::zombie_movement_target) = kNoone;
  Slot(self, var::zombie_movement_target_x) = 0;
  Slot(self, var::zombie_movement_target_y) = 0;
  Slot(self, var::zombie_extra_attack) = 0;
  Slot(self, var::zombie_bite_attack) = 0;
  Slot(self, var::secondary_target) = 0;
  Slot(self, var::secondary_interaction_target) = kNoone;
}

GAME_EVENT(abs_mover, Destroy_0) {
  trace.Line(1);
  FreeRouteState(self, other);
  // The controller's layer keeps the cell the mover held until some mover picks its next cell; a
  // map where nobody walks then (a stranger shot where strangers are placed) would still find it
  // taken. The layer is rebuilt without this mover as it goes.
  trace.Line(4);
  if (!Truth(CallBuiltin(self, other, builtin_instance_exists, {res::obj_movement_controller}))) return;
  CallScript(self, other, res::pp_dynamic_refresh,
             {SlotOf(res::obj_movement_controller, var::pp_grid_dynamic), res::abs_mover, -1, GetBuiltin(self, builtin_id)});
}

// A room that ends destroys its instances without their Destroy events: a mover that does not
// go on to the next room frees its grids, lists and paths here.
GAME_EVENT(abs_mover, Other_5) {
  trace.Line(1);
  if (Truth(GetBuiltin(self, builtin_persistent))) return;
  FreeRouteState(self, other);
}

// Stops the mover on the centre of its cell, its stuck alarm cancelled (an alarm set to 0 never
// fires). The reason only labels the debug line.
GAME_SCRIPT(can_move_reset) {
  trace.Line(1);
  if (argc > 0 && grid::Debugging())
    CallBuiltin(self, other, builtin_show_debug_message, {("[can_move] reset: " + String(*args[0])).c_str()});
  trace.Line(2);
  Slot(self, var::can_move) = 0;
  Value cancelled = Value::MakeReal(0);
  Variable_SetValue(self, builtin_alarm.id, kStuckAlarm, &cancelled);
  trace.Line(3);
  const GameValue centre = CallScript(self, other, res::grid_align_pos, {GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y)});
  SetBuiltin(self, builtin_x, Element(centre, 0));
  SetBuiltin(self, builtin_y, Element(centre, 1));
  return result;
}
