// Math and random built-ins and their direct entries for compiled code.
#include "engine/core/math_builtins.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/function_table.h"
#include "engine/core/random.h"
#include "engine/core/runtime_error.h"
#include "engine/core/string_builtins.h"
#include "engine/core/type_builtins.h"

namespace {

// Single precision ---------------------------------------------------------------
float Single(double v) { return static_cast<float>(v); }

// A trigonometric result, rounded to single precision, with tiny magnitudes made exactly 0.
double SnapTrig(double v) {
  // Rounding comes before the comparison, so the limit is tested on the single-precision result. A
  // not-a-number fails the comparison and passes through unchanged.
  const float f = Single(v);
  return std::fabs(f) < kTrigSnapLimit ? 0.0 : static_cast<double>(f);
}

// The literal 180.0 makes the division a double one, and the result is rounded to single
// afterwards. Regrouping the factors could change the last digit of every degree-based function.
float DegreesToRadians(float degrees) { return Single(degrees * kPiSingle / 180.0); }
float RadiansToDegrees(float radians) { return Single(radians * 180.0 / kPiSingle); }

// Lengthdir results just beyond an integer (away from zero) snap to that integer.
float SnapLengthdir(float v) {
  // Truncation goes toward zero, which makes the snap one-sided: a value just above 3 is measured
  // against 3, one just below 3 against 2. Tiny values of either sign are measured against 0.
  const float whole = std::trunc(v);
  return std::fabs(v - whole) < kLengthdirSnapLimit ? whole : v;
}

// The argument that wins a comparison of numbers; on ties the earliest. -1 for no arguments.
int ExtremeIndex(int argc, Value* args, bool largest) {
  // Starting at -1 lets the first argument in unconditionally; after that only a strict win
  // replaces it, so (3, 1, 1) gives index 1 for the smallest. A not-a-number in first place is
  // never beaten, and in a later place never wins.
  int best = -1;
  double bestNumber = 0;
  for (int i = 0; i < argc; ++i) {
    const double n = GetArgReal(args, i);
    if (best < 0 || (largest ? n > bestNumber : n < bestNumber)) {
      best = i;
      bestNumber = n;
    }
  }
  return best;
}

// The winner (or real 0 without arguments) copied into result.
void CopyArgument(Value* result, Value* args, int index) {
  if (index < 0) {
    result->SetReal(0);
    return;
  }
  // The winning value itself is assigned, not the number it was compared by. Min and max can
  // therefore answer something other than a real, unlike mean and median.
  result->Assign(&args[index]);
}

// The direct entries get pointers; the shared code reads a contiguous block, as handlers do.
// The copies are bitwise and borrow the arguments' references.
std::vector<Value> Borrow(int argc, Value** args) {
  // A count of zero or less gives an empty block. Dropping the block must release nothing: Value
  // leaves releasing to explicit calls, as ScopedValue's destructor shows, and a release here
  // would take away references the caller still owns.
  std::vector<Value> block(static_cast<size_t>(argc > 0 ? argc : 0));
  for (int i = 0; i < argc; ++i) std::memcpy(&block[size_t(i)], args[i], sizeof(Value));
  return block;
}

// Handlers -----------------------------------------------------------------------
#define MATH_HANDLER(name)                                                                         \
  void name([[maybe_unused]] Value& result, CInstance*, CInstance*, [[maybe_unused]] int argc, \
            [[maybe_unused]] Value* args)

// Every handler but math_set_epsilon answers a real, so one that stops at an error leaves 0.
void SetResult(Value& result, double v) { result.SetReal(v); }

MATH_HANDLER(F_Random) { SetResult(result, Math_Random(GetArgReal(args, 0))); }
MATH_HANDLER(F_RandomRange) { SetResult(result, Math_RandomRange(GetArgReal(args, 0), GetArgReal(args, 1))); }

// irandom's bounds: 0 to n inclusive, also for negative n.
int64_t IRandom(int64_t n) {
  // The sign of the range picks the side of zero: n = 5 draws with range 6 and gives 0 to 5, n =
  // -5 draws with range -6 and gives -5 to 0. The step is done unsigned because signed overflow
  // would be undefined.
  const int64_t range = n >= 0 ? int64_t(uint64_t(n) + 1) : int64_t(uint64_t(n) - 1);
  return Random_Int64(range);
}
// From the smaller to the larger bound, both inclusive (the sum wraps like the machine's).
int64_t IRandomRange(int64_t a, int64_t b) {
  // Bounds may come in either order: (7, 3) gives low 3 and range 5, so a draw of 0 to 4 lands on
  // 3 to 7. Equal bounds give range 1, whose only draw is 0.
  const int64_t low = std::min(a, b), high = std::max(a, b);
  return int64_t(uint64_t(low) + uint64_t(Random_Int64(int64_t(uint64_t(high) - uint64_t(low) + 1))));
}

// The draw is a 64-bit integer but the answer is a real, so results beyond 2^53 are rounded to the
// nearest double.
MATH_HANDLER(F_IRandom) { SetResult(result, double(IRandom(GetArgInt64(args, 0)))); }
MATH_HANDLER(F_IRandomRange) { SetResult(result, double(IRandomRange(GetArgInt64(args, 0), GetArgInt64(args, 1)))); }
MATH_HANDLER(F_RandomUseOldVersion) {
  result.SetReal(0);
  Random_UseOldVersion(GetArgInt32(args, 0) > 0);
}
MATH_HANDLER(F_RandomSetSeed) {
  result.SetReal(0);
  Random_SetSeed(GetArgInt32(args, 0));
}
// The seed is shown as unsigned: a stored -1 reads as 4294967295.
MATH_HANDLER(F_RandomGetSeed) { SetResult(result, double(uint32_t(Random_GetSeed()))); }
MATH_HANDLER(F_Randomize) { SetResult(result, double(Math_Randomize())); }

MATH_HANDLER(F_Abs) { SetResult(result, Math_Abs(GetArgReal(args, 0))); }
MATH_HANDLER(F_Round) {
  // Ties go to the even neighbour (the default rounding mode); outside 32 bits the lowest value.
  const double r = std::nearbyint(GetArgReal(args, 0));
  // So 2.5 gives 2, 3.5 gives 4 and 3000000000 gives -2147483648. The range is tested before the
  // cast because converting an out-of-range double to int32 is undefined; a not-a-number fails
  // both tests and takes the lowest value too.
  SetResult(result, r >= -2147483648.0 && r <= 2147483647.0 ? double(int32_t(r)) : -2147483648.0);
}
MATH_HANDLER(F_Floor) { SetResult(result, std::floor(GetArgReal(args, 0))); }
MATH_HANDLER(F_Ceil) { SetResult(result, std::ceil(GetArgReal(args, 0))); }
MATH_HANDLER(F_Sign) {
  const double x = GetArgReal(args, 0);
  SetResult(result, x > 0 ? 1.0 : x < 0 ? -1.0 : 0.0);
}
MATH_HANDLER(F_Frac) {
  const double x = GetArgReal(args, 0);
  // The fraction keeps the sign of the argument: -2.75 gives -0.75.
  SetResult(result, x - std::trunc(x));
}
MATH_HANDLER(F_Sqrt) {
  result.SetReal(0);
  const double x = GetArgReal(args, 0);
  // The report is non-fatal, so execution returns here and the 0 set above stays as the answer. A
  // not-a-number is not below 0 and goes on to std::sqrt.
  if (x < 0) {
    ReportError("Cannot apply sqrt to negative number.", false);
    return;
  }
  SetResult(result, std::sqrt(x));
}
MATH_HANDLER(F_Sqr) {
  const double x = GetArgReal(args, 0);
  SetResult(result, x * x);
}
MATH_HANDLER(F_Exp) { SetResult(result, std::exp(GetArgReal(args, 0))); }
// No range check as in sqrt: 0 gives negative infinity and a negative number gives not-a-number,
// without a report.
MATH_HANDLER(F_Ln) { SetResult(result, std::log(GetArgReal(args, 0))); }
// A quotient of natural logarithms can differ from std::log2 in the last digit, so exchanging the
// two may change results.
MATH_HANDLER(F_Log2) { SetResult(result, std::log(GetArgReal(args, 0)) / std::log(2.0)); }
MATH_HANDLER(F_Log10) { SetResult(result, std::log10(GetArgReal(args, 0))); }
// The base comes first: logn(2, 8) is log 8 over log 2, about 3.
MATH_HANDLER(F_Logn) {
  const double n = GetArgReal(args, 0);
  const double x = GetArgReal(args, 1);
  SetResult(result, std::log(x) / std::log(n));
}
MATH_HANDLER(F_Power) {
  const double x = GetArgReal(args, 0);
  const double n = GetArgReal(args, 1);
  SetResult(result, std::pow(x, n));
}
// Computed in double from the full argument, unlike DegreesToRadians, which takes and returns
// single precision. Only the value of pi is the shared single one.
MATH_HANDLER(F_DegToRad) { SetResult(result, GetArgReal(args, 0) * kPiSingle / 180.0); }
MATH_HANDLER(F_RadToDeg) { SetResult(result, GetArgReal(args, 0) * 180.0 / kPiSingle); }

// Trigonometry ---------------------------------------------------------------------
MATH_HANDLER(F_Sin) { SetResult(result, SnapTrig(std::sin(double(GetArgFloat(args, 0))))); }
MATH_HANDLER(F_Cos) { SetResult(result, SnapTrig(std::cos(double(GetArgFloat(args, 0))))); }
MATH_HANDLER(F_Tan) { SetResult(result, SnapTrig(std::tan(double(GetArgFloat(args, 0))))); }
// The degree variants round twice: once when the angle becomes single-precision radians, and again
// when SnapTrig narrows the sine.
MATH_HANDLER(F_DSin) { SetResult(result, SnapTrig(std::sin(double(DegreesToRadians(GetArgFloat(args, 0)))))); }
MATH_HANDLER(F_DCos) { SetResult(result, SnapTrig(std::cos(double(DegreesToRadians(GetArgFloat(args, 0)))))); }
MATH_HANDLER(F_DTan) { SetResult(result, SnapTrig(std::tan(double(DegreesToRadians(GetArgFloat(args, 0)))))); }

// The inverse sine or cosine in radians, or nothing (after the non-fatal report) outside -1..1.
bool InverseTrig(Value& result, Value* args, bool sine, bool degrees) {
  result.SetReal(0);
  const float x = GetArgFloat(args, 0);
  if (x < -1.0f || x > 1.0f) {
    ReportError(sine ? "Error in function arcsin()." : "Error in function arccos().", false);
    return false;
  }
  // The angle is narrowed to single before the conversion to degrees, so the degree variants start
  // from the same radians that the plain ones answer.
  const float r = Single(sine ? std::asin(double(x)) : std::acos(double(x)));
  SetResult(result, SnapTrig(degrees ? RadiansToDegrees(r) : r));
  return true;
}
MATH_HANDLER(F_ArcSin) { InverseTrig(result, args, true, false); }
MATH_HANDLER(F_ArcCos) { InverseTrig(result, args, false, false); }
MATH_HANDLER(F_DArcSin) { InverseTrig(result, args, true, true); }
MATH_HANDLER(F_DArcCos) { InverseTrig(result, args, false, true); }
MATH_HANDLER(F_ArcTan) { SetResult(result, SnapTrig(std::atan(double(GetArgFloat(args, 0))))); }
MATH_HANDLER(F_DArcTan) { SetResult(result, SnapTrig(RadiansToDegrees(Single(std::atan(double(GetArgFloat(args, 0))))))); }
// The y argument comes first, and y is not flipped as it is in Math_PointDirection: (1, 0) gives a
// positive quarter turn.
float ArcTan2(Value* args) {
  const float y = GetArgFloat(args, 0);
  const float x = GetArgFloat(args, 1);
  return Single(std::atan2(double(y), double(x)));
}
MATH_HANDLER(F_ArcTan2) { SetResult(result, SnapTrig(ArcTan2(args))); }
MATH_HANDLER(F_DArcTan2) { SetResult(result, SnapTrig(RadiansToDegrees(ArcTan2(args)))); }

// Aggregates -------------------------------------------------------------------------
MATH_HANDLER(F_Min) { CopyArgument(&result, args, ExtremeIndex(argc, args, false)); }
MATH_HANDLER(F_Max) { CopyArgument(&result, args, ExtremeIndex(argc, args, true)); }
MATH_HANDLER(F_Mean) {
  double sum = 0;
  for (int i = 0; i < argc; ++i) sum += GetArgReal(args, i);
  SetResult(result, argc > 0 ? sum / argc : 0.0);
}
MATH_HANDLER(F_Median) {
  if (argc <= 0) {
    SetResult(result, 0);
    return;
  }
  std::vector<double> numbers(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) numbers[size_t(i)] = GetArgReal(args, i);
  // A not-a-number (a text that reads as none) sorts last, so the order stays a strict weak one.
  std::sort(numbers.begin(), numbers.end(),
            [](double a, double b) { return std::isnan(b) ? !std::isnan(a) : a - b < 0; });
  // An even count takes the upper of the two middle numbers rather than their average: 1, 2, 3, 4
  // gives index 2, which is 3.
  SetResult(result, numbers[size_t(argc / 2)]);
}
MATH_HANDLER(F_Choose) {
  if (argc <= 0) {
    SetResult(result, 0);
    return;
  }
  CopyArgument(&result, args, Random_Int(argc));
}
// The lower bound is applied first, so the upper one wins when they are crossed: clamp(5, 10, 3)
// rises to 10 and then drops to 3.
MATH_HANDLER(F_Clamp) {
  const double x = GetArgReal(args, 0);
  const double low = GetArgReal(args, 1);
  const double high = GetArgReal(args, 2);
  double v = x < low ? low : x;
  v = v > high ? high : v;
  SetResult(result, v);
}
MATH_HANDLER(F_Lerp) {
  const double a = GetArgReal(args, 0);
  const double b = GetArgReal(args, 1);
  const double t = GetArgReal(args, 2);
  // The amount t is not limited to 0..1: lerp(10, 20, 1.5) gives 25.
  SetResult(result, a + t * (b - a));
}

// Geometry and epsilon -------------------------------------------------------------------
// The single-precision length of a vector of n components.
float Length(const float* v, int n) {
  float sum = 0;
  for (int i = 0; i < n; ++i) sum += v[i] * v[i];
  return std::sqrt(sum);
}
// Distance between two points of n components given as (first point, second point).
void PointDistance(Value& result, Value* args, int n) {
  // Room for three components, so n may be at most 3. The second point starts at argument n, and
  // each coordinate is narrowed to single before the subtraction.
  float d[3];
  for (int i = 0; i < n; ++i) d[i] = GetArgFloat(args, n + i) - GetArgFloat(args, i);
  SetResult(result, Length(d, n));
}
MATH_HANDLER(F_PointDistance) { PointDistance(result, args, 2); }
MATH_HANDLER(F_PointDistance3D) { PointDistance(result, args, 3); }
MATH_HANDLER(F_PointDirection) {
  SetResult(result, Math_PointDirection(GetArgFloat(args, 0), GetArgFloat(args, 1), GetArgFloat(args, 2),
                                        GetArgFloat(args, 3)));
}
MATH_HANDLER(F_LengthdirX) { SetResult(result, Math_LengthdirX(GetArgFloat(args, 0), GetArgFloat(args, 1))); }
MATH_HANDLER(F_LengthdirY) { SetResult(result, Math_LengthdirY(GetArgFloat(args, 0), GetArgFloat(args, 1))); }

// x1*x2 + y1*y2 (+ z1*z2) in double precision, of two vectors of n components.
void DotProduct(Value& result, Value* args, int n) {
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += GetArgReal(args, i) * GetArgReal(args, n + i);
  SetResult(result, sum);
}
// The same divided by the product of the two single-precision lengths.
void DotProductNormalised(Value& result, Value* args, int n) {
  // Unlike DotProduct, the components are narrowed to single first, so that sum and lengths come
  // from the same numbers. For (3, 4) with itself this is 25 / (5 * 5) = 1. A vector of length
  // zero makes the division 0 / 0, a not-a-number. As above, n may be at most 3.
  float a[3], b[3];
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    a[i] = GetArgFloat(args, i);
    b[i] = GetArgFloat(args, n + i);
    sum += double(a[i]) * double(b[i]);
  }
  SetResult(result, sum / (double(Length(a, n)) * double(Length(b, n))));
}
MATH_HANDLER(F_DotProduct) { DotProduct(result, args, 2); }
MATH_HANDLER(F_DotProduct3D) { DotProduct(result, args, 3); }
MATH_HANDLER(F_DotProductNormalised) { DotProductNormalised(result, args, 2); }
MATH_HANDLER(F_DotProduct3DNormalised) { DotProductNormalised(result, args, 3); }

MATH_HANDLER(F_MathSetEpsilon) {
  const double e = GetArgReal(args, 0);
  // Anything outside 0 up to but excluding 1, or a not-a-number, is ignored and the old epsilon
  // stays. The result is not written in either case.
  if (e >= 0 && e < 1) ValueEpsilon = e;
}
MATH_HANDLER(F_MathGetEpsilon) { SetResult(result, ValueEpsilon); }
MATH_HANDLER(F_AngleDifference) {
  const float a = GetArgFloat(args, 0);
  const float b = GetArgFloat(args, 1);
  const float d = a - b;
  // The first remainder lies between -360 and 360, so adding 540 always makes it positive and the
  // second remainder cannot be negative. For a = 10, b = 350: -340, then 200, then 20. The answer
  // runs from -180 up to but excluding 180, so an exact half turn gives -180.
  float m = std::fmod(d, 360.0f);
  m = std::fmod(m + 540.0f, 360.0f);
  SetResult(result, m - 180.0f);
}

#undef MATH_HANDLER

// Registration -----------------------------------------------------------------------------
constexpr BuiltinRegistration kNumberBuiltins[] = {
    {"random", F_Random, 1, false, true},
    {"random_range", F_RandomRange, 2, false, true},
    {"irandom", F_IRandom, 1, false, true},
    {"irandom_range", F_IRandomRange, 2, false, true},
    {"random_use_old_version", F_RandomUseOldVersion, 1, false},
    {"random_set_seed", F_RandomSetSeed, 1, false},
    {"random_get_seed", F_RandomGetSeed, 0, false},
    {"randomize", F_Randomize, 0, false},
    {"abs", F_Abs, 1, false, true},
    {"round", F_Round, 1, false, true},
    {"floor", F_Floor, 1, false, true},
    {"ceil", F_Ceil, 1, false, true},
    {"sign", F_Sign, 1, false, true},
    {"frac", F_Frac, 1, false, true},
    {"sqrt", F_Sqrt, 1, false, true},
    {"sqr", F_Sqr, 1, false, true},
    {"exp", F_Exp, 1, false},
    {"ln", F_Ln, 1, false},
    {"log2", F_Log2, 1, false},
    {"log10", F_Log10, 1, false},
    {"sin", F_Sin, 1, false, true},
    {"cos", F_Cos, 1, false, true},
    {"tan", F_Tan, 1, false},
    {"arcsin", F_ArcSin, 1, false},
    {"arccos", F_ArcCos, 1, false},
    {"arctan", F_ArcTan, 1, false},
    {"arctan2", F_ArcTan2, 2, false, true},
    {"dsin", F_DSin, 1, false, true},
    {"dcos", F_DCos, 1, false, true},
    {"dtan", F_DTan, 1, false},
    {"darcsin", F_DArcSin, 1, false},
    {"darccos", F_DArcCos, 1, false},
    {"darctan", F_DArcTan, 1, false},
    {"darctan2", F_DArcTan2, 2, false, true},
    {"degtorad", F_DegToRad, 1, false},
    {"radtodeg", F_RadToDeg, 1, false},
    {"power", F_Power, 2, false, true},
    {"logn", F_Logn, 2, false},
    {"min", F_Min, -1, false, true},
    {"max", F_Max, -1, false, true},
    {"min3", F_Min, 3, false, true},
    {"max3", F_Max, 3, false, true},
    {"mean", F_Mean, -1, false, true},
    {"median", F_Median, -1, false, true},
    {"choose", F_Choose, -1, false},
    {"clamp", F_Clamp, 3, true, true},
    {"lerp", F_Lerp, 3, true, true},
};

// A table of its own because RegisterMathFunctions adds the string built-ins between the two. The
// number after each handler matches the arguments that handler reads, so change both together.
constexpr BuiltinRegistration kGeometryBuiltins[] = {
    {"point_distance", F_PointDistance, 4, false, true},
    {"point_direction", F_PointDirection, 4, false, true},
    {"lengthdir_x", F_LengthdirX, 2, false, true},
    {"lengthdir_y", F_LengthdirY, 2, false, true},
    {"point_distance_3d", F_PointDistance3D, 6, false, true},
    {"dot_product", F_DotProduct, 4, false},
    {"dot_product_normalised", F_DotProductNormalised, 4, false},
    {"dot_product_3d", F_DotProduct3D, 6, false},
    {"dot_product_3d_normalised", F_DotProduct3DNormalised, 6, false},
    {"math_set_epsilon", F_MathSetEpsilon, 1, false},
    {"math_get_epsilon", F_MathGetEpsilon, 0, false},
    {"angle_difference", F_AngleDifference, 2, false, true},
};

}  // namespace

// Random draws ------------------------------------------------------------------------------

int64_t Random_Int64(int64_t n) {
  // Both draws happen even when n is 0, so each call moves the generator on by the same two steps.
  // They are separate statements because the order of two calls within one expression is not
  // fixed, and a swap would change the sequence a seed gives.
  const uint64_t u1 = Random_Next();
  const uint64_t u2 = Random_Next();
  // The second draw supplies the high half with its top bit masked off, leaving a 63-bit number.
  const uint64_t r = ((u2 & 0x7FFFFFFFu) << 32) | u1;
  // |n| as an unsigned number, so the lowest 64-bit value has a magnitude too.
  const uint64_t magnitude = n < 0 ? 0 - uint64_t(n) : uint64_t(n);
  if (magnitude == 0) return 0;
  const uint64_t m = r % magnitude;
  // The result takes the sign of n and stays below it in magnitude: for n = -6, a remainder of 4
  // becomes -4.
  return n < 0 ? int64_t(0 - m) : int64_t(m);
}

namespace {
// While this holds a seed, Math_Randomize uses it instead of the clock, which makes runs
// repeatable; an empty optional restores the clock.
std::optional<int32_t> g_testSeed;
}  // namespace

void Math_SetRandomizeSeedForTests(std::optional<int32_t> seed) { g_testSeed = seed; }

int32_t Math_Randomize() {
  if (g_testSeed) return Random_SetSeed(*g_testSeed);
  // The clock in microseconds, counted from the clock's own epoch like the raw counter.
  const uint64_t t = uint64_t(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
  const uint32_t lo = uint32_t(t), hi = uint32_t(t >> 32);
  // Shifting the low word up by 16 carries the fast-changing microsecond bits into the upper half,
  // so close calls differ there too. A count of 1 gives 1 ^ 0 ^ 65536 = 65537.
  const uint32_t seed = (hi + lo) ^ uint32_t((t >> 16) & 0xFFFF) ^ (lo << 16);
  return Random_SetSeed(int32_t(seed));
}

double Math_Random(double x) { return Random_Real(1) * x; }

double Math_RandomRange(double a, double b) {
  // Sorting the bounds makes their order irrelevant. One number is drawn even when they are equal,
  // so the generator advances the same way for every pair.
  const double low = std::min(a, b), high = std::max(a, b);
  return low + Random_Real(1) * (high - low);
}

// The argument widens to 64 bits before IRandom adds 1, so even the largest 32-bit n cannot
// overflow.
int64_t Math_IRandom(int32_t n) { return IRandom(n); }

// The draw lies between two 32-bit bounds, so narrowing it back loses nothing.
int32_t Math_IRandomRange(int32_t a, int32_t b) { return int32_t(IRandomRange(a, b)); }

double Math_Abs(double x) { return std::fabs(x); }

// Geometry ------------------------------------------------------------------------------------

float Math_PointDistance(float x1, float y1, float x2, float y2) {
  const float d[2] = {x2 - x1, y2 - y1};
  return Length(d, 2);
}

float Math_PointDirection(float x1, float y1, float x2, float y2) {
  const float dx = x2 - x1;
  const float dy = y2 - y1;
  // Angles are for a y axis that grows downward: a target straight below gives 270 and one
  // straight above 90. Two equal points give 0.
  if (dx == 0) return dy > 0 ? 270.0f : dy < 0 ? 90.0f : 0.0f;
  const float d = RadiansToDegrees(Single(std::atan2(double(dy), double(dx))));
  // Turns the -180..180 angle of atan2 around into 0..360: (1, 1) is 45 and becomes 315, (1, -1)
  // is -45 and becomes 45. Subtracting from 0.0f, rather than negating, keeps a zero angle from
  // becoming negative zero.
  return d > 0 ? 360.0f - d : 0.0f - d;
}

float Math_LengthdirX(float length, float direction) {
  const float c = Single(std::cos(double(DegreesToRadians(direction))));
  return SnapLengthdir(c * length);
}

float Math_LengthdirY(float length, float direction) {
  const float s = Single(std::sin(double(DegreesToRadians(direction))));
  // Negated for the downward y axis: length 10 at direction 90 gives -10. The snap comes last, on
  // the finished product, so it acts on the length and not on the sine.
  return SnapLengthdir(-(s * length));
}

// Aggregates for compiled code ------------------------------------------------------------------

Value* Math_Min(Value* result, int argc, Value** args) {
  // The block has to live until CopyArgument is done, since the index refers to it. Sharing
  // ExtremeIndex with the min handler keeps ties and not-a-numbers the same for compiled code.
  std::vector<Value> block = Borrow(argc, args);
  CopyArgument(result, block.data(), ExtremeIndex(argc, block.data(), false));
  return result;
}

Value* Math_Max(Value* result, int argc, Value** args) {
  std::vector<Value> block = Borrow(argc, args);
  CopyArgument(result, block.data(), ExtremeIndex(argc, block.data(), true));
  return result;
}

Value* Math_Choose(Value* result, int argc, Value** args) {
  if (argc <= 0) {
    result->SetReal(0);
    return result;
  }
  // Compiled code carries the index through single precision and floors it.
  const int index = int(std::floor(float(Random_Int(argc))));
  // Nothing is compared here, so the chosen argument is assigned straight from its pointer without
  // a borrowed block.
  result->Assign(args[index]);
  return result;
}

// Registers more than this file's own tables: the type built-ins go first, and the string
// built-ins go between the number and geometry tables.
void RegisterMathFunctions() {
  TypeBuiltins_Register();
  Builtins_AddAll(kNumberBuiltins);
  StringBuiltins_Register();
  Builtins_AddAll(kGeometryBuiltins);
}
