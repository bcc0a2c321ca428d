// Number objects and the Number prototype's formatting.
#include "engine/objects/library/js_number_lib.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "engine/core/variable_list.h"
#include "engine/objects/js_convert.h"
#include "engine/objects/js_exception.h"
#include "engine/objects/js_function.h"
#include "engine/objects/js_object.h"
#include "engine/objects/library/js_library.h"
#include "engine/objects/library/js_natives.h"
#include "engine/objects/library/js_wrapper_lib.h"

namespace {

// Unset counts as undefined, so either one selects a formatter's default.
bool IsUndefined(const Value* v) { return v->Is(ValueKind::Undefined) || v->Is(ValueKind::Unset); }

void SetText(Value& result, const char* text) { Value_SetString(&result, text); }
void SetNumberText(Value& result, double x) {
  const Value n = Value::MakeReal(x);
  Value text = Value::MakeUndefined();
  // The text is made before the old result is released, and then passes to the result, so it is
  // not released here.
  JS_ToString(&text, &n);
  JS_Release(&result);
  result = text;
}

// The number of this's own "[[PrimitiveValue]]" (a Boolean's or a Date's counts: the class is not
// checked). A this without one is a TypeError.
bool ThisNumber(double* x) {
  QXObjectBase* self = JS_CurrentThis();
  // Only an own entry counts, so an object that merely inherits from a wrapper is refused. Callers
  // that accept Number objects alone must call ThisIsNumber first.
  RVariable* primitive = self ? JS_FindOwnEntry(self, "[[PrimitiveValue]]") : nullptr;
  if (!primitive) {
    JS_ThrowTypeError("NoMessage");
    return false;
  }
  Value n = Value::MakeReal(0);
  JS_ToNumber(&n, &primitive->value);
  *x = n.Is(ValueKind::Real) ? n.real : std::numeric_limits<double>::quiet_NaN();
  JS_Release(&n);
  return true;
}

bool ThisIsNumber(const char* message) {
  QXObjectBase* self = JS_CurrentThis();
  if (self && JS_HasClass(self, "Number")) return true;
  JS_ThrowTypeError(message);
  return false;
}

// The fraction-digit count of toFixed and toExponential (or toPrecision's precision), false
// after an exception or the range error.
bool Digits(const Value* v, double low, const char* message, int* digits) {
  const double f = JS_ToInteger(v);
  // The conversion can raise an exception of its own, so this is tested before a RangeError could
  // be thrown on top of it.
  if (JS_ExceptionUnwinding()) return false;
  // The range is tested on the double, before the narrowing to int, so a huge count such as 1e300
  // is refused and never cast.
  if (f < low || f > 20) {
    JS_ThrowRangeError(message);
    return false;
  }
  *digits = int(f);
  return true;
}

}  // namespace

void JS_NumberRadixText(double x, int radix, char* text) {
  char* p = text;
  // end is the last byte of the buffer, reserved for the closing zero. For -10.5 in radix 2 the
  // pieces are "-", "1010", "." and "1", giving "-1010.1". The caller must pass a finite x and a
  // buffer of the full size.
  char* const end = text + kJSRadixTextBytes - 1;
  if (x < 0) {
    *p++ = '-';
    x = -x;
  }
  const double whole = std::floor(x);
  const double fraction = x - whole;
  // A finite double has at most 1024 integer digits (radix 2), which always fit.
  char digits[kJSRadixTextBytes];
  JS_IntegerDigits(whole, radix, digits, sizeof digits);
  const size_t n = std::strlen(digits);
  std::memcpy(p, digits, n);
  p += n;
  // The point is written only when at least one digit fits behind it, so a cut text never ends in
  // a bare point.
  if (fraction > 0 && p + 1 < end) {
    *p++ = '.';
    // The size counts the closing zero: at most end - p digits are written and the zero lands on
    // end at the latest.
    JS_FractionDigits(fraction, radix, p, size_t(end - p) + 1);
    p += std::strlen(p);
  }
  *p = 0;
}

void JS_NewNumberObject(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  double x = 0;
  if (argc > 0) {
    Value n = Value::MakeReal(0);
    const int r = JS_ToNumber(&n, &args[0]);
    // A failed conversion without an exception makes a Number object holding NaN, where
    // JS_NumberCall throws a TypeError.
    x = r == 0 && n.Is(ValueKind::Real) ? n.real : std::numeric_limits<double>::quiet_NaN();
    JS_Release(&n);
    // The test stands before the object is made, so an exception leaves the result untouched.
    if (JS_ExceptionUnwinding()) return;
  }
  // The new object is stored in the result and o refers to that same object. ThisNumber later
  // reads the entry added here.
  QXObjectBase* o = JS_NewClassObject(&result, "Number", JS_NumberPrototype());
  const Value primitive = Value::MakeReal(x);
  JS_SetOwn(o, "[[PrimitiveValue]]", &primitive, 0);
}

void JS_NumberCall(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  // Number() without arguments is 0. An explicit undefined goes through the conversion instead.
  if (argc == 0) {
    JS_Release(&result);
    result = Value::MakeReal(0);
    return;
  }
  Value n = Value::MakeReal(0);
  const int r = JS_ToNumber(&n, &args[0]);
  if (JS_ExceptionUnwinding()) return JS_Release(&n);
  if (r != 0 || !n.Is(ValueKind::Real)) {
    JS_Release(&n);
    JS_ThrowTypeError("Could not convert to a number");
    return;
  }
  JS_Release(&result);
  // n passes to the result and is therefore not released on this path, unlike on the two failing
  // ones.
  result = n;
}

void JS_Number_ValueOf(Value& result, CInstance*, CInstance*, int, Value*) {
  double x = 0;
  // The class test comes first because ThisNumber would also accept a Boolean's or a Date's value.
  // The short circuit ensures that only one TypeError is thrown.
  if (!ThisIsNumber("NoMessage") || !ThisNumber(&x)) return;
  JS_Release(&result);
  result = Value::MakeReal(x);
}

void JS_Number_ToLocaleString(Value& result, CInstance*, CInstance*, int, Value*) {
  double x = 0;
  if (!ThisIsNumber("NoMessage") || !ThisNumber(&x)) return;
  // The same text as toString gives in radix 10, with no grouping or other locale rules.
  SetNumberText(result, x);
}

void JS_Number_ToString(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  if (!ThisIsNumber("Cannot use Number.prototype.toString on an object which is not of type Number.")) return;
  double radix = 10;
  if (argc == 1 && !IsUndefined(&args[0])) {
    radix = JS_ToInteger(&args[0]);
    if (JS_ExceptionUnwinding()) return;
  }
  double x = 0;
  if (!ThisNumber(&x)) return;
  // Radix 10 uses the ordinary number text; the digit generators serve the other radices only.
  if (radix == 10) return SetNumberText(result, x);
  if (!(radix >= 2 && radix <= 36)) {
    JS_ThrowRangeError("Number.prototype.toString radix must be between 2 and 36 inclusive.");
    return;
  }
  // NaN and the infinities must leave here, since splitting them into whole and fraction gives no
  // digits.
  if (!std::isfinite(x)) return SetNumberText(result, x);
  char text[kJSRadixTextBytes];
  JS_NumberRadixText(x, int(radix), text);
  SetText(result, text);
}

void JS_Number_ToFixed(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  int f = 0;
  if (argc > 0 && !Digits(&args[0], 0, "Number.prototype.toFixed fraction digits should be >= 1 and <= 20", &f))
    return;
  double x = 0;
  if (!ThisNumber(&x)) return;
  // NaN has to be tested on its own, as it fails the size comparison below. The infinities pass
  // that comparison and get their ordinary text.
  if (std::isnan(x)) return SetText(result, "NaN");
  // This limit also bounds the text: a sign, 21 integer digits, a point and 20 decimals make 43
  // characters, well inside the buffer.
  if (std::fabs(x) >= 1e21) return SetNumberText(result, x);
  char text[256];
  std::snprintf(text, sizeof text, "%.*f", f, x);
  SetText(result, text);
}

void JS_Number_ToExponential(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  // Used when the argument is absent or undefined: five digits after the point.
  int f = 5;
  const Value* digits = JS_Arg(argc, args, 0);
  if (!IsUndefined(digits) &&
      !Digits(digits, 0, "Number.prototype.toExponential fraction digits should be >= 1 and <= 20", &f))
    return;
  double x = 0;
  if (!ThisNumber(&x)) return;
  // The C conversion's "inf" is no number text of the language: infinities as ToString says.
  if (!std::isfinite(x)) return SetNumberText(result, x);
  char text[256];
  std::snprintf(text, sizeof text, "%.*e", f, x);
  SetText(result, text);
}

void JS_Number_ToPrecision(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  const Value* precision = JS_Arg(argc, args, 0);
  double x = 0;
  // Without a precision the answer is the ordinary number text, not one with a default count.
  if (IsUndefined(precision)) {
    if (ThisNumber(&x)) SetNumberText(result, x);
    return;
  }
  int p = 0;
  if (!Digits(precision, 1, "Number.prototype.toPrecision fraction digits should be > 1 and <= 20", &p)) return;
  if (!ThisNumber(&x)) return;
  if (!std::isfinite(x)) return SetNumberText(result, x);
  char text[256];
  std::snprintf(text, sizeof text, "%.*g", p, x);
  const int length = int(std::strlen(text));
  // "%g" drops trailing zeros, and this puts them back for a whole number shorter than the
  // precision. For 5 with precision 3 the first text is "5" with length 1, so it is printed again
  // with 2 decimals as "5.00".
  if (p > length && !std::strchr(text, '.')) std::snprintf(text, sizeof text, "%.*f", p - length, x);
  SetText(result, text);
}

void JS_SetupNumber() {
  Value made = Value::MakeUndefined();
  QXObjectBase* proto = JS_NewClassObject(&made, "Number", JS_ObjectPrototype());
  JS_AddNative(proto, "toString", JS_Number_ToString, 0, 6);
  JS_AddNative(proto, "toLocaleString", JS_Number_ToLocaleString, 0, 6);
  JS_AddNative(proto, "valueOf", JS_Number_ValueOf, 0, 6);
  JS_AddNative(proto, "toFixed", JS_Number_ToFixed, 1, 6);
  JS_AddNative(proto, "toExponential", JS_Number_ToExponential, 1, 6);
  JS_AddNative(proto, "toPrecision", JS_Number_ToPrecision, 1, 6);
  const Value zero = Value::MakeReal(0);
  // The prototype is a Number object itself, with the value 0, so its own valueOf answers 0 and
  // does not throw.
  JS_SetOwn(proto, "[[PrimitiveValue]]", &zero, 0);
  // Number objects take their prototype from here when they are made, so it has to be set before
  // the first one.
  JS_NumberPrototype() = proto;

  QXObjectBase* ctor = JS_NewWrapperConstructor(JS_NumberCall, 0, JS_NewNumberObject, proto);
  const struct {
    const char* name;
    double value;
  } constants[] = {
      {"MAX_VALUE", std::numeric_limits<double>::max()},
      {"MIN_VALUE", std::numeric_limits<double>::denorm_min()},
      {"NaN", std::numeric_limits<double>::quiet_NaN()},
      {"NEGATIVE_INFINITY", -std::numeric_limits<double>::infinity()},
      {"POSITIVE_INFINITY", std::numeric_limits<double>::infinity()},
  };
  for (const auto& c : constants) {
    const Value v = Value::MakeReal(c.value);
    // Flags 0 make the constants neither writable, enumerable nor configurable.
    JS_SetOwn(ctor, c.name, &v, 0);
  }
  JS_SetPrototypeSlot(ctor, proto);
  JS_AddGlobalConstructor("Number", ctor);
}
