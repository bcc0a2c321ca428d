// The game's real image (built once per run from game/data), read by the runner's chunk readers
// for the sounds, audio, paths, texture pages and fonts before each test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/audio_data.h"
#include "engine/audio/audio_engine.h"
#include "engine/resources/font.h"
#include "engine/resources/path.h"
#include "engine/world/game_data.h"
#include "engine/world/header_chunk.h"
#include "tools/gamedata/emit.h"
#include "tools/gamedata/manifest.h"

class RealImageTest : public ::testing::Test {
 protected:
  // Loaded once per process through a function-local static, so every test shares the same
  // manifest rather than re-reading game/data.
  static const gamedata::Manifest& Manifest() {
    static const gamedata::Manifest manifest = gamedata::LoadManifest(HOLDOUT_SOURCE_DIR "/game/data");
    return manifest;
  }
  // Built once from the shared manifest; SetUp copies it into bytes_, so a test that changes its
  // bytes leaves later tests unaffected.
  static const std::vector<uint8_t>& Image() {
    static const std::vector<uint8_t> image = gamedata::BuildImage(Manifest());
    return image;
  }

  // Resets come before registering readers, so none left from an earlier test remain. Stdout is
  // captured so that a failing ProcessChunks shows the console output in its message.
  void SetUp() override {
    Header_Reset();
    GameData_Reset();
    GameData_ResetChunkReaders();
    Audio_RegisterChunkReaders();
    Path_RegisterChunkReader();
    Font_RegisterChunkReader();
    bytes_ = Image();
    GameData().loaded = true;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(PreScanChunks(bytes_.data(), bytes_.size()));
    const bool ok = ProcessChunks(bytes_.data(), bytes_.size());
    const std::string console = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ok) << console;
  }
  // Clears the audio, path and font state that the chunk readers filled, then resets the game
  // data, readers and header as SetUp did.
  void TearDown() override {
    Audio().assets.clear();
    Audio().assetNames.clear();
    Path_Init();
    Font_Init();
    GameData_Reset();
    GameData_ResetChunkReaders();
    Header_Reset();
  }

  std::vector<uint8_t> bytes_;
};
