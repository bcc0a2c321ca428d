// The graphics recorder.
#include "engine/render/graphics_recorder.h"

#include "engine/render/render_state_cache.h"
#include "engine/render/render_targets.h"
#include "engine/render/textures.h"
#include "engine/render/transforms.h"

namespace {

// Records primitives as plain lists of triangles, lines and points and replays them as one model.
// Record splits strips and fans into those lists, and Draw turns each list into a vertex buffer on
// first use and submits it under a shifted world matrix. Recolouring edits the stored vertices and
// drops the buffers, so the next Draw builds them again. g_current does not own its recorder; the
// destructor clears it when it points to the one being destroyed.
GraphicsRecorder* g_current = nullptr;

void Append(RecordedList& list, const Prim3DVertex& v) { list.vertices.push_back(v); }

void Recolour(RecordedList& list, uint32_t key, uint32_t colour) {
  // Compares the whole 32-bit colour, alpha included.
  for (Prim3DVertex& v : list.vertices)
    if (v.colour == key) v.colour = colour;
  if (list.buffer) GRVertexBuffer_Release(list.buffer.get());
  list.buffer.reset();
}

void DrawList(RecordedList& list, PrimitiveType type, GRTexture* texture) {
  const auto n = int(list.vertices.size());
  if (n == 0) return;
  if (!list.buffer) {
    list.vertices.shrink_to_fit();
    auto record = std::make_unique<GRVertexBuffer>();
    // On failure the new record is dropped and the list stays undrawn; the next Draw tries again.
    if (!GRVertexBuffer_Create(record.get(), int(kFVF_PositionNormalColourUV), n, 0)) return;
    GRVertexBuffer_Update(record.get(), list.vertices.data(), n * int(sizeof(Prim3DVertex)));
    list.buffer = std::move(record);
  }
  GRVertexBuffer_Submit(type, n, texture, list.buffer.get());
}

}  // namespace

GraphicsRecorder::~GraphicsRecorder() {
  if (g_current == this) g_current = nullptr;
  for (RecordedList* list : {&triangles, &lines, &points})
    if (list->buffer) GRVertexBuffer_Release(list->buffer.get());
}

// Types outside 2 to 6 are stored as points.
void GraphicsRecorder::Record(int type, int n, const Prim3DVertex* v) {
  if (n <= 0 || !v) return;
  switch (type) {
    case 2:
      for (int i = 0; i < n; ++i) Append(lines, v[i]);
      break;
    case 3:
      // Inner points are stored twice: a strip of 4 gives 3 lines, so 6 vertices.
      for (int i = 0; i + 1 < n; ++i) Append(lines, v[i]), Append(lines, v[i + 1]);
      break;
    case 4:
      for (int i = 0; i < n; ++i) Append(triangles, v[i]);
      break;
    case 5:
      // Every odd triangle of a strip is reversed so that all keep one winding.
      for (int i = 0; i + 2 < n; ++i) {
        if (i % 2 == 0)
          Append(triangles, v[i]), Append(triangles, v[i + 1]), Append(triangles, v[i + 2]);
        else
          Append(triangles, v[i + 2]), Append(triangles, v[i + 1]), Append(triangles, v[i]);
      }
      break;
    case 6:
      // Each triangle shares the first vertex: a fan of 5 gives 3 triangles.
      for (int i = 1; i + 1 < n; ++i) Append(triangles, v[0]), Append(triangles, v[i]), Append(triangles, v[i + 1]);
      break;
    default:
      for (int i = 0; i < n; ++i) Append(points, v[i]);
      break;
  }
}

void GraphicsRecorder::Recolour(uint32_t c) {
  // A recording that took no draw colour keeps every colour it has.
  if (colourKey == 0 || (colourKey & 1u)) return;
  // Bit 0 is cleared so that the new key passes the odd-key test next time: 0xFF0000FF is stored
  // as 0xFF0000FE.
  const uint32_t colour = c & ~1u;
  for (RecordedList* list : {&triangles, &lines, &points}) ::Recolour(*list, colourKey, colour);
  colourKey = colour;
}

void GraphicsRecorder::Draw(float x, float y, float z) {
  // Drawing queued earlier must go out under the old world matrix.
  GR_Batch_Flush();
  Matrix previous, translation, world;
  GR_GetMatrix(kMatrixWorld, &previous);
  Matrix_BuildTranslation(&translation, x, y, z);
  Matrix_Multiply(&world, translation, previous);
  GR_SetMatrix(kMatrixWorld, world);
  Transforms().transformChanged = true;
  const bool repeat = GR_Texture_GetRepeat();
  GR_Texture_SetRepeat(true);
  DrawList(triangles, PrimitiveType::TriangleList, texture);
  DrawList(lines, PrimitiveType::LineList, texture);
  DrawList(points, PrimitiveType::PointList, texture);
  GR_Texture_SetRepeat(repeat);
  GR_SetMatrix(kMatrixWorld, previous);
  Transforms().transformChanged = true;
}

GraphicsRecorder* GraphicsRecorder_Current() { return g_current; }
void GraphicsRecorder_SetCurrent(GraphicsRecorder* recorder) { g_current = recorder; }

// Null stands both for the handle -1, meaning no texture, and for a handle that can't be resolved.
GRTexture* GraphicsRecorder_ResolveTexture(int64_t handle) {
  if (handle == -1) return nullptr;
  TextureHandle resolved;
  if (!GR_Texture_ResolveHandle(handle, &resolved)) return nullptr;
  return GR_Texture_GetObject(resolved.textureId);
}
