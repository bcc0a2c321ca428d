// What the runtime core asks of the world model (rooms, instances, objects, events, the main
// loop). The world registers its implementation with World_RegisterServices at start-up; until
// then the defaults below answer.
#pragma once

#include <string>

#include "engine/core/service_slot.h"

struct WorldServices {
  virtual ~WorldServices() = default;

  // The main loop
  virtual void Game_End() {}                  // room request -100
  virtual void SetRoomRequest(int /*request*/) {}
  virtual int RoomRequest() { return -1; }
  virtual bool ChainedRun() { return false; }
  virtual bool Headless() { return false; }
  virtual void ProcessMessages() {}
  virtual void PostQuitToMainWindow() {}
};

inline ServiceSlot<WorldServices>& WorldServiceSlot() {
  static ServiceSlot<WorldServices> slot;
  return slot;
}
inline WorldServices& WorldService() { return WorldServiceSlot().Get(); }

// Registers the world model's implementation.
void World_RegisterServices();
