// Quads of a decoded image drawn as only the parts that can show (its coverage map) give the
// picture the whole quad gives, drawn by the real device headless; under a blend where clear
// fragments do change the target the whole quad is drawn; a quad of alpha 0 draws nothing only
// where that changes nothing.
#include <algorithm>
#include <cmath>

#include "engine/core/seams/resource_services.h"
#include "engine/render/batch.h"
#include "engine/render/quads.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/textures.h"
#include "tests/render/render_test_support.h"
#include "tests/resources/image_encoders.h"

namespace {

constexpr int kImageWidth = 160, kImageHeight = 144;
constexpr int kLineColumn = 96, kLineRow = 111;  // the first column and the last row of a cell
static_assert(kLineColumn % kCoverageCell == 0 && (kLineRow + 1) % kCoverageCell == 0);

// A clear image with a glow, one-texel lines on the first column and the last row of a cell (an
// interpolated fragment in the next cell reads them), and one texel of alpha 1.
uint32_t ImageTexel(int x, int y) {
  const double d = std::hypot(x - 56.0, y - 60.0);
  if (d < 40) return uint32_t(255 * (1 - d / 40)) << 24 | 0xFFC864u;
  if (x == kLineColumn && y >= 20 && y < 120) return 0xFFFFFFFFu;
  if (y == kLineRow && x >= 100 && x < 150) return 0xC040FF40u;
  if (x == 130 && y == 131) return 0x01FFFFFFu;
  return 0x00FFFFFFu;
}

class QuadTrimPixelTest : public HeadlessDeviceTest {
 protected:
  void SetUp() override {
    HeadlessDeviceTest::SetUp();
    Resources_RegisterServices();  // the image decoders
    test_images::PngForm form;
    form.width = kImageWidth;
    form.height = kImageHeight;
    for (int y = 0; y < kImageHeight; ++y)
      for (int x = 0; x < kImageWidth; ++x)
        for (int shift : {16, 8, 0, 24}) form.rows.push_back(uint8_t(ImageTexel(x, y) >> shift));
    const std::vector<uint8_t> png = test_images::EncodePng(form);
    // The same image twice: one keeps its coverage map, the other is drawn as the whole quad.
    for (int* page : {&decodedPage_, &plainPage_}) {
      TextureImageInfo info;
      GRTexture* decoded = GR_Texture_CreateFromMemory(png.data(), png.size(), &info, kTexFormatARGB);
      ASSERT_NE(decoded, nullptr);
      ASSERT_TRUE(decoded->coverage.Known());
      if (page == &plainPage_) decoded->coverage = TextureCoverage{};
      *page = GR_Texture_AddGRTexture(decoded, kImageWidth, kImageHeight);
    }
  }
  void TearDown() override {
    GR_Batch_Flush();
    GR_Texture_Free(decodedPage_);
    GR_Texture_Free(plainPage_);
    GR_SetBlendMode(0);
    RenderStates().SetRenderState(RS_AlphaBlend, 1);
    GR_Texture_SetInterpolation(false);
    HeadlessDeviceTest::TearDown();
  }
  TexturePageEntry Entry(int page) const {
    return TexturePageEntry{0, 0, kImageWidth, kImageHeight, 0, 0, kImageWidth, kImageHeight, kImageWidth, kImageHeight,
                            int16_t(page)};
  }
  // Vertices written into the open batch since the last flush.
  static int Written() {
    const GRVertexBuffer* b = Batch().current;
    if (!b || Batch().type < 0) return 0;
    const int n = b->used - b->lockStart;
    return (b->flags & kVBCountsBytes) ? n / Batch().stride : n;
  }
  struct Draw {
    float x, y, scale, angle, alpha;
  };
  // The target after `draw` (given the page's entry, true when it drew) over a grey one;
  // *vertices gets what the draw wrote.
  template <class DrawFn>
  std::vector<uint32_t> PictureOf(int page, int* vertices, DrawFn draw) {
    GR_Batch_Flush();
    GR_Clear(0xFF606060u, 1.0f, 0, 7);
    TexturePageEntry e = Entry(page);
    EXPECT_TRUE(draw(e));
    if (vertices) *vertices = Written();
    return ReadTarget();
  }
  std::vector<uint32_t> DrawOf(int page, const Draw& d, int* vertices) {
    return PictureOf(page, vertices, [&](TexturePageEntry& e) {
      return GR_TPE_DrawExt(&e, 0, 0, d.x, d.y, d.scale, d.scale, d.angle, 0xFFFFFF, d.alpha);
    });
  }
  static int Worst(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
      for (int c = 0; c < 32; c += 8) worst = std::max(worst, std::abs(int(a[i] >> c & 0xFF) - int(b[i] >> c & 0xFF)));
    return worst;
  }
  int decodedPage_ = -1, plainPage_ = -1;
};

// Under the normal and the additive blend, with point and linear sampling, scaled down, turned,
// magnified over the lines on the cells' edges, and at a low alpha, the parts give the whole
// quad's picture.
TEST_F(QuadTrimPixelTest, ThePartsThatCanShowGiveTheWholeQuadsPicture) {
  // Places a little off the texel grid: at a pixel centre that falls exactly between two texels
  // point sampling may take either (any change of the quad's vertices may do that).
  const Draw draws[] = {
      {2.13f, 2.29f, 0.31f, 0, 1},                               // all of it, small
      {30.17f, -10.21f, 0.35f, 0.5f, 1},                         // turned
      {-kLineColumn * 2.5f + 30.37f, -20.11f, 2.5f, 0, 1},      // the line at the first column of a cell, magnified
      {-100 * 2.f + 0.23f, -(kLineRow - 20) * 2.f + 0.19f, 2, 0, 1},  // the line on a cell's last row
      {-110.27f, -110.33f, 1, 0, 0.2f},                          // faint: the alpha-1 texel cannot show
      {-20.31f, -30.17f, 1, 0, 1},                               // the glow's edge at one texel a pixel
  };
  int trimmedDraws = 0;
  for (int blend : {0, 1})
    for (bool linear : {false, true})
      for (const Draw& d : draws) {
        SCOPED_TRACE(testing::Message() << "blend " << blend << " linear " << linear << " at " << d.x << "," << d.y << " scale "
                                        << d.scale << " angle " << d.angle << " alpha " << d.alpha);
        GR_SetBlendMode(blend);
        GR_Texture_SetInterpolation(linear);
        int partsVertices = 0, wholeVertices = 0;
        const std::vector<uint32_t> parts = DrawOf(decodedPage_, d, &partsVertices);
        const std::vector<uint32_t> whole = DrawOf(plainPage_, d, &wholeVertices);
        EXPECT_EQ(wholeVertices, 6);
        EXPECT_EQ(partsVertices % 6, 0);
        trimmedDraws += partsVertices != 6;
        EXPECT_LE(Worst(parts, whole), 1);  // texture coordinates of a part's corner may round a step apart
        EXPECT_NE(parts, std::vector<uint32_t>(parts.size(), 0xFF606060u)) << "the draw shows something";
      }
  EXPECT_EQ(trimmedDraws, 2 * 2 * int(std::size(draws)));
}

// A part of the image (left, top, width and height off the texel grid, scaled, turned) leaves out
// only its clear cells: the same picture as the whole part, nothing from outside the part (the
// cells it cuts through are cut where it ends), and nothing at all for a part of clear texels.
TEST_F(QuadTrimPixelTest, APartOfTheImageGivesTheWholePartsPicture) {
  struct Part {
    float left, top, width, height, x, y, xScale, yScale, angle, alpha;
    bool clear;  // only clear texels
  };
  const Part parts[] = {
      {10.4f, 12.7f, 93.3f, 70.2f, 3.21f, 2.37f, 0.6f, 0.7f, 0, 1, false},               // the glow and the column, scaled down
      {kLineColumn - 0.6f, 30.3f, 40.1f, 90.45f, 1.13f, 1.19f, 1.7f, 0.45f, 0, 1, false},  // starts just before the line's column
      {kLineColumn + 0.4f, 30.3f, 40.1f, 90.45f, 1.13f, 1.19f, 1.7f, 0.45f, 0, 1, false},    // starts just after it
      {95.5f, kLineRow - 3.25f, 60, 13.5f, 0.37f, 2.21f, 1.1f, 3.0f, 0, 1, false},         // the row's cell and the clear ones below
      {70.2f, 80.9f, 60.3f, 50.6f, 30.17f, 2.29f, 0.6f, 0.6f, 0.4f, 1, false},             // turned
      {16.3f, 20.1f, 80, 80, 1.17f, 1.23f, 0.7f, 0.7f, 0, 0.2f, false},                   // faint
      {106.2f, 2.3f, 43.1f, 12.4f, 0.31f, 0.29f, 1.3f, 1.3f, 0, 1, true},                 // clear texels only
  };
  int trimmed = 0;
  for (int blend : {0, 1})
    for (bool linear : {false, true})
      for (const Part& p : parts) {
        SCOPED_TRACE(testing::Message() << "blend " << blend << " linear " << linear << " part " << p.left << "," << p.top
                                        << " " << p.width << " x " << p.height);
        GR_SetBlendMode(blend);
        GR_Texture_SetInterpolation(linear);
        std::vector<uint32_t> pictures[2];
        int vertices[2] = {0, 0};
        for (int i = 0; i < 2; ++i)
          pictures[i] = PictureOf(i == 0 ? decodedPage_ : plainPage_, &vertices[i], [&](TexturePageEntry& e) {
            return GR_TPE_DrawPart(&e, p.left, p.top, p.width, p.height, p.x, p.y, p.xScale, p.yScale, p.angle, 0xFFFFFF,
                                   p.alpha);
          });
        EXPECT_EQ(vertices[1], 6);
        EXPECT_EQ(vertices[0] % 6, 0);
        EXPECT_LE(Worst(pictures[0], pictures[1]), 1);
        if (p.clear) {
          EXPECT_EQ(vertices[0], 0);
        } else {
          EXPECT_NE(pictures[0], std::vector<uint32_t>(pictures[0].size(), 0xFF606060u)) << "the part shows something";
          trimmed += vertices[0] != 6;
        }
      }
  EXPECT_EQ(trimmed, 2 * 2 * (int(std::size(parts)) - 1));
}

// Where a clear fragment does change the target (blending off, a multiplying blend) the whole
// quad is drawn: the clear texels cover the grey.
TEST_F(QuadTrimPixelTest, BlendsWhereClearFragmentsCountDrawTheWholeQuad) {
  const Draw d{2.13f, 2.29f, 0.31f, 0, 1};
  struct Case {
    const char* what;
    uint32_t source, destination;
    bool blending;
  };
  const Case cases[] = {{"blending off", 5, 6, false}, {"multiply", 9, 1, true}, {"source only", 2, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GR_SetBlendModeExt(c.source, c.destination);
    RenderStates().SetRenderState(RS_AlphaBlend, c.blending ? 1 : 0);
    int partsVertices = 0;
    const std::vector<uint32_t> parts = DrawOf(decodedPage_, d, &partsVertices);
    const std::vector<uint32_t> whole = DrawOf(plainPage_, d, nullptr);
    EXPECT_EQ(partsVertices, 6);
    EXPECT_EQ(parts, whole);
    RenderStates().SetRenderState(RS_AlphaBlend, 1);
  }
}

// Four corners of any shape are drawn as the two triangles they make, whole: parts cut on the
// image would map onto them otherwise than those triangles do.
TEST_F(QuadTrimPixelTest, AnyFourCornersDrawTheWholeQuad) {
  GR_Texture_SetInterpolation(true);
  std::vector<uint32_t> pictures[2];
  int vertices[2] = {0, 0};
  for (int i = 0; i < 2; ++i)
    pictures[i] = PictureOf(i == 0 ? decodedPage_ : plainPage_, &vertices[i], [](TexturePageEntry& e) {
      return GR_TPE_DrawPos(&e, 3.3f, 1.7f, 60.2f, 6.1f, 50.4f, 45.3f, 1.1f, 40.6f, 0xFFFFFF, 1);
    });
  EXPECT_EQ(vertices[0], 6);
  EXPECT_EQ(pictures[0], pictures[1]);
}

// A quad of alpha 0 writes nothing under the normal or additive blend, and still overwrites the
// target with blending off.
TEST_F(QuadTrimPixelTest, AQuadOfAlphaZeroDrawsNothingOnlyWhereThatChangesNothing) {
  const Draw d{2, 2, 0.3f, 0, 0.001f};  // rounds to 0
  for (int blend : {0, 1}) {
    GR_SetBlendMode(blend);
    int vertices = -1;
    EXPECT_EQ(DrawOf(plainPage_, d, &vertices), std::vector<uint32_t>(size_t(kTestWidth) * kTestHeight, 0xFF606060u));
    EXPECT_EQ(vertices, 0) << blend;
  }
  GR_SetBlendMode(0);
  RenderStates().SetRenderState(RS_AlphaBlend, 0);
  int vertices = -1;
  const std::vector<uint32_t> off = DrawOf(plainPage_, d, &vertices);
  EXPECT_EQ(vertices, 6);
  EXPECT_NE(off[size_t(3) * kTestWidth + 3], 0xFF606060u);
}

}  // namespace
