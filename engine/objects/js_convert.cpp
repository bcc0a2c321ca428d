// Conversions and comparisons.
#include "engine/objects/js_convert.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "engine/core/console.h"
#include "engine/core/number_format.h"
#include "engine/core/runtime_error.h"
#include "engine/objects/js_exception.h"
#include "engine/objects/js_function.h"
#include "engine/objects/js_object.h"
#include "engine/objects/library/js_boolean_lib.h"
#include "engine/objects/library/js_number_lib.h"
#include "engine/objects/library/js_string_lib.h"
#include "engine/objects/utf16.h"

namespace {

// The language types of the value kinds (engine kinds have none).
enum class LangType { None, Number, String, Undefined, Object, Null, Boolean };

// Every conversion and comparison here branches on this result. Unset counts as undefined and the
// three number kinds count as one type, so an Int32 5 and a Real 5 are treated alike.
LangType TypeOf(const Value* v) {
  switch (v->Kind()) {
    case ValueKind::Real:
    case ValueKind::Int32:
    case ValueKind::Int64: return LangType::Number;
    case ValueKind::String: return LangType::String;
    case ValueKind::Undefined:
    case ValueKind::Unset: return LangType::Undefined;
    case ValueKind::Object: return LangType::Object;
    case ValueKind::Null: return LangType::Null;
    case ValueKind::Bool: return LangType::Boolean;
    default: return LangType::None;
  }
}

// The default branch reads the real member, so callers must first have established that the value
// is a number.
double NumberOf(const Value* v) {
  switch (v->Kind()) {
    case ValueKind::Int32: return double(v->i32);
    case ValueKind::Int64: return double(v->i64);
    default: return v->real;
  }
}

double NaN() {
  uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// Never null, so callers can scan or compare the text directly.
const char* TextOf(const Value* v) {
  const char* t = Value_GetStringText(v);
  return t ? t : "";
}

bool IsEngineKind(const Value* v) { return TypeOf(v) == LangType::None; }

// Skips white space from p; returns the first other position.
const char* SkipWhite(const char* p, const char* end) {
  // The cursor is rebuilt at each position with the bytes that remain, and p moves on only after a
  // character has proved to be white space.
  while (p < end) {
    Utf8Cursor c{p, p, int32_t(end - p)};
    const uint32_t cp = Utf8Cursor::Next(&c);
    if (!JS_IsWhiteSpace(cp)) break;
    p = c.position;
  }
  return p;
}

// The longest prefix at p of the form sign, digits, optional fraction, optional exponent; its
// end (p itself when there is none).
const char* DecimalEnd(const char* p, const char* end) {
  const char* q = p;
  if (q < end && (*q == '+' || *q == '-')) ++q;
  bool digits = false;
  while (q < end && *q >= '0' && *q <= '9') ++q, digits = true;
  if (q < end && *q == '.') {
    ++q;
    while (q < end && *q >= '0' && *q <= '9') ++q, digits = true;
  }
  // A sign or a point alone is no number, while "5." and ".5" both are.
  if (!digits) return p;
  if (q < end && (*q == 'e' || *q == 'E')) {
    const char* e = q + 1;
    if (e < end && (*e == '+' || *e == '-')) ++e;
    // The exponent is taken only when at least one digit follows. For "1e+" the prefix therefore
    // ends after the "1", and the caller finds the rest left over.
    if (e < end && *e >= '0' && *e <= '9') {
      while (e < end && *e >= '0' && *e <= '9') ++e;
      q = e;
    }
  }
  return q;
}

// Returns 2 when the exception is now unwinding, otherwise 1, following the return codes of the
// conversions.
int ThrowFailed(const char* message) {
  JS_ThrowTypeError(message);
  return JS_ExceptionUnwinding() ? 2 : 1;
}

// Converts with ToNumber into a real; failure messages by side.
int ToNumberFor(Value* out, const Value* in, const char* failure) {
  // Code 2 means an exception is already on its way and is passed on. Any other failure becomes a
  // TypeError with the caller's message, which names the side that failed.
  const int r = JS_ToNumber(out, in);
  if (r == 2) return 2;
  if (r != 0) return ThrowFailed(failure) == 2 ? 2 : 1;
  return 0;
}

// An object converted by its primitive value (hint as F_JS_ToPrimitive takes it).
int ThroughPrimitive(Value* result, const Value* object, uint32_t hint, int (*convert)(Value*, const Value*)) {
  // The object is reduced to a primitive first and convert then runs on that, so the recursion is
  // one level deep. The primitive is released whether or not either step succeeded.
  Value primitive = Value::MakeUnset();
  int r = F_JS_ToPrimitive(&primitive, object, hint);
  if (r == 0) r = convert(result, &primitive);
  JS_Release(&primitive);
  return r;
}

}  // namespace

bool JS_IsNotFinite(double d) { return !std::isfinite(d); }

bool JS_IsWhiteSpace(uint32_t cp) {
  switch (cp) {
    case 32: case 9: case 10: case 13: case 11: case 160: case 12: case 8232: return true;
    default: break;
  }
  // Up to 160 the switch alone decides; the Unicode category table is consulted only above that.
  if (cp <= 160) return false;
  const uint16_t category = Unicode_GetCharInfo(cp).category;
  return category == 7 || (category >= 23 && category <= 29);
}

bool JS_IsHexDigit(int c) { return JS_HexDigitValue(c) >= 0; }

// The -1 for other characters is what JS_IsHexDigit tests for.
int JS_HexDigitValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool JS_ToBoolean(const Value* v) {
  switch (TypeOf(v)) {
    case LangType::Number: {
      const double d = NumberOf(v);
      // NaN compares unequal to 0, so it needs its own test to come out false.
      return d != 0 && !std::isnan(d);
    }
    // Only the empty text is false: "0" and "false" are both true.
    case LangType::String: return *TextOf(v) != 0;
    // An object is true without being converted, so no script code runs and even a wrapper around
    // false is true.
    case LangType::Object: return true;
    case LangType::Boolean: return v->real != 0;
    case LangType::Undefined:
    case LangType::Null: return false;
    case LangType::None: return true;  // arrays, pointers, vectors and the like are things
  }
  return true;
}

void JS_NewPrimitiveWrapper(Value* result, const Value* primitive) {
  // The constructors' own "[[Construct]]" routines, with the primitive as their one argument.
  Value argument = *primitive;
  Value made = Value::MakeUndefined();
  if (primitive->Is(ValueKind::String)) JS_NewStringObject(made, nullptr, nullptr, 1, &argument);
  else if (primitive->Is(ValueKind::Bool)) JS_NewBooleanObject(made, nullptr, nullptr, 1, &argument);
  else JS_NewNumberObject(made, nullptr, nullptr, 1, &argument);
  // The old result is released only after the wrapper has been built from the primitive.
  JS_Release(result);
  *result = made;
}

// Returns 0 on success. Undefined and null give 1 with nothing thrown, so the caller can choose
// the message, whereas an engine kind throws here.
int F_JS_ToObject(Value* result, const Value* value) {
  switch (TypeOf(value)) {
    case LangType::Number:
    case LangType::String:
    case LangType::Boolean: {
      // The wrapper is built in a separate Value and then moved over, so result may be the same
      // Value as value.
      Value wrapper = Value::MakeUndefined();
      JS_NewPrimitiveWrapper(&wrapper, value);
      JS_Release(result);
      *result = wrapper;
      return 0;
    }
    case LangType::Object:
      result->Assign(value);
      return 0;
    case LangType::Undefined:
    case LangType::Null: return 1;
    case LangType::None: break;
  }
  JS_ThrowTypeError(("unhandled type (" + std::to_string(value->Kind() == ValueKind::Unset ? -1 : int(value->Kind())) +
                     ") for F_JS_ToObject").c_str());
  return JS_ExceptionUnwinding() ? 2 : 1;
}

// Differs from F_JS_ToObject only in the message thrown for an engine kind; undefined and null
// still return 1 without an exception.
int JS_ObjectFromValue(Value* result, const Value* value) {
  if (IsEngineKind(value)) {
    JS_ThrowTypeError(("Calling ToObject on an unhandled type " + std::to_string(int(value->Kind()))).c_str());
    return JS_ExceptionUnwinding() ? 2 : 1;
  }
  return F_JS_ToObject(result, value);
}

int JS_CopyIfObject(Value* result, const Value* value) {
  switch (TypeOf(value)) {
    case LangType::Object: *result = *value; return 0;
    case LangType::Number:
    case LangType::Boolean:
      OutputConsole.Output("should be converting this to a Boolean or Number but they don't exist yet\n");
      return 1;
    case LangType::String:
      OutputConsole.Output("should be converting this to a String but they don't exist yet\n");
      return 1;
    default: return 1;
  }
}

int F_JS_ToPrimitive(Value* result, const Value* value, uint32_t hint) {
  // A primitive is copied as it is and hint has no effect on it.
  if (JS_IsPrimitive(value)) {
    result->Assign(value);
    return 0;
  }
  if (QXObjectBase* o = JS_AsObject(value)) return JS_Object_DefaultValue(o, result, hint);
  JS_ThrowTypeError("unhandled type for F_JS_ToPrimitive");
  return JS_ExceptionUnwinding() ? 2 : 1;
}

// Returns 0 with a primitive in result, 2 when a called method threw, and 1 when neither method
// gave a primitive. For 1 nothing is thrown here, so the caller supplies the error.
int JS_Object_DefaultValue(QXObjectBase* object, Value* result, uint32_t hint) {
  bool stringFirst = hint == 1;
  // Hint 1 asks for toString first, and 0, 7 and 10 for valueOf first. With any other hint a Date
  // tries toString first and other objects valueOf.
  if (hint != 1 && hint != 0 && hint != 7 && hint != 10) stringFirst = JS_HasClass(object, "Date");
  const char* names[2] = {stringFirst ? "toString" : "valueOf", stringFirst ? "valueOf" : "toString"};
  for (const char* name : names) {
    Value method = Value::MakeUnset();
    JS_GetValue(object, &method, name);
    if (JS_IsCallable(&method)) {
      Value out = Value::MakeUndefined();
      const int r = JS_CallFunction(object, &out, method.obj, 0, nullptr);
      // The method is released only after the call, so the function object is held while it runs.
      JS_Release(&method);
      if (r == 2) {
        JS_Release(&out);
        return 2;
      }
      if (JS_IsPrimitive(&out)) {
        JS_Release(result);
        *result = out;
        // Flags that came with the method's return value do not belong to the converted value.
        result->flags = 0;
        return 0;
      }
      // A method that returns an object does not end the search: its result is dropped and the
      // second name is tried.
      JS_Release(&out);
    } else {
      JS_Release(&method);
    }
  }
  // Reached when both methods were missing, not callable or returned objects.
  return 1;
}

int JS_ToString(Value* result, const Value* value) {
  // The result is released before value is read, so the two must be different Values.
  JS_Release(result);
  switch (TypeOf(value)) {
    case LangType::Number: {
      const double d = NumberOf(value);
      char buffer[256];
      const char* text = buffer;
      // NaN, the infinities and zero are settled before the formatter is called. Negative zero
      // compares equal to 0 and therefore gives "0" without a sign.
      if (std::isnan(d)) text = "NaN";
      else if (std::isinf(d)) text = d > 0 ? "Infinity" : "-Infinity";
      else if (d == 0) text = "0";
      else if (!Dtoa_Format(buffer, d, 0, int32_t(sizeof buffer))) text = "NaN";
      Value_SetString(result, text);
      return 0;
    }
    case LangType::String: result->Assign(value); return 0;
    case LangType::Undefined: Value_SetString(result, "undefined"); return 0;
    case LangType::Null: Value_SetString(result, "null"); return 0;
    case LangType::Boolean: Value_SetString(result, value->real != 0 ? "true" : "false"); return 0;
    // Hint 1 tries toString before valueOf. The primitive then passes through this function again,
    // so a method that returns 5 gives "5".
    case LangType::Object: return ThroughPrimitive(result, value, 1, JS_ToString);
    case LangType::None: break;
  }
  Value_SetString(result, "[[unknown]]");
  return 0;
}

// White space is skipped on both sides and one number form must cover everything between. Thus "
// 12 " is 12, "12px" is NaN, and empty or blank text is 0.
double JS_StringToNumber(const char* text) {
  const char* p = text ? text : "";
  const char* end = p + std::strlen(p);
  p = SkipWhite(p, end);
  if (p == end) return 0;
  const char* q = p;
  double n = NaN();
  // The hex form takes no sign. For "-0x10" the decimal branch reads "-0" and the remaining "x10"
  // makes the result NaN.
  if (end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    q = p + 2;
    uint32_t acc = 0;
    const char* digits = q;
    while (q < end && JS_IsHexDigit(*q)) acc = acc * 16 + uint32_t(JS_HexDigitValue(*q++));
    // The prefix alone, without a digit, is not a number.
    if (q == digits) return NaN();
    // The digits wrap around as a signed 32-bit integer.
    n = double(int32_t(acc));
  } else if (end - p >= 8 && std::strncmp(p, "Infinity", 8) == 0) {
    n = std::numeric_limits<double>::infinity();
    q = p + 8;
  } else if (end - p >= 9 && (p[0] == '-' || p[0] == '+') && std::strncmp(p + 1, "Infinity", 8) == 0) {
    n = p[0] == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    q = p + 9;
  } else if (*p == '+' || *p == '-' || *p == '.' || (*p >= '0' && *p <= '9')) {
    q = DecimalEnd(p, end);
    // Only the matched prefix is copied for strtod, which would otherwise accept forms of its own
    // such as "inf" or hexadecimal floats.
    if (q != p) n = std::strtod(std::string(p, q).c_str(), nullptr);
  }
  // None of the forms matched, so nothing was consumed.
  if (q == p) return NaN();
  if (SkipWhite(q, end) != end) return NaN();
  return n;
}

// On code 0 the result is a Real, whichever number kind came in. An object that cannot be
// converted returns the code of F_JS_ToPrimitive and leaves result untouched.
int JS_ToNumber(Value* result, const Value* value) {
  switch (TypeOf(value)) {
    case LangType::Number: JS_Release(result); *result = Value::MakeReal(NumberOf(value)); return 0;
    case LangType::Boolean: JS_Release(result); *result = Value::MakeReal(value->real); return 0;
    case LangType::Null: JS_Release(result); *result = Value::MakeReal(0); return 0;
    case LangType::Undefined: JS_Release(result); *result = Value::MakeReal(NaN()); return 0;
    case LangType::String: {
      const double d = JS_StringToNumber(TextOf(value));
      JS_Release(result);
      *result = Value::MakeReal(d);
      return 0;
    }
    // Hint 0 tries valueOf first. The primitive is then converted in turn, so an object whose
    // valueOf returns "7" gives 7.
    case LangType::Object: return ThroughPrimitive(result, value, 0, JS_ToNumber);
    case LangType::None: break;
  }
  // An engine kind has no number: NaN, so that no caller reads what was there before.
  JS_Release(result);
  *result = Value::MakeReal(NaN());
  return 0;
}

double JS_ToInteger(const Value* value) {
  Value n = Value::MakeReal(0);
  // The return code is not passed on. After a failure n still holds its starting 0, and that is
  // the answer.
  JS_ToNumber(&n, value);
  const double d = n.Is(ValueKind::Real) ? n.real : 0;
  JS_Release(&n);
  if (std::isnan(d)) return 0;
  // Infinities are returned as they are, so a caller must limit the result before casting it to an
  // integer type.
  if (std::isinf(d) || d == 0) return d;
  // Rounds toward zero: -2.7 becomes -floor(2.7), which is -2, where a plain floor would give -3.
  return d < 0 ? -std::floor(-d) : std::floor(d);
}

namespace {
// The low 32 bits of the number truncated toward zero; false for NaN, infinities and zero.
bool Low32(double d, uint32_t* out) {
  // *out is not written when this returns false; ToLow32 then supplies the 0.
  if (std::isnan(d) || std::isinf(d) || d == 0) return false;
  const double t = std::trunc(d);
  // Beyond 2^63 the integer's low bits are zero in any case; fmod keeps them exact below that.
  const double m = std::fmod(t, 4294967296.0);
  // fmod keeps the sign of its input, so a negative remainder is moved into the unsigned range.
  // For -1 the remainder is -1 and u is 4294967295; for 4294967297 it is 1.
  const double u = m < 0 ? m + 4294967296.0 : m;
  *out = uint32_t(u);
  return true;
}

// ToNumber, then the number's low 32 bits (0 for NaN and the infinities).
int ToLow32(const Value* value, uint32_t* out) {
  Value n = Value::MakeReal(0);
  const int r = JS_ToNumber(&n, value);
  // After a failed conversion *out is left alone and both callers return before using it.
  if (r == 0 && !Low32(n.real, out)) *out = 0;
  JS_Release(&n);
  return r;
}
}  // namespace

int JS_ToUint32(Value* result, const Value* value) {
  uint32_t u = 0;
  // A failure leaves result unchanged, and JS_ArrayLengthSetter relies on the code to stop there.
  if (const int r = ToLow32(value, &u); r != 0) return r;
  JS_Release(result);
  *result = Value::MakeReal(double(u));
  return 0;
}

// The same low 32 bits read as signed: 4294967295 gives -1 and 2147483648 gives -2147483648.
int JS_ToInt32(Value* result, const Value* value) {
  uint32_t u = 0;
  if (const int r = ToLow32(value, &u); r != 0) return r;
  JS_Release(result);
  *result = Value::MakeReal(double(int32_t(u)));
  return 0;
}

bool JS_StrictEquals(const Value* a, const Value* b) {
  const LangType ta = TypeOf(a), tb = TypeOf(b);
  // Engine kinds are never equal here, not even to themselves.
  if (ta != tb || ta == LangType::None) return false;
  switch (ta) {
    case LangType::Undefined:
    case LangType::Null: return true;
    // The comparison of doubles makes NaN unequal to itself and the two zeros equal.
    case LangType::Number: return NumberOf(a) == NumberOf(b);
    case LangType::String: return std::strcmp(TextOf(a), TextOf(b)) == 0;
    case LangType::Boolean: return a->real == b->real;
    // Objects are compared by identity, not by content.
    case LangType::Object: return a->obj == b->obj;
    default: return false;
  }
}

// Unequal types are brought together by converting one side and calling this function again. For
// true and "1", true becomes 1, then "1" becomes 1, and the two numbers are equal.
int JS_AbstractEquals(Value* result, const Value* a, const Value* b) {
  const LangType ta = TypeOf(a), tb = TypeOf(b);
  auto answer = [&](bool equal) {
    // Only the real member is written, so the caller must pass a result that already has a kind
    // read through it.
    result->real = equal ? 1 : 0;
    return 0;
  };
  if (ta == tb) return answer(ta != LangType::None && JS_StrictEquals(a, b));
  if ((ta == LangType::Undefined && tb == LangType::Null) || (ta == LangType::Null && tb == LangType::Undefined))
    return answer(true);
  Value converted = Value::MakeUnset();
  // The -1 stays when no rule below fits the two types, such as null against 0, and the answer is
  // then false.
  int r = -1;
  if (ta == LangType::Number && tb == LangType::String) {
    r = ToNumberFor(&converted, b, "Failed to convert right-hand-side of == to a number.");
    if (r == 0) r = JS_AbstractEquals(result, a, &converted);
  } else if (ta == LangType::String && tb == LangType::Number) {
    r = ToNumberFor(&converted, a, "Failed to convert left-hand-side of == to a number.");
    // The Boolean tests come before those for objects, so an object compared with true meets the
    // number 1 and only then is reduced to a primitive.
    if (r == 0) r = JS_AbstractEquals(result, &converted, b);
  } else if (ta == LangType::Boolean) {
    r = ToNumberFor(&converted, a, "Failed to convert left-hand-side of == to a number.");
    if (r == 0) r = JS_AbstractEquals(result, &converted, b);
  } else if (tb == LangType::Boolean) {
    r = ToNumberFor(&converted, b, "Failed to convert right-hand-side of == to a number.");
    if (r == 0) r = JS_AbstractEquals(result, a, &converted);
  } else if ((ta == LangType::Number || ta == LangType::String) && tb == LangType::Object) {
    r = F_JS_ToPrimitive(&converted, b, 0);
    // Code 1 comes without an exception, so the TypeError is raised here; code 2 skips both steps
    // and is returned.
    if (r == 1) r = ThrowFailed("Failed to convert right-hand-side of == to a primitive.");
    if (r == 0) r = JS_AbstractEquals(result, a, &converted);
  } else if (ta == LangType::Object && (tb == LangType::Number || tb == LangType::String)) {
    r = F_JS_ToPrimitive(&converted, a, 0);
    if (r == 1) r = ThrowFailed("Failed to convert left-hand-side of == to a primitive.");
    if (r == 0) r = JS_AbstractEquals(result, &converted, b);
  }
  JS_Release(&converted);
  if (r == -1) return answer(false);
  return r;
}

// Computes x < y: 1 for true, 0 for false, and undefined when either number is NaN. leftFirst
// changes only the order in which the operands are converted, which matters because their methods
// can run script code.
int JS_AbstractRelationalComparison(Value* result, const Value* x, const Value* y, bool leftFirst) {
  Value px = Value::MakeUnset(), py = Value::MakeUnset();
  auto done = [&](int code) {
    JS_Release(&px);
    JS_Release(&py);
    return code;
  };
  // The result is released before the operands are read, so it must not be the same Value as
  // either. A failed conversion leaves it at 0.
  JS_Release(result);
  *result = Value::MakeReal(0);
  const Value* first = leftFirst ? x : y;
  const Value* second = leftFirst ? y : x;
  Value* pf = leftFirst ? &px : &py;
  Value* ps = leftFirst ? &py : &px;
  // The order varies but the places do not: px receives x and py receives y in both cases.
  for (auto [in, out] : {std::pair{first, pf}, std::pair{second, ps}}) {
    const int r = F_JS_ToPrimitive(out, in, 0);
    if (r == 2) return done(2);
    if (r == 1) return done(ThrowFailed("Comparison failed to convert left argument to primitive value.") == 2 ? 2 : 1);
  }
  // Text order applies only when both are strings, so "10" is less than "9". With "10" and 9 the
  // numbers are compared and the answer is 0.
  if (px.Is(ValueKind::String) && py.Is(ValueKind::String)) {
    const char* a = TextOf(&px);
    const char* b = TextOf(&py);
    const size_t la = std::strlen(a), lb = std::strlen(b);
    // The second text is a prefix of the first or equal to it, so the first is not less.
    if (lb <= la && std::strncmp(a, b, lb) == 0) return done(0);
    // The first text is a proper prefix of the second: "ab" is less than "abc".
    if (la <= lb && std::strncmp(a, b, la) == 0) {
      result->real = 1;
      return done(0);
    }
    Utf8Cursor ca, cb;
    Utf8Cursor::Init(&ca, a);
    Utf8Cursor::Init(&cb, b);
    while (!ca.AtEnd() && !cb.AtEnd()) {
      // Texts are ordered by decoded code points, and the first pair that differs decides.
      const uint32_t ua = Utf8Cursor::Next(&ca), ub = Utf8Cursor::Next(&cb);
      if (ua != ub) {
        result->real = ua < ub ? 1 : 0;
        return done(0);
      }
    }
    // Texts that differ in bytes but decode alike (a cut sequence): the shorter is less.
    result->real = la < lb ? 1 : 0;
    return done(0);
  }
  Value nx = Value::MakeReal(0), ny = Value::MakeReal(0);
  // Both operands are primitives by now, so these conversions call no script methods.
  JS_ToNumber(&nx, &px);
  JS_ToNumber(&ny, &py);
  const double a = nx.real, b = ny.real;
  // Undefined instead of 0 lets the caller tell an unordered pair from a plain false.
  if (std::isnan(a) || std::isnan(b)) {
    *result = Value::MakeUndefined();
    return done(0);
  }
  result->real = a < b ? 1 : 0;
  return done(0);
}

// The texts are string literals, so the caller must not free them. Null shares "object" with real
// objects, and an object is "function" when it can be called.
const char* JS_TypeOf(const Value* value) {
  switch (TypeOf(value)) {
    case LangType::Number: return "number";
    case LangType::String: return "string";
    case LangType::Undefined: return "undefined";
    case LangType::Object: return JS_IsCallableObject(value->obj) ? "function" : "object";
    case LangType::Null: return "object";
    case LangType::Boolean: return "boolean";
    case LangType::None: break;
  }
  return "[[unknown]]";
}
