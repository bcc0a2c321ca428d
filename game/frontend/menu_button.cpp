// The main menu's button: every menu button and panel back button is one of its children. A
// column at the room's centre that rises with the pointer (the lower rows lie below the room), a
// slide away to the left and back for the panels, a highlight with its sound, and a press that
// locks every button before the child's action (User event 0) runs, so one click acts once.
#include <algorithm>

#include "game/frontend/menu_slide.h"

namespace {

GAME_BUILTIN(draw_set_colour_write_enable);
GAME_BUILTIN(draw_set_halign);
GAME_BUILTIN(draw_set_valign);
GAME_BUILTIN(draw_sprite_ext);
GAME_BUILTIN(event_inherited);
GAME_BUILTIN(event_user);
GAME_BUILTIN_VAR(id);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(xstart);
GAME_BUILTIN_VAR(ystart);
GAME_BUILTIN_VAR(room);
GAME_BUILTIN_VAR(room_width);
GAME_BUILTIN_VAR(mouse_y);
GAME_BUILTIN_VAR(image_speed);
GAME_BUILTIN_VAR(image_index);
GAME_BUILTIN_VAR(image_alpha);
GAME_BUILTIN_VAR(image_xscale);
GAME_BUILTIN_VAR(image_yscale);
GAME_BUILTIN_VAR(image_angle);
GAME_BUILTIN_VAR(image_blend);
GAME_BUILTIN_VAR(sprite_index);

// The pointer band that lifts the column, and how far.
constexpr double kBandTop = 312, kBandBottom = 660, kLift = -80;
constexpr double kMaxSpeed = 30, kSpeedUp = 1.5;
// Coming back, a button brakes inside this distance of home.
constexpr double kButtonBrake = 50;

double Get(CInstance* self, const VariableReference& v) { return Number(GetBuiltin(self, v)); }
double Var(CInstance* self, int slot) { return Number(*Slot(self, slot)); }
bool Is(double value, double constant) { return CompareConstant(Value::MakeReal(value), constant) == 0; }

// The fade that goes with an offset: 1 at home, 0 fully away.
void FollowOffset(CInstance* self) {
  const double far = Var(self, var::dx_max);
  Slot(self, var::alpha) = (far - Var(self, var::dx_current)) / far;
}

void MoveOffset(CInstance* self, double by) {
  Slot(self, var::dx_current) =
      std::clamp(Var(self, var::dx_current) + by, Var(self, var::dx_min), Var(self, var::dx_max));
}

}  // namespace

void MenuSlide_Arrive(CInstance* self) {
  Slot(self, var::alpha) = 0;
  Slot(self, var::dx_min) = 0;
  Slot(self, var::dx_max) = Div(Get(self, builtin_room_width), 3);
  Slot(self, var::dx_current) = GameValue::CopyOf(*Slot(self, var::dx_max));
  Slot(self, var::dx_step) = 100;
  Slot(self, var::state) = 2;
}

void MenuSlide_Away(CInstance* self) {
  MoveOffset(self, Var(self, var::dx_step));
  FollowOffset(self);
  Slot(self, var::dx_step) = std::clamp(Var(self, var::dx_step) * kSpeedUp, 0.0, kMaxSpeed);
}

void MenuSlide_Home(CInstance* self, double brake) {
  MoveOffset(self, -Var(self, var::dx_step));
  FollowOffset(self);
  Slot(self, var::dx_step) =
      Var(self, var::dx_current) < brake ? std::clamp(Var(self, var::dx_step) / kSpeedUp, 0.0, kMaxSpeed) : kMaxSpeed;
}

bool MenuSlide_AtHome(CInstance* self) { return CompareConstant(*Slot(self, var::dx_current), 0) == 0; }

void MenuSlide_PointerBand(CInstance* self) {
  const double top = Var(self, var::my_min), bottom = Var(self, var::my_max);
  Slot(self, var::logical_pos) = (std::clamp(Get(self, builtin_mouse_y), top, bottom) - top) / (bottom - top);
  Slot(self, var::dy_current) = Var(self, var::dy_max) * Var(self, var::logical_pos);
}

void MenuSlide_PanelStep(CInstance* self, CInstance* other) {
  if (CompareConstant(*Slot(self, var::state), 1) == 0) {
    MenuSlide_Away(self);
    SetBuiltin(self, builtin_x, Get(self, builtin_xstart) + Var(self, var::dx_current));
    if (CompareConstant(*Slot(self, var::alpha), 0) <= 0) CallScript(self, other, res::destroy_objects, {GetBuiltin(self, builtin_id)});
    return;
  }
  MenuSlide_Home(self, kMenuPanelBrake);
  SetBuiltin(self, builtin_image_alpha, GameValue::CopyOf(*Slot(self, var::alpha)));
  SetBuiltin(self, builtin_x, Get(self, builtin_xstart) + Var(self, var::dx_current));
}

void MenuSlide_BackButtonStep(CInstance* self) {
  MenuSlide_PointerBand(self);
  MenuSlide_Away(self);
  SetBuiltin(self, builtin_image_alpha, GameValue::CopyOf(*Slot(self, var::alpha)));
  SetBuiltin(self, builtin_x, Get(self, builtin_xstart) - Var(self, var::dx_current));
}

void MenuButtons_SendAway(CInstance* self, CInstance* other) {
  WithLoop(self, other, res::obj_menu_button, [&] {
    Slot(self, var::dx_step) = 1;
    Slot(self, var::state) = 1;
  });
}

void MenuButtons_BringBack(CInstance* self, CInstance* other) {
  WithLoop(self, other, res::obj_menu_button, [&] {
    Slot(self, var::state) = 2;
    Slot(self, var::disabled) = 0;
    Slot(self, var::pressed) = 0;
    SetBuiltin(self, builtin_image_index, 0);
  });
}

void MenuButtons_ClosePanel(CInstance* self, CInstance* other, int panel) {
  CallBuiltin(self, other, builtin_event_inherited);
  WithLoop(self, other, panel, [&] {
    Slot(self, var::state) = 1;
    Slot(self, var::dx_step) = 1;
  });
  MenuButtons_BringBack(self, other);
}

GAME_EVENT(obj_menu_button, Create_0) {
  trace.Line(1);
  const double home = Div(Get(self, builtin_room_width), 2);
  SetBuiltin(self, builtin_x, home);
  SetBuiltin(self, builtin_xstart, home);
  trace.Line(2);
  SetBuiltin(self, builtin_image_speed, 0);
  SetBuiltin(self, builtin_image_index, 0);
  trace.Line(3);
  Slot(self, var::dy_current) = 0;
  Slot(self, var::dy_max) = kLift;
  Slot(self, var::my_min) = kBandTop;
  Slot(self, var::my_max) = kBandBottom;
  Slot(self, var::logical_pos) = 0;
  trace.Line(4);
  Slot(self, var::dx_min) = 0;
  Slot(self, var::dx_max) = Div(Get(self, builtin_room_width), 3);
  Slot(self, var::dx_current) = 0;
  Slot(self, var::dx_step) = 0;
  Slot(self, var::alpha) = 1;
  trace.Line(5);
  Slot(self, var::pressed) = 0;
  Slot(self, var::disabled) = 0;
  Slot(self, var::state) = 1;
  Slot(self, var::previous_image) = 0;
}

// A button away in state 1 keeps the height it left with; the campaign menu has no parallax.
GAME_EVENT(obj_menu_button, Step_2) {
  trace.Line(1);
  MenuSlide_PointerBand(self);
  trace.Line(2);
  if (Get(self, builtin_room) == res::r_menu_new_game) Slot(self, var::dy_current) = 0;
  trace.Line(3);
  const bool leaving = CompareConstant(*Slot(self, var::state), 1) == 0;
  if (MenuSlide_AtHome(self) || !leaving) SetBuiltin(self, builtin_y, Get(self, builtin_ystart) + Var(self, var::dy_current));
  trace.Line(4);
  if (leaving) {
    MenuSlide_Away(self);
  } else {
    MenuSlide_Home(self, kButtonBrake);
  }
  SetBuiltin(self, builtin_x, Get(self, builtin_xstart) - Var(self, var::dx_current));
  trace.Line(5);
  SetBuiltin(self, builtin_image_alpha, GameValue::CopyOf(*Slot(self, var::alpha)));
}

GAME_EVENT(obj_menu_button, Mouse_10) {
  trace.Line(1);
  SetBuiltin(self, builtin_image_index, 1);
}

GAME_EVENT(obj_menu_button, Mouse_11) {
  trace.Line(1);
  SetBuiltin(self, builtin_image_index, 0);
}

// Only a button at home and unlocked takes a press; it locks them all before its action.
GAME_EVENT(obj_menu_button, Mouse_4) {
  trace.Line(1);
  if (!MenuSlide_AtHome(self) || Truth(*Slot(self, var::disabled))) return;
  trace.Line(2);
  Slot(self, var::pressed) = 1;
  CInstance* button = self;
  WithLoop(self, other, res::obj_menu_button, [&] { Slot(self, var::disabled) = 1; });
  trace.Line(3);
  CallBuiltin(button, other, builtin_event_user, {0});
}

// The click sound; the children add their action around it.
GAME_EVENT(obj_menu_button, Other_10) {
  trace.Line(1);
  CallScript(self, other, res::play_sound, {res::snd_select});
}

// Drawn without writing the alpha channel; a new highlight sounds once, and a pressed button stays
// highlighted after the pointer leaves without sounding again.
GAME_EVENT(obj_menu_button, Draw_0) {
  trace.Line(1);
  if (Truth(*Slot(self, var::pressed))) SetBuiltin(self, builtin_image_index, 1);
  trace.Line(2);
  CallBuiltin(self, other, builtin_draw_set_colour_write_enable, {1, 1, 1, 0});
  trace.Line(3);
  CallBuiltin(self, other, builtin_draw_sprite_ext,
              {GetBuiltin(self, builtin_sprite_index), GetBuiltin(self, builtin_image_index), GetBuiltin(self, builtin_x),
               GetBuiltin(self, builtin_y), GetBuiltin(self, builtin_image_xscale), GetBuiltin(self, builtin_image_yscale),
               GetBuiltin(self, builtin_image_angle), GetBuiltin(self, builtin_image_blend),
               GetBuiltin(self, builtin_image_alpha)});
  trace.Line(4);
  CallBuiltin(self, other, builtin_draw_set_halign, {0});
  CallBuiltin(self, other, builtin_draw_set_valign, {0});
  trace.Line(5);
  const double image = Get(self, builtin_image_index);
  if (Is(image, 1) && Is(Var(self, var::previous_image), 0))
    CallScript(self, other, res::play_sound, {res::snd_anvil});
  trace.Line(6);
  Slot(self, var::previous_image) = image;
  CallBuiltin(self, other, builtin_draw_set_colour_write_enable, {1, 1, 1, 1});
}
