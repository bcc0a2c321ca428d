// The leaderboard table, the queue of requests waiting for a handle, the answer handlers and
// the download map.
#include "engine/online/steam/steam_leaderboards.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "engine/core/base64.h"
#include "engine/core/console.h"
#include "engine/core/function_table.h"
#include "engine/data/buffer.h"
#include "engine/online/request_list.h"
#include "engine/online/steam/steam_callbacks.h"

namespace {

constexpr size_t kTableGrowth = 64;

struct LeaderboardTableEntry {
  uint64_t handle = 0;
  std::string name;
  bool found = false;
  bool createRequested = false;
};

struct PendingLeaderboardRequest {
  std::string name;
  bool isUpload = false;
  int32_t score = 0;
  int32_t uploadId = 0;
  std::vector<int32_t> details;
  int32_t requestId = -1;  // a download's record in the request list
  int32_t kind = 0, rangeStart = 0, rangeEnd = 0;
};

struct LeaderboardState {
  std::vector<LeaderboardTableEntry> table;
  std::deque<PendingLeaderboardRequest> queue;  // newest first
  int32_t nextUploadId = 1;                     // for the process, across restarts
};
LeaderboardState g_boards;

StoreUserStats* Stats() { return Steam_Initialised() ? Steam_Context().userStats : nullptr; }
bool LoggedOn() {
  StoreUser* user = Steam_Context().user;
  return user && user->BLoggedOn();
}

// Names count over at most 128 bytes, in the table and at the client alike.
std::string BoardName(Value* args) {
  const char* name = GetArgString(args, 0);
  std::string text = name ? name : "";
  if (text.size() > kLeaderboardMaxName) text.resize(kLeaderboardMaxName);
  return text;
}

LeaderboardTableEntry* FindEntry(const std::string& name) {
  for (LeaderboardTableEntry& e : g_boards.table)
    if (e.name == name) return &e;
  return nullptr;
}
LeaderboardTableEntry* AddEntry(const std::string& name, bool createRequested) {
  if (g_boards.table.size() + 1 >= g_boards.table.capacity()) g_boards.table.reserve(g_boards.table.capacity() + kTableGrowth);
  g_boards.table.push_back(LeaderboardTableEntry{0, name, false, createRequested});
  return &g_boards.table.back();
}
void RemoveEntry(const std::string& name) {
  for (size_t i = 0; i < g_boards.table.size(); ++i)
    if (g_boards.table[i].name == name) {
      g_boards.table[i] = std::move(g_boards.table.back());
      g_boards.table.pop_back();
      return;
    }
}

void CompleteDownload(int32_t requestId, int32_t status) {
  if (HTTP_REQ_CONTEXT* record = AsyncRequest_Find(requestId)) {
    record->httpStatus = status;
    record->state = kAsyncRequestDone;
  }
}

void PostUpload(const char* name, bool success, bool updated, int32_t uploadId, int32_t score) {
  SteamEventMap map = SteamEvent_Begin("leaderboard_upload");
  SteamEvent_AddText(map, "lb_name", name);
  SteamEvent_AddReal(map, "success", success ? 1 : 0);
  SteamEvent_AddReal(map, "updated", updated ? 1 : 0);
  SteamEvent_AddReal(map, "post_id", uploadId);
  SteamEvent_AddReal(map, "score", score);
  SteamEvent_Post(map);
}

// Handlers: each frees itself once it has handled its answer; those still waiting when the
// module shuts down are freed with it.
class LeaderboardHandler;
std::vector<LeaderboardHandler*>& LiveHandlers() {
  static std::vector<LeaderboardHandler*> live;
  return live;
}
class LeaderboardHandler {
 public:
  LeaderboardHandler() { LiveHandlers().push_back(this); }
  LeaderboardHandler(const LeaderboardHandler&) = delete;
  LeaderboardHandler& operator=(const LeaderboardHandler&) = delete;
  virtual ~LeaderboardHandler() {
    std::vector<LeaderboardHandler*>& live = LiveHandlers();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
  }
};

class CLeaderboardUploadHandler final : public LeaderboardHandler {
 public:
  explicit CLeaderboardUploadHandler(int32_t uploadId) : uploadId_(uploadId) {}
  void Bind(SteamAPICall_t call) { result_.Set(call, this, &CLeaderboardUploadHandler::OnUploaded); }

 private:
  void OnUploaded(LeaderboardScoreUploaded_t* answer, bool ioFailure) {
    StoreUserStats* stats = Steam_Context().userStats;
    const std::string name = stats ? stats->GetLeaderboardName(answer->leaderboard) : "";
    bool success = false, updated = false;
    if (ioFailure) {
      RunnerConsole.Output("IO Error uploading score %d to \"%s\"\n", answer->score, name.c_str());
    } else if (answer->success) {
      success = true;
      updated = answer->scoreChanged != 0;
      RunnerConsole.Output(updated ? "uploaded score %d to lb %s - score was updated\n"
                                   : "uploaded score %d to lb %s - score was not updated\n",
                           answer->score, name.c_str());
    } else {
      RunnerConsole.Output("Failed to upload score %d to \"%s\"\n", answer->score, name.c_str());
    }
    PostUpload(name.c_str(), success, updated, uploadId_, answer->score);
    delete this;
  }
  int32_t uploadId_;
  CCallResult<CLeaderboardUploadHandler, LeaderboardScoreUploaded_t> result_;
};

class CLeaderboardDownloadHandler final : public LeaderboardHandler {
 public:
  explicit CLeaderboardDownloadHandler(int32_t requestId) : requestId_(requestId) {}
  void Bind(SteamAPICall_t call) { result_.Set(call, this, &CLeaderboardDownloadHandler::OnDownloaded); }

 private:
  void OnDownloaded(LeaderboardScoresDownloaded_t* answer, bool ioFailure);
  int32_t requestId_;
  CCallResult<CLeaderboardDownloadHandler, LeaderboardScoresDownloaded_t> result_;
};

void CLeaderboardDownloadHandler::OnDownloaded(LeaderboardScoresDownloaded_t* answer, bool ioFailure) {
  HTTP_REQ_CONTEXT* record = AsyncRequest_Find(requestId_);
  if (!record || !record->data || record->dataCapacity < int32_t(sizeof(LeaderboardDownloadResult))) {
    RunnerConsole.Output("ERROR: failed to identify context for leaderboard download result\n");
    delete this;
    return;
  }
  record->state = kAsyncRequestDone;
  if (ioFailure) {
    record->httpStatus = -1;
    RunnerConsole.Output("Download leaderboard scores: IO Failure\n");
    delete this;
    return;
  }
  record->httpStatus = 1;
  auto result = std::make_unique<LeaderboardDownloadResult>();
  std::memset(result.get(), 0, sizeof *result);
  result->entryCount = std::clamp(answer->entryCount, 0, kLeaderboardMaxEntries);
  result->handle = answer->leaderboard;
  StoreUserStats* stats = Steam_Context().userStats;
  const char* name = stats ? stats->GetLeaderboardName(answer->leaderboard) : "";
  std::snprintf(result->name, sizeof result->name, "%s", name ? name : "");
  RunnerConsole.Output("got scores for lb:%s %d entries\n", result->name, result->entryCount);
  for (int32_t i = 0; i < result->entryCount; ++i) {
    LeaderboardEntry_t& entry = result->entries[i];
    if (!stats || !stats->GetDownloadedLeaderboardEntry(answer->entries, i, &entry, result->details[i].values,
                                                        kLeaderboardMaxDetails))
      entry = LeaderboardEntry_t{};
    result->details[i].count = std::clamp(entry.details, 0, kLeaderboardMaxDetails);
  }
  std::memcpy(record->data, result.get(), sizeof *result);
  record->dataLength = int32_t(sizeof *result);
  delete this;
}

void SendQueue();
void DropQueued(const std::string& name);

class CLeaderboardFindHandler final : public LeaderboardHandler {
 public:
  CLeaderboardFindHandler(std::string name, bool create, int32_t sort, int32_t display)
      : name_(std::move(name)), create_(create), sort_(sort), display_(display) {}
  // Issues the find (or the find-or-create); false when the client took no call.
  bool Issue() {
    StoreUserStats* stats = Steam_Context().userStats;
    const SteamAPICall_t call = !stats ? kInvalidApiCall
                                : create_ ? stats->FindOrCreateLeaderboard(name_.c_str(), sort_, display_)
                                          : stats->FindLeaderboard(name_.c_str());
    if (call == kInvalidApiCall) return false;
    result_.Set(call, this, &CLeaderboardFindHandler::OnFound);
    return true;
  }
  const std::string& Name() const { return name_; }

 private:
  void OnFound(LeaderboardFindResult_t* answer, bool ioFailure) {
    LeaderboardTableEntry* entry = FindEntry(name_);
    if (!entry) {
      RunnerConsole.Output("ERROR: failed to find entry for leaderboard: %s\n", name_.c_str());
      delete this;
      return;
    }
    if (ioFailure && retries_ < kLeaderboardFindRetries) {
      RunnerConsole.Output("IO Error finding leaderboard \"%s\" - retrying\n", name_.c_str());
      ++retries_;
      if (Issue()) return;
    }
    if (!ioFailure && answer->leaderboardFound) {
      RunnerConsole.Output("found leaderboard: %s\n", name_.c_str());
      entry->handle = answer->leaderboard;
      entry->found = true;
      SendQueue();
    } else {
      RunnerConsole.Output("Failed to find leaderboard \"%s\"\n", name_.c_str());
      DropQueued(name_);
      RemoveEntry(name_);
    }
    delete this;
  }
  std::string name_;
  bool create_;
  int32_t sort_, display_;
  int32_t retries_ = 0;
  CCallResult<CLeaderboardFindHandler, LeaderboardFindResult_t> result_;
};

// Starts a find for a new table entry; a find the client refuses at once fails as not found.
void StartFind(const std::string& name, bool create, int32_t sort, int32_t display) {
  auto* handler = new CLeaderboardFindHandler(name, create, sort, display);
  if (handler->Issue()) return;
  delete handler;
  RunnerConsole.Output("Failed to find leaderboard \"%s\"\n", name.c_str());
  DropQueued(name);
  RemoveEntry(name);
}

// The handle when known; otherwise 0, with a find started for a name new to the table.
uint64_t LookupHandle(const std::string& name, bool* known) {
  if (LeaderboardTableEntry* entry = FindEntry(name)) {
    *known = entry->found;
    return entry->found ? entry->handle : 0;
  }
  *known = false;
  AddEntry(name, false);
  StartFind(name, false, 0, 0);
  return 0;
}

void Upload(uint64_t handle, const std::string& name, int32_t score, const std::vector<int32_t>& details,
            int32_t uploadId) {
  StoreUserStats* stats = Steam_Context().userStats;
  const SteamAPICall_t call =
      stats ? stats->UploadLeaderboardScore(handle, kLeaderboardUploadKeepBest, score, details.data(),
                                            int32_t(details.size()))
            : kInvalidApiCall;
  if (call == kInvalidApiCall) {
    // No answer will come: the game still hears of the upload.
    RunnerConsole.Output("Failed to upload score %d to \"%s\"\n", score, name.c_str());
    PostUpload(name.c_str(), false, false, uploadId, score);
    return;
  }
  (new CLeaderboardUploadHandler(uploadId))->Bind(call);
}

void Download(uint64_t handle, int32_t requestId, int32_t kind, int32_t start, int32_t end) {
  StoreUserStats* stats = Steam_Context().userStats;
  const SteamAPICall_t call = stats ? stats->DownloadLeaderboardEntries(handle, kind, start, end) : kInvalidApiCall;
  if (call == kInvalidApiCall) {
    RunnerConsole.Output("Download leaderboard scores: IO Failure\n");
    CompleteDownload(requestId, -1);
    return;
  }
  (new CLeaderboardDownloadHandler(requestId))->Bind(call);
}

void SendQueue() {
  // Taken first: sending may find, fail and drop again.
  std::deque<PendingLeaderboardRequest> queue;
  queue.swap(g_boards.queue);
  std::deque<PendingLeaderboardRequest> waiting;
  StoreUserStats* stats = Steam_Context().userStats;
  for (PendingLeaderboardRequest& request : queue) {
    const LeaderboardTableEntry* entry = FindEntry(request.name);
    if (!entry || !entry->found) {
      waiting.push_back(std::move(request));
      continue;
    }
    const char* name = stats ? stats->GetLeaderboardName(entry->handle) : "";
    if (request.isUpload) {
      RunnerConsole.Output("Sending queued LB post: %s, %d \n", name, request.score);
      Upload(entry->handle, request.name, request.score, request.details, request.uploadId);
    } else {
      RunnerConsole.Output("Sending queued LB get: %s, %d, %d, %d, %d \n", name, request.requestId, request.kind,
                           request.rangeStart, request.rangeEnd);
      Download(entry->handle, request.requestId, request.kind, request.rangeStart, request.rangeEnd);
    }
  }
  // Anything queued while sending is newer and goes first.
  for (PendingLeaderboardRequest& request : waiting) g_boards.queue.push_back(std::move(request));
}

void DropQueued(const std::string& name) {
  std::deque<PendingLeaderboardRequest> kept;
  for (PendingLeaderboardRequest& request : g_boards.queue) {
    if (request.name != name) {
      kept.push_back(std::move(request));
      continue;
    }
    if (!request.isUpload) CompleteDownload(request.requestId, -1);
  }
  g_boards.queue.swap(kept);
}

// The download's map, when the request list delivers its record.
int32_t DownloadMapBuilder(HTTP_REQ_CONTEXT* record, void*, int32_t* mapId) {
  SteamEventMap map = SteamEvent_Begin("leaderboard_download");
  SteamEvent_AddReal(map, "id", record->id);
  if (record->httpStatus < 0 || !record->data || record->dataCapacity < int32_t(sizeof(LeaderboardDownloadResult))) {
    SteamEvent_AddReal(map, "status", -1);
    SteamEvent_AddReal(map, "lb_name", 0);
    SteamEvent_AddReal(map, "num_entries", 0);
    SteamEvent_AddReal(map, "entries", 0);
    *mapId = SteamEvent_BuildMap(map);
    return kSteamAsyncEvent;
  }
  auto result = std::make_unique<LeaderboardDownloadResult>();
  std::memcpy(result.get(), record->data, sizeof *result);
  result->name[kLeaderboardMaxName] = 0;
  const int32_t count = std::clamp(result->entryCount, 0, kLeaderboardMaxEntries);
  StoreFriends* friends = Steam_Context().friends;
  std::string text = "{\n\"entries\": [\n";
  for (int32_t i = 0; i < count; ++i) {
    const LeaderboardEntry_t& entry = result->entries[i];
    const char* persona = friends && Steam_Initialised() ? friends->GetFriendPersonaName(entry.steamIdUser) : "";
    const std::string name = Leaderboard_EscapeName(persona);
    char numbers[96];
    const int32_t details = std::clamp(result->details[i].count, 0, kLeaderboardMaxDetails);
    text += "{ \"name\":\"" + name + "\" , ";
    std::snprintf(numbers, sizeof numbers, "\"score\":%d , \"rank\":%d", entry.score, entry.globalRank);
    text += numbers;
    if (details > 0) {
      uint8_t bytes[kLeaderboardMaxDetails * 4];
      for (int32_t d = 0; d < details; ++d) {
        const uint32_t v = uint32_t(result->details[i].values[d]);
        for (int b = 0; b < 4; ++b) bytes[d * 4 + b] = uint8_t(v >> (8 * b));
      }
      char encoded[4 * ((kLeaderboardMaxDetails * 4 + 2) / 3) + 1];
      Base64_Encode(bytes, details * 4, encoded);
      text += std::string(", \"data\":\"") + encoded + "\" }";
    } else {
      text += " }";
    }
    text += i + 1 < count ? ",\n" : "\n";
  }
  text += "]}";
  SteamEvent_AddReal(map, "status", 0);
  SteamEvent_AddText(map, "lb_name", result->name);
  SteamEvent_AddReal(map, "num_entries", count);
  SteamEvent_AddText(map, "entries", text);
  *mapId = SteamEvent_BuildMap(map);
  return kSteamAsyncEvent;
}

void UploadBuiltin(Value& result, Value* args, int32_t bufferId) {
  if (!Stats() || !Steam_Context().user) return result.SetReal(-1);
  if (!LoggedOn()) {
    RunnerConsole.Output("Upload score failed: must be logged on\n");
    return result.SetReal(-1);
  }
  const std::string name = BoardName(args);
  const int32_t score = GetArgInt32(args, 1);
  std::vector<int32_t> details;
  if (bufferId >= 0) {
    IBuffer* buffer = GetBufferById(bufferId);
    if (!buffer) {
      RunnerConsole.Output("buffer index %d does not exist - no data will be uploaded\n", bufferId);
    } else if (buffer->Position() > 0) {
      int64_t n = buffer->Position();
      if (n > kLeaderboardMaxDetailBytes) {
        RunnerConsole.Output(
            "steam_upload_score_buffer: requested upload of %" PRId64 " bytes was truncated to max of 256 bytes\n", n);
        n = kLeaderboardMaxDetailBytes;
      }
      uint8_t bytes[kLeaderboardMaxDetailBytes] = {};
      const int64_t available = std::clamp<int64_t>(buffer->size, 0, n);
      if (buffer->GetData() && available > 0) std::memcpy(bytes, buffer->GetData(), size_t(available));
      details.resize(size_t((n + 3) / 4));
      for (size_t i = 0; i < details.size(); ++i)
        details[i] = int32_t(uint32_t(bytes[i * 4]) | uint32_t(bytes[i * 4 + 1]) << 8 |
                             uint32_t(bytes[i * 4 + 2]) << 16 | uint32_t(bytes[i * 4 + 3]) << 24);
    }
  }
  const int32_t uploadId = g_boards.nextUploadId++;
  bool known = false;
  const uint64_t handle = LookupHandle(name, &known);
  if (known) {
    Upload(handle, name, score, details, uploadId);
  } else {
    PendingLeaderboardRequest request;
    request.name = name;
    request.isUpload = true;
    request.score = score;
    request.uploadId = uploadId;
    request.details = std::move(details);
    // The find may have failed at once and removed the name: then nothing waits for it.
    if (FindEntry(name)) g_boards.queue.push_front(std::move(request));
  }
  result.SetReal(uploadId);
}

void DownloadBuiltin(Value& result, Value* args, int32_t kind, int32_t start, int32_t end) {
  if (!Stats() || !Steam_Context().user) return result.SetReal(-1);
  if (!LoggedOn()) {
    RunnerConsole.Output("Download scores failed: must be logged on\n");
    return result.SetReal(-1);
  }
  const std::string name = BoardName(args);
  auto* record = new HTTP_REQ_CONTEXT(nullptr, int32_t(sizeof(LeaderboardDownloadResult)), DownloadMapBuilder,
                                      nullptr, nullptr);
  const int32_t requestId = AsyncRequest_Add(record, false);
  bool known = false;
  const uint64_t handle = LookupHandle(name, &known);
  if (known) {
    Download(handle, requestId, kind, start, end);
  } else if (FindEntry(name)) {
    PendingLeaderboardRequest request;
    request.name = name;
    request.requestId = requestId;
    request.kind = kind;
    request.rangeStart = start;
    request.rangeEnd = end;
    g_boards.queue.push_front(std::move(request));
  } else {
    CompleteDownload(requestId, -1);
  }
  result.SetReal(requestId);
}

}  // namespace

void Steam_Leaderboards_Init() {
  g_boards.table.clear();
  g_boards.table.reserve(kTableGrowth);
  g_boards.queue.clear();
}

void Steam_Leaderboards_Free() {
  // Handlers still waiting are not run: they go with the module.
  while (!LiveHandlers().empty()) delete LiveHandlers().back();
  g_boards.table = {};
  g_boards.queue.clear();
}

void Steam_Leaderboards_ResetUploadIds() { g_boards.nextUploadId = 1; }

std::string Leaderboard_EscapeName(const char* name) {
  std::string out;
  for (const char* p = name ? name : ""; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += char(c);
    }
  }
  return out;
}

STEAM_BUILTIN(steam_create_leaderboard) {
  if (!Stats() || !Steam_Context().user) return result.SetReal(-1);
  if (!LoggedOn()) {
    RunnerConsole.Output("Create leaderboard failed: must be logged on\n");
    return result.SetReal(0);
  }
  const std::string name = BoardName(args);
  const int32_t sort = GetArgInt32(args, 1), display = GetArgInt32(args, 2);
  if (LeaderboardTableEntry* entry = FindEntry(name)) {
    if (!entry->found && !entry->createRequested) {
      entry->createRequested = true;
      StartFind(name, true, sort, display);
    }
  } else {
    AddEntry(name, true);
    StartFind(name, true, sort, display);
  }
  result.SetReal(1);
}

STEAM_BUILTIN(steam_upload_score) { UploadBuiltin(result, args, -1); }
STEAM_BUILTIN(steam_upload_score_buffer) { UploadBuiltin(result, args, GetArgInt32(args, 2)); }
STEAM_BUILTIN(steam_download_scores) {
  DownloadBuiltin(result, args, kLeaderboardRequestGlobal, GetArgInt32(args, 1), GetArgInt32(args, 2));
}
STEAM_BUILTIN(steam_download_scores_around_user) {
  DownloadBuiltin(result, args, kLeaderboardRequestGlobalAroundUser, GetArgInt32(args, 1), GetArgInt32(args, 2));
}
STEAM_BUILTIN(steam_download_friends_scores) { DownloadBuiltin(result, args, kLeaderboardRequestFriends, 0, 0); }
