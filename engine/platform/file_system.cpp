// The file-system built-ins over the save area, and the registrar of the file family.
#include "engine/platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/function_table.h"
#include "engine/core/memory_manager.h"
#include "engine/core/runtime_error.h"
#include "engine/core/value.h"
#include "engine/platform/file_handles.h"
#include "engine/platform/http_builtins.h"
#include "engine/platform/ini_file.h"
#include "engine/platform/json.h"
#include "engine/platform/process.h"
#include "engine/platform/save_area.h"
#include "engine/world/command_line.h"
#include "engine/world/commands.h"

namespace {

// Size of the stack buffer FileCopy reads and writes through, one piece at a time.
constexpr size_t kCopyPiece = 4096;

// Module state: the result of the last file_find_first.
struct FileFindList {
  // Set by file_find_first only when at least one name matched; file_find_next returns nothing
  // while it is false.
  bool active = false;
  // Index of the name file_find_next returns next; file_find_first sets it to 1 because it has
  // already returned name 0 itself.
  size_t current = 0;
  // Unique names in listing order: the sorted save-side matches first, then the sorted
  // program-side matches not already present.
  std::vector<std::string> names;
};
// Shared by file_find_first, file_find_next and file_find_close, so a new search always replaces
// the one before it.
FileFindList g_find;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The position of the last "\\", else of the last "/"; npos when there is neither.
size_t LastSeparator(const std::string& path) {
  // A backslash wins even when a slash comes later: for "a\\b/c" this gives 1, not 3, so
  // File_ExtractName returns "b/c".
  const size_t backslash = path.rfind('\\');
  return backslash != std::string::npos ? backslash : path.rfind('/');
}

// Turns a null argument into an empty string so it can be printed or joined without a check.
std::string Text(const char* text) { return text ? text : ""; }

// The name's place where it is read: the save area when the file is there, else the program's
// side when it is there, else empty.
std::string SaveFirstPath(const char* name) {
  // The save area is asked first, so a saved copy shadows the program's copy of the same name.
  if (LoadSave_SaveFileExists(name)) return LoadSave_TranslateWritePath(name);
  if (LoadSave_FileExists(name)) return LoadSave_TranslateReadPath(name);
  return std::string();
}

// The write translation when it may be changed (inside the save area); empty otherwise.
std::string ChangeablePath(const char* name) {
  const std::string path = LoadSave_TranslateWritePath(name);
  // A translation that lands outside the save area is treated like no translation, so callers only
  // test for empty.
  return !path.empty() && SaveArea_Contains(path) ? path : std::string();
}

int32_t AttributesOf(const struct stat& info, const char* name) {
  int32_t bits = 0;
  // Folders and regular files are told apart; anything else (a device, a socket) gets neither bit.
  if (S_ISDIR(info.st_mode)) bits |= fa_directory;
  else if (S_ISREG(info.st_mode)) bits |= fa_archive;
  // Read-only means only that the owner's write bit is clear; group and other bits are not looked
  // at.
  if ((info.st_mode & S_IWUSR) == 0) bits |= fa_readonly;
  // A leading dot marks a name hidden, so a read-only regular ".cfg" gives
  // fa_archive|fa_readonly|fa_hidden before the mask.
  if (name[0] == '.') bits |= fa_hidden;
  return bits & kFileAttributeMask;
}

// Removes what is below the open folder, then the folder itself from its parent.
bool DeleteTree(int parent, const char* name) {
  // O_NOFOLLOW makes a link standing in place of the folder fail here instead of emptying the
  // folder it points to; O_DIRECTORY rejects plain files.
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  ::fchmod(fd, S_IRWXU);  // a read-only folder would keep its contents
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return false;
  }
  bool ok = true;
  // All names are read before anything is removed, so unlinking does not disturb the readdir walk.
  std::vector<std::string> entries;
  while (dirent* e = ::readdir(dir))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) entries.push_back(e->d_name);
  for (const std::string& entry : entries) {
    struct stat info {};
    // AT_SYMLINK_NOFOLLOW reports a link to a folder as a link, so it is unlinked and its target
    // left alone.
    if (::fstatat(fd, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      // The first entry that cannot be examined or removed stops the walk; entries after it stay
      // where they are.
      ok = false;
      break;
    }
    const bool removed =
        S_ISDIR(info.st_mode) ? DeleteTree(fd, entry.c_str()) : ::unlinkat(fd, entry.c_str(), 0) == 0;
    if (!removed) {
      ok = false;
      break;
    }
  }
  ::closedir(dir);
  // The folder itself is removed from its parent only when every entry went, and AT_REMOVEDIR
  // fails on a folder that is not empty.
  return ok && ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

// file_find_first's collection over one place: names of folder matching the pattern (ASCII case
// ignored; "*.*" matches every name), listed by the attribute rule, sorted.
void CollectMatches(const std::string& translatedMask, int32_t wanted, bool saveSide) {
  if (translatedMask.empty()) return;
  const size_t slash = translatedMask.rfind('/');
  if (slash == std::string::npos) return;
  const std::string folder = slash == 0 ? "/" : translatedMask.substr(0, slash);
  std::string pattern = translatedMask.substr(slash + 1);
  // fnmatch would demand a dot in "*.*", so it is widened to match names without an extension too.
  if (pattern == "*.*") pattern = "*";
  const std::string saveRoot = saveSide ? SaveArea_RealRoot() : std::string();
  // The save side is searched only inside the save area, through no link leading out.
  if (saveSide) {
    const std::string real = SaveArea_RealLocation(folder, true);
    // The resolved folder must be the save root itself or below it, so a linked folder leading out
    // lists nothing.
    if (real != saveRoot && !SaveArea_StrictlyBelow(real, saveRoot)) return;
  }
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (::fnmatch(pattern.c_str(), e->d_name, FNM_CASEFOLD) == 0) names.push_back(e->d_name);
  }
  ::closedir(dir);
  // Plain byte order, so with ASCII letters upper-case names sort before lower-case ones within
  // each place.
  std::sort(names.begin(), names.end());
  // With no bit other than fa_directory asked for, every non-folder is listed: wanted 0 gives all
  // files and no folders, fa_directory gives folders and all files, fa_readonly gives only
  // read-only files.
  const bool plainWanted = (wanted & ~fa_directory) == 0;
  for (const std::string& name : names) {
    const std::string path = folder == "/" ? "/" + name : folder + "/" + name;
    struct stat info {};
    // lstat first so a link is seen as a link; entries that vanished since readdir are skipped.
    if (::lstat(path.c_str(), &info) != 0) continue;
    if (S_ISLNK(info.st_mode)) {
      // On the save side a link is listed only when its real target lies strictly inside the save
      // area.
      if (saveSide && !SaveArea_StrictlyBelow(SaveArea_RealLocation(path, true), saveRoot)) continue;
      // stat follows the link so the attributes describe its target; a broken link fails here and
      // is skipped.
      if (::stat(path.c_str(), &info) != 0) continue;
    }
    const int32_t bits = AttributesOf(info, name.c_str());
    const bool listed = (bits & fa_directory) ? (wanted & fa_directory) != 0
                                              : plainWanted || (bits & wanted) != 0;
    if (!listed) continue;
    // A name already taken from the save side is not added again from the program side.
    if (std::find(g_find.names.begin(), g_find.names.end(), name) == g_find.names.end()) g_find.names.push_back(name);
  }
}

// Built-ins ------------------------------------------------------------------------------------

void SetReal(Value& result, double v) { result = Value::MakeReal(v); }

// The text of a string argument; null for anything else (no report).
const char* TextArg(Value* args, int index) {
  return args[index].Is(ValueKind::String) ? Value_GetStringText(&args[index]) : nullptr;
}

void F_FileExists(Value& result, CInstance*, CInstance*, int, Value* args) {
  const char* name = GetArgString(args, 0);
  // 1 when the name exists in either place, 0 when it is in neither or the argument is not a
  // string.
  SetReal(result, name && (LoadSave_SaveFileExists(name) || LoadSave_FileExists(name)) ? 1.0 : 0.0);
}

// The changes answer 0 when they refuse (a name outside the save area, the program's side) as
// when they fail: a caller always gets a number to test.
void F_FileDelete(Value& result, CInstance*, CInstance*, int, Value* args) {
  SetReal(result, 0.0);
  const char* name = GetArgString(args, 0);
  if (!name || !LoadSave_SaveFileExists(name)) return;  // the program's side is never changed
  SetReal(result, SaveArea_Contains(LoadSave_TranslateWritePath(name)) && File_DeleteUTF8(name) ? 1.0 : 0.0);
}

void F_FileRename(Value& result, CInstance*, CInstance*, int, Value* args) {
  SetReal(result, 0.0);
  const char* from = GetArgString(args, 0);
  const char* to = GetArgString(args, 1);
  if (!from || !to || !LoadSave_SaveFileExists(from)) return;
  const std::string source = ChangeablePath(from);
  const std::string target = ChangeablePath(to);
  SetReal(result, !source.empty() && !target.empty() && std::rename(source.c_str(), target.c_str()) == 0 ? 1.0 : 0.0);
}

bool WriteAll(int fd, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, bytes, count);
    // An interrupted write is retried; a partial write advances and writes the rest.
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write counts as failure so the loop cannot spin forever.
    if (n <= 0) return false;
    bytes += n;
    count -= size_t(n);
  }
  return true;
}

// file_copy: 0 on success, -1 on failure.
int32_t FileCopy(const char* sourceName, const char* destinationName) {
  const std::string source = SaveFirstPath(sourceName);
  // A save-area file that is a link leading out is not read.
  const bool readable = !source.empty() && (!LoadSave_SaveFileExists(sourceName) || SaveArea_Contains(source));
  FILE* in = readable ? std::fopen(source.c_str(), "rb") : nullptr;
  void* block = nullptr;
  int32_t blockSize = 0;
  if (!in) {
    // When no file could be opened, the name is tried in the bundle; the block it returns is freed
    // on every path below.
    block = LoadSave_ReadBundleFile(sourceName, &blockSize);
    if (!block) {
      RunnerConsole.Output("Unable to open source file %s\n", Text(sourceName).c_str());
      return -1;
    }
  }
  const std::string destination = ChangeablePath(destinationName);
  // Missing parent folders of the destination are created before it is opened.
  if (!destination.empty()) File_CreatePathDirectories(destination.c_str());
  // The destination is written in place of a link, never through it.
  const int out = destination.empty()
                      ? -1
                      : ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (out < 0) {
    RunnerConsole.Output("Unable to open destination file %s\n",
                         destination.empty() ? Text(destinationName).c_str() : destination.c_str());
    // Both possible sources are released here, since only one of them is set.
    if (in) std::fclose(in);
    MemoryManager::Free(block);
    return -1;
  }
  bool ok = true;
  if (in) {
    uint8_t piece[kCopyPiece];
    size_t n;
    while (ok && (n = std::fread(piece, 1, sizeof piece, in)) > 0) ok = WriteAll(out, piece, n);
    std::fclose(in);
  } else {
    ok = WriteAll(out, static_cast<const uint8_t*>(block), size_t(blockSize));
    MemoryManager::Free(block);
  }
  // close runs even after a failed write so the descriptor is never leaked; a failed close also
  // turns the result into -1.
  ok = ::close(out) == 0 && ok;
  return ok ? 0 : -1;
}

void F_FileCopy(Value& result, CInstance*, CInstance*, int, Value* args) {
  const char* source = GetArgString(args, 0);
  const char* destination = GetArgString(args, 1);
  // Either argument missing or not a string gives -1, the same value as a failed copy.
  SetReal(result, source && destination ? FileCopy(source, destination) : -1.0);
}

void F_DirectoryExists(Value& result, CInstance*, CInstance*, int, Value* args) {
  const char* name = GetArgString(args, 0);
  bool found = false;
  if (name) {
    // The save-side translation is tested first; either place existing counts.
    found = Directory_Exists(LoadSave_TranslateWritePath(name).c_str()) ||
            Directory_Exists(LoadSave_TranslateReadPath(name).c_str());
  }
  SetReal(result, found ? 1.0 : 0.0);
}

void F_DirectoryCreate(Value& result, CInstance*, CInstance*, int, Value* args) {
  const char* name = GetArgString(args, 0);
  const std::string path = name ? ChangeablePath(name) : std::string();
  // Folders can only be made inside the save area; anything else gives 0.
  SetReal(result, !path.empty() && Directory_Create(path.c_str()) ? 1.0 : 0.0);
}

// 1 when the folder was deleted, else 0.
void F_DirectoryDestroy(Value& result, CInstance*, CInstance*, int, Value* args) {
  SetReal(result, 0.0);
  const char* name = GetArgString(args, 0);
  if (!name) return;
  const std::string path = LoadSave_TranslateWritePath(name);
  // Never the save area itself or anything above it, and nothing a link leads to.
  const std::string root = SaveArea_RealRoot();
  if (path.empty() ||
      (!SaveArea_StrictlyBelow(SaveArea_RealLocation(path, false), root) && !Whitelist_Match(Whitelist::Save, path.c_str()))) {
    RunnerConsole.Output("directory_destroy: not deleting '%s': only folders inside the save area can be deleted\n",
                         path.empty() ? name : path.c_str());
    return;
  }
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
  SetReal(result, DeleteDirectoryRecursive(path.c_str()) ? 1.0 : 0.0);
}

void F_FileFindFirst(Value& result, CInstance*, CInstance*, int, Value* args) {
  // Every search starts from an empty list, discarding any earlier one.
  FileFind_Reset();
  const char* mask = GetArgString(args, 0);
  // The attribute mask is truncated toward zero, so 16.7 asks for 16.
  const int32_t wanted = static_cast<int32_t>(GetArgReal(args, 1));
  if (mask) {
    // The save side is collected first, so its names come first and win over duplicates.
    CollectMatches(LoadSave_TranslateWritePath(mask), wanted, true);
    CollectMatches(LoadSave_TranslateReadPath(mask), wanted, false);
  }
  g_find.active = !g_find.names.empty();
  // An empty string when nothing matched; file_find_next then returns empty strings too.
  Value_SetString(&result, g_find.active ? g_find.names[0].c_str() : "");
  g_find.current = 1;
}

void F_FileFindNext(Value& result, CInstance*, CInstance*, int, Value*) {
  // Once the list is used up, every call returns an empty string until the next file_find_first.
  if (g_find.active && g_find.current < g_find.names.size()) {
    Value_SetString(&result, g_find.names[g_find.current++].c_str());
    return;
  }
  Value_SetString(&result, "");
}

void F_FileFindClose(Value& result, CInstance*, CInstance*, int, Value*) {
  FileFind_Reset();
  SetReal(result, 0.0);
}

void F_FileAttributes(Value& result, CInstance*, CInstance*, int, Value* args) {
  const char* name = GetArgString(args, 0);
  const std::string path = name ? SaveFirstPath(name) : std::string();
  // The attributes of the saved copy when both places have the name; 0 when neither has it.
  SetReal(result, path.empty() ? 0.0 : File_GetAttributes(path.c_str()));
}

void F_FilenameName(Value& result, CInstance*, CInstance*, int, Value* args) {
  Value_SetString(&result, File_ExtractName(TextArg(args, 0)).c_str());
}

// The folder of a name for filename_path and filename_dir, and the separator that ended it; a
// bare name takes the folder of its place (empty when it exists nowhere).
std::string FolderOfName(const char* name, char* separator) {
  std::string folder = File_ExtractDirectory(name);
  const std::string text = name;
  const size_t cut = LastSeparator(text);
  *separator = cut != std::string::npos ? text[cut] : '/';
  // A name with any separator never looks on disk: "/b.txt" has its cut at 0, so the folder is
  // empty.
  if (!folder.empty() || cut != std::string::npos) return folder;
  const std::string place = SaveFirstPath(name);
  if (place.empty()) return std::string();
  *separator = '/';
  // A bare name found on disk takes its folder from the translated place, always with '/'.
  return File_ExtractDirectory(place.c_str());
}

void F_FilenamePath(Value& result, CInstance*, CInstance*, int, Value* args) {
  const char* name = TextArg(args, 0);
  if (!name) {
    RuntimeError("null string passed to filename_path");
    return;
  }
  char separator = '/';
  std::string folder = FolderOfName(name, &separator);
  // The separator the name used is put back: "a\\b.txt" gives "a\\".
  if (!folder.empty()) folder += separator;
  Value_SetString(&result, folder.c_str());
}

void F_FilenameDir(Value& result, CInstance*, CInstance*, int, Value* args) {
  const char* name = TextArg(args, 0);
  if (!name) {
    RuntimeError("null string passed to filename_dir");
    return;
  }
  char separator = '/';
  std::string folder = FolderOfName(name, &separator);
  // A trailing separator is dropped but a lone "/" is kept: "a//b" gives folder "a/", returned as
  // "a".
  if (folder.size() > 1 && IsSeparator(folder.back())) folder.pop_back();
  Value_SetString(&result, folder.c_str());
}

void F_FilenameDrive(Value& result, CInstance*, CInstance*, int, Value* args) {
  // Drive text exists only when the second character is ':': "C:\\x" gives "C:", "/x" gives "".
  Value_SetString(&result, File_ExtractDrive(TextArg(args, 0)).c_str());
}

void F_FilenameExt(Value& result, CInstance*, CInstance*, int, Value* args) {
  // The extension keeps its dot: "x.tar.gz" gives ".gz"; a dot before the last separator, as in
  // "a.b/c", gives "".
  Value_SetString(&result, File_ExtractExtension(TextArg(args, 0)).c_str());
}

void F_FilenameChangeExt(Value& result, CInstance*, CInstance*, int, Value* args) {
  Value_SetString(&result, File_ChangeExtension(TextArg(args, 0), TextArg(args, 1)).c_str());
}

void F_ExecuteProgram(Value& result, CInstance*, CInstance*, int, Value* args) {
  const char* program = GetArgString(args, 0);
  const char* arguments = GetArgString(args, 1);
  const bool wait = GetArgBool(args, 2);
  const std::string folder = GetCurrentDirectoryString();
  // The program runs from the current folder; success gives 0, failure a console line and -1.
  if (ExecuteProgram(program, arguments, folder.c_str(), wait)) {
    SetReal(result, 0.0);
    return;
  }
  RunnerConsole.Output("Cannot execute %s\n", Text(program).c_str());
  SetReal(result, -1.0);
}

void F_ExecuteShell(Value& result, CInstance*, CInstance*, int, Value* args) {
  const char* program = GetArgString(args, 0);
  const char* arguments = GetArgString(args, 1);
  // A missing program gives 0 with nothing run; only a failed start gives -1.
  SetReal(result, 0.0);
  if (!program) return;
  const std::string folder = GetCurrentDirectoryString();
  if (ExecuteShell(program, arguments, folder.c_str())) return;
  RunnerConsole.Output("Cannot execute %s\n", program);
  SetReal(result, -1.0);
}

void F_ParameterCount(Value& result, CInstance*, CInstance*, int, Value*) { SetReal(result, parameter_count()); }

void F_ParameterString(Value& result, CInstance*, CInstance*, int, Value* args) {
  std::string token;
  // An index parameter_string does not accept gives an empty string.
  if (!parameter_string(GetArgInt32(args, 0), &token)) token.clear();
  Value_SetString(&result, token.c_str());
}

void F_EnvironmentGetVariable(Value& result, CInstance*, CInstance*, int, Value* args) {
  std::string value;
  const char* name = GetArgString(args, 0);
  // An unset variable and a missing name both give an empty string.
  if (!name || !GetEnvironmentVariableUTF8(name, &value)) value.clear();
  Value_SetString(&result, value.c_str());
}

void F_ZipUnzip(Value& result, CInstance*, CInstance*, int, Value* args) {
  const char* archive = GetArgString(args, 0);
  const char* folder = GetArgString(args, 1);
  std::string archivePath = archive ? SaveFirstPath(archive) : std::string();
  // An archive found nowhere still gets its save-side translation, and Command_ZipUnzip gets the
  // empty path when the argument was not a string.
  if (archivePath.empty() && archive) archivePath = LoadSave_TranslateWritePath(archive);
  const std::string target = folder ? ChangeablePath(folder) : std::string();
  // Without a destination folder inside the save area nothing is extracted and 0 is returned.
  if (target.empty()) {
    SetReal(result, 0.0);
    return;
  }
  SetReal(result, Command_ZipUnzip(archivePath.c_str(), target.c_str()));
}

// Each entry is the script name, its handler and the argument count it is registered with.
constexpr NamedBuiltin kFileSystemBuiltins[] = {
    {"file_exists", F_FileExists, 1},
    {"file_delete", F_FileDelete, 1},
    {"file_rename", F_FileRename, 2},
    {"file_copy", F_FileCopy, 2},
    {"directory_exists", F_DirectoryExists, 1},
    {"directory_create", F_DirectoryCreate, 1},
    {"directory_destroy", F_DirectoryDestroy, 1},
    {"file_find_first", F_FileFindFirst, 2},
    {"file_find_next", F_FileFindNext, 0},
    {"file_find_close", F_FileFindClose, 0},
    {"file_attributes", F_FileAttributes, 2},
    {"filename_name", F_FilenameName, 1},
    {"filename_path", F_FilenamePath, 1},
    {"filename_dir", F_FilenameDir, 1},
    {"filename_drive", F_FilenameDrive, 1},
    {"filename_ext", F_FilenameExt, 1},
    {"filename_change_ext", F_FilenameChangeExt, 2},
    {"execute_program", F_ExecuteProgram, 3},
    {"execute_shell", F_ExecuteShell, 2},
    {"parameter_count", F_ParameterCount, 0},
    {"parameter_string", F_ParameterString, 1},
    {"environment_get_variable", F_EnvironmentGetVariable, 1},
};

// Kept apart so RegisterFileFunctions can add it last, after the JSON built-ins.
constexpr NamedBuiltin kZipBuiltins[] = {
    {"zip_unzip", F_ZipUnzip, 2},
};

}  // namespace

bool File_Exists(const char* path) {
  struct stat info {};
  // stat follows links, so a link to a regular file counts and a link to a folder does not.
  return path && ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

bool Directory_Exists(const char* path) {
  struct stat info {};
  // An empty path gives false without touching the disk.
  return path && path[0] && ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool DeleteDirectoryRecursive(const char* path) {
  if (!path || !path[0]) return false;
  std::string folder = path;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const size_t slash = folder.rfind('/');
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
  const std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
  // The parent is opened normally; only the last component is opened without following links,
  // inside DeleteTree.
  const int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parentFd < 0) return false;
  const bool ok = DeleteTree(parentFd, name.c_str());
  ::close(parentFd);
  return ok;
}

int32_t File_GetAttributes(const char* path) {
  struct stat info {};
  if (!path || ::stat(path, &info) != 0) return 0;
  // The hidden bit comes from the last component of the path, as File_ExtractName splits it.
  const std::string name = File_ExtractName(path);
  return AttributesOf(info, name.c_str());
}

std::string File_ExtractName(const char* path) {
  if (!path) return std::string();
  const std::string text = path;
  const size_t cut = LastSeparator(text);
  return cut == std::string::npos ? text : text.substr(cut + 1);
}

std::string File_ExtractDirectory(const char* path) {
  if (!path) return std::string();
  const std::string text = path;
  const size_t cut = LastSeparator(text);
  // A separator at position 0 gives no folder: "/x" gives "", "a/x" gives "a".
  return cut == std::string::npos || cut == 0 ? std::string() : text.substr(0, cut);
}

std::string File_ExtractDrive(const char* path) {
  if (!path || !path[0] || path[1] != ':') return std::string();
  return std::string(path, 2);
}

std::string File_ExtractExtension(const char* path) {
  if (!path) return std::string();
  const std::string text = path;
  const size_t nameStart = text.find_last_of("/\\");
  const size_t dot = text.rfind('.');
  if (dot == std::string::npos || (nameStart != std::string::npos && dot < nameStart)) return std::string();
  return text.substr(dot);
}

std::string File_ChangeExtension(const char* path, const char* extension) {
  const std::string text = Text(path);
  const std::string ext = Text(extension);
  const size_t dot = text.rfind('.');
  // With a dot, everything from the last dot on is replaced: "x.txt" and ".png" give "x.png".
  if (dot != std::string::npos) return text.substr(0, dot) + ext;
  // Without a dot, a missing dot is supplied: "x" with "png" or ".png" both give "x.png".
  if (!ext.empty() && ext[0] != '.') return text + "." + ext;
  return text + ext;
}

std::string GetCurrentDirectoryString() {
  std::vector<char> buffer(4096);
  while (!::getcwd(buffer.data(), buffer.size())) {
    // The buffer doubles from 4096; after a 2 MiB attempt fails, or on any error but ERANGE, the
    // result is empty.
    if (errno != ERANGE || buffer.size() > (1u << 20)) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

bool GetEnvironmentVariableUTF8(const char* name, std::string* value) {
  const char* v = name ? std::getenv(name) : nullptr;
  if (!v) return false;
  *value = v;
  return true;
}

std::span<const NamedBuiltin> FileSystem_Builtins() { return kFileSystemBuiltins; }
std::span<const NamedBuiltin> FileSystem_ZipBuiltins() { return kZipBuiltins; }

// Assigning a fresh list clears the names, marks the search inactive and sets current back to 0.
void FileFind_Reset() { g_find = FileFindList{}; }

void RegisterFileFunctions() {
  // Both handle tables and the search list start empty whenever the family is registered.
  BinaryFiles_Reset();
  TextFiles_Reset();
  FileFind_Reset();
  // From here on changed ini documents are written into the save area.
  IniFile_SetWriter(IniFile_WriteToSaveArea);
  // Registration order: file handles, file system, ini, HTTP, JSON, then zip.
  NamedBuiltin_AddAll(FileHandles_Builtins());
  NamedBuiltin_AddAll(FileSystem_Builtins());
  NamedBuiltin_AddAll(Ini_Builtins());
  NamedBuiltin_AddAll(Http_Builtins());
  NamedBuiltin_AddAll(Json_Builtins());
  NamedBuiltin_AddAll(FileSystem_ZipBuiltins());
}
