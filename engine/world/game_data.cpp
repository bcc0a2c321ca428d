// The game data: source choice, reading, "options.ini" and the debug file, the chunk walks, name
// resolution, module preparation and release. Every offset and count found in the data is checked
// against the image before it is used; damaged data refuses to load with a message.
#include "engine/world/game_data.h"

#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "engine/core/console.h"
#include "engine/core/file_read.h"
#include "engine/core/function_table.h"
#include "engine/core/seams/audio_services.h"
#include "engine/core/seams/object_runtime_services.h"
#include "engine/core/seams/physics_services.h"
#include "engine/core/seams/platform_services.h"
#include "engine/core/seams/render_services.h"
#include "engine/core/seams/resource_services.h"
#include "engine/core/variable_names.h"
#include "engine/core/builtin_variable.h"
#include "engine/core/vm_check.h"
#include "engine/core/vm_debug.h"
#include "engine/world/script.h"
#include "engine/world/command_line.h"
#include "engine/world/game_options.h"
#include "engine/world/header_chunk.h"
#include "engine/world/main_loop.h"
#include "engine/world/runner.h"

namespace {

// Constants ------------------------------------------------------------------
constexpr size_t kContainerHeader = 8;  // "FORM" + length of the rest
constexpr size_t kChunkHeader = 8;      // tag + body length
constexpr int32_t kFunctionSetVersion = 800;
constexpr size_t kOldVariableRecord = 12;
constexpr size_t kNewVariableRecord = 20;
constexpr size_t kFunctionRecord = 12;
constexpr size_t kTexturePageEntry = 22;
constexpr size_t kTexturePageField = 20;
constexpr size_t kOperandDistance = 4;  // an occurrence's operand word follows its opcode word
constexpr int32_t kBuiltinScope = -6;
constexpr int32_t kMaxVariableSlot = 0x0FFFFFFF - 100000;

// Every tag the container may hold. Readers of later modules register into these slots; the
// tags whose reader is null are passed over (STRG and VARI are read by the pre-scan).
constexpr std::array<const char*, 26> kKnownTags = {
    "GEN8", "GEN7", "GENL", "OPTN", "EXTN", "SOND", "AGRP", "AUDO", "SPRT", "BGND", "PATH", "FONT", "SCPT",
    "TMLN", "OBJT", "ROOM", "SHDR", "TPAG", "TXTR", "CODE", "FUNC", "STRG", "VARI", "DAFL", "HELP", "STAT"};
// The order in which a new walk empties the module tables.
constexpr std::array<const char*, 9> kResetOrder = {"SOND", "SPRT", "BGND", "PATH", "SCPT",
                                                    "FONT", "TMLN", "OBJT", "ROOM"};

struct PrepareStepInfo {
  const char* printed;
  const char* failure;  // null: the step never fails
};
constexpr std::array<PrepareStepInfo, size_t(PrepareStep::Count)> kPrepareSteps = {{
    {"Extension_Prepare() \n", "Failed to prepare extension packages."},
    {"Code_Constant_Prepare() \n", "Failed to define the constants."},
    {"Script_Prepare() \n", "Failed to compile the scripts."},
    {"TimeLine_Prepare() \n", "Failed to compile the actions in the time lines."},
    {"Object_Prepare() \n", "Failed to compile the actions in the objects."},
    {"Room_Prepare() \n", nullptr},
    {"Sound_Prepare() \n", "Failed to prepare the sounds."},
}};

// Types ----------------------------------------------------------------------
struct ChunkSlot {
  std::string tag;
  ChunkReader reader = nullptr;
  ChunkTableReset reset = nullptr;
};

enum class WalkStatus { Done, Stopped, TooShort, LengthMismatch, DamagedChunk };

// The variable-name registry and the built-in function table. Old-form bytecode needs the
// interpreter's translation, which it installs once it exists.
CodeNameLookups RegistryLookups() {
  CodeNameLookups l;
  l.variableInit = Code_Variable_Init;
  l.variableSetName = Code_Variable_SetName;
  l.variableFind = Code_Variable_Find;
  l.functionFind = Function_Find;
  l.variableLoadLocals = Code_Variable_LoadLocals;
  l.variableSetVersionMode = Code_Variable_SetVersionMode;
  l.translateOldBytecode = VM_TranslateOldBytecode;
  l.checkBytecode = true;
  return l;
}

// Module state ---------------------------------------------------------------
GameDataState g_data;
GetGameCodeDescriptorFunction g_descriptorSource = nullptr;
CodeNameLookups g_lookups = RegistryLookups();
std::vector<ChunkSlot> g_chunkSlots;
std::array<PrepareFunction, size_t(PrepareStep::Count)> g_prepare{};
std::vector<OptionsIniReader> g_iniReaders;

// Helpers --------------------------------------------------------------------

// A load error: on the console, and on standard error when the console is silenced, so that a
// refused game always says why.
void LoadError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LoadError(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  RunnerConsole.Output("%s", text);
  if (Console_Settings().silenceStdout) std::fputs(text, stderr);
}

void FillTag(const uint8_t* p, char tag[5]) {
  std::memcpy(tag, p, 4);
  tag[4] = 0;
}

bool SameTag(const std::string& a, const char* b) { return std::strncmp(a.c_str(), b, 4) == 0 && a.size() == 4; }

void InstallOwnReaders();

std::vector<ChunkSlot>& Slots() {
  if (g_chunkSlots.empty()) InstallOwnReaders();
  return g_chunkSlots;
}

ChunkSlot* FindSlot(const char* tag) {
  for (ChunkSlot& slot : Slots())
    if (SameTag(slot.tag, tag)) return &slot;
  return nullptr;
}

// Walks the chunks of a container in file order, handing each to visit (which returns false to
// stop). Nothing is read unless the length field equals the size - 8, and no chunk whose header
// or body runs past the end is handed on.
template <class Visit>
WalkStatus WalkContainer(const DataImage& image, Visit visit, size_t* failedAt) {
  uint32_t declared = 0;
  if (!image.ReadU32(4, &declared)) return WalkStatus::TooShort;
  if (declared != image.Size() - kContainerHeader) return WalkStatus::LengthMismatch;
  size_t offset = kContainerHeader;
  while (offset < image.Size()) {
    *failedAt = offset;
    ChunkView chunk;
    chunk.image = image;
    if (!image.Contains(offset, kChunkHeader)) return WalkStatus::DamagedChunk;
    FillTag(image.Data() + offset, chunk.tag);
    image.ReadU32(offset + 4, &chunk.length);
    chunk.bodyOffset = offset + kChunkHeader;
    if (!image.Contains(chunk.bodyOffset, chunk.length)) return WalkStatus::DamagedChunk;
    if (!visit(chunk)) return WalkStatus::Stopped;
    offset = chunk.bodyOffset + chunk.length;
  }
  return WalkStatus::Done;
}

// Reports why a walk could not read the container; true when it read to the end.
bool ReportWalk(WalkStatus status, const DataImage& image, size_t failedAt, const char* what) {
  uint32_t declared = 0;
  switch (status) {
    case WalkStatus::Done:
      return true;
    case WalkStatus::Stopped:
      return false;
    case WalkStatus::TooShort:
      LoadError("%s is too short to be a container (%zu bytes)\n", what, image.Size());
      return false;
    case WalkStatus::LengthMismatch:
      image.ReadU32(4, &declared);
      LoadError("%s is damaged: its length field says %u bytes follow, but %zu do\n", what, declared,
                image.Size() - kContainerHeader);
      return false;
    case WalkStatus::DamagedChunk:
      LoadError("%s is damaged: the chunk at offset %zu runs past the end of the data\n", what, failedAt);
      return false;
  }
  return false;
}

// A table of count 32-bit words at the cursor: false when it cannot fit.
bool ReadCountedTable(const ChunkView& chunk, uint32_t* count, size_t* table) {
  ImageCursor in = chunk.Cursor();
  *count = in.U32();
  *table = in.Position();
  if (!in.Fits(*count, 4)) return GameData_ChunkError(chunk, "its entry count does not fit in the chunk");
  return true;
}

// Patches every occurrence of one name: each occurrence is an instruction whose operand word (4
// bytes on) is rewritten by patch, which also gives the distance to the next occurrence. A chain
// cannot hold more occurrences than the image holds instructions.
template <class Patch>
bool PatchOccurrences(const ChunkView& chunk, const char* nameInImage, uint32_t count, uint32_t first, Patch patch) {
  const DataImage& image = chunk.image;
  // The name lies in the image that is being patched: a damaged chain may write over it.
  const std::string name = nameInImage;
  if (count > image.Size() / (2 * kOperandDistance)) {
    LoadError("Chunk %s is damaged: %s has %u occurrences, more than the data can hold\n", chunk.tag, name.c_str(),
              count);
    return false;
  }
  int64_t offset = first;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t word = 0;
    if (offset < 0 || !image.ReadU32(size_t(offset) + kOperandDistance, &word)) {
      LoadError("Chunk %s is damaged: an occurrence of %s lies outside the data\n", chunk.tag, name.c_str());
      return false;
    }
    int32_t next = 0;
    image.WriteU32(size_t(offset) + kOperandDistance, patch(word, &next));
    offset += next;
  }
  return true;
}

// Sign-extends the low bits of a word.
int32_t LowBitsSigned(uint32_t word, int bits) {
  const uint32_t mask = (1u << bits) - 1;
  const uint32_t low = word & mask;
  return (low & (1u << (bits - 1))) ? int32_t(low | ~mask) : int32_t(low);
}

bool PatchVariable(const ChunkView& chunk, const char* name, int32_t id, uint32_t count, uint32_t first) {
  const int linkBits = Header().newCodeForms ? 28 : 29;
  return PatchOccurrences(chunk, name, count, first, [&](uint32_t word, int32_t* next) {
    *next = LowBitsSigned(word, linkBits);
    return (word & 0xF0000000u) | (uint32_t(id) & 0x0FFFFFFFu);
  });
}

bool UnresolvedName(const char* kind, const char* name) {
  LoadError("Error on load\nUnable to find %s %s\n", kind, name ? name : "");
  return false;
}

int32_t FindVariable(const char* name) { return g_lookups.variableFind ? g_lookups.variableFind(name) : -1; }

bool FindFunction(const char* name, int32_t* id) {
  *id = -1;
  return g_lookups.functionFind && name && g_lookups.functionFind(name, id);
}

// The pre-scan's handling of one chunk; false stops the scan (the data is damaged).
bool PreScanChunk(const ChunkView& chunk) {
  if (chunk.length == 0) return true;
  const std::string tag = chunk.tag;
  if (tag == "GEN8" || tag == "GEN7" || tag == "GENL") {
    RunnerConsole.Output("Get Header Information\n");
    if (!Header_PreScan(chunk)) return false;
    if (g_lookups.variableSetVersionMode) g_lookups.variableSetVersionMode(Header().newCodeForms);
    g_data.functionSetVersion = kFunctionSetVersion;
    RunnerConsole.Output("InitRWLFunctions\n");
    RegisterBuiltins();
  } else if (tag == "CODE") {
    RunnerConsole.Output("Code_Load()\n");
    if (!ReadCountedTable(chunk, &g_data.codeCount, &g_data.codeEntries)) return false;
    g_data.hasCode = true;
  } else if (tag == "STRG") {
    RunnerConsole.Output("ID_STRG\n");
    if (!ReadCountedTable(chunk, &g_data.stringCount, &g_data.stringEntries)) return false;
  } else if (tag == "VARI") {
    RunnerConsole.Output("VARI_Load()\n");
    if (!LoadVariableCounts(chunk)) return false;
    g_data.variBody = chunk.bodyOffset;
    g_data.variWords = chunk.length / 4;
  }
  return true;
}

bool ReadTexturePageTable(const ChunkView& chunk) {
  uint32_t count = 0;
  size_t table = 0;
  if (!ReadCountedTable(chunk, &count, &table)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t entry = 0;
    chunk.image.ReadU32(table + 4 * size_t(i), &entry);
    if (!chunk.image.Contains(entry, kTexturePageEntry))
      return GameData_ChunkError(chunk, "a texture-page entry lies outside the data");
  }
  g_data.texturePageTable = chunk.bodyOffset;
  return true;
}

void ResetAllTables() {
  for (const char* tag : kResetOrder) {
    const ChunkSlot* slot = FindSlot(tag);
    if (slot && slot->reset) slot->reset();
  }
}

void ResetPaths() { ResourceService().Path_Init(); }

void InstallOwnReaders() {
  for (const char* tag : kKnownTags) g_chunkSlots.push_back(ChunkSlot{tag, nullptr, nullptr});
  auto own = [](const char* tag, ChunkReader reader) {
    for (ChunkSlot& slot : g_chunkSlots)
      if (SameTag(slot.tag, tag)) slot.reader = reader;
  };
  own("GEN8", LoadHeaderChunk);
  own("GEN7", LoadHeaderChunk);
  own("GENL", LoadHeaderChunk);
  own("OPTN", Option_LoadChunk);
  own("TPAG", ReadTexturePageTable);
  own("TXTR", LoadTexturePages);
  own("CODE", LoadCodeChunk);
  own("FUNC", ResolveFunctionNames);
  for (ChunkSlot& slot : g_chunkSlots)
    if (SameTag(slot.tag, "PATH")) slot.reset = ResetPaths;
}

// No game: a message, then the end of a chained run's game, or the end of the process.
void NoGameFound(const std::string& path) {
  char text[4096];
  std::snprintf(text, sizeof text, "Unable to find game!!: %s", path.c_str());
  PlatformService().ShowMessageBox(text, "Error");
  if (Runner_ChainedRun()) {
    Game_End();
    return;
  }
  FreeBeforeExit();
  std::exit(1);
}

// "options.ini" beside the data, handed to the other modules' readers and then read here.
void ReadOptionsBeside(const std::string& path) {
  const size_t cut = path.find_last_of('/') != std::string::npos ? path.find_last_of('/') : path.find_last_of('\\');
  if (cut == std::string::npos) return;
  const std::string iniPath = path.substr(0, cut) + "/options.ini";
  RunnerConsole.Output("Checking if INIFile %s Exists\n", iniPath.c_str());
  if (!PlatformService().Bundle_FileExists(iniPath) || !g_data.options.Load(iniPath)) {
    RunnerConsole.Output("!!!!No INI File %s\n", iniPath.c_str());
    return;
  }
  g_data.optionsRead = true;
  for (OptionsIniReader reader : g_iniReaders) reader(g_data.options);
  ReadOptionsIni(g_data.options);
}

// The debug-information file: the data's name with ".qxdebug" in place of its extension.
void ReadDebugInfoBeside(const std::string& path) {
  // Only a dot in the file's own name starts its extension.
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return;
  const std::string debugPath = path.substr(0, dot) + ".qxdebug";
  if (!PlatformService().Bundle_FileExists(debugPath)) return;
  if (!File_ReadWhole(debugPath, &g_data.debug.bytes)) return;
  LoadDebugInfo(g_data.debug.bytes.data(), g_data.debug.bytes.size());
}

// The embedded image as a private mapping of the program's own file ----------------------------
// Its pages are read when first touched and copied only where a loader writes to them: the
// start-up neither copies the whole image nor touches the texture pages' encoded bytes before a
// page is drawn. Each run maps the file afresh, so a run never sees an earlier run's patches.
struct ImageMapping {
  void* base = nullptr;
  size_t length = 0;
};
ImageMapping g_mapping;

void UnmapImage() {
  if (g_mapping.base) munmap(g_mapping.base, g_mapping.length);
  g_mapping = ImageMapping{};
}

// Where bytes of a loaded object lie in its file.
struct FilePlace {
  const uint8_t* data = nullptr;
  size_t size = 0;
  std::string file;
  size_t offset = 0;
  bool found = false;
};

int FindFilePlace(dl_phdr_info* info, size_t, void* context) {
  auto* place = static_cast<FilePlace*>(context);
  const uintptr_t data = reinterpret_cast<uintptr_t>(place->data);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    // Only bytes that come from the file as they are: within the segment's file part.
    if (data < start || data - start > segment.p_filesz || place->size > segment.p_filesz - (data - start)) continue;
    const bool program = !info->dlpi_name || !*info->dlpi_name;
    place->file = program ? std::string("/proc/self/exe") : std::string(info->dlpi_name);
    place->offset = size_t(segment.p_offset + (data - start));
    place->found = true;
    return 1;
  }
  return 0;
}

// A private, writable mapping of the embedded image from the file it was loaded from; null when
// the image does not lie in a loaded file or the file does not hold it there.
uint8_t* MapEmbeddedImage(const uint8_t* data, size_t size) {
  FilePlace place;
  place.data = data;
  place.size = size;
  if (!data || size == 0 || dl_iterate_phdr(FindFilePlace, &place) == 0 || !place.found) return nullptr;
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0) return nullptr;
  const int fd = open(place.file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  const size_t start = place.offset - place.offset % size_t(page);
  const size_t lead = place.offset - start;
  void* base = mmap(nullptr, lead + size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, off_t(start));
  close(fd);
  if (base == MAP_FAILED) return nullptr;
  uint8_t* image = static_cast<uint8_t*>(base) + lead;
  // The file must still hold what was loaded from it: its first and last bytes are compared.
  const size_t edge = std::min<size_t>(size, 4096);
  if (std::memcmp(image, data, edge) != 0 || std::memcmp(image + size - edge, data + size - edge, edge) != 0) {
    munmap(base, lead + size);
    return nullptr;
  }
  g_mapping = ImageMapping{base, lead + size};
  return image;
}

}  // namespace

// Registries ---------------------------------------------------------------------

void GameData_RegisterChunkReader(const char* tag, ChunkReader reader, ChunkTableReset reset) {
  if (ChunkSlot* slot = FindSlot(tag)) {
    slot->reader = reader;
    if (reset) slot->reset = reset;
    return;
  }
  Slots().push_back(ChunkSlot{std::string(tag, strnlen(tag, 4)), reader, reset});
}

bool GameData_IsKnownChunk(const char* tag) { return FindSlot(tag) != nullptr; }

void GameData_ResetChunkReaders() {
  g_chunkSlots.clear();
  InstallOwnReaders();
}

bool GameData_ChunkError(const ChunkView& chunk, const char* what) {
  LoadError("Chunk %s is damaged: %s\n", chunk.tag, what);
  return false;
}

void GameData_SetCodeNameLookups(const CodeNameLookups& lookups) { g_lookups = lookups; }
void GameData_ResetCodeNameLookups() { g_lookups = RegistryLookups(); }
const CodeNameLookups& GameData_CodeNameLookups() { return g_lookups; }

void GameData_SetPrepareStep(PrepareStep step, PrepareFunction prepare) { g_prepare[size_t(step)] = prepare; }

void GameData_AddOptionsIniReader(OptionsIniReader reader) {
  if (std::find(g_iniReaders.begin(), g_iniReaders.end(), reader) == g_iniReaders.end())
    g_iniReaders.push_back(reader);
}

GameDataState& GameData() { return g_data; }
void GameData_Reset() {
  VM_ForgetBreakpoints();
  g_data = GameDataState{};
  UnmapImage();
}

void GameData_SetDescriptorSource(GetGameCodeDescriptorFunction source) { g_descriptorSource = source; }

// Loading ------------------------------------------------------------------------

void RunnerLoadGame() {
  RunnerSettings& settings = Settings();
  RunnerConsole.Output("RunnerLoadGame: %s\n", settings.gameFile.c_str());

  g_data.descriptor = GameCodeDescriptor{};
  if (g_descriptorSource) g_descriptorSource(&g_data.descriptor);
  const bool embedded = g_data.descriptor.dataImage != nullptr;

  std::string path;
  if (embedded) {
    path = GetExecutablePath();
  } else if (!settings.gameFile.empty()) {
    path = settings.gameFile;
    // A game file missing beside the program may have been written into the save area.
    if (!PlatformService().Bundle_FileExists(path)) {
      const std::string saved = PlatformService().LoadSave_TranslateWritePath(path);
      if (!saved.empty()) path = saved;
    }
    RunnerConsole.Output("RunnerLoadGame() - %s\n", path.c_str());
  } else {
    // There is no file dialog here: a game must be named or lie beside the program.
    if (Runner_ChainedRun()) {
      Game_End();
      return;
    }
    NoGameFound("");
    return;
  }
  settings.gameFile = path;
  g_data.path = path;

  ReadOptionsBeside(path);
  ReadDebugInfoBeside(path);

  RunnerConsole.Output("Reading File %s\n", path.c_str());
  g_data.bytes.clear();
  UnmapImage();
  bool read = false;
  uint8_t* mapped = nullptr;
  if (embedded) {
    // The loaders patch the image in place: they get a private mapping of the program's file,
    // or else a copy, never the embedded bytes themselves.
    const uint8_t* image = g_data.descriptor.dataImage;
    const size_t size = g_data.descriptor.dataImageSize;
    mapped = MapEmbeddedImage(image, size);
    if (!mapped) g_data.bytes.assign(image, image + size);
    read = true;
  } else if (File_ReadWhole(path, &g_data.bytes)) {
    read = true;
    RunnerConsole.Output("Loaded File %s(%d)\n", path.c_str(), static_cast<int>(g_data.bytes.size()));
  } else {
    RunnerConsole.Output("FAILED to load File %s\n", path.c_str());
  }
  g_data.image = mapped ? DataImage(mapped, g_data.descriptor.dataImageSize)
                        : DataImage(g_data.bytes.data(), g_data.bytes.size());

  if (!read || g_data.image.Size() == 0) {
    g_data.loaded = false;
    NoGameFound(path);
    return;
  }
  g_data.loaded = true;
  const uint8_t* bytes = g_data.image.Data();
  if (g_data.image.Size() >= 4 && (std::memcmp(bytes, "FORM", 4) == 0 || std::memcmp(bytes, "MROF", 4) == 0))
    RunnerConsole.Output("IFF wad found\n");
}

void ReadWindowsOptions(const IniFile& ini) {
  RunnerSettings& settings = Settings();
  if (ini.Find("Windows", "CreateTexturesOnDemand"))
    RenderService().GR_Texture_SetCreateOnDemand(ini.ReadInt("Windows", "CreateTexturesOnDemand", 0) != 0);
  if (!settings.vertexBufferMethodGiven && ini.Find("Windows", "VertexBufferMethod")) {
    switch (ini.ReadInt("Windows", "VertexBufferMethod", -1)) {
      case 0:
        settings.singleVertexBuffer = true;
        settings.noVertexBuffer = false;
        break;
      case 1:
        settings.singleVertexBuffer = false;
        settings.noVertexBuffer = false;
        break;
      case 2:
        settings.noVertexBuffer = true;
        break;
      default:
        break;
    }
  }
  // "-manualvsync" only ever switches the alternate sync on, so an alternate sync that is on
  // already came from the command line.
  if (!settings.alternateSync && ini.Find("Windows", "AlternateSyncMethod"))
    settings.alternateSync = ini.ReadInt("Windows", "AlternateSyncMethod", 0) != 0;
  if (!settings.sleepMarginGiven && ini.Find("Windows", "SleepMargin"))
    settings.sleepMargin = std::max(0, ini.ReadInt("Windows", "SleepMargin", 0));
}

void ReadOptionsIni(const IniFile& ini) {
  ReadWindowsOptions(ini);
  static constexpr const char* kOrientationKeys[] = {"OrientLandscape", "OrientPortrait", "OrientLandscapeFlipped",
                                                     "OrientPortraitFlipped"};
  for (size_t i = 0; i < g_data.orientations.size(); ++i)
    g_data.orientations[i] = ini.ReadInt("DEFAULT", kOrientationKeys[i], 1) != 0;
  RunnerSettings& settings = Settings();
  if (ini.Find("DEFAULT", "Debug") && ini.ReadInt("DEFAULT", "Debug", 0) != 0) {
    settings.debugOverlayFlags = 2;
    PhysicsService().Physics_SetAssertHandler();
  }
  if (ini.Find("DEFAULT", "Trace")) settings.trace = ini.ReadInt("DEFAULT", "Trace", 0) != 0;
}

bool LoadDebugInfo(const uint8_t* bytes, size_t size) {
  DebugInfoState& debug = g_data.debug;
  if (bytes != debug.bytes.data()) debug.bytes.assign(bytes, bytes + size);
  debug.dbgiTable = debug.scptTable = debug.instTable = 0;
  debug.instCount = 0;
  const DataImage image(debug.bytes.data(), debug.bytes.size());
  DebugInfoState found;
  size_t failedAt = 0;
  bool sound = true;
  const WalkStatus status = WalkContainer(
      image,
      [&](const ChunkView& chunk) {
        RunnerConsole.Output("Process Chunk: %s   %d\n", chunk.tag, static_cast<int>(chunk.length));
        const std::string tag = chunk.tag;
        if (chunk.length == 0 || (tag != "DBGI" && tag != "SCPT" && tag != "INST")) return true;
        ImageCursor in = chunk.Cursor();
        const uint32_t count = in.U32();
        if (!in.Fits(count, 4)) {
          LoadError("The debug information is damaged: its %s table does not fit in its chunk\n", chunk.tag);
          return sound = false;
        }
        const size_t table = chunk.bodyOffset + 4;
        if (tag == "DBGI") found.dbgiTable = table;
        if (tag == "SCPT") found.scptTable = table;
        if (tag == "INST") {
          found.instTable = table;
          found.instCount = static_cast<int32_t>(count);
        }
        return true;
      },
      &failedAt);
  // The debug file only feeds the debugger: when it is damaged the game runs without it.
  if (status == WalkStatus::LengthMismatch) return true;
  if (!sound || !ReportWalk(status, image, failedAt, "The debug information")) return true;
  debug.dbgiTable = found.dbgiTable;
  debug.scptTable = found.scptTable;
  debug.instTable = found.instTable;
  debug.instCount = found.instCount;
  return true;
}

bool PreScanChunks(uint8_t* image, size_t size) {
  g_data.image = DataImage(image, size);
  g_data.damaged = false;
  g_data.hasCode = false;
  g_data.codeCount = g_data.stringCount = g_data.variWords = 0;
  g_data.codeEntries = g_data.stringEntries = g_data.variBody = 0;
  if (!image) return false;
  size_t failedAt = 0;
  const WalkStatus status = WalkContainer(g_data.image, PreScanChunk, &failedAt);
  if (!ReportWalk(status, g_data.image, failedAt, "The game data")) g_data.damaged = true;
  return !g_data.damaged;
}

bool LoadVariableCounts(const ChunkView& chunk) {
  g_data.globalVariableCount = g_data.instanceVariableCount = g_data.localVariableCount = 0;
  if (!Header().newCodeForms) return ResolveVariableNames(chunk);

  ImageCursor in = chunk.Cursor();
  const int32_t globals = in.S32();
  int32_t instances = in.S32();
  const int32_t locals = in.S32();
  if (!in.Ok() || globals < 0 || instances < 0 || locals < 0)
    return GameData_ChunkError(chunk, "its variable counts are missing or negative");
  if (instances == 0) instances = 2;
  // Every slot is named by one record of the chunk: more slots than records cannot be real, and
  // the registry would make a table of that size.
  const size_t records = in.Remaining() / kNewVariableRecord;
  if (size_t(globals) > records || size_t(instances) > std::max<size_t>(records, 2))
    return GameData_ChunkError(chunk, "it counts more variables than it names");
  g_data.globalVariableCount = globals;
  g_data.instanceVariableCount = instances;
  g_data.localVariableCount = locals;
  if (g_lookups.variableInit) g_lookups.variableInit(globals, instances);
  RunnerConsole.Output("got %d global variables\n", globals);
  RunnerConsole.Output("got %d instance variables\n", instances);
  RunnerConsole.Output("got %d local variables\n", locals);

  while (in.Remaining() >= kNewVariableRecord) {
    const char* name = in.Text();
    const int32_t kind = in.S32();
    const int32_t slot = in.S32();
    const uint32_t count = in.U32();
    const uint32_t first = in.U32();
    if (!in.Ok()) return GameData_ChunkError(chunk, "a variable name lies outside the data");
    // Slots become ids of 100000 + slot patched into 28 bits.
    if (slot != kBuiltinScope && (slot < 0 || slot > kMaxVariableSlot))
      return GameData_ChunkError(chunk, "a variable's slot is out of range");
    const int32_t scope = slot == kBuiltinScope ? kBuiltinScope : kind;
    const int32_t id = g_lookups.variableSetName ? g_lookups.variableSetName(name ? name : "", scope, slot) : -1;
    if (id < 0) return UnresolvedName("variable", name);
    if (!PatchVariable(chunk, name ? name : "", id, count, first)) return false;
  }
  return true;
}

bool ResolveVariableNames(const ChunkView& chunk) {
  ImageCursor in = chunk.Cursor();
  while (in.Remaining() >= kOldVariableRecord) {
    const char* name = in.Text();
    const uint32_t count = in.U32();
    const uint32_t first = in.U32();
    if (!in.Ok()) return GameData_ChunkError(chunk, "a variable name lies outside the data");
    const int32_t id = FindVariable(name ? name : "");
    if (id < 0) return UnresolvedName("variable", name);
    if (!PatchVariable(chunk, name ? name : "", id, count, first)) return false;
  }
  return true;
}

bool ResolveFunctionNames(const ChunkView& chunk) {
  ImageCursor in = chunk.Cursor();
  const bool newForm = Header().newCodeForms;
  uint32_t records = newForm ? in.U32() : chunk.length / kFunctionRecord;
  if (!in.Fits(records, kFunctionRecord)) return GameData_ChunkError(chunk, "its function count does not fit in the chunk");
  for (uint32_t i = 0; i < records; ++i) {
    const char* name = in.Text();
    const uint32_t count = in.U32();
    const uint32_t first = in.U32();
    if (!in.Ok()) return GameData_ChunkError(chunk, "a function name lies outside the data");
    int32_t id = -1;
    if (!FindFunction(name, &id)) return UnresolvedName("function", name);
    const bool patched = PatchOccurrences(chunk, name ? name : "", count, first, [&](uint32_t word, int32_t* next) {
      *next = static_cast<int32_t>(word);
      return static_cast<uint32_t>(id);
    });
    if (!patched) return false;
  }
  if (newForm && in.Remaining() > 0) {
    if (!g_lookups.variableLoadLocals) return true;
    if (!g_lookups.variableLoadLocals(chunk.image, in.Position(), in.End()))
      return GameData_ChunkError(chunk, "its local-variable tables are damaged");
  }
  return true;
}

// The CODE chunk of the walk, checked once every chunk that patches its operands was read.
struct CodeChunkNote {
  bool present = false;
  ChunkView chunk;
};
CodeChunkNote g_codeNote;

bool LoadCodeChunk(const ChunkView& chunk) {
  uint32_t count = 0;
  size_t table = 0;
  if (!ReadCountedTable(chunk, &count, &table)) return false;
  g_codeNote.present = true;
  g_codeNote.chunk = chunk;
  const DataImage& image = chunk.image;
  const bool newForm = Header().newCodeForms;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t entry = 0;
    image.ReadU32(table + 4 * size_t(i), &entry);
    ImageCursor in(image, entry, image.Size());
    in.Text();
    const uint32_t length = in.U32();
    size_t code = in.Position();
    if (newForm) {
      in.U16();
      in.U16();
      const size_t field = in.Position();
      const int32_t relative = in.S32();
      in.S32();
      code = size_t(int64_t(field) + relative);
      if (int64_t(field) + relative < 0) in.Fail();
    }
    // Every entry's bytecode must lie inside the data before anything runs it.
    if (!in.Ok() || !image.Contains(code, length))
      return GameData_ChunkError(chunk, "a code entry or its bytecode lies outside the data");
    if (!newForm && g_lookups.translateOldBytecode && !g_lookups.translateOldBytecode(image.Data() + code, length))
      return GameData_ChunkError(chunk, "a code entry holds an instruction the interpreter does not know");
  }
  return true;
}

// Every CODE entry is checked before any of it runs: data files are untrusted.
bool CheckCodeChunk() {
  if (!g_codeNote.present || !g_lookups.checkBytecode) return true;
  const ChunkView& chunk = g_codeNote.chunk;
  uint32_t count = 0;
  size_t table = 0;
  if (!ReadCountedTable(chunk, &count, &table)) return false;
  const DataImage& image = chunk.image;
  const bool newForm = Header().newCodeForms;
  VMCheckLimits limits;
  limits.stringCount = g_data.stringCount;
  limits.builtinVariableCount = Variable_BuiltinCount();
  limits.functionCount = Function_Count();
  limits.scriptCount = Script_Count();
  limits.variableSlots = std::max({int64_t(g_data.globalVariableCount), int64_t(g_data.instanceVariableCount),
                                   int64_t(g_data.localVariableCount), int64_t(Code_Variable_Count()),
                                   int64_t(g_data.descriptor.globalVariableCount),
                                   int64_t(g_data.descriptor.instanceVariableCount)});
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t entry = 0;
    image.ReadU32(table + 4 * size_t(i), &entry);
    ImageCursor in(image, entry, image.Size());
    const char* name = in.Text();
    const uint32_t length = in.U32();
    size_t code = in.Position();
    if (newForm) {
      in.U16();
      in.U16();
      const size_t field = in.Position();
      code = size_t(int64_t(field) + in.S32());
    }
    std::string why;
    if (!VM_CheckCode(image.Data() + code, length, limits, &why)) {
      const std::string what = "entry " + std::to_string(i) + " (" + (name ? name : "") + ") " + why;
      return GameData_ChunkError(chunk, what.c_str());
    }
  }
  return true;
}

bool LoadTexturePages(const ChunkView& chunk) {
  uint32_t count = 0;
  size_t table = 0;
  if (!ReadCountedTable(chunk, &count, &table)) return false;
  const DataImage& image = chunk.image;
  std::vector<int32_t> ids;
  ids.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t entry = 0, flags = 0, data = 0;
    image.ReadU32(table + 4 * size_t(i), &entry);
    if (!image.ReadU32(entry, &flags) || !image.ReadU32(entry + 4, &data) || data >= image.Size())
      return GameData_ChunkError(chunk, "a texture page lies outside the data");
    // The image formats carry their own sizes; the creator may use at most what is left of the data.
    const size_t available = std::min<size_t>(chunk.length, image.Size() - data);
    ids.push_back(RenderService().GR_Texture_CreateFromImageData(image.Data() + data, available, flags & 1));
  }
  g_data.textureIds = ids;

  if (g_data.texturePageTable == 0) return true;
  uint32_t pages = 0;
  image.ReadU32(g_data.texturePageTable, &pages);
  for (uint32_t i = 0; i < pages; ++i) {
    uint32_t entry = 0;
    uint16_t page = 0;
    image.ReadU32(g_data.texturePageTable + 4 + 4 * size_t(i), &entry);
    image.ReadU16(entry + kTexturePageField, &page);
    const int16_t index = static_cast<int16_t>(page);
    if (index < 0 || size_t(index) >= ids.size()) {
      RunnerConsole.Output("what!!!!\n");
      continue;
    }
    image.WriteU16(entry + kTexturePageField, static_cast<uint16_t>(ids[size_t(index)]));
  }
  return true;
}

bool LoadGameData() {
  RunnerConsole.Output("LoadGameData()\n");
  if (!g_data.loaded || g_data.damaged) return false;
  return ProcessChunks(g_data.image.Data(), g_data.image.Size());
}

bool ProcessChunks(uint8_t* image, size_t size) {
  RunnerConsole.Output("initialise everything!\n");
  ResetAllTables();
  g_codeNote = CodeChunkNote{};
  Options_SetDefaults();
  g_data.texturePageTable = 0;
  g_data.textureIds.clear();

  // The global-variable object takes the larger of the compiled game's and the VARI chunk's counts.
  const GameCodeDescriptor& descriptor = g_data.descriptor;
  if (descriptor.globalVariableCount > 0) g_data.globalVariableCount = descriptor.globalVariableCount;
  if (descriptor.instanceVariableCount > 0) g_data.instanceVariableCount = descriptor.instanceVariableCount;

  const DataImage data(image, size);
  bool known = true;
  size_t failedAt = 0;
  const WalkStatus status = WalkContainer(
      data,
      [&](const ChunkView& chunk) {
        RunnerConsole.Output("Process Chunk: %s   %d\n", chunk.tag, static_cast<int>(chunk.length));
        if (chunk.length == 0) return true;
        const ChunkSlot* slot = FindSlot(chunk.tag);
        if (!slot) {
          uint32_t value = 0;
          data.ReadU32(chunk.bodyOffset - kChunkHeader, &value);
          RunnerConsole.Output("unknown Chunk %s:%d\n", chunk.tag, static_cast<int>(value));
          known = false;
          return true;
        }
        return !slot->reader || slot->reader(chunk);
      },
      &failedAt);
  if (!ReportWalk(status, data, failedAt, "The game data")) return false;
  if (!CheckCodeChunk()) return false;

  if (Header().scriptObjects) ObjectRuntimeService().JS_DefineResourceNames();

  // The compiled game's references. Compiled code calls through these ids without looking again,
  // so a name that does not resolve (it keeps the lookup's failure value) stops the game here.
  bool resolved = true;
  if (VariableReference** refs = descriptor.variableReferences)
    for (; *refs; ++refs) {
      (*refs)->id = FindVariable((*refs)->name ? (*refs)->name : "");
      if ((*refs)->id < 0) resolved = UnresolvedName("variable", (*refs)->name);
    }
  if (FunctionReference** refs = descriptor.functionReferences)
    for (; *refs; ++refs)
      if (!FindFunction((*refs)->name, &(*refs)->id)) resolved = UnresolvedName("function", (*refs)->name);
  return known && resolved;
}

bool PrepareGame() {
  for (size_t i = 0; i < kPrepareSteps.size(); ++i) {
    RunnerConsole.Output("%s", kPrepareSteps[i].printed);
    if (g_prepare[i] && !g_prepare[i]() && kPrepareSteps[i].failure) {
      PlatformService().ShowMessageBox(kPrepareSteps[i].failure, "Error");
      return false;
    }
  }
  AudioService().Audio_PrepareGroups();
  RunnerConsole.Output("InitGraphics() \n");
  RunnerConsole.Output("Finished PrepareGame() \n");
  return true;
}

bool InitTextures() {
  const GameOptions& options = Options();
  if (options.Flag(kOptionSetDisplayMode)) {
    static constexpr int kDepths[] = {-1, 16, 32};
    static constexpr int kWidths[] = {-1, 320, 640, 800, 1024, 1280, 1600};
    static constexpr int kHeights[] = {-1, 240, 480, 600, 768, 1024, 1200};
    static constexpr int kFrequencies[] = {-1, 60, 70, 85, 100, 120};
    auto pick = [](const auto& table, int32_t choice) {
      return choice > 0 && size_t(choice) < std::size(table) ? table[size_t(choice)] : -1;
    };
    RenderService().GR_SetDisplayMode(pick(kWidths, options.resolutionChoice), pick(kHeights, options.resolutionChoice),
                                      pick(kFrequencies, options.frequencyChoice),
                                      pick(kDepths, options.colourDepthChoice));
  }
  RunnerConsole.Output("GR_D3D_Init()\n");
  const GameHeader& header = Header();
  if (!RenderService().GR_D3D_Init(header.windowWidth, header.windowHeight, header.infoFlags)) return false;
  RunnerConsole.Output("Background_InitTextures()\n");
  ResourceService().Background_InitTextures();
  RunnerConsole.Output("Sprite_InitTextures()\n");
  ResourceService().Sprite_InitTextures();
  RunnerConsole.Output("Font_InitTextures()\n");
  ResourceService().Font_InitTextures();
  return true;
}

void GameData_Free() {
  // Breakpoints name words of the code about to go.
  VM_ForgetBreakpoints();
  ResourceService().Path_Free();
  const ChunkSlot* timelines = FindSlot("TMLN");
  if (timelines && timelines->reset) timelines->reset();
  g_data.bytes.clear();
  g_data.bytes.shrink_to_fit();
  g_data.image = DataImage();
  UnmapImage();
  g_data.loaded = false;
  g_data.damaged = false;
  g_data.descriptor = GameCodeDescriptor{};
  g_data.debug = DebugInfoState{};
  g_data.texturePageTable = 0;
  g_data.textureIds.clear();
}
