// Scripts: the named routines of the game, read from the SCPT chunk, bound to their compiled
// function or bytecode when the game is prepared, found by name and run by index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/core/memory_stream.h"

class CCode;
class CInstance;
struct ChunkView;
struct CompiledCodeEntry;
struct Value;

// The fixed seed under which a script's source text is kept scrambled.
constexpr uint32_t kScriptTextSeed = 0x5C21A7E3u;

class CScript {
 public:
  CScript() = default;
  virtual ~CScript();
  CScript(const CScript&) = delete;
  CScript& operator=(const CScript&) = delete;

  // The entry {name offset, code id or source-text offset} at an offset of the image.
  bool LoadFromChunk(const ChunkView& chunk, size_t entry, bool codeIds);
  bool Prepare();
  CCode* GetCode() const { return code; }
  // The source text when the script keeps one ("" otherwise, always so for compiled code and
  // bytecode).
  const char* GetText();

  std::unique_ptr<MemoryStream> textStream;
  CCode* code = nullptr;
  const CompiledCodeEntry* compiledEntry = nullptr;
  int32_t codeId = -1;
  char* sourceText = nullptr;  // owned; only without compiled code and bytecode
  const char* name = nullptr;  // in the game data image
  int32_t reserved = 0;

 private:
  char* text_ = nullptr;  // GetText's result, built on the first call
};

void Script_Init();
bool Script_Load(const ChunkView& chunk);
bool Script_Prepare();
int32_t Script_Count();
bool Script_Exists(int32_t index);
CScript* Script_Data(int32_t index);
const char* Script_GetName(int32_t index);
int32_t Script_Find(const char* name);
// Runs a script for callers that do not call compiled code directly. The argc argument values
// are released afterwards; false for a bad index or a failing bytecode script.
bool Script_Perform(int32_t index, CInstance* self, CInstance* other, int32_t argc, Value* result, Value* args);
void Script_Free();

// Registers the SCPT reader and the script prepare step with the game data loader.
void Script_Register();
