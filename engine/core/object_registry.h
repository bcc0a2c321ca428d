// The registry of script-visible objects: the global object list through which the collector
// finds every live object, the pool of freed plain script objects, the mark step of a collection,
// and the property setters through which the script-object runtime fills an object.
#pragma once

#include <cstdint>

#include "engine/core/script_object.h"

constexpr int32_t kGlobalObjectListStart = 128;

// Registers an object at the first free entry from the hint on (growing the list by half when
// full); returns its index, also recorded in the object.
int32_t GlobalObjectList_Add(QXObjectBase* object);
// Clears the object's entry (nothing when it is not registered).
void GlobalObjectList_Remove(QXObjectBase* object);
QXObjectBase* GlobalObjectList_Get(int32_t index);
int32_t GlobalObjectList_Count();
int32_t GlobalObjectList_Capacity();

// A registered plain script object of count slots, each of slotKind (kind 5 leaves reused slots
// undefined), taken from the pool when it holds one.
QXObjectBase* QXObjectBase_Alloc(int32_t count, uint32_t slotKind);
// Unregisters; a plain object is emptied and pooled, any other kind deleted.
void QXObjectBase_Free(QXObjectBase* object);
void ObjectPool_FreeAll();
int32_t ObjectPool_Count();

// The mark step of collection number collection: sets marks[list index] (when within length) for
// the object and every object reachable through its slots and named variables (their keys
// included), also through the arrays they hold.
void QXObjectBase_Mark(QXObjectBase* object, int32_t collection, uint8_t* marks, int32_t length);
// The same from a value that is not an object's (one a data structure holds).
void QXObjectBase_MarkValue(const Value* value, int32_t collection, uint8_t* marks, int32_t length);

// Property setters of the script-object runtime; nothing happens on an object that is not
// extensible. flags go into the stored value's flags word.
bool QXObjectBase_IsExtensible(QXObjectBase* object);
Value* QXObjectBase_GetPropertySlot(QXObjectBase* object, const char* name);
void QXObjectBase_AddObject(QXObjectBase* object, const char* name, QXObjectBase* value, uint32_t flags);
void QXObjectBase_AddBool(QXObjectBase* object, const char* name, bool value, uint32_t flags);
void QXObjectBase_AddInt(QXObjectBase* object, const char* name, int32_t value, uint32_t flags);
void QXObjectBase_AddReal(QXObjectBase* object, const char* name, double value, uint32_t flags);
void QXObjectBase_AddString(QXObjectBase* object, const char* name, const char* value, uint32_t flags);
void QXObjectBase_AddPtr(QXObjectBase* object, const char* name, void* value, uint32_t flags);
void QXObjectBase_AddNull(QXObjectBase* object, const char* name, uint32_t flags);
void QXObjectBase_AddValue(QXObjectBase* object, const char* name, const Value* value, uint32_t flags);

// Test hook: the list emptied (objects untouched) and the pool freed.
void ObjectRegistry_Reset();
