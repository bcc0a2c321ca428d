// What every buildable shares: placed unfinished, completed by its engineer's work; a right press
// on it marks it for cancelling (unfinished) or dismantling (complete) and a left release on it
// confirms, anywhere else withdraws the mark. Its owner's count of standing turrets or mines drops
// when it goes, for whatever reason.
#include "game/combat/build/build_support.h"

namespace {

using namespace build;

GAME_BUILTIN(event_inherited);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(draw_sprite);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(object_index);

constexpr double kWork = 150;  // steps of an engineer's work unless the kind says otherwise

bool Marked(CInstance* self) {
  return Whole(Own(self, var::is_cancel)) > 0 || Whole(Own(self, var::is_destroy)) > 0;
}

// The owner's counter of this kind, one lower when above 0. Only the build button gives a mine an
// owner: one a script or a room placed has none set, and counts for nobody.
void Uncount(CInstance* self, CInstance* other, int counter) {
  const GameValue owner = Own(self, var::owner);
  if (!HoldsNumber(owner) || !Exists(self, other, owner)) return;
  const GameValue count = SlotOf(Target(owner), counter);
  if (CompareConstant(count, 0) > 0) SetSlotOf(Target(owner), counter, Number(count) - 1);
}

}  // namespace

GAME_EVENT(abs_buildable, Create_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  for (int flag : {var::hover, var::selected, var::is_cancel, var::is_built, var::is_destroy}) Slot(self, flag) = 0;
  Slot(self, var::interaction_length) = kWork;
}

GAME_EVENT(abs_buildable, Destroy_0) {
  trace.Line(1);
  const GameValue object = GetBuiltin(self, builtin_object_index);
  if (Is(object, res::obj_mine)) Uncount(self, other, var::mines_builded);
  if (Is(object, res::obj_turret)) Uncount(self, other, var::turrets_builded);
}

GAME_EVENT(abs_buildable, Mouse_10) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  Slot(self, var::hover) = 1;
}

GAME_EVENT(abs_buildable, Mouse_11) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  Slot(self, var::hover) = 0;
}

// A right press anywhere: withdraws a pending mark, else marks the buildable under the mouse.
GAME_EVENT(abs_buildable, Mouse_54) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  const bool hover = Whole(Own(self, var::hover)) > 0;
  if (Marked(self)) {
    Slot(self, var::is_cancel) = 0;
    Slot(self, var::is_destroy) = 0;
  } else if (Whole(Own(self, var::is_built)) > 0 && hover) {
    Slot(self, var::is_destroy) = 1;
  } else if (Set(Own(self, var::hover))) {
    Slot(self, var::is_cancel) = 1;
  } else {
    Slot(self, var::is_cancel) = 0;
    Slot(self, var::selected) = 0;
  }
}

// A left release anywhere: on the buildable it confirms its mark, elsewhere it withdraws it.
GAME_EVENT(abs_buildable, Mouse_56) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  if (!Set(Own(self, var::hover))) {
    Slot(self, var::is_cancel) = 0;
    Slot(self, var::is_destroy) = 0;
    return;
  }
  const GameValue built = Own(self, var::is_built);
  if ((!Set(built) && Whole(Own(self, var::is_cancel)) > 0) || (Whole(built) > 0 && Whole(Own(self, var::is_destroy)) > 0))
    CallBuiltin(self, other, builtin_instance_destroy);
}

// Completed: no further work is possible.
GAME_EVENT(abs_buildable, Other_10) {
  trace.Line(1);
  Slot(self, var::is_built) = 1;
  Slot(self, var::interactions_remaining) = 0;
}

// A complete buildable's highlight under the cursor, then the cancel mark while one is pending.
GAME_EVENT(abs_buildable, Draw_73) {
  trace.Line(1);
  if (Set(Own(self, var::is_built))) CallBuiltin(self, other, builtin_event_inherited);
  trace.Line(2);
  if (Marked(self))
    CallBuiltin(self, other, builtin_draw_sprite,
                {res::spr_cancel_icon, Own(self, var::hover), GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y)});
}

namespace build {

void AlignToCell(CInstance* self, CInstance* other) {
  const GameValue cell = CallScript(self, other, res::grid_align_pos, {GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y)});
  SetBuiltin(self, builtin_x, Element(cell, 0));
  SetBuiltin(self, builtin_y, Element(cell, 1));
}

}  // namespace build
