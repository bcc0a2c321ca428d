// Maps over the engine's chained hash: pairs are found by hash and key, so keys whose CRC-32
// collide stay apart; iteration walks the buckets in order, oldest pair first within each.
#include "engine/data/ds_map.h"

#include <cmath>
#include <cstring>

#include "engine/core/crc32.h"
#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/data/ds_list.h"
#include "engine/data/ds_value.h"

namespace {

using Node = Hash<MapPair>::Node;

// Holds the maps by id; the built-ins and the C++ entry points below both go through this one
// table, so an id from either side names the same map.
DsIdTable<CDS_Map> g_maps;

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The lookup index starts above this many nodes (and two per bucket).
constexpr size_t kIndexFrom = 32;

// Marks an index slot whose node was removed, so that probe runs past it stay whole.
Node* Tombstone() {
  // Only its address matters. Its zeroed fields stand for no pair, so a probe must compare the
  // pointer before it reads the key or the value.
  static Node tombstone{};
  return &tombstone;
}

// A power of two that keeps the index at most a quarter full after a rebuild.
size_t IndexCapacityFor(size_t nodes) {
  // The power of two lets a mask replace a modulo in the probes. 16 nodes fit the minimum of 64
  // slots; 33 nodes ask for 132 and get 256.
  size_t capacity = 64;
  while (capacity < 4 * nodes) capacity *= 2;
  return capacity;
}

Value MakeStringValue(const char* text) {
  // The caller owns the string reference and must give it up with Ds_Release, or pass it to
  // something that does.
  Value v = Value::MakeUndefined();
  Value_SetString(&v, text);
  return v;
}

// Keys are found again by kind and value for find_next and find_previous.
bool SameKeyByValue(const Value* stored, const Value* key) {
  // Stricter than a lookup by hash: a real 1 and an int64 1 are different keys here, and a kind
  // without a case below matches nothing, not even itself.
  if (stored->Kind() != key->Kind()) return false;
  switch (key->Kind()) {
    case ValueKind::Real:
      return stored->real == key->real;
    case ValueKind::Int64:
      return stored->i64 == key->i64;
    case ValueKind::String: {
      const char* a = Value_GetStringText(stored);
      const char* b = Value_GetStringText(key);
      return a && b && std::strcmp(a, b) == 0;
    }
    default:
      return false;
  }
}

// Text form -------------------------------------------------------------------------------

void AppendHexByte(std::string& out, uint8_t byte) {
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 15];
}

void AppendField(std::string& out, const Value* v) {
  // The text goes out as two digits per byte, so the separators ':' and ',' can never appear
  // inside a field. A string without text leaves the field empty.
  if (v->kind == uint32_t(ValueKind::String)) {
    if (const char* text = Value_GetStringText(v))
      for (const char* p = text; *p; ++p) AppendHexByte(out, static_cast<uint8_t>(*p));
    return;
  }
  // The payload as a 64-bit number, most significant byte first, up to its last non-zero byte.
  uint64_t bits = static_cast<uint64_t>(v->i64);
  // Shifting the written byte out leaves zero as soon as only zero bytes remain. Real 1.0
  // (3FF0000000000000) becomes 3FF0, real 0 becomes an empty field, and int64 1 needs all sixteen
  // digits.
  while (bits != 0) {
    AppendHexByte(out, static_cast<uint8_t>(bits >> 56));
    bits <<= 8;
  }
}

// Lower-case digits count as no digit, since the writer produces upper case only.
int HexNibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One field up to the next ":" or "," (or the end): a string, or a number's bytes from the most
// significant down. Characters that are no hex digit are passed over.
Value ReadField(const char* text, size_t length, size_t* pos, bool isString) {
  // Leaves pos on the separator, which the caller steps over. A digit waits in high until its
  // partner arrives; an odd last digit is dropped.
  std::string bytes;
  int high = -1;
  for (; *pos < length && text[*pos] != ':' && text[*pos] != ','; ++*pos) {
    const int nibble = HexNibble(text[*pos]);
    if (nibble < 0) continue;
    if (high < 0) {
      high = nibble;
    } else {
      bytes += static_cast<char>(high * 16 + nibble);
      high = -1;
    }
  }
  // Taken as a C string, so a 00 byte in the field ends the text there.
  if (isString) return MakeStringValue(bytes.c_str());
  uint64_t bits = 0;
  // Bytes that the writer cut off come back as zeros, and bytes past the eighth are ignored: 3F F0
  // gives 3FF0000000000000 again.
  for (size_t i = 0; i < 8; ++i)
    bits |= uint64_t(i < bytes.size() ? static_cast<uint8_t>(bytes[i]) : 0) << (56 - 8 * i);
  Value number = Value::MakeReal(0);
  // The bits go in through the integer member so that they become the real's own pattern: 3FF0
  // reads as 1.0 and not as a huge integer.
  number.i64 = static_cast<int64_t>(bits);
  return number;
}

// Built-ins --------------------------------------------------------------------------------

CDS_Map* LookupArg(Value* args) { return Ds_LookupArg(g_maps, args); }

void ds_map_create(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  // Any argument count other than one takes the default; a count below 1 is replaced by the
  // default in the constructor.
  const int32_t buckets = argc == 1 ? GetArgInt32(args, 0) : kDsMapDefaultBuckets;
  result.SetReal(g_maps.Allocate(new CDS_Map(buckets)));
}

void ds_map_destroy(Value&, CInstance*, CInstance*, int, Value* args) { Ds_DestroyInTable(g_maps, args); }

void ds_map_clear(Value&, CInstance*, CInstance*, int, Value* args) {
  if (CDS_Map* map = LookupArg(args)) map->Clear();
}

void ds_map_copy(Value&, CInstance*, CInstance*, int, Value* args) {
  Ds_CopyBetween(g_maps, GetArgInt32(args, 0), GetArgInt32(args, 1));
}

void ds_map_size(Value& result, CInstance*, CInstance*, int, Value* args) { Ds_SizeResult(g_maps, result, args, false); }

void ds_map_empty(Value& result, CInstance*, CInstance*, int, Value* args) { Ds_SizeResult(g_maps, result, args, true); }

void ds_map_add(Value& result, CInstance*, CInstance*, int, Value* args) {
  // Set before the lookup, so that a map that is not found answers 0 just as an existing key does.
  result.SetReal(0);
  if (CDS_Map* map = LookupArg(args)) result.SetReal(map->Add(&args[1], &args[2]) ? 1 : 0);
}

void ds_map_set(Value&, CInstance*, CInstance*, int, Value* args) {
  if (CDS_Map* map = LookupArg(args)) map->Set(&args[1], &args[2], nullptr);
}

void ds_map_set_pre(Value& result, CInstance*, CInstance*, int, Value* args) {
  // The result is the new value, and it is given even when the lookup finds no map.
  result.Assign(&args[2]);
  if (CDS_Map* map = LookupArg(args)) map->Set(&args[1], &args[2], nullptr);
}

void ds_map_set_post(Value& result, CInstance*, CInstance*, int, Value* args) {
  // The result is the value as it stood before the write, or the new value when the key was absent
  // (see Set).
  if (CDS_Map* map = LookupArg(args)) map->Set(&args[1], &args[2], &result);
}

// The value of the marked adds and replaces: a plain real naming a live structure of the kind.
bool MarkedValue(const Value* arg, DsKind kind, Value* marked) {
  const bool isMap = kind == DsKind::Map;
  // The range is tested before the casts, because converting a real outside int32 is undefined.
  // The fraction is cut off, so 3.7 names structure 3. The whole kind word is compared, so a real
  // that already carries a mark is refused.
  const bool live = arg->kind == uint32_t(ValueKind::Real) && std::isfinite(arg->real) &&
                    std::fabs(arg->real) < 2147483648.0 &&
                    (isMap ? g_maps.Get(int32_t(arg->real)) != nullptr : DsListTable().Get(int32_t(arg->real)) != nullptr);
  if (!live) {
    ReportError(isMap ? "Invalid map index for value" : "Invalid list index for value", false);
    return false;
  }
  *marked = *arg;
  // The mark sits in the kind word beside the kind, and the id stays an ordinary real. A plain
  // copy was enough above because a real holds no reference.
  marked->kind |= isMap ? kDsMapMark : kDsListMark;
  return true;
}

// The marked add or replace on a live map; the result is 1 when added (add) or when the key
// existed (replace).
void AddMarked(Value& result, Value* args, DsKind kind, bool replace) {
  result.SetReal(0);
  CDS_Map* map = LookupArg(args);
  Value marked;
  // The value is checked only once the map is known to be live. The marked value needs no release
  // on either path, being a real.
  if (!map || !MarkedValue(&args[2], kind, &marked)) return;
  const bool done = replace ? map->Replace(&args[1], &marked) : map->Add(&args[1], &marked);
  result.SetReal(done ? 1 : 0);
}

void ds_map_add_list(Value& result, CInstance*, CInstance*, int, Value* args) { AddMarked(result, args, DsKind::List, false); }
void ds_map_add_map(Value& result, CInstance*, CInstance*, int, Value* args) { AddMarked(result, args, DsKind::Map, false); }
void ds_map_replace_list(Value& result, CInstance*, CInstance*, int, Value* args) {
  AddMarked(result, args, DsKind::List, true);
}
// Checks and marks the value as a map (not as a list): a map replaced in must be owned as one.
void ds_map_replace_map(Value& result, CInstance*, CInstance*, int, Value* args) {
  AddMarked(result, args, DsKind::Map, true);
}

void ds_map_replace(Value& result, CInstance*, CInstance*, int, Value* args) {
  result.SetReal(0);
  // A key that was absent is still added, but the answer is then 0.
  if (CDS_Map* map = LookupArg(args)) result.SetReal(map->Replace(&args[1], &args[2]) ? 1 : 0);
}

void ds_map_delete(Value&, CInstance*, CInstance*, int, Value* args) {
  if (CDS_Map* map = LookupArg(args)) map->Delete(&args[1]);
}

void ds_map_exists(Value& result, CInstance*, CInstance*, int, Value* args) {
  if (CDS_Map* map = LookupArg(args)) result.SetReal(map->Exists(&args[1]) ? 1 : 0);
}

void ds_map_find_value(Value& result, CInstance*, CInstance*, int, Value* args) {
  CDS_Map* map = Ds_Lookup(g_maps, Ds_RoundedId(&args[0]));
  if (!map) return;
  if (MapPair* pair = map->Find(&args[1])) Ds_HandOut(&result, &pair->value);
}

void HandOutKey(Value& result, const MapPair* pair) {
  // Null comes from an empty map, an unknown key or a walk past either end; the result then stays
  // as it was passed in.
  if (pair) Ds_HandOut(&result, &pair->key);
}

void ds_map_find_previous(Value& result, CInstance*, CInstance*, int, Value* args) {
  if (CDS_Map* map = LookupArg(args)) HandOutKey(result, map->FindPrevious(&args[1]));
}
void ds_map_find_next(Value& result, CInstance*, CInstance*, int, Value* args) {
  if (CDS_Map* map = LookupArg(args)) HandOutKey(result, map->FindNext(&args[1]));
}
void ds_map_find_first(Value& result, CInstance*, CInstance*, int, Value* args) {
  if (CDS_Map* map = LookupArg(args)) HandOutKey(result, map->FindFirst());
}
void ds_map_find_last(Value& result, CInstance*, CInstance*, int, Value* args) {
  if (CDS_Map* map = LookupArg(args)) HandOutKey(result, map->FindLast());
}

void ds_map_write(Value& result, CInstance*, CInstance*, int, Value* args) {
  // The temporary string lives to the end of the statement, long enough for its text to be taken.
  if (CDS_Map* map = LookupArg(args)) Value_SetString(&result, MapWriteText(*map).c_str());
}

void ds_map_read(Value&, CInstance*, CInstance*, int, Value* args) {
  // The conversion runs for every kind of argument, but a real then uses its rounded id instead.
  const int32_t converted = GetArgInt32(args, 0);
  const int32_t id = args[0].Is(ValueKind::Real) ? Ds_RoundedId(&args[0]) : converted;
  CDS_Map* map = Ds_Lookup(g_maps, id);
  if (!map) return;
  MapReadText(*map, GetArgString(args, 1));
}

}  // namespace

// MapPair ----------------------------------------------------------------------------------

MapPair::MapPair(const Value* k, const Value* v) {
  // The pair holds its own key and value, so callers release theirs after an insert.
  key.Assign(k);
  value.Assign(v);
}

MapPair::~MapPair() {
  // Releases what the two values hold, but a list or map that a mark names stays alive; destroying
  // those is the work of Clear.
  Ds_Release(&key, Value::MakeUndefined());
  Ds_Release(&value, Value::MakeUndefined());
}

uint32_t MapKeyHash(const Value* key) {
  // The kind is not part of the hash, so every lookup still compares the keys themselves. Numbers
  // hash by bit pattern: 0.0 and -0.0 get different hashes and are therefore separate keys.
  if (key->kind == uint32_t(ValueKind::String)) return CRC32_String(Value_GetStringText(key));
  return CRC32_Buffer(&key->i64, 8);
}

// CDS_Map ----------------------------------------------------------------------------------

CDS_Map::CDS_Map(int32_t bucketCount) : hash_(bucketCount >= 1 ? bucketCount : kDsMapDefaultBuckets) {}

CDS_Map::~CDS_Map() {
  // Clear comes first because it needs the pairs to find the marked structures; Free then gives up
  // the table itself.
  Clear();
  hash_.Free(Hash<MapPair>::kDeleteObjects);
}

Node* CDS_Map::FindNode(const Value* key, uint32_t hash) const {
  // An empty index means the map is small enough to walk the bucket. Both ways return the oldest
  // pair of a repeated key, so a result does not change when the index appears.
  if (index_.empty()) {
    for (Node* n = hash_.BucketHead(int32_t(hash)); n; n = n->next)
      if (uint32_t(n->key) == hash && Value_Equals(&n->value->key, key)) return n;
    return nullptr;
  }
  // Nodes of one hash sit along its probe run oldest first, as they do in their bucket.
  const size_t mask = index_.size() - 1;
  // The loop has no other end than an empty slot, which is sure to exist because IndexInsert keeps
  // used slots, tombstones included, to at most half.
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    Node* n = index_[i];
    if (!n) return nullptr;
    // The tombstone test must come first: its key is 0, and a key whose hash is 0 would otherwise
    // go on to its missing pair.
    if (n != Tombstone() && uint32_t(n->key) == hash && Value_Equals(&n->value->key, key)) return n;
  }
}

// The node must already be in the hash, because a rebuild collects its nodes from there.
void CDS_Map::IndexInsert(Node* node) {
  if (index_.empty()) {
    // Worth having once a bucket holds several nodes on average.
    if (size_t(hash_.Count()) <= kIndexFrom || hash_.Count() <= 2 * BucketCount()) return;
    // With 8 buckets this happens at the 33rd node, with 64 buckets at the 129th.
    IndexRebuild(IndexCapacityFor(size_t(hash_.Count())));
    return;  // the rebuild took every node, this one included
  }
  // Removed nodes still count as used, so a long run of adds and deletes also ends here and sweeps
  // the tombstones out. With 256 slots the 129th use rebuilds; if only 40 nodes are live then, the
  // new index has 256 slots again.
  if (2 * (indexUsed_ + 1) > index_.size()) {
    IndexRebuild(IndexCapacityFor(size_t(hash_.Count())));
    return;
  }
  // Only empty slots take new nodes (never tombstones), so equal hashes stay in age order.
  const size_t mask = index_.size() - 1;
  size_t i = uint32_t(node->key) & mask;
  while (index_[i]) i = (i + 1) & mask;
  index_[i] = node;
  ++indexUsed_;
}

void CDS_Map::IndexRemove(Node* node) {
  if (index_.empty()) return;
  const size_t mask = index_.size() - 1;
  // The node is recognised by address, not by key, so that among repeated keys exactly this one
  // leaves the index.
  for (size_t i = uint32_t(node->key) & mask; index_[i]; i = (i + 1) & mask) {
    if (index_[i] == node) {
      // indexUsed_ stays as it is: the slot still lengthens probes and is not taken again before a
      // rebuild.
      index_[i] = Tombstone();
      return;
    }
  }
}

void CDS_Map::IndexRebuild(size_t capacity) {
  // Every slot is emptied, tombstones too, so the count starts over and covers live nodes only.
  index_.assign(capacity, nullptr);
  indexUsed_ = 0;
  const size_t mask = capacity - 1;
  // In iteration order: within a bucket the older node comes first.
  for (int32_t b = 0; b <= hash_.Mask(); ++b) {
    for (Node* n = hash_.BucketAt(b)->head; n; n = n->next) {
      size_t i = uint32_t(n->key) & mask;
      while (index_[i]) i = (i + 1) & mask;
      index_[i] = n;
      ++indexUsed_;
    }
  }
}

void CDS_Map::Remove(Node* node) {
  // The index needs the node's hash to find its slot, so it goes first. The pair is also fetched
  // before the hash drops the node, and deleted here because removing a single node leaves its
  // object to the caller.
  IndexRemove(node);
  MapPair* pair = node->value;
  hash_.Remove(node);
  delete pair;
}

MapPair* CDS_Map::Find(const Value* key) const {
  Node* node = FindNode(key, MapKeyHash(key));
  return node ? node->value : nullptr;
}

void CDS_Map::Insert(const Value* key, const Value* value, uint32_t hash) {
  // Looks for no existing pair; callers that want unique keys search first. The node enters its
  // bucket before the index, as IndexInsert requires. The cast to int32_t keeps all the bits, and
  // lookups cast back.
  IndexInsert(hash_.Insert(int32_t(hash), new MapPair(key, value)));
}

bool CDS_Map::Add(const Value* key, const Value* value) {
  const uint32_t hash = MapKeyHash(key);
  // The pair already there wins and stays unchanged; Set and Replace are the ways to overwrite it.
  if (FindNode(key, hash)) return false;
  Insert(key, value, hash);
  return true;
}

// A repeated key gives a second pair behind the first. Find keeps returning the older one until
// that is deleted.
void CDS_Map::AddUnchecked(const Value* key, const Value* value) { Insert(key, value, MapKeyHash(key)); }

bool CDS_Map::AddNamed(const char* key, double real, const char* text) {
  Value k = MakeStringValue(key);
  // A text, even an empty one, takes precedence and the real is then ignored; null selects the
  // real.
  Value v = text ? MakeStringValue(text) : Value::MakeReal(real);
  const bool added = Add(&k, &v);
  Ds_Release(&k, Value::MakeUndefined());
  Ds_Release(&v, Value::MakeUndefined());
  return added;
}

void CDS_Map::Set(const Value* key, const Value* value, Value* out) {
  const uint32_t hash = MapKeyHash(key);
  if (Node* node = FindNode(key, hash)) {
    // The old value is handed out before it is overwritten.
    if (out) out->Assign(&node->value->value);
    // The key is stored anew along with the value. Its hash equals the old one's, so the node
    // stays valid in its bucket and in the index.
    node->value->key.Assign(key);
    node->value->value.Assign(value);
    return;
  }
  if (out) out->Assign(value);
  Insert(key, value, hash);
}

bool CDS_Map::Replace(const Value* key, const Value* value) {
  if (MapPair* pair = Find(key)) {
    // Unlike Set, this keeps the stored key as it was.
    pair->value.Assign(value);
    return true;
  }
  Add(key, value);
  return false;
}

bool CDS_Map::Delete(const Value* key) {
  Node* node = FindNode(key, MapKeyHash(key));
  if (!node) return false;
  // Of repeated keys only the oldest pair goes, and a structure named by its mark lives on.
  Remove(node);
  return true;
}

void CDS_Map::Clear() {
  // Covers both steps: destroying marked structures can lead through nested ones back to this map
  // while its pairs still exist.
  DsClearScope scope(&clearing_);
  ForEach([](const MapPair* pair) { Ds_DestroyMarked(&pair->value); });
  DeleteAll();
}

void CDS_Map::DeleteAll() {
  // The index points at nodes that the hash is about to drop, so it must not outlive them.
  // Emptied, it also sends lookups back to the buckets until the map has grown again. Structures
  // named by marks are not destroyed here.
  index_.clear();
  index_.shrink_to_fit();
  indexUsed_ = 0;
  hash_.Clear(Hash<MapPair>::kDeleteObjects);
}

void CDS_Map::Copy(const CDS_Map& source) {
  // Copying onto itself would otherwise empty the source before it is read.
  if (&source == this) return;
  DeleteAll();
  // Inserting without a search keeps repeated keys repeated. This map keeps its own bucket count,
  // so its iteration order may differ from the source's.
  source.ForEach([this](const MapPair* pair) { Insert(&pair->key, &pair->value, MapKeyHash(&pair->key)); });
}

MapPair* CDS_Map::FindFirst() const {
  // Mask() is the number of the last bucket, hence the inclusive bound.
  for (int32_t b = 0; b <= hash_.Mask(); ++b)
    if (Node* head = hash_.BucketAt(b)->head) return head->value;
  return nullptr;
}

MapPair* CDS_Map::FindLast() const {
  // The tail is the newest pair of its bucket, which iteration reaches last.
  for (int32_t b = hash_.Mask(); b >= 0; --b)
    if (Node* tail = hash_.BucketAt(b)->tail) return tail->value;
  return nullptr;
}

MapPair* CDS_Map::FindNext(const Value* key) const {
  bool matched = false;
  MapPair* next = nullptr;
  // ForEach offers no early stop, so later pairs are merely skipped. Each call walks from the
  // start, which makes stepping through a whole map this way quadratic in its size.
  ForEach([&](MapPair* pair) {
    if (next) return;
    // Tested before the comparison, so the pair that matched is not itself returned. With repeated
    // keys the answer is the pair after the first match.
    if (matched) next = pair;
    else matched = SameKeyByValue(&pair->key, key);
  });
  return next;
}

MapPair* CDS_Map::FindPrevious(const Value* key) const {
  bool matched = false;
  MapPair* previous = nullptr;
  ForEach([&](MapPair* pair) {
    if (matched) return;
    if (SameKeyByValue(&pair->key, key)) matched = true;
    else previous = pair;
  });
  // Without a match, previous would be the map's last pair, so it counts only when the key was
  // found. For the first pair it is null.
  return matched ? previous : nullptr;
}

// Text form ----------------------------------------------------------------------------------

std::string MapWriteText(const CDS_Map& map) {
  size_t size = 0;
  map.ForEach([&size](const MapPair* pair) {
    for (const Value* v : {&pair->key, &pair->value}) {
      const char* text = v->kind == uint32_t(ValueKind::String) ? Value_GetStringText(v) : nullptr;
      // A number takes at most 16 digits; the 4 below are the flag, two colons and a comma. The
      // estimate is never too small, so the string is allocated once.
      size += text ? 2 * std::strlen(text) : 16;
    }
    size += 4;
  });
  std::string out;
  out.reserve(size);
  map.ForEach([&out](const MapPair* pair) {
    if (!out.empty()) out += ',';
    // Bit 0 says that the key is a string, bit 1 that the value is. The key "name" with the real
    // 1.0 is written as 1:6E616D65:3FF0.
    const int flag = (pair->value.kind == uint32_t(ValueKind::String) ? 2 : 0) +
                     (pair->key.kind == uint32_t(ValueKind::String) ? 1 : 0);
    out += kHexDigits[flag];
    out += ':';
    AppendField(out, &pair->key);
    out += ':';
    AppendField(out, &pair->value);
  });
  return out;
}

void MapReadText(CDS_Map& map, const char* text) {
  // The old pairs go even when there is no text. Structures that their marks name are left alive.
  map.DeleteAll();
  if (!text) return;
  const size_t length = std::strlen(text);
  size_t pos = 0;
  while (pos < length) {
    // The character is used undecoded: '0' to '3' are 30 to 33 in hex, so their two low bits are
    // the flag itself. Taking it also moves pos on in every round, so damaged text cannot stall
    // the loop.
    const auto flag = static_cast<unsigned char>(text[pos++]);
    if (pos < length && text[pos] == ':') ++pos;
    Value key = ReadField(text, length, &pos, (flag & 1) != 0);
    if (pos < length && text[pos] == ':') ++pos;
    Value value = ReadField(text, length, &pos, (flag & 2) != 0);
    // Repeated keys in the text make repeated pairs, as written.
    map.AddUnchecked(&key, &value);
    // The map has its own pair by now; these two were only the reader's.
    Ds_Release(&key, Value::MakeUndefined());
    Ds_Release(&value, Value::MakeUndefined());
    if (pos < length && text[pos] == ',') ++pos;
  }
}

// Table and registration -------------------------------------------------------------------------

DsIdTable<CDS_Map>& DsMapTable() { return g_maps; }

void RegisterMapFunctions() {
  static const DsFunction kFunctions[] = {
      {"ds_map_create", ds_map_create, 0},
      {"ds_map_destroy", ds_map_destroy, 1},
      {"ds_map_clear", ds_map_clear, 1},
      {"ds_map_copy", ds_map_copy, 2},
      {"ds_map_size", ds_map_size, 1},
      {"ds_map_empty", ds_map_empty, 1},
      {"ds_map_add", ds_map_add, 3},
      {"ds_map_set", ds_map_set, 3},
      {"ds_map_set_pre", ds_map_set_pre, 3},
      {"ds_map_set_post", ds_map_set_post, 3},
      {"ds_map_add_list", ds_map_add_list, 3},
      {"ds_map_add_map", ds_map_add_map, 3},
      {"ds_map_replace", ds_map_replace, 3},
      {"ds_map_replace_list", ds_map_replace_list, 3},
      {"ds_map_replace_map", ds_map_replace_map, 3},
      {"ds_map_delete", ds_map_delete, 2},
      {"ds_map_exists", ds_map_exists, 2, true},
      {"ds_map_find_value", ds_map_find_value, 2, true},
      {"ds_map_find_previous", ds_map_find_previous, 2},
      {"ds_map_find_next", ds_map_find_next, 2},
      {"ds_map_find_first", ds_map_find_first, 1},
      {"ds_map_find_last", ds_map_find_last, 1},
      {"ds_map_write", ds_map_write, 1},
      {"ds_map_read", ds_map_read, 2},
  };
  Ds_AddFunctions(kFunctions);
}

// Entry points ---------------------------------------------------------------------------------

CDS_Map* GetDsMap(int32_t id) { return g_maps.Get(id); }

int32_t DsMapCreate() { return g_maps.Allocate(new CDS_Map()); }

int32_t CreateDsMapV(int32_t count, va_list pairs) {
  auto* map = new CDS_Map();
  for (int32_t i = 0; i < count; ++i) {
    // Each entry is three arguments in this order, all read even when one goes unused, to stay in
    // step with the list. The number must be passed as a double. For a repeated key the first
    // entry stays.
    const char* key = va_arg(pairs, const char*);
    const double real = va_arg(pairs, double);
    const char* text = va_arg(pairs, const char*);
    map->AddNamed(key, real, text);
  }
  return g_maps.Allocate(map);
}

void DsMapDestroy(int32_t id) {
  // An int32 is exact as a real, so the built-in sees the same id and handles it as it would a
  // script's.
  Value arg = Value::MakeReal(id);
  Value result = Value::MakeUndefined();
  ds_map_destroy(result, nullptr, nullptr, 1, &arg);
}

void DsMapClear(int32_t id) {
  if (CDS_Map* map = Ds_Lookup(g_maps, id)) map->Clear();
}

namespace {

// An add built-in called with a string key and the given value (which it takes over), so that
// the built-in's own checks apply.
void AddThroughBuiltin(int32_t id, const char* key, const Value& value, BuiltinHandler add = ds_map_add) {
  // The value is copied as a bare record, so its reference now belongs to args and the caller must
  // not release it.
  Value args[3] = {Value::MakeReal(id), MakeStringValue(key), value};
  Value result = Value::MakeUndefined();
  add(result, nullptr, nullptr, 3, args);
  for (Value& v : args) Ds_Release(&v, Value::MakeUndefined());
}

}  // namespace

// Stored as a real, like a number from a script.
void DsMapAddInt(int32_t id, const char* key, int32_t value) { AddThroughBuiltin(id, key, Value::MakeReal(value)); }
void DsMapAddReal(int32_t id, const char* key, double value) { AddThroughBuiltin(id, key, Value::MakeReal(value)); }
// Stays an int64, so values beyond 2^53 keep every digit.
void DsMapAddInt64(int32_t id, const char* key, int64_t value) { AddThroughBuiltin(id, key, Value::MakeInt64(value)); }
void DsMapAddString(int32_t id, const char* key, const char* value) { AddThroughBuiltin(id, key, MakeStringValue(value)); }

void DsMapAddList(int32_t id, const char* key, int32_t listId) {
  // The built-in refuses an id that names no live list; otherwise the map owns the list, and
  // clearing the map destroys it.
  AddThroughBuiltin(id, key, Value::MakeReal(listId), ds_map_add_list);
}

bool DsMapAddRealUnchecked(int32_t id, const char* key, double value) {
  // The id must name a live map, because the table's answer is used directly.
  return g_maps.Get(id)->AddNamed(key, value, nullptr);
}

bool DsMapAddStringUnchecked(int32_t id, const char* key, const char* value) {
  // Null becomes an empty string here, since AddNamed would take it as a request for the real.
  return g_maps.Get(id)->AddNamed(key, 0, value ? value : "");
}

bool DsMapFindValue(int32_t id, const char* key, Value* out) {
  CDS_Map* map = g_maps.Get(id);
  if (!map) return false;
  Value k = MakeStringValue(key);
  const MapPair* pair = map->Find(&k);
  // The key can go before the pair is read, because the pair belongs to the map. When nothing is
  // found, out is left alone.
  Ds_Release(&k, Value::MakeUndefined());
  if (!pair) return false;
  Ds_HandOut(out, &pair->value);
  return true;
}
