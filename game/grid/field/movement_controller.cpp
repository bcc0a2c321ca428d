// The one controller of a tactical map: it owns the field's static and dynamic layers and the
// length of the layers' diagonal, and while debugging paints the potential that the selected
// survivor sees, the keypad's 0 to 5 choosing the layers shown.
#include <cmath>

#include "game/grid/grid_support.h"

namespace {

GAME_BUILTIN(ds_grid_destroy);
GAME_BUILTIN(ds_grid_width);
GAME_BUILTIN(ds_grid_height);
GAME_BUILTIN(point_distance);
GAME_BUILTIN(window_set_caption);
GAME_BUILTIN(draw_set_font);
GAME_BUILTIN(draw_set_halign);
GAME_BUILTIN(draw_set_valign);
GAME_BUILTIN(draw_set_colour);
GAME_BUILTIN(draw_set_alpha);
GAME_BUILTIN(draw_sprite_ext);
GAME_BUILTIN(draw_text);
GAME_BUILTIN(make_colour_hsv);
GAME_BUILTIN(make_colour_rgb);
GAME_BUILTIN(instance_exists);
GAME_BUILTIN(round);
GAME_BUILTIN_VAR(room_width);
GAME_BUILTIN_VAR(room_height);
GAME_BUILTIN_VAR(keyboard_lastkey);

using grid::kCell;
using grid::kOffset;
using grid::Own;

constexpr double kCentre = 1;           // fa_center, fa_middle
constexpr double kNumpad0 = 96;          // numpad 0 to 5 are 96 to 101
constexpr double kYellow = 65535, kBlack = 0, kWhite = 16777215;

// The layers each mode sums (static, dynamic, path, wave) and its caption.
struct Mode {
  const char* caption;
  bool layers[4];
};
constexpr Mode kModes[6] = {
    {"Grid: None", {false, false, false, false}},  {"Grid: Static", {true, false, false, false}},
    {"Grid: Dynamic", {false, true, false, false}}, {"Grid: Plus", {false, false, true, false}},
    {"Grid: Optimal", {false, false, false, true}}, {"Grid: Summary", {true, true, true, true}},
};

// The mode as a whole number; any value outside 1 to 5 shows nothing.
int ModeOf(CInstance* self) {
  const double mode = std::trunc(Number(Own(self, var::map_debug_state)));
  return mode >= 1 && mode <= 5 ? int(mode) : 0;
}

double Diagonal(CInstance* self, CInstance* other, double w, double h) {
  return Number(CallBuiltin(self, other, builtin_point_distance, {0, 0, w - 1, h - 1}));
}

// The colour of a summed potential: yellow for nothing, black for blocked, greens below zero and
// blues above, stronger with the size of the sum (unclipped: the colour built-ins take it).
GameValue Colour(CInstance* self, CInstance* other, const GameValue& p) {
  if (CompareConstant(p, 0) == 0) return kYellow;
  if (CompareConstant(p, -100) == 0) return kBlack;
  const double size = std::fabs(Number(p));
  if (CompareConstant(p, 0) < 0) return CallBuiltin(self, other, builtin_make_colour_hsv, {120, size / 10 * 255, 255});
  return CallBuiltin(self, other, builtin_make_colour_rgb, {0, size / 200 * 255, 255});
}

}  // namespace

GAME_EVENT(obj_movement_controller, Create_0) {
  const double w = Div(*GetBuiltin(self, builtin_room_width), *GameValue(kCell)) + kOffset;
  const double h = Div(*GetBuiltin(self, builtin_room_height), *GameValue(kCell)) + kOffset;
  trace.Line(1);
  CallScript(self, other, res::pp_grid_initialize, {w, h});
  trace.Line(2);
  Slot(self, var::map_debug_state) = 0;
  trace.Line(3);
  Slot(self, var::max_dist) = std::floor(Diagonal(self, other, w, h));
}

// The layers go with the controller, not with the program: when it is destroyed or its room ends
// (which runs no Destroy), each once.
namespace {
void FreeLayers(CInstance* self, CInstance* other) {
  for (const int layer : {var::pp_grid_static, var::pp_grid_dynamic}) {
    const GameValue id = Own(self, layer);
    if (!id->Is(ValueKind::Real) || CompareConstant(id, -1) == 0) continue;
    CallBuiltin(self, other, builtin_ds_grid_destroy, {id});
    Slot(self, layer) = -1;
  }
}
}  // namespace

GAME_EVENT(obj_movement_controller, Destroy_0) {
  trace.Line(1);
  FreeLayers(self, other);
}

GAME_EVENT(obj_movement_controller, Other_5) {
  trace.Line(1);
  FreeLayers(self, other);
}

GAME_EVENT(obj_movement_controller, Draw_73) {
  trace.Line(1);
  if (!grid::Debugging()) return;
  const int mode = ModeOf(self);
  trace.Line(2);
  CallBuiltin(self, other, builtin_window_set_caption, {kModes[mode].caption});
  trace.Line(3);
  CallBuiltin(self, other, builtin_draw_set_font, {res::fnt_calibri_8});
  CallBuiltin(self, other, builtin_draw_set_halign, {kCentre});
  CallBuiltin(self, other, builtin_draw_set_valign, {kCentre});
  trace.Line(4);
  const GameValue s = CallScript(self, other, res::interface_soldier_selected);
  if (!Truth(CallBuiltin(self, other, builtin_instance_exists, {s}))) return;
  if (mode != 0) {
    trace.Line(5);
    const GameValue layer = Own(self, var::pp_grid_static);
    const double w = Number(CallBuiltin(self, other, builtin_ds_grid_width, {layer}));
    const double h = Number(CallBuiltin(self, other, builtin_ds_grid_height, {layer}));
    const GameValue tx = Div(*SlotOf(Target(s), var::target_x), *GameValue(kCell));
    const GameValue ty = Div(*SlotOf(Target(s), var::target_y), *GameValue(kCell));
    const GameValue distance = Diagonal(self, other, w, h);
    const bool* use = kModes[mode].layers;
    for (double r = 0; r < h; ++r)
      for (double c = 0; c < w; ++c) {
        trace.Line(6);
        const GameValue p = CallScript(self, other, res::pp_get_point_potencial,
                                       {c, r, tx, ty, distance, use[0] ? 1 : 0, use[1] ? 1 : 0, use[2] ? 1 : 0, use[3] ? 1 : 0, s});
        const double left = (c - kOffset) * kCell, top = (r - kOffset) * kCell;
        CallBuiltin(self, other, builtin_draw_sprite_ext, {res::spr_grid, 0, left, top, 1, 1, 0, Colour(self, other, p), 0.5});
        CallBuiltin(self, other, builtin_draw_set_colour, {kWhite});
        CallBuiltin(self, other, builtin_draw_text,
                    {left + 22, top + 22, String(CallBuiltin(self, other, builtin_round, {p})).c_str()});
      }
  }
  trace.Line(7);
  CallBuiltin(self, other, builtin_draw_set_alpha, {0.2});
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
}

// Any key: the keypad's 0 to 5 choose the mode, whether or not debugging is on.
GAME_EVENT(obj_movement_controller, KeyPress_1) {
  trace.Line(1);
  const double key = Number(GetBuiltin(self, builtin_keyboard_lastkey));
  if (key >= kNumpad0 && key <= kNumpad0 + 5) Slot(self, var::map_debug_state) = key - kNumpad0;
}
