// Game state the room commands, the built-in variables and the action built-ins share.
#pragma once

#include <cstdint>
#include <string>

// The room transition the next room change shows (transition_kind); the room commands set 0.
extern int32_t TransitionKind;

// The game counters and their captions (score, lives, health, show_*, caption_*, the
// caption-set flag) and the cursor sprite, with their values at game start.
struct GameCounters {
  int32_t score = 0;
  int32_t lives = -1;
  double health = 100;
  bool showScore = true, showLives = false, showHealth = false;
  bool captionSet = false;
  std::string captionScore, captionLives, captionHealth;
  int32_t cursorSprite = -1;
};
GameCounters& Game();

// Test hook: back to the start state.
void GameState_Reset();
