// The device layer over OpenGL 3.3 core: an SDL context, a back buffer kept in a framebuffer
// object (row 0 at the top, like every target), states translated from the engine's numbers,
// the fixed-function shader, immediate drawing from a streaming buffer, read-back and present.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "engine/render/device/fixed_function_shader.h"
#include "engine/render/device/shader_source.h"
#include "engine/render/device/gl_functions.h"
#include "engine/render/device/render_device.h"

namespace {

// Sizes the table of current states, which is indexed by DeviceRenderState. SetRenderState turns
// away Count and anything above it, so the index stays inside.
constexpr size_t kStateCount = static_cast<size_t>(DeviceRenderState::Count);

// The destination flag matters only for the two "both" factors, whose meaning depends on the side
// they stand on. A number outside the enumeration ends as GL_ZERO.
GLenum GLBlendFactor(uint32_t factor, bool destination) {
  switch (static_cast<BlendFactor>(factor)) {
    case BlendFactor::Zero: return GL_ZERO;
    case BlendFactor::One: return GL_ONE;
    case BlendFactor::SourceColour: return GL_SRC_COLOR;
    case BlendFactor::InvSourceColour: return GL_ONE_MINUS_SRC_COLOR;
    case BlendFactor::SourceAlpha: return GL_SRC_ALPHA;
    case BlendFactor::InvSourceAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::DestAlpha: return GL_DST_ALPHA;
    case BlendFactor::InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case BlendFactor::DestColour: return GL_DST_COLOR;
    case BlendFactor::InvDestColour: return GL_ONE_MINUS_DST_COLOR;
    case BlendFactor::SourceAlphaSat: return GL_SRC_ALPHA_SATURATE;
    // As a source these two also decide the destination factor (handled by the caller).
    case BlendFactor::BothSourceAlpha: return destination ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    case BlendFactor::BothInvSourceAlpha: return destination ? GL_SRC_ALPHA : GL_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::BlendFactor: return GL_CONSTANT_COLOR;
    case BlendFactor::InvBlendFactor: return GL_ONE_MINUS_CONSTANT_COLOR;
    // Without a second colour output the second source colour is the first.
    case BlendFactor::SourceColour2: return GL_SRC_COLOR;
    case BlendFactor::InvSourceColour2: return GL_ONE_MINUS_SRC_COLOR;
  }
  return GL_ZERO;
}

// The same numbering as dev_Compare in the shaders; depth and stencil tests come through here,
// while the alpha test is done in GLSL. Numbers outside 1..7 always pass.
GLenum GLCompare(uint32_t func) {
  switch (func) {
    case 1: return GL_NEVER;
    case 2: return GL_LESS;
    case 3: return GL_EQUAL;
    case 4: return GL_LEQUAL;
    case 5: return GL_GREATER;
    case 6: return GL_NOTEQUAL;
    case 7: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

// Operation 1, the default that Init sets, and unknown numbers keep the stencil value.
GLenum GLStencilOp(uint32_t op) {
  switch (op) {
    case 2: return GL_ZERO;
    case 3: return GL_REPLACE;
    case 4: return GL_INCR;       // saturating
    case 5: return GL_DECR;       // saturating
    case 6: return GL_INVERT;
    case 7: return GL_INCR_WRAP;
    case 8: return GL_DECR_WRAP;
    default: return GL_KEEP;
  }
}

GLenum GLPrimitive(PrimitiveType type) {
  switch (type) {
    case PrimitiveType::PointList: return GL_POINTS;
    case PrimitiveType::LineList: return GL_LINES;
    case PrimitiveType::LineStrip: return GL_LINE_STRIP;
    case PrimitiveType::TriangleList: return GL_TRIANGLES;
    case PrimitiveType::TriangleStrip: return GL_TRIANGLE_STRIP;
    case PrimitiveType::TriangleFan: return GL_TRIANGLE_FAN;
  }
  return GL_TRIANGLES;
}

// Reorders a packed colour into red, green, blue, alpha: 0xFF804020 gives about 0.502, 0.251,
// 0.125 and 1.0.
void ArgbToFloats(uint32_t argb, float out[4]) {
  out[0] = float((argb >> 16) & 0xFF) / 255.0f;
  out[1] = float((argb >> 8) & 0xFF) / 255.0f;
  out[2] = float(argb & 0xFF) / 255.0f;
  out[3] = float(argb >> 24) / 255.0f;
}

// Render states are 32-bit words, and the fog distances travel in them as float bit patterns:
// 0x3F800000 is 1.0. The copy reinterprets the bits without converting the number.
float FloatBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

Matrix Identity() {
  Matrix m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

// A framebuffer's depth-stencil renderbuffer, made at the first draw that tests depth or
// stencil. Until then a clear of the whole buffer only notes the values it would hold, so
// drawing that never uses them (every 2-D game) neither makes nor clears one.
struct DepthStencil {
  // 0 means not made yet, the test that Clear and MakeDepthStencil rely on.
  GLuint renderbuffer = 0;
  uint32_t pending = 0;  // kClearDepth / kClearStencil: values waiting for the buffer
  float z = 1.0f;
  uint32_t stencil = 0;
};

// A single-sample framebuffer's colour clear of the whole buffer, held until the buffer is next
// drawn into, sampled, read, copied or updated: a frame that clears one target and then draws into
// another first (a surface drawn for the one being built) would otherwise cost a software
// rasterizer a pass of its own for the clear alone.
struct PendingClear {
  bool waiting = false;
  uint32_t argb = 0;
};

// The back buffer: a colour renderbuffer and its depth-stencil, plus a single-sample copy for
// read-back and present when the buffer is multisampled.
struct BackBuffer {
  // Drawing goes to fbo. The resolve pair exists only when samples is above 0; without it
  // ResolvedBackBuffer hands out fbo itself.
  GLuint fbo = 0, colour = 0;
  DepthStencil depth;
  PendingClear clear;
  GLuint resolveFbo = 0, resolveColour = 0;
  int width = 0, height = 0, samples = 0;
};

// Deleting the name 0 does nothing in OpenGL, so this also serves a buffer that was never made or
// only partly made. The reset to defaults sets fbo to 0, which tells Reset to build a new one.
void DestroyBackBuffer(BackBuffer* b) {
  const GLuint fbos[] = {b->fbo, b->resolveFbo};
  const GLuint rbs[] = {b->colour, b->depth.renderbuffer, b->resolveColour};
  gl::glDeleteFramebuffers(2, fbos);
  gl::glDeleteRenderbuffers(3, rbs);
  *b = BackBuffer{};
}

// A framebuffer with a colour renderbuffer only (its depth-stencil comes at its first use).
bool MakeRenderbufferTarget(GLuint* fbo, GLuint* colour, int width, int height, int samples) {
  // Leaves the new framebuffer bound, so callers bind what they need afterwards. On failure the
  // names stay in the out parameters for the caller to release.
  gl::glGenFramebuffers(1, fbo);
  gl::glBindFramebuffer(GL_FRAMEBUFFER, *fbo);
  gl::glGenRenderbuffers(1, colour);
  gl::glBindRenderbuffer(GL_RENDERBUFFER, *colour);
  // A sample count of 0 gives ordinary single-sample storage, so one call serves both kinds.
  gl::glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
  gl::glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, *colour);
  return gl::glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// On failure the parts already made stay in the struct, and Reset releases them with
// DestroyBackBuffer. The resolve framebuffer is made second and would be left bound, hence the
// last bind.
bool CreateBackBuffer(BackBuffer* b, int width, int height, int samples) {
  b->width = width;
  b->height = height;
  b->samples = samples;
  bool ok = MakeRenderbufferTarget(&b->fbo, &b->colour, width, height, samples);
  if (ok && samples > 0) ok = MakeRenderbufferTarget(&b->resolveFbo, &b->resolveColour, width, height, 0);
  gl::glBindFramebuffer(GL_FRAMEBUFFER, b->fbo);
  return ok;
}

// How one engine format is stored and transferred: the three GL enums for glTexImage2D, the bytes
// of a pixel in memory, whether it holds depth (which bars it from being a colour target, copied
// or read back), and whether the channels it lacks must be filled in.
struct GLTextureFormat {
  GLenum internal, format, type;
  int bytes;
  bool depth;
  bool singleChannel;
};

// Each format and type pair matches the engine's packed pixels on a little-endian machine, so
// uploads need no conversion. A value outside the enumeration is treated as ARGB8.
GLTextureFormat GLFormatOf(TextureFormat format) {
  switch (format) {
    case TextureFormat::ARGB8: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, false, false};
    // Reversed 4-4-4-4 puts the first component, blue, in the lowest four bits: 0xF123 is alpha
    // 15, red 1, green 2, blue 3.
    case TextureFormat::ARGB4444: return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, false, false};
    case TextureFormat::R16F: return {GL_R16F, GL_RED, GL_HALF_FLOAT, 2, false, true};
    case TextureFormat::R32F: return {GL_R32F, GL_RED, GL_FLOAT, 4, false, true};
    case TextureFormat::Depth24Stencil8:
      return {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, true, false};
    case TextureFormat::Depth32: return {GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 4, true, false};
  }
  return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, false, false};
}

// Uploads go through a unit no stage samples from, so stage bindings stay as they are.
constexpr GLenum kScratchUnit = GL_TEXTURE0 + 15;

class GLRenderDevice;

// What a render target adds to its texture: the framebuffer drawn into, a multisampled colour
// renderbuffer (with samples) and the framebuffer that resolves it into the texture, and the
// depth-stencil.
struct GLTargetObjects {
  GLuint fbo = 0, colour = 0, textureFbo = 0;
  DepthStencil depth;
  PendingClear clear;
  int samples = 0;
};

// As with the back buffer, names that are 0 are skipped by OpenGL. The texture itself is not among
// these objects; its owner deletes it separately.
void DestroyTargetObjects(GLTargetObjects* t) {
  const GLuint fbos[] = {t->fbo, t->textureFbo};
  const GLuint rbs[] = {t->colour, t->depth.renderbuffer};
  gl::glDeleteFramebuffers(2, fbos);
  gl::glDeleteRenderbuffers(2, rbs);
  *t = GLTargetObjects{};
}

// A texture, and a render target too once CreateRenderTarget has filled target_. The caller owns
// the object while the device keeps a plain pointer to it, so either may go first: the destructor
// reports to a living device through ForgetTexture, and a dying device calls Orphan so that the
// destructor later does nothing.
class GLTexture final : public DeviceTexture {
 public:
  GLTexture(GLRenderDevice* owner, GLuint id, int width, int height, TextureFormat format)
      : owner_(owner), id_(id), width_(width), height_(height), format_(format) {}
  ~GLTexture() override;
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  TextureFormat Format() const override { return format_; }
  GLuint Id() const { return id_; }
  GLTargetObjects& Target() { return target_; }
  // Every target has its own framebuffer, multisampled or not, so a non-zero name is what tells a
  // target from a plain texture.
  bool IsTarget() const { return target_.fbo != 0; }
  // The device went first: the names died with its context.
  void Orphan() {
    owner_ = nullptr;
    id_ = 0;
    target_ = GLTargetObjects{};
  }

 private:
  GLRenderDevice* owner_;
  GLuint id_;
  int width_, height_;
  TextureFormat format_;
  GLTargetObjects target_;
};

// Ownership works as for GLTexture: the caller holds the object, the device holds a plain pointer
// and calls Orphan when it goes first.
class GLVertexBuffer final : public DeviceVertexBuffer {
 public:
  GLVertexBuffer(GLRenderDevice* owner, GLuint id, int size, bool dynamic)
      : owner_(owner), id_(id), size_(size), dynamic_(dynamic) {}
  ~GLVertexBuffer() override;
  int Size() const override { return size_; }
  bool Dynamic() const override { return dynamic_; }
  GLuint Id() const { return id_; }
  // Set between Lock and Unlock. A second lock or a draw from the buffer is refused meanwhile,
  // because OpenGL does not allow drawing from a buffer mapped this way.
  bool mapped = false;
  void Orphan() {
    owner_ = nullptr;
    id_ = 0;
  }

 private:
  GLRenderDevice* owner_;
  GLuint id_;
  int size_;
  bool dynamic_;
};

// One vertex array object per fixed layout; its attribute pointers name a buffer and a base
// offset, set again only when a draw needs another.
struct GLLayout {
  GLuint vao = 0;
  GLuint buffer = 0;
  // -1 equals no base a draw can pass, so the first use sets the pointers.
  intptr_t base = -1;
};

// A game's vertex layout: its own vertex array object, with the attribute pointers of its
// elements set again only when a draw names another buffer or base.
class GLVertexDeclaration final : public DeviceVertexDeclaration {
 public:
  GLVertexDeclaration(GLRenderDevice* owner, std::vector<DeviceVertexElement> elements)
      : elements(std::move(elements)), owner_(owner) {}
  ~GLVertexDeclaration() override;
  void Orphan() {
    owner_ = nullptr;
    layout.vao = 0;
  }
  std::vector<DeviceVertexElement> elements;
  GLLayout layout;
  // Part of the cache test in UseDeclaration: the same elements can be drawn with another stride,
  // and the stride is baked into the attribute pointers.
  int stride = -1;

 private:
  GLRenderDevice* owner_;
};

// A game shader pair linked into one program, with its reflected uniforms and their locations.
class GLShader final : public DeviceShader {
 public:
  GLShader(GLRenderDevice* owner, GLuint program) : owner_(owner), program_(program) {}
  ~GLShader() override;
  const std::vector<DeviceShaderUniform>& Uniforms() const override { return uniforms; }
  GLuint Program() const { return program_; }
  // Deletes the program itself, so the device must call it while its context is still current.
  // With program_ at 0 the destructor makes no GL call afterwards.
  void Orphan() {
    if (program_) gl::glDeleteProgram(program_);
    program_ = 0;
    owner_ = nullptr;
  }

  std::vector<DeviceShaderUniform> uniforms;
  // Runs parallel to uniforms: SetConstants uses one index for both, so the two must stay the same
  // length and in the same order.
  std::vector<GLint> locations;
  // Locations of the wrappers' uniforms.
  GLint viewportSize = -1, fogMode = -1, wFog = -1, fogZ = -1, alphaTest = -1, alphaFunc = -1, alphaRef = -1,
        fogStart = -1, fogEnd = -1, fogColour = -1;

 private:
  GLRenderDevice* owner_;
  GLuint program_;
};

int LayoutIndex(uint32_t fvf);

// The OpenGL device. Setters either go straight to GL or are stored and sent by DrawArrays, the
// one place draws pass through: it carries out held clears, makes the depth buffer if a test needs
// it, picks the program and uploads uniforms. Between calls the framebuffer given by
// DrawFramebuffer is bound and the scissor test is off; a method that binds another framebuffer
// has to put this one back, since clears and draws count on it.
class GLRenderDevice final : public RenderDevice {
 public:
  // The device takes over the context and deletes it in its destructor. The window stays the
  // caller's and has to outlive the device.
  GLRenderDevice(SDL_Window* window, SDL_GLContext context) : window_(window), context_(context) {}
  ~GLRenderDevice() override;

  bool Init(const DevicePresentParams& params, std::string* error);

  // Only SimulateLost sets the flag. While it is set, scenes, presents and draws are refused until
  // Reset succeeds.
  DeviceStatus TestCooperativeLevel() override { return lost_ ? DeviceStatus::NotReset : DeviceStatus::Ok; }
  bool Reset(const DevicePresentParams& params) override;
  bool BeginScene() override { return !lost_; }
  bool EndScene() override { return true; }
  bool Present() override;
  const DeviceCaps& Caps() const override { return caps_; }
  // One sample is not multisampling, so 0 and 1 are both refused and callers fall back to 0.
  bool MultisampleSupported(int samples) const override { return samples >= 2 && samples <= caps_.maxSamples; }
  int BackBufferWidth() const override { return back_.width; }
  int BackBufferHeight() const override { return back_.height; }

  void SetRenderState(DeviceRenderState state, uint32_t value) override;
  void SetSamplerState(int stage, SamplerKind kind, uint32_t value) override;
  void SetTransform(TransformKind kind, const Matrix& matrix) override;
  void SetViewport(const DeviceViewport& viewport) override;
  void SetLight(int index, const DeviceLight& light) override;
  void LightEnable(int index, bool on) override;

  void Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) override;
  void DrawPrimitiveUP(PrimitiveType type, int primitiveCount, const void* vertices, int stride,
                       uint32_t fvf) override;
  bool ReadPixels(int x, int y, int width, int height, uint32_t* out) override;

  std::unique_ptr<DeviceTexture> CreateTexture(int width, int height, TextureFormat format, const void* pixels) override;
  std::unique_ptr<DeviceTexture> CreateRenderTarget(int width, int height, TextureFormat format, int samples) override;
  bool SetRenderTarget(int slot, DeviceTexture* target) override;
  DeviceTexture* GetRenderTarget(int slot) const override {
    return slot >= 0 && slot < kMaxRenderTargets ? targets_[slot] : nullptr;
  }
  bool ResolveRenderTarget(DeviceTexture* target) override;
  bool StretchRect(DeviceTexture* source, const DeviceRect& from, DeviceTexture* destination, const DeviceRect& to,
                   bool linear) override;
  std::unique_ptr<DeviceVertexBuffer> CreateVertexBuffer(int bytes, bool dynamic) override;
  void* LockVertexBuffer(DeviceVertexBuffer* buffer, int offset, int bytes, LockMode mode) override;
  bool UnlockVertexBuffer(DeviceVertexBuffer* buffer) override;
  void DrawPrimitive(PrimitiveType type, DeviceVertexBuffer* buffer, int offset, int stride, uint32_t fvf,
                     int primitiveCount) override;
  void ForgetBuffer(GLVertexBuffer* buffer);
  std::unique_ptr<DeviceVertexDeclaration> CreateVertexDeclaration(const DeviceVertexElement* elements,
                                                                 int count) override;
  // Only remembered here; a draw with format code 0 reads it through UseLayout. Null makes such
  // draws do nothing.
  void SetVertexDeclaration(DeviceVertexDeclaration* declaration) override {
    declaration_ = static_cast<GLVertexDeclaration*>(declaration);
  }
  void ForgetDeclaration(GLVertexDeclaration* declaration);
  bool UpdateTexture(DeviceTexture* texture, int x, int y, int width, int height, const void* pixels) override;
  bool ReadTexture(DeviceTexture* texture, int x, int y, int width, int height, uint32_t* out) override;
  void SetTexture(int stage, DeviceTexture* texture) override;
  void SetTextureCombine(TextureCombine combine) override {
    combine_ = combine;
    uniformsDirty_ = true;
  }
  void ForgetTexture(GLTexture* texture);

  std::unique_ptr<DeviceShader> CreateShader(const char* vertex, const char* fragment,
                                             DeviceShaderError* error) override;
  // The program is bound at the next draw, not here. Null returns drawing to the fixed-function
  // shader.
  void SetShader(DeviceShader* shader) override { shader_ = static_cast<GLShader*>(shader); }
  void SetShaderConstantsF(DeviceShader* shader, int uniform, const float* values, int registers) override;
  void SetShaderConstantsI(DeviceShader* shader, int uniform, const int32_t* values, int registers) override;
  void ForgetShader(GLShader* shader);

  void SimulateLost() override { lost_ = true; }
  int64_t PresentCount() const override { return presents_; }

 private:
  void ApplyBlend();
  void ApplyStencil();
  void ApplyColourMask();
  void ApplyCull();
  void UploadUniforms();
  void UploadShaderUniforms(GLShader* shader);
  // The clip fix-up's viewport size and its scale into the viewport OpenGL draws with.
  void UploadViewportSize(GLint location);
  // A uniform's elements from registers, converted to the uniform's value type.
  template <typename T>
  void SetConstants(GLShader* shader, int uniform, const T* values, int registers);
  // The single-sample framebuffer holding the back buffer's current pixels.
  GLuint ResolvedBackBuffer();
  // The single-sample framebuffer holding a target's (null: the back buffer's) current pixels.
  GLuint ResolvedFramebuffer(GLTexture* target);
  // The framebuffer that draws go to: the back buffer, slot 0's target, or the combination of
  // every slot's target.
  GLuint DrawFramebuffer();
  void BindDrawFramebuffer() { gl::glBindFramebuffer(GL_FRAMEBUFFER, DrawFramebuffer()); }
  // Binds a layout's vertex array with its attributes on `buffer` from byte `base`; the format
  // code 0 takes the declaration set.
  void UseLayout(uint32_t fvf, GLuint buffer, intptr_t base, int stride);
  void UseDeclaration(GLVertexDeclaration* declaration, GLuint buffer, intptr_t base, int stride);
  // A format code the draws can read: a fixed layout, or 0 with a declaration set.
  bool Drawable(uint32_t fvf) const { return fvf == 0 ? declaration_ != nullptr : LayoutIndex(fvf) >= 0; }
  void DrawArrays(PrimitiveType type, int first, int count);
  // The draw target's (slot 0's, else the back buffer's) depth-stencil, made now if it is not
  // there yet and holding the values of any clear it missed.
  void MakeDepthStencil();
  // The held colour clear of a target (null: the back buffer), if it may hold one.
  PendingClear* PendingOf(GLTexture* target);
  // Carries out a target's held clear now, into its own framebuffer (null: the back buffer).
  void ApplyPendingClear(GLTexture* target);
  // The same for every target a draw writes or samples.
  void ApplyPendingClearsOfDraw();
  // glClear of the buffers in mask over a rectangle, whatever the write masks say.
  void ClearRect(GLbitfield mask, uint32_t argb, float z, uint32_t stencil, const DeviceViewport& area);

  SDL_Window* window_;
  SDL_GLContext context_;
  bool headless_ = false;
  bool lost_ = false;
  int64_t presents_ = 0;
  DeviceCaps caps_;
  BackBuffer back_;
  FixedFunctionShader ff_;
  // Refilled by every DrawPrimitiveUP with that draw's vertices.
  GLuint stream_ = 0;
  // One for each fixed format code, in the order LayoutIndex gives.
  GLLayout layouts_[3];
  std::vector<GLVertexBuffer*> buffers_;  // live vertex buffers, released with the device
  std::vector<GLVertexDeclaration*> declarations_;  // live declarations, released with the device
  GLVertexDeclaration* declaration_ = nullptr;
  // Plain pointers to the targets being drawn into. Null in slot 0 means the back buffer, and the
  // other slots accept a target only when slot 0 has one.
  DeviceTexture* targets_[kMaxRenderTargets] = {};
  GLuint combinedFbo_ = 0, drawFbo_ = 0;
  GLuint samplers_[kSamplerStages] = {};
  // The last value of every state, kept so that combined GL calls, uniforms and the masks
  // ClearRect changes can be worked out from it again.
  std::array<uint32_t, kStateCount> states_{};
  Matrix world_ = Identity(), view_ = Identity(), projection_ = Identity();
  DeviceViewport viewport_;
  // OpenGL's viewport is this many times the device's (a power of two, see SetViewport).
  static constexpr int kMaxGuard = 64;
  // Set by SetViewport and read by UploadViewportSize: the shaders divide by the same factor the
  // viewport was multiplied with, so the two must change together.
  int guard_ = 1;
  GLint maxViewport_[2] = {0, 0};
  DeviceLight lights_[kDeviceLights];
  bool lightOn_[kDeviceLights] = {};
  // Concerns the fixed-function shader alone; programs of the games get their values sent at every
  // draw.
  bool uniformsDirty_ = true;
  // Live textures, released with the device; a set, because a game may make and free thousands.
  std::unordered_set<GLTexture*> textures_;
  // What each stage samples, kept so that a draw can carry out the held clears of those textures
  // and stage 0 can tell the shader whether to sample.
  DeviceTexture* bound_[kSamplerStages] = {};
  TextureCombine combine_ = TextureCombine::Modulate;
  GLuint readFbo_ = 0;
  // glCopyImageSubData where the context has it (4.3 or ARB_copy_image), else null.
  PFNGLCOPYIMAGESUBDATAPROC copyImage_ = nullptr;
  GLShader* shader_ = nullptr;
  std::vector<GLShader*> shaders_;  // live shaders, released with the device
};

// After Orphan both members are 0, so a shader that outlives its device is destroyed without
// touching OpenGL.
GLShader::~GLShader() {
  if (owner_) owner_->ForgetShader(this);
  if (program_) gl::glDeleteProgram(program_);
}

GLTexture::~GLTexture() {
  if (owner_) owner_->ForgetTexture(this);
}

GLVertexBuffer::~GLVertexBuffer() {
  if (owner_) owner_->ForgetBuffer(this);
}

GLVertexDeclaration::~GLVertexDeclaration() {
  if (owner_) owner_->ForgetDeclaration(this);
}

// The index into layouts_, which has three entries; a new format code needs a larger array here
// and its offsets in UseLayout and Device_FVFStride. -1 marks a code no draw accepts.
int LayoutIndex(uint32_t fvf) {
  switch (fvf) {
    case kFVF_PositionColour: return 0;
    case kFVF_PositionColourUV: return 1;
    case kFVF_PositionNormalColourUV: return 2;
    default: return -1;
  }
}

// The comparisons subtract the size from the texture's own instead of adding it to x or y, so huge
// coordinates cannot overflow. A region 64 wide in a 256-wide texture may start at 192 at the
// latest.
bool InsideTexture(const DeviceTexture* t, int x, int y, int width, int height) {
  return t && width > 0 && height > 0 && x >= 0 && y >= 0 && x <= t->Width() - width && y <= t->Height() - height;
}

// Releases everything the device made, then the context. Textures, shaders, buffers and
// declarations still held by the engine are orphaned one by one, so their destructors will not
// call back into a device that is gone.
GLRenderDevice::~GLRenderDevice() {
  if (!context_) return;
  // GL names can be deleted only with their own context current, and the caller may have had
  // another one.
  SDL_GL_MakeCurrent(window_, context_);
  for (GLTexture* texture : textures_) {
    // The name and the target objects are deleted before Orphan, which forgets both.
    const GLuint id = texture->Id();
    gl::glDeleteTextures(1, &id);
    DestroyTargetObjects(&texture->Target());
    texture->Orphan();
  }
  for (GLShader* shader : shaders_) shader->Orphan();
  for (GLVertexBuffer* buffer : buffers_) {
    const GLuint id = buffer->Id();
    gl::glDeleteBuffers(1, &id);
    buffer->Orphan();
  }
  for (GLVertexDeclaration* declaration : declarations_) {
    gl::glDeleteVertexArrays(1, &declaration->layout.vao);
    declaration->Orphan();
  }
  const GLuint fbos[] = {readFbo_, combinedFbo_, drawFbo_};
  gl::glDeleteFramebuffers(3, fbos);
  FixedFunctionShader_Destroy(&ff_);
  gl::glDeleteSamplers(kSamplerStages, samplers_);
  gl::glDeleteBuffers(1, &stream_);
  for (GLLayout& layout : layouts_) gl::glDeleteVertexArrays(1, &layout.vao);
  DestroyBackBuffer(&back_);
  // The context is released from the thread before it is deleted.
  SDL_GL_MakeCurrent(window_, nullptr);
  SDL_GL_DeleteContext(context_);
}

// Runs once, before any other use. The function pointers come first because all later steps call
// through them; then the limits are read, the shared objects made and the default states set, and
// finally Reset makes the back buffer. False leaves a message in error.
bool GLRenderDevice::Init(const DevicePresentParams& params, std::string* error) {
  const char* missing = nullptr;
  if (!GL_LoadFunctions(&missing)) {
    *error = std::string("OpenGL entry point missing: ") + (missing ? missing : "?");
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  // With SDL's offscreen driver there is no visible window, so Present skips the copy and the
  // swap.
  headless_ = driver && std::strcmp(driver, "offscreen") == 0;

  GLint value = 0;
  caps_.rasterCaps = DeviceCaps::kRasterFogTable | DeviceCaps::kRasterFogVertex;
  caps_.vertexShaderVersion = 0xFFFE0300;
  caps_.pixelShaderVersion = 0xFFFF0300;
  gl::glGetIntegerv(GL_MAX_DRAW_BUFFERS, &value);
  caps_.simultaneousRenderTargets = std::max(1, int(value));
  gl::glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
  caps_.maxTextureWidth = caps_.maxTextureHeight = value;
  gl::glGetIntegerv(GL_MAX_SAMPLES, &value);
  caps_.maxSamples = value;
  // SetViewport measures its widened viewport against these two limits.
  gl::glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport_);
  GLint major = 0, minor = 0;
  gl::glGetIntegerv(GL_MAJOR_VERSION, &major);
  gl::glGetIntegerv(GL_MINOR_VERSION, &minor);
  // The version or extension is checked first because a driver may return a non-null address for a
  // function it does not support. Without it StretchRect falls back to blits.
  if (major > 4 || (major == 4 && minor >= 3) || SDL_GL_ExtensionSupported("GL_ARB_copy_image"))
    copyImage_ = reinterpret_cast<PFNGLCOPYIMAGESUBDATAPROC>(SDL_GL_GetProcAddress("glCopyImageSubData"));

  if (!FixedFunctionShader_Create(&ff_, error)) return false;
  for (GLLayout& layout : layouts_) gl::glGenVertexArrays(1, &layout.vao);
  // Attributes a layout lacks read these constants (context state, not array state).
  gl::glVertexAttrib3f(kAttribNormal, 0.0f, 0.0f, 0.0f);
  gl::glVertexAttrib2f(kAttribTexCoord0, 0.0f, 0.0f);
  // A game's layout without a colour draws in opaque white, as the original device's does.
  gl::glVertexAttrib4f(kAttribColour, 1.0f, 1.0f, 1.0f, 1.0f);
  // The core profile has no usable default vertex array, so one stays bound from the start.
  gl::glBindVertexArray(layouts_[0].vao);
  gl::glGenBuffers(1, &stream_);
  gl::glGenSamplers(kSamplerStages, samplers_);
  for (int stage = 0; stage < kSamplerStages; ++stage) {
    // Samplers override the textures' own filter and wrap settings, so these follow the stage,
    // whichever texture is bound to it.
    gl::glSamplerParameteri(samplers_[stage], GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl::glSamplerParameteri(samplers_[stage], GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl::glSamplerParameteri(samplers_[stage], GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl::glSamplerParameteri(samplers_[stage], GL_TEXTURE_WRAP_T, GL_REPEAT);
    gl::glBindSampler(GLuint(stage), samplers_[stage]);
  }

  gl::glUseProgram(ff_.program);
  // With depth clamping, geometry in front of the near plane or behind the far one is drawn with
  // its depth limited to the range instead of being cut off.
  gl::glEnable(GL_DEPTH_CLAMP);
  // Flat shading takes the colour of a primitive's first vertex; OpenGL's default is the last.
  // v_FlatColour in the fixed shader depends on it.
  gl::glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  gl::glFrontFace(GL_CCW);
  gl::glBlendEquation(GL_FUNC_ADD);
  gl::glBlendColor(1.0f, 1.0f, 1.0f, 1.0f);
  // Rows are packed without padding. With the default alignment of 4, a row of three 16-bit pixels
  // would be taken as 8 bytes instead of 6 and the image would come out slanted.
  gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
  gl::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

  // The device's own defaults, before the engine sends its states.
  auto set = [this](DeviceRenderState s, uint32_t v) { SetRenderState(s, v); };
  set(DeviceRenderState::DepthEnable, 0);
  set(DeviceRenderState::FillMode, 3);
  set(DeviceRenderState::ShadeMode, 2);
  set(DeviceRenderState::DepthWriteEnable, 1);
  set(DeviceRenderState::SourceBlend, 2);
  set(DeviceRenderState::DestinationBlend, 1);
  set(DeviceRenderState::CullMode, 3);
  set(DeviceRenderState::DepthFunc, 4);
  set(DeviceRenderState::AlphaFunc, 8);
  set(DeviceRenderState::AlphaBlendEnable, 0);
  set(DeviceRenderState::ColourWriteEnable, 15);
  set(DeviceRenderState::StencilFail, 1);
  set(DeviceRenderState::StencilDepthFail, 1);
  set(DeviceRenderState::StencilPass, 1);
  set(DeviceRenderState::StencilFunc, 8);
  set(DeviceRenderState::StencilMask, 0xFFFFFFFF);
  set(DeviceRenderState::StencilWriteMask, 0xFFFFFFFF);
  set(DeviceRenderState::StencilEnable, 0);
  set(DeviceRenderState::FogEnd, 0x3F800000);

  // Reset also sets the viewport and clears, so it has to come after the states above.
  if (!Reset(params)) {
    *error = "the back buffer could not be made";
    return false;
  }
  return true;
}

// Makes the device usable again, with an empty set of targets, a full viewport and a cleared back
// buffer. Textures, buffers, shaders and render states are kept. When the back buffer cannot be
// made the device stays as lost as it was.
bool GLRenderDevice::Reset(const DevicePresentParams& params) {
  // A minimised or empty window still gets a buffer of at least 1 by 1, as OpenGL needs a non-zero
  // size for a complete framebuffer.
  const int width = std::max(1, params.width), height = std::max(1, params.height);
  // An unsupported count, 1 included, quietly becomes no multisampling.
  const int samples = MultisampleSupported(params.multisample) ? params.multisample : 0;
  SDL_GL_SetSwapInterval(params.vsync ? 1 : 0);
  // The buffer is rebuilt only when its size or sample count changes, or when there is none; a
  // reset that only changes vsync keeps it.
  if (back_.fbo == 0 || back_.width != width || back_.height != height || back_.samples != samples) {
    DestroyBackBuffer(&back_);
    if (!CreateBackBuffer(&back_, width, height, samples)) {
      DestroyBackBuffer(&back_);
      return false;
    }
  }
  // Must come before the viewport and the clear, since both look at slot 0 to decide what they
  // work on.
  for (DeviceTexture*& target : targets_) target = nullptr;
  gl::glBindFramebuffer(GL_FRAMEBUFFER, back_.fbo);
  SetViewport(DeviceViewport{0, 0, width, height, 0.0f, 1.0f});
  // A reset back buffer starts black, whatever it held before.
  Clear(kClearTarget | kClearDepth | kClearStencil, 0xFF000000u, 1.0f, 0);
  lost_ = false;
  return true;
}

// Any held clear must have been carried out by the caller. Without multisampling the drawing
// framebuffer is returned as it is and nothing is copied.
GLuint GLRenderDevice::ResolvedBackBuffer() {
  if (back_.samples == 0) return back_.fbo;
  gl::glBindFramebuffer(GL_READ_FRAMEBUFFER, back_.fbo);
  gl::glBindFramebuffer(GL_DRAW_FRAMEBUFFER, back_.resolveFbo);
  gl::glBlitFramebuffer(0, 0, back_.width, back_.height, 0, 0, back_.width, back_.height, GL_COLOR_BUFFER_BIT,
                        GL_NEAREST);
  // The copy changed both bindings; drawing must find its own framebuffer again.
  BindDrawFramebuffer();
  return back_.resolveFbo;
}

// Shows the back buffer, whatever target is set, and puts the draw framebuffer back afterwards. A
// lost device returns false before the count goes up, so PresentCount holds only presents that
// were carried out.
bool GLRenderDevice::Present() {
  if (lost_) return false;
  ++presents_;
  // A frame may consist of a clear alone, which is still only a note at this point.
  ApplyPendingClear(nullptr);
  if (headless_) {
    gl::glFlush();
    return true;
  }
  // The window's framebuffer has its bottom row first: the blit turns the image over.
  const GLuint source = ResolvedBackBuffer();
  // The drawable size is asked for each time because a window may be resized, and on high-density
  // screens it differs from the window size.
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  gl::glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
  gl::glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  gl::glDisable(GL_SCISSOR_TEST);
  // The destination runs from h down to 0, which does the turning, and the linear filter covers a
  // window of another size than the back buffer.
  gl::glBlitFramebuffer(0, 0, back_.width, back_.height, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  SDL_GL_SwapWindow(window_);
  BindDrawFramebuffer();
  return true;
}

// OpenGL takes both factors in one call, so a change to either state sends the pair again.
void GLRenderDevice::ApplyBlend() {
  const uint32_t source = states_[size_t(DeviceRenderState::SourceBlend)];
  uint32_t destination = states_[size_t(DeviceRenderState::DestinationBlend)];
  // A "both" source factor overrides the destination factor.
  if (source == uint32_t(BlendFactor::BothSourceAlpha) || source == uint32_t(BlendFactor::BothInvSourceAlpha))
    destination = source;
  gl::glBlendFunc(GLBlendFactor(source, false), GLBlendFactor(destination, true));
}

// The function, reference and mask share one GL call and the three operations another, so a change
// to one state sends both groups from the table.
void GLRenderDevice::ApplyStencil() {
  auto s = [this](DeviceRenderState st) { return states_[size_t(st)]; };
  gl::glStencilFunc(GLCompare(s(DeviceRenderState::StencilFunc)), GLint(s(DeviceRenderState::StencilRef)),
                    s(DeviceRenderState::StencilMask));
  gl::glStencilOp(GLStencilOp(s(DeviceRenderState::StencilFail)), GLStencilOp(s(DeviceRenderState::StencilDepthFail)),
                  GLStencilOp(s(DeviceRenderState::StencilPass)));
}

// Bits 1, 2, 4 and 8 stand for red, green, blue and alpha. ClearRect calls this to bring the mask
// back after it has opened all channels.
void GLRenderDevice::ApplyColourMask() {
  const uint32_t m = states_[size_t(DeviceRenderState::ColourWriteEnable)];
  gl::glColorMask(m & 1 ? GL_TRUE : GL_FALSE, m & 2 ? GL_TRUE : GL_FALSE, m & 4 ? GL_TRUE : GL_FALSE,
                  m & 8 ? GL_TRUE : GL_FALSE);
}

// The clip fix-up flips y, which keeps the original winding in window coordinates: a triangle
// clockwise on the y-down screen has a positive area there, which OpenGL calls counter-clockwise.
void GLRenderDevice::ApplyCull() {
  // Modes 2 and 3 drop clockwise and counter-clockwise triangles; clockwise on the screen is front
  // for OpenGL here, hence GL_FRONT for 2. Other values draw both sides.
  const uint32_t mode = states_[size_t(DeviceRenderState::CullMode)];
  if (mode == 2 || mode == 3) {
    gl::glEnable(GL_CULL_FACE);
    gl::glCullFace(mode == 2 ? GL_FRONT : GL_BACK);
  } else {
    gl::glDisable(GL_CULL_FACE);
  }
}

// Records the value first, since the Apply functions read the table and not the argument. States
// with a GL counterpart take effect at once, while alpha test, fog, lighting and shading exist
// only as shader uniforms and wait for the next draw.
void GLRenderDevice::SetRenderState(DeviceRenderState state, uint32_t value) {
  if (state >= DeviceRenderState::Count) return;
  states_[size_t(state)] = value;
  auto toggle = [](GLenum cap, uint32_t on) { on ? gl::glEnable(cap) : gl::glDisable(cap); };
  switch (state) {
    case DeviceRenderState::DepthEnable: toggle(GL_DEPTH_TEST, value); break;
    case DeviceRenderState::FillMode:
      // 1 draws corner points, 2 outlines, and anything else filled triangles.
      gl::glPolygonMode(GL_FRONT_AND_BACK, value == 1 ? GL_POINT : value == 2 ? GL_LINE : GL_FILL);
      break;
    case DeviceRenderState::DepthWriteEnable: gl::glDepthMask(value ? GL_TRUE : GL_FALSE); break;
    case DeviceRenderState::SourceBlend:
    case DeviceRenderState::DestinationBlend: ApplyBlend(); break;
    case DeviceRenderState::CullMode: ApplyCull(); break;
    case DeviceRenderState::DepthFunc: gl::glDepthFunc(GLCompare(value)); break;
    case DeviceRenderState::AlphaBlendEnable: toggle(GL_BLEND, value); break;
    case DeviceRenderState::ColourWriteEnable: ApplyColourMask(); break;
    case DeviceRenderState::StencilEnable: toggle(GL_STENCIL_TEST, value); break;
    case DeviceRenderState::StencilFail:
    case DeviceRenderState::StencilDepthFail:
    case DeviceRenderState::StencilPass:
    case DeviceRenderState::StencilFunc:
    case DeviceRenderState::StencilRef:
    case DeviceRenderState::StencilMask: ApplyStencil(); break;
    case DeviceRenderState::StencilWriteMask: gl::glStencilMask(value); break;
    default: uniformsDirty_ = true; break;  // the rest are uniforms of the fixed-function shader
  }
}

// Changes the stage's sampler object, so the setting holds for textures bound there later. Unknown
// filters become linear and unknown address modes repeat; a stage out of range is ignored.
void GLRenderDevice::SetSamplerState(int stage, SamplerKind kind, uint32_t value) {
  if (stage < 0 || stage >= kSamplerStages) return;
  const GLuint sampler = samplers_[stage];
  switch (kind) {
    case SamplerKind::MagFilter:
      gl::glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, value == kFilterPoint ? GL_NEAREST : GL_LINEAR);
      break;
    case SamplerKind::MinFilter:
      gl::glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, value == kFilterPoint ? GL_NEAREST : GL_LINEAR);
      break;
    case SamplerKind::AddressU:
      gl::glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, value == kAddressClamp ? GL_CLAMP_TO_EDGE : GL_REPEAT);
      break;
    case SamplerKind::AddressV:
      gl::glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, value == kAddressClamp ? GL_CLAMP_TO_EDGE : GL_REPEAT);
      break;
  }
}

// Stored until a draw. The projection is also read by UploadShaderUniforms, which takes its fog
// values from it.
void GLRenderDevice::SetTransform(TransformKind kind, const Matrix& matrix) {
  switch (kind) {
    case TransformKind::View: view_ = matrix; break;
    case TransformKind::Projection: projection_ = matrix; break;
    case TransformKind::World: world_ = matrix; break;
  }
  uniformsDirty_ = true;
}

// A viewport over the whole target is handed to OpenGL as wide and high as the driver allows
// (a power of two times the target) about the same centre, with the shaders scaling x and y down
// by that power: a vertex off the target is then still inside the clip volume, so a driver that
// clips in software (a rasterizer on the processor sends every triangle with a corner outside the
// viewport through its clipper, which costs it a pass over the whole draw) draws it as it stands,
// and the target's edges cut the triangle as they would have. A power of two scales exactly, and
// the wider viewport's centre and half size are the old centre and the old half size times the
// same power, so every vertex lands on the same window position to the last bit. A viewport inside
// its target keeps its own bounds: the viewport is what keeps its drawing inside.
void GLRenderDevice::SetViewport(const DeviceViewport& viewport) {
  // Compared with the size of slot 0's target, so SetRenderTarget and Reset change the slot before
  // they call this.
  viewport_ = viewport;
  auto* first = static_cast<GLTexture*>(targets_[0]);
  const int w = first ? first->Width() : back_.width, h = first ? first->Height() : back_.height;
  // Starts from 1 each time. Odd sizes stay there, because half of the size has to be a whole
  // number for the centre to stay put.
  guard_ = 1;
  if (viewport.x == 0 && viewport.y == 0 && viewport.width == w && viewport.height == h && w % 2 == 0 && h % 2 == 0)
    while (guard_ < kMaxGuard && int64_t(w) * guard_ * 2 <= maxViewport_[0] && int64_t(h) * guard_ * 2 <= maxViewport_[1])
      guard_ *= 2;
  // For 1280 by 720 and a limit of 16384, the factor stops at 8, since 16 would need 20480. The
  // viewport is then 10240 by 5760 from (-4480, -2520), whose centre is still (640, 360).
  if (guard_ > 1)
    gl::glViewport(-(guard_ - 1) * (w / 2), -(guard_ - 1) * (h / 2), w * guard_, h * guard_);
  else
    gl::glViewport(viewport.x, viewport.y, viewport.width, viewport.height);
  gl::glDepthRange(viewport.minZ, viewport.maxZ);
  uniformsDirty_ = true;
}

// An index out of range is ignored. Setting a light does not switch it on; LightEnable does that.
void GLRenderDevice::SetLight(int index, const DeviceLight& light) {
  if (index < 0 || index >= kDeviceLights) return;
  lights_[index] = light;
  uniformsDirty_ = true;
}

void GLRenderDevice::LightEnable(int index, bool on) {
  if (index < 0 || index >= kDeviceLights) return;
  lightOn_[index] = on;
  uniformsDirty_ = true;
}

// Sends the whole state of the fixed-function shader in one go. glUniform writes to the program in
// use, so DrawArrays binds ff_.program before it calls this.
void GLRenderDevice::UploadUniforms() {
  // A run of draws without a state change in between uploads nothing. The flag outlives draws made
  // with a game's shader, so changes made meanwhile reach the fixed shader at its next use.
  if (!uniformsDirty_) return;
  uniformsDirty_ = false;
  const FixedFunctionShader& f = ff_;
  auto s = [this](DeviceRenderState st) { return states_[size_t(st)]; };
  gl::glUniformMatrix4fv(f.world, 1, GL_FALSE, &world_.m[0][0]);
  gl::glUniformMatrix4fv(f.view, 1, GL_FALSE, &view_.m[0][0]);
  gl::glUniformMatrix4fv(f.projection, 1, GL_FALSE, &projection_.m[0][0]);
  UploadViewportSize(f.viewportSize);
  gl::glUniform1i(f.flat, s(DeviceRenderState::ShadeMode) == 1);
  gl::glUniform1i(f.textured, bound_[0] != nullptr);
  gl::glUniform1i(f.combine, combine_ == TextureCombine::SelectTexture ? 1 : 0);
  gl::glUniform1i(f.texture, 0);
  gl::glUniform1i(f.alphaTest, s(DeviceRenderState::AlphaTestEnable) != 0);
  gl::glUniform1i(f.alphaFunc, GLint(s(DeviceRenderState::AlphaFunc)));
  // Only the low byte counts, matching the 0..255 scale the fragment shader rounds alpha to.
  gl::glUniform1f(f.alphaRef, float(s(DeviceRenderState::AlphaRef) & 0xFF));

  // Per-pixel (table) fog wins over vertex fog, as on the original device.
  int fogMode = 0;
  if (s(DeviceRenderState::FogEnable)) {
    if (s(DeviceRenderState::FogTableMode) != 0)
      fogMode = 1;
    else if (s(DeviceRenderState::FogVertexMode) != 0)
      fogMode = 2;
  }
  gl::glUniform1i(f.fogMode, fogMode);
  gl::glUniform1i(f.rangeFog, s(DeviceRenderState::RangeFogEnable) != 0);
  // A projection whose fourth column is (0, 0, 1, 0) gives eye depth in w: fog follows it.
  gl::glUniform1i(f.wFog, projection_.m[2][3] == 1.0f && projection_.m[3][3] == 0.0f);
  gl::glUniform1f(f.fogStart, FloatBits(s(DeviceRenderState::FogStart)));
  gl::glUniform1f(f.fogEnd, FloatBits(s(DeviceRenderState::FogEnd)));
  float colour[4];
  ArgbToFloats(s(DeviceRenderState::FogColour), colour);
  gl::glUniform4fv(f.fogColour, 1, colour);

  gl::glUniform1i(f.lighting, s(DeviceRenderState::Lighting) != 0);
  ArgbToFloats(s(DeviceRenderState::Ambient), colour);
  gl::glUniform4fv(f.ambient, 1, colour);
  // OpenGL wants one tightly packed array per uniform, while the lights are stored as structs, so
  // each field is gathered into an array of its own.
  GLint enabled[kDeviceLights], kinds[kDeviceLights];
  float diffuse[kDeviceLights][4], position[kDeviceLights][3], direction[kDeviceLights][3], range[kDeviceLights],
      attenuation[kDeviceLights][3];
  for (int i = 0; i < kDeviceLights; ++i) {
    const DeviceLight& l = lights_[i];
    enabled[i] = lightOn_[i];
    kinds[i] = l.kind;
    std::copy(l.diffuse.begin(), l.diffuse.end(), diffuse[i]);
    std::copy(l.position.begin(), l.position.end(), position[i]);
    std::copy(l.direction.begin(), l.direction.end(), direction[i]);
    range[i] = l.range;
    // The shader divides by a0 + a1 d + a2 d². With 1, 0.1 and 0.01 at distance 10 that is 1 + 1 +
    // 1, so a third of the light arrives.
    attenuation[i][0] = l.attenuation0;
    attenuation[i][1] = l.attenuation1;
    attenuation[i][2] = l.attenuation2;
  }
  gl::glUniform1iv(f.lightEnabled, kDeviceLights, enabled);
  gl::glUniform1iv(f.lightKind, kDeviceLights, kinds);
  gl::glUniform4fv(f.lightDiffuse, kDeviceLights, &diffuse[0][0]);
  gl::glUniform3fv(f.lightPosition, kDeviceLights, &position[0][0]);
  gl::glUniform3fv(f.lightDirection, kDeviceLights, &direction[0][0]);
  gl::glUniform1fv(f.lightRange, kDeviceLights, range);
  gl::glUniform3fv(f.lightAttenuation, kDeviceLights, &attenuation[0][0]);
}

// Clears what the viewport covers, putting off as much as it can. Depth and stencil values for a
// buffer not made yet are noted in DepthStencil, and a colour-only clear of a whole single-sample
// target is noted in PendingClear. What remains goes to ClearRect. So clearing all three on a
// fresh back buffer without multisampling does no GL work until something draws or reads.
void GLRenderDevice::Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) {
  auto* first = static_cast<GLTexture*>(targets_[0]);
  DepthStencil& depth = first ? first->Target().depth : back_.depth;
  const uint32_t depthFlags = flags & (kClearDepth | kClearStencil);
  if (depthFlags && !depth.renderbuffer) {
    const int w = first ? first->Width() : back_.width, h = first ? first->Height() : back_.height;
    // Noting a clear is right only when it covers the whole buffer, as the note holds values but
    // no rectangle.
    const bool whole = viewport_.x <= 0 && viewport_.y <= 0 && viewport_.x + viewport_.width >= w &&
                       viewport_.y + viewport_.height >= h;
    if (whole) {
      // The buffer is not there yet: it will start with these values.
      if (flags & kClearDepth) depth.z = z;
      if (flags & kClearStencil) depth.stencil = stencil;
      depth.pending |= depthFlags;
      flags &= ~depthFlags;
    } else {
      // A partial clear needs real storage. Making the buffer first carries out earlier noted
      // clears over its full area, and the partial one then goes on top.
      MakeDepthStencil();
    }
  }
  GLbitfield mask = 0;
  if (flags & kClearTarget) mask |= GL_COLOR_BUFFER_BIT;
  if (flags & kClearDepth) mask |= GL_DEPTH_BUFFER_BIT;
  if (flags & kClearStencil) mask |= GL_STENCIL_BUFFER_BIT;
  // Everything asked for has been noted, or no known flag was set.
  if (!mask) return;
  const int w = first ? first->Width() : back_.width, h = first ? first->Height() : back_.height;
  const bool whole = viewport_.x <= 0 && viewport_.y <= 0 && viewport_.x + viewport_.width >= w &&
                     viewport_.y + viewport_.height >= h;
  bool more = false;
  // With several slots a clear fills all of them at once, and a note on slot 0's target would miss
  // the rest.
  for (int slot = 1; slot < kMaxRenderTargets; ++slot) more = more || targets_[slot];
  PendingClear* pending = more ? nullptr : PendingOf(first);
  if (pending && whole && mask == GL_COLOR_BUFFER_BIT) {
    *pending = PendingClear{true, argb};  // a later whole clear replaces an earlier one
    return;
  }
  if (pending && whole && (mask & GL_COLOR_BUFFER_BIT))
    pending->waiting = false;  // cleared over at once
  else
    ApplyPendingClearsOfDraw();
  // The clear covers the viewport.
  ClearRect(mask, argb, z, stencil, viewport_);
}

// Null means this target may not hold a clear: it is multisampled or not a render target. The
// callers then clear at once or have nothing to carry out.
PendingClear* GLRenderDevice::PendingOf(GLTexture* target) {
  if (!target) return back_.samples == 0 ? &back_.clear : nullptr;
  return target->IsTarget() && target->Target().samples == 0 ? &target->Target().clear : nullptr;
}

// Does nothing when no clear is waiting, so it may be called before any access. It must come
// before the pixels are read or partly overwritten; run later, it would wipe out what was written.
void GLRenderDevice::ApplyPendingClear(GLTexture* target) {
  PendingClear* pending = PendingOf(target);
  if (!pending || !pending->waiting) return;
  pending->waiting = false;
  const GLuint fbo = target ? target->Target().fbo : back_.fbo;
  // When the target is the one being drawn into, its framebuffer is already bound and no switch is
  // needed. Otherwise the clear goes through the target's own framebuffer and the draw framebuffer
  // is bound again. With several slots that is the combined one, so the switch happens there too.
  const GLuint drawn = DrawFramebuffer();
  if (fbo != drawn) gl::glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  const int w = target ? target->Width() : back_.width, h = target ? target->Height() : back_.height;
  ClearRect(GL_COLOR_BUFFER_BIT, pending->argb, 1.0f, 0, DeviceViewport{0, 0, w, h, 0.0f, 1.0f});
  if (fbo != drawn) gl::glBindFramebuffer(GL_FRAMEBUFFER, drawn);
}

// Textures bound to any stage are included, whether or not the coming draw samples them; leaving
// one out could show the pixels from before its clear.
void GLRenderDevice::ApplyPendingClearsOfDraw() {
  if (!targets_[0]) ApplyPendingClear(nullptr);
  for (DeviceTexture* target : targets_)
    if (target) ApplyPendingClear(static_cast<GLTexture*>(target));
  for (DeviceTexture* texture : bound_)
    if (texture) ApplyPendingClear(static_cast<GLTexture*>(texture));
}

// Works on the framebuffer bound at the moment. glClear obeys the scissor and the write masks but
// not the viewport, so the rectangle is set as a scissor and the masks are opened.
void GLRenderDevice::ClearRect(GLbitfield mask, uint32_t argb, float z, uint32_t stencil, const DeviceViewport& area) {
  gl::glEnable(GL_SCISSOR_TEST);
  gl::glScissor(area.x, area.y, area.width, area.height);
  // With colour or depth writes switched off by the engine, a clear would otherwise leave those
  // values untouched.
  gl::glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl::glDepthMask(GL_TRUE);
  gl::glStencilMask(0xFF);
  float c[4];
  ArgbToFloats(argb, c);
  gl::glClearColor(c[0], c[1], c[2], c[3]);
  gl::glClearDepth(z);
  gl::glClearStencil(GLint(stencil & 0xFF));
  gl::glClear(mask);
  // The scissor is off outside this function, which draws and blits rely on. The masks come back
  // from states_, so it has to hold the engine's latest values.
  gl::glDisable(GL_SCISSOR_TEST);
  ApplyColourMask();
  gl::glDepthMask(states_[size_t(DeviceRenderState::DepthWriteEnable)] ? GL_TRUE : GL_FALSE);
  gl::glStencilMask(states_[size_t(DeviceRenderState::StencilWriteMask)]);
}

// Points the declaration's vertex array at the given buffer. The element offsets are relative to
// base, and the array remembers its pointers, so repeated draws from one place only bind it.
void GLRenderDevice::UseDeclaration(GLVertexDeclaration* declaration, GLuint buffer, intptr_t base, int stride) {
  GLLayout& layout = declaration->layout;
  gl::glBindVertexArray(layout.vao);
  if (layout.buffer == buffer && layout.base == base && declaration->stride == stride) return;
  layout.buffer = buffer;
  layout.base = base;
  declaration->stride = stride;
  // glVertexAttribPointer records whichever buffer is bound to GL_ARRAY_BUFFER at the time of the
  // call, so this bind has to come first.
  gl::glBindBuffer(GL_ARRAY_BUFFER, buffer);
  for (const DeviceVertexElement& e : declaration->elements) {
    const auto at = reinterpret_cast<const void*>(size_t(base) + size_t(e.offset));
    const auto location = GLuint(e.location);
    gl::glEnableVertexAttribArray(location);
    switch (e.type) {
      // Packed colours lie in memory as blue, green, red, alpha; GL_BGRA swaps them back and the
      // normalised flag maps 0..255 to 0..1.
      case VertexElementType::Colour:
        gl::glVertexAttribPointer(location, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, at);
        break;
      // Unlike a colour, these four bytes keep their order and arrive in the shader as whole
      // numbers from 0 to 255.
      case VertexElementType::UByte4:
        gl::glVertexAttribPointer(location, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride, at);
        break;
      // The value of the remaining types is also their number of floats, so it serves directly as
      // the component count.
      default:
        gl::glVertexAttribPointer(location, GLint(e.type), GL_FLOAT, GL_FALSE, stride, at);
        break;
    }
  }
}

// Callers have checked the format with Drawable, so a declaration is set when the code is 0 and
// LayoutIndex is not negative otherwise. The vertex array stays bound for the glDrawArrays that
// follows.
void GLRenderDevice::UseLayout(uint32_t fvf, GLuint buffer, intptr_t base, int stride) {
  if (fvf == 0) {
    UseDeclaration(declaration_, buffer, base, stride);
    return;
  }
  GLLayout& layout = layouts_[LayoutIndex(fvf)];
  gl::glBindVertexArray(layout.vao);
  // The streaming buffer keeps its name and base 0 when refilled, so one immediate draw after
  // another in the same format passes through here without new pointers.
  if (layout.buffer == buffer && layout.base == base) return;
  layout.buffer = buffer;
  layout.base = base;
  const bool hasNormal = fvf == kFVF_PositionNormalColourUV;
  const bool hasUV = fvf == kFVF_PositionColourUV || hasNormal;
  gl::glBindBuffer(GL_ARRAY_BUFFER, buffer);
  auto at = [base](size_t offset) { return reinterpret_cast<const void*>(size_t(base) + offset); };
  gl::glEnableVertexAttribArray(kAttribPosition);
  gl::glVertexAttribPointer(kAttribPosition, 3, GL_FLOAT, GL_FALSE, stride, at(0));
  // Position takes 12 bytes and a normal 12 more, so colour starts at 12 or 24, and the texture
  // coordinates follow its 4 bytes at 16 or 28.
  const size_t colourOffset = hasNormal ? 24 : 12;
  gl::glEnableVertexAttribArray(kAttribColour);
  gl::glVertexAttribPointer(kAttribColour, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(colourOffset));
  if (hasNormal) {
    gl::glEnableVertexAttribArray(kAttribNormal);
    gl::glVertexAttribPointer(kAttribNormal, 3, GL_FLOAT, GL_FALSE, stride, at(12));
  }
  if (hasUV) {
    gl::glEnableVertexAttribArray(kAttribTexCoord0);
    gl::glVertexAttribPointer(kAttribTexCoord0, 2, GL_FLOAT, GL_FALSE, stride, at(colourOffset + 4));
  }
}

// Called before a draw that tests depth or stencil and before a partial clear of them. It returns
// at once when the buffer exists, so it costs nothing after the first time.
void GLRenderDevice::MakeDepthStencil() {
  auto* first = static_cast<GLTexture*>(targets_[0]);
  DepthStencil& depth = first ? first->Target().depth : back_.depth;
  if (depth.renderbuffer) return;
  const int w = first ? first->Width() : back_.width, h = first ? first->Height() : back_.height;
  // All attachments of a framebuffer must have the same number of samples, so the depth buffer
  // copies the colour's count.
  const int samples = first ? first->Target().samples : back_.samples;
  gl::glGenRenderbuffers(1, &depth.renderbuffer);
  gl::glBindRenderbuffer(GL_RENDERBUFFER, depth.renderbuffer);
  gl::glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, w, h);
  // Attached to the target's own framebuffer, where it stays for later use as a single target.
  gl::glBindFramebuffer(GL_FRAMEBUFFER, first ? first->Target().fbo : back_.fbo);
  gl::glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth.renderbuffer);
  BindDrawFramebuffer();  // a framebuffer of several slots takes slot 0's new buffer too
  GLbitfield mask = 0;
  if (depth.pending & kClearDepth) mask |= GL_DEPTH_BUFFER_BIT;
  if (depth.pending & kClearStencil) mask |= GL_STENCIL_BUFFER_BIT;
  // Reset before the clear, since the new buffer now holds real values. A part nobody cleared
  // starts undefined.
  depth.pending = 0;
  if (mask) ClearRect(mask, 0, depth.z, depth.stencil, DeviceViewport{0, 0, w, h, 0.0f, 1.0f});
}

// The common end of both draw calls; UseLayout has to have bound the vertex array already. Held
// clears go first, because they would otherwise erase this draw or leave its textures stale.
void GLRenderDevice::DrawArrays(PrimitiveType type, int first, int count) {
  ApplyPendingClearsOfDraw();
  // Only a draw that tests depth or stencil reads or writes them.
  if (states_[size_t(DeviceRenderState::DepthEnable)] || states_[size_t(DeviceRenderState::StencilEnable)])
    MakeDepthStencil();
  // An orphaned shader has program 0 and falls back to the fixed pipeline.
  if (shader_ && shader_->Program()) {
    gl::glUseProgram(shader_->Program());
    UploadShaderUniforms(shader_);
  } else {
    gl::glUseProgram(ff_.program);
    UploadUniforms();
  }
  gl::glDrawArrays(GLPrimitive(type), first, count);
}

// Sends the engine's viewport size, not the widened one: the half-pixel offset in ClipFixup is
// worked out at this size and then scaled with the position. Sizes below 1 are raised to 1 because
// the shader divides by them.
void GLRenderDevice::UploadViewportSize(GLint location) {
  const float scale = 1.0f / float(guard_);
  gl::glUniform4f(location, float(std::max(1, viewport_.width)), float(std::max(1, viewport_.height)), scale, scale);
}

// Every value is sent at every draw, without a dirty flag: each program keeps its own uniforms,
// and states may have changed while another program was in use. The program must be bound before
// the call.
void GLRenderDevice::UploadShaderUniforms(GLShader* s) {
  auto state = [this](DeviceRenderState st) { return states_[size_t(st)]; };
  UploadViewportSize(s->viewportSize);
  gl::glUniform1i(s->alphaTest, state(DeviceRenderState::AlphaTestEnable) != 0);
  gl::glUniform1i(s->alphaFunc, GLint(state(DeviceRenderState::AlphaFunc)));
  gl::glUniform1f(s->alphaRef, float(state(DeviceRenderState::AlphaRef) & 0xFF));
  // Here table and vertex fog are one and the same switch, unlike the fixed shader, which tells
  // them apart.
  const bool fog = state(DeviceRenderState::FogEnable) &&
                   (state(DeviceRenderState::FogTableMode) != 0 || state(DeviceRenderState::FogVertexMode) != 0);
  gl::glUniform1i(s->fogMode, fog ? 1 : 0);
  gl::glUniform1i(s->wFog, projection_.m[2][3] == 1.0f && projection_.m[3][3] == 0.0f);
  // A projection with 0 in this place sends 1 instead.
  const float scale = projection_.m[2][2] != 0.0f ? projection_.m[2][2] : 1.0f;
  gl::glUniform2f(s->fogZ, scale, projection_.m[3][2]);
  gl::glUniform1f(s->fogStart, FloatBits(state(DeviceRenderState::FogStart)));
  gl::glUniform1f(s->fogEnd, FloatBits(state(DeviceRenderState::FogEnd)));
  float colour[4];
  ArgbToFloats(state(DeviceRenderState::FogColour), colour);
  gl::glUniform4fv(s->fogColour, 1, colour);
}

// Builds a program from a game's vertex and fragment text after ShaderSource has adapted both, and
// reads its uniforms. On failure it returns null, with the stage (0 vertex, 1 fragment) and the
// log in error when one is given.
std::unique_ptr<DeviceShader> GLRenderDevice::CreateShader(const char* vertex, const char* fragment,
                                                           DeviceShaderError* error) {
  DeviceShaderError failure;
  const std::string vertexText = ShaderSource_Vertex(vertex);
  const std::string fragmentText = ShaderSource_Fragment(fragment);
  // A log is a refusal even when the stage compiled: the compiler's warnings are kept as the
  // shader's error text.
  auto compile = [&](GLenum stage, const std::string& text, int stageNumber) -> GLuint {
    const GLuint object = gl::glCreateShader(stage);
    const char* source = text.c_str();
    gl::glShaderSource(object, 1, &source, nullptr);
    gl::glCompileShader(object);
    GLint ok = GL_FALSE, length = 0;
    gl::glGetShaderiv(object, GL_COMPILE_STATUS, &ok);
    gl::glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    std::string log;
    // The reported length counts the terminator, so an empty log may show as 1 and must not count
    // as a refusal.
    if (length > 1) {
      std::vector<char> buffer(size_t(length) + 1, '\0');
      gl::glGetShaderInfoLog(object, length, nullptr, buffer.data());
      log = buffer.data();
    }
    if (ok != GL_TRUE || !log.empty()) {
      failure.stage = stageNumber;
      failure.log = log.empty() ? std::string("compilation failed") : log;
      gl::glDeleteShader(object);
      return 0;
    }
    return object;
  };
  const GLuint vs = compile(GL_VERTEX_SHADER, vertexText, 0);
  // The fragment stage is not tried when the vertex stage failed, so the error describes the first
  // problem met.
  GLuint fs = vs ? compile(GL_FRAGMENT_SHADER, fragmentText, 1) : 0;
  if (!vs || !fs) {
    if (vs) gl::glDeleteShader(vs);
    if (error) *error = failure;
    return nullptr;
  }
  std::string linkLog;
  // From here on both stages belong to GLShader_Link, so a failed link leaves nothing to delete.
  // It is reported under stage 1.
  const GLuint program = GLShader_Link(vs, fs, &linkLog);
  if (!program) {
    if (error) *error = DeviceShaderError{1, linkLog.empty() ? std::string("link failed") : linkLog};
    return nullptr;
  }
  auto shader = std::make_unique<GLShader>(this, program);
  ShaderSource_Reflect(program, &shader->uniforms, &shader->locations);
  auto at = [program](const char* name) { return gl::glGetUniformLocation(program, name); };
  shader->viewportSize = at("u_ViewportSize");
  shader->fogMode = at("dev_FogMode");
  shader->wFog = at("dev_WFog");
  shader->fogZ = at("dev_FogZ");
  shader->alphaTest = at("dev_AlphaTest");
  shader->alphaFunc = at("dev_AlphaFunc");
  shader->alphaRef = at("dev_AlphaRef");
  shader->fogStart = at("dev_FogStart");
  shader->fogEnd = at("dev_FogEnd");
  shader->fogColour = at("dev_FogColour");
  // Registered so that the device can orphan it; the caller holds the only owning pointer.
  shaders_.push_back(shader.get());
  gl::glUseProgram(ff_.program);
  return shader;
}

// Called from the shader's destructor, which deletes the program afterwards. Clearing shader_
// sends later draws to the fixed pipeline instead of through a dangling pointer.
void GLRenderDevice::ForgetShader(GLShader* shader) {
  if (shader_ == shader) shader_ = nullptr;
  shaders_.erase(std::remove(shaders_.begin(), shaders_.end(), shader), shaders_.end());
}

// Takes constants in the form of registers of four values each and sends the part the uniform can
// hold. An unknown index, a sampler, or fewer registers than one element needs are ignored. Values
// are converted to the uniform's own type, so integers may be given for a float uniform and the
// reverse.
template <typename T>
void GLRenderDevice::SetConstants(GLShader* shader, int uniform, const T* values, int registers) {
  if (!shader || !shader->Program() || uniform < 0 || size_t(uniform) >= shader->uniforms.size() || registers <= 0)
    return;
  const DeviceShaderUniform& u = shader->uniforms[size_t(uniform)];
  if (u.sampler) return;
  const GLint location = shader->locations[size_t(uniform)];
  // Whole elements only: 10 registers for an array of 4-row matrices fill 2 elements and leave the
  // last 2 registers unused. More registers than the array has room for are cut off.
  const int elements = std::min(u.elements, std::max(1, registers / u.rows));
  if (registers < u.rows) return;
  // Each element: rows registers, of which the first `columns` values count.
  std::vector<float> floats;
  std::vector<GLint> ints;
  for (int e = 0; e < elements; ++e)
    for (int r = 0; r < u.rows; ++r)
      for (int c = 0; c < u.columns; ++c) {
        // A register is always four values wide, while GL wants them packed. For 4-row elements,
        // element 1, row 2, column 1 is value (4 + 2) * 4 + 1 = 25; a 3 by 3 matrix takes three
        // values from each of three registers.
        const T v = values[(size_t(e) * size_t(u.rows) + size_t(r)) * 4 + size_t(c)];
        if (u.integer)
          ints.push_back(GLint(v));
        else
          floats.push_back(float(v));
      }
  // glUniform needs the program in use, so it is bound for the upload and the fixed shader's
  // program is put back at the end.
  gl::glUseProgram(shader->Program());
  if (u.integer) {
    switch (u.columns) {
      case 1: gl::glUniform1iv(location, elements, ints.data()); break;
      case 2: gl::glUniform2iv(location, elements, ints.data()); break;
      case 3: gl::glUniform3iv(location, elements, ints.data()); break;
      default: gl::glUniform4iv(location, elements, ints.data()); break;
    }
  } else if (u.rows == 1) {
    switch (u.columns) {
      case 1: gl::glUniform1fv(location, elements, floats.data()); break;
      case 2: gl::glUniform2fv(location, elements, floats.data()); break;
      case 3: gl::glUniform3fv(location, elements, floats.data()); break;
      default: gl::glUniform4fv(location, elements, floats.data()); break;
    }
  } else {
    // Values arrive row after row and go up untransposed, as the engine's own matrices do.
    switch (u.rows) {
      case 2: gl::glUniformMatrix2fv(location, elements, GL_FALSE, floats.data()); break;
      case 3: gl::glUniformMatrix3fv(location, elements, GL_FALSE, floats.data()); break;
      default: gl::glUniformMatrix4fv(location, elements, GL_FALSE, floats.data()); break;
    }
  }
  gl::glUseProgram(ff_.program);
}

void GLRenderDevice::SetShaderConstantsF(DeviceShader* shader, int uniform, const float* values, int registers) {
  SetConstants(static_cast<GLShader*>(shader), uniform, values, registers);
}

void GLRenderDevice::SetShaderConstantsI(DeviceShader* shader, int uniform, const int32_t* values, int registers) {
  SetConstants(static_cast<GLShader*>(shader), uniform, values, registers);
}

// Draws vertices straight from the caller's memory, which is copied into the streaming buffer
// before the call returns.
void GLRenderDevice::DrawPrimitiveUP(PrimitiveType type, int primitiveCount, const void* vertices, int stride,
                                     uint32_t fvf) {
  const int count = Device_VertexCount(type, primitiveCount);
  // Draws that cannot be carried out are dropped without a report: no primitives, no data, a lost
  // device, an unknown format code, or code 0 without a declaration.
  if (count <= 0 || !vertices || stride <= 0 || lost_ || !Drawable(fvf)) return;
  const GLsizeiptr size = GLsizeiptr(count) * stride;
  gl::glBindBuffer(GL_ARRAY_BUFFER, stream_);
  gl::glBufferData(GL_ARRAY_BUFFER, size, nullptr, GL_STREAM_DRAW);  // orphan the last draw's data
  gl::glBufferSubData(GL_ARRAY_BUFFER, 0, size, vertices);
  UseLayout(fvf, stream_, 0, stride);
  DrawArrays(type, 0, count);
}

// Makes uninitialised storage to be filled through LockVertexBuffer. The dynamic flag is a usage
// hint to the driver and also decides whether a Discard lock may throw the old contents away.
std::unique_ptr<DeviceVertexBuffer> GLRenderDevice::CreateVertexBuffer(int bytes, bool dynamic) {
  if (bytes <= 0) return nullptr;
  GLuint id = 0;
  gl::glGenBuffers(1, &id);
  gl::glBindBuffer(GL_ARRAY_BUFFER, id);
  gl::glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW);
  if (gl::glGetError() != GL_NO_ERROR) {
    gl::glDeleteBuffers(1, &id);
    return nullptr;
  }
  auto buffer = std::make_unique<GLVertexBuffer>(this, id, bytes, dynamic);
  buffers_.push_back(buffer.get());
  return buffer;
}

// The elements are copied, so the caller's array may go afterwards. An empty list is accepted, as
// is a null pointer with it.
std::unique_ptr<DeviceVertexDeclaration> GLRenderDevice::CreateVertexDeclaration(const DeviceVertexElement* elements,
                                                                                 int count) {
  if (count < 0 || (count > 0 && !elements)) return nullptr;
  // Two elements on one location would overwrite each other's pointer, so a repeated location
  // refuses the whole declaration, as does a negative offset or an unknown type.
  bool taken[kVertexAttributeLocations] = {};
  for (int i = 0; i < count; ++i) {
    const DeviceVertexElement& e = elements[i];
    const int type = int(e.type);
    if (e.location < 0 || e.location >= kVertexAttributeLocations || taken[e.location] || e.offset < 0 || type < 1 ||
        type > 6)
      return nullptr;
    taken[e.location] = true;
  }
  auto declaration =
      std::make_unique<GLVertexDeclaration>(this, std::vector<DeviceVertexElement>(elements, elements + count));
  // Only the vertex array is made here; its pointers are set at the first draw, when the buffer
  // and stride are known.
  gl::glGenVertexArrays(1, &declaration->layout.vao);
  declarations_.push_back(declaration.get());
  return declaration;
}

// Runs from the declaration's destructor. If it was the current one, draws with format code 0 stop
// until another is set.
void GLRenderDevice::ForgetDeclaration(GLVertexDeclaration* declaration) {
  declarations_.erase(std::remove(declarations_.begin(), declarations_.end(), declaration), declarations_.end());
  if (declaration_ == declaration) declaration_ = nullptr;
  SDL_GL_MakeCurrent(window_, context_);
  // Deleting the bound vertex array would leave none bound, and the core profile cannot set
  // attributes or draw without one.
  gl::glBindVertexArray(layouts_[0].vao);
  gl::glDeleteVertexArrays(1, &declaration->layout.vao);
}

// Besides dropping the pointer, this clears the name from every layout cache. OpenGL may give a
// deleted name to the next buffer, and a cache still holding it would skip setting the pointers
// and draw from storage that is gone.
void GLRenderDevice::ForgetBuffer(GLVertexBuffer* buffer) {
  buffers_.erase(std::remove(buffers_.begin(), buffers_.end(), buffer), buffers_.end());
  const GLuint id = buffer->Id();
  for (GLLayout& layout : layouts_)
    if (layout.buffer == id) layout.buffer = 0, layout.base = -1;
  for (GLVertexDeclaration* declaration : declarations_)
    if (declaration->layout.buffer == id) declaration->layout.buffer = 0, declaration->layout.base = -1;
  SDL_GL_MakeCurrent(window_, context_);
  gl::glDeleteBuffers(1, &id);
}

// Maps a range for writing and returns its address, valid until UnlockVertexBuffer. Discard gives
// up the old contents of the whole buffer, not just the range, so the driver need not wait for
// draws still using them; on a buffer that is not dynamic it acts as a plain lock. NoOverwrite
// also skips the wait, so the caller must not touch vertices that earlier draws still read.
void* GLRenderDevice::LockVertexBuffer(DeviceVertexBuffer* buffer, int offset, int bytes, LockMode mode) {
  auto* b = static_cast<GLVertexBuffer*>(buffer);
  // In a buffer of 1000 bytes a lock of 200 may start at 800 at the latest. Subtracting keeps a
  // large offset from overflowing.
  if (!b || b->mapped || offset < 0 || bytes <= 0 || offset > b->Size() - bytes) return nullptr;
  GLbitfield access = GL_MAP_WRITE_BIT;
  if (mode == LockMode::Discard && b->Dynamic())
    access |= GL_MAP_INVALIDATE_BUFFER_BIT;
  else if (mode == LockMode::NoOverwrite)
    access |= GL_MAP_UNSYNCHRONIZED_BIT;
  gl::glBindBuffer(GL_ARRAY_BUFFER, b->Id());
  void* memory = gl::glMapBufferRange(GL_ARRAY_BUFFER, offset, bytes, access);
  // A failed mapping leaves the buffer unlocked, so the caller may try again.
  b->mapped = memory != nullptr;
  return memory;
}

// False also when the driver reports that the contents were lost while mapped; the vertices then
// have to be written again.
bool GLRenderDevice::UnlockVertexBuffer(DeviceVertexBuffer* buffer) {
  auto* b = static_cast<GLVertexBuffer*>(buffer);
  if (!b || !b->mapped) return false;
  b->mapped = false;
  gl::glBindBuffer(GL_ARRAY_BUFFER, b->Id());
  return gl::glUnmapBuffer(GL_ARRAY_BUFFER) == GL_TRUE;
}

// Draws from a vertex buffer, starting offset bytes in. A locked buffer and the conditions that
// stop DrawPrimitiveUP drop the draw silently.
void GLRenderDevice::DrawPrimitive(PrimitiveType type, DeviceVertexBuffer* buffer, int offset, int stride,
                                   uint32_t fvf, int primitiveCount) {
  auto* b = static_cast<GLVertexBuffer*>(buffer);
  const int count = Device_VertexCount(type, primitiveCount);
  if (!b || b->mapped || count <= 0 || stride <= 0 || offset < 0 || lost_ || !Drawable(fvf)) return;
  // The whole run of vertices must lie inside the buffer; the sum is 64-bit so that a large count
  // cannot wrap round and pass.
  if (int64_t(offset) + int64_t(count) * stride > b->Size()) return;
  // Offsets on the stride keep the attribute pointers as they are and start the draw further in.
  if (offset % stride == 0) {
    UseLayout(fvf, b->Id(), 0, stride);
    // With stride 24 an offset of 240 becomes first vertex 10 on base 0. An offset of 100 is no
    // multiple of 24, so the other branch moves the base itself to 100.
    DrawArrays(type, offset / stride, count);
  } else {
    UseLayout(fvf, b->Id(), offset, stride);
    DrawArrays(type, 0, count);
  }
}

// Null pixels reserve the storage without filling it, which is how CreateRenderTarget calls it.
// Sizes beyond the driver's limit give null.
std::unique_ptr<DeviceTexture> GLRenderDevice::CreateTexture(int width, int height, TextureFormat format,
                                                             const void* pixels) {
  if (width <= 0 || height <= 0 || width > caps_.maxTextureWidth || height > caps_.maxTextureHeight) return nullptr;
  const GLTextureFormat f = GLFormatOf(format);
  GLuint id = 0;
  gl::glGenTextures(1, &id);
  // The scratch unit is left active afterwards; SetTexture selects its own unit each time, so
  // nothing depends on which one is active.
  gl::glActiveTexture(kScratchUnit);
  gl::glBindTexture(GL_TEXTURE_2D, id);
  gl::glTexImage2D(GL_TEXTURE_2D, 0, GLint(f.internal), width, height, 0, f.format, f.type, pixels);
  // Only level 0 is ever uploaded, and this tells OpenGL that there are no smaller levels to
  // expect.
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  if (f.singleChannel) {
    // One-channel textures read as (r, 1, 1, 1), as on the original device.
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ONE);
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
  }
  gl::glBindTexture(GL_TEXTURE_2D, 0);
  if (gl::glGetError() != GL_NO_ERROR) {
    gl::glDeleteTextures(1, &id);
    return nullptr;
  }
  auto texture = std::make_unique<GLTexture>(this, id, width, height, format);
  // Known to the device from here on, without being owned by it: the set is what the device's
  // destructor walks.
  textures_.insert(texture.get());
  return texture;
}

// Adds the framebuffers to a texture from CreateTexture. Single-sample targets are drawn straight
// into the texture; multisampled ones into a renderbuffer that ResolveRenderTarget copies to the
// texture. Depth formats are refused, and an unsupported sample count falls back to none.
std::unique_ptr<DeviceTexture> GLRenderDevice::CreateRenderTarget(int width, int height, TextureFormat format,
                                                                 int samples) {
  const GLTextureFormat f = GLFormatOf(format);
  if (f.depth) return nullptr;
  std::unique_ptr<DeviceTexture> texture = CreateTexture(width, height, format, nullptr);
  if (!texture) return nullptr;
  auto* t = static_cast<GLTexture*>(texture.get());
  GLTargetObjects& o = t->Target();
  o.samples = MultisampleSupported(samples) ? samples : 0;
  bool ok = true;
  if (o.samples > 0) {
    ok = MakeRenderbufferTarget(&o.fbo, &o.colour, width, height, o.samples);
    // Made even if the step before failed; the result is only reported at the end, after the draw
    // framebuffer has been bound again.
    gl::glGenFramebuffers(1, &o.textureFbo);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, o.textureFbo);
    gl::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->Id(), 0);
    ok = ok && gl::glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  } else {
    gl::glGenFramebuffers(1, &o.fbo);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, o.fbo);
    gl::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->Id(), 0);
    ok = gl::glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  BindDrawFramebuffer();
  if (!ok) return nullptr;  // the texture's destructor releases what was made
  return texture;
}

// With one target or none this only returns a name and binds nothing. With several it rebuilds the
// combined framebuffer and leaves it bound, so callers must not expect the old binding to survive
// the call.
GLuint GLRenderDevice::DrawFramebuffer() {
  auto* first = static_cast<GLTexture*>(targets_[0]);
  if (!first) return back_.fbo;
  bool more = false;
  for (int slot = 1; slot < kMaxRenderTargets; ++slot) more = more || targets_[slot];
  if (!more) return first->Target().fbo;
  // Several slots: one framebuffer with every slot's colour surface and slot 0's depth.
  if (!combinedFbo_) gl::glGenFramebuffers(1, &combinedFbo_);
  gl::glBindFramebuffer(GL_FRAMEBUFFER, combinedFbo_);
  GLenum buffers[kMaxRenderTargets];
  for (int slot = 0; slot < kMaxRenderTargets; ++slot) {
    auto* t = static_cast<GLTexture*>(targets_[slot]);
    const GLenum attachment = GL_COLOR_ATTACHMENT0 + GLenum(slot);
    buffers[slot] = t ? attachment : GL_NONE;
    // The framebuffer still carries the attachments of the last combination, and a slot may since
    // have emptied or changed between renderbuffer and texture, so each slot is detached before it
    // is filled.
    gl::glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, 0);
    gl::glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
    if (t && t->Target().colour)
      gl::glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, t->Target().colour);
    else if (t)
      gl::glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, t->Id(), 0);
  }
  // The name is 0 while slot 0 has no depth buffer yet, which detaches the one from an earlier
  // combination. MakeDepthStencil rebinds the draw framebuffer to bring a new one in here.
  gl::glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                               first->Target().depth.renderbuffer);
  // The draw buffers have to be listed, as a new framebuffer sends output to its first attachment
  // alone; empty slots are marked GL_NONE.
  gl::glDrawBuffers(kMaxRenderTargets, buffers);
  return combinedFbo_;
}

// Null in a slot empties it. Refused are slots beyond the driver's limit and textures not made as
// targets.
bool GLRenderDevice::SetRenderTarget(int slot, DeviceTexture* target) {
  if (slot < 0 || slot >= kMaxRenderTargets || slot >= caps_.simultaneousRenderTargets) return false;
  auto* t = static_cast<GLTexture*>(target);
  if (t && !t->IsTarget()) return false;
  if (slot > 0 && t && !targets_[0]) return false;  // the back buffer cannot share a framebuffer
  targets_[slot] = target;
  BindDrawFramebuffer();
  // Targets that do not fit together, such as ones with different sample counts, show up only
  // here. The slot is then emptied rather than given its former target back.
  if (gl::glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    targets_[slot] = nullptr;
    BindDrawFramebuffer();
    return false;
  }
  // A new main target starts with a viewport over all of it, so a caller that wants another one
  // sets it afterwards. The other slots leave the viewport alone.
  if (slot == 0) {
    const int w = t ? t->Width() : back_.width, h = t ? t->Height() : back_.height;
    SetViewport(DeviceViewport{0, 0, w, h, 0.0f, 1.0f});
  }
  return true;
}

// For reading only: drawing into the result of a multisampled target would be overwritten by its
// next resolve. Held clears are the caller's business.
GLuint GLRenderDevice::ResolvedFramebuffer(GLTexture* target) {
  if (!target) return ResolvedBackBuffer();
  ResolveRenderTarget(target);
  return target->Target().samples > 0 ? target->Target().textureFbo : target->Target().fbo;
}

// Brings a multisampled target's texture up to date, which has to happen before it is sampled or
// read as a texture. Such targets hold no pending clear, so there is none to carry out here.
bool GLRenderDevice::ResolveRenderTarget(DeviceTexture* target) {
  auto* t = static_cast<GLTexture*>(target);
  if (!t || !t->IsTarget()) return false;
  const GLTargetObjects& o = t->Target();
  if (o.samples == 0) return true;  // drawn straight into its texture
  gl::glBindFramebuffer(GL_READ_FRAMEBUFFER, o.fbo);
  gl::glBindFramebuffer(GL_DRAW_FRAMEBUFFER, o.textureFbo);
  gl::glBlitFramebuffer(0, 0, t->Width(), t->Height(), 0, 0, t->Width(), t->Height(), GL_COLOR_BUFFER_BIT,
                        GL_NEAREST);
  BindDrawFramebuffer();
  return gl::glGetError() == GL_NO_ERROR;
}

// Copies a rectangle between textures, targets and the back buffer, which null stands for on
// either side. It tries a direct texel copy first and otherwise blits, scaling when the sizes
// differ. Empty or reversed rectangles and depth textures are refused.
bool GLRenderDevice::StretchRect(DeviceTexture* source, const DeviceRect& from, DeviceTexture* destination,
                                 const DeviceRect& to, bool linear) {
  auto* src = static_cast<GLTexture*>(source);
  auto* dst = static_cast<GLTexture*>(destination);
  if (from.right <= from.left || from.bottom <= from.top || to.right <= to.left || to.bottom <= to.top) return false;
  if ((src && GLFormatOf(src->Format()).depth) || (dst && GLFormatOf(dst->Format()).depth)) return false;
  // Such a target is drawn into its renderbuffer, and the next resolve would overwrite anything
  // copied into its texture.
  if (dst && dst->IsTarget() && dst->Target().samples > 0) return false;
  // The source must show its clear before it is read. The destination's has to land before the
  // copy, or it would later erase what was copied.
  if (!src || src->IsTarget()) ApplyPendingClear(src);
  if (!dst || dst->IsTarget()) ApplyPendingClear(dst);
  // A copy at the same size between two single-sample textures of one format moves texels as
  // they are: the driver copies memory, where a blit would draw (and a software driver would
  // first compile the programs to draw it with).
  const int width = from.right - from.left, height = from.bottom - from.top;
  if (copyImage_ && src && dst && src != dst && width == to.right - to.left && height == to.bottom - to.top &&
      src->Format() == dst->Format() && !(src->IsTarget() && src->Target().samples > 0) && from.left >= 0 &&
      from.top >= 0 && from.right <= src->Width() && from.bottom <= src->Height() && to.left >= 0 && to.top >= 0 &&
      to.right <= dst->Width() && to.bottom <= dst->Height()) {
    copyImage_(src->Id(), GL_TEXTURE_2D, 0, from.left, from.top, 0, dst->Id(), GL_TEXTURE_2D, 0, to.left, to.top, 0,
               width, height, 1);
    if (gl::glGetError() == GL_NO_ERROR) return true;  // else the blit below
  }
  // Two framebuffers kept for copies, made at the first need; textures that are no targets have
  // none of their own to be read through.
  if (!readFbo_) gl::glGenFramebuffers(1, &readFbo_);
  if (!drawFbo_) gl::glGenFramebuffers(1, &drawFbo_);
  GLuint read = 0;
  if (!src || src->IsTarget()) {
    // Resolving may rebind both framebuffers, so the final read and draw bindings are made after
    // this, just before the blit.
    read = ResolvedFramebuffer(src);
  } else {
    read = readFbo_;
    gl::glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    gl::glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, src->Id(), 0);
  }
  GLuint draw = back_.fbo;
  if (dst) {
    draw = drawFbo_;
    gl::glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo_);
    gl::glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, dst->Id(), 0);
  }
  gl::glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
  gl::glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
  // Every target keeps its top row first, so rectangles carry over without a flip.
  gl::glBlitFramebuffer(from.left, from.top, from.right, from.bottom, to.left, to.top, to.right, to.bottom,
                        GL_COLOR_BUFFER_BIT, linear ? GL_LINEAR : GL_NEAREST);
  const bool ok = gl::glGetError() == GL_NO_ERROR;
  BindDrawFramebuffer();
  return ok;
}

// Runs from the texture's destructor: takes the texture out of the stages and the target slots,
// then deletes its GL objects. A draw after this finds no dangling pointer in any of the tables.
void GLRenderDevice::ForgetTexture(GLTexture* texture) {
  for (DeviceTexture*& bound : bound_)
    if (bound == texture) bound = nullptr;
  textures_.erase(texture);
  const GLuint id = texture->Id();
  SDL_GL_MakeCurrent(window_, context_);
  // A target freed while drawn into gives the slot back to the back buffer.
  bool wasTarget = false;
  for (DeviceTexture*& target : targets_)
    if (target == texture) target = nullptr, wasTarget = true;
  // Once slot 0 is empty the other slots are emptied too, because the back buffer cannot be
  // combined with them. The new draw framebuffer is bound before the old one is deleted.
  if (wasTarget) {
    for (DeviceTexture*& target : targets_)
      if (!targets_[0]) target = nullptr;
    BindDrawFramebuffer();
  }
  gl::glDeleteTextures(1, &id);
  DestroyTargetObjects(&texture->Target());
  // The fixed shader has to learn if stage 0 has lost its texture.
  uniformsDirty_ = true;
}

// The region must lie wholly inside; nothing is clipped. The pixels have to be in the texture's
// own format, rows tightly packed from the top.
bool GLRenderDevice::UpdateTexture(DeviceTexture* texture, int x, int y, int width, int height, const void* pixels) {
  if (!pixels || !InsideTexture(texture, x, y, width, height)) return false;
  // A held clear carried out after the upload would wipe it away.
  ApplyPendingClear(static_cast<GLTexture*>(texture));
  const GLTextureFormat f = GLFormatOf(texture->Format());
  gl::glActiveTexture(kScratchUnit);
  gl::glBindTexture(GL_TEXTURE_2D, static_cast<GLTexture*>(texture)->Id());
  gl::glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, f.format, f.type, pixels);
  gl::glBindTexture(GL_TEXTURE_2D, 0);
  return gl::glGetError() == GL_NO_ERROR;
}

// Reads the texture itself, as packed colours with the top row first. For a multisampled target
// that is the state of its last resolve, as no resolve is done here. Depth textures are refused.
bool GLRenderDevice::ReadTexture(DeviceTexture* texture, int x, int y, int width, int height, uint32_t* out) {
  if (!out || !InsideTexture(texture, x, y, width, height) || GLFormatOf(texture->Format()).depth) return false;
  // A threaded software rasterizer may still be filling a target drawn through another
  // framebuffer, and a read through this one does not wait for it: wait for every drawing.
  if (static_cast<GLTexture*>(texture)->IsTarget()) {
    ApplyPendingClear(static_cast<GLTexture*>(texture));
    gl::glFinish();
  }
  if (!readFbo_) gl::glGenFramebuffers(1, &readFbo_);
  gl::glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
  gl::glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                             static_cast<GLTexture*>(texture)->Id(), 0);
  gl::glReadPixels(x, y, width, height, GL_BGRA, GL_UNSIGNED_BYTE, out);
  // Detached again so that the shared framebuffer does not keep hold of a texture that may be
  // freed next.
  gl::glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  BindDrawFramebuffer();
  return gl::glGetError() == GL_NO_ERROR;
}

// Null unbinds the stage. A texture may be bound with a clear still waiting; DrawArrays carries it
// out before sampling.
void GLRenderDevice::SetTexture(int stage, DeviceTexture* texture) {
  if (stage < 0 || stage >= kSamplerStages) return;
  bound_[stage] = texture;
  gl::glActiveTexture(GL_TEXTURE0 + GLenum(stage));
  gl::glBindTexture(GL_TEXTURE_2D, texture ? static_cast<GLTexture*>(texture)->Id() : 0);
  // Only stage 0 feeds the fixed shader, whose u_Textured says whether a texture is there.
  if (stage == 0) uniformsDirty_ = true;
}

// Reads from slot 0's target, or the back buffer without one, as packed colours. Unlike
// ReadTexture it resolves a multisampled source first, so it shows the latest drawing.
bool GLRenderDevice::ReadPixels(int x, int y, int width, int height, uint32_t* out) {
  auto* target = static_cast<GLTexture*>(targets_[0]);
  const int w = target ? target->Width() : back_.width, h = target ? target->Height() : back_.height;
  // A region reaching over an edge is refused, not clipped; the subtraction avoids overflow for
  // large x and y.
  if (!out || width <= 0 || height <= 0 || x < 0 || y < 0 || x > w - width || y > h - height) return false;
  ApplyPendingClear(target);
  const GLuint source = ResolvedFramebuffer(target);
  gl::glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
  // Rows come from y upward, which is top-down because targets keep row 0 at the top.
  gl::glReadPixels(x, y, width, height, GL_BGRA, GL_UNSIGNED_BYTE, out);
  BindDrawFramebuffer();
  return gl::glGetError() == GL_NO_ERROR;
}

}  // namespace

// Strips and fans share vertices between neighbours: 10 triangles need 30 vertices as a list but
// 12 as a strip or fan, and 10 lines need 20 as a list but 11 as a strip. A count of 0 or less and
// an unknown type give 0, which makes the draw calls do nothing.
int Device_VertexCount(PrimitiveType type, int primitiveCount) {
  if (primitiveCount <= 0) return 0;
  switch (type) {
    case PrimitiveType::PointList: return primitiveCount;
    case PrimitiveType::LineList: return primitiveCount * 2;
    case PrimitiveType::LineStrip: return primitiveCount + 1;
    case PrimitiveType::TriangleList: return primitiveCount * 3;
    case PrimitiveType::TriangleStrip:
    case PrimitiveType::TriangleFan: return primitiveCount + 2;
  }
  return 0;
}

int Device_TextureBytesPerPixel(TextureFormat format) { return GLFormatOf(format).bytes; }

// Position is 12 bytes, colour 4, texture coordinates 8 and a normal 12: 12 + 4 = 16, with
// coordinates 24, with a normal as well 36. Other codes give 0, which the draw calls refuse as a
// stride.
int Device_FVFStride(uint32_t fvf) {
  switch (fvf) {
    case kFVF_PositionColour: return 16;
    case kFVF_PositionColourUV: return 24;
    case kFVF_PositionNormalColourUV: return 36;
    default: return 0;
  }
}

// Makes the context on the caller's window and a device that owns it. Null comes with a message in
// error, when the caller passed one.
std::unique_ptr<RenderDevice> Device_CreateGL(SDL_Window* window, const DevicePresentParams& params,
                                              std::string* error) {
  std::string ignored;
  // A caller may pass null for error; the local string lets the rest write to it without asking.
  if (!error) error = &ignored;
  if (!window) {
    *error = "no window";
    return nullptr;
  }
  // Attributes count only for contexts created after they are set, so they come before
  // SDL_GL_CreateContext.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) {
    *error = std::string("no OpenGL 3.3 context: ") + SDL_GetError();
    return nullptr;
  }
  auto device = std::make_unique<GLRenderDevice>(window, context);
  if (!device->Init(params, error)) return nullptr;
  return device;
}
