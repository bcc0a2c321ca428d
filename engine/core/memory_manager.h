// Tracked memory blocks: every engine allocation carries a 16-byte header so that freeing and
// re-allocating can tell the engine's own blocks from the C library's.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

// Kept blocks are poisoned for the address sanitizer until they are handed out again.
#if defined(__SANITIZE_ADDRESS__)
#define HOLDOUT_MEMORY_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOLDOUT_MEMORY_SANITIZED 1
#endif
#endif
#if defined(HOLDOUT_MEMORY_SANITIZED)
#include <sanitizer/asan_interface.h>
#define HOLDOUT_MEMORY_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define HOLDOUT_MEMORY_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define HOLDOUT_MEMORY_POISON(p, n) ((void)(p), (void)(n))
#define HOLDOUT_MEMORY_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace MemoryManager {

// Header written immediately before the data of every tracked block.
constexpr uint32_t kMarkA = 0xdeadc0deu;
constexpr uint32_t kMarkB = 0xbaadb00bu;
constexpr size_t kHeaderSize = 16;
constexpr uint32_t kInnerDistanceLimit = 8192;
// Both marks as they lie in memory, one after the other.
constexpr uint64_t kBothMarks = std::endian::native == std::endian::little ? uint64_t(kMarkB) << 32 | kMarkA
                                                                           : uint64_t(kMarkA) << 32 | kMarkB;

// Null for size 0; otherwise a tracked block, zeroed when clear is true. Never null for lack of
// memory: the out-of-memory handler ends the process first.
void* Alloc(size_t size, const char* file, int line, bool clear);
// Null: nothing. Tracked: freed. Inner pointer: ignored. Anything else: handed to free().
void Free(void* p);
// True for a tracked block or an inner pointer of one.
bool IsTracked(const void* p);
// Grows (never shrinks) a tracked block; see memory_manager.cpp for the exact rules.
void* ReAlloc(void* p, size_t size, const char* file, int line);
void* ReAllocPtr(void** pp, size_t size, const char* file, int line);
// Requested size of a tracked block (0 for anything else).
uint32_t BlockSize(const void* p);
// The same for a block known to be tracked (no look at its marks): read from its header.
inline uint32_t TrackedBlockSize(const void* p) {
  uint32_t size;
  __builtin_memcpy(&size, static_cast<const unsigned char*>(p) - kHeaderSize, sizeof size);
  return size;
}

// Small blocks come and go in great numbers (a string per line read, per piece cut, per number
// formatted): each thread keeps a few freed ones of each 16-byte size class and hands them out
// again before asking the C library (memory_manager.cpp holds the rules). The lists and the
// counters stand here so that the makers of such blocks take and give one back without a call
// (AllocSmall, FreeSmall); nothing else touches them.
constexpr size_t kSmallClassBytes = 16;
constexpr size_t kSmallClasses = 16;  // whole blocks, header included, of up to 256 bytes
constexpr size_t kLargestSmallBlock = kSmallClasses * kSmallClassBytes - kHeaderSize;  // of data
struct KeptList {
  void* first;   // a kept block's first word links the next
  int64_t room;  // how many more the list takes: none before the thread's first free and after
                 // its end, so that both go the full way then
};
extern constinit thread_local KeptList t_keptLists[kSmallClasses];
// The bytes and the blocks handed out and not yet freed (apart: as one record the compiler would
// add to both with vector instructions).
extern int32_t g_bytesInUse;
extern int32_t g_blocksInUse;

// The class of a small block of size bytes of data (1 to kLargestSmallBlock).
inline size_t SmallClassOf(size_t size) { return (size + kHeaderSize - 1) / kSmallClassBytes; }

// Writes the header of a block of size bytes of data at block and counts it; its data.
inline void* StartBlock(void* block, size_t size) {
  auto* words = static_cast<uint32_t*>(block);
  words[0] = static_cast<uint32_t>(size);
  words[1] = kMarkA;
  words[2] = kMarkB;
  words[3] = 0;
  g_bytesInUse += static_cast<int32_t>(size);
  ++g_blocksInUse;
  return words + 4;
}

// A block of size bytes of data from the thread's list of its class, header written and counted;
// null when the size is not small (0 included) or the list is empty.
inline void* TakeKeptBlock(size_t size) {
  if (size - 1 >= kLargestSmallBlock) return nullptr;
  const size_t c = SmallClassOf(size);
  KeptList& list = t_keptLists[c];
  void* block = list.first;
  if (!block) return nullptr;
  HOLDOUT_MEMORY_UNPOISON(block, (c + 1) * kSmallClassBytes);
  void* next;
  __builtin_memcpy(&next, block, sizeof next);
  list.first = next;
  ++list.room;
  return StartBlock(block, size);
}

// Puts the freed whole block of class c on its list when the list has room; false otherwise. The
// link takes the size's place and the first mark goes: a stale pointer to a kept block is not
// taken for a live one.
inline bool KeepFreedBlock(void* block, size_t c) {
  KeptList& list = t_keptLists[c];
  if (list.room <= 0) return false;
  void* next = list.first;
  __builtin_memcpy(block, &next, sizeof next);
  list.first = block;
  --list.room;
  HOLDOUT_MEMORY_POISON(block, (c + 1) * kSmallClassBytes);
  return true;
}

// Alloc(size, ..., false) for a block that is most often small: taken without a call when the
// thread keeps one.
inline void* AllocSmall(size_t size) {
  if (void* data = TakeKeptBlock(size)) [[likely]]
    return data;
  return Alloc(size, "Code_Main", 140, false);
}

// True when both marks stand before p (not null), a tracked block's. Under the address sanitizer
// out of line, where it is told not to look: before a foreign block lies its allocator's
// bookkeeping.
#if defined(HOLDOUT_MEMORY_SANITIZED)
bool HasBothMarks(const void* p);
#else
inline bool HasBothMarks(const void* p) {
  uint64_t marks;
  __builtin_memcpy(&marks, static_cast<const unsigned char*>(p) - 12, sizeof marks);
  return marks == kBothMarks;
}
#endif

// Free(p) for a block that is most often small: kept without a call when its list has room.
inline void FreeSmall(void* p) {
  if (p && HasBothMarks(p)) [[likely]] {
    const uint32_t size = TrackedBlockSize(p);
    if (size - 1 < kLargestSmallBlock && KeepFreedBlock(static_cast<unsigned char*>(p) - kHeaderSize, SmallClassOf(size))) [[likely]] {
      g_bytesInUse -= static_cast<int32_t>(size);
      --g_blocksInUse;
      return;
    }
  }
  Free(p);
}

// Counters for the exit report.
int32_t TotalBytes();
int32_t BlockCount();
// Test hook: counters back to zero.
void ResetCounters();

}  // namespace MemoryManager

void MemoryManager_MarkInitialised();
bool MemoryManager_IsInitialised();
void MemoryManager_StaticInit();

// Installs the process-wide out-of-memory handler (operator new and the C allocator through it).
void MemoryManager_InstallOutOfMemoryHandler();
// Sets the C heap up as the runner's process starts (once; see memory_manager.cpp): blocks of up
// to 32 MB come from the heap and freed memory stays there for reuse.
void MemoryManager_PrepareHeap();
// Start-up is over (once; after MemoryManager_PrepareHeap): from now on a block of a megabyte or
// more gets a mapping of its own that goes back to the system when it is freed, and free memory
// at the heap's top goes back, now and whenever it passes 32 MB.
void MemoryManager_SettleHeap();
// Called when an allocation cannot be satisfied: reports and ends the process with code -1.
[[noreturn]] void OutOfMemoryHandler(size_t requested);
// While set, the out-of-memory path shows no message box ("-headless").
void MemoryManager_SetHeadless(bool headless);

// Thin entry points used by compiled game code and the value routines.
void* Code_Alloc(size_t size);
void* Code_ReAlloc(void* p, size_t size);
void Code_Free(void* p);
void VM_Free(void* p);

#define MEM_ALLOC(size, clear) MemoryManager::Alloc((size), __FILE__, __LINE__, (clear))
#define MEM_REALLOC(p, size) MemoryManager::ReAlloc((p), (size), __FILE__, __LINE__)
