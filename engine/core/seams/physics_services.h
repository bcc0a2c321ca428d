// What the world model asks of the particle systems and the physics world. The particle calls
// are implemented by engine/particles/ (particle_registration.cpp), which registers them at
// start-up; the physics world's, by engine/physics/ once it is built (until then the defaults
// answer).
#pragma once

#include <cstdint>

#include "engine/core/seams/service_slot.h"

class CInstance;
struct GRTexture;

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
  // A texture is being freed: the particle shapes stop using it.
  virtual void Particle_ForgetTexture(GRTexture* /*texture*/) {}
  // What the action built-ins make and set of particle systems, types and effects (ids as the
  // particle built-ins give them; the defaults make nothing and answer -1).
  virtual void Effect_Create(bool /*above*/, int32_t /*kind*/, float /*x*/, float /*y*/, int32_t /*size*/,
                             int32_t /*colour*/) {}
  virtual int32_t ParticleSystem_Create() { return -1; }
  virtual bool ParticleSystem_Exists(int32_t /*system*/) { return false; }
  virtual void ParticleSystem_Destroy(int32_t /*system*/) {}
  virtual void ParticleSystem_Clear(int32_t /*system*/) {}
  virtual void ParticleSystem_Depth(int32_t /*system*/, float /*depth*/) {}
  virtual void ParticleSystem_ParticlesClear(int32_t /*system*/) {}
  virtual void ParticleSystem_ParticlesCreateColour(int32_t /*system*/, float /*x*/, float /*y*/, int32_t /*type*/,
                                                    int32_t /*colour*/, int32_t /*number*/) {}
  virtual int32_t ParticleSystem_EmitterCreate(int32_t /*system*/) { return -1; }
  virtual void ParticleSystem_EmitterDestroy(int32_t /*system*/, int32_t /*emitter*/) {}
  virtual void ParticleSystem_EmitterRegion(int32_t /*system*/, int32_t /*emitter*/, float /*xmin*/, float /*xmax*/,
                                            float /*ymin*/, float /*ymax*/, int32_t /*shape*/,
                                            int32_t /*distribution*/) {}
  virtual void ParticleSystem_EmitterBurst(int32_t /*system*/, int32_t /*emitter*/, int32_t /*type*/,
                                           int32_t /*number*/) {}
  virtual void ParticleSystem_EmitterStream(int32_t /*system*/, int32_t /*emitter*/, int32_t /*type*/,
                                            int32_t /*number*/) {}
  virtual int32_t ParticleType_Create() { return -1; }
  virtual void ParticleType_Shape(int32_t /*type*/, int32_t /*shape*/) {}
  virtual void ParticleType_Sprite(int32_t /*type*/, int32_t /*sprite*/, bool /*animate*/, bool /*stretch*/,
                                   bool /*random*/) {}
  virtual void ParticleType_Size(int32_t /*type*/, float /*min*/, float /*max*/, float /*increment*/,
                                 float /*wiggle*/) {}
  virtual void ParticleType_Life(int32_t /*type*/, int32_t /*min*/, int32_t /*max*/) {}
  virtual void ParticleType_Speed(int32_t /*type*/, float /*min*/, float /*max*/, float /*increment*/,
                                  float /*wiggle*/) {}
  virtual void ParticleType_Direction(int32_t /*type*/, float /*min*/, float /*max*/, float /*increment*/,
                                      float /*wiggle*/) {}
  virtual void ParticleType_Gravity(int32_t /*type*/, float /*amount*/, float /*direction*/) {}
  virtual void ParticleType_Colour2(int32_t /*type*/, int32_t /*start*/, int32_t /*end*/) {}
  virtual void ParticleType_ColourMix(int32_t /*type*/, int32_t /*colour1*/, int32_t /*colour2*/) {}
  virtual void ParticleType_Alpha2(int32_t /*type*/, float /*start*/, float /*end*/) {}
  virtual void ParticleType_Step(int32_t /*type*/, int32_t /*number*/, int32_t /*spawned*/) {}
  virtual void ParticleType_Death(int32_t /*type*/, int32_t /*number*/, int32_t /*spawned*/) {}

  // A room's physics world (the handle a room keeps): its scale in metres per pixel, one step
  // that moves its instances, and the destruction of an instance's body.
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

// Puts the particle systems' and the physics world's implementation into the slot and adds
// their built-ins to start-up.
void Physics_RegisterServices();
