// What the map's interactive objects share: the hover test against the mission cursor, their own
// sprite drawn with their placement (scale, angle, blend, alpha), a plain highlight, the bars that
// show uses, strength or repair, and the tests of an instance's exact object.
#pragma once

#include "game/foundation/game_support.h"

namespace maps {

inline constexpr double kNoone = -4;
inline constexpr double kWhite = 16777215;

// True while this instance is the one under the mission cursor (its id against
// interface_cursor_target, compared as the runtime compares values).
bool Hovered(CInstance* self, CInstance* other);

// The instance's built-in variables as numbers, and its own game variable in slot.
double X(CInstance* self);
double Y(CInstance* self);
double Angle(CInstance* self);
double Own(CInstance* self, int slot);
// True when the instance's object is exactly object (not a child of it).
bool IsObject(CInstance* self, int object);

// draw_sprite_ext of sprite's frame at (x, y) with the instance's scale, angle, blend and alpha.
void DrawPlaced(CInstance* self, CInstance* other, const GameValue& sprite, double frame, double x, double y);
// draw_sprite_ext of sprite's frame at (x, y): scale 1, the given angle, white, the given alpha.
void DrawPlain(CInstance* self, CInstance* other, const GameValue& sprite, double frame, double x, double y, double angle,
               double alpha = 1);
// draw_sprite of sprite's frame at (x, y).
void DrawFrame(CInstance* self, CInstance* other, const GameValue& sprite, double frame, double x, double y);
// The filled part of a bar: frame 0 of sprite from (0, 0), width (a real, unrounded) by 6 pixels,
// with its top-left corner at (x, y); nothing when width is not above 0.
void DrawBar(CInstance* self, CInstance* other, int sprite, double width, double x, double y);
// One cycle of work at an object with a quest total done: the progress, capped at the total. A
// finished object has nothing left to work at, so the survivor lets it go instead of paying for
// cycles that add nothing while it waits for the objective check.
void QuestCycle(CInstance* self);
// part / whole scaled to full: the width of a bar. An empty whole shows an empty bar.
double BarWidth(double part, double whole, double full);

}  // namespace maps
