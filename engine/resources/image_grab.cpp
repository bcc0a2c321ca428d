// Screen and surface rectangles read back into bitmaps.
#include "engine/resources/image_grab.h"

#include <algorithm>

#include "engine/core/memory_manager.h"
#include "engine/render/batch.h"
#include "engine/render/graphics_device.h"
#include "engine/render/read_back.h"
#include "engine/render/surfaces.h"
#include "engine/render/textures.h"
#include "engine/render/transforms.h"
#include "engine/resources/bitmap.h"

namespace {

// The block from either pixel read is engine memory that must go back through MemoryManager::Free,
// so plain delete would be wrong; the deleter covers the early returns too.
struct BlockFree {
  void operator()(uint32_t* p) const { MemoryManager::Free(p); }
};
using PixelBlock = std::unique_ptr<uint32_t, BlockFree>;

}  // namespace

std::unique_ptr<TBitmap> TBitmap_FromPixels(const uint32_t* pixels, int width, int height) {
  return CreateTBitmapFromPixels(pixels, width, height);
}

std::unique_ptr<TBitmap> GR_GrabScreenBitmap(int x, int y, int width, int height) {
  const int32_t* bounds = Transforms().viewBounds;
  // Raising a negative start to 0 leaves the size alone: x = -10 with width 50 reads columns 0 to
  // 49, not 0 to 39.
  x = std::max(x, 0);
  y = std::max(y, 0);
  const int limitWidth = bounds[2] - bounds[0], limitHeight = bounds[3] - bounds[1];
  // In a view 640 wide, x = 600 with width 100 is cut to 40, while x = 700 leaves -60 and ends at
  // the test below.
  width = std::min(width, limitWidth - x);
  height = std::min(height, limitHeight - y);
  if (width < 1 || height < 1) return nullptr;
  // The size goes in by pointer, so the bitmap is built from whatever width and height hold after
  // the read.
  PixelBlock block(GR_ReadScreenPixels(limitWidth, limitHeight, x, y, &width, &height));
  if (!block) return nullptr;
  return TBitmap_FromPixels(block.get(), width, height);
}

std::unique_ptr<TBitmap> GR_Surface_ToBitmap(int id, int x, int y, int width, int height) {
  if (!GR_Device()) return nullptr;
  // Draws still waiting in the batch must reach the surface before its texture is read, or they
  // would be absent from the bitmap.
  GR_Batch_Flush();
  GRTexture* texture = GR_Surface_Exists(id) ? GR_Texture_GetObject(GR_Surface_GetTexture(id)) : nullptr;
  if (!texture || width <= 0 || height <= 0) return nullptr;
  PixelBlock block(GR_Texture_ReadPixels(texture, x, y, width, height));
  if (!block) return nullptr;
  return TBitmap_FromPixels(block.get(), width, height);
}
