// Values, shared texts and shared two-dimensional arrays: the copy and release rules, element
// access with the owner rule, display text, conversions, equality, hashing and binary form.
#include "engine/core/value.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "engine/core/crc32.h"
#include "engine/core/memory_manager.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/data_services.h"
#include "engine/core/seams/object_runtime_services.h"
#include "engine/core/text.h"

// Module state ---------------------------------------------------------------

ArrayIndexErrorRecord ArrayIndexError = {0, 0, 0, 0, 0};
// This is the tolerance under which Value_Equals takes two reals as equal; Value_ResetState puts
// it back to the default.
double ValueEpsilon = 1e-10;
// DS_SetPrecision stores this as an absolute value.
double DSPrecision = 1e-8;

namespace {

constexpr double kDefaultEpsilon = 1e-10;
constexpr double kDefaultDsPrecision = 1e-8;
// This is the first size of the scratch block in TextBuilder::AppendValue; TextAppendGrow enlarges
// it as the text needs.
constexpr size_t kRenderBlockSize = 256;

// The display text visits each array and object once per outermost call.
struct DisplayVisits {
  // It rises on every Value_AppendText call, nested ones included.
  int64_t counter = 0;
  // This is the counter value at the start of the outermost call. An array marked below it has not
  // yet been shown in this call.
  int64_t generation = 0;
  // This is the nesting of Value_AppendText calls; a new generation starts only at depth 0.
  int32_t depth = 0;
};
DisplayVisits g_visits;

// Helpers ----------------------------------------------------------------------

bool IsArrayKind(const Value* v) { return v->Is(ValueKind::Array); }

// An index packs row * kArrayRowStride + column. Division truncates toward zero, so -1 gives row 0
// and column -1, which the callers reject.
int32_t RowOf(int32_t index) { return index / kArrayRowStride; }
int32_t ColumnOf(int32_t index) { return index % kArrayRowStride; }

// Truncation toward zero as the processor gives it: NaN and out-of-range values become the
// smallest integer instead of undefined behaviour.
int64_t TruncToInt64(double v) {
  // The bounds are plus and minus 2^63. The negated test also catches NaN, because every
  // comparison with NaN is false.
  if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(v);
}
int32_t TruncToInt32(double v) {
  // The lower bound is exclusive at -2147483649, so values such as -2147483648.5 still truncate to
  // INT32_MIN by the normal cast.
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Takes the counted reference of a copy without touching ownership.
void Retain(const Value* v) {
  // Only strings and arrays carry a count; every other kind copies bitwise.
  switch (v->Kind()) {
    case ValueKind::String:
      if (v->str) ++v->str->refCount;
      break;
    case ValueKind::Array:
      if (v->arr) ++v->arr->refCount;
      break;
    default:
      break;
  }
}

// Moves a retained value bitwise into dst; an array without owner takes dst as owner.
void Install(Value* dst, const Value& kept) {
  // The 64-bit payload carries whatever the kind uses, whether a real, a pointer or a record.
  dst->kind = kept.kind;
  dst->flags = kept.flags;
  dst->i64 = kept.i64;
  // An array that already has an owner keeps it. A later write through this copy then goes through
  // RefArray_Prepare and gets a copy of its own.
  if (dst->Is(ValueKind::Array) && dst->arr && !dst->arr->owner) dst->arr->owner = dst;
}

// Copies source into a value that holds nothing, by the copy rules.
void CopyInto(Value* dst, const Value* src) {
  // This must only be used on a dst that holds nothing, because whatever it held is overwritten
  // without release.
  Retain(src);
  Install(dst, *src);
}

// rowLength is -1 when the row itself is out of range; rowCount is 0 for a missing array.
void FillIndexError(const RefArray* array, int32_t row, int32_t column) {
  ArrayIndexError.failed = 1;
  ArrayIndexError.row = row;
  ArrayIndexError.column = column;
  ArrayIndexError.rowCount = array ? array->rowCount : 0;
  ArrayIndexError.rowLength =
      (array && row >= 0 && row < array->rowCount) ? array->rows[row].length : -1;
}

bool HoldsReference(const Value& v) { return v.NeedsRelease() && !v.Is(ValueKind::Real); }

void FreeArray(RefArray* array) {
  for (int32_t r = 0; r < array->rowCount; ++r) {
    ArrayRow& row = array->rows[r];
    // A row of plain values (reals, mostly) has nothing to release, and nothing can look at it
    // while it goes.
    if (std::any_of(row.values, row.values + row.length, HoldsReference)) {
      for (int32_t c = 0; c < row.length; ++c) {
        if (HoldsReference(row.values[c])) Value_Free(&row.values[c]);
        row.values[c] = Value::MakeUndefined();
      }
    }
    VM_Free(row.values);
  }
  VM_Free(array->rows);
  VM_Free(array);
}

// Makes *block (items of itemSize bytes) hold at least count items. Blocks double at least, so
// filling a row element by element costs linear time; the block's own size is the spare room,
// which stays zero bytes until an element is stored there (zero bytes are the real 0 that the
// elements a store skips over read as).
void GrowBlock(void** block, size_t itemSize, int32_t count, int line) {
  const size_t size = MemoryManager::BlockSize(*block), room = size / itemSize;
  if (size_t(count) <= room) return;
  const size_t grown = (2 * room > size_t(count) ? 2 * room : size_t(count)) * itemSize;
  auto* bigger = static_cast<char*>(MemoryManager::Alloc(grown, "Code_Main", line, false));
  if (size > 0) std::memcpy(bigger, *block, size);
  std::memset(bigger + size, 0, grown - size);
  MemoryManager::Free(*block);
  *block = bigger;
}

}  // namespace

Value* RefArray_GrowTo(RefArray* array, int32_t row, int32_t column) {
  if (row >= array->rowCount) {
    GrowBlock(reinterpret_cast<void**>(&array->rows), sizeof(ArrayRow), row + 1, 654);
    array->rowCount = row + 1;
  }
  ArrayRow& r = array->rows[row];
  if (column >= r.length) {
    GrowBlock(reinterpret_cast<void**>(&r.values), sizeof(Value), column + 1, 667);
    r.length = column + 1;
  }
  return &r.values[column];
}

namespace {

void AppendRaw(char** writePos, char** buffer, size_t* capacity, const char* text) {
  TextAppendGrow(writePos, buffer, capacity, text);
}

void AppendReal(char** writePos, char** buffer, size_t* capacity, double v) {
  char text[400];  // "%.2f" of the largest double needs 312 bytes
  if (std::isnan(v)) {
    std::snprintf(text, sizeof text, "NaN");
  } else if (v >= -9223372036854775808.0 && v < 9223372036854775808.0 &&
             static_cast<double>(static_cast<int64_t>(v)) == v) {
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(static_cast<int64_t>(v)));
  } else {
    std::snprintf(text, sizeof text, "%.2f", v);
  }
  AppendRaw(writePos, buffer, capacity, text);
}

void AppendArray(char** writePos, char** buffer, size_t* capacity, RefArray* array) {
  AppendRaw(writePos, buffer, capacity, "{ ");
  // A null array, or one already marked in this generation, prints as "{  }". For example, with
  // generation 10 the array is marked 10, and a nested reference to it fails 10 < 10.
  if (array && array->visitMark < g_visits.generation) {
    array->visitMark = g_visits.counter;
    for (int32_t r = 0; r < array->rowCount; ++r) {
      const ArrayRow& row = array->rows[r];
      AppendRaw(writePos, buffer, capacity, "{ ");
      for (int32_t c = 0; c < row.length; ++c) {
        if (c > 0) AppendRaw(writePos, buffer, capacity, ",");
        Value_AppendText(writePos, buffer, capacity, &row.values[c]);
      }
      // Every row, the last one included, is followed by " }, ".
      AppendRaw(writePos, buffer, capacity, " }, ");
    }
  }
  AppendRaw(writePos, buffer, capacity, " }");
}

void AppendObject(char** writePos, char** buffer, size_t* capacity, QXObjectBase* object, int64_t mark) {
  if (!object) {
    AppendRaw(writePos, buffer, capacity, "null");
    return;
  }
  ObjectRuntimeServices& runtime = ObjectRuntimeService();
  // A true answer from VisitObject ends this object's text with nothing appended.
  if (runtime.VisitObject(object, g_visits.generation, mark)) return;
  Value method = Value::MakeUnset();
  runtime.JS_GetProperty(object, &method, "toString");
  // Only a callable toString adds text, and only when its result is a string.
  if (runtime.JS_IsCallable(&method)) {
    Value result = Value::MakeUnset();
    runtime.JS_CallValue(object, &result, &method, 0, nullptr);
    if (result.kind == uint32_t(ValueKind::String)) AppendRaw(writePos, buffer, capacity, Value_GetStringText(&result));
    if (result.NeedsRelease()) Value_Free(&result);
  }
  if (method.NeedsRelease()) Value_Free(&method);
}

// The binary form's integers travel as reals of buffer type 6.
bool WriteInt(IBuffer* buffer, int32_t v) {
  const Value item = Value::MakeReal(v);
  return DataService().Buffer_Write(buffer, kBufferTypeS32, &item) == 0;
}

bool ReadInt(IBuffer* buffer, int32_t* out) {
  Value item = Value::MakeUndefined();
  if (DataService().Buffer_Read(buffer, kBufferTypeS32, &item) != 0) return false;
  // Non-real results and reals outside the int32 range fail, so 3e9 is rejected. The cast below
  // truncates, so 2.7 is read as 2.
  if (!item.Is(ValueKind::Real) || !(item.real >= INT32_MIN && item.real <= INT32_MAX)) {
    if (item.NeedsRelease()) Value_Free(&item);
    return false;
  }
  *out = static_cast<int32_t>(item.real);
  return true;
}

bool WriteValue(const Value* value, IBuffer* buffer, std::vector<const RefArray*>& path) {
  // The kind goes first as an integer. Kinds other than Real, String and Array write only this
  // word, so they are read back with their kind but without the payload written here.
  if (!WriteInt(buffer, static_cast<int32_t>(value->kind))) return false;
  switch (value->kind) {
    case uint32_t(ValueKind::Real):
      return DataService().Buffer_Write(buffer, kBufferTypeF64, value) == 0;
    case uint32_t(ValueKind::String): {
      // A value without text goes out as the one-byte text 0x04, as the buffer's text write does.
      const char* text = Value_GetStringText(value);
      Value item = Value::MakeUndefined();
      Value_MakeString(&item, text ? text : "\x04");
      const bool ok = DataService().Buffer_Write(buffer, kBufferTypeString, &item) == 0;
      Value_Free(&item);
      return ok;
    }
    case uint32_t(ValueKind::Array): {
      const RefArray* array = value->arr;
      // An array value without a record is written as an array without rows, so that the
      // reader, which always expects a row count, stays in step with the stream.
      if (!array) return WriteInt(buffer, 0);
      // An array inside itself has no finite form; too deep a nesting could not be read back.
      for (const RefArray* outer : path)
        if (outer == array) return false;
      // This matches ReadArray's depth >= kValueMaxNesting check, so anything written here can be
      // read back.
      if (int32_t(path.size()) >= kValueMaxNesting) return false;
      path.push_back(array);
      bool ok = WriteInt(buffer, array->rowCount);
      // The loop stops at the first failed write, and whatever was written before that stays in
      // the buffer.
      for (int32_t r = 0; ok && r < array->rowCount; ++r) {
        const ArrayRow& row = array->rows[r];
        ok = WriteInt(buffer, row.length);
        for (int32_t c = 0; ok && c < row.length; ++c) ok = WriteValue(&row.values[c], buffer, path);
      }
      // Popping lets sibling elements share one array; only a true cycle is refused.
      path.pop_back();
      return ok;
    }
    default:
      return true;
  }
}

bool ReadValue(Value* value, IBuffer* buffer, int32_t depth);

// Reads one row of length elements into a new value block; false (nothing kept) on failure.
bool ReadRow(ArrayRow* row, int32_t length, IBuffer* buffer, int32_t depth) {
  // Elements are gathered first so that a corrupt length costs no more memory than the data
  // actually present.
  std::vector<Value> elements;
  for (int32_t c = 0; c < length; ++c) {
    Value element = Value::MakeUndefined();
    const bool ok = ReadValue(&element, buffer, depth);
    if (!ok) {
      for (Value& e : elements) Value_Free(&e);
      return false;
    }
    elements.push_back(element);
  }
  // The row takes over the gathered elements bitwise; the vector is not released afterwards, so
  // ownership moves without extra counts.
  row->length = length;
  row->values = length ? static_cast<Value*>(MemoryManager::Alloc(size_t(length) * sizeof(Value), "Code_Main", 1770, true))
                       : nullptr;
  for (int32_t c = 0; c < length; ++c) {
    row->values[c] = elements[size_t(c)];
    // A freshly read nested array is held by this element alone.
    if (row->values[c].Is(ValueKind::Array) && row->values[c].arr) row->values[c].arr->owner = &row->values[c];
  }
  return true;
}

bool ReadArray(Value* value, IBuffer* buffer, int32_t depth) {
  // depth counts the enclosing arrays: the outermost array is read at 0 and its elements at depth
  // + 1.
  if (depth >= kValueMaxNesting) return false;
  int32_t rowCount = 0;
  if (!ReadInt(buffer, &rowCount) || rowCount < 0) return false;
  // value->arr is set before any row is read. On failure ReadValue's Value_Free then releases the
  // partly built array, whose refCount is 1.
  RefArray* array = RefArray_New(value);
  value->arr = array;
  // Rows are added as they arrive, so a corrupt count costs no more than the data present.
  for (int32_t r = 0; r < rowCount; ++r) {
    int32_t length = 0;
    if (!ReadInt(buffer, &length) || length < 0) return false;
    // Growing by one row at a time stays linear thanks to GrowBlock's growth by half again.
    GrowBlock(reinterpret_cast<void**>(&array->rows), sizeof(ArrayRow), array->rowCount + 1, 1764);
    if (!ReadRow(&array->rows[array->rowCount], length, buffer, depth + 1)) return false;
    ++array->rowCount;
  }
  return true;
}

bool ReadValue(Value* value, IBuffer* buffer, int32_t depth) {
  int32_t word = 0;
  if (!ReadInt(buffer, &word)) return false;
  *value = Value::MakeUndefined();
  // The kind comes straight from the stream. Only Real, String and Array read a payload; any other
  // word keeps its kind with nothing read.
  value->kind = static_cast<uint32_t>(word);
  bool ok = true;
  switch (value->kind) {
    case uint32_t(ValueKind::Real): {
      Value item = Value::MakeUndefined();
      ok = DataService().Buffer_Read(buffer, kBufferTypeF64, &item) == 0 && item.Is(ValueKind::Real);
      if (ok) value->real = item.real;
      if (item.NeedsRelease()) Value_Free(&item);
      break;
    }
    case uint32_t(ValueKind::String): {
      Value item = Value::MakeUndefined();
      ok = DataService().Buffer_Read(buffer, kBufferTypeString, &item) == 0 && item.Is(ValueKind::String);
      if (ok) {
        value->str = item.str;  // the read made a fresh record: take it over
      } else if (item.NeedsRelease()) {
        Value_Free(&item);
      }
      break;
    }
    case uint32_t(ValueKind::Array):
      ok = ReadArray(value, buffer, depth);
      break;
    default:
      break;
  }
  if (!ok) {
    // The failed value is released and reset, so the caller never holds a partial array.
    Value_Free(value);
    *value = Value::MakeUndefined();
  }
  return ok;
}

}  // namespace

// Value members ------------------------------------------------------------------

Value* Value::Assign(const Value* source) {
  if (this == source) return this;
  // Keep the source alive first: it may live inside what this value is about to release.
  const Value kept = *source;
  Retain(&kept);
  if (!Value_ReleaseInLine(this)) Value_Free(this);
  Install(this, kept);
  return this;
}


// No element is created here. A non-array yields the value itself after the error, and an index
// out of range yields null.
Value* Value::ArrayElement(int32_t index) {
  if (!IsArrayKind(this) || !arr) {
    RuntimeError("trying to index variable that is not an array");
    return this;
  }
  // The first holder to index an array that has no owner becomes its owner.
  if (!arr->owner) arr->owner = this;
  const int32_t row = RowOf(index), column = ColumnOf(index);
  if (row < 0 || row >= arr->rowCount) {
    RuntimeError("first index out of bounds request %d maximum size is %d", row, arr->rowCount);
    return nullptr;
  }
  const ArrayRow& r = arr->rows[row];
  if (column < 0 || column >= r.length) {
    RuntimeError("second index out of bounds request %d,%d maximum size is %d", row, column, r.length);
    return nullptr;
  }
  return &r.values[column];
}

// Release ------------------------------------------------------------------------

namespace {

// Arrays and owned pointers, kept out of line so that the string case, by far the most frequent,
// costs no more than its own release.
[[gnu::noinline]] void FreeNonString(Value* value) {
  // The count drops first. A value that owned the array gives up ownership, so the next holder to
  // index or copy it takes over.
  switch (value->Kind()) {
    case ValueKind::Array: {
      RefArray* array = value->arr;
      if (!array) break;
      --array->refCount;
      if (array->owner == value) array->owner = nullptr;
      if (array->refCount > 0) break;
      FreeArray(array);
      value->arr = nullptr;
      break;
    }
    case ValueKind::Pointer:
      // Only pointers flagged as owned are deleted; other pointers are left alone.
      if ((value->flags & kValueFlagOwned) && value->ptr) {
        delete static_cast<COwnedObject*>(value->ptr);
        value->ptr = nullptr;
      }
      break;
    default:
      break;
  }
}

}  // namespace

void Value_Free(Value* value) {
  if (value->Is(ValueKind::String)) {
    RefString* record = value->str;
    value->str = nullptr;  // first, so that the release is the last thing done
    if (record) record->Release();
    return;
  }
  if (value->Is(ValueKind::Array) || value->Is(ValueKind::Pointer)) FreeNonString(value);
}

// Strings --------------------------------------------------------------------------

RefString::RefString(const char* source) : text(nullptr), refCount(1), length(0) {
  size_t n = 0;
  // StringDuplicateLen gives both the copy and its byte count, so the length needs no second scan.
  text = StringDuplicateLen(source, &n);
  length = static_cast<int32_t>(n);
}

// A negative size is clamped to 0. The text has length + 1 bytes, with its first and last bytes
// set to zero.
RefString::RefString(int32_t size) : text(nullptr), refCount(1), length(size < 0 ? 0 : size) {
  text = static_cast<char*>(MemoryManager::Alloc(size_t(length) + 1, "Code_Main", 140, false));
  text[0] = 0;
  text[length] = 0;
}

RefString::~RefString() = default;

// A record made from bytes holds its text right after itself, in one memory block: strings are
// made per line read and per piece cut, and one allocation each costs half of two.
namespace {

// This is true only for records from MakeStringOfLength, whose text starts right after the record.
bool TextFollowsRecord(const RefString* record) {
  return record->text == reinterpret_cast<const char*>(record + 1);
}

// The record of a text of length bytes (and its terminator) in block, its text for the caller to
// fill.
RefString* StartStringRecord(void* block, int32_t length) {
  auto* made = static_cast<RefString*>(block);
  made->text = reinterpret_cast<char*>(made + 1);
  made->refCount = 1;
  made->length = length;
  made->text[length] = 0;
  return made;
}

size_t StringBlockSize(int32_t length) { return sizeof(RefString) + size_t(length) + 1; }

RefString* MakeStringOfLength(int32_t length) {
  return StartStringRecord(MemoryManager::AllocSmall(StringBlockSize(length)), length);
}

// Frees a record whose text was allocated apart (out of line: most records hold their text).
[[gnu::noinline]] void FreeRecordAndText(RefString* record) {
  MemoryManager::Free(record->text);
  record->text = nullptr;
  record->length = 0;
  record->Delete(1);
}

}  // namespace

void RefString::Release() {
  if (--refCount <= 0) Free();
}

void RefString::Free() {
  if (TextFollowsRecord(this)) return MemoryManager::FreeSmall(this);  // the record's destructor has nothing to do
  FreeRecordAndText(this);
}

void RefString::Delete(int32_t deleteFlags) {
  // Only bit 0 of deleteFlags frees anything.
  if (!(deleteFlags & 1)) return;
  if (TextFollowsRecord(this)) {
    MemoryManager::Free(this);  // the record's destructor has nothing to do
  } else {
    // Records made with new, through either constructor, go back through delete.
    delete this;
  }
}

RefString* RefString_ReleasePtr(RefString* refString) {
  if (refString) refString->Release();
  // Returning null lets callers write p = RefString_ReleasePtr(p).
  return nullptr;
}

bool Value_SetString(Value* value, const char* text) {
  if (value->NeedsRelease()) Value_Free(value);
  *value = Value::MakeUndefined();
  Value_MakeString(value, text);
  // This returns false when the nothrow allocation of the record failed.
  return value->str != nullptr;
}

Value* Value_MakeString(Value* value, const char* text) {
  value->kind = uint32_t(ValueKind::String);
  // The whole payload is zeroed before the pointer is stored, so no bits of an earlier real or
  // integer remain.
  value->i64 = 0;
  value->str = new (std::nothrow) RefString(text);
  return value;
}

namespace {

// Makes value a string over the record made.
void SetStringRecord(Value* value, RefString* made) {
  value->i64 = 0;
  value->flags = 0;
  value->kind = uint32_t(ValueKind::String);
  value->str = made;
}

// Value_SetStringBytes for a value that holds something to release, where the bytes may lie: they
// are copied first (out of line: a built-in's result arrives holding nothing).
[[gnu::noinline]] void SetStringBytesReleasing(Value* value, const char* bytes, int32_t length) {
  RefString* made = MakeStringOfLength(length);
  if (length > 0) std::memcpy(made->text, bytes, size_t(length));
  Value_Free(value);
  SetStringRecord(value, made);
}

// Value_SetStringBytes for a value that holds nothing, with a block that is not one the thread
// kept (out of line, so that the usual way makes no call but the copy).
[[gnu::noinline]] void SetStringBytesInFreshBlock(Value* value, const char* bytes, int32_t length) {
  RefString* made = MakeStringOfLength(length);
  SetStringRecord(value, made);
  if (length > 0) std::memcpy(made->text, bytes, size_t(length));
}

// Value_MakeStringBytes with the length cut to a string's limit: one pass, a kept block taken in
// line, only the terminator written before the copy.
[[gnu::always_inline]] inline void MakeStringBytes(Value* value, const char* bytes, int32_t n) {
  void* block = MemoryManager::TakeKeptBlock(StringBlockSize(n));
  if (!block) [[unlikely]]
    return SetStringBytesInFreshBlock(value, bytes, n);
  RefString* made = StartStringRecord(block, n);
  SetStringRecord(value, made);
  if (n > 0) std::memcpy(made->text, bytes, size_t(n));
}

int32_t StringLength(size_t length) { return int32_t(std::min<size_t>(length, INT32_MAX)); }

}  // namespace

void Value_SetStringBytes(Value* value, const char* bytes, size_t length) {
  if (value->NeedsRelease()) [[unlikely]]  // a real too, which releases nothing
    return SetStringBytesReleasing(value, bytes, StringLength(length));
  MakeStringBytes(value, bytes, StringLength(length));
}

void Value_MakeStringBytes(Value* value, const char* bytes, size_t length) {
  MakeStringBytes(value, bytes, StringLength(length));
}

const char* Value_GetStringText(const Value* value) {
  if (!value->Is(ValueKind::String) || !value->str) return nullptr;
  return value->str->text;
}

size_t RefString_TextLength(const RefString* record) {
  // Only the append makes a record with room past its text; its text is a C string throughout.
  if (TextFollowsRecord(record) && record->length >= 0 &&
      MemoryManager::BlockSize(record) > sizeof(RefString) + size_t(record->length) + 1)
    return size_t(record->length);
  return record->text ? std::strlen(record->text) : 0;
}

RefString* RefString_AppendInPlace(RefString* record, size_t length, const char* bytes, size_t count) {
  // Room past the text is what the block holds beyond record, text and terminator.
  constexpr size_t kLimit = size_t(INT32_MAX) - sizeof(RefString) - 1;
  if (length > kLimit || count > kLimit - length) return nullptr;
  const size_t total = length + count;
  if (!TextFollowsRecord(record) || MemoryManager::BlockSize(record) < sizeof(RefString) + total + 1) {
    const size_t room = std::min(total + total / 2, kLimit);
    auto* grown = static_cast<RefString*>(MemoryManager::Alloc(sizeof(RefString) + room + 1, "Code_Main", 140, false));
    grown->text = reinterpret_cast<char*>(grown + 1);
    grown->refCount = record->refCount;
    if (length > 0) std::memcpy(grown->text, record->text, length);
    record->Free();
    record = grown;
  }
  if (count > 0) std::memcpy(record->text + length, bytes, count);
  record->text[total] = 0;
  record->length = int32_t(total);
  return record;
}

// Arrays ----------------------------------------------------------------------------

RefArray* RefArray_New(Value* owner) {
  // refCount 1 stands for the owner passed in, which may be null.
  auto* array = static_cast<RefArray*>(MemoryManager::Alloc(sizeof(RefArray), "Code_Main", 398, true));
  array->refCount = 1;
  array->owner = owner;
  return array;
}

bool Value_GetArrayElement(Value* out, Value* source, int32_t index) {
  // For the whole value, the source claims ownership first, so the copy in out is the one that
  // later copies on write.
  if (index == kArrayWholeValue) {
    if (IsArrayKind(source) && source->arr && !source->arr->owner) source->arr->owner = source;
    out->Assign(source);
    return true;
  }
  // Indexing a non-array reports an error but still copies the source and returns true.
  if (!IsArrayKind(source)) {
    RuntimeError("trying to index a variable which is not an array");
    out->Assign(source);
    return true;
  }
  RefArray* array = source->arr;
  if (array && !array->owner) array->owner = source;
  const int32_t row = RowOf(index), column = ColumnOf(index);
  // For example, with 2 rows and row 5, the record gets rowCount 2 and rowLength -1. out becomes
  // the real 0 and false is returned.
  if (!array || row < 0 || row >= array->rowCount || column < 0 || column >= array->rows[row].length) {
    FillIndexError(array, row, column);
    if (out->NeedsRelease()) Value_Free(out);
    out->kind = uint32_t(ValueKind::Real);
    out->flags = 0;
    out->real = 0.0;
    return false;
  }
  out->Assign(&array->rows[row].values[column]);
  return true;
}

void Value_SetArrayElement(Value* destination, Value* source, int32_t index) {
  if (index == kArrayWholeValue) {
    if (IsArrayKind(destination) && IsArrayKind(source) && source->arr && !source->arr->owner)
      source->arr->owner = source;
    destination->Assign(source);
    return;
  }
  // Keep the source alive: it may be an element of the array that is copied or grown below.
  Value kept = *source;
  Retain(&kept);
  // A non-array destination is released and turned into an array. Its owned flag is cleared so
  // that the later release never deletes the array through it.
  if (!IsArrayKind(destination)) {
    if (destination->NeedsRelease()) Value_Free(destination);
    destination->flags &= ~kValueFlagOwned;
    destination->kind = uint32_t(ValueKind::Array);
    destination->i64 = 0;
  }
  if (!destination->arr) {
    destination->arr = RefArray_New(destination);
  } else {
    // A shared array is copied here unless this value owns it.
    RefArray_Prepare(destination);
  }
  if (!destination->arr->owner) destination->arr->owner = destination;
  // A negative row or column stores nothing and leaves only the error record.
  RefArray_Grow(destination, &kept, index);
  // This releases the extra reference taken above; RefArray_Grow has already retained its own
  // copy.
  if (kept.NeedsRelease()) Value_Free(&kept);
}

Value* Value_ArrayElementForWrite(Value* value, int32_t index) {
  if (!IsArrayKind(value) || !value->arr) {
    if (value->NeedsRelease()) Value_Free(value);
    value->flags = 0;
    value->kind = uint32_t(ValueKind::Array);
    value->i64 = 0;
    value->arr = RefArray_New(value);
  } else {
    RefArray_Prepare(value);
  }
  const int32_t row = RowOf(index), column = ColumnOf(index);
  if (row < 0 || column < 0) {
    FillIndexError(value->arr, row, column);
    return nullptr;
  }
  return RefArray_GrowTo(value->arr, row, column);
}

void RefArray_Prepare(Value* value) {
  RefArray* array = value->arr;
  // This is the owner rule. If A owns an array and B = A, refCount is 2: writing through B gives B
  // its own copy and drops the count to 1, while writing through A changes the shared array, which
  // B still sees.
  if (!array || array->owner == value || array->refCount == 1) return;
  value->arr = RefArray_CopyForOwner(array, value);
  --array->refCount;
}

RefArray* RefArray_CopyForOwner(RefArray* array, Value* owner) {
  if (!array) return nullptr;
  // The copy belongs to owner. Each element is retained, so nested strings and arrays are shared
  // and not duplicated.
  RefArray* copy = RefArray_New(owner);
  copy->rowCount = array->rowCount;
  if (array->rowCount > 0) {
    copy->rows = static_cast<ArrayRow*>(
        MemoryManager::Alloc(size_t(array->rowCount) * sizeof(ArrayRow), "Code_Main", 461, true));
  }
  for (int32_t r = 0; r < array->rowCount; ++r) {
    const ArrayRow& from = array->rows[r];
    ArrayRow& to = copy->rows[r];
    to.length = from.length;
    if (from.length <= 0) continue;
    to.values = static_cast<Value*>(MemoryManager::Alloc(size_t(from.length) * sizeof(Value), "Code_Main", 476, true));
    for (int32_t c = 0; c < from.length; ++c) CopyInto(&to.values[c], &from.values[c]);
  }
  return copy;
}

bool RefArray_Grow(Value* value, const Value* source, int32_t index) {
  const int32_t row = RowOf(index), column = ColumnOf(index);
  if (row < 0 || column < 0) {
    FillIndexError(value->arr, row, column);
    return false;
  }
  if (!value->arr) return false;
  // Kept before growing: the source may be an element that the growth moves.
  const Value kept = *source;
  Retain(&kept);
  Value* element = RefArray_GrowTo(value->arr, row, column);
  if (element->NeedsRelease()) Value_Free(element);
  Install(element, kept);
  return true;
}

// Display text ------------------------------------------------------------------------

void Value_AppendText(char** writePos, char** buffer, size_t* capacity, const Value* value) {
  // Every call takes a fresh mark; only an outermost call, at depth 0, starts a new generation.
  const int64_t mark = ++g_visits.counter;
  if (g_visits.depth == 0) g_visits.generation = mark;
  ++g_visits.depth;
  char text[64];
  switch (value->Kind()) {
    case ValueKind::Real:
      AppendReal(writePos, buffer, capacity, value->real);
      break;
    case ValueKind::String:
      if (const char* s = Value_GetStringText(value)) AppendRaw(writePos, buffer, capacity, s);
      break;
    case ValueKind::Array:
      AppendArray(writePos, buffer, capacity, value->arr);
      break;
    case ValueKind::Pointer:
      // Pointers print as 16 upper-case hex digits.
      std::snprintf(text, sizeof text, "%016" PRIXPTR, reinterpret_cast<uintptr_t>(value->ptr));
      AppendRaw(writePos, buffer, capacity, text);
      break;
    case ValueKind::Undefined:
      AppendRaw(writePos, buffer, capacity, "undefined");
      break;
    case ValueKind::Object:
      AppendObject(writePos, buffer, capacity, value->obj, mark);
      break;
    case ValueKind::Int32:
      std::snprintf(text, sizeof text, "%d", value->i32);
      AppendRaw(writePos, buffer, capacity, text);
      break;
    case ValueKind::Int64:
      std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value->i64));
      AppendRaw(writePos, buffer, capacity, text);
      break;
    case ValueKind::Bool:
      // Bools are stored in the real field; any nonzero value prints as "1".
      AppendRaw(writePos, buffer, capacity, value->real == 0.0 ? "0" : "1");
      break;
    default:
      break;
  }
  --g_visits.depth;
}

void TextBuilder::AppendValue(const Value* value) {
  size_t blockSize = kRenderBlockSize;
  char* block = static_cast<char*>(MemoryManager::Alloc(blockSize, "Code_Main", 2270, true));
  char* end = block;
  Value_AppendText(&end, &block, &blockSize, value);
  const int32_t rendered = static_cast<int32_t>(end - block);
  const int32_t needed = rendered + 1;
  // When space runs short, the capacity grows to 1.5 times its size, or to 1.5 times length +
  // needed if that is still short. For example, capacity 20, length 15 and 10 rendered bytes need
  // 11, have 4, and grow to 30.
  if (capacity - length - 1 < needed) {
    int32_t grown = (capacity ? capacity : needed) * 3 / 2;
    if (grown - length - 1 < needed) grown = (length + needed) * 3 / 2;
    char* bigger = static_cast<char*>(MemoryManager::Alloc(size_t(grown), "Code_Main", 2290, true));
    if (text) std::memcpy(bigger, text, size_t(length));
    MemoryManager::Free(text);
    text = bigger;
    capacity = grown;
  }
  std::memcpy(text + length, block, size_t(rendered));
  length += rendered;
  // The text stays zero-terminated after every append.
  text[length] = 0;
  MemoryManager::Free(block);
}

void TextBuilder::Free() {
  MemoryManager::Free(text);
  text = nullptr;
  capacity = 0;
  length = 0;
}

// Conversions -----------------------------------------------------------------------------

double Value_ToReal(const Value* value) {
  switch (value->Kind()) {
    case ValueKind::Real:
      return value->real;
    case ValueKind::String: {
      const char* text = Value_GetStringText(value);
      // atof gives 0 for text that does not start with a number.
      return text ? std::atof(text) : 0.0;
    }
    case ValueKind::Pointer:
      return static_cast<double>(reinterpret_cast<intptr_t>(value->ptr));
    case ValueKind::Int32:
      return value->i32;
    case ValueKind::Int64: {
      const double d = static_cast<double>(value->i64);
      // The int64 is converted back to test for loss. 2^53 + 1 becomes 2^53, which raises the
      // error but still returns the rounded value.
      if (TruncToInt64(d) != value->i64)
        RuntimeError("%s conversion results in loss of data", RuntimeError_BuiltinName());
      return d;
    }
    default:
      RuntimeError("%s argument incorrect type", RuntimeError_BuiltinName());
      return 0.0;
  }
}

void* Value_ToPointer(const Value* value) {
  switch (value->Kind()) {
    case ValueKind::Real:
      return reinterpret_cast<void*>(static_cast<intptr_t>(TruncToInt64(value->real)));
    case ValueKind::String: {
      const char* text = Value_GetStringText(value);
      // A string is read as a pointer in hex, the reverse of the display text's pointer form.
      return reinterpret_cast<void*>(static_cast<intptr_t>(text ? std::strtoll(text, nullptr, 16) : 0));
    }
    case ValueKind::Pointer:
      return value->ptr;
    case ValueKind::Int32:
      return reinterpret_cast<void*>(static_cast<intptr_t>(value->i32));
    case ValueKind::Int64:
      return reinterpret_cast<void*>(static_cast<intptr_t>(value->i64));
    default:
      RuntimeError("%s argument incorrect type", RuntimeError_BuiltinName());
      return nullptr;
  }
}

int64_t Value_ToInt64(const Value* value) {
  switch (value->Kind()) {
    case ValueKind::Real:
      return TruncToInt64(value->real);
    case ValueKind::String: {
      const char* text = Value_GetStringText(value);
      return text ? std::strtoll(text, nullptr, 10) : 0;
    }
    case ValueKind::Pointer:
      return static_cast<int64_t>(reinterpret_cast<intptr_t>(value->ptr));
    case ValueKind::Int32:
      return value->i32;
    case ValueKind::Int64:
      return value->i64;
    default:
      RuntimeError("%s argument incorrect type", RuntimeError_BuiltinName());
      return 0;
  }
}

// Comparison and hashing -------------------------------------------------------------------

bool Value_Equals(const Value* a, const Value* b) {
  if (a->Kind() != b->Kind()) return false;
  switch (a->Kind()) {
    case ValueKind::Real:
      // Reals within ValueEpsilon compare equal, so 1.0 and 1.0 + 5e-11 match.
      return std::fabs(a->real - b->real) <= ValueEpsilon;
    case ValueKind::String: {
      if (a->str == b->str) return true;
      if (!a->str || !b->str) return false;
      // A record made from a null text equals only another such record.
      if (!a->str->text || !b->str->text) return !a->str->text && !b->str->text;
      return std::strcmp(a->str->text, b->str->text) == 0;
    }
    case ValueKind::Undefined:
      return true;
    case ValueKind::Array:
      if (a->arr == b->arr) return true;
      // Distinct records compare equal only when they share the same rows block, never by their
      // contents.
      return a->arr && b->arr && a->arr->rows == b->arr->rows;
    case ValueKind::Pointer:
    case ValueKind::Object:
      // Pointers and objects compare by the address in the payload.
      return a->ptr == b->ptr;
    case ValueKind::Int32:
      return a->i32 == b->i32;
    case ValueKind::Int64:
      return a->i64 == b->i64;
    default:
      return false;
  }
}

int32_t Value_Hash(const Value* value) {
  switch (value->Kind()) {
    case ValueKind::Real:
      // Reals hash by truncation, so 3.7 hashes to 3, and 2.9999999999 and 3.0 compare equal yet
      // hash to 2 and 3.
      return TruncToInt32(value->real);
    case ValueKind::String: {
      const char* text = Value_GetStringText(value);
      if (!text) return 0;
      return static_cast<int32_t>(CRC32_String(text));
    }
    case ValueKind::Array:
      // Arrays hash by their rows block, as Value_Equals compares them.
      return value->arr ? static_cast<int32_t>(reinterpret_cast<uintptr_t>(value->arr->rows)) : 0;
    case ValueKind::Undefined:
      return 0;
    default:
      // Every other kind hashes its low 32 payload bits.
      return value->i32;
  }
}

// Binary form -----------------------------------------------------------------------------

bool Value_WriteToBuffer(const Value* value, IBuffer* buffer) {
  // path holds the arrays being written around the current element, so cycles can be found.
  std::vector<const RefArray*> path;
  return WriteValue(value, buffer, path);
}

bool Value_ReadFromBuffer(Value* value, IBuffer* buffer) {
  *value = Value::MakeUndefined();
  return ReadValue(value, buffer, 0);
}

bool IBuffer_WriteInt64(IBuffer* buffer, uint32_t low, uint32_t high) {
  // The two halves are combined as high << 32 | low; high 1 and low 2 give 0x100000002.
  const Value item = Value::MakeInt64(static_cast<int64_t>((uint64_t(high) << 32) | low));
  return DataService().Buffer_Write(buffer, kBufferTypeU64, &item) == 0;
}

// Tolerance and state ------------------------------------------------------------------------

void DS_SetPrecision(double x) { DSPrecision = std::fabs(x); }

void Value_ResetState() {
  // This restores the index error record, both tolerances and the display visit state to their
  // starting values.
  ArrayIndexError = {0, 0, 0, 0, 0};
  ValueEpsilon = kDefaultEpsilon;
  DSPrecision = kDefaultDsPrecision;
  g_visits = DisplayVisits{};
}
