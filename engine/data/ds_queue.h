// Queues: first in, first out, over a block that grows at the tail and is moved back toward
// slot 0 by dequeues once the head has passed 16 slots and half the tail.
#pragma once

#include <cstdint>

#include "engine/core/value.h"
#include "engine/data/ds_table.h"

class CDS_Queue {
 public:
  CDS_Queue() = default;
  virtual ~CDS_Queue();
  CDS_Queue(const CDS_Queue&) = delete;
  CDS_Queue& operator=(const CDS_Queue&) = delete;

  void Enqueue(const Value* value);
  // The former head element (still in its slot until overwritten), or null when empty.
  Value* Dequeue();
  Value* Head() const { return head_ < tail_ ? &storage_[head_] : nullptr; }
  Value* Tail() const { return head_ < tail_ ? &storage_[tail_ - 1] : nullptr; }
  int32_t Size() const { return tail_ - head_; }
  bool Empty() const { return head_ == tail_; }
  int32_t HeadIndex() const { return head_; }
  int32_t TailIndex() const { return tail_; }
  // Every slot released; head, tail and capacity 0.
  void Clear();
  void Copy(const CDS_Queue& source);
  // The text form (header 201) carries every slot, those out of reach included.
  void WriteText(Value* result) const;
  bool ReadText(const char* text, bool legacy);
  // Calls visit(value) for every element from the head.
  template <class Visit>
  void ForEach(Visit visit) const {
    for (int32_t i = head_; i < tail_; ++i) visit(storage_[i]);
  }

 private:
  int32_t tail_ = 0;
  int32_t head_ = 0;
  int32_t capacity_ = 0;
  Value* storage_ = nullptr;
};

DsIdTable<CDS_Queue>& DsQueueTable();
void RegisterQueueFunctions();
CDS_Queue** GetDsQueueTable(int32_t* count);

// Entry points for other subsystems (game thread, or under the caller's own lock). A negative id
// does nothing; any other id that is not live gets the common failure.
int32_t DsQueueCreate();
// count items follow, each (double real, void* pointer): a pointer value when the pointer is
// not null, else the real.
void DsQueueEnqueue(int32_t id, int32_t count, ...);
// The head value into destination (released first), undefined when the queue is empty.
void DsQueueDequeue(int32_t id, Value* destination);
int32_t DsQueueSize(int32_t id);
void DsQueueClear(int32_t id);
