// The base's tutorial, which shows its crafting tips the first time the crafting overlay opens on
// a visit (and the barricading tip when the base's opening hint closes), and the tutorial map's
// skip button, which ends the tutorial as the escape by car does.
#include <cmath>

#include "game/foundation/game_support.h"
#include "game/frontend/tutorial_story.h"

namespace {

GAME_BUILTIN(event_user);
GAME_BUILTIN(draw_sprite_ext);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(sprite_index);
GAME_BUILTIN_VAR(image_speed);
GAME_BUILTIN_VAR(image_xscale);
GAME_BUILTIN_VAR(image_yscale);
GAME_BUILTIN_VAR(image_angle);
GAME_BUILTIN_VAR(image_blend);
GAME_BUILTIN_VAR(image_alpha);
GAME_BUILTIN_VAR(room_speed);

constexpr double kNoone = -4;
// The codes posted to the base's tutorial: its opening hint closed, the crafting overlay opened.
constexpr int kHintClosed = 0, kCraftingOpened = 1;

GameValue Own(CInstance* self, int slot) { return GameValue::CopyOf(*Slot(self, slot)); }

// A tip shown once per visit: false when it was shown already, else it is marked shown.
bool FirstTime(CInstance* self, int n) {
  if (Truth(Element(Own(self, var::finished_steps), n))) return false;
  Slot(self, var::finished_steps).SetElement(n, 1);
  return true;
}

}  // namespace

GAME_EVENT(obj_base_tutorial, Create_0) {
  trace.Line(1);
  TutorialStory_Reset(self, other);
}

GAME_EVENT(obj_base_tutorial, Other_10) {
  trace.Line(1);
  Slot(self, var::event) = Element(Own(self, var::tuple), 0);
  trace.Line(2);
  switch (int(std::trunc(Number(Own(self, var::event))))) {
    case kCraftingOpened:
      if (!FirstTime(self, kCraftingOpened)) break;
      trace.Line(3);
      CallScript(self, other, res::bubble_create, {kNoone, 683, 430, 12, 30});
      CallScript(self, other, res::bubble_create, {kNoone, 333, 22, 13, 20});
      Slot(self, var::current_step_finished) = 1;
      break;
    case kHintClosed:
      if (!FirstTime(self, kHintClosed)) break;
      trace.Line(4);
      CallScript(self, other, res::bubble_create, {res::obj_window, -126, 23, 0, 10});
      CallScript(self, other, res::arrow_create, {res::obj_window, 0, -20, 270, 10});
      CallScript(self, other, res::arrow_create, {res::obj_wood_crate, 0, -20, 270, 10});
      break;
    default:
      break;
  }
}

GAME_EVENT(obj_base_tutorial, Step_0) {
  trace.Line(1);
  TutorialStory_HoldAlarms(self, other);
}

// Nothing in the base sets the alarms; they keep the map tutorial's meaning.
GAME_EVENT(obj_base_tutorial, Alarm_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_event_user, {0});
}

GAME_EVENT(obj_base_tutorial, Alarm_1) {
  trace.Line(1);
  TutorialStory_ZombieWave(self, other);
}

GAME_EVENT(obj_base_tutorial, Alarm_2) {
  trace.Line(1);
  SetAlarm(self, 1, 1);
}

GAME_EVENT(obj_tutorial_button_skip, Create_0) {
  trace.Line(1);
  SetBuiltin(self, builtin_image_speed, 0);
  Slot(self, var::hover) = 0;
  Slot(self, var::disabled) = 0;
}

GAME_EVENT(obj_tutorial_button_skip, Mouse_10) {
  trace.Line(1);
  Slot(self, var::hover) = 1;
}

GAME_EVENT(obj_tutorial_button_skip, Mouse_11) {
  trace.Line(1);
  Slot(self, var::hover) = 0;
}

// One press only: the mission end takes the player on a second later; the tips go at once.
GAME_EVENT(obj_tutorial_button_skip, Mouse_4) {
  trace.Line(1);
  if (CompareConstant(Own(self, var::hover), 0.5) <= 0 || std::trunc(Number(Own(self, var::disabled))) >= 1) return;
  trace.Line(2);
  Slot(self, var::disabled) = 1;
  CallScript(self, other, res::play_sound, {res::snd_select});
  trace.Line(3);
  const double second = Number(GetBuiltin(self, builtin_room_speed));
  WithLoop(self, other, res::obj_gameover, [&] { SetAlarm(self, 1, second); });
  trace.Line(4);
  CallScript(self, other, res::destroy_objects, {res::obj_bubble, res::obj_tutorial_arrow});
}

// Image 1 while the pointer is over it.
GAME_EVENT(obj_tutorial_button_skip, Draw_73) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_draw_sprite_ext,
              {GetBuiltin(self, builtin_sprite_index), Own(self, var::hover), GetBuiltin(self, builtin_x),
               GetBuiltin(self, builtin_y), GetBuiltin(self, builtin_image_xscale), GetBuiltin(self, builtin_image_yscale),
               GetBuiltin(self, builtin_image_angle), GetBuiltin(self, builtin_image_blend), GetBuiltin(self, builtin_image_alpha)});
}
