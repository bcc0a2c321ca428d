// Textured quads: their corners, texture coordinates and colours on the recording device.
#include <cmath>
#include <cstring>

#include "engine/render/quads.h"
#include "tests/render/render_test_support.h"

namespace {

struct QV {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(QV) == 24);

class QuadTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    page_ = GR_Texture_CreateEmpty(256, 256, false);
    // A 32 x 32 frame trimmed to 20 x 10 at offset (6, 11), packed at (40, 50) on the page.
    frame_ = TexturePageEntry{40, 50, 20, 10, 6, 11, 20, 10, 32, 32, int16_t(page_)};
  }
  void TearDown() override {
    CornerIdEnabled = false;
    RecordingDeviceTest::TearDown();
  }
  // The vertices of everything drawn since the last call.
  std::vector<QV> Drawn() {
    GR_Batch_Flush();
    std::vector<QV> out(device_->lastVertices.size() / sizeof(QV));
    if (!out.empty()) std::memcpy(out.data(), device_->lastVertices.data(), device_->lastVertices.size());
    device_->lastVertices.clear();
    return out;
  }
  int page_ = -1;
  TexturePageEntry frame_{};
};

TEST_F(QuadTest, DrawExtScalesAboutTheOriginAndMapsTheSource) {
  ASSERT_TRUE(GR_TPE_DrawExt(&frame_, 16, 16, 100, 100, 2, 2, 0, 0xFFFFFF, 1));
  const std::vector<QV> v = Drawn();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(v[0].x, 80);
  EXPECT_EQ(v[0].y, 90);
  EXPECT_EQ(v[2].x, 120);
  EXPECT_EQ(v[2].y, 110);
  EXPECT_EQ(v[4].x, 80);  // bottom-left
  EXPECT_EQ(v[4].y, 110);
  EXPECT_FLOAT_EQ(v[0].u, 40.0f / 256);
  EXPECT_FLOAT_EQ(v[2].u, 60.0f / 256);
  EXPECT_FLOAT_EQ(v[2].v, 60.0f / 256);
  EXPECT_EQ(v[0].colour, 0xFFFFFFFFu);
  EXPECT_EQ(Calls(DeviceCall::Draw).back().a, int(PrimitiveType::TriangleList));

  // Below 0.001 radians the corners stay; above, they turn.
  GR_TPE_DrawExt(&frame_, 16, 16, 100, 100, 2, 2, 0.0005f, 0xFFFFFF, 1);
  EXPECT_EQ(Drawn()[0].x, 80);
  GR_TPE_DrawExt(&frame_, 16, 16, 100, 100, 2, 2, 0.002f, 0xFFFFFF, 1);
  const std::vector<QV> r = Drawn();
  EXPECT_NE(r[0].x, 80);
  EXPECT_NEAR(r[0].x, 100 + (-20) * std::cos(0.002) + (-10) * std::sin(0.002), 1e-4);
  EXPECT_NEAR(r[0].y, 100 - (-20) * std::sin(0.002) + (-10) * std::cos(0.002), 1e-4);
}

TEST_F(QuadTest, ColoursAlphaAndCornerIds) {
  const struct {
    uint32_t colour;
    float alpha;
    uint32_t expected;
  } cases[] = {{0x0000FF, 1.0f, 0xFFFF0000u}, {0xFF0000, 0.5f, 0x7F0000FFu}, {0x00FF00, 2.0f, 0xFF00FF00u},
               {0x123456, -1.0f, 0x00563412u}};
  for (const auto& c : cases) EXPECT_EQ(GR_ColourWithAlpha(c.colour, c.alpha), c.expected) << c.colour;

  CornerIdEnabled = true;
  GR_TPE_DrawExt(&frame_, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  std::vector<QV> v = Drawn();
  EXPECT_EQ(v[0].colour, 0xFFFEFFFEu);  // top-left: neither bit
  EXPECT_EQ(v[1].colour, 0xFFFEFFFFu);  // top-right: bit 0
  EXPECT_EQ(v[2].colour, 0xFFFFFFFEu);  // bottom-right: bit 16
  EXPECT_EQ(v[4].colour, 0xFFFFFFFFu);  // bottom-left: both
  // Whole-texture ext draws carry no ids.
  GR_Texture_DrawExt(page_, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  EXPECT_EQ(Drawn()[0].colour, 0xFFFFFFFFu);

  // White members take the draw alpha.
  CornerIdEnabled = false;
  GR_Draw_SetAlpha(0.5f);
  GR_TPE_Draw(&frame_, 10, 20);
  v = Drawn();
  EXPECT_EQ(v[0].colour, 0x7FFFFFFFu);
  EXPECT_EQ(v[0].x, 16);
  EXPECT_EQ(v[0].y, 31);
  EXPECT_EQ(v[2].x, 36);
}

TEST_F(QuadTest, UnusableEntriesAndIdsDrawNothing) {
  TexturePageEntry bad = frame_;
  bad.texturePage = 99;
  EXPECT_FALSE(GR_TPE_DrawExt(nullptr, 0, 0, 0, 0, 1, 1, 0, 0, 1));
  EXPECT_FALSE(GR_TPE_DrawExt(&bad, 0, 0, 0, 0, 1, 1, 0, 0, 1));
  EXPECT_FALSE(GR_TPE_Draw(&bad, 0, 0));
  EXPECT_FALSE(GR_Texture_Draw(-1, 0, 0));
  EXPECT_FALSE(GR_Texture_DrawPart(99, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1));
  EXPECT_FALSE(GR_TPE_DrawTiled(&bad, 0, 0, 0, 0, 1, 1, true, true, 0, 0, 0, 0, 0, 1));
  EXPECT_TRUE(Drawn().empty());
  // A zero target size is drawn (and stored) as 1.
  TexturePageEntry dot = frame_;
  dot.targetWidth = dot.targetHeight = 0;
  EXPECT_TRUE(GR_TPE_Draw(&dot, 0, 0));
  EXPECT_EQ(dot.targetWidth, 1);
  EXPECT_EQ(dot.targetHeight, 1);
}

TEST_F(QuadTest, WholeTextureDrawsAndTheEmptySlotRule) {
  const int id = GR_Texture_CreateEmpty(20, 10, false);  // a 32 x 16 texture
  GR_Texture_Draw(id, 5, 6);
  std::vector<QV> v = Drawn();
  EXPECT_EQ(v[2].x, 25);
  EXPECT_EQ(v[2].y, 16);
  EXPECT_FLOAT_EQ(v[2].u, 20.0f / 32);
  EXPECT_FLOAT_EQ(v[2].v, 10.0f / 16);

  GR_Texture_DrawPart(id, 4, 2, 8, 6, 100, 50, 2, 3, 0, 0xFFFFFF, 1);
  v = Drawn();
  EXPECT_EQ(v[0].x, 100);
  EXPECT_EQ(v[2].x, 116);
  EXPECT_EQ(v[2].y, 68);
  EXPECT_FLOAT_EQ(v[0].u, 4.0f / 32);
  EXPECT_FLOAT_EQ(v[2].u, 12.0f / 32);
  EXPECT_FLOAT_EQ(v[2].v, 8.0f / 16);

  TextureSlot* slot = GR_Texture_GetSlot(id);
  slot->width = 0;
  EXPECT_TRUE(GR_Texture_DrawExt(id, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
  v = Drawn();
  EXPECT_EQ(v[2].x, 8);
  EXPECT_EQ(v[2].y, 8);
  EXPECT_EQ(slot->width, 8);
  EXPECT_EQ(slot->height, 8);
  EXPECT_FLOAT_EQ(slot->uScale, 0.125f);
}

TEST_F(QuadTest, PartsAreCutAgainstTheTrimmedImage) {
  // The whole frame as a part: the trimmed image at its offset, nothing more.
  ASSERT_TRUE(GR_TPE_DrawPart(&frame_, 0, 0, 32, 32, 100, 100, 1, 1, 0, 0xFFFFFF, 1));
  std::vector<QV> v = Drawn();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(v[0].x, 106);  // top-left
  EXPECT_EQ(v[0].y, 111);
  EXPECT_EQ(v[4].x, 126);  // bottom-right (vertex order TL, TR, BL, TR, BR, BL)
  EXPECT_EQ(v[4].y, 121);
  EXPECT_FLOAT_EQ(v[0].u, 40.0f / 256);
  EXPECT_FLOAT_EQ(v[4].u, 60.0f / 256);

  // A part starting inside the image and reaching past its right edge stops at that edge: the
  // page beside the image is never sampled.
  GR_TPE_DrawPart(&frame_, 16, 11, 30, 5, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  v = Drawn();
  EXPECT_EQ(v[4].x, 10);                     // 26 - 16 pixels of image left
  EXPECT_FLOAT_EQ(v[0].u, 50.0f / 256);      // 10 pixels into the image
  EXPECT_FLOAT_EQ(v[4].u, 60.0f / 256);      // and no further than its right edge
  EXPECT_EQ(v[4].y, 5);

  // A part wholly beside the image draws nothing.
  EXPECT_FALSE(GR_TPE_DrawPart(&frame_, 27, 0, 5, 5, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
  // The general member uses offsets as source pixels and rounds its alpha.
  ASSERT_TRUE(GR_TPE_DrawGeneral(&frame_, 8, 12, 4, 4, 0, 0, 1, 1, 0, 0xFF, 0xFF00, 0xFF0000, 0xFFFFFF, 0.5f));
  v = Drawn();
  EXPECT_FLOAT_EQ(v[0].u, 42.0f / 256);
  EXPECT_FLOAT_EQ(v[2].u, 46.0f / 256);
  EXPECT_EQ(v[0].colour, 0x80FF0000u);  // 127.5 rounds to 128
  EXPECT_EQ(v[1].colour, 0x8000FF00u);
  EXPECT_EQ(v[2].colour, 0x800000FFu);
  EXPECT_EQ(v[4].colour, 0x80FFFFFFu);
  GR_Texture_DrawGeneral(page_, 0, 0, 4, 4, 0, 0, 1, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0.5f);
  EXPECT_EQ(Drawn()[0].colour, 0x7FFF0000u);  // truncated
}

TEST_F(QuadTest, TiledEntriesCoverTheView) {
  EXPECT_FALSE(GR_TPE_DrawTiled(&frame_, 0, 0, 0, 0, -1, 1, true, true, 0, 0, 0, 0, 0xFFFFFF, 1));
  // Neither flag: one quad placed by the origin.
  ASSERT_TRUE(GR_TPE_DrawTiled(&frame_, 16, 16, 100, 100, 1, 1, false, false, 0, 0, 0, 0, 0xFFFFFF, 1));
  std::vector<QV> v = Drawn();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(v[0].x, 90);

  // A 64-pixel tile on a 640-pixel view: 12 columns, the first less than two tiles left of it.
  TexturePageEntry tile{0, 0, 64, 64, 0, 0, 64, 64, 64, 64, int16_t(page_)};
  int32_t* view = Transforms().viewBounds;
  view[0] = 0, view[1] = 0, view[2] = 640, view[3] = 480;
  calls_.clear();
  ASSERT_TRUE(GR_TPE_DrawTiled(&tile, 0, 0, 10, 0, 1, 1, true, false, 0, 0, 0, 0, 0xFFFFFF, 1));
  v = Drawn();
  ASSERT_EQ(v.size(), 12u * 6);
  const float firstLeft = v[1].x;  // order: bottom-left, top-left, ...
  EXPECT_EQ(firstLeft, 10 - 64);
  EXPECT_GT(firstLeft, -128);
  EXPECT_EQ(v[6 + 1].x, 10);
  EXPECT_EQ(Calls(DeviceCall::Draw).size(), 1u);  // one reservation, one draw
}

// More tiles in a row than one reservation may hold are split over several reservations.
TEST_F(QuadTest, LongTiledRowsAreSplit) {
  TexturePageEntry tile{0, 0, 1, 1, 0, 0, 1, 1, 1, 1, int16_t(page_)};
  int32_t* view = Transforms().viewBounds;
  view[0] = 0, view[1] = 0, view[2] = 20000, view[3] = 1;
  ASSERT_TRUE(GR_TPE_DrawTiled(&tile, 0, 0, 0, 0, 1, 1, true, false, 0, 0, 0, 0, 0xFFFFFF, 1));
  GR_Batch_Flush();
  int vertices = 0;
  for (const DeviceCall& c : Calls(DeviceCall::Draw)) vertices += c.b * 3;
  EXPECT_EQ(vertices, 20002 * 6);
  // The ring grew only for the largest single reservation (10922 tiles), not for the whole row.
  EXPECT_EQ(Batch().single->capacity, 2359296);
}

TEST_F(QuadTest, TiledTexturesStepInWholePixels) {
  const int id = GR_Texture_CreateEmpty(10, 10, false);
  EXPECT_FALSE(GR_Texture_DrawTiled(id, 0, 0, 0, 0, 0.05f, 1, true, true, 0, 0, 100, 100, 0xFFFFFF, 1));
  calls_.clear();
  ASSERT_TRUE(GR_Texture_DrawTiled(id, 0, 0, 13, 7, 1, 1, true, true, 0, 0, 30, 20, 0xFFFFFF, 1));
  GR_Batch_Flush();
  // Columns at -7, 3, 13, 23; rows at -3, 7, 17: one fan each.
  const std::vector<DeviceCall> draws = Calls(DeviceCall::Draw);
  EXPECT_EQ(draws.size(), 12u);
  for (const DeviceCall& d : draws) EXPECT_EQ(d.a, int(PrimitiveType::TriangleFan));
  calls_.clear();
  GR_Texture_DrawTiled(id, 0, 0, 13.4f, 7, 1, 1, false, false, 0, 0, 30, 20, 0xFFFFFF, 1);
  std::vector<QV> v = Drawn();
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0].x, 13);
  EXPECT_EQ(v[2].y, 17);
}

}  // namespace
