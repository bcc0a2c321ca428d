// The four engine entry points a library gets from its "RegisterCallbacks" export: post a map as
// an asynchronous event, make a map, add a real or a text to one. Libraries call them from any
// thread: on the game thread they act at once; from another thread they are queued under a lock
// (a map made there gets a staged id) and applied at the next asynchronous phase. A map id that
// names no map is ignored.
#pragma once

#include <cstdint>

// Calls a library's RegisterCallbacks entry with the four entry points, in their order.
void ExtensionCallbacks_Register(void* entry);
// The game thread applies what other threads queued (the asynchronous phase of each step).
void ExtensionCallbacks_ApplyQueued();
// Forgets queued work (shutdown, tests).
void ExtensionCallbacks_Reset();

// The entry points themselves, with the C calling convention.
extern "C" {
void ExtensionCallback_PostMap(int32_t mapId, int32_t subNumber);
int32_t ExtensionCallback_CreateDsMap(int32_t count, ...);
void ExtensionCallback_AddReal(int32_t mapId, const char* key, double value);
void ExtensionCallback_AddString(int32_t mapId, const char* key, const char* value);
}
