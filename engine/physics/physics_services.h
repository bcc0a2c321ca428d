// What the world model asks of the particle systems and the physics world.
#pragma once

#include <cstdint>

#include "engine/core/service_slot.h"

// The physics variables of an instance, read from and written to its body.
enum class PhysicsVariable {
  Rotation, PositionX, PositionY, AngularVelocity, LinearVelocityX, LinearVelocityY, SpeedX, SpeedY,
  AngularDamping, LinearDamping, Bullet, FixedRotation, Active, Mass, Inertia, CentreOfMassX, CentreOfMassY,
  Speed, Dynamic, Kinematic, Sleeping, PositionXPrevious, PositionYPrevious, CollisionPoints, CollisionX,
  CollisionY, CollisionNormalX, CollisionNormalY,
};

struct PhysicsServices {
  virtual ~PhysicsServices() = default;

  virtual void Particle_Init() {}
  virtual void Particle_CreateTextures() {}
  virtual void Particle_Free() {}
  virtual void Physics_SetAssertHandler() {}
  // The variable of an instance's physics object (its body in the room's world); false, out
  // untouched, when there is no body or the room has no world where the variable needs one.
  virtual bool PhysicsVariable_Get(void* /*physicsObject*/, PhysicsVariable /*which*/, int32_t /*arrayIndex*/,
                                   double* /*out*/) {
    return false;
  }
  virtual bool PhysicsVariable_Set(void* /*physicsObject*/, PhysicsVariable /*which*/, double /*value*/) { return false; }
  // Once per step: every particle system moves on.
  virtual void Particle_UpdateAll() {}
  // Room start: the effects of the last room go.
  virtual void Effects_Clear() {}
  // The automatically drawn particle systems by depth, for the frame's depth merge: the highest
  // depth, the highest strictly below a depth (-1e9 when there is none), and drawing every
  // system within 0.01 of a depth.
  virtual float ParticleSystem_HighestDepth() { return -1e9f; }
  virtual float ParticleSystem_NextDepthBelow(float /*depth*/) { return -1e9f; }
  virtual void ParticleSystem_DrawAtDepth(float /*depth*/) {}
};

inline ServiceSlot<PhysicsServices>& PhysicsServiceSlot() {
  static ServiceSlot<PhysicsServices> slot;
  return slot;
}
inline PhysicsServices& PhysicsService() { return PhysicsServiceSlot().Get(); }
