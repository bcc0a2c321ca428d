// What the runtime core and the world model ask of the data structures and buffers.
#pragma once

#include "engine/core/service_slot.h"

struct DataServices {
  virtual ~DataServices() = default;

  // Switches the grid accessors between their checked and their fast handlers.
  virtual void SetGridReleaseMode(bool /*release*/) {}
};

inline ServiceSlot<DataServices>& DataServiceSlot() {
  static ServiceSlot<DataServices> slot;
  return slot;
}
inline DataServices& DataService() { return DataServiceSlot().Get(); }
