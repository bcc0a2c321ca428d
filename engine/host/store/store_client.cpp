// The stand-in store client: its exports, interfaces, answer queue and the local user's data.
#include "engine/host/store/store_client.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/seams/platform_services.h"
#include "engine/host/store/store_files.h"

namespace {

struct Answer {
  bool callResult = false;
  SteamAPICall_t call = kInvalidApiCall;
  int callbackId = 0;
  std::unique_ptr<uint8_t[]> data;
  bool ioFailure = false;
  SteamLeaderboardEntries_t entriesToFree = 0;  // a download's entries live until it is delivered
};

struct DownloadedEntries {
  std::vector<LeaderboardEntry_t> entries;
  std::vector<std::vector<int32_t>> details;
};

struct StoreState {
  StoreFailure failure = StoreFailure::None;
  std::string missingExport;
  bool libraryLoaded = false;
  bool running = false;
  uint32_t launchAppId = 0;
  uint32_t appId = 0;
  SteamAPIWarningMessageHook_t warningHook = nullptr;
  std::vector<CCallbackBase*> callbacks;
  std::map<SteamAPICall_t, CCallbackBase*> callResults;
  std::deque<Answer> answers;
  SteamAPICall_t nextCall = 1;
  bool statsRequested = false;
  bool achievementsChanged = false;
  StoreStatsData stats;
  StoreBoardsData boards;
  std::map<SteamLeaderboardEntries_t, DownloadedEntries> downloads;
  SteamLeaderboardEntries_t nextEntries = 1;
  int refuseStores = 0;
  int failFinds = 0;
  int failShares = 0;
  int32_t cloudQuota = kStoreCloudQuota;
  StoreSettings settings;
  std::string loginName;
  std::string nameScratch;
};
StoreState g_store;

template <typename T>
void Queue(const T& data, bool callResult, SteamAPICall_t call, bool ioFailure = false,
           SteamLeaderboardEntries_t entriesToFree = 0) {
  Answer answer;
  answer.callResult = callResult;
  answer.call = call;
  answer.callbackId = T::kCallbackId;
  answer.data.reset(new uint8_t[sizeof(T)]);
  std::memcpy(answer.data.get(), &data, sizeof(T));
  answer.ioFailure = ioFailure;
  answer.entriesToFree = entriesToFree;
  g_store.answers.push_back(std::move(answer));
}
template <typename T>
SteamAPICall_t QueueCallResult(const T& data, bool ioFailure = false, SteamLeaderboardEntries_t entriesToFree = 0) {
  const SteamAPICall_t call = g_store.nextCall++;
  Queue(data, true, call, ioFailure, entriesToFree);
  return call;
}

std::string LoginName() {
  const char* user = std::getenv("USER");
  std::string name = user ? user : "";
  name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return (unsigned char)c < 0x20 || c == 0x7f; }),
             name.end());
  if (name.size() > kStoreMaxNameBytes) name.resize(kStoreMaxNameBytes);
  return name.empty() ? "Player" : name;
}

// Statistics -------------------------------------------------------------------------------------

StoreAchievement* FindAchievement(const char* name) {
  if (!name) return nullptr;
  for (StoreAchievement& a : g_store.stats.achievements)
    if (a.name == name) return &a;
  return nullptr;
}
StoreStat* FindStat(const char* name) {
  if (!name) return nullptr;
  for (StoreStat& s : g_store.stats.stats)
    if (s.name == name) return &s;
  return nullptr;
}
// The statistic of that name and kind, made when it is new; null for a name of another kind,
// a name the client refuses, or one statistic too many.
StoreStat* StatToSet(const char* name, StoreStatKind kind) {
  if (!g_store.statsRequested || !name) return nullptr;
  if (StoreStat* s = FindStat(name)) return s->kind == kind ? s : nullptr;
  if (!StoreFiles_ValidName(name) || g_store.stats.stats.size() >= kStoreMaxStats) return nullptr;
  StoreStat stat;
  stat.name = name;
  stat.kind = kind;
  g_store.stats.stats.push_back(stat);
  return &g_store.stats.stats.back();
}

// Leaderboards -----------------------------------------------------------------------------------

StoreBoard* BoardOf(SteamLeaderboard_t handle) {
  if (handle == 0 || handle > g_store.boards.boards.size()) return nullptr;
  return &g_store.boards.boards[size_t(handle - 1)];
}
SteamLeaderboard_t HandleOf(const char* name) {
  if (!name) return 0;
  for (size_t i = 0; i < g_store.boards.boards.size(); ++i)
    if (g_store.boards.boards[i].name == name) return i + 1;
  return 0;
}
// Entry indexes best first; equal scores keep their order in the board.
std::vector<size_t> Ranking(const StoreBoard& board) {
  std::vector<size_t> order(board.entries.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  const bool ascending = board.sortMethod == 1;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return ascending ? board.entries[a].score < board.entries[b].score : board.entries[a].score > board.entries[b].score;
  });
  return order;
}
int32_t RankOf(const StoreBoard& board, uint64_t steamId) {
  const std::vector<size_t> order = Ranking(board);
  for (size_t r = 0; r < order.size(); ++r)
    if (board.entries[order[r]].steamId == steamId) return int32_t(r + 1);
  return 0;
}

// The interfaces ---------------------------------------------------------------------------------

class User final : public StoreUser {
 public:
  bool BLoggedOn() override { return g_store.running; }
  uint64_t GetSteamID() override { return kStoreLocalUserId; }
};

class Friends final : public StoreFriends {
 public:
  const char* GetPersonaName() override { return g_store.settings.persona.c_str(); }
  bool RequestUserInformation(uint64_t steamId, bool) override {
    return std::string(GetFriendPersonaName(steamId)) == "[unknown]";
  }
  void ActivateGameOverlay(const char*) override {}
  void ActivateGameOverlayToWebPage(const char*) override {}
  void ActivateGameOverlayToUser(const char*, uint64_t) override {}
  void ActivateGameOverlayToStore(uint32_t, int32_t) override {}
  const char* GetFriendPersonaName(uint64_t steamId) override {
    if (steamId == kStoreLocalUserId) return g_store.settings.persona.c_str();
    for (const StoreBoard& board : g_store.boards.boards)
      for (const StoreBoardEntry& entry : board.entries)
        if (entry.steamId == steamId && !entry.persona.empty()) {
          g_store.nameScratch = entry.persona;
          return g_store.nameScratch.c_str();
        }
    return "[unknown]";
  }
};

// Cloud files ------------------------------------------------------------------------------------

constexpr const char* kCloudFolder = "store/cloud/";
constexpr const char* kWorkshopFolder = "store/workshop/";
constexpr const char* kScreenshotFolder = "store/screenshots/";
constexpr size_t kMaxCloudName = 260;

bool ValidCloudName(const char* name) {
  if (!name || !*name || std::strlen(name) > kMaxCloudName || name[0] == '/') return false;
  for (const char* p = name; *p; ++p)
    if ((unsigned char)*p < 0x20 || *p == 0x7f || *p == '\\') return false;
  // Every component names something inside the cloud folder.
  std::string component;
  for (const char* p = name;; ++p) {
    if (*p == '/' || *p == 0) {
      if (component.empty() || component == "." || component == "..") return false;
      component.clear();
      if (*p == 0) return true;
    } else {
      component += *p;
    }
  }
}
std::string CloudName(const char* name) { return std::string(kCloudFolder) + name; }

// The full path of a folder of the client's in the save area.
std::string SaveFolder(const char* folder) { return PlatformService().LoadSave_TranslateWritePath(folder); }

int64_t CloudBytesUsed(const char* except) {
  const std::string root = SaveFolder(kCloudFolder);
  if (root.empty()) return 0;
  const std::string skip = except ? SaveFolder(CloudName(except).c_str()) : std::string();
  std::error_code ec;
  int64_t used = 0;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec); !ec && it != std::filesystem::end(it);
       it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->path().string() == skip) continue;
    // Files the client is still writing count for nothing.
    if (it->path().extension() == ".new") continue;
    used += int64_t(it->file_size(ec));
  }
  return used;
}

// The first number no folder below has taken.
uint64_t NextNumber(const char* folder) {
  const std::string root = SaveFolder(folder);
  std::error_code ec;
  uint64_t next = 1;
  for (const auto& entry : std::filesystem::directory_iterator(root, ec)) {
    uint64_t n = 0;
    const std::string name = entry.path().stem().string();
    const auto [ptr, err] = std::from_chars(name.data(), name.data() + name.size(), n);
    if (err == std::errc() && ptr == name.data() + name.size() && n >= next && n < UINT64_MAX) next = n + 1;
  }
  return next;
}

uint64_t ContentHandle(const char* name) {
  uint64_t hash = 1469598103934665603ull;  // FNV-1a: the same file shares under the same handle
  for (const char* p = name; *p; ++p) hash = (hash ^ uint8_t(*p)) * 1099511628211ull;
  return hash | 1;
}

std::string ItemField(const char* key, const char* value) {
  std::string line = std::string(key) + "\t";
  for (const char* p = value ? value : ""; *p; ++p) {
    const unsigned char c = (unsigned char)*p;
    if (c == '\\') line += "\\\\";
    else if (c == '\t') line += "\\t";
    else if (c == '\n') line += "\\n";
    else if (c < 0x20 || c == 0x7f) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      line += hex;
    } else {
      line += char(c);
    }
  }
  return line + "\n";
}

class RemoteStorage final : public StoreRemoteStorage {
 public:
  bool FileWrite(const char* name, const void* data, int32_t size) override {
    if (!g_store.running || !ValidCloudName(name) || size < 0 || (size > 0 && !data)) return false;
    if (CloudBytesUsed(name) + int64_t(size) > g_store.cloudQuota) return false;
    return StoreFiles_Replace(CloudName(name).c_str(), data, size_t(size));
  }
  int32_t FileRead(const char* name, void* data, int32_t size) override {
    std::string bytes;
    if (!g_store.running || !ValidCloudName(name) || size < 0 ||
        !StoreFiles_Read(CloudName(name).c_str(), &bytes, size_t(kStoreCloudQuota)))
      return 0;
    const size_t n = std::min(bytes.size(), size_t(size));
    if (n) std::memcpy(data, bytes.data(), n);
    return int32_t(n);
  }
  bool FileForget(const char* name) override { return FileExists(name); }
  bool FileDelete(const char* name) override {
    if (!FileExists(name)) return false;
    std::error_code ec;
    return std::filesystem::remove(SaveFolder(CloudName(name).c_str()), ec);
  }
  SteamAPICall_t FileShare(const char* name) override {
    if (!g_store.running || !name) return kInvalidApiCall;
    RemoteStorageFileShareResult_t answer{};
    answer.result = FileExists(name) ? kStoreResultOK : kStoreResultFileNotFound;
    if (answer.result == kStoreResultOK && g_store.failShares > 0) {
      --g_store.failShares;
      answer.result = kStoreResultFail;
    }
    if (answer.result == kStoreResultOK) answer.file = ContentHandle(name);
    std::snprintf(answer.filename, sizeof answer.filename, "%s", name);
    return QueueCallResult(answer);
  }
  bool SetSyncPlatforms(const char* name, int32_t) override { return FileExists(name); }
  bool FileExists(const char* name) override {
    return g_store.running && ValidCloudName(name) && PlatformService().LoadSave_SaveFileExists(CloudName(name).c_str());
  }
  bool FilePersisted(const char* name) override { return FileExists(name); }
  int32_t GetFileSize(const char* name) override {
    if (!FileExists(name)) return 0;
    std::error_code ec;
    const auto size = std::filesystem::file_size(SaveFolder(CloudName(name).c_str()), ec);
    return ec || size > uint64_t(kStoreCloudQuota) ? 0 : int32_t(size);
  }
  bool GetQuota(int32_t* total, int32_t* available) override {
    if (!g_store.running) return false;
    *total = g_store.cloudQuota;
    *available = int32_t(std::max<int64_t>(0, g_store.cloudQuota - CloudBytesUsed(nullptr)));
    return true;
  }
  bool IsCloudEnabledForAccount() override { return g_store.running; }
  bool IsCloudEnabledForApp() override { return g_store.running; }
  SteamAPICall_t PublishWorkshopFile(const char* file, const char* preview, uint32_t appId, const char* title,
                                     const char* description, int32_t visibility, const char* const*, int32_t,
                                     int32_t fileType) override {
    if (!g_store.running || !FileExists(file) || (preview && *preview && !FileExists(preview))) return kInvalidApiCall;
    RemoteStoragePublishFileResult_t answer{kStoreResultFail, 0, false};
    const uint64_t id = NextNumber(kWorkshopFolder);
    std::string item = "store-item\t1\n";
    item += ItemField("title", title);
    item += ItemField("description", description);
    item += ItemField("file", file);
    item += ItemField("preview", preview);
    item += "visibility\t" + std::to_string(visibility) + "\napp\t" + std::to_string(appId) + "\ntype\t" +
            std::to_string(fileType) + "\n";
    const std::string name = std::string(kWorkshopFolder) + std::to_string(id) + "/item.txt";
    if (StoreFiles_Replace(name.c_str(), item.data(), item.size())) {
      answer.result = kStoreResultOK;
      answer.publishedFileId = id;
    }
    return QueueCallResult(answer);
  }
};

class Screenshots final : public StoreScreenshots {
 public:
  uint32_t AddScreenshotToLibrary(const char* path, const char*, int32_t width, int32_t height) override {
    if (!g_store.running || !path || width <= 0 || height <= 0) return 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return 0;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() > size_t(kStoreCloudQuota)) return 0;
    const uint64_t n = NextNumber(kScreenshotFolder);
    if (n > UINT32_MAX) return 0;
    std::string extension = std::filesystem::path(path).extension().string();
    if (!StoreFiles_ValidName(extension) || extension.size() > 8 || extension.find('/') != std::string::npos)
      extension = ".img";
    const std::string name = std::string(kScreenshotFolder) + std::to_string(n) + extension;
    return StoreFiles_Replace(name.c_str(), bytes.data(), bytes.size()) ? uint32_t(n) : 0;
  }
  void HookScreenshots(bool) override {}
};

class Apps final : public StoreApps {
 public:
  const char* GetCurrentGameLanguage() override { return g_store.settings.language.c_str(); }
  const char* GetAvailableGameLanguages() override { return g_store.settings.languages.c_str(); }
};

class Utils final : public StoreUtils {
 public:
  uint32_t GetAppID() override { return g_store.appId; }
  // No overlay on this platform.
  bool IsOverlayEnabled() override { return false; }
};

class UserStats final : public StoreUserStats {
 public:
  bool RequestCurrentStats() override {
    if (!g_store.running) return false;
    g_store.statsRequested = true;
    Queue(UserStatsReceived_t{g_store.appId, kStoreResultOK, kStoreLocalUserId}, false, kInvalidApiCall);
    return true;
  }
  bool GetStat(const char* name, int32_t* value) override {
    const StoreStat* s = g_store.statsRequested ? FindStat(name) : nullptr;
    if (!s || s->kind != StoreStatKind::Int) return false;
    *value = s->intValue;
    return true;
  }
  bool GetStat(const char* name, float* value) override {
    const StoreStat* s = g_store.statsRequested ? FindStat(name) : nullptr;
    if (!s || s->kind == StoreStatKind::Int) return false;
    *value = s->kind == StoreStatKind::Float ? s->floatValue : s->seconds > 0 ? float(s->count / s->seconds) : 0.0f;
    return true;
  }
  bool SetStat(const char* name, int32_t value) override {
    StoreStat* s = StatToSet(name, StoreStatKind::Int);
    if (!s) return false;
    s->intValue = value;
    return true;
  }
  bool SetStat(const char* name, float value) override {
    if (!std::isfinite(value)) return false;
    StoreStat* s = StatToSet(name, StoreStatKind::Float);
    if (!s) return false;
    s->floatValue = value;
    return true;
  }
  bool UpdateAvgRateStat(const char* name, float countThisSession, double sessionLength) override {
    if (!std::isfinite(countThisSession) || !std::isfinite(sessionLength) || sessionLength <= 0) return false;
    StoreStat* s = StatToSet(name, StoreStatKind::AvgRate);
    if (!s) return false;
    const double count = s->count + countThisSession, seconds = s->seconds + sessionLength;
    if (!std::isfinite(count) || !std::isfinite(seconds)) return false;
    s->count = count;
    s->seconds = seconds;
    return true;
  }
  bool GetAchievement(const char* name, bool* achieved) override {
    const StoreAchievement* a = g_store.statsRequested ? FindAchievement(name) : nullptr;
    if (!a) return false;
    *achieved = a->achieved;
    return true;
  }
  bool SetAchievement(const char* name) override {
    if (!g_store.statsRequested || !name) return false;
    StoreAchievement* a = FindAchievement(name);
    if (!a) {
      if (!StoreFiles_ValidName(name) || g_store.stats.achievements.size() >= kStoreMaxAchievements) return false;
      g_store.stats.achievements.push_back(StoreAchievement{name, false, 0});
      a = &g_store.stats.achievements.back();
    }
    if (!a->achieved) {
      a->achieved = true;
      a->unlockTime = uint32_t(std::time(nullptr));
      g_store.achievementsChanged = true;
    }
    return true;
  }
  bool ClearAchievement(const char* name) override {
    StoreAchievement* a = g_store.statsRequested ? FindAchievement(name) : nullptr;
    if (!a) return false;
    if (a->achieved) g_store.achievementsChanged = true;
    a->achieved = false;
    a->unlockTime = 0;
    return true;
  }
  bool StoreStats() override {
    if (!g_store.statsRequested) return false;
    if (g_store.refuseStores > 0) {
      --g_store.refuseStores;
      return false;
    }
    if (!StoreFiles_SaveStats(g_store.stats)) return false;
    Queue(UserStatsStored_t{g_store.appId, kStoreResultOK}, false, kInvalidApiCall);
    if (g_store.achievementsChanged) {
      UserAchievementStored_t stored{};
      stored.gameId = g_store.appId;
      Queue(stored, false, kInvalidApiCall);
      g_store.achievementsChanged = false;
    }
    return true;
  }
  bool ResetAllStats(bool achievementsToo) override {
    if (!g_store.statsRequested) return false;
    g_store.stats.stats.clear();
    if (achievementsToo) {
      g_store.stats.achievements.clear();
      g_store.achievementsChanged = true;
    }
    return true;
  }

  SteamAPICall_t FindOrCreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType) override {
    if (!g_store.running || !name) return kInvalidApiCall;
    SteamLeaderboard_t handle = HandleOf(name);
    if (!handle && StoreFiles_ValidName(name) && (sortMethod == 1 || sortMethod == 2) &&
        g_store.boards.boards.size() < kStoreMaxLeaderboards) {
      StoreBoard board;
      board.name = name;
      board.sortMethod = sortMethod;
      board.displayType = displayType;
      g_store.boards.boards.push_back(board);
      if (StoreFiles_SaveLeaderboards(g_store.boards)) {
        handle = g_store.boards.boards.size();
      } else {
        g_store.boards.boards.pop_back();
      }
    }
    return FindAnswer(handle);
  }
  SteamAPICall_t FindLeaderboard(const char* name) override {
    if (!g_store.running || !name) return kInvalidApiCall;
    return FindAnswer(HandleOf(name));
  }
  const char* GetLeaderboardName(SteamLeaderboard_t leaderboard) override {
    const StoreBoard* board = BoardOf(leaderboard);
    return board ? board->name.c_str() : "";
  }
  SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t leaderboard, int32_t request, int32_t start,
                                            int32_t end) override {
    const StoreBoard* board = g_store.running ? BoardOf(leaderboard) : nullptr;
    if (!board) return kInvalidApiCall;
    const std::vector<size_t> order = Ranking(*board);
    const int64_t count = int64_t(order.size());
    int64_t first = 1, last = 0;  // ranks, inclusive
    bool friendsOnly = false;
    if (request == kLeaderboardRequestGlobal) {
      first = std::max<int64_t>(1, start);
      last = std::min<int64_t>(count, end);
    } else if (request == kLeaderboardRequestGlobalAroundUser) {
      const int64_t own = RankOf(*board, kStoreLocalUserId);
      if (own > 0) {
        first = std::max<int64_t>(1, own + start);
        last = std::min<int64_t>(count, own + int64_t(end));
      }
    } else if (request == kLeaderboardRequestFriends) {
      friendsOnly = true;
      last = count;
    }
    DownloadedEntries downloaded;
    for (int64_t rank = first; rank <= last; ++rank) {
      const StoreBoardEntry& e = board->entries[order[size_t(rank - 1)]];
      if (friendsOnly && !e.isFriend && e.steamId != kStoreLocalUserId) continue;
      downloaded.entries.push_back(
          LeaderboardEntry_t{e.steamId, int32_t(rank), e.score, int32_t(e.details.size()), e.ugc});
      downloaded.details.push_back(e.details);
    }
    const SteamLeaderboardEntries_t entries = g_store.nextEntries++;
    const int32_t got = int32_t(downloaded.entries.size());
    g_store.downloads[entries] = std::move(downloaded);
    return QueueCallResult(LeaderboardScoresDownloaded_t{leaderboard, entries, got}, false, entries);
  }
  bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int32_t index, LeaderboardEntry_t* entry,
                                     int32_t* details, int32_t detailsMax) override {
    const auto found = g_store.downloads.find(entries);
    if (found == g_store.downloads.end() || index < 0 || size_t(index) >= found->second.entries.size() || !entry)
      return false;
    *entry = found->second.entries[size_t(index)];
    const std::vector<int32_t>& values = found->second.details[size_t(index)];
    if (details && detailsMax > 0)
      for (size_t i = 0; i < values.size() && i < size_t(detailsMax); ++i) details[i] = values[i];
    return true;
  }
  SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t leaderboard, int32_t method, int32_t score,
                                        const int32_t* details, int32_t detailsCount) override {
    StoreBoard* board = g_store.running ? BoardOf(leaderboard) : nullptr;
    if (!board || detailsCount < 0 || size_t(detailsCount) > kStoreMaxDetails || (detailsCount > 0 && !details))
      return kInvalidApiCall;
    LeaderboardScoreUploaded_t answer{1, leaderboard, score, 0, 0, RankOf(*board, kStoreLocalUserId)};
    StoreBoardEntry* own = nullptr;
    for (StoreBoardEntry& e : board->entries)
      if (e.steamId == kStoreLocalUserId) own = &e;
    const bool better = !own || (board->sortMethod == 1 ? score < own->score : score > own->score);
    if (method == kLeaderboardUploadForceUpdate || (method == kLeaderboardUploadKeepBest && better)) {
      const StoreBoardsData before = g_store.boards;
      if (!own) {
        if (board->entries.size() >= kStoreMaxEntriesPerBoard) return QueueCallResult(answer_failed(answer));
        board->entries.push_back(StoreBoardEntry{});
        own = &board->entries.back();
        own->steamId = kStoreLocalUserId;
      }
      own->persona = g_store.settings.persona;
      own->score = score;
      own->details.assign(details, details + detailsCount);
      if (StoreFiles_SaveLeaderboards(g_store.boards)) {
        answer.scoreChanged = 1;
      } else {
        g_store.boards = before;
        return QueueCallResult(answer_failed(answer));
      }
    }
    answer.globalRankNew = RankOf(*BoardOf(leaderboard), kStoreLocalUserId);
    return QueueCallResult(answer);
  }

 private:
  static LeaderboardScoreUploaded_t answer_failed(LeaderboardScoreUploaded_t answer) {
    answer.success = 0;
    return answer;
  }
  static SteamAPICall_t FindAnswer(SteamLeaderboard_t handle) {
    if (g_store.failFinds > 0) {
      --g_store.failFinds;
      return QueueCallResult(LeaderboardFindResult_t{0, 0}, true);
    }
    return QueueCallResult(LeaderboardFindResult_t{handle, uint8_t(handle ? 1 : 0)});
  }
};

// A version the client knows but has nothing behind on this machine.
class Unserved {};

User g_user;
Friends g_friends;
Utils g_utils;
UserStats g_userStats;
Apps g_apps;
RemoteStorage g_remoteStorage;
Screenshots g_screenshots;
Unserved g_unserved;

constexpr const char* kUnservedVersions[] = {
    "SteamMatchMaking009",
    "SteamMatchMakingServers002",
    "SteamNetworking005",
    "STEAMHTTP_INTERFACE_VERSION002",
    "STEAMUNIFIEDMESSAGES_INTERFACE_VERSION001",
    "SteamController003",
    "STEAMUGC_INTERFACE_VERSION007",
    "STEAMAPPLIST_INTERFACE_VERSION001",
    "STEAMMUSIC_INTERFACE_VERSION001",
    "STEAMMUSICREMOTE_INTERFACE_VERSION001",
    "STEAMHTMLSURFACE_INTERFACE_VERSION_003",
    "STEAMINVENTORY_INTERFACE_V001",
    "STEAMVIDEO_INTERFACE_V001",
};

class Client final : public StoreClient {
 public:
  void* GetInterface(HSteamUser, HSteamPipe, const char* version) override {
    if (!g_store.running || !version) return nullptr;
    if (!std::strcmp(version, "SteamUser018")) return static_cast<StoreUser*>(&g_user);
    if (!std::strcmp(version, "SteamFriends015")) return static_cast<StoreFriends*>(&g_friends);
    if (!std::strcmp(version, "STEAMUSERSTATS_INTERFACE_VERSION011")) return static_cast<StoreUserStats*>(&g_userStats);
    if (!std::strcmp(version, "STEAMAPPS_INTERFACE_VERSION007")) return static_cast<StoreApps*>(&g_apps);
    if (!std::strcmp(version, "STEAMREMOTESTORAGE_INTERFACE_VERSION013"))
      return static_cast<StoreRemoteStorage*>(&g_remoteStorage);
    if (!std::strcmp(version, "STEAMSCREENSHOTS_INTERFACE_VERSION002"))
      return static_cast<StoreScreenshots*>(&g_screenshots);
    for (const char* known : kUnservedVersions)
      if (!std::strcmp(version, known)) return &g_unserved;
    return nullptr;
  }
  void* GetUtilsInterface(HSteamPipe, const char* version) override {
    if (!g_store.running || !version || std::strcmp(version, "SteamUtils007")) return nullptr;
    return static_cast<StoreUtils*>(&g_utils);
  }
  void SetWarningMessageHook(SteamAPIWarningMessageHook_t hook) override { g_store.warningHook = hook; }
};
Client g_client;

// The exports ------------------------------------------------------------------------------------

bool Export_Init() { return false; }  // the engine starts the client with InitSafe only
bool Export_InitSafe() {
  if (g_store.failure == StoreFailure::NotRunning || g_store.launchAppId == 0) return false;
  if (g_store.running) return true;
  g_store.running = true;
  g_store.appId = g_store.launchAppId;
  g_store.loginName = LoginName();
  g_store.statsRequested = false;
  g_store.achievementsChanged = false;
  g_store.settings = StoreSettings{};
  g_store.settings.persona = g_store.loginName;
  StoreFiles_LoadSettings(&g_store.settings);
  StoreFiles_LoadStats(&g_store.stats);
  StoreFiles_LoadLeaderboards(&g_store.boards);
  return true;
}
StoreClient* Export_Client() { return g_store.running ? &g_client : nullptr; }

void Export_RunCallbacks() {
  if (!g_store.running) return;
  // What a handler asks for now is answered at the next call, as after a round trip.
  size_t ready = g_store.answers.size();
  std::vector<SteamLeaderboardEntries_t> delivered;
  while (ready-- > 0 && g_store.running && !g_store.answers.empty()) {
    Answer answer = std::move(g_store.answers.front());
    g_store.answers.pop_front();
    if (answer.entriesToFree) delivered.push_back(answer.entriesToFree);
    if (answer.callResult) {
      const auto bound = g_store.callResults.find(answer.call);
      if (bound == g_store.callResults.end()) continue;
      CCallbackBase* target = bound->second;
      g_store.callResults.erase(bound);
      target->Run(answer.data.get(), answer.ioFailure, answer.call);
      continue;
    }
    const std::vector<CCallbackBase*> listeners = g_store.callbacks;
    for (CCallbackBase* listener : listeners) {
      // A listener may unregister another one while it runs.
      if (listener->callbackId != answer.callbackId ||
          std::find(g_store.callbacks.begin(), g_store.callbacks.end(), listener) == g_store.callbacks.end())
        continue;
      listener->Run(answer.data.get());
    }
  }
  for (SteamLeaderboardEntries_t entries : delivered) g_store.downloads.erase(entries);
}

void Export_Shutdown() {
  // Changes never stored are gone, as with a client that closes.
  g_store.running = false;
  g_store.callbacks.clear();
  g_store.callResults.clear();
  g_store.answers.clear();
  g_store.downloads.clear();
  g_store.stats = StoreStatsData{};
  g_store.boards = StoreBoardsData{};
  g_store.warningHook = nullptr;
}
HSteamUser Export_GetHSteamUser() { return g_store.running ? 1 : 0; }
HSteamPipe Export_GetHSteamPipe() { return g_store.running ? 1 : 0; }

void Export_RegisterCallback(CCallbackBase* object, int callbackId) {
  if (!object) return;
  object->callbackId = callbackId;
  object->callbackFlags |= CCallbackBase::kRegistered;
  if (std::find(g_store.callbacks.begin(), g_store.callbacks.end(), object) == g_store.callbacks.end())
    g_store.callbacks.push_back(object);
}
void Export_UnregisterCallback(CCallbackBase* object) {
  if (!object) return;
  object->callbackFlags &= uint8_t(~CCallbackBase::kRegistered);
  g_store.callbacks.erase(std::remove(g_store.callbacks.begin(), g_store.callbacks.end(), object),
                          g_store.callbacks.end());
}
void Export_RegisterCallResult(CCallbackBase* object, SteamAPICall_t call) {
  if (object && call != kInvalidApiCall) g_store.callResults[call] = object;
}
void Export_UnregisterCallResult(CCallbackBase* object, SteamAPICall_t call) {
  const auto bound = g_store.callResults.find(call);
  if (bound != g_store.callResults.end() && bound->second == object) g_store.callResults.erase(bound);
}

struct ExportEntry {
  const char* name;
  void* address;
};
template <typename F>
void* Address(F* function) {
  return reinterpret_cast<void*>(function);
}
const ExportEntry kExports[] = {
    {"SteamAPI_Init", Address(Export_Init)},
    {"SteamAPI_InitSafe", Address(Export_InitSafe)},
    {"SteamClient", Address(Export_Client)},
    {"SteamAPI_RunCallbacks", Address(Export_RunCallbacks)},
    {"SteamAPI_Shutdown", Address(Export_Shutdown)},
    {"SteamAPI_GetHSteamUser", Address(Export_GetHSteamUser)},
    {"SteamAPI_GetHSteamPipe", Address(Export_GetHSteamPipe)},
    {"SteamAPI_RegisterCallback", Address(Export_RegisterCallback)},
    {"SteamAPI_UnregisterCallback", Address(Export_UnregisterCallback)},
    {"SteamAPI_RegisterCallResult", Address(Export_RegisterCallResult)},
    {"SteamAPI_UnregisterCallResult", Address(Export_UnregisterCallResult)},
};

}  // namespace

bool StoreLibrary_Load(int* errorCode) {
  if (g_store.failure == StoreFailure::LibraryAbsent) {
    if (errorCode) *errorCode = ENOENT;
    return false;
  }
  g_store.libraryLoaded = true;
  if (errorCode) *errorCode = 0;
  return true;
}

void* StoreLibrary_FindExport(const char* name) {
  if (!g_store.libraryLoaded || !name) return nullptr;
  if (g_store.failure == StoreFailure::ExportMissing && g_store.missingExport == name) return nullptr;
  for (const ExportEntry& e : kExports)
    if (!std::strcmp(e.name, name)) return e.address;
  return nullptr;
}

void StoreLibrary_Unload() {
  if (g_store.running) Export_Shutdown();
  g_store.libraryLoaded = false;
}

void StoreClient_LaunchFor(uint32_t appId) { g_store.launchAppId = appId; }

void StoreStandIn_Reset() { g_store = StoreState{}; }
void StoreStandIn_SetFailure(StoreFailure failure, const char* missingExport) {
  g_store.failure = failure;
  g_store.missingExport = missingExport ? missingExport : "";
}
void StoreStandIn_RefuseStores(int n) { g_store.refuseStores = std::max(0, n); }
void StoreStandIn_FailFinds(int n) { g_store.failFinds = std::max(0, n); }
void StoreStandIn_QueueStatsReceived(uint64_t gameId, int32_t result) {
  Queue(UserStatsReceived_t{gameId, result, kStoreLocalUserId}, false, kInvalidApiCall);
}
void StoreStandIn_RaiseOverlay(bool active) {
  Queue(GameOverlayActivated_t{uint8_t(active ? 1 : 0)}, false, kInvalidApiCall);
}
void StoreStandIn_RaiseScreenshotRequest() { Queue(ScreenshotRequested_t{}, false, kInvalidApiCall); }
void StoreStandIn_SetCloudQuota(int32_t bytes) { g_store.cloudQuota = bytes > 0 ? bytes : kStoreCloudQuota; }
void StoreStandIn_FailShares(int n) { g_store.failShares = std::max(0, n); }
size_t StoreStandIn_PendingAnswers() { return g_store.answers.size(); }
