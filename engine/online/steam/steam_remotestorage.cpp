// Cloud files, shares and the workshop publish.
#include "engine/online/steam/steam_remotestorage.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/function_table.h"
#include "engine/core/seams/platform_services.h"
#include "engine/online/steam/steam_callbacks.h"

namespace {

// Serves the game's cloud-file functions as calls on the store client, and runs the work that
// answers later: single shares and the workshop publish. A publish is a small state machine in
// g_remote: the builtin stores the names and texts and starts a share for the file and its
// preview, the last share answer issues the publish call, and OnPublished ends it. Share handlers
// live on the heap, keep themselves in a list and delete themselves once answered. Init has to run
// before a publish can go through, since it makes the object that receives the publish answer.
class RemoteStorageCallbacks {
 public:
  void Bind(SteamAPICall_t call) { publish_.Set(call, this, &RemoteStorageCallbacks::OnPublished); }
  void Cancel() { publish_.Cancel(); }

 private:
  void OnPublished(RemoteStoragePublishFileResult_t* answer, bool ioFailure);
  CCallResult<RemoteStorageCallbacks, RemoteStoragePublishFileResult_t> publish_;
};

// What a publish needs between its start and its last answer. publishInProgress acts as the lock:
// it is set when a request is accepted and cleared by a failure or by OnPublished, so the other
// fields belong to one publish at a time.
struct RemoteStorageState {
  std::unique_ptr<RemoteStorageCallbacks> callbacks;
  bool publishInProgress = false;
  bool shareFailed = false;
  int32_t pendingShares = 0;
  std::string file, preview, title, description;
};
RemoteStorageState g_remote;

// Null until the client is up. The builtins turn that into -1 (empty text for the file read),
// which keeps it apart from the 0 of a yes/no function whose answer is no or whose operation
// failed.
StoreRemoteStorage* Remote() { return Steam_Initialised() ? Steam_Context().remoteStorage : nullptr; }
bool LoggedOn() { return Steam_Context().user && Steam_Context().user->BLoggedOn(); }
const char* Text(Value* args, int index) {
  const char* text = GetArgString(args, index);
  return text ? text : "";
}

void RemoteStorageCallbacks::OnPublished(RemoteStoragePublishFileResult_t* answer, bool ioFailure) {
  if (ioFailure || answer->result != kStoreResultOK)
    RunnerConsole.Output("Error publishing to workshop - error code %d\n", ioFailure ? 0 : answer->result);
  else
    RunnerConsole.Output("workshop publish success\n");
  // Cleared on success and failure alike, or the next publish would be refused as still in
  // progress.
  g_remote.publishInProgress = false;
}

// Shares free themselves once answered; those still waiting at shutdown go with the module.
class CFileShareResultHandler;
// A function-local static, so the list exists by the time the first share registers, whatever the
// order in which the program's globals are set up.
std::vector<CFileShareResultHandler*>& LiveShares() {
  static std::vector<CFileShareResultHandler*> live;
  return live;
}

class CFileShareResultHandler {
 public:
  explicit CFileShareResultHandler(bool forPublish) : forPublish_(forPublish) { LiveShares().push_back(this); }
  // The live list and the bound call both hold this object's address, so it must not be copied.
  CFileShareResultHandler(const CFileShareResultHandler&) = delete;
  CFileShareResultHandler& operator=(const CFileShareResultHandler&) = delete;
  ~CFileShareResultHandler() {
    // Leaving the list here covers both ways out, the delete after an answer and the one at
    // shutdown, so no freed pointer stays behind.
    std::vector<CFileShareResultHandler*>& live = LiveShares();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
  }
  // False when the client took no call: then no answer will come.
  bool Issue(const char* name) {
    StoreRemoteStorage* remote = Steam_Context().remoteStorage;
    const SteamAPICall_t call = remote ? remote->FileShare(name) : kInvalidApiCall;
    // On false the caller still owns the handler and has to delete it; on true the handler deletes
    // itself in OnShared.
    if (call == kInvalidApiCall) return false;
    result_.Set(call, this, &CFileShareResultHandler::OnShared);
    return true;
  }

 private:
  void OnShared(RemoteStorageFileShareResult_t* answer, bool ioFailure) {
    // A share on its own touches nothing in g_remote, so it can run beside a publish without
    // upsetting that publish's count.
    if (!forPublish_) {
      if (ioFailure) RunnerConsole.Output("File share failed : IO Failure\n");
      else if (answer->result != kStoreResultOK) RunnerConsole.Output("File share failed with error: %d\n", answer->result);
      else RunnerConsole.Output("File share success\n");
      delete this;
      return;
    }
    if (ioFailure) {
      RunnerConsole.Output("File share failed: IO Failure\n");
      // The failure is noted instead of ending the publish here, because the other share may still
      // be waiting and its answer has to be counted first.
      g_remote.shareFailed = true;
    } else if (answer->result != kStoreResultOK) {
      RunnerConsole.Output("File share failed with error: %d\n", answer->result);
      g_remote.shareFailed = true;
    } else {
      RunnerConsole.Output("File share success\n");
    }
    delete this;
    // ShareAnswered is static and reads no member, so it can still be called after the delete.
    ShareAnswered();
  }
  static void ShareAnswered() {
    // With a file and a preview the count stands at 2: the first answer leaves 1 and returns, the
    // second leaves 0 and goes on. Without a preview the single answer goes straight through.
    if (--g_remote.pendingShares > 0) return;
    if (g_remote.shareFailed) {
      g_remote.publishInProgress = false;
      return;
    }
    StoreRemoteStorage* remote = Steam_Context().remoteStorage;
    StoreUtils* utilities = Steam_Context().utilities;
    // A missing interface is folded into an invalid call, so the one branch below handles it
    // together with a call the client refused.
    const SteamAPICall_t call =
        remote && utilities
            ? remote->PublishWorkshopFile(g_remote.file.c_str(), g_remote.preview.c_str(), utilities->GetAppID(),
                                          g_remote.title.c_str(), g_remote.description.c_str(), 0, nullptr, 0, 0)
            : kInvalidApiCall;
    if (call == kInvalidApiCall || !g_remote.callbacks) {
      RunnerConsole.Output("Error publishing to workshop - error code %d\n", kStoreResultFail);
      g_remote.publishInProgress = false;
      return;
    }
    g_remote.callbacks->Bind(call);
  }
  bool forPublish_;
  CCallResult<CFileShareResultHandler, RemoteStorageFileShareResult_t> result_;
};

}  // namespace

void Steam_RemoteStorage_Init() {
  g_remote.callbacks = std::make_unique<RemoteStorageCallbacks>();
  g_remote.publishInProgress = false;
}

void Steam_RemoteStorage_Shutdown() {
  // The publish receiver goes first, then the shares. Each handler's destructor erases it from the
  // list, which is what brings the loop below to its end.
  g_remote.callbacks.reset();
  while (!LiveShares().empty()) delete LiveShares().back();
  // Drops the names, the count and the failure flag too, so a later Init starts with nothing
  // pending.
  g_remote = RemoteStorageState{};
}

bool Steam_PublishInProgress() { return g_remote.publishInProgress; }

bool Steam_FindLocalFile(const char* name, std::string* path) {
  PlatformServices& platform = PlatformService();
  if (!name || !*name) return false;
  // The path is written by the branch that matches; when neither side has the file it is left as
  // it was.
  if (platform.LoadSave_SaveFileExists(name)) *path = platform.LoadSave_TranslateWritePath(name);
  else if (platform.LoadSave_FileExists(name)) *path = platform.LoadSave_TranslateReadPath(name);
  else return false;
  // A translation that comes back empty counts as not found.
  return !path->empty();
}

STEAM_BUILTIN(steam_is_cloud_enabled_for_app) {
  StoreRemoteStorage* remote = Remote();
  result.SetReal(!remote ? -1 : remote->IsCloudEnabledForApp() ? 1 : 0);
}
STEAM_BUILTIN(steam_is_cloud_enabled_for_account) {
  StoreRemoteStorage* remote = Remote();
  result.SetReal(!remote ? -1 : remote->IsCloudEnabledForAccount() ? 1 : 0);
}
STEAM_BUILTIN(steam_file_persisted) {
  StoreRemoteStorage* remote = Remote();
  result.SetReal(!remote ? -1 : remote->FilePersisted(Text(args, 0)) ? 1 : 0);
}
STEAM_BUILTIN(steam_get_quota_total) {
  StoreRemoteStorage* remote = Remote();
  int32_t total = 0, available = 0;
  if (remote) remote->GetQuota(&total, &available);
  result.SetReal(remote ? total : -1);
}
STEAM_BUILTIN(steam_get_quota_free) {
  StoreRemoteStorage* remote = Remote();
  int32_t total = 0, available = 0;
  if (remote) remote->GetQuota(&total, &available);
  result.SetReal(remote ? available : -1);
}

namespace {
bool WriteCloudFile(StoreRemoteStorage* remote, const char* name, const char* data, int32_t length) {
  // The results of this call and of SetSyncPlatforms are ignored: a name that is new to the cloud
  // is no error, and the write alone decides success.
  remote->FileForget(name);
  if (!remote->FileWrite(name, data, length)) return false;
  // -1 has every bit set, which stands for all platforms.
  remote->SetSyncPlatforms(name, -1);
  return true;
}
}  // namespace

STEAM_BUILTIN(steam_file_write) {
  StoreRemoteStorage* remote = Remote();
  if (!remote) return result.SetReal(-1);
  const char* name = Text(args, 0);
  const char* data = GetArgString(args, 1);
  const int32_t length = GetArgInt32(args, 2);
  // The game's length, but never past the text's own bytes.
  const int32_t available = args[1].Is(ValueKind::String) && args[1].str && data ? args[1].str->length : 0;
  // For a text of 4 bytes, a game length of 10 writes 4, a length of 2 writes 2, and -1 is refused
  // with 0. An argument that is not a string has 0 bytes available, so it writes an empty file.
  if (length < 0) return result.SetReal(0);
  result.SetReal(WriteCloudFile(remote, name, data ? data : "", std::min(length, available)) ? 1 : 0);
}

STEAM_BUILTIN(steam_file_write_file) {
  StoreRemoteStorage* remote = Remote();
  if (!remote) return result.SetReal(-1);
  const char* name = Text(args, 0);
  const char* local = Text(args, 1);
  std::string path;
  if (!Steam_FindLocalFile(local, &path)) {
    RunnerConsole.Output("Failed to find local file %s\n", local);
    return result.SetReal(0);
  }
  std::error_code ec;
  // This form reports failure through ec instead of throwing; size means nothing until ec has been
  // checked below.
  const auto size = std::filesystem::file_size(path, ec);
  std::ifstream in(path, std::ios::binary);
  if (ec || !in) {
    RunnerConsole.Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
    return result.SetReal(0);
  }
  // More than the whole quota cannot be written: not read either.
  if (size > uint64_t(kStoreCloudQuota)) return result.SetReal(0);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  result.SetReal(WriteCloudFile(remote, name, bytes.data(), int32_t(bytes.size())) ? 1 : 0);
}

STEAM_BUILTIN(steam_file_read) {
  StoreRemoteStorage* remote = Remote();
  if (!remote) return (void)Value_SetString(&result, "");
  const char* name = Text(args, 0);
  if (!remote->FileExists(name)) {
    RunnerConsole.Output("File read failed: file does not exist\n");
    return (void)Value_SetString(&result, "");
  }
  const int32_t size = remote->GetFileSize(name);
  // An empty file and a failed read look the same to the game: both give empty text.
  if (size <= 0) return (void)Value_SetString(&result, "");
  std::vector<char> bytes(static_cast<size_t>(size));
  // A short read is dropped whole, so the game never receives part of a file.
  if (remote->FileRead(name, bytes.data(), size) < size) return (void)Value_SetString(&result, "");
  // Whole, zero bytes and all.
  Value_SetStringBytes(&result, bytes.data(), bytes.size());
}

STEAM_BUILTIN(steam_file_delete) {
  StoreRemoteStorage* remote = Remote();
  result.SetReal(!remote ? -1 : remote->FileDelete(Text(args, 0)) ? 1 : 0);
}
STEAM_BUILTIN(steam_file_exists) {
  StoreRemoteStorage* remote = Remote();
  result.SetReal(!remote ? -1 : remote->FileExists(Text(args, 0)) ? 1 : 0);
}
STEAM_BUILTIN(steam_file_size) {
  StoreRemoteStorage* remote = Remote();
  result.SetReal(!remote ? -1 : remote->GetFileSize(Text(args, 0)));
}

STEAM_BUILTIN(steam_file_share) {
  StoreRemoteStorage* remote = Remote();
  if (!remote) return result.SetReal(-1);
  const char* name = Text(args, 0);
  if (!LoggedOn()) {
    RunnerConsole.Output("File share failed: must be logged on\n");
    return result.SetReal(0);
  }
  if (!remote->FileExists(name)) {
    RunnerConsole.Output("File share failed: \"%s\" does not exist, must write first\n", name);
    return result.SetReal(0);
  }
  RunnerConsole.Output("Uploading %s to cloud...\n", name);
  // Once Issue succeeds the handler owns itself. The 1 returned below means that the upload
  // started; its outcome goes to the console later.
  auto* handler = new CFileShareResultHandler(false);
  if (!handler->Issue(name)) {
    delete handler;
    RunnerConsole.Output("File share failed with error: %d\n", kStoreResultFail);
    return result.SetReal(0);
  }
  result.SetReal(1);
}

STEAM_BUILTIN(steam_publish_workshop_file) {
  StoreRemoteStorage* remote = Remote();
  if (!remote) return result.SetReal(-1);
  const char* file = Text(args, 0);
  const char* preview = Text(args, 1);
  // Refused before g_remote is touched, since a running publish still reads its names and texts
  // from there.
  if (g_remote.publishInProgress) {
    RunnerConsole.Output("Workshop publish already in progress...\n");
    return result.SetReal(0);
  }
  // Shares work on files already in the cloud, so a missing one stops the publish before any state
  // changes. An empty preview means there is none.
  for (const char* name : {file, preview}) {
    if (name == preview && !*preview) continue;
    if (!remote->FileExists(name)) {
      RunnerConsole.Output("Write file \"%s\" to remote storage first\n", name);
      return result.SetReal(0);
    }
  }
  if (!LoggedOn()) {
    RunnerConsole.Output("Workshop publish error - user must be logged on\n");
    return result.SetReal(0);
  }
  RunnerConsole.Output("workshop publish - uploading to cloud...\n");
  g_remote.publishInProgress = true;
  g_remote.shareFailed = false;
  g_remote.pendingShares = 0;
  // Copied into strings, because the publish call is made later, from a share's answer, when the
  // arguments may be gone.
  g_remote.file = file;
  g_remote.preview = preview;
  g_remote.title = Text(args, 2);
  g_remote.description = Text(args, 3);
  for (const char* name : {file, preview}) {
    if (name == preview && !*preview) continue;
    auto* handler = new CFileShareResultHandler(true);
    if (handler->Issue(name)) {
      ++g_remote.pendingShares;
    } else {
      delete handler;
      // If one share started and the other did not, the publish stays in progress until the
      // started one answers; ShareAnswered then sees this flag and stops without publishing.
      g_remote.shareFailed = true;
    }
  }
  // A share the client would not even start ends the publish at once.
  if (g_remote.pendingShares == 0) g_remote.publishInProgress = false;
  result.SetReal(1);
}
