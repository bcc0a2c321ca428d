// Tracked memory blocks: every engine allocation carries a 16-byte header so that freeing and
// re-allocating can tell the engine's own blocks from the C library's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace MemoryManager {

// Header written immediately before the data of every tracked block.
constexpr uint32_t kMarkA = 0xdeadc0deu;
constexpr uint32_t kMarkB = 0xbaadb00bu;
constexpr size_t kHeaderSize = 16;
constexpr uint32_t kInnerDistanceLimit = 8192;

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
