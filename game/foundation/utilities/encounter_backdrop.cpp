/*
 * Works out which parts of a picture lie behind opaque artwork and draws the rest, so hidden
 * pixels cost no drawing. Lists of solid boxes, taken from the interface picture or from the lower
 * part of a background, are cut out of a drawing area, and each remaining rectangle is drawn from
 * the matching part of its source. Nothing is kept between calls: layer settings, room size and
 * picture sizes are read afresh. A box must never reach past what is really opaque, or a gap is
 * left unpainted; one too small only costs extra drawing.
 */
#include "game/foundation/utilities/encounter_backdrop.h"

#include <algorithm>
#include <cmath>

#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "game/foundation/game_support.h"

namespace encounter_backdrop {

namespace {

GAME_BUILTIN(draw_background_part_ext);
GAME_BUILTIN(draw_surface_part_ext);
GAME_BUILTIN(surface_get_width);
GAME_BUILTIN(surface_get_height);
GAME_BUILTIN(draw_get_alpha);
GAME_BUILTIN(background_get_width);
GAME_BUILTIN(background_get_height);
GAME_BUILTIN_VAR(room_width);
GAME_BUILTIN_VAR(room_height);
GAME_BUILTIN_VAR(background_index);
GAME_BUILTIN_VAR(background_visible);
GAME_BUILTIN_VAR(background_foreground);
GAME_BUILTIN_VAR(background_htiled);
GAME_BUILTIN_VAR(background_vtiled);
GAME_BUILTIN_VAR(background_x);
GAME_BUILTIN_VAR(background_y);
GAME_BUILTIN_VAR(background_xscale);
GAME_BUILTIN_VAR(background_yscale);
GAME_BUILTIN_VAR(background_blend);
GAME_BUILTIN_VAR(background_alpha);

constexpr int kInterfaceLayer = 7;
constexpr double kWhite = 16777215;

// Panels of the picture as drawn (x, y, width, height, corner radius 10, a 2-pixel outline
// centred on the edge), each giving its two crossing solid rectangles.
constexpr Box Across(double x, double y, double w, double h) { return {x, y + 10, x + w, y + h - 10}; }
constexpr Box Down(double x, double y, double w, double h) { return {x + 10, y, x + w - 10, y + h}; }
// Coordinates are the picture's own pixels. The first panel becomes {336, 22, 964, 182} and {346,
// 12, 954, 192}: together they cover all of it but its four 10 by 10 corners, where the rounding
// lets the back show through. The boxes of a pair overlap, which Uncovered allows.
constexpr Box kSolid[] = {
    Across(336, 12, 628, 180), Down(336, 12, 628, 180), Across(4, 214, 280, 214),  Down(4, 214, 280, 214),
    Across(1008, 96, 190, 104), Down(1008, 96, 190, 104), Across(952, 276, 306, 148), Down(952, 276, 306, 148),
    {0, 0, 1268, 5},  // the copper strip
    {0, 440, 1268, 488},  // the dark foot
};

// Reads the interface layer's element of a background array variable as a number.
double Slot7(CInstance* self, const VariableReference& v) {
  GameValue out;
  Variable_GetValue(self, v.id, kInterfaceLayer, &*out);
  return Number(out);
}

}  // namespace

std::span<const Box> SolidBoard() { return kSolid; }

// The boxes hold only while the layer shows this very picture once, behind the instances,
// unscaled, untinted and opaque. Any other state gives an empty list, with which Uncovered returns
// the whole area.
std::vector<Box> BoardCover(CInstance* self) {
  if (!Truth(GameValue(Slot7(self, builtin_background_visible))) || Slot7(self, builtin_background_foreground) != 0 ||
      Slot7(self, builtin_background_htiled) != 0 || Slot7(self, builtin_background_vtiled) != 0 ||
      Slot7(self, builtin_background_index) != res::bg_encounters_ui || Slot7(self, builtin_background_xscale) != 1 ||
      Slot7(self, builtin_background_yscale) != 1 || Slot7(self, builtin_background_blend) != kWhite ||
      Slot7(self, builtin_background_alpha) != 1)
    return {};
  // Drawn at a whole pixel the picture's pixels are the room's; elsewhere its edges blend.
  const double bx = Slot7(self, builtin_background_x), by = Slot7(self, builtin_background_y);
  if (bx != std::floor(bx) || by != std::floor(by)) return {};
  std::vector<Box> out;
  for (const Box& b : kSolid) out.push_back({bx + b.x0, by + b.y0, bx + b.x1, by + b.y1});
  return out;
}

// The row scales with the drawn height: at twice the picture's height it lies 2 * kCityFootRow
// below y. Rounding goes inward, so x 10.4 with w 100 gives 11 to 110. A very small size can leave
// the box inverted, which Uncovered skips.
Box CityFoot(CInstance* self, int background, double x, double y, double w, double h) {
  const double bh = Number(CallBuiltin(self, nullptr, builtin_background_get_height, {background}));
  // Written as negated comparisons so that a NaN also ends in the empty box.
  if (!(bh > kCityFootRow) || !(w > 0) || !(h > 0)) return {0, 0, 0, 0};
  // Whole pixels whose centres sample below the first solid row and inside the layer's width.
  return {std::ceil(x), std::ceil(y + kCityFootRow * h / bh), std::floor(x + w), std::floor(y + h)};
}

// Subtracts the hidden boxes one after another from the pieces left so far. The pieces never
// overlap, so a translucent picture is not blended twice anywhere.
std::vector<Box> Uncovered(const Box& area, std::span<const Box> hidden) {
  std::vector<Box> parts;
  if (area.x1 > area.x0 && area.y1 > area.y0) parts.push_back(area);
  for (const Box& c : hidden) {
    if (!(c.x1 > c.x0 && c.y1 > c.y0)) continue;
    std::vector<Box> next;
    for (const Box& p : parts) {
      // Boxes that merely touch do not overlap; the piece stays whole and no zero-width strip
      // arises.
      if (c.x0 >= p.x1 || c.x1 <= p.x0 || c.y0 >= p.y1 || c.y1 <= p.y0) {
        next.push_back(p);
        continue;
      }
      // Strips above and below take the piece's full width, those beside only the shared rows.
      // Cutting {20, 30, 60, 70} from {0, 0, 100, 100} leaves {0, 0, 100, 30}, {0, 70, 100, 100},
      // {0, 30, 20, 70} and {60, 30, 100, 70}.
      const double top = std::max(p.y0, c.y0), bottom = std::min(p.y1, c.y1);
      if (c.y0 > p.y0) next.push_back({p.x0, p.y0, p.x1, c.y0});
      if (c.y1 < p.y1) next.push_back({p.x0, c.y1, p.x1, p.y1});
      if (c.x0 > p.x0) next.push_back({p.x0, top, c.x0, bottom});
      if (c.x1 < p.x1) next.push_back({c.x1, top, p.x1, bottom});
    }
    parts = std::move(next);
  }
  return parts;
}

// Blends with the current draw alpha, whereas DrawSurfaceAround always uses 1.
void DrawStretchedAround(CInstance* self, CInstance* other, int background, double x, double y, double w, double h,
                         std::span<const Box> hidden) {
  const double bw = Number(CallBuiltin(self, other, builtin_background_get_width, {background}));
  const double bh = Number(CallBuiltin(self, other, builtin_background_get_height, {background}));
  if (!(bw > 0) || !(bh > 0) || !(w > 0) || !(h > 0)) return;
  const double xs = w / bw, ys = h / bh;
  const double rw = Number(GetBuiltin(self, builtin_room_width)), rh = Number(GetBuiltin(self, builtin_room_height));
  // Clipped to the room before cutting. With x -50 and a scale of 2 the area starts at 0, and its
  // source column is (0 + 50) / 2 = 25.
  const Box area{std::max(x, 0.0), std::max(y, 0.0), std::min(x + w, rw), std::min(y + h, rh)};
  const GameValue alpha = CallBuiltin(self, other, builtin_draw_get_alpha);
  for (const Box& p : Uncovered(area, hidden))
    CallBuiltin(self, other, builtin_draw_background_part_ext,
                {background, (p.x0 - x) / xs, (p.y0 - y) / ys, (p.x1 - p.x0) / xs, (p.y1 - p.y0) / ys, p.x0, p.y0, xs, ys,
                 kWhite, alpha});
}

void DrawSurfaceAround(CInstance* self, CInstance* other, const GameValue& surface, double x, double y, double xscale,
                       double yscale, std::span<const Box> hidden) {
  const double sw = Number(CallBuiltin(self, other, builtin_surface_get_width, {surface}));
  const double sh = Number(CallBuiltin(self, other, builtin_surface_get_height, {surface}));
  // The scales divide the source coordinates below, so zero or mirrored ones draw nothing.
  if (!(sw > 0) || !(sh > 0) || !(xscale > 0) || !(yscale > 0)) return;
  const double rw = Number(GetBuiltin(self, builtin_room_width)), rh = Number(GetBuiltin(self, builtin_room_height));
  const Box area{std::max(x, 0.0), std::max(y, 0.0), std::min(x + sw * xscale, rw), std::min(y + sh * yscale, rh)};
  for (const Box& p : Uncovered(area, hidden))
    CallBuiltin(self, other, builtin_draw_surface_part_ext,
                {surface, (p.x0 - x) / xscale, (p.y0 - y) / yscale, (p.x1 - p.x0) / xscale, (p.y1 - p.y0) / yscale, p.x0,
                 p.y0, xscale, yscale, kWhite, 1});
}

}  // namespace encounter_backdrop
