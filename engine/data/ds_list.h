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
    // Slots past the length never hold a reference, and a plain real holds none and names
    // nothing: a plain copy will do. It goes as the record's two 8-byte words: a caller that has
    // just written the value as its fields has them read back from its stores at once, where one
    // 16-byte read of two stores waits for both to reach the cache.
    if (length_ < capacity_ && value->kind == uint32_t(ValueKind::Real)) {
      Value& slot = storage_[length_++];
      slot.i64 = value->i64;
      slot.flags = value->flags;
      slot.kind = value->kind;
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
  // The element at i, else null. A mark goes on an element only through Mark.
  Value* GetItem(int32_t i) const { return i >= 0 && i < length_ ? &storage_[i] : nullptr; }
  // Adds the mark (kDsListMark or kDsMapMark) to element i's kind word; the element, else null.
  Value* Mark(int32_t i, uint32_t mark);
  int32_t Size() const { return length_; }
  bool Empty() const { return length_ == 0; }
  int32_t Capacity() const { return capacity_; }
  // The first position equal to value within the data-structure precision, else -1.
  int32_t FindIndex(const Value* value) const;
  // The insertion sort's order: ascending keeps equal elements in order, descending reverses
  // them.
  void Sort(bool ascending);
  void Shuffle();
  // Destroys the structures that marked elements name, then empties the list (storage kept); the
  // emptied slots hold undefined.
  void Clear();
  void Copy(const CDS_List& source);
  // The text form (header 301); a read refuses a wrong header or a damaged text.
  void WriteText(Value* result) const;
  bool ReadText(const char* text, bool legacy);
  bool Clearing() const { return clearing_; }

 private:
  void AddSlow(const Value* value);
  void Grow(int32_t capacity);
  // The end of the slots that hold their values: those from it up to the capacity read as real 0
  // but are written only when the list first reaches them, so that growth never passes over
  // them.
  int32_t WrittenEnd() const { return length_ > written_ ? length_ : written_; }
  // Writes real 0 into the unwritten slots below end (at most the capacity).
  void WriteUpTo(int32_t end);
  // Destroys what marked elements name and releases the elements, leaving the list empty; the
  // emptied slots are left undefined only when the list lives on (rewrite).
  void ReleaseElements(bool rewrite);
  void InsertionSort(bool ascending);

  int32_t length_ = 0;
  int32_t capacity_ = 0;
  int32_t allocated_ = 0;  // slots of the storage block, at least the capacity; those past it are unset
  int32_t written_ = 0;    // with the length, where the unwritten slots begin (see WrittenEnd)
  Value* storage_ = nullptr;
  // Every element is a plain real (kind word 0): none holds a reference, names a structure or
  // owns an array that has to follow the block, so that neither a move nor the end of the list
  // looks at them.
  bool plainReals_ = true;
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
