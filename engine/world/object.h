// Objects: the resources instances are made from, with their event handlers per type indexed by
// sub-number, the parent chain through which events are inherited, and the two instance lists
// (own instances; own and descendants') that every object keeps. Read from the OBJT chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/game_code.h"
#include "engine/core/linked_list.h"

class CEvent;
class CObject;
class CInstance;
struct ChunkView;

constexpr int32_t kEventTypeCount = 12;  // event lists per object (the runner raises 0 to 10)
constexpr uint32_t kObjectSolid = 1;
constexpr uint32_t kObjectVisible = 2;
constexpr uint32_t kObjectPersistent = 4;

struct ShapePoint {
  float x;
  float y;
};

// One handler of an event type (null for an entry without actions).
struct EventEntry {
  int32_t sub;
  CEvent* event;
};
// The handlers of one event type in ascending sub-number. Only the subs that have an entry are
// kept: collision subs are object indices, and a list indexed by sub would grow with the number
// of objects for every object that collides with a late one.
struct EventList {
  std::vector<EventEntry> entries;
  // The handler of an entry for sub, or null.
  CEvent* Find(int32_t sub) const;
};

// The current-event globals (read by event_type, event_number, event_object, event_inherited).
struct CurrentEvent {
  int32_t object = -1;
  int32_t type = 0;
  int32_t number = 0;
};
// What an event puts in place around its handler and restores after it: the current event and
// the relative flag of the action built-ins, moved as one 16-byte block.
struct alignas(16) EventFrame {
  CurrentEvent current;
  bool relative = false;
  uint8_t unused[3] = {};  // named, so that a copy moves all 16 bytes at once
};
static_assert(sizeof(EventFrame) == 16);

// The handler an object answers an event with (its own or an ancestor's), kept until the object
// graph changes: the handler, the object that holds it, and the compiled function to call
// directly when the handler is compiled code. A change of the graph forgets every kept answer.
struct ResolvedEvent {
  // The frame the handler runs in: its holder (the object itself when none answers), the type
  // and sub, not relative. The holder is -1 until the answer is made.
  EventFrame frame;
  CEvent* event = nullptr;  // null: the object does not answer
  CompiledCodeFunction function = nullptr;
  bool Resolved() const { return frame.current.object >= 0; }
  int32_t holder() const { return frame.current.object; }
};
// A power of two, so that finding an answer by sub is one shift.
static_assert(sizeof(ResolvedEvent) == 32);
// What an object answers where it keeps nothing: not made yet.
inline constexpr ResolvedEvent kNoAnswerKept{};

namespace object_table {
// Objects by index (null where there is none) and the object-graph generation: every change of
// the graph (an object added, deleted or loaded, a parent set, handlers changed) bumps it, and
// what was computed under an older generation is computed again.
extern std::vector<CObject*> byIndex;
extern uint64_t generation;
}  // namespace object_table

class CObject {
 public:
  explicit CObject(int32_t index);
  virtual ~CObject();
  CObject(const CObject&) = delete;
  CObject& operator=(const CObject&) = delete;

  // Reads an object entry at an offset of the image; false when it does not fit. traceName (the
  // object's name) makes the trace names the handlers' code ids are checked against.
  bool LoadFromChunk(const ChunkView& chunk, size_t entry, int formatVersion, const char* traceName);
  bool PrepareEvents();

  CEvent* GetEvent(int32_t type, int32_t sub);
  // Through the parent chain, with the collision rule for the other object's ancestors;
  // foundIn receives the object whose handler it is.
  CEvent* FindEvent(int32_t type, int32_t sub, CObject** foundIn = nullptr);
  // FindEvent, answered from the cache while the object graph is unchanged. The answer stays
  // valid until the next resolution on this object or change of the graph: callers take what
  // they need from it at once.
  const ResolvedEvent& ResolveEvent(int32_t type, int32_t sub) {
    const ResolvedEvent& kept = KeptAnswer(type, sub);
    return kept.Resolved() ? kept : ResolveEventSlow(type, sub);
  }
  // The kept answer for (type, sub), which may not be made yet (see ResolvedEvent::Resolved).
  // Every object has a place for the first few subs of every type, so that the answer for one of
  // those that the code names as a constant (the step's events) is found without reading a count.
  const ResolvedEvent& KeptAnswer(int32_t type, int32_t sub) const {
    if (uint32_t(type) >= uint32_t(kEventTypeCount) ||
        (uint32_t(sub) >= kSubsAlwaysKept && uint32_t(sub) >= resolvedCount_[type]))
      return kNoAnswerKept;
    return resolvedData_[type][sub];
  }
  static constexpr uint32_t kSubsAlwaysKept = 3;
  // Forgets every kept answer (the object graph changed).
  void ForgetResolutions();
  bool HasEvent(int32_t type, int32_t sub);
  bool IsDescendantOf(int32_t index) {
    // The last question is kept for its generation: a walk of instances asks the same one of each.
    if (askedGeneration_ != object_table::generation || askedAncestor_ != index) AnswerIsDescendantOf(index);
    return askedAnswer_;
  }
  // This object and its ancestors through the parent indices, nearest first, each once (a loop
  // in the chain ends it); computed once per object-graph generation.
  const std::vector<CObject*>& Chain() {
    return chainGeneration_ == object_table::generation ? chain_ : ComputeChain();
  }
  // Sets the parent index and links the parent (none for a negative index).
  void SetParent(int32_t parentIndex);

  void AddInstance(CInstance* instance);
  void RemoveInstance(CInstance* instance);
  // The own instances as an array in list order (rebuilt when the list changed since), and the
  // count of changes of that list.
  const std::vector<CInstance*>& InstanceArray();
  uint64_t InstancesVersion() const { return instancesVersion_; }
  void SetName(const char* text);
  void SetNameOwned(char* text);
  void Clear();
  void ClearInstanceLists();

  uint32_t flags = kObjectVisible;
  int32_t sprite = -1;
  int32_t depth = 0;
  int32_t parentIndex = -1;
  int32_t mask = -1;
  char* name = nullptr;
  int32_t index;
  bool usesPhysics = false;
  bool sensor = false;
  int32_t shapeKind = 0;
  int32_t collisionGroup = 0;
  float density = 0, restitution = 0;
  float linearDamping = 0, angularDamping = 0;
  float friction = 0;
  bool awake = false;
  bool kinematic = false;
  int32_t shapePointCount = 0;
  ShapePoint* shapePoints = nullptr;
  CObject* parent = nullptr;
  EventList eventLists[kEventTypeCount];
  SLinkedList<CInstance> instances;
  SLinkedList<CInstance> instancesRecursive;  // own and every descendant's

 private:
  // This object's own handler when present (no argument check).
  CEvent* PresentEvent(int32_t type, int32_t sub) const;
  CEvent*& EventSlotForLoad(int32_t type, int32_t sub);
  const ResolvedEvent& ResolveEventSlow(int32_t type, int32_t sub);
  // IsDescendantOf worked out and kept as the last question asked.
  void AnswerIsDescendantOf(int32_t ancestorIndex);
  // Chain under a newer generation: the chain walked again.
  const std::vector<CObject*>& ComputeChain();

  std::vector<ResolvedEvent> resolved_[kEventTypeCount];  // by type, then sub (below kResolvedSubs)
  // Each type's list as a pointer and a count, so the hot path reads neither vector.
  ResolvedEvent* resolvedData_[kEventTypeCount] = {};
  uint32_t resolvedCount_[kEventTypeCount] = {};
  ResolvedEvent uncached_;                                 // the last answer for a sub not kept
  uint64_t chainGeneration_ = 0;
  uint64_t askedGeneration_ = 0;  // generations start at 1: nothing asked yet
  int32_t askedAncestor_ = 0;
  bool askedAnswer_ = false;
  std::vector<CObject*> chain_;
  std::vector<CInstance*> instanceArray_;
  uint64_t instancesVersion_ = 0;
  uint64_t arrayVersion_ = 0;
};

void Object_Init();
bool Object_Load(const ChunkView& chunk);
bool Object_Prepare();
void Object_LinkParents();
inline CObject* Object_Lookup(int32_t index) {
  return uint32_t(index) < object_table::byIndex.size() ? object_table::byIndex[size_t(index)] : nullptr;
}
inline bool Object_Exists(int32_t index) { return Object_Lookup(index) != nullptr; }
const char* Object_GetName(int32_t index);
int32_t Object_Find(const char* name);
int32_t Object_Count();
int32_t Object_Add();
// The object-graph generation (see object_table).
inline uint64_t Object_Generation() { return object_table::generation; }
// Marks the object graph changed (handlers added or cleared outside the loader).
void Object_GraphChanged();
bool Object_Delete(int32_t index);
void Object_ClearAllInstanceLists();
void Object_Free();

// Registers the OBJT reader and the object prepare step with the game data loader.
void Object_Register();
