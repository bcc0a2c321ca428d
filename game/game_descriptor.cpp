/*
 * Replaces the objects' prepare step so it also fails, printing the first mismatch to the console,
 * when resource indices differ from the code's.
 */
#include "game/game_descriptor.h"

#include "engine/core/console.h"
#include "engine/world/game_data.h"
#include "engine/world/object.h"

void Game_InstallIndexCheck() {
  GameData_SetPrepareStep(PrepareStep::Objects, [] {
    // Runs the usual object preparation first; its failure ends the step before any index is
    // compared.
    if (!Object_Prepare()) return false;
    std::string why;
    if (Game_CheckIndices(&why)) return true;
    RunnerConsole.Output("The game data does not match the game's code: %s\n", why.c_str());
    return false;
  });
}
