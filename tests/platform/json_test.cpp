// JSON conversion: the text form of encoded maps (checked with Python's json as well), the
// decoding and its wrappings, nesting through marks both ways, and damaged texts.
#include "engine/platform/json.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/data/ds_list.h"
#include "engine/data/ds_map.h"
#include "engine/platform/file_system.h"
#include "tests/data/ds_describe.h"
#include "tests/data/ds_test_support.h"

namespace {

class JsonTest : public DsTest {
 protected:
  void SetUp() override {
    DsTest::SetUp();
    RegisterFileFunctions();
  }
  static Value S(const char* t) { return Str(t); }
  static Value Marked(int32_t id, uint32_t mark) { return DsMarked(id, mark); }
  // A one-pair map (the key and value are released).
  static int32_t MapWith(Value key, Value value) {
    const int32_t id = DsMapCreate();
    GetDsMap(id)->Add(&key, &value);
    Release(key);
    Release(value);
    return id;
  }
  static std::string Encode(int32_t id) {
    Value r = Ds("json_encode", {R(id)});
    std::string out = Value_GetStringText(&r) ? Value_GetStringText(&r) : "<no text>";
    Release(r);
    return out;
  }
  // json_decode of a text (or of a number when text is null): the new map described, or "-1".
  static std::string Decode(const char* text, double number = 0) {
    Value r = text ? Ds("json_decode", {S(text)}) : Ds("json_decode", {R(number)});
    const int32_t id = int32_t(r.real);
    Release(r);
    return id < 0 ? "-1" : DsDescribeMap(id);
  }
};

TEST_F(JsonTest, EncodedMapsHaveTheirTextForm) {
  const int32_t list = DsListCreate();
  {
    Value a = R(1), b = S("x");
    DsListTable().Get(list)->Add(&a);
    DsListTable().Get(list)->Add(&b);
    Release(b);
  }
  int32_t array = DsMapCreate();
  {
    Value whole = Value::MakeUndefined(), one = R(1), two = S("y");
    Value_SetArrayElement(&whole, &one, 0);
    Value_SetArrayElement(&whole, &two, kArrayRowStride + 1);
    Value key = S("a");
    GetDsMap(array)->Add(&key, &whole);
    Release(two);
    Release(whole);
    Release(key);
  }
  const struct {
    int32_t id;
    const char* text;
  } cases[] = {
      {DsMapCreate(), "{ }"},
      {MapWith(R(5), S("x")), "{ \"5\": \"x\" }"},
      {MapWith(S("v"), R(0.1)), "{ \"v\": 0.100000 }"},
      {MapWith(S("v"), R(2.5)), "{ \"v\": 2.500000 }"},
      {MapWith(S("v"), R(1e-7)), "{ \"v\": 1e-07 }"},            // six decimals would read back as 0
      {MapWith(S("v"), R(1.0000001)), "{ \"v\": 1.0000001 }"},
      {MapWith(S("v"), Value::MakeInt32(-7)), "{ \"v\": -7 }"},
      {MapWith(S("v"), Value::MakeInt64(int64_t(1) << 40)), "{ \"v\": 1099511627776 }"},
      {MapWith(S("v"), Value::MakeBool(true)), "{ \"v\": true }"},
      {MapWith(S("v"), Value::MakeUndefined()), "{ \"v\": { } }"},
      {MapWith(S("v"), S("a/b\t\"q\"\\\x01\xC3\xA9")), "{ \"v\": \"a\\/b\\t\\\"q\\\"\\\\\\u0001\xC3\xA9\" }"},
      {MapWith(R(1.2), R(1)), "{ \"1.2\": 1.000000 }"},
      {MapWith(R(-3), R(1)), "{ \"-3\": 1.000000 }"},
      {MapWith(S("l"), Marked(list, kDsListMark)), "{ \"l\": [ 1.000000, \"x\" ] }"},
      {MapWith(S("m"), Marked(999, kDsMapMark)), "{ \"m\": null }"},
      {MapWith(S("m"), Marked(999, kDsListMark)), "{ \"m\": null }"},
      {array, "{ \"a\": [ 1.000000, 0.000000, \"y\" ] }"},
  };
  for (const auto& c : cases) EXPECT_EQ(Encode(c.id), c.text);
  EXPECT_EQ(Encode(12345), "<no text>");
  EXPECT_EQ(Encode(-1), "<no text>");
}

// Keys 1.2 and 1.7 stay apart; a structure that holds itself ends in null instead of recursing.
TEST_F(JsonTest, CollidingKeysAndCyclesAreHandled) {
  const int32_t id = DsMapCreate();
  Value k1 = R(1.2), k2 = R(1.7), v = R(1), self = S("self");
  GetDsMap(id)->Add(&k1, &v);
  GetDsMap(id)->Add(&k2, &v);
  Value mark = Marked(id, kDsMapMark);
  GetDsMap(id)->Add(&self, &mark);
  Release(self);
  const std::string text = Encode(id);
  EXPECT_NE(text.find("\"1.2\": 1.000000"), std::string::npos) << text;
  EXPECT_NE(text.find("\"1.7\": 1.000000"), std::string::npos) << text;
  EXPECT_NE(text.find("\"self\": null"), std::string::npos) << text;
  GetDsMap(id)->DeleteAll();  // the map must not destroy itself through its own mark
}

// A mark names a structure only on a number: a string in a list marked as a map stays a string.
TEST_F(JsonTest, MarksNestOnlyNumbers) {
  const int32_t other = MapWith(S("other"), R(1));  // map 0: what the string was taken for
  ASSERT_EQ(other, 0);
  const int32_t list = DsListCreate();
  for (Value v : {S("text"), Value::MakeInt32(7), R(other)}) {
    DsListTable().Get(list)->Add(&v);
    Release(v);
  }
  for (int32_t i = 0; i < 3; ++i) Do("ds_list_mark_as_map", {R(list), R(i)});
  EXPECT_EQ(Encode(MapWith(S("l"), Marked(list, kDsListMark))), "{ \"l\": [ \"text\", 7, { \"other\": 1.000000 } ] }");
}

// The string key "1" and the number key 1 share a member name: whichever the map visits later
// replaces the other and stands last, wherever the earlier one stood.
TEST_F(JsonTest, ADuplicateMemberGoesLast) {
  const int32_t id = DsMapCreate();
  std::vector<Value> keys = {R(1), S("1")};
  for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h"}) keys.push_back(S(name));
  for (Value& k : keys) {
    Value v = S(k.Is(ValueKind::String) ? Value_GetStringText(&k) : "number");
    GetDsMap(id)->Add(&k, &v);
    Release(v);
    Release(k);
  }
  // The map's visiting order, and what the object must be after it.
  std::vector<std::string> visits;
  std::string lastOne;
  GetDsMap(id)->ForEach([&](const MapPair* pair) {
    const bool number = pair->key.Is(ValueKind::Real);
    visits.push_back(number ? "1" : Value_GetStringText(&pair->key));
    if (visits.back() == "1") lastOne = number ? "number" : "1";
  });
  const auto first = std::find(visits.begin(), visits.end(), "1");
  const auto second = std::find(first + 1, visits.end(), "1");
  ASSERT_NE(second, visits.end());
  ASSERT_GT(second - first, 1) << "no member stands between the two, so the order would not show";
  std::string expected = "{";
  for (const std::string& name : visits)
    if (name != "1") expected += (expected.size() > 1 ? ", \"" : " \"") + name + "\": \"" + name + "\"";
  expected += ", \"1\": \"" + lastOne + "\" }";
  EXPECT_EQ(Encode(id), expected);
}

// The encoded text of a nested map read by Python's json module.
TEST_F(JsonTest, PythonReadsTheEncodedText) {
  const int32_t inner = MapWith(S("deep"), S("é \"q\" \n"));
  const int32_t list = DsListCreate();
  for (Value v : {R(1.5), R(-0.25), S("two"), Marked(inner, kDsMapMark)}) {
    DsListTable().Get(list)->Add(&v);
    Release(v);
  }
  const int32_t id = MapWith(S("list"), Marked(list, kDsListMark));
  for (auto [k, v] : std::vector<std::pair<Value, Value>>{{S("n"), R(123456.789)},
                                                          {R(7), S("seven")},
                                                          {S("tiny"), R(3e-10)},
                                                          {S("big"), Value::MakeInt64(int64_t(1) << 60)}}) {
    GetDsMap(id)->Add(&k, &v);
    Release(k);
    Release(v);
  }
  char path[] = "/tmp/holdout-json-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  { std::ofstream(path, std::ios::binary) << Encode(id); }
  FILE* p = popen(("python3 -c 'import json,sys; print(json.dumps(json.load(open(sys.argv[1])), sort_keys=True))' " +
                   std::string(path) + " 2>&1")
                      .c_str(),
                  "r");
  std::string out;
  char buffer[512];
  while (p && std::fgets(buffer, sizeof buffer, p)) out += buffer;
  if (p) pclose(p);
  std::remove(path);
  EXPECT_EQ(out,
            "{\"7\": \"seven\", \"big\": 1152921504606846976, \"list\": [1.5, -0.25, \"two\", {\"deep\": \"\\u00e9 "
            "\\\"q\\\" \\n\"}], \"n\": 123456.789, \"tiny\": 3e-10}\n");
}

TEST_F(JsonTest, DecodingWrapsWhatIsNoObject) {
  const struct {
    const char* text;
    const char* map;
  } cases[] = {
      {"{\"a\":1,\"b\":true,\"c\":false,\"d\":null,\"e\":[1,null,\"x\"],\"f\":{\"g\":\"h\"}}",
       "{\"a\":1,\"b\":1,\"c\":0,\"e\":[1,0,\"x\"],\"f\":{\"g\":\"h\"}}"},
      {" [1,2] ", "{\"default\":[1,2]}"},
      {"hello", "{\"default\":\"hello\"}"},
      {"", "{\"default\":\"\"}"},
      {"   ", "{\"default\":\"   \"}"},
      {"say \"hi\" \\ now", "{\"default\":\"say \"hi\" \\ now\"}"},  // escaped, so it arrives whole
      {"[1, 2", "{\"default\":\"[1, 2\"}"},
      {"[1,2] x", "{\"default\":\"[1,2] x\"}"},
      {"{ bad }", "{\"default\":\"{ bad }\"}"},
      {"{\"a\": \"x\" oops}", "{\"default\":\"{\"a\": \"x\" oops}\"}"},
      {"[1,]x]", "{\"default\":\"{ \"default\" : [1,]x] }\"}"},  // a bad array falls back to its wrapping
      {"{\"n\":3000000000,\"m\":-9007199254740992,\"u\":18446744073709551615}",
       "{\"m\":-9007199254740992,\"n\":3e+09,\"u\":18446744073709551616}"},
      {"{\"s\":\"caf\\u00e9\",\"x\":1e400}", "{\"s\":\"café\",\"x\":inf}"},
      {"{\"k\":1,\"k\":2}", "{\"k\":2}"},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.text), c.map) << c.text;
  EXPECT_EQ(Decode(nullptr, 3.14159), "{\"default\":\"3.14\"}");
  EXPECT_EQ(Decode(nullptr, -2), "{\"default\":\"-2.00\"}");
  // Nested structures are made before the map that holds them.
  Value r = Ds("json_decode", {S("{\"a\":{\"b\":{}}}")});
  const int32_t outer = int32_t(r.real);
  Release(r);
  Value key = S("a");
  const MapPair* a = GetDsMap(outer)->Find(&key);
  Release(key);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->value.kind & kDsMapMark);
  EXPECT_LT(int32_t(a->value.real), outer);
}

TEST_F(JsonTest, DecodingIntoAMapAndDamagedTexts) {
  const int32_t target = MapWith(S("keep"), R(1));
  EXPECT_EQ(Json_DecodeToDsMap("{\"keep\":2,\"new\":[{}]}", target), -1);
  EXPECT_EQ(DsDescribeMap(target), "{\"keep\":1,\"new\":[{}]}");
  const int32_t count = DsMapTable().Count();
  for (const char* bad : {"", "{", "[", "[1,2]", "\"text\"", "12", "{\"a\":}", "{\"a\":1", "null", "{\"a\":[1,}",
                          "\xFF\xFE", "{\"a\":\"\\u12\"}"}) {
    EXPECT_EQ(Json_DecodeToDsMap(bad, -1), -1) << bad;
    EXPECT_EQ(Json_DecodeToDsMap(bad, target), -1) << bad;
  }
  EXPECT_EQ(DsMapTable().Count(), count);  // nothing was made
  EXPECT_EQ(DsDescribeMap(target), "{\"keep\":1,\"new\":[{}]}");
  EXPECT_EQ(Json_DecodeToDsMap("{}", 999), -1);
  // Nesting beyond what the parser takes is refused as a whole.
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += "{\"a\":";
  deep += "1";
  for (int i = 0; i < 200; ++i) deep += "}";
  EXPECT_EQ(Json_DecodeToDsMap(deep.c_str(), -1), -1);
}

TEST_F(JsonTest, EncodingAndDecodingRebuildNestedStructures) {
  const int32_t inner = MapWith(S("x"), R(0.123456789));
  const int32_t list = DsListCreate();
  for (Value v : {R(1), S("s"), Marked(inner, kDsMapMark)}) {
    DsListTable().Get(list)->Add(&v);
    Release(v);
  }
  const int32_t outer = MapWith(S("list"), Marked(list, kDsListMark));
  Value k = R(4), v = S("four");
  GetDsMap(outer)->Add(&k, &v);
  Release(v);
  std::string text;
  ASSERT_TRUE(Json_EncodeDsMap(outer, &text));
  const int32_t copy = Json_DecodeToDsMap(text.c_str(), -1);
  ASSERT_GE(copy, 0);
  // Reals keep every digit; the real key comes back as a string key.
  EXPECT_EQ(DsDescribeMap(copy), "{\"4\":\"four\",\"list\":[1,\"s\",{\"x\":0.123456789}]}");
  Do("ds_map_destroy", {R(copy)});
  Do("ds_map_destroy", {R(outer)});
  EXPECT_EQ(DsMapTable().Get(inner), nullptr);
  EXPECT_EQ(DsListTable().Get(list), nullptr);
}

}  // namespace
