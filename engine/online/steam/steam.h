// The store services' start-up, per-step pumping and shutdown: whether the game was started for
// the store, the id file beside the program, loading the client library (engine/host/store in
// this build) and resolving its exports, starting it, fetching its interfaces into one context,
// starting the service modules, and the initialised flag that every store built-in tests first.
#pragma once

#include <cstdint>

#include "engine/host/store/store_client.h"

// The exports, resolved by name; all null while no library is loaded.
struct SteamApiExports {
  bool (*Init)() = nullptr;
  bool (*InitSafe)() = nullptr;
  StoreClient* (*Client)() = nullptr;
  void (*RunCallbacks)() = nullptr;
  void (*Shutdown)() = nullptr;
  HSteamUser (*GetHSteamUser)() = nullptr;
  HSteamPipe (*GetHSteamPipe)() = nullptr;
  void (*RegisterCallback)(CCallbackBase* object, int callbackId) = nullptr;
  void (*UnregisterCallback)(CCallbackBase* object) = nullptr;
  void (*RegisterCallResult)(CCallbackBase* object, SteamAPICall_t call) = nullptr;
  void (*UnregisterCallResult)(CCallbackBase* object, SteamAPICall_t call) = nullptr;
};

// The client's interfaces by version, in the record's order; the ones this program only fetches
// stay untyped.
struct SteamInterfaceContext {
  StoreUser* user = nullptr;                // "SteamUser018"
  StoreFriends* friends = nullptr;          // "SteamFriends015"
  StoreUtils* utilities = nullptr;          // "SteamUtils007"
  void* matchmaking = nullptr;              // "SteamMatchMaking009"
  StoreUserStats* userStats = nullptr;      // "STEAMUSERSTATS_INTERFACE_VERSION011"
  StoreApps* applications = nullptr;           // "STEAMAPPS_INTERFACE_VERSION007"
  void* matchmakingServers = nullptr;       // "SteamMatchMakingServers002"
  void* networking = nullptr;               // "SteamNetworking005"
  StoreRemoteStorage* remoteStorage = nullptr;           // "STEAMREMOTESTORAGE_INTERFACE_VERSION013"
  StoreScreenshots* screenshots = nullptr;           // "STEAMSCREENSHOTS_INTERFACE_VERSION002"
  void* http = nullptr;                     // "STEAMHTTP_INTERFACE_VERSION002"
  void* unifiedMessages = nullptr;          // "STEAMUNIFIEDMESSAGES_INTERFACE_VERSION001"
  void* controller = nullptr;               // "SteamController003"
  StoreUGC* ugc = nullptr;                  // "STEAMUGC_INTERFACE_VERSION007"
  void* appList = nullptr;                  // "STEAMAPPLIST_INTERFACE_VERSION001"
  void* music = nullptr;                    // "STEAMMUSIC_INTERFACE_VERSION001"
  void* musicRemote = nullptr;              // "STEAMMUSICREMOTE_INTERFACE_VERSION001"
  void* htmlSurface = nullptr;              // "STEAMHTMLSURFACE_INTERFACE_VERSION_003"
  void* inventory = nullptr;                // "STEAMINVENTORY_INTERFACE_V001"
  void* video = nullptr;                    // "STEAMVIDEO_INTERFACE_V001"
};

// Called by RegisterSteamFunctions: decides from the header and the Steam flag, writes the id
// file, loads and starts; the outcome is Steam_Initialised().
void Steam_Init();
bool LoadSteamLib();
bool SteamAPI_Resolve();
bool _steamInit();
bool SteamInterfaces_Init(SteamInterfaceContext* context);
void Steam_WarningHook(int32_t severity, const char* text);
// Once per step inside the network step: the client's answers, then the deferred store.
void Steam_Process();
// The third step of the runner's shutdown.
void Steam_Shutdown();

bool Steam_Initialised();
bool Steam_InitFailed();
const SteamApiExports& Steam_Api();
const SteamInterfaceContext& Steam_Context();

// Test hooks: the folder the id file goes to in place of the program's (null: the program's),
// and everything back to a process that never started Steam.
void Steam_PinProgramFolder(const char* folder);
void Steam_ResetForTest();
