// The script language's numbers: random draws, rounding, powers and logarithms, trigonometry in
// radians and degrees, aggregates, plane geometry and the real-comparison epsilon. The handful that
// compiled game code calls most are also offered as direct numeric entries that skip the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/core/function_table.h"
#include "engine/core/value.h"

// π rounded to single precision and widened: every degree/radian conversion uses it.
constexpr double kPiSingle = static_cast<double>(static_cast<float>(3.14159265358979323846));
static_assert(kPiSingle == 3.1415927410125732);
// Trigonometric results of smaller single-precision magnitude become exactly 0.
constexpr float kTrigSnapLimit = 0.00001f;
// Lengthdir results whose fraction is smaller than this snap to their integer part.
constexpr float kLengthdirSnapLimit = 0.0001f;

// The 64-bit integer draw (two generator outputs): 0 to |n| - 1 carrying the sign of n.
int64_t Random_Int64(int64_t n);
// Reseeds the generator from the clock; returns the new seed.
int32_t Math_Randomize();
// Tests: a fixed seed that randomize takes in place of the clock's (nullopt: the clock again).
void Math_SetRandomizeSeedForTests(std::optional<int32_t> seed);

// Direct entries for compiled code.
double Math_Random(double x);
double Math_RandomRange(double a, double b);
int64_t Math_IRandom(int32_t n);
int32_t Math_IRandomRange(int32_t a, int32_t b);
double Math_Abs(double x);
// Screen angle in degrees from 0 up to 360 (0 right, 90 up, y grows downward).
float Math_PointDirection(float x1, float y1, float x2, float y2);
// point_distance of two points: the length of (x2 - x1, y2 - y1) in single precision.
float Math_PointDistance(float x1, float y1, float x2, float y2);
float Math_LengthdirX(float length, float direction);
float Math_LengthdirY(float length, float direction);
// Release what result held, then copy the winning argument into it (strings and arrays shared).
Value* Math_Min(Value* result, int argc, Value** args);
Value* Math_Max(Value* result, int argc, Value** args);
Value* Math_Choose(Value* result, int argc, Value** args);

// One row of a registration table: the name, handler, argument count (-1 any) and flag byte.
struct BuiltinRegistration {
  const char* name;
  BuiltinHandler handler;
  int32_t argumentCount;
  bool flag;
  bool readsArgumentsOnly = false;  // the handler never writes its arguments
};
// Adds every row of a table to the built-in function table, in order.
template <size_t N>
void Builtins_AddAll(const BuiltinRegistration (&table)[N]) {
  for (const BuiltinRegistration& r : table) {
    const int32_t count = Function_Add(r.name, r.handler, r.argumentCount, r.flag);
    if (r.readsArgumentsOnly) Function_SetReadsArgumentsOnly(count - 1);
  }
}

// Registers the type-test, array, math, random, string and conversion built-ins, in the order
// that fixes their table indexes.
void RegisterMathFunctions();
