// The graphics recorder: while a model is first drawn with a texture, every primitive the 3-D
// builder ends is collected here as triangle, line and point lists (strips and fans turned into
// lists); later draws send those lists from static device buffers, recoloured when the draw
// colour the recording took has changed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/batch.h"
#include "engine/render/prim3d.h"

struct GRTexture;

struct RecordedList {
  std::vector<Prim3DVertex> vertices;
  std::unique_ptr<GRVertexBuffer> buffer;  // made at the first draw, released by a recolour
};

struct GraphicsRecorder {
  uint32_t colourKey = 0;  // the draw colour (bit 0 cleared) the recording took; 0: none taken
  int64_t textureHandle = -1;
  GRTexture* texture = nullptr;
  RecordedList triangles, lines, points;

  ~GraphicsRecorder();
  // What the builder hands on while this recorder is current.
  void Record(int type, int n, const Prim3DVertex* vertices);
  // Every vertex that took the draw colour gets c instead (bit 0 cleared).
  void Recolour(uint32_t c);
  // Draws the recording translated by (x, y, z) before the current world transform.
  void Draw(float x, float y, float z);
};

// The recorder the builder hands its primitives to; null while none records.
GraphicsRecorder* GraphicsRecorder_Current();
void GraphicsRecorder_SetCurrent(GraphicsRecorder* recorder);
// What a texture handle names: a texture id's texture, a page entry's page, else none.
GRTexture* GraphicsRecorder_ResolveTexture(int64_t handle);
