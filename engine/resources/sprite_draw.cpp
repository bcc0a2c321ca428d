// The seven sprite draws: the frame rule, culling against the visible part of the room, and the
// page-entry or own-texture quad that draws the frame. Vector and skeletal sprites draw through
// their own modules.
#include <algorithm>
#include <cmath>

#include "engine/core/profiler.h"
#include "engine/core/console.h"
#include "engine/render/quads.h"
#include "engine/render/surfaces.h"
#include "engine/render/textures.h"
#include "engine/render/transforms.h"
#include "engine/resources/skeleton.h"
#include "engine/resources/sprite.h"

namespace {

// This is pi rounded to single precision but held in a double, so it is slightly larger than the
// true value.
constexpr double kPi = 3.1415927410125732;

float Radians(float degrees) { return float(double(degrees) * kPi / 180.0); }

// Whether a point lies within e of the visible room rectangle (recomputed first when stale).
bool NearVisibleRoom(float x, float y, float ex, float ey) {
  GR_ComputeVisibleRoomRect();
  const int32_t* r = Transforms().visibleRoom;  // left, top, right, bottom
  // Edges count as near, and the two axes are tested apart, so this is a box test and not a
  // distance. With a room rectangle of 0, 0, 640, 480 and ex of 20, x = -20 passes and x = -21
  // fails.
  return float(r[1]) - y <= ey && y - float(r[3]) <= ey && float(r[0]) - x <= ex && x - float(r[2]) <= ex;
}

bool SurfaceIsTarget() { return Surfaces().currentTarget[0] >= 0; }

}  // namespace

void CSprite::ReportDrawError() const { OutputConsole.Output("Error attempting to draw sprite %s\n", name.c_str()); }

// Draws frame f from its page entry when the sprite has a page-entry array, else from its own
// texture id (-1 when it has none, which the quads refuse); a refused draw is reported.
template <typename EntryDraw, typename TextureDraw>
void CSprite::DrawFrame(int32_t f, EntryDraw entryDraw, TextureDraw textureDraw) const {
  bool drawn;
  // The flag alone picks the path. A sprite that has the array but no entry for f hands nullptr to
  // entryDraw and does not fall back to its texture. The size_t casts turn a negative f into a
  // huge index, so it takes the same default as one past the end.
  if (hasPageEntries)
    drawn = entryDraw(size_t(f) < pageEntries.size() ? pageEntries[size_t(f)] : nullptr);
  else
    drawn = textureDraw(size_t(f) < textures.size() ? textures[size_t(f)] : -1);
  if (!drawn) ReportDrawError();
}

void CSprite::Draw(int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                   float alpha) const {
  if (frameCount <= 0) return;
  const ProfileScope section(kProfileEngine, kProfSpriteDraw);
  const int32_t f = WrapFrame(frame);
  if (f < 0) return;
  // The larger scaled radius serves both axes, because rotation can turn the longer side towards
  // either one. With radius 10 and scales 3 and 1, both extents are 30. The absolute values keep a
  // mirrored sprite, whose scale is negative, from getting a negative extent.
  const float extent = std::max(std::fabs(float(radius) * xscale), std::fabs(float(radius) * yscale));
  const TransformState& view = Transforms();
  // The room test comes last, so the visible rectangle is only brought up to date when nothing
  // before it has already let the draw through.
  if (!(view.mode3D || view.gameProjection || kind == kSpriteSkeletal || NearVisibleRoom(x, y, extent, extent)))
    return;
  if (kind == kSpriteVector) return DrawVector(f, float(xOrigin), float(yOrigin), x, y, xscale, yscale, angle, colour, alpha);
  if (kind == kSpriteSkeletal) {
    if (skeleton) skeleton->DrawForInstance(f, x, y, xscale, yscale, angle, colour, alpha);
    return;
  }
  if (kind != kSpriteBitmap) return;
  // Only the bitmap quads take radians; the vector and skeletal draws above get the angle as the
  // caller gave it.
  const float a = Radians(angle);
  DrawFrame(
      f, [&](TexturePageEntry* e) { return GR_TPE_DrawExt(e, float(xOrigin), float(yOrigin), x, y, xscale, yscale, a, colour, alpha); },
      [&](int t) { return GR_Texture_DrawExt(t, float(xOrigin), float(yOrigin), x, y, xscale, yscale, a, colour, alpha); });
}

void CSprite::DrawSimple(int32_t frame, float x, float y) const {
  const ProfileScope section(kProfileEngine, kProfSpriteDrawSimple);
  const int32_t f = WrapFrame(frame);
  if (f < 0) return;
  const float extent = float(radius);
  // At scale 1 the radius itself is the extent. A surface target skips the culling here and in
  // DrawGeneral, while Draw looks at mode3D instead.
  if (!(SurfaceIsTarget() || Transforms().gameProjection || kind == kSpriteSkeletal ||
        NearVisibleRoom(x, y, extent, extent)))
    return;
  // A vector frame drawn simply ignores the draw colour and alpha.
  if (kind == kSpriteVector) return DrawVector(f, float(xOrigin), float(yOrigin), x, y, 1, 1, 0, 0xFFFFFFFF, 1);
  if (kind == kSpriteSkeletal) {
    if (skeleton) skeleton->DrawForInstance(f, x, y, 1, 1, 0, 0xFFFFFFFF, 1);
    return;
  }
  if (kind != kSpriteBitmap) return;
  // Without scale or rotation the origin is a plain shift: x = 100 with an xOrigin of 16 puts the
  // left edge at 84.
  const float left = x - float(xOrigin), top = y - float(yOrigin);
  DrawFrame(
      f, [&](TexturePageEntry* e) { return GR_TPE_Draw(e, left, top); },
      [&](int t) { return GR_Texture_Draw(t, left, top); });
}

void CSprite::DrawStretched(int32_t frame, float x, float y, float w, float h, uint32_t colour, float alpha) const {
  const int32_t f = WrapFrame(frame);
  // The sprite's own size is divided by below, so it must be above zero. A negative w or h draws
  // nothing, so this call cannot mirror a sprite.
  if (f < 0 || w <= 0 || h <= 0 || width <= 0 || height <= 0) return;
  // A sprite 64 wide stretched to 96 gets a scale of 1.5. The draws below pass a zero origin, so x
  // and y place the corner of the image whatever origin the sprite has.
  const float xs = w / float(width), ys = h / float(height);
  if (kind == kSpriteVector) return DrawVector(f, 0, 0, x, y, xs, ys, 0, colour, alpha);
  if (kind != kSpriteBitmap) return;
  DrawFrame(
      f, [&](TexturePageEntry* e) { return GR_TPE_DrawExt(e, 0, 0, x, y, xs, ys, 0, colour, alpha); },
      [&](int t) { return GR_Texture_DrawExt(t, 0, 0, x, y, xs, ys, 0, colour, alpha); });
}

void CSprite::DrawPart(int32_t frame, float left, float top, float w, float h, float x, float y, float xscale,
                       float yscale, uint32_t colour, float alpha) const {
  const int32_t f = WrapFrame(frame);
  // Vector and skeletal sprites have no partial draw and are skipped without an error report.
  // Nothing is culled here, and the sprite's origin plays no part.
  if (f < 0 || kind != kSpriteBitmap) return;
  DrawFrame(
      f, [&](TexturePageEntry* e) { return GR_TPE_DrawPart(e, left, top, w, h, x, y, xscale, yscale, 0, colour, alpha); },
      [&](int t) { return GR_Texture_DrawPart(t, left, top, w, h, x, y, xscale, yscale, 0, colour, alpha); });
}

// The coloured font draw shows the corner order: it passes the blend at a glyph's start as c1 and
// c4, and the blend at its end as c2 and c3.
void CSprite::DrawGeneral(int32_t frame, float left, float top, float w, float h, float x, float y, float xscale,
                          float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                          float alpha) const {
  const int32_t f = WrapFrame(frame);
  if (f < 0 || kind != kSpriteBitmap) return;
  // Each axis keeps its own extent here, unlike in Draw: radius 10 with scales 3 and 1 gives 30
  // and 10.
  const float ex = std::fabs(float(radius) * xscale), ey = std::fabs(float(radius) * yscale);
  if (!(SurfaceIsTarget() || Transforms().gameProjection || NearVisibleRoom(x, y, ex, ey))) return;
  const float a = Radians(angle);
  DrawFrame(
      f, [&](TexturePageEntry* e) { return GR_TPE_DrawGeneral(e, left, top, w, h, x, y, xscale, yscale, a, c1, c2, c3, c4, alpha); },
      [&](int t) { return GR_Texture_DrawGeneral(t, left, top, w, h, x, y, xscale, yscale, a, c1, c2, c3, c4, alpha); });
}

void CSprite::DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      uint32_t colour, float alpha) const {
  const int32_t f = WrapFrame(frame);
  // Past this test DrawFrame must take the entry path, so the texture lambda below is there only
  // to complete the call.
  if (f < 0 || !hasPageEntries) return;
  // Only page entries have a four-corner form: a sprite without them draws nothing.
  DrawFrame(
      f, [&](TexturePageEntry* e) { return GR_TPE_DrawPos(e, x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha); },
      [](int) { return true; });
}

void CSprite::DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileH, bool tileV,
                        float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                        float alpha) const {
  const int32_t f = WrapFrame(frame);
  if (f < 0) return;
  // The vector form receives neither the tiling flags nor the origin, so tileH and tileV only
  // affect bitmap sprites.
  if (kind == kSpriteVector)
    return DrawVectorTiled(f, x, y, xscale, yscale, areaLeft, areaTop, areaWidth, areaHeight, colour, alpha);
  if (kind != kSpriteBitmap) return;
  // No culling is done on x and y, since the repeats can reach the area from a start far outside
  // it.
  const float ox = float(xOrigin), oy = float(yOrigin);
  DrawFrame(
      f, [&](TexturePageEntry* e) { return GR_TPE_DrawTiled(e, ox, oy, x, y, xscale, yscale, tileH, tileV, areaLeft, areaTop, areaWidth, areaHeight, colour, alpha); },
      [&](int t) { return GR_Texture_DrawTiled(t, ox, oy, x, y, xscale, yscale, tileH, tileV, areaLeft, areaTop, areaWidth, areaHeight, colour, alpha); });
}
