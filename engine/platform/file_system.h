// The game's file-system vocabulary beyond open files: existence, deletion, renaming, copying,
// folders, wildcard searches, attributes, pieces of file names, other programs, the environment
// and the command line, and unzipping. Tests and reads look in the save area first and on the
// program's side second; changes happen only inside the save area, never through a link that
// leads out of it. Also the registrar of the whole file family.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/platform/builtin_list.h"

// Attribute bits of file_attributes and file_find_first.
constexpr int32_t fa_readonly = 1;
constexpr int32_t fa_hidden = 2;
constexpr int32_t fa_sysfile = 4;
constexpr int32_t fa_volumeid = 8;
constexpr int32_t fa_directory = 16;
constexpr int32_t fa_archive = 32;
constexpr int32_t kFileAttributeMask = 0x37;

// A plain file (not a folder, not a device) is at the exact path.
bool File_Exists(const char* path);
bool Directory_Exists(const char* path);
// Deletes a folder with everything in it; links inside are removed, never followed.
bool DeleteDirectoryRecursive(const char* path);
// The attributes of the entry at the exact path (masked with 0x37): fa_directory for folders,
// fa_archive for plain files, fa_readonly without the owner's write permission, fa_hidden for
// names beginning with "."; 0 when there is none.
int32_t File_GetAttributes(const char* path);

// Pieces of a file name. The name is what follows the last "\\" (else the last "/"); the
// directory what precedes it (empty when there is none or it stands first); the drive a leading
// letter and colon; the extension the last "." of the name part onwards.
std::string File_ExtractName(const char* path);
std::string File_ExtractDirectory(const char* path);
std::string File_ExtractDrive(const char* path);
std::string File_ExtractExtension(const char* path);
// filename_change_ext: the path before its last "." followed by the extension unchanged; without
// a "." the path, a "." unless the extension is empty or begins with one, and the extension.
std::string File_ChangeExtension(const char* path, const char* extension);

std::string GetCurrentDirectoryString();
// The variable's value; false when it is not set.
bool GetEnvironmentVariableUTF8(const char* name, std::string* value);

// The file-system built-ins (file_exists to environment_get_variable) in registration order,
// and zip_unzip.
std::span<const NamedBuiltin> FileSystem_Builtins();
std::span<const NamedBuiltin> FileSystem_ZipBuiltins();
// Ends any search (tests, shutdown).
void FileFind_Reset();

// Clears the file tables and registers the 72 built-ins of the file area in their fixed order:
// file handles, the file system, ini files, HTTP, JSON and zip_unzip.
void RegisterFileFunctions();
