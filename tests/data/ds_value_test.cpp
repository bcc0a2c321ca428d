// The comparison every data structure sorts and searches with, the value records of the text
// forms, the registration of the family, and damaged texts refused by every kind's reader
// without a change to the structure.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/memory_stream.h"
#include "engine/data/ds_value.h"
#include "tests/data/ds_test_support.h"

namespace {

using DsValueTest = DsTest;

// The addresses are bare numbers with nothing allocated behind them, so the table can fix which of
// two pointers is lower. Such a value may be compared but not followed.
Value Ptr(uintptr_t p) { return Value::MakePointer(reinterpret_cast<void*>(p)); }

// Each row gives the exact answer for one pair: -1 when a sorts first, 0 when both count as equal,
// 1 otherwise. 1 also stands for pairs without an order, such as a string without text on either
// side, so swapping the operands does not always flip the sign.
TEST_F(DsValueTest, CompareValuesFollowsTheRowOfEachKindPair) {
  struct Case {
    const char* row;
    Value a, b;
    double precision;
    int32_t expected;
  };
  // The kind is overwritten by hand, which gives a value that claims to be a string while its text
  // pointer is null.
  Value noText = Value::MakeUndefined();
  noText.kind = uint32_t(ValueKind::String);
  noText.str = nullptr;
  // The first row's reals differ by about this much, yet neighbouring floats just above 1 are
  // about 1.2e-7 apart. Both therefore round to the float 1, and their difference is exactly 0.
  const double p = 1e-8;
  // Some rows need tracing. INT32_MIN less 1 wraps round to INT32_MAX, which is positive, so the
  // smaller number answers 1. 1099511627776.5 loses its fraction against an int64 and equals 1 <<
  // 40. The byte C3 is above 'z' (7A) only when bytes are compared unsigned. Pointers sort
  // backwards: 16 against 32 answers 1.
  const Case cases[] = {
      {"real real, equal in single precision", R(1.0), R(1.00000001), p, 0},
      {"real real, apart", R(1.0), R(1.0001), p, -1},
      {"real real, greater", R(2.0), R(1.0), p, 1},
      {"real real, precision 0 never equal", R(1.0), R(1.0), 0, 1},
      {"bool real", Value::MakeBool(true), R(1.0), p, 0},
      {"real bool", R(0.5), Value::MakeBool(true), p, -1},
      {"real int32", R(5.0), Value::MakeInt32(5), p, 0},
      {"real int32, apart", R(4.0), Value::MakeInt32(5), p, -1},
      {"int32 real", Value::MakeInt32(5), R(4.5), p, 1},
      {"int32 int32", Value::MakeInt32(5), Value::MakeInt32(5), p, 0},
      {"int32 int32, wrapped difference", Value::MakeInt32(INT32_MIN), Value::MakeInt32(1), p, 1},
      {"int32 int32, less", Value::MakeInt32(-3), Value::MakeInt32(2), p, -1},
      {"int32 bool", Value::MakeInt32(1), Value::MakeBool(true), p, 0},
      {"bool int32", Value::MakeBool(false), Value::MakeInt32(1), p, -1},
      {"real int64, truncated", R(1099511627776.5), Value::MakeInt64(int64_t(1) << 40), p, 0},
      {"int64 real, truncated", Value::MakeInt64(int64_t(1) << 40), R(1099511627776.5), p, 0},
      {"bool int64", Value::MakeBool(true), Value::MakeInt64(2), p, -1},
      {"int32 int64", Value::MakeInt32(-1), Value::MakeInt64(-1), p, 0},
      {"int64 int32", Value::MakeInt64(7), Value::MakeInt32(3), p, 1},
      {"int64 int64", Value::MakeInt64(3), Value::MakeInt64(7), p, -1},
      {"string string", Str("abc"), Str("abd"), p, -1},
      {"string string, reversed", Str("abd"), Str("abc"), p, 1},
      {"string string, equal", Str("abc"), Str("abc"), p, 0},
      {"string string, unsigned bytes", Str("\xC3\xA9"), Str("z"), p, 1},
      {"string without text", noText, Str("abc"), p, 1},
      {"string against one without text", Str("abc"), noText, p, 1},
      {"pointer pointer, same", Ptr(16), Ptr(16), p, 0},
      {"pointer pointer, lower address", Ptr(16), Ptr(32), p, 1},
      {"pointer pointer, higher address", Ptr(32), Ptr(16), p, -1},
      {"undefined undefined", Value::MakeUndefined(), Value::MakeUndefined(), p, 0},
      {"other pair, real left", R(3), Str("3"), p, -1},
      {"other pair, string left", Str("3"), R(3), p, 1},
      {"other pair, undefined left", Value::MakeUndefined(), Str("a"), p, 1},
      {"other pair, string against undefined", Str("a"), Value::MakeUndefined(), p, 1},
      {"other pair, real against undefined", R(0), Value::MakeUndefined(), p, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(CompareValues(&c.a, &c.b, c.precision), c.expected) << c.row;
  // Texts are released only after every row has been compared. The rows are const, so a copy
  // holding the same text pointer is released in their place; the null check leaves out noText,
  // which has no text to give up.
  for (const Case& c : cases) {
    Value a = c.a, b = c.b;
    if (a.Is(ValueKind::String) && a.str) Release(a);
    if (b.Is(ValueKind::String) && b.str) Release(b);
  }
}

// Two reals are compared in line; a real of another kind (a bool holding it) goes the general way,
// which must answer the same for every pair, the float range's edges and NaN included.
TEST_F(DsValueTest, TwoRealsCompareAsEveryOtherPairOfNumbers) {
  // big is the largest finite float. The doubles 3.5e38 and -3.5e38 in the table lie beyond it and
  // become infinities in single precision.
  const double nan = std::nan(""), inf = INFINITY, big = double(FLT_MAX);
  struct Case {
    double a, b, precision;
    int32_t expected;
  };
  // The answers agree with narrowing both sides to float and subtracting: 0 when the size of the
  // difference is below the precision, -1 when it is negative, 1 for the rest. A NaN difference
  // passes neither test and lands on 1. For 1.0 against 1.5 the difference is -0.5, inside the
  // precision of 0.75, so the answer is 0 and not -1.
  const Case cases[] = {
      {1.0, 1.00000001, 1e-10, 0},       // the same in single precision
      {1.0, 1.0 + 1e-7, 1e-10, -1},      // one float step apart
      {0.1 + 0.2, 0.3, 1e-10, 0},
      {-0.0, 0.0, 1e-10, 0},
      {1e-46, 0.0, 1e-10, 0},            // below the smallest float
      {3e-45, 0.0, 1e-50, 1},            // a float denormal is kept
      {big, 3.5e38, 1e-10, -1},          // past the float range: an infinity
      {-3.5e38, -big, 1e-10, -1},
      {3.5e38, inf, 1e-10, 1},           // infinity less infinity is NaN
      {big, -big, 1e-10, 1},             // a difference past the range
      {inf, -inf, 1e-10, 1},
      {nan, 0.0, 1e-10, 1},
      {0.0, nan, 1e-10, 1},
      {nan, nan, 1e-10, 1},
      {2.0, 1.0, 1e-10, 1},
      {1.0, 1.0, 0, 1},                  // precision 0 never equal
      {1.0, 1.5, 0.75, 0},               // within a wide precision
      {-5e9, 5e9, 1e-10, -1},
  };
  for (const Case& c : cases) {
    const Value a = R(c.a), b = R(c.b);
    Value boolA = a, boolB = b;  // the same payloads under the bool kind
    boolA.kind = uint32_t(ValueKind::Bool);
    boolB.kind = uint32_t(ValueKind::Bool);
    const int32_t inLine = CompareValues(&a, &b, c.precision);
    EXPECT_EQ(inLine, c.expected) << c.a << " against " << c.b;
    EXPECT_EQ(inLine, CompareValues(&boolA, &b, c.precision)) << c.a << " against " << c.b;
    EXPECT_EQ(inLine, CompareValues(&a, &boolB, c.precision)) << c.a << " against " << c.b;
    // Two reals handed straight to the general comparison, which CompareValues would not reach for
    // this pair of kinds.
    EXPECT_EQ(inLine, CompareValuesOfKinds(&a, &b, c.precision)) << c.a << " against " << c.b;
  }
}

// The records lie back to back in one stream and are read in the order they were written. A reader
// that took too few or too many bytes for one kind would therefore spoil the checks of the records
// after it.
TEST_F(DsValueTest, ValueRecordsRoundTripAndReadLegacyRecords) {
  MemoryStream stream;
  Value array = Value::MakeUndefined();
  Value one = R(1), text = Str("hi");
  Value_SetArrayElement(&array, &one, 0);
  // One stride further on is the next row, so this sets column 1 of row 1. The record then has to
  // carry more than a single row.
  Value_SetArrayElement(&array, &text, kArrayRowStride + 1);
  // The array keeps its own hold on the text, so the local one can go; the array is still written
  // and displayed below.
  Release(text);
  const Value written[] = {R(-2.5), Str("abc"), array, Value::MakeInt64(9), Value::MakeBool(true)};
  for (const Value& v : written) DS_WriteValue(stream, &v);
  // Writing leaves the position behind the last record. Without going back, the first read would
  // already be past the end.
  stream.SetPosition(0);
  Value back = Value::MakeUndefined();
  ASSERT_TRUE(DS_ReadValue(&back, stream, false));
  EXPECT_EQ(back.real, -2.5);
  ASSERT_TRUE(DS_ReadValue(&back, stream, false));
  EXPECT_EQ(Text(back), "abc");
  ASSERT_TRUE(DS_ReadValue(&back, stream, false));
  ASSERT_TRUE(back.Is(ValueKind::Array));
  EXPECT_EQ(Display(back), Display(array));
  ASSERT_TRUE(DS_ReadValue(&back, stream, false));
  EXPECT_TRUE(back.Is(ValueKind::Int64));
  EXPECT_EQ(back.i64, 0);  // no payload in the record
  ASSERT_TRUE(DS_ReadValue(&back, stream, false));
  EXPECT_TRUE(back.Is(ValueKind::Bool));
  // Running out of bytes does not count as a failure: the reader still answers true, so its result
  // alone does not tell the end of the data from a stored real 0.
  ASSERT_TRUE(DS_ReadValue(&back, stream, false));  // past the end: kind 0, real 0
  EXPECT_EQ(back.kind, 0u);
  EXPECT_EQ(back.real, 0);
  // This gives up the string and the array made above. The entry in written and the variable array
  // stand for the same reference, so array must not be released again on its own.
  for (const Value& v : written) {
    Value copy = v;
    Release(copy);
  }

  // A legacy record holds a kind, a real and a text one after another, and the reader's last
  // argument selects this layout. With kind 0 and the real 5 in front, the result is still the
  // text.
  MemoryStream legacy;
  legacy.WriteInteger(0);
  legacy.WriteReal(5);
  legacy.WriteString("old");
  legacy.SetPosition(0);
  ASSERT_TRUE(DS_ReadValue(&back, legacy, true));
  EXPECT_EQ(Text(back), "old");
  Release(back);
}

TEST_F(DsValueTest, DeepOrOversizedArrayRecordsAreRefused) {
  MemoryStream deep;
  // Each turn writes an array of one row with one element and leaves that element to the next
  // turn, giving 300 arrays inside one another. The innermost element is never written, but
  // reading past the end yields a real 0, so it is the depth that must cause the refusal.
  for (int i = 0; i < 300; ++i) {
    deep.WriteInteger(2);
    deep.WriteInteger(1);
    deep.WriteInteger(1);
  }
  deep.SetPosition(0);
  Value back = Value::MakeUndefined();
  EXPECT_FALSE(DS_ReadValue(&back, deep, false));
  EXPECT_TRUE(back.Is(ValueKind::Undefined));

  MemoryStream huge;
  huge.WriteInteger(2);
  huge.WriteInteger(1);
  // The row claims 1073741824 elements and nothing follows the count, so the claim has to be
  // refused without a value being built.
  huge.WriteInteger(0x40000000);
  huge.SetPosition(0);
  EXPECT_FALSE(DS_ReadValue(&back, huge, false));
  EXPECT_TRUE(back.Is(ValueKind::Undefined));
}

TEST_F(DsValueTest, TheFamilyRegistersInItsOrder) {
  const char* const expected[] = {"ds_set_precision", "ds_exists", "ds_stack_create", "ds_stack_read", "ds_queue_create",
                                  "ds_queue_read", "ds_list_create", "ds_list_set_pre", "ds_map_create",
                                  "ds_map_read", "ds_priority_create", "ds_priority_read", "ds_grid_create",
                                  "ds_grid_sort"};
  // Starting at -1 lets the first name stand at index 0. Each later name must have a greater index
  // than the one before it; other functions may stand in between.
  int32_t last = -1;
  for (const char* name : expected) {
    const int32_t index = IndexOf(name);
    EXPECT_GT(index, last) << name;
    last = index;
  }
  // Every built-in of the family follows the math family, the secure-map ones after ds_map_read.
  EXPECT_EQ(IndexOf("ds_grid_sort") - IndexOf("ds_set_precision") + 1, 128);
  // Both names fall between ds_set_precision and ds_grid_sort, so they are part of the 128 counted
  // above.
  EXPECT_EQ(IndexOf("ds_map_secure_save"), IndexOf("ds_map_read") + 1);
  EXPECT_EQ(IndexOf("ds_map_secure_load"), IndexOf("ds_map_read") + 2);
  int32_t setIndex = IndexOf("ds_grid_set");
  const BuiltinFunction* entry = nullptr;
  BuiltinHandler handler = nullptr;
  int32_t count = 0, flag = 0;
  Function_GetInfo(setIndex, &entry, &handler, &count, &flag);
  // The four arguments are the grid's id, the two cell coordinates and the value, as in the
  // ds_grid_set call further down.
  EXPECT_EQ(count, 4);
  EXPECT_EQ(flag, 1);
}

// The sign has to go because a difference counts as equal when its size is below the precision,
// and no size is below a negative number.
TEST_F(DsValueTest, PrecisionIsTheAbsoluteValue) {
  Do("ds_set_precision", {R(-0.5)});
  EXPECT_EQ(DSPrecision, 0.5);
}

// Every kind's reader against damaged texts: nothing changes and nothing large is allocated.
TEST_F(DsValueTest, DamagedTextsAreRefusedWithoutAChange) {
  struct Kind {
    const char* create;
    std::vector<Value> createArgs;
    // Null when the kind cannot take two plain values after its id; such a kind is filled by a
    // call of its own in the loop.
    const char* fill;
    const char* write;
    const char* read;
    std::vector<std::string> damaged;
  };
  // Headers: 101 = 65000000, 201 = C9000000, 301 = 2D010000, 501 = F5010000, 601 = 59020000.
  const std::string real1 = "00000000000000000000F03F";
  // Each text breaks the form in one place: another kind's header, an odd number of digits, a
  // character that is no hex digit, a negative count or size, or more entries claimed than
  // supplied. Words are little-endian, so 04000000 before a single record claims four values and
  // brings one, and FFFFFF7F claims 2147483647.
  const Kind kinds[] = {
      {"ds_stack_create", {}, "ds_stack_push", "ds_stack_write", "ds_stack_read",
       {"2D01000001000000" + real1, "6500000", "65000000G1000000", "65000000FFFFFFFF", "6500000000000040",
        "6500000004000000" + real1, "650000000100000002000000010000000000FF7F"}},
      {"ds_queue_create", {}, "ds_queue_enqueue", "ds_queue_write", "ds_queue_read",
       {"C9000000010000000200000002000000" + real1 + real1, "C9000000020000000000000001000000" + real1,
        "C900000001000000FFFFFFFF01000000" + real1, "C9000000010000000000000000001000" + real1, "C90000zz"}},
      {"ds_list_create", {}, "ds_list_add", "ds_list_write", "ds_list_read",
       {"6500000001000000" + real1, "2D01000001000000" + real1 + "0", "2D010000FFFFFF7F",
        "2D010000F0FFFFFF", "2D0100000100000002000000FFFFFF7F"}},
      {"ds_priority_create", {}, nullptr, "ds_priority_write", "ds_priority_read",
       {"2D01000001000000" + real1 + real1, "F501000002000000" + real1, "F5010000FFFFFFFF", "F50100000 "}},
      {"ds_grid_create", {R(1), R(1)}, nullptr, "ds_grid_write", "ds_grid_read",
       {"2D01000001000000" + real1, "59020000FFFFFFFF01000000" + real1, "590200000100000004000000" + real1,
        "5902000000010000000100000000000000", "59020000010000000100000" "x" + real1,
        "59020000FFFFFF7FFFFFFF7F" + real1}},  // a cell count beyond 64-bit sizes of the bytes
  };
  for (const Kind& k : kinds) {
    // Only the grid is created with arguments, its width and height. A list that is not empty must
    // hold both, since two entries are read.
    const double id = k.createArgs.empty() ? Num(k.create, {}) : Num(k.create, {k.createArgs[0], k.createArgs[1]});
    // The structure needs content before the damaged texts arrive; otherwise a reader that cleared
    // it first and refused afterwards would go unnoticed.
    if (k.fill) Do(k.fill, {R(id), R(7), Str("seven")});
    if (std::string(k.create) == "ds_priority_create") Do("ds_priority_add", {R(id), Str("v"), R(3)});
    if (std::string(k.create) == "ds_grid_create") Do("ds_grid_set", {R(id), R(0), R(0), Str("cell")});
    const std::string before = Txt(k.write, {R(id)});
    // Txt releases its result before returning, so the repeated writes below leave this count
    // alone and a difference points to the read. The same structure meets all damaged texts in
    // turn, which is why one count and one text serve for the whole list.
    const int32_t blocks = MemoryManager::BlockCount();
    for (const std::string& text : k.damaged) {
      Do(k.read, {R(id), Str(text.c_str())});
      EXPECT_EQ(Txt(k.write, {R(id)}), before) << k.read << " " << text;
      EXPECT_EQ(MemoryManager::BlockCount(), blocks) << k.read << " " << text;
    }
  }
}

}  // namespace
