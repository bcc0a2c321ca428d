// Particle types: the recipes that particles are made from (look, motion, life, spawning), kept
// in a table addressed by id, and the rules that turn a type's ranges into a particle's values:
// a draw from a range, the colour for an age and the alpha for an age.
#pragma once

#include <cstdint>

// Built-in shapes (pt_shape_pixel .. pt_shape_snow) and range distributions.
constexpr int32_t kParticleShapeCount = 14;
enum ParticleDistribution : int32_t { kDistrLinear = 0, kDistrGaussian = 1, kDistrInvGaussian = 2 };

// Colour modes of a type.
enum ParticleColourMode : int32_t {
  kColourOne = 0,
  kColourTwo = 1,
  kColourThree = 2,
  kColourRGB = 3,
  kColourHSV = 4,
  kColourMix = 5,
};

struct ParticleType {
  int32_t sprite = -1;
  bool animate = true;
  bool stretch = false;
  bool randomFrame = false;
  int32_t shape = 0;
  float sizeMin = 1, sizeMax = 1, sizeIncrement = 0, sizeWiggle = 0;
  float xScale = 1, yScale = 1;
  int32_t lifeMin = 100, lifeMax = 100;
  int32_t deathType = 0, deathNumber = 0;
  int32_t stepType = 0, stepNumber = 0;
  float speedMin = 0, speedMax = 0, speedIncrement = 0, speedWiggle = 0;
  float directionMin = 0, directionMax = 0, directionIncrement = 0, directionWiggle = 0;
  float gravityAmount = 0, gravityDirection = 270;
  float orientationMin = 0, orientationMax = 0, orientationIncrement = 0, orientationWiggle = 0;
  bool orientationRelative = false;
  int32_t colourMode = kColourOne;
  // Colours 1 to 3 (blue-green-red), or in the range modes the six range values.
  int32_t colour[6] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0};
  float alpha[3] = {1, 1, 1};
  bool additive = false;
};

// One live particle; the particle systems own them.
struct Particle {
  bool alive = false;
  int32_t type = 0;
  int32_t age = 0;
  int32_t life = 0;
  float x = 0, y = 0;
  float xPrevious = 0, yPrevious = 0;
  float speed = 0, direction = 0, orientation = 0;
  int32_t colour = 0;
  float alpha = 1;
  float size = 0;
  int32_t frameOffset = 0;
  int32_t seed = 0;  // 0 to 99999: shifts the phase of the wobbles
};

// The table. Ids are slots: a new type takes the first empty one, else the table grows by one.
int32_t ParticleType_Create();
void ParticleType_Destroy(int32_t id);
bool ParticleType_Exists(int32_t id);
// The type of a valid id, else null.
ParticleType* ParticleType_Get(int32_t id);
// Frees every type and empties the table.
void ParticleType_FreeAll();
// Counts the emptyings of the table, so that holders of type ids can tell theirs are gone.
uint32_t ParticleType_TableGeneration();
int32_t ParticleType_Count();

// The setters; each does nothing for an invalid id.
void ParticleType_Clear(int32_t id);  // defaults, the additive flag kept
void ParticleType_Shape(int32_t id, int32_t shape);
void ParticleType_Sprite(int32_t id, int32_t sprite, bool animate, bool stretch, bool random);
void ParticleType_Size(int32_t id, float min, float max, float increment, float wiggle);
void ParticleType_Scale(int32_t id, float xscale, float yscale);
void ParticleType_Life(int32_t id, int32_t min, int32_t max);
void ParticleType_Step(int32_t id, int32_t number, int32_t type);
void ParticleType_Death(int32_t id, int32_t number, int32_t type);
void ParticleType_Speed(int32_t id, float min, float max, float increment, float wiggle);
void ParticleType_Direction(int32_t id, float min, float max, float increment, float wiggle);
void ParticleType_Orientation(int32_t id, float min, float max, float increment, float wiggle, bool relative);
void ParticleType_Gravity(int32_t id, float amount, float direction);
void ParticleType_Colour1(int32_t id, int32_t colour1);
void ParticleType_Colour2(int32_t id, int32_t colour1, int32_t colour2);
void ParticleType_Colour3(int32_t id, int32_t colour1, int32_t colour2, int32_t colour3);
void ParticleType_ColourMix(int32_t id, int32_t colour1, int32_t colour2);
void ParticleType_ColourRGB(int32_t id, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin,
                            int32_t bmax);
void ParticleType_ColourHSV(int32_t id, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin,
                            int32_t vmax);
void ParticleType_Alpha1(int32_t id, float alpha);
void ParticleType_Alpha2(int32_t id, float alpha1, float alpha2);
void ParticleType_Alpha3(int32_t id, float alpha1, float alpha2, float alpha3);
void ParticleType_Blend(int32_t id, bool additive);

// A value of [min, max] by the distribution, in single precision; min itself, without drawing,
// for an empty range.
float ParticleSystem_RandomInRange(float min, float max, int32_t distribution);
// The particle's colour for its age from its type (at age 0 the range modes draw theirs).
void Particle_ComputeColour(Particle* particle, const ParticleType& type);
// The particle's alpha for its age: alpha 1 to 2 over the first half of the life, 2 to 3 over
// the second.
void Particle_ComputeAlpha(Particle* particle, const ParticleType& type);
