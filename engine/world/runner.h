// The runner's process lifecycle: entry, the one-time unflattening of working files, module
// initialisation, the logged start-up, the outer loop of runs, shutdown and relaunch.
#pragma once

#include <string>
#include <vector>

#include "engine/core/builtin_registrars.h"
#include "engine/core/game_code.h"

// The program's entry: runs games until no relaunch is pending; returns the exit code.
int RunnerMain(int argc, char** argv, GetGameCodeDescriptorFunction getDescriptor);

// Moves every plain working-folder file whose name holds "@" to the path the "@"s spell.
void UnflattenWorkingFiles();
// Moves one such file; false when the name was left alone.
bool UnflattenFile(const char* name);

bool InitSubsystems();
// The logged start-up sequence; false when the game could not be loaded or prepared.
bool Run();
void RegisterBuiltins();
bool DoTheWork();
bool HasSplash();
void DrawSplash(int frame);
void SaveOnExit();
// The rooms, instances, objects, particles, sprites, backgrounds, fonts, textures and scripts
// freed, in the order in which none reaches a table already gone (the game's end and a fatal
// error's both).
void FreeWorldAndResources();
// Before the process ends at once after a fatal error: the constants too, and the above.
void FreeBeforeExit();
void Shutdown();
void Relaunch();
void ProcessMessages();
const std::string& GetExecutablePath();
void PostQuitToMainWindow();
void SetReleaseMode(bool release);
void ReportTotalMemory();

// A run of another game asked for by the game (relaunch after this run ends).
void Runner_SetPendingRelaunch(const std::string& target, const std::string& exitTarget, const std::string& saveFolder);
bool Runner_RelaunchPending();
bool Runner_ChainedRun();
// True once this process has relaunched the runner (qxg_player_restarted).
bool Runner_Restarted();

// The process's command line, as tokens (argv, or the text a relaunch built).
const std::vector<std::string>& Runner_CommandLine();

// Splash placement: the image's edges as fractions of the window (left, top, right, bottom).
struct SplashRect {
  float left, top, right, bottom;
};
SplashRect Splash_FitToWindow(float windowWidth, float windowHeight, float imageWidth, float imageHeight);
