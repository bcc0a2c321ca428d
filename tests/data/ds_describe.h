// A data structure's content as sorted text, for comparing what was saved or decoded: maps as
// {key:value,...} sorted by key, lists as [a,b], strings quoted, reals by their shortest text,
// a mark that names nothing as "?".
#pragma once

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "engine/data/ds_list.h"
#include "engine/data/ds_map.h"

inline std::string DsDescribe(const Value& v);

inline std::string DsDescribeMap(int32_t id) {
  const CDS_Map* map = DsMapTable().Get(id);
  if (!map) return "?";
  std::vector<std::string> entries;
  map->ForEach([&](const MapPair* p) { entries.push_back(DsDescribe(p->key) + ":" + DsDescribe(p->value)); });
  std::sort(entries.begin(), entries.end());
  std::string out = "{";
  for (size_t i = 0; i < entries.size(); ++i) out += (i ? "," : "") + entries[i];
  return out + "}";
}

inline std::string DsDescribe(const Value& v) {
  if (v.kind & kDsMapMark) return DsDescribeMap(int32_t(v.real));
  if (v.kind & kDsListMark) {
    const CDS_List* list = DsListTable().Get(int32_t(v.real));
    if (!list) return "?";
    std::string out = "[";
    for (int32_t i = 0; i < list->Size(); ++i) out += (i ? "," : "") + DsDescribe(*list->GetItem(i));
    return out + "]";
  }
  if (v.Is(ValueKind::String)) {
    const char* text = Value_GetStringText(&v);
    return "\"" + std::string(text ? text : "") + "\"";
  }
  char text[40];
  const auto end = std::to_chars(text, text + sizeof text, v.real).ptr;
  return std::string(text, end);
}

// A value that names a nested map or list.
inline Value DsMarked(int32_t id, uint32_t mark) {
  Value v = Value::MakeReal(id);
  v.kind |= mark;
  return v;
}
