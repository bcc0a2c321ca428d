// The twelve built-in effects (explosion, ring, ellipse, firework, smoke, rising smoke, star,
// spark, flare, cloud, rain, snow) in three sizes, made of private particle types on two private
// systems, one far below and one far above the instances. Lives and speeds follow the room speed
// so that an effect lasts as long in seconds as at 30 steps a second.
#pragma once

#include <cstdint>

enum EffectKind : int32_t {
  kEffectExplosion = 0,
  kEffectRing,
  kEffectEllipse,
  kEffectFirework,
  kEffectSmoke,
  kEffectSmokeUp,
  kEffectStar,
  kEffectSpark,
  kEffectFlare,
  kEffectCloud,
  kEffectRain,
  kEffectSnow,
};

constexpr float kEffectDepthBelow = 100000.0f, kEffectDepthAbove = -100000.0f;
constexpr int kEffectTypeCount = 35;

// One effect at (x, y): size 0 small, 2 large, anything else medium; colour blue-green-red. An
// effect with no current room makes nothing.
void Effect_Create(bool above, int32_t kind, float x, float y, int32_t size, int32_t colour);
// Removes every particle of both effect systems; the systems and types stay.
void Effect_Clear();
// The factor that speeds and growths are multiplied with and lives divided by.
double Effect_SpeedFactor(int32_t roomSpeed, int32_t fps);

// The two systems (-1 before the first effect) and the effect types in the order they were made
// (empty until then); for tests.
int32_t Effect_System(bool above);
const int32_t* Effect_Types();
// Back to the state of a new process.
void Effect_Reset();
