// The game state the built-in variables, the room commands, the action built-ins, the renderer
// and saved games share: score, lives and health with their display flags and captions, the
// cursor sprite and the room transition kind.
#pragma once

#include <cstdint>

struct RefString;

struct GameStateValues {
  int32_t score = 0;
  int32_t lives = -1;
  double health = 100;
  bool showScore = true;
  bool showLives = false;
  bool showHealth = false;
  bool captionSet = false;  // the score flag was set by the game
  int32_t cursorSprite = -1;  // -1 none
  float cursorImage = 0;      // the cursor sprite's frame: the step advances it, the frame draws it
  int32_t transitionKind = 0;  // the room commands set 0
  // Kept caption strings (a reference each); null while none is kept.
  RefString* captionScore = nullptr;
  RefString* captionLives = nullptr;
  RefString* captionHealth = nullptr;
};
GameStateValues& GameState();

// The start values of a game: the kept captions are released, the health caption is "Health: ".
void GameState_Init();

// A caption's text, "" while none is kept.
const char* GameState_CaptionText(const RefString* caption);
// Replaces a kept caption by a new string holding a copy of text (the old one is released).
void GameState_SetCaption(RefString** caption, const char* text);
