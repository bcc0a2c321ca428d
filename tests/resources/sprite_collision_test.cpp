// Bounding boxes, collision masks and the five pixel tests of a sprite, on small sprites whose
// masks are drawn in the test.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "engine/resources/bitmap32.h"
#include "engine/resources/sprite.h"

namespace {

std::vector<uint8_t> Mask(const std::vector<const char*>& rows) {
  std::vector<uint8_t> m;
  for (const char* row : rows)
    for (const char* c = row; *c; ++c) m.push_back(*c == '#');
  return m;
}

int Count(const std::vector<uint8_t>& mask) {
  int n = 0;
  for (uint8_t b : mask) n += b;
  return n;
}

// A run-time style sprite (frames held as images, no page entries of the data file).
std::unique_ptr<CSprite> FromImages(int32_t w, int32_t h, const std::vector<std::vector<uint32_t>>& frames) {
  auto s = std::make_unique<CSprite>();
  s->width = w;
  s->height = h;
  s->frameCount = int32_t(frames.size());
  for (const std::vector<uint32_t>& pixels : frames) {
    auto b = std::make_unique<CBitmap32>(w, h, 0);
    std::copy(pixels.begin(), pixels.end(), b->GetBits());
    s->bitmaps.push_back(std::move(b));
  }
  return s;
}

// A sprite with the given masks (one frame each), as the data file gives it.
std::unique_ptr<CSprite> WithMasks(int32_t w, int32_t h, std::vector<std::vector<uint8_t>> masks,
                                   int32_t xOrigin = 0, int32_t yOrigin = 0) {
  auto s = std::make_unique<CSprite>();
  s->width = w;
  s->height = h;
  s->xOrigin = xOrigin;
  s->yOrigin = yOrigin;
  s->frameCount = int32_t(masks.size());
  s->hasPageEntries = true;
  s->pageEntries.assign(masks.size(), nullptr);
  s->masks = std::move(masks);
  s->hasMasks = true;
  return s;
}

SpritePlacement At(int32_t x, int32_t y, CollisionRect box, float xs = 1, float ys = 1, float angle = 0) {
  SpritePlacement p;
  p.box = box;
  p.x = x;
  p.y = y;
  p.xscale = xs;
  p.yscale = ys;
  p.angle = angle;
  return p;
}

TEST(SpriteMasks, ShapesOnAFiveByFiveBox) {
  struct Case {
    int32_t shape;
    int solid;
    std::vector<std::pair<int, int>> empty;  // pixels that must stay clear
  };
  const Case cases[] = {
      {kMaskRectangle, 25, {}},
      {kMaskEllipse, 21, {{0, 0}, {4, 0}, {0, 4}, {4, 4}}},
      {kMaskDiamond, 13, {{0, 1}, {1, 0}, {3, 0}, {4, 3}}},
      {7, 0, {{2, 2}}},
  };
  for (const Case& c : cases) {
    auto s = FromImages(7, 6, {std::vector<uint32_t>(42, 0)});
    s->CreateCollisionMask(true, kBBoxManual, {1, 0, 5, 4}, c.shape, 0);
    ASSERT_TRUE(s->hasMasks);
    ASSERT_EQ(s->masks.size(), 1u);
    EXPECT_EQ(Count(s->masks[0]), c.solid) << c.shape;
    for (auto [x, y] : c.empty) EXPECT_EQ(s->masks[0][size_t(y) * 7 + size_t(x + 1)], 0) << c.shape;
    // Nothing outside the box, which stays as given.
    for (int y = 0; y < 6; ++y) EXPECT_EQ(s->masks[0][size_t(y) * 7], 0);
    EXPECT_EQ(Count(std::vector<uint8_t>(s->masks[0].begin() + 35, s->masks[0].end())), 0);
    EXPECT_EQ(s->bboxLeft, 1);
    EXPECT_EQ(s->bboxBottom, 4);
    EXPECT_EQ(s->bboxMode, kBBoxAutomatic);
  }
}

TEST(SpriteMasks, PreciseShapeKeepsTheAlphaByteInTheTopBits) {
  // Alphas 0, 1, 255 and 2: any tolerance below 2^24 keeps every non-zero alpha.
  const std::vector<uint32_t> pixels = {0x00FFFFFF, 0x01000000, 0xFF000000, 0x02123456};
  struct Case {
    int32_t tolerance;
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      {0, {0, 1, 1, 1}},
      {255, {0, 1, 1, 1}},
      {0x01000000, {0, 0, 1, 1}},
      {0x02000000, {0, 0, 1, 0}},
      {-1, {0, 0, 0, 0}},  // as unsigned, larger than any pixel
  };
  for (const Case& c : cases) {
    auto s = FromImages(2, 2, {pixels});
    s->CreateCollisionMask(true, kBBoxFullImage, {}, kMaskPrecise, c.tolerance);
    EXPECT_EQ(s->masks[0], c.expected) << c.tolerance;
  }
}

TEST(SpriteMasks, JoinedMasksUniteEachFrameWithTheFirst) {
  const uint32_t o = 0xFF000000;
  auto s = FromImages(3, 1, {{o, 0, 0}, {0, o, 0}, {0, 0, o}});
  s->CreateCollisionMask(false, kBBoxFullImage, {}, kMaskPrecise, 0);
  ASSERT_EQ(s->masks.size(), 3u);
  EXPECT_EQ(s->masks[0], Mask({"#.."}));
  EXPECT_EQ(s->masks[1], Mask({"##."}));
  EXPECT_EQ(s->masks[2], Mask({"#.#"}));
  s->CreateCollisionMask(true, kBBoxFullImage, {}, kMaskPrecise, 0);
  EXPECT_EQ(s->masks[2], Mask({"..#"}));

  // Precise masks from the images follow the precise flag.
  s->precise = true;
  s->CreateMasks();
  EXPECT_EQ(s->masks[1], Mask({".#."}));
  s->SetPrecise(false);
  EXPECT_FALSE(s->hasMasks);
  EXPECT_TRUE(s->masks.empty());
  s->SetPrecise(true);
  EXPECT_EQ(s->masks.size(), 3u);
}

TEST(SpriteMasks, ASpriteOfTheDataFileKeepsItsStoredMasks) {
  auto s = WithMasks(3, 1, {Mask({"#.#"})});
  s->CreateCollisionMask(true, kBBoxFullImage, {}, kMaskRectangle, 0);
  EXPECT_EQ(s->masks[0], Mask({"#.#"}));
  s->SetPrecise(false);
  s->SetPrecise(true);
  ASSERT_TRUE(s->hasMasks);
  EXPECT_EQ(s->masks[0], Mask({"#.#"}));
  // So a point test still sees the hole in the middle.
  EXPECT_FALSE(s->CollidePoint(At(0, 0, {0, 0, 2, 0}), 1, 0));
  EXPECT_TRUE(s->CollidePoint(At(0, 0, {0, 0, 2, 0}), 2, 0));
}

TEST(SpriteBoxes, ModesAndTheOpaqueUnion) {
  const uint32_t o = 0xFF000000;
  std::vector<uint32_t> a(16, 0), b(16, 0);
  a[1 * 4 + 1] = o;  // (1, 1)
  b[2 * 4 + 3] = o;  // (3, 2)
  auto s = FromImages(4, 4, {a, b});
  s->ComputeBoundingBox();
  EXPECT_EQ((std::array{s->bboxLeft, s->bboxTop, s->bboxRight, s->bboxBottom}), (std::array{1, 1, 3, 2}));
  s->SetBBoxMode(kBBoxFullImage);
  EXPECT_EQ((std::array{s->bboxLeft, s->bboxTop, s->bboxRight, s->bboxBottom}), (std::array{0, 0, 3, 3}));
  s->SetBBoxMode(kBBoxManual);
  s->SetBBox({1, 2, 2, 3});
  EXPECT_EQ((std::array{s->bboxLeft, s->bboxTop, s->bboxRight, s->bboxBottom}), (std::array{1, 2, 2, 3}));
  s->SetBBoxMode(5);
  EXPECT_EQ(s->bboxMode, kBBoxManual);
  s->SetBBoxMode(kBBoxAutomatic);
  EXPECT_EQ((std::array{s->bboxLeft, s->bboxTop, s->bboxRight, s->bboxBottom}), (std::array{1, 1, 3, 2}));
  // A sprite that is not transparent always has the full box.
  s->transparent = false;
  s->ComputeBoundingBox();
  EXPECT_EQ(s->bboxRight, 3);
  EXPECT_EQ(s->bboxTop, 0);
}

TEST(SpriteCollision, PreciseOverlapOfTwoMasks) {
  // Two 3 x 3 sprites whose boxes overlap by one pixel, at (2, 2).
  auto a = WithMasks(3, 3, {Mask({"...", "...", "..#"})});
  const SpritePlacement atA = At(0, 0, {0, 0, 2, 2});
  const SpritePlacement atB = At(2, 2, {2, 2, 4, 4});
  struct Case {
    const char* name;
    std::vector<uint8_t> maskB;
    bool collide;
  };
  const Case cases[] = {
      {"solid in both", Mask({"#..", "...", "..."}), true},
      {"solid only in one", Mask({".#.", "...", "..."}), false},
  };
  for (const Case& c : cases) {
    auto b = WithMasks(3, 3, {c.maskB});
    EXPECT_EQ(a->PreciseCollision(atA, b.get(), atB), c.collide) << c.name;
    EXPECT_EQ(b->PreciseCollision(atB, a.get(), atA), c.collide) << c.name;
  }
  // A sprite without masks is solid over its whole frame.
  auto plain = WithMasks(3, 3, {});
  plain->frameCount = 1;
  plain->hasMasks = false;
  EXPECT_TRUE(a->PreciseCollision(atA, plain.get(), atB));
  // No frames, no collision.
  auto none = WithMasks(3, 3, {});
  EXPECT_FALSE(a->PreciseCollision(atA, none.get(), atB));
}

TEST(SpriteCollision, PreciseTruncatesWhileTheOtherTestsFloor) {
  // Pixel (0, 0) solid only. Scaled by 2 at x = 1: room pixel 0 maps to u = (0 - 1) / 2 = -0.5,
  // which truncates to 0 here and floors to -1 (outside) in the point test.
  auto s = WithMasks(2, 1, {Mask({"#."})});
  auto dot = WithMasks(1, 1, {Mask({"#"})});
  const SpritePlacement scaled = At(1, 0, {0, 0, 3, 0}, 2, 1);
  EXPECT_TRUE(s->PreciseCollision(scaled, dot.get(), At(0, 0, {0, 0, 0, 0})));
  EXPECT_FALSE(s->CollidePoint(scaled, 0, 0));
  EXPECT_TRUE(s->CollidePoint(scaled, 1, 0));
}

TEST(SpriteCollision, TinyAnglesAndRotation) {
  // A solid 5 x 3 bar with its origin in the middle, turned a quarter: it stands 3 wide, 5 tall.
  auto bar = WithMasks(5, 3, {Mask({"#####", "#####", "#####"})}, 2, 1);
  const SpritePlacement upright = At(10, 10, {9, 8, 11, 12}, 1, 1, 90);
  EXPECT_TRUE(bar->CollidePoint(upright, 10, 8));
  EXPECT_TRUE(bar->CollidePoint(upright, 10, 12));
  EXPECT_FALSE(bar->CollidePoint(upright, 12, 10));
  EXPECT_FALSE(bar->CollidePoint(upright, 8, 10));

  // At 0.00001 degrees the instance test maps through the rotation and truncates: the pixel one
  // left of the bar maps to u = -0.9999998, which is pixel 0. At exactly 0 it is outside, and the
  // point and rectangle tests (whole pixels below a ten-thousandth of a degree) agree with that.
  auto dot = WithMasks(1, 1, {Mask({"#"})});
  const SpritePlacement dotAt = At(7, 9, {7, 9, 7, 9});
  EXPECT_TRUE(bar->PreciseCollision(At(10, 10, {7, 8, 12, 11}, 1, 1, 0.00001f), dot.get(), dotAt));
  EXPECT_FALSE(bar->PreciseCollision(At(10, 10, {7, 8, 12, 11}), dot.get(), dotAt));
  const SpritePlacement tiny = At(10, 10, {7, 8, 12, 11}, 1, 1, 0.00001f);
  EXPECT_FALSE(bar->CollidePoint(tiny, 7, 9));
  EXPECT_TRUE(bar->CollidePoint(tiny, 8, 9));
  EXPECT_FALSE(bar->CollideRectangle(tiny, {7, 9, 7, 11}));
  EXPECT_TRUE(bar->CollideRectangle(tiny, {7, 9, 8, 9}));
}

TEST(SpriteCollision, RectangleEllipseAndLine) {
  // A 5 x 5 ring with a solid centre pixel, placed with its top-left at (10, 20).
  auto s = WithMasks(5, 5, {Mask({"#####", "#...#", "#.#.#", "#...#", "#####"})});
  auto corners = WithMasks(5, 5, {Mask({"#...#", ".....", ".....", ".....", "#...#"})});
  const SpritePlacement at = At(10, 20, {10, 20, 14, 24});
  struct Case {
    const char* what;
    std::function<bool()> test;
    bool expected;
  };
  const Case cases[] = {
      {"rectangle inside the hole", [&] { return s->CollideRectangle(at, {11, 21, 11, 23}); }, false},
      {"rectangle over the centre", [&] { return s->CollideRectangle(at, {12, 22, 13, 22}); }, true},
      {"rectangle reaching the ring", [&] { return s->CollideRectangle(at, {11, 21, 14, 21}); }, true},
      {"ellipse whose corners hold the ring", [&] { return s->CollideEllipse(at, {9, 19, 15, 25}); }, true},
      // Radii 1 about (12, 22): the centre pixel and its four neighbours; only the centre is solid.
      {"small ellipse on the centre", [&] { return s->CollideEllipse(at, {11, 21, 13, 23}); }, true},
      // The corners of an ellipse's rectangle lie outside it.
      {"ellipse over the corners only", [&] { return corners->CollideEllipse(at, {10, 20, 14, 24}); }, false},
      {"rectangle over the corners", [&] { return corners->CollideRectangle(at, {10, 20, 14, 24}); }, true},
      {"horizontal line through the hole", [&] { return s->CollideLine(at, 11, 21, 13, 21); }, false},
      {"horizontal line through the centre", [&] { return s->CollideLine(at, 11, 22, 13, 22); }, true},
      {"diagonal through the centre", [&] { return s->CollideLine(at, 11, 21, 13, 23); }, true},
      {"steep line missing everything", [&] { return s->CollideLine(at, 11, 21, 12, 23); }, false},
      {"short diagonal to the centre", [&] { return s->CollideLine(at, 11, 21, 12, 22); }, true},
      {"the same drawn backwards", [&] { return s->CollideLine(at, 12, 22, 11, 21); }, true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.test(), c.expected) << c.what;

  // Without masks every test says yes; without frames the point test says no.
  auto plain = WithMasks(5, 5, {});
  plain->hasMasks = false;
  EXPECT_TRUE(plain->CollideLine(at, 11, 21, 13, 23));
  EXPECT_TRUE(plain->CollidePoint(at, 0, 0));
  auto framesButNone = WithMasks(5, 5, {Mask({"#####", "#####", "#####", "#####", "#####"})});
  framesButNone->frameCount = 0;
  EXPECT_FALSE(framesButNone->CollidePoint(at, 12, 22));
}

}  // namespace
