// The maps the platform layer hands to asynchronous events, made directly in the data
// structures (which lie below this layer).
#pragma once

#include <cstdarg>
#include <cstdint>

#include "engine/data/ds_map.h"

// count pairs, each (const char* key, double real, const char* text or null): the value is the
// text when one is given, else the real. The new map's id.
inline int32_t CreateEventMap(int32_t count, ...) {
  va_list pairs;
  va_start(pairs, count);
  const int32_t id = CreateDsMapV(count, pairs);
  va_end(pairs);
  return id;
}
