// Arrays and Arguments objects: their elements live in an element store (a second object in
// slot 1 whose slots are the elements), addressed by index names (digits only) or by a key
// Value; array-style writes whose key is no element index become keyed entries.
#pragma once

#include <cstdint>

#include "engine/core/function_table.h"
#include "engine/core/script_object.h"
#include "engine/core/value.h"

class CInstance;

// An element store never grows past this many elements: a write beyond it throws the RangeError
// "Invalid array length".
constexpr int64_t kJSMaxArrayElements = 16777216;

// A non-empty name of the digits 0-9 only; its decimal value (saturating) in *index.
bool JS_IndexName(const char* name, int64_t* index);
// The element store in slot 1, null when there is none.
QXObjectBase* JS_ElementStore(QXObjectBase* object);
// A new element store of count unset elements.
QXObjectBase* JS_NewElementStore(int32_t count);

bool JS_GetIndexedProperty(const Value* object, const Value* key, Value* result);
void JS_PutIndexedProperty(const Value* object, const Value* key, const Value* value);
// False for a negative index, and (after the RangeError) past kJSMaxArrayElements.
bool JS_SetArrayElement(QXObjectBase* store, int64_t index, const Value* value);

void JS_ArrayGetOwnProperty(QXObjectBase* array, Value* result, const char* name);
int JS_ArrayDefineOwnProperty(QXObjectBase* array, const char* name, const Value* descriptor, bool throwFlag);
void JS_ArrayPutByName(QXObjectBase* array, const Value* value, const char* name);
void JS_ArgumentsGetOwnProperty(QXObjectBase* object, Value* result, const char* name);
void JS_ArgumentsPutByName(QXObjectBase* object, const Value* value, const char* name);

// The natives of an Array's "length" (built-in handler signature).
void JS_ArrayLengthGetter(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_ArrayLengthSetter(Value& result, CInstance* self, CInstance* other, int argc, Value* args);

// Room for capacity elements in a store (new room unset, the count unchanged); false (after the
// RangeError "Invalid array length") past kJSMaxArrayElements.
bool JS_ReserveElements(QXObjectBase* store, int64_t capacity);

// An accessor record of two natives, both function objects of length 0 (either may be null).
QXObjectBase* JS_MakeNativeAccessor(BuiltinHandler getter, BuiltinHandler setter);

// A new Array: the Array prototype, the hooks, "length", its companion object in slot 0 and its
// element store in slot 1 holding count elements: copies of values with flags 7, or holes when
// values is null.
void JS_NewArray(Value* result, int32_t count, const Value* values);
