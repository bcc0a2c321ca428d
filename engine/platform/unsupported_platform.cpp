// Built-ins of services this platform does not have, one table per family.
#include "engine/platform/unsupported_platform.h"

#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/value.h"

namespace {

// What a row does to the call's result once its arguments have been read; ApplyOutcome is the only
// place the kinds are acted on, and a row whose argument check fails gets no outcome at all.
enum class Outcome : uint8_t {
  Zero,          // real 0
  MinusOne,      // real -1
  Untouched,     // the result is not written
  Text,          // the row's text
  NullText,      // a string without text
  KeepAsReal,    // the result becomes a real, keeping a real's value
  KeepAsString,  // the result becomes a string, keeping a string's value
  ZeroKeepKind,  // 0 written into the payload, the kind left as it was
};

// One built-in: reads names the arguments fetched through the getters, as pairs of a kind
// letter (i integer, t text, r real, s an advertising slot integer that must be 0 to 4) and an
// argument index, in the order they are read.
struct Row {
  const char* name;
  // The argument count handed to the registry with the handler; the handler itself goes by the
  // count the call actually gave.
  int32_t argc;
  // Passed through unchanged as the registered built-in's flag; every Row in this file sets it
  // false.
  bool flag;
  // Each index is one digit, so a row can name arguments 0 to 9 only; "i3i2t1t0" reads argument 3
  // and 2 as integers, then 1 and 0 as texts.
  const char* reads;
  Outcome outcome;
  const char* text;  // Text's result
  // Printed even when the argument check then fails, since RunRow writes it before reading
  // anything.
  const char* line;  // written to the main console first, when given
};

// Reported by the 's' check, which also stops the row before its outcome, so the result keeps what
// it held.
constexpr const char* kSlotError = "Illegal advertising slot number";

// The arguments of a row, as the getters read them. Only arguments the call gave are read.
bool ReadArguments(const char* reads, int argc, Value* args) {
  // The loop stops at the first incomplete pair, so a trailing lone letter is ignored.
  for (const char* p = reads; p[0] && p[1]; p += 2) {
    const int index = p[1] - '0';
    // Indexes are compared with the call's count, not the row's: "i1i0" called with one argument
    // reads only argument 0, and Kibo_DisableAds (count 0, "s0") checks a slot only when a call
    // passes one.
    if (index >= argc) continue;
    switch (p[0]) {
      // The fetched values are discarded; the getters are called for whatever checks and errors
      // they make of their own.
      case 'i': GetArgInt32(args, index); break;
      case 't': GetArgString(args, index); break;
      case 'r': GetArgReal(args, index); break;
      case 's':
        // The unsigned cast turns a negative number into a huge one, so one comparison rejects
        // both -1 and 5 and lets 0 to 4 through.
        if (uint32_t(GetArgInt32(args, index)) > 4) {
          ReportError(kSlotError, false);
          // False makes RunRow return before ApplyOutcome, so even a ZeroKeepKind row leaves the
          // result unwritten.
          return false;
        }
        break;
      // An unknown kind letter reads nothing and the walk goes on to the next pair.
      default: break;
    }
  }
  return true;
}

// Writes the result by the row's outcome; Text and NullText go through Value_SetString, the rest
// set the value directly.
void ApplyOutcome(const Row& row, Value& result) {
  switch (row.outcome) {
    case Outcome::Zero: result.SetReal(0.0); break;
    case Outcome::MinusOne: result.SetReal(-1.0); break;
    case Outcome::Untouched: break;
    case Outcome::Text: Value_SetString(&result, row.text); break;
    case Outcome::NullText: Value_SetString(&result, nullptr); break;
    // Used by the facebook permission rows: a real the caller left in the result survives,
    // anything else becomes real 0.
    case Outcome::KeepAsReal:
      // A value that holds no real has no payload a real could keep: it becomes 0.
      if (!result.Is(ValueKind::Real)) result.SetReal(0.0);
      break;
    case Outcome::KeepAsString:
      // A value that already holds a string is left as it is, text and all.
      if (!result.Is(ValueKind::String)) {
        // The old contents are dropped through SetUndefined first, then the payload and kind are
        // set by hand to a string whose pointer is null.
        result.SetUndefined();
        result.str = nullptr;
        result.kind = uint32_t(ValueKind::String);
      }
      break;
    case Outcome::ZeroKeepKind:
      // After this, any kind that holds no reference keeps its kind with a zero payload; a value
      // that needed release was first made undefined, so zero lands under that kind.
      if (result.NeedsRelease()) result.SetUndefined();  // no reference may be overwritten
      result.i64 = 0;
      break;
  }
}

// The order is fixed: console line, then the argument reads, then the outcome; a failed slot check
// cuts off only the last step.
void RunRow(const Row& row, Value& result, int argc, Value* args) {
  if (row.line) RunnerConsole.Output("%s", row.line);
  if (!ReadArguments(row.reads, argc, args)) return;
  ApplyOutcome(row, result);
}

// Each row gets its own handler instance, the table bound by reference as a template argument, so
// the handler finds its row without any lookup at call time; the two instance pointers are
// ignored.
template <const auto& Table, size_t I>
void RowHandler(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  RunRow(Table[I], result, argc, args);
}

// Expands the row indexes into one FlaggedBuiltin per row, carrying the row's name, count and flag
// with the row's own handler, all at compile time.
template <const auto& Table, size_t... I>
constexpr std::array<FlaggedBuiltin, sizeof...(I)> BuiltinsOf(std::index_sequence<I...>) {
  return {FlaggedBuiltin{Table[I].name, &RowHandler<Table, I>, Table[I].argc, Table[I].flag}...};
}
// Supplies the index sequence from the table's size so a table needs no separate count.
template <const auto& Table>
constexpr auto BuiltinsOf() {
  return BuiltinsOf<Table>(std::make_index_sequence<std::size(Table)>{});
}

// Short names so the tables stay one row per line.
constexpr Outcome Z = Outcome::Zero, M = Outcome::MinusOne, U = Outcome::Untouched;

// Social rows; the status row answers the text "IDLE", the permission rows keep a real result, and
// the rest answer 0 after reading their arguments.
constexpr Row kSocial[] = {
    {"facebook_init", 0, false, "", Z, nullptr, nullptr},
    {"facebook_login", 2, false, "i1i0", Z, nullptr, nullptr},
    {"facebook_status", 0, false, "", Outcome::Text, "IDLE", nullptr},
    {"facebook_graph_request", 4, false, "i3i2t1t0", Z, nullptr, nullptr},
    {"facebook_dialog", 3, false, "i2i1t0", Z, nullptr, nullptr},
    {"facebook_launch_offerwall", 1, false, "", Z, nullptr, nullptr},
    {"facebook_post_message", 7, false, "t6t5t4t3t2t1t0", Z, nullptr, nullptr},
    {"facebook_send_invite", 5, false, "i4t3t2t1t0", Z, nullptr, nullptr},
    {"facebook_user_id", 0, false, "", Outcome::Text, "", nullptr},
    {"facebook_accesstoken", 0, false, "", Outcome::Text, "", nullptr},
    {"facebook_logout", 0, false, "", Z, nullptr, nullptr},
    {"facebook_check_permission", 1, false, "", Outcome::KeepAsReal, nullptr, nullptr},
    {"facebook_request_read_permissions", 1, false, "", Outcome::KeepAsReal, nullptr, nullptr},
    {"facebook_request_publish_permissions", 1, false, "", Outcome::KeepAsReal, nullptr, nullptr},
};

// Phone tiles: the not-supported line for a correct call, else the row's own line.
struct TileRow {
  const char* name;
  int32_t argc;
  // Only 's' asks for a string; 'r' and any other letter than 'a' ask for a real, as TileHandler
  // picks the kind.
  char expects;  // 's' one string, 'r' one real, 'a' anything
  // The 'a' row has none, and TileHandler counts an 'a' call as correct, so that null is never
  // printed.
  const char* incorrect;
};
constexpr const char* kPhoneUnsupported = "Windows Phone functionality not supported on this platform\n";
// Row order here is the tiles' registration order inside the gathered list.
constexpr TileRow kTiles[] = {
    {"winphone_tile_title", 1, 's', "incorrect arguments to winphone_tile_title( title )\n"},
    {"winphone_tile_count", 1, 'r', "incorrect arguments to winphone_tile_count( count )\n"},
    {"winphone_tile_back_title", 1, 's', "incorrect arguments to winphone_tile_back_title( title )\n"},
    {"winphone_tile_back_content", 1, 's', "incorrect arguments to winphone_tile_back_content( content )\n"},
    {"winphone_tile_back_content_wide", 1, 's',
     "incorrect arguments to winphone_tile_back_content_wide( content )\n"},
    {"winphone_tile_front_image", 1, 's', "incorrect arguments to winphone_tile_front_image( filename )\n"},
    {"winphone_tile_front_image_small", 1, 's',
     "incorrect arguments to winphone_tile_front_image_small( filename )\n"},
    {"winphone_tile_front_image_wide", 1, 's',
     "incorrect arguments to winphone_tile_front_image_wide( filename )\n"},
    {"winphone_tile_back_image", 1, 's', "incorrect arguments to winphone_tile_back_image( filename )\n"},
    {"winphone_tile_back_image_wide", 1, 's',
     "incorrect arguments to winphone_tile_back_image_wide( filename )\n"},
    {"winphone_tile_background_color", 1, 'r',
     "incorrect arguments to winphone_tile_background_color( color )\n"},
    {"winphone_tile_background_colour", 1, 'r',
     "incorrect arguments to winphone_tile_background_color( color )\n"},
    {"winphone_tile_icon_image", 1, 's', "incorrect arguments to winphone_tile_icon_image( filename )\n"},
    {"winphone_tile_small_icon_image", 1, 's',
     "incorrect arguments to winphone_tile_small_icon_image( filename )\n"},
    {"winphone_tile_small_background_image", 1, 's',
     "incorrect arguments to winphone_tile_small_background_image( filename )\n"},
    {"winphone_tile_wide_content", 2, 'a', nullptr},
};

// A call is correct for 'a', or with exactly one argument of the wanted kind; argc is tested
// before args[0] is touched. winphone_tile_count("5") gives a string where a real is wanted, so
// the incorrect line is printed; either way the result is real 0.
template <size_t I>
void TileHandler(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  const TileRow& row = kTiles[I];
  const ValueKind wanted = row.expects == 's' ? ValueKind::String : ValueKind::Real;
  const bool correct = row.expects == 'a' || (argc == 1 && args[0].Is(wanted));
  RunnerConsole.Output("%s", correct ? kPhoneUnsupported : row.incorrect);
  result.SetReal(0.0);
}
template <size_t... I>
constexpr std::array<FlaggedBuiltin, sizeof...(I)> TileBuiltins(std::index_sequence<I...>) {
  // Tile handlers are registered with the flag false.
  return {FlaggedBuiltin{kTiles[I].name, &TileHandler<I>, kTiles[I].argc, false}...};
}

// Takes one to nine arguments; only the first one's kind is checked, the others are not looked at.
void F_TileCycleImages(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  // Written before the checks, so the result is real 0 on the error path too.
  result.SetReal(0.0);
  if (argc >= 1 && argc <= 9 && args[0].Is(ValueKind::String)) {
    RunnerConsole.Output("%s", kPhoneUnsupported);
    return;
  }
  RunnerConsole.Output(
      "incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to filename9 )\n");
  // Reported also when the count is right but the first argument is not a string.
  ReportError("Illegal argument count", false);
}

// Console platform services: every name answers -1 (flag 1).
struct ConsoleRow {
  const char* name;
  int32_t argc;
};
// Console and online service names; the array order is their registration order in both the
// gathered list and ConsoleServices_Builtins.
constexpr ConsoleRow kConsole[] = {
    {"ps4_share_screenshot_enable", 1}, {"ps4_share_video_enable", 1},
    {"xboxone_get_user_count", 0}, {"xboxone_get_user", 1}, {"xboxone_get_activating_user", 1},
    {"xboxone_user_is_active", 1}, {"xboxone_user_is_guest", 1}, {"xboxone_user_is_signed_in", 1},
    {"xboxone_user_is_remote", 1}, {"xboxone_gamedisplayname_for_user", 1},
    {"xboxone_appdisplayname_for_user", 1}, {"xboxone_user_id_for_user", 1}, {"xboxone_agegroup_for_user", 1},
    {"xboxone_gamerscore_for_user", 1}, {"xboxone_reputation_for_user", 1}, {"xboxone_user_for_pad", 1},
    {"xboxone_pad_count_for_user", 1}, {"xboxone_pad_for_user", 2}, {"xboxone_sponsor_for_user", 2},
    {"xboxone_show_account_picker", 2}, {"xboxone_sprite_add_from_gamerpicture", 4},
    {"xboxone_show_profile_card_for_user", 2}, {"xboxone_set_savedata_user", 1},
    {"xboxone_get_savedata_user", 0}, {"xboxone_get_file_error", 0}, {"xboxone_was_terminated", 0},
    {"xboxone_is_suspending", 0}, {"xboxone_is_constrained", 0}, {"xboxone_suspend", 0},
    {"xboxone_show_help", 1}, {"xboxone_check_privilege", 3}, {"xboxone_fire_event", -1},
    {"xboxone_get_stats_for_user", -1}, {"xboxone_stats_setup", 2}, {"xboxone_set_rich_presence", 3},
    {"xboxone_matchmaking_create", 4}, {"xboxone_matchmaking_find", 3}, {"xboxone_matchmaking_start", 1},
    {"xboxone_matchmaking_stop", 1}, {"xboxone_matchmaking_session_get_users", 1},
    {"xboxone_matchmaking_session_leave", 1}, {"xboxone_matchmaking_send_invites", 3},
    {"xboxone_matchmaking_set_joinable_session", 2}, {"xboxone_matchmaking_join_invite", 4},
    {"xboxone_chat_add_user_to_channel", 2}, {"xboxone_chat_remove_user_from_channel", 2},
    {"xboxone_chat_set_muted", 1}, {"xboxone_set_service_configuration_id", 1},
    {"xboxlive_get_user_count", 0}, {"xboxlive_get_user", 1}, {"xboxlive_get_activating_user", 1},
    {"xboxlive_user_is_active", 1}, {"xboxlive_user_is_guest", 1}, {"xboxlive_user_is_signed_in", 1},
    {"xboxlive_user_is_remote", 1}, {"xboxlive_gamedisplayname_for_user", 1},
    {"xboxlive_appdisplayname_for_user", 1}, {"xboxlive_user_id_for_user", 1},
    {"xboxlive_agegroup_for_user", 1}, {"xboxlive_gamerscore_for_user", 1},
    {"xboxlive_reputation_for_user", 1}, {"xboxlive_user_for_pad", 1}, {"xboxlive_pad_count_for_user", 1},
    {"xboxlive_pad_for_user", 2}, {"xboxlive_sponsor_for_user", 2}, {"xboxlive_show_account_picker", 2},
    {"xboxlive_sprite_add_from_gamerpicture", 4}, {"xboxlive_show_profile_card_for_user", 2},
    {"xboxlive_generate_player_session_id", 0}, {"xboxlive_set_savedata_user", 1},
    {"xboxlive_get_savedata_user", 0}, {"xboxlive_get_file_error", 0}, {"xboxlive_fire_event", -1},
    {"xboxlive_get_stats_for_user", -1}, {"xboxlive_stats_setup", 2}, {"xboxlive_set_rich_presence", 3},
    {"xboxlive_matchmaking_create", 4}, {"xboxlive_matchmaking_find", 3}, {"xboxlive_matchmaking_start", 1},
    {"xboxlive_matchmaking_stop", 1}, {"xboxlive_matchmaking_session_get_users", 1},
    {"xboxlive_matchmaking_session_leave", 1}, {"xboxlive_matchmaking_send_invites", 3},
    {"xboxlive_matchmaking_set_joinable_session", 2}, {"xboxlive_matchmaking_join_invite", 4},
    {"xboxlive_chat_add_user_to_channel", 2}, {"xboxlive_chat_remove_user_from_channel", 2},
    {"xboxlive_chat_set_muted", 2}, {"xboxlive_set_service_configuration_id", 1},
    {"uwp_was_terminated", 0}, {"uwp_is_suspending", 0}, {"uwp_is_constrained", 0}, {"uwp_suspend", 0},
    {"uwp_show_help", 1}, {"uwp_check_privilege", 3},
    {"psn_get_leaderboard_score_range", 4}, {"psn_default_user_name", 0}, {"psn_name_for_pad", 1},
    {"psn_unlock_trophy", 2}, {"psn_init_np_libs", 3}, {"psn_exit_np_libs", 0},
    {"psn_get_leaderboard_score", 2}, {"psn_post_leaderboard_score", 3}, {"psn_check_np_availability", 2},
    {"psn_tick_error_dialog", 0}, {"psn_get_friends_scores", 4}, {"psn_name_for_user", 1},
    {"psn_default_user", 0}, {"psn_user_for_pad", 1}, {"psn_np_commerce_dialog_open", 3},
    {"psn_np_commerce_dialog_tick", 0}, {"psn_set_content_restriction", 1}, {"psn_load_modules", 0},
    {"psn_content_restriction_add", 2}, {"psn_net_check", 1}, {"psn_setup_trophies", 0}, {"psn_tick", 0},
    {"psn_init_trophy", 1}, {"psn_np_status", 1},
    {"matchmaking_reset_create_params", 0}, {"matchmaking_add_create_param", 2},
    {"matchmaking_session_create", 2}, {"matchmaking_session_get_users", 1},
    {"matchmaking_session_get_owner", 1}, {"matchmaking_session_set_closed", 1},
    {"matchmaking_session_set_open", 1}, {"matchmaking_reset_find_params", 0},
    {"matchmaking_add_find_param", 3}, {"matchmaking_session_find", 0}, {"matchmaking_session_join", 1},
    {"matchmaking_session_leave", 1}, {"matchmaking_session_update", 1}, {"matchmaking_start", 2},
    {"matchmaking_stop", 0}, {"matchmaking_send_invites", 3}, {"matchmaking_tick_invites", 0},
    {"matchmaking_join_invite", 1},
};
// Shared by every console row: arguments are neither counted nor read, and the result is real -1.
void F_ConsoleService(Value& result, CInstance*, CInstance*, int, Value*) { result.SetReal(-1.0); }

void F_KiboEnableAds(Value& result, CInstance*, CInstance*, int argc, Value* args) {
  result.SetReal(0.0);
  // The result is already real 0 when the count or a kind is wrong, and the check stops at the
  // first argument that is not a real.
  if (argc != 5) return ReportError("Illegal argument count", false);
  for (int i = 0; i < 5; ++i)
    if (!args[i].Is(ValueKind::Real)) return ReportError("Illegal argument type", false);
}

// Advertising rows: 's' checks the slot number, Untouched rows leave the result as the caller had
// it, and the two display-size rows zero the payload while keeping its kind.
constexpr Row kAds[] = {
    {"ads_enable", 3, false, "i2i1i0", U, nullptr, nullptr},
    {"ads_disable", 1, false, "s0", U, nullptr, nullptr},
    {"Kibo_DisableAds", 0, false, "s0", U, nullptr, nullptr},
    {"ads_move", 3, false, "s2i1i0", U, nullptr, nullptr},
    {"ads_get_display_width", 1, false, "s0", Outcome::ZeroKeepKind, nullptr, nullptr},
    {"ads_get_display_height", 1, false, "s0", Outcome::ZeroKeepKind, nullptr, nullptr},
    {"ads_event", 1, false, "t0", U, nullptr, nullptr},
    {"ads_event_preload", 1, false, "t0", U, nullptr, nullptr},
    {"ads_setup", 2, false, "t0", U, nullptr, nullptr},
    {"ads_set_reward_callback", 1, false, "i0", U, nullptr, nullptr},
    {"ads_engagement_available", 1, false, "", Z, nullptr, nullptr},
    {"ads_engagement_active", 1, false, "", Z, nullptr, nullptr},
    {"ads_engagement_launch", 1, false, "", U, nullptr, nullptr},
    {"ads_interstitial_available", 0, false, "", Z, nullptr, nullptr},
    {"ads_interstitial_display", 0, false, "", Z, nullptr, nullptr},
    {"pocketchange_display_shop", 0, false, "", U, nullptr, nullptr},
    {"pocketchange_display_reward", 0, false, "", U, nullptr, nullptr},
    {"playhaven_add_notification_badge", 5, false, "t4i3i2i1i0", Z, nullptr, nullptr},
    {"playhaven_position_notification_badge", 4, false, "i3i2i1i0", Z, nullptr, nullptr},
    {"playhaven_hide_notification_badge", 0, false, "", Z, nullptr, nullptr},
    {"playhaven_update_notification_badge", 0, false, "", Z, nullptr, nullptr},
    {"clickable_add", 6, false, "", Z, nullptr, nullptr},
    {"clickable_add_ext", 8, false, "", Z, nullptr, nullptr},
    {"clickable_change", 4, false, "", Z, nullptr, nullptr},
    {"clickable_change_ext", 5, false, "", Z, nullptr, nullptr},
    {"clickable_delete", 1, false, "", Z, nullptr, nullptr},
    {"clickable_exists", 1, false, "", Z, nullptr, nullptr},
    {"clickable_set_style", 2, false, "", Z, nullptr, nullptr},
    {"shop_leave_rating", 4, false, "t3t2t1t0", U, nullptr, nullptr},
    {"Kibo_LeaveRating", 4, false, "t3t2t1t0", U, nullptr, nullptr},
};

// The first five rows keep a string result or replace anything else with a string that has no
// text.
constexpr Row kOther[] = {
    {"cairnsmithLogin", 2, false, "", Outcome::KeepAsString, nullptr, nullptr},
    {"cairnsmithSave", 2, false, "", Outcome::KeepAsString, nullptr, nullptr},
    {"cairnsmithLoad", 1, false, "", Outcome::KeepAsString, nullptr, nullptr},
    {"cairnsmithIsLoggedIn", 0, false, "", Outcome::KeepAsString, nullptr, nullptr},
    {"cairnsmithIsLoaded", 0, false, "", Outcome::KeepAsString, nullptr, nullptr},
    {"immersion_play_effect", 1, false, "i0", U, nullptr, nullptr},
    {"immersion_stop", 0, false, "", U, nullptr, nullptr},
    {"analytics_event", 1, false, "t0", U, nullptr, nullptr},
    {"os_powersave_enable", 1, false, "", Z, nullptr, nullptr},
    {"os_lock_orientation", 1, false, "i0", Z, nullptr, nullptr},
    {"extension_stubfunc_real", 0, false, "", Z, nullptr, nullptr},
    {"extension_stubfunc_string", 0, false, "", Outcome::NullText, nullptr, nullptr},
    {"Kibo_GetSessionKey", 0, false, "", Z, nullptr, nullptr},
    {"device_ios_get_imagename", 0, false, "", M, nullptr, nullptr},
    {"Kibo_SelectPicture", 0, false, "", M, nullptr, nullptr},
    {"device_ios_get_image", 0, false, "", M, nullptr, nullptr},
    {"Kibo_GetPictureSprite", 0, false, "", M, nullptr, nullptr},
};

// analytics_event_ext (name, then key and value pairs): every pair must be a string and a real.
void F_AnalyticsEventExt(Value&, CInstance*, CInstance*, int argc, Value* args) {
  // The result is never written by this handler; with no arguments nothing is read.
  if (argc < 1) return;
  GetArgString(args, 0);
  // A name alone, or a name with one extra argument, has no complete pair to check.
  if (argc < 3) return;
  // (argc - 1) / 2 pairs: with four arguments there is one pair (1, 2) and argument 3 is not
  // looked at.
  for (int pair = 0; pair < (argc - 1) / 2; ++pair) {
    const Value& key = args[1 + 2 * pair];
    const Value& value = args[2 + 2 * pair];
    if (!key.Is(ValueKind::String) || !value.Is(ValueKind::Real)) {
      // The first malformed pair ends the check; later pairs are not examined.
      ShowError("malformed analytics parameter must be string, number pair", false);
      return;
    }
  }
}

// Every Win8 row prints the same line, reads no arguments and answers real 0; these rows are
// registered through RegisterWin8Functions, not through the gathered list.
constexpr Row kWin8[] = {
#define WIN8(name, argc) {name, argc, false, "", Z, nullptr, "Windows8 functionality not supported\n"}
    WIN8("win8_livetile_tile_notification", 4), WIN8("win8_livetile_tile_clear", 0),
    WIN8("win8_livetile_badge_notification", 1), WIN8("win8_livetile_badge_clear", 0),
    WIN8("win8_livetile_queue_enable", 1), WIN8("win8_appbar_enable", 1), WIN8("win8_appbar_add_element", 6),
    WIN8("win8_appbar_remove_element", 1), WIN8("win8_share_image", 3), WIN8("win8_share_screenshot", 2),
    WIN8("win8_share_file", 3), WIN8("win8_share_url", 3), WIN8("win8_share_text", 3),
    WIN8("win8_settingscharm_add_entry", 2), WIN8("win8_settingscharm_add_html_entry", 3),
    WIN8("win8_settingscharm_add_xaml_entry", 4), WIN8("win8_settingscharm_set_xaml_property", 4),
    WIN8("win8_settingscharm_get_xaml_property", 3), WIN8("win8_settingscharm_remove_entry", 1),
    WIN8("win8_search_enable", 1), WIN8("win8_search_disable", 0), WIN8("win8_search_add_suggestions", 1),
    WIN8("win8_device_touchscreen_available", 0), WIN8("win8_secondarytile_pin", 8),
    WIN8("win8_secondarytile_delete", 1), WIN8("win8_secondarytile_badge_notification", 2),
    WIN8("win8_livetile_notification_begin", 1), WIN8("win8_livetile_notification_secondary_begin", 2),
    WIN8("win8_livetile_notification_expiry", 1), WIN8("win8_livetile_notification_tag", 1),
    WIN8("win8_livetile_notification_text_add", 1), WIN8("win8_livetile_notification_image_add", 1),
    WIN8("win8_livetile_notification_end", 0),
#undef WIN8
};

// Only the first push row prints a line; the other three answer real -1 silently.
constexpr Row kPush[] = {
    {"push_local_notification", 4, false, "", Z, nullptr,
     "Push notification functionality not supported on this platform\n"},
    {"push_get_first_local_notification", 1, false, "", M, nullptr, nullptr},
    {"push_get_next_local_notification", 1, false, "", M, nullptr, nullptr},
    {"push_cancel_local_notification", 1, false, "", M, nullptr, nullptr},
};

template <size_t... I>
constexpr std::array<FlaggedBuiltin, sizeof...(I)> ConsoleBuiltins(std::index_sequence<I...>) {
  // One shared handler, and the flag set true for each console row, unlike the other tables.
  return {FlaggedBuiltin{kConsole[I].name, F_ConsoleService, kConsole[I].argc, true}...};
}

// Each table's built-ins are fixed arrays made at compile time; the spans returned below view them
// directly.
constexpr auto kSocialBuiltins = BuiltinsOf<kSocial>();
constexpr auto kTileBuiltins = TileBuiltins(std::make_index_sequence<std::size(kTiles)>{});
constexpr auto kConsoleBuiltins = ConsoleBuiltins(std::make_index_sequence<std::size(kConsole)>{});
constexpr auto kAdsBuiltins = BuiltinsOf<kAds>();
constexpr auto kOtherBuiltins = BuiltinsOf<kOther>();
constexpr auto kWin8Builtins = BuiltinsOf<kWin8>();
constexpr auto kPushBuiltins = BuiltinsOf<kPush>();

// The category's rows in registration order, gathered once.
std::vector<FlaggedBuiltin> Gathered() {
  // Order: social rows, tiles, cycle images, console services, Kibo_EnableAds, advertising rows,
  // then the remaining rows; Win8 and push rows are left out and registered by their own
  // functions.
  std::vector<FlaggedBuiltin> all;
  all.insert(all.end(), kSocialBuiltins.begin(), kSocialBuiltins.end());
  all.insert(all.end(), kTileBuiltins.begin(), kTileBuiltins.end());
  // Registered with a count of -1; the handler checks the count itself.
  all.push_back(FlaggedBuiltin{"winphone_tile_cycle_images", F_TileCycleImages, -1, false});
  all.insert(all.end(), kConsoleBuiltins.begin(), kConsoleBuiltins.end());
  all.push_back(FlaggedBuiltin{"Kibo_EnableAds", F_KiboEnableAds, 5, false});
  all.insert(all.end(), kAdsBuiltins.begin(), kAdsBuiltins.end());
  for (const FlaggedBuiltin& b : kOtherBuiltins) {
    all.push_back(b);
    // analytics_event_ext is placed directly after analytics_event, keeping the two next to each
    // other in registration order.
    if (std::strcmp(b.name, "analytics_event") == 0)
      all.push_back(FlaggedBuiltin{"analytics_event_ext", F_AnalyticsEventExt, -1, false});
  }
  return all;
}

}  // namespace

std::span<const FlaggedBuiltin> UnsupportedPlatform_Builtins() {
  // Built once on the first call; the static vector outlives every span handed out from it.
  static const std::vector<FlaggedBuiltin> all = Gathered();
  return all;
}
// These three views rest on the compile-time arrays, so they are valid for the whole run.
std::span<const FlaggedBuiltin> Win8_Builtins() { return kWin8Builtins; }
std::span<const FlaggedBuiltin> Push_Builtins() { return kPushBuiltins; }
// The console rows are also in the gathered list, so this view and UnsupportedPlatform_Builtins
// share those entries.
std::span<const FlaggedBuiltin> ConsoleServices_Builtins() { return kConsoleBuiltins; }

// Adds every Win8 row in table order.
void RegisterWin8Functions() { FlaggedBuiltin_AddAll(Win8_Builtins()); }

void InitPushFunctions() {
  // The message goes out before the push rows are added.
  RunnerConsole.Output("InitPushFunctions...");
  FlaggedBuiltin_AddAll(Push_Builtins());
}

// No push notifications exist on this platform, so there is nothing to process each time it is
// called.
void PushNotifications_Process() {}
