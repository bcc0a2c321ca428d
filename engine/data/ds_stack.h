// Stacks: last in, first out, over a block that grows by 16 slots.
#pragma once

#include <cstdint>

#include "engine/core/value.h"
#include "engine/data/ds_table.h"

class CDS_Stack {
 public:
  CDS_Stack() = default;
  virtual ~CDS_Stack();
  CDS_Stack(const CDS_Stack&) = delete;
  CDS_Stack& operator=(const CDS_Stack&) = delete;

  void Push(const Value* value);
  // The former top (still in its slot until overwritten), or null when empty.
  Value* Pop();
  Value* Top() const { return count_ > 0 ? &storage_[count_ - 1] : nullptr; }
  int32_t Size() const { return count_; }
  bool Empty() const { return count_ == 0; }
  // Releases the elements and frees the storage.
  void Clear();
  void Copy(const CDS_Stack& source);
  // The text form (header 101); a read refuses a wrong header or a damaged text.
  void WriteText(Value* result) const;
  bool ReadText(const char* text, bool legacy);
  // Calls visit(value) for every element, bottom first.
  template <class Visit>
  void ForEach(Visit visit) const {
    for (int32_t i = 0; i < count_; ++i) visit(storage_[i]);
  }

 private:
  int32_t count_ = 0;
  int32_t capacity_ = 0;
  Value* storage_ = nullptr;
};

DsIdTable<CDS_Stack>& DsStackTable();
void RegisterStackFunctions();
// The table's entries for the debugger.
CDS_Stack** GetDsStackTable(int32_t* count);
