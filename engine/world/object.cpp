// Objects: the object table, the OBJT reader, event lookup through the parent chain and the
// instance lists of each object.
#include "engine/world/object.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/code.h"
#include "engine/core/console.h"
#include "engine/core/data_image.h"
#include "engine/core/dispatch_epoch.h"
#include "engine/core/memory_manager.h"
#include "engine/core/object_registry.h"
#include "engine/core/runtime_error.h"
#include "engine/core/text.h"
#include "engine/world/event_dispatch.h"
#include "engine/world/game_data.h"
#include "engine/world/header_chunk.h"
#include "engine/world/instance.h"

namespace {

// Constants ------------------------------------------------------------------
constexpr int32_t kResolvedSubs = 256;       // subs whose resolution an object keeps
constexpr int32_t kMaxObjectIndex = 100000;  // object indices and collision subs lie below this
constexpr int kPhysicsVersion = 6;
constexpr int kFrictionVersion = 9;
constexpr float kDefaultFriction = 0.2f;

// Module state ---------------------------------------------------------------
int32_t g_count = 0;  // the object table itself is object_table::byIndex
// Objects deleted while an event ran: out of the table, freed once no event runs.
std::vector<CObject*> g_deleted;
// Some object has kept an answer since the object graph last changed.
bool g_answersKept = false;

// Helpers --------------------------------------------------------------------

std::vector<CObject*>& Table() { return object_table::byIndex; }

// Every existing object, in ascending index.
template <class Visit>
void ForEachObject(Visit visit) {
  for (CObject* object : Table())
    if (object) visit(object);
}

void FreeDeletedObjects() {
  for (CObject* object : g_deleted) delete object;
  g_deleted.clear();
}

// No instance keeps pointing at the object (every object when null), wherever the instance is
// (active, deactivated, in a kept room or carried).
void ForgetInstancePointers(const CObject* object) {
  for (int32_t i = 0; i < GlobalObjectList_Capacity(); ++i) {
    QXObjectBase* entry = GlobalObjectList_Get(i);
    if (!entry || entry->object_kind != QXObjectBase::kInstance) continue;
    auto* instance = static_cast<CInstance*>(entry);
    if (!object || instance->object == object) instance->object = nullptr;
    if (!object || instance->pending_object == object) instance->pending_object = nullptr;
  }
}

// Every object goes, and with them the lists, pairs and instance pointers that point at them.
void DeleteAllObjects() {
  ForgetInstancePointers(nullptr);
  ObjectLists_Clear();
  FreeDeletedObjects();
  for (CObject*& object : Table()) {
    delete object;
    object = nullptr;
  }
  Table().clear();
  Object_GraphChanged();
}

bool ValidEventArguments(int32_t type, int32_t sub) {
  if (type >= 0 && type < kEventTypeCount && sub >= 0) return true;
  ReportError("Invalid event argument", true);
  return false;
}

CObject* ParentByPointer(CObject* object) { return object->parent; }

// Walks an object and its ancestors, each once: damaged data or a run-time parent change can
// make the chain a loop, which must neither hang a walk nor list an instance twice. Stops when
// visit returns true; gives the object it stopped at.
template <class Next, class Visit>
CObject* WalkChain(CObject* first, Next next, Visit visit) {
  int32_t depth = 0;
  for (CObject* o = first; o; o = next(o), ++depth) {
    CObject* earlier = first;
    for (int32_t k = 0; k < depth; ++k, earlier = next(earlier))
      if (earlier == o) return nullptr;
    if (visit(o)) return o;
  }
  return nullptr;
}

// A sprite word: the high flag bit is dropped when bits 28 to 30 are clear (-1 stays -1).
int32_t SpriteIndexFromWord(uint32_t word) {
  return (word & 0x70000000u) == 0 ? int32_t(word & 0x7FFFFFFFu) : int32_t(word);
}

}  // namespace

// CObject ----------------------------------------------------------------------------

CObject::CObject(int32_t index0) : index(index0) { ForgetResolutions(); }

CObject::~CObject() { Clear(); }

void CObject::Clear() {
  MemoryManager::Free(name);
  name = nullptr;
  for (EventList& list : eventLists) {
    for (EventEntry& entry : list.entries) delete entry.event;
    list = EventList{};
  }
  MemoryManager::Free(shapePoints);
  shapePoints = nullptr;
  shapePointCount = 0;
  ClearInstanceLists();
  flags = kObjectVisible;
  sprite = -1;
  depth = 0;
  parentIndex = -1;
  mask = -1;
  usesPhysics = sensor = awake = kinematic = false;
  shapeKind = collisionGroup = 0;
  density = restitution = linearDamping = angularDamping = friction = 0;
  parent = nullptr;
  Object_GraphChanged();
}

void CObject::ClearInstanceLists() {
  instances.Clear(false);
  instancesRecursive.Clear(false);
  ++instancesVersion_;
}

CEvent* EventList::Find(int32_t sub) const {
  auto at = std::lower_bound(entries.begin(), entries.end(), sub,
                             [](const EventEntry& e, int32_t s) { return e.sub < s; });
  return at != entries.end() && at->sub == sub ? at->event : nullptr;
}

CEvent*& CObject::EventSlotForLoad(int32_t type, int32_t sub) {
  std::vector<EventEntry>& entries = eventLists[type].entries;
  // Entries come in ascending order in the data: the common case appends.
  auto at = !entries.empty() && entries.back().sub < sub
                ? entries.end()
                : std::lower_bound(entries.begin(), entries.end(), sub,
                                   [](const EventEntry& e, int32_t s) { return e.sub < s; });
  if (at == entries.end() || at->sub != sub) at = entries.insert(at, EventEntry{sub, nullptr});
  return at->event;
}

bool CObject::LoadFromChunk(const ChunkView& chunk, size_t entry, int formatVersion, const char* traceName) {
  Clear();
  const DataImage& image = chunk.image;
  ImageCursor in(image, entry, image.Size());
  in.Skip(4);  // the name, read by the caller
  sprite = SpriteIndexFromWord(in.U32());
  if (in.U32()) flags |= kObjectVisible; else flags &= ~kObjectVisible;
  if (in.U32()) flags |= kObjectSolid;
  depth = in.S32();
  if (in.U32()) flags |= kObjectPersistent;
  parentIndex = in.S32();
  mask = in.S32();
  if (formatVersion >= kPhysicsVersion) {
    usesPhysics = in.U32() != 0;
    sensor = in.U32() != 0;
    shapeKind = in.S32();
    auto real = [&in] {
      const uint32_t bits = in.U32();
      float f;
      std::memcpy(&f, &bits, sizeof f);
      return f;
    };
    density = real();
    restitution = real();
    collisionGroup = in.S32();
    linearDamping = real();
    angularDamping = real();
    const uint32_t points = in.U32();
    if (formatVersion >= kFrictionVersion) {
      friction = real();
      awake = in.U32() != 0;
      kinematic = in.U32() != 0;
    } else {
      friction = kDefaultFriction;
      awake = true;
      kinematic = false;
    }
    if (!in.Ok() || !in.Fits(points, 8)) return false;
    shapePointCount = int32_t(points);
    if (points) {
      shapePoints = static_cast<ShapePoint*>(MEM_ALLOC(sizeof(ShapePoint) * points, true));
      for (uint32_t i = 0; i < points; ++i) {
        shapePoints[i].x = real();
        shapePoints[i].y = real();
      }
    }
  }
  const uint32_t types = in.U32();
  if (!in.Ok() || !in.Fits(types, 4)) return false;
  // An object holds twelve event lists; lists of further types could never be raised.
  const uint32_t kept = types < uint32_t(kEventTypeCount) ? types : uint32_t(kEventTypeCount);
  for (uint32_t type = 0; type < kept; ++type) {
    ImageCursor list(image, in.U32(), image.Size());
    const uint32_t entries = list.U32();
    if (!list.Ok() || !list.Fits(entries, 4)) return false;
    for (uint32_t e = 0; e < entries; ++e) {
      ImageCursor event(image, list.U32(), image.Size());
      const int32_t sub = event.S32();
      const uint32_t actions = event.U32();
      if (!event.Ok() || !event.Fits(actions, 4) || sub < 0 || sub >= kMaxObjectIndex) return false;
      CEvent*& slot = EventSlotForLoad(int32_t(type), sub);
      if (!slot) slot = new CEvent();
      // The handler is made from the first action only.
      if (actions == 0) continue;
      if (!slot->LoadFromChunk(chunk, event.U32())) return false;
      if (slot->code) Code_NoteOwner(slot->code->index, Code_ObjectEventTraceName(traceName, int(type), sub));
    }
  }
  return in.Ok();
}

bool CObject::PrepareEvents() {
  CurrentEvent& current = Event_Current();
  for (int32_t type = 0; type < kEventTypeCount; ++type) {
    for (const EventEntry& entry : eventLists[type].entries) {
      current.type = type;
      current.number = entry.sub;
      if (entry.event && !entry.event->Prepare()) return false;
    }
  }
  return true;
}

CEvent* CObject::PresentEvent(int32_t type, int32_t sub) const {
  CEvent* event = eventLists[type].Find(sub);
  return event && event->HasCode() ? event : nullptr;
}

CEvent* CObject::GetEvent(int32_t type, int32_t sub) {
  return ValidEventArguments(type, sub) ? PresentEvent(type, sub) : nullptr;
}

const std::vector<CObject*>& CObject::ComputeChain() {
  chain_.clear();
  // Damaged data or a run-time parent change can make the chain a loop, which must neither hang
  // a walk nor list an instance twice: the chain ends at the first object seen before.
  for (CObject* o = this; o && std::find(chain_.begin(), chain_.end(), o) == chain_.end();
       o = o->parentIndex >= 0 ? Object_Lookup(o->parentIndex) : nullptr)
    chain_.push_back(o);
  chainGeneration_ = object_table::generation;
  return chain_;
}

void CObject::SetParent(int32_t newParent) {
  parentIndex = newParent;
  parent = newParent >= 0 ? Object_Lookup(newParent) : nullptr;
  Object_GraphChanged();
}

CEvent* CObject::FindEvent(int32_t type, int32_t sub, CObject** foundIn) {
  if (foundIn) *foundIn = nullptr;
  if (!ValidEventArguments(type, sub)) return nullptr;
  const std::vector<CObject*>& chain = Chain();
  auto lookFor = [&](int32_t s) -> CEvent* {
    for (CObject* o : chain) {
      if (CEvent* event = o->PresentEvent(type, s)) {
        if (foundIn) *foundIn = o;
        return event;
      }
    }
    return nullptr;
  };
  if (CEvent* found = lookFor(sub); found || type != kEventCollision) return found;
  // A collision handler written against an ancestor of the other object applies to it too.
  CObject* other = Object_Lookup(sub);
  if (!other) return nullptr;
  const std::vector<CObject*>& ancestors = other->Chain();
  for (size_t k = 1; k < ancestors.size(); ++k)
    if (CEvent* found = lookFor(ancestors[k]->index)) return found;
  return nullptr;
}

const ResolvedEvent& CObject::ResolveEventSlow(int32_t type, int32_t sub) {
  ResolvedEvent r;
  CObject* holder = nullptr;
  r.event = FindEvent(type, sub, &holder);
  r.frame.current = CurrentEvent{holder ? holder->index : index, type, sub};
  // Compiled handlers are called directly; anything else goes through the code runner.
  if (r.event && r.event->code && r.event->code->compiledEntry &&
      (r.event->code->kind == CCode::kCode || r.event->code->kind == CCode::kScriptCode))
    r.function = r.event->code->compiledEntry->code;
  if (type < 0 || type >= kEventTypeCount || sub < 0 || sub >= kResolvedSubs) {
    uncached_ = r;
    return uncached_;
  }
  std::vector<ResolvedEvent>& list = resolved_[type];
  g_answersKept = true;
  if (size_t(sub) >= list.size()) {
    list.resize(size_t(sub) + 1);
    resolvedData_[type] = list.data();
    resolvedCount_[type] = uint32_t(list.size());
  }
  list[size_t(sub)] = r;
  return list[size_t(sub)];
}

void CObject::ForgetResolutions() {
  for (int32_t type = 0; type < kEventTypeCount; ++type) {
    // The places of the first subs stay, none of them made.
    resolved_[type].assign(kSubsAlwaysKept, ResolvedEvent{});
    resolvedData_[type] = resolved_[type].data();
    resolvedCount_[type] = uint32_t(resolved_[type].size());
  }
}

bool CObject::HasEvent(int32_t type, int32_t sub) {
  if (type < 0 || type >= kEventTypeCount || sub < 0) return false;
  for (CObject* o : Chain())
    if (o->PresentEvent(type, sub)) return true;
  return false;
}

namespace {

bool DescendsFrom(const CObject& object, const std::vector<CObject*>& chain, int32_t ancestorIndex) {
  for (size_t k = 1; k < chain.size(); ++k)
    if (chain[k]->index == ancestorIndex) return true;
  // A loop through this object makes it its own ancestor, which the chain (ending at the first
  // repeat) leaves out.
  if (ancestorIndex != object.index) return false;
  for (size_t k = 1; k < chain.size(); ++k)
    if (chain[k]->parentIndex == object.index) return true;
  return false;
}

}  // namespace

void CObject::AnswerIsDescendantOf(int32_t ancestorIndex) {
  askedAnswer_ = DescendsFrom(*this, Chain(), ancestorIndex);
  askedAncestor_ = ancestorIndex;
  askedGeneration_ = object_table::generation;
}

void CObject::AddInstance(CInstance* instance) {
  instances.AddTail(instance);
  DispatchEpoch_Advance();
  Instance_LivenessChanged();
  // An array that was up to date stays so by appending.
  if (arrayVersion_ == instancesVersion_++) {
    instanceArray_.push_back(instance);
    arrayVersion_ = instancesVersion_;
  }
  WalkChain(this, ParentByPointer, [&](CObject* o) {
    o->instancesRecursive.AddTail(instance);
    return false;
  });
}

void CObject::RemoveInstance(CInstance* instance) {
  instances.Remove(instance);
  ++instancesVersion_;
  DispatchEpoch_Advance();
  Instance_LivenessChanged();
  WalkChain(this, ParentByPointer, [&](CObject* o) {
    o->instancesRecursive.Remove(instance);
    return false;
  });
}

const std::vector<CInstance*>& CObject::InstanceArray() {
  if (arrayVersion_ == instancesVersion_) return instanceArray_;
  instanceArray_.clear();
  for (CInstance* instance : instances) instanceArray_.push_back(instance);
  arrayVersion_ = instancesVersion_;
  return instanceArray_;
}

void CObject::SetName(const char* text) {
  MemoryManager::Free(name);
  name = text && *text ? StringDuplicate(text) : nullptr;
}

void CObject::SetNameOwned(char* text) {
  MemoryManager::Free(name);
  name = text;
}

// Object table ---------------------------------------------------------------------------

namespace object_table {
std::vector<CObject*> byIndex;
uint64_t generation = 1;
}  // namespace object_table

void Object_GraphChanged() {
  ++object_table::generation;
  DispatchEpoch_Advance();
  if (!g_answersKept) return;
  g_answersKept = false;
  for (CObject* object : Table())
    if (object) object->ForgetResolutions();
}

void Object_Init() {
  DeleteAllObjects();
  g_count = 0;
}

bool Object_Load(const ChunkView& chunk) {
  ImageCursor in = chunk.Cursor();
  const uint32_t count = in.U32();
  if (!in.Ok() || !in.Fits(count, 4) || count > uint32_t(kMaxObjectIndex))
    return GameData_ChunkError(chunk, "its object count does not fit in the chunk");
  g_count = int32_t(count);
  if (Table().size() < count) Table().resize(count, nullptr);
  const int version = Header().formatVersion;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entry = in.U32();
    if (entry == 0) continue;
    ImageCursor head(chunk.image, entry, chunk.image.Size());
    const char* name = head.Text();
    auto* object = new CObject(int32_t(i));
    if (!head.Ok() || !object->LoadFromChunk(chunk, entry, version, name)) {
      delete object;
      char what[96];
      std::snprintf(what, sizeof what, "object %u or one of its events lies outside the data", i);
      return GameData_ChunkError(chunk, what);
    }
    object->SetName(name);
    delete Table()[i];
    Table()[i] = object;
  }
  Object_LinkParents();
  return true;
}

bool Object_Prepare() {
  RunnerConsole.Output("Preparing %d objects:\n", g_count);
  // The object and event being prepared stand as the current event for error reports.
  const CurrentEvent saved = Event_Current();
  bool prepared = true;
  for (CObject* object : Table()) {
    if (!object) continue;
    RunnerConsole.Output("\tObjects %d: %s\n", object->index, object->name ? object->name : "");
    Event_Current().object = object->index;
    if (!object->PrepareEvents()) {
      prepared = false;
      break;
    }
  }
  Event_Current() = saved;
  if (!prepared) return false;
  Object_LinkParents();
  return true;
}

void Object_LinkParents() {
  ForEachObject([](CObject* object) {
    if (object->parentIndex < 0 || object->parentIndex >= kMaxObjectIndex) return;
    if (CObject* parent = Object_Lookup(object->parentIndex)) object->parent = parent;
  });
  Object_GraphChanged();
}

const char* Object_GetName(int32_t index) {
  const CObject* object = Object_Lookup(index);
  return object && object->name ? object->name : (object ? "" : "<undefined>");
}

int32_t Object_Find(const char* name) {
  if (!name) return -1;
  for (CObject* object : Table())
    if (object && object->name && std::strcmp(object->name, name) == 0) return object->index;
  return -1;
}

int32_t Object_Count() { return g_count; }

int32_t Object_Add() {
  const int32_t index = g_count;
  auto* object = new CObject(index);
  char name[32];
  std::snprintf(name, sizeof name, "__newobject%d", index);
  object->SetName(name);
  if (Table().size() <= size_t(index)) Table().resize(size_t(index) + 1, nullptr);
  delete Table()[size_t(index)];
  Table()[size_t(index)] = object;
  ++g_count;
  Object_GraphChanged();
  return index;
}

bool Object_Delete(int32_t index) {
  CObject* object = Object_Lookup(index);
  if (!object) return true;
  // Its ancestors stop listing the instances they listed through it (its own and its
  // descendants'), since the chain through it is cut.
  std::vector<CInstance*> listed;
  for (CInstance* instance : object->instancesRecursive) listed.push_back(instance);
  for (CInstance* instance : listed)
    WalkChain(object->parent, ParentByPointer, [&](CObject* o) {
      o->instancesRecursive.Remove(instance);
      return false;
    });
  // No instance and no child keeps pointing at it.
  ForgetInstancePointers(object);
  ForEachObject([&](CObject* other) {
    if (other->parent == object) other->parent = nullptr;
  });
  CollisionPairs_Forget(index);
  Table()[size_t(index)] = nullptr;
  object->ForgetResolutions();
  Object_GraphChanged();
  // A handler deleting an object may run inside a walk over that object's instance list: the
  // memory waits until no event runs.
  if (Event_Depth() > 0) {
    g_deleted.push_back(object);
    return true;
  }
  FreeDeletedObjects();
  delete object;
  return true;
}

void Object_ClearAllInstanceLists() {
  ForEachObject([](CObject* object) { object->ClearInstanceLists(); });
}

void Object_Free() {
  DeleteAllObjects();
  g_count = 0;
}

void Object_Register() {
  GameData_RegisterChunkReader("OBJT", Object_Load, Object_Init);
  GameData_SetPrepareStep(PrepareStep::Objects, Object_Prepare);
}
