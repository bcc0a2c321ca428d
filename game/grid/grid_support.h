// What the grid's scripts share: the cell geometry of every grid of the tactical map (44-pixel
// cells, six of them, 264 pixels, left of and above the room, so grid cell g covers the pixels
// from (g - 6) * 44), the pairs they hand out and a copy of one of the caller's own variables.
#pragma once

#include <cmath>

#include "engine/core/math_builtins.h"
#include "game/foundation/game_support.h"

namespace grid {

inline constexpr double kCell = 44;
inline constexpr double kOffset = 6;
inline constexpr double kMargin = 264;
inline constexpr double kNoone = -4;

// A fresh two-element array [a, b].
inline GameValue Pair(const GameValue& a, const GameValue& b) {
  GameValue pair;
  Value first = *a, second = *b;  // each element takes its own counted copy
  Value_SetArrayElement(&*pair, &first, 0);
  Value_SetArrayElement(&*pair, &second, 1);
  return pair;
}

// The debug switch: on above 0.5; unset (no debug object yet) is off.
inline bool Debugging() { return Number(*Global(var::debug)) > 0.5; }

// point_direction, point_distance and lengthdir_x / lengthdir_y of real arguments, made as their
// handlers make them (in single precision) without the calls; false, out untouched, when an
// argument is no real, for the built-in to take it.
inline float SingleArgument(const GameValue& v) { return GetArgFloat(const_cast<Value*>(&*v), 0); }
inline bool PointDirectionOfReals(const GameValue& x1, const GameValue& y1, const GameValue& x2, const GameValue& y2,
                                  double* out) {
  if (!x1->Is(ValueKind::Real) || !y1->Is(ValueKind::Real) || !x2->Is(ValueKind::Real) || !y2->Is(ValueKind::Real)) return false;
  *out = double(Math_PointDirection(SingleArgument(x1), SingleArgument(y1), SingleArgument(x2), SingleArgument(y2)));
  return true;
}
inline bool PointDistanceOfReals(const GameValue& x1, const GameValue& y1, const GameValue& x2, const GameValue& y2,
                                 double* out) {
  if (!x1->Is(ValueKind::Real) || !y1->Is(ValueKind::Real) || !x2->Is(ValueKind::Real) || !y2->Is(ValueKind::Real)) return false;
  // The built-in's sum: the squares added to 0 in turn, then the root.
  const float dx = SingleArgument(x2) - SingleArgument(x1), dy = SingleArgument(y2) - SingleArgument(y1);
  float sum = 0;
  sum += dx * dx;
  sum += dy * dy;
  *out = double(std::sqrt(sum));
  return true;
}
inline bool LengthdirOfReals(const GameValue& length, const GameValue& direction, bool vertical, double* out) {
  if (!length->Is(ValueKind::Real) || !direction->Is(ValueKind::Real)) return false;
  const float l = SingleArgument(length), d = SingleArgument(direction);
  *out = double(vertical ? Math_LengthdirY(l, d) : Math_LengthdirX(l, d));
  return true;
}

// A copy of an instance's own variable (var::...).
inline GameValue Own(CInstance* instance, int slot) { return GameValue::CopyOf(*Slot(instance, slot)); }

}  // namespace grid
