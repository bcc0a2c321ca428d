// Game state the room commands, the built-in variables and the action built-ins share.
#include "engine/world/game_state.h"

int32_t TransitionKind = 0;

namespace {
GameCounters g_counters;
}  // namespace

GameCounters& Game() { return g_counters; }

void GameState_Reset() {
  TransitionKind = 0;
  g_counters = GameCounters{};
}
