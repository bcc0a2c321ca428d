// Event dispatch: handler lookup, performing with the current-event globals and the nesting
// guard, the room-change filter, and the per-event object lists.
#include "engine/world/event_dispatch.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <unordered_set>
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
// The frame of the running event (current event and relative flag) and the nesting depth.
EventFrame g_frame;
int32_t g_depth = 0;
CurrentEvent& g_current = g_frame.current;
std::array<std::array<std::vector<int32_t>, kEventListSubCount>, kListedTypes> g_lists;
std::vector<CollisionPair> g_pairs;

}  // namespace

bool& ArgumentRelative = g_frame.relative;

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
  const bool savedRelative = g_frame.relative;
  g_frame.relative = false;
  Value result = Value::MakeUndefined();
  const bool ok = Code_ExecuteChecked(self, other, code, &result, 0);
  result.SetUndefined();
  g_frame.relative = savedRelative;
  return ok;
}

// Performing -------------------------------------------------------------------------

CurrentEvent& Event_Current() { return g_current; }
ShaderErrorContext& Event_ShaderContext() {
  static ShaderErrorContext context;
  return context;
}
int32_t Event_Depth() { return g_depth; }

CEvent* FindObjectEvent(int32_t objectIndex, int32_t type, int32_t sub, int32_t* foundObject) {
  CObject* object = Object_Lookup(objectIndex);
  if (!object) {
    if (foundObject) *foundObject = objectIndex;
    return nullptr;
  }
  const ResolvedEvent& handler = object->ResolveEvent(type, sub);
  if (foundObject) *foundObject = handler.event ? handler.holder() : objectIndex;
  return handler.event;
}

namespace {

// The full path: resolves the handler when the object's answer is stale, reports runaway
// nesting, and runs handlers that are not compiled code through the code runner.
[[gnu::noinline]] bool PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t sub) {
  CObject* object = Object_Lookup(objectIndex);
  if (!object) return false;
  const ResolvedEvent& handler = object->ResolveEvent(type, sub);
  CEvent* const event = handler.event;
  if (!event) return false;
  const CompiledCodeFunction function = handler.function;
  const EventFrame frame = handler.frame;
  if (++g_depth > kMaxEventDepth) {
    ReportError("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting", true);
    --g_depth;
    return false;
  }
  const EventFrame saved = g_frame;
  bool result = true;
  if (!function) {
    g_current = frame.current;
    result = event->Execute(self, other);
  } else if (CodeExecutionEnabled) {
    g_frame = frame;
    ErrorPending = false;
    function(self, other);
  }
  --g_depth;
  g_frame = saved;
  return result;
}

// The common case, inlined into each entry: the object's kept answer is current and compiled
// code, the nesting guard is not near and code runs. It does what PerformEvent does in that case,
// with nothing live across the handler call but the caller's frame; anything else takes
// PerformEvent.
[[gnu::always_inline]] inline bool PerformEventFast(CInstance* self, CInstance* other, CObject* object,
                                                    int32_t objectIndex, int32_t type, int32_t sub) {
  if (!object) return false;
  const ResolvedEvent* handler = object->CachedEvent(type, sub);
  if (!handler) return PerformEvent(self, other, objectIndex, type, sub);
  const CompiledCodeFunction function = handler->function;  // set only with a handler
  if (!function) {
    if (!handler->event) return false;
    return PerformEvent(self, other, objectIndex, type, sub);
  }
  if (g_depth >= kMaxEventDepth || !CodeExecutionEnabled) return PerformEvent(self, other, objectIndex, type, sub);
  const EventFrame saved = g_frame;
  g_frame = handler->frame;
  ++g_depth;
  ErrorPending = false;
  function(self, other);
  g_frame = saved;
  --g_depth;
  return true;
}

// An instance's object: the pointer it keeps (cleared when the object is deleted, set again by a
// change of object), else the table's entry for its index.
inline CObject* InstanceObject(const CInstance* instance) {
  return instance->object ? instance->object : Object_Lookup(instance->object_index);
}

inline bool PassesRoomChangeFilter(const CInstance* instance, int32_t type) {
  return MainLoop().roomRequest == kRoomRequestNone || Event_PassesRoomChangeFilter(instance, type);
}

// Behind the room-change filter, out of line: only while a room change is pending.
[[gnu::noinline]] bool PerformFiltered(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type,
                                       int32_t sub) {
  if (!Event_PassesRoomChangeFilter(self, type)) return false;
  return PerformEvent(self, other, objectIndex, type, sub);
}

}  // namespace

bool Perform_Event(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t sub) {
  return PerformEventFast(self, other, Object_Lookup(objectIndex), objectIndex, type, sub);
}

bool Event_PassesRoomChangeFilter(const CInstance* instance, int32_t type) {
  if (MainLoop().roomRequest == kRoomRequestNone) return true;
  const bool kept = (instance && instance->persistent) || Room_CurrentPersistent();
  return kept && (type == kEventCreate || type == kEventDestroy || type == kEventAlarm || type == kEventOther);
}

bool Perform_Event_Object(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t sub) {
  if (MainLoop().roomRequest != kRoomRequestNone) return PerformFiltered(self, other, objectIndex, type, sub);
  return PerformEventFast(self, other, Object_Lookup(objectIndex), objectIndex, type, sub);
}

bool Perform_Event_Self(CInstance* self, CInstance* other, int32_t type, int32_t sub) {
  if (!self) return false;
  if (MainLoop().roomRequest != kRoomRequestNone) return PerformFiltered(self, other, self->object_index, type, sub);
  return PerformEventFast(self, other, InstanceObject(self), self->object_index, type, sub);
}

// A run ------------------------------------------------------------------------------

EventRun::EventRun(int32_t type, int32_t sub) : roomRequest_(&MainLoop().roomRequest), type_(type), sub_(sub) {}

EventRun::~EventRun() {
  if (entered_) Leave();
}

void EventRun::Target(int32_t objectIndex) {
  objectIndex_ = objectIndex;
  generation_ = Object_Generation();
  function_ = nullptr;
  CObject* object = Object_Lookup(objectIndex);
  if (!object) return;
  const ResolvedEvent& handler = object->ResolveEvent(type_, sub_);
  if (!handler.event) return;
  function_ = handler.function;
  frame_ = handler.frame;
}

void EventRun::Enter() {
  saved_ = g_frame;
  ++g_depth;
  g_frame = frame_;
  entered_ = true;
}

void EventRun::Leave() {
  --g_depth;
  g_frame = saved_;
  entered_ = false;
}

void EventRun::PerformSlow(CInstance* self) {
  if (entered_) Leave();
  if (MainLoop().roomRequest == kRoomRequestNone && g_depth < kMaxEventDepth) {
    Target(self->object_index);
    if (function_) {
      Enter();
      Call(self);
      return;
    }
  }
  Perform_Event_Self(self, self, type_, sub_);
}

void Perform_Event_All(int32_t type, int32_t sub) {
  if (MainLoop().roomRequest != kRoomRequestNone || !Room_Current()) return;
  CInstance* next = nullptr;
  for (CInstance* instance = Room_FirstActive(); instance; instance = next) {
    next = instance->next_instance;
    if (!instance->Live() || !PassesRoomChangeFilter(instance, type)) continue;
    PerformEventFast(instance, instance, InstanceObject(instance), instance->object_index, type, sub);
  }
}

// Per-event object lists -------------------------------------------------------------

// Built from each object's own handlers and its chain, so the cost follows the handlers there
// are rather than every (object, event) or (object, object) combination.
void ObjectLists_Rebuild() {
  Object_GraphChanged();
  ObjectLists_Clear();
  const int32_t objects = Object_Count();
  // The objects whose chain holds each object (itself included): the objects that a collision
  // handler written against it applies to.
  std::vector<std::vector<int32_t>> answeredBy(size_t(std::max(objects, 0)));
  for (int32_t o = 0; o < objects; ++o)
    if (CObject* object = Object_Lookup(o))
      for (CObject* c : object->Chain())
        if (c->index < objects) answeredBy[size_t(c->index)].push_back(o);

  std::bitset<size_t(kListedTypes) * kEventListSubCount> listed;
  std::vector<int32_t> stamp(answeredBy.size(), -1);
  std::vector<int32_t> others;
  std::unordered_set<uint64_t> pairs;
  for (int32_t a = 0; a < objects; ++a) {
    CObject* objectA = Object_Lookup(a);
    if (!objectA) continue;
    listed.reset();
    others.clear();
    for (CObject* holder : objectA->Chain()) {
      for (int32_t type = 0; type < kListedTypes; ++type) {
        for (const EventEntry& entry : holder->eventLists[type].entries) {
          if (type != kEventCollision && entry.sub > kListedSubs[size_t(type)]) break;
          if (!entry.event || !entry.event->HasCode()) continue;
          if (type == kEventCollision) {
            // Every object b whose chain holds the sub answers (a, b).
            if (entry.sub >= objects) continue;
            for (int32_t b : answeredBy[size_t(entry.sub)])
              if (stamp[size_t(b)] != a) {
                stamp[size_t(b)] = a;
                others.push_back(b);
              }
            continue;
          }
          const size_t bit = size_t(type) * kEventListSubCount + size_t(entry.sub);
          if (listed[bit]) continue;
          listed[bit] = true;
          g_lists[size_t(type)][size_t(entry.sub)].push_back(a);
        }
      }
    }
    std::sort(others.begin(), others.end());
    for (int32_t b : others) {
      const uint64_t key = uint64_t(uint32_t(std::min(a, b))) << 32 | uint32_t(std::max(a, b));
      if (pairs.insert(key).second) g_pairs.push_back(CollisionPair{a, b, objectA, Object_Lookup(b)});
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

void CollisionPairs_Forget(int32_t objectIndex) {
  std::erase_if(g_pairs, [&](const CollisionPair& p) { return p.a == objectIndex || p.b == objectIndex; });
}

void ObjectLists_Clear() {
  for (auto& type : g_lists)
    for (auto& list : type) list.clear();
  g_pairs.clear();
}

void Event_Reset() {
  g_current = CurrentEvent{};
  g_depth = 0;
  ArgumentRelative = false;
  ObjectLists_Clear();
}
