// Lists: the script-visible growable array of values. An element may carry a mark that makes
// the list own the nested list or map its real names.
#pragma once

#include <cstdint>

#include "engine/core/value.h"
#include "engine/data/ds_table.h"

class CDS_List {
 public:
  CDS_List() = default;
  ~CDS_List();
  CDS_List(const CDS_List&) = delete;
  CDS_List& operator=(const CDS_List&) = delete;

  // Appends a copy (a full list grows by max(capacity / 8, 16)).
  void Add(const Value* value) {
    // Slots past the length never hold a reference, and a real holds none: a plain copy will do.
    if (length_ < capacity_ && value->Is(ValueKind::Real)) {
      storage_[length_++] = *value;
      return;
    }
    AddSlow(value);
  }
  // 0 <= i <= length: the later elements move up and a copy goes to i; otherwise nothing.
  void Insert(int32_t i, const Value* value);
  // Stores a copy at i, extending the list when i is at or past its end; out (when given)
  // receives the element as it stood. Nothing for a negative i.
  void Set(int32_t i, const Value* value, Value* out);
  void Replace(int32_t i, const Value* value);
  // Removes element i; a structure its mark names stays alive.
  void Delete(int32_t i);
  Value* GetItem(int32_t i) const { return i >= 0 && i < length_ ? &storage_[i] : nullptr; }
  int32_t Size() const { return length_; }
  bool Empty() const { return length_ == 0; }
  int32_t Capacity() const { return capacity_; }
  // The first position equal to value within the data-structure precision, else -1.
  int32_t FindIndex(const Value* value) const;
  // The insertion sort's order: ascending keeps equal elements in order, descending reverses
  // them.
  void Sort(bool ascending);
  void Shuffle();
  // Destroys the structures that marked elements name, then empties the list (storage kept).
  void Clear();
  void Copy(const CDS_List& source);
  // The text form (header 301); a read refuses a wrong header or a damaged text.
  void WriteText(Value* result) const;
  bool ReadText(const char* text, bool legacy);
  bool Clearing() const { return clearing_; }

 private:
  void AddSlow(const Value* value);
  void Grow(int32_t capacity);
  void InsertionSort(bool ascending);

  int32_t length_ = 0;
  int32_t capacity_ = 0;
  int32_t allocated_ = 0;  // slots of the storage block, at least the capacity; those past it are unset
  Value* storage_ = nullptr;
  bool clearing_ = false;
};

DsIdTable<CDS_List>& DsListTable();
void RegisterListFunctions();

// Entry points for other subsystems and the compiled game (game thread).
int32_t DsListCreate();
void DsListClear(int32_t id);
void DsListAddInt64(int32_t id, int64_t value);
// Appends the map id as a real and marks it as a map the list owns.
void DsList_AddValue(int32_t listId, int32_t mapId);
