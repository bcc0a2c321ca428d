// The in-game hints' shown flags: one per hint, cleared whenever a menu room is entered, and the
// request for a hint.
#include <cmath>

#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN_VAR(room);

constexpr int kHints = 14;

}  // namespace

GAME_SCRIPT(tutorial_initialize) {
  trace.Line(1);
  for (int i = 0; i < kHints; ++i) Global(var::tutorial_state).SetElement(i, 0);
  return result;
}

// (hint): hint n is due once per main-menu visit, on the survival maps only. Stands in until the
// popup window arrives: the hint is marked shown; the popup and its flag in the options file come
// with it.
GAME_SCRIPT(tutorial_event) {
  const double hint = std::trunc(Number(Argument(argc, args, 0)));
  trace.Line(1);
  if (!(hint >= 0 && hint < kHints)) return result;
  if (Truth(Element(GameValue::CopyOf(*Global(var::tutorial_state)), int64_t(hint)))) return result;
  trace.Line(2);
  const GameValue room = GetBuiltin(self, builtin_room);
  if (CompareConstant(room, res::r_map_survivor) != 0 && CompareConstant(room, res::r_map_repair) != 0 &&
      CompareConstant(room, res::r_map_test) != 0)
    return result;
  trace.Line(3);
  Global(var::tutorial_state).SetElement(int32_t(hint), 1);
  return result;
}
