// The game's own nine achievements: flags earned once and kill counters earned at their limit,
// kept in the global achieves, saved whole into "udata.ini" after every change, announced by a
// popup, and paid out as the starting resources of a campaign begun through the tutorial.
#include <algorithm>
#include <cmath>
#include <string>

#include "game/foundation/game_support.h"
#include "game/foundation/persistence/secure_ini.h"

namespace {

GAME_BUILTIN(instance_create);
GAME_BUILTIN(event_user);

constexpr const char* kFile = "udata.ini";
constexpr const char* kSection = "data";
constexpr int kCount = 9;
// Counter achievements and their limits; every other index is a flag.
constexpr int kFirstCounter = 3, kLastCounter = 5;
constexpr double kLimits[] = {100, 1000, 10000};
// Counters are compared with the script language's tolerance.
constexpr double kTolerance = 1e-10;

struct Achievement {
  const char* name;
  const char* task;
  const char* reward;
  const char* details;
  // The resources credited while it is earned: bullet, shell, rocket, health, wood, components.
  double credit[6];
};

constexpr Achievement kAchievements[kCount] = {
    {"Cure", "Find cure", "Extra antibiotics", "(25 antibiotics)", {0, 0, 0, 25, 0, 0}},
    {"Truth", "Find truth", "Extra wood", "(25 wood)", {0, 0, 0, 0, 25, 0}},
    {"Escape", "Escape city", "Extra components", "(25 components)", {0, 0, 0, 0, 0, 25}},
    {"Hunter I", "Kill 100 zombies", "Extra ammo", "(25 bullets)", {25, 0, 0, 0, 0, 0}},
    {"Hunter II", "Kill 1000 Zombies", "Extra ammo", "(25 bullets, 15 shells)", {25, 15, 0, 0, 0, 0}},
    {"Hunter III", "Kill 10000 zombies", "Extra ammo", "(25 bullets, 15 shells, 5 rockets)", {25, 15, 5, 0, 0, 0}},
    {"OverKill", "Kill survivor by RPG", "Extra components", "(25 components)", {0, 0, 0, 0, 0, 25}},
    {"Noob", "Die in tutorial", "Extra ammo", "(15 bullets, 10 shells)", {15, 10, 0, 0, 0, 0}},
    {"Salvation", "Perfect ending", "Extra components", "(100 components)", {0, 0, 0, 0, 0, 100}},
};
constexpr const char* kResourceKeys[6] = {"bullet", "shell", "rocket", "health", "wood", "components"};

// The achievement a script argument names (its whole part, as an array index takes it), or -1
// for anything outside 0-8 or no number at all: such an index reads 0 and changes nothing.
int IndexOf(const GameValue& n) {
  if (!n->Is(ValueKind::Real) && !n->Is(ValueKind::Int32) && !n->Is(ValueKind::Int64) && !n->Is(ValueKind::Bool)) return -1;
  const double whole = std::trunc(Number(n));
  return whole >= 0 && whole < kCount ? int(whole) : -1;
}

bool IsCounter(int n) { return n >= kFirstCounter && n <= kLastCounter; }
double Limit(int n) { return kLimits[n - kFirstCounter]; }
bool Reached(double value, double limit) { return value >= limit - kTolerance; }

double Stored(int n) {
  if (n < 0) return 0;
  Value whole = *Global(var::achieves);
  GameValue element;
  Value_GetArrayElement(&*element, &whole, n);
  return Number(element);
}

bool Earned(int n) { return IsCounter(n) ? Reached(Stored(n), Limit(n)) : Stored(n) > 0.5; }

// A new array of one text column, in index order.
Value& Column(Value& result, const char* Achievement::*column) {
  GameValue texts;
  for (int i = 0; i < kCount; ++i) {
    GameValue text(kAchievements[i].*column);
    Value_SetArrayElement(&*texts, &*text, i);
  }
  result.Assign(&*texts);
  return result;
}

}  // namespace

GAME_SCRIPT(ach_initialize) {
  trace.Line(1);
  CallScript(self, other, res::ini_open_secure, {kFile});
  trace.Line(2);
  for (int i = 0; i < kCount; ++i)
    Global(var::achieves).SetElement(
        i, CallScript(self, other, res::ini_read_real_secure, {kSection, std::to_string(i).c_str(), 0}));
  trace.Line(3);
  CallScript(self, other, res::ini_close_secure);
  return result;
}

// Grants come from zombies' deaths and explosions, which may happen while map code holds a store
// open: that store is set aside for this save and put back afterwards.
GAME_SCRIPT(ach_save) {
  SecureStoreAside aside;
  trace.Line(1);
  CallScript(self, other, res::ini_open_secure, {kFile});
  trace.Line(2);
  for (int i = 0; i < kCount; ++i)
    CallScript(self, other, res::ini_write_real_secure, {kSection, std::to_string(i).c_str(), Stored(i)});
  trace.Line(3);
  CallScript(self, other, res::ini_close_secure);
  return result;
}

// (n) reads achievement n, (n, value) stores value.
GAME_SCRIPT(achievement) {
  const int n = IndexOf(Argument(argc, args, 0));
  trace.Line(1);
  if (argc >= 2) {
    if (n >= 0) Global(var::achieves).SetElement(n, GameValue::CopyOf(*args[1]));
    return result;
  }
  trace.Line(2);
  result.SetReal(Stored(n));
  return result;
}

// A counter counts up to its limit and announces itself when it gets there; a flag is set and
// announced once.
GAME_SCRIPT(ach_get) {
  const GameValue index = Argument(argc, args, 0);
  const int n = IndexOf(index);
  if (n < 0) return result;
  trace.Line(1);
  const double value = Number(CallScript(self, other, res::achievement, {n}));
  if (IsCounter(n)) {
    trace.Line(2);
    if (Reached(value, Limit(n))) return result;
    const double stored = std::min(Limit(n), value + 1);
    CallScript(self, other, res::achievement, {n, stored});
    CallScript(self, other, res::ach_save);
    if (Reached(stored, Limit(n))) CallScript(self, other, res::ach_popup, {n});
    return result;
  }
  trace.Line(3);
  if (value > 0.5) return result;
  CallScript(self, other, res::achievement, {n, 1});
  CallScript(self, other, res::ach_popup, {n});
  return result;
}

GAME_SCRIPT(ach_check) {
  trace.Line(1);
  const int n = IndexOf(Argument(argc, args, 0));
  if (IsCounter(n)) {
    result.SetReal(Earned(n) ? 1 : 0);
  } else {
    result.SetReal(Stored(n));
  }
  return result;
}

GAME_SCRIPT(ach_popup) {
  const int n = IndexOf(Argument(argc, args, 0));
  if (n < 0) return result;
  trace.Line(1);
  CallScript(self, other, res::ach_save);
  trace.Line(2);
  const GameValue popup = CallBuiltin(self, other, builtin_instance_create, {0, 0, res::obj_achievement_popup});
  trace.Line(3);
  SetSlotOf(Target(popup), var::ach_index, n);
  WithLoop(self, other, Target(popup), [&] { CallBuiltin(self, other, builtin_event_user, {0}); });
  return result;
}

GAME_SCRIPT(ach_get_description_names) {
  trace.Line(1);
  return Column(result, &Achievement::name);
}

GAME_SCRIPT(ach_get_description_task) {
  trace.Line(1);
  return Column(result, &Achievement::task);
}

GAME_SCRIPT(ach_get_description_reward) {
  trace.Line(1);
  return Column(result, &Achievement::reward);
}

GAME_SCRIPT(ach_get_description_reward_details) {
  trace.Line(1);
  return Column(result, &Achievement::details);
}

// The campaign that starts next reads its squad resources from this fresh "game_state.ini".
GAME_SCRIPT(ach_get_bonus) {
  trace.Line(1);
  double totals[6] = {};
  for (int i = 0; i < kCount; ++i)
    if (Earned(i))
      for (int r = 0; r < 6; ++r) totals[r] += kAchievements[i].credit[r];
  SecureStoreAside aside;
  trace.Line(2);
  CallScript(self, other, res::ini_open_with_erase, {"game_state.ini"});
  trace.Line(3);
  for (int r = 0; r < 6; ++r) CallScript(self, other, res::ini_write_real_secure, {"resources", kResourceKeys[r], totals[r]});
  trace.Line(4);
  CallScript(self, other, res::ini_close_secure);
  return result;
}
