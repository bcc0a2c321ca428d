// Event dispatch: finds the handler of an event for an object through its parent chain, runs it
// with self and other while keeping the current-event globals, guards against runaway nesting,
// filters events while a room change is pending, and keeps the per-event object lists through
// which the step phases find the objects that can react.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/code.h"
#include "engine/core/dispatch_epoch.h"
#include "engine/core/game_code.h"
#include "engine/core/runtime_error.h"
#include "engine/world/instance.h"
#include "engine/world/main_loop.h"
#include "engine/world/object.h"

class CCode;
class CInstance;
class CObject;
struct ChunkView;

// Event types
constexpr int32_t kEventCreate = 0;
constexpr int32_t kEventDestroy = 1;
constexpr int32_t kEventAlarm = 2;
constexpr int32_t kEventStep = 3;
constexpr int32_t kEventCollision = 4;
constexpr int32_t kEventKeyboard = 5;
constexpr int32_t kEventMouse = 6;
constexpr int32_t kEventOther = 7;
constexpr int32_t kEventDraw = 8;
constexpr int32_t kEventKeyPress = 9;
constexpr int32_t kEventKeyRelease = 10;
constexpr int32_t kEventTimelineMoment = 100000;  // the current event type while a moment runs

constexpr int32_t kMaxEventDepth = 32;
constexpr int32_t kEventListSubCount = 256;  // subs per type of the per-event object lists

// One event handler: the code object of its first action.
class CEvent {
 public:
  CEvent() = default;
  virtual ~CEvent();
  CEvent(const CEvent&) = delete;
  CEvent& operator=(const CEvent&) = delete;

  // The action record at an offset of the image: its ninth word is the code id (a code object is
  // made only when the game has code). False when the record does not fit in the image.
  bool LoadFromChunk(const ChunkView& chunk, size_t action);
  bool Prepare() { return true; }
  void Clear() {}
  bool Execute(CInstance* self, CInstance* other);
  // Present: the handler has code (its name is set exactly when the code object is made).
  bool HasCode() const { return name != nullptr; }

  CCode* code = nullptr;
  char* name = nullptr;
};

// The current-event globals (CurrentEvent, in object.h) and the relative flag of the action
// built-ins (cleared around every handler), which live in the running event's frame (see
// EventFrame): a nested event has its own, and the caller's is as it left it when it returns.
CurrentEvent& Event_Current();
bool& Event_Relative();
// The running event's relative flag, read and written as a flag (ArgumentRelative = true).
struct RelativeFlag {
  operator bool() const { return Event_Relative(); }
  const RelativeFlag& operator=(bool value) const {
    Event_Relative() = value;
    return *this;
  }
};
inline constexpr RelativeFlag ArgumentRelative{};
// The current event type while a shader's failed compilation is reported, and that shader.
constexpr int32_t kEventShaderCompilation = -1;
struct ShaderErrorContext {
  const char* name = "";
  bool fragment = false;
};
ShaderErrorContext& Event_ShaderContext();
int32_t Event_Depth();

CEvent* FindObjectEvent(int32_t objectIndex, int32_t type, int32_t sub, int32_t* foundObject);
bool Perform_Event(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t sub);
// Behind the room-change filter.
bool Perform_Event_Object(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t sub);

namespace event_frames {
// One frame (current event and relative flag) per nesting level, the outermost first, and the
// running event's: an event puts its frame on the next level and returns to the caller's by
// moving the pointer back, so nothing is copied back and the depth is the pointer's distance
// from the outermost frame. Here for the inline path below; only the dispatcher moves them.
extern EventFrame levels[kMaxEventDepth + 1];
extern EventFrame* top;
constexpr EventFrame* kDeepest = levels + kMaxEventDepth;  // no deeper level is left

// Perform_Event_Self's full path, for anything the inline one does not do.
bool PerformSelfSlow(CInstance* self, CInstance* other, int32_t type, int32_t sub);

// The common case of every entry: the object has kept its answer and it is compiled code, the
// nesting guard is not near and code runs. Anything else is left to slow(), the entry's full
// path, reached by a tail call with the entry's own arguments. Nothing but the caller's level
// is live across the handler call.
template <class Slow>
[[gnu::always_inline]] inline bool PerformFast(CInstance* self, CInstance* other, const CObject* object, int32_t type,
                                               int32_t sub, Slow slow) {
  const ResolvedEvent& handler = object->KeptAnswer(type, sub);
  const CompiledCodeFunction function = handler.function;  // set only with a handler
  if (!function) [[unlikely]] {
    if (!handler.event && handler.Resolved()) return false;
    return slow();
  }
  EventFrame* const caller = top;
  // One test of both (a plain or, so that no branch stands between them).
  if ((caller == kDeepest) | !CodeExecutionEnabled) [[unlikely]]
    return slow();
  caller[1] = handler.frame;
  top = caller + 1;
  ErrorPending = false;
  function(self, other);
  top = caller;
  return true;
}
}  // namespace event_frames

inline bool Perform_Event_Self(CInstance* self, CInstance* other, int32_t type, int32_t sub) {
  if (!self) return false;
  // Without the object pointer (the object was deleted) the full path looks the index up.
  const CObject* object = self->object;
  if (!object || MainLoop().roomRequest != kRoomRequestNone) [[unlikely]]
    return event_frames::PerformSelfSlow(self, other, type, sub);
  return event_frames::PerformFast(self, other, object, type, sub,
                                   [&] { return event_frames::PerformSelfSlow(self, other, type, sub); });
}
void Perform_Event_All(int32_t type, int32_t sub);
// One event performed on a sequence of instances, each as its own other, as Perform_Event_Self
// would (the step phases, drawing): the handler is resolved, and the current-event globals, the
// depth and the relative flag are set, once for each run of instances of one object; nested
// events save and restore their own as always. A pending room change, a handler that is not
// compiled code, code switched off or a change of the object graph takes the full path.
class EventRun {
 public:
  EventRun(int32_t type, int32_t sub);
  ~EventRun();
  EventRun(const EventRun&) = delete;
  EventRun& operator=(const EventRun&) = delete;

  void Perform(CInstance* self) {
    // A run holds an epoch only while its frame is in place, code runs and no room change is
    // pending, and the epoch moves with each of those and with the graph (see Prepare).
    if (self->object_index == objectIndex_ && DispatchEpoch() == epoch_) [[likely]] {
      Call(self);
      return;
    }
    PerformSlow(self);
  }

  // What performs the event on an instance of the object a run is ready for, as Perform would:
  // kept by a walk in its own variables while the dispatch epoch stands.
  struct DirectCall {
    CompiledCodeFunction function;
    EventFrame* level;
    void operator()(CInstance* self) const {
      level->relative = false;
      ErrorPending = false;
      function(self, self);
    }
  };
  // For a walk of one object's instances: true when Perform last put the handler's frame in place
  // for the object, so that Direct() performs the event on an instance of that object
  // (object_index equal to it) for as long as the dispatch epoch stays where it is now. A run
  // resolves the handler only for an instance it performs on, as single events do.
  bool Ready(int32_t objectIndex) const { return objectIndex == objectIndex_ && DispatchEpoch() == epoch_; }
  DirectCall Direct() const { return {function_, level_}; }

 private:
  void Target(int32_t objectIndex);
  void Enter();
  void Leave();
  bool Prepare(int32_t objectIndex);
  void PerformSlow(CInstance* self);
  // As CEvent::Execute and Code_Execute do around each handler (a run is ready only while code
  // runs).
  void Call(CInstance* self) { Direct()(self); }

  int32_t type_, sub_;
  int32_t objectIndex_ = -1;  // the object the handler was resolved for
  uint64_t epoch_ = 0;  // the dispatch epoch while a handler's frame is in place; 0 (no epoch) else
  CompiledCodeFunction function_ = nullptr;  // null: the full path
  EventFrame frame_;  // the frame the handler runs in
  EventFrame* level_ = nullptr;  // where the run's frame is in place (null: not entered)
};

// True when an event of this type may run on the instance now (always while no room change is
// pending).
bool Event_PassesRoomChangeFilter(const CInstance* instance, int32_t type);

// Per-event object lists (types 0 to 10, subs 0 to 255) and collision pairs.
struct CollisionPair {
  int32_t a;
  int32_t b;
  CObject* objectA;
  CObject* objectB;
};
void ObjectLists_Rebuild();
// The object indices that answer (type, sub), ascending; count 0 outside the built lists.
const int32_t* ObjectList_Get(int32_t type, int32_t sub, int32_t* count);
const CollisionPair* CollisionPairs_Get(int32_t* count);
// An object is deleted: the pairs that name it go.
void CollisionPairs_Forget(int32_t objectIndex);
// The objects are freed: every list and pair goes until the next rebuild.
void ObjectLists_Clear();

// Test hook: globals, depth and lists back to their start state.
void Event_Reset();
