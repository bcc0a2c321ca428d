// Shared by the tests that load a game's code and start it: the code, built-in function and
// variable tables start empty with the world services registered, and are emptied again after.
#pragma once

#include <utility>
#include <vector>

#include "engine/core/code.h"
#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/variable_access.h"
#include "engine/world/object.h"
#include "engine/world/script.h"
#include "engine/world/world_services.h"
#include "tests/world/game_data_fixture.h"

class CodeTablesTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    RuntimeError_Reset();
    Code_Reset();
    Function_Free();
    Variable_Reset();
    World_RegisterServices();
  }
  void TearDown() override {
    Script_Free();
    Object_Free();
    Code_Reset();
    Function_Free();
    Variable_Reset();
    WorldServiceSlot().Set(nullptr);
    RuntimeError_Reset();
    GameDataTest::TearDown();
  }

  // Start-up as the runner does it, up to the first room.
  bool StartGame(const GameCodeDescriptor& descriptor, std::vector<uint8_t> image) {
    GameData().descriptor = descriptor;
    image_ = std::move(image);
    GameData().loaded = true;
    if (!PreScanChunks(image_.data(), image_.size())) return false;
    return DoTheWork();
  }
};
