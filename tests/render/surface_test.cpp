// Surfaces and the surface stack: ids, the stack over the device's target stack, what a reset
// of the target brings back, and pixels drawn into surfaces on the real device.
#include <cstring>
#include <string>

#include "engine/core/runtime_error.h"
#include "engine/core/value.h"
#include "engine/render/gui.h"
#include "engine/render/surfaces.h"
#include "tests/render/render_test_support.h"

namespace {

class SurfaceTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    GR_Surface_Reset();
    GR_GUI_Reset();
    GR_DeviceState().backBufferWidth = 64;
    GR_DeviceState().backBufferHeight = 48;
    ShowErrorDialogs = false;
    RuntimeError_Reset();
  }
  void TearDown() override {
    GR_Surface_Reset();
    GR_GUI_Reset();
    RuntimeError_Reset();
    ShowErrorDialogs = true;
    RecordingDeviceTest::TearDown();
  }
  static std::string LastError() { return LastErrorText ? LastErrorText->text : ""; }
};

TEST_F(SurfaceTest, IdsCountUpAndAreNeverGivenTwice) {
  EXPECT_EQ(GR_Surface_Create(8, 8, -1), 0);
  EXPECT_EQ(GR_Surface_Create(8, 8, -1), 1);
  EXPECT_EQ(GR_Surface_Create(8, 8, -1), 2);
  EXPECT_EQ(GR_Surface_Create(8, 8, -1), 3);
  GR_Surface_Free(3, false);
  EXPECT_FALSE(GR_Surface_Exists(3));
  EXPECT_EQ(GR_Surface_Create(8, 8, -1), 4);
  // A device reset frees them all; later surfaces still get new ids.
  const int texture = GR_Surface_GetTexture(0);
  GR_Surface_FreeAll();
  for (int id = 0; id <= 4; ++id) EXPECT_FALSE(GR_Surface_Exists(id)) << id;
  EXPECT_FALSE(GR_Texture_Exists(texture));
  EXPECT_EQ(GR_Surface_Create(8, 8, -1), 5);
  EXPECT_EQ(AppSurface().id, kNoAppSurface);
  // A size the texture table refuses leaves no record behind.
  EXPECT_EQ(GR_Surface_Create(0, 8, -1), -1);
  EXPECT_FALSE(GR_Surface_Exists(6));
  EXPECT_EQ(GR_Surface_GetWidth(6), -1);
  EXPECT_EQ(GR_Surface_GetTexture(6), -1);
}

TEST_F(SurfaceTest, TheApplicationSurfaceIsFreedOnlyWithForceAndAnswersItsOwnSize) {
  AppSurface().width = 1280;
  AppSurface().height = 688;
  AppSurface().id = 0;  // the id the first surface is about to get
  EXPECT_EQ(GR_Surface_GetWidth(0), 1280);  // before the surface exists
  ASSERT_EQ(GR_Surface_Create(32, 16, -1), 0);
  EXPECT_EQ(AppSurface().width, 32);
  EXPECT_EQ(AppSurface().height, 16);
  GR_Surface_Free(0, false);
  EXPECT_TRUE(GR_Surface_Exists(0));
  // Resizing keeps the id; a resize the device cannot make leaves 1 x 1 and no surface.
  ASSERT_TRUE(GR_Surface_Resize(0, 20, 10));
  EXPECT_EQ(GR_Surface_GetWidth(0), 20);
  EXPECT_EQ(GR_Surface_GetHeight(0), 10);
  EXPECT_NE(GR_Texture_GetObject(GR_Surface_GetTexture(0)), nullptr);
  device_->failTextures = true;
  EXPECT_FALSE(GR_Surface_Resize(0, 40, 40));
  EXPECT_FALSE(GR_Surface_Exists(0));
  EXPECT_EQ(AppSurface().width, 1);
  EXPECT_EQ(AppSurface().height, 1);
  EXPECT_FALSE(GR_Surface_Resize(0, 40, 40));
  device_->failTextures = false;
  EXPECT_EQ(GR_Surface_Create(8, 8, -1), 1);
  GR_Surface_Free(1, true);
  EXPECT_FALSE(GR_Surface_Exists(1));
}

TEST_F(SurfaceTest, ResettingTheTargetBringsBackWholeNumbersOfTheView) {
  const int id = GR_Surface_Create(32, 16, -1);
  GR_SetViewport(3, 4, 50, 40);
  GR_SetViewProjection(10.5f, 20.25f, 64.75f, 48.5f, 33.3f);
  Transforms().gameProjection = true;
  ASSERT_TRUE(GR_Surface_SetTarget(0, id));
  EXPECT_EQ(GR_Surface_StackEntries(), 1);
  EXPECT_EQ(Surfaces().currentTarget[0], id);
  // The engine's viewport follows the device's, which the new target reset.
  EXPECT_EQ(GR_GetViewport().width, 32);
  EXPECT_EQ(GR_GetViewport().height, 16);
  EXPECT_EQ(Transforms().viewRect[2], 32.0f);
  ASSERT_TRUE(GR_Surface_ResetTarget());
  EXPECT_EQ(GR_Surface_StackEntries(), 0);
  EXPECT_EQ(Surfaces().currentTarget[0], -1);
  EXPECT_EQ(GR_GetViewport().x, 3);
  EXPECT_EQ(GR_GetViewport().y, 4);
  EXPECT_EQ(GR_GetViewport().width, 50);
  EXPECT_EQ(GR_GetViewport().height, 40);
  const float* r = Transforms().viewRect;
  EXPECT_EQ(r[0], 10.0f);
  EXPECT_EQ(r[1], 20.0f);
  EXPECT_EQ(r[2], 64.0f);
  EXPECT_EQ(r[3], 48.0f);
  EXPECT_EQ(r[4], 33.3f);
  EXPECT_TRUE(Transforms().gameProjection);
  EXPECT_EQ(device_->GetRenderTarget(0), nullptr);
  // Nothing set: false, and the stacks stay empty.
  EXPECT_FALSE(GR_Surface_ResetTarget());
  EXPECT_EQ(RenderTargets().top, 0);
}

TEST_F(SurfaceTest, TargetsThatCannotBeSetChangeNothing) {
  const int id = GR_Surface_Create(8, 8, -1);
  GR_Texture_Free(GR_Surface_GetTexture(id));  // a record without its texture
  for (auto [slot, surface] : {std::pair{0, 99}, std::pair{0, id}, std::pair{4, 99}, std::pair{-1, 99}}) {
    EXPECT_FALSE(GR_Surface_SetTarget(slot, surface)) << slot << " " << surface;
  }
  EXPECT_EQ(GR_Surface_StackEntries(), 0);
  EXPECT_EQ(RenderTargets().top, 0);
  EXPECT_TRUE(Calls(DeviceCall::Target).empty());
}

TEST_F(SurfaceTest, OtherSlotsAreNotPushedAndComeBackWithTheOuterReset) {
  const int outer = GR_Surface_Create(16, 16, -1), second = GR_Surface_Create(16, 16, -1);
  GR_SetViewport(1, 2, 30, 20);
  ASSERT_TRUE(GR_Surface_SetTarget(0, outer));
  ASSERT_TRUE(GR_Surface_SetTarget(1, second));
  EXPECT_EQ(GR_Surface_StackEntries(), 1);
  EXPECT_EQ(RenderTargets().top, 1);
  EXPECT_EQ(Surfaces().currentTarget[1], second);
  EXPECT_EQ(GR_GetViewport().width, 16);
  ASSERT_TRUE(GR_Surface_ResetTarget());
  EXPECT_EQ(Surfaces().currentTarget[1], -1);
  EXPECT_EQ(device_->GetRenderTarget(1), nullptr);
}

TEST_F(SurfaceTest, FreeingTheCurrentTargetResetsItFirst) {
  const int a = GR_Surface_Create(8, 8, -1), b = GR_Surface_Create(8, 8, -1);
  ASSERT_TRUE(GR_Surface_SetTarget(0, a));
  ASSERT_TRUE(GR_Surface_SetTarget(0, b));
  EXPECT_EQ(GR_Surface_StackEntries(), 2);
  GR_Surface_Free(b, false);
  EXPECT_EQ(GR_Surface_StackEntries(), 1);
  EXPECT_EQ(RenderTargets().top, 1);
  EXPECT_EQ(Surfaces().currentTarget[0], a);
  EXPECT_EQ(RenderTargets().current[0], GR_Texture_GetObject(GR_Surface_GetTexture(a)));
  // Resizing the current target resets it too, and the id stays.
  ASSERT_TRUE(GR_Surface_Resize(a, 4, 4));
  EXPECT_EQ(GR_Surface_StackEntries(), 0);
  EXPECT_EQ(RenderTargets().top, 0);
  EXPECT_EQ(GR_Surface_GetWidth(a), 4);
}

// From a Draw event the application surface already holds one level; from a Draw GUI event it
// does not.
TEST_F(SurfaceTest, NestingStopsAtTheDeviceStackWithTheStacksInStep) {
  for (const bool fromDraw : {true, false}) {
    SCOPED_TRACE(fromDraw ? "Draw" : "Draw GUI");
    GR_Surface_Reset();
    RuntimeError_Reset();
    const int app = GR_Surface_Create(64, 48, -1), inner = GR_Surface_Create(8, 8, -1);
    if (fromDraw) {
      ASSERT_TRUE(GR_Surface_SetTarget(0, app));
    }
    const int allowed = fromDraw ? 7 : 8;
    for (int i = 0; i < allowed; ++i) ASSERT_TRUE(GR_Surface_SetTarget(0, inner)) << i;
    EXPECT_FALSE(GR_Surface_SetTarget(0, inner));
    EXPECT_EQ(LastError(),
              "surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
    EXPECT_EQ(GR_Surface_StackEntries(), RenderTargets().top);
    // Every reset the game makes now pops both stacks together, back to the window.
    int resets = 0;
    while (GR_Surface_ResetTarget()) ++resets;
    EXPECT_EQ(resets, 8);
    EXPECT_EQ(GR_Surface_StackEntries(), 0);
    EXPECT_EQ(Surfaces().currentTarget[0], -1);
    EXPECT_EQ(device_->GetRenderTarget(0), nullptr);
  }
}

TEST_F(SurfaceTest, AResetWhileDrawingTheGUIReturnsToTheGUIProjection) {
  const int id = GR_Surface_Create(8, 8, -1);
  GR_GUI_SetSize(32, 24);
  DrawingGUI = true;
  GR_GUI_SetProjection();
  Matrix guiView;
  GR_GetMatrix(kMatrixView, &guiView);
  GR_SetViewport(5, 5, 10, 10);  // not what the GUI uses: the reset must not bring it back
  ASSERT_TRUE(GR_Surface_SetTarget(0, id));
  ASSERT_TRUE(GR_Surface_ResetTarget());
  DrawingGUI = false;
  EXPECT_EQ(GR_GetViewport().x, 0);
  EXPECT_EQ(GR_GetViewport().width, 64);
  EXPECT_EQ(GR_GetViewport().height, 48);
  Matrix view;
  GR_GetMatrix(kMatrixView, &view);
  EXPECT_EQ(std::memcmp(&view, &guiView, sizeof view), 0);
  EXPECT_EQ(Transforms().viewBounds[2], 32);
  EXPECT_EQ(Transforms().viewBounds[3], 24);
}

TEST_F(SurfaceTest, DrawFormsDrawOnlyExistingSurfaces) {
  const int id = GR_Surface_Create(16, 8, -1);
  calls_.clear();
  GR_Surface_DrawStretched(id, 0, 0, 0, 10, 0xFFFFFF, 1);
  GR_Surface_Draw(99, 0, 0);
  GR_Surface_DrawExt(99, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  GR_Batch_Flush();
  EXPECT_TRUE(Calls(DeviceCall::Draw).empty());
  EXPECT_FALSE(GR_Surface_DrawPart(99, 0, 0, 4, 4, 0, 0, 1, 1, 0xFFFFFF, 1));
  EXPECT_NE(LastError().find("Trying to use non-existing surface."), std::string::npos);
  EXPECT_TRUE(GR_Surface_DrawPart(id, 0, 0, 4, 4, 0, 0, 1, 1, 0xFFFFFF, 1));
  // Stretched to 32 x 32: the quad spans the asked size.
  GR_Surface_DrawStretched(id, 2, 3, 32, 32, 0xFFFFFF, 1);
  GR_Batch_Flush();
  ASSERT_FALSE(Calls(DeviceCall::Draw).empty());
  struct V {
    float x, y, z;
    uint32_t colour;
    float u, v;
  };
  ASSERT_GE(device_->lastVertices.size(), 6 * sizeof(V));  // the part, then the stretched quad
  const V* v = reinterpret_cast<const V*>(device_->lastVertices.data() + device_->lastVertices.size()) - 6;
  float maxX = -1e9f, maxY = -1e9f, minX = 1e9f, minY = 1e9f;
  for (int i = 0; i < 6; ++i) {
    maxX = std::max(maxX, v[i].x), maxY = std::max(maxY, v[i].y);
    minX = std::min(minX, v[i].x), minY = std::min(minY, v[i].y);
  }
  EXPECT_FLOAT_EQ(minX, 2);
  EXPECT_FLOAT_EQ(minY, 3);
  EXPECT_FLOAT_EQ(maxX, 34);
  EXPECT_FLOAT_EQ(maxY, 35);
}

// On the real device.
class SurfacePixelTest : public HeadlessDeviceTest {
 protected:
  void TearDown() override {
    GR_Surface_Reset();
    HeadlessDeviceTest::TearDown();
  }
  static uint32_t PixelOfTarget(int x, int y) {
    GR_Batch_Flush();
    uint32_t pixel = 0;
    EXPECT_TRUE(GR_Device()->ReadPixels(x, y, 1, 1, &pixel));
    return pixel;
  }
};

TEST_F(SurfacePixelTest, ASurfaceKeepsTheAlphaItWasClearedWith) {
  const int id = GR_Surface_Create(16, 16, -1);
  ASSERT_TRUE(GR_Surface_SetTarget(0, id));
  GR_Clear(0x40302010u, 1.0f, 0, 1);  // alpha 0x40, red 0x10, green 0x20, blue 0x30
  EXPECT_EQ(PixelOfTarget(5, 5), Argb(0x40, 0x10, 0x20, 0x30));
  // A half-transparent red blended over it with the default blend (source alpha, 1 - source alpha).
  RenderStates().SetRenderState(RS_AlphaBlend, 1);
  DrawRectangle(0, 0, 8, 16, Argb(0x80, 0xFF, 0, 0));
  const uint32_t blended = PixelOfTarget(2, 2);
  auto mix = [](int src, int dst) { return (src * 0x80 + dst * 0x7F) / 255.0; };
  EXPECT_NEAR(blended >> 16 & 0xFF, mix(0xFF, 0x10), 1.0);
  EXPECT_NEAR(blended >> 8 & 0xFF, mix(0, 0x20), 1.0);
  EXPECT_NEAR(blended & 0xFF, mix(0, 0x30), 1.0);
  EXPECT_EQ(PixelOfTarget(12, 2), Argb(0x40, 0x10, 0x20, 0x30));
  ASSERT_TRUE(GR_Surface_ResetTarget());
  // Drawn on the window stretched to twice its size without blending: its pixels land doubled.
  RenderStates().SetRenderState(RS_AlphaBlend, 0);
  GR_Surface_DrawStretched(id, 0, 0, 32, 32, 0xFFFFFF, 1);
  EXPECT_EQ(PixelOfTarget(25, 25), Argb(0x40, 0x10, 0x20, 0x30));
  EXPECT_NEAR(PixelOfTarget(4, 4) >> 16 & 0xFF, mix(0xFF, 0x10), 1.0);
  EXPECT_EQ(PixelOfTarget(40, 40) & 0xFFFFFF, 0u);  // outside: still the black window
}

}  // namespace
