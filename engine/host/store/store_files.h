// The stand-in store client's own files in the save area: what it keeps of the local user's
// achievements and statistics ("store/stats.txt") and of the leaderboards it hosts
// ("store/leaderboards.txt"). Anyone can edit them, so the readers take them as outside input:
// every count and length has a cap, and a file that breaks one is refused whole. A refused file
// is moved aside (".damaged", ".damaged.1", ...) before a new one replaces it, and every write
// goes to a temporary file that is then renamed over the old one.
//
// Both are lines of tab-separated fields; a field escapes backslash, tab, line end and every
// other control byte ("\\", "\t", "\n", "\xHH"). The first line names the file and its version.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kStoreMaxFileBytes = size_t(16) << 20;
constexpr size_t kStoreMaxNameBytes = 128;  // achievement, statistic, leaderboard and user names
constexpr size_t kStoreMaxAchievements = 1024;
constexpr size_t kStoreMaxStats = 1024;
constexpr size_t kStoreMaxLeaderboards = 1024;
constexpr size_t kStoreMaxEntriesPerBoard = 100000;
constexpr size_t kStoreMaxEntries = 200000;  // over every board
constexpr size_t kStoreMaxDetails = 64;

constexpr const char* kStoreStatsFile = "store/stats.txt";
constexpr const char* kStoreLeaderboardsFile = "store/leaderboards.txt";
constexpr const char* kStoreSettingsFile = "store/settings.txt";
constexpr size_t kStoreMaxLanguagesBytes = 1024;

enum class StoreStatKind : uint8_t { Int, Float, AvgRate };

struct StoreAchievement {
  std::string name;
  bool achieved = false;
  uint32_t unlockTime = 0;  // seconds since 1970
};
struct StoreStat {
  std::string name;
  StoreStatKind kind = StoreStatKind::Int;
  int32_t intValue = 0;
  float floatValue = 0;
  double count = 0, seconds = 0;  // an average rate: everything counted over every session
};
struct StoreStatsData {
  std::vector<StoreAchievement> achievements;
  std::vector<StoreStat> stats;
};

struct StoreBoardEntry {
  uint64_t steamId = 0;
  bool isFriend = false;  // a friend of the local user
  std::string persona;    // the user's name as the board shows it
  int32_t score = 0;
  uint64_t ugc = 0;
  std::vector<int32_t> details;  // at most kStoreMaxDetails
};
struct StoreBoard {
  std::string name;
  int32_t sortMethod = 2;   // 1 ascending (lower is better), 2 descending
  int32_t displayType = 1;  // kept for the board, not interpreted
  std::vector<StoreBoardEntry> entries;
};
struct StoreBoardsData {
  std::vector<StoreBoard> boards;
};

// The local user as the client knows them: the name others see, the game's language and the
// languages it is offered in (comma-separated).
struct StoreSettings {
  std::string persona;
  std::string language = "english";
  std::string languages = "english";
};

// A field's escaped form, and back (false for a bad escape).
std::string StoreFiles_EscapeField(const std::string& text);
bool StoreFiles_UnescapeField(const std::string& field, std::string* out);

// A name the client accepts: 1 to kStoreMaxNameBytes bytes, no control byte.
bool StoreFiles_ValidName(const std::string& name);

// Readers of a whole file's bytes: false with the reason (and its line) in *error, out untouched.
bool StoreFiles_ReadStats(const char* bytes, size_t size, StoreStatsData* out, std::string* error);
bool StoreFiles_ReadLeaderboards(const char* bytes, size_t size, StoreBoardsData* out, std::string* error);
bool StoreFiles_ReadSettings(const char* bytes, size_t size, StoreSettings* out, std::string* error);
std::string StoreFiles_WriteStats(const StoreStatsData& data);
std::string StoreFiles_WriteSettings(const StoreSettings& data);
std::string StoreFiles_WriteLeaderboards(const StoreBoardsData& data);

// A file of the client's in the save area replaced whole (temporary file, then rename), and one
// read whole when it is at most cap bytes; false when it cannot be.
bool StoreFiles_Replace(const char* name, const void* data, size_t size);
bool StoreFiles_Read(const char* name, std::string* out, size_t cap);
// Moves a refused file aside under the first free ".damaged" name.
void StoreFiles_SetAside(const char* name);

// Save-area side, through the platform services. Load: false only for a file that exists and
// was refused (a console line; the file is moved aside); a missing file gives empty data.
bool StoreFiles_LoadStats(StoreStatsData* out);
bool StoreFiles_LoadLeaderboards(StoreBoardsData* out);
// A missing settings file is written with the defaults given in *out.
bool StoreFiles_LoadSettings(StoreSettings* out);
// Replaces the file whole (temporary file, then rename); false when it could not be written.
bool StoreFiles_SaveStats(const StoreStatsData& data);
bool StoreFiles_SaveLeaderboards(const StoreBoardsData& data);
