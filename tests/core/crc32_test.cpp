// CRC-32 of the engine: reflected 0xEDB88320, start 0xFFFFFFFF, no final inversion.
#include "engine/core/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "tests/core/reference_inputs.h"

namespace {

TEST(Crc32, MatchesTheStandardCheckValueBeforeInversion) {
  CRC_InitTable();
  // The standard CRC-32 of "123456789" is 0xCBF43926 after the final inversion.
  EXPECT_EQ(CRC_Calculate(0xFFFFFFFFu, "123456789", 9), ~0xCBF43926u);
  EXPECT_EQ(CRC_Calculate(0xFFFFFFFFu, "", 0), 0xFFFFFFFFu);
}

TEST(Crc32, BufferAndStringAgreeWithReferences) {
  for (const reference::Input& in : reference::Inputs()) {
    SCOPED_TRACE(in.name);
    const auto count = static_cast<int32_t>(in.bytes.size());
    EXPECT_EQ(CRC32_Buffer(in.bytes.data(), count), in.crc);
    // zlib's own routine is the complement of the engine's register.
    const auto* data = reinterpret_cast<const Bytef*>(in.bytes.data());
    EXPECT_EQ(CRC32_Buffer(in.bytes.data(), count),
              ~static_cast<uint32_t>(crc32(0, data, static_cast<uInt>(count))));
    // The text form stops at the first zero byte, like the C string it is.
    if (in.bytes.find('\0') == std::string::npos) {
      EXPECT_EQ(CRC32_String(in.bytes.c_str()), in.crc);
    }
  }
}

TEST(Crc32, StringStopsAtTheTerminatorAndPiecesChain) {
  const std::string binary = reference::BinaryUpDown();  // starts with a zero byte
  EXPECT_EQ(CRC32_String(binary.c_str()), 0xFFFFFFFFu);
  EXPECT_EQ(CRC32_String("abc\0def"), 0xCADBBE3Du);

  const std::string& text = reference::Inputs()[2].bytes;
  uint32_t crc = 0xFFFFFFFFu;
  crc = CRC_Calculate(crc, text.data(), 10);
  crc = CRC_Calculate(crc, text.data() + 10, text.size() - 10);
  EXPECT_EQ(crc, reference::Inputs()[2].crc);

  // Short and long pieces take different paths; the register carries across both.
  const reference::Input& million = reference::Inputs()[9];
  for (size_t first : {size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{70000}}) {
    SCOPED_TRACE(first);
    crc = CRC_Calculate(0xFFFFFFFFu, million.bytes.data(), first);
    crc = CRC_Calculate(crc, million.bytes.data() + first, 30);
    crc = CRC_Calculate(crc, million.bytes.data() + first + 30, million.bytes.size() - first - 30);
    EXPECT_EQ(crc, million.crc);
  }
}

TEST(Crc32, MissingOrEmptyInputGivesTheStartValue) {
  EXPECT_EQ(CRC32_String(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(CRC32_String(""), 0xFFFFFFFFu);
  EXPECT_EQ(CRC32_Buffer(nullptr, 5), 0xFFFFFFFFu);
  EXPECT_EQ(CRC32_Buffer("abc", 0), 0xFFFFFFFFu);
  EXPECT_EQ(CRC32_Buffer("abc", -3), 0xFFFFFFFFu);
}

}  // namespace
