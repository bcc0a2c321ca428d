// Workshop items, subscriptions, details, downloads and queries.
#include "engine/online/steam/steam_ugc.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/function_table.h"
#include "engine/core/seams/platform_services.h"
#include "engine/data/ds_list.h"
#include "engine/data/ds_map.h"
#include "engine/online/request_list.h"
#include "engine/online/steam/steam_callbacks.h"

namespace {

// Gives the game its workshop functions: creating and updating items, subscribing, reading install
// state, downloading and querying. A call that answers later takes a request id and binds a heap
// handler; when the answer comes, the handler's Post function builds an event with the same id and
// posts it, and the handler frees itself. The client's own notices arrive through CUGCCallbacks
// instead and carry no request id. Folders of installed items are added to the save whitelist at
// Init, on the install notice and when the game asks for install info.
constexpr size_t kMaxDestinationName = 1023;
// Bounds the id buffers that Init and steam_ugc_get_subscribed_items allocate: with 250000
// subscriptions, 100000 ids are fetched and the rest are left out.
constexpr uint32_t kMaxSubscribedFetched = 100000;

// Null until the client is up. Start does not check the interface again, so a builtin has to test
// this before calling it.
StoreUGC* Ugc() { return Steam_Initialised() ? Steam_Context().ugc : nullptr; }
uint32_t AppId() { return Steam_Context().utilities ? Steam_Context().utilities->GetAppID() : 0; }
// The account id is the low 32 bits of the 64-bit Steam id, so the cast does the extraction:
// 76561197960265729 is 0x0110000100000001 and gives 1.
uint32_t AccountId() { return Steam_Context().user ? uint32_t(Steam_Context().user->GetSteamID()) : 0; }
const char* Text(Value* args, int index) {
  const char* text = GetArgString(args, index);
  return text ? text : "";
}
// Ids and handles are unsigned 64-bit values that the game holds as signed ones. The casts here
// and at SetInt64 keep the bits, so a handle with its top bit set looks negative to the game and
// still comes back unchanged.
uint64_t Id64(Value* args, int index) { return uint64_t(GetArgInt64(args, index)); }
void SetInt64(Value& result, int64_t value) { result = Value::MakeInt64(value); }

// Adds an installed item's folder (a legacy item's: the folder of its file) to the save
// whitelist, once.
void WhitelistItem(StoreUGC* ugc, uint64_t id, uint32_t folderCapacity) {
  // folderCapacity must be above 0, because back() below needs a last element.
  std::vector<char> folder(folderCapacity, 0);
  uint64_t size = 0;
  uint32_t time = 0;
  const uint32_t state = ugc->GetItemState(id);
  // Fails for an item that is not installed, for instance one subscribed to but not yet
  // downloaded; nothing is added then.
  if (!ugc->GetItemInstallInfo(id, &size, folder.data(), folderCapacity, &time)) return;
  // Ends the text inside the buffer even if the path filled it completely.
  folder.back() = 0;
  std::string path = folder.data();
  // For a legacy item the install path names a file, so /a/b/item.bin becomes /a/b. A path without
  // a slash becomes empty and is dropped by the check below.
  if (state & kItemStateLegacyItem) {
    const size_t slash = path.find_last_of('/');
    path = slash == std::string::npos ? std::string() : path.substr(0, slash);
  }
  // The same item can come here at startup, after an install and with each info request, so a
  // prefix already listed is not added again.
  if (path.empty() || PlatformService().SaveWhitelist_HasPrefix(path.c_str())) return;
  RunnerConsole.Output("Adding Workshop Item to whitelist: %s\n", path.c_str());
  PlatformService().SaveWhitelist_AddPrefix(path.c_str());
}

// Listens for notices the client sends unasked, from construction until Steam_UGC_Shutdown
// destroys it. Each handler drops notices about other apps by comparing the app id, then posts an
// event with the item's id.
class CUGCCallbacks {
 public:
  CUGCCallbacks()
      : subscribed_(this, &CUGCCallbacks::OnSubscribed),
        unsubscribed_(this, &CUGCCallbacks::OnUnsubscribed),
        installed_(this, &CUGCCallbacks::OnInstalled) {}

 private:
  static void PostItem(const char* type, uint64_t id) {
    // The id goes in as a 64-bit integer: a real holds whole numbers exactly only up to 2^53.
    SteamEventMap map = SteamEvent_Begin(type);
    SteamEvent_AddInt64(map, "published_file_id", int64_t(id));
    SteamEvent_Post(map);
  }
  void OnSubscribed(RemoteStoragePublishedFileSubscribed_t* answer) {
    if (answer->appId != AppId()) return;
    // The log shows the low 32 bits of the id, so 4294967301 is printed as 5; the event carries
    // the full value.
    RunnerConsole.Output("Steam UGC - an item was subscribed (%ld)\n", long(uint32_t(answer->publishedFileId)));
    PostItem("ugc_item_subscribed", answer->publishedFileId);
  }
  void OnUnsubscribed(RemoteStoragePublishedFileUnsubscribed_t* answer) {
    if (answer->appId != AppId()) return;
    RunnerConsole.Output("Steam UGC - an item was unsubscribed (%ld)\n", long(uint32_t(answer->publishedFileId)));
    PostItem("ugc_item_unsubscribed", answer->publishedFileId);
  }
  void OnInstalled(ItemInstalled_t* answer) {
    if (answer->appId != AppId()) return;
    RunnerConsole.Output("SteamUGC - an item was installed (%x)\n", unsigned(uint32_t(answer->publishedFileId)));
    // Whitelisted before the event is posted, so the folder is already listed when the game reacts
    // to the install.
    if (StoreUGC* ugc = Steam_Context().ugc) WhitelistItem(ugc, answer->publishedFileId, 1024);
    PostItem("ugc_item_installed", answer->publishedFileId);
  }
  CCallback<CUGCCallbacks, RemoteStoragePublishedFileSubscribed_t> subscribed_;
  CCallback<CUGCCallbacks, RemoteStoragePublishedFileUnsubscribed_t> unsubscribed_;
  CCallback<CUGCCallbacks, ItemInstalled_t> installed_;
};
std::unique_ptr<CUGCCallbacks> g_ugcCallbacks;

// One handler per call: it posts its event and frees itself; those still waiting at shutdown go
// with the module.
class UGCHandler {
 public:
  // Registered at construction, so a handler whose call is still waiting can be found and freed at
  // shutdown.
  UGCHandler() { Live().push_back(this); }
  UGCHandler(const UGCHandler&) = delete;
  UGCHandler& operator=(const UGCHandler&) = delete;
  // Virtual because Steam_UGC_Shutdown deletes through the base pointer, and the derived part
  // holds the call result that has to go too.
  virtual ~UGCHandler() { Live().erase(std::remove(Live().begin(), Live().end(), this), Live().end()); }
  static std::vector<UGCHandler*>& Live() {
    static std::vector<UGCHandler*> live;
    return live;
  }
};

// Carries one call from its issue to its event. P is the answer type, post the function that turns
// an answer into an event, and extra a text kept for it, which the download uses for the
// destination name. It must be created with new, since both ways through it end in delete this,
// and it must not be touched after Bind.
template <class P>
class UGCResultHandler final : public UGCHandler {
 public:
  using Post = void (*)(const P* answer, bool ioFailure, int32_t id, const std::string& extra);
  UGCResultHandler(int32_t id, Post post, std::string extra = {}) : id_(id), post_(post), extra_(std::move(extra)) {}
  // Binds the call; a call the client did not take is answered as an I/O failure at once.
  void Bind(SteamAPICall_t call) {
    // The zeroed answer gives post_ a valid object to read, so the Post functions need no null
    // check. The event is posted from inside Bind, before the builtin has returned the id to the
    // game.
    if (call == kInvalidApiCall) {
      P none{};
      post_(&none, true, id_, extra_);
      delete this;
      return;
    }
    result_.Set(call, this, &UGCResultHandler::OnAnswer);
  }

 private:
  void OnAnswer(P* answer, bool ioFailure) {
    // Posting comes before the delete because extra_ is passed by reference and lives in this
    // object.
    post_(answer, ioFailure, id_, extra_);
    delete this;
  }
  int32_t id_;
  Post post_;
  std::string extra_;
  CCallResult<UGCResultHandler, P> result_;
};
using CCreateItemResultHandler = UGCResultHandler<CreateItemResult_t>;
using CSubmitItemUpdateResultHandler = UGCResultHandler<SubmitItemUpdateResult_t>;
using CSubscribeItemResultHandler = UGCResultHandler<RemoteStorageSubscribePublishedFileResult_t>;
using CUnsubscribeItemResultHandler = UGCResultHandler<RemoteStorageUnsubscribePublishedFileResult_t>;
using CRequestUGCDetailsResultHandler = UGCResultHandler<SteamUGCRequestUGCDetailsResult_t>;
using CQueryUGCResultHandler = UGCResultHandler<SteamUGCQueryCompleted_t>;
using CUGCDownloadResultHandler = UGCResultHandler<RemoteStorageDownloadUGCResult_t>;

// After an I/O failure the answer's own result code is not used; the game sees 0 instead.
double Result(int32_t result, bool ioFailure) { return ioFailure ? 0 : result; }

// The fields shared by the answers to the game's requests. The id is the number the builtin
// returned, by which the game matches an event to its call.
SteamEventMap Begin(const char* type, int32_t id, int32_t result, bool ioFailure) {
  SteamEventMap map = SteamEvent_Begin(type);
  SteamEvent_AddReal(map, "id", id);
  SteamEvent_AddReal(map, "result", Result(result, ioFailure));
  return map;
}

// Used for a single details answer and for each entry of a query's list, so a field added here
// shows up in both.
void AddDetails(SteamEventMap& map, const SteamUGCDetails_t& d) {
  // The fields are fixed-size character arrays. strnlen stops at the array's end, so a text that
  // fills its array without a terminator is still read within bounds. The sizeof at the calls is
  // right only while the fields remain arrays.
  auto text = [](const char* field, size_t size) { return std::string(field, strnlen(field, size)); };
  SteamEvent_AddInt64(map, "published_file_id", int64_t(d.publishedFileId));
  SteamEvent_AddReal(map, "result", d.result);
  SteamEvent_AddReal(map, "file_type", d.fileType);
  SteamEvent_AddReal(map, "creator_app_id", d.creatorAppID);
  SteamEvent_AddReal(map, "consumer_app_id", d.consumerAppID);
  SteamEvent_AddText(map, "title", text(d.title, sizeof d.title));
  SteamEvent_AddText(map, "description", text(d.description, sizeof d.description));
  SteamEvent_AddInt64(map, "steam_id_owner", int64_t(d.steamIDOwner));
  SteamEvent_AddReal(map, "time_created", d.timeCreated);
  SteamEvent_AddReal(map, "time_updated", d.timeUpdated);
  SteamEvent_AddReal(map, "time_added_to_user_list", d.timeAddedToUserList);
  SteamEvent_AddReal(map, "visibility", d.visibility);
  SteamEvent_AddReal(map, "banned", d.banned ? 1 : 0);
  SteamEvent_AddReal(map, "accepted_for_use", d.acceptedForUse ? 1 : 0);
  SteamEvent_AddReal(map, "tags_truncated", d.tagsTruncated ? 1 : 0);
  SteamEvent_AddText(map, "tags", text(d.tags, sizeof d.tags));
  SteamEvent_AddInt64(map, "handle_file", int64_t(d.file));
  SteamEvent_AddInt64(map, "handle_preview_file", int64_t(d.previewFile));
  SteamEvent_AddText(map, "filename", text(d.fileName, sizeof d.fileName));
  SteamEvent_AddReal(map, "file_size", d.fileSize);
  SteamEvent_AddReal(map, "preview_file_size", d.previewFileSize);
  SteamEvent_AddText(map, "url", text(d.url, sizeof d.url));
  SteamEvent_AddReal(map, "votes_up", d.votesUp);
  SteamEvent_AddReal(map, "votes_down", d.votesDown);
  SteamEvent_AddReal(map, "score", d.score);
  SteamEvent_AddReal(map, "num_children", d.numChildren);
  // The low 32 bits of the owner's id, as in AccountId; a 32-bit number fits a real exactly, so no
  // 64-bit integer is needed.
  SteamEvent_AddReal(map, "account_id_owner", double(uint32_t(d.steamIDOwner)));
}

// When the client took no call, the answer is the zeroed one from Bind: the event then has result
// 0, no agreement flag and item id 0.
void PostCreated(const CreateItemResult_t* a, bool io, int32_t id, const std::string&) {
  SteamEventMap map = Begin("ugc_create_item", id, a->result, io);
  SteamEvent_AddReal(map, "legal_agreement_required", a->userNeedsToAcceptWorkshopLegalAgreement ? 1 : 0);
  SteamEvent_AddInt64(map, "published_file_id", int64_t(a->publishedFileId));
  SteamEvent_Post(map);
}
void PostUpdated(const SubmitItemUpdateResult_t* a, bool io, int32_t id, const std::string&) {
  SteamEventMap map = Begin("ugc_update_item", id, a->result, io);
  SteamEvent_AddReal(map, "legal_agreement_required", a->userNeedsToAcceptWorkshopLegalAgreement ? 1 : 0);
  SteamEvent_Post(map);
}
void PostSubscribed(const RemoteStorageSubscribePublishedFileResult_t* a, bool io, int32_t id, const std::string&) {
  SteamEventMap map = Begin("ugc_subscribe_item", id, a->result, io);
  SteamEvent_AddInt64(map, "published_file_id", int64_t(a->publishedFileId));
  SteamEvent_Post(map);
}
void PostUnsubscribed(const RemoteStorageUnsubscribePublishedFileResult_t* a, bool io, int32_t id,
                      const std::string&) {
  SteamEventMap map = Begin("ugc_unsubscribe_item", id, a->result, io);
  SteamEvent_AddInt64(map, "published_file_id", int64_t(a->publishedFileId));
  SteamEvent_Post(map);
}
void PostDetails(const SteamUGCRequestUGCDetailsResult_t* a, bool io, int32_t id, const std::string&) {
  SteamEventMap map = Begin("ugc_item_details", id, a->details.result, io);
  SteamEvent_AddReal(map, "cached_data", a->cachedData ? 1 : 0);
  // The item's fields are added only for a successful answer, so the game has to check result
  // before it reads them.
  if (!io && a->details.result == kStoreResultOK) AddDetails(map, a->details);
  SteamEvent_Post(map);
}
void PostQuery(const SteamUGCQueryCompleted_t* a, bool io, int32_t id, const std::string&) {
  SteamEventMap map = Begin("ugc_query", id, a->result, io);
  // Forced to 0 after an I/O failure, so the counts do not depend on what the answer holds then.
  SteamEvent_AddReal(map, "num_results", io ? 0 : a->numResultsReturned);
  SteamEvent_AddReal(map, "total_matching", io ? 0 : a->totalMatchingResults);
  SteamEvent_AddInt64(map, "ugc_query_handle", int64_t(a->handle));
  SteamEvent_AddReal(map, "cached_data", a->cachedData ? 1 : 0);
  StoreUGC* ugc = Steam_Context().ugc;
  // With no results the results_list key is absent, not an empty list.
  if (!io && ugc && a->result == kStoreResultOK && a->numResultsReturned > 0) {
    std::vector<SteamEventMap> results;
    // One buffer on the heap is refilled for each result; AddDetails moves its content into the
    // map before the next round.
    auto details = std::make_unique<SteamUGCDetails_t>();
    for (uint32_t i = 0; i < a->numResultsReturned; ++i) {
      // A result whose details cannot be read is left out of the list.
      if (!ugc->GetQueryUGCResult(a->handle, i, details.get())) continue;
      SteamEventMap each;
      AddDetails(each, *details);
      results.push_back(std::move(each));
    }
    // The list can be shorter than num_results: with 3 returned and 1 unreadable, the event says 3
    // and the list has 2 entries.
    SteamEvent_AddMapList(map, "results_list", std::move(results));
  }
  // Has to follow the loop above, which reads the results through this handle. The handle in the
  // event therefore names a request already released when the game sees it, good for matching but
  // not for another query call.
  if (ugc && !io) ugc->ReleaseQueryUGCRequest(a->handle);
  SteamEvent_Post(map);
}
void PostDownload(const RemoteStorageDownloadUGCResult_t* a, bool io, int32_t id, const std::string& destination) {
  SteamEventMap map = Begin("ugc_download", id, a->result, io);
  SteamEvent_AddText(map, "original_filename", std::string(a->fileName, strnlen(a->fileName, sizeof a->fileName)));
  // The name as the game gave it, not the full path that the file was written to.
  SteamEvent_AddText(map, "dest_filename", destination);
  SteamEvent_AddInt64(map, "ugc_handle", int64_t(a->file));
  SteamEvent_Post(map);
}

// Issues a call and ties its answer to a new request id. issue is a plain function pointer, so the
// lambdas passed in cannot capture and get the arguments as a parameter. P cannot be deduced from
// post, which is why the callers name it.
template <class P>
int32_t Start(SteamAPICall_t (*issue)(StoreUGC*, Value*), Value* args,
              typename UGCResultHandler<P>::Post post) {
  // Taken before the call is issued, so a refused call also has an id and its failure event can be
  // matched.
  const int32_t id = AsyncRequest_TakeId();
  (new UGCResultHandler<P>(id, post))->Bind(issue(Steam_Context().ugc, args));
  return id;
}

// Resolves a game path as the file functions would (save side first); empty when neither side
// has a folder (or file) there.
std::string Resolve(const char* name, bool folder) {
  // The type is checked on each side, so a plain file in the save area does not hide a folder of
  // the same name on the program's side.
  PlatformServices& platform = PlatformService();
  struct stat info {};
  for (const std::string& path : {platform.LoadSave_TranslateWritePath(name), platform.LoadSave_TranslateReadPath(name)})
    if (!path.empty() && ::stat(path.c_str(), &info) == 0 && (folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode)))
      return path;
  return std::string();
}

}  // namespace

void Steam_UGC_Init() {
  // Made before the interface check, so the notices are registered even when Init stops early.
  g_ugcCallbacks = std::make_unique<CUGCCallbacks>();
  if (StoreUser* user = Steam_Context().user; user && user->BLoggedOn())
    RunnerConsole.Output("Logged in steam user id %ld\n", long(uint32_t(user->GetSteamID())));
  StoreUGC* ugc = Steam_Context().ugc;
  if (!ugc) {
    RunnerConsole.Output("SteamUGC is NULL, stopping init\n");
    return;
  }
  // Items installed in earlier sessions send no new install notice, so their folders are listed
  // here at startup.
  const uint32_t count = std::min(ugc->GetNumSubscribedItems(), kMaxSubscribedFetched);
  RunnerConsole.Output("Found %d subscribed items\n", int(count));
  if (count == 0) return;
  std::vector<PublishedFileId_t> ids(count);
  const uint32_t got = ugc->GetSubscribedItems(ids.data(), count);
  // Bounded by both numbers: got may be less than count if the list shrank between the two calls,
  // and count is the size of the buffer.
  for (uint32_t i = 0; i < got && i < count; ++i) WhitelistItem(ugc, ids[i], 1024);
}

void Steam_UGC_Shutdown() {
  // The notices stop first, then the waiting handlers are deleted. Each destructor takes its
  // handler off the list, which ends the loop; no event is posted for these calls, so the game
  // gets no answer to them.
  g_ugcCallbacks.reset();
  while (!UGCHandler::Live().empty()) delete UGCHandler::Live().back();
}

// Turns a game's name into a path below the save root, or refuses it. The name must be relative,
// at most 1023 bytes long and free of backslashes; path is written only on success.
bool Steam_UGC_DestinationInSaveArea(const char* name, std::string* path) {
  const std::string root = PlatformService().GetSaveAreaPrefix();
  if (!name || !*name || root.empty() || std::strlen(name) > kMaxDestinationName || name[0] == '/' ||
      std::strchr(name, '\\'))
    return false;
  // Every component names something below the root, and none on the way is a link.
  std::string walked = root;
  const std::string text = name;
  size_t start = 0;
  // The <= lets a trailing slash be seen as an empty last component. For "a/" the first round ends
  // with start 2, equal to the size, and the second finds an empty part and refuses. For "a" start
  // also becomes 2, past the size of 1, and the loop ends.
  while (start <= text.size()) {
    size_t slash = text.find('/', start);
    if (slash == std::string::npos) slash = text.size();
    const std::string part = text.substr(start, slash - start);
    // Refusing ".." keeps the path from climbing, while empty parts and "." are refused so that a
    // name has one spelling.
    if (part.empty() || part == "." || part == "..") return false;
    // The first part is joined straight to the root, so the prefix has to bring its own separator.
    walked += part;
    struct stat info {};
    // lstat looks at the entry itself, where stat would follow a link. A component that does not
    // exist yet passes, so a download can name a new file.
    if (::lstat(walked.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) return false;
    if (slash < text.size()) walked += "/";
    start = slash + 1;
  }
  *path = root + text;
  return true;
}

STEAM_BUILTIN(steam_ugc_create_item) {
  if (!Ugc()) return result.SetReal(-1);
  // The number returned is the request id; the new item's own id comes later with the
  // ugc_create_item event.
  result.SetReal(Start<CreateItemResult_t>(
      [](StoreUGC* ugc, Value* a) { return ugc->CreateItem(uint32_t(GetArgInt32(a, 0)), GetArgInt32(a, 1)); }, args,
      PostCreated));
}
STEAM_BUILTIN(steam_ugc_start_item_update) {
  StoreUGC* ugc = Ugc();
  if (!ugc) return;  // undefined
  // The handle returned here is what the steam_ugc_set_item functions, the submit and the progress
  // query take as their first argument.
  SetInt64(result, int64_t(ugc->StartItemUpdate(uint32_t(GetArgInt32(args, 0)), Id64(args, 1))));
}
STEAM_BUILTIN(steam_ugc_set_item_title) {
  StoreUGC* ugc = Ugc();
  result.SetReal(!ugc ? -1 : ugc->SetItemTitle(Id64(args, 0), Text(args, 1)) ? 1 : 0);
}
STEAM_BUILTIN(steam_ugc_set_item_description) {
  StoreUGC* ugc = Ugc();
  result.SetReal(!ugc ? -1 : ugc->SetItemDescription(Id64(args, 0), Text(args, 1)) ? 1 : 0);
}
STEAM_BUILTIN(steam_ugc_set_item_visibility) {
  StoreUGC* ugc = Ugc();
  result.SetReal(!ugc ? -1 : ugc->SetItemVisibility(Id64(args, 0), GetArgInt32(args, 1)) ? 1 : 0);
}
STEAM_BUILTIN(steam_ugc_set_item_tags) {
  StoreUGC* ugc = Ugc();
  if (!ugc) return result.SetReal(-1);
  // The texts of the array's first row, in order; anything but an array gives none.
  std::vector<const char*> tags;
  // An array of "a", 3 and "b" gives two tags, as entries that are not text are skipped. The
  // pointers are borrowed from the array's values, so they serve for this call and must not be
  // kept.
  const Value& list = args[1];
  if (list.Is(ValueKind::Array) && list.arr && list.arr->rowCount > 0 && list.arr->rows) {
    const ArrayRow& row = list.arr->rows[0];
    for (int32_t i = 0; i < row.length && row.values; ++i)
      if (row.values[i].Is(ValueKind::String) && Value_GetStringText(&row.values[i]))
        tags.push_back(Value_GetStringText(&row.values[i]));
  }
  // An empty array is answered with 0 without reaching the client, so it does not clear an item's
  // tags.
  if (tags.empty()) return result.SetReal(0);
  result.SetReal(ugc->SetItemTags(Id64(args, 0), tags.data(), int32_t(tags.size())) ? 1 : 0);
}
STEAM_BUILTIN(steam_ugc_set_item_content) {
  StoreUGC* ugc = Ugc();
  if (!ugc) return result.SetReal(-1);
  const char* folder = Text(args, 1);
  // The client needs a real path on disk, so the game's name is resolved first, and a plain file
  // of that name is not accepted.
  const std::string path = Resolve(folder, true);
  if (path.empty()) {
    RunnerConsole.Output("ERROR:failed to find content directory %s\n", folder);
    return result.SetReal(0);
  }
  RunnerConsole.Output("Found content directory: %s\n", path.c_str());
  const bool ok = ugc->SetItemContent(Id64(args, 0), path.c_str());
  RunnerConsole.Output("SetItemContent result=%d\n", ok ? 1 : 0);
  result.SetReal(ok ? 1 : 0);
}
STEAM_BUILTIN(steam_ugc_set_item_preview) {
  StoreUGC* ugc = Ugc();
  if (!ugc) return result.SetReal(-1);
  const char* file = Text(args, 1);
  // Here false asks for a regular file, so a folder of that name is refused.
  const std::string path = Resolve(file, false);
  if (path.empty()) {
    RunnerConsole.Output("ERROR:failed to find preview file %s\n", file);
    return result.SetReal(0);
  }
  RunnerConsole.Output("found preview file: %s\n", path.c_str());
  const bool ok = ugc->SetItemPreview(Id64(args, 0), path.c_str());
  RunnerConsole.Output("SetItemPreview result=%d\n", ok ? 1 : 0);
  result.SetReal(ok ? 1 : 0);
}
STEAM_BUILTIN(steam_ugc_submit_item_update) {
  if (!Ugc()) return result.SetReal(-1);
  result.SetReal(Start<SubmitItemUpdateResult_t>(
      [](StoreUGC* ugc, Value* a) { return ugc->SubmitItemUpdate(Id64(a, 0), Text(a, 1)); }, args, PostUpdated));
}
STEAM_BUILTIN(steam_ugc_get_item_update_progress) {
  StoreUGC* ugc = Ugc();
  if (!ugc) return result.SetReal(-1);
  uint64_t processed = 0, total = 0;
  const int32_t status = ugc->GetItemUpdateProgress(Id64(args, 0), &processed, &total);
  const int32_t map = GetArgInt32(args, 1);
  // A negative map id means the game wants no details; the function still returns 1, as the status
  // travels in the map and not in the result.
  if (map >= 0) {
    static const char* const kStatus[] = {"Invalid",          "PreparingConfig",      "PreparingContent",
                                          "UploadingContent", "UploadingPreviewFile", "CommittingChanges"};
    DsMapClear(map);
    DsMapAddReal(map, "status_code", status);
    // The range test guards the table: status 3 gives "UploadingContent", while 6 or -1 gives
    // "unknown". A new status needs its text added and the upper bound of 5 raised together.
    DsMapAddString(map, "status_string", status >= 0 && status <= 5 ? kStatus[status] : "unknown");
    DsMapAddReal(map, "bytes_processed", double(processed));
    DsMapAddReal(map, "bytes_total", double(total));
  }
  result.SetReal(1);
}
STEAM_BUILTIN(steam_ugc_subscribe_item) {
  if (!Ugc()) return result.SetReal(-1);
  result.SetReal(Start<RemoteStorageSubscribePublishedFileResult_t>(
      [](StoreUGC* ugc, Value* a) { return ugc->SubscribeItem(Id64(a, 0)); }, args, PostSubscribed));
}
STEAM_BUILTIN(steam_ugc_unsubscribe_item) {
  if (!Ugc()) return result.SetReal(-1);
  result.SetReal(Start<RemoteStorageUnsubscribePublishedFileResult_t>(
      [](StoreUGC* ugc, Value* a) { return ugc->UnsubscribeItem(Id64(a, 0)); }, args, PostUnsubscribed));
}
STEAM_BUILTIN(steam_ugc_num_subscribed_items) {
  StoreUGC* ugc = Ugc();
  result.SetReal(ugc ? double(ugc->GetNumSubscribedItems()) : -1);
}
STEAM_BUILTIN(steam_ugc_get_subscribed_items) {
  StoreUGC* ugc = Ugc();
  if (!ugc) return result.SetReal(-1);
  const uint32_t count = std::min(ugc->GetNumSubscribedItems(), kMaxSubscribedFetched);
  const int32_t list = GetArgInt32(args, 0);
  if (list < 0) return result.SetReal(0);
  // Cleared before the count is checked, so with no subscriptions the game finds an empty list and
  // not the entries of an earlier call.
  DsListClear(list);
  if (count == 0) return result.SetReal(0);
  std::vector<PublishedFileId_t> ids(count);
  // Limited to count, so a larger number from the client cannot carry the loop past the buffer.
  const uint32_t got = std::min(ugc->GetSubscribedItems(ids.data(), count), count);
  for (uint32_t i = 0; i < got; ++i) DsListAddInt64(list, int64_t(ids[i]));
  result.SetReal(got);
}
STEAM_BUILTIN(steam_ugc_get_item_install_info) {
  StoreUGC* ugc = Ugc();
  if (!ugc) return result.SetReal(-1);
  const uint64_t id = Id64(args, 0);
  const int32_t map = GetArgInt32(args, 1);
  const uint32_t state = ugc->GetItemState(id);
  char folder[512] = {};
  uint64_t size = 0;
  uint32_t time = 0;
  const bool installed = ugc->GetItemInstallInfo(id, &size, folder, sizeof folder, &time);
  if (map >= 0) {
    // Cleared even when the item is not installed, so no values from another item remain in the
    // map.
    DsMapClear(map);
    if (installed) {
      DsMapAddReal(map, "size_on_disk", double(size));
      DsMapAddReal(map, "legacy_item", (state & kItemStateLegacyItem) ? 1 : 0);
      DsMapAddString(map, "folder", folder);
    }
  }
  // Asks the client again with the same capacity and lists the folder before the game gets it
  // back, which covers an item missed at Init.
  if (installed) WhitelistItem(ugc, id, sizeof folder);
  result.SetReal(installed ? 1 : 0);
}
STEAM_BUILTIN(steam_ugc_get_item_update_info) {
  StoreUGC* ugc = Ugc();
  if (!ugc) return result.SetReal(-1);
  const uint64_t id = Id64(args, 0);
  const int32_t map = GetArgInt32(args, 1);
  uint64_t downloaded = 0, total = 0;
  // Decides both the result and whether the map is filled; the two flags below come from the item
  // state, not from this call.
  const bool known = ugc->GetItemDownloadInfo(id, &downloaded, &total);
  const uint32_t state = ugc->GetItemState(id);
  if (map >= 0) {
    DsMapClear(map);
    if (known) {
      DsMapAddReal(map, "needs_update", (state & kItemStateNeedsUpdate) ? 1 : 0);
      DsMapAddReal(map, "is_downloading", (state & kItemStateDownloading) ? 1 : 0);
      DsMapAddReal(map, "bytes_downloaded", double(downloaded));
      DsMapAddReal(map, "bytes_total", double(total));
    }
  }
  result.SetReal(known ? 1 : 0);
}
STEAM_BUILTIN(steam_ugc_request_item_details) {
  if (!Ugc()) return result.SetReal(-1);
  result.SetReal(Start<SteamUGCRequestUGCDetailsResult_t>(
      [](StoreUGC* ugc, Value* a) { return ugc->RequestUGCDetails(Id64(a, 0), uint32_t(GetArgInt32(a, 1))); }, args,
      PostDetails));
}
STEAM_BUILTIN(steam_ugc_download) {
  StoreUGC* ugc = Ugc();
  StoreRemoteStorage* remote = Steam_Initialised() ? Steam_Context().remoteStorage : nullptr;
  if (!ugc || !remote) return result.SetReal(-1);
  const char* name = Text(args, 1);
  std::string path;
  // Checked before an id is taken, so a refused destination returns -1 and no event follows.
  if (!Steam_UGC_DestinationInSaveArea(name, &path)) {
    RunnerConsole.Output("steam_ugc_download: refused destination %s (outside the save area)\n", name);
    return result.SetReal(-1);
  }
  // Done by hand rather than through Start, because the handler also has to carry the destination
  // name for its event.
  const int32_t id = AsyncRequest_TakeId();
  (new CUGCDownloadResultHandler(id, PostDownload, name))->Bind(remote->UGCDownloadToLocation(Id64(args, 0), path.c_str(), 0));
  result.SetReal(id);
}

STEAM_BUILTIN(steam_ugc_create_query_user) {
  StoreUGC* ugc = Ugc();
  if (!ugc) return SetInt64(result, -1);
  // The short form asks for the logged-in user's items: the account and the consumer app are
  // filled in here, and the creator app is passed as 0. The page is the game's last argument and
  // also the client's.
  SetInt64(result, int64_t(ugc->CreateQueryUserUGCRequest(AccountId(), GetArgInt32(args, 0), GetArgInt32(args, 1),
                                                          GetArgInt32(args, 2), 0, AppId(),
                                                          uint32_t(GetArgInt32(args, 3)))));
}
STEAM_BUILTIN(steam_ugc_create_query_user_ex) {
  StoreUGC* ugc = Ugc();
  if (!ugc) return SetInt64(result, -1);
  // The order differs from the client's: the page is argument 3 but is passed last, while the
  // account is argument 4 and goes first, followed later by the creator app (5) and the consumer
  // app (6).
  SetInt64(result, int64_t(ugc->CreateQueryUserUGCRequest(
                       uint32_t(GetArgInt32(args, 4)), GetArgInt32(args, 0), GetArgInt32(args, 1), GetArgInt32(args, 2),
                       uint32_t(GetArgInt32(args, 5)), uint32_t(GetArgInt32(args, 6)), uint32_t(GetArgInt32(args, 3)))));
}
STEAM_BUILTIN(steam_ugc_create_query_all) {
  StoreUGC* ugc = Ugc();
  if (!ugc) return SetInt64(result, -1);
  SetInt64(result, int64_t(ugc->CreateQueryAllUGCRequest(GetArgInt32(args, 0), GetArgInt32(args, 1), 0, AppId(),
                                                         uint32_t(GetArgInt32(args, 2)))));
}
STEAM_BUILTIN(steam_ugc_create_query_all_ex) {
  StoreUGC* ugc = Ugc();
  if (!ugc) return SetInt64(result, -1);
  // The page is argument 2 and moves to the end, after the creator app (3) and the consumer app
  // (4).
  SetInt64(result, int64_t(ugc->CreateQueryAllUGCRequest(GetArgInt32(args, 0), GetArgInt32(args, 1),
                                                         uint32_t(GetArgInt32(args, 3)), uint32_t(GetArgInt32(args, 4)),
                                                         uint32_t(GetArgInt32(args, 2)))));
}
// Makes a builtin around one setter of the query. The second parameter is pasted after ugc->, so
// it has to be a whole member call; its arguments are read only once the interface is known to
// exist.
#define STEAM_QUERY_SETTER(name, call)                          \
  STEAM_BUILTIN(name) {                                         \
    StoreUGC* ugc = Ugc();                                      \
    if (!ugc) return result.SetReal(-1);                        \
    result.SetReal(ugc->call ? 1 : 0);                          \
  }
// Setters take the handle from a create function and belong before steam_ugc_send_query, since
// PostQuery releases the handle once an answer is in.
STEAM_QUERY_SETTER(steam_ugc_query_set_cloud_filename_filter, SetCloudFileNameFilter(Id64(args, 0), Text(args, 1)))
STEAM_QUERY_SETTER(steam_ugc_query_set_match_any_tag, SetMatchAnyTag(Id64(args, 0), GetArgInt32(args, 1) != 0))
STEAM_QUERY_SETTER(steam_ugc_query_set_search_text, SetSearchText(Id64(args, 0), Text(args, 1)))
STEAM_QUERY_SETTER(steam_ugc_query_set_ranked_by_trend_days,
                   SetRankedByTrendDays(Id64(args, 0), uint32_t(GetArgInt32(args, 1))))
STEAM_QUERY_SETTER(steam_ugc_query_add_required_tag, AddRequiredTag(Id64(args, 0), Text(args, 1)))
STEAM_QUERY_SETTER(steam_ugc_query_add_excluded_tag, AddExcludedTag(Id64(args, 0), Text(args, 1)))
STEAM_QUERY_SETTER(steam_ugc_query_set_return_long_description,
                   SetReturnLongDescription(Id64(args, 0), GetArgInt32(args, 1) != 0))
STEAM_QUERY_SETTER(steam_ugc_query_set_return_total_only, SetReturnTotalOnly(Id64(args, 0), GetArgInt32(args, 1) != 0))
STEAM_QUERY_SETTER(steam_ugc_query_set_allow_cached_response,
                   SetAllowCachedResponse(Id64(args, 0), uint32_t(GetArgInt32(args, 1))))
#undef STEAM_QUERY_SETTER
STEAM_BUILTIN(steam_ugc_send_query) {
  if (!Ugc()) return result.SetReal(-1);
  // Returns a request id, which is a different number from the query handle passed in; the
  // ugc_query event carries both.
  result.SetReal(Start<SteamUGCQueryCompleted_t>(
      [](StoreUGC* ugc, Value* a) { return ugc->SendQueryUGCRequest(Id64(a, 0)); }, args, PostQuery));
}
