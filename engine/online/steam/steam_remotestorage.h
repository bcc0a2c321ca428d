// Files in the user's store cloud, sharing one, and publishing a cloud file (with its preview)
// to the workshop the older way: the shares go first, the publish once every share is in.
#pragma once

#include <string>

#include "engine/online/steam/steam_userstats.h"

void Steam_RemoteStorage_Init();
void Steam_RemoteStorage_Shutdown();
bool Steam_PublishInProgress();
// A game file by name: the save side when it exists there, else the program's side; false when
// neither has it.
bool Steam_FindLocalFile(const char* name, std::string* path);

STEAM_BUILTIN(steam_is_cloud_enabled_for_app);
STEAM_BUILTIN(steam_is_cloud_enabled_for_account);
STEAM_BUILTIN(steam_file_persisted);
STEAM_BUILTIN(steam_get_quota_total);
STEAM_BUILTIN(steam_get_quota_free);
STEAM_BUILTIN(steam_file_write);
STEAM_BUILTIN(steam_file_write_file);
STEAM_BUILTIN(steam_file_read);
STEAM_BUILTIN(steam_file_delete);
STEAM_BUILTIN(steam_file_exists);
STEAM_BUILTIN(steam_file_size);
STEAM_BUILTIN(steam_file_share);
STEAM_BUILTIN(steam_publish_workshop_file);
