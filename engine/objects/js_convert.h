// The language's conversions and comparisons over the engine's Value: ToBoolean, ToObject,
// ToPrimitive (with the default-value protocol), ToString, ToNumber with its text grammar,
// ToInteger, ToInt32, ToUint32, strict and abstract equality, the relational comparison and
// typeof. Result codes: 0 success, 1 failed without an exception, 2 an exception is in flight.
#pragma once

#include <cstdint>

#include "engine/core/script_object.h"
#include "engine/core/value.h"

bool JS_ToBoolean(const Value* value);
int F_JS_ToObject(Value* result, const Value* value);
int JS_ObjectFromValue(Value* result, const Value* value);
int JS_CopyIfObject(Value* result, const Value* value);
// hint: 1 string; 0, 7 and 10 number; anything else none.
int F_JS_ToPrimitive(Value* result, const Value* value, uint32_t hint);
int JS_Object_DefaultValue(QXObjectBase* object, Value* result, uint32_t hint);
int JS_ToString(Value* result, const Value* value);
int JS_ToNumber(Value* result, const Value* value);
double JS_ToInteger(const Value* value);
int JS_ToUint32(Value* result, const Value* value);
int JS_ToInt32(Value* result, const Value* value);
// The number of a text by the language's grammar (NaN when it is none).
double JS_StringToNumber(const char* text);

bool JS_IsNotFinite(double d);
bool JS_IsWhiteSpace(uint32_t codePoint);
bool JS_IsHexDigit(int c);
int JS_HexDigitValue(int c);

bool JS_StrictEquals(const Value* a, const Value* b);
// The payload of result becomes 1 or 0.
int JS_AbstractEquals(Value* result, const Value* a, const Value* b);
// x < y: result the real 1 or 0, or undefined.
int JS_AbstractRelationalComparison(Value* result, const Value* x, const Value* y, bool leftFirst);
// The typeof text of a value.
const char* JS_TypeOf(const Value* value);

// A wrapper object of a primitive (Number, String or Boolean) holding it as
// "[[PrimitiveValue]]"; a String wrapper also keeps its UTF-16 form and "length".
void JS_NewPrimitiveWrapper(Value* result, const Value* primitive);
