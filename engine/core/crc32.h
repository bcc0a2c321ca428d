// CRC-32 over the reflected polynomial 0xEDB88320: start 0xFFFFFFFF, no final inversion.
#pragma once

#include <cstddef>
#include <cstdint>

void CRC_InitTable();
uint32_t CRC_Calculate(uint32_t crc, const void* data, size_t length);
