// The library's set-up: the global object's own properties and flags, the rw object (every
// built-in function, the named constants but "global", the global built-in variables), the
// Function and Object prototypes and constructors with their tables, and the behaviour of rw's
// built-ins as functions (their self is a game instance or none).
#include "engine/core/builtin_variable.h"
#include "engine/core/constants.h"
#include "engine/core/function_table.h"
#include "engine/core/seams/audio_services.h"
#include "engine/core/seams/render_services.h"
#include "engine/core/seams/resource_services.h"
#include "engine/core/seams/world_services.h"
#include "engine/core/variable_list.h"
#include "engine/objects/library/js_natives.h"
#include "engine/objects/property_iterator.h"
#include "tests/objects/library_test_support.h"

namespace js_library_test {

using JSLibraryTest = LibraryTest;

// One row of a table of own properties, checked by ExpectOwn. In the flags column 1 marks a
// property that enumerates; rows with 0 or 6 stay out of what EnumerableNames returns, as the
// tests of the global object and the Object constructor show.
struct Expected {
  const char* name;
  const char* value;  // Describe() of the own value
  uint32_t flags;
  double length;  // of a function value; NaN for none
};
// NaN serves as the marker because 0 and -1 are both real lengths in these tests. It never equals
// itself, so a row has to be tested with std::isnan and not with ==.
constexpr double kNo = __builtin_nan("");

// Looks at the object's own entries alone, so an inherited property of the same name does not
// satisfy a row. A failed ASSERT returns from this helper and not from the test: the calling loop
// goes on with its next row, and the null entry is not read.
void ExpectOwn(QXObjectBase* o, const Expected& e, const char* where) {
  RVariable* entry = JS_FindOwnEntry(o, e.name);
  ASSERT_NE(entry, nullptr) << where << " " << e.name;
  // The text is coarse for some values: "object Function" does not say which function, and "kind
  // 3" does not say which pointer is stored. Where identity matters, the tests compare pointers
  // separately.
  EXPECT_EQ(LibraryTest::Describe(entry->value), e.value) << where << " " << e.name;
  // Flag bits outside kPropAttributes are masked away and cannot fail a row.
  EXPECT_EQ(entry->value.flags & kPropAttributes, e.flags) << where << " " << e.name;
  if (!std::isnan(e.length)) {
    ASSERT_TRUE(entry->value.Is(ValueKind::Object)) << e.name;
    EXPECT_EQ(ObjectsTest::RealOf(entry->value.obj, "length"), e.length) << where << " " << e.name;
  }
}

// Gives the names in sorted order, so that an expected list does not depend on the order in which
// the iterator meets the properties.
std::vector<std::string> EnumerableNames(QXObjectBase* o) {
  std::vector<std::string> names;
  PropertyIterator it;
  it.Init(o, 1);
  Value n = Value::MakeUnset();
  while (it.Next(&n)) {
    names.push_back(ObjectsTest::Text(n));
    // The text has been copied by now; the name is released in each round because the next call of
    // Next fills the same Value again.
    JS_Release(&n);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(JSLibraryTest, GlobalObjectTable) {
  QXObjectBase* g = JS_GlobalObject();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g, Variable_GlobalObject()) << "the global-variable object itself";
  static const Expected table[] = {
      {"undefined", "undefined", 0, kNo},
      {"NaN", "real NaN", 0, kNo},
      {"Infinity", "real inf", 0, kNo},
      {"isNaN", "object Function", 6, 0},
      {"isFinite", "object Function", 6, 0},
      {"parseInt", "object Function", 6, 0},
      {"parseFloat", "object Function", 6, 0},
      {"decodeURI", "object Function", 6, 0},
      {"decodeURIComponent", "object Function", 6, 0},
      {"encodeURI", "object Function", 6, 0},
      {"encodeURIComponent", "object Function", 6, 0},
      {"[[Prototype]]", "object null", 0, kNo},
      {"[[Class]]", "string Object", 0, kNo},
      {"[[Extensible]]", "real 1", 0, kNo},
      {"[[GetOwnProperty]]", "kind 3", 0, kNo},
      {"[[Delete]]", "kind 3", 0, kNo},
      {"[[DefineOwnProperty]]", "kind 3", 0, kNo},
      {"rw", "object Object", 1, kNo},
      {"global", "object Object", 1, kNo},
      {"Function", "object Function", 0, 0},
      {"Object", "object Function", 0, 1},
  };
  for (const Expected& e : table) ExpectOwn(g, e, "global");
  // "object Object" in the table would fit any ordinary object, so these two lines pin the
  // identities: the global object holds itself under "global" and the rw object under "rw".
  EXPECT_EQ(JS_FindOwnEntry(g, "global")->value.obj, g);
  EXPECT_EQ(JS_FindOwnEntry(g, "rw")->value.obj, JS_RwObject());
  // Name lookup goes from the global object to rw over this link and ends there, since rw's own
  // link is null. NamesResolveThroughRwFromTheGlobalScope depends on it.
  EXPECT_EQ(g->runtime_link, JS_RwObject()) << "the enclosing scope is rw";
  EXPECT_EQ(JS_RwObject()->runtime_link, nullptr);
  // No prototype: nothing of Object.prototype is found on it.
  Value v = Value::MakeUnset();
  JS_GetProperty(g, &v, "hasOwnProperty");
  EXPECT_TRUE(v.Is(ValueKind::Unset));
  // "rw" and "global" enumerate; the functions and constructors do not.
  EXPECT_EQ(EnumerableNames(g), (std::vector<std::string>{"global", "rw"}));
}

// "undefined" is left out: the object model reads a property holding undefined as absent, so
// that one is written and deleted like a missing property (noted with the issue).
TEST_F(JSLibraryTest, GlobalConstantsRefuseWritesAndDeletes) {
  QXObjectBase* g = JS_GlobalObject();
  for (const char* name : {"NaN", "Infinity"}) {
    // 5 is neither of the two constants' values, so reading back anything else shows that the
    // write was refused.
    const Value five = Real(5);
    JS_PutValue(g, &five, name, false);
    Value out = Value::MakeUnset();
    JS_GetValue(g, &out, name);
    EXPECT_NE(Describe(out), "real 5") << name;
    Value deleted = Value::MakeUnset();
    // Both the reported result and the effect are checked: the delete has to answer false, and the
    // entry has to be there afterwards.
    JS_DeleteProperty(g, &deleted, name, false);
    EXPECT_EQ(Describe(deleted), "bool false") << name;
    EXPECT_NE(JS_FindOwnEntry(g, name), nullptr) << name;
  }
}

// The rw object built from the tables as they stand at the call.
int32_t g_calls = 0;
CInstance* g_seenSelf = nullptr;
// Returns the number of arguments it was given, so a result of "real 3" proves that three arrived.
// The self it saw goes to g_seenSelf for the test to compare.
void TestBuiltin(Value& result, CInstance* self, CInstance*, int argc, Value*) {
  ++g_calls;
  g_seenSelf = self;
  result = Value::MakeReal(argc);
}
bool GetRoomSpeed(QXObjectBase*, int32_t, Value* out) {
  *out = Value::MakeReal(30);
  return true;
}
// Registered below just as room_speed is, with a getter and no setter, yet the test expects
// room_speed alone to appear on rw.
bool GetX(QXObjectBase*, int32_t, Value* out) {
  *out = Value::MakeReal(1);
  return true;
}

// Replaces the process-wide function, constant and variable tables with a few known entries and
// builds the library over them, so that the tests can say exactly what rw has to hold and what it
// has to leave out.
class RwTest : public JSLibraryTest {
 public:
  void SetUp() override {
    JSLibraryTest::SetUp();
    Function_Free();
    // The argument counts 2 and -1 come back as the "length" of the function objects, so the -1 is
    // expected to pass through unchanged and not be clamped to 0.
    Function_Add("test_builtin", TestBuiltin, 2, false);
    Function_Add("test_any", TestBuiltin, -1, true);
    Constant_Free();
    Constant_AddReal("test_constant", 7);
    // Collides on purpose with the global object's own "global" property; the 8 must not turn up
    // on rw.
    Constant_AddReal("global", 8);
    Variable_ClearBuiltins();
    Variable_AddBuiltin("room_speed", GetRoomSpeed, nullptr);
    Variable_AddBuiltin("x", GetX, nullptr);
    // The library again, over these tables.
    JS_ResetRuntime();
    // Has to follow the table calls above: rw is filled during this call, so a function or
    // constant added later would be missing from it.
    JS_InitStandardLibrary();
  }
  // The tables outlive the fixture, so they are emptied here; otherwise the test entries would
  // still be there for whichever test runs next.
  void TearDown() override {
    Function_Free();
    Constant_Free();
    Variable_ClearBuiltins();
    JSLibraryTest::TearDown();
  }
};

TEST_F(RwTest, HoldsEveryBuiltinTheConstantsAndTheGlobalVariables) {
  QXObjectBase* rw = JS_RwObject();
  ExpectOwn(rw, {"test_builtin", "object Function", 1, 2}, "rw");
  ExpectOwn(rw, {"test_any", "object Function", 1, -1}, "rw");
  // A built-in can be called but not constructed: its function object has no "[[Construct]]"
  // entry.
  EXPECT_EQ(JS_FindOwnEntry(Member(rw, "test_builtin"), "[[Construct]]"), nullptr);
  ExpectOwn(rw, {"test_constant", "real 7", 1, kNo}, "rw");
  EXPECT_EQ(JS_FindOwnEntry(rw, "global"), nullptr) << "the constant named global is left out";
  RVariable* speed = JS_FindOwnEntry(rw, "room_speed");
  ASSERT_NE(speed, nullptr);
  // Compared without the mask that ExpectOwn applies, so no other flag bit may be set on the entry
  // either.
  EXPECT_EQ(speed->value.flags, kPropEnumerable);
  // An ASSERT, because the next line reads the second slot of the record and needs the value to be
  // an accessor. That slot is the setter's, left unset as SetUp passed nullptr for it.
  ASSERT_TRUE(JS_IsAccessorRecord(&speed->value));
  EXPECT_TRUE(speed->value.obj->slots[1].Is(ValueKind::Unset)) << "no setter, no setter part";
  EXPECT_EQ(JS_FindOwnEntry(rw, "x"), nullptr) << "an instance variable is no global one";
  // The global property "global" is still the global object.
  EXPECT_EQ(Member(JS_GlobalObject(), "global"), JS_GlobalObject());
}

TEST_F(RwTest, NamesResolveThroughRwFromTheGlobalScope) {
  Value out = Value::MakeUnset();
  // The global object has no such property, so the lookup falls through to rw and finds 7 there.
  ASSERT_TRUE(Variable_GetInScope(Code_Variable_Find("test_constant"), kArrayWholeValue, &out));
  EXPECT_EQ(Describe(out), "real 7");
  JS_Release(&out);
  ASSERT_TRUE(Variable_GetInScope(Code_Variable_Find("test_builtin"), kArrayWholeValue, &out));
  EXPECT_EQ(out.obj, Member(JS_RwObject(), "test_builtin")) << "rw's function object, not a new one";
  // An assignment makes a global property of its own; rw keeps its built-in.
  Value five = Real(5);
  // Writes do not follow the link to rw. Afterwards rw still holds 7, but the scope lookup gives
  // 5, because the new property on the global object is found first.
  Variable_SetInScope(Code_Variable_Find("test_constant"), kArrayWholeValue, &five);
  EXPECT_EQ(RealOf(JS_RwObject(), "test_constant"), 7);
  ASSERT_TRUE(Variable_GetInScope(Code_Variable_Find("test_constant"), kArrayWholeValue, &out));
  EXPECT_EQ(Describe(out), "real 5");
}

// Mend: a built-in reached as a function object acts on a game instance only: a plain object's
// this reaches it as no self.
TEST_F(RwTest, BuiltinsGetThisAsSelfOnlyForGameInstances) {
  QXObjectBase* f = Member(JS_RwObject(), "test_builtin");
  g_calls = 0;
  // A non-null marker that is only compared, never dereferenced. Seeing null after the first call
  // proves that the built-in ran and was handed no self, which a null start value could not show.
  g_seenSelf = reinterpret_cast<CInstance*>(1);
  EXPECT_EQ(CallText(NewObject(), f, {Real(1), Real(2), Real(3)}), "real 3");
  EXPECT_EQ(g_seenSelf, nullptr);
  auto* instance = new QXObjectBase(2, QXObjectBase::kInstance);
  GlobalObjectList_Add(instance);
  EXPECT_EQ(CallText(instance, f, {}), "real 0");
  EXPECT_EQ(reinterpret_cast<QXObjectBase*>(g_seenSelf), instance);
  // Both calls reached the built-in: having no self did not keep the first one from running.
  EXPECT_EQ(g_calls, 2);
}

TEST_F(JSLibraryTest, FunctionPrototypeAndConstructorTables) {
  QXObjectBase* p = JS_FunctionPrototype();
  static const Expected prototype[] = {
      {"[[Class]]", "string [[Function]]", 0, kNo},
      {"[[Extensible]]", "real 1", 0, kNo},
      {"toString", "object Function", 6, 0},
      {"apply", "object Function", 6, 1},
      {"call", "object Function", 6, 1},
      {"bind", "object Function", 6, 0},
      {"[[Call_Cpp]]", "kind 3", 0, kNo},
      {"length", "real 0", 0, kNo},
      {"constructor", "object Function", 0, 0},
  };
  for (const Expected& e : prototype) ExpectOwn(p, e, "Function.prototype");
  EXPECT_EQ(JS_PrototypeOf(p), JS_ObjectPrototype()) << "linked once the Object prototype exists";
  // The "kind 3" row above cannot tell one native from another, so the stored pointer itself is
  // compared: the prototype, when called, runs JS_ReturnUndefined.
  EXPECT_EQ(JS_FindOwnEntry(p, "[[Call_Cpp]]")->value.ptr, reinterpret_cast<void*>(&JS_ReturnUndefined));
  QXObjectBase* c = JS_FunctionConstructor();
  EXPECT_EQ(Member(p, "constructor"), c);
  EXPECT_EQ(Global("Function"), c);
  // The first row reads "object [[Function]]" because an object is described by its class, and the
  // Function prototype's "[[Class]]" is "[[Function]]" with the brackets.
  static const Expected constructor[] = {
      {"[[Prototype]]", "object [[Function]]", 0, kNo},
      {"[[Class]]", "string Function", 0, kNo},
      {"[[Extensible]]", "real 1", 0, kNo},
      {"[[Call_Cpp]]", "kind 3", 0, kNo},
      {"[[HasInstance]]", "kind 3", 0, kNo},
      {"length", "real 0", 0, kNo},
      {"[[Construct]]", "kind 3", 0, kNo},
  };
  for (const Expected& e : constructor) ExpectOwn(c, e, "Function");
  // The table has seven rows, so this count rules out further named entries. The reference to the
  // prototype object is not among them: it sits in slot 0, with flags of its own. An entry added
  // to the constructor needs a new row and a new count.
  EXPECT_EQ(c->variables->Count(), 7);
  EXPECT_EQ(c->slots[0].obj, p);
  EXPECT_EQ(c->slots[0].flags, 6u);
  // Calling or constructing Function leaves the result as the caller made it.
  Value result = Real(42);
  JS_CallFunction(nullptr, &result, c, 0, nullptr);
  EXPECT_EQ(Describe(result), "real 42");
  ASSERT_EQ(JS_Construct(&result, c, 0, nullptr), 0);
  EXPECT_EQ(Describe(result), "real 42");
}

TEST_F(JSLibraryTest, ObjectPrototypeAndConstructorTables) {
  QXObjectBase* p = JS_ObjectPrototype();
  static const Expected prototype[] = {
      {"[[Prototype]]", "null", 6, kNo},
      {"[[Class]]", "string Object", 0, kNo},
      {"[[Extensible]]", "real 1", 0, kNo},
      {"constructor", "object Function", 6, 1},
      {"toString", "object Function", 6, 0},
      {"toLocaleString", "object Function", 6, 0},
      {"valueOf", "object Function", 6, 0},
      {"hasOwnProperty", "object Function", 6, 0},
      {"isPrototypeOf", "object Function", 6, 0},
      {"propertyIsEnumerable", "object Function", 6, 0},
      {"[[GetOwnProperty]]", "kind 3", 0, kNo},
      {"[[DefineOwnProperty]]", "kind 3", 0, kNo},
      {"[[Delete]]", "kind 3", 0, kNo},
  };
  for (const Expected& e : prototype) ExpectOwn(p, e, "Object.prototype");
  // Thirteen rows, thirteen entries: together with the loop this shows that the prototype has
  // nothing beyond the table.
  EXPECT_EQ(p->variables->Count(), 13);
  QXObjectBase* c = JS_ObjectConstructor();
  EXPECT_EQ(Global("Object"), c);
  EXPECT_EQ(Member(p, "constructor"), c);
  static const Expected constructor[] = {
      {"getPrototypeOf", "object Function", 6, 1},
      {"getOwnPropertyDescriptor", "object Function", 6, 2},
      {"getOwnPropertyNames", "object Function", 6, 1},
      {"create", "object Function", 6, 2},
      {"defineProperty", "object Function", 6, 3},
      {"defineProperties", "object Function", 6, 2},
      {"seal", "object Function", 6, 1},
      {"freeze", "object Function", 6, 1},
      {"preventExtensions", "object Function", 6, 1},
      {"isSealed", "object Function", 6, 1},
      {"isFrozen", "object Function", 6, 1},
      {"isExtensible", "object Function", 6, 1},
      {"keys", "object Function", 6, 1},
      {"length", "real 1", 0, kNo},
      {"[[Construct]]", "kind 3", 0, kNo},
  };
  // No count follows for the constructor, so an entry missing from the table would not fail this
  // test.
  for (const Expected& e : constructor) ExpectOwn(c, e, "Object");
  EXPECT_EQ(c->slots[0].obj, p);
  EXPECT_EQ(c->slots[0].flags, 6u);
  // Ordinary objects made from now on link to it; the constructors do not enumerate.
  EXPECT_EQ(JS_PrototypeOf(NewObject()), p);
  EXPECT_EQ(EnumerableNames(c), std::vector<std::string>{});
}

}  // namespace js_library_test

namespace js_library_test {

// The "resource" object from the areas' tables: kinds in their order, a later kind's name
// overwriting an earlier one's, absent entries left out, flags 1.
struct FakeWorld final : WorldServices {
  int Object_Count() override { return 2; }
  const char* Object_NameAt(int i) override { return i == 0 ? "obj_player" : "shared"; }
  int Script_Count() override { return 3; }
  // The gap at index 1 shows that a name keeps its position in the area's list: scr_last has to
  // get 2, not 1.
  const char* Script_NameAt(int i) override { return i == 1 ? nullptr : i == 0 ? "scr_move" : "scr_last"; }
  int Room_Count() override { return 5; }
  const char* Room_NameAt(int i) override { return i == 4 ? "shared" : nullptr; }
};
struct FakeResources final : ResourceServices {
  int Sprite_Count() override { return 1; }
  const char* Sprite_NameAt(int) override { return "spr_wall"; }
  int Font_Count() override { return 4; }
  // Sprites and fonts come from the same service but count separately: spr_wall is sprite 0, and
  // this "shared" is font 3.
  const char* Font_NameAt(int i) override { return i == 3 ? "shared" : nullptr; }
};
struct FakeAudio final : AudioServices {
  int Audio_AssetCount() override { return 2; }
  const char* Audio_AssetNameAt(int i) override { return i == 1 ? "snd_shot" : nullptr; }
};
struct FakeRender final : RenderServices {
  int Shader_Count() override { return 1; }
  const char* Shader_NameAt(int) override { return "sh_glow"; }
};

TEST_F(JSLibraryTest, ResourceObjectFollowsTheKindsOrder) {
  FakeWorld world;
  FakeResources resources;
  FakeAudio audio;
  FakeRender render;
  WorldServiceSlot().Set(&world);
  ResourceServiceSlot().Set(&resources);
  AudioServiceSlot().Set(&audio);
  RenderServiceSlot().Set(&render);
  // Reads the names through the four slots, so all the fakes have to be in place before it.
  JS_DefineResourceNames();
  // The fakes are locals of this test. The slots are cleared before the first ASSERT, which could
  // return early and leave them pointing at dead objects.
  WorldServiceSlot().Set(nullptr);
  ResourceServiceSlot().Set(nullptr);
  AudioServiceSlot().Set(nullptr);
  RenderServiceSlot().Set(nullptr);
  RVariable* entry = JS_FindOwnEntry(JS_GlobalObject(), "resource");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->value.flags, kPropEnumerable);
  QXObjectBase* r = entry->value.obj;
  static const Expected table[] = {
      {"obj_player", "real 0", 1, kNo}, {"spr_wall", "real 0", 1, kNo}, {"snd_shot", "real 1", 1, kNo},
      {"scr_move", "real 0", 1, kNo},   {"scr_last", "real 2", 1, kNo}, {"sh_glow", "real 0", 1, kNo},
      {"shared", "real 4", 1, kNo},  // object 1, then font 3, then room 4: the room's
  };
  for (const Expected& e : table) ExpectOwn(r, e, "resource");
  // The fakes give nine names in all; "shared" comes three times and makes one property, which
  // leaves seven.
  EXPECT_EQ(EnumerableNames(r).size(), 7u) << "absent entries are left out";
}

}  // namespace js_library_test
