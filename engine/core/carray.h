// Growable arrays of the engine, by what they hold:
//   cARRAY_CLASS<T>            owned objects (deleted when removed)
//   cARRAY_CLASS_NO_DELETE<T>  borrowed objects (never deleted)
//   cARRAY_MEMORY<T>           memory blocks (freed when they are tracked blocks)
//   cARRAY_STRUCTURE<T>        plain records stored by value (zeroed when the array grows)
// Every array starts empty (length 0, no block). Indexing outside the length answers null (or
// a zero record for Get of a structure array) instead of reading past the block.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/core/memory_manager.h"

namespace carray_detail {

// The shared part: a block of T* slots and its length.
template <class T, class Dispose>
class PointerArray {
 public:
  PointerArray() = default;
  ~PointerArray() { SetLength(0); }
  PointerArray(const PointerArray&) = delete;
  PointerArray& operator=(const PointerArray&) = delete;

  void Init() {
    items_ = nullptr;
    length_ = 0;
  }

  // Shrinking disposes of the elements beyond the new length; growing adds null slots.
  void SetLength(int32_t length) {
    if (length < 0) length = 0;
    for (int32_t i = length; i < length_; ++i) {
      Dispose()(items_[i]);
      items_[i] = nullptr;
    }
    if (length == 0) {
      MemoryManager::Free(items_);
      items_ = nullptr;
    } else if (length > length_) {
      items_ = static_cast<T**>(MEM_REALLOC(items_, sizeof(T*) * size_t(length)));
    }
    length_ = length;
  }
  void Free() { SetLength(0); }

  int32_t Length() const { return length_; }
  T* Get(int32_t i) const { return (i >= 0 && i < length_) ? items_[i] : nullptr; }
  T* operator[](int32_t i) const { return Get(i); }

  // Puts the element in slot i, growing the array when needed; the previous element of the slot
  // is disposed of.
  void Set(int32_t i, T* item) {
    if (i < 0) return;
    if (i >= length_) SetLength(i + 1);
    if (items_[i] != item) Dispose()(items_[i]);
    items_[i] = item;
  }
  int32_t Add(T* item) {
    Set(length_, item);
    return length_ - 1;
  }
  // Takes the element out of its slot without disposing of it.
  T* Detach(int32_t i) {
    T* item = Get(i);
    if (item) items_[i] = nullptr;
    return item;
  }

 private:
  T** items_ = nullptr;
  int32_t length_ = 0;
};

struct DeleteObject {
  template <class T>
  void operator()(T* p) const { delete p; }
};
struct KeepObject {
  template <class T>
  void operator()(T*) const {}
};
struct FreeTrackedBlock {
  template <class T>
  void operator()(T* p) const {
    if (MemoryManager::IsTracked(p)) MemoryManager::Free(p);
  }
};

}  // namespace carray_detail

template <class T>
using cARRAY_CLASS = carray_detail::PointerArray<T, carray_detail::DeleteObject>;
template <class T>
using cARRAY_CLASS_NO_DELETE = carray_detail::PointerArray<T, carray_detail::KeepObject>;
template <class T>
using cARRAY_MEMORY = carray_detail::PointerArray<T, carray_detail::FreeTrackedBlock>;

template <class T>
class cARRAY_STRUCTURE {
  static_assert(std::is_trivially_copyable_v<T>, "structure arrays hold plain records");

 public:
  cARRAY_STRUCTURE() = default;
  ~cARRAY_STRUCTURE() { SetLength(0); }
  cARRAY_STRUCTURE(const cARRAY_STRUCTURE&) = delete;
  cARRAY_STRUCTURE& operator=(const cARRAY_STRUCTURE&) = delete;

  void SetLength(int32_t length) {
    if (length <= 0) {
      MemoryManager::Free(items_);
      items_ = nullptr;
      length_ = 0;
      return;
    }
    if (length > length_) {
      items_ = static_cast<T*>(MEM_REALLOC(items_, sizeof(T) * size_t(length)));
      // ReAlloc never shrinks, so a block that was long enough may hold old records.
      std::memset(static_cast<void*>(items_ + length_), 0, sizeof(T) * size_t(length - length_));
    }
    length_ = length;
  }
  void Free() { SetLength(0); }

  int32_t Length() const { return length_; }
  T* At(int32_t i) { return (i >= 0 && i < length_) ? &items_[i] : nullptr; }
  const T* At(int32_t i) const { return (i >= 0 && i < length_) ? &items_[i] : nullptr; }
  T Get(int32_t i) const { return (i >= 0 && i < length_) ? items_[i] : T{}; }
  void Set(int32_t i, const T& v) {
    if (i < 0) return;
    if (i >= length_) SetLength(i + 1);
    items_[i] = v;
  }
  int32_t Add(const T& v) {
    Set(length_, v);
    return length_ - 1;
  }
  T* Data() { return items_; }

 private:
  T* items_ = nullptr;
  int32_t length_ = 0;
};
