// Drawing helpers of the game's Draw events: a rectangle of an area table, text outlined in a
// second colour, a frame sprite stretched to any rectangle with its borders kept, and switching
// the writing of the alpha channel off and on.
#include <cmath>
#include <utility>
#include <vector>

#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(draw_rectangle);
GAME_BUILTIN(draw_set_colour);
GAME_BUILTIN(draw_text);
GAME_BUILTIN(draw_sprite_part_ext);
GAME_BUILTIN(draw_sprite_stretched_ext);
GAME_BUILTIN(sprite_get_width);
GAME_BUILTIN(sprite_get_height);
GAME_BUILTIN(draw_set_colour_write_enable);

constexpr double kWhite = 16777215;

double Real(const GameValue& v) { return Value_ToReal(&*v); }

// A border given as argument i when it is there and above 0, else the fallback.
double Border(int argc, Value** args, int i, double fallback) {
  if (i < argc && Value_ToReal(args[i]) > 0) return Value_ToReal(args[i]);
  return fallback;
}

// One piece of the sprite: the source rectangle drawn at (x, y) with its scales, untinted.
struct Piece {
  double left, top, width, height, x, y, xscale, yscale;
};

}  // namespace

// The engine orders the corners, so a row stored right-to-left draws the same outline.
GAME_SCRIPT(area_draw) {
  const GameValue areas = Argument(argc, args, 0);
  const int64_t i = Value_ToInt64(&*Argument(argc, args, 1));
  trace.Line(1);
  CallBuiltin(self, other, builtin_draw_rectangle,
              {Element(areas, i, 0), Element(areas, i, 1), Element(areas, i, 2), Element(areas, i, 3), 1});
  return result;
}

// The four diagonal copies only; the draw colour stays the text colour afterwards.
GAME_SCRIPT(draw_text_outline) {
  const double x = Real(Argument(argc, args, 0)), y = Real(Argument(argc, args, 1));
  const GameValue text = Argument(argc, args, 2);
  trace.Line(1);
  CallBuiltin(self, other, builtin_draw_set_colour, {Argument(argc, args, 3)});
  trace.Line(2);
  for (const auto& [dx, dy] : {std::pair{-2, -2}, {-2, 2}, {2, -2}, {2, 2}})
    CallBuiltin(self, other, builtin_draw_text, {x + dx, y + dy, text});
  trace.Line(3);
  CallBuiltin(self, other, builtin_draw_set_colour, {Argument(argc, args, 4)});
  CallBuiltin(self, other, builtin_draw_text, {x, y, text});
  return result;
}

// Borders default to a third of the sprite (truncated); right and bottom default to left and top.
// A rectangle no larger than the sprite is the whole sprite shrunk; otherwise the middle bands
// stretch. Borders that leave no middle band would stretch it without end: its pieces are left
// out.
GAME_SCRIPT(draw_sprite_stretched_9) {
  const GameValue sprite = Argument(argc, args, 0), image = Argument(argc, args, 1);
  const double x = Real(Argument(argc, args, 2)), y = Real(Argument(argc, args, 3));
  const GameValue w = Argument(argc, args, 4), h = Argument(argc, args, 5);
  const GameValue alpha = Argument(argc, args, 6);
  trace.Line(1);
  const GameValue sw = CallBuiltin(self, other, builtin_sprite_get_width, {sprite});
  const GameValue sh = CallBuiltin(self, other, builtin_sprite_get_height, {sprite});
  trace.Line(2);
  const double L = Border(argc, args, 7, Div(Real(sw), 3)), T = Border(argc, args, 8, Div(Real(sh), 3));
  const double R = Border(argc, args, 9, L), B = Border(argc, args, 10, T);
  const double SW = Real(sw), SH = Real(sh), W = Real(w), H = Real(h);
  const double MW = SW - (L + R), MH = SH - (T + B);
  const bool wide = Compare(w, sw) > 0, tall = Compare(h, sh) > 0;
  trace.Line(3);
  if (!wide && !tall) {
    CallBuiltin(self, other, builtin_draw_sprite_stretched_ext, {sprite, image, x, y, w, h, kWhite, alpha});
    return result;
  }
  const double xscale = wide ? (W - L - R) / MW : W / SW;
  const double yscale = tall ? (H - T - B) / MH : H / SH;
  std::vector<Piece> pieces;
  if (!wide) {
    pieces = {{0, 0, SW, T, x, y, xscale, 1},
              {0, T, SW, MH, x, y + T, xscale, yscale},
              {0, SH - B, SW, B, x, y + H - B, xscale, 1}};
  } else if (!tall) {
    pieces = {{0, 0, L, SH, x, y, 1, yscale},
              {L, 0, MW, SH, x + L, y, xscale, yscale},
              {SW - R, 0, R, SH, x + W - R, y, 1, yscale}};
  } else {
    pieces = {{0, 0, L, T, x, y, 1, 1},
              {0, SH - B, L, B, x, y + H - B, 1, 1},
              {SW - R, 0, R, T, x + W - R, y, 1, 1},
              {SW - R, SH - B, R, B, x + W - R, y + H - B, 1, 1},
              {L, 0, MW, T, x + L, y, xscale, 1},
              {L, SH - B, MW, B, x + L, y + H - B, xscale, 1},
              {0, T, L, MH, x, y + T, 1, yscale},
              {SW - R, T, R, MH, x + W - R, y + T, 1, yscale},
              {L, T, MW, MH, x + L, y + T, xscale, yscale}};
  }
  trace.Line(4);
  for (const Piece& p : pieces) {
    if (!std::isfinite(p.xscale) || !std::isfinite(p.yscale)) continue;
    CallBuiltin(self, other, builtin_draw_sprite_part_ext,
                {sprite, image, p.left, p.top, p.width, p.height, p.x, p.y, p.xscale, p.yscale, kWhite, alpha});
  }
  return result;
}

// The pair brackets drawing that must leave the target's alpha as it is; colour writing stays on.
GAME_SCRIPT(alpha_enable) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_draw_set_colour_write_enable, {1, 1, 1, 1});
  return result;
}

GAME_SCRIPT(alpha_disable) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_draw_set_colour_write_enable, {1, 1, 1, 0});
  return result;
}
