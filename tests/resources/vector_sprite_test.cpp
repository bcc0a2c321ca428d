// Vector sprite data read from blocks made by datapack: the header forms and versions, what a
// load sets in the sprite (size, box, origin, radius, masks), damaged blocks refused with their
// reason, indices that name nothing dropped, bitmap formats decoded, and the gradient rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "engine/core/data_image.h"
#include "engine/resources/sprite.h"
#include "engine/resources/vector_sprite.h"
#include "tests/resources/image_encoders.h"
#include "tests/resources/vector_blocks.h"

namespace vector_sprite_test {

namespace dv = datapack::vector;
using namespace vector_blocks;

bool Read(std::vector<uint8_t> bytes, VectorData* out, std::string* error, size_t* consumed = nullptr) {
  const DataImage image(bytes.data(), bytes.size());
  size_t used = 0;
  const bool ok = VectorBlock_Read(image, 0, bytes.size(), out, error, &used);
  if (consumed) *consumed = used;
  return ok;
}

// Loads a block into a sprite as a ".qxs" file would be (no textures: no device here).
bool LoadFile(CSprite* s, std::vector<uint8_t> bytes, int32_t xo = 0, int32_t yo = 0, std::string* why = nullptr) {
  const DataImage image(bytes.data(), bytes.size());
  std::string error;
  const bool ok = s->LoadVector(image, 0, bytes.size(), xo, yo, &error);
  if (why) *why = error;
  return ok;
}

void PutU32(std::vector<uint8_t>* bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + size_t(i)] = uint8_t(v >> (8 * i));
}

TEST(VectorBlockTest, EveryVersionReadsToTheBlocksEndWithItsFringes) {
  for (int32_t version : {4, 5, 6, 7}) {
    dv::Block b = RedSquare();
    b.version = version;
    dv::Mesh& m = b.items[0].subShapes[0].meshes[0];
    m = Square(0, 0, 10, 0, true);
    m.line = 0;
    b.items[0].subShapes[0].lineColours = {0x80102030};
    m.linePoints = {0, 0, 20, 0, 20, 20};
    m.lineTriangles = {0, 1, 2};
    m.lineFringeEdges = {0, 1};
    m.lineFringeOffsets = {1, 1, 2, 2, 3, 3};
    m.pairs = {5, 6};
    std::vector<uint8_t> bytes = dv::Write(b);
    bytes.insert(bytes.end(), {0xEE, 0xEE, 0xEE, 0xEE});  // what follows the block is not read
    VectorData v;
    std::string error;
    size_t used = 0;
    ASSERT_TRUE(Read(bytes, &v, &error, &used)) << version << ": " << error;
    EXPECT_EQ(used, bytes.size() - 4) << version;
    ASSERT_EQ(v.items.size(), 1u);
    const VectorMesh& got = v.items[0].subShapes[0].meshes[0];
    EXPECT_EQ(got.fillPoints.size(), 8u);
    EXPECT_EQ(got.fillTriangles, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(got.lineTriangles.size(), 3u);
    EXPECT_EQ(v.items[0].subShapes[0].lineColours[0], 0x80102030u);
    // Fringes exist from version 5 (fill) and 6 (line) on.
    EXPECT_EQ(got.fillFringeEdges.size(), version >= 5 ? 8u : 0u) << version;
    EXPECT_EQ(got.lineFringeEdges.size(), version >= 6 ? 2u : 0u) << version;
    EXPECT_FLOAT_EQ(v.maxX, 10.0f);
    ASSERT_EQ(v.frames.size(), 1u);
    EXPECT_EQ(v.frames[0].objects[0].itemId, 1);
  }
  // The two header forms: 0 is version 4 without tables; bit 31 brings a version word.
  std::vector<uint8_t> v4 = [] {
    dv::Block b = RedSquare();
    b.version = 4;
    return dv::Write(b);
  }();
  EXPECT_EQ(v4[0] | v4[1] | v4[2] | v4[3], 0);
  std::vector<uint8_t> v7 = dv::Write(RedSquare());
  EXPECT_EQ(v7[3], 0x80);
  EXPECT_EQ(v7[4], 7);
}

TEST(VectorBlockTest, ALoadSetsSizeBoxOriginAndRadiusAndExpandsMasks) {
  // Without masks: not precise, the size of the bounds' largest x and y.
  CSprite plain;
  plain.kind = kSpriteVector;
  dv::Block b = RedSquare();
  b.bounds = {-20, 210, 40, 130};  // -1 .. 10.5 x 2 .. 6.5 pixels
  ASSERT_TRUE(LoadFile(&plain, dv::Write(b), 3, 4));
  EXPECT_FALSE(plain.precise);
  EXPECT_EQ(plain.width, 10);
  EXPECT_EQ(plain.height, 6);
  EXPECT_EQ(plain.frameCount, 1);
  EXPECT_EQ(plain.bboxLeft, -1);
  EXPECT_EQ(plain.bboxRight, 10);
  EXPECT_EQ(plain.bboxTop, 2);
  EXPECT_EQ(plain.bboxBottom, 6);
  EXPECT_EQ(plain.xOrigin, 3);
  EXPECT_EQ(plain.yOrigin, 4);
  // The farthest corner from (3, 4) is (-1, 2) or (10, 6): sqrt(49 + 4) = 7.28 -> 7.
  EXPECT_EQ(plain.radius, 7);
  EXPECT_FALSE(plain.hasMasks);

  // With masks: precise, the mask's size, one mask per entry, runs stopping at the mask's end.
  CSprite masked;
  masked.kind = kSpriteVector;
  b.maskWidth = 4;
  b.maskHeight = 2;
  const std::vector<uint8_t> pixels = {0, 1, 1, 0, 1, 1, 1, 1};
  b.maskRuns = {dv::MaskRuns(pixels), {0x80 | 127, 0x80 | 127}};  // the second overflows its 8 pixels
  ASSERT_TRUE(LoadFile(&masked, dv::Write(b)));
  EXPECT_TRUE(masked.precise);
  EXPECT_EQ(masked.width, 4);
  EXPECT_EQ(masked.height, 2);
  ASSERT_TRUE(masked.hasMasks);
  ASSERT_EQ(masked.masks.size(), 2u);
  EXPECT_EQ(masked.masks[0], pixels);
  EXPECT_EQ(masked.masks[1], std::vector<uint8_t>(8, 1));
  EXPECT_EQ(masked.MaskOf(3), masked.masks[1].data());
}

TEST(VectorBlockTest, DamagedBlocksAreRefusedWithTheirReason) {
  const std::vector<uint8_t> good = dv::Write(RedSquare());
  // Offsets of the v7 red square's words: header 0, version 4, item count 8, item kind 12, id 16,
  // bounds 20-32, sub-shape count 36, fill/line/mesh counts 40/44/48, fill kind 52, colour 56,
  // mesh words from 60 (point count at 72, triangle count at 80).
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    const char* reason;
  } cases[] = {
      {"tables past the end", 0, 0x80000000u | 0x7FFFFFF0u, "JPEG tables"},
      {"a huge item count", 8, 0xFFFFFFFFu, "item list"},
      {"a huge sub-shape count", 36, 0x40000000u, "sub-shapes"},
      {"a huge fill count", 40, 0x7FFFFFFFu, "fill styles"},
      {"a huge mesh count", 48, 0x10000000u, "meshes"},
      {"a huge point count", 72, 0x20000000u, "points or triangles"},
      {"a huge triangle count", 80, 0x55555556u, "points or triangles"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    PutU32(&bytes, c.at, c.value);
    VectorData v;
    std::string error;
    EXPECT_FALSE(Read(bytes, &v, &error)) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    EXPECT_TRUE(v.items.empty() && v.frames.empty()) << c.what;
  }
  // Every truncation of the block fails; none reads past what it was given.
  for (size_t n = 0; n < good.size(); ++n) {
    VectorData v;
    std::string error;
    EXPECT_FALSE(Read(std::vector<uint8_t>(good.begin(), good.begin() + long(n)), &v, &error)) << n;
  }
  // Masks larger than a sprite may be, or of a negative size, are refused before anything is sized.
  for (auto [w, h] : {std::pair{-1, 4}, {4, 0}, {100000, 100000}, {INT32_MAX, INT32_MAX}}) {
    dv::Block b = RedSquare();
    b.maskWidth = w;
    b.maskHeight = h;
    b.maskRuns = {{0}};
    VectorData v;
    std::string error;
    EXPECT_FALSE(Read(dv::Write(b), &v, &error)) << w << " x " << h;
  }
  // Bounds become the sprite's size and box: past what an int32 holds, or not a number, is damage.
  for (float bad : {std::nanf(""), 1e30f, -1e30f, 4.3e10f}) {
    for (int which = 0; which < 2; ++which) {
      dv::Block b = RedSquare();
      (which == 0 ? b.bounds : b.frames[0].bounds)[1] = bad;
      VectorData v;
      std::string error;
      EXPECT_FALSE(Read(dv::Write(b), &v, &error)) << bad << " " << which;
      EXPECT_NE(error.find("out of range"), std::string::npos) << error;
    }
  }
  // A sprite that fails to load keeps what it had.
  CSprite s;
  s.kind = kSpriteVector;
  ASSERT_TRUE(LoadFile(&s, good));
  std::string why;
  EXPECT_FALSE(LoadFile(&s, std::vector<uint8_t>(good.begin(), good.begin() + 20), 0, 0, &why));
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(s.frameCount, 1);
  EXPECT_EQ(s.width, 10);
}

TEST(VectorBlockTest, IndicesThatNameNothingAreDropped) {
  dv::Block b = RedSquare();
  dv::Mesh& m = b.items[0].subShapes[0].meshes[0];
  m.fillTriangles = {0, 1, 2, 0, 2, 9, 3, 2, 1};  // the middle one names point 9 of 4
  m.fillFringeEdges = {0, 1, 7, 0};
  m.fillFringeOffsets = {0, 0, 0, 0, 0, 0, 0, 0};
  dv::Fill bitmapFill;
  bitmapFill.kind = 3;
  bitmapFill.bitmapId = 99;  // no such bitmap before the shape
  b.items[0].subShapes[0].fills.push_back(bitmapFill);
  VectorData v;
  std::string error;
  ASSERT_TRUE(Read(dv::Write(b), &v, &error)) << error;
  const VectorMesh& got = v.items[0].subShapes[0].meshes[0];
  EXPECT_EQ(got.fillTriangles, (std::vector<uint16_t>{0, 1, 2, 3, 2, 1}));
  EXPECT_EQ(got.fillFringeEdges, (std::vector<uint16_t>{0, 1}));
  EXPECT_EQ(v.items[0].subShapes[0].fills[1].bitmapItem, -1);
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& bytes) {
  uLongf n = compressBound(uLong(bytes.size()));
  std::vector<uint8_t> out(n);
  compress(out.data(), &n, bytes.data(), uLong(bytes.size()));
  out.resize(n);
  return out;
}

TEST(VectorBlockTest, BitmapFormatsDecodeToPixelWords) {
  struct Case {
    const char* what;
    int32_t format, width, height;
    std::vector<uint8_t> data, palette;
    std::vector<uint32_t> want;  // empty: no image
  } cases[] = {
      {"raw", 6, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8}, {}, {0x04010203u, 0x08050607u}},
      {"raw, short data: the rest transparent", 9, 2, 1, {1, 2, 3, 4}, {}, {0x04010203u, 0}},
      // Rows padded to four bytes; index 2 lies past a palette of two entries.
      {"palette", 5, 2, 2, {0, 1, 0, 0, 2, 0, 0, 0}, {10, 20, 30, 40, 50, 60, 70, 80},
       {0x280A141Eu, 0x50323C46u, 0, 0x280A141Eu}},
      {"palette, no palette", 8, 1, 1, {0, 0, 0, 0}, {}, {0}},
      {"unknown format", 10, 1, 1, {1, 2, 3, 4}, {}, {}},
      {"raw of a hostile size", 7, INT32_MAX, INT32_MAX, {1, 2, 3, 4}, {}, {}},
      {"palette of a negative size", 5, -4, 2, {0}, {}, {}},
  };
  for (const Case& c : cases) {
    dv::Block b = RedSquare();
    dv::Item bitmap;
    bitmap.kind = 2;
    bitmap.format = c.format;
    bitmap.width = c.width;
    bitmap.height = c.height;
    bitmap.data = c.data;
    bitmap.palette = c.palette;
    b.items.insert(b.items.begin(), bitmap);
    VectorData v;
    std::string error;
    ASSERT_TRUE(Read(dv::Write(b), &v, &error)) << c.what << ": " << error;
    EXPECT_EQ(v.items[0].pixels, c.want) << c.what;
  }
  // Format 2: a JPEG whose alpha comes from zlib data; pixels past short alpha data stay opaque,
  // and a bomb of alpha data inflates no further than the pixels.
  std::vector<uint8_t> samples(2 * 2 * 3, 200);
  const std::vector<uint8_t> jpeg = test_images::EncodeJpeg(2, 2, 3, JCS_RGB, samples);
  for (const auto& [alpha, want] : {std::pair{std::vector<uint8_t>{0x10}, std::vector<uint32_t>{0x10, 0xFF, 0xFF, 0xFF}},
                                    {std::vector<uint8_t>(1 << 20, 0x20), std::vector<uint32_t>(4, 0x20)}}) {
    dv::Block b = RedSquare();
    dv::Item bitmap;
    bitmap.kind = 2;
    bitmap.format = 2;
    bitmap.data = jpeg;
    bitmap.alpha = Deflate(alpha);
    b.items.insert(b.items.begin(), bitmap);
    VectorData v;
    std::string error;
    ASSERT_TRUE(Read(dv::Write(b), &v, &error)) << error;
    ASSERT_EQ(v.items[0].pixels.size(), 4u);
    EXPECT_EQ(v.items[0].width, 2);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(v.items[0].pixels[i] >> 24, want[i]) << i;
  }
  // A PNG that is no PNG: no image, and the items after it still read.
  dv::Block b = RedSquare();
  dv::Item bitmap;
  bitmap.kind = 2;
  bitmap.format = 3;
  bitmap.data = {0x89, 'P', 'N', 'G', 0, 0};
  b.items.insert(b.items.begin(), bitmap);
  VectorData v;
  std::string error;
  ASSERT_TRUE(Read(dv::Write(b), &v, &error)) << error;
  EXPECT_TRUE(v.items[0].pixels.empty());
  EXPECT_EQ(v.items[1].kind, kVectorShape);
}

TEST(VectorGradientTest, ColoursFollowTheStopsAndTexelsTheirRatios) {
  VectorFillStyle g;
  g.kind = kFillGradient;
  g.stops = {{0, 0xFF000000u}, {255, 0xFFFFFFFFu}};
  // t = (128 * 256) / 255 = 128: each colour byte (0 * 128) >> 8 + (255 * 128) >> 8 = 127, and
  // alpha (255 * 128) >> 8 twice = 254.
  EXPECT_EQ(VectorGradient_ColourAt(g, 128), 0xFE7F7F7Fu);
  EXPECT_EQ(VectorGradient_ColourAt(g, -5), 0xFF000000u);
  EXPECT_EQ(VectorGradient_ColourAt(g, 999), VectorGradient_ColourAt(g, 255));
  // Below the first stop: its colour; past the last stop: the last colour; equal ratios: t = 0.
  VectorFillStyle h;
  h.stops = {{100, 0x11223344u}, {100, 0x55667788u}, {200, 0xFFFFFFFFu}};
  EXPECT_EQ(VectorGradient_ColourAt(h, 50), 0x11223344u);
  EXPECT_EQ(VectorGradient_ColourAt(h, 100), 0x11223344u);  // stop 1 (ratio 100 >= 100), t = 0
  VectorFillStyle last;
  last.stops = {{0, 0xFF0000FFu}, {64, 0xFF00FF00u}};
  EXPECT_EQ(VectorGradient_ColourAt(last, 200), 0xFF00FF00u);

  int32_t w = 0, hgt = 0;
  g.gradientKind = kGradientLinear;
  std::vector<uint32_t> texels = VectorGradient_Texels(g, &w, &hgt);
  ASSERT_EQ(w, 256);
  ASSERT_EQ(hgt, 1);
  EXPECT_EQ(texels[128], VectorGradient_ColourAt(g, 128));
  g.gradientKind = kGradientRadial;
  texels = VectorGradient_Texels(g, &w, &hgt);
  ASSERT_EQ(w, 64);
  ASSERT_EQ(hgt, 64);
  // The corner's ratio trunc(sqrt(31^2 + 31^2) / 31 * 255) = 360 clamps to 255; the centre is 0.
  EXPECT_EQ(texels[0], 0xFFFFFFFFu);
  EXPECT_EQ(texels[31 * 64 + 31], 0xFF000000u);
  const int ratio = int(std::sqrt(float(10 * 10)) / 31.0f * 255.0f);
  EXPECT_EQ(texels[31 * 64 + 41], VectorGradient_ColourAt(g, ratio));
  g.gradientKind = 5;
  EXPECT_TRUE(VectorGradient_Texels(g, &w, &hgt).empty());
}

TEST(VectorGradientTest, FloatWrapKeepsValuesWithinAPeriod) {
  EXPECT_FLOAT_EQ(FloatWrap(7, 5), 2);
  EXPECT_FLOAT_EQ(FloatWrap(-1, 5), 4);
  EXPECT_FLOAT_EQ(FloatWrap(-10, 5), 0);
  EXPECT_FLOAT_EQ(FloatWrap(3, 0), 3);
  EXPECT_FLOAT_EQ(FloatWrap(3, -2), 3);
}

}  // namespace vector_sprite_test
