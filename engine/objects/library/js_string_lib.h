// String: the constructor, String objects (the wrappers ToObject makes of string primitives) and
// the prototype's functions. Texts are the engine's zero-terminated UTF-8; positions the language
// sees count UTF-16 code units (through C_UTF16String), while concat, localeCompare, replace and
// split work on the UTF-8 bytes (a multi-byte character can be cut apart by split and replace).
// There are no regular expressions: replace and split take their pattern as a plain text, match,
// search and the locale case maps throw "unimplemented function".
#pragma once

#include <cstdint>

#include "engine/core/script_object.h"
#include "engine/core/value.h"

class CInstance;

// concat and replace (whose results scripts can multiply: "$`" repeats the text before the match)
// refuse a result longer than this with a console line and a RangeError, before building it.
// The other functions' results are bounded by their inputs.
constexpr int64_t kJSMaxStringBytes = int64_t(1) << 26;

// A String object lists its indices (one enumerable placeholder property per code unit) up to
// this many units: an entry per unit would otherwise let one long text make entries many times
// its size at every method call on it (a call on a primitive wraps it). Past the cap the indices still read
// (through the hook) but are not enumerated, and a console line says so (once per set-up).
constexpr int32_t kJSMaxStringPlaceholders = int32_t(1) << 16;

// Step 5 of the library's set-up: the String prototype, the constructor with fromCharCode, and
// the global "String".
void JS_SetupString();

// The String constructor's "[[Construct]]", also the wrapper F_JS_ToObject makes (one argument).
void JS_NewStringObject(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
// The "[[GetOwnProperty]]" hook of String objects: own properties, then the code unit of a
// canonical index ("0", "1", ... only) as a one-unit string with flags 1.
void JS_StringGetOwnProperty(QXObjectBase* object, Value* result, const char* name);
// The one-unit string at index of a String object ("" out of range).
void JS_StringCharAt(QXObjectBase* object, Value* result, double index);
// ToUint16: the low 16 bits of the number truncated toward zero (0 for NaN, the infinities and
// magnitudes of 2^63 and more).
double JS_ToUint16(const Value* value);

// The natives (built-in handler signature; this is JS_CurrentThis()).
void JS_StringCall(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_StringFromCharCode(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_String_ToString(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_String_CharAt(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_String_CharCodeAt(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_String_Concat(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_String_IndexOf(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_String_LastIndexOf(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_String_LocaleCompare(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_String_Replace(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_String_Slice(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_String_Split(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_String_Substring(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_String_ToLowerCase(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_String_ToUpperCase(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_String_Trim(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
