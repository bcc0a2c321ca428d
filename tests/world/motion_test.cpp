// Instance motion: friction, gravity and added motion, path following with every end action, and
// the motion phase of a step over a hand-made path.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/core/seams/physics_services.h"
#include "engine/core/seams/resource_services.h"
#include "engine/world/room.h"
#include "engine/world/step.h"
#include "tests/world/world_model_fixture.h"

namespace {

// Path 0: a straight run of 128 pixels to the right from (20, 40) at the normal speed.
// Path 1: the same run at half speed. Path 2 exists with no length. Sprite 0: 16 x 16.
struct FakePaths : ResourceServices {
  bool Sprite_GetInfo(int32_t index, SpriteInfo* out) override {
    if (index != 0) return false;
    *out = SpriteInfo{16, 16, 0, 0, 0, 0, 15, 15, 1, false, 0};
    return true;
  }
  bool Path_Exists(int32_t index) override { return index >= 0 && index <= 2; }
  float Path_GetLength(int32_t index) override { return index == 2 ? 0.0f : 128.0f; }
  bool Path_GetPosition(int32_t index, float t, float* x, float* y, float* speed) override {
    if (!Path_Exists(index)) return false;
    *x = 20 + 128 * std::clamp(t, 0.0f, 1.0f);
    *y = 40;
    *speed = index == 1 ? 50.0f : 100.0f;
    return true;
  }
};

class MotionTest : public WorldModelTest {
 protected:
  void SetUp() override {
    WorldModelTest::SetUp();
    ResourceServiceSlot().Set(&paths_);
    ASSERT_TRUE(BuildAndLoad());
    i_ = Make(kOther, 0, 0);
  }
  void TearDown() override {
    ResourceServiceSlot().Set(nullptr);
    WorldModelTest::TearDown();
  }
  FakePaths paths_;
  CInstance* i_ = nullptr;
};

TEST_F(MotionTest, FrictionSlowsToAStopAndGravityAddsItsVector) {
  struct Case {
    float hspeed, vspeed, friction, gravity, gravityDirection;
    float speed, direction, hspeedAfter, vspeedAfter;
  };
  const Case cases[] = {
      {0.3f, 0, 0.5f, 0, 270, 0, 0, 0, 0},          // friction never turns the motion round
      {2, 0, 0.5f, 0, 270, 1.5f, 0, 1.5f, 0},       // slowed along its direction
      {0, -3, 1, 0, 270, 2, 90, 0, -2},             // upwards
      {0, 0, 0, 0.5f, 270, 0.5f, 270, 0, 0.5f},     // gravity from rest
      {3, 0, 0, 4, 90, 5, 53.130102f, 3, -4},       // gravity added as a vector
      {1, 0, 1, 2, 180, 2, 180, -2, 0},             // friction first (to 0), then gravity
  };
  for (const Case& c : cases) {
    i_->hspeed = c.hspeed;
    i_->vspeed = c.vspeed;
    i_->ComputeDirectionSpeed();
    i_->friction = c.friction;
    i_->gravity = c.gravity;
    i_->gravity_direction = c.gravityDirection;
    i_->ApplyFrictionGravity();
    EXPECT_FLOAT_EQ(i_->speed, c.speed) << c.hspeed << "," << c.vspeed;
    EXPECT_FLOAT_EQ(i_->direction, c.direction) << c.hspeed << "," << c.vspeed;
    EXPECT_NEAR(i_->hspeed, c.hspeedAfter, 1e-6) << c.hspeed << "," << c.vspeed;
    EXPECT_NEAR(i_->vspeed, c.vspeedAfter, 1e-6) << c.hspeed << "," << c.vspeed;
  }
}

// Friction and gravity act when they are not 0: a 0 of either sign leaves the motion exactly as
// it was, while the smallest value there is and a NaN still act.
TEST_F(MotionTest, FrictionAndGravityActUnlessTheyAreZero) {
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const float kTiny = std::numeric_limits<float>::denorm_min();
  struct Case {
    float vspeed, friction, gravity;
    bool moved;  // the speeds are not the ones it had
    bool nan;    // they became NaN
  };
  const Case cases[] = {
      {2, 0, 0, false, false},        {2, -0.0f, 0, false, false},   {0, 0, -0.0f, false, false},
      {2, -0.0f, -0.0f, false, false}, {0, 0, kTiny, true, false},    {0, 0, -kTiny, true, false},
      {2, kNaN, 0, true, true},       {0, 0, kNaN, true, true},      {2, -0.0f, kNaN, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.vspeed << "," << c.friction << "," << c.gravity);
    i_->hspeed = 0;
    i_->vspeed = c.vspeed;
    i_->ComputeDirectionSpeed();
    i_->friction = c.friction;
    i_->gravity = c.gravity;
    i_->gravity_direction = 90;
    i_->ApplyFrictionGravity();
    const bool same = std::bit_cast<uint32_t>(i_->hspeed) == std::bit_cast<uint32_t>(0.0f) &&
                      std::bit_cast<uint32_t>(i_->vspeed) == std::bit_cast<uint32_t>(c.vspeed);
    EXPECT_EQ(!same, c.moved);
    EXPECT_EQ(std::isnan(i_->vspeed) || std::isnan(i_->speed), c.nan);
  }
}

TEST_F(MotionTest, FrictionLeavesASpeedOfExactlyZeroAlone) {
  i_->SetDirection(45);
  i_->friction = 0.5f;
  i_->ComputeBoundingBox();
  i_->ApplyFrictionGravity();
  EXPECT_FALSE(i_->bbox_dirty);  // nothing was recomputed
  EXPECT_EQ(i_->direction, 45.0f);
}

// Directions wrap by steps of 360 in single precision: a tiny negative direction rounds up to 360
// and ends as 0, a whole number of turns below zero ends as +0, and directions too large to step
// through still wrap (by their remainder) instead of running for ever.
TEST_F(MotionTest, DirectionsWrapByStepsOfATurnInSinglePrecision) {
  // The steps exactly as they are meant, for values small enough to step through.
  const auto stepped = [](float d) {
    while (d < 0.0f) d += 360.0f;
    while (d > 360.0f) d -= 360.0f;
    return std::fmod(d, 360.0f);
  };
  struct Case {
    float in, out;
    bool negativeZero;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {-0.00001f, 0, false},   // -0.00001 + 360 rounds to 360
      {-360.00001f, 0, false},  // -360 + 360 is +0
      {-360, 0, false},
      {-720, 0, false},
      {-0.0f, 0, true},  // nothing to step: the sign stays
      {0, 0, false},
      {360, 0, false},
      {720, 0, false},
      {-1, 359, false},
      {359.5f, 359.5f, false},
      {-90, 270, false},
      {2147483647.0f, 128, false},   // 2^31 = 5965232 turns and 128
      {-2147483648.0f, 232, false},  // -2^31: 232 short of a whole turn
      {-1e30f, stepped(std::fmod(-1e30f, 360.0f)), false},
      {3.6e9f, 0, false},   // a whole number of turns, far out
      {-3.6e9f, 0, false},  // the same below zero: +0 as the last step gives
  };
  for (const Case& c : cases) {
    i_->SetDirection(c.in);
    EXPECT_EQ(i_->direction, c.out) << c.in;
    EXPECT_EQ(std::signbit(i_->direction), c.negativeZero) << c.in;
  }
  for (float bad : {nan, inf, -inf}) {
    i_->SetDirection(bad);
    EXPECT_TRUE(std::isnan(i_->direction)) << bad;
  }
  // Across the range where both can run, the remainder taken for larger values gives the steps'
  // result bit for bit, whole turns and near misses included.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> spread(-1e6f, 1e6f);
  std::uniform_int_distribution<int> turns(-2000, 2000);
  for (int k = 0; k < 3000; ++k) {
    float d = spread(random);
    if (k % 3 == 1) d = float(turns(random)) * 360.0f;
    if (k % 3 == 2) d = std::nextafter(float(turns(random)) * 360.0f, k % 2 ? inf : -inf);
    i_->SetDirection(d);
    const float want = stepped(d);
    ASSERT_EQ(std::bit_cast<uint32_t>(i_->direction), std::bit_cast<uint32_t>(want)) << d;
  }
}

TEST_F(MotionTest, AddMotionSumsTheVectorsInSinglePrecision) {
  i_->SetVSpeed(-4);
  i_->AddMotion(0, 3);
  EXPECT_EQ(i_->hspeed, 3.0f);
  EXPECT_EQ(i_->vspeed, -4.0f);
  EXPECT_EQ(i_->speed, 5.0f);
  EXPECT_FLOAT_EQ(i_->direction, 53.130102f);
  // A right angle lands on whole numbers through the snap.
  i_->AddMotion(90, 4);
  EXPECT_NEAR(i_->hspeed, 3.0f, 1e-6);
  EXPECT_EQ(i_->vspeed, -8.0f);
}

TEST_F(MotionTest, StartingAPath) {
  i_->SetPosition(5, 6);
  i_->StartPath(0, 4, 1, 0, false, 1);
  EXPECT_EQ(i_->path_index, 0);
  EXPECT_EQ(i_->path_position, 0.0f);
  EXPECT_EQ(i_->x, 20.0f);  // absolute: to the path's start
  EXPECT_EQ(i_->y, 40.0f);
  EXPECT_EQ(i_->path_origin_x, 20.0f);
  EXPECT_EQ(i_->path_endaction, 1);

  i_->StartPath(0, -4, 1, 0, false, 0);  // backwards: to the path's end, the origin its start
  EXPECT_EQ(i_->path_position, 1.0f);
  EXPECT_EQ(i_->path_positionprevious, 1.0f);
  EXPECT_EQ(i_->x, 148.0f);
  EXPECT_EQ(i_->path_origin_x, 20.0f);

  i_->SetPosition(5, 6);
  i_->StartPath(0, 4, 2, 30, true, 3);  // relative: the origin is where the instance stands
  EXPECT_EQ(i_->x, 5.0f);
  EXPECT_EQ(i_->path_origin_x, 5.0f);
  EXPECT_EQ(i_->path_origin_y, 6.0f);
  EXPECT_EQ(i_->path_scale, 2.0f);
  EXPECT_EQ(i_->path_orientation, 30.0f);

  for (int32_t missing : {2, 3, 99}) {  // no length, no path
    i_->StartPath(missing, 4, 1, 0, true, 0);
    EXPECT_EQ(i_->path_index, -1) << missing;
  }
  i_->StartPath(0, 8, -1, 45, true, 2);  // a negative scale ends it after the speed is taken
  EXPECT_EQ(i_->path_index, -1);
  EXPECT_EQ(i_->path_speed, 8.0f);
  EXPECT_EQ(i_->path_orientation, 30.0f);
  i_->StartPath(-1, 1, 1, 0, true, 0);
  EXPECT_EQ(i_->path_index, -1);
  EXPECT_FALSE(i_->AdvancePath());
}

TEST_F(MotionTest, AStepAlongThePathLeavesTheSpeedsAtZero) {
  i_->SetPosition(0, 0);
  i_->StartPath(0, 16, 1, 0, true, 0);
  i_->SetSpeed(3);
  EXPECT_FALSE(i_->AdvancePath());
  EXPECT_EQ(i_->path_position, 0.125f);
  EXPECT_EQ(i_->x, 16.0f);
  EXPECT_EQ(i_->y, 0.0f);
  EXPECT_EQ(i_->speed, 0.0f);
  EXPECT_EQ(i_->hspeed, 0.0f);
  EXPECT_EQ(i_->direction, 0.0f);  // along the step
  // The point's speed factor and the scale divide the step; the orientation turns it.
  i_->SetPosition(64, 64);
  i_->StartPath(1, 16, 2, 90, true, 0);
  i_->AdvancePath();
  EXPECT_EQ(i_->path_position, 0.03125f);
  EXPECT_EQ(i_->x, 64.0f);
  EXPECT_EQ(i_->y, 56.0f);
  EXPECT_EQ(i_->direction, 90.0f);
}

TEST_F(MotionTest, TheEndOfThePathByEndAction) {
  struct Case {
    int32_t action;
    float start, speed;
    bool ended;
    int32_t index;
    float position, pathSpeed, originX, x;
  };
  // Steps of 32 pixels, a quarter of the path; the path starts from the origin (0, 0).
  const Case cases[] = {
      {0, 0.875f, 32, true, -1, 1, 32, 0, 128},         // stop
      {0, 0.125f, -32, true, -1, 1, -32, 0, 128},       // stop, backwards: still at 1
      {0, 1, 0, false, 0, 1, 0, 0, 128},                // no speed: nothing ends
      {1, 0.875f, 32, true, 0, 0.125f, 32, 0, 16},      // restart
      {1, 0.125f, -32, true, 0, 0.875f, -32, 0, 112},
      {2, 0.875f, 32, true, 0, 0.125f, 32, 128, 144},   // continue: the origin moves on
      {2, 0.125f, -32, true, 0, 0.875f, -32, -128, -16},
      {3, 0.875f, 32, true, 0, 0.875f, -32, 0, 112},    // reverse
      {3, 0.125f, -32, true, 0, 0.125f, 32, 0, 16},
      {3, 0.25f, -32, true, 0, 0, 32, 0, 0},            // landing exactly on the start
      {1, 0.25f, -32, true, 0, 1, -32, 0, 128},
      {7, 0.875f, 32, true, -1, 1, 32, 0, 128},         // unknown: as stop
  };
  for (const Case& c : cases) {
    i_->SetPosition(0, 0);
    i_->StartPath(0, c.speed, 1, 0, true, c.action);
    i_->path_position = c.start;
    const bool ended = i_->AdvancePath();
    const std::string what = std::to_string(c.action) + " from " + std::to_string(c.start);
    EXPECT_EQ(ended, c.ended) << what;
    EXPECT_EQ(i_->path_index, c.index == -1 ? -1 : 0) << what;
    EXPECT_FLOAT_EQ(i_->path_position, c.position) << what;
    EXPECT_EQ(i_->path_speed, c.pathSpeed) << what;
    EXPECT_EQ(i_->path_origin_x, c.originX) << what;
    EXPECT_FLOAT_EQ(i_->x, c.x) << what;
  }
}

// The motion phase over a live room.
class MotionPhaseTest : public MotionTest {
 protected:
  void SetUp() override {
    WorldModelTest::SetUp();
    ResourceServiceSlot().Set(&paths_);
    AddHookObject();
    objects_[kHook].spriteWord = 0;
    ASSERT_TRUE(BuildAndLoad());
    Room_SetCurrent(&room_);
  }
  void TearDown() override {
    Room_SetCurrent(nullptr);
    room_.DeleteAllInstances();
    MotionTest::TearDown();
  }
  CRoom room_;
};

TEST_F(MotionPhaseTest, MotionAppliesFrictionThenThePathThenTheSpeeds) {
  CInstance* mover = room_.AddInstance(10, 10, kHook);
  mover->SetHSpeed(4);
  mover->friction = 1;
  CInstance* walker = room_.AddInstance(0, 0, kHook);
  walker->StartPath(0, 32, 1, 0, true, 0);
  walker->path_position = 0.875f;
  EXPECT_FALSE(UpdateMotion(true));
  EXPECT_EQ(mover->x, 13.0f);  // slowed to 3 first
  EXPECT_EQ(mover->hspeed, 3.0f);
  EXPECT_EQ(walker->x, 128.0f);  // the path moved it; its speeds are 0, so nothing more
  EXPECT_EQ(walker->path_index, -1);
  EXPECT_EQ(log, std::vector<std::string>{"hook end_of_path self=" + std::to_string(walker->id)});
  log.clear();
  EXPECT_FALSE(UpdateMotion(false));  // off the path: no second end
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(walker->x, 128.0f);
}

TEST_F(MotionPhaseTest, AnInstanceMadeDuringTheMotionBatchGetsNoEndOfPath) {
  CInstance* walker = room_.AddInstance(0, 0, kHook);
  walker->StartPath(0, 32, 1, 0, true, 1);
  walker->path_position = 0.875f;
  walker->SetCreationStamp(EventBatch_Counter() + 1);  // as if made during the batch
  UpdateMotion(false);
  EXPECT_EQ(walker->x, 16.0f);  // restarted all the same
  EXPECT_TRUE(log.empty());
}

TEST_F(MotionPhaseTest, SolidCollisionsStepPathsAgainAfterTheirEvents) {
  CInstance* q = room_.AddInstance(0, 0, kHook);
  CInstance* r = room_.AddInstance(20, 0, kHook);
  q->solid = r->solid = true;
  q->StartPath(0, 16, 1, 0, true, 0);
  UpdateMotion(false);  // the path takes q into r
  ASSERT_EQ(q->x, 16.0f);
  Handle_Collision();
  // Back, the events, the path step again, still in r: back again.
  EXPECT_EQ(log, (std::vector<std::string>{"hook collision self=" + std::to_string(q->id),
                                           "hook collision self=" + std::to_string(r->id)}));
  EXPECT_EQ(q->x, 0.0f);
  EXPECT_EQ(q->path_position, 0.0f);

  UpdateMotion(false);
  hook = [&](const char*, CInstance* self, CInstance*) {
    if (self == r) r->SetPosition(100, 0);  // r steps aside in its event
  };
  Handle_Collision();
  EXPECT_EQ(q->x, 16.0f);  // stepped along its path after the events
  EXPECT_EQ(q->path_position, 0.125f);
  EXPECT_EQ(r->x, 100.0f);
}

// Every instance that has friction, gravity, a speed or a path moves as it did, and the rest stand
// exactly where they are (-0 kept), over more instances than a walk of the room asks the memory
// ahead for (the table twice); an instance that an earlier one's End of Path sets going moves in
// the same phase, and so does one made there.
TEST_F(MotionPhaseTest, InstancesMoveByWhatIsSetAndTheRestStandStill) {
  struct Case {
    const char* name;
    void (*set)(CInstance*);
    float x0, y0;  // where it starts
    float x, y;    // and where the phase leaves it
    bool ends;     // its path ends in this step
  };
  const Case cases[] = {
      {"nothing set", [](CInstance*) {}, 10, 20, 10, 20, false},
      {"nothing set at -0", [](CInstance*) {}, -0.0f, -0.0f, -0.0f, -0.0f, false},
      {"speeds of -0 at -0",
       [](CInstance* i) {
         i->hspeed = -0.0f;
         i->vspeed = -0.0f;
       },
       -0.0f, 20, -0.0f, 20, false},
      {"speeds of 0 at -0",
       [](CInstance* i) {
         i->hspeed = 0.0f;
         i->vspeed = 0.0f;
       },
       -0.0f, -0.0f, -0.0f, -0.0f, false},
      {"a horizontal speed", [](CInstance* i) { i->SetHSpeed(3); }, 10, 20, 13, 20, false},
      {"a vertical speed", [](CInstance* i) { i->SetVSpeed(-2); }, 10, 20, 10, 18, false},
      {"friction alone", [](CInstance* i) { i->friction = 1; }, 10, 20, 10, 20, false},
      {"friction and a speed",
       [](CInstance* i) {
         i->SetHSpeed(4);
         i->friction = 1;
       },
       10, 20, 13, 20, false},
      {"gravity alone", [](CInstance* i) { i->gravity = 0.5f; }, 10, 20, 10, 20.5f, false},
      {"a path", [](CInstance* i) { i->StartPath(0, 32, 1, 0, true, 0); }, 10, 20, 42, 20, false},
      {"a path that ends",
       [](CInstance* i) {
         i->StartPath(0, 32, 1, 0, true, 0);
         i->path_position = 0.875f;
       },
       10, 20, 138, 20, true},
  };
  std::vector<CInstance*> placed;
  for (int copy = 0; copy < 2; ++copy) {
    for (const Case& c : cases) {
      placed.push_back(room_.AddInstance(c.x0, c.y0, kHook));
      c.set(placed.back());
    }
  }
  ASSERT_GT(int(placed.size()), 2 * kListWalkLookahead);
  CInstance* sleeper = room_.AddInstance(5, 5, kHook);
  CInstance* made = nullptr;
  hook = [&](const char* event, CInstance*, CInstance*) {
    if (std::string(event) != "end_of_path" || made) return;
    sleeper->SetHSpeed(5);
    made = room_.AddInstance(1, 1, kHook);
    made->SetVSpeed(7);
  };
  log.clear();
  EXPECT_FALSE(UpdateMotion(false));
  std::vector<std::string> ends;
  for (size_t k = 0; k < placed.size(); ++k) {
    const Case& c = cases[k % std::size(cases)];
    SCOPED_TRACE(testing::Message() << c.name << ", copy " << k / std::size(cases));
    EXPECT_EQ(std::bit_cast<uint32_t>(placed[k]->x), std::bit_cast<uint32_t>(c.x)) << placed[k]->x;
    EXPECT_EQ(std::bit_cast<uint32_t>(placed[k]->y), std::bit_cast<uint32_t>(c.y)) << placed[k]->y;
    if (c.ends) ends.push_back("hook end_of_path self=" + std::to_string(placed[k]->id));
  }
  EXPECT_EQ(log, ends);
  EXPECT_EQ(sleeper->x, 10.0f);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->y, 8.0f);
}

// A room's physics world moves its instances instead.
struct RecordingWorld : PhysicsServices {
  void PhysicsWorld_Update(void* world, int32_t speed, bool anyPath) override {
    updates.push_back({world, speed, anyPath});
  }
  struct Update {
    void* world;
    int32_t speed;
    bool anyPath;
  };
  std::vector<Update> updates;
};

TEST_F(MotionPhaseTest, ARoomWithAPhysicsWorldStepsIt) {
  RecordingWorld physics;
  PhysicsServiceSlot().Set(&physics);
  int world = 0;
  room_.physicsWorldObject = &world;
  room_.speed = 45;
  CInstance* mover = room_.AddInstance(10, 10, kHook);
  mover->SetHSpeed(4);
  EXPECT_TRUE(UpdateMotion(true));
  room_.physicsWorldObject = nullptr;
  PhysicsServiceSlot().Set(nullptr);
  ASSERT_EQ(physics.updates.size(), 1u);
  EXPECT_EQ(physics.updates[0].world, &world);
  EXPECT_EQ(physics.updates[0].speed, 45);
  EXPECT_TRUE(physics.updates[0].anyPath);
  EXPECT_EQ(mover->x, 10.0f);
}

}  // namespace
