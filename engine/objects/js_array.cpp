// Arrays, Arguments objects and indexed access.
#include "engine/objects/js_array.h"

#include <cmath>
#include <cstring>

#include "engine/core/memory_manager.h"
#include "engine/core/object_registry.h"
#include "engine/core/variable_list.h"
#include "engine/objects/js_convert.h"
#include "engine/objects/js_exception.h"
#include "engine/objects/js_function.h"
#include "engine/objects/js_object.h"

namespace {

// Moves the store's slots to a block of capacity values (new room unset).
void Reserve(QXObjectBase* store, int64_t capacity) {
  // The block only ever grows; a smaller or equal request leaves everything as it is.
  if (capacity <= store->slot_capacity) return;
  auto* grown = static_cast<Value*>(MEM_ALLOC(sizeof(Value) * size_t(capacity), false));
  // The elements are moved, not duplicated: the old block is freed without releasing them, because
  // the new block now holds what they refer to.
  for (int32_t i = 0; i < store->slot_count; ++i) {
    grown[i] = store->slots[i];
    // An array owned by its element keeps its owner at the element's new address.
    if (grown[i].Is(ValueKind::Array) && grown[i].arr && grown[i].arr->owner == &store->slots[i])
      grown[i].arr->owner = &grown[i];
  }
  for (int64_t i = store->slot_count; i < capacity; ++i) grown[i] = Value::MakeUnset();
  MemoryManager::Free(store->slots);
  store->slots = grown;
  store->slot_capacity = int32_t(capacity);
}

// The attributes come from the caller, since the flags set here replace whatever Assign left in
// place.
void CopyInto(Value* place, const Value* value, uint32_t flags) {
  place->Assign(value);
  place->flags = flags;
}

// A real (or integer) key as a double; false for any other kind.
bool NumericKey(const Value* key, double* out) {
  switch (key->Kind()) {
    case ValueKind::Real: *out = key->real; return true;
    case ValueKind::Int32: *out = key->i32; return true;
    case ValueKind::Int64: *out = double(key->i64); return true;
    default: return false;
  }
}

void InvalidLength() { JS_ThrowRangeError("Invalid array length"); }

}  // namespace

bool JS_IndexName(const char* name, int64_t* index) {
  if (!name || !*name) return false;
  int64_t v = 0;
  // Leading zeros are accepted, so "007" is index 7, while "-1", "1.5" and the empty name are no
  // indexes. *index is written only on success.
  for (const char* p = name; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    // Digits stop being added once v reaches 2^40, so a very long name cannot overflow. The value
    // is by then far above kJSMaxArrayElements, and a write with it is still refused.
    if (v < (int64_t(1) << 40)) v = v * 10 + (*p - '0');
  }
  *index = v;
  return true;
}

bool JS_ReserveElements(QXObjectBase* store, int64_t capacity) {
  if (!store) return false;
  if (capacity > kJSMaxArrayElements) {
    InvalidLength();
    return false;
  }
  Reserve(store, capacity);
  return true;
}

QXObjectBase* JS_MakeNativeAccessor(BuiltinHandler getter, BuiltinHandler setter) {
  QXObjectBase* record = JS_NewNativeAccessor(getter, setter);
  // Both natives of such a record declare no argument.
  const Value zero = Value::MakeReal(0);
  // Slot 1 of the record is the setter's part; without a setter there is no length to write.
  const Value* set = setter ? record->Slot(1) : nullptr;
  if (set && set->Is(ValueKind::Accessor) && set->obj) JS_SetOwn(set->obj, "length", &zero, 0);
  return record;
}

QXObjectBase* JS_ElementStore(QXObjectBase* object) { return object ? JS_AsObject(object->Slot(1)) : nullptr; }

QXObjectBase* JS_NewElementStore(int32_t count) { return JS_AllocObject(count < 0 ? 0 : count); }

bool JS_SetArrayElement(QXObjectBase* store, int64_t index, const Value* value) {
  if (!store || index < 0) return false;
  if (index >= kJSMaxArrayElements) {
    InvalidLength();
    return false;
  }
  if (index >= store->slot_capacity) {
    // Growing by half keeps repeated appends cheap. With capacity 10, index 10 gives 15 and index
    // 40 gives 41. With capacity 0, half again is still 0, so the index + 1 minimum is what makes
    // the first room.
    int64_t capacity = int64_t(store->slot_capacity) * 3 / 2;
    if (capacity < index + 1) capacity = index + 1;
    // The cap cannot cut off the element being written, because index was checked to be below the
    // same limit.
    if (capacity > kJSMaxArrayElements) capacity = kJSMaxArrayElements;
    Reserve(store, capacity);
  }
  // The positions skipped over stay holes (unset): for-in and the element reads pass them by.
  if (index >= store->slot_count) store->slot_count = int32_t(index + 1);
  // An element gets these attributes whatever flags the value carries.
  CopyInto(&store->slots[index], value, kPropConfigurable | kPropWritable);
  return true;
}

// False means that nothing was found or the key is text, and result is then untouched. An Array
// with a numeric key answers true in every case, with undefined for a hole or a position outside
// the store.
bool JS_GetIndexedProperty(const Value* object, const Value* key, Value* result) {
  QXObjectBase* o = JS_AsObject(object);
  if (!o) return false;
  double k = 0;
  if (JS_HasClass(o, "Array") && NumericKey(key, &k)) {
    JS_Release(result);
    QXObjectBase* store = JS_ElementStore(o);
    // The tests come before the cast to an integer. With three elements, key 2 reads slot 2, while
    // 3, -1, 1.5, NaN and infinity fail a test and read as undefined.
    if (store && k == std::floor(k) && k >= 0 && k < store->slot_count && !store->slots[int64_t(k)].Is(ValueKind::Unset)) {
      result->Assign(&store->slots[int64_t(k)]);
      result->flags = store->slots[int64_t(k)].flags;
    } else {
      *result = Value::MakeUndefined();
    }
    return true;
  }
  // Text keys are property names: the caller reads them by name, with their attributes.
  if (key->Is(ValueKind::String)) return false;
  // Only the object's own keyed entries are searched, not its prototypes.
  RVariable* entry = o->variables->FindByKey(key);
  if (!entry) return false;
  JS_Release(result);
  result->Assign(&entry->value);
  result->flags = entry->value.flags & ~kValueFlagOwned;
  return true;
}

void JS_PutIndexedProperty(const Value* object, const Value* key, const Value* value) {
  QXObjectBase* o = JS_AsObject(object);
  if (!o) return;
  double k = 0;
  // Numbers that are no element index, such as -1 or 1.5, fail this test and are stored below as
  // keyed entries.
  if (JS_HasClass(o, "Array") && NumericKey(key, &k) && k == std::floor(k) && k >= 0) {
    // Infinity passes the floor test, so the limit has to be checked before the cast to int64_t.
    // The first refused index is 16777216.
    if (k >= double(kJSMaxArrayElements)) {
      InvalidLength();
      return;
    }
    JS_SetArrayElement(JS_ElementStore(o), int64_t(k), value);
    return;
  }
  // A text key is an assignment by name (so it keeps attributes and never reaches the
  // runtime's own "[[" names).
  if (key->Is(ValueKind::String)) {
    const char* name = Value_GetStringText(key);
    JS_PutValue(o, value, name ? name : "", false);
    return;
  }
  // An existing entry is overwritten in place, so one key never gets two entries. A new entry is
  // filled before it is linked.
  if (RVariable* entry = o->variables->FindByKey(key)) {
    CopyInto(&entry->value, value, value->flags);
    return;
  }
  RVariable* entry = ValueMap_AllocNode(key);
  CopyInto(&entry->value, value, value->flags);
  o->variables->Link(entry);
}

void JS_ArrayGetOwnProperty(QXObjectBase* array, Value* result, const char* name) {
  int64_t index = 0;
  // An index name such as "2" becomes the key 2.0 and is answered from the element store alone;
  // the default lookup sees just the other names.
  if (JS_IndexName(name, &index)) {
    const Value object = JS_ObjectValue(array);
    const Value key = Value::MakeReal(double(index));
    *result = Value::MakeUnset();
    JS_GetIndexedProperty(&object, &key, result);
    return;
  }
  JS_DefaultGetOwnProperty(array, result, name);
}

int JS_ArrayDefineOwnProperty(QXObjectBase* array, const char* name, const Value* descriptor, bool throwFlag) {
  int64_t index = 0;
  if (JS_IndexName(name, &index)) {
    const Value object = JS_ObjectValue(array);
    const Value key = Value::MakeReal(double(index));
    // For an index the descriptor is stored as the element's value. Its own flags are dropped,
    // because JS_SetArrayElement sets fixed attributes, and throwFlag plays no part.
    JS_PutIndexedProperty(&object, &key, descriptor);
    return 1;
  }
  return JS_DefaultDefineOwnProperty(array, name, descriptor, throwFlag);
}

void JS_ArrayPutByName(QXObjectBase* array, const Value* value, const char* name) {
  int64_t index = 0;
  if (JS_IndexName(name, &index)) {
    const Value object = JS_ObjectValue(array);
    const Value key = Value::MakeReal(double(index));
    JS_PutIndexedProperty(&object, &key, value);
    return;
  }
  JS_DefineOwnProperty(array, name, value, false);
}

void JS_ArgumentsGetOwnProperty(QXObjectBase* object, Value* result, const char* name) {
  int64_t index = 0;
  QXObjectBase* store = JS_ElementStore(object);
  // An index at or past the count is treated as an ordinary property name, so the store of an
  // Arguments object does not grow through these two functions.
  if (JS_IndexName(name, &index) && store && index < store->slot_count) {
    *result = Value::MakeUnset();
    result->Assign(&store->slots[index]);
    result->flags = store->slots[index].flags;
    return;
  }
  JS_DefaultGetOwnProperty(object, result, name);
}

void JS_ArgumentsPutByName(QXObjectBase* object, const Value* value, const char* name) {
  int64_t index = 0;
  QXObjectBase* store = JS_ElementStore(object);
  if (JS_IndexName(name, &index) && store && index < store->slot_count) {
    // Unlike an Array element, the argument takes over the flags of the value written.
    CopyInto(&store->slots[index], value, value->flags);
    return;
  }
  JS_DefineOwnProperty(object, name, value, false);
}

void JS_ArrayLengthGetter(Value& result, CInstance*, CInstance*, int, Value*) {
  QXObjectBase* self = JS_CurrentThis();
  // The length is the element count, holes included. A receiver that is not an Array reads as 0.
  QXObjectBase* store = JS_HasClass(self, "Array") ? JS_ElementStore(self) : nullptr;
  result.kind = uint32_t(ValueKind::Real);
  result.real = store ? double(store->slot_count) : 0.0;
}

void JS_ArrayLengthSetter(Value&, CInstance*, CInstance*, int argc, Value* args) {
  QXObjectBase* self = JS_CurrentThis();
  QXObjectBase* store = JS_HasClass(self, "Array") ? JS_ElementStore(self) : nullptr;
  if (!store) return;
  Value n = Value::MakeReal(0);
  const Value undefined = Value::MakeUndefined();
  // A failed conversion leaves the array unchanged. A missing argument counts as undefined, which
  // converts to 0 and empties the array.
  if (JS_ToUint32(&n, argc > 0 ? &args[0] : &undefined) != 0) return;
  // The conversion gives a whole number from 0 to 4294967295, so length cannot be negative: -1
  // arrives as 4294967295 and is refused below, and 2.5 arrives as 2.
  const int64_t length = int64_t(n.real);
  if (length > kJSMaxArrayElements) {
    InvalidLength();
    return;
  }
  // Shrinking from 5 to 2 releases slots 2, 3 and 4; the block keeps its capacity.
  for (int64_t i = length; i < store->slot_count; ++i) JS_Release(&store->slots[i]);
  if (length > store->slot_count) {
    Reserve(store, length);
    // Positions gained by raising the length are filled with undefined, not left as holes.
    for (int64_t i = store->slot_count; i < length; ++i) store->slots[i] = Value::MakeUndefined();
  }
  // The count is updated last, because both loops above need the old one as their bound.
  store->slot_count = int32_t(length);
}

void JS_NewArray(Value* result, int32_t count, const Value* values) {
  JS_NewObject(result);
  QXObjectBase* a = result->obj;
  // Object's prototype stands in while the runtime has no Array prototype set.
  const Value proto = JS_ObjectValue(JS_Runtime().arrayPrototype ? JS_Runtime().arrayPrototype
                                                                  : JS_Runtime().objectPrototype);
  JS_SetOwn(a, "[[Prototype]]", &proto, 0);
  Value cls = Value::MakeUndefined();
  Value_SetString(&cls, "Array");
  JS_SetOwn(a, "[[Class]]", &cls, 0);
  JS_Release(&cls);
  // The two hooks are stored as pointers under internal names. They lead access by an index name
  // to the element store instead of the named entries.
  const Value get = Value::MakePointer(reinterpret_cast<void*>(&JS_ArrayGetOwnProperty));
  JS_SetOwn(a, "[[GetOwnProperty]]", &get, 0);
  const Value def = Value::MakePointer(reinterpret_cast<void*>(&JS_ArrayDefineOwnProperty));
  JS_SetOwn(a, "[[DefineOwnProperty]]", &def, 0);
  if (count < 0) count = 0;
  // A count above the limit is cut to it without an error.
  if (count > kJSMaxArrayElements) count = int32_t(kJSMaxArrayElements);
  QXObjectBase* length = JS_MakeNativeAccessor(&JS_ArrayLengthGetter, &JS_ArrayLengthSetter);
  const Value lv = JS_ObjectValue(length);
  JS_SetOwn(a, "length", &lv, kPropConfigurable | kPropWritable);
  // The companion refers back to the array through "constructor" and has Object's prototype as its
  // own.
  QXObjectBase* companion = JS_AllocObject(JS_Runtime().objectSlotCount);
  const Value self = JS_ObjectValue(a);
  JS_SetOwn(companion, "constructor", &self, kPropConfigurable | kPropWritable);
  const Value objectProto = JS_ObjectValue(JS_Runtime().objectPrototype);
  JS_SetOwn(companion, "[[Prototype]]", &objectProto, 0);
  *a->SlotForWrite(0) = JS_ObjectValue(companion);
  // The store is made with its final count, so the values can be copied straight into its slots
  // without any growth.
  QXObjectBase* store = JS_NewElementStore(count);
  if (values)
    for (int32_t i = 0; i < count; ++i) CopyInto(&store->slots[i], &values[i], kPropAttributes);
  *a->SlotForWrite(1) = JS_ObjectValue(store);
}
