// The save area and the two path translations: every file name the game or the engine hands to
// the file layer is read from the program's side or the save area and written only into the
// save area (or to a path the player picked), plus the whole-file routines over them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

// An allocator whose vectors leave the elements a plain resize adds unset, for blocks that are
// filled right after they are sized (whole files read in one piece): zeroing them first would be
// one more pass over every byte. A resize or assign with a value still fills.
template <class T>
struct UnfilledAllocator : std::allocator<T> {
  using value_type = T;
  template <class U>
  struct rebind {
    using other = UnfilledAllocator<U>;
  };
  UnfilledAllocator() = default;
  template <class U>
  UnfilledAllocator(const UnfilledAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  friend bool operator==(const UnfilledAllocator&, const UnfilledAllocator&) { return true; }
};
// The bytes of a file held whole in memory.
using FileBytes = std::vector<uint8_t, UnfilledAllocator<uint8_t>>;

// Every translated path fits this many bytes with its terminator; longer ones are refused.
constexpr size_t kSavePathCapacity = 2048;

// The save area's root: the data folder ($XDG_DATA_HOME, or $XDG_CONFIG_HOME when the header's
// information flags have 0x2000) joined with the game's name and a final "/". Computed on first
// use (and logged "SavePrePend = ..."); empty while the game has no name or no folder is known.
const std::string& GetSaveAreaPrefix();
// The folder of the game data file with a final "/" (the program's folder for an embedded
// image); computed on first use.
const std::string& GetDataFileDirectory();

// The full path of a name: both separators, "." and ".." resolved against the current
// directory as it is now. Empty for an empty name.
std::string SaveArea_FullPath(const char* path);

// The read translation (program side) and the write translation (save area) of a UTF-8 name;
// empty when refused. Only a refused write is logged. A result that would not fit capacity
// bytes with its terminator is refused.
std::string LoadSave_TranslateReadPath(const char* path, size_t capacity = kSavePathCapacity);
std::string LoadSave_TranslateWritePath(const char* path, size_t capacity = kSavePathCapacity);

// Whole files. Read blocks come from the memory manager (max(size, 1) bytes, not terminated);
// the caller frees them. Null when the file cannot be read.
void* LoadSave_ReadFile(const char* path, int32_t* size);   // exact path, no translation
// As LoadSave_ReadFile into bytes, which then hold the content and one zero byte after it; false
// (bytes left as they were) when the file cannot be read.
bool LoadSave_ReadFileTerminated(const char* path, FileBytes* bytes);
bool LoadSave_FileExistsRaw(const char* path);               // a readable file, not a folder
void* LoadSave_ReadSaveFile(const char* path, int32_t* size);    // write-translated
void* LoadSave_ReadBundleFile(const char* path, int32_t* size);  // read-translated
bool LoadSave_SaveFileExists(const char* path);
bool LoadSave_FileExists(const char* path);
// True when anything at all stands at the name's write or read translation, readable or not:
// what a reader that found nothing it could read must not overwrite.
bool LoadSave_AnythingAt(const char* path);
// The write translation where a write may go: inside the save area with every link on the way
// followed, or on the save whitelist (or anywhere while the save area is unknown). Empty, with
// the refusal on the console, for a path that leaves it.
std::string LoadSave_WritablePath(const char* path);
// Writes the bytes to the write-translated path, creating missing folders. The bytes go to a
// temporary file beside the target that is then renamed over it, so a failed write never
// leaves half a file; true only when every byte was written and the rename succeeded. A
// regular file that already holds exactly these bytes is left as it is (true). A path that
// leaves the save area (LoadSave_WritablePath) is refused.
bool LoadSave_WriteFile(const char* path, const void* data, int32_t size);
// Where a path really leads (followLast: its last part too) when some of it need not exist: the
// deepest existing folder resolved with its links, the rest appended unchanged. Empty for a
// relative path.
std::string SaveArea_RealLocation(const std::string& path, bool followLast);
// True when location lies strictly below folder (both real paths).
bool SaveArea_StrictlyBelow(const std::string& location, const std::string& folder);
// The save area's root as a real path; empty while it is unknown.
std::string SaveArea_RealRoot();
// True when the write-translated path's real location (its folders' links followed, the last
// part itself not) is the save area or lies inside it, or the path is on the save whitelist.
bool SaveArea_Contains(const std::string& translated);

// Deletes the write-translated file; true on success.
bool File_DeleteUTF8(const char* path);
// Creates the folder part of a file path (before its last separator); false without one.
bool File_CreatePathDirectories(const char* path);
// Creates a folder and its missing parents; true when it exists as a folder afterwards.
bool Directory_Create(const char* path);

// The open list holds paths picked in open dialogs; the save list paths picked in save dialogs
// (exact entries) and folders declared writable (prefix entries).
enum class Whitelist { Open, Save };
// Exact entries match the whole path, ASCII letters without case; prefix entries match the
// path exactly up to the entry's end when a separator follows there (or the path ends).
bool Whitelist_Match(Whitelist list, const char* path);
bool SaveWhitelist_ContainsPrefix(Whitelist list, const char* path);
void SaveWhitelist_Add(Whitelist list, const char* path, bool prefix);

// A relaunch into another game: the root becomes folder (the next game's root, used as given)
// or, when empty, is computed again; the data-file directory is computed again.
void SaveArea_SetNames(const std::string& folder, const std::string& gameName);

// Test hook: roots forgotten, both whitelists emptied.
void SaveArea_Reset();
// Test hook: the program's side is read from folder (with its final "/") in place of the game
// data file's folder, until the next reset.
void SaveArea_SetDataFileDirectory(const std::string& folder);
