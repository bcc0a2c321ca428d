// What the buildables, the turrets, the mines and the build tools share: the flags as they are
// read, and the cell a buildable stands on.
#pragma once

#include <cmath>

#include "game/combat/combat_support.h"

namespace build {

using combat::Descends;
using combat::Exists;
using combat::Is;
using combat::IsNoone;
using combat::ObjectOf;
using grid::kNoone;
using grid::Own;

// A flag or counter read as a whole number, the way the buildables test their marks.
inline double Whole(const GameValue& v) { return std::trunc(Number(v)); }
// A flag set: above 0.5.
inline bool Set(const GameValue& v) { return Number(v) > 0.5; }

// Moves the instance to the centre of the map cell it stands in.
void AlignToCell(CInstance* self, CInstance* other);

}  // namespace build
