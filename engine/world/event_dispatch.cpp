// Event dispatch: handler lookup, performing with the current-event globals and the nesting
// guard, the room-change filter, and the per-event object lists.
#include "engine/world/event_dispatch.h"

#include <array>
#include <set>
#include <utility>
#include <vector>

#include "engine/core/code.h"
#include "engine/core/memory_manager.h"
#include "engine/core/runtime_error.h"
#include "engine/core/text.h"
#include "engine/core/value.h"
#include "engine/world/game_data.h"
#include "engine/world/instance.h"
#include "engine/world/main_loop.h"
#include "engine/world/object.h"

namespace {

// Constants ------------------------------------------------------------------
constexpr size_t kActionCodeWord = 32;  // the ninth word of an action record
constexpr int32_t kListedTypes = 11;    // the runner raises types 0 to 10

// The subs for which each type's object list is built (inclusive upper bound; -1 none).
constexpr std::array<int32_t, kListedTypes> kListedSubs = {0, 0, 12, 16, -1, 255, 128, 128, 0, 255, 255};

// Module state ---------------------------------------------------------------
CurrentEvent g_current;
int32_t g_depth = 0;
std::array<std::array<std::vector<int32_t>, kEventListSubCount>, kListedTypes> g_lists;
std::vector<CollisionPair> g_pairs;

}  // namespace

bool ArgumentRelative = false;

// CEvent -----------------------------------------------------------------------------

CEvent::~CEvent() {
  delete code;
  MemoryManager::Free(name);
}

bool CEvent::LoadFromChunk(const ChunkView& chunk, size_t action) {
  uint32_t codeId = 0;
  if (!chunk.image.ReadU32(action + kActionCodeWord, &codeId)) return false;
  if (!CompiledGamePresent && !GameData().hasCode) return true;
  // A second entry with the same sub-number loads into the same handler.
  delete code;
  MemoryManager::Free(name);
  name = StringDuplicate("");
  code = new CCode(int32_t(codeId), false);
  return true;
}

bool CEvent::Execute(CInstance* self, CInstance* other) {
  const bool savedRelative = ArgumentRelative;
  ArgumentRelative = false;
  Value result = Value::MakeUndefined();
  const bool ok = Code_ExecuteChecked(self, other, code, &result, 0);
  result.SetUndefined();
  ArgumentRelative = savedRelative;
  return ok;
}

// Performing -------------------------------------------------------------------------

CurrentEvent& Event_Current() { return g_current; }
int32_t Event_Depth() { return g_depth; }

CEvent* FindObjectEvent(int32_t objectIndex, int32_t type, int32_t sub, int32_t* foundObject) {
  CObject* object = Object_Lookup(objectIndex);
  CObject* holder = nullptr;
  CEvent* event = object ? object->FindEvent(type, sub, &holder) : nullptr;
  if (foundObject) *foundObject = holder ? holder->index : objectIndex;
  return event;
}

bool Perform_Event(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t sub) {
  int32_t found = objectIndex;
  CEvent* event = FindObjectEvent(objectIndex, type, sub, &found);
  if (!event) return false;
  if (++g_depth > kMaxEventDepth) {
    ReportError("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting", true);
    --g_depth;
    return false;
  }
  const CurrentEvent saved = g_current;
  g_current = CurrentEvent{found, type, sub};
  const bool result = event->Execute(self, other);
  --g_depth;
  g_current = saved;
  return result;
}

bool Event_PassesRoomChangeFilter(const CInstance* instance, int32_t type) {
  if (MainLoop().roomRequest == kRoomRequestNone) return true;
  const bool kept = (instance && instance->persistent) || Room_CurrentPersistent();
  return kept && (type == kEventCreate || type == kEventDestroy || type == kEventAlarm || type == kEventOther);
}

bool Perform_Event_Object(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t sub) {
  if (!Event_PassesRoomChangeFilter(self, type)) return false;
  return Perform_Event(self, other, objectIndex, type, sub);
}

bool Perform_Event_Self(CInstance* self, CInstance* other, int32_t type, int32_t sub) {
  return self && Perform_Event_Object(self, other, self->object_index, type, sub);
}

void Perform_Event_All(int32_t type, int32_t sub) {
  if (MainLoop().roomRequest != kRoomRequestNone || !Room_Current()) return;
  CInstance* next = nullptr;
  for (CInstance* instance = Room_FirstActive(); instance; instance = next) {
    next = instance->next_instance;
    if (!instance->Live() || !Event_PassesRoomChangeFilter(instance, type)) continue;
    Perform_Event(instance, instance, instance->object_index, type, sub);
  }
}

// Per-event object lists -------------------------------------------------------------

void ObjectLists_Rebuild() {
  const int32_t objects = Object_Count();
  for (int32_t type = 0; type < kListedTypes; ++type) {
    for (int32_t sub = 0; sub < kEventListSubCount; ++sub) {
      std::vector<int32_t>& list = g_lists[size_t(type)][size_t(sub)];
      list.clear();
      if (sub > kListedSubs[size_t(type)]) continue;
      for (int32_t o = 0; o < objects; ++o)
        if (Object_Exists(o) && FindObjectEvent(o, type, sub, nullptr)) list.push_back(o);
    }
  }
  g_pairs.clear();
  std::set<std::pair<int32_t, int32_t>> listed;
  for (int32_t a = 0; a < objects; ++a) {
    CObject* objectA = Object_Lookup(a);
    if (!objectA) continue;
    for (int32_t b = 0; b < objects; ++b) {
      CObject* objectB = Object_Lookup(b);
      if (!objectB || !objectA->FindEvent(kEventCollision, b)) continue;
      if (listed.insert({std::min(a, b), std::max(a, b)}).second) g_pairs.push_back(CollisionPair{a, b, objectA, objectB});
    }
  }
}

const int32_t* ObjectList_Get(int32_t type, int32_t sub, int32_t* count) {
  if (type < 0 || type >= kListedTypes || sub < 0 || sub >= kEventListSubCount) {
    *count = 0;
    return nullptr;
  }
  const std::vector<int32_t>& list = g_lists[size_t(type)][size_t(sub)];
  *count = int32_t(list.size());
  return list.data();
}

const CollisionPair* CollisionPairs_Get(int32_t* count) {
  *count = int32_t(g_pairs.size());
  return g_pairs.data();
}

void Event_Reset() {
  g_current = CurrentEvent{};
  g_depth = 0;
  ArgumentRelative = false;
  for (auto& type : g_lists)
    for (auto& list : type) list.clear();
  g_pairs.clear();
}
