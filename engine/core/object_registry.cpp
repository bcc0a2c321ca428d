// The registry of script-visible objects: global object list, pool, marking and property setters.
#include "engine/core/object_registry.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/core/seams/object_runtime_services.h"
#include "engine/core/variable_list.h"
#include "engine/core/variable_names.h"

namespace {

// Module state ---------------------------------------------------------------
struct GlobalObjectList {
  // A null entry is a free place, so the vector's size is the capacity and not the number of
  // objects.
  std::vector<QXObjectBase*> items = std::vector<QXObjectBase*>(kGlobalObjectListStart, nullptr);
  int32_t count = 0;
  // Where the next Add begins its search: the place last filled or last emptied.
  int32_t hint = 0;
};
GlobalObjectList g_list;
// Head of a list of freed plain objects, chained through pool_next and handed out again last in,
// first out.
QXObjectBase* g_pool = nullptr;
int32_t g_poolCount = 0;

// Helpers --------------------------------------------------------------------

void ReleaseToUndefined(Value* value) {
  if (value->NeedsRelease()) Value_Free(value);
  *value = Value::MakeUndefined();
}

// Leaves the used slots undefined, which QXObjectBase_Alloc relies on when it takes the object
// from the pool again.
void ReleaseSlots(QXObjectBase* object) {
  for (int32_t i = 0; i < object->slot_count; ++i) ReleaseToUndefined(&object->slots[i]);
}

// Slots [from, to) get payload 0 and the kind.
void FillSlots(QXObjectBase* object, int32_t from, int32_t to, uint32_t kind) {
  for (int32_t i = from; i < to; ++i) object->slots[i] = Value{{.i64 = 0}, 0, kind};
}

// The place of a property, released and ready for a new value; null when the object takes no
// new properties.
Value* PreparedPlace(QXObjectBase* object, const char* name) {
  // The check comes before the lookup, so an object that is not extensible also refuses new values
  // for properties it already has.
  if (!object || !name || !QXObjectBase_IsExtensible(object)) return nullptr;
  Value* place = QXObjectBase_GetPropertySlot(object, name);
  // The place still holds the released value afterwards; callers must overwrite it before anything
  // reads or releases it again.
  if (place && place->NeedsRelease()) Value_Free(place);
  return place;
}

void Store(QXObjectBase* object, const char* name, Value value, uint32_t flags) {
  if (Value* place = PreparedPlace(object, name)) {
    *place = value;
    // Set after the copy, which brings the value's own flags along.
    place->flags = flags;
  }
}

// Reals and bools compare as doubles, so -0.0 is false although its bits are not all zero. Other
// kinds go by their raw payload, which makes any non-null pointer true.
bool Truthy(const Value& v) {
  switch (v.Kind()) {
    case ValueKind::Real:
    case ValueKind::Bool:
      return v.real != 0;
    case ValueKind::Int32:
      return v.i32 != 0;
    default:
      return v.i64 != 0;
  }
}

}  // namespace

// Global object list ----------------------------------------------------------------

int32_t GlobalObjectList_Add(QXObjectBase* object) {
  std::vector<QXObjectBase*>& items = g_list.items;
  // Growing by half when full guarantees that the search below finds a free place. The starting
  // size must be at least 2, since 1 * 3 / 2 is 1 again. With 4 of 4 places taken and the hint at
  // 3, the list grows to 6 and the search passes 3 and takes 4.
  if (g_list.count >= int32_t(items.size())) items.resize(items.size() * 3 / 2, nullptr);
  const int32_t capacity = int32_t(items.size());
  int32_t index = g_list.hint;
  for (int32_t tried = 0; tried < capacity; ++tried, index = (index + 1) % capacity)
    if (!items[size_t(index)]) break;
  items[size_t(index)] = object;
  g_list.hint = index;
  ++g_list.count;
  object->list_index = index;
  return index;
}

void GlobalObjectList_Remove(QXObjectBase* object) {
  const int32_t index = object ? object->list_index : -1;
  // The entry must name this very object, so a second removal, or an index kept from before a
  // reset, changes nothing.
  if (index < 0 || index >= int32_t(g_list.items.size()) || g_list.items[size_t(index)] != object) return;
  g_list.items[size_t(index)] = nullptr;
  --g_list.count;
  g_list.hint = index;
  object->list_index = -1;
}

// Gives null for a free place as well as for an index out of range. Walks must run to the capacity
// and skip nulls, because removals leave gaps and the count is no bound on the indices.
QXObjectBase* GlobalObjectList_Get(int32_t index) {
  return index >= 0 && index < int32_t(g_list.items.size()) ? g_list.items[size_t(index)] : nullptr;
}
int32_t GlobalObjectList_Count() { return g_list.count; }
int32_t GlobalObjectList_Capacity() { return int32_t(g_list.items.size()); }

// Pool -------------------------------------------------------------------------------

QXObjectBase* QXObjectBase_Alloc(int32_t count, uint32_t slotKind) {
  // A pooled object keeps its slot array and variable list, so reuse allocates only when more
  // slots are wanted.
  QXObjectBase* object = g_pool;
  if (object) {
    g_pool = object->pool_next;
    object->pool_next = nullptr;
    --g_poolCount;
    // Only an object that needs more slots than it has gets a new array.
    if (count > object->slot_capacity) {
      auto* grown = static_cast<Value*>(MEM_ALLOC(sizeof(Value) * size_t(count), false));
      // The slots move as they are, with no release or extra reference, and the old array is then
      // freed as bare memory.
      for (int32_t i = 0; i < object->slot_capacity; ++i) grown[i] = object->slots[i];
      MemoryManager::Free(object->slots);
      object->slots = grown;
      // Must run before slot_capacity changes, as the old capacity marks where the added slots
      // start.
      FillSlots(object, object->slot_capacity, count, uint32_t(ValueKind::Undefined));
      object->slot_capacity = count;
    }
    object->slot_count = count > 0 ? count : 0;
    // Undefined needs no pass: ReleaseSlots and the filling above have already left the slots that
    // way.
    if (slotKind != uint32_t(ValueKind::Undefined))
      for (int32_t i = 0; i < object->slot_count; ++i) object->slots[i].kind = slotKind;
  } else {
    object = new QXObjectBase(count);
    FillSlots(object, 0, object->slot_count, slotKind);
  }
  GlobalObjectList_Add(object);
  return object;
}

void QXObjectBase_Free(QXObjectBase* object) {
  if (!object) return;
  // Leaves the list first, so that its index can go to another object and the collector no longer
  // finds it.
  GlobalObjectList_Remove(object);
  // Only plain objects are pooled; every other kind is deleted outright.
  if (object->object_kind != QXObjectBase::kPlainObject) {
    delete object;
    return;
  }
  ReleaseSlots(object);
  if (object->variables && object->variables->Count() > 0) object->variables->Clear();
  object->runtime_link = nullptr;
  object->pool_next = g_pool;
  g_pool = object;
  ++g_poolCount;
}

void ObjectPool_FreeAll() {
  while (QXObjectBase* object = g_pool) {
    // The link is read before the delete that destroys it.
    g_pool = object->pool_next;
    delete object;
  }
  g_poolCount = 0;
}

int32_t ObjectPool_Count() { return g_poolCount; }

// Marking ------------------------------------------------------------------------------

// Depth-first with a stack of its own, so that a long chain of objects cannot exhaust the
// machine stack. Objects are visited in slot order, then in the variable list's order; what an
// array holds and what a value-keyed entry's key holds count as reachable too.
namespace {

struct MarkWalk {
  int32_t collection;
  // Indexed by list_index; may be null, in which case reached objects are only stamped.
  uint8_t* marks;
  int32_t length;
  std::vector<QXObjectBase*> pending;
  std::vector<const RefArray*> arrays;       // arrays still to walk
  std::unordered_set<const RefArray*> seen;  // an array may hold itself, or be shared

  // Appends what the value leads to (objects to pending, arrays to walk).
  void Hold(const Value& v) {
    // Objects are queued without a check for repeats, as Run drops those already stamped. Arrays
    // carry no stamp, so the seen set stops one that holds itself from being walked forever.
    if ((v.Is(ValueKind::Object) || v.Is(ValueKind::Accessor)) && v.obj) {
      pending.push_back(v.obj);
    } else if (v.Is(ValueKind::Array) && v.arr && seen.insert(v.arr).second) {
      arrays.push_back(v.arr);
    }
  }
  // The objects held by the arrays met so far (and the arrays inside them), in element order.
  void WalkArrays() {
    while (!arrays.empty()) {
      // The pointer is copied out before the walk because Hold may append to arrays and move its
      // storage.
      const RefArray* a = arrays.back();
      arrays.pop_back();
      for (int32_t r = 0; r < a->rowCount && a->rows; ++r) {
        const ArrayRow& row = a->rows[r];
        for (int32_t i = 0; i < row.length && row.values; ++i) Hold(row.values[i]);
      }
    }
  }
  void Run() {
    while (!pending.empty()) {
      QXObjectBase* object = pending.back();
      pending.pop_back();
      // A stamp at or above this number means already visited, so collection numbers must rise
      // from one collection to the next.
      if (!object || object->mark_stamp >= collection) continue;
      // Stamped before its contents are queued, which ends cycles: an object reached again through
      // its own slots is skipped.
      object->mark_stamp = collection;
      // An unregistered object, or one whose index lies past the marks, gets no mark, but what it
      // holds is still walked.
      if (object->list_index >= 0 && object->list_index < length && marks) marks[object->list_index] = 1;
      const size_t first = pending.size();
      for (int32_t i = 0; i < object->slot_count; ++i) Hold(object->slots[i]);
      if (object->variables) {
        for (CVariableList::Iterator it = object->variables->Begin(); it.current; it.Next()) {
          Hold(it.current->key);
          Hold(it.current->value);
        }
      }
      WalkArrays();
      // The stack pops from the back, so the newly queued part is turned round: slots holding a, b
      // become b, a, and a is visited next with all it leads to before b. Entries below first
      // belong to earlier objects and keep their order.
      std::reverse(pending.begin() + long(first), pending.end());
    }
  }
};

}  // namespace

// A null root is allowed; Run skips it.
void QXObjectBase_Mark(QXObjectBase* root, int32_t collection, uint8_t* marks, int32_t length) {
  MarkWalk walk{collection, marks, length, {root}, {}, {}};
  walk.Run();
}

void QXObjectBase_MarkValue(const Value* value, int32_t collection, uint8_t* marks, int32_t length) {
  if (!value) return;
  MarkWalk walk{collection, marks, length, {}, {}, {}};
  walk.Hold(*value);
  walk.WalkArrays();
  // Puts the first object held on top of the stack, the same order Run keeps for an object's
  // contents.
  std::reverse(walk.pending.begin(), walk.pending.end());
  walk.Run();
}

// Properties -------------------------------------------------------------------------------

bool QXObjectBase_IsExtensible(QXObjectBase* object) {
  // Starts as unset so that a lookup which leaves it so counts as extensible.
  Value v = Value::MakeUnset();
  ObjectRuntimeService().JS_GetProperty(object, &v, "[[Extensible]]");
  const bool extensible = v.Is(ValueKind::Unset) || Truthy(v);
  // Released only after Truthy has read it, since the result is already worked out by then.
  if (v.NeedsRelease()) Value_Free(&v);
  return extensible;
}

// Looks in the fixed slots first, then in the variable list, and links a new entry when neither
// has the name. Asking for a missing property therefore creates it. The object must not be null;
// PreparedPlace checks that for the setters.
Value* QXObjectBase_GetPropertySlot(QXObjectBase* object, const char* name) {
  const int32_t slot = Variable_FindSlotByName(object, name);
  if (slot != -1 && slot >= 0 && slot < object->slot_count) return &object->slots[slot];
  if (RVariable* entry = object->variables->FindByName(name)) return &entry->value;
  RVariable* entry = CVariableList::AllocNamedNode(name);
  object->variables->Link(entry);
  return &entry->value;
}

// The pointer is stored as given. A null one still has the object kind, and marking passes over
// it.
void QXObjectBase_AddObject(QXObjectBase* object, const char* name, QXObjectBase* value, uint32_t flags) {
  Store(object, name, Value{{.obj = value}, 0, uint32_t(ValueKind::Object)}, flags);
}
// Stored as the real 1 or 0, not with the bool kind.
void QXObjectBase_AddBool(QXObjectBase* object, const char* name, bool value, uint32_t flags) {
  Store(object, name, Value::MakeReal(value ? 1 : 0), flags);
}
void QXObjectBase_AddInt(QXObjectBase* object, const char* name, int32_t value, uint32_t flags) {
  Store(object, name, Value::MakeReal(value), flags);
}
void QXObjectBase_AddReal(QXObjectBase* object, const char* name, double value, uint32_t flags) {
  Store(object, name, Value::MakeReal(value), flags);
}
void QXObjectBase_AddString(QXObjectBase* object, const char* name, const char* value, uint32_t flags) {
  if (Value* place = PreparedPlace(object, name)) {
    *place = Value::MakeUndefined();
    // Builds the string in the place itself, which was set to undefined first so that the released
    // value is not seen as its content.
    Value_MakeString(place, value);
    place->flags = flags;
  }
}
void QXObjectBase_AddPtr(QXObjectBase* object, const char* name, void* value, uint32_t flags) {
  Store(object, name, Value::MakePointer(value), flags);
}
void QXObjectBase_AddNull(QXObjectBase* object, const char* name, uint32_t flags) {
  Store(object, name, Value{{.i64 = 0}, 0, uint32_t(ValueKind::Null)}, flags);
}
void QXObjectBase_AddValue(QXObjectBase* object, const char* name, const Value* value, uint32_t flags) {
  if (Value* place = PreparedPlace(object, name)) {
    *place = Value::MakeUndefined();
    // Goes through Assign instead of the plain copy in Store, so the caller's value is not simply
    // duplicated bit by bit.
    place->Assign(value);
    place->flags = flags;
  }
}

void ObjectRegistry_Reset() {
  // Objects still registered are dropped from the list but not deleted; only pooled ones are. A
  // survivor keeps its old list_index, which GlobalObjectList_Remove ignores because the entry no
  // longer names it.
  g_list = GlobalObjectList{};
  ObjectPool_FreeAll();
}
