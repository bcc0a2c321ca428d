// Functions of external shared libraries: definitions over dlopen/dlsym, calls through libffi.
#include "engine/platform/external_library.h"
#include "engine/platform/extension_callbacks.h"

#include <dlfcn.h>
#include <ffi.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/value.h"
#include "engine/platform/save_area.h"
#include "engine/world/command_line.h"

namespace {

// Types ------------------------------------------------------------------------------
struct ExternalFunction {
  std::string libraryPath;  // the resolved path that was loaded
  void* module = nullptr;   // shared by the definitions of one path; null once freed
  std::string name;
  void* entry = nullptr;
  int32_t decorated = 0;  // found under "_name@bytes"
  int32_t argumentCount = 0;
  int32_t argumentKinds[kExternalMaxArguments] = {};
  int32_t resultKind = kExternalReal;
  // The call description, made once at definition.
  ffi_cif cif{};
  ffi_type* argumentTypes[kExternalMaxArguments] = {};
};

// Module state ---------------------------------------------------------------------
// Stable addresses: a cif points into its own record.
std::vector<std::unique_ptr<ExternalFunction>> g_functions;

// True when path lies inside the save area. The game writes there, so a library found there
// could be one the game (or anyone who can hand it a file) put there itself.
bool InSaveArea(const std::string& path) {
  const std::string& prefix = GetSaveAreaPrefix();
  if (prefix.empty() || path.empty()) return false;
  std::error_code ec;
  const std::filesystem::path area = std::filesystem::weakly_canonical(prefix, ec);
  if (ec) return false;
  const std::filesystem::path target = std::filesystem::weakly_canonical(path, ec);
  if (ec) return false;
  const std::string a = area.string(), t = target.string();
  return t.size() >= a.size() && t.compare(0, a.size(), a) == 0 &&
         (t.size() == a.size() || t[a.size()] == '/' || a.back() == '/');
}

// The path a library name is loaded from: the program's side when the file is there, else the
// name as given (the system's library search then applies).
std::string ResolveLibrary(const char* library) {
  if (LoadSave_FileExists(library)) {
    const std::string read = LoadSave_TranslateReadPath(library);
    if (!read.empty()) return read;
  }
  return library;
}

void* LoadLibrary(const std::string& path) {
  errno = 0;
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const int code = errno;
    const char* why = dlerror();
    OutputConsole.Output("LoadLibraryA failed with error code %d\n", code);
    if (why) RunnerConsole.Output("%s\n", why);
  }
  return module;
}

void* FindExport(void* module, const char* name, int32_t count, const int32_t* kinds, int32_t* decorated) {
  dlerror();
  if (void* entry = dlsym(module, name)) {
    *decorated = 0;
    return entry;
  }
  int32_t bytes = 0;
  for (int32_t i = 0; i < count; ++i) bytes += kinds[i] == kExternalText ? 4 : 8;
  const std::string decoratedName = "_" + std::string(name) + "@" + std::to_string(bytes);
  if (void* entry = dlsym(module, decoratedName.c_str())) {
    *decorated = 1;
    return entry;
  }
  return nullptr;
}

// The text pointer a value passes as a text argument.
const char* TextArgument(const Value& v) {
  if (v.Is(ValueKind::String)) return Value_GetStringText(&v);
  if (v.Is(ValueKind::Pointer)) return static_cast<const char*>(v.ptr);
  return nullptr;
}

}  // namespace

int32_t Extension_DefineFunction(const char* library, const char* name, int32_t /*callType*/, int32_t argumentCount,
                                 const int32_t* argumentKinds, bool resultIsText) {
  if (!library || !name || argumentCount < 0 || argumentCount > kExternalMaxArguments) return -1;
  for (int32_t i = 0; i < argumentCount; ++i)
    if (argumentCount > kExternalMaxMixedArguments && argumentKinds[i] == kExternalText) return -1;

  const std::string path = ResolveLibrary(library);
  if (InSaveArea(path)) {
    OutputConsole.Output("Refusing to load %s from the save area\n", path.c_str());
    return -1;
  }
  void* module = nullptr;
  for (const auto& f : g_functions)
    if (f->libraryPath == path) module = f->module;
  if (!module) module = LoadLibrary(path);
  if (!module) return -1;

  auto f = std::make_unique<ExternalFunction>();
  f->libraryPath = path;
  f->module = module;
  f->name = name;
  f->entry = FindExport(module, name, argumentCount, argumentKinds, &f->decorated);
  // Not counted when the export is missing; the library stays loaded.
  if (!f->entry) return -1;
  f->argumentCount = argumentCount;
  for (int32_t i = 0; i < argumentCount; ++i) {
    f->argumentKinds[i] = argumentKinds[i] == kExternalText ? kExternalText : kExternalReal;
    f->argumentTypes[i] = f->argumentKinds[i] == kExternalText ? &ffi_type_pointer : &ffi_type_double;
  }
  f->resultKind = resultIsText ? kExternalText : kExternalReal;
  // One convention on this platform: callee-cleans exports are called like the others.
  if (ffi_prep_cif(&f->cif, FFI_DEFAULT_ABI, unsigned(argumentCount), resultIsText ? &ffi_type_pointer : &ffi_type_double,
                   f->argumentTypes) != FFI_OK)
    return -1;
  void* entry = f->entry;
  g_functions.push_back(std::move(f));
  // A library that wants to post events gets the engine's entry points at once.
  if (std::strstr(name, "RegisterCallbacks")) ExtensionCallbacks_Register(entry);
  return static_cast<int32_t>(g_functions.size()) - 1;
}

void Extension_ExternalCall(int32_t index, int32_t argumentCount, const Value* args, Value* result) {
  result->SetReal(0);
  if (index < 0 || index >= Extension_DefinedCount()) return;
  const ExternalFunction& f = *g_functions[size_t(index)];
  if (argumentCount != f.argumentCount || !f.module || !Settings().extensionsEnabled) return;

  double reals[kExternalMaxArguments];
  const char* texts[kExternalMaxArguments];
  void* slots[kExternalMaxArguments];
  for (int32_t i = 0; i < argumentCount; ++i) {
    // By the defined kinds, not by what the values hold.
    if (f.argumentKinds[i] == kExternalText) {
      texts[i] = TextArgument(args[i]);
      slots[i] = &texts[i];
    } else {
      std::memcpy(&reals[i], &args[i].real, sizeof(double));
      slots[i] = &reals[i];
    }
  }
  if (f.resultKind == kExternalText) {
    ffi_arg returned = 0;
    ffi_call(const_cast<ffi_cif*>(&f.cif), FFI_FN(f.entry), &returned, slots);
    const char* text = reinterpret_cast<const char*>(static_cast<uintptr_t>(returned));
    Value_SetString(result, text);
  } else {
    double returned = 0;
    ffi_call(const_cast<ffi_cif*>(&f.cif), FFI_FN(f.entry), &returned, slots);
    result->SetReal(returned);
  }
}

void Extension_ExternalFree(const char* library) {
  if (!library) return;
  bool freed = false;
  for (auto& f : g_functions) {
    if (f->libraryPath != library) continue;
    if (!freed && f->module) {
      dlclose(f->module);
      freed = true;
    }
    f->module = nullptr;
  }
}

int32_t Extension_DefinedCount() { return static_cast<int32_t>(g_functions.size()); }

void ExternalFunction_FreeAll() { g_functions.clear(); }
