// The library's order of construction, the global and rw objects, the entry-point registration
// and the names the game data adds once it is read.
#include "engine/objects/library/js_library.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/core/builtin_variable.h"
#include "engine/core/constants.h"
#include "engine/core/function_table.h"
#include "engine/core/seams/audio_services.h"
#include "engine/core/seams/render_services.h"
#include "engine/core/seams/resource_services.h"
#include "engine/core/seams/world_services.h"
#include "engine/core/variable_access.h"
#include "engine/objects/builtin_name_table.h"
#include "engine/objects/entry_points.h"
#include "engine/objects/js_exception.h"
#include "engine/objects/js_function.h"
#include "engine/objects/library/js_array_lib.h"
#include "engine/objects/library/js_boolean_lib.h"
#include "engine/objects/library/js_date_lib.h"
#include "engine/objects/library/js_error_kinds.h"
#include "engine/objects/library/js_json.h"
#include "engine/objects/library/js_math_lib.h"
#include "engine/objects/library/js_natives.h"
#include "engine/objects/library/js_number_lib.h"
#include "engine/objects/library/js_regexp_lib.h"
#include "engine/objects/library/js_string_lib.h"

namespace {

// Builds the script library in twelve ordered steps and later adds the game's own names to the
// same global object. JS_InitStandardLibrary publishes the global object and runs the steps; step
// 2 also makes the rw object and links it behind the global one, so that built-ins are found when
// the global object lacks a name. Once scripts and resources are known, the two Define functions
// add them on top. The steps share their objects through the pointers in JS_Runtime(), which the
// accessors return by reference: an earlier step stores, a later one reads.
void SetOwnValue(QXObjectBase* o, const char* name, const Value& v, uint32_t flags) { JS_SetOwn(o, name, &v, flags); }
void SetOwnPointer(QXObjectBase* o, const char* name, void* p) { SetOwnValue(o, name, Value::MakePointer(p), 0); }
void SetOwnText(QXObjectBase* o, const char* name, const char* text) {
  Value v = Value::MakeUndefined();
  Value_SetString(&v, text);
  JS_SetOwn(o, name, &v, 0);
  JS_Release(&v);
}

// One function object per built-in function, in table order (flags 1).
void AddBuiltinFunctions(QXObjectBase* rw) {
  // The table is walked once, so rw holds the functions registered up to this moment; a row added
  // later does not appear in it.
  const int32_t count = Function_Count();
  for (int32_t i = 0; i < count; ++i) {
    const BuiltinFunction* entry = nullptr;
    BuiltinHandler handler = nullptr;
    int32_t arguments = 0, flag = 0;
    Function_GetInfo(i, &entry, &handler, &arguments, &flag);
    if (!entry) continue;
    // The function object links to the Function prototype, which is why step 1 has to come before
    // this.
    const Value f = JS_ObjectValue(JS_MakeNativeFunction(handler, arguments));
    JS_SetOwn(rw, entry->name, &f, kPropEnumerable);
  }
}

void AddNamedConstants(QXObjectBase* rw) {
  const int32_t count = Constant_Count();
  for (int32_t i = 0; i < count; ++i) {
    const char* name = Constant_GetName(i);
    const Value* value = Constant_GetValue(i);
    // The constant "global" is left out because the global object gets an own property of that
    // name in JS_SetupGlobalObject.
    if (!name || !value || std::strcmp(name, "global") == 0) continue;
    Value copy = Value::MakeUndefined();
    // The table's value is const and stays the table's; the local copy is set as the property and
    // then released.
    copy.Assign(value);
    JS_SetOwn(rw, name, &copy, kPropEnumerable);
    JS_Release(&copy);
  }
}

// The global built-in variables as accessors of rw.
void AddGlobalVariables(QXObjectBase* rw) {
  const int32_t count = Variable_BuiltinCount();
  for (int32_t i = 0; i < count; ++i) {
    const BuiltinVariable* v = Variable_GetBuiltin(i);
    // A variable also has to be in the built-in name table to become a property.
    if (!v || !v->name || !BuiltinNameTable_Contains(v->name)) continue;
    // An accessor runs the variable's getter at each read, so scripts see its current value,
    // unlike the constants above, which are set once.
    const Value accessor = JS_ObjectValue(JS_CreateAccessorProperty(v->getter, v->setter));
    JS_SetOwn(rw, v->name, &accessor, kPropEnumerable);
  }
}

}  // namespace

// This accessor and those below return a reference to the runtime's field, so a set-up step can
// assign through the call, as in JS_GlobalObject() = object.
QXObjectBase*& JS_GlobalObject() { return JS_Runtime().globalObject; }
QXObjectBase*& JS_RwObject() { return JS_Runtime().rwObject; }
QXObjectBase*& JS_ObjectPrototype() { return JS_Runtime().objectPrototype; }
QXObjectBase*& JS_ObjectConstructor() { return JS_Runtime().objectConstructor; }
QXObjectBase*& JS_FunctionPrototype() { return JS_Runtime().functionPrototype; }
QXObjectBase*& JS_FunctionConstructor() { return JS_Runtime().functionConstructor; }
QXObjectBase*& JS_ArrayPrototype() { return JS_Runtime().arrayPrototype; }
QXObjectBase*& JS_StringPrototype() { return JS_Runtime().stringPrototype; }
QXObjectBase*& JS_BooleanPrototype() { return JS_Runtime().booleanPrototype; }
QXObjectBase*& JS_NumberPrototype() { return JS_Runtime().numberPrototype; }
QXObjectBase*& JS_DatePrototype() { return JS_Runtime().datePrototype; }
QXObjectBase*& JS_RegExpPrototype() { return JS_Runtime().regexpPrototype; }
QXObjectBase*& JS_ErrorPrototype(JSErrorKind kind) {
  // Stands in for a kind outside the range, so the function can still return a reference. It is
  // set back to null at each such call, so a pointer stored through it is not seen by the next
  // caller.
  static QXObjectBase* none = nullptr;
  const int k = int(kind);
  if (k < 0 || k >= int(JSErrorKind::Count)) return none = nullptr;
  return JS_Runtime().errorPrototypes[k];
}

void JS_AddGlobalConstructor(const char* name, QXObjectBase* constructor) {
  // Without a global object nothing is added and nothing is reported, so the global object must be
  // published before a step that registers a constructor.
  if (QXObjectBase* global = JS_GlobalObject()) SetOwnValue(global, name, JS_ObjectValue(constructor), 0);
}

void JS_SetPrototypeSlot(QXObjectBase* constructor, QXObjectBase* prototype) {
  Value* slot = constructor->SlotForWrite(0);
  // What the slot held before is freed first, since the assignment below would lose it.
  if (slot->NeedsRelease()) Value_Free(slot);
  *slot = JS_ObjectValue(prototype);
  // Set after the value, so that assigning the value cannot undo the flags.
  slot->flags = kPropConfigurable | kPropWritable;
}

QXObjectBase* JS_NewLibraryObject(QXObjectBase* parent) {
  Value v = Value::MakeUndefined();
  JS_NewObject(&v);
  // Replaces the "[[Prototype]]" that JS_NewObject gave the object. A null parent is stored as a
  // property too, so a root has the property with null in it.
  SetOwnValue(v.obj, "[[Prototype]]", JS_ObjectValue(parent), 0);
  return v.obj;
}

void JS_InitStandardLibrary() {
  // The runtime is switched on before the check for an already built library, so a repeated call
  // still has that effect.
  ObjectRuntime& rt = JS_Runtime();
  rt.enabled = true;
  // Once per load: a game started again in the process (a chained run) has a new global object.
  if (rt.functionPrototype && rt.globalObject && rt.globalObject == Variable_GlobalObject()) return;
  // The runner sizes the global object once the data is read, keeping the one made here.
  if (!Variable_GlobalObject()) Variable_CreateGlobalObject(0, 0);
  // Step 1 already adds "Function" to it.
  JS_GlobalObject() = Variable_GlobalObject();
  JS_SetupFunction();      // 1: every native function object links to its prototype
  JS_SetupGlobalObject();  // 2
  // The steps after this one can use the Object prototype as a parent, as JS_SetupMath does; moved
  // ahead of it they would link to null.
  JS_SetupObject();        // 3
  JS_SetupArray();         // 4
  JS_SetupString();        // 5
  JS_SetupMath();          // 6
  JS_SetupBoolean();       // 7
  JS_SetupErrorKinds();    // 8: the error kinds
  JS_SetupNumber();        // 9
  JS_SetupDate();          // 10
  JS_SetupRegExp();        // 11
  JS_SetupJson();  // 12: JSON
}

void JS_SetupGlobalObject() {
  QXObjectBase* global = JS_GlobalObject();
  // The functions that fill the global object return quietly when there is none.
  if (!global) return;
  constexpr uint32_t kMethod = kPropConfigurable | kPropWritable;
  // These three values have flags 0, neither writable, enumerable nor configurable. The functions
  // that follow can be replaced or deleted, but are not enumerated either.
  SetOwnValue(global, "undefined", Value::MakeUndefined(), 0);
  SetOwnValue(global, "NaN", Value::MakeReal(std::numeric_limits<double>::quiet_NaN()), 0);
  SetOwnValue(global, "Infinity", Value::MakeReal(std::numeric_limits<double>::infinity()), 0);
  JS_AddNative(global, "isNaN", JS_Global_isNaN, 0, kMethod);
  JS_AddNative(global, "isFinite", JS_Global_isFinite, 0, kMethod);
  JS_AddNative(global, "parseInt", JS_Global_parseInt, 0, kMethod);
  JS_AddNative(global, "parseFloat", JS_Global_parseFloat, 0, kMethod);
  for (const char* name : {"decodeURI", "decodeURIComponent", "encodeURI", "encodeURIComponent"})
    JS_AddNative(global, name, JS_UnimplementedFunction, 0, kMethod);
  // In a first build this holds null, because step 3 has not made the Object prototype yet.
  SetOwnValue(global, "[[Prototype]]", JS_ObjectValue(JS_ObjectPrototype()), 0);
  // The global object comes from Variable_CreateGlobalObject and not from JS_NewObject, so its
  // class, extensibility and internal routines are set by hand here.
  SetOwnText(global, "[[Class]]", "Object");
  SetOwnValue(global, "[[Extensible]]", Value::MakeReal(1), 0);
  SetOwnPointer(global, "[[GetOwnProperty]]", reinterpret_cast<void*>(&JS_DefaultGetOwnProperty));
  SetOwnPointer(global, "[[Delete]]", reinterpret_cast<void*>(&JS_DeleteProperty));
  SetOwnPointer(global, "[[DefineOwnProperty]]", reinterpret_cast<void*>(&JS_DefaultDefineOwnProperty));

  Value made = Value::MakeUndefined();
  JS_NewObject(&made);
  QXObjectBase* rw = made.obj;
  JS_RwObject() = rw;
  // Functions, constants and variables share the one object, so a name that occurs in two of the
  // groups ends with what the later call set.
  AddBuiltinFunctions(rw);
  AddNamedConstants(rw);
  AddGlobalVariables(rw);
  SetOwnValue(global, "rw", JS_ObjectValue(rw), kPropEnumerable);
  // The global object holds itself, so a script can reach it by name.
  SetOwnValue(global, "global", JS_ObjectValue(global), kPropEnumerable);
  // A name the global object lacks is looked for next among the built-ins.
  global->runtime_link = rw;
  // Ends the lookup chain: the global object's own properties come first, then rw, then nothing. A
  // name held by both therefore resolves to the global object's.
  rw->runtime_link = nullptr;
}

void JS_RegisterBuiltins() {
  // These rows go into the same function table AddBuiltinFunctions walks, so entry points
  // registered before the library is built become properties of rw as well. Three names share one
  // handler, JS_TestFailed.
  static const BuiltinRow kEntryPoints[] = {
      {"$ERROR", JS_TestFailed, 1, true},
      {"ERROR", JS_TestFailed, 1, true},
      {"testFailed", JS_TestFailed, 1, true},
      {"@@typeof@@", JS_EntryTypeOf, 1, true},
      {"@@new@@", JS_EntryNew, 1, true},
      {"@@delete@@", JS_EntryDelete, 1, true},
      {"@@try_hook@@", JS_TryHook, 2, true},
      {"@@try_unhook@@", JS_TryUnhook, 0, true},
      {"@@throw@@", JS_Throw, 1, true},
      {"@@finish_catch@@", JS_FinishCatch, 0, true},
      {"@@finish_finally@@", JS_FinishFinally, 0, true},
      {"@@script_ref@@", JS_EntryScriptRef, 0, true},
      {"@@instanceof@@", JS_EntryInstanceOf, 2, true},
      {"@@This@@", JS_EntryThis, 0, true},
      {"@@GlobalScope@@", JS_EntryGlobalScope, 0, true},
      {"@@NewArray@@", JS_EntryNewArray, 0, true},
      {"@@NewObject@@", JS_EntryNewObject, 0, true},
      {"@@NewProperty@@", JS_EntryNewProperty, 0, true},
      {"@@ForInIterator@@", JS_EntryForInIterator, 0, true},
      {"@@ForInIteratorGetNext@@", JS_EntryForInIteratorGetNext, 0, true},
      {"@@ForInIteratorDelete@@", JS_EntryForInIteratorDelete, 0, true},
  };
  Function_AddRows(kEntryPoints);
}

void JS_DefineScriptFunctions() {
  QXObjectBase* global = JS_GlobalObject();
  if (!global) return;
  WorldServices& world = WorldService();
  const int32_t count = world.Script_Count();
  for (int32_t i = 0; i < count; ++i) {
    const char* name = world.Script_NameAt(i);
    // A script without a name is passed over as well.
    if (!name || std::strchr(name, '@')) continue;
    CCode* code = world.Script_Code(i);
    const Value f = JS_ObjectValue(JS_NewScriptFunction(code, code));
    // An own property of the global object is found before rw is searched, so a script with the
    // name of a built-in hides that built-in.
    JS_SetOwn(global, name, &f, 0);
  }
}

void JS_DefineResourceNames() {
  QXObjectBase* global = JS_GlobalObject();
  if (!global) return;
  Value made = Value::MakeUndefined();
  JS_NewObject(&made);
  QXObjectBase* resources = made.obj;
  // Kind by kind; a later kind overwrites an earlier one's name.
  auto add = [resources](int count, auto nameAt) {
    for (int i = 0; i < count; ++i) {
      const char* name = nameAt(i);
      // A gap is skipped but still counted, so the stored number stays the resource's own index:
      // names A, none, B give A = 0 and B = 2.
      if (!name) continue;
      const Value index = Value::MakeReal(i);
      JS_SetOwn(resources, name, &index, kPropEnumerable);
    }
  };
  WorldServices& world = WorldService();
  ResourceServices& res = ResourceService();
  AudioServices& audio = AudioService();
  RenderServices& render = RenderService();
  // The order of these calls decides who keeps a shared name. With a sprite "door" at index 3 and
  // a sound "door" at index 1, resource.door is 1, as sounds come after sprites.
  add(world.Object_Count(), [&](int i) { return world.Object_NameAt(i); });
  add(res.Sprite_Count(), [&](int i) { return res.Sprite_NameAt(i); });
  add(audio.Sound_Count(), [&](int i) { return audio.Sound_NameAt(i); });
  add(audio.Audio_AssetCount(), [&](int i) { return audio.Audio_AssetNameAt(i); });
  add(res.Background_Count(), [&](int i) { return res.Background_NameAt(i); });
  add(res.Path_Count(), [&](int i) { return res.Path_NameAt(i); });
  add(res.Font_Count(), [&](int i) { return res.Font_NameAt(i); });
  add(world.TimeLine_Count(), [&](int i) { return world.TimeLine_NameAt(i); });
  add(world.Script_Count(), [&](int i) { return world.Script_NameAt(i); });
  add(world.Room_Count(), [&](int i) { return world.Room_NameAt(i); });
  add(render.Shader_Count(), [&](int i) { return render.Shader_NameAt(i); });
  // Put on the global object once it is filled. Each call builds a fresh object, so names from
  // earlier data do not linger in it.
  const Value object = JS_ObjectValue(resources);
  JS_SetOwn(global, "resource", &object, kPropEnumerable);
}
