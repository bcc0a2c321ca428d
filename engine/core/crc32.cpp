// CRC-32 table and register updates.
#include "engine/core/crc32.h"

#include <array>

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

// Filled once and never changed: building it at compile time removes any start-up ordering
// question for code that hashes during static initialisation.
constexpr std::array<uint32_t, 256> kTable = BuildTable();
constexpr uint32_t kStart = 0xFFFFFFFFu;

}  // namespace

void CRC32_InitTable() {}

uint32_t CRC_Calculate(uint32_t crc, const void* data, size_t length) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < length; ++i) crc = kTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

uint32_t CRC32_Buffer(const void* bytes, int32_t count) {
  if (!bytes || count <= 0) return kStart;
  return CRC_Calculate(kStart, bytes, static_cast<size_t>(count));
}

uint32_t CRC32_String(const char* text) {
  if (!text) return kStart;
  uint32_t crc = kStart;
  for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    crc = kTable[(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return crc;
}
