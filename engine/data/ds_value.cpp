// Value comparison and value records shared by the data-structure kinds.
#include "engine/data/ds_value.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include "engine/core/memory_manager.h"
#include "engine/data/ds_table.h"

namespace {

constexpr uint32_t kKindReal = uint32_t(ValueKind::Real);
constexpr uint32_t kKindString = uint32_t(ValueKind::String);
constexpr uint32_t kKindArray = uint32_t(ValueKind::Array);

double ToSingle(double x) { return Ds_ToSingle(x); }

int32_t Tolerant(double d, double precision) {
  d = ToSingle(d);
  if (precision > std::fabs(d)) return 0;
  return d < 0 ? -1 : 1;
}

// Truncation toward zero as the 64-bit comparisons take it; out of range saturates, NaN is 0.
int64_t TruncateToInt64(double x) {
  if (std::isnan(x)) return 0;
  // The literal rounds to 2^63 as a double, so any value at or above it saturates instead of
  // reaching an out-of-range cast.
  if (x >= 9223372036854775807.0) return INT64_MAX;
  if (x <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(x);
}

int32_t TruncateToInt32(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return INT32_MAX;
  if (x <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(x);
}

// Subtracts in unsigned arithmetic so the difference wraps instead of overflowing, then returns
// the sign of the wrapped result. For example, a = 5 and b = 3 give 2, so the result is 1.
int32_t SignOfWrapped64(int64_t a, int64_t b) {
  const auto d = static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
  return d == 0 ? 0 : (d > 0 ? 1 : -1);
}

int32_t SignOfWrapped32(int32_t a, int32_t b) {
  const auto d = static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
  return d == 0 ? 0 : (d > 0 ? 1 : -1);
}

bool IsRealOrBool(ValueKind k) { return k == ValueKind::Real || k == ValueKind::Bool; }

// A null array is written as a row count of 0 and reads back as an empty array. Each row is its
// length followed by its element records, and nested arrays recurse through DS_WriteValue.
void WriteArray(MemoryStream& stream, const RefArray* array) {
  if (!array) {
    stream.WriteInteger(0);
    return;
  }
  stream.WriteInteger(array->rowCount);
  for (int32_t r = 0; r < array->rowCount; ++r) {
    const ArrayRow& row = array->rows[r];
    stream.WriteInteger(row.length);
    for (int32_t c = 0; c < row.length; ++c) DS_WriteValue(stream, &row.values[c]);
  }
}

int64_t Remaining(const MemoryStream& stream) {
  // Clamped at 0, so a position past the end never yields a negative byte budget.
  const int64_t left = stream.GetSize() - stream.GetPosition();
  return left > 0 ? left : 0;
}

bool ReadValueAt(Value* destination, MemoryStream& stream, bool legacy, int32_t depth);

// An array record's rows; every count is checked against the bytes left (each element record is
// at least its 4-byte kind word), so a damaged count never asks for a large block.
bool ReadArray(Value* destination, MemoryStream& stream, int32_t depth) {
  // depth counts the enclosing arrays; refusing at kValueMaxNesting bounds the recursion that
  // nested array records cause.
  if (depth >= kValueMaxNesting) return false;
  const int32_t rowCount = stream.ReadInteger();
  if (rowCount < 0 || int64_t(rowCount) * 4 > Remaining(stream)) return false;
  // The array is attached to destination before any row is read, so a failure part way leaves it
  // reachable for the Ds_Release in ReadValueAt.
  RefArray* array = RefArray_New(destination);
  destination->arr = array;
  if (rowCount == 0) return true;
  array->rows = static_cast<ArrayRow*>(MEM_ALLOC(sizeof(ArrayRow) * size_t(rowCount), true));
  for (int32_t r = 0; r < rowCount; ++r) {
    const int32_t length = stream.ReadInteger();
    if (length < 0 || int64_t(length) * 4 > Remaining(stream)) return false;
    ArrayRow& row = array->rows[r];
    // rowCount grows one row at a time, before that row is filled, so a failed read leaves the
    // count naming only the rows that were reached.
    ++array->rowCount;
    if (length == 0) continue;
    row.values = static_cast<Value*>(MEM_ALLOC(sizeof(Value) * size_t(length), true));
    // Every slot is set undefined before length is published, so a release after a failure finds
    // only defined values.
    for (int32_t c = 0; c < length; ++c) row.values[c] = Value::MakeUndefined();
    row.length = length;
    for (int32_t c = 0; c < length; ++c) {
      if (!ReadValueAt(&row.values[c], stream, false, depth + 1)) return false;
      // Records are matched against the raw kind word, marks included, so a marked real never
      // equals kKindReal; ReadValueAt masks the kind with kValueKindMask to catch those.
      if (row.values[c].Is(ValueKind::Array) && row.values[c].arr) row.values[c].arr->owner = &row.values[c];
    }
  }
  return true;
}

void MakeStringFrom(Value* destination, char* text) {
  // Starts destination as a string with no payload before Value_MakeString. The text the stream
  // allocated is then freed, and a null text is read as empty.
  destination->kind = kKindString;
  destination->flags = 0;
  destination->str = nullptr;
  Value_MakeString(destination, text ? text : "");
  MemoryManager::Free(text);
}

bool ReadValueAt(Value* destination, MemoryStream& stream, bool legacy, int32_t depth) {
  // Releases what destination held first, so reading over a live value does not leak it.
  Ds_Release(destination, Value::MakeUndefined());
  const auto kind = static_cast<uint32_t>(stream.ReadInteger());
  destination->kind = kind;
  // Clears the payload, so kinds whose record carries nothing past the kind word read as zero.
  destination->i64 = 0;
  if (legacy) {
    // A legacy record holds a real and then a string after the kind word. The real is discarded,
    // and the value becomes a string whatever kind was read.
    stream.ReadReal();
    MakeStringFrom(destination, stream.ReadString());
    return true;
  }
  if (kind == kKindReal) {
    destination->real = stream.ReadReal();
  } else if (kind == kKindString) {
    MakeStringFrom(destination, stream.ReadString());
  } else if (kind == kKindArray) {
    if (!ReadArray(destination, stream, depth)) {
      Ds_Release(destination, Value::MakeUndefined());
      return false;
    }
  } else if ((kind & kValueKindMask) == kKindReal) {
    // A marked real: its record carries no id.
    destination->kind = kKindReal;
  }
  return true;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

int32_t CompareValuesOfKinds(const Value* a, const Value* b, double precision) {
  const ValueKind ka = a->Kind(), kb = b->Kind();
  if (IsRealOrBool(ka) && IsRealOrBool(kb)) return Tolerant(ToSingle(a->real) - ToSingle(b->real), precision);
  if (ka == ValueKind::Real && kb == ValueKind::Int32) return Tolerant(a->real - ToSingle(double(b->i32)), precision);
  if (ka == ValueKind::Int32 && kb == ValueKind::Real) return Tolerant(ToSingle(double(a->i32)) - b->real, precision);
  if (ka == ValueKind::Int32 && kb == ValueKind::Int32) return SignOfWrapped32(a->i32, b->i32);
  if (ka == ValueKind::Int32 && kb == ValueKind::Bool) return SignOfWrapped32(a->i32, TruncateToInt32(b->real));
  if (ka == ValueKind::Bool && kb == ValueKind::Int32) return SignOfWrapped32(TruncateToInt32(a->real), b->i32);
  if (IsRealOrBool(ka) && kb == ValueKind::Int64) return SignOfWrapped64(TruncateToInt64(a->real), b->i64);
  if (ka == ValueKind::Int64 && IsRealOrBool(kb)) return SignOfWrapped64(a->i64, TruncateToInt64(b->real));
  if (ka == ValueKind::Int32 && kb == ValueKind::Int64) return SignOfWrapped64(a->i32, b->i64);
  if (ka == ValueKind::Int64 && kb == ValueKind::Int32) return SignOfWrapped64(a->i64, b->i32);
  if (ka == ValueKind::Int64 && kb == ValueKind::Int64) return SignOfWrapped64(a->i64, b->i64);
  if (ka == ValueKind::String && kb == ValueKind::String) {
    if (!a->str || !b->str || !a->str->text || !b->str->text) return 1;
    const int c = std::strcmp(a->str->text, b->str->text);  // compares as unsigned bytes
    return c == 0 ? 0 : (c < 0 ? -1 : 1);
  }
  if (ka == ValueKind::Pointer && kb == ValueKind::Pointer) {
    const auto pa = reinterpret_cast<uintptr_t>(a->ptr), pb = reinterpret_cast<uintptr_t>(b->ptr);
    return pa == pb ? 0 : (pa < pb ? 1 : -1);
  }
  if (ka == ValueKind::Undefined && kb == ValueKind::Undefined) return 0;
  return ka == ValueKind::Real ? -1 : 1;
}

// A record is the kind word followed by a payload for real, string and array only; every other
// kind writes just the kind word.
void DS_WriteValue(MemoryStream& stream, const Value* value) {
  stream.WriteInteger(static_cast<int32_t>(value->kind));
  if (value->kind == kKindReal) {
    stream.WriteReal(value->real);
  } else if (value->kind == kKindString) {
    stream.WriteString(Value_GetStringText(value));
  } else if (value->kind == kKindArray) {
    WriteArray(stream, value->arr);
  }
}

bool DS_ReadValue(Value* destination, MemoryStream& stream, bool legacy) {
  return ReadValueAt(destination, stream, legacy, 0);
}

void Ds_SetHexResult(Value* result, MemoryStream& stream) {
  // ConvertToHex allocates the text; it is copied into result and then freed. When no text came
  // back, the result is an empty string.
  char* hex = nullptr;
  stream.ConvertToHex(&hex);
  Value_SetString(result, hex ? hex : "");
  MemoryManager::Free(hex);
}

void Ds_WriteTextForm(Value* result, std::initializer_list<int32_t> fields, const Value* values, int32_t count) {
  MemoryStream stream;
  // The fields come first, in the order given, then count value records. Ds_SetHexResult encodes
  // everything written.
  for (int32_t field : fields) stream.WriteInteger(field);
  for (int32_t i = 0; i < count; ++i) DS_WriteValue(stream, &values[i]);
  Ds_SetHexResult(result, stream);
}

DsTextReader::DsTextReader(const char* text) {
  // The text is checked before anything is decoded. A null text, an odd length or a non-hex
  // character leaves valid_ false and the stream empty, so ReadHeader fails.
  if (!text) return;
  const size_t length = std::strlen(text);
  if (length % 2 != 0) return;
  for (size_t i = 0; i < length; ++i)
    if (!IsHexDigit(text[i])) return;
  valid_ = true;
  stream_.ConvertFromHex(text);
  stream_.SetPosition(0);
}

bool DsTextReader::ReadHeader(int32_t header) { return valid_ && stream_.ReadInteger() == header; }

// Divides the remaining bytes instead of multiplying n, so a huge n cannot overflow. For example,
// 10 bytes left can hold at most 2 records.
bool DsTextReader::CanHold(int64_t n) const { return n >= 0 && n <= Remaining(stream_) / 4; }

bool DsValueBlock::Read(DsTextReader& reader, int32_t n, bool legacy) {
  // Earlier contents are released first, and n <= 0 leaves an empty block with success. After a
  // failure the values read so far stay in the block, counted by count, until Free or the
  // destructor releases them.
  Free();
  if (n <= 0) return true;
  values = Ds_ResizeStorage(nullptr, 0, n, Value::MakeUndefined());
  count = n;
  for (int32_t i = 0; i < n; ++i) {
    if (!reader.ReadValue(&values[i], legacy)) return false;
    // owner names the slot; if the block later moves, Ds_ReserveStorage repoints it.
    if (values[i].Is(ValueKind::Array) && values[i].arr) values[i].arr->owner = &values[i];
  }
  return true;
}

Value* DsValueBlock::Take() {
  // The caller now owns the values and must release them with their count; Free on this block no
  // longer touches them.
  Value* taken = values;
  values = nullptr;
  count = 0;
  return taken;
}

void DsValueBlock::Free() {
  Ds_FreeStorage(values, count);
  values = nullptr;
  count = 0;
}

void Ds_MoveValue(Value* destination, Value* source) {
  *destination = *source;
  if (destination->Is(ValueKind::Array) && destination->arr && destination->arr->owner == source)
    destination->arr->owner = destination;
}

void Ds_SwapValues(Value* a, Value* b) {
  // Through held, each value is moved twice, and an owned array's owner follows every step.
  if (a == b) return;
  Value held;
  Ds_MoveValue(&held, a);
  Ds_MoveValue(a, b);
  Ds_MoveValue(b, &held);
}

Value* Ds_ResizeStorage(Value* block, int32_t oldSize, int32_t newSize, const Value& fill) {
  Value* resized = Ds_ReserveStorage(block, oldSize, newSize);
  // Only slots from max(oldSize, 0) up to newSize get fill. For example, growing from 2 to 5 fills
  // slots 2, 3 and 4, and shrinking fills none.
  for (int32_t i = std::max(oldSize, 0); i < newSize; ++i) resized[i] = fill;
  return resized;
}

Value* Ds_ReserveStorage(Value* block, int32_t oldSize, int32_t newSize) {
  if (newSize < 0) newSize = 0;
  if (oldSize < 0) oldSize = 0;
  // Dropped slots are released before the realloc, because their contents go with the part of the
  // block that is cut off.
  for (int32_t i = newSize; i < oldSize; ++i) Ds_Release(&block[i], Value::MakeUndefined());
  // A size of 0 frees the block and returns null instead of calling realloc with zero bytes.
  if (newSize == 0) {
    std::free(block);
    return nullptr;
  }
  // realloc: a large block grows in place or by remapping, which the small growth steps of
  // lists need to stay linear.
  const auto oldBase = reinterpret_cast<uintptr_t>(block);
  auto* resized = static_cast<Value*>(std::realloc(static_cast<void*>(block), sizeof(Value) * size_t(newSize)));
  // On failure, OutOfMemoryHandler receives the byte count that was asked for.
  if (!resized) OutOfMemoryHandler(sizeof(Value) * size_t(newSize));
  // Only the surviving slots hold values whose owners may need repointing; new slots are unset.
  const int32_t kept = std::min(oldSize, newSize);
  // The old block is gone, so owners are compared by number. An array whose owner was old slot i
  // is repointed to slot i of the new block.
  if (reinterpret_cast<uintptr_t>(resized) != oldBase) {
    // Arrays owned by the moved values follow them.
    for (int32_t i = 0; i < kept; ++i) {
      Value& v = resized[i];
      if (v.Is(ValueKind::Array) && v.arr && reinterpret_cast<uintptr_t>(v.arr->owner) == oldBase + sizeof(Value) * size_t(i))
        v.arr->owner = &v;
    }
  }
  return resized;
}

void Ds_FreeStorage(Value* block, int32_t n) {
  // A null block does nothing; n must be the number of live values in it.
  if (!block) return;
  for (int32_t i = 0; i < n; ++i) Ds_Release(&block[i], Value::MakeUndefined());
  std::free(block);
}
