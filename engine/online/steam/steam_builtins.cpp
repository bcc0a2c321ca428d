// The store built-ins in their registration order.
#include "engine/online/steam/steam_builtins.h"

#include "engine/online/steam/steam.h"
#include "engine/online/steam/steam_friends.h"
#include "engine/online/steam/steam_leaderboards.h"
#include "engine/online/steam/steam_remotestorage.h"
#include "engine/online/steam/steam_screenshots.h"
#include "engine/online/steam/steam_ugc.h"
#include "engine/online/steam/steam_userstats.h"

namespace {

// The order of the whole set: the overlay and persona rows, steam_initialised, the cloud and
// file rows, the workshop publish, the screenshot rows, the logged-on test and the user's id,
// the languages, the rest of the overlay, the user's persona name, achievements and statistics,
// steam_stats_ready, leaderboards, the application and account ids, then the workshop items and
// queries.
constexpr SteamBuiltinRow kRows[] = {
    {"steam_activate_overlay", steam_activate_overlay, 1},
    {"steam_is_overlay_enabled", steam_is_overlay_enabled, 0},
    {"steam_is_overlay_activated", steam_is_overlay_activated, 0},
    {"steam_get_persona_name", steam_get_persona_name, 0},
    {"steam_initialised", steam_initialised, 0},
    {"steam_is_cloud_enabled_for_app", steam_is_cloud_enabled_for_app, 0},
    {"steam_is_cloud_enabled_for_account", steam_is_cloud_enabled_for_account, 0},
    {"steam_file_persisted", steam_file_persisted, 1},
    {"steam_get_quota_total", steam_get_quota_total, 0},
    {"steam_get_quota_free", steam_get_quota_free, 0},
    {"steam_file_write", steam_file_write, 3},
    {"steam_file_write_file", steam_file_write_file, 2},
    {"steam_file_read", steam_file_read, 1},
    {"steam_file_delete", steam_file_delete, 1},
    {"steam_file_exists", steam_file_exists, 1},
    {"steam_file_size", steam_file_size, 1},
    {"steam_file_share", steam_file_share, 1},
    {"steam_publish_workshop_file", steam_publish_workshop_file, 4},
    {"steam_is_screenshot_requested", steam_is_screenshot_requested, 0},
    {"steam_send_screenshot", steam_send_screenshot, 3},
    {"steam_is_user_logged_on", steam_is_user_logged_on, 0},
    {"steam_get_user_steam_id", steam_get_user_steam_id, 0},
    {"steam_current_game_language", steam_current_game_language, 0},
    {"steam_available_languages", steam_available_languages, 0},
    {"steam_activate_overlay_browser", steam_activate_overlay_browser, 1},
    {"steam_activate_overlay_user", steam_activate_overlay_user, 2},
    {"steam_activate_overlay_store", steam_activate_overlay_store, 1},
    {"steam_get_user_persona_name", steam_get_user_persona_name, 1},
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
    {"steam_get_app_id", steam_get_app_id, 0},
    {"steam_get_user_account_id", steam_get_user_account_id, 0},
    {"steam_ugc_create_item", steam_ugc_create_item, 2},
    {"steam_ugc_start_item_update", steam_ugc_start_item_update, 2},
    {"steam_ugc_set_item_title", steam_ugc_set_item_title, 2},
    {"steam_ugc_set_item_description", steam_ugc_set_item_description, 2},
    {"steam_ugc_set_item_visibility", steam_ugc_set_item_visibility, 2},
    {"steam_ugc_set_item_tags", steam_ugc_set_item_tags, 2},
    {"steam_ugc_set_item_content", steam_ugc_set_item_content, 2},
    {"steam_ugc_set_item_preview", steam_ugc_set_item_preview, 2},
    {"steam_ugc_submit_item_update", steam_ugc_submit_item_update, 2},
    {"steam_ugc_get_item_update_progress", steam_ugc_get_item_update_progress, 2},
    {"steam_ugc_subscribe_item", steam_ugc_subscribe_item, 1},
    {"steam_ugc_unsubscribe_item", steam_ugc_unsubscribe_item, 1},
    {"steam_ugc_num_subscribed_items", steam_ugc_num_subscribed_items, 0},
    {"steam_ugc_get_subscribed_items", steam_ugc_get_subscribed_items, 1},
    {"steam_ugc_get_item_install_info", steam_ugc_get_item_install_info, 2},
    {"steam_ugc_get_item_update_info", steam_ugc_get_item_update_info, 2},
    {"steam_ugc_request_item_details", steam_ugc_request_item_details, 2},
    {"steam_ugc_download", steam_ugc_download, 2},
    {"steam_ugc_create_query_user", steam_ugc_create_query_user, 4},
    {"steam_ugc_create_query_user_ex", steam_ugc_create_query_user_ex, 7},
    {"steam_ugc_create_query_all", steam_ugc_create_query_all, 3},
    {"steam_ugc_create_query_all_ex", steam_ugc_create_query_all_ex, 5},
    {"steam_ugc_query_set_cloud_filename_filter", steam_ugc_query_set_cloud_filename_filter, 2},
    {"steam_ugc_query_set_match_any_tag", steam_ugc_query_set_match_any_tag, 2},
    {"steam_ugc_query_set_search_text", steam_ugc_query_set_search_text, 2},
    {"steam_ugc_query_set_ranked_by_trend_days", steam_ugc_query_set_ranked_by_trend_days, 2},
    {"steam_ugc_query_add_required_tag", steam_ugc_query_add_required_tag, 2},
    {"steam_ugc_query_add_excluded_tag", steam_ugc_query_add_excluded_tag, 2},
    {"steam_ugc_query_set_return_long_description", steam_ugc_query_set_return_long_description, 2},
    {"steam_ugc_query_set_return_total_only", steam_ugc_query_set_return_total_only, 2},
    {"steam_ugc_query_set_allow_cached_response", steam_ugc_query_set_allow_cached_response, 2},
    {"steam_ugc_send_query", steam_ugc_send_query, 1},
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
