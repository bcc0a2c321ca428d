// What the zombies' code shares: noone, the alarms of the calling zombie, existence and ancestry
// tests, its position and the room's speed.
#pragma once

#include <cstdint>

#include "game/foundation/game_support.h"
#include "game/grid/grid_support.h"

namespace zombies {

using grid::Own;

inline constexpr double kNoone = -4;

// True for an instance id or object with an instance; false for noone and the gone.
bool Exists(CInstance* self, CInstance* other, const GameValue& instance);
// True when object (an index) is parent or descends from it.
bool IsOrDescends(CInstance* self, CInstance* other, const GameValue& object, int parent);
// True when object (an index) descends from parent (not the parent itself).
bool Descends(CInstance* self, CInstance* other, const GameValue& object, int parent);
double X(CInstance* self);
double Y(CInstance* self);
double ObjectIndex(CInstance* self);
double RoomSpeed(CInstance* self);
// A new instance of object at (x, y), its Create run; its id.
GameValue Create(CInstance* self, CInstance* other, double x, double y, int object);
// One of the values, drawn as the game's choose draws.
GameValue Choose(CInstance* self, CInstance* other, std::initializer_list<GameValue> values);
// random(n): a real in [0, n).
double Random(CInstance* self, CInstance* other, double n);
// irandom(n): a whole number in [0, n].
double IRandom(CInstance* self, CInstance* other, double n);

}  // namespace zombies
