// Particle systems: the system table, particle creation, emitters and the per-step update.
#include "engine/core/profiler.h"
#include "engine/particles/particle_system.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <new>

#include "engine/core/console.h"
#include "engine/core/random.h"
#include "engine/core/runtime_error.h"
#include "engine/particles/particle_draw.h"

namespace {

constexpr float kDegrees = 3.14159265358979f / 180.0f;

struct SystemTable {
  std::vector<std::unique_ptr<ParticleSystem>> slots;
  // Particles made by the life pass running now, against the spawn limit.
  int64_t spawnedThisPass = 0;
  bool inLifePass = false;
  bool limitReported = false;
};
SystemTable& Systems() {
  static SystemTable table;
  return table;
}

float R() { return float(Random_Real(1)); }

// Chance counts: n > 0 is n, n < 0 is one with chance 1/-n, drawn with R.
int32_t ChanceCount(int32_t n) {
  if (n >= 0) return n;
  return int64_t(R() * -float(n)) == 0 ? 1 : 0;
}

// Room for number more particles. A full array grows by 100 slots, or by half its count once that
// is more: a fixed step would copy a large system over and over while it fills. Throws
// std::bad_alloc when no memory is left.
void MakeRoomFor(ParticleSystem& s, size_t number) {
  const size_t n = s.particles.size();
  if (n + number > s.particles.capacity()) s.particles.reserve(n + std::max({number, size_t(100), n / 2}));
}

void InitParticle(Particle* p, const ParticleType& t, int32_t type, float x, float y) {
  p->alive = true;
  p->type = type;
  p->x = p->xPrevious = x;
  p->y = p->yPrevious = y;
  p->speed = ParticleSystem_RandomInRange(t.speedMin, t.speedMax, kDistrLinear);
  p->direction = ParticleSystem_RandomInRange(t.directionMin, t.directionMax, kDistrLinear);
  p->orientation = ParticleSystem_RandomInRange(t.orientationMin, t.orientationMax, kDistrLinear);
  // A life range near the top of the integers can round up past it in single precision.
  const float life = std::trunc(ParticleSystem_RandomInRange(float(t.lifeMin), float(t.lifeMax), kDistrLinear));
  p->life = life >= 2147483648.0f ? INT32_MAX : int32_t(life);
  p->age = 0;
  Particle_ComputeColour(p, t);
  p->alpha = t.alpha[0];
  p->size = ParticleSystem_RandomInRange(t.sizeMin, t.sizeMax, kDistrLinear);
  p->frameOffset = t.randomFrame ? Random_Int(10000) : 0;
  p->seed = Random_Int(100000);
}

// The creation itself; growing the array throws std::bad_alloc when no memory is left.
bool CreateParticlesOrThrow(ParticleSystem& s, const ParticleType& t, int32_t type, float x, float y,
                            int32_t number, const int32_t* colour) {
  SystemTable& table = Systems();
  if (number > 0) MakeRoomFor(s, size_t(number));  // before any is made: a refusal makes none
  for (int32_t i = 0; i < number; ++i) {
    if (table.inLifePass && table.spawnedThisPass >= kParticleSpawnLimit) {
      if (!table.limitReported)
        RunnerConsole.Output("part_system_update :: particles stopped spawning after %lld in one update\n",
                             static_cast<long long>(kParticleSpawnLimit));
      table.limitReported = true;
      return false;
    }
    if (table.inLifePass) ++table.spawnedThisPass;
    MakeRoomFor(s, 1);
    Particle p;
    InitParticle(&p, t, type, x, y);
    if (colour) p.colour = *colour;
    s.particles.push_back(p);
  }
  return true;
}

// Whether a system may take number more particles: not past its limit (a console line; in a
// life pass only the first refusal is told).
bool Admits(const ParticleSystem& s, int64_t number, const char* who) {
  if (int64_t(s.particles.size()) + number <= kParticleSystemLimit) return true;
  SystemTable& table = Systems();
  if (!table.inLifePass || !table.limitReported)
    RunnerConsole.Output("%s :: %lld particles refused: a system holds at most %lld\n", who,
                         static_cast<long long>(number), static_cast<long long>(kParticleSystemLimit));
  if (table.inLifePass) table.limitReported = true;
  return false;
}

void ReportNoMemory(const char* who, int64_t number) {
  RunnerConsole.Output("%s :: no memory for %lld particles\n", who, static_cast<long long>(number));
}

// Creates number particles of a valid type in a valid system; false once the life pass running
// now has made as many as it may, or when no memory is left for them.
bool CreateParticles(ParticleSystem& s, const ParticleType& t, int32_t type, float x, float y, int32_t number,
                     const int32_t* colour) {
  try {
    return CreateParticlesOrThrow(s, t, type, x, y, number, colour);
  } catch (const std::bad_alloc&) {
    ReportNoMemory("part_particles_create", number);
    return false;
  }
}

void ParticlesCreate(int32_t id, float x, float y, int32_t type, int32_t number, const int32_t* colour) {
  ParticleSystem* s = ParticleSystem_Get(id);
  if (!s) {
    RunnerConsole.Output("part_particles_create :: particle system does not exist!");
    return;
  }
  const ParticleType* t = ParticleType_Get(type);
  if (!t) {
    RunnerConsole.Output("part_particles_create :: particle type does not exist!");
    return;
  }
  if (!Admits(*s, number, "part_particles_create")) return;
  CreateParticles(*s, *t, type, x, y, number, colour);
}

ParticleEmitter* ActiveEmitter(int32_t id, int32_t emitter) {
  ParticleSystem* s = ParticleSystem_Get(id);
  if (!s || emitter < 0 || size_t(emitter) >= s->emitters.size()) return nullptr;
  ParticleEmitter* e = &s->emitters[size_t(emitter)];
  return e->active ? e : nullptr;
}

// Spawning of one particle in the life pass: its death particles, or its step particles.
void Spawn(int32_t id, const Particle& p, int32_t n, int32_t type) {
  if (n <= 0) return;
  ParticlesCreate(id, p.x, p.y, type, n, nullptr);
}

void LifePass(int32_t id) {
  SystemTable& table = Systems();
  table.inLifePass = true;
  table.spawnedThisPass = 0;
  table.limitReported = false;
  // Particles appended by the pass are visited by it too: the count is read for every particle,
  // and the storage may move, so every access goes through the index.
  for (size_t i = 0; i < ParticleSystem_Get(id)->particles.size(); ++i) {
    Particle& p = ParticleSystem_Get(id)->particles[i];
    ++p.age;
    const int32_t type = p.type;
    const ParticleType* t = ParticleType_Get(type);
    if (p.age >= p.life) {
      p.alive = false;
      if (t) {
        const Particle dead = p;
        Spawn(id, dead, ChanceCount(t->deathNumber), t->deathType);
      }
      continue;
    }
    if (!t) continue;
    const int32_t n = ChanceCount(t->stepNumber);
    if (n <= 0) continue;
    if (t->stepType == type) {
      ReportError("Error: a particle cannot spawn another of the same type", false);
      continue;
    }
    const Particle living = p;
    Spawn(id, living, n, t->stepType);
  }
  table.inLifePass = false;
  ParticleArray& particles = ParticleSystem_Get(id)->particles;
  size_t kept = 0;
  for (size_t i = 0; i < particles.size(); ++i)
    if (particles[i].alive) particles[kept++] = particles[i];
  particles.resize(kept);
}

// The direction of a motion vector in degrees, [0, 360), counter-clockwise with y down; a zero
// vector keeps the direction it had.
float VectorDirection(float vx, float vy, float previous) {
  float direction;
  if (vx == 0) {
    if (vy > 0)
      direction = 270;
    else if (vy < 0)
      direction = 90;
    else
      return previous;
  } else {
    const float a = std::atan2(vy, vx) / kDegrees;
    direction = a <= 0 ? -a : 360 - a;
  }
  return direction - std::floor(direction / 360.0f) * 360.0f;
}

void MotionPass(ParticleSystem& s) {
  const ParticleType* t = nullptr;
  int32_t cached = -1;
  for (Particle& p : s.particles) {
    if (p.type != cached || !t) t = ParticleType_Get(p.type), cached = p.type;
    if (!t) continue;
    p.xPrevious = p.x, p.yPrevious = p.y;
    p.speed = std::max(p.speed + t->speedIncrement, 0.0f);
    p.direction += t->directionIncrement;
    p.orientation += t->orientationIncrement;
    if (t->gravityAmount != 0) {
      const float vx = p.speed * std::cos(p.direction * kDegrees) + t->gravityAmount * std::cos(t->gravityDirection * kDegrees);
      const float vy = -p.speed * std::sin(p.direction * kDegrees) - t->gravityAmount * std::sin(t->gravityDirection * kDegrees);
      p.speed = std::sqrt(vx * vx + vy * vy);
      p.direction = VectorDirection(vx, vy, p.direction);
    }
    const int64_t age = p.age, seed = p.seed;
    const float direction = p.direction + t->directionWiggle * Particle_Wobble(int32_t((age + 3 * seed) % 24), 6);
    const float speed = p.speed + t->speedWiggle * Particle_Wobble(int32_t((age + 4 * seed) % 20), 5);
    p.x += std::cos(direction * kDegrees) * speed;
    p.y -= std::sin(direction * kDegrees) * speed;
  }
}

void AppearancePass(ParticleSystem& s) {
  const ParticleType* t = nullptr;
  int32_t cached = -1;
  for (Particle& p : s.particles) {
    if (p.type != cached || !t) t = ParticleType_Get(p.type), cached = p.type;
    if (!t) continue;
    p.size = std::max(p.size + t->sizeIncrement, 0.0f);
    Particle_ComputeColour(&p, *t);
    Particle_ComputeAlpha(&p, *t);
  }
}

}  // namespace

void Particles_Init() {
  ParticleType_FreeAll();
  Systems().slots.clear();
}

void Particles_Free() {
  Systems().slots.clear();
  ParticleType_FreeAll();
  ParticleTextures_Free();
}

int32_t ParticleSystem_Create() {
  auto& slots = Systems().slots;
  size_t slot = 0;
  while (slot < slots.size() && slots[slot]) ++slot;
  if (slot == slots.size()) slots.emplace_back();
  slots[slot] = std::make_unique<ParticleSystem>();
  return int32_t(slot);
}

ParticleSystem* ParticleSystem_Get(int32_t id) {
  auto& slots = Systems().slots;
  if (id < 0 || size_t(id) >= slots.size()) return nullptr;
  return slots[size_t(id)].get();
}

bool ParticleSystem_Exists(int32_t id) { return ParticleSystem_Get(id) != nullptr; }
int32_t ParticleSystem_Count() { return int32_t(Systems().slots.size()); }

void ParticleSystem_Destroy(int32_t id) {
  if (ParticleSystem_Exists(id)) Systems().slots[size_t(id)].reset();
}

void ParticleSystem_Clear(int32_t id) {
  if (ParticleSystem* s = ParticleSystem_Get(id)) *s = ParticleSystem{};
}

void ParticleSystem_DrawOrder(int32_t id, bool oldToNew) {
  if (ParticleSystem* s = ParticleSystem_Get(id)) s->oldToNew = oldToNew;
}
void ParticleSystem_Depth(int32_t id, float depth) {
  if (ParticleSystem* s = ParticleSystem_Get(id)) s->depth = depth;
}
void ParticleSystem_Position(int32_t id, float x, float y) {
  if (ParticleSystem* s = ParticleSystem_Get(id)) s->x = x, s->y = y;
}
void ParticleSystem_AutomaticUpdate(int32_t id, bool automatic) {
  if (ParticleSystem* s = ParticleSystem_Get(id)) s->automaticUpdate = automatic;
}
void ParticleSystem_AutomaticDraw(int32_t id, bool automatic) {
  if (ParticleSystem* s = ParticleSystem_Get(id)) s->automaticDraw = automatic;
}

void ParticleSystem_ParticlesCreate(int32_t id, float x, float y, int32_t type, int32_t number) {
  ParticlesCreate(id, x, y, type, number, nullptr);
}

void ParticleSystem_ParticlesCreateColour(int32_t id, float x, float y, int32_t type, int32_t colour, int32_t number) {
  ParticlesCreate(id, x, y, type, number, &colour);
}

void ParticleSystem_ParticlesClear(int32_t id) {
  if (ParticleSystem* s = ParticleSystem_Get(id)) ParticleArray().swap(s->particles);
}

int32_t ParticleSystem_ParticlesCount(int32_t id) {
  const ParticleSystem* s = ParticleSystem_Get(id);
  return s ? int32_t(s->particles.size()) : 0;
}

int32_t ParticleSystem_EmitterCreate(int32_t id) {
  ParticleSystem* s = ParticleSystem_Get(id);
  if (!s) return -1;
  size_t slot = 0;
  while (slot < s->emitters.size() && s->emitters[slot].active) ++slot;
  if (slot == s->emitters.size()) s->emitters.emplace_back();
  s->emitters[slot] = ParticleEmitter{};
  s->emitters[slot].active = true;
  return int32_t(slot);
}

void ParticleSystem_EmitterDestroy(int32_t id, int32_t emitter) {
  if (ParticleEmitter* e = ActiveEmitter(id, emitter)) e->active = false;
}

void ParticleSystem_EmitterDestroyAll(int32_t id) {
  if (ParticleSystem* s = ParticleSystem_Get(id)) std::vector<ParticleEmitter>().swap(s->emitters);
}

bool ParticleSystem_EmitterExists(int32_t id, int32_t emitter) { return ActiveEmitter(id, emitter) != nullptr; }

void ParticleSystem_EmitterClear(int32_t id, int32_t emitter) {
  if (ParticleEmitter* e = ActiveEmitter(id, emitter)) {
    *e = ParticleEmitter{};
    e->active = true;
  }
}

void ParticleSystem_EmitterRegion(int32_t id, int32_t emitter, float xmin, float xmax, float ymin, float ymax,
                                  int32_t shape, int32_t distribution) {
  if (ParticleEmitter* e = ActiveEmitter(id, emitter)) {
    e->xMin = xmin, e->xMax = xmax, e->yMin = ymin, e->yMax = ymax;
    e->shape = shape, e->distribution = distribution;
  }
}

void ParticleSystem_EmitterBurst(int32_t id, int32_t emitter, int32_t type, int32_t number) {
  const ParticleEmitter* found = ActiveEmitter(id, emitter);
  if (!found) return;
  if (number < 0) {
    // The most negative count has no positive twin: it takes the largest chance divisor there is.
    if (Random_Int(number == INT32_MIN ? INT32_MAX : -number) != 0) return;
    number = 1;
  }
  ParticleSystem& s = *ParticleSystem_Get(id);
  if (!Admits(s, number, "part_emitter_burst")) return;
  try {
    MakeRoomFor(s, size_t(number));
  } catch (const std::bad_alloc&) {
    ReportNoMemory("part_emitter_burst", number);
    return;
  }
  // The emitter by value: creating particles may report, and nothing may change it meanwhile,
  // but the region must not be read through a pointer into a vector that could move.
  const ParticleEmitter e = *found;
  for (int32_t made = 0; made < number;) {
    float u = ParticleSystem_RandomInRange(0, 1, e.distribution);
    float v = ParticleSystem_RandomInRange(0, 1, e.distribution);
    if (e.distribution == kDistrInvGaussian && e.shape != kEmitterLine) {
      if (R() < 0.5f)
        u = R();
      else
        v = R();
    }
    if (e.shape == kEmitterEllipse) {
      if ((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f) > 0.25f) continue;
    } else if (e.shape == kEmitterDiamond) {
      if (std::fabs(u - 0.5f) + std::fabs(v - 0.5f) > 0.5f) continue;
    } else if (e.shape == kEmitterLine) {
      v = u;
    }
    ParticlesCreate(id, e.xMin + (e.xMax - e.xMin) * u, e.yMin + (e.yMax - e.yMin) * v, type, 1, nullptr);
    ++made;
  }
}

void ParticleSystem_EmitterStream(int32_t id, int32_t emitter, int32_t type, int32_t number) {
  ParticleSystem* s = ParticleSystem_Get(id);
  if (!s) {
    RunnerConsole.Output("part_emitter_stream :: particle system does not exist!");
    return;
  }
  if (emitter < 0 || size_t(emitter) >= s->emitters.size()) return;
  s->emitters[size_t(emitter)].streamType = type;
  s->emitters[size_t(emitter)].streamNumber = number;
}

void ParticleSystem_Update(int32_t id) {
  if (!ParticleSystem_Exists(id)) return;
  LifePass(id);
  ParticleSystem& s = *ParticleSystem_Get(id);
  MotionPass(s);
  AppearancePass(s);
  for (size_t i = 0; i < s.emitters.size(); ++i) {
    const ParticleEmitter& e = s.emitters[i];
    if (e.active && e.streamNumber != 0) ParticleSystem_EmitterBurst(id, int32_t(i), e.streamType, e.streamNumber);
  }
}

void ParticleSystem_UpdateAll() {
  const ProfileScope section(kProfileEngine, kProfParticleSystemUpdateAll);
  for (int32_t id = 0; id < ParticleSystem_Count(); ++id) {
    const ParticleSystem* s = ParticleSystem_Get(id);
    if (s && s->automaticUpdate) ParticleSystem_Update(id);
  }
}

float ParticleSystem_HighestDepth() {
  float best = kParticleNoDepth;
  for (const auto& s : Systems().slots)
    if (s && s->automaticDraw && s->depth > best) best = s->depth;
  return best;
}

float ParticleSystem_NextDepthBelow(float depth) {
  float best = kParticleNoDepth;
  for (const auto& s : Systems().slots)
    if (s && s->automaticDraw && s->depth < depth && s->depth > best) best = s->depth;
  return best;
}
