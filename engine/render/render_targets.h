// Render targets and texture stages: binding a texture to a sampler stage (refreshing a target
// that was drawn into, once per use), the stage-0 combine, drawing into textures, and the stack
// of at most 8 saved targets that surfaces and the scene bracket build on.
#pragma once

#include <cstdint>

#include "engine/render/device/render_device.h"

struct GRTexture;

constexpr int kRenderTargetStackSize = 8;

struct RenderTargetState {
  GRTexture* current[kMaxRenderTargets] = {};
  struct Entry {
    DeviceTexture* surface[kMaxRenderTargets] = {};  // null: the back buffer (slot 0) or none
    GRTexture* texture[kMaxRenderTargets] = {};
  };
  Entry stack[kRenderTargetStackSize];
  int top = 0;
  // Stage statistics: the device texture bound last and how often that changed this frame.
  const DeviceTexture* lastBound = nullptr;
  int textureChanges = 0;
};
RenderTargetState& RenderTargets();
void GR_RenderTarget_Reset();

// Binds a texture (null: none) to a sampler stage 0-8.
void GR_SetStageTexture(int stage, GRTexture* texture);
// Copies what was drawn into a target into its sampled texture.
void GRTexture_Resolve(GRTexture* texture);
void GR_SetTextureCombine(bool textured);
bool GR_SetRenderTarget(int slot, GRTexture* texture);
bool GR_PushRenderTarget();
bool GR_PopRenderTarget();
void GR_PopAllRenderTargets();
// A texture being freed (or losing its device objects) leaves the current targets, the stack
// and the statistics.
void GR_RenderTarget_ForgetTexture(GRTexture* texture);
