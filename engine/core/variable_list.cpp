// The named variables of a script-visible object that have no slot, and their saved record.
#include "engine/core/variable_list.h"

#include <cstring>

#include "engine/core/console.h"
#include "engine/core/crc32.h"
#include "engine/core/memory_manager.h"
#include "engine/core/seams/data_services.h"
#include "engine/core/seams/world_services.h"
#include "engine/core/variable_access.h"
#include "engine/core/variable_names.h"

namespace {

// Module state ---------------------------------------------------------------
// Shared by every list; entries go back here and are reused, never returned while running.
RVariable* g_pool = nullptr;

// What an unknown variable reads as when unset variables are errors.
constexpr double kUnsetVariableMarker = 12345678.9;

// Resets every field because a pooled entry still carries its old chain and hash. Key and value
// are overwritten without a release, as FreeNode has already released both.
RVariable* TakeNode() {
  RVariable* entry = g_pool;
  if (entry) {
    g_pool = entry->poolNext;
  } else {
    entry = static_cast<RVariable*>(MEM_ALLOC(sizeof(RVariable), true));
  }
  entry->chain = nullptr;
  entry->poolNext = nullptr;
  entry->key = Value::MakeUndefined();
  entry->value = Value::MakeReal(0);
  entry->hash = 0;
  return entry;
}

// Leaves the value undefined, so a second call finds nothing to free.
void Release(Value* v) {
  if (v->NeedsRelease()) Value_Free(v);
  *v = Value::MakeUndefined();
}

bool IsIdKey(const RVariable* entry) { return entry->key.Is(ValueKind::Int32); }


}  // namespace

CVariableList::~CVariableList() { Clear(); }

RVariable* CVariableList::Find(int32_t id) const {
  // The mask matches the hash that AllocIdNode stores, so lookup and Link pick the same bucket:
  // 100005 & 63 is 37. Entries keyed by name or value can share that chain, hence the kind test
  // before i32 is read.
  for (RVariable* e = buckets_[id & 63]; e; e = e->chain)
    if (IsIdKey(e) && e->key.i32 == id) return e;
  return nullptr;
}

bool CVariableList::GetVar(int32_t id, int32_t arrayIndex, Value* out) {
  ArrayIndexError.failed = 0;
  VariableNotFound = false;
  if (RVariable* e = Find(id)) return Value_GetArrayElement(out, &e->value, arrayIndex);
  if (WorldService().UnsetVariablesAreErrors()) {
    *out = Value::MakeReal(kUnsetVariableMarker);
    return false;
  }
  *out = Value::MakeReal(0);
  return true;
}

void CVariableList::SetVar(int32_t id, int32_t arrayIndex, Value* value) {
  ArrayIndexError.failed = 0;
  RVariable* e = Find(id);
  if (!e) {
    // The new entry starts with the real 0 from TakeNode, and the element write below then treats
    // it like one that was already there.
    e = AllocIdNode(id);
    Link(e);
  }
  Value_SetArrayElement(&e->value, value, arrayIndex);
}

// Does not look for an equal key, so callers search first where keys must be unique. The bucket
// comes from entry->hash, which must be set before this call and keep its low 6 bits while the
// entry is linked; otherwise Remove would walk the wrong chain.
void CVariableList::Link(RVariable* entry) {
  RVariable*& head = buckets_[entry->hash & 63];
  entry->chain = head;
  head = entry;
  ++count_;
}

RVariable* CVariableList::FindByName(const char* name) const {
  return FindByName(name, static_cast<int32_t>(CRC32_String(name)));
}

RVariable* CVariableList::FindByName(const char* name, int32_t h) const {
  for (RVariable* e = buckets_[h & 63]; e; e = e->chain) {
    // The hash test keeps the text comparison to likely matches. strcmp is still needed because
    // two different names can share a CRC-32.
    if (e->hash != h || !e->key.Is(ValueKind::String)) continue;
    const char* text = Value_GetStringText(&e->key);
    if (text && std::strcmp(text, name) == 0) return e;
  }
  return nullptr;
}

RVariable* CVariableList::FindByKey(const Value* key) const {
  const int32_t h = Value_Hash(key);
  for (RVariable* e = buckets_[h & 63]; e; e = e->chain)
    if (e->hash == h && Value_Equals(&e->key, key)) return e;
  return nullptr;
}

void CVariableList::Remove(RVariable* entry) {
  // link points at whichever pointer leads to the entry, the bucket head or a predecessor's chain,
  // so both cases unlink with one assignment. An entry not found in its bucket is neither freed
  // nor counted off.
  for (RVariable** link = &buckets_[entry->hash & 63]; *link; link = &(*link)->chain) {
    if (*link != entry) continue;
    *link = entry->chain;
    --count_;
    FreeNode(entry);
    return;
  }
}

void CVariableList::Clear() {
  for (RVariable*& head : buckets_) {
    for (RVariable* e = head; e;) {
      RVariable* next = e->chain;
      FreeNode(e);
      e = next;
    }
    head = nullptr;
  }
  count_ = 0;
}

void CVariableList::CopyFrom(const CVariableList& source) {
  // Without this test, copying a list onto itself would clear the source before it is read.
  if (&source == this) return;
  Clear();
  for (RVariable* const& head : source.buckets_) {
    for (const RVariable* e = head; e; e = e->chain) {
      RVariable* copy = TakeNode();
      copy->key.Assign(&e->key);
      copy->value.Assign(&e->value);
      copy->hash = e->hash;
      Link(copy);
    }
  }
}

RVariable* CVariableList::AllocIdNode(int32_t id) {
  RVariable* e = TakeNode();
  e->key = Value::MakeInt32(id);
  e->hash = id & 63;
  return e;
}

RVariable* CVariableList::AllocNamedNode(const char* name) {
  RVariable* e = TakeNode();
  e->hash = static_cast<int32_t>(CRC32_String(name));
  Value_MakeString(&e->key, name);
  return e;
}

// The entry must already be unlinked, or its whole bucket be on the way out as in Clear, because a
// later TakeNode can hand it out again and reset its chain.
void CVariableList::FreeNode(RVariable* entry) {
  entry->poolNext = g_pool;
  g_pool = entry;
  Release(&entry->key);
  Release(&entry->value);
}

// cursor stands one bucket past that of the current entry. With entries only in buckets 3 and 10,
// the first call stops at 3 with cursor at 4; once that chain ends, the scan goes on from 4 to 10.
// When no bucket is left, current stays null, which ends the callers' loops.
CVariableList::Iterator& CVariableList::Iterator::Next() {
  if (current && current->chain) {
    current = current->chain;
    return *this;
  }
  current = nullptr;
  while (cursor != end) {
    RVariable* head = *cursor++;
    if (head) {
      current = head;
      break;
    }
  }
  return *this;
}

CVariableList::Iterator CVariableList::Begin() const {
  Iterator it{nullptr, buckets_, buckets_ + kBucketCount};
  return it.Next();
}

bool CVariableList::Serialise(IBuffer* buffer) const {
  int32_t saved = 0;
  // Counted separately because count_ also includes entries keyed by name or value, which the loop
  // below leaves out; the reader would then expect too many records.
  for (Iterator it = Begin(); it.current; it.Next())
    if (IsIdKey(it.current)) ++saved;
  if (!IBuffer_WriteS32(buffer, saved)) return false;
  for (Iterator it = Begin(); it.current; it.Next()) {
    if (!IsIdKey(it.current)) continue;
    // The name the loader's lookup gives this id back for: with the newer name tables the
    // scoped name of an id made at run time would be "<unknown variable>", and the value lost.
    const int32_t id = it.current->key.i32;
    const char* runTimeName = Code_Variable_RuntimeName(id);
    Value name = Value::MakeUndefined();
    Value_MakeString(&name, runTimeName ? runTimeName : Code_Variable_GetName("", -1, id));
    const bool ok = DataService().Buffer_Write(buffer, kBufferTypeString, &name) == 0;
    Release(&name);
    if (!ok || !Value_WriteToBuffer(&it.current->value, buffer)) return false;
  }
  return true;
}

// The old entries are gone whatever the result, and a failure midway leaves those read so far in
// the list.
bool CVariableList::Deserialise(IBuffer* buffer) {
  Clear();
  int32_t n = 0;
  if (!IBuffer_ReadS32(buffer, &n)) return false;
  for (int32_t i = 0; i < n; ++i) {
    Value name = Value::MakeUndefined();
    if (DataService().Buffer_Read(buffer, kBufferTypeString, &name) != 0 || !name.Is(ValueKind::String)) {
      Release(&name);
      return false;
    }
    const char* text = Value_GetStringText(&name);
    const int32_t id = Code_Variable_Lookup(text ? text : "");
    bool ok = true;
    if (id < 0) {
      RunnerConsole.Output("WARNING: Load game failed to find variable \"%s\"\n", text ? text : "");
      Value skipped = Value::MakeUndefined();
      // The value is read even though it is dropped, since the next name follows it in the buffer.
      ok = Value_ReadFromBuffer(&skipped, buffer);
      Release(&skipped);
    } else {
      RVariable* e = AllocIdNode(id);
      e->value = Value::MakeUndefined();
      ok = Value_ReadFromBuffer(&e->value, buffer);
      if (ok) {
        Link(e);
      } else {
        FreeNode(e);
      }
    }
    Release(&name);
    if (!ok) return false;
  }
  return true;
}

RVariable* ValueMap_AllocNode(const Value* key) {
  RVariable* e = TakeNode();
  e->hash = Value_Hash(key);
  e->key.Assign(key);
  return e;
}

// Does not move the entry to another bucket: if it is linked, the new key must give the same low 6
// hash bits.
void ValueMap_Node_Set(RVariable* entry, const Value* key, const Value* value) {
  entry->hash = Value_Hash(key);
  entry->key.Assign(key);
  entry->value.Assign(value);
}

int32_t VariableList_PoolSize() {
  int32_t n = 0;
  for (const RVariable* e = g_pool; e; e = e->poolNext) ++n;
  return n;
}
