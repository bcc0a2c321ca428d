// Scripts: the script table, the SCPT reader, binding to code and running by index.
#include "engine/world/script.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/code.h"
#include "engine/core/data_image.h"
#include "engine/core/memory_manager.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/object_runtime_services.h"
#include "engine/core/script_arguments.h"
#include "engine/core/vm_core.h"
#include "engine/core/text.h"
#include "engine/core/value.h"
#include "engine/world/game_data.h"
#include "engine/world/header_chunk.h"

namespace {

// Module state ---------------------------------------------------------------
std::vector<CScript*> g_scripts;  // owned; a slot may be null
// Each name sits at the same index as its script and stays null where the script slot is empty.
std::vector<char*> g_names;       // owned copies, parallel to the scripts
char g_prepareError[256] = "";    // why the last CScript::Prepare failed

// This decides whether each SCPT entry carries a code id or source text.
bool GameHasCode() { return CompiledGamePresent || GameData().hasCode; }

}  // namespace

// CScript ------------------------------------------------------------------------

CScript::~CScript() {
  delete code;
  MemoryManager::Free(sourceText);
  MemoryManager::Free(text_);
}

// The stream, code and compiled binding are dropped before reading, so a reload keeps none of the
// earlier state. It returns false when the cursor ran past the data or no name was read.
bool CScript::LoadFromChunk(const ChunkView& chunk, size_t entry, bool codeIds) {
  ImageCursor in(chunk.image, entry, chunk.image.Size());
  name = in.Text();
  textStream.reset();
  delete code;
  code = nullptr;
  compiledEntry = nullptr;
  reserved = 0;
  if (codeIds) {
    codeId = in.S32();
  } else {
    const char* source = in.Text();
    MemoryManager::Free(sourceText);
    sourceText = source ? StringDuplicate(source) : nullptr;
  }
  return in.Ok() && name;
}

bool CScript::Prepare() {
  if (CompiledGamePresent) {
    const GameCodeDescriptor* game = Code_CompiledGame();
    if (!game || codeId < 0 || codeId >= game->compiledCodeCount || !game->codeTable) {
      std::snprintf(g_prepareError, sizeof g_prepareError, "code id %d names no compiled code", codeId);
      return false;
    }
    compiledEntry = &game->codeTable[codeId];
    return true;
  }
  if (GameData().hasCode) {
    VM_ScriptsChanged();
    delete code;
    code = new CCode(codeId, false);
    return true;
  }
  std::snprintf(g_prepareError, sizeof g_prepareError, "the game has no code");
  return false;
}

// The text is decoded only once and cached in text_, which the destructor frees. The stream is
// copied before descrambling, so the stored stream keeps its position and scrambled bytes. With no
// stream, the text is an empty string.
const char* CScript::GetText() {
  if (text_) return text_;
  if (textStream) {
    MemoryStream copy;
    copy.CopyFrom(*textStream, 0, false);
    copy.SetPosition(0);
    copy.Descramble(kScriptTextSeed, 0, 0);
    copy.SetPosition(0);
    text_ = copy.ReadString();
  }
  if (!text_) text_ = StringDuplicate("");
  return text_;
}

// Script table --------------------------------------------------------------------

void Script_Init() {
  VM_ScriptsChanged();
  for (CScript* script : g_scripts) delete script;
  for (char* name : g_names) MemoryManager::Free(name);
  g_scripts.clear();
  g_names.clear();
}

bool Script_Load(const ChunkView& chunk) {
  ImageCursor in = chunk.Cursor();
  const uint32_t count = in.U32();
  // Each entry is a 4-byte offset. The count is checked before Script_Init, so a bad count leaves
  // the current table untouched.
  if (!in.Ok() || !in.Fits(count, 4)) return GameData_ChunkError(chunk, "its script count does not fit in the chunk");
  Script_Init();
  g_scripts.assign(count, nullptr);
  g_names.assign(count, nullptr);
  const bool codeIds = GameHasCode();
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entry = in.U32();
    // An offset of 0 leaves that slot null.
    if (entry == 0) continue;
    auto* script = new CScript();
    g_scripts[i] = script;
    // A script that fails to load is already in the table, which owns it from here on.
    if (!script->LoadFromChunk(chunk, entry, codeIds)) {
      char what[64];
      std::snprintf(what, sizeof what, "script %u lies outside the data", i);
      return GameData_ChunkError(chunk, what);
    }
    g_names[i] = StringDuplicate(script->name);
    if (codeIds) Code_NoteOwner(script->codeId, Code_ScriptTraceName(script->name));
  }
  return true;
}

bool Script_Prepare() {
  for (CScript* script : g_scripts) {
    if (!script || script->Prepare()) continue;
    char text[1024];
    std::snprintf(text, sizeof text, "COMPILATION ERROR in Script: %s\n%s", script->name, g_prepareError);
    ShowError(text, true);
    return false;
  }
  if (Header().scriptObjects) ObjectRuntimeService().JS_DefineScriptFunctions();
  return true;
}

int32_t Script_Count() { return int32_t(g_scripts.size()); }

bool Script_Exists(int32_t index) { return Script_Data(index) != nullptr; }

CScript* Script_Data(int32_t index) {
  return index >= 0 && size_t(index) < g_scripts.size() ? g_scripts[size_t(index)] : nullptr;
}

const char* Script_GetName(int32_t index) {
  return Script_Exists(index) && g_names[size_t(index)] ? g_names[size_t(index)] : "<undefined>";
}

int32_t Script_Find(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < g_scripts.size(); ++i)
    if (g_scripts[i] && g_names[i] && std::strcmp(g_names[i], name) == 0) return int32_t(i);
  return -1;
}

bool Script_Perform(int32_t index, CInstance* self, CInstance* other, int32_t argc, Value* result, Value* args) {
  CScript* script = Script_Data(index);
  if (!script) return false;
  CCode* code = script->GetCode();
  // Empty code counts as success without running, and it leaves the result and args untouched.
  if (code && (code->kind <= CCode::kEmpty || !code->bytecode || code->bytecode->size <= 0)) return true;
  // A negative argc or null args is treated as a call with no arguments.
  if (argc < 0 || !args) argc = 0;
  bool ok = true;
  {
    ArgumentScope arguments(args, argc);
    if (code) {
      // The call also fails when an error is still pending afterwards. The caught message is then
      // prefixed with the script's name.
      ok = Code_ExecuteValue(self, other, code, result, 1) && !ErrorPending;
      if (!ok) {
        char text[1024];
        std::snprintf(text, sizeof text, "In script %s:\n%s", script->name ? script->name : "", RuntimeError_LastCaught());
        RuntimeError_ReplaceLastCaught(text);
      }
    } else if (script->compiledEntry && script->compiledEntry->script) {
      // The compiled entry takes an array of pointers into args rather than the values themselves.
      std::vector<Value*> pointers(static_cast<size_t>(argc));
      for (int32_t i = 0; i < argc; ++i) pointers[size_t(i)] = &args[i];
      script->compiledEntry->script(self, other, *result, argc, pointers.data());
    }
  }
  // This runs after the argument scope has closed. Whatever the outcome, each argument is reset to
  // undefined.
  for (int32_t i = 0; i < argc; ++i) args[i].SetUndefined();
  return ok;
}

void Script_Free() { Script_Init(); }

void Script_Register() {
  // The SCPT reader resets the table through Script_Init, and binding to code runs later in the
  // Scripts prepare step.
  GameData_RegisterChunkReader("SCPT", Script_Load, Script_Init);
  GameData_SetPrepareStep(PrepareStep::Scripts, Script_Prepare);
}
