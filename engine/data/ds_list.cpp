// Lists: contiguous storage, amortised appends, the insertion sort's order found in O(n log n)
// time, shuffles drawn from the shared generator so that a seeded game replays them, and the hex
// text form.
#include "engine/data/ds_list.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/function_table.h"
#include "engine/core/random.h"
#include "engine/data/ds_value.h"

namespace {

DsIdTable<CDS_List> g_lists;

constexpr int32_t kInsertGrowth = 16;

CDS_List* LookupArg(Value* args) { return Ds_LookupArg(g_lists, args); }

// An element as the fast sort orders it: a number (its single-precision value, as the comparison
// takes reals) or a text, numbers first.
struct SortKey {
  float number;
  bool isText;
  const char* text;
  int32_t index;
};

bool KeyLess(const SortKey& a, const SortKey& b) {
  if (a.isText != b.isText) return b.isText;
  if (!a.isText) return a.number < b.number;
  return std::strcmp(a.text, b.text) < 0;
}

bool KeyEqual(const SortKey& a, const SortKey& b) {
  return a.isText == b.isText && (a.isText ? std::strcmp(a.text, b.text) == 0 : a.number == b.number);
}

// The keys of elements that the tolerant comparison may order as one total order: reals and bools
// that are finite in single precision, strings with a text, and reals (not bools) beside strings,
// which it always puts first. False for anything else.
bool MakeSortKeys(const Value* values, int32_t n, std::vector<SortKey>* keys) {
  keys->resize(size_t(n));
  bool bools = false, texts = false;
  for (int32_t i = 0; i < n; ++i) {
    const Value& v = values[i];
    SortKey& key = (*keys)[size_t(i)];
    key.index = i;
    switch (v.Kind()) {
      case ValueKind::Bool:
        bools = true;
        [[fallthrough]];
      case ValueKind::Real:
        if (!(std::fabs(v.real) <= double(FLT_MAX))) return false;
        key.number = static_cast<float>(v.real);
        key.isText = false;
        break;
      case ValueKind::String:
        if (!v.str || !v.str->text) return false;
        key.isText = true;
        key.text = v.str->text;
        texts = true;
        break;
      default:
        return false;
    }
  }
  return !(bools && texts);
}

// True when the comparison agrees with the keys on every neighbouring pair of the sorted keys:
// equal keys compare equal, others in order both ways. Reals within the precision of each other
// but not equal fail here; when every neighbouring pair passes, every pair of the list would (a
// difference only grows with the distance), so the comparison is the keys' total order.
bool ComparisonAgrees(const Value* values, const std::vector<SortKey>& keys) {
  for (size_t k = 1; k < keys.size(); ++k) {
    const Value* a = &values[keys[k - 1].index];
    const Value* b = &values[keys[k].index];
    const int32_t expected = KeyEqual(keys[k - 1], keys[k]) ? 0 : -1;
    if (CompareValues(a, b, DSPrecision) != expected || CompareValues(b, a, DSPrecision) != -expected) return false;
  }
  return true;
}

void ds_list_create(Value& result, CInstance*, CInstance*, int, Value*) {
  result.SetReal(g_lists.Allocate(new CDS_List()));
}

void ds_list_destroy(Value&, CInstance*, CInstance*, int, Value* args) { Ds_DestroyInTable(g_lists, args); }

void ds_list_clear(Value&, CInstance*, CInstance*, int, Value* args) {
  if (CDS_List* list = LookupArg(args)) list->Clear();
}

void ds_list_copy(Value&, CInstance*, CInstance*, int, Value* args) {
  Ds_CopyBetween(g_lists, GetArgInt32(args, 0), GetArgInt32(args, 1));
}

void ds_list_size(Value& result, CInstance*, CInstance*, int, Value* args) { Ds_SizeResult(g_lists, result, args, false); }

void ds_list_empty(Value& result, CInstance*, CInstance*, int, Value* args) { Ds_SizeResult(g_lists, result, args, true); }

void ds_list_add(Value&, CInstance*, CInstance*, int argc, Value* args) {
  CDS_List* list = LookupArg(args);
  if (!list) return;
  if (argc < 2) {
    Ds_ReportMissing();
    return;
  }
  for (int i = 1; i < argc; ++i) list->Add(&args[i]);
}

void ds_list_insert(Value&, CInstance*, CInstance*, int, Value* args) {
  if (CDS_List* list = LookupArg(args)) list->Insert(GetArgInt32(args, 1), &args[2]);
}

void ds_list_replace(Value&, CInstance*, CInstance*, int, Value* args) {
  if (CDS_List* list = LookupArg(args)) list->Replace(GetArgInt32(args, 1), &args[2]);
}

void ds_list_delete(Value&, CInstance*, CInstance*, int, Value* args) {
  if (CDS_List* list = LookupArg(args)) list->Delete(GetArgInt32(args, 1));
}

void ds_list_find_index(Value& result, CInstance*, CInstance*, int, Value* args) {
  if (CDS_List* list = LookupArg(args)) result.SetReal(list->FindIndex(&args[1]));
}

void ds_list_find_value(Value& result, CInstance*, CInstance*, int, Value* args) {
  CDS_List* list = LookupArg(args);
  if (!list) return;
  if (const Value* item = list->GetItem(GetArgInt32(args, 1))) Ds_HandOut(&result, item);
}

void MarkItem(Value& result, CDS_List* list, int32_t position, uint32_t mark) {
  if (!list) return;
  if (const Value* item = list->Mark(position, mark)) Ds_HandOut(&result, item);
}

void ds_list_mark_as_list(Value& result, CInstance*, CInstance*, int, Value* args) {
  MarkItem(result, Ds_Lookup(g_lists, Ds_RoundedId(&args[0])), GetArgInt32(args, 1), kDsListMark);
}

void ds_list_mark_as_map(Value& result, CInstance*, CInstance*, int, Value* args) {
  MarkItem(result, LookupArg(args), GetArgInt32(args, 1), kDsMapMark);
}

void ds_list_sort(Value&, CInstance*, CInstance*, int, Value* args) {
  if (CDS_List* list = LookupArg(args)) list->Sort(GetArgBool(args, 1));
}

void ds_list_shuffle(Value&, CInstance*, CInstance*, int, Value* args) {
  if (CDS_List* list = LookupArg(args)) list->Shuffle();
}

void ds_list_write(Value& result, CInstance*, CInstance*, int, Value* args) {
  if (CDS_List* list = LookupArg(args)) list->WriteText(&result);
}

void ds_list_read(Value&, CInstance*, CInstance*, int argc, Value* args) {
  CDS_List* list = LookupArg(args);
  if (!list) return;
  const char* text = GetArgString(args, 1);
  list->ReadText(text, Ds_LegacyArg(argc, args));
}

void ds_list_set(Value&, CInstance*, CInstance*, int, Value* args) {
  if (CDS_List* list = LookupArg(args)) list->Set(GetArgInt32(args, 1), &args[2], nullptr);
}

void ds_list_set_post(Value& result, CInstance*, CInstance*, int, Value* args) {
  if (CDS_List* list = LookupArg(args)) list->Set(GetArgInt32(args, 1), &args[2], &result);
}

void ds_list_set_pre(Value& result, CInstance*, CInstance*, int, Value* args) {
  CDS_List* list = Ds_Lookup(g_lists, Ds_RoundedId(&args[0]));
  if (!list) return;
  list->Set(GetArgInt32(args, 1), &args[2], nullptr);
  result.Assign(&args[2]);
}

}  // namespace

CDS_List::~CDS_List() {
  if (!plainReals_) ReleaseElements(false);
  // Released above; the slots past the length never hold a reference.
  Ds_FreeStorage(storage_, 0);
}

void CDS_List::Grow(int32_t capacity) {
  // The block itself at least doubles, so that a long run of appends moves each value a
  // bounded number of times whatever the capacity's steps; its slots past the capacity are
  // left untouched until the capacity reaches them, and those up to the capacity until the
  // list does (WrittenEnd).
  if (capacity > allocated_) {
    const int64_t wanted = std::max<int64_t>(capacity, int64_t(allocated_) * 2);
    const auto slots = int32_t(std::min<int64_t>(wanted, INT32_MAX));
    // Only elements may own an array that has to follow the block (the slots past the length
    // hold no reference), and plain reals own none.
    storage_ = Ds_ReserveStorage(storage_, plainReals_ ? 0 : length_, slots);
    allocated_ = slots;
  }
  capacity_ = capacity;
}

void CDS_List::WriteUpTo(int32_t end) {
  for (int32_t i = WrittenEnd(); i < end; ++i) storage_[i] = Value::MakeReal(0);
  written_ = std::max(written_, end);
}

void CDS_List::AddSlow(const Value* value) {
  if (length_ >= capacity_) Grow(length_ + std::max(capacity_ / 8, 16));
  if (value->kind != uint32_t(ValueKind::Real)) plainReals_ = false;
  // The slot at the length holds no reference (and may never have been written).
  if (value->Is(ValueKind::Real)) {
    storage_[length_] = *value;
  } else {
    storage_[length_] = Value::MakeUndefined();
    storage_[length_].Assign(value);
  }
  ++length_;
}

void CDS_List::Insert(int32_t i, const Value* value) {
  if (i < 0 || i > length_) return;
  if (length_ >= capacity_) Grow(length_ + kInsertGrowth);
  // The slot at the length holds no reference (and may never have been written): it is simply
  // written over.
  for (int32_t k = length_; k > i; --k) Ds_MoveValue(&storage_[k], &storage_[k - 1]);
  if (value->kind != uint32_t(ValueKind::Real)) plainReals_ = false;
  storage_[i] = Value::MakeUndefined();
  storage_[i].Assign(value);
  ++length_;
}

void CDS_List::Set(int32_t i, const Value* value, Value* out) {
  // A position no list can reach is refused rather than wrapping the length.
  if (i < 0 || i > INT32_MAX - 2 * kInsertGrowth) return;
  const int32_t length = std::max(length_, i + 1);
  if (length >= capacity_) Grow(length + kInsertGrowth);
  WriteUpTo(length);
  length_ = length;
  if (value->kind != uint32_t(ValueKind::Real)) plainReals_ = false;
  if (out) out->Assign(&storage_[i]);
  storage_[i].Assign(value);
}

void CDS_List::Replace(int32_t i, const Value* value) {
  if (Value* item = GetItem(i)) {
    if (value->kind != uint32_t(ValueKind::Real)) plainReals_ = false;
    item->Assign(value);
  }
}

Value* CDS_List::Mark(int32_t i, uint32_t mark) {
  Value* item = GetItem(i);
  if (!item) return nullptr;
  item->kind |= mark;
  plainReals_ = false;
  return item;
}

void CDS_List::Delete(int32_t i) {
  if (i < 0 || i >= length_) return;
  Ds_Release(&storage_[i], Value::MakeUndefined());
  for (int32_t k = i; k < length_ - 1; ++k) Ds_MoveValue(&storage_[k], &storage_[k + 1]);
  // The slot left behind holds real 0, as an unwritten one reads.
  storage_[length_ - 1] = Value::MakeReal(0);
  --length_;
}

int32_t CDS_List::FindIndex(const Value* value) const {
  for (int32_t i = 0; i < length_; ++i)
    if (CompareValues(&storage_[i], value, DSPrecision) == 0) return i;
  return -1;
}

void CDS_List::Sort(bool ascending) {
  // Where the comparison orders the elements consistently, a stable sort of their keys gives the
  // insertion sort's order: ascending keeps equal elements in order, and descending, which moves
  // an element past its equals, is the ascending order reversed.
  std::vector<SortKey> keys;
  if (length_ > 1 && MakeSortKeys(storage_, length_, &keys)) {
    std::stable_sort(keys.begin(), keys.end(), KeyLess);
    if (ComparisonAgrees(storage_, keys)) {
      if (!ascending) std::reverse(keys.begin(), keys.end());
      // Reals and strings only: the records move as they are (no array owner to follow).
      std::vector<Value> sorted(keys.size());
      for (size_t k = 0; k < keys.size(); ++k) sorted[k] = storage_[keys[k].index];
      std::copy(sorted.begin(), sorted.end(), storage_);
      return;
    }
  }
  InsertionSort(ascending);
}

void CDS_List::InsertionSort(bool ascending) {
  // The element moves left past every neighbour that compares as the order asks; the neighbours
  // shift up by one instead of being swapped one at a time.
  for (int32_t i = 1; i < length_; ++i) {
    int32_t j = i;
    while (j >= 1 && (CompareValues(&storage_[j - 1], &storage_[i], DSPrecision) > 0) == ascending) --j;
    if (j == i) continue;
    Value moving;
    Ds_MoveValue(&moving, &storage_[i]);
    for (int32_t k = i; k > j; --k) Ds_MoveValue(&storage_[k], &storage_[k - 1]);
    Ds_MoveValue(&storage_[j], &moving);
  }
}

void CDS_List::Shuffle() {
  const int64_t rounds = int64_t(length_) * 8;
  for (int64_t r = 0; r < rounds; ++r) {
    const int32_t a = Random_Int(length_);
    const int32_t b = Random_Int(length_);
    Ds_SwapValues(&storage_[a], &storage_[b]);
  }
}

void CDS_List::Clear() { ReleaseElements(true); }

void CDS_List::ReleaseElements(bool rewrite) {
  DsClearScope scope(&clearing_);
  for (int32_t i = 0; i < length_; ++i) {
    Value& item = storage_[i];
    // A plain real names nothing and holds nothing.
    if (item.kind != uint32_t(ValueKind::Real)) {
      Ds_DestroyMarked(&item);
      item.kind &= ~(kDsListMark | kDsMapMark);
      Ds_Release(&item, Value::MakeUndefined());
    } else if (rewrite) {
      item = Value::MakeUndefined();
    }
  }
  written_ = WrittenEnd();
  length_ = 0;
  plainReals_ = true;
}

void CDS_List::Copy(const CDS_List& source) {
  if (&source == this) return;
  // Only the slots that hold values are looked at, on either side; the source's others read as
  // real 0, and so do the slots this list gains.
  const int32_t held = WrittenEnd();
  storage_ = Ds_ResizeStorage(storage_, held, source.capacity_, Value::MakeReal(0));
  allocated_ = capacity_ = source.capacity_;
  length_ = source.length_;
  const int32_t copied = source.WrittenEnd();
  for (int32_t i = 0; i < copied; ++i) storage_[i].Assign(&source.storage_[i]);
  for (int32_t i = copied; i < std::min(held, capacity_); ++i) Ds_Release(&storage_[i], Value::MakeReal(0));
  written_ = capacity_;
  plainReals_ = source.plainReals_;
}

void CDS_List::WriteText(Value* result) const {
  Ds_WriteTextForm(result, {kDsListHeader, length_}, storage_, length_);
}

bool CDS_List::ReadText(const char* text, bool legacy) {
  DsTextReader reader(text);
  if (!reader.ReadHeader(kDsListHeader)) return false;
  const int32_t n = reader.ReadInteger();
  DsValueBlock block;
  if (!reader.CanHold(n) || !block.Read(reader, n, legacy)) return false;
  Clear();
  // Released by the clear; the slots past the length never hold a reference.
  Ds_FreeStorage(storage_, 0);
  storage_ = block.Take();
  length_ = capacity_ = allocated_ = written_ = n;
  plainReals_ = n == 0;
  return true;
}

DsIdTable<CDS_List>& DsListTable() { return g_lists; }

void RegisterListFunctions() {
  static const DsFunction kFunctions[] = {
      {"ds_list_create", ds_list_create, 0},
      {"ds_list_destroy", ds_list_destroy, 1},
      {"ds_list_clear", ds_list_clear, 1, true},
      {"ds_list_copy", ds_list_copy, 2},
      {"ds_list_size", ds_list_size, 1, true},
      {"ds_list_empty", ds_list_empty, 1},
      {"ds_list_add", ds_list_add, -1, true},
      {"ds_list_insert", ds_list_insert, 3},
      {"ds_list_replace", ds_list_replace, 3},
      {"ds_list_delete", ds_list_delete, 2, true},
      {"ds_list_find_index", ds_list_find_index, 2, true},
      {"ds_list_find_value", ds_list_find_value, 2, true},
      {"ds_list_mark_as_list", ds_list_mark_as_list, 2},
      {"ds_list_mark_as_map", ds_list_mark_as_map, 2},
      {"ds_list_sort", ds_list_sort, 2},
      {"ds_list_shuffle", ds_list_shuffle, 1},
      {"ds_list_write", ds_list_write, 1},
      {"ds_list_read", ds_list_read, 2},
      {"ds_list_set", ds_list_set, 3},
      {"ds_list_set_post", ds_list_set_post, 3},
      {"ds_list_set_pre", ds_list_set_pre, 3},
  };
  Ds_AddFunctions(kFunctions);
}

int32_t DsListCreate() { return g_lists.Allocate(new CDS_List()); }

void DsListClear(int32_t id) {
  if (CDS_List* list = Ds_Lookup(g_lists, id)) list->Clear();
}

void DsListAddInt64(int32_t id, int64_t value) {
  const Value item = Value::MakeInt64(value);
  if (CDS_List* list = Ds_Lookup(g_lists, id)) list->Add(&item);
}

void DsList_AddValue(int32_t listId, int32_t mapId) {
  CDS_List* list = Ds_Lookup(g_lists, listId);
  if (!list) return;
  const Value item = Value::MakeReal(mapId);
  list->Add(&item);
  list->Mark(list->Size() - 1, kDsMapMark);
}
