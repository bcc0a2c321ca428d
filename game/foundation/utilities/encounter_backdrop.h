// The encounter screen's backdrop layers and the fog over them drawn only where they can show:
// the interface picture (background 7) is drawn over them later in the frame, opaque over its
// panels and strips, and each city layer is opaque along its foot, so what a layer would put
// under those parts is never seen. A stretched layer is drawn as the parts of its rectangle that
// stay uncovered, each with the texture coordinates the whole rectangle gives it.
#pragma once

#include <span>
#include <vector>

class CInstance;
class GameValue;

namespace encounter_backdrop {

// A rectangle of room pixels, [x0, x1) x [y0, y1).
struct Box {
  double x0, y0, x1, y1;
};

// Where the interface picture is opaque, in its own pixels: each rounded panel as two crossing
// rectangles (its corners left out), the copper strip along its top and the dark strip at its foot.
std::span<const Box> SolidBoard();
// From this row of its own pixels down, a city layer is opaque across its whole width (its lowest
// roof is row 500; one row more, so that interpolation never reads the sky above it).
constexpr double kCityFootRow = 501;

// The board's solid parts on the room, where background 7 will draw them this frame; none when the
// slot is hidden, tiled, a foreground, scaled, tinted, translucent or holds another picture.
std::vector<Box> BoardCover(CInstance* self);
// The opaque foot of a city layer stretched over (x, y, w, h), whole room pixels from its first
// full row down.
Box CityFoot(CInstance* self, int background, double x, double y, double w, double h);
// The parts of area outside every hidden box, not overlapping one another.
std::vector<Box> Uncovered(const Box& area, std::span<const Box> hidden);
// draw_background_stretched of the background over (x, y, w, h), cut to the room, drawn only
// outside the hidden boxes.
void DrawStretchedAround(CInstance* self, CInstance* other, int background, double x, double y, double w, double h,
                         std::span<const Box> hidden);
// draw_surface_ext of the surface at (x, y), scaled, unturned and untinted at alpha 1, cut to the
// room, drawn only outside the hidden boxes.
void DrawSurfaceAround(CInstance* self, CInstance* other, const GameValue& surface, double x, double y, double xscale,
                       double yscale, std::span<const Box> hidden);

}  // namespace encounter_backdrop
