// Function objects and calls from C++: the property order of each kind of function object,
// native calls and their receiver, construction, the built-in variables' accessors on
// instances and on objects that only inherit them, and what is callable.
#include "engine/core/builtin_variable.h"
#include "engine/core/variable_list.h"
#include "engine/objects/js_array.h"
#include "engine/objects/js_convert.h"
#include "engine/objects/js_function.h"
#include "engine/objects/js_object.h"
#include "tests/objects/objects_test_support.h"

namespace js_function_test {

using JSFunctionTest = ObjectsTest;

QXObjectBase* g_seenThis = nullptr;
CInstance* g_seenSelf = reinterpret_cast<CInstance*>(1);
int g_seenArgc = -1;
void Recorder(Value& result, CInstance* self, CInstance*, int argc, Value* args) {
  g_seenThis = JS_CurrentThis();
  g_seenSelf = self;
  g_seenArgc = argc;
  result = Value::MakeReal(argc > 0 && args[0].Is(ValueKind::Real) ? args[0].real * 2 : -1);
}

TEST_F(JSFunctionTest, ScriptFunctionObjectLayout) {
  QXObjectBase* f = JS_NewScriptFunction(reinterpret_cast<void*>(0x10), nullptr);
  const char* names[] = {"[[Prototype]]", "[[Class]]",    "[[Extensible]]", "[[Call_Cpp]]",
                         "[[HasInstance]]", "[[Scope]]", "[[FormalParameters]]", "[[Code]]",
                         "[[Call_Script]]", "length",    "[[Construct]]"};
  for (const char* name : names) {
    RVariable* e = JS_FindOwnEntry(f, name);
    ASSERT_NE(e, nullptr) << name;
    EXPECT_EQ(e->value.flags, 0u) << name;
  }
  EXPECT_EQ(f->variables->Count(), 11);
  EXPECT_TRUE(JS_HasClass(f, "Function"));
  EXPECT_TRUE(JS_FindOwnEntry(f, "[[Scope]]")->value.Is(ValueKind::Null)) << "outside any run";
  EXPECT_EQ(RealOf(f, "length"), 0);
  QXObjectBase* companion = JS_AsObject(f->Slot(0));
  ASSERT_NE(companion, nullptr);
  EXPECT_EQ(f->slots[0].flags, kPropConfigurable | kPropWritable);
  Value ctor = Value::MakeUnset();
  JS_GetValue(companion, &ctor, "constructor");
  EXPECT_EQ(JS_AsObject(&ctor), f);
  EXPECT_EQ(JS_PrototypeOf(companion), JS_Runtime().objectPrototype);
  const Value fv = Obj(f);
  EXPECT_STREQ(JS_TypeOf(&fv), "function");
}

TEST_F(JSFunctionTest, CallableTests) {
  Value s = Str("f");
  EXPECT_FALSE(JS_IsCallable(&s));
  JS_Release(&s);
  // A "[[Call_Cpp]]" entry with a null pointer is still callable, and calling it does nothing.
  QXObjectBase* nulled = JS_NewNativeFunction(nullptr, 0);
  const Value nv = Obj(nulled);
  EXPECT_TRUE(JS_IsCallable(&nv));
  Value r = Value::MakeReal(5);
  EXPECT_EQ(JS_CallValue(nullptr, &r, &nv, 0, nullptr), 0);
  EXPECT_EQ(r.real, 5);
  QXObjectBase* plain = NewObject();
  const Value pv = Obj(plain);
  EXPECT_FALSE(JS_IsCallable(&pv));
  EXPECT_EQ(JS_CallValue(nullptr, &r, &pv, 0, nullptr), 0) << "no hook: nothing is called";
  const Value number = Real(1);
  EXPECT_EQ(JS_CallValue(nullptr, &r, &number, 0, nullptr), 1);
}

// Mend: natives get the receiver as self only when it is a game instance.
TEST_F(JSFunctionTest, NativesSeeTheirReceiverAndSelfOnlyForInstances) {
  QXObjectBase* f = JS_NewNativeFunction(Recorder, 1);
  QXObjectBase* plain = NewObject();
  Value arg = Real(21);
  Value r = Value::MakeUndefined();
  EXPECT_EQ(JS_CallFunction(plain, &r, f, 1, &arg), 0);
  EXPECT_EQ(r.real, 42);
  EXPECT_EQ(g_seenThis, plain);
  EXPECT_EQ(g_seenSelf, nullptr);
  EXPECT_EQ(JS_CurrentThis(), nullptr) << "put back after the call";
  QXObjectBase* instance = new QXObjectBase(2, QXObjectBase::kInstance);
  JS_CallFunction(instance, &r, f, 0, nullptr);
  EXPECT_EQ(reinterpret_cast<QXObjectBase*>(g_seenSelf), instance);
  delete instance;
}

TEST_F(JSFunctionTest, ConstructLinksThePrototypeFromSlotZero) {
  QXObjectBase* f = JS_NewNativeFunction(Recorder, 0);
  Value made = Value::MakeUndefined();
  ASSERT_EQ(JS_Construct(&made, f, 0, nullptr), 0);
  ASSERT_NE(JS_AsObject(&made), nullptr);
  EXPECT_TRUE(JS_FindOwnEntry(made.obj, "[[Prototype]]")->value.Is(ValueKind::Null));
  QXObjectBase* proto = NewObject();
  *f->Slot(0) = Obj(proto);
  ASSERT_EQ(JS_Construct(&made, f, 0, nullptr), 0);
  EXPECT_EQ(JS_PrototypeOf(made.obj), proto);
  const Value mv = made;
  EXPECT_EQ(JS_HasInstance(f, &mv), 1);
  QXObjectBase* plain = NewObject();
  EXPECT_EQ(JS_Construct(&made, plain, 0, nullptr), 1) << "no [[Construct]]";
}

// A built-in variable of the tests' own, read and written on instances.
double g_variable = 0;
QXObjectBase* g_variableSelf = nullptr;
bool GetTestVariable(QXObjectBase* self, int32_t index, Value* out) {
  g_variableSelf = self;
  EXPECT_EQ(index, 0);
  out->kind = uint32_t(ValueKind::Real);
  out->real = g_variable;
  return true;
}
bool SetTestVariable(QXObjectBase* self, int32_t, Value* value) {
  g_variableSelf = self;
  g_variable = value->real;
  return true;
}
bool AcceptsNothing(const char*) { return false; }

// Mend: an instance's built-in accessor inherited by a plain object reads undefined, writes
// nothing, and never takes the plain object for an instance.
TEST_F(JSFunctionTest, BuiltinVariableAccessorsWorkOnInstancesOnly) {
  Variable_ClearBuiltins();
  Variable_AddBuiltin("test_speed", GetTestVariable, SetTestVariable);
  auto* instance = new QXObjectBase(2, QXObjectBase::kInstance);
  GlobalObjectList_Add(instance);
  JS_AddBuiltinAccessors(instance, AcceptsNothing);
  RVariable* e = JS_FindOwnEntry(instance, "test_speed");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->value.flags, kPropEnumerable);
  ASSERT_TRUE(JS_IsAccessorRecord(&e->value));
  // The accessor functions: getter length 0, setter length 1.
  QXObjectBase* getter = e->value.obj->slots[0].obj;
  QXObjectBase* setter = e->value.obj->slots[1].obj;
  EXPECT_EQ(RealOf(getter, "length"), 0);
  EXPECT_EQ(RealOf(setter, "length"), 1);
  // Reading and writing on the instance through the accessor calls.
  g_variable = 3;
  Value out = Value::MakeUnset();
  JS_CallGetter(instance, &out, &e->value);
  EXPECT_EQ(out.real, 3);
  EXPECT_EQ(g_variableSelf, instance);
  const Value nine = Real(9);
  JS_CallSetter(instance, &nine, &e->value);
  EXPECT_EQ(g_variable, 9);
  // A plain object that inherits the accessor.
  QXObjectBase* plain = NewObject();
  const Value link = Obj(instance);
  JS_SetOwn(plain, "[[Prototype]]", &link, 0);
  g_variableSelf = nullptr;
  out = Value::MakeReal(1);
  JS_CallGetter(plain, &out, &e->value);
  EXPECT_TRUE(out.Is(ValueKind::Undefined));
  JS_CallSetter(plain, &nine, &e->value);
  EXPECT_EQ(g_variableSelf, nullptr) << "the routine never ran for the plain object";
  const Value five = Real(5);
  JS_CallSetter(plain, &five, &e->value);
  EXPECT_EQ(g_variable, 9);
  Variable_ClearBuiltins();
}

TEST_F(JSFunctionTest, AccessorWithoutPartsReadsUndefinedAndIgnoresWrites) {
  QXObjectBase* record = JS_CreateAccessorProperty(nullptr, nullptr);
  const Value acc = Obj(record);
  Value out = Value::MakeReal(4);
  JS_CallGetter(nullptr, &out, &acc);
  EXPECT_TRUE(out.Is(ValueKind::Undefined));
  const Value one = Real(1);
  JS_CallSetter(nullptr, &one, &acc);
  // Anything else than an accessor record is left alone.
  const Value number = Real(2);
  out = Value::MakeReal(4);
  JS_CallGetter(nullptr, &out, &number);
  EXPECT_EQ(out.real, 4);
}

}  // namespace js_function_test

#include "engine/objects/builtin_name_table.h"

namespace js_function_test {

// The global built-ins stay off the instances; every other built-in becomes an accessor.
TEST_F(JSFunctionTest, InstancesGetAccessorsForTheBuiltinsOutsideTheNameTable) {
  EXPECT_EQ(BuiltinNameTable_Count(), 126);
  for (const char* name : {"room", "argument15", "view_yview", "webgl_enabled", "application_surface"})
    EXPECT_TRUE(BuiltinNameTable_Contains(name)) << name;
  for (const char* name : {"x", "argument16", "Room", "", "room "}) EXPECT_FALSE(BuiltinNameTable_Contains(name)) << name;
  EXPECT_FALSE(BuiltinNameTable_Contains(nullptr));
  Variable_ClearBuiltins();
  Variable_AddBuiltin("room", GetTestVariable, SetTestVariable);
  Variable_AddBuiltin("test_speed", GetTestVariable, SetTestVariable);
  auto* instance = new QXObjectBase(2, QXObjectBase::kInstance);
  GlobalObjectList_Add(instance);
  ObjectRuntimeService().JS_AddInstanceAccessors(instance);
  EXPECT_EQ(JS_FindOwnEntry(instance, "room"), nullptr);
  ASSERT_NE(JS_FindOwnEntry(instance, "test_speed"), nullptr);
  // Instances have no own-property hook: the interpreter's variable forms call the accessor.
  g_variable = 12;
  Value out = Value::MakeUnset();
  JS_CallGetter(instance, &out, &JS_FindOwnEntry(instance, "test_speed")->value);
  EXPECT_EQ(out.real, 12);
  EXPECT_EQ(JS_FindOwnEntry(instance, "test_speed")->value.flags, kPropEnumerable);
  Variable_ClearBuiltins();
}

}  // namespace js_function_test
