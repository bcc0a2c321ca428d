// The motion, collision, instance, room and geometry built-ins, and the direct entries through
// which compiled code tests, counts, creates, destroys and changes instances.
#pragma once

#include <cstdint>

class CInstance;

// Selectors: -1 self, -2 other, -3 every instance, 0 to 99999 an object and its descendants,
// 100000 and above an instance id. Live: neither marked for destruction nor deactivated.

// Whether the selector names a live instance. An object also counts an instance reactivated in
// this event batch that is not back in the object's lists yet.
bool Instance_Exists(CInstance* self, CInstance* other, int32_t selector);
// -1 and -2: 1 when self (other) is live, else 0; everything else as Command_InstanceNumber.
int32_t Instance_Number(CInstance* self, CInstance* other, int32_t selector);
// Creates an instance (its Create event runs at once); its id, or -1 when the object does not
// exist.
int32_t Instance_Create(float x, float y, int32_t objectIndex);
void Instance_Destroy(CInstance* self);
void Instance_Change(CInstance* self, int32_t objectIndex, bool performEvents);
// Moves the instance to a random free place of the room on the snaps' grid (a snap of 0 or less:
// any whole position), trying at most tries places; it stays where it was when none is free.
void Instance_MoveRandom(CInstance* self, int32_t hsnap, int32_t vsnap, int32_t tries);
// Whether the instance stands on the snaps' grid (an axis with a snap of 0 or less always does).
bool Instance_PlaceSnapped(const CInstance* self, double hsnap, double vsnap);

// Adds the built-ins to the function table (the "Game" category).
void RegisterMotionFunctions();

// Test hook: the kept region back to its start state.
void MotionBuiltins_Reset();
