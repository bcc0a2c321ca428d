// The native routines of the standard library and what every library object is built from:
// function objects of natives, the routine of entries without an implementation, the global
// functions (isNaN, isFinite, parseInt, parseFloat), the digit generators of Number's radix
// texts, the sign test of Math's pow and the process-wide rand() generator behind Math.random.
//
// A native has the built-in handler signature; its receiver ("this") is JS_CurrentThis(), and
// an argument position at or past the count reads as undefined (JS_Arg).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/function_table.h"
#include "engine/core/script_object.h"
#include "engine/core/value.h"

class CInstance;

using JSNative = BuiltinHandler;

// Argument i, or undefined when the call passed fewer.
const Value* JS_Arg(int argc, const Value* args, int i);

// A function object of a native: a plain object of the runtime's slot count with, in this order
// and with flags 0, "[[Prototype]]" (the Function prototype), "[[Class]]" "Function",
// "[[Extensible]]" 1, "[[Call_Cpp]]", "[[HasInstance]]", "[[Construct]]" (JS_NewObject, only
// when constructible) and "length".
QXObjectBase* JS_MakeNativeFunction(JSNative routine, int32_t length, bool constructible = false);
// Adds a function object of the native to object under name with the flags (6 for library
// methods); gives the function object.
QXObjectBase* JS_AddNative(QXObjectBase* object, const char* name, JSNative routine, int32_t length,
                           uint32_t flags = 6);
// Adds a plain value to object under name with the flags.
void JS_AddValue(QXObjectBase* object, const char* name, const Value* value, uint32_t flags);

// The routine of every entry without an implementation: a ReferenceError "unimplemented function".
void JS_UnimplementedFunction(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
// Does nothing (the result stays as the caller left it).
void JS_EmptyNative(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
// Sets the result undefined.
void JS_ReturnUndefined(Value& result, CInstance* self, CInstance* other, int argc, Value* args);

// Object.prototype.toString: "[object " + this's own class + "]" ("Object" for an object
// without one).
void JS_Object_ToString(Value& result, CInstance* self, CInstance* other, int argc, Value* args);

// The global functions.
void JS_Global_isNaN(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_Global_isFinite(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_Global_parseInt(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_Global_parseFloat(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
// The white space parseInt and parseFloat skip (trim's set: no vertical tab).
bool JS_IsTrimSpace(uint32_t codePoint);

// Digit texts of Number's toString with a radix (2..36): the integer part of x >= 0 (at least
// one digit), and the fraction digits of 0 <= x < 1 (none for 0). At most size - 1 digits are
// written, always zero-terminated; the count written is returned.
int32_t JS_IntegerDigits(double x, int32_t radix, char* text, size_t size);
int32_t JS_FractionDigits(double x, int32_t radix, char* text, size_t size);
// True for +0, positive numbers and NaNs whose sign bit is clear.
bool JS_SignBitClear(double d);

// The C library's generator as every platform of this runner has it: state = state * 214013 +
// 2531011, the draw bits 16..30 of the state (0 to 32767). One state for the process; the
// runner seeds it with 2101988 at start.
constexpr int32_t kJSRandMax = 32767;
void JS_SeedRandom(uint32_t seed);
int32_t JS_Random();
// Math.random's value: JS_Random() / 32767 (1 itself can come up).
double JS_RandomReal();
