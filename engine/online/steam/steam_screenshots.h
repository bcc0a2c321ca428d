// Screenshots: the client asks for one (the screenshot-requested flag, read once), the game draws
// and saves it itself and hands the file over for the client's library.
#pragma once

#include "engine/online/steam/steam_userstats.h"

void Steam_Screenshots_Init();
void Steam_Screenshots_Shutdown();

STEAM_BUILTIN(steam_is_screenshot_requested);
STEAM_BUILTIN(steam_send_screenshot);
