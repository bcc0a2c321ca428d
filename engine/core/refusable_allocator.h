// An allocator for containers whose size a script or a file decides. The process's own operator
// new ends the program when memory runs out; this one throws std::bad_alloc instead, so that the
// module that asked can catch it, refuse the request with a console line and go on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

// Test seam: requests of more bytes than this fail as the system's would (0: no such limit).
inline size_t& RefusableAllocator_TestLimit() {
  static size_t limit = 0;
  return limit;
}

template <class T>
struct RefusableAllocator {
  using value_type = T;

  RefusableAllocator() = default;
  template <class U>
  RefusableAllocator(const RefusableAllocator<U>&) {}

  T* allocate(size_t n) {
    const size_t limit = RefusableAllocator_TestLimit();
    if (n > SIZE_MAX / sizeof(T) || (limit != 0 && n * sizeof(T) > limit)) throw std::bad_alloc();
    void* p = std::malloc(n * sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) { std::free(p); }

  template <class U>
  bool operator==(const RefusableAllocator<U>&) const {
    return true;
  }
};
