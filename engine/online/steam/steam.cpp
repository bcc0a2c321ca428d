// Start-up, per-step pumping and shutdown of the store services.
#include "engine/online/steam/steam.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/console.h"
#include "engine/core/seams/world_services.h"
#include "engine/online/steam/steam_friends.h"
#include "engine/online/steam/steam_remotestorage.h"
#include "engine/online/steam/steam_screenshots.h"
#include "engine/online/steam/steam_ugc.h"
#include "engine/online/steam/steam_userstats.h"

namespace {

constexpr size_t kMaxIdFilePath = 1023;

struct SteamState {
  bool g_bSteamInitialised = false;
  bool g_bSteamInitFailed = false;
  const char* g_steamInitError = "";
  bool libraryLoaded = false;
  SteamApiExports api;
  SteamInterfaceContext context;
  bool folderPinned = false;
  std::string pinnedFolder;
};
SteamState g_steam;

// Replaces the id file whole: a reader never sees it half written.
bool WriteIdFile(const std::string& path, int32_t appId) {
  std::string temporary = path + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return false;
  fchmod(fd, 0644);  // readable as a file written the usual way
  char digits[16];
  const int length = std::snprintf(digits, sizeof digits, "%d", appId);
  bool ok = write(fd, digits, size_t(length)) == length;
  ok = close(fd) == 0 && ok;
  ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temporary.c_str());
  return ok;
}

template <typename F>
bool ResolveOne(const char* name, F* slot) {
  void* address = StoreLibrary_FindExport(name);
  if (!address) {
    RunnerConsole.Output("ERROR: Failed to find function %s error %d\n", name, ENOENT);
    return false;
  }
  *slot = reinterpret_cast<F>(address);
  return true;
}

void UnloadLibrary() {
  if (!g_steam.libraryLoaded) return;
  StoreLibrary_Unload();
  g_steam.libraryLoaded = false;
  g_steam.api = SteamApiExports{};
  g_steam.context = SteamInterfaceContext{};
}

}  // namespace

void Steam_Init() {
  if (g_steam.g_bSteamInitialised || g_steam.g_bSteamInitFailed) {
    RunnerConsole.Output("Steam already initialised\n");
    return;
  }
  const SteamStartInfo start = WorldService().Steam_StartInfo();
  // Only a game started for the store talks to its client.
  if (start.appId == 0 || !start.steamFlag) return;
  const uint32_t appId = start.appId < 0 ? uint32_t(-int64_t(start.appId)) : uint32_t(start.appId);
  if (start.appId < 0) {
    RunnerConsole.Output("Steam being initialised with appId %" PRIu32 "\n", appId);
  } else {
    const std::string folder = g_steam.folderPinned ? g_steam.pinnedFolder : start.programFolder;
    const std::string path = folder + "/steam_appid.txt";
    RunnerConsole.Output("steamfile:%s\n", path.c_str());
    if (path.size() > kMaxIdFilePath || !WriteIdFile(path, start.appId))
      RunnerConsole.Output("Failed to open %s\n", path.c_str());
  }
  StoreClient_LaunchFor(appId);

  RunnerConsole.Output("Steam_Init\n");
  bool started = false;
  if (!LoadSteamLib()) {
    RunnerConsole.Output("Failed LoadSteamLib() call: %s\n", g_steam.g_steamInitError);
  } else {
    started = _steamInit();
    RunnerConsole.Output("Steam_Init\n");
    if (started) {
      RunnerConsole.Output("LoadSteamLib and _steamInit both ok\n");
      return;
    }
  }
  g_steam.g_bSteamInitFailed = true;
  if (*g_steam.g_steamInitError) RunnerConsole.Output("SteamInit failed: %s\n", g_steam.g_steamInitError);
  else RunnerConsole.Output("SteamInit failed with no msg\n");
  UnloadLibrary();
}

bool LoadSteamLib() {
  int error = 0;
  if (!StoreLibrary_Load(&error)) {
    RunnerConsole.Output("ERROR: Failed to load steam_api.dll error %d\n", error);
    g_steam.g_steamInitError = "Error loading steam_api.dll";
    return false;
  }
  g_steam.libraryLoaded = true;
  const bool resolved = SteamAPI_Resolve();
  if (!resolved) g_steam.g_steamInitError = "Failed to find steam api functions";
  return resolved;
}

bool SteamAPI_Resolve() {
  SteamApiExports& api = g_steam.api;
  bool ok = true;
  // Every export is looked up, so that each missing one is named.
  ok = ResolveOne("SteamAPI_Init", &api.Init) && ok;
  ok = ResolveOne("SteamAPI_InitSafe", &api.InitSafe) && ok;
  ok = ResolveOne("SteamClient", &api.Client) && ok;
  ok = ResolveOne("SteamAPI_RunCallbacks", &api.RunCallbacks) && ok;
  ok = ResolveOne("SteamAPI_Shutdown", &api.Shutdown) && ok;
  ok = ResolveOne("SteamAPI_GetHSteamUser", &api.GetHSteamUser) && ok;
  ok = ResolveOne("SteamAPI_GetHSteamPipe", &api.GetHSteamPipe) && ok;
  ok = ResolveOne("SteamAPI_RegisterCallback", &api.RegisterCallback) && ok;
  ok = ResolveOne("SteamAPI_UnregisterCallback", &api.UnregisterCallback) && ok;
  ok = ResolveOne("SteamAPI_RegisterCallResult", &api.RegisterCallResult) && ok;
  ok = ResolveOne("SteamAPI_UnregisterCallResult", &api.UnregisterCallResult) && ok;
  if (!ok) g_steam.api = SteamApiExports{};
  return ok;
}

bool SteamInterfaces_Init(SteamInterfaceContext* c) {
  StoreClient* client = g_steam.api.Client();
  if (!client) return false;
  const HSteamUser user = g_steam.api.GetHSteamUser();
  const HSteamPipe pipe = g_steam.api.GetHSteamPipe();
  auto fetch = [&](const char* version) { return client->GetInterface(user, pipe, version); };
  if (!(c->user = static_cast<StoreUser*>(fetch("SteamUser018")))) return false;
  if (!(c->friends = static_cast<StoreFriends*>(fetch("SteamFriends015")))) return false;
  if (!(c->utilities = static_cast<StoreUtils*>(client->GetUtilsInterface(pipe, "SteamUtils007")))) return false;
  if (!(c->matchmaking = fetch("SteamMatchMaking009"))) return false;
  if (!(c->matchmakingServers = fetch("SteamMatchMakingServers002"))) return false;
  if (!(c->userStats = static_cast<StoreUserStats*>(fetch("STEAMUSERSTATS_INTERFACE_VERSION011")))) return false;
  if (!(c->applications = static_cast<StoreApps*>(fetch("STEAMAPPS_INTERFACE_VERSION007")))) return false;
  if (!(c->networking = fetch("SteamNetworking005"))) return false;
  if (!(c->remoteStorage = static_cast<StoreRemoteStorage*>(fetch("STEAMREMOTESTORAGE_INTERFACE_VERSION013"))))
    return false;
  if (!(c->screenshots = static_cast<StoreScreenshots*>(fetch("STEAMSCREENSHOTS_INTERFACE_VERSION002")))) return false;
  if (!(c->http = fetch("STEAMHTTP_INTERFACE_VERSION002"))) return false;
  if (!(c->unifiedMessages = fetch("STEAMUNIFIEDMESSAGES_INTERFACE_VERSION001"))) return false;
  if (!(c->controller = fetch("SteamController003"))) return false;
  if (!(c->ugc = static_cast<StoreUGC*>(fetch("STEAMUGC_INTERFACE_VERSION007")))) return false;
  if (!(c->appList = fetch("STEAMAPPLIST_INTERFACE_VERSION001"))) return false;
  if (!(c->music = fetch("STEAMMUSIC_INTERFACE_VERSION001"))) return false;
  if (!(c->musicRemote = fetch("STEAMMUSICREMOTE_INTERFACE_VERSION001"))) return false;
  if (!(c->htmlSurface = fetch("STEAMHTMLSURFACE_INTERFACE_VERSION_003"))) return false;
  if (!(c->inventory = fetch("STEAMINVENTORY_INTERFACE_V001"))) return false;
  return (c->video = fetch("STEAMVIDEO_INTERFACE_V001")) != nullptr;
}

bool _steamInit() {
  RunnerConsole.Output("Steam - SteamAPI_InitSafe\n");
  if (!g_steam.api.InitSafe()) {
    RunnerConsole.Output("SteamAPI_InitSafe() failed\n");
    g_steam.g_steamInitError = "Steam must be running to play this game (SteamAPI_InitSafe() failed)";
    return false;
  }
  g_steam.context = SteamInterfaceContext{};
  SteamInterfaces_Init(&g_steam.context);
  RunnerConsole.Output("Steam - SteamClient()->SetWarningMessageHook()\n");
  if (StoreClient* client = g_steam.api.Client()) client->SetWarningMessageHook(Steam_WarningHook);
  RunnerConsole.Output("Steam - Steam_UserStats_Init()\n");
  Steam_UserStats_Init();
  RunnerConsole.Output("Steam - Steam_RemoteStorage_Init()\n");
  Steam_RemoteStorage_Init();
  RunnerConsole.Output("Steam - Steam_Screenshots_Init()\n");
  Steam_Screenshots_Init();
  RunnerConsole.Output("Steam - Steam_Friends_Init()\n");
  Steam_Friends_Init();
  RunnerConsole.Output("Steam - Steam_UGC_Init()\n");
  Steam_UGC_Init();
  g_steam.g_bSteamInitialised = true;
  RunnerConsole.Output("g_bSteamInitialised being set to true");
  return true;
}

void Steam_WarningHook(int32_t, const char* text) {
  if (text) RunnerConsole.Output("%s", text);
}

void Steam_Process() {
  if (!g_steam.g_bSteamInitialised) return;
  g_steam.api.RunCallbacks();
  Steam_UserStats_DeferredStore();
}

void Steam_Shutdown() {
  if (!g_steam.g_bSteamInitialised) return;
  RunnerConsole.Output("Steam_Shutdown\n");
  Steam_UserStats_Shutdown();
  Steam_RemoteStorage_Shutdown();
  Steam_Screenshots_Shutdown();
  Steam_Friends_Shutdown();
  Steam_UGC_Shutdown();
  g_steam.api.Shutdown();
  g_steam.g_bSteamInitialised = false;
  UnloadLibrary();
}

bool Steam_Initialised() { return g_steam.g_bSteamInitialised; }
bool Steam_InitFailed() { return g_steam.g_bSteamInitFailed; }
const SteamApiExports& Steam_Api() { return g_steam.api; }
const SteamInterfaceContext& Steam_Context() { return g_steam.context; }

void Steam_PinProgramFolder(const char* folder) {
  g_steam.folderPinned = folder != nullptr;
  g_steam.pinnedFolder = folder ? folder : "";
}

void Steam_ResetForTest() {
  Steam_Shutdown();
  UnloadLibrary();
  g_steam = SteamState{};
}
