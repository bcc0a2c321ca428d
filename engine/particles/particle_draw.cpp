// Drawing particle systems: one quad of two triangles per shape particle into the batch, sprite
// particles through the sprite service, additive types switching the blend mode as they come.
// A shape particle's quad covers only the part of its shape that its alpha can show: where the
// shape's alpha times the particle's rounds to 0 in the target no pixel changes, so those
// fragments are not drawn (a faint particle of a soft shape fills a fraction of its square, and
// one of alpha 0 nothing). That part is the box of those texels, or the box with its corners cut
// where the pixels the cut saves outweigh the four more triangles it takes.
#include "engine/particles/particle_draw.h"

#include <algorithm>
#include <cmath>

#include "engine/core/seams/resource_services.h"
#include "engine/particles/particle_system.h"
#include "engine/render/batch.h"
#include "engine/render/graphics_device.h"
#include "engine/render/image_decode.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/textures.h"
#include "engine/render/transforms.h"

namespace {

// Multiplies degrees into the radians that std::cos and std::sin take.
constexpr float kDegrees = 3.14159265358979f / 180.0f;
// Key of the vertex format handed to the batch. It equals the 24-byte Vertex size checked below,
// so the stride the batch assumes matches what DrawShape writes.
constexpr int kVertexKey = 24;  // x, y, z, colour, u, v

// One batch vertex. The field order and the packing to 24 bytes must match the format key.
struct Vertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(Vertex) == 24);

// One texture per shape, indexed by shape number. A slot is null until ParticleTextures_Create
// fills it, and again after Free or Forget.
GRTexture* g_shapes[kParticleShapeCount] = {};

// Texels of a shape image; its extents are in texels of this square.
constexpr int kShapeTexels = 64;
// A shape texel of alpha t under a vertex alpha byte a can change a pixel when t x a reaches 96:
// the fragment's alpha is t x a / 255 steps, and below half a step it rounds to 0 (96 leaves a
// margin below 127.5 for the interpolation's and the blend's rounding).
constexpr int kVisibleProduct = 96;

// The texels of a shape that can show at each vertex alpha byte: a convex polygon of up to eight
// corners (the box of those texels with its corners cut along the diagonals), in half texels of
// the square, grown by one texel for the filter's reach; no corners when nothing shows. Beside it
// the box alone, and the square texels the cut leaves out of the box.
struct Outline {
  uint8_t corners = 0;
  uint8_t x[8], y[8];
};
struct ShapeExtents {
  bool known = false;  // else every particle draws its whole square
  Outline byAlpha[256];
  Outline boxByAlpha[256];
  float cutTexels[256] = {};
};
ShapeExtents g_extents[kParticleShapeCount];

// A vertex costs a rasterizer on the processor about as much as this many blended fragments (on
// a graphics card both are cheap): the cut outline is drawn where it saves more.
constexpr float kFragmentsPerVertex = 32;

// The area of an outline, in square texels.
float OutlineTexels(const Outline& o) {
  float twice = 0;
  for (int i = 0; i < o.corners; ++i) {
    const int j = (i + 1) % o.corners;
    twice += float(o.x[i]) * float(o.y[j]) - float(o.x[j]) * float(o.y[i]);
  }
  return std::fabs(twice) / 8;  // half of the cross sum, in half texels squared
}

// The polygon cut by the half plane a x + b y <= c (in half texels).
int Clip(float* x, float* y, int n, float a, float b, float c) {
  float ox[16], oy[16];
  int m = 0;
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    const float di = a * x[i] + b * y[i] - c, dj = a * x[j] + b * y[j] - c;
    if (di <= 0) ox[m] = x[i], oy[m++] = y[i];
    if ((di < 0 && dj > 0) || (di > 0 && dj < 0)) {
      const float t = di / (di - dj);
      ox[m] = x[i] + t * (x[j] - x[i]), oy[m++] = y[i] + t * (y[j] - y[i]);
    }
  }
  for (int i = 0; i < m; ++i) x[i] = ox[i], y[i] = oy[i];
  return m;
}

// From the image the shape's texture is made of: for every least alpha v the bounds of the texels
// of alpha >= v along x, y, x + y and x - y; then for each vertex alpha the outline of the least
// texel alpha it can show.
void MeasureShape(int shape) {
  ShapeExtents& e = g_extents[shape];
  e.known = false;
  const uint8_t* data = nullptr;
  size_t length = 0;
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  if (!GR_Texture_EmbeddedImage(shape + 1, &data, &length) || !Render_DecodeImage(data, length, &pixels, &w, &h) ||
      w != kShapeTexels || h != kShapeTexels || pixels.size() != size_t(w * h))
    return;
  // Bounds of the grown texels (each texel [x - 1, x + 2] x [y - 1, y + 2]) by least alpha; index
  // 256 stays empty.
  constexpr int kBig = 1 << 20;
  int lo[4][257], hi[4][257];
  for (int k = 0; k < 4; ++k)
    for (int v = 0; v <= 256; ++v) lo[k][v] = kBig, hi[k][v] = -kBig;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int a = int(pixels[size_t(y * w + x)] >> 24);
      const int low[4] = {x - 1, y - 1, x + y - 2, x - y - 3}, high[4] = {x + 2, y + 2, x + y + 4, x - y + 3};
      for (int k = 0; k < 4; ++k) lo[k][a] = std::min(lo[k][a], low[k]), hi[k][a] = std::max(hi[k][a], high[k]);
    }
  for (int v = 254; v >= 0; --v)
    for (int k = 0; k < 4; ++k) lo[k][v] = std::min(lo[k][v], lo[k][v + 1]), hi[k][v] = std::max(hi[k][v], hi[k][v + 1]);
  for (int a = 0; a < 256; ++a) {
    Outline& out = e.byAlpha[a];
    out.corners = 0;
    const int v = a == 0 ? 256 : std::min(256, std::max(1, (kVisibleProduct + a - 1) / a));
    if (lo[0][v] >= hi[0][v]) continue;
    const float x0 = float(std::max(0, lo[0][v])), x1 = float(std::min(kShapeTexels, hi[0][v]));
    const float y0 = float(std::max(0, lo[1][v])), y1 = float(std::min(kShapeTexels, hi[1][v]));
    float px[16] = {x0, x1, x1, x0}, py[16] = {y0, y0, y1, y1};
    int n = 4;
    n = Clip(px, py, n, 1, 1, float(hi[2][v]));
    n = Clip(px, py, n, -1, -1, -float(lo[2][v]));
    n = Clip(px, py, n, 1, -1, float(hi[3][v]));
    n = Clip(px, py, n, -1, 1, -float(lo[3][v]));
    if (n < 3 || n > 8) continue;
    // Corners in half texels, rounded outwards from the middle of the square.
    const auto corners = [](Outline* o, const float* cx, const float* cy, int count) {
      o->corners = uint8_t(count);
      for (int i = 0; i < count; ++i) {
        const float hx = cx[i] * 2, hy = cy[i] * 2;
        o->x[i] = uint8_t(std::clamp(hx < kShapeTexels ? std::floor(hx) : std::ceil(hx), 0.0f, 2.0f * kShapeTexels));
        o->y[i] = uint8_t(std::clamp(hy < kShapeTexels ? std::floor(hy) : std::ceil(hy), 0.0f, 2.0f * kShapeTexels));
      }
    };
    corners(&out, px, py, n);
    const float bx[4] = {x0, x1, x1, x0}, by[4] = {y0, y0, y1, y1};
    corners(&e.boxByAlpha[a], bx, by, 4);
    e.cutTexels[a] = std::max(0.0f, OutlineTexels(e.boxByAlpha[a]) - OutlineTexels(out));
  }
  e.known = true;
}

// The particle's blue-green-red colour as alpha-red-green-blue with its alpha byte.
uint32_t VertexColour(int32_t colour, float alpha) {
  // The input is 0xBBGGRR. Red, 0x0000FF, with alpha 0.5 gives trunc(127.5) = 127, so the result
  // is 0x7FFF0000.
  const uint32_t c = uint32_t(colour);
  const float a = std::trunc(alpha * 255.0f);
  // Alpha at or below 0, or NaN, gives byte 0. Anything from 1 up is clamped to 255.
  const uint32_t byte = !(a > 0) ? 0 : a >= 255 ? 255 : uint32_t(a);
  return byte << 24 | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

// The target's pixels a square room unit covers under the transforms in force; 0 where that is
// not one number (a perspective projection), which draws the cut outlines.
float PixelsPerSquareUnit() {
  Matrix m;
  GR_GetMatrix(kMatrixWorldViewProjection, &m);
  if (m.m[0][3] != 0 || m.m[1][3] != 0 || m.m[2][3] != 0) return 0;
  const DeviceViewport& viewport = GR_GetViewport();
  const float area = std::fabs(m.m[0][0] * m.m[1][1] - m.m[1][0] * m.m[0][1]) / (m.m[3][3] * m.m[3][3]);
  const float pixels = area * float(viewport.width) * float(viewport.height) / 4;
  return std::isfinite(pixels) ? pixels : 0;
}

void DrawShape(int32_t shape, GRTexture* texture, const Particle& p, const ParticleType& t, const ParticleSystem& s,
               float angle, float size, float pixelsPerUnit) {
  const uint32_t colour = VertexColour(p.colour, p.alpha);
  const float hx = 32.0f * t.xScale * size, hy = 32.0f * t.yScale * size;
  // The part of the square that can show (all of it unless faint fragments are known to change
  // nothing under the blend in force), as a fan of triangles.
  static constexpr Outline kSquare{4, {0, 2 * kShapeTexels, 2 * kShapeTexels, 0}, {0, 0, 2 * kShapeTexels, 2 * kShapeTexels}};
  const Outline* outline = &kSquare;
  if (g_extents[shape].known && GR_FaintFragmentsChangeNothing()) {
    const ShapeExtents& e = g_extents[shape];
    const uint8_t a = uint8_t(colour >> 24);
    outline = &e.byAlpha[a];
    if (outline->corners < 3) return;
    // A texel is (2 hx / 64) x (2 hy / 64) room units.
    const float texelPixels = std::fabs(hx * hy) / (32.0f * 32.0f) * pixelsPerUnit;
    const int moreVertices = 3 * (outline->corners - 2) - 6;
    if (pixelsPerUnit > 0 && e.cutTexels[a] * texelPixels <= kFragmentsPerVertex * float(moreVertices))
      outline = &e.boxByAlpha[a];
  }
  const int triangles = outline->corners - 2;
  // A frame that is not submitted: the vertices are counted into the batch, never built.
  if (!GR_Batch_Submits()) return GR_Batch_Skip(PrimitiveType::TriangleList, texture, kVertexKey, 3 * triangles);
  auto* v = static_cast<Vertex*>(GR_Batch_Reserve(PrimitiveType::TriangleList, texture, kVertexKey, 3 * triangles));
  const float px = std::trunc(p.x + s.x), py = std::trunc(p.y + s.y);
  const float z = GR_Get3DDepth();
  const bool turned = std::fabs(angle) >= 0.01f;
  const float c = turned ? std::cos(angle * kDegrees) : 1, sn = turned ? std::sin(angle * kDegrees) : 0;
  constexpr float kHalfTexel = 0.5f / kShapeTexels;
  const auto corner = [&](int i) {
    const float u = float(outline->x[i]) * kHalfTexel, w = float(outline->y[i]) * kHalfTexel;
    const float dx = (2 * u - 1) * hx, dy = (2 * w - 1) * hy;
    return turned ? Vertex{px + dx * c + dy * sn, py - dx * sn + dy * c, z, colour, u, w} : Vertex{px + dx, py + dy, z, colour, u, w};
  };
  for (int k = 0; k < triangles; ++k) {
    v[3 * k] = corner(0);
    v[3 * k + 1] = corner(k + 1);
    v[3 * k + 2] = corner(k + 2);
  }
}

// Draws one particle; false when the drawing of the system ends here.
bool DrawParticle(const Particle& p, const ParticleSystem& s, bool* additive, float pixelsPerUnit) {
  if (p.life <= 0) return false;
  const ParticleType* t = ParticleType_Get(p.type);
  if (!t) return true;
  ResourceServices& resources = ResourceService();
  SpriteInfo sprite;
  const bool withSprite = resources.Sprite_GetInfo(t->sprite, &sprite);
  GRTexture* texture = nullptr;
  if (withSprite) {
    if (sprite.frameCount <= 0) return false;
  } else {
    texture = ParticleTextures_Get(t->shape);
    if (!texture) return false;
  }
  const int64_t age = p.age, seed = p.seed;
  const float angle = p.orientation + (t->orientationRelative ? p.direction : 0.0f) +
                      t->orientationWiggle * Particle_Wobble(int32_t((age + 2 * seed) % 16), 4);
  const float size = p.size + t->sizeWiggle * Particle_Wobble(int32_t((age + seed) % 16), 4);
  if (t->additive != *additive) {
    GR_SetBlendMode(t->additive ? 1 : 0);
    *additive = t->additive;
  }
  if (!withSprite) {
    DrawShape(t->shape, texture, p, *t, s, angle, size, pixelsPerUnit);
    return true;
  }
  int64_t frame = p.frameOffset;
  if (t->animate) frame += t->stretch ? age * sprite.frameCount / std::max(p.life, 1) : age;
  resources.Sprite_Draw(t->sprite, int32_t(frame % 2147483647), p.x + s.x, p.y + s.y, t->xScale * size,
                        t->yScale * size, angle, uint32_t(p.colour), p.alpha);
  return true;
}

}  // namespace

void ParticleTextures_Create() {
  ParticleTextures_Free();
  for (int shape = 0; shape < kParticleShapeCount; ++shape) {
    g_shapes[shape] = GR_Texture_CreateFromEmbedded(shape + 1);
    MeasureShape(shape);
  }
}

void ParticleTextures_Free() {
  for (GRTexture*& texture : g_shapes) {
    GRTexture* freeing = texture;
    texture = nullptr;  // before the free, which tells us about it again
    GRTexture_Free(freeing);
  }
}

void ParticleTextures_Forget(GRTexture* texture) {
  // Null is ignored outright instead of being matched against empty slots.
  if (!texture) return;
  for (GRTexture*& shape : g_shapes)
    if (shape == texture) shape = nullptr;
}

GRTexture* ParticleTextures_Get(int32_t shape) {
  return shape >= 0 && shape < kParticleShapeCount ? g_shapes[shape] : nullptr;
}

void ParticleSystem_Draw(int32_t id) {
  const ParticleSystem* s = ParticleSystem_Get(id);
  if (!s) return;
  const bool interpolation = GR_Texture_GetInterpolation();
  bool additive = false;
  const float pixelsPerUnit = PixelsPerSquareUnit();
  const size_t n = s->particles.size();
  for (size_t k = 0; k < n; ++k) {
    const Particle& p = s->particles[s->oldToNew ? k : n - 1 - k];
    if (!DrawParticle(p, *s, &additive, pixelsPerUnit)) break;
  }
  GR_SetBlendMode(0);
  GR_Texture_SetInterpolation(interpolation);
}

void ParticleSystem_DrawAtDepth(float depth) {
  // Walks every slot index. Destroyed slots give null from ParticleSystem_Get and are passed over.
  for (int32_t id = 0; id < ParticleSystem_Count(); ++id) {
    const ParticleSystem* s = ParticleSystem_Get(id);
    if (s && s->automaticDraw && std::fabs(s->depth - depth) < 0.01f) ParticleSystem_Draw(id);
  }
}
