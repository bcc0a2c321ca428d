// The interaction built-ins and the registrar of their category.
#include "engine/platform/interaction.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <span>
#include <string_view>

#include "engine/core/console.h"
#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/platform/builtin_list.h"
#include "engine/platform/dialogs.h"
#include "engine/platform/highscore.h"
#include "engine/platform/input.h"
#include "engine/platform/input_builtins.h"
#include "engine/platform/save_area.h"
#include "engine/world/header_chunk.h"

namespace {

// Written by the splash_set built-ins and the show calls; Splash_Settings hands it out and
// Interaction_Reset restores the defaults.
SplashSettings g_splash;

// The file field of the dialogs holds this many UTF-16 units with its terminator.
constexpr size_t kFileFieldUnits = 260;

// A missing string argument reads as "", so callers never see null.
const char* Text(Value* args, int index) {
  const char* text = GetArgString(args, index);
  return text ? text : "";
}

// Splash settings ----------------------------------------------------------------------------

void F_SplashSetCaption(Value&, CInstance*, CInstance*, int, Value* args) {
  // hasCaption marks that a caption was set, so an empty caption can be told apart from none.
  g_splash.caption = Text(args, 0);
  g_splash.hasCaption = true;
}
// One handler per boolean setting; the member pointer picks which flag the script's argument sets.
template <bool SplashSettings::*Setting>
void F_SplashSetFlag(Value&, CInstance*, CInstance*, int, Value* args) {
  g_splash.*Setting = GetArgBool(args, 0);
}
void F_SplashSetSize(Value&, CInstance*, CInstance*, int, Value* args) {
  g_splash.width = GetArgInt32(args, 0);
  g_splash.height = GetArgInt32(args, 1);
}
void F_SplashSetColor(Value&, CInstance*, CInstance*, int, Value* args) { g_splash.colour = GetArgInt32(args, 0); }
void F_SplashSetScale(Value&, CInstance*, CInstance*, int, Value* args) { g_splash.scale = GetArgReal(args, 0); }

// Showing images, videos and texts: the arguments are read and dropped.
void F_SplashShowVideo(Value&, CInstance*, CInstance*, int, Value* args) {
  // The arguments are still read through the getters, even though their values are dropped.
  Text(args, 0);
  GetArgBool(args, 1);
  Platform_ShowVideo();
  // Every show call ends with IO_Clear after the platform call, as the dialog and legacy calls
  // below do.
  IO_Clear();
}
void F_SplashShowImage(Value&, CInstance*, CInstance*, int, Value* args) {
  Text(args, 0);
  GetArgInt32(args, 1);
  Platform_ShowImage();
  IO_Clear();
}
void F_SplashShowText(Value&, CInstance*, CInstance*, int, Value* args) {
  Text(args, 0);
  GetArgInt32(args, 1);
  Platform_ShowText();
  IO_Clear();
}
// The full-screen flag of the show calls also decides the main-window setting (its opposite).
void SetScreenSettings(Value* args) {
  Text(args, 0);
  // show_image, show_video and show_text share this: argument 0 is dropped and argument 1 sets
  // full screen, so setting it also turns off mainWindow.
  g_splash.fullScreen = GetArgBool(args, 1);
  g_splash.mainWindow = !g_splash.fullScreen;
}
void F_ShowImage(Value&, CInstance*, CInstance*, int, Value* args) {
  SetScreenSettings(args);
  GetArgInt32(args, 2);
  Platform_ShowImage();
  IO_Clear();
}
void F_ShowVideo(Value&, CInstance*, CInstance*, int, Value* args) {
  SetScreenSettings(args);
  GetArgBool(args, 2);
  Platform_ShowVideo();
  IO_Clear();
}
void F_ShowText(Value&, CInstance*, CInstance*, int, Value* args) {
  SetScreenSettings(args);
  // show_text alone keeps one of its later arguments: argument 2 becomes the splash colour.
  g_splash.colour = GetArgInt32(args, 2);
  GetArgInt32(args, 3);
  Platform_ShowText();
  IO_Clear();
}

void F_ShowError(Value&, CInstance*, CInstance*, int, Value* args) {
  const char* text = Text(args, 0);
  // The text and the flag are passed straight to ReportError; this handler does not clear input.
  ReportError(text, GetArgBool(args, 1));
}

// Legacy calls that this platform answers with a console line ---------------------------------

void Line(const char* text) { RunnerConsole.Output("%s", text); }

// Each legacy call writes its line to the runner console and answers a fixed value (0, 1 or an
// empty string) where the script expects one.
void F_ShowInfo(Value&, CInstance*, CInstance*, int, Value*) {
  Line("show_info(str) not supported\n");
  IO_Clear();
}
void F_LoadInfo(Value& result, CInstance*, CInstance*, int, Value*) {
  Line("load_info(str) not supported\n");
  result = Value::MakeReal(0);
}
void F_ShowMessageExt(Value& result, CInstance*, CInstance*, int, Value*) {
  Line("show_message_ext(str,but1,but2,but3) not impleneted\n");
  result = Value::MakeReal(1);
  IO_Clear();
}
void F_ShowMenu(Value& result, CInstance*, CInstance*, int, Value*) {
  Line("show_menu(str,default) not implemented.\n");
  result = Value::MakeReal(0);
  IO_Clear();
}
void F_ShowMenuPos(Value& result, CInstance*, CInstance*, int, Value*) {
  Line("show_menu_pos(X,Y,str,default) not implemented.\n");
  result = Value::MakeReal(0);
  IO_Clear();
}
void F_GetColor(Value& result, CInstance*, CInstance*, int, Value*) {
  Line("get_color(def) is not implemented\n");
  result = Value::MakeReal(0);
  IO_Clear();
}
void F_GetDirectory(Value& result, CInstance*, CInstance*, int, Value*) {
  Line("get_directory(dname) not implemented.\n");
  Value_SetString(&result, "");
  IO_Clear();
}
void F_GetDirectoryAlt(Value& result, CInstance*, CInstance*, int, Value*) {
  Line("get_directory_alt(capt,root) not implemented.\n");
  Value_SetString(&result, "");
  IO_Clear();
}

// The message settings write their line and nothing else.
template <const char* Message>
void F_MessageSetting(Value&, CInstance*, CInstance*, int, Value*) {
  // The message text is the template argument, so one handler serves every message setting in the
  // table.
  Line(Message);
}
// These arrays have to be constexpr at namespace scope so they can be template arguments to
// F_MessageSetting.
constexpr char kMessageBackground[] = "message_background(back) not impleneted\n";
constexpr char kMessageButton[] = "message_button(spr) not impleneted\n";
constexpr char kMessageAlpha[] = "message_alpha(alpha) not impleneted\n";
constexpr char kMessageTextFont[] = "message_text_font(name,size,color,style) not impleneted\n";
constexpr char kMessageButtonFont[] = "message_button_font(name,size,color,style) not impleneted\n";
constexpr char kMessageInputFont[] = "message_input_font(name,size,color,style) not impleneted\n";
constexpr char kMessageMouseColor[] = "message_mouse_color(col) not impleneted\n";
constexpr char kMessageInputColor[] = "message_input_color(col) not impleneted\n";
constexpr char kMessagePosition[] = "message_position(x,y) not impleneted\n";
constexpr char kMessageSize[] = "message_size(w,h)not impleneted\n";
constexpr char kMessageCaption[] = "message_caption(show,str) not impleneted\n";

// File-name dialogs ---------------------------------------------------------------------------

void FileDialog(Value& result, Value* args, bool save, bool ext) {
  // Plain calls use arguments 0 and 1; the ext calls also take folder and title from 2 and 3, and
  // the plain ones pass empty strings.
  const std::string filter = Text(args, 0);
  const std::string fileName = Text(args, 1);
  const std::string folder = ext ? Text(args, 2) : "";
  const std::string title = ext ? Text(args, 3) : "";
  // The chosen path, or "" when the dialog is cancelled, is returned as the script string.
  Value_SetString(&result, FileDialog_Run(save, filter, fileName, folder, title).c_str());
  IO_Clear();
}
void F_GetOpenFilename(Value& result, CInstance*, CInstance*, int, Value* args) { FileDialog(result, args, false, false); }
void F_GetSaveFilename(Value& result, CInstance*, CInstance*, int, Value* args) { FileDialog(result, args, true, false); }
void F_GetOpenFilenameExt(Value& result, CInstance*, CInstance*, int, Value* args) { FileDialog(result, args, false, true); }
void F_GetSaveFilenameExt(Value& result, CInstance*, CInstance*, int, Value* args) { FileDialog(result, args, true, true); }

// The file name as the dialog's field holds it: at most 259 UTF-16 units, whole characters.
std::string CutToFileField(const std::string& name) {
  // units counts UTF-16 units; at is the byte offset of the first character not yet taken.
  size_t units = 0, at = 0;
  while (at < name.size()) {
    const uint8_t lead = uint8_t(name[at]);
    // The lead byte gives the sequence length: 0xF0 and up is 4 bytes, 0xE0 and up 3, 0xC0 and up
    // 2, anything else 1.
    const size_t bytes = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // Only a 4-byte sequence needs a surrogate pair in UTF-16, so it counts 2 units.
    const size_t width = bytes == 4 ? 2 : 1;
    // Stops before a character that would pass 259 units; with 258 ASCII characters and then a
    // 4-byte one, 260 > 259 and the cut keeps the 258.
    if (units + width > kFileFieldUnits - 1) break;
    units += width;
    // The min keeps a truncated sequence at the very end of the string from moving past its size.
    at = std::min(name.size(), at + bytes);
  }
  return name.substr(0, at);
}

// The current folder, put back when the dialog is over whatever the dialog changed.
class KeepCurrentFolder {
 public:
  // Records any failure in error_, in which case the destructor puts nothing back.
  KeepCurrentFolder() { saved_ = std::filesystem::current_path(error_); }
  ~KeepCurrentFolder() {
    // Uses the error_code overload, so a failed restore does not throw from the destructor.
    if (!error_) std::filesystem::current_path(saved_, error_);
  }
  KeepCurrentFolder(const KeepCurrentFolder&) = delete;
  KeepCurrentFolder& operator=(const KeepCurrentFolder&) = delete;

 private:
  std::error_code error_;
  std::filesystem::path saved_;
};

// Only the handlers this file owns; dialogs, highscores and input supply the rest of the category.
constexpr NamedBuiltin kInteractionBuiltins[] = {
    {"splash_set_caption", F_SplashSetCaption, 1},
    {"splash_set_fullscreen", F_SplashSetFlag<&SplashSettings::fullScreen>, 1},
    {"splash_set_border", F_SplashSetFlag<&SplashSettings::border>, 1},
    {"splash_set_size", F_SplashSetSize, 2},
    {"splash_set_adapt", F_SplashSetFlag<&SplashSettings::adapt>, 1},
    {"splash_set_top", F_SplashSetFlag<&SplashSettings::top>, 1},
    {"splash_set_color", F_SplashSetColor, 1},
    {"splash_set_main", F_SplashSetFlag<&SplashSettings::mainWindow>, 1},
    {"splash_set_scale", F_SplashSetScale, 1},
    {"splash_set_cursor", F_SplashSetFlag<&SplashSettings::cursor>, 1},
    {"splash_set_interrupt", F_SplashSetFlag<&SplashSettings::interrupt>, 1},
    {"splash_set_stop_key", F_SplashSetFlag<&SplashSettings::stopByKey>, 1},
    {"splash_set_stop_mouse", F_SplashSetFlag<&SplashSettings::stopByMouse>, 1},
    {"splash_show_video", F_SplashShowVideo, 2},
    {"splash_show_image", F_SplashShowImage, 2},
    {"splash_show_text", F_SplashShowText, 2},
    {"show_image", F_ShowImage, 3},
    {"show_video", F_ShowVideo, 3},
    {"show_text", F_ShowText, 4},
    {"show_error", F_ShowError, 2},
    {"show_info", F_ShowInfo, 0},
    {"load_info", F_LoadInfo, 1},
    {"show_message_ext", F_ShowMessageExt, 4},
    {"message_background", F_MessageSetting<kMessageBackground>, 1},
    {"message_button", F_MessageSetting<kMessageButton>, 1},
    {"message_alpha", F_MessageSetting<kMessageAlpha>, 1},
    {"message_text_font", F_MessageSetting<kMessageTextFont>, 4},
    {"message_button_font", F_MessageSetting<kMessageButtonFont>, 4},
    {"message_input_font", F_MessageSetting<kMessageInputFont>, 4},
    {"message_mouse_color", F_MessageSetting<kMessageMouseColor>, 1},
    {"message_input_color", F_MessageSetting<kMessageInputColor>, 1},
    {"message_position", F_MessageSetting<kMessagePosition>, 2},
    {"message_size", F_MessageSetting<kMessageSize>, 2},
    {"message_caption", F_MessageSetting<kMessageCaption>, 2},
    {"show_menu", F_ShowMenu, 2},
    {"show_menu_pos", F_ShowMenuPos, 4},
    {"get_color", F_GetColor, 1},
    {"get_open_filename", F_GetOpenFilename, 2},
    {"get_save_filename", F_GetSaveFilename, 2},
    {"get_open_filename_ext", F_GetOpenFilenameExt, 4},
    {"get_save_filename_ext", F_GetSaveFilenameExt, 4},
    {"get_directory", F_GetDirectory, 1},
    {"get_directory_alt", F_GetDirectoryAlt, 2},
};

// The category in registration order; each name's handler comes from the module that owns it.
constexpr const char* kOrder[] = {
    "splash_set_caption", "splash_set_fullscreen", "splash_set_border", "splash_set_size", "splash_set_adapt",
    "splash_set_top", "splash_set_color", "splash_set_main", "splash_set_scale", "splash_set_cursor",
    "splash_set_interrupt", "splash_set_stop_key", "splash_set_stop_mouse", "splash_show_video",
    "splash_show_image", "splash_show_text", "show_image", "show_video", "show_text", "show_message",
    "show_question", "show_message_async", "show_question_async", "show_error", "show_info", "load_info",
    "highscore_show", "highscore_set_background", "highscore_set_border", "highscore_set_font",
    "highscore_set_strings", "highscore_set_colors", "highscore_show_ext", "highscore_clear", "highscore_add",
    "highscore_add_current", "highscore_value", "highscore_name", "draw_highscore", "show_message_ext",
    "message_background", "message_button", "message_alpha", "message_text_font", "message_button_font",
    "message_input_font", "message_mouse_color", "message_input_color", "message_position", "message_size",
    "message_caption", "show_menu", "show_menu_pos", "get_integer", "get_integer_async", "get_string",
    "get_string_async", "get_login_async", "get_color", "get_open_filename", "get_save_filename",
    "get_open_filename_ext", "get_save_filename_ext", "get_directory", "get_directory_alt",
    "keyboard_get_numlock", "keyboard_set_numlock", "keyboard_key_press", "keyboard_key_release",
    "keyboard_set_map", "keyboard_get_map", "keyboard_unset_map", "keyboard_check", "keyboard_check_pressed",
    "keyboard_check_released", "keyboard_check_direct", "mouse_check_button", "mouse_check_button_pressed",
    "mouse_check_button_released", "mouse_wheel_up", "mouse_wheel_down", "joystick_exists", "joystick_direction",
    "joystick_name", "joystick_axes", "joystick_buttons", "joystick_has_pov", "joystick_check_button",
    "joystick_xpos", "joystick_ypos", "joystick_zpos", "joystick_rpos", "joystick_upos", "joystick_vpos",
    "joystick_pov", "keyboard_clear", "mouse_clear", "io_clear", "io_handle", "device_mouse_dbclick_enable",
    "keyboard_wait", "mouse_wait", "browser_input_capture",
};

// Every module's built-ins of the category by name.
std::map<std::string_view, const NamedBuiltin*> ByName() {
  // The same name in two lists keeps the first one added, and the lists go in this order: this
  // file, dialogs, highscores, input.
  std::map<std::string_view, const NamedBuiltin*> all;
  for (std::span<const NamedBuiltin> list : {std::span<const NamedBuiltin>(kInteractionBuiltins), Dialog_Builtins(),
                                             Highscore_Builtins(), Input_Builtins()})
    for (const NamedBuiltin& b : list) all.emplace(b.name, &b);
  // The string_view keys point into the static tables' names, so the map stays valid after return.
  return all;
}

}  // namespace

SplashSettings& Splash_Settings() { return g_splash; }

const std::vector<InteractionEntry>& Interaction_Order() {
  // Built once on the first call and kept for the run.
  static const std::vector<InteractionEntry> order = [] {
    const auto all = ByName();
    std::vector<InteractionEntry> out;
    for (const char* name : kOrder) {
      const auto it = all.find(name);
      // Names that no module supplies are left out, the same skip rule
      // RegisterInteractionFunctions uses, so both see the same order.
      if (it != all.end()) out.push_back(InteractionEntry{name, it->second->argumentCount});
    }
    return out;
  }();
  return order;
}

void RegisterInteractionFunctions() {
  // The dialog caption comes from the game header, so that header has to be loaded before
  // registration.
  Dialog_SetCaption(Header().displayName.c_str());
  // Resets the double-click flag before the input built-ins are added.
  Input_BuiltinsInit();
  const auto all = ByName();
  int position = 0;
  for (const char* name : kOrder) {
    const auto it = all.find(name);
    // A missing name does not advance position, so the flag below counts only registered
    // functions.
    if (it == all.end()) continue;
    const NamedBuiltin& b = *it->second;
    // The first kInteractionFlaggedCount functions registered get the flag set, and the rest get
    // it cleared.
    Function_Add(b.name, b.handler, b.argumentCount, position++ < kInteractionFlaggedCount);
  }
}

// Each show call only reaches these answers; the return value is not used by the show built-ins.
bool Platform_ShowImage() { return true; }
bool Platform_ShowVideo() { return true; }
bool Platform_ShowText() { return true; }
bool Platform_NeedsByteSwap() { return false; }

std::vector<std::pair<std::string, std::string>> FileDialog_FilterPairs(const std::string& filter) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    const size_t bar = filter.find('|', from);
    // Every bar splits, so empty fields are kept: "a||b" gives "a", "" and "b".
    parts.push_back(filter.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
    if (bar == std::string::npos) break;
    from = bar + 1;
  }
  // The window system's list ends at the first empty description.
  for (size_t i = 0; i < parts.size() && !parts[i].empty(); i += 2)
    pairs.emplace_back(parts[i], i + 1 < parts.size() ? parts[i + 1] : std::string());
  return pairs;
}

std::string FileDialog_DefaultExtension(const std::string& filter) {
  // The extension is taken from the first pattern only.
  const size_t bar = filter.find('|');
  if (bar == std::string::npos) return {};
  const size_t dot = filter.find('.', bar + 1);
  if (dot == std::string::npos) return {};
  const size_t end = filter.find('|', dot + 1);
  // From just after the first dot in the pattern to the next bar: "Text|*.txt|All|*.*" gives
  // "txt".
  return filter.substr(dot + 1, end == std::string::npos ? std::string::npos : end - dot - 1);
}

std::string FileDialog_Run(bool save, const std::string& filter, const std::string& fileName,
                           const std::string& folder, const std::string& title) {
  // Only a save dialog gets a default extension; the file field holds the cut name.
  DialogQuery query{save ? DialogKind::SaveFile : DialogKind::OpenFile, title, filter, CutToFileField(fileName), folder,
                    save ? FileDialog_DefaultExtension(filter) : std::string(), FileDialog_FilterPairs(filter)};
  DialogAnswer answer;
  {
    // The folder is put back as soon as the dialog returns, before the path is resolved.
    KeepCurrentFolder keep;
    answer = Dialog_Present(query);
  }
  // A cancelled dialog or an empty answer returns "" without adding to the whitelist.
  if (!answer.ok || answer.text.empty()) return {};
  std::string path = SaveArea_FullPath(answer.text.c_str());
  // A typed name without an extension gets the default one, as the save dialog does it.
  const size_t slash = path.find_last_of('/');
  const std::string leaf = path.substr(slash == std::string::npos ? 0 : slash + 1);
  // Only a save with a default extension, a non-empty leaf and no dot anywhere in the leaf gets
  // the extension: "notes" becomes "notes.txt" for the filter above.
  if (save && !query.extension.empty() && !leaf.empty() && leaf.find('.') == std::string::npos)
    path += "." + query.extension;
  // The returned path goes on the save or the open whitelist, to match the dialog kind.
  SaveWhitelist_Add(save ? Whitelist::Save : Whitelist::Open, path.c_str(), false);
  return path;
}

// Puts the splash settings back to their defaults; registration is not undone.
void Interaction_Reset() { g_splash = SplashSettings{}; }
