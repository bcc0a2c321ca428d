// The 3-D builder and its shapes on the recording device: what a full store hands on for every
// primitive type, the colours and texture coordinates of the vertex forms, unusable types and
// texture handles, and the shapes' vertices, normals and primitives against hand arithmetic.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/render/prim3d.h"
#include "tests/render/render_test_support.h"

namespace prim3d_test {

class Prim3DTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    GR_Prim_Reset();
    device_->keepAllVertices = true;
  }
  void TearDown() override {
    GR_Prim_Reset();
    RecordingDeviceTest::TearDown();
  }
  // The vertices of every draw, in order.
  std::vector<std::vector<Prim3DVertex>> Drawn() {
    GR_Batch_Flush();
    std::vector<std::vector<Prim3DVertex>> out;
    for (const std::vector<uint8_t>& bytes : device_->drawnVertices) {
      std::vector<Prim3DVertex> v(bytes.size() / sizeof(Prim3DVertex));
      std::memcpy(v.data(), bytes.data(), v.size() * sizeof(Prim3DVertex));
      out.push_back(v);
    }
    return out;
  }
  // The primitive types of the draws.
  std::vector<int> Types() {
    std::vector<int> types;
    for (const DeviceCall& c : Calls(DeviceCall::Draw)) types.push_back(c.a);
    return types;
  }
  static void Numbered(int type, int n) {
    GR_Prim_Begin(type, -1);
    for (int i = 0; i < n; ++i) GR_Prim_Vertex(float(i), 0, 0);
    GR_Prim_End();
  }
  static std::vector<int> Numbers(const std::vector<Prim3DVertex>& v) {
    std::vector<int> n;
    for (const Prim3DVertex& p : v) n.push_back(int(p.x));
    return n;
  }
  static std::vector<int> Range(int from, int to) {  // from .. to - 1
    std::vector<int> r;
    for (int i = from; i < to; ++i) r.push_back(i);
    return r;
  }
};

TEST_F(Prim3DTest, AFullStoreIsHandedOnAndStripsAndFansStayConnected) {
  EXPECT_EQ(GR_Prim_Capacity(4), 999);
  for (int type : {1, 2, 3, 5, 6}) EXPECT_EQ(GR_Prim_Capacity(type), 1000) << type;
  for (int type : {0, -1, 7, 1000}) EXPECT_EQ(GR_Prim_Capacity(type), 0) << type;

  Numbered(5, 1500);  // a strip: 0..999, then 998, 999 (1000 is even), 1000..1499
  std::vector<std::vector<Prim3DVertex>> d = Drawn();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(Numbers(d[0]), Range(0, 1000));
  std::vector<int> second = {998, 999};
  for (int i : Range(1000, 1500)) second.push_back(i);
  EXPECT_EQ(Numbers(d[1]), second);

  device_->drawnVertices.clear();
  calls_.clear();
  Numbered(6, 1500);  // a fan keeps its first and last vertex
  d = Drawn();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(Numbers(d[0]), Range(0, 1000));
  second = {0, 999};
  for (int i : Range(1000, 1500)) second.push_back(i);
  EXPECT_EQ(Numbers(d[1]), second);

  device_->drawnVertices.clear();
  calls_.clear();
  Numbered(3, 1002);  // a line strip keeps its last vertex
  d = Drawn();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(Numbers(d[1]), (std::vector<int>{999, 1000, 1001}));

  // A list is handed on in whole triangles (the batch may join the parts into one draw).
  device_->drawnVertices.clear();
  calls_.clear();
  Numbered(4, 1500);
  std::vector<int> all;
  for (const auto& draw : Drawn()) {
    EXPECT_EQ(draw.size() % 3, 0u);
    for (int i : Numbers(draw)) all.push_back(i);
  }
  EXPECT_EQ(all, Range(0, 1500));

  // An odd strip keeps its winding: a, a, b.
  GR_Prim_Begin(5, -1);
  for (int i = 0; i < 5; ++i) GR_Prim_Vertex(float(i), 0, 0);
  GR_Prim_FlushKeep();
  EXPECT_EQ(Prim3D().count, 3);
  EXPECT_EQ(Numbers(std::vector<Prim3DVertex>(Prim3D().vertices, Prim3D().vertices + 3)), (std::vector<int>{3, 3, 4}));
}

TEST_F(Prim3DTest, TypesOutsideTheTableDrawNothing) {
  for (int type : {0, -1, 7, 2147483647}) {
    Numbered(type, 2000);
    EXPECT_LE(Prim3D().count, 1) << type;
  }
  EXPECT_TRUE(Drawn().empty());
}

TEST_F(Prim3DTest, VertexFormsColoursAndMappedTextureCoordinates) {
  GR_Draw_SetColour(0xFF0000);  // blue: bit 0 of the vertex colour is set
  GR_Draw_SetAlpha(1.0f);
  GR_Prim_Begin(1, -1);
  GR_Prim_Vertex(1, 2, 3);
  GR_Prim_VertexColour(0, 0, 0, 0x000000, 1.0f);
  GR_Prim_VertexNormalTextureColour(0, 0, 0, 0.5f, -1, 2, 0.25f, 0.75f, 0x112233, 0.5f);
  GR_Prim_VertexNormal(0, 0, 0, 1, 2, 3);
  GR_Prim_End();
  std::vector<std::vector<Prim3DVertex>> d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  ASSERT_EQ(d[0].size(), 4u);
  EXPECT_EQ(d[0][0].colour, 0xFF0000FEu);  // the draw colour, bit 0 cleared
  EXPECT_EQ(d[0][0].z, 3.0f);
  EXPECT_EQ(d[0][1].colour, 0xFF010000u);
  EXPECT_EQ(d[0][2].colour, 0x7F332211u);
  EXPECT_EQ(d[0][2].nx, 0.5f);
  EXPECT_EQ(d[0][2].u, 0.25f);  // no page entry: not mapped
  EXPECT_EQ(d[0][3].nz, 3.0f);
  EXPECT_EQ(d[0][3].u, 0.0f);

  // A page entry maps (0, 0) to its source corner and (1, 1) to that plus its target size.
  std::vector<uint32_t> texels(64 * 32, 0xFFFFFFFFu);
  const int page = GR_Texture_CreateFromPixels(64, 32, reinterpret_cast<const uint8_t*>(texels.data()), texels.size() * 4);
  ASSERT_GE(page, 0);
  TexturePageEntry entry{8, 16, 20, 10, 0, 0, 20, 10, 20, 10, int16_t(page)};
  GR_TexturePage_Register(&entry);
  GR_Prim_Begin(1, GR_Texture_EntryHandle(&entry));
  GR_Prim_VertexTexture(0, 0, 0, 0, 0);
  GR_Prim_VertexTexture(0, 0, 0, 1, 1);
  GR_Prim_VertexNormalTexture(0, 0, 0, 0, 0, 1, 0.5f, 0.5f);
  GR_Prim_Vertex(0, 0, 0);  // no texture coordinates: 0, not mapped
  GR_Prim_End();
  d = Drawn();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_FLOAT_EQ(d[1][0].u, 8.0f / 64);
  EXPECT_FLOAT_EQ(d[1][0].v, 16.0f / 32);
  EXPECT_FLOAT_EQ(d[1][1].u, 28.0f / 64);
  EXPECT_FLOAT_EQ(d[1][1].v, 26.0f / 32);
  EXPECT_FLOAT_EQ(d[1][2].u, 18.0f / 64);
  EXPECT_EQ(d[1][3].u, 0.0f);
  const std::vector<DeviceCall> textures = Calls(DeviceCall::Texture);
  ASSERT_FALSE(textures.empty());
  EXPECT_NE(textures.back().object, nullptr);
  GR_TexturePage_Unregister(&entry);

  // A number that names neither a texture nor an entry draws untextured.
  calls_.clear();
  GR_Prim_Begin(1, 0x7FFF12345678);
  GR_Prim_Vertex(0, 0, 0);
  GR_Prim_End();
  Drawn();
  EXPECT_EQ(Calls(DeviceCall::Texture).back().object, nullptr);
  GR_Texture_Free(page);
}

TEST_F(Prim3DTest, ShapesBuildTheirPrimitivesWithRepeatOnAndRestored) {
  GR_Texture_SetRepeat(false);
  // A closed cylinder of 2 steps is drawn with 3: a fan of 5, a strip of 8, a fan of 5.
  GR_Shape_Cylinder(0, 0, 0, 20, 10, 4, -1, 2, 1, true, 2);
  EXPECT_FALSE(GR_Texture_GetRepeat());
  std::vector<std::vector<Prim3DVertex>> d = Drawn();
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(Types(), (std::vector<int>{6, 5, 6}));
  EXPECT_EQ(d[0].size(), 5u);
  EXPECT_EQ(d[1].size(), 8u);
  EXPECT_EQ(d[2].size(), 5u);
  // Top fan: centre, then the rim forwards at z2; bottom fan: the rim backwards at z1.
  EXPECT_EQ(d[0][0].x, 10.0f);
  EXPECT_EQ(d[0][0].y, 5.0f);
  EXPECT_EQ(d[0][1].x, 20.0f);  // angle 0
  EXPECT_EQ(d[0][0].nz, 1.0f);
  EXPECT_EQ(d[0][0].v, 1.0f);
  EXPECT_EQ(d[2][0].nz, -1.0f);
  EXPECT_EQ(d[2][0].z, 0.0f);
  EXPECT_NEAR(d[2][2].x, 10 + 10 * std::cos(4 * M_PI / 3), 1e-4);  // rim point 2 second
  EXPECT_NEAR(d[2][2].y, 5 + 5 * std::sin(4 * M_PI / 3), 1e-4);
  // The strip: rim point i at z2 then z1, normal (c, s, 0), u = i x hrepeat / steps.
  EXPECT_NEAR(d[1][2].x, 10 + 10 * std::cos(2 * M_PI / 3), 1e-4);
  EXPECT_EQ(d[1][2].z, 4.0f);
  EXPECT_EQ(d[1][3].z, 0.0f);
  EXPECT_NEAR(d[1][3].nx, std::cos(2 * M_PI / 3), 1e-6);
  EXPECT_NEAR(d[1][3].ny, std::sin(2 * M_PI / 3), 1e-6);
  EXPECT_FLOAT_EQ(d[1][2].u, 2.0f / 3);
  EXPECT_EQ(d[1][2].v, 1.0f);
  EXPECT_EQ(d[1][3].v, 0.0f);

  // 500 steps are 128; open: the strip only.
  device_->drawnVertices.clear();
  calls_.clear();
  GR_Shape_Cylinder(0, 0, 0, 1, 1, 1, -1, 1, 1, false, 500);
  d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].size(), 2u * 129);

  // A cone: apex then rim; closed, the bottom fan.
  device_->drawnVertices.clear();
  calls_.clear();
  GR_Shape_Cone(-4, -4, 0, 4, 4, 8, -1, 1, 1, true, 4);
  d = Drawn();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].size(), 10u);
  EXPECT_EQ(d[0][0].x, 0.0f);
  EXPECT_EQ(d[0][0].z, 8.0f);
  EXPECT_EQ(d[0][0].nz, 1.0f);
  EXPECT_EQ(d[0][1].x, 4.0f);
  EXPECT_EQ(d[0][1].nx, 1.0f);
  EXPECT_EQ(d[1].size(), 6u);

  // An ellipsoid of 4 steps: 2 bands, strips of 10; the first point of band 0 is the pole.
  device_->drawnVertices.clear();
  calls_.clear();
  GR_Shape_Ellipsoid(0, 0, 0, 2, 4, 6, -1, 1, 1, 4);
  d = Drawn();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].size(), 10u);
  EXPECT_EQ(d[1].size(), 10u);
  EXPECT_EQ(d[0][0].z, 6.0f);
  EXPECT_EQ(d[0][0].nz, 1.0f);
  EXPECT_NEAR(d[0][1].x, 2.0f, 1e-5);  // band 0's second point: the equator at angle 0
  EXPECT_NEAR(d[0][1].z, 3.0f, 1e-5);
  EXPECT_NEAR(d[0][1].v, 0.5f, 1e-6);
  EXPECT_NEAR(d[1][1].z, 0.0f, 1e-5);  // band 1 ends at the other pole
  EXPECT_NEAR(d[1][1].nz, -1.0f, 1e-6);
}

TEST_F(Prim3DTest, BlockWallAndFloorAgainstHandArithmetic) {
  GR_Shape_Block(1, 2, 3, 11, 22, 33, -1, 2, 3);
  std::vector<std::vector<Prim3DVertex>> d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  ASSERT_EQ(d[0].size(), 36u);
  struct Expect {
    int index;
    float x, y, z, nx, ny, nz, u, v;
  };
  const Expect expected[] = {
      {0, 1, 2, 3, 0, 0, -1, 0, 0},    {2, 11, 22, 3, 0, 0, -1, 2, 3},  // face z1
      {7, 11, 2, 33, 0, 0, 1, 2, 0},                                      // face z2
      {13, 1, 22, 33, 0, 1, 0, 0, 3},                                     // face y2
      {19, 11, 22, 33, 1, 0, 0, 0, 3}, {20, 11, 2, 33, 1, 0, 0, 2, 3},  // face x2
      {24, 11, 2, 3, 0, -1, 0, 0, 0},                                     // face y1
      {34, 1, 22, 3, -1, 0, 0, 2, 0},  {35, 1, 2, 3, -1, 0, 0, 0, 0},  // face x1
  };
  for (const Expect& e : expected) {
    const Prim3DVertex& v = d[0][size_t(e.index)];
    EXPECT_EQ(v.x, e.x) << e.index;
    EXPECT_EQ(v.y, e.y) << e.index;
    EXPECT_EQ(v.z, e.z) << e.index;
    EXPECT_EQ(v.nx, e.nx) << e.index;
    EXPECT_EQ(v.ny, e.ny) << e.index;
    EXPECT_EQ(v.nz, e.nz) << e.index;
    EXPECT_EQ(v.u, e.u) << e.index;
    EXPECT_EQ(v.v, e.v) << e.index;
  }

  device_->drawnVertices.clear();
  calls_.clear();
  GR_Shape_Wall(0, 0, 0, 3, 4, 10, -1, 1, 2);
  GR_Shape_Floor(0, 0, 0, 6, 5, 8, -1, 1, 2);
  GR_Shape_Wall(2, 2, 0, 2, 2, 10, -1, 1, 1);  // length 0: nothing
  d = Drawn();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(Types(), (std::vector<int>{6, 6}));
  ASSERT_EQ(d[0].size(), 4u);
  EXPECT_FLOAT_EQ(d[0][2].nx, 0.8f);
  EXPECT_FLOAT_EQ(d[0][2].ny, -0.6f);
  EXPECT_EQ(d[0][2].x, 3.0f);
  EXPECT_EQ(d[0][2].z, 10.0f);
  EXPECT_EQ(d[0][2].v, 2.0f);
  EXPECT_FLOAT_EQ(d[1][1].nx, -0.8f);
  EXPECT_FLOAT_EQ(d[1][1].nz, 0.6f);
  EXPECT_EQ(d[1][1].y, 5.0f);
  EXPECT_EQ(d[1][3].x, 6.0f);
  EXPECT_EQ(d[1][3].y, 0.0f);
  EXPECT_EQ(d[1][3].u, 1.0f);
}

}  // namespace prim3d_test
