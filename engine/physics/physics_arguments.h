// How every physics built-in reads its arguments and reports: the real payload whatever the
// kind says, ids and integers rounded half to even, booleans above 0.5, non-fatal reports.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/core/runtime_error.h"
#include "engine/core/value.h"

class CInstance;

namespace physics_args {

inline void Report(const char* message) { ReportError(message, false); }

inline float F(Value* args, int i) { return float(args[i].real); }
inline double D(Value* args, int i) { return args[i].real; }
// Nearest integer, halves to even; what cannot be an int32 becomes the smallest one.
inline int32_t I(Value* args, int i) {
  const double r = std::nearbyint(args[i].real);
  return r >= -2147483648.0 && r <= 2147483647.0 ? int32_t(r) : INT32_MIN;
}
// Truncated toward zero; what cannot be an int32 becomes the smallest one.
inline int32_t T(Value* args, int i) {
  const double r = std::trunc(args[i].real);
  return r >= -2147483648.0 && r <= 2147483647.0 ? int32_t(r) : INT32_MIN;
}
inline bool B(Value* args, int i) { return args[i].real > 0.5; }
// The joint and liquid booleans: rounded half to even, then 1 or more.
inline bool RoundedFlag(Value* args, int i) { return I(args, i) >= 1; }

// True when the first n arguments are all finite numbers.
inline bool AllFinite(Value* args, int n) {
  for (int k = 0; k < n; ++k)
    if (!std::isfinite(args[k].real)) return false;
  return true;
}

}  // namespace physics_args

#define PHYSICS_BUILTIN(name)                                                                               \
  void name([[maybe_unused]] Value& result, [[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, \
            int, [[maybe_unused]] Value* args)
