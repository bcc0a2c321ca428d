// Script objects and their properties: prototype-based objects with attribute flags, accessor
// properties, extensibility and property descriptors, stored in the engine's own object record.
// Everything that sets an object apart (prototype, class, hooks) is a property of the object
// whose name begins "[[" (an internal property); special behaviour comes from hook properties
// found along "[[Prototype]]" and called with the object the lookup started from.
//
// Results go into a caller-supplied Value and are always counted copies: the caller releases
// them (Value_Free when NeedsRelease). Names beginning "[[" are the runtime's own: the
// operations script code reaches (JS_GetValue, JS_PutValue, JS_DefineOwnProperty,
// JS_DeleteProperty) read them as undefined and refuse to change them.
#pragma once

#include <cstdint>

#include "engine/core/script_object.h"
#include "engine/core/value.h"

struct RVariable;

// Attribute flags of a property Value's flags word.
constexpr uint32_t kPropEnumerable = 1;
constexpr uint32_t kPropConfigurable = 2;
constexpr uint32_t kPropWritable = 4;
constexpr uint32_t kPropAttributes = 7;

// Hook routines held as pointer Values by the internal properties of the same names.
using JS_GetOwnPropertyHook = void (*)(QXObjectBase* object, Value* result, const char* name);
using JS_DefineOwnPropertyHook = int (*)(QXObjectBase* object, const char* name, const Value* descriptor,
                                          bool throwFlag);
using JS_DeleteHook = void (*)(QXObjectBase* object, Value* result, const char* name, bool strict);

// Error kinds, in the order of their prototypes below.
enum class JSErrorKind { Error, EvalError, RangeError, ReferenceError, SyntaxError, TypeError, URIError, Count };

// The runtime's state: whether the game data switched it on, the slot count of new objects and
// the prototypes new objects link to (null until the library makes them).
struct ObjectRuntime {
  bool enabled = false;
  int32_t objectSlotCount = 2;
  QXObjectBase* objectPrototype = nullptr;
  QXObjectBase* functionPrototype = nullptr;
  QXObjectBase* arrayPrototype = nullptr;
  QXObjectBase* errorPrototypes[int(JSErrorKind::Count)] = {};
  // The rest of the fixed objects the standard library makes (js_library.h reads them).
  QXObjectBase* globalObject = nullptr;
  QXObjectBase* rwObject = nullptr;
  QXObjectBase* objectConstructor = nullptr;
  QXObjectBase* functionConstructor = nullptr;
  QXObjectBase* stringPrototype = nullptr;
  QXObjectBase* booleanPrototype = nullptr;
  QXObjectBase* numberPrototype = nullptr;
  QXObjectBase* datePrototype = nullptr;
  QXObjectBase* regexpPrototype = nullptr;
};
ObjectRuntime& JS_Runtime();
// Test hook: the state back to its start (objects are left to their owner).
void JS_ResetRuntime();
// The slot count of new objects: the game's instance-variable count, never below 2.
void JS_SetObjectSlotCount(int32_t count);

// Small helpers ---------------------------------------------------------------------------
inline bool JS_IsInternalName(const char* name) { return name && name[0] == '[' && name[1] == '['; }
inline Value JS_ObjectValue(QXObjectBase* object) {
  return Value{{.obj = object}, 0, uint32_t(ValueKind::Object)};
}
// The object of an object Value, null for anything else.
inline QXObjectBase* JS_AsObject(const Value* v) { return v && v->Is(ValueKind::Object) ? v->obj : nullptr; }
// An object Value whose record is an accessor record.
bool JS_IsAccessorRecord(const Value* v);
inline void JS_Release(Value* v) {
  if (v->NeedsRelease()) Value_Free(v);
  *v = Value::MakeUnset();
}
// A registered plain object with count unset slots.
QXObjectBase* JS_AllocObject(int32_t count);
// A property name with its CRC-32 worked out once (the internal names are looked up on every
// property operation).
struct JSName {
  explicit JSName(const char* name);
  const char* text;
  int32_t hash;
};
extern const JSName kJSPrototype, kJSClass, kJSExtensible, kJSGetOwnProperty, kJSDefineOwnProperty, kJSDelete;

// The own named entry of a name, else null.
RVariable* JS_FindOwnEntry(QXObjectBase* object, const char* name);
RVariable* JS_FindOwnEntry(QXObjectBase* object, const JSName& name);
// The value slot a property name lives in, -1 for none: the slot of the compiled instance
// variable of that name, from slot 2 on (slots 0 and 1 are the runtime's own: the prototype of
// what a function constructs, the element store), below the object's slot count. On the global
// object: the slot of the compiled global variable of that name.
int32_t JS_PropertySlot(QXObjectBase* object, const char* name);
// The own storage of a name: its named entry's value, else its slot (null when absent).
Value* JS_OwnStorage(QXObjectBase* object, const char* name);
// The object of the own "[[Prototype]]" entry, null when it holds none.
QXObjectBase* JS_PrototypeOf(QXObjectBase* object);
// The hook of that name found along the prototype chain; found tells whether an entry exists
// (its pointer may be null).
void* JS_FindHook(QXObjectBase* object, const char* name, bool* found);
void* JS_FindHook(QXObjectBase* object, const JSName& name, bool* found);
// The own "[[Class]]" text is cls.
bool JS_HasClass(QXObjectBase* object, const char* cls);
// Sets an own property directly (as the property-adding family, ignoring extensibility): the
// runtime's constructors use it for internal properties of objects they make.
void JS_SetOwn(QXObjectBase* object, const char* name, const Value* value, uint32_t flags);

// Objects and properties --------------------------------------------------------------------
void JS_NewObject(Value* result);
void JS_GetOwnProperty(QXObjectBase* object, Value* result, const char* name);
void JS_GetProperty(QXObjectBase* object, Value* result, const char* name);
void JS_GetValue(QXObjectBase* object, Value* result, const char* name);
bool JS_CanPut(QXObjectBase* object, const char* name);
void JS_PutValue(QXObjectBase* object, const Value* value, const char* name, bool strict);
// 0 rejected, 1 done, 2 rejected with the throw flag set.
int JS_DefineOwnProperty(QXObjectBase* object, const char* name, const Value* descriptor, bool throwFlag);
void JS_DeleteProperty(QXObjectBase* object, Value* result, const char* name, bool strict);
bool JS_IsExtensible(QXObjectBase* object);

void JS_DefaultGetOwnProperty(QXObjectBase* object, Value* result, const char* name);
int JS_DefaultDefineOwnProperty(QXObjectBase* object, const char* name, const Value* descriptor, bool throwFlag);

bool JS_SameValue(const Value* a, const Value* b);
bool JS_IsPrimitive(const Value* value);
// 0 success, 1 malformed.
int JS_ToPropertyDescriptor(Value* result, const Value* descriptor);
void JS_FromPropertyDescriptor(Value* result, const Value* property);
// 0 false, 1 true, 2 the function's prototype slot holds no object.
int JS_HasInstance(QXObjectBase* function, const Value* value);
