// What the runtime core asks of the world model (rooms, instances, objects, events, the main
// loop). Implemented by engine/world/ (runner.cpp), which registers it with
// World_RegisterServices at start-up; until then the defaults below answer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/seams/service_slot.h"

#include "engine/core/value.h"

class CCode;
class CInstance;
class QXObjectBase;
struct CompiledCodeEntry;

// Which instances a target selects: with-statements and by-target reads and writes differ in
// whether a deactivated instance named by its id counts and in the pending lists they search.
enum class InstanceSelect {
  With,   // live instances; an id must name a live instance; object: own list, pending object
          // changes, then pending activations (exact object index)
  Read,   // as With, but an id also reaches a deactivated instance; only the first is needed
  Write,  // as Read, every instance; object: own list, then pending object changes only
};

// One selected instance, seen both as an instance and as the holder of its variables.
struct SelectedInstance {
  CInstance* instance;
  QXObjectBase* object;
  int32_t objectIndex;
};

// What the store start-up reads of the game: the header's store application id (0: none), the
// Steam flag ("-steam", the header's flag bit or a chained run) and the running program's folder.
struct SteamStartInfo {
  int32_t appId = 0;
  bool steamFlag = false;
  std::string programFolder;
};

// What a by-target write hands each instance it reaches.
using InstanceVisitor = void (*)(void* context, const SelectedInstance& each);

struct WorldServices {
  virtual ~WorldServices() = default;

  // The main loop
  virtual void Game_End() {}                  // room request -100
  virtual void SetRoomRequest(int /*request*/) {}
  virtual int RoomRequest() { return -1; }
  virtual bool ChainedRun() { return false; }
  virtual bool Headless() { return false; }
  virtual SteamStartInfo Steam_StartInfo() { return {}; }
  virtual void ProcessMessages() {}
  virtual void PostQuitToMainWindow() {}
  // Frees the world and the resource tables before the process ends at once (a fatal error):
  // their entries reach other modules' tables as they go, and statics die in no set order.
  virtual void FreeBeforeExit() {}

  // Resources by name and index (names give "<undefined>" for a bad index)
  virtual const char* Object_GetName(int /*index*/) { return "<undefined>"; }
  virtual const char* TimeLine_GetName(int /*index*/) { return "<undefined>"; }
  virtual int Script_Find(const char* /*name*/) { return -1; }
  virtual int Object_Find(const char* /*name*/) { return -1; }
  virtual int TimeLine_Find(const char* /*name*/) { return -1; }
  virtual int Room_Find(const char* /*name*/) { return -1; }
  // The compiled entry of a prepared script; null when the script is absent or not compiled.
  virtual const CompiledCodeEntry* Script_CompiledEntry(int /*index*/) { return nullptr; }
  // Whether a script of that index exists, and its code object (null when none).
  virtual bool Script_Exists(int /*index*/) { return false; }
  // A world whose answers here change (scripts made, freed or given other code) calls
  // VM_ScriptsChanged: the interpreter keeps what its script calls found until then.
  virtual CCode* Script_Code(int /*index*/) { return nullptr; }
  virtual const char* Script_GetName(int /*index*/) { return "<undefined>"; }
  // Resource counts and the name of an existing resource by index (null when none has it): the
  // script-object runtime's "resource" object walks them.
  virtual int Object_Count() { return 0; }
  virtual const char* Object_NameAt(int /*index*/) { return nullptr; }
  virtual int TimeLine_Count() { return 0; }
  virtual const char* TimeLine_NameAt(int /*index*/) { return nullptr; }
  virtual int Script_Count() { return 0; }
  virtual const char* Script_NameAt(int /*index*/) { return nullptr; }
  virtual int Room_Count() { return 0; }
  virtual const char* Room_NameAt(int /*index*/) { return nullptr; }
  // Runs a script that has no bytecode (a compiled one): the argc values are released after the
  // call; false for a bad index.
  virtual bool Script_Perform(int /*index*/, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/, Value* result,
                              Value* /*args*/) {
    if (result) result->SetReal(0);
    return false;
  }
  // The holder of an instance's variables (the same object seen through its base).
  virtual QXObjectBase* Instance_Variables(CInstance* /*instance*/) { return nullptr; }
  // The roots of a collection of script objects after the global object: the current room's
  // active instances, then its deactivated ones, in list order, appended to out.
  virtual void Room_CollectionRoots(std::vector<QXObjectBase*>* /*out*/) {}

  // The event being run, for the error report: type (-1 shader compilation, 100000 a timeline
  // moment), sub-number (the time step of a moment), object (the timeline of a moment), the
  // action number, and the shader being compiled.
  virtual int CurrentEventType() { return 0; }
  virtual int CurrentEventNumber() { return 0; }
  virtual int CurrentEventObject() { return -1; }
  virtual int CurrentActionNumber() { return 0; }
  virtual bool CurrentShaderIsFragment() { return false; }
  virtual const char* CurrentShaderName() { return ""; }
  // The event in words for messages.
  virtual const char* Event_Describe(int /*type*/, int /*sub*/) { return "<Unknown Event>"; }

  // Performs the asynchronous event of that sub-number now, on every instance whose object has
  // it, as the asynchronous phase does; the caller has made async_load name the event's map.
  // Networking events run so, inside the step or the built-in that notices them.
  virtual void Async_PerformNow(int /*subNumber*/) {}

  // The game option that makes reading an unset variable an error.
  virtual bool UnsetVariablesAreErrors() { return false; }

  // The instances that a target (-3 all, 0 to 99999 an object index, 100000 and above an
  // instance id) selects, in visiting order, appended to out; returns how many. Other targets
  // select nothing.
  virtual int Instances_Select(int /*target*/, InstanceSelect /*mode*/, std::vector<SelectedInstance>* /*out*/) {
    return 0;
  }
  // The first instance Instances_Select gives target for a read, without a list; false when none.
  virtual bool Instances_SelectFirst(int target, SelectedInstance* first) {
    std::vector<SelectedInstance> found;
    if (Instances_Select(target, InstanceSelect::Read, &found) <= 0 || found.empty()) return false;
    *first = found.front();
    return true;
  }
  // Hands every instance a write to target reaches (those Instances_Select gives for Write, in
  // its order) to visit, one at a time; returns how many. The world walks its lists, taking the
  // next instance before each visit, because a visit may run events that write by target again.
  virtual int Instances_VisitForWrite(int target, InstanceVisitor visit, void* context) {
    std::vector<SelectedInstance> found;
    Instances_Select(target, InstanceSelect::Write, &found);
    for (const SelectedInstance& each : found) visit(context, each);
    return int(found.size());
  }
};

inline ServiceSlot<WorldServices>& WorldServiceSlot() {
  static ServiceSlot<WorldServices> slot;
  return slot;
}
inline WorldServices& WorldService() { return WorldServiceSlot().Get(); }

// Registers the world model's implementation.
void World_RegisterServices();
