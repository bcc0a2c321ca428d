// Number: the constructor with its constants, Number objects (the wrappers ToObject makes of
// numbers) and the prototype's formatting: toString with a radix from the digit generators in a
// 1280-byte text, toFixed, toExponential and toPrecision through the C library's "%.*f", "%.*e"
// and "%.*g".
#pragma once

#include "engine/core/value.h"

class CInstance;

// The radix text's buffer: digits past it are cut (0.5 in base 3 never ends).
constexpr int kJSRadixTextBytes = 1280;

// Step 9 of the library's set-up: the Number prototype, the constructor and the global "Number".
void JS_SetupNumber();

// The Number constructor's "[[Construct]]", also the wrapper F_JS_ToObject makes (one argument).
void JS_NewNumberObject(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
// The text of x in radix 2..36 (x finite): sign, integer digits, "." and fraction digits, cut at
// the buffer's end (text holds kJSRadixTextBytes bytes, the last a zero).
void JS_NumberRadixText(double x, int radix, char* text);

// The natives (built-in handler signature; this is JS_CurrentThis()).
void JS_NumberCall(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_Number_ToString(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_Number_ToLocaleString(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_Number_ValueOf(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_Number_ToFixed(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_Number_ToExponential(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_Number_ToPrecision(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
