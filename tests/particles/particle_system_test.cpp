// Particle systems: creation against the generator drawn in the stated order, bursts and region
// shapes, the order of an update (life, spawning, motion, appearance, streams), emitters, the
// console messages and the depth queries.
#include <cmath>
#include <functional>

#include "engine/core/console.h"
#include "tests/particles/particle_test_support.h"

namespace {

using ParticleSystemTest = ParticleTest;

const ParticleArray& Particles(int32_t system) { return ParticleSystem_Get(system)->particles; }

// Each value creation draws is replayed from the same seed and compared exactly, so any change to
// the order of the draws fails here.
TEST_F(ParticleSystemTest, ANewParticleDrawsItsValuesInOrder) {
  const int32_t type = ParticleType_Create();
  ParticleType_Speed(type, 1, 3, 0, 0);
  ParticleType_Direction(type, 10, 20, 0, 0);
  ParticleType_Orientation(type, 0, 90, 0, 0, false);
  ParticleType_Life(type, 20, 40);
  ParticleType_ColourRGB(type, 0, 255, 0, 255, 0, 255);
  ParticleType_Alpha3(type, 0.7f, 0.2f, 0.1f);
  ParticleType_Size(type, 0.5f, 1.5f, 0, 0);
  ParticleType_Sprite(type, 4, true, false, true);
  const int32_t system = ParticleSystem_Create();

  // Seeds the generator, then takes the draws in the order creation is expected to take them:
  // speed, direction, orientation, life, red, green, blue, size, frame offset, seed.
  Random_SetSeed(4242);
  // One real draw with bound 1, the source of every range value below.
  auto R = [] { return float(Random_Real(1)); };
  // A range is its minimum plus the span times one draw: a draw of 0.5 gives 1 + 2 × 0.5 = 2.
  const float speed = 1 + 2 * R();
  const float direction = 10 + 10 * R();
  const float orientation = 90 * R();
  // Life is truncated to an integer: a draw of 0.99 gives 39.8, stored as 39.
  const int32_t life = int32_t(20 + 20 * R());
  // Each byte is masked to 0..255 after truncation.
  const int red = int(255 * R()) & 0xFF, green = int(255 * R()) & 0xFF, blue = int(255 * R()) & 0xFF;
  const float size = 0.5f + 1.0f * R();
  // The frame offset is drawn only because the last flag of the sprite call above is true.
  const int32_t frame = Random_Int(10000);
  const int32_t seed = Random_Int(100000);

  // Reseeding makes creation consume the same stream the replay just used.
  Random_SetSeed(4242);
  ParticleSystem_ParticlesCreate(system, 12.5f, -3, type, 1);
  ASSERT_EQ(Particles(system).size(), 1u);
  const Particle& p = Particles(system)[0];
  EXPECT_TRUE(p.alive);
  EXPECT_EQ(p.type, type);
  // A new particle's previous position equals its starting position.
  EXPECT_EQ(p.x, 12.5f);
  EXPECT_EQ(p.y, -3);
  EXPECT_EQ(p.xPrevious, 12.5f);
  EXPECT_EQ(p.yPrevious, -3);
  EXPECT_EQ(p.speed, speed);
  EXPECT_EQ(p.direction, direction);
  EXPECT_EQ(p.orientation, orientation);
  EXPECT_EQ(p.life, life);
  EXPECT_EQ(p.age, 0);
  // Red is the low byte, then green, then blue: bytes 1, 2, 3 give 1 + 512 + 196608.
  EXPECT_EQ(p.colour, red + green * 256 + blue * 65536);
  // Alpha starts at the first of the three alpha values, so no draw is taken for it.
  EXPECT_EQ(p.alpha, 0.7f);
  EXPECT_EQ(p.size, size);
  EXPECT_EQ(p.frameOffset, frame);
  EXPECT_EQ(p.seed, seed);

  // Without a random start frame the offset is 0 and takes no draw.
  ParticleType_Sprite(type, 4, true, false, false);
  Random_SetSeed(17);
  // Skips the eight range draws, so the particle seed is the ninth draw.
  for (int i = 0; i < 8; ++i) R();  // speed, direction, orientation, life, red, green, blue, size
  const int32_t seedOnly = Random_Int(100000);
  Random_SetSeed(17);
  ParticleSystem_ParticlesCreate(system, 0, 0, type, 1);
  EXPECT_EQ(Particles(system)[1].frameOffset, 0);
  EXPECT_EQ(Particles(system)[1].seed, seedOnly);

  // The colour variant sets the colour after everything was drawn.
  ParticleSystem_ParticlesCreateColour(system, 0, 0, type, 0x00FF00, 3);
  // Two earlier particles plus the three just made.
  ASSERT_EQ(Particles(system).size(), 5u);
  for (size_t i = 2; i < 5; ++i) EXPECT_EQ(Particles(system)[i].colour, 0x00FF00);
}

TEST_F(ParticleSystemTest, CountsAndShortLives) {
  const int32_t type = ParticleType_Create();
  ParticleType_Life(type, 1, 1);
  const int32_t system = ParticleSystem_Create();
  ParticleSystem_ParticlesCreate(system, 0, 0, type, 3);
  EXPECT_EQ(Real("part_particles_count", {double(system)}), 3);
  Call("part_particles_create", {double(system), 0, 0, double(type), 10});
  EXPECT_EQ(Real("part_particles_count", {double(system)}), 13);
  // Counts of zero or below make nothing.
  Call("part_particles_create", {double(system), 0, 0, double(type), 0});
  Call("part_particles_create", {double(system), 0, 0, double(type), -5});
  EXPECT_EQ(Real("part_particles_count", {double(system)}), 13);
  // A life of 1 means a single update ages every particle to its life and removes it.
  Call("part_system_update", {double(system)});
  EXPECT_EQ(Real("part_particles_count", {double(system)}), 0);
  // A system id that does not exist counts as 0 particles.
  EXPECT_EQ(Real("part_particles_count", {99}), 0);

  ParticleSystem_ParticlesCreate(system, 0, 0, type, 150);
  // Clearing releases the storage, not only the contents.
  EXPECT_GE(Particles(system).capacity(), 150u);
  Call("part_particles_clear", {double(system)});
  EXPECT_EQ(Particles(system).size(), 0u);
  EXPECT_EQ(Particles(system).capacity(), 0u);
}

TEST_F(ParticleSystemTest, ConsoleMessagesForMissingSystemsAndTypes) {
  const int32_t system = ParticleSystem_Create();
  const int32_t type = ParticleType_Create();
  // System 7 was never created.
  EXPECT_EQ(Captured([&] { ParticleSystem_ParticlesCreate(7, 0, 0, type, 1); }),
            "part_particles_create :: particle system does not exist!");
  // The colour variant reports under the plain create name.
  EXPECT_EQ(Captured([&] { ParticleSystem_ParticlesCreateColour(system, 0, 0, 5, 0, 1); }),
            "part_particles_create :: particle type does not exist!");
  EXPECT_EQ(Captured([&] { Call("part_emitter_stream", {3, 0, double(type), 1}); }),
            "part_emitter_stream :: particle system does not exist!");
  // The rest stay silent.
  EXPECT_EQ(Captured([&] {
              // A missing system, emitter 0 that was never created, emitter 4 and an update of a
              // missing system all pass without a line.
              ParticleSystem_EmitterBurst(7, 0, type, 1);
              ParticleSystem_EmitterBurst(system, 0, type, 1);
              ParticleSystem_EmitterStream(system, 4, type, 1);
              ParticleSystem_Update(7);
            }),
            "");
  EXPECT_EQ(ParticleSystem_ParticlesCount(system), 0);
}

TEST_F(ParticleSystemTest, SystemSettingsAndClear) {
  // The first id is kept so that after its destruction the next create is seen to reuse the freed
  // slot.
  const double s = Real("part_system_create", {});
  EXPECT_EQ(Real("part_system_create", {}), 1);
  Call("part_system_destroy", {s});
  EXPECT_EQ(Real("part_system_exists", {s}), 0);
  EXPECT_EQ(Real("part_system_create", {}), s);
  const int32_t type = ParticleType_Create();
  Call("part_system_depth", {s, -40});
  Call("part_system_position", {s, 10, 20});
  Call("part_system_draw_order", {s, 0});
  Call("part_system_automatic_update", {s, 0});
  // 0.2 reads as false for a flag.
  Call("part_system_automatic_draw", {s, 0.2});
  Call("part_emitter_create", {s});
  Call("part_particles_create", {s, 0, 0, double(type), 4});
  const ParticleSystem& sys = *ParticleSystem_Get(int32_t(s));
  EXPECT_EQ(sys.depth, -40);
  EXPECT_EQ(sys.x, 10);
  EXPECT_EQ(sys.y, 20);
  EXPECT_FALSE(sys.oldToNew || sys.automaticUpdate || sys.automaticDraw);

  // Automatic update off: the step leaves it alone, an explicit update does not.
  ParticleSystem_UpdateAll();
  EXPECT_EQ(sys.particles[0].age, 0);
  Call("part_system_update", {s});
  EXPECT_EQ(sys.particles[0].age, 1);

  // Clearing restores depth, position and the three flags to their defaults and empties both
  // particles and emitters.
  Call("part_system_clear", {s});
  EXPECT_EQ(sys.depth, 0);
  EXPECT_EQ(sys.x, 0);
  EXPECT_EQ(sys.y, 0);
  EXPECT_TRUE(sys.oldToNew && sys.automaticUpdate && sys.automaticDraw);
  EXPECT_TRUE(sys.particles.empty());
  EXPECT_TRUE(sys.emitters.empty());
}

TEST_F(ParticleSystemTest, EmittersReuseSlotsAndIgnoreInactiveOnes) {
  const double s = ParticleSystem_Create();
  // A missing system gives -1 instead of an emitter id.
  EXPECT_EQ(Real("part_emitter_create", {99}), -1);
  EXPECT_EQ(Real("part_emitter_create", {s}), 0);
  EXPECT_EQ(Real("part_emitter_create", {s}), 1);
  EXPECT_EQ(Real("part_emitter_create", {s}), 2);
  Call("part_emitter_destroy", {s, 1});
  EXPECT_EQ(Real("part_emitter_exists", {s, 1}), 0);
  EXPECT_EQ(Real("part_emitter_exists", {s, 2}), 1);
  // Ids past the end and negative ids do not exist.
  EXPECT_EQ(Real("part_emitter_exists", {s, 3}), 0);
  EXPECT_EQ(Real("part_emitter_exists", {s, -1}), 0);

  // An inactive emitter takes a stream but neither a region nor a burst.
  const int32_t type = ParticleType_Create();
  // Emitter 1 is destroyed: its stream number is still stored, while the region and the burst are
  // ignored.
  Call("part_emitter_stream", {s, 1, double(type), 5});
  Call("part_emitter_region", {s, 1, 1, 2, 3, 4, 1, 1});
  Call("part_emitter_burst", {s, 1, double(type), 5});
  const ParticleSystem& sys = *ParticleSystem_Get(int32_t(s));
  EXPECT_EQ(sys.emitters[1].streamNumber, 5);
  EXPECT_EQ(sys.emitters[1].xMax, 0);
  EXPECT_EQ(sys.particles.size(), 0u);
  // An update does not stream from an inactive emitter.
  ParticleSystem_Update(int32_t(s));
  EXPECT_EQ(sys.particles.size(), 0u);

  // Create takes the first inactive slot and resets its fields, so the stored stream of 5 is gone.
  EXPECT_EQ(Real("part_emitter_create", {s}), 1);  // the first inactive slot, cleared
  EXPECT_EQ(sys.emitters[1].streamNumber, 0);
  Call("part_emitter_region", {s, 1, 1, 2, 3, 4, 2, 1});
  Call("part_emitter_stream", {s, 1, double(type), 3});
  EXPECT_EQ(sys.emitters[1].shape, 2);
  // Clearing resets stream, shape and region but leaves the emitter active.
  Call("part_emitter_clear", {s, 1});
  EXPECT_EQ(sys.emitters[1].streamNumber, 0);
  EXPECT_EQ(sys.emitters[1].shape, 0);
  EXPECT_EQ(sys.emitters[1].xMax, 0);
  EXPECT_TRUE(sys.emitters[1].active);

  // Destroying all emitters empties the list, so ids start again at 0.
  Call("part_emitter_destroy_all", {s});
  EXPECT_TRUE(sys.emitters.empty());
  EXPECT_EQ(Real("part_emitter_create", {s}), 0);
}

// Bursts of n particles over a region; returns their positions.
std::vector<std::pair<float, float>> Burst(int32_t shape, int32_t distribution, int n, float x0 = 0, float x1 = 100,
                                           float y0 = 0, float y1 = 100) {
  // Resetting the module here gives each burst a fresh type, system and emitter; the generator is
  // not reset.
  Particles_Init();
  const int32_t type = ParticleType_Create();
  const int32_t system = ParticleSystem_Create();
  const int32_t emitter = ParticleSystem_EmitterCreate(system);
  ParticleSystem_EmitterRegion(system, emitter, x0, x1, y0, y1, shape, distribution);
  ParticleSystem_EmitterBurst(system, emitter, type, n);
  std::vector<std::pair<float, float>> out;
  for (const Particle& p : Particles(system)) out.emplace_back(p.x, p.y);
  return out;
}

TEST_F(ParticleSystemTest, RegionShapesHoldTheirPoints) {
  for (int distribution = 0; distribution < 3; ++distribution) {
    SCOPED_TRACE(distribution);
    const auto ellipse = Burst(1, distribution, 2000, 0, 200, 0, 100);
    ASSERT_EQ(ellipse.size(), 2000u);
    for (auto [x, y] : ellipse) {
      // Maps the box onto a unit square centred at 0, so the ellipse becomes a circle of radius
      // 0.5: (200, 50) gives u = 0.5, v = 0 and 0.25, on the edge.
      const float u = x / 200 - 0.5f, v = y / 100 - 0.5f;
      ASSERT_LE(u * u + v * v, 0.25f + 1e-5f) << x << "," << y;
    }
    // The diamond centred at (50, 50) holds points whose distances along x and y add up to at most
    // 50.
    for (auto [x, y] : Burst(2, distribution, 2000)) ASSERT_LE(std::fabs(x - 50) + std::fabs(y - 50), 50.001f);
    // The line runs from (x min, y min) to (x max, y max).
    for (auto [x, y] : Burst(3, distribution, 500, 10, 30, 100, 140)) ASSERT_NEAR(y - 100, 2 * (x - 10), 1e-3);
    for (auto [x, y] : Burst(0, distribution, 500, 10, 30, 100, 140)) {
      ASSERT_TRUE(x >= 10 && x <= 30 && y >= 100 && y <= 140);
    }
  }
}

TEST_F(ParticleSystemTest, InverseGaussianRectanglesFillTheEdgesNotOnlyTheCorners) {
  int corners = 0, edges = 0, middle = 0;
  for (auto [x, y] : Burst(0, 2, 20000)) {
    // Counts points within 10 of an x edge, a y edge, or both; both means a corner.
    const bool nearX = x < 10 || x > 90, nearY = y < 10 || y > 90;
    if (nearX && nearY) ++corners;
    else if (nearX || nearY) ++edges;
    if (x > 40 && x < 60 && y > 40 && y < 60) ++middle;
  }
  // One coordinate of each point is uniform: points crowd along the whole edges.
  EXPECT_GT(edges, 2 * corners);
  EXPECT_GT(edges, 10 * middle);
}

// A negative count n makes one particle with a chance instead of |n| particles.
TEST_F(ParticleSystemTest, NegativeBurstsEmitOneWithChance) {
  const int32_t type = ParticleType_Create();
  const int32_t system = ParticleSystem_Create();
  const int32_t emitter = ParticleSystem_EmitterCreate(system);
  int emitted = 0;
  for (int call = 0; call < 4000; ++call) {
    const size_t before = Particles(system).size();
    ParticleSystem_EmitterBurst(system, emitter, type, -4);
    const size_t made = Particles(system).size() - before;
    ASSERT_LE(made, 1u);
    emitted += int(made);
  }
  // 4000 calls with -4 giving about 1000 particles means a chance of about one in four.
  EXPECT_NEAR(emitted, 1000, 100);
  // Counts past the integers arrive as the most negative one: a chance, never an overflow.
  const size_t before = Particles(system).size();
  // -1e12 and INT32_MIN give at most one particle each.
  Call("part_emitter_burst", {double(system), double(emitter), double(type), -1e12});
  ParticleSystem_EmitterBurst(system, emitter, type, INT32_MIN);
  EXPECT_LE(Particles(system).size() - before, 2u);
}

TEST_F(ParticleSystemTest, RequestsPastTheSystemLimitOrTheMemoryAreRefusedWithALine) {
  const int32_t type = ParticleType_Create();
  ParticleType_Life(type, 1000, 1000);
  const int32_t system = ParticleSystem_Create();
  const int32_t emitter = ParticleSystem_EmitterCreate(system);
  ParticleSystem_EmitterRegion(system, emitter, 0, 10, 0, 10, kEmitterRectangle, kDistrLinear);
  // The 100 particles live 1000 steps, so they outlast every update below and count toward the
  // limit.
  ParticleSystem_ParticlesCreate(system, 0, 0, type, 100);
  const double s = system, e = emitter, t = type;
  // Each request: what it asks for, the allocation limit the test puts in place (0: none), the
  // console line and how many particles the system holds after it.
  struct Case {
    // The limit applies to the total: 100 present plus 4194205 is one over 4194304, while 4194204
    // brings the total to exactly the limit, so only the allocation cap refuses that one.
    std::function<void()> request;
    size_t allocationLimit;
    const char* line;
    size_t count;
  } cases[] = {
      {[&] { Call("part_emitter_burst", {s, e, t, 2e9}); }, 0,
       "part_emitter_burst :: 2000000000 particles refused: a system holds at most 4194304\n", 100},
      {[&] { Call("part_particles_create", {s, 0, 0, t, 4194205}); }, 0,
       "part_particles_create :: 4194205 particles refused: a system holds at most 4194304\n", 100},
      {[&] { Call("part_particles_create_color", {s, 0, 0, t, 0xFF, 5e6}); }, 0,
       "part_particles_create :: 5000000 particles refused: a system holds at most 4194304\n", 100},
      // A stream asks again every update: each time refused, the particles already there live on.
      {[&] {
         // A stream of 5000000 is refused on the update, reported under the burst name; setting it
         // back to 0 keeps the later cases from streaming.
         ParticleSystem_EmitterStream(system, emitter, type, 5000000);
         ParticleSystem_Update(system);
         ParticleSystem_EmitterStream(system, emitter, type, 0);
       },
       0, "part_emitter_burst :: 5000000 particles refused: a system holds at most 4194304\n", 100},
      {[&] { Call("part_particles_create", {s, 0, 0, t, 4194204}); }, 64 * 1024,
       "part_particles_create :: no memory for 4194204 particles\n", 100},
      {[&] { Call("part_emitter_burst", {s, e, t, 100000}); }, 64 * 1024,
       "part_emitter_burst :: no memory for 100000 particles\n", 100},
      {[&] { Call("part_emitter_burst", {s, e, t, 1000}); }, 0, "", 1100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The cap is set only while the request runs and reset before the count is checked, so it
    // never reaches the next case.
    RefusableAllocator_TestLimit() = c.allocationLimit;
    EXPECT_EQ(Captured(c.request), c.line);
    RefusableAllocator_TestLimit() = 0;
    // The last case shows a request within both limits still succeeds: 100 + 1000 = 1100.
    EXPECT_EQ(Particles(system).size(), c.count);
  }
}

TEST_F(ParticleSystemTest, DeathParticlesAreBornWhereTheirParentDiedAndLiveInTheSamePass) {
  const int32_t parent = ParticleType_Create(), child = ParticleType_Create(), grandchild = ParticleType_Create();
  ParticleType_Life(parent, 2, 2);
  // Direction defaults to 0, so the particle moves along +x.
  ParticleType_Speed(parent, 5, 5, 0, 0);  // moves right 5 a step
  ParticleType_Death(parent, 3, child);
  ParticleType_Life(child, 1, 1);  // dies in the pass it is born in...
  ParticleType_Death(child, 1, grandchild);
  ParticleType_Life(grandchild, 10, 10);
  const int32_t system = ParticleSystem_Create();
  ParticleSystem_ParticlesCreate(system, 0, 0, parent, 1);

  ParticleSystem_Update(system);
  ASSERT_EQ(Particles(system).size(), 1u);
  EXPECT_EQ(Particles(system)[0].x, 5);
  // The parent reaches its life of 2 and makes three children at x 5; each child dies in the same
  // pass and leaves one grandchild, so only three grandchildren remain.
  ParticleSystem_Update(system);
  // ...and its own death particle is aged once by the same pass, then moves.
  ASSERT_EQ(Particles(system).size(), 3u);
  for (const Particle& p : Particles(system)) {
    EXPECT_EQ(p.type, grandchild);
    EXPECT_EQ(p.age, 1);
    // Each grandchild was aged and moved once in that pass, so its previous position is the birth
    // place.
    EXPECT_EQ(p.xPrevious, 5);  // the parent's last position
  }
}

TEST_F(ParticleSystemTest, StepSpawningAndItsErrors) {
  const int32_t parent = ParticleType_Create(), child = ParticleType_Create();
  ParticleType_Step(parent, 2, child);
  ParticleType_Life(child, 5, 5);
  const int32_t system = ParticleSystem_Create();
  ParticleSystem_ParticlesCreate(system, 0, 0, parent, 1);
  // A step number of 2 adds two children per update: 1 + 2 = 3 particles.
  ParticleSystem_Update(system);
  EXPECT_EQ(Particles(system).size(), 3u);
  // The children were visited by the pass that made them.
  EXPECT_EQ(Particles(system)[1].age, 1);

  // A type spawning its own kind is an error each time, and nothing is made.
  Particles_Init();
  const int32_t self = ParticleType_Create();
  ParticleType_Step(self, 1, self);
  const int32_t s2 = ParticleSystem_Create();
  ParticleSystem_ParticlesCreate(s2, 0, 0, self, 2);
  const std::string out = Captured([&] { ParticleSystem_Update(s2); });
  // Both self-spawning particles are still there and nothing was added.
  EXPECT_EQ(Particles(s2).size(), 2u);
  EXPECT_TRUE(ErrorSeen);
  ASSERT_NE(LastErrorText, nullptr);
  EXPECT_NE(std::string(LastErrorText->text).find("Error: a particle cannot spawn another of the same type"),
            std::string::npos);
  size_t reports = 0;
  // Counts each "ERROR!!!" in the output by searching again one past the last match: one per
  // particle.
  for (size_t at = out.find("ERROR!!!"); at != std::string::npos; at = out.find("ERROR!!!", at + 1)) ++reports;
  EXPECT_EQ(reports, 2u);
}

TEST_F(ParticleSystemTest, ASpawningCycleStopsAtTheBound) {
  // Two types with lives of 1 that spawn each other on death never run out in one pass.
  const int32_t a = ParticleType_Create(), b = ParticleType_Create();
  ParticleType_Life(a, 1, 1);
  ParticleType_Life(b, 1, 1);
  ParticleType_Death(a, 1, b);
  ParticleType_Death(b, 1, a);
  const int32_t system = ParticleSystem_Create();
  ParticleSystem_ParticlesCreate(system, 0, 0, a, 1);
  const std::string out = Captured([&] { ParticleSystem_Update(system); });
  // The cycle is cut once the count reaches 1000000 in a pass, with one line for that pass.
  EXPECT_EQ(out, "part_system_update :: particles stopped spawning after 1000000 in one update\n");
  // The pass that stops the cycle leaves no particle.
  EXPECT_TRUE(Particles(system).empty());
  // The next pass has its own bound and its own message.
  ParticleSystem_ParticlesCreate(system, 0, 0, a, 1);
  // The count starts again in every update, so the same line appears again.
  EXPECT_EQ(Captured([&] { ParticleSystem_Update(system); }), out);
}

TEST_F(ParticleSystemTest, MotionIncrementsGravityAndTheDirectionRule) {
  const int32_t type = ParticleType_Create();
  const int32_t system = ParticleSystem_Create();
  struct Case {
    float speed, direction, speedIncrement, directionIncrement, gravity, gravityDirection;
    float speedAfter, directionAfter, dx, dy;
  };
  const float h = std::sqrt(2.0f);
  // Direction is in degrees with y growing downward, so 90 moves up; increments apply before the
  // move, and gravity adds amount × (cos, −sin) of its direction to the velocity, from which speed
  // and direction are recomputed: (1, 0) plus (0, 1) gives √2 at 315.
  const Case cases[] = {
      {2, 0, 0, 0, 0, 270, 2, 0, 2, 0},                     // right
      {2, 90, 1, 0, 0, 270, 3, 90, 0, -3},                  // up, faster
      {1, 0, -3, 0, 0, 270, 0, 0, 0, 0},                    // never below 0
      {0, 45, 0, 0, 1, 270, 1, 270, 0, 1},                  // gravity alone: straight down
      {1, 0, 0, 0, 1, 270, h, 315, 1, 1},                   // right and down
      {1, 180, 0, 0, 1, 90, h, 135, -1, -1},                // left and up
      {1, 180, 0, 0, -1, 180, 0, 180, 0, 0},                // cancelled exactly: the direction stays
      {1, 350, 0, 20, 0, 270, 1, 370, 0.98481f, -0.17365f}, // increments are not wrapped...
      {1, 350, 0, 20, 0.5f, 10, 1.5f, 10, 1.47721f, -0.26047f},  // ...but the gravity rule wraps
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.speed << " " << c.direction << " g " << c.gravity);
    ParticleType_Speed(type, c.speed, c.speed, c.speedIncrement, 0);
    ParticleType_Direction(type, c.direction, c.direction, c.directionIncrement, 0);
    ParticleType_Gravity(type, c.gravity, c.gravityDirection);
    // Clearing first keeps the new particle at index 0.
    ParticleSystem_ParticlesClear(system);
    ParticleSystem_ParticlesCreate(system, 10, 10, type, 1);
    ParticleSystem_Update(system);
    const Particle& p = Particles(system)[0];
    EXPECT_NEAR(p.speed, c.speedAfter, 1e-4);
    EXPECT_NEAR(p.direction, c.directionAfter, 1e-3);
    EXPECT_NEAR(p.x - 10, c.dx, 1e-4);
    EXPECT_NEAR(p.y - 10, c.dy, 1e-4);
    // The previous position is the one before this update's move.
    EXPECT_EQ(p.xPrevious, 10);
    EXPECT_EQ(p.yPrevious, 10);
  }
}

TEST_F(ParticleSystemTest, WobblesFollowTheTriangleWaveByAgeAndSeed) {
  // W(k, q) for q = 4: -1 at 0, 0 at 4, 1 at 8, 0 at 12, back towards -1.
  const std::pair<int, float> wave[] = {{0, -1}, {2, -0.5f}, {4, 0}, {8, 1}, {10, 0.5f}, {12, 0}, {15, -0.75f}};
  for (auto [k, w] : wave) EXPECT_EQ(Particle_Wobble(k, 4), w) << k;

  const int32_t type = ParticleType_Create();
  // The last arguments are the wiggles: 1 for speed, 30 for direction.
  ParticleType_Speed(type, 2, 2, 0, 1);
  ParticleType_Direction(type, 0, 0, 0, 30);
  const int32_t system = ParticleSystem_Create();
  ParticleSystem_ParticlesCreate(system, 0, 0, type, 1);
  Particle& p = ParticleSystem_Get(system)->particles[0];
  // A fixed seed fixes the wobble phases.
  p.seed = 7;
  ParticleSystem_Update(system);
  // Age 1: direction phase (1 + 21) mod 24 = 22, speed phase (1 + 28) mod 20 = 9.
  const float direction = 30 * Particle_Wobble(22, 6), speed = 2 + Particle_Wobble(9, 5);
  const float r = 3.14159265358979f / 180.0f;
  EXPECT_NEAR(p.x, std::cos(direction * r) * speed, 1e-5);
  EXPECT_NEAR(p.y, -std::sin(direction * r) * speed, 1e-5);
  // The wobble is not stored.
  EXPECT_EQ(p.speed, 2);
  EXPECT_EQ(p.direction, 0);
}

TEST_F(ParticleSystemTest, AppearanceFollowsTheAgeAndAChangedType) {
  const int32_t type = ParticleType_Create();
  ParticleType_Life(type, 10, 10);
  ParticleType_Size(type, 1, 1, -0.4f, 0);
  ParticleType_Colour2(type, 0x000000, 0xFFFFFF);
  ParticleType_Alpha2(type, 1, 0);
  const int32_t system = ParticleSystem_Create();
  // Two-colour mode recomputes the colour on each update, so the blue given at creation is lost
  // after one.
  ParticleSystem_ParticlesCreateColour(system, 0, 0, type, 0x0000FF, 1);
  EXPECT_EQ(Particles(system)[0].colour, 0x0000FF);
  ParticleSystem_Update(system);
  const Particle& p = Particles(system)[0];
  // 0.1 of 0xFF per byte, stored as 0x1A.
  EXPECT_EQ(p.colour, 0x1A1A1A);  // recomputed from the type: 0.1 of the way
  EXPECT_NEAR(p.alpha, 0.9f, 1e-6);
  // Size 1 with an increment of -0.4 per update gives 0.6.
  EXPECT_NEAR(p.size, 0.6f, 1e-6);
  ParticleSystem_Update(system);
  ParticleSystem_Update(system);
  // 0.6 − 0.4 gives 0.2, then -0.2, which is held at 0.
  EXPECT_EQ(p.size, 0);  // never below 0

  // A destroyed type's particles keep ageing but stand still and keep their looks.
  ParticleType_Speed(type, 1, 1, 0, 0);
  ParticleType_Destroy(type);
  const Particle before = p;
  ParticleSystem_Update(system);
  EXPECT_EQ(p.age, before.age + 1);
  EXPECT_EQ(p.x, before.x);
  EXPECT_EQ(p.colour, before.colour);
  EXPECT_EQ(p.alpha, before.alpha);
}

TEST_F(ParticleSystemTest, StreamsEmitLastSoNewParticlesWaitAtTheirBirthPlace) {
  const int32_t type = ParticleType_Create();
  ParticleType_Speed(type, 3, 3, 0, 0);
  const int32_t system = ParticleSystem_Create();
  const int32_t emitter = ParticleSystem_EmitterCreate(system);
  // A region of a single point, (40, 50).
  ParticleSystem_EmitterRegion(system, emitter, 40, 40, 50, 50, 0, 0);
  ParticleSystem_EmitterStream(system, emitter, type, 2);
  // Streaming comes after motion in an update, so new particles start unaged at their birth point.
  ParticleSystem_Update(system);
  ASSERT_EQ(Particles(system).size(), 2u);
  for (const Particle& p : Particles(system)) {
    EXPECT_EQ(p.age, 0);
    EXPECT_EQ(p.x, 40);
  }
  ParticleSystem_Update(system);
  ASSERT_EQ(Particles(system).size(), 4u);
  // Index 0 was made in the first update and moved 3 in the second; index 3 was just emitted.
  EXPECT_EQ(Particles(system)[0].x, 43);
  EXPECT_EQ(Particles(system)[3].x, 40);
}

TEST_F(ParticleSystemTest, RemovalKeepsTheSurvivorsInOrder) {
  const int32_t type = ParticleType_Create();
  const int32_t system = ParticleSystem_Create();
  for (int i = 0; i < 6; ++i) {
    // Even indices live 5 steps and odd indices live 1.
    ParticleType_Life(type, i % 2 ? 1 : 5, i % 2 ? 1 : 5);
    ParticleSystem_ParticlesCreate(system, float(i), 0, type, 1);
  }
  ParticleSystem_Update(system);
  ASSERT_EQ(Particles(system).size(), 3u);
  // The survivors are those created at x 0, 2 and 4, in creation order.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(Particles(system)[i].xPrevious, float(2 * i));
}

TEST_F(ParticleSystemTest, DepthQueriesSeeOnlyAutomaticallyDrawnSystems) {
  // -1e9 stands for "no depth" when no system is drawn automatically.
  EXPECT_EQ(ParticleSystem_HighestDepth(), -1e9f);
  const int32_t a = ParticleSystem_Create(), b = ParticleSystem_Create(), c = ParticleSystem_Create();
  ParticleSystem_Depth(a, 10);
  ParticleSystem_Depth(b, -5);
  ParticleSystem_Depth(c, 50);
  ParticleSystem_AutomaticDraw(c, false);
  EXPECT_EQ(ParticleSystem_HighestDepth(), 10);
  // Only depths strictly below the argument count: 10 gives -5, and -5 gives nothing.
  EXPECT_EQ(ParticleSystem_NextDepthBelow(10), -5);
  EXPECT_EQ(ParticleSystem_NextDepthBelow(9.99f), -5);
  EXPECT_EQ(ParticleSystem_NextDepthBelow(-5), -1e9f);
  // System c at depth 50 is not drawn automatically, so 10 is the next depth below 100.
  EXPECT_EQ(ParticleSystem_NextDepthBelow(100), 10);
  ParticleSystem_AutomaticDraw(a, false);
  ParticleSystem_AutomaticDraw(b, false);
  EXPECT_EQ(ParticleSystem_HighestDepth(), -1e9f);
}

}  // namespace
