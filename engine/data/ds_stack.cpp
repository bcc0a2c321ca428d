// Stacks and their text form.
#include "engine/data/ds_stack.h"

#include "engine/core/function_table.h"
#include "engine/data/ds_value.h"

namespace {

// Table of live stacks, indexed by the ids handed to scripts.
DsIdTable<CDS_Stack> g_stacks;

constexpr int32_t kStackGrowth = 16;

CDS_Stack* LookupArg(Value* args) { return Ds_LookupArg(g_stacks, args); }

void ds_stack_create(Value& result, CInstance*, CInstance*, int, Value*) {
  result.SetReal(g_stacks.Allocate(new CDS_Stack()));
}
void ds_stack_destroy(Value&, CInstance*, CInstance*, int, Value* args) { Ds_DestroyLive(g_stacks, args); }
void ds_stack_clear(Value&, CInstance*, CInstance*, int, Value* args) {
  if (CDS_Stack* stack = LookupArg(args)) stack->Clear();
}
// Argument 0 is the destination and argument 1 the source, both read by GetArgInt32.
void ds_stack_copy(Value&, CInstance*, CInstance*, int, Value* args) {
  Ds_CopyBetween(g_stacks, GetArgInt32(args, 0), GetArgInt32(args, 1));
}
void ds_stack_size(Value& result, CInstance*, CInstance*, int, Value* args) { Ds_SizeResult(g_stacks, result, args, false); }
void ds_stack_empty(Value& result, CInstance*, CInstance*, int, Value* args) { Ds_SizeResult(g_stacks, result, args, true); }

// The lookup comes first, so a dead id is reported even with no value; a missing value reports the
// same failure. Values are pushed in order, so push(s, a, b) leaves b on top.
void ds_stack_push(Value&, CInstance*, CInstance*, int argc, Value* args) {
  CDS_Stack* stack = LookupArg(args);
  if (!stack) return;
  if (argc < 2) {
    Ds_ReportMissing();
    return;
  }
  for (int i = 1; i < argc; ++i) stack->Push(&args[i]);
}

// An empty stack leaves result as the caller passed it.
void ds_stack_pop(Value& result, CInstance*, CInstance*, int, Value* args) {
  CDS_Stack* stack = LookupArg(args);
  if (!stack) return;
  if (const Value* top = stack->Pop()) result.Assign(top);
}

void ds_stack_top(Value& result, CInstance*, CInstance*, int, Value* args) {
  CDS_Stack* stack = LookupArg(args);
  if (!stack) return;
  if (const Value* top = stack->Top()) result.Assign(top);
}

void ds_stack_write(Value& result, CInstance*, CInstance*, int, Value* args) {
  if (CDS_Stack* stack = LookupArg(args)) stack->WriteText(&result);
}

void ds_stack_read(Value&, CInstance*, CInstance*, int argc, Value* args) {
  CDS_Stack* stack = LookupArg(args);
  if (!stack) return;
  const char* text = GetArgString(args, 1);
  stack->ReadText(text, Ds_LegacyArg(argc, args));
}

}  // namespace

CDS_Stack::~CDS_Stack() { Clear(); }

// Grows to count plus 16 when full. Example: the 17th push on a capacity of 16 resizes to 32 and
// stores at slot 16.
void CDS_Stack::Push(const Value* value) {
  if (count_ >= capacity_) {
    storage_ = Ds_ResizeStorage(storage_, capacity_, count_ + kStackGrowth, Value::MakeUndefined());
    capacity_ = count_ + kStackGrowth;
  }
  storage_[count_].Assign(value);
  ++count_;
}

// The count drops before indexing; the slot keeps its value until a later Push or Clear reaches
// it.
Value* CDS_Stack::Pop() {
  if (count_ == 0) return nullptr;
  return &storage_[--count_];
}

void CDS_Stack::Clear() {
  // Popped values still sit in the slots above the count: they are released too.
  Ds_FreeStorage(storage_, capacity_);
  storage_ = nullptr;
  count_ = capacity_ = 0;
}

// Every slot up to the source's capacity is assigned, popped values above the count included.
void CDS_Stack::Copy(const CDS_Stack& source) {
  if (&source == this) return;
  storage_ = Ds_ResizeStorage(storage_, capacity_, source.capacity_, Value::MakeUndefined());
  capacity_ = source.capacity_;
  count_ = source.count_;
  for (int32_t i = 0; i < capacity_; ++i) storage_[i].Assign(&source.storage_[i]);
}

// Only the counted slots are written; popped values above the count are left out.
void CDS_Stack::WriteText(Value* result) const {
  Ds_WriteTextForm(result, {kDsStackHeader, count_}, storage_, count_);
}

// A wrong header or a damaged text returns false before Clear, leaving the stack as it was; after
// success the capacity equals the count.
bool CDS_Stack::ReadText(const char* text, bool legacy) {
  DsTextReader reader(text);
  if (!reader.ReadHeader(kDsStackHeader)) return false;
  const int32_t n = reader.ReadInteger();
  DsValueBlock block;
  if (!reader.CanHold(n) || !block.Read(reader, n, legacy)) return false;
  Clear();
  storage_ = block.Take();
  count_ = capacity_ = n;
  return true;
}

DsIdTable<CDS_Stack>& DsStackTable() { return g_stacks; }
CDS_Stack** GetDsStackTable(int32_t* count) { return g_stacks.Entries(count); }

// Push takes -1, a variable argument count; every other built-in has a fixed one.
void RegisterStackFunctions() {
  static const DsFunction kFunctions[] = {
      {"ds_stack_create", ds_stack_create, 0}, {"ds_stack_destroy", ds_stack_destroy, 1},
      {"ds_stack_clear", ds_stack_clear, 1},   {"ds_stack_copy", ds_stack_copy, 2},
      {"ds_stack_size", ds_stack_size, 1},     {"ds_stack_empty", ds_stack_empty, 1},
      {"ds_stack_push", ds_stack_push, -1},    {"ds_stack_pop", ds_stack_pop, 1},
      {"ds_stack_top", ds_stack_top, 1},       {"ds_stack_write", ds_stack_write, 1},
      {"ds_stack_read", ds_stack_read, 2},
  };
  Ds_AddFunctions(kFunctions);
}
