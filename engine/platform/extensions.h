// Extension packages: named groups of files that the game data declares (the EXTN chunk), each
// listing functions that the game calls by name like built-ins. Files of kind 1 are shared
// libraries bound through the external-call layer; kind 4 functions are known but have no body
// here. The module binds every function to its id at the first prepare step, resolves names for
// the built-in lookup, calls by id, and runs the files' init and final functions around the game.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct ChunkView;
struct Value;

constexpr int32_t kExtensionMaxArgumentTypes = 16;
// Ids index the binding tables, which are as large as the largest id.
constexpr int32_t kExtensionMaxFunctionId = 65535;

class CExtensionFunction {
 public:
  virtual ~CExtensionFunction() = default;
  std::string name, externalName;
  int32_t callKind = 0;
  int32_t id = 0;
  int32_t argumentCount = -1;
  int32_t argumentTypes[kExtensionMaxArgumentTypes] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
  int32_t resultType = 2;
};

class CExtensionConstant {
 public:
  virtual ~CExtensionConstant() = default;
  std::string name, value;
};

class CExtensionFile {
 public:
  virtual ~CExtensionFile() = default;
  void SetFunctionCount(size_t count);
  void SetConstantCount(size_t count);
  const CExtensionFunction* FindFunction(const char* name) const;
  std::string fileName, initName, finalName;
  int32_t kind = 0;
  std::vector<std::unique_ptr<CExtensionFunction>> functions;  // null: an absent entry
  std::vector<std::unique_ptr<CExtensionConstant>> constants;
};

class CExtensionPackage {
 public:
  // Named "temp<n>" until loaded, n from the engine's random generator.
  CExtensionPackage();
  virtual ~CExtensionPackage() = default;
  void SetFileCount(size_t count);
  const CExtensionFunction* FindFunction(const char* name) const;
  std::string name, secondText, thirdText;
  std::vector<std::unique_ptr<CExtensionFile>> files;  // null: an absent entry
};

// The EXTN reader (registered with the game-data walk); false with the chunk's message when an
// offset, count or text lies outside the data.
bool Extension_Load(const ChunkView& chunk);
void Extension_RegisterChunkReader();
// The first prepare step: drops the maker's own package, defines the constants, binds every
// function by its file's kind. Always true.
bool Extension_Prepare();
// The id of the first function of that exact name in package, file and function order; -1.
int32_t Extension_FindFunction(const char* name);
// A call by the callable id (500000 + id) or by id; false for an id that names no binding.
bool Extension_CallById(int32_t callableId, int32_t argc, Value* args, Value* result);
bool Extension_CallFunction(int32_t id, int32_t argc, Value* args, Value* result);
// The files' init and final functions, in package and file order: a script of that name first,
// else a function of the same package; false (after a fatal report) when one cannot be found or
// its script fails.
bool Extension_RunInit();
bool Extension_RunFinal();
// The package table (tests, the debugger).
int32_t Extension_PackageCount();
const CExtensionPackage* Extension_Package(int32_t index);
int32_t Extension_HighestId();
// Empties the tables (a new game data walk, shutdown, tests).
void Extension_Free();
