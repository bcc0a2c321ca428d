// The game data: choosing its source, reading it into memory with "options.ini" and the
// debug-information file beside it, walking its container of chunks and handing each chunk to
// the reader registered for its tag, resolving the names bytecode and the compiled game refer
// to, preparing every module and freeing it all at shutdown.
#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/data_image.h"
#include "engine/core/game_code.h"
#include "engine/core/ini_document.h"

// One chunk of a container: its tag, and where its body lies in the whole image (chunk offsets
// count from the image's first byte, so readers get the image, not just the body).
struct ChunkView {
  char tag[5] = {0};
  DataImage image;
  size_t bodyOffset = 0;
  uint32_t length = 0;

  const uint8_t* Body() const { return image.Data() + bodyOffset; }
  ImageCursor Cursor() const { return ImageCursor(image, bodyOffset, bodyOffset + length); }
};

// A chunk reader: false when the chunk is damaged (after reporting why); the load then fails.
using ChunkReader = bool (*)(const ChunkView& chunk);
// Empties a module's table before a new walk fills it.
using ChunkTableReset = void (*)();

// Registers the reader of a tag (replacing the previous one). Tags of the container that have no
// reader yet are known all the same: their chunks are passed over, not reported as unknown.
void GameData_RegisterChunkReader(const char* tag, ChunkReader reader, ChunkTableReset reset = nullptr);
// True for every tag the container may hold (with or without a reader).
bool GameData_IsKnownChunk(const char* tag);
// Back to the runner's own readers (tests).
void GameData_ResetChunkReaders();
// Reports a damaged chunk: "Chunk TAG is damaged: what".
bool GameData_ChunkError(const ChunkView& chunk, const char* what);

// The name lookups through which VARI, FUNC and the compiled game's references resolve: the
// variable-name registry and the built-in function table (tests install their own). A name that
// does not resolve refuses the load.
struct CodeNameLookups {
  void (*variableInit)(int32_t globals, int32_t instances) = nullptr;             // Code_Variable_Init
  int32_t (*variableSetName)(const char* name, int32_t scope, int32_t slot) = nullptr;  // Code_Variable_SetName
  int32_t (*variableFind)(const char* name) = nullptr;                            // Code_Variable_Find
  bool (*functionFind)(const char* name, int32_t* id) = nullptr;                  // Function_Find
  // Code_Variable_LoadLocals over the local block [begin, end) of the FUNC chunk; false when the
  // block is damaged.
  bool (*variableLoadLocals)(const DataImage& image, size_t begin, size_t end) = nullptr;
  void (*variableSetVersionMode)(bool newForms) = nullptr;
  // The interpreter's rewrite of one older-form bytecode entry to the current numbering.
  bool (*translateOldBytecode)(uint8_t* code, uint32_t length) = nullptr;
  // Whether every CODE entry is checked (after the walk) before the game may start.
  bool checkBytecode = false;
};
void GameData_SetCodeNameLookups(const CodeNameLookups& lookups);
// Back to the registry's and the function table's lookups.
void GameData_ResetCodeNameLookups();
const CodeNameLookups& GameData_CodeNameLookups();

// The prepare steps of the modules, run in this order by PrepareGame.
enum class PrepareStep { Extensions, Constants, Scripts, TimeLines, Objects, Rooms, Sounds, Count };
using PrepareFunction = bool (*)();
// Installs a module's prepare step (null: the step has nothing to do and succeeds).
void GameData_SetPrepareStep(PrepareStep step, PrepareFunction prepare);

// Readers of "options.ini" that other modules add (virtual buttons, save-area options, sound
// hardware options); they see the document before the runner's own sections are applied.
using OptionsIniReader = void (*)(const IniFile& ini);
void GameData_AddOptionsIniReader(OptionsIniReader reader);

struct DebugInfoState {
  std::vector<uint8_t> bytes;
  size_t dbgiTable = 0;  // offsets into bytes; 0 = none
  size_t scptTable = 0;
  size_t instTable = 0;
  int32_t instCount = 0;
};

struct GameDataState {
  GameCodeDescriptor descriptor;
  std::string path;
  // The image: the file read whole, or a writable copy of the embedded image (the loaders patch
  // bytecode operands and texture-page fields in place).
  std::vector<uint8_t> bytes;
  DataImage image;
  bool loaded = false;   // data was read (not necessarily sound)
  bool damaged = false;  // the pre-scan refused the data; the load fails
  IniFile options;   // "options.ini", kept for the run
  bool optionsRead = false;
  // Allowed orientations from "options.ini" (landscape, portrait, landscape flipped, portrait
  // flipped); they change nothing on this platform, os_lock_orientation reads them.
  std::array<bool, 4> orientations{true, true, true, true};
  DebugInfoState debug;

  // Noted by the pre-scan (offsets into the image; 0 = none)
  bool hasCode = false;
  uint32_t codeCount = 0;
  size_t codeEntries = 0;
  uint32_t stringCount = 0;
  size_t stringEntries = 0;
  size_t variBody = 0;
  uint32_t variWords = 0;
  int32_t functionSetVersion = 0;

  // Variable counts of the VARI chunk (or of the compiled game)
  int32_t globalVariableCount = 0;
  int32_t instanceVariableCount = 0;
  int32_t localVariableCount = 0;

  // Noted by the walk
  size_t texturePageTable = 0;  // TPAG body
  std::vector<int32_t> textureIds;
};
GameDataState& GameData();
// Forgets everything of the last run (tests); the registries stay.
void GameData_Reset();

// Supplies the compiled game's descriptor (the program's GetGameCodeDescriptor).
void GameData_SetDescriptorSource(GetGameCodeDescriptorFunction source);

// Chooses the source and reads the data; exits (or ends a chained run) when nothing can be read.
void RunnerLoadGame();
// The "Get Resolution" pass: the header, built-in registration, and the CODE, STRG and VARI notes.
// False (after a message) when the data cannot be loaded; LoadGameData then fails.
bool PreScanChunks(uint8_t* image, size_t size);
bool LoadGameData();
// The full walk. False when the container or a chunk is damaged, or a chunk's tag is unknown.
bool ProcessChunks(uint8_t* image, size_t size);
bool PrepareGame();
bool InitTextures();
void GameData_Free();

void ReadOptionsIni(const IniFile& ini);
void ReadWindowsOptions(const IniFile& ini);
// Notes the DBGI, SCPT and INST tables of a debug-information file (whose bytes are kept in the
// state). A damaged file is reported and ignored: it only feeds the debugger.
bool LoadDebugInfo(const uint8_t* bytes, size_t size);

// The chunk readers of the loader itself.
bool LoadVariableCounts(const ChunkView& chunk);
bool ResolveVariableNames(const ChunkView& chunk);
bool ResolveFunctionNames(const ChunkView& chunk);
bool LoadCodeChunk(const ChunkView& chunk);
bool LoadTexturePages(const ChunkView& chunk);
