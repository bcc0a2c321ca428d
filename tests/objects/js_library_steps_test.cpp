// The library's set-up as a whole: its twelve steps run in their order (every object a step makes
// is registered after those of the step before), what the order leaves behind (the global and rw
// objects without a prototype, the Function prototype's corrected afterwards), and the global
// object's complete list of own properties with the constructors the steps add.
#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/object_registry.h"
#include "engine/core/variable_list.h"
#include "engine/objects/js_function.h"
#include "engine/objects/library/js_library.h"
#include "tests/objects/objects_test_support.h"

namespace js_library_steps_test {

class LibraryStepsTest : public ObjectsTest {
 protected:
  // The library made again from an empty object list, so that list positions follow the order
  // in which the objects were made.
  static void RebuildFromAnEmptyList() {
    FreeAllObjects();
    JS_ResetRuntime();
    Code_Variable_Reset();
    ObjectRegistry_Reset();
    ObjectRuntimeService().JS_InitStandardLibrary();
  }
  static QXObjectBase* Global(const char* name) {
    RVariable* e = JS_FindOwnEntry(JS_GlobalObject(), name);
    return e ? JS_AsObject(&e->value) : nullptr;
  }
  static QXObjectBase* Own(QXObjectBase* o, const char* name) {
    RVariable* e = o ? JS_FindOwnEntry(o, name) : nullptr;
    return e ? JS_AsObject(&e->value) : nullptr;
  }
};

// Each step's objects: its prototype (or its plain object) and its constructor.
struct Step {
  int number;
  std::vector<QXObjectBase*> objects;
};

TEST_F(LibraryStepsTest, StepsOneToTwelveRunInOrder) {
  RebuildFromAnEmptyList();
  QXObjectBase* global = JS_GlobalObject();
  ASSERT_NE(global, nullptr);
  const std::vector<Step> steps = {
      {1, {JS_FunctionPrototype(), Global("Function")}},
      {2, {Own(global, "isNaN"), Own(global, "encodeURIComponent"), JS_RwObject()}},
      {3, {JS_ObjectPrototype(), Global("Object")}},
      {4, {JS_ArrayPrototype(), Global("Array")}},
      {5, {JS_StringPrototype(), Global("String")}},
      {6, {Global("Math")}},
      {7, {JS_BooleanPrototype(), Global("Boolean")}},
      {8,
       {JS_ErrorPrototype(JSErrorKind::Error), Global("Error"), JS_ErrorPrototype(JSErrorKind::URIError),
        Global("URIError")}},
      {9, {JS_NumberPrototype(), Global("Number")}},
      {10, {JS_DatePrototype(), Global("Date")}},
      {11, {JS_RegExpPrototype(), Global("RegExp")}},
      {12, {Global("JSON")}},
  };
  int32_t previousLast = -1;
  for (const Step& s : steps) {
    int32_t first = INT32_MAX, last = -1;
    for (QXObjectBase* o : s.objects) {
      ASSERT_NE(o, nullptr) << "step " << s.number;
      first = std::min(first, o->list_index);
      last = std::max(last, o->list_index);
    }
    EXPECT_GT(first, previousLast) << "step " << s.number << " made something before the step before it ended";
    previousLast = last;
  }
  // Steps 1 and 2 ran before the Object prototype existed: the global and rw objects have none
  // (a null link), the Function prototype's was set by step 3.
  for (QXObjectBase* o : {global, JS_RwObject()}) {
    RVariable* link = JS_FindOwnEntry(o, "[[Prototype]]");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(JS_AsObject(&link->value), nullptr);
  }
  EXPECT_EQ(JS_PrototypeOf(JS_FunctionPrototype()), JS_ObjectPrototype());
  Value found = Value::MakeUnset();
  JS_GetProperty(global, &found, "hasOwnProperty");
  EXPECT_TRUE(found.Is(ValueKind::Unset)) << "the global object inherits nothing";
  // Every later step's prototype links to the Object prototype.
  for (QXObjectBase* p : {JS_ArrayPrototype(), JS_StringPrototype(), Global("Math"), JS_BooleanPrototype(),
                          JS_ErrorPrototype(JSErrorKind::Error), JS_NumberPrototype(), JS_DatePrototype(),
                          JS_RegExpPrototype(), Global("JSON")})
    EXPECT_EQ(JS_PrototypeOf(p), JS_ObjectPrototype());
  // The six native error kinds descend from Error's prototype.
  for (int k = 1; k < int(JSErrorKind::Count); ++k)
    EXPECT_EQ(JS_PrototypeOf(JS_ErrorPrototype(JSErrorKind(k))), JS_ErrorPrototype(JSErrorKind::Error)) << k;
}

// What a global property holds: a constructor with its prototype, or a plain library object.
struct GlobalRow {
  const char* name;
  QXObjectBase* prototype;  // null: no constructor
  const char* objectClass;  // the class of a plain library object
  uint32_t slotFlags = 6;   // of the prototype slot (Array's and String's are 0)
};

TEST_F(LibraryStepsTest, TheGlobalObjectsWholeList) {
  QXObjectBase* global = JS_GlobalObject();
  const std::vector<GlobalRow> constructors = {
      {"Function", JS_FunctionPrototype(), nullptr},
      {"Object", JS_ObjectPrototype(), nullptr},
      {"Array", JS_ArrayPrototype(), nullptr, 0},
      {"String", JS_StringPrototype(), nullptr, 0},
      {"Math", nullptr, "Math"},
      {"Boolean", JS_BooleanPrototype(), nullptr},
      {"Error", JS_ErrorPrototype(JSErrorKind::Error), nullptr},
      {"EvalError", JS_ErrorPrototype(JSErrorKind::EvalError), nullptr},
      {"RangeError", JS_ErrorPrototype(JSErrorKind::RangeError), nullptr},
      {"ReferenceError", JS_ErrorPrototype(JSErrorKind::ReferenceError), nullptr},
      {"SyntaxError", JS_ErrorPrototype(JSErrorKind::SyntaxError), nullptr},
      {"TypeError", JS_ErrorPrototype(JSErrorKind::TypeError), nullptr},
      {"URIError", JS_ErrorPrototype(JSErrorKind::URIError), nullptr},
      {"Number", JS_NumberPrototype(), nullptr},
      {"Date", JS_DatePrototype(), nullptr},
      {"RegExp", JS_RegExpPrototype(), nullptr},
      {"JSON", nullptr, "Object"},
  };
  std::set<std::string> prototypes;
  for (const GlobalRow& r : constructors) {
    SCOPED_TRACE(r.name);
    RVariable* e = JS_FindOwnEntry(global, r.name);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value.flags, 0u) << "neither writable, enumerable nor configurable";
    QXObjectBase* o = JS_AsObject(&e->value);
    ASSERT_NE(o, nullptr);
    if (!r.prototype) {
      EXPECT_TRUE(JS_HasClass(o, r.objectClass));
      EXPECT_FALSE(JS_IsCallableObject(o));
      continue;
    }
    EXPECT_TRUE(JS_HasClass(o, "Function"));
    EXPECT_TRUE(JS_IsCallableObject(o));
    EXPECT_EQ(JS_PrototypeOf(o), JS_FunctionPrototype());
    ASSERT_NE(o->Slot(0), nullptr);
    EXPECT_EQ(JS_AsObject(o->Slot(0)), r.prototype) << "the prototype slot";
    EXPECT_EQ(o->Slot(0)->flags, r.slotFlags);
    EXPECT_EQ(Own(r.prototype, "constructor"), o);
    EXPECT_TRUE(prototypes.insert(std::to_string(reinterpret_cast<uintptr_t>(r.prototype))).second)
        << "a prototype of its own";
  }
  // The whole list of named entries: the step-2 table, "rw" and "global", the constructors, and
  // nothing else (compiled global variables would live in slots).
  std::map<std::string, uint32_t> expected = {
      {"undefined", 0}, {"NaN", 0}, {"Infinity", 0}, {"isNaN", 6}, {"isFinite", 6}, {"parseInt", 6},
      {"parseFloat", 6}, {"decodeURI", 6}, {"decodeURIComponent", 6}, {"encodeURI", 6}, {"encodeURIComponent", 6},
      {"[[Prototype]]", 0}, {"[[Class]]", 0}, {"[[Extensible]]", 0}, {"[[GetOwnProperty]]", 0}, {"[[Delete]]", 0},
      {"[[DefineOwnProperty]]", 0}, {"rw", 1}, {"global", 1},
  };
  for (const GlobalRow& r : constructors) expected[r.name] = 0;
  std::map<std::string, uint32_t> seen;
  for (auto it = global->variables->Begin(); it.current; it.Next())
    if (it.current->key.Is(ValueKind::String)) seen[Text(it.current->key)] = it.current->value.flags;
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(Own(global, "global"), global);
  EXPECT_EQ(Own(global, "rw"), JS_RwObject());
}

// The order of a table shows in the order its function objects were made: the Date prototype's
// 43 functions, the Date constructor's three and the RegExp prototype's three, as the tables
// list them (the property list itself keeps no order).
TEST_F(LibraryStepsTest, DateAndRegExpFunctionsAreMadeInTheirTablesOrder) {
  RebuildFromAnEmptyList();
  auto expectMadeInOrder = [](QXObjectBase* holder, const std::vector<const char*>& names) {
    int32_t previous = -1;
    for (const char* name : names) {
      QXObjectBase* f = Own(holder, name);
      ASSERT_NE(f, nullptr) << name;
      EXPECT_GT(f->list_index, previous) << name << " made out of its place";
      previous = f->list_index;
    }
  };
  expectMadeInOrder(JS_DatePrototype(),
                    {"toString", "toDateString", "toTimeString", "toLocaleString", "toLocaleDateString",
                     "toLocaleTimeString", "valueOf", "getTime", "getFullYear", "getUTCFullYear", "getMonth",
                     "getUTCMonth", "getDate", "getUTCDate", "getDay", "getUTCDay", "getHours", "getUTCHours",
                     "getMinutes", "getUTCMinutes", "getSeconds", "getUTCSeconds", "getMilliseconds",
                     "getUTCMilliseconds", "getTimezoneOffset", "setTime", "setMilliseconds", "setUTCMilliseconds",
                     "setSeconds", "setUTCSeconds", "setMinutes", "setUTCMinutes", "setHours", "setUTCHours",
                     "setDate", "setUTCDate", "setMonth", "setUTCMonth", "setFullYear", "setUTCFullYear",
                     "toUTCString", "toISOString", "toJSON"});
  QXObjectBase* date = Global("Date");
  expectMadeInOrder(date, {"now", "UTC", "parse"});
  EXPECT_LT(Own(JS_DatePrototype(), "toJSON")->list_index, date->list_index) << "the prototype's functions first";
  expectMadeInOrder(JS_RegExpPrototype(), {"toString", "exec", "test"});
  EXPECT_LT(Own(JS_RegExpPrototype(), "test")->list_index, Global("RegExp")->list_index);
}

}  // namespace js_library_steps_test
