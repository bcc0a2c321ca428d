// UTF-8 text routines: decoding by lead byte, encoding, counting, comparing and searching,
// and never stepping past the terminating zero.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/utf8.h"

namespace {

struct Decoded {
  uint16_t c;
  long advance;
};

Decoded DecodeFirst(const std::string& bytes) {
  const char* p = bytes.c_str();
  const uint16_t c = Utf8_DecodeChar(p);
  return {c, p - bytes.c_str()};
}

}  // namespace

TEST(Utf8, DecodeByLeadByte) {
  struct Case {
    std::string bytes;
    uint16_t c;
    long advance;
  };
  const Case cases[] = {
      {"A", 0x41, 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xF0\x9F\x98\x80", 0x07D8, 3},  // a four-byte lead reads as three bytes
      {"\x80\x81", 0x01, 2},                      // stray continuation 0x80-0x9F: two bytes
      {"\xA0\x81\x82", 0x0042, 3},                // 0xA0-0xBF: three bytes
      {"\xC3\x29", 0xE9, 2},              // continuation bytes are not checked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.c);
    const Decoded d = DecodeFirst(c.bytes);
    EXPECT_EQ(d.c, c.c);
    EXPECT_EQ(d.advance, c.advance);
  }
}

TEST(Utf8, CutSequencesStopAtTheTerminator) {
  // Each text ends right after a cut sequence; the position must land on the zero.
  const char* texts[] = {"\xC3", "\xE2", "\xE2\x82"};
  for (const char* t : texts) {
    SCOPED_TRACE(std::strlen(t));
    const char* p = t;
    Utf8_DecodeChar(p);
    EXPECT_EQ(p, t + std::strlen(t));
    EXPECT_EQ(Utf8_Length(t), 1);
  }
  const char* end = "";
  EXPECT_EQ(Utf8_DecodeChar(end), 0);
  EXPECT_EQ(*end, 0);
  EXPECT_EQ(Utf8_FindText("ab\xE2", "\xE2\x82"), nullptr);
  EXPECT_NE(Utf8_CompareN("\xE2", "\xE2\x82\xAC", 2), 0);
}

TEST(Utf8, EncodeLengthsAndRoundTrip) {
  struct Case {
    uint16_t c;
    size_t bytes;
  };
  for (const Case& c : {Case{0x7F, 1}, Case{0x80, 2}, Case{0x7FF, 2}, Case{0x800, 3}, Case{0xFFFF, 3}, Case{0, 1}}) {
    char buffer[4] = {1, 1, 1, 1};
    char* p = buffer;
    Utf8_EncodeChar(p, c.c);
    EXPECT_EQ(size_t(p - buffer), c.bytes);
    EXPECT_EQ(buffer[c.bytes], 1);  // nothing terminated
  }
  // Every character survives encoding and decoding.
  for (uint32_t c = 1; c <= 0xFFFF; ++c) {
    char buffer[4] = {};
    char* p = buffer;
    Utf8_EncodeChar(p, uint16_t(c));
    const char* q = buffer;
    ASSERT_EQ(Utf8_DecodeChar(q), c);
    ASSERT_EQ(q, p);
  }
  char e[4] = {};
  char* p = e;
  Utf8_EncodeChar(p, 0x20AC);
  EXPECT_STREQ(e, "\xE2\x82\xAC");
}

TEST(Utf8, Length) {
  EXPECT_EQ(Utf8_Length(""), 0);
  EXPECT_EQ(Utf8_Length(nullptr), 0);
  EXPECT_EQ(Utf8_Length("abc"), 3);
  EXPECT_EQ(Utf8_Length("h\xC3\xA9llo \xE2\x82\xAC"), 7);
}

TEST(Utf8, CompareNoCase) {
  EXPECT_EQ(Utf8_CompareNoCase("Hello World", "hELLO wORLD"), 0);
  EXPECT_EQ(Utf8_CompareNoCase("abc", "abD"), 0x63 - 0x44);  // positive although c < d
  EXPECT_EQ(Utf8_CompareNoCase("ab", "abc"), -0x63);
  EXPECT_EQ(Utf8_CompareNoCase("abc", "ab"), 0x63);
  EXPECT_EQ(Utf8_CompareNoCase("\xC3\xA9", "\xC3\x89"), 0xE9 - 0xC9);  // only A to Z fold
  EXPECT_EQ(Utf8_CompareNoCase("", ""), 0);
}

TEST(Utf8, CompareN) {
  EXPECT_EQ(Utf8_CompareN("abcd", "abcx", 3), 0);
  EXPECT_EQ(Utf8_CompareN("abcd", "abcx", 4), 'd' - 'x');
  EXPECT_EQ(Utf8_CompareN("a\xE2\x82\xAC", "a\xC3\xA9", 2), 0x20AC - 0xE9);
  EXPECT_EQ(Utf8_CompareN("x", "y", 0), 0);
  EXPECT_EQ(Utf8_CompareN("ab", "ab", 5), 0);  // both ended together
  EXPECT_EQ(Utf8_CompareN("ab", "abc", 5), -'c');
  EXPECT_EQ(Utf8_CompareN("Ab", "ab", 2), 'A' - 'a');
}

TEST(Utf8, FindText) {
  const char* text = "one \xE2\x82\xAC two \xE2\x82\xAC";
  EXPECT_EQ(Utf8_FindText(text, "\xE2\x82\xAC"), text + 4);  // the first of two
  EXPECT_EQ(Utf8_FindText(text, "two"), text + 8);
  EXPECT_EQ(Utf8_FindText(text, ""), text);
  EXPECT_EQ(Utf8_FindText("", ""), nullptr);
  EXPECT_EQ(Utf8_FindText("", "a"), nullptr);
  EXPECT_EQ(Utf8_FindText("abc", "abcd"), nullptr);
  EXPECT_EQ(Utf8_FindText("abc", "C"), nullptr);
  // A pattern that starts inside a multi-byte character is never found there: "\x82\xAC" as a
  // pattern decodes to one character that no character position of the text holds.
  EXPECT_EQ(Utf8_FindText("\xE2\x82\xAC", "\x82\xAC"), nullptr);
}
