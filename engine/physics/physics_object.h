// The body of one instance in its room's world: the library body, the bind offset, the body's
// position before the last update, its collision category and the fixtures attached to it by
// key. The instance owns it; deleting it destroys the body (its fixtures leave the world's
// recorded contacts first). Positions are in metres, angles as the library has them.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <map>
#include <memory>

#include "engine/core/seams/physics_services.h"

class CInstance;
class CPhysicsWorld;

// A fixture on a body: the library fixture's user record, which carries the 32 category and
// mask bits the library's 16-bit filter has no room for.
struct PhysicsFixtureRecord {
  b2Fixture* fixture = nullptr;
  uint32_t categoryBits = 0, maskBits = 0;
  int32_t key = 0;
};

class CPhysicsObject {
 public:
  CPhysicsObject(CPhysicsWorld* world, b2Body* body, int32_t categorySlot, float offsetX, float offsetY);
  ~CPhysicsObject();
  CPhysicsObject(const CPhysicsObject&) = delete;
  CPhysicsObject& operator=(const CPhysicsObject&) = delete;

  // Makes a library fixture on the body from the definition with the given filter bits and
  // stores it under the next key; returns the key.
  int32_t AddFixture(const b2FixtureDef& definition, uint32_t categoryBits, uint32_t maskBits);
  bool RemoveFixture(int32_t key);
  // Gives every fixture these filter bits, keeping its own group (refiltered when they change).
  void SetFilter(uint32_t categoryBits, uint32_t maskBits);

  void SetPosition(float x, float y);
  void SetRotation(float degrees);
  void SetLinearVelocity(float vx, float vy);
  void SetAngularVelocity(float degreesPerSecond);
  void ApplyForce(b2Vec2 point, b2Vec2 force);
  void ApplyImpulse(b2Vec2 point, b2Vec2 impulse);
  void ApplyLocalForce(b2Vec2 point, b2Vec2 force);
  void ApplyLocalImpulse(b2Vec2 point, b2Vec2 impulse);
  void ApplyTorque(float torque);
  void ApplyAngularImpulse(float impulse);
  // False (nothing changed) when the values would trip the library's mass checks.
  bool SetMassData(float mass, float centreX, float centreY, float inertia);

  // Per-fixture properties by key (0 for an unknown key).
  float GetDensity(int32_t key) const;
  float GetFriction(int32_t key) const;
  float GetRestitution(int32_t key) const;
  void SetDensity(int32_t key, float density);
  void SetFriction(int32_t key, float friction);
  void SetRestitution(int32_t key, float restitution);

  // The phy_ variables (scale s and room speed from the current room).
  bool GetVariable(PhysicsVariable which, int32_t arrayIndex, double* out) const;
  bool SetVariable(PhysicsVariable which, double value);

  CInstance* Instance() const;
  CPhysicsWorld* World() const { return world_; }

  b2Body* body;
  float offsetX, offsetY;
  float previousX, previousY;
  int32_t categorySlot;
  int32_t nextFixtureKey = 0;
  std::map<int32_t, std::unique_ptr<PhysicsFixtureRecord>> fixtures;

 private:
  PhysicsFixtureRecord* Find(int32_t key) const;
  CPhysicsWorld* world_;
};

// The record of a library fixture made by CPhysicsObject::AddFixture (null for another).
inline PhysicsFixtureRecord* PhysicsFixture_Record(const b2Fixture* fixture) {
  return reinterpret_cast<PhysicsFixtureRecord*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer);
}
// The instance a body belongs to (null for none).
inline CInstance* PhysicsBody_Instance(const b2Body* body) {
  return body ? reinterpret_cast<CInstance*>(const_cast<b2Body*>(body)->GetUserData().pointer) : nullptr;
}
// True when the library would accept density on the shape: a polygon with an area.
bool Physics_ShapeTakesDensity(const b2Shape* shape);
