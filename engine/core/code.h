// Code objects and their registry: every piece of game code is a CCode that either points at a
// compiled function of the game or carries bytecode of the data file's CODE chunk. Code_Execute
// runs one; Script_CallByIndex calls a compiled script; the with-iterator walks the instances a
// with-statement names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/data_image.h"
#include "engine/core/dispatch_epoch.h"
#include "engine/core/game_code.h"
#include "engine/core/value.h"

class CInstance;

// Set while the program carries a compiled game (a descriptor with code entries).
extern bool CompiledGamePresent;
// Whether game code runs, read as a flag: cleared by "-oldexec", and every Code_Execute then does
// nothing. Every change moves the dispatch epoch, so that an event run that calls handlers
// directly sees it without reading the flag for each one.
class CodeExecutionSwitch {
 public:
  constexpr CodeExecutionSwitch(bool enabled) : enabled_(enabled) {}
  CodeExecutionSwitch(const CodeExecutionSwitch&) = delete;
  CodeExecutionSwitch& operator=(bool enabled) {
    if (enabled != enabled_) {
      enabled_ = enabled;
      DispatchEpoch_Advance();
    }
    return *this;
  }
  constexpr operator bool() const { return enabled_; }

 private:
  bool enabled_;
};
extern CodeExecutionSwitch CodeExecutionEnabled;

class VMBuffer {
 public:
  virtual ~VMBuffer() = default;
  int32_t size = 0;  // bytes
  int32_t localsCount = 0;
  int32_t argumentCount = 0;
  const uint8_t* data = nullptr;  // inside the game data or the debug file, not owned
  // The interpreter's decoded form of data (vm_decode), made at the first run.
  mutable std::shared_ptr<struct VMDecodedCode> decoded;
};

class CCode {
 public:
  // Code kinds.
  static constexpr int32_t kEmpty = 0;
  static constexpr int32_t kCode = 1;
  static constexpr int32_t kScriptCode = 2;
  static constexpr int32_t kConstant = 3;

  CCode(int32_t codeId, bool scriptFlag);
  virtual ~CCode();
  CCode(const CCode&) = delete;
  CCode& operator=(const CCode&) = delete;

  CCode* next = nullptr;
  int32_t kind = kEmpty;
  uint8_t created = 1;
  const char* source = nullptr;
  Value constant = Value::MakeReal(0);
  std::unique_ptr<VMBuffer> bytecode;
  std::unique_ptr<VMBuffer> lineTable;
  const char* source2 = nullptr;
  const char* name = nullptr;
  int32_t index = -1;
  const CompiledCodeEntry* compiledEntry = nullptr;
  uint8_t keep = 0;  // set: the destructor leaves the CodeList alone
  int32_t offsetWord = 0;
  int32_t localsCount = 0;
  int32_t argumentCount = 0;
};

struct CodeTable {
  CCode** items = nullptr;
  int32_t capacity = 0;
  int32_t count = 0;
};
struct CodeList {
  CCode* head = nullptr;
  int32_t count = 0;
};
const CodeTable& Code_Table();
const CodeList& Code_List();

// Where the CODE chunk (and the debug-information file) lie, noted by the data loader.
struct CodeChunkSource {
  DataImage image;
  uint32_t count = 0;
  size_t table = 0;  // offset of the entry-offset table
  bool newForm = false;
  // Debug information: per code id an offset to a record whose first word is the source text's
  // offset (sourceTable), and an offset to a line table {count, words} (lineTable); 0 = none.
  DataImage debug;
  size_t sourceTable = 0;
  size_t lineTableTable = 0;
};
void Code_SetChunkSource(const CodeChunkSource& source);
// The compiled game's descriptor (null or no entries: the bare runner, which runs bytecode).
void Code_SetCompiledGame(const GameCodeDescriptor* descriptor);
const GameCodeDescriptor* Code_CompiledGame();

// Registers a code object for code id (none for -1 or when there is no code at all); returns
// its index in the CodeTable.
int32_t Code_Register(int32_t codeId, bool scriptFlag);
CCode* Code_GetByIndex(int32_t index);
void Code_Shutdown();

// Runs a code object; always true.
bool Code_Execute(CInstance* self, CInstance* other, CCode* code, Value* result, int interpreterFlag);
bool Code_ExecuteChecked(CInstance* self, CInstance* other, CCode* code, Value* result, int interpreterFlag);
bool Code_ExecuteValue(CInstance* self, CInstance* other, CCode* code, Value* result, int interpreterFlag);

// The interpreter's entry for bytecode code objects (installed by the interpreter).
using BytecodeRunner = void (*)(CInstance* self, CInstance* other, CCode* code, Value* result, int interpreterFlag);
void Code_SetBytecodeRunner(BytecodeRunner runner);

// Calls compiled script scriptIndex: result becomes the real 0 first, then the script runs.
Value& Script_CallByIndex(CInstance* self, CInstance* other, Value& result, int argc, int32_t scriptIndex, Value** args);

// Trace names of the compiled game's code entries.
std::string Code_ScriptTraceName(const char* script);
std::string Code_ObjectEventTraceName(const char* object, int eventType, int sub);
std::string Code_RoomTraceName(const char* room);
std::string Code_RoomInstanceTraceName(const char* room, int32_t codeId);
// Called by the loaders for every code id they register with its owner's trace name; a
// mismatch (or an id outside the compiled table) is noted for Code_CheckLoad.
void Code_NoteOwner(int32_t codeId, const std::string& expectedTraceName);
// The compiled game's own consistency (every entry has a trace name and a function of its
// shape) and every reference resolved. False with the reason when the game cannot start.
bool Code_CheckCompiledGame(std::string* why);
// False with the reason when a loader met a code id outside the table or a wrong trace name.
bool Code_CheckLoad(std::string* why);

// The with-statement of compiled code: Begin gives the number of instances to visit (0 or less:
// none); the body runs, then Next, while Next is true; End always.
struct WithIterator {
  CInstance* savedSelf;
  CInstance* savedOther;
  CInstance** list;    // memory-manager block, null first
  CInstance** cursor;  // one past the entry visited next
};
int WithIterator_Begin(WithIterator* it, CInstance** self, CInstance** other, int target);
bool WithIterator_Next(WithIterator* it, CInstance** self);
void WithIterator_End(WithIterator* it, CInstance** self, CInstance** other);
// An instance being freed: the running with-statements (compiled and interpreted) will not visit it.
void WithIterator_Forget(const CInstance* instance);

// The instances an interpreted with-statement has still to visit, the next one last; made and
// freed by the interpreter, known here so that a freed instance leaves it too.
struct WithBlock {
  std::vector<CInstance*> pending;
  const void* owner = nullptr;  // the run that made it
};
WithBlock* WithBlock_New(const void* owner);
void WithBlock_Free(WithBlock* block);
// Frees every block a run made and left (a run that ended inside a with-statement).
void WithBlock_FreeOwnedBy(const void* owner);

// A with-statement over target: body runs once per instance with self and other set.
template <class Body>
void WithLoop(CInstance*& self, CInstance*& other, int target, Body body) {
  WithIterator it;
  if (WithIterator_Begin(&it, &self, &other, target) > 0) {
    do {
      body();
    } while (WithIterator_Next(&it, &self));
  }
  WithIterator_End(&it, &self, &other);
}

// Test hook: the registry, chunk source, descriptor and flags back to their start state.
void Code_Reset();
