// The table of built-in variables: registration, lookup by name, and access by id.
#include "engine/core/builtin_variable.h"

#include <array>
#include <cstring>

#include "engine/core/memory_manager.h"
#include "engine/core/seams/platform_services.h"
#include "engine/core/text.h"

// Module state ---------------------------------------------------------------
namespace builtin_variable_table {
BuiltinVariable entries[kBuiltinVariableCapacity] = {};
int32_t count = 0;
}  // namespace builtin_variable_table

namespace {

BuiltinVariable (&g_table)[kBuiltinVariableCapacity] = builtin_variable_table::entries;
int32_t& g_count = builtin_variable_table::count;

}  // namespace

void Variable_AddBuiltin(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter) {
  if (g_count == kBuiltinVariableCapacity) {
    PlatformService().ShowMessageBox("INTERNAL ERROR: Adding too many variables", "Error");
    return;
  }
  BuiltinVariable& entry = g_table[size_t(g_count)];
  // The table owns each name, copied with StringDuplicate, until Variable_ClearBuiltins frees it.
  MemoryManager::Free(entry.name);
  // settable is set exactly when a setter is given.
  entry = BuiltinVariable{StringDuplicate(name), getter, setter, setter != nullptr};
  ++g_count;
}

int32_t Variable_FindBuiltin(const char* name) {
  if (!name) return -1;
  // A linear search in order of registration: when a name is added twice, the lower id wins.
  // Entries without a name are skipped.
  for (int32_t i = 0; i < g_count; ++i)
    if (g_table[size_t(i)].name && std::strcmp(g_table[size_t(i)].name, name) == 0) return i;
  return -1;
}

const char* Variable_GetBuiltinName(int32_t index) {
  const BuiltinVariable* entry = Variable_GetBuiltin(index);
  return entry ? entry->name : "<unknown built-in variable>";
}

int32_t Variable_BuiltinCount() { return g_count; }


void Variable_ClearBuiltins() {
  // Every one of the 500 slots is reset, not only the used ones, so all of them have null names
  // and functions when the count drops to zero.
  for (BuiltinVariable& entry : g_table) {
    MemoryManager::Free(entry.name);
    entry = BuiltinVariable{};
  }
  g_count = 0;
}
