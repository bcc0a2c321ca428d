// Texture stages and render targets on the recording device: binding, resolving once per use,
// the change count, and the 8-level target stack.
#include "tests/render/render_test_support.h"

namespace {

using RenderTargetTest = RecordingDeviceTest;

TEST_F(RenderTargetTest, DrawnTargetsResolveOnceWhenNextBound) {
  GRTexture* surface = GR_Texture_GetObject(GR_Texture_CreateEmpty(32, 32, true));
  ASSERT_NE(surface, nullptr);
  ASSERT_TRUE(GR_PushRenderTarget());
  ASSERT_TRUE(GR_SetRenderTarget(0, surface));
  EXPECT_TRUE(surface->flags & kTexFlagDirtyTarget);
  EXPECT_TRUE(GR_PopRenderTarget());
  GR_SetStageTexture(0, surface);
  GR_SetStageTexture(0, surface);
  EXPECT_EQ(Calls(DeviceCall::Resolve).size(), 1u);
  EXPECT_FALSE(surface->flags & kTexFlagDirtyTarget);
}

TEST_F(RenderTargetTest, StagesAndTheChangeCount) {
  GRTexture* a = GR_Texture_GetObject(GR_Texture_CreateEmpty(4, 4, false));
  GRTexture* b = GR_Texture_GetObject(GR_Texture_CreateEmpty(4, 4, false));
  const int before = RenderTargets().textureChanges;
  GR_SetStageTexture(0, a);
  GR_SetStageTexture(0, a);
  GR_SetStageTexture(0, b);
  EXPECT_EQ(RenderTargets().textureChanges - before, 2);
  calls_.clear();
  GR_SetStageTexture(9, a);  // no such stage
  GR_SetStageTexture(-1, a);
  EXPECT_TRUE(Calls(DeviceCall::Texture).empty());
  GR_SetStageTexture(8, a);
  ASSERT_EQ(Calls(DeviceCall::Texture).size(), 1u);
  EXPECT_EQ(Calls(DeviceCall::Texture)[0].a, 8);
  GR_SetStageTexture(0, nullptr);
  EXPECT_EQ(Calls(DeviceCall::Texture).back().object, nullptr);
}

TEST_F(RenderTargetTest, TheStackHoldsEightLevels) {
  GRTexture* surface = GR_Texture_GetObject(GR_Texture_CreateEmpty(8, 8, true));
  EXPECT_FALSE(GR_PopRenderTarget());  // empty: nothing changes
  EXPECT_TRUE(Calls(DeviceCall::Target).empty());
  for (int i = 0; i < kRenderTargetStackSize; ++i) {
    ASSERT_TRUE(GR_PushRenderTarget()) << i;
    ASSERT_TRUE(GR_SetRenderTarget(0, surface));
  }
  EXPECT_FALSE(GR_PushRenderTarget());
  EXPECT_EQ(RenderTargets().top, kRenderTargetStackSize);
  // Each pop gives back what was current at its push: the surface, and at the bottom the back buffer.
  GR_PopRenderTarget();
  EXPECT_EQ(RenderTargets().current[0], surface);
  GR_PopAllRenderTargets();
  EXPECT_EQ(RenderTargets().top, 0);
  EXPECT_EQ(RenderTargets().current[0], nullptr);
  EXPECT_EQ(device_->GetRenderTarget(0), nullptr);
  // A slot the device does not have is refused.
  GR_DeviceState().maxRenderTargets = 1;
  EXPECT_FALSE(GR_SetRenderTarget(1, surface));
}

TEST_F(RenderTargetTest, OnDemandTargetsAreMadeWhenSet) {
  GR_Texture_SetCreateOnDemand(true);
  GRTexture* surface = GR_Texture_GetObject(GR_Texture_CreateEmpty(100, 60, true));
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->texture, nullptr);
  EXPECT_EQ(surface->systemPixels, nullptr);  // targets made on demand keep no system copy
  ASSERT_TRUE(GR_SetRenderTarget(0, surface));
  ASSERT_NE(surface->texture, nullptr);
  EXPECT_EQ(surface->texture->Width(), 100);  // targets are never rounded
  // Releasing the device objects takes the target out of the current slots.
  GR_Texture_ReleaseAllDevice();
  EXPECT_EQ(surface->texture, nullptr);
  EXPECT_EQ(RenderTargets().current[0], nullptr);
}

// A scene that ends while a surface is the target gives the back buffer back, closes the
// vertex-buffer frame, and leaves the stack empty.
TEST_F(RenderTargetTest, SceneEndRestoresTheTargetAndEndsTheFrame) {
  GRTexture* surface = GR_Texture_GetObject(GR_Texture_CreateEmpty(8, 8, true));
  ASSERT_TRUE(GR_D3D_BeginScene());
  ASSERT_TRUE(GR_PushRenderTarget());
  ASSERT_TRUE(GR_SetRenderTarget(0, surface));
  ASSERT_TRUE(GR_PushRenderTarget());
  ASSERT_TRUE(GR_SetRenderTarget(0, surface));
  const uint64_t frame = Batch().frame;
  ASSERT_TRUE(GR_D3D_EndScene());
  EXPECT_EQ(RenderTargets().top, 0);
  EXPECT_EQ(RenderTargets().current[0], nullptr);
  EXPECT_EQ(device_->GetRenderTarget(0), nullptr);
  EXPECT_EQ(Batch().frame, frame + 1);
}

}  // namespace
