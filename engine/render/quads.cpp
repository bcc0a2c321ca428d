// Textured quad writers over page entries and whole textures.
#include "engine/render/quads.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/render/batch.h"
#include "engine/render/primitives.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/texture_coverage.h"
#include "engine/render/textures.h"
#include "engine/render/transforms.h"

// When true, MarkCorners overwrites bit 0 and bit 16 of each corner colour with a corner id, so
// each quad writer that calls it tags its corners; when false, colours pass through unchanged.
bool CornerIdEnabled = false;

namespace {

// The same 24-byte layout as UserPrimitiveVertex. Position, packed colour, then texture
// coordinates, filled straight into reserved batch memory.
struct QuadVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
// Every GR_Batch_Reserve call in this file passes a literal stride of 24, so the struct must stay
// exactly this size.
static_assert(sizeof(QuadVertex) == 24);

// Corners are numbered top-left, top-right, bottom-right, bottom-left; an order lists the six
// vertices of the two triangles.
using Order = int[6];
// Triangles 0-1-2 and 2-3-0 split the quad along the top-left to bottom-right diagonal.
constexpr Order kStandardOrder = {0, 1, 2, 2, 3, 0};
// Triangles 0-1-3 and 1-2-3 split along the other diagonal, top-right to bottom-left.
constexpr Order kPartOrder = {0, 1, 3, 1, 2, 3};
// The same diagonal as the part order, but the first triangle starts at the bottom-left corner.
constexpr Order kTiledOrder = {3, 0, 1, 1, 2, 3};

// Corner-id bits per corner: the usual assignment and the tiled one.
constexpr uint32_t kCornerIds[4] = {0, 0x1, 0x10000, 0x10001};
// The usual ids moved one corner on. Top-left gets 0x1, top-right 0x10000, bottom-right both bits
// and bottom-left none.
constexpr uint32_t kTiledCornerIds[4] = {0x1, 0x10000, 0x10001, 0};

// Bit 0 is the low bit of blue and bit 16 the low bit of red in A8R8G8B8, so marking shifts each
// of those channels by at most one level. For example, 0xFFFFFFFF with id 0 becomes 0xFFFEFFFE.
void MarkCorners(uint32_t colours[4], const uint32_t ids[4]) {
  if (!CornerIdEnabled) return;
  for (int i = 0; i < 4; ++i) colours[i] = (colours[i] & ~0x10001u) | ids[i];
}

// The defaults mean no turn (sin 0, cos 1), so Rotation{} is how callers ask for an unrotated
// placement.
struct Rotation {
  bool on = false;
  float s = 0.0f, c = 1.0f;
};

// Angles below the threshold draw unrotated; the comparison is made in single precision.
Rotation MakeRotation(float angle, float threshold) {
  // The angle goes to sin and cos, so it is in radians. With a threshold of 0.001, an angle of
  // 0.0005 draws unrotated and takes the cheaper path in Place. The Ext and Part writers pass
  // 0.001, the General writers 0.01.
  if (float(std::fabs(double(angle))) < threshold) return {};
  return {true, float(std::sin(double(angle))), float(std::cos(double(angle)))};
}

// A corner at offset (px, py) from (x, y), turned about (x, y).
void Place(const Rotation& r, float x, float y, float px, float py, float out[2]) {
  if (!r.on) {
    out[0] = x + px;
    out[1] = y + py;
    return;
  }
  // x' = x + px·c + py·s and y' = y − px·s + py·c. With a 90° angle, the offset (1, 0) lands at
  // (x, y − 1), which is up on a y-down screen, so positive angles turn counter-clockwise on
  // screen.
  const float a = px * r.c, b = py * r.s, d = px * r.s, e = py * r.c;
  out[0] = x + a + b;
  out[1] = y - d + e;
}

// The corners of the rectangle (left, top)-(right, bottom) around (x, y).
void PlaceRect(const Rotation& r, float x, float y, float left, float top, float right, float bottom,
               float corners[4][2]) {
  // Corner slots follow the Order numbering: 0 top-left, 1 top-right, 2 bottom-right, 3
  // bottom-left, taken before the turn.
  Place(r, x, y, left, top, corners[0]);
  Place(r, x, y, right, top, corners[1]);
  Place(r, x, y, right, bottom, corners[2]);
  Place(r, x, y, left, bottom, corners[3]);
}

// A frame that is not submitted: nobody reads its vertices, so its quads are counted into the
// batch (the same batches and draws) without being built.
bool Unsubmitted() { return !GR_Batch_Submits(); }

void SkipQuad(GRTexture* texture) { GR_Batch_Skip(PrimitiveType::TriangleList, texture, 24, 6); }

void WriteQuad(GRTexture* texture, const Order& order, const float corners[4][2], float u0, float u1, float v0,
               float v1, const uint32_t colours[4]) {
  if (Unsubmitted()) return SkipQuad(texture);
  auto* v = static_cast<QuadVertex*>(GR_Batch_Reserve(PrimitiveType::TriangleList, texture, 24, 6));
  const float z = GR_Get3DDepth();
  const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
  for (int i = 0; i < 6; ++i) {
    const int k = order[i];
    v[i] = QuadVertex{corners[k][0], corners[k][1], z, colours[k], us[k], vs[k]};
  }
}

// Images smaller than this many texels are drawn whole: their border is trimmed on the page
// already, and a few quads more would cost more than the fill they save.
constexpr int kTrimFromTexels = 128 * 128;
constexpr int kTrimMostRects = 1024;

// The point at (s, t) of the quad's corners (0 and 1 give the corners themselves exactly, so that
// the parts of a quad meet its edges where the whole quad has them).
void Between(const float corners[4][2], float s, float t, float out[2]) {
  for (int k = 0; k < 2; ++k) {
    const float top = (1.0f - s) * corners[0][k] + s * corners[1][k];
    const float bottom = (1.0f - s) * corners[3][k] + s * corners[2][k];
    out[k] = (1.0f - t) * top + t * bottom;
  }
}

bool AllFaint(const uint32_t colours[4]) { return (colours[0] | colours[1] | colours[2] | colours[3]) >> 24 == 0; }

// Writes, in place of a quad showing the page texels [u0, u1) x [v0, v1) of an image of the
// entry's size, only the parts of it that can show (the texture's coverage map, under a blend
// where faint fragments change nothing): the same picture at the fill it needs. A part's edges
// inside the quad lie where the whole quad maps those texels; the quad's own edges stay where
// they were. False when the whole quad is to be written.
bool WriteVisibleParts(const TextureSlot& slot, const TexturePageEntry& e, float u0, float v0, float u1, float v1,
                       const float corners[4][2], const uint32_t colours[4]) {
  const GRTexture* texture = slot.texture;
  if (!texture || !texture->coverage.Known() || int(e.sourceWidth) * int(e.sourceHeight) < kTrimFromTexels ||
      CornerIdEnabled || GR_Texture_GetRepeat() || !GR_FaintFragmentsChangeNothing() || !(u1 > u0) || !(v1 > v0))
    return false;
  static std::vector<TexelRect> rects;
  const TexelRect whole{int(std::floor(u0)), int(std::floor(v0)), int(std::ceil(u1)), int(std::ceil(v1))};
  const uint32_t alpha = std::max(std::max(colours[0] >> 24, colours[1] >> 24), std::max(colours[2] >> 24, colours[3] >> 24));
  if (!Coverage_VisibleRects(texture->coverage, whole, Coverage_MinTexelAlpha(int(alpha)), kTrimMostRects, &rects))
    return false;
  if (rects.empty()) return true;
  if (rects.size() == 1 && rects[0].left == whole.left && rects[0].top == whole.top && rects[0].right == whole.right &&
      rects[0].bottom == whole.bottom)
    return false;
  auto* v = static_cast<QuadVertex*>(GR_Batch_Reserve(PrimitiveType::TriangleList, slot.texture, 24, 6 * int(rects.size())));
  const float z = GR_Get3DDepth();
  const float width = u1 - u0, height = v1 - v0;
  for (const TexelRect& r : rects) {
    // Cut to the quad's own texels: a part at its edge ends where it ends (0 or 1 exactly).
    const float left = std::max(float(r.left), u0), right = std::min(float(r.right), u1);
    const float top = std::max(float(r.top), v0), bottom = std::min(float(r.bottom), v1);
    const float s0 = left == u0 ? 0.0f : (left - u0) / width, s1 = right == u1 ? 1.0f : (right - u0) / width;
    const float t0 = top == v0 ? 0.0f : (top - v0) / height, t1 = bottom == v1 ? 1.0f : (bottom - v0) / height;
    float part[4][2];
    Between(corners, s0, t0, part[0]);
    Between(corners, s1, t0, part[1]);
    Between(corners, s1, t1, part[2]);
    Between(corners, s0, t1, part[3]);
    const float us[4] = {left * slot.uScale, right * slot.uScale, right * slot.uScale, left * slot.uScale};
    const float vs[4] = {top * slot.vScale, top * slot.vScale, bottom * slot.vScale, bottom * slot.vScale};
    for (int i = 0; i < 6; ++i) {
      const int k = kStandardOrder[i];
      *v++ = QuadVertex{part[k][0], part[k][1], z, colours[k], us[k], vs[k]};
    }
  }
  return true;
}

// The entry's whole source rectangle stretched over the corners, or, over a parallelogram (a
// scaled and turned rectangle, which the parts map onto as the whole quad does), as much of it as
// can show. Nothing at all when every corner's alpha is 0 and such fragments change nothing.
void WriteEntryQuad(const TextureSlot& slot, const TexturePageEntry& e, const float corners[4][2],
                    const uint32_t colours[4], bool parallelogram = true) {
  if (AllFaint(colours) && GR_FaintFragmentsChangeNothing()) return;
  if (parallelogram && WriteVisibleParts(slot, e, float(e.sourceX), float(e.sourceY), float(e.sourceX + e.sourceWidth),
                                         float(e.sourceY + e.sourceHeight), corners, colours))
    return;
  WriteQuad(slot.texture, kStandardOrder, corners, float(e.sourceX) * slot.uScale,
            float(e.sourceX + e.sourceWidth) * slot.uScale, float(e.sourceY) * slot.vScale,
            float(e.sourceY + e.sourceHeight) * slot.vScale, colours);
}

// WriteEntryQuad's count for a quad of one colour in a frame that is not submitted: nothing for a
// clear one that changes nothing, else one quad; false when the quad may be trimmed to its visible
// parts (a large image with a coverage map), whose number is found by writing it as usual.
bool SkipEntryQuad(const TextureSlot& slot, const TexturePageEntry& e, uint32_t colour) {
  if (colour >> 24 == 0 && GR_FaintFragmentsChangeNothing()) return true;
  if (slot.texture && slot.texture->coverage.Known() && int(e.sourceWidth) * int(e.sourceHeight) >= kTrimFromTexels)
    return false;
  SkipQuad(slot.texture);
  return true;
}

void Fill(uint32_t colours[4], uint32_t colour) { std::fill(colours, colours + 4, colour); }

// The slot of an entry's page, or null when the entry or its page is not usable.
TextureSlot* EntrySlot(const TexturePageEntry* entry) { return entry ? GR_Texture_GetSlot(entry->texturePage) : nullptr; }

// A zero target size is written as 1 into the entry before it is drawn.
void FixTargetSize(TexturePageEntry* entry) {
  // This writes into the entry itself, so the change outlives the draw. It also keeps the division
  // by targetWidth and targetHeight in GR_TPE_DrawPart from dividing by zero.
  if (entry->targetWidth == 0) entry->targetWidth = 1;
  if (entry->targetHeight == 0) entry->targetHeight = 1;
}

// White with the draw alpha.
uint32_t WhiteWithDrawAlpha() {
  // The byte is truncated, not rounded. An alpha of 0.999 gives 254.
  const int alpha = int(GR_Draw_GetAlpha() * 255.0f);
  return uint32_t(alpha) << 24 | 0x00FFFFFFu;
}

// Clamped to 0..255 and then rounded, so 0.5 gives 128. GR_TPE_DrawGeneral and
// GR_Texture_DrawTiled use this.
int AlphaByteRounded(float alpha) {
  const double a = std::clamp(double(alpha) * 255.0, 0.0, 255.0);
  return int(std::lround(a));
}

// Clamped and then truncated, so 0.5 gives 127. GR_Texture_DrawGeneral uses this.
int AlphaByteTruncated(float alpha) {
  const double a = std::clamp(double(alpha) * 255.0, 0.0, 255.0);
  return int(a);
}

// A part rectangle in frame coordinates cut against the trimmed image: where it starts, how much
// of the image it shows and from which offset into it.
struct Cut {
  float x, y, width, height, uOffset, vOffset;
};

// The cut's size and offsets alone (whether anything of the part shows needs no angle).
[[gnu::always_inline]] inline void CutExtent(const TexturePageEntry* e, float left, float top, Cut* cut) {
  const float tx = e->targetX, ty = e->targetY;
  if (tx > left)
    cut->width -= tx - left;
  else
    cut->uOffset = left - tx;
  if (ty > top)
    cut->height -= ty - top;
  else
    cut->vOffset = top - ty;
  // Never past the trimmed image's right or bottom edge, so nothing beside it on the page shows.
  cut->width = std::min(cut->width, float(e->targetWidth) - cut->uOffset);
  cut->height = std::min(cut->height, float(e->targetHeight) - cut->vOffset);
}

bool PartShows(const TexturePageEntry* e, float left, float top, float width, float height) {
  Cut cut{0.0f, 0.0f, width, height, 0.0f, 0.0f};
  CutExtent(e, left, top, &cut);
  return cut.width > 0 && cut.height > 0;
}

bool CutPart(const TexturePageEntry* e, float left, float top, float width, float height, float x, float y,
             float xScale, float yScale, float angle, Cut* out) {
  const float s = float(std::sin(double(angle))), c = float(std::cos(double(angle)));
  Cut cut{x, y, width, height, 0.0f, 0.0f};
  const float tx = e->targetX, ty = e->targetY;
  if (tx > left) {
    const float d = tx - left;
    cut.x += std::trunc(d * c * xScale);
    cut.y -= std::trunc(d * s * yScale);
  }
  if (ty > top) {
    const float d = ty - top;
    cut.x += std::trunc(d * s * xScale);
    cut.y += std::trunc(d * c * yScale);
  }
  CutExtent(e, left, top, &cut);
  *out = cut;
  return cut.width > 0 && cut.height > 0;
}

// Draws a rectangle of a texture (texture pixels u0..u1, v0..v1 before scaling) as a quad of
// width x height at (x, y), turned about it.
void DrawPartQuad(GRTexture* texture, const TextureSlot& slot, const Order& order, float srcLeft, float srcTop,
                  float srcWidth, float srcHeight, float x, float y, float width, float height, const Rotation& r,
                  const uint32_t colours[4]) {
  float corners[4][2];
  // The rectangle runs from (0, 0) to (width, height) about (x, y), so the part turns about its
  // own top-left corner.
  PlaceRect(r, x, y, 0.0f, 0.0f, width, height, corners);
  WriteQuad(texture, order, corners, srcLeft * slot.uScale, (srcLeft + srcWidth) * slot.uScale, srcTop * slot.vScale,
            (srcTop + srcHeight) * slot.vScale, colours);
}

}  // namespace

uint32_t GR_ColourWithAlpha(uint32_t colour, float alpha) {
  double a = double(alpha) * 255.0;
  const int byte = a > 255.0 ? 255 : a < 0.0 ? 0 : int(a);
  return GR_MakeARGB(colour, byte);
}

// The vertex cap for one tiled reservation: 65536 / 6 gives room for 10922 tiles.
int GR_TiledMaxVertices() { return 65536; }

bool GR_TPE_DrawExt(TexturePageEntry* e, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                    float angle, uint32_t colour, float alpha) {
  TextureSlot* slot = EntrySlot(e);
  if (!slot) return false;
  if (Unsubmitted()) {
    FixTargetSize(e);
    if (SkipEntryQuad(*slot, *e, GR_ColourWithAlpha(colour, alpha))) return true;
  }
  uint32_t colours[4];
  Fill(colours, GR_ColourWithAlpha(colour, alpha));
  MarkCorners(colours, kCornerIds);
  FixTargetSize(e);
  const float left = (float(e->targetX) - xOrigin) * xScale;
  const float top = (float(e->targetY) - yOrigin) * yScale;
  const float right = xScale * float(e->targetWidth) + left;
  const float bottom = yScale * float(e->targetHeight) + top;
  float corners[4][2];
  PlaceRect(MakeRotation(angle, 0.001f), x, y, left, top, right, bottom, corners);
  WriteEntryQuad(*slot, *e, corners, colours);
  return true;
}

bool GR_TPE_Draw(TexturePageEntry* e, float x, float y) {
  TextureSlot* slot = EntrySlot(e);
  if (!slot) return false;
  FixTargetSize(e);
  if (Unsubmitted() && SkipEntryQuad(*slot, *e, WhiteWithDrawAlpha())) return true;
  uint32_t colours[4];
  Fill(colours, WhiteWithDrawAlpha());
  MarkCorners(colours, kCornerIds);
  const float left = x + float(e->targetX), top = y + float(e->targetY);
  float corners[4][2];
  PlaceRect(Rotation{}, 0.0f, 0.0f, left, top, left + float(e->targetWidth), top + float(e->targetHeight), corners);
  WriteEntryQuad(*slot, *e, corners, colours);
  return true;
}

// The whole texture is drawn, with u from 0 to uScale·width and v from 0 to vScale·height.
bool GR_Texture_Draw(int id, float x, float y) {
  TextureSlot* slot = GR_Texture_GetSlot(id);
  if (!slot) return false;
  uint32_t colours[4];
  Fill(colours, WhiteWithDrawAlpha());
  MarkCorners(colours, kCornerIds);
  float corners[4][2];
  PlaceRect(Rotation{}, x, y, 0.0f, 0.0f, float(slot->width), float(slot->height), corners);
  WriteQuad(slot->texture, kStandardOrder, corners, 0.0f, slot->uScale * float(slot->width), 0.0f,
            slot->vScale * float(slot->height), colours);
  return true;
}

bool GR_Texture_DrawExt(int id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                        float angle, uint32_t colour, float alpha) {
  TextureSlot* slot = GR_Texture_GetSlot(id);
  if (!slot) return false;
  // A zero-sized slot is rewritten in place as 8×8, with scales of 1/8, so u and v still span
  // 0..1. This writer does not mark corner ids.
  if (slot->width == 0 || slot->height == 0) {
    slot->width = slot->height = 8;
    slot->uScale = slot->vScale = 0.125f;
  }
  uint32_t colours[4];
  Fill(colours, GR_ColourWithAlpha(colour, alpha));
  const float left = -xOrigin * xScale, top = -yOrigin * yScale;
  const float right = left + float(slot->width) * xScale, bottom = top + float(slot->height) * yScale;
  float corners[4][2];
  PlaceRect(MakeRotation(angle, 0.001f), x, y, left, top, right, bottom, corners);
  WriteQuad(slot->texture, kStandardOrder, corners, 0.0f, slot->uScale * float(slot->width), 0.0f,
            slot->vScale * float(slot->height), colours);
  return true;
}

bool GR_TPE_DrawPos(TexturePageEntry* e, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                    float y4, uint32_t colour, float alpha) {
  TextureSlot* slot = EntrySlot(e);
  if (!slot) return false;
  uint32_t colours[4];
  Fill(colours, GR_ColourWithAlpha(colour, alpha));
  MarkCorners(colours, kCornerIds);
  const float corners[4][2] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
  WriteEntryQuad(*slot, *e, corners, colours, false);  // any four corners: two triangles of their own
  return true;
}

// left, top, width and height are texture pixels. Only the quad's size is scaled.
bool GR_Texture_DrawPart(int id, float left, float top, float width, float height, float x, float y, float xScale,
                         float yScale, float angle, uint32_t colour, float alpha) {
  TextureSlot* slot = GR_Texture_GetSlot(id);
  if (!slot) return false;
  uint32_t colours[4];
  Fill(colours, GR_ColourWithAlpha(colour, alpha));
  DrawPartQuad(slot->texture, *slot, kStandardOrder, left, top, width, height, x, y, width * xScale, height * yScale,
               MakeRotation(angle, 0.001f), colours);
  return true;
}

namespace {

// A part drawn into a submitted frame: cut, placed and written.
[[gnu::noinline]] bool DrawPartSubmitted(TextureSlot* slot, TexturePageEntry* e, float left, float top, float width,
                                         float height, float x, float y, float xScale, float yScale, float angle,
                                         uint32_t colour, float alpha) {
  Cut cut;
  if (!CutPart(e, left, top, width, height, x, y, xScale, yScale, angle, &cut)) return false;
  uint32_t colours[4];
  Fill(colours, GR_ColourWithAlpha(colour, alpha));
  MarkCorners(colours, kCornerIds);
  // Offsets into the trimmed image become page pixels through the source-to-target ratio.
  const float rx = float(e->sourceWidth) / float(e->targetWidth), ry = float(e->sourceHeight) / float(e->targetHeight);
  const float u0 = float(e->sourceX) + rx * cut.uOffset, v0 = float(e->sourceY) + ry * cut.vOffset;
  const float u1 = u0 + rx * cut.width, v1 = v0 + ry * cut.height;
  const Rotation turn = MakeRotation(angle, 0.001f);
  // A part of a large image (a backdrop drawn piece by piece) leaves out its clear cells as the
  // whole image does.
  float corners[4][2];
  PlaceRect(turn, cut.x, cut.y, 0.0f, 0.0f, cut.width * xScale, cut.height * yScale, corners);
  if (WriteVisibleParts(*slot, *e, u0, v0, u1, v1, corners, colours)) return true;
  DrawPartQuad(slot->texture, *slot, kPartOrder, u0, v0, rx * cut.width, ry * cut.height, cut.x, cut.y,
               cut.width * xScale, cut.height * yScale, turn, colours);
  return true;
}

// The same part in a frame that is not submitted: the entry fixed as the draw fixes it, and one
// quad counted when anything of the part shows.
[[gnu::noinline]] bool SkipPart(TexturePageEntry* e, float left, float top, float width, float height) {
  TextureSlot* slot = EntrySlot(e);
  if (!slot) return false;
  FixTargetSize(e);
  if (!PartShows(e, left, top, width, height)) return false;
  SkipQuad(slot->texture);
  return true;
}

}  // namespace

bool GR_TPE_PartCount::Begin(TexturePageEntry* entry) {
  const TextureSlot* slot = EntrySlot(entry);
  entry_ = slot ? entry : nullptr;
  texture_ = slot ? slot->texture : nullptr;
  shown_ = 0;
  if (entry_) FixTargetSize(entry_);
  return entry_ != nullptr;
}

void GR_TPE_PartCount::Add(float left, float top, float width, float height) {
  if (entry_ && PartShows(entry_, left, top, width, height)) ++shown_;
}

void GR_TPE_PartCount::End() {
  if (shown_ > 0) GR_Batch_SkipTimes(PrimitiveType::TriangleList, texture_, 24, 6, shown_);
  shown_ = 0;
}

// The tiles of a room come this way a few hundred times a frame: in a frame that is not submitted
// the part is only measured and counted, in a frame of its own (the general path's registers and
// its cut, turn and colours are never set up).
bool GR_TPE_DrawPart(TexturePageEntry* e, float left, float top, float width, float height, float x, float y,
                     float xScale, float yScale, float angle, uint32_t colour, float alpha) {
  if (Unsubmitted()) return SkipPart(e, left, top, width, height);
  TextureSlot* slot = EntrySlot(e);
  if (!slot) return false;
  FixTargetSize(e);
  return DrawPartSubmitted(slot, e, left, top, width, height, x, y, xScale, yScale, angle, colour, alpha);
}

bool GR_Texture_DrawGeneral(int id, float left, float top, float width, float height, float x, float y, float xScale,
                            float yScale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                            uint32_t colour4, float alpha) {
  TextureSlot* slot = GR_Texture_GetSlot(id);
  if (!slot) return false;
  const int a = AlphaByteTruncated(alpha);
  const uint32_t colours[4] = {GR_MakeARGB(colour1, a), GR_MakeARGB(colour2, a), GR_MakeARGB(colour3, a),
                               GR_MakeARGB(colour4, a)};
  DrawPartQuad(slot->texture, *slot, kStandardOrder, left, top, width, height, x, y, width * xScale, height * yScale,
               MakeRotation(angle, 0.01f), colours);
  return true;
}

bool GR_TPE_DrawGeneral(TexturePageEntry* e, float left, float top, float width, float height, float x, float y,
                        float xScale, float yScale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                        uint32_t colour4, float alpha) {
  TextureSlot* slot = EntrySlot(e);
  if (!slot) return false;
  FixTargetSize(e);
  if (Unsubmitted()) {
    if (!PartShows(e, left, top, width, height)) return false;
    SkipQuad(slot->texture);
    return true;
  }
  Cut cut;
  if (!CutPart(e, left, top, width, height, x, y, xScale, yScale, angle, &cut)) return false;
  const int a = AlphaByteRounded(alpha);
  uint32_t colours[4] = {GR_MakeARGB(colour1, a), GR_MakeARGB(colour2, a), GR_MakeARGB(colour3, a),
                         GR_MakeARGB(colour4, a)};
  MarkCorners(colours, kCornerIds);
  float corners[4][2];
  PlaceRect(MakeRotation(angle, 0.01f), cut.x, cut.y, 0.0f, 0.0f, cut.width * xScale, cut.height * yScale, corners);
  const float u0 = float(e->sourceX) + cut.uOffset, v0 = float(e->sourceY) + cut.vOffset;
  GR_Quad4Corners(slot->texture, corners, u0 * slot->uScale, (u0 + cut.width) * slot->uScale, v0 * slot->vScale,
                  (v0 + cut.height) * slot->vScale, colours);
  return true;
}

// A public entry to the standard-order writer for callers that already have corners, texture
// coordinates and colours.
void GR_Quad4Corners(GRTexture* texture, const float corners[4][2], float u0, float u1, float v0, float v1,
                     const uint32_t colours[4]) {
  WriteQuad(texture, kStandardOrder, corners, u0, u1, v0, v1, colours);
}

bool GR_TPE_DrawTiled(TexturePageEntry* e, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                      bool horizontal, bool vertical, float, float, float, float, uint32_t colour, float alpha) {
  if (xScale < 0.0001f || yScale < 0.0001f) return false;
  TextureSlot* slot = EntrySlot(e);
  if (!slot) return false;
  if (!horizontal && !vertical) return GR_TPE_DrawExt(e, xOrigin, yOrigin, x, y, xScale, yScale, 0.0f, colour, alpha);

  const float tileWidth = float(e->boundingWidth) * xScale, tileHeight = float(e->boundingHeight) * yScale;
  if (tileWidth <= 0.0f || tileHeight <= 0.0f) return false;
  // Columns and rows over the view, at most a million each so that the count stays an int.
  auto count = [](float span, float tile) { return int(std::min((span + tile - 1.0f) / tile, 1.0e6f)) + 2; };
  const int32_t* view = Transforms().viewBounds;  // left, top, right, bottom of the view being drawn
  int columns = 1, rows = 1;
  if (horizontal) {
    x = float(view[0]) + std::fmod(x - float(view[0]), tileWidth) - tileWidth;
    columns = count(float(view[2] - view[0]), tileWidth);
  }
  if (vertical) {
    y = float(view[1]) + std::fmod(y - float(view[1]), tileHeight) - tileHeight;
    rows = count(float(view[3] - view[1]), tileHeight);
  }
  if (columns <= 0 || rows <= 0) return true;

  uint32_t colours[4];
  Fill(colours, GR_ColourWithAlpha(colour, alpha));
  MarkCorners(colours, kTiledCornerIds);
  const float u0 = float(e->sourceX) * slot->uScale, u1 = float(e->sourceX + e->sourceWidth) * slot->uScale;
  const float v0 = float(e->sourceY) * slot->vScale, v1 = float(e->sourceY + e->sourceHeight) * slot->vScale;
  const float width = float(e->targetWidth) * xScale, height = float(e->targetHeight) * yScale;
  const float left0 = x + float(e->targetX) * xScale, top0 = y + float(e->targetY) * yScale;
  const float z = GR_Get3DDepth();

  // As many whole rows as one reservation holds; a row longer than a reservation is split.
  const int maxTiles = GR_TiledMaxVertices() / 6;
  const int rowsPerGroup = std::max(1, maxTiles / columns);
  const int columnsPerGroup = std::min(columns, maxTiles);
  for (int row = 0; row < rows; row += rowsPerGroup) {
    const int groupRows = std::min(rowsPerGroup, rows - row);
    for (int column = 0; column < columns; column += columnsPerGroup) {
      const int groupColumns = std::min(columnsPerGroup, columns - column);
      if (Unsubmitted()) {
        GR_Batch_Skip(PrimitiveType::TriangleList, slot->texture, 24, groupRows * groupColumns * 6);
        continue;
      }
      auto* v = static_cast<QuadVertex*>(
          GR_Batch_Reserve(PrimitiveType::TriangleList, slot->texture, 24, groupRows * groupColumns * 6));
      for (int j = row; j < row + groupRows; ++j)
        for (int i = column; i < column + groupColumns; ++i) {
          const float left = left0 + float(i) * tileWidth, top = top0 + float(j) * tileHeight;
          const float corners[4][2] = {{left, top}, {left + width, top}, {left + width, top + height},
                                       {left, top + height}};
          const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
          for (int k : kTiledOrder) *v++ = QuadVertex{corners[k][0], corners[k][1], z, colours[k], us[k], vs[k]};
        }
    }
  }
  return true;
}

bool GR_Texture_DrawTiled(int id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                          bool horizontal, bool vertical, float areaLeft, float areaTop, float areaWidth,
                          float areaHeight, uint32_t colour, float alpha) {
  TextureSlot* slot = GR_Texture_GetSlot(id);
  if (!slot) return false;
  const int stepX = int(float(slot->width) * xScale), stepY = int(float(slot->height) * yScale);
  if (stepX < 1 || stepY < 1) return false;
  const uint32_t c = GR_MakeARGB(colour, AlphaByteRounded(alpha));
  const float left = -xOrigin * xScale, top = -yOrigin * yScale;
  const float right = left + float(slot->width) * xScale, bottom = top + float(slot->height) * yScale;
  const float uMax = slot->uScale * float(slot->width), vMax = slot->vScale * float(slot->height);
  const float z = GR_Get3DDepth();

  // The first tile position at or before the area's start, in whole pixels.
  auto first = [](float position, int step, float areaStart) {
    const long rounded = std::lround(position);
    long start = rounded % step;
    if (start > 0) start -= step;
    while (float(start + step) < areaStart) start += step;
    return start;
  };
  const long startX = horizontal ? first(x, stepX, areaLeft) : std::lround(x);
  const long startY = vertical ? first(y, stepY, areaTop) : std::lround(y);
  const long endX = horizontal ? long(std::ceil(areaLeft + areaWidth)) : startX + 1;
  const long endY = vertical ? long(std::ceil(areaTop + areaHeight)) : startY + 1;
  for (long row = startY; row < endY; row += stepY)
    for (long column = startX; column < endX; column += stepX) {
      if (Unsubmitted()) {
        GR_Batch_Skip(PrimitiveType::TriangleFan, slot->texture, 24, 4);
        continue;
      }
      auto* v = static_cast<QuadVertex*>(GR_Batch_Reserve(PrimitiveType::TriangleFan, slot->texture, 24, 4));
      const float cx = float(column), cy = float(row);
      v[0] = QuadVertex{cx + left, cy + top, z, c, 0.0f, 0.0f};
      v[1] = QuadVertex{cx + right, cy + top, z, c, uMax, 0.0f};
      v[2] = QuadVertex{cx + right, cy + bottom, z, c, uMax, vMax};
      v[3] = QuadVertex{cx + left, cy + bottom, z, c, 0.0f, vMax};
    }
  return true;
}
