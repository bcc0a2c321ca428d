// What the world model asks of a room's physics world, its bodies and fixture definitions;
// implemented by engine/physics/ (physics_registration.cpp), which registers it at start-up.
// Until then the defaults answer: no world is made and no body.
#pragma once

#include <cstdint>

#include "engine/core/seams/service_slot.h"

class CInstance;

// What a body's fixture takes from its object.
struct PhysicsFixtureSettings {
  float density = 0, restitution = 0, friction = 0;
  float linearDamping = 0, angularDamping = 0;
  int32_t collisionGroup = 0;
  bool sensor = false, awake = false, kinematic = false;
};

// The physics variables of an instance, read from and written to its body.
enum class PhysicsVariable {
  Rotation, PositionX, PositionY, AngularVelocity, LinearVelocityX, LinearVelocityY, SpeedX, SpeedY,
  AngularDamping, LinearDamping, Bullet, FixedRotation, Active, Mass, Inertia, CentreOfMassX, CentreOfMassY,
  Speed, Dynamic, Kinematic, Sleeping, PositionXPrevious, PositionYPrevious, CollisionPoints, CollisionX,
  CollisionY, CollisionNormalX, CollisionNormalY,
};

struct PhysicsServices {
  virtual ~PhysicsServices() = default;

  virtual void Physics_SetAssertHandler() {}
  // The variable of an instance's physics object (its body in the room's world); false, out
  // untouched, when there is no body or the room has no world where the variable needs one.
  virtual bool PhysicsVariable_Get(void* /*physicsObject*/, PhysicsVariable /*which*/, int32_t /*arrayIndex*/,
                                   double* /*out*/) {
    return false;
  }
  virtual bool PhysicsVariable_Set(void* /*physicsObject*/, PhysicsVariable /*which*/, double /*value*/) { return false; }
  // A room's physics world (the handle a room keeps): made with a scale in metres per pixel and
  // an update speed, copied for a live room (settings only), deleted with its room; its gravity,
  // its scale, one step that moves its instances, and the destruction of an instance's body.
  virtual void* PhysicsWorld_Create(float /*scale*/, int32_t /*updateSpeed*/) { return nullptr; }
  virtual void* PhysicsWorld_Copy(void* /*world*/) { return nullptr; }
  virtual void PhysicsWorld_Delete(void* /*world*/) {}
  virtual void PhysicsWorld_SetGravity(void* /*world*/, float /*x*/, float /*y*/) {}
  virtual float PhysicsWorld_GetScale(void* /*world*/) { return 0; }
  virtual void PhysicsWorld_Update(void* /*world*/, int32_t /*roomSpeed*/, bool /*anyPath*/) {}
  virtual void PhysicsWorld_DestroyBody(void* /*world*/, void* /*physicsObject*/) {}
  // Makes the instance's body in the world from the fixture, offset by (x, y) pixels; returns
  // the instance's physics object (null when none was made).
  virtual void* PhysicsWorld_BindFixture(void* /*world*/, int32_t /*fixture*/, CInstance* /*instance*/,
                                         float /*offsetX*/, float /*offsetY*/) {
    return nullptr;
  }
  // Fixture definitions by id: made, shaped (lengths in metres), set up, and deleted again.
  virtual int32_t PhysicsFixture_Create() { return -1; }
  virtual void PhysicsFixture_SetCircleShape(int32_t /*fixture*/, float /*radius*/) {}
  virtual void PhysicsFixture_SetPolygonShape(int32_t /*fixture*/) {}
  virtual void PhysicsFixture_AddPoint(int32_t /*fixture*/, float /*x*/, float /*y*/) {}
  virtual void PhysicsFixture_SetSettings(int32_t /*fixture*/, const PhysicsFixtureSettings& /*settings*/) {}
  virtual void PhysicsFixture_Delete(int32_t /*fixture*/) {}
};

inline ServiceSlot<PhysicsServices>& PhysicsServiceSlot() {
  static ServiceSlot<PhysicsServices> slot;
  return slot;
}
inline PhysicsServices& PhysicsService() { return PhysicsServiceSlot().Get(); }

// Puts the physics world's implementation into the slot and adds its built-ins to start-up.
void Physics_RegisterServices();
