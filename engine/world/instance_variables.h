// The built-in variables of an instance (position, motion, sprite and image, box, alarms, path,
// timeline and physics state) and the first independent ones, registered into the built-in
// variable table in the order that fixes their ids.
#pragma once

#include <cstdint>

// Empties the table, then registers every built-in variable the runner knows: these first, then
// those independent of the instance.
void Variable_InitBuiltins();
// This module's variables: ids 0 to 83.
void Variable_RegisterBuiltins();
