// The render-state cache: the one place that decides which render and sampler states reach
// the device, plus the back ends of the blending, depth, culling, shading, lighting, fog and
// texture-sampling built-ins, which only change wanted values.
#pragma once

#include <cstdint>

constexpr int kRenderStateCount = 33;
constexpr int kSamplerStateCount = 32;  // 8 stages x 4 kinds
constexpr int kTextureStages = 8;

// Engine render-state indexes.
enum EngineRenderState : int {
  RS_DepthTest = 1,
  RS_FillMode = 2,
  RS_Shading = 3,
  RS_DepthWrite = 4,
  RS_AlphaTest = 5,
  RS_SourceBlend = 6,
  RS_DestinationBlend = 7,
  RS_Culling = 8,
  RS_DepthFunc = 9,
  RS_AlphaRef = 10,
  RS_AlphaFunc = 11,
  RS_AlphaBlend = 12,
  RS_Fog = 13,
  RS_FogColour = 15,
  RS_FogTableMode = 16,
  RS_FogStart = 17,
  RS_FogEnd = 18,
  RS_RangeFog = 20,
  RS_Lighting = 21,
  RS_FogVertexMode = 23,
  RS_ColourWrite = 24,
  RS_StencilTest = 25,
  RS_StencilFail = 26,
  RS_StencilDepthFail = 27,
  RS_StencilPass = 28,
  RS_StencilFunc = 29,
  RS_StencilRef = 30,
  RS_StencilReadMask = 31,
  RS_StencilWriteMask = 32,
};

// Sampler-state kinds; the stored value is a flag (see GR_D3D_SetSamplerState).
enum EngineSamplerKind : int { SS_MagPoint = 0, SS_MinPoint = 1, SS_ClampU = 2, SS_ClampV = 3 };

class RenderStateCache {
 public:
  RenderStateCache() { Reset(); }

  void Reset();
  void SetRenderState(int index, uint32_t value);
  void SetSamplerState(int stage, int kind, uint32_t value);
  uint32_t GetRenderState(int index) const;
  uint32_t GetSamplerState(int stage, int kind) const;
  // Sends every dirty state to the device in index order. While frames are not submitted the
  // states only count as sent (the batch joins as usual) and are owed to the device.
  void Apply();
  // Sends the owed states (as last applied), for submitting switched back on.
  void SendOwed();
  // Sends every state again (the device has lost them).
  void ApplyAll();
  void Save();
  void Restore();
  // The wanted values of states 1 to 32 as little-endian words; returns 32.
  int WriteStates(uint8_t out[128]) const;

  uint64_t RenderDirtyMask() const { return renderDirty_; }
  uint64_t SamplerDirtyMask() const { return samplerDirty_; }
  uint64_t DirtyMask() const { return combinedDirty_; }

 private:
  void Want(uint32_t* wanted, const uint32_t* applied, uint64_t* dirty, int index, uint32_t value);

  uint64_t renderDirty_ = 0;
  uint32_t appliedRender_[kRenderStateCount] = {};
  uint32_t wantedRender_[kRenderStateCount] = {};
  uint64_t samplerDirty_ = 0;
  uint32_t appliedSampler_[kSamplerStateCount] = {};
  uint32_t wantedSampler_[kSamplerStateCount] = {};
  uint64_t combinedDirty_ = 0;
  uint64_t owedRender_ = 0, owedSampler_ = 0;
  uint32_t savedRender_[kRenderStateCount] = {};
  uint32_t savedSampler_[kSamplerStateCount] = {};
};

// The process-wide cache.
RenderStateCache& RenderStates();

// Settings kept beside the cache (restored by RenderStateCache::Reset).
struct RenderSettings {
  bool interpolation[kTextureStages];
  bool repeat[kTextureStages];
  bool hiddenSurface = true;
  bool perspective = true;
  bool fogEnabled = false;
  uint32_t fogColour = 0;  // BGR
  float fogStart = 0.0f, fogEnd = 1.0f;
};
RenderSettings& GR_RenderSettings();

// The engine's state numbers onto the device, replacing values out of range by the defaults.
void GR_D3D_SetRenderState(int index, uint32_t value);
void GR_D3D_SetSamplerState(int stage, int kind, uint32_t value);

// Back ends
void GR_SetBlendMode(int mode);
void GR_SetBlendModeExt(uint32_t source, uint32_t destination);
void GR_SetColourWriteEnable(bool red, bool green, bool blue, bool alpha);
// True while a fragment of alpha a changes an 8-bit target by less than a x 255 steps: blending
// on with the source weighted by its alpha and the destination kept whole or less a (normal or
// additive), no depth or stencil writes, no shader of the game's own. Then a fragment whose alpha
// rounds to 0 in the target changes no pixel, and a drawer may leave it out.
bool GR_FaintFragmentsChangeNothing();
void GR_SetAlphaTest(bool on);
bool GR_GetAlphaTest();
void GR_SetAlphaTestRef(uint32_t value);
uint32_t GR_GetAlphaTestRef();
void GR_SetCulling(bool on);
void GR_SetZEnable(bool on);
void GR_SetZWriteEnable(bool on);
void GR_SetLighting(bool on);
void GR_SetShading(bool smooth);
void GR_SetFog(bool enabled, uint32_t colour, int start, int end);
void GR_ApplyFogRange();
// 1 table fog, 2 vertex fog, 0 none, from the device's capabilities.
int GR_D3D_FogMethod();
void GR_Texture_SetInterpolation(bool on);
void GR_Texture_SetInterpolationStage(int stage, bool on);
bool GR_Texture_GetInterpolation();
void GR_Texture_SetRepeat(bool on);
void GR_Texture_SetRepeatStage(int stage, bool on);
bool GR_Texture_GetRepeat();
void GR_SetPerspective(bool on);
