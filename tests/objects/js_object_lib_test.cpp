// Object, Object.prototype and Function.prototype's apply and call, as tables of rows (this,
// arguments, what comes back or what is thrown), each marked as the language's behaviour
// (ES5.1) or this runner's own; then the mends: no argument is read past the count, and the
// extensibility functions on objects without the internal entries (game instances).
#include "engine/core/object_registry.h"
#include "engine/core/variable_list.h"
#include "engine/objects/js_array.h"
#include "engine/objects/library/js_natives.h"
#include "tests/objects/library_test_support.h"

namespace js_object_lib_test {

// Runs the functions of Object, of its prototype and of Function.prototype against tables of
// calls. SetUp links child to proto, with one inherited, one own and one non-enumerable property,
// and most lookups play on that difference. Run and Obj_ go through CallText, which turns a result
// into its kind and value or into the word throws and the error. That text cannot tell two plain
// objects apart, so tests that care about identity or property flags call JS_CallFunction or read
// entries directly. The native Receiver leaves what it saw in globals, which are read right after
// the call.
class ObjectLibTest : public LibraryTest {
 public:
  void SetUp() override {
    LibraryTest::SetUp();
    proto = NewObject();
    Put(proto, "inherited", 1);
    child = NewObject();
    const Value link = Obj(proto);
    // Points child at proto, which makes the chain child, proto, Object.prototype. The
    // isPrototypeOf rows rely on both steps.
    JS_SetOwn(child, "[[Prototype]]", &link, 0);
    Put(child, "own", 2);
    // Leaves out kPropEnumerable, so keys must skip this property while getOwnPropertyNames and
    // hasOwnProperty still see it.
    Put(child, "hidden", 3, kPropWritable | kPropConfigurable);
  }
  QXObjectBase* Object(const char* name) { return Member(JS_ObjectConstructor(), name); }
  QXObjectBase* ProtoFn(const char* name) { return Member(JS_ObjectPrototype(), name); }
  // Calls a function of Object with a null this, since these functions take the object they work
  // on as their first argument.
  std::string Obj_(const char* name, std::vector<Value> args) { return CallText(nullptr, Object(name), args); }

  // expected is CallText's form, such as bool true, real 1 or throws TypeError: NoMessage. Strings
  // stand there without quotation marks. A null self is a call without a this.
  struct Row {
    QXObjectBase* self;
    std::vector<Value> args;
    const char* expected;
    const char* origin;
  };
  // The ASSERT leaves this helper but not the test that called it, so a missing function skips its
  // own table and the following ones still run.
  void Run(QXObjectBase* f, const char* what, std::vector<Row> rows) {
    ASSERT_NE(f, nullptr) << what;
    for (Row& r : rows) EXPECT_EQ(CallText(r.self, f, r.args), r.expected) << what << " (" << r.origin << ")";
  }

  QXObjectBase* proto = nullptr;
  QXObjectBase* child = nullptr;
};

TEST_F(ObjectLibTest, ObjectPrototypeInspectionTable) {
  Run(ProtoFn("hasOwnProperty"), "hasOwnProperty",
      {{child, {Str("own")}, "bool true", "ES5.1"},
       {child, {Str("inherited")}, "bool false", "ES5.1"},
       {child, {Str("hidden")}, "bool true", "ES5.1"},
       {child, {Str("missing")}, "bool false", "ES5.1"},
       {child, {Real(1)}, "bool false", "ES5.1 (name through ToString)"},
       {child, {}, "bool false", "mend: no argument reads undefined, the name \"undefined\""}});
  // These rows name the kind as well as the value, so real 1 and bool true are different answers.
  // A change to a proper bool would break them.
  Run(ProtoFn("propertyIsEnumerable"), "propertyIsEnumerable",
      {{child, {Str("own")}, "real 1", "deviation: a real, not a bool"},
       {child, {Str("hidden")}, "real 0", "deviation: a real"},
       {child, {Str("inherited")}, "real 0", "ES5.1 (own only)"},
       {child, {}, "real 0", "mend: no argument reads undefined"}});
  Run(ProtoFn("isPrototypeOf"), "isPrototypeOf",
      {{proto, {Obj(child)}, "real 1", "deviation: a real"},
       {JS_ObjectPrototype(), {Obj(child)}, "real 1", "deviation: a real"},
       {child, {Obj(proto)}, "real 0", "ES5.1"},
       {child, {Obj(child)}, "real 0", "ES5.1 (not its own prototype)"},
       {proto, {Real(3)}, "real 0", "ES5.1"},
       {proto, {}, "real 0", "mend: no argument"}});
  // The text is built from the class entry of this. Function.prototype's class is itself written
  // [[Function]], which is why a second pair of brackets appears inside the first.
  Run(ProtoFn("toString"), "toString",
      {{child, {}, "string [object Object]", "ES5.1"},
       {JS_FunctionPrototype(), {}, "string [object [[Function]]]", "ES5.1 over this runner's class"},
       {JS_ObjectConstructor(), {}, "string [object Function]", "ES5.1"}});
  Run(ProtoFn("valueOf"), "valueOf", {{child, {}, "object Object", "ES5.1"}});
  Run(ProtoFn("toLocaleString"), "toLocaleString", {{child, {}, "string [object Object]", "ES5.1"}});
  // A this whose toString is no function: TypeError.
  const Value five = Real(5);
  // An own toString that is a number hides the inherited function, so toLocaleString finds
  // something it cannot call. This comes last because the earlier rows need child unchanged.
  JS_SetOwn(child, "toString", &five, 6);
  Run(ProtoFn("toLocaleString"), "toLocaleString", {{child, {}, "throws TypeError: NoMessage", "ES5.1"}});
}

TEST_F(ObjectLibTest, ObjectCalledAndConstructed) {
  Run(JS_ObjectConstructor(), "Object()",
      {{nullptr, {}, "object Object", "ES5.1"},
       {nullptr, {Undef()}, "object Object", "ES5.1"},
       {nullptr, {Null()}, "object Object", "ES5.1"},
       {nullptr, {Real(2)}, "object Number", "ES5.1"},
       {nullptr, {Str("s")}, "object String", "ES5.1"},
       {nullptr, {Bool(true)}, "object Boolean", "ES5.1"}});
  Value made = Value::MakeUndefined();
  Value arg = Obj(child);
  ASSERT_EQ(JS_Construct(&made, JS_ObjectConstructor(), 1, &arg), 0);
  // The same pointer must come back: an object is handed through, while a primitive such as the 7
  // below gets a new wrapper.
  EXPECT_EQ(made.obj, child) << "new Object(o) is o";
  ASSERT_EQ(JS_Construct(&made, JS_ObjectConstructor(), 0, nullptr), 0);
  EXPECT_EQ(Describe(made), "object Object");
  EXPECT_EQ(JS_PrototypeOf(made.obj), JS_ObjectPrototype());
  Value seven = Real(7);
  ASSERT_EQ(JS_Construct(&made, JS_ObjectConstructor(), 1, &seven), 0);
  EXPECT_EQ(Describe(made), "object Number");
}

TEST_F(ObjectLibTest, PrototypesAndCreate) {
  EXPECT_EQ(Obj_("getPrototypeOf", {Obj(child)}), "object Object");
  Value p = Value::MakeUndefined();
  JS_CallFunction(nullptr, &p, Object("getPrototypeOf"), 1, &(p = Obj(child)));
  EXPECT_EQ(p.obj, proto);
  EXPECT_EQ(Obj_("getPrototypeOf", {Obj(JS_ObjectPrototype())}), "null") << "the root";
  // Primitives are refused and not wrapped first, so even a string, which has a natural wrapper,
  // gives a TypeError.
  for (Value v : {Real(1), Str("x"), Undef(), Null()})
    EXPECT_EQ(Obj_("getPrototypeOf", {v}), "throws TypeError: NoMessage") << "ES5.1: O must be an object";
  EXPECT_EQ(Obj_("getPrototypeOf", {}), "throws TypeError: NoMessage") << "mend: no argument is undefined";

  // create(null): an empty chain. create(p, undefined): the second argument counts.
  Value made = Value::MakeUndefined();
  Value none = Null();
  JS_CallFunction(nullptr, &made, Object("create"), 1, &none);
  ASSERT_EQ(Describe(made), "object Object");
  EXPECT_EQ(JS_PrototypeOf(made.obj), nullptr);
  // Unset means that no property was found, which is different from a property holding undefined.
  // With no prototype even hasOwnProperty must be missing.
  Value lookup = Value::MakeUnset();
  JS_GetProperty(made.obj, &lookup, "hasOwnProperty");
  EXPECT_TRUE(lookup.Is(ValueKind::Unset));
  // The argument count matters: one argument means no descriptors, but a second argument that is
  // undefined is taken as descriptors and is no object.
  EXPECT_EQ(Obj_("create", {Obj(proto), Undef()}), "throws TypeError: NoMessage") << "ES5.1";
  EXPECT_EQ(Obj_("create", {Real(1)}), "throws TypeError: NoMessage") << "ES5.1";
  // create(p, descriptors): the new object has them; p is unchanged.
  QXObjectBase* descriptors = NewObject();
  QXObjectBase* d = NewObject();
  Put(d, "value", 9);
  // Just value and enumerable are given, so writable and configurable must come out false. The
  // flags are later compared with kPropEnumerable alone, which would show any default that crept
  // in.
  Put(d, "enumerable", 1);
  const Value dv = Obj(d, kPropAttributes);
  JS_DefineOwnProperty(descriptors, "nine", &dv, false);
  Value args[2] = {Obj(proto), Obj(descriptors)};
  JS_CallFunction(nullptr, &made, Object("create"), 2, args);
  ASSERT_EQ(Describe(made), "object Object");
  EXPECT_EQ(JS_PrototypeOf(made.obj), proto);
  RVariable* nine = JS_FindOwnEntry(made.obj, "nine");
  ASSERT_NE(nine, nullptr);
  EXPECT_EQ(nine->value.real, 9);
  EXPECT_EQ(nine->value.flags, kPropEnumerable) << "ES5.1: absent fields are false";
  EXPECT_EQ(JS_FindOwnEntry(proto, "nine"), nullptr);
}

TEST_F(ObjectLibTest, DescriptorsAndDefinitions) {
  Value desc = Value::MakeUndefined();
  Value args[3] = {Obj(child), Str("hidden"), Undef()};
  JS_CallFunction(nullptr, &desc, Object("getOwnPropertyDescriptor"), 2, args);
  ASSERT_EQ(Describe(desc), "object Object");
  // The name string was made by this test, so its reference is given back once the call is over.
  JS_Release(&args[1]);
  EXPECT_EQ(RealOf(desc.obj, "value"), 3);
  Value flag = Value::MakeUnset();
  JS_GetValue(desc.obj, &flag, "enumerable");
  EXPECT_EQ(Describe(flag), "bool false");
  JS_GetValue(desc.obj, &flag, "writable");
  EXPECT_EQ(Describe(flag), "bool true");
  EXPECT_EQ(Obj_("getOwnPropertyDescriptor", {Obj(child), Str("inherited")}), "undefined") << "ES5.1: own only";
  // A missing name is read as undefined and turned into that word. child has no such property, so
  // the answer is undefined and not an exception.
  EXPECT_EQ(Obj_("getOwnPropertyDescriptor", {Obj(child)}), "undefined") << "mend: the name \"undefined\"";
  EXPECT_EQ(Obj_("getOwnPropertyDescriptor", {Real(1), Str("a")}), "throws TypeError: NoMessage") << "ES5.1";

  // defineProperty: a read-only property; redefining it throws.
  QXObjectBase* attrs = NewObject();
  // With a value and nothing else in the descriptor, the new property has no flags at all: not
  // writable, enumerable or configurable.
  Put(attrs, "value", 4);
  QXObjectBase* o = NewObject();
  EXPECT_EQ(Obj_("defineProperty", {Obj(o), Str("fixed"), Obj(attrs)}), "object Object");
  EXPECT_EQ(RealOf(o, "fixed"), 4);
  EXPECT_EQ(JS_FindOwnEntry(o, "fixed")->value.flags, 0u);
  // The value has to differ from the stored 4, because the standard accepts a redefinition that
  // changes nothing. The check after the throw makes sure that 4 is still there.
  Put(attrs, "value", 5);
  EXPECT_EQ(Obj_("defineProperty", {Obj(o), Str("fixed"), Obj(attrs)}), "throws TypeError: NoMessage") << "ES5.1";
  EXPECT_EQ(RealOf(o, "fixed"), 4);
  EXPECT_EQ(Obj_("defineProperty", {Obj(o), Str("x"), Real(1)}), "throws TypeError: NoMessage")
      << "ES5.1: the attributes must be an object";
  EXPECT_EQ(Obj_("defineProperty", {Obj(o), Str("x")}), "throws TypeError: NoMessage") << "mend: undefined attributes";

  // defineProperties checks every descriptor before it defines one.
  QXObjectBase* props = NewObject();
  QXObjectBase* good = NewObject();
  Put(good, "value", 1);
  const Value gv = Obj(good, kPropAttributes);
  JS_DefineOwnProperty(props, "good", &gv, false);
  // A number in the place of a descriptor. It is added after the valid one, so defining properties
  // while reading the list would leave good on the target before the error came.
  const Value bad = Real(1, kPropAttributes);
  JS_DefineOwnProperty(props, "bad", &bad, false);
  QXObjectBase* target = NewObject();
  EXPECT_EQ(Obj_("defineProperties", {Obj(target), Obj(props)}), "throws TypeError: NoMessage") << "ES5.1";
  EXPECT_EQ(JS_FindOwnEntry(target, "good"), nullptr) << "nothing defined before the bad descriptor was seen";
  EXPECT_EQ(Obj_("defineProperties", {Obj(target), Real(3)}), "throws TypeError: NoMessage") << "ES5.1";
  EXPECT_EQ(Obj_("defineProperties", {Obj(target)}), "throws TypeError: NoMessage") << "mend: undefined";
}

TEST_F(ObjectLibTest, NamesAndKeys) {
  // Returns the names as sorted texts, so the tests check which names appear and leave their order
  // open. The names are read from the result array's element store, and a result without one gives
  // an empty list.
  auto names = [&](const char* fn, QXObjectBase* o) {
    Value out = Value::MakeUndefined();
    Value arg = Obj(o);
    JS_CallFunction(nullptr, &out, Object(fn), 1, &arg);
    std::vector<std::string> list;
    QXObjectBase* store = JS_ElementStore(JS_AsObject(&out));
    for (int32_t i = 0; store && i < store->slot_count; ++i) list.push_back(Text(store->slots[i]));
    std::sort(list.begin(), list.end());
    return list;
  };
  EXPECT_EQ(names("keys", child), std::vector<std::string>{"own"}) << "ES5.1";
  // Neither list may contain inherited, as both functions look at own properties alone.
  EXPECT_EQ(names("getOwnPropertyNames", child), (std::vector<std::string>{"hidden", "own"})) << "ES5.1";
  // An Array literal: its elements enumerate; "length" is only among all names.
  Value elements[2] = {Real(1), Real(2)};
  Value array = Value::MakeUndefined();
  JS_NewArray(&array, 2, elements);
  EXPECT_EQ(names("keys", array.obj), (std::vector<std::string>{"0", "1"}));
  EXPECT_EQ(names("getOwnPropertyNames", array.obj), (std::vector<std::string>{"0", "1", "length"}));
  EXPECT_EQ(Obj_("keys", {Str("abc")}), "throws TypeError: NoMessage") << "ES5.1";
  EXPECT_EQ(Obj_("keys", {}), "throws TypeError: NoMessage") << "mend";
}

TEST_F(ObjectLibTest, SealFreezeAndExtensibility) {
  QXObjectBase* o = NewObject();
  Put(o, "a", 1);
  EXPECT_EQ(Obj_("isExtensible", {Obj(o)}), "bool true");
  EXPECT_EQ(Obj_("isSealed", {Obj(o)}), "bool false");
  EXPECT_EQ(Obj_("seal", {Obj(o)}), "object Object");
  EXPECT_EQ(Obj_("isSealed", {Obj(o)}), "bool true") << "ES5.1";
  EXPECT_EQ(Obj_("isFrozen", {Obj(o)}), "bool false") << "ES5.1: a is still writable";
  EXPECT_EQ(Obj_("isExtensible", {Obj(o)}), "bool false");
  // Sealing takes away kPropConfigurable and leaves the value writable, which is why isFrozen is
  // still false. Freezing then removes kPropWritable as well.
  EXPECT_EQ(JS_FindOwnEntry(o, "a")->value.flags, kPropEnumerable | kPropWritable);
  EXPECT_EQ(Obj_("freeze", {Obj(o)}), "object Object");
  EXPECT_EQ(JS_FindOwnEntry(o, "a")->value.flags, kPropEnumerable);
  EXPECT_EQ(Obj_("isFrozen", {Obj(o)}), "bool true") << "ES5.1";
  // Adding afterwards is ignored.
  const Value two = Real(2);
  JS_PutValue(o, &two, "b", false);
  EXPECT_EQ(JS_FindOwnEntry(o, "b"), nullptr);
  // Non-enumerable configurable properties do not count (this runner's reading).
  QXObjectBase* quiet = NewObject();
  // The property is configurable and writable, so by the standard the object would be neither
  // sealed nor frozen. It is not enumerable, so the tests here pass over it.
  Put(quiet, "q", 1, kPropConfigurable | kPropWritable);
  EXPECT_EQ(Obj_("preventExtensions", {Obj(quiet)}), "object Object");
  EXPECT_EQ(Obj_("isSealed", {Obj(quiet)}), "bool true") << "deviation: only enumerable properties are tested";
  EXPECT_EQ(Obj_("isFrozen", {Obj(quiet)}), "bool true") << "deviation";
  for (const char* fn : {"seal", "freeze", "preventExtensions", "isSealed", "isFrozen", "isExtensible"}) {
    EXPECT_EQ(Obj_(fn, {Real(1)}), "throws TypeError: NoMessage") << fn << ": ES5.1";
    EXPECT_EQ(Obj_(fn, {}), "throws TypeError: NoMessage") << fn << ": mend, no argument";
  }
}

// Mend: seal and freeze keep an accessor an accessor (only its flags change).
int g_reads = 0;
// Supplies a fixed 11, so that reading the property after the freeze has a known answer.
void CountingGetter(Value& result, CInstance*, CInstance*, int, Value*) {
  ++g_reads;
  result = Value::MakeReal(11);
}

TEST_F(ObjectLibTest, FreezeKeepsAccessorsAndClearsTheirFlags) {
  QXObjectBase* o = NewObject();
  // An accessor with a getter and no setter. Its flags start as enumerable and configurable, so
  // that there is one for freeze to clear and one for it to keep.
  Value accessor = Obj(JS_NewNativeAccessor(CountingGetter, nullptr), kPropEnumerable | kPropConfigurable);
  JS_SetOwn(o, "got", &accessor, accessor.flags);
  g_reads = 0;
  EXPECT_EQ(Obj_("freeze", {Obj(o)}), "object Object");
  RVariable* e = JS_FindOwnEntry(o, "got");
  ASSERT_NE(e, nullptr);
  // The value alone would not settle this: a freeze that read the getter once and stored 11 as
  // plain data would pass the check of the value below.
  EXPECT_TRUE(JS_IsAccessorRecord(&e->value)) << "still an accessor";
  EXPECT_EQ(e->value.flags, kPropEnumerable);
  EXPECT_EQ(RealOf(o, "got"), 11);
  EXPECT_EQ(Obj_("isFrozen", {Obj(o)}), "bool true");
}

// Mend: game instances carry no "[[Prototype]]" or "[[Extensible]]": the functions answer as
// the property-adding family does, or add the entry, and nothing stops the run.
TEST_F(ObjectLibTest, ExtensibilityOfObjectsWithoutTheEntries) {
  // Built directly and not through NewObject, so it has no class, prototype or extensible entry.
  // It is put on the global object list and the test does not delete it.
  auto* instance = new QXObjectBase(2, QXObjectBase::kInstance);
  GlobalObjectList_Add(instance);
  // The count is taken before the calls and compared at the end, so errors counted earlier do not
  // disturb the check.
  const int errors = Caught();
  EXPECT_EQ(Obj_("isExtensible", {Obj(instance)}), "bool true");
  EXPECT_EQ(Obj_("getPrototypeOf", {Obj(instance)}), "null");
  EXPECT_EQ(Obj_("isSealed", {Obj(instance)}), "bool false");
  EXPECT_EQ(Obj_("preventExtensions", {Obj(instance)}), "object <no class>");
  // The answer changes from true to false because preventExtensions adds the entry that was
  // absent. An absent entry counts as extensible.
  EXPECT_EQ(Obj_("isExtensible", {Obj(instance)}), "bool false");
  // A second instance is needed because the first can no longer be extended. This one has no
  // properties of its own, so closing it to new ones is enough to make it sealed.
  auto* other = new QXObjectBase(2, QXObjectBase::kInstance);
  GlobalObjectList_Add(other);
  EXPECT_EQ(Obj_("seal", {Obj(other)}), "object <no class>");
  EXPECT_EQ(Obj_("isSealed", {Obj(other)}), "bool true");
  EXPECT_EQ(Caught(), errors) << "no fatal error";
}

// apply and call ---------------------------------------------------------------------------

QXObjectBase* g_receiver = nullptr;
std::vector<double> g_arguments;
// Records what a call delivers: the this in force, the arguments and, as its result, their count.
// An argument that is not a real is logged as -999, which marks undefined without needing a second
// list.
void Receiver(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  g_receiver = JS_CurrentThis();
  // Clearing first makes a call without arguments leave an empty list, not the one from the call
  // before.
  g_arguments.clear();
  for (int i = 0; i < argc; ++i) g_arguments.push_back(args[i].Is(ValueKind::Real) ? args[i].real : -999);
  result = Value::MakeReal(argc);
}

TEST_F(ObjectLibTest, ApplyAndCallTable) {
  QXObjectBase* target = JS_MakeNativeFunction(Receiver, 0);
  QXObjectBase* apply = Member(JS_FunctionPrototype(), "apply");
  QXObjectBase* call = Member(JS_FunctionPrototype(), "call");
  QXObjectBase* arrayLike = NewObject();
  // ToUint32 cuts 2.5 down to 2, so elements 0 and 1 are passed and the 30 at index 2 must not
  // arrive.
  Put(arrayLike, "length", 2.5);
  Put(arrayLike, "0", 10);
  Put(arrayLike, "1", 20);
  Put(arrayLike, "2", 30);
  QXObjectBase* receiver = NewObject();

  // The this of apply is the function to run, so target stands first and the intended receiver is
  // the first argument.
  EXPECT_EQ(CallText(target, apply, {Obj(receiver), Obj(arrayLike)}), "real 2") << "ES5.1: ToUint32(2.5)";
  EXPECT_EQ(g_receiver, receiver);
  EXPECT_EQ(g_arguments, (std::vector<double>{10, 20}));
  EXPECT_EQ(CallText(target, apply, {Obj(receiver), Null()}), "real 0") << "ES5.1";
  EXPECT_EQ(CallText(target, apply, {Obj(receiver)}), "real 0") << "ES5.1 (argArray absent)";
  // A string has a length and characters, but as a primitive it is still refused as an argument
  // list.
  EXPECT_EQ(CallText(target, apply, {Obj(receiver), Str("ab")}),
            "throws TypeError: Second argument to Function.prototype.apply is not an object")
      << "ES5.1 with this runner's text";
  EXPECT_EQ(CallText(receiver, apply, {}),
            "throws TypeError: Using Function.prototype.apply on a non-callable object");
  // The this of the call: undefined and null give the global scope object, a primitive its wrapper.
  EXPECT_EQ(CallText(target, apply, {Undef()}), "real 0");
  EXPECT_EQ(g_receiver, JS_GlobalObject()) << "ES5.1 (non-strict)";
  EXPECT_EQ(CallText(target, call, {Real(4)}), "real 0");
  EXPECT_TRUE(JS_HasClass(g_receiver, "Number")) << "ES5.1";
  EXPECT_EQ(CallText(target, call, {}), "real 0");
  EXPECT_EQ(g_receiver, JS_GlobalObject());
  // The first argument becomes this and the others move down by one, so four arguments to call
  // reach the target as three.
  EXPECT_EQ(CallText(target, call, {Obj(receiver), Real(1), Real(2), Real(3)}), "real 3");
  EXPECT_EQ(g_arguments, (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(CallText(receiver, call, {}), "throws TypeError: Using Function.prototype.call on a non-callable object");
  // A hostile length: refused before anything is allocated (this runner's bound).
  Put(arrayLike, "length", 4294967295.0);
  EXPECT_EQ(CallText(target, apply, {Obj(receiver), Obj(arrayLike)}),
            "throws RangeError: Function.prototype.apply: too many arguments")
      << "deviation: at most 65535 arguments";
  // Exactly the bound, which must still be accepted. The object has elements 0 to 2, so index 3 is
  // the first one filled with undefined.
  Put(arrayLike, "length", 65535);
  EXPECT_EQ(CallText(target, apply, {Obj(receiver), Obj(arrayLike)}), "real 65535");
  EXPECT_EQ(g_arguments[3], -999) << "missing elements are undefined";
}

TEST_F(ObjectLibTest, FunctionToStringTable) {
  // The text is the same whatever the function is called. The class of this decides who gets it,
  // so Function.prototype is turned away although it belongs to the function family.
  QXObjectBase* toString = Member(JS_FunctionPrototype(), "toString");
  Run(toString, "Function.prototype.toString",
      {{JS_ObjectConstructor(), {}, "string function () {}", "deviation: no source text"},
       {JS_FunctionPrototype(), {}, "throws TypeError: NoMessage", "deviation: its class is [[Function]]"},
       {child, {}, "throws TypeError: NoMessage", "ES5.1"}});
}

}  // namespace js_object_lib_test
