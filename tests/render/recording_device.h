// A device that records what reaches it, with textures and vertex buffers in plain memory: the
// fake the rendering tests and fuzz targets draw on.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/render/device/render_device.h"

// Every call that reaches the device, in order.
struct DeviceCall {
  enum Kind { RenderState, SamplerState, Transform, Draw, Clear, Viewport, Texture, Target, Resolve, Lock } kind;
  int a = 0;        // state, stage, transform kind, primitive type, clear flags, slot, lock mode
  int b = 0;        // sampler kind, primitive count, lock offset
  // Also holds the value of a render or sampler state, the colour of a clear and the byte count of
  // a lock; it stays 0 for the other kinds.
  uint32_t value = 0;  // stride of a draw
  // Only SetTransform fills this; the other calls leave it zeroed.
  Matrix matrix{};
  const void* object = nullptr;  // texture, target or vertex buffer
  // Leaves out matrix and object, so two transforms of one kind with different matrices compare
  // equal, as do two different textures bound to the same stage. A test that cares about either
  // has to look at the field itself.
  bool operator==(const DeviceCall& o) const { return kind == o.kind && a == o.a && b == o.b && value == o.value; }
};

// Textures and buffers of the recording device: plain memory.
class FakeTexture final : public DeviceTexture {
 public:
  // Starts with no texels even when the size is known, which is how ReadTexture tells a texture
  // that never received pixels from one that holds zeros.
  FakeTexture(int w, int h, TextureFormat f, bool target) : w_(w), h_(h), f_(f), target_(target) {}
  int Width() const override { return w_; }
  int Height() const override { return h_; }
  TextureFormat Format() const override { return f_; }
  bool IsTarget() const { return target_; }
  // The 32-bit texels uploaded so far (made at the first upload; 0 where none was).
  std::vector<uint32_t> texels;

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
  // True between a lock and its unlock. A second lock is refused while it is set, and a draw from
  // the buffer is counted in drawsWhileMapped.
  bool mapped = false;

 private:
  bool dynamic_;
};

// A vertex declaration of the recording device: the elements it was made of.
class FakeDeclaration final : public DeviceVertexDeclaration {
 public:
  explicit FakeDeclaration(std::vector<DeviceVertexElement> e) : elements(std::move(e)) {}
  std::vector<DeviceVertexElement> elements;
};

// A shader of the recording device: the uniforms the test gave it.
class FakeShader final : public DeviceShader {
 public:
  explicit FakeShader(std::vector<DeviceShaderUniform> u) : uniforms_(std::move(u)) {}
  const std::vector<DeviceShaderUniform>& Uniforms() const override { return uniforms_; }

 private:
  std::vector<DeviceShaderUniform> uniforms_;
};

// One upload of uniform registers (four values each).
struct ShaderUpload {
  const DeviceShader* shader = nullptr;
  int uniform = 0;
  int registers = 0;
  bool integer = false;
  // Doubles hold both float and 32-bit integer values exactly, so one vector serves both kinds of
  // upload.
  std::vector<double> values;
};

// Appends the calls it records to the caller's log and keeps the latest vertices, shader and
// declaration in public fields. Nothing is rasterised: a test judges drawing by the calls and the
// vertex bytes. The fail switches make single operations refuse, to exercise the callers' error
// paths.
class RecordingDevice final : public RenderDevice {
 public:
  // The log is borrowed and must outlive the device. Passing the capability bits here puts them in
  // place before the device is attached.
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
  // Only the size goes into the record; a change of origin or depth range alone gives an equal
  // entry.
  void SetViewport(const DeviceViewport& v) override {
    log_->push_back({DeviceCall::Viewport, v.width, v.height, 0, {}});
  }
  void SetLight(int, const DeviceLight&) override {}
  void LightEnable(int, bool) override {}
  // Null pixels still make a texture, but one that ReadTexture refuses until an upload gives it
  // texels.
  std::unique_ptr<DeviceTexture> CreateTexture(int w, int h, TextureFormat f, const void* pixels) override {
    if (failTextures || w <= 0 || h <= 0) return nullptr;
    auto texture = std::make_unique<FakeTexture>(w, h, f, false);
    if (pixels) Keep(texture.get(), 0, 0, w, h, pixels);
    return texture;
  }
  bool UpdateTexture(DeviceTexture* t, int x, int y, int w, int h, const void* pixels) override {
    // Counted ahead of the checks, so refused uploads are included. Pixels handed to CreateTexture
    // are not.
    ++uploads;
    // The rectangle must fit whole, since nothing is clipped here: on a 16-wide texture x = 14
    // with w = 4 ends at 18 and is refused, so callers have to cut it first.
    if (!t || x < 0 || y < 0 || w < 0 || h < 0 || x + w > t->Width() || y + h > t->Height()) return false;
    if (pixels) Keep(static_cast<FakeTexture*>(t), x, y, w, h, pixels);
    return true;
  }
  // Texels of 32-bit textures that were given pixels; anything else cannot be read.
  bool ReadTexture(DeviceTexture* t, int x, int y, int w, int h, uint32_t* out) override {
    auto* f = static_cast<FakeTexture*>(t);
    if (!f || f->texels.empty() || x < 0 || y < 0 || x + w > f->Width() || y + h > f->Height()) return false;
    // Rows are packed in the output at w texels each but lie a full texture width apart in the
    // source. Reading at (2, 1) from an 8-wide texture starts at texel 1 * 8 + 2 = 10, and the
    // next row at 18.
    for (int row = 0; row < h; ++row)
      std::memcpy(out + size_t(row) * size_t(w), &f->texels[size_t(y + row) * size_t(f->Width()) + size_t(x)],
                  size_t(w) * 4);
    return true;
  }
  void SetTexture(int stage, DeviceTexture* t) override {
    log_->push_back({DeviceCall::Texture, stage, 0, 0, {}, t});
  }
  void SetTextureCombine(TextureCombine) override {}
  std::unique_ptr<DeviceTexture> CreateRenderTarget(int w, int h, TextureFormat f, int) override {
    if (failTextures || w <= 0 || h <= 0) return nullptr;
    return std::make_unique<FakeTexture>(w, h, f, true);
  }
  bool SetRenderTarget(int slot, DeviceTexture* t) override {
    // A refused slot leaves no entry in the log. The bound is the size of targets_, not the
    // simultaneousRenderTargets capability.
    if (slot < 0 || slot >= kMaxRenderTargets) return false;
    targets_[slot] = t;
    log_->push_back({DeviceCall::Target, slot, 0, 0, {}, t});
    return true;
  }
  DeviceTexture* GetRenderTarget(int slot) const override {
    return slot >= 0 && slot < kMaxRenderTargets ? targets_[slot] : nullptr;
  }
  bool ResolveRenderTarget(DeviceTexture* t) override {
    // Only the request is noted, which lets tests count how often a target is resolved; no pixels
    // move.
    log_->push_back({DeviceCall::Resolve, 0, 0, 0, {}, t});
    return true;
  }
  bool StretchRect(DeviceTexture*, const DeviceRect&, DeviceTexture*, const DeviceRect&, bool) override { return true; }
  std::unique_ptr<DeviceVertexBuffer> CreateVertexBuffer(int bytes, bool dynamic) override {
    // failBuffers refuses both sorts of buffer, while failDynamicBuffers still lets static ones
    // through. Neither refusal counts in buffersMade.
    if (failBuffers || (failDynamicBuffers && dynamic)) return nullptr;
    ++buffersMade;
    return std::make_unique<FakeVertexBuffer>(bytes, dynamic);
  }
  void* LockVertexBuffer(DeviceVertexBuffer* b, int offset, int bytes, LockMode mode) override {
    auto* f = static_cast<FakeVertexBuffer*>(b);
    // Logged before the checks, so a refused lock shows up too, with its mode, offset and size.
    log_->push_back({DeviceCall::Lock, int(mode), offset, uint32_t(bytes), {}, b});
    if (failLocks || f->mapped || offset < 0 || offset + bytes > f->Size()) return nullptr;
    f->mapped = true;
    // Points straight into the buffer's storage, so writes take effect at once. The lock mode has
    // no influence on the contents: old bytes stay until overwritten.
    return f->bytes.data() + offset;
  }
  bool UnlockVertexBuffer(DeviceVertexBuffer* b) override {
    auto* f = static_cast<FakeVertexBuffer*>(b);
    // The result tells whether the buffer was mapped, so a second unlock in a row returns false.
    const bool was = f->mapped;
    f->mapped = false;
    return was;
  }
  std::unique_ptr<DeviceVertexDeclaration> CreateVertexDeclaration(const DeviceVertexElement* e, int n) override {
    if (failDeclarations) return nullptr;
    return std::make_unique<FakeDeclaration>(std::vector<DeviceVertexElement>(e, e + n));
  }
  void SetVertexDeclaration(DeviceVertexDeclaration* d) override { declarationSet = d; }
  void DrawPrimitive(PrimitiveType type, DeviceVertexBuffer* b, int offset, int stride, uint32_t fvf,
                     int count) override {
    NoteLayout(fvf);
    auto* f = static_cast<FakeVertexBuffer*>(b);
    // The draw still goes ahead; the fixture's TearDown expects this count to be 0.
    if (f->mapped) ++drawsWhileMapped;
    // Copied now because the buffer may be refilled before the test looks. Two triangles of a list
    // at stride 16 take 6 * 16 = 96 bytes from offset, and that range must lie inside the buffer.
    lastVertices.assign(f->bytes.begin() + offset,
                        f->bytes.begin() + offset + size_t(Device_VertexCount(type, count)) * size_t(stride));
    if (keepAllVertices) drawnVertices.push_back(lastVertices);
    log_->push_back({DeviceCall::Draw, int(type), count, uint32_t(stride), {}, b});
  }
  void Clear(uint32_t flags, uint32_t argb, float, uint32_t) override {
    log_->push_back({DeviceCall::Clear, int(flags), 0, argb, {}});
  }
  // The vertices come from the caller's memory, so the logged draw has a null object; that sets it
  // apart from a draw out of a vertex buffer.
  void DrawPrimitiveUP(PrimitiveType type, int count, const void* vertices, int stride, uint32_t fvf) override {
    NoteLayout(fvf);
    const auto* p = static_cast<const uint8_t*>(vertices);
    lastVertices.assign(p, p + size_t(Device_VertexCount(type, count)) * size_t(stride));
    if (keepAllVertices) drawnVertices.push_back(lastVertices);
    log_->push_back({DeviceCall::Draw, int(type), count, uint32_t(stride), {}});
  }
  // There is no frame to read, so screen reads fail on this device.
  bool ReadPixels(int, int, int, int, uint32_t*) override { return false; }
  // Shaders get the uniforms in `shaderUniforms`; a non-empty `shaderError` log refuses them.
  std::unique_ptr<DeviceShader> CreateShader(const char* vertex, const char* fragment,
                                             DeviceShaderError* error) override {
    // Sources are kept even when the shader is then refused. A null source is stored as an empty
    // string, because std::string cannot be built from null.
    compiledSources.emplace_back(vertex ? vertex : "", fragment ? fragment : "");
    if (!shaderError.log.empty()) {
      if (error) *error = shaderError;
      return nullptr;
    }
    return std::make_unique<FakeShader>(shaderUniforms);
  }
  void SetShader(DeviceShader* shader) override {
    shaderSet = shader;
    // Counts repeated sets of the same shader as well, so a test can see whether redundant ones
    // were filtered out earlier.
    ++shaderSets;
  }
  void SetShaderConstantsF(DeviceShader* shader, int uniform, const float* values, int registers) override {
    // The count is in registers, not values: 2 registers copy 8 floats.
    shaderUploads.push_back({shader, uniform, registers, false, std::vector<double>(values, values + registers * 4)});
  }
  void SetShaderConstantsI(DeviceShader* shader, int uniform, const int32_t* values, int registers) override {
    shaderUploads.push_back({shader, uniform, registers, true, std::vector<double>(values, values + registers * 4)});
  }
  void SimulateLost() override {}
  int64_t PresentCount() const override { return 0; }

  bool failTextures = false, failBuffers = false, failDynamicBuffers = false, failLocks = false;
  int uploads = 0, buffersMade = 0, drawsWhileMapped = 0;
  std::vector<uint8_t> lastVertices;  // the vertices of the last draw
  bool keepAllVertices = false;       // when set, every draw's vertices are kept in order
  std::vector<std::vector<uint8_t>> drawnVertices;
  // Copied into each shader as it is created; a later change reaches only shaders made after it.
  std::vector<DeviceShaderUniform> shaderUniforms;
  DeviceShaderError shaderError;
  std::vector<std::pair<std::string, std::string>> compiledSources;
  DeviceShader* shaderSet = nullptr;
  int shaderSets = 0;
  std::vector<ShaderUpload> shaderUploads;
  bool failDeclarations = false;
  DeviceVertexDeclaration* declarationSet = nullptr;
  uint32_t lastFVF = 0;                                  // the format code of the last draw
  DeviceVertexDeclaration* lastDeclaration = nullptr;  // and its declaration when that was 0

 private:
  // Runs at each draw, because the declaration set at that moment is the one that applies. A
  // non-zero format code describes the layout by itself, so the declaration is then recorded as
  // null.
  void NoteLayout(uint32_t fvf) {
    lastFVF = fvf;
    lastDeclaration = fvf == 0 ? declarationSet : nullptr;
  }
  // Keeps the texels of a 32-bit texture of at most 2^22 of them (larger ones, such as the
  // largest glyph-cache pages, would only weigh on the tests' memory and are not read back).
  static void Keep(FakeTexture* f, int x, int y, int w, int h, const void* pixels) {
    // A 2048 x 2048 texture has exactly 2^22 texels and is still kept. For one that is skipped,
    // the upload reports success but texels stays empty, so ReadTexture returns false.
    if (f->Format() != TextureFormat::ARGB8 || size_t(f->Width()) * size_t(f->Height()) > (size_t(1) << 22)) return;
    // The whole texture is zeroed at the first upload, so a partial one leaves 0 around its
    // rectangle.
    if (f->texels.empty()) f->texels.assign(size_t(f->Width()) * size_t(f->Height()), 0);
    for (int row = 0; row < h; ++row)
      std::memcpy(&f->texels[size_t(y + row) * size_t(f->Width()) + size_t(x)],
                  static_cast<const uint32_t*>(pixels) + size_t(row) * size_t(w), size_t(w) * 4);
  }
  std::vector<DeviceCall>* log_;
  DeviceCaps caps_;
  // Borrowed pointers, one per slot; null stands for the back buffer.
  DeviceTexture* targets_[kMaxRenderTargets] = {};
};
