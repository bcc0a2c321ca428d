// Joints between the bodies of two instances: a registry from integer ids (from 1, never
// reused) to the library's joints, the nine kinds the scripts create, and their properties by
// the phy_joint_ codes. A joint leaves the registry whenever the library joint goes, however it
// goes, so that no id names a destroyed joint.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

class CPhysicsWorld;

// Our joint kinds, numbered as the library numbers its types. The library has no rope joint:
// a rope is a distance joint with minimum 0 and maximum its length.
enum class JointKind : int32_t {
  Revolute = 1,
  Prismatic = 2,
  Distance = 3,
  Pulley = 4,
  Gear = 6,
  Wheel = 7,
  Weld = 8,
  Friction = 9,
  Rope = 10,
};

class CPhysicsJoint {
 public:
  CPhysicsWorld* world = nullptr;
  b2Joint* joint = nullptr;
  int32_t id = 0;
  JointKind kind = JointKind::Distance;
  // The spring as the scripts give it (distance, wheel and weld): the library takes stiffness
  // and damping, which are computed from these and the bodies' masses.
  float frequency = 0, dampingRatio = 0;

  // Revolute, prismatic and wheel joints wake their bodies and switch their motor.
  void EnableMotor(bool on);
  // A property by code (0-24): 0 for a code the kind does not support.
  float GetValue(int32_t code) const;
  // Writes nothing for a code the kind does not support or a value that is not finite.
  void SetValue(int32_t code, float value);

 private:
  void ApplySpring();
  float InverseStep() const;
};

// Creates the library joint in the world, registers it under the next id and returns the
// record (the kind is ours: a rope's definition is a distance joint's).
CPhysicsJoint* PhysicsJoint_New(CPhysicsWorld* world, const b2JointDef& definition, JointKind kind);
CPhysicsJoint* PhysicsJoint_Find(int32_t id);
CPhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint);
// False for an unknown id; otherwise the joint (and first any gear built on it) is destroyed
// in the world and leaves the registry.
bool PhysicsJoint_Delete(CPhysicsWorld* world, int32_t id);
// Every registered joint attached to the body, through PhysicsJoint_Delete (a body going).
void PhysicsJoint_DeleteAttached(CPhysicsWorld* world, b2Body* body);
// Every registered joint of the world (the world going).
void PhysicsJoint_DeleteAll(CPhysicsWorld* world);
// The library destroyed the joint itself: the record leaves the registry.
void PhysicsJoint_Forget(b2Joint* joint);
// Empties the registry (exit); the ids go on counting.
void PhysicsJointHash_Clear();
// Joints registered now and the id the next one gets.
int32_t PhysicsJoint_Count();
int32_t PhysicsJoint_NextId();

// The joint rows of "Physics", in their order.
void RegisterPhysicsJointFunctions();
