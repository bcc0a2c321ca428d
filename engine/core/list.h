// A growable list of borrowed pointers, kept small: the with-statement's instances and the
// per-batch change lists.
#pragma once

#include <cstdint>

class List {
 public:
  static constexpr int32_t kInitialCapacity = 32;

  List();  // capacity 32, cleared items
  ~List();
  List(const List&) = delete;
  List& operator=(const List&) = delete;

  // Index of the pointer, appending it when absent; the capacity doubles when full.
  int32_t AddUnique(void* item);
  // Takes the pointer out, keeping the order of the others; false when absent.
  bool Remove(const void* item);
  void Clear() { count_ = 0; }

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  void* operator[](int32_t i) const { return items_[i]; }
  void** begin() const { return items_; }
  void** end() const { return items_ + count_; }

 private:
  void** items_;
  int32_t capacity_;
  int32_t count_;
};
