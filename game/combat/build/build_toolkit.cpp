// The engineer's build tools: a small menu of two buttons (turret, mine) opened where the player
// right-clicked free ground. A button places its buildable there, unfinished, at the level of the
// engineer's construction kit, and makes it the engineer's next work; any left release closes
// the menu (a button's own release comes first).
#include "game/combat/build/build_support.h"

namespace {

using namespace build;

GAME_BUILTIN(instance_create);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(event_user);
GAME_BUILTIN_VAR(id);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(object_index);
GAME_BUILTIN_VAR(sprite_index);
GAME_BUILTIN_VAR(image_index);
GAME_BUILTIN_VAR(image_speed);
GAME_BUILTIN_VAR(room);

constexpr double kButtonOffset = 17;  // each button's distance left or right of the menu's point
constexpr double kLimitText = 70;     // "I can't build more"
constexpr double kLimitSeconds = 2, kAbove = -20;

// The building level of the owner's construction kit (CK I-III give 0-2); -1 for an engineer
// without one. Anyone else builds at the first level.
double KitLevel(const GameValue& owner) {
  if (!Is(BuiltinOf(Target(owner), builtin_object_index), res::obj_engineer)) return 0;
  const double kit = Whole(SlotOf(Target(owner), var::equip_secondary));
  return kit == 0 || kit == 1 || kit == 2 ? kit : -1;
}

GameValue Button(CInstance* self, CInstance* other, double dx, int sprite, int object, double level) {
  const GameValue button = CallBuiltin(self, other, builtin_instance_create,
                                       {Number(GetBuiltin(self, builtin_x)) + dx, GetBuiltin(self, builtin_y), res::obj_build_button});
  const int32_t b = Target(button);
  SetSlotOf(b, var::toolkit, GetBuiltin(self, builtin_id));
  SetBuiltinOf(b, builtin_sprite_index, sprite);
  SetSlotOf(b, var::object, object);
  SetSlotOf(b, var::level, level);
  return button;
}

// Over the limit of its kind the owner says so and nothing is placed.
bool AtLimit(const GameValue& object, const GameValue& owner) {
  const int32_t e = Target(owner);
  if (Is(object, res::obj_turret)) return Compare(SlotOf(e, var::turrets_builded), SlotOf(e, var::turrets_max)) >= 0;
  if (Is(object, res::obj_mine)) return Compare(SlotOf(e, var::mines_builded), SlotOf(e, var::mines_max)) >= 0;
  return false;
}

void Count(int32_t owner, int counter) { SetSlotOf(owner, counter, Number(SlotOf(owner, counter)) + 1); }

}  // namespace

GAME_EVENT(obj_build_toolkit, Create_0) {
  trace.Line(1);
  Slot(self, var::owner) = kNoone;
  Slot(self, var::interface) = 0;
}

// Without its engineer the menu goes, buttons and all.
GAME_EVENT(obj_build_toolkit, Step_0) {
  trace.Line(1);
  if (!Exists(self, other, Own(self, var::owner))) CallBuiltin(self, other, builtin_event_user, {0});
}

GAME_EVENT(obj_build_toolkit, Step_2) {
  trace.Line(1);
  if (Set(Own(self, var::interface))) Global(var::mouse_over) = 1;
}

GAME_EVENT(obj_build_toolkit, Mouse_10) {
  trace.Line(1);
  Slot(self, var::interface) = 1;
}

GAME_EVENT(obj_build_toolkit, Mouse_11) {
  trace.Line(1);
  Slot(self, var::interface) = 0;
}

// Any left release closes the menu.
GAME_EVENT(obj_build_toolkit, Mouse_56) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_user, {0});
}

// Closing: both buttons, then the menu.
GAME_EVENT(obj_build_toolkit, Other_10) {
  trace.Line(1);
  CallScript(self, other, res::destroy_objects, {Own(self, var::turret), Own(self, var::mine)});
  trace.Line(2);
  CallBuiltin(self, other, builtin_instance_destroy);
}

// Opening: the turret and mine buttons at the kit's level, or nothing for an engineer without a
// construction kit.
GAME_EVENT(obj_build_toolkit, Other_11) {
  trace.Line(1);
  const double level = KitLevel(Own(self, var::owner));
  if (level < 0) {
    CallBuiltin(self, other, builtin_instance_destroy);
    return;
  }
  trace.Line(2);
  Slot(self, var::turret) = Button(self, other, -kButtonOffset, res::spr_turret_icon, res::obj_turret, level);
  Slot(self, var::mine) = Button(self, other, kButtonOffset, res::spr_mine_icon, res::obj_mine, level);
}

GAME_EVENT(obj_build_button, Create_0) {
  trace.Line(1);
  Slot(self, var::toolkit) = kNoone;
  Slot(self, var::object) = kNoone;
  Slot(self, var::level) = 0;
  SetBuiltin(self, builtin_image_speed, 0);
}

GAME_EVENT(obj_build_button, Step_2) {
  trace.Line(1);
  if (CompareConstant(GetBuiltin(self, builtin_image_index), 1) == 0) Global(var::mouse_over) = 1;
}

GAME_EVENT(obj_build_button, Mouse_10) {
  trace.Line(1);
  SetBuiltin(self, builtin_image_index, 1);
}

GAME_EVENT(obj_build_button, Mouse_11) {
  trace.Line(1);
  SetBuiltin(self, builtin_image_index, 0);
}

// Places the buildable where the menu opened and sends the engineer to build it.
GAME_EVENT(obj_build_button, Mouse_7) {
  trace.Line(1);
  const GameValue object = Own(self, var::object), toolkit = Own(self, var::toolkit);
  if (IsNoone(object) || !Exists(self, other, toolkit)) return;
  const GameValue owner = SlotOf(Target(toolkit), var::owner);
  if (!Exists(self, other, owner)) return;
  trace.Line(2);
  if (AtLimit(object, owner)) {
    CallScript(self, other, res::bubble_create, {owner, 0, kAbove, kLimitText, kLimitSeconds});
    return;
  }
  trace.Line(3);
  const int32_t t = Target(toolkit), e = Target(owner);
  const GameValue made = CallBuiltin(self, other, builtin_instance_create, {BuiltinOf(t, builtin_x), BuiltinOf(t, builtin_y), object});
  const int32_t b = Target(made);
  SetSlotOf(b, var::level, Own(self, var::level));
  SetSlotOf(b, var::owner, owner);
  const bool turret = Is(object, res::obj_turret);
  if (turret && CompareConstant(GetBuiltin(self, builtin_room), res::r_map_tutorial) == 0)
    CallScript(self, other, res::e_survivor_turret_created);
  trace.Line(4);
  const GameValue cell = CallScript(self, other, res::grid_align_pos,
                                    {CallScript(self, other, res::interface_cursor_x), CallScript(self, other, res::interface_cursor_y)});
  SetSlotOf(e, var::new_target_x, Element(cell, 0));
  SetSlotOf(e, var::new_target_y, Element(cell, 1));
  SetSlotOf(e, var::new_target, 1);
  trace.Line(5);
  const GameValue previous = SlotOf(e, var::interaction_target);
  if (!IsNoone(previous) && Whole(SlotOf(e, var::has_consumed)) > 0) {
    if (Exists(self, other, previous)) CallScript(self, other, res::resource_refund, {ObjectOf(previous)});
    SetSlotOf(e, var::has_consumed, 0);
  }
  SetSlotOf(e, var::interaction_target, made);
  SetSlotOf(e, var::interaction_progress, 0);
  trace.Line(6);
  if (Is(object, res::obj_mine)) Count(e, var::mines_builded);
  if (turret) {
    Count(e, var::turrets_builded);
    WithLoop(self, other, b, [&] { CallBuiltin(self, other, builtin_event_user, {2}); });
  }
}
