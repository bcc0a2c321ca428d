// CRC-32 table and update.
#include "engine/core/crc32.h"

namespace {
uint32_t g_table[256];
bool g_tableReady = false;
}  // namespace

void CRC_InitTable() {
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    g_table[i] = c;
  }
  g_tableReady = true;
}

uint32_t CRC_Calculate(uint32_t crc, const void* data, size_t length) {
  if (!g_tableReady) CRC_InitTable();
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < length; ++i) crc = g_table[(crc ^ p[i]) & 0xff] ^ (crc >> 8);
  return crc;
}
