/*
 * Holds the helpers the catalogue scripts share: turning a script argument into an item index,
 * either by truncation or by tolerant comparison; building new runtime arrays element by element;
 * and reporting bad lookups. Every report goes to the console, but a function-local set of texts
 * lets each one reach the player only once per run.
 */
#include "game/combat/catalogue/catalogue_support.h"

#include <cmath>
#include <set>
#include <string>

namespace catalogue {
namespace {

GAME_BUILTIN(round);
GAME_BUILTIN(show_debug_message);
GAME_BUILTIN(show_message);

// Every message text already put in front of the player this run.
std::set<std::string>& ShownMessages() {
  static std::set<std::string> shown;
  return shown;
}

}  // namespace

void ReportError(CInstance* self, CInstance* other, const std::string& text) {
  CallBuiltin(self, other, builtin_show_debug_message, {text.c_str()});
  // insert(...).second is true only for a text not yet in the set, so the dialog shows once per
  // distinct text.
  if (ShownMessages().insert(text).second) CallBuiltin(self, other, builtin_show_message, {text.c_str()});
}

int32_t Whole(const GameValue& v, int32_t count) {
  const double d = std::trunc(Number(v));
  // With count 3, 2.9 gives 2 and 3.0 gives -1; a NaN fails both comparisons and gives -1.
  return d >= 0 && d < count ? int32_t(d) : -1;
}

int32_t Matching(const GameValue& v, int32_t count) {
  for (int32_t k = 0; k < count; ++k)
    if (CompareConstant(v, k) == 0) return k;
  return -1;
}

GameValue NewArray(std::initializer_list<GameValue> values) {
  GameValue array;
  int32_t i = 0;
  for (const GameValue& v : values) {
    Value element = *v;  // the array takes its own counted copy
    Value_SetArrayElement(&*array, &element, i++);
  }
  return array;
}

GameValue IconPair(const Icon* icons, int32_t n) {
  // n has no upper check, so callers pass an index already bounded to the table, as Whole gives.
  return n >= 0 ? NewArray({icons[n].sprite, icons[n].frame}) : NewArray({-1, 0});
}

Value& Answer(Value& result, const GameValue& value) {
  result.Assign(&*value);
  return result;
}

double Rounded(CInstance* self, CInstance* other, double value) {
  return Number(CallBuiltin(self, other, builtin_round, {value}));
}

GameValue Price(CInstance* self, CInstance* other, std::initializer_list<double> bases, double factor) {
  GameValue array;
  int32_t i = 0;
  for (double base : bases) {
    // Each entry is rounded on its own; base 300 with factor 0.25 gives 75.
    Value element = Value::MakeReal(Rounded(self, other, base * factor));
    Value_SetArrayElement(&*array, &element, i++);
  }
  return array;
}

}  // namespace catalogue
