// Function objects, calls, accessor calls, Arguments objects and construction.
#include "engine/objects/js_function.h"

#include <algorithm>

#include "engine/core/code.h"
#include "engine/core/object_registry.h"
#include "engine/core/profiler.h"
#include "engine/core/runtime_error.h"
#include "engine/core/variable_list.h"
#include "engine/core/vm_core.h"
#include "engine/objects/js_array.h"
#include "engine/objects/js_exception.h"
#include "engine/objects/js_object.h"

namespace {

// Builds function objects and runs them, whether their body is script code, a native handler or a
// built-in variable routine. Which kind a function is depends on the pointer properties it owns,
// such as "[[Call_Script]]" or "[[Call_Cpp]]", which the JS_New functions set and the call
// functions look up. Script bodies go through RunScript into the interpreter. Native handlers find
// their receiver in g_this, which a ThisScope must set around the call, since their instance
// arguments can be null or a different object. Accessor records hold a getter in slot 0 and a
// setter in slot 1, and JS_CallGetter and JS_CallSetter run them.
QXObjectBase* g_this = nullptr;

// Sets the receiver for a native call and puts the previous one back afterwards.
class ThisScope {
 public:
  explicit ThisScope(QXObjectBase* self) : saved_(g_this) { g_this = self; }
  ~ThisScope() { g_this = saved_; }
  // A copy would put the saved receiver back a second time, possibly after another scope had
  // changed it.
  ThisScope(const ThisScope&) = delete;
  ThisScope& operator=(const ThisScope&) = delete;

 private:
  QXObjectBase* saved_;
};

// Separates a missing property from one holding a null pointer: present is true for a stored null
// and false for an entry of another kind. Callers need this because script functions carry a null
// "[[Call_Cpp]]".
void* OwnPointer(QXObjectBase* object, const char* name, bool* present) {
  RVariable* entry = JS_FindOwnEntry(object, name);
  *present = entry && entry->value.Is(ValueKind::Pointer);
  return *present ? entry->value.ptr : nullptr;
}

void SetPtr(QXObjectBase* o, const char* name, void* p) {
  const Value v = Value::MakePointer(p);
  JS_SetOwn(o, name, &v, 0);
}
void SetObject(QXObjectBase* o, const char* name, QXObjectBase* value, uint32_t flags) {
  // A null object is stored as the language's null, so the property exists and a chain followed
  // through it ends there.
  const Value v = value ? JS_ObjectValue(value) : Value{{.i64 = 0}, 0, uint32_t(ValueKind::Null)};
  JS_SetOwn(o, name, &v, flags);
}
void SetText(QXObjectBase* o, const char* name, const char* text) {
  Value v = Value::MakeUndefined();
  Value_SetString(&v, text);
  JS_SetOwn(o, name, &v, 0);
  JS_Release(&v);
}
void SetReal(QXObjectBase* o, const char* name, double d, uint32_t flags) {
  const Value v = Value::MakeReal(d);
  JS_SetOwn(o, name, &v, flags);
}

// The properties every function object starts with.
QXObjectBase* NewFunctionBase() {
  QXObjectBase* f = JS_AllocObject(JS_Runtime().objectSlotCount);
  // While the runtime has no function prototype, the object prototype takes its place.
  SetObject(f, "[[Prototype]]", JS_Runtime().functionPrototype ? JS_Runtime().functionPrototype
                                                                : JS_Runtime().objectPrototype, 0);
  SetText(f, "[[Class]]", "Function");
  SetReal(f, "[[Extensible]]", 1, 0);
  return f;
}

// Null when the function was created outside a run, because "[[Scope]]" then holds null instead of
// an object.
QXObjectBase* ScopeObject(QXObjectBase* function) {
  RVariable* entry = JS_FindOwnEntry(function, "[[Scope]]");
  return entry ? JS_AsObject(&entry->value) : nullptr;
}

// Runs a script function's code in a fresh locals object with an Arguments object.
void RunScript(QXObjectBase* self, Value* result, QXObjectBase* function, int argc, Value* args) {
  bool present = false;
  auto* code = static_cast<CCode*>(OwnPointer(function, "[[Code]]", &present));
  // Without code nothing runs and result keeps what the caller put there.
  if (!code) return;
  QXObjectBase* locals = JS_AllocObject(VM_LocalVariableCount());
  // Linking the fresh locals to those captured by JS_NewScriptFunction is what makes the function
  // a closure over its creator's variables.
  locals->runtime_link = ScopeObject(function);
  Value arguments = Value::MakeUndefined();
  // The interpreter puts it in local slot 0.
  JS_CreateArgumentsObject(&arguments, function, argc, args, false);
  // The receiver is passed as an instance even when it is a plain object. Code that reads self
  // back therefore has to check its kind first, as SelfFor does through JS_AsInstance.
  CInstance* asSelf = reinterpret_cast<CInstance*>(self);
  ProfileScope section(1, uint32_t(code->index));
  // JS_CallSetter passes no result, but the interpreter still needs somewhere to write the return
  // value; it is released after the run.
  Value scratch = Value::MakeUndefined();
  VM_Execute(code, asSelf, asSelf, result ? result : &scratch, locals, argc, args, 0, arguments.obj);
  JS_Release(&scratch);
}

// The built-in variable routine of a "[[Call_Cpp_Builtin]]" function, null when there is none.
void* BuiltinRoutine(QXObjectBase* f) {
  bool present = false;
  return OwnPointer(f, "[[Call_Cpp_Builtin]]", &present);
}

// The self a native or a built-in variable routine runs with: the receiver when it is a game
// instance, else the running code's self when that is one (a built-in reached through rw from a
// plain object still acts on the instance whose code called it), else none.
CInstance* SelfFor(QXObjectBase* receiver) {
  if (CInstance* instance = JS_AsInstance(receiver)) return instance;
  return VMCurrentContext ? JS_AsInstance(reinterpret_cast<QXObjectBase*>(VMCurrentContext->self)) : nullptr;
}

}  // namespace

QXObjectBase* JS_CurrentThis() { return g_this; }

CInstance* JS_AsInstance(QXObjectBase* object) {
  // A game instance's record begins with its object record (single inheritance).
  return object && object->object_kind == QXObjectBase::kInstance ? reinterpret_cast<CInstance*>(object) : nullptr;
}

// Looks at own properties only. Functions made by JS_NewBuiltinAccessorFunction have neither
// entry, so they do not count as callable and are reached only through an accessor.
bool JS_IsCallableObject(QXObjectBase* object) {
  return JS_FindOwnEntry(object, "[[Call_Script]]") || JS_FindOwnEntry(object, "[[Call_Cpp]]");
}

bool JS_IsCallable(const Value* value) {
  switch (value->Kind()) {
    case ValueKind::Object: return value->obj && JS_IsCallableObject(value->obj);
    default: return false;
  }
}

// "[[Call_Script]]" is tested first because script functions own both entries, the native one
// being null. A null function, or an object with neither entry, returns 0 and leaves result
// untouched.
int JS_CallFunction(QXObjectBase* self, Value* result, QXObjectBase* function, int argc, Value* args) {
  if (!function) return 0;
  bool present = false;
  OwnPointer(function, "[[Call_Script]]", &present);
  if (present) {
    RunScript(self, result, function, argc, args);
  } else if (auto handler = reinterpret_cast<BuiltinHandler>(OwnPointer(function, "[[Call_Cpp]]", &present));
             present) {
    if (handler) {
      Value scratch = Value::MakeUndefined();
      Value* out = result ? result : &scratch;
      ThisScope scope(self);
      CInstance* instance = SelfFor(self);
      handler(*out, instance, instance, argc, args);
      JS_Release(&scratch);
    }
  }
  // Native and script bodies report a throw only through the unwinding flag, which becomes the
  // code 2 here.
  return JS_ExceptionUnwinding() ? 2 : 0;
}

// Only a value that is no object gives 1. An object that cannot be called still goes to
// JS_CallFunction, which returns 0 for it, so callers that must tell the two apart need
// JS_IsCallable first.
int JS_CallValue(QXObjectBase* self, Value* result, const Value* function, int argc, Value* args) {
  QXObjectBase* f = JS_AsObject(function);
  return f ? JS_CallFunction(self, result, f, argc, args) : 1;
}

// Tries the script body, then the native handler, then the built-in variable routine. A record
// without a getter reads as undefined; a value that is no accessor record leaves result as it was.
void JS_CallGetter(QXObjectBase* self, Value* result, const Value* accessor) {
  if (!JS_IsAccessorRecord(accessor)) return;
  const Value* getter = accessor->obj->Slot(0);
  if (!getter || getter->Is(ValueKind::Unset) || !getter->obj) {
    *result = Value::MakeUndefined();
    return;
  }
  QXObjectBase* f = getter->obj;
  bool present = false;
  OwnPointer(f, "[[Call_Script]]", &present);
  if (present) {
    RunScript(self, result, f, 0, nullptr);
    return;
  }
  if (auto handler = reinterpret_cast<BuiltinHandler>(OwnPointer(f, "[[Call_Cpp]]", &present)); present) {
    if (handler) {
      // The handler gets the true receiver through g_this, while instance may be the running
      // code's self when the receiver is a plain object.
      ThisScope scope(self);
      CInstance* instance = SelfFor(self);
      handler(*result, instance, instance, 0, nullptr);
    }
    return;
  }
  if (auto routine = reinterpret_cast<BuiltinVariableGetter>(BuiltinRoutine(f))) {
    // A built-in variable belongs to game instances: without one it reads undefined.
    if (CInstance* instance = SelfFor(self)) {
      routine(reinterpret_cast<QXObjectBase*>(instance), 0, result);
    } else {
      *result = Value::MakeUndefined();
    }
  }
}

// Mirrors JS_CallGetter with slot 1. Without a setter the assignment has no effect and raises
// nothing here.
void JS_CallSetter(QXObjectBase* self, const Value* value, const Value* accessor) {
  if (!JS_IsAccessorRecord(accessor)) return;
  const Value* setter = accessor->obj->Slot(1);
  if (!setter || setter->Is(ValueKind::Unset) || !setter->obj) return;
  QXObjectBase* f = setter->obj;
  Value argument = Value::MakeUndefined();
  // The setter works on a counted copy, so a body that assigns to its argument does not change the
  // caller's value.
  argument.Assign(value);
  bool present = false;
  OwnPointer(f, "[[Call_Script]]", &present);
  if (present) {
    RunScript(self, nullptr, f, 1, &argument);
  } else if (auto handler = reinterpret_cast<BuiltinHandler>(OwnPointer(f, "[[Call_Cpp]]", &present)); present) {
    if (handler) {
      Value scratch = Value::MakeUndefined();
      ThisScope scope(self);
      CInstance* instance = SelfFor(self);
      handler(scratch, instance, instance, 1, &argument);
      JS_Release(&scratch);
    }
  } else if (auto routine = reinterpret_cast<BuiltinVariableSetter>(BuiltinRoutine(f))) {
    if (CInstance* instance = SelfFor(self)) routine(reinterpret_cast<QXObjectBase*>(instance), 0, &argument);
  }
  JS_Release(&argument);
}

// Elements live in a separate store in slot 1, sized for the larger of the declared and the passed
// count. A function declaring 3 parameters and called with 1 argument gets 3 elements, the last
// two undefined, while "length" is 1.
void JS_CreateArgumentsObject(Value* result, QXObjectBase* callee, int argc, const Value* args, bool strict) {
  // A negative count or a missing argument array is treated as a call without arguments, which
  // keeps the copy loop below from reading args.
  if (argc < 0 || !args) argc = 0;
  JS_NewObject(result);
  QXObjectBase* a = result->obj;
  SetReal(a, "[[Extensible]]", 1, 0);
  SetPtr(a, "[[GetOwnProperty]]", reinterpret_cast<void*>(&JS_ArgumentsGetOwnProperty));
  SetText(a, "[[Class]]", "Arguments");
  SetReal(a, "length", argc, kPropConfigurable | kPropWritable);
  // The declared count comes from the game data: no call passes more than its instruction's
  // 16-bit count, so a larger one stands for no more elements than that.
  constexpr int64_t kMostDeclared = 65535;
  int64_t declared = 0;
  // The cap is applied before the conversion to an integer, so a huge length cannot overflow it. A
  // NaN or negative length fails the comparison and counts as 0, and 2.7 becomes 2.
  if (Value* length = JS_OwnStorage(callee, "length"); length && length->Is(ValueKind::Real))
    declared = length->real > 0 ? int64_t(std::min(length->real, double(kMostDeclared))) : 0;
  const int64_t count = declared > argc ? declared : argc;
  QXObjectBase* store = JS_NewElementStore(int32_t(count));
  // Each slot gets a valid undefined first; the passed arguments then overwrite the front ones.
  for (int64_t i = 0; i < count; ++i) store->slots[i] = Value::MakeUndefined();
  for (int i = 0; i < argc; ++i) {
    store->slots[i].Assign(&args[i]);
    store->slots[i].flags = kPropAttributes;
  }
  // Called for its effect of making slot 1 available, so that the direct index on the next line is
  // valid.
  a->SlotForWrite(1);
  a->slots[1] = JS_ObjectValue(store);
  if (!strict && callee) {
    Value c = JS_ObjectValue(callee);
    c.flags = kPropConfigurable | kPropWritable;
    JS_DefineOwnProperty(a, "callee", &c, false);
  }
}

// The new object takes its prototype from slot 0 of the constructor, or null when that holds no
// object. A script constructor's body then runs with the new object as its receiver; for a native
// one the object is returned without a call.
void JS_ConstructObject(Value& result, CInstance* constructor, CInstance* /*other*/, int argc, Value* args) {
  // Called through "[[Construct]]", whose receiver is the constructor.
  QXObjectBase* f = JS_CurrentThis();
  (void)constructor;
  JS_NewObject(&result);
  QXObjectBase* made = result.obj;
  SetObject(made, "[[Prototype]]", f ? JS_AsObject(f->Slot(0)) : nullptr, 0);
  if (f && JS_FindOwnEntry(f, "[[Call_Script]]")) {
    Value returned = Value::MakeUndefined();
    // A plain copy without a count of its own, put back after the call so that result still names
    // the object made here.
    const Value keep = result;
    JS_CallFunction(made, &returned, f, argc, args);
    JS_Release(&returned);
    result = keep;
  }
}

// Returns 1 and leaves result alone when the object has no usable "[[Construct]]". The scope is
// required, because JS_ConstructObject learns which constructor it serves from JS_CurrentThis and
// not from its arguments.
int JS_Construct(Value* result, QXObjectBase* constructor, int argc, Value* args) {
  bool present = false;
  auto construct = reinterpret_cast<BuiltinHandler>(OwnPointer(constructor, "[[Construct]]", &present));
  if (!construct) return 1;
  ThisScope scope(constructor);
  construct(*result, JS_AsInstance(constructor), nullptr, argc, args);
  return JS_ExceptionUnwinding() ? 2 : 0;
}

// Makes a closure over the locals of the running code, so it has to be called while the enclosing
// function is the current context; outside any run the scope is null.
QXObjectBase* JS_NewScriptFunction(void* scriptRecord, CCode* code) {
  QXObjectBase* f = NewFunctionBase();
  SetPtr(f, "[[Call_Cpp]]", nullptr);
  SetPtr(f, "[[HasInstance]]", reinterpret_cast<void*>(&JS_HasInstance));
  QXObjectBase* scope = VMCurrentContext ? VMCurrentContext->locals : nullptr;
  SetObject(f, "[[Scope]]", scope, 0);
  SetPtr(f, "[[FormalParameters]]", nullptr);
  SetPtr(f, "[[Code]]", code);
  // The call functions test this entry only for being a pointer, and RunScript takes the body from
  // "[[Code]]". A null record would therefore still mark the function as script.
  SetPtr(f, "[[Call_Script]]", scriptRecord);
  // The declared parameter count; JS_CreateArgumentsObject reads it back to size its element
  // store.
  SetReal(f, "length", code ? code->argumentCount : 0, 0);
  SetPtr(f, "[[Construct]]", reinterpret_cast<void*>(&JS_ConstructObject));
  // The locals a function closes over outlive their run.
  if (VMCurrentContext) VMCurrentContext->localsBorrowed = 1;
  // This object becomes the prototype of whatever the function constructs: JS_ConstructObject
  // reads it from slot 0. Its "constructor" leads back to the function, so the two refer to each
  // other.
  QXObjectBase* companion = JS_AllocObject(JS_Runtime().objectSlotCount);
  SetObject(companion, "constructor", f, kPropConfigurable | kPropWritable);
  SetObject(companion, "[[Prototype]]", JS_Runtime().objectPrototype, 0);
  *f->Slot(0) = JS_ObjectValue(companion);
  f->slots[0].flags = kPropConfigurable | kPropWritable;
  return f;
}

// Sets no prototype object in slot 0, unlike JS_NewScriptFunction.
QXObjectBase* JS_NewNativeFunction(BuiltinHandler handler, int32_t length) {
  QXObjectBase* f = NewFunctionBase();
  SetPtr(f, "[[Call_Cpp]]", reinterpret_cast<void*>(handler));
  SetPtr(f, "[[HasInstance]]", reinterpret_cast<void*>(&JS_HasInstance));
  SetPtr(f, "[[Construct]]", reinterpret_cast<void*>(&JS_ConstructObject));
  SetReal(f, "length", length, 0);
  return f;
}

// The routine is stored untyped, and the accessor slot the function lands in decides whether it is
// called as a getter or a setter. Putting one in the wrong slot would call it with the wrong
// signature.
QXObjectBase* JS_NewBuiltinAccessorFunction(void* routine, int32_t length) {
  QXObjectBase* f = NewFunctionBase();
  SetPtr(f, "[[Call_Cpp_Builtin]]", routine);
  SetPtr(f, "[[HasInstance]]", reinterpret_cast<void*>(&JS_HasInstance));
  SetPtr(f, "[[Construct]]", reinterpret_cast<void*>(&JS_ConstructObject));
  SetReal(f, "length", length, 0);
  return f;
}

namespace {
QXObjectBase* NewAccessorRecord() {
  auto* record = new QXObjectBase(2, QXObjectBase::kAccessor);
  GlobalObjectList_Add(record);
  return record;
}
// Tagged Accessor rather than Object, which is why JS_CallGetter and JS_CallSetter read obj from
// the slot directly.
Value AccessorSlot(QXObjectBase* f) { return Value{{.obj = f}, 0, uint32_t(ValueKind::Accessor)}; }
}  // namespace

// A null routine gets no function, so a variable without a setter is read-only: JS_CallSetter
// finds its slot empty and returns.
QXObjectBase* JS_CreateAccessorProperty(BuiltinVariableGetter getter, BuiltinVariableSetter setter) {
  QXObjectBase* record = NewAccessorRecord();
  if (getter) record->slots[0] = AccessorSlot(JS_NewBuiltinAccessorFunction(reinterpret_cast<void*>(getter), 0));
  if (setter) record->slots[1] = AccessorSlot(JS_NewBuiltinAccessorFunction(reinterpret_cast<void*>(setter), 1));
  return record;
}

// Same record as above but with native handlers, which read their receiver from JS_CurrentThis.
// The lengths 0 and 1 match the arguments a getter and a setter are called with.
QXObjectBase* JS_NewNativeAccessor(BuiltinHandler getter, BuiltinHandler setter) {
  QXObjectBase* record = NewAccessorRecord();
  if (getter) record->slots[0] = AccessorSlot(JS_NewNativeFunction(getter, 0));
  if (setter) record->slots[1] = AccessorSlot(JS_NewNativeFunction(setter, 1));
  return record;
}

// Gives the instance an own accessor for each named built-in variable. A name for which accepted
// returns true is passed over; with a null callback none is filtered out.
void JS_AddBuiltinAccessors(QXObjectBase* instance, bool (*accepted)(const char* name)) {
  if (!instance) return;
  const int32_t count = Variable_BuiltinCount();
  for (int32_t i = 0; i < count; ++i) {
    const BuiltinVariable* v = Variable_GetBuiltin(i);
    if (!v || !v->name || (accepted && accepted(v->name))) continue;
    // Records are not shared: each instance gets a new one per variable, with up to two function
    // objects, so the cost grows with instances times variables.
    const Value accessor = JS_ObjectValue(JS_CreateAccessorProperty(v->getter, v->setter));
    JS_SetOwn(instance, v->name, &accessor, kPropEnumerable);
  }
}
