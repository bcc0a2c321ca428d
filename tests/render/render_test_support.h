// Shared by the rendering tests: a device that records what reaches it, and a headless OpenGL
// device on a small hidden window.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/batch.h"
#include "engine/render/device/render_device.h"
#include "engine/render/primitives.h"
#include "engine/render/render_targets.h"
#include "engine/render/textures.h"
#include "engine/render/graphics_device.h"
#include "engine/render/main_window.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/transforms.h"
#include "engine/world/command_line.h"
#include "engine/world/game_options.h"
#include "engine/world/header_chunk.h"
#include "tests/render/recording_device.h"

// Installs a recording device over fresh render state for each test, after the base fixture's
// set-up.
template <class Base>
class RecordingDeviceTestOn : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    Transforms_Reset();
    RenderStates().Reset();
    ResetDrawing();
    auto device = std::make_unique<RecordingDevice>(&calls_, Caps());
    device_ = device.get();
    GR_D3D_AttachDevice(std::move(device));
    GR_DeviceState().viewport = DeviceViewport{0, 0, 64, 48, 0.0f, 1.0f};
  }
  void TearDown() override {
    if (GR_Device() == device_) {  // some tests take the device away
      EXPECT_EQ(device_->drawsWhileMapped, 0) << "a vertex buffer was drawn while mapped";
    }
    ResetDrawing();
    GR_D3D_AttachDevice(nullptr);
    RenderStates().Reset();
    Transforms_Reset();
    Base::TearDown();
  }
  // Textures, batch, targets and draw colour back to their start.
  static void ResetDrawing() {
    GR_Texture_Reset();
    GR_Batch_Reset();
    GR_RenderTarget_Reset();
    GR_Primitives_Reset();
    GR_DeviceState().batchWorkaround = false;
    GR_DeviceState().maxRenderTargets = 4;
  }
  virtual uint32_t Caps() const { return DeviceCaps::kRasterFogTable; }

  // Calls of one kind, in order.
  std::vector<DeviceCall> Calls(DeviceCall::Kind kind) const {
    std::vector<DeviceCall> out;
    for (const DeviceCall& c : calls_)
      if (c.kind == kind) out.push_back(c);
    return out;
  }

  std::vector<DeviceCall> calls_;
  RecordingDevice* device_ = nullptr;
};
using RecordingDeviceTest = RecordingDeviceTestOn<::testing::Test>;

constexpr int kTestWidth = 64, kTestHeight = 48;

// A 64 x 48 window with the real device, made once for a suite. Each test starts inside a frame
// with the default state and a black target.
class HeadlessDeviceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Header_Reset();
    Options_Reset();
    MainWindow_Reset();
    Transforms_Reset();
    ASSERT_TRUE(GR_Window_Create(kTestWidth, kTestHeight));
    ASSERT_TRUE(GR_D3D_Init(kTestWidth, kTestHeight, 0));
  }
  static void TearDownTestSuite() {
    GR_Shutdown();
    GR_Window_Destroy();
  }
  void SetUp() override {
    ASSERT_NE(GR_Device(), nullptr);
    // The debug overlay would draw over the frame at its end; its own tests switch it on.
    Settings().debugOverlayFlags = 0;
    RenderStates().Reset();
    Transforms_Reset();
    GR_D3D_ReapplyState();
    Matrix identity;
    Matrix_Identity(&identity);
    GR_SetMatrix(kMatrixWorld, identity);
    GR_SetViewport(0, 0, kTestWidth, kTestHeight);
    GR_SetViewProjection(0, 0, kTestWidth, kTestHeight, 0);
    GR_StartFrame();
    GR_Clear(0xFF000000u, 1.0f, 0, 7);
  }
  void TearDown() override { GR_EndFrame(false); }

  // The whole target as B, G, R, A words, top row first.
  static std::vector<uint32_t> ReadTarget() {
    GR_Batch_Flush();
    std::vector<uint32_t> pixels(size_t(kTestWidth) * kTestHeight);
    EXPECT_TRUE(GR_Device()->ReadPixels(0, 0, kTestWidth, kTestHeight, pixels.data()));
    return pixels;
  }
};

// An A8R8G8B8 vertex colour.
constexpr uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// Two triangles covering [x1, x2) x [y1, y2) in room coordinates, through the batch.
inline void DrawRectangle(float x1, float y1, float x2, float y2, uint32_t argb) {
  struct V {
    float x, y, z;
    uint32_t colour;
  };
  auto* v = static_cast<V*>(GR_Batch_Reserve(PrimitiveType::TriangleList, nullptr, 16, 6));
  const V a{x1, y1, 0, argb}, b{x2, y1, 0, argb}, c{x2, y2, 0, argb}, d{x1, y2, 0, argb};
  v[0] = a, v[1] = b, v[2] = c, v[3] = a, v[4] = c, v[5] = d;
}
