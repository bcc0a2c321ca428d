// The Array constructor and the Array prototype's functions. The generic ones ("pop", "push",
// "reverse", "shift", "slice", "splice", "join", "toLocaleString") work through properties named
// by decimal indices; "sort", the iteration functions, "indexOf", "lastIndexOf" and "unshift"
// work on the element store of this, and throw a TypeError "NoMessage" for a this without one.
#pragma once

#include <cstdint>

#include "engine/core/value.h"

class CInstance;

// Set-up: the Array prototype (class "[[Array]]", so no Array itself) and the constructor, on the
// global object as "Array".
void JS_SetupArray();

// The Array routine, called or constructed alike: one argument makes that many holes (a RangeError
// "Invalid array length" past 16,777,216); any other count makes the arguments the elements.
void JS_ArrayConstructor(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_Array_IsArray(Value& result, CInstance* self, CInstance* other, int argc, Value* args);

// A sort comparison: negative, 0 or positive, or kJSSortFailed (a conversion or call failed
// without an exception) or kJSSortThrew (an exception is in flight).
constexpr int kJSSortThrew = -4;
constexpr int kJSSortFailed = -5;
using JSSortComparison = int (*)(const Value* context, const Value* a, const Value* b);
int JS_DefaultCompare(const Value* context, const Value* a, const Value* b);
int JS_UserCompare(const Value* comparison, const Value* a, const Value* b);
// A conversion's result code as a sort code: 1 failed, 2 threw, anything else 0.
int JS_SortErrorCode(int conversionResult);
// Sorts elements[low..high] in place around the middle element, the left part before the right,
// on a work stack of its own (no recursion); 0, or the first error code of a comparison.
int JS_PartitionSort(Value* elements, int64_t low, int64_t high, const Value* context, JSSortComparison comparison);
