// The Math object.
#include "engine/objects/library/js_math_lib.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/objects/js_convert.h"
#include "engine/objects/js_exception.h"
#include "engine/objects/js_object.h"
#include "engine/objects/library/js_library.h"
#include "engine/objects/library/js_natives.h"
#include "engine/objects/library/js_wrapper_lib.h"

namespace {

// Gives scripts the Math object: constants and functions that work on doubles. A native converts
// its arguments with Number, computes, and stores through SetReal; when a conversion fails, the
// exception is pending and the result is left untouched. JS_MathRound and JS_MathPow hold the
// rules that differ from the C library and can be called without script values. JS_SetupMath runs
// after the Object prototype and the global object exist, because it links to the one and
// registers on the other.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

void SetReal(Value& result, double d) {
  // The old value is released before it is overwritten, so a string or object in the slot is not
  // leaked.
  JS_Release(&result);
  result = Value::MakeReal(d);
}

// JS_ToNumber of an argument; false after an exception or the TypeError of a failed conversion.
bool Number(const Value* v, double* out) {
  Value n = Value::MakeReal(0);
  const int r = JS_ToNumber(&n, v);
  *out = n.Is(ValueKind::Real) ? n.real : kNaN;
  JS_Release(&n);
  // Tested before the code, so an exception raised by the conversion itself is not replaced by the
  // TypeError below.
  if (JS_ExceptionUnwinding()) return false;
  if (r != 0) {
    JS_ThrowTypeError("NoMessage");
    return false;
  }
  return true;
}

// The one-argument functions: NaN without argument, else fn of the converted first argument.
void Unary(Value& result, int argc, Value* args, double (*fn)(double)) {
  double x = kNaN;
  // Without an argument neither the conversion nor fn runs. Arguments after the first are ignored
  // and not converted.
  if (argc > 0 && !Number(&args[0], &x)) return;
  SetReal(result, argc > 0 ? fn(x) : kNaN);
}

// Integer-valued within a signed 32-bit integer (magnitudes of 2^31 and more are not), and odd.
bool Int32Valued(double v, bool* odd) {
  *odd = false;
  // Written as a negated range so that NaN, for which both comparisons are false, is rejected too.
  // The range also keeps the cast below defined.
  if (!(v > -2147483648.0 && v < 2147483648.0)) return false;
  const int32_t i = int32_t(v);
  // A fraction is lost in the cast and shows here: 2.5 becomes 2, which differs.
  if (double(i) != v) return false;
  *odd = (i & 1) != 0;
  return true;
}

}  // namespace

double JS_MathRound(double x) {
  const double low = std::floor(x);
  const double rest = x - low;
  // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5, with low -3 and rest 0.5,
  // gives -2.
  double r = rest < 0.5 ? low : rest > 0.5 ? low + 1 : (std::fmod(low, 2) == 0 ? low : low + 1);
  // NaN, the infinities and results outside 32 bits end here: 3e9 gives -2147483648.
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return -2147483648.0;
  // Going through an integer also turns a negative zero into plain 0.
  return double(int32_t(r));
}

double JS_MathPow(double x, double y) {
  if (std::isnan(y)) return kNaN;
  // Stands between the two NaN tests on purpose: a NaN base to the power 0 is 1, while a NaN
  // exponent has already given NaN.
  if (y == 0) return 1;
  if (std::isnan(x)) return kNaN;
  if (std::isfinite(y)) {
    bool odd = false;
    // Oddness decides the sign for the bases -Infinity and -0 below.
    const bool integer = Int32Valued(y, &odd);
    const bool oddInteger = integer && odd;
    if (x == kInfinity) return y > 0 ? kInfinity : 0.0;
    if (x == -kInfinity) {
      // For example the exponent 3 gives -Infinity and 2 gives Infinity; on the next line -3 gives
      // -0 and -2 gives 0.
      if (y > 0) return oddInteger ? -kInfinity : kInfinity;
      return oddInteger ? -0.0 : 0.0;
    }
    // == cannot tell 0 from -0, so the sign bit is asked. A negative zero goes on to the next
    // test, where an odd exponent keeps the sign: 3 gives -0 and -3 gives -Infinity.
    if (x == 0 && JS_SignBitClear(x)) return y > 0 ? 0.0 : kInfinity;
    if (x == 0) {
      if (y > 0) return oddInteger ? -0.0 : 0.0;
      return oddInteger ? -kInfinity : kInfinity;
    }
    if (x < 0 && !integer) return kNaN;
    return std::pow(x, y);
  }
  // From here the exponent is infinite and the size of the base decides: 2 grows to Infinity, 0.5
  // shrinks to 0, and a negative exponent swaps the two.
  const double ax = std::fabs(x);
  if (ax > 1) return y > 0 ? kInfinity : 0.0;
  // C's pow gives 1 for a base of 1 or -1 here, so this case cannot be left to it.
  if (ax == 1) return kNaN;
  return y > 0 ? 0.0 : kInfinity;
}

void JS_Math_Abs(Value& r, CInstance*, CInstance*, int argc, Value* args) {
  // The lambda picks the double overload and converts to the plain function pointer Unary takes;
  // the functions below do the same.
  Unary(r, argc, args, [](double x) { return std::fabs(x); });
}
void JS_Math_Acos(Value& r, CInstance*, CInstance*, int argc, Value* args) {
  Unary(r, argc, args, [](double x) { return std::acos(x); });
}
void JS_Math_Asin(Value& r, CInstance*, CInstance*, int argc, Value* args) {
  Unary(r, argc, args, [](double x) { return std::asin(x); });
}
void JS_Math_Atan(Value& r, CInstance*, CInstance*, int argc, Value* args) {
  Unary(r, argc, args, [](double x) { return std::atan(x); });
}
void JS_Math_Ceil(Value& r, CInstance*, CInstance*, int argc, Value* args) {
  Unary(r, argc, args, [](double x) { return std::ceil(x); });
}
void JS_Math_Cos(Value& r, CInstance*, CInstance*, int argc, Value* args) {
  Unary(r, argc, args, [](double x) { return std::cos(x); });
}
void JS_Math_Exp(Value& r, CInstance*, CInstance*, int argc, Value* args) {
  Unary(r, argc, args, [](double x) { return std::exp(x); });
}
void JS_Math_Floor(Value& r, CInstance*, CInstance*, int argc, Value* args) {
  Unary(r, argc, args, [](double x) { return std::floor(x); });
}
void JS_Math_Log(Value& r, CInstance*, CInstance*, int argc, Value* args) {
  Unary(r, argc, args, [](double x) { return std::log(x); });
}
void JS_Math_Sin(Value& r, CInstance*, CInstance*, int argc, Value* args) {
  Unary(r, argc, args, [](double x) { return std::sin(x); });
}
void JS_Math_Sqrt(Value& r, CInstance*, CInstance*, int argc, Value* args) {
  Unary(r, argc, args, [](double x) { return std::sqrt(x); });
}
void JS_Math_Tan(Value& r, CInstance*, CInstance*, int argc, Value* args) {
  Unary(r, argc, args, [](double x) { return std::tan(x); });
}
void JS_Math_Round(Value& r, CInstance*, CInstance*, int argc, Value* args) { Unary(r, argc, args, JS_MathRound); }

void JS_Math_Random(Value& result, CInstance*, CInstance*, int, Value*) { SetReal(result, JS_RandomReal()); }

void JS_Math_Atan2(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  // With one argument the answer is NaN and that argument is not converted.
  if (argc < 2) return SetReal(result, kNaN);
  double y = 0, x = 0;
  // y is converted first, and if that fails x is not converted at all, so no second exception can
  // arise.
  if (!Number(&args[0], &y) || !Number(&args[1], &x)) return;
  SetReal(result, std::atan2(y, x));
}

void JS_Math_Pow(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  if (argc < 2) return SetReal(result, kNaN);
  // The exponent is converted before the base.
  double x = 0, y = 0;
  if (!Number(&args[1], &y) || !Number(&args[0], &x)) return;
  SetReal(result, JS_MathPow(x, y));
}

namespace {

// max and min: a later value replaces the result only when it is NaN or strictly beyond it.
void Extreme(Value& result, int argc, Value* args, bool max) {
  // The start value loses to every other number, and it is the answer without arguments: max() is
  // -Infinity and min() is Infinity.
  double best = max ? -kInfinity : kInfinity;
  for (int i = 0; i < argc; ++i) {
    double v = 0;
    if (!Number(&args[i], &v)) return;
    // After a NaN the later arguments are still converted, as that may run script code or throw,
    // but they no longer count: max(1, NaN, 5) is NaN.
    if (std::isnan(best)) continue;
    if (std::isnan(v) || (max ? v > best : v < best)) best = v;
  }
  SetReal(result, best);
}

}  // namespace

void JS_Math_Max(Value& result, CInstance*, CInstance*, int argc, Value* args) { Extreme(result, argc, args, true); }
void JS_Math_Min(Value& result, CInstance*, CInstance*, int argc, Value* args) { Extreme(result, argc, args, false); }

void JS_SetupMath() {
  Value made = Value::MakeUndefined();
  QXObjectBase* math = JS_NewClassObject(&made, "Math", JS_ObjectPrototype());
  const struct {
    const char* name;
    double value;
  } constants[] = {
      {"E", 2.718281828459045},       {"LN10", 2.302585092994046},    {"LN2", 0.6931471805599453},
      {"LOG2E", 1.4426950408889634},  {"LOG10E", 0.4342944819032518}, {"PI", 3.141592653589793},
      {"SQRT1_2", 0.7071067811865476}, {"SQRT2", 1.4142135623730951},
  };
  for (const auto& c : constants) {
    const Value v = Value::MakeReal(c.value);
    JS_SetOwn(math, c.name, &v, 0);
  }
  const struct {
    const char* name;
    BuiltinHandler routine;
  } functions[] = {
      {"abs", JS_Math_Abs},     {"acos", JS_Math_Acos},   {"asin", JS_Math_Asin}, {"atan", JS_Math_Atan},
      {"atan2", JS_Math_Atan2}, {"ceil", JS_Math_Ceil},   {"cos", JS_Math_Cos},   {"exp", JS_Math_Exp},
      {"floor", JS_Math_Floor}, {"log", JS_Math_Log},     {"max", JS_Math_Max},   {"min", JS_Math_Min},
      {"pow", JS_Math_Pow},     {"random", JS_Math_Random}, {"round", JS_Math_Round}, {"sin", JS_Math_Sin},
      {"sqrt", JS_Math_Sqrt},   {"tan", JS_Math_Tan},
  };
  // Flags 0, so unlike the global functions these cannot be reassigned or deleted.
  for (const auto& f : functions) JS_AddNative(math, f.name, f.routine, 0, 0);
  JS_AddGlobalConstructor("Math", math);
}
