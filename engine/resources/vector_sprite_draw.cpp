// Vector sprite drawing: one frame's display list walked with stencil clipping layers, each placed
// shape's fill and line meshes sent as coloured or textured triangle lists, with anti-aliased
// fringes whose width follows the anti-aliasing level; and a frame tiled over an area.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/render/batch.h"
#include "engine/render/graphics_builtins.h"
#include "engine/render/graphics_device.h"
#include "engine/render/quads.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/shaders.h"
#include "engine/render/textures.h"
#include "engine/render/transforms.h"
#include "engine/resources/sprite.h"
#include "engine/resources/vector_sprite.h"

namespace {

// Mesh indices are uint16_t, so 65536 entries give every index a slot in the point buffers. A
// smaller limit would let an index run past their end.
constexpr size_t kMaxPoints = 65536;
// Stencil operations and comparisons (the device's numbers).
constexpr uint32_t kStencilKeep = 1, kStencilIncrement = 7, kStencilDecrement = 8;
constexpr uint32_t kCompareEqual = 3, kCompareAlways = 8;

struct V16 {
  float x, y, z;
  uint32_t colour;
};
struct V24 {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
// The sizes double as the batch keys 16 and 24 passed by DrawPart, and EmitPart tests
// sizeof(Vertex) == 24 to decide whether a vertex has u and v. A new field has to be matched in
// all of those places.
static_assert(sizeof(V16) == 16 && sizeof(V24) == 24);

struct Point {
  float x, y;
};

// The two point buffers of every draw (positions and fringe positions).
std::vector<Point> g_points(kMaxPoints), g_fringe(kMaxPoints);

// Points are row vectors: m[0] and m[1] hold the images of the x and y axes and m[3] the
// translation. That is why Matrix_Multiply calls here list the transform applied first on the
// left.
Point Apply(const Matrix& m, float x, float y) {
  return {x * m.m[0][0] + y * m.m[1][0] + m.m[3][0], x * m.m[0][1] + y * m.m[1][1] + m.m[3][1]};
}

int32_t Clamp255(int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, 255)); }

// Channels in the order red, green, blue, alpha of a 0xAARRGGBB colour.
void Channels(uint32_t argb, int32_t out[4]) {
  out[0] = int32_t((argb >> 16) & 0xFF);
  out[1] = int32_t((argb >> 8) & 0xFF);
  out[2] = int32_t(argb & 0xFF);
  out[3] = int32_t(argb >> 24);
}
uint32_t Pack(const int32_t c[4]) {
  return uint32_t(c[3]) << 24 | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | uint32_t(c[2]);
}

// A solid colour under the draw colour and the object's colour transform.
uint32_t SolidColour(uint32_t fill, const int32_t draw[4], const VectorObject& o) {
  int32_t f[4], out[4];
  Channels(fill, f);
  for (int k = 0; k < 4; ++k)
    out[k] = Clamp255(((int64_t(o.colourMultiply[k]) * ((f[k] * draw[k]) >> 8)) >> 8) + o.colourAdd[k]);
  return Pack(out);
}
// The vertex colour of a textured fill: the draw colour under the colour transform.
uint32_t TexturedColour(const int32_t draw[4], const VectorObject& o) {
  int32_t out[4];
  for (int k = 0; k < 4; ++k) out[k] = Clamp255(((int64_t(draw[k]) * o.colourMultiply[k]) >> 8) + o.colourAdd[k]);
  return Pack(out);
}

// Built once per DrawVector call and shared by all objects of the frame. world takes sprite units
// to the caller's coordinates; gradient takes gradient space to texture coordinates.
struct DrawContext {
  Matrix world;
  Matrix gradient;
  int32_t colour[4];  // the draw colour with its alpha
  int32_t fringe[4];  // the same with alpha 0
};

// What one mesh part (fill or line) draws with.
struct MeshPart {
  const std::vector<float>* points;
  const std::vector<uint16_t>* triangles;
  const std::vector<uint16_t>* fringeEdges;
  const std::vector<float>* fringeOffsets;
};

// How a part's vertices are coloured and textured.
struct PartLook {
  GRTexture* texture = nullptr;   // null: solid
  bool textured = false;          // gradient or bitmap: texture coordinates from uvMatrix
  Matrix uvMatrix{};
  // Gradient fills keep this default; bitmap fills replace it from their fill kind. Solid parts
  // never read it.
  bool clamp = true;
  uint32_t colour = 0, fringeColour = 0;
};

// The fringe scale of an object: the anti-aliasing level over half the longer projected length
// of the transform's unit vectors.
float FringeScale(const Matrix& transform) {
  const float level = GR_DrawingSwitches().vectorSpriteAALevel;
  Matrix wvp;
  GR_GetMatrix(kMatrixWorldViewProjection, &wvp);
  Matrix full;
  Matrix_Multiply(&full, transform, wvp);
  const DeviceViewport& vp = GR_DeviceState().viewport;
  const auto project = [&](float x, float y) {
    const float px = x * full.m[0][0] + y * full.m[1][0] + full.m[3][0];
    const float py = x * full.m[0][1] + y * full.m[1][1] + full.m[3][1];
    float pw = x * full.m[0][3] + y * full.m[1][3] + full.m[3][3];
    if (pw == 0) pw = 1;
    // The viewport's own position is left out because only differences between projected points
    // are used.
    return Point{(px / pw + 1.0f) * 0.5f * float(vp.width), (1.0f - py / pw) * 0.5f * float(vp.height)};
  };
  const Point o = project(0, 0), ax = project(1, 0), ay = project(0, 1);
  const float lx = std::hypot(ax.x - o.x, ax.y - o.y), ly = std::hypot(ay.x - o.x, ay.y - o.y);
  const float half = std::max(lx, ly) * 0.5f;
  // A transform that collapses both axes gives a length of zero; the bare level is returned then
  // instead of dividing by it.
  return half <= 0 ? level : level * (1.0f / half);
}

void SetClamp(bool clamp) {
  RenderStates().SetSamplerState(0, SS_ClampU, clamp);
  RenderStates().SetSamplerState(0, SS_ClampV, clamp);
}

template <typename Vertex>
void EmitPart(const MeshPart& part, const PartLook& look, const Matrix& transform, bool aa, float scale, int key,
              GRTexture* texture) {
  const size_t count = std::min(part.points->size() / 2, kMaxPoints);
  const float* p = part.points->data();
  for (size_t i = 0; i < count; ++i) g_points[i] = Apply(transform, p[2 * i], p[2 * i + 1]);
  const bool fringe = aa && !part.fringeEdges->empty();
  if (fringe) {
    const float* off = part.fringeOffsets->data();
    const size_t offsets = std::min(count, part.fringeOffsets->size() / 2);
    for (size_t i = 0; i < offsets; ++i) {
      const float ox = off[2 * i] * scale, oy = off[2 * i + 1] * scale;
      // Offsets are directions, so they pass through the matrix's axes without its translation,
      // which g_points already contains.
      g_fringe[i] = {g_points[i].x + ox * transform.m[0][0] + oy * transform.m[1][0],
                     g_points[i].y + ox * transform.m[0][1] + oy * transform.m[1][1]};
    }
  }
  // Each edge is a pair of indices and becomes a quad of two triangles, six vertices. Halving
  // before multiplying drops an unpaired last index, just as the loop below does, so the reserved
  // count matches what is written.
  const size_t edgeVertices = fringe ? part.fringeEdges->size() / 2 * 6 : 0;
  const size_t n = edgeVertices + part.triangles->size();
  if (n == 0) return;
  const float z = GR_Get3DDepth();
  const auto vertex = [&](const Point& at, size_t source, uint32_t colour) {
    Vertex v{};
    v.x = at.x, v.y = at.y, v.z = z, v.colour = colour;
    if constexpr (sizeof(Vertex) == 24) {
      if (look.textured) {
        // Texture coordinates come from the untransformed shape point, so the fill moves with the
        // object. A fringe vertex passes its inner point's index and gets the same coordinates,
        // which stretches the edge's texels outwards.
        const Point uv = Apply(look.uvMatrix, p[2 * source], p[2 * source + 1]);
        v.u = uv.x, v.v = uv.y;
      }
    }
    return v;
  };
  auto* out = static_cast<Vertex*>(GR_Batch_Reserve(PrimitiveType::TriangleList, texture, key, int(n)));
  size_t w = 0;
  if (fringe) {
    const std::vector<uint16_t>& edges = *part.fringeEdges;
    for (size_t e = 0; e + 1 < edges.size(); e += 2) {
      const size_t a = edges[e], b = edges[e + 1];
      const Vertex ia = vertex(g_points[a], a, look.colour), ib = vertex(g_points[b], b, look.colour);
      const Vertex oa = vertex(g_fringe[a], a, look.fringeColour), ob = vertex(g_fringe[b], b, look.fringeColour);
      // The two triangles share the diagonal from ib to oa. Colour runs from the full look at the
      // edge to fringeColour at the outer side, which makes the soft border.
      out[w++] = ia, out[w++] = ib, out[w++] = oa;
      out[w++] = oa, out[w++] = ib, out[w++] = ob;
    }
  }
  for (uint16_t i : *part.triangles) out[w++] = vertex(g_points[i], i, look.colour);
}

void DrawPart(const MeshPart& part, const PartLook& look, const Matrix& transform, bool aa, float scale) {
  if (look.textured) {
    SetClamp(look.clamp);
    EmitPart<V24>(part, look, transform, aa, scale, 24, look.texture);
    return;
  }
  GRTexture* white = GR_Texture_GetObject(GR_Texture_White());
  // With a shader set, solid parts take the 24-byte layout and the white texture, so the shader
  // gets the same vertex format as for textured fills. Their u and v stay zero because
  // look.textured is false.
  if (Shader_Current() && white)
    EmitPart<V24>(part, look, transform, aa, scale, 24, white);
  else
    EmitPart<V16>(part, look, transform, aa, scale, 16, nullptr);
}

// One placed object: its shape's meshes, fills first, then lines.
void RenderObject(const VectorData& data, const VectorObject& o, const DrawContext& ctx, bool aa) {
  // The index is checked here as well as the id, since it is used directly on items.
  if (o.itemId == 0 || o.itemIndex < 0 || size_t(o.itemIndex) >= data.items.size()) return;
  const VectorItem& item = data.items[size_t(o.itemIndex)];
  // Bitmap items are not drawn by themselves; they appear through shapes whose fill refers to
  // them.
  if (item.kind != kVectorShape) return;
  Matrix transform;
  Matrix_Multiply(&transform, o.matrix, ctx.world);
  const float scale = aa ? FringeScale(transform) : 0.0f;
  const int32_t* fringe = ctx.fringe;
  for (const VectorSubShape& s : item.subShapes)
    for (const VectorMesh& m : s.meshes) {
      if (m.fillStyle >= 0 && size_t(m.fillStyle) < s.fills.size() && !m.fillTriangles.empty()) {
        const VectorFillStyle& fill = s.fills[size_t(m.fillStyle)];
        PartLook look;
        bool draws = true;
        if (fill.kind == kFillSolid) {
          look.colour = SolidColour(fill.colour, ctx.colour, o);
          look.fringeColour = SolidColour(fill.colour, fringe, o);
        } else if (fill.kind == kFillGradient) {
          look.texture = fill.textureObject;
          look.textured = true;
          // The fill's matrix takes shape points to gradient space first, then ctx.gradient takes
          // that to 0..1.
          Matrix_Multiply(&look.uvMatrix, fill.matrix, ctx.gradient);
          draws = look.texture != nullptr;
        } else if (fill.kind == kFillBitmap) {
          const VectorItem* bitmap = fill.bitmapItem >= 0 && size_t(fill.bitmapItem) < data.items.size()
                                         ? &data.items[size_t(fill.bitmapItem)]
                                         : nullptr;
          look.texture = bitmap ? bitmap->textureObject : nullptr;
          look.textured = true;
          look.clamp = !(fill.bitmapFillKind == 0 || fill.bitmapFillKind == 2);
          draws = look.texture != nullptr;
          // The texture's size is read only once it is known to exist. toUnit divides by that
          // size: texel 32 of a 128-wide texture becomes 0.25.
          if (draws) {
            Matrix toUnit;
            Matrix_BuildScaling(&toUnit, 1.0f / float(look.texture->Width()), 1.0f / float(look.texture->Height()), 1);
            Matrix_Multiply(&look.uvMatrix, fill.matrix, toUnit);
          }
        } else {
          draws = false;
        }
        if (draws) {
          if (look.textured) {
            look.colour = TexturedColour(ctx.colour, o);
            look.fringeColour = TexturedColour(fringe, o);
          }
          DrawPart({&m.fillPoints, &m.fillTriangles, &m.fillFringeEdges, &m.fillFringeOffsets}, look, transform, aa,
                   scale);
        }
      }
      if (m.lineStyle >= 0 && size_t(m.lineStyle) < s.lineColours.size() && !m.lineTriangles.empty()) {
        PartLook look;
        look.colour = SolidColour(s.lineColours[size_t(m.lineStyle)], ctx.colour, o);
        look.fringeColour = SolidColour(s.lineColours[size_t(m.lineStyle)], fringe, o);
        DrawPart({&m.linePoints, &m.lineTriangles, &m.lineFringeEdges, &m.lineFringeOffsets}, look, transform, aa,
                 scale);
      }
    }
}

// The render states a draw changes, kept and put back.
class SavedStates {
 public:
  SavedStates() {
    for (size_t i = 0; i < std::size(kStates); ++i) render_[i] = RenderStates().GetRenderState(kStates[i]);
    clampU_ = RenderStates().GetSamplerState(0, SS_ClampU);
    clampV_ = RenderStates().GetSamplerState(0, SS_ClampV);
  }
  ~SavedStates() {
    for (size_t i = 0; i < std::size(kStates); ++i) RenderStates().SetRenderState(kStates[i], render_[i]);
    RenderStates().SetSamplerState(0, SS_ClampU, clampU_);
    RenderStates().SetSamplerState(0, SS_ClampV, clampV_);
  }
  uint32_t ColourWrite() const { return render_[4]; }
  uint32_t DepthWrite() const { return render_[5]; }

 private:
  // ColourWrite() and DepthWrite() read slots 4 and 5, so the order of this list must not change
  // without them.
  static constexpr int kStates[] = {RS_StencilTest, RS_StencilFunc, RS_StencilPass, RS_StencilRef, RS_ColourWrite,
                                    RS_DepthWrite};
  uint32_t render_[std::size(kStates)];
  uint32_t clampU_, clampV_;
};

void SetStencil(uint32_t func, uint32_t pass) {
  RenderStates().SetRenderState(RS_StencilFunc, func);
  RenderStates().SetRenderState(RS_StencilPass, pass);
}
// Turning writes on restores the caller's masks instead of enabling all channels, so a caller that
// had masked some keeps them masked.
void SetWrites(bool on, const SavedStates& saved) {
  RenderStates().SetRenderState(RS_ColourWrite, on ? saved.ColourWrite() : 0);
  RenderStates().SetRenderState(RS_DepthWrite, on ? saved.DepthWrite() : 0);
}

}  // namespace

// The stencil counts, per pixel, how many open clipping layers cover it. Opening a layer draws its
// shape with increment, closing draws it again with decrement, and visible objects pass where the
// count equals the number of open layers. This relies on the stencil being zero under the sprite
// at the start.
void CSprite::DrawVector(int32_t frame, float xOrig, float yOrig, float x, float y, float xscale, float yscale,
                         float angle, uint32_t colour, float alpha) const {
  if (!vector || vector->items.empty() || vector->frames.empty()) return;
  const SavedStates saved;
  const int32_t count = int32_t(vector->frames.size());
  // The remainder keeps the sign of frame, so negative frames are shifted up: with 4 frames, -1
  // becomes 3.
  int32_t f = frame % count;
  if (f < 0) f += count;
  const VectorFrame& vf = vector->frames[size_t(f)];

  DrawContext ctx;
  Channels(GR_ColourWithAlpha(colour, alpha), ctx.colour);
  std::copy(ctx.colour, ctx.colour + 4, ctx.fringe);
  ctx.fringe[3] = 0;
  Matrix origin, scaling, rotation, translation, t;
  // The origin is subtracted first, in twentieths of a pixel, so that scaling and rotation turn
  // about it. With xOrig 10, xscale 2, x 100 and no rotation, point 400 becomes 400 - 200 = 200,
  // then 200 * 0.1 = 20, then 120.
  Matrix_BuildTranslation(&origin, -xOrig / 0.05f, -yOrig / 0.05f, 0);
  Matrix_BuildScaling(&scaling, 0.05f * xscale, 0.05f * yscale, 1);
  Matrix_BuildRotationZ(&rotation, angle);
  Matrix_BuildTranslation(&translation, x, y, 0);
  Matrix_Multiply(&t, origin, scaling);
  Matrix_Multiply(&ctx.world, t, rotation);
  Matrix_Multiply(&t, ctx.world, translation);
  ctx.world = t;
  // Maps gradient coordinates -16384..16384 to 0..1: -16384 / 32768 + 0.5 is 0.
  Matrix_BuildScaling(&ctx.gradient, 1.0f / 32768.0f, 1.0f / 32768.0f, 1);
  ctx.gradient.m[3][0] = 0.5f;
  ctx.gradient.m[3][1] = 0.5f;

  const bool aaEnabled = GR_DrawingSwitches().vectorSpriteAAEnabled;
  std::vector<const VectorObject*> open;  // clipping layers in the order they opened
  for (const VectorObject& o : vf.objects) {
    // Layers whose clipping depth lies below this object's depth close first.
    for (size_t i = 0; i < open.size();) {
      // A layer still clips objects at its own clipDepth: one with clipDepth 5 stays open for
      // depth 5 and closes before depth 6. Layers may close in any order, since the count doesn't
      // record which layer raised it.
      if (open[i]->clipDepth >= o.depth) {
        ++i;
        continue;
      }
      SetStencil(kCompareAlways, kStencilDecrement);
      SetWrites(false, saved);
      RenderObject(*vector, *open[i], ctx, false);
      // The layer is still in the list here, hence the minus one. When A closes while B is open,
      // pixels in both fall from 2 to 1, those in A alone to 0, and the new reference 1 matches
      // exactly B's area.
      RenderStates().SetRenderState(RS_StencilRef, uint32_t(open.size() - 1));
      SetStencil(kCompareEqual, kStencilKeep);
      SetWrites(true, saved);
      // Erasing moves the next layer into slot i, so i is not advanced.
      open.erase(open.begin() + long(i));
    }
    const bool opens = o.clipDepth > 0;
    if (opens) {
      open.push_back(&o);
      RenderStates().SetRenderState(RS_StencilTest, 1);
      SetStencil(kCompareAlways, kStencilIncrement);
      SetWrites(false, saved);
    }
    if (open.empty()) RenderStates().SetRenderState(RS_StencilTest, 0);
    // Clipping layers are drawn without a fringe, here and when they close. A fringe would widen
    // the mask, and one drawn in just one of the two passes would leave counts behind in the
    // stencil.
    RenderObject(*vector, o, ctx, aaEnabled && !opens);
    if (opens) {
      // A nested layer increments outside its parent too, but the count reaches this reference
      // only where all open layers overlap.
      RenderStates().SetRenderState(RS_StencilRef, uint32_t(open.size()));
      SetStencil(kCompareEqual, kStencilKeep);
      SetWrites(true, saved);
    }
  }
  // Layers still open are taken out of the stencil again.
  for (const VectorObject* layer : open) {
    SetStencil(kCompareAlways, kStencilDecrement);
    SetWrites(false, saved);
    RenderObject(*vector, *layer, ctx, false);
  }
}

void CSprite::DrawVectorTiled(int32_t frame, float x, float y, float xscale, float yscale, float areaLeft,
                              float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha) const {
  if (xscale == 0 || yscale == 0) return;
  const float w = std::fabs(xscale) * float(width), h = std::fabs(yscale) * float(height);
  // Written as negated comparisons so that a NaN size returns as well as a zero one.
  if (!(w > 0) || !(h > 0)) return;
  float ox = float(xOrigin) * xscale, oy = float(yOrigin) * yscale;
  // Mirroring puts the tile's left edge on the other side of the origin; ox becomes the distance
  // from that edge to the origin. Width 100, origin 30 and xscale -1 give -30 + 100 = 70.
  if (xscale < 0) ox += w;
  if (yscale < 0) oy += h;
  float dx = FloatWrap(x - areaLeft - ox, w), dy = FloatWrap(y - areaTop - oy, h);
  // Moves the first column to start at the area's left edge or up to one tile before it. The extra
  // column covers that shift: an area 250 wide with tiles of 100 gets 3 + 1 = 4 columns.
  if (dx > 0) dx -= w;
  if (dy > 0) dy -= h;
  // Bounded however small a tile is: a scale from script code must not spin the frame.
  const double columns = std::ceil(double(areaWidth) / w) + 1, rows = std::ceil(double(areaHeight) / h) + 1;
  if (!(columns * rows <= 65536.0)) return;
  for (int r = 0; r < int(rows); ++r)
    for (int c = 0; c < int(columns); ++c)
      DrawVector(frame, float(xOrigin), float(yOrigin), ox + areaLeft + dx + float(c) * w,
                 oy + areaTop + dy + float(r) * h, xscale, yscale, 0, colour, alpha);
}
