// What the bullet and the explosions share: tests of an instance's kind and existence, and the
// console's diagnostic lines.
#pragma once

#include <string>

#include "game/foundation/game_support.h"
#include "game/grid/grid_support.h"

namespace combat {

using grid::kNoone;
using grid::Own;

inline bool IsNoone(const GameValue& v) { return CompareConstant(v, kNoone) == 0; }
// An object index (or an instance's) that is exactly the given one.
inline bool Is(const GameValue& object, int index) { return CompareConstant(object, index) == 0; }

// The object of an instance held in a value.
GameValue ObjectOf(const GameValue& instance);
// object_is_ancestor: true when object descends from parent (an object is not its own ancestor).
bool Descends(CInstance* self, CInstance* other, const GameValue& object, int parent);
// True when object is parent or one of its descendants.
inline bool IsKindOf(CInstance* self, CInstance* other, const GameValue& object, int parent) {
  return Is(object, parent) || Descends(self, other, object, parent);
}
// instance_exists, false for noone.
bool Exists(CInstance* self, CInstance* other, const GameValue& instance);
// A diagnostic line on the console.
void Say(CInstance* self, CInstance* other, const std::string& line);

}  // namespace combat
