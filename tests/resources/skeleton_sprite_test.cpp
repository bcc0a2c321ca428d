// Skeletal sprites without a game: the data-file load (its console lines), posing by frame at
// room speed 30 (before, at and past the end of an animation, and backwards), skeletons without
// animations, the bounds' box and collision tests, skins, attachments, bone data and pose through
// maps, the lists and copies.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "engine/core/value.h"
#include "engine/data/ds_list.h"
#include "engine/data/ds_map.h"
#include "engine/resources/skeleton.h"
#include "tests/resources/skeleton_files.h"

namespace skeleton_sprite_test {

std::unique_ptr<CSkeletonSprite> Load(const std::string& json, const std::string& atlas = skeleton_files::kAtlas) {
  std::string bytes = json + atlas;
  return CSkeletonSprite::LoadFromData(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(json.size()),
                                       uint32_t(atlas.size()), 0, 0, 0, "spr_test");
}

class SkeletonSpriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    skel::Skeleton_SetYDown(true);
    sprite_ = Load(skeleton_files::kJson);
    ASSERT_TRUE(sprite_->IsValid());
    instance_ = std::make_unique<CSkeletonInstance>(*sprite_);
  }
  void TearDown() override { skel::Skeleton_SetYDown(false); }
  float ArmRotation() const { return instance_->GetSkeleton()->bones[1].rotation; }
  std::unique_ptr<CSkeletonSprite> sprite_;
  std::unique_ptr<CSkeletonInstance> instance_;
};

TEST_F(SkeletonSpriteTest, AFramePosesTheAnimationAtTheRoomSpeed) {
  // "spin" is the first animation: 1 s at speed 30 spans 30 frames, 3 degrees a frame.
  ASSERT_EQ(instance_->GetAnimation(0), "spin");
  EXPECT_EQ(instance_->FramesPerRun(), 30);
  const struct {
    int32_t frame;
    float rotation;  // after the pose
  } kSteps[] = {
      {15, 45},  // before the end
      {29, 87},
      {30, 0},   // at the end: 1/30 s on, the loop starts again
      {31, 3},   // past it: 1/30 s on again
      {5, 15},   // 5 mod 30 after 31 mod 30: 4 frames on
      {3, 9},    // backwards: 28 frames on, round the loop
      {-1, 87},  // -1 mod 30 is -1, below 3: 29 - 3 = 26 frames on
  };
  for (const auto& s : kSteps) {
    instance_->Pose(s.frame, 0, 0, 1, 1, 0, nullptr);
    EXPECT_NEAR(ArmRotation(), s.rotation, 1e-3) << s.frame;
    EXPECT_EQ(instance_->LastFrame(), s.frame);
  }
  // The same pose again changes nothing; a new place moves the skeleton without advancing it.
  instance_->Pose(-1, 0, 0, 1, 1, 0, nullptr);
  EXPECT_NEAR(ArmRotation(), 87, 1e-3);
  instance_->Pose(-1, 20, 30, -2, 1, 45, nullptr);
  EXPECT_NEAR(ArmRotation(), 87, 1e-3);
  const skel::Skeleton& s = *instance_->GetSkeleton();
  EXPECT_EQ(s.x, 20);
  EXPECT_TRUE(s.flipX);  // a negative xscale flips; the root's scale stays positive
  EXPECT_FALSE(s.flipY);
  EXPECT_EQ(s.bones[0].scaleX, 2);
  EXPECT_EQ(s.bones[0].rotation, 45);
  // The second animation, twice as long, spans 60 frames.
  instance_->SetAnimation("wave");
  EXPECT_EQ(instance_->FramesPerRun(), 60);
  EXPECT_EQ(instance_->LastFrame(), 0);
  instance_->Pose(30, 0, 0, 1, 1, 0, nullptr);
  EXPECT_NEAR(instance_->GetSkeleton()->bones[1].y, 10, 1e-3);
}

TEST_F(SkeletonSpriteTest, SkeletonDataWithoutAnimationsPosesWithoutAdvancing) {
  auto still = Load(R"({"bones": [{"name": "root"}, {"name": "b", "parent": "root", "x": 2}],
    "animations": {"instant": {"bones": {"b": {"rotate": [{"time": 0, "angle": 45}]}}}}})");
  auto none = Load(R"({"bones": [{"name": "root"}]})");
  ASSERT_TRUE(still->IsValid());
  ASSERT_TRUE(none->IsValid());
  for (CSkeletonSprite* sprite : {still.get(), none.get()}) {
    CSkeletonInstance i(*sprite);
    EXPECT_EQ(i.FramesPerRun(), 0);
    i.Pose(7, 5, 6, 1, 1, 0, nullptr);
    EXPECT_EQ(i.GetSkeleton()->x, 5);
    EXPECT_EQ(i.GetSkeleton()->bones.back().rotation, 0);  // an animation of no length never advances
    // Drawing at a time of an animation of no length (or of none) draws frame 0.
    sprite->DrawTime(nullptr, nullptr, 1.5f, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  }
  CSkeletonInstance i(*none);
  EXPECT_EQ(i.CurrentAnimation(), nullptr);
  EXPECT_EQ(i.GetAnimation(0), "");
  EXPECT_EQ(i.GetAnimationDuration("spin"), 0);
}

TEST_F(SkeletonSpriteTest, TheBoxComesFromTheBoundsOnceAPoseFoundThem) {
  CollisionRect box;
  const SkeletonPose at{0, 10.4f, 20.6f, 1, 1, 0};
  // Fresh: the bounds were never updated, so there is no box and nothing is posed.
  EXPECT_FALSE(instance_->GetBoundingBox(&box, at));
  instance_->Pose(at);
  ASSERT_TRUE(instance_->GetBoundingBox(&box, at));
  EXPECT_EQ(box.left, 4);  // trunc(10.4 - 6 + 0.5)
  EXPECT_EQ(box.top, 15);
  EXPECT_EQ(box.right, 16);
  EXPECT_EQ(box.bottom, 27);
  // Without the bounding box attached the bounds hold no polygon again.
  instance_->SetAttachment("hitbox", nullptr);
  instance_->Pose(1, 0, 0, 1, 1, 0, nullptr);
  EXPECT_FALSE(instance_->GetBoundingBox(&box, at));
}

TEST_F(SkeletonSpriteTest, CollisionTestsUseTheBoundsPolygons) {
  const SkeletonPose at{0, 20, 20, 1, 1, 0};  // the diamond |x - 20| + |y - 20| <= 6
  const struct {
    float x, y;
    bool hit;
  } kPoints[] = {{20, 20, true}, {23, 22, true}, {25, 25, false}, {26.5f, 20, false}};
  for (const auto& p : kPoints) EXPECT_EQ(instance_->CollidePoint(at, p.x, p.y), p.hit) << p.x << "," << p.y;
  EXPECT_TRUE(instance_->CollideLine(at, 0, 20, 40, 20));
  EXPECT_FALSE(instance_->CollideLine(at, 19, 20, 21, 20));  // wholly inside
  EXPECT_FALSE(instance_->CollideLine(at, 25, 25, 30, 30));
  // A rectangle wholly inside the polygon: neither its diagonal nor an edge crosses it.
  EXPECT_FALSE(instance_->CollideRectangle(at, 19, 19, 21, 21));
  EXPECT_TRUE(instance_->CollideRectangle(at, 18, 18, 30, 30));
  EXPECT_TRUE(instance_->CollideRectangle(at, 10, 10, 30, 30));  // the diagonal crosses
  EXPECT_FALSE(instance_->CollideRectangle(at, 27, 27, 30, 30));
  // Ellipses inscribed in rectangles, tested pixel by pixel inside the box.
  EXPECT_TRUE(instance_->CollideEllipse(at, CollisionRect{17, 17, 23, 23}));
  EXPECT_FALSE(instance_->CollideEllipse(at, CollisionRect{24, 24, 30, 30}));
  // Width 1: rx = 0, so every pixel off the centre column is skipped and the centre column's
  // quotient is 0 / 0: nothing is found even where the column crosses the polygon.
  EXPECT_FALSE(instance_->CollideEllipse(at, CollisionRect{20, 10, 21, 30}));
  EXPECT_TRUE(instance_->CollideEllipse(at, CollisionRect{19, 10, 21, 30}));
  // Skeleton against skeleton: an edge of the other's polygon must cross this one's.
  CSkeletonInstance other(*sprite_);
  EXPECT_TRUE(instance_->CollideSkeleton(at, other, SkeletonPose{0, 28, 20, 1, 1, 0}));
  EXPECT_FALSE(instance_->CollideSkeleton(at, other, SkeletonPose{0, 31, 31, 1, 1, 0}));
  // One inside the other without crossing edges is not found.
  EXPECT_FALSE(instance_->CollideSkeleton(at, other, SkeletonPose{0, 20, 20, 0.25f, 0.25f, 0}));
}

TEST_F(SkeletonSpriteTest, SkinsAndAttachmentsAreFoundByName) {
  skel::Skeleton& s = *instance_->GetSkeleton();
  EXPECT_EQ(instance_->GetSkin(), "default");
  const skel::Attachment* red = s.slots[0].attachment;
  instance_->SetSkin("blue");
  EXPECT_EQ(instance_->GetSkin(), "blue");
  EXPECT_NE(s.slots[0].attachment, red);
  EXPECT_EQ(static_cast<const skel::RegionAttachment*>(s.slots[0].attachment)->region->name, "blue");
  EXPECT_EQ(s.slots[1].attachment->name, "hitbox");  // the default skin's, which "blue" lacks
  instance_->SetSkin("gold");  // unknown: the skin stays, the slots go back to their setup
  EXPECT_EQ(instance_->GetSkin(), "blue");
  EXPECT_EQ(instance_->GetAttachment("body"), "body");
  EXPECT_EQ(instance_->GetAttachment("empty"), "");
  EXPECT_EQ(instance_->GetAttachment("nowhere"), "");
  // A created attachment is found only when no skin has one of that name for the slot.
  instance_->MakeRegionAttachment("body", "page", -1, 4, 4, 0, 0, 1, 1, 0, 0, 1, 1, 0);
  instance_->MakeRegionAttachment("patch", "page", -1, 4, 4, 0, 0, 1, 1, 0, 0, 1, 1, 0);
  instance_->SetAttachment("empty", "patch");
  EXPECT_EQ(instance_->GetAttachment("empty"), "patch");
  instance_->SetAttachment("flag", "body");  // no skin has "body" for "flag": the created one
  EXPECT_EQ(s.slots[2].attachment->name, "body");
  instance_->SetAttachment("body", "body");  // the skin's
  EXPECT_NE(static_cast<const skel::RegionAttachment*>(s.slots[0].attachment)->region->page->name, "page");
  instance_->SetAttachment("body", "nothing");  // unknown: unchanged
  EXPECT_EQ(instance_->GetAttachment("body"), "body");
  instance_->SetAttachment("body", nullptr);
  EXPECT_EQ(instance_->GetAttachment("body"), "");
}

TEST_F(SkeletonSpriteTest, BonesReadAndWriteThroughMaps) {
  const int32_t map = DsMapCreate();
  instance_->Pose(0, 0, 0, 1, 1, 0, nullptr);
  EXPECT_TRUE(instance_->GetBoneData("arm", map));
  Value v = Value::MakeUndefined();
  ASSERT_TRUE(DsMapFindValue(map, "x", &v));
  EXPECT_EQ(v.real, 10);
  ASSERT_TRUE(DsMapFindValue(map, "parent", &v));
  EXPECT_STREQ(Value_GetStringText(&v), "root");
  Value_Free(&v);
  // A map id that names no map, and a bone the skeleton lacks, answer false.
  for (int32_t bad : {-1, map + 1, 2147483647, int32_t(-2147483647 - 1)}) {
    EXPECT_FALSE(instance_->GetBoneData("arm", bad)) << bad;
    EXPECT_FALSE(instance_->SetBoneState("arm", bad)) << bad;
  }
  EXPECT_FALSE(instance_->GetBoneState("leg", map));
  // Setup data is the sprite's: every instance sees it.
  const int32_t set = DsMapCreate();
  DsMapAddReal(set, "x", 4);
  DsMapAddReal(set, "angle", 30);
  ASSERT_TRUE(instance_->SetBoneData("arm", set));
  CSkeletonInstance second(*sprite_);
  EXPECT_EQ(second.GetSkeleton()->bones[1].data->x, 4);
  EXPECT_EQ(second.GetSkeleton()->bones[1].data->rotation, 30);
  // The pose is the instance's own.
  const int32_t pose = DsMapCreate();
  DsMapAddReal(pose, "x", 4);
  DsMapAddReal(pose, "angle", 30);
  DsMapAddReal(pose, "xscale", 1);
  second.GetSkeleton()->bones[1].x = 6;
  ASSERT_TRUE(instance_->SetBoneState("arm", pose));
  EXPECT_EQ(instance_->GetSkeleton()->bones[1].x, 4);
  EXPECT_EQ(second.GetSkeleton()->bones[1].x, 6);
  instance_->GetSkeleton()->UpdateWorldTransform();
  const int32_t state = DsMapCreate();
  ASSERT_TRUE(instance_->GetBoneState("arm", state));
  ASSERT_TRUE(DsMapFindValue(state, "worldX", &v));
  EXPECT_NEAR(v.real, 4, 1e-4);
  ASSERT_TRUE(DsMapFindValue(state, "worldAngle", &v));
  EXPECT_NEAR(v.real, 30, 1e-4);
  // Hostile values land in the float range (NaN stays NaN); posing and testing them is safe.
  const int32_t wild = DsMapCreate();
  DsMapAddReal(wild, "x", 1e300);
  DsMapAddReal(wild, "y", std::nan(""));
  DsMapAddReal(wild, "xscale", -1e300);
  ASSERT_TRUE(instance_->SetBoneState("arm", wild));
  EXPECT_EQ(instance_->GetSkeleton()->bones[1].x, std::numeric_limits<float>::max());
  EXPECT_TRUE(std::isnan(instance_->GetSkeleton()->bones[1].y));
  EXPECT_EQ(instance_->GetSkeleton()->bones[1].scaleX, -std::numeric_limits<float>::max());
  ASSERT_TRUE(instance_->SetBoneState("root", wild));  // the bounds' polygon goes with it
  instance_->Pose(1, 0, 0, 1, 1, 0, nullptr);
  CollisionRect box;
  instance_->GetBoundingBox(&box, SkeletonPose{1, 0, 0, 1, 1, 0});
  EXPECT_FALSE(instance_->CollidePoint(SkeletonPose{1, 0, 0, 1, 1, 0}, 0, 0));
  instance_->CollideEllipse(SkeletonPose{1, 0, 0, 1, 1, 0}, CollisionRect{-2147483647 - 1, -5, 2147483647, 5});
  for (int32_t m : {map, set, pose, state, wild}) DsMapDestroy(m);
}

TEST_F(SkeletonSpriteTest, ListsNameTheAnimationsSkinsAndSlots) {
  const int32_t list = DsListCreate();
  sprite_->GetAnimationList(list);
  sprite_->GetSkinList(list);
  sprite_->GetAnimationList(list + 1);  // no list: nothing
  CDS_List* l = DsListTable().Get(list);
  ASSERT_EQ(l->Size(), 4);
  const char* want[] = {"spin", "wave", "default", "blue"};
  for (int32_t i = 0; i < 4; ++i) EXPECT_STREQ(Value_GetStringText(l->GetItem(i)), want[i]);
  const int32_t slots = DsListCreate();
  sprite_->GetSlotList(slots);
  CDS_List* s = DsListTable().Get(slots);
  ASSERT_EQ(s->Size(), 4);
  Value v = Value::MakeUndefined();
  const int32_t last = int32_t(s->GetItem(3)->real);
  ASSERT_TRUE(DsMapFindValue(last, "attachment", &v));
  EXPECT_STREQ(Value_GetStringText(&v), "(none)");
  ASSERT_TRUE(DsMapFindValue(last, "bone", &v));
  EXPECT_STREQ(Value_GetStringText(&v), "arm");
  Value_Free(&v);
  for (int32_t i = 0; i < 4; ++i) DsMapDestroy(int32_t(s->GetItem(i)->real));
  DsListTable().Destroy(slots);
  DsListTable().Destroy(list);
}

TEST_F(SkeletonSpriteTest, ACopyPlaysTheSameTracksSkinAttachmentsAndMixesInTheSamePose) {
  instance_->SetAnimation("wave");
  instance_->SetAnimationExt("spin", 2);
  instance_->SetSkin("blue");
  instance_->SetMix("wave", "spin", 0.5f);
  instance_->MakeRegionAttachment("patch", "page", -1, 4, 4, 0, 0, 1, 1, 2, 3, 1, 1, 0);
  instance_->SetAttachment("empty", "patch");
  instance_->drawBounds = true;
  instance_->Pose(12, 7, 8, 2, 1, 15, nullptr);
  std::unique_ptr<CSkeletonInstance> copy = CSkeletonInstance::CopyOf(*instance_);
  EXPECT_EQ(copy->GetAnimation(0), "wave");
  EXPECT_EQ(copy->GetAnimation(1), "");
  EXPECT_EQ(copy->GetAnimation(2), "spin");
  EXPECT_EQ(copy->GetSkin(), "blue");
  EXPECT_EQ(copy->GetAttachment("empty"), "patch");
  EXPECT_TRUE(copy->drawBounds);
  EXPECT_EQ(copy->LastFrame(), 12);
  const skel::Skeleton& s = *copy->GetSkeleton();
  EXPECT_EQ(s.x, 7);
  EXPECT_EQ(s.y, 8);
  EXPECT_EQ(s.bones[0].scaleX, 2);
  EXPECT_EQ(s.bones[0].rotation, 15);
  // The mix came along: "spin" after "wave" fades in.
  copy->SetAnimation("spin");
  ASSERT_NE(copy->GetSkeleton(), nullptr);
  CollisionRect box;
  EXPECT_TRUE(copy->GetBoundingBox(&box, SkeletonPose{12, 7, 8, 2, 1, 15}));
}

TEST(SkeletonSpriteLoadTest, DataThatDoesNotReadLeavesTheSpriteInvalid) {
  EXPECT_FALSE(Load("{}", "atlas")->IsValid());
  EXPECT_FALSE(Load(skeleton_files::kJson, "page.png\nred\n xy: nope\n")->IsValid());
  EXPECT_FALSE(Load(skeleton_files::kJson, "page.png\n")->IsValid());  // the regions are missing
  EXPECT_TRUE(Load(skeleton_files::kJson)->IsValid());
  // A sprite deleted under its instances leaves what they show alive.
  auto sprite = Load(skeleton_files::kJson);
  auto instance = std::make_unique<CSkeletonInstance>(*sprite);
  sprite.reset();
  instance->Pose(3, 1, 2, 1, 1, 0, nullptr);
  EXPECT_EQ(instance->GetAnimation(0), "spin");
}

}  // namespace skeleton_sprite_test
