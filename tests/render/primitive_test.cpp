// 2-D primitives on the recording device: the draw colour and alpha, circle tables, the vertices
// each primitive writes, health bars and user primitives.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/runtime_error.h"
#include "engine/core/value.h"
#include "tests/render/render_test_support.h"

namespace {

struct PV {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

class PrimitiveTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    RenderStates().Apply();
    calls_.clear();
  }
  // Each draw since the last call: type, vertex count and the vertices (as 24-byte records when
  // the layout is 24 bytes, else x, y and colour of 16-byte ones).
  struct Drawn {
    int type, count, stride;
    std::vector<PV> v;
  };
  std::vector<Drawn> Flush() {
    std::vector<Drawn> out;
    // Draw each batch separately so that every draw's vertices can be read.
    GR_Batch_Flush();
    for (const DeviceCall& c : Calls(DeviceCall::Draw))
      out.push_back(Drawn{c.a, Device_VertexCount(PrimitiveType(c.a), c.b), int(c.value), {}});
    if (!out.empty()) out.back().v = Vertices(out.back().stride);
    calls_.clear();
    return out;
  }
  std::vector<PV> Vertices(int stride) const {
    std::vector<PV> v;
    for (size_t at = 0; at + size_t(stride) <= device_->lastVertices.size(); at += size_t(stride)) {
      PV p{};
      std::memcpy(&p, device_->lastVertices.data() + at, size_t(stride));
      if (stride == 16) p.u = p.v = 0;
      v.push_back(p);
    }
    return v;
  }
};

TEST_F(PrimitiveTest, ColourAndAlphaState) {
  GR_Draw_SetAlpha(0.5f);
  EXPECT_FLOAT_EQ(GR_Draw_GetAlpha(), 127.0f / 255);
  GR_Draw_SetAlpha(2.0f);
  EXPECT_EQ(Primitives().draw.alpha, 255);
  GR_Draw_SetColour(0x0000FF);
  EXPECT_EQ(GR_Draw_VertexColour(), 0xFFFF0000u);
  EXPECT_EQ(GR_Draw_GetColour(), 0xFF0000FFu);
  GR_Draw_SetAlpha(-1.0f);
  EXPECT_EQ(GR_Draw_VertexColour(), 0x00FF0000u);
  EXPECT_EQ(GR_MakeColour(0x112, 0x34, 0x56), 0x563412u);
  EXPECT_EQ(GR_AlphaToByte(0.5f), 127);
  EXPECT_EQ(GR_AlphaToByte(7.0f), 255);
  EXPECT_EQ(GR_SetAlphaByte(0x12345678u, 0xAB), 0xAB345678u);
  EXPECT_EQ(GR_MergeColourBytes(0x000000, 0xFF80FF, 0.5f), 0x804080u);  // 127.5 and 64 round to even
  const struct {
    int asked, got;
  } precision[] = {{30, 28}, {2, 4}, {100, 64}, {24, 24}, {7, 4}};
  for (const auto& c : precision) {
    GR_Draw_SetCirclePrecision(c.asked);
    EXPECT_EQ(Primitives().circlePrecision, c.got) << c.asked;
  }
  GR_Draw_ResetCirclePrecision();
  EXPECT_FLOAT_EQ(Primitives().circleCos[6], std::cos(2.0f * 3.1415927f * 6 / 24));
  EXPECT_FLOAT_EQ(Primitives().circleSin[24], std::sin(2.0f * 3.1415927f));
}

TEST_F(PrimitiveTest, ClearsTakeTheirAlpha) {
  GR_DeviceState().sceneDepth = 1;
  GR_Draw_ClearAlpha(0x00FF00, 0.5f);
  GR_Draw_Clear(0xFF0000FFu);
  GR_DeviceState().sceneDepth = 0;
  const std::vector<DeviceCall> clears = Calls(DeviceCall::Clear);
  ASSERT_EQ(clears.size(), 2u);
  EXPECT_EQ(clears[0].value, 0x7F00FF00u);
  EXPECT_EQ(clears[0].a, 7);
  EXPECT_EQ(clears[1].value, 0xFFFF0000u);
}

TEST_F(PrimitiveTest, RectanglesTheOffsetAndTheFarEdge) {
  GR_Draw_Rectangle(9, 9, 0, 0, false);
  std::vector<Drawn> d = Flush();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].count, 6);
  EXPECT_EQ(d[0].v[0].x, 0);
  EXPECT_EQ(d[0].v[2].x, 10);
  EXPECT_EQ(d[0].v[2].y, 10);

  GR_Draw_RectangleColour(0, 0, 9, 9, 1, 2, 3, 4, false);
  d = Flush();
  EXPECT_EQ(d[0].type, int(PrimitiveType::TriangleFan));
  EXPECT_EQ(d[0].count, 5);
  EXPECT_EQ(d[0].v[2].x, 10.01f);
  EXPECT_EQ(d[0].v[2].y, 10.01f);
  GR_Draw_RectangleColour(0, 0, 9.5f, 9.5f, 1, 2, 3, 4, true);
  d = Flush();
  EXPECT_EQ(d[0].type, int(PrimitiveType::LineStrip));
  EXPECT_EQ(d[0].v[2].x, 10.5f);
  EXPECT_EQ(d[0].v[1].colour, 0xFF020000u);

  // The outline: a strip of 5 through the offset corners, then the 4 corners as points.
  GR_Draw_Rectangle(0, 0, 4, 4, true);
  d = Flush();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].type, int(PrimitiveType::LineStrip));
  EXPECT_EQ(d[0].count, 5);
  EXPECT_EQ(d[1].type, int(PrimitiveType::PointList));
  EXPECT_EQ(d[1].v[0].x, 1);
  EXPECT_EQ(d[1].v[2].x, 5);
}

TEST_F(PrimitiveTest, VertexCountsOfEachPrimitive) {
  const struct {
    const char* what;
    void (*draw)();
    int type, count, stride;
  } cases[] = {
      {"filled circle", [] { GR_Draw_Circle(10, 10, 5, false); }, 4, 72, 16},
      {"circle outline", [] { GR_Draw_Circle(10, 10, 5, true); }, 3, 25, 16},
      {"point", [] { GR_Draw_Point(1, 2); }, 1, 1, 16},
      {"line", [] { GR_Draw_Line(1, 2, 3, 4); }, 2, 2, 16},
      {"thick line", [] { GR_Draw_LineWidth(0, 0, 10, 0, 4); }, 6, 4, 16},
      {"triangle", [] { GR_Draw_Triangle(0, 0, 1, 0, 0, 1, false); }, 4, 3, 24},
      {"triangle outline", [] { GR_Draw_Triangle(0, 0, 1, 0, 0, 1, true); }, 3, 4, 24},
      {"round rectangle", [] { GR_Draw_RoundRect(0, 0, 20, 10, 4, 4, false); }, 6, 30, 24},
      {"round outline", [] { GR_Draw_RoundRect(0, 0, 20, 10, 4, 4, true); }, 3, 30, 24},
  };
  for (const auto& c : cases) {
    c.draw();
    const std::vector<Drawn> d = Flush();
    ASSERT_EQ(d.size(), 1u) << c.what;
    EXPECT_EQ(d[0].type, c.type) << c.what;
    EXPECT_EQ(d[0].count, c.count) << c.what;
    EXPECT_EQ(d[0].stride, c.stride) << c.what;
  }
  // Degenerate thick lines and arrows draw nothing.
  GR_Draw_LineWidth(3, 3, 3, 3, 5);
  GR_Draw_Arrow(3, 3, 3, 3, 5);
  EXPECT_TRUE(Flush().empty());
}

TEST_F(PrimitiveTest, ShapesAndOffsets) {
  // A thick horizontal line is a band of half the width each side, both ends offset.
  GR_Draw_LineWidth(0, 0, 10, 0, 4);
  std::vector<Drawn> d = Flush();
  EXPECT_EQ(d[0].v[0].x, 1);
  EXPECT_EQ(d[0].v[0].y, 3);
  EXPECT_EQ(d[0].v[2].x, 11);
  EXPECT_EQ(d[0].v[2].y, -1);

  // The ellipse runs clockwise on the screen from its right end.
  GR_Draw_Ellipse(0, 0, 20, 10, true);
  d = Flush();
  EXPECT_EQ(d[0].v[0].x, 21);
  EXPECT_EQ(d[0].v[0].y, 6);
  EXPECT_GT(d[0].v[1].y, 6);

  // A radius larger than the width is the width.
  GR_Draw_RoundRect(0, 0, 10, 40, 100, 4, false);
  d = Flush();
  float minX = 1e9f, maxX = -1e9f;
  for (const PV& p : d[0].v) minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
  EXPECT_NEAR(minX, 1.0, 1e-4);
  EXPECT_NEAR(maxX, 11.01, 1e-4);

  // An arrow of size 20 on a line of length 10 has a head of length 10.
  GR_Draw_Arrow(0, 0, 10, 0, 20);
  d = Flush();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[1].v[0].x, 0);
  EXPECT_NEAR(d[1].v[0].y, 10.0 / 3, 1e-5);
  EXPECT_EQ(d[1].v[1].x, 10);
}

TEST_F(PrimitiveTest, HealthBars) {
  GR_Draw_Healthbar(0, 0, 100, 10, 75, 0x202020, 0x0000FF, 0x00FFFF, 0x00FF00, 0, false, false);
  std::vector<Drawn> d = Flush();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].v[0].x, 0);
  EXPECT_EQ(d[0].v[2].x, 76.01f);  // 75 + the offset, and the far-edge hundredth
  // Halfway between middle (yellow) and high (green): red 127.5 rounds to 128.
  EXPECT_EQ(d[0].v[0].colour, 0xFF80FF00u);
  // Back, border and the bar's border; nothing for an amount of 0 but the back.
  GR_Draw_Healthbar(0, 0, 100, 10, 40, 0x202020, 0x0000FF, 0x00FFFF, 0x00FF00, 2, true, true);
  d = Flush();
  ASSERT_EQ(d.size(), 4u);  // back, its border, bar, its border
  EXPECT_EQ(d[3].type, int(PrimitiveType::LineStrip));
  GR_Draw_Healthbar(0, 0, 100, 10, -5, 0x202020, 0x0000FF, 0x00FFFF, 0x00FF00, 0, true, false);
  d = Flush();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].v[0].colour, 0xFF202020u);
}

TEST_F(PrimitiveTest, UserPrimitives) {
  GR_Draw_PrimitiveBegin(2, -1);
  for (int i = 0; i < 5; ++i) GR_Draw_Vertex(float(i), 0);
  GR_Draw_PrimitiveEnd();
  std::vector<Drawn> d = Flush();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].type, 2);
  EXPECT_EQ(d[0].count, 4);  // 2 lines

  GR_Draw_PrimitiveBegin(3, -1);
  GR_Draw_Vertex(0, 0);
  GR_Draw_PrimitiveEnd();
  EXPECT_TRUE(Flush().empty());

  // Vertices past 1001 are dropped.
  GR_Draw_PrimitiveBegin(1, -1);
  for (int i = 0; i < 1500; ++i) GR_Draw_VertexColour(float(i), 0, 0xFF, 0.5f);
  GR_Draw_PrimitiveEnd();
  d = Flush();
  EXPECT_EQ(d[0].count, 1001);
  EXPECT_EQ(d[0].v[0].colour, 0x7FFF0000u);

  // A page entry maps its coordinates into the page.
  const int page = GR_Texture_CreateEmpty(64, 32, false);
  TexturePageEntry entry{16, 8, 8, 4, 0, 0, 8, 4, 8, 4, int16_t(page)};
  GR_TexturePage_Register(&entry);
  GR_Draw_PrimitiveBegin(4, GR_Texture_EntryHandle(&entry));
  GR_Draw_VertexTexture(0, 0, 0, 0);
  GR_Draw_VertexTexture(1, 0, 1, 0);
  GR_Draw_VertexTexture(1, 1, 1, 1);
  GR_Draw_PrimitiveEnd();
  d = Flush();
  EXPECT_FLOAT_EQ(d[0].v[0].u, 16.0f / 64);
  EXPECT_FLOAT_EQ(d[0].v[2].u, 24.0f / 64);
  EXPECT_FLOAT_EQ(d[0].v[2].v, 12.0f / 32);
  GR_TexturePage_Unregister(&entry);

  // Anything that is neither an id, -1 nor a known entry stops the game, and is never read.
  ShowErrorDialogs = false;
  for (int64_t bad : {int64_t(5), int64_t(0x7FFF0000), GR_Texture_EntryHandle(&entry)}) {
    RuntimeError_Reset();
    GR_Draw_PrimitiveBegin(4, bad);
    ASSERT_NE(LastErrorText, nullptr);
    EXPECT_NE(std::string(LastErrorText->text).find("Illegal texture supplied."), std::string::npos);
  }
  RuntimeError_Reset();
  ShowErrorDialogs = true;
}

}  // namespace
