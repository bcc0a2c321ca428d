// Extension packages: the EXTN reader, the binding of every function at the first prepare step,
// name lookup and calls by id, and the init and final runs. The chunk is outside input: every
// offset, count and text is checked against the data before it sizes anything.
#include "engine/platform/extensions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "engine/core/console.h"
#include "engine/core/constants.h"
#include "engine/core/random.h"
#include "engine/core/runtime_error.h"
#include "engine/core/value.h"
#include "engine/platform/external_library.h"
#include "engine/world/game_data.h"
#include "engine/world/instance.h"
#include "engine/world/script.h"

namespace {

// Bindings of an id.
constexpr int32_t kBindingLibrary = 0;
// A call to an id bound this way succeeds without running anything and leaves the caller's result
// untouched.
constexpr int32_t kBindingNoBody = 2;
// File kinds.
constexpr int32_t kFileLibrary = 1;
constexpr int32_t kFileNoBody = 4;
// The maker's own package, which this runner never binds.
constexpr const char* kMakerPackage = "KiboGames";

// Module state: the package table and the two binding tables (by id).
struct ExtensionState {
  std::vector<std::unique_ptr<CExtensionPackage>> packages;  // null: an empty entry
  // The largest function id in the table. After Extension_Prepare the three tables below hold
  // highestId + 1 entries; before it, or after Extension_Free, they are empty while this is 0.
  int32_t highestId = 0;
  std::vector<int32_t> bindings;  // kBindingLibrary or kBindingNoBody
  std::vector<int32_t> externals;  // index of the external-call definition, -1 none
  std::vector<bool> bound;         // the id already has its function (the first one keeps it)
};
// Filled in two stages: Extension_Load makes the packages, then Extension_Prepare builds the
// tables by id from them. Calls by id read only the tables, lookups by name only the packages.
ExtensionState g_ext;

// Reads one record at an offset of the image: its fixed words, then `count` offsets.
class RecordReader {
 public:
  // Offsets count from the start of the image, so the cursor may run to the image's end, past the
  // chunk. Offset 0 marks an absent entry and is failed here; the callers skip it beforehand.
  RecordReader(const ChunkView& chunk, uint32_t offset) : c_(chunk.image, offset, chunk.image.Size()) {
    if (offset == 0 || offset >= chunk.image.Size()) c_.Fail();
  }
  // An unreadable text comes back empty, so a caller has to test Ok() after its reads to tell it
  // from a text that is really empty.
  std::string Text() {
    const char* t = c_.Text();
    return t ? t : "";
  }
  uint32_t U32() { return c_.U32(); }
  int32_t S32() { return c_.S32(); }
  // A count of offsets (or words) that must fit in what follows.
  bool Fits(uint64_t count) { return c_.Fits(count, 4); }
  void Skip(size_t n) { c_.Skip(n); }
  bool Ok() const { return c_.Ok(); }

 private:
  ImageCursor c_;
};

// False means a broken record and ends the whole load. An id out of range returns true with out
// left null, so one such function is lost and the rest still load.
bool ReadFunction(const ChunkView& chunk, uint32_t offset, std::unique_ptr<CExtensionFunction>* out,
                  const char** why) {
  RecordReader r(chunk, offset);
  auto f = std::make_unique<CExtensionFunction>();
  f->name = r.Text();
  f->id = r.S32();
  f->callKind = r.S32();
  f->resultType = r.S32();
  f->externalName = r.Text();
  f->argumentCount = r.S32();
  // A negative argument count, such as the default -1, is followed by no type words, but the
  // function keeps the negative number.
  const uint64_t count = f->argumentCount > 0 ? uint64_t(f->argumentCount) : 0;
  if (!r.Ok() || !r.Fits(count)) {
    *why = "an extension function lies outside the data";
    return false;
  }
  // Each type word is read, but only the first 16 are stored: with 20 arguments the last four are
  // dropped while argumentCount stays 20.
  for (uint64_t i = 0; i < count; ++i) {
    const int32_t type = r.S32();
    if (i < uint64_t(kExtensionMaxArgumentTypes)) f->argumentTypes[i] = type;
  }
  if (f->id < 0 || f->id > kExtensionMaxFunctionId) {
    // The binding tables would be as large as the id: the function is not taken.
    OutputConsole.Output("Extension function %s has id %d, outside 0 to %d: not bound\n", f->name.c_str(), f->id,
                         kExtensionMaxFunctionId);
    return true;
  }
  *out = std::move(f);
  return true;
}

bool ReadFile(const ChunkView& chunk, uint32_t offset, CExtensionFile* file, const char** why) {
  RecordReader r(chunk, offset);
  file->fileName = r.Text();
  file->finalName = r.Text();
  file->initName = r.Text();
  file->kind = r.S32();
  const uint32_t count = r.U32();
  // Checked before the vectors are sized: a count of 1000 needs 4000 more bytes in the image, so a
  // wild count fails here instead of allocating.
  if (!r.Ok() || !r.Fits(count)) {
    *why = "an extension file lies outside the data";
    return false;
  }
  std::vector<uint32_t> offsets(count);
  for (uint32_t& o : offsets) o = r.U32();
  file->SetFunctionCount(count);
  // A zero offset leaves a null slot, which is why walks over functions test each pointer.
  for (uint32_t i = 0; i < count; ++i)
    if (offsets[i] != 0 && !ReadFunction(chunk, offsets[i], &file->functions[i], why)) return false;
  return true;
}

bool ReadPackage(const ChunkView& chunk, uint32_t offset, CExtensionPackage* package, const char** why) {
  RecordReader r(chunk, offset);
  package->name = r.Text();
  package->secondText = r.Text();
  package->thirdText = r.Text();
  const uint32_t count = r.U32();
  if (!r.Ok() || !r.Fits(count)) {
    *why = "an extension package lies outside the data";
    return false;
  }
  std::vector<uint32_t> offsets(count);
  for (uint32_t& o : offsets) o = r.U32();
  package->SetFileCount(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (offsets[i] == 0) continue;
    package->files[i] = std::make_unique<CExtensionFile>();
    if (!ReadFile(chunk, offsets[i], package->files[i].get(), why)) return false;
  }
  return true;
}

// Visits in package, file and function order. Extension_Prepare relies on that order to decide
// which function keeps a repeated id.
template <typename Visit>
void ForEachFunction(Visit visit) {
  for (const auto& package : g_ext.packages) {
    if (!package) continue;
    for (const auto& file : package->files) {
      if (!file) continue;
      for (const auto& f : file->functions)
        if (f) visit(*package, *file, *f);
    }
  }
}

// One init or final run: each file's named function, a script of that name first.
bool RunFunctions(bool init) {
  Value result = Value::MakeReal(0);
  bool ok = true;
  for (const auto& package : g_ext.packages) {
    if (!package || !ok) continue;
    for (const auto& file : package->files) {
      if (!file) continue;
      const std::string& name = init ? file->initName : file->finalName;
      if (name.empty()) continue;
      if (!init) result.SetReal(0);
      // A temporary instance stands in for both instance arguments of the script, since no game
      // instance belongs to this call. It lasts for this one file.
      CInstance self(0, 0, 0, 0, false);
      const int32_t script = Script_Find(name.c_str());
      if (script >= 0) {
        if (!Script_Perform(script, &self, &self, 0, &result, nullptr)) {
          ShowError(LastErrorText ? LastErrorText->text : name.c_str(), true);
          if (!init) result.SetReal(0);
          ok = false;
          break;
        }
        continue;
      }
      // Searches the whole package, so the named function may be listed by another of its files.
      const CExtensionFunction* f = package->FindFunction(name.c_str());
      if (!f) {
        char message[512];
        std::snprintf(message, sizeof message,
                      init ? "Could not locate initialization function %s" : "Could not locate finalization function %s",
                      name.c_str());
        ShowError(message, true);
        ok = false;
        break;
      }
      // The returned bool is ignored. A function whose library could not be bound has external
      // index -1, gives 0 and does not stop the run.
      Extension_CallFunction(f->id, 0, nullptr, &result);
    }
  }
  // A script or a text function may have left a string in the value.
  Value_Free(&result);
  return ok;
}

}  // namespace

// Each package made draws one number from the engine's generator, so the number of packages loaded
// affects the random sequence that follows.
CExtensionPackage::CExtensionPackage() {
  char placeholder[32];
  std::snprintf(placeholder, sizeof placeholder, "temp%d", Random_Int(999));
  name = placeholder;
}

void CExtensionPackage::SetFileCount(size_t count) { files.resize(count); }

const CExtensionFunction* CExtensionPackage::FindFunction(const char* wanted) const {
  for (const auto& file : files)
    if (file)
      if (const CExtensionFunction* f = file->FindFunction(wanted)) return f;
  return nullptr;
}

void CExtensionFile::SetFunctionCount(size_t count) { functions.resize(count); }
void CExtensionFile::SetConstantCount(size_t count) { constants.resize(count); }

const CExtensionFunction* CExtensionFile::FindFunction(const char* wanted) const {
  if (!wanted) return nullptr;
  for (const auto& f : functions)
    if (f && f->name == wanted) return f.get();
  return nullptr;
}

// Replaces the earlier table, and a failure part way empties it again, so a half-read table is
// never left behind. Functions cannot be called by id until Extension_Prepare has run.
bool Extension_Load(const ChunkView& chunk) {
  Extension_Free();
  ImageCursor c = chunk.Cursor();
  const uint32_t count = c.U32();
  if (!c.Ok() || !c.Fits(count, 4)) return GameData_ChunkError(chunk, "the package table lies outside the chunk");
  std::vector<uint32_t> offsets(count);
  for (uint32_t& o : offsets) o = c.U32();
  g_ext.packages.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (offsets[i] == 0) continue;
    g_ext.packages[i] = std::make_unique<CExtensionPackage>();
    const char* why = nullptr;
    if (!ReadPackage(chunk, offsets[i], g_ext.packages[i].get(), &why)) {
      Extension_Free();
      return GameData_ChunkError(chunk, why);
    }
  }
  return true;
}

void Extension_RegisterChunkReader() {
  GameData_RegisterChunkReader("EXTN", Extension_Load, Extension_Free);
  GameData_SetPrepareStep(PrepareStep::Extensions, Extension_Prepare);
}

// Works in passes: drop the maker's package and define constants, find the highest id, size the
// tables, then bind. Dropping comes first so that package's ids neither enlarge the tables nor
// claim an entry.
bool Extension_Prepare() {
  for (auto& package : g_ext.packages) {
    if (package && package->name == kMakerPackage) {
      package.reset();
      continue;
    }
    if (!package) continue;
    for (const auto& file : package->files)
      if (file)
        for (const auto& constant : file->constants)
          if (constant) Constant_Define(constant->name.c_str(), constant->value.c_str());
  }
  g_ext.highestId = 0;
  ForEachFunction([](const CExtensionPackage&, const CExtensionFile&, const CExtensionFunction& f) {
    g_ext.highestId = std::max(g_ext.highestId, f.id);
  });
  // Ids 3 and 7 give eight entries. The unused ones keep the library binding with external index
  // -1, so calling them succeeds and returns 0.
  const size_t size = size_t(g_ext.highestId) + 1;
  g_ext.bindings.assign(size, kBindingLibrary);
  g_ext.externals.assign(size, -1);
  g_ext.bound.assign(size, false);
  ForEachFunction([](const CExtensionPackage&, const CExtensionFile& file, const CExtensionFunction& f) {
    const size_t id = size_t(f.id);
    if (g_ext.bound[id]) return;  // a repeated id keeps its first function
    g_ext.bound[id] = true;
    if (file.kind == kFileLibrary) {
      int32_t kinds[kExtensionMaxArgumentTypes];
      // The clamp keeps the loop inside both arrays: -1 becomes 0 and 20 becomes 16.
      const int32_t n = std::clamp(f.argumentCount, 0, kExtensionMaxArgumentTypes);
      // Type 1 is text; every other type number is passed as a real.
      for (int32_t i = 0; i < n; ++i) kinds[i] = f.argumentTypes[i] == 1 ? kExternalText : kExternalReal;
      // An argument count past what the types hold is handed on as it is: the define refuses it.
      g_ext.externals[id] = Extension_DefineFunction(file.fileName.c_str(), f.externalName.c_str(),
                                                     f.callKind == 12 ? 0 : 1, f.argumentCount, kinds,
                                                     f.resultType == 1);
      g_ext.bindings[id] = kBindingLibrary;
    } else if (file.kind == kFileNoBody) {
      g_ext.bindings[id] = kBindingNoBody;
    }
  });
  return true;
}

// Names resolve to ids, not functions. If two functions share id 5, finding the second one's name
// gives 5, and the call reaches the first.
int32_t Extension_FindFunction(const char* name) {
  if (!name) return -1;
  for (const auto& package : g_ext.packages)
    if (package)
      if (const CExtensionFunction* f = package->FindFunction(name)) return f->id;
  return -1;
}

// Callable id 500012 is function 12; anything below 500000 turns negative and is refused.
bool Extension_CallById(int32_t callableId, int32_t argc, Value* args, Value* result) {
  return Extension_CallFunction(callableId - 500000, argc, args, result);
}

bool Extension_CallFunction(int32_t id, int32_t argc, Value* args, Value* result) {
  // The size test matters while the tables are empty: highestId is then 0, and id 0 would pass the
  // first two tests.
  if (id < 0 || id > g_ext.highestId || size_t(id) >= g_ext.bindings.size()) return false;
  if (g_ext.bindings[size_t(id)] == kBindingNoBody) return true;
  // True only says that the id has a binding. A wrong argument count or a failed definition still
  // returns true, with the result set to 0.
  Extension_ExternalCall(g_ext.externals[size_t(id)], argc, args, result);
  return true;
}

bool Extension_RunInit() { return RunFunctions(true); }
bool Extension_RunFinal() { return RunFunctions(false); }

int32_t Extension_PackageCount() { return int32_t(g_ext.packages.size()); }
// Null for an index out of range, and also for an empty or dropped entry.
const CExtensionPackage* Extension_Package(int32_t index) {
  return index >= 0 && size_t(index) < g_ext.packages.size() ? g_ext.packages[size_t(index)].get() : nullptr;
}
int32_t Extension_HighestId() { return g_ext.highestId; }

// Clears only this module's tables. The definitions and loaded libraries belong to the
// external-call layer and stay there.
void Extension_Free() { g_ext = ExtensionState{}; }
