// The save area and the two path translations, the whitelists and the whole-file routines.
#include "engine/platform/save_area.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/memory_manager.h"
#include "engine/world/game_data.h"
#include "engine/world/header_chunk.h"
#include "engine/world/runner.h"

namespace {

// Header information flag: the save area lives under the configuration folder.
constexpr uint32_t kInfoSaveInConfigFolder = 0x2000;

struct WhitelistEntry {
  std::string path;
  bool prefix;
};

// Module state. The roots are computed on the game thread while the game loads, before any
// worker thread exists; afterwards they are only read.
struct SaveAreaState {
  std::string root;
  bool rootGiven = false;  // set by a relaunch: used as given
  std::string dataFileDirectory;
  std::string workingDirectory;
  // Newest entry first; nothing removes entries before the process ends.
  std::vector<WhitelistEntry> openList;
  std::vector<WhitelistEntry> saveList;
};
SaveAreaState g_area;

std::vector<WhitelistEntry>& List(Whitelist which) {
  return which == Whitelist::Open ? g_area.openList : g_area.saveList;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE || buffer.size() > (1u << 20)) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

// True when path begins with folder as a whole folder: the folder's text is followed by a
// separator or by the end of the path. A folder given with its trailing separator matches
// everything below it.
bool InFolder(const std::string& path, const std::string& folder) {
  if (folder.empty() || path.compare(0, folder.size(), folder) != 0) return false;
  return path.size() == folder.size() || IsSeparator(folder.back()) || IsSeparator(path[folder.size()]);
}

// What follows folder in path, without its leading separator.
std::string RestAfter(const std::string& path, const std::string& folder) {
  size_t at = folder.size();
  if (at < path.size() && IsSeparator(path[at])) ++at;
  return path.substr(at);
}

std::string JoinFolder(const std::string& folder, const std::string& rest) {
  if (folder.empty() || IsSeparator(folder.back())) return folder + rest;
  return folder + "/" + rest;
}

// The folder of a file path with a final "/".
std::string FolderOf(const std::string& path) {
  const std::string full = SaveArea_FullPath(path.c_str());
  const size_t last = full.find_last_of('/');
  if (last == std::string::npos) return "/";
  return full.substr(0, last + 1);
}

const std::string& GameDataPath() {
  const std::string& path = GameData().path;
  return path.empty() ? GetExecutablePath() : path;
}

// The folder the save area lives under, from the environment as the XDG rules give it (an
// unset, empty or relative variable falls back to the default under $HOME).
std::string ApplicationDataFolder() {
  const bool config = (Header().infoFlags & kInfoSaveInConfigFolder) != 0;
  const char* variable = std::getenv(config ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME");
  if (variable && variable[0] == '/') return variable;
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return std::string();
  return std::string(home) + (config ? "/.config" : "/.local/share");
}

bool Fits(const std::string& path, size_t capacity) { return path.size() < capacity; }

bool EqualsIgnoringAsciiCase(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool EntryMatches(const WhitelistEntry& entry, const char* path) {
  if (!entry.prefix) return EqualsIgnoringAsciiCase(entry.path, path);
  return InFolder(path, entry.path);
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool WriteAll(int fd, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, bytes, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

// True when target is a regular file (not a link) holding exactly these bytes.
bool HoldsBytes(const std::string& target, const uint8_t* bytes, size_t count) {
  const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat info {};
  bool same = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) == count;
  uint8_t block[16384];
  size_t at = 0;
  while (same && at < count) {
    const ssize_t n = ::read(fd, block, std::min(sizeof block, count - at));
    if (n < 0 && errno == EINTR) continue;
    same = n > 0 && std::memcmp(block, bytes + at, static_cast<size_t>(n)) == 0;
    if (same) at += static_cast<size_t>(n);
  }
  ::close(fd);
  return same;
}

// Writes the bytes beside target under a name of their own, then renames them over it. A file
// that already holds the same bytes is left alone: games save their settings again and again
// unchanged, and each replacement would wait for the disk.
bool WriteReplacing(const std::string& target, const void* data, int32_t size) {
  const size_t count = size > 0 && data ? static_cast<size_t>(size) : 0;
  if (HoldsBytes(target, static_cast<const uint8_t*>(data), count)) return true;
  static std::atomic<unsigned> counter{0};
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, ".%d.%u.tmp", static_cast<int>(getpid()), counter++);
  const std::string temporary = target + suffix;
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, static_cast<const uint8_t*>(data), count);
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

}  // namespace

const std::string& GetSaveAreaPrefix() {
  if (!g_area.root.empty() || g_area.rootGiven) return g_area.root;
  const std::string& name = Header().gameName;
  if (name.empty()) return g_area.root;
  const std::string folder = ApplicationDataFolder();
  if (folder.empty()) return g_area.root;
  g_area.root = JoinFolder(folder, name) + "/";
  RunnerConsole.Output("SavePrePend = %s\n", g_area.root.c_str());
  return g_area.root;
}

const std::string& GetDataFileDirectory() {
  if (g_area.dataFileDirectory.empty()) g_area.dataFileDirectory = FolderOf(GameDataPath());
  return g_area.dataFileDirectory;
}

// The working directory is known once a game data file is named.
static const std::string& WorkingDirectory() {
  if (g_area.workingDirectory.empty() && !GameData().path.empty())
    g_area.workingDirectory = FolderOf(GameData().path);
  return g_area.workingDirectory;
}

std::string SaveArea_FullPath(const char* path) {
  if (!path || !path[0]) return std::string();
  std::string joined = path;
  for (char& c : joined)
    if (c == '\\') c = '/';
  if (joined[0] != '/') joined = CurrentDirectory() + "/" + joined;
  const bool trailing = joined.size() > 1 && joined.back() == '/';

  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= joined.size()) {
    size_t end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    const std::string part = joined.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();  // ".." at the root stays at the root
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string full;
  for (const std::string& part : parts) full += "/" + part;
  if (full.empty()) return "/";
  if (trailing) full += "/";
  return full;
}

std::string LoadSave_TranslateReadPath(const char* path, size_t capacity) {
  if (!path || std::strlen(path) >= capacity) return std::string();
  const std::string full = SaveArea_FullPath(path);
  if (full.empty()) return std::string();
  const std::string cwd = CurrentDirectory();
  const std::string& dataDirectory = GetDataFileDirectory();
  const std::string& working = WorkingDirectory();
  std::string result;
  if (InFolder(full, cwd)) {
    result = InFolder(full, dataDirectory) ? full : JoinFolder(dataDirectory, RestAfter(full, cwd));
  } else if (InFolder(full, working)) {
    result = JoinFolder(dataDirectory, RestAfter(full, working));
  } else if (Whitelist_Match(Whitelist::Open, full.c_str())) {
    result = full;
  }
  return Fits(result, capacity) ? result : std::string();
}

std::string LoadSave_TranslateWritePath(const char* path, size_t capacity) {
  if (!path || std::strlen(path) >= capacity) return std::string();
  const std::string full = SaveArea_FullPath(path);
  if (full.empty()) return std::string();
  const bool whitelisted = Whitelist_Match(Whitelist::Save, full.c_str());
  const std::string cwd = CurrentDirectory();
  const std::string& root = GetSaveAreaPrefix();
  const std::string& working = WorkingDirectory();

  std::string result;
  bool inArea = true;
  // A path already inside the save area stays where it is; tested first because a current
  // directory above the save area (the home folder) would otherwise nest it again.
  if (InFolder(full, root)) {
    result = full;
  } else if (InFolder(full, cwd)) {
    result = JoinFolder(root, RestAfter(full, cwd));
  } else if (InFolder(full, working)) {
    result = JoinFolder(root, RestAfter(full, working));
  } else {
    inArea = false;
  }
  if (inArea) {
    if (result.empty()) return std::string();  // the current directory itself without a save area
    if (!Fits(result, capacity)) return std::string();
    if (whitelisted) RunnerConsole.Output("Warning! Save location - redirected to: '%s'\n", result.c_str());
    return result;
  }
  if (whitelisted && Fits(full, capacity)) return full;
  RunnerConsole.Output("Error! not allowing save with filename '%s'\n", full.c_str());
  return std::string();
}

// The file at path opened for reading whole, with its length; null when it is no readable file
// of at most INT32_MAX bytes.
static FILE* OpenWhole(const char* path, size_t* length) {
  if (!path || !path[0] || IsFolder(path)) return nullptr;
  FILE* f = std::fopen(path, "rb");
  if (!f) return nullptr;
  static thread_local char streamBuffer[32 * 1024];
  std::setvbuf(f, streamBuffer, _IOFBF, sizeof streamBuffer);
  long end = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) end = std::ftell(f);
  if (end < 0 || end > INT32_MAX || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    return nullptr;
  }
  *length = static_cast<size_t>(end);
  return f;
}

void* LoadSave_ReadFile(const char* path, int32_t* size) {
  if (size) *size = 0;
  size_t n = 0;
  FILE* f = OpenWhole(path, &n);
  if (!f) return nullptr;
  void* block = MEM_ALLOC(n > 0 ? n : 1, true);
  if (n > 0 && std::fread(block, 1, n, f) != n) {
    MemoryManager::Free(block);
    block = nullptr;
  }
  std::fclose(f);
  if (block && size) *size = static_cast<int32_t>(n);
  return block;
}

bool LoadSave_ReadFileTerminated(const char* path, FileBytes* bytes) {
  size_t n = 0;
  FILE* f = OpenWhole(path, &n);
  if (!f) return false;
  // Sized without zeroing: the read fills every byte but the terminator, or the block is dropped.
  FileBytes read;
  read.resize(n + 1);
  read[n] = 0;
  const bool ok = n == 0 || std::fread(read.data(), 1, n, f) == n;
  std::fclose(f);
  if (ok) *bytes = std::move(read);
  return ok;
}

bool LoadSave_FileExistsRaw(const char* path) {
  if (!path || !path[0] || IsFolder(path)) return false;
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

void* LoadSave_ReadSaveFile(const char* path, int32_t* size) {
  return LoadSave_ReadFile(LoadSave_TranslateWritePath(path).c_str(), size);
}

void* LoadSave_ReadBundleFile(const char* path, int32_t* size) {
  return LoadSave_ReadFile(LoadSave_TranslateReadPath(path).c_str(), size);
}

bool LoadSave_SaveFileExists(const char* path) { return LoadSave_FileExistsRaw(LoadSave_TranslateWritePath(path).c_str()); }

bool LoadSave_FileExists(const char* path) { return LoadSave_FileExistsRaw(LoadSave_TranslateReadPath(path).c_str()); }

bool LoadSave_AnythingAt(const char* path) {
  struct stat info {};
  for (const std::string& place : {LoadSave_TranslateWritePath(path), LoadSave_TranslateReadPath(path)})
    if (!place.empty() && ::stat(place.c_str(), &info) == 0) return true;
  return false;
}

std::string SaveArea_RealLocation(const std::string& path, bool followLast) {
  if (path.empty() || path[0] != '/') return std::string();
  std::string head = path;
  std::string tail;
  while (head.size() > 1 && head.back() == '/') head.pop_back();
  if (!followLast) {
    const size_t slash = head.rfind('/');
    tail = head.substr(slash + 1);
    head = slash == 0 ? "/" : head.substr(0, slash);
  }
  for (;;) {
    if (char* real = ::realpath(head.c_str(), nullptr)) {
      std::string out = real;
      std::free(real);
      if (tail.empty()) return out;
      return out == "/" ? "/" + tail : out + "/" + tail;
    }
    const size_t slash = head.rfind('/');
    if (slash == std::string::npos || head == "/") return std::string();
    const std::string part = head.substr(slash + 1);
    tail = tail.empty() ? part : part + "/" + tail;
    head = slash == 0 ? "/" : head.substr(0, slash);
  }
}

bool SaveArea_StrictlyBelow(const std::string& location, const std::string& folder) {
  if (folder.empty() || location.size() <= folder.size()) return false;
  if (location.compare(0, folder.size(), folder) != 0) return false;
  return folder.back() == '/' || location[folder.size()] == '/';
}

std::string SaveArea_RealRoot() {
  const std::string& root = GetSaveAreaPrefix();
  return root.empty() ? std::string() : SaveArea_RealLocation(root, true);
}

bool SaveArea_Contains(const std::string& translated) {
  if (translated.empty()) return false;
  if (Whitelist_Match(Whitelist::Save, translated.c_str()) ||
      SaveWhitelist_ContainsPrefix(Whitelist::Save, translated.c_str()))
    return true;
  const std::string root = SaveArea_RealRoot();
  const std::string location = SaveArea_RealLocation(translated, false);
  return !root.empty() && (location == root || SaveArea_StrictlyBelow(location, root));
}

std::string LoadSave_WritablePath(const char* path) {
  const std::string target = LoadSave_TranslateWritePath(path);
  // A folder on the way may be a link out of the save area: the name alone does not tell.
  if (target.empty() || GetSaveAreaPrefix().empty() || SaveArea_Contains(target)) return target;
  RunnerConsole.Output("Error! not allowing save with filename '%s'\n", target.c_str());
  return std::string();
}

bool LoadSave_WriteFile(const char* path, const void* data, int32_t size) {
  if (size < 0 || (size > 0 && !data)) return false;
  const std::string target = LoadSave_WritablePath(path);
  if (target.empty()) return false;
  File_CreatePathDirectories(target.c_str());
  return WriteReplacing(target, data, size);
}

bool File_DeleteUTF8(const char* path) {
  const std::string target = LoadSave_TranslateWritePath(path);
  return !target.empty() && !IsFolder(target) && ::unlink(target.c_str()) == 0;
}

bool File_CreatePathDirectories(const char* path) {
  if (!path) return false;
  const std::string text = path;
  size_t last = text.rfind('\\');
  if (last == std::string::npos) last = text.rfind('/');
  if (last == std::string::npos) return false;
  if (last == 0) return true;  // a file in the root folder
  return Directory_Create(text.substr(0, last).c_str());
}

bool Directory_Create(const char* path) {
  if (!path || !path[0]) return false;
  std::string folder = path;
  if (folder.size() >= 2 && IsSeparator(folder.back())) folder.pop_back();
  if (folder == "/") return true;
  if (IsFolder(folder)) return true;
  const size_t last = folder.find_last_of("/\\");
  if (last == std::string::npos) return false;  // a bare name: nothing to anchor it to
  const std::string parent = last == 0 ? std::string("/") : folder.substr(0, last);
  if (parent == folder) return true;
  if (!Directory_Create(parent.c_str())) return false;
  if (::mkdir(folder.c_str(), 0777) == 0) return true;
  return errno == EEXIST && IsFolder(folder);
}

bool Whitelist_Match(Whitelist list, const char* path) {
  if (!path) return false;
  for (const WhitelistEntry& entry : List(list))
    if (EntryMatches(entry, path)) return true;
  return false;
}

bool SaveWhitelist_ContainsPrefix(Whitelist list, const char* path) {
  if (!path) return false;
  for (const WhitelistEntry& entry : List(list))
    if (entry.prefix && EntryMatches(entry, path)) return true;
  return false;
}

void SaveWhitelist_Add(Whitelist list, const char* path, bool prefix) {
  if (!path) return;
  std::vector<WhitelistEntry>& entries = List(list);
  entries.insert(entries.begin(), WhitelistEntry{path, prefix});
}

void SaveArea_SetNames(const std::string& folder, const std::string& /*gameName*/) {
  // The game's name comes from the next game's header; a given folder is that game's root.
  g_area.root = folder;
  g_area.rootGiven = !folder.empty();
  g_area.dataFileDirectory.clear();
  g_area.workingDirectory.clear();
}

void SaveArea_Reset() {
  g_area = SaveAreaState{};
}

void SaveArea_SetDataFileDirectory(const std::string& folder) { g_area.dataFileDirectory = folder; }
