// The device layer: the small set of graphics-device operations the renderer calls (states,
// transforms, clears, immediate draws, read-back, present, reset), with the conventions of the
// original platform's device so that the drawing code above it gives the same pixels. The
// OpenGL implementation lives in gl_device.cpp; tests may install a recording device instead.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;

// Render states the renderer sends. Blend factors, comparisons, stencil operations and fog
// modes take the engine's numbers (which are the original device's numbers).
enum class DeviceRenderState : uint8_t {
  DepthEnable,
  FillMode,         // 1 point, 2 wireframe, 3 solid
  ShadeMode,        // 1 flat, 2 Gouraud
  DepthWriteEnable,
  AlphaTestEnable,
  SourceBlend,      // blend factor 1..17
  DestinationBlend, // blend factor 1..17
  CullMode,         // 1 none, 2 clockwise, 3 counter-clockwise
  DepthFunc,        // comparison 1..8
  AlphaRef,
  AlphaFunc,        // comparison 1..8
  AlphaBlendEnable,
  FogEnable,
  FogColour,        // ARGB
  FogTableMode,     // 0 none, 3 linear
  FogStart,         // float bits
  FogEnd,           // float bits
  RangeFogEnable,
  Lighting,
  FogVertexMode,    // 0 none, 3 linear
  ColourWriteEnable,// 1 red, 2 green, 4 blue, 8 alpha
  StencilEnable,
  StencilFail,      // stencil operation 1..8
  StencilDepthFail,
  StencilPass,
  StencilFunc,      // comparison 1..8
  StencilRef,
  StencilMask,
  StencilWriteMask,
  Ambient,          // ARGB
  Count
};

// Blend factors (engine numbers).
enum class BlendFactor : uint32_t {
  Zero = 1, One, SourceColour, InvSourceColour, SourceAlpha, InvSourceAlpha, DestAlpha, InvDestAlpha,
  DestColour, InvDestColour, SourceAlphaSat, BothSourceAlpha, BothInvSourceAlpha, BlendFactor,
  InvBlendFactor, SourceColour2, InvSourceColour2
};

enum class SamplerKind : uint8_t { MagFilter, MinFilter, AddressU, AddressV };
constexpr uint32_t kFilterPoint = 1, kFilterLinear = 2;
constexpr uint32_t kAddressWrap = 1, kAddressClamp = 3;
constexpr int kSamplerStages = 9;

// Primitive types (engine numbers).
enum class PrimitiveType : int { PointList = 1, LineList, LineStrip, TriangleList, TriangleStrip, TriangleFan };

// The three fixed vertex layouts, by their format codes.
constexpr uint32_t kFVF_PositionColour = 0x42;        // x, y, z, colour: 16 bytes
constexpr uint32_t kFVF_PositionColourUV = 0x142;     // + u, v: 24 bytes
constexpr uint32_t kFVF_PositionNormalColourUV = 0x152; // x, y, z, nx, ny, nz, colour, u, v: 36 bytes

// Clear flags.
constexpr uint32_t kClearTarget = 1, kClearDepth = 2, kClearStencil = 4;

enum class TransformKind : uint8_t { View, Projection, World };

// Row-major, row vectors: a point is transformed as (x, y, z, 1) times the matrix.
struct Matrix {
  float m[4][4];
};

struct DeviceViewport {
  int x = 0, y = 0, width = 0, height = 0;
  float minZ = 0.0f, maxZ = 1.0f;
};

struct DevicePresentParams {
  int width = 640, height = 480;
  bool windowed = true;
  bool vsync = false;
  int multisample = 0;  // 0, 2, 4, 8 or 16 samples
};

// The capabilities the renderer reads.
struct DeviceCaps {
  static constexpr uint32_t kRasterFogVertex = 0x80, kRasterFogTable = 0x100;
  uint32_t rasterCaps = 0;
  uint32_t vertexShaderVersion = 0, pixelShaderVersion = 0;  // 0xFFFE0300 style: low 16 bits major.minor
  int simultaneousRenderTargets = 1;
  int maxTextureWidth = 0, maxTextureHeight = 0;
  int maxSamples = 0;
};

enum class DeviceStatus { Ok, Lost, NotReset };

// A light of the fixed-function lighting (directional or point).
struct DeviceLight {
  enum Kind { Point = 1, Directional = 3 } kind = Directional;
  std::array<float, 4> diffuse{1, 1, 1, 1};
  std::array<float, 3> position{0, 0, 0};
  std::array<float, 3> direction{0, 0, 1};
  float range = 0, attenuation0 = 1, attenuation1 = 0, attenuation2 = 0;
};
constexpr int kDeviceLights = 8;

// Texture formats: 32-bit ARGB (bytes B, G, R, A in memory), 16-bit ARGB 4444, one-channel
// floats, and the depth formats.
enum class TextureFormat { ARGB8, ARGB4444, R16F, R32F, Depth24Stencil8, Depth32 };

// Bytes per texel of a format.
int Device_TextureBytesPerPixel(TextureFormat format);

// A texture made by the device: one mip level, row 0 at the top.
class DeviceTexture {
 public:
  virtual ~DeviceTexture() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual TextureFormat Format() const = 0;
};

// A vertex buffer made by the device: `Size` bytes, written through a lock, drawn from any offset.
class DeviceVertexBuffer {
 public:
  virtual ~DeviceVertexBuffer() = default;
  virtual int Size() const = 0;
  virtual bool Dynamic() const = 0;
};

// Vertex layouts a game describes itself: each element lies at an offset inside the vertex and
// feeds one attribute location. Types: one to four floats, a packed A8R8G8B8 colour (read as
// four normalised channels) and four unsigned bytes (read as 0..255).
enum class VertexElementType : uint8_t { Float1 = 1, Float2, Float3, Float4, Colour, UByte4 };
struct DeviceVertexElement {
  int offset = 0;
  VertexElementType type = VertexElementType::Float1;
  int location = 0;
};
constexpr int kVertexAttributeLocations = 16;

// The usages of the original device's vertex declarations, by their numbers.
enum class DeclUsage : uint8_t {
  Position = 0, BlendWeight = 1, BlendIndices = 2, Normal = 3, PointSize = 4, TexCoord = 5, Tangent = 6,
  Binormal = 7, TessFactor = 8, PositionT = 9, Colour = 10, Fog = 11, Depth = 12, Sample = 13
};
// The attribute location of a usage and its index: position 0, colour 1, normal 2, texture
// coordinates 0-7 at 3-10, blend weight 11, tangent 12, binormal 13, fog 14, depth 15 (each with
// index 0); -1 for anything else, which no shader can receive. Game shaders name them
// in_Position, in_Colour, in_Normal, in_TextureCoord (or in_TextureCoord0) .. in_TextureCoord7,
// in_BlendWeight, in_Tangent, in_Binormal, in_Fog and in_Depth.
constexpr int Device_AttributeLocation(DeclUsage usage, int index) {
  if (usage == DeclUsage::TexCoord) return index >= 0 && index < 8 ? 3 + index : -1;
  if (index != 0) return -1;
  switch (usage) {
    case DeclUsage::Position: return 0;
    case DeclUsage::Colour: return 1;
    case DeclUsage::Normal: return 2;
    case DeclUsage::BlendWeight: return 11;
    case DeclUsage::Tangent: return 12;
    case DeclUsage::Binormal: return 13;
    case DeclUsage::Fog: return 14;
    case DeclUsage::Depth: return 15;
    default: return -1;
  }
}

// A vertex layout made by the device from elements.
class DeviceVertexDeclaration {
 public:
  virtual ~DeviceVertexDeclaration() = default;
};

// How a lock treats what the device may still be reading: None waits for it, Discard gives a
// fresh buffer (dynamic buffers only), NoOverwrite promises not to touch it and never waits.
enum class LockMode { None, Discard, NoOverwrite };

// A rectangle of a target or texture in pixels, top-left origin, right and bottom exclusive.
struct DeviceRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Render-target slots the device can draw into at once.
constexpr int kMaxRenderTargets = 4;

// How a stage combines its texture with the vertex colour.
enum class TextureCombine { Modulate, SelectTexture };

// One active uniform of a compiled shader pair, as the program reports it: the name without a
// trailing "[0]", the shape (columns x rows per element, a vector being rows 1), the element
// count, and for a sampler the texture unit (stage) it reads.
struct DeviceShaderUniform {
  std::string name;
  int columns = 1, rows = 1, elements = 1;
  bool integer = false;  // int, ivec or bool types take integer values
  bool sampler = false;
  int unit = -1;
};

// A shader pair made by the device.
class DeviceShader {
 public:
  virtual ~DeviceShader() = default;
  virtual const std::vector<DeviceShaderUniform>& Uniforms() const = 0;
};

// Why a shader pair was refused: the stage (0 vertex, 1 fragment or the link) and the compiler's
// text. A log is a failure even when the compiler accepted the source.
struct DeviceShaderError {
  int stage = 0;
  std::string log;
};

class RenderDevice {
 public:
  virtual ~RenderDevice() = default;

  // Lifetime and frame
  virtual DeviceStatus TestCooperativeLevel() = 0;
  virtual bool Reset(const DevicePresentParams& params) = 0;
  virtual bool BeginScene() = 0;
  virtual bool EndScene() = 0;
  virtual bool Present() = 0;
  virtual const DeviceCaps& Caps() const = 0;
  virtual bool MultisampleSupported(int samples) const = 0;
  virtual int BackBufferWidth() const = 0;
  virtual int BackBufferHeight() const = 0;

  // State
  virtual void SetRenderState(DeviceRenderState state, uint32_t value) = 0;
  virtual void SetSamplerState(int stage, SamplerKind kind, uint32_t value) = 0;
  virtual void SetTransform(TransformKind kind, const Matrix& matrix) = 0;
  virtual void SetViewport(const DeviceViewport& viewport) = 0;
  virtual void SetLight(int index, const DeviceLight& light) = 0;
  virtual void LightEnable(int index, bool on) = 0;

  // Textures. The pixels of an update are rows top first, without padding, in the format's own
  // layout. Read-back gives ARGB8 texels as B, G, R, A bytes. A texture made with pixels (the
  // whole texture, as an update gives them) starts with them, in one step; without, its content
  // is undefined until updated.
  virtual std::unique_ptr<DeviceTexture> CreateTexture(int width, int height, TextureFormat format,
                                                       const void* pixels) = 0;
  virtual bool UpdateTexture(DeviceTexture* texture, int x, int y, int width, int height, const void* pixels) = 0;
  virtual bool ReadTexture(DeviceTexture* texture, int x, int y, int width, int height, uint32_t* out) = 0;
  // Binds a texture to a sampler stage (null: none; stage 0 without a texture draws untextured).
  virtual void SetTexture(int stage, DeviceTexture* texture) = 0;
  virtual void SetTextureCombine(TextureCombine combine) = 0;

  // Render targets: a texture that can be drawn into, with its own depth-stencil buffer and,
  // with samples, a multisampled surface that ResolveRenderTarget copies into the texture.
  virtual std::unique_ptr<DeviceTexture> CreateRenderTarget(int width, int height, TextureFormat format,
                                                            int samples) = 0;
  // Draws into `target` at a slot (null: the back buffer at slot 0, nothing at the others). Slot 0
  // also brings the target's depth-stencil buffer and resets the viewport to the whole target.
  virtual bool SetRenderTarget(int slot, DeviceTexture* target) = 0;
  virtual DeviceTexture* GetRenderTarget(int slot) const = 0;
  virtual bool ResolveRenderTarget(DeviceTexture* target) = 0;
  // Copies a rectangle between targets or textures (null: the back buffer), scaling when the
  // sizes differ.
  virtual bool StretchRect(DeviceTexture* source, const DeviceRect& from, DeviceTexture* destination,
                           const DeviceRect& to, bool linear) = 0;

  // Vertex buffers. A lock maps `bytes` from `offset`; the buffer must be unlocked before a draw.
  virtual std::unique_ptr<DeviceVertexBuffer> CreateVertexBuffer(int bytes, bool dynamic) = 0;
  virtual void* LockVertexBuffer(DeviceVertexBuffer* buffer, int offset, int bytes, LockMode mode) = 0;
  virtual bool UnlockVertexBuffer(DeviceVertexBuffer* buffer) = 0;
  virtual void DrawPrimitive(PrimitiveType type, DeviceVertexBuffer* buffer, int offset, int stride, uint32_t fvf,
                             int primitiveCount) = 0;

  // A layout of elements with distinct locations inside kVertexAttributeLocations; null when the
  // device refuses them. Draws given the format code 0 read their vertices through the layout set
  // (nothing is drawn while none is).
  virtual std::unique_ptr<DeviceVertexDeclaration> CreateVertexDeclaration(const DeviceVertexElement* /*elements*/,
                                                                         int /*count*/) {
    return nullptr;
  }
  virtual void SetVertexDeclaration(DeviceVertexDeclaration* /*declaration*/) {}

  // Drawing: a clear of the current viewport, and immediate primitives from user memory.
  virtual void Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) = 0;
  virtual void DrawPrimitiveUP(PrimitiveType type, int primitiveCount, const void* vertices, int stride,
                               uint32_t fvf) = 0;

  // Read-back of a rectangle of the current target (slot 0), top row first, pixels as B, G, R, A bytes.
  virtual bool ReadPixels(int x, int y, int width, int height, uint32_t* out) = 0;

  // Shaders: a GLSL pair (GLSL ES or GLSL) compiled for the device; null with the error when the
  // compiler or linker refuses it or leaves a log. Draws use the shader set (null: the device's
  // own fixed pipeline). Uniform values arrive as registers of four values, each element of the
  // uniform taking `rows` registers of which it uses the first `columns` values.
  virtual std::unique_ptr<DeviceShader> CreateShader(const char* /*vertex*/, const char* /*fragment*/,
                                                     DeviceShaderError* error) {
    if (error) *error = DeviceShaderError{0, "shaders are not supported"};
    return nullptr;
  }
  virtual void SetShader(DeviceShader* /*shader*/) {}
  virtual void SetShaderConstantsF(DeviceShader* /*shader*/, int /*uniform*/, const float* /*values*/,
                                   int /*registers*/) {}
  virtual void SetShaderConstantsI(DeviceShader* /*shader*/, int /*uniform*/, const int32_t* /*values*/,
                                   int /*registers*/) {}

  // Tests: the device reports itself lost until the next successful reset.
  virtual void SimulateLost() = 0;
  // Frames presented so far.
  virtual int64_t PresentCount() const = 0;
};

// Makes the OpenGL device on the window (which must have been made with OpenGL support);
// null with the reason in `error` when no context or no usable device can be made.
std::unique_ptr<RenderDevice> Device_CreateGL(SDL_Window* window, const DevicePresentParams& params,
                                              std::string* error);

// The number of vertices of `primitiveCount` primitives of a type.
int Device_VertexCount(PrimitiveType type, int primitiveCount);
// Bytes per vertex of a fixed layout (0 for an unknown code).
int Device_FVFStride(uint32_t fvf);
