// Native function objects and the library's core natives.
#include "engine/objects/library/js_natives.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "engine/objects/js_convert.h"
#include "engine/objects/js_exception.h"
#include "engine/objects/js_function.h"
#include "engine/objects/js_object.h"
#include "engine/objects/utf16.h"

namespace {

// JS_Arg hands out this object's address for an absent argument, so callers get a pointer they can
// read without a null test. It is shared by every native and must stay undefined.
const Value kUndefined = Value::MakeUndefined();

void SetOwnPointer(QXObjectBase* o, const char* name, void* p) {
  const Value v = Value::MakePointer(p);
  JS_SetOwn(o, name, &v, 0);
}

// "[[Construct]]" of a constructible native: a new ordinary object.
void ConstructPlainObject(Value& result, CInstance*, CInstance*, int, Value*) { JS_NewObject(&result); }

// The old result is released before it is overwritten, since the assignment alone would lose what
// it held.
void SetResultReal(Value& result, double d) {
  JS_Release(&result);
  result = Value::MakeReal(d);
}
void SetResultBool(Value& result, bool b) {
  JS_Release(&result);
  result = Value::MakeBool(b);
}

// The number of argument 0 (undefined when absent): 0 with n set, else the conversion's code.
int ArgumentNumber(int argc, Value* args, double* n) {
  Value out = Value::MakeReal(0);
  // Code 2 makes isNaN and isFinite return with the result untouched. Any other failure leaves n
  // as NaN, so isNaN answers true and isFinite false.
  const int r = JS_ToNumber(&out, JS_Arg(argc, args, 0));
  *n = r == 0 && out.Is(ValueKind::Real) ? out.real : std::numeric_limits<double>::quiet_NaN();
  JS_Release(&out);
  return r;
}

// The text of argument 0 as a new string in text: 0, or the conversion's code.
int ArgumentText(int argc, Value* args, std::string* text) {
  Value s = Value::MakeUndefined();
  const int r = JS_ToString(&s, JS_Arg(argc, args, 0));
  if (r == 0) {
    // On failure the caller's text is not changed, and a string without a text pointer counts as
    // empty.
    const char* t = Value_GetStringText(&s);
    *text = t ? t : "";
  }
  JS_Release(&s);
  return r;
}

// Where the leading white space of trim's set ends.
size_t SkipTrimSpace(const std::string& text) {
  Utf8Cursor cursor;
  Utf8Cursor::Init(&cursor, text.c_str());
  size_t at = 0;
  while (!cursor.AtEnd()) {
    // The cursor steps by code point while the result counts bytes, because U+00A0 and U+2028 take
    // several bytes in UTF-8. For U+00A0, a space and "7", at becomes 2, then 3, and the "7" ends
    // the loop with 3.
    const uint32_t c = Utf8Cursor::Next(&cursor);
    if (!JS_IsTrimSpace(c)) break;
    at = size_t(cursor.position - cursor.start);
  }
  return at;
}

// The value of a digit in any radix up to 36: '7' gives 7, 'f' 15, 'Z' 35. Everything else gives
// 99, which is above the largest radix, so the single test "value >= radix" rejects both foreign
// characters and digits too large for the radix.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// The size test comes first so that s[at + 1] is never read past the text. A bare "0x" still
// counts as a prefix, and parseInt then finds no digit after it.
bool HexPrefix(const std::string& s, size_t at) {
  return at + 1 < s.size() && s[at] == '0' && (s[at + 1] == 'x' || s[at + 1] == 'X');
}

// Indexed by digit value, 0 to 35: the reverse of DigitValue, in lower case only.
constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

uint32_t g_randomState = 1;

}  // namespace

const Value* JS_Arg(int argc, const Value* args, int i) {
  return args && i >= 0 && i < argc ? &args[i] : &kUndefined;
}

QXObjectBase* JS_MakeNativeFunction(JSNative routine, int32_t length, bool constructible) {
  // The prototype is read from the runtime at the moment of the call, so a later change of
  // rt.functionPrototype does not reach functions made before it.
  ObjectRuntime& rt = JS_Runtime();
  QXObjectBase* f = JS_AllocObject(rt.objectSlotCount);
  const Value proto = JS_ObjectValue(rt.functionPrototype);
  JS_SetOwn(f, "[[Prototype]]", &proto, 0);
  Value cls = Value::MakeUndefined();
  Value_SetString(&cls, "Function");
  JS_SetOwn(f, "[[Class]]", &cls, 0);
  JS_Release(&cls);
  const Value one = Value::MakeReal(1);
  JS_SetOwn(f, "[[Extensible]]", &one, 0);
  SetOwnPointer(f, "[[Call_Cpp]]", reinterpret_cast<void*>(routine));
  SetOwnPointer(f, "[[HasInstance]]", reinterpret_cast<void*>(&JS_HasInstance));
  if (constructible) SetOwnPointer(f, "[[Construct]]", reinterpret_cast<void*>(&ConstructPlainObject));
  const Value len = Value::MakeReal(length);
  JS_SetOwn(f, "length", &len, 0);
  return f;
}

QXObjectBase* JS_AddNative(QXObjectBase* object, const char* name, JSNative routine, int32_t length, uint32_t flags) {
  // The constructible argument is left at its default, so functions added here carry no
  // "[[Construct]]" entry.
  QXObjectBase* f = JS_MakeNativeFunction(routine, length);
  const Value v = JS_ObjectValue(f);
  JS_SetOwn(object, name, &v, flags);
  return f;
}

void JS_AddValue(QXObjectBase* object, const char* name, const Value* value, uint32_t flags) {
  JS_SetOwn(object, name, value, flags);
}

void JS_UnimplementedFunction(Value&, CInstance*, CInstance*, int, Value*) {
  JS_ThrowReferenceError("unimplemented function");
}

void JS_EmptyNative(Value&, CInstance*, CInstance*, int, Value*) {}

void JS_ReturnUndefined(Value& result, CInstance*, CInstance*, int, Value*) {
  JS_Release(&result);
  result = Value::MakeUndefined();
}

void JS_Global_isNaN(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  double n = 0;
  if (ArgumentNumber(argc, args, &n) == 2) return;
  SetResultBool(result, std::isnan(n));
}

void JS_Global_isFinite(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  double n = 0;
  if (ArgumentNumber(argc, args, &n) == 2) return;
  SetResultBool(result, std::isfinite(n));
}

bool JS_IsTrimSpace(uint32_t c) {
  return c == 9 || c == 10 || c == 12 || c == 13 || c == 32 || c == 0xA0 || c == 0x2028 || c == 0x2029;
}

void JS_Global_parseInt(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  // With no argument the answer is NaN at once. Without this test the missing argument would be
  // converted to text as undefined.
  if (argc < 1) return SetResultReal(result, kNaN);
  std::string s;
  const int converted = ArgumentText(argc, args, &s);
  if (converted == 2) return;
  if (converted != 0) return JS_ThrowTypeError("parseInt expects a string as the first argument");
  size_t at = SkipTrimSpace(s);
  int32_t sign = 1;
  if (at < s.size() && (s[at] == '-' || s[at] == '+')) {
    if (s[at] == '-') sign = -1;
    ++at;
  }
  int32_t radix = 0;
  if (argc >= 2) {
    Value r = Value::MakeReal(0);
    const int code = JS_ToInt32(&r, &args[1]);
    if (code == 2) return;
    // A radix that could not be converted counts as 0, which means "choose from the text" below.
    radix = code == 0 && r.Is(ValueKind::Real) ? int32_t(r.real) : 0;
    JS_Release(&r);
  }
  // Radix 0 becomes 16 after a hexadecimal prefix and 10 otherwise: "0x1F" gives 31, and "010"
  // gives 10, as a leading zero has no meaning. An explicit 16 skips the same prefix, while an
  // explicit 10 reads "0x1F" as 0 and stops at the "x".
  if (radix == 0) {
    radix = 10;
    if (HexPrefix(s, at)) {
      radix = 16;
      at += 2;
    }
  } else if (radix == 16 && HexPrefix(s, at)) {
    at += 2;
  }
  if (radix < 2 || radix > 36) return SetResultReal(result, kNaN);
  // At least one digit is required, so "", "-" and a bare "0x" all give NaN. Past this point an
  // unknown character merely ends the number: "12px" gives 12.
  if (at >= s.size() || DigitValue(s[at]) >= radix) return SetResultReal(result, kNaN);
  // A signed 32-bit accumulator that wraps on overflow (worked in unsigned arithmetic).
  uint32_t value = 0;
  for (; at < s.size(); ++at) {
    const int d = DigitValue(s[at]);
    if (d >= radix) break;
    value = value * uint32_t(radix) + uint32_t(d);
  }
  // The sign is applied modulo 2^32 as well. For "-5" the product is 4294967295 * 5, which wraps
  // to 4294967291 and reads as -5 when taken as signed.
  SetResultReal(result, double(int32_t(uint32_t(sign) * value)));
}

void JS_Global_parseFloat(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  if (argc < 1) return SetResultReal(result, kNaN);
  std::string s;
  const int converted = ArgumentText(argc, args, &s);
  if (converted == 2) return;
  if (converted != 0) return JS_ThrowTypeError("parseFloat expects a string as the first argument");
  size_t at = SkipTrimSpace(s);
  // The number reader's own white space (the C library's set, vertical tab among it).
  while (at < s.size() && (s[at] == ' ' || (s[at] >= 9 && s[at] <= 13))) ++at;
  // The longest decimal prefix: sign, digits, point, digits, exponent with digits. Only this
  // form reaches strtod, which would also take hexadecimal, "inf" and "nan".
  const size_t start = at;
  // end marks the text accepted so far and moves only over complete pieces, so a part that turns
  // out unfinished is left out of the number.
  size_t end = at;
  if (end < s.size() && (s[end] == '-' || s[end] == '+')) ++end;
  size_t digits = 0;
  while (end < s.size() && std::isdigit(static_cast<unsigned char>(s[end]))) ++end, ++digits;
  if (end < s.size() && s[end] == '.') {
    size_t fraction = end + 1;
    size_t more = 0;
    while (fraction < s.size() && std::isdigit(static_cast<unsigned char>(s[fraction]))) ++fraction, ++more;
    // One digit on either side of the point is enough: "5." and ".5" are accepted, while a lone
    // "." leaves digits at 0 and gives NaN.
    if (digits + more > 0) {
      end = fraction;
      digits += more;
    }
  }
  if (digits == 0) return SetResultReal(result, kNaN);
  if (end < s.size() && (s[end] == 'e' || s[end] == 'E')) {
    size_t e = end + 1;
    if (e < s.size() && (s[e] == '-' || s[e] == '+')) ++e;
    // The exponent is looked at through e first and accepted only when a digit follows. In "2e+"
    // end stays behind the "2", so the answer is 2.
    if (e < s.size() && std::isdigit(static_cast<unsigned char>(s[e]))) {
      while (e < s.size() && std::isdigit(static_cast<unsigned char>(s[e]))) ++e;
      end = e;
    }
  }
  // Cutting the piece out keeps strtod from reading on: for "0x10" it sees only "0".
  const std::string number = s.substr(start, end - start);
  const double d = std::strtod(number.c_str(), nullptr);
  SetResultReal(result, std::isinf(d) ? kNaN : d);
}

int32_t JS_IntegerDigits(double x, int32_t radix, char* text, size_t size) {
  if (!text || size == 0) return 0;
  text[0] = 0;
  // The negated comparison also turns NaN away. Refused input leaves the empty text set above and
  // a count of 0.
  if (radix < 2 || radix > 36 || !(x >= 0) || std::isinf(x)) return 0;
  int32_t n = 0;
  // Least significant first, then turned round.
  do {
    // This keeps one byte for the closing zero. As digits come lowest first, a buffer that is too
    // small loses the highest ones.
    if (size_t(n) + 1 >= size) break;
    const int digit = int(std::fmod(x, double(radix)));
    text[n++] = kDigits[digit < 0 ? 0 : digit > 35 ? 35 : digit];
    // For 6 in radix 2 the remainders are 0, 1, 1 while x runs 6, 3, 1, 0, and the swap below
    // makes "110". The test sits at the end of the loop so that 0 still gives "0".
    x = std::trunc(x / double(radix));
  } while (x != 0);
  text[n] = 0;
  for (int32_t i = 0, j = n - 1; i < j; ++i, --j) std::swap(text[i], text[j]);
  return n;
}

int32_t JS_FractionDigits(double x, int32_t radix, char* text, size_t size) {
  if (!text || size == 0) return 0;
  text[0] = 0;
  if (radix < 2 || radix > 36 || !(x > 0) || x >= 1) return 0;
  int32_t n = 0;
  while (x > 0 && size_t(n) + 1 < size) {
    // Each multiplication moves the next digit in front of the point, and subtracting it keeps x
    // below 1. For 0.625 in radix 2 the products are 1.25, 0.5 and 1, giving "101". A fraction
    // that never reaches 0 ends with the buffer.
    x *= double(radix);
    const double whole = std::floor(x);
    const int digit = int(whole);
    text[n++] = kDigits[digit < 0 ? 0 : digit > 35 ? 35 : digit];
    x -= whole;
  }
  text[n] = 0;
  return n;
}

// The bit is read because a comparison with 0 cannot tell -0 from +0.
bool JS_SignBitClear(double d) { return !std::signbit(d); }

// The state is replaced outright, so the same seed repeats the same sequence of draws.
void JS_SeedRandom(uint32_t seed) { g_randomState = seed; }

int32_t JS_Random() {
  // Unsigned arithmetic makes the overflow wrap modulo 2^32. From state 1 the new state is
  // 2745024, and its bits 16 to 30 give the draw 41.
  g_randomState = g_randomState * 214013u + 2531011u;
  return int32_t((g_randomState >> 16) & 0x7fff);
}

double JS_RandomReal() { return double(JS_Random()) / double(kJSRandMax); }
