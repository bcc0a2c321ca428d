// The Steam events' maps.
#include "engine/online/steam/steam_callbacks.h"

#include "engine/data/ds_list.h"
#include "engine/data/ds_map.h"
#include "engine/online/request_list.h"

namespace {
void (*g_observer)(const SteamEventMap&) = nullptr;
}

SteamEventMap SteamEvent_Begin(const char* eventType) {
  SteamEventMap map;
  SteamEvent_AddText(map, "event_type", eventType);
  return map;
}
void SteamEvent_AddReal(SteamEventMap& map, const char* key, double value) {
  map.push_back(SteamEventField{SteamEventField::Kind::Real, key, value, 0, {}, {}});
}
void SteamEvent_AddInt64(SteamEventMap& map, const char* key, int64_t value) {
  map.push_back(SteamEventField{SteamEventField::Kind::Int64, key, 0, value, {}, {}});
}
void SteamEvent_AddText(SteamEventMap& map, const char* key, const std::string& value) {
  map.push_back(SteamEventField{SteamEventField::Kind::Text, key, 0, 0, value, {}});
}
void SteamEvent_AddMapList(SteamEventMap& map, const char* key, std::vector<SteamEventMap> maps) {
  map.push_back(SteamEventField{SteamEventField::Kind::MapList, key, 0, 0, {}, std::move(maps)});
}

namespace {
int32_t Build(const SteamEventMap& map);
int32_t BuildList(const std::vector<SteamEventMap>& maps) {
  const int32_t list = DsListCreate();
  for (const SteamEventMap& each : maps) DsList_AddValue(list, Build(each));
  return list;
}
int32_t Build(const SteamEventMap& map) {
  const int32_t id = DsMapCreate();
  for (const SteamEventField& f : map) {
    switch (f.kind) {
      case SteamEventField::Kind::Real: DsMapAddReal(id, f.key.c_str(), f.real); break;
      case SteamEventField::Kind::Int64: DsMapAddInt64(id, f.key.c_str(), f.int64); break;
      case SteamEventField::Kind::Text: DsMapAddString(id, f.key.c_str(), f.text.c_str()); break;
      case SteamEventField::Kind::MapList: DsMapAddList(id, f.key.c_str(), BuildList(f.maps)); break;
    }
  }
  return id;
}
}  // namespace

int32_t SteamEvent_BuildMap(const SteamEventMap& map) {
  if (g_observer) g_observer(map);
  return Build(map);
}

void SteamEvent_Post(const SteamEventMap& map) { AsyncEvent_PostMap(SteamEvent_BuildMap(map), kSteamAsyncEvent); }

void SteamEvent_SetObserver(void (*observer)(const SteamEventMap&)) { g_observer = observer; }
