// Shared by the rendering tests: a device that records what reaches it, and a headless OpenGL
// device on a small hidden window.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/batch.h"
#include "engine/render/device/render_device.h"
#include "engine/render/graphics_device.h"
#include "engine/render/main_window.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/transforms.h"
#include "engine/world/game_options.h"
#include "engine/world/header_chunk.h"

// Every call that reaches the device, in order.
struct DeviceCall {
  enum Kind { RenderState, SamplerState, Transform, Draw, Clear, Viewport } kind;
  int a = 0;        // state, stage, transform kind, primitive type, clear flags
  int b = 0;        // sampler kind, primitive count
  uint32_t value = 0;
  Matrix matrix{};
  bool operator==(const DeviceCall& o) const { return kind == o.kind && a == o.a && b == o.b && value == o.value; }
};

class RecordingDevice final : public RenderDevice {
 public:
  explicit RecordingDevice(std::vector<DeviceCall>* log, uint32_t rasterCaps = DeviceCaps::kRasterFogTable)
      : log_(log) {
    caps_.rasterCaps = rasterCaps;
  }
  DeviceStatus TestCooperativeLevel() override { return DeviceStatus::Ok; }
  bool Reset(const DevicePresentParams&) override { return true; }
  bool BeginScene() override { return true; }
  bool EndScene() override { return true; }
  bool Present() override { return true; }
  const DeviceCaps& Caps() const override { return caps_; }
  bool MultisampleSupported(int) const override { return false; }
  int BackBufferWidth() const override { return 64; }
  int BackBufferHeight() const override { return 48; }
  void SetRenderState(DeviceRenderState s, uint32_t v) override {
    log_->push_back({DeviceCall::RenderState, int(s), 0, v, {}});
  }
  void SetSamplerState(int stage, SamplerKind k, uint32_t v) override {
    log_->push_back({DeviceCall::SamplerState, stage, int(k), v, {}});
  }
  void SetTransform(TransformKind k, const Matrix& m) override {
    log_->push_back({DeviceCall::Transform, int(k), 0, 0, m});
  }
  void SetViewport(const DeviceViewport& v) override {
    log_->push_back({DeviceCall::Viewport, v.width, v.height, 0, {}});
  }
  void SetLight(int, const DeviceLight&) override {}
  void LightEnable(int, bool) override {}
  std::unique_ptr<DeviceTexture> CreateTexture(int, int, TextureFormat) override { return nullptr; }
  bool UpdateTexture(DeviceTexture*, int, int, int, int, const void*) override { return false; }
  bool ReadTexture(DeviceTexture*, int, int, int, int, uint32_t*) override { return false; }
  void SetTexture(int, DeviceTexture*) override {}
  void SetTextureCombine(TextureCombine) override {}
  void Clear(uint32_t flags, uint32_t argb, float, uint32_t) override {
    log_->push_back({DeviceCall::Clear, int(flags), 0, argb, {}});
  }
  void DrawPrimitiveUP(PrimitiveType type, int count, const void*, int, uint32_t) override {
    log_->push_back({DeviceCall::Draw, int(type), count, 0, {}});
  }
  bool ReadPixels(int, int, int, int, uint32_t*) override { return false; }
  void SimulateLost() override {}
  int64_t PresentCount() const override { return 0; }

 private:
  std::vector<DeviceCall>* log_;
  DeviceCaps caps_;
};

// Installs a recording device over fresh render state for each test.
class RecordingDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Transforms_Reset();
    RenderStates().Reset();
    GR_D3D_AttachDevice(std::make_unique<RecordingDevice>(&calls_, Caps()));
    GR_DeviceState().viewport = DeviceViewport{0, 0, 64, 48, 0.0f, 1.0f};
  }
  void TearDown() override {
    GR_D3D_AttachDevice(nullptr);
    RenderStates().Reset();
    Transforms_Reset();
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
};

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
  auto* v = static_cast<V*>(GR_Batch_Reserve(PrimitiveType::TriangleList, -1, 16, 6));
  ASSERT_NE(v, nullptr);
  const V a{x1, y1, 0, argb}, b{x2, y1, 0, argb}, c{x2, y2, 0, argb}, d{x1, y2, 0, argb};
  v[0] = a, v[1] = b, v[2] = c, v[3] = a, v[4] = c, v[5] = d;
}
