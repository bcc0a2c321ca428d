// The render-state cache and the state back ends of the drawing built-ins.
#include "engine/render/render_state_cache.h"

#include <cstring>

#include "engine/render/batch.h"
#include "engine/render/device/render_device.h"
#include "engine/render/graphics_device.h"
#include "engine/render/shaders.h"
#include "engine/render/transforms.h"

namespace {

// Defaults after a reset, by engine index.
constexpr uint32_t kRenderDefaults[kRenderStateCount] = {
    0, 0, 3, 2, 1, 0, 5, 6, 0, 4, 0, 5, 1, 0, 0, 0, 1,
    0x00000000 /* 0.0f */, 0x3F800000 /* 1.0f */, 0, 0, 0, 0, 3, 15, 0, 1, 1, 1, 8, 0, 0xFFFFFFFF, 0xFFFFFFFF};

// Device state of each engine index (Count: none).
constexpr DeviceRenderState kDeviceState[kRenderStateCount] = {
    DeviceRenderState::Count,           DeviceRenderState::DepthEnable,      DeviceRenderState::FillMode,
    DeviceRenderState::ShadeMode,       DeviceRenderState::DepthWriteEnable, DeviceRenderState::AlphaTestEnable,
    DeviceRenderState::SourceBlend,     DeviceRenderState::DestinationBlend, DeviceRenderState::CullMode,
    DeviceRenderState::DepthFunc,       DeviceRenderState::AlphaRef,         DeviceRenderState::AlphaFunc,
    DeviceRenderState::AlphaBlendEnable, DeviceRenderState::FogEnable,       DeviceRenderState::Count,
    DeviceRenderState::FogColour,       DeviceRenderState::FogTableMode,     DeviceRenderState::FogStart,
    DeviceRenderState::FogEnd,          DeviceRenderState::Count,            DeviceRenderState::RangeFogEnable,
    DeviceRenderState::Lighting,        DeviceRenderState::Count,            DeviceRenderState::FogVertexMode,
    DeviceRenderState::ColourWriteEnable, DeviceRenderState::StencilEnable,  DeviceRenderState::StencilFail,
    DeviceRenderState::StencilDepthFail, DeviceRenderState::StencilPass,     DeviceRenderState::StencilFunc,
    DeviceRenderState::StencilRef,      DeviceRenderState::StencilMask,      DeviceRenderState::StencilWriteMask};

// The settings come first: the cache's constructor resets them.
RenderSettings g_settings;
// Keeps two engine values for a state: the wanted one, which the setters change, and the applied
// one, which the device is taken to have. Apply sends the difference, so several changes between
// two draws cost one device call per state at most.
RenderStateCache g_cache;

// Assigning a fresh RenderSettings puts the fog, depth and other settings back to their member
// defaults; the loop then gives the per-stage arrays their starting values.
void ResetSettings() {
  g_settings = RenderSettings{};
  for (int i = 0; i < kTextureStages; ++i) {
    g_settings.interpolation[i] = true;
    g_settings.repeat[i] = false;
  }
}

// The value the device gets for an engine value.
uint32_t MapRenderValue(int index, uint32_t v) {
  // Keeps v inside lo to hi and replaces anything else. For a blend factor, within(2, 17, 1)
  // leaves 6 as 6 and turns 0 or 18 into 1. As v is unsigned, a negative number from a caller
  // arrives as a huge one and is replaced too.
  auto within = [v](uint32_t lo, uint32_t hi, uint32_t otherwise) { return v >= lo && v <= hi ? v : otherwise; };
  // States without a case pass unchanged, which the fog start and end rely on: they carry the bits
  // of a float, and any clamping would ruin them.
  switch (index) {
    case RS_FillMode: return v == 1 ? 1 : v == 2 ? 2 : 3;
    case RS_Shading: return v == 1 ? 1 : 2;
    case RS_SourceBlend:
    case RS_DestinationBlend: return within(2, 17, 1);
    // Engine values 0, 1 and 2 become 1, 2 and 3, and anything else counts as 0.
    // GR_SetCulling(true) stores 2, so the device gets 3.
    case RS_Culling: return v == 1 ? 2 : v == 2 ? 3 : 1;
    case RS_DepthFunc:
    case RS_AlphaFunc:
    case RS_StencilFunc: return within(1, 7, 8);
    case RS_FogTableMode:
    case RS_FogVertexMode: return within(0, 2, 3);
    case RS_ColourWrite: return v & 15;
    case RS_StencilFail:
    case RS_StencilDepthFail:
    case RS_StencilPass: return within(2, 8, 1);
    default: return v;
  }
}

// A stage's interpolation or repeat setting and its two sampler flags, which hold its opposite
// (point filtering, clamping).
void SetStageSampling(bool* settings, int kindA, int kindB, int stage, bool on) {
  // Tested here as well as in SetSamplerState, because the array write on the next line comes
  // first.
  if (stage < 0 || stage >= kTextureStages) return;
  settings[stage] = on;
  g_cache.SetSamplerState(stage, kindA, !on);
  g_cache.SetSamplerState(stage, kindB, !on);
}

uint32_t FloatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

}  // namespace

RenderStateCache& RenderStates() { return g_cache; }
// Hands out the settings themselves. A write through this reference changes the remembered setting
// alone and marks no state dirty.
RenderSettings& GR_RenderSettings() { return g_settings; }

void RenderStateCache::Reset() {
  for (int i = 0; i < kRenderStateCount; ++i) appliedRender_[i] = wantedRender_[i] = kRenderDefaults[i];
  // Marks the render states due although applied and wanted now match, because the defaults were
  // written to the tables and not to the device. There are 33 states, so the mask needs a 64-bit
  // one to shift.
  renderDirty_ = (uint64_t(1) << kRenderStateCount) - 1;
  for (int i = 0; i < kSamplerStateCount; ++i) appliedSampler_[i] = wantedSampler_[i] = 0;
  samplerDirty_ = 0;
  combinedDirty_ = renderDirty_;
  ResetSettings();
}

// Stores a wanted value; its dirty bit says whether it differs from what the device has.
void RenderStateCache::Want(uint32_t* wanted, const uint32_t* applied, uint64_t* dirty, int index, uint32_t value) {
  // Example: with 5 applied, wanting 2 sets the bit; wanting 5 again before the next Apply clears
  // it, and nothing is sent.
  const uint64_t bit = uint64_t(1) << index;
  if (value != applied[index])
    *dirty |= bit;
  else
    *dirty &= ~bit;
  wanted[index] = value;
  // Rebuilt from both masks, since clearing this bit says nothing about the others.
  combinedDirty_ = renderDirty_ | samplerDirty_;
}

void RenderStateCache::SetRenderState(int index, uint32_t value) {
  // An unchanged value returns before Want, which leaves its dirty bit alone: a state still due
  // after Reset stays due when its default is set again.
  if (index < 0 || index >= kRenderStateCount || wantedRender_[index] == value) return;
  Want(wantedRender_, appliedRender_, &renderDirty_, index, value);
}

void RenderStateCache::SetSamplerState(int stage, int kind, uint32_t value) {
  if (stage < 0 || stage >= kTextureStages || kind < 0 || kind > 3) return;
  // Four kinds to a stage: stage 2, kind 3 is index 11, and Apply gets them back as 11 / 4 = 2 and
  // 11 % 4 = 3.
  const int index = stage * 4 + kind;
  if (wantedSampler_[index] == value) return;
  Want(wantedSampler_, appliedSampler_, &samplerDirty_, index, value);
}

// Answers with the wanted value, so a change can be read back before Apply has sent it. An index
// out of range gives 0, which is also a valid value.
uint32_t RenderStateCache::GetRenderState(int index) const {
  return index >= 0 && index < kRenderStateCount ? wantedRender_[index] : 0;
}

uint32_t RenderStateCache::GetSamplerState(int stage, int kind) const {
  if (stage < 0 || stage >= kTextureStages || kind < 0 || kind > 3) return 0;
  return wantedSampler_[stage * 4 + kind];
}

// Brings the device up to date with the wanted values. It has to run before a draw that depends on
// them, since the setters send nothing themselves.
void RenderStateCache::Apply() {
  if (!GR_Batch_Submits()) {
    // Nothing is drawn: the device can wait for the states until submitting comes back.
    for (int i = 0; i < kRenderStateCount && renderDirty_; ++i)
      if (renderDirty_ & (uint64_t(1) << i)) appliedRender_[i] = wantedRender_[i];
    for (int i = 0; i < kSamplerStateCount && samplerDirty_; ++i)
      if (samplerDirty_ & (uint64_t(1) << i)) appliedSampler_[i] = wantedSampler_[i];
    // Added to what is owed already, because several calls may pass before SendOwed runs and
    // earlier debts must not be lost.
    owedRender_ |= renderDirty_;
    owedSampler_ |= samplerDirty_;
    renderDirty_ = samplerDirty_ = combinedDirty_ = 0;
    return;
  }
  // The mask does not change inside the loop; testing it in the condition merely skips the walk
  // when nothing is dirty. It is cleared after the loop for that reason.
  for (int i = 0; i < kRenderStateCount && renderDirty_; ++i) {
    if (!(renderDirty_ & (uint64_t(1) << i))) continue;
    GR_D3D_SetRenderState(i, wantedRender_[i]);
    // Stores the engine value, not the mapped one the device got, so Want compares like with like.
    appliedRender_[i] = wantedRender_[i];
  }
  renderDirty_ = 0;
  for (int i = 0; i < kSamplerStateCount && samplerDirty_; ++i) {
    if (!(samplerDirty_ & (uint64_t(1) << i))) continue;
    GR_D3D_SetSamplerState(i / 4, i % 4, wantedSampler_[i]);
    appliedSampler_[i] = wantedSampler_[i];
  }
  samplerDirty_ = 0;
  combinedDirty_ = 0;
}

// Pays what Apply put off. It must run once submitting is back and before anything is drawn,
// because Apply sees those states as up to date. It sends the applied values: if 2 is owed and 5
// is wanted since, 2 goes out here and 5 with the next Apply.
void RenderStateCache::SendOwed() {
  for (int i = 0; i < kRenderStateCount && owedRender_; ++i)
    if (owedRender_ & (uint64_t(1) << i)) GR_D3D_SetRenderState(i, appliedRender_[i]);
  for (int i = 0; i < kSamplerStateCount && owedSampler_; ++i)
    if (owedSampler_ & (uint64_t(1) << i)) GR_D3D_SetSamplerState(i / 4, i % 4, appliedSampler_[i]);
  owedRender_ = owedSampler_ = 0;
}

// Sends the full set whatever the applied values say, for when the device may no longer match
// them. While nothing is submitted, the full set becomes owed instead.
void RenderStateCache::ApplyAll() {
  renderDirty_ = (uint64_t(1) << kRenderStateCount) - 1;
  // The count must stay below 64: shifting a 64-bit value by 64 is undefined.
  samplerDirty_ = (uint64_t(1) << kSamplerStateCount) - 1;
  combinedDirty_ = renderDirty_ | samplerDirty_;
  Apply();
}

// There is one place to save to, so a second Save before Restore overwrites the first.
void RenderStateCache::Save() {
  std::memcpy(savedRender_, wantedRender_, sizeof savedRender_);
  std::memcpy(savedSampler_, wantedSampler_, sizeof savedSampler_);
}

// Sends nothing itself. The saved values become wanted again, and those equal to the applied ones
// need no device call at the next Apply.
void RenderStateCache::Restore() {
  for (int i = 0; i < kRenderStateCount; ++i) Want(wantedRender_, appliedRender_, &renderDirty_, i, savedRender_[i]);
  for (int i = 0; i < kSamplerStateCount; ++i) SetSamplerState(i / 4, i % 4, savedSampler_[i]);
}

// Writes states 1 to 32 as four bytes each, low byte first on any machine, which fills the 128
// bytes exactly. Index 0 has no device state and is left out. State 18 starts at byte 68, and its
// default 0x3F800000 is written as 00 00 80 3F.
int RenderStateCache::WriteStates(uint8_t out[128]) const {
  for (int i = 1; i < kRenderStateCount; ++i) {
    const uint32_t v = wantedRender_[i];
    uint8_t* p = out + (i - 1) * 4;
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
  }
  // The number of states written, not of bytes.
  return 32;
}

// Sends at once and records nothing in the cache. Ordinary code should go through RenderStates(),
// or the applied value no longer tells what the device has.
void GR_D3D_SetRenderState(int index, uint32_t value) {
  RenderDevice* device = GR_Device();
  if (!device || index < 0 || index >= kRenderStateCount) return;
  const DeviceRenderState state = kDeviceState[index];
  // Such a state lives in the cache alone: it can be set and read back, but no device call
  // follows.
  if (state == DeviceRenderState::Count) return;
  device->SetRenderState(state, MapRenderValue(index, value));
}

void GR_D3D_SetSamplerState(int stage, int kind, uint32_t value) {
  RenderDevice* device = GR_Device();
  if (!device || stage < 0 || stage >= kTextureStages || kind < 0 || kind > 3) return;
  switch (kind) {
    case SS_MagPoint: device->SetSamplerState(stage, SamplerKind::MagFilter, value ? kFilterPoint : kFilterLinear); break;
    case SS_MinPoint: device->SetSamplerState(stage, SamplerKind::MinFilter, value ? kFilterPoint : kFilterLinear); break;
    case SS_ClampU: device->SetSamplerState(stage, SamplerKind::AddressU, value ? kAddressClamp : kAddressWrap); break;
    // The guard above leaves four kinds, so this branch is the clamp flag for V.
    default: device->SetSamplerState(stage, SamplerKind::AddressV, value ? kAddressClamp : kAddressWrap); break;
  }
}

// Normal mode uses factors 5 and 6, source alpha and its inverse. Add keeps 5 and takes 2, so the
// destination stays whole and the weighted source is added to it. An unknown mode gives normal.
void GR_SetBlendMode(int mode) {
  uint32_t source = 5, destination = 6;
  switch (mode) {
    case 1: destination = 2; break;               // add
    case 2: destination = 4; break;               // max
    case 3: source = 1; destination = 4; break;   // subtract
    default: break;                               // normal
  }
  GR_SetBlendModeExt(source, destination);
}

// Changes the two factors and leaves blending itself on or off as it was. Factors are stored as
// given; one outside 2 to 17 turns into 1 on its way to the device.
void GR_SetBlendModeExt(uint32_t source, uint32_t destination) {
  g_cache.SetRenderState(RS_SourceBlend, source);
  g_cache.SetRenderState(RS_DestinationBlend, destination);
}

void GR_SetColourWriteEnable(bool red, bool green, bool blue, bool alpha) {
  // One bit per channel: red and alpha alone give 1 + 8 = 9, all four give 15, the default.
  g_cache.SetRenderState(RS_ColourWrite, uint32_t(red) + 2u * green + 4u * blue + 8u * alpha);
}

// True when a fragment of alpha 0 leaves no trace: 0 x source + 1 x destination is the
// destination, for both accepted factors. Depth and stencil must not be written either, and a
// current shader rules it out because its output is unknown here.
bool GR_FaintFragmentsChangeNothing() {
  constexpr uint32_t kSourceAlpha = 5, kInverseSourceAlpha = 6, kOne = 2;
  const uint32_t destination = g_cache.GetRenderState(RS_DestinationBlend);
  return g_cache.GetRenderState(RS_AlphaBlend) != 0 && g_cache.GetRenderState(RS_SourceBlend) == kSourceAlpha &&
         (destination == kInverseSourceAlpha || destination == kOne) &&
         (g_cache.GetRenderState(RS_DepthTest) == 0 || g_cache.GetRenderState(RS_DepthWrite) == 0) &&
         g_cache.GetRenderState(RS_StencilTest) == 0 && !Shader_Current();
}

void GR_SetAlphaTest(bool on) {
  // Without a device the call is dropped and GR_GetAlphaTest keeps its old answer.
  if (!GR_Device()) return;
  g_cache.SetRenderState(RS_AlphaTest, on);
}
bool GR_GetAlphaTest() { return g_cache.GetRenderState(RS_AlphaTest) != 0; }
void GR_SetAlphaTestRef(uint32_t value) { g_cache.SetRenderState(RS_AlphaRef, value); }
uint32_t GR_GetAlphaTestRef() { return g_cache.GetRenderState(RS_AlphaRef); }
void GR_SetCulling(bool on) { g_cache.SetRenderState(RS_Culling, on ? 2 : 0); }

// The wish is remembered even outside 3D mode, but the depth test goes on only when both hold.
void GR_SetZEnable(bool on) {
  g_settings.hiddenSurface = on;
  g_cache.SetRenderState(RS_DepthTest, GR_Get3DMode() && on ? 1 : 0);
}

void GR_SetZWriteEnable(bool on) { g_cache.SetRenderState(RS_DepthWrite, on); }
void GR_SetLighting(bool on) { g_cache.SetRenderState(RS_Lighting, on); }
void GR_SetShading(bool smooth) { g_cache.SetRenderState(RS_Shading, smooth ? 2 : 1); }

// 1 means table fog, 2 vertex fog, 0 none or no device. Table fog wins when the device has both.
int GR_D3D_FogMethod() {
  RenderDevice* device = GR_Device();
  if (!device) return 0;
  const uint32_t caps = device->Caps().rasterCaps;
  if (caps & DeviceCaps::kRasterFogTable) return 1;
  if (caps & DeviceCaps::kRasterFogVertex) return 2;
  return 0;
}

void GR_SetFog(bool enabled, uint32_t colour, int start, int end) {
  g_settings.fogEnabled = enabled;
  g_settings.fogColour = colour;
  // Cut to 16 bits with sign, so distances run from -32768 to 32767; 40000 would become -25536.
  g_settings.fogStart = float(int16_t(start));
  g_settings.fogEnd = float(int16_t(end));
  const int method = GR_D3D_FogMethod();
  // With no fog method the stored setting turns false too, so it tells what is drawn and not what
  // was asked for.
  if (enabled && method == 0) g_settings.fogEnabled = false;
  if (!g_settings.fogEnabled) {
    g_cache.SetRenderState(RS_Fog, 0);
    return;
  }
  g_cache.SetRenderState(RS_Fog, 1);
  if (method == 1) {
    g_cache.SetRenderState(RS_FogTableMode, 3);
  } else {
    g_cache.SetRenderState(RS_FogVertexMode, 3);
    g_cache.SetRenderState(RS_RangeFog, 1);
  }
  // BGR to ARGB with an opaque alpha.
  const uint32_t argb = 0xFF000000u | (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
  // Example: colour 0x112233 has blue 11, green 22 and red 33, and becomes 0xFF332211.
  g_cache.SetRenderState(RS_FogColour, argb);
  // Comes after the settings are stored, as it reads start and end from there.
  GR_ApplyFogRange();
}

void GR_ApplyFogRange() {
  float start = g_settings.fogStart, end = g_settings.fogEnd;
  const TransformState& t = Transforms();
  // An orthographic projection takes the range as a share of the depth between the planes: with
  // near 0 and far 1000, 250 to 750 becomes 0.25 to 0.75. The two planes must differ, or this
  // divides by zero.
  if (t.fogOrthographic) {
    start = (start - t.nearPlane) / (t.farPlane - t.nearPlane);
    end = (end - t.nearPlane) / (t.farPlane - t.nearPlane);
  }
  g_cache.SetRenderState(RS_FogStart, FloatBits(start));
  g_cache.SetRenderState(RS_FogEnd, FloatBits(end));
}

void GR_Texture_SetInterpolation(bool on) {
  for (int stage = 0; stage < kTextureStages; ++stage) GR_Texture_SetInterpolationStage(stage, on);
}

void GR_Texture_SetInterpolationStage(int stage, bool on) {
  SetStageSampling(g_settings.interpolation, SS_MagPoint, SS_MinPoint, stage, on);
}

// Stage 0 speaks for the rest; a change made to another stage alone does not show here.
bool GR_Texture_GetInterpolation() { return g_settings.interpolation[0]; }

void GR_Texture_SetRepeat(bool on) {
  for (int stage = 0; stage < kTextureStages; ++stage) GR_Texture_SetRepeatStage(stage, on);
}

void GR_Texture_SetRepeatStage(int stage, bool on) {
  SetStageSampling(g_settings.repeat, SS_ClampU, SS_ClampV, stage, on);
}

bool GR_Texture_GetRepeat() { return g_settings.repeat[0]; }

// Stored as a setting only; no render or sampler state changes.
void GR_SetPerspective(bool on) { g_settings.perspective = on; }
