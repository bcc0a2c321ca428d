// The platform-services category: its start, step and end hooks, the pause event, the
// script-callback queue, and the built-ins every platform has (virtual keys, mouse devices, the
// GUI layer's size, the application surface, running another game) next to those of the system
// information, the achievement cache and the services other platforms offer.
#pragma once

#include <cstdint>
#include <span>

#include "engine/platform/builtin_list.h"

// Registration (the "Kibo" category): loads the achievement cache, marks the achievement
// service unavailable and adds the category's built-ins in their fixed order.
void RegisterPlatformServiceFunctions();
// Each step: the platform hook, the achievement queue, then the pause event.
void PlatformServices_Step();
// Shutdown: the achievement cache is written.
void PlatformServices_End();
// The main window lost activation to another program: os_is_paused is 1 in the next step.
void PlatformServices_RegisterPauseEvent();
void PlatformServices_UpdatePauseEvent();
bool PlatformServices_Paused();
// Runs the queued script callbacks; returns at once while no queue exists.
void ProcessScriptCallbackQueue();
// The script-callback queue's id (-1: none). Entries are {script index, argument count,
// arguments...}.
void PlatformServices_SetCallbackQueue(int32_t queueId);

// Back ends of this platform.
bool Window_HasFocus();
int32_t GetDisplayOrientation();
void Platform_ServicesStep();
void Platform_RegisterConstants();
void Platform_InitAchievements();
void Platform_LoginAchievements();
int32_t Platform_AchievementLoginStatus();
int32_t Platform_LeaveRating();
void Platform_AdsSetup(const char* text);
void Platform_AdsSetRewardCallback(int32_t script);
bool Platform_AdsEngagementActive();
bool Platform_AdsEngagementAvailable();

// This module's own built-ins in registration order (the flag-1 names are marked).
struct FlaggedBuiltin {
  const char* name;
  BuiltinHandler handler;
  int32_t argumentCount;
  bool flag;
};
std::span<const FlaggedBuiltin> PlatformServices_Builtins();
void FlaggedBuiltin_AddAll(std::span<const FlaggedBuiltin> list);

// Test hook: flags and queue back to their start.
void PlatformServices_Reset();
