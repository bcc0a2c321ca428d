// Built-in effects: the two systems and 35 types made on demand, each kind's counts, lives,
// speeds and placement at 30 steps a second and faster, and effect_clear.
#include <cmath>
#include <map>

#include "engine/world/main_loop.h"
#include "engine/world/room.h"
#include "tests/particles/particle_test_support.h"

namespace {

// Every test runs in a 300 x 200 room at speed 30 with the main loop at 30 frames a second, so the
// speed factor is 1 and the kKinds30 table applies unchanged unless a test raises the speed or the
// rate.
class EffectsTest : public ParticleTest {
 protected:
  // The room is made current here because NoRoomNoEffect shows that effect calls make nothing
  // without one.
  void SetUp() override {
    ParticleTest::SetUp();
    room_.speed = 30;
    room_.width = 300;
    room_.height = 200;
    Room_SetCurrent(&room_);
    MainLoop().fps = 30;
  }
  // The current room is unset before room_ goes away with the fixture, and fps goes back to 0 for
  // the next fixture.
  void TearDown() override {
    Room_SetCurrent(nullptr);
    MainLoop().fps = 0;
    ParticleTest::TearDown();
  }
  // Picks the above (true) or below (false) effect system, so it is read only after an effect call
  // has made the systems.
  static const ParticleArray& Of(bool above) { return ParticleSystem_Get(Effect_System(above))->particles; }
  // Particles of the above system by type.
  static std::map<int32_t, std::vector<Particle>> ByType() {
    // std::map keeps the groups in ascending type order.
    std::map<int32_t, std::vector<Particle>> out;
    for (const Particle& p : Of(true)) out[p.type].push_back(p);
    return out;
  }
  // Tests change speed and height on this room directly; the effect code reads them when it is
  // called.
  CRoom room_;
};

// The cases show fps above 50 giving 30 divided by the room speed and lower rates giving 30
// divided by fps, never above 1. For example 60 and 51 give 0.5, 60 and 50 give 0.6, 25 and 60
// give 1 rather than 1.2, and an fps of 0 gives 1.
TEST_F(EffectsTest, TheSpeedFactor) {
  struct Case {
    int32_t speed, fps;
    double factor;
  };
  const Case cases[] = {
      {30, 30, 1},       {30, 60, 1},         {60, 30, 1},  {60, 0, 1},       {25, 60, 1},
      {60, 60, 0.5},     {60, 51, 0.5},       {60, 50, 0.6}, {60, 45, 30.0 / 45}, {90, 80, 30.0 / 90},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(Effect_SpeedFactor(c.speed, c.fps), c.factor) << c.speed << " " << c.fps;
}

TEST_F(EffectsTest, SystemsAndTypesAreMadeOnDemandInOrder) {
  // Clearing before any effect does nothing.
  Call("effect_clear", {});
  // Before any effect there are no systems and no type table.
  EXPECT_EQ(ParticleSystem_Count(), 0);
  EXPECT_EQ(Effect_Types(), nullptr);

  // Kind 12 makes no particles, but the call still makes both systems and every effect type.
  Call("effect_create_above", {12, 0, 0, 1, 0});  // no such kind: only the set-up
  const int32_t below = Effect_System(false), above = Effect_System(true);
  // The below system is made first, so it gets index 0 and the above one gets index 1.
  EXPECT_EQ(below, 0);
  EXPECT_EQ(above, 1);
  EXPECT_EQ(ParticleSystem_Get(below)->depth, 100000);
  EXPECT_EQ(ParticleSystem_Get(above)->depth, -100000);
  EXPECT_TRUE(ParticleSystem_Get(above)->automaticUpdate && ParticleSystem_Get(above)->automaticDraw);
  ASSERT_NE(Effect_Types(), nullptr);
  // Types are numbered from 0 in the order made, so entry i equals i only because the type table
  // starts empty.
  for (int i = 0; i < kEffectTypeCount; ++i) EXPECT_EQ(Effect_Types()[i], i);
  EXPECT_EQ(ParticleType_Count(), kEffectTypeCount);
  EXPECT_EQ(ParticleSystem_ParticlesCount(below) + ParticleSystem_ParticlesCount(above), 0);

  // Destroyed systems come back; made types stay.
  Call("part_system_destroy", {double(above)});
  Call("effect_create_below", {6, 10, 10, 0, 0xFF});
  EXPECT_EQ(ParticleType_Count(), kEffectTypeCount);
  EXPECT_TRUE(ParticleSystem_Exists(Effect_System(true)));
  EXPECT_EQ(ParticleSystem_ParticlesCount(below), 1);

  // An emptied type table makes them again.
  Particles_Init();
  Call("effect_create_above", {6, 10, 10, 0, 0xFF});
  EXPECT_EQ(ParticleType_Count(), kEffectTypeCount);
  EXPECT_EQ(ParticleSystem_ParticlesCount(Effect_System(true)), 1);

  // effect_clear empties both and keeps them.
  Call("effect_create_below", {0, 10, 10, 0, 0xFF});
  // The clear empties both systems' particles and leaves the systems in place.
  Call("effect_clear", {});
  EXPECT_EQ(ParticleSystem_ParticlesCount(Effect_System(true)), 0);
  EXPECT_EQ(ParticleSystem_ParticlesCount(Effect_System(false)), 0);
  EXPECT_TRUE(ParticleSystem_Exists(Effect_System(false)));
}

TEST_F(EffectsTest, NoRoomNoEffect) {
  Room_SetCurrent(nullptr);
  Call("effect_create_above", {0, 10, 10, 0, 0xFF});
  EXPECT_EQ(ParticleSystem_Count(), 0);
  EXPECT_EQ(Effect_Types(), nullptr);
}

// One kind's expected particles: count, life range, speed range, size range.
struct KindCase {
  // kind is the first argument to effect_create_above or effect_create_below and size is its size
  // argument. count must match exactly, and the ranges are inclusive.
  int32_t kind, size;
  size_t count;
  int32_t lifeMin, lifeMax;
  float speedMin, speedMax;
  float sizeMin, sizeMax;
  int32_t shape;
};

// The count is asserted first so a wrong count stops the check before the loop. The small
// tolerances allow for float rounding once speeds and sizes have been scaled by a factor other
// than 1.
void ExpectKind(const KindCase& c, const ParticleArray& made) {
  SCOPED_TRACE(testing::Message() << "kind " << c.kind << " size " << c.size);
  ASSERT_EQ(made.size(), c.count);
  for (const Particle& p : made) {
    EXPECT_GE(p.life, c.lifeMin);
    EXPECT_LE(p.life, c.lifeMax);
    EXPECT_GE(p.speed, c.speedMin - 1e-5f);
    EXPECT_LE(p.speed, c.speedMax + 1e-5f);
    EXPECT_GE(p.size, c.sizeMin - 1e-6f);
    EXPECT_LE(p.size, c.sizeMax + 1e-6f);
    EXPECT_EQ(ParticleType_Get(p.type)->shape, c.shape);
  }
}

// Kinds 1 to 11 at speed 30: one type per call.
const KindCase kKinds30[] = {
    {1, 0, 1, 10, 12, 0, 0, 0, 0, 6},        {1, 1, 1, 13, 15, 0, 0, 0, 0, 6},
    {1, 2, 1, 18, 20, 0, 0, 0, 0, 6},        {2, 0, 1, 10, 12, 0, 0, 0, 0, 6},
    {2, 2, 1, 18, 20, 0, 0, 0, 0, 6},        {3, 0, 75, 15, 25, 0.5f, 3, 0.1f, 0.2f, 8},
    {3, 1, 150, 20, 30, 0.5f, 6, 0.1f, 0.2f, 8}, {3, 2, 250, 30, 40, 0.5f, 8, 0.1f, 0.2f, 8},
    {4, 0, 6, 25, 25, 0, 0, 0.2f, 0.4f, 10}, {4, 1, 11, 30, 30, 0, 0, 0.4f, 0.7f, 10},
    {4, 2, 16, 50, 50, 0, 0, 0.4f, 1, 10},   {5, 0, 6, 25, 25, 3, 4, 0.2f, 0.4f, 10},
    {5, 1, 11, 30, 30, 5, 6, 0.4f, 0.7f, 10}, {5, 2, 16, 50, 50, 6, 7, 0.4f, 1, 10},
    {6, 0, 1, 20, 20, 0, 0, 0.4f, 0.4f, 4},  {6, 2, 1, 30, 30, 0, 0, 1.2f, 1.2f, 4},
    {7, 1, 1, 25, 25, 0, 0, 0.75f, 0.75f, 9}, {8, 1, 1, 25, 25, 0, 0, 0.75f, 0.75f, 8},
    {9, 0, 1, 100, 100, 0, 0, 2, 2, 10},     {9, 2, 1, 100, 100, 0, 0, 8, 8, 10},
    {10, 0, 2, 40, 40, 7, 7, 0.2f, 0.3f, 3}, {10, 2, 9, 40, 40, 7, 7, 0.2f, 0.3f, 3},
    {11, 1, 3, 100, 100, 2.5f, 3, 0.1f, 0.25f, 13}, {11, 2, 7, 100, 100, 2.5f, 3, 0.1f, 0.25f, 13},
};

TEST_F(EffectsTest, EachKindAtThirtyStepsASecond) {
  for (const KindCase& c : kKinds30) {
    // Clearing before each case leaves only that call's particles to check.
    Effect_Clear();
    // The colour passes straight through for kinds 1 to 11, unlike the explosion core below.
    Call("effect_create_above", {double(c.kind), 100, 50, double(c.size), 0x00FF00});
    ExpectKind(c, Of(true));
    for (const Particle& p : Of(true)) EXPECT_EQ(p.colour, 0x00FF00);
  }
}

TEST_F(EffectsTest, ExplosionsHaveABurstAndABlackCore) {
  struct Case {
    int32_t size;
    int32_t burstLife[2], coreLife;
    float speed, size0;
  };
  // Size 0, 1 and 2 give burst lives 10 to 15, 12 to 17 and 15 to 20, speeds 2, 4 and 7, and core
  // lives 15, 17 and 20.
  const Case cases[] = {{0, {10, 15}, 15, 2, 0.1f}, {1, {12, 17}, 17, 4, 0.3f}, {2, {15, 20}, 20, 7, 0.4f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    Effect_Clear();
    Call("effect_create_below", {0, 100, 50, double(c.size), 0x0000FF});
    const ParticleArray& made = Of(false);
    // An explosion makes 20 burst particles followed by one core particle of a different type.
    ASSERT_EQ(made.size(), 21u);
    for (size_t i = 0; i < 20; ++i) {
      EXPECT_EQ(made[i].colour, 0x0000FF);
      EXPECT_EQ(made[i].speed, c.speed);
      EXPECT_EQ(made[i].size, c.size0);
      EXPECT_GE(made[i].life, c.burstLife[0]);
      EXPECT_LE(made[i].life, c.burstLife[1]);
      // Burst particles start exactly at the given x, with no scatter.
      EXPECT_EQ(made[i].x, 100);
    }
    EXPECT_EQ(made[20].colour, 0);  // black, whatever was asked for
    EXPECT_EQ(made[20].life, c.coreLife);
    EXPECT_EQ(made[20].speed, 0);
    EXPECT_NE(made[20].type, made[0].type);
    const ParticleType& burst = *ParticleType_Get(made[0].type);
    EXPECT_EQ(burst.alpha[0], 0.6f);
    EXPECT_EQ(burst.alpha[1], 0.3f);
    EXPECT_EQ(burst.alpha[2], 0);
    EXPECT_EQ(ParticleType_Get(made[20].type)->alpha[0], 0.8f);
  }
  // Sizes other than 0 and 2 are medium.
  for (double size : {1.0, 5.0, -1.0}) {
    Effect_Clear();
    Call("effect_create_below", {0, 0, 0, size, 0});
    EXPECT_EQ(Of(false)[0].speed, 4) << size;
  }
}

TEST_F(EffectsTest, FasterRoomsScaleLivesAndSpeeds) {
  struct Case {
    int32_t fps;
    double f;
  };
  // With room speed 60, fps 60 gives a factor of 0.5 and fps 45 gives 30/45.
  for (const Case& rate : {Case{60, 0.5}, Case{45, 30.0 / 45}}) {
    SCOPED_TRACE(rate.fps);
    room_.speed = 60;
    MainLoop().fps = rate.fps;
    // Lives are divided by the factor and rounded to the nearest step. For example, a life of 15
    // at a factor of 0.5 becomes 30.
    auto life = [&](double steps) { return int32_t(std::nearbyint(steps / rate.f)); };

    // A small explosion: lives 10 to 15 and speed 2 at 30 steps a second.
    Effect_Clear();
    Call("effect_create_above", {0, 0, 0, 0, 0});
    for (size_t i = 0; i < 20; ++i) {
      EXPECT_GE(Of(true)[i].life, life(10));
      EXPECT_LE(Of(true)[i].life, life(15));
      EXPECT_FLOAT_EQ(Of(true)[i].speed, float(2 * rate.f));
    }
    EXPECT_EQ(Of(true)[20].life, life(15));
    // The per-step size and speed increments are scaled by the factor as well.
    EXPECT_FLOAT_EQ(ParticleType_Get(Of(true)[0].type)->sizeIncrement, float(0.05 * rate.f));
    EXPECT_FLOAT_EQ(ParticleType_Get(Of(true)[0].type)->speedIncrement, float(-0.1 * rate.f));

    for (KindCase c : kKinds30) {
      c.lifeMin = life(c.lifeMin), c.lifeMax = life(c.lifeMax);
      c.speedMin *= float(rate.f), c.speedMax *= float(rate.f);
      if (c.kind == 3) c.speedMin = float(0.5 * rate.f);
      // For kinds 10 and 11, life is 0.2 or 0.5 of the room height. At a height of 200 that gives
      // the table's 40 and 100, which become 80 and 200 at a factor of 0.5.
      if (c.kind == 10 || c.kind == 11) {  // the room's height, not a table life
        const double part = c.kind == 10 ? 0.2 : 0.5;
        c.lifeMin = c.lifeMax = life(part * room_.height);
      }
      Effect_Clear();
      Call("effect_create_above", {double(c.kind), 0, 0, double(c.size), 0});
      ExpectKind(c, Of(true));
    }
  }
  // At 60 and 60 a small explosion lives 20 to 30 steps and moves 1 pixel a step.
  MainLoop().fps = 60;
  Effect_Clear();
  Call("effect_create_above", {0, 0, 0, 0, 0});
  EXPECT_EQ(Of(true)[0].speed, 1);
  EXPECT_GE(Of(true)[0].life, 20);
  EXPECT_LE(Of(true)[0].life, 30);
}

TEST_F(EffectsTest, ScatteredAndRoomWidePlacements) {
  // Smoke: offsets in [-r, r), whole pixels.
  Random_SetSeed(77);
  // Medium smoke makes 11 particles at whole-pixel offsets in [-15, 15) around (100, 50).
  Call("effect_create_above", {4, 100, 50, 1, 0});
  ASSERT_EQ(Of(true).size(), 11u);
  for (const Particle& p : Of(true)) {
    EXPECT_GE(p.x, 85);
    EXPECT_LT(p.x, 115);
    EXPECT_GE(p.y, 35);
    EXPECT_LT(p.y, 65);
    EXPECT_EQ(p.x, std::floor(p.x));
  }

  // Rain over the whole width from above the room, whatever point was given.
  Effect_Clear();
  // Each large-rain call makes 9 particles and ignores the point given. Forty calls give enough
  // draws to check that x spans [0, 360), the 300-pixel width plus 60, and that y lies in [-30,
  // -10).
  for (int i = 0; i < 40; ++i) Call("effect_create_above", {10, -500, -500, 2, 0});
  float minX = 1e9f, maxX = -1e9f;
  for (const Particle& p : Of(true)) {
    EXPECT_GE(p.y, -30);
    EXPECT_LT(p.y, -10);
    EXPECT_GE(p.x, 0);
    EXPECT_LT(p.x, 360);
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    EXPECT_EQ(p.direction, 260);
  }
  // These bounds check that the particles really spread across the span rather than bunching.
  EXPECT_LT(minX, 60);
  EXPECT_GT(maxX, 300);
  // Snow starts 60 further left.
  Effect_Clear();
  for (int i = 0; i < 40; ++i) Call("effect_create_above", {11, 0, 0, 2, 0});
  for (const Particle& p : Of(true)) {
    // Snow x lies in [-60, 300) and its direction falls between 240 and 300.
    EXPECT_GE(p.x, -60);
    EXPECT_LT(p.x, 300);
    EXPECT_GE(p.direction, 240);
    EXPECT_LE(p.direction, 300);
  }
}

TEST_F(EffectsTest, SmokePlacementDrawsYBeforeX) {
  // With the generator replayed, the first particle lands where the two integer draws put it.
  Random_SetSeed(2024);
  // Replaying the seed shows that small smoke draws y first and then x. Each offset is -5 plus
  // Random_Int(10).
  const int32_t dy = Random_Int(10), dx = Random_Int(10);
  Random_SetSeed(2024);
  Call("effect_create_below", {4, 100, 50, 0, 0});
  EXPECT_EQ(Of(false)[0].x, 100 - 5 + dx);
  EXPECT_EQ(Of(false)[0].y, 50 - 5 + dy);
}

// Both calls share one effect type. The second call, at a factor of 0.5, rewrites its size
// increment from -0.02 to -0.01, and that change also applies to the earlier particle.
TEST_F(EffectsTest, ALaterEffectRetunesTheParticlesOfAnEarlierOne) {
  Call("effect_create_above", {6, 0, 0, 0, 0});
  const int32_t type = Of(true)[0].type;
  EXPECT_FLOAT_EQ(ParticleType_Get(type)->sizeIncrement, -0.02f);
  room_.speed = 60;
  MainLoop().fps = 60;
  Call("effect_create_above", {6, 0, 0, 0, 0});
  EXPECT_EQ(Of(true)[1].type, type);
  EXPECT_FLOAT_EQ(ParticleType_Get(type)->sizeIncrement, -0.01f);
}

}  // namespace
