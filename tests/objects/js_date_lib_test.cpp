// The Date and RegExp steps of the library: the prototypes' and constructors' properties with
// their lengths and flags, toISOString on Dates and on other objects with a primitive value, and
// the names that only throw "unimplemented function". Rows are marked ES5.1 or "deviation".
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/variable_list.h"
#include "engine/objects/js_convert.h"
#include "engine/objects/js_function.h"
#include "engine/objects/library/js_date.h"
#include "engine/objects/library/js_library.h"
#include "tests/objects/library_test_support.h"

namespace js_date_lib_test {

using JSDateLibTest = LibraryTest;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Looks at own entries only, never along the prototype chain. A null object or a missing name
// gives null, so lookups can be nested and the failure surfaces at the caller's check.
QXObjectBase* OwnObject(QXObjectBase* o, const char* name) {
  RVariable* e = o ? JS_FindOwnEntry(o, name) : nullptr;
  return e ? JS_AsObject(&e->value) : nullptr;
}

// Makes the Date straight from a time value in milliseconds since 1970, without going through the
// constructor or its argument handling.
QXObjectBase* DateOf(double t) {
  Value d = Value::MakeUndefined();
  JS_NewDateObject(&d, t);
  return d.obj;
}
// Takes over the caller's reference: the primitive is released here once the wrapper is made, so
// Str("5") can be passed inline. A caller must not release it again or use it afterwards.
QXObjectBase* WrapperOf(Value primitive) {
  Value w = Value::MakeUndefined();
  JS_NewPrimitiveWrapper(&w, &primitive);
  JS_Release(&primitive);
  return w.obj;
}

// A property table row: name, its length when it is a function (-1 for none), flags.
struct PropertyRow {
  // Also the label printed when a check on this row fails.
  const char* name;
  int length;
  uint32_t flags;
};

// Checks each row and then the total, so an extra property fails as surely as a missing one.
// internalCount stands for the entries the rows leave out: the RegExp constructor has 1 row and 6
// internal entries, so its count must be 7.
void ExpectProperties(QXObjectBase* o, const std::vector<PropertyRow>& rows, int internalCount) {
  // ASSERT leaves only this helper, not the test that called it, so a caller must still guard its
  // own use of the object.
  ASSERT_NE(o, nullptr);
  for (const PropertyRow& r : rows) {
    RVariable* e = JS_FindOwnEntry(o, r.name);
    ASSERT_NE(e, nullptr) << r.name;
    EXPECT_EQ(e->value.flags, r.flags) << r.name;
    // Rows with -1 are checked for presence and flags only; their value may be a number or an
    // object that has no "length" to compare.
    if (r.length >= 0) {
      QXObjectBase* f = JS_AsObject(&e->value);
      ASSERT_NE(f, nullptr) << r.name;
      EXPECT_TRUE(JS_HasClass(f, "Function")) << r.name;
      EXPECT_EQ(ObjectsTest::RealOf(f, "length"), r.length) << r.name;
    }
  }
  EXPECT_EQ(o->variables->Count(), int32_t(rows.size()) + internalCount) << "no other properties";
}

// Shared by two tests: one expects each name on the prototype with length 0 and flags 6, the other
// expects each to throw. A name that gets an implementation must leave this list and get its own
// row, as toISOString has.
constexpr const char* kUnimplementedDateFunctions[] = {
    "toString", "toDateString", "toTimeString", "toLocaleString", "toLocaleDateString", "toLocaleTimeString",
    "valueOf", "getTime", "getFullYear", "getUTCFullYear", "getMonth", "getUTCMonth", "getDate", "getUTCDate",
    "getDay", "getUTCDay", "getHours", "getUTCHours", "getMinutes", "getUTCMinutes", "getSeconds",
    "getUTCSeconds", "getMilliseconds", "getUTCMilliseconds", "getTimezoneOffset", "setTime", "setMilliseconds",
    "setUTCMilliseconds", "setSeconds", "setUTCSeconds", "setMinutes", "setUTCMinutes", "setHours", "setUTCHours",
    "setDate", "setUTCDate", "setMonth", "setUTCMonth", "setFullYear", "setUTCFullYear", "toUTCString", "toJSON"};

TEST_F(JSDateLibTest, DatePrototypeAndConstructorProperties) {
  QXObjectBase* date = OwnObject(JS_GlobalObject(), "Date");
  ASSERT_NE(date, nullptr);
  EXPECT_EQ(JS_FindOwnEntry(JS_GlobalObject(), "Date")->value.flags, 0u);
  QXObjectBase* proto = JS_DatePrototype();
  ASSERT_NE(proto, nullptr);
  std::vector<PropertyRow> rows;
  for (const char* name : kUnimplementedDateFunctions) rows.push_back({name, 0, 6});
  // Listed apart from the loop because it works, though its length and flags match those of the
  // functions that throw.
  rows.push_back({"toISOString", 0, 6});
  // Points back to the constructor. Unlike the methods it carries flags 0, and -1 skips the length
  // check that OwnObject's comparison below does not need.
  rows.push_back({"constructor", -1, 0});
  // "[[Prototype]]", "[[Class]]", "[[Extensible]]" and JS_NewObject's three hooks
  ExpectProperties(proto, rows, 6);
  EXPECT_TRUE(JS_HasClass(proto, "Date"));
  EXPECT_EQ(JS_PrototypeOf(proto), JS_ObjectPrototype());
  EXPECT_EQ(JS_FindOwnEntry(proto, "[[PrimitiveValue]]"), nullptr) << "the prototype holds no time";
  EXPECT_EQ(OwnObject(proto, "constructor"), date);

  // Flags are 0 for every entry here, in contrast to the prototype's 6. The 7 for UTC is its
  // declared argument count, from year to milliseconds.
  ExpectProperties(date, {{"now", 0, 0}, {"UTC", 7, 0}, {"parse", 0, 0}, {"length", -1, 0}},
                   // "[[Prototype]]", "[[Class]]", "[[Extensible]]", "[[Call_Cpp]]", "[[HasInstance]]",
                   // "[[Construct]]"
                   6);
  EXPECT_EQ(RealOf(date, "length"), 7);
  EXPECT_EQ(JS_PrototypeOf(date), JS_FunctionPrototype());
  // The prototype object sits in slot 0 and not among the counted entries, which is why no row
  // above names it. The check for null must come before the reads below.
  ASSERT_NE(date->Slot(0), nullptr);
  EXPECT_EQ(JS_AsObject(date->Slot(0)), proto);
  EXPECT_EQ(date->Slot(0)->flags, 6u);
  RVariable* construct = JS_FindOwnEntry(date, "[[Construct]]");
  ASSERT_NE(construct, nullptr);
  // The entry stores the native function's address as an untyped pointer, so both sides are
  // compared as void*.
  EXPECT_EQ(construct->value.ptr, reinterpret_cast<void*>(&JS_Date_Construct));
}

TEST_F(JSDateLibTest, RegExpPrototypeAndConstructorProperties) {
  QXObjectBase* regexp = OwnObject(JS_GlobalObject(), "RegExp");
  ASSERT_NE(regexp, nullptr);
  EXPECT_EQ(JS_FindOwnEntry(JS_GlobalObject(), "RegExp")->value.flags, 0u);
  QXObjectBase* proto = JS_RegExpPrototype();
  ExpectProperties(proto, {{"toString", 0, 6}, {"exec", 0, 6}, {"test", 0, 6}, {"constructor", -1, 0}}, 6);
  EXPECT_TRUE(JS_HasClass(proto, "RegExp"));
  EXPECT_EQ(JS_PrototypeOf(proto), JS_ObjectPrototype());
  EXPECT_EQ(OwnObject(proto, "constructor"), regexp);
  // The constructor has no functions of its own, only "length", so any added one changes the count
  // and has to be listed here.
  ExpectProperties(regexp, {{"length", -1, 0}}, 6);
  EXPECT_EQ(RealOf(regexp, "length"), 0);
  EXPECT_EQ(JS_AsObject(regexp->Slot(0)), proto);
  EXPECT_EQ(regexp->Slot(0)->flags, 6u);
}

// Every name without an implementation throws the ReferenceError, on a Date and on anything.
TEST_F(JSDateLibTest, UnimplementedNamesThrow) {
  // A Date and a plain object take turns as receiver: the error must be the same for both, so it
  // is not raised by a check of the receiver.
  QXObjectBase* d = DateOf(0);
  QXObjectBase* plain = NewObject();
  // The spelling CallText gives to an exception: "throws " before the error's text. ExceptionText
  // further down returns the same error without that prefix.
  const std::string unimplemented = "throws ReferenceError: unimplemented function";
  for (const char* name : kUnimplementedDateFunctions)
    for (QXObjectBase* self : {d, plain})
      EXPECT_EQ(CallText(self, OwnObject(JS_DatePrototype(), name), {}), unimplemented) << name << " (deviation)";
  for (const char* name : {"toString", "exec", "test"})
    EXPECT_EQ(CallText(plain, OwnObject(JS_RegExpPrototype(), name), {Str("abc")}), unimplemented)
        << name << " (deviation)";
  QXObjectBase* regexp = OwnObject(JS_GlobalObject(), "RegExp");
  EXPECT_EQ(CallText(nullptr, regexp, {Str("a+")}), unimplemented) << "deviation";
  // Taken right before the construction, since the calls above may already have raised the count.
  const int before = Caught();
  Value made = Value::MakeUndefined();
  Value pattern = Str("a+");
  JS_Construct(&made, regexp, 1, &pattern);
  // The pattern stays the caller's: JS_Construct only borrows its arguments, and the reference is
  // given up here whether or not construction succeeded.
  JS_Release(&pattern);
  EXPECT_GT(Caught(), before);
  EXPECT_EQ(ExceptionText(), "ReferenceError: unimplemented function") << "deviation: no RegExp object can exist";
  // made started as undefined, so a failed construction must not leave a half-made object in it.
  EXPECT_FALSE(made.Is(ValueKind::Object));
}

// One call of toISOString: its receiver, the expected outcome, and the ground for that outcome,
// which is printed when the row fails. A null receiver means the call has no object as this.
struct ISORow {
  QXObjectBase* self;
  const char* want;  // the text, or the error thrown (as CallText gives them)
  const char* basis;
};

TEST_F(JSDateLibTest, ToISOStringTable) {
  QXObjectBase* toISO = OwnObject(JS_DatePrototype(), "toISOString");
  // The largest time a Date can hold is 8.64e15 ms either way. One more is still exact in a
  // double, being below 2 to the 53rd, so that row truly tests the limit. For times before 1970
  // the remainders keep their sign: -3600000 gives hour -1 with 00 minutes, while -86400000 is a
  // whole day and leaves only zeros.
  const ISORow rows[] = {
      {DateOf(0), "string 1970-01-01T00:00:00.000Z", "ES5.1"},
      {DateOf(86400000), "string 1970-01-02T00:00:00.000Z", "ES5.1"},
      {DateOf(951782400123.0), "string 2000-02-29T00:00:00.123Z", "ES5.1"},
      {DateOf(253402300799999.0), "string 9999-12-31T23:59:59.999Z", "ES5.1"},
      {DateOf(-62135596800000.0), "string 0001-01-01T00:00:00.000Z", "ES5.1"},
      {DateOf(-86400000), "string 1969-12-31T00:00:00.000Z", "ES5.1"},
      {DateOf(-1), "string 1969-12-31T-1:-1:-1.-01Z", "deviation: the time fields of a time before 1970 are negative"},
      {DateOf(-3600000), "string 1969-12-31T-1:00:00.000Z", "deviation: negative fields"},
      {DateOf(-62135596799000.0), "string 0001-01-01T00:00:-59.000Z", "deviation: negative fields"},
      {DateOf(8.64e15), "string 275760-09-13T00:00:00.000Z", "deviation: no + and six digits for the year"},
      {DateOf(-8.64e15), "string -271821-04-20T00:00:00.000Z", "ES5.1"},
      {DateOf(kNaN), "throws RangeError: NoMessage", "ES5.1 (mend: a NaN time was formatted unchecked)"},
      {WrapperOf(Value::MakeReal(0)), "string 1970-01-01T00:00:00.000Z", "deviation: any object with a primitive value"},
      {WrapperOf(Value::MakeReal(kNaN)), "throws RangeError: NoMessage", "mend"},
      {WrapperOf(Value::MakeReal(kInf)), "throws RangeError: NoMessage", "mend: the year search never ended"},
      {WrapperOf(Value::MakeReal(-kInf)), "throws RangeError: NoMessage", "mend"},
      {WrapperOf(Value::MakeReal(8.64e15 + 1)), "throws RangeError: NoMessage", "mend: no Date holds such a time"},
      {WrapperOf(Value::MakeReal(1e300)), "throws RangeError: NoMessage", "mend: no Date holds such a time"},
      {WrapperOf(Value::MakeBool(true)), "string 1970-01-01T00:00:00.001Z", "deviation: a Boolean object's number"},
      {WrapperOf(Str("5")), "string 1970-01-01T00:00:00.005Z", "deviation: a String object's number"},
      {WrapperOf(Str("x")), "throws RangeError: NoMessage", "deviation: a String object's number, NaN"},
      {JS_DatePrototype(), "throws RangeError: NoMessage", "ES5.1 (the prototype holds no time)"},
      {NewObject(), "throws RangeError: NoMessage", "deviation: RangeError, not TypeError"},
      {nullptr, "throws RangeError: NoMessage", "deviation: RangeError, not TypeError"},
  };
  // Runs each row without arguments through the same function object; only the receiver differs,
  // so the outcome depends on the primitive value it holds.
  for (const ISORow& r : rows) EXPECT_EQ(CallText(r.self, toISO, {}), r.want) << r.basis;
}

// toISOString of every oracle time of the arithmetic's tests at 00:00 and after 1970 is the
// oracle's own text; a constructed Date reads back as constructed.
TEST_F(JSDateLibTest, ConstructedDatesFormatAsTheyWereGiven) {
  QXObjectBase* date = OwnObject(JS_GlobalObject(), "Date");
  QXObjectBase* toISO = OwnObject(JS_DatePrototype(), "toISOString");
  for (const char* text : {"2000-02-29T12:34:56.789Z", "1970-01-01T00:00:00.000Z", "9999-12-31T23:59:59.999Z",
                           "2038-01-19T03:14:08.000Z", "0001-01-01T00:00:00.000Z"}) {
    Value made = Value::MakeUndefined();
    Value arg = Str(text);
    // The text is parsed into a time and formatted again below, so parsing and formatting have to
    // agree to the millisecond. All five texts are either at midnight or after 1970, where the
    // time fields are not negative.
    ASSERT_EQ(JS_Construct(&made, date, 1, &arg), 0);
    JS_Release(&arg);
    ASSERT_TRUE(made.Is(ValueKind::Object)) << text;
    // Instances link to the shared prototype, which is where scripts find toISOString.
    EXPECT_EQ(JS_PrototypeOf(made.obj), JS_DatePrototype());
    EXPECT_EQ(CallText(made.obj, toISO, {}), std::string("string ") + text);
  }
  // Date.UTC(2000, 1, 29, 12, 34, 56, 789) through the constructor's property
  std::vector<Value> args;
  // Months count from 0, so 1 is February. Midnight of that day is 951782400000, and 12:34:56.789
  // adds 45296789 ms, which gives 951827696789.
  for (double d : {2000.0, 1.0, 29.0, 12.0, 34.0, 56.0, 789.0}) args.push_back(Value::MakeReal(d));
  EXPECT_EQ(CallText(nullptr, OwnObject(date, "UTC"), args), "real 951827696789");
  // The text ends in Z and so means UTC; parse must therefore give the same number as the UTC call
  // above.
  EXPECT_EQ(CallText(nullptr, OwnObject(date, "parse"), {Str("2000-02-29T12:34:56.789Z")}), "real 951827696789");
}

// Date called as a function makes a Date and converts it to a string: its toString throws.
TEST_F(JSDateLibTest, DateCalledAsAFunctionThrows) {
  QXObjectBase* date = OwnObject(JS_GlobalObject(), "Date");
  // The error is the one of toString in kUnimplementedDateFunctions, so this expectation changes
  // once that name is implemented. Constructing a Date does not take this path and succeeds.
  EXPECT_EQ(CallText(nullptr, date, {Value::MakeReal(0)}), "throws ReferenceError: unimplemented function")
      << "deviation";
}

}  // namespace js_date_lib_test
