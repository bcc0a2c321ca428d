// The user, persona names, the overlay and the languages.
#include "engine/online/steam/steam_friends.h"

#include <memory>

#include "engine/core/console.h"
#include "engine/core/function_table.h"
#include "engine/online/request_list.h"
#include "engine/online/steam/steam_callbacks.h"

namespace {

constexpr const char* kOverlayDialogs[] = {"Friends", "Community", "Players", "Settings", "OfficialGameGroup",
                                           "Achievements"};

class CSteamFriendsCallbacks {
 public:
  CSteamFriendsCallbacks() : overlay_(this, &CSteamFriendsCallbacks::OnOverlay) {}
  bool overlayActive = false;

 private:
  void OnOverlay(GameOverlayActivated_t* answer) {
    overlayActive = answer->active != 0;
    RunnerConsole.Output(overlayActive ? "Steam overlay now active\n" : "Steam overlay now inactive\n");
  }
  CCallback<CSteamFriendsCallbacks, GameOverlayActivated_t> overlay_;
};

std::unique_ptr<CSteamFriendsCallbacks> g_friendsCallbacks;

StoreFriends* Friends() { return Steam_Initialised() ? Steam_Context().friends : nullptr; }
StoreUser* User() { return Steam_Initialised() ? Steam_Context().user : nullptr; }
void SetText(Value& result, const char* text) { Value_SetString(&result, text ? text : ""); }

}  // namespace

void Steam_Friends_Init() { g_friendsCallbacks = std::make_unique<CSteamFriendsCallbacks>(); }
void Steam_Friends_Shutdown() { g_friendsCallbacks.reset(); }

STEAM_BUILTIN(steam_activate_overlay) {
  if (!Steam_Initialised()) return result.SetReal(-1);
  const int32_t index = GetArgInt32(args, 0);
  StoreFriends* friends = Friends();
  if (!friends || index < 0 || index > 5) return result.SetReal(0);
  friends->ActivateGameOverlay(kOverlayDialogs[index]);
  result.SetReal(1);
}
STEAM_BUILTIN(steam_is_overlay_enabled) {
  if (!Steam_Initialised()) return result.SetReal(-1);
  StoreUtils* utilities = Steam_Context().utilities;
  result.SetReal(utilities && utilities->IsOverlayEnabled() ? 1 : 0);
}
STEAM_BUILTIN(steam_is_overlay_activated) {
  if (!Steam_Initialised()) return result.SetReal(-1);
  result.SetReal(g_friendsCallbacks && g_friendsCallbacks->overlayActive ? 1 : 0);
}
STEAM_BUILTIN(steam_get_persona_name) {
  if (!Steam_Initialised()) return SetText(result, "");
  StoreFriends* friends = Friends();
  SetText(result, friends ? friends->GetPersonaName() : "Unknown");
}
STEAM_BUILTIN(steam_is_user_logged_on) {
  StoreUser* user = User();
  result.SetReal(!user ? -1 : user->BLoggedOn() ? 1 : 0);
}
STEAM_BUILTIN(steam_get_user_steam_id) {
  StoreUser* user = User();
  result = Value::MakeInt64(user ? int64_t(user->GetSteamID()) : -1);
}
STEAM_BUILTIN(steam_current_game_language) {
  StoreApps* apps = Steam_Initialised() ? Steam_Context().applications : nullptr;
  SetText(result, apps ? apps->GetCurrentGameLanguage() : "");
}
STEAM_BUILTIN(steam_available_languages) {
  StoreApps* apps = Steam_Initialised() ? Steam_Context().applications : nullptr;
  SetText(result, apps ? apps->GetAvailableGameLanguages() : "");
}
STEAM_BUILTIN(steam_activate_overlay_browser) {
  StoreFriends* friends = Friends();
  if (!friends) return result.SetReal(0);
  const char* url = GetArgString(args, 0);
  friends->ActivateGameOverlayToWebPage(url ? url : "");
  result.SetReal(1);
}
STEAM_BUILTIN(steam_activate_overlay_user) {
  StoreFriends* friends = Friends();
  if (!friends) return result.SetReal(0);
  const char* dialog = GetArgString(args, 0);
  friends->ActivateGameOverlayToUser(dialog ? dialog : "", uint64_t(GetArgInt64(args, 1)));
  result.SetReal(1);
}
STEAM_BUILTIN(steam_activate_overlay_store) {
  StoreFriends* friends = Friends();
  if (!friends) return result.SetReal(0);
  friends->ActivateGameOverlayToStore(uint32_t(GetArgInt32(args, 0)), 0);
  result.SetReal(1);
}
STEAM_BUILTIN(steam_get_user_persona_name) {
  StoreFriends* friends = Friends();
  if (!friends) return result.SetReal(0);
  const uint64_t id = uint64_t(GetArgInt64(args, 0));
  if (friends->RequestUserInformation(id, true)) {
    // Not known yet: the id is taken all the same, and no event follows for it.
    return result.SetReal(AsyncRequest_TakeId());
  }
  const char* name = friends->GetFriendPersonaName(id);
  const int32_t requestId = AsyncRequest_TakeId();
  SteamEventMap map = SteamEvent_Begin("user_persona_name");
  SteamEvent_AddReal(map, "id", requestId);
  SteamEvent_AddText(map, "persona_name", name ? name : "");
  SteamEvent_AddInt64(map, "steamid", int64_t(id));
  SteamEvent_Post(map);
  result.SetReal(requestId);
}
STEAM_BUILTIN(steam_get_app_id) {
  StoreUtils* utilities = Steam_Initialised() ? Steam_Context().utilities : nullptr;
  result.SetReal(utilities ? double(utilities->GetAppID()) : -1);
}
STEAM_BUILTIN(steam_get_user_account_id) {
  StoreUser* user = User();
  result.SetReal(user ? double(uint32_t(user->GetSteamID())) : -1);
}
