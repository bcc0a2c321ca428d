// The mission controller of a tactical map. It holds the upgrade overlay's request (which survivor,
// which menu) and opens the overlay over a frozen map a few steps after it was asked for, lets a
// survivor cry out when the squad loses someone, and silences the mission when the room ends. Its
// room start turns the placed room into the mission: the walls' box, the squad and, on campaign
// maps, the saved state of the campaign and of the map (session_restore.cpp).
#include <cmath>

#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(audio_stop_sound);
GAME_BUILTIN(choose);
GAME_BUILTIN(instance_exists);
GAME_BUILTIN(instance_find);
GAME_BUILTIN(instance_number);
GAME_BUILTIN(irandom);
GAME_BUILTIN_VAR(alarm);
GAME_BUILTIN_VAR(object_index);
GAME_BUILTIN_VAR(view_xview);
GAME_BUILTIN_VAR(view_yview);

constexpr double kNoone = -4;
// Steps between an overlay's request and its opening.
constexpr double kOverlayDelay = 5;
// The crying survivor's bubble: its offset, lifetime and the two texts.
constexpr double kBubbleDx = 20, kBubbleDy = -20, kBubbleSeconds = 2;
constexpr double kOhMyGod = 48, kTooManyOfThem = 49;

constexpr double kCraft = 1, kInventory = 2, kSkills = 3;

// The menu asked for, as a whole number.
double MenuOf(CInstance* self) { return std::trunc(Number(*Slot(self, var::upgrade_menu))); }

// Element 0 of a built-in array variable (view 0's corner).
GameValue FirstOf(CInstance* self, const VariableReference& variable) {
  GameValue v;
  Variable_GetValue(self, variable.id, 0, &*v);
  return v;
}

}  // namespace

GAME_EVENT(obj_session_survival, Create_0) {
  trace.Line(1);
  Slot(self, var::upgrade_target) = kNoone;
  Slot(self, var::upgrade_menu) = 0;
  trace.Line(2);
  // The interface controller stands before the mission controller in every map.
  CallScript(self, other, res::price_init);
  trace.Line(3);
  Slot(self, var::survivors_number) = -1;
}

// The request: the overlay opens in a few steps; meanwhile the map runs on and the hint of the
// survivor's class may show.
GAME_EVENT(obj_session_survival, Other_10) {
  trace.Line(1);
  Value steps = Value::MakeReal(kOverlayDelay);
  Variable_SetValue(self, builtin_alarm.id, 0, &steps);
  trace.Line(2);
  const GameValue target = GameValue::CopyOf(*Slot(self, var::upgrade_target));
  if (CompareConstant(target, kNoone) == 0) return;
  const GameValue object = BuiltinOf(Target(target), builtin_object_index);
  trace.Line(3);
  if (CompareConstant(object, res::obj_soldier) == 0) CallScript(self, other, res::tutorial_event, {5});
  if (CompareConstant(object, res::obj_medic) == 0) CallScript(self, other, res::tutorial_event, {6});
  if (CompareConstant(object, res::obj_engineer) == 0) CallScript(self, other, res::tutorial_event, {7});
}

// The overlay's objects go; closing the overlay wakes the map afterwards.
GAME_EVENT(obj_session_survival, Other_11) {
  trace.Line(1);
  CallScript(self, other, res::destroy_objects, {res::abs_upgrade_overlay_object});
}

// Opens the overlay: the map freezes but for the squad, the cursor, the interface and the tutorials,
// and the menu is built at view 0's corner. A request for no menu freezes nothing (nothing would
// ever wake the map again) and is dropped.
GAME_EVENT(obj_session_survival, Alarm_0) {
  trace.Line(1);
  const double menu = MenuOf(self);
  if (menu != kCraft && menu != kInventory && menu != kSkills) {
    Slot(self, var::upgrade_menu) = 0;
    Slot(self, var::upgrade_target) = kNoone;
    return;
  }
  trace.Line(2);
  CallScript(self, other, res::instance_deactivate_all_ext, {1, "deact 1"});
  trace.Line(3);
  CallScript(self, other, res::instance_activate_object_list,
             {res::obj_debug, res::obj_cursor_display, res::abs_survivor, res::obj_interface_controller,
              res::obj_story_tutorial, res::obj_base_tutorial, res::obj_data});
  trace.Line(4);
  const int builder = menu == kInventory ? res::upgrade_create_menu_inventory
                      : menu == kSkills  ? res::upgrade_create_menu_skilldex
                                         : res::upgrade_create_menu_craft;
  CallScript(self, other, builder,
             {GameValue::CopyOf(*Slot(self, var::upgrade_target)), FirstOf(self, builtin_view_xview), FirstOf(self, builtin_view_yview)});
}

// A survivor fell: a random one of those left speaks. Fewer survivors than an explosion counted
// means the blast killed someone. The count serves one reaction only, so that a later death by a
// zombie is not taken for the blast's.
GAME_EVENT(obj_session_survival, Alarm_1) {
  trace.Line(1);
  const GameValue counted = GameValue::CopyOf(*Slot(self, var::survivors_number));
  Slot(self, var::survivors_number) = -1;
  if (!Truth(CallBuiltin(self, other, builtin_instance_exists, {res::abs_survivor}))) return;
  trace.Line(2);
  const GameValue n = CallBuiltin(self, other, builtin_instance_number, {res::abs_survivor});
  const GameValue speaker =
      CallBuiltin(self, other, builtin_instance_find, {res::abs_survivor, CallBuiltin(self, other, builtin_irandom, {Number(n) - 1})});
  trace.Line(3);
  if (CompareConstant(counted, 0) > 0 && Compare(counted, n) > 0) {
    CallScript(self, other, res::bubble_create, {speaker, kBubbleDx, kBubbleDy, kOhMyGod, kBubbleSeconds});
    trace.Line(4);
    if (!Truth(CallScript(self, other, res::is_playing,
                          {res::snd_npc_oh_my_god_1, res::snd_npc_oh_my_god_2, res::snd_npc_oh_my_god_3})))
      CallScript(self, other, res::play_sound,
                 {CallBuiltin(self, other, builtin_choose,
                              {res::snd_npc_oh_my_god_1, res::snd_npc_oh_my_god_2, res::snd_npc_oh_my_god_3})});
    return;
  }
  trace.Line(5);
  CallScript(self, other, res::bubble_create, {speaker, kBubbleDx, kBubbleDy, kTooManyOfThem, kBubbleSeconds});
}

GAME_EVENT(obj_session_survival, Other_5) {
  trace.Line(1);
  CallScript(self, other, res::stop_music_all, {"m2"});
  trace.Line(2);
  CallBuiltin(self, other, builtin_audio_stop_sound, {res::snd_heli});
}
