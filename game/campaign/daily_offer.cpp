// The day's offer on the encounter screen: which nodes may be offered now, and three of them drawn
// at random (on the last day always the three searches that can end the campaign).
#include <cmath>
#include <string>

#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(ds_list_create);
GAME_BUILTIN(ds_list_destroy);
GAME_BUILTIN(ds_list_add);
GAME_BUILTIN(ds_list_shuffle);
GAME_BUILTIN(ds_list_find_value);
GAME_BUILTIN(show_debug_message);

constexpr double kTolerance = 1e-10;
constexpr int kTrade = 15, kHelpMe = 7, kMedicJoins = 11, kEngineerJoins = 13, kFirstLoot = 17, kLastLoot = 24;
// The last day offers the Tec Lab, the workshop and the chemical plant.
constexpr int kLastDayNodes[] = {2, 4, 5};
constexpr int kOffered = 3;

bool Equal(double a, double b) { return std::fabs(a - b) <= kTolerance; }

// The small finds (nodes 17 to 24) pause from the sixth to the tenth day of a campaign begun at the
// difficulty's days: days strictly between the bounds.
bool LootPaused(double difficulty, double day) {
  const double d = std::trunc(difficulty);
  double low = 0, high = 0;
  if (d == 1) {
    low = 30, high = 36;
  } else if (d == 2) {
    low = 20, high = 26;
  } else if (d == 3) {
    low = 10, high = 16;
  } else {
    return false;
  }
  return day - low > kTolerance && high - day > kTolerance;
}

}  // namespace

// (list): appends the ids of the nodes that may be offered now, ascending.
GAME_SCRIPT(encn_get_encounters_list) {
  const GameValue list = Argument(argc, args, 0);
  trace.Line(1);
  const double count = Number(CallScript(self, other, res::all_data, {6, 0}));
  // Node ids stay below the table's row length; a count past it walks no further.
  if (count > kArrayRowStride)
    CallBuiltin(self, other, builtin_show_debug_message,
                {("[encn_get_encounters_list] node count " + String(GameValue(count)) + " walked to " +
                  std::to_string(kArrayRowStride))
                     .c_str()});
  const double medics = Number(CallScript(self, other, res::encn_survivors_number, {res::obj_medic}));
  const double engineers = Number(CallScript(self, other, res::encn_survivors_number, {res::obj_engineer}));
  const double difficulty = Number(*Global(var::difficulty)), day = Number(*Global(var::day));
  trace.Line(2);
  for (int i = 0; i < kArrayRowStride && count - i > kTolerance; ++i) {
    const double delay = Number(CallScript(self, other, res::all_data, {0, i}));
    if (!(delay < 1 - kTolerance)) continue;
    if (i == kTrade || i == kHelpMe) continue;
    if (i == kMedicJoins && Equal(medics, 1) && Equal(engineers, 0)) continue;
    if (i == kEngineerJoins && Equal(engineers, 1) && Equal(medics, 0)) continue;
    if (i >= kFirstLoot && i <= kLastLoot && LootPaused(difficulty, day)) continue;
    CallBuiltin(self, other, builtin_ds_list_add, {list, i});
  }
  return result;
}

// (): a new array of three node ids; an element past the offerable nodes is undefined.
GAME_SCRIPT(encn_get_random) {
  trace.Line(1);
  const GameValue list = CallBuiltin(self, other, builtin_ds_list_create);
  CallScript(self, other, res::encn_get_encounters_list, {list});
  CallBuiltin(self, other, builtin_ds_list_shuffle, {list});
  trace.Line(2);
  GameValue offer;
  for (int k = 0; k < kOffered; ++k) {
    GameValue node = CallBuiltin(self, other, builtin_ds_list_find_value, {list, k});
    Value_SetArrayElement(&*offer, &*node, k);
  }
  trace.Line(3);
  if (Equal(Number(*Global(var::day)), 1)) {
    for (int k = 0; k < kOffered; ++k) {
      Value node = Value::MakeReal(kLastDayNodes[k]);
      Value_SetArrayElement(&*offer, &node, k);
    }
  }
  CallBuiltin(self, other, builtin_ds_list_destroy, {list});
  result.Assign(&*offer);
  return result;
}
