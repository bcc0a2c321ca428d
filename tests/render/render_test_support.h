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
#include "engine/world/game_options.h"
#include "engine/world/header_chunk.h"

// Every call that reaches the device, in order.
struct DeviceCall {
  enum Kind { RenderState, SamplerState, Transform, Draw, Clear, Viewport, Texture, Target, Resolve, Lock } kind;
  int a = 0;        // state, stage, transform kind, primitive type, clear flags, slot, lock mode
  int b = 0;        // sampler kind, primitive count, lock offset
  uint32_t value = 0;  // stride of a draw
  Matrix matrix{};
  const void* object = nullptr;  // texture, target or vertex buffer
  bool operator==(const DeviceCall& o) const { return kind == o.kind && a == o.a && b == o.b && value == o.value; }
};

// Textures and buffers of the recording device: plain memory.
class FakeTexture final : public DeviceTexture {
 public:
  FakeTexture(int w, int h, TextureFormat f, bool target) : w_(w), h_(h), f_(f), target_(target) {}
  int Width() const override { return w_; }
  int Height() const override { return h_; }
  TextureFormat Format() const override { return f_; }
  bool IsTarget() const { return target_; }

 private:
  int w_, h_;
  TextureFormat f_;
  bool target_;
};

class FakeVertexBuffer final : public DeviceVertexBuffer {
 public:
  FakeVertexBuffer(int size, bool dynamic) : bytes(size_t(size)), dynamic_(dynamic) {}
  int Size() const override { return int(bytes.size()); }
  bool Dynamic() const override { return dynamic_; }
  std::vector<uint8_t> bytes;
  bool mapped = false;

 private:
  bool dynamic_;
};

class RecordingDevice final : public RenderDevice {
 public:
  explicit RecordingDevice(std::vector<DeviceCall>* log, uint32_t rasterCaps = DeviceCaps::kRasterFogTable)
      : log_(log) {
    caps_.rasterCaps = rasterCaps;
    caps_.simultaneousRenderTargets = 4;
  }
  DeviceStatus TestCooperativeLevel() override { return DeviceStatus::Ok; }
  bool Reset(const DevicePresentParams&) override { return true; }
  bool BeginScene() override { return true; }
  bool EndScene() override { return true; }
  bool Present() override { return true; }
  const DeviceCaps& Caps() const override { return caps_; }
  DeviceCaps& MutableCaps() { return caps_; }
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
  std::unique_ptr<DeviceTexture> CreateTexture(int w, int h, TextureFormat f) override {
    if (failTextures || w <= 0 || h <= 0) return nullptr;
    return std::make_unique<FakeTexture>(w, h, f, false);
  }
  bool UpdateTexture(DeviceTexture* t, int x, int y, int w, int h, const void*) override {
    ++uploads;
    return t && x >= 0 && y >= 0 && x + w <= t->Width() && y + h <= t->Height();
  }
  bool ReadTexture(DeviceTexture*, int, int, int, int, uint32_t*) override { return false; }
  void SetTexture(int stage, DeviceTexture* t) override {
    log_->push_back({DeviceCall::Texture, stage, 0, 0, {}, t});
  }
  void SetTextureCombine(TextureCombine) override {}
  std::unique_ptr<DeviceTexture> CreateRenderTarget(int w, int h, TextureFormat f, int) override {
    if (failTextures || w <= 0 || h <= 0) return nullptr;
    return std::make_unique<FakeTexture>(w, h, f, true);
  }
  bool SetRenderTarget(int slot, DeviceTexture* t) override {
    if (slot < 0 || slot >= kMaxRenderTargets) return false;
    targets_[slot] = t;
    log_->push_back({DeviceCall::Target, slot, 0, 0, {}, t});
    return true;
  }
  DeviceTexture* GetRenderTarget(int slot) const override {
    return slot >= 0 && slot < kMaxRenderTargets ? targets_[slot] : nullptr;
  }
  bool ResolveRenderTarget(DeviceTexture* t) override {
    log_->push_back({DeviceCall::Resolve, 0, 0, 0, {}, t});
    return true;
  }
  bool StretchRect(DeviceTexture*, const DeviceRect&, DeviceTexture*, const DeviceRect&, bool) override { return true; }
  std::unique_ptr<DeviceVertexBuffer> CreateVertexBuffer(int bytes, bool dynamic) override {
    if (failBuffers || (failDynamicBuffers && dynamic)) return nullptr;
    ++buffersMade;
    return std::make_unique<FakeVertexBuffer>(bytes, dynamic);
  }
  void* LockVertexBuffer(DeviceVertexBuffer* b, int offset, int bytes, LockMode mode) override {
    auto* f = static_cast<FakeVertexBuffer*>(b);
    log_->push_back({DeviceCall::Lock, int(mode), offset, uint32_t(bytes), {}, b});
    if (failLocks || f->mapped || offset < 0 || offset + bytes > f->Size()) return nullptr;
    f->mapped = true;
    return f->bytes.data() + offset;
  }
  bool UnlockVertexBuffer(DeviceVertexBuffer* b) override {
    auto* f = static_cast<FakeVertexBuffer*>(b);
    const bool was = f->mapped;
    f->mapped = false;
    return was;
  }
  void DrawPrimitive(PrimitiveType type, DeviceVertexBuffer* b, int offset, int stride, uint32_t,
                     int count) override {
    auto* f = static_cast<FakeVertexBuffer*>(b);
    EXPECT_FALSE(f->mapped) << "drawn while mapped";
    lastVertices.assign(f->bytes.begin() + offset,
                        f->bytes.begin() + offset + size_t(Device_VertexCount(type, count)) * size_t(stride));
    log_->push_back({DeviceCall::Draw, int(type), count, uint32_t(stride), {}, b});
  }
  void Clear(uint32_t flags, uint32_t argb, float, uint32_t) override {
    log_->push_back({DeviceCall::Clear, int(flags), 0, argb, {}});
  }
  void DrawPrimitiveUP(PrimitiveType type, int count, const void* vertices, int stride, uint32_t) override {
    const auto* p = static_cast<const uint8_t*>(vertices);
    lastVertices.assign(p, p + size_t(Device_VertexCount(type, count)) * size_t(stride));
    log_->push_back({DeviceCall::Draw, int(type), count, uint32_t(stride), {}});
  }
  bool ReadPixels(int, int, int, int, uint32_t*) override { return false; }
  void SimulateLost() override {}
  int64_t PresentCount() const override { return 0; }

  bool failTextures = false, failBuffers = false, failDynamicBuffers = false, failLocks = false;
  int uploads = 0, buffersMade = 0;
  std::vector<uint8_t> lastVertices;  // the vertices of the last draw

 private:
  std::vector<DeviceCall>* log_;
  DeviceCaps caps_;
  DeviceTexture* targets_[kMaxRenderTargets] = {};
};

// Installs a recording device over fresh render state for each test.
class RecordingDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Transforms_Reset();
    RenderStates().Reset();
    ResetDrawing();
    auto device = std::make_unique<RecordingDevice>(&calls_, Caps());
    device_ = device.get();
    GR_D3D_AttachDevice(std::move(device));
    GR_DeviceState().viewport = DeviceViewport{0, 0, 64, 48, 0.0f, 1.0f};
  }
  void TearDown() override {
    ResetDrawing();
    GR_D3D_AttachDevice(nullptr);
    RenderStates().Reset();
    Transforms_Reset();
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
  auto* v = static_cast<V*>(GR_Batch_Reserve(PrimitiveType::TriangleList, nullptr, 16, 6));
  const V a{x1, y1, 0, argb}, b{x2, y1, 0, argb}, c{x2, y2, 0, argb}, d{x1, y2, 0, argb};
  v[0] = a, v[1] = b, v[2] = c, v[3] = a, v[4] = c, v[5] = d;
}
