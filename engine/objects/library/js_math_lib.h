// Math: its eight constants and eighteen functions over the C library's, with round's ties to
// even through a 32-bit integer (NaN and anything outside giving -2147483648), pow's table of
// special cases in its order, max and min keeping the earlier of equal values, and random from
// the process-wide generator (rand() / 32767, so 1 itself can come).
#pragma once

#include "engine/core/value.h"

class CInstance;

// Step 6 of the library's set-up: the Math object and the global "Math".
void JS_SetupMath();

// The pure parts of round and pow (the natives convert their arguments and call these).
double JS_MathRound(double x);
double JS_MathPow(double x, double y);

// The natives (built-in handler signature).
void JS_Math_Abs(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_Math_Acos(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_Math_Asin(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_Math_Atan(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_Math_Atan2(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_Math_Ceil(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_Math_Cos(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_Math_Exp(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_Math_Floor(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_Math_Log(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_Math_Max(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_Math_Min(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_Math_Random(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_Math_Pow(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_Math_Round(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_Math_Sin(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_Math_Sqrt(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void JS_Math_Tan(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
