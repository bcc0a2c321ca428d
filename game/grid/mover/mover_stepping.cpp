// A mover walks its plan from cell centre to cell centre. Standing on a centre it picks the next
// cell from the potential field (its wave layer while the line to the goal is clear, its route
// ridge otherwise), lets doors and windows stop it, and skips cells it headed for lately; between
// centres it walks at its speed; a waiting goal is planned once it stands. The End Step starts the
// stuck timer (alarm 10), and an idle zombie looks for a target again on alarm 11.
#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "engine/world/object.h"
#include "game/grid/grid_support.h"

namespace {

GAME_BUILTIN(instance_exists);
GAME_BUILTIN(collision_line);
GAME_BUILTIN(collision_circle);
GAME_BUILTIN(object_is_ancestor);
GAME_BUILTIN(point_direction);
GAME_BUILTIN(point_distance);
GAME_BUILTIN(lengthdir_x);
GAME_BUILTIN(lengthdir_y);
GAME_BUILTIN(ds_list_size);
GAME_BUILTIN(ds_list_find_value);
GAME_BUILTIN(ds_list_add);
GAME_BUILTIN(ds_list_delete);
GAME_BUILTIN(irandom);
GAME_BUILTIN(event_user);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(xprevious);
GAME_BUILTIN_VAR(yprevious);
GAME_BUILTIN_VAR(id);
GAME_BUILTIN_VAR(object_index);
GAME_BUILTIN_VAR(sprite_index);
GAME_BUILTIN_VAR(room_speed);
GAME_BUILTIN_VAR(alarm);

using grid::kCell;
using grid::kNoone;
using grid::Own;

constexpr int kStuckAlarm = 10;
constexpr int kIdleAlarm = 11;
constexpr double kDoorProbe = 22;  // a door or window within this of the next cell's centre

bool IsNoone(const GameValue& v) { return CompareConstant(v, kNoone) == 0; }
// "At least 1", as the step tests its counters and flags.
bool AtLeastOne(const GameValue& v) { return CompareConstant(v, 1) >= 0; }

GameValue ObjectOf(int32_t instance) { return BuiltinOf(instance, builtin_object_index); }

bool Descends(CInstance* self, CInstance* other, const GameValue& object, int parent) {
  return Truth(CallBuiltin(self, other, builtin_object_is_ancestor, {object, parent}));
}

// Which kinds of character the mover is, as the step tells them apart: its object's ancestry read
// from the object itself, as object_is_ancestor reads it.
struct Kind {
  bool survivor, zombie, npc, armoured;
};
Kind KindOf(CInstance* self) {
  const int32_t object = self->object_index;
  CObject* o = Object_Lookup(object);
  const auto descends = [&](int parent) { return o && o->IsDescendantOf(parent); };
  return Kind{descends(res::abs_survivor), descends(res::abs_zombie), object == res::abs_npc || descends(res::abs_npc),
              object == res::obj_zombie_armor};
}

bool AlarmOff(CInstance* self, int alarm) {
  GameValue v;
  Variable_GetValue(self, builtin_alarm.id, alarm, &*v);
  return CompareConstant(v, 0) < 0;
}
void SetAlarm(CInstance* self, int alarm, const GameValue& steps) {
  Value v = *steps;
  Variable_SetValue(self, builtin_alarm.id, alarm, &v);
}

void Reset(CInstance* self, CInstance* other, const char* reason) { CallScript(self, other, res::can_move_reset, {reason}); }

// The room cell of a pixel coordinate: truncated, then divided by 44.
GameValue RoomCell(const GameValue& v) { return Div(*v, *GameValue(kCell)); }

// The next cell offset [dx, dy] from the cell (cx, cy) toward (tx, ty): the wave layer takes part
// when nothing stands on the straight line from `from` to the goal, the route ridge otherwise.
GameValue NextOffset(CInstance* self, CInstance* other, const GameValue& cx, const GameValue& cy, const GameValue& tx,
                     const GameValue& ty, const GameValue& maxDist, int lineBlockers) {
  const bool clear = IsNoone(CallBuiltin(self, other, builtin_collision_line,
                                         {Own(self, var::cell_x), Own(self, var::cell_y), Own(self, var::target_x),
                                          Own(self, var::target_y), lineBlockers, 0, 1}));
  const GameValue id = GetBuiltin(self, builtin_id);
  if (clear) return CallScript(self, other, res::pp_get_next_position, {cx, cy, tx, ty, maxDist, 1, 1, 0, 1, id});
  return CallScript(self, other, res::pp_get_next_position, {cx, cy, tx, ty, maxDist, 1, 1, 1, 0, id});
}

// A door or window in the next cell stops the mover in the cell it stands on, and becomes what it
// is to use; what it was to use before is kept.
void StopAtDoor(CInstance* self, CInstance* other, const GameValue& door, const GameValue& oldX, const GameValue& oldY,
                const char* reason) {
  Slot(self, var::secondary_target) = 1;
  Slot(self, var::cell_x) = oldX;
  Slot(self, var::cell_y) = oldY;
  Reset(self, other, reason);
  Slot(self, var::secondary_interaction_target) = Own(self, var::interaction_target);
  Slot(self, var::interaction_target) = door;
}

// How many of the recent look-ahead positions equal (lx, ly).
int Visits(CInstance* self, CInstance* other, const GameValue& lx, const GameValue& ly) {
  const GameValue xs = Own(self, var::last_pos_x), ys = Own(self, var::last_pos_y);
  int count = 0;
  const double n = Number(CallBuiltin(self, other, builtin_ds_list_size, {xs}));
  for (double i = 0; i < n; ++i)
    if (Compare(CallBuiltin(self, other, builtin_ds_list_find_value, {xs, i}), lx) == 0 &&
        Compare(CallBuiltin(self, other, builtin_ds_list_find_value, {ys, i}), ly) == 0)
      ++count;
  return count;
}

// The step into the new cell, checked against the goal and the recent history (no door counts).
void CheckStep(CInstance* self, CInstance* other, const GameValue& oldX, const GameValue& oldY, const GameValue& cx,
               const GameValue& cy, const GameValue& tx, const GameValue& ty, const GameValue& maxDist) {
  const GameValue distance = CallBuiltin(self, other, builtin_point_distance,
                                         {Own(self, var::cell_x), Own(self, var::cell_y), Own(self, var::target_x), Own(self, var::target_y)});
  if (CompareConstant(distance, kCell) < 0) {
    Slot(self, var::last_step) = 1;
    Slot(self, var::cell_xprevious) = oldX;
    Slot(self, var::cell_yprevious) = oldY;
    return;
  }
  // Where the mover would head next from the new cell, judged from the cell it leaves.
  const GameValue look = NextOffset(self, other, cx, cy, tx, ty, maxDist, res::obj_wall);
  const GameValue lx = Number(*Slot(self, var::cell_x)) + Number(Element(look, 0)) * kCell;
  const GameValue ly = Number(*Slot(self, var::cell_y)) + Number(Element(look, 1)) * kCell;
  if (Visits(self, other, lx, ly) > 0) {
    // Heading back where it came from lately: the step is undone, and the stuck timer runs.
    Slot(self, var::cell_x) = oldX;
    Slot(self, var::cell_y) = oldY;
    if (AlarmOff(self, kStuckAlarm)) SetAlarm(self, kStuckAlarm, Number(GetBuiltin(self, builtin_room_speed)) * 2);
    return;
  }
  if (Compare(Own(self, var::cell_x), Own(self, var::cell_xprevious)) == 0 &&
      Compare(Own(self, var::cell_y), Own(self, var::cell_yprevious)) == 0)
    return;  // back into the cell left last: taken as it is
  Slot(self, var::cell_xprevious) = oldX;
  Slot(self, var::cell_yprevious) = oldY;
  SetAlarm(self, kStuckAlarm, -1);
  const GameValue xs = Own(self, var::last_pos_x), ys = Own(self, var::last_pos_y);
  CallBuiltin(self, other, builtin_ds_list_add, {xs, lx});
  CallBuiltin(self, other, builtin_ds_list_add, {ys, ly});
  // The faster the mover, the more of its last headings it remembers; one is forgotten per step.
  if (Compare(CallBuiltin(self, other, builtin_ds_list_size, {xs}), GameValue(Number(*Slot(self, var::velocity)))) > 0) {
    CallBuiltin(self, other, builtin_ds_list_delete, {xs, 0});
    CallBuiltin(self, other, builtin_ds_list_delete, {ys, 0});
  }
}

// Standing on a centre: the next cell, chosen from the field.
void ChooseNextCell(CInstance* self, CInstance* other, const Kind& kind) {
  Slot(self, var::find_next_cell) = 0;
  const GameValue maxDist = SlotOf(res::obj_movement_controller, var::max_dist);
  const GameValue dynamic = SlotOf(res::obj_movement_controller, var::pp_grid_dynamic);
  const GameValue cx = RoomCell(Own(self, var::cell_x)), cy = RoomCell(Own(self, var::cell_y));
  const GameValue tx = RoomCell(Own(self, var::target_x)), ty = RoomCell(Own(self, var::target_y));
  CallScript(self, other, res::pp_dynamic_refresh, {dynamic, res::abs_mover, -1, GetBuiltin(self, builtin_id)});
  const GameValue step = NextOffset(self, other, cx, cy, tx, ty, maxDist, res::abs_collider);
  const GameValue dx = Element(step, 0), dy = Element(step, 1);

  bool stopped = false;
  if (CompareConstant(dx, 0) == 0 && CompareConstant(dy, 0) == 0) {
    stopped = true;
    Reset(self, other, "cm-1");
    if (kind.survivor) {
      SetBuiltin(self, builtin_sprite_index, Own(self, var::avatar_stand));
    } else if (kind.zombie) {
      // Nowhere left to go next to what it hunts: it engages it.
      const GameValue hunted = Own(self, var::zombie_movement_target);
      if (!IsNoone(hunted) && Truth(CallBuiltin(self, other, builtin_instance_exists, {hunted}))) {
        const GameValue object = ObjectOf(Target(hunted));
        if (Descends(self, other, object, res::abs_turret) || Descends(self, other, object, res::abs_survivor)) {
          Slot(self, var::target) = hunted;
          Slot(self, var::zombie_extra_attack) = 0;
        }
      }
    } else if (kind.npc) {
      CallBuiltin(self, other, builtin_event_user, {5});
    }
  }

  const GameValue oldX = Own(self, var::cell_x), oldY = Own(self, var::cell_y);
  bool replanned = false;
  if (kind.zombie && !IsNoone(Own(self, var::zombie_movement_target))) {
    // What it hunts has moved or gone: a new plan, and no step this time.
    const GameValue hunted = Own(self, var::zombie_movement_target);
    if (!Truth(CallBuiltin(self, other, builtin_instance_exists, {hunted})) ||
        Compare(BuiltinOf(Target(hunted), builtin_x), Own(self, var::zombie_movement_target_x)) != 0 ||
        Compare(BuiltinOf(Target(hunted), builtin_y), Own(self, var::zombie_movement_target_y)) != 0) {
      Reset(self, other, "cm-2");
      CallBuiltin(self, other, builtin_event_user, {6});
      replanned = true;
    }
  }
  if (stopped || replanned) return;

  Slot(self, var::cell_x) = Number(oldX) + Number(dx) * kCell;
  Slot(self, var::cell_y) = Number(oldY) + Number(dy) * kCell;
  const GameValue door = CallBuiltin(self, other, builtin_collision_circle,
                                     {Own(self, var::cell_x), Own(self, var::cell_y), kDoorProbe, res::obj_door, 0, 1});
  const bool found = !IsNoone(door);
  const bool window = found && CompareConstant(ObjectOf(Target(door)), res::obj_window) == 0;
  if (found && !window && kind.armoured) {
    // The armoured zombie charges the door open.
    Slot(self, var::zombie_extra_attack) = 1;
    SetSlotOf(Target(door), var::ignore, 1);
  } else if (found && !window && !Truth(SlotOf(Target(door), var::ignore)) &&
             (kind.survivor || (kind.zombie && CompareConstant(Own(self, var::entry_point), res::obj_door) == 0))) {
    StopAtDoor(self, other, door, oldX, oldY, "cm-2a");
  } else if (window && kind.zombie &&
             (Truth(SlotOf(Target(door), var::is_barricaded)) || Truth(SlotOf(Target(door), var::not_breaked)))) {
    // A window that still holds: round its corner if a cell beside it is free, else work at it.
    const GameValue align = CallScript(self, other, res::pp_align_is_possible,
                                       {Number(*Slot(self, var::cell_x)) - Number(dx) * kCell,
                                        Number(*Slot(self, var::cell_y)) - Number(dy) * kCell, door});
    const GameValue ax = Element(align, 0), ay = Element(align, 1);
    if (CompareConstant(ax, 0) == 0 && CompareConstant(ay, 0) == 0) {
      StopAtDoor(self, other, door, oldX, oldY, "cm-3");
    } else {
      Slot(self, var::cell_x) = Number(oldX) + Number(ax) * kCell;
      Slot(self, var::cell_y) = Number(oldY) + Number(ay) * kCell;
    }
  } else {
    CheckStep(self, other, oldX, oldY, cx, cy, tx, ty, maxDist);
  }
}

// The math built-ins a walk asks at every step, made in place for reals.
GameValue WalkDirection(CInstance* self, CInstance* other, const GameValue& x1, const GameValue& y1, const GameValue& x2,
                        const GameValue& y2) {
  double d = 0;
  if (grid::PointDirectionOfReals(x1, y1, x2, y2, &d)) return d;
  return CallBuiltin(self, other, builtin_point_direction, {x1, y1, x2, y2});
}
GameValue WalkDistance(CInstance* self, CInstance* other, const GameValue& x1, const GameValue& y1, const GameValue& x2,
                       const GameValue& y2) {
  double d = 0;
  if (grid::PointDistanceOfReals(x1, y1, x2, y2, &d)) return d;
  return CallBuiltin(self, other, builtin_point_distance, {x1, y1, x2, y2});
}
GameValue WalkLengthdir(CInstance* self, CInstance* other, const GameValue& length, const GameValue& direction, bool vertical) {
  double d = 0;
  if (grid::LengthdirOfReals(length, direction, vertical, &d)) return d;
  return CallBuiltin(self, other, vertical ? builtin_lengthdir_y : builtin_lengthdir_x, {length, direction});
}

// Between centres: toward the cell's centre at the mover's speed; on it, the next cell is due.
void Walk(CInstance* self, CInstance* other, const Kind& kind) {
  const GameValue x = GetBuiltin(self, builtin_x), y = GetBuiltin(self, builtin_y);
  const GameValue cellX = Own(self, var::cell_x), cellY = Own(self, var::cell_y);
  if (Compare(x, cellX) != 0 || Compare(y, cellY) != 0)
    Slot(self, var::angle) = WalkDirection(self, other, x, y, cellX, cellY);
  double factor = kind.zombie && AtLeastOne(Own(self, var::is_poisoned)) ? 0.8 : 1.0;
  if (kind.zombie) {
    if (AtLeastOne(Own(self, var::zombie_extra_attack))) factor *= 3;
    const GameValue slowdown = Own(self, var::is_slowdown);
    if (CompareConstant(slowdown, 0) != 0) factor *= 1 - Number(slowdown);
  }
  const GameValue speed = Number(*Slot(self, var::velocity)) * factor;
  if (Compare(WalkDistance(self, other, x, y, cellX, cellY), speed) > 0) {
    const GameValue angle = Own(self, var::angle);
    SetBuiltin(self, builtin_x, Number(x) + Number(WalkLengthdir(self, other, speed, angle, false)));
    SetBuiltin(self, builtin_y, Number(y) + Number(WalkLengthdir(self, other, speed, angle, true)));
    return;
  }
  SetBuiltin(self, builtin_x, cellX);
  SetBuiltin(self, builtin_y, cellY);
  Slot(self, var::zombie_extra_attack) = 0;
  Slot(self, var::zombie_bite_attack) = 1;
  Slot(self, var::find_next_cell) = 1;
  // The goal reached, or a new one waiting: it stops here (and plans the new one at once).
  if (AtLeastOne(Own(self, var::last_step)) || AtLeastOne(Own(self, var::new_target))) {
    Reset(self, other, "cm-4");
    Slot(self, var::last_step) = 0;
  }
}

}  // namespace

GAME_EVENT(abs_mover, Step_0) {
  const Kind kind = KindOf(self);
  trace.Line(1);
  if (AtLeastOne(Own(self, var::find_next_cell)) &&
      Truth(CallBuiltin(self, other, builtin_instance_exists, {res::obj_movement_controller})))
    ChooseNextCell(self, other, kind);

  trace.Line(2);
  if (Truth(*Slot(self, var::can_move)) && kind.armoured &&
      Compare(Own(self, var::cell_x), Own(self, var::new_target_x)) == 0 &&
      Compare(Own(self, var::cell_y), Own(self, var::new_target_y)) == 0 && !Truth(*Slot(self, var::zombie_extra_attack)))
    Slot(self, var::zombie_extra_attack) = 1;

  trace.Line(3);
  if (Truth(*Slot(self, var::can_move)) && (!kind.zombie || CompareConstant(Own(self, var::is_stun), 1) < 0))
    Walk(self, other, kind);

  trace.Line(4);
  const bool standing = !Truth(*Slot(self, var::can_move));
  if (AtLeastOne(Own(self, var::new_target)) && standing) {
    if (kind.survivor || kind.npc) {
      Slot(self, var::target_x) = Own(self, var::new_target_x);
      Slot(self, var::target_y) = Own(self, var::new_target_y);
      CallBuiltin(self, other, builtin_event_user, {5});
    } else if (kind.zombie && IsNoone(Own(self, var::target))) {
      CallBuiltin(self, other, builtin_event_user, {6});
    }
  } else if (standing && IsNoone(Own(self, var::target)) && AlarmOff(self, kIdleAlarm) && kind.zombie) {
    // An idle zombie looks for a target again within a second.
    SetAlarm(self, kIdleAlarm, CallBuiltin(self, other, builtin_irandom, {GetBuiltin(self, builtin_room_speed)}));
  }
}

// The stuck timer: a walking mover that did not move this step is stopped in two seconds unless
// a step is accepted meanwhile.
GAME_EVENT(abs_mover, Step_2) {
  trace.Line(1);
  if (AtLeastOne(Own(self, var::can_move)) &&
      Compare(GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_xprevious)) == 0 &&
      Compare(GetBuiltin(self, builtin_y), GetBuiltin(self, builtin_yprevious)) == 0 && AlarmOff(self, kStuckAlarm))
    SetAlarm(self, kStuckAlarm, Number(GetBuiltin(self, builtin_room_speed)) * 2);
}

GAME_EVENT(abs_mover, Alarm_10) {
  trace.Line(1);
  Reset(self, other, "cma-1");
}

GAME_EVENT(abs_mover, Alarm_11) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_user, {6});
}
