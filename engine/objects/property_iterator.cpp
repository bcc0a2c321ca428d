// Property iteration.
#include "engine/objects/property_iterator.h"

#include <cstdio>
#include <cstring>

#include "engine/core/variable_list.h"
#include "engine/core/variable_names.h"
#include "engine/objects/js_array.h"
#include "engine/objects/js_object.h"

namespace {

// Walks an object's properties in phases and hands out one name at a time. Step moves through
// slots, elements and a snapshot of the list's keys, without judging what it finds; Next calls it
// repeatedly, drops what the filter rejects, and then hands over to a nested iterator for the
// prototype. Each iterator owns its key snapshot and its nested iterator, so deleting the first
// one frees the whole chain. Names given out carry a reference that the caller must release.
void ReleaseKeys(std::vector<Value>* keys) {
  for (Value& k : *keys) JS_Release(&k);
  keys->clear();
}

void CollectKeys(QXObjectBase* object, std::vector<Value>* keys) {
  if (!object || !object->variables) return;
  for (CVariableList::Iterator it = object->variables->Begin(); it.current; it.Next()) {
    Value k = Value::MakeUndefined();
    k.Assign(&it.current->key);
    keys->push_back(k);
  }
}

}  // namespace

PropertyIterator::~PropertyIterator() {
  ReleaseKeys(&keys);
  delete prototype;
}

// Can be called again on a used iterator, since it drops the old keys and nested iterator first.
// It also turns walkPrototypes and includeInternal off, so a caller that wants them must set them
// after this call.
void PropertyIterator::Init(QXObjectBase* o, int32_t f) {
  ReleaseKeys(&keys);
  delete prototype;
  prototype = nullptr;
  object = o;
  filter = f;
  walkPrototypes = includeInternal = false;
  root = nullptr;
  // Slots 0 and 1 are never reported: with a slot_count of 5 the walk visits slots 2, 3 and 4.
  position = 2;
  phase = o && o->slot_count > 0 ? 0 : 2;
  if (!o) phase = 3;
  if (phase == 2) {
    CollectKeys(o, &keys);
    position = 0;
  }
}

bool PropertyIterator::Step(Value* name, Value* value) {
  *name = Value::MakeUnset();
  *value = Value::MakeUnset();
  while (phase != 3) {
    if (phase == 0) {
      if (position < object->slot_count) {
        const int32_t slot = position++;
        const char* n = Code_Variable_GetName("", kScopeSelf, kVariableIdBase + slot);
        // Only a slot its name leads back to holds a property.
        if (!n || Code_Variable_FindInstance(n) != slot) continue;
        Value_SetString(name, n);
        value->Assign(&object->slots[slot]);
        value->flags = object->slots[slot].flags & ~kValueFlagOwned;
        return true;
      }
      // An object with fewer than two slots goes straight to its property list, without asking for
      // an element store.
      phase = object->slot_count < 2 ? 2 : 1;
      position = 0;
      if (phase == 2) CollectKeys(object, &keys);
      continue;
    }
    if (phase == 1) {
      // The store is looked up and its count compared anew on every step, so elements added or
      // removed during the walk are taken into account.
      QXObjectBase* store = JS_ElementStore(object);
      if (store && position < store->slot_count) {
        const int32_t i = position++;
        char text[16];
        std::snprintf(text, sizeof text, "%d", i);
        Value_SetString(name, text);
        value->Assign(&store->slots[i]);
        value->flags = store->slots[i].flags;
        return true;
      }
      phase = 2;
      position = 0;
      CollectKeys(object, &keys);
      continue;
    }
    // Phase 2: the next key still present.
    while (position < int32_t(keys.size())) {
      Value& key = keys[size_t(position++)];
      RVariable* entry = object->variables->FindByKey(&key);
      if (!entry) continue;
      *name = key;
      // The key's reference has moved to name; clearing the entry keeps ReleaseKeys from releasing
      // it a second time.
      key = Value::MakeUnset();
      value->Assign(&entry->value);
      value->flags = entry->value.flags & ~kValueFlagOwned;
      return true;
    }
    ReleaseKeys(&keys);
    phase = 3;
  }
  return false;
}

bool PropertyIterator::Next(Value* name) {
  Value n = Value::MakeUnset(), v = Value::MakeUnset();
  while (Step(&n, &v)) {
    // Unset slots and elements are holes, not properties, and are passed over whatever the filter
    // says.
    bool accept = !v.Is(ValueKind::Unset);
    const char* text = n.Is(ValueKind::String) ? Value_GetStringText(&n) : nullptr;
    if (accept && !includeInternal && text && std::strlen(text) > 2 && JS_IsInternalName(text)) accept = false;
    if (accept && (filter & 1) && !(v.flags & uint32_t(filter))) accept = false;
    if (accept && root && text) {
      // A name a nearer object has as well is listed there, not here.
      Value a = Value::MakeUnset(), b = Value::MakeUnset();
      JS_GetProperty(root, &a, text);
      JS_GetProperty(object, &b, text);
      // The whole payload: reals that differ only in their high word are different values.
      accept = a.kind == b.kind && a.i64 == b.i64 && a.flags == b.flags;
      JS_Release(&a);
      JS_Release(&b);
    }
    JS_Release(&v);
    // An accepted name goes to the caller with its reference, while a rejected one is released
    // below; the value is released either way.
    if (accept) {
      *name = n;
      return true;
    }
    JS_Release(&n);
  }
  if (!walkPrototypes) return false;
  if (!prototype) {
    QXObjectBase* next = JS_PrototypeOf(object);
    if (!next) return false;
    prototype = new PropertyIterator();
    prototype->Init(next, filter);
    prototype->walkPrototypes = true;
    prototype->includeInternal = includeInternal;
    // The root stays the object the walk began at, however deep the chain goes, so a name is
    // checked against all nearer objects and not just the previous one.
    prototype->root = root ? root : object;
  }
  if (prototype->Next(name)) return true;
  delete prototype;
  prototype = nullptr;
  // Finished for good: a further call finds no prototype iterator and a finished walk.
  walkPrototypes = false;
  return false;
}
