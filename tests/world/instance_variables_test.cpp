// Built-in instance variables through the variable routines: registration order, element rules of
// alarm, rounding of flags, depth changes, image_single, sprite measures, the bounding box,
// motion setters and physics variables without a body.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/seams/resource_services.h"
#include "engine/core/variable_access.h"
#include "tests/world/world_model_fixture.h"

namespace {

// Sprite 7: 32 x 16 pixels, origin (8, 4), box (2, 1)-(29, 14), 4 frames.
struct FakeSprites : ResourceServices {
  bool Sprite_GetInfo(int32_t index, SpriteInfo* out) override {
    if (index != 7) return false;
    *out = SpriteInfo{32, 16, 8, 4, 2, 1, 29, 14, 4, false, 0};
    return true;
  }
};

class InstanceVariablesTest : public WorldModelTest {
 protected:
  void SetUp() override {
    WorldModelTest::SetUp();
    ResourceServiceSlot().Set(&sprites_);
    ASSERT_TRUE(BuildAndLoad());
    solo_ = Make(kSolo, 100, 50);   // sprite 7, mask 3 (no such sprite: the sprite serves)
    plain_ = Make(kOther, 10.75f, -3.5f);  // no sprite
  }
  void TearDown() override {
    ResourceServiceSlot().Set(nullptr);
    WorldModelTest::TearDown();
  }
  double Get(CInstance* i, const char* name, int32_t index = kArrayWholeValue) {
    Value v = Value::MakeReal(-12345);
    EXPECT_TRUE(Variable_GetValue(i, Variable_FindBuiltin(name), index, &v)) << name;
    return v.real;
  }
  bool Set(CInstance* i, const char* name, double value, int32_t index = kArrayWholeValue) {
    Value v = Value::MakeReal(value);
    return Variable_SetValue(i, Variable_FindBuiltin(name), index, &v);
  }
  FakeSprites sprites_;
  CInstance* solo_ = nullptr;
  CInstance* plain_ = nullptr;
};

TEST_F(InstanceVariablesTest, IdsFollowTheRegistrationOrder) {
  const std::pair<const char*, int32_t> ids[] = {
      {"x", 0},           {"gravity_direction", 12}, {"alarm", 15},         {"depth", 19},
      {"bbox_bottom", 23}, {"image_single", 26},     {"image_speed", 37},   {"path_endaction", 45},
      {"iap_data", 52},   {"phy_rotation", 53},      {"phy_speed", 70},     {"phy_col_normal_y", 80},
      {"display_aa", 81}, {"delta_time", 82},        {"webgl_enabled", 83},
  };
  // The variables independent of the instance follow.
  EXPECT_EQ(Variable_GetBuiltinName(84), std::string("argument_relative"));
  for (const auto& [name, id] : ids) EXPECT_EQ(Variable_FindBuiltin(name), id) << name;
  EXPECT_EQ(Get(nullptr, "webgl_enabled"), 1);
  EXPECT_EQ(Get(nullptr, "async_load"), -1);
  // A non-instance self has no instance variables.
  Value v = Value::MakeReal(0);
  EXPECT_FALSE(Variable_GetValue(nullptr, Variable_FindBuiltin("x"), kArrayWholeValue, &v));
}

TEST_F(InstanceVariablesTest, AlarmIndicesOutsideTheArrayMeanElementZero) {
  for (int32_t index : {12, -1, kArrayWholeValue}) {
    SCOPED_TRACE(index);
    EXPECT_TRUE(Set(solo_, "alarm", 30.0 + index % 7, index));
    EXPECT_EQ(solo_->alarm[0], 30 + index % 7);
    EXPECT_EQ(Get(solo_, "alarm", index), 30 + index % 7);
  }
  EXPECT_TRUE(Set(solo_, "alarm", 2.5, 3));  // rounded to even
  EXPECT_EQ(solo_->alarm[3], 2);
  EXPECT_EQ(Get(solo_, "alarm", 11), -1);
}

TEST_F(InstanceVariablesTest, FlagsAndTimelineFlagsRoundTheirValues) {
  struct Case {
    const char* name;
    double value;
    bool set;
  };
  for (const Case& c : {Case{"visible", -1, true}, Case{"visible", 0, false}, Case{"solid", 0.4, false},
                        Case{"solid", 0.6, true}, Case{"timeline_running", 0.5, false},
                        Case{"timeline_running", 1.5, true}, Case{"timeline_loop", -3, false}}) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.value);
    EXPECT_TRUE(Set(solo_, c.name, c.value));
    EXPECT_EQ(Get(solo_, c.name), c.set ? 1 : 0);
  }
}

TEST_F(InstanceVariablesTest, OnlyANewDepthWaitsOnTheDepthChangeList) {
  EXPECT_TRUE(Set(solo_, "depth", -5));
  EXPECT_EQ(PendingDepthChanges.Count(), 0);
  EXPECT_TRUE(Set(solo_, "depth", 10));
  EXPECT_TRUE(Set(solo_, "depth", 11));
  EXPECT_EQ(PendingDepthChanges.Count(), 1);
  EXPECT_EQ(solo_->depth, 11.0f);
}

TEST_F(InstanceVariablesTest, ImageSingleAndImageIndex) {
  solo_->image_index = 1;
  EXPECT_EQ(Get(solo_, "image_single"), -1);  // animating
  EXPECT_TRUE(Set(solo_, "image_single", -3));
  EXPECT_EQ(solo_->image_speed, 1.0f);
  EXPECT_EQ(solo_->image_index, 1.0f);
  EXPECT_TRUE(Set(solo_, "image_single", 2));
  EXPECT_EQ(solo_->image_speed, 0.0f);
  EXPECT_EQ(Get(solo_, "image_single"), 2);
  EXPECT_TRUE(Set(solo_, "image_index", 57));  // not wrapped here
  EXPECT_EQ(Get(solo_, "image_index"), 57);
  EXPECT_EQ(Get(solo_, "image_number"), 4);
  EXPECT_EQ(Get(plain_, "image_number"), 0);
  // A new sprite whose frames the index passes starts over.
  EXPECT_TRUE(Set(solo_, "sprite_index", 7));
  EXPECT_EQ(solo_->image_index, 0.0f);
}

TEST_F(InstanceVariablesTest, SpriteMeasuresScaleAndAreZeroWithoutASprite) {
  EXPECT_TRUE(Set(solo_, "image_xscale", 2));
  EXPECT_TRUE(Set(solo_, "image_yscale", -1));
  EXPECT_EQ(Get(solo_, "sprite_width"), 64);
  EXPECT_EQ(Get(solo_, "sprite_height"), -16);
  EXPECT_EQ(Get(solo_, "sprite_xoffset"), 16);
  EXPECT_EQ(Get(plain_, "sprite_width"), 0);
  EXPECT_EQ(Get(plain_, "sprite_yoffset"), 0);
}

TEST_F(InstanceVariablesTest, BoundingBoxIsComputedWhenStale) {
  // Mask 3 names no sprite, so there is no mask sprite: one point at the position.
  EXPECT_EQ(Get(solo_, "bbox_left"), 100);
  EXPECT_EQ(Get(solo_, "bbox_bottom"), 50);
  EXPECT_TRUE(Set(solo_, "mask_index", -1));  // the sprite serves as the mask
  EXPECT_TRUE(solo_->bbox_dirty);
  // left = round(2 - 8 + 100) = 94, right = round(28 + 94) - 1 = 121; top = 47, bottom = 60.
  EXPECT_EQ(Get(solo_, "bbox_left"), 94);
  EXPECT_EQ(Get(solo_, "bbox_right"), 121);
  EXPECT_EQ(Get(solo_, "bbox_top"), 47);
  EXPECT_EQ(Get(solo_, "bbox_bottom"), 60);
  EXPECT_FALSE(solo_->bbox_dirty);
  // Mirrored, the edges swap before the last pixel comes off.
  EXPECT_TRUE(Set(solo_, "image_xscale", -1));
  EXPECT_TRUE(solo_->bbox_dirty);
  EXPECT_EQ(Get(solo_, "bbox_left"), 78);
  EXPECT_EQ(Get(solo_, "bbox_right"), 105);
  // A quarter turn: the box of the rotated rectangle.
  EXPECT_TRUE(Set(solo_, "image_xscale", 1));
  EXPECT_TRUE(Set(solo_, "image_angle", 90));
  EXPECT_EQ(Get(solo_, "bbox_left"), 97);    // x + min(s*y1, s*y2) = 100 - 3
  EXPECT_EQ(Get(solo_, "bbox_right"), 110);  // 100 + 11 - 1
  EXPECT_EQ(Get(solo_, "bbox_top"), 28);     // 50 - 22
  EXPECT_EQ(Get(solo_, "bbox_bottom"), 55);  // 50 + 6 - 1
  // Without sprite or mask: one point at the truncated position.
  EXPECT_EQ(Get(plain_, "bbox_left"), 10);
  EXPECT_EQ(Get(plain_, "bbox_right"), 10);
  EXPECT_EQ(Get(plain_, "bbox_top"), -3);
}

TEST_F(InstanceVariablesTest, MotionSettersKeepDirectionSpeedAndComponentsTogether) {
  EXPECT_TRUE(Set(plain_, "hspeed", 3));
  EXPECT_TRUE(Set(plain_, "vspeed", -4));
  EXPECT_NEAR(Get(plain_, "direction"), 53.130102, 1e-4);
  EXPECT_EQ(Get(plain_, "speed"), 5);
  EXPECT_TRUE(Set(plain_, "speed", 1));
  EXPECT_TRUE(Set(plain_, "direction", 90));
  EXPECT_EQ(Get(plain_, "hspeed"), 0);
  EXPECT_EQ(Get(plain_, "vspeed"), -1);
  for (const auto& [given, wrapped] : {std::pair{360.0, 0.0}, {-90.0, 270.0}, {720.0, 0.0}, {725.5, 5.5}}) {
    EXPECT_TRUE(Set(plain_, "direction", given));
    EXPECT_EQ(Get(plain_, "direction"), wrapped) << given;
  }
  // Huge and infinite directions end (stepping by 360 would never finish).
  EXPECT_TRUE(Set(plain_, "direction", 1e30));
  EXPECT_GE(Get(plain_, "direction"), 0);
  EXPECT_TRUE(Set(plain_, "direction", std::numeric_limits<double>::infinity()));
  EXPECT_TRUE(std::isnan(Get(plain_, "direction")));

  EXPECT_TRUE(Set(plain_, "x", 5));
  EXPECT_EQ(plain_->x, 5.0f);
  EXPECT_EQ(plain_->y, -3.5f);
  EXPECT_TRUE(Set(plain_, "path_position", 1.5));
  EXPECT_EQ(Get(plain_, "path_position"), 1);
  EXPECT_TRUE(Set(plain_, "image_blend", 255.4));
  EXPECT_EQ(plain_->image_blend, 255u);
}

TEST_F(InstanceVariablesTest, PhysicsVariablesFailWithoutABody) {
  for (int32_t id = Variable_FindBuiltin("phy_rotation"); id <= Variable_FindBuiltin("phy_col_normal_y"); ++id) {
    Value v = Value::MakeReal(7);
    EXPECT_FALSE(Variable_GetValue(solo_, id, 0, &v)) << Variable_GetBuiltinName(id);
    EXPECT_EQ(v.real, 7);
    EXPECT_FALSE(Variable_SetValue(solo_, id, 0, &v)) << Variable_GetBuiltinName(id);
  }
}

}  // namespace
