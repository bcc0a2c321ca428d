// JSON.parse and JSON.stringify: parse results compared structurally with Python's json module
// (through the conversion the runtime applies to members), the SyntaxError texts and offsets,
// stringify of objects and primitives, and the object builder on json-c trees made in code.
#include <json-c/json.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "engine/core/json_value.h"
#include "engine/objects/library/js_library.h"
#include "tests/objects/js_library_support.h"

namespace js_json_test {

using js_library_support::LibraryTest;

// The helpers are public and static so that the plain JsonValue test at the end, which has no
// fixture, can call Canonical too.
class JsonTest : public LibraryTest {
 public:
  static QXObjectBase* Json() { return JS_AsObject(&JS_FindOwnEntry(JS_GlobalObject(), "JSON")->value); }
  // Looks the function up on the global JSON object and calls it as a script would, so the
  // property itself is tested along with the native. Parsed below calls the native directly
  // instead.
  static Outcome Parse(std::vector<Value> args) { return CallFn(Json(), Member(Json(), "parse"), std::move(args)); }
  static Outcome Stringify(std::vector<Value> args) {
    return CallFn(Json(), Member(Json(), "stringify"), std::move(args));
  }
  // The value JSON.parse gives a text, in the canonical form below ("!" and the error when it
  // throws).
  static std::string Parsed(const std::string& text) {
    // The error text of an earlier throw may still be stored, so LastError alone proves nothing.
    // Only a count that grows during this call marks a throw; otherwise the result value is
    // rendered.
    const int before = Caught();
    Value arg = Str(text.c_str());
    Value r = Value::MakeUndefined();
    JS_Json_Parse(r, nullptr, nullptr, 1, &arg);
    JS_Release(&arg);
    std::string out = Caught() > before ? "!" + std::string(LastError()) : Canonical(r);
    JS_Release(&r);
    return out;
  }
  // Objects as {name:value,...} in name order, numbers in "%.17g", texts as s: and their bytes
  // in hex, undefined as u.
  static std::string Canonical(const Value& v) {
    // Kinds without a case, such as Bool or Null, give "?", which matches no form the oracle
    // prints. A parse that stored a boolean member as Bool instead of the real 1 or 0 would
    // therefore fail the comparison.
    switch (v.Kind()) {
      case ValueKind::Undefined: return "u";
      case ValueKind::Real: {
        char b[40];
        // Seventeen significant digits tell any two different doubles apart, so equal texts mean
        // equal numbers, and -0 keeps its sign.
        std::snprintf(b, sizeof b, "%.17g", v.real);
        return b;
      }
      case ValueKind::String: {
        std::string out = "s:";
        char b[4];
        // The byte must be unsigned: a plain char that is signed would widen 0xc3 to ffffffc3 and
        // overflow the two digits that b has room for. As written, "é" becomes s:c3a9.
        for (const unsigned char c : Text(v)) {
          std::snprintf(b, sizeof b, "%02x", c);
          out += b;
        }
        return out;
      }
      case ValueKind::Object: {
        std::vector<std::pair<std::string, std::string>> members;
        for (auto it = v.obj->variables->Begin(); it.current; it.Next()) {
          const std::string key = Text(it.current->key);
          // Each object carries bookkeeping entries such as "[[Prototype]]" in the same list. They
          // are skipped here, and the oracle drops names starting with "[[" to match.
          if (JS_IsInternalName(key.c_str())) continue;
          EXPECT_EQ(it.current->value.flags, kPropAttributes) << key;
          members.emplace_back(key, Canonical(it.current->value));
        }
        // The property list keeps no order of its own, so both sides sort by name before the texts
        // are compared.
        std::sort(members.begin(), members.end());
        std::string out = "{";
        for (size_t i = 0; i < members.size(); ++i)
          out += (i ? "," : "") + members[i].first + ":" + members[i].second;
        return out + "}";
      }
      default: return "?";
    }
  }
};

// The same canonical form from Python's json for each line of a file, with the runtime's member
// conversion: null members left out, arrays 0, booleans 1 and 0, a top-level null undefined;
// members named with "[[" left out.
const char* const kOracle = R"PY(
import json, sys
def canon(v, top=False):
    if v is None: return 'u'
    if isinstance(v, bool): return '%.17g' % (1.0 if v else 0.0)
    if isinstance(v, (int, float)): return '%.17g' % float(v)
    if isinstance(v, str): return 's:' + v.encode('utf-8').hex()
    if isinstance(v, list): return '%.17g' % 0.0
    items = sorted((k, canon(x)) for k, x in v.items() if x is not None and not k.startswith('[['))
    return '{' + ','.join(k + ':' + c for k, c in items) + '}'
for line in open(sys.argv[1], encoding='utf-8'):
    print(canon(json.loads(line), True))
)PY";

// Wraps the number 1 in depth objects, so Nested(2) is {"a":{"a":1}}. Each opening takes five
// bytes, which is where the offset 160 for Nested(32) in ParseErrors comes from: 32 * 5.
std::string Nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "{\"a\":";
  text += "1";
  for (int i = 0; i < depth; ++i) text += "}";
  return text;
}

// Nested(31) is the deepest document accepted: its 31 objects and the number inside make 32
// levels. ParseErrors holds the next depth, which fails.
TEST_F(JsonTest, ParseAgreesWithPythonsJson) {
  // Each document must stay on one line, because the oracle parses its input line by line. The \n
  // inside the raw strings is a backslash and a letter, not a line break.
  const std::vector<std::string> documents = {
      R"({"a": 1, "b": {"c": "x"}})",
      R"({"n": -0.0, "e": 1e308, "t": 5e-324, "f": 0.1, "i": -42, "big": 12345678901234567890, "low": -9223372036854775809})",
      R"({"max": 18446744073709551615, "two63": 9223372036854775808, "frac": 123456789.123456789, "exp": -1.5E-7})",
      R"({"u": "\u00e9\ud83d\ude00 caf\u00e9", "q": "a\"b\\c\/d\n\t\r\b\f", "raw": "日本"})",
      R"({"list": [1, 2, {"x": 1}], "nul": null, "t": true, "f": false, "empty": {}, "s": ""})",
      R"({"dup": 1, "dup": 2, "z": {"dup": "x", "dup": null}})",
      R"({"[[Class]]": "Array", "[[Prototype]]": 1, "[x": 2, "ok": {"[[GetOwnProperty]]": "s"}})",
      R"(  {"deep": {"er": {"est": [[[]]]}}}  )",
      Nested(31),
      "123",
      "-1.5e3",
      R"("top \u0041")",
      "true",
      "false",
      "null",
      "[1, 2]",
      "{}",
  };
  // mkstemp writes the generated name over the X's, so this has to be a writable array. Its
  // descriptor is closed at once because the file is reopened by name below.
  char path[] = "/tmp/holdout_json_oracle_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  {
    std::ofstream f(path, std::ios::binary);
    for (const std::string& d : documents) f << d << "\n";
  }
  char script[] = "/tmp/holdout_json_oracle_py_XXXXXX";
  const int sfd = mkstemp(script);
  ASSERT_GE(sfd, 0);
  close(sfd);
  { std::ofstream(script, std::ios::binary) << kOracle; }
  // With stderr joined to stdout, a Python failure arrives as output lines. The count then differs
  // from the number of documents, and the assertion below prints the first of those lines.
  FILE* p = popen(("python3 " + std::string(script) + " " + path + " 2>&1").c_str(), "r");
  std::vector<std::string> expected;
  std::string line;
  char buffer[8192];
  // fgets returns at most 8191 bytes at a time, so pieces are gathered in line until one ends in a
  // line break.
  while (p && std::fgets(buffer, sizeof buffer, p)) {
    line += buffer;
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
      expected.push_back(line);
      line.clear();
    }
  }
  if (p) pclose(p);
  // Both files go before the count is asserted, since a failing ASSERT leaves the function at once
  // and would leave them behind.
  std::remove(path);
  std::remove(script);
  ASSERT_EQ(expected.size(), documents.size()) << (expected.empty() ? "" : expected[0]);
  for (size_t i = 0; i < documents.size(); ++i) EXPECT_EQ(Parsed(documents[i]), expected[i]) << documents[i];
}

TEST_F(JsonTest, ParseErrors) {
  const std::string unexpected = "!Unable to find a handler for exception SyntaxError: JSON.parse - unexpected "
                                 "non-whitespace character at pos ";
  const std::string failed = "!Unable to find a handler for exception SyntaxError: JSON.parse - error parsing input data";
  // Input that ends too early gives the text without a position; anything else names the offset
  // where the tokener stopped. In {"a":1} x the object fills bytes 0 to 6 and the space is byte 7,
  // so the x is reported at 8. In {"a":/x} the slash at 5 is taken as the start of a comment, and
  // the x at 6 is what fails.
  const struct {
    std::string text;
    std::string expected;
    const char* why;
  } rows[] = {
      {"", failed, "ES5.1 SyntaxError: an empty text"},
      {"   ", failed, "ES5.1: white space only"},
      {R"({"a": 1)", failed, "ES5.1: an unterminated object"},
      {R"({"a":)", failed, "ES5.1"},
      {"nul", failed, "ES5.1: a word cut short"},
      {R"({"a":1} x)", unexpected + "8 of input", "ES5.1: trailing text, at the first byte not consumed"},
      {R"({"a":1} {"b":2})", unexpected + "8 of input", "ES5.1: a second document"},
      {R"({"a":/x})", unexpected + "6 of input", "ES5.1: a syntax error stops the tokener there"},
      {std::string(32, '[') + "1" + std::string(32, ']'), unexpected + "32 of input", "deeper than 32 levels"},
      {Nested(32), unexpected + "160 of input", "deeper than 32 levels"},
      {"12 34", unexpected + "3 of input", "ES5.1"},
      {R"({"a":1} )", "{a:1}", "ES5.1: trailing white space"},
      {R"({"a":1,})", "{a:1}", "deviation: json-c's trailing comma"},
      {R"({'a':1})", "{a:1}", "deviation: json-c's single quotes"},
  };
  for (const auto& row : rows) EXPECT_EQ(Parsed(row.text), row.expected) << row.why << ": " << row.text;
}

// What parse does with its argument: converted to a text first; a second argument is ignored.
TEST_F(JsonTest, ParseArguments) {
  EXPECT_EQ(Parse({Str("{\"a\":1}"), Obj(Fn([](Value&, CInstance*, CInstance*, int, Value*) {}))}).result, "{obj}")
      << "ES5.1 would call the reviver";
  EXPECT_EQ(Parse({Real(12)}).result, "12") << "the number's text parsed";
  EXPECT_EQ(Parse({}).error, "SyntaxError: JSON.parse - unexpected non-whitespace character at pos 0 of input")
      << "ES5.1: the text \"undefined\"";
  // Both conversion methods have to return an object: if either gave a primitive, the argument
  // would convert and the TypeError would not arise.
  QXObjectBase* bad = NewObject();
  const Value f = Obj(Fn([](Value& result, CInstance*, CInstance*, int, Value*) { JS_NewObject(&result); }));
  JS_DefineOwnProperty(bad, "toString", &f, false);
  JS_DefineOwnProperty(bad, "valueOf", &f, false);
  EXPECT_EQ(Parse({Obj(bad)}).error, "TypeError: Could not convert JSON.parse argument to string before parsing");
}

TEST_F(JsonTest, StringifyTable) {
  QXObjectBase* o = NewObject();
  Put(o, "a", 1);
  // A number inside an object is written with six decimals, while a bare number in the table below
  // gives '1.5'. The slash differs too: escaped in a member's text, plain in a bare string.
  EXPECT_EQ(Stringify({Obj(o)}).result, "'{ \"a\": 1.000000 }'") << "json-c's text, numbers as json_encode writes them";

  QXObjectBase* mixed = NewObject();
  Value text = Str("x/y");
  // The flags on the value become the property's attributes. Without the enumerable one this
  // member would be left out, as "hidden" is.
  text.flags = kPropAttributes;
  JS_DefineOwnProperty(mixed, "s", &text, false);
  Value b = Value::MakeBool(true);
  b.flags = kPropAttributes;
  JS_DefineOwnProperty(mixed, "b", &b, false);
  const Value nested = Obj(o, kPropAttributes);
  JS_DefineOwnProperty(mixed, "o", &nested, false);
  Put(mixed, "hidden", 2, kPropWritable);
  JS_Release(&text);
  const Outcome m = Stringify({Obj(mixed)});
  // Members come in the property list's order: look at each.
  for (const char* part : {"\"s\": \"x\\/y\"", "\"b\": true", "\"o\": null"})
    EXPECT_NE(m.result.find(part), std::string::npos) << part << " in " << m.result;
  EXPECT_EQ(m.result.find("hidden"), std::string::npos) << "only enumerable properties";

  // Inherited properties are not own ones.
  QXObjectBase* child = NewObject();
  // The parent holds an enumerable "a", so the empty result shows that the prototype chain is not
  // walked.
  const Value parent = Obj(o);
  JS_SetOwn(child, "[[Prototype]]", &parent, 0);
  EXPECT_EQ(Stringify({Obj(child)}).result, "'{ }'");
  // An Array literal's elements are enumerable, named by their indices.
  QXObjectBase* a = Arr("'p','q'");
  EXPECT_EQ(Stringify({Obj(a)}).result, "'{ \"0\": \"p\", \"1\": \"q\" }'");

  // Mend: no object.
  const struct {
    std::vector<Value> args;
    // "u" is the value undefined, returned for a missing or undefined argument. Texts in single
    // quotes are strings, so NaN and the infinities give the string null, not the value null.
    const char* result;
  } rows[] = {
      {{}, "u"},
      {{Value::MakeUndefined()}, "u"},
      {{Null()}, "'null'"},
      {{Value::MakeBool(false)}, "'false'"},
      {{Real(1.5)}, "'1.5'"},
      {{Real(-0.0)}, "'0'"},
      {{Real(1e21)}, "'1e+21'"},
      {{Real(std::nan(""))}, "'null'"},
      {{Real(-INFINITY)}, "'null'"},
      {{Value::MakeInt32(-7)}, "'-7'"},
      {{Str("a\"b\\c\n\x01/")}, "'\"a\\\"b\\\\c\\n\\u0001/\"'"},
  };
  for (const auto& row : rows) EXPECT_EQ(Stringify(row.args).result, row.result);
}

// The builder on json-c trees that no tokener made: deeper nesting than a parse allows ends in
// the real 0, the runtime's own names stay out, and a document that is no object gives an empty
// object.
TEST_F(JsonTest, ObjectFromJsonOnTreesMadeInCode) {
  json_object* root = json_object_new_object();
  // Adding a child hands its ownership to the parent. The pointer at is only borrowed, and the
  // single json_object_put on root frees the whole chain.
  json_object* at = root;
  for (int i = 0; i < 40; ++i) {
    json_object* next = json_object_new_object();
    json_object_object_add(at, "n", next);
    at = next;
  }
  // Had this name been stored, the result would count as callable, which the JS_IsCallableObject
  // check below rules out.
  json_object_object_add(root, "[[Call_Cpp]]", json_object_new_int(1));
  json_object_object_add(root, "i", json_object_new_int64(INT64_MIN));
  Value r = Value::MakeUndefined();
  JS_ObjectFromJson(root, &r);
  int depth = 0;
  // Root is depth 0 and the break skips the increment, so ending at kJSJsonMaxDepth - 1 means
  // exactly kJSJsonMaxDepth objects were built. Without a cut the walk would reach the innermost
  // object, which has no "n", and fail the assertion.
  for (QXObjectBase* o = r.obj; o; ++depth) {
    RVariable* n = JS_FindOwnEntry(o, "n");
    ASSERT_NE(n, nullptr) << depth;
    if (!n->value.Is(ValueKind::Object)) {
      EXPECT_EQ(n->value.real, 0) << depth;
      break;
    }
    o = n->value.obj;
  }
  EXPECT_EQ(depth, kJSJsonMaxDepth - 1);
  EXPECT_EQ(JS_FindOwnEntry(r.obj, "[[Call_Cpp]]"), nullptr);
  EXPECT_FALSE(JS_IsCallableObject(r.obj));
  // INT64_MIN is -2^63, which a double holds exactly, so plain equality is right here.
  EXPECT_EQ(RealOf(r.obj, "i"), -9223372036854775808.0);
  json_object_put(root);
  json_object* array = json_object_new_array();
  JS_ObjectFromJson(array, &r);
  EXPECT_EQ(Canonical(r), "{}");
  json_object_put(array);
  JS_Release(&r);
}

// One conversion for platform and objects: values to json-c values and back.
TEST(JsonValue, ConversionBothWays) {
  Value s = Value::MakeUndefined();
  Value_SetString(&s, "t\xc3\xa9");
  const Value values[] = {Value::MakeReal(2.5), s, Value::MakeUndefined(), Value::MakeInt32(-3),
                          Value::MakeInt64(INT64_MAX), Value::MakeBool(true), Value{{.i64 = 0}, 0, 12}};
  const char* texts[] = {"2.500000", "\"t\xc3\xa9\"", "{ }", "-3", "9223372036854775807", "true", "null"};
  for (size_t i = 0; i < std::size(values); ++i) {
    json_object* j = Json_FromValue(&values[i]);
    // json-c represents JSON null as a null pointer, so it is spelled out here; json_object_put
    // accepts null as well.
    EXPECT_STREQ(j ? json_object_to_json_string(j) : "null", texts[i]) << i;
    json_object_put(j);
  }
  // A marked real goes to the encoder (without one it is null).
  Value marked = Value::MakeReal(4);
  // Setting the top bit of kind leaves the payload alone, so the encoder below still reads 4 and
  // returns 40.
  marked.kind |= 1u << 31;
  Json_SetStructureEncoder(nullptr);
  EXPECT_EQ(Json_FromValue(&marked), nullptr);
  Json_SetStructureEncoder([](const Value* v) { return json_object_new_int(int32_t(v->real) * 10); });
  json_object* j = Json_FromValue(&marked);
  EXPECT_STREQ(json_object_to_json_string(j), "40");
  json_object_put(j);
  // The encoder stays set between calls, so it is cleared again before other conversions run.
  Json_SetStructureEncoder(nullptr);

  const struct {
    const char* text;
    const char* expected;
  } back[] = {{"null", "u"}, {"true", "1"}, {"false", "0"}, {"-2.5", "-2.5"}, {"7", "7"},
              {"18446744073709551615", "1.8446744073709552e+19"}, {"\"x\"", "s:78"}, {"[1]", "u"}, {"{}", "u"}};
  // Arrays and objects come back as undefined here, unlike in JSON.parse, which builds objects.
  // 18446744073709551615 is 2^64 - 1 and rounds to 2^64 as a double.
  for (const auto& b : back) {
    json_object* parsed = json_tokener_parse(b.text);
    // Starting from 99 exposes a conversion that leaves its output untouched: it would render as
    // 99, which no row expects.
    Value v = Value::MakeReal(99);
    Json_ToValue(parsed, &v);
    EXPECT_EQ(JsonTest::Canonical(v), b.expected) << b.text;
    JS_Release(&v);
    json_object_put(parsed);
  }
  Value_Free(&s);
}

}  // namespace js_json_test
