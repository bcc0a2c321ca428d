// The user, their friends' names, the overlay and the game's languages: single calls to the
// client, and the overlay-active flag that the overlay notice keeps.
#pragma once

#include "engine/online/steam/steam_userstats.h"

void Steam_Friends_Init();
void Steam_Friends_Shutdown();

STEAM_BUILTIN(steam_activate_overlay);
STEAM_BUILTIN(steam_is_overlay_enabled);
STEAM_BUILTIN(steam_is_overlay_activated);
STEAM_BUILTIN(steam_get_persona_name);
STEAM_BUILTIN(steam_is_user_logged_on);
STEAM_BUILTIN(steam_get_user_steam_id);
STEAM_BUILTIN(steam_current_game_language);
STEAM_BUILTIN(steam_available_languages);
STEAM_BUILTIN(steam_activate_overlay_browser);
STEAM_BUILTIN(steam_activate_overlay_user);
STEAM_BUILTIN(steam_activate_overlay_store);
STEAM_BUILTIN(steam_get_user_persona_name);
STEAM_BUILTIN(steam_get_app_id);
STEAM_BUILTIN(steam_get_user_account_id);
