// Conversions and comparisons: ToNumber's text grammar, ToString, ToInt32 and ToUint32 at the
// edges, ToBoolean, ToPrimitive with valueOf and toString, == and <, typeof, and the engine's
// own kinds.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>

#include "engine/objects/js_array.h"
#include "engine/objects/js_convert.h"
#include "engine/objects/js_function.h"
#include "engine/objects/js_object.h"
#include "tests/objects/objects_test_support.h"

namespace js_convert_test {

using JSConvertTest = ObjectsTest;
constexpr double kInf = std::numeric_limits<double>::infinity();

// Expects the conversion to return 0 for every text: malformed text is no failure but gives NaN.
// The number is read after the string is released, which works because a real Value does not refer
// to the string.
double ToNumberOfText(const char* text) {
  Value s = Value::MakeUndefined();
  Value_SetString(&s, text);
  Value n = Value::MakeUnset();
  EXPECT_EQ(JS_ToNumber(&n, &s), 0);
  JS_Release(&s);
  return n.real;
}

// Copies the characters into a std::string before the release, since the text pointer may not
// outlive the Value's reference. A null text shows up as "<null>" in a failed comparison instead
// of crashing the constructor of std::string.
std::string ToStringOf(const Value& v) {
  Value s = Value::MakeUnset();
  EXPECT_EQ(JS_ToString(&s, &v), 0);
  const char* t = Value_GetStringText(&s);
  std::string out = t ? t : "<null>";
  JS_Release(&s);
  return out;
}

TEST_F(JSConvertTest, ToNumberTextGrammar) {
  // Hex text wraps to a signed 32-bit number: 0xFFFFFFFF gives -1 and 0x100000000 gives 0, while a
  // decimal that is too large gives Infinity. A sign is accepted before decimal digits but not
  // before 0x. Some literals are split, as in "\xC2\xA0" "4", because a hex escape takes every hex
  // digit after it and would swallow the 4.
  const struct {
    const char* text;
    double value;  // NaN: expect NaN
  } cases[] = {
      {" 12 ", 12},        {"", 0},           {"   ", 0},          {"12px", NAN},      {"0x1F", 31},
      {"0x", NAN},         {"0xFFFFFFFF", -1}, {"0X10", 16},       {"-Infinity", -kInf}, {"+Infinity", kInf},
      {"Infinity", kInf},  {"Infinityx", NAN}, {".5", 0.5},        {"+7", 7},          {"5X", NAN},
      {"-0x10", NAN},      {"1e3", 1000},     {"1e", NAN},         {"1.", 1},          {".", NAN},
      {"\t\n 3 \v\f", 3},  {"\xC2\xA0" "4", 4}, {"\xE2\x80\xA8" "5", 5}, {"inf", NAN},   {"nan", NAN},
      {"1_000", NAN},      {"- 1", NAN},      {"0x100000000", 0},  {"1e400", kInf},    {"-0", -0.0},
      {"\xE3\x80\x80" "6", 6},  // an ideographic space (Zs)
      {"\xCD\xB8", NAN},         // an unassigned code point is no white space
  };
  for (const auto& k : cases) {
    const double n = ToNumberOfText(k.text);
    // NaN is unequal to everything, itself included, so these rows need isnan in place of the
    // comparison below.
    if (std::isnan(k.value)) {
      EXPECT_TRUE(std::isnan(n)) << k.text << " gave " << n;
    } else {
      EXPECT_EQ(n, k.value) << k.text;
      // 0 == -0.0 holds, so the comparison above cannot tell them apart. The sign bit does: "-0"
      // must keep its minus, and "" must give +0.
      EXPECT_EQ(std::signbit(n), std::signbit(k.value)) << k.text;
    }
  }
}

TEST_F(JSConvertTest, ToNumberOfEveryKind) {
  EXPECT_EQ(ToNumberOfText("3"), 3);
  Value n = Value::MakeUnset();
  // Paired by position with the expected array below, so a new kind needs an entry in both and a
  // new loop bound. 1LL << 40 is 1099511627776, which does not fit 32 bits but is exact in a
  // double.
  const Value cases[] = {Value::MakeBool(true), Value::MakeInt32(-5), Value::MakeInt64(1LL << 40), Null()};
  const double expected[] = {1, -5, double(1LL << 40), 0};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(JS_ToNumber(&n, &cases[i]), 0);
    EXPECT_TRUE(n.Is(ValueKind::Real));
    EXPECT_EQ(n.real, expected[i]);
  }
  // Kept out of the table because its result is NaN, which EXPECT_EQ can never match.
  const Value undefined = Value::MakeUndefined();
  JS_ToNumber(&n, &undefined);
  EXPECT_TRUE(std::isnan(n.real));
}

TEST_F(JSConvertTest, ToStringOfNumbersIsShortestAndReadsBack) {
  // The text has the fewest digits that still name the same double: 0.1 needs one digit, but
  // 0.30000000000000004 needs all seventeen, since "0.3" is a neighbouring double. Negative zero
  // loses its sign and becomes "0".
  const struct {
    double value;
    const char* text;
  } cases[] = {{1e21, "1e+21"},  {-0.0, "0"},       {0.1, "0.1"},     {1e-7, "1e-7"}, {123.456, "123.456"},
               {NAN, "NaN"},     {kInf, "Infinity"}, {-kInf, "-Infinity"}, {-2.5, "-2.5"}, {5e-324, "5e-324"},
               {0.30000000000000004, "0.30000000000000004"}};
  for (const auto& k : cases) EXPECT_EQ(ToStringOf(Real(k.value)), k.text) << k.value;
  EXPECT_EQ(ToStringOf(Value::MakeInt32(-12)), "-12");
  // The seed is fixed and the generator's sequence is set by the C++ standard, so a failing value
  // comes up again on the next run.
  std::mt19937_64 random(7);
  for (int i = 0; i < 2000; ++i) {
    uint64_t bits = random();
    double d;
    // Copying raw bits spreads the samples over the whole exponent range, tiny and huge values
    // alike. memcpy does this without breaking the aliasing rules, as a pointer cast would.
    std::memcpy(&d, &bits, sizeof d);
    // NaN and infinite patterns have no digits to read back, and NaN could never compare equal.
    if (!std::isfinite(d) || d == 0) continue;
    const std::string text = ToStringOf(Real(d));
    // Exact equality is meant here: a text one digit too short would read back as a neighbouring
    // double.
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), d) << text;
  }
}

TEST_F(JSConvertTest, ToStringOfOtherKinds) {
  EXPECT_EQ(ToStringOf(Value::MakeUndefined()), "undefined");
  EXPECT_EQ(ToStringOf(Null()), "null");
  EXPECT_EQ(ToStringOf(Value::MakeBool(true)), "true");
  EXPECT_EQ(ToStringOf(Value::MakeBool(false)), "false");
  EXPECT_EQ(ToStringOf(Value::MakePointer(nullptr)), "[[unknown]]");
  Value s = Str("same");
  Value out = Value::MakeUnset();
  JS_ToString(&out, &s);
  // Both Values point to the same string after the conversion, so each holds a reference and each
  // is released below.
  EXPECT_EQ(out.str, s.str) << "a string is shared, not copied";
  JS_Release(&out);
  JS_Release(&s);
}

TEST_F(JSConvertTest, ToInt32AndToUint32AtTheEdges) {
  // The fraction is cut off first, then the number is taken modulo 2 to the 32nd. So -1.5 becomes
  // -1, which is 4294967295 unsigned, and -4294967297 also ends at -1. The literal
  // 9007199254740993 cannot be held in a double and rounds to 2 to the 53rd, a multiple of 2 to
  // the 32nd, hence 0.
  const struct {
    double in, int32, uint32;
  } cases[] = {
      {2147483648.0, -2147483648.0, 2147483648.0}, {4294967295.0, -1, 4294967295.0},
      {-1.5, -1, 4294967295.0},                    {-1, -1, 4294967295.0},
      {2147483647.0, 2147483647.0, 2147483647.0},  {-2147483648.0, -2147483648.0, 2147483648.0},
      {4294967296.0, 0, 0},                        {NAN, 0, 0},
      {kInf, 0, 0},                                {-kInf, 0, 0},
      {-0.0, 0, 0},                                {1e300, 0, 0},
      {9007199254740993.0, 0, 0},                  {-4294967297.0, -1, 4294967295.0},
      {0.9, 0, 0},
  };
  for (const auto& k : cases) {
    Value r = Value::MakeUnset();
    const Value in = Real(k.in);
    ASSERT_EQ(JS_ToInt32(&r, &in), 0);
    EXPECT_EQ(r.real, k.int32) << k.in;
    // EXPECT_EQ accepts -0 for 0, so the sign is checked apart. It matters for inputs such as -0.0
    // and -inf.
    if (k.int32 == 0) {
      EXPECT_FALSE(std::signbit(r.real)) << "zero is +0: " << k.in;
    }
    ASSERT_EQ(JS_ToUint32(&r, &in), 0);
    EXPECT_EQ(r.real, k.uint32) << k.in;
  }
}

TEST_F(JSConvertTest, ToIntegerOfSpecialValues) {
  // Note that inf holds minus infinity. It passes through unchanged, NaN becomes 0, and the
  // fractions are cut toward zero, so -2.7 gives -2 and not -3.
  const Value nan = Real(NAN), inf = Real(-kInf), neg = Real(-2.7), pos = Real(2.7);
  EXPECT_EQ(JS_ToInteger(&nan), 0);
  EXPECT_EQ(JS_ToInteger(&inf), -kInf);
  EXPECT_EQ(JS_ToInteger(&neg), -2);
  EXPECT_EQ(JS_ToInteger(&pos), 2);
}

TEST_F(JSConvertTest, ToBooleanTable) {
  // Only the empty string is false. "0" is true although it converts to the number 0, so the truth
  // of a string must not be taken from its numeric value.
  Value empty = Str(""), zero = Str("0");
  QXObjectBase* o = NewObject();
  const struct {
    Value v;
    bool truth;
  } cases[] = {{Real(0), false},     {Real(-0.0), false},       {Real(NAN), false},        {Real(0.1), true},
               {empty, false},       {zero, true},              {Obj(o), true},            {Null(), false},
               {Value::MakeUndefined(), false}, {Value::MakeBool(false), false}, {Value::MakeInt32(0), false},
               {Value::MakeInt64(5), true}};
  for (const auto& k : cases) EXPECT_EQ(JS_ToBoolean(&k.v), k.truth) << k.v.kind;
  // The rows hold plain copies of these two Values, so the strings must live until the loop has
  // finished and are released once each.
  JS_Release(&empty);
  JS_Release(&zero);
}

// Mend: the engine's own kinds are things, never callable, and converting them is a TypeError.
TEST_F(JSConvertTest, EngineKindsNeverStopTheRun) {
  Value array = Value::MakeUndefined();
  const Value one = Real(1);
  Value_SetArrayElement(&array, const_cast<Value*>(&one), 0);
  // Apart from the array, the payloads are zero or null: only the kind field steers the functions
  // under test. A new engine kind can be added here as one more row.
  const Value kinds[] = {array, Value::MakePointer(nullptr), Value{{.i64 = 0}, 0, uint32_t(ValueKind::Vec3)},
                         Value{{.i64 = 0}, 0, uint32_t(ValueKind::Vec4)},
                         Value{{.i64 = 0}, 0, uint32_t(ValueKind::Matrix)},
                         Value{{.i64 = 0}, 0, uint32_t(ValueKind::Iterator)}};
  for (const Value& v : kinds) {
    EXPECT_TRUE(JS_ToBoolean(&v)) << v.kind;
    EXPECT_FALSE(JS_IsCallable(&v)) << v.kind;
    EXPECT_STREQ(JS_TypeOf(&v), "[[unknown]]");
    JS_ResetExceptions();
    // Taken anew for each kind, because the count grows with every report and the check below
    // expects exactly one more.
    const int before = Caught();
    Value out = Value::MakeUnset();
    F_JS_ToObject(&out, &v);
    // The first 24 characters end within the word "type", so the comparison leaves out the rest of
    // the message. The check of F_JS_ToPrimitive below compares the whole text.
    EXPECT_EQ(ExceptionText().substr(0, 24), "TypeError: unhandled typ") << v.kind;
    EXPECT_EQ(Caught(), before + 1) << "only the uncaught exception's report";
    JS_ResetExceptions();
    EXPECT_NE(F_JS_ToPrimitive(&out, &v, 0), 0);
    EXPECT_EQ(ExceptionText(), "TypeError: unhandled type for F_JS_ToPrimitive");
    // Starts at 5 so that NaN can only come from the call, which writes a result for these kinds
    // as well.
    Value n = Value::MakeReal(5);
    JS_ToNumber(&n, &v);
    EXPECT_TRUE(std::isnan(n.real));
  }
  // Frees the array once, through the variable that made it; kinds[0] is a copy of the same Value
  // and must not be freed too.
  Value_Free(&array);
  EXPECT_NE(LastError().find("Unable to find a handler for exception TypeError"), std::string::npos) << LastError();
}

// valueOf and toString natives over a counter, to see which runs first.
std::string g_calls;
// Leaves a "v" in g_calls and returns a primitive, so a conversion that calls it first can stop
// there.
void ValueOfNumber(Value& r, CInstance*, CInstance*, int, Value*) {
  g_calls += "v";
  r = Value::MakeReal(4);
}
void ToStringText(Value& r, CInstance*, CInstance*, int, Value*) {
  g_calls += "s";
  Value_SetString(&r, "txt");
}
// Returns the receiver itself, an object and therefore no primitive, which forces the conversion
// on to its next method. JS_CurrentThis is read during the call, while the receiver is set.
void ReturnsObject(Value& r, CInstance*, CInstance*, int, Value*) {
  g_calls += "o";
  r = JS_ObjectValue(JS_CurrentThis());
}

// Puts both handlers on the object itself, where they are found before methods inherited from a
// prototype. The caller picks the handler for each name, so a letter in g_calls tells which
// handler ran, not under which name.
QXObjectBase* WithMethods(BuiltinHandler valueOf, BuiltinHandler toString) {
  QXObjectBase* o = ObjectsTest::NewObject();
  const Value v = JS_ObjectValue(JS_NewNativeFunction(valueOf, 0));
  const Value s = JS_ObjectValue(JS_NewNativeFunction(toString, 0));
  JS_SetOwn(o, "valueOf", &v, kPropWritable);
  JS_SetOwn(o, "toString", &s, kPropWritable);
  return o;
}

TEST_F(JSConvertTest, ToPrimitiveOrdersItsMethodsByHint) {
  QXObjectBase* o = WithMethods(ValueOfNumber, ToStringText);
  const Value ov = Obj(o);
  Value out = Value::MakeUnset();
  g_calls.clear();
  ASSERT_EQ(F_JS_ToPrimitive(&out, &ov, 0), 0);
  EXPECT_EQ(out.real, 4);
  ASSERT_EQ(F_JS_ToPrimitive(&out, &ov, 1), 0);
  EXPECT_EQ(Text(out), "txt");
  JS_Release(&out);
  // One letter for each conversion: hint 0 asked valueOf, hint 1 asked toString, and neither went
  // on to the other method after getting a primitive.
  EXPECT_EQ(g_calls, "vs");
  // Without a hint a Date asks for the string first.
  const Value date = Str("Date");
  // Replacing the internal class is enough to make the object count as a Date here. The methods
  // stay the same, so the changed order comes from the class alone.
  JS_SetOwn(o, "[[Class]]", &date, 0);
  g_calls.clear();
  ASSERT_EQ(F_JS_ToPrimitive(&out, &ov, 5), 0);
  EXPECT_EQ(g_calls, "s");
  JS_Release(&out);
  // JS_Release takes a pointer to a non-const Value and date is const, so a copy is released. It
  // carries the same single reference, which must not be released again through date.
  Value d = date;
  JS_Release(&d);
  EXPECT_EQ(ToStringOf(ov), "txt");
}

TEST_F(JSConvertTest, ObjectsWithoutPrimitiveMakeComparisonsThrow) {
  QXObjectBase* o = WithMethods(ReturnsObject, ReturnsObject);
  const Value ov = Obj(o);
  Value out = Value::MakeUnset();
  g_calls.clear();
  EXPECT_EQ(F_JS_ToPrimitive(&out, &ov, 0), 1);
  // Both methods ran and both gave an object. Only then does the conversion fail, with 1 as its
  // return value.
  EXPECT_EQ(g_calls, "oo");
  EXPECT_EQ(JS_ToNumber(&out, &ov), 1);
  EXPECT_EQ(JS_ToString(&out, &ov), 1);
  const Value one = Real(1);
  Value r = Value::MakeReal(0);
  JS_AbstractEquals(&r, &one, &ov);
  // The message names the operand that could not be converted, so the two comparisons differ only
  // in the side the object stands on.
  EXPECT_EQ(ExceptionText(), "TypeError: Failed to convert right-hand-side of == to a primitive.");
  JS_ResetExceptions();
  JS_AbstractEquals(&r, &ov, &one);
  EXPECT_EQ(ExceptionText(), "TypeError: Failed to convert left-hand-side of == to a primitive.");
  JS_ResetExceptions();
  JS_AbstractRelationalComparison(&r, &one, &ov, true);
  EXPECT_EQ(ExceptionText(), "TypeError: Comparison failed to convert left argument to primitive value.");
}

double Eq(const Value& a, const Value& b) {
  // Starts at -1, which is neither answer, so a call that returned 0 without writing a result
  // would fail every row.
  Value r = Value::MakeReal(-1);
  EXPECT_EQ(JS_AbstractEquals(&r, &a, &b), 0);
  return r.real;
}

TEST_F(JSConvertTest, AbstractEqualityTable) {
  Value one = Str("1"), abc = Str("abc"), empty = Str("");
  QXObjectBase* o = WithMethods(ValueOfNumber, ToStringText);
  QXObjectBase* p = NewObject();
  // An object is turned into a primitive first, here 4 through valueOf: it equals 4, while "abc"
  // becomes NaN and does not match. false == "" holds because both become 0. Null equals undefined
  // but not 0, although its number is 0. Two objects are equal only when they are the same one.
  const struct {
    Value a, b;
    double equal;
  } cases[] = {
      {Null(), Value::MakeUndefined(), 1},  {Value::MakeUndefined(), Null(), 1}, {one, Real(1), 1},
      {Real(1), one, 1},                    {Value::MakeBool(true), Real(1), 1}, {Real(1), Value::MakeBool(true), 1},
      {Obj(o), Real(4), 1},                 {abc, Obj(o), 0},                    {Real(NAN), Real(NAN), 0},
      {Real(0), Real(-0.0), 1},             {Value::MakeInt32(2), Real(2), 1},   {empty, Real(0), 1},
      {Null(), Real(0), 0},                 {Obj(p), Obj(p), 1},                 {Obj(p), Obj(o), 0},
      {Value::MakeUndefined(), Value::MakeUnset(), 1},
      {Value::MakeBool(false), empty, 1},
  };
  for (const auto& k : cases) EXPECT_EQ(Eq(k.a, k.b), k.equal) << k.a.kind << " == " << k.b.kind;
  EXPECT_TRUE(JS_StrictEquals(&one, &one));
  const Value r1 = Real(1);
  // The text "1" and the number 1 are equal under ==, but the strict comparison does no conversion
  // between text and number.
  EXPECT_FALSE(JS_StrictEquals(&one, &r1));
  // Index 10 is the row of int32 2 and real 2. A row inserted above it shifts the index, and this
  // line would then compare another pair.
  EXPECT_TRUE(JS_StrictEquals(&cases[10].a, &cases[10].b)) << "int32 and real are both numbers";
  JS_Release(&one);
  JS_Release(&abc);
  JS_Release(&empty);
}

TEST_F(JSConvertTest, RelationalComparisonTable) {
  Value abc = Str("abc"), abd = Str("abd"), ab = Str("ab"), empty = Str(""), e1 = Str("\xC3\xA9"),
        z = Str("z"), ten = Str("10"), nine = Str("9"), smile = Str("\xF0\x9F\x98\x80"), ff = Str("\xEF\xBF\xBF");
  // Two strings compare as text, so "10" < "9" holds; one number makes it numeric, and 10 < 9 does
  // not. The last row pins the order by code point: U+FFFF comes before U+1F600, whereas UTF-16
  // units would put the emoji first, because it begins with 0xD83D.
  const struct {
    Value x, y;
    int expected;  // 1 true, 0 false, -1 undefined
  } cases[] = {
      {abc, abd, 1},   {ab, abc, 1},         {abc, ab, 0},         {abc, abc, 0},       {empty, ab, 1},
      {ab, empty, 0},  {z, e1, 1},           {ten, nine, 1},       {Real(NAN), Real(1), -1},
      {Real(1), Real(NAN), -1}, {Real(0), Real(-0.0), 0}, {Real(-kInf), Real(1), 1}, {Real(1), Real(kInf), 1},
      {Real(kInf), Real(kInf), 0}, {ten, Real(9), 0}, {Value::MakeInt32(1), Real(2), 1}, {ff, smile, 1},
  };
  for (const auto& k : cases) {
    Value r = Value::MakeUnset();
    ASSERT_EQ(JS_AbstractRelationalComparison(&r, &k.x, &k.y, true), 0);
    // A comparison with NaN gives undefined, neither true nor false. It is mapped to -1 because
    // r.real means nothing for that kind.
    const int got = r.Is(ValueKind::Undefined) ? -1 : int(r.real);
    EXPECT_EQ(got, k.expected) << ToStringOf(k.x) << " < " << ToStringOf(k.y);
  }
  for (Value* v : {&abc, &abd, &ab, &empty, &e1, &z, &ten, &nine, &smile, &ff}) JS_Release(v);
}

TEST_F(JSConvertTest, ComparisonConvertsInTheOrderAsked) {
  QXObjectBase* a = WithMethods(ValueOfNumber, ToStringText);
  // The handlers are swapped so that each object leaves its own letter: both are asked for
  // valueOf, which logs "v" for a and "s" for b.
  QXObjectBase* b = WithMethods(ToStringText, ValueOfNumber);  // valueOf gives a text here
  const Value av = Obj(a), bv = Obj(b);
  Value r = Value::MakeUnset();
  g_calls.clear();
  JS_AbstractRelationalComparison(&r, &av, &bv, true);
  EXPECT_EQ(g_calls, "vs");
  g_calls.clear();
  // Only the flag changes, not the operands. With false the second operand is converted first,
  // which scripts can notice when their methods have side effects.
  JS_AbstractRelationalComparison(&r, &av, &bv, false);
  EXPECT_EQ(g_calls, "sv");
}

TEST_F(JSConvertTest, TypeOfTable) {
  Value s = Str("x");
  QXObjectBase* f = JS_NewNativeFunction(ValueOfNumber, 0);
  QXObjectBase* o = NewObject();
  EXPECT_STREQ(JS_TypeOf(&s), "string");
  // Matched by position with the expected names below, and the loop bound of 8 has to follow both
  // lists. Unset reports as "undefined", null as "object", and an object only as "function" when
  // it can be called.
  const Value cases[] = {Real(1), Value::MakeInt64(1), Value::MakeUndefined(), Value::MakeUnset(), Null(),
                         Value::MakeBool(true), Obj(f), Obj(o)};
  const char* expected[] = {"number", "number", "undefined", "undefined", "object", "boolean", "function", "object"};
  for (size_t i = 0; i < 8; ++i) EXPECT_STREQ(JS_TypeOf(&cases[i]), expected[i]);
  JS_Release(&s);
}

TEST_F(JSConvertTest, ToObjectWrapsPrimitives) {
  // One letter of 1 byte, one of 2 and an emoji of 4: 7 bytes in UTF-8, but 1 + 1 + 2 = 4 units in
  // UTF-16, where the emoji takes a surrogate pair.
  Value s = Str("h\xC3\xA9\xF0\x9F\x98\x80");
  Value out = Value::MakeUnset();
  ASSERT_EQ(F_JS_ToObject(&out, &s), 0);
  EXPECT_TRUE(JS_HasClass(out.obj, "String"));
  EXPECT_EQ(RealOf(out.obj, "length"), 4) << "UTF-16 units";
  const Value n = Real(3);
  ASSERT_EQ(F_JS_ToObject(&out, &n), 0);
  EXPECT_TRUE(JS_HasClass(out.obj, "Number"));
  const Value u = Value::MakeUndefined();
  // Undefined and null have no wrapper object; the call returns 1, so the result must be checked
  // before out is used.
  EXPECT_EQ(F_JS_ToObject(&out, &u), 1);
  const Value null = Null();
  EXPECT_EQ(F_JS_ToObject(&out, &null), 1);
  JS_Release(&s);
}

TEST_F(JSConvertTest, WhiteSpaceAndHexDigits) {
  for (uint32_t cp : {32u, 9u, 10u, 13u, 11u, 160u, 12u, 8232u, 0x3000u, 0x2029u, 0xFEFFu}) EXPECT_TRUE(JS_IsWhiteSpace(cp)) << cp;
  // 133 (U+0085) is a Unicode line control but not white space in JavaScript. 0x378 is the
  // unassigned code point that the number table spells as the bytes CD B8.
  for (uint32_t cp : {0u, 65u, 133u, 0x378u, 0x4E00u}) EXPECT_FALSE(JS_IsWhiteSpace(cp)) << cp;
  EXPECT_EQ(JS_HexDigitValue('f'), 15);
  EXPECT_EQ(JS_HexDigitValue('F'), 15);
  EXPECT_EQ(JS_HexDigitValue('g'), -1);
  EXPECT_TRUE(JS_IsNotFinite(NAN));
  // 1e308 is close to the largest double, about 1.8e308, but still finite.
  EXPECT_FALSE(JS_IsNotFinite(1e308));
}

}  // namespace js_convert_test
