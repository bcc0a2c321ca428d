// A module's built-ins by name, for registrars that add several modules' built-ins in one
// fixed order.
#pragma once

#include <cstddef>
#include <span>

#include "engine/core/function_table.h"

struct NamedBuiltin {
  const char* name;
  BuiltinHandler handler;
  int32_t argumentCount;
  bool readsArgumentsOnly = false;  // the handler never writes its arguments
};

// Adds every entry of the list to the built-in table, in list order, with flag 0.
inline void NamedBuiltin_AddAll(std::span<const NamedBuiltin> list) {
  for (const NamedBuiltin& b : list) {
    const int32_t count = Function_Add(b.name, b.handler, b.argumentCount, false);
    if (b.readsArgumentsOnly) Function_SetReadsArgumentsOnly(count - 1);
  }
}
