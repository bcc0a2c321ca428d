// The in-game hints' shown flags: one per hint, cleared whenever a menu room is entered.
#include "game/foundation/game_support.h"

namespace {

constexpr int kHints = 14;

}  // namespace

GAME_SCRIPT(tutorial_initialize) {
  trace.Line(1);
  for (int i = 0; i < kHints; ++i) Global(var::tutorial_state).SetElement(i, 0);
  return result;
}
