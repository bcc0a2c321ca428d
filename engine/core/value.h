// The tagged script value that every subsystem and the compiled game pass around, with its
// reference-counted texts and two-dimensional arrays: copy, release, element access with
// copy-on-write, display text, conversions, equality, hashing and the binary form.
#pragma once

#include <cstddef>
#include <cstdint>

class IBuffer;
class QXObjectBase;
struct RefArray;
struct RefString;

// The kind is the low 24 bits of a value's kind word; the top 8 bits travel with the word.
enum class ValueKind : uint32_t {
  Real = 0,
  String = 1,
  Array = 2,
  Pointer = 3,
  Vec3 = 4,
  Undefined = 5,
  Object = 6,
  Int32 = 7,
  Vec4 = 8,
  Matrix = 9,
  Int64 = 10,
  Accessor = 11,
  Null = 12,
  Bool = 13,
  Iterator = 14,
  Unset = 0xffffff,
};

constexpr uint32_t kValueKindMask = 0x00ffffffu;
// A pointer value with this flag owns the COwnedObject it points to.
constexpr uint32_t kValueFlagOwned = 8;
// Array indexes: row * 32000 + column; this index stands for the whole value.
constexpr int32_t kArrayRowStride = 32000;
constexpr int32_t kArrayWholeValue = INT32_MIN;

// Base of the objects that a pointer value may own: deleted when that value is released.
class COwnedObject {
 public:
  virtual ~COwnedObject() = default;
};

struct Value {
  union {
    double real;      // real, bool
    int32_t i32;      // int32 (low 4 bytes)
    int64_t i64;      // int64
    void* ptr;        // pointer, iterator
    RefString* str;   // string (may be null)
    RefArray* arr;    // array (may be null)
    QXObjectBase* obj;  // object (may be null)
  };
  uint32_t flags;
  uint32_t kind;  // the whole kind word

  ValueKind Kind() const { return static_cast<ValueKind>(kind & kValueKindMask); }
  bool Is(ValueKind k) const { return Kind() == k; }
  // Kinds 0 to 3 hold something that a release gives back.
  bool NeedsRelease() const { return (kind & kValueKindMask) <= 3; }

  // Releases what the value holds, then takes a counted copy of source (an array without owner
  // gets this value as owner). Safe when source lives inside what this value releases.
  Value* Assign(const Value* source);
  // The element at index for reading in place; raises a runtime error and gives null when the
  // index is outside the array, or this value itself when it is not an array. The pointer stays
  // valid until the array grows or is released.
  Value* ArrayElement(int32_t index);

  // Plain values that hold no reference (no release of the old content).
  static Value MakeReal(double v) { return Value{{.real = v}, 0, uint32_t(ValueKind::Real)}; }
  static Value MakeInt32(int32_t v) { return Value{{.i64 = v}, 0, uint32_t(ValueKind::Int32)}; }
  static Value MakeInt64(int64_t v) { return Value{{.i64 = v}, 0, uint32_t(ValueKind::Int64)}; }
  static Value MakeBool(bool v) { return Value{{.real = v ? 1.0 : 0.0}, 0, uint32_t(ValueKind::Bool)}; }
  static Value MakePointer(void* p) { return Value{{.ptr = p}, 0, uint32_t(ValueKind::Pointer)}; }
  static Value MakeUndefined() { return Value{{.i64 = 0}, 0, uint32_t(ValueKind::Undefined)}; }
  static Value MakeUnset() { return Value{{.i64 = 0}, 0, uint32_t(ValueKind::Unset)}; }

  // Release, then become the real v / undefined (flags 0).
  void SetReal(double v);
  void SetUndefined();
};
static_assert(sizeof(Value) == 16, "Value is a 16-byte record");
static_assert(sizeof(void*) == 8, "the payload holds a full 64-bit pointer");
static_assert(offsetof(Value, flags) == 8 && offsetof(Value, kind) == 12);

// A shared text: {text, reference count, byte length}. Made with count 1, freed with its text
// when the count reaches zero.
struct RefString {
  char* text;
  int32_t refCount;
  int32_t length;

  explicit RefString(const char* text);  // copies text (null gives a null text)
  explicit RefString(int32_t length);    // a block of length + 1 bytes for the caller to fill
  void Release();
  // The deleting step of a record whose count has reached zero (lowest bit of flags: free it).
  void Delete(int32_t flags);
  // Frees the record with its text (its count has reached zero).
  void Free();

 private:
  ~RefString();
};

struct ArrayRow {
  int32_t length;
  Value* values;  // null while length is 0
};

// A shared two-dimensional array. The owner is the one value that writes it in place even
// while it is shared; any other writer first takes its own copy.
struct RefArray {
  int32_t refCount;
  ArrayRow* rows;  // rowCount rows, null while there are none
  Value* owner;
  int64_t visitMark;  // used only by the display text
  int32_t rowCount;
};

// Written when an element access fails; read and cleared by the caller that reports it.
struct ArrayIndexErrorRecord {
  uint8_t failed;
  int32_t row;
  int32_t column;
  int32_t rowCount;   // 0 when the value was not an array
  int32_t rowLength;  // -1 when the row does not exist
};
extern ArrayIndexErrorRecord ArrayIndexError;

// Tolerance of real equality (math_set_epsilon) and of the data-structure comparisons.
extern double ValueEpsilon;
extern double DSPrecision;
void DS_SetPrecision(double x);

// Copy and release ------------------------------------------------------------
// Releases a string or array reference or deletes an owned object; leaves the kind word, so a
// caller that keeps the value overwrites it or sets it undefined at once.
void Value_Free(Value* value);

// Releases what value holds when that needs no call: nothing (a real, undefined, any kind that
// holds no reference) or a string whose record another value holds too (counted down). True when
// done, and the caller then overwrites the value; false, with nothing changed, for anything that
// Value_Free must release.
inline bool Value_ReleaseInLine(Value* value) {
  if (value->Is(ValueKind::Real) || !value->NeedsRelease()) return true;
  if (!value->Is(ValueKind::String)) return false;
  RefString* record = value->str;
  if (!record) return true;
  if (record->refCount <= 1) return false;
  --record->refCount;
  return true;
}

// In line: getters answer with a real over and over.
inline void Value::SetReal(double v) {
  if (!Value_ReleaseInLine(this)) Value_Free(this);
  *this = MakeReal(v);
}
inline void Value::SetUndefined() {
  if (!Value_ReleaseInLine(this)) Value_Free(this);
  *this = MakeUndefined();
}

// Strings ----------------------------------------------------------------------
RefString* RefString_ReleasePtr(RefString* refString);
// Releases value, then makes it a string over a copy of text (flags 0). False when no record
// could be made (the value is then a string without record).
bool Value_SetString(Value* value, const char* text);
// Releases value, then makes it a string over a copy of length bytes at bytes (no terminator
// needed; flags 0).
void Value_SetStringBytes(Value* value, const char* bytes, size_t length);
// As Value_SetStringBytes for a value that holds nothing to release (no release, flags 0): a
// built-in's result, which arrives undefined.
void Value_MakeStringBytes(Value* value, const char* bytes, size_t length);
// As Value_SetString for a value that holds nothing: no release, flags untouched.
Value* Value_MakeString(Value* value, const char* text);
// Releases value and makes it share refString (count + 1). In line: the texts shared over and
// over (a line end read, an empty string) are set this way.
inline void Value_SetStringShared(Value* value, RefString* refString) {
  if (refString) ++refString->refCount;  // first, in case the value held the same record
  if (value->NeedsRelease()) Value_Free(value);
  value->i64 = 0;
  value->flags = 0;
  value->kind = uint32_t(ValueKind::String);
  value->str = refString;
}
// The text of a string value with a record, else null.
const char* Value_GetStringText(const Value* value);
// Appends count bytes (not inside the record) after the first length bytes of record's text, for
// a caller that holds every reference to the record: in place while the record's own block has
// room, else into a new record with room to grow (half again), the old one freed. Gives the record
// that now holds the text (the count as it was), or null, with nothing changed, past a string's
// size limit.
RefString* RefString_AppendInPlace(RefString* record, size_t length, const char* bytes, size_t count);
// The length of record's text as a C string (to its first zero byte): its length as recorded for
// a record the append grew (whose text has no zero byte before its end), else counted.
size_t RefString_TextLength(const RefString* record);

// Arrays -----------------------------------------------------------------------
RefArray* RefArray_New(Value* owner);
// Copies one element (or the whole source for kArrayWholeValue) into out. False, with
// ArrayIndexError filled and out the real 0, when the index lies outside the array.
bool Value_GetArrayElement(Value* out, Value* source, int32_t index);
// Stores a copy of source at index of destination (turning it into an array when needed).
void Value_SetArrayElement(Value* destination, Value* source, int32_t index);
// The element at index for writing in place, growing the array and copying a shared one first;
// null for a negative row or column. Valid until the array grows or is released.
Value* Value_ArrayElementForWrite(Value* value, int32_t index);
// Copy-on-write: a value that is not the owner of a shared array takes its own copy.
void RefArray_Prepare(Value* value);
RefArray* RefArray_CopyForOwner(RefArray* array, Value* owner);
// The element at (row, column), both zero or more, growing the rows and the row to reach it (the
// elements grown over read as the real 0). Valid until the array grows or is released.
Value* RefArray_GrowTo(RefArray* array, int32_t row, int32_t column);
// Grows value's array to reach index and stores a copy of source there; false (and
// ArrayIndexError filled) for a negative row or column.
bool RefArray_Grow(Value* value, const Value* source, int32_t index);

// Display text ---------------------------------------------------------------------
// Appends the display text of value at *writePos in the growable block *buffer (*capacity).
void Value_AppendText(char** writePos, char** buffer, size_t* capacity, const Value* value);

// A growable text {text, capacity, length} that grows by the factor 3/2.
struct TextBuilder {
  char* text = nullptr;
  int32_t capacity = 0;
  int32_t length = 0;

  void AppendValue(const Value* value);
  void Free();
};

// Conversions (errors name the built-in being called) ---------------------------------
double Value_ToReal(const Value* value);
void* Value_ToPointer(const Value* value);
int64_t Value_ToInt64(const Value* value);

// Comparison and hashing ---------------------------------------------------------------
bool Value_Equals(const Value* a, const Value* b);
int32_t Value_Hash(const Value* value);

// Binary form ------------------------------------------------------------------------
// Writes the kind word and, for reals, strings and arrays, the payload; false when the buffer
// refused an item or an array contains itself.
bool Value_WriteToBuffer(const Value* value, IBuffer* buffer);
// Reads a value written by Value_WriteToBuffer into a value that holds nothing. On a short or
// corrupt form the value is left undefined and the result is false.
bool Value_ReadFromBuffer(Value* value, IBuffer* buffer);
// Writes the 64-bit integer high:low as buffer type 12.
bool IBuffer_WriteInt64(IBuffer* buffer, uint32_t low, uint32_t high);

// Arrays nested deeper than this are refused by the binary form.
constexpr int32_t kValueMaxNesting = 256;

// Test hook: the globals of this module back to their start values.
void Value_ResetState();
