// Base64 encoding and decoding.
#include "engine/core/base64.h"

#include <array>

namespace {

// The 64 characters in order, so a character's index is its six-bit value.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int8_t kNotBase64 = -1;

// Every byte outside the alphabet, including "=" and the zero byte, maps to kNotBase64; the
// decoder stops there.
constexpr std::array<int8_t, 256> BuildDecodeTable() {
  std::array<int8_t, 256> table{};
  for (int8_t& v : table) v = kNotBase64;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  return table;
}
constexpr std::array<int8_t, 256> kDecode = BuildDecodeTable();

}  // namespace

void Base64_Encode(const void* bytes, int32_t count, char* out) {
  if (!out) return;
  const auto* p = static_cast<const uint8_t*>(bytes);
  if (!p) count = 0;
  int32_t i = 0;
  // Each whole three-byte group becomes four characters; for 5 bytes the loop runs once (i = 0),
  // leaving rest = 2 at i = 3.
  for (; i + 2 < count; i += 3) {
    const uint32_t group = (uint32_t{p[i]} << 16) | (uint32_t{p[i + 1]} << 8) | p[i + 2];
    *out++ = kAlphabet[(group >> 18) & 63];
    *out++ = kAlphabet[(group >> 12) & 63];
    *out++ = kAlphabet[(group >> 6) & 63];
    *out++ = kAlphabet[group & 63];
  }
  const int32_t rest = count - i;
  if (rest > 0) {
    // One leftover byte gives two characters and "=="; two leftover bytes give three characters
    // and "=".
    const uint32_t group = (uint32_t{p[i]} << 16) | (rest == 2 ? uint32_t{p[i + 1]} << 8 : 0u);
    *out++ = kAlphabet[(group >> 18) & 63];
    *out++ = kAlphabet[(group >> 12) & 63];
    *out++ = rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
    *out++ = '=';
  }
  *out = '\0';
}

void Base64_Decode(const char* text, int32_t capacity, uint8_t* out, bool terminate) {
  if (!text || !out || capacity <= 0) return;
  // One byte of capacity is held back, so put silently drops bytes past capacity - 1 while the
  // loop still reads the text to its end.
  const int32_t limit = capacity - 1;
  int32_t written = 0;
  auto put = [&](uint32_t byte) {
    if (written < limit) out[written++] = static_cast<uint8_t>(byte);
  };

  uint32_t group = 0;  // up to four 6-bit values, most recent lowest
  int filled = 0;
  for (const auto* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
    const int8_t v = kDecode[*c];
    if (v == kNotBase64) break;  // "=" included
    group = (group << 6) | static_cast<uint32_t>(v);
    if (++filled == 4) {
      put(group >> 16);
      put(group >> 8);
      put(group);
      group = 0;
      filled = 0;
    }
  }
  // A trailing group of two or three characters carries one or two whole bytes.
  if (filled == 2) {
    // Two characters carry 12 bits: the top 8 are the byte, the low 4 are padding. For "QQ", group
    // = 16 * 64 + 16 = 1040, and 1040 >> 4 = 65.
    put(group >> 4);
  } else if (filled == 3) {
    // Three characters carry 18 bits: bytes at bits 17..10 and 9..2; the low 2 bits are padding.
    put(group >> 10);
    put(group >> 2);
  }
  if (terminate && written < limit) out[written] = 0;
}
