// CRC-32 of the engine: reflected 0xEDB88320, start 0xFFFFFFFF, no final inversion.
#include "engine/core/crc32.h"

#include <gtest/gtest.h>

TEST(Crc32, MatchesTheStandardCheckValueBeforeInversion) {
  CRC_InitTable();
  // The standard CRC-32 of "123456789" is 0xCBF43926 after the final inversion.
  EXPECT_EQ(CRC_Calculate(0xFFFFFFFFu, "123456789", 9), ~0xCBF43926u);
  EXPECT_EQ(CRC_Calculate(0xFFFFFFFFu, "", 0), 0xFFFFFFFFu);
}
