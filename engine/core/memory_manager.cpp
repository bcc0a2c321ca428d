// Tracked memory blocks with a 16-byte header, byte and block counters, the one out-of-memory
// path of the process, and the heap's set-up for the process.
#include "engine/core/memory_manager.h"

#include <malloc.h>
#include <sys/mman.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <new>

#include "engine/core/seams/platform_services.h"

namespace {

// Module state (with the counters and the kept blocks in the header) ----------------------
bool g_initialised = false;
bool g_headless = false;

struct Header {
  uint32_t size;
  uint32_t markA;
  uint32_t markB;
  uint32_t zero;
};
static_assert(sizeof(Header) == MemoryManager::kHeaderSize);

// Probing the words before a pointer that may belong to the C library reads its allocator's
// bookkeeping; that is deliberate, so the address sanitizer is told not to look.
__attribute__((no_sanitize("address"))) uint32_t ReadWord(const void* p, ptrdiff_t offset) {
  const volatile unsigned char* b = static_cast<const unsigned char*>(p) + offset;
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// Both marks in one copy, which the compiler makes a plain load and compare at any alignment:
// every free asks this, so it costs one load rather than eight byte reads.
__attribute__((no_sanitize("address"))) bool HasMarks(const void* data) {
  uint64_t marks = 0;
  __builtin_memcpy(&marks, static_cast<const unsigned char*>(data) - 12, sizeof(marks));
  return marks == MemoryManager::kBothMarks;
}

// An inner pointer sits at a recorded distance (top bit set in the word before it) inside a
// tracked block.
bool IsInner(const void* p) {
  const uint32_t word = ReadWord(p, -4);
  if ((word & 0x80000000u) == 0) return false;
  const uint32_t distance = word & 0x7fffffffu;
  if (distance >= MemoryManager::kInnerDistanceLimit) return false;
  return HasMarks(static_cast<const char*>(p) - distance);
}

void* RawAlloc(size_t bytes) {
  void* p = std::malloc(bytes);
  if (!p) OutOfMemoryHandler(bytes);
  return p;
}

// The kept blocks: at most kKeptPerClass of each class per thread, each the whole class's bytes
// (header included) as the C library gave it, so that any thread may keep it. The counters and
// the header are kept exactly as for a fresh block. A kept block is poisoned for the address
// sanitizer until it is handed out again.
using MemoryManager::kHeaderSize;
using MemoryManager::kSmallClassBytes;
using MemoryManager::kSmallClasses;
constexpr int64_t kKeptPerClass = 8;

// The state of the thread's lists: unused until the thread first frees a small block, which
// gives each list its room and arranges for the kept blocks to be given back at the thread's end
// (or the process's); closed from then on, when frees, as from static destructors, go straight
// to the C library. Trivially destroyed, so it can be read at any time.
enum class CacheState : uint8_t { Unused, Open, Closed };
thread_local CacheState t_cacheState = CacheState::Unused;

// Gives the thread's kept blocks back at its end: armed, so that its destructor is registered,
// when the lists open.
struct SmallBlockCloser {
  bool armed = false;
  ~SmallBlockCloser() {
    t_cacheState = CacheState::Closed;
    for (size_t c = 0; c < kSmallClasses; ++c) {
      MemoryManager::KeptList& list = MemoryManager::t_keptLists[c];
      list.room = 0;
      while (void* block = list.first) {
        HOLDOUT_MEMORY_UNPOISON(block, (c + 1) * kSmallClassBytes);
        void* next;
        __builtin_memcpy(&next, block, sizeof next);
        list.first = next;
        std::free(block);
      }
    }
  }
};
thread_local SmallBlockCloser t_closer;

// The class of a whole block of total bytes, or kSmallClasses when it is not small.
size_t ClassOfWhole(size_t total) {
  return total <= kSmallClasses * kSmallClassBytes ? (total - 1) / kSmallClassBytes : kSmallClasses;
}

// A block of the C library for total bytes: always the whole class of a small one, since another
// thread may keep the block when it is freed (out of line: the lists serve most requests).
[[gnu::noinline]] void* FreshBlock(size_t total) {
  const size_t c = ClassOfWhole(total);
  return RawAlloc(c == kSmallClasses ? total : (c + 1) * kSmallClassBytes);
}

// A small freed block that its list has no room for: the thread's first free opens the lists
// (their closer will give the blocks back at the thread's end) and it is kept; any other is handed
// to the C library (out of line: most frees are kept).
[[gnu::noinline]] void GiveBackBlockSlowly(void* block, size_t c) {
  if (t_cacheState == CacheState::Unused) {
    t_closer.armed = true;  // its first use registers its destructor
    t_cacheState = CacheState::Open;
    for (MemoryManager::KeptList& list : MemoryManager::t_keptLists) list.room = kKeptPerClass;
    MemoryManager::KeepFreedBlock(block, c);
    return;
  }
  std::free(block);
}

// A pointer without a header: an inner pointer is ignored, anything else goes to free() (out of
// line: nearly every pointer freed is a tracked block).
[[gnu::noinline]] void FreeUntracked(void* p) {
  if (!IsInner(p)) std::free(p);
}

// An allocation that the thread's lists cannot serve (out of line: most are served).
[[gnu::noinline]] void* AllocFresh(size_t size, bool clear) {
  if (size > 0xffffffffu - kHeaderSize) OutOfMemoryHandler(size);
  void* data = MemoryManager::StartBlock(FreshBlock(size + kHeaderSize), size);
  return clear ? std::memset(data, 0, size) : data;
}

// The standard new handler is not told the size that failed: the allocation operators below
// leave it here first.
thread_local size_t t_failedRequest = 0;

void NewHandler() { OutOfMemoryHandler(t_failedRequest); }

}  // namespace

// The process's allocation operators: the standard ones, except that the size that could not be
// had is noted for the new handler's report. Under the address sanitizer its own operators stay
// in place (it reports a failed allocation itself and checks that new and delete pair up).
#if defined(__SANITIZE_ADDRESS__)
#define HOLDOUT_OWN_NEW 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOLDOUT_OWN_NEW 0
#endif
#endif
#ifndef HOLDOUT_OWN_NEW
#define HOLDOUT_OWN_NEW 1
#endif

#if HOLDOUT_OWN_NEW
namespace {

// malloc for new and new[], std::aligned_alloc for the aligned forms; the C library's operator
// delete hands both back to free.
void* TryAllocate(std::size_t size, std::size_t alignment) {
  if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
  // aligned_alloc wants a whole number of alignments.
  if (size > SIZE_MAX - alignment) return nullptr;
  return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

void* AllocateOrHandle(std::size_t size, std::size_t alignment) {
  if (size == 0) size = 1;
  for (;;) {
    if (void* p = TryAllocate(size, alignment)) return p;
    const std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    t_failedRequest = size;
    handler();
  }
}

void* AllocateOrNull(std::size_t size, std::size_t alignment) noexcept {
  try {
    return AllocateOrHandle(size, alignment);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

void* operator new(std::size_t size) { return AllocateOrHandle(size, 0); }
void* operator new[](std::size_t size) { return AllocateOrHandle(size, 0); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) { return AllocateOrHandle(size, std::size_t(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return AllocateOrHandle(size, std::size_t(a)); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size, std::size_t(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size, std::size_t(a));
}
#endif

namespace MemoryManager {

constinit thread_local KeptList t_keptLists[kSmallClasses] = {};
#if defined(HOLDOUT_MEMORY_SANITIZED)
__attribute__((no_sanitize("address"))) bool HasBothMarks(const void* p) { return HasMarks(p); }
#endif

int32_t g_bytesInUse = 0;
int32_t g_blocksInUse = 0;

void* Alloc(size_t size, const char*, int, bool clear) {
  if (void* data = TakeKeptBlock(size)) return clear ? std::memset(data, 0, size) : data;
  if (size == 0) return nullptr;
  return AllocFresh(size, clear);
}

void Free(void* p) {
  if (!p) return;
  if (!HasMarks(p)) [[unlikely]]
    return FreeUntracked(p);
  void* block = static_cast<unsigned char*>(p) - kHeaderSize;
  const uint32_t size = TrackedBlockSize(p);
  g_bytesInUse -= static_cast<int32_t>(size);
  --g_blocksInUse;
  if (size - 1 >= kLargestSmallBlock) return std::free(block);
  const size_t c = SmallClassOf(size);
  if (!KeepFreedBlock(block, c)) GiveBackBlockSlowly(block, c);
}

bool IsTracked(const void* p) { return p && (HasMarks(p) || IsInner(p)); }

uint32_t BlockSize(const void* p) {
  if (!p || !HasMarks(p)) return 0;
  return (static_cast<const Header*>(p) - 1)->size;
}

void* ReAlloc(void* p, size_t size, const char* file, int line) {
  if (!p) return size == 0 ? nullptr : Alloc(size, file, line, true);
  if (!HasMarks(p)) {
    if (IsInner(p)) return p;
    // Only a programming error reaches this: the block was not ours.
    std::fprintf(stderr, "MemoryManager::ReAlloc of an untracked pointer (%s:%d)\n", file, line);
    __builtin_trap();
  }
  const uint32_t oldSize = BlockSize(p);
  if (oldSize >= size) {
    if (size != 0) return p;  // blocks never shrink
  }
  if (size == 0) {
    Free(p);
    return nullptr;
  }
  void* grown = Alloc(size, file, line, true);
  std::memcpy(grown, p, oldSize < size ? oldSize : size);
  Free(p);
  return grown;
}

void* ReAllocPtr(void** pp, size_t size, const char* file, int line) {
  *pp = ReAlloc(*pp, size, file, line);
  return *pp;
}

int32_t TotalBytes() { return g_bytesInUse; }
int32_t BlockCount() { return g_blocksInUse; }

void ResetCounters() {
  g_bytesInUse = 0;
  g_blocksInUse = 0;
}

}  // namespace MemoryManager

void MemoryManager_MarkInitialised() {
  if (!g_initialised) g_initialised = true;
}

bool MemoryManager_IsInitialised() { return g_initialised; }

void MemoryManager_StaticInit() {}

void MemoryManager_SetHeadless(bool headless) { g_headless = headless; }

void MemoryManager_InstallOutOfMemoryHandler() {
  std::set_new_handler(NewHandler);
  MemoryManager_MarkInitialised();
}

// The heap takes blocks of up to a texture page's size and keeps what is freed for reuse, and
// it grows in large steps over which huge pages are asked for. Every page fresh from the system
// costs a fault, and start-up touches tens of megabytes at once (the driver's textures, targets
// and the shader compiler's tables): one fault per huge page instead of per small page, and no
// fault at all for memory freed and taken again (each surface, each relaunch), until the heap
// settles after the first frame (below).
void MemoryManager_PrepareHeap() {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  constexpr size_t kLargestHeapBlock = 32 << 20;  // the largest threshold the allocator takes
  constexpr size_t kHeapStep = 256 << 20;         // address space only until touched
  constexpr uintptr_t kHugePage = 2 << 20;
  mallopt(M_MMAP_THRESHOLD, int(kLargestHeapBlock));
  mallopt(M_TRIM_THRESHOLD, int(2 * kLargestHeapBlock));
  mallopt(M_TOP_PAD, int(kHeapStep));
  // Grow the heap by a step now (a block larger than its free top), then advise all of it.
  void* volatile block = std::malloc(mallinfo2().keepcost + (64 << 10));
  std::free(block);
  FILE* maps = std::fopen("/proc/self/maps", "re");
  if (!maps) return;
  char line[512];
  while (std::fgets(line, sizeof line, maps)) {
    unsigned long first = 0, end = 0;
    if (!std::strstr(line, "[heap]") || std::sscanf(line, "%lx-%lx", &first, &end) != 2) continue;
    const uintptr_t start = (uintptr_t(first) + kHugePage - 1) & ~(kHugePage - 1);
    if (uintptr_t(end) > start) madvise(reinterpret_cast<void*>(start), uintptr_t(end) - start, MADV_HUGEPAGE);
  }
  std::fclose(maps);
}

// A running game makes its large blocks now and then (a window's photograph of the screen, the
// copies of a picture made into a sprite): cut from the heap's top they would leave it that much
// higher for good, since the heap keeps what it touched. The free top is kept up to 32 MB, above
// what a drawn frame makes and frees again (the software rasterizer's bins): handed back and
// taken again each frame it would fault every page anew.
void MemoryManager_SettleHeap() {
  static bool settled = false;
  if (settled) return;
  settled = true;
  constexpr int kLargeBlock = 1 << 20;
  mallopt(M_MMAP_THRESHOLD, kLargeBlock);
  mallopt(M_TOP_PAD, kLargeBlock);
  mallopt(M_TRIM_THRESHOLD, 32 * kLargeBlock);
  // The top start-up grew the heap by goes back now: left there, the next large blocks would be
  // cut from it rather than mapped.
  malloc_trim(kLargeBlock);
}

void OutOfMemoryHandler(size_t requested) {
  if (!g_headless) PlatformService().ShowMessageBox("Out of Memory!", "Fatal Memory Error");
  std::printf("Out of Memory allocating %lld bytes\n", static_cast<long long>(requested));
  std::fflush(stdout);
  std::_Exit(-1);
}

void* Code_Alloc(size_t size) { return MemoryManager::Alloc(size, "Code_Main", 1089, false); }
void* Code_ReAlloc(void* p, size_t size) { return MemoryManager::ReAlloc(p, size, "Code_Main", 1094); }
void Code_Free(void* p) { MemoryManager::Free(p); }
void VM_Free(void* p) { MemoryManager::Free(p); }
