// Values, shared strings and arrays: copy and release, the owner rule of arrays, index
// encoding and errors, display text, conversions, equality and hashing.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>

#include "engine/core/seams/object_runtime_services.h"

#include "tests/core/value_test_support.h"

namespace {

// Elements of an array value as a compact text, for checking contents: rows joined by "|".
std::string Dump(const Value& v) {
  // Non-arrays and arrays without a record show as a marker instead of elements.
  if (!v.Is(ValueKind::Array) || !v.arr) return "<not array>";
  std::string out;
  for (int32_t r = 0; r < v.arr->rowCount; ++r) {
    if (r) out += "|";
    const ArrayRow& row = v.arr->rows[r];
    for (int32_t c = 0; c < row.length; ++c) {
      if (c) out += ",";
      // A builder per element, freed each time; a builder that has no text adds nothing.
      TextBuilder b;
      b.AppendValue(&row.values[c]);
      out += b.text ? b.text : "";
      b.Free();
    }
  }
  return out;
}

void Set(Value* array, int32_t index, double v) {
  Value item = Value::MakeReal(v);
  Value_SetArrayElement(array, &item, index);
}

// Index(2, 5) is 2 * kArrayRowStride + 5, the row-and-column encoding that the array calls take.
int32_t Index(int32_t row, int32_t column) { return row * kArrayRowStride + column; }

struct Probe : COwnedObject {
  explicit Probe(int* deleted) : deleted_(deleted) {}
  // Counts deletions through the shared int so a test can see how often the object was destroyed.
  ~Probe() override { ++*deleted_; }
  int* deleted_;
};

}  // namespace

TEST_F(ValueTest, ValueIsSixteenBytesWithAFullPointer) {
  int x = 0;
  Value v = Value::MakePointer(&x);
  EXPECT_EQ(sizeof(Value), 16u);
  // The whole pointer is kept in the 16 bytes, not a shortened one.
  EXPECT_EQ(v.ptr, static_cast<void*>(&x));
}

// ---- copy and release -----------------------------------------------------------

TEST_F(ValueTest, StringCopiesShareOneCountedRecord) {
  Value a = Str("hello");
  ASSERT_NE(a.str, nullptr);
  EXPECT_EQ(a.str->refCount, 1);
  // length counts the five characters without the terminating zero.
  EXPECT_EQ(a.str->length, 5);

  Value b = Value::MakeUndefined();
  // Assign shares the record and raises its count instead of copying the text.
  b.Assign(&a);
  EXPECT_EQ(b.str, a.str);
  EXPECT_EQ(a.str->refCount, 2);

  b.Assign(&b);  // onto itself: nothing changes
  EXPECT_EQ(a.str->refCount, 2);

  // Giving b another kind drops its reference to the string.
  b.SetReal(1);
  EXPECT_EQ(a.str->refCount, 1);
  a.SetUndefined();
  EXPECT_TRUE(a.Is(ValueKind::Undefined));
}

TEST_F(ValueTest, AssignCarriesTheWholeKindWordAndFlags) {
  Value src = Value::MakeReal(2);
  src.kind = 0x05000000u;  // top byte travels with the kind word
  src.flags = 7;
  Value dst = Value::MakeUndefined();
  dst.Assign(&src);
  EXPECT_EQ(dst.kind, 0x05000000u);
  EXPECT_EQ(dst.flags, 7u);
  // Kind() ignores the top byte that the whole word carries.
  EXPECT_EQ(dst.Kind(), ValueKind::Real);
}

TEST_F(ValueTest, AssigningAnElementOverItsOnlyHolderKeepsTheElementAlive) {
  // a = a[0] where a holds the only reference to the array: the element must survive.
  Value a = Value::MakeUndefined();
  Value s = Str("inner");
  Value_SetArrayElement(&a, &s, 0);
  s.SetUndefined();
  a.Assign(a.ArrayElement(0));
  EXPECT_EQ(Text(a), "inner");
  // The array is released, but the element's reference moved to a, so the count stays 1.
  EXPECT_EQ(a.str->refCount, 1);
  a.SetUndefined();
}

TEST_F(ValueTest, ReleasingAnOwnedPointerDeletesTheObjectOnce) {
  int deleted = 0;
  Value v = Value::MakePointer(new Probe(&deleted));
  v.flags = kValueFlagOwned;
  // An owned pointer is deleted when its value is released.
  Value_Free(&v);
  EXPECT_EQ(deleted, 1);
  Value_Free(&v);  // nothing left to delete
  EXPECT_EQ(deleted, 1);

  Probe keep(&deleted);
  Value borrowed = Value::MakePointer(&keep);  // not owned: release leaves it alone
  Value_Free(&borrowed);
  EXPECT_EQ(deleted, 1);
}

TEST_F(ValueTest, StringHelpers) {
  Value v = Value::MakeReal(1);
  // A null text still makes a String with a record, but one without text and with length 0.
  EXPECT_TRUE(Value_SetString(&v, nullptr));
  EXPECT_EQ(v.Kind(), ValueKind::String);
  EXPECT_EQ(Value_GetStringText(&v), nullptr);  // a record without text
  EXPECT_EQ(v.str->length, 0);

  Value shared = Str("shared");
  Value_SetStringShared(&v, shared.str);
  EXPECT_EQ(shared.str->refCount, 2);
  Value_SetStringShared(&v, shared.str);  // the same record again keeps one reference
  EXPECT_EQ(shared.str->refCount, 2);
  v.SetUndefined();
  EXPECT_EQ(shared.str->refCount, 1);

  Value made = Value::MakeUndefined();
  made.flags = 3;
  Value_MakeString(&made, "x");
  EXPECT_EQ(made.flags, 3u);  // flags untouched
  EXPECT_EQ(Text(made), "x");
  // Releasing the last reference gives back nullptr; a null record is accepted and gives nullptr
  // too.
  EXPECT_EQ(RefString_ReleasePtr(made.str), nullptr);
  EXPECT_EQ(RefString_ReleasePtr(nullptr), nullptr);
  shared.SetUndefined();

  Value notString = Value::MakeReal(3);
  EXPECT_EQ(Value_GetStringText(&notString), nullptr);
}

// A string made from bytes keeps its text in its record's own block. Every holder keeps it alive,
// it can be made from its own text, and each one gives its block back exactly once.
TEST_F(ValueTest, StringsMadeFromBytesLiveInOneBlockAsLongAsTheirHolders) {
  const std::string bytes = std::string("ab\0cd", 5) + std::string(5000, 'z');
  // Lengths from 0 up to past 5000 bytes, with a zero byte at offset 2 inside the text.
  for (const size_t length : {size_t(0), size_t(1), size_t(3), size_t(16), bytes.size()}) {
    const std::string want = bytes.substr(0, length);
    const int32_t before = MemoryManager::BlockCount();
    Value a = Value::MakeUndefined();
    Value_SetStringBytes(&a, bytes.data(), length);
    // The record and its text take one block between them.
    EXPECT_EQ(MemoryManager::BlockCount(), before + 1) << length;
    ASSERT_EQ(a.str->length, int32_t(length));
    EXPECT_EQ(std::string(a.str->text, length), want);
    // A terminating zero is put after the given bytes.
    EXPECT_EQ(a.str->text[length], 0);

    Value b = Value::MakeUndefined();
    b.Assign(&a);
    a.SetUndefined();  // the first holder goes first
    EXPECT_EQ(std::string(b.str->text, length), want);
    Value_SetStringBytes(&b, b.str->text, length);  // copied before the old record is let go
    EXPECT_EQ(std::string(b.str->text, length), want);
    Value c = Value::MakeUndefined();
    Value_SetStringShared(&c, b.str);
    EXPECT_EQ(RefString_ReleasePtr(b.str), nullptr);  // a release by pointer, the value in c still holds it
    b = Value::MakeUndefined();
    EXPECT_EQ(Text(c).size(), std::min<size_t>(length, 2));  // the text as a C string stops at the zero byte
    c.SetUndefined();
    // Once the last holder lets go, every block made in this round is returned.
    EXPECT_EQ(MemoryManager::BlockCount(), before) << length;
  }
}

// The holder of a record's only reference appends to it: in place while the block has room, else
// into a new block with room to spare (so that a text built piece by piece moves a few times),
// always one block, the count kept; a sum past a string's size changes nothing. The text's length
// as a C string is the recorded one for a grown record, counted for any other.
TEST_F(ValueTest, AppendingInPlaceGrowsTheOnlyHoldersRecord) {
  const int32_t before = MemoryManager::BlockCount();
  Value a = Value::MakeUndefined();
  Value_SetStringBytes(&a, "ab", 2);
  std::string want = "ab";
  int moves = 0;
  for (int k = 0; k < 200; ++k) {
    const char* piece = k % 2 ? "xyz" : "";
    RefString* was = a.str;
    a.str = RefString_AppendInPlace(a.str, want.size(), piece, std::strlen(piece));
    ASSERT_NE(a.str, nullptr);
    moves += a.str != was;
    want += piece;
    ASSERT_EQ(std::string(a.str->text), want);
    EXPECT_EQ(a.str->length, int32_t(want.size()));
    EXPECT_EQ(RefString_TextLength(a.str), want.size());
    EXPECT_EQ(a.str->refCount, 1);
    EXPECT_EQ(MemoryManager::BlockCount(), before + 1);
  }
  EXPECT_LE(moves, 12);
  // A text made from bytes counts to its first zero byte, as its appends do.
  Value zero = Value::MakeUndefined();
  Value_SetStringBytes(&zero, "ab\0cd", 5);
  EXPECT_EQ(RefString_TextLength(zero.str), 2u);
  zero.str = RefString_AppendInPlace(zero.str, RefString_TextLength(zero.str), "e", 1);
  EXPECT_EQ(std::string(zero.str->text, 4), std::string("abe\0", 4));
  EXPECT_EQ(RefString_TextLength(zero.str), 3u);
  zero.SetUndefined();
  // Appending after fewer bytes than the text has keeps only those.
  a.str = RefString_AppendInPlace(a.str, 1, "!", 1);
  EXPECT_EQ(Text(a), "a!");
  EXPECT_EQ(RefString_AppendInPlace(a.str, size_t(INT32_MAX), "x", 1), nullptr);
  EXPECT_EQ(RefString_AppendInPlace(a.str, 2, "x", size_t(INT32_MAX)), nullptr);
  EXPECT_EQ(Text(a), "a!");
  a.SetUndefined();
  EXPECT_EQ(MemoryManager::BlockCount(), before);
}

// ---- arrays: the owner rule ---------------------------------------------------------

TEST_F(ValueTest, OwnerWritesInPlaceOthersCopyOnWrite) {
  Value a = Value::MakeUndefined();
  Set(&a, 0, 1);
  Set(&a, 1, 2);
  ASSERT_EQ(a.arr->owner, &a);

  Value b = Value::MakeUndefined();
  b.Assign(&a);
  EXPECT_EQ(a.arr->refCount, 2);
  EXPECT_EQ(a.arr->owner, &a);  // b did not become owner

  // Only the owner writes in place, so b, which shares the record, sees the 9.
  Set(&a, 0, 9);  // the owner writes the shared array in place
  EXPECT_EQ(b.arr, a.arr);
  EXPECT_EQ(Dump(b), "9,2");

  Set(&b, 1, 5);  // b is not the owner: it takes its own copy first
  EXPECT_NE(b.arr, a.arr);
  EXPECT_EQ(b.arr->owner, &b);
  // b's copy took its reference away from the old record, leaving a as the only holder.
  EXPECT_EQ(a.arr->refCount, 1);
  EXPECT_EQ(Dump(a), "9,2");
  EXPECT_EQ(Dump(b), "9,5");

  a.SetUndefined();
  b.SetUndefined();
}

TEST_F(ValueTest, AnArrayWithoutOwnerIsTakenByTheNextCopyOrReader) {
  Value a = Value::MakeUndefined();
  Set(&a, 0, 1);
  Value b = Value::MakeUndefined();
  b.Assign(&a);
  a.SetUndefined();  // the owner lets go: the array has no owner now
  EXPECT_EQ(b.arr->owner, nullptr);

  Value c = Value::MakeUndefined();
  c.Assign(&b);  // the first copy-in takes ownership
  EXPECT_EQ(c.arr->owner, &c);
  c.SetUndefined();

  Value out = Value::MakeUndefined();
  EXPECT_TRUE(Value_GetArrayElement(&out, &b, 0));  // reading an element takes it too
  EXPECT_EQ(b.arr->owner, &b);
  b.SetUndefined();
}

TEST_F(ValueTest, CopyForOwnerSharesNestedStringsAndArrays) {
  Value inner = Value::MakeUndefined();
  Set(&inner, 0, 7);
  Value s = Str("s");
  Value outer = Value::MakeUndefined();
  Value_SetArrayElement(&outer, &inner, 0);
  Value_SetArrayElement(&outer, &s, 1);
  EXPECT_EQ(inner.arr->refCount, 2);

  // A copy with no owner; nested arrays and strings are shared, so inner goes from 2 to 3 and s
  // from 2 to 3.
  RefArray* copy = RefArray_CopyForOwner(outer.arr, nullptr);
  EXPECT_EQ(copy->refCount, 1);
  EXPECT_EQ(copy->rowCount, 1);
  EXPECT_EQ(copy->rows[0].values[0].arr, inner.arr);
  EXPECT_EQ(inner.arr->refCount, 3);
  EXPECT_EQ(s.str->refCount, 3);
  // A null record copies to null.
  EXPECT_EQ(RefArray_CopyForOwner(nullptr, nullptr), nullptr);

  Value holder = Value::MakeUndefined();
  holder.kind = uint32_t(ValueKind::Array);
  // Wrapping the copy in a value lets its release drop the nested references again, so inner falls
  // back to 2.
  holder.arr = copy;
  holder.SetUndefined();
  EXPECT_EQ(inner.arr->refCount, 2);
  outer.SetUndefined();
  inner.SetUndefined();
  s.SetUndefined();
}

TEST_F(ValueTest, IndexEncodingGrowsRowsAndColumns) {
  Value a = Value::MakeReal(4);  // a non-array destination becomes an array
  Set(&a, Index(2, 5), 8);
  ASSERT_TRUE(a.Is(ValueKind::Array));
  ASSERT_EQ(a.arr->rowCount, 3);
  // Rows skipped over are created empty, with no element block.
  EXPECT_EQ(a.arr->rows[0].length, 0);
  EXPECT_EQ(a.arr->rows[0].values, nullptr);
  EXPECT_EQ(a.arr->rows[1].length, 0);
  EXPECT_EQ(a.arr->rows[2].length, 6);
  for (int c = 0; c < 5; ++c) {
    // Columns 0 to 4, skipped by the write, are real zeros with no flags.
    EXPECT_EQ(a.arr->rows[2].values[c].kind, 0u);
    EXPECT_EQ(a.arr->rows[2].values[c].flags, 0u);
    EXPECT_EQ(a.arr->rows[2].values[c].real, 0.0);
  }
  EXPECT_EQ(a.arr->rows[2].values[5].real, 8.0);
  a.SetUndefined();
}

TEST_F(ValueTest, GrowingIntoSpareRoomGivesRealZeros) {
  // Blocks keep spare room; whatever part of it a later write skips over must read as 0.
  Value a = Value::MakeUndefined();
  for (int c = 0; c < 10; ++c) Set(&a, c, -1);
  Set(&a, 12, 5);
  // Index(4, 0) adds rows 1 to 3 empty and row 4 with a single 6; Dump joins rows with "|".
  Set(&a, Index(4, 0), 6);
  EXPECT_EQ(Dump(a), "-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,0,0,5||||6");
  // a is the only holder and owner, so writing through its record changes element 12 in place.
  a.arr->rows[0].values[12].SetUndefined();
  Value b = Value::MakeUndefined();
  b.Assign(&a);
  Set(&b, 20, 7);  // b's own copy grows past its exact-size blocks
  // Columns 13 to 19, skipped in b's copy, read as 0, while a's undefined at 12 carries over.
  EXPECT_EQ(Dump(b), "-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,0,0,undefined,0,0,0,0,0,0,0,7||||6");
  a.SetUndefined();
  b.SetUndefined();
}

TEST_F(ValueTest, SetElementFromAnElementOfTheGrowingArray) {
  // The source lives in the row that the write has to grow (and so move).
  Value a = Value::MakeUndefined();
  Value s = Str("moved");
  Value_SetArrayElement(&a, &s, 0);
  s.SetUndefined();
  // The source points into row 0, which must grow to 101 elements and may move; the copy ends up
  // sharing one string record between columns 0 and 100.
  Value_SetArrayElement(&a, &a.arr->rows[0].values[0], 100);
  EXPECT_EQ(Text(a.arr->rows[0].values[100]), "moved");
  EXPECT_EQ(a.arr->rows[0].values[100].str->refCount, 2);
  // And an element written over itself.
  Value_SetArrayElement(&a, &a.arr->rows[0].values[0], 0);
  EXPECT_EQ(Text(a.arr->rows[0].values[0]), "moved");
  a.SetUndefined();
}

TEST_F(ValueTest, SetElementWholeValueAndNegativeIndex) {
  Value a = Value::MakeUndefined();
  Set(&a, 0, 1);
  Value b = Value::MakeReal(3);
  // kArrayWholeValue replaces the whole destination with the source array, which is then shared.
  Value_SetArrayElement(&b, &a, kArrayWholeValue);
  EXPECT_EQ(b.arr, a.arr);
  EXPECT_EQ(a.arr->refCount, 2);
  b.SetUndefined();

  Value c = Value::MakeUndefined();
  // A negative column stores nothing but still turns c into an array with no rows and fills the
  // index error record.
  Set(&c, -5, 1);  // row 0, column -5: nothing stored
  EXPECT_EQ(ArrayIndexError.failed, 1);
  EXPECT_EQ(ArrayIndexError.row, 0);
  EXPECT_EQ(ArrayIndexError.column, -5);
  ASSERT_TRUE(c.Is(ValueKind::Array));
  EXPECT_EQ(c.arr->rowCount, 0);
  c.SetUndefined();
  a.SetUndefined();
}

TEST_F(ValueTest, SetElementReleasesAStringItTurnsIntoAnArray) {
  Value keep = Str("text");
  Value v = Value::MakeUndefined();
  v.Assign(&keep);
  Set(&v, 0, 1);
  // Turning v into an array dropped its reference to the shared string.
  EXPECT_EQ(keep.str->refCount, 1);
  v.SetUndefined();
  keep.SetUndefined();
}

TEST_F(ValueTest, ElementForWrite) {
  Value a = Value::MakeReal(1);
  // On a real, the write turns it into an array owned by a; row 0 stays empty, which Dump shows as
  // the text before "|".
  Value* e = Value_ArrayElementForWrite(&a, Index(1, 2));
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(a.Is(ValueKind::Array));
  EXPECT_EQ(a.arr->owner, &a);
  Value nine = Value::MakeReal(9);
  e->Assign(&nine);
  EXPECT_EQ(Dump(a), "|0,0,9");

  Value b = Value::MakeUndefined();
  b.Assign(&a);
  Value* f = Value_ArrayElementForWrite(&b, 0);  // shared and not the owner: copied first
  f->SetReal(4);
  EXPECT_EQ(Dump(a), "|0,0,9");
  EXPECT_EQ(Dump(b), "4|0,0,9");

  // Negative indexes give nullptr; as the cases below show, -32000 is read as row -1, column 0.
  EXPECT_EQ(Value_ArrayElementForWrite(&a, -1), nullptr);
  EXPECT_EQ(Value_ArrayElementForWrite(&a, -32000), nullptr);
  a.SetUndefined();
  b.SetUndefined();
}

// ---- arrays: reads and their errors ------------------------------------------------------

TEST_F(ValueTest, ArrayElementReportsBadIndexes) {
  Value a = Value::MakeUndefined();
  Set(&a, 0, 1);
  Set(&a, 1, 2);

  struct Case {
    int32_t index;
    const char* message;
  };
  const Case cases[] = {
      {-1, "second index out of bounds request 0,-1 maximum size is 2"},
      {2, "second index out of bounds request 0,2 maximum size is 2"},
      {Index(1, 0), "first index out of bounds request 1 maximum size is 1"},
      {-32000, "first index out of bounds request -1 maximum size is 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    const int before = Caught();
    EXPECT_EQ(a.ArrayElement(c.index), nullptr);
    EXPECT_EQ(Caught(), before + 1);
    EXPECT_EQ(LastError(), c.message);
  }
  EXPECT_EQ(a.ArrayElement(1)->real, 2.0);

  Value r = Value::MakeReal(5);
  // A non-array gives itself back after raising a message.
  EXPECT_EQ(r.ArrayElement(0), &r);
  EXPECT_EQ(LastError(), "trying to index variable that is not an array");
  a.SetUndefined();
}

TEST_F(ValueTest, GetArrayElementFillsTheIndexErrorRecord) {
  Value a = Value::MakeUndefined();
  Set(&a, 0, 1);
  // Row 0 has one element and row 1 has three, so the error record reports two rows.
  Set(&a, Index(1, 2), 2);

  struct Case {
    int32_t index;
    int32_t row, column, rowLength;
  };
  const Case cases[] = {
      {-32000, -1, 0, -1},
      {Index(2, 0), 2, 0, -1},
      {Index(1, 3), 1, 3, 3},
      {-1, 0, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    ArrayIndexError = {};
    Value out = Value::MakeUndefined();
    EXPECT_FALSE(Value_GetArrayElement(&out, &a, c.index));
    // A failed read leaves out as a real zero.
    EXPECT_EQ(out.kind, 0u);
    EXPECT_EQ(out.real, 0.0);
    EXPECT_EQ(ArrayIndexError.failed, 1);
    EXPECT_EQ(ArrayIndexError.row, c.row);
    EXPECT_EQ(ArrayIndexError.column, c.column);
    EXPECT_EQ(ArrayIndexError.rowCount, 2);
    EXPECT_EQ(ArrayIndexError.rowLength, c.rowLength);
  }
  EXPECT_EQ(Caught(), 0);  // the caller reports, not the read

  Value out = Value::MakeUndefined();
  EXPECT_TRUE(Value_GetArrayElement(&out, &a, Index(1, 2)));
  EXPECT_EQ(out.real, 2.0);
  // The whole-value index shares the record with out, raising its count to 2.
  EXPECT_TRUE(Value_GetArrayElement(&out, &a, kArrayWholeValue));
  EXPECT_EQ(out.arr, a.arr);
  EXPECT_EQ(a.arr->refCount, 2);

  Value s = Str("not an array");
  // A non-array source still succeeds, with a message, copying the whole source into out.
  EXPECT_TRUE(Value_GetArrayElement(&out, &s, 3));
  EXPECT_EQ(LastError(), "trying to index a variable which is not an array");
  EXPECT_EQ(Text(out), "not an array");
  // out gave up its share of a's array when it took the string, so the count is back to 1.
  EXPECT_EQ(a.arr->refCount, 1);

  out.SetUndefined();
  s.SetUndefined();
  a.SetUndefined();
}

TEST_F(ValueTest, GetArrayElementIntoTheSourceItself) {
  Value a = Value::MakeUndefined();
  Value s = Str("kept");
  Value_SetArrayElement(&a, &s, 0);
  s.SetUndefined();
  // The element must be taken before a's array goes, or the string would be released with it.
  EXPECT_TRUE(Value_GetArrayElement(&a, &a, 0));
  EXPECT_EQ(Text(a), "kept");
  a.SetUndefined();
}

// ---- display text --------------------------------------------------------------------------

TEST_F(ValueTest, DisplayTextOfScalars) {
  struct Case {
    Value value;
    const char* text;
  };
  Value boolHalf = Value::MakeBool(true);
  // Any nonzero payload, NaN included, shows a bool as "1".
  boolHalf.real = 0.5;
  Value boolNaN = Value::MakeBool(true);
  boolNaN.real = std::numeric_limits<double>::quiet_NaN();
  Value vec3 = Value::MakeUndefined();
  vec3.kind = uint32_t(ValueKind::Vec3);
  Value null = Value::MakeUndefined();
  null.kind = uint32_t(ValueKind::Null);
  Value noRecord = Value::MakeUndefined();
  noRecord.kind = uint32_t(ValueKind::String);
  Value nullObject = Value::MakeUndefined();
  nullObject.kind = uint32_t(ValueKind::Object);
  const Case cases[] = {
      {Value::MakeReal(0.1), "0.10"},
      {Value::MakeReal(2.5), "2.50"},
      {Value::MakeReal(-2.345), "-2.35"},
      {Value::MakeReal(3.0), "3"},
      {Value::MakeReal(-0.0), "0"},
      {Value::MakeReal(-17), "-17"},
      {Value::MakeReal(1e15), "1000000000000000"},
      {Value::MakeReal(1e20), "100000000000000000000.00"},
      {Value::MakeReal(-9223372036854775808.0), "-9223372036854775808"},
      {Value::MakeReal(9223372036854775808.0), "9223372036854775808.00"},
      {Value::MakeReal(std::numeric_limits<double>::quiet_NaN()), "NaN"},
      {Value::MakeReal(INFINITY), "inf"},
      {Value::MakeInt32(-42), "-42"},
      {Value::MakeInt64(-9000000000000LL), "-9000000000000"},
      {Value::MakeBool(false), "0"},
      {boolHalf, "1"},
      {boolNaN, "1"},
      {Value::MakeUndefined(), "undefined"},
      {Value::MakeUnset(), ""},
      {vec3, ""},
      {null, ""},
      {noRecord, ""},
      {nullObject, "null"},
      {Value::MakePointer(reinterpret_cast<void*>(uintptr_t(0xABCDEF12345))), "00000ABCDEF12345"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Display(c.value), c.text);
  }
  Value empty = Str("");
  EXPECT_EQ(Display(empty), "");
  empty.SetUndefined();
}

TEST_F(ValueTest, DisplayTextOfArrays) {
  Value a = Value::MakeUndefined();
  Set(&a, 0, 1);
  Set(&a, 1, 2);
  Set(&a, Index(1, 0), 3);
  EXPECT_EQ(Display(a), "{ { 1,2 }, { 3 },  }");

  Value empty = Value::MakeUndefined();
  empty.kind = uint32_t(ValueKind::Array);
  // A record with no rows displays as "{  }".
  empty.arr = RefArray_New(&empty);
  EXPECT_EQ(Display(empty), "{  }");

  // The same array twice in one call is written out once; every call starts afresh.
  Value twice = Value::MakeUndefined();
  Value_SetArrayElement(&twice, &a, 0);
  Value_SetArrayElement(&twice, &a, 1);
  // a's second appearance in the same call is written as "{  }".
  const std::string expected = "{ { { { 1,2 }, { 3 },  },{  } },  }";
  EXPECT_EQ(Display(twice), expected);
  EXPECT_EQ(Display(twice), expected);

  empty.SetUndefined();
  twice.SetUndefined();
  a.SetUndefined();
}

TEST_F(ValueTest, DisplayTextOfAnArrayInsideItselfEnds) {
  Value a = Value::MakeUndefined();
  Set(&a, 1, 1);
  Value_SetArrayElement(&a, &a, 0);
  ASSERT_EQ(a.arr->rows[0].values[0].arr, a.arr);
  // The array's appearance inside itself is written as "{  }".
  EXPECT_EQ(Display(a), "{ { {  },1 },  }");
  Value_ArrayElementForWrite(&a, 0)->SetReal(0);  // break the cycle
  // With the cycle broken, only a holds the record.
  EXPECT_EQ(a.arr->refCount, 1);
  a.SetUndefined();
}

TEST_F(ValueTest, TextBuilderGrowsByHalf) {
  TextBuilder b;
  Value s = Str("abcd");
  b.AppendValue(&s);  // needed 5 from capacity 0: 5 * 3 / 2 = 7
  EXPECT_EQ(b.capacity, 7);
  EXPECT_EQ(b.length, 4);
  b.AppendValue(&s);  // 7 - 4 - 1 < 5: 7 * 3 / 2 = 10
  EXPECT_EQ(b.capacity, 10);
  EXPECT_STREQ(b.text, "abcdabcd");
  Value longer = Str("0123456789012345678");
  b.AppendValue(&longer);  // needed 20: 10 * 3 / 2 = 15 is too small, (8 + 20) * 3 / 2 = 42
  EXPECT_EQ(b.capacity, 42);
  EXPECT_EQ(b.length, 27);
  EXPECT_STREQ(b.text, "abcdabcd0123456789012345678");
  longer.SetUndefined();
  b.Free();
  s.SetUndefined();

  // A text longer than the first 256-byte render block.
  std::string longText(1000, 'x');
  Value big = Str(longText.c_str());
  EXPECT_EQ(Display(big), longText);
  big.SetUndefined();
}

// ---- conversions ----------------------------------------------------------------------------

TEST_F(ValueTest, Conversions) {
  // The builtin name begins the conversion messages, as in "real conversion results in loss of
  // data".
  RuntimeError_SetBuiltinName("real");
  Value s = Str("12.75xyz");
  // Strings convert by their leading number, so "12.75xyz" gives 12.75 and then 12.
  EXPECT_EQ(Value_ToReal(&s), 12.75);
  EXPECT_EQ(Value_ToInt64(&s), 12);
  Value hex = Str("ff");
  // For a pointer, the text is read as hex: "ff" gives 0xff.
  EXPECT_EQ(Value_ToPointer(&hex), reinterpret_cast<void*>(0xff));
  Value noText = Value::MakeUndefined();
  Value_SetString(&noText, nullptr);
  EXPECT_EQ(Value_ToReal(&noText), 0.0);
  EXPECT_EQ(Value_ToInt64(&noText), 0);
  EXPECT_EQ(Value_ToPointer(&noText), nullptr);

  Value r = Value::MakeReal(-2.7);
  EXPECT_EQ(Value_ToInt64(&r), -2);
  // A real converts to an integer or pointer by cutting toward zero, so -2.7 gives -2.
  EXPECT_EQ(Value_ToPointer(&r), reinterpret_cast<void*>(intptr_t(-2)));
  Value big = Value::MakeReal(1e30);
  EXPECT_EQ(Value_ToInt64(&big), INT64_MIN);  // out of range, as the processor truncates
  Value i = Value::MakeInt32(-5);
  EXPECT_EQ(Value_ToReal(&i), -5.0);
  EXPECT_EQ(Value_ToInt64(&i), -5);
  EXPECT_EQ(Caught(), 0);

  Value exact = Value::MakeInt64(1LL << 53);
  // 2^53 converts exactly and raises nothing; 2^53 + 1 rounds down and raises a message, and so
  // does INT64_MAX.
  EXPECT_EQ(Value_ToReal(&exact), 9007199254740992.0);
  EXPECT_EQ(Caught(), 0);
  Value lossy = Value::MakeInt64((1LL << 53) + 1);
  EXPECT_EQ(Value_ToReal(&lossy), 9007199254740992.0);
  EXPECT_EQ(LastError(), "real conversion results in loss of data");
  Value maxed = Value::MakeInt64(INT64_MAX);
  Value_ToReal(&maxed);
  EXPECT_EQ(Caught(), 2);

  Value b = Value::MakeBool(true);
  EXPECT_EQ(Value_ToReal(&b), 0.0);
  EXPECT_EQ(LastError(), "real argument incorrect type");
  Value u = Value::MakeUndefined();
  EXPECT_EQ(Value_ToInt64(&u), 0);
  EXPECT_EQ(Value_ToPointer(&u), nullptr);
  // The bool, and the undefined for both integer and pointer, each raise a message: three more
  // after the two above.
  EXPECT_EQ(Caught(), 5);

  s.SetUndefined();
  hex.SetUndefined();
  noText.SetUndefined();
}

// ---- equality and hashing ------------------------------------------------------------------

TEST_F(ValueTest, EqualsByKind) {
  Value one = Value::MakeReal(1.0);
  Value nearOne = Value::MakeReal(1.0 + 1e-11);
  Value farOne = Value::MakeReal(1.0 + 1e-9);
  EXPECT_TRUE(Value_Equals(&one, &nearOne));
  EXPECT_FALSE(Value_Equals(&one, &farOne));
  ValueEpsilon = 1e-8;
  EXPECT_TRUE(Value_Equals(&one, &farOne));
  ValueEpsilon = 1e-10;

  Value b1 = Value::MakeBool(true), b2 = Value::MakeBool(true);
  EXPECT_FALSE(Value_Equals(&b1, &b2));
  // Bools never compare equal, not even with themselves, and neither do nulls.
  EXPECT_FALSE(Value_Equals(&b1, &b1));
  Value u1 = Value::MakeUndefined(), u2 = Value::MakeUndefined();
  EXPECT_TRUE(Value_Equals(&u1, &u2));
  Value i1 = Value::MakeInt32(3);
  EXPECT_FALSE(Value_Equals(&one, &i1));  // kinds differ
  Value i2 = Value::MakeInt32(3);
  EXPECT_TRUE(Value_Equals(&i1, &i2));
  Value l1 = Value::MakeInt64(1LL << 40), l2 = Value::MakeInt64((1LL << 40) + 1);
  EXPECT_FALSE(Value_Equals(&l1, &l2));
  Value null1 = Value::MakeUndefined(), null2 = Value::MakeUndefined();
  null1.kind = null2.kind = uint32_t(ValueKind::Null);
  EXPECT_FALSE(Value_Equals(&null1, &null2));

  Value s1 = Str("abc"), s2 = Str("abc"), s3 = Str("abd");
  EXPECT_TRUE(Value_Equals(&s1, &s2));
  EXPECT_FALSE(Value_Equals(&s1, &s3));
  Value n1 = Value::MakeUndefined(), n2 = Value::MakeUndefined();
  Value_SetString(&n1, nullptr);
  Value_SetString(&n2, nullptr);
  EXPECT_TRUE(Value_Equals(&n1, &n2));
  EXPECT_FALSE(Value_Equals(&n1, &s1));
  Value empty = Str("");
  // Two strings without text are equal, but one without text is not equal to the empty text.
  EXPECT_FALSE(Value_Equals(&n1, &empty));

  Value a = Value::MakeUndefined();
  Set(&a, 0, 1);
  Value shared = Value::MakeUndefined();
  shared.Assign(&a);
  EXPECT_TRUE(Value_Equals(&a, &shared));
  Set(&shared, 0, 1);  // same content, own copy now
  // Arrays are equal only when they share one record, not by their contents.
  EXPECT_FALSE(Value_Equals(&a, &shared));

  for (Value* v : {&s1, &s2, &s3, &n1, &n2, &empty, &a, &shared}) v->SetUndefined();
}

TEST_F(ValueTest, HashByKind) {
  struct Case {
    Value value;
    int32_t hash;
  };
  const Case cases[] = {
      {Value::MakeReal(3.9), 3},
      {Value::MakeReal(-3.9), -3},
      {Value::MakeReal(1e12), INT32_MIN},
      {Value::MakeUndefined(), 0},
      {Value::MakeInt32(-77), -77},
      {Value::MakeInt64(0x100000005LL), 5},
  };
  for (const Case& c : cases) EXPECT_EQ(Value_Hash(&c.value), c.hash);

  // The text's CRC-32 without the final inversion that zlib applies.
  Value s = Str("hello world");
  const uint32_t zlibCrc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>("hello world"), 11));
  EXPECT_EQ(Value_Hash(&s), static_cast<int32_t>(~zlibCrc));
  Value noRecord = Value::MakeUndefined();
  noRecord.kind = uint32_t(ValueKind::String);
  EXPECT_EQ(Value_Hash(&noRecord), 0);

  Value a = Value::MakeUndefined();
  Set(&a, 0, 1);
  // An array hashes to the low 32 bits of its rows pointer.
  EXPECT_EQ(Value_Hash(&a), static_cast<int32_t>(reinterpret_cast<uintptr_t>(a.arr->rows)));
  s.SetUndefined();
  a.SetUndefined();
}

TEST_F(ValueTest, DsPrecisionIsKeptPositive) {
  EXPECT_EQ(DSPrecision, 1e-8);
  DS_SetPrecision(-0.25);
  // The precision is stored as the absolute value of what is given.
  EXPECT_EQ(DSPrecision, 0.25);
}

// ---- objects of the script-object runtime --------------------------------------------------

namespace {

// A runtime whose objects all answer toString with "obj", keeping visit marks per object.
struct FakeRuntime : ObjectRuntimeServices {
  bool VisitObject(QXObjectBase* object, int64_t generation, int64_t mark) override {
    int64_t& m = marks[object];
    // Returns true when the object already has a mark from this generation; otherwise it stores
    // the new mark and reports a first visit.
    if (m >= generation) return true;
    m = mark;
    return false;
  }
  void JS_GetProperty(QXObjectBase*, Value* out, const char* name) override {
    *out = Value::MakeUnset();
    // toString answers with a pointer to the runtime itself, which JS_IsCallable then accepts.
    if (std::string(name) == "toString") *out = Value::MakePointer(this);
  }
  bool JS_IsCallable(const Value* v) override { return v->Is(ValueKind::Pointer) && v->ptr == this; }
  int JS_CallValue(QXObjectBase* self, Value* result, Value*, int argc, Value*) override {
    ++calls;
    EXPECT_EQ(argc, 0);
    EXPECT_TRUE(self != nullptr);
    Value_MakeString(result, "obj");
    return 0;
  }
  std::map<QXObjectBase*, int64_t> marks;
  int calls = 0;
};

}  // namespace

TEST_F(ValueTest, DisplayTextOfObjectsGoesThroughTheRuntime) {
  int storage[2] = {};
  Value object = Value::MakeUndefined();
  object.kind = uint32_t(ValueKind::Object);
  object.obj = reinterpret_cast<QXObjectBase*>(&storage[0]);
  // Without a runtime, an object displays as nothing.
  EXPECT_EQ(Display(object), "");  // runtime off: nothing

  FakeRuntime runtime;
  ObjectRuntimeServiceSlot().Set(&runtime);
  EXPECT_EQ(Display(object), "obj");
  EXPECT_EQ(Display(object), "obj");  // a new outermost call visits again

  // The same object twice in one call is written once.
  Value a = Value::MakeUndefined();
  Value_SetArrayElement(&a, &object, 0);
  Value_SetArrayElement(&a, &object, 1);
  Value other = object;
  other.obj = reinterpret_cast<QXObjectBase*>(&storage[1]);
  Value_SetArrayElement(&a, &other, 2);
  // The first object's second appearance is left empty, while the distinct second object still
  // shows "obj".
  EXPECT_EQ(Display(a), "{ { obj,,obj },  }");
  // One call each from the two single displays and two from the array.
  EXPECT_EQ(runtime.calls, 4);
  ObjectRuntimeServiceSlot().Set(nullptr);
  a.SetUndefined();
}
