// Game state the room commands and the built-in variables share.
#pragma once

#include <cstdint>

// The room transition the next room change shows (transition_kind); the room commands set 0.
extern int32_t TransitionKind;

// Test hook: back to the start state.
void GameState_Reset();
