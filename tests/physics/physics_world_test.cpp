// The world of a room: made by the room reader and copied for the live room, its sub-steps per
// game step, the write-back of bodies to instances, pausing, gravity, the sub-step cap, and
// what its deletion leaves of the instances.
#include <cmath>
#include <numbers>

#include "engine/core/profiler.h"
#include "engine/core/seams/physics_services.h"
#include "tests/physics/physics_test_support.h"

namespace physics_world_test {
using namespace physics_test;

class PhysicsWorldTest : public PhysicsGameTest {};

TEST_F(PhysicsWorldTest, TheRoomReaderMakesTheWorldAndTheLiveRoomCopiesIt) {
  room_.gravityX = 2.7f, room_.gravityY = -9.9f, room_.pixelsToMetres = 0.25f;
  const int32_t box = AddObject("oBox");
  On(box, kEventCreate, 0, [](CInstance* self, CInstance*) {
    Call("physics_world_update_iterations", self, {7});
    BindBox(self, 4, 4, 1);
  });
  Place(box, 100, 100);
  ASSERT_TRUE(Start());
  auto* data = static_cast<CPhysicsWorld*>(Room_Data(0)->physicsWorldObject);
  ASSERT_NE(data, nullptr);
  CPhysicsWorld* live = World();
  ASSERT_NE(live, nullptr);
  EXPECT_NE(live, data);
  EXPECT_EQ(live->scale, 0.25f);
  EXPECT_EQ(live->updateSpeed, 30);
  // The room's gravity is read as whole numbers.
  EXPECT_EQ(live->World().GetGravity(), b2Vec2(2, -9));
  EXPECT_EQ(live->iterations, 7);
  EXPECT_EQ(data->iterations, 10);
  EXPECT_EQ(data->World().GetBodyCount(), 0);
  EXPECT_EQ(live->World().GetBodyCount(), 1);
}

TEST_F(PhysicsWorldTest, AGravityBeyondWholeNumbersIsKeptInRange) {
  room_.gravityX = NAN, room_.gravityY = -1e30f;
  ASSERT_TRUE(Start());
  EXPECT_EQ(Room_Data(0)->physicsGravityX, 0);
  EXPECT_EQ(Room_Data(0)->physicsGravityY, INT32_MIN);
  EXPECT_EQ(World()->World().GetGravity(), b2Vec2(0, -2147483648.0f));
}

TEST_F(PhysicsWorldTest, ARoomWithoutTheFlagHasNoWorld) {
  room_.physics = false;
  ASSERT_TRUE(Start());
  EXPECT_EQ(World(), nullptr);
  EXPECT_EQ(Room_Data(0)->physicsWorldObject, nullptr);
}

class PhysicsWorldScaleTest : public PhysicsGameTest, public ::testing::WithParamInterface<float> {};

TEST_P(PhysicsWorldScaleTest, AScaleThatIsNotAboveZeroMakesNoWorld) {
  room_.pixelsToMetres = GetParam();
  ASSERT_TRUE(Start());
  EXPECT_EQ(World(), nullptr);
  EXPECT_EQ(Count("a world's scale must be a finite number above 0"), 1);
}
INSTANTIATE_TEST_SUITE_P(Scales, PhysicsWorldScaleTest, ::testing::Values(0.0f, -1.0f, NAN, INFINITY));

// One game step of a body falling from rest under gravity 10: the update and room speeds give
// the sub-steps, and the library's integrator (v += g h, then x += v h) shows how many there were.
struct SubStepRow {
  int updateSpeed, roomSpeed;
  std::vector<double> steps;  // seconds
};
class PhysicsSubStepTest : public PhysicsGameTest, public ::testing::WithParamInterface<SubStepRow> {};

TEST_P(PhysicsSubStepTest, UpdateAndRoomSpeedsGiveTheSubSteps) {
  const SubStepRow& row = GetParam();
  room_.speed = row.roomSpeed;
  const int32_t box = AddObject("oBox");
  const int speed = row.updateSpeed;
  On(box, kEventCreate, 0, [speed](CInstance* self, CInstance*) {
    BindBox(self, 4, 4, 1);
    Call("physics_world_update_speed", self, {double(speed)});
  });
  const int32_t id = Place(box, 100, 100);
  ASSERT_TRUE(Start());
  CInstance* i = Instance_Lookup(id);
  const float y0 = Body(i)->body->GetPosition().y;
  Steps(1);
  double v = 0, y = 0;
  for (double h : row.steps) {
    v += 10 * h;
    y += v * h;
  }
  const b2Body* body = Body(i)->body;
  EXPECT_NEAR(body->GetLinearVelocity().y, v, 1e-5);
  EXPECT_NEAR(body->GetPosition().y - y0, y, 1e-5);
  EXPECT_NEAR(Var(i, "phy_linear_velocity_y"), v / 0.1, 1e-3);
  // The instance follows its body; the previous position is where the step began.
  EXPECT_NEAR(i->y, (y0 + y) / 0.1, 1e-3);
  EXPECT_NEAR(Var(i, "phy_position_yprevious"), y0 / 0.1, 1e-3);
}
INSTANTIATE_TEST_SUITE_P(Speeds, PhysicsSubStepTest,
                         ::testing::Values(SubStepRow{60, 30, {1.0 / 60, 1.0 / 60}},
                                           SubStepRow{50, 30, {1.0 / 50, (2.0 / 3) / 50}},
                                           SubStepRow{30, 30, {1.0 / 30}}, SubStepRow{30, 60, {0.5 / 30}},
                                           SubStepRow{90, 30, {1.0 / 90, 1.0 / 90, 1.0 / 90}},
                                           SubStepRow{0, 30, {}}, SubStepRow{-30, 30, {}}));

TEST_F(PhysicsWorldTest, ARoomSpeedOfZeroOrLessDoesNothingAndAHugeUpdateSpeedIsCapped) {
  const int32_t box = AddObject("oBox");
  On(box, kEventCreate, 0, [](CInstance* self, CInstance*) { BindBox(self, 4, 4, 1); });
  const int32_t id = Place(box, 100, 100);
  ASSERT_TRUE(Start());
  CInstance* i = Instance_Lookup(id);
  World()->Update(0, true);
  World()->Update(-5, true);
  EXPECT_EQ(Body(i)->body->GetLinearVelocity().y, 0);
  EXPECT_EQ(i->y, 100);

  World()->updateSpeed = 2000000000;
  World()->Update(30, false);
  World()->Update(30, false);
  // 1000 sub-steps of 1 / 2e9 s each, not 66 million.
  EXPECT_NEAR(Body(i)->body->GetLinearVelocity().y, 2 * 1000 * 10 / 2e9, 1e-9);
  EXPECT_EQ(Count("an update makes at most 1000 sub-steps"), 1);
}

TEST_F(PhysicsWorldTest, TheUpdateIsAProfilerSectionOnEveryWayOut) {
  const int32_t box = AddObject("oBox");
  On(box, kEventCreate, 0, [](CInstance* self, CInstance*) { BindBox(self, 4, 4, 1); });
  Place(box, 100, 100);
  ASSERT_TRUE(Start());
  Profiler_ResetForTests();
  Profiler.Init("profile.txt", 0);  // no interval: nothing is written
  Profiler.BeginFrame();
  World()->Update(30, false);
  World()->Update(0, false);  // the early way out closes it too
  World()->paused = true;
  World()->Update(30, false);
  EXPECT_TRUE(Profiler.stack.empty());  // every section opened was closed
  int64_t calls = 0;
  for (const ProfileRecord& r : Profiler.records)
    if (r.key == (uint32_t(kProfileEngine) << 28 | kProfPhysicsWorldUpdate)) calls += int64_t(r.calls);
  EXPECT_EQ(calls, 3);
  Profiler.EndFrame();
  Profiler_ResetForTests();
}

TEST_F(PhysicsWorldTest, AnOffsetBodyTurningCarriesItsInstanceRoundItsOrigin) {
  room_.gravityY = 0;
  const int32_t wheel = AddObject("oWheel");
  On(wheel, kEventCreate, 0, [](CInstance* self, CInstance*) {
    const double f = Call("physics_fixture_create", self, {});
    Call("physics_fixture_set_circle_shape", self, {f, 4});
    Call("physics_fixture_set_kinematic", self, {f});
    // The instance lies 10 pixels right of the body origin.
    EXPECT_EQ(Call("physics_fixture_bind_ext", self, {f, -1, 10, 0}), 0);
    SetVar(self, "phy_angular_velocity", 90);
  });
  const int32_t id = Place(wheel, 100, 100);
  ASSERT_TRUE(Start());
  CInstance* i = Instance_Lookup(id);
  const b2Vec2 origin = Body(i)->body->GetPosition();
  EXPECT_NEAR(origin.x, 9.0, 1e-5);
  EXPECT_NEAR(origin.y, 10.0, 1e-5);
  for (int step = 1; step <= 10; ++step) {
    Steps(1);
    // 90 degrees a second, clockwise on the screen, at 30 steps a second.
    const double a = step * 3.0 * std::numbers::pi / 180;
    EXPECT_NEAR(Body(i)->body->GetAngle(), a, 1e-4);
    EXPECT_NEAR(i->x, 90 + 10 * std::cos(a), 1e-3) << step;
    EXPECT_NEAR(i->y, 100 + 10 * std::sin(a), 1e-3) << step;
    EXPECT_NEAR(i->image_angle, -step * 3.0, 1e-3);
    EXPECT_NEAR(Var(i, "phy_rotation"), step * 3.0, 1e-3);
  }
}

TEST_F(PhysicsWorldTest, ImageAngleTurnsTheOtherWayFromTheBody) {
  const int32_t block = AddObject("oBlock");
  On(block, kEventCreate, 0, [](CInstance* self, CInstance*) { BindBox(self, 8, 4, 0); });
  const int32_t id = Place(block, 50, 60, 1, 1, 30);
  ASSERT_TRUE(Start());
  CInstance* i = Instance_Lookup(id);
  EXPECT_NEAR(Body(i)->body->GetAngle(), -30 * std::numbers::pi / 180, 1e-6);
  EXPECT_NEAR(Var(i, "phy_rotation"), -30, 1e-4);
  Steps(1);
  EXPECT_NEAR(i->image_angle, 30, 1e-4);
  EXPECT_TRUE(SetVar(i, "phy_rotation", 45));
  Steps(1);
  EXPECT_NEAR(i->image_angle, -45, 1e-4);
  EXPECT_NEAR(i->x, 50, 1e-4);
}

TEST_F(PhysicsWorldTest, PausingStopsTheSimulation) {
  const int32_t box = AddObject("oBox");
  On(box, kEventCreate, 0, [](CInstance* self, CInstance*) { BindBox(self, 4, 4, 1); });
  const int32_t id = Place(box, 100, 100);
  ASSERT_TRUE(Start());
  CInstance* i = Instance_Lookup(id);
  Call("physics_pause_enable", i, {1});
  EXPECT_TRUE(World()->paused);
  Steps(3);
  EXPECT_EQ(Body(i)->body->GetLinearVelocity().y, 0);
  EXPECT_EQ(i->y, 100);
  Call("physics_pause_enable", i, {0.5});  // not above 0.5: off
  Steps(1);
  EXPECT_GT(Body(i)->body->GetLinearVelocity().y, 0);
}

// Bodies that are not simulated follow their instance's path, paused or not; a dynamic body's
// instance advances along it too but its body does not follow, and the write-back wins.
TEST_F(PhysicsWorldTest, StaticAndKinematicBodiesFollowPathsEvenWhilePaused) {
  room_.gravityY = 0;
  static int ends = 0;
  ends = 0;
  const int32_t mover = AddObject("oMover");
  const int32_t faller = AddObject("oFaller");
  On(mover, kEventCreate, 0, [](CInstance* self, CInstance*) {
    const double f = Call("physics_fixture_create", self, {});
    Call("physics_fixture_set_box_shape", self, {f, 4, 4});
    Call("physics_fixture_set_kinematic", self, {f});
    Call("physics_fixture_bind", self, {f, -1});
    Call("path_start", self, {0, 20, 0, 0});
    Call("physics_pause_enable", self, {1});
  });
  On(mover, kEventOther, 8, [](CInstance*, CInstance*) { ++ends; });
  On(faller, kEventCreate, 0, [](CInstance* self, CInstance*) {
    BindBox(self, 4, 4, 1);
    Call("path_start", self, {0, 20, 0, 0});
  });
  const int32_t m = Place(mover, 100, 100);
  const int32_t d = Place(faller, 100, 300);
  ASSERT_TRUE(Start());
  Steps(2);
  CInstance* i = Instance_Lookup(m);
  EXPECT_NEAR(i->x, 140, 1e-3);
  EXPECT_NEAR(Body(i)->body->GetPosition().x, 14, 1e-5);
  // Paused: the dynamic body stays, and so does its instance, which advanced along the path.
  EXPECT_NEAR(Instance_Lookup(d)->x, 140, 1e-3);
  EXPECT_NEAR(Body(Instance_Lookup(d))->body->GetPosition().x, 10, 1e-5);
  Steps(3);
  EXPECT_EQ(ends, 1);
  EXPECT_NEAR(Body(i)->body->GetPosition().x, 20, 1e-5);
  Call("physics_pause_enable", i, {0});
  Steps(1);
  // Unpaused, the write-back puts the dynamic body's instance back on its body.
  EXPECT_NEAR(Instance_Lookup(d)->x, 100, 1e-3);
}

TEST_F(PhysicsWorldTest, CreatingAWorldWhereThereIsOneChangesItsScaleAndSpeed) {
  room_.speed = 45;
  ASSERT_TRUE(Start());
  CPhysicsWorld* world = World();
  world->updateSpeed = 10;
  Call("physics_world_create", nullptr, {0.5});
  EXPECT_EQ(World(), world);
  EXPECT_EQ(world->scale, 0.5f);
  EXPECT_EQ(world->updateSpeed, 45);
  // A room without one gets a new world.
  PhysicsService().PhysicsWorld_Delete(Room_GetCurrent()->physicsWorldObject);
  Room_GetCurrent()->physicsWorldObject = nullptr;
  Call("physics_world_create", nullptr, {0.2});
  ASSERT_NE(World(), nullptr);
  EXPECT_EQ(World()->scale, 0.2f);
  EXPECT_EQ(World()->World().GetGravity(), b2Vec2(0, 10));
}

TEST_F(PhysicsWorldTest, GravityWakesSleepingDynamicBodiesUnlessItIsZero) {
  const int32_t box = AddObject("oBox");
  On(box, kEventCreate, 0, [](CInstance* self, CInstance*) {
    const double f = Call("physics_fixture_create", self, {});
    Call("physics_fixture_set_box_shape", self, {f, 4, 4});
    Call("physics_fixture_set_density", self, {f, 1});
    Call("physics_fixture_set_awake", self, {f, 0});
    Call("physics_fixture_bind", self, {f, -1});
  });
  const int32_t id = Place(box, 100, 100);
  ASSERT_TRUE(Start());
  CInstance* i = Instance_Lookup(id);
  EXPECT_EQ(Var(i, "phy_sleeping"), 1);
  Call("physics_world_gravity", i, {0, 0});
  EXPECT_EQ(Var(i, "phy_sleeping"), 1);
  // A gravity that is not a number is refused; the body stays asleep.
  Call("physics_world_gravity", i, {NAN, 10});
  EXPECT_EQ(Var(i, "phy_sleeping"), 1);
  EXPECT_EQ(World()->World().GetGravity(), b2Vec2(0, 0));
  Call("physics_world_gravity", i, {0, 10});
  EXPECT_EQ(Var(i, "phy_sleeping"), 0);
}

TEST_F(PhysicsWorldTest, DeletingAWorldLeavesNoInstanceWithABody) {
  const int32_t box = AddObject("oBox");
  On(box, kEventCreate, 0, [](CInstance* self, CInstance*) { BindBox(self, 4, 4, 1); });
  const int32_t a = Place(box, 100, 100);
  const int32_t b = Place(box, 200, 100);
  ASSERT_TRUE(Start());
  CRoom* room = Room_GetCurrent();
  ASSERT_NE(Instance_Lookup(a)->physics_object, nullptr);
  PhysicsService().PhysicsWorld_Delete(room->physicsWorldObject);
  room->physicsWorldObject = nullptr;
  EXPECT_EQ(Instance_Lookup(a)->physics_object, nullptr);
  EXPECT_EQ(Instance_Lookup(b)->physics_object, nullptr);
  // Without a world the scaled variables fail, the others need a body.
  EXPECT_TRUE(std::isnan(Var(Instance_Lookup(a), "phy_mass")));
  Steps(2);
  EXPECT_TRUE(MainLoop().running);
}

// A kept room holds its world and its instances' bodies while another room runs. Deleting a
// world that is not the current room's lets its own instances go of their bodies all the same,
// and the end of the game deletes both rooms cleanly.
TEST_F(PhysicsWorldTest, AWorldThatIsNotTheCurrentRoomsLetsItsInstancesGo) {
  room_.persistent = true;
  datapack::Room second = room_;
  second.name = "rm_second";
  second.persistent = false;
  moreRooms_ = {second};
  const int32_t box = AddObject("oBox");
  On(box, kEventCreate, 0, [](CInstance* self, CInstance*) { BindBox(self, 4, 4, 1); });
  Place(box, 100, 100);
  ASSERT_TRUE(Start());
  CRoom* kept = Room_GetCurrent();
  MainLoop().roomRequest = 1;
  Steps(2);
  ASSERT_NE(Room_GetCurrent(), kept);
  ASSERT_NE(World(), nullptr);
  EXPECT_EQ(World()->World().GetBodyCount(), 0);
  CInstance* held = kept->active.first;
  ASSERT_NE(held, nullptr);
  ASSERT_NE(Body(held), nullptr);
  EXPECT_EQ(static_cast<void*>(Body(held)->World()), kept->physicsWorldObject);
  PhysicsService().PhysicsWorld_Delete(kept->physicsWorldObject);
  kept->physicsWorldObject = nullptr;
  EXPECT_EQ(held->physics_object, nullptr);
  // And a kept room that still has its world at the end of the game.
  kept->physicsWorldObject = PhysicsService().PhysicsWorld_Create(0.1f, 30);
  const double f = Call("physics_fixture_create", held, {});
  Call("physics_fixture_set_circle_shape", held, {f, 4});
  EXPECT_EQ(static_cast<CPhysicsWorld*>(kept->physicsWorldObject)->BindFixture(PhysicsFixture_Find(int32_t(f)), held, 0, 0), 0);
}

TEST_F(PhysicsWorldTest, ThePhysicsVariablesReadAndWriteTheBody) {
  room_.gravityY = 0;
  const int32_t box = AddObject("oBox");
  On(box, kEventCreate, 0, [](CInstance* self, CInstance*) { BindBox(self, 10, 10, 1); });
  const int32_t id = Place(box, 100, 100);
  ASSERT_TRUE(Start());
  CInstance* i = Instance_Lookup(id);
  EXPECT_NEAR(Var(i, "phy_position_x"), 100, 1e-4);
  EXPECT_NEAR(Var(i, "phy_mass"), 4, 1e-5);  // 2 m x 2 m at density 1
  EXPECT_NEAR(Var(i, "phy_inertia"), 4 * 8.0 / 12, 1e-4);
  EXPECT_EQ(Var(i, "phy_dynamic"), 1);
  EXPECT_EQ(Var(i, "phy_kinematic"), 0);
  EXPECT_TRUE(SetVar(i, "phy_speed_x", 2));  // pixels per step
  EXPECT_NEAR(Var(i, "phy_linear_velocity_x"), 60, 1e-3);
  EXPECT_NEAR(Var(i, "phy_speed"), 2, 1e-4);
  Steps(1);
  EXPECT_NEAR(i->x, 102, 1e-3);
  EXPECT_TRUE(SetVar(i, "phy_position_y", 300));
  EXPECT_NEAR(Body(i)->body->GetPosition().y, 30, 1e-5);
  EXPECT_TRUE(SetVar(i, "phy_fixed_rotation", 0.6));
  EXPECT_EQ(Var(i, "phy_fixed_rotation"), 1);
  EXPECT_TRUE(SetVar(i, "phy_active", 0.5));
  EXPECT_EQ(Var(i, "phy_active"), 0);
  // Read-only variables take no writes.
  EXPECT_FALSE(SetVar(i, "phy_mass", 3));
}

TEST_F(PhysicsWorldTest, AStaticBodyGivenAVelocityBecomesKinematic) {
  const int32_t block = AddObject("oBlock");
  On(block, kEventCreate, 0, [](CInstance* self, CInstance*) { BindBox(self, 8, 8, 0); });
  const int32_t id = Place(block, 100, 100);
  ASSERT_TRUE(Start());
  CInstance* i = Instance_Lookup(id);
  EXPECT_EQ(Body(i)->body->GetType(), b2_staticBody);
  EXPECT_TRUE(SetVar(i, "phy_angular_velocity", 45));
  EXPECT_EQ(Body(i)->body->GetType(), b2_staticBody);
  EXPECT_EQ(Var(i, "phy_angular_velocity"), 0);
  EXPECT_TRUE(SetVar(i, "phy_linear_velocity_x", 30));
  EXPECT_EQ(Var(i, "phy_kinematic"), 1);
  Steps(1);
  EXPECT_NEAR(i->x, 101, 1e-3);
}

}  // namespace physics_world_test
