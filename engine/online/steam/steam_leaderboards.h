// Leaderboards by name: a table from the game's names to the client's handles, found (or made)
// the first time a name is used; uploads and downloads that come before the handle wait in a
// queue and go out when the find answers, or are dropped when it fails. Uploads answer with a
// "leaderboard_upload" event; a download is a record of the request list that its answer
// completes, delivered as a "leaderboard_download" event with the scores as JSON text.
#pragma once

#include <cstdint>
#include <string>

#include "engine/host/store/store_client.h"
#include "engine/online/steam/steam_userstats.h"

constexpr int32_t kLeaderboardMaxEntries = 100;
constexpr int32_t kLeaderboardMaxDetails = 64;
constexpr int32_t kLeaderboardMaxDetailBytes = 256;
constexpr size_t kLeaderboardMaxName = 128;
// A find that fails with I/O errors is asked again this many times, then taken as not found.
constexpr int32_t kLeaderboardFindRetries = 5;

struct LeaderboardDownloadResult {
  uint64_t handle;
  char name[kLeaderboardMaxName + 1];
  int32_t entryCount;
  LeaderboardEntry_t entries[kLeaderboardMaxEntries];
  struct {
    int32_t count;
    int32_t values[kLeaderboardMaxDetails];
  } details[kLeaderboardMaxEntries];
};

void Steam_Leaderboards_Init();
void Steam_Leaderboards_Free();
// A user name as a JSON string's contents: quote and backslash escaped, control bytes as \u00XX.
std::string Leaderboard_EscapeName(const char* name);
// Test hook: the upload ids count from 1 again.
void Steam_Leaderboards_ResetUploadIds();

STEAM_BUILTIN(steam_create_leaderboard);
STEAM_BUILTIN(steam_upload_score);
STEAM_BUILTIN(steam_upload_score_buffer);
STEAM_BUILTIN(steam_download_scores);
STEAM_BUILTIN(steam_download_scores_around_user);
STEAM_BUILTIN(steam_download_friends_scores);
