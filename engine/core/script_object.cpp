// The base of script-visible objects: slot storage with bounds-checked growth.
#include "engine/core/script_object.h"

#include "engine/core/memory_manager.h"
#include "engine/core/variable_list.h"

namespace {

// Slots sit in one block the object owns, of which only the first slot_count hold values. A slot
// is set to unset before it is counted, so the destructor can test every counted one. Growth moves
// the block, so slot pointers taken earlier go stale.
void FillUnset(Value* from, Value* to) {
  for (Value* v = from; v < to; ++v) *v = Value::MakeUnset();
}

}  // namespace

QXObjectBase::QXObjectBase(int32_t slotCount, int32_t kind) : object_kind(kind) {
  variables = new CVariableList();
  if (slotCount > 0) {
    slots = static_cast<Value*>(MEM_ALLOC(sizeof(Value) * size_t(slotCount), false));
    FillUnset(slots, slots + slotCount);
    slot_count = slot_capacity = slotCount;
  }
}

QXObjectBase::~QXObjectBase() {
  for (int32_t i = 0; i < slot_count; ++i)
    if (slots[i].NeedsRelease()) Value_Free(&slots[i]);
  MemoryManager::Free(slots);
  delete variables;
}

Value* QXObjectBase::GrowSlotsFor(int32_t n) {
  if (n < 0) return nullptr;
  if (n >= slot_capacity) {
    // Doubles until index n fits: from capacity 8, n = 20 gives 16, then 32.
    int32_t capacity = slot_capacity > 0 ? slot_capacity : 8;
    while (capacity <= n) capacity = capacity > (INT32_MAX / 2) ? n + 1 : capacity * 2;
    Value* grown = static_cast<Value*>(MEM_ALLOC(sizeof(Value) * size_t(capacity), false));
    for (int32_t i = 0; i < slot_count; ++i) {
      grown[i] = slots[i];
      // An array owned by its slot keeps its owner at the slot's new address.
      if (grown[i].Is(ValueKind::Array) && grown[i].arr && grown[i].arr->owner == &slots[i])
        grown[i].arr->owner = &grown[i];
    }
    // Frees the block alone, since the copies now hold the values.
    MemoryManager::Free(slots);
    slots = grown;
    slot_capacity = capacity;
  }
  if (n >= slot_count) {
    // Writing slot 5 of an object with 2 slots also makes the skipped slots 2 to 4 unset.
    FillUnset(slots + slot_count, slots + n + 1);
    slot_count = n + 1;
  }
  return &slots[n];
}
