// The mission-end watcher that every map holds: the instruction image of the survival maps and the
// request for the map's first hint, the task check of every step, the loss (no one left: a fade to
// black, then the main menu through the transition with the run's files gone) and the leave
// countdown that whatever finishes the mission starts (an escape car off the map, the tutorial's
// skip). Also the end screens' prompt, which a held left button takes back to the main menu.
#include "game/foundation/game_support.h"
#include "game/grid/grid_support.h"

namespace {

using grid::Own;

GAME_BUILTIN(room_goto);
GAME_BUILTIN(instance_exists);
GAME_BUILTIN(lerp);
GAME_BUILTIN(draw_background_ext);
GAME_BUILTIN(draw_set_alpha);
GAME_BUILTIN(draw_set_colour);
GAME_BUILTIN(draw_rectangle);
GAME_BUILTIN(draw_set_font);
GAME_BUILTIN(draw_set_halign);
GAME_BUILTIN(draw_set_valign);
GAME_BUILTIN(draw_text);
GAME_BUILTIN_VAR(room);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(view_xview);
GAME_BUILTIN_VAR(view_yview);
GAME_BUILTIN_VAR(view_wview);
GAME_BUILTIN_VAR(view_hview);

constexpr int kLossAlarm = 0, kLeaveAlarm = 1, kHintAlarm = 2;
constexpr double kLossSteps = 90;  // three seconds at the maps' 30 steps a second
constexpr double kFadeFrom = 85;   // the loss fade shows only after the first steps of the countdown
constexpr double kImageLerp = 0.3;
constexpr double kHiddenImage = 0.01;
constexpr double kBlack = 0, kWhite = 16777215, kCentre = 1, kMiddle = 1;
constexpr double kToMenuClearingFiles = 9;  // the transition that deletes the run's working files
constexpr double kDiedInTutorial = 7;       // the "Noob" achievement
constexpr double kBeginHint = 12, kBaseHint = 13, kScenarioHint = 0;

bool InRoom(CInstance* self, int room) { return CompareConstant(GetBuiltin(self, builtin_room), room) == 0; }
bool Exists(CInstance* self, CInstance* other, int object) {
  return Truth(CallBuiltin(self, other, builtin_instance_exists, {object}));
}
bool Running(CInstance* self, int alarm) { return Compare(Alarm(self, alarm), 0) >= 0; }

// Someone sits in the escape car of that kind (its first instance).
bool Aboard(CInstance* self, CInstance* other, int car) {
  return Exists(self, other, car) && CompareConstant(SlotOf(car, var::survivors_number), 0) > 0;
}

}  // namespace

// The instruction image shows in the survival maps until the first click; elsewhere it starts all
// but faded, so the first hint comes within the first seconds.
GAME_EVENT(obj_gameover, Create_0) {
  trace.Line(1);
  Slot(self, var::tutorial_alpha) = 1;
  Slot(self, var::tutorial_show) = 1;
  Slot(self, var::tutorial_finished) = 0;
  trace.Line(2);
  if (!InRoom(self, res::r_map_repair) && !InRoom(self, res::r_map_survivor)) {
    Slot(self, var::tutorial_show) = 0;
    Slot(self, var::tutorial_alpha) = kHiddenImage;
  }
}

// The image eases toward its target; with the squad gone (no one on foot, no one in an escape
// car) the loss countdown starts, unless an ending already runs; the tasks are checked until the
// leave countdown starts; once the image has gone the first hint is asked for.
GAME_EVENT(obj_gameover, Step_0) {
  trace.Line(1);
  Slot(self, var::tutorial_alpha) =
      CallBuiltin(self, other, builtin_lerp, {Own(self, var::tutorial_alpha), Own(self, var::tutorial_show), kImageLerp});
  trace.Line(2);
  if (!Exists(self, other, res::abs_survivor) && !Running(self, kLossAlarm) && !Running(self, kLeaveAlarm)) {
    trace.Line(3);
    if (!Aboard(self, other, res::obj_car_tutorial) && !Aboard(self, other, res::obj_car_workshop))
      SetAlarm(self, kLossAlarm, kLossSteps);
  }
  trace.Line(4);
  if (!Running(self, kLeaveAlarm)) CallScript(self, other, res::tasks_check);
  trace.Line(5);
  if (!Truth(Own(self, var::tutorial_finished)) && CompareConstant(Own(self, var::tutorial_show), 0) == 0 &&
      CompareConstant(Own(self, var::tutorial_alpha), 0) == 0)
    SetAlarm(self, kHintAlarm, 1);
}

// The first click puts the instruction image away.
GAME_EVENT(obj_gameover, Mouse_53) {
  trace.Line(1);
  if (Truth(Own(self, var::tutorial_show))) Slot(self, var::tutorial_show) = 0;
}

// The squad is lost: back to the main menu, the run's files deleted on the way. Dying in the
// tutorial earns its achievement.
GAME_EVENT(obj_gameover, Alarm_0) {
  trace.Line(1);
  if (InRoom(self, res::r_map_tutorial)) CallScript(self, other, res::ach_get, {kDiedInTutorial});
  trace.Line(2);
  CallScript(self, other, res::room_change, {res::r_menu, kToMenuClearingFiles});
}

// The mission is won: the tutorial hands over to the campaign's first room with the run's working
// files cleared and the achievements' rewards credited; any other map goes to the win screen.
GAME_EVENT(obj_gameover, Alarm_1) {
  trace.Line(1);
  if (InRoom(self, res::r_map_tutorial)) {
    trace.Line(2);
    CallScript(self, other, res::clear_all_files);
    CallScript(self, other, res::ach_get_bonus);
    CallBuiltin(self, other, builtin_room_goto, {res::r_nmap_craft});
    return;
  }
  trace.Line(3);
  CallBuiltin(self, other, builtin_room_goto, {res::rm_win});
}

// The map's first hint: the tutorial's and the base's own, the scenario's everywhere else.
GAME_EVENT(obj_gameover, Alarm_2) {
  trace.Line(1);
  Slot(self, var::tutorial_finished) = 1;
  trace.Line(2);
  const double hint = InRoom(self, res::r_map_tutorial) ? kBeginHint : InRoom(self, res::r_map_base) ? kBaseHint : kScenarioHint;
  CallScript(self, other, res::tutorial_event, {hint});
}

// The instruction image (not on the test map nor in the tutorial), then the fade to black of the
// loss countdown or else of the leave countdown over view 0.
GAME_EVENT(obj_gameover, Draw_0) {
  trace.Line(1);
  if (!InRoom(self, res::r_map_test) && !InRoom(self, res::r_map_tutorial)) {
    const int image = InRoom(self, res::r_map_survivor) ? res::bg_tutorial_new_map : res::bg_tutorial;
    CallBuiltin(self, other, builtin_draw_background_ext, {image, 0, 0, 1, 1, 0, kWhite, Own(self, var::tutorial_alpha)});
  }
  trace.Line(2);
  bool fade = false;
  double alpha = 0;
  if (Running(self, kLossAlarm) && Compare(Alarm(self, kLossAlarm), kFadeFrom) < 0) {
    fade = true;
    alpha = 1 - Alarm(self, kLossAlarm) / kLossSteps;
  } else if (Running(self, kLeaveAlarm)) {
    fade = true;
    alpha = 1 - Alarm(self, kLeaveAlarm) / kLossSteps;
  }
  if (fade) {
    trace.Line(3);
    const double vx = Number(GetBuiltin(self, builtin_view_xview)), vy = Number(GetBuiltin(self, builtin_view_yview));
    const double vw = Number(GetBuiltin(self, builtin_view_wview)), vh = Number(GetBuiltin(self, builtin_view_hview));
    CallBuiltin(self, other, builtin_draw_set_alpha, {alpha});
    CallBuiltin(self, other, builtin_draw_set_colour, {kBlack});
    CallBuiltin(self, other, builtin_draw_rectangle, {vx, vy, vx + vw, vy + vh, 0});
  }
  trace.Line(4);
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
}

// The prompt, centred on the instance in white; the draw colour is left black.
GAME_EVENT(obj_click_to_continue, Draw_0) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_draw_set_halign, {kCentre});
  CallBuiltin(self, other, builtin_draw_set_valign, {kMiddle});
  CallBuiltin(self, other, builtin_draw_set_colour, {kWhite});
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
  CallBuiltin(self, other, builtin_draw_set_font, {res::font_ocr16});
  trace.Line(2);
  CallBuiltin(self, other, builtin_draw_text,
              {GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y), "- Click Anywhere To Continue -"});
  CallBuiltin(self, other, builtin_draw_set_colour, {kBlack});
}

// Every step the left button is held: the music stops and the main menu is asked for; the room
// changes once, at the end of the step.
GAME_EVENT(obj_click_to_continue, Mouse_50) {
  trace.Line(1);
  CallScript(self, other, res::stop_music_all, {"m1"});
  trace.Line(2);
  CallBuiltin(self, other, builtin_room_goto, {res::r_menu});
}
