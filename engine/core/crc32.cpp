// CRC-32 register updates: a byte table for the short texts that make up most calls (value and
// variable-name hashes), zlib's wide-word CRC-32 for longer ranges. zlib inverts the register on
// the way in and on the way out, so the engine's register is the complement of zlib's value.
#include "engine/core/crc32.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr std::array<uint32_t, 256> BuildTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t k = 0; k < 256; ++k) {
    uint32_t c = k;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[k] = c;
  }
  return table;
}

// Built at compile time, so hashing during static initialisation needs no start-up order.
constexpr std::array<uint32_t, 256> kTable = BuildTable();
constexpr uint32_t kStart = 0xFFFFFFFFu;
// Below this many bytes the table loop beats the call into zlib.
constexpr size_t kShortRange = 64;

uint32_t Step(uint32_t crc, unsigned char b) { return kTable[(crc ^ b) & 0xFF] ^ (crc >> 8); }

}  // namespace

void CRC32_InitTable() {}

uint32_t CRC_Calculate(uint32_t crc, const void* data, size_t length) {
  const auto* p = static_cast<const unsigned char*>(data);
  if (length < kShortRange) {
    for (size_t i = 0; i < length; ++i) crc = Step(crc, p[i]);
    return crc;
  }
  uLong z = ~crc;
  // zlib takes an unsigned int count; longer ranges go in pieces.
  while (length > 0) {
    const auto n = static_cast<uInt>(std::min<size_t>(length, size_t{1} << 30));
    z = crc32(z, p, n);
    p += n;
    length -= n;
  }
  return ~static_cast<uint32_t>(z);
}

uint32_t CRC32_Buffer(const void* bytes, int32_t count) {
  if (!bytes || count <= 0) return kStart;
  return CRC_Calculate(kStart, bytes, static_cast<size_t>(count));
}

uint32_t CRC32_String(const char* text) {
  if (!text) return kStart;
  // One pass over a short text; a long one finishes in zlib once its length is known.
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  uint32_t crc = kStart;
  for (size_t i = 0; i < kShortRange; ++i, ++p) {
    if (*p == 0) return crc;
    crc = Step(crc, *p);
  }
  return CRC_Calculate(crc, p, std::strlen(reinterpret_cast<const char*>(p)));
}
