// A local stand-in for the store's client library, in the library's place: the exports the
// engine resolves by name, the client object that hands out the interfaces by version text, and
// behind them one local user who is logged on, with achievements, statistics and leaderboards
// kept in the save area (store_files.h). Every answer that a real client gives after a round
// trip is queued here and delivered by the next RunCallbacks, to the callback objects registered
// for its kind or the call-result object bound to its call handle.
//
// A real client would add what a single machine cannot: other players and their friends lists,
// scores that others upload, statistics checked against the application's definitions, an
// account that may be logged off, files kept in a real cloud, an overlay and a screenshot key.
#pragma once

#include <cstddef>
#include <cstdint>

using HSteamUser = int32_t;
using HSteamPipe = int32_t;
using SteamAPICall_t = uint64_t;  // 0: no call
using SteamLeaderboard_t = uint64_t;
using SteamLeaderboardEntries_t = uint64_t;
using SteamAPIWarningMessageHook_t = void (*)(int32_t severity, const char* text);

constexpr SteamAPICall_t kInvalidApiCall = 0;
constexpr int32_t kStoreResultOK = 1;
constexpr int32_t kStoreResultFail = 2;
constexpr int32_t kStoreResultFileNotFound = 9;
constexpr int32_t kStoreResultAccessDenied = 15;
constexpr int32_t kStoreResultInvalidParam = 8;
// The local user's id: account 1 of the public universe, an individual account.
constexpr uint64_t kStoreLocalUserId = 0x0110000100000001ull;

// What every callback and call-result object is to the client. The client calls the first Run
// for a call result (with the I/O-failure flag and the call handle) and the second for a
// broadcast callback.
class CCallbackBase {
 public:
  virtual ~CCallbackBase() = default;
  virtual void Run(void* data, bool ioFailure, SteamAPICall_t call) = 0;
  virtual void Run(void* data) = 0;
  virtual int GetCallbackSizeBytes() = 0;

  static constexpr uint8_t kRegistered = 0x01;
  uint8_t callbackFlags = 0;
  int callbackId = 0;
};

// Answers, with the callback ids the client files them under.
struct UserStatsReceived_t {
  static constexpr int kCallbackId = 1101;
  uint64_t gameId;
  int32_t result;
  uint64_t steamIdUser;
};
struct UserStatsStored_t {
  static constexpr int kCallbackId = 1102;
  uint64_t gameId;
  int32_t result;
};
struct UserAchievementStored_t {
  static constexpr int kCallbackId = 1103;
  uint64_t gameId;
  bool groupAchievement;
  char achievementName[128];
  uint32_t curProgress, maxProgress;
};
struct LeaderboardFindResult_t {
  static constexpr int kCallbackId = 1104;
  SteamLeaderboard_t leaderboard;
  uint8_t leaderboardFound;
};
struct LeaderboardScoresDownloaded_t {
  static constexpr int kCallbackId = 1105;
  SteamLeaderboard_t leaderboard;
  SteamLeaderboardEntries_t entries;
  int32_t entryCount;
};
struct LeaderboardScoreUploaded_t {
  static constexpr int kCallbackId = 1106;
  uint8_t success;
  SteamLeaderboard_t leaderboard;
  int32_t score;
  uint8_t scoreChanged;
  int32_t globalRankNew, globalRankPrevious;
};
struct LeaderboardEntry_t {
  uint64_t steamIdUser;
  int32_t globalRank;
  int32_t score;
  int32_t details;  // how many detail values the entry has
  uint64_t ugc;
};

struct RemoteStorageFileShareResult_t {
  static constexpr int kCallbackId = 1307;
  int32_t result;
  uint64_t file;  // the shared file's content handle
  char filename[260];
};
struct RemoteStoragePublishFileResult_t {
  static constexpr int kCallbackId = 1309;
  int32_t result;
  uint64_t publishedFileId;
  bool userNeedsToAcceptWorkshopLegalAgreement;
};
struct GameOverlayActivated_t {
  static constexpr int kCallbackId = 331;
  uint8_t active;
};
struct ScreenshotRequested_t {
  static constexpr int kCallbackId = 2302;
};

// Workshop items and what the client says of them.
using PublishedFileId_t = uint64_t;
using UGCHandle_t = uint64_t;
using UGCQueryHandle_t = uint64_t;
using UGCUpdateHandle_t = uint64_t;
constexpr uint64_t kInvalidUGCHandle = ~uint64_t(0);
// Item state bits.
constexpr uint32_t kItemStateSubscribed = 1, kItemStateLegacyItem = 2, kItemStateInstalled = 4,
                   kItemStateNeedsUpdate = 8, kItemStateDownloading = 16;

struct SteamUGCDetails_t {
  PublishedFileId_t publishedFileId;
  int32_t result;
  int32_t fileType;
  uint32_t creatorAppID, consumerAppID;
  char title[129];
  char description[8000];
  uint64_t steamIDOwner;
  uint32_t timeCreated, timeUpdated, timeAddedToUserList;
  int32_t visibility;
  bool banned, acceptedForUse, tagsTruncated;
  char tags[1025];
  UGCHandle_t file, previewFile;
  char fileName[260];
  int32_t fileSize, previewFileSize;
  char url[256];
  uint32_t votesUp, votesDown;
  float score;
  uint32_t numChildren;
};
struct RemoteStoragePublishedFileSubscribed_t {
  static constexpr int kCallbackId = 1321;
  PublishedFileId_t publishedFileId;
  uint32_t appId;
};
struct RemoteStoragePublishedFileUnsubscribed_t {
  static constexpr int kCallbackId = 1322;
  PublishedFileId_t publishedFileId;
  uint32_t appId;
};
struct ItemInstalled_t {
  static constexpr int kCallbackId = 3405;
  uint32_t appId;
  PublishedFileId_t publishedFileId;
};
struct RemoteStorageDownloadUGCResult_t {
  static constexpr int kCallbackId = 1317;
  int32_t result;
  UGCHandle_t file;
  uint32_t appId;
  int32_t sizeInBytes;
  char fileName[260];
  uint64_t steamIdOwner;
};
struct CreateItemResult_t {
  static constexpr int kCallbackId = 3403;
  int32_t result;
  PublishedFileId_t publishedFileId;
  bool userNeedsToAcceptWorkshopLegalAgreement;
};
struct SubmitItemUpdateResult_t {
  static constexpr int kCallbackId = 3404;
  int32_t result;
  bool userNeedsToAcceptWorkshopLegalAgreement;
};
struct RemoteStorageSubscribePublishedFileResult_t {
  static constexpr int kCallbackId = 1313;
  int32_t result;
  PublishedFileId_t publishedFileId;
};
struct RemoteStorageUnsubscribePublishedFileResult_t {
  static constexpr int kCallbackId = 1315;
  int32_t result;
  PublishedFileId_t publishedFileId;
};
struct SteamUGCRequestUGCDetailsResult_t {
  static constexpr int kCallbackId = 3402;
  SteamUGCDetails_t details;
  bool cachedData;
};
struct SteamUGCQueryCompleted_t {
  static constexpr int kCallbackId = 3401;
  UGCQueryHandle_t handle;
  int32_t result;
  uint32_t numResultsReturned, totalMatchingResults;
  bool cachedData;
};

// Leaderboard requests: what a download asks for and how an upload counts.
constexpr int32_t kLeaderboardRequestGlobal = 0, kLeaderboardRequestGlobalAroundUser = 1,
                  kLeaderboardRequestFriends = 2;
constexpr int32_t kLeaderboardUploadKeepBest = 1, kLeaderboardUploadForceUpdate = 2;

// The interfaces, one per version text the client knows.
class StoreUser {
 public:
  virtual ~StoreUser() = default;
  virtual bool BLoggedOn() = 0;
  virtual uint64_t GetSteamID() = 0;
};
class StoreFriends {
 public:
  virtual ~StoreFriends() = default;
  virtual const char* GetPersonaName() = 0;
  virtual const char* GetFriendPersonaName(uint64_t steamId) = 0;
  // True when the name is not known yet and has been asked for.
  virtual bool RequestUserInformation(uint64_t steamId, bool nameOnly) = 0;
  // The overlay: there is none on this machine, so these open nothing.
  virtual void ActivateGameOverlay(const char* dialog) = 0;
  virtual void ActivateGameOverlayToWebPage(const char* url) = 0;
  virtual void ActivateGameOverlayToUser(const char* dialog, uint64_t steamId) = 0;
  virtual void ActivateGameOverlayToStore(uint32_t appId, int32_t flag) = 0;
};
class StoreApps {
 public:
  virtual ~StoreApps() = default;
  virtual const char* GetCurrentGameLanguage() = 0;
  virtual const char* GetAvailableGameLanguages() = 0;
};
// Files in the user's cloud: names of at most 260 bytes, no control byte, no absolute path, no
// empty, "." or ".." component; within a quota over every file.
class StoreRemoteStorage {
 public:
  virtual ~StoreRemoteStorage() = default;
  virtual bool FileWrite(const char* name, const void* data, int32_t size) = 0;
  virtual int32_t FileRead(const char* name, void* data, int32_t size) = 0;
  virtual bool FileForget(const char* name) = 0;
  virtual bool FileDelete(const char* name) = 0;
  virtual SteamAPICall_t FileShare(const char* name) = 0;
  virtual bool SetSyncPlatforms(const char* name, int32_t platforms) = 0;
  virtual bool FileExists(const char* name) = 0;
  virtual bool FilePersisted(const char* name) = 0;
  virtual int32_t GetFileSize(const char* name) = 0;
  virtual bool GetQuota(int32_t* total, int32_t* available) = 0;
  virtual bool IsCloudEnabledForAccount() = 0;
  virtual bool IsCloudEnabledForApp() = 0;
  // Copies a shared file's content to the full path given.
  virtual SteamAPICall_t UGCDownloadToLocation(UGCHandle_t content, const char* location, uint32_t priority) = 0;
  virtual SteamAPICall_t PublishWorkshopFile(const char* file, const char* preview, uint32_t appId, const char* title,
                                             const char* description, int32_t visibility, const char* const* tags,
                                             int32_t tagCount, int32_t fileType) = 0;
};
// Workshop items in the save area ("store/workshop/<id>/"), the subscribed list, updates and
// queries over them.
class StoreUGC {
 public:
  virtual ~StoreUGC() = default;
  virtual SteamAPICall_t CreateItem(uint32_t consumerAppId, int32_t fileType) = 0;
  virtual UGCUpdateHandle_t StartItemUpdate(uint32_t consumerAppId, PublishedFileId_t id) = 0;
  virtual bool SetItemTitle(UGCUpdateHandle_t update, const char* title) = 0;
  virtual bool SetItemDescription(UGCUpdateHandle_t update, const char* description) = 0;
  virtual bool SetItemVisibility(UGCUpdateHandle_t update, int32_t visibility) = 0;
  virtual bool SetItemTags(UGCUpdateHandle_t update, const char* const* tags, int32_t count) = 0;
  virtual bool SetItemContent(UGCUpdateHandle_t update, const char* folder) = 0;
  virtual bool SetItemPreview(UGCUpdateHandle_t update, const char* file) = 0;
  virtual SteamAPICall_t SubmitItemUpdate(UGCUpdateHandle_t update, const char* note) = 0;
  virtual int32_t GetItemUpdateProgress(UGCUpdateHandle_t update, uint64_t* processed, uint64_t* total) = 0;
  virtual SteamAPICall_t SubscribeItem(PublishedFileId_t id) = 0;
  virtual SteamAPICall_t UnsubscribeItem(PublishedFileId_t id) = 0;
  virtual uint32_t GetNumSubscribedItems() = 0;
  virtual uint32_t GetSubscribedItems(PublishedFileId_t* ids, uint32_t max) = 0;
  virtual uint32_t GetItemState(PublishedFileId_t id) = 0;
  virtual bool GetItemInstallInfo(PublishedFileId_t id, uint64_t* sizeOnDisk, char* folder, uint32_t folderSize,
                                  uint32_t* timeStamp) = 0;
  virtual bool GetItemDownloadInfo(PublishedFileId_t id, uint64_t* downloaded, uint64_t* total) = 0;
  virtual SteamAPICall_t RequestUGCDetails(PublishedFileId_t id, uint32_t maxAgeSeconds) = 0;
  virtual UGCQueryHandle_t CreateQueryUserUGCRequest(uint32_t accountId, int32_t listType, int32_t matchingType,
                                                     int32_t sortOrder, uint32_t creatorAppId, uint32_t consumerAppId,
                                                     uint32_t page) = 0;
  virtual UGCQueryHandle_t CreateQueryAllUGCRequest(int32_t queryType, int32_t matchingType, uint32_t creatorAppId,
                                                    uint32_t consumerAppId, uint32_t page) = 0;
  virtual bool SetCloudFileNameFilter(UGCQueryHandle_t query, const char* name) = 0;
  virtual bool SetMatchAnyTag(UGCQueryHandle_t query, bool any) = 0;
  virtual bool SetSearchText(UGCQueryHandle_t query, const char* text) = 0;
  virtual bool SetRankedByTrendDays(UGCQueryHandle_t query, uint32_t days) = 0;
  virtual bool AddRequiredTag(UGCQueryHandle_t query, const char* tag) = 0;
  virtual bool AddExcludedTag(UGCQueryHandle_t query, const char* tag) = 0;
  virtual bool SetReturnLongDescription(UGCQueryHandle_t query, bool flag) = 0;
  virtual bool SetReturnTotalOnly(UGCQueryHandle_t query, bool flag) = 0;
  virtual bool SetAllowCachedResponse(UGCQueryHandle_t query, uint32_t maxAgeSeconds) = 0;
  virtual SteamAPICall_t SendQueryUGCRequest(UGCQueryHandle_t query) = 0;
  virtual bool GetQueryUGCResult(UGCQueryHandle_t query, uint32_t index, SteamUGCDetails_t* details) = 0;
  virtual bool ReleaseQueryUGCRequest(UGCQueryHandle_t query) = 0;
};

class StoreScreenshots {
 public:
  virtual ~StoreScreenshots() = default;
  // The client keeps a copy of the image; the handle (0: refused).
  virtual uint32_t AddScreenshotToLibrary(const char* path, const char* thumbnail, int32_t width, int32_t height) = 0;
  virtual void HookScreenshots(bool hook) = 0;
};
class StoreUtils {
 public:
  virtual ~StoreUtils() = default;
  virtual uint32_t GetAppID() = 0;
  virtual bool IsOverlayEnabled() = 0;
};
class StoreUserStats {
 public:
  virtual ~StoreUserStats() = default;
  virtual bool RequestCurrentStats() = 0;
  virtual bool GetStat(const char* name, int32_t* value) = 0;
  virtual bool GetStat(const char* name, float* value) = 0;
  virtual bool SetStat(const char* name, int32_t value) = 0;
  virtual bool SetStat(const char* name, float value) = 0;
  virtual bool UpdateAvgRateStat(const char* name, float countThisSession, double sessionLength) = 0;
  virtual bool GetAchievement(const char* name, bool* achieved) = 0;
  virtual bool SetAchievement(const char* name) = 0;
  virtual bool ClearAchievement(const char* name) = 0;
  virtual bool StoreStats() = 0;
  virtual bool ResetAllStats(bool achievementsToo) = 0;
  virtual SteamAPICall_t FindOrCreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType) = 0;
  virtual SteamAPICall_t FindLeaderboard(const char* name) = 0;
  virtual const char* GetLeaderboardName(SteamLeaderboard_t leaderboard) = 0;
  virtual SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t leaderboard, int32_t request, int32_t start,
                                                    int32_t end) = 0;
  virtual bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int32_t index,
                                             LeaderboardEntry_t* entry, int32_t* details, int32_t detailsMax) = 0;
  virtual SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t leaderboard, int32_t method, int32_t score,
                                                const int32_t* details, int32_t detailsCount) = 0;
};
class StoreClient {
 public:
  virtual ~StoreClient() = default;
  // The interface of that version text (a known one the client has nothing behind gets an
  // object that answers nothing), null for a text it does not know.
  virtual void* GetInterface(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
  virtual void* GetUtilsInterface(HSteamPipe pipe, const char* version) = 0;
  virtual void SetWarningMessageHook(SteamAPIWarningMessageHook_t hook) = 0;
};

// The library in the client's place. Load fails (with a system error code) when the stand-in is
// told the library is absent; FindExport gives null for a name it has not, or the one it is told
// is missing. The exports and their types:
//   "SteamAPI_Init", "SteamAPI_InitSafe": bool ()
//   "SteamClient": StoreClient* ()
//   "SteamAPI_RunCallbacks", "SteamAPI_Shutdown": void ()
//   "SteamAPI_GetHSteamUser": HSteamUser (), "SteamAPI_GetHSteamPipe": HSteamPipe ()
//   "SteamAPI_RegisterCallback": void (CCallbackBase*, int callbackId)
//   "SteamAPI_UnregisterCallback": void (CCallbackBase*)
//   "SteamAPI_RegisterCallResult", "SteamAPI_UnregisterCallResult": void (CCallbackBase*, SteamAPICall_t)
bool StoreLibrary_Load(int* errorCode);
void* StoreLibrary_FindExport(const char* name);
void StoreLibrary_Unload();

// As the client learns it when it launches the game: the application it runs for. InitSafe
// fails without one.
void StoreClient_LaunchFor(uint32_t appId);

// Test hooks of the stand-in.
enum class StoreFailure { None, LibraryAbsent, ExportMissing, NotRunning };
void StoreStandIn_Reset();
void StoreStandIn_SetFailure(StoreFailure failure, const char* missingExport = nullptr);
// The next n StoreStats calls are refused.
void StoreStandIn_RefuseStores(int n);
// The next n leaderboard finds answer with an I/O failure.
void StoreStandIn_FailFinds(int n);
// Queues a statistics-received notice as the client would send it for that game id.
void StoreStandIn_QueueStatsReceived(uint64_t gameId, int32_t result);
// The next n answers to calls (of any kind) come with an I/O failure.
void StoreStandIn_FailCalls(int n);
// The local user logs off (false) or on again.
void StoreStandIn_SetLoggedOn(bool loggedOn);
// Raises the overlay notice (opened or closed) and a screenshot request, as a player would.
void StoreStandIn_RaiseOverlay(bool active);
void StoreStandIn_RaiseScreenshotRequest();
// Refuses the next n file shares.
void StoreStandIn_FailShares(int n);
constexpr int32_t kStoreCloudQuota = 100 << 20;
// Another quota for the cloud (0 and below: the usual one).
void StoreStandIn_SetCloudQuota(int32_t bytes);
// How many answers wait for the next RunCallbacks.
size_t StoreStandIn_PendingAnswers();
