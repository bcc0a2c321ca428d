// The render-state cache against a recording device: what reaches the device, when, and as
// which value.
#include <cstring>

#include "tests/render/render_test_support.h"

namespace {

// Fog start and end are stored as float bits in 32-bit states; memcpy reads them back without
// breaking aliasing rules.
float AsFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// These build expected entries with no matrix or object, which == ignores anyway.
DeviceCall Rs(DeviceRenderState s, uint32_t v) { return {DeviceCall::RenderState, int(s), 0, v, {}}; }
DeviceCall Ss(int stage, SamplerKind k, uint32_t v) { return {DeviceCall::SamplerState, stage, int(k), v, {}}; }

using CacheTest = RecordingDeviceTest;

// After a reset, 29 render states reach the device, each exactly once and in the order listed
// below.
TEST_F(CacheTest, ResetSendsEveryMappedStateOnceInIndexOrder) {
  RenderStates().Apply();
  const std::vector<DeviceCall> expected = {
      Rs(DeviceRenderState::DepthEnable, 0),      Rs(DeviceRenderState::FillMode, 3),
      Rs(DeviceRenderState::ShadeMode, 2),        Rs(DeviceRenderState::DepthWriteEnable, 1),
      Rs(DeviceRenderState::AlphaTestEnable, 0),  Rs(DeviceRenderState::SourceBlend, 5),
      Rs(DeviceRenderState::DestinationBlend, 6), Rs(DeviceRenderState::CullMode, 1),
      Rs(DeviceRenderState::DepthFunc, 4),        Rs(DeviceRenderState::AlphaRef, 0),
      Rs(DeviceRenderState::AlphaFunc, 5),        Rs(DeviceRenderState::AlphaBlendEnable, 1),
      Rs(DeviceRenderState::FogEnable, 0),        Rs(DeviceRenderState::FogColour, 0),
      Rs(DeviceRenderState::FogTableMode, 1),     Rs(DeviceRenderState::FogStart, 0),
      Rs(DeviceRenderState::FogEnd, 0x3F800000),  Rs(DeviceRenderState::RangeFogEnable, 0),
      Rs(DeviceRenderState::Lighting, 0),         Rs(DeviceRenderState::FogVertexMode, 3),
      Rs(DeviceRenderState::ColourWriteEnable, 15), Rs(DeviceRenderState::StencilEnable, 0),
      Rs(DeviceRenderState::StencilFail, 1),      Rs(DeviceRenderState::StencilDepthFail, 1),
      Rs(DeviceRenderState::StencilPass, 1),      Rs(DeviceRenderState::StencilFunc, 8),
      Rs(DeviceRenderState::StencilRef, 0),       Rs(DeviceRenderState::StencilMask, 0xFFFFFFFF),
      Rs(DeviceRenderState::StencilWriteMask, 0xFFFFFFFF)};
  // The default FogEnd of 0x3F800000 is the bit pattern of 1.0f.
  EXPECT_EQ(calls_, expected);
  // A flush leaves nothing dirty, so the next Apply has nothing to send.
  EXPECT_EQ(RenderStates().DirtyMask(), 0u);

  calls_.clear();
  RenderStates().Apply();
  EXPECT_TRUE(calls_.empty());
}

TEST_F(CacheTest, ChangesThatCancelOutBeforeTheFlushSendNothing) {
  RenderStates().Apply();
  calls_.clear();
  // Setting mode 1 and then mode 0 brings the wanted values back to those already applied, so the
  // dirty mask clears again before any flush.
  GR_SetBlendMode(1);
  EXPECT_NE(RenderStates().DirtyMask(), 0u);
  GR_SetBlendMode(0);
  EXPECT_EQ(RenderStates().DirtyMask(), 0u);
  RenderStates().Apply();
  EXPECT_TRUE(calls_.empty());

  GR_SetBlendMode(3);
  RenderStates().Apply();
  // Mode 3 changes both blend states, to 1 and 4.
  EXPECT_EQ(calls_, (std::vector<DeviceCall>{Rs(DeviceRenderState::SourceBlend, 1),
                                              Rs(DeviceRenderState::DestinationBlend, 4)}));
}

// Engine values outside the valid range reach the device as the state's default.
TEST_F(CacheTest, ValuesAreMappedOntoTheDevice) {
  // index and value are what the engine sets; state and sent are the device state and value
  // expected to reach the device.
  struct Case {
    int index;
    uint32_t value;
    DeviceRenderState state;
    uint32_t sent;
  } cases[] = {
      {RS_SourceBlend, 0, DeviceRenderState::SourceBlend, 1},
      {RS_SourceBlend, 18, DeviceRenderState::SourceBlend, 1},
      {RS_DestinationBlend, 17, DeviceRenderState::DestinationBlend, 17},
      {RS_FillMode, 1, DeviceRenderState::FillMode, 1},
      {RS_FillMode, 7, DeviceRenderState::FillMode, 3},
      {RS_Shading, 0, DeviceRenderState::ShadeMode, 2},
      {RS_Shading, 1, DeviceRenderState::ShadeMode, 1},
      {RS_Culling, 1, DeviceRenderState::CullMode, 2},
      {RS_Culling, 2, DeviceRenderState::CullMode, 3},
      {RS_Culling, 5, DeviceRenderState::CullMode, 1},
      {RS_DepthFunc, 0, DeviceRenderState::DepthFunc, 8},
      {RS_AlphaFunc, 7, DeviceRenderState::AlphaFunc, 7},
      {RS_StencilFunc, 9, DeviceRenderState::StencilFunc, 8},
      {RS_StencilFail, 0, DeviceRenderState::StencilFail, 1},
      {RS_StencilPass, 8, DeviceRenderState::StencilPass, 8},
      {RS_StencilDepthFail, 9, DeviceRenderState::StencilDepthFail, 1},
      {RS_FogTableMode, 2, DeviceRenderState::FogTableMode, 2},
      {RS_FogVertexMode, 4, DeviceRenderState::FogVertexMode, 3},
      {RS_ColourWrite, 0x1A, DeviceRenderState::ColourWriteEnable, 0xA},
  };
  // Applying first leaves only each case's own change to send.
  RenderStates().Apply();
  for (const Case& c : cases) {
    // The two SourceBlend cases both send 1, yet each expects one call, so a change is judged by
    // the engine value and not by what the device last got. Culling 1, 2 and 5 reach the device as
    // 2, 3 and 1, and ColourWrite 0x1A keeps only its low four bits, 0xA.
    SCOPED_TRACE(c.index);
    calls_.clear();
    RenderStates().SetRenderState(c.index, c.value);
    RenderStates().Apply();
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0], Rs(c.state, c.sent));
  }
}

TEST_F(CacheTest, StatesWithoutADeviceStateAndOutOfRangeQueries) {
  RenderStates().Apply();
  calls_.clear();
  // States 0, 14, 19 and 22 are stored, as GetRenderState(14) shows, but never sent.
  for (int unused : {0, 14, 19, 22}) RenderStates().SetRenderState(unused, 7);
  RenderStates().Apply();
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(RenderStates().GetRenderState(14), 7u);
  // Out-of-range indices read as 0: render state 33, sampler stage 8 and sampler kind 4.
  EXPECT_EQ(RenderStates().GetRenderState(33), 0u);
  EXPECT_EQ(RenderStates().GetSamplerState(8, 0), 0u);
  EXPECT_EQ(RenderStates().GetSamplerState(0, 4), 0u);
}

TEST_F(CacheTest, InterpolationAndRepeatDriveTheSamplers) {
  RenderStates().Apply();
  calls_.clear();
  GR_Texture_SetInterpolation(false);
  RenderStates().Apply();
  std::vector<DeviceCall> expected;
  // Stage by stage, the magnification filter comes before the minification filter, 16 calls for 8
  // stages.
  for (int stage = 0; stage < 8; ++stage) {
    expected.push_back(Ss(stage, SamplerKind::MagFilter, kFilterPoint));
    expected.push_back(Ss(stage, SamplerKind::MinFilter, kFilterPoint));
  }
  EXPECT_EQ(calls_, expected);
  EXPECT_FALSE(GR_Texture_GetInterpolation());

  calls_.clear();
  GR_Texture_SetRepeat(false);  // after a reset every sampler wraps
  RenderStates().Apply();
  // Repeat drives AddressU and AddressV on all 8 stages: 16 calls, the first on stage 0 U and the
  // last on stage 7 V.
  ASSERT_EQ(calls_.size(), 16u);
  EXPECT_EQ(calls_[0], Ss(0, SamplerKind::AddressU, kAddressClamp));
  calls_.clear();
  GR_Texture_SetRepeat(true);
  RenderStates().Apply();
  ASSERT_EQ(calls_.size(), 16u);
  EXPECT_EQ(calls_[15], Ss(7, SamplerKind::AddressV, kAddressWrap));
  EXPECT_TRUE(GR_Texture_GetRepeat());

  // Stage 8 does not exist: nothing changes.
  calls_.clear();
  GR_Texture_SetInterpolationStage(8, true);
  GR_Texture_SetRepeatStage(8, false);
  // Stage 8 is ignored by both setters and marks nothing dirty.
  EXPECT_EQ(RenderStates().DirtyMask(), 0u);
  GR_Texture_SetInterpolationStage(3, true);
  RenderStates().Apply();
  EXPECT_EQ(calls_, (std::vector<DeviceCall>{Ss(3, SamplerKind::MagFilter, kFilterLinear),
                                              Ss(3, SamplerKind::MinFilter, kFilterLinear)}));
}

TEST_F(CacheTest, SaveAndRestoreBringBackTheWantedValues) {
  RenderStates().Apply();
  // Mode 1 is never applied before the save, so the saved values differ from the mode 3 values
  // applied later.
  GR_SetBlendMode(1);
  GR_Texture_SetRepeatStage(2, false);
  RenderStates().Save();
  GR_SetBlendMode(3);
  GR_SetZWriteEnable(false);
  GR_Texture_SetRepeatStage(2, true);
  RenderStates().Apply();
  calls_.clear();
  RenderStates().Restore();
  EXPECT_EQ(RenderStates().GetRenderState(RS_SourceBlend), 5u);
  EXPECT_EQ(RenderStates().GetRenderState(RS_DestinationBlend), 2u);
  EXPECT_EQ(RenderStates().GetRenderState(RS_DepthWrite), 1u);
  EXPECT_EQ(RenderStates().GetSamplerState(2, SS_ClampU), 1u);
  RenderStates().Apply();
  // Only states that differ from those last applied are sent: render states in index order first,
  // then the stage 2 addressing.
  EXPECT_EQ(calls_, (std::vector<DeviceCall>{
                        Rs(DeviceRenderState::DepthWriteEnable, 1), Rs(DeviceRenderState::SourceBlend, 5),
                        Rs(DeviceRenderState::DestinationBlend, 2), Ss(2, SamplerKind::AddressU, kAddressClamp),
                        Ss(2, SamplerKind::AddressV, kAddressClamp)}));
}

TEST_F(CacheTest, ApplyAllSendsEverythingAgain) {
  RenderStates().Apply();
  calls_.clear();
  RenderStates().ApplyAll();
  // 32 sampler states: 8 stages times the four sampler kinds.
  EXPECT_EQ(Calls(DeviceCall::RenderState).size(), 29u);
  EXPECT_EQ(Calls(DeviceCall::SamplerState).size(), 32u);
}

TEST_F(CacheTest, WriteStatesGivesStatesOneToThirtyTwoAsLittleEndianWords) {
  // The state is written without an Apply, so WriteStates reports wanted values.
  GR_SetAlphaTestRef(0x12345678);
  uint8_t out[128];
  // Returns 32 states of 4 bytes each, 128 bytes; state n starts at (n - 1) * 4, least significant
  // byte first, so 0x12345678 gives 0x78 first and 0x12 last.
  EXPECT_EQ(RenderStates().WriteStates(out), 32);
  EXPECT_EQ(out[(RS_AlphaRef - 1) * 4], 0x78);
  EXPECT_EQ(out[(RS_AlphaRef - 1) * 4 + 3], 0x12);
  EXPECT_EQ(out[(RS_FillMode - 1) * 4], 3);
  EXPECT_EQ(out[(RS_StencilWriteMask - 1) * 4 + 3], 0xFF);
}

TEST_F(CacheTest, BackEndsSetTheirStates) {
  GR_SetColourWriteEnable(true, false, true, false);
  // The first and third flags set give 5, bits 0 and 2.
  EXPECT_EQ(RenderStates().GetRenderState(RS_ColourWrite), 5u);
  GR_SetBlendModeExt(9, 12);
  EXPECT_EQ(RenderStates().GetRenderState(RS_SourceBlend), 9u);
  EXPECT_EQ(RenderStates().GetRenderState(RS_DestinationBlend), 12u);
  GR_SetBlendMode(2);
  // Mode 2 leaves a destination blend of 4.
  EXPECT_EQ(RenderStates().GetRenderState(RS_DestinationBlend), 4u);
  GR_SetAlphaTest(true);
  EXPECT_TRUE(GR_GetAlphaTest());
  GR_SetCulling(true);
  EXPECT_EQ(RenderStates().GetRenderState(RS_Culling), 2u);
  GR_SetShading(false);
  EXPECT_EQ(RenderStates().GetRenderState(RS_Shading), 1u);
  GR_SetLighting(true);
  EXPECT_EQ(RenderStates().GetRenderState(RS_Lighting), 1u);
}

TEST_F(CacheTest, AlphaTestNeedsADevice) {
  GR_D3D_AttachDevice(nullptr);
  // With no device attached, alpha test stays off.
  GR_SetAlphaTest(true);
  EXPECT_FALSE(GR_GetAlphaTest());
}

TEST_F(CacheTest, HiddenSurfaceRemovalOnlyIn3DMode) {
  // Z enable alone does not turn the depth test on; only 3D mode does, and leaving 3D mode clears
  // depth test, perspective and hidden-surface removal.
  GR_SetZEnable(true);
  EXPECT_EQ(RenderStates().GetRenderState(RS_DepthTest), 0u);
  GR_Set3DMode(true);
  EXPECT_EQ(RenderStates().GetRenderState(RS_DepthTest), 1u);
  EXPECT_TRUE(GR_RenderSettings().perspective);
  GR_Set3DMode(false);
  EXPECT_EQ(RenderStates().GetRenderState(RS_DepthTest), 0u);
  EXPECT_FALSE(GR_RenderSettings().perspective);
  EXPECT_FALSE(GR_RenderSettings().hiddenSurface);
}

TEST_F(CacheTest, TableFogWithAnOrthographicProjectionMapsTheRangeIntoDepth) {
  GR_SetProjectionOrtho(0, 0, 64, 48, 0);
  // The colour 0x00336699 is stored with red and blue swapped and alpha forced to 0xFF, and the
  // orthographic range maps onto depth 0 to 1.
  GR_SetFog(true, 0x00336699, 1, 32000);
  EXPECT_EQ(RenderStates().GetRenderState(RS_Fog), 1u);
  EXPECT_EQ(RenderStates().GetRenderState(RS_FogTableMode), 3u);
  EXPECT_EQ(RenderStates().GetRenderState(RS_FogColour), 0xFF996633u);
  EXPECT_EQ(AsFloat(RenderStates().GetRenderState(RS_FogStart)), 0.0f);
  EXPECT_EQ(AsFloat(RenderStates().GetRenderState(RS_FogEnd)), 1.0f);

  // A perspective projection keeps the range as given; 40000 is read as a 16-bit number.
  GR_SetProjectionPerspective(0, 0, 64, 48, 0);
  GR_SetFog(true, 0, 100, 40000);
  EXPECT_EQ(AsFloat(RenderStates().GetRenderState(RS_FogStart)), 100.0f);
  // int16_t(40000) is 40000 - 65536 = -25536.
  EXPECT_EQ(AsFloat(RenderStates().GetRenderState(RS_FogEnd)), float(int16_t(40000)));
}

class VertexFogCacheTest : public RecordingDeviceTest {
  // Only vertex fog is reported, so fog must avoid the table mode.
  uint32_t Caps() const override { return DeviceCaps::kRasterFogVertex; }
};

TEST_F(VertexFogCacheTest, VertexFogUsesRangeFog) {
  GR_SetFog(true, 0, 10, 20);
  EXPECT_EQ(RenderStates().GetRenderState(RS_FogVertexMode), 3u);
  EXPECT_EQ(RenderStates().GetRenderState(RS_RangeFog), 1u);
  // The table mode keeps its reset value of 1.
  EXPECT_EQ(RenderStates().GetRenderState(RS_FogTableMode), 1u);
}

class NoFogCacheTest : public RecordingDeviceTest {
  // No fog capability at all.
  uint32_t Caps() const override { return 0; }
};

TEST_F(NoFogCacheTest, FogStaysOffWithoutSupport) {
  GR_SetFog(true, 0xFFFFFF, 0, 100);
  EXPECT_FALSE(GR_RenderSettings().fogEnabled);
  EXPECT_EQ(RenderStates().GetRenderState(RS_Fog), 0u);
}

// States changed while vertices wait are sent only after those vertices are drawn.
TEST_F(CacheTest, TheBatchDrawsBeforeItSendsNewStates) {
  RenderStates().Apply();
  calls_.clear();
  // Each rectangle reserves six vertices of 16 bytes.
  DrawRectangle(0, 0, 10, 10, 0xFFFFFFFF);
  DrawRectangle(10, 0, 20, 10, 0xFFFFFFFF);
  EXPECT_TRUE(Calls(DeviceCall::Draw).empty());  // one batch so far, not drawn yet
  GR_SetBlendMode(1);
  DrawRectangle(20, 0, 30, 10, 0xFFFFFFFF);
  GR_Batch_Flush();
  // The first two rectangles, 12 vertices and 4 triangles, are drawn before the blend change; mode
  // 1 changes only the destination blend, and the third rectangle's 2 triangles follow.
  const std::vector<DeviceCall> expected = {
      {DeviceCall::Draw, int(PrimitiveType::TriangleList), 4, 16, {}},
      Rs(DeviceRenderState::DestinationBlend, 2),
      {DeviceCall::Draw, int(PrimitiveType::TriangleList), 2, 16, {}},
  };
  std::vector<DeviceCall> seen;
  // Texture, lock and other calls also reach the log, so only draws and render states are
  // compared.
  for (const DeviceCall& c : calls_)
    if (c.kind == DeviceCall::Draw || c.kind == DeviceCall::RenderState) seen.push_back(c);
  EXPECT_EQ(seen, expected);
}

TEST_F(CacheTest, StripsAreNeverJoined) {
  RenderStates().Apply();
  calls_.clear();
  // Two strips of four vertices each must stay two draws, as joining them would connect their
  // ends.
  for (int i = 0; i < 2; ++i) ASSERT_NE(GR_Batch_Reserve(PrimitiveType::TriangleStrip, nullptr, 16, 4), nullptr);
  GR_Batch_Flush();
  EXPECT_EQ(Calls(DeviceCall::Draw).size(), 2u);
}

}  // namespace
