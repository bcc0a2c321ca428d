// Maps: the script-visible dictionary, a chained hash of key and value pairs keyed by the CRC-32
// of the key, iterated in bucket order; the map built-ins, the map text form and the entry points
// through which other subsystems (asynchronous events above all) hand data to the game.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/hash.h"
#include "engine/core/value.h"
#include "engine/data/ds_table.h"

constexpr int32_t kDsMapDefaultBuckets = 4096;

struct MapPair {
  Value key = Value::MakeUndefined();
  Value value = Value::MakeUndefined();

  MapPair() = default;
  MapPair(const Value* k, const Value* v);
  ~MapPair();
  MapPair(const MapPair&) = delete;
  MapPair& operator=(const MapPair&) = delete;
};

class CDS_Map {
 public:
  CDS_Map() : CDS_Map(kDsMapDefaultBuckets) {}
  // bucketCount below 1 makes the default 4096 buckets.
  explicit CDS_Map(int32_t bucketCount);
  ~CDS_Map();
  CDS_Map(const CDS_Map&) = delete;
  CDS_Map& operator=(const CDS_Map&) = delete;

  // The pair of that key: same hash and equal key.
  MapPair* Find(const Value* key) const;
  // Inserts copies when the key is absent (true); otherwise changes nothing (false).
  bool Add(const Value* key, const Value* value);
  // Inserts copies at the tail of the key's bucket without looking for the key.
  void AddUnchecked(const Value* key, const Value* value);
  // Add with a string key; the value is the text when one is given, else the real.
  bool AddNamed(const char* key, double real, const char* text);
  // Overwrites the pair of the key, or inserts one; out (when given) receives the value the key
  // had, or the new value when the key was new.
  void Set(const Value* key, const Value* value, Value* out);
  // Assigns the value into the key's pair (true), or adds the pair (false).
  bool Replace(const Value* key, const Value* value);
  // Removes the key's pair; the structure its value's mark names stays alive.
  bool Delete(const Value* key);
  bool Exists(const Value* key) const { return Find(key) != nullptr; }
  int32_t Size() const { return hash_.Count(); }
  bool Empty() const { return hash_.Count() == 0; }
  // Destroys the structures that marked values name, then deletes every pair.
  void Clear();
  // Deletes every pair without touching what marks name.
  void DeleteAll();
  // This map's pairs become copies of the source's (marks included), in its iteration order.
  void Copy(const CDS_Map& source);
  MapPair* FindFirst() const;
  MapPair* FindLast() const;
  // The pair after or before the key's pair in iteration order (keys matched by kind and value).
  MapPair* FindNext(const Value* key) const;
  MapPair* FindPrevious(const Value* key) const;
  // Calls visit(pair) for every pair in iteration order.
  template <class Visit>
  void ForEach(Visit visit) const {
    for (int32_t b = 0; b <= hash_.Mask(); ++b)
      for (const Hash<MapPair>::Node* n = hash_.BucketAt(b)->head; n; n = n->next) visit(n->value);
  }
  int32_t BucketCount() const { return hash_.Mask() + 1; }
  bool Clearing() const { return clearing_; }

 private:
  using Node = Hash<MapPair>::Node;
  Node* FindNode(const Value* key, uint32_t hash) const;
  void Insert(const Value* key, const Value* value, uint32_t hash);
  void Remove(Node* node);
  // The lookup index: every node by its full hash in an open-addressed table, so that finding a
  // key does not walk a long bucket. The buckets alone keep the iteration order; the index is
  // built once the buckets grow long and dropped when the map is emptied.
  void IndexInsert(Node* node);
  void IndexRemove(Node* node);
  void IndexRebuild(size_t capacity);

  Hash<MapPair> hash_;
  std::vector<Node*> index_;
  size_t indexUsed_ = 0;  // slots holding a node or a tombstone
  bool clearing_ = false;
};

// The hash of a key: CRC-32 of a string's text, or of any other value's 8 payload bytes.
uint32_t MapKeyHash(const Value* key);

// The text form of ds_map_write and ds_map_read.
std::string MapWriteText(const CDS_Map& map);
void MapReadText(CDS_Map& map, const char* text);

DsIdTable<CDS_Map>& DsMapTable();
void RegisterMapFunctions();

// Entry points for other subsystems and the compiled game (game thread) -------------------------
CDS_Map* GetDsMap(int32_t id);
int32_t DsMapCreate();
// The map of an asynchronous event: count pairs, each (const char* key, double real, const char*
// text or null: the real is the value). A repeated key keeps its first value. The new map's id.
// Callers use the variadic DataServices::CreateDsMap in front of it.
int32_t CreateDsMapV(int32_t count, va_list pairs);
void DsMapDestroy(int32_t id);
void DsMapClear(int32_t id);
void DsMapAddInt(int32_t id, const char* key, int32_t value);
void DsMapAddReal(int32_t id, const char* key, double value);
void DsMapAddInt64(int32_t id, const char* key, int64_t value);
void DsMapAddString(int32_t id, const char* key, const char* value);
void DsMapAddList(int32_t id, const char* key, int32_t listId);
// Without any check: the caller guarantees a live id.
bool DsMapAddRealUnchecked(int32_t id, const char* key, double value);
bool DsMapAddStringUnchecked(int32_t id, const char* key, const char* value);
// A copy of the key's value without marks into out (which must hold nothing); false when the map
// is not live or has no such key.
bool DsMapFindValue(int32_t id, const char* key, Value* out);
