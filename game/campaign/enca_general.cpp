// Every node's action script, run by the encounter screen with the chosen node's id. Stands in until
// the encounter hub resolves nodes: it does nothing yet.
#include "game/foundation/game_support.h"

GAME_SCRIPT(enca_general) {
  trace.Line(1);
  return result;
}
