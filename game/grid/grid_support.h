// What the grid's scripts share: the cell geometry of every grid of the tactical map (44-pixel
// cells, six of them, 264 pixels, left of and above the room, so grid cell g covers the pixels
// from (g - 6) * 44), the pairs they hand out and a copy of one of the caller's own variables.
#pragma once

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

// A copy of an instance's own variable (var::...).
inline GameValue Own(CInstance* instance, int slot) { return GameValue::CopyOf(*Slot(instance, slot)); }

}  // namespace grid
