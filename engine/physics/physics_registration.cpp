// The particle side of the physics service that start-up, the step, room start and the room draw
// call, and the particle built-ins' place in start-up.
#include "engine/physics/effects.h"
#include "engine/physics/particle_builtins.h"
#include "engine/physics/particle_draw.h"
#include "engine/physics/particle_system.h"
#include "engine/physics/physics_services.h"
#include "engine/world/runner.h"

namespace {

class PhysicsServicesImpl final : public PhysicsServices {
 public:
  void Particle_Init() override { Particles_Init(); }
  void Particle_CreateTextures() override { ParticleTextures_Create(); }
  void Particle_Free() override { Particles_Free(); }
  void Particle_UpdateAll() override { ParticleSystem_UpdateAll(); }
  void Effects_Clear() override { Effect_Clear(); }
  float ParticleSystem_HighestDepth() override { return ::ParticleSystem_HighestDepth(); }
  float ParticleSystem_NextDepthBelow(float depth) override { return ::ParticleSystem_NextDepthBelow(depth); }
  void ParticleSystem_DrawAtDepth(float depth) override { ::ParticleSystem_DrawAtDepth(depth); }
  void Particle_ForgetTexture(GRTexture* texture) override { ParticleTextures_Forget(texture); }
};

}  // namespace

void Physics_RegisterServices() {
  static PhysicsServicesImpl services;
  PhysicsServiceSlot().Set(&services);
  Runner_AddBuiltinRegistrar("Particle", RegisterParticleFunctions);
}
