// Liquid particles through the built-ins: particles, flags, categories and regions; groups,
// their slots, joins and stale ids; settings and their bounds; particle data in byte buffers;
// and the liquid in motion: a block poured into a static container stays in it and settles.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/data/buffer.h"
#include "tests/physics/physics_test_support.h"

namespace physics_liquid_test {
using namespace physics_test;

constexpr double kScale = 0.1;

class PhysicsLiquidTest : public PhysicsGameTest {
 public:
  void StartEmpty() {
    const int32_t control = AddObject("oControl");
    control_ = Place(control, 0, 0);
    room_.gravityY = 10;
    ASSERT_TRUE(Start());
  }
  double C(const char* name, std::vector<double> args = {}) { return Call(name, Instance_Lookup(control_), std::move(args)); }
  LiquidSystem& Liquid() { return World()->Liquid(); }
  // A particle: flags, position, no velocity, red at full alpha, the category.
  double Particle(double flags, double x, double y, double category = 0) {
    return C("physics_particle_create", {flags, x, y, 0, 0, 0x0000FF, 1, category});
  }
  // A box group centred at (x, y) with half extents in pixels.
  double BoxGroup(double x, double y, double hw, double hh, double groupFlags = 0, double category = 0) {
    C("physics_particle_group_begin", {0, groupFlags, x, y, 0, 0, 0, 0, 0x00FF00, 0.5, 1, category});
    C("physics_particle_group_box", {hw, hh});
    return C("physics_particle_group_end");
  }
  int32_t control_ = 0;
};

TEST_F(PhysicsLiquidTest, ParticlesFlagsCategoriesAndRegions) {
  StartEmpty();
  EXPECT_EQ(Particle(0, 100, 100, 3), 0);
  EXPECT_EQ(Particle(0, 200, 100, 4), 1);
  EXPECT_EQ(Particle(4, 300, 100, 3), 2);
  EXPECT_EQ(C("physics_particle_count"), 3);
  const LiquidParticle& first = Liquid().Particle(0);
  EXPECT_NEAR(first.position.x, 100 * kScale, 1e-5);
  EXPECT_EQ(first.colour[0], 255);  // red from the blue-green-red colour
  EXPECT_EQ(first.colour[3], 255);
  EXPECT_EQ(first.category, 3);

  C("physics_particle_set_flags", {1, 32});
  EXPECT_EQ(Liquid().Particle(1).flags, 32u);
  C("physics_particle_set_flags", {3, 32});  // past the count: nothing
  C("physics_particle_set_category_flags", {3, 64});
  EXPECT_EQ(Liquid().Particle(0).flags, 64u);
  EXPECT_EQ(Liquid().Particle(1).flags, 32u);
  EXPECT_EQ(Liquid().Particle(2).flags, 64u);
  C("physics_particle_set_category_flags", {0, 8});  // category 0: every particle
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Liquid().Particle(i).flags, 8u);

  // Regions: a circle round the first, a box round the second; a list polygon round the third.
  C("physics_particle_delete_region_circle", {100, 100, 5});
  EXPECT_EQ(C("physics_particle_count"), 2);
  EXPECT_NEAR(Liquid().Particle(0).position.x, 200 * kScale, 1e-5);  // the gap closes
  C("physics_particle_delete_region_box", {200, 100, 5, 5});
  EXPECT_EQ(C("physics_particle_count"), 1);
  const double list = C("ds_list_create");
  for (double v : {290.0, 90.0, 310.0, 90.0, 310.0, 110.0, 290.0, 110.0, 999.0}) C("ds_list_add", {list, v});
  C("physics_particle_delete_region_poly", {list});
  EXPECT_EQ(C("physics_particle_count"), 0);
  // Fewer than three points delete nothing (a console line); a list that is not there reports.
  Particle(0, 300, 100);
  C("ds_list_clear", {list});
  C("ds_list_add", {list, 290.0});
  C("ds_list_add", {list, 90.0});
  C("physics_particle_delete_region_poly", {list});
  EXPECT_EQ(C("physics_particle_count"), 1);
  EXPECT_EQ(Count("needs at least 3 points"), 1);
  C("physics_particle_delete_region_poly", {list + 50});
  EXPECT_EQ(Count("Data structure with index does not exist."), 1);
  C("physics_particle_delete", {0});
  EXPECT_EQ(C("physics_particle_count"), 0);
}

TEST_F(PhysicsLiquidTest, GroupsFillTheirShapeOnAGridAndKeepTheirSlots) {
  StartEmpty();
  // Box (0, 0) takes half extents of 1 x the scale; particles of diameter 2 m sit on a 2 m grid,
  // so the box at (10 m, 10 m) holds the one grid point at its centre.
  C("physics_particle_group_begin", {0, 0, 100, 100, 0, 0, 0, 0, 0xFFFFFF, 1, 1, 7});
  C("physics_particle_group_box", {0, 0});
  EXPECT_NEAR(World()->groupDefinition.shape.halfWidth, kScale, 1e-7);
  EXPECT_NEAR(World()->groupDefinition.shape.halfHeight, kScale, 1e-7);
  const double g0 = C("physics_particle_group_end");
  EXPECT_EQ(g0, 0);
  EXPECT_EQ(C("physics_particle_group_count", {g0}), 1);
  EXPECT_EQ(Liquid().Particle(0).category, 7);
  // Slots grow 0 -> 1 -> 3 -> 6 -> 10; a new group takes the first empty one.
  C("physics_particle_set_radius", {1});  // 0.1 m particles from here
  std::vector<double> groups = {g0};
  for (int i = 0; i < 5; ++i) groups.push_back(BoxGroup(400 + 40 * i, 100, 3, 3));
  EXPECT_EQ(groups, (std::vector<double>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(Liquid().SlotCount(), 6);
  groups.push_back(BoxGroup(700, 100, 3, 3));
  EXPECT_EQ(Liquid().SlotCount(), 10);
  C("physics_particle_group_delete", {2});
  EXPECT_EQ(C("physics_particle_group_count", {2}), 0);
  EXPECT_EQ(BoxGroup(800, 100, 3, 3), 2);
  EXPECT_EQ(LiquidSlotGrowth(0), 1);
  EXPECT_EQ(LiquidSlotGrowth(10), 16);

  // Join: b's particles move next to a's and b's slot empties.
  const double before = C("physics_particle_group_count", {1}) + C("physics_particle_group_count", {4});
  C("physics_particle_group_join", {1, 4});
  EXPECT_EQ(C("physics_particle_group_count", {1}), before);
  EXPECT_EQ(C("physics_particle_group_count", {4}), 0);
  const LiquidGroup* joined = Liquid().Group(1);
  for (int32_t i = joined->firstIndex; i < joined->firstIndex + joined->count; ++i)
    EXPECT_EQ(Liquid().Particle(i).group, 1);

  // A group whose particles all go is dropped: its id then reads as an empty slot.
  const double x3 = C("physics_particle_group_get_x", {3});
  EXPECT_NEAR(x3, 480, 1e-3);
  C("physics_particle_delete_region_circle", {480, 100, 20});
  EXPECT_EQ(C("physics_particle_group_count", {3}), 0);
  EXPECT_EQ(C("physics_particle_group_get_x", {3}), 0);
  EXPECT_EQ(C("physics_particle_group_get_mass", {3}), 0);

  // A polygon takes at most 8 points (the ninth is ignored without a message); fewer than 3 make
  // nothing.
  C("physics_particle_group_begin", {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0});
  C("physics_particle_group_polygon");
  for (int k = 0; k < 9; ++k) C("physics_particle_group_add_point", {std::cos(k) * 10 + 1000, std::sin(k) * 10 + 100});
  EXPECT_EQ(World()->groupDefinition.shape.points.size(), 8u);
  C("physics_particle_group_polygon");
  C("physics_particle_group_add_point", {0, 0});
  C("physics_particle_group_add_point", {10, 0});
  EXPECT_EQ(C("physics_particle_group_end"), -1);
  EXPECT_EQ(Count("needs at least 3 points"), 1);
}

TEST_F(PhysicsLiquidTest, SettingsReadBackAndTheirBoundsHold) {
  StartEmpty();
  EXPECT_EQ(C("physics_particle_get_max_count"), 0);
  EXPECT_NEAR(C("physics_particle_get_radius"), 1 / kScale, 1e-4);
  EXPECT_EQ(C("physics_particle_get_density"), 1);
  EXPECT_EQ(C("physics_particle_get_damping"), 1);
  EXPECT_EQ(C("physics_particle_get_gravity_scale"), 1);
  C("physics_particle_set_radius", {5});
  EXPECT_NEAR(C("physics_particle_get_radius"), 5, 1e-5);
  C("physics_particle_set_max_count", {2});
  EXPECT_EQ(Particle(0, 10, 10), 0);
  EXPECT_EQ(Particle(0, 20, 10), 1);
  EXPECT_EQ(Particle(0, 30, 10), -1);  // full
  // A maximum of 0 is still bounded; a maximum past the bound, a radius of 0 or NaN are refused.
  C("physics_particle_set_max_count", {0});
  EXPECT_EQ(Liquid().Capacity(), kLiquidParticleCap);
  C("physics_particle_set_max_count", {double(kLiquidParticleCap) + 1});
  EXPECT_EQ(C("physics_particle_get_max_count"), 0);
  C("physics_particle_set_radius", {0});
  C("physics_particle_set_radius", {NAN});
  C("physics_particle_set_damping", {-1});
  EXPECT_NEAR(C("physics_particle_get_radius"), 5, 1e-5);
  EXPECT_EQ(C("physics_particle_get_damping"), 1);
  EXPECT_EQ(Particle(0, NAN, 10), -1);
  // Without a world every built-in reports its own text and its result stays as stated.
  C("physics_world_create", {0.1});
}

TEST_F(PhysicsLiquidTest, ParticleDataLandsAtTheBufferPositionByFlagBit) {
  StartEmpty();
  C("physics_particle_create", {0, 100, 50, 10, -20, 0x332211, 0.5, -6});
  C("physics_particle_create", {1, 200, 60, 0, 0, 0x000000, 1, 9});
  const double buffer = C("buffer_create", {64, 1, 1});
  C("buffer_write", {buffer, 1, 0xAB});  // the data lands after this byte
  EXPECT_EQ(C("physics_particle_get_data", {buffer, 31}), -1);
  IBuffer* b = GetBufferById(int32_t(buffer));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Position(), 1);  // put back where it was
  auto u32 = [b](int64_t at) {
    uint32_t v;
    std::memcpy(&v, b->data + at, 4);
    return v;
  };
  auto f32 = [b](int64_t at) {
    float v;
    std::memcpy(&v, b->data + at, 4);
    return v;
  };
  // flags, x, y, vx, vy, colour (alpha red green blue), category: 28 bytes a particle.
  EXPECT_EQ(u32(1), 0u);
  EXPECT_NEAR(f32(5), 100, 1e-3);
  EXPECT_NEAR(f32(9), 50, 1e-3);
  EXPECT_NEAR(f32(13), 10, 1e-3);
  EXPECT_NEAR(f32(17), -20, 1e-3);
  EXPECT_EQ(u32(21), 0x7F112233u);  // alpha 127 (0.5 x 255 truncated), then red 0x11, green 0x22, blue 0x33
  EXPECT_EQ(int32_t(u32(25)), -6);
  EXPECT_EQ(u32(29), 1u);
  // One particle with two bits; one outside the count writes nothing.
  C("buffer_seek", {buffer, 0, 40});
  C("physics_particle_get_data_particle", {1, buffer, 2 | 16});
  EXPECT_NEAR(f32(40), 200, 1e-3);
  EXPECT_EQ(int32_t(u32(48)), 9);
  const uint32_t untouched = u32(52);
  C("physics_particle_get_data_particle", {5, buffer, 1});
  EXPECT_EQ(u32(52), untouched);
  C("physics_particle_get_data", {buffer + 1000, 1});
  EXPECT_EQ(Count("Illegal Buffer Index"), 1);
  C("buffer_delete", {buffer});
}

TEST_F(PhysicsLiquidTest, NeighboursPushApartWhetherCloseTogetherOrSpreadOverAHugeBox) {
  StartEmpty();
  C("physics_world_gravity", {0, 0});
  // Two close pairs a hundred kilometres apart: the sparse neighbour search; then one alone.
  for (double x : {0.0, 5.0, 1e6, 1e6 + 5}) Particle(0, x, 100);
  Steps(1);
  EXPECT_GT(Liquid().Particle(1).position.x - Liquid().Particle(0).position.x, 0.5f);
  EXPECT_GT(Liquid().Particle(3).position.x - Liquid().Particle(2).position.x, 0.5f);
  EXPECT_LT(Liquid().Particle(0).velocity.x, 0);
  EXPECT_GT(Liquid().Particle(3).velocity.x, 0);
  C("physics_particle_delete_region_box", {1e6, 100, 100, 100});
  Steps(1);
  EXPECT_GT(Liquid().Particle(1).position.x - Liquid().Particle(0).position.x, 0.5f);
}

TEST_F(PhysicsLiquidTest, ABlockPouredIntoAContainerStaysInsideAndSettles) {
  // A static U of three boxes: floor at y 500, walls at x 200 and 440, 300 pixels high.
  const int32_t wall = AddObject("oWall");
  On(wall, kEventCreate, 0, [](CInstance* self, CInstance*) {
    const double f = Call("physics_fixture_create", self, {});
    const bool floor = self->x > 250 && self->x < 400;
    Call("physics_fixture_set_box_shape", self, {f, floor ? 130.0 : 10.0, floor ? 10.0 : 150.0});
    Call("physics_fixture_bind", self, {f, -1});
    Call("physics_fixture_delete", self, {f});
  });
  Place(wall, 320, 510);
  Place(wall, 190, 360);
  Place(wall, 450, 360);
  StartEmpty();
  C("physics_particle_set_radius", {4});
  const double group = BoxGroup(320, 300, 60, 40);
  const int32_t n = int32_t(C("physics_particle_group_count", {group}));
  ASSERT_GT(n, 50);
  auto meanSpeed = [this] {
    double sum = 0;
    for (int32_t i = 0; i < Liquid().Count(); ++i) sum += Liquid().Particle(i).velocity.Length();
    return sum / Liquid().Count();
  };
  double peak = 0, last = 0;
  for (int step = 0; step < 300; ++step) {
    Steps(1);
    last = meanSpeed();
    peak = std::max(peak, last);
    for (int32_t i = 0; i < Liquid().Count(); ++i) {
      const b2Vec2 p = (1 / float(kScale)) * Liquid().Particle(i).position;
      ASSERT_TRUE(p.x > 195 && p.x < 445 && p.y < 505) << "particle " << i << " left at step " << step << ": " << p.x
                                                       << ", " << p.y;
    }
  }
  EXPECT_EQ(Liquid().Count(), n);
  EXPECT_LT(last, peak / 4);  // the fall's speed is spent
  // It lies on the floor: its centre is low in the container.
  EXPECT_GT(C("physics_particle_group_get_centre_y", {group}), 420);
}

}  // namespace physics_liquid_test
