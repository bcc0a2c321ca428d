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
// The frames of the nesting levels are event_frames::levels and top (declared in the header).
std::array<std::array<std::vector<int32_t>, kEventListSubCount>, kListedTypes> g_lists;
std::vector<CollisionPair> g_pairs;

}  // namespace

namespace event_frames {
constinit EventFrame levels[kMaxEventDepth + 1] = {};
constinit EventFrame* top = levels;
}  // namespace event_frames

using event_frames::kDeepest;
using event_frames::levels;
using event_frames::top;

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
  bool& relative = top->relative;
  const bool savedRelative = relative;
  relative = false;
  Value result = Value::MakeUndefined();
  const bool ok = Code_ExecuteChecked(self, other, code, &result, 0);
  result.SetUndefined();
  relative = savedRelative;
  return ok;
}

// Performing -------------------------------------------------------------------------

CurrentEvent& Event_Current() { return top->current; }
bool& Event_Relative() { return top->relative; }
ShaderErrorContext& Event_ShaderContext() {
  static ShaderErrorContext context;
  return context;
}
int32_t Event_Depth() { return int32_t(top - levels); }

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

// The full path: resolves the handler when the object keeps no answer, reports runaway
// nesting, and runs handlers that are not compiled code through the code runner.
[[gnu::noinline]] bool PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t sub) {
  CObject* object = Object_Lookup(objectIndex);
  if (!object) return false;
  const ResolvedEvent& handler = object->ResolveEvent(type, sub);
  CEvent* const event = handler.event;
  if (!event) return false;
  const CompiledCodeFunction function = handler.function;
  const EventFrame frame = handler.frame;
  EventFrame* const caller = top;
  if (caller == kDeepest) {
    ReportError("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting", true);
    return false;
  }
  bool result = true;
  if (!function) {
    caller[1] = frame;
    top = caller + 1;
    result = event->Execute(self, other);
  } else if (CodeExecutionEnabled) {
    caller[1] = frame;
    top = caller + 1;
    ErrorPending = false;
    function(self, other);
  }
  top = caller;
  return result;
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

bool event_frames::PerformSelfSlow(CInstance* self, CInstance* other, int32_t type, int32_t sub) {
  if (!PassesRoomChangeFilter(self, type)) return false;
  return PerformEvent(self, other, self->object_index, type, sub);
}

bool Perform_Event(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t sub) {
  const CObject* object = Object_Lookup(objectIndex);
  if (!object) return false;
  return event_frames::PerformFast(self, other, object, type, sub,
                                   [&] { return PerformEvent(self, other, objectIndex, type, sub); });
}

bool Event_PassesRoomChangeFilter(const CInstance* instance, int32_t type) {
  if (MainLoop().roomRequest == kRoomRequestNone) return true;
  const bool kept = (instance && instance->persistent) || Room_CurrentPersistent();
  return kept && (type == kEventCreate || type == kEventDestroy || type == kEventAlarm || type == kEventOther);
}

bool Perform_Event_Object(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t sub) {
  if (MainLoop().roomRequest != kRoomRequestNone) return PerformFiltered(self, other, objectIndex, type, sub);
  return Perform_Event(self, other, objectIndex, type, sub);
}

// A run ------------------------------------------------------------------------------

EventRun::EventRun(int32_t type, int32_t sub) : type_(type), sub_(sub) {}

EventRun::~EventRun() {
  if (level_) Leave();
}

void EventRun::Target(int32_t objectIndex) {
  objectIndex_ = objectIndex;
  function_ = nullptr;
  CObject* object = Object_Lookup(objectIndex);
  if (!object) return;
  const ResolvedEvent& handler = object->ResolveEvent(type_, sub_);
  if (!handler.event || !handler.function) return;
  function_ = handler.function;
  frame_ = handler.frame;
}

void EventRun::Enter() {
  top[1] = frame_;
  level_ = ++top;
}

void EventRun::Leave() {
  top = level_ - 1;
  level_ = nullptr;
}

bool EventRun::Prepare(int32_t objectIndex) {
  if (level_) Leave();
  epoch_ = 0;  // set again only with the frame put back in place
  // Without code running the full path runs nothing, as the direct call would.
  if (MainLoop().roomRequest != kRoomRequestNone || top == kDeepest || !CodeExecutionEnabled) return false;
  Target(objectIndex);
  if (!function_) return false;
  Enter();
  epoch_ = DispatchEpoch();
  return true;
}

void EventRun::PerformSlow(CInstance* self) {
  if (Prepare(self->object_index)) {
    Call(self);
    return;
  }
  Perform_Event_Self(self, self, type_, sub_);
}

void Perform_Event_All(int32_t type, int32_t sub) {
  if (MainLoop().roomRequest != kRoomRequestNone || !Room_Current()) return;
  CInstance* next = nullptr;
  for (CInstance* instance = Room_FirstActive(); instance; instance = next) {
    next = instance->next_instance;
    if (!instance->Live() || !PassesRoomChangeFilter(instance, type)) continue;
    const CObject* object = InstanceObject(instance);
    if (!object) continue;
    event_frames::PerformFast(instance, instance, object, type, sub,
                     [&] { return PerformEvent(instance, instance, instance->object_index, type, sub); });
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
  top = levels;
  *top = EventFrame{};
  ObjectLists_Clear();
}
