// Variable access by id and by target: built-in variables of an instance, variables of other
// instances and of every instance of an object, the global variables with their flags, and the
// global variables of a saved game.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/value.h"

class IBuffer;
class QXObjectBase;

// Targets of a by-target access.
constexpr int32_t kTargetSelf = -1;
constexpr int32_t kTargetOther = -2;
constexpr int32_t kTargetAll = -3;
constexpr int32_t kTargetNoone = -4;
constexpr int32_t kTargetGlobal = -5;
constexpr int32_t kTargetGlobalOrSelf = -6;
constexpr int32_t kTargetLocal = -7;
constexpr int32_t kFirstInstanceId = 100000;

// Cleared by every by-target read, set when a read found no instance (the interpreter reads it).
extern bool VariableNotFound;

// By id on one object (built-in ids below 10000 on self as an instance).
bool Variable_GetValue(QXObjectBase* self, int32_t id, int32_t arrayIndex, Value* out);
// A read-only built-in variable gives false and changes nothing.
bool Variable_SetValue(QXObjectBase* self, int32_t id, int32_t arrayIndex, Value* value);

// By target: -3 all, 0 to 99999 an object index, 100000 and above an instance id.
bool Variable_GetValueOfTarget(int32_t target, int32_t id, int32_t arrayIndex, Value* out);
bool Variable_GetValueOfObject(int32_t objectIndex, int32_t id, int32_t arrayIndex, Value* out);
bool Variable_GetValueOfInstanceId(int32_t instanceId, int32_t id, int32_t arrayIndex, Value* out);
// Raises "Unable to find any instance for object index '%d'" when no instance took the value.
bool Variable_SetValueOfTarget(int32_t target, int32_t id, int32_t arrayIndex, Value* value);
// Bare slot numbers of the compiled game: true whenever an instance was found.
bool Variable_GetSlotOfTarget(int32_t target, int32_t slot, int32_t arrayIndex, Value* out);
// Never reports; true for -3 and every target of 0 and above.
bool Variable_SetSlotOfTarget(int32_t target, int32_t slot, int32_t arrayIndex, Value* value);
const char* Variable_GetTargetObjectName(int32_t target);

// Globals (ids 100000 + slot on the global object).
bool Variable_GetGlobal(int32_t id, int32_t arrayIndex, Value* out);
void Variable_SetGlobal(int32_t id, int32_t arrayIndex, Value* value);

// The scope chain of the script-object runtime: the global object at its root, further scopes
// pushed in front of it (references of scope -11).
void Variable_PushScope(QXObjectBase* scope);
void Variable_PopScope();
QXObjectBase* Variable_ScopeHead();
// The first object of the chain from its head that holds a set value under id (slot, else a
// variable of that name); an accessor property answers through its getter; else a built-in of
// that name as a function object.
bool Variable_GetInScope(int32_t id, int32_t arrayIndex, Value* out);
// Writes where the variable is held, else on the head object; an accessor takes it through its
// setter.
void Variable_SetInScope(int32_t id, int32_t arrayIndex, Value* value);
// Removes the first holder's value when its flags allow (bit 2); true also when none holds it.
bool Variable_DeleteInScope(int32_t id, int32_t arrayIndex);

// The global object, made at load with as many slots as the larger of the two counts, and the
// number of global variables a saved game carries. Replaces (and frees) any earlier one.
void Variable_CreateGlobalObject(int32_t globalCount, int32_t instanceCount);
QXObjectBase* Variable_GlobalObject();
int32_t Variable_GlobalCount();

// Saved games -----------------------------------------------------------------------------------
// Variables made at run time sit in slots past the counts the game declares, and a run gives
// those slots out in the order it first names the variables: a saved game keeps them by name.
struct NamedValue {
  std::string name;
  Value value = Value::MakeUndefined();  // owned
};
struct NamedValues {
  NamedValues() = default;
  ~NamedValues();
  NamedValues(NamedValues&& other) noexcept : entries(std::move(other.entries)) { other.entries.clear(); }
  NamedValues(const NamedValues&) = delete;
  NamedValues& operator=(const NamedValues&) = delete;
  std::vector<NamedValue> entries;
};
// Whether the object holds a set value in a named slot from firstSlot on.
bool Variable_HasRunTimeSlots(const QXObjectBase* object, int32_t firstSlot);
// The object's set, named slots from firstSlot on: an s32 count, then each name (a string item)
// and its value.
bool Variable_WriteRunTimeSlots(IBuffer* buffer, const QXObjectBase* object, int32_t firstSlot);
// Reads such a list; false for a short or damaged one.
bool Variable_ParseRunTimeSlots(IBuffer* buffer, NamedValues* out);
// Each value goes to the slot of its name on the object, the name given an id first when this run
// has not named it yet; the list is left empty.
void Variable_ApplyRunTimeSlots(QXObjectBase* object, NamedValues* values);

// The global block: the count, each global, the flags, and with runTime the globals made at run
// time (Variable_WriteRunTimeSlots from the global count on).
bool Variable_WriteGlobals(IBuffer* buffer, bool runTime = false);
// A global-variable block read into plain values, before anything of the game changes.
struct SavedGlobals {
  SavedGlobals() = default;
  ~SavedGlobals();
  SavedGlobals(const SavedGlobals&) = delete;
  SavedGlobals& operator=(const SavedGlobals&) = delete;
  std::vector<Value> values;   // owned until applied
  std::vector<uint8_t> flags;
  NamedValues runTime;         // globals made at run time
  bool countDiffers = false;   // the block holds another number of globals than the game
};
// False for a short or damaged block (every count is checked against the bytes left) and for one
// whose global count differs from the game's (countDiffers set).
bool Variable_ParseGlobals(IBuffer* buffer, SavedGlobals* out, bool runTime = false);
// The parsed values replace the globals and the flags; the record is left empty.
void Variable_ApplyGlobals(SavedGlobals* saved);
// Both in one: "Save game format has changed" for another global count; false when nothing was
// applied.
bool Variable_ReadGlobals(IBuffer* buffer);

// Global flags (scope -6 of the interpreter).
uint8_t Variable_GetGlobalFlag(int32_t id);
void Variable_PrepareGlobalFlags();
int32_t Variable_GlobalFlagCount();
// At shutdown: the built-in variable table and the flag array.
void Variable_FreeBuiltins();

// Test hook: the global object, flags and counts back to their start state.
void Variable_Reset();
