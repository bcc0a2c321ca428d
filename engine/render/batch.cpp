// The vertex batch: one open batch of same-type, same-texture, same-layout vertices.
#include "engine/render/batch.h"

#include <cstdint>
#include <vector>

#include "engine/render/graphics_device.h"
#include "engine/render/render_state_cache.h"

namespace {

struct BatchState {
  std::vector<uint8_t> vertices;
  PrimitiveType type = PrimitiveType::TriangleList;
  int texture = -1;
  int stride = 0;
  int count = 0;
};
BatchState g_batch;

uint32_t LayoutOfStride(int stride) {
  switch (stride) {
    case 16: return kFVF_PositionColour;
    case 24: return kFVF_PositionColourUV;
    case 36: return kFVF_PositionNormalColourUV;
    default: return 0;
  }
}

int PrimitiveCount(PrimitiveType type, int vertices) {
  switch (type) {
    case PrimitiveType::PointList: return vertices;
    case PrimitiveType::LineList: return vertices / 2;
    case PrimitiveType::LineStrip: return vertices - 1;
    case PrimitiveType::TriangleList: return vertices / 3;
    case PrimitiveType::TriangleStrip:
    case PrimitiveType::TriangleFan: return vertices - 2;
  }
  return 0;
}

// Strips and fans cannot be joined: each request is a draw of its own.
bool Joinable(PrimitiveType type) {
  return type != PrimitiveType::LineStrip && type != PrimitiveType::TriangleStrip &&
         type != PrimitiveType::TriangleFan;
}

}  // namespace

void* GR_Batch_Reserve(PrimitiveType type, int texture, int stride, int count) {
  if (count <= 0 || LayoutOfStride(stride) == 0) return nullptr;
  if (g_batch.count > 0 && (type != g_batch.type || texture != g_batch.texture || stride != g_batch.stride ||
                            !Joinable(type) || RenderStates().DirtyMask() != 0))
    GR_Batch_Flush();
  if (g_batch.count == 0 && RenderStates().DirtyMask() != 0) RenderStates().Apply();
  g_batch.type = type;
  g_batch.texture = texture;
  g_batch.stride = stride;
  const size_t offset = size_t(g_batch.count) * size_t(stride);
  g_batch.vertices.resize(offset + size_t(count) * size_t(stride));
  g_batch.count += count;
  return g_batch.vertices.data() + offset;
}

void GR_Batch_Flush() {
  if (g_batch.count > 0) {
    if (RenderDevice* device = GR_Device()) {
      const int primitives = PrimitiveCount(g_batch.type, g_batch.count);
      device->DrawPrimitiveUP(g_batch.type, primitives, g_batch.vertices.data(), g_batch.stride,
                              LayoutOfStride(g_batch.stride));
    }
    g_batch.count = 0;
    g_batch.vertices.clear();
  }
  if (RenderStates().DirtyMask() != 0) RenderStates().Apply();
}

void GR_Batch_Reset() { g_batch = BatchState{}; }
