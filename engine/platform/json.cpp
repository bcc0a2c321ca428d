// JSON conversion between json-c's object tree and values, maps and lists.
#include "engine/platform/json.h"

#include <json-c/json.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/core/c_number.h"
#include "engine/core/json_value.h"
#include "engine/data/ds_list.h"
#include "engine/data/ds_map.h"
#include "engine/data/ds_table.h"

namespace {

// Nesting deeper than this is written as null, as is a structure that contains itself: either
// would otherwise recurse without end.
constexpr int kMaxEncodeDepth = 512;

struct EncodeState {
  int depth = 0;
  std::vector<const void*> open;  // the structures being encoded, outermost first
};
EncodeState g_encode;

// Marks a structure as being encoded for the scope; Entered() is false for a cycle or depth.
class EncodeScope {
 public:
  explicit EncodeScope(const void* structure) {
    for (const void* s : g_encode.open)
      if (s == structure) return;
    if (g_encode.depth >= kMaxEncodeDepth) return;
    entered_ = true;
    ++g_encode.depth;
    g_encode.open.push_back(structure);
  }
  ~EncodeScope() {
    if (!entered_) return;
    --g_encode.depth;
    g_encode.open.pop_back();
  }
  EncodeScope(const EncodeScope&) = delete;
  EncodeScope& operator=(const EncodeScope&) = delete;
  bool Entered() const { return entered_; }

 private:
  bool entered_ = false;
};

std::string Shortest(double v) {
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, r.ptr);
}

// The member name of a map key: a string's text, or a plain real's number (integral ones
// without decimals, others with the digits that tell them apart). False for other keys.
bool MemberName(const Value& key, std::string* name) {
  if (key.Is(ValueKind::String)) {
    const char* text = Value_GetStringText(&key);
    *name = text ? text : "";
    return true;
  }
  if (key.kind != uint32_t(ValueKind::Real)) return false;
  const double v = key.real;
  if (v == std::trunc(v) && std::fabs(v) < 9.2e18) {
    *name = std::to_string(static_cast<long long>(v));
  } else {
    *name = Shortest(v);
  }
  return true;
}

Value ToValue(json_object* o) {
  Value v = Value::MakeUndefined();
  Json_ToValue(o, &v);
  return v;
}

Value Marked(int32_t id, uint32_t mark) {
  Value v = Value::MakeReal(id);
  v.kind |= mark;
  return v;
}

// An element or member as it is stored: nested objects and arrays become new marked structures.
Value StoredValue(json_object* o) {
  switch (json_object_get_type(o)) {
    case json_type_object: return Marked(Json_ToNewDsMap(o), kDsMapMark);
    case json_type_array: return Marked(Json_ToNewDsList(o), kDsListMark);
    case json_type_null: return Value::MakeReal(0);
    default: return ToValue(o);
  }
}

void FillDsMap(json_object* object, CDS_Map& map) {
  json_object_object_foreach(object, name, member) {
    if (!member) continue;  // null members add no key
    Value key = Value::MakeUndefined();
    Value_SetString(&key, name);
    Value value = StoredValue(member);
    // A key already there keeps its value; a structure made for the refused one goes again.
    if (!map.Add(&key, &value)) Ds_DestroyMarked(&value);
    if (value.NeedsRelease()) Value_Free(&value);
    Value_Free(&key);
  }
}

void FillDsList(json_object* array, CDS_List& list) {
  const size_t n = json_object_array_length(array);
  for (size_t i = 0; i < n; ++i) {
    Value value = StoredValue(json_object_array_get_idx(array, i));
    list.Add(&value);
    if (value.NeedsRelease()) Value_Free(&value);
  }
}

// The JSON text of a string value, quotes and escapes included.
std::string Quoted(const char* text) {
  json_object* s = json_object_new_string(text ? text : "");
  std::string out = json_object_to_json_string(s);
  json_object_put(s);
  return out;
}

// The text json_decode parses: an object as it stands, an array or anything else as the
// "default" member of one; the text is escaped where it becomes a string.
std::string WrapForDecode(const std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
  while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
  const char a = first < last ? text[first] : 0, b = first < last ? text[last - 1] : 0;
  if (a == '{' && b == '}') return text;
  if (a == '[' && b == ']') return "{ \"default\" : " + text + " }";
  return "{ \"default\" : " + Quoted(text.c_str()) + " }";
}

json_object* ParseObject(const std::string& text) {
  json_object* parsed = json_tokener_parse(text.c_str());
  if (parsed && json_object_get_type(parsed) != json_type_object) {
    json_object_put(parsed);
    return nullptr;
  }
  return parsed;
}

void F_JsonEncode(Value& result, CInstance*, CInstance*, int, Value* args) {
  std::string text;
  if (Json_EncodeDsMap(GetArgInt32(args, 0), &text)) Value_SetString(&result, text.c_str());
  else Value_SetString(&result, nullptr);
}

void F_JsonDecode(Value& result, CInstance*, CInstance*, int, Value* args) {
  std::string text;
  if (args[0].Is(ValueKind::String)) {
    const char* t = Value_GetStringText(&args[0]);
    text = t ? t : "";
  } else {
    text = "{ \"default\" : \"" + CNumber_Format("%.2f", GetArgReal(args, 0)) + "\" }";
  }
  text = WrapForDecode(text);
  json_object* parsed = ParseObject(text);
  if (!parsed) parsed = ParseObject("{ \"default\" : " + Quoted(text.c_str()) + " }");
  if (!parsed) {
    result.SetReal(-1);
    return;
  }
  const int32_t id = Json_ToNewDsMap(parsed);
  json_object_put(parsed);
  result.SetReal(id);
}

constexpr NamedBuiltin kBuiltins[] = {
    {"json_encode", F_JsonEncode, 1},
    {"json_decode", F_JsonDecode, 1},
};

}  // namespace

static_assert((kDsMapMark | kDsListMark) == kJsonStructureMarks);

// A marked real: the map or list its number names, when that is live.
static json_object* FromMarked(const Value* value) {
  if (value->kind & kDsMapMark) {
    const CDS_Map* map = DsMapTable().Get(int32_t(value->real));
    return map ? Json_FromDsMap(*map) : nullptr;
  }
  const CDS_List* list = DsListTable().Get(int32_t(value->real));
  return list ? Json_FromDsList(*list) : nullptr;
}

void Json_RegisterStructureEncoder() { Json_SetStructureEncoder(FromMarked); }

json_object* Json_FromDsMap(const CDS_Map& map) {
  Json_RegisterStructureEncoder();
  EncodeScope scope(&map);
  if (!scope.Entered()) return nullptr;
  json_object* object = json_object_new_object();
  map.ForEach([&](const MapPair* pair) {
    std::string name;
    if (!MemberName(pair->key, &name)) return;
    // Two keys with one member name (the string "1" and the number 1): the later member replaces
    // the earlier and stands last.
    json_object_object_del(object, name.c_str());
    json_object_object_add(object, name.c_str(), Json_FromValue(&pair->value));
  });
  return object;
}

json_object* Json_FromDsList(const CDS_List& list) {
  Json_RegisterStructureEncoder();
  EncodeScope scope(&list);
  if (!scope.Entered()) return nullptr;
  json_object* array = json_object_new_array();
  for (int32_t i = 0; i < list.Size(); ++i) json_object_array_add(array, Json_FromValue(list.GetItem(i)));
  return array;
}

std::string Json_Print(json_object* object) {
  const char* text = json_object_to_json_string(object);
  return text ? text : "null";
}

bool Json_EncodeDsMap(int32_t mapId, std::string* text) {
  const CDS_Map* map = DsMapTable().Get(mapId);
  if (!map) return false;
  json_object* object = Json_FromDsMap(*map);  // the outermost map always encodes
  *text = Json_Print(object);
  json_object_put(object);
  return true;
}

int32_t Json_DecodeToDsMap(const char* text, int32_t mapId) {
  if (!text) return -1;
  CDS_Map* target = mapId >= 0 ? DsMapTable().Get(mapId) : nullptr;
  if (mapId >= 0 && !target) return -1;
  json_object* parsed = ParseObject(text);
  if (!parsed) return -1;
  int32_t result = -1;
  if (target) FillDsMap(parsed, *target);
  else result = Json_ToNewDsMap(parsed);
  json_object_put(parsed);
  return result;
}

int32_t Json_ToNewDsMap(json_object* object) {
  auto* map = new CDS_Map();
  FillDsMap(object, *map);
  return DsMapTable().Allocate(map);
}

int32_t Json_ToNewDsList(json_object* array) {
  auto* list = new CDS_List();
  FillDsList(array, *list);
  return DsListTable().Allocate(list);
}

std::span<const NamedBuiltin> Json_Builtins() { return kBuiltins; }
