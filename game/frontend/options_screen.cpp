// The options panel over the main menu: two volume sliders with their arrows, the full-screen and
// windowed boxes and a row still to come. It slides in from the right and takes presses only at
// home, through a hit table fixed at its home position; full screen is applied and saved at once,
// volumes are applied at once and saved by the back button.
#include <algorithm>

#include "game/frontend/menu_slide.h"

namespace {

GAME_BUILTIN(draw_set_alpha);
GAME_BUILTIN(draw_set_colour);
GAME_BUILTIN(draw_set_font);
GAME_BUILTIN(draw_set_halign);
GAME_BUILTIN(draw_set_valign);
GAME_BUILTIN(draw_sprite_ext);
GAME_BUILTIN(draw_sprite_part_ext);
GAME_BUILTIN(draw_text);
GAME_BUILTIN(instance_create);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(mouse_check_button_pressed);
GAME_BUILTIN(sprite_get_height);
GAME_BUILTIN(sprite_get_xoffset);
GAME_BUILTIN(sprite_get_yoffset);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(xstart);
GAME_BUILTIN_VAR(room_width);
GAME_BUILTIN_VAR(mouse_x);
GAME_BUILTIN_VAR(mouse_y);
GAME_BUILTIN_VAR(image_xscale);
GAME_BUILTIN_VAR(image_yscale);
GAME_BUILTIN_VAR(image_angle);
GAME_BUILTIN_VAR(image_blend);

constexpr int kMusic = 0, kEffects = 1, kFullScreen = 2;
constexpr double kVolumeStep = 0.05;
// A full bar fills this many of the bar sprite's 150 pixels.
constexpr double kBarFill = 139;
constexpr double kSilver = 12632256, kBrightBlue = 16744448, kWhite = 16777215;
constexpr double kLeft = 0, kCentre = 1, kRight = 2, kMiddle = 1;
constexpr double kMouseLeft = 1;
// The back button stands this far below the panel.
constexpr double kBackDy = 303;

// The rows of the hit table, relative to the home position: {x1, y1, x2, y2}.
enum Row { kFullScreenBox, kWindowedBox, kMusicDown, kMusicUp, kMusicBar, kEffectsDown, kEffectsUp, kEffectsBar };
constexpr double kRows[8][4] = {
    {113, 80, 153, 120},  {328, 80, 368, 120},  {151, -15, 176, 11}, {344, -15, 369, 11},
    {180, -15, 340, 11},  {151, 13, 176, 39},   {344, 13, 369, 39},  {180, 13, 340, 39},
};

double Get(CInstance* self, const VariableReference& v) { return Number(GetBuiltin(self, v)); }
double Var(CInstance* self, int slot) { return Number(*Slot(self, slot)); }

double Option(CInstance* self, CInstance* other, int n) { return Number(CallScript(self, other, res::options_value, {n})); }

void SetOption(CInstance* self, CInstance* other, int n, double value) {
  CallScript(self, other, res::options_value, {n, value});
  CallScript(self, other, res::options_apply, {n});
}

// An arrow's step of its volume, kept within 0..1 on the side it moves to.
void Nudge(CInstance* self, CInstance* other, int row) {
  const int option = row == kMusicDown || row == kMusicUp ? kMusic : kEffects;
  const double now = Option(self, other, option);
  const bool down = row == kMusicDown || row == kEffectsDown;
  SetOption(self, other, option, down ? std::max(0.0, now - kVolumeStep) : std::min(1.0, now + kVolumeStep));
}

// The row of the fixed table under the pointer, -1 for none.
int PointerRow(CInstance* self, CInstance* other) {
  const GameValue row = CallScript(self, other, res::area_is_contains,
                                   {GameValue::CopyOf(*Slot(self, var::areas)), GetBuiltin(self, builtin_mouse_x),
                                    GetBuiltin(self, builtin_mouse_y)});
  return int(Number(row));
}

// A drag on a bar: the pointer's place along the bar's row, 0 to 1.
void Drag(CInstance* self, CInstance* other, int row, int option) {
  const GameValue areas = GameValue::CopyOf(*Slot(self, var::areas));
  const double x1 = Number(Element(areas, row, 0)), x2 = Number(Element(areas, row, 2));
  SetOption(self, other, option, std::clamp((Get(self, builtin_mouse_x) - x1) / (x2 - x1), 0.0, 1.0));
  if (Truth(CallBuiltin(self, other, builtin_mouse_check_button_pressed, {kMouseLeft})))
    CallScript(self, other, res::play_sound, {res::snd_anvil});
}

// The rows and columns of the panel around its position (x, y), wherever it is.
void Layout(CInstance* self) {
  const double x = Get(self, builtin_x), y = Get(self, builtin_y);
  Slot(self, var::dx1) = x - 200;
  Slot(self, var::dx2) = x + 200;
  Slot(self, var::dx) = 115;
  Slot(self, var::bar_dx) = 60;
  Slot(self, var::dy1) = y + 15;
  Slot(self, var::dy) = 90;
  Slot(self, var::dy2) = Var(self, var::dy1) + Var(self, var::dy);
  Slot(self, var::dy3) = Var(self, var::dy2) + Var(self, var::dy);
  Slot(self, var::opt_dy) = -3;
}

void Sprite(CInstance* self, CInstance* other, int sprite, double image, double x, double y, double alpha) {
  CallBuiltin(self, other, builtin_draw_sprite_ext,
              {sprite, image, x, y, GetBuiltin(self, builtin_image_xscale), GetBuiltin(self, builtin_image_yscale),
               GetBuiltin(self, builtin_image_angle), GetBuiltin(self, builtin_image_blend), alpha});
}

// One slider: the empty bar, the filled part as wide as the volume, and the two arrows, each lit
// while the pointer is over its row of the fixed table.
void DrawSlider(CInstance* self, CInstance* other, double centreX, double rowY, double volume, int pointerRow, int downRow,
                double alpha) {
  Sprite(self, other, res::spr_big_bar, 0, centreX, rowY, alpha);
  const double xOffset = Number(CallBuiltin(self, other, builtin_sprite_get_xoffset, {res::spr_big_bar}));
  const double yOffset = Number(CallBuiltin(self, other, builtin_sprite_get_yoffset, {res::spr_big_bar}));
  CallBuiltin(self, other, builtin_draw_sprite_part_ext,
              {res::spr_big_bar, 1, 0, 0, volume * kBarFill, CallBuiltin(self, other, builtin_sprite_get_height, {res::spr_big_bar}),
               centreX - xOffset + 5, rowY - yOffset, GetBuiltin(self, builtin_image_xscale),
               GetBuiltin(self, builtin_image_yscale), GetBuiltin(self, builtin_image_blend), alpha});
  Sprite(self, other, res::spr_ar_left, pointerRow == downRow ? 1 : 0, centreX - 94, rowY, alpha);
  CallBuiltin(self, other, builtin_draw_sprite_ext,
              {res::spr_ar_left, pointerRow == downRow + 1 ? 1 : 0, centreX + 94, rowY, -1, 1, 0, kWhite, alpha});
}

}  // namespace

GAME_EVENT(obj_options_details, Create_0) {
  const double x = Get(self, builtin_x), y = Get(self, builtin_y);
  trace.Line(1);
  MenuSlide_Arrive(self);
  trace.Line(2);
  Layout(self);
  trace.Line(3);
  for (int row = 0; row < 8; ++row)
    for (int column = 0; column < 4; ++column)
      Slot(self, var::areas).SetElement(row * kArrayRowStride + column, (column % 2 ? y : x) + kRows[row][column]);
  trace.Line(4);
  CallBuiltin(self, other, builtin_instance_create, {x, y + kBackDy, res::obj_options_back});
}

GAME_EVENT(obj_options_details, Step_2) {
  trace.Line(1);
  MenuSlide_PanelStep(self, other);
}

GAME_EVENT(obj_options_details, Mouse_53) {
  trace.Line(1);
  if (!MenuSlide_AtHome(self)) return;
  trace.Line(2);
  const int row = PointerRow(self, other);
  switch (row) {
    case kFullScreenBox:
    case kWindowedBox:
      SetOption(self, other, kFullScreen, row == kFullScreenBox ? 1 : 0);
      CallScript(self, other, res::play_sound, {res::snd_select});
      break;
    case kMusicDown:
    case kMusicUp:
    case kEffectsDown:
    case kEffectsUp:
      Nudge(self, other, row);
      CallScript(self, other, res::play_sound, {res::snd_anvil});
      break;
    default:
      break;
  }
}

// Every step the button is held, the press step included; holding an arrow does not repeat.
GAME_EVENT(obj_options_details, Mouse_50) {
  trace.Line(1);
  if (!MenuSlide_AtHome(self)) return;
  trace.Line(2);
  const int row = PointerRow(self, other);
  if (row == kMusicBar) Drag(self, other, row, kMusic);
  if (row == kEffectsBar) Drag(self, other, row, kEffects);
}

GAME_EVENT(obj_options_details, Draw_0) {
  trace.Line(1);
  Layout(self);
  const double alpha = Var(self, var::alpha);
  const double dx1 = Var(self, var::dx1), dx2 = Var(self, var::dx2), dx = Var(self, var::dx);
  const double barX = dx2 + Var(self, var::bar_dx), optDy = Var(self, var::opt_dy);
  const double dy1 = Var(self, var::dy1), dy2 = Var(self, var::dy2), dy3 = Var(self, var::dy3);
  trace.Line(2);
  Sprite(self, other, res::spr_options_icons, 0, dx1, dy1, alpha);
  Sprite(self, other, res::spr_options_icons, 1, dx1, dy2, alpha);
  Sprite(self, other, res::spr_options_icons, 2, dx1, dy3, alpha);
  trace.Line(3);
  CallBuiltin(self, other, builtin_draw_set_alpha, {alpha});
  CallBuiltin(self, other, builtin_draw_set_font, {res::fnt_avenger_14});
  CallBuiltin(self, other, builtin_draw_set_halign, {kLeft});
  CallBuiltin(self, other, builtin_draw_set_valign, {kMiddle});
  CallBuiltin(self, other, builtin_draw_set_colour, {kSilver});
  trace.Line(4);
  CallBuiltin(self, other, builtin_draw_text, {dx2 - dx - 109, dy2 + optDy, "full screen"});
  CallBuiltin(self, other, builtin_draw_text, {dx2 + dx - 109, dy2 + optDy, "windowed"});
  trace.Line(5);
  CallBuiltin(self, other, builtin_draw_set_halign, {kRight});
  CallBuiltin(self, other, builtin_draw_text, {dx2 - 80, dy1 + optDy - 14, "music volume"});
  CallBuiltin(self, other, builtin_draw_text, {dx2 - 80, dy1 + optDy + 14, "sfx volume"});
  trace.Line(6);
  // The arrows light up by the fixed table, so while the panel slides they follow the home places.
  const int row = PointerRow(self, other);
  DrawSlider(self, other, barX, dy1 + optDy - 14, Option(self, other, kMusic), row, kMusicDown, alpha);
  DrawSlider(self, other, barX, dy1 + optDy + 14, Option(self, other, kEffects), row, kEffectsDown, alpha);
  trace.Line(7);
  CallBuiltin(self, other, builtin_draw_set_colour, {kBrightBlue});
  CallBuiltin(self, other, builtin_draw_set_halign, {kCentre});
  CallBuiltin(self, other, builtin_draw_text, {dx2 - 55, dy3 + optDy, "coming soon"});
  trace.Line(8);
  // Exclusive by drawing: whatever the stored value, exactly one box shows the tick.
  const bool full = Option(self, other, kFullScreen) > 0.5;
  Sprite(self, other, res::spr_check_box, full ? 1 : 0, dx2 - dx + 48, dy2 + optDy - 2, alpha);
  Sprite(self, other, res::spr_check_box, full ? 0 : 1, dx2 + dx + 33, dy2 + optDy - 2, alpha);
  trace.Line(9);
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
}

GAME_EVENT(obj_options_back, Step_2) {
  trace.Line(1);
  MenuSlide_BackButtonStep(self);
}

// The panel turns back from wherever it is, the column returns, the volumes are saved.
GAME_EVENT(obj_options_back, Other_10) {
  trace.Line(1);
  MenuButtons_ClosePanel(self, other, res::obj_options_details);
  trace.Line(2);
  CallScript(self, other, res::options_save);
  trace.Line(3);
  CallBuiltin(self, other, builtin_instance_destroy);
}
