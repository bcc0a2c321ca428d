// Code objects, their registry and execution, compiled script calls and the with-iterator.
#include "engine/core/profiler.h"
#include "engine/core/code.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/builtin_variable.h"
#include "engine/core/function_table.h"
#include "engine/core/memory_manager.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/world_services.h"
#include "engine/core/variable_names.h"

namespace {

// Source text given to code objects that have no text of their own: every compiled one, and every
// one whose CODE entry cannot be read.
constexpr const char* kEmptySource = "";
// Indexed by event type in Code_ObjectEventTraceName; a type outside these twelve names gives an
// empty part in the trace name.
constexpr const char* kEventTypeNames[] = {"Create", "Destroy", "Alarm", "Step",     "Collision",  "Keyboard",
                                           "Mouse",  "Other",   "Draw",  "KeyPress", "KeyRelease", "Trigger"};

// Module state ---------------------------------------------------------------
struct CodeState {
  CodeTable table;
  CodeList list;
  CodeChunkSource chunk;
  bool chunkRead = false;
  const GameCodeDescriptor* descriptor = nullptr;
  BytecodeRunner runner = nullptr;
  std::vector<std::string> loadProblems;
  // The with-statements running now, innermost last: an instance freed meanwhile leaves their lists.
  std::vector<WithIterator*> withLoops;
  std::vector<SelectedInstance> withSelection;  // what a with-statement selects, reused
  std::vector<WithBlock*> withBlocks;
};
CodeState g_code;

// 0 when no descriptor is set, so every id then lies outside the compiled table.
int32_t CompiledCount() { return g_code.descriptor ? g_code.descriptor->compiledCodeCount : 0; }

// Null for a missing descriptor or table, and for ids outside [0, compiledCodeCount).
const CompiledCodeEntry* CompiledEntry(int32_t codeId) {
  if (!g_code.descriptor || !g_code.descriptor->codeTable || codeId < 0 || codeId >= CompiledCount()) return nullptr;
  return &g_code.descriptor->codeTable[codeId];
}

// Takes two hops: the word at table + 4 * codeId gives a record, and the record's first word gives
// the text's offset. Any read outside the debug image gives null.
const char* DebugText(const DataImage& debug, size_t table, int32_t codeId) {
  uint32_t record = 0, offset = 0;
  const char* text = nullptr;
  if (!debug.ReadU32(table + 4 * size_t(codeId), &record) || !debug.ReadU32(record, &offset)) return nullptr;
  return debug.ReadText(offset, &text) ? text : nullptr;
}

// The word at table + 4 * codeId gives the line table's offset; its first word is the count and
// the words follow. For count 3 at offset 200, the buffer spans 12 bytes from 204 and points into
// the debug image without a copy.
std::unique_ptr<VMBuffer> DebugLineTable(const DataImage& debug, size_t table, int32_t codeId) {
  uint32_t offset = 0, count = 0;
  if (!debug.ReadU32(table + 4 * size_t(codeId), &offset) || !debug.ReadU32(offset, &count)) return nullptr;
  // Checked before the buffer is made, so a count larger than the image gives no line table.
  if (!debug.Contains(size_t(offset) + 4, size_t(count) * 4)) return nullptr;
  auto buffer = std::make_unique<VMBuffer>();
  buffer->size = static_cast<int32_t>(count * 4);
  buffer->data = debug.Data() + offset + 4;
  return buffer;
}

// Fills a code object from CODE entry codeId; false when the id lies outside the chunk.
bool ReadCodeEntry(CCode* code, int32_t codeId) {
  const CodeChunkSource& c = g_code.chunk;
  if (!g_code.chunkRead || codeId < 0 || uint32_t(codeId) >= c.count) return false;
  uint32_t entry = 0;
  if (!c.image.ReadU32(c.table + 4 * size_t(codeId), &entry)) return false;
  // Reads from the entry's offset up to the image's end; a failed read only clears Ok, which is
  // tested once below.
  ImageCursor in(c.image, entry, c.image.Size());
  const char* name = in.Text();
  const uint32_t length = in.U32();
  auto bytecode = std::make_unique<VMBuffer>();
  // In the old form the bytecode follows the length word straight away.
  size_t at = in.Position();
  if (c.newForm) {
    bytecode->localsCount = in.U16();
    bytecode->argumentCount = in.U16();
    // The new form stores the bytecode's place relative to this field's own offset: a field at 100
    // holding -40 puts the bytecode at 60.
    const size_t field = in.Position();
    const int32_t relative = in.S32();
    code->offsetWord = in.S32();
    at = size_t(int64_t(field) + relative);
    code->localsCount = bytecode->localsCount;
    code->argumentCount = bytecode->argumentCount;
  }
  // The loader has checked every entry; a damaged one still gives no bytecode, never a stray read.
  if (!in.Ok() || !c.image.Contains(at, length)) return false;
  bytecode->size = static_cast<int32_t>(length);
  bytecode->data = c.image.Data() + at;
  code->bytecode = std::move(bytecode);
  code->name = name;
  // Debug data is optional; without it, source and lineTable stay as the constructor left them.
  if (c.debug.Data()) {
    code->source = c.sourceTable ? DebugText(c.debug, c.sourceTable, codeId) : nullptr;
    if (c.lineTableTable) code->lineTable = DebugLineTable(c.debug, c.lineTableTable, codeId);
  }
  return true;
}

// True with why untouched when nothing was noted. Otherwise why becomes every problem, each ended
// by a newline.
bool Report(const std::vector<std::string>& problems, std::string* why) {
  if (problems.empty()) return true;
  if (why) {
    why->clear();
    for (const std::string& p : problems) *why += p + "\n";
  }
  return false;
}

}  // namespace

bool CompiledGamePresent = false;
constinit CodeExecutionSwitch CodeExecutionEnabled = true;
uint64_t dispatch_epoch::value = 1;

// A compiled game takes precedence: its entry gives the function and the trace name, and the CODE
// chunk is not read.
CCode::CCode(int32_t codeId, bool scriptFlag) : index(codeId) {
  if (CompiledGamePresent) {
    // An id outside the compiled table gets no function; the loader's check refuses the game.
    compiledEntry = CompiledEntry(codeId);
    name = compiledEntry ? compiledEntry->traceName : nullptr;
    source = kEmptySource;
  } else if (!ReadCodeEntry(this, codeId)) {
    source = kEmptySource;
  }
  source2 = source;
  kind = scriptFlag ? kScriptCode : kCode;
  constant = Value::MakeReal(0);
  // Objects built with a negative id stay off the CodeList.
  if (codeId >= 0) {
    next = g_code.list.head;
    g_code.list.head = this;
    ++g_code.list.count;
  }
}

// A kept object stays linked and counted. Otherwise it is unlinked by a walk from the head, so the
// walk passes every object built after it.
CCode::~CCode() {
  if (keep) return;
  for (CCode** link = &g_code.list.head; *link; link = &(*link)->next) {
    if (*link == this) {
      *link = next;
      break;
    }
  }
  --g_code.list.count;
  // Only a constant holding counted content needs releasing.
  if (constant.NeedsRelease()) Value_Free(&constant);
}

const CodeTable& Code_Table() { return g_code.table; }
const CodeList& Code_List() { return g_code.list; }

void Code_SetChunkSource(const CodeChunkSource& source) {
  g_code.chunk = source;
  g_code.chunkRead = true;
}

void Code_SetCompiledGame(const GameCodeDescriptor* descriptor) {
  // A new game is checked afresh.
  g_code.loadProblems.clear();
  g_code.descriptor = descriptor;
  // A descriptor with no code entries leaves the bare runner in place, so each CCode reads its
  // bytecode from the chunk.
  CompiledGamePresent = descriptor && descriptor->compiledCodeCount > 0;
}

const GameCodeDescriptor* Code_CompiledGame() { return g_code.descriptor; }

int32_t Code_Register(int32_t codeId, bool scriptFlag) {
  CodeTable& t = g_code.table;
  // Grows by half each time: capacity 4 becomes 13 / 2 = 6, and capacity 1 becomes 2.
  if (t.count + 1 > t.capacity) {
    int32_t capacity = (t.capacity * 3 + 1) / 2;
    // The first growth sizes the table for every code id the game has, compiled or in the chunk.
    if (capacity == 0) capacity = CompiledGamePresent ? CompiledCount() : int32_t(g_code.chunk.count);
    // Never less than the entry being added, also when there is no code at all.
    capacity = std::max(capacity, t.count + 1);
    t.items = static_cast<CCode**>(
        MemoryManager::ReAlloc(t.items, sizeof(CCode*) * size_t(capacity), "Platform/MemoryManager", 74));
    if (!t.items) return 0;
    t.capacity = capacity;
  }
  const bool haveCode = g_code.chunkRead || CompiledGamePresent;
  // Id -1, or having no code at all, still takes a slot holding null, so every successful call
  // advances the index by one.
  t.items[t.count] = haveCode && codeId != -1 ? new CCode(codeId, scriptFlag) : nullptr;
  return t.count++;
}

CCode* Code_GetByIndex(int32_t index) {
  // Null for an index out of range, and for a slot registered without code.
  return index >= 0 && index < g_code.table.count ? g_code.table.items[index] : nullptr;
}

void Code_Shutdown() {}

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, Value* result, int interpreterFlag) {
  if (!CodeExecutionEnabled) return true;
  ErrorPending = false;
  if (!code) return true;
  switch (code->kind) {
    case CCode::kCode:
    case CCode::kScriptCode:
      if (code->compiledEntry) {
        if (code->compiledEntry->code) code->compiledEntry->code(self, other);
      } else if (code->bytecode && code->bytecode->size > 0 && g_code.runner) {
        const ProfileScope section(kProfileCode, uint32_t(code->index));
        g_code.runner(self, other, code, result, interpreterFlag);
      }
      break;
    case CCode::kConstant:
      if (result) result->Assign(&code->constant);
      break;
    default:
      break;
  }
  return true;
}

bool Code_ExecuteChecked(CInstance* self, CInstance* other, CCode* code, Value* result, int interpreterFlag) {
  return Code_Execute(self, other, code, result, interpreterFlag);
}

bool Code_ExecuteValue(CInstance* self, CInstance* other, CCode* code, Value* result, int interpreterFlag) {
  return Code_Execute(self, other, code, result, interpreterFlag);
}

void Code_SetBytecodeRunner(BytecodeRunner runner) { g_code.runner = runner; }

Value& Script_CallByIndex(CInstance* self, CInstance* other, Value& result, int argc, int32_t scriptIndex, Value** args) {
  const CompiledCodeEntry* entry = WorldService().Script_CompiledEntry(scriptIndex);
  // The real 0 without releasing the old content: the caller prepared the result.
  result.kind = uint32_t(ValueKind::Real);
  result.i64 = 0;
  // Compiled callers test script_exists first; a missing script leaves the real 0.
  if (entry && entry->script) entry->script(self, other, result, argc, args);
  return result;
}

std::string Code_ScriptTraceName(const char* script) { return std::string("rwl_Script_") + (script ? script : ""); }

std::string Code_ObjectEventTraceName(const char* object, int eventType, int sub) {
  // For example, ("obj", 3, 0) gives "rwl_Object_obj_Step_0", and event type 20 gives
  // "rwl_Object_obj__0".
  const char* type = eventType >= 0 && size_t(eventType) < std::size(kEventTypeNames) ? kEventTypeNames[eventType] : "";
  return std::string("rwl_Object_") + (object ? object : "") + "_" + type + "_" + std::to_string(sub);
}

std::string Code_RoomTraceName(const char* room) { return std::string("rwl_Room_") + (room ? room : "") + "_Create"; }

std::string Code_RoomInstanceTraceName(const char* room, int32_t codeId) {
  return std::string("rwl_RoomCC_") + (room ? room : "") + "_" + std::to_string(codeId) + "_Create";
}

void Code_NoteOwner(int32_t codeId, const std::string& expectedTraceName) {
  // Without a compiled game there is no table to match against, and -1 names no code.
  if (!CompiledGamePresent || codeId == -1) return;
  const CompiledCodeEntry* entry = CompiledEntry(codeId);
  if (!entry) {
    g_code.loadProblems.push_back("Code id " + std::to_string(codeId) + " of " + expectedTraceName +
                                  " lies outside the compiled code table (" + std::to_string(CompiledCount()) +
                                  " entries)");
  } else if (!entry->traceName || expectedTraceName != entry->traceName) {
    g_code.loadProblems.push_back("Code id " + std::to_string(codeId) + " is " +
                                  (entry->traceName ? entry->traceName : "(no name)") +
                                  " in the compiled code table, expected " + expectedTraceName);
  }
}

bool Code_CheckCompiledGame(std::string* why) {
  std::vector<std::string> problems;
  auto note = [&](const std::string& text) { problems.push_back(text); };
  const GameCodeDescriptor* d = g_code.descriptor;
  if (!d) return true;
  if (d->compiledCodeCount < 0 || (d->compiledCodeCount > 0 && !d->codeTable))
    note("The compiled code table is missing for " + std::to_string(d->compiledCodeCount) + " entries");
  for (int32_t i = 0; d->codeTable && i < d->compiledCodeCount; ++i) {
    const CompiledCodeEntry& e = d->codeTable[i];
    // A trace name starting with rwl_Script_ (11 characters) marks a script, which needs a script
    // function and no code function; every other entry needs the reverse.
    const bool script = e.traceName && std::strncmp(e.traceName, "rwl_Script_", 11) == 0;
    if (!e.traceName || (script ? (!e.script || e.code) : (!e.code || e.script)))
      note("Compiled code entry " + std::to_string(i) + " (" + (e.traceName ? e.traceName : "no name") +
           ") has no function of its shape");
  }
  // Variable ids past the built-ins are kVariableIdBase plus a slot below the larger of the global
  // and instance counts.
  const int32_t slots = std::max(d->globalVariableCount, d->instanceVariableCount);
  for (VariableReference** r = d->variableReferences; r && *r; ++r) {
    const int32_t id = (*r)->id;
    const bool builtin = id >= 0 && id < Variable_BuiltinCount();
    const bool slot = id >= kVariableIdBase && id - kVariableIdBase < slots;
    if (!builtin && !slot)
      note(std::string("Unable to find variable ") + ((*r)->name ? (*r)->name : "") + " (id " + std::to_string(id) +
           ", " + std::to_string(slots) + " slots)");
  }
  for (FunctionReference** r = d->functionReferences; r && *r; ++r)
    if ((*r)->id < 0) note(std::string("Unable to find function ") + ((*r)->name ? (*r)->name : ""));
  // The game code uses slot numbers fixed when it was made: a built-in variable's name there would
  // address a slot that the runtime gives to the built-in instead.
  for (int32_t n = 0; d->slotNames && d->slotNames[n]; ++n) {
    const char* name = d->slotNames[n];
    const int32_t id = Code_Variable_Lookup(name);
    // A slot name must avoid the built-ins and resolve to its own slot's id: name n must give
    // kVariableIdBase + n.
    if (Variable_FindBuiltin(name) >= 0)
      note(std::string("Variable ") + name + " is a built-in variable, not slot " + std::to_string(n));
    else if (id != kVariableIdBase + n)
      note(std::string("Variable ") + name + " holds id " + std::to_string(id) + ", the game code uses slot " +
           std::to_string(n));
  }
  return Report(problems, why);
}

bool Code_CheckLoad(std::string* why) { return Report(g_code.loadProblems, why); }

int WithIterator_Begin(WithIterator* it, CInstance** self, CInstance** other, int target) {
  it->savedSelf = *self;
  it->savedOther = *other;
  it->list = nullptr;
  it->cursor = nullptr;
  g_code.withLoops.push_back(it);
  auto single = [&](CInstance* newSelf) {
    it->list = static_cast<CInstance**>(MEM_ALLOC(sizeof(CInstance*), true));
    it->cursor = it->list + 1;
    *self = newSelf;
    *other = it->savedSelf;
    return 1;
  };
  switch (target) {
    case -1:
    case -6:
      return single(it->savedSelf);
    case -2:
      return single(it->savedOther);
    case -4:
    case -5:
    case -7:
      return -1;
    default:
      break;
  }
  if (target < 0 && target != -3) return 0;
  // Selecting runs no game code, so one list serves every with-statement and keeps its room.
  std::vector<SelectedInstance>& found = g_code.withSelection;
  found.clear();
  WorldService().Instances_Select(target, InstanceSelect::With, &found);
  if (found.empty()) return 0;
  // A null ends the walk; the last instance is visited first, straight away.
  const size_t n = found.size();
  it->list = static_cast<CInstance**>(MEM_ALLOC(sizeof(CInstance*) * n, true));
  for (size_t i = 1; i < n; ++i) it->list[i] = found[i - 1].instance;
  it->cursor = it->list + n;
  *self = found[n - 1].instance;
  *other = it->savedSelf;
  return static_cast<int>(n);
}

bool WithIterator_Next(WithIterator* it, CInstance** self) {
  if (!it->list || it->cursor <= it->list) return false;
  --it->cursor;
  // The null at list[0] ends the walk.
  if (!*it->cursor) return false;
  *self = *it->cursor;
  return true;
}

void WithIterator_End(WithIterator* it, CInstance** self, CInstance** other) {
  std::vector<WithIterator*>& loops = g_code.withLoops;
  // Searched from the innermost end, where the iterator being ended normally sits.
  for (size_t i = loops.size(); i-- > 0;) {
    if (loops[i] != it) continue;
    loops.erase(loops.begin() + long(i));
    break;
  }
  MemoryManager::Free(it->list);
  it->list = it->cursor = nullptr;
  *self = it->savedSelf;
  *other = it->savedOther;
}

void WithIterator_Forget(const CInstance* instance) {
  for (WithIterator* it : g_code.withLoops) {
    if (!it->list) continue;
    // list[0] is the null that ends the walk; the entries up to the cursor are still to come.
    CInstance** kept = it->list + 1;
    for (CInstance** entry = it->list + 1; entry < it->cursor; ++entry)
      if (*entry != instance) *kept++ = *entry;
    it->cursor = kept;
  }
  for (WithBlock* block : g_code.withBlocks) std::erase(block->pending, instance);
}

WithBlock* WithBlock_New(const void* owner) {
  auto* block = new WithBlock;
  block->owner = owner;
  g_code.withBlocks.push_back(block);
  return block;
}

void WithBlock_Free(WithBlock* block) {
  if (!block) return;
  std::erase(g_code.withBlocks, block);
  delete block;
}

void WithBlock_FreeOwnedBy(const void* owner) {
  std::vector<WithBlock*>& blocks = g_code.withBlocks;
  for (size_t i = blocks.size(); i-- > 0;) {
    if (blocks[i]->owner != owner) continue;
    delete blocks[i];
    blocks.erase(blocks.begin() + long(i));
  }
}

void Code_Reset() {
  for (int32_t i = 0; i < g_code.table.count; ++i) delete g_code.table.items[i];
  MemoryManager::Free(g_code.table.items);
  g_code.table = CodeTable{};
  g_code.list = CodeList{};
  g_code.chunk = CodeChunkSource{};
  g_code.chunkRead = false;
  g_code.descriptor = nullptr;
  g_code.runner = nullptr;
  g_code.loadProblems.clear();
  g_code.withLoops.clear();
  g_code.withSelection.clear();
  for (WithBlock* block : g_code.withBlocks) delete block;
  g_code.withBlocks.clear();
  CompiledGamePresent = false;
  CodeExecutionEnabled = true;
}
