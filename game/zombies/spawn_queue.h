// The spawn queue that the wave controller and the test map's spawn pad share: the global list of
// zombie objects waiting to enter, front first, and the entry points free to take one this step.
#pragma once

#include "game/foundation/game_support.h"

namespace zombies {

// No zombie enters while this many live.
inline constexpr double kZombieCap = 26;

// Makes the global queue when no list stands under its id, then empties it.
void SpawnQueue_Prepare(CInstance* self, CInstance* other);
// The global queue's id, and whether it holds nothing (also when it is gone).
GameValue SpawnQueue_Id();
bool SpawnQueue_Empty(CInstance* self, CInstance* other);
// Its entries (0 when it is gone).
double SpawnQueue_Size(CInstance* self, CInstance* other);
// Appends count entries of object to the queue.
void SpawnQueue_Append(CInstance* self, CInstance* other, int object, double count);
// Creates the zombie at the front of the queue at the entry point and takes it off the queue;
// true when the queue still holds entries.
bool SpawnQueue_ReleaseAt(CInstance* self, CInstance* other, const GameValue& point);
// Refills the caller's own list (its spawn_list, made by its Room Start when missing) with the
// entry points free this step, in instance order: the point's cell of the movement controller's
// dynamic layer lies inside the layer and is not blocked (-100), and no zombie's box lies in its
// 44-pixel cell. Gives the list's id.
GameValue SpawnQueue_FreePoints(CInstance* self, CInstance* other);
// The caller's own list of free points: made at its Room Start, freed (when it still exists) at
// its Room End.
void SpawnQueue_MakeOwnList(CInstance* self, CInstance* other);
void SpawnQueue_FreeOwnList(CInstance* self, CInstance* other);
// The live zombies.
double SpawnQueue_Zombies(CInstance* self, CInstance* other);

}  // namespace zombies
