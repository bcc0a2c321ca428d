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
#include <cctype>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/seams/platform_services.h"
#include "engine/host/store/store_files.h"
#include "engine/host/store/store_workshop.h"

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
  bool loggedOff = false;
  int failCalls = 0;
  int32_t cloudQuota = kStoreCloudQuota;
  std::vector<StoreSubscription> subscribed;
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
  if (g_store.failCalls > 0) {
    --g_store.failCalls;
    ioFailure = true;
  }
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
  bool BLoggedOn() override { return g_store.running && !g_store.loggedOff; }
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

// Workshop ---------------------------------------------------------------------------------------

std::string ItemFolder(uint64_t id) { return std::string(kWorkshopFolder) + std::to_string(id) + "/"; }
constexpr const char* kSubscribedFile = "store/workshop/subscribed.txt";
constexpr int32_t kItemsPerPage = 50;
constexpr size_t kMaxContentFiles = 1000;

// The item's metadata; false (with a console line for a damaged file) when it cannot be read.
bool LoadItem(uint64_t id, StoreItem* item) {
  std::string bytes, error;
  const std::string name = ItemFolder(id) + "item.txt";
  if (!StoreFiles_Read(name.c_str(), &bytes, size_t(1) << 20)) return false;
  if (StoreWorkshop_ReadItem(bytes.data(), bytes.size(), item, &error)) return true;
  RunnerConsole.Output("Store: refused %s (%s)\n", name.c_str(), error.c_str());
  return false;
}
bool SaveItem(uint64_t id, const StoreItem& item) {
  const std::string text = StoreWorkshop_WriteItem(item);
  return StoreFiles_Replace((ItemFolder(id) + "item.txt").c_str(), text.data(), text.size());
}
// Every item folder's id, in order.
std::vector<uint64_t> ItemIds() {
  std::vector<uint64_t> ids;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(SaveFolder(kWorkshopFolder), ec)) {
    uint64_t n = 0;
    const std::string name = entry.path().filename().string();
    const auto [ptr, err] = std::from_chars(name.data(), name.data() + name.size(), n);
    if (err == std::errc() && ptr == name.data() + name.size() && n > 0 && entry.is_directory(ec)) ids.push_back(n);
    if (ids.size() >= kStoreMaxItems) break;
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}
bool SaveSubscribed() {
  const std::string text = StoreWorkshop_WriteSubscribed(g_store.subscribed);
  return StoreFiles_Replace(kSubscribedFile, text.data(), text.size());
}
void LoadSubscribed() {
  g_store.subscribed.clear();
  std::string bytes, error;
  if (!PlatformService().LoadSave_SaveFileExists(kSubscribedFile)) return;
  if (StoreFiles_Read(kSubscribedFile, &bytes, size_t(1) << 20) &&
      StoreWorkshop_ReadSubscribed(bytes.data(), bytes.size(), &g_store.subscribed, &error))
    return;
  RunnerConsole.Output("Store: refused %s (%s)\n", kSubscribedFile, error.c_str());
  g_store.subscribed.clear();
  StoreFiles_SetAside(kSubscribedFile);
}
bool Subscribed(uint64_t id) {
  for (const StoreSubscription& s : g_store.subscribed)
    if (s.id == id) return true;
  return false;
}
// Where an installed item is: its content folder, or a legacy item's file.
std::string InstalledPath(uint64_t id, const StoreItem& item) {
  const std::string content = ItemFolder(id) + "content" + (item.hasContent || item.file.empty() ? "" : "/" + item.file);
  return SaveFolder(content.c_str());
}
uint64_t BytesUnder(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(path, ec)) return std::filesystem::file_size(path, ec);
  uint64_t total = 0;
  for (auto it = std::filesystem::recursive_directory_iterator(path, ec); !ec && it != std::filesystem::end(it);
       it.increment(ec))
    if (it->is_regular_file(ec)) total += it->file_size(ec);
  return total;
}
// Copies a folder's files (no links followed), within the quota and the file cap.
bool CopyContent(const std::string& from, const std::string& to, uint64_t* bytes) {
  std::error_code ec;
  std::filesystem::remove_all(to, ec);
  std::filesystem::create_directories(to, ec);
  if (ec) return false;
  size_t files = 0;
  *bytes = 0;
  for (auto it = std::filesystem::recursive_directory_iterator(from, ec); !ec && it != std::filesystem::end(it);
       it.increment(ec)) {
    if (it->is_symlink(ec)) return false;
    const std::filesystem::path target = std::filesystem::path(to) / std::filesystem::relative(it->path(), from, ec);
    if (it->is_directory(ec)) {
      std::filesystem::create_directories(target, ec);
      continue;
    }
    if (!it->is_regular_file(ec) || ++files > kMaxContentFiles) return false;
    *bytes += it->file_size(ec);
    if (*bytes > uint64_t(kStoreCloudQuota)) return false;
    if (!std::filesystem::copy_file(it->path(), target, std::filesystem::copy_options::overwrite_existing, ec))
      return false;
  }
  return !ec;
}
void CopyText(char* out, size_t capacity, const std::string& text) { std::snprintf(out, capacity, "%s", text.c_str()); }

void FillDetails(uint64_t id, const StoreItem& item, bool longDescription, SteamUGCDetails_t* d) {
  std::memset(d, 0, sizeof *d);
  d->publishedFileId = id;
  d->result = kStoreResultOK;
  d->fileType = item.fileType;
  d->creatorAppID = d->consumerAppID = item.appId;
  CopyText(d->title, sizeof d->title, item.title);
  CopyText(d->description, longDescription ? sizeof d->description : 256, item.description);
  d->steamIDOwner = item.owner;
  d->timeCreated = item.created;
  d->timeUpdated = item.updated;
  for (const StoreSubscription& s : g_store.subscribed)
    if (s.id == id) d->timeAddedToUserList = s.added;
  d->visibility = item.visibility;
  d->acceptedForUse = true;
  std::string tags;
  for (size_t i = 0; i < item.tags.size(); ++i) tags += (i ? "," : "") + item.tags[i];
  CopyText(d->tags, sizeof d->tags, tags);
  if (!item.file.empty()) d->file = ContentHandle(item.file.c_str());
  if (!item.preview.empty()) d->previewFile = ContentHandle((ItemFolder(id) + item.preview).c_str());
  CopyText(d->fileName, sizeof d->fileName, item.file);
  d->fileSize = int32_t(std::min<uint64_t>(BytesUnder(InstalledPath(id, item)), INT32_MAX));
  if (!item.preview.empty())
    d->previewFileSize = int32_t(std::min<uint64_t>(BytesUnder(SaveFolder((ItemFolder(id) + item.preview).c_str())), INT32_MAX));
}

struct PendingUpdate {
  uint64_t id = 0;
  bool submitted = false;
  uint64_t bytes = 0;
  bool hasTitle = false, hasDescription = false, hasVisibility = false, hasTags = false;
  std::string title, description, content, preview;
  int32_t visibility = 0;
  std::vector<std::string> tags;
};
struct PendingQuery {
  bool user = false;
  uint32_t account = 0;
  int32_t listType = 0, matching = 0, sort = 0;
  uint32_t creatorApp = 0, consumerApp = 0, page = 1;
  std::string fileName, search;
  bool matchAny = false, longDescription = false, totalOnly = false;
  std::vector<std::string> required, excluded;
  bool sent = false;
  std::vector<uint64_t> results;
};
std::map<UGCUpdateHandle_t, PendingUpdate>& Updates() {
  static std::map<UGCUpdateHandle_t, PendingUpdate> updates;
  return updates;
}
std::map<UGCQueryHandle_t, PendingQuery>& Queries() {
  static std::map<UGCQueryHandle_t, PendingQuery> queries;
  return queries;
}
uint64_t& NextHandle() {
  static uint64_t next = 1;
  return next;
}

std::string Lower(std::string text) {
  for (char& c : text) c = char(std::tolower((unsigned char)c));
  return text;
}
bool HasTag(const StoreItem& item, const std::string& tag) {
  return std::find(item.tags.begin(), item.tags.end(), tag) != item.tags.end();
}
// Whether a query's filters take the item.
bool Matches(const PendingQuery& q, uint64_t id, const StoreItem& item) {
  if (q.consumerApp && item.appId != q.consumerApp) return false;
  if (q.creatorApp && item.appId != q.creatorApp) return false;
  // Items: everything but collections and the media kinds.
  if (q.matching != -1 && q.matching != 0 && q.matching != 2 && q.matching != 10) return false;
  if (q.user) {
    if (q.listType == 0 && uint32_t(item.owner) != q.account) return false;   // published
    if (q.listType == 6 && !Subscribed(id)) return false;                     // subscribed
    if (q.listType != 0 && q.listType != 6) return false;
  }
  if (!q.fileName.empty() && item.file != q.fileName) return false;
  if (!q.search.empty()) {
    const std::string needle = Lower(q.search);
    if (Lower(item.title).find(needle) == std::string::npos && Lower(item.description).find(needle) == std::string::npos)
      return false;
  }
  for (const std::string& tag : q.excluded)
    if (HasTag(item, tag)) return false;
  if (!q.required.empty()) {
    size_t found = 0;
    for (const std::string& tag : q.required) found += HasTag(item, tag) ? 1 : 0;
    if (q.matchAny ? found == 0 : found != q.required.size()) return false;
  }
  return true;
}

class UGC final : public StoreUGC {
 public:
  SteamAPICall_t CreateItem(uint32_t consumerAppId, int32_t fileType) override {
    if (!g_store.running) return kInvalidApiCall;
    CreateItemResult_t answer{kStoreResultFail, 0, false};
    StoreItem item;
    item.appId = consumerAppId;
    item.fileType = fileType;
    item.owner = kStoreLocalUserId;
    item.created = item.updated = uint32_t(std::time(nullptr));
    const uint64_t id = NextNumber(kWorkshopFolder);
    if (SaveItem(id, item)) {
      answer.result = kStoreResultOK;
      answer.publishedFileId = id;
    }
    return QueueCallResult(answer);
  }
  UGCUpdateHandle_t StartItemUpdate(uint32_t, PublishedFileId_t id) override {
    if (!g_store.running || Updates().size() >= 1024) return kInvalidUGCHandle;
    const UGCUpdateHandle_t handle = NextHandle()++;
    Updates()[handle].id = id;
    return handle;
  }
  bool SetItemTitle(UGCUpdateHandle_t update, const char* title) override {
    PendingUpdate* u = Update(update);
    if (!u || !title || std::strlen(title) > kStoreMaxTitleBytes) return false;
    u->title = title;
    return u->hasTitle = true;
  }
  bool SetItemDescription(UGCUpdateHandle_t update, const char* description) override {
    PendingUpdate* u = Update(update);
    if (!u || !description || std::strlen(description) > kStoreMaxDescriptionBytes) return false;
    u->description = description;
    return u->hasDescription = true;
  }
  bool SetItemVisibility(UGCUpdateHandle_t update, int32_t visibility) override {
    PendingUpdate* u = Update(update);
    if (!u || visibility < 0 || visibility > 3) return false;
    u->visibility = visibility;
    return u->hasVisibility = true;
  }
  bool SetItemTags(UGCUpdateHandle_t update, const char* const* tags, int32_t count) override {
    PendingUpdate* u = Update(update);
    if (!u || count < 0 || size_t(count) > kStoreMaxTags || (count > 0 && !tags)) return false;
    std::vector<std::string> list;
    size_t text = 0;
    for (int32_t i = 0; i < count; ++i) {
      if (!tags[i] || !StoreWorkshop_ValidTag(tags[i])) return false;
      list.push_back(tags[i]);
      text += list.back().size() + 1;
    }
    if (text > kStoreMaxTagsTextBytes) return false;
    u->tags = std::move(list);
    return u->hasTags = true;
  }
  bool SetItemContent(UGCUpdateHandle_t update, const char* folder) override {
    PendingUpdate* u = Update(update);
    std::error_code ec;
    if (!u || !folder || !std::filesystem::is_directory(folder, ec)) return false;
    u->content = folder;
    return true;
  }
  bool SetItemPreview(UGCUpdateHandle_t update, const char* file) override {
    PendingUpdate* u = Update(update);
    std::error_code ec;
    if (!u || !file || !std::filesystem::is_regular_file(file, ec)) return false;
    u->preview = file;
    return true;
  }
  SteamAPICall_t SubmitItemUpdate(UGCUpdateHandle_t update, const char*) override {
    PendingUpdate* u = Update(update);
    if (!u) return kInvalidApiCall;
    SubmitItemUpdateResult_t answer{kStoreResultFail, false};
    StoreItem item;
    if (!LoadItem(u->id, &item)) {
      answer.result = kStoreResultFileNotFound;
      return QueueCallResult(answer);
    }
    if (item.owner != kStoreLocalUserId) {
      answer.result = kStoreResultAccessDenied;
      return QueueCallResult(answer);
    }
    if (u->hasTitle) item.title = u->title;
    if (u->hasDescription) item.description = u->description;
    if (u->hasVisibility) item.visibility = u->visibility;
    if (u->hasTags) item.tags = u->tags;
    bool ok = true;
    if (!u->content.empty()) {
      // Content from inside the workshop folder would be replaced while it is copied.
      std::error_code ec;
      const std::string from = std::filesystem::weakly_canonical(u->content, ec).string();
      const std::string workshop = std::filesystem::weakly_canonical(SaveFolder(kWorkshopFolder), ec).string();
      if (ec || from == workshop || from.compare(0, workshop.size() + 1, workshop + "/") == 0) {
        answer.result = kStoreResultInvalidParam;
        return QueueCallResult(answer);
      }
      ok = CopyContent(u->content, SaveFolder((ItemFolder(u->id) + "content").c_str()), &u->bytes);
      item.hasContent = ok;
      if (ok) item.file.clear();
    }
    if (ok && !u->preview.empty()) {
      std::string extension = std::filesystem::path(u->preview).extension().string();
      if (extension.size() > 8 || !StoreFiles_ValidName(extension)) extension = ".img";
      std::ifstream in(u->preview, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      item.preview = "preview" + extension;
      ok = in.good() || in.eof();
      ok = ok && bytes.size() <= size_t(kStoreCloudQuota) &&
           StoreFiles_Replace((ItemFolder(u->id) + item.preview).c_str(), bytes.data(), bytes.size());
    }
    item.updated = uint32_t(std::time(nullptr));
    if (ok && SaveItem(u->id, item)) answer.result = kStoreResultOK;
    u->submitted = true;
    return QueueCallResult(answer);
  }
  int32_t GetItemUpdateProgress(UGCUpdateHandle_t update, uint64_t* processed, uint64_t* total) override {
    const PendingUpdate* u = Update(update);
    *processed = *total = 0;
    if (!u) return 0;
    if (!u->submitted) return 1;  // preparing the configuration
    *processed = *total = u->bytes;
    return 0;
  }
  SteamAPICall_t SubscribeItem(PublishedFileId_t id) override {
    if (!g_store.running) return kInvalidApiCall;
    StoreItem item;
    RemoteStorageSubscribePublishedFileResult_t answer{kStoreResultFileNotFound, id};
    if (LoadItem(id, &item)) {
      answer.result = kStoreResultOK;
      if (!Subscribed(id)) {
        if (g_store.subscribed.size() >= kStoreMaxSubscriptions) return QueueCallResult(Failed(answer));
        g_store.subscribed.push_back(StoreSubscription{id, uint32_t(std::time(nullptr))});
        if (!SaveSubscribed()) {
          g_store.subscribed.pop_back();
          return QueueCallResult(Failed(answer));
        }
        Queue(RemoteStoragePublishedFileSubscribed_t{id, item.appId}, false, kInvalidApiCall);
        Queue(ItemInstalled_t{item.appId, id}, false, kInvalidApiCall);
      }
    }
    return QueueCallResult(answer);
  }
  SteamAPICall_t UnsubscribeItem(PublishedFileId_t id) override {
    if (!g_store.running) return kInvalidApiCall;
    RemoteStorageUnsubscribePublishedFileResult_t answer{kStoreResultFail, id};
    for (size_t i = 0; i < g_store.subscribed.size(); ++i) {
      if (g_store.subscribed[i].id != id) continue;
      g_store.subscribed.erase(g_store.subscribed.begin() + std::ptrdiff_t(i));
      if (SaveSubscribed()) {
        answer.result = kStoreResultOK;
        StoreItem item;
        Queue(RemoteStoragePublishedFileUnsubscribed_t{id, LoadItem(id, &item) ? item.appId : g_store.appId}, false,
              kInvalidApiCall);
      }
      break;
    }
    return QueueCallResult(answer);
  }
  uint32_t GetNumSubscribedItems() override { return g_store.running ? uint32_t(g_store.subscribed.size()) : 0; }
  uint32_t GetSubscribedItems(PublishedFileId_t* ids, uint32_t max) override {
    uint32_t n = 0;
    for (const StoreSubscription& s : g_store.subscribed)
      if (n < max && ids) ids[n++] = s.id;
    return n;
  }
  uint32_t GetItemState(PublishedFileId_t id) override {
    StoreItem item;
    if (!g_store.running || !LoadItem(id, &item)) return 0;
    uint32_t state = Subscribed(id) ? kItemStateSubscribed : 0;
    if (!item.hasContent && !item.file.empty()) state |= kItemStateLegacyItem;
    std::error_code ec;
    if ((state & kItemStateSubscribed) && std::filesystem::exists(InstalledPath(id, item), ec))
      state |= kItemStateInstalled;
    return state;
  }
  bool GetItemInstallInfo(PublishedFileId_t id, uint64_t* sizeOnDisk, char* folder, uint32_t folderSize,
                          uint32_t* timeStamp) override {
    StoreItem item;
    if (!(GetItemState(id) & kItemStateInstalled) || !LoadItem(id, &item)) return false;
    const std::string path = InstalledPath(id, item);
    if (!folder || path.size() + 1 > folderSize) return false;
    std::memcpy(folder, path.c_str(), path.size() + 1);
    *sizeOnDisk = BytesUnder(path);
    *timeStamp = item.updated;
    return true;
  }
  bool GetItemDownloadInfo(PublishedFileId_t id, uint64_t* downloaded, uint64_t* total) override {
    StoreItem item;
    if (!(GetItemState(id) & kItemStateSubscribed) || !LoadItem(id, &item)) return false;
    *downloaded = *total = BytesUnder(InstalledPath(id, item));
    return true;
  }
  SteamAPICall_t RequestUGCDetails(PublishedFileId_t id, uint32_t) override {
    if (!g_store.running) return kInvalidApiCall;
    auto answer = std::make_unique<SteamUGCRequestUGCDetailsResult_t>();
    std::memset(answer.get(), 0, sizeof *answer);
    StoreItem item;
    if (LoadItem(id, &item)) FillDetails(id, item, true, &answer->details);
    else answer->details.result = kStoreResultFileNotFound;
    answer->details.publishedFileId = id;
    return QueueCallResult(*answer);
  }
  UGCQueryHandle_t CreateQueryUserUGCRequest(uint32_t accountId, int32_t listType, int32_t matchingType,
                                             int32_t sortOrder, uint32_t creatorAppId, uint32_t consumerAppId,
                                             uint32_t page) override {
    if (!g_store.running || page == 0 || Queries().size() >= 1024) return kInvalidUGCHandle;
    PendingQuery q;
    q.user = true;
    q.account = accountId;
    q.listType = listType;
    q.matching = matchingType;
    q.sort = sortOrder;
    q.creatorApp = creatorAppId;
    q.consumerApp = consumerAppId;
    q.page = page;
    const UGCQueryHandle_t handle = NextHandle()++;
    Queries()[handle] = q;
    return handle;
  }
  UGCQueryHandle_t CreateQueryAllUGCRequest(int32_t queryType, int32_t matchingType, uint32_t creatorAppId,
                                            uint32_t consumerAppId, uint32_t page) override {
    const UGCQueryHandle_t handle =
        CreateQueryUserUGCRequest(0, 0, matchingType, queryType, creatorAppId, consumerAppId, page);
    if (handle != kInvalidUGCHandle) Queries()[handle].user = false;
    return handle;
  }
  bool SetCloudFileNameFilter(UGCQueryHandle_t query, const char* name) override {
    PendingQuery* q = Query(query);
    if (!q || !name || std::strlen(name) > kStoreMaxFileNameBytes) return false;
    q->fileName = name;
    return true;
  }
  bool SetMatchAnyTag(UGCQueryHandle_t query, bool any) override {
    PendingQuery* q = Query(query);
    if (q) q->matchAny = any;
    return q != nullptr;
  }
  bool SetSearchText(UGCQueryHandle_t query, const char* text) override {
    PendingQuery* q = Query(query);
    if (!q || !text || std::strlen(text) > kStoreMaxTitleBytes) return false;
    q->search = text;
    return true;
  }
  bool SetRankedByTrendDays(UGCQueryHandle_t query, uint32_t) override { return Query(query) != nullptr; }
  bool AddRequiredTag(UGCQueryHandle_t query, const char* tag) override { return AddTag(query, tag, true); }
  bool AddExcludedTag(UGCQueryHandle_t query, const char* tag) override { return AddTag(query, tag, false); }
  bool SetReturnLongDescription(UGCQueryHandle_t query, bool flag) override {
    PendingQuery* q = Query(query);
    if (q) q->longDescription = flag;
    return q != nullptr;
  }
  bool SetReturnTotalOnly(UGCQueryHandle_t query, bool flag) override {
    PendingQuery* q = Query(query);
    if (q) q->totalOnly = flag;
    return q != nullptr;
  }
  bool SetAllowCachedResponse(UGCQueryHandle_t query, uint32_t) override { return Query(query) != nullptr; }
  SteamAPICall_t SendQueryUGCRequest(UGCQueryHandle_t query) override {
    PendingQuery* q = Query(query);
    if (!q || q->sent) return kInvalidApiCall;
    q->sent = true;
    struct Found {
      uint64_t id;
      StoreItem item;
    };
    std::vector<Found> found;
    for (uint64_t id : ItemIds()) {
      StoreItem item;
      std::string bytes, error;
      // A damaged item still counts: its details are what cannot be read.
      const bool readable = LoadItem(id, &item);
      if (!readable) {
        if (!q->search.empty() || !q->required.empty() || !q->fileName.empty() || q->user) continue;
        found.push_back(Found{id, StoreItem{}});
        continue;
      }
      if (Matches(*q, id, item)) found.push_back(Found{id, item});
    }
    auto order = [&](const Found& a, const Found& b) {
      switch (q->sort) {
        case 1: return q->user ? a.item.created < b.item.created : a.item.created > b.item.created;
        case 2: return q->user ? a.item.title < b.item.title : a.id < b.id;
        case 3: return a.item.updated > b.item.updated;
        default: return q->user ? a.item.created > b.item.created : a.id < b.id;
      }
    };
    std::stable_sort(found.begin(), found.end(), order);
    const uint64_t first = uint64_t(q->page - 1) * kItemsPerPage;
    if (!q->totalOnly)
      for (uint64_t i = first; i < found.size() && i < first + kItemsPerPage; ++i) q->results.push_back(found[i].id);
    return QueueCallResult(SteamUGCQueryCompleted_t{query, kStoreResultOK, uint32_t(q->results.size()),
                                                    uint32_t(found.size()), false});
  }
  bool GetQueryUGCResult(UGCQueryHandle_t query, uint32_t index, SteamUGCDetails_t* details) override {
    const PendingQuery* q = Query(query);
    StoreItem item;
    if (!q || index >= q->results.size() || !details || !LoadItem(q->results[index], &item)) return false;
    FillDetails(q->results[index], item, q->longDescription, details);
    return true;
  }
  bool ReleaseQueryUGCRequest(UGCQueryHandle_t query) override { return Queries().erase(query) > 0; }

 private:
  static PendingUpdate* Update(UGCUpdateHandle_t handle) {
    const auto it = Updates().find(handle);
    return g_store.running && it != Updates().end() ? &it->second : nullptr;
  }
  static PendingQuery* Query(UGCQueryHandle_t handle) {
    const auto it = Queries().find(handle);
    return g_store.running && it != Queries().end() ? &it->second : nullptr;
  }
  static bool AddTag(UGCQueryHandle_t query, const char* tag, bool required) {
    PendingQuery* q = Query(query);
    if (!q || !tag || !StoreWorkshop_ValidTag(tag)) return false;
    std::vector<std::string>& list = required ? q->required : q->excluded;
    if (list.size() >= kStoreMaxTags) return false;
    list.push_back(tag);
    return true;
  }
  static RemoteStorageSubscribePublishedFileResult_t Failed(RemoteStorageSubscribePublishedFileResult_t answer) {
    answer.result = kStoreResultFail;
    return answer;
  }
};

// The file a content handle names: a cloud file, or a workshop item's preview.
std::string ContentPath(UGCHandle_t content) {
  const std::string root = SaveFolder(kCloudFolder);
  std::error_code ec;
  size_t seen = 0;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec); !ec && it != std::filesystem::end(it);
       it.increment(ec)) {
    if (!it->is_regular_file(ec) || ++seen > 100000) continue;
    const std::string name = std::filesystem::relative(it->path(), root, ec).string();
    if (ContentHandle(name.c_str()) == content) return it->path().string();
  }
  for (uint64_t id : ItemIds()) {
    StoreItem item;
    if (LoadItem(id, &item) && !item.preview.empty() && ContentHandle((ItemFolder(id) + item.preview).c_str()) == content)
      return SaveFolder((ItemFolder(id) + item.preview).c_str());
  }
  return std::string();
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
  SteamAPICall_t UGCDownloadToLocation(UGCHandle_t content, const char* location, uint32_t) override {
    if (!g_store.running || !location) return kInvalidApiCall;
    RemoteStorageDownloadUGCResult_t answer{};
    answer.result = kStoreResultFileNotFound;
    answer.file = content;
    answer.appId = g_store.appId;
    const std::string from = ContentPath(content);
    std::error_code ec;
    if (!from.empty()) {
      std::filesystem::create_directories(std::filesystem::path(location).parent_path(), ec);
      const uint64_t size = std::filesystem::file_size(from, ec);
      if (!ec && std::filesystem::copy_file(from, location, std::filesystem::copy_options::overwrite_existing, ec)) {
        answer.result = kStoreResultOK;
        answer.sizeInBytes = int32_t(std::min<uint64_t>(size, INT32_MAX));
        answer.steamIdOwner = kStoreLocalUserId;
        CopyText(answer.fileName, sizeof answer.fileName, std::filesystem::path(from).filename().string());
      }
    }
    return QueueCallResult(answer);
  }
  SteamAPICall_t PublishWorkshopFile(const char* file, const char* preview, uint32_t appId, const char* title,
                                     const char* description, int32_t visibility, const char* const*, int32_t,
                                     int32_t fileType) override {
    if (!g_store.running || !FileExists(file) || (preview && *preview && !FileExists(preview))) return kInvalidApiCall;
    RemoteStoragePublishFileResult_t answer{kStoreResultFail, 0, false};
    StoreItem item;
    item.title = title ? title : "";
    item.description = description ? description : "";
    if (item.title.size() > kStoreMaxTitleBytes) item.title.resize(kStoreMaxTitleBytes);
    if (item.description.size() > kStoreMaxDescriptionBytes) item.description.resize(kStoreMaxDescriptionBytes);
    item.file = file;
    item.preview = preview ? preview : "";
    item.visibility = visibility >= 0 && visibility <= 3 ? visibility : 0;
    item.appId = appId;
    item.fileType = fileType;
    item.owner = kStoreLocalUserId;
    item.created = item.updated = uint32_t(std::time(nullptr));
    const uint64_t id = NextNumber(kWorkshopFolder);
    // A legacy item's content is its file, copied as it is now.
    std::string bytes;
    const std::string folder = std::string(kWorkshopFolder) + std::to_string(id) + "/";
    const bool copied = StoreFiles_Read(CloudName(file).c_str(), &bytes, size_t(kStoreCloudQuota)) &&
                        StoreFiles_Replace((folder + "content/" + file).c_str(), bytes.data(), bytes.size());
    const std::string text = StoreWorkshop_WriteItem(item);
    if (copied && StoreFiles_Replace((folder + "item.txt").c_str(), text.data(), text.size())) {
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
UGC g_ugc;
Unserved g_unserved;

constexpr const char* kUnservedVersions[] = {
    "SteamMatchMaking009",
    "SteamMatchMakingServers002",
    "SteamNetworking005",
    "STEAMHTTP_INTERFACE_VERSION002",
    "STEAMUNIFIEDMESSAGES_INTERFACE_VERSION001",
    "SteamController003",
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
    if (!std::strcmp(version, "STEAMUGC_INTERFACE_VERSION007")) return static_cast<StoreUGC*>(&g_ugc);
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
  LoadSubscribed();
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
  g_store.subscribed.clear();
  Updates().clear();
  Queries().clear();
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

void StoreStandIn_Reset() {
  g_store = StoreState{};
  Updates().clear();
  Queries().clear();
  NextHandle() = 1;
}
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
void StoreStandIn_FailCalls(int n) { g_store.failCalls = std::max(0, n); }
void StoreStandIn_SetLoggedOn(bool loggedOn) { g_store.loggedOff = !loggedOn; }
void StoreStandIn_FailShares(int n) { g_store.failShares = std::max(0, n); }
size_t StoreStandIn_PendingAnswers() { return g_store.answers.size(); }
