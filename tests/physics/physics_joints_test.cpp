// Joints through the built-ins: the nine creators against what the library holds, the property
// codes per kind, the calls refused before the library would assert, the registry's ids and
// what happens to a joint when a body or the world goes; a motor and a rope in motion.
#include <cmath>
#include <string>
#include <vector>

#include "engine/physics/joints.h"
#include "engine/world/instance.h"
#include "tests/physics/physics_test_support.h"

namespace physics_joints_test {
using namespace physics_test;

constexpr double kScale = 0.1;  // the fixture's room: 10 pixels a metre
constexpr double kPi = 3.14159265358979;

class PhysicsJointsTest : public PhysicsGameTest {
 public:
  // Two dynamic 8 x 8 boxes at (100, 100) and (200, 100) and a static one at (100, 300), no
  // gravity unless asked.
  void StartBodies(double gravity = 0) {
    const int32_t box = AddObject("oBox");
    const int32_t ground = AddObject("oGround");
    On(box, kEventCreate, 0, [](CInstance* self, CInstance*) { BindBox(self, 4, 4, 1); });
    On(ground, kEventCreate, 0, [](CInstance* self, CInstance*) { BindBox(self, 4, 4, 0); });
    room_.gravityY = float(gravity);
    a_ = Place(box, 100, 100);
    b_ = Place(box, 200, 100);
    ground_ = Place(ground, 100, 300);
    ASSERT_TRUE(Start());
  }
  CInstance* A() const { return Instance_Lookup(a_); }
  b2Joint* Library(double id) const {
    CPhysicsJoint* j = PhysicsJoint_Find(int32_t(id));
    return j ? j->joint : nullptr;
  }
  double Joint(const char* creator, std::vector<double> args) { return Call(creator, A(), std::move(args)); }
  double Get(double joint, int code) { return Call("physics_joint_get_value", A(), {joint, double(code)}); }
  void Set(double joint, int code, double v) { Call("physics_joint_set_value", A(), {joint, double(code), v}); }

  int32_t a_ = 0, b_ = 0, ground_ = 0;
};

TEST_F(PhysicsJointsTest, TheNineCreatorsPassTheirArgumentsScaledAndConverted) {
  StartBodies();
  const double a = a_, b = b_;
  const double distance = Joint("physics_joint_distance_create", {a, b, 100, 100, 200, 100, 0});
  auto* d = static_cast<b2DistanceJoint*>(Library(distance));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetType(), e_distanceJoint);
  EXPECT_NEAR(d->GetLength(), 100 * kScale, 1e-5);
  EXPECT_FALSE(d->GetCollideConnected());

  const double rope = Joint("physics_joint_rope_create", {a, b, 100, 100, 200, 100, 150, 1});
  auto* r = static_cast<b2DistanceJoint*>(Library(rope));
  EXPECT_NEAR(r->GetMaxLength(), 150 * kScale, 1e-5);
  EXPECT_NEAR(r->GetMinLength(), b2_linearSlop, 1e-6);  // the library's least length: slack below it
  EXPECT_TRUE(r->GetCollideConnected());

  const double revolute =
      Joint("physics_joint_revolute_create", {a, b, 150, 100, -45, 90, 1, 20, 3, 1, 0});
  auto* rv = static_cast<b2RevoluteJoint*>(Library(revolute));
  EXPECT_EQ(rv->GetType(), e_revoluteJoint);
  EXPECT_NEAR(rv->GetAnchorA().x, 15, 1e-5);
  EXPECT_NEAR(rv->GetLowerLimit(), -kPi / 4, 1e-5);  // not negated
  EXPECT_NEAR(rv->GetUpperLimit(), kPi / 2, 1e-5);
  EXPECT_TRUE(rv->IsLimitEnabled());
  EXPECT_FLOAT_EQ(rv->GetMaxMotorTorque(), 20);
  EXPECT_FLOAT_EQ(rv->GetMotorSpeed(), 3);
  EXPECT_TRUE(rv->IsMotorEnabled());

  const double prismatic =
      Joint("physics_joint_prismatic_create", {a, b, 150, 100, 1, 0, -10, 30, 1, 7, 2, 0, 0});
  auto* p = static_cast<b2PrismaticJoint*>(Library(prismatic));
  EXPECT_NEAR(p->GetLowerLimit(), -1, 1e-5);
  EXPECT_NEAR(p->GetUpperLimit(), 3, 1e-5);
  EXPECT_FLOAT_EQ(p->GetMaxMotorForce(), 7);
  EXPECT_FALSE(p->IsMotorEnabled());

  // Body anchors in each body's own frame, in metres, unscaled.
  const double pulley =
      Joint("physics_joint_pulley_create", {a, b, 100, 0, 200, 0, 0, 0, 0, 0, 2, 0});
  auto* pl = static_cast<b2PulleyJoint*>(Library(pulley));
  EXPECT_NEAR(pl->GetGroundAnchorA().y, 0, 1e-5);
  EXPECT_NEAR(pl->GetLengthA(), 10, 1e-4);
  EXPECT_FLOAT_EQ(pl->GetRatio(), 2);

  const double wheel = Joint("physics_joint_wheel_create", {a, b, 200, 100, 0, 1, 1, 5, 4, 2, 0.5, 0});
  auto* w = static_cast<b2WheelJoint*>(Library(wheel));
  EXPECT_TRUE(w->IsMotorEnabled());
  EXPECT_FLOAT_EQ(w->GetMaxMotorTorque(), 5);
  EXPECT_GT(w->GetStiffness(), 0);  // 2 Hz over the two boxes' masses
  EXPECT_NEAR(Get(wheel, 18), 2, 1e-6);
  EXPECT_NEAR(Get(wheel, 17), 0.5, 1e-6);

  const double weld = Joint("physics_joint_weld_create", {a, b, 150, 100, 30, 0, 0, 0});
  EXPECT_NEAR(static_cast<b2WeldJoint*>(Library(weld))->GetReferenceAngle(), -kPi / 6, 1e-5);

  const double friction = Joint("physics_joint_friction_create", {a, b, 150, 100, 6, 9, 0});
  auto* f = static_cast<b2FrictionJoint*>(Library(friction));
  EXPECT_FLOAT_EQ(f->GetMaxForce(), 6);
  EXPECT_FLOAT_EQ(f->GetMaxTorque(), 9);

  const double second = Joint("physics_joint_revolute_create", {a, b, 120, 100, 0, 0, 0, 0, 0, 0, 0});
  const double gear = Joint("physics_joint_gear_create", {a, b, revolute, second, 3});
  auto* g = static_cast<b2GearJoint*>(Library(gear));
  ASSERT_NE(g, nullptr);
  EXPECT_FLOAT_EQ(g->GetRatio(), 3);

  // Ids count up in the order made (from 1 in a fresh run; the counter never goes back).
  EXPECT_EQ(gear, distance + 9);
}

TEST_F(PhysicsJointsTest, PropertyCodesReadPerKindAndUnsupportedOnesReadZero) {
  StartBodies();
  const double a = a_, b = b_;
  const double revolute = Joint("physics_joint_revolute_create", {a, b, 150, 100, -45, 60, 1, 20, 3, 0, 0});
  const double prismatic = Joint("physics_joint_prismatic_create", {a, b, 150, 100, 1, 0, -10, 30, 1, 7, 2, 0, 0});
  const double distance = Joint("physics_joint_distance_create", {a, b, 100, 100, 200, 100, 0});
  const double rope = Joint("physics_joint_rope_create", {a, b, 100, 100, 200, 100, 150, 0});
  const double friction = Joint("physics_joint_friction_create", {a, b, 150, 100, 6, 9, 0});
  struct Row {
    double joint;
    int code;
    double expected;
  };
  const Row rows[] = {
      {revolute, 0, 150},   {revolute, 1, 100},  {revolute, 7, 3},      {revolute, 8, 0},
      {revolute, 10, 20},   {revolute, 19, -45}, {revolute, 20, 60},    {revolute, 21, 1},
      {revolute, 13, 0},    {revolute, 22, 0},   {prismatic, 8, 0},     {prismatic, 14, 7},
      {prismatic, 7, 2},    {prismatic, 11, 0},  {prismatic, 19, 0},    {distance, 15, 100},
      {distance, 17, 0},    {distance, 18, 0},   {distance, 22, 0},     {rope, 22, 150},
      {rope, 15, 0},        {friction, 23, 9},   {friction, 24, 6},     {friction, 7, 0},
      {revolute, 25, 0},    {revolute, -1, 0},   {distance, 2, 200},    {distance, 3, 100},
  };
  for (const Row& row : rows)
    EXPECT_NEAR(Get(row.joint, row.code), row.expected, 1e-3) << "joint " << row.joint << " code " << row.code;

  // Writes: the rest length in metres (read back divided by the scale), limits in degrees, the
  // limit switch, a rope's maximum; a code the kind lacks writes nothing.
  Set(distance, 15, 5);
  EXPECT_NEAR(Get(distance, 15), 5 / kScale, 1e-3);
  Set(revolute, 19, -30);
  EXPECT_NEAR(Get(revolute, 19), -30, 1e-4);
  Set(revolute, 21, 0.4);
  EXPECT_EQ(Get(revolute, 21), 0);
  Set(rope, 22, 2);
  EXPECT_NEAR(Get(rope, 22), 20, 1e-4);
  Set(prismatic, 15, 9);
  EXPECT_EQ(Get(prismatic, 15), 0);
  Set(friction, 24, 11);
  EXPECT_NEAR(Get(friction, 24), 11, 1e-6);
  Set(distance, 18, 4);  // a spring now: stiffness from 4 Hz
  EXPECT_NEAR(Get(distance, 18), 4, 1e-6);
  EXPECT_GT(static_cast<b2DistanceJoint*>(Library(distance))->GetStiffness(), 0);
}

TEST_F(PhysicsJointsTest, CallsTheLibraryWouldAssertOnAreRefused) {
  StartBodies();
  const double a = a_, b = b_;
  const int32_t before = PhysicsJoint_Count();
  // A joint of a body with itself.
  EXPECT_EQ(Joint("physics_joint_distance_create", {a, a, 100, 100, 110, 100, 0}), -1);
  // A gear over a revolute and a distance joint.
  const double revolute = Joint("physics_joint_revolute_create", {a, b, 150, 100, 0, 0, 0, 0, 0, 0, 0});
  const double distance = Joint("physics_joint_distance_create", {a, b, 100, 100, 200, 100, 0});
  EXPECT_EQ(Joint("physics_joint_gear_create", {a, b, revolute, distance, 1}), -1);
  // A pulley of ratio 0, and numbers that are not finite.
  EXPECT_EQ(Joint("physics_joint_pulley_create", {a, b, 100, 0, 200, 0, 0, 0, 0, 0, 0, 0}), -1);
  EXPECT_EQ(Joint("physics_joint_distance_create", {a, b, NAN, 100, 200, 100, 0}), -1);
  EXPECT_EQ(PhysicsJoint_Count(), before + 2);
  // Limits the wrong way round change nothing.
  Set(revolute, 20, 10);
  Set(revolute, 19, 20);
  EXPECT_NEAR(Get(revolute, 19), 0, 1e-5);
  EXPECT_NEAR(Get(revolute, 20), 10, 1e-4);
  Set(revolute, 20, -5);
  EXPECT_NEAR(Get(revolute, 20), 10, 1e-4);
}

TEST_F(PhysicsJointsTest, MessagesCollideRoundingAndDeletingTwice) {
  StartBodies();
  const double a = a_, b = b_;
  const double half = Joint("physics_joint_distance_create", {a, b, 100, 100, 200, 100, 0.5});
  const double above = Joint("physics_joint_distance_create", {a, b, 100, 100, 200, 100, 0.6});
  const double oneAndHalf = Joint("physics_joint_distance_create", {a, b, 100, 100, 200, 100, 1.5});
  EXPECT_FALSE(Library(half)->GetCollideConnected());
  EXPECT_TRUE(Library(above)->GetCollideConnected());
  EXPECT_TRUE(Library(oneAndHalf)->GetCollideConnected());

  Call("physics_joint_delete", A(), {half});
  Call("physics_joint_delete", A(), {half});  // the second does nothing
  EXPECT_EQ(PhysicsJoint_Find(int32_t(half)), nullptr);
  EXPECT_EQ(Count("A joint does not exist"), 0);
  Call("physics_joint_get_value", A(), {half, 0});
  EXPECT_EQ(Count("A joint does not exist"), 1);
  EXPECT_EQ(Joint("physics_joint_distance_create", {a, 777777, 100, 100, 200, 100, 0}), -1);
  EXPECT_EQ(Count("Unable to find instance: 777777"), 1);
  // Ids are never reused.
  EXPECT_EQ(Joint("physics_joint_distance_create", {a, b, 100, 100, 200, 100, 0}), oneAndHalf + 1);
}

TEST_F(PhysicsJointsTest, AJointGoesWithItsBodyAndAGearBeforeTheJointsItHolds) {
  StartBodies();
  const double a = a_, b = b_, g = ground_;
  const double r1 = Joint("physics_joint_revolute_create", {g, a, 100, 100, 0, 0, 0, 0, 0, 0, 0});
  const double r2 = Joint("physics_joint_revolute_create", {g, b, 200, 100, 0, 0, 0, 0, 0, 0, 0});
  const double gear = Joint("physics_joint_gear_create", {a, b, r1, r2, 1});
  const double other = Joint("physics_joint_distance_create", {a, b, 100, 100, 200, 100, 0});
  ASSERT_EQ(PhysicsJoint_Count(), 4);
  // Deleting a joint a gear holds takes the gear first.
  Call("physics_joint_delete", A(), {r2});
  EXPECT_EQ(PhysicsJoint_Find(int32_t(gear)), nullptr);
  EXPECT_EQ(PhysicsJoint_Count(), 2);
  // Destroying an instance takes its body's joints out of the registry.
  Call("instance_destroy", A(), {});
  Steps(1);
  EXPECT_EQ(PhysicsJoint_Find(int32_t(r1)), nullptr);
  EXPECT_EQ(PhysicsJoint_Find(int32_t(other)), nullptr);
  EXPECT_EQ(PhysicsJoint_Count(), 0);
  // A body the library destroys itself (not through its instance) takes its joints along, and
  // the registry hears of it.
  CInstance* second = Instance_Lookup(b_);
  const double held = Call("physics_joint_distance_create", second, {g, -1, 100, 300, 200, 100, 0});
  ASSERT_EQ(PhysicsJoint_Count(), 1);
  World()->World().DestroyBody(Body(second)->body);
  Body(second)->body = nullptr;
  EXPECT_EQ(PhysicsJoint_Find(int32_t(held)), nullptr);
  EXPECT_EQ(PhysicsJoint_Count(), 0);
}

TEST_F(PhysicsJointsTest, AMotorTurnsItsBodyAtItsSpeed) {
  StartBodies();
  // A wheel pinned to the ground at its centre, driven at 2 radians a second.
  const double g = ground_;
  CInstance* ground = Instance_Lookup(ground_);
  CInstance* a = A();
  Body(a)->SetPosition(float(100 * kScale), float(300 * kScale));
  const double motor = Call("physics_joint_revolute_create", a, {g, -1, 100, 300, 0, 0, 0, 1000, 2, 1, 0});
  ASSERT_GT(motor, 0);
  (void)ground;
  const float angle0 = Body(a)->body->GetAngle();
  Steps(30);  // one second at room speed 30
  EXPECT_NEAR(Body(a)->body->GetAngle() - angle0, 2.0, 0.1);
  EXPECT_NEAR(Get(motor, 7), 2, 1e-6);
  Call("physics_joint_enable_motor", a, {motor, 0});
  EXPECT_FALSE(static_cast<b2RevoluteJoint*>(Library(motor))->IsMotorEnabled());
}

TEST_F(PhysicsJointsTest, ARopeHoldsAHangingBodyAtItsLength) {
  StartBodies(10);
  CInstance* a = A();
  // The box hangs from the static ground box 60 pixels above it on a rope of 80 pixels.
  Body(a)->SetPosition(float(100 * kScale), float(360 * kScale));
  const double rope = Call("physics_joint_rope_create", a, {double(ground_), -1, 100, 300, 100, 360, 80, 0});
  ASSERT_GT(rope, 0);
  Steps(150);
  const b2Vec2 hang = Body(a)->body->GetPosition();
  EXPECT_NEAR(hang.y - 300 * kScale, 80 * kScale, 0.05);  // fell to the rope's length, and no further
  EXPECT_NEAR(hang.x, 100 * kScale, 0.05);
}

}  // namespace physics_joints_test
