// Achievements and statistics of the local user: changes go to the client once its statistics
// have arrived, and are stored back lazily, one store per step at most while one is pending.
// The module also owns the leaderboards (steam_leaderboards.h).
#pragma once

#include "engine/core/value.h"

class CInstance;

// Registers the three statistics callbacks, makes the leaderboard table, clears the ready and
// pending flags and asks the client for the current statistics.
void Steam_UserStats_Init();
void Steam_UserStats_Shutdown();
// The per-step store: while ready and pending, "StoreStats called" and one store.
void Steam_UserStats_DeferredStore();
bool Steam_StatsReady();
bool Steam_StorePending();

#define STEAM_BUILTIN(name) \
  void name([[maybe_unused]] Value& result, CInstance*, CInstance*, [[maybe_unused]] int argc, [[maybe_unused]] Value* args)
STEAM_BUILTIN(steam_initialised);
STEAM_BUILTIN(steam_set_achievement);
STEAM_BUILTIN(steam_get_achievement);
STEAM_BUILTIN(steam_clear_achievement);
STEAM_BUILTIN(steam_set_stat_int);
STEAM_BUILTIN(steam_set_stat_float);
STEAM_BUILTIN(steam_set_stat_avg_rate);
STEAM_BUILTIN(steam_get_stat_int);
STEAM_BUILTIN(steam_get_stat_float);
STEAM_BUILTIN(steam_get_stat_avg_rate);
STEAM_BUILTIN(steam_reset_all_stats);
STEAM_BUILTIN(steam_reset_all_stats_achievements);
STEAM_BUILTIN(steam_stats_ready);
