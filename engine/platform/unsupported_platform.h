// The built-ins of services that exist only on other platforms (social networks, advertising,
// phone tiles, store-app charms, push notifications, console services, haptics, analytics):
// each family is a table of name, argument count, flag, the arguments read, the result and the
// console line, and one handler runs every row of its table.
#pragma once

#include <span>

#include "engine/platform/platform_service_builtins.h"

// The rows of the platform-services category (social, tiles, advertising, the rest) in
// registration order.
std::span<const FlaggedBuiltin> UnsupportedPlatform_Builtins();
// The store-app names ("Kibo.." after the platform services) and the local notifications
// ("Shaders.."; "InitPushFunctions..." is written first).
void RegisterWin8Functions();
void InitPushFunctions();
std::span<const FlaggedBuiltin> Win8_Builtins();
std::span<const FlaggedBuiltin> Push_Builtins();
std::span<const FlaggedBuiltin> ConsoleServices_Builtins();
// Nothing on this platform.
void PushNotifications_Process();
