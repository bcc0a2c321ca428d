// Shared by the game data tests: a clean loader state, the runner's console captured in a file,
// and helpers that load an image written with datapack.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/variable_names.h"
#include "engine/world/command_line.h"
#include "engine/world/game_data.h"
#include "engine/world/game_options.h"
#include "engine/world/header_chunk.h"
#include "engine/world/runner.h"
#include "tools/datapack/datapack.h"

class GameDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("game_data_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    Settings_Reset();
    Header_Reset();
    Options_Reset();
    GameData_Reset();
    GameData_ResetChunkReaders();
    GameData_ResetCodeNameLookups();
    Code_Variable_Reset();
    Runner_ClearBuiltinRegistrars();
    Console_Reset();
    Console_Settings().silenceStdout = true;
    Console_Settings().debugOutputFile = (dir_ / "console.txt").string();
  }
  void TearDown() override {
    Console_Reset();
    GameData_Reset();
    GameData_ResetChunkReaders();
    GameData_ResetCodeNameLookups();
    Code_Variable_Reset();
    Settings_Reset();
    Header_Reset();
    Options_Reset();
    std::filesystem::remove_all(dir_);
  }

  // Everything the runner's console printed so far.
  std::string Console() const {
    std::ifstream in(dir_ / "console.txt");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  bool Printed(const std::string& text) const { return Console().find(text) != std::string::npos; }

  // The pre-scan and the full walk over an image, as start-up runs them.
  bool Load(std::vector<uint8_t> image) {
    image_ = std::move(image);
    GameData().loaded = true;
    PreScanChunks(image_.data(), image_.size());
    return LoadGameData();
  }

  std::filesystem::path dir_;
  std::vector<uint8_t> image_;
};

inline void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(v >> (8 * i));
}
inline uint32_t GetU32(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
         uint32_t(bytes[at + 3]) << 24;
}
// The offset of the first chunk with this tag (its header), or npos.
inline size_t FindChunk(const std::vector<uint8_t>& image, const char* tag) {
  for (size_t at = 8; at + 8 <= image.size(); at += 8 + GetU32(image, at + 4))
    if (std::equal(tag, tag + 4, image.begin() + long(at))) return at;
  return std::string::npos;
}
