// The global built-in variables: the names that become properties of the runtime's global
// object rather than accessors of every game instance.
#pragma once

#include <cstdint>

// True when name is one of the table's 126 texts (compared byte for byte).
bool BuiltinNameTable_Contains(const char* name);
int32_t BuiltinNameTable_Count();
