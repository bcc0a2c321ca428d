// The particle service that start-up, the step, room start and the room draw call, and the
// particle built-ins' place in start-up.
#include "engine/core/builtin_registrars.h"
#include "engine/core/seams/particle_services.h"
#include "engine/particles/effects.h"
#include "engine/particles/particle_builtins.h"
#include "engine/particles/particle_draw.h"
#include "engine/particles/particle_system.h"

namespace {

// Passes each service call straight to a free function of the particle modules and keeps no state
// itself; systems, emitters and particles live in the tables behind those functions. Where a
// member shares its name with the function it calls, the leading :: is essential, since the plain
// name would find the member again and recurse without end. Particles_RegisterServices, at the
// end, puts the single instance into the service slot and queues the built-ins' registrar.
class ParticleServicesImpl final : public ParticleServices {
 public:
  // Empties the type and system tables but leaves the shape textures alone; only Particle_Free
  // releases those too.
  void Particle_Init() override { Particles_Init(); }
  void Particle_CreateTextures() override { ParticleTextures_Create(); }
  void Particle_Free() override { Particles_Free(); }
  void Particle_UpdateAll() override { ParticleSystem_UpdateAll(); }
  void Effects_Clear() override { Effect_Clear(); }
  float ParticleSystem_HighestDepth() override { return ::ParticleSystem_HighestDepth(); }
  // Strictly below, so equal depths are visited once: systems at 100, 100 and 50 give 100 from the
  // highest query, then 50, then kParticleNoDepth, which ends the walk.
  float ParticleSystem_NextDepthBelow(float depth) override { return ::ParticleSystem_NextDepthBelow(depth); }
  void ParticleSystem_DrawAtDepth(float depth) override { ::ParticleSystem_DrawAtDepth(depth); }
  void Particle_ForgetTexture(GRTexture* texture) override { ParticleTextures_Forget(texture); }

  void Effect_Create(bool above, int32_t kind, float x, float y, int32_t size, int32_t colour) override {
    ::Effect_Create(above, kind, x, y, size, colour);
  }
  // Ids are reused: with 0, 1 and 2 alive, destroying 0 makes the next creation return 0, so an
  // old id kept by a caller would then reach the new system.
  int32_t ParticleSystem_Create() override { return ::ParticleSystem_Create(); }
  bool ParticleSystem_Exists(int32_t system) override { return ::ParticleSystem_Exists(system); }
  void ParticleSystem_Destroy(int32_t system) override { ::ParticleSystem_Destroy(system); }
  void ParticleSystem_Clear(int32_t system) override { ::ParticleSystem_Clear(system); }
  void ParticleSystem_Depth(int32_t system, float depth) override { ::ParticleSystem_Depth(system, depth); }
  void ParticleSystem_ParticlesClear(int32_t system) override { ::ParticleSystem_ParticlesClear(system); }
  // The colour overrides the one computed at creation, but every update computes the colour from
  // the type again, so the type's colour mode decides whether it lasts. A number of zero or less
  // makes nothing here.
  void ParticleSystem_ParticlesCreateColour(int32_t system, float x, float y, int32_t type, int32_t colour,
                                            int32_t number) override {
    ::ParticleSystem_ParticlesCreateColour(system, x, y, type, colour, number);
  }
  int32_t ParticleSystem_EmitterCreate(int32_t system) override { return ::ParticleSystem_EmitterCreate(system); }
  void ParticleSystem_EmitterDestroy(int32_t system, int32_t emitter) override {
    ::ParticleSystem_EmitterDestroy(system, emitter);
  }
  void ParticleSystem_EmitterRegion(int32_t system, int32_t emitter, float xmin, float xmax, float ymin, float ymax,
                                    int32_t shape, int32_t distribution) override {
    ::ParticleSystem_EmitterRegion(system, emitter, xmin, xmax, ymin, ymax, shape, distribution);
  }
  // A negative number is a chance: -4 makes one particle in about a quarter of the calls.
  void ParticleSystem_EmitterBurst(int32_t system, int32_t emitter, int32_t type, int32_t number) override {
    ::ParticleSystem_EmitterBurst(system, emitter, type, number);
  }
  // Only stores the type and number; the particles appear at the end of each update, after the
  // motion pass, so they first age and move in the next one.
  void ParticleSystem_EmitterStream(int32_t system, int32_t emitter, int32_t type, int32_t number) override {
    ::ParticleSystem_EmitterStream(system, emitter, type, number);
  }
  int32_t ParticleType_Create() override { return ::ParticleType_Create(); }
  void ParticleType_Shape(int32_t type, int32_t shape) override { ::ParticleType_Shape(type, shape); }
  void ParticleType_Sprite(int32_t type, int32_t sprite, bool animate, bool stretch, bool random) override {
    ::ParticleType_Sprite(type, sprite, animate, stretch, random);
  }
  void ParticleType_Size(int32_t type, float min, float max, float increment, float wiggle) override {
    ::ParticleType_Size(type, min, max, increment, wiggle);
  }
  // The life is drawn once at creation, so a change spares particles already alive. Age rises
  // before the test, so a life of 1 ends in the first update.
  void ParticleType_Life(int32_t type, int32_t min, int32_t max) override { ::ParticleType_Life(type, min, max); }
  void ParticleType_Speed(int32_t type, float min, float max, float increment, float wiggle) override {
    ::ParticleType_Speed(type, min, max, increment, wiggle);
  }
  void ParticleType_Direction(int32_t type, float min, float max, float increment, float wiggle) override {
    ::ParticleType_Direction(type, min, max, increment, wiggle);
  }
  // Gravity is added as a vector on each update and the result is kept: speed 3 at direction 0
  // with 4 towards 270 becomes speed 5 at about 307 degrees.
  void ParticleType_Gravity(int32_t type, float amount, float direction) override {
    ::ParticleType_Gravity(type, amount, direction);
  }
  void ParticleType_Colour2(int32_t type, int32_t start, int32_t end) override {
    ::ParticleType_Colour2(type, start, end);
  }
  void ParticleType_ColourMix(int32_t type, int32_t colour1, int32_t colour2) override {
    ::ParticleType_ColourMix(type, colour1, colour2);
  }
  void ParticleType_Alpha2(int32_t type, float start, float end) override { ::ParticleType_Alpha2(type, start, end); }
  void ParticleType_Step(int32_t type, int32_t number, int32_t spawned) override {
    ::ParticleType_Step(type, number, spawned);
  }
  // Spawned particles join the same life pass, so types that spawn each other at death with life 1
  // run on until kParticleSpawnLimit.
  void ParticleType_Death(int32_t type, int32_t number, int32_t spawned) override {
    ::ParticleType_Death(type, number, spawned);
  }
};

}  // namespace

void Particles_RegisterServices() {
  // Static, so the pointer given to the slot outlives this call.
  static ParticleServicesImpl services;
  ParticleServiceSlot().Set(&services);
  Runner_AddBuiltinRegistrar("Particle", RegisterParticleFunctions);
}
