// Pixel read-back, texture writes and copies.
#include "engine/render/read_back.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/core/memory_manager.h"
#include "engine/render/batch.h"
#include "engine/render/graphics_device.h"
#include "engine/render/surfaces.h"
#include "engine/render/textures.h"

namespace {

uint32_t* NewBlock(int width, int height) {
  return static_cast<uint32_t*>(MEM_ALLOC(size_t(width) * size_t(height) * 4, true));
}

// Cuts a rectangle at (x, y) to a width x height area; false when nothing is left.
bool Clip(int x, int y, int areaWidth, int areaHeight, int* width, int* height) {
  if (x + *width > areaWidth) *width = areaWidth - x;
  if (y + *height > areaHeight) *height = areaHeight - y;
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
  if (system) {
    for (int row = 0; row < ch; ++row)
      std::memcpy(block + size_t(row) * size_t(width), texture->systemPixels + size_t(y + row) * texture->Width() + x,
                  size_t(cw) * 4);
    return block;
  }
  if (texture->renderTarget) device->ResolveRenderTarget(texture->texture.get());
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
  if (sx < 0) dx -= sx, width += sx, sx = 0;
  if (sy < 0) dy -= sy, height += sy, sy = 0;
  if (dx < 0) sx -= dx, width += dx, dx = 0;
  if (dy < 0) sy -= dy, height += dy, dy = 0;
  Clip(dx, dy, destination->Width(), destination->Height(), &width, &height);
  if (!Clip(sx, sy, source->Width(), source->Height(), &width, &height)) return;
  if (!destination->texture || !source->texture) return;
  GR_Device()->StretchRect(source->texture.get(), DeviceRect{sx, sy, sx + width, sy + height},
                           destination->texture.get(), DeviceRect{dx, dy, dx + width, dy + height}, true);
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
