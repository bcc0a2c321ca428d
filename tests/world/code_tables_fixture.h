// Shared by the tests that load a game's code and start it: the code, built-in function and
// variable tables start empty with the world services registered, and are emptied again after.
#pragma once

#include <utility>
#include <vector>

#include "engine/core/builtin_variable.h"
#include "engine/core/code.h"
#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/world_services.h"
#include "engine/core/variable_access.h"
#include "engine/world/event_dispatch.h"
#include "engine/world/instance.h"
#include "engine/world/instance_variables.h"
#include "engine/world/main_loop.h"
#include "engine/world/object.h"
#include "engine/world/room.h"
#include "engine/world/script.h"
#include "engine/world/step.h"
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

  // The world a game runs in, fresh for an in-process game, and freed after it.
  static void ResetWorld() {
    Variable_InitBuiltins();
    Instance_Reset();
    Event_Reset();
    MainLoop_Reset();
    Step_Reset();
  }
  static void FreeWorld() {
    EndGame();
    MainLoop_Reset();
    Room_Free();
    Instance_FreeAll();
    Instance_Reset();
    Event_Reset();
    Variable_ClearBuiltins();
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
