// The embedded game as the runner sees it: its descriptor (the image assembled into the program,
// the generated references and code table) and the start-up check of its resource indices.
#pragma once

#include <string>

#include "engine/core/game_code.h"

// Fills the descriptor of the embedded game.
void Game_GetCodeDescriptor(GameCodeDescriptor* descriptor);
// True when the loaded data holds every resource at the index the game's code was built with;
// otherwise names the first one that differs.
bool Game_CheckIndices(std::string* why);
// The window's icon, drawn from the game's art (RGBA rows from the top; a size of 0 when the art
// has none).
void Game_GetWindowIcon(const unsigned char** rgba, int* width, int* height);
// Makes the runner refuse to start the game when the index check fails (after the objects are
// prepared, before the first room).
void Game_InstallIndexCheck();
