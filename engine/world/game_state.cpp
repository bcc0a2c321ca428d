// Game state the room commands and the built-in variables share.
#include "engine/world/game_state.h"

int32_t TransitionKind = 0;

void GameState_Reset() { TransitionKind = 0; }
