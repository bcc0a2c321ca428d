// Registration of the file family.
#include "engine/platform/file_builtins.h"

#include "engine/platform/builtin_list.h"
#include "engine/platform/file_handles.h"
#include "engine/platform/ini_file.h"
#include "engine/platform/json.h"

void RegisterFileFunctions() {
  BinaryFiles_Reset();
  TextFiles_Reset();
  // From here on changed ini documents are written into the save area.
  IniFile_SetWriter(IniFile_WriteToSaveArea);
  NamedBuiltin_AddAll(FileHandles_Builtins());
  NamedBuiltin_AddAll(Ini_Builtins());
  NamedBuiltin_AddAll(Json_Builtins());
}
