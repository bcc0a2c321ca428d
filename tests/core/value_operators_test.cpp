// Operators of compiled game code: every member against the kinds of its left operand, the
// counts of shared operands, and the messages of refused operands.
#include <cmath>
#include <cstring>

#include "engine/core/value_operators.h"
#include "tests/core/value_test_support.h"

namespace {

class ValueOperatorsTest : public ValueTest {};

using ValueValue = Value* (*)(Value*, const Value*, const Value*);
using ValueReal = Value* (*)(Value*, const Value*, double);
using ValueInt = Value* (*)(Value*, const Value*, int32_t);
using RealValue = Value* (*)(Value*, double, const Value*);
using IntValue = Value* (*)(Value*, int32_t, const Value*);

}  // namespace

TEST_F(ValueOperatorsTest, RealOperandsForEveryMember) {
  const Value l = Value::MakeReal(-7.5);
  const Value r = Value::MakeReal(2);
  Value out = Value::MakeUnset();
  struct VV {
    ValueValue op;
    double expected;
  };
  // With -7.5 and 2: sum -5.5, difference -9.5, product -15 and quotient -3.75.
  for (const VV& c : {VV{Value_Add, -5.5}, VV{Value_Subtract, -9.5}, VV{Value_Multiply, -15}, VV{Value_Divide, -3.75}}) {
    c.op(&out, &l, &r);
    EXPECT_EQ(out.kind, 0u);
    EXPECT_EQ(out.real, c.expected);
  }
  struct VR {
    ValueReal op;
    double expected;
  };
  for (const VR& c : {VR{Value_AddReal, -5.5}, VR{Value_SubtractReal, -9.5}, VR{Value_MultiplyReal, -15},
                      VR{Value_DivideReal, -3.75}}) {
    EXPECT_EQ(c.op(&out, &l, 2.0)->real, c.expected);
  }
  struct VI {
    ValueInt op;
    double expected;
  };
  // ModuloInt gives -7.5 mod 2 = -1.5, with the sign of the left operand.
  for (const VI& c : {VI{Value_AddInt, -5.5}, VI{Value_SubtractInt, -9.5}, VI{Value_MultiplyInt, -15},
                      VI{Value_ModuloInt, -1.5}}) {
    EXPECT_EQ(c.op(&out, &l, 2)->real, c.expected);
  }
  struct RV {
    RealValue op;
    double expected;
  };
  // With 2.5 on the left and 2 on the right: 4.5, 0.5 and 5.
  for (const RV& c : {RV{Value_RealPlusValue, 4.5}, RV{Value_RealMinusValue, 0.5}, RV{Value_RealTimesValue, 5}}) {
    EXPECT_EQ(c.op(&out, 2.5, &r)->real, c.expected);
  }
  // 3 - 2 = 1 and, below, 3 * 2 = 6.
  EXPECT_EQ(Value_IntMinusValue(&out, 3, &r)->real, 1.0);
  EXPECT_EQ(Value_IntTimesValue(&out, 3, &r)->real, 6.0);
  EXPECT_EQ(Caught(), 0);
}

TEST_F(ValueOperatorsTest, TheLeftKindWordAndFlagsCarryOver) {
  Value l = Value::MakeReal(3);
  // The flags of the left operand are copied into the result along with its kind word.
  l.flags = 6;
  const Value r = Value::MakeReal(1);
  Value out = Value::MakeUnset();
  Value_Add(&out, &l, &r);
  EXPECT_EQ(out.real, 4.0);
  EXPECT_EQ(out.flags, 6u);

  // A kind word with a top byte is not "real" for the members that test the whole word, but
  // is for those that test the kind alone.
  l.kind = 0x01000000u;
  Value_Add(&out, &l, &r);
  // Add treats the tagged left as not real, so the result is a copy of the left, still 3, and no
  // message is raised.
  EXPECT_EQ(out.real, 3.0);
  Value_Multiply(&out, &l, &r);
  EXPECT_EQ(out.real, 3.0);
  Value_MultiplyInt(&out, &l, 5);
  // MultiplyInt looks at the kind alone, so it computes 3 * 5 = 15 and keeps the tagged kind word.
  EXPECT_EQ(out.real, 15.0);
  EXPECT_EQ(out.kind, 0x01000000u);
  EXPECT_EQ(Caught(), 0);
}

TEST_F(ValueOperatorsTest, NumberOnTheLeftLeavesResultFlags) {
  Value out = Value::MakeUnset();
  out.flags = 5;
  const Value r = Value::MakeReal(1);
  Value_RealPlusValue(&out, 1, &r);
  // With a number on the left, the kind is set to real but the flags already in out stay at 5.
  EXPECT_EQ(out.kind, 0u);
  EXPECT_EQ(out.flags, 5u);
}

TEST_F(ValueOperatorsTest, RightPayloadReadAsARealWhateverItsKind) {
  Value i = Value::MakeInt32(1);
  Value out = Value::MakeUnset();
  double bits = 0;
  // The bytes of the int32 payload read as a double, which is what the operators use for the right
  // operand.
  std::memcpy(&bits, &i.i64, 8);
  EXPECT_EQ(Value_IntTimesValue(&out, 2, &i)->real, 2 * bits);
  const Value l = Value::MakeReal(1);
  EXPECT_EQ(Value_Add(&out, &l, &i)->real, 1 + bits);

  // Only the subtractions test the right kind.
  Value s = Str("x");
  // A string on the right leaves the number on the left unchanged: 5, 5 and 1.
  EXPECT_EQ(Value_RealMinusValue(&out, 5, &s)->real, 5.0);
  EXPECT_EQ(Value_IntMinusValue(&out, 5, &s)->real, 5.0);
  EXPECT_EQ(Value_Subtract(&out, &l, &s)->real, 1.0);
  s.SetUndefined();
}

TEST_F(ValueOperatorsTest, StringConcatenation) {
  Value a = Str("ab");
  Value c = Str("cd");
  Value out = Value::MakeUnset();
  Value_Add(&out, &a, &c);
  EXPECT_EQ(Text(out), "abcd");
  // Concatenation makes a new record with one reference and leaves the counts of both operands at
  // 1.
  EXPECT_EQ(out.str->refCount, 1);
  EXPECT_NE(out.str, a.str);
  EXPECT_EQ(a.str->refCount, 1);
  EXPECT_EQ(c.str->refCount, 1);
  out.SetUndefined();

  Value none = Value::MakeUndefined();
  none.kind = uint32_t(ValueKind::String);
  // A String kind with no record counts as empty text on either side.
  Value_Add(&out, &none, &c);
  EXPECT_EQ(Text(out), "cd");
  out.SetUndefined();
  Value_Add(&out, &c, &none);
  EXPECT_EQ(Text(out), "cd");
  out.SetUndefined();
  EXPECT_EQ(Caught(), 0);

  // A string and anything but a string: refused, the result is the left string.
  const Value three = Value::MakeReal(3);
  Value_Add(&out, &a, &three);
  EXPECT_EQ(LastError(), "unable to add a number to string");
  // The refused result shares the left string's record, which raises its count to 2.
  EXPECT_EQ(out.str, a.str);
  EXPECT_EQ(a.str->refCount, 2);
  out.SetUndefined();
  Value_AddInt(&out, &a, 1);
  // Each refused add raises one message: 465, 470 and 473 give 1, 2 and 3.
  EXPECT_EQ(Caught(), 2);
  out.SetUndefined();
  Value_AddReal(&out, &a, 1.5);
  EXPECT_EQ(Caught(), 3);
  EXPECT_EQ(Text(out), "ab");
  out.SetUndefined();
  a.SetUndefined();
  c.SetUndefined();
}

TEST_F(ValueOperatorsTest, RefusedLeftOperands) {
  const Value u = Value::MakeUndefined();
  const Value three = Value::MakeReal(3);
  Value out = Value::MakeUnset();

  // Silent members give a copy of the left operand.
  Value_Subtract(&out, &u, &three);
  EXPECT_EQ(out.kind, uint32_t(ValueKind::Undefined));
  Value_AddInt(&out, &u, 1);
  Value_SubtractReal(&out, &u, 1);
  EXPECT_EQ(Caught(), 0);

  struct Case {
    Value* (*call)(Value*, const Value*);
    const char* message;
  };
  const Case cases[] = {
      {[](Value* o, const Value* l) { Value r = Value::MakeReal(3); return Value_Multiply(o, l, &r); },
       "invalid type for *= lhs=undefined, rhs=3"},
      {[](Value* o, const Value* l) { return Value_MultiplyReal(o, l, 0.5); }, "invalid type for *= lhs=undefined, rhs=0.50"},
      {[](Value* o, const Value* l) { return Value_MultiplyInt(o, l, 4); }, "invalid type for *= lhs=undefined, rhs=4"},
      {[](Value* o, const Value* l) { Value r = Value::MakeInt32(-2); return Value_Divide(o, l, &r); },
       "invalid type for /= lhs=undefined, rhs=-2"},
      {[](Value* o, const Value* l) { return Value_DivideReal(o, l, 2); }, "invalid type for /= lhs=undefined, rhs=2"},
      {[](Value* o, const Value* l) { return Value_ModuloInt(o, l, 2); }, "invalid type for %= lhs=undefined, rhs=2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const int before = Caught();
    c.call(&out, &u);
    EXPECT_EQ(Caught(), before + 1);
    EXPECT_EQ(LastError(), c.message);
    // Each refused member still hands back a copy of the undefined left.
    EXPECT_EQ(out.kind, uint32_t(ValueKind::Undefined));
  }
}

TEST_F(ValueOperatorsTest, RefusedArrayOperandKeepsCounts) {
  Value a = Value::MakeUndefined();
  Value one = Value::MakeReal(1);
  Value_SetArrayElement(&a, &one, 0);
  Value out = Value::MakeUnset();
  Value_Multiply(&out, &a, &one);
  // The message shows the left array in its display text.
  EXPECT_EQ(LastError(), "invalid type for *= lhs={ { 1 },  }, rhs=1");
  EXPECT_EQ(out.arr, a.arr);
  EXPECT_EQ(a.arr->refCount, 2);  // the left's own reference plus the result's
  EXPECT_EQ(a.arr->owner, &a);
  out.SetUndefined();
  a.SetUndefined();
}

TEST_F(ValueOperatorsTest, IeeeArithmeticWithoutMessages) {
  const Value one = Value::MakeReal(1);
  const Value zero = Value::MakeReal(0);
  Value out = Value::MakeUnset();
  // Dividing by zero gives IEEE results, inf for 1/0 and NaN for mod 0 and 0/0, with no message.
  EXPECT_TRUE(std::isinf(Value_Divide(&out, &one, &zero)->real));
  EXPECT_TRUE(std::isnan(Value_ModuloInt(&out, &one, 0)->real));
  EXPECT_TRUE(std::isnan(Value_DivideReal(&out, &zero, 0.0)->real));
  EXPECT_EQ(Caught(), 0);
}
