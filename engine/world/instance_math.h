// The number rules of instance arithmetic: pi as a single-precision value, rounding (ties to
// even) and truncation into the 32-bit range, and snapping to whole numbers.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/core/math_builtins.h"  // kPiSingle

// To the nearest integer, ties to even, kept inside the 32-bit range (a huge or undefined
// position must not make the conversion undefined).
inline int32_t RoundToInt32(double v) {
  const double r = std::nearbyint(v);
  if (!(r >= double(std::numeric_limits<int32_t>::min()))) return std::numeric_limits<int32_t>::min();
  if (r > double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return int32_t(r);
}

inline int32_t TruncToInt32(double v) {
  if (!(v > double(std::numeric_limits<int32_t>::min()))) return std::numeric_limits<int32_t>::min();
  if (v >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return int32_t(v);
}
