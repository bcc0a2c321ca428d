// The entry points of compiled code, called as the interpreter calls built-ins: their
// registration (order, argument counts, flag), typeof, new, delete, instanceof, this, the global
// scope, object literals and accessor records, and the for-in iterator with its stack errors.
#include "engine/core/function_table.h"
#include "engine/core/variable_access.h"
#include "engine/core/variable_list.h"
#include "engine/objects/entry_points.h"
#include "engine/objects/library/js_natives.h"
#include "tests/objects/library_test_support.h"

namespace entry_points_test {

using EntryPointsTest = LibraryTest;

// Calls an entry point as the interpreter does: bitwise copies of the arguments, result
// undefined before the call. Gives the text of the result or of the thrown error.
std::string Entry(BuiltinHandler h, std::vector<Value> args, Value* keep = nullptr, CInstance* self = nullptr) {
  // The count of caught errors is taken before the handler runs and compared after it, so an error
  // raised by an earlier call in the same test is not taken for one of this call.
  JS_ResetExceptions();
  const int before = ObjectsTest::Caught();
  Value result = Value::MakeUndefined();
  h(result, self, self, int(args.size()), args.empty() ? nullptr : args.data());
  // The text has to be built here, before the result is released and the exceptions are reset
  // below. An error wins over the result: if the count rose, whatever the handler left in result
  // is not described.
  std::string out = ObjectsTest::Caught() > before ? "throws " + ObjectsTest::ExceptionText() : LibraryTest::Describe(result);
  // With keep the result's reference passes to the caller, who must release it when it matters;
  // without keep it is dropped here.
  if (keep) {
    *keep = result;
  } else {
    JS_Release(&result);
  }
  // The helper uses up the references in args, so a caller that still needs a value afterwards
  // must hold its own reference or call the handler directly.
  for (Value& a : args) JS_Release(&a);
  JS_ResetExceptions();
  return out;
}

TEST_F(EntryPointsTest, RegisteredInOrderWithTheirCountsAndFlagOne) {
  // The checks below compare position i of the table with row i and expect an exact total, so
  // registration has to start from an empty table.
  Function_Free();
  JS_RegisterBuiltins();
  // These are the declared counts, not limits on what a handler can be given: @@NewObject@@ is
  // listed with 0, yet a test below passes it three and four values.
  static const struct {
    const char* name;
    int32_t arguments;
  } expected[] = {
      {"$ERROR", 1},           {"ERROR", 1},          {"testFailed", 1},         {"@@typeof@@", 1},
      {"@@new@@", 1},          {"@@delete@@", 1},     {"@@try_hook@@", 2},       {"@@try_unhook@@", 0},
      {"@@throw@@", 1},        {"@@finish_catch@@", 0}, {"@@finish_finally@@", 0}, {"@@script_ref@@", 0},
      {"@@instanceof@@", 2},   {"@@This@@", 0},       {"@@GlobalScope@@", 0},    {"@@NewArray@@", 0},
      {"@@NewObject@@", 0},    {"@@NewProperty@@", 0}, {"@@ForInIterator@@", 0},  {"@@ForInIteratorGetNext@@", 0},
      {"@@ForInIteratorDelete@@", 0},
  };
  // A new entry point needs its row at the matching position and both 21s raised. The assertion
  // stops the test before the loop could read table positions that do not exist.
  ASSERT_EQ(Function_Count(), 21);
  for (int32_t i = 0; i < 21; ++i) {
    const BuiltinFunction* entry = nullptr;
    BuiltinHandler handler = nullptr;
    // Neither starting value occurs among the expected ones, so an output that Function_GetInfo
    // leaves unwritten fails the comparison.
    int32_t arguments = -2, flag = -1;
    Function_GetInfo(i, &entry, &handler, &arguments, &flag);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->name, expected[i].name);
    EXPECT_EQ(arguments, expected[i].arguments) << expected[i].name;
    EXPECT_EQ(flag, 1) << expected[i].name;
    EXPECT_NE(handler, nullptr) << expected[i].name;
  }
  Function_Free();
}

TEST_F(EntryPointsTest, TypeOf) {
  EXPECT_EQ(Entry(JS_EntryTypeOf, {Real(1)}), "string number");
  EXPECT_EQ(Entry(JS_EntryTypeOf, {Str("a")}), "string string");
  // As in JavaScript, null reads as "object"; a constructor is an object too but reads as
  // "function".
  EXPECT_EQ(Entry(JS_EntryTypeOf, {Null()}), "string object");
  EXPECT_EQ(Entry(JS_EntryTypeOf, {Obj(NewObject())}), "string object");
  EXPECT_EQ(Entry(JS_EntryTypeOf, {Obj(JS_ObjectConstructor())}), "string function");
  EXPECT_EQ(Entry(JS_EntryTypeOf, {}), "string undefined") << "no argument reads undefined";
}

TEST_F(EntryPointsTest, NewReadsOnlyTheOwnConstruct) {
  EXPECT_EQ(Entry(JS_EntryNew, {Obj(JS_ObjectConstructor())}), "object Object");
  // The constructor is the first argument and those meant for it follow. Object called with 3
  // makes a Number wrapper; had the 3 been lost, the result would be a plain Object as above.
  EXPECT_EQ(Entry(JS_EntryNew, {Obj(JS_ObjectConstructor()), Real(3)}), "object Number") << "arguments passed on";
  // An unset value, such as a name that was never defined, is a ReferenceError, while a number or
  // a missing argument is a TypeError.
  EXPECT_EQ(Entry(JS_EntryNew, {Value::MakeUnset()}),
            "throws ReferenceError: Trying to find a constructor which does not exist");
  EXPECT_EQ(Entry(JS_EntryNew, {Real(1)}), "throws TypeError: Trying to construct something which isn't an object");
  EXPECT_EQ(Entry(JS_EntryNew, {}), "throws TypeError: Trying to construct something which isn't an object");
  // Its prototype has a "[[Construct]]": it is still no constructor.
  QXObjectBase* derived = NewObject();
  const Value link = Obj(JS_ObjectConstructor());
  JS_SetOwn(derived, "[[Prototype]]", &link, 0);
  EXPECT_EQ(Entry(JS_EntryNew, {Obj(derived)}), "throws TypeError: Trying to construct something that isn't a function");
}

TEST_F(EntryPointsTest, DeleteReleasesItsArgument) {
  Value text = Str("held");
  Value copy = Value::MakeUndefined();
  copy.Assign(&text);  // two references
  // The handler is called directly because Entry works on its own vector and releases it. The
  // array takes over copy's reference, so copy must not be released as well; the count going from
  // 2 to 1 shows the handler dropped exactly one.
  Value args[1] = {copy};
  // Starting from 5 shows that the handler itself writes undefined into the result.
  Value result = Real(5);
  JS_EntryDelete(result, nullptr, nullptr, 1, args);
  EXPECT_TRUE(args[0].Is(ValueKind::Undefined));
  EXPECT_TRUE(result.Is(ValueKind::Undefined));
  EXPECT_EQ(text.str->refCount, 1);
  JS_Release(&text);
  JS_EntryDelete(result, nullptr, nullptr, 0, nullptr);
  EXPECT_TRUE(result.Is(ValueKind::Undefined));
}

TEST_F(EntryPointsTest, InstanceOfTable) {
  QXObjectBase* plain = NewObject();
  // The operands arrive right side first: this call asks whether plain is an instance of Object.
  EXPECT_EQ(Entry(JS_EntryInstanceOf, {Obj(JS_ObjectConstructor()), Obj(plain)}), "bool true");
  EXPECT_EQ(Entry(JS_EntryInstanceOf, {Obj(JS_FunctionConstructor()), Obj(plain)}), "bool false");
  EXPECT_EQ(Entry(JS_EntryInstanceOf, {Obj(JS_ObjectConstructor()), Real(1)}), "bool false");
  EXPECT_EQ(Entry(JS_EntryInstanceOf, {Obj(JS_ObjectConstructor()), Value::MakeUnset()}),
            "throws ReferenceError: lhs of instanceof does not exist");
  EXPECT_EQ(Entry(JS_EntryInstanceOf, {Value::MakeUnset(), Obj(plain)}),
            "throws ReferenceError: rhs of instanceof does not exist");
  EXPECT_EQ(Entry(JS_EntryInstanceOf, {Real(2), Obj(plain)}),
            "throws TypeError: Trying to look for instances of something which isn't an object");
  // An object value with a null pointer on the right answers false, where the number 2 above
  // throws.
  EXPECT_EQ(Entry(JS_EntryInstanceOf, {JS_ObjectValue(nullptr), Obj(plain)}), "bool false");
  EXPECT_EQ(Entry(JS_EntryInstanceOf, {Obj(plain), Obj(plain)}),
            "throws TypeError: Trying to find instances of something which isn't a function (2)");
  QXObjectBase* nullHook = NewObject();
  // The hook exists here but holds a null pointer, which ends the message in (1); the plain object
  // above, with no such hook, gives (2).
  const Value none = Value::MakePointer(nullptr);
  JS_SetOwn(nullHook, "[[HasInstance]]", &none, 0);
  EXPECT_EQ(Entry(JS_EntryInstanceOf, {Obj(nullHook), Obj(plain)}),
            "throws TypeError: Trying to find instances of something which isn't a function (1)");
  // A function whose prototype slot holds no object.
  QXObjectBase* f = JS_MakeNativeFunction(JS_EmptyNative, 0);
  EXPECT_EQ(Entry(JS_EntryInstanceOf, {Obj(f), Obj(plain)}),
            "throws TypeError: Left-hand side of instanceof is not an object");
}

TEST_F(EntryPointsTest, ThisAndGlobalScope) {
  auto* instance = new QXObjectBase(2, QXObjectBase::kInstance);
  GlobalObjectList_Add(instance);
  Value out = Value::MakeUndefined();
  Entry(JS_EntryThis, {}, &out, reinterpret_cast<CInstance*>(instance));
  EXPECT_EQ(out.obj, instance);
  Entry(JS_EntryGlobalScope, {}, &out);
  EXPECT_EQ(out.obj, JS_GlobalObject());
  Variable_PushScope(instance);
  Entry(JS_EntryGlobalScope, {}, &out);
  EXPECT_EQ(out.obj, instance) << "a run with the scope flag made its self the head";
  Variable_PopScope();
}

TEST_F(EntryPointsTest, NewObjectPairsAndNewProperty) {
  Value out = Value::MakeUndefined();
  // Arguments are read as name, value, name, value, so three of them make one pair and a lone
  // name.
  EXPECT_EQ(Entry(JS_EntryNewObject, {Str("a"), Real(1), Str("b")}, &out), "object Object");
  EXPECT_EQ(RealOf(out.obj, "a"), 1);
  EXPECT_EQ(JS_FindOwnEntry(out.obj, "a")->value.flags, kPropAttributes);
  EXPECT_EQ(JS_FindOwnEntry(out.obj, "b"), nullptr) << "a trailing name without its value is left out";
  Entry(JS_EntryNewObject, {Str("a"), Real(1), Str("a"), Real(2)}, &out);
  EXPECT_EQ(RealOf(out.obj, "a"), 2) << "the later value is found";
  // Mend: a literal cannot set the runtime's internal properties.
  Entry(JS_EntryNewObject, {Str("[[Prototype]]"), Null(), Str("[[Class]]"), Str("Array")}, &out);
  EXPECT_EQ(JS_PrototypeOf(out.obj), JS_ObjectPrototype());
  EXPECT_TRUE(JS_HasClass(out.obj, "Object"));
  // (setter, getter): slot 0 the getter, slot 1 the setter; a non-object part stays unset.
  QXObjectBase* getter = JS_MakeNativeFunction(JS_EmptyNative, 0);
  QXObjectBase* setter = JS_MakeNativeFunction(JS_EmptyNative, 1);
  Entry(JS_EntryNewProperty, {Obj(setter), Obj(getter)}, &out);
  ASSERT_TRUE(JS_IsAccessorRecord(&out));
  EXPECT_EQ(out.obj->slots[0].obj, getter);
  EXPECT_TRUE(out.obj->slots[0].Is(ValueKind::Accessor));
  EXPECT_EQ(out.obj->slots[1].obj, setter);
  Entry(JS_EntryNewProperty, {Undef(), Obj(getter)}, &out);
  EXPECT_TRUE(out.obj->slots[1].Is(ValueKind::Unset));
}

TEST_F(EntryPointsTest, ForInWalksEnumerableNamesAlongTheChain) {
  QXObjectBase* base = NewObject();
  Put(base, "inherited", 1);
  Put(base, "shadowed", 1);
  QXObjectBase* o = NewObject();
  const Value link = Obj(base);
  JS_SetOwn(o, "[[Prototype]]", &link, 0);
  Put(o, "own", 2);
  Put(o, "shadowed", 2);
  // Its flags are kPropWritable alone, without the enumerable one, so the walk must skip it.
  Put(o, "quiet", 3, kPropWritable);
  Value iterator = Value::MakeUndefined();
  ASSERT_EQ(Entry(JS_EntryForInIterator, {Obj(o)}, &iterator), "kind 14");
  std::vector<std::string> names;
  // Three names and the closing undefined take four rounds; the limit of ten keeps an iterator
  // that never finishes from hanging the test.
  for (int guard = 0; guard < 10; ++guard) {
    Value name = Value::MakeUndefined();
    Entry(JS_EntryForInIteratorGetNext, {iterator}, &name);
    if (name.Is(ValueKind::Undefined)) break;
    names.push_back(Text(name));
    JS_Release(&name);
  }
  // The order of names is left open, but sorting keeps duplicates, so "shadowed" reported once for
  // each object would still fail.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"inherited", "own", "shadowed"}));
  Value args[1] = {iterator};
  Value result = Value::MakeUndefined();
  // Called directly, since Entry would release its copy of the argument after the handler had
  // already ended the iterator.
  JS_EntryForInIteratorDelete(result, nullptr, nullptr, 1, args);
  // Undefined and null: no iteration, and the delete that follows does nothing.
  EXPECT_EQ(Entry(JS_EntryForInIterator, {Null()}), "undefined");
  EXPECT_EQ(Entry(JS_EntryForInIterator, {Undef()}), "undefined");
  EXPECT_EQ(Entry(JS_EntryForInIteratorDelete, {Undef()}), "undefined");
  // A primitive is walked as its wrapper.
  EXPECT_EQ(Entry(JS_EntryForInIterator, {Real(1)}, &iterator), "kind 14");
  args[0] = iterator;
  JS_EntryForInIteratorDelete(result, nullptr, nullptr, 1, args);
}

TEST_F(EntryPointsTest, ForInStackErrorsAreFatal) {
  const int before = Caught();
  Entry(JS_EntryForInIteratorGetNext, {Real(1)});
  Entry(JS_EntryForInIteratorDelete, {Str("x")});
  Entry(JS_EntryForInIteratorGetNext, {});
  // Each of the three calls must raise one error, including the read with no argument at all. The
  // sum also relies on the count surviving the exception resets inside Entry.
  EXPECT_EQ(Caught(), before + 3);
  EXPECT_EQ(LastError(),
            "For-in loop stack inbalance - expecting the iterator to be on top of the stack at this point");
}

}  // namespace entry_points_test
