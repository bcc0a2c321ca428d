// Entry points of compiled code that make objects.
#include "engine/objects/entry_points.h"

#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/variable_access.h"
#include "engine/core/object_registry.h"
#include "engine/core/seams/world_services.h"
#include "engine/core/variable_list.h"
#include "engine/core/variable_names.h"
#include "engine/objects/js_array.h"
#include "engine/objects/js_convert.h"
#include "engine/objects/js_exception.h"
#include "engine/objects/js_function.h"
#include "engine/objects/js_object.h"
#include "engine/objects/property_iterator.h"

void JS_EntryNewObject(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  JS_NewObject(&result);
  QXObjectBase* o = result.obj;
  // (name, value) pairs; a trailing name without its value is left out.
  for (int i = 0; i + 1 < argc; i += 2) {
    const char* name = args[i].Is(ValueKind::String) ? Value_GetStringText(&args[i]) : nullptr;
    if (!name || JS_IsInternalName(name)) continue;
    const int32_t slot = JS_PropertySlot(o, name);
    Value* place = nullptr;
    if (slot >= 0) {
      place = &o->slots[slot];
    } else {
      RVariable* entry = CVariableList::AllocNamedNode(name);
      o->variables->Link(entry);
      place = &entry->value;
    }
    place->Assign(&args[i + 1]);
    place->flags = kPropAttributes;
  }
}

void JS_EntryNewArray(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  if (argc > kJSMaxArrayElements) argc = 0;
  JS_NewArray(&result, argc, args);
}

void JS_EntryNewProperty(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  auto* record = new QXObjectBase(2, QXObjectBase::kAccessor);
  GlobalObjectList_Add(record);
  for (int part = 0; part < 2; ++part) {
    // Slot 0 the getter (argument 1), slot 1 the setter (argument 0).
    const int arg = part == 0 ? 1 : 0;
    QXObjectBase* f = arg < argc ? JS_AsObject(&args[arg]) : nullptr;
    if (f) record->slots[part] = Value{{.obj = f}, 0, uint32_t(ValueKind::Accessor)};
  }
  result = JS_ObjectValue(record);
}

void JS_EntryScriptRef(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  if (argc < 1) return;
  const int32_t index = GetArgInt32(args, 0) - kVariableIdBase;
  WorldServices& world = WorldService();
  if (index < 0 || !world.Script_Exists(index)) return;
  CCode* code = world.Script_Code(index);
  // The code object stands for the script: it is what a call runs.
  result = JS_ObjectValue(JS_NewScriptFunction(code, code));
}

namespace {

const Value kUndefinedArgument = Value::MakeUndefined();
// Argument i, or undefined when the call passed fewer.
const Value* Arg(int argc, const Value* args, int i) { return args && i < argc ? &args[i] : &kUndefinedArgument; }

void SetResult(Value& result, const Value& v) {
  JS_Release(&result);
  result = v;
}

constexpr const char* kForInStack =
    "For-in loop stack inbalance - expecting the iterator to be on top of the stack at this point";

}  // namespace

void JS_EntryTypeOf(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  JS_Release(&result);
  result = Value::MakeUndefined();
  Value_SetString(&result, JS_TypeOf(Arg(argc, args, 0)));
}

void JS_EntryNew(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  const Value* constructor = argc > 0 && args ? &args[0] : nullptr;
  if (!constructor || !constructor->Is(ValueKind::Object)) {
    if (constructor && constructor->Is(ValueKind::Unset)) {
      JS_ThrowReferenceError("Trying to find a constructor which does not exist");
    } else {
      JS_ThrowTypeError("Trying to construct something which isn't an object");
    }
    return;
  }
  // Only the constructor's own "[[Construct]]" counts: a prototype's does not make it one.
  QXObjectBase* f = constructor->obj;
  if (!f || JS_Construct(&result, f, argc - 1, args + 1) == 1)
    JS_ThrowTypeError("Trying to construct something that isn't a function");
}

void JS_EntryDelete(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  if (argc > 0 && args) {
    if (args[0].NeedsRelease()) Value_Free(&args[0]);
    args[0] = Value::MakeUndefined();
  }
  SetResult(result, Value::MakeUndefined());
}

void JS_EntryInstanceOf(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  const Value* constructor = Arg(argc, args, 0);
  const Value* value = Arg(argc, args, 1);
  if (value->Is(ValueKind::Unset)) return JS_ThrowReferenceError("lhs of instanceof does not exist");
  if (constructor->Is(ValueKind::Unset)) return JS_ThrowReferenceError("rhs of instanceof does not exist");
  SetResult(result, Value::MakeBool(false));
  if (!constructor->Is(ValueKind::Object))
    return JS_ThrowTypeError("Trying to look for instances of something which isn't an object");
  QXObjectBase* f = constructor->obj;
  if (!f) return;
  Value hook = Value::MakeUnset();
  JS_GetProperty(f, &hook, "[[HasInstance]]");
  if (!hook.Is(ValueKind::Pointer)) {
    JS_Release(&hook);
    return JS_ThrowTypeError("Trying to find instances of something which isn't a function (2)");
  }
  if (!hook.ptr) return JS_ThrowTypeError("Trying to find instances of something which isn't a function (1)");
  auto hasInstance = reinterpret_cast<int (*)(QXObjectBase*, const Value*)>(hook.ptr);
  const int answer = hasInstance(f, value);
  if (answer == 2) return JS_ThrowTypeError("Left-hand side of instanceof is not an object");
  SetResult(result, Value::MakeBool(answer == 1));
}

void JS_EntryThis(Value& result, CInstance* self, CInstance*, int, Value*) {
  SetResult(result, JS_ObjectValue(reinterpret_cast<QXObjectBase*>(self)));
}

void JS_EntryGlobalScope(Value& result, CInstance*, CInstance*, int, Value*) {
  SetResult(result, JS_ObjectValue(Variable_ScopeHead()));
}

void JS_EntryForInIterator(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  const Value* value = Arg(argc, args, 0);
  if (value->Is(ValueKind::Undefined) || value->Is(ValueKind::Null)) return SetResult(result, Value::MakeUndefined());
  Value object = Value::MakeUndefined();
  const int converted = F_JS_ToObject(&object, value);
  if (converted == 2) return;
  if (converted != 0 || !object.Is(ValueKind::Object) || !object.obj) {
    JS_Release(&object);
    return JS_ThrowTypeError("Cannot convert argument of for-in loop to an object");
  }
  auto* iterator = new PropertyIterator();
  iterator->Init(object.obj, 1);
  iterator->walkPrototypes = true;
  SetResult(result, Value{{.ptr = iterator}, 0, uint32_t(ValueKind::Iterator)});
}

void JS_EntryForInIteratorGetNext(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  const Value* iterator = Arg(argc, args, 0);
  if (!iterator->Is(ValueKind::Iterator) || !iterator->ptr) return RuntimeError("%s", kForInStack);
  Value name = Value::MakeUnset();
  if (static_cast<PropertyIterator*>(iterator->ptr)->Next(&name)) return SetResult(result, name);
  SetResult(result, Value::MakeUndefined());
}

void JS_EntryForInIteratorDelete(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  const Value* iterator = Arg(argc, args, 0);
  if (iterator->Is(ValueKind::Undefined)) return;
  if (!iterator->Is(ValueKind::Iterator)) return RuntimeError("%s", kForInStack);
  delete static_cast<PropertyIterator*>(iterator->ptr);
  if (argc > 0 && args) args[0] = Value::MakeUndefined();
  SetResult(result, Value::MakeUndefined());
}
