// Particle types: the table's ids, the setters as the built-ins reach them, the range draws and
// the colour and alpha of a particle by its age.
#include <cmath>

#include "engine/render/colour.h"
#include "tests/particles/particle_test_support.h"

namespace {

using ParticleTypeTest = ParticleTest;

TEST_F(ParticleTypeTest, IdsTakeTheFirstEmptySlotAndInvalidIdsAreIgnored) {
  EXPECT_EQ(Real("part_type_create", {}), 0);
  EXPECT_EQ(Real("part_type_create", {}), 1);
  EXPECT_EQ(Real("part_type_create", {}), 2);
  Call("part_type_destroy", {1});
  EXPECT_EQ(Real("part_type_exists", {1}), 0);
  EXPECT_EQ(Real("part_type_create", {}), 1);  // the freed slot again
  // Reusing slot 1 leaves the count at 3.
  EXPECT_EQ(ParticleType_Count(), 3);
  EXPECT_EQ(Real("part_type_create", {}), 3);  // no empty slot: one more
  EXPECT_EQ(ParticleType_Count(), 4);

  // -0.6 rounds to -1, and ids 4 and 100 name no type; each call on them is ignored.
  for (double id : {-1.0, 4.0, 100.0, -0.6}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Real("part_type_exists", {id}), 0);
    Call("part_type_shape", {id, 5});
    Call("part_type_destroy", {id});
  }
  // 0.4 rounds to 0, -0.4 to 0 as well: both name type 0.
  EXPECT_EQ(Real("part_type_exists", {0.4}), 1);
  EXPECT_EQ(Real("part_type_exists", {-0.4}), 1);
  // No type received shape 5 from the ignored calls.
  for (int32_t id = 0; id < 4; ++id) EXPECT_EQ(ParticleType_Get(id)->shape, 0);
}

TEST_F(ParticleTypeTest, DefaultsOfANewType) {
  const ParticleType& t = *ParticleType_Get(ParticleType_Create());
  EXPECT_EQ(t.sprite, -1);
  EXPECT_TRUE(t.animate);
  EXPECT_FALSE(t.stretch || t.randomFrame || t.additive || t.orientationRelative);
  EXPECT_EQ(t.sizeMin, 1);
  EXPECT_EQ(t.sizeMax, 1);
  EXPECT_EQ(t.xScale, 1);
  EXPECT_EQ(t.yScale, 1);
  EXPECT_EQ(t.lifeMin, 100);
  EXPECT_EQ(t.lifeMax, 100);
  EXPECT_EQ(t.gravityDirection, 270);
  EXPECT_EQ(t.colourMode, 0);
  // The first three colour slots default to white and the last three to 0.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(t.colour[i], 0xFFFFFF);
  for (int i = 3; i < 6; ++i) EXPECT_EQ(t.colour[i], 0);
  for (float a : t.alpha) EXPECT_EQ(a, 1);
}

TEST_F(ParticleTypeTest, SettersReadTheirArgumentsAsTheFamilyDoes) {
  const double t = Real("part_type_create", {});
  const ParticleType& type = *ParticleType_Get(int32_t(t));

  // Flags are true from 0.5, so 0.4 is false.
  Call("part_type_sprite", {t, 3, 0.4, 0.5, 1});  // booleans true from 0.5
  EXPECT_EQ(type.sprite, 3);
  EXPECT_FALSE(type.animate);
  EXPECT_TRUE(type.stretch);
  EXPECT_TRUE(type.randomFrame);
  Call("part_type_shape", {t, 7});
  EXPECT_EQ(type.shape, 7);
  EXPECT_EQ(type.sprite, -1);  // the shape takes over from the sprite
  Call("part_type_sprite", {t, 2, 1, 0, 0});
  EXPECT_EQ(type.shape, 7);  // a sprite keeps the shape

  // Integer arguments round halves to even: 10.5 becomes 10 and 11.5 becomes 12.
  Call("part_type_life", {t, 10.5, 11.5});  // halves to even
  EXPECT_EQ(type.lifeMin, 10);
  EXPECT_EQ(type.lifeMax, 12);
  // -2.5 also rounds to the even -2.
  Call("part_type_step", {t, -2.5, 3});
  EXPECT_EQ(type.stepNumber, -2);
  EXPECT_EQ(type.stepType, 3);
  Call("part_type_death", {t, 4, 1});
  EXPECT_EQ(type.deathNumber, 4);
  EXPECT_EQ(type.deathType, 1);
  Call("part_type_size", {t, 0.25, 0.75, 0.125, 0.5});
  EXPECT_EQ(type.sizeMin, 0.25f);
  EXPECT_EQ(type.sizeMax, 0.75f);
  EXPECT_EQ(type.sizeIncrement, 0.125f);
  EXPECT_EQ(type.sizeWiggle, 0.5f);
  // 0.5 makes the relative flag true.
  Call("part_type_orientation", {t, 1, 2, 3, 4, 0.5});
  EXPECT_EQ(type.orientationWiggle, 4);
  EXPECT_TRUE(type.orientationRelative);
  Call("part_type_gravity", {t, 0.5, 90});
  EXPECT_EQ(type.gravityAmount, 0.5f);
  EXPECT_EQ(type.gravityDirection, 90);

  // Colours by every name of each setter.
  struct ColourCase {
    const char* name;
    std::vector<double> values;
    int32_t mode;
  };
  // The British and American names share each mode: one colour 0, two 1, three 2, RGB ranges 3,
  // HSV ranges 4, mix 5.
  const ColourCase colours[] = {
      {"part_type_colour1", {0x123456}, 0},         {"part_type_color1", {0x10}, 0},
      {"part_type_colour2", {1, 2}, 1},             {"part_type_color2", {3, 4}, 1},
      {"part_type_colour3", {1, 2, 3}, 2},          {"part_type_color3", {4, 5, 6}, 2},
      {"part_type_colour", {7, 8, 9}, 2},           {"part_type_color", {10, 11, 12}, 2},
      {"part_type_colour_mix", {5, 6}, 5},          {"part_type_color_mix", {7, 8}, 5},
      {"part_type_colour_rgb", {1, 2, 3, 4, 5, 6}, 3}, {"part_type_color_rgb", {6, 5, 4, 3, 2, 1}, 3},
      {"part_type_colour_hsv", {9, 8, 7, 6, 5, 4}, 4}, {"part_type_color_hsv", {4, 5, 6, 7, 8, 9}, 4},
  };
  for (const ColourCase& c : colours) {
    SCOPED_TRACE(c.name);
    std::vector<double> args{t};
    args.insert(args.end(), c.values.begin(), c.values.end());
    Call(c.name, args);
    EXPECT_EQ(type.colourMode, c.mode);
    // Values fill the colour slots in order.
    for (size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(type.colour[i], int32_t(c.values[i]));
  }

  struct AlphaCase {
    const char* name;
    std::vector<double> values;
    float a1, a2, a3;
  };
  // The two-alpha setter puts the mean in the middle: (1 + 0) / 2 = 0.5.
  const AlphaCase alphas[] = {
      {"part_type_alpha1", {0.3}, 0.3f, 0.3f, 0.3f},
      {"part_type_alpha2", {1, 0}, 1, 0.5f, 0},
      {"part_type_alpha3", {0.1, 0.2, 0.3}, 0.1f, 0.2f, 0.3f},
      {"part_type_alpha", {0.4, 0.5, 0.6}, 0.4f, 0.5f, 0.6f},
  };
  for (const AlphaCase& c : alphas) {
    SCOPED_TRACE(c.name);
    std::vector<double> args{t};
    args.insert(args.end(), c.values.begin(), c.values.end());
    Call(c.name, args);
    EXPECT_EQ(type.alpha[0], c.a1);
    EXPECT_EQ(type.alpha[1], c.a2);
    EXPECT_EQ(type.alpha[2], c.a3);
  }

  // Clearing puts every field back but the blend.
  Call("part_type_blend", {t, 1});
  Call("part_type_clear", {t});
  EXPECT_TRUE(type.additive);
  EXPECT_EQ(type.shape, 0);
  EXPECT_EQ(type.sprite, -1);
  EXPECT_EQ(type.lifeMax, 100);
  EXPECT_EQ(type.colourMode, 0);
  EXPECT_EQ(type.alpha[2], 1);
  // 0.49 reads as false.
  Call("part_type_blend", {t, 0.49});
  Call("part_type_clear", {t});
  EXPECT_FALSE(type.additive);
}

TEST_F(ParticleTypeTest, AnEmptyRangeGivesItsMinimumWithoutDrawing) {
  for (int distribution = 0; distribution < 4; ++distribution) {
    SCOPED_TRACE(distribution);
    Random_SetSeed(99);
    // When the maximum is not above the minimum, the minimum is returned.
    EXPECT_EQ(ParticleSystem_RandomInRange(2, 1, distribution), 2);
    EXPECT_EQ(ParticleSystem_RandomInRange(5, 5, distribution), 5);
    // The next draw must be the first draw after reseeding, so neither call above took one.
    const uint32_t next = Random_Next();
    Random_SetSeed(99);
    EXPECT_EQ(Random_Next(), next) << "a draw was taken";
  }
}

TEST_F(ParticleTypeTest, LinearDrawsAreOneUniformDrawScaled) {
  Random_SetSeed(7);
  std::vector<float> expected;
  // Linear is the minimum plus the span times one draw: a draw of 0.5 gives -3 + 10 × 0.5 = 2.
  for (int i = 0; i < 50; ++i) expected.push_back(-3.0f + 10.0f * float(Random_Real(1)));
  Random_SetSeed(7);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(ParticleSystem_RandomInRange(-3, 7, 0), expected[size_t(i)]);
  }
  // Unknown distributions draw linearly too.
  Random_SetSeed(7);
  // Distribution 9 is not known, so it takes the linear draw.
  EXPECT_EQ(ParticleSystem_RandomInRange(-3, 7, 9), expected[0]);
}

// Histogram of 20,000 draws of (0, 100) in ten bins.
std::vector<int> Histogram(int distribution) {
  std::vector<int> bins(10);
  for (int i = 0; i < 20000; ++i) {
    const float v = ParticleSystem_RandomInRange(0, 100, distribution);
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 100);
    // The bin index is capped at 9, so a draw of exactly 100 lands in the last bin.
    ++bins[size_t(std::min(9, int(v / 10)))];
  }
  return bins;
}

TEST_F(ParticleTypeTest, BellDrawsStayInRangeAndClusterWhereStated) {
  const std::vector<int> gaussian = Histogram(1);
  EXPECT_GT(gaussian[4] + gaussian[5], 5 * (gaussian[0] + gaussian[9]));
  EXPECT_GT(gaussian[4] + gaussian[5], 6000);  // about 38% within a sixth of the middle

  const std::vector<int> inverse = Histogram(2);
  // The inverse bell crowds both ends instead of the middle.
  EXPECT_GT(inverse[0] + inverse[9], 5 * (inverse[4] + inverse[5]));
  // Symmetric: both ends about equally.
  EXPECT_NEAR(double(inverse[0]) / inverse[9], 1.0, 0.15);
}

TEST_F(ParticleTypeTest, GaussianDrawFollowsItsRejectionSteps) {
  Random_SetSeed(31);
  float x;
  for (;;) {
    // The candidate is uniform in roughly -3 to 3 and is kept when exp(-x²/2) exceeds a second
    // draw; a rejected candidate costs two draws.
    x = (float(Random_Real(1)) - 0.5f) * 6.0f;
    if (std::exp(-x * x / 2.0f) > float(Random_Real(1))) break;
  }
  // The kept x is mapped from (-3, 3) onto the range: x = 0 gives 10 + 20 × 0.5 = 20.
  const float expected = 10.0f + 20.0f * (x + 3.0f) * (1.0f / 6.0f);
  Random_SetSeed(31);
  EXPECT_EQ(ParticleSystem_RandomInRange(10, 30, 1), expected);
  // The inverse moves the negative half to the top.
  Random_SetSeed(31);
  // The inverse moves a negative x up by 6: x = -1 gives about 26.7 and x = 1 about 13.3, so the
  // middle of the bell lands at the ends.
  const float inverse = 10.0f + 20.0f * (x < 0 ? x + 6.0f : x) * (1.0f / 6.0f);
  EXPECT_EQ(ParticleSystem_RandomInRange(10, 30, 2), inverse);
}

Particle At(int32_t age, int32_t life, int32_t colour = 0) {
  // Only age, life and colour are set; the other fields keep their defaults.
  Particle p;
  p.age = age, p.life = life, p.colour = colour;
  return p;
}

TEST_F(ParticleTypeTest, ColourOverTheLife) {
  const int32_t id = ParticleType_Create();
  ParticleType& t = *ParticleType_Get(id);
  const uint32_t c1 = 0x0000FF, c2 = 0x00FF00, c3 = 0xFF0000;

  ParticleType_Colour3(id, int32_t(c1), int32_t(c2), int32_t(c3));
  struct AgeCase {
    int32_t age;
    uint32_t expected;
  };
  // With three colours, the first half of the life blends colour 1 toward colour 2 at twice the
  // age fraction (age 1 of 10 gives 0.2), and the second half blends colour 2 toward colour 3 (age
  // 6 gives 0.2).
  const AgeCase three[] = {
      {0, c1},
      {1, GR_MergeColour(c1, c2, 0.2f)},
      {4, GR_MergeColour(c1, c2, 0.8f)},
      {5, c2},
      {6, GR_MergeColour(c2, c3, 0.2f)},
      {9, GR_MergeColour(c2, c3, 0.8f)},
      {12, c3},  // past the end: the last colour
  };
  for (const AgeCase& c : three) {
    SCOPED_TRACE(c.age);
    Particle p = At(c.age, 10, 0x123456);
    Particle_ComputeColour(&p, t);
    EXPECT_EQ(uint32_t(p.colour), c.expected);
  }
  // Mode 1: start to end, held at the end.
  ParticleType_Colour2(id, int32_t(c1), int32_t(c3));
  // With two colours, the blend is the age fraction, held at the end colour after the life: age 15
  // gives colour 3.
  const AgeCase two[] = {{0, c1}, {5, GR_MergeColour(c1, c3, 0.5f)}, {10, c3}, {15, c3}};
  for (const AgeCase& c : two) {
    Particle p = At(c.age, 10);
    Particle_ComputeColour(&p, t);
    EXPECT_EQ(uint32_t(p.colour), c.expected) << c.age;
  }
  // A life of 0 or less counts as creation: colour 1.
  Particle dead = At(3, 0);
  Particle_ComputeColour(&dead, t);
  EXPECT_EQ(uint32_t(dead.colour), c1);

  // Modes 0, 3, 4 and 5 keep their colour after creation.
  for (int mode : {0, 3, 4, 5}) {
    t.colourMode = mode;
    Particle p = At(3, 10, 0x123456);
    Particle_ComputeColour(&p, t);
    EXPECT_EQ(p.colour, 0x123456) << mode;
  }
}

TEST_F(ParticleTypeTest, RangeAndMixColoursAreDrawnAtCreation) {
  const int32_t id = ParticleType_Create();
  const ParticleType& t = *ParticleType_Get(id);

  // Red fixed at 255, a maximum past 255 wrapping into the low byte, blue from a range.
  ParticleType_ColourRGB(id, 255, 255, 300, 300, 10, 20);
  Random_SetSeed(5);
  const int blue = int(10.0f + 10.0f * float(Random_Real(1))) & 0xFF;
  Random_SetSeed(5);
  Particle p = At(0, 10);
  Particle_ComputeColour(&p, t);
  EXPECT_EQ(p.colour, 255 + (300 & 0xFF) * 256 + blue * 65536);

  ParticleType_ColourHSV(id, 0, 0, 255, 255, 128, 200);
  Random_SetSeed(6);
  // Hue and saturation are fixed, so the one draw goes to the value: 128 + 72 × the draw.
  const int value = int(128.0f + 72.0f * float(Random_Real(1))) & 0xFF;
  HSVTriple hsv;
  SetBytes3(&hsv, 0, 255, value);
  Random_SetSeed(6);
  Particle_ComputeColour(&p, t);
  EXPECT_EQ(uint32_t(p.colour), HSVToColour(hsv));
  // Hue 0 at full saturation leaves only the red byte.
  EXPECT_EQ(p.colour & 0xFFFF00, 0);  // pure red hue

  ParticleType_ColourMix(id, 0x0000FF, 0xFF0000);
  Random_SetSeed(8);
  // A mix takes one draw as the blend fraction between the two colours.
  const float r = float(Random_Real(1));
  Random_SetSeed(8);
  Particle_ComputeColour(&p, t);
  EXPECT_EQ(uint32_t(p.colour), GR_MergeColour(0x0000FF, 0xFF0000, r));
}

TEST_F(ParticleTypeTest, AlphaOverTheLife) {
  const int32_t id = ParticleType_Create();
  ParticleType_Alpha3(id, 1, 0.5f, 0.25f);
  const ParticleType& t = *ParticleType_Get(id);
  struct Case {
    int32_t age, life;
    float alpha;
  };
  // Alpha blends the first value toward the middle over the first half of the life and the middle
  // toward the last over the second half: age 2 of 10 gives 1 − 0.5 × 0.4 = 0.8, and age 8 gives
  // 0.5 − 0.25 × 0.6 = 0.35.
  const Case cases[] = {
      {0, 10, 1},       {2, 10, 0.8f},     {5, 10, 0.5f}, {8, 10, 0.35f},
      {10, 10, 0.25f},  {3, 0, 0.5f},      {3, -4, 0.5f},  // no life: the middle alpha
  };
  for (const Case& c : cases) {
    Particle p = At(c.age, c.life);
    Particle_ComputeAlpha(&p, t);
    EXPECT_NEAR(p.alpha, c.alpha, 1e-6) << c.age << "/" << c.life;
  }
}

}  // namespace
