// The encounter screen's result window: the outcome of the chosen node as a text with a row of
// resource icons and amounts over a darkened screen. It holds the screen still and saves the
// campaign when it opens; a click or Escape fades the screen out and restarts the room, which then
// offers the next day's nodes.
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(instance_exists);
GAME_BUILTIN(instance_create);
GAME_BUILTIN(is_array);
GAME_BUILTIN(array_length_1d);
GAME_BUILTIN(draw_set_colour);
GAME_BUILTIN(draw_set_alpha);
GAME_BUILTIN(draw_set_font);
GAME_BUILTIN(draw_set_halign);
GAME_BUILTIN(draw_set_valign);
GAME_BUILTIN(draw_rectangle);
GAME_BUILTIN(draw_sprite);
GAME_BUILTIN(draw_text);
GAME_BUILTIN(draw_text_ext);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(room_width);
GAME_BUILTIN_VAR(room_height);
GAME_BUILTIN_VAR(sprite_index);

constexpr double kBlack = 0, kWhite = 16777215, kSilver = 12632256, kYellow = 65535;
constexpr double kCentre = 1, kTop = 0, kMiddle = 1;
constexpr double kColumn = 100;    // the icon row's step
constexpr double kTextWidth = 700;

// Every encounter screen held still (1) or let go (0).
void HoldScreens(double disabled) { SetSlotOf(res::obj_encounters, var::disabled, disabled); }

// A press or Escape: the screen fades out and the room restarts, unless a fade already runs or
// the pause menu is open over the window.
void FadeOut(CInstance* self, CInstance* other) {
  if (Truth(CallBuiltin(self, other, builtin_instance_exists, {res::obj_fade_out})) ||
      Truth(CallBuiltin(self, other, builtin_instance_exists, {res::obj_pause_encounters})))
    return;
  CallBuiltin(self, other, builtin_instance_create, {0, 0, res::obj_fade_out});
}

void Align(CInstance* self, CInstance* other, int font, double colour, double halign, double valign) {
  CallBuiltin(self, other, builtin_draw_set_font, {font});
  CallBuiltin(self, other, builtin_draw_set_colour, {colour});
  CallBuiltin(self, other, builtin_draw_set_halign, {halign});
  CallBuiltin(self, other, builtin_draw_set_valign, {valign});
}

// The pairs (icon frame, label) in 100-pixel columns centred on x, the labels under the icons.
void DrawIcons(CInstance* self, CInstance* other, const GameValue& icons, double x, double y) {
  const double n = Number(CallBuiltin(self, other, builtin_array_length_1d, {icons}));
  Align(self, other, res::font_op_12, kWhite, kCentre, kTop);
  const double offset = Div((Div(n, 2) - 1) * kColumn, 2);
  for (double i = 0; i < n; i += 2) {
    const double cx = x - offset + kColumn * Div(i, 2);
    CallBuiltin(self, other, builtin_draw_sprite, {res::spr_encn_icons, Element(icons, int64_t(i)), cx, y - 73});
    // A list cut short of its last label draws that icon alone.
    if (i + 1 < n) CallBuiltin(self, other, builtin_draw_text, {cx, y - 37, String(Element(icons, int64_t(i) + 1)).c_str()});
  }
}

}  // namespace

GAME_EVENT(obj_window_encounters_simple, Create_0) {
  trace.Line(1);
  Slot(self, var::result_text) = "";
  Slot(self, var::iconlist) = 0;
  trace.Line(2);
  SetBuiltin(self, builtin_x, Div(*GetBuiltin(self, builtin_room_width), Value::MakeReal(2)));
  SetBuiltin(self, builtin_y, Div(*GetBuiltin(self, builtin_room_height), Value::MakeReal(2)));
  trace.Line(3);
  HoldScreens(1);
  trace.Line(4);
  // The outcome is on disk before the player reads it.
  CallScript(self, other, res::encn_state_save);
}

GAME_EVENT(obj_window_encounters_simple, Draw_0) {
  const double x = Number(GetBuiltin(self, builtin_x)), y = Number(GetBuiltin(self, builtin_y));
  trace.Line(1);
  CallBuiltin(self, other, builtin_draw_set_colour, {kBlack});
  CallBuiltin(self, other, builtin_draw_set_alpha, {0.8});
  CallBuiltin(self, other, builtin_draw_rectangle,
              {0, 0, GetBuiltin(self, builtin_room_width), GetBuiltin(self, builtin_room_height), 0});
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
  trace.Line(2);
  CallBuiltin(self, other, builtin_draw_sprite, {GetBuiltin(self, builtin_sprite_index), -1, x, y});
  trace.Line(3);
  const GameValue icons = GameValue::CopyOf(*Slot(self, var::iconlist));
  if (Truth(CallBuiltin(self, other, builtin_is_array, {icons}))) DrawIcons(self, other, icons, x, y);
  trace.Line(4);
  Align(self, other, res::fnt_avenger_20, kSilver, kCentre, kMiddle);
  CallBuiltin(self, other, builtin_draw_text_ext, {x, y + 25, GameValue::CopyOf(*Slot(self, var::result_text)), -1, kTextWidth});
  trace.Line(5);
  Align(self, other, res::font_op_16, kYellow, kCentre, kTop);
  CallBuiltin(self, other, builtin_draw_text, {x, y - 201, "Result"});
}

GAME_EVENT(obj_window_encounters_simple, Mouse_53) {
  trace.Line(1);
  FadeOut(self, other);
}

// Escape leaves the window as a click does: closing it without the restart would let the screen
// offer the node just taken once more.
GAME_EVENT(obj_window_encounters_simple, KeyPress_27) {
  trace.Line(1);
  FadeOut(self, other);
}

GAME_EVENT(obj_window_encounters_simple, Destroy_0) {
  trace.Line(1);
  // An open pause menu lets the screen go itself when it closes.
  if (!Truth(CallBuiltin(self, other, builtin_instance_exists, {res::obj_pause_encounters}))) HoldScreens(0);
}
