// Vector sprites in a running game: the data file's vector sprite and ".qxs" files added with
// sprite_add, drawn onto a surface through the drawing built-ins and read back pixel by pixel:
// solid, gradient and bitmap fills, a clipping layer, a mirrored draw, anti-aliased fringes and
// tiling; the loaded sprite's size, box and precise collisions; a damaged file refused.
#include <cmath>

#include "engine/resources/vector_sprite.h"
#include "tests/resources/resource_game_fixture.h"
#include "tests/resources/vector_blocks.h"

namespace resource_game {
namespace vector_sprite_game_test {

namespace dv = datapack::vector;
using namespace vector_blocks;

constexpr int kSize = 32;
constexpr uint32_t kClear = 0x554433;  // blue, green, red
constexpr uint32_t kClearExt = 0xFF000000u | kClear;

// A pixel word 0xAARRGGBB as surface_getpixel_ext answers it: alpha, blue, green, red.
uint32_t AsExt(uint32_t argb) {
  return (argb & 0xFF000000u) | (argb & 0xFFu) << 16 | (argb & 0xFF00u) | (argb >> 16 & 0xFFu);
}

// Solid colours pass through the colour transform's fixed-point products, so full channels land
// at 254 (and alpha 254 blends a trace of what lies under): compare channel by channel.
bool Near(uint32_t a, uint32_t b, int tolerance = 3) {
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

class VectorSpriteGameTest : public ResourceGameTest {
 protected:
  // Runs the draws on a cleared 32 x 32 surface and reads every pixel back.
  void Draw(const std::function<void(CInstance*)>& draws) { DrawOnSurface(kSize, kSize, kClear, draws, &pixels_); }
  uint32_t At(int x, int y) const { return pixels_[size_t(y * kSize + x)]; }
  // sprite_add of a block written as a program-side file.
  static double Add(CInstance* self, const char* file, int xo = 0, int yo = 0) {
    return Number(self, "sprite_add", {S(file), R(1), R(0), R(0), R(xo), R(yo)});
  }
  std::vector<uint32_t> pixels_;
};

TEST_F(VectorSpriteGameTest, SolidFillsDrawWhereTheirMeshLiesAndMirrorAboutTheOrigin) {
  Draw([](CInstance* self) {
    Call(self, "draw_sprite", {R(kSprVector), R(0), R(2), R(3)});
    // Mirrored about its origin (x = 26): the square covers 16..26.
    Call(self, "draw_sprite_ext", {R(kSprVector), R(0), R(26), R(18), R(-1), R(1), R(0), R(0xFFFFFF), R(1)});
  });
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const bool first = x >= 2 && x < 12 && y >= 3 && y < 13;
      const bool mirrored = x >= 16 && x < 26 && y >= 18 && y < 28;
      if (first || mirrored)
        ASSERT_TRUE(Near(At(x, y), AsExt(0xFFFF0000u))) << x << "," << y << ": " << std::hex << At(x, y);
      else
        ASSERT_EQ(At(x, y), kClearExt) << x << "," << y;
    }
}

TEST_F(VectorSpriteGameTest, GradientAndBitmapFillsTakeTheirTexels) {
  WriteProgramFile("linear.qxs", dv::Write(GradientSquare(kGradientLinear)));
  WriteProgramFile("radial.qxs", dv::Write(GradientSquare(kGradientRadial)));
  WriteProgramFile("bitmap.qxs", dv::Write(BitmapSquare()));
  Draw([](CInstance* self) {
    const double linear = Add(self, "linear.qxs"), radial = Add(self, "radial.qxs"), bitmap = Add(self, "bitmap.qxs");
    ASSERT_GE(linear, 0);
    ASSERT_GE(radial, 0);
    ASSERT_GE(bitmap, 0);
    Call(self, "draw_sprite", {R(linear), R(0), R(0), R(0)});
    Call(self, "draw_sprite", {R(radial), R(0), R(16), R(0)});
    Call(self, "draw_sprite", {R(bitmap), R(0), R(0), R(16)});
  });
  VectorFillStyle g;
  g.stops = {{0, 0xFF000000u}, {255, 0xFFFFFFFFu}};
  for (int x = 0; x < 16; ++x) {
    // The pixel's centre samples texel trunc((x + 0.5) / 16 * 256) of the linear gradient.
    const uint32_t want = VectorGradient_ColourAt(g, int(std::floor((x + 0.5) * 16)) & 0xFF) & 0xFF;
    EXPECT_NEAR(double(At(x, 8) & 0xFF), double(want), 2.0) << x;
  }
  // Radial: dark at the centre, light at the corners.
  EXPECT_LT(At(24, 8) & 0xFF, 0x30u);
  EXPECT_GT(At(16, 0) & 0xFF, 0xF0u);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(At(x, 16 + y), AsExt(BitmapTexel(x / 2, y / 2))) << x << "," << y;
}

TEST_F(VectorSpriteGameTest, AClippingLayerClipsTheObjectsUpToItsDepthAndClosesAfterThem) {
  WriteProgramFile("clip.qxs", dv::Write(ClippedSquares()));
  Draw([](CInstance* self) {
    const double clip = Add(self, "clip.qxs");
    ASSERT_GE(clip, 0);
    Call(self, "draw_sprite", {R(clip), R(0), R(4), R(4)});
    // Nothing after the sprite is clipped: the stencil test is off again.
    Call(self, "draw_rectangle_colour", {R(24), R(24), R(28), R(28), R(0xFFFFFF), R(0xFFFFFF), R(0xFFFFFF),
                                         R(0xFFFFFF), R(0)});
  });
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      uint32_t want = x < 8 ? AsExt(0xFF0000FFu) : kClearExt;  // the blue square, left half only
      if (x >= 12 && y >= 12) want = AsExt(0xFF00FF00u);      // the green one, past the layer
      ASSERT_TRUE(Near(At(4 + x, 4 + y), want)) << x << "," << y << ": " << std::hex << At(4 + x, 4 + y);
    }
  EXPECT_EQ(At(26, 26), 0xFFFFFFFFu);
}

TEST_F(VectorSpriteGameTest, AntiAliasingAddsAFringeOnlyWhenSwitchedOn) {
  dv::Block fringed = OneFrame({ShapeItem(1, Solid(0xFFFFFFFF), Square(4, 4, 8, 0, true))}, {Place(1, 0, 1)}, 16);
  WriteProgramFile("fringed.qxs", dv::Write(fringed));
  const auto ring = [&](int ox) {
    int touched = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const bool inside = x >= 4 && x < 12 && y >= 4 && y < 12;
        if (!inside && At(ox + x, y) != kClearExt) ++touched;
        if (inside) {
          EXPECT_TRUE(Near(At(ox + x, y), 0xFFFFFFFFu)) << x << "," << y;
        }
      }
    return touched;
  };
  for (const bool on : {false, true}) {
    Draw([&](CInstance* self) {
      const double s = Add(self, "fringed.qxs");
      ASSERT_GE(s, 0);
      Call(self, "draw_enable_swf_aa", {R(on)});
      Call(self, "draw_set_swf_aa_level", {R(2)});  // stored as 1
      EXPECT_EQ(Number(self, "draw_get_swf_aa_level", {}), 1);
      Call(self, "draw_sprite", {R(s), R(0), R(0), R(0)});
      Call(self, "draw_set_swf_aa_level", {R(-1)});
      EXPECT_EQ(Number(self, "draw_get_swf_aa_level", {}), 0);
    });
    if (on)
      EXPECT_GT(ring(0), 0);
    else
      EXPECT_EQ(ring(0), 0);
    TearDown();
    SetUp();
  }
}

TEST_F(VectorSpriteGameTest, TiledFramesRepeatAtTheSpriteSize) {
  // A 6 x 6 red square in a 10 x 10 sprite: tiles of 10, four columns of red then clear.
  dv::Block gap = OneFrame({ShapeItem(1, Solid(0xFFFF0000), Square(0, 0, 6, 0))}, {Place(1, 0, 1)}, 10);
  WriteProgramFile("gap.qxs", dv::Write(gap));
  Draw([](CInstance* self) {
    const double s = Add(self, "gap.qxs");
    ASSERT_GE(s, 0);
    Call(self, "draw_sprite_tiled", {R(s), R(0), R(3), R(5)});
  });
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const bool red = (x - 3 + 100) % 10 < 6 && (y - 5 + 100) % 10 < 6;
      if (red)
        ASSERT_TRUE(Near(At(x, y), AsExt(0xFFFF0000u))) << x << "," << y;
      else
        ASSERT_EQ(At(x, y), kClearExt) << x << "," << y;
    }
}

TEST_F(VectorSpriteGameTest, LoadedFilesGetTheirSizeBoxAndMasksAndDamagedOnesTheirLine) {
  dv::Block masked = RedSquare();
  masked.maskWidth = masked.maskHeight = 10;
  std::vector<uint8_t> mask(100, 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) mask[size_t(y * 10 + x)] = x < 5;  // the left half is solid
  masked.maskRuns = {dv::MaskRuns(mask)};
  WriteProgramFile("masked.QXS", dv::Write(masked));
  std::vector<uint8_t> damaged = dv::Write(RedSquare());
  damaged.resize(40);
  WriteProgramFile("damaged.qxs", damaged);
  double id = -1, bad = 0, next = -1;
  Run([&](CInstance* self) {
    id = Add(self, "masked.QXS", 5, 5);
    bad = Add(self, "damaged.qxs");
    next = Number(self, "sprite_add", {S("masked.QXS"), R(1), R(0), R(0), R(0), R(0)});
  });
  ASSERT_GE(id, 0) << Output();
  EXPECT_EQ(bad, -1);
  EXPECT_EQ(next, id + 1);  // the damaged file gave its slot back
  EXPECT_NE(Output().find("Unable to load vector sprite damaged.qxs"), std::string::npos) << Output();
  const CSprite* s = Sprite_Get(int32_t(id));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->kind, kSpriteVector);
  EXPECT_EQ(s->width, 10);
  EXPECT_EQ(s->height, 10);
  EXPECT_EQ(s->xOrigin, 5);
  EXPECT_TRUE(s->precise);
  EXPECT_EQ(s->bboxRight, 10);
  EXPECT_EQ(s->GetTexture(0), -1);
  const CollisionRect frame = s->GetFrameBounds(0);
  EXPECT_EQ(frame.right, 10);
  // Placed at (50, 50) with its origin (5, 5): the solid left half spans x 45..49.
  SpritePlacement at;
  at.x = 50, at.y = 50;
  at.box = {45, 45, 55, 55};
  EXPECT_TRUE(s->CollidePoint(at, 46, 50));
  EXPECT_FALSE(s->CollidePoint(at, 52, 50));
}

}  // namespace vector_sprite_game_test
}  // namespace resource_game
