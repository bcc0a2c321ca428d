// The base of everything the script language addresses as a thing with variables (instances,
// the global object, script objects): numbered slots and a list of further named variables.
// The runtime core reads these fields on every variable access; the world model derives its
// instances from it and keeps the object list and pool.
#pragma once

#include <cstdint>

#include "engine/core/value.h"

class CVariableList;

class CInstanceBase {
 public:
  virtual ~CInstanceBase() = default;
};

class QXObjectBase : public CInstanceBase {
 public:
  // Kinds of object_kind.
  static constexpr int32_t kPlainObject = 0;
  static constexpr int32_t kInstance = 1;
  static constexpr int32_t kAccessor = 2;

  // slotCount unset slots (none for 0); every object gets an empty variable list.
  explicit QXObjectBase(int32_t slotCount = 0, int32_t kind = kPlainObject);
  ~QXObjectBase() override;
  QXObjectBase(const QXObjectBase&) = delete;
  QXObjectBase& operator=(const QXObjectBase&) = delete;

  // Slot n for reading; null when the object has no slot n.
  Value* Slot(int32_t n) { return n >= 0 && n < slot_count ? &slots[n] : nullptr; }
  // Slot n for writing: the slot array grows (new slots unset) so that a variable named at run
  // time gets room; null only for a negative n.
  Value* SlotForWrite(int32_t n) { return n >= 0 && n < slot_count ? &slots[n] : GrowSlotsFor(n); }
  // SlotForWrite for a slot the object does not have yet.
  Value* GrowSlotsFor(int32_t n);

  Value* slots = nullptr;
  QXObjectBase* pool_next = nullptr;
  void* runtime_link = nullptr;
  int32_t slot_count = 0;
  int32_t slot_capacity = 0;
  CVariableList* variables = nullptr;
  int32_t mark_stamp = 0;
  int32_t list_index = -1;
  int32_t object_kind = kPlainObject;
};
