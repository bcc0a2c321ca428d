// CRC-32 of the engine's string hashes, map keys and packet checks: the reflected polynomial
// 0xEDB88320, start 0xFFFFFFFF and no final inversion (the complement of zlib's CRC-32).
#pragma once

#include <cstddef>
#include <cstdint>

// Start-up entry point of the table (the table is built at compile time, so this only
// confirms it is ready).
void CRC32_InitTable();
// The register over count bytes; 0xFFFFFFFF when count is 0 or less or the bytes are missing.
uint32_t CRC32_Buffer(const void* bytes, int32_t count);
// The register over a zero-terminated text without its terminator; 0xFFFFFFFF for null.
uint32_t CRC32_String(const char* text);

// Continues a register over more bytes, for callers that hash in pieces.
uint32_t CRC_Calculate(uint32_t crc, const void* data, size_t length);

// Older name of the start-up call.
inline void CRC_InitTable() { CRC32_InitTable(); }
