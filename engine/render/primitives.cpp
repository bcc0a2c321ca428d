// 2-D primitives, the draw colour and alpha, and user primitives.
#include "engine/render/primitives.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/runtime_error.h"
#include "engine/render/batch.h"
#include "engine/render/graphics_device.h"
#include "engine/render/textures.h"
#include "engine/render/transforms.h"

namespace {

// The draw colour and alpha, the circle tables, and the user primitive being built are all kept
// here. Every function in this file reads or writes it.
PrimitiveState g_primitives;

// A 16-byte vertex holding a position and a packed colour, used for points, lines, wide lines and
// ellipses. V24 adds u and v and is 24 bytes.
struct V16 {
  float x, y, z;
  uint32_t colour;
};
// The strides passed to GR_Batch_Reserve (16 and 24) must match these layouts.
static_assert(sizeof(V16) == 16);
using V24 = UserPrimitiveVertex;

// The far edge of a rectangle with corner colours: whole numbers move a hundredth outward.
float FarEdge(float v) { return v == std::floor(v) ? v + 0.01f : v; }

// The transform's primitive offset is added to coordinates, but not every shape adds it to every
// corner.
float OffsetX() { return Transforms().primitiveOffsetX; }
float OffsetY() { return Transforms().primitiveOffsetY; }

// Reserves n vertices of the given type with no texture in the batch. The caller must fill every
// one of them.
V16* Reserve16(PrimitiveType type, int n) { return static_cast<V16*>(GR_Batch_Reserve(type, nullptr, 16, n)); }
V24* Reserve24(PrimitiveType type, int n) { return static_cast<V24*>(GR_Batch_Reserve(type, nullptr, 24, n)); }

// Vertices take their depth from GR_Get3DDepth, and shape vertices get u and v of 0.
V24 At(float x, float y, uint32_t colour) { return V24{x, y, GR_Get3DDepth(), colour, 0.0f, 0.0f}; }
V16 At16(float x, float y, uint32_t colour) { return V16{x, y, GR_Get3DDepth(), colour}; }

// An engine colour with the current draw alpha.
uint32_t WithDrawAlpha(uint32_t colour) { return GR_MakeARGB(colour, g_primitives.draw.alpha); }

void Order(float* a, float* b) {
  if (*a > *b) std::swap(*a, *b);
}

// Fills n+1 entries so that entry n repeats the angle 2π and closes the loop. For n = 4 the angles
// are 0, π/2, π, 3π/2 and 2π.
void BuildCircleTables() {
  const int n = g_primitives.circlePrecision;
  for (int i = 0; i <= n; ++i) {
    const float angle = 2.0f * 3.1415927f * float(i) / float(n);
    g_primitives.circleCos[i] = std::cos(angle);
    g_primitives.circleSin[i] = std::sin(angle);
  }
}

// Two triangles that share the diagonal from (x1, y1) to (x2, y2).
void FilledRectangle24(float x1, float y1, float x2, float y2, uint32_t colour) {
  V24* v = Reserve24(PrimitiveType::TriangleList, 6);
  v[0] = At(x1, y1, colour), v[1] = At(x2, y1, colour), v[2] = At(x2, y2, colour);
  v[3] = v[2], v[4] = At(x1, y2, colour), v[5] = v[0];
}

void Triangle24(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2, uint32_t c3,
                bool outline) {
  // An outline is a four-vertex strip whose last vertex repeats the first to close the triangle.
  if (outline) {
    V24* v = Reserve24(PrimitiveType::LineStrip, 4);
    v[0] = At(x1, y1, c1), v[1] = At(x2, y2, c2), v[2] = At(x3, y3, c3), v[3] = v[0];
  } else {
    V24* v = Reserve24(PrimitiveType::TriangleList, 3);
    v[0] = At(x1, y1, c1), v[1] = At(x2, y2, c2), v[2] = At(x3, y3, c3);
  }
}

void LineWidthCore(float x1, float y1, float x2, float y2, float width, uint32_t c1, uint32_t c2) {
  x1 += OffsetX(), y1 += OffsetY(), x2 += OffsetX(), y2 += OffsetY();
  const float dx = x2 - x1, dy = y2 - y1;
  const float length = std::sqrt(dx * dx + dy * dy);
  // A zero-length line has no direction, so nothing is drawn.
  if (length == 0.0f) return;
  // p and q are the half-width perpendicular offsets. Example: (0,0)–(10,0) with width 2 gives p =
  // 1 and q = 0, so the quad corners are (0,1), (10,1), (10,-1) and (0,-1).
  const float p = width / 2.0f * dx / length, q = width / 2.0f * dy / length;
  V16* v = Reserve16(PrimitiveType::TriangleFan, 4);
  v[0] = At16(x1 - q, y1 + p, c1), v[1] = At16(x2 - q, y2 + p, c2);
  v[2] = At16(x2 + q, y2 - p, c2), v[3] = At16(x1 + q, y1 - p, c1);
}

void LineCore(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2) {
  V16* v = Reserve16(PrimitiveType::LineList, 2);
  v[0] = At16(x1 + OffsetX(), y1 + OffsetY(), c1);
  v[1] = At16(x2 + OffsetX(), y2 + OffsetY(), c2);
}

void PointCore(float x, float y, uint32_t colour) {
  *Reserve16(PrimitiveType::PointList, 1) = At16(x + OffsetX(), y + OffsetY(), colour);
}

void UserVertex(float x, float y, uint32_t colour, float u, float v) {
  PrimitiveState& p = g_primitives;
  // With a texture entry, u and v within the entry's region become whole-texture coordinates.
  // Example: sourceX 32, targetWidth 64 and texture width 256 turn u = 0.5 into (32+32)/256 =
  // 0.25. Without an entry, u and v pass through unchanged.
  if (p.count >= kUserPrimitiveVertices) return;  // later vertices are dropped
  if (p.entry) {
    u = (float(p.entry->sourceX) + u * float(p.entry->targetWidth)) / p.textureWidth;
    v = (float(p.entry->sourceY) + v * float(p.entry->targetHeight)) / p.textureHeight;
  }
  p.vertices[p.count++] = V24{x, y, GR_Get3DDepth(), colour, u, v};
}

}  // namespace

PrimitiveState& Primitives() { return g_primitives; }

// Resets the draw colour, the user primitive and the circle precision; the circle tables are
// rebuilt through GR_Draw_ResetCirclePrecision.
void GR_Primitives_Reset() {
  g_primitives.draw = DrawColourState{};
  g_primitives.kind = 0;
  g_primitives.texture = -1;
  g_primitives.entry = nullptr;
  g_primitives.count = 0;
  GR_Draw_ResetCirclePrecision();
}

// --- Colours -----------------------------------------------------------------------------------

uint32_t GR_MakeColour(int r, int g, int b) { return uint32_t(b & 255) << 16 | uint32_t(g & 255) << 8 | uint32_t(r & 255); }

// Clamps to 0–1, then truncates: 0.5 gives 127.
int GR_AlphaToByte(float alpha) { return int(std::clamp(alpha, 0.0f, 1.0f) * 255.0f); }

// Turns an engine colour (red in the low byte, as built by GR_MakeColour) into 0xAARRGGBB.
// Example: pure red, 0x0000FF, with alpha 255 gives 0xFFFF0000.
uint32_t GR_MakeARGB(uint32_t colour, int alphaByte) {
  return uint32_t(alphaByte & 255) << 24 | (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}

uint32_t GR_SetAlphaByte(uint32_t colour, int alphaByte) { return (colour & 0x00FFFFFFu) | uint32_t(alphaByte & 255) << 24; }

// Blends the three low bytes, taking a at t = 0 and b at t = 1, and leaves the top byte 0.
// Example: 0x000000 and 0x0000FF at 0.5 give 127.5, which rint rounds to 128.
uint32_t GR_MergeColourBytes(uint32_t a, uint32_t b, float t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const double ca = double(a >> shift & 0xFF), cb = double(b >> shift & 0xFF);
    out |= uint32_t(std::rint(cb * double(t) + ca * (1.0 - double(t)))) << shift;
  }
  return out;
}

// draw.colour is always kept in ARGB vertex form with the current alpha in its top byte.
void GR_Draw_SetColour(uint32_t colour) { g_primitives.draw.colour = GR_MakeARGB(colour, g_primitives.draw.alpha); }

void GR_Draw_SetAlpha(float alpha) {
  alpha = std::clamp(alpha, 0.0f, 1.0f);
  g_primitives.draw.alpha = int(alpha * 255.0f);
  g_primitives.draw.colour = GR_SetAlphaByte(g_primitives.draw.colour, g_primitives.draw.alpha);
}

// Swaps bytes 0 and 2 back into engine order but keeps the alpha byte on top, so callers mask with
// 0xFFFFFF when they need the bare colour.
uint32_t GR_Draw_GetColour() {
  const uint32_t c = g_primitives.draw.colour;
  return (c & 0xFF00FF00u) | (c & 0xFF) << 16 | (c >> 16 & 0xFF);
}

float GR_Draw_GetAlpha() { return float(g_primitives.draw.alpha) / 255.0f; }

uint32_t GR_Draw_VertexColour() { return g_primitives.draw.colour; }

// --- Clears and circle precision --------------------------------------------------------------

void GR_Draw_Clear(uint32_t colour) {
  // The flush makes primitives already queued reach the target before it is cleared.
  GR_Batch_Flush();
  GR_Clear(colour, 1.0f, 0, 7);
}

void GR_Draw_ClearAlpha(uint32_t colour, float alpha) {
  // The alpha byte is placed above the colour's low 24 bits, which are kept exactly as given.
  GR_Draw_Clear(uint32_t(GR_AlphaToByte(alpha)) << 24 | (colour & 0x00FFFFFFu));
}

void GR_Draw_SetCirclePrecision(int n) {
  // The precision is clamped, then rounded down to a multiple of 4 (30 becomes 28, 2 becomes 4).
  // GR_Draw_RoundRectCore splits the tables into quarters at n/4 and relies on this.
  n = std::clamp(n, 4, kCirclePrecisionMax);
  g_primitives.circlePrecision = n / 4 * 4;
  BuildCircleTables();
}

void GR_Draw_ResetCirclePrecision() { GR_Draw_SetCirclePrecision(kCirclePrecisionDefault); }

// --- Primitives --------------------------------------------------------------------------------

void GR_Draw_Point(float x, float y) { PointCore(x, y, g_primitives.draw.colour); }
// The colour variants take the current draw alpha through WithDrawAlpha.
void GR_Draw_PointColour(float x, float y, uint32_t colour) { PointCore(x, y, WithDrawAlpha(colour)); }

void GR_Draw_Line(float x1, float y1, float x2, float y2) {
  LineCore(x1, y1, x2, y2, g_primitives.draw.colour, g_primitives.draw.colour);
}

void GR_Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2) {
  LineCore(x1, y1, x2, y2, WithDrawAlpha(colour1), WithDrawAlpha(colour2));
}

void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float width) {
  LineWidthCore(x1, y1, x2, y2, width, g_primitives.draw.colour, g_primitives.draw.colour);
}

void GR_Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1, uint32_t colour2) {
  LineWidthCore(x1, y1, x2, y2, width, WithDrawAlpha(colour1), WithDrawAlpha(colour2));
}

void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) {
  const uint32_t c = g_primitives.draw.colour;
  Triangle24(x1, y1, x2, y2, x3, y3, c, c, c, outline);
}

void GR_Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t colour1,
                            uint32_t colour2, uint32_t colour3, bool outline) {
  Triangle24(x1, y1, x2, y2, x3, y3, WithDrawAlpha(colour1), WithDrawAlpha(colour2), WithDrawAlpha(colour3),
             outline);
}

void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline) {
  Order(&x1, &x2);
  Order(&y1, &y2);
  const uint32_t c = g_primitives.draw.colour;
  const float right = x2 + OffsetX(), bottom = y2 + OffsetY();
  // The filled form uses the near corner without the offset and the far corner with it.
  if (!outline) {
    // The near corner without the offset and the far one with it: both edges are covered.
    FilledRectangle24(x1, y1, right, bottom, c);
    return;
  }
  const float left = x1 + OffsetX(), top = y1 + OffsetY();
  // The outline is a closed five-vertex strip. Four extra points on the corners follow it, copied
  // from the strip's vertices.
  V24* v = Reserve24(PrimitiveType::LineStrip, 5);
  v[0] = At(left, top, c), v[1] = At(right, top, c), v[2] = At(right, bottom, c), v[3] = At(left, bottom, c);
  v[4] = v[0];
  V24* p = Reserve24(PrimitiveType::PointList, 4);
  for (int i = 0; i < 4; ++i) p[i] = v[i];
}

void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2,
                             uint32_t colour3, uint32_t colour4, bool outline) {
  // The ordering compares x1 against the offset right edge. FarEdge then pushes a whole-number far
  // edge outward by 0.01, so 10 becomes 10.01.
  float right = x2 + OffsetX(), bottom = y2 + OffsetY();
  Order(&x1, &right);
  Order(&y1, &bottom);
  right = FarEdge(right);
  bottom = FarEdge(bottom);
  // Outline and fill share the same five vertices, the last one repeating the first.
  V24* v = Reserve24(outline ? PrimitiveType::LineStrip : PrimitiveType::TriangleFan, 5);
  v[0] = At(x1, y1, WithDrawAlpha(colour1)), v[1] = At(right, y1, WithDrawAlpha(colour2));
  v[2] = At(right, bottom, WithDrawAlpha(colour3)), v[3] = At(x1, bottom, WithDrawAlpha(colour4));
  v[4] = v[0];
}

void GR_Draw_EllipseCore(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline) {
  x1 += OffsetX(), y1 += OffsetY(), x2 += OffsetX(), y2 += OffsetY();
  const float cx = (x1 + x2) / 2.0f, cy = (y1 + y2) / 2.0f;
  // The radii come from absolute differences, so the order of the corners does not matter.
  const float rx = std::fabs(x1 - x2) / 2.0f, ry = std::fabs(y1 - y2) / 2.0f;
  const PrimitiveState& p = g_primitives;
  const int n = p.circlePrecision;
  if (outline) {
    V16* v = Reserve16(PrimitiveType::LineStrip, n + 1);
    for (int i = 0; i <= n; ++i) v[i] = At16(cx + p.circleCos[i] * rx, cy + p.circleSin[i] * ry, edge);
    return;
  }
  // The fill is n triangles fanned from the centre. Each uses table entries i and i+1, so entry n
  // closes the ring.
  V16* v = Reserve16(PrimitiveType::TriangleList, 3 * n);
  for (int i = 0; i < n; ++i) {
    v[3 * i] = At16(cx, cy, centre);
    v[3 * i + 1] = At16(cx + p.circleCos[i] * rx, cy + p.circleSin[i] * ry, edge);
    v[3 * i + 2] = At16(cx + p.circleCos[i + 1] * rx, cy + p.circleSin[i + 1] * ry, edge);
  }
}

void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline) {
  GR_Draw_EllipseCore(x1, y1, x2, y2, g_primitives.draw.colour, g_primitives.draw.colour, outline);
}

void GR_Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2, bool outline) {
  GR_Draw_EllipseCore(x1, y1, x2, y2, WithDrawAlpha(colour1), WithDrawAlpha(colour2), outline);
}

// A circle is drawn as the ellipse in its bounding square.
void GR_Draw_Circle(float x, float y, float r, bool outline) { GR_Draw_Ellipse(x - r, y - r, x + r, y + r, outline); }

void GR_Draw_CircleColour(float x, float y, float r, uint32_t colour1, uint32_t colour2, bool outline) {
  GR_Draw_EllipseColour(x - r, y - r, x + r, y + r, colour1, colour2, outline);
}

void GR_Draw_RoundRectCore(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t centre, uint32_t edge,
                           bool outline) {
  x1 += OffsetX(), y1 += OffsetY(), x2 += OffsetX(), y2 += OffsetY();
  const float w = std::fabs(x2 - x1), h = std::fabs(y2 - y1);
  // The corner sizes are capped at the width and height, and rx and ry are halved below. Example:
  // a 100×50 rectangle at 0,0 with rx = ry = 20 gives hx = 40 and hy = 15, so the first corner arc
  // is centred at (90,40) with radius 10.
  if (w < rx) rx = w;
  if (h < ry) ry = h;
  const float cx = (x1 + x2) / 2.0f, cy = (y1 + y2) / 2.0f;
  const float hx = w / 2.0f - rx / 2.0f, hy = h / 2.0f - ry / 2.0f;
  const PrimitiveState& p = g_primitives;
  const int n = p.circlePrecision;
  // The count is 1 centre vertex, plus n/4+1 rim vertices per quarter, plus 1 closing vertex: n+6
  // in all. For n = 24 that is 1 + 28 + 1 = 30.
  V24* v = Reserve24(outline ? PrimitiveType::LineStrip : PrimitiveType::TriangleFan, n + 6);
  int k = 0;
  v[k++] = At(cx, cy, centre);
  // The four quarters of the rim, each around its own corner centre.
  const float signX[4] = {1, -1, -1, 1}, signY[4] = {1, 1, -1, -1};
  for (int quarter = 0; quarter < 4; ++quarter)
    for (int i = quarter * n / 4; i <= (quarter + 1) * n / 4; ++i)
      v[k++] = At(p.circleCos[i] * rx / 2.0f + cx + signX[quarter] * hx,
                  p.circleSin[i] * ry / 2.0f + cy + signY[quarter] * hy, edge);
  // The closing vertex repeats the first rim vertex. For an outline the centre is replaced too, so
  // the strip starts on the rim.
  v[k] = v[1];
  if (outline) v[0] = v[1];
}

void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, bool outline) {
  // The draw colour is turned back into engine form with the alpha masked off, because
  // GR_Draw_RoundRectColour applies the draw alpha again.
  GR_Draw_RoundRectColour(x1, y1, x2, y2, rx, ry, GR_Draw_GetColour() & 0xFFFFFF, GR_Draw_GetColour() & 0xFFFFFF,
                          outline);
}

void GR_Draw_RoundRectColour(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t colour1,
                             uint32_t colour2, bool outline) {
  Order(&x1, &x2);
  Order(&y1, &y2);
  GR_Draw_RoundRectCore(x1, y1, FarEdge(x2), FarEdge(y2), rx, ry, WithDrawAlpha(colour1), WithDrawAlpha(colour2),
                        outline);
}

void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size) {
  const float dx = x2 - x1, dy = y2 - y1;
  const float length = std::sqrt(dx * dx + dy * dy);
  if (length == 0.0f) return;
  // The head size is capped at the line's length. The head's base sits s back from the tip, with a
  // half-width of s/3. Example: (0,0)–(10,0) with size 4 gives the points (6, 4/3), (10,0) and (6,
  // -4/3).
  const float s = std::min(size, length);
  const float ux = s * dx / length, uy = s * dy / length;
  const uint32_t c = g_primitives.draw.colour;
  LineCore(x1, y1, x2, y2, c, c);
  const float bx = x2 - ux, by = y2 - uy;
  V24* v = Reserve24(PrimitiveType::TriangleList, 3);
  v[0] = At(bx - uy / 3.0f, by + ux / 3.0f, c), v[1] = At(x2, y2, c), v[2] = At(bx + uy / 3.0f, by - ux / 3.0f, c);
}

void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up) {
  const uint32_t light = WithDrawAlpha(0xFFFFFF), dark = WithDrawAlpha(0x808080);
  // The top-left triangle is white when the button is up and grey when down; the bottom-right
  // triangle is the opposite. The face inset by two pixels is then filled in the draw colour.
  Triangle24(x1, y1, x2, y1, x1, y2, up ? light : dark, up ? light : dark, up ? light : dark, false);
  Triangle24(x1, y2, x2, y1, x2, y2, up ? dark : light, up ? dark : light, up ? dark : light, false);
  GR_Draw_Rectangle(x1 + 2.0f, y1 + 2.0f, x2 - 2.0f, y2 - 2.0f, false);
}

void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t low,
                       uint32_t middle, uint32_t high, int direction, bool showBack, bool showBorder) {
  // The border drawn here is only for the background, so it needs showBack. The bar's own border
  // below depends only on showBorder.
  if (showBack) {
    GR_Draw_RectangleColour(x1, y1, x2, y2, back, back, back, back, false);
    if (showBorder) GR_Draw_RectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, true);
  }
  amount = std::clamp(amount, 0.0f, 100.0f);
  if (amount == 0.0f) return;
  const float f = amount / 100.0f;
  float bx1 = x1, by1 = y1, bx2 = x1 + (x2 - x1) * f, by2 = y2;
  // Direction 0 grows rightward from x1, 1 leftward from x2, 2 downward from y1, and 3 upward from
  // y2.
  switch (direction) {
    case 1: bx1 = x2 - (x2 - x1) * f, bx2 = x2; break;
    case 2: bx2 = x2, by2 = y1 + (y2 - y1) * f; break;
    case 3: bx2 = x2, by1 = y2 - (y2 - y1) * f; break;
    default: break;
  }
  // From 0 to 50 the bar blends low into middle; from 50 to 100 it blends middle into high.
  // Example: 75 gives the halfway mix of middle and high.
  const uint32_t c = amount > 50.0f ? GR_MergeColourBytes(middle, high, (amount - 50.0f) / 50.0f)
                                    : GR_MergeColourBytes(low, middle, amount / 50.0f);
  GR_Draw_RectangleColour(bx1, by1, bx2, by2, c, c, c, c, false);
  if (showBorder) GR_Draw_RectangleColour(bx1, by1, bx2, by2, 0, 0, 0, 0, true);
}

// --- User primitives ---------------------------------------------------------------------------

void GR_Draw_PrimitiveBegin(int kind, int64_t texture) {
  PrimitiveState& p = g_primitives;
  // Begin always starts an empty, untextured primitive; texture -1 keeps it that way.
  p.count = 0;
  p.kind = kind;
  p.texture = -1;
  p.entry = nullptr;
  if (texture == -1) return;
  TextureHandle handle;
  GR_Texture_ResolveHandle(texture, &handle);
  // A resolved entry maps u and v into its region of the texture. The texture size comes from the
  // texture object, else from the slot, else 1.
  if (handle.entry) {
    p.entry = handle.entry;
    p.texture = handle.textureId;
    const TextureSlot* slot = GR_Texture_GetSlot(p.texture);
    const GRTexture* object = slot ? slot->texture : nullptr;
    p.textureWidth = object ? float(object->Width()) : slot ? float(slot->width) : 1.0f;
    p.textureHeight = object ? float(object->Height()) : slot ? float(slot->height) : 1.0f;
    return;
  }
  // An id without an entry uses u and v unchanged over the whole texture.
  if (handle.textureId >= 0) {
    p.texture = handle.textureId;
    return;
  }
  // Neither an id nor an entry: never read it as a pointer.
  ReportError("Illegal texture supplied.", true);
}

void GR_Draw_Vertex(float x, float y) { UserVertex(x, y, g_primitives.draw.colour, 0.0f, 0.0f); }

void GR_Draw_VertexColour(float x, float y, uint32_t colour, float alpha) {
  UserVertex(x, y, GR_MakeARGB(colour, GR_AlphaToByte(alpha)), 0.0f, 0.0f);
}

void GR_Draw_VertexTexture(float x, float y, float u, float v) { UserVertex(x, y, g_primitives.draw.colour, u, v); }

void GR_Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha) {
  UserVertex(x, y, GR_MakeARGB(colour, GR_AlphaToByte(alpha)), u, v);
}

void GR_Draw_PrimitiveEnd() {
  PrimitiveState& p = g_primitives;
  const int n = p.count;
  int primitives = 0;
  // Kind numbers are cast straight to PrimitiveType, so they must match its values. The vertex
  // count gives the number of whole primitives: for example, 5 vertices give 5 points, 2 lines, 4
  // strip segments, 1 triangle, or 3 strip or fan triangles.
  switch (p.kind) {
    case 1: primitives = n; break;
    case 2: primitives = n / 2; break;
    case 3: primitives = n - 1; break;
    case 4: primitives = n / 3; break;
    case 5:
    case 6: primitives = n - 2; break;
    default: return;
  }
  // Fewer vertices than one whole primitive, or an unknown kind, queue nothing. count is cleared
  // only by the next Begin.
  if (primitives <= 0) return;
  // All n stored vertices are copied into a batch that uses the texture resolved at Begin.
  void* room = GR_Batch_Reserve(PrimitiveType(p.kind), GR_Texture_GetObject(p.texture), 24, n);
  std::memcpy(room, p.vertices, sizeof(V24) * size_t(n));
}
