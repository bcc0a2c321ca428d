// Instance collision tests: the box rejections (single precision, right and bottom + 1
// exclusive), marked instances, the ellipse and segment tests, and which tests ask a sprite's
// mask (a fake sprite service with a hand-made mask answers them).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/seams/resource_services.h"
#include "tests/world/world_model_fixture.h"

namespace {

// Sprite indices known to MaskedSprites. Any other index makes Sprite_GetInfo fail.
constexpr int32_t kPrecise = 1, kPlain = 2, kNoFrames = 3;

// 8 x 8 sprites with the origin at the top left: sprite 1 precise, sprite 2 not, sprite 3 with no
// frames. Their mask is solid in the left half only.
const char* const kMask[8] = {"XXXX....", "XXXX....", "XXXX....", "XXXX....",
                              "XXXX....", "XXXX....", "XXXX....", "XXXX...."};

// A sprite service that answers from kMask and logs each call, so the tests can tell which
// collision tests reached a mask.
struct MaskedSprites : ResourceServices {
  bool Sprite_GetInfo(int32_t index, SpriteInfo* out) override {
    if (index < kPrecise || index > kNoFrames) return false;
    *out = SpriteInfo{8, 8, 0, 0, 0, 0, 7, 7, index == kNoFrames ? 0 : 1, index == kPrecise, 0};
    return true;
  }
  // A room pixel of a sprite placed without scale or angle.
  static bool Solid(const SpritePlacement& at, int32_t px, int32_t py) {
    // Room pixel relative to the placement. Anything outside the 8 x 8 square is empty; inside,
    // kMask is read as row v, column u.
    const int32_t u = px - at.x, v = py - at.y;
    return u >= 0 && u < 8 && v >= 0 && v < 8 && kMask[v][u] == 'X';
  }
  template <class Inside>
  static bool AnyIn(const SpritePlacement& at, const CollisionRect& r, Inside inside) {
    // Scans the overlap of r with the placement's box, both ends inclusive. An empty overlap
    // returns false without a single test.
    for (int32_t x = std::max(r.left, at.box.left); x <= std::min(r.right, at.box.right); ++x)
      for (int32_t y = std::max(r.top, at.box.top); y <= std::min(r.bottom, at.box.bottom); ++y)
        if (inside(x, y) && Solid(at, x, y)) return true;
    return false;
  }
  bool Sprite_CollidePoint(int32_t sprite, const SpritePlacement& at, int32_t px, int32_t py) override {
    calls.push_back("point " + std::to_string(sprite));
    return Solid(at, px, py);
  }
  bool Sprite_CollideRectangle(int32_t, const SpritePlacement& at, const CollisionRect& r) override {
    calls.push_back("rectangle");
    return AnyIn(at, r, [](int32_t, int32_t) { return true; });
  }
  bool Sprite_CollideEllipse(int32_t, const SpritePlacement& at, const CollisionRect& r) override {
    calls.push_back("ellipse");
    return AnyIn(at, r, [&](int32_t x, int32_t y) { return Ellipse_ContainsPoint(r, x, y); });
  }
  bool Sprite_CollideLine(int32_t, const SpritePlacement& at, int32_t x1, int32_t y1, int32_t x2,
                          int32_t y2) override {
    calls.push_back("line " + std::to_string(x1) + "," + std::to_string(y1) + " " + std::to_string(x2) + "," +
                    std::to_string(y2));
    // Walks x from x1 to x2, so it expects x1 <= x2. y is interpolated with integer division, and
    // max(1, ...) avoids dividing by zero on a vertical segment. Example: for 10,10 to 18,18 at x
    // 12, y = 10 + 8*2/8 = 12.
    for (int32_t x = x1; x <= x2; ++x)
      if (Solid(at, x, y1 + (y2 - y1) * (x - x1) / std::max(1, x2 - x1))) return true;
    return false;
  }
  bool Sprite_PreciseCollision(int32_t sprite1, const SpritePlacement& at1, int32_t sprite2,
                               const SpritePlacement& at2) override {
    calls.push_back("precise " + std::to_string(sprite1) + "@" + std::to_string(at1.x) + "," +
                    std::to_string(at1.y) + "/" + std::to_string(at1.frame) + " " + std::to_string(sprite2) + "@" +
                    std::to_string(at2.x) + "," + std::to_string(at2.y));
    // Looks for a pixel inside the second placement's box where both masks are solid.
    return AnyIn(at1, at2.box, [&](int32_t x, int32_t y) { return Solid(at2, x, y); });
  }
  std::vector<std::string> calls;
};

class CollisionTest : public WorldModelTest {
 protected:
  void SetUp() override {
    WorldModelTest::SetUp();
    ResourceServiceSlot().Set(&sprites_);
    ASSERT_TRUE(BuildAndLoad());
  }
  void TearDown() override {
    ResourceServiceSlot().Set(nullptr);
    WorldModelTest::TearDown();
  }
  CInstance* WithSprite(int32_t sprite, float x, float y) {
    CInstance* i = Make(kOther, x, y);
    i->SetSpriteIndex(sprite);
    return i;
  }
  MaskedSprites sprites_;
};

TEST_F(CollisionTest, PointTestsRejectOnTheBoxInSinglePrecision) {
  // With 8-pixel sprites the box ends at 17, and the right and bottom edges are exclusive at 18.
  // Points compare as floats, so 17.99f and 17.999999f still fall below 18 and hit.
  CInstance* i = WithSprite(kPlain, 10, 10);  // box 10 to 17 both ways
  const struct {
    float x, y;
    bool hit;
  } cases[] = {
      {10, 10, true},        {17.99f, 17.99f, true}, {18, 10, false},  {10, 18, false},
      {9.999f, 10, false},   {10, 9.999f, false},    {14, 14, true},   {17.999999f, 10, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(i->CollisionPoint(c.x, c.y, false), c.hit) << c.x << "," << c.y;
    EXPECT_EQ(i->CollisionPoint(c.x, c.y, true), c.hit) << c.x << "," << c.y;  // not a precise sprite
  }
  EXPECT_EQ(i->bbox_right, 17);
  // A marked instance misses every shape before any mask is asked.
  i->SetMarked(true);
  EXPECT_FALSE(i->CollisionPoint(14, 14, false));
  EXPECT_FALSE(i->CollisionRectangle(0, 0, 100, 100, false));
  EXPECT_FALSE(i->CollisionEllipse(0, 0, 100, 100, false));
  EXPECT_FALSE(i->CollisionLine(0, 0, 100, 100, false));
  EXPECT_TRUE(sprites_.calls.empty());
}

TEST_F(CollisionTest, WithoutASpriteTheBoxIsOnePointThatOnlyShapesFind) {
  // With no sprite the box is the single point (5, 3), taken from 5.7 and 3.2. A rectangle or line
  // through it hits, while a point test has no mask to ask.
  CInstance* i = Make(kOther, 5.7f, 3.2f);
  EXPECT_TRUE(i->CollisionRectangle(5, 3, 5, 3, true));
  EXPECT_TRUE(i->CollisionRectangle(0, 0, 10, 10, false));
  EXPECT_TRUE(i->CollisionLine(0, 3.5f, 10, 3.5f, true));
  EXPECT_FALSE(i->CollisionRectangle(6, 3, 10, 10, false));
  EXPECT_FALSE(i->CollisionPoint(5.5f, 3.5f, false));  // no mask sprite
  EXPECT_EQ(i->bbox_left, 5);
  EXPECT_EQ(i->bbox_bottom, 3);
  CInstance* other = Make(kOther, 5, 3);
  EXPECT_FALSE(i->CollisionInstance(other, false));
  // A sprite without frames: the shapes answer from the box, points and instances never hit.
  CInstance* empty = WithSprite(kNoFrames, 0, 0);
  EXPECT_FALSE(empty->CollisionPoint(2, 2, false));
  EXPECT_TRUE(empty->CollisionRectangle(2, 2, 3, 3, false));
  EXPECT_FALSE(empty->CollisionInstance(WithSprite(kPlain, 0, 0), false));
}

TEST_F(CollisionTest, OnlyPreciseTestsOfAPreciseMaskAskTheMask) {
  struct Case {
    const char* shape;
    float x1, y1, x2, y2;
    bool hitPrecise;
  };
  // The instance stands at (10, 10); the solid half of its mask covers x 10 to 13.
  const Case cases[] = {
      {"point", 15, 11, 0, 0, false},          {"point", 11, 11, 0, 0, true},
      {"rectangle", 14, 10, 17, 17, false},    {"rectangle", 17, 10, 13, 12, true},
      {"ellipse", 14, 8, 20, 19, false},       {"ellipse", 9, 8, 15, 19, true},
      {"line", 15, 10, 16, 17, false},         {"line", 12, 10, 13, 17, true},
  };
  CInstance* precise = WithSprite(kPrecise, 10, 10);
  CInstance* plain = WithSprite(kPlain, 10, 10);
  // Runs the case's shape on i, with p as the precise flag.
  auto test = [](CInstance* i, const Case& c, bool p) {
    const std::string shape = c.shape;
    if (shape == "point") return i->CollisionPoint(c.x1, c.y1, p);
    if (shape == "rectangle") return i->CollisionRectangle(c.x1, c.y1, c.x2, c.y2, p);
    if (shape == "ellipse") return i->CollisionEllipse(c.x1, c.y1, c.x2, c.y2, p);
    return i->CollisionLine(c.x1, c.y1, c.x2, c.y2, p);
  };
  for (const Case& c : cases) {
    sprites_.calls.clear();
    // Every case's shape meets the box, so the box alone answers yes when the precise flag is off
    // or the sprite is not precise, and the mask is never asked.
    EXPECT_TRUE(test(precise, c, false)) << c.shape << " " << c.x1;
    EXPECT_TRUE(test(plain, c, true)) << c.shape << " " << c.x1;
    EXPECT_TRUE(sprites_.calls.empty()) << c.shape << " " << c.x1;
    // Only a precise test of a precise sprite asks the mask, once, and the first word of the
    // logged call names the shape. The rectangle case 17,10 to 13,12 hits the mask's x 13 column
    // only because its corners are put in order.
    EXPECT_EQ(test(precise, c, true), c.hitPrecise) << c.shape << " " << c.x1;
    ASSERT_EQ(sprites_.calls.size(), 1u) << c.shape << " " << c.x1;
    EXPECT_EQ(sprites_.calls[0].substr(0, sprites_.calls[0].find(' ')), c.shape);
  }
}

TEST_F(CollisionTest, EllipsesRejectWhatOnlyTheirRectangleMeets) {
  CInstance* i = WithSprite(kPlain, 10, 10);
  // The rectangle reaches the box's corner, the ellipse does not.
  EXPECT_TRUE(i->CollisionRectangle(0, 0, 11, 11, false));
  EXPECT_FALSE(i->CollisionEllipse(0, 0, 11, 11, false));
  // Box corner (10, 10) relative to the ellipse 0..13: ((10-6.5)/6.5)² twice is about 0.58,
  // inside.
  EXPECT_TRUE(i->CollisionEllipse(0, 0, 13, 13, false));  // the corner is inside
  EXPECT_TRUE(i->CollisionEllipse(12, -40, 13, 0.5f, false) == false);  // above the box
  EXPECT_TRUE(i->CollisionEllipse(12, -40, 16, 10, false));  // the centre's column crosses it
  // An ellipse that rounds to no width is its rectangle.
  EXPECT_TRUE(i->CollisionEllipse(10.2f, 0, 9.8f, 30, false));
  // The ellipse's column stays at x 10, but 9.4 ends above the box's top row, 10.
  EXPECT_FALSE(i->CollisionEllipse(10.2f, 0, 9.8f, 9.4f, false));
}

TEST_F(CollisionTest, EllipseContainsPoint) {
  const struct {
    CollisionRect r;
    int32_t x, y;
    bool inside;
  } cases[] = {
      {{0, 0, 10, 10}, 5, 5, true},   {{0, 0, 10, 10}, 10, 5, true},  {{0, 0, 10, 10}, 10, 6, false},
      {{0, 0, 10, 10}, 8, 8, true},   {{0, 0, 10, 10}, 9, 9, false},  {{0, 0, 11, 11}, 10, 10, false},
      {{5, 5, 5, 9}, 5, 7, false},    {{5, 5, 9, 5}, 7, 5, false},    {{-9, -3, -1, 3}, -5, 0, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Ellipse_ContainsPoint(c.r, c.x, c.y), c.inside)
        << c.r.left << "," << c.r.top << "," << c.r.right << "," << c.r.bottom << " " << c.x << "," << c.y;
}

TEST_F(CollisionTest, SegmentsAreOrderedAndClippedToTheBox) {
  CInstance* i = WithSprite(kPrecise, 10, 10);
  EXPECT_TRUE(i->CollisionLine(0, 0, 30, 30, true));
  EXPECT_TRUE(i->CollisionLine(30, 30, 0, 0, true));
  // Both directions reach the mask as the same segment, ordered by x and clipped to the box
  // running from 10 to the exclusive edge 18.
  EXPECT_EQ(sprites_.calls, (std::vector<std::string>{"line 10,10 18,18", "line 10,10 18,18"}));
  // Across x 10 to 18 this line's y runs from 4 to about 7.2, all above the box's top, 10.
  EXPECT_FALSE(i->CollisionLine(0, 0, 30, 12, false));   // passes above the box
  EXPECT_FALSE(i->CollisionLine(0, 40, 30, 16, false));  // passes below it
  EXPECT_FALSE(i->CollisionLine(0, 20, 8, 20, false));   // short of it
  EXPECT_TRUE(i->CollisionLine(0, 30, 30, 0, false));
}

TEST_F(CollisionTest, InstancesMeetByBoxAndThenByMask) {
  CInstance* a = WithSprite(kPlain, 0, 0);
  CInstance* b = WithSprite(kPlain, 8, 0);
  // a's box ends at 7 and b's starts at 8, so they share no pixel. Moved to (7, 7), b's first
  // pixel overlaps a's last.
  EXPECT_FALSE(a->CollisionInstance(b, true));  // touching edges do not meet
  b->SetPosition(7, 7);
  EXPECT_TRUE(a->CollisionInstance(b, true));
  EXPECT_TRUE(b->CollisionInstance(a, true));
  // An instance never collides with itself.
  EXPECT_FALSE(a->CollisionInstance(a, true));
  EXPECT_TRUE(sprites_.calls.empty());  // neither mask is precise
  b->SetMarked(true);
  EXPECT_FALSE(a->CollisionInstance(b, false));
  EXPECT_FALSE(b->CollisionInstance(a, false));

  CInstance* p = WithSprite(kPrecise, 12.5f, 3.5f);  // mask solid from x 12 to 15
  // The logged call shows image_index 0.75 reaching the mask as frame 0, and the position (12.5,
  // 3.5) as 12,4.
  p->image_index = 0.75f;
  CInstance* q = WithSprite(kPlain, 17, 3);            // box from x 17: only the empty half
  EXPECT_TRUE(p->CollisionInstance(q, false));
  // The boxes overlap from x 17 to 19, but p's mask is solid only up to 15, so only the box test
  // hits.
  EXPECT_FALSE(p->CollisionInstance(q, true));
  q->SetPosition(15, 3);
  EXPECT_TRUE(q->CollisionInstance(p, true));
  // The instance the test is called on goes first in the logged call. At 15, q's box overlaps p's
  // solid column 15.
  EXPECT_EQ(sprites_.calls, (std::vector<std::string>{"precise 1@12,4/0 2@17,3", "precise 2@15,3/0 1@12,4"}));
}

}  // namespace
