// Script objects and properties: lookup, assignment, definition over attribute combinations,
// deletion, descriptors, SameValue, instanceof and the runtime's own "[[" names.
#include <cmath>

#include "engine/core/variable_list.h"
#include "engine/objects/js_array.h"
#include "engine/objects/js_convert.h"
#include "engine/objects/js_function.h"
#include "engine/objects/js_object.h"
#include "tests/objects/objects_test_support.h"

namespace js_object_test {

using JSObjectTest = ObjectsTest;

// The names of an object's entries in list order, for order checks.
std::vector<std::string> OwnNames(QXObjectBase* o) {
  // A key without text is pushed as an empty string, since building a std::string from a null
  // pointer is undefined. The result therefore has one element per entry, and its size can stand
  // in for the entry count.
  std::vector<std::string> names;
  // Bucket order is no creation order: find each expected name's entry instead.
  for (CVariableList::Iterator it = o->variables->Begin(); it.current; it.Next())
    names.push_back(Value_GetStringText(&it.current->key) ? Value_GetStringText(&it.current->key) : "");
  return names;
}

// The count of six and the six successful lookups together show that a new object's list holds
// nothing else.
TEST_F(JSObjectTest, NewObjectHasItsSixInternalProperties) {
  QXObjectBase* o = NewObject();
  EXPECT_EQ(o->slot_count, 2);
  EXPECT_EQ(o->variables->Count(), 6);
  for (const char* name : {"[[Prototype]]", "[[Class]]", "[[Extensible]]", "[[GetOwnProperty]]", "[[Delete]]",
                           "[[DefineOwnProperty]]"}) {
    RVariable* e = JS_FindOwnEntry(o, name);
    // A fatal assertion, because the next line dereferences the entry.
    ASSERT_NE(e, nullptr) << name;
    // Flags of 0 make the internal entries neither enumerable, writable nor configurable.
    EXPECT_EQ(e->value.flags, 0u) << name;
  }
  EXPECT_EQ(JS_PrototypeOf(o), JS_Runtime().objectPrototype);
  EXPECT_TRUE(JS_HasClass(o, "Object"));
  // "Obj" is a prefix of "Object", so a class check that compared only the leading characters
  // would fail here.
  EXPECT_FALSE(JS_HasClass(o, "Obj"));
  // The hook sits in the entry as a plain function address, so it can be compared directly with
  // the default implementation.
  EXPECT_EQ(JS_FindOwnEntry(o, "[[GetOwnProperty]]")->value.ptr, reinterpret_cast<void*>(&JS_DefaultGetOwnProperty));
  EXPECT_EQ(OwnNames(o).size(), 6u);
}

TEST_F(JSObjectTest, ObjectsWithoutHooksReportEveryPropertyUnset) {
  // A bare record (a game instance, a locals object) has no own-property hook on its chain.
  QXObjectBase* bare = JS_AllocObject(2);
  QXObjectBase_AddReal(bare, "x", 5, kPropAttributes);
  // Seeded with 9 so that the Unset below can only come from the lookup writing its result, even
  // though "x" is in the list.
  Value v = Value::MakeReal(9);
  JS_GetOwnProperty(bare, &v, "x");
  EXPECT_TRUE(v.Is(ValueKind::Unset));
  JS_GetProperty(bare, &v, "x");
  EXPECT_TRUE(v.Is(ValueKind::Unset));
  // The two lookups above report a miss as Unset. JS_GetValue turns the same miss into Undefined.
  JS_GetValue(bare, &v, "x");
  EXPECT_TRUE(v.Is(ValueKind::Undefined));
}

TEST_F(JSObjectTest, LookupFollowsThePrototypeChain) {
  QXObjectBase* base = NewObject();
  QXObjectBase* derived = NewObject();
  const Value link = Obj(base);
  // The link is stored with JS_SetOwn because assignment and definition refuse names that begin
  // with "[[".
  JS_SetOwn(derived, "[[Prototype]]", &link, 0);
  Put(base, "a", 1);
  Put(derived, "b", 2);
  EXPECT_EQ(RealOf(derived, "a"), 1);
  EXPECT_EQ(RealOf(derived, "b"), 2);
  // RealOf gives NaN where no number is found. The chain runs from derived to base, so base does
  // not see "b".
  EXPECT_TRUE(std::isnan(RealOf(base, "b")));
  Value own = Value::MakeUnset();
  // The own lookup stops at the object itself. "a" lives on base, so derived reports Unset
  // although RealOf has just read 1 through it.
  JS_GetOwnProperty(derived, &own, "a");
  EXPECT_TRUE(own.Is(ValueKind::Unset));
  // Shadowing: the nearer object wins.
  Put(derived, "a", 10);
  EXPECT_EQ(RealOf(derived, "a"), 10);
  EXPECT_EQ(RealOf(base, "a"), 1);
}

// Definition over the attribute combinations of the current property: (current flags, current
// value, new flags, new value) → result and the value afterwards.
struct DefineCase {
  uint32_t currentFlags;
  double currentValue;
  uint32_t newFlags;
  double newValue;
  // JS_DefineOwnProperty's result when its last argument is false: 1 for accepted, 0 for refused.
  int expected;
  // Read back after the definition. In a refused case it equals currentValue, which shows that a
  // refusal leaves the old value in place.
  double after;
};

// Each row is judged by the current flags first. With {C, 1, W | E, 5} the property is read-only
// but configurable, so the definition is accepted and 5 is read back. With {W, 1, W | C, 2} the
// value alone could change, but asking for configurable refuses the whole definition and 1 stays.
TEST_F(JSObjectTest, DefineOwnPropertyFollowsTheAttributeRules) {
  constexpr uint32_t E = kPropEnumerable, C = kPropConfigurable, W = kPropWritable;
  const DefineCase cases[] = {
      {C | W | E, 1, 0, 2, 1, 2},      // configurable: anything goes
      {W, 1, W, 2, 1, 2},              // writable, not configurable: the value changes
      {W, 1, W | C, 2, 0, 1},          // not configurable: may not become configurable
      {0, 1, E, 1, 0, 1},              // nor enumerable
      {0, 1, W, 2, 0, 1},              // nor writable
      {0, 1, 0, 1, 1, 1},              // the same value and flags: done
      {0, 1, 0, 2, 0, 1},              // fixed and read-only: another value is refused
      {E, 1, 0, 1, 1, 1},              // a read-only equal value with fewer flags is accepted
      {C, 1, W | E, 5, 1, 5},          // configurable read-only may become writable
  };
  for (const DefineCase& k : cases) {
    // A fresh object per row, since an accepted definition changes the flags that the next row
    // would start from.
    QXObjectBase* o = NewObject();
    Put(o, "p", k.currentValue, k.currentFlags);
    const Value d = Real(k.newValue, k.newFlags);
    EXPECT_EQ(JS_DefineOwnProperty(o, "p", &d, false), k.expected) << k.currentFlags << "→" << k.newFlags;
    EXPECT_EQ(RealOf(o, "p"), k.after);
    const Value again = Real(k.newValue, k.newFlags);
    // Refused rows are tried again with the last argument true: the same refusal then returns 2
    // instead of 0. The first attempt changed nothing, so the second meets the same property.
    if (k.expected == 0) {
      EXPECT_EQ(JS_DefineOwnProperty(o, "p", &again, true), 2);
    }
  }
}

TEST_F(JSObjectTest, RedefiningAFixedReadOnlyBoolWithTheSameValueSucceeds) {
  QXObjectBase* o = NewObject();
  Value t = Value::MakeBool(true);
  // With flags of 0 the property is neither writable nor configurable, so equality of the old and
  // new value is all that can let a redefinition through. The comparison has to handle the Bool
  // kind as well as numbers.
  JS_SetOwn(o, "flag", &t, 0);
  EXPECT_EQ(JS_DefineOwnProperty(o, "flag", &t, true), 1);
  Value f = Value::MakeBool(false);
  EXPECT_EQ(JS_DefineOwnProperty(o, "flag", &f, true), 2);
}

TEST_F(JSObjectTest, ExtensibilityGatesNewPropertiesOnly) {
  QXObjectBase* o = NewObject();
  Put(o, "kept", 1);
  const Value zero = Real(0);
  // Extensibility is an ordinary internal entry holding a number. Storing 0 over it closes the
  // object.
  JS_SetOwn(o, "[[Extensible]]", &zero, 0);
  EXPECT_FALSE(JS_IsExtensible(o));
  const Value d = Real(2, kPropAttributes);
  EXPECT_EQ(JS_DefineOwnProperty(o, "fresh", &d, false), 0);
  EXPECT_EQ(JS_DefineOwnProperty(o, "fresh", &d, true), 2);
  // "kept" existed before the object was closed, so the check for new names does not apply and its
  // value goes from 1 to 2.
  EXPECT_EQ(JS_DefineOwnProperty(o, "kept", &d, false), 1);
  EXPECT_EQ(RealOf(o, "kept"), 2);
  // The adding family is silent on it as well.
  QXObjectBase_AddReal(o, "added", 3, 7);
  // The add call reports nothing that is tested here; the missing entry is what shows that it was
  // refused.
  EXPECT_EQ(JS_FindOwnEntry(o, "added"), nullptr);
}

TEST_F(JSObjectTest, AMissingExtensibleFlagRefusesDefinitionButReadsAsExtensible) {
  QXObjectBase* o = NewObject();
  o->variables->Remove(JS_FindOwnEntry(o, "[[Extensible]]"));
  // The Object prototype has one: take it away too.
  QXObjectBase* proto = JS_Runtime().objectPrototype;
  // This prototype belongs to the runtime and is shared, so the removal is not confined to o.
  if (RVariable* e = JS_FindOwnEntry(proto, "[[Extensible]]")) proto->variables->Remove(e);
  EXPECT_TRUE(JS_IsExtensible(o));
  EXPECT_TRUE(QXObjectBase_IsExtensible(o));
  const Value d = Real(1, kPropAttributes);
  // Definition does not share the default used by the two readers above: without a flag on the
  // chain they answer true, while a new property is refused, here with 2.
  EXPECT_EQ(JS_DefineOwnProperty(o, "x", &d, true), 2);
}

TEST_F(JSObjectTest, ExtensibleFlagNaNCountsAsTrue) {
  QXObjectBase* o = NewObject();
  // NaN compares false with every number, so a check written as "greater than some threshold"
  // would close the object. The flag has to read as true here.
  const Value nan = Real(std::nan(""));
  JS_SetOwn(o, "[[Extensible]]", &nan, 0);
  EXPECT_TRUE(JS_IsExtensible(o));
}

TEST_F(JSObjectTest, PutValueAddsKeepsFlagsAndRefusesReadOnly) {
  QXObjectBase* o = NewObject();
  const Value one = Real(1);
  JS_PutValue(o, &one, "a", false);
  // A property created by assignment gets the full kPropAttributes set.
  EXPECT_EQ(JS_FindOwnEntry(o, "a")->value.flags, kPropAttributes);
  Put(o, "ro", 5, kPropEnumerable);
  const Value two = Real(2);
  // Without kPropWritable the store is dropped. The last argument decides how: false leaves the
  // value at 5 quietly, true raises the TypeError checked below.
  JS_PutValue(o, &two, "ro", false);
  EXPECT_EQ(RealOf(o, "ro"), 5);
  EXPECT_EQ(Caught(), 0);
  JS_PutValue(o, &two, "ro", true);
  EXPECT_EQ(ExceptionText(), "TypeError: NoMessage");
  // An assignment keeps the property's attributes.
  Put(o, "w", 1, kPropWritable);
  JS_PutValue(o, &two, "w", false);
  EXPECT_EQ(RealOf(o, "w"), 2);
  // Were the flags rebuilt on assignment, this would show kPropAttributes, as it does for the new
  // property "a".
  EXPECT_EQ(JS_FindOwnEntry(o, "w")->value.flags, kPropWritable);
}

TEST_F(JSObjectTest, InheritedReadOnlyPropertyRefusesAssignment) {
  QXObjectBase* base = NewObject();
  QXObjectBase* derived = NewObject();
  const Value link = Obj(base);
  JS_SetOwn(derived, "[[Prototype]]", &link, 0);
  Put(base, "ro", 1, kPropEnumerable);
  // derived has no "ro" of its own, so the refusal comes from the entry found further up the
  // chain.
  EXPECT_FALSE(JS_CanPut(derived, "ro"));
  Put(base, "rw", 1, kPropAttributes);
  EXPECT_TRUE(JS_CanPut(derived, "rw"));
  const Value two = Real(2);
  // A writable inherited property permits the store, but the value lands on derived: derived then
  // reads 2 while base keeps 1.
  JS_PutValue(derived, &two, "rw", false);
  EXPECT_EQ(RealOf(derived, "rw"), 2);
  EXPECT_EQ(RealOf(base, "rw"), 1);
}

// A native accessor that counts its calls and keeps what it was given.
int g_getterCalls = 0;
// The last number handed to StoringSetter. It outlives a single test, so a test that checks it
// sets it first.
double g_stored = 0;
// The "this" object seen by whichever accessor function ran last. Each call overwrites it, so
// check it before the next property access.
QXObjectBase* g_receiver = nullptr;
// Fills in kind and number but leaves the flags alone, so attributes seen on a result come from
// the lookup. Other tests use it merely as some native function to wrap.
void CountingGetter(Value& result, CInstance*, CInstance*, int, Value*) {
  ++g_getterCalls;
  g_receiver = JS_CurrentThis();
  result.kind = uint32_t(ValueKind::Real);
  result.real = 42;
}
// Stores only a Real argument; for anything else g_stored keeps its earlier value. The result is
// left untouched.
void StoringSetter(Value&, CInstance*, CInstance*, int argc, Value* args) {
  g_receiver = JS_CurrentThis();
  if (argc > 0 && args[0].Is(ValueKind::Real)) g_stored = args[0].real;
}

TEST_F(JSObjectTest, AnAccessorIsResolvedAlreadyByTheOwnLookup) {
  // The counter is global, so it must start from 0 for the exact count below to hold.
  g_getterCalls = 0;
  QXObjectBase* o = NewObject();
  const Value accessor = Obj(JS_NewNativeAccessor(CountingGetter, StoringSetter));
  JS_SetOwn(o, "acc", &accessor, kPropEnumerable | kPropWritable);
  Value own = Value::MakeUnset();
  JS_GetOwnProperty(o, &own, "acc");
  EXPECT_TRUE(own.Is(ValueKind::Real));
  EXPECT_EQ(own.real, 42);
  // The getter's result carries the property's attributes.
  EXPECT_EQ(own.flags, kPropEnumerable | kPropWritable);
  // Checked before RealOf reads the property again, which would be a further access. One call
  // shows that JS_GetOwnProperty ran the getter itself instead of returning the accessor record.
  EXPECT_EQ(g_getterCalls, 1);
  EXPECT_EQ(g_receiver, o);
  EXPECT_EQ(RealOf(o, "acc"), 42);
}

TEST_F(JSObjectTest, AssignmentThroughAnInheritedAccessorCallsItsSetter) {
  QXObjectBase* base = NewObject();
  QXObjectBase* derived = NewObject();
  const Value link = Obj(base);
  JS_SetOwn(derived, "[[Prototype]]", &link, 0);
  const Value accessor = Obj(JS_NewNativeAccessor(CountingGetter, StoringSetter));
  // The accessor carries no kPropWritable, yet the assignment below goes through: the setter
  // decides, not the writable flag.
  JS_SetOwn(base, "acc", &accessor, kPropEnumerable);
  g_stored = 0;
  const Value seven = Real(7);
  JS_PutValue(derived, &seven, "acc", true);
  EXPECT_EQ(g_stored, 7);
  // The setter runs with the object that was assigned to, not with base, where the accessor is
  // stored.
  EXPECT_EQ(g_receiver, derived);
  EXPECT_EQ(JS_FindOwnEntry(derived, "acc"), nullptr) << "no own property is added";
  // An own accessor keeps being one after an assignment.
  JS_SetOwn(derived, "own", &accessor, kPropWritable);
  JS_PutValue(derived, &seven, "own", false);
  // The entry must still hold the record; a plain store of 7 would have replaced it with a number.
  EXPECT_TRUE(JS_IsAccessorRecord(&JS_FindOwnEntry(derived, "own")->value));
}

TEST_F(JSObjectTest, AnAccessorWithoutSetterRefusesOnlyAsOwnProperty) {
  QXObjectBase* base = NewObject();
  QXObjectBase* derived = NewObject();
  const Value link = Obj(base);
  JS_SetOwn(derived, "[[Prototype]]", &link, 0);
  const Value getterOnly = Obj(JS_NewNativeAccessor(CountingGetter, nullptr));
  JS_SetOwn(base, "g", &getterOnly, kPropEnumerable);
  // base owns the accessor and it has no setter, so the answer is no.
  EXPECT_FALSE(JS_CanPut(base, "g"));
  EXPECT_TRUE(JS_CanPut(derived, "g")) << "an inherited accessor leaves it to extensibility";
  const Value neither = Obj(JS_NewNativeAccessor(nullptr, nullptr));
  JS_SetOwn(base, "n", &neither, kPropEnumerable);
  // Seeded with 3 so that Undefined has to be written by the read of an accessor without a getter.
  Value v = Value::MakeReal(3);
  JS_GetValue(base, &v, "n");
  EXPECT_TRUE(v.Is(ValueKind::Undefined));
  const Value one = Real(1);
  JS_PutValue(base, &one, "n", false);
  // With neither function present, the quiet assignment must not overwrite the record with the
  // number 1.
  EXPECT_TRUE(JS_IsAccessorRecord(&JS_FindOwnEntry(base, "n")->value));
}

// Mend: turning a data property into an accessor and back follows the configurable rule.
TEST_F(JSObjectTest, DataAndAccessorRedefinitionsConvertOnlyWhenConfigurable) {
  QXObjectBase* o = NewObject();
  Put(o, "c", 1, kPropConfigurable | kPropWritable);
  // Writable but not configurable: its value may change, its nature as a data property may not.
  Put(o, "fixed", 1, kPropWritable);
  Value acc = Obj(JS_NewNativeAccessor(CountingGetter, nullptr), kPropConfigurable);
  EXPECT_EQ(JS_DefineOwnProperty(o, "c", &acc, true), 1);
  EXPECT_TRUE(JS_IsAccessorRecord(&JS_FindOwnEntry(o, "c")->value));
  // The same accessor was accepted for "c"; only the missing kPropConfigurable on "fixed" makes
  // the difference. The data value 1 survives.
  EXPECT_EQ(JS_DefineOwnProperty(o, "fixed", &acc, true), 2);
  EXPECT_EQ(RealOf(o, "fixed"), 1);
  // Back to data while configurable.
  const Value data = Real(9, kPropAttributes);
  EXPECT_EQ(JS_DefineOwnProperty(o, "c", &data, false), 1);
  EXPECT_EQ(RealOf(o, "c"), 9);
  // A fixed accessor keeps its getter; the same record is accepted.
  Value fixedAcc = Obj(JS_NewNativeAccessor(CountingGetter, nullptr), 0);
  JS_SetOwn(o, "fa", &fixedAcc, 0);
  // Flags of 0 forbid any change, but passing the identical record changes nothing and returns 1.
  // The next record adds a setter and is refused with 0.
  EXPECT_EQ(JS_DefineOwnProperty(o, "fa", &fixedAcc, false), 1);
  Value other = Obj(JS_NewNativeAccessor(CountingGetter, StoringSetter), 0);
  EXPECT_EQ(JS_DefineOwnProperty(o, "fa", &other, false), 0);
  EXPECT_EQ(Caught(), 0) << "no fatal error on these paths";
}

TEST_F(JSObjectTest, DeleteRemovesConfigurablePropertiesOnly) {
  QXObjectBase* o = NewObject();
  Value r = Value::MakeUnset();
  // Deleting a name that does not exist succeeds even with the last argument true. The answer is a
  // Bool whose truth is held in the real field as 1 or 0.
  JS_DeleteProperty(o, &r, "absent", true);
  EXPECT_TRUE(r.Is(ValueKind::Bool));
  EXPECT_EQ(r.real, 1);
  Put(o, "c", 1, kPropConfigurable);
  JS_DeleteProperty(o, &r, "c", false);
  EXPECT_EQ(r.real, 1);
  EXPECT_EQ(JS_FindOwnEntry(o, "c"), nullptr);
  Put(o, "fixed", 1, kPropEnumerable | kPropWritable);
  JS_DeleteProperty(o, &r, "fixed", false);
  EXPECT_EQ(r.real, 0);
  EXPECT_EQ(Caught(), 0);
  JS_DeleteProperty(o, &r, "fixed", true);
  // The result is written as 0 even when the refusal also raises the error.
  EXPECT_EQ(r.real, 0);
  EXPECT_EQ(ExceptionText(), "TypeError: Trying to delete a non-configurable variable in a strict mode script.");
  EXPECT_EQ(RealOf(o, "fixed"), 1);
}

// The order of the setup matters: the name "hp" is tied to slot 3 and the slot count raised to 4
// before the object is made, so that index 3 is its last slot.
TEST_F(JSObjectTest, SlotPropertiesAnswerToInstanceVariableNames) {
  Code_Variable_Init(0, 4);
  Code_Variable_SetName("hp", kScopeSelf, 3);
  JS_SetObjectSlotCount(4);
  QXObjectBase* o = NewObject();
  Put(o, "hp", 12);
  EXPECT_EQ(o->slots[3].real, 12);
  // The value lives in one place only, so no list entry may appear beside the slot.
  EXPECT_EQ(JS_FindOwnEntry(o, "hp"), nullptr);
  EXPECT_EQ(RealOf(o, "hp"), 12);
  Value r = Value::MakeUnset();
  JS_DeleteProperty(o, &r, "hp", false);
  // A slot cannot be taken out of the object as a list entry can, so deletion marks it Unset.
  EXPECT_TRUE(o->slots[3].Is(ValueKind::Unset));
  // An object with fewer slots keeps the name in its list.
  QXObjectBase* small = JS_AllocObject(2);
  const Value proto = Obj(JS_Runtime().objectPrototype);
  // A bare allocation has no hooks. Linking it to the object prototype lets the reads below find
  // them; with two slots, index 3 does not exist here.
  JS_SetOwn(small, "[[Prototype]]", &proto, 0);
  Put(small, "hp", 3);
  EXPECT_EQ(RealOf(small, "hp"), 3);
}

// Mend: the runtime's own names are out of script code's reach.
TEST_F(JSObjectTest, InternalNamesCannotBeReadWrittenDefinedOrDeleted) {
  QXObjectBase* o = NewObject();
  QXObjectBase* other = NewObject();
  Value v = Value::MakeUnset();
  // The entry does exist on o, so Undefined comes from the name being refused and not from a
  // failed lookup.
  JS_GetValue(o, &v, "[[Prototype]]");
  EXPECT_TRUE(v.Is(ValueKind::Undefined));
  EXPECT_FALSE(JS_CanPut(o, "[[Call_Cpp]]"));
  // A raw function pointer under the call hook's name: had the store gone through, o would count
  // as callable.
  const Value planted = Value::MakePointer(reinterpret_cast<void*>(&CountingGetter));
  JS_PutValue(o, &planted, "[[Call_Cpp]]", false);
  EXPECT_FALSE(JS_IsCallableObject(o));
  JS_PutValue(o, &planted, "[[Call_Cpp]]", true);
  EXPECT_EQ(ExceptionText(), "TypeError: NoMessage");
  // No prototype cycle can be made through a definition or an indexed store.
  const Value loop = Obj(o, kPropAttributes);
  EXPECT_EQ(JS_DefineOwnProperty(other, "[[Prototype]]", &loop, false), 0);
  EXPECT_EQ(JS_DefineOwnProperty(other, "[[Prototype]]", &loop, true), 2);
  const Value target = Obj(other);
  const Value key = Str("[[Prototype]]");
  // The computed-key route has to apply the same name check, since here the name arrives as a
  // string value. The prototype is compared afterwards, covering the two definitions as well.
  JS_PutIndexedProperty(&target, &key, &loop);
  EXPECT_EQ(JS_PrototypeOf(other), JS_Runtime().objectPrototype);
  Value r = Value::MakeUnset();
  JS_DeleteProperty(o, &r, "[[Class]]", false);
  EXPECT_EQ(r.real, 0);
  EXPECT_TRUE(JS_HasClass(o, "Object"));
  // JS_Release needs a Value it can modify and key is const, hence the copy.
  Value k = key;
  JS_Release(&k);
}

TEST_F(JSObjectTest, SameValueTable) {
  QXObjectBase* o = NewObject();
  // a and b are made separately, so their equality has to come from the text and not from being
  // the same string.
  Value a = Str("abc"), b = Str("abc"), c = Str("abd");
  // Numbers compare as C++ doubles do: NaN differs from itself, and 0 equals -0.0. Values of
  // different kinds are never the same in this table, and Pointer and Unset are unequal even to an
  // identical value.
  const struct {
    Value x, y;
    bool same;
  } cases[] = {
      {Real(1), Real(1), true},
      {Real(std::nan("")), Real(std::nan("")), false},
      {Real(0), Real(-0.0), true},
      {Value::MakeInt32(3), Value::MakeInt32(3), true},
      {Real(3), Value::MakeInt32(3), false},  // kinds differ
      {a, b, true},
      {a, c, false},
      {Value::MakeUndefined(), Value::MakeUndefined(), true},
      {Null(), Null(), true},
      {Obj(o), Obj(o), true},
      {Value::MakeBool(true), Value::MakeBool(true), true},
      {Value::MakePointer(o), Value::MakePointer(o), false},
      {Value::MakeUnset(), Value::MakeUnset(), false},
  };
  for (const auto& k : cases) EXPECT_EQ(JS_SameValue(&k.x, &k.y), k.same) << k.x.kind << " " << k.y.kind;
  JS_Release(&a);
  JS_Release(&b);
  JS_Release(&c);
}

TEST_F(JSObjectTest, PropertyDescriptorsRoundTrip) {
  QXObjectBase* d = NewObject();
  Put(d, "value", 5);
  const Value t = Value::MakeBool(true);
  JS_SetOwn(d, "enumerable", &t, kPropAttributes);
  JS_SetOwn(d, "writable", &t, kPropAttributes);
  Value prop = Value::MakeUnset();
  const Value dv = Obj(d);
  ASSERT_EQ(JS_ToPropertyDescriptor(&prop, &dv), 0);
  EXPECT_EQ(prop.real, 5);
  // "configurable" was not given on d, so its bit stays clear; the two true fields set the other
  // bits.
  EXPECT_EQ(prop.flags, kPropEnumerable | kPropWritable);
  Value back = Value::MakeUnset();
  JS_FromPropertyDescriptor(&back, &prop);
  ASSERT_TRUE(back.Is(ValueKind::Object));
  EXPECT_EQ(RealOf(back.obj, "value"), 5);
  Value w = Value::MakeUnset();
  JS_GetValue(back.obj, &w, "writable");
  EXPECT_TRUE(w.Is(ValueKind::Bool) && w.real == 1);
  // The way back writes all attributes out: the field that was absent on d now exists as false.
  JS_GetValue(back.obj, &w, "configurable");
  EXPECT_TRUE(w.Is(ValueKind::Bool) && w.real == 0);
  // A getter that is no function, or one beside a value, is malformed.
  Put(d, "get", 1);
  EXPECT_EQ(JS_ToPropertyDescriptor(&prop, &dv), 1);
  const Value notObject = Real(1);
  EXPECT_EQ(JS_ToPropertyDescriptor(&prop, &notObject), 1);
  // An accessor descriptor.
  QXObjectBase* a = NewObject();
  const Value fn = Obj(JS_NewNativeFunction(CountingGetter, 0), kPropAttributes);
  JS_DefineOwnProperty(a, "get", &fn, false);
  const Value av = Obj(a);
  ASSERT_EQ(JS_ToPropertyDescriptor(&prop, &av), 0);
  ASSERT_TRUE(JS_IsAccessorRecord(&prop));
  // In an accessor record slot 0 holds the getter and slot 1 the setter. A function not given in
  // the descriptor leaves its slot Unset.
  EXPECT_TRUE(prop.obj->slots[0].Is(ValueKind::Accessor));
  EXPECT_TRUE(prop.obj->slots[1].Is(ValueKind::Unset));
  JS_FromPropertyDescriptor(&back, &prop);
  Value g = Value::MakeUnset();
  JS_GetValue(back.obj, &g, "get");
  // The identical function object must come back, not a new wrapper around the same native code.
  EXPECT_EQ(g.obj, fn.obj);
  Value undefined = Value::MakeUndefined();
  JS_FromPropertyDescriptor(&back, &undefined);
  EXPECT_TRUE(back.Is(ValueKind::Undefined));
}

TEST_F(JSObjectTest, HasInstanceWalksThePrototypeChain) {
  QXObjectBase* f = JS_NewNativeFunction(CountingGetter, 0);
  QXObjectBase* proto = NewObject();
  QXObjectBase* instance = NewObject();
  const Value p = Obj(proto);
  const Value iv = Obj(instance);
  // Three results are told apart: 2 when the function has no prototype object to look for, 0 when
  // it is not on the chain, 1 when it is.
  EXPECT_EQ(JS_HasInstance(f, &iv), 2) << "no prototype in slot 0";
  *f->Slot(0) = p;
  EXPECT_EQ(JS_HasInstance(f, &iv), 0);
  JS_SetOwn(instance, "[[Prototype]]", &p, 0);
  EXPECT_EQ(JS_HasInstance(f, &iv), 1);
  const Value number = Real(3);
  // A value that is no object has no chain to walk and answers 0, not the error result.
  EXPECT_EQ(JS_HasInstance(f, &number), 0);
}

TEST_F(JSObjectTest, CompanionObjectsUseTheObjectPrototypesHooks) {
  // A script function's companion object has no class of its own.
  QXObjectBase* f = JS_NewScriptFunction(nullptr, nullptr);
  QXObjectBase* companion = JS_AsObject(f->Slot(0));
  ASSERT_NE(companion, nullptr);
  EXPECT_FALSE(JS_HasClass(companion, "Object"));
  Put(companion, "007", 1, kPropWritable | kPropConfigurable);
  const Value two = Real(2);
  // The assignment finds "007" through the hooks inherited from the object prototype, changes 1 to
  // 2 and keeps the flags. The leading zeros stay part of the name.
  JS_PutValue(companion, &two, "007", false);
  EXPECT_EQ(RealOf(companion, "007"), 2);
  EXPECT_EQ(JS_FindOwnEntry(companion, "007")->value.flags, kPropWritable | kPropConfigurable);
  Value r = Value::MakeUnset();
  JS_DeleteProperty(companion, &r, "007", false);
  EXPECT_EQ(r.real, 1);
  EXPECT_EQ(JS_FindOwnEntry(companion, "007"), nullptr);
}

}  // namespace js_object_test
