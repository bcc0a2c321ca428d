// What every data-structure kind shares about values: the tolerant three-way comparison, and the
// value record with its hexadecimal framing from which the text forms are built.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "engine/core/memory_stream.h"
#include "engine/core/value.h"

// Header numbers of the text forms.
constexpr int32_t kDsStackHeader = 101;
constexpr int32_t kDsQueueHeader = 201;
constexpr int32_t kDsListHeader = 301;
constexpr int32_t kDsPriorityHeader = 501;
constexpr int32_t kDsGridHeader = 601;

// A double rounded to single precision; beyond the float range it becomes an infinity rather
// than an undefined conversion.
inline double Ds_ToSingle(double x) {
  if (std::isfinite(x) && std::fabs(x) > double(FLT_MAX)) return std::copysign(INFINITY, x);
  return double(static_cast<float>(x));
}

// Two reals compared as CompareValues compares them: in single precision, equal within precision.
inline int32_t Ds_CompareReals(double a, double b, double precision) {
  const double d = Ds_ToSingle(Ds_ToSingle(a) - Ds_ToSingle(b));
  if (precision > std::fabs(d)) return 0;
  return d < 0 ? -1 : 1;
}

// CompareValues for any pair of kinds.
int32_t CompareValuesOfKinds(const Value* a, const Value* b, double precision);

// -1, 0 or 1: a sorts before, with, or after b; reals within precision are equal. Two reals, the
// most common pair, are compared in line.
inline int32_t CompareValues(const Value* a, const Value* b, double precision) {
  if (a->Is(ValueKind::Real) && b->Is(ValueKind::Real)) return Ds_CompareReals(a->real, b->real, precision);
  return CompareValuesOfKinds(a, b, precision);
}

// Appends the value record of value.
void DS_WriteValue(MemoryStream& stream, const Value* value);
// Releases destination and reads one record into it (legacy records when asked). Missing bytes
// read as zeros; false, with destination undefined, when the record claims more elements than
// the stream can still hold or nests arrays too deeply. A real that carries a mark comes back as
// a plain real 0: the record never holds the id, so no clear may act on it.
bool DS_ReadValue(Value* destination, MemoryStream& stream, bool legacy);

// The bytes before the stream's position as a string value of upper-case hex.
void Ds_SetHexResult(Value* result, MemoryStream& stream);
// A text form of the common shape: the 32-bit fields (header first), then count value records.
void Ds_WriteTextForm(Value* result, std::initializer_list<int32_t> fields, const Value* values, int32_t count);

// A text form being read: the hex text decoded at once, then checked field by field.
class DsTextReader {
 public:
  // Decodes text; Valid() is false for an odd length or a character that is no hex digit.
  explicit DsTextReader(const char* text);
  bool Valid() const { return valid_; }
  // True when the text is valid and begins with the header.
  bool ReadHeader(int32_t header);
  int32_t ReadInteger() { return stream_.ReadInteger(); }
  // True when n records (at least 4 bytes each) can still be there; false for a negative n.
  bool CanHold(int64_t n) const;
  bool ReadValue(Value* destination, bool legacy) { return DS_ReadValue(destination, stream_, legacy); }

 private:
  MemoryStream stream_;
  bool valid_ = false;
};

// A block of values read from a text form before they replace a structure's content, so that a
// damaged text leaves the structure as it was. Releases whatever is left in it.
struct DsValueBlock {
  Value* values = nullptr;
  int32_t count = 0;

  DsValueBlock() = default;
  DsValueBlock(const DsValueBlock&) = delete;
  DsValueBlock& operator=(const DsValueBlock&) = delete;
  ~DsValueBlock() { Free(); }
  // Reads n records (the caller checked that they fit); false when one was refused.
  bool Read(DsTextReader& reader, int32_t n, bool legacy);
  // Hands the values over (the block is empty afterwards).
  Value* Take();
  void Free();
};

// Moves a value record bitwise; an array that named the old place as its owner follows it.
void Ds_MoveValue(Value* destination, Value* source);
void Ds_SwapValues(Value* a, Value* b);

// Storage blocks of values (C heap, so that growth can happen in place): resizes block from
// oldSize to newSize slots, moving the values as they are; new slots get fill, dropped slots are
// released. Null for size 0.
Value* Ds_ResizeStorage(Value* block, int32_t oldSize, int32_t newSize, const Value& fill);
// As Ds_ResizeStorage, leaving the new slots unset for a caller that fills them as it uses them.
Value* Ds_ReserveStorage(Value* block, int32_t oldSize, int32_t newSize);
// Releases n values and frees the block.
void Ds_FreeStorage(Value* block, int32_t n);
// Releases a value and leaves it as given.
inline void Ds_Release(Value* value, const Value& now) {
  if (value->NeedsRelease()) Value_Free(value);
  *value = now;
}
