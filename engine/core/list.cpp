// The growable pointer list.
#include "engine/core/list.h"

#include "engine/core/memory_manager.h"

// Items start with room for kInitialCapacity pointers.
List::List()
    : items_(static_cast<void**>(MemoryManager::Alloc(sizeof(void*) * kInitialCapacity, "Platform/List", 50, true))),
      capacity_(kInitialCapacity),
      count_(0) {}

List::~List() { MemoryManager::Free(items_); }

// A linear search: a pointer already present returns its old index and is not added again.
int32_t List::AddUnique(void* item) {
  for (int32_t i = 0; i < count_; ++i)
    if (items_[i] == item) return i;
  if (count_ == capacity_) {
    // Doubling on a full list: the 33rd distinct pointer grows the capacity from 32 to 64.
    capacity_ *= 2;
    items_ = static_cast<void**>(
        MemoryManager::ReAlloc(items_, sizeof(void*) * size_t(capacity_), "Platform/MemoryManager", 74));
  }
  items_[count_] = item;
  return count_++;
}

bool List::Remove(const void* item) {
  for (int32_t i = 0; i < count_; ++i) {
    if (items_[i] != item) continue;
    // Later pointers shift down by one, keeping their order.
    for (int32_t k = i + 1; k < count_; ++k) items_[k - 1] = items_[k];
    --count_;
    return true;
  }
  return false;
}
