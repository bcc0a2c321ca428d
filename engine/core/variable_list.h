// The named variables of a script-visible object that have no slot: a 64-bucket hash table of
// entries keyed by variable id (or, for script objects, by name or any value), sharing one pool
// of free entries, with the record in which an instance's list is saved.
#pragma once

#include <cstdint>

#include "engine/core/value.h"

class IBuffer;

struct RVariable {
  RVariable* chain;      // next entry of the same bucket
  RVariable* poolNext;   // next entry of the free pool while pooled
  Value key;             // int32 id, string name, or any value
  Value value;
  int32_t hash;          // id: its low 6 bits; name: CRC-32 of the name; else Value_Hash
};

class CVariableList {
 public:
  static constexpr int kBucketCount = 64;

  CVariableList() = default;
  virtual ~CVariableList();
  CVariableList(const CVariableList&) = delete;
  CVariableList& operator=(const CVariableList&) = delete;

  RVariable* Find(int32_t id) const;
  bool Contains(int32_t id) const { return Find(id) != nullptr; }
  // Unknown ids read as the real 0 (true), or 12345678.9 (false) when unset variables are errors.
  bool GetVar(int32_t id, int32_t arrayIndex, Value* out);
  void SetVar(int32_t id, int32_t arrayIndex, Value* value);
  void Link(RVariable* entry);
  RVariable* FindByName(const char* name) const;
  // The same with the name's CRC-32 already known (names looked up over and over).
  RVariable* FindByName(const char* name, int32_t hash) const;
  RVariable* FindByKey(const Value* key) const;
  void Remove(RVariable* entry);
  void Clear();
  // Clears this list and copies every entry of source (each bucket's chain comes out reversed).
  void CopyFrom(const CVariableList& source);
  int32_t Count() const { return count_; }

  // Entries from the pool (or newly allocated), not linked.
  static RVariable* AllocIdNode(int32_t id);
  static RVariable* AllocNamedNode(const char* name);
  // Back to the pool, key and value released and left undefined.
  static void FreeNode(RVariable* entry);

  // Bucket 0 to 63, each chain from its head.
  struct Iterator {
    RVariable* current;
    RVariable* const* cursor;
    RVariable* const* end;
    Iterator& Next();
  };
  Iterator Begin() const;

  // The saved record: s32 count, then per entry the variable's name and its value.
  bool Serialise(IBuffer* buffer) const;
  // Replaces the list with a saved record; unknown names are skipped with a warning.
  bool Deserialise(IBuffer* buffer);

 private:
  RVariable* buckets_[kBucketCount] = {};
  int32_t count_ = 0;
};

// Entries of the script-object runtime's value-keyed maps.
RVariable* ValueMap_AllocNode(const Value* key);
void ValueMap_Node_Set(RVariable* entry, const Value* key, const Value* value);

// Number of entries waiting in the shared pool (tests).
int32_t VariableList_PoolSize();
