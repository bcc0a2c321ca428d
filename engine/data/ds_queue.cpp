// Queues, their compaction and text form, and the entry points through which other subsystems
// pass groups of values to the game thread.
#include "engine/data/ds_queue.h"

#include <cstdarg>

#include "engine/core/function_table.h"
#include "engine/data/ds_value.h"

namespace {

// Table of live queues, indexed by the ids handed to scripts and to the entry points at the end of
// this file.
DsIdTable<CDS_Queue> g_queues;

constexpr int32_t kQueueGrowth = 16;
// Dequeue compacts only once the head has passed this many slots and more than half the tail.
constexpr int32_t kCompactAfter = 16;

CDS_Queue* LookupArg(Value* args) { return Ds_LookupArg(g_queues, args); }

void ds_queue_create(Value& result, CInstance*, CInstance*, int, Value*) {
  result.SetReal(g_queues.Allocate(new CDS_Queue()));
}
void ds_queue_destroy(Value&, CInstance*, CInstance*, int, Value* args) { Ds_DestroyLive(g_queues, args); }
void ds_queue_clear(Value&, CInstance*, CInstance*, int, Value* args) {
  if (CDS_Queue* queue = LookupArg(args)) queue->Clear();
}
// The destination, argument 0, is read by GetArgInt32 while the source, argument 1, is rounded to
// the nearest integer.
void ds_queue_copy(Value&, CInstance*, CInstance*, int, Value* args) {
  Ds_CopyBetween(g_queues, GetArgInt32(args, 0), Ds_RoundedId(&args[1]));
}
void ds_queue_size(Value& result, CInstance*, CInstance*, int, Value* args) { Ds_SizeResult(g_queues, result, args, false); }
void ds_queue_empty(Value& result, CInstance*, CInstance*, int, Value* args) { Ds_SizeResult(g_queues, result, args, true); }

// With fewer than two arguments it returns before the lookup, so even a dead id reports nothing.
// Later arguments are enqueued in order: enqueue(q, a, b) puts a ahead of b.
void ds_queue_enqueue(Value&, CInstance*, CInstance*, int argc, Value* args) {
  if (argc < 2) return;
  CDS_Queue* queue = LookupArg(args);
  if (!queue) return;
  for (int i = 1; i < argc; ++i) queue->Enqueue(&args[i]);
}

void ds_queue_dequeue(Value& result, CInstance*, CInstance*, int, Value* args) {
  CDS_Queue* queue = LookupArg(args);
  if (!queue) return;
  // The pointer from Dequeue still holds the value because no slot is written between the dequeue
  // and this Assign.
  if (const Value* head = queue->Dequeue()) result.Assign(head);
}

void ds_queue_head(Value& result, CInstance*, CInstance*, int, Value* args) {
  CDS_Queue* queue = LookupArg(args);
  if (!queue) return;
  if (const Value* head = queue->Head()) result.Assign(head);
}

void ds_queue_tail(Value& result, CInstance*, CInstance*, int, Value* args) {
  CDS_Queue* queue = LookupArg(args);
  if (!queue) return;
  if (const Value* tail = queue->Tail()) result.Assign(tail);
}

void ds_queue_write(Value& result, CInstance*, CInstance*, int, Value* args) {
  if (CDS_Queue* queue = LookupArg(args)) queue->WriteText(&result);
}

void ds_queue_read(Value&, CInstance*, CInstance*, int argc, Value* args) {
  CDS_Queue* queue = LookupArg(args);
  if (!queue) return;
  const char* text = GetArgString(args, 1);
  queue->ReadText(text, Ds_LegacyArg(argc, args));
}

}  // namespace

// Clear releases each slot but keeps the block, which is then freed with no slots left to release.
CDS_Queue::~CDS_Queue() {
  Clear();
  Ds_FreeStorage(storage_, 0);
}

// Growth is measured from the tail, not the size: dequeued slots below the head still take room
// until a compaction. Example: tail 16, capacity 16 grows to 32.
void CDS_Queue::Enqueue(const Value* value) {
  if (tail_ >= capacity_) {
    storage_ = Ds_ResizeStorage(storage_, capacity_, tail_ + kQueueGrowth, Value::MakeUndefined());
    capacity_ = tail_ + kQueueGrowth;
  }
  storage_[tail_].Assign(value);
  ++tail_;
}

// Compaction example: the head moves from 16 to 17 with tail 30; 17 > 16 and 17 > 15, so the 13
// live values move to slots 0 to 12, the tail becomes 13 and the head 0.
Value* CDS_Queue::Dequeue() {
  if (head_ == tail_) return nullptr;
  Value* dequeued = &storage_[head_];
  ++head_;
  // Slots below the dequeued one are the only ones written, so it stays as it was.
  if (head_ > kCompactAfter && head_ > tail_ / 2) {
    for (int32_t i = 0; i < tail_ - head_; ++i) storage_[i].Assign(&storage_[head_ + i]);
    tail_ -= head_;
    head_ = 0;
  }
  return dequeued;
}

void CDS_Queue::Clear() {
  for (int32_t i = 0; i < capacity_; ++i) Ds_Release(&storage_[i], Value::MakeUndefined());
  tail_ = head_ = capacity_ = 0;
}

// Every slot is copied, including those below the head, along with the same head and tail, so the
// copy dequeues in the same order.
void CDS_Queue::Copy(const CDS_Queue& source) {
  if (&source == this) return;
  storage_ = Ds_ResizeStorage(storage_, capacity_, source.capacity_, Value::MakeUndefined());
  capacity_ = source.capacity_;
  tail_ = source.tail_;
  head_ = source.head_;
  for (int32_t i = 0; i < capacity_; ++i) storage_[i].Assign(&source.storage_[i]);
}

void CDS_Queue::WriteText(Value* result) const {
  Ds_WriteTextForm(result, {kDsQueueHeader, tail_, head_, capacity_}, storage_, capacity_);
}

// Reads tail, head and slot count in the order WriteText writes them.
bool CDS_Queue::ReadText(const char* text, bool legacy) {
  DsTextReader reader(text);
  if (!reader.ReadHeader(kDsQueueHeader)) return false;
  const int32_t tail = reader.ReadInteger();
  const int32_t head = reader.ReadInteger();
  const int32_t n = reader.ReadInteger();
  // Head and tail must lie in the storage, head first.
  if (head < 0 || head > tail || tail > n) return false;
  DsValueBlock block;
  if (!reader.CanHold(n) || !block.Read(reader, n, legacy)) return false;
  // Old contents are dropped only after the whole block has been read, so a refused text leaves
  // the queue unchanged.
  Clear();
  Ds_FreeStorage(storage_, 0);
  storage_ = block.Take();
  capacity_ = n;
  tail_ = tail;
  head_ = head;
  return true;
}

DsIdTable<CDS_Queue>& DsQueueTable() { return g_queues; }
CDS_Queue** GetDsQueueTable(int32_t* count) { return g_queues.Entries(count); }

void RegisterQueueFunctions() {
  static const DsFunction kFunctions[] = {
      {"ds_queue_create", ds_queue_create, 0},    {"ds_queue_destroy", ds_queue_destroy, 1},
      {"ds_queue_clear", ds_queue_clear, 1},      {"ds_queue_copy", ds_queue_copy, 2},
      {"ds_queue_size", ds_queue_size, 1},        {"ds_queue_empty", ds_queue_empty, 1},
      {"ds_queue_enqueue", ds_queue_enqueue, -1}, {"ds_queue_dequeue", ds_queue_dequeue, 1},
      {"ds_queue_head", ds_queue_head, 1},        {"ds_queue_tail", ds_queue_tail, 1},
      {"ds_queue_write", ds_queue_write, 1},      {"ds_queue_read", ds_queue_read, 2},
  };
  Ds_AddFunctions(kFunctions);
}

// Creates a queue like ds_queue_create, returning the id instead of setting a script result.
int32_t DsQueueCreate() { return g_queues.Allocate(new CDS_Queue()); }

// Each item is pulled as a double and then a pointer, so callers pass both for every item. Each
// goes through ds_queue_enqueue, so a non-live id reports the common failure once per item.
void DsQueueEnqueue(int32_t id, int32_t count, ...) {
  if (id < 0) return;
  va_list items;
  va_start(items, count);
  for (int32_t i = 0; i < count; ++i) {
    const double real = va_arg(items, double);
    void* pointer = va_arg(items, void*);
    Value args[2] = {Value::MakeReal(id), pointer ? Value::MakePointer(pointer) : Value::MakeReal(real)};
    Value result = Value::MakeUndefined();
    ds_queue_enqueue(result, nullptr, nullptr, 2, args);
  }
  va_end(items);
}

// Setting destination to undefined first means an empty queue, or a dead id, leaves it undefined
// rather than holding its old value.
void DsQueueDequeue(int32_t id, Value* destination) {
  if (id < 0) return;
  Value arg = Value::MakeReal(id);
  destination->SetUndefined();
  ds_queue_dequeue(*destination, nullptr, nullptr, 1, &arg);
}

// A negative id gives 0 silently; any other non-live id reports the common failure through
// Ds_Lookup and also gives 0.
int32_t DsQueueSize(int32_t id) {
  if (id < 0) return 0;
  CDS_Queue* queue = Ds_Lookup(g_queues, id);
  return queue ? queue->Size() : 0;
}

void DsQueueClear(int32_t id) {
  if (id < 0) return;
  if (CDS_Queue* queue = Ds_Lookup(g_queues, id)) queue->Clear();
}
