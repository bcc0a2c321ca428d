// Collision events from the world's contacts: a resting pair raises its events once a step
// whatever the sub-steps, a sensor once when the overlap begins, the collision variables by
// manifold and point, and entries that an earlier event destroyed.
#include <set>
#include <string>

#include "tests/physics/physics_test_support.h"

namespace physics_contacts_test {
using namespace physics_test;

struct Hit {
  int step;
  int32_t self, other;
  double points;
};

class PhysicsContactsTest : public PhysicsGameTest {
 public:
  static int step;
  static std::vector<Hit> hits;
  void SetUp() override {
    PhysicsGameTest::SetUp();
    step = 0;
    hits.clear();
  }
  static void Record(CInstance* self, CInstance* other) {
    hits.push_back(Hit{step, self->id, other->id, Var(self, "phy_collision_points")});
  }
  void Run(int steps) {
    for (int k = 0; k < steps; ++k) {
      ++step;
      Steps(1);
    }
  }
  std::vector<Hit> HitsIn(int s) const {
    std::vector<Hit> out;
    for (const Hit& h : hits)
      if (h.step == s) out.push_back(h);
    return out;
  }
};
int PhysicsContactsTest::step = 0;
std::vector<Hit> PhysicsContactsTest::hits;

TEST_F(PhysicsContactsTest, ARestingPairRaisesEachEventOnceAStepWithSubSteps) {
  const int32_t box = AddObject("oBox");
  const int32_t ground = AddObject("oGround");
  On(box, kEventCreate, 0, [](CInstance* self, CInstance*) {
    BindBox(self, 8, 8, 1);
    Call("physics_world_update_speed", self, {90});  // three sub-steps a step
  });
  On(ground, kEventCreate, 0, [](CInstance* self, CInstance*) { BindBox(self, 100, 8, 0); });
  On(box, kEventCollision, ground, Record);
  On(ground, kEventCollision, box, Record);
  const int32_t b = Place(box, 100, 100);
  const int32_t g = Place(ground, 100, 116);  // the box rests on the ground
  ASSERT_TRUE(Start());
  // Until the pair falls asleep (half a second at rest), when the library stops solving it.
  Run(12);
  for (int s = 2; s <= 12; ++s) {
    const std::vector<Hit> in = HitsIn(s);
    ASSERT_EQ(in.size(), 2u) << "step " << s;
    // One entry: the event on one instance, then on the other.
    EXPECT_EQ(in[0].self, in[1].other);
    EXPECT_EQ(in[1].self, in[0].other);
    EXPECT_TRUE((in[0].self == b && in[1].self == g) || (in[0].self == g && in[1].self == b));
    // Three manifolds of two points each.
    EXPECT_EQ(in[0].points, 6) << "step " << s;
  }
  EXPECT_NEAR(Instance_Lookup(b)->y, 100, 0.5);
  EXPECT_EQ(World()->Contacts().Count(), 0);
}

TEST_F(PhysicsContactsTest, ManyPairsEachKeepOneEntryWithAManifoldPerSubStep) {
  const int32_t box = AddObject("oBox");
  const int32_t ground = AddObject("oGround");
  On(box, kEventCreate, 0, [](CInstance* self, CInstance*) {
    BindBox(self, 4, 4, 1);
    Call("physics_world_update_speed", self, {60});
  });
  On(ground, kEventCreate, 0, [](CInstance* self, CInstance*) { BindBox(self, 320, 8, 0); });
  On(box, kEventCollision, ground, Record);
  for (int k = 0; k < 70; ++k) Place(box, 5 + 9 * k, 104);
  Place(ground, 320, 116);
  ASSERT_TRUE(Start());
  Run(3);
  const std::vector<Hit> third = HitsIn(3);
  ASSERT_EQ(third.size(), 70u);
  std::set<int32_t> boxes;
  for (const Hit& h : third) {
    boxes.insert(h.self);
    EXPECT_EQ(h.points, 4) << h.self;
  }
  EXPECT_EQ(boxes.size(), 70u);
}

TEST_F(PhysicsContactsTest, TheCollisionVariablesReadTheCurrentContactByManifoldAndPoint) {
  const int32_t box = AddObject("oBox");
  const int32_t ground = AddObject("oGround");
  static std::vector<double> reads;
  reads.clear();
  On(box, kEventCreate, 0, [](CInstance* self, CInstance*) {
    BindBox(self, 8, 8, 1);
    Call("physics_world_update_speed", self, {60});  // two sub-steps a step
  });
  On(ground, kEventCreate, 0, [](CInstance* self, CInstance*) { BindBox(self, 100, 8, 0); });
  On(box, kEventCollision, ground, [](CInstance* self, CInstance* other) {
    if (step != 10) return;
    const double n = Var(self, "phy_collision_points");
    reads.push_back(n);
    for (int32_t k = 0; k < int32_t(n); ++k) {
      reads.push_back(Var(self, "phy_collision_x", k));
      reads.push_back(Var(self, "phy_collision_y", k));
      const double nx = Var(self, "phy_col_normal_x", k), ny = Var(self, "phy_col_normal_y", k);
      reads.push_back(std::hypot(nx, ny));
    }
    for (int32_t k : {int32_t(n), int32_t(n) + 5, -1}) {
      reads.push_back(Var(self, "phy_collision_x", k));
      reads.push_back(Var(self, "phy_col_normal_y", k));
    }
    // The other instance is involved too; a third one is not.
    reads.push_back(Var(other, "phy_collision_points"));
  });
  const int32_t b = Place(box, 100, 100);
  Place(ground, 100, 116);
  const int32_t far = Place(box, 400, 0);
  ASSERT_TRUE(Start());
  Run(10);
  ASSERT_EQ(reads.size(), 1u + 4 * 3 + 6 + 1);
  EXPECT_EQ(reads[0], 4);  // two manifolds of two points
  for (int k = 0; k < 4; ++k) {
    const double x = reads[size_t(1 + 3 * k)], y = reads[size_t(2 + 3 * k)], length = reads[size_t(3 + 3 * k)];
    // The box's bottom corners, where it meets the ground (pixels).
    EXPECT_NEAR(std::fabs(x - 100), 8, 0.6) << k;
    EXPECT_NEAR(y, 108, 0.6) << k;
    EXPECT_NEAR(length, 1, 1e-5) << k;
  }
  for (int k = 13; k < 19; ++k) EXPECT_TRUE(std::isnan(reads[size_t(k)])) << k;
  EXPECT_EQ(reads[19], 4);
  // Outside an event: no points, and no point to read.
  CInstance* i = Instance_Lookup(b);
  EXPECT_EQ(Var(i, "phy_collision_points"), 0);
  EXPECT_TRUE(std::isnan(Var(i, "phy_collision_x", 0)));
  EXPECT_EQ(Var(Instance_Lookup(far), "phy_collision_points"), 0);
}

TEST_F(PhysicsContactsTest, ASensorRaisesItsEventsOnceWhenTheOverlapBegins) {
  const int32_t ball = AddObject("oBall");
  const int32_t gate = AddObject("oGate");
  On(ball, kEventCreate, 0, [](CInstance* self, CInstance*) {
    BindBox(self, 4, 4, 1);
    Call("physics_world_update_speed", self, {60});
  });
  On(gate, kEventCreate, 0, [](CInstance* self, CInstance*) {
    const double f = Call("physics_fixture_create", self, {});
    Call("physics_fixture_set_box_shape", self, {f, 100, 20});
    Call("physics_fixture_set_sensor", self, {f, 1});
    Call("physics_fixture_bind", self, {f, -1});
  });
  On(ball, kEventCollision, gate, Record);
  On(gate, kEventCollision, ball, Record);
  const int32_t b = Place(ball, 100, 100);
  Place(gate, 100, 200);
  ASSERT_TRUE(Start());
  Run(75);
  EXPECT_GT(Instance_Lookup(b)->y, 250);  // it fell through
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].step, hits[1].step);
  EXPECT_GT(hits[0].step, 1);
}

TEST_F(PhysicsContactsTest, TooManyManifoldsAreWarnedAboutAndTheEventsStillRun) {
  const int32_t box = AddObject("oBox");
  const int32_t ground = AddObject("oGround");
  On(box, kEventCreate, 0, [](CInstance* self, CInstance*) {
    BindBox(self, 8, 8, 1);
    Call("physics_world_update_speed", self, {300});  // ten sub-steps at room speed 30
  });
  On(ground, kEventCreate, 0, [](CInstance* self, CInstance*) { BindBox(self, 100, 8, 0); });
  On(box, kEventCollision, ground, Record);
  Place(box, 100, 100);
  Place(ground, 100, 116);
  ASSERT_TRUE(Start());
  Run(3);
  ASSERT_EQ(HitsIn(3).size(), 1u);
  EXPECT_EQ(HitsIn(3)[0].points, 16);  // eight manifolds kept
  EXPECT_GE(Count("WARNING: Too many manifolds in collision\n"), 2);
}

// An instance destroyed, or a fixture removed, by an event: the entries waiting for their turn
// forget its fixtures and raise nothing for it.
TEST_F(PhysicsContactsTest, AnEventThatDestroysAnInstanceSilencesItsWaitingEntries) {
  const int32_t box = AddObject("oBox");
  const int32_t ground = AddObject("oGround");
  On(box, kEventCreate, 0, [](CInstance* self, CInstance*) { BindBox(self, 8, 8, 1); });
  On(ground, kEventCreate, 0, [](CInstance* self, CInstance*) { BindBox(self, 20, 8, 0); });
  On(box, kEventCollision, ground, [](CInstance* self, CInstance* other) {
    Record(self, other);
    if (step == 5) Call("instance_destroy", self, {});
  });
  On(ground, kEventCollision, box, Record);
  // The box straddles two ground blocks: two entries a step.
  const int32_t b = Place(box, 100, 100);
  Place(ground, 84, 116);
  Place(ground, 124, 116);
  ASSERT_TRUE(Start());
  Run(4);
  EXPECT_EQ(HitsIn(4).size(), 4u);
  Run(2);
  // Step 5: the first entry's two events, then nothing for the box's second entry.
  const std::vector<Hit> fifth = HitsIn(5);
  ASSERT_EQ(fifth.size(), 2u);
  EXPECT_EQ(fifth[0].other == b ? fifth[1].self : fifth[0].self, b);
  EXPECT_EQ(HitsIn(6).size(), 0u);
  EXPECT_EQ(Instance_Lookup(b), nullptr);
  EXPECT_EQ(World()->World().GetBodyCount(), 2);  // the box's body went with it
}

TEST_F(PhysicsContactsTest, AFixtureRemovedByAnEventRaisesNoMoreEvents) {
  const int32_t box = AddObject("oBox");
  const int32_t ground = AddObject("oGround");
  On(box, kEventCreate, 0, [](CInstance* self, CInstance*) {
    BindBox(self, 8, 8, 1);
    BindBox(self, 8, 8, 1);  // a second fixture in the same place: a second entry
  });
  On(ground, kEventCreate, 0, [](CInstance* self, CInstance*) { BindBox(self, 100, 8, 0); });
  On(box, kEventCollision, ground, [](CInstance* self, CInstance* other) {
    Record(self, other);
    if (step == 5) {
      Call("physics_remove_fixture", self, {-1, 0});
      Call("physics_remove_fixture", self, {-1, 1});
    }
  });
  const int32_t b = Place(box, 100, 100);
  Place(ground, 100, 116);
  ASSERT_TRUE(Start());
  Run(4);
  EXPECT_EQ(HitsIn(4).size(), 2u);
  Run(2);
  EXPECT_EQ(HitsIn(5).size(), 1u);
  EXPECT_EQ(HitsIn(6).size(), 0u);
  EXPECT_EQ(Body(Instance_Lookup(b))->fixtures.size(), 0u);
}

}  // namespace physics_contacts_test
