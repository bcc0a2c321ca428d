// Priority queues and their text form.
#include "engine/data/ds_priority.h"

#include "engine/core/function_table.h"
#include "engine/core/memory_stream.h"
#include "engine/data/ds_value.h"

namespace {

// Table of live priority queues; the id a script holds is the slot index that Allocate returned,
// so ds_priority_create hands out the first free slot.
DsIdTable<CDS_Priority> g_priorities;

// Both parallel arrays grow together by this many slots whenever the count reaches the value
// capacity.
constexpr int32_t kPriorityGrowth = 16;

CDS_Priority* LookupArg(Value* args) { return Ds_LookupArg(g_priorities, args); }

void ds_priority_create(Value& result, CInstance*, CInstance*, int, Value*) {
  result.SetReal(g_priorities.Allocate(new CDS_Priority()));
}
void ds_priority_destroy(Value&, CInstance*, CInstance*, int, Value* args) { Ds_DestroyLive(g_priorities, args); }
void ds_priority_clear(Value&, CInstance*, CInstance*, int, Value* args) {
  if (CDS_Priority* queue = LookupArg(args)) queue->Clear();
}
// Argument 0 is the destination and argument 1 the source; unless both are live, the common
// failure is reported and nothing is copied.
void ds_priority_copy(Value&, CInstance*, CInstance*, int, Value* args) {
  Ds_CopyBetween(g_priorities, GetArgInt32(args, 0), GetArgInt32(args, 1));
}
void ds_priority_size(Value& result, CInstance*, CInstance*, int, Value* args) {
  Ds_SizeResult(g_priorities, result, args, false);
}
void ds_priority_empty(Value& result, CInstance*, CInstance*, int, Value* args) {
  Ds_SizeResult(g_priorities, result, args, true);
}
void ds_priority_add(Value&, CInstance*, CInstance*, int, Value* args) {
  if (CDS_Priority* queue = LookupArg(args)) queue->Add(&args[1], &args[2]);
}
void ds_priority_change_priority(Value&, CInstance*, CInstance*, int, Value* args) {
  if (CDS_Priority* queue = LookupArg(args)) queue->ChangePriority(&args[1], &args[2]);
}
// When no entry holds the value, result is left as the caller passed it.
void ds_priority_find_priority(Value& result, CInstance*, CInstance*, int, Value* args) {
  CDS_Priority* queue = LookupArg(args);
  if (!queue) return;
  if (const Value* priority = queue->FindPriority(&args[1])) result.Assign(priority);
}
void ds_priority_delete_value(Value&, CInstance*, CInstance*, int, Value* args) {
  if (CDS_Priority* queue = LookupArg(args)) queue->DeleteValue(&args[1]);
}
// For an empty queue DeleteMin writes the real 0 into result, the same result a stored 0 would
// give.
void ds_priority_delete_min(Value& result, CInstance*, CInstance*, int, Value* args) {
  if (CDS_Priority* queue = LookupArg(args)) queue->DeleteMin(&result);
}
void ds_priority_delete_max(Value& result, CInstance*, CInstance*, int, Value* args) {
  if (CDS_Priority* queue = LookupArg(args)) queue->DeleteMax(&result);
}
void ds_priority_find_min(Value& result, CInstance*, CInstance*, int, Value* args) {
  CDS_Priority* queue = LookupArg(args);
  if (!queue) return;
  if (const Value* value = queue->FindMin()) result.Assign(value);
}
void ds_priority_find_max(Value& result, CInstance*, CInstance*, int, Value* args) {
  CDS_Priority* queue = LookupArg(args);
  if (!queue) return;
  if (const Value* value = queue->FindMax()) result.Assign(value);
}
// Unlike its siblings, the id is taken by Ds_RoundedId: 2.5 rounds to 2 and 3.5 to 4 (ties to
// even), and a number no id can be becomes -1 and the common failure.
void ds_priority_write(Value& result, CInstance*, CInstance*, int, Value* args) {
  if (CDS_Priority* queue = Ds_Lookup(g_priorities, Ds_RoundedId(&args[0]))) queue->WriteText(&result);
}
// Legacy reading is on only with a third argument that reads as true; ReadText's result is not
// passed on, and a refused text leaves the queue as it was.
void ds_priority_read(Value&, CInstance*, CInstance*, int argc, Value* args) {
  CDS_Priority* queue = LookupArg(args);
  if (!queue) return;
  const char* text = GetArgString(args, 1);
  queue->ReadText(text, argc == 3 && GetArgBool(args, 2));
}

}  // namespace

CDS_Priority::~CDS_Priority() { Clear(); }

// Releases every slot up to each capacity, not only the counted ones, then frees both blocks,
// leaving the queue as a new one.
void CDS_Priority::Clear() {
  Ds_FreeStorage(values_, valueCapacity_);
  Ds_FreeStorage(priorities_, priorityCapacity_);
  values_ = priorities_ = nullptr;
  count_ = 0;
  valueCapacity_ = priorityCapacity_ = 0;
}

// Both blocks take the source's capacities and every slot is assigned, those above the count
// included, so the copy keeps the same entry order and resolves ties the same way.
void CDS_Priority::Copy(const CDS_Priority& source) {
  if (&source == this) return;
  values_ = Ds_ResizeStorage(values_, valueCapacity_, source.valueCapacity_, Value::MakeUndefined());
  priorities_ = Ds_ResizeStorage(priorities_, priorityCapacity_, source.priorityCapacity_, Value::MakeUndefined());
  valueCapacity_ = source.valueCapacity_;
  priorityCapacity_ = source.priorityCapacity_;
  count_ = source.count_;
  for (int32_t i = 0; i < valueCapacity_; ++i) values_[i].Assign(&source.values_[i]);
  for (int32_t i = 0; i < priorityCapacity_; ++i) priorities_[i].Assign(&source.priorities_[i]);
}

// An entry lives at the same index in both arrays. Example: with 16 entries and capacity 16, the
// 17th add resizes both arrays to 32 and stores at index 16.
void CDS_Priority::Add(const Value* value, const Value* priority) {
  const auto n = int32_t(count_);
  if (n >= valueCapacity_) {
    values_ = Ds_ResizeStorage(values_, valueCapacity_, n + kPriorityGrowth, Value::MakeUndefined());
    priorities_ = Ds_ResizeStorage(priorities_, priorityCapacity_, n + kPriorityGrowth, Value::MakeUndefined());
    valueCapacity_ = priorityCapacity_ = n + kPriorityGrowth;
  }
  values_[n].Assign(value);
  priorities_[n].Assign(priority);
  ++count_;
}

// Scans from index 0 with CompareValues at DSPrecision, so values within the precision match and,
// among duplicates, the lowest index wins; -1 when none matches.
int32_t CDS_Priority::Find(const Value* value) const {
  for (int32_t i = 0; i < int32_t(count_); ++i)
    if (CompareValues(&values_[i], value, DSPrecision) == 0) return i;
  return -1;
}

void CDS_Priority::ChangePriority(const Value* value, const Value* priority) {
  const int32_t i = Find(value);
  if (i >= 0) priorities_[i].Assign(priority);
}

// Fills the gap with the last entry instead of shifting, so order changes: values [a,b,c] with
// index 0 removed become [c,b], which can change which of equal priorities Best picks. The
// moved-from last slots are reset to undefined.
void CDS_Priority::RemoveAt(int32_t i) {
  const int32_t last = int32_t(count_) - 1;
  Ds_Release(&values_[i], Value::MakeUndefined());
  Ds_Release(&priorities_[i], Value::MakeUndefined());
  if (i != last) {
    Ds_MoveValue(&values_[i], &values_[last]);
    Ds_MoveValue(&priorities_[i], &priorities_[last]);
    values_[last] = priorities_[last] = Value::MakeUndefined();
  }
  --count_;
}

void CDS_Priority::DeleteValue(const Value* value) {
  const int32_t i = Find(value);
  if (i >= 0) RemoveAt(i);
}

const Value* CDS_Priority::FindPriority(const Value* value) const {
  const int32_t i = Find(value);
  return i >= 0 ? &priorities_[i] : nullptr;
}

// Replaces the best only on a strict comparison, so the earliest of equal priorities stays.
// Example: priorities [3,1,1] with sign -1 give index 1. With no entries it returns 0, so callers
// check count_ first.
int32_t CDS_Priority::Best(int32_t sign) const {
  int32_t best = 0;
  for (int32_t i = 1; i < int32_t(count_); ++i)
    if (CompareValues(&priorities_[i], &priorities_[best], DSPrecision) * sign > 0) best = i;
  return best;
}

const Value* CDS_Priority::FindMin() const { return count_ ? &values_[Best(-1)] : nullptr; }
const Value* CDS_Priority::FindMax() const { return count_ ? &values_[Best(1)] : nullptr; }

// The value is assigned to out before RemoveAt, since the removal releases that slot and may
// overwrite it with the last entry.
void CDS_Priority::DeleteBest(int32_t sign, Value* out) {
  if (count_ == 0) {
    out->SetReal(0);
    return;
  }
  const int32_t best = Best(sign);
  out->Assign(&values_[best]);
  RemoveAt(best);
}

void CDS_Priority::DeleteMin(Value* out) { DeleteBest(-1, out); }
void CDS_Priority::DeleteMax(Value* out) { DeleteBest(1, out); }

// Writes the header and count as integers, then every priority and then every value in index
// order; Ds_SetHexResult turns the stream into the result.
void CDS_Priority::WriteText(Value* result) const {
  MemoryStream stream;
  stream.WriteInteger(kDsPriorityHeader);
  stream.WriteInteger(int32_t(count_));
  for (uint32_t i = 0; i < count_; ++i) DS_WriteValue(stream, &priorities_[i]);
  for (uint32_t i = 0; i < count_; ++i) DS_WriteValue(stream, &values_[i]);
  Ds_SetHexResult(result, stream);
}

// Both blocks are read before the queue is touched, so a wrong header, a short text or a bad value
// returns false with the old contents intact. The room check for 2n values is done in 64 bits so
// the doubling cannot overflow. After success each capacity equals the count, so the next Add
// grows.
bool CDS_Priority::ReadText(const char* text, bool legacy) {
  DsTextReader reader(text);
  if (!reader.ReadHeader(kDsPriorityHeader)) return false;
  const int32_t n = reader.ReadInteger();
  DsValueBlock priorities, values;
  if (!reader.CanHold(int64_t(n) * 2) || !priorities.Read(reader, n, legacy) || !values.Read(reader, n, legacy))
    return false;
  Clear();
  priorities_ = priorities.Take();
  values_ = values.Take();
  count_ = uint32_t(n);
  valueCapacity_ = priorityCapacity_ = n;
  return true;
}

DsIdTable<CDS_Priority>& DsPriorityTable() { return g_priorities; }
// The entries array and the count of slots handed out; freed slots show as null.
CDS_Priority** GetDsPriorityTable(int32_t* count) { return g_priorities.Entries(count); }

// Each built-in is registered with its fixed argument count, in table order.
void RegisterPriorityFunctions() {
  static const DsFunction kFunctions[] = {
      {"ds_priority_create", ds_priority_create, 0},
      {"ds_priority_destroy", ds_priority_destroy, 1},
      {"ds_priority_clear", ds_priority_clear, 1},
      {"ds_priority_copy", ds_priority_copy, 2},
      {"ds_priority_size", ds_priority_size, 1},
      {"ds_priority_empty", ds_priority_empty, 1},
      {"ds_priority_add", ds_priority_add, 3},
      {"ds_priority_change_priority", ds_priority_change_priority, 3},
      {"ds_priority_find_priority", ds_priority_find_priority, 2},
      {"ds_priority_delete_value", ds_priority_delete_value, 2},
      {"ds_priority_delete_min", ds_priority_delete_min, 1},
      {"ds_priority_find_min", ds_priority_find_min, 1},
      {"ds_priority_delete_max", ds_priority_delete_max, 1},
      {"ds_priority_find_max", ds_priority_find_max, 1},
      {"ds_priority_write", ds_priority_write, 1},
      {"ds_priority_read", ds_priority_read, 2},
  };
  Ds_AddFunctions(kFunctions);
}
