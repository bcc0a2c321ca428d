// UTF-16 strings and character classes: unit counts and surrogate pairs (the UTF-16 forms below
// were made with Python's utf-16-le codec), the way back to UTF-8, searches, code-unit reads,
// the cursor at a text's end, the text builders and the Unicode categories (Python's
// unicodedata, on code points whose data has not changed since Unicode 8).
#include <string>
#include <vector>

#include "engine/objects/utf16.h"
#include "tests/objects/objects_test_support.h"

namespace utf16_test {

using Utf16Test = ObjectsTest;

std::vector<uint16_t> Units(const char* utf8) {
  C_UTF16String s(utf8);
  return std::vector<uint16_t>(s.units, s.units + s.count);
}

std::string BackToUtf8(const C_UTF16String& s, int32_t start, int32_t count) {
  Value v = Value::MakeUndefined();
  s.ToUtf8(&v, start, count);
  std::string out = Value_GetStringText(&v) ? Value_GetStringText(&v) : "<null>";
  JS_Release(&v);
  return out;
}

TEST_F(Utf16Test, UnitsOfUtf8Texts) {
  EXPECT_EQ(Units("h\xc3\xa9\xd0\x96\xf0\x9f\x98\x80x"),
            (std::vector<uint16_t>{0x68, 0xe9, 0x416, 0xd83d, 0xde00, 0x78}));
  EXPECT_EQ(Units("\xf0\x90\x90\x80\xf4\x8f\xbf\xbf"), (std::vector<uint16_t>{0xd801, 0xdc00, 0xdbff, 0xdfff}));
  EXPECT_EQ(Units(""), std::vector<uint16_t>{});
  EXPECT_EQ(Units(nullptr), std::vector<uint16_t>{});
}

TEST_F(Utf16Test, BackToUtf8KeepsPairsAndLoneSurrogates) {
  const char* text = "h\xc3\xa9\xd0\x96\xf0\x9f\x98\x80x";
  C_UTF16String s(text);
  EXPECT_EQ(BackToUtf8(s, 0, s.count), text);
  EXPECT_EQ(BackToUtf8(s, 3, 2), "\xf0\x9f\x98\x80");
  // A lone high surrogate at the end of the range: its three-byte form.
  EXPECT_EQ(BackToUtf8(s, 3, 1), "\xed\xa0\xbd");
  EXPECT_EQ(BackToUtf8(s, 4, 1), "\xed\xb8\x80");
  // Ranges outside the string are clipped, never read past it.
  EXPECT_EQ(BackToUtf8(s, 5, 100), "x");
  EXPECT_EQ(BackToUtf8(s, -3, 1), "h");
  EXPECT_EQ(BackToUtf8(s, 99, 1), "");
}

TEST_F(Utf16Test, IndexOf) {
  C_UTF16String s("abc\xf0\x9f\x98\x80" "abc");
  C_UTF16String abc("abc"), empty(""), smile("\xf0\x9f\x98\x80"), missing("abd");
  C_UTF16String three("xyz");
  EXPECT_EQ(three.IndexOf(empty, 5), 3);
  EXPECT_EQ(s.IndexOf(abc, 0), 0);
  EXPECT_EQ(s.IndexOf(abc, 1), 5);
  EXPECT_EQ(s.IndexOf(smile, 0), 3);
  EXPECT_EQ(s.IndexOf(missing, 0), -1);
  EXPECT_EQ(s.IndexOf(abc, 8), -1);
  EXPECT_EQ(s.IndexOf(abc, -4), 0);
}

TEST_F(Utf16Test, CodeUnitAt) {
  Value smile = Str("\xf0\x9f\x98\x80");
  EXPECT_EQ(JS_CodeUnitAt(&smile, 0), 0xD83D);
  EXPECT_EQ(JS_CodeUnitAt(&smile, 1), 0xDE00);
  EXPECT_EQ(JS_CodeUnitAt(&smile, 2), 0);
  EXPECT_EQ(JS_CodeUnitAt(&smile, -1), 0);
  const Value number = Value::MakeReal(1);
  EXPECT_EQ(JS_CodeUnitAt(&number, 0), 0);
  JS_Release(&smile);
}

// Mend: a text whose last sequence is cut short is read to its end and no further.
TEST_F(Utf16Test, CursorStopsAtTheEndOfACutSequence) {
  // Each buffer ends right after the lead byte or a partial sequence; ASan sees any read past it.
  const std::vector<std::string> cut = {"a\xf0", "a\xf0\x9f", "a\xf0\x9f\x98", "\xe2", "\xc3"};
  for (const std::string& text : cut) {
    std::vector<char> exact(text.begin(), text.end());
    exact.push_back(0);
    Utf8Cursor c;
    Utf8Cursor::Init(&c, exact.data());
    int steps = 0;
    while (!c.AtEnd() && steps < 10) Utf8Cursor::Next(&c), ++steps;
    EXPECT_EQ(c.position, exact.data() + text.size());
    EXPECT_EQ(Utf8Cursor::Next(&c), 0u);
    C_UTF16String s(exact.data());
    EXPECT_GE(s.count, 1);
  }
  Utf8Cursor c;
  Utf8Cursor::Init(&c, "\xc3\xa9");
  EXPECT_EQ(Utf8Cursor::Next(&c), 0xE9u);
  EXPECT_TRUE(c.AtEnd());
}

TEST_F(Utf16Test, MatchLiteralAt) {
  int32_t* m = JS_MatchLiteralAt("hello world", 6, "wor");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m[0], 9);
  EXPECT_EQ(m[1], 0);
  delete[] m;
  EXPECT_EQ(JS_MatchLiteralAt("hello", 3, "lol"), nullptr);
  EXPECT_EQ(JS_MatchLiteralAt("hello", 1, "elx"), nullptr);
  EXPECT_EQ(JS_MatchLiteralAt("hello", -1, "h"), nullptr);
}

TEST_F(Utf16Test, GrowableTextGrowsByHalf) {
  GrowableText t;
  t.Append("abc");
  EXPECT_EQ(t.length, 3);
  EXPECT_STREQ(t.data, "abc");
  std::string expected = "abc";
  for (int i = 0; i < 200; ++i) {
    t.Append("0123456789");
    expected += "0123456789";
  }
  t.Append(nullptr);
  EXPECT_EQ(t.data, expected);
  EXPECT_GT(t.capacity, t.length);
  t.Free();
  EXPECT_EQ(t.data, nullptr);
}

// Mend: the fixed text grows instead of writing past its 32768 bytes.
TEST_F(Utf16Test, FixedTextGrowsPastItsStartSize) {
  FixedText t;
  t.Init();
  EXPECT_EQ(t.capacity, 32768);
  const std::string chunk(1000, 'x');
  int64_t total = 0;
  for (int i = 0; i < 40; ++i) total += t.Append(chunk.c_str()) - 1;
  EXPECT_EQ(t.AppendChar('!'), 2);
  EXPECT_EQ(total, 40000);
  EXPECT_EQ(t.length, 40001);
  EXPECT_GE(t.capacity, 40002);
  EXPECT_EQ(std::string(t.data).size(), 40001u);
  EXPECT_EQ(t.data[40000], '!');
  t.Free();
}

// U+00DF is left out: utf8proc gives it the capital U+1E9E, which Unicode's simple mapping
// (and Python) does not.
TEST_F(Utf16Test, CategoriesAndCaseMaps) {
  const struct {
    uint32_t cp;
    uint16_t category;
    int32_t upper, lower;
  } cases[] = {
      {0x41, 1, -1, 97},      {0x61, 2, 65, -1},       {0x1C5, 3, 452, 454},
      {0x2028, 24, -1, -1},   {0x2029, 25, -1, -1},    {0xFEFF, 27, -1, -1},  {0x378, 0, -1, -1},
      {0x10400, 1, -1, 66600}, {0x1F600, 22, -1, -1},  {0x905, 5, -1, -1},    {0x93E, 7, -1, -1},
      {0x3000, 23, -1, -1},   {0xB5, 2, 924, -1},      {0x660, 9, -1, -1},    {0x5F, 12, -1, -1},
      {0x2D, 13, -1, -1},     {0x28, 14, -1, -1},      {0x29, 15, -1, -1},    {0xAB, 16, -1, -1},
      {0xBB, 17, -1, -1},     {0x21, 18, -1, -1},      {0x2B, 19, -1, -1},    {0x24, 20, -1, -1},
      {0x5E, 21, -1, -1},     {0xA9, 22, -1, -1},      {0x20, 23, -1, -1},    {0x0, 26, -1, -1},
      {0xAD, 27, -1, -1},     {0xD800, 28, -1, -1},    {0xE000, 29, -1, -1},  {0x16EE, 10, -1, -1},
      {0xB2, 11, -1, -1},     {0x300, 6, -1, -1},      {0x488, 8, -1, -1},    {0x2C6, 4, -1, -1},
      {0x1E9E, 1, -1, 223},   {0x3A3, 1, -1, 963},     {0x3C2, 2, 931, -1},   {0x10FFFF, 0, -1, -1},
      {0x110000, 0, -1, -1},  {0xFFFFFFFF, 0, -1, -1},
  };
  for (const auto& k : cases) {
    const UnicodeCharInfo info = Unicode_GetCharInfo(k.cp);
    EXPECT_EQ(info.category, k.category) << std::hex << k.cp;
    EXPECT_EQ(info.upperCase, k.upper) << std::hex << k.cp;
    EXPECT_EQ(info.lowerCase, k.lower) << std::hex << k.cp;
  }
}

}  // namespace utf16_test
