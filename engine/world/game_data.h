// The game data: choosing its source, reading it into memory, walking its chunks, preparing
// every module and freeing it all at shutdown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/game_code.h"

// What the header chunk says about the window and the splash screen.
struct GameHeaderInfo {
  int windowWidth = 1024;
  int windowHeight = 768;
  uint32_t infoFlags = 0;
  int splashMode = 0;
};

struct GameDataState {
  GameCodeDescriptor descriptor;
  GameHeaderInfo header;
  const uint8_t* image = nullptr;  // the whole container in memory
  size_t size = 0;
  std::vector<uint8_t> fileBytes;  // owns the image when it was read from a file
  bool loaded = false;             // data was read (not necessarily valid)
};
GameDataState& GameData();

// Supplies the compiled game's descriptor (the program's GetGameCodeDescriptor).
void GameData_SetDescriptorSource(GetGameCodeDescriptorFunction source);

// Chooses the source and reads the data; exits (or ends a chained run) when nothing can be read.
void RunnerLoadGame();
// The "Get Resolution" pass: the header, built-in registration, and the chunks noted early.
bool PreScanChunks(const uint8_t* image, size_t size);
bool LoadGameData();
bool ProcessChunks(const uint8_t* image, size_t size);
bool PrepareGame();
bool InitTextures();
void GameData_Free();
