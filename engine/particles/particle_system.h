// Particle systems: containers of live particles with a depth and a position, their emitters
// (regions that burst or stream particles), the per-step update and the depth queries through
// which the room draw interleaves the systems with its instances.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/refusable_allocator.h"
#include "engine/particles/particle_type.h"

// Emitter region shapes.
enum EmitterShape : int32_t { kEmitterRectangle = 0, kEmitterEllipse = 1, kEmitterDiamond = 2, kEmitterLine = 3 };

struct ParticleEmitter {
  bool active = false;
  int32_t streamNumber = 0;  // per update; negative: one with chance 1/-n
  float xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  int32_t distribution = kDistrLinear;
  int32_t shape = kEmitterRectangle;
  int32_t streamType = 0;
};

// A system's particles: their number comes from scripts, so a failed allocation throws
// std::bad_alloc for the module to refuse instead of ending the program.
using ParticleArray = std::vector<Particle, RefusableAllocator<Particle>>;

struct ParticleSystem {
  // Index 0 is the oldest live particle; new ones are appended.
  ParticleArray particles;
  std::vector<ParticleEmitter> emitters;  // an emitter id is an index
  bool oldToNew = true;
  float depth = 0;
  float x = 0, y = 0;
  bool automaticUpdate = true;
  bool automaticDraw = true;
};

// No depth: what the depth queries give when no system is drawn automatically.
constexpr float kParticleNoDepth = -1e9f;
// The most particles one life pass of an update may make; past it the pass spawns no more
// (types that spawn each other in a cycle would otherwise never end the pass).
constexpr int64_t kParticleSpawnLimit = 1000000;
// The most particles one system holds: a request that would pass it makes none (a console line).
constexpr int64_t kParticleSystemLimit = int64_t(1) << 22;

// Module start and end: both tables empty; the end also frees the shape textures.
void Particles_Init();
void Particles_Free();

// The system table. Ids are slots: a new system takes the first empty one, else the table grows.
int32_t ParticleSystem_Create();
void ParticleSystem_Destroy(int32_t id);
bool ParticleSystem_Exists(int32_t id);
// The system of a valid id, else null.
ParticleSystem* ParticleSystem_Get(int32_t id);
int32_t ParticleSystem_Count();
// Frees particles and emitters and puts the settings back to their defaults.
void ParticleSystem_Clear(int32_t id);
void ParticleSystem_DrawOrder(int32_t id, bool oldToNew);
void ParticleSystem_Depth(int32_t id, float depth);
void ParticleSystem_Position(int32_t id, float x, float y);
void ParticleSystem_AutomaticUpdate(int32_t id, bool automatic);
void ParticleSystem_AutomaticDraw(int32_t id, bool automatic);

// Particles.
void ParticleSystem_ParticlesCreate(int32_t id, float x, float y, int32_t type, int32_t number);
void ParticleSystem_ParticlesCreateColour(int32_t id, float x, float y, int32_t type, int32_t colour, int32_t number);
void ParticleSystem_ParticlesClear(int32_t id);
int32_t ParticleSystem_ParticlesCount(int32_t id);

// Emitters. Destroying only marks an emitter inactive; creation reuses the first inactive slot.
int32_t ParticleSystem_EmitterCreate(int32_t id);
void ParticleSystem_EmitterDestroy(int32_t id, int32_t emitter);
void ParticleSystem_EmitterDestroyAll(int32_t id);
bool ParticleSystem_EmitterExists(int32_t id, int32_t emitter);
void ParticleSystem_EmitterClear(int32_t id, int32_t emitter);
void ParticleSystem_EmitterRegion(int32_t id, int32_t emitter, float xmin, float xmax, float ymin, float ymax,
                                  int32_t shape, int32_t distribution);
void ParticleSystem_EmitterBurst(int32_t id, int32_t emitter, int32_t type, int32_t number);
void ParticleSystem_EmitterStream(int32_t id, int32_t emitter, int32_t type, int32_t number);

// One update: ages and spawns, moves, recolours, then lets the streams emit.
void ParticleSystem_Update(int32_t id);
// Once per step: every system whose automatic update is on, in id order.
void ParticleSystem_UpdateAll();

// The automatically drawn systems by depth: the highest, and the highest strictly below a depth.
float ParticleSystem_HighestDepth();
float ParticleSystem_NextDepthBelow(float depth);

// The triangle wave of the wobbles: k / q running -1 up to 1 and back down over the period.
inline float Particle_Wobble(int32_t k, int32_t q) {
  const float t = float(k) / float(q);
  return (t > 2 ? 4 - t : t) - 1;
}
