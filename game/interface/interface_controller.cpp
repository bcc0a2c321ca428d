// The mission interface's controller, one per mission room: it makes room for the HUD strip left
// of the map, holds the squad's six resources and fades their highlights, works out what lies
// under the mouse each begin step, selects survivors by number keys and clicks, switches the
// selected survivor's weapon, and freezes the mission behind the pause screen or an encounter
// window. The resources themselves are reached through the interface scripts.
#include <cmath>

#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "game/foundation/game_support.h"
#include "game/foundation/utilities/screen_freeze.h"

namespace {

GAME_BUILTIN(instance_exists);
GAME_BUILTIN(instance_number);
GAME_BUILTIN(instance_find);
GAME_BUILTIN(instance_create);
GAME_BUILTIN(object_is_ancestor);
GAME_BUILTIN(point_in_circle);
GAME_BUILTIN(point_in_rectangle);
GAME_BUILTIN(collision_circle);
GAME_BUILTIN(position_meeting);
GAME_BUILTIN(keyboard_check_pressed);
GAME_BUILTIN(event_perform);
GAME_BUILTIN(event_user);
GAME_BUILTIN(surface_create);
GAME_BUILTIN(surface_copy);
GAME_BUILTIN(choose);
GAME_BUILTIN(irandom);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(object_index);
GAME_BUILTIN_VAR(mouse_x);
GAME_BUILTIN_VAR(mouse_y);
GAME_BUILTIN_VAR(room);
GAME_BUILTIN_VAR(view_xview);
GAME_BUILTIN_VAR(view_yview);
GAME_BUILTIN_VAR(view_wview);
GAME_BUILTIN_VAR(view_hview);
GAME_BUILTIN_VAR(application_surface);

constexpr double kNoone = -4;
constexpr int kResources = 6;
constexpr double kStartBullets = 20;
constexpr double kStripWidth = 291;  // the HUD strip left of the map
constexpr double kFadePerStep = 0.05;
constexpr double kCell = 44, kProbeRadius = 18;
constexpr double kFreezeDelay = 2;  // steps between a freeze's request and the frozen screen
constexpr double kKeyPressEvent = 9, kSpace = 32, kZero = 48;
constexpr double kFirstDigitKey = 49;
constexpr double kInventoryMenu = 2, kSkillsMenu = 3;

// Cursor kinds.
constexpr double kDefault = 0, kSelect = 1, kMove = 2, kAttack = 3;

// A HUD area relative to the controller's corner, bounds included.
struct Area {
  double left, top, right, bottom;
};
constexpr Area kPortrait = {11, 136, 138, 216};
constexpr Area kPrimarySlot = {174, 135, 213, 167};
constexpr Area kSecondarySlot = {215, 135, 254, 167};
// The squad grid: three columns of 89 x 58 cells from (16, 327); neighbours share a border.
constexpr double kSquadLeft = 16, kSquadTop = 327, kSquadWidth = 89, kSquadHeight = 58, kSquadColumns = 3;

GameValue Own(CInstance* self, int slot) { return GameValue::CopyOf(*Slot(self, slot)); }

// Element 0 of a built-in array variable (the views' settings).
double First(CInstance* self, const VariableReference& variable) {
  GameValue v;
  Variable_GetValue(self, variable.id, 0, &*v);
  return Number(v);
}
void SetFirst(CInstance* self, const VariableReference& variable, double value) {
  Value v = Value::MakeReal(value);
  Variable_SetValue(self, variable.id, 0, &v);
}

bool Exists(CInstance* self, CInstance* other, const GameValue& instanceOrObject) {
  return CompareConstant(instanceOrObject, kNoone) != 0 &&
         Truth(CallBuiltin(self, other, builtin_instance_exists, {instanceOrObject}));
}

bool Descends(CInstance* self, CInstance* other, const GameValue& instance, int parent) {
  return Truth(CallBuiltin(self, other, builtin_object_is_ancestor, {BuiltinOf(Target(instance), builtin_object_index), parent}));
}

bool IsObject(const GameValue& instance, int object) {
  return CompareConstant(BuiltinOf(Target(instance), builtin_object_index), object) == 0;
}

bool Disabled(const GameValue& instance) { return Truth(SlotOf(Target(instance), var::disabled)); }

// Whether the selected survivor exists and is of the soldier class.
bool SoldierSelected(CInstance* self, CInstance* other) {
  const GameValue selected = CallScript(self, other, res::interface_soldier_selected);
  return Exists(self, other, selected) && IsObject(selected, res::obj_soldier);
}

bool UpgradeMenuOpen(CInstance* self, CInstance* other) { return Truth(CallScript(self, other, res::upgrade_is_active)); }

// Whether the mouse lies in an area whose corner is (left, top) from the controller's corner.
bool MouseIn(CInstance* self, CInstance* other, double left, double top, double right, double bottom) {
  const double x0 = Number(GetBuiltin(self, builtin_x)), y0 = Number(GetBuiltin(self, builtin_y));
  return Truth(CallBuiltin(self, other, builtin_point_in_rectangle,
                           {GetBuiltin(self, builtin_mouse_x), GetBuiltin(self, builtin_mouse_y), x0 + left, y0 + top,
                            x0 + right, y0 + bottom}));
}
bool MouseIn(CInstance* self, CInstance* other, const Area& a) { return MouseIn(self, other, a.left, a.top, a.right, a.bottom); }

void Select(CInstance* self, CInstance* other, const GameValue& survivor) {
  Slot(self, var::soldier_selected) = survivor;
  CallScript(self, other, res::e_survivor_selected, {survivor});
}

// The first instance of object within the probe circle around the cell centre, not the controller.
GameValue Probe(CInstance* self, CInstance* other, double cx, double cy, int object) {
  return CallBuiltin(self, other, builtin_collision_circle, {cx, cy, kProbeRadius, object, 0, 1});
}

// The overlay of a freeze at the controller's corner, with a photograph of the screen as the
// view shows it taken after the world stopped, and the instances the freeze put to sleep.
GameValue Overlay(CInstance* self, CInstance* other, int object, const GameValue& frozen) {
  const GameValue overlay =
      CallBuiltin(self, other, builtin_instance_create, {GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y), object});
  Slot(self, var::ist) = overlay;
  SetSlotOf(Target(overlay), var::frozen, frozen);
  SetSlotOf(Target(overlay), var::sur,
            CallBuiltin(self, other, builtin_surface_create, {First(self, builtin_view_wview), First(self, builtin_view_hview)}));
  return overlay;
}
void Photograph(CInstance* self, CInstance* other, const GameValue& overlay) {
  CallBuiltin(self, other, builtin_surface_copy,
              {SlotOf(Target(overlay), var::sur), 0, 0, GetBuiltin(self, builtin_application_surface)});
  Global(var::interface_nocursors) = 0;
}

}  // namespace

GAME_EVENT(obj_interface_controller, Create_0) {
  trace.Line(1);
  SetFirst(self, builtin_view_xview, First(self, builtin_view_xview) - kStripWidth);
  trace.Line(2);
  SetBuiltin(self, builtin_x, First(self, builtin_view_xview));
  SetBuiltin(self, builtin_y, First(self, builtin_view_yview));
  trace.Line(3);
  const int sprites[] = {res::spr_cursor_default, res::spr_cursor_select, res::spr_cursor_move, res::spr_cursor_attack};
  for (int i = 0; i < 4; ++i) Slot(self, var::cursor_image).SetElement(i, sprites[i]);
  trace.Line(4);
  Slot(self, var::cursor_x) = 0;
  Slot(self, var::cursor_y) = 0;
  Slot(self, var::cursor_index) = 0;
  Slot(self, var::cursor_type) = kDefault;
  Slot(self, var::cursor_target) = kNoone;
  trace.Line(5);
  Slot(self, var::resource_effect_speed) = kFadePerStep;
  trace.Line(6);
  for (int i = 0; i < kResources; ++i) Slot(self, var::resource).SetElement(i, i == 0 ? kStartBullets : 0);
  trace.Line(7);
  for (int i = 0; i < kResources; ++i) Slot(self, var::resource_alpha).SetElement(i, 0);
  trace.Line(8);
  Slot(self, var::soldier_selected) = kNoone;
  trace.Line(9);
  Slot(self, var::enc_window_result_text) = "";
}

// The highlights fade first, even under an upgrade menu; then the hover state: the HUD strip, a
// character near the centre of the cell under the mouse, else the map objects there.
GAME_EVENT(obj_interface_controller, Step_1) {
  trace.Line(1);
  const double fade = Number(Own(self, var::resource_effect_speed));
  for (int i = 0; i < kResources; ++i)
    Slot(self, var::resource_alpha).SetElement(i, std::max(0.0, Number(Element(Own(self, var::resource_alpha), i)) - fade));
  trace.Line(2);
  Global(var::mouse_over) = 0;
  trace.Line(3);
  if (UpgradeMenuOpen(self, other)) return;
  trace.Line(4);
  Slot(self, var::cursor_target) = kNoone;
  Slot(self, var::cursor_index) = Number(Own(self, var::cursor_index)) + 0.5;
  trace.Line(5);
  GameValue hover = kNoone;
  const GameValue mx = GetBuiltin(self, builtin_mouse_x), my = GetBuiltin(self, builtin_mouse_y);
  Slot(self, var::cursor_x) = mx;
  Slot(self, var::cursor_y) = my;
  trace.Line(6);
  const double cx = Div(std::trunc(Number(mx)), kCell) * kCell + kCell / 2;
  const double cy = Div(std::trunc(Number(my)), kCell) * kCell + kCell / 2;
  trace.Line(7);
  if (CompareConstant(mx, 0) <= 0) {
    Slot(self, var::cursor_x) = mx;
    Slot(self, var::cursor_y) = my;
    Slot(self, var::cursor_type) = kDefault;
    Slot(self, var::cursor_target) = kNoone;
    return;
  }
  trace.Line(8);
  for (double i = 0; Compare(GameValue(i), CallBuiltin(self, other, builtin_instance_number, {res::abs_mover})) < 0; ++i) {
    const GameValue mover = CallBuiltin(self, other, builtin_instance_find, {res::abs_mover, i});
    if (IsObject(mover, res::abs_npc)) continue;
    if (Truth(CallBuiltin(self, other, builtin_point_in_circle,
                          {BuiltinOf(Target(mover), builtin_x), BuiltinOf(Target(mover), builtin_y), cx, cy, kProbeRadius}))) {
      hover = mover;
      break;
    }
  }
  if (CompareConstant(hover, kNoone) != 0) {
    trace.Line(9);
    Slot(self, var::cursor_x) = BuiltinOf(Target(hover), builtin_x);
    Slot(self, var::cursor_y) = BuiltinOf(Target(hover), builtin_y);
    Slot(self, var::cursor_type) = Descends(self, other, hover, res::abs_survivor) ? kSelect : kAttack;
    if (IsObject(hover, res::obj_soldier_encounter))
      Slot(self, var::cursor_type) = Truth(SlotOf(Target(hover), var::is_friendly)) ? kDefault : kAttack;
  } else {
    trace.Line(10);
    hover = Probe(self, other, cx, cy, res::abs_interactive);
    if (CompareConstant(hover, kNoone) != 0) {
      Slot(self, var::cursor_type) = CompareConstant(Probe(self, other, cx, cy, res::obj_wall), kNoone) == 0 ? kSelect : kDefault;
    } else {
      hover = Probe(self, other, cx, cy, res::abs_explodable);
      if (CompareConstant(hover, kNoone) != 0 && SoldierSelected(self, other)) {
        Slot(self, var::cursor_type) = kAttack;
      } else {
        hover = Probe(self, other, cx, cy, res::abs_collider);
        Slot(self, var::cursor_type) = CompareConstant(hover, kNoone) != 0 ? kDefault : kMove;
      }
    }
  }
  trace.Line(11);
  if (Truth(CallBuiltin(self, other, builtin_position_meeting, {mx, my, res::obj_tutorial_button_skip}))) {
    Slot(self, var::cursor_type) = kDefault;
    hover = kNoone;
  }
  trace.Line(12);
  Slot(self, var::cursor_target) = hover;
  trace.Line(13);
  if (Exists(self, other, hover) && Descends(self, other, hover, res::abs_interactive) && Disabled(hover))
    Slot(self, var::cursor_type) = kMove;
}

// Digit key i + 1 selects survivor i (in the instance order the HUD lists them) unless disabled.
GAME_EVENT(obj_interface_controller, Step_0) {
  trace.Line(1);
  for (double i = 0; Compare(GameValue(i), CallBuiltin(self, other, builtin_instance_number, {res::abs_survivor})) < 0; ++i) {
    const GameValue survivor = CallBuiltin(self, other, builtin_instance_find, {res::abs_survivor, i});
    if (Exists(self, other, survivor) && !Disabled(survivor) &&
        Truth(CallBuiltin(self, other, builtin_keyboard_check_pressed, {kFirstDigitKey + i}))) {
      trace.Line(2);
      Select(self, other, survivor);
    }
  }
}

// Escape acts as Space unless an encounter window is open.
GAME_EVENT(obj_interface_controller, KeyPress_27) {
  trace.Line(1);
  if (!Exists(self, other, res::obj_window_encounters)) CallBuiltin(self, other, builtin_event_perform, {kKeyPressEvent, kSpace});
}

// The pause toggle: a pause is requested for two steps later (the cursor hidden meanwhile), or
// the pause screen goes and the instances its freeze put to sleep wake up.
GAME_EVENT(obj_interface_controller, KeyPress_32) {
  trace.Line(1);
  if (UpgradeMenuOpen(self, other) || CompareConstant(Alarm(self, 0), -1) != 0) return;
  trace.Line(2);
  if (Exists(self, other, res::obj_window_encounters)) return;
  trace.Line(3);
  if (!Exists(self, other, res::obj_pause)) {
    SetAlarm(self, 0, kFreezeDelay);
    Global(var::interface_nocursors) = 1;
    return;
  }
  trace.Line(4);
  ScreenFreeze_End(self, other, SlotOf(res::obj_pause, var::frozen));
  CallScript(self, other, res::destroy_objects,
             {res::obj_confirm_menu, res::obj_confirm_exit, res::obj_pause, res::obj_pause_link, res::obj_soc_fb,
              res::obj_btn_menu});
}

// Debug: a merchant offer is drawn and dropped.
GAME_EVENT(obj_interface_controller, KeyPress_33) {
  trace.Line(1);
  if (Number(*Global(var::debug)) > 0.5) CallScript(self, other, res::enc_get_merchant_offer);
}

// Debug: a mission encounter on demand.
GAME_EVENT(obj_interface_controller, KeyPress_48) {
  trace.Line(1);
  if (Number(*Global(var::debug)) > 0.5) CallBuiltin(self, other, builtin_event_user, {0});
}

GAME_EVENT(obj_interface_controller, KeyPress_96) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_perform, {kKeyPressEvent, kZero});
}

// A mission encounter two steps later, unless paused, one is pending or this is the tutorial.
GAME_EVENT(obj_interface_controller, Other_10) {
  trace.Line(1);
  if (Exists(self, other, res::obj_pause) || CompareConstant(Alarm(self, 1), 0) >= 0 ||
      CompareConstant(GetBuiltin(self, builtin_room), res::r_map_tutorial) == 0)
    return;
  trace.Line(2);
  SetAlarm(self, 1, kFreezeDelay);
  Global(var::interface_nocursors) = 1;
}

// A left press anywhere: a survivor on the map or in the squad list is selected, the portrait
// opens the selected survivor's menu, and the weapon slots switch its weapon.
GAME_EVENT(obj_interface_controller, Mouse_53) {
  trace.Line(1);
  if (UpgradeMenuOpen(self, other)) return;
  trace.Line(2);
  const GameValue target = Own(self, var::cursor_target);
  if (Exists(self, other, target) && Descends(self, other, target, res::abs_survivor) && !Disabled(target))
    Select(self, other, target);
  trace.Line(3);
  if (Exists(self, other, Own(self, var::soldier_selected)) && MouseIn(self, other, kPortrait)) {
    CallScript(self, other, res::e_enter_inventroy);
    if (CompareConstant(*Global(var::tut_levelup_id), kNoone) != 0) {
      Slot(self, var::soldier_selected) = GameValue::CopyOf(*Global(var::tut_levelup_id));
      Global(var::tut_levelup_id) = kNoone;
    }
    const GameValue survivor = Own(self, var::soldier_selected);
    if (Truth(SlotOf(Target(survivor), var::level_up_alert))) {
      SetSlotOf(Target(survivor), var::level_up_alert, 0);
      CallScript(self, other, res::upgrade_initiate, {survivor, kSkillsMenu});
    } else {
      CallScript(self, other, res::upgrade_initiate, {survivor, kInventoryMenu});
    }
  }
  trace.Line(4);
  for (double i = 0; Compare(GameValue(i), CallBuiltin(self, other, builtin_instance_number, {res::abs_survivor})) < 0; ++i) {
    const GameValue survivor = CallBuiltin(self, other, builtin_instance_find, {res::abs_survivor, i});
    const double left = kSquadLeft + kSquadWidth * std::fmod(i, kSquadColumns);
    const double top = kSquadTop + kSquadHeight * std::floor(i / kSquadColumns);
    if (MouseIn(self, other, left, top, left + kSquadWidth, top + kSquadHeight) && !Disabled(survivor))
      Select(self, other, survivor);
  }
  trace.Line(5);
  const GameValue survivor = Own(self, var::soldier_selected);
  if (!Exists(self, other, survivor)) return;
  if (MouseIn(self, other, kPrimarySlot) && CompareConstant(SlotOf(Target(survivor), var::equip_primary), -1) > 0) {
    trace.Line(6);
    SetSlotOf(Target(survivor), var::equip_current, 1);
    CallScript(self, other, res::weapon_apply_avatar, {survivor});
    CallScript(self, other, res::e_survivor_weapon_selected, {0});
  }
  if (MouseIn(self, other, kSecondarySlot) && CompareConstant(SlotOf(Target(survivor), var::equip_secondary), -1) > 0) {
    trace.Line(7);
    SetSlotOf(Target(survivor), var::equip_current, 2);
    CallScript(self, other, res::weapon_apply_avatar, {survivor});
    CallScript(self, other, res::e_survivor_weapon_selected, {1});
  }
}

// The pause screen over every other instance; the controller runs on to end it.
GAME_EVENT(obj_interface_controller, Alarm_0) {
  trace.Line(1);
  const GameValue frozen = ScreenFreeze_Begin(self, other, true, "deact 2");
  trace.Line(2);
  const GameValue pause = Overlay(self, other, res::obj_pause, frozen);
  SetSlotOf(Target(pause), var::over, 0);
  trace.Line(3);
  Photograph(self, other, pause);
}

// A mission encounter: a stranger (kinds 0-2), raiders (3, never while a stranger is on the map)
// or a merchant (4, only while the squad holds something, whose offer is drawn before the
// controller itself goes to sleep with the rest).
GAME_EVENT(obj_interface_controller, Alarm_1) {
  trace.Line(1);
  do {
    if (Exists(self, other, res::obj_soldier_encounter))
      Slot(self, var::type) = CallBuiltin(self, other, builtin_choose, {0, 1, 2, 4});
    else
      Slot(self, var::type) = CallBuiltin(self, other, builtin_irandom, {4});
  } while (CompareConstant(Own(self, var::type), 4) == 0 && !Truth(CallScript(self, other, res::interface_is_any_resources)));
  trace.Line(2);
  const GameValue offer = CallScript(self, other, res::enc_get_merchant_offer);
  trace.Line(3);
  const GameValue frozen = ScreenFreeze_Begin(self, other, false, "deact 3");
  trace.Line(4);
  const GameValue window = Overlay(self, other, res::obj_window_encounters, frozen);
  SetSlotOf(Target(window), var::type, Own(self, var::type));
  SetSlotOf(Target(window), var::offer, offer);
  SetSlotOf(Target(window), var::over, offer);
  Global(var::merchant_offer) = offer;
  trace.Line(5);
  Photograph(self, other, window);
  trace.Line(6);
  WithLoop(self, other, Target(window), [&] { CallBuiltin(self, other, builtin_event_user, {0}); });
  // The request is served. The controller now sleeps with the rest until the window closes, so the
  // runner cannot run this alarm down to -1 meanwhile; a spent 0 would turn the next request away.
  SetAlarm(self, 1, -1);
}

// The result of an encounter in a window of its own.
GAME_EVENT(obj_interface_controller, Alarm_2) {
  trace.Line(1);
  const GameValue frozen = ScreenFreeze_Begin(self, other, false, "deact 4");
  trace.Line(2);
  const GameValue window = Overlay(self, other, res::obj_window_encounters, frozen);
  SetSlotOf(Target(window), var::type, -1);
  SetSlotOf(Target(window), var::state, 1);
  SetSlotOf(Target(window), var::result_text, Own(self, var::enc_window_result_text));
  trace.Line(3);
  Photograph(self, other, window);
  trace.Line(4);
  WithLoop(self, other, Target(window), [&] { CallBuiltin(self, other, builtin_event_user, {0}); });
}

// (value): stores the pause flag in the spawn controller; with no value, or no spawn controller,
// it answers false and changes nothing.
GAME_SCRIPT(modal_pause) {
  trace.Line(1);
  if (argc >= 1 && Exists(self, other, res::obj_spawn_controller)) {
    trace.Line(2);
    SetSlotOf(res::obj_spawn_controller, var::_modal_pause, Argument(argc, args, 0));
    return result;
  }
  trace.Line(3);
  result.SetReal(0);
  return result;
}
