// Render targets and texture stages.
#include "engine/render/render_targets.h"

#include "engine/render/batch.h"
#include "engine/render/graphics_device.h"
#include "engine/render/textures.h"

namespace {

// Tracks which texture each target slot draws into, and binds textures for sampling. Setting or
// popping a target marks its texture dirty, and the next GR_SetStageTexture of that texture
// resolves it before binding, so one copy covers all drawing since the last resolve. Push records
// the device's surfaces beside the engine's texture pointers, and pop puts both back. Both changes
// of target flush the batch first, so quads already gathered land in the target they were meant
// for.
RenderTargetState g_targets;

int SlotCount() { return GR_DeviceState().maxRenderTargets; }

}  // namespace

RenderTargetState& RenderTargets() { return g_targets; }
void GR_RenderTarget_Reset() { g_targets = RenderTargetState{}; }

void GR_SetStageTexture(int stage, GRTexture* texture) {
  RenderDevice* device = GR_Device();
  if (stage < 0 || stage >= kSamplerStages || !device) return;
  if (!texture) {
    device->SetTexture(stage, nullptr);
    return;
  }
  GR_Texture_Prefetch(texture);
  if (texture->flags & kTexFlagDirtyTarget) GRTexture_Resolve(texture);
  DeviceTexture* bound = texture->texture.get();
  // The batch's stage is bound for drawing: a frame that is not submitted draws nothing, and every
  // submitted draw binds its texture there first (other stages keep what game code set).
  if (GR_Batch_Submits() || stage != Batch().stage) device->SetTexture(stage, bound);
  // Counted even when the device call above was skipped, so the statistic does not depend on
  // whether frames are submitted.
  if (bound != g_targets.lastBound) {
    ++g_targets.textureChanges;
    g_targets.lastBound = bound;
  }
}

void GRTexture_Resolve(GRTexture* texture) {
  // An on-demand texture without its device texture has nothing to copy, and its dirty flag stays
  // set.
  if (!texture || (Textures().onDemand && !texture->texture)) return;
  texture->flags &= ~kTexFlagDirtyTarget;
  if (RenderDevice* device = GR_Device(); device && texture->texture) device->ResolveRenderTarget(texture->texture.get());
}

void GR_SetTextureCombine(bool textured) {
  if (RenderDevice* device = GR_Device())
    device->SetTextureCombine(textured ? TextureCombine::Modulate : TextureCombine::SelectTexture);
}

bool GR_SetRenderTarget(int slot, GRTexture* texture) {
  RenderDevice* device = GR_Device();
  if (!device) return false;
  GR_Batch_Flush();
  // Must come before the device call: a null surface there stands for the back buffer in slot 0,
  // not for this texture.
  if (texture && Textures().onDemand && !texture->texture) SetupD3DTexture(texture);
  if (slot < 0 || slot >= SlotCount()) return false;
  const bool ok = device->SetRenderTarget(slot, texture ? texture->texture.get() : nullptr);
  g_targets.current[slot] = texture;
  if (texture) texture->flags |= kTexFlagDirtyTarget;
  return ok;
}

bool GR_PushRenderTarget() {
  // With 8 entries saved, a ninth push stores nothing and returns false, so it must not be matched
  // by a pop.
  if (g_targets.top >= kRenderTargetStackSize) return false;
  RenderDevice* device = GR_Device();
  RenderTargetState::Entry& entry = g_targets.stack[g_targets.top];
  for (int slot = 0; slot < kMaxRenderTargets; ++slot) {
    entry.surface[slot] = device && slot < SlotCount() ? device->GetRenderTarget(slot) : nullptr;
    entry.texture[slot] = slot < SlotCount() ? g_targets.current[slot] : nullptr;
  }
  ++g_targets.top;
  return true;
}

bool GR_PopRenderTarget() {
  RenderDevice* device = GR_Device();
  if (!device || g_targets.top == 0) return false;
  GR_Batch_Flush();
  RenderTargetState::Entry& entry = g_targets.stack[--g_targets.top];
  for (int slot = 0; slot < SlotCount(); ++slot) {
    if (!device->SetRenderTarget(slot, entry.surface[slot])) return false;
    entry.surface[slot] = nullptr;
    GRTexture* texture = entry.texture[slot];
    g_targets.current[slot] = texture;
    if (texture) {
      if (Textures().onDemand && !texture->texture) SetupD3DTexture(texture);
      // Drawing may go on in the restored target, so its next use as a source has to resolve it
      // again.
      texture->flags |= kTexFlagDirtyTarget;
      entry.texture[slot] = nullptr;
    }
  }
  return true;
}

void GR_PopAllRenderTargets() {
  // Every pop shrinks the stack, even one whose device call fails.
  while (g_targets.top > 0 && GR_Device()) GR_PopRenderTarget();
}

void GR_RenderTarget_ForgetTexture(GRTexture* texture) {
  if (!texture) return;
  // Read from the texture itself, so this has to run before its device texture is released.
  const DeviceTexture* surface = texture->texture.get();
  for (GRTexture*& current : g_targets.current)
    if (current == texture) current = nullptr;
  for (RenderTargetState::Entry& entry : g_targets.stack)
    for (int slot = 0; slot < kMaxRenderTargets; ++slot) {
      if (entry.texture[slot] == texture) entry.texture[slot] = nullptr;
      if (surface && entry.surface[slot] == surface) entry.surface[slot] = nullptr;
    }
  // A later device texture could get the same address and would then not count as a change.
  if (surface && g_targets.lastBound == surface) g_targets.lastBound = nullptr;
}
