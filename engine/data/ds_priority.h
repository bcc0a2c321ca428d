// Priority queues: values with priorities in two parallel arrays, scanned linearly, so the
// first-added of equal priorities wins and a removal moves the last entry into the gap.
#pragma once

#include <cstdint>

#include "engine/core/value.h"
#include "engine/data/ds_table.h"

class CDS_Priority {
 public:
  CDS_Priority() = default;
  virtual ~CDS_Priority();
  CDS_Priority(const CDS_Priority&) = delete;
  CDS_Priority& operator=(const CDS_Priority&) = delete;

  void Clear();
  void Copy(const CDS_Priority& source);
  int32_t Size() const { return int32_t(count_); }
  bool Empty() const { return count_ == 0; }
  void Add(const Value* value, const Value* priority);
  // The first entry whose value equals value (data-structure precision) gets the priority.
  void ChangePriority(const Value* value, const Value* priority);
  void DeleteValue(const Value* value);
  // The priority of the first entry with the value, or null.
  const Value* FindPriority(const Value* value) const;
  const Value* FindMin() const;
  const Value* FindMax() const;
  // The removed value into out (released first); the real 0 when the queue is empty.
  void DeleteMin(Value* out);
  void DeleteMax(Value* out);
  // The text form (header 501): the priorities, then the values.
  void WriteText(Value* result) const;
  bool ReadText(const char* text, bool legacy);
  // Calls visit(value) for every entry's value and then its priority.
  template <class Visit>
  void ForEach(Visit visit) const {
    for (uint32_t i = 0; i < count_; ++i) {
      visit(values_[i]);
      visit(priorities_[i]);
    }
  }

 private:
  int32_t Find(const Value* value) const;
  // The entry of the smallest (sign -1) or largest (sign 1) priority, the earliest of equals.
  int32_t Best(int32_t sign) const;
  void RemoveAt(int32_t i);
  void DeleteBest(int32_t sign, Value* out);

  uint32_t count_ = 0;
  Value* values_ = nullptr;
  int32_t valueCapacity_ = 0;
  Value* priorities_ = nullptr;
  int32_t priorityCapacity_ = 0;
};

DsIdTable<CDS_Priority>& DsPriorityTable();
void RegisterPriorityFunctions();
CDS_Priority** GetDsPriorityTable(int32_t* count);
