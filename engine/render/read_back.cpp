// Pixel read-back, texture writes and copies.
#include "engine/render/read_back.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/core/console.h"
#include "engine/core/memory_manager.h"
#include "engine/render/batch.h"
#include "engine/render/graphics_device.h"
#include "engine/render/surfaces.h"
#include "engine/render/textures.h"

namespace {

// The largest block a read-back makes: past it the size comes from a script's numbers, not from
// anything a texture holds.
constexpr int64_t kMaxBlockPixels = int64_t(1) << 28;

uint32_t* NewBlock(int width, int height) {
  if (int64_t(width) * height > kMaxBlockPixels) {
    RunnerConsole.Output("Pixel read of %d x %d refused: more than %lld pixels\n", width, height,
                         static_cast<long long>(kMaxBlockPixels));
    return nullptr;
  }
  return static_cast<uint32_t*>(MEM_ALLOC(size_t(width) * size_t(height) * 4, true));
}

// Cuts a rectangle at (x, y) to a width x height area; false when nothing is left. The sums are
// taken in 64 bits: positions and sizes come from scripts and may lie anywhere in 32 bits.
bool Clip(int64_t x, int64_t y, int64_t areaWidth, int64_t areaHeight, int* width, int* height) {
  if (x + *width > areaWidth) *width = int(std::max<int64_t>(areaWidth - x, 0));
  if (y + *height > areaHeight) *height = int(std::max<int64_t>(areaHeight - y, 0));
  return *width > 0 && *height > 0;
}

// Textures whose pixels the engine keeps in memory as well (32-bit, not drawn into).
bool HasSystemCopy(const GRTexture* texture) {
  return !texture->renderTarget && texture->systemPixels && texture->format == kTexFormatARGB;
}

// Makes the device texture when it waits for its first use; true when there is one.
bool EnsureDevice(GRTexture* texture) {
  GR_Texture_Prefetch(texture);
  return texture->texture != nullptr;
}

}  // namespace

uint32_t* GR_ReadScreenPixels(int limitWidth, int limitHeight, int x, int y, int* width, int* height) {
  GR_Batch_Flush();
  RenderDevice* device = GR_Device();
  x = std::max(x, 0);
  y = std::max(y, 0);
  if (!device || !Clip(x, y, limitWidth, limitHeight, width, height)) return nullptr;
  int targetWidth = device->BackBufferWidth(), targetHeight = device->BackBufferHeight();
  if (Surfaces().currentTarget[0] >= 0) {
    GRTexture* texture = GR_Texture_GetObject(GR_Surface_GetTexture(Surfaces().currentTarget[0]));
    if (!texture || !EnsureDevice(texture)) return nullptr;
    targetWidth = texture->Width();
    targetHeight = texture->Height();
  }
  if (!Clip(x, y, targetWidth, targetHeight, width, height)) return nullptr;
  uint32_t* block = NewBlock(*width, *height);
  if (!block) return nullptr;
  if (!device->ReadPixels(x, y, *width, *height, block)) {
    MemoryManager::Free(block);
    return nullptr;
  }
  return block;
}

uint32_t* GR_Texture_ReadPixels(GRTexture* texture, int x, int y, int width, int height) {
  GR_Batch_Flush();
  x = std::max(x, 0);
  y = std::max(y, 0);
  RenderDevice* device = GR_Device();
  if (!texture || width <= 0 || height <= 0 || !device) return nullptr;
  const bool system = HasSystemCopy(texture);
  if (!EnsureDevice(texture) && !system) return nullptr;
  int cw = width, ch = height;
  if (!Clip(x, y, texture->Width(), texture->Height(), &cw, &ch)) return nullptr;
  uint32_t* block = NewBlock(width, height);
  if (!block) return nullptr;
  if (system) {
    for (int row = 0; row < ch; ++row)
      std::memcpy(block + size_t(row) * size_t(width), texture->systemPixels + size_t(y + row) * texture->Width() + x,
                  size_t(cw) * 4);
    return block;
  }
  if (texture->renderTarget) device->ResolveRenderTarget(texture->texture.get());
  // A rectangle wholly inside the texture is read straight into the block.
  if (cw == width && ch == height) {
    if (device->ReadTexture(texture->texture.get(), x, y, cw, ch, block)) return block;
    MemoryManager::Free(block);
    return nullptr;
  }
  std::unique_ptr<uint32_t[]> rect(new uint32_t[size_t(cw) * size_t(ch)]);
  if (!device->ReadTexture(texture->texture.get(), x, y, cw, ch, rect.get())) {
    MemoryManager::Free(block);
    return nullptr;
  }
  for (int row = 0; row < ch; ++row)
    std::memcpy(block + size_t(row) * size_t(width), rect.get() + size_t(row) * size_t(cw), size_t(cw) * 4);
  return block;
}

uint32_t* GR_Texture_GetPixels(GRTexture* texture, int x, int y, int width, int height) {
  return GR_Texture_ReadPixels(texture, x, y, width, height);
}

void GRTexture_WritePixels(const uint32_t* pixels, GRTexture* texture, int x, int y, int width, int height) {
  GR_Batch_Flush();
  x = std::max(x, 0);
  y = std::max(y, 0);
  RenderDevice* device = GR_Device();
  if (!pixels || !texture || width <= 0 || height <= 0 || !device) return;
  const bool system = HasSystemCopy(texture);
  if (!EnsureDevice(texture) && !system) return;
  int cw = width, ch = height;
  if (!Clip(x, y, texture->Width(), texture->Height(), &cw, &ch)) return;
  if (system) {
    for (int row = 0; row < ch; ++row)
      std::memcpy(texture->systemPixels + size_t(y + row) * texture->Width() + x, pixels + size_t(row) * size_t(width),
                  size_t(cw) * 4);
    GRTexture_Upload(texture, x, y, cw, ch);
    return;
  }
  // Targets are written through a texture of the block's size copied onto them.
  std::unique_ptr<DeviceTexture> staging = device->CreateTexture(width, height, TextureFormat::ARGB8, nullptr);
  if (!staging || !device->UpdateTexture(staging.get(), 0, 0, width, height, pixels)) return;
  if (texture->renderTarget) {
    device->StretchRect(staging.get(), DeviceRect{0, 0, cw, ch}, texture->texture.get(),
                        DeviceRect{x, y, x + cw, y + ch}, true);
    texture->flags |= kTexFlagDirtyTarget;
  } else {
    std::unique_ptr<uint32_t[]> rect(new uint32_t[size_t(cw) * size_t(ch)]);
    for (int row = 0; row < ch; ++row)
      std::memcpy(rect.get() + size_t(row) * size_t(cw), pixels + size_t(row) * size_t(width), size_t(cw) * 4);
    device->UpdateTexture(texture->texture.get(), x, y, cw, ch, rect.get());
  }
}

void GR_Texture_CopyRect(GRTexture* destination, int dx, int dy, GRTexture* source, int sx, int sy, int width,
                         int height) {
  if (!destination || !source || !GR_Device()) return;
  EnsureDevice(destination);
  EnsureDevice(source);
  GR_Batch_Flush();
  // In 64 bits: a start at the far end of the 32-bit range moves the other corner past it.
  int64_t x0 = sx, y0 = sy, x1 = dx, y1 = dy, w = width, h = height;
  if (x0 < 0) x1 -= x0, w += x0, x0 = 0;
  if (y0 < 0) y1 -= y0, h += y0, y0 = 0;
  if (x1 < 0) x0 -= x1, w += x1, x1 = 0;
  if (y1 < 0) y0 -= y1, h += y1, y1 = 0;
  w = std::min({w, int64_t(destination->Width()) - x1, int64_t(source->Width()) - x0});
  h = std::min({h, int64_t(destination->Height()) - y1, int64_t(source->Height()) - y0});
  if (w <= 0 || h <= 0) return;
  if (!destination->texture || !source->texture) return;
  // Every corner now lies inside a texture, so each fits in 32 bits.
  const int l0 = int(x0), t0 = int(y0), l1 = int(x1), t1 = int(y1), cw = int(w), ch = int(h);
  GR_Device()->StretchRect(source->texture.get(), DeviceRect{l0, t0, l0 + cw, t0 + ch}, destination->texture.get(),
                           DeviceRect{l1, t1, l1 + cw, t1 + ch}, true);
  destination->flags |= kTexFlagDirtyTarget;
}

bool GR_Surface_ReadPixels(int id, uint8_t* out) {
  const SurfaceRecord* record = GR_Surface_Get(id);
  GRTexture* texture = record ? GR_Texture_GetObject(record->texture) : nullptr;
  if (!texture || !out) return false;
  uint32_t* block = GR_Texture_ReadPixels(texture, 0, 0, record->width, record->height);
  if (!block) return false;
  std::memcpy(out, block, size_t(record->width) * size_t(record->height) * 4);
  MemoryManager::Free(block);
  return true;
}

bool GR_Surface_WritePixels(int id, const uint8_t* pixels) {
  const SurfaceRecord* record = GR_Surface_Get(id);
  GRTexture* texture = record ? GR_Texture_GetObject(record->texture) : nullptr;
  if (!texture || !pixels) return false;
  // The block's rows may not be 4-byte aligned in the caller's memory.
  std::unique_ptr<uint32_t[]> block(new uint32_t[size_t(record->width) * size_t(record->height)]);
  std::memcpy(block.get(), pixels, size_t(record->width) * size_t(record->height) * 4);
  GRTexture_WritePixels(block.get(), texture, 0, 0, record->width, record->height);
  return true;
}
