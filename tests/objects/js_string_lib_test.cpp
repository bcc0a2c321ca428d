// String objects and the String prototype's functions: conformance tables (each row marked with
// the standard's section or the runtime's own departure from it), UTF-16 positions and case
// maps against Python's utf-16-le and unicodedata, and the set-up's property table.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/objects/library/js_string_lib.h"
#include "engine/objects/property_iterator.h"
#include "engine/objects/utf16.h"
#include "tests/objects/js_lib_test_support.h"

namespace js_string_lib_test {

using namespace js_lib_test;

struct Row {
  const char* self;
  const char* method;
  std::vector<Arg> args;
  const char* expected;
  const char* basis;  // "ES5.1 <section>", or the runtime's departure
};

class StringLib : public LibTest {
 protected:
  static QXObjectBase* Proto() { return JS_StringPrototype(); }
  static std::string On(const std::string& text, const char* method, const std::vector<Arg>& args) {
    QXObjectBase* f = Method(Proto(), method);
    if (!f) return std::string("no method ") + method;
    return Call(f, S(text), args);
  }
  // A new String object of text (the constructor's "[[Construct]]").
  static QXObjectBase* NewString(const char* text) {
    Value arg = Str(text);
    Value result = Value::MakeUndefined();
    JS_NewStringObject(result, nullptr, nullptr, 1, &arg);
    JS_Release(&arg);
    return result.obj;
  }
  static std::string Own(QXObjectBase* o, const char* name) {
    Value v = Value::MakeUnset();
    JS_GetOwnProperty(o, &v, name);
    std::string out = Render(v);
    if (!v.Is(ValueKind::Unset)) out += "/" + std::to_string(v.flags & kPropAttributes);
    JS_Release(&v);
    return out;
  }
};

// The UTF-8 of one code unit by itself (a lone surrogate as its three bytes).
std::string UnitText(uint16_t u) {
  std::string out;
  if (u < 0x80) {
    out += char(u);
  } else if (u < 0x800) {
    out += char(0xC0 | (u >> 6));
    out += char(0x80 | (u & 0x3F));
  } else {
    out += char(0xE0 | (u >> 12));
    out += char(0x80 | ((u >> 6) & 0x3F));
    out += char(0x80 | (u & 0x3F));
  }
  return out;
}

std::string Utf8(uint32_t cp) {
  std::string out;
  if (cp < 0x10000) return UnitText(uint16_t(cp));
  out += char(0xF0 | (cp >> 18));
  out += char(0x80 | ((cp >> 12) & 0x3F));
  out += char(0x80 | ((cp >> 6) & 0x3F));
  out += char(0x80 | (cp & 0x3F));
  return out;
}

const double kNaN = __builtin_nan("");
const double kInf = __builtin_inf();

#include "tests/objects/string_number_oracle.inc"

TEST_F(StringLib, FunctionsByTable) {
  const std::vector<Row> rows = {
      // charAt / charCodeAt: positions in code units
      {"abc", "charAt", {N(1)}, "\"b\"", "ES5.1 15.5.4.4"},
      {"abc", "charAt", {N(10)}, "\"\"", "ES5.1 15.5.4.4"},
      {"abc", "charAt", {N(-1)}, "\"\"", "ES5.1 15.5.4.4"},
      {"abc", "charAt", {}, "\"a\"", "ES5.1 15.5.4.4: no argument is position 0"},
      {"abc", "charAt", {N(1.9)}, "\"b\"", "ES5.1 15.5.4.4: ToInteger"},
      {"abc", "charAt", {N(kInf)}, "\"\"", "ES5.1 15.5.4.4"},
      {"\xf0\x9f\x98\x80", "charAt", {N(1)}, "\"\xed\xb8\x80\"", "ES5.1: the low surrogate by itself"},
      {"abc", "charCodeAt", {N(2)}, "99", "ES5.1 15.5.4.5"},
      {"abc", "charCodeAt", {N(10)}, "0", "departure: 0 out of range, not NaN"},
      {"\xf0\x9f\x98\x80", "charCodeAt", {N(0)}, "55357", "ES5.1 15.5.4.5"},
      {"abc", "charCodeAt", {T()}, "TypeError: thrown by the argument", "ES5.1: the exception propagates"},
      // concat, on bytes
      {"ab", "concat", {S("c"), N(1), U()}, "\"abc1undefined\"", "ES5.1 15.5.4.6"},
      {"ab", "concat", {}, "\"ab\"", "ES5.1 15.5.4.6"},
      {"ab", "concat", {S("x"), T()}, "TypeError: thrown by the argument", "ES5.1: the exception propagates"},
      // indexOf / lastIndexOf
      {"abcabc", "indexOf", {S("c")}, "2", "ES5.1 15.5.4.7"},
      {"abcabc", "indexOf", {S("c"), N(3)}, "5", "ES5.1 15.5.4.7"},
      {"abc", "indexOf", {S(""), N(99)}, "3", "ES5.1 15.5.4.7"},
      {"abc", "indexOf", {S("cd")}, "-1", "ES5.1 15.5.4.7: no match past the end"},
      {"abc", "indexOf", {S("a"), N(-5)}, "0", "ES5.1 15.5.4.7"},
      {"abc", "indexOf", {S("c"), N(kInf)}, "-1", "ES5.1 15.5.4.7"},
      {"abc", "indexOf", {S("c"), N(4294967298.0)}, "-1", "ES5.1 15.5.4.7: no wrap to 2"},
      {"abc", "indexOf", {X()}, "TypeError: NoMessage", "ES5.1 9.8: no text for the argument"},
      {"undefined", "indexOf", {}, "0", "ES5.1 15.5.4.7: the search text undefined"},
      {"a\xf0\x9f\x98\x80" "b", "indexOf", {S("b")}, "3", "ES5.1: positions in code units"},
      {"abcabc", "lastIndexOf", {S("b")}, "4", "ES5.1 15.5.4.8"},
      {"abcabc", "lastIndexOf", {S("b"), N(3)}, "1", "ES5.1 15.5.4.8"},
      {"abc", "lastIndexOf", {S("a"), N(-1)}, "-1", "departure: a negative position gives -1"},
      {"abab", "lastIndexOf", {S("ab"), N(kNaN)}, "0", "departure: NaN searches only at 0"},
      {"abab", "lastIndexOf", {S("b"), U()}, "-1", "departure: an explicit undefined is position 0"},
      {"abc", "lastIndexOf", {S("")}, "3", "ES5.1 15.5.4.8"},
      {"ab", "lastIndexOf", {S("abc")}, "-1", "ES5.1 15.5.4.8"},
      // localeCompare: bytes, no locale
      {"a", "localeCompare", {S("b")}, "-1", "departure: bytes compared"},
      {"b", "localeCompare", {S("a")}, "1", "departure: bytes compared"},
      {"a", "localeCompare", {S("a")}, "0", "ES5.1 15.5.4.9"},
      {"\xc3\xa9", "localeCompare", {S("z")}, "1", "departure: unsigned bytes, no collation"},
      // replace with a text
      {"abc", "replace", {S("b"), S("x")}, "\"axc\"", "ES5.1 15.5.4.11"},
      {"abcb", "replace", {S("b"), S("x")}, "\"axcb\"", "ES5.1 15.5.4.11: the first match only"},
      {"abc", "replace", {S("z"), S("x")}, "\"abc\"", "ES5.1 15.5.4.11"},
      {"abc", "replace", {S("b"), S("$&")}, "\"abc\"", "ES5.1 15.5.4.11"},
      {"abc", "replace", {S("b"), S("[$&]")}, "\"a[b]c\"", "ES5.1 15.5.4.11"},
      {"abc", "replace", {S("b"), S("$$")}, "\"a$c\"", "ES5.1 15.5.4.11"},
      {"abc", "replace", {S("b"), S("$`")}, "\"aac\"", "ES5.1 15.5.4.11"},
      {"abc", "replace", {S("b"), S("$'")}, "\"acc\"", "ES5.1 15.5.4.11"},
      {"abc", "replace", {S("b"), S("$1$")}, "\"a$1$c\"", "ES5.1 15.5.4.11: no groups, kept"},
      {"abc", "replace", {S("b")}, "\"aundefinedc\"", "ES5.1 15.5.4.11"},
      {"abc", "replace", {S(""), S("x")}, "\"xabc\"", "ES5.1 15.5.4.11"},
      {"abc", "replace", {S("b"), T()}, "TypeError: thrown by the argument", "ES5.1: the exception propagates"},
      {"\xc3\xa9", "replace", {S("\xa9"), S("x")}, "\"\xc3x\"", "departure: bytes, a character cut"},
      // slice / substring
      {"abcdef", "slice", {N(1), N(3)}, "\"bc\"", "ES5.1 15.5.4.13"},
      {"abcdef", "slice", {N(-2)}, "\"ef\"", "ES5.1 15.5.4.13"},
      {"abcdef", "slice", {N(2), N(-1)}, "\"cde\"", "ES5.1 15.5.4.13"},
      {"abcdef", "slice", {N(4), N(2)}, "\"\"", "ES5.1 15.5.4.13"},
      {"abcdef", "slice", {N(2), U()}, "\"cdef\"", "ES5.1 15.5.4.13"},
      {"abcdef", "slice", {N(-kInf), N(kInf)}, "\"abcdef\"", "ES5.1 15.5.4.13"},
      {"a\xf0\x9f\x98\x80", "slice", {N(1), N(2)}, "\"\xed\xa0\xbd\"", "ES5.1: a lone high surrogate"},
      {"a\xf0\x9f\x98\x80", "slice", {N(1)}, "\"\xf0\x9f\x98\x80\"", "ES5.1: the pair joined again"},
      {"abcdef", "substring", {N(4), N(1)}, "\"bcd\"", "ES5.1 15.5.4.15"},
      {"abcdef", "substring", {N(-3), N(2)}, "\"ab\"", "ES5.1 15.5.4.15"},
      {"abcdef", "substring", {N(kNaN), N(99)}, "\"abcdef\"", "ES5.1 15.5.4.15"},
      {"abcdef", "substring", {N(3)}, "\"def\"", "ES5.1 15.5.4.15"},
      // split, on bytes
      {"a,b,c", "split", {S(",")}, "[\"a\",\"b\",\"c\"]", "ES5.1 15.5.4.14"},
      {"a,b,c", "split", {S(","), N(2)}, "[\"a\",\"b\"]", "ES5.1 15.5.4.14"},
      {"a,b,c", "split", {S(","), N(0)}, "[]", "ES5.1 15.5.4.14"},
      {"a,b,c", "split", {S(","), U()}, "[]", "departure: an explicit undefined limit is 0"},
      {"a,b,c", "split", {S(","), N(4294967295.0)}, "[\"a\",\"b\",\"c\"]", "departure: 2^31 and more is no limit"},
      {"a,b,c", "split", {}, "[\"a,b,c\"]", "ES5.1 15.5.4.14"},
      {"a,b", "split", {U()}, "[\"a,b\"]", "ES5.1 15.5.4.14"},
      {"xundefinedy", "split", {U()}, "[\"x\",\"y\"]", "departure: an explicit undefined is the text undefined"},
      {"abc", "split", {S("")}, "[\"a\",\"b\",\"c\"]", "ES5.1 15.5.4.14"},
      {"\xc3\xa9", "split", {S("")}, "[\"\xc3\",\"\xa9\"]", "departure: a two-byte character cut in two"},
      {"", "split", {S("")}, "[]", "ES5.1 15.5.4.14"},
      {"", "split", {S(",")}, "[\"\"]", "ES5.1 15.5.4.14"},
      {"a,", "split", {S(",")}, "[\"a\",\"\"]", "ES5.1 15.5.4.14"},
      {",a", "split", {S(",")}, "[\"\",\"a\"]", "ES5.1 15.5.4.14"},
      {"a,,b", "split", {S(",,")}, "[\"a\",\"b\"]", "ES5.1 15.5.4.14"},
      {"abc", "split", {T()}, "TypeError: thrown by the argument", "ES5.1: the exception propagates"},
      // case maps, one code point to one
      {"Hello, World", "toUpperCase", {}, "\"HELLO, WORLD\"", "ES5.1 15.5.4.18"},
      {"Hello, World", "toLowerCase", {}, "\"hello, world\"", "ES5.1 15.5.4.16"},
      {"\xc8\xba", "toLowerCase", {}, "\"\xe2\xb1\xa5\"", "ES5.1: U+023A to U+2C65, the text grows"},
      {"\xef\xac\x80", "toUpperCase", {}, "\"\xef\xac\x80\"",
       "departure: U+FB00 kept (its upper case is two code points)"},
      // trim's eight code points
      {" \t\n\r\f\xc2\xa0" "a b\xe2\x80\xa8\xe2\x80\xa9 ", "trim", {}, "\"a b\"",
       "ES5.1 15.5.4.20 (its white space set)"},
      {" \t \t", "trim", {}, "\"\"", "ES5.1 15.5.4.20"},
      {"\x0b" "a\x0b", "trim", {}, "\"\x0b" "a\x0b\"", "departure: vertical tab kept"},
      {"\xef\xbb\xbf" "a", "trim", {}, "\"\xef\xbb\xbf" "a\"", "departure: byte-order mark kept"},
      {"\xe3\x80\x80" "a", "trim", {}, "\"\xe3\x80\x80" "a\"", "departure: U+3000 kept"},
      // the unimplemented ones
      {"abc", "match", {S("a")}, "ReferenceError: unimplemented function", "departure: no regular expressions"},
      {"abc", "search", {S("a")}, "ReferenceError: unimplemented function", "departure: no regular expressions"},
      {"abc", "toLocaleLowerCase", {}, "ReferenceError: unimplemented function", "departure: no locales"},
      {"abc", "toLocaleUpperCase", {}, "ReferenceError: unimplemented function", "departure: no locales"},
      // the edges of script numbers
      {"abc", "charAt", {N(2147483647.0)}, "\"\"", "ES5.1 15.5.4.4"},
      {"abc", "charCodeAt", {N(-2147483648.0)}, "0", "departure: 0 out of range"},
      {"abc", "charAt", {N(1e300)}, "\"\"", "ES5.1 15.5.4.4"},
      {"abc", "slice", {N(2147483647.0)}, "\"\"", "ES5.1 15.5.4.13"},
      {"abc", "slice", {N(-1e300), N(1e300)}, "\"abc\"", "ES5.1 15.5.4.13"},
      {"abc", "substring", {N(-2147483648.0), N(2147483647.0)}, "\"abc\"", "ES5.1 15.5.4.15"},
      {"abc", "indexOf", {S("a"), N(-2147483648.0)}, "0", "ES5.1 15.5.4.7"},
      {"abc", "lastIndexOf", {S("c"), N(1e300)}, "2", "ES5.1 15.5.4.8"},
      {"a,b,c", "split", {S(","), N(2147483647.0)}, "[\"a\",\"b\",\"c\"]", "ES5.1 15.5.4.14"},
      {"a,b,c", "split", {S(","), N(-1)}, "[\"a\",\"b\",\"c\"]", "departure: ToUint32 of -1 is past 2^31, no limit"},
      {"a,b,c", "split", {S(","), N(4294967297.0)}, "[\"a\"]", "ES5.1 15.5.4.14: ToUint32 wraps to 1"},
      {"a,b,c", "split", {S(","), N(kNaN)}, "[]", "ES5.1 15.5.4.14: NaN is limit 0"},
      // toString / valueOf need a String object
      {"abc", "toString", {}, "\"abc\"", "ES5.1 15.5.4.2"},
      {"abc", "valueOf", {}, "\"abc\"", "ES5.1 15.5.4.3"},
  };
  for (const Row& row : rows) {
    std::string args;
    for (const Arg& a : row.args) args += (args.empty() ? "" : ", ") + (a.kind == Arg::kStr ? a.s : Number(a.d));
    EXPECT_EQ(On(row.self, row.method, row.args), row.expected)
        << "\"" << row.self << "\"." << row.method << "(" << args << ") [" << row.basis << "]";
  }
}

// A receiver that is no String, or none at all.
TEST_F(StringLib, Receivers) {
  QXObjectBase* plain = NewObject();
  // ES5.1 15.5.4.2: toString and valueOf of anything but a String object throw.
  EXPECT_EQ(Call(Method(Proto(), "toString"), O(plain), {}), "TypeError: NoMessage");
  EXPECT_EQ(Call(Method(Proto(), "valueOf"), N(5), {}), "TypeError: NoMessage");
  // departure: the prototype itself is of class "[[String]]", no String object.
  EXPECT_EQ(Call(Method(Proto(), "toString"), O(Proto()), {}), "TypeError: NoMessage");
  // The generic functions convert any this to its text.
  EXPECT_EQ(Call(Method(Proto(), "charAt"), N(123), {N(1)}), "\"2\"");
  EXPECT_EQ(Call(Method(Proto(), "concat"), O(plain), {S("!")}), "\"[object Object]!\"");
  EXPECT_EQ(Call(Method(Proto(), "trim"), T(), {}), "TypeError: thrown by the argument");
  EXPECT_EQ(Call(Method(Proto(), "trim"), X(), {}), "TypeError: NoMessage");
  // No this: a TypeError, not a crash.
  for (const char* m : {"charAt", "charCodeAt", "concat", "indexOf", "lastIndexOf", "localeCompare", "replace", "slice",
                        "split", "substring", "toLowerCase", "toUpperCase", "trim", "toString"})
    EXPECT_EQ(Call(Method(Proto(), m), U(), {}), "TypeError: NoMessage") << m;
}

TEST_F(StringLib, ReplaceCallsAFunctionWithTheByteOffset) {
  // The function sees the match, its byte offset and the whole text; what it gives is the text
  // put in (a two-byte character before the match puts it at 2).
  static std::string seen;
  struct Native {
    static void Replacer(Value& result, CInstance*, CInstance*, int argc, Value* args) {
      seen = std::to_string(argc);
      for (int i = 0; i < argc; ++i) seen += " " + Render(args[i]);
      Value_SetString(&result, "<>");
    }
    static void Thrower(Value&, CInstance*, CInstance*, int, Value*) { JS_ThrowRangeError("from the replacer"); }
  };
  QXObjectBase* f = JS_MakeNativeFunction(Native::Replacer, 0, false);
  EXPECT_EQ(On("\xc3\xa9xy", "replace", {S("x"), O(f)}), "\"\xc3\xa9<>y\"");
  EXPECT_EQ(seen, "3 \"x\" 2 \"\xc3\xa9xy\"");
  QXObjectBase* thrower = JS_MakeNativeFunction(Native::Thrower, 0, false);
  EXPECT_EQ(On("abc", "replace", {S("b"), O(thrower)}), "RangeError: from the replacer");
  // No match: the function is not called.
  seen.clear();
  EXPECT_EQ(On("abc", "replace", {S("z"), O(f)}), "\"abc\"");
  EXPECT_EQ(seen, "");
}

TEST_F(StringLib, FromCharCode) {
  QXObjectBase* fromCharCode = Method(Global("String"), "fromCharCode");
  ASSERT_NE(fromCharCode, nullptr);
  struct Case {
    std::vector<Arg> args;
    const char* expected;
    const char* basis;
  } cases[] = {
      {{N(0x41), N(0x42)}, "\"AB\"", "ES5.1 15.5.3.2"},
      {{}, "\"\"", "ES5.1 15.5.3.2"},
      {{N(0xD83D), N(0xDE00)}, "\"\xf0\x9f\x98\x80\"", "ES5.1: the pair is one code point"},
      {{N(0xD83D)}, "\"\xed\xa0\xbd\"", "ES5.1: a lone surrogate, three bytes"},
      {{N(0xD83D), N(0x41)}, "\"\xed\xa0\xbd" "A\"", "ES5.1"},
      {{N(0xDE00), N(0xD83D)}, "\"\xed\xb8\x80\xed\xa0\xbd\"", "ES5.1: reversed, two lone units"},
      {{N(0x41), N(0), N(0x42)}, "\"A\"", "departure: unit 0 ends the text"},
      {{N(65536 + 0x41)}, "\"A\"", "ES5.1 9.7: ToUint16"},
      {{N(-1)}, "\"\xef\xbf\xbf\"", "ES5.1 9.7: -1 is 0xFFFF"},
      {{N(65.9)}, "\"A\"", "ES5.1 9.7: truncated"},
      {{N(kNaN), N(0x42)}, "\"\"", "ES5.1 9.7: NaN is 0, which ends the text"},
      {{S("0x43")}, "\"C\"", "ES5.1 9.7: ToNumber of the text"},
      {{N(1e300)}, "\"\"", "the runtime: 2^63 and more give 0"},
      {{N(0x42), T()}, "TypeError: thrown by the argument", "ES5.1: the exception propagates"},
  };
  for (const Case& c : cases) EXPECT_EQ(Call(fromCharCode, U(), c.args), c.expected) << c.basis;
  const Value minus = Value::MakeReal(-65537);
  EXPECT_EQ(JS_ToUint16(&minus), 65535);
}

TEST_F(StringLib, StringObjects) {
  QXObjectBase* s = NewString("a\xf0\x9f\x98\x80");
  EXPECT_EQ(Own(s, "length"), "3/0");
  EXPECT_EQ(Own(s, "[[Class]]"), "\"String\"/0");
  EXPECT_EQ(Own(s, "[[PrimitiveValue]]"), "\"a\xf0\x9f\x98\x80\"/0");
  // The UTF-16 form is an owned pointer (flags 8), deleted with the object (the fixture counts
  // the memory blocks).
  Value* units = JS_OwnStorage(s, "[[PrimitiveValue_UTF16]]");
  ASSERT_NE(units, nullptr);
  EXPECT_TRUE(units->Is(ValueKind::Pointer));
  EXPECT_EQ(units->flags, kValueFlagOwned);
  // One placeholder per unit, undefined with flags 7, so that the indices enumerate.
  for (const char* index : {"0", "1", "2"}) {
    RVariable* e = JS_FindOwnEntry(s, index);
    ASSERT_NE(e, nullptr) << index;
    EXPECT_TRUE(e->value.Is(ValueKind::Undefined));
    EXPECT_EQ(e->value.flags, 7u);
  }
  EXPECT_EQ(JS_FindOwnEntry(s, "3"), nullptr);
  // Enumeration (for-in's walk of own enumerable properties) lists exactly the indices.
  std::set<std::string> listed;
  PropertyIterator it;
  it.Init(s, 1);
  Value name = Value::MakeUnset();
  while (it.Next(&name)) {
    listed.insert(Text(name));
    JS_Release(&name);
  }
  EXPECT_EQ(listed, (std::set<std::string>{"0", "1", "2"}));
  // The hook: canonical indices only, a unit by itself, read-only and enumerable.
  EXPECT_EQ(Own(s, "0"), "\"a\"/1");
  EXPECT_EQ(Own(s, "1"), "\"\xed\xa0\xbd\"/1");
  EXPECT_EQ(Own(s, "2"), "\"\xed\xb8\x80\"/1");
  EXPECT_EQ(Own(s, "5"), "undefined/0");
  for (const char* name : {"-1", "01", "1.5", "+1", " 1", "1e0", "", "-0"}) EXPECT_EQ(Own(s, name), "unset") << name;
  // Through the prototype chain, a non-canonical name finds nothing of the text.
  Value v = Value::MakeUnset();
  JS_GetValue(s, &v, "01");
  EXPECT_TRUE(v.Is(ValueKind::Unset) || v.Is(ValueKind::Undefined));
  // The index is not writable.
  Value x = Str("x");
  JS_PutValue(s, &x, "0", false);
  JS_Release(&x);
  EXPECT_EQ(Own(s, "0"), "\"a\"/1");
  // Own properties are found before the index.
  Put(s, "extra", 4);
  EXPECT_EQ(Own(s, "extra"), "4/7");
  // Without argument the text is empty, no placeholders.
  Value empty = Value::MakeUndefined();
  JS_NewStringObject(empty, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(Own(empty.obj, "length"), "0/0");
  EXPECT_EQ(Own(empty.obj, "[[PrimitiveValue]]"), "\"\"/0");
  EXPECT_EQ(JS_FindOwnEntry(empty.obj, "0"), nullptr);
  // A conversion that throws stops the constructor.
  Value thrower = Make(T());
  Value made = Value::MakeUndefined();
  JS_NewStringObject(made, nullptr, nullptr, 1, &thrower);
  EXPECT_EQ(ExceptionText(), "TypeError: thrown by the argument");
  JS_ResetExceptions();
  // A wrapper of a primitive (ToObject) is the same String object.
  Value prim = Str("hi");
  Value wrapped = Value::MakeUndefined();
  ASSERT_EQ(F_JS_ToObject(&wrapped, &prim), 0);
  EXPECT_EQ(Own(wrapped.obj, "length"), "2/0");
  EXPECT_EQ(Own(wrapped.obj, "1"), "\"i\"/1");
  JS_Release(&prim);
}

// Code units against Python's utf-16-le: the String object's length, each index through the
// hook and through charCodeAt.
TEST_F(StringLib, CodeUnitsMatchUtf16) {
  for (const UnitsRow& row : kUnitsRows) {
    QXObjectBase* s = NewString(row.text);
    EXPECT_EQ(RealOf(s, "length"), double(row.units.size())) << row.text;
    for (size_t i = 0; i < row.units.size(); ++i) {
      const std::string index = std::to_string(i);
      EXPECT_EQ(Own(s, index.c_str()), "\"" + UnitText(row.units[i]) + "\"/1") << row.text << " " << i;
      EXPECT_EQ(On(row.text, "charCodeAt", {N(double(i))}), std::to_string(row.units[i])) << row.text << " " << i;
    }
  }
}

// Case maps against Python's unicodedata (Unicode 14; the code points chosen have had these
// maps since Unicode 8).
TEST_F(StringLib, CaseMapsMatchUnicodeData) {
  int checked = 0;
  for (const CaseRow& row : kCaseRows) {
    const std::string text = Utf8(row.codePoint);
    EXPECT_EQ(On(text, "toUpperCase", {}), "\"" + Utf8(row.upper) + "\"") << std::hex << row.codePoint;
    EXPECT_EQ(On(text, "toLowerCase", {}), "\"" + Utf8(row.lower) + "\"") << std::hex << row.codePoint;
    ++checked;
  }
  EXPECT_GT(checked, 500);
}

TEST_F(StringLib, StringCalledAsAFunction) {
  QXObjectBase* string = Global("String");
  ASSERT_NE(string, nullptr);
  EXPECT_EQ(Call(string, U(), {}), "\"\"");
  EXPECT_EQ(Call(string, U(), {N(1.5)}), "\"1.5\"");
  EXPECT_EQ(Call(string, U(), {U()}), "\"undefined\"");
  EXPECT_EQ(Call(string, U(), {Nul()}), "\"null\"");
  EXPECT_EQ(Call(string, U(), {T()}), "TypeError: thrown by the argument");
  EXPECT_EQ(Call(string, U(), {X()}), "TypeError: NoMessage");
  // new String of a value without a text: the constructor's own message.
  Value bare = Make(X());
  Value made = Value::MakeUndefined();
  JS_NewStringObject(made, nullptr, nullptr, 1, &bare);
  EXPECT_EQ(ExceptionText(), "TypeError: Could not convert argument to a string in new String");
  JS_ResetExceptions();
}

// The set-up's table: names, lengths and flags of the prototype's functions and the
// constructor's own properties.
TEST_F(StringLib, SetUpTable) {
  QXObjectBase* proto = Proto();
  ASSERT_NE(proto, nullptr);
  EXPECT_EQ(Own(proto, "[[Class]]"), "\"[[String]]\"/0");
  EXPECT_EQ(ObjectOf(proto, "[[Prototype]]"), JS_ObjectPrototype());
  EXPECT_EQ(Own(proto, "length"), "0/0");
  EXPECT_EQ(Own(proto, "[[PrimitiveValue]]"), "\"\"/0");
  const std::vector<std::pair<const char*, const char*>> functions = {
      {"toString", "6/0"},      {"valueOf", "6/0"},           {"charAt", "6/1"},     {"charCodeAt", "6/1"},
      {"concat", "6/1"},        {"indexOf", "6/1"},           {"lastIndexOf", "6/1"}, {"localeCompare", "6/1"},
      {"match", "6/1"},         {"replace", "6/1"},           {"search", "6/1"},     {"slice", "6/2"},
      {"split", "6/2"},         {"substring", "6/2"},         {"toLowerCase", "6/0"}, {"toLocaleLowerCase", "6/0"},
      {"toUpperCase", "6/0"},   {"toLocaleUpperCase", "6/0"}, {"trim", "6/0"},
  };
  for (const auto& [name, shape] : functions) EXPECT_EQ(FunctionShape(proto, name), shape) << name;
  // toString and valueOf share one routine.
  EXPECT_EQ(JS_FindOwnEntry(Method(proto, "toString"), "[[Call_Cpp]]")->value.ptr,
            JS_FindOwnEntry(Method(proto, "valueOf"), "[[Call_Cpp]]")->value.ptr);
  QXObjectBase* ctor = Global("String");
  ASSERT_NE(ctor, nullptr);
  EXPECT_EQ(Own(ctor, "length"), "1/0");
  EXPECT_EQ(FunctionShape(ctor, "fromCharCode"), "0/1");
  EXPECT_EQ(ObjectOf(proto, "constructor"), ctor);
  EXPECT_EQ(JS_OwnStorage(proto, "constructor")->flags, 0u);
  EXPECT_EQ(JS_AsObject(ctor->Slot(0)), proto);
  EXPECT_EQ(ctor->Slot(0)->flags, 0u);
  RVariable* construct = JS_FindOwnEntry(ctor, "[[Construct]]");
  ASSERT_NE(construct, nullptr);
  EXPECT_EQ(construct->value.ptr, reinterpret_cast<void*>(&JS_NewStringObject));
  EXPECT_EQ(JS_OwnStorage(JS_GlobalObject(), "String")->flags, 0u);
}

// A text past the placeholders' cap: every index reads, the ones past the cap are not listed.
TEST_F(StringLib, PlaceholdersStopAtTheirCap) {
  std::string text(size_t(kJSMaxStringPlaceholders) + 2, 'a');
  text.back() = 'z';
  testing::internal::CaptureStdout();
  QXObjectBase* s = NewString(text.c_str());
  QXObjectBase* again = NewString(text.c_str());
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "String object of 65538 code units: only the first 65536 indices are enumerable\n");
  EXPECT_EQ(RealOf(s, "length"), double(text.size()));
  EXPECT_NE(JS_FindOwnEntry(s, "65535"), nullptr);
  EXPECT_EQ(JS_FindOwnEntry(again, "65536"), nullptr);
  EXPECT_EQ(Own(again, "65537"), "\"z\"/1");
}

// Last of the file: its texts of 64 MiB leave the memory pools large for the tests after it.
// Mend: the result grows past the 32768 bytes of the fixed text, and a result past the cap is
// refused with a console line and a RangeError.
TEST_F(StringLib, ReplaceBuildsInAGrowingText) {
  const std::string big(40000, 'y');
  const std::string out = On("a-b", "replace", {S("-"), S(big)});
  EXPECT_EQ(out, "\"a" + big + "b\"");
  const std::string doubled = On("x" + big, "replace", {S("x"), S("$'$'")});
  EXPECT_EQ(doubled.size(), 2 + big.size() * 3);

  // 65536 bytes after the match, then 1025 times over, pass the cap of 64 MiB: refused, not built.
  const std::string tail(1 << 16, 'm');
  std::string pattern;
  for (int i = 0; i < 1025; ++i) pattern += "$'";
  testing::internal::CaptureStdout();
  EXPECT_EQ(On("x" + tail, "replace", {S("x"), S(pattern)}), "RangeError: NoMessage");
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("a result of 67239936 bytes passes the cap of 67108864 bytes, refused"), std::string::npos)
      << printed;
  // concat the same way.
  testing::internal::CaptureStdout();
  EXPECT_EQ(On(tail, "concat", std::vector<Arg>(1024, S(tail))), "RangeError: NoMessage");
  EXPECT_NE(testing::internal::GetCapturedStdout().find("String.prototype.concat: a result of 67174400 bytes"),
            std::string::npos);
  // 1023 times makes exactly the cap, and is built.
  pattern.resize(pattern.size() - 4);
  EXPECT_EQ(On("x" + tail, "replace", {S("x"), S(pattern)}).size(), size_t(kJSMaxStringBytes) + 2) << "with its quotes";
}

}  // namespace js_string_lib_test
