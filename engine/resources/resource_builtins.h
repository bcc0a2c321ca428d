// The resource built-ins: the game reaches its sprites, backgrounds, sounds, fonts, scripts,
// paths, timelines, objects, rooms and assets by name through these.
#pragma once

#include <cstdint>

// Adds the resource built-ins to the built-in table, kind after kind, in their fixed order.
void RegisterResourceFunctions();
// The flag byte a resource built-in is registered with.
bool ResourceBuiltin_Flag(const char* name);
// Every instance of the current room (active or deactivated) showing the sprite gets its
// bounding box recomputed on next use; nothing without a current room.
void Sprite_MarkInstancesDirty(int32_t sprite);
