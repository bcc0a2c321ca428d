// Particle drawing read back from the headless device: a square particle's extent, colour and
// alpha, additive blending, draw order, turned shapes and each shape's coverage; sprite particles
// through the sprite service; and the shape images themselves.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "engine/core/seams/particle_services.h"
#include "engine/core/seams/resource_services.h"
#include "engine/particles/particle_draw.h"
#include "engine/particles/particle_system.h"
#include "engine/render/batch.h"
#include "engine/render/builtin_images.h"
#include "engine/render/device/gl_functions.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/transforms.h"
#include "tests/render/png_read.h"
#include "tests/render/render_test_support.h"

namespace {

uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kTestWidth + size_t(x)]; }
int Red(uint32_t argb) { return int(argb >> 16 & 0xFF); }
int Green(uint32_t argb) { return int(argb >> 8 & 0xFF); }
int Blue(uint32_t argb) { return int(argb & 0xFF); }

// The alpha of built-in image entry (64 x 64 RGBA), row by row.
std::vector<uint8_t> EntryAlpha(int entry) {
  const unsigned char* table = BuiltinImages_Table();
  auto u32 = [table](size_t at) {
    return uint32_t(table[at]) | uint32_t(table[at + 1]) << 8 | uint32_t(table[at + 2]) << 16 |
           uint32_t(table[at + 3]) << 24;
  };
  const uint32_t size = u32(4 + 8 * size_t(entry)), offset = u32(8 + 8 * size_t(entry));
  const std::string path = (std::filesystem::temp_directory_path() / ("particle_shape_" + std::to_string(getpid()) + ".png")).string();
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(table + offset, 1, size, f);
  std::fclose(f);
  PngImage image;
  EXPECT_TRUE(ReadPng(path, &image));
  std::filesystem::remove(path);
  std::vector<uint8_t> alpha;
  EXPECT_EQ(image.width, 64u);
  EXPECT_EQ(image.colourType, PNG_COLOR_TYPE_RGBA);
  for (size_t i = 3; i < image.pixels.size(); i += 4) alpha.push_back(image.pixels[i]);
  return alpha;
}

class ParticleDrawTest : public HeadlessDeviceTest {
 protected:
  void SetUp() override {
    HeadlessDeviceTest::SetUp();
    Resources_RegisterServices();  // the image decoder of the shape textures
    GR_Texture_SetEmbeddedTable(BuiltinImages_Table(), BuiltinImages_Size());
    Particles_Init();
    ParticleTextures_Create();
    GR_Texture_SetInterpolation(false);
    system_ = ParticleSystem_Create();
    type_ = ParticleType_Create();
  }
  void TearDown() override {
    Particles_Free();
    ResourceServiceSlot().Set(nullptr);
    HeadlessDeviceTest::TearDown();
  }
  // One particle of the type at (x, y) with the colour.
  void Add(float x, float y, int32_t colour, int32_t type = -1) {
    ParticleSystem_ParticlesCreateColour(system_, x, y, type < 0 ? type_ : type, colour, 1);
  }
  std::vector<uint32_t> Drawn() {
    ParticleSystem_Draw(system_);
    return ReadTarget();
  }
  int32_t system_ = -1, type_ = -1;
};

TEST_F(ParticleDrawTest, ASquareParticleCoversItsQuadInItsColourAndAlpha) {
  ParticleType_Shape(type_, 2);
  ParticleType_Size(type_, 0.5f, 0.5f, 0, 0);
  ParticleType_Alpha1(type_, 0.5f);
  ParticleSystem_Position(system_, 2, -1);
  Add(30.7f, 25.9f, 0x0000FF);  // red; drawn at trunc(32.7), trunc(24.9)
  const std::vector<uint32_t> p = Drawn();
  // The 32 x 32 quad from (16, 8) holds the 64 x 64 square with its 3-texel margin.
  int left = 99, right = -1, top = 99, bottom = -1;
  for (int y = 0; y < kTestHeight; ++y)
    for (int x = 0; x < kTestWidth; ++x) {
      const uint32_t c = At(p, x, y) & 0xFFFFFF;
      if (!c) continue;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
      ASSERT_NEAR(Red(c), 128, 1) << x << "," << y;  // half of full red over black
      ASSERT_EQ(Green(c) + Blue(c), 0);
    }
  EXPECT_EQ(left, 17);
  EXPECT_EQ(right, 45);
  EXPECT_EQ(top, 9);
  EXPECT_EQ(bottom, 37);
}

TEST_F(ParticleDrawTest, AdditiveTypesAddAndTheBlendComesBack) {
  const int32_t additive = ParticleType_Create();
  for (int32_t t : {type_, additive}) {
    ParticleType_Shape(t, 2);
    ParticleType_Size(t, 0.25f, 0.25f, 0, 0);
  }
  ParticleType_Blend(additive, true);
  GR_Clear(0xFF404040u, 1.0f, 0, 7);
  Add(12, 24, 0x000080, additive);
  Add(32, 24, 0x000080);
  Add(52, 24, 0x000080, additive);
  const std::vector<uint32_t> p = Drawn();
  for (int x : {12, 52}) {
    EXPECT_EQ(Red(At(p, x, 24)), 0xC0) << x;  // 0x40 + 0x80
    EXPECT_EQ(Green(At(p, x, 24)), 0x40) << x;
  }
  EXPECT_EQ(Red(At(p, 32, 24)), 0x80);
  EXPECT_EQ(Green(At(p, 32, 24)), 0);
  EXPECT_EQ(RenderStates().GetRenderState(RS_DestinationBlend), 6u);  // normal again
}

TEST_F(ParticleDrawTest, DrawOrderPutsTheNewestOrTheOldestOnTop) {
  ParticleType_Shape(type_, 1);
  ParticleType_Size(type_, 0.25f, 0.25f, 0, 0);
  Add(32, 24, 0x0000FF);  // red, oldest
  Add(32, 24, 0x00FF00);  // green, newest
  EXPECT_EQ(At(Drawn(), 32, 24) & 0xFFFFFF, 0x00FF00u);
  GR_Clear(0xFF000000u, 1.0f, 0, 7);
  ParticleSystem_DrawOrder(system_, false);
  EXPECT_EQ(At(Drawn(), 32, 24) & 0xFFFFFF, 0xFF0000u);
}

TEST_F(ParticleDrawTest, TurnedLinesAndRelativeOrientation) {
  ParticleType_Shape(type_, 3);  // a horizontal bar, 10 texels thick
  ParticleType_Size(type_, 0.5f, 0.5f, 0, 0);
  struct Case {
    float orientation, direction;
    bool relative, vertical;
  };
  const Case cases[] = {{0, 0, false, false}, {90, 0, false, true}, {0, 90, true, true}, {0, 90, false, false},
                        {45, 45, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.orientation << " " << c.direction << " " << c.relative);
    GR_Clear(0xFF000000u, 1.0f, 0, 7);
    ParticleType_Orientation(type_, c.orientation, c.orientation, 0, 0, c.relative);
    ParticleType_Direction(type_, c.direction, c.direction, 0, 0);
    ParticleSystem_ParticlesClear(system_);
    Add(32, 24, 0xFFFFFF);
    const std::vector<uint32_t> p = Drawn();
    EXPECT_EQ(Red(At(p, 32, 24)), 255);
    EXPECT_EQ(Red(At(p, 32, 12)) > 0, c.vertical);
    EXPECT_EQ(Red(At(p, 20, 24)) > 0, !c.vertical);
  }
}

TEST_F(ParticleDrawTest, EachShapeCoversWhatItsImageHolds) {
  GR_Texture_SetInterpolation(true);  // each pixel averages a 2 x 2 block of texels exactly
  ParticleType_Size(type_, 0.5f, 0.5f, 0, 0);
  for (int shape = 0; shape < kParticleShapeCount; ++shape) {
    SCOPED_TRACE(shape);
    GR_Clear(0xFF000000u, 1.0f, 0, 7);
    ParticleType_Shape(type_, shape);
    ParticleSystem_ParticlesClear(system_);
    Add(32, 24, 0xFFFFFF);
    const std::vector<uint32_t> p = Drawn();
    double drawn = 0;
    for (int y = 0; y < kTestHeight; ++y)
      for (int x = 0; x < kTestWidth; ++x) {
        const int red = Red(At(p, x, y));
        if (x < 16 || x >= 48 || y < 8 || y >= 40) {
          ASSERT_EQ(red, 0) << x << "," << y;
        }
        drawn += red;
      }
    double image = 0;
    for (uint8_t a : EntryAlpha(shape + 1)) image += a;
    EXPECT_NEAR(drawn / (32 * 32), image / (64 * 64), 1.5);
  }
}

// The world transform that scales about a point.
void ScaleWorldAbout(float scale, float x, float y) {
  Matrix to, by, back, m;
  Matrix_BuildTranslation(&to, -x, -y, 0);
  Matrix_BuildScaling(&by, scale, scale, 1);
  Matrix_BuildTranslation(&back, x, y, 0);
  Matrix_Multiply(&m, to, by);
  Matrix_Multiply(&m, m, back);
  GR_SetMatrix(kMatrixWorld, m);
}

// The vertices handed to OpenGL, counted at its door.
int64_t g_drawnVertices = 0;
PFNGLDRAWARRAYSPROC g_drawArrays = nullptr;
void APIENTRY CountedDrawArrays(GLenum mode, GLint first, GLsizei count) {
  g_drawnVertices += count;
  g_drawArrays(mode, first, count);
}

// A shape particle's quad covers only the part of its shape its alpha can show: every shape, faint
// to opaque, plain and turned, normal and additive, over grey, gives the pixels of the whole
// square (drawn with a stencil test that passes everything, under which nothing is left out);
// small on the target (drawn as the box of what can show) and large (its corners cut).
TEST_F(ParticleDrawTest, AFaintParticleLeavesOutOnlyWhatCannotShow) {
  GR_Texture_SetInterpolation(true);
  const int32_t additive = ParticleType_Create();
  ParticleType_Blend(additive, true);
  for (int32_t t : {type_, additive}) ParticleType_Size(t, 0.75f, 0.75f, 0, 0);
  const auto draw = [&](bool whole) {
    GR_Clear(0xFF808080u, 1.0f, 0, 7);
    RenderStates().SetRenderState(RS_StencilTest, whole ? 1 : 0);
    const std::vector<uint32_t> p = Drawn();
    RenderStates().SetRenderState(RS_StencilTest, 0);
    return p;
  };
  // 48 pixels across in the middle, and 128 across from the corner (the view holds a quarter).
  struct View {
    float scale, x, y, size;
  };
  for (const View& view : {View{1, 32, 24, 0.75f}, View{4, 2, 1, 0.5f}})
    for (int shape = 0; shape < kParticleShapeCount; ++shape)
      for (float alpha : {0.0f, 0.004f, 0.02f, 0.1f, 0.4f, 1.0f})
        for (float angle : {0.0f, 37.0f})
          for (int32_t t : {type_, additive}) {
            SCOPED_TRACE(testing::Message() << "scale " << view.scale << ", shape " << shape << ", alpha " << alpha << ", angle " << angle
                                            << ", additive " << (t == additive));
            ParticleType_Shape(t, shape);
            ParticleType_Size(t, view.size, view.size, 0, 0);
            ParticleType_Alpha1(t, alpha);
            ParticleType_Orientation(t, angle, angle, 0, 0, false);
            ParticleSystem_ParticlesClear(system_);
            Add(view.x, view.y, 0xFFFFFF, t);
            ScaleWorldAbout(view.scale, view.x, view.y);
            const std::vector<uint32_t> trimmed = draw(false), whole = draw(true);
            ScaleWorldAbout(1, 0, 0);
            int worst = 0;
            for (size_t i = 0; i < whole.size(); ++i)
              for (int c = 0; c < 24; c += 8) worst = std::max(worst, std::abs(int(trimmed[i] >> c & 0xFF) - int(whole[i] >> c & 0xFF)));
            EXPECT_LE(worst, 1);  // the texture coordinates of a cut corner may round a step apart
          }
}

// What can show is drawn as its box, two triangles, unless cutting the box's corners saves more of
// the target's pixels than the further triangles cost: by the particle's size on the target, which
// the world transform and the target's own size both change.
TEST_F(ParticleDrawTest, AParticleCutsItsBoxOnlyWhereThatSavesMorePixelsThanTheTrianglesCost) {
  ParticleType_Shape(type_, 12);  // the soft smoke
  ParticleType_Size(type_, 0.75f, 0.75f, 0, 0);
  ParticleType_Alpha1(type_, 0.4f);
  Add(32, 24, 0xFFFFFF);
  const auto vertices = [&](float scale) {
    ScaleWorldAbout(scale, 32, 24);
    GR_Batch_Flush();
    g_drawArrays = gl::glDrawArrays;
    gl::glDrawArrays = &CountedDrawArrays;
    g_drawnVertices = 0;
    ParticleSystem_Draw(system_);
    GR_Batch_Flush();
    gl::glDrawArrays = g_drawArrays;
    ScaleWorldAbout(1, 0, 0);
    return g_drawnVertices;
  };
  EXPECT_EQ(vertices(0.25f), 6);  // 12 pixels across
  EXPECT_EQ(vertices(1), 6);      // 48 pixels across
  const int64_t large = vertices(6);  // 288 pixels across
  EXPECT_GT(large, 6);
  EXPECT_LE(large, 18);
  EXPECT_EQ(large % 3, 0);
  // The same particle on a target eight times as wide and high, the view kept: the cut pays there.
  RenderDevice* device = GR_Device();
  std::unique_ptr<DeviceTexture> fine = device->CreateRenderTarget(kTestWidth * 8, kTestHeight * 8, TextureFormat::ARGB8, 0);
  ASSERT_NE(fine, nullptr);
  ASSERT_TRUE(device->SetRenderTarget(0, fine.get()));
  GR_SetViewport(0, 0, kTestWidth * 8, kTestHeight * 8);
  GR_SetViewProjection(0, 0, kTestWidth, kTestHeight, 0);
  EXPECT_GT(vertices(1), 6);
  GR_Batch_Flush();
  ASSERT_TRUE(device->SetRenderTarget(0, nullptr));
  GR_SetViewport(0, 0, kTestWidth, kTestHeight);
  GR_SetViewProjection(0, 0, kTestWidth, kTestHeight, 0);
}

// When a fragment too faint to round to a step changes nothing: the blends that weigh the source
// by its alpha and keep the destination, without depth or stencil writes.
TEST_F(ParticleDrawTest, FaintFragmentsChangeNothingOnlyUnderTheBlendsThatKeepTheDestination) {
  struct Case {
    uint32_t source, destination;
    int state;
    uint32_t value;
    bool nothing;
  };
  const Case cases[] = {{5, 6, 0, 0, true},  {5, 2, 0, 0, true},  {9, 1, 0, 0, false}, {2, 2, 0, 0, false},
                        {5, 4, 0, 0, false}, {5, 6, RS_AlphaBlend, 0, false}, {5, 6, RS_StencilTest, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.source << " " << c.destination << " state " << c.state);
    GR_SetBlendModeExt(c.source, c.destination);
    if (c.state) RenderStates().SetRenderState(c.state, c.value);
    EXPECT_EQ(GR_FaintFragmentsChangeNothing(), c.nothing);
    if (c.state) RenderStates().SetRenderState(c.state, c.state == RS_AlphaBlend ? 1 : 0);
  }
  GR_SetBlendMode(0);
}

TEST_F(ParticleDrawTest, DrawingEndsAtADeadParticleAnUnknownShapeOrAForgottenTexture) {
  ParticleType_Shape(type_, 2);
  ParticleType_Size(type_, 0.125f, 0.125f, 0, 0);
  const int32_t gone = ParticleType_Create();
  Add(8, 8, 0xFFFFFF);
  Add(20, 8, 0xFFFFFF, gone);
  Add(32, 8, 0xFFFFFF);
  ParticleType_Destroy(gone);  // skipped
  std::vector<uint32_t> p = Drawn();
  EXPECT_GT(Red(At(p, 8, 8)), 0);
  EXPECT_EQ(Red(At(p, 20, 8)), 0);
  EXPECT_GT(Red(At(p, 32, 8)), 0);

  // A particle with no life left ends the system's drawing.
  GR_Clear(0xFF000000u, 1.0f, 0, 7);
  ParticleSystem_Get(system_)->particles[1].life = 0;
  p = Drawn();
  EXPECT_GT(Red(At(p, 8, 8)), 0);
  EXPECT_EQ(Red(At(p, 32, 8)), 0);

  // So does a shape without a texture: out of range, or freed by the texture module.
  for (int32_t shape : {14, -1, 2}) {
    SCOPED_TRACE(shape);
    Particles_Init();
    ParticleTextures_Create();
    system_ = ParticleSystem_Create();
    type_ = ParticleType_Create();
    const int32_t second = ParticleType_Create();
    ParticleType_Shape(type_, shape);
    ParticleType_Shape(second, 1);
    ParticleServiceSlot().Set(nullptr);
    Particles_RegisterServices();
    if (shape == 2) GRTexture_Free(ParticleTextures_Get(2));
    EXPECT_EQ(ParticleTextures_Get(2) == nullptr, shape == 2);
    GR_Clear(0xFF000000u, 1.0f, 0, 7);
    Add(8, 8, 0xFFFFFF);
    Add(40, 20, 0xFFFFFF, second);
    p = Drawn();
    ParticleServiceSlot().Set(nullptr);
    EXPECT_EQ(Red(At(p, 40, 20)), 0);
  }
}

// Sprite particles reach the sprite service with their frame, place, scale, angle and colour.
struct SpriteCall {
  int32_t sprite, frame;
  float x, y, xscale, yscale, angle;
  uint32_t colour;
  float alpha;
};
class FakeSprites : public ResourceServices {
 public:
  bool Sprite_GetInfo(int32_t index, SpriteInfo* out) override {
    if (index < 0 || index > 1) return false;
    out->frameCount = index == 0 ? 8 : 0;
    return true;
  }
  void Sprite_Draw(int32_t sprite, int32_t frame, float x, float y, float xscale, float yscale, float angle,
                   uint32_t colour, float alpha) override {
    calls.push_back(SpriteCall{sprite, frame, x, y, xscale, yscale, angle, colour, alpha});
  }
  std::vector<SpriteCall> calls;
};

TEST_F(ParticleDrawTest, SpriteParticlesGoThroughTheSpriteService) {
  FakeSprites sprites;
  ResourceServiceSlot().Set(&sprites);
  ParticleType_Size(type_, 2, 2, 0, 0);
  ParticleType_Scale(type_, 0.5f, 1.5f);
  ParticleType_Life(type_, 20, 20);
  ParticleType_Orientation(type_, 30, 30, 0, 0, true);
  ParticleType_Direction(type_, 10, 10, 0, 0);
  ParticleType_Alpha1(type_, 0.25f);
  ParticleSystem_Position(system_, 0.5f, 0.25f);
  struct Case {
    bool animate, stretch;
    int32_t age, frame;
  };
  const Case cases[] = {{false, false, 5, 0}, {true, false, 5, 5}, {true, true, 5, 2}, {true, true, 19, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.animate << c.stretch << c.age);
    sprites.calls.clear();
    ParticleType_Sprite(type_, 0, c.animate, c.stretch, false);
    ParticleSystem_ParticlesClear(system_);
    Add(10.75f, 20.5f, 0x123456);
    Particle& p = ParticleSystem_Get(system_)->particles[0];
    p.age = c.age;
    p.seed = 0;
    ParticleSystem_Draw(system_);
    ASSERT_EQ(sprites.calls.size(), 1u);
    const SpriteCall& call = sprites.calls[0];
    EXPECT_EQ(call.sprite, 0);
    EXPECT_EQ(call.frame, c.frame);
    EXPECT_EQ(call.x, 11.25f);  // not truncated
    EXPECT_EQ(call.y, 20.75f);
    EXPECT_EQ(call.xscale, 1);
    EXPECT_EQ(call.yscale, 3);
    EXPECT_EQ(call.angle, 40);
    EXPECT_EQ(call.colour, 0x123456u);
    EXPECT_EQ(call.alpha, 0.25f);
  }
  // A sprite without frames ends the drawing; a missing sprite falls back to the shape.
  sprites.calls.clear();
  const int32_t empty = ParticleType_Create();
  ParticleType_Sprite(empty, 1, true, false, false);
  Add(0, 0, 0, empty);
  Add(0, 0, 0);
  ParticleSystem_Draw(system_);
  EXPECT_EQ(sprites.calls.size(), 1u);
  ParticleType_Sprite(type_, 7, true, false, false);
  sprites.calls.clear();
  ParticleSystem_Draw(system_);
  EXPECT_TRUE(sprites.calls.empty());
  Resources_RegisterServices();
}

// The shape images hold what their names say: white, the shape in the alpha, centred.
TEST(ParticleShapeImages, MatchTheirDescriptions) {
  auto alpha = [](const std::vector<uint8_t>& a, int x, int y) { return int(a[size_t(y) * 64 + size_t(x)]); };
  struct Stats {
    double coverage;  // mean alpha, 0 to 1
    int centre, corner, peak;
  };
  std::vector<Stats> stats;
  for (int shape = 0; shape < kParticleShapeCount; ++shape) {
    const std::vector<uint8_t> a = EntryAlpha(shape + 1);
    ASSERT_EQ(a.size(), 64u * 64u);
    double sum = 0;
    int peak = 0;
    for (uint8_t v : a) sum += v, peak = std::max(peak, int(v));
    stats.push_back(Stats{sum / (255.0 * 4096), alpha(a, 32, 32), alpha(a, 0, 0), peak});
    // Centred: the alpha is (nearly) symmetric left to right.
    for (int y = 0; y < 64; y += 7)
      for (int x = 0; x < 32; x += 5) ASSERT_NEAR(alpha(a, x, y), alpha(a, 63 - x, y), shape >= 10 && shape <= 11 ? 255 : 16);
  }
  for (const Stats& s : stats) EXPECT_EQ(s.corner, 0);
  EXPECT_LT(stats[0].coverage, 0.01);                          // pixel: a small dot
  EXPECT_EQ(stats[0].centre, 255);
  EXPECT_GT(stats[1].coverage, 0.7);                           // disk: almost the whole square
  const std::vector<uint8_t> square = EntryAlpha(3);
  EXPECT_EQ(alpha(square, 3, 3), 255);                         // square: a 3-pixel margin
  EXPECT_EQ(alpha(square, 2, 30), 0);
  EXPECT_EQ(alpha(square, 60, 60), 255);
  const std::vector<uint8_t> line = EntryAlpha(4);
  int thick = 0;
  for (int y = 0; y < 64; ++y) thick += alpha(line, 0, y) == 255 && alpha(line, 63, y) == 255;
  EXPECT_EQ(thick, 10);                                        // line: a 10-pixel bar across
  EXPECT_NEAR(stats[4].peak, 128, 1);                          // star: half transparent
  EXPECT_EQ(stats[5].centre, 0);                               // circle: an outline
  EXPECT_LT(stats[5].coverage, 0.15);
  const std::vector<uint8_t> ring = EntryAlpha(7);
  EXPECT_GT(alpha(ring, 32 + 27, 32), alpha(ring, 32 + 20, 32));  // ring: brightest outside
  EXPECT_EQ(stats[6].centre, 0);
  EXPECT_EQ(stats[7].centre, stats[7].peak);                   // sphere, flare, spark: bright middle
  EXPECT_EQ(stats[8].peak, 255);
  EXPECT_GT(stats[9].centre, 200);
  EXPECT_LT(stats[11].coverage, 0.2);                          // cloud: faint
  EXPECT_GT(stats[12].centre, 180);                            // smoke: a soft blob
  EXPECT_GT(stats[13].centre, 200);                            // snow: arms meet in the middle
}

// A frame that is not submitted counts its particles into the batch as a submitted one draws them
// (every shape, faint ones left out or cut to what can show, additive ones splitting the batch):
// the same draws and the same vertices taken, though none is built.
TEST_F(ParticleDrawTest, AnUnsubmittedFrameTakesTheVerticesASubmittedOneDraws) {
  GR_Texture_SetInterpolation(true);
  int n = 0;
  for (int shape = 0; shape < kParticleShapeCount; ++shape)
    for (float alpha : {0.0f, 0.004f, 0.3f, 1.0f}) {
      const int32_t t = ParticleType_Create();
      ParticleType_Shape(t, shape);
      ParticleType_Alpha1(t, alpha);
      ParticleType_Blend(t, n % 3 == 0);
      ParticleType_Orientation(t, float(7 * n), float(7 * n), 0, 0, false);
      Add(float(4 + n % 50), float(4 + n % 40), 0xFFFFFF, t);
      ++n;
    }
  struct Taken {
    int64_t draws;
    int vertices;
    bool operator==(const Taken&) const = default;
  };
  const auto frame = [&](bool submit) {
    GR_Batch_Reset();
    GR_Batch_SetSubmit(submit);
    const int64_t before = Batch().drawCalls;
    int vertices = 0;
    ParticleSystem_Draw(system_);
    // What the frame took of its buffer (the ring, or one pool buffer, holds it all).
    if (const GRVertexBuffer* b = Batch().current) vertices = b->used;
    GR_Batch_Flush();
    GR_VB_EndFrame();
    GR_Batch_SetSubmit(true);
    return Taken{Batch().drawCalls - before, vertices};
  };
  const Taken submitted = frame(true);
  EXPECT_GT(submitted.draws, 5);
  EXPECT_EQ(frame(false), submitted);
}

}  // namespace
