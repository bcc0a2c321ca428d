// The game state the built-in variables, the room commands, the action built-ins, the renderer
// and saved games share.
#include "engine/world/game_state.h"

#include "engine/core/value.h"

namespace {

// Module state ---------------------------------------------------------------
GameStateValues g_state;

void Release(RefString*& kept) {
  if (kept) kept->Release();
  kept = nullptr;
}

}  // namespace

GameStateValues& GameState() { return g_state; }

void GameState_Init() {
  Release(g_state.captionScore);
  Release(g_state.captionLives);
  Release(g_state.captionHealth);
  g_state = GameStateValues{};
  g_state.captionHealth = new RefString("Health: ");
}

const char* GameState_CaptionText(const RefString* caption) {
  return caption && caption->text ? caption->text : "";
}

void GameState_SetCaption(RefString** caption, const char* text) {
  RefString* made = new RefString(text ? text : "");
  Release(*caption);
  *caption = made;
}
