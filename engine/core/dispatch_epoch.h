// The dispatch epoch: one counter that moves whenever something an event run keeps between its
// instances may stop holding (whether code runs at all; in the world, the object graph, an
// object's instance list or an instance's object, the pending room request), so that a run asks
// one question of it instead of one of each.
#pragma once

#include <cstdint>

namespace dispatch_epoch {
// Starts at 1: 0 stands for no epoch. Defined with the code registry; changed only through
// Advance.
extern uint64_t value;
}  // namespace dispatch_epoch

inline uint64_t DispatchEpoch() { return dispatch_epoch::value; }
inline void DispatchEpoch_Advance() { ++dispatch_epoch::value; }
