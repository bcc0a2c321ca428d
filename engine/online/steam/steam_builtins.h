// The store built-ins' registration: Steam starts first, then the rows go into the built-in table
// in their fixed order, each answering its off value while Steam is not running.
#pragma once

#include <cstdint>

#include "engine/core/function_table.h"

struct SteamBuiltinRow {
  const char* name;
  BuiltinHandler handler;
  int32_t argumentCount;
};

void RegisterSteamFunctions();
// The rows in registration order, and how many.
const SteamBuiltinRow* Steam_BuiltinRows(int32_t* count);
