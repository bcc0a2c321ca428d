// The particle objects: each kind's particle type and emitter as the maps use them, a smoke that
// keeps streaming from the point it was made at, particles that advance only while drawn (the red
// fog twice a frame, into a surface of its own) and never touch the alpha of the surface under them, everything freed with
// the instance, and the sparks that emit into a shared system for eleven steps.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/particles/particle_system.h"
#include "engine/particles/particle_type.h"
#include "game_handlers.h"
#include "tests/game/effects_test_support.h"

namespace particle_objects_test {

namespace {

using namespace effects_test;

int32_t Id(GameHarness& h, CInstance* instance, int slot) { return int32_t(Real(h.Var(instance, slot))); }

// A copy of a particle type's settings and of a system's state, taken on the game's thread.
ParticleType TypeOf(GameHarness& h, int32_t id) {
  ParticleType t;
  h.OnGameThread([&] {
    if (const ParticleType* p = ParticleType_Get(id)) t = *p;
  });
  return t;
}
struct SystemState {
  bool exists = false, automaticUpdate = true, automaticDraw = true;
  std::vector<Particle> particles;
  std::vector<ParticleEmitter> emitters;
};
SystemState SystemOf(GameHarness& h, int32_t id) {
  SystemState s;
  h.OnGameThread([&] {
    if (const ParticleSystem* p = ParticleSystem_Get(id)) {
      s.exists = true;
      s.automaticUpdate = p->automaticUpdate, s.automaticDraw = p->automaticDraw;
      s.particles.assign(p->particles.begin(), p->particles.end());
      s.emitters = p->emitters;
    }
  });
  return s;
}

TEST(ParticleObjectsTest, EachKindMakesItsTypeAndItsEmitterAndLeavesTheSystemToTheInstance) {
  struct Case {
    const char* name;
    int object;
    int sprite;  // -1: the shape
    int32_t shape;
    float size[4];
    bool red;
    float alpha[3];
    float speed[4], direction[4], gravity[2], orientation[4];
    bool additive;
    int32_t life[2];
    int32_t perStep;
    bool band;  // the emitter covers the bottom band of the room, else the point
  };
  const Case cases[] = {
      {"median smoke", res::obj_part_smoke_median, -1, 12, {0.1f, 0.5f, 0.01f, 0}, false, {0, 0.1f, 0}, {0, 0.02f, 0, 0},
       {60, 80, -0.1f, 0.21f}, {0.02f, 90}, {0, 359, 1, 0}, false, {1, 200}, 1, false},
      {"transparent median smoke", res::obj_part_smoke_median_transparent, -1, 12, {0.1f, 0.5f, 0.01f, 0}, false,
       {0, 0.05f, 0}, {0, 0.02f, 0, 0}, {60, 80, -0.1f, 0.21f}, {0.02f, 90}, {0, 359, 1, 0}, false, {1, 200}, 1, false},
      // Two alpha stages: the last one is the second.
      {"small smoke", res::obj_part_smoke_small, res::spr_p_smoke, 0, {0.01f, 0.1f, 0, 0}, false, {0, 0.04f, 0.08f},
       {0.001f, 0.005f, 0.01f, 0}, {80, 100, 0.1f, 0.21f}, {0, 270}, {0, 0, 0, 0}, true, {10, 80}, 5, false},
      {"red fog", res::obj_part_red_fog, -1, 12, {1, 3, 0, 0}, true, {0, 0.1f, 0}, {0.05f, 0.5f, 0, 0}, {0, 359, 0, 0},
       {0.02f, 0}, {0, 359, 0, 0}, true, {60, 120}, 5, true},
  };
  GameHarness game;
  const int code = game.Run([&](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));  // 1280 x 750
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      CInstance* smoke = h.Create(c.object, 300, 200);
      ASSERT_TRUE(smoke);
      EXPECT_EQ(Real(h.Var(smoke, var::is_visible)), 1);
      const ParticleType t = TypeOf(h, Id(h, smoke, var::particle));
      EXPECT_EQ(t.sprite, c.sprite);
      if (c.sprite >= 0) {
        EXPECT_FALSE(t.animate);
        EXPECT_FALSE(t.stretch);
        EXPECT_FALSE(t.randomFrame);
      } else {
        EXPECT_EQ(t.shape, c.shape);
      }
      EXPECT_EQ((std::vector<float>{t.sizeMin, t.sizeMax, t.sizeIncrement, t.sizeWiggle}),
                (std::vector<float>(c.size, c.size + 4)));
      EXPECT_EQ(t.xScale, 1);
      EXPECT_EQ(t.yScale, 1);
      EXPECT_EQ(t.colour[0], c.red ? 255 : 0xFFFFFF);
      EXPECT_EQ((std::vector<float>(t.alpha, t.alpha + 3)), (std::vector<float>(c.alpha, c.alpha + 3)));
      EXPECT_EQ((std::vector<float>{t.speedMin, t.speedMax, t.speedIncrement, t.speedWiggle}),
                (std::vector<float>(c.speed, c.speed + 4)));
      EXPECT_EQ((std::vector<float>{t.directionMin, t.directionMax, t.directionIncrement, t.directionWiggle}),
                (std::vector<float>(c.direction, c.direction + 4)));
      EXPECT_EQ((std::vector<float>{t.gravityAmount, t.gravityDirection}), (std::vector<float>(c.gravity, c.gravity + 2)));
      EXPECT_EQ((std::vector<float>{t.orientationMin, t.orientationMax, t.orientationIncrement, t.orientationWiggle}),
                (std::vector<float>(c.orientation, c.orientation + 4)));
      EXPECT_TRUE(t.orientationRelative);
      EXPECT_EQ(t.additive, c.additive);
      EXPECT_EQ(t.lifeMin, c.life[0]);
      EXPECT_EQ(t.lifeMax, c.life[1]);

      const SystemState s = SystemOf(h, Id(h, smoke, var::psystem));
      ASSERT_TRUE(s.exists);
      EXPECT_FALSE(s.automaticUpdate);
      EXPECT_FALSE(s.automaticDraw);
      const int32_t e = Id(h, smoke, var::pemitter);
      ASSERT_GE(e, 0);
      ASSERT_LT(size_t(e), s.emitters.size());
      const ParticleEmitter& em = s.emitters[size_t(e)];
      EXPECT_EQ(em.streamNumber, c.perStep);
      EXPECT_EQ(em.streamType, Id(h, smoke, var::particle));
      EXPECT_EQ(em.shape, kEmitterRectangle);
      EXPECT_EQ(em.distribution, kDistrLinear);
      const std::vector<float> region{em.xMin, em.xMax, em.yMin, em.yMax};
      EXPECT_EQ(region, c.band ? (std::vector<float>{-100, 1380, 704, 800}) : (std::vector<float>{300, 300, 200, 200}));
      Builtin(h, "instance_destroy", {}, smoke);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(ParticleObjectsTest, ParticlesAdvanceOnlyWhileDrawnTheFogTwiceAFrameAndASmokeStaysAtItsPoint) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    // One frame: the small smoke streams 5 particles in its one update, the fog 5 in each of two.
    CInstance* smoke = h.Create(res::obj_part_smoke_small, 500, 300);
    CInstance* fog = h.Create(res::obj_part_red_fog, 0, 0);
    const int32_t smokeSystem = Id(h, smoke, var::psystem), fogSystem = Id(h, fog, var::psystem);
    h.Step();
    EXPECT_EQ(SystemOf(h, smokeSystem).particles.size(), 5u);
    EXPECT_EQ(SystemOf(h, fogSystem).particles.size(), 10u);
    // The fog draws into a surface of its own, at 1 / 5 of the room's width and of a 260-pixel band.
    const GameValue fogSurface = h.Var(fog, var::fog_surface);
    EXPECT_EQ(Real(Builtin(h, "surface_exists", {fogSurface})), 1);
    EXPECT_EQ(Real(Builtin(h, "surface_get_width", {fogSurface})), 256);
    EXPECT_EQ(Real(Builtin(h, "surface_get_height", {fogSurface})), 52);

    // Moved, the smoke still streams from where it was made, and its particles rise from there.
    h.OnGameThread([&] { smoke->x = 900, smoke->y = 100; });
    h.Step(20);
    const SystemState moved = SystemOf(h, smokeSystem);
    ASSERT_FALSE(moved.particles.empty());
    int risen = 0;
    for (const Particle& p : moved.particles) {
      EXPECT_LT(std::fabs(p.x - 500), 5);
      EXPECT_LE(p.y, 300.0f);
      risen += p.y < 300.0f;
    }
    EXPECT_GT(risen, 0) << "the oldest have risen";

    // Hidden: neither advanced nor drawn; shown again, it goes on from where it stopped.
    h.SetVar(smoke, var::is_visible, 0);
    h.SetVar(fog, var::is_visible, 0);
    const SystemState frozen = SystemOf(h, smokeSystem);
    const size_t fogCount = SystemOf(h, fogSystem).particles.size();
    h.Step(10);
    const SystemState still = SystemOf(h, smokeSystem);
    ASSERT_EQ(still.particles.size(), frozen.particles.size());
    for (size_t i = 0; i < still.particles.size(); ++i) {
      EXPECT_EQ(still.particles[i].x, frozen.particles[i].x);
      EXPECT_EQ(still.particles[i].y, frozen.particles[i].y);
      EXPECT_EQ(still.particles[i].age, frozen.particles[i].age);
    }
    EXPECT_EQ(SystemOf(h, fogSystem).particles.size(), fogCount);
    h.SetVar(smoke, var::is_visible, 1);
    h.Step();
    const SystemState resumed = SystemOf(h, smokeSystem);
    ASSERT_FALSE(resumed.particles.empty());
    EXPECT_EQ(resumed.particles[0].age, frozen.particles[0].age + 1);

    // Destroyed: its system and its type are gone with it, and the fog's surface with the fog.
    Builtin(h, "instance_destroy", {}, fog);
    EXPECT_FALSE(SystemOf(h, fogSystem).exists);
    EXPECT_EQ(Real(Builtin(h, "surface_exists", {fogSurface})), 0);
    const int32_t type = Id(h, smoke, var::particle);
    Builtin(h, "instance_destroy", {}, smoke);
    EXPECT_FALSE(SystemOf(h, smokeSystem).exists);
    bool typeLeft = true;
    h.OnGameThread([&] { typeLeft = ParticleType_Exists(type); });
    EXPECT_FALSE(typeLeft);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(ParticleObjectsTest, DrawingTheParticlesLeavesTheAlphaOfTheTargetUnchanged) {
  // The room's own frames stay undrawn: the particles are drawn by the test, into its surface.
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    CInstance* fog = h.Create(res::obj_part_red_fog, 0, 0);
    CInstance* smoke = h.Create(res::obj_part_smoke_small, 640, 720);
    h.Step(30);
    h.DrawFramesFromNow();
    // Drawn once more into a surface of the room's size whose alpha is 0.25 everywhere.
    const GameValue surface = Builtin(h, "surface_create", {1280, 750});
    int changed = 0, kept = 0, samples = 0;
    h.OnGameThread([&] {
      BuiltinHere("surface_set_target", {surface});
      BuiltinHere("draw_clear_alpha", {0, 0.25});
      Object_obj_part_red_fog_Draw_72(fog, fog);
      Object_obj_particles_Draw_0(smoke, smoke);
      BuiltinHere("surface_reset_target");
      for (int y = 690; y < 750; y += 2)
        for (int x = 0; x < 1280; x += 4) {
          const uint32_t p = uint32_t(Real(BuiltinHere("surface_getpixel_ext", {surface, x, y})));
          ++samples;
          changed += (p & 0xFFFFFF) != 0;
          kept += std::abs(int(p >> 24) - 64) <= 1;
        }
    });
    EXPECT_GT(changed, 0) << "the particles were drawn";
    EXPECT_EQ(kept, samples) << "and no pixel's alpha changed";
    Builtin(h, "surface_free", {surface});
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(ParticleObjectsTest, ASparkEmitsIntoTheSharedSystemForElevenStepsAndWithoutOneEndsAtOnce) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    // No shared system: nothing to emit into, and the spark ends in its first step.
    CInstance* lone = h.Create(res::obj_spark, 400, 400);
    const double loneId = lone->id;
    h.Call(res::init_spark_part, {0}, lone);
    h.Step();
    EXPECT_FALSE(Exists(h, loneId));

    CInstance* parts = h.Create(res::obj_parts, 0, 0);
    const int32_t system = Id(h, parts, var::ps);
    float depth = 0;
    h.OnGameThread([&] { depth = ParticleSystem_Get(system)->depth; });
    EXPECT_EQ(depth, -5);
    CInstance* spark = h.Create(res::obj_spark, 400, 400);
    const double sparkId = spark->id;
    h.Call(res::init_spark_part, {90}, spark);
    const ParticleType t = TypeOf(h, Id(h, spark, var::my_pt));
    EXPECT_EQ(t.shape, 9);
    EXPECT_EQ(t.colour[0], 65535);
    EXPECT_EQ((std::vector<float>{t.directionMin, t.directionMax}), (std::vector<float>{75, 105}));
    EXPECT_EQ((std::vector<int32_t>{t.lifeMin, t.lifeMax}), (std::vector<int32_t>{2, 3}));
    // Watched without the engine's update, which would age the sparks away: each step adds one
    // particle within 2 pixels of the spark.
    h.OnGameThread([&] { ParticleSystem_AutomaticUpdate(system, false); });
    int steps = 0;
    while (steps < 20 && Exists(h, sparkId)) {
      h.Step();
      ++steps;
    }
    EXPECT_EQ(steps, 11);
    const SystemState s = SystemOf(h, system);
    EXPECT_EQ(s.particles.size(), 11u);
    for (const Particle& p : s.particles) {
      EXPECT_LE(std::fabs(p.x - 400), 2);
      EXPECT_LE(std::fabs(p.y - 400), 2);
    }

    // The blood mist's type, on another instance.
    h.Call(res::init_blood_part, {180}, parts);
    const ParticleType b = TypeOf(h, Id(h, parts, var::my_pt));
    EXPECT_EQ(b.sprite, res::spr_eritrocite);
    EXPECT_TRUE(b.randomFrame);
    EXPECT_EQ((std::vector<float>{b.directionMin, b.directionMax, b.directionWiggle}), (std::vector<float>{175, 185, 5}));
    EXPECT_EQ((std::vector<float>{b.speedMin, b.speedMax, b.speedIncrement}), (std::vector<float>{8, 10, -0.03f}));

    // The shared system goes when the room ends.
    ASSERT_TRUE(h.GotoRoom(res::room_intro));
    EXPECT_FALSE(SystemOf(h, system).exists);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace particle_objects_test
