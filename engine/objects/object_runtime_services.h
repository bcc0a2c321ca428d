// What the runtime core and the world model ask of the script-object runtime. The runtime is
// switched on by a flag of the game data's header; while it is off none of this is reached.
#pragma once

#include "engine/core/service_slot.h"

struct ObjectRuntimeServices {
  virtual ~ObjectRuntimeServices() = default;

  virtual bool IsEnabled() { return false; }
  virtual void JS_InitStandardLibrary() {}
  // After the game data is read: the names of its resources become visible to the runtime.
  virtual void JS_DefineResourceNames() {}
};

inline ServiceSlot<ObjectRuntimeServices>& ObjectRuntimeServiceSlot() {
  static ServiceSlot<ObjectRuntimeServices> slot;
  return slot;
}
inline ObjectRuntimeServices& ObjectRuntimeService() { return ObjectRuntimeServiceSlot().Get(); }
