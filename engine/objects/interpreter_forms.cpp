// The interpreter's runtime-on forms over script objects.
#include "engine/objects/interpreter_forms.h"

#include <string>

#include "engine/core/code.h"
#include "engine/core/variable_list.h"
#include "engine/core/vm_core.h"
#include "engine/objects/js_array.h"
#include "engine/objects/js_convert.h"
#include "engine/objects/js_exception.h"
#include "engine/objects/js_function.h"
#include "engine/objects/js_object.h"

namespace {

// The object a member form works on: an object as it is, another primitive wrapped, undefined
// and unset refused (with the form's message). Null when it threw.
QXObjectBase* Resolve(const Value* v, const char* unresolved, Value* holder) {
  if (v->Is(ValueKind::Undefined)) {
    JS_ThrowTypeError(unresolved);
    return nullptr;
  }
  if (v->Is(ValueKind::Unset)) {
    JS_ThrowReferenceError(unresolved);
    return nullptr;
  }
  if (QXObjectBase* o = JS_AsObject(v)) return o;
  // Null comes back as code 1 with nothing thrown, so the TypeError is raised here. An engine kind
  // has already thrown inside the conversion, and the unwinding check then keeps a second error
  // from being raised over the first.
  if (F_JS_ToObject(holder, v) != 0) {
    if (!JS_ExceptionUnwinding()) JS_ThrowTypeError("unable to convert to object");
    return nullptr;
  }
  // The wrapper is held by the caller's holder, so the caller may release holder only once it has
  // finished with the returned object.
  return JS_AsObject(holder);
}

// The key of a -10 form as a property name; false (after the TypeError) when it has none.
bool KeyName(const Value* key, std::string* name) {
  Value text = Value::MakeUnset();
  const int r = JS_ToString(&text, key);
  if (r != 0 || !text.Is(ValueKind::String)) {
    JS_Release(&text);
    // Code 2 means the conversion itself threw, for example in a script's own toString, and that
    // exception is left to travel on unchanged.
    if (r != 2) JS_ThrowTypeError("could not convert array-style access key to a string");
    return false;
  }
  // The text belongs to the Value, so it is copied into name before the release.
  const char* t = Value_GetStringText(&text);
  *name = t ? t : "";
  JS_Release(&text);
  return true;
}

// Target -9's lookup: the named entry, else the slot, on the object and then along its
// prototypes.
const Value* FindMember(QXObjectBase* object, const char* name, int32_t slot) {
  // The guard ends the walk after 100000 objects, so a prototype chain that loops back on itself
  // yields null instead of hanging.
  int guard = 0;
  for (QXObjectBase* o = object; o && guard < 100000; o = JS_PrototypeOf(o), ++guard) {
    // Both places are tried on one object before moving to its prototype, so a slot on a nearer
    // object hides a named entry on a farther one.
    if (RVariable* e = JS_FindOwnEntry(o, name)) return &e->value;
    // Slots 0 and 1 are the runtime's own, never a property.
    if (slot >= 2 && slot < o->slot_count && !o->slots[slot].Is(ValueKind::Unset)) return &o->slots[slot];
  }
  return nullptr;
}

bool IsNumber(const Value* v) { return v->Is(ValueKind::Real) || v->Is(ValueKind::Int32) || v->Is(ValueKind::Int64); }

}  // namespace

// A null key selects access by name and slot, any other key the array-style form. When the object
// is refused or the key has no text, out keeps the undefined it was given first.
void JS_VMGetMember(const Value* object, const Value* key, const char* name, int32_t slot, const char* unresolved,
                    Value* out) {
  *out = Value::MakeUndefined();
  Value holder = Value::MakeUndefined();
  QXObjectBase* o = Resolve(object, unresolved, &holder);
  if (!o) return;
  if (!key) {
    // The runtime's own "[[" names read as undefined.
    const Value* found = name && !JS_IsInternalName(name) ? FindMember(o, name, slot) : nullptr;
    if (found && JS_IsAccessorRecord(found)) {
      // found points into the storage of some object on the chain. The getter is handed a copy of
      // the record Value, and o as the receiver even when the record was found on a prototype.
      const Value accessor = *found;
      JS_CallGetter(o, out, &accessor);
    } else if (found) {
      out->Assign(found);
      out->flags = found->flags & ~kValueFlagOwned;
    }
  } else if (JS_HasClass(o, "Array") && IsNumber(key)) {
    // A numeric key on an Array goes straight to the element store, so no text is made for it. On
    // other objects the key 3 is looked up as the name "3".
    const Value ov = JS_ObjectValue(o);
    JS_GetIndexedProperty(&ov, key, out);
  } else {
    std::string text;
    if (KeyName(key, &text)) JS_GetValue(o, out, text.c_str());
  }
  // Callers never see the unset kind: a lookup that found nothing reads as undefined.
  if (out->Is(ValueKind::Unset)) *out = Value::MakeUndefined();
  JS_Release(&holder);
}

void JS_VMPutMember(const Value* object, const Value* key, const char* name, int32_t /*slot*/,
                    const char* unresolved, const Value* value) {
  // A write to a primitive lands on the temporary wrapper in holder, which is released at the end.
  Value holder = Value::MakeUndefined();
  QXObjectBase* o = Resolve(object, unresolved, &holder);
  if (!o) return;
  if (!key) {
    JS_PutValue(o, value, name ? name : "", false);
  } else if (JS_HasClass(o, "Array") && IsNumber(key)) {
    const Value ov = JS_ObjectValue(o);
    JS_PutIndexedProperty(&ov, key, value);
  } else {
    std::string text;
    if (KeyName(key, &text)) JS_PutValue(o, value, text.c_str(), false);
  }
  JS_Release(&holder);
}

bool JS_VMDeleteMember(const Value* object, const Value* key, const char* name) {
  Value holder = Value::MakeUndefined();
  QXObjectBase* o = Resolve(object, "Cannot find variable to delete", &holder);
  if (!o) return false;
  // The name serves only when there is no key; a key's text replaces it.
  std::string text = name ? name : "";
  if (key && !KeyName(key, &text)) {
    JS_Release(&holder);
    return false;
  }
  bool found = false;
  // The object's own hook decides whether the property may go. Without a hook, or with an answer
  // that is not a true Bool, the form reports false.
  auto hook = reinterpret_cast<JS_DeleteHook>(JS_FindHook(o, "[[Delete]]", &found));
  Value result = Value::MakeBool(false);
  if (hook) hook(o, &result, text.c_str(), false);
  JS_Release(&holder);
  return result.Is(ValueKind::Bool) && result.real != 0;
}

// Returns 2 after a throw, 1 when plan describes script code that the caller still has to run, and
// 0 when a native function has already run and left its value in plan->result.
int JS_VMPrepareCallv(const Value* target, const Value* receiver, int argc, Value* args, ObjectCallPlan* plan) {
  QXObjectBase* f = JS_AsObject(target);
  if (!f) {
    if (target->Is(ValueKind::Unset)) JS_ThrowReferenceError("Invalid callv target");
    else JS_ThrowTypeError("Invalid callv target #2");
    return 2;
  }
  // The receiver: an object as it is, a primitive wrapped.
  QXObjectBase* self = JS_AsObject(receiver);
  Value wrapped = Value::MakeUndefined();
  // Undefined, null, unset and pointer receivers are not wrapped: self stays null for them.
  if (!self && !receiver->Is(ValueKind::Undefined) && !receiver->Is(ValueKind::Null) &&
      !receiver->Is(ValueKind::Unset) && !receiver->Is(ValueKind::Pointer)) {
    if (F_JS_ToObject(&wrapped, receiver) != 0) {
      JS_ThrowTypeError(("could not convert rvalue of kind=" + std::to_string(int(receiver->Kind())) + " to object").c_str());
      return 2;
    }
    self = JS_AsObject(&wrapped);
  }
  RVariable* script = JS_FindOwnEntry(f, "[[Call_Script]]");
  // A pointer in "[[Call_Script]]" only marks the function as script; the code to run is taken
  // from "[[Code]]".
  if (script && script->value.Is(ValueKind::Pointer)) {
    RVariable* code = JS_FindOwnEntry(f, "[[Code]]");
    plan->code = code && code->value.Is(ValueKind::Pointer) ? static_cast<CCode*>(code->value.ptr) : nullptr;
    plan->locals = JS_AllocObject(VM_LocalVariableCount());
    RVariable* scope = JS_FindOwnEntry(f, "[[Scope]]");
    // The new locals are linked to the scope object stored with the function, which is null when
    // it has none.
    plan->locals->runtime_link = scope ? JS_AsObject(&scope->value) : nullptr;
    Value arguments = Value::MakeUndefined();
    JS_CreateArgumentsObject(&arguments, f, argc, args, false);
    // The Arguments object passes to the plan, so it is not released here.
    plan->argumentsObject = arguments.obj;
    plan->self = reinterpret_cast<CInstance*>(self);
    return 1;
  }
  RVariable* native = JS_FindOwnEntry(f, "[[Call_Cpp]]");
  if (!native || !native->value.Is(ValueKind::Pointer)) {
    JS_ThrowTypeError("Invalid callv target #1");
    return 2;
  }
  // Only code 2 is passed on as a failure; other codes count as a finished call.
  const int r = JS_CallFunction(self, &plan->result, f, argc, args);
  return r == 2 ? 2 : 0;
}
