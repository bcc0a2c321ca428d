// The library's core natives: parseInt and parseFloat (the language's algorithm with this
// runner's choices: no vertical tab among the blanks, a 32-bit accumulator, the C library's
// number reader), isNaN and isFinite, the digit generators, Math.random's generator, the routine
// of unimplemented entries and the layout of a native's function object. Expected numbers were
// worked out with Python (int32 wrap: ((v + 2**31) % 2**32) - 2**31; float(text)).
#include <limits>

#include "engine/core/variable_list.h"
#include "engine/objects/library/js_natives.h"
#include "tests/objects/library_test_support.h"

namespace js_natives_test {

using JSNativesTest = LibraryTest;

// The arguments are made by a function, so every call gets fresh values and the static table keeps
// no string objects from one test's runtime to the next.
struct Row {
  std::vector<Value> (*args)();
  const char* expected;
  const char* origin;  // ES5.1, or what this runner does differently
};

// A, S and R are free functions so that the rows' lambdas capture nothing; only such lambdas
// convert to the plain function pointers in Row and Case.
std::vector<Value> A(std::initializer_list<Value> values) { return std::vector<Value>(values); }
Value S(const char* t) { return ObjectsTest::Str(t); }
Value R(double d) { return ObjectsTest::Real(d); }

// The wrap rows follow a signed 32-bit accumulator: 99999999999 less 23 times 4294967296 is
// 1215752191. For "-FFFFFFFF" the digits accumulate to -1, and the sign is applied afterwards,
// giving 1. Forty binary ones leave 32 set bits, which is -1. In the no-break space row the
// literal is split before 12, because a hex escape would otherwise take the digits as its own.
TEST_F(JSNativesTest, ParseIntTable) {
  static const Row rows[] = {
      {[] { return A({}); }, "real NaN", "ES5.1 (no argument reads undefined)"},
      {[] { return A({S("  -0x1A")}); }, "real -26", "ES5.1"},
      {[] { return A({S("0x1A"), R(10)}); }, "real 0", "ES5.1"},
      {[] { return A({S("0x1A"), R(16)}); }, "real 26", "ES5.1"},
      {[] { return A({S("12abc")}); }, "real 12", "ES5.1"},
      {[] { return A({S("abc")}); }, "real NaN", "ES5.1"},
      {[] { return A({S("12"), R(1)}); }, "real NaN", "ES5.1"},
      {[] { return A({S("12"), R(37)}); }, "real NaN", "ES5.1"},
      {[] { return A({S("12"), R(0)}); }, "real 12", "ES5.1"},
      {[] { return A({S("zz"), R(36)}); }, "real 1295", "ES5.1"},
      {[] { return A({S("ZZ"), R(36)}); }, "real 1295", "ES5.1"},
      {[] { return A({S("101"), R(2)}); }, "real 5", "ES5.1"},
      {[] { return A({S("12"), R(4294967306.0)}); }, "real 12", "ES5.1 (radix through ToInt32: 10)"},
      {[] { return A({S("-0")}); }, "real 0", "deviation: sign times an integer, so +0"},
      {[] { return A({S("2147483648")}); }, "real -2147483648", "deviation: 32-bit wrap"},
      {[] { return A({S("4294967297")}); }, "real 1", "deviation: 32-bit wrap"},
      {[] { return A({S("99999999999")}); }, "real 1215752191", "deviation: 32-bit wrap"},
      {[] { return A({S("-FFFFFFFF"), R(16)}); }, "real 1", "deviation: 32-bit wrap"},
      {[] { return A({S("1111111111111111111111111111111111111111"), R(2)}); }, "real -1", "deviation: wrap"},
      {[] { return A({S("\xc2\xa0" "12")}); }, "real 12", "ES5.1 (no-break space)"},
      {[] { return A({S("\xe2\x80\xa8" "\xe2\x80\xa9" "7")}); }, "real 7", "ES5.1 (line separators)"},
      {[] { return A({S("\v12")}); }, "real NaN", "deviation: vertical tab is no blank"},
      {[] { return A({S("\t\n\f\r 9")}); }, "real 9", "ES5.1"},
      {[] { return A({S("+")}); }, "real NaN", "ES5.1"},
      {[] { return A({S("")}); }, "real NaN", "ES5.1"},
      {[] { return A({S("0x")}); }, "real NaN", "ES5.1"},
      {[] { return A({R(15.99)}); }, "real 15", "ES5.1 (ToString first)"},
      {[] { return A({R(1e21)}); }, "real 1", "ES5.1 (\"1e+21\")"},
      {[] { return A({Undef()}); }, "real NaN", "ES5.1"},
      {[] { return A({Null(), R(36)}); }, "real 1112745", "ES5.1 (\"null\" in radix 36)"},
      {[] { return A({Bool(true), R(36)}); }, "real 1389110", "ES5.1 (\"true\" in radix 36)"},
  };
  QXObjectBase* f = Global("parseInt");
  ASSERT_NE(f, nullptr);
  // Called with no this object, since the result depends on the arguments alone. The origin column
  // is printed on failure and tells whether the standard or this runner's own choice is at stake.
  for (const Row& row : rows) EXPECT_EQ(CallText(nullptr, f, row.args()), row.expected) << row.origin;
}

// C's strtod would accept "inf", "nan", "Infinity" and the hexadecimal "0x10", so these rows show
// that such texts are not simply handed to it: the words give NaN, and "0x10" stops after the 0.
// The two ends of the range differ: 1e-400 underflows to 0, while 1e999 gives NaN and not
// infinity. Expected texts carry 17 significant digits, hence 0.00050000000000000001 for .5e-3.
TEST_F(JSNativesTest, ParseFloatTable) {
  static const Row rows[] = {
      {[] { return A({}); }, "real NaN", "ES5.1"},
      {[] { return A({S("3.5e2xyz")}); }, "real 350", "ES5.1"},
      {[] { return A({S(".5")}); }, "real 0.5", "ES5.1"},
      {[] { return A({S("-.5")}); }, "real -0.5", "ES5.1"},
      {[] { return A({S(".5e-3")}); }, "real 0.00050000000000000001", "ES5.1"},
      {[] { return A({S("5.")}); }, "real 5", "ES5.1"},
      {[] { return A({S("1e")}); }, "real 1", "ES5.1 (the exponent needs digits)"},
      {[] { return A({S("1e+")}); }, "real 1", "ES5.1"},
      {[] { return A({S("-0")}); }, "real -0", "ES5.1"},
      {[] { return A({S("3.14159265358979323846")}); }, "real 3.1415926535897931", "ES5.1"},
      {[] { return A({S("4.9e-324")}); }, "real 4.9406564584124654e-324", "ES5.1"},
      {[] { return A({S("1e-400")}); }, "real 0", "ES5.1 (underflow)"},
      {[] { return A({S("Infinity")}); }, "real NaN", "deviation: no infinity word"},
      {[] { return A({S("-Infinity")}); }, "real NaN", "deviation: no infinity word"},
      {[] { return A({S("1e999")}); }, "real NaN", "deviation: overflow gives NaN"},
      {[] { return A({S("1.8e308")}); }, "real NaN", "deviation: overflow gives NaN"},
      {[] { return A({S("0x10")}); }, "real 0", "ES5.1 (no hexadecimal form)"},
      {[] { return A({S("nan")}); }, "real NaN", "ES5.1"},
      {[] { return A({S("inf")}); }, "real NaN", "ES5.1"},
      {[] { return A({S("\v1.5")}); }, "real 1.5", "deviation: the number reader skips the vertical tab"},
      {[] { return A({S("\xc2\xa0 2")}); }, "real 2", "ES5.1"},
      {[] { return A({S(".")}); }, "real NaN", "ES5.1"},
      {[] { return A({S("-")}); }, "real NaN", "ES5.1"},
      {[] { return A({S("")}); }, "real NaN", "ES5.1"},
      {[] { return A({R(-2.5)}); }, "real -2.5", "ES5.1"},
  };
  QXObjectBase* f = Global("parseFloat");
  ASSERT_NE(f, nullptr);
  for (const Row& row : rows) EXPECT_EQ(CallText(nullptr, f, row.args()), row.expected) << row.origin;
}

// A value whose conversion to a string throws: the throw reaches the caller unchanged.
void ThrowingToString(Value&, CInstance*, CInstance*, int, Value*) { JS_ThrowRangeError("from toString"); }

// An object argument has to be converted before it can be parsed or tested, and that conversion
// runs script-visible functions. The natives must let an error from there through and not turn it
// into NaN.
TEST_F(JSNativesTest, ConversionsThatThrowPropagate) {
  QXObjectBase* hostile = NewObject();
  const Value thrower = Obj(JS_MakeNativeFunction(ThrowingToString, 0));
  // Conversion to a string tries toString first and conversion to a number tries valueOf first.
  // With the thrower under both names, all four functions meet the same error whichever way they
  // convert.
  JS_SetOwn(hostile, "toString", &thrower, 6);
  JS_SetOwn(hostile, "valueOf", &thrower, 6);
  for (const char* name : {"parseInt", "parseFloat", "isNaN", "isFinite"})
    EXPECT_EQ(CallText(nullptr, Global(name), {Obj(hostile)}), "throws RangeError: from toString") << name;
  // The radix is converted after the text.
  EXPECT_EQ(CallText(nullptr, Global("parseInt"), {Str("7"), Obj(hostile)}), "throws RangeError: from toString");
}

TEST_F(JSNativesTest, IsNaNAndIsFiniteTable) {
  // One argument with the answers of both functions. They are not opposites: for the infinities
  // both are false.
  struct Case {
    Value (*arg)();
    const char* nan;
    const char* finite;
  };
  // The argument is converted to a number first: "" and null become 0 and so are finite, while
  // "abc" and undefined become NaN.
  static const Case cases[] = {
      {[] { return R(1); }, "bool false", "bool true"},
      {[] { return R(std::numeric_limits<double>::quiet_NaN()); }, "bool true", "bool false"},
      {[] { return R(std::numeric_limits<double>::infinity()); }, "bool false", "bool false"},
      {[] { return R(-std::numeric_limits<double>::infinity()); }, "bool false", "bool false"},
      {[] { return S("12"); }, "bool false", "bool true"},
      {[] { return S("abc"); }, "bool true", "bool false"},
      {[] { return S(""); }, "bool false", "bool true"},
      {[] { return Undef(); }, "bool true", "bool false"},
      {[] { return Null(); }, "bool false", "bool true"},
      {[] { return Bool(true); }, "bool false", "bool true"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CallText(nullptr, Global("isNaN"), {c.arg()}), c.nan);
    EXPECT_EQ(CallText(nullptr, Global("isFinite"), {c.arg()}), c.finite);
  }
  // No argument reads undefined (ES5.1).
  EXPECT_EQ(CallText(nullptr, Global("isNaN"), {}), "bool true");
  EXPECT_EQ(CallText(nullptr, Global("isFinite"), {}), "bool false");
}

TEST_F(JSNativesTest, DigitGenerators) {
  char text[80];
  // The returned count leaves out the terminator: "ff" gives 2.
  EXPECT_EQ(JS_IntegerDigits(255, 16, text, sizeof text), 2);
  EXPECT_STREQ(text, "ff");
  JS_IntegerDigits(0, 2, text, sizeof text);
  EXPECT_STREQ(text, "0");
  JS_IntegerDigits(35, 36, text, sizeof text);
  EXPECT_STREQ(text, "z");
  // 2 to the 32nd, a 1 and 32 zeros: one more than an unsigned 32-bit integer can hold, so a
  // narrower conversion inside the generator would show here.
  JS_IntegerDigits(4294967296.0, 2, text, sizeof text);
  EXPECT_STREQ(text, "100000000000000000000000000000000");
  JS_IntegerDigits(9007199254740993.0, 10, text, sizeof text);  // the double nearest: ...992
  EXPECT_STREQ(text, "9007199254740992");
  // The text holds the digits after the point, without the point: 0.5 is .1 in radix 2, and 0.75
  // is .3 in radix 4 because 0.75 * 4 = 3.
  EXPECT_EQ(JS_FractionDigits(0.5, 2, text, sizeof text), 1);
  EXPECT_STREQ(text, "1");
  JS_FractionDigits(0.75, 4, text, sizeof text);
  EXPECT_STREQ(text, "3");
  // A zero fraction has no digits and leaves an empty text, unlike the integer 0 above, which
  // gives "0".
  EXPECT_EQ(JS_FractionDigits(0, 2, text, sizeof text), 0);
  EXPECT_STREQ(text, "");
  // 0.1 has 55 binary fraction digits; a text too short stops at its size, terminated.
  EXPECT_EQ(JS_FractionDigits(0.1, 2, text, sizeof text), 55);
  // Nine characters hold eight digits and the terminator. The digits are cut, not rounded: 0.1
  // goes on with a 1 after 00011001, so rounding would have given 00011010.
  EXPECT_EQ(JS_FractionDigits(0.1, 2, text, 9), 8);
  EXPECT_STREQ(text, "00011001");
  // 1e300 in radix 2 has 997 digits: the integer digits stop at the text's size too.
  EXPECT_EQ(JS_IntegerDigits(1e300, 2, text, sizeof text), int(sizeof text) - 1);
  // Nothing for what no radix text holds.
  EXPECT_EQ(JS_IntegerDigits(std::numeric_limits<double>::quiet_NaN(), 10, text, sizeof text), 0);
  // The generator writes no minus sign, so a caller has to deal with the sign first and pass the
  // magnitude. The next two lines show the radix limits: 1 and 37, just outside 2 to 36, also give
  // 0 digits.
  EXPECT_EQ(JS_IntegerDigits(-1, 10, text, sizeof text), 0);
  EXPECT_EQ(JS_IntegerDigits(5, 1, text, sizeof text), 0);
  EXPECT_EQ(JS_IntegerDigits(5, 37, text, sizeof text), 0);
  EXPECT_TRUE(JS_SignBitClear(0.0));
  // -0.0 < 0 is false, so a comparison could not tell the two zeros apart; the sign bit can, and
  // it is read for NaN as well.
  EXPECT_FALSE(JS_SignBitClear(-0.0));
  EXPECT_TRUE(JS_SignBitClear(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(JS_SignBitClear(-std::numeric_limits<double>::quiet_NaN()));
}

TEST_F(JSNativesTest, RandomIsTheProcessWideGeneratorScaledBy32767) {
  // The sequence of state = state * 214013 + 2531011, draw (state >> 16) & 32767, from seed 1
  // and from the runner's seed (worked out in Python).
  JS_SeedRandom(1);
  // Traced from seed 1: 1 * 214013 + 2531011 = 2745024, and shifted right by 16 bits that is 41.
  EXPECT_EQ(JS_Random(), 41);
  EXPECT_EQ(JS_Random(), 18467);
  EXPECT_EQ(JS_Random(), 6334);
  JS_SeedRandom(2101988);
  const int32_t first = JS_Random();
  EXPECT_EQ(first, 15734);
  // Seeding again rewinds the sequence, so JS_RandomReal has to use the same first draw, 15734, as
  // the integer call above.
  JS_SeedRandom(2101988);
  EXPECT_DOUBLE_EQ(JS_RandomReal(), 15734.0 / 32767.0);
  // The bounds start at the wrong ends so that the first draw replaces them. The seed is fixed, so
  // the loop sees the same 200000 draws in every run, about six for each possible value, and the
  // two checks after it cannot fail by chance.
  int32_t lowest = kJSRandMax, highest = 0;
  for (int i = 0; i < 200000; ++i) {
    const int32_t r = JS_Random();
    lowest = std::min(lowest, r);
    highest = std::max(highest, r);
  }
  EXPECT_EQ(lowest, 0);
  EXPECT_EQ(highest, kJSRandMax) << "1 itself can come up";
}

TEST_F(JSNativesTest, UnimplementedEntriesThrowReferenceError) {
  for (const char* name : {"decodeURI", "decodeURIComponent", "encodeURI", "encodeURIComponent"})
    EXPECT_EQ(CallText(nullptr, Global(name), {Str("a%20b")}), "throws ReferenceError: unimplemented function") << name;
  // bind is no global function, so it is fetched from the Function prototype; it throws the same
  // error even when called without arguments.
  EXPECT_EQ(CallText(nullptr, Member(JS_FunctionPrototype(), "bind"), {}),
            "throws ReferenceError: unimplemented function");
}

TEST_F(JSNativesTest, NativeFunctionObjectLayout) {
  QXObjectBase* f = JS_MakeNativeFunction(JS_EmptyNative, 3);
  for (const char* name : {"[[Prototype]]", "[[Class]]", "[[Extensible]]", "[[Call_Cpp]]", "[[HasInstance]]", "length"}) {
    RVariable* e = JS_FindOwnEntry(f, name);
    ASSERT_NE(e, nullptr) << name;
    // The whole flags word has to be 0, so none of the six enumerates.
    EXPECT_EQ(e->value.flags, 0u) << name;
  }
  // Equals the number of names in the loop above, so a seventh entry would be noticed. A new
  // internal entry on native functions has to be added in both places.
  EXPECT_EQ(f->variables->Count(), 6) << "no \"[[Construct]]\" unless constructible";
  EXPECT_EQ(JS_PrototypeOf(f), JS_FunctionPrototype());
  EXPECT_TRUE(JS_HasClass(f, "Function"));
  EXPECT_EQ(RealOf(f, "length"), 3);
  // The third argument makes the function constructible, which shows as the additional
  // "[[Construct]]" entry.
  QXObjectBase* g = JS_MakeNativeFunction(JS_EmptyNative, 0, true);
  EXPECT_NE(JS_FindOwnEntry(g, "[[Construct]]"), nullptr);
  Value made = Value::MakeUndefined();
  ASSERT_EQ(JS_Construct(&made, g, 0, nullptr), 0);
  // made started as undefined, so construction itself stored a new object in it. Constructing
  // Function behaves differently and leaves the caller's value alone.
  EXPECT_EQ(Describe(made), "object Object");
}

}  // namespace js_natives_test
