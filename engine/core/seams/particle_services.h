// What the world model and the renderer ask of the particle systems and effects; implemented
// by engine/particles/ (particle_registration.cpp), which registers it at start-up.
#pragma once

#include <cstdint>

#include "engine/core/seams/service_slot.h"

struct GRTexture;

struct ParticleServices {
  virtual ~ParticleServices() = default;

  virtual void Particle_Init() {}
  virtual void Particle_CreateTextures() {}
  virtual void Particle_Free() {}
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
};

inline ServiceSlot<ParticleServices>& ParticleServiceSlot() {
  static ServiceSlot<ParticleServices> slot;
  return slot;
}
inline ParticleServices& ParticleService() { return ParticleServiceSlot().Get(); }

// Puts the particle systems' implementation into the slot and adds their built-ins to start-up.
void Particles_RegisterServices();
