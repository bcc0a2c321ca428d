// The test game of the world-model tests.
#include "tests/world/world_model_fixture.h"

#include <array>
#include <cstdio>

#include "engine/core/seams/world_services.h"
#include "engine/world/room.h"
#include "engine/world/timeline.h"

// Builds the test game the world-model tests share. kHandlers pairs each code id with a C++
// handler that records what ran into the static log, and BuildDescriptor turns those rows into the
// compiled code table. SetUp resets the engine's services and fills objects_ and scripts_; tests
// may change them before BuildAndLoad writes them with datapack, installs the descriptor, loads
// and prepares the game. SetRoom and NoRoom feed a current-room link from file-level state. Make
// and Free add and remove instances in the id table as a room would.
std::vector<std::string> WorldModelTest::log;
int WorldModelTest::recursionRuns = 0;
std::function<void(const char*, CInstance*, CInstance*)> WorldModelTest::hook;

namespace {

// A null instance prints as "none", so handlers can log a missing other.
std::string Id(const CInstance* instance) { return instance ? std::to_string(instance->id) : "none"; }

void Record(const std::string& line) { WorldModelTest::log.push_back(line); }

// Adds up every argument as a real number, but logs only the argument count. The sum is left in
// result.
Value& ScriptSum(CInstance*, CInstance*, Value& result, int argc, Value** args) {
  double sum = 0;
  for (int i = 0; i < argc; ++i) sum += Value_ToReal(args[i]);
  Record("sum argc=" + std::to_string(argc));
  result.SetReal(sum);
  return result;
}
// Logs the event it runs under (object, type, number), so tests can tell how a handler was
// reached; a timeline moment, for example, shows type=100000 and the moment's time.
void ParentStep(CInstance* self, CInstance* other) {
  const CurrentEvent& e = Event_Current();
  Record("parent_step self=" + Id(self) + " other=" + Id(other) + " object=" + std::to_string(e.object) +
         " type=" + std::to_string(e.type) + " number=" + std::to_string(e.number));
}
void ChildCreate(CInstance* self, CInstance*) { Record("child_create self=" + Id(self)); }
void OtherHitsParent(CInstance* self, CInstance* other) {
  const CurrentEvent& e = Event_Current();
  Record("hit self=" + Id(self) + " other=" + Id(other) + " object=" + std::to_string(e.object) +
         " number=" + std::to_string(e.number));
}
void OtherUserEvent(CInstance* self, CInstance* other) {
  ++WorldModelTest::recursionRuns;
  // Dispatches its own user event 10 to itself again on every run, and recursionRuns counts each
  // of those nested runs.
  Perform_Event(self, other, self->object_index, kEventOther, 10);
}
void OtherAlarm(CInstance* self, CInstance*) { Record("alarm self=" + Id(self)); }
void OtherStep(CInstance* self, CInstance*) {
  // The flag is logged before the handler sets it, so the log shows the value the handler was
  // entered with.
  Record("other_step self=" + Id(self) + " relative=" + (ArgumentRelative ? "1" : "0"));
  ArgumentRelative = true;  // the dispatcher restores the caller's flag
}

void Hook(const char* event, CInstance* self, CInstance* other) {
  // The line is logged before the test's hook runs, so it comes before anything the hook changes
  // or logs.
  Record(std::string("hook ") + event + " self=" + Id(self));
  if (WorldModelTest::hook) WorldModelTest::hook(event, self, other);
}
void HookCreate(CInstance* self, CInstance* other) { Hook("create", self, other); }
void HookDestroy(CInstance* self, CInstance* other) { Hook("destroy", self, other); }
void HookEndOfPath(CInstance* self, CInstance* other) { Hook("end_of_path", self, other); }
void HookCollision(CInstance* self, CInstance* other) { Hook("collision", self, other); }
void HookNoMoreLives(CInstance* self, CInstance* other) { Hook("no_more_lives", self, other); }
void HookNoMoreHealth(CInstance* self, CInstance* other) { Hook("no_more_health", self, other); }

struct Handler {
  const char* object;  // null for the script
  int type;
  int sub;
  CompiledCodeFunction code;
  CompiledScriptFunction script;
};
// Row i holds code id i, so the rows follow TestCode. For collision rows, sub is the other
// object's index (kParent, kHook).
const std::array<Handler, kCodeCount> kHandlers = {{
    {nullptr, 0, 0, nullptr, ScriptSum},
    {"oParent", kEventStep, 0, ParentStep, nullptr},
    {"oChild", kEventCreate, 0, ChildCreate, nullptr},
    {"oOther", kEventCollision, kParent, OtherHitsParent, nullptr},
    {"oOther", kEventOther, 10, OtherUserEvent, nullptr},
    {"oOther", kEventAlarm, 0, OtherAlarm, nullptr},
    {"oOther", kEventStep, 0, OtherStep, nullptr},
    {"oHook", kEventCreate, 0, HookCreate, nullptr},
    {"oHook", kEventDestroy, 0, HookDestroy, nullptr},
    {"oHook", kEventOther, 8, HookEndOfPath, nullptr},
    {"oHook", kEventCollision, kHook, HookCollision, nullptr},
    {"oHook", kEventOther, 6, HookNoMoreLives, nullptr},
    {"oHook", kEventOther, 9, HookNoMoreHealth, nullptr},
}};

std::vector<CInstance*> g_roomActive;
bool g_roomPersistent = false;

// g_entries holds c_str() pointers into g_traceNames, so both live at file scope and must stay
// unchanged while the descriptor is in use.
std::array<std::string, kCodeCount> g_traceNames;
std::array<CompiledCodeEntry, kCodeCount> g_entries;
GameCodeDescriptor g_descriptor;

void BuildDescriptor() {
  for (size_t i = 0; i < kHandlers.size(); ++i) {
    const Handler& h = kHandlers[i];
    // Object rows get a trace name built from object name, event type and subtype. The script row
    // uses "scr_sum", the name SetUp gives script 0.
    g_traceNames[i] = h.object ? Code_ObjectEventTraceName(h.object, h.type, h.sub) : Code_ScriptTraceName("scr_sum");
    g_entries[i] = CompiledCodeEntry{g_traceNames[i].c_str(), h.code, h.script};
  }
  // Cleared before filling, so no field keeps a value from an earlier test.
  g_descriptor = GameCodeDescriptor{};
  g_descriptor.instanceVariableCount = kTestInstanceVariables;
  g_descriptor.compiledCodeCount = kCodeCount;
  g_descriptor.codeTable = g_entries.data();
}

datapack::Object NamedObject(const char* name, int32_t parent = -100) {
  datapack::Object o;
  o.name = name;
  o.parent = parent;
  return o;
}

}  // namespace

void WorldModelTest::SetUp() {
  GameDataTest::SetUp();
  World_RegisterServices();  // also registers the object and script readers
  Code_Reset();
  Instance_Reset();
  Event_Reset();
  MainLoop_Reset();
  RuntimeError_Reset();
  ShowErrorDialogs = false;
  Variable_InitBuiltins();
  log.clear();
  recursionRuns = 0;
  hook = nullptr;
  BuildDescriptor();

  // Slot indices match TestObject. Each events entry maps an event type to {subtype, code id}
  // pairs.
  objects_.assign(kObjectSlots, datapack::Object{});
  objects_[kParent] = NamedObject("oParent");
  objects_[kParent].events[kEventStep] = {{0, kParentStep}};
  objects_[kChild] = NamedObject("oChild", kParent);
  objects_[kChild].events[kEventCreate] = {{0, kChildCreate}};
  objects_[kGrandchild] = NamedObject("oGrandchild", kChild);
  objects_[kOther] = NamedObject("oOther");
  objects_[kOther].events[kEventCollision] = {{kParent, kOtherHitsParent}};
  objects_[kOther].events[kEventOther] = {{10, kOtherUserEvent}};
  objects_[kOther].events[kEventAlarm] = {{0, kOtherAlarm}};
  objects_[kOther].events[kEventStep] = {{0, kOtherStep}};
  objects_[kSolo] = NamedObject("oSolo");
  objects_[kSolo].spriteWord = 7;
  objects_[kSolo].mask = 3;
  objects_[kSolo].depth = -5;
  objects_[kSolo].visible = false;
  objects_[kSolo].solid = true;
  objects_[kSolo].persistent = true;
  // kMissing stays an empty slot marked absent.
  objects_[kMissing].present = false;

  scripts_.assign(2, datapack::Script{});
  scripts_[0].name = "scr_sum";
  scripts_[0].codeId = kScriptSum;
  // Script 1 is an absent slot after scr_sum.
  scripts_[1].present = false;
  header_.lastInstanceId = 100000;
}

void WorldModelTest::AddHookObject() {
  datapack::Object o = NamedObject("oHook");
  o.events[kEventCreate] = {{0, kHookCreate}};
  o.events[kEventDestroy] = {{0, kHookDestroy}};
  o.events[kEventOther] = {{6, kHookNoMoreLives}, {8, kHookEndOfPath}, {9, kHookNoMoreHealth}};
  o.events[kEventCollision] = {{kHook, kHookCollision}};
  // resize pads or trims objects_ to kHook entries, so oHook always lands at index kHook.
  objects_.resize(kHook);
  objects_.push_back(o);
}

void WorldModelTest::TearDown() {
  hook = nullptr;
  // The room link is dropped before the instances are freed, so it no longer reaches them.
  NoRoom();
  Instance_FreeAll();
  Instance_Reset();
  Object_Free();
  Script_Free();
  TimeLine_Free();
  Room_Free();
  Code_Reset();
  Event_Reset();
  MainLoop_Reset();
  RuntimeError_Reset();
  Variable_ClearBuiltins();
  GameDataTest::TearDown();
}

bool WorldModelTest::BuildAndLoad(int formatVersion) {
  datapack::GameDataWriter out;
  // The format version goes into the header and is also passed to the object and room writers.
  header_.formatVersion = uint8_t(formatVersion);
  datapack::WriteHeader(out, header_);
  datapack::WriteScripts(out, scripts_);
  datapack::WriteObjects(out, objects_, formatVersion);
  if (!rooms_.empty()) {
    // The room reader is registered only when rooms are written.
    Room_Register();
    datapack::WriteRooms(out, rooms_, formatVersion);
  }
  if (!timelines_.empty()) datapack::WriteTimeLines(out, timelines_);
  GameData().descriptor = g_descriptor;
  // The descriptor is installed before Load and PrepareGame run.
  Code_SetCompiledGame(&g_descriptor);
  if (!Load(out.Build())) return false;
  if (!PrepareGame()) return false;
  // Object lists are rebuilt only after the game has been prepared.
  ObjectLists_Rebuild();
  return true;
}

void WorldModelTest::SetRoom(std::vector<CInstance*> active, bool persistent) {
  g_roomActive = std::move(active);
  g_roomPersistent = persistent;
  for (size_t i = 0; i < g_roomActive.size(); ++i)
    g_roomActive[i]->next_instance = i + 1 < g_roomActive.size() ? g_roomActive[i + 1] : nullptr;
  CurrentRoomLink link;
  // The lambdas capture nothing and read the file-level globals, so a later SetRoom or NoRoom
  // changes what they return.
  link.present = [] { return true; };
  link.firstActive = [] { return g_roomActive.empty() ? nullptr : g_roomActive.front(); };
  link.persistent = [] { return g_roomPersistent; };
  Instance_SetCurrentRoomLink(link);
}

void WorldModelTest::NoRoom() {
  g_roomActive.clear();
  Instance_SetCurrentRoomLink(CurrentRoomLink{});
}

CInstance* WorldModelTest::Make(int32_t objectIndex, float x, float y) {
  auto* instance = new CInstance(x, y, Instance_NewId(), objectIndex, true);
  // Entering the instance in the id table lets id lookups find it until Free removes it.
  Instance_AddToIdTable(instance);
  made_.push_back(instance);
  return instance;
}

void WorldModelTest::Free(CInstance* instance) {
  Instance_RemoveFromIdTable(instance->id);
  // Removes the instance from made_ before deleting it.
  std::erase(made_, instance);
  delete instance;
}
