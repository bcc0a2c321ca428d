// Physics bodies of instances: the fixture calls a recording physics service sees for circles,
// boxes and polygons (scaled points, reversed for a mirrored instance), the two shape messages,
// and bodies made again by an object change and destroyed with the instance.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/runtime_error.h"
#include "engine/core/seams/physics_services.h"
#include "engine/core/seams/resource_services.h"
#include "engine/core/value.h"
#include "engine/world/commands.h"
#include "engine/world/room.h"
#include "tests/world/world_model_fixture.h"

namespace {

// Only sprite 0 exists, 16 x 16; any other index fails, so an object whose sprite is missing gets
// no body.
struct OneSprite : ResourceServices {
  bool Sprite_GetInfo(int32_t index, SpriteInfo* out) override {
    if (index != 0) return false;
    *out = SpriteInfo{16, 16, 0, 0, 0, 0, 15, 15, 1, false, 0};
    return true;
  }
};

// Writes every fixture and body call as a line.
struct RecordingPhysics : PhysicsServices {
  // The world scale of 0.5 multiplies shape sizes: a radius of 10 is recorded as "circle 5", a
  // polygon point 8,0 as "point 4,0".
  float PhysicsWorld_GetScale(void*) override { return 0.5f; }
  int32_t PhysicsFixture_Create() override {
    calls.push_back("create " + std::to_string(nextFixture));
    // Fixture ids count up from 1, so each body a test builds shows in the log under the next
    // number.
    return nextFixture++;
  }
  void PhysicsFixture_SetCircleShape(int32_t f, float radius) override { Call(f, "circle " + Num(radius)); }
  void PhysicsFixture_SetPolygonShape(int32_t f) override { Call(f, "polygon"); }
  void PhysicsFixture_AddPoint(int32_t f, float x, float y) override { Call(f, "point " + Num(x) + "," + Num(y)); }
  void PhysicsFixture_SetSettings(int32_t f, const PhysicsFixtureSettings& s) override {
    Call(f, "settings " + Num(s.density) + " " + Num(s.restitution) + " " + Num(s.friction) + " " +
                std::to_string(s.collisionGroup) + (s.sensor ? " sensor" : "") + (s.kinematic ? " kinematic" : ""));
  }
  // Logs "world" only when handed the room's own world object, which SetUp sets as worldHandle;
  // any other handle logs "?".
  void* PhysicsWorld_BindFixture(void* world, int32_t f, CInstance* instance, float ox, float oy) override {
    Call(f, "bind " + std::string(world == worldHandle ? "world" : "?") + " " + std::to_string(instance->id) + " " +
                Num(ox) + "," + Num(oy));
    // Each bind takes the next slot, so the returned pointer later names the body in "destroy N"
    // through Body.
    return &bodySlots[made++];
  }
  void PhysicsWorld_DestroyBody(void*, void* body) override { calls.push_back("destroy " + std::to_string(Body(body))); }
  void PhysicsFixture_Delete(int32_t f) override { Call(f, "delete"); }

  void Call(int32_t f, const std::string& what) { calls.push_back(std::to_string(f) + " " + what); }
  static std::string Num(float v) {
    char text[32];
    // %g keeps the log short and prints negative zero as "-0", which the mirrored polygon cases
    // expect.
    std::snprintf(text, sizeof text, "%g", double(v));
    return text;
  }
  // Bodies are numbered from 1 in the order they were made.
  size_t Body(void* body) const { return size_t(static_cast<int*>(body) - bodySlots) + 1; }

  void* worldHandle = nullptr;
  int32_t nextFixture = 1;
  int bodySlots[16] = {};
  size_t made = 0;
  std::vector<std::string> calls;
};

class PhysicsBodyTest : public WorldModelTest {
 protected:
  // Services are installed before any room or instance exists, since building a body reads the
  // sprite and physics services.
  void SetUp() override {
    WorldModelTest::SetUp();
    ResourceServiceSlot().Set(&sprites_);
    PhysicsServiceSlot().Set(&physics_);
    ShowErrorDialogs = false;
    // Sprite word 0 makes oOther use sprite 0, the only one OneSprite knows; the settings below
    // are what every "settings 2 0.25 0.5 3 sensor" line records.
    objects_[kOther].spriteWord = 0;
    objects_[kOther].usesPhysics = true;
    objects_[kOther].density = 2;
    objects_[kOther].restitution = 0.25f;
    objects_[kOther].friction = 0.5f;
    objects_[kOther].collisionGroup = 3;
    objects_[kOther].sensor = true;
    room_.physicsWorldObject = &world_;
    physics_.worldHandle = &world_;
  }
  // Instances are deleted while the recording service is still set, so their bodies are destroyed
  // through it; the slots are cleared because they point at members of this fixture.
  void TearDown() override {
    Room_SetCurrent(nullptr);
    room_.DeleteAllInstances();
    room_.physicsWorldObject = nullptr;
    ResourceServiceSlot().Set(nullptr);
    PhysicsServiceSlot().Set(nullptr);
    WorldModelTest::TearDown();
  }
  void Shape(int32_t kind, std::vector<std::array<float, 2>> points) {
    objects_[kOther].shapeKind = kind;
    objects_[kOther].shapePoints = std::move(points);
  }
  OneSprite sprites_;
  RecordingPhysics physics_;
  int world_ = 0;
  CRoom room_;
};

TEST_F(PhysicsBodyTest, CircleBodiesTakeTheFirstPointAsOffsetAndTheSecondAsRadius) {
  Shape(0, {{4, 6}, {10, 0}});
  ASSERT_TRUE(BuildAndLoad());
  CInstance* i = room_.AddInstance(0, 0, kOther);
  const std::string id = std::to_string(i->id);
  // The offset is the negated first point (-4,-6) and is not scaled by the world scale; the
  // fixture is deleted once bound, while the body stays.
  EXPECT_EQ(physics_.calls, (std::vector<std::string>{"create 1", "1 circle 5", "1 settings 2 0.25 0.5 3 sensor",
                                                      "1 bind world " + id + " -4,-6", "1 delete"}));
  EXPECT_NE(i->physics_object, nullptr);
  EXPECT_EQ(LastErrorText, nullptr);

  // Unequal scales: the message, then a body at scale 1.
  physics_.calls.clear();
  // x scale 2 against y scale 3 cannot scale a circle evenly: the error message is set, it does
  // not abort, and the body is built at scale 1 (radius 10 * 0.5 = 5, offset -4,-6).
  i->image_xscale = 2;
  i->image_yscale = 3;
  i->RebuildPhysicsBody(&room_);
  ASSERT_NE(LastErrorText, nullptr);
  EXPECT_NE(std::string(LastErrorText->text)
                .find("Image scale for physics object using circle collision should not vary across axes: oOther\n"),
            std::string::npos);
  EXPECT_FALSE(ErrorAborting);
  EXPECT_EQ(physics_.calls, (std::vector<std::string>{"destroy 1", "create 2", "2 circle 5",
                                                      "2 settings 2 0.25 0.5 3 sensor",
                                                      "2 bind world " + id + " -4,-6", "2 delete"}));
  // Equal scales scale the circle.
  physics_.calls.clear();
  // Both scales at 2: radius 10 * 2 * 0.5 = 10 and offset -(4,6) * 2 = -8,-12.
  i->image_yscale = 2;
  i->RebuildPhysicsBody(&room_);
  EXPECT_EQ(physics_.calls[2], "3 circle 10");
  EXPECT_EQ(physics_.calls[4], "3 bind world " + id + " -8,-12");
}

TEST_F(PhysicsBodyTest, ACircleWithoutASecondPointShowsItsMessageAndGetsNoBody) {
  Shape(0, {{4, 6}});
  ASSERT_TRUE(BuildAndLoad());
  CInstance* i = room_.AddInstance(0, 0, kOther);
  // A circle needs two points, so no fixture is even created.
  EXPECT_TRUE(physics_.calls.empty());
  EXPECT_EQ(i->physics_object, nullptr);
  ASSERT_NE(LastErrorText, nullptr);
  EXPECT_NE(std::string(LastErrorText->text).find("Corrupt shape data for oOther\n"), std::string::npos);
  EXPECT_FALSE(ErrorAborting);
}

TEST_F(PhysicsBodyTest, PolygonPointsAreScaledAndReversedWhenMirrored) {
  Shape(2, {{0, 0}, {8, 0}, {4, 6}});
  ASSERT_TRUE(BuildAndLoad());
  // Points are scaled by image scale times 0.5; with x scale -1, 8,0 becomes -4,0 and 4,6 becomes
  // -2,3, and the order is reversed to -2,3; -4,0; -0,0.
  const struct {
    float xscale, yscale;
    std::vector<std::string> points;
  } cases[] = {
      {1, 1, {"point 0,0", "point 4,0", "point 2,3"}},
      {2, 3, {"point 0,0", "point 8,0", "point 4,9"}},
      {-1, 1, {"point -2,3", "point -4,0", "point -0,0"}},
      {-1, -2, {"point -0,-0", "point -4,-0", "point -2,-6"}},
  };
  CInstance* i = room_.AddInstance(0, 0, kOther);
  for (const auto& c : cases) {
    physics_.calls.clear();
    i->image_xscale = c.xscale;
    i->image_yscale = c.yscale;
    i->RebuildPhysicsBody(&room_);
    // Nine calls: destroy, create, polygon, three points, settings, bind, delete.
    ASSERT_EQ(physics_.calls.size(), 9u) << c.xscale << "," << c.yscale;  // the old body goes first
    EXPECT_EQ(physics_.calls[2].substr(physics_.calls[2].find(' ') + 1), "polygon");
    for (size_t n = 0; n < 3; ++n)
      EXPECT_EQ(physics_.calls[3 + n].substr(physics_.calls[3 + n].find(' ') + 1), c.points[n])
          << c.xscale << "," << c.yscale;
    EXPECT_EQ(physics_.calls[7].substr(physics_.calls[7].rfind(' ')), " 0,0");  // no offset for polygons
  }
}

TEST_F(PhysicsBodyTest, NoBodyWithoutPhysicsASpriteOrAWorld) {
  Shape(1, {{0, 0}, {8, 0}, {8, 8}, {0, 8}});
  // oSolo asks for physics but its sprite 7 is missing; oParent has no physics; oOther qualifies
  // but the room has no world by then.
  objects_[kSolo].usesPhysics = true;  // its sprite does not exist
  ASSERT_TRUE(BuildAndLoad());
  room_.AddInstance(0, 0, kSolo);
  room_.AddInstance(0, 0, kParent);
  room_.physicsWorldObject = nullptr;
  room_.AddInstance(0, 0, kOther);
  EXPECT_TRUE(physics_.calls.empty());
}

TEST_F(PhysicsBodyTest, ChangingObjectRemakesTheBodyAndFreeingDestroysIt) {
  Shape(1, {{0, 0}, {8, 0}, {8, 8}, {0, 8}});
  ASSERT_TRUE(BuildAndLoad());
  Room_SetCurrent(&room_);
  CInstance* i = room_.AddInstance(0, 0, kOther);
  physics_.calls.clear();
  // oParent has no physics, so the change only destroys body 1.
  Command_InstanceChange(i, kParent, false);  // no physics there
  EXPECT_EQ(physics_.calls, std::vector<std::string>{"destroy 1"});
  EXPECT_EQ(i->physics_object, nullptr);
  // Back to oOther builds a new body with fixture 2.
  Command_InstanceChange(i, kOther, false);
  EXPECT_EQ(physics_.calls.back(), "2 delete");
  EXPECT_NE(i->physics_object, nullptr);
  physics_.calls.clear();
  // Deleting the instance destroys its body through the physics service.
  room_.DeleteInstance(i);
  EXPECT_EQ(physics_.calls, std::vector<std::string>{"destroy 2"});
}

}  // namespace
