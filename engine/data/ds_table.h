// The data structures' id tables: one per kind, a new structure takes the first free slot, the
// table grows by 16 and never shrinks. Also what every kind shares: the common failure report,
// the nesting marks and the destruction of the structures that marks name.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/function_table.h"
#include "engine/core/value.h"

// The kinds, as ds_exists and the ds_type_* constants number them.
enum class DsKind : int32_t { Map = 1, List = 2, Stack = 3, Queue = 4, Grid = 5, Priority = 6 };

// Marks on the kind word of a real held in a list element or map value: the real is the id of a
// nested list (bit 30) or map (bit 31) that the holder owns.
constexpr uint32_t kDsListMark = 1u << 30;
constexpr uint32_t kDsMapMark = 1u << 31;
// Values handed to the script lose every flag bit of the kind word.
constexpr uint32_t kDsHandOutMask = kValueKindMask;

constexpr int32_t kDsTableGrowth = 16;

template <class T>
class DsIdTable {
 public:
  DsIdTable() = default;
  ~DsIdTable() { Reset(); }
  DsIdTable(const DsIdTable&) = delete;
  DsIdTable& operator=(const DsIdTable&) = delete;

  // Stores the container under the first free id (growing by 16 when every slot is used).
  int32_t Allocate(T* container) {
    for (int32_t id = 0; id < count_; ++id) {
      if (!entries_[id]) {
        entries_[id] = container;
        return id;
      }
    }
    if (count_ >= Capacity()) entries_.resize(size_t(count_) + kDsTableGrowth, nullptr);
    entries_[size_t(count_)] = container;
    return count_++;
  }
  // The container of a live id, else null.
  T* Get(int32_t id) const { return id >= 0 && id < count_ ? entries_[size_t(id)] : nullptr; }
  bool InRange(int32_t id) const { return id >= 0 && id < count_; }
  // Frees the slot and deletes its container; nothing for an id that is not live. The slot is
  // freed first so that marks leading back here find nothing to destroy.
  void Destroy(int32_t id) {
    T* container = Get(id);
    if (!container) return;
    entries_[size_t(id)] = nullptr;
    delete container;
  }
  // A destruction asked for by a mark: skipped while the container is itself being cleared (a
  // mark cycle leads back to it).
  void DestroyNested(int32_t id) {
    T* container = Get(id);
    if (container && !container->Clearing()) Destroy(id);
  }
  // The entries array and the number of slots handed out, for the debugger.
  T** Entries(int32_t* count) {
    if (count) *count = count_;
    return entries_.data();
  }
  int32_t Count() const { return count_; }
  int32_t Capacity() const { return int32_t(entries_.size()); }

  // Test hook: every container destroyed, the table empty.
  void Reset() {
    for (int32_t id = 0; id < count_; ++id) Destroy(id);
    entries_.clear();
    entries_.shrink_to_fit();
    count_ = 0;
  }

 private:
  std::vector<T*> entries_;
  int32_t count_ = 0;
};

// Sets a container's clearing flag for the length of a clear (see DestroyNested).
class DsClearScope {
 public:
  explicit DsClearScope(bool* flag) : flag_(flag), saved_(*flag) { *flag = true; }
  ~DsClearScope() { *flag_ = saved_; }
  DsClearScope(const DsClearScope&) = delete;
  DsClearScope& operator=(const DsClearScope&) = delete;

 private:
  bool* flag_;
  bool saved_;
};

// "Data structure with index does not exist.", non-fatal.
void Ds_ReportMissing();
// The container of a live id, else the common failure and null.
template <class T>
T* Ds_Lookup(const DsIdTable<T>& table, int32_t id) {
  T* container = table.Get(id);
  if (!container) Ds_ReportMissing();
  return container;
}
// The common frame of a built-in: argument 0 by GetArgInt32, then Ds_Lookup.
template <class T>
T* Ds_LookupArg(const DsIdTable<T>& table, Value* args) {
  return Ds_Lookup(table, GetArgInt32(args, 0));
}

// The shared frames of the built-ins every kind has, over any kind's table.
// Destroy that reports only an id outside the table (a freed slot is passed over).
template <class T>
void Ds_DestroyInTable(DsIdTable<T>& table, Value* args) {
  const int32_t id = GetArgInt32(args, 0);
  if (!table.InRange(id)) {
    Ds_ReportMissing();
    return;
  }
  table.Destroy(id);
}
// Destroy that reports every id that is not live.
template <class T>
void Ds_DestroyLive(DsIdTable<T>& table, Value* args) {
  if (Ds_LookupArg(table, args)) table.Destroy(GetArgInt32(args, 0));
}
// Copy from the source (argument 1) into the destination (argument 0); both must be live.
template <class T>
void Ds_CopyBetween(DsIdTable<T>& table, int32_t destinationId, int32_t sourceId) {
  T* destination = table.Get(destinationId);
  T* source = table.Get(sourceId);
  if (!destination || !source) {
    Ds_ReportMissing();
    return;
  }
  destination->Copy(*source);
}
// Size and empty of a live structure.
template <class T>
void Ds_SizeResult(DsIdTable<T>& table, Value& result, Value* args, bool empty) {
  if (T* container = Ds_LookupArg(table, args)) result.SetReal(empty ? (container->Empty() ? 1 : 0) : container->Size());
}

// The optional legacy argument of the read built-ins: argument 2, by GetArgInt32, above 0.
inline bool Ds_LegacyArg(int argc, Value* args) { return argc >= 3 && GetArgInt32(args, 2) > 0; }

// One row of the registration table.
struct DsFunction {
  const char* name;
  BuiltinHandler handler;
  int32_t argumentCount;
  bool readsArgumentsOnly = false;  // the handler never writes its arguments
};
// Adds the rows with flag 1, in order.
template <size_t N>
void Ds_AddFunctions(const DsFunction (&functions)[N]) {
  for (const DsFunction& f : functions) {
    const int32_t count = Function_Add(f.name, f.handler, f.argumentCount, true);
    if (f.readsArgumentsOnly) Function_SetReadsArgumentsOnly(count - 1);
  }
}
// The id as a few built-ins take it: the argument's number rounded to the nearest integer (ties
// to even), read without a kind check; -1 when it is no number an id can be.
int32_t Ds_RoundedId(const Value* arg);
// Destroys the nested list or map that a marked real names, when that id is live.
void Ds_DestroyMarked(const Value* value);
// A copy of value for the script: the top 8 bits of the kind word cleared.
void Ds_HandOut(Value* result, const Value* value);
// Test hook: every structure of every kind destroyed, every table empty, the precision and the
// grid check back to their start values.
void DataStructures_Reset();
