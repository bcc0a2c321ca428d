// Registration of the file family.
#include "engine/platform/file_builtins.h"

#include "engine/platform/builtin_list.h"
#include "engine/platform/file_handles.h"

void RegisterFileFunctions() {
  BinaryFiles_Reset();
  TextFiles_Reset();
  NamedBuiltin_AddAll(FileHandles_Builtins());
}
