// The built-in effects: each call sets its kind's private type up for the size and the room
// speed again, then makes its particles on the system below or above the instances.
#include "engine/particles/effects.h"

#include <cmath>

#include "engine/core/random.h"
#include "engine/particles/particle_system.h"
#include "engine/world/main_loop.h"
#include "engine/world/room.h"

namespace {

// below and above are particle system ids, -1 until made; types holds one particle type id per
// entry, laid out by the start indices below.
struct EffectState {
  int32_t below = -1, above = -1;
  bool typesMade = false;
  // Compared with ParticleType_TableGeneration so that a new type table makes EnsureSystems create
  // every type again.
  uint32_t typeGeneration = 0;  // of the type table the types were made in
  int32_t types[kEffectTypeCount] = {};
};
EffectState g_effects;

// Where each kind's three types start in the list (explosion: two per size).
constexpr int kExplosion = 0, kRing = 6, kEllipse = 9, kFirework = 12, kSmoke = 15, kSmokeUp = 18, kStar = 21,
              kSpark = 24, kFlare = 27, kCloud = 30, kRain = 33, kSnow = 34;

// Each system is made again whenever its id no longer names a live system, which includes the -1
// of the first call; the types are all made together, because the stored ids belong to the table
// they were created in.
void EnsureSystems() {
  if (!ParticleSystem_Exists(g_effects.below)) {
    g_effects.below = ParticleSystem_Create();
    ParticleSystem_Depth(g_effects.below, kEffectDepthBelow);
  }
  if (!ParticleSystem_Exists(g_effects.above)) {
    g_effects.above = ParticleSystem_Create();
    ParticleSystem_Depth(g_effects.above, kEffectDepthAbove);
  }
  if (g_effects.typesMade && g_effects.typeGeneration == ParticleType_TableGeneration()) return;
  for (int32_t& type : g_effects.types) type = ParticleType_Create();
  g_effects.typesMade = true;
  g_effects.typeGeneration = ParticleType_TableGeneration();
}

// A life of L steps at 30 steps a second, at the factor: L / f rounded, halves to even.
int32_t Life(double steps, double f) { return int32_t(std::nearbyint(steps / f)); }

// Per-size values: small, medium, large.
struct BySize {
  // Indexed by the size after Effect_Create has folded it to 0, 1 or 2.
  double v[3];
  double operator[](int size) const { return v[size]; }
};

// room is read only by rain and snow, which cover the whole room rather than the point.
struct Placement {
  int32_t system;
  float x, y;
  int32_t colour;
  const CRoom* room;
};

// Every particle of the call starts on the same point in the requested colour.
void Make(const Placement& at, int32_t type, int32_t number) {
  ParticleSystem_ParticlesCreateColour(at.system, at.x, at.y, type, at.colour, number);
}

void Explosion(const Placement& at, int size, double f) {
  static constexpr BySize s{{0.1, 0.3, 0.4}}, g1{{0.05, 0.1, 0.2}}, v{{2, 4, 7}}, d{{0.1, 0.18, 0.2}},
      l1{{10, 12, 15}}, l2{{15, 17, 20}}, g2{{0.1, 0.2, 0.4}}, l3{{15, 17, 20}};
  // Two types per size: medium (1) uses entries 2 and 3, large (2) uses 4 and 5.
  const int32_t burst = g_effects.types[kExplosion + 2 * size];
  const int32_t coreType = g_effects.types[kExplosion + 2 * size + 1];
  ParticleType_Shape(burst, 10);
  ParticleType_Size(burst, float(s[size]), float(s[size]), float(g1[size] * f), 0);
  ParticleType_Orientation(burst, 0, 360, 0, 0, false);
  ParticleType_Direction(burst, 0, 360, 0, 0);
  ParticleType_Speed(burst, float(v[size] * f), float(v[size] * f), float(-d[size] * f), 0);
  ParticleType_Alpha2(burst, 0.6f, 0);
  // Medium at factor 1 lives 12 to 17 steps; at factor 0.5 (room speed 60 at 60 fps) 24 to 34
  // steps.
  ParticleType_Life(burst, Life(l1[size], f), Life(l2[size], f));
  Make(at, burst, 20);
  ParticleType_Shape(coreType, 10);
  ParticleType_Size(coreType, float(s[size]), float(s[size]), float(g2[size] * f), 0);
  ParticleType_Orientation(coreType, 0, 360, 0, 0, false);
  ParticleType_Alpha2(coreType, 0.8f, 0);
  ParticleType_Life(coreType, Life(l3[size], f), Life(l3[size], f));
  // The core is dark whatever colour was asked for.
  ParticleSystem_ParticlesCreateColour(at.system, at.x, at.y, coreType, 0, 1);
}

// Ring and ellipse: a ring shape growing from nothing.
void Ring(const Placement& at, int size, double f, bool ellipse) {
  static constexpr BySize ringGrowth{{0.15, 0.25, 0.4}}, ellipseGrowth{{0.2, 0.35, 0.6}}, l1{{10, 13, 18}},
      l2{{12, 15, 20}};
  // Each size has its own type: a large ellipse uses entry 9 + 2 = 11.
  const int32_t t = g_effects.types[(ellipse ? kEllipse : kRing) + size];
  ParticleType_Shape(t, 6);
  // Starts at size 0 and grows by the per-size amount every step, scaled by the factor.
  ParticleType_Size(t, 0, 0, float((ellipse ? ellipseGrowth : ringGrowth)[size] * f), 0);
  // Only the ellipse halves its height; the ring keeps scale untouched.
  if (ellipse) ParticleType_Scale(t, 1, 0.5f);
  ParticleType_Alpha2(t, 1, 0);
  ParticleType_Life(t, Life(l1[size], f), Life(l2[size], f));
  Make(at, t, 1);
}

void Firework(const Placement& at, int size, double f) {
  static constexpr BySize k{{3, 6, 8}}, gravity{{0.1, 0.15, 0.17}}, l1{{15, 20, 30}}, l2{{25, 30, 40}},
      count{{75, 150, 250}};
  const int32_t t = g_effects.types[kFirework + 1];  // one type serves every size
  ParticleType_Shape(t, 8);
  ParticleType_Size(t, 0.1f, 0.2f, 0, 0);
  // Speeds spread from 0.5 to the per-size top, so fireworks fill a disc rather than a circle.
  ParticleType_Speed(t, float(0.5 * f), float(k[size] * f), 0, 0);
  ParticleType_Direction(t, 0, 360, 0, 0);
  ParticleType_Alpha3(t, 1, 0.7f, 0.4f);
  // Direction 270 pulls the sparks downward.
  ParticleType_Gravity(t, float(gravity[size] * f), 270);
  ParticleType_Life(t, Life(l1[size], f), Life(l2[size], f));
  Make(at, t, int32_t(count[size]));
}

// Smoke and rising smoke: particles scattered over a square around the point.
void Smoke(const Placement& at, int size, double f, bool rising) {
  static constexpr BySize sMin{{0.2, 0.4, 0.4}}, sMax{{0.4, 0.7, 1}}, life{{25, 30, 50}}, count{{6, 11, 16}},
      radius{{5, 15, 30}}, v1{{3, 5, 6}}, v2{{4, 6, 7}};
  // Plain and rising smoke keep separate types per size, so the speed set for rising smoke never
  // reaches plain smoke.
  const int32_t t = g_effects.types[(rising ? kSmokeUp : kSmoke) + size];
  ParticleType_Shape(t, 10);
  ParticleType_Size(t, float(sMin[size]), float(sMax[size]), float(-0.01 * f), 0);
  ParticleType_Alpha2(t, 0.4f, 0);
  ParticleType_Life(t, Life(life[size], f), Life(life[size], f));
  if (rising) {
    ParticleType_Speed(t, float(v1[size] * f), float(v2[size] * f), 0, 0);
    // Direction 90 sends rising smoke straight up.
    ParticleType_Direction(t, 90, 90, 0, 0);
  }
  const int32_t r = int32_t(radius[size]);
  for (int32_t i = 0; i < int32_t(count[size]); ++i) {
    // Each coordinate is the point minus r plus Random_Int(2 * r): large smoke (r = 30) scatters
    // 16 particles starting 30 units up and left of the point.
    const float y = at.y - float(r) + float(Random_Int(2 * r));
    const float x = at.x - float(r) + float(Random_Int(2 * r));
    ParticleSystem_ParticlesCreateColour(at.system, x, y, t, at.colour, 1);
  }
}

// Star, spark and flare: one shrinking, turned particle.
void Star(const Placement& at, int size, double f, int first, int32_t shape) {
  static constexpr BySize s{{0.4, 0.75, 1.2}}, growth{{-0.02, -0.03, -0.04}}, life{{20, 25, 30}};
  const int32_t t = g_effects.types[first + size];
  ParticleType_Shape(t, shape);
  ParticleType_Size(t, float(s[size]), float(s[size]), float(growth[size] * f), 0);
  ParticleType_Orientation(t, 0, 360, 0, 0, false);
  ParticleType_Life(t, Life(life[size], f), Life(life[size], f));
  Make(at, t, 1);
}

void Cloud(const Placement& at, int size, double f) {
  static constexpr BySize s{{2, 4, 8}};
  const int32_t t = g_effects.types[kCloud + size];
  ParticleType_Shape(t, 10);
  ParticleType_Size(t, float(s[size]), float(s[size]), 0, 0);
  // Halved height, fading in to 0.3 and out again over 100 steps at factor 1.
  ParticleType_Scale(t, 1, 0.5f);
  ParticleType_Alpha3(t, 0, 0.3f, 0);
  ParticleType_Life(t, Life(100, f), Life(100, f));
  Make(at, t, 1);
}

// Rain and snow fall across the whole room from just above it; the point of the call is unused.
void Weather(const Placement& at, int size, double f, bool snow) {
  static constexpr BySize rainCount{{2, 5, 9}}, snowCount{{1, 3, 7}};
  // Rain and snow each use one type whatever the size; size only changes how many fall per call.
  const int32_t t = g_effects.types[snow ? kSnow : kRain];
  const double height = at.room->height, width = at.room->width;
  if (snow) {
    ParticleType_Shape(t, 13);
    ParticleType_Size(t, 0.1f, 0.25f, 0, 0);
    ParticleType_Alpha1(t, 0.6f);
    ParticleType_Orientation(t, 0, 360, 0, 0, false);
    ParticleType_Speed(t, float(2.5 * f), float(3 * f), 0, 0);
    ParticleType_Direction(t, 240, 300, 0, 20);
    // Lives follow room height: a 480-high room gives snow 240 steps and rain 96 steps at factor
    // 1.
    ParticleType_Life(t, Life(0.5 * height, f), Life(0.5 * height, f));
  } else {
    ParticleType_Shape(t, 3);
    ParticleType_Size(t, 0.2f, 0.3f, 0, 0);
    ParticleType_Orientation(t, 0, 0, 0, 0, true);
    ParticleType_Speed(t, float(7 * f), float(7 * f), 0, 0);
    ParticleType_Direction(t, 260, 260, 0, 0);
    ParticleType_Alpha1(t, 0.4f);
    ParticleType_Life(t, Life(0.2 * height, f), Life(0.2 * height, f));
  }
  const int32_t count = int32_t((snow ? snowCount : rainCount)[size]);
  for (int32_t i = 0; i < count; ++i) {
    // Particles start 30 units above the room's top, moved down by Random_Real(20).
    const double y = Random_Real(20) - 30;
    // x covers 1.2 room widths; snow starts 60 units further left, as it drifts between 240 and
    // 300 degrees.
    const double x = Random_Real(1) * 1.2 * width - (snow ? 60 : 0);
    ParticleSystem_ParticlesCreateColour(at.system, float(x), float(y), t, at.colour, 1);
  }
}

}  // namespace

double Effect_SpeedFactor(int32_t roomSpeed, int32_t fps) {
  const double a = roomSpeed, b = fps;
  // Room speeds or frame rates of 30 or less give factor 1.
  if (a <= 30 || b <= 30) return 1;
  // Follows the room speed unless the game runs at least 1.2 times slower: room 60 at fps 60 gives
  // 30 / 60 = 0.5; room 60 at fps 40 gives 30 / 40 = 0.75.
  return a / b < 1.2 ? 30 / a : 30 / b;
}

void Effect_Create(bool above, int32_t kind, float x, float y, int32_t size, int32_t colour) {
  const CRoom* room = Room_GetCurrent();
  // Without a current room nothing is made, not even the systems.
  if (!room) return;
  EnsureSystems();
  const Placement at{above ? g_effects.above : g_effects.below, x, y, colour, room};
  // 0 is small, 2 is large and every other value, such as 5 or -1, is medium.
  const int sized = size == 0 ? 0 : size == 2 ? 2 : 1;
  const double f = Effect_SpeedFactor(room->speed, MainLoop().fps);
  switch (kind) {
    case kEffectExplosion: Explosion(at, sized, f); break;
    case kEffectRing: Ring(at, sized, f, false); break;
    case kEffectEllipse: Ring(at, sized, f, true); break;
    case kEffectFirework: Firework(at, sized, f); break;
    case kEffectSmoke: Smoke(at, sized, f, false); break;
    case kEffectSmokeUp: Smoke(at, sized, f, true); break;
    case kEffectStar: Star(at, sized, f, kStar, 4); break;
    case kEffectSpark: Star(at, sized, f, kSpark, 9); break;
    case kEffectFlare: Star(at, sized, f, kFlare, 8); break;
    case kEffectCloud: Cloud(at, sized, f); break;
    case kEffectRain: Weather(at, sized, f, false); break;
    case kEffectSnow: Weather(at, sized, f, true); break;
    // An unknown kind makes no particles, though the systems and types have been ensured.
    default: break;
  }
}

void Effect_Clear() {
  // Removes the particles only; the systems and types stay for the next effect.
  ParticleSystem_ParticlesClear(g_effects.below);
  ParticleSystem_ParticlesClear(g_effects.above);
}

int32_t Effect_System(bool above) { return above ? g_effects.above : g_effects.below; }
// Null until the first effect has made the types.
const int32_t* Effect_Types() { return g_effects.typesMade ? g_effects.types : nullptr; }
// Forgets the ids without destroying the systems or types; the next effect creates fresh ones.
void Effect_Reset() { g_effects = EffectState{}; }
