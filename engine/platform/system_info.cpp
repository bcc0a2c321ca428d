// System information, digests, base64 and address opening.
#include "engine/platform/system_info.h"

#include <SDL.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <strings.h>
#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cctype>

#include "engine/core/base64.h"
#include "engine/core/builtin_variable.h"
#include "engine/core/constants.h"
#include "engine/core/digest.h"
#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/utf8.h"
#include "engine/core/value.h"
#include "engine/platform/event_map.h"
#include "engine/data/ds_map.h"
#include "engine/platform/process.h"
#include "engine/platform/save_area.h"
#include "engine/render/graphics_device.h"
#include "engine/world/header_chunk.h"
#include "engine/world/main_loop.h"

namespace {

// Files are digested in pieces of this many bytes held on the stack, so memory use does not grow
// with the file's size.
constexpr size_t kFileDigestPiece = 2048;

// A constant's name paired with the real value it is registered under.
struct NamedValue {
  const char* name;
  double value;
};

// RegisterOSConstants adds every entry as a real constant, in table order. Several names share one
// value, as os_win32 and os_windows both do with 0.
constexpr NamedValue kOSConstants[] = {
    {"os_unknown", -1}, {"os_win32", 0}, {"os_windows", 0}, {"os_macosx", 1}, {"os_psp", 2}, {"os_ios", 3},
    {"os_android", 4}, {"os_symbian", 5}, {"os_linux", 6}, {"os_winphone", 7}, {"os_tizen", 8},
    {"os_win8native", 9}, {"os_wiiu", 10}, {"os_3ds", 11}, {"os_psvita", 12}, {"os_bb10", 13}, {"os_ps4", 14},
    {"os_xboxone", 15}, {"os_ps3", 16}, {"os_xbox360", 17}, {"os_uwp", 18}, {"os_amazon", 19},
    {"os_llvm_win32", 65536}, {"os_llvm_macosx", 65537}, {"os_llvm_psp", 65538}, {"os_llvm_ios", 65539},
    {"os_llvm_android", 65540}, {"os_llvm_symbian", 65541}, {"os_llvm_linux", 65542},
    {"os_llvm_winphone", 65543},
    {"device_ios_unknown", -1}, {"device_ios_iphone", 0}, {"device_ios_iphone_retina", 1},
    {"device_ios_ipad", 2}, {"device_ios_ipad_retina", 3}, {"device_ios_iphone5", 4}, {"device_emulator", 256},
    {"device_tablet", 2},
    {"browser_not_a_browser", -1}, {"browser_unknown", 0}, {"browser_ie", 1}, {"browser_firefox", 2},
    {"browser_chrome", 3}, {"browser_safari", 4}, {"browser_safari_mobile", 5}, {"browser_opera", 6},
    {"browser_android_default", 7}, {"browser_windows_store", 8}, {"browser_tizen", 9},
    {"browser_ie_mobile", 10},
    {"of_challenge_win", 0}, {"of_challenge_lose", 1}, {"of_challenge_tie", 2}, {"leaderboard_type_number", 0},
    {"leaderboard_type_time_mins_secs", 1},
    {"achievement_our_info", 1002}, {"achievement_friends_info", 1003}, {"achievement_leaderboard_info", 1004},
    {"achievement_achievement_info", 1005}, {"achievement_pic_loaded", 1006},
    {"achievement_challenge_completed", 1007}, {"achievement_challenge_completed_by_remote", 1008},
    {"achievement_challenge_received", 1009}, {"achievement_challenge_list_received", 1010},
    {"achievement_challenge_launched", 1011}, {"achievement_filter_all_players", 0},
    {"achievement_filter_friends_only", 1}, {"achievement_filter_favorites_only", 2},
    {"achievement_type_achievement_challenge", 0}, {"achievement_type_achievement_score", 1},
    {"asset_unknown", -1}, {"asset_object", 0}, {"asset_sprite", 1}, {"asset_sound", 2}, {"asset_room", 3},
    {"asset_background", 4}, {"asset_path", 5}, {"asset_script", 6}, {"asset_font", 7}, {"asset_timeline", 8},
    {"ds_type_map", 1}, {"ds_type_list", 2}, {"ds_type_stack", 3}, {"ds_type_queue", 4}, {"ds_type_grid", 5},
    {"ds_type_priority", 6},
    {"fb_login_default", 0}, {"fb_login_fallback_to_webview", 1}, {"fb_login_no_fallback_to_webview", 2},
    {"fb_login_forcing_webview", 3}, {"fb_login_use_system_account", 4}, {"fb_login_forcing_safari", 5},
};

// Language codes by the primary language identifiers of the system's locales, in their order;
// the first match wins, so only the codes matter here.
constexpr const char* kLanguageCodes[] = {
    "af",  "sq",  "gsw", "am",  "ar",  "hy",  "as",  "az",  "ba",  "eu",  "be",  "bn",  "br",  "bg",  "ku",
    "chr", "ca",  "zh",  "co",  "hr",  "cs",  "da",  "prs", "dv",  "nl",  "en",  "et",  "fo",  "fil", "fi",
    "fr",  "fy",  "gl",  "ka",  "de",  "el",  "kl",  "gu",  "ha",  "haw", "he",  "hi",  "hu",  "is",  "ig",
    "id",  "iu",  "ga",  "xh",  "zu",  "it",  "ja",  "kn",  "kk",  "kh",  "qut", "rw",  "kok", "ko",  "ky",
    "lo",  "lv",  "lt",  "dsb", "lb",  "mk",  "ms",  "ml",  "mt",  "mi",  "arn", "mr",  "moh", "mn",  "ne",
    "no",  "oc",  "or",  "ps",  "pl",  "pt",  "ff",  "pa",  "quz", "ro",  "rm",  "ru",  "sah", "smn", "sa",
    "nso", "tn",  "si",  "sk",  "sl",  "es",  "sw",  "sv",  "syr", "tg",  "tzm", "ta",  "tt",  "te",  "th",
    "bo",  "ti",  "tr",  "tk",  "uk",  "ur",  "ug",  "uz",  "vi",  "cy",  "wo",  "ii",  "yo",
};
// Locale languages that the system files under another language's identifier.
constexpr std::pair<const char*, const char*> kLanguageAliases[] = {
    {"nb", "no"}, {"nn", "no"}, {"sr", "hr"}, {"bs", "hr"}, {"iw", "he"}, {"in", "id"},
};

// Replaces whatever the result held with a real number.
void SetReal(Value& result, double v) { result = Value::MakeReal(v); }

// Both digests over a stream of bytes.
struct Digests {
  // Both contexts take the same bytes, so a single pass can yield either digest. Only the one
  // asked for is finalized.
  MD5Context md5;
  SHA1Context sha1;
  Digests() {
    MD5_Init(&md5);
    SHA1_Reset(&sha1);
  }
  // The count reaches both libraries as a 32-bit value.
  void Add(const void* bytes, size_t count) {
    MD5_Update(&md5, bytes, uint32_t(count));
    SHA1_Input(&sha1, bytes, uint32_t(count));
  }
  // Each of the 16 digest bytes becomes two lowercase hex digits. Each snprintf writes its
  // terminator where the next pair starts, and the last one lands at text[32]. A byte 0x0a gives
  // "0a".
  std::string Md5() {
    MD5_Final(&md5);
    char text[33];
    for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", md5.digest[i]);
    return text;
  }
  // The five 32-bit words become eight hex digits each, 40 characters, with the terminator at
  // text[40].
  std::string Sha1() {
    SHA1_Result(&sha1);
    char text[41];
    for (int i = 0; i < 5; ++i) std::snprintf(text + 8 * i, 9, "%08x", sha1.hash[i]);
    return text;
  }
};

// The text's characters as 16-bit little-endian units.
std::vector<uint8_t> Utf16Units(const char* text) {
  // Utf8_DecodeChar moves p past the character it reads, since the loop has no step of its own.
  // Each result is cut to 16 bits and pushed low byte first. "é" (U+00E9) adds E9 00.
  std::vector<uint8_t> units;
  for (const char* p = text; *p;) {
    const uint16_t c = Utf8_DecodeChar(p);
    units.push_back(uint8_t(c & 0xFF));
    units.push_back(uint8_t(c >> 8));
  }
  return units;
}

enum class DigestKind { Md5, Sha1 };

// A missing string argument digests zero bytes. The unicode variant hashes the UTF-16LE units, so
// "A" is hashed as the bytes 41 00 rather than 41.
void StringDigest(Value& result, Value* args, DigestKind kind, bool unicode) {
  const char* text = GetArgString(args, 0);
  Digests d;
  if (text) {
    if (unicode) {
      const std::vector<uint8_t> units = Utf16Units(text);
      d.Add(units.data(), units.size());
    } else {
      d.Add(text, std::strlen(text));
    }
  }
  Value_SetString(&result, (kind == DigestKind::Md5 ? d.Md5() : d.Sha1()).c_str());
}

// The file's digest: the save area's copy first, else the program's; a string without text when
// the file is nowhere.
void FileDigest(Value& result, Value* args, DigestKind kind) {
  const char* name = GetArgString(args, 0);
  std::string path;
  if (name && LoadSave_SaveFileExists(name)) path = LoadSave_TranslateWritePath(name);
  else if (name && LoadSave_FileExists(name)) path = LoadSave_TranslateReadPath(name);
  // The path is empty for a null name, a name found in neither place, or a refused translation. In
  // each of these cases no file is opened.
  FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
  if (!f) {
    Value_SetString(&result, nullptr);
    return;
  }
  Digests d;
  uint8_t piece[kFileDigestPiece];
  size_t n;
  while ((n = std::fread(piece, 1, sizeof piece, f)) > 0) d.Add(piece, n);
  std::fclose(f);
  Value_SetString(&result, (kind == DigestKind::Md5 ? d.Md5() : d.Sha1()).c_str());
}

// The six digest builtins differ only in the algorithm and, for strings, in whether the text is
// hashed as UTF-8 or as 16-bit units.
void F_Md5StringUtf8(Value& r, CInstance*, CInstance*, int, Value* a) { StringDigest(r, a, DigestKind::Md5, false); }
void F_Md5StringUnicode(Value& r, CInstance*, CInstance*, int, Value* a) { StringDigest(r, a, DigestKind::Md5, true); }
void F_Md5File(Value& r, CInstance*, CInstance*, int, Value* a) { FileDigest(r, a, DigestKind::Md5); }
void F_Sha1StringUtf8(Value& r, CInstance*, CInstance*, int, Value* a) { StringDigest(r, a, DigestKind::Sha1, false); }
void F_Sha1StringUnicode(Value& r, CInstance*, CInstance*, int, Value* a) {
  StringDigest(r, a, DigestKind::Sha1, true);
}
void F_Sha1File(Value& r, CInstance*, CInstance*, int, Value* a) { FileDigest(r, a, DigestKind::Sha1); }

// Output needs four characters per started group of three bytes, plus a terminator. Five bytes
// give 4*((5+2)/3)+1 = 9. The vector starts zeroed, so an empty input yields an empty string.
void F_Base64Encode(Value& result, CInstance*, CInstance*, int, Value* args) {
  const char* text = GetArgString(args, 0);
  const size_t length = text ? std::strlen(text) : 0;
  std::vector<char> out(4 * ((length + 2) / 3) + 1);
  Base64_Encode(text ? text : "", int32_t(length), out.data());
  Value_SetString(&result, out.data());
}

void F_Base64Decode(Value& result, CInstance*, CInstance*, int, Value* args) {
  const char* text = GetArgString(args, 0);
  const size_t length = text ? std::strlen(text) : 0;
  // Four text characters decode to at most three bytes, plus slack. "QUJD" (length 4) gives a
  // capacity of 3+4 = 7. The zero-filled buffer keeps the decoded bytes followed by zeros.
  const size_t capacity = length * 3 / 4 + 4;
  std::vector<uint8_t> out(capacity, 0);
  Base64_Decode(text ? text : "", int32_t(capacity), out.data(), true);
  out.back() = 0;  // the text ends at the first zero byte in any case
  Value_SetString(&result, reinterpret_cast<const char*>(out.data()));
}

// url_open and its siblings, which ignore their further arguments.
void UrlOpen(Value& result, int argc, int expected, Value* args) {
  SetReal(result, 0.0);
  // The argument count must equal the builtin's exact count (1, 2 or 3). Only the first argument
  // is used.
  if (argc != expected) {
    ReportError("Illegal argument count", false);
    return;
  }
  if (!args[0].Is(ValueKind::String)) {
    ReportError("Illegal argument type", false);
    return;
  }
  const char* text = Value_GetStringText(&args[0]);
  if (!text) text = "";
  const char* colon = std::strchr(text, ':');
  // Text with no colon, or with a single character before its colon, is first tried as a game file
  // name.
  if (!colon || colon - text == 1) {
    // A file of the game: the save area's first, else the program's.
    std::string path;
    // The save area's copy wins over the program's, the same order FileDigest uses.
    if (LoadSave_SaveFileExists(text)) path = LoadSave_TranslateWritePath(text);
    else if (LoadSave_FileExists(text)) path = LoadSave_TranslateReadPath(text);
    else
      ReportError(
          "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included "
          "file.",
          false);
    if (!path.empty()) {
      // "file:/" and the absolute path after its own leading slash.
      SetReal(result, OpenURL(("file:/" + path.substr(path[0] == '/' ? 1 : 0)).c_str()));
      return;
    }
  }
  // Reached when the text is not a game file, or its colon sits elsewhere. A name that was not
  // found has already been reported, yet it still falls through here and is handed to OpenURL. The
  // prefix test ignores case, so "FILE:/x" is refused too.
  if (strncasecmp(text, "file:/", 6) == 0) {
    ReportError("file URI protocol not support.", false);
    return;
  }
  SetReal(result, OpenURL(text));
}

// All three sizes share UrlOpen. Only the expected argument count differs.
void F_UrlOpen(Value& r, CInstance*, CInstance*, int argc, Value* a) { UrlOpen(r, argc, 1, a); }
void F_UrlOpenExt(Value& r, CInstance*, CInstance*, int argc, Value* a) { UrlOpen(r, argc, 2, a); }
void F_UrlOpenFull(Value& r, CInstance*, CInstance*, int argc, Value* a) { UrlOpen(r, argc, 3, a); }

void F_UrlGetDomain(Value& result, CInstance*, CInstance*, int, Value*) { Value_SetString(&result, "localhost"); }
// GetTimeMicros is returned as a real number.
void F_GetTimer(Value& result, CInstance*, CInstance*, int, Value*) { SetReal(result, double(GetTimeMicros())); }
void F_OsGetConfig(Value& result, CInstance*, CInstance*, int, Value*) {
  Value_SetString(&result, Header().configName.c_str());
}

// The driver's texts of the current OpenGL context; false without one.
bool GraphicsDriverTexts(std::string* vendor, std::string* renderer, std::string* version) {
  // Both checks must pass before glGetString can be called. glGetString itself is looked up
  // through SDL at call time.
  if (!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_GL_GetCurrentContext()) return false;
  using GetString = const unsigned char* (*)(unsigned);
  auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!get) return false;
  // A null answer from the driver becomes an empty string.
  auto text = [get](unsigned name) {
    const unsigned char* s = get(name);
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
  };
  *vendor = text(0x1F00);
  *renderer = text(0x1F01);
  *version = text(0x1F02);
  return true;
}

void F_OsGetInfo(Value& result, CInstance*, CInstance*, int, Value*) {
  // The map is created and its id returned even when no context exists; it then stays empty.
  const int32_t id = CreateEventMap(0);
  std::string vendor, renderer, version;
  if (CDS_Map* map = GetDsMap(id); map && GraphicsDriverTexts(&vendor, &renderer, &version)) {
    const AdapterInfo a = SystemInfo_AdapterOf(vendor.c_str(), renderer.c_str(), version.c_str());
    map->AddNamed("video_adapter_0_name", 0, a.name.c_str());
    map->AddNamed("video_adapter_0_device_name", 0, a.deviceName.c_str());
    // Numeric entries pass their value with a null text, and text entries pass 0 with their text.
    map->AddNamed("video_adapter_0_driver_version_high", a.driverHigh, nullptr);
    map->AddNamed("video_adapter_0_driver_version_low", a.driverLow, nullptr);
    map->AddNamed("video_adapter_0_device_identifier", 0, a.identifier.c_str());
  }
  SetReal(result, id);
}

void F_OsGetLanguage(Value& result, CInstance*, CInstance*, int, Value*) {
  // Language and region both come from the same environment locale, read again on each call.
  Value_SetString(&result, SystemInfo_LanguageOf(SystemInfo_UserLocale().c_str()).c_str());
}
void F_OsGetRegion(Value& result, CInstance*, CInstance*, int, Value*) {
  Value_SetString(&result, SystemInfo_RegionOf(SystemInfo_UserLocale().c_str()).c_str());
}
void F_OsIsNetworkConnected(Value& result, CInstance*, CInstance*, int, Value*) {
  SetReal(result, SystemInfo_NetworkConnected() ? 1.0 : 0.0);
}
void F_One(Value& result, CInstance*, CInstance*, int, Value*) { SetReal(result, 1.0); }
void F_Zero(Value& result, CInstance*, CInstance*, int, Value*) { SetReal(result, 0.0); }
void F_MinusOne(Value& result, CInstance*, CInstance*, int, Value*) { SetReal(result, -1.0); }
void F_Dpi(Value& result, CInstance*, CInstance*, int, Value*) { SetReal(result, 96.0); }

// Each entry gives a builtin name, its function and its declared argument count. The Kibo_ names
// reuse the same functions as the names beside them.
constexpr NamedBuiltin kBuiltins[] = {
    {"url_open", F_UrlOpen, 1},
    {"Kibo_OpenURL", F_UrlOpen, 1},
    {"url_open_ext", F_UrlOpenExt, 2},
    {"Kibo_OpenURL_ext", F_UrlOpenExt, 2},
    {"url_open_full", F_UrlOpenFull, 3},
    {"Kibo_OpenURL_full", F_UrlOpenFull, 3},
    {"url_get_domain", F_UrlGetDomain, 1},
    {"get_timer", F_GetTimer, 0},
    {"Kibo_GetTimer", F_GetTimer, 0},
    {"os_get_config", F_OsGetConfig, 0},
    {"Kibo_GetConfig", F_OsGetConfig, 0},
    {"os_get_info", F_OsGetInfo, 0},
    {"os_get_language", F_OsGetLanguage, 0},
    {"os_get_region", F_OsGetRegion, 0},
    {"os_is_network_connected", F_OsIsNetworkConnected, 0},
    {"code_is_compiled", F_One, 0},
    {"display_get_dpi_x", F_Dpi, 0},
    {"display_get_dpi_y", F_Dpi, 0},
    {"base64_encode", F_Base64Encode, 1},
    {"base64_decode", F_Base64Decode, 1},
    {"md5_string_utf8", F_Md5StringUtf8, 1},
    {"md5_string_unicode", F_Md5StringUnicode, 1},
    {"md5_file", F_Md5File, 1},
    {"sha1_string_utf8", F_Sha1StringUtf8, 1},
    {"sha1_string_unicode", F_Sha1StringUnicode, 1},
    {"sha1_file", F_Sha1File, 1},
    {"Kibo_GetPlatform", F_Zero, 0},
    {"Kibo_GetDevice", F_MinusOne, 0},
    {"Kibo_GetCPUDetails", F_Zero, 0},
};

// Always reports success, so every getter below succeeds even when it falls back to -1 or 0.
bool Put(Value* out, double v) {
  *out = Value::MakeReal(v);
  return true;
}
bool GV_OsType(QXObjectBase*, int32_t, Value* out) { return Put(out, GetOSType()); }
bool GV_OsDevice(QXObjectBase*, int32_t, Value* out) { return Put(out, -1); }
// A release of "6.1.0-13-amd64" gives 6*65536+1 = 393217. A failed uname gives -1.
bool GV_OsVersion(QXObjectBase*, int32_t, Value* out) {
  struct utsname names {};
  return Put(out, ::uname(&names) == 0 ? SystemInfo_VersionOf(names.release) : -1);
}
bool GV_OsBrowser(QXObjectBase*, int32_t, Value* out) { return Put(out, -1); }
bool GV_BrowserWidth(QXObjectBase*, int32_t, Value* out) {
  RenderDevice* device = GR_Device();
  // Without a render device the width is 0, and the height below likewise.
  return Put(out, device ? device->BackBufferWidth() : 0);
}
bool GV_BrowserHeight(QXObjectBase*, int32_t, Value* out) {
  RenderDevice* device = GR_Device();
  return Put(out, device ? device->BackBufferHeight() : 0);
}

}  // namespace

// Always returns 0, the value the constants table gives os_win32 and os_windows.
int32_t GetOSType() { return 0; }

void RegisterOSConstants() {
  // Constants are added in table order.
  for (const NamedValue& c : kOSConstants) Constant_AddReal(c.name, c.value);
}

void RegisterOSVariables() {
  // Each variable name is bound to its getter.
  Variable_AddBuiltin("os_type", GV_OsType, nullptr);
  Variable_AddBuiltin("os_device", GV_OsDevice, nullptr);
  Variable_AddBuiltin("os_version", GV_OsVersion, nullptr);
  Variable_AddBuiltin("os_browser", GV_OsBrowser, nullptr);
  Variable_AddBuiltin("browser_width", GV_BrowserWidth, nullptr);
  Variable_AddBuiltin("browser_height", GV_BrowserHeight, nullptr);
}

std::string SystemInfo_UserLocale() {
  // The first variable that is set and non-empty wins. With none set, the result is empty, which
  // LanguageOf maps to "--" and RegionOf to "".
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* v = std::getenv(name); v && v[0]) return v;
  return std::string();
}

std::string SystemInfo_LanguageOf(const char* locale) {
  std::string code;
  // Only the leading lowercase ASCII letters form the code. "pt_BR.UTF-8" gives "pt", while "C" or
  // "C.UTF-8" gives "" and so "--".
  for (const char* p = locale ? locale : ""; *p >= 'a' && *p <= 'z'; ++p) code += *p;
  // Aliases apply before the table lookup: "nb_NO" becomes "nb", then "no", which the table holds.
  for (const auto& [from, to] : kLanguageAliases)
    if (code == from) code = to;
  for (const char* known : kLanguageCodes)
    if (code == known) return code;
  return "--";
}

std::string SystemInfo_RegionOf(const char* locale) {
  // The region is the text after the first underscore, up to '.', '@' or the end. "en_GB.UTF-8"
  // gives "GB" and "sr_RS@latin" gives "RS". With no underscore the result is empty.
  const char* underscore = locale ? std::strchr(locale, '_') : nullptr;
  if (!underscore) return std::string();
  std::string region;
  for (const char* p = underscore + 1; *p && *p != '.' && *p != '@'; ++p) region += *p;
  return region;
}

int32_t SystemInfo_VersionOf(const char* release) {
  int major = 0, minor = 0;
  // Two dotted numbers are required, so "6" alone gives -1. The bounds keep major*65536+minor
  // within int32: 32767*65536+65535 = 2147483647.
  if (!release || std::sscanf(release, "%d.%d", &major, &minor) != 2 || major < 0 || minor < 0 || major > 32767 ||
      minor > 65535)
    return -1;
  return major * 65536 + minor;
}

bool SystemInfo_NetworkConnected() {
  ifaddrs* list = nullptr;
  // If the interface list cannot be read, the network counts as not connected.
  if (::getifaddrs(&list) != 0) return false;
  bool connected = false;
  // The scan stops at the first interface that is up, running, not loopback, and holds an IPv4 or
  // IPv6 address.
  for (ifaddrs* a = list; a && !connected; a = a->ifa_next) {
    const unsigned flags = a->ifa_flags;
    connected = a->ifa_addr && (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK) &&
                (a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6);
  }
  ::freeifaddrs(list);
  return connected;
}

AdapterInfo SystemInfo_AdapterOf(const char* vendor, const char* renderer, const char* version) {
  AdapterInfo info;
  // The adapter name comes from the renderer text and the device name from the vendor text.
  info.name = renderer ? renderer : "";
  info.deviceName = vendor ? vendor : "";
  // The driver's own version is the last dotted number of the version text ("4.5 (Core
  // Profile) Mesa 22.3.6" gives 22.3.6): high word major.minor, low word the next two parts.
  const std::string text = version ? version : "";
  std::string last;
  for (size_t at = 0; at < text.size();) {
    // Non-digits are skipped one by one. A digit starts a run of digits and dots.
    if (!std::isdigit(static_cast<unsigned char>(text[at]))) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.')) ++end;
    std::string run = text.substr(at, end - at);
    while (!run.empty() && run.back() == '.') run.pop_back();
    if (run.find('.') != std::string::npos) last = run;
    at = end;
  }
  unsigned parts[4] = {0, 0, 0, 0};
  // Parts the text lacks stay 0. With no dotted run at all, every part is 0.
  std::sscanf(last.c_str(), "%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]);
  // Each part is masked to 16 bits, so one part's bits cannot spill into its neighbour.
  for (unsigned& p : parts) p &= 0xFFFF;
  // For "22.3.6", high is 22*65536+3 = 1441795 and low is 6*65536 = 393216.
  info.driverHigh = double((parts[0] << 16) | parts[1]);
  info.driverLow = double((uint32_t(parts[2]) << 16) | parts[3]);
  // A stable identifier for this adapter and driver, in the system's identifier form.
  MD5Context md5;
  MD5_Init(&md5);
  // Vendor, renderer and the full version text are joined with newlines. The same driver texts
  // therefore always yield the same identifier.
  const std::string key = info.deviceName + "\n" + info.name + "\n" + text;
  MD5_Update(&md5, key.data(), uint32_t(key.size()));
  MD5_Final(&md5);
  const uint8_t* d = md5.digest;
  char guid[40];
  // The 16 digest bytes appear in order as uppercase hex, in groups of 8-4-4-4-12 inside braces.
  // That is 38 characters, which fits the 40-byte buffer with its terminator.
  std::snprintf(guid, sizeof guid, "{%08lX-%04hX-%04hX-%02hhX%02hhX-%02hhX%02hhX%02hhX%02hhX%02hhX%02hhX}",
                (unsigned long)((uint32_t(d[0]) << 24) | (uint32_t(d[1]) << 16) | (uint32_t(d[2]) << 8) | d[3]),
                (unsigned short)((d[4] << 8) | d[5]), (unsigned short)((d[6] << 8) | d[7]), d[8], d[9], d[10],
                d[11], d[12], d[13], d[14], d[15]);
  info.identifier = guid;
  return info;
}

// The result is a view over the static table, so it stays valid for the whole run.
std::span<const NamedBuiltin> SystemInfo_Builtins() { return kBuiltins; }
