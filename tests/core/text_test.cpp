// Text routines over engine blocks.
#include "engine/core/text.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/memory_manager.h"

namespace {

TEST(Text, DuplicateAndConcatAlwaysMakeNewBlocks) {
  // A null source yields null rather than an empty block.
  EXPECT_EQ(StringDuplicate(nullptr), nullptr);
  EXPECT_EQ(String_Concat(nullptr, nullptr), nullptr);

  const char* a = "alpha";
  // Concat with one null part still copies into a new tracked block.
  char* copy = String_Concat(a, nullptr);
  EXPECT_NE(copy, a);
  EXPECT_STREQ(copy, "alpha");
  EXPECT_TRUE(MemoryManager::IsTracked(copy));
  MemoryManager::Free(copy);

  char* joined = String_Concat("ab", "cd");
  EXPECT_STREQ(joined, "abcd");
  MemoryManager::Free(joined);

  // The length is preset to 99 to show that it is written: 6 bytes, with é counting two, and 0 for
  // null.
  size_t length = 99;
  char* dup = StringDuplicateLen("h\xC3\xA9llo", &length);
  EXPECT_EQ(length, 6u);
  MemoryManager::Free(dup);
  EXPECT_EQ(StringDuplicateLen(nullptr, &length), nullptr);
  EXPECT_EQ(length, 0u);
}

TEST(Text, LengthBoundedStopsAtTheBound) {
  // There is no terminator, so only the bound stops the count.
  const char unterminated[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(String_LengthBounded(unterminated, 4), 4u);
  EXPECT_EQ(String_LengthBounded("ab", 10), 2u);
  EXPECT_EQ(String_LengthBounded(nullptr, 10), 0u);
}

TEST(Text, AppendGrowDoublesOrFitsTheText) {
  size_t capacity = 256;
  // 250 used bytes plus 10 plus a terminator need 261, more than 256, so the capacity doubles to
  // 512.
  char* buffer = static_cast<char*>(MEM_ALLOC(capacity, true));
  std::memset(buffer, 'x', 250);
  char* pos = buffer + 250;
  TextAppendGrow(&pos, &buffer, &capacity, "0123456789");
  EXPECT_EQ(capacity, 512u);
  EXPECT_EQ(pos, buffer + 260);
  EXPECT_EQ(*pos, 0);
  EXPECT_EQ(std::memcmp(buffer + 250, "0123456789", 10), 0);

  // A text longer than twice the capacity grows to exactly what it needs plus one.
  std::string big(2000, 'y');
  // 260 used bytes plus 2000 plus the terminator need 2261, more than twice 512, so the capacity
  // becomes 2262.
  TextAppendGrow(&pos, &buffer, &capacity, big.c_str());
  EXPECT_EQ(capacity, 260u + 2000u + 1u + 1u);
  EXPECT_EQ(std::strlen(buffer), 2260u);
  MemoryManager::Free(buffer);
}

}  // namespace
