// The workshop: items the game creates and updates, subscriptions and their installed folders
// (which join the save whitelist), item details, downloads of shared files into the save area,
// and queries. What the client answers later ends in a Steam event whose "id" the built-in
// returned.
#pragma once

#include <string>

#include "engine/online/steam/steam_userstats.h"

void Steam_UGC_Init();
void Steam_UGC_Shutdown();
// Whether a destination name stays inside the save area: no absolute path, no "..", no link on
// the way.
bool Steam_UGC_DestinationInSaveArea(const char* name, std::string* path);

STEAM_BUILTIN(steam_ugc_create_item);
STEAM_BUILTIN(steam_ugc_start_item_update);
STEAM_BUILTIN(steam_ugc_set_item_title);
STEAM_BUILTIN(steam_ugc_set_item_description);
STEAM_BUILTIN(steam_ugc_set_item_visibility);
STEAM_BUILTIN(steam_ugc_set_item_tags);
STEAM_BUILTIN(steam_ugc_set_item_content);
STEAM_BUILTIN(steam_ugc_set_item_preview);
STEAM_BUILTIN(steam_ugc_submit_item_update);
STEAM_BUILTIN(steam_ugc_get_item_update_progress);
STEAM_BUILTIN(steam_ugc_subscribe_item);
STEAM_BUILTIN(steam_ugc_unsubscribe_item);
STEAM_BUILTIN(steam_ugc_num_subscribed_items);
STEAM_BUILTIN(steam_ugc_get_subscribed_items);
STEAM_BUILTIN(steam_ugc_get_item_install_info);
STEAM_BUILTIN(steam_ugc_get_item_update_info);
STEAM_BUILTIN(steam_ugc_request_item_details);
STEAM_BUILTIN(steam_ugc_download);
STEAM_BUILTIN(steam_ugc_create_query_user);
STEAM_BUILTIN(steam_ugc_create_query_user_ex);
STEAM_BUILTIN(steam_ugc_create_query_all);
STEAM_BUILTIN(steam_ugc_create_query_all_ex);
STEAM_BUILTIN(steam_ugc_query_set_cloud_filename_filter);
STEAM_BUILTIN(steam_ugc_query_set_match_any_tag);
STEAM_BUILTIN(steam_ugc_query_set_search_text);
STEAM_BUILTIN(steam_ugc_query_set_ranked_by_trend_days);
STEAM_BUILTIN(steam_ugc_query_add_required_tag);
STEAM_BUILTIN(steam_ugc_query_add_excluded_tag);
STEAM_BUILTIN(steam_ugc_query_set_return_long_description);
STEAM_BUILTIN(steam_ugc_query_set_return_total_only);
STEAM_BUILTIN(steam_ugc_query_set_allow_cached_response);
STEAM_BUILTIN(steam_ugc_send_query);
