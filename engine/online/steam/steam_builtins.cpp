// The store built-ins in their registration order.
#include "engine/online/steam/steam_builtins.h"

#include "engine/online/steam/steam.h"
#include "engine/online/steam/steam_leaderboards.h"
#include "engine/online/steam/steam_userstats.h"

namespace {

// The order of the whole set: the overlay and persona rows, steam_initialised, the cloud and
// file rows, the workshop publish, the screenshot rows, the logged-on test and the user's id,
// the languages, the rest of the overlay, the user's persona name, achievements and statistics,
// steam_stats_ready, leaderboards, the application and account ids, then the workshop items.
// The cloud, overlay, screenshot, user, language and workshop rows join at their places.
constexpr SteamBuiltinRow kRows[] = {
    {"steam_initialised", steam_initialised, 0},
    {"steam_set_achievement", steam_set_achievement, 1},
    {"steam_get_achievement", steam_get_achievement, 1},
    {"steam_clear_achievement", steam_clear_achievement, 1},
    {"steam_set_stat_int", steam_set_stat_int, 2},
    {"steam_set_stat_float", steam_set_stat_float, 2},
    {"steam_set_stat_avg_rate", steam_set_stat_avg_rate, 3},
    {"steam_get_stat_int", steam_get_stat_int, 1},
    {"steam_get_stat_float", steam_get_stat_float, 1},
    {"steam_get_stat_avg_rate", steam_get_stat_avg_rate, 1},
    {"steam_reset_all_stats", steam_reset_all_stats, 0},
    {"steam_reset_all_stats_achievements", steam_reset_all_stats_achievements, 0},
    {"steam_stats_ready", steam_stats_ready, 0},
    {"steam_create_leaderboard", steam_create_leaderboard, 3},
    {"steam_upload_score", steam_upload_score, 2},
    {"steam_upload_score_buffer", steam_upload_score_buffer, 3},
    {"steam_download_scores", steam_download_scores, 3},
    {"steam_download_scores_around_user", steam_download_scores_around_user, 3},
    {"steam_download_friends_scores", steam_download_friends_scores, 1},
};

}  // namespace

void RegisterSteamFunctions() {
  Steam_Init();
  for (const SteamBuiltinRow& row : kRows) Function_Add(row.name, row.handler, row.argumentCount, false);
}

const SteamBuiltinRow* Steam_BuiltinRows(int32_t* count) {
  *count = int32_t(sizeof kRows / sizeof kRows[0]);
  return kRows;
}
