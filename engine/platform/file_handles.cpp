// File handles over buffered files: the binary and text tables, the legacy file and their
// built-ins. Names are translated once at open; a write reaches the disk only at close.
#include "engine/platform/file_handles.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "engine/core/c_number.h"
#include "engine/core/console.h"
#include "engine/core/memory_manager.h"
#include "engine/core/runtime_error.h"
#include "engine/platform/save_area.h"

namespace {

constexpr int32_t kLegacyLineLimit = 1023;
constexpr const char* kFailedToOpen = "ERROR!!! :: Failed to open file: %s\n";

enum class TextState : uint8_t { Free = 0, Reading = 1, Writing = 2 };

struct BinaryFileSlot {
  std::string path;
  int32_t mode = 0;
  BufferedFile* file = nullptr;
  bool inUse = false;
};

struct TextFileSlot {
  std::string path;
  BufferedFile* file = nullptr;
  TextState state = TextState::Free;
};

// The legacy file reads as the C library's text streams do: CR LF comes in as LF, and the
// end-of-file indicator is set by a read that finds nothing more.
struct LegacyFile {
  std::string path;
  BufferedFile* file = nullptr;
  TextState state = TextState::Free;
  bool atEnd = false;
};

// The texts that line reads give over and over, by their place among the shared ones.
enum SharedText { kEmptyText = 0, kCrLfText = 1, kLfText = 2 };

// Module state: slot 0 of each table is never handed out. Every read looks its file up by id, so
// the file of each text slot open for reading stands in a table of its own (null for any other
// slot). The texts that line reads give over and over (an empty line, and the line ends readln
// stops at) are made once and shared by the values that read them: a string's text never changes
// once it is shared.
struct FileHandleTables {
  BinaryFileSlot binary[kFileSlots + 1];
  TextFileSlot text[kFileSlots + 1];
  BufferedFile* reading[kFileSlots + 1] = {};
  LegacyFile legacy;
  RefString* sharedTexts[3] = {};  // by SharedText: "", "\r\n", "\n"
};
FileHandleTables g_files;

void Report(const char* text) { ReportError(text, false); }

// Value::SetReal in line: a result that holds nothing counted, as every call's does, is only
// overwritten (a real one too goes the full way, which releases nothing).
void SetReal(Value& result, double v) {
  if (result.NeedsRelease()) [[unlikely]]
    return result.SetReal(v);
  result = Value::MakeReal(v);
}

bool ValidId(int32_t id) { return id >= 1 && id <= kFileSlots; }

BinaryFileSlot* OpenBinary(int32_t id) {
  return ValidId(id) && g_files.binary[id].inUse && g_files.binary[id].file ? &g_files.binary[id] : nullptr;
}

TextFileSlot* TextSlotIn(int32_t id, TextState state) {
  return ValidId(id) && g_files.text[id].state == state && g_files.text[id].file ? &g_files.text[id] : nullptr;
}

// The path a name is opened under: the save area's copy when there is one, else the program's
// side when the file is there, else where a write would put it. Empty when refused.
std::string ChoosePath(const char* name, bool* exists) {
  if (LoadSave_SaveFileExists(name)) {
    *exists = true;
    return LoadSave_TranslateWritePath(name);
  }
  if (LoadSave_FileExists(name)) {
    *exists = true;
    return LoadSave_TranslateReadPath(name);
  }
  *exists = false;
  return LoadSave_TranslateWritePath(name);
}

// A file that exists only on the program's side is first copied into the save area, so that
// appending never changes the program's own files. The write-translated path; empty when refused.
std::string PrepareAppend(const char* name) {
  const std::string target = LoadSave_WritablePath(name);
  if (target.empty()) return target;
  if (!LoadSave_SaveFileExists(name) && LoadSave_FileExists(name)) {
    int32_t size = 0;
    void* block = LoadSave_ReadBundleFile(name, &size);
    if (block) {
      if (!LoadSave_WriteFile(target.c_str(), block, size))
        RunnerConsole.Output("Error copying file %s into the save area\n", name);
      MemoryManager::Free(block);
    }
  }
  File_CreatePathDirectories(target.c_str());
  return target;
}

// Binary files -----------------------------------------------------------------------------------

void CloseBinary(BinaryFileSlot& slot) {
  BufferedFile_Close(slot.file);
  slot.file = nullptr;
  slot.path.clear();
  slot.inUse = false;
}

void F_FileBinOpen(Value& result, CInstance*, CInstance*, int, Value* args) {
  const char* name = GetArgString(args, 0);
  const int32_t mode = GetArgInt32(args, 1);
  int32_t id = 1;
  while (id <= kFileSlots && g_files.binary[id].inUse) ++id;
  if (id > kFileSlots) {
    Report("Cannot open another file (maximum exceeded).");
    SetReal(result, -1);
    return;
  }
  BinaryFileSlot& slot = g_files.binary[id];
  if (slot.file) CloseBinary(slot);
  slot.path.clear();
  bool exists = false;
  std::string path = name ? ChoosePath(name, &exists) : std::string();
  // A file open for writing is refused here if its write-back could not land in the save area.
  if (mode != 0 && !path.empty() && LoadSave_WritablePath(path.c_str()).empty()) path.clear();
  BufferedFile* file = nullptr;
  if (!path.empty()) {
    if (mode != 0) File_CreatePathDirectories(path.c_str());
    file = BufferedFile_Open(path.c_str(), mode == 0 ? "rb" : mode == 1 ? "wb" : "rw");
  }
  if (!file) {
    RunnerConsole.Output("Error opening binary file %s\n", name ? name : "");
    SetReal(result, -1);
    return;
  }
  slot.path = path;
  slot.file = file;
  slot.mode = mode == 0 || mode == 1 ? mode : 2;
  slot.inUse = true;
  SetReal(result, id);
}

void F_FileBinRewrite(Value&, CInstance*, CInstance*, int, Value* args) {
  BinaryFileSlot* slot = OpenBinary(GetArgInt32(args, 0));
  if (!slot) {
    Report("Trying to rewrite unopened file.");
    return;
  }
  BufferedFile_Close(slot->file);
  slot->file = BufferedFile_Open(slot->path.c_str(), "wb+");
  slot->mode = 1;
}

void F_FileBinClose(Value&, CInstance*, CInstance*, int, Value* args) {
  BinaryFileSlot* slot = OpenBinary(GetArgInt32(args, 0));
  if (!slot) {
    Report("Trying to close unopened file.");
    return;
  }
  CloseBinary(*slot);
}

// The open binary file of argument 0, or the common report and null.
BinaryFileSlot* BinaryArg(Value* args) {
  BinaryFileSlot* slot = OpenBinary(GetArgInt32(args, 0));
  if (!slot) Report("File is not opened.");
  return slot;
}

void F_FileBinSeek(Value&, CInstance*, CInstance*, int, Value* args) {
  if (BinaryFileSlot* slot = BinaryArg(args)) BufferedFile_Seek(slot->file, GetArgInt32(args, 1), 0);
}

void F_FileBinSize(Value& result, CInstance*, CInstance*, int, Value* args) {
  if (BinaryFileSlot* slot = BinaryArg(args)) {
    const int32_t at = BufferedFile_Tell(slot->file);
    const int32_t size = BufferedFile_Seek(slot->file, 0, 2);
    BufferedFile_Seek(slot->file, at, 0);
    SetReal(result, size);
  }
}

void F_FileBinPosition(Value& result, CInstance*, CInstance*, int, Value* args) {
  if (BinaryFileSlot* slot = BinaryArg(args)) SetReal(result, BufferedFile_Tell(slot->file));
}

void F_FileBinReadByte(Value& result, CInstance*, CInstance*, int, Value* args) {
  BinaryFileSlot* slot = BinaryArg(args);
  if (!slot) return;
  uint8_t byte = 0;
  if ((slot->mode != 0 && slot->mode != 2) || BufferedFile_Read(slot->file, &byte, 1, 1) != 1) {
    Report("Error reading byte.");
    SetReal(result, 0);
    return;
  }
  SetReal(result, byte);
}

void F_FileBinWriteByte(Value&, CInstance*, CInstance*, int, Value* args) {
  BinaryFileSlot* slot = BinaryArg(args);
  if (!slot || (slot->mode != 1 && slot->mode != 2)) return;
  const uint8_t byte = uint8_t(GetArgInt32(args, 1) & 0xFF);
  BufferedFile_Write(slot->file, &byte, 1, 1);
}

// Text files ----------------------------------------------------------------------------------------

// The lowest free text slot with its old path dropped, or the report and 0.
int32_t TakeTextSlot() {
  for (int32_t id = 1; id <= kFileSlots; ++id) {
    if (g_files.text[id].state == TextState::Free) {
      g_files.text[id].path.clear();
      return id;
    }
  }
  Report("Cannot open another file (maximum exceeded).");
  return 0;
}

void PutText(int32_t id, const std::string& path, BufferedFile* file, TextState state, Value& result) {
  TextFileSlot& slot = g_files.text[id];
  slot.path = path;
  slot.file = file;
  slot.state = state;
  g_files.reading[id] = state == TextState::Reading ? file : nullptr;
  SetReal(result, id);
}

void F_FileTextOpenRead(Value& result, CInstance*, CInstance*, int, Value* args) {
  const char* name = GetArgString(args, 0);
  const int32_t id = TakeTextSlot();
  SetReal(result, -1);
  if (!id) return;
  bool exists = false;
  const std::string path = name ? ChoosePath(name, &exists) : std::string();
  if (!exists || path.empty()) {
    RunnerConsole.Output(kFailedToOpen, name ? name : "");
    return;
  }
  BufferedFile* file = BufferedFile_Open(path.c_str(), "rt");
  if (!file) {
    RunnerConsole.Output(kFailedToOpen, path.c_str());
    return;
  }
  PutText(id, path, file, TextState::Reading, result);
}

void F_FileTextOpenWrite(Value& result, CInstance*, CInstance*, int, Value* args) {
  const char* name = GetArgString(args, 0);
  const int32_t id = TakeTextSlot();
  SetReal(result, -1);
  if (!id) return;
  // A refused name fails here rather than losing everything written at close.
  const std::string path = name ? LoadSave_WritablePath(name) : std::string();
  if (path.empty()) {
    RunnerConsole.Output(kFailedToOpen, name ? name : "");
    return;
  }
  File_CreatePathDirectories(path.c_str());
  BufferedFile* file = BufferedFile_Open(path.c_str(), "w");
  if (!file) {
    RunnerConsole.Output(kFailedToOpen, path.c_str());
    return;
  }
  PutText(id, path, file, TextState::Writing, result);
}

void F_FileTextOpenAppend(Value& result, CInstance*, CInstance*, int, Value* args) {
  const char* name = GetArgString(args, 0);
  const int32_t id = TakeTextSlot();
  SetReal(result, -1);
  if (!id) return;
  const std::string path = name ? PrepareAppend(name) : std::string();
  BufferedFile* file = path.empty() ? nullptr : BufferedFile_Open(path.c_str(), "a+");
  if (!file) {
    RunnerConsole.Output(kFailedToOpen, path.empty() ? (name ? name : "") : path.c_str());
    return;
  }
  PutText(id, path, file, TextState::Writing, result);
}

void F_FileTextOpenFromString(Value& result, CInstance*, CInstance*, int, Value* args) {
  SetReal(result, -1);
  if (!args[0].Is(ValueKind::String)) {
    RunnerConsole.Output("ERROR!!! :: wrong type for filename\n");
    return;
  }
  const int32_t id = TakeTextSlot();
  if (!id) return;
  PutText(id, "FileFromString", BufferedFile_FromText(Value_GetStringText(&args[0])), TextState::Reading, result);
}

void F_FileTextClose(Value&, CInstance*, CInstance*, int, Value* args) {
  const int32_t id = GetArgInt32(args, 0);
  if (!ValidId(id)) {
    Report("Trying to close text file that has not been opened.");
    return;
  }
  TextFileSlot& slot = g_files.text[id];
  if (slot.state == TextState::Free) return;
  slot.path.clear();
  BufferedFile_Close(slot.file);
  slot.file = nullptr;
  slot.state = TextState::Free;
  g_files.reading[id] = nullptr;
}

// The id in the first argument taken as every built-in takes a number, its file looked up, and the
// report when none is open for reading there (out of line: reads name an open file).
[[gnu::noinline]] BufferedFile* ReadingFileOrReport(Value* args) {
  const int32_t id = GetArgInt32(args, 0);
  BufferedFile* file = ValidId(id) ? g_files.reading[id] : nullptr;
  if (!file) Report("File is not opened for reading.");
  return file;
}

// The slot id a real truncates to, or a number past the last slot when it truncates to none (0
// is no slot either): one conversion, which gives a fixed value out of range.
uint64_t RealSlotId(double d) {
#if defined(__SSE2__) && defined(__x86_64__)
  return uint64_t(_mm_cvttsd_si64(_mm_set_sd(d)));  // 2^63 out of range and for NaN
#else
  return d > -1 && d < kFileSlots + 1 ? static_cast<uint64_t>(d) : UINT64_MAX;
#endif
}

// The file open for reading behind the id in the first argument when it is a real that truncates
// to an open slot's id, else null.
BufferedFile* QuickReadingArg(const Value* args) {
  if (!args[0].Is(ValueKind::Real)) return nullptr;
  const uint64_t id = RealSlotId(args[0].real);
  if (id > uint64_t(kFileSlots)) return nullptr;
  return g_files.reading[id];
}

// The rest of a reading built-in whose id is not a quick one (out of line, so that the usual way
// keeps nothing across a call).
template <void (*read)(Value& result, BufferedFile* file)>
[[gnu::noinline]] void ReadAfterLookingUp(Value& result, Value* args) {
  if (BufferedFile* file = ReadingFileOrReport(args)) read(result, file);
}

// A built-in that reads the file open for reading behind its first argument with read, or
// reports.
template <void (*read)(Value& result, BufferedFile* file)>
void ReadingBuiltin(Value& result, CInstance*, CInstance*, int, Value* args) {
  if (BufferedFile* file = QuickReadingArg(args)) [[likely]]
    return read(result, file);
  ReadAfterLookingUp<read>(result, args);
}

BufferedFile* WritingArg(Value* args) {
  TextFileSlot* slot = TextSlotIn(GetArgInt32(args, 0), TextState::Writing);
  if (!slot) Report("File not opened for writing.");
  return slot ? slot->file : nullptr;
}

// The reads of the reading built-ins, each given its file. At the end: 1, else 0.
[[gnu::always_inline]] inline void ReadEof(Value& result, BufferedFile* file) {
  result = Value::MakeReal(BufferedFile_Eof(file) ? 1 : 0);  // it arrives undefined
}

// At the end or on a line end: 1, else 0.
void ReadEoln(Value& result, BufferedFile* file) { SetReal(result, BufferedFile_Eoln(file) ? 1 : 0); }

// The shared record of text n, made on first use (out of line: the reads that share it need no
// more than a load).
[[gnu::noinline]] RefString* MakeSharedText(SharedText n) {
  static constexpr std::string_view kShared[] = {"", "\r\n", "\n"};
  return g_files.sharedTexts[n] = new RefString(kShared[n].data());
}

// The shared text n in a result that held something or before the text is made.
[[gnu::noinline]] void SetSharedTextSlowly(Value& result, SharedText n) {
  RefString* record = g_files.sharedTexts[n];
  Value_SetStringShared(&result, record ? record : MakeSharedText(n));
}

// The result of a read arrives undefined, as the built-in table's calls all make it: nothing to
// release.
[[gnu::always_inline]] inline void SetSharedText(Value& result, SharedText n) {
  RefString* record = g_files.sharedTexts[n];
  if (!record) [[unlikely]]
    return SetSharedTextSlowly(result, n);
  ++record->refCount;
  result.i64 = 0;
  result.flags = 0;
  result.kind = uint32_t(ValueKind::String);
  result.str = record;
}

// A text without zero bytes as a string. An empty line and the two line ends, which every readln
// gives, share one string each instead of making their own.
void SetTextResult(Value& result, std::string_view text) {
  const char* b = text.data();
  const size_t length = text.size();
  if (length == 0) return SetSharedText(result, kEmptyText);
  if (length == 2 && b[0] == '\r' && b[1] == '\n') return SetSharedText(result, kCrLfText);
  if (length == 1 && b[0] == '\n') return SetSharedText(result, kLfText);
  Value_SetStringBytes(&result, b, length);
}

// The bytes through the next LF read as a string: a text stops at its first zero byte (out of
// line: readln most often reads just a line end).
[[gnu::noinline]] void SetLineResult(Value& result, BufferedFile* file) {
  const std::string_view line = BufferedFile_ReadThroughLineFeed(file);
  const char* b = line.data();
  size_t length = line.size();
  if (length <= 2) {  // too short to be worth a call to find the zero
    if (length > 0 && b[0] == 0) length = 0;
    if (length == 2 && b[1] == 0) length = 1;
  } else if (const void* zero = std::memchr(b, 0, length)) {
    length = size_t(static_cast<const char*>(zero) - b);
  }
  SetTextResult(result, {b, length});
}

// The rest of the line, its line end left in place for readln (so it holds no line end).
[[gnu::always_inline]] inline void ReadString(Value& result, BufferedFile* file) {
  const std::string_view text = BufferedFile_ReadLineText(file);
  if (text.empty()) return SetSharedText(result, kEmptyText);
  Value_MakeStringBytes(&result, text.data(), text.size());  // the result arrives undefined
}

// The number standing at the position, 0 when none does.
void ReadReal(Value& result, BufferedFile* file) {
  double v = 0;
  BufferedFile_ReadReal(file, &v);
  SetReal(result, v);
}

// Everything up to and including the next LF: most often just the line end a read of the line's
// rest stopped at.
[[gnu::always_inline]] inline void ReadLine(Value& result, BufferedFile* file) {
  const int32_t lineEnd = BufferedFile_SkipLineEnd(file);
  if (lineEnd == 2) return SetSharedText(result, kCrLfText);  // each its own constant record
  if (lineEnd == 1) return SetSharedText(result, kLfText);
  SetLineResult(result, file);
}

void F_FileTextWriteString(Value&, CInstance*, CInstance*, int, Value* args) {
  if (BufferedFile* file = WritingArg(args)) BufferedFile_WriteText(file, GetArgString(args, 1));
}

void F_FileTextWriteReal(Value&, CInstance*, CInstance*, int, Value* args) {
  if (BufferedFile* file = WritingArg(args))
    BufferedFile_WriteText(file, CNumber_Format("%g ", GetArgReal(args, 1)).c_str());
}

void F_FileTextWriteln(Value&, CInstance*, CInstance*, int, Value* args) {
  if (BufferedFile* file = WritingArg(args)) BufferedFile_WriteText(file, "\n");
}

// The legacy file ---------------------------------------------------------------------------------

void CloseLegacy(bool writeBack) {
  LegacyFile& legacy = g_files.legacy;
  if (legacy.file && !writeBack) legacy.file->writeBack = false;
  BufferedFile_Close(legacy.file);
  legacy = LegacyFile{};
}

void OpenLegacy(const std::string& path, BufferedFile* file, TextState state) {
  g_files.legacy.path = path;
  g_files.legacy.file = file;
  g_files.legacy.state = file ? state : TextState::Free;
  g_files.legacy.atEnd = false;
}

// The next character as a text stream gives it; -1 at the end (which sets the indicator).
int LegacyGetC(LegacyFile& legacy) {
  BufferedFile* file = legacy.file;
  if (BufferedFile_Eof(file)) {
    legacy.atEnd = true;
    return -1;
  }
  int c = BufferedFile_ReadByte(file);
  if (c == '\r' && !BufferedFile_Eof(file) && file->bytes[size_t(file->position)] == '\n')
    c = BufferedFile_ReadByte(file);
  return c;
}

void F_FileOpenRead(Value&, CInstance*, CInstance*, int, Value* args) {
  const char* name = GetArgString(args, 0);
  CloseLegacy(true);
  if (!name) return;
  bool exists = false;
  const std::string path = ChoosePath(name, &exists);
  if (!exists || path.empty()) return;  // a missing file opens nothing and says nothing
  OpenLegacy(path, BufferedFile_Open(path.c_str(), "rb"), TextState::Reading);
}

void OpenLegacyForWriting(Value* args, bool append) {
  const char* name = GetArgString(args, 0);
  CloseLegacy(true);
  // A refused name fails here rather than losing everything written at close.
  const std::string path = !name ? std::string() : append ? PrepareAppend(name) : LoadSave_WritablePath(name);
  BufferedFile* file = nullptr;
  if (!path.empty()) {
    File_CreatePathDirectories(path.c_str());
    file = BufferedFile_Open(path.c_str(), append ? "a+" : "w+");
  }
  if (!file) {
    Report(append ? "Error opening file for appending." : "Error opening file for writing.");
    return;
  }
  OpenLegacy(path, file, TextState::Writing);
}

void F_FileOpenWrite(Value&, CInstance*, CInstance*, int, Value* args) { OpenLegacyForWriting(args, false); }
void F_FileOpenAppend(Value&, CInstance*, CInstance*, int, Value* args) { OpenLegacyForWriting(args, true); }
void F_FileClose(Value&, CInstance*, CInstance*, int, Value*) { CloseLegacy(true); }

LegacyFile* LegacyIn(TextState state, const char* report) {
  if (g_files.legacy.state == state && g_files.legacy.file) return &g_files.legacy;
  Report(report);
  return nullptr;
}

void F_FileEof(Value& result, CInstance*, CInstance*, int, Value*) {
  if (LegacyFile* legacy = LegacyIn(TextState::Reading, "File is not opened for reading."))
    SetReal(result, legacy->atEnd ? 1 : 0);
}

void F_FileReadString(Value& result, CInstance*, CInstance*, int, Value*) {
  LegacyFile* legacy = LegacyIn(TextState::Reading, "File not opened for reading.");
  if (!legacy) return;
  std::string text;
  while (int32_t(text.size()) < kLegacyLineLimit) {
    const int c = LegacyGetC(*legacy);
    if (c < 0 || c == '\r' || c == '\n') break;
    text += char(c);
  }
  Value_SetString(&result, text.c_str());
}

void F_FileReadln(Value& result, CInstance*, CInstance*, int, Value*) {
  LegacyFile* legacy = LegacyIn(TextState::Reading, "File not opened for reading.");
  if (!legacy) return;
  std::string text;
  while (int32_t(text.size()) < kLegacyLineLimit) {
    const int c = LegacyGetC(*legacy);
    if (c < 0) break;
    text += char(c);
    if (c == '\n') break;
  }
  Value_SetString(&result, text.c_str());
}

void F_FileReadReal(Value& result, CInstance*, CInstance*, int, Value*) {
  LegacyFile* legacy = LegacyIn(TextState::Reading, "File not opened for reading.");
  if (!legacy) return;
  double v = 0;
  BufferedFile_ReadReal(legacy->file, &v);
  // The scan looks one character past the number, so a number that ends the file ends it.
  if (BufferedFile_Eof(legacy->file)) legacy->atEnd = true;
  SetReal(result, v);
}

void WriteLegacy(const char* text) {
  if (LegacyFile* legacy = LegacyIn(TextState::Writing, "File not opened for writing."))
    BufferedFile_WriteText(legacy->file, text);
}

void F_FileWriteString(Value&, CInstance*, CInstance*, int, Value* args) {
  const char* text = GetArgString(args, 0);
  WriteLegacy(text ? text : "");
}
void F_FileWriteReal(Value&, CInstance*, CInstance*, int, Value* args) {
  WriteLegacy(CNumber_Format("%10.4f", GetArgReal(args, 0)).c_str());
}
void F_FileWriteln(Value&, CInstance*, CInstance*, int, Value*) { WriteLegacy("\n"); }

constexpr NamedBuiltin kBuiltins[] = {
    {"file_bin_open", F_FileBinOpen, 2},
    {"file_bin_rewrite", F_FileBinRewrite, 1},
    {"file_bin_close", F_FileBinClose, 1},
    {"file_bin_position", F_FileBinPosition, 1},
    {"file_bin_size", F_FileBinSize, 1},
    {"file_bin_seek", F_FileBinSeek, 2},
    {"file_bin_read_byte", F_FileBinReadByte, 1},
    {"file_bin_write_byte", F_FileBinWriteByte, 2},
    {"file_text_open_from_string", F_FileTextOpenFromString, 1},
    {"file_text_open_read", F_FileTextOpenRead, 1},
    {"file_text_open_write", F_FileTextOpenWrite, 1},
    {"file_text_open_append", F_FileTextOpenAppend, 1},
    {"file_text_close", F_FileTextClose, 1},
    {"file_text_read_string", ReadingBuiltin<ReadString>, 1, true},
    {"file_text_read_real", ReadingBuiltin<ReadReal>, 1, true},
    {"file_text_readln", ReadingBuiltin<ReadLine>, 1, true},
    {"file_text_eof", ReadingBuiltin<ReadEof>, 1, true},
    {"file_text_eoln", ReadingBuiltin<ReadEoln>, 1, true},
    {"file_text_write_string", F_FileTextWriteString, 2},
    {"file_text_write_real", F_FileTextWriteReal, 2},
    {"file_text_writeln", F_FileTextWriteln, 1},
    {"file_open_read", F_FileOpenRead, 1},
    {"file_open_write", F_FileOpenWrite, 1},
    {"file_open_append", F_FileOpenAppend, 1},
    {"file_close", F_FileClose, 0},
    {"file_read_string", F_FileReadString, 0},
    {"file_read_real", F_FileReadReal, 0},
    {"file_readln", F_FileReadln, 0},
    {"file_eof", F_FileEof, 0},
    {"file_write_string", F_FileWriteString, 1},
    {"file_write_real", F_FileWriteReal, 1},
    {"file_writeln", F_FileWriteln, 0},
};

}  // namespace

BufferedFile* BinaryFiles_Get(int32_t id) {
  BinaryFileSlot* slot = OpenBinary(id);
  return slot ? slot->file : nullptr;
}

BufferedFile* TextFiles_Get(int32_t id) {
  return ValidId(id) && g_files.text[id].state != TextState::Free ? g_files.text[id].file : nullptr;
}

void BinaryFiles_Reset() {
  for (BinaryFileSlot& slot : g_files.binary) {
    if (slot.file) slot.file->writeBack = false;
    CloseBinary(slot);
  }
}

void TextFiles_Reset() {
  for (TextFileSlot& slot : g_files.text) {
    if (slot.file) slot.file->writeBack = false;
    BufferedFile_Close(slot.file);
    slot = TextFileSlot{};
  }
  for (BufferedFile*& file : g_files.reading) file = nullptr;
  CloseLegacy(false);
  for (RefString*& shared : g_files.sharedTexts) shared = RefString_ReleasePtr(shared);
}

void File_CloseAll() {
  for (BinaryFileSlot& slot : g_files.binary)
    if (slot.file) CloseBinary(slot);
  CloseLegacy(true);
  TextFiles_Reset();
}

std::span<const NamedBuiltin> FileHandles_Builtins() { return kBuiltins; }
