// Base64 against Python's base64 on the shared input table, and the decoder's stopping rules.
#include "engine/core/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/crc32.h"
#include "tests/core/reference_inputs.h"

namespace {

std::string Encode(const std::string& bytes) {
  const auto n = static_cast<int32_t>(bytes.size());
  // Room for the text, its terminator and a guard byte that must stay untouched.
  std::vector<char> out(static_cast<size_t>(4 * ((n + 2) / 3) + 2), '#');
  Base64_Encode(bytes.data(), n, out.data());
  EXPECT_EQ(out[out.size() - 2], '\0');
  EXPECT_EQ(out.back(), '#');
  return std::string(out.data());
}

// Decodes into capacity bytes (plus a guard) and returns the whole output area.
std::vector<uint8_t> Decode(const char* text, int32_t capacity, bool terminate) {
  std::vector<uint8_t> out(static_cast<size_t>(capacity) + 1, 0xEE);
  Base64_Decode(text, capacity, out.data(), terminate);
  EXPECT_EQ(out.back(), 0xEE) << "wrote past the capacity";
  out.pop_back();
  return out;
}

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> v;
  for (int x : values) v.push_back(static_cast<uint8_t>(x));
  return v;
}

TEST(Base64, EncodeAndDecodeAgreeWithReferences) {
  for (const reference::Input& in : reference::Inputs()) {
    SCOPED_TRACE(in.name);
    const std::string text = Encode(in.bytes);
    if (in.base64) {
      EXPECT_EQ(text, in.base64);
    } else {
      EXPECT_EQ(text.size(), in.base64Length);
      EXPECT_EQ(CRC32_String(text.c_str()), in.base64Crc);
    }
    // Decoding gives the bytes back exactly; one spare byte keeps the whole result.
    const auto capacity = static_cast<int32_t>(in.bytes.size() + 1);
    std::vector<uint8_t> back = Decode(text.c_str(), capacity, false);
    EXPECT_EQ(std::string(back.begin(), back.end() - 1), in.bytes);
  }
}

TEST(Base64, DecodeStopsAtPaddingAndForeignCharacters) {
  struct Case {
    const char* text;
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      {"YWJj", Bytes({'a', 'b', 'c'})},
      {"YWI=", Bytes({'a', 'b'})},
      {"YQ==", Bytes({'a'})},
      {"YWJjZA", Bytes({'a', 'b', 'c', 'd'})},   // unpadded two-character tail
      {"YWJjZGU", Bytes({'a', 'b', 'c', 'd', 'e'})},  // unpadded three-character tail
      {"YWJjZ", Bytes({'a', 'b', 'c'})},         // a lone character gives nothing
      {"YW Jj", Bytes({'a'})},                   // a blank ends the text
      {"YWJj\nZGVm", Bytes({'a', 'b', 'c'})},    // so does a line break
      {"YQ==YWJj", Bytes({'a'})},                // nothing after the first "="
      {"-_-_", Bytes({})},                       // the URL alphabet is foreign
      {"", Bytes({})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<uint8_t> out = Decode(c.text, 16, true);
    const size_t n = c.expected.size();
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + static_cast<long>(n)), c.expected);
    EXPECT_EQ(out[n], 0) << "terminator";
    EXPECT_EQ(out[n + 1], 0xEE) << "nothing beyond the terminator";
  }
}

TEST(Base64, DecodeKeepsWithinTheCapacity) {
  // Three bytes into a capacity of 3: two bytes and no room for the terminator.
  EXPECT_EQ(Decode("YWJj", 3, true), Bytes({'a', 'b', 0xEE}));
  // One byte fewer than capacity - 1: the terminator follows.
  EXPECT_EQ(Decode("YWI=", 4, true), Bytes({'a', 'b', 0, 0xEE}));
  // Exactly capacity - 1 bytes: no terminator.
  EXPECT_EQ(Decode("YWJj", 4, true), Bytes({'a', 'b', 'c', 0xEE}));
  EXPECT_EQ(Decode("YWJj", 4, false), Bytes({'a', 'b', 'c', 0xEE}));
  EXPECT_EQ(Decode("YWJj", 1, true), Bytes({0xEE}));
  // No capacity at all: nothing is written.
  std::vector<uint8_t> none(1, 0xEE);
  Base64_Decode("YWJj", 0, none.data(), true);
  EXPECT_EQ(none[0], 0xEE);
}

TEST(Base64, EncodePadsOnlyShortGroups) {
  EXPECT_EQ(Encode(""), "");
  EXPECT_EQ(Encode(std::string("\xff\xfe\xfd", 3)), "//79");
  EXPECT_EQ(Encode(std::string("\xfb\xff", 2)), "+/8=");
  EXPECT_EQ(Encode(std::string("\0", 1)), "AA==");
}

}  // namespace
