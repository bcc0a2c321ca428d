// Named constants: two parallel arrays of names and values searched from the newest entry back.
#include "engine/core/constants.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "engine/core/math_builtins.h"
#include "engine/core/memory_manager.h"
#include "engine/core/seams/audio_services.h"
#include "engine/core/seams/platform_services.h"
#include "engine/core/seams/render_services.h"
#include "engine/core/seams/resource_services.h"
#include "engine/core/seams/world_services.h"
#include "engine/core/text.h"

namespace {

// Bounds the message that Constant_Define shows for an invalid name, terminator included.
constexpr size_t kMessageSize = 1024;

// One row of the compile-time table. The name points at a string literal, which must not reach
// MemoryManager::Free; Constant_Add duplicates it, so the rows in the live table can be released
// like any others.
struct BuiltinConstant {
  const char* name;
  double value;
};

// In the order they are added (colours are blue-green-red).
constexpr BuiltinConstant kBuiltinConstants[] = {
    // Instance selectors, truth values and pi
    {"self", -1}, {"other", -2}, {"all", -3}, {"noone", -4}, {"global", -5}, {"local", -7}, {"true", 1},
    {"false", 0}, {"pi", kPiSingle},
    // Primitive kinds
    {"pr_pointlist", 1}, {"pr_linelist", 2}, {"pr_linestrip", 3}, {"pr_trianglelist", 4}, {"pr_trianglestrip", 5},
    {"pr_trianglefan", 6},
    // Colours (blue-green-red)
    {"c_aqua", 16776960}, {"c_black", 0}, {"c_blue", 16711680}, {"c_dkgray", 4210752}, {"c_fuchsia", 16711935},
    {"c_gray", 8421504}, {"c_green", 32768}, {"c_lime", 65280}, {"c_ltgray", 12632256}, {"c_maroon", 128},
    {"c_navy", 8388608}, {"c_olive", 32896}, {"c_purple", 8388736}, {"c_red", 255}, {"c_silver", 12632256},
    {"c_teal", 8421376}, {"c_white", 16777215}, {"c_yellow", 65535}, {"c_orange", 4235519},
    // Blend modes and blend factors
    {"bm_normal", 0}, {"bm_add", 1}, {"bm_max", 2}, {"bm_subtract", 3}, {"bm_zero", 1}, {"bm_one", 2},
    {"bm_src_color", 3}, {"bm_src_colour", 3}, {"bm_inv_src_color", 4}, {"bm_inv_src_colour", 4},
    {"bm_src_alpha", 5}, {"bm_inv_src_alpha", 6}, {"bm_dest_alpha", 7}, {"bm_inv_dest_alpha", 8},
    {"bm_dest_color", 9}, {"bm_dest_colour", 9}, {"bm_inv_dest_colour", 10}, {"bm_src_alpha_sat", 11},
    // Sound effect flags
    {"se_none", 0}, {"se_chorus", 1}, {"se_echo", 2}, {"se_flanger", 4}, {"se_gargle", 8}, {"se_reverb", 16},
    {"se_compressor", 32}, {"se_equalizer", 64},
    // Text alignment
    {"fa_left", 0}, {"fa_center", 1}, {"fa_right", 2}, {"fa_top", 0}, {"fa_middle", 1}, {"fa_bottom", 2},
    // Mouse buttons
    {"mb_any", -1}, {"mb_none", 0}, {"mb_left", 1}, {"mb_right", 2}, {"mb_middle", 3},
    // Virtual keys
    {"vk_nokey", 0}, {"vk_anykey", 1}, {"vk_enter", 13}, {"vk_return", 13}, {"vk_shift", 16}, {"vk_control", 17},
    {"vk_alt", 18}, {"vk_escape", 27}, {"vk_space", 32}, {"vk_backspace", 8}, {"vk_tab", 9}, {"vk_pause", 19},
    {"vk_printscreen", 44}, {"vk_left", 37}, {"vk_right", 39}, {"vk_up", 38}, {"vk_down", 40}, {"vk_home", 36},
    {"vk_end", 35}, {"vk_delete", 46}, {"vk_insert", 45}, {"vk_pageup", 33}, {"vk_pagedown", 34}, {"vk_f1", 112},
    {"vk_f2", 113}, {"vk_f3", 114}, {"vk_f4", 115}, {"vk_f5", 116}, {"vk_f6", 117}, {"vk_f7", 118}, {"vk_f8", 119},
    {"vk_f9", 120}, {"vk_f10", 121}, {"vk_f11", 122}, {"vk_f12", 123}, {"vk_numpad0", 96}, {"vk_numpad1", 97},
    {"vk_numpad2", 98}, {"vk_numpad3", 99}, {"vk_numpad4", 100}, {"vk_numpad5", 101}, {"vk_numpad6", 102},
    {"vk_numpad7", 103}, {"vk_numpad8", 104}, {"vk_numpad9", 105}, {"vk_divide", 111}, {"vk_multiply", 106},
    {"vk_subtract", 109}, {"vk_add", 107}, {"vk_decimal", 110}, {"vk_lshift", 160}, {"vk_lcontrol", 162},
    {"vk_lalt", 164}, {"vk_rshift", 161}, {"vk_rcontrol", 163}, {"vk_ralt", 165},
    // Gamepad buttons and axes
    {"gp_face1", 32769}, {"gp_face2", 32770}, {"gp_face3", 32771}, {"gp_face4", 32772}, {"gp_shoulderl", 32773},
    {"gp_shoulderr", 32774}, {"gp_shoulderlb", 32775}, {"gp_shoulderrb", 32776}, {"gp_select", 32777},
    {"gp_start", 32778}, {"gp_stickl", 32779}, {"gp_stickr", 32780}, {"gp_padu", 32781}, {"gp_padd", 32782},
    {"gp_padl", 32783}, {"gp_padr", 32784}, {"gp_axislh", 32785}, {"gp_axislv", 32786}, {"gp_axisrh", 32787},
    {"gp_axisrv", 32788},
    // Event types and event numbers
    {"ev_create", 0}, {"ev_destroy", 1}, {"ev_step", 3}, {"ev_alarm", 2}, {"ev_keyboard", 5}, {"ev_mouse", 6},
    {"ev_collision", 4}, {"ev_other", 7}, {"ev_draw", 8}, {"ev_keypress", 9}, {"ev_keyrelease", 10},
    {"ev_left_button", 0}, {"ev_right_button", 1}, {"ev_middle_button", 2}, {"ev_no_button", 3},
    {"ev_left_press", 4}, {"ev_right_press", 5}, {"ev_middle_press", 6}, {"ev_left_release", 7},
    {"ev_right_release", 8}, {"ev_middle_release", 9}, {"ev_mouse_enter", 10}, {"ev_mouse_leave", 11},
    {"ev_global_press", 12}, {"ev_global_release", 13}, {"ev_joystick1_left", 16}, {"ev_joystick1_right", 17},
    {"ev_joystick1_up", 18}, {"ev_joystick1_down", 19}, {"ev_joystick1_button1", 21}, {"ev_joystick1_button2", 22},
    {"ev_joystick1_button3", 23}, {"ev_joystick1_button4", 24}, {"ev_joystick1_button5", 25},
    {"ev_joystick1_button6", 26}, {"ev_joystick1_button7", 27}, {"ev_joystick1_button8", 28},
    {"ev_joystick2_left", 31}, {"ev_joystick2_right", 32}, {"ev_joystick2_up", 33}, {"ev_joystick2_down", 34},
    {"ev_joystick2_button1", 36}, {"ev_joystick2_button2", 37}, {"ev_joystick2_button3", 38},
    {"ev_joystick2_button4", 39}, {"ev_joystick2_button5", 40}, {"ev_joystick2_button6", 41},
    {"ev_joystick2_button7", 42}, {"ev_joystick2_button8", 43}, {"ev_global_left_button", 50},
    {"ev_global_right_button", 51}, {"ev_global_middle_button", 52}, {"ev_global_left_press", 53},
    {"ev_global_right_press", 54}, {"ev_global_middle_press", 55}, {"ev_global_left_release", 56},
    {"ev_global_right_release", 57}, {"ev_global_middle_release", 58}, {"ev_mouse_wheel_up", 60},
    {"ev_mouse_wheel_down", 61}, {"ev_outside", 0}, {"ev_boundary", 1}, {"ev_game_start", 2}, {"ev_game_end", 3},
    {"ev_room_start", 4}, {"ev_room_end", 5}, {"ev_no_more_lives", 6}, {"ev_animation_end", 7},
    {"ev_end_of_path", 8}, {"ev_no_more_health", 9}, {"ev_user0", 10}, {"ev_user1", 11}, {"ev_user2", 12},
    {"ev_user3", 13}, {"ev_user4", 14}, {"ev_user5", 15}, {"ev_user6", 16}, {"ev_user7", 17}, {"ev_user8", 18},
    {"ev_user9", 19}, {"ev_user10", 20}, {"ev_user11", 21}, {"ev_user12", 22}, {"ev_user13", 23}, {"ev_user14", 24},
    {"ev_user15", 25}, {"ev_close_button", 30}, {"ev_step_normal", 0}, {"ev_step_begin", 1}, {"ev_step_end", 2},
    {"ev_gui", 64},
    // Extension argument kinds
    {"ty_real", 0}, {"ty_string", 1},
    // Extension calling conventions
    {"dll_cdecl", 0}, {"dll_stdcall", 1},
    // File attributes
    {"fa_readonly", 1}, {"fa_hidden", 2}, {"fa_sysfile", 4}, {"fa_volumeid", 8}, {"fa_directory", 16},
    {"fa_archive", 32},
    // Cursors
    {"cr_default", 0}, {"cr_none", -1}, {"cr_arrow", -2}, {"cr_cross", -3}, {"cr_beam", -4}, {"cr_size_nesw", -6},
    {"cr_size_ns", -7}, {"cr_size_nwse", -8}, {"cr_size_we", -9}, {"cr_uparrow", -10}, {"cr_hourglass", -11},
    {"cr_drag", -12}, {"cr_nodrop", -13}, {"cr_hsplit", -14}, {"cr_vsplit", -15}, {"cr_multidrag", -16},
    {"cr_sqlwait", -17}, {"cr_no", -18}, {"cr_appstart", -19}, {"cr_help", -20}, {"cr_handpoint", -21},
    {"cr_size_all", -22},
    // Particle shapes
    {"pt_shape_pixel", 0}, {"pt_shape_disk", 1}, {"pt_shape_square", 2}, {"pt_shape_line", 3}, {"pt_shape_star", 4},
    {"pt_shape_circle", 5}, {"pt_shape_ring", 6}, {"pt_shape_sphere", 7}, {"pt_shape_flare", 8},
    {"pt_shape_spark", 9}, {"pt_shape_explosion", 10}, {"pt_shape_cloud", 11}, {"pt_shape_smoke", 12},
    {"pt_shape_snow", 13},
    // Particle distributions, emitter shapes, attractor forces, deflector kinds and changer kinds
    {"ps_distr_linear", 0}, {"ps_distr_gaussian", 1}, {"ps_distr_invgaussian", 2}, {"ps_shape_rectangle", 0},
    {"ps_shape_ellipse", 1}, {"ps_shape_diamond", 2}, {"ps_shape_line", 3}, {"ps_force_constant", 0},
    {"ps_force_linear", 1}, {"ps_force_quadratic", 2}, {"ps_deflect_vertical", 0}, {"ps_deflect_horizontal", 1},
    {"ps_change_all", 0}, {"ps_change_shape", 1}, {"ps_change_motion", 2},
    // Effects
    {"ef_explosion", 0}, {"ef_ring", 1}, {"ef_ellipse", 2}, {"ef_firework", 3}, {"ef_smoke", 4}, {"ef_smokeup", 5},
    {"ef_star", 6}, {"ef_spark", 7}, {"ef_flare", 8}, {"ef_cloud", 9}, {"ef_rain", 10}, {"ef_snow", 11},
    // Display orientations
    {"display_landscape", 0}, {"display_portrait", 1}, {"display_landscape_flipped", 2},
    {"display_portrait_flipped", 3},
    // Physics joint properties
    {"phy_joint_anchor_1_x", 0}, {"phy_joint_anchor_1_y", 1}, {"phy_joint_anchor_2_x", 2},
    {"phy_joint_anchor_2_y", 3}, {"phy_joint_reaction_force_x", 4}, {"phy_joint_reaction_force_y", 5},
    {"phy_joint_reaction_torque", 6}, {"phy_joint_angle", 8}, {"phy_joint_motor_speed", 7},
    {"phy_joint_motor_torque", 9}, {"phy_joint_max_motor_torque", 10}, {"phy_joint_translation", 11},
    {"phy_joint_speed", 12}, {"phy_joint_motor_force", 13}, {"phy_joint_max_motor_force", 14},
    {"phy_joint_length_1", 15}, {"phy_joint_length_2", 16}, {"phy_joint_damping_ratio", 17},
    {"phy_joint_frequency", 18},
    // Physics debug drawing flags
    {"phy_debug_render_shapes", 1}, {"phy_debug_render_joints", 2}, {"phy_debug_render_coms", 4},
    {"phy_debug_render_aabb", 8}, {"phy_debug_render_obb", 16}, {"phy_debug_render_core_shapes", 32},
    {"phy_debug_render_collision_pairs", 64},
    // Audio distance models
    {"audio_falloff_none", 0}, {"audio_falloff_inverse_distance", 1}, {"audio_falloff_inverse_distance_clamped", 2},
    {"audio_falloff_linear_distance", 3}, {"audio_falloff_linear_distance_clamped", 4},
    {"audio_falloff_exponent_distance", 5}, {"audio_falloff_exponent_distance_clamped", 6},
    // Audio systems and channel kinds
    {"audio_old_system", 0}, {"audio_new_system", 1}, {"audio_mono", 0}, {"audio_stereo", 1}, {"audio_3d", 2},
    // Overlay pages
    {"ov_friends", 0}, {"ov_community", 1}, {"ov_players", 2}, {"ov_settings", 3}, {"ov_gamegroup", 4},
    {"ov_achievements", 5},
    // Leaderboard sort and display kinds
    {"lb_sort_none", 0}, {"lb_sort_ascending", 1}, {"lb_sort_descending", 2}, {"lb_disp_none", 0},
    {"lb_disp_numeric", 1}, {"lb_disp_time_sec", 2}, {"lb_disp_time_ms", 3},
    // Workshop item result values
    {"ugc_result_success", 1},
    // Workshop item filetype values
    {"ugc_filetype_community", 0}, {"ugc_filetype_microtrans", 1},
    // Workshop item visibility values
    {"ugc_visibility_public", 0}, {"ugc_visibility_friends_only", 1}, {"ugc_visibility_private", 2},
    // Workshop item query values
    {"ugc_query_RankedByVote", 0}, {"ugc_query_RankedByPublicationDate", 1},
    {"ugc_query_AcceptedForGameRankedByAcceptanceDate", 2}, {"ugc_query_RankedByTrend", 3},
    {"ugc_query_FavoritedByFriendsRankedByPublicationDate", 4},
    {"ugc_query_CreatedByFriendsRankedByPublicationDate", 5}, {"ugc_query_RankedByNumTimesReported", 6},
    {"ugc_query_CreatedByFollowedUsersRankedByPublicationDate", 7}, {"ugc_query_NotYetRated", 8},
    {"ugc_query_RankedByTotalVotesAsc", 9}, {"ugc_query_RankedByVotesUp", 10}, {"ugc_query_RankedByTextSearch", 11},
    // Workshop item sortorder values
    {"ugc_sortorder_CreationOrderDesc", 0}, {"ugc_sortorder_CreationOrderAsc", 1}, {"ugc_sortorder_TitleAsc", 2},
    {"ugc_sortorder_LastUpdatedDesc", 3}, {"ugc_sortorder_SubscriptionDateDesc", 4},
    {"ugc_sortorder_VoteScoreDesc", 5}, {"ugc_sortorder_ForModeration", 6},
    // Workshop item list values
    {"ugc_list_Published", 0}, {"ugc_list_VotedOn", 1}, {"ugc_list_VotedUp", 2}, {"ugc_list_VotedDown", 3},
    {"ugc_list_WillVoteLater", 4}, {"ugc_list_Favorited", 5}, {"ugc_list_Subscribed", 6},
    {"ugc_list_UsedOrPlayed", 7}, {"ugc_list_Followed", 8},
    // Workshop item match values
    {"ugc_match_Items", 0}, {"ugc_match_Items_Mtx", 1}, {"ugc_match_Items_ReadyToUse", 2},
    {"ugc_match_Collections", 3}, {"ugc_match_Artwork", 4}, {"ugc_match_Videos", 5}, {"ugc_match_Screenshots", 6},
    {"ugc_match_AllGuides", 7}, {"ugc_match_WebGuides", 8}, {"ugc_match_IntegratedGuides", 9},
    {"ugc_match_UsableInGame", 10}, {"ugc_match_ControllerBindings", 11},
    // Time zones
    {"timezone_local", 0}, {"timezone_utc", 1},
};
// Stops the build when a row is added or lost by accident. A deliberate change to the list has to
// change this number too.
static_assert(std::size(kBuiltinConstants) == 414);

// Left out while the Steam flag is set, together with the extension built-ins.
constexpr const char* kSteamExcluded[] = {"dll_cdecl", "dll_stdcall"};

// Module state ---------------------------------------------------------------
struct ConstantTable {
  // An entry is names[i] together with values[i]. Whatever adds or removes one must do the same to
  // the other at the same index, or each later name would be paired with the wrong value.
  std::vector<char*> names;  // memory-manager copies
  std::vector<Value> values;
  // Stays 0 until Constant_InitBuiltins has run, which makes Constant_DropSteamExcluded a no-op
  // before then.
  size_t builtinEnd = 0;  // entries before this one are the built-in constants
};
// Shared by all the functions below. Adding an entry can move the value storage, so a pointer from
// Constant_Find or Constant_GetValue holds only until the table next changes.
ConstantTable g_constants;

// Folds by explicit range instead of tolower, so the result does not depend on the C locale and
// bytes outside A to Z come back unchanged.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; }

// Both pointers must be non-null; Constant_Find checks its argument, and Constant_Add stores an
// empty string in place of a null name.
bool EqualsNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (LowerAscii(*a) != LowerAscii(*b)) return false;
  // The loop ends when either text runs out, so the names match only if both are at their
  // terminator. For "pi" against "pi2" this compares 0 with '2' and gives false.
  return *a == *b;
}

// The newest entry whose name matches, or -1.
template <typename Match>
int32_t FindNewest(Match match) {
  // The condition tests i before lowering it, so the unsigned index is never used after wrapping.
  // Three entries are visited as 2, 1, 0, and an empty table skips the loop. Going backwards is
  // what lets a later definition hide an earlier one of the same name.
  for (size_t i = g_constants.names.size(); i-- > 0;)
    if (match(g_constants.names[i])) return int32_t(i);
  return -1;
}

// Compares exactly, case included, which suits names that come from the built-in list itself.
bool IsSteamExcluded(const char* name) {
  for (const char* excluded : kSteamExcluded)
    if (std::strcmp(name, excluded) == 0) return true;
  return false;
}

// The name without its leading and trailing bytes of signed value 32 or less (blanks, control
// characters and bytes 0x80 to 0xFF).
std::string Trimmed(const char* text) {
  // The cast gives the same result whether plain char is signed or not: byte 0x80 reads as -128
  // and is trimmed, while 127 stays.
  auto trims = [](char c) { return static_cast<signed char>(c) <= 32; };
  const char* begin = text ? text : "";
  // End points one past the last character. Both loops stop when the pointers meet, so a name made
  // only of blanks becomes the empty string, which Constant_IsValidName then rejects.
  const char* end = begin + std::strlen(begin);
  while (begin < end && trims(*begin)) ++begin;
  while (end > begin && trims(end[-1])) --end;
  return std::string(begin, end);
}

// A declared value text that reads wholly as a number gives that number; anything else 0.
double DeclaredValue(const char* text) {
  // None of the paths that give 0 is reported to the caller, so a constant whose value text is not
  // a number is still defined, as 0.
  if (!text) return 0;
  char* end = nullptr;
  // Strtod skips leading white space itself and leaves end at the first character it could not
  // use.
  const double v = std::strtod(text, &end);
  // No character was converted, as with an empty text or a plain word.
  if (end == text) return 0;
  while (*end && std::isspace(static_cast<unsigned char>(*end))) ++end;
  // Only white space may follow the number: " 12 " gives 12, whereas "12px" stops at 'p' and gives
  // 0.
  return *end == 0 ? v : 0;
}

}  // namespace

// Always appends and does not look for an existing entry of that name. Redefinition works because
// the searches start from the newest entry, and the older one stays in the table, hidden.
void Constant_Add(const char* name, const Value* value) {
  g_constants.names.push_back(StringDuplicate(name ? name : ""));
  // Assign works on an initialised value, so the temporary starts out undefined.
  Value copy = Value::MakeUndefined();
  copy.Assign(value);
  g_constants.values.push_back(copy);
  // The stored value's array, if any, must not name the temporary as its owner.
  Value& stored = g_constants.values.back();
  // The temporary ends with this call, so an owner pointing at it would dangle. Only that exact
  // address is cleared; an array with another owner keeps it.
  if (stored.Is(ValueKind::Array) && stored.arr && stored.arr->owner == &copy) stored.arr->owner = nullptr;
}

void Constant_AddReal(const char* name, double value) {
  const Value v = Value::MakeReal(value);
  Constant_Add(name, &v);
}

// Ignores case and looks at constants only, unlike Constant_Resolve. "PI" finds pi here, but does
// not match it in the table search there. The result points into the table and is not the caller's
// to free.
const Value* Constant_Find(const char* name) {
  if (!name) return nullptr;
  const int32_t i = FindNewest([name](const char* n) { return EqualsNoCase(n, name); });
  // The -1 for no match has to be caught before the cast, which would turn it into a huge index.
  return i < 0 ? nullptr : &g_constants.values[size_t(i)];
}

// Resources are asked before constants, so a sprite named like a constant hides that constant. Out
// must be non-null, because it is written before anything is checked.
bool Constant_Resolve(const char* name, Value* out) {
  // Set first, so that both failing returns below leave -1 in out without further work.
  out->SetReal(-1);
  if (!name) return false;
  // Asked in this order; the first that knows the name wins.
  using Finder = int (*)(const char*);
  // Lambdas without captures convert to plain function pointers, which allows a constexpr array.
  // Each one fetches its service when it is called, so no service pointer is kept between lookups.
  // The order of the rows is the precedence between resources of different kinds that share a
  // name.
  constexpr Finder kFinders[] = {
      [](const char* n) { return WorldService().Object_Find(n); },
      [](const char* n) { return ResourceService().Sprite_Find(n); },
      [](const char* n) { return AudioService().Sound_Find(n); },
      [](const char* n) { return AudioService().Audio_Find(n); },
      [](const char* n) { return ResourceService().Background_Find(n); },
      [](const char* n) { return ResourceService().Path_Find(n); },
      [](const char* n) { return ResourceService().Font_Find(n); },
      [](const char* n) { return WorldService().TimeLine_Find(n); },
      [](const char* n) { return WorldService().Script_Find(n); },
      [](const char* n) { return WorldService().Room_Find(n); },
      [](const char* n) { return RenderService().Shader_Find(n); },
  };
  for (Finder find : kFinders) {
    const int index = find(name);
    // Index 0 is a valid resource; only a negative result means the name is unknown and the next
    // finder is asked.
    if (index >= 0) {
      out->SetReal(index);
      return true;
    }
  }
  // Reached only when no resource has the name. The comparison is case-sensitive here, so "True"
  // does not match the built-in true.
  const int32_t i = FindNewest([name](const char* n) { return std::strcmp(n, name) == 0; });
  if (i < 0) return false;
  // Replaces the -1 with the constant's value, which need not be a real number.
  out->Assign(&g_constants.values[size_t(i)]);
  return true;
}

// Tests explicit ASCII ranges, so the locale cannot widen what is accepted. "_a1" passes, while
// "1a", "a-b" and " a" fail; because blanks are refused, Constant_Define trims before it asks.
bool Constant_IsValidName(const char* name) {
  if (!name || !*name) return false;
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!letter(name[0])) return false;
  // The first character has already passed the stricter test, so digits are accepted only from the
  // second one on. A name of one letter skips the loop.
  for (const char* p = name + 1; *p; ++p)
    if (!letter(*p) && !(*p >= '0' && *p <= '9')) return false;
  return true;
}

// Only the name can make this fail. A declaration of " speed " with the text "4.5" adds speed as
// 4.5. A name already in the table is accepted, and the new entry hides the old one, built-in or
// not.
bool Constant_Define(const char* name, const char* valueText) {
  const std::string trimmed = Trimmed(name);
  if (Constant_IsValidName(trimmed.c_str())) {
    Constant_AddReal(trimmed.c_str(), DeclaredValue(valueText));
    return true;
  }
  char message[kMessageSize];
  // A very long name is cut to fit the buffer, and snprintf still terminates the text. The trimmed
  // form is shown, so blanks around the declared name do not appear.
  std::snprintf(message, sizeof message, "Constant name %s  is not valid.", trimmed.c_str());
  PlatformService().ShowMessageBox(message, "");
  return false;
}

// Stops at the first invalid name without undoing anything: pairs before it remain defined and
// those after it are not tried. When a name is declared twice, the later pair wins. An empty list
// gives true.
bool Code_Constant_Prepare(const std::vector<std::pair<std::string, std::string>>& declared) {
  for (const auto& [name, value] : declared)
    if (!Constant_Define(name.c_str(), value.c_str())) return false;
  return true;
}

// Belongs before the declared constants are added, because whatever is in the table when the loop
// ends counts as built-in. Starting from an empty table, it adds 414 entries, or 412 with the flag
// set.
void Constant_InitBuiltins(bool steamFlag) {
  for (const BuiltinConstant& c : kBuiltinConstants)
    if (!steamFlag || !IsSteamExcluded(c.name)) Constant_AddReal(c.name, c.value);
  // Taken before the platform is asked to register its own constants, so entries added by that
  // call lie beyond the mark and Constant_DropSteamExcluded leaves them alone.
  g_constants.builtinEnd = g_constants.names.size();
  PlatformService().RegisterOSConstants();
}

// Searches only the built-in range, so a dll_cdecl that the game data declared later survives. A
// repeated call finds nothing more to remove. Removal shifts the entries behind it, so indices and
// value pointers obtained earlier no longer fit.
void Constant_DropSteamExcluded() {
  ConstantTable& t = g_constants;
  // Walks backwards because erasing entry i moves only entries that were already visited. The two
  // excluded names are neighbours in the built-in list, and a forward walk that stepped on after
  // an erase would miss the second.
  for (size_t i = t.builtinEnd; i-- > 0;) {
    if (!IsSteamExcluded(t.names[i])) continue;
    // Erasing from the vector drops only the pointer, so the name's memory must be released first,
    // while the pointer can still be read.
    MemoryManager::Free(t.names[i]);
    if (t.values[i].NeedsRelease()) Value_Free(&t.values[i]);
    t.names.erase(t.names.begin() + std::ptrdiff_t(i));
    t.values.erase(t.values.begin() + std::ptrdiff_t(i));
    // Keeps the mark on the first entry after the built-ins: from 414 it goes to 413 and then 412.
    // Without this it would take in entries added later.
    --t.builtinEnd;
  }
}

// Pointers handed out by the lookup functions are invalid afterwards.
void Constant_Free() {
  for (char* name : g_constants.names) MemoryManager::Free(name);
  for (Value& v : g_constants.values)
    if (v.NeedsRelease()) Value_Free(&v);
  // A fresh table drops the pointers just released and sets builtinEnd back to 0, so a second call
  // has nothing to free and Constant_InitBuiltins can fill the table again.
  g_constants = ConstantTable{};
}

// Counts entries, not distinct names, so hidden older definitions and the platform's constants are
// included.
int32_t Constant_Count() { return int32_t(g_constants.names.size()); }
// Lets a caller walk the table from 0 to Constant_Count() - 1. The text belongs to the table and
// must not be freed by the caller.
const char* Constant_GetName(int32_t index) {
  return index >= 0 && size_t(index) < g_constants.names.size() ? g_constants.names[size_t(index)] : nullptr;
}
// The same index given to Constant_GetName yields this value's name. An entry hidden by a newer
// one of the same name can still be reached this way.
const Value* Constant_GetValue(int32_t index) {
  return index >= 0 && size_t(index) < g_constants.values.size() ? &g_constants.values[size_t(index)] : nullptr;
}
