// The Object prototype and the Object constructor with its functions (library step 3).
#include <string>
#include <utility>
#include <vector>

#include "engine/core/runtime_error.h"
#include "engine/core/variable_list.h"
#include "engine/objects/js_array.h"
#include "engine/objects/js_convert.h"
#include "engine/objects/js_exception.h"
#include "engine/objects/js_function.h"
#include "engine/objects/library/js_library.h"
#include "engine/objects/library/js_natives.h"
#include "engine/objects/property_iterator.h"

namespace {

// Library methods can be replaced and deleted, but are not enumerable, so Object.keys does not
// list them.
constexpr uint32_t kMethod = kPropConfigurable | kPropWritable;
// Prototype chains are made acyclic, but a walk over one never trusts that.
constexpr int32_t kMostChainLinks = 1 << 20;

void SetOwnValue(QXObjectBase* o, const char* name, const Value& v, uint32_t flags) { JS_SetOwn(o, name, &v, flags); }
void SetOwnPointer(QXObjectBase* o, const char* name, void* p) { SetOwnValue(o, name, Value::MakePointer(p), 0); }

// v passes to the result as it is. Callers that built the value must not release it afterwards.
void SetResult(Value& result, const Value& v) {
  JS_Release(&result);
  result = v;
}
void SetResultText(Value& result, const char* text) {
  JS_Release(&result);
  result = Value::MakeUndefined();
  Value_SetString(&result, text);
}
Value NullValue() { return Value{{.i64 = 0}, 0, uint32_t(ValueKind::Null)}; }

// Argument 0 as the object a function demands; null after throwing the TypeError.
QXObjectBase* DemandObject(int argc, Value* args) {
  // The exception is already thrown when this gives null, so callers just return and leave their
  // result alone.
  QXObjectBase* o = JS_AsObject(JS_Arg(argc, args, 0));
  if (!o) JS_ThrowTypeError("NoMessage");
  return o;
}

// A property name from a value: 0 with the text, else the conversion's code.
int NameOf(const Value* value, std::string* name) {
  Value s = Value::MakeUndefined();
  const int r = JS_ToString(&s, value);
  // On failure name keeps what it had. Callers treat code 2 as an exception already under way and
  // return at once; what the other codes mean is up to each caller.
  if (r == 0) {
    const char* t = Value_GetStringText(&s);
    *name = t ? t : "";
  }
  JS_Release(&s);
  return r;
}

// The own property names the iterator accepts (filter 1: enumerable only), in its order.
std::vector<std::string> OwnNames(QXObjectBase* o, int32_t filter) {
  // The names are copied into a list before anything is done with them, so callers may redefine
  // properties or run getters without disturbing a live iterator.
  std::vector<std::string> names;
  PropertyIterator it;
  it.Init(o, filter);
  Value name = Value::MakeUnset();
  while (it.Next(&name)) {
    const char* t = Value_GetStringText(&name);
    names.emplace_back(t ? t : "");
    // Each name is released before the next round fills the same value again.
    JS_Release(&name);
  }
  return names;
}

// The own property as stored (its flags kept): the storage itself for a slot or named entry,
// else what the own-property lookup gives (Array elements). Unset when absent.
Value OwnProperty(QXObjectBase* o, const char* name, bool* accessor) {
  Value v = Value::MakeUnset();
  *accessor = false;
  if (const Value* stored = JS_OwnStorage(o, name)) {
    *accessor = JS_IsAccessorRecord(stored);
    v.Assign(stored);
    // Only the attribute bits are kept, so that Restrict can clear some of them and pass the value
    // on as a definition. The caller owns the returned value and releases it.
    v.flags = stored->flags & kPropAttributes;
    return v;
  }
  JS_GetOwnProperty(o, &v, name);
  return v;
}

// Sets the own "[[Extensible]]" entry to 0 (adding it to an object that lacks it).
void StopExtensions(QXObjectBase* o) { SetOwnValue(o, "[[Extensible]]", Value::MakeReal(0), 0); }

// seal (mask: configurable) and freeze (configurable and writable): false after a TypeError.
bool Restrict(QXObjectBase* o, uint32_t mask) {
  for (const std::string& name : OwnNames(o, 0)) {
    bool accessor = false;
    Value property = OwnProperty(o, name.c_str(), &accessor);
    // The writable bit is taken out of the mask here because it has no meaning for a getter and
    // setter pair. Seal and freeze therefore do the same to an accessor: they clear its
    // configurable bit.
    if (accessor) {
      // An accessor keeps its record: only its flags change (a redefinition would turn it into a
      // data property holding the getter's result).
      if (Value* stored = JS_OwnStorage(o, name.c_str())) stored->flags &= ~(mask & ~kPropWritable);
      JS_Release(&property);
      continue;
    }
    // A name on the list may have no property by the time its turn comes; there is nothing to
    // restrict then.
    if (property.Is(ValueKind::Unset)) continue;
    // Bits are only ever cleared, so a property that was already read-only stays so when the
    // object is merely sealed.
    property.flags &= ~mask;
    const int r = JS_DefineOwnProperty(o, name.c_str(), &property, true);
    JS_Release(&property);
    if (r == 2) {
      JS_ThrowTypeError("NoMessage");
      return false;
    }
  }
  // Reached only when every property went through. After a TypeError the properties handled
  // earlier stay restricted, while "[[Extensible]]" is as it was.
  StopExtensions(o);
  return true;
}

// defineProperties' body: every descriptor checked before any is defined. False after a throw.
bool DefineAll(QXObjectBase* target, const Value* properties) {
  Value copy = Value::MakeUndefined();
  // Anything but an object is a TypeError, unless the copy raised an exception of its own, which
  // is then left standing.
  if (JS_CopyIfObject(&copy, properties) != 0 || !JS_AsObject(&copy)) {
    JS_Release(&copy);
    if (!JS_ExceptionUnwinding()) JS_ThrowTypeError("NoMessage");
    return false;
  }
  QXObjectBase* source = copy.obj;
  // Descriptors are collected here first, so a bad one at the end of the list leaves the target
  // without any of the new properties.
  std::vector<std::pair<std::string, Value>> pairs;
  bool ok = true;
  for (const std::string& name : OwnNames(source, 1)) {
    Value v = Value::MakeUnset();
    JS_GetValue(source, &v, name.c_str());
    // Reading the property can run a getter, so an exception may be under way after it. Leaving
    // through ok and break, not return, lets the release loop at the end run.
    if (JS_ExceptionUnwinding()) {
      JS_Release(&v);
      ok = false;
      break;
    }
    if (v.Is(ValueKind::Unset)) continue;
    Value descriptor = Value::MakeUndefined();
    const int r = JS_ToPropertyDescriptor(&descriptor, &v);
    JS_Release(&v);
    if (r != 0 || JS_ExceptionUnwinding()) {
      JS_Release(&descriptor);
      if (!JS_ExceptionUnwinding()) JS_ThrowTypeError("NoMessage");
      ok = false;
      break;
    }
    pairs.emplace_back(name, descriptor);
  }
  // The checks above cover the descriptors alone. The target can still refuse one here, and the
  // definitions made before it then remain.
  for (size_t i = 0; ok && i < pairs.size(); ++i)
    if (JS_DefineOwnProperty(target, pairs[i].first.c_str(), &pairs[i].second, true) == 2) {
      JS_ThrowTypeError("NoMessage");
      ok = false;
    }
  // This runs on success and failure alike, because the collected descriptors belong to the list
  // in both cases.
  for (auto& p : pairs) JS_Release(&p.second);
  return ok;
}

// Object.prototype ----------------------------------------------------------------------------

void ObjectToString(Value& result, CInstance*, CInstance*, int, Value*) {
  // An object without a class of its own (a script function's companion) reads as "Object".
  RVariable* cls = JS_FindOwnEntry(JS_CurrentThis(), kJSClass);
  // A class entry that does not hold a string is treated like a missing one. For a Number object
  // the text is "[object Number]".
  const char* text = cls && cls->value.Is(ValueKind::String) ? Value_GetStringText(&cls->value) : nullptr;
  const std::string out = std::string("[object ") + (text ? text : "Object") + "]";
  SetResultText(result, out.c_str());
}

void ObjectValueOf(Value& result, CInstance*, CInstance*, int, Value*) {
  // The object itself is the answer. Prototypes with a primitive inside, such as Number's, put
  // their own valueOf in front of this one.
  SetResult(result, JS_ObjectValue(JS_CurrentThis()));
}

void ObjectHasOwnProperty(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  std::string name;
  const int r = NameOf(JS_Arg(argc, args, 0), &name);
  if (r == 2) return;
  bool found = false;
  if (r == 0 && JS_CurrentThis()) {
    Value v = Value::MakeUnset();
    JS_GetOwnProperty(JS_CurrentThis(), &v, name.c_str());
    // A property holding undefined still counts as found; only Unset means absent. A name that
    // could not be converted, without an exception, answers false.
    found = !v.Is(ValueKind::Unset);
    JS_Release(&v);
  }
  SetResult(result, Value::MakeBool(found));
}

void ObjectIsPrototypeOf(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  QXObjectBase* self = JS_CurrentThis();
  double answer = 0;
  QXObjectBase* o = JS_AsObject(JS_Arg(argc, args, 0));
  // The walk steps to the prototype before it compares, so an object is not reported as its own
  // prototype. An argument that is not an object skips the loop and answers 0.
  for (int32_t links = 0; o && self && links < kMostChainLinks; ++links) {
    o = JS_PrototypeOf(o);
    if (o == self) {
      answer = 1;
      break;
    }
  }
  SetResult(result, Value::MakeReal(answer));
}

void ObjectPropertyIsEnumerable(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  std::string name;
  const int r = NameOf(JS_Arg(argc, args, 0), &name);
  if (r == 2) return;
  double answer = 0;
  if (r == 0 && JS_CurrentThis()) {
    Value v = Value::MakeUnset();
    JS_GetOwnProperty(JS_CurrentThis(), &v, name.c_str());
    // The enumerable bit is read from the flags that came with the looked-up value. A property
    // holding undefined answers 0 here, although hasOwnProperty finds it.
    if (!v.Is(ValueKind::Unset) && !v.Is(ValueKind::Undefined)) answer = (v.flags & kPropEnumerable) ? 1 : 0;
    JS_Release(&v);
  }
  SetResult(result, Value::MakeReal(answer));
}

void ObjectToLocaleString(Value& result, CInstance*, CInstance*, int, Value*) {
  QXObjectBase* self = JS_CurrentThis();
  Value f = Value::MakeUnset();
  // The lookup goes by name through the prototype chain, so an object with its own toString gets
  // that one called.
  if (self) JS_GetProperty(self, &f, "toString");
  if (!JS_IsCallable(&f)) {
    JS_Release(&f);
    return JS_ThrowTypeError("NoMessage");
  }
  JS_Release(&result);
  // The result starts as undefined, so a toString that leaves its result alone yields undefined
  // and not the caller's earlier value.
  result = Value::MakeUndefined();
  JS_CallFunction(self, &result, f.obj, 0, nullptr);
}

// The Object constructor ----------------------------------------------------------------------

void ObjectCall(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  const Value* v = JS_Arg(argc, args, 0);
  // Object() called as a function makes a fresh object for undefined, null or no argument, and
  // converts anything else.
  if (v->Is(ValueKind::Undefined) || v->Is(ValueKind::Null)) return JS_NewObject(&result);
  Value out = Value::MakeUndefined();
  const int r = JS_ObjectFromValue(&out, v);
  // An exception from the conversion is under way, so nothing is thrown on top of it. Other
  // failures get the TypeError below.
  if (r == 2) return JS_Release(&out);
  if (r != 0) {
    JS_Release(&out);
    return JS_ThrowTypeError("NoMessage");
  }
  SetResult(result, out);
}

void ObjectConstruct(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  if (argc < 1 || !args) return JS_NewObject(&result);
  const Value* v = &args[0];
  // Primitives are wrapped: new Object(5) gives a Number object. Kinds not named here, undefined
  // and null among them, give a new empty object.
  switch (v->Kind()) {
    case ValueKind::Real:
    case ValueKind::String:
    case ValueKind::Int32:
    case ValueKind::Int64:
    case ValueKind::Bool: {
      Value out = Value::MakeUndefined();
      const int r = F_JS_ToObject(&out, v);
      if (r == 2) return JS_Release(&out);
      if (r != 0) {
        JS_Release(&out);
        return JS_ThrowTypeError("Could not convert argument to new Object");
      }
      return SetResult(result, out);
    }
    case ValueKind::Object:
      // An existing object is returned itself, not a copy, so changes through the result show in
      // the argument.
      if (v->obj) return SetResult(result, *v);
      return JS_NewObject(&result);
    default: return JS_NewObject(&result);
  }
}

void ObjectGetPrototypeOf(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  QXObjectBase* o = DemandObject(argc, args);
  if (!o) return;
  // An object without the entry (a game instance) has no prototype.
  RVariable* entry = JS_FindOwnEntry(o, kJSPrototype);
  // Starting from null covers both an object without the entry and one whose entry is Unset.
  Value copy = NullValue();
  if (entry && !entry->value.Is(ValueKind::Unset)) copy.Assign(&entry->value);
  // The stored value carries the entry's own attribute flags, as with the Object prototype, whose
  // "[[Prototype]]" is stored with kMethod. They describe the entry and must not travel with the
  // answer.
  copy.flags = 0;
  SetResult(result, copy);
}

void ObjectGetOwnPropertyDescriptor(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  QXObjectBase* o = DemandObject(argc, args);
  if (!o) return;
  std::string name;
  // The object is checked before the name is converted, so a call with neither right reports the
  // object.
  const int r = NameOf(JS_Arg(argc, args, 1), &name);
  if (r == 2) return;
  if (r != 0) return JS_ThrowTypeError("Could not convert property name to a string");
  Value property = Value::MakeUnset();
  // An absent property leaves this Unset, and JS_FromPropertyDescriptor receives it in that form.
  JS_GetOwnProperty(o, &property, name.c_str());
  if (JS_ExceptionUnwinding()) return JS_Release(&property);
  JS_FromPropertyDescriptor(&result, &property);
  JS_Release(&property);
}

void NamesArray(Value& result, int argc, Value* args, int32_t filter) {
  QXObjectBase* o = DemandObject(argc, args);
  if (!o) return;
  const std::vector<std::string> names = OwnNames(o, filter);
  std::vector<Value> values(names.size(), Value::MakeUndefined());
  for (size_t i = 0; i < names.size(); ++i) Value_SetString(&values[i], names[i].c_str());
  Value out = Value::MakeUndefined();
  // The strings have to stay alive until the array is built, so they are released only after this
  // call. With no names the count is 0 and the data pointer may be null.
  JS_NewArray(&out, int32_t(values.size()), values.data());
  for (Value& v : values) JS_Release(&v);
  SetResult(result, out);
}
void ObjectGetOwnPropertyNames(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  // Filter 0 lists all names the iterator accepts, enumerable or not; keys passes 1 and gets the
  // enumerable ones only.
  NamesArray(result, argc, args, 0);
}
void ObjectKeys(Value& result, CInstance*, CInstance*, int argc, Value* args) { NamesArray(result, argc, args, 1); }

void ObjectCreate(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  const Value* prototype = JS_Arg(argc, args, 0);
  // The prototype must be given explicitly: a missing argument reads as undefined and throws,
  // while null is allowed.
  if (!prototype->Is(ValueKind::Object) && !prototype->Is(ValueKind::Null)) return JS_ThrowTypeError("NoMessage");
  Value made = Value::MakeUndefined();
  JS_NewObject(&made);
  // A null prototype is stored as an object value with a null pointer, replacing the link that
  // JS_NewObject set.
  SetOwnValue(made.obj, "[[Prototype]]", prototype->Is(ValueKind::Object) ? *prototype : JS_ObjectValue(nullptr), 0);
  // A second argument counts whatever its value: undefined throws as defineProperties does.
  if (argc >= 2 && !DefineAll(made.obj, &args[1])) return;
  // The new object becomes the result only after its properties are defined, so a throw leaves the
  // result as it was.
  SetResult(result, made);
}

void ObjectDefineProperty(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  QXObjectBase* o = DemandObject(argc, args);
  if (!o) return;
  std::string name;
  const int r = NameOf(JS_Arg(argc, args, 1), &name);
  if (r == 2) return;
  if (r != 0) return JS_ThrowTypeError("NoMessage");
  Value descriptor = Value::MakeUndefined();
  // Any nonzero code ends the call, and the test for an exception under way keeps the original
  // error from being replaced by this TypeError.
  if (JS_ToPropertyDescriptor(&descriptor, JS_Arg(argc, args, 2)) != 0) {
    JS_Release(&descriptor);
    if (!JS_ExceptionUnwinding()) JS_ThrowTypeError("NoMessage");
    return;
  }
  const int defined = JS_DefineOwnProperty(o, name.c_str(), &descriptor, true);
  JS_Release(&descriptor);
  // Code 2 is the refusal of the definition. On success the same object is returned, which allows
  // chained calls.
  if (defined == 2) return JS_ThrowTypeError("NoMessage");
  SetResult(result, JS_ObjectValue(o));
}

void ObjectDefineProperties(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  QXObjectBase* o = DemandObject(argc, args);
  // A missing second argument reads as undefined and ends in DefineAll's TypeError.
  if (!o || !DefineAll(o, JS_Arg(argc, args, 1))) return;
  SetResult(result, JS_ObjectValue(o));
}

void ObjectSeal(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  QXObjectBase* o = DemandObject(argc, args);
  // Sealing clears the configurable bit alone, so values can still be changed; ObjectFreeze adds
  // the writable bit to the mask.
  if (o && Restrict(o, kPropConfigurable)) SetResult(result, JS_ObjectValue(o));
}
void ObjectFreeze(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  QXObjectBase* o = DemandObject(argc, args);
  if (o && Restrict(o, kPropConfigurable | kPropWritable)) SetResult(result, JS_ObjectValue(o));
}
void ObjectPreventExtensions(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  QXObjectBase* o = DemandObject(argc, args);
  if (!o) return;
  // Existing properties keep their flags, so they can still be changed and deleted.
  StopExtensions(o);
  SetResult(result, JS_ObjectValue(o));
}

// The own "[[Extensible]]" entry; an object without one (a game instance, a locals object)
// answers as the property-adding family decides.
bool Extensible(QXObjectBase* o) {
  RVariable* entry = JS_FindOwnEntry(o, kJSExtensible);
  if (!entry) return JS_IsExtensible(o);
  const Value& v = entry->value;
  // The entries set in this library are reals, but integer kinds are read through their own
  // fields, because the same bytes taken as a double would give another number.
  return v.Is(ValueKind::Int32) ? v.i32 != 0 : v.Is(ValueKind::Int64) ? v.i64 != 0 : v.real != 0;
}

// isSealed (frozen false) and isFrozen: over the enumerable own properties only.
bool Restricted(QXObjectBase* o, bool frozen) {
  for (const std::string& name : OwnNames(o, 1)) {
    bool accessor = false;
    Value property = OwnProperty(o, name.c_str(), &accessor);
    // The flags are copied out before the value is released.
    const uint32_t flags = property.flags;
    // The writable bit counts only for a data property that holds something; accessors and
    // undefined values are left out of that test.
    const bool data = !accessor && !property.Is(ValueKind::Unset) && !property.Is(ValueKind::Undefined);
    JS_Release(&property);
    // A configurable property rules out both answers. After sealing {a: 1} the writable bit is
    // still set, so isSealed is true and isFrozen false.
    if (flags & kPropConfigurable) return false;
    if (frozen && data && (flags & kPropWritable)) return false;
  }
  // With no enumerable property the loop decides nothing, so an empty object is both sealed and
  // frozen as soon as it cannot be extended.
  return !Extensible(o);
}
void ObjectIsSealed(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  if (QXObjectBase* o = DemandObject(argc, args)) SetResult(result, Value::MakeBool(Restricted(o, false)));
}
void ObjectIsFrozen(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  if (QXObjectBase* o = DemandObject(argc, args)) SetResult(result, Value::MakeBool(Restricted(o, true)));
}

void ObjectIsExtensible(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  if (QXObjectBase* o = DemandObject(argc, args)) SetResult(result, Value::MakeBool(Extensible(o)));
}

}  // namespace

void JS_SetupObject() {
  ObjectRuntime& rt = JS_Runtime();
  QXObjectBase* prototype = JS_AllocObject(rt.objectSlotCount);
  // This object ends the prototype chain: its "[[Prototype]]" is null, not another object.
  SetOwnValue(prototype, "[[Prototype]]", NullValue(), kMethod);
  Value cls = Value::MakeUndefined();
  Value_SetString(&cls, "Object");
  JS_SetOwn(prototype, "[[Class]]", &cls, 0);
  JS_Release(&cls);
  SetOwnValue(prototype, "[[Extensible]]", Value::MakeReal(1), 0);

  QXObjectBase* constructor = JS_MakeNativeFunction(ObjectCall, 0);
  // The function was made with length 0, and this sets the entry to 1.
  SetOwnValue(constructor, "length", Value::MakeReal(1), 0);
  // Each row holds the script name, the native and the value of the function's "length".
  static const struct {
    const char* name;
    JSNative routine;
    int32_t length;
  } kFunctions[] = {
      {"getPrototypeOf", ObjectGetPrototypeOf, 1},
      {"getOwnPropertyDescriptor", ObjectGetOwnPropertyDescriptor, 2},
      {"getOwnPropertyNames", ObjectGetOwnPropertyNames, 1},
      {"create", ObjectCreate, 2},
      {"defineProperty", ObjectDefineProperty, 3},
      {"defineProperties", ObjectDefineProperties, 2},
      {"seal", ObjectSeal, 1},
      {"freeze", ObjectFreeze, 1},
      {"preventExtensions", ObjectPreventExtensions, 1},
      {"isSealed", ObjectIsSealed, 1},
      {"isFrozen", ObjectIsFrozen, 1},
      {"isExtensible", ObjectIsExtensible, 1},
      {"keys", ObjectKeys, 1},
  };
  for (const auto& f : kFunctions) JS_AddNative(constructor, f.name, f.routine, f.length, kMethod);
  // JS_MakeNativeFunction was called without constructible, whose routine ignores its arguments.
  // ObjectConstruct is set in its place because new Object(v) depends on v.
  SetOwnPointer(constructor, "[[Construct]]", reinterpret_cast<void*>(&ObjectConstruct));
  JS_SetPrototypeSlot(constructor, prototype);

  // The prototype and the constructor refer to each other, so this link has to wait until both
  // exist.
  SetOwnValue(prototype, "constructor", JS_ObjectValue(constructor), kMethod);
  JS_AddNative(prototype, "toString", ObjectToString, 0, kMethod);
  JS_AddNative(prototype, "toLocaleString", ObjectToLocaleString, 0, kMethod);
  JS_AddNative(prototype, "valueOf", ObjectValueOf, 0, kMethod);
  JS_AddNative(prototype, "hasOwnProperty", ObjectHasOwnProperty, 0, kMethod);
  JS_AddNative(prototype, "isPrototypeOf", ObjectIsPrototypeOf, 0, kMethod);
  JS_AddNative(prototype, "propertyIsEnumerable", ObjectPropertyIsEnumerable, 0, kMethod);
  // These three entries store the default property operations as plain routine pointers on the
  // prototype.
  SetOwnPointer(prototype, "[[GetOwnProperty]]", reinterpret_cast<void*>(&JS_DefaultGetOwnProperty));
  SetOwnPointer(prototype, "[[DefineOwnProperty]]", reinterpret_cast<void*>(&JS_DefaultDefineOwnProperty));
  SetOwnPointer(prototype, "[[Delete]]", reinterpret_cast<void*>(&JS_DeleteProperty));

  // Later set-up steps, Number's among them, read the prototype from here, so it must be set
  // before they run.
  JS_ObjectPrototype() = prototype;
  JS_ObjectConstructor() = constructor;
  JS_AddGlobalConstructor("Object", constructor);
  // The Function prototype was made before there was an Object prototype to link it to.
  if (QXObjectBase* functionPrototype = JS_FunctionPrototype())
    SetOwnValue(functionPrototype, "[[Prototype]]", JS_ObjectValue(prototype), 0);
}

// Object.prototype.toString, for the constructors of the later steps.
void JS_Object_ToString(Value& result, CInstance* self, CInstance* other, int argc, Value* args) {
  // ObjectToString has internal linkage; this wrapper gives other source files the same routine.
  ObjectToString(result, self, other, argc, args);
}
