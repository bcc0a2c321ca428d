// What the world model asks of the particle systems and the physics world.
#pragma once

#include "engine/core/service_slot.h"

struct PhysicsServices {
  virtual ~PhysicsServices() = default;

  virtual void Particle_Init() {}
  virtual void Particle_CreateTextures() {}
  virtual void Particle_Free() {}
  virtual void Physics_SetAssertHandler() {}
};

inline ServiceSlot<PhysicsServices>& PhysicsServiceSlot() {
  static ServiceSlot<PhysicsServices> slot;
  return slot;
}
inline PhysicsServices& PhysicsService() { return PhysicsServiceSlot().Get(); }
