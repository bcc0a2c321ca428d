// A small compiled game for the world-model tests: objects and scripts written with datapack,
// handlers in C++ that record what ran, loaded and prepared as start-up does.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/builtin_variable.h"
#include "engine/core/code.h"
#include "engine/core/runtime_error.h"
#include "engine/core/value.h"
#include "engine/world/event_dispatch.h"
#include "engine/world/instance.h"
#include "engine/world/instance_variables.h"
#include "engine/world/main_loop.h"
#include "engine/world/object.h"
#include "engine/world/script.h"
#include "tests/world/game_data_fixture.h"

// Object indices of the test game.
enum TestObject : int32_t { kParent = 0, kChild = 1, kGrandchild = 2, kOther = 3, kSolo = 4, kMissing = 5, kObjectSlots = 6 };
// The object AddHookObject appends: Create, Destroy, End of Path, No More Lives, No More Health
// and a collision with itself.
constexpr int32_t kHook = kObjectSlots;
// Code ids of the test game: the script first, then the object events.
enum TestCode : int32_t {
  kScriptSum = 0,
  kParentStep = 1,
  kChildCreate = 2,
  kOtherHitsParent = 3,
  kOtherUserEvent = 4,
  kOtherAlarm = 5,
  kOtherStep = 6,
  kHookCreate = 7,
  kHookDestroy = 8,
  kHookEndOfPath = 9,
  kHookCollision = 10,
  kHookNoMoreLives = 11,
  kHookNoMoreHealth = 12,
  kCodeCount = 13
};
constexpr int32_t kTestInstanceVariables = 3;

class WorldModelTest : public GameDataTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The test game's objects and scripts (a test may change them before BuildAndLoad).
  std::vector<datapack::Object> objects_;
  std::vector<datapack::Script> scripts_;
  datapack::Header header_;
  std::vector<datapack::Room> rooms_;  // written (with the room reader) when not empty
  std::vector<datapack::TimeLine> timelines_;  // written when not empty

  // Appends the hook object "oHook" (object kHook) to the test game.
  void AddHookObject();
  // Writes the game, loads and prepares it; false when the load or the preparation failed.
  bool BuildAndLoad(int formatVersion = 15);
  // A new instance of an object, entered into the id table (as a room would).
  CInstance* Make(int32_t objectIndex, float x = 0, float y = 0);
  // Frees an instance made by Make, as the room does (out of the id table, then deleted).
  void Free(CInstance* instance);

  // Makes the given instances the current room's active list, in order.
  static void SetRoom(std::vector<CInstance*> active, bool persistent = false);
  // No current room.
  static void NoRoom();

  std::vector<CInstance*> made_;

 public:
  // What the handlers recorded, one line per run.
  static std::vector<std::string> log;
  // How deep the user-event handler nested itself; how many times it ran.
  static int recursionRuns;
  // Called by the hook object's handlers (event name, self, other) after they log
  // "hook <event> self=<id>".
  static std::function<void(const char*, CInstance*, CInstance*)> hook;
};
