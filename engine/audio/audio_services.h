// What the world model asks of the two sound engines.
#pragma once

#include "engine/core/service_slot.h"

struct AudioServices {
  virtual ~AudioServices() = default;

  virtual void Sound_Init() {}
  // Once per frame, before the step: the legacy back end, then the audio engine.
  virtual void Sound_Tick() {}
  virtual void Sound_StopLegacyBackend() {}
  virtual void Sound_Free() {}
  // After the modules are prepared: the audio groups.
  virtual void Audio_PrepareGroups() {}
  // Sounds by name (case-sensitive): the legacy system's and the audio engine's; -1 when absent.
  virtual int Sound_Find(const char* /*name*/) { return -1; }
  virtual int Audio_Find(const char* /*name*/) { return -1; }
  // Game end: every playing voice stops.
  virtual void Sound_StopAll() {}
};

inline ServiceSlot<AudioServices>& AudioServiceSlot() {
  static ServiceSlot<AudioServices> slot;
  return slot;
}
inline AudioServices& AudioService() { return AudioServiceSlot().Get(); }

// Registers the audio engine's services, chunk readers and start-up step (the program calls it
// before the runner starts).
void Audio_RegisterServices();
