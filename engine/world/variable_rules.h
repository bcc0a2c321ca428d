// The number rules the built-in variables share: a setter takes the real payload of whatever it
// is given, array variables of a fixed size read an index outside it as element 0, and getters
// give reals.
#pragma once

#include <cstdint>

#include "engine/core/value.h"

// Setters take the real payload without checking the kind.
inline double Variable_RealOf(const Value* value) { return value ? value->real : 0.0; }

// An index outside a fixed-size array variable (the no-index marker included) means element 0.
inline int32_t Variable_Element(int32_t arrayIndex, int32_t count) {
  return arrayIndex >= 0 && arrayIndex < count ? arrayIndex : 0;
}

// Writes a real into out; true, as a getter answers.
inline bool Variable_PutReal(Value* out, double v) {
  out->SetReal(v);
  return true;
}
