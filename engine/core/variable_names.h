// The variable-name registry: every instance and global variable name gets its id
// (100000 + slot), and ids give their names back for messages, the debugger and saved games.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/data_image.h"

class QXObjectBase;

// Variable ids: below this a built-in variable's index, from kVariableIdBase on slot id - base.
constexpr int32_t kBuiltinVariableLimit = 10000;
constexpr int32_t kVariableIdBase = 100000;

// Scopes of the name tables.
constexpr int32_t kScopeSelf = -1;
constexpr int32_t kScopeGlobal = -5;
constexpr int32_t kScopeBuiltin = -6;
constexpr int32_t kScopeLocal = -7;

// A built-in variable's index, else Code_Variable_FindOrAdd.
int32_t Code_Variable_Find(const char* name);
// The id of the name in the runtime name list, appending it when absent.
int32_t Code_Variable_FindOrAdd(const char* name);
// As Code_Variable_FindOrAdd without appending: -1 when absent.
int32_t Code_Variable_Lookup(const char* name);

// (Re)allocates the global and instance name tables.
void Code_Variable_Init(int32_t globalCount, int32_t instanceCount);
// Records a name of the VARI chunk; scope -6 and the name of a built-in variable in any scope give
// the built-in index (-1 when none), every other name 100000 + slot, and -5 and -1 store the name
// when the slot lies inside their table.
int32_t Code_Variable_SetName(const char* name, int32_t scope, int32_t slot);
// Builds the local name tables from the FUNC chunk's local block [begin, end); false when a
// record or name lies outside the block or the image.
bool Code_Variable_LoadLocals(const DataImage& image, size_t begin, size_t end);
// Selects the name tables of newer game data for ids of 100000 and above.
void Code_Variable_SetVersionMode(bool newForms);

int32_t Code_Variable_FindInstance(const char* name);
int32_t Code_Variable_FindGlobal(const char* name);
// The slot of a name on an object: the global table for the global object (unless the
// script-object mode is on), the instance table otherwise.
int32_t Variable_FindSlotByName(QXObjectBase* object, const char* name);

const char* Code_Variable_GetName(const char* codeName, int32_t scope, int32_t id);
const char* Code_Variable_GetScopedName(const char* codeName, int32_t scope, int32_t id);

// Nothing is released at shutdown.
void Code_Variable_Free();
// Test hook: every table and list emptied.
void Code_Variable_Reset();
// Number of names in the runtime name list.
int32_t Code_Variable_Count();
// The runtime name list's entry for an id (the name Code_Variable_FindOrAdd gives that id), or
// null for an id outside the list.
const char* Code_Variable_RuntimeName(int32_t id);

// One name of a table, for those that list them (the debugger's game structure).
struct VariableNameEntry {
  int32_t slot;
  const char* name;      // valid until the tables change
  const char* codeName;  // the code object of a local's table; null for the other scopes
};
// The named slots of a scope, in slot order: kScopeGlobal (global slots), kScopeSelf (instance
// slots, ids 100000 + slot) or kScopeLocal (every code object's locals, table by table). Without
// the newer data's tables (older data, or a compiled game without a VARI chunk), globals and
// instance variables share the runtime name list, so both scopes list it. Slots without a name
// are left out; any other scope lists nothing.
std::vector<VariableNameEntry> Code_Variable_Names(int32_t scope);
