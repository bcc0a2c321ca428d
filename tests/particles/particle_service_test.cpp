// The particle service, as the action built-ins and the world model call it: it reaches the
// same systems, types and effects as the particle built-ins.
#include "engine/core/seams/particle_services.h"
#include "engine/world/main_loop.h"
#include "engine/world/room.h"
#include "tests/particles/particle_test_support.h"

namespace {

// Drives particle types, systems, emitters and effects through the service interface, then reads
// most results back with the direct particle functions, so a call that reached another store or
// mixed up its arguments would show as a wrong value. The fixture registers the service on top of
// the base set-up and empties its slot before the base tear-down. The single test is one sequence:
// the type set up first feeds the burst and the stream, and later counts depend on the earlier
// steps.
class ParticleServiceTest : public ParticleTest {
 protected:
  void SetUp() override {
    ParticleTest::SetUp();
    Particles_RegisterServices();
  }
  void TearDown() override {
    ParticleServiceSlot().Set(nullptr);
    ParticleTest::TearDown();
  }
};

TEST_F(ParticleServiceTest, ActionCallsMakeAndSetParticles) {
  ParticleServices& service = ParticleService();
  // Created first because its id is needed when the step spawning of the second type is set.
  const int32_t spawned = service.ParticleType_Create();
  const int32_t type = service.ParticleType_Create();
  ASSERT_TRUE(ParticleType_Exists(type));
  service.ParticleType_Shape(type, 4);
  service.ParticleType_Size(type, 0.5f, 0.75f, 0.01f, 0.1f);
  service.ParticleType_Life(type, 5, 9);
  service.ParticleType_Speed(type, 1, 2, 0.5f, 0.25f);
  service.ParticleType_Direction(type, 10, 20, 1, 2);
  service.ParticleType_Gravity(type, 0.3f, 180);
  service.ParticleType_Colour2(type, 0x0000FF, 0xFF0000);
  service.ParticleType_Alpha2(type, 1, 0);
  service.ParticleType_Step(type, 2, spawned);
  service.ParticleType_Death(type, -3, 1);
  // A reference, so the checks after the later colour mix and sprite calls see the new values
  // without another lookup.
  const ParticleType& t = *ParticleType_Get(type);
  EXPECT_EQ(t.shape, 4);
  EXPECT_EQ(t.sizeWiggle, 0.1f);
  EXPECT_EQ(t.lifeMax, 9);
  EXPECT_EQ(t.speedIncrement, 0.5f);
  EXPECT_EQ(t.directionWiggle, 2);
  EXPECT_EQ(t.gravityDirection, 180);
  EXPECT_EQ(t.colourMode, 1);
  // The two-value alpha fills the middle stop with the mean of its ends: (1 + 0) / 2 = 0.5.
  EXPECT_EQ(t.alpha[1], 0.5f);
  EXPECT_EQ(t.stepNumber, 2);
  EXPECT_EQ(t.deathNumber, -3);
  service.ParticleType_ColourMix(type, 1, 2);
  EXPECT_EQ(t.colourMode, 5);
  service.ParticleType_Sprite(type, 3, false, true, false);
  EXPECT_EQ(t.sprite, 3);
  EXPECT_TRUE(t.stretch);

  const int32_t system = service.ParticleSystem_Create();
  ASSERT_TRUE(service.ParticleSystem_Exists(system));
  service.ParticleSystem_Depth(system, 7);
  EXPECT_EQ(service.ParticleSystem_HighestDepth(), 7);
  const int32_t emitter = service.ParticleSystem_EmitterCreate(system);
  service.ParticleSystem_EmitterRegion(system, emitter, 0, 10, 0, 10, 1, 0);
  service.ParticleSystem_EmitterBurst(system, emitter, type, 4);
  EXPECT_EQ(ParticleSystem_ParticlesCount(system), 4);
  service.ParticleSystem_EmitterStream(system, emitter, type, 1);
  service.Particle_UpdateAll();
  // 4 + 8 + 1 = 13. A life of at least 5 outlasts this one update, so no burst particle is
  // removed. Were the stream to run first, its particle would spawn two as well, giving 15.
  EXPECT_EQ(ParticleSystem_ParticlesCount(system), 4 + 4 * 2 + 1);  // step spawns, then the stream
  service.ParticleSystem_ParticlesCreateColour(system, 0, 0, type, 0x00FF00, 2);
  EXPECT_EQ(ParticleSystem_Get(system)->particles.back().colour, 0x00FF00);
  service.ParticleSystem_ParticlesClear(system);
  EXPECT_EQ(ParticleSystem_ParticlesCount(system), 0);
  service.ParticleSystem_EmitterDestroy(system, emitter);
  EXPECT_FALSE(ParticleSystem_EmitterExists(system, emitter));
  service.ParticleSystem_Clear(system);
  // Clearing resets the depth of 7 set above but keeps the system, which exists until it is
  // destroyed.
  EXPECT_EQ(ParticleSystem_Get(system)->depth, 0);
  service.ParticleSystem_Destroy(system);
  EXPECT_FALSE(service.ParticleSystem_Exists(system));

  // Effects, and their clearing at room start.
  CRoom room;
  Room_SetCurrent(&room);
  service.Effect_Create(true, 6, 10, 10, 0, 0xFF);
  EXPECT_EQ(ParticleSystem_ParticlesCount(Effect_System(true)), 1);
  service.Effects_Clear();
  EXPECT_EQ(ParticleSystem_ParticlesCount(Effect_System(true)), 0);
  // The room is a local, so it must stop being the current one before it goes out of scope.
  Room_SetCurrent(nullptr);
}

}  // namespace
