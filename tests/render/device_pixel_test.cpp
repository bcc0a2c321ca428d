// Pixels drawn by the real device headless (SDL offscreen, Mesa llvmpipe), compared with values
// computed from the blend arithmetic and the original device's rasterisation rules.
#include <cmath>
#include <cstring>

#include <SDL2/SDL.h>

#include "engine/render/device/gl_functions.h"
#include "engine/world/main_loop.h"
#include "tests/render/render_test_support.h"

namespace {

using DevicePixelTest = HeadlessDeviceTest;

// Pixel words read back hold A, R, G, B from the top byte down.
uint8_t Red(uint32_t p) { return uint8_t(p >> 16); }
uint8_t Green(uint32_t p) { return uint8_t(p >> 8); }
uint8_t Blue(uint32_t p) { return uint8_t(p); }

uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) { return pixels[size_t(y) * kTestWidth + size_t(x)]; }

// The destination of the blend tests: red 100, green 50, blue 200, opaque (a BGR clear colour).
constexpr uint32_t kDestinationBGR = 0xFFC83264u;
constexpr uint32_t kDestinationPixel = 0xFF6432C8u;

TEST_F(DevicePixelTest, ClearFillsTheTargetWithTheColour) {
  GR_Clear(0xFF336699u, 1.0f, 0, 1);  // BGR: red 0x99, green 0x66, blue 0x33
  for (uint32_t p : ReadTarget()) ASSERT_EQ(p, 0xFF996633u);
}

// Without rectangles the device clears the viewport only.
TEST_F(DevicePixelTest, ClearCoversTheViewportOnly) {
  GR_SetViewport(8, 4, 16, 12);
  GR_Clear(0xFFFFFFFFu, 1.0f, 0, 1);
  const std::vector<uint32_t> pixels = ReadTarget();
  for (int y = 0; y < kTestHeight; ++y)
    for (int x = 0; x < kTestWidth; ++x) {
      const bool inside = x >= 8 && x < 24 && y >= 4 && y < 16;
      ASSERT_EQ(At(pixels, x, y), inside ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
    }
}

TEST_F(DevicePixelTest, ClearOutsideASceneDoesNothing) {
  GR_EndFrame(false);
  GR_Clear(0xFFFFFFFFu, 1.0f, 0, 1);
  GR_StartFrame();
  EXPECT_EQ(ReadTarget()[0], 0xFF000000u);
}

// Manual clears draw a quad instead; the pixels and the wanted states come out the same.
TEST_F(DevicePixelTest, ManualClearGivesTheSamePixels) {
  GR_SetBlendMode(1);
  GR_SetColourWriteEnable(true, false, true, true);
  uint8_t before[128];
  RenderStates().WriteStates(before);
  GR_DeviceState().manualClears = true;
  GR_Clear(0xFF336699u, 1.0f, 0, 3);
  GR_DeviceState().manualClears = false;
  for (uint32_t p : ReadTarget()) ASSERT_EQ(p, 0xFF996633u);
  uint8_t after[128];
  RenderStates().WriteStates(after);
  EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
  Matrix projection;
  GR_GetMatrix(kMatrixProjection, &projection);
  EXPECT_FLOAT_EQ(projection.m[3][0], -1.0f / kTestWidth);  // one half-pixel shift, not two
}

// A rectangle from (10, 10) to (30, 20) covers pixels 10..29 by 10..19: the original device's
// pixel centres with the engine's half-pixel shift, and row 0 at the top.
TEST_F(DevicePixelTest, RectangleCoversExactlyItsPixels) {
  DrawRectangle(10, 10, 30, 20, Argb(255, 255, 255, 255));
  const std::vector<uint32_t> pixels = ReadTarget();
  for (int y = 0; y < kTestHeight; ++y)
    for (int x = 0; x < kTestWidth; ++x) {
      const bool inside = x >= 10 && x < 30 && y >= 10 && y < 20;
      ASSERT_EQ(At(pixels, x, y), inside ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
    }
}

double Factor(int factor, double src, double srcAlpha, double dst, double dstAlpha) {
  switch (factor) {
    case 1: return 0;
    case 2: return 1;
    case 3: return src;
    case 4: return 1 - src;
    case 5: return srcAlpha;
    case 6: return 1 - srcAlpha;
    case 7: return dstAlpha;
    case 8: return 1 - dstAlpha;
    case 9: return dst;
    case 10: return 1 - dst;
    default: return 0;
  }
}

// source x factor + destination x factor, per channel, clamped and rounded to a byte.
uint8_t Blend(int sf, int df, uint8_t s, uint8_t sa, uint8_t d, uint8_t da) {
  const double src = s / 255.0, srcAlpha = sa / 255.0, dst = d / 255.0, dstAlpha = da / 255.0;
  const double v = src * Factor(sf, src, srcAlpha, dst, dstAlpha) + dst * Factor(df, src, srcAlpha, dst, dstAlpha);
  return uint8_t(std::lround(std::min(1.0, v) * 255.0));
}

TEST_F(DevicePixelTest, BlendModesOverAnUntexturedRectangle) {
  struct Case {
    const char* name;
    int mode;           // draw_set_blend_mode, or -1 for the explicit factors
    int source, destination;
    uint32_t colour;    // vertex colour
  } cases[] = {
      {"normal", 0, 5, 6, Argb(51, 200, 100, 40)},
      {"add", 1, 5, 2, Argb(51, 200, 100, 40)},
      {"max", 2, 5, 4, Argb(51, 200, 100, 40)},
      {"subtract", 3, 1, 4, Argb(51, 200, 100, 40)},
      {"destination colour", -1, 9, 1, Argb(255, 51, 102, 153)},
      {"inverse destination alpha", -1, 8, 7, Argb(128, 10, 20, 30)},
      {"one one", -1, 2, 2, Argb(40, 100, 180, 90)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GR_Clear(kDestinationBGR, 1.0f, 0, 1);
    if (c.mode >= 0)
      GR_SetBlendMode(c.mode);
    else
      GR_SetBlendModeExt(uint32_t(c.source), uint32_t(c.destination));
    DrawRectangle(10, 10, 30, 20, c.colour);
    const std::vector<uint32_t> pixels = ReadTarget();
    const uint8_t sa = uint8_t(c.colour >> 24);
    const uint32_t d = kDestinationPixel;
    const uint32_t expected = uint32_t(Blend(c.source, c.destination, sa, sa, 255, 255)) << 24 |
                              uint32_t(Blend(c.source, c.destination, Red(c.colour), sa, Red(d), 255)) << 16 |
                              uint32_t(Blend(c.source, c.destination, Green(c.colour), sa, Green(d), 255)) << 8 |
                              Blend(c.source, c.destination, Blue(c.colour), sa, Blue(d), 255);
    EXPECT_EQ(At(pixels, 10, 10), expected);
    EXPECT_EQ(At(pixels, 29, 19), expected);
    EXPECT_EQ(At(pixels, 30, 19), d);
  }
}

TEST_F(DevicePixelTest, BlendingOffWritesTheSourceAsItIs) {
  RenderStates().SetRenderState(RS_AlphaBlend, 0);
  DrawRectangle(0, 0, 8, 8, Argb(10, 200, 100, 50));
  EXPECT_EQ(ReadTarget()[0], Argb(10, 200, 100, 50));
}

TEST_F(DevicePixelTest, ColourWriteMaskKeepsMaskedChannels) {
  GR_Clear(kDestinationBGR, 1.0f, 0, 1);
  GR_SetColourWriteEnable(true, false, true, true);
  DrawRectangle(0, 0, 8, 8, Argb(255, 255, 255, 255));
  EXPECT_EQ(ReadTarget()[0], 0xFFFF32FFu);
}

// Counter-clockwise triangles (as seen on the y-down screen) are culled.
TEST_F(DevicePixelTest, CullingRemovesCounterClockwiseTriangles) {
  GR_SetCulling(true);
  struct V {
    float x, y, z;
    uint32_t colour;
  };
  auto* v = static_cast<V*>(GR_Batch_Reserve(PrimitiveType::TriangleList, nullptr, 16, 6));
  const uint32_t white = Argb(255, 255, 255, 255);
  v[0] = {0, 0, 0, white}, v[1] = {20, 0, 0, white}, v[2] = {0, 20, 0, white};     // clockwise
  v[3] = {40, 0, 0, white}, v[4] = {40, 20, 0, white}, v[5] = {60, 0, 0, white};  // counter-clockwise
  const std::vector<uint32_t> pixels = ReadTarget();
  EXPECT_EQ(At(pixels, 3, 3), white);
  EXPECT_EQ(At(pixels, 43, 3), 0xFF000000u);
}

// Alpha is compared on the 0..255 scale: with "greater" and reference 100, alpha 100 fails.
TEST_F(DevicePixelTest, AlphaTestAgainstTheReference) {
  GR_SetAlphaTest(true);
  GR_SetAlphaTestRef(100);
  RenderStates().SetRenderState(RS_AlphaBlend, 0);
  DrawRectangle(0, 0, 8, 8, Argb(100, 255, 255, 255));
  DrawRectangle(8, 0, 16, 8, Argb(101, 255, 255, 255));
  const std::vector<uint32_t> pixels = ReadTarget();
  EXPECT_EQ(At(pixels, 2, 2), 0xFF000000u);
  EXPECT_EQ(At(pixels, 10, 2), Argb(101, 255, 255, 255));
}

// Flat shading takes each triangle's first vertex colour.
TEST_F(DevicePixelTest, FlatShadingUsesTheFirstVertex) {
  GR_SetShading(false);
  struct V {
    float x, y, z;
    uint32_t colour;
  };
  auto* v = static_cast<V*>(GR_Batch_Reserve(PrimitiveType::TriangleList, nullptr, 16, 3));
  v[0] = {0, 0, 0, Argb(255, 10, 20, 30)}, v[1] = {40, 0, 0, Argb(255, 200, 0, 0)},
  v[2] = {0, 40, 0, Argb(255, 0, 0, 200)};
  const std::vector<uint32_t> pixels = ReadTarget();
  EXPECT_EQ(At(pixels, 2, 2), Argb(255, 10, 20, 30));
  EXPECT_EQ(At(pixels, 30, 5), Argb(255, 10, 20, 30));
}

// Table fog on the depth of an orthographic view: at room depth 8000 the depth is 0.75 of the
// clip range, so three quarters of the fog colour show.
TEST_F(DevicePixelTest, TableFogOnDepth) {
  GR_SetFog(true, 0x000000FF /* red */, 1, 32000);
  RenderStates().SetRenderState(RS_AlphaBlend, 0);
  struct V {
    float x, y, z;
    uint32_t colour;
  };
  auto* v = static_cast<V*>(GR_Batch_Reserve(PrimitiveType::TriangleStrip, nullptr, 16, 4));
  const uint32_t blue = Argb(255, 0, 0, 255);
  v[0] = {0, 0, 8000, blue}, v[1] = {16, 0, 8000, blue}, v[2] = {0, 16, 8000, blue}, v[3] = {16, 16, 8000, blue};
  const uint32_t p = ReadTarget()[size_t(5) * kTestWidth + 5];
  const double f = 1.0 - 23999.0 / 31999.0;  // (end - depth) / (end - start) with start 0, end 1
  EXPECT_EQ(Red(p), uint8_t(std::lround((1 - f) * 255)));
  EXPECT_EQ(Blue(p), uint8_t(std::lround(f * 255)));
  GR_SetFog(false, 0, 0, 0);
}

TEST_F(DevicePixelTest, PresentCountsFramesAndShowsTheWindowOnce) {
  const int64_t before = GR_Device()->PresentCount();
  GR_EndFrame(false);
  EXPECT_EQ(GR_Device()->PresentCount(), before);
  GR_StartFrame();
  GR_EndFrame(true);
  EXPECT_EQ(GR_Device()->PresentCount(), before + 1);
  EXPECT_FALSE(MainWindow().notYetShown);
  EXPECT_FALSE(GR_Window_ShowOnce());
  EXPECT_EQ(GR_DeviceState().sceneDepth, 0);
  EXPECT_FALSE(GR_D3D_EndScene());  // not inside a scene
  GR_StartFrame();
  EXPECT_EQ(GR_DeviceState().sceneDepth, 1);
}

// A lost device is reset at the next scene start, and every state is sent again.
TEST_F(DevicePixelTest, LostDeviceIsResetAtTheNextFrame) {
  GR_Clear(kDestinationBGR, 1.0f, 0, 1);
  GR_SetBlendMode(1);
  GR_Batch_Flush();
  GR_Device()->SimulateLost();
  EXPECT_EQ(GR_Device()->TestCooperativeLevel(), DeviceStatus::NotReset);
  GR_EndFrame(false);
  GR_StartFrame();
  EXPECT_EQ(GR_Device()->TestCooperativeLevel(), DeviceStatus::Ok);
  // The reset cleared the target to black; additive blending is still in force.
  DrawRectangle(0, 0, 8, 8, Argb(255, 10, 20, 30));
  DrawRectangle(0, 0, 8, 8, Argb(255, 10, 20, 30));
  const std::vector<uint32_t> pixels = ReadTarget();
  EXPECT_EQ(At(pixels, 1, 1), Argb(255, 20, 40, 60));
  EXPECT_EQ(At(pixels, 20, 20), 0xFF000000u);
}

// A pending client size becomes the back buffer, the screen size and the viewport at a reset.
TEST_F(DevicePixelTest, ResetTakesThePendingSize) {
  GR_EndFrame(false);
  MainWindow().pendingWidth = 32;
  MainWindow().pendingHeight = 24;
  ASSERT_TRUE(GR_D3D_ResetDevice());
  EXPECT_EQ(GR_Device()->BackBufferWidth(), 32);
  EXPECT_EQ(GR_Device()->BackBufferHeight(), 24);
  int w = 0, h = 0;
  GR_GetScreenSize(&w, &h);
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 24);
  EXPECT_EQ(GR_GetViewport().width, 32);
  EXPECT_EQ(MainWindow().pendingWidth, -1);
  EXPECT_EQ(MainWindow().requestedWidth, 32);

  MainWindow().pendingWidth = kTestWidth;
  MainWindow().pendingHeight = kTestHeight;
  ASSERT_TRUE(GR_D3D_ResetDevice());
  EXPECT_EQ(GR_Device()->BackBufferWidth(), kTestWidth);
  GR_StartFrame();
}

// Vertex colour as the diffuse material: ambient plus a directional light facing the surface.
TEST_F(DevicePixelTest, DirectionalLightAndAmbient) {
  struct V {
    float x, y, z, nx, ny, nz;
    uint32_t colour;
    float u, v;
  };
  static_assert(sizeof(V) == 36);
  DeviceLight light;
  light.kind = DeviceLight::Directional;
  light.diffuse = {0.5f, 0.5f, 0.5f, 1.0f};
  light.direction = {0, 0, 1};  // into the screen, onto surfaces that face the eye
  GR_Device()->SetLight(0, light);
  GR_Device()->LightEnable(0, true);
  GR_Device()->SetRenderState(DeviceRenderState::Ambient, 0xFF333333u);  // 0.2
  GR_SetLighting(true);
  RenderStates().SetRenderState(RS_AlphaBlend, 0);
  const uint32_t c = Argb(255, 200, 100, 50);
  auto* v = static_cast<V*>(GR_Batch_Reserve(PrimitiveType::TriangleStrip, nullptr, 36, 4));
  v[0] = {0, 0, 0, 0, 0, -1, c, 0, 0}, v[1] = {16, 0, 0, 0, 0, -1, c, 0, 0};
  v[2] = {0, 16, 0, 0, 0, -1, c, 0, 0}, v[3] = {16, 16, 0, 0, 0, -1, c, 0, 0};
  // A surface facing away gets the ambient part only.
  auto* w = static_cast<V*>(GR_Batch_Reserve(PrimitiveType::TriangleStrip, nullptr, 36, 4));
  w[0] = {32, 0, 0, 0, 0, 1, c, 0, 0}, w[1] = {48, 0, 0, 0, 0, 1, c, 0, 0};
  w[2] = {32, 16, 0, 0, 0, 1, c, 0, 0}, w[3] = {48, 16, 0, 0, 0, 1, c, 0, 0};
  const std::vector<uint32_t> pixels = ReadTarget();
  GR_Device()->LightEnable(0, false);
  GR_Device()->SetRenderState(DeviceRenderState::Ambient, 0);
  EXPECT_EQ(At(pixels, 5, 5), Argb(255, 140, 70, 35));
  EXPECT_EQ(At(pixels, 37, 5), Argb(255, 40, 20, 10));
}

// A multisampled back buffer is resolved for read-back; whole pixels keep their exact colour.
TEST_F(DevicePixelTest, MultisampledBackBuffer) {
  if (!GR_Device()->MultisampleSupported(4)) GTEST_SKIP() << "no 4x multisampling";
  GR_EndFrame(false);
  GR_DeviceState().multisample = 4;
  ASSERT_TRUE(GR_D3D_ResetDevice());
  GR_StartFrame();
  DrawRectangle(10, 10, 30, 20, Argb(255, 255, 128, 0));
  const std::vector<uint32_t> pixels = ReadTarget();
  EXPECT_EQ(At(pixels, 15, 15), Argb(255, 255, 128, 0));
  EXPECT_EQ(At(pixels, 5, 5), 0xFF000000u);
  GR_EndFrame(false);
  GR_DeviceState().multisample = 0;
  ASSERT_TRUE(GR_D3D_ResetDevice());
  GR_StartFrame();
}

// Full screen covers the desktop; leaving it inside a frame ends and restarts the frame.
TEST_F(DevicePixelTest, FullScreenAndBack) {
  GR_EndFrame(false);
  GR_Window_SetFullscreen(true);
  ASSERT_TRUE(GR_D3D_ResetDevice());
  SDL_DisplayMode desktop{};
  ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
  EXPECT_EQ(GR_Device()->BackBufferWidth(), desktop.w);
  EXPECT_EQ(GR_Device()->BackBufferHeight(), desktop.h);
  GR_StartFrame();
  GR_D3D_LeaveFullscreen();
  EXPECT_FALSE(GR_Window_GetFullscreen());
  EXPECT_EQ(GR_DeviceState().sceneDepth, 1);
  EXPECT_EQ(GR_Device()->BackBufferWidth(), kTestWidth);
  EXPECT_EQ(GR_Device()->BackBufferHeight(), kTestHeight);
  MainLoop_Reset();
}

// The pending size is applied to the window and the drawing size on each counted-down frame,
// and stays pending until the reset.
TEST_F(DevicePixelTest, PendingSizeIsAppliedToTheWindow) {
  MainWindow().pendingWidth = 40;
  MainWindow().pendingHeight = 30;
  GR_Window_ApplyPendingSize();
  int w = 0, h = 0;
  SDL_GetWindowSize(MainWindow().window, &w, &h);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 30);
  GR_GetScreenSize(&w, &h);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 30);
  EXPECT_EQ(GR_GetViewport().width, 40);
  EXPECT_EQ(MainWindow().pendingWidth, 40);

  // The drawing size never exceeds the desktop.
  SDL_DisplayMode desktop{};
  ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
  GR_SetScreenSize(100000, 100000);
  GR_GetScreenSize(&w, &h);
  EXPECT_EQ(w, desktop.w);
  EXPECT_EQ(h, desktop.h);

  MainWindow().pendingWidth = MainWindow().pendingHeight = -1;
  SDL_SetWindowSize(MainWindow().window, kTestWidth, kTestHeight);
  GR_SetScreenSize(kTestWidth, kTestHeight);
}

// A first draw marks the stencil without colour; a second passes only where it is marked.
TEST_F(DevicePixelTest, StencilMarksAndMasks) {
  GR_Clear(0, 1.0f, 0, 4);
  RenderStateCache& cache = RenderStates();
  cache.SetRenderState(RS_StencilTest, 1);
  cache.SetRenderState(RS_StencilRef, 1);
  cache.SetRenderState(RS_StencilPass, 3);  // replace
  GR_SetColourWriteEnable(false, false, false, false);
  DrawRectangle(10, 10, 20, 20, Argb(255, 255, 255, 255));
  GR_Batch_Flush();
  GR_SetColourWriteEnable(true, true, true, true);
  cache.SetRenderState(RS_StencilPass, 1);  // keep
  cache.SetRenderState(RS_StencilFunc, 3);  // equal
  DrawRectangle(0, 0, 64, 48, Argb(255, 0, 255, 0));
  const std::vector<uint32_t> pixels = ReadTarget();
  EXPECT_EQ(At(pixels, 10, 10), Argb(255, 0, 255, 0));
  EXPECT_EQ(At(pixels, 19, 19), Argb(255, 0, 255, 0));
  EXPECT_EQ(At(pixels, 20, 19), 0xFF000000u);
  EXPECT_EQ(At(pixels, 5, 5), 0xFF000000u);
}

// Room depths map onto the depth buffer nearest first: a nearer rectangle drawn first keeps its
// pixels against a farther one drawn after it.
TEST_F(DevicePixelTest, DepthTestKeepsTheNearerSurface) {
  RenderStates().SetRenderState(RS_DepthTest, 1);
  struct V {
    float x, y, z;
    uint32_t colour;
  };
  auto quad = [](float x1, float y1, float x2, float y2, float z, uint32_t c) {
    auto* v = static_cast<V*>(GR_Batch_Reserve(PrimitiveType::TriangleStrip, nullptr, 16, 4));
    v[0] = {x1, y1, z, c}, v[1] = {x2, y1, z, c}, v[2] = {x1, y2, z, c}, v[3] = {x2, y2, z, c};
  };
  quad(0, 0, 20, 20, -100, Argb(255, 255, 0, 0));
  quad(10, 10, 30, 30, 100, Argb(255, 0, 0, 255));
  const std::vector<uint32_t> pixels = ReadTarget();
  EXPECT_EQ(At(pixels, 15, 15), Argb(255, 255, 0, 0));
  EXPECT_EQ(At(pixels, 25, 25), Argb(255, 0, 0, 255));
}

// Depth and stencil hold what the clears before a draw put there, on the back buffer and on
// a fresh target (whose depth-stencil is made only when a draw first tests them): whole clears,
// a partial clear after a whole one, depth and stencil cleared apart.
TEST_F(DevicePixelTest, DepthAndStencilHoldTheirClearsUntilTheFirstTestedDraw) {
  RenderDevice* device = GR_Device();
  using RS = DeviceRenderState;
  struct Clear {
    uint32_t flags;
    float z;
    uint32_t stencil;
    int width;  // of the viewport cleared, from the left (kTestWidth: all of it)
  };
  struct Case {
    const char* what;
    std::vector<Clear> clears;
    float z;              // of the full-window quad drawn with the tests on
    uint32_t depthFunc;   // 0: no depth test
    uint32_t stencilRef;  // with an "equal" stencil test; 0: no stencil test
    bool leftDrawn, rightDrawn;
  };
  const Case cases[] = {
      {"depth cleared nearer than the quad", {{kClearDepth, 0.25f, 0, kTestWidth}}, 0.5f, 2, 0, false, false},
      {"depth cleared farther than the quad", {{kClearDepth, 0.75f, 0, kTestWidth}}, 0.5f, 2, 0, true, true},
      {"left half cleared nearer after a far whole clear",
       {{kClearDepth, 1.0f, 0, kTestWidth}, {kClearDepth, 0.0f, 0, kTestWidth / 2}}, 0.5f, 2, 0, false, true},
      {"stencil cleared to the reference", {{kClearStencil, 0, 3, kTestWidth}}, 0.5f, 0, 3, true, true},
      {"stencil cleared to another value", {{kClearStencil, 0, 2, kTestWidth}}, 0.5f, 0, 3, false, false},
      {"depth and stencil cleared apart",
       {{kClearDepth, 0.75f, 0, kTestWidth}, {kClearStencil, 0, 3, kTestWidth}}, 0.5f, 2, 3, true, true},
      {"a later stencil clear keeps the earlier depth",
       {{kClearDepth, 0.25f, 0, kTestWidth}, {kClearStencil, 0, 3, kTestWidth}}, 0.5f, 2, 3, false, false},
      {"a target clear with both, then the left stencil changed",
       {{kClearTarget | kClearDepth | kClearStencil, 1.0f, 3, kTestWidth}, {kClearStencil, 0, 1, kTestWidth / 2}},
       0.5f, 2, 3, false, true},
  };
  struct V {
    float x, y, z;
    uint32_t colour;
  };
  Matrix identity;
  Matrix_Identity(&identity);
  for (bool onTarget : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (onTarget ? " (target)" : " (back buffer)"));
      std::unique_ptr<DeviceTexture> target =
          onTarget ? device->CreateRenderTarget(kTestWidth, kTestHeight, TextureFormat::ARGB8, 0) : nullptr;
      ASSERT_TRUE(!onTarget || target);
      ASSERT_TRUE(device->SetRenderTarget(0, target.get()));
      device->SetRenderState(RS::DepthEnable, 0);
      device->SetRenderState(RS::StencilEnable, 0);
      device->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
      for (const Clear& k : c.clears) {
        device->SetViewport(DeviceViewport{0, 0, k.width, kTestHeight, 0.0f, 1.0f});
        device->Clear(k.flags, 0xFF000000u, k.z, k.stencil);
      }
      device->SetViewport(DeviceViewport{0, 0, kTestWidth, kTestHeight, 0.0f, 1.0f});
      device->SetTransform(TransformKind::World, identity);
      device->SetTransform(TransformKind::View, identity);
      device->SetTransform(TransformKind::Projection, identity);
      device->SetRenderState(RS::DepthEnable, c.depthFunc != 0);
      device->SetRenderState(RS::DepthFunc, c.depthFunc);
      device->SetRenderState(RS::StencilEnable, c.stencilRef != 0);
      device->SetRenderState(RS::CullMode, 1);
      device->SetTexture(0, nullptr);
      device->SetRenderState(RS::StencilFunc, 3);  // equal
      device->SetRenderState(RS::StencilRef, c.stencilRef);
      device->SetRenderState(RS::StencilPass, 1);  // keep
      const uint32_t white = Argb(255, 255, 255, 255);
      const V quad[4] = {{-1, -1, c.z, white}, {1, -1, c.z, white}, {-1, 1, c.z, white}, {1, 1, c.z, white}};
      device->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, quad, sizeof(V), kFVF_PositionColour);
      std::vector<uint32_t> pixels(size_t(kTestWidth) * kTestHeight);
      ASSERT_TRUE(device->ReadPixels(0, 0, kTestWidth, kTestHeight, pixels.data()));
      EXPECT_EQ(At(pixels, 4, kTestHeight / 2), c.leftDrawn ? white : 0xFF000000u);
      EXPECT_EQ(At(pixels, kTestWidth - 4, kTestHeight / 2), c.rightDrawn ? white : 0xFF000000u);
      device->SetRenderState(RS::DepthEnable, 0);
      device->SetRenderState(RS::StencilEnable, 0);
      ASSERT_TRUE(device->SetRenderTarget(0, nullptr));
    }
  }
  GR_D3D_ReapplyState();
}

}  // namespace

namespace {

// Triangles of three colours with corners between pixel centres, all inside the 64 x 48 view.
void DrawGradientTriangles() {
  struct V {
    float x, y, z;
    uint32_t colour;
  };
  const V corners[][3] = {
      {{3.3f, 2.7f, 0, Argb(255, 255, 0, 0)}, {60.6f, 9.1f, 0, Argb(255, 0, 255, 0)}, {21.9f, 45.2f, 0, Argb(255, 0, 0, 255)}},
      {{40.25f, 30.75f, 0, Argb(200, 10, 200, 90)}, {63.5f, 47.5f, 0, Argb(90, 250, 20, 160)}, {12.1f, 40.9f, 0, Argb(255, 90, 90, 9)}},
      {{0.5f, 47.0f, 0, Argb(255, 0, 0, 0)}, {33.3f, 0.2f, 0, Argb(255, 255, 255, 255)}, {63.9f, 46.3f, 0, Argb(128, 128, 64, 32)}},
  };
  for (const auto& t : corners) {
    auto* v = static_cast<V*>(GR_Batch_Reserve(PrimitiveType::TriangleList, nullptr, 16, 3));
    for (int i = 0; i < 3; ++i) v[i] = t[i];
  }
  GR_Batch_Flush();
}

}  // namespace

// A viewport over the whole target reaches OpenGL as a wider one about the same centre (so that a
// software rasterizer need not clip what crosses the target's edges), and every pixel stays where
// it was: shapes off each edge cover exactly their pixels on the target, interpolated colours are
// those of the same view drawn through a viewport of its own size inside a larger target (which
// keeps its bounds), and a viewport inside its target still keeps its drawing inside.
TEST_F(DevicePixelTest, AWholeTargetViewportDrawsThroughAWiderOneToTheSamePixels) {
  GLint drawn[4] = {};
  gl::glGetIntegerv(GL_VIEWPORT, drawn);
  const int times = drawn[2] / kTestWidth;
  EXPECT_GE(times, 2);
  EXPECT_EQ(times & (times - 1), 0) << times;  // a power of two
  EXPECT_EQ(drawn[2], kTestWidth * times);
  EXPECT_EQ(drawn[3], kTestHeight * times);
  EXPECT_EQ(drawn[0] * 2 + drawn[2], kTestWidth);  // the same centre
  EXPECT_EQ(drawn[1] * 2 + drawn[3], kTestHeight);

  // Off the left and top, the right, the bottom, and all four edges at once.
  struct Box {
    float x1, y1, x2, y2;
  };
  const Box boxes[] = {{-30, -20, 10, 7}, {50, 12, 200, 20}, {20, 40, 30, 900}, {-500, -500, 500, 500}};
  for (const Box& b : boxes) {
    SCOPED_TRACE(testing::Message() << b.x1 << "," << b.y1 << " to " << b.x2 << "," << b.y2);
    GR_Clear(0xFF000000u, 1.0f, 0, 1);
    DrawRectangle(b.x1, b.y1, b.x2, b.y2, Argb(255, 255, 255, 255));
    const std::vector<uint32_t> pixels = ReadTarget();
    for (int y = 0; y < kTestHeight; ++y)
      for (int x = 0; x < kTestWidth; ++x) {
        const bool inside = x >= b.x1 && x < b.x2 && y >= b.y1 && y < b.y2;
        ASSERT_EQ(At(pixels, x, y), inside ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
      }
  }

  GR_Clear(0xFF000000u, 1.0f, 0, 1);
  DrawGradientTriangles();
  const std::vector<uint32_t> wide = ReadTarget();
  RenderDevice* device = GR_Device();
  std::unique_ptr<DeviceTexture> larger = device->CreateRenderTarget(kTestWidth + 2, kTestHeight + 2, TextureFormat::ARGB8, 0);
  ASSERT_NE(larger, nullptr);
  ASSERT_TRUE(device->SetRenderTarget(0, larger.get()));
  GR_SetViewport(0, 0, kTestWidth, kTestHeight);
  gl::glGetIntegerv(GL_VIEWPORT, drawn);
  EXPECT_EQ(drawn[2], kTestWidth);  // not the target's whole: as it is
  GR_SetViewProjection(0, 0, kTestWidth, kTestHeight, 0);
  GR_Clear(0xFF000000u, 1.0f, 0, 1);
  DrawGradientTriangles();
  std::vector<uint32_t> own(size_t(kTestWidth) * kTestHeight);
  ASSERT_TRUE(device->ReadPixels(0, 0, kTestWidth, kTestHeight, own.data()));
  ASSERT_TRUE(device->SetRenderTarget(0, nullptr));
  larger.reset();
  for (int y = 0; y < kTestHeight; ++y)
    for (int x = 0; x < kTestWidth; ++x) ASSERT_EQ(At(wide, x, y), At(own, x, y)) << x << "," << y;
  int lit = 0;
  for (uint32_t p : wide) lit += (p & 0xFFFFFF) != 0;
  EXPECT_GT(lit, kTestWidth * kTestHeight / 2);

  // A viewport inside the target: a rectangle over the whole view fills the viewport alone.
  GR_SetViewport(0, 0, kTestWidth, kTestHeight);
  GR_Clear(0xFF000000u, 1.0f, 0, 1);
  GR_SetViewport(8, 4, 16, 12);
  DrawRectangle(-100, -100, 200, 200, Argb(255, 255, 255, 255));
  GR_SetViewport(0, 0, kTestWidth, kTestHeight);
  const std::vector<uint32_t> pixels = ReadTarget();
  for (int y = 0; y < kTestHeight; ++y)
    for (int x = 0; x < kTestWidth; ++x) {
      const bool inside = x >= 8 && x < 24 && y >= 4 && y < 16;
      ASSERT_EQ(At(pixels, x, y), inside ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
    }
}

namespace {

int64_t g_clears = 0;
PFNGLCLEARPROC g_clear = nullptr;
void APIENTRY CountedClear(GLbitfield mask) {
  ++g_clears;
  g_clear(mask);
}

}  // namespace

// A whole colour clear of a target waits for the target's next use, so that clearing one target
// and drawing another first costs no pass of its own; what the target then shows is what the clear
// and everything after it make: drawn over, sampled by a draw elsewhere, read back, copied from and
// into, updated, cleared again in part or in whole, presented.
TEST_F(DevicePixelTest, AWholeClearWaitsForTheTargetsNextUseAndKeepsItsPlaceInTheOrder) {
  RenderDevice* device = GR_Device();
  const auto target = [&] { return device->CreateRenderTarget(kTestWidth, kTestHeight, TextureFormat::ARGB8, 0); };
  const auto clear = [&](DeviceTexture* t, uint32_t argb) {
    ASSERT_TRUE(device->SetRenderTarget(0, t));
    device->Clear(kClearTarget, argb, 1.0f, 0);
  };
  const auto read = [&](DeviceTexture* t) {
    std::vector<uint32_t> out(size_t(kTestWidth) * kTestHeight);
    EXPECT_TRUE(device->ReadTexture(t, 0, 0, kTestWidth, kTestHeight, out.data()));
    return out;
  };
  const auto rectangle = [&](DeviceTexture* t, uint32_t argb) {
    ASSERT_TRUE(device->SetRenderTarget(0, t));
    DrawRectangle(10, 10, 20, 20, argb);
    GR_Batch_Flush();
  };
  constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu;
  const auto expect = [&](const std::vector<uint32_t>& p, uint32_t outside, uint32_t inside, int x1, int y1, int x2, int y2) {
    SCOPED_TRACE(testing::Message() << "a rectangle from " << x1 << "," << y1 << " to " << x2 << "," << y2);
    for (int y = 0; y < kTestHeight; ++y)
      for (int x = 0; x < kTestWidth; ++x) {
        const bool in = x >= x1 && x < x2 && y >= y1 && y < y2;
        ASSERT_EQ(At(p, x, y), in ? inside : outside) << x << "," << y;
      }
  };
  std::unique_ptr<DeviceTexture> a = target(), b = target();
  ASSERT_TRUE(a && b);

  // Held while another target is cleared and drawn; glClear only at the first draw into it.
  g_clear = gl::glClear;
  gl::glClear = &CountedClear;
  g_clears = 0;
  clear(a.get(), kRed);
  clear(b.get(), kBlue);
  EXPECT_EQ(g_clears, 0);
  rectangle(b.get(), kWhite);
  EXPECT_EQ(g_clears, 1);
  rectangle(a.get(), kWhite);
  EXPECT_EQ(g_clears, 2);
  gl::glClear = g_clear;
  expect(read(a.get()), kRed, kWhite, 10, 10, 20, 20);
  expect(read(b.get()), kBlue, kWhite, 10, 10, 20, 20);

  // Read back, and cleared twice: the later clear.
  clear(a.get(), kRed);
  clear(a.get(), kBlue);
  ASSERT_TRUE(device->SetRenderTarget(0, nullptr));
  expect(read(a.get()), kBlue, kBlue, 0, 0, 0, 0);

  // A part cleared after the whole: the part over the whole.
  clear(a.get(), kRed);
  GR_SetViewport(4, 4, 8, 8);
  device->Clear(kClearTarget, kBlue, 1.0f, 0);
  GR_SetViewport(0, 0, kTestWidth, kTestHeight);
  expect(read(a.get()), kRed, kBlue, 4, 4, 12, 12);

  // Updated after the clear: the texels over the clear.
  clear(a.get(), kRed);
  ASSERT_TRUE(device->SetRenderTarget(0, nullptr));
  const std::vector<uint32_t> texels(4 * 4, kWhite);
  ASSERT_TRUE(device->UpdateTexture(a.get(), 2, 3, 4, 4, texels.data()));
  expect(read(a.get()), kRed, kWhite, 2, 3, 6, 7);

  // Copied from: the clear's colour arrives; copied into: the copy over the clear.
  clear(a.get(), kBlue);
  clear(b.get(), kRed);
  ASSERT_TRUE(device->SetRenderTarget(0, nullptr));
  ASSERT_TRUE(device->StretchRect(a.get(), DeviceRect{0, 0, 8, 8}, b.get(), DeviceRect{30, 20, 38, 28}, false));
  expect(read(b.get()), kRed, kBlue, 30, 20, 38, 28);

  // Sampled by a draw into the back buffer.
  clear(a.get(), kBlue);
  ASSERT_TRUE(device->SetRenderTarget(0, nullptr));
  device->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
  device->SetTexture(0, a.get());
  struct V {
    float x, y, z;
    uint32_t colour;
    float u, v;
  };
  const V p0{0, 0, 0, kWhite, 0, 0}, p1{32, 0, 0, kWhite, 1, 0}, p2{32, 24, 0, kWhite, 1, 1}, p3{0, 24, 0, kWhite, 0, 1};
  const V quad[6] = {p0, p1, p2, p0, p2, p3};
  device->DrawPrimitiveUP(PrimitiveType::TriangleList, 2, quad, sizeof(V), kFVF_PositionColourUV);
  device->SetTexture(0, nullptr);
  expect(ReadTarget(), 0xFF000000u, kBlue, 0, 0, 32, 24);

  // The back buffer's own, read back after the frame is shown.
  device->Clear(kClearTarget, kRed, 1.0f, 0);
  device->Present();
  expect(ReadTarget(), kRed, kRed, 0, 0, 0, 0);
}
