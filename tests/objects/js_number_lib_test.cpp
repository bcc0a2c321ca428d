// Boolean, Number and Math: the formatting functions against Python's "%.*f", "%.*e" and "%.*g"
// and exact radix expansions, conformance tables (each row marked with the standard's section or
// the runtime's own departure), the set-up's property tables and the mends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/objects/library/js_boolean_lib.h"
#include "engine/objects/library/js_math_lib.h"
#include "engine/objects/library/js_number_lib.h"
#include "tests/objects/js_lib_test_support.h"

namespace js_number_lib_test {

using namespace js_lib_test;

// Checks the natives of Number, Math and Boolean by calling them the way a script would and
// comparing the text of the result or of the exception. The fixture finds a function by name, On
// on Number's prototype and Math on the global Math object, and passes it to Call, which renders
// strings in quotation marks and numbers bare. Rows from the included oracle feed the first three
// tests, while hand-written tables and direct handler calls cover errors, wrappers and set-up. The
// random test works on generator state shared with the engine, so it seeds the generator again
// before each sequence it compares.
const double kNaN = __builtin_nan("");
const double kInf = __builtin_inf();

#include "tests/objects/string_number_oracle.inc"

// One call and the text it must give. A string result keeps its quotation marks in expected, a
// number stands without them, and an exception reads as its type, a colon and its message. The
// basis plays no part in the comparison and is printed when a row fails.
struct Row {
  Arg self;
  const char* method;
  // An empty list is a call with a count of zero, which differs from passing one undefined:
  // Number() is 0 while Number(undefined) is NaN.
  std::vector<Arg> args;
  const char* expected;
  const char* basis;
};

class NumberLib : public LibTest {
 protected:
  static QXObjectBase* Proto() { return JS_NumberPrototype(); }
  // Takes the function from Number's prototype whatever self is, so a row can run a Number method
  // on a Boolean, a String or a plain object that would not find it through its own chain.
  static std::string On(const Arg& self, const char* method, const std::vector<Arg>& args) {
    QXObjectBase* f = Method(Proto(), method);
    // The text matches no expected value, so a missing method fails its own rows by name and the
    // rest of the table still runs, and Call never gets a null function.
    if (!f) return std::string("no method ") + method;
    return Call(f, self, args);
  }
  // Counterpart of On for Math. The functions are called with an undefined this, so they must work
  // from their arguments alone.
  static std::string Math(const char* function, const std::vector<Arg>& args) {
    QXObjectBase* f = Method(Global("Math"), function);
    if (!f) return std::string("no function ") + function;
    return Call(f, U(), args);
  }
  // Oracle rows hold the bare text, so the marks that Call puts round a string are added here.
  // Nothing is escaped, which is enough for number texts. The marks also make a row fail when a
  // method returns the number itself instead of its text.
  static std::string Quoted(const char* text) { return std::string("\"") + text + "\""; }
};

TEST_F(NumberLib, FormattingMatchesTheCConversions) {
  for (const FormatRow& row : kFormatRows) {
    std::vector<Arg> args;
    // A negative digit count marks a row that is called without an argument. Passing it on would
    // test the range check instead, as toFixed(-1) is a RangeError.
    if (row.digits >= 0) args.push_back(N(row.digits));
    EXPECT_EQ(On(N(row.x), row.method, args), Quoted(row.expected)) << row.method << "(" << row.digits << ") of "
                                                                     << Number(row.x);
  }
}

TEST_F(NumberLib, RadixTextsMatchExactExpansions) {
  for (const RadixRow& row : kRadixRows)
    EXPECT_EQ(On(N(row.x), "toString", {N(row.radix)}), Quoted(row.expected)) << Number(row.x) << " in " << row.radix;
}

// toString without radix, toLocaleString and toPrecision without precision give the
// language's number text (ES5.1 9.8.1), here from Python's shortest digits.
TEST_F(NumberLib, NumberTextsMatchTheShortestDigits) {
  for (const TextRow& row : kTextRows) {
    // With no argument the three methods share one path and one expected text. A missing precision
    // must not be read as 0 here, since toPrecision(0) is a RangeError.
    for (const char* method : {"toString", "toLocaleString", "toPrecision"})
      EXPECT_EQ(On(N(row.x), method, {}), Quoted(row.expected)) << method << " of " << Number(row.x);
    // Radix 10 given outright must take the shortest-digits path too. An exact expansion, as the
    // other radixes get, would show the binary error of a value such as 0.1.
    EXPECT_EQ(On(N(row.x), "toString", {N(10)}), Quoted(row.expected)) << Number(row.x);
  }
}

TEST_F(NumberLib, FunctionsByTable) {
  // Stands for a this that is not a Number and holds no primitive value. toString refuses it with
  // a message of its own, the other methods with a TypeError whose text is NoMessage.
  QXObjectBase* plain = NewObject();
  // Some rows worked through: 255.5 in radix 16 is ff.8 because 0.5 * 16 = 8, 8 in radix 3 is 22
  // because 2 * 3 + 2 = 8, and 1295 in radix 36 is zz because 35 * 36 + 35 = 1295. The double
  // nearest 1.005 lies just below it, so two digits give 1.00. For -123 with precision 5 the sign
  // uses up one place, which leaves four digits, -123.0. Values at 2147483647, 2147483648 and
  // -2147483648 probe the edges of int32 in the receiver and in the argument.
  const std::vector<Row> rows = {
      // toString with a radix
      {N(10), "toString", {N(2)}, "\"1010\"", "ES5.1 15.7.4.2"},
      {N(255.5), "toString", {N(16)}, "\"ff.8\"", "ES5.1 15.7.4.2"},
      {N(-1.5), "toString", {N(2)}, "\"-1.1\"", "ES5.1 15.7.4.2"},
      {N(0), "toString", {N(36)}, "\"0\"", "ES5.1 15.7.4.2"},
      {N(-0.0), "toString", {N(2)}, "\"0\"", "ES5.1 15.7.4.2"},
      {N(35), "toString", {N(36)}, "\"z\"", "ES5.1 15.7.4.2"},
      {N(1295), "toString", {N(36)}, "\"zz\"", "ES5.1 15.7.4.2"},
      {N(8), "toString", {N(3)}, "\"22\"", "ES5.1 15.7.4.2"},
      {N(255), "toString", {N(16.9)}, "\"ff\"", "ES5.1 15.7.4.2: ToInteger of the radix"},
      {N(1.5), "toString", {}, "\"1.5\"", "ES5.1 15.7.4.2"},
      {N(1.5), "toString", {U()}, "\"1.5\"", "ES5.1 15.7.4.2"},
      {N(255), "toString", {N(10)}, "\"255\"", "ES5.1 15.7.4.2"},
      {N(255), "toString", {N(16), N(1)}, "\"255\"", "departure: a second argument drops the radix"},
      {N(kNaN), "toString", {N(2)}, "\"NaN\"", "ES5.1 15.7.4.2"},
      {N(-kInf), "toString", {N(2)}, "\"-Infinity\"", "ES5.1 15.7.4.2"},
      {N(1e21), "toString", {}, "\"1e+21\"", "ES5.1 9.8.1"},
      {N(5), "toString", {N(1)}, "RangeError: Number.prototype.toString radix must be between 2 and 36 inclusive.",
       "ES5.1 15.7.4.2"},
      {N(5), "toString", {N(37)}, "RangeError: Number.prototype.toString radix must be between 2 and 36 inclusive.",
       "ES5.1 15.7.4.2"},
      {N(5), "toString", {N(kNaN)}, "RangeError: Number.prototype.toString radix must be between 2 and 36 inclusive.",
       "ES5.1 15.7.4.2: NaN is radix 0"},
      {N(5), "toString", {T()}, "TypeError: thrown by the argument", "ES5.1: the exception propagates"},
      {O(plain), "toString", {},
       "TypeError: Cannot use Number.prototype.toString on an object which is not of type Number.", "ES5.1 15.7.4.2"},
      {S("5"), "toString", {},
       "TypeError: Cannot use Number.prototype.toString on an object which is not of type Number.", "ES5.1 15.7.4.2"},
      {N(5), "toString", {N(2147483648.0)},
       "RangeError: Number.prototype.toString radix must be between 2 and 36 inclusive.", "ES5.1 15.7.4.2"},
      {N(-2147483648.0), "toString", {N(16)}, "\"-80000000\"", "ES5.1 15.7.4.2"},
      {N(2147483647.0), "toString", {N(36)}, "\"zik0zj\"", "ES5.1 15.7.4.2"},
      {N(1), "toFixed", {N(kNaN)}, "\"1\"", "ES5.1 15.7.4.5: NaN digits are 0"},
      {N(1), "toFixed", {N(-2147483648.0)},
       "RangeError: Number.prototype.toFixed fraction digits should be >= 1 and <= 20", "ES5.1 15.7.4.5"},
      {N(1), "toPrecision", {N(2147483647.0)},
       "RangeError: Number.prototype.toPrecision fraction digits should be > 1 and <= 20", "ES5.1 15.7.4.7"},
      // valueOf, toLocaleString
      {N(2.5), "valueOf", {}, "2.5", "ES5.1 15.7.4.4"},
      {N(2.5), "toLocaleString", {}, "\"2.5\"", "departure: no locale"},
      {O(plain), "valueOf", {}, "TypeError: NoMessage", "ES5.1 15.7.4.4"},
      {B(true), "toLocaleString", {}, "TypeError: NoMessage", "ES5.1 15.7.4.3"},
      // toFixed
      {N(1.005), "toFixed", {N(2)}, "\"1.00\"", "the C conversion"},
      {N(1.5), "toFixed", {N(0)}, "\"2\"", "ES5.1 15.7.4.5"},
      {N(2.5), "toFixed", {N(0)}, "\"2\"", "departure: the C conversion rounds ties to even"},
      {N(-0.0), "toFixed", {N(2)}, "\"-0.00\"", "departure: the C conversion keeps the sign of -0"},
      {N(1e21), "toFixed", {N(2)}, "\"1e+21\"", "ES5.1 15.7.4.5"},
      {N(-1e21), "toFixed", {N(2)}, "\"-1e+21\"", "ES5.1 15.7.4.5"},
      {N(kInf), "toFixed", {N(2)}, "\"Infinity\"", "ES5.1 15.7.4.5"},
      {N(kNaN), "toFixed", {N(2)}, "\"NaN\"", "ES5.1 15.7.4.5"},
      {N(1.25), "toFixed", {U()}, "\"1\"", "ES5.1 15.7.4.5"},
      {N(1), "toFixed", {N(20)}, "\"1.00000000000000000000\"", "ES5.1 15.7.4.5"},
      {N(1), "toFixed", {N(21)}, "RangeError: Number.prototype.toFixed fraction digits should be >= 1 and <= 20",
       "ES5.1 15.7.4.5 (the message as written)"},
      {N(1), "toFixed", {N(-1)}, "RangeError: Number.prototype.toFixed fraction digits should be >= 1 and <= 20",
       "ES5.1 15.7.4.5"},
      {N(1), "toFixed", {N(kInf)}, "RangeError: Number.prototype.toFixed fraction digits should be >= 1 and <= 20",
       "ES5.1 15.7.4.5"},
      {N(1), "toFixed", {T()}, "TypeError: thrown by the argument", "ES5.1: the exception propagates"},
      {B(true), "toFixed", {N(1)}, "\"1.0\"", "departure: the class of this is not checked"},
      {S("12"), "toFixed", {N(1)}, "\"12.0\"", "mend: a String's text read as its number, not its bits"},
      {S("x"), "toPrecision", {N(2)}, "\"NaN\"", "mend: a String's text read as its number"},
      {O(plain), "toFixed", {N(1)}, "TypeError: NoMessage", "mend: no [[PrimitiveValue]]"},
      // toExponential
      {N(123.456), "toExponential", {}, "\"1.23456e+02\"", "departure: 5 digits without argument, C exponent"},
      {N(123.456), "toExponential", {U()}, "\"1.23456e+02\"", "departure: 5 digits for undefined"},
      {N(0), "toExponential", {N(2)}, "\"0.00e+00\"", "the C conversion"},
      {N(kNaN), "toExponential", {N(2)}, "\"NaN\"", "ES5.1 15.7.4.6"},
      {N(kInf), "toExponential", {N(2)}, "\"Infinity\"", "mend: ES5.1 15.7.4.6, not the C library's inf"},
      {N(-kInf), "toExponential", {}, "\"-Infinity\"", "mend: ES5.1 15.7.4.6"},
      {N(1), "toExponential", {N(21)},
       "RangeError: Number.prototype.toExponential fraction digits should be >= 1 and <= 20", "ES5.1 15.7.4.6"},
      {N(1), "toExponential", {N(-1)},
       "RangeError: Number.prototype.toExponential fraction digits should be >= 1 and <= 20", "ES5.1 15.7.4.6"},
      {O(plain), "toExponential", {N(1)}, "TypeError: NoMessage", "mend: no [[PrimitiveValue]]"},
      // toPrecision
      {N(123), "toPrecision", {N(5)}, "\"123.00\"", "ES5.1 15.7.4.7"},
      {N(0.5), "toPrecision", {N(3)}, "\"0.5\"", "departure: the C conversion drops trailing zeros"},
      {N(-123), "toPrecision", {N(5)}, "\"-123.0\"", "departure: the sign counts as a digit"},
      {N(123456), "toPrecision", {N(2)}, "\"1.2e+05\"", "the C conversion"},
      {N(1.5), "toPrecision", {}, "\"1.5\"", "ES5.1 15.7.4.7"},
      {N(kNaN), "toPrecision", {}, "\"NaN\"", "ES5.1 15.7.4.7"},
      {N(kNaN), "toPrecision", {N(3)}, "\"NaN\"", "ES5.1 15.7.4.7"},
      {N(kInf), "toPrecision", {N(3)}, "\"Infinity\"", "mend: ES5.1 15.7.4.7, not the C library's inf"},
      {N(1), "toPrecision", {N(0)}, "RangeError: Number.prototype.toPrecision fraction digits should be > 1 and <= 20",
       "ES5.1 15.7.4.7 (the message as written)"},
      {N(1), "toPrecision", {N(21)},
       "RangeError: Number.prototype.toPrecision fraction digits should be > 1 and <= 20", "ES5.1 15.7.4.7"},
      {N(1), "toPrecision", {N(1)}, "\"1\"", "ES5.1 15.7.4.7"},
      {O(plain), "toPrecision", {N(1)}, "TypeError: NoMessage", "mend: no [[PrimitiveValue]]"},
      {O(plain), "toPrecision", {}, "TypeError: NoMessage", "mend: no [[PrimitiveValue]]"},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a failure. The basis in the
  // message tells whether the standard or a deliberate departure was broken.
  for (const Row& row : rows)
    EXPECT_EQ(On(row.self, row.method, row.args), row.expected) << row.method << " [" << row.basis << "]";
}

// Mend: a fraction that never ends stops at the 1280-byte buffer's end.
TEST_F(NumberLib, RadixTextStopsAtItsBuffer) {
  // One half has no finite form in radix 3: 0.5 * 3 = 1.5 gives the digit 1 and leaves 0.5 again.
  // These steps are exact in a double, so the remainder never reaches zero and the buffer's size
  // is what ends the loop.
  const std::string third = On(N(0.5), "toString", {N(3)});
  // The buffer keeps one byte for the terminator, so 1280 bytes hold 1279 characters, and the two
  // quotation marks make 1281. The message shows the first 40 characters, as the whole text would
  // swamp the log.
  ASSERT_EQ(third.size(), size_t(kJSRadixTextBytes - 1) + 2) << third.substr(0, 40);
  // The leading zero and the point take two of the 1279 characters, which leaves kJSRadixTextBytes
  // - 3 = 1277 ones.
  EXPECT_EQ(third, "\"0." + std::string(kJSRadixTextBytes - 3, '1') + "\"");
  // Negative, with the largest integer part of all (1024 binary digits) before the cut.
  const std::string longest = On(N(-(1.7976931348623157e308 + 0.0)), "toString", {N(2)});
  // The largest double is (2^53 - 1) * 2^971, in binary 53 ones followed by 1024 - 53 = 971 zeros.
  // With the sign that is 1025 characters, so the whole integer part fits the buffer and nothing
  // may be cut.
  EXPECT_EQ(longest, "\"-" + std::string(1024 - 53, '0').insert(0, std::string(53, '1')) + "\"");
}

TEST_F(NumberLib, NumberConstructor) {
  QXObjectBase* number = Global("Number");
  ASSERT_NE(number, nullptr);
  // The argument count decides here, not the value: no argument gives 0, whereas an explicit
  // undefined goes through ToNumber and gives NaN two lines below.
  EXPECT_EQ(Call(number, U(), {}), "0");
  EXPECT_EQ(Call(number, U(), {S(" 12 ")}), "12");
  EXPECT_EQ(Call(number, U(), {U()}), "nan");
  EXPECT_EQ(Call(number, U(), {T()}), "TypeError: thrown by the argument");
  // An argument that has no number fails with a text of its own here, while the same argument to a
  // Math function gives NoMessage.
  EXPECT_EQ(Call(number, U(), {X()}), "TypeError: Could not convert to a number");
  // Constructing stores ToNumber of the argument.
  QXObjectBase* wrapper = NewObject();
  Put(wrapper, "unused", 1);
  // A hexadecimal string shows that construction runs the full string conversion: 0x10 must be
  // stored as 16. Reading decimal digits alone would stop at the x and give 0.
  Value arg = Str("0x10");
  Value made = Value::MakeUndefined();
  JS_NewNumberObject(made, nullptr, nullptr, 1, &arg);
  // The test made this string and gives it up before looking at the result. The wrapper must by
  // then hold the converted real and not depend on the text.
  JS_Release(&arg);
  ASSERT_NE(made.obj, nullptr);
  EXPECT_EQ(JS_OwnStorage(made.obj, "[[PrimitiveValue]]")->real, 16);
  EXPECT_TRUE(JS_HasClass(made.obj, "Number"));
  EXPECT_EQ(ObjectOf(made.obj, "[[Prototype]]"), Proto());
  Value none = Value::MakeUndefined();
  // The array is null, so the handler has to test the count before it touches an argument. The
  // stored value is then 0, as with Number() called as a function.
  JS_NewNumberObject(none, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(JS_OwnStorage(none.obj, "[[PrimitiveValue]]")->real, 0);
  // ToObject of a number is the same wrapper.
  const Value n = Value::MakeReal(7);
  Value w = Value::MakeUndefined();
  // F_JS_ToObject returns 0 on success. The ASSERT guards the next lines, which read w.obj and
  // would have no object to look at after a failure.
  ASSERT_EQ(F_JS_ToObject(&w, &n), 0);
  EXPECT_EQ(ObjectOf(w.obj, "[[Prototype]]"), Proto());
  // Passing the wrapper as this proves that toFixed finds the 7 in its [[PrimitiveValue]] entry,
  // as it does for a bare number.
  EXPECT_EQ(Call(Method(Proto(), "toFixed"), O(w.obj), {N(1)}), "\"7.0\"");
}

TEST_F(NumberLib, MathByTable) {
  // Like Row but without a this, since the Math helper supplies undefined. Results are compared as
  // text because the sign of zero matters: as doubles 0 and -0 compare equal, and NaN is not equal
  // even to itself.
  struct MathRow {
    const char* function;
    std::vector<Arg> args;
    const char* expected;
    const char* basis;
  };
  // The int32 rows of round, traced: 2147483647.5 ties to the even 2147483648, which does not fit
  // and becomes -2147483648, while 2147483647.4 rounds down and still fits. round() with no
  // argument is NaN although round(NaN) is -2147483648, so the missing argument is answered before
  // the int32 step. pow(1, Infinity) is NaN here, where the C library's pow returns 1. An exponent
  // of 2147483649 is odd but is not taken as an integer, so pow(-Infinity, 2147483649) comes out
  // as plain infinity.
  const std::vector<MathRow> rows = {
      {"abs", {N(-kInf)}, "inf", "ES5.1 15.8.2.1"},
      {"abs", {N(-0.0)}, "0", "ES5.1 15.8.2.1"},
      {"abs", {}, "nan", "ES5.1 15.8.2.1: no argument is NaN"},
      {"abs", {S("-3")}, "3", "ES5.1 15.8.2.1: ToNumber"},
      {"abs", {T()}, "TypeError: thrown by the argument", "ES5.1: the exception propagates"},
      {"abs", {X()}, "TypeError: NoMessage", "ES5.1 9.3: no number for the argument"},
      {"max", {N(1), X()}, "TypeError: NoMessage", "ES5.1 9.3"},
      {"pow", {N(1), X()}, "TypeError: NoMessage", "ES5.1 9.3"},
      {"sqrt", {N(-1)}, "nan", "ES5.1 15.8.2.17"},
      {"sqrt", {N(-0.0)}, "-0", "ES5.1 15.8.2.17"},
      {"sqrt", {N(16)}, "4", "ES5.1 15.8.2.17"},
      {"acos", {N(2)}, "nan", "ES5.1 15.8.2.2"},
      {"asin", {N(1)}, "1.5707963267948966", "ES5.1 15.8.2.3"},
      {"atan", {N(kInf)}, "1.5707963267948966", "ES5.1 15.8.2.4"},
      {"ceil", {N(-0.5)}, "-0", "ES5.1 15.8.2.6"},
      {"floor", {N(-0.5)}, "-1", "ES5.1 15.8.2.9"},
      {"cos", {N(0)}, "1", "ES5.1 15.8.2.7"},
      {"sin", {N(-0.0)}, "-0", "ES5.1 15.8.2.16"},
      {"tan", {N(0)}, "0", "ES5.1 15.8.2.18"},
      {"exp", {N(-kInf)}, "0", "ES5.1 15.8.2.8"},
      {"log", {N(0)}, "-inf", "ES5.1 15.8.2.10"},
      {"log", {N(-1)}, "nan", "ES5.1 15.8.2.10"},
      {"atan2", {N(1)}, "nan", "departure: fewer than two arguments give NaN"},
      {"atan2", {N(1), N(1)}, "0.78539816339744828", "ES5.1 15.8.2.5"},
      {"atan2", {N(-0.0), N(-1)}, "-3.1415926535897931", "ES5.1 15.8.2.5"},
      // round: ties to even through int32
      {"round", {N(0.5)}, "0", "departure: ties to even (ES5.1 gives 1)"},
      {"round", {N(1.5)}, "2", "ES5.1 15.8.2.15"},
      {"round", {N(2.5)}, "2", "departure: ties to even (ES5.1 gives 3)"},
      {"round", {N(3.5)}, "4", "ES5.1 15.8.2.15"},
      {"round", {N(-2.5)}, "-2", "ES5.1 15.8.2.15"},
      {"round", {N(-0.5)}, "0", "departure: +0 (ES5.1 gives -0)"},
      {"round", {N(-0.0)}, "0", "departure: +0 (ES5.1 gives -0)"},
      {"round", {N(2.4)}, "2", "ES5.1 15.8.2.15"},
      {"round", {N(-2.6)}, "-3", "ES5.1 15.8.2.15"},
      {"round", {N(kNaN)}, "-2147483648", "departure: NaN through int32"},
      {"round", {N(kInf)}, "-2147483648", "departure: infinity through int32"},
      {"round", {N(2147483647.4)}, "2147483647", "ES5.1 15.8.2.15"},
      {"round", {N(2147483647.5)}, "-2147483648", "departure: outside int32"},
      {"round", {N(-2147483648.5)}, "-2147483648", "departure: ties to even"},
      {"round", {N(1e10)}, "-2147483648", "departure: outside int32"},
      {"round", {N(-2147483648.0)}, "-2147483648", "ES5.1 15.8.2.15"},
      {"round", {N(-2147483648.6)}, "-2147483648", "departure: outside int32"},
      {"round", {}, "nan", "ES5.1 15.8.2.15"},
      // max and min
      {"max", {}, "-inf", "ES5.1 15.8.2.11"},
      {"min", {}, "inf", "ES5.1 15.8.2.12"},
      {"max", {N(1), N(3), N(2)}, "3", "ES5.1 15.8.2.11"},
      {"max", {N(1), N(kNaN)}, "nan", "ES5.1 15.8.2.11"},
      {"max", {N(kNaN), N(5)}, "nan", "ES5.1 15.8.2.11"},
      {"min", {N(0.0), N(-0.0)}, "0", "departure: the earlier of equals (ES5.1 gives -0)"},
      {"min", {N(-0.0), N(0.0)}, "-0", "ES5.1 15.8.2.12"},
      {"max", {N(-0.0), N(0.0)}, "-0", "departure: the earlier of equals (ES5.1 gives +0)"},
      {"max", {S("7"), N(3)}, "7", "ES5.1 15.8.2.11: ToNumber"},
      {"max", {N(kNaN), T()}, "TypeError: thrown by the argument", "ES5.1: every argument converted"},
      // pow's table in its order
      {"pow", {N(kNaN), N(0)}, "1", "ES5.1 15.8.2.13"},
      {"pow", {N(kNaN), N(-0.0)}, "1", "ES5.1 15.8.2.13"},
      {"pow", {N(2), N(kNaN)}, "nan", "ES5.1 15.8.2.13"},
      {"pow", {N(kNaN), N(1)}, "nan", "ES5.1 15.8.2.13"},
      {"pow", {N(1), N(kInf)}, "nan", "ES5.1 15.8.2.13"},
      {"pow", {N(-1), N(-kInf)}, "nan", "ES5.1 15.8.2.13"},
      {"pow", {N(2), N(kInf)}, "inf", "ES5.1 15.8.2.13"},
      {"pow", {N(2), N(-kInf)}, "0", "ES5.1 15.8.2.13"},
      {"pow", {N(0.5), N(kInf)}, "0", "ES5.1 15.8.2.13"},
      {"pow", {N(-0.5), N(-kInf)}, "inf", "ES5.1 15.8.2.13"},
      {"pow", {N(kInf), N(0.5)}, "inf", "ES5.1 15.8.2.13"},
      {"pow", {N(kInf), N(-1)}, "0", "ES5.1 15.8.2.13"},
      {"pow", {N(-kInf), N(3)}, "-inf", "ES5.1 15.8.2.13"},
      {"pow", {N(-kInf), N(2)}, "inf", "ES5.1 15.8.2.13"},
      {"pow", {N(-kInf), N(-3)}, "-0", "ES5.1 15.8.2.13"},
      {"pow", {N(-kInf), N(-2)}, "0", "ES5.1 15.8.2.13"},
      {"pow", {N(0.0), N(3)}, "0", "ES5.1 15.8.2.13"},
      {"pow", {N(0.0), N(-3)}, "inf", "ES5.1 15.8.2.13"},
      {"pow", {N(-0.0), N(3)}, "-0", "ES5.1 15.8.2.13"},
      {"pow", {N(-0.0), N(2)}, "0", "ES5.1 15.8.2.13"},
      {"pow", {N(-0.0), N(-3)}, "-inf", "ES5.1 15.8.2.13"},
      {"pow", {N(-0.0), N(-2)}, "inf", "ES5.1 15.8.2.13"},
      {"pow", {N(-8), N(1.0 / 3)}, "nan", "ES5.1 15.8.2.13"},
      {"pow", {N(-2), N(3)}, "-8", "ES5.1 15.8.2.13"},
      {"pow", {N(2), N(10)}, "1024", "ES5.1 15.8.2.13"},
      {"pow", {N(-2), N(2147483648.0)}, "nan", "departure: 2^31 and more count as no integer"},
      {"pow", {N(-kInf), N(2147483649.0)}, "inf", "departure: 2^31 and more count as no integer"},
      {"pow", {N(2)}, "nan", "departure: fewer than two arguments give NaN"},
      {"pow", {T(), N(kNaN)}, "TypeError: thrown by the argument", "departure: the exponent is converted first"},
  };
  for (const MathRow& row : rows)
    EXPECT_EQ(Math(row.function, row.args), row.expected) << row.function << " [" << row.basis << "]";
}

// pow converts its exponent before its base; max converts every argument in order.
TEST_F(NumberLib, ConversionOrder) {
  // Handlers are plain function pointers and cannot capture, so they log through a static. It
  // outlives the test, which is why it is cleared before each sequence that is checked.
  static std::string order;
  // A local struct is a way to define named functions inside the test. Each handler appends its
  // letter to the log and returns a different number, so both the order and the place of the
  // values can be seen.
  struct Native {
    static void First(Value& r, CInstance*, CInstance*, int, Value*) {
      order += "x";
      r = Value::MakeReal(2);
    }
    static void Second(Value& r, CInstance*, CInstance*, int, Value*) {
      order += "y";
      r = Value::MakeReal(3);
    }
  };
  // Makes an object whose own valueOf is the given native. Converting the object to a number then
  // has to run that handler, which turns the conversion into something the log can show.
  auto valued = [this](BuiltinHandler h) {
    QXObjectBase* o = NewObject();
    const Value f = JS_ObjectValue(JS_MakeNativeFunction(h, 0, false));
    JS_SetOwn(o, "valueOf", &f, 6);
    return o;
  };
  QXObjectBase* x = valued(Native::First);
  QXObjectBase* y = valued(Native::Second);
  order.clear();
  // The handlers give 2 for the base and 3 for the exponent, so 2^3 = 8 shows that the operands
  // keep their places though they are converted in reverse. Swapped operands would give 9.
  EXPECT_EQ(Math("pow", {O(x), O(y)}), "8");
  EXPECT_EQ(order, "yx");
  order.clear();
  // The leading NaN already settles the result, yet both objects must still be converted, left to
  // right. Stopping early would leave the log empty.
  EXPECT_EQ(Math("max", {N(kNaN), O(x), O(y)}), "nan");
  EXPECT_EQ(order, "xy");
}

// random is rand() / 32767 of the generator the engine shares.
TEST_F(NumberLib, RandomComesFromTheSharedGenerator) {
  JS_SeedRandom(1234);
  std::vector<double> expected;
  // The draws are taken straight from the generator first, and the same seed is then replayed
  // through the script function. An extra or missing draw inside Math.random would shift the
  // sequence and fail the rows after it.
  for (int i = 0; i < 20; ++i) expected.push_back(double(JS_Random()) / 32767.0);
  JS_SeedRandom(1234);
  // The argument 5 must have no effect. Number(e) renders the expected double in the form that
  // Call uses for results.
  for (double e : expected) EXPECT_EQ(Math("random", {N(5)}), Number(e));
  // departure: 1 itself comes up, when the draw is the generator's largest.
  uint32_t seed = 0;
  // Looks through at most 2^22 = 4194304 seeds for one whose first draw is the largest value. The
  // loop leaves seed at the one found, or at the limit when there is none.
  for (; seed < (1u << 22); ++seed) {
    JS_SeedRandom(seed);
    if (JS_Random() == kJSRandMax) break;
  }
  // Tells a search that ran out from one that succeeded, since the last line means nothing without
  // a suitable seed.
  ASSERT_LT(seed, 1u << 22);
  // The search used up the draw it found, so the seed is set again to make the next call to random
  // receive it.
  JS_SeedRandom(seed);
  EXPECT_EQ(Math("random", {}), "1");
}

TEST_F(NumberLib, Boolean) {
  QXObjectBase* proto = JS_BooleanPrototype();
  ASSERT_NE(proto, nullptr);
  QXObjectBase* toString = Method(proto, "toString");
  QXObjectBase* valueOf = Method(proto, "valueOf");
  QXObjectBase* plain = NewObject();
  // The prototype is itself a Boolean that holds false, so it is a valid this for its own methods.
  EXPECT_EQ(Call(toString, O(proto), {}), "\"false\"");
  EXPECT_EQ(Call(toString, B(true), {}), "\"true\"");
  EXPECT_EQ(Call(toString, B(false), {}), "\"false\"");
  EXPECT_EQ(Call(toString, O(plain), {}), "TypeError: Boolean.toString : object is not a Boolean");
  // The class is what counts, not truthiness: the number 1 is refused although Boolean(1) would be
  // true.
  EXPECT_EQ(Call(toString, N(1), {}), "TypeError: Boolean.toString : object is not a Boolean");
  EXPECT_EQ(Call(valueOf, B(true), {}), "true");
  EXPECT_EQ(Call(valueOf, O(proto), {}), "false");
  EXPECT_EQ(Call(valueOf, O(plain), {}), "TypeError: Boolean.valueOf : object is not a Boolean");
  EXPECT_EQ(Call(valueOf, U(), {}), "TypeError: Boolean.valueOf : object is not a Boolean");
  // A Boolean without "[[PrimitiveValue]]".
  QXObjectBase* bare = NewObject();
  // Setting the class by hand gets the object past the class check, so both methods reach the
  // lookup of a value that is not there. toString then answers with a fixed text and valueOf with
  // undefined, and neither throws.
  Value cls = Str("Boolean");
  JS_SetOwn(bare, "[[Class]]", &cls, 0);
  JS_Release(&cls);
  EXPECT_EQ(Call(toString, O(bare), {}), "\"unknown-bool\"");
  EXPECT_EQ(Call(valueOf, O(bare), {}), "undefined");
  QXObjectBase* boolean = Global("Boolean");
  ASSERT_NE(boolean, nullptr);
  EXPECT_EQ(Call(boolean, U(), {}), "false");
  EXPECT_EQ(Call(boolean, U(), {S("x")}), "true");
  EXPECT_EQ(Call(boolean, U(), {N(kNaN)}), "false");
  // Constructed (and as ToObject wraps a bool): the real 1 or 0, with a companion object in
  // slot 0 whose "constructor" is the new object.
  const Value yes = Value::MakeBool(true);
  Value wrapped = Value::MakeUndefined();
  ASSERT_EQ(F_JS_ToObject(&wrapped, &yes), 0);
  QXObjectBase* b = wrapped.obj;
  EXPECT_TRUE(JS_HasClass(b, "Boolean"));
  EXPECT_EQ(ObjectOf(b, "[[Prototype]]"), proto);
  // The wrapper keeps its truth value as a real, not as a bool. Code that reads the entry must
  // test a number, as toString does when it turns the stored 0 into false further down.
  EXPECT_TRUE(JS_OwnStorage(b, "[[PrimitiveValue]]")->Is(ValueKind::Real));
  EXPECT_EQ(JS_OwnStorage(b, "[[PrimitiveValue]]")->real, 1);
  // The companion and the wrapper refer to each other: slot 0 leads to the companion, and its
  // constructor entry leads back to b.
  QXObjectBase* companion = JS_AsObject(b->Slot(0));
  ASSERT_NE(companion, nullptr);
  EXPECT_EQ(b->Slot(0)->flags, 6u);
  EXPECT_EQ(ObjectOf(companion, "constructor"), b);
  EXPECT_EQ(JS_OwnStorage(companion, "constructor")->flags, 6u);
  EXPECT_EQ(ObjectOf(companion, "[[Prototype]]"), JS_ObjectPrototype());
  // The [[Construct]] entry holds a raw code pointer rather than a function object, so it must be
  // cast back to the handler type before the call. Its signature has to match BuiltinHandler
  // exactly.
  auto construct = reinterpret_cast<BuiltinHandler>(JS_FindOwnEntry(boolean, "[[Construct]]")->value.ptr);
  Value made = Value::MakeUndefined();
  construct(made, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(JS_OwnStorage(made.obj, "[[PrimitiveValue]]")->real, 0);
  EXPECT_EQ(Call(toString, O(made.obj), {}), "\"false\"");
}

TEST_F(NumberLib, SetUpTables) {
  // Number
  QXObjectBase* proto = Proto();
  ASSERT_NE(proto, nullptr);
  EXPECT_TRUE(JS_HasClass(proto, "Number"));
  EXPECT_EQ(ObjectOf(proto, "[[Prototype]]"), JS_ObjectPrototype());
  EXPECT_EQ(JS_OwnStorage(proto, "[[PrimitiveValue]]")->real, 0);
  // FunctionShape gives a function's property flags and its length as flags/length, so 6/1 is
  // flags 6 and length 1. The three formatting methods with a digit count have length 1, the
  // others 0.
  for (const auto& [name, shape] : std::vector<std::pair<const char*, const char*>>{
           {"toString", "6/0"}, {"toLocaleString", "6/0"}, {"valueOf", "6/0"},
           {"toFixed", "6/1"}, {"toExponential", "6/1"}, {"toPrecision", "6/1"}})
    EXPECT_EQ(FunctionShape(proto, name), shape) << name;
  EXPECT_EQ(Call(Method(proto, "valueOf"), O(proto), {}), "0");
  QXObjectBase* number = Global("Number");
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(RealOf(number, "length"), 0);
  EXPECT_EQ(ObjectOf(number, "[[Prototype]]"), JS_FunctionPrototype());
  EXPECT_EQ(ObjectOf(proto, "constructor"), number);
  // The link between constructor and prototype is stored on both sides, as the prototype's
  // constructor entry and as slot 0 of the constructor. Both must be kept in step.
  EXPECT_EQ(JS_AsObject(number->Slot(0)), proto);
  EXPECT_EQ(number->Slot(0)->flags, 6u);
  const std::vector<std::pair<const char*, double>> constants = {
      {"MAX_VALUE", 1.7976931348623157e308}, {"MIN_VALUE", 5e-324}, {"NEGATIVE_INFINITY", -kInf},
      {"POSITIVE_INFINITY", kInf}};
  for (const auto& [name, value] : constants) {
    // These four are compared exactly. MIN_VALUE is the smallest subnormal double, so a set-up
    // that flushed subnormals to zero would fail here.
    EXPECT_EQ(RealOf(number, name), value) << name;
    EXPECT_EQ(JS_OwnStorage(number, name)->flags, 0u) << name;
  }
  // NaN compares unequal to itself, so it cannot stand in the table above and gets its own check.
  EXPECT_TRUE(std::isnan(RealOf(number, "NaN")));
  // Comparing the address ties new Number in a script to the handler that the constructor test
  // calls directly.
  EXPECT_EQ(JS_FindOwnEntry(number, "[[Construct]]")->value.ptr, reinterpret_cast<void*>(&JS_NewNumberObject));

  // Math: constants and functions, all flags 0, every function of length 0.
  QXObjectBase* math = Global("Math");
  ASSERT_NE(math, nullptr);
  EXPECT_TRUE(JS_HasClass(math, "Math"));
  EXPECT_EQ(ObjectOf(math, "[[Prototype]]"), JS_ObjectPrototype());
  const std::vector<std::pair<const char*, double>> mathConstants = {
      {"E", std::exp(1.0)},          {"LN10", std::log(10.0)},     {"LN2", std::log(2.0)},
      {"LOG2E", 1 / std::log(2.0)},  {"LOG10E", 1 / std::log(10.0)}, {"PI", std::acos(-1.0)},
      {"SQRT1_2", std::sqrt(0.5)},   {"SQRT2", std::sqrt(2.0)}};
  for (const auto& [name, value] : mathConstants) {
    // Allows a few units in the last place, because the expected values are computed at run time
    // and the C library may round them differently from stored constants.
    EXPECT_DOUBLE_EQ(RealOf(math, name), value) << name;
    EXPECT_EQ(JS_OwnStorage(math, name)->flags, 0u) << name;
  }
  for (const char* name : {"abs", "acos", "asin", "atan", "atan2", "ceil", "cos", "exp", "floor", "log", "max", "min",
                           "pow", "random", "round", "sin", "sqrt", "tan"})
    EXPECT_EQ(FunctionShape(math, name), "0/0") << name;

  // Boolean: the prototype's two functions have flags 0.
  QXObjectBase* bproto = JS_BooleanPrototype();
  EXPECT_TRUE(JS_HasClass(bproto, "Boolean"));
  EXPECT_EQ(FunctionShape(bproto, "toString"), "0/0");
  EXPECT_EQ(FunctionShape(bproto, "valueOf"), "0/0");
  QXObjectBase* boolean = Global("Boolean");
  EXPECT_EQ(ObjectOf(bproto, "constructor"), boolean);
  EXPECT_EQ(JS_AsObject(boolean->Slot(0)), bproto);
  EXPECT_EQ(boolean->Slot(0)->flags, 6u);
  for (const char* name : {"Number", "Math", "Boolean"})
    EXPECT_EQ(JS_OwnStorage(JS_GlobalObject(), name)->flags, 0u) << name;
}

// No native reads an argument past the count: each is called with none at all (a null array)
// and gives its no-argument result.
TEST_F(NumberLib, NoArgumentReadPastTheCount) {
  // max, min and random are left out because they do not answer NaN without arguments: max() is
  // -Infinity, min() is Infinity and random() is a draw.
  for (const char* name : {"abs", "acos", "asin", "atan", "atan2", "ceil", "cos", "exp", "floor", "log", "pow", "round",
                           "sin", "sqrt", "tan"})
    EXPECT_EQ(Math(name, {}), "nan") << name;
  // A quotation mark shows that a string came back and nothing was thrown, since exception texts
  // are rendered without one. The exact texts are checked in the tables above.
  for (const char* name : {"toString", "toLocaleString", "toFixed", "toExponential", "toPrecision"})
    EXPECT_NE(On(N(1.5), name, {}).find("\""), std::string::npos) << name;
  QXObjectBase* sproto = JS_StringPrototype();
  // The results themselves are not judged here. The check is that no String method throws when its
  // arguments are missing.
  for (const char* name : {"charAt", "charCodeAt", "concat", "indexOf", "lastIndexOf", "localeCompare", "replace",
                           "slice", "split", "substring", "toLowerCase", "toUpperCase", "trim", "toString"})
    EXPECT_EQ(Call(Method(sproto, name), S("ab"), {}).find("Error"), std::string::npos) << name;
  for (const char* ctor : {"String", "Number", "Boolean"}) {
    QXObjectBase* c = Global(ctor);
    EXPECT_EQ(Call(c, U(), {}).find("Error"), std::string::npos) << ctor;
    // Calling and constructing go through different handlers, so the constructor is also run with
    // a count of 0 and a null array. It must produce an object and not a bare primitive.
    auto construct = reinterpret_cast<BuiltinHandler>(JS_FindOwnEntry(c, "[[Construct]]")->value.ptr);
    Value made = Value::MakeUndefined();
    construct(made, nullptr, nullptr, 0, nullptr);
    EXPECT_TRUE(made.Is(ValueKind::Object)) << ctor;
  }
}

}  // namespace js_number_lib_test
