// The table of built-in variables (names the script reads and writes like variables, served by
// code): registration, lookup by name, and the getter and setter of each id.
#pragma once

#include <cstdint>

#include "engine/core/value.h"

class QXObjectBase;

// Getter: writes the current value into out. Setter: takes the value. Both give a success flag.
// self is the instance the access is made on (the world's getters see it as their instance).
using BuiltinVariableGetter = bool (*)(QXObjectBase* self, int32_t arrayIndex, Value* out);
using BuiltinVariableSetter = bool (*)(QXObjectBase* self, int32_t arrayIndex, Value* value);

struct BuiltinVariable {
  char* name;
  BuiltinVariableGetter getter;
  BuiltinVariableSetter setter;
  bool settable;  // exactly when a setter was given
};

constexpr int32_t kBuiltinVariableCapacity = 500;

// Appends a variable (its id is its index); past the capacity the message box
// "INTERNAL ERROR: Adding too many variables" and nothing is added.
void Variable_AddBuiltin(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter);
int32_t Variable_FindBuiltin(const char* name);
// "<unknown built-in variable>" outside the table.
const char* Variable_GetBuiltinName(int32_t index);
int32_t Variable_BuiltinCount();
// The table itself, owned by builtin_variable.cpp: read here only so that an id's entry, asked on
// every built-in variable read, is found in line.
namespace builtin_variable_table {
extern BuiltinVariable entries[kBuiltinVariableCapacity];
extern int32_t count;
}  // namespace builtin_variable_table
// The entry of an id; null outside the table.
inline const BuiltinVariable* Variable_GetBuiltin(int32_t index) {
  return index >= 0 && index < builtin_variable_table::count ? &builtin_variable_table::entries[index] : nullptr;
}
// Frees the names and empties the table.
void Variable_ClearBuiltins();
