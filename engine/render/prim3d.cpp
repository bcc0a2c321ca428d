// The 3-D primitive builder and the shapes built on it.
#include "engine/render/prim3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/render/batch.h"
#include "engine/render/graphics_recorder.h"
#include "engine/render/primitives.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/textures.h"

namespace {

// Vertices collect in this one shared state between GR_Prim_Begin and GR_Prim_End, so only one
// primitive can be under construction at a time. The vertex forms and the shapes funnel into Push,
// which fixes the colour and the texture coordinates as the vertex arrives. A full store leaves
// through GR_Prim_FlushKeep, the rest through GR_Prim_End, and both end at the current recorder if
// there is one, else at the batch. Beginning a primitive inside another drops the vertices not yet
// handed on.
Prim3DState g_prim;

constexpr double kPi = 3.1415927410125732;  // the single-precision value

// The colour of the forms without one: the draw colour, bit 0 cleared (the coloured forms set it).
uint32_t DrawColour() { return GR_Draw_VertexColour() & ~1u; }
uint32_t GivenColour(uint32_t colour, float alpha) { return GR_MakeARGB(colour | 1u, GR_AlphaToByte(alpha)); }

// The flush comes before the store, when a vertex finds no room: a strip of exactly 1000 vertices
// leaves once, from GR_Prim_End, and the 1001st is what triggers the early hand-over.
void Push(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float u, float v, bool mapped) {
  Prim3DState& p = g_prim;
  if (p.count >= p.capacity) GR_Prim_FlushKeep();
  if (p.count >= kPrim3DStoreVertices) return;  // type 0: the store holds at most one
  if (mapped && p.entry) {
    // From the image's own 0 to 1 to the page's: an image 64 wide at sourceX 128 on a page 512
    // wide turns u 0.5 into (32 + 128) / 512 = 0.3125. Stored vertices are already mapped, so
    // those kept across a flush must not pass through here again.
    u = (float(p.entry->targetWidth) * u + float(p.entry->sourceX)) / p.pageWidth;
    v = (float(p.entry->targetHeight) * v + float(p.entry->sourceY)) / p.pageHeight;
  }
  p.vertices[p.count++] = Prim3DVertex{x, y, z, nx, ny, nz, colour, u, v};
}

// The vertex writer of the shapes: draw colour, mapped texture coordinates.
void ShapeVertex(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
  Push(x, y, z, nx, ny, nz, DrawColour(), u, v, true);
}

// Every shape flushes the batch and draws with texture repeat on, then puts the setting back.
class ShapeScope {
 public:
  // The old setting is read before it is changed, and the flush comes before the change so that
  // vertices already waiting are drawn with the setting they were added under.
  ShapeScope() : repeat_(GR_Texture_GetRepeat()) {
    GR_Batch_Flush();
    GR_Texture_SetRepeat(true);
  }
  ~ShapeScope() {
    // The shape's own vertices have to leave while repeat is still on. As a destructor this also
    // covers the early returns of the wall and the floor.
    GR_Batch_Flush();
    GR_Texture_SetRepeat(repeat_);
  }
  // A copy would restore the setting a second time when it went out of scope.
  ShapeScope(const ShapeScope&) = delete;
  ShapeScope& operator=(const ShapeScope&) = delete;

 private:
  bool repeat_;
};

// The rim tables of a shape with steps: angle i x 2 pi / steps (stored as a float).
struct Rim {
  int steps;
  // One entry more than the steps: the last repeats the first angle a full turn on, so a loop to i
  // <= steps closes the ring without wrapping the index. With 4 steps the angles are 0, 90, 180,
  // 270 and 360 degrees.
  float c[kShapeMaxSteps + 1], s[kShapeMaxSteps + 1];
  explicit Rim(int n) : steps(std::clamp(n, kShapeMinSteps, kShapeMaxSteps)) {
    for (int i = 0; i <= steps; ++i) {
      const auto angle = float(double(i) * 2.0 * kPi / double(steps));
      c[i] = float(std::cos(double(angle)));
      s[i] = float(std::sin(double(angle)));
    }
  }
  // The closing point gets its own u: with 4 steps and hrepeat 2 the values run 0, 0.5, 1, 1.5, 2,
  // which is why the seam can't share the vertex of i = 0.
  float U(int i, float hrepeat) const { return float(i) * hrepeat / float(steps); }
};

// Centre and half sizes of the bounding box. The half sizes keep their sign: x1 = 10, x2 = 4 gives
// cx 7 and rx -3, which walks the rim mirrored.
struct Box {
  float cx, cy, cz, rx, ry, rz;
  Box(float x1, float y1, float z1, float x2, float y2, float z2)
      : cx((x1 + x2) / 2), cy((y1 + y2) / 2), cz((z1 + z2) / 2), rx((x2 - x1) / 2), ry((y2 - y1) / 2),
        rz((z2 - z1) / 2) {}
};

// The closed end of a cylinder or cone at z: a fan of the centre and the rim, upwards (z2, the
// rim in order) or downwards (z1, the rim backwards).
void EndFan(const Box& b, const Rim& rim, float z, bool up, int64_t texture, float v) {
  // This starts a primitive of its own, so it has to be called before the side's strip begins or
  // after it ends. The end's vertices share one u and v, so it takes its colour from a single
  // point of the texture.
  GR_Prim_Begin(6, texture);
  const float nz = up ? 1.0f : -1.0f;
  ShapeVertex(b.cx, b.cy, z, 0, 0, nz, 0, v);
  for (int k = 0; k <= rim.steps; ++k) {
    const int i = up ? k : rim.steps - k;
    ShapeVertex(rim.c[i] * b.rx + b.cx, rim.s[i] * b.ry + b.cy, z, 0, 0, nz, 0, v);
  }
  GR_Prim_End();
}

}  // namespace

Prim3DState& Prim3D() { return g_prim; }
void GR_Prim_Reset() { g_prim = Prim3DState{}; }

// The limits also decide where a list may be cut: 999 is 333 whole triangles, and 1000 is 500
// whole lines. The even 1000 also means that a strip flushed by Push has an even count.
int GR_Prim_Capacity(int type) {
  if (type == 4) return 999;
  return type >= 1 && type <= 6 ? 1000 : 0;
}

void GR_Prim_Begin(int type, int64_t texture) {
  Prim3DState& p = g_prim;
  p.count = 0;
  p.type = type;
  p.capacity = GR_Prim_Capacity(type);
  p.texture = -1;
  p.entry = nullptr;
  if (texture == -1) return;
  // Through the checked resolver: a number that names neither a texture nor a registered page
  // entry draws untextured, never read as a pointer.
  TextureHandle handle;
  if (!GR_Texture_ResolveHandle(texture, &handle)) return;
  p.texture = handle.textureId;
  // With a plain texture id the entry stays null, so Push stores u and v as given and doesn't read
  // the page size left from an earlier primitive.
  if (!handle.entry) return;
  p.entry = handle.entry;
  const TextureSlot* slot = GR_Texture_GetSlot(p.texture);
  const GRTexture* object = slot ? slot->texture : nullptr;
  // Push divides by these sizes. The texture object's size comes first, then the slot's recorded
  // one, and 1 stands in when neither is there.
  p.pageWidth = object ? float(object->Width()) : slot && slot->width > 0 ? float(slot->width) : 1.0f;
  p.pageHeight = object ? float(object->Height()) : slot && slot->height > 0 ? float(slot->height) : 1.0f;
}

// The forms without texture coordinates pass mapped as false, so u and v stay 0 even when a page
// entry is set.
void GR_Prim_Vertex(float x, float y, float z) { Push(x, y, z, 0, 0, 0, DrawColour(), 0, 0, false); }
void GR_Prim_VertexColour(float x, float y, float z, uint32_t colour, float alpha) {
  Push(x, y, z, 0, 0, 0, GivenColour(colour, alpha), 0, 0, false);
}
void GR_Prim_VertexTexture(float x, float y, float z, float u, float v) {
  Push(x, y, z, 0, 0, 0, DrawColour(), u, v, true);
}
void GR_Prim_VertexTextureColour(float x, float y, float z, float u, float v, uint32_t colour, float alpha) {
  Push(x, y, z, 0, 0, 0, GivenColour(colour, alpha), u, v, true);
}
void GR_Prim_VertexNormal(float x, float y, float z, float nx, float ny, float nz) {
  Push(x, y, z, nx, ny, nz, DrawColour(), 0, 0, false);
}
void GR_Prim_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float alpha) {
  Push(x, y, z, nx, ny, nz, GivenColour(colour, alpha), 0, 0, false);
}
void GR_Prim_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
  Push(x, y, z, nx, ny, nz, DrawColour(), u, v, true);
}
void GR_Prim_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                       uint32_t colour, float alpha) {
  Push(x, y, z, nx, ny, nz, GivenColour(colour, alpha), u, v, true);
}

// Count and vertices are left as they were; GR_Prim_FlushKeep or the next GR_Prim_Begin sets the
// count again.
void GR_Prim_End() {
  const Prim3DState& p = g_prim;
  if (p.type < 1 || p.type > 6 || p.count <= 0) return;
  // A current recorder takes the vertices instead of the batch, and is given no texture.
  if (GraphicsRecorder* recorder = GraphicsRecorder_Current()) {
    recorder->Record(p.type, p.count, p.vertices);
    return;
  }
  void* room = GR_Batch_Reserve(PrimitiveType(p.type), GR_Texture_GetObject(p.texture), 36, p.count);
  // A raw copy, so the layout of Prim3DVertex must stay the 36 bytes asked for above.
  std::memcpy(room, p.vertices, sizeof(Prim3DVertex) * size_t(p.count));
}

void GR_Prim_FlushKeep() {
  Prim3DState& p = g_prim;
  const int n = p.count;
  // What continues the primitive is saved here first, because it is copied over the front of the
  // store that GR_Prim_End still has to read. The list types keep nothing.
  Prim3DVertex keep[3];
  int kept = 0;
  if (p.type == 3 && n >= 1) {
    keep[kept++] = p.vertices[n - 1];
  } else if (p.type == 5 && n >= 2) {
    // An odd count repeats a, so that the following triangles keep their winding.
    const Prim3DVertex a = p.vertices[n - 2], b = p.vertices[n - 1];
    // With 5 vertices v0 to v4 the store restarts as v3, v3, v4: the first triangle is empty, and
    // v3, v4, v5 is again an odd-numbered one, as it was in the unbroken strip.
    if (n % 2 == 1) keep[kept++] = a;
    keep[kept++] = a;
    keep[kept++] = b;
  } else if (p.type == 6 && n >= 1) {
    keep[kept++] = p.vertices[0];
    keep[kept++] = p.vertices[n - 1];
  }
  GR_Prim_End();
  std::copy(keep, keep + kept, p.vertices);
  p.count = kept;
}

// Six faces of six vertices, 36 in all, so the store never fills midway. With x1 < x2, y1 < y2 and
// z1 < z2, the corner order makes the cross product of a triangle's first two edges point along
// the face's normal; a reordered corner would turn its triangle round.
void GR_Shape_Block(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v) {
  ShapeScope scope;
  GR_Prim_Begin(4, texture);
  struct Corner {
    float a, b, u, v;
  };
  // Two triangles a face; the corners of a face in its own two coordinates.
  const Corner front[6] = {{x1, y1, 0, 0}, {x1, y2, 0, v}, {x2, y2, h, v}, {x2, y2, h, v}, {x2, y1, h, 0}, {x1, y1, 0, 0}};
  for (const Corner& c : front) ShapeVertex(c.a, c.b, z1, 0, 0, -1, c.u, c.v);
  const Corner back[6] = {{x1, y1, 0, 0}, {x2, y1, h, 0}, {x2, y2, h, v}, {x2, y2, h, v}, {x1, y2, 0, v}, {x1, y1, 0, 0}};
  for (const Corner& c : back) ShapeVertex(c.a, c.b, z2, 0, 0, 1, c.u, c.v);
  const float us[6] = {0, 0, h, h, h, 0}, vs[6] = {0, v, v, v, 0, 0};
  // The arrays follow one pattern: a goes from its first value to its second as u goes from 0 to
  // h, and b from z1 to z2 as v rises. The four calls go round the box, each starting at the edge
  // where the last one ended.
  auto side = [&](const float (&a)[6], const float (&b)[6], int axis, float at, float nx, float ny, float nz) {
    for (int i = 0; i < 6; ++i) {
      if (axis == 1)
        ShapeVertex(a[i], at, b[i], nx, ny, nz, us[i], vs[i]);  // (x, z) at y
      else
        ShapeVertex(at, a[i], b[i], nx, ny, nz, us[i], vs[i]);  // (y, z) at x
    }
  };
  side({x1, x1, x2, x2, x2, x1}, {z1, z2, z2, z2, z1, z1}, 1, y2, 0, 1, 0);
  side({y2, y2, y1, y1, y1, y2}, {z1, z2, z2, z2, z1, z1}, 0, x2, 1, 0, 0);
  side({x2, x2, x1, x1, x1, x2}, {z1, z2, z2, z2, z1, z1}, 1, y1, 0, -1, 0);
  side({y1, y1, y2, y2, y2, y1}, {z1, z2, z2, z2, z1, z1}, 0, x1, -1, 0, 0);
  GR_Prim_End();
}

void GR_Shape_Cylinder(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                       float vrepeat, bool closed, int steps) {
  ShapeScope scope;
  const Rim rim(steps);
  const Box b(x1, y1, z1, x2, y2, z2);
  if (closed) EndFan(b, rim, z2, true, texture, vrepeat);
  GR_Prim_Begin(5, texture);
  // Each step adds a top and a bottom point, at most 258 vertices with 128 steps, so the strip
  // fits the store in one piece.
  for (int i = 0; i <= rim.steps; ++i) {
    const float x = rim.c[i] * b.rx + b.cx, y = rim.s[i] * b.ry + b.cy, u = rim.U(i, hrepeat);
    ShapeVertex(x, y, z2, rim.c[i], rim.s[i], 0, u, vrepeat);
    ShapeVertex(x, y, z1, rim.c[i], rim.s[i], 0, u, 0);
  }
  GR_Prim_End();
  if (closed) EndFan(b, rim, z1, false, texture, 0);
}

void GR_Shape_Cone(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                   float vrepeat, bool closed, int steps) {
  ShapeScope scope;
  const Rim rim(steps);
  const Box b(x1, y1, z1, x2, y2, z2);
  GR_Prim_Begin(5, texture);
  for (int i = 0; i <= rim.steps; ++i) {
    const float u = rim.U(i, hrepeat);
    // The tip is repeated for each step to carry that step's u. Of the two triangles a step adds,
    // the one with two tip points has no area: 4 steps give 10 vertices and 4 visible triangles.
    ShapeVertex(b.cx, b.cy, z2, 0, 0, 1, u, vrepeat);
    ShapeVertex(rim.c[i] * b.rx + b.cx, rim.s[i] * b.ry + b.cy, z1, rim.c[i], rim.s[i], 0, u, 0);
  }
  GR_Prim_End();
  if (closed) EndFan(b, rim, z1, false, texture, 0);
}

void GR_Shape_Ellipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                        float vrepeat, int steps) {
  ShapeScope scope;
  const Rim rim(steps);
  const Box b(x1, y1, z1, x2, y2, z2);
  // Half as many bands as steps, rounded up: 24 steps give 12, 5 give 3, and the minimum of 3
  // gives 2.
  const int bands = (rim.steps + 1) / 2;
  // Band 0 is the pole at z2, so v grows from z2 down to z1, the reverse of the cylinder. The
  // normal is the direction on the unit sphere, taken before the radii are applied.
  auto point = [&](int j, int band) {
    const auto polar = float(double(band) * kPi / double(bands));
    const float sp = float(std::sin(double(polar))), cp = float(std::cos(double(polar)));
    const float nx = rim.c[j] * sp, ny = rim.s[j] * sp;
    ShapeVertex(nx * b.rx + b.cx, ny * b.ry + b.cy, cp * b.rz + b.cz, nx, ny, cp, rim.U(j, hrepeat),
                float(band) * vrepeat / float(bands));
  };
  for (int band = 0; band < bands; ++band) {
    GR_Prim_Begin(5, texture);
    for (int j = 0; j <= rim.steps; ++j) {
      // Neighbouring bands compute their common ring from the same j and band number, so the
      // points agree and no gap opens between the strips.
      point(j, band);
      point(j, band + 1);
    }
    GR_Prim_End();
  }
}

void GR_Shape_Wall(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                   float vrepeat) {
  ShapeScope scope;
  const float length = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
  // Only the x, y distance counts: a wall with no length there draws nothing, whatever its height,
  // and the division below is never by zero.
  if (length == 0.0f) return;
  // The wall's direction turned a quarter, in the x, y plane: from (0, 0) to (3, 4) the length is
  // 5 and the normal (0.8, -0.6).
  const float nx = (y2 - y1) / length, ny = -(x2 - x1) / length;
  GR_Prim_Begin(6, texture);
  GR_Prim_VertexNormalTexture(x1, y1, z1, nx, ny, 0, 0, 0);
  GR_Prim_VertexNormalTexture(x2, y2, z1, nx, ny, 0, hrepeat, 0);
  GR_Prim_VertexNormalTexture(x2, y2, z2, nx, ny, 0, hrepeat, vrepeat);
  GR_Prim_VertexNormalTexture(x1, y1, z2, nx, ny, 0, 0, vrepeat);
  GR_Prim_End();
}

void GR_Shape_Floor(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float hrepeat,
                    float vrepeat) {
  ShapeScope scope;
  const float length = std::sqrt((x2 - x1) * (x2 - x1) + (z2 - z1) * (z2 - z1));
  if (length == 0.0f) return;
  // The floor slopes along x only, z1 at x1 and z2 at x2, so y plays no part: x from 0 to 4 and z
  // from 0 to 3 give (-0.6, 0, 0.8). A level floor gets (0, 0, 1), or (0, 0, -1) when x2 is less
  // than x1.
  const float nx = -(z2 - z1) / length, nz = (x2 - x1) / length;
  GR_Prim_Begin(6, texture);
  GR_Prim_VertexNormalTexture(x1, y1, z1, nx, 0, nz, 0, 0);
  GR_Prim_VertexNormalTexture(x1, y2, z1, nx, 0, nz, 0, vrepeat);
  GR_Prim_VertexNormalTexture(x2, y2, z2, nx, 0, nz, hrepeat, vrepeat);
  GR_Prim_VertexNormalTexture(x2, y1, z2, nx, 0, nz, hrepeat, 0);
  GR_Prim_End();
}
