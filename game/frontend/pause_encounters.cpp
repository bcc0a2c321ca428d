// The world map's pause: the map keeps running behind a black veil that fades in with the pause
// title and the in-game menu. Escape (or the menu's play) closes it, with a question of the menu
// that is open, and gives the map its input back, unless an encounter window still holds it.
#include "game/foundation/game_support.h"
#include "game/frontend/pause_menu.h"

namespace {

GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(instance_exists);
GAME_BUILTIN(median);
GAME_BUILTIN(draw_set_colour);
GAME_BUILTIN(draw_set_alpha);
GAME_BUILTIN(draw_rectangle);
GAME_BUILTIN(draw_sprite);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(room_width);
GAME_BUILTIN_VAR(room_height);

constexpr double kFadeStep = 0.05, kVeilShare = 0.8, kBlack = 0;
constexpr double kTitleAbove = 111;

}  // namespace

GAME_EVENT(obj_pause_encounters, Create_0) {
  trace.Line(1);
  Slot(self, var::alpha) = 0;
  Slot(self, var::alpha_step) = kFadeStep;
  trace.Line(2);
  PauseMenu_Create(self, other, Number(GetBuiltin(self, builtin_x)), Div(Number(GetBuiltin(self, builtin_room_height)), 2));
}

// The draw alpha is left at the fade's level, so the buttons drawn after the veil fade in with it.
GAME_EVENT(obj_pause_encounters, Draw_0) {
  trace.Line(1);
  Slot(self, var::alpha) = CallBuiltin(
      self, other, builtin_median,
      {0, 1, Number(*Slot(self, var::alpha)) + Number(*Slot(self, var::alpha_step))});
  const double alpha = Number(*Slot(self, var::alpha));
  trace.Line(2);
  CallBuiltin(self, other, builtin_draw_set_colour, {kBlack});
  CallBuiltin(self, other, builtin_draw_set_alpha, {alpha * kVeilShare});
  CallBuiltin(self, other, builtin_draw_rectangle,
              {0, 0, GetBuiltin(self, builtin_room_width), GetBuiltin(self, builtin_room_height), 0});
  trace.Line(3);
  CallBuiltin(self, other, builtin_draw_set_alpha, {alpha});
  CallBuiltin(self, other, builtin_draw_sprite,
              {res::spr_pause, 0, GetBuiltin(self, builtin_x), Number(GetBuiltin(self, builtin_y)) - kTitleAbove});
}

GAME_EVENT(obj_pause_encounters, KeyPress_27) {
  trace.Line(1);
  if (!Truth(CallBuiltin(self, other, builtin_instance_exists, {res::obj_window_encounters_simple})))
    SetSlotOf(res::obj_encounters, var::disabled, 0);
  trace.Line(2);
  // An open question goes first, as the tactical map's resume does: its close puts the menu
  // back, which then goes with the pause.
  CallScript(self, other, res::destroy_objects, {res::obj_confirm_menu, res::obj_confirm_exit});
  CallBuiltin(self, other, builtin_instance_destroy);
  CallScript(self, other, res::destroy_objects, {res::obj_btn_menu});
}
