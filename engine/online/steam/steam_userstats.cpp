// Achievements and statistics, their callbacks and the deferred store.
#include "engine/online/steam/steam_userstats.h"

#include <cmath>
#include <limits>
#include <memory>

#include "engine/core/console.h"
#include "engine/core/function_table.h"
#include "engine/online/steam/steam_callbacks.h"
#include "engine/online/steam/steam_leaderboards.h"

namespace {

// Built-ins called by the game read and change the local user's statistics through the client's
// interface, and callbacks from the client report back. Two flags in g_stats tie these together:
// the ready flag opens the built-ins once the statistics have arrived, and the pending flag
// records that a change still has to be stored. A change reaches the client at once, but
// Steam_UserStats_DeferredStore asks for the store later, so several changes between two calls
// share one. Steam_UserStats_Init has to run first, since it creates the callbacks and requests
// the statistics.
bool OurGame(uint64_t gameId) {
  const StoreUtils* utilities = Steam_Context().utilities;
  // Without the utilities interface no id matches, so the handlers drop the answer.
  return utilities && gameId == uint64_t(const_cast<StoreUtils*>(utilities)->GetAppID());
}

// Each CCallback member registers itself with this object's address on construction and
// unregisters on destruction, so the object has to stay where it was built.
class UserStatCallbacks {
 public:
  UserStatCallbacks()
      : stored_(this, &UserStatCallbacks::OnUserStatsStored),
        achievementStored_(this, &UserStatCallbacks::OnAchievementStored),
        received_(this, &UserStatCallbacks::OnUserStatsReceived) {}

 private:
  void OnUserStatsReceived(UserStatsReceived_t* answer);
  void OnUserStatsStored(UserStatsStored_t* answer);
  void OnAchievementStored(UserAchievementStored_t* answer);

  CCallback<UserStatCallbacks, UserStatsStored_t> stored_;
  CCallback<UserStatCallbacks, UserAchievementStored_t> achievementStored_;
  CCallback<UserStatCallbacks, UserStatsReceived_t> received_;
};

struct UserStatsState {
  bool g_bSteamStatsReady = false;
  bool g_bSteamStorePending = false;
  // Held by pointer so that registration happens in Init and ends in Shutdown, not with the
  // lifetime of the global.
  std::unique_ptr<UserStatCallbacks> callbacks;
};
UserStatsState g_stats;

void UserStatCallbacks::OnUserStatsReceived(UserStatsReceived_t* answer) {
  if (!OurGame(answer->gameId)) return;
  if (answer->result == kStoreResultOK) {
    RunnerConsole.Output("Received stats and achievements from Steam\n");
    // A failed answer leaves the flag as it was; after Init that means the built-ins keep
    // answering 0.
    g_stats.g_bSteamStatsReady = true;
  } else {
    RunnerConsole.Output("RequestStats - failed: %d\n", answer->result);
  }
}
void UserStatCallbacks::OnUserStatsStored(UserStatsStored_t* answer) {
  if (!OurGame(answer->gameId)) return;
  if (answer->result == kStoreResultOK) RunnerConsole.Output("StoreStats - success\n");
  else if (answer->result == kStoreResultInvalidParam) RunnerConsole.Output("StoreStats - some failed to validate\n");
  else RunnerConsole.Output("Error storing stats\n");
}
void UserStatCallbacks::OnAchievementStored(UserAchievementStored_t* answer) {
  if (!OurGame(answer->gameId)) return;
  RunnerConsole.Output("achievement store SUCCESS\n");
}

// The interface once Steam runs, else null (the caller answers its off value).
StoreUserStats* Interface() { return Steam_Initialised() ? Steam_Context().userStats : nullptr; }

// A real as the client's single-precision number; out of its range gives an infinity, which the
// client refuses, rather than an undefined conversion.
float ToFloat(double value) {
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  // For example 1e39 lies above the float maximum of about 3.4e38 and becomes infinity, while
  // -1e39 becomes negative infinity.
  if (std::fabs(value) > double(std::numeric_limits<float>::max()))
    return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  return float(value);
}

const char* Name(Value* args) {
  const char* name = GetArgString(args, 0);
  return name ? name : "";
}

// The shape every change built-in shares: -1 off, 0 before ready, else the call's answer, a
// successful one making a store pending.
template <typename Change>
void ChangeBuiltin(Value& result, Change change) {
  StoreUserStats* stats = Interface();
  if (!stats) return result.SetReal(-1);
  if (!g_stats.g_bSteamStatsReady) return result.SetReal(0);
  // The arguments are read inside the callable, so they stay untouched when Steam is off or the
  // statistics are not ready.
  const bool ok = change(stats);
  if (ok) g_stats.g_bSteamStorePending = true;
  result.SetReal(ok ? 1 : 0);
}
// The same gate as ChangeBuiltin, but the callable's number is the result and nothing becomes
// pending.
template <typename Read>
void ReadBuiltin(Value& result, Read read) {
  StoreUserStats* stats = Interface();
  if (!stats) return result.SetReal(-1);
  if (!g_stats.g_bSteamStatsReady) return result.SetReal(0);
  result.SetReal(read(stats));
}

}  // namespace

void Steam_UserStats_Init() {
  // The callbacks must exist before the request below, or its answer would find no receiver.
  g_stats.callbacks = std::make_unique<UserStatCallbacks>();
  Steam_Leaderboards_Init();
  // Cleared before the request so that a late reset cannot wipe out the ready state its answer
  // sets.
  g_stats.g_bSteamStatsReady = false;
  g_stats.g_bSteamStorePending = false;
  if (StoreUserStats* stats = Steam_Context().userStats) stats->RequestCurrentStats();
}

void Steam_UserStats_Shutdown() {
  g_stats.callbacks.reset();
  Steam_Leaderboards_Free();
}

void Steam_UserStats_DeferredStore() {
  if (!g_stats.g_bSteamStatsReady || !g_stats.g_bSteamStorePending) return;
  StoreUserStats* stats = Steam_Context().userStats;
  if (!stats) return;
  RunnerConsole.Output("StoreStats called\n");
  // A refused call keeps the flag set, so the next call tries again; an accepted one clears it,
  // and the outcome arrives later in OnUserStatsStored.
  g_stats.g_bSteamStorePending = !stats->StoreStats();
}

bool Steam_StatsReady() { return g_stats.g_bSteamStatsReady; }
bool Steam_StorePending() { return g_stats.g_bSteamStorePending; }

STEAM_BUILTIN(steam_initialised) { result.SetReal(Steam_Initialised() ? 1 : 0); }

STEAM_BUILTIN(steam_set_achievement) {
  ChangeBuiltin(result, [&](StoreUserStats* s) { return s->SetAchievement(Name(args)); });
}
STEAM_BUILTIN(steam_get_achievement) {
  ReadBuiltin(result, [&](StoreUserStats* s) {
    bool achieved = false;
    // The condition groups as (call succeeded && achieved), so a failed lookup and a locked
    // achievement both give 0.
    return s->GetAchievement(Name(args), &achieved) && achieved ? 1.0 : 0.0;
  });
}
STEAM_BUILTIN(steam_clear_achievement) {
  ChangeBuiltin(result, [&](StoreUserStats* s) { return s->ClearAchievement(Name(args)); });
}
STEAM_BUILTIN(steam_set_stat_int) {
  // The argument's type picks the client's overload: int32_t here, float in steam_set_stat_float.
  ChangeBuiltin(result, [&](StoreUserStats* s) { return s->SetStat(Name(args), GetArgInt32(args, 1)); });
}
STEAM_BUILTIN(steam_set_stat_float) {
  ChangeBuiltin(result, [&](StoreUserStats* s) { return s->SetStat(Name(args), ToFloat(GetArgReal(args, 1))); });
}
STEAM_BUILTIN(steam_set_stat_avg_rate) {
  ChangeBuiltin(result, [&](StoreUserStats* s) {
    // The count for the session is narrowed to float, while the session length stays a double.
    return s->UpdateAvgRateStat(Name(args), ToFloat(GetArgReal(args, 1)), GetArgReal(args, 2));
  });
}
STEAM_BUILTIN(steam_get_stat_int) {
  ReadBuiltin(result, [&](StoreUserStats* s) {
    int32_t value = 0;
    // A failed read gives 0, the same as a stored zero; every int32_t fits a double exactly.
    return s->GetStat(Name(args), &value) ? double(value) : 0.0;
  });
}
STEAM_BUILTIN(steam_get_stat_float) {
  ReadBuiltin(result, [&](StoreUserStats* s) {
    float value = 0;
    return s->GetStat(Name(args), &value) ? double(value) : 0.0;
  });
}
// The averaged value is read back through the float overload, like a plain float statistic.
STEAM_BUILTIN(steam_get_stat_avg_rate) {
  ReadBuiltin(result, [&](StoreUserStats* s) {
    float value = 0;
    return s->GetStat(Name(args), &value) ? double(value) : 0.0;
  });
}
// Neither reset writes a result.
STEAM_BUILTIN(steam_reset_all_stats) {
  StoreUserStats* stats = Interface();
  if (!stats || !g_stats.g_bSteamStatsReady) return;
  stats->ResetAllStats(false);
  // Set whatever ResetAllStats answers, unlike ChangeBuiltin, which waits for a success.
  g_stats.g_bSteamStorePending = true;
}
STEAM_BUILTIN(steam_reset_all_stats_achievements) {
  StoreUserStats* stats = Interface();
  if (!stats || !g_stats.g_bSteamStatsReady) return;
  // True makes the client reset achievements along with the statistics.
  stats->ResetAllStats(true);
  g_stats.g_bSteamStorePending = true;
}
STEAM_BUILTIN(steam_stats_ready) {
  // Tests Steam itself rather than the interface pointer: -1 when off, 0 while waiting, 1 once the
  // statistics have arrived.
  if (!Steam_Initialised()) return result.SetReal(-1);
  result.SetReal(g_stats.g_bSteamStatsReady ? 1 : 0);
}
