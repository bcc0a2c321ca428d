// What the game may learn of the machine and the system: the platform's named constants and
// read-only variables, the adapter, language, region, network and version queries, the
// digests and base64 of texts and files, and opening addresses.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/platform/builtin_list.h"

// The platform kind os_type reports and the profiler and debugger name: 0 (os_win32), as the
// game data expects of this runner.
int32_t GetOSType();

// Adds the platform's named constants (after the platform hook) in their fixed order.
void RegisterOSConstants();
// Adds os_type, os_device, os_version, os_browser, browser_width and browser_height.
void RegisterOSVariables();

// The two-or-three-letter language code of a locale name such as "da_DK.UTF-8" when the code is
// one of the table's, else "--"; and its territory ("DK"), empty when it names none.
std::string SystemInfo_LanguageOf(const char* locale);
std::string SystemInfo_RegionOf(const char* locale);
// The user's locale name: LC_ALL, else LC_MESSAGES, else LANG.
std::string SystemInfo_UserLocale();
// major x 65536 + minor of a kernel release text such as "6.1.0-18-amd64"; -1 when unreadable.
int32_t SystemInfo_VersionOf(const char* release);
// True when an interface other than loopback is up and running with an address.
bool SystemInfo_NetworkConnected();

// One adapter's entries of os_get_info from the graphics driver's texts.
struct AdapterInfo {
  std::string name, deviceName, identifier;
  double driverHigh = 0, driverLow = 0;
};
AdapterInfo SystemInfo_AdapterOf(const char* vendor, const char* renderer, const char* version);

// The 6.150 built-ins in registration order.
std::span<const NamedBuiltin> SystemInfo_Builtins();
