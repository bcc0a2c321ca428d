// Arrays, Arguments objects and indexed access: index names, element reads and writes by key,
// the "length" accessor, the element cap and the keyed entries of other keys.
#include <cmath>

#include "engine/objects/js_array.h"
#include "engine/objects/js_function.h"
#include "engine/objects/js_object.h"
#include "tests/objects/objects_test_support.h"

namespace js_array_test {

using JSArrayTest = ObjectsTest;

// Turns the numbers into real Values and hands JS_NewArray their count and address, so {10, 20,
// 30} gives elements 0 to 2 and an empty list gives an array without elements. The raw pointer
// comes back without a check, so a failed creation would only show where the caller uses it.
QXObjectBase* NewArray(std::initializer_list<double> values) {
  std::vector<Value> v;
  for (double d : values) v.push_back(Value::MakeReal(d));
  Value a = Value::MakeUndefined();
  JS_NewArray(&a, int32_t(v.size()), v.data());
  return a.obj;
}

// Counts element slots, holes included, not keyed entries. The array must already have an element
// store, since the pointer is dereferenced unchecked; the array prototype, for one, has none.
int32_t Count(QXObjectBase* array) { return JS_ElementStore(array)->slot_count; }

TEST_F(JSArrayTest, IndexNamesAreDigitsOnly) {
  const struct {
    const char* name;
    bool index;
    // Compared exactly when it is 0 or more. In an index row, -1 means the number is too large for
    // an int64_t, so only a lower bound is checked.
    int64_t value;
  } cases[] = {{"0", true, 0},    {"007", true, 7},   {"42", true, 42}, {"", false, 0},
               {"-1", false, 0},  {"1.5", false, 0},  {" 1", false, 0}, {"1e3", false, 0},
               {"2147483648", true, 2147483648LL}, {"99999999999999999999999", true, -1}};
  for (const auto& k : cases) {
    int64_t v = 0;
    EXPECT_EQ(JS_IndexName(k.name, &v), k.index) << k.name;
    // For a name that is no index, whatever v holds is left unchecked; callers may rely on the
    // returned flag alone.
    if (!k.index) continue;
    if (k.value >= 0) {
      EXPECT_EQ(v, k.value) << k.name;
    } else {
      EXPECT_GE(v, kJSMaxArrayElements) << "a huge index stays huge";
    }
  }
}

TEST_F(JSArrayTest, ElementsReadByNameAndByKey) {
  QXObjectBase* a = NewArray({10, 20, 30});
  EXPECT_TRUE(JS_HasClass(a, "Array"));
  EXPECT_EQ(RealOf(a, "1"), 20);
  // Leading zeros are dropped when the name is parsed, so "001" reaches element 1 and not a
  // separate property called "001".
  EXPECT_EQ(RealOf(a, "001"), 20);
  EXPECT_EQ(RealOf(a, "length"), 3);
  const Value av = Obj(a);
  Value out = Value::MakeUnset();
  const Value k2 = Real(2);
  EXPECT_TRUE(JS_GetIndexedProperty(&av, &k2, &out));
  EXPECT_EQ(out.real, 30);
  EXPECT_EQ(out.flags, kPropAttributes) << "elements made from a list carry 7";
  // Keys that are no element index read undefined without looking at keyed entries.
  for (double key : {1.5, -1.0, 3.0, std::nan("")}) {
    const Value k = Real(key);
    // The 99 is put back before each read, so finding undefined proves that the call wrote its
    // result. The key 3.0 is one past the last index, 2, and still returns true.
    out = Value::MakeReal(99);
    EXPECT_TRUE(JS_GetIndexedProperty(&av, &k, &out)) << key;
    EXPECT_TRUE(out.Is(ValueKind::Undefined)) << key;
  }
  // A base that is a plain number has nothing to index, which is reported by false and not by an
  // undefined result.
  const Value number = Real(1);
  EXPECT_FALSE(JS_GetIndexedProperty(&number, &k2, &out));
}

TEST_F(JSArrayTest, OtherKeysBecomeKeyedEntriesThatASecondPutReplaces) {
  QXObjectBase* a = NewArray({});
  const Value av = Obj(a);
  const Value k = Real(1.5);
  const Value one = Real(1), two = Real(2);
  JS_PutIndexedProperty(&av, &k, &one);
  // Taken after the first put, so the entry for 1.5 is already included. The second put must find
  // that entry and overwrite it, or the count would rise by one.
  const int32_t entries = a->variables->Count();
  JS_PutIndexedProperty(&av, &k, &two);
  EXPECT_EQ(a->variables->Count(), entries);
  EXPECT_EQ(Count(a), 0);
  // On a plain object every key is a keyed entry.
  QXObjectBase* o = NewObject();
  const Value ov = Obj(o);
  JS_PutIndexedProperty(&ov, &k, &two);
  Value out = Value::MakeUnset();
  EXPECT_TRUE(JS_GetIndexedProperty(&ov, &k, &out));
  EXPECT_EQ(out.real, 2);
  // A plain object answers a missing key with false, where the array above answered true and
  // undefined. Callers have to handle both.
  const Value missing = Real(7);
  EXPECT_FALSE(JS_GetIndexedProperty(&ov, &missing, &out));
}

TEST_F(JSArrayTest, ElementsWrittenOneByOneCarrySixAndGapsAreHoles) {
  QXObjectBase* a = NewArray({});
  const Value av = Obj(a);
  const Value k = Real(4), v = Real(8);
  // Writing index 4 into an empty array makes five slots: the value lands in slot 4, and slots 0
  // to 3 become holes of kind Unset.
  JS_PutIndexedProperty(&av, &k, &v);
  EXPECT_EQ(Count(a), 5);
  EXPECT_EQ(JS_ElementStore(a)->slots[4].flags, kPropConfigurable | kPropWritable);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(JS_ElementStore(a)->slots[i].Is(ValueKind::Unset));
  Value out = Value::MakeUnset();
  // A hole is Unset in the store but reads as Undefined, so Unset does not reach the reader.
  const Value k1 = Real(1);
  JS_GetIndexedProperty(&av, &k1, &out);
  EXPECT_TRUE(out.Is(ValueKind::Undefined));
  // Through the property operations by name.
  const Value nine = Real(9);
  // The name "2" falls on an existing hole and fills it in place, so the count stays at 5.
  JS_PutValue(a, &nine, "2", true);
  EXPECT_EQ(RealOf(a, "2"), 9);
  EXPECT_EQ(Count(a), 5);
}

TEST_F(JSArrayTest, LengthShrinksAndGrows) {
  QXObjectBase* a = NewArray({1, 2, 3});
  Value s = Str("text");
  const Value av = Obj(a);
  const Value k0 = Real(0);
  JS_PutIndexedProperty(&av, &k0, &s);
  // The test gives up its own reference right after the put, so it no longer keeps the string
  // alive when the length drops to 0.
  JS_Release(&s);
  const Value zero = Real(0);
  JS_PutValue(a, &zero, "length", true);
  EXPECT_EQ(RealOf(a, "length"), 0);
  EXPECT_EQ(Count(a), 0);
  const Value five = Real(5);
  JS_PutValue(a, &five, "length", true);
  EXPECT_EQ(Count(a), 5);
  // Slots made by raising the length hold Undefined, unlike the Unset holes left by a write past
  // the end.
  EXPECT_TRUE(JS_ElementStore(a)->slots[4].Is(ValueKind::Undefined));
  // "length" is still the accessor.
  EXPECT_TRUE(JS_IsAccessorRecord(&JS_FindOwnEntry(a, "length")->value));
}

// Mend: the element store is capped; writes past it throw instead of allocating.
TEST_F(JSArrayTest, StoresPastTheCapThrowRangeError) {
  QXObjectBase* a = NewArray({1});
  const Value av = Obj(a);
  const Value v = Real(1);
  // The cap itself is already refused as an index, so the highest usable one is the cap minus 1.
  // 4294967296 is 2 to the 32nd: cut to 32 bits it would become 0 and hit the existing element.
  const double keys[] = {double(kJSMaxArrayElements), 2147483647.0, 4294967296.0, 1e300};
  for (double key : keys) {
    // Clears the error of the previous key, so the text compared below can only come from this
    // put.
    JS_ResetExceptions();
    const Value k = Real(key);
    JS_PutIndexedProperty(&av, &k, &v);
    EXPECT_EQ(ExceptionText(), "RangeError: Invalid array length") << key;
    EXPECT_EQ(Count(a), 1);
  }
  JS_ResetExceptions();
  JS_PutValue(a, &v, "16777216", false);
  EXPECT_EQ(ExceptionText(), "RangeError: Invalid array length");
  JS_ResetExceptions();
  // A length is one more than the last index. That is why the name above is refused at 16777216,
  // while the length tried here is 16777217.
  const Value huge = Real(16777217);
  JS_PutValue(a, &huge, "length", false);
  EXPECT_EQ(ExceptionText(), "RangeError: Invalid array length");
  EXPECT_EQ(Count(a), 1);
}

TEST_F(JSArrayTest, DeletingAnElementLeavesTheCount) {
  QXObjectBase* a = NewArray({1, 2});
  Value r = Value::MakeUnset();
  // The result is a real used as a truth value. Deleting element 1 gives 1 and turns its slot to
  // Undefined without moving or dropping slots; the name "2", one past the end, gives 0.
  JS_DeleteProperty(a, &r, "1", false);
  EXPECT_EQ(r.real, 1);
  EXPECT_EQ(Count(a), 2);
  EXPECT_TRUE(JS_ElementStore(a)->slots[1].Is(ValueKind::Undefined));
  JS_DeleteProperty(a, &r, "2", false);
  EXPECT_EQ(r.real, 0);
}

TEST_F(JSArrayTest, TheArrayPrototypeIsNoArray) {
  EXPECT_FALSE(JS_HasClass(JS_Runtime().arrayPrototype, "Array"));
  const Value pv = Obj(JS_Runtime().arrayPrototype);
  const Value k = Real(0), v = Real(1);
  // The class decides whether an indexed put makes elements. The prototype is not of class
  // "Array", so even key 0 creates no element store on it.
  JS_PutIndexedProperty(&pv, &k, &v);
  EXPECT_EQ(JS_ElementStore(JS_Runtime().arrayPrototype), nullptr);
}

TEST_F(JSArrayTest, ArgumentsElementsAndNamesBeyondThem) {
  // The callee declares three parameters and the call below passes two, so the element count (3)
  // and the "length" property (2) can be told apart.
  QXObjectBase* callee = JS_NewNativeFunction(nullptr, 3);
  Value args[2] = {Real(5), Str("x")};
  Value a = Value::MakeUndefined();
  JS_CreateArgumentsObject(&a, callee, 2, args, false);
  QXObjectBase* o = a.obj;
  EXPECT_TRUE(JS_HasClass(o, "Arguments"));
  EXPECT_EQ(RealOf(o, "length"), 2) << "the actual count";
  EXPECT_EQ(JS_ElementStore(o)->slot_count, 3) << "the declared count";
  EXPECT_EQ(RealOf(o, "0"), 5);
  Value v = Value::MakeUnset();
  // Slot 2 was declared but not passed, so it exists and reads as undefined.
  JS_GetValue(o, &v, "2");
  EXPECT_TRUE(v.Is(ValueKind::Undefined));
  JS_GetValue(o, &v, "callee");
  EXPECT_EQ(JS_AsObject(&v), callee);
  // Writes: within the elements straight in, beyond them an ordinary property.
  const Value seven = Real(7);
  JS_PutValue(o, &seven, "0", false);
  EXPECT_EQ(JS_ElementStore(o)->slots[0].real, 7);
  // Index 5 lies outside the three slots. An Arguments object does not grow its elements as an
  // array does; the value becomes an own entry named "5".
  JS_PutValue(o, &seven, "5", false);
  EXPECT_NE(JS_FindOwnEntry(o, "5"), nullptr);
  EXPECT_EQ(RealOf(o, "5"), 7);
  JS_Release(&args[1]);
}

// The declared count is the game data's: a huge one makes no more elements than a call can pass.
TEST_F(JSArrayTest, ArgumentsOfAHugeDeclaredCountStayBounded) {
  // With a declared count of 0 or below, the one argument passed still needs its slot, hence the
  // lower bound of 1. The upper bound holds for 2147483647 as well.
  for (int32_t length : {0, -1, 2147483647, INT32_MIN}) {
    QXObjectBase* callee = JS_NewNativeFunction(nullptr, length);
    Value one = Real(1);
    Value a = Value::MakeUndefined();
    JS_CreateArgumentsObject(&a, callee, 1, &one, true);
    const int32_t count = JS_ElementStore(a.obj)->slot_count;
    EXPECT_GE(count, 1) << length;
    EXPECT_LE(count, 65535) << length;
    EXPECT_EQ(RealOf(a.obj, "length"), 1);
    EXPECT_EQ(JS_FindOwnEntry(a.obj, "callee"), nullptr) << "strict code has no callee";
  }
  FreeAllObjects();
}

}  // namespace js_array_test
