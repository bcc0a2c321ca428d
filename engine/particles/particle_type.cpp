// Particle types: the type table, its setters and the range, colour and alpha rules.
#include "engine/particles/particle_type.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

#include "engine/core/random.h"
#include "engine/render/colour.h"

namespace {

// Keeps the table of particle types and turns a type's settings into a particle's values. The
// table is a function-local static of owned slots: an id is a slot index, a destroyed type leaves
// an empty slot that the next create fills, and freeing everything clears the slots and bumps a
// generation counter. Every setter looks its type up by id and returns quietly on null. The range
// draw feeds the colour rule, which draws range colours when age or life is not positive and
// blends two or three colours by age after that; the alpha rule interpolates the three stored
// alphas by age.
struct TypeTable {
  std::vector<std::unique_ptr<ParticleType>> slots;
  uint32_t generation = 0;
};
// The function-local static builds the table on first use, so it does not depend on the order in
// which static objects are initialised.
TypeTable& Types() {
  static TypeTable table;
  return table;
}

// One uniform draw of [0, 1) in single precision.
float R() { return float(Random_Real(1)); }

// The gaussian draw shared by both bell distributions: x in [-3, 3), kept with chance exp(-x²/2).
float GaussianX() {
  // This is rejection sampling: x is uniform on [-3, 3) and is kept with chance exp(-x²/2). At x =
  // 0 the chance is 1, so the draw is always kept; at x = ±3 it is about 0.011, so the loop may
  // run several times.
  for (;;) {
    const float x = (R() - 0.5f) * 6.0f;
    const float e = std::exp(-x * x / 2.0f);
    if (e > R()) return x;
  }
}

}  // namespace

int32_t ParticleType_Create() {
  auto& slots = Types().slots;
  size_t slot = 0;
  while (slot < slots.size() && slots[slot]) ++slot;
  // The table grows by a null slot, which the next line fills.
  if (slot == slots.size()) slots.emplace_back();
  slots[slot] = std::make_unique<ParticleType>();
  return int32_t(slot);
}

ParticleType* ParticleType_Get(int32_t id) {
  auto& slots = Types().slots;
  // A negative or too-large id gives null, and so does an empty slot, through get().
  if (id < 0 || size_t(id) >= slots.size()) return nullptr;
  return slots[size_t(id)].get();
}

bool ParticleType_Exists(int32_t id) { return ParticleType_Get(id) != nullptr; }

void ParticleType_Destroy(int32_t id) {
  // Destroying one type leaves the generation unchanged; only FreeAll bumps it.
  if (ParticleType_Exists(id)) Types().slots[size_t(id)].reset();
}

void ParticleType_FreeAll() {
  Types().slots.clear();
  // Holders of type ids compare this counter to learn that every id they hold is gone.
  ++Types().generation;
}

uint32_t ParticleType_TableGeneration() { return Types().generation; }
// This counts slots, empty ones included, not live types.
int32_t ParticleType_Count() { return int32_t(Types().slots.size()); }

void ParticleType_Clear(int32_t id) {
  if (ParticleType* t = ParticleType_Get(id)) {
    // Only the additive flag survives the reset to defaults.
    const bool additive = t->additive;
    *t = ParticleType{};
    t->additive = additive;
  }
}

void ParticleType_Shape(int32_t id, int32_t shape) {
  // Choosing a shape puts the sprite back to -1, its default value.
  if (ParticleType* t = ParticleType_Get(id)) t->shape = shape, t->sprite = -1;
}

void ParticleType_Sprite(int32_t id, int32_t sprite, bool animate, bool stretch, bool random) {
  if (ParticleType* t = ParticleType_Get(id))
    t->sprite = sprite, t->animate = animate, t->stretch = stretch, t->randomFrame = random;
}

void ParticleType_Size(int32_t id, float min, float max, float increment, float wiggle) {
  if (ParticleType* t = ParticleType_Get(id))
    t->sizeMin = min, t->sizeMax = max, t->sizeIncrement = increment, t->sizeWiggle = wiggle;
}

void ParticleType_Scale(int32_t id, float xscale, float yscale) {
  if (ParticleType* t = ParticleType_Get(id)) t->xScale = xscale, t->yScale = yscale;
}

void ParticleType_Life(int32_t id, int32_t min, int32_t max) {
  if (ParticleType* t = ParticleType_Get(id)) t->lifeMin = min, t->lifeMax = max;
}

void ParticleType_Step(int32_t id, int32_t number, int32_t type) {
  if (ParticleType* t = ParticleType_Get(id)) t->stepNumber = number, t->stepType = type;
}

void ParticleType_Death(int32_t id, int32_t number, int32_t type) {
  if (ParticleType* t = ParticleType_Get(id)) t->deathNumber = number, t->deathType = type;
}

void ParticleType_Speed(int32_t id, float min, float max, float increment, float wiggle) {
  if (ParticleType* t = ParticleType_Get(id))
    t->speedMin = min, t->speedMax = max, t->speedIncrement = increment, t->speedWiggle = wiggle;
}

void ParticleType_Direction(int32_t id, float min, float max, float increment, float wiggle) {
  if (ParticleType* t = ParticleType_Get(id))
    t->directionMin = min, t->directionMax = max, t->directionIncrement = increment, t->directionWiggle = wiggle;
}

void ParticleType_Orientation(int32_t id, float min, float max, float increment, float wiggle, bool relative) {
  if (ParticleType* t = ParticleType_Get(id)) {
    t->orientationMin = min, t->orientationMax = max, t->orientationIncrement = increment;
    t->orientationWiggle = wiggle, t->orientationRelative = relative;
  }
}

void ParticleType_Gravity(int32_t id, float amount, float direction) {
  if (ParticleType* t = ParticleType_Get(id)) t->gravityAmount = amount, t->gravityDirection = direction;
}

namespace {

void SetColours(int32_t id, int32_t mode, std::initializer_list<int32_t> values) {
  ParticleType* t = ParticleType_Get(id);
  if (!t) return;
  t->colourMode = mode;
  int i = 0;
  // Only the leading entries are written; the unwritten ones keep earlier values. For example,
  // Colour1 leaves colours 2 and 3 as they were.
  for (int32_t v : values) t->colour[i++] = v;
}

}  // namespace

void ParticleType_Colour1(int32_t id, int32_t colour1) { SetColours(id, kColourOne, {colour1}); }
void ParticleType_Colour2(int32_t id, int32_t colour1, int32_t colour2) {
  SetColours(id, kColourTwo, {colour1, colour2});
}
void ParticleType_Colour3(int32_t id, int32_t colour1, int32_t colour2, int32_t colour3) {
  SetColours(id, kColourThree, {colour1, colour2, colour3});
}
void ParticleType_ColourMix(int32_t id, int32_t colour1, int32_t colour2) {
  SetColours(id, kColourMix, {colour1, colour2});
}
void ParticleType_ColourRGB(int32_t id, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin,
                            int32_t bmax) {
  SetColours(id, kColourRGB, {rmin, rmax, gmin, gmax, bmin, bmax});
}
void ParticleType_ColourHSV(int32_t id, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin,
                            int32_t vmax) {
  SetColours(id, kColourHSV, {hmin, hmax, smin, smax, vmin, vmax});
}

void ParticleType_Alpha1(int32_t id, float alpha) { ParticleType_Alpha3(id, alpha, alpha, alpha); }
void ParticleType_Alpha2(int32_t id, float alpha1, float alpha2) {
  // The middle alpha is the mean, so alphas 1 and 0 give 1, 0.5, 0: a straight fade over the whole
  // life.
  ParticleType_Alpha3(id, alpha1, (alpha1 + alpha2) / 2.0f, alpha2);
}
void ParticleType_Alpha3(int32_t id, float alpha1, float alpha2, float alpha3) {
  if (ParticleType* t = ParticleType_Get(id)) t->alpha[0] = alpha1, t->alpha[1] = alpha2, t->alpha[2] = alpha3;
}

void ParticleType_Blend(int32_t id, bool additive) {
  if (ParticleType* t = ParticleType_Get(id)) t->additive = additive;
}

float ParticleSystem_RandomInRange(float min, float max, int32_t distribution) {
  const float range = max - min;
  // A reversed range (max < min) also returns min without consuming a random draw.
  if (range <= 0) return min;
  switch (distribution) {
    // This maps x in [-3, 3) to a fraction in [0, 1) that peaks at the middle; for example, x = 0
    // gives min + range / 2.
    case kDistrGaussian: return min + range * (GaussianX() + 3.0f) * (1.0f / 6.0f);
    case kDistrInvGaussian: {
      float x = GaussianX();
      // Shifting the negative half by 6 moves the peak to both ends: x = 0.1 lands near min, and x
      // = -0.1 becomes 5.9, near max.
      if (x < 0) x += 6.0f;
      return min + range * x * (1.0f / 6.0f);
    }
    default: return min + range * R();
  }
}

namespace {

// A linear draw from a pair of range values, truncated, its low byte kept (through 64 bits: a
// range near the top of the integers rounds past them in single precision).
int ByteInRange(int32_t min, int32_t max) {
  // Only the low byte is kept: for example, a draw of 260 from 0..300 gives 4.
  return int(int64_t(ParticleSystem_RandomInRange(float(min), float(max), kDistrLinear)) & 0xFF);
}

}  // namespace

void Particle_ComputeColour(Particle* p, const ParticleType& t) {
  const int32_t* c = t.colour;
  // Once age and life are both positive, only the two- and three-colour modes change the colour;
  // every other mode keeps the colour it drew at the start.
  if (p->age > 0 && p->life > 0) {
    if (t.colourMode == kColourTwo) {
      // For example, age 25 of life 100 gives a = 0.25, a quarter of the way from colour 1 to
      // colour 2. Past the end of life, a stays at 1.
      const float a = std::min(float(p->age) / float(p->life), 1.0f);
      p->colour = int32_t(GR_MergeColour(uint32_t(c[0]), uint32_t(c[1]), a));
    } else if (t.colourMode == kColourThree) {
      // Here e runs from 0 to 2 over the life: age 75 of 100 gives e = 1.5, halfway from colour 2
      // to colour 3. Once e passes 2, the colour is pinned at colour 3.
      const float e = 2.0f * float(p->age) / float(p->life);
      if (e > 2)
        p->colour = int32_t(GR_MergeColour(uint32_t(c[1]), uint32_t(c[2]), 1.0f));
      else if (e >= 1)
        p->colour = int32_t(GR_MergeColour(uint32_t(c[1]), uint32_t(c[2]), e - 1.0f));
      else
        p->colour = int32_t(GR_MergeColour(uint32_t(c[0]), uint32_t(c[1]), e));
    }
    return;
  }
  // At the start, the fixed modes take colour 1, RGB and HSV draw each channel from its range, and
  // mix picks a random point between the two colours.
  switch (t.colourMode) {
    case kColourOne:
    case kColourTwo:
    case kColourThree: p->colour = c[0]; break;
    case kColourRGB: {
      const int red = ByteInRange(c[0], c[1]);
      const int green = ByteInRange(c[2], c[3]);
      const int blue = ByteInRange(c[4], c[5]);
      RGBTriple rgb;
      SetRGBBytes(&rgb, red, green, blue);
      p->colour = int32_t(ColourFromBytes(rgb));
      break;
    }
    case kColourHSV: {
      const int hue = ByteInRange(c[0], c[1]);
      const int saturation = ByteInRange(c[2], c[3]);
      const int value = ByteInRange(c[4], c[5]);
      HSVTriple hsv;
      SetBytes3(&hsv, hue, saturation, value);
      p->colour = int32_t(HSVToColour(hsv));
      break;
    }
    case kColourMix: p->colour = int32_t(GR_MergeColour(uint32_t(c[0]), uint32_t(c[1]), R())); break;
    default: break;
  }
}

void Particle_ComputeAlpha(Particle* p, const ParticleType& t) {
  // A non-positive life takes the middle alpha, which also avoids dividing by zero below.
  if (p->life <= 0) {
    p->alpha = t.alpha[1];
    return;
  }
  // For example, age 25 of life 100 gives c = 0.5, the midpoint of alphas 1 and 2; age 75 gives c
  // = 1.5, the midpoint of alphas 2 and 3.
  const float c = 2.0f * float(p->age) / float(p->life);
  p->alpha = c < 1 ? (1 - c) * t.alpha[0] + c * t.alpha[1] : (2 - c) * t.alpha[1] + (c - 1) * t.alpha[2];
}
