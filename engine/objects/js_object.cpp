// Script objects and properties: lookup along the prototype chain, assignment, definition with
// the attribute rules, deletion, descriptors and instanceof.
#include "engine/objects/js_object.h"

#include <cmath>
#include <cstring>

#include "engine/core/crc32.h"
#include "engine/core/object_registry.h"
#include "engine/core/runtime_error.h"
#include "engine/core/variable_access.h"
#include "engine/core/variable_list.h"
#include "engine/core/variable_names.h"
#include "engine/objects/js_array.h"
#include "engine/objects/js_convert.h"
#include "engine/objects/js_exception.h"
#include "engine/objects/js_function.h"

namespace {

ObjectRuntime g_runtime;

Value PointerValue(void* p) { return Value::MakePointer(p); }

template <class F>
Value HookValue(F f) {
  return PointerValue(reinterpret_cast<void*>(f));
}

// A data value is neither undefined, unset nor an accessor record.
bool IsDataValue(const Value* v) {
  return !v->Is(ValueKind::Undefined) && !v->Is(ValueKind::Unset) && !JS_IsAccessorRecord(v);
}

bool Absent(const Value* v) { return v->Is(ValueKind::Undefined) || v->Is(ValueKind::Unset); }

// The own property as stored (no getter called): a counted copy, unset when absent.
Value RawOwn(QXObjectBase* object, const char* name) {
  Value out = Value::MakeUnset();
  if (Value* stored = JS_OwnStorage(object, name)) {
    out.Assign(stored);
    // A copy never owns what an owned pointer points at.
    out.flags = stored->flags & ~kValueFlagOwned;
  }
  return out;
}

// An accessor record found as stored along the chain from object (own first), else null.
QXObjectBase* InheritedAccessor(QXObjectBase* object, const char* name, uint32_t* flags) {
  int guard = 0;
  for (QXObjectBase* o = object; o && guard < 100000; o = JS_PrototypeOf(o), ++guard) {
    // Objects without an own-property hook report nothing, as JS_GetProperty sees them.
    bool found = false;
    if (!JS_FindHook(o, kJSGetOwnProperty, &found) && !found) continue;
    Value* stored = JS_OwnStorage(o, name);
    if (!stored || stored->Is(ValueKind::Unset)) continue;
    if (JS_IsAccessorRecord(stored)) {
      if (flags) *flags = stored->flags;
      return stored->obj;
    }
    return nullptr;
  }
  return nullptr;
}

int Reject(bool throwFlag) { return throwFlag ? 2 : 0; }

void Store(QXObjectBase* object, const char* name, const Value* descriptor) {
  const int32_t slot = JS_PropertySlot(object, name);
  if (slot >= 0) {
    Value* place = &object->slots[slot];
    place->Assign(descriptor);
    place->flags = descriptor->flags;
    return;
  }
  RVariable* entry = JS_FindOwnEntry(object, name);
  if (!entry) {
    entry = CVariableList::AllocNamedNode(name);
    object->variables->Link(entry);
  }
  entry->value.Assign(descriptor);
  entry->value.flags = descriptor->flags;
}

// The getter or setter of an accessor record (slot 0 or 1) as a Value, unset when absent.
const Value* AccessorPart(QXObjectBase* record, int32_t slot) {
  static const Value unset = Value::MakeUnset();
  const Value* v = record ? record->Slot(slot) : nullptr;
  return v ? v : &unset;
}

bool SameAccessorPart(const Value* a, const Value* b) {
  if (a->Is(ValueKind::Unset) || b->Is(ValueKind::Unset)) return a->Is(ValueKind::Unset) && b->Is(ValueKind::Unset);
  return a->obj == b->obj;
}

}  // namespace

JSName::JSName(const char* name) : text(name), hash(int32_t(CRC32_String(name))) {}
const JSName kJSPrototype("[[Prototype]]"), kJSClass("[[Class]]"), kJSExtensible("[[Extensible]]"),
    kJSGetOwnProperty("[[GetOwnProperty]]"), kJSDefineOwnProperty("[[DefineOwnProperty]]"), kJSDelete("[[Delete]]");

ObjectRuntime& JS_Runtime() { return g_runtime; }
void JS_ResetRuntime() {
  // The global object outlives the runtime's state: it no longer leads to the built-ins.
  if (QXObjectBase* global = Variable_GlobalObject(); global && global == g_runtime.globalObject)
    global->runtime_link = nullptr;
  g_runtime = ObjectRuntime{};
}
void JS_SetObjectSlotCount(int32_t count) { g_runtime.objectSlotCount = count < 2 ? 2 : count; }

bool JS_IsAccessorRecord(const Value* v) {
  return v && v->Is(ValueKind::Object) && v->obj && v->obj->object_kind == QXObjectBase::kAccessor;
}

QXObjectBase* JS_AllocObject(int32_t count) { return QXObjectBase_Alloc(count, uint32_t(ValueKind::Unset)); }

RVariable* JS_FindOwnEntry(QXObjectBase* object, const char* name) {
  return object && object->variables && name ? object->variables->FindByName(name) : nullptr;
}
RVariable* JS_FindOwnEntry(QXObjectBase* object, const JSName& name) {
  return object && object->variables ? object->variables->FindByName(name.text, name.hash) : nullptr;
}

Value* JS_OwnStorage(QXObjectBase* object, const char* name) {
  if (RVariable* entry = JS_FindOwnEntry(object, name)) return &entry->value;
  const int32_t slot = JS_PropertySlot(object, name);
  return slot >= 0 ? &object->slots[slot] : nullptr;
}

int32_t JS_PropertySlot(QXObjectBase* object, const char* name) {
  if (!object || !name || JS_IsInternalName(name)) return -1;
  if (object == Variable_GlobalObject()) {
    // The global object's slots are the compiled global variables, numbered as compiled code
    // reads them (global.name): a property of a global's name lives in that slot.
    const int32_t slot = Code_Variable_FindGlobal(name);
    return slot >= 0 && slot < object->slot_count ? slot : -1;
  }
  if (object->slot_count <= 2) return -1;
  const int32_t slot = Variable_FindSlotByName(object, name);
  return slot >= 2 && slot < object->slot_count ? slot : -1;
}

QXObjectBase* JS_PrototypeOf(QXObjectBase* object) {
  RVariable* entry = JS_FindOwnEntry(object, kJSPrototype);
  return entry ? JS_AsObject(&entry->value) : nullptr;
}

void* JS_FindHook(QXObjectBase* object, const char* name, bool* found) {
  return JS_FindHook(object, JSName(name), found);
}

void* JS_FindHook(QXObjectBase* object, const JSName& name, bool* found) {
  *found = false;
  // A chain that loops (only the runtime itself can make one) ends the walk after many steps.
  int guard = 0;
  for (QXObjectBase* o = object; o && guard < 100000; o = JS_PrototypeOf(o), ++guard) {
    if (RVariable* entry = JS_FindOwnEntry(o, name)) {
      *found = true;
      return entry->value.Is(ValueKind::Pointer) ? entry->value.ptr : nullptr;
    }
  }
  return nullptr;
}

bool JS_HasClass(QXObjectBase* object, const char* cls) {
  RVariable* entry = JS_FindOwnEntry(object, kJSClass);
  const char* text = entry && entry->value.Is(ValueKind::String) ? Value_GetStringText(&entry->value) : nullptr;
  return text && std::strcmp(text, cls) == 0;
}

void JS_SetOwn(QXObjectBase* object, const char* name, const Value* value, uint32_t flags) {
  Value v = *value;
  v.flags = flags;
  Store(object, name, &v);
}

void JS_NewObject(Value* result) {
  QXObjectBase* o = JS_AllocObject(g_runtime.objectSlotCount);
  const Value proto = JS_ObjectValue(g_runtime.objectPrototype);
  JS_SetOwn(o, "[[Prototype]]", &proto, 0);
  Value cls = Value::MakeUndefined();
  Value_SetString(&cls, "Object");
  JS_SetOwn(o, "[[Class]]", &cls, 0);
  JS_Release(&cls);
  const Value one = Value::MakeReal(1);
  JS_SetOwn(o, "[[Extensible]]", &one, 0);
  const Value get = HookValue(&JS_DefaultGetOwnProperty);
  JS_SetOwn(o, "[[GetOwnProperty]]", &get, 0);
  const Value del = HookValue(&JS_DeleteProperty);
  JS_SetOwn(o, "[[Delete]]", &del, 0);
  const Value def = HookValue(&JS_DefaultDefineOwnProperty);
  JS_SetOwn(o, "[[DefineOwnProperty]]", &def, 0);
  if (result->NeedsRelease()) Value_Free(result);
  *result = JS_ObjectValue(o);
}

void JS_GetOwnProperty(QXObjectBase* object, Value* result, const char* name) {
  bool found = false;
  auto hook = reinterpret_cast<JS_GetOwnPropertyHook>(JS_FindHook(object, kJSGetOwnProperty, &found));
  if (hook) {
    hook(object, result, name);
    return;
  }
  if (!found) *result = Value::MakeUnset();
}

void JS_DefaultGetOwnProperty(QXObjectBase* object, Value* result, const char* name) {
  *result = RawOwn(object, name);
  if (!JS_IsAccessorRecord(result)) return;
  const Value accessor = *result;
  const uint32_t flags = result->flags;
  if (AccessorPart(accessor.obj, 0)->Is(ValueKind::Unset)) {
    *result = Value::MakeUndefined();
    return;
  }
  *result = Value::MakeUndefined();
  JS_CallGetter(object, result, &accessor);
  // The getter's value carries the property's attributes, which JS_CanPut judges by.
  result->flags = flags;
}

void JS_GetProperty(QXObjectBase* object, Value* result, const char* name) {
  int guard = 0;
  for (QXObjectBase* o = object; o && guard < 100000; o = JS_PrototypeOf(o), ++guard) {
    Value v = Value::MakeUnset();
    JS_GetOwnProperty(o, &v, name);
    if (!v.Is(ValueKind::Unset)) {
      *result = v;
      return;
    }
  }
  *result = Value::MakeUnset();
}

void JS_GetValue(QXObjectBase* object, Value* result, const char* name) {
  if (JS_IsInternalName(name)) {
    *result = Value::MakeUndefined();
    return;
  }
  // The common case first: a data property of the object itself under the default hook.
  if (Value* stored = JS_OwnStorage(object, name);
      stored && !stored->Is(ValueKind::Unset) && !JS_IsAccessorRecord(stored)) {
    bool found = false;
    if (JS_FindHook(object, kJSGetOwnProperty, &found) == reinterpret_cast<void*>(&JS_DefaultGetOwnProperty)) {
      *result = Value::MakeUnset();
      result->Assign(stored);
      result->flags = stored->flags & ~kValueFlagOwned;
      return;
    }
  }
  JS_GetProperty(object, result, name);
  if (result->Is(ValueKind::Unset)) {
    *result = Value::MakeUndefined();
    return;
  }
  if (!JS_IsAccessorRecord(result)) return;
  const Value accessor = *result;
  *result = Value::MakeUndefined();
  if (!Absent(AccessorPart(accessor.obj, 0))) JS_CallGetter(object, result, &accessor);
}

bool JS_IsExtensible(QXObjectBase* object) {
  Value v = Value::MakeUnset();
  JS_GetProperty(object, &v, kJSExtensible.text);
  bool extensible = true;
  if (v.Is(ValueKind::Real) || v.Is(ValueKind::Bool)) extensible = v.real != 0;
  else if (v.Is(ValueKind::Int32)) extensible = v.i32 != 0;
  else if (v.Is(ValueKind::Int64)) extensible = v.i64 != 0;
  JS_Release(&v);
  return extensible;
}

bool JS_CanPut(QXObjectBase* object, const char* name) {
  if (JS_IsInternalName(name)) return false;
  // An own accessor is judged by its setter before its getter runs.
  if (Value* stored = JS_OwnStorage(object, name); stored && JS_IsAccessorRecord(stored)) {
    bool found = false;
    if (JS_FindHook(object, kJSGetOwnProperty, &found) || found)
      return !Absent(AccessorPart(stored->obj, 1));
  }
  Value own = Value::MakeUnset();
  JS_GetOwnProperty(object, &own, name);
  if (!Absent(&own)) {
    const bool ok = JS_IsAccessorRecord(&own) ? !Absent(AccessorPart(own.obj, 1)) : (own.flags & kPropWritable) != 0;
    JS_Release(&own);
    return ok;
  }
  JS_Release(&own);
  // An inherited accessor (seen as stored, before its getter runs) leaves it to extensibility.
  if (InheritedAccessor(JS_PrototypeOf(object), name, nullptr)) return JS_IsExtensible(object);
  if (JS_PrototypeOf(object)) {
    Value inherited = Value::MakeUnset();
    JS_GetProperty(object, &inherited, name);
    if (!Absent(&inherited) && !JS_IsAccessorRecord(&inherited)) {
      const bool ok = (inherited.flags & kPropWritable) != 0;
      JS_Release(&inherited);
      return ok;
    }
    JS_Release(&inherited);
  }
  return JS_IsExtensible(object);
}

void JS_PutValue(QXObjectBase* object, const Value* value, const char* name, bool strict) {
  if (!object) return;
  // The common case first: a writable data property of the object itself, under the default
  // hooks, takes the value and keeps its attributes (what the general path below comes to).
  if (!JS_IsInternalName(name)) {
    Value* stored = JS_OwnStorage(object, name);
    if (stored && !stored->Is(ValueKind::Unset) && !stored->Is(ValueKind::Undefined) &&
        (stored->flags & kPropWritable) && !JS_IsAccessorRecord(stored)) {
      bool found = false;
      if (JS_FindHook(object, kJSGetOwnProperty, &found) == reinterpret_cast<void*>(&JS_DefaultGetOwnProperty) &&
          JS_FindHook(object, kJSDefineOwnProperty, &found) == reinterpret_cast<void*>(&JS_DefaultDefineOwnProperty)) {
        const uint32_t flags = stored->flags;
        stored->Assign(value);
        stored->flags = flags;
        return;
      }
    }
  }
  if (!JS_CanPut(object, name)) {
    if (strict) JS_ThrowTypeError("NoMessage");
    return;
  }
  // An accessor, own or inherited, takes the value through its setter; the property stays.
  if (QXObjectBase* record = InheritedAccessor(object, name, nullptr)) {
    const Value accessor = JS_ObjectValue(record);
    JS_CallSetter(object, value, &accessor);
    return;
  }
  Value own = Value::MakeUnset();
  JS_GetOwnProperty(object, &own, name);
  if (Absent(&own)) {
    JS_Release(&own);
    Value v = *value;
    v.flags = kPropAttributes;
    JS_DefineOwnProperty(object, name, &v, strict);
    return;
  }
  Value v = *value;
  v.flags = own.flags;
  JS_Release(&own);
  if (JS_HasClass(object, "Array")) {
    JS_ArrayPutByName(object, &v, name);
  } else if (JS_HasClass(object, "Arguments")) {
    JS_ArgumentsPutByName(object, &v, name);
  } else {
    JS_DefineOwnProperty(object, name, &v, strict);
  }
}

int JS_DefineOwnProperty(QXObjectBase* object, const char* name, const Value* descriptor, bool throwFlag) {
  if (!object || !name) return 0;
  if (JS_IsInternalName(name)) return Reject(throwFlag);
  bool found = false;
  auto hook = reinterpret_cast<JS_DefineOwnPropertyHook>(JS_FindHook(object, kJSDefineOwnProperty, &found));
  if (hook) return hook(object, name, descriptor, throwFlag);
  return JS_DefaultDefineOwnProperty(object, name, descriptor, throwFlag);
}

int JS_DefaultDefineOwnProperty(QXObjectBase* object, const char* name, const Value* descriptor, bool throwFlag) {
  if (JS_IsInternalName(name)) return Reject(throwFlag);
  // The stored property: an accessor is compared as the record it is, not as its getter's value.
  Value current = RawOwn(object, name);
  Value ext = Value::MakeUnset();
  JS_GetProperty(object, &ext, "[[Extensible]]");
  const bool extensible = (ext.Is(ValueKind::Real) || ext.Is(ValueKind::Bool)) && ext.real > 0.5;
  JS_Release(&ext);
  int outcome = 1;
  bool store = true;
  if (Absent(&current)) {
    if (!extensible) outcome = Reject(throwFlag), store = false;
  } else if (descriptor->Is(ValueKind::Unset)) {
    store = false;
  } else if (JS_SameValue(&current, descriptor) && current.flags == descriptor->flags) {
    store = false;
  } else {
    const bool configurable = (current.flags & kPropConfigurable) != 0;
    if (!configurable && ((descriptor->flags & kPropConfigurable) ||
                          ((descriptor->flags & kPropEnumerable) && !(current.flags & kPropEnumerable)))) {
      store = false;
    } else if (IsDataValue(&current) != IsDataValue(descriptor)) {
      // A data property becomes an accessor or back only while it is configurable.
      store = configurable;
    } else if (IsDataValue(&current)) {
      if (!configurable) {
        const bool curWritable = (current.flags & kPropWritable) != 0;
        if (!curWritable && (descriptor->flags & kPropWritable)) store = false;
        else if (!curWritable) store = JS_SameValue(&current, descriptor);
      }
    } else if (!configurable) {
      // Both accessors: a fixed accessor keeps its getter and setter.
      QXObjectBase* a = JS_IsAccessorRecord(&current) ? current.obj : nullptr;
      QXObjectBase* b = JS_IsAccessorRecord(descriptor) ? descriptor->obj : nullptr;
      store = SameAccessorPart(AccessorPart(a, 0), AccessorPart(b, 0)) &&
              SameAccessorPart(AccessorPart(a, 1), AccessorPart(b, 1));
    }
    if (!store) outcome = Reject(throwFlag);
  }
  JS_Release(&current);
  if (store) Store(object, name, descriptor);
  return outcome;
}

void JS_DeleteProperty(QXObjectBase* object, Value* result, const char* name, bool strict) {
  *result = Value::MakeBool(false);
  if (!object || !name) return;
  if (JS_IsInternalName(name)) {
    if (strict) JS_ThrowTypeError("Trying to delete a non-configurable variable in a strict mode script.");
    return;
  }
  int64_t index = 0;
  if (JS_IndexName(name, &index) && (JS_HasClass(object, "Array") || JS_HasClass(object, "Arguments"))) {
    QXObjectBase* store = JS_ElementStore(object);
    if (!store || index < 0 || index >= store->slot_count) return;
    Value* e = &store->slots[index];
    if (e->NeedsRelease()) Value_Free(e);
    *e = Value::MakeUndefined();
    *result = Value::MakeBool(true);
    return;
  }
  RVariable* entry = JS_FindOwnEntry(object, name);
  Value* slot = nullptr;
  if (!entry) {
    const int32_t s = JS_PropertySlot(object, name);
    if (s >= 0) slot = &object->slots[s];
  }
  Value* present = entry ? &entry->value : slot;
  if (!present || present->Is(ValueKind::Unset)) {
    *result = Value::MakeBool(true);
    return;
  }
  if (!(present->flags & kPropConfigurable)) {
    if (strict) JS_ThrowTypeError("Trying to delete a non-configurable variable in a strict mode script.");
    return;
  }
  if (entry) {
    object->variables->Remove(entry);
  } else {
    if (slot->NeedsRelease()) Value_Free(slot);
    *slot = Value::MakeUnset();
  }
  *result = Value::MakeBool(true);
}

bool JS_SameValue(const Value* a, const Value* b) {
  const uint32_t ka = a->kind & kValueKindMask, kb = b->kind & kValueKindMask;
  if (ka != kb || ka > 13) return false;
  switch (a->Kind()) {
    case ValueKind::Real: return a->real == b->real;
    case ValueKind::Int32: return double(a->i32) == double(b->i32);
    case ValueKind::Int64: return double(a->i64) == double(b->i64);
    case ValueKind::String: {
      const char* x = Value_GetStringText(a);
      const char* y = Value_GetStringText(b);
      return std::strcmp(x ? x : "", y ? y : "") == 0;
    }
    case ValueKind::Undefined:
    case ValueKind::Null: return true;
    case ValueKind::Object: return a->obj == b->obj;
    case ValueKind::Bool: return a->real == b->real;
    default: return false;
  }
}

bool JS_IsPrimitive(const Value* value) {
  switch (value->Kind()) {
    case ValueKind::Real:
    case ValueKind::String:
    case ValueKind::Undefined:
    case ValueKind::Int32:
    case ValueKind::Int64:
    case ValueKind::Null:
    case ValueKind::Bool: return true;
    default: return false;
  }
}

int JS_ToPropertyDescriptor(Value* result, const Value* descriptor) {
  QXObjectBase* d = JS_AsObject(descriptor);
  if (!d) return 1;
  JS_Release(result);
  *result = Value::MakeUndefined();
  uint32_t flags = 0;
  bool dataSeen = false;
  Value field = Value::MakeUnset();
  JS_GetProperty(d, &field, "value");
  if (!field.Is(ValueKind::Unset)) {
    *result = field;
    dataSeen = true;
    field = Value::MakeUnset();
  }
  static const char* const kFlagNames[] = {"enumerable", "configurable", "writable"};
  for (int i = 0; i < 3; ++i) {
    JS_GetProperty(d, &field, kFlagNames[i]);
    if (!field.Is(ValueKind::Unset)) {
      if (JS_ToBoolean(&field)) flags |= 1u << i;
      if (i == 2) dataSeen = true;
    }
    JS_Release(&field);
  }
  QXObjectBase* record = nullptr;
  static const char* const kParts[] = {"get", "set"};
  for (int i = 0; i < 2; ++i) {
    JS_GetProperty(d, &field, kParts[i]);
    if (field.Is(ValueKind::Unset)) continue;
    const bool undefined = field.Is(ValueKind::Undefined);
    if ((!undefined && !JS_IsCallable(&field)) || dataSeen) {
      JS_Release(&field);
      JS_Release(result);
      *result = Value::MakeUndefined();
      return 1;
    }
    if (!record) {
      record = new QXObjectBase(2, QXObjectBase::kAccessor);
      GlobalObjectList_Add(record);
      JS_Release(result);
      *result = JS_ObjectValue(record);
    }
    if (!undefined) record->slots[i] = Value{{.obj = field.obj}, 0, uint32_t(ValueKind::Accessor)};
    JS_Release(&field);
  }
  result->flags = flags;
  return 0;
}

void JS_FromPropertyDescriptor(Value* result, const Value* property) {
  if (Absent(property)) {
    JS_Release(result);
    *result = Value::MakeUndefined();
    return;
  }
  Value out = Value::MakeUndefined();
  JS_NewObject(&out);
  auto define = [&](const char* name, Value v) {
    v.flags = kPropAttributes;
    JS_DefineOwnProperty(out.obj, name, &v, false);
  };
  if (JS_IsAccessorRecord(property)) {
    for (int i = 0; i < 2; ++i) {
      const Value* part = AccessorPart(property->obj, i);
      define(i == 0 ? "get" : "set", part->Is(ValueKind::Unset) ? Value::MakeUndefined() : JS_ObjectValue(part->obj));
    }
  } else {
    define("value", *property);
    define("writable", Value::MakeBool(property->flags & kPropWritable));
  }
  define("enumerable", Value::MakeBool(property->flags & kPropEnumerable));
  define("configurable", Value::MakeBool(property->flags & kPropConfigurable));
  JS_Release(result);
  *result = out;
}

int JS_HasInstance(QXObjectBase* function, const Value* value) {
  QXObjectBase* o = JS_AsObject(value);
  if (!o) return 0;
  QXObjectBase* proto = function ? JS_AsObject(function->Slot(0)) : nullptr;
  if (!proto) return 2;
  int guard = 0;
  for (QXObjectBase* p = JS_PrototypeOf(o); p && guard < 100000; p = JS_PrototypeOf(p), ++guard)
    if (p == proto) return 1;
  return 0;
}
