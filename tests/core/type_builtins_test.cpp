// Type tests and the array built-ins: kind words compared whole, measures of rows, reads that
// give 0 outside the array, and writes that land in the array the caller shares.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtin_test_support.h"

namespace {

class TypeBuiltinsTest : public BuiltinTest {
 protected:
  // An array value with rows of the given lengths; element (r, c) holds r * 100 + c.
  static Value MakeArray(std::vector<int> rowLengths) {
    Value a = Value::MakeUndefined();
    for (int r = 0; r < int(rowLengths.size()); ++r)
      for (int c = 0; c < rowLengths[size_t(r)]; ++c) {
        Value v = Value::MakeReal(r * 100 + c);
        Value_SetArrayElement(&a, &v, r * kArrayRowStride + c);
      }
    if (a.arr) a.arr->owner = nullptr;  // the local that made it is gone once returned
    return a;
  }
  static double RealOf(Value v) {
    EXPECT_TRUE(v.Is(ValueKind::Real));
    return v.real;
  }
  static double Element(Value& a, int32_t index) {
    Value out = Value::MakeUndefined();
    Value_GetArrayElement(&out, &a, index);
    const double d = out.real;
    Release(out);
    return d;
  }
};

TEST_F(TypeBuiltinsTest, TypeTestsCompareTheWholeKindWord) {
  Value s = Str("x");
  Value a = MakeArray({1});
  Value kinds[] = {Value::MakeReal(1),  s,
                   a,                    Value::MakePointer(nullptr),
                   Value::MakeUndefined(), Value::MakeInt32(3),
                   Value::MakeInt64(4),  Value::MakeBool(true),
                   Value{{.i64 = 0}, 0, uint32_t(ValueKind::Vec3)},
                   Value{{.i64 = 0}, 0, uint32_t(ValueKind::Vec4)},
                   Value{{.i64 = 0}, 0, uint32_t(ValueKind::Matrix)}};
  struct Case {
    const char* name;
    int matches;  // index into kinds of the one value that tests true
  };
  const Case cases[] = {{"is_real", 0},      {"is_string", 1}, {"is_array", 2}, {"is_ptr", 3},
                        {"is_undefined", 4}, {"is_int32", 5},  {"is_int64", 6}, {"is_bool", 7},
                        {"is_vec3", 8},      {"is_vec4", 9},   {"is_matrix", 10}};
  for (const Case& c : cases) {
    for (int k = 0; k < int(std::size(kinds)); ++k) {
      SCOPED_TRACE(std::string(c.name) + " of kind " + std::to_string(kinds[k].kind));
      EXPECT_EQ(RealOf(Call(c.name, {&kinds[k]})), k == c.matches ? 1.0 : 0.0);
    }
  }
  // Bits above the kind travel with the word and make every test false.
  Value tagged = Value::MakeReal(1);
  tagged.kind |= 0x01000000u;
  EXPECT_EQ(RealOf(Call("is_real", {&tagged})), 0.0);
  Release(s);
  Release(a);
}

TEST_F(TypeBuiltinsTest, ArrayMeasures) {
  Value a = MakeArray({3, 5});
  Value number = Value::MakeReal(7);
  Value one = Value::MakeReal(1), two = Value::MakeReal(2), minus = Value::MakeReal(-1);
  EXPECT_EQ(RealOf(Call("array_length_1d", {&a})), 3);
  EXPECT_EQ(RealOf(Call("array_length_1d", {&number})), 0);
  EXPECT_EQ(RealOf(Call("array_height_2d", {&a})), 2);
  EXPECT_EQ(RealOf(Call("array_height_2d", {&a, &one})), 0);  // only with exactly one argument
  EXPECT_EQ(RealOf(Call("array_height_2d", {&number})), 0);
  EXPECT_EQ(RealOf(Call("array_length_2d", {&a, &one})), 5);
  EXPECT_EQ(RealOf(Call("array_length_2d", {&a, &two})), 0);
  EXPECT_EQ(RealOf(Call("array_length_2d", {&a, &minus})), 0);
  // An array value without its record measures as nothing.
  Value bare{{.i64 = 0}, 0, uint32_t(ValueKind::Array)};
  EXPECT_EQ(RealOf(Call("array_length_1d", {&bare})), 0);
  EXPECT_EQ(RealOf(Call("array_height_2d", {&bare})), 0);
  EXPECT_EQ(Caught(), 0);
  Release(a);
}

TEST_F(TypeBuiltinsTest, GetReadsElementsAndZeroOutsideWithoutTakingOwnership) {
  Value a = MakeArray({3, 5});
  RefArray* record = a.arr;
  record->owner = nullptr;  // as after the owner released its reference
  Value i2 = Value::MakeReal(2), far = Value::MakeReal(99), row1col2 = Value::MakeReal(32002);
  EXPECT_EQ(RealOf(Call("array_get", {&a, &i2})), 2);
  EXPECT_EQ(RealOf(Call("array_get", {&a, &far})), 0);
  EXPECT_EQ(RealOf(Call("array_get", {&a, &row1col2})), 102);
  // The argument is a borrowed copy that dies with the call: it must not stay as owner.
  EXPECT_EQ(record->owner, nullptr);
  Value one = Value::MakeReal(1), two = Value::MakeReal(2);
  EXPECT_EQ(RealOf(Call("array_get_2D", {&a, &one, &two})), 102);
  // Not an array: the result stays undefined and nothing is reported.
  Value number = Value::MakeReal(3);
  EXPECT_TRUE(Call("array_get", {&number, &one}).Is(ValueKind::Undefined));
  EXPECT_TRUE(Call("array_get_2D", {&a, &one}).Is(ValueKind::Undefined));  // wrong count
  EXPECT_EQ(Caught(), 0);
  Release(a);
}

TEST_F(TypeBuiltinsTest, SetWritesIntoTheSharedArray) {
  Value a = MakeArray({3});
  Value b = Value::MakeUndefined();
  b.Assign(&a);  // the caller's second variable shares the record
  Value ten = Value::MakeReal(10), text = Str("v");
  Value result = Call("array_set", {&a, &ten, &text});
  EXPECT_TRUE(result.Is(ValueKind::Undefined));
  EXPECT_EQ(b.arr, a.arr);  // no copy was made
  EXPECT_EQ(b.arr->rows[0].length, 11);
  EXPECT_EQ(Text(b.arr->rows[0].values[10]), "v");
  EXPECT_EQ(Element(b, 5), 0);  // the gap is real 0
  // Negative rows or columns write nothing; a wrong count writes nothing.
  Value minus = Value::MakeReal(-1);
  Call("array_set", {&a, &minus, &text});
  Value zero = Value::MakeReal(0);
  Call("array_set", {&a, &zero});
  EXPECT_EQ(a.arr->rows[0].length, 11);
  EXPECT_EQ(Element(a, 0), 0);
  EXPECT_EQ(Caught(), 0);
  Release(text);
  Release(b);
  Release(a);
}

TEST_F(TypeBuiltinsTest, PreAndPostFormsReturnTheWrittenOrThePreviousElement) {
  Value a = MakeArray({3, 3});
  Value one = Value::MakeReal(1), two = Value::MakeReal(2), seven = Value::MakeReal(7), far = Value::MakeReal(20);
  Value text = Str("new");

  Value pre = Call("array_set_pre", {&a, &one, &text});
  EXPECT_EQ(Text(pre), "new");
  EXPECT_EQ(pre.str, text.str);  // a counted copy of the written value
  Release(pre);

  Value post = Call("array_set_post", {&a, &two, &seven});
  EXPECT_EQ(RealOf(post), 2);
  EXPECT_EQ(Element(a, 2), 7);
  EXPECT_EQ(RealOf(Call("array_set_post", {&a, &far, &seven})), 0);  // beyond the array
  EXPECT_EQ(Element(a, 20), 7);

  Value pre2 = Call("array_set_2D_pre", {&a, &one, &two, &seven});
  EXPECT_EQ(RealOf(pre2), 7);
  EXPECT_EQ(Element(a, 32002), 7);
  Value post2 = Call("array_set_2D_post", {&a, &one, &one, &text});
  EXPECT_EQ(RealOf(post2), 101);
  Value written = Value::MakeUndefined();
  Value_GetArrayElement(&written, &a, 32001);
  EXPECT_EQ(Text(written), "new");
  Release(written);
  Call("array_set_2D", {&a, &two, &two, &seven});
  EXPECT_EQ(a.arr->rowCount, 3);
  EXPECT_EQ(Element(a, 2 * 32000 + 2), 7);
  EXPECT_EQ(Caught(), 0);
  Release(text);
  Release(a);
}

TEST_F(TypeBuiltinsTest, PostOnANonArrayReportsTheReadAndWritesNothing) {
  Value number = Value::MakeReal(5), one = Value::MakeReal(1), seven = Value::MakeReal(7);
  Value result = Call("array_set_post", {&number, &one, &seven});
  EXPECT_EQ(Caught(), 1);
  EXPECT_EQ(LastError(), "trying to index a variable which is not an array");
  EXPECT_TRUE(number.Is(ValueKind::Real));
  EXPECT_EQ(number.real, 5);
  Release(result);
}

}  // namespace
