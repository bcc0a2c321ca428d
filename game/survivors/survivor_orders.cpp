// The player's orders. Every survivor hears each press, and only the one the interface has
// selected acts: a left press uses the object under the cursor, moves to its cell or attacks what
// is there; a right press on free ground opens the engineer's build toolkit, or closes one that is
// open. The survivor stops in front of the closed door it was sent to use.
#include <algorithm>
#include <cmath>

#include "game/survivors/survivor_combat.h"

namespace {

using namespace survivors;

GAME_BUILTIN(position_meeting);
GAME_BUILTIN(instance_position);
GAME_BUILTIN(instance_create);
GAME_BUILTIN(point_distance);
GAME_BUILTIN(show_debug_message);
GAME_BUILTIN(event_user);
GAME_BUILTIN_VAR(id);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(xprevious);
GAME_BUILTIN_VAR(yprevious);
GAME_BUILTIN_VAR(mouse_x);
GAME_BUILTIN_VAR(mouse_y);
GAME_BUILTIN_VAR(room);
GAME_BUILTIN_VAR(object_index);

// The grid's offset is six 44-pixel cells (6 × 44 = 264), so cell boundaries fall on multiples of
// 44 counted from 264 pixels left of and above the room's origin.
constexpr double kGridMargin = 264, kCell = 44;
// Cursor kinds as interface_cursor_type reports them; the same number goes to e_survivor_lmb as
// the order's kind.
constexpr double kUse = 1, kMove = 2, kAttack = 3;
constexpr double kEngineerClass = 2;

bool IsNoone(const GameValue& v) { return CompareConstant(v, kNoone) == 0; }
GameValue Me(CInstance* self) { return GetBuiltin(self, builtin_id); }
GameValue ObjectOf(const GameValue& instance) { return BuiltinOf(Target(instance), builtin_object_index); }

// Every survivor receives each press, and only the one whose own id equals the interface's
// selected soldier goes on to act on it.
bool Selected(CInstance* self, CInstance* other) {
  return Compare(Me(self), CallScript(self, other, res::interface_soldier_selected)) == 0;
}
// Exists is asked about the toolkit object rather than one instance, so any open toolkit counts.
bool ToolkitOpen(CInstance* self, CInstance* other) { return Exists(self, other, res::obj_build_toolkit); }

// The centre of the 44-pixel cell a cursor coordinate lies in; the cells reach six to the left of
// and above the room, and anything further out snaps to the outermost of them.
double Snap(const GameValue& c) {
  // Example with Div taken as the whole number of cells: cursor 100 gives shifted 364, 364 / 44 =
  // 8 cells, (8.5 × 44) − 264 = 110, the centre of the cell spanning 88 to 132. Cursor −300 gives
  // max(0, −36) = 0, so the result is 22 − 264 = −242, the outermost cell.
  const double shifted = std::max(0.0, Number(c) + kGridMargin);
  return (Div(shifted, kCell) + 0.5) * kCell - kGridMargin;
}

// A move to the snapped cursor cell; its centre.
Point MoveToCursor(CInstance* self, CInstance* other) {
  const Point to{Snap(CallScript(self, other, res::interface_cursor_x)), Snap(CallScript(self, other, res::interface_cursor_y))};
  // Raising new_target with the cell centre gives the survivor its destination; the caller also
  // receives that point so it can report it.
  Slot(self, var::new_target) = 1;
  Slot(self, var::new_target_x) = to.x;
  Slot(self, var::new_target_y) = to.y;
  return to;
}

// Clearing progress along with the target keeps half-done work from carrying over to the next
// object.
void DropInteraction(CInstance* self) {
  Slot(self, var::interaction_target) = kNoone;
  Slot(self, var::interaction_progress) = 0;
}

void Use(CInstance* self, CInstance* other) {
  const GameValue t = CallScript(self, other, res::interface_cursor_target);
  const GameValue me = Me(self);
  // A press on the current target, or on the survivor itself, keeps the interaction and its
  // progress. A press anywhere else drops them, even when nothing usable lies under the cursor.
  if (Compare(t, Own(self, var::interaction_target)) != 0 && Compare(t, me) != 0) DropInteraction(self);
  if (IsNoone(t)) return;
  const GameValue object = ObjectOf(t);
  // Only abs_interactive itself or its descendants can be used, and tasks_check_action may still
  // refuse the use.
  if (!Descends(self, other, object, res::abs_interactive) && CompareConstant(object, res::abs_interactive) != 0) return;
  if (!Truth(CallScript(self, other, res::tasks_check_action, {me, t}))) return;
  Slot(self, var::interaction_target) = t;
  // initiated_move makes the next step play a voice line when move_result is set.
  Slot(self, var::initiated_move) = 1;
  // A survivor already standing next to the target does not move and starts working where it is;
  // otherwise it walks to the cursor's cell.
  if (!Truth(CallScript(self, other, res::grid_check_target_is_on_near_cell, {GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y), t})))
    MoveToCursor(self, other);
  CallScript(self, other, res::e_survivor_lmb, {me, kUse, t});
}

void Attack(CInstance* self, CInstance* other) {
  CallBuiltin(self, other, builtin_show_debug_message, {"LMB, Attack"});
  DropInteraction(self);
  const GameValue hand = Own(self, var::equip_current);
  // A weapon type of 0 in the slot being held (hand 1 is primary, 2 is secondary) means bare
  // hands, so the order becomes a melee chase.
  const bool melee = (CompareConstant(Own(self, var::equip_primary_type), 0) == 0 && CompareConstant(hand, 1) == 0) ||
                     (CompareConstant(Own(self, var::equip_secondary_type), 0) == 0 && CompareConstant(hand, 2) == 0);
  if (melee) {
    const GameValue target = CallScript(self, other, res::interface_cursor_target);
    // The cursor target is stored as the fight target even when no instance is there.
    Slot(self, var::zombie_target) = target;
    if (!Exists(self, other, target)) return;  // nothing there to walk to
    const GameValue tx = BuiltinOf(Target(target), builtin_x), ty = BuiltinOf(Target(target), builtin_y);
    const GameValue d = CallBuiltin(self, other, builtin_point_distance, {GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y), tx, ty});
    const GameValue diagonal = CallBuiltin(self, other, builtin_point_distance, {0, 0, kCell, kCell});
    // The survivor walks to the target only when it is at least one cell diagonal away (about 62.2
    // pixels for 44 × 44); when closer it keeps its place.
    if (CompareConstant(d, Number(diagonal)) >= 0) {
      Slot(self, var::new_target_x) = tx;
      Slot(self, var::new_target_y) = ty;
      Slot(self, var::new_target) = 1;
    }
    return;
  }
  const GameValue c = CallScript(self, other, res::interface_cursor_target);
  const GameValue object = ObjectOf(c);
  // Only an object whose index is exactly abs_explodable counts, and only for a soldier. Alarm 6
  // is the one the step treats as turn-then-shoot, during which the step does not turn the
  // survivor.
  if (CompareConstant(object, res::abs_explodable) == 0 &&
      CompareConstant(GetBuiltin(self, builtin_object_index), res::obj_soldier) == 0) {
    Slot(self, var::explode_target_id) = c;
    SetAlarm(self, 6, 1);
    return;
  }
  if (IsNoone(c)) return;
  // Zombie descendants always count as hostile; an encounter soldier counts only when its
  // is_friendly is unset.
  const bool hostile = Descends(self, other, object, res::abs_zombie) ||
                       (CompareConstant(object, res::obj_soldier_encounter) == 0 && !Truth(SlotOf(Target(c), var::is_friendly)));
  if (hostile)
    CallScript(self, other, res::zombie_check_viewable_auto,
               {Me(self), CallScript(self, other, res::interface_cursor_target), Info(self, other, "range"), 1});
}

}  // namespace

// The selected survivor's order by the cursor's kind: use, move or attack.
GAME_EVENT(abs_survivor, Mouse_53) {
  trace.Line(1);
  // disabled is truncated, so a value above 0 but below 1 does not block the order.
  if (Truth(CallScript(self, other, res::upgrade_is_active)) || std::trunc(Number(Own(self, var::disabled))) > 0) return;
  trace.Line(2);
  const GameValue mx = GetBuiltin(self, builtin_mouse_x), my = GetBuiltin(self, builtin_mouse_y);
  // An engineer pressing on a buildable that is both built and marked is_destroy gets no order
  // from that press.
  if (CompareConstant(GetBuiltin(self, builtin_object_index), res::obj_engineer) == 0 &&
      Truth(CallBuiltin(self, other, builtin_position_meeting, {mx, my, res::abs_buildable}))) {
    const GameValue b = CallBuiltin(self, other, builtin_instance_position, {mx, my, res::abs_buildable});
    if (!IsNoone(b) && Truth(SlotOf(Target(b), var::is_built)) && Truth(SlotOf(Target(b), var::is_destroy))) return;
  }
  trace.Line(3);
  if (CompareConstant(GetBuiltin(self, builtin_room), res::r_map_test) == 0 &&
      !IsNoone(CallBuiltin(self, other, builtin_instance_position, {mx, my, res::obj_spawn_buttons_pad})))
    return;
  trace.Line(4);
  // A press at mouse_x 0 or less, or any press while a toolkit is open, is ignored here.
  if (CompareConstant(mx, 0) <= 0 || ToolkitOpen(self, other)) return;
  trace.Line(5);
  if (!Selected(self, other)) return;
  trace.Line(6);
  const GameValue current = Own(self, var::interaction_target);
  // Moving to another target after paying for the current one refunds the payment. has_consumed is
  // set once Work pays, so nothing is refunded twice.
  if (!IsNoone(current) && Compare(current, CallScript(self, other, res::interface_cursor_target)) != 0 &&
      std::trunc(Number(Own(self, var::has_consumed))) > 0) {
    CallScript(self, other, res::resource_refund, {ObjectOf(current)});
    Slot(self, var::has_consumed) = 0;
  }
  trace.Line(7);
  // Any cursor kind other than the three listed does nothing.
  const GameValue kind = CallScript(self, other, res::interface_cursor_type);
  if (CompareConstant(kind, kUse) == 0) {
    Use(self, other);
  } else if (CompareConstant(kind, kMove) == 0) {
    DropInteraction(self);
    const Point to = MoveToCursor(self, other);
    CallScript(self, other, res::e_survivor_lmb, {Me(self), kMove, to.x, to.y});
  } else if (CompareConstant(kind, kAttack) == 0) {
    Attack(self, other);
  }
}

// The engineer's build toolkit: opened at the cursor on free ground, or closed.
GAME_EVENT(abs_survivor, Mouse_54) {
  trace.Line(1);
  if (Truth(CallScript(self, other, res::upgrade_is_active))) return;
  trace.Line(2);
  // This branch opens a toolkit and always returns when none is open. The closing branch below is
  // reached only while one is open or when mouse_x is 0 or less.
  if (CompareConstant(GetBuiltin(self, builtin_mouse_x), 0) > 0 && !ToolkitOpen(self, other)) {
    if (Selected(self, other) && CompareConstant(CallScript(self, other, res::interface_cursor_type), kMove) == 0 &&
        CompareConstant(Own(self, var::my_class), kEngineerClass) == 0) {
      const GameValue kit = CallBuiltin(self, other, builtin_instance_create,
                                        {CallScript(self, other, res::interface_cursor_x),
                                         CallScript(self, other, res::interface_cursor_y), res::obj_build_toolkit});
      // The owner is set before user event 1 runs on the new kit.
      SetSlotOf(Target(kit), var::owner, Me(self));
      WithLoop(self, other, Target(kit), [&] { CallBuiltin(self, other, builtin_event_user, {1}); });
    }
    return;
  }
  trace.Line(3);
  // Closing is done by running user event 0 in the toolkit's context, and only the selected
  // survivor may close it.
  if (Selected(self, other) && ToolkitOpen(self, other))
    WithLoop(self, other, res::obj_build_toolkit, [&] { CallBuiltin(self, other, builtin_event_user, {0}); });
}

// The closed door the survivor was sent to use holds it where it stood.
GAME_EVENT(abs_survivor, Collision_obj_door) {
  trace.Line(1);
  // In a collision event, other is the door being touched.
  const GameValue door = GetBuiltin(other, builtin_id);
  // Only the door the survivor was sent to use, and only while its ignore flag is unset, blocks
  // it. Work treats a door with ignore set as opened. Putting back the previous position undoes
  // this step's move into the door.
  if (!Truth(SlotOf(Target(door), var::ignore)) && Compare(door, Own(self, var::interaction_target)) == 0) {
    SetBuiltin(self, builtin_x, GetBuiltin(self, builtin_xprevious));
    SetBuiltin(self, builtin_y, GetBuiltin(self, builtin_yprevious));
  }
}
