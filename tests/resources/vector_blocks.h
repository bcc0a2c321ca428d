// Small vector blocks for the vector sprite tests and the fuzz seeds: squares with a solid, a
// gradient or a bitmap fill, and a clipping layer over other objects. Coordinates are twentieths
// of a pixel.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/datapack/datapack.h"

namespace vector_blocks {

namespace dv = datapack::vector;

// A square mesh of side `size` pixels with its top-left corner at (x, y), filled by fill style
// `fill` (and outlined by nothing), with fringe edges round it when `fringe` is set.
inline dv::Mesh Square(float x, float y, float size, int32_t fill, bool fringe = false) {
  dv::Mesh m;
  m.fill = fill;
  const float l = x * 20, t = y * 20, r = (x + size) * 20, b = (y + size) * 20;
  m.fillPoints = {l, t, r, t, r, b, l, b};
  m.fillTriangles = {0, 1, 2, 0, 2, 3};
  if (fringe) {
    m.fillFringeEdges = {0, 1, 1, 2, 2, 3, 3, 0};
    m.fillFringeOffsets = {-1, -1, 1, -1, 1, 1, -1, 1};
  }
  return m;
}

inline dv::Item ShapeItem(int32_t id, const dv::Fill& fill, const dv::Mesh& mesh) {
  dv::Item item;
  item.kind = 1;
  item.id = id;
  dv::SubShape s;
  s.fills = {fill};
  s.meshes = {mesh};
  item.subShapes = {s};
  return item;
}

inline dv::Fill Solid(uint32_t argb) {
  dv::Fill f;
  f.kind = 1;
  f.colour = argb;
  return f;
}

inline dv::Object Place(int32_t id, int32_t index, int32_t depth, int32_t clipDepth = 0) {
  dv::Object o;
  o.itemId = id;
  o.itemIndex = index;
  o.depth = depth;
  o.clipDepth = clipDepth;
  return o;
}

// One frame showing the given objects over the bounds (pixels) of a square of side `size`.
inline dv::Block OneFrame(std::vector<dv::Item> items, std::vector<dv::Object> objects, float size) {
  dv::Block b;
  b.items = std::move(items);
  b.bounds = {0, size * 20, 0, size * 20};
  dv::Frame f;
  f.bounds = b.bounds;
  f.objects = std::move(objects);
  b.frames = {f};
  return b;
}

// A 10 x 10 opaque red square.
inline dv::Block RedSquare() { return OneFrame({ShapeItem(1, Solid(0xFFFF0000), Square(0, 0, 10, 0))}, {Place(1, 0, 1)}, 10); }

// A 16 x 16 square with a horizontal linear gradient (black at ratio 0, white at 255) over it;
// the fill's matrix maps the square's twentieths onto the gradient's -16384..16384 square.
inline dv::Block GradientSquare(int32_t gradientKind) {
  dv::Fill g;
  g.kind = 2;
  g.gradientKind = gradientKind;
  g.stops = {{0, 0xFF000000}, {255, 0xFFFFFFFF}};
  const float k = 32768.0f / (16 * 20);
  g.matrix = {k, 0, -16384, 0, k, -16384};
  return OneFrame({ShapeItem(1, g, Square(0, 0, 16, 0))}, {Place(1, 0, 1)}, 16);
}

// A 4 x 4 bitmap (format 6, raw red, green, blue, alpha bytes) filling an 8 x 8 square, each texel
// twice as large; texel (x, y) is red 0x40 x, green 0x40 y, blue 0x80.
inline uint32_t BitmapTexel(int x, int y) { return 0xFF000080u | uint32_t(0x40 * x) << 16 | uint32_t(0x40 * y) << 8; }
inline dv::Block BitmapSquare() {
  dv::Item bitmap;
  bitmap.kind = 2;
  bitmap.id = 7;
  bitmap.format = 6;
  bitmap.width = bitmap.height = 4;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const uint32_t t = BitmapTexel(x, y);
      bitmap.data.insert(bitmap.data.end(), {uint8_t(t >> 16), uint8_t(t >> 8), uint8_t(t), uint8_t(t >> 24)});
    }
  dv::Fill f;
  f.kind = 3;
  f.bitmapFillKind = 1;  // clamped
  f.bitmapId = 7;
  // Twentieths to texels: 2 pixels a texel.
  f.matrix = {1.0f / 40, 0, 0, 0, 1.0f / 40, 0};
  return OneFrame({bitmap, ShapeItem(1, f, Square(0, 0, 8, 0))}, {Place(1, 1, 1)}, 8);
}

// A clipping layer (depth 2, clipping to depth 5) that lets through only its left half: a blue
// square at depth 3 is clipped, a green one at depth 6 (which closes the layer) is not.
inline dv::Block ClippedSquares() {
  dv::Block b = OneFrame({ShapeItem(1, Solid(0xFF000000), Square(0, 0, 8, 0)),    // the clip: left 8 x 16
                          ShapeItem(2, Solid(0xFF0000FF), Square(0, 0, 16, 0)),   // blue 16 x 16
                          ShapeItem(3, Solid(0xFF00FF00), Square(12, 12, 4, 0))},  // green corner
                         {Place(1, 0, 2, 5), Place(2, 1, 3), Place(3, 2, 6)}, 16);
  // The clip layer is 8 wide and 16 tall.
  b.items[0].subShapes[0].meshes[0].fillPoints = {0, 0, 160, 0, 160, 320, 0, 320};
  return b;
}

}  // namespace vector_blocks
