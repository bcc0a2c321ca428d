// Tracked blocks: headers, counters, freeing and re-allocation rules.
#include "engine/core/memory_manager.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>

#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

namespace {

class MemoryManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bytes0_ = MemoryManager::TotalBytes();
    blocks0_ = MemoryManager::BlockCount();
  }
  int32_t Bytes() const { return MemoryManager::TotalBytes() - bytes0_; }
  int32_t Blocks() const { return MemoryManager::BlockCount() - blocks0_; }

  int32_t bytes0_ = 0, blocks0_ = 0;
};

uint32_t WordBefore(const void* p, int back) {
  uint32_t w;
  std::memcpy(&w, static_cast<const char*>(p) - back, 4);
  return w;
}

TEST_F(MemoryManagerTest, HeaderHoldsSizeAndMarks) {
  void* p = MEM_ALLOC(100, false);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(WordBefore(p, 16), 100u);
  EXPECT_EQ(WordBefore(p, 12), 0xdeadc0deu);
  EXPECT_EQ(WordBefore(p, 8), 0xbaadb00bu);
  EXPECT_EQ(WordBefore(p, 4), 0u);
  EXPECT_TRUE(MemoryManager::IsTracked(p));
  MemoryManager::Free(p);
}

TEST_F(MemoryManagerTest, SizeZeroAndNullChangeNothing) {
  EXPECT_EQ(MEM_ALLOC(0, true), nullptr);
  MemoryManager::Free(nullptr);
  EXPECT_EQ(Bytes(), 0);
  EXPECT_EQ(Blocks(), 0);
  EXPECT_FALSE(MemoryManager::IsTracked(nullptr));
}

TEST_F(MemoryManagerTest, CountersFollowAllocationsAndFrees) {
  void* a = MEM_ALLOC(100, false);
  void* b = MEM_ALLOC(28, true);
  EXPECT_EQ(Bytes(), 128);
  EXPECT_EQ(Blocks(), 2);
  MemoryManager::Free(a);
  EXPECT_EQ(Bytes(), 28);
  EXPECT_EQ(Blocks(), 1);
  MemoryManager::Free(b);
  EXPECT_EQ(Blocks(), 0);
}

TEST_F(MemoryManagerTest, ClearFlagZeroesTheData) {
  auto* p = static_cast<unsigned char*>(MEM_ALLOC(64, true));
  for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], 0) << i;
  MemoryManager::Free(p);
}

TEST_F(MemoryManagerTest, ReAllocNeverShrinksAndGrowsWithZeroTail) {
  auto* p = static_cast<unsigned char*>(MEM_ALLOC(64, false));
  for (int i = 0; i < 64; ++i) p[i] = static_cast<unsigned char>(i + 1);

  EXPECT_EQ(MEM_REALLOC(p, 32), p);
  EXPECT_EQ(MemoryManager::BlockSize(p), 64u);

  auto* q = static_cast<unsigned char*>(MEM_REALLOC(p, 128));
  ASSERT_NE(q, nullptr);
  EXPECT_NE(q, p);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(q[i], i + 1);
  for (int i = 64; i < 128; ++i) EXPECT_EQ(q[i], 0);
  EXPECT_EQ(Bytes(), 128);
  EXPECT_EQ(Blocks(), 1);
  MemoryManager::Free(q);
}

TEST_F(MemoryManagerTest, ReAllocOfNullAndToZero) {
  auto* p = static_cast<unsigned char*>(MEM_REALLOC(nullptr, 16));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0);
  EXPECT_EQ(MEM_REALLOC(nullptr, 0), nullptr);
  EXPECT_EQ(MEM_REALLOC(p, 0), nullptr);
  EXPECT_EQ(Blocks(), 0);
}

TEST_F(MemoryManagerTest, InnerPointersAreRecognisedButNeverFreed) {
  auto* block = static_cast<unsigned char*>(MEM_ALLOC(256, true));
  unsigned char* inner = block + 24;
  const uint32_t distance = 24u | 0x80000000u;
  std::memcpy(inner - 4, &distance, 4);

  EXPECT_TRUE(MemoryManager::IsTracked(inner));
  MemoryManager::Free(inner);
  EXPECT_EQ(Blocks(), 1);
  EXPECT_EQ(MEM_REALLOC(inner, 4096), inner);

  // A distance of 8192 or more is not recognised.
  const uint32_t far = 9000u | 0x80000000u;
  std::memcpy(inner - 4, &far, 4);
  EXPECT_FALSE(MemoryManager::IsTracked(inner));
  MemoryManager::Free(block);
}

TEST_F(MemoryManagerTest, ForeignBlocksGoToTheCRuntime) {
  void* p = std::malloc(40);
  std::memset(p, 0, 40);
  EXPECT_FALSE(MemoryManager::IsTracked(p));
  MemoryManager::Free(p);  // freed by free(); a leak or double free would be reported by the sanitizer
  EXPECT_EQ(Blocks(), 0);
}

// Blocks freed and asked for again in every size around the small-block classes: a block handed
// out again carries its own size and both marks, a cleared one is zero whatever was in it before,
// and the counters follow each block exactly.
TEST_F(MemoryManagerTest, BlocksOfEverySizeFreedAndAskedForAgainStayExact) {
  const size_t sizes[] = {1, 15, 16, 17, 31, 32, 33, 100, 223, 239, 240, 241, 250, 256, 1000};
  for (int round = 0; round < 3; ++round) {
    std::vector<unsigned char*> blocks;
    int32_t bytes = 0;
    for (size_t size : sizes) {
      for (int copy = 0; copy < 12; ++copy) {  // more than a size class keeps
        auto* p = static_cast<unsigned char*>(MEM_ALLOC(size, round == 1));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(WordBefore(p, 16), size);
        EXPECT_EQ(WordBefore(p, 12), 0xdeadc0deu);
        EXPECT_EQ(WordBefore(p, 8), 0xbaadb00bu);
        EXPECT_EQ(WordBefore(p, 4), 0u);
        EXPECT_EQ(MemoryManager::BlockSize(p), size);
        if (round == 1) {
          for (size_t i = 0; i < size; ++i) ASSERT_EQ(p[i], 0) << "byte " << i << " of a cleared block of " << size;
        }
        std::memset(p, 0xA5, size);  // the next round's cleared blocks must not see this
        blocks.push_back(p);
        bytes += int32_t(size);
      }
    }
    EXPECT_EQ(Bytes(), bytes);
    EXPECT_EQ(Blocks(), int32_t(blocks.size()));
    for (unsigned char* p : blocks) MemoryManager::Free(p);
    EXPECT_EQ(Bytes(), 0);
    EXPECT_EQ(Blocks(), 0);
  }
}

// The in-line taking and giving back that the string maker uses are the blocks Alloc and Free
// make: at every size around the classes' edges a block from either is whole and counted, is
// freed by either, and a small block given back is the next one of its size handed out (after
// its list was emptied, so that it has room); a larger one goes back to the C library. Null, a
// foreign block and an inner pointer are handled as Free handles them.
TEST_F(MemoryManagerTest, SmallBlocksTakenAndGivenBackInLineAreAllocsAndFrees) {
  const size_t sizes[] = {1, 2, 15, 16, 17, 31, 32, 33, 223, 224, 225, 239, 240, 241, 242, 256, 257, 4000};
  for (const size_t size : sizes) {
    for (int way = 0; way < 4; ++way) {  // AllocSmall or Alloc, each freed by FreeSmall or Free
      const bool small = way & 1, freeSmall = way & 2;
      std::vector<void*> drained;  // takes every block the class keeps
      for (int i = 0; i < 9; ++i) drained.push_back(MemoryManager::AllocSmall(size));
      const int32_t bytes = Bytes(), blocks = Blocks();
      auto* p = static_cast<unsigned char*>(small ? MemoryManager::AllocSmall(size) : MEM_ALLOC(size, false));
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(WordBefore(p, 16), size);
      EXPECT_EQ(WordBefore(p, 12), 0xdeadc0deu);
      EXPECT_EQ(WordBefore(p, 8), 0xbaadb00bu);
      EXPECT_EQ(WordBefore(p, 4), 0u);
      EXPECT_EQ(Bytes(), bytes + int32_t(size));
      EXPECT_EQ(Blocks(), blocks + 1);
      std::memset(p, 0x5A, size);
      if (freeSmall)
        MemoryManager::FreeSmall(p);
      else
        MemoryManager::Free(p);
      EXPECT_EQ(Bytes(), bytes) << size;
      EXPECT_EQ(Blocks(), blocks) << size;
      const bool kept = size <= MemoryManager::kLargestSmallBlock;
      if (kept) {
        EXPECT_FALSE(MemoryManager::IsTracked(p)) << "kept, not live";
      }
      void* again = small ? MemoryManager::AllocSmall(size) : MEM_ALLOC(size, true);
      if (kept) {
        EXPECT_EQ(again, p) << size << " way " << way;
      }
      EXPECT_EQ(MemoryManager::BlockSize(again), size);
      if (!small) {
        for (size_t i = 0; i < size; ++i) ASSERT_EQ(static_cast<unsigned char*>(again)[i], 0) << i;
      }
      drained.push_back(again);
      for (void* d : drained) (freeSmall ? MemoryManager::FreeSmall : MemoryManager::Free)(d);
      EXPECT_EQ(Bytes(), 0) << size;
      EXPECT_EQ(Blocks(), 0) << size;
    }
  }
  EXPECT_EQ(MemoryManager::AllocSmall(0), nullptr);
  MemoryManager::FreeSmall(nullptr);
  void* foreign = std::malloc(40);
  std::memset(foreign, 0, 40);
  MemoryManager::FreeSmall(foreign);  // to free(): the leak check would report it otherwise
  auto* block = static_cast<unsigned char*>(MEM_ALLOC(64, true));
  const uint32_t distance = 24u | 0x80000000u;
  std::memcpy(block + 20, &distance, 4);
  MemoryManager::FreeSmall(block + 24);  // an inner pointer: ignored
  EXPECT_EQ(Blocks(), 1);
  MemoryManager::FreeSmall(block);
  EXPECT_EQ(Blocks(), 0);
  // A thread whose first act is to give small blocks back keeps as many as a list takes and hands
  // the rest to the C library; what it keeps goes back when it ends.
  std::vector<void*> blocks;
  for (int i = 0; i < 12; ++i) blocks.push_back(MemoryManager::AllocSmall(100));
  std::thread([&] {
    for (void* b : blocks) MemoryManager::FreeSmall(b);
    EXPECT_EQ(Blocks(), 0);
    for (int i = 0; i < 12; ++i) blocks[size_t(i)] = MemoryManager::AllocSmall(100);
    EXPECT_EQ(Blocks(), 12);
    for (void* b : blocks) MemoryManager::FreeSmall(b);
  }).join();
  EXPECT_EQ(Blocks(), 0);
}

// A grown block keeps its bytes whether it moves between small sizes or out of them.
TEST_F(MemoryManagerTest, GrowingThroughTheSmallSizesKeepsTheBytes) {
  auto* p = static_cast<unsigned char*>(MEM_ALLOC(8, false));
  for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(i + 1);
  for (size_t size : {24u, 100u, 240u, 241u, 4000u}) {
    p = static_cast<unsigned char*>(MEM_REALLOC(p, size));
    ASSERT_EQ(MemoryManager::BlockSize(p), size);
    for (int i = 0; i < 8; ++i) ASSERT_EQ(p[i], i + 1) << "after growing to " << size;
    EXPECT_EQ(Blocks(), 1);
  }
  MemoryManager::Free(p);
  EXPECT_EQ(Blocks(), 0);
}

// Blocks made by one thread and freed by another whose first act is that free: the counters
// follow every block, a block it takes again from those it keeps is whole (and cleared when asked),
// and what it keeps goes back to the C library when it ends (the leak check reports it otherwise).
// A thread that only takes blocks leaves them to whoever frees them.
TEST_F(MemoryManagerTest, BlocksCrossThreadsAndWhatAThreadKeepsGoesBackWhenItEnds) {
  std::vector<void*> blocks;
  for (size_t size : {1u, 40u, 100u, 240u, 300u})
    for (int copy = 0; copy < 12; ++copy) blocks.push_back(MEM_ALLOC(size, false));
  EXPECT_EQ(Blocks(), 60);
  std::thread([&] {
    for (void* p : blocks) MemoryManager::Free(p);
    EXPECT_EQ(Blocks(), 0);
    for (int round = 0; round < 3; ++round) {
      auto* p = static_cast<unsigned char*>(MEM_ALLOC(40, true));
      EXPECT_EQ(MemoryManager::BlockSize(p), 40u);
      for (int i = 0; i < 40; ++i) ASSERT_EQ(p[i], 0) << "byte " << i;
      std::memset(p, 0xA5, 40);
      MemoryManager::Free(p);
    }
  }).join();
  EXPECT_EQ(Blocks(), 0);
  std::thread([&] {
    for (int i = 0; i < 20; ++i) blocks[size_t(i)] = MEM_ALLOC(64, false);
  }).join();
  EXPECT_EQ(Blocks(), 20);
  for (int i = 0; i < 20; ++i) MemoryManager::Free(blocks[size_t(i)]);
  EXPECT_EQ(Blocks(), 0);
}

// A block is recognised by both marks, whatever the alignment of the pointer: either mark wrong,
// or the two swapped, and it is not.
TEST_F(MemoryManagerTest, BothMarksAtAnyAlignmentMakeATrackedBlock) {
  const struct {
    uint32_t markA, markB;
    bool tracked;
  } cases[] = {{0xdeadc0deu, 0xbaadb00bu, true},
               {0xdeadc0dfu, 0xbaadb00bu, false},
               {0xdeadc0deu, 0xbaadb00au, false},
               {0xbaadb00bu, 0xdeadc0deu, false},
               {0, 0, false}};
  unsigned char buffer[64] = {};
  for (size_t offset = 16; offset < 24; ++offset) {
    for (const auto& c : cases) {
      std::memset(buffer, 0, sizeof(buffer));
      std::memcpy(buffer + offset - 12, &c.markA, 4);
      std::memcpy(buffer + offset - 8, &c.markB, 4);
      EXPECT_EQ(MemoryManager::IsTracked(buffer + offset), c.tracked) << std::hex << c.markA << " " << c.markB
                                                                      << std::dec << " at offset " << offset;
    }
  }
}

TEST(MemoryManagerDeathTest, ReAllocOfAnUntrackedPointerStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        alignas(16) static unsigned char stack[64] = {};
        MEM_REALLOC(stack + 32, 100);
      },
      "");
}

TEST(MemoryManagerEntryPoints, CodeAllocAndFree) {
  const int32_t blocks = MemoryManager::BlockCount();
  void* p = Code_Alloc(10);
  p = Code_ReAlloc(p, 20);
  EXPECT_EQ(MemoryManager::BlockSize(p), 20u);
  Code_Free(p);
  VM_Free(nullptr);
  EXPECT_EQ(MemoryManager::BlockCount(), blocks);
}

}  // namespace

namespace {

// The report goes to standard output; the death test reads the error stream.
void StdoutToStderr() { dup2(STDERR_FILENO, STDOUT_FILENO); }

TEST(MemoryManagerDeathTest, OutOfMemoryEndsTheProcessWithMinusOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  MemoryManager_SetHeadless(true);
  EXPECT_EXIT((StdoutToStderr(), OutOfMemoryHandler(123)), ::testing::ExitedWithCode(255),
              "Out of Memory allocating 123 bytes\n");
  MemoryManager_SetHeadless(false);
}

// Requests no machine can meet: each form of new ends the process with the size it asked for.
volatile size_t g_huge = size_t(1) << 60;

TEST(MemoryManagerDeathTest, AFailedNewReportsTheSizeItAskedFor) {
#if defined(HOLDOUT_SANITIZED)
  GTEST_SKIP() << "the address sanitizer's own allocation operators report a failed new themselves";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  MemoryManager_SetHeadless(true);
  auto fail = [](void* (*allocate)()) {
    StdoutToStderr();
    MemoryManager_InstallOutOfMemoryHandler();
    std::printf("got %p\n", allocate());
  };
  const char* expected = "Out of Memory allocating 1152921504606846976 bytes\n";
  EXPECT_EXIT(fail([]() -> void* { return ::operator new(g_huge); }), ::testing::ExitedWithCode(255), expected);
  EXPECT_EXIT(fail([]() -> void* { return new char[g_huge]; }), ::testing::ExitedWithCode(255), expected);
  EXPECT_EXIT(fail([]() -> void* { return ::operator new(g_huge, std::align_val_t(64)); }),
              ::testing::ExitedWithCode(255), expected);
  EXPECT_EXIT(fail([]() -> void* { return new (std::nothrow) char[g_huge]; }), ::testing::ExitedWithCode(255),
              expected);
  // Before the handler is installed a failed new throws as the language says.
  EXPECT_THROW((void)::operator new(g_huge), std::bad_alloc);
  MemoryManager_SetHeadless(false);
#endif
}

// Once start-up is over, a picture's worth of large blocks made, written and freed again and
// again (as a window photographs the screen) leaves resident memory where it was, with small
// blocks made in between that stay: each large block has a mapping of its own. Run in a process
// of its own, whose heap is prepared as the runner's.
TEST(MemoryManagerDeathTest, AfterStartUpLargeBlocksGiveTheirMemoryBack) {
#if defined(HOLDOUT_SANITIZED)
  GTEST_SKIP() << "the address sanitizer's allocator keeps freed blocks in its quarantine";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto run = [] {
    const auto residentKB = [] {
      long pages = 0, resident = 0;
      FILE* f = std::fopen("/proc/self/statm", "r");
      if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
      }
      return resident * (sysconf(_SC_PAGESIZE) / 1024);
    };
    MemoryManager_PrepareHeap();
    MemoryManager_SettleHeap();
    std::vector<void*> kept;
    const auto round = [&] {
      std::vector<void*> blocks;
      for (int i = 0; i < 6; ++i) {
        blocks.push_back(std::malloc(size_t(3) << 20));
        std::memset(blocks.back(), i + 1, size_t(3) << 20);
        kept.push_back(std::malloc(200));  // lies above it, were it taken from the heap
      }
      const bool ownMappings = mallinfo2().hblks >= 6;
      for (void* b : blocks) std::free(b);
      return ownMappings;
    };
    round();
    const long before = residentKB();
    bool ownMappings = true;
    for (int i = 0; i < 10; ++i) ownMappings &= round();
    const long grown = residentKB() - before;
    for (void* k : kept) std::free(k);
    std::fprintf(stderr, "own mappings %d, grown %ld kB\n", int(ownMappings), grown);
    std::exit(ownMappings && grown < 1024 ? 0 : 1);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "own mappings 1, grown");
#endif
}

}  // namespace
