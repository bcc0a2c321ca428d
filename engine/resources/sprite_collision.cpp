// A sprite's bounding box and its modes, its collision masks (from the frame images' alpha or from
// a shape) and the five pixel tests the instance code asks once the bounding boxes overlap.
#include <algorithm>
#include <cmath>

#include "engine/core/profiler.h"
#include "engine/core/memory_manager.h"
#include "engine/resources/bitmap32.h"
#include "engine/resources/sprite.h"
#include "engine/resources/vector_sprite.h"

namespace {

// Keeps two things per sprite in step, an inclusive bounding box and one mask per frame, and
// answers whether a placed sprite covers given room pixels. Masks hold one byte per pixel, row by
// row, and are built from alpha or a shape, or unpacked by MaskOf from stored bits on first use.
// The tests walk the room pixels where the boxes overlap and map each one back into the frame,
// through FloorMapping or TruncMapping. Without masks the point, rectangle, ellipse and line tests
// answer true, leaving the box as the final word.
constexpr double kPi = 3.1415927410125732;  // the single-precision pi, as a double

// Sine and cosine of -angle degrees, in single precision.
void Rotation(float angle, float* s, float* c) {
  // The angle is negated because the mappings go backwards, from room to frame. For 90 degrees s
  // is -1 and c almost 0, so a point 10 pixels above the origin (dx 0, dy -10) maps to 10 pixels
  // right of it in the frame.
  const double a = -double(angle) * kPi / 180.0;
  *s = float(std::sin(a));
  *c = float(std::cos(a));
}

// How the tests other than the instance-against-instance one take a room pixel into a frame:
// rounded down, after undoing the rotation and the scale.
struct FloorMapping {
  // Held by reference, as is the placement: a mapping must not outlive the call that made it.
  const CSprite& sprite;
  const SpritePlacement& at;
  const uint8_t* mask;
  bool rotated;
  float s = 0, c = 1;

  FloorMapping(const CSprite& sp, const SpritePlacement& a, bool rotate)
      : sprite(sp), at(a), mask(sp.MaskOf(a.frame)), rotated(rotate) {
    if (rotated) Rotation(at.angle, &s, &c);
  }
  // The mask byte under a room point; false outside the frame.
  bool Solid(double px, double py) const {
    const double dx = px - at.x, dy = py - at.y;
    double u, v;
    if (rotated) {
      u = std::floor((dy * s + dx * c) / double(at.xscale) + sprite.xOrigin);
      v = std::floor((dy * c - dx * s) / double(at.yscale) + sprite.yOrigin);
    } else {
      // With xOrigin 8, the sprite at x 100 and scale 2, room pixel 90 gives -10 / 2 + 8 = 3,
      // column 3. Pixel 83 gives -0.5, which floors to -1 and is outside.
      u = std::floor(dx / double(at.xscale) + sprite.xOrigin);
      v = std::floor(dy / double(at.yscale) + sprite.yOrigin);
    }
    // The range is tested while u and v are still doubles, because converting a negative or huge
    // double to an index is undefined. NaN fails the comparisons too and counts as outside.
    return Inside(u, v) && mask[size_t(v) * size_t(sprite.width) + size_t(u)] == 1;
  }
  // Whole pixels, for unscaled and unrotated placements.
  bool SolidExact(int64_t px, int64_t py) const {
    // The same mapping without division: xOrigin 8 and the sprite at x 100 take room pixel 95 to
    // column 3.
    const int64_t u = int64_t(sprite.xOrigin) - at.x + px, v = int64_t(sprite.yOrigin) - at.y + py;
    return u >= 0 && v >= 0 && u < sprite.width && v < sprite.height &&
           mask[size_t(v) * size_t(sprite.width) + size_t(u)] == 1;
  }
  bool Inside(double u, double v) const { return u >= 0 && v >= 0 && u < sprite.width && v < sprite.height; }
};

// Unscaled and unrotated within a ten-thousandth of a degree: whole-pixel offsets will do.
bool ExactPlacement(const SpritePlacement& at) {
  // The angle is not reduced first, so a full turn of 360 degrees does not count as exact and
  // takes the rotated path.
  return at.xscale == 1.0f && at.yscale == 1.0f && std::fabs(at.angle) < 0.0001f;
}

// The instance-against-instance mapping, which truncates toward zero and chooses its form from
// both placements at once.
enum class Mapping { Offset, Scale, Rotate };
struct TruncMapping {
  const CSprite& sprite;
  const SpritePlacement& at;
  const uint8_t* mask;
  // Handed in by PreciseCollision, not worked out from the placement, so that both sprites of a
  // pair are mapped in the same way.
  Mapping form;
  // rx and ry are reciprocals of the scale, so each pixel costs a multiplication instead of a
  // division. s and c keep the values of no rotation unless the form is Rotate.
  float rx, ry, s = 0, c = 1;

  TruncMapping(const CSprite& sp, const SpritePlacement& a, Mapping f)
      : sprite(sp), at(a), mask(sp.MaskOf(a.frame)), form(f), rx(1.0f / a.xscale), ry(1.0f / a.yscale) {
    if (form == Mapping::Rotate) Rotation(at.angle, &s, &c);
  }
  bool Solid(int32_t x, int32_t y) const {
    int64_t u, v;
    if (form == Mapping::Offset) {
      u = int64_t(sprite.xOrigin) - at.x + x;
      v = int64_t(sprite.yOrigin) - at.y + y;
    } else {
      const double dx = double(x) - at.x, dy = double(y) - at.y;
      double du, dv;
      if (form == Mapping::Scale) {
        du = dx * rx + sprite.xOrigin;
        dv = dy * ry + sprite.yOrigin;
      } else {
        du = (dy * s + dx * c) * rx + sprite.xOrigin;
        dv = (dy * c - dx * s) * ry + sprite.yOrigin;
      }
      // Truncation toward zero: anything above -1 lands on pixel 0 or beyond.
      if (!(du > -1.0 && dv > -1.0 && du < sprite.width && dv < sprite.height)) return false;
      // Here -0.5 becomes column 0 and can hit, where FloorMapping would place it outside.
      // Swapping one mapping for the other would shift results along the left and top edges.
      u = int64_t(du);
      v = int64_t(dv);
    }
    // Needed for the Offset form, which arrives here without any earlier range test.
    if (u < 0 || v < 0 || u >= sprite.width || v >= sprite.height) return false;
    // A null mask makes every pixel of the frame solid, so a sprite without masks can still be
    // tested against one that has them.
    return !mask || mask[size_t(v) * size_t(sprite.width) + size_t(u)] != 0;
  }
};

}  // namespace

const uint8_t* CSprite::MaskOf(int32_t frame) const {
  if (masks.empty()) return nullptr;
  const int32_t count = int32_t(masks.size());
  // Wraps the frame into the masks there are. With 4 masks, frame 9 uses mask 1, and frame -1
  // gives a remainder of -1, raised to 3. A single mask serves every frame.
  int32_t m = frame % count;
  if (m < 0) m += count;
  std::vector<uint8_t>& mask = masks[size_t(m)];
  // Stored masks are unpacked one frame at a time, when first asked for. The result stays in
  // masks, so this const method does change the sprite's cache.
  if (mask.empty() && storedMasks && width > 0 && height > 0) {
    const size_t rowBytes = PackedMaskRowBytes(width);
    const uint8_t* stored = storedMasks + size_t(m) * rowBytes * size_t(height);
    mask.resize(size_t(width) * size_t(height));
    // The leftmost pixel is the top bit of its byte. Pixel 10 of a row is in byte 1 and is shifted
    // down by 7 - 2 = 5.
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x)
        mask[size_t(y) * size_t(width) + size_t(x)] = (stored[size_t(y) * rowBytes + size_t(x) / 8] >> (7 - x % 8)) & 1;
  }
  return mask.data();
}

void CSprite::ComputeBoundingBox() {
  // Done before the manual-mode return, so the radius is refreshed even when the box is left as it
  // was set.
  ComputeRadius();
  if (bboxMode == kBBoxManual) return;
  // The box is inclusive, hence width - 1 and height - 1. A sprite that is not transparent gets
  // the full image even in automatic mode, with no alpha scan.
  if (!transparent || bboxMode == kBBoxFullImage) {
    bboxLeft = bboxTop = 0;
    bboxRight = width - 1;
    bboxBottom = height - 1;
    return;
  }
  if (frameCount == 0) {
    bboxLeft = bboxTop = bboxRight = bboxBottom = 0;
    return;
  }
  if (kind == kSpriteVector) {
    if (vector) {
      bboxLeft = int32_t(vector->minX);
      bboxTop = int32_t(vector->minY);
      bboxRight = int32_t(vector->maxX);
      bboxBottom = int32_t(vector->maxY);
    }
    return;
  }
  if (kind != kSpriteBitmap || bitmaps.empty()) return;
  // Starts inside out, so that the first frame's bounds replace it and later ones can only widen
  // it. In a 32-pixel sprite, frames spanning columns 4 to 20 and 6 to 25 give 4 to 25.
  int32_t left = width - 1, top = height - 1, right = 0, bottom = 0;
  for (const std::unique_ptr<CBitmap32>& bitmap : bitmaps) {
    if (!bitmap) continue;
    OpaqueBounds* b = bitmap->GetOpaqueBounds();
    left = std::min(left, b->left);
    top = std::min(top, b->top);
    right = std::max(right, b->right);
    bottom = std::max(bottom, b->bottom);
    // GetOpaqueBounds hands over a block that the caller must release, once per frame and after
    // its last use.
    MemoryManager::Free(b);
  }
  bboxLeft = left;
  bboxTop = top;
  bboxRight = right;
  bboxBottom = bottom;
}

void CSprite::SetBBoxMode(int32_t mode) {
  // The range test relies on automatic being the lowest mode value and manual the highest.
  // Switching to manual keeps the current box, since ComputeBoundingBox then returns before
  // touching it.
  if (mode < kBBoxAutomatic || mode > kBBoxManual || mode == bboxMode) return;
  bboxMode = mode;
  ComputeBoundingBox();
}

void CSprite::FreeMasks() {
  if (!hasMasks) return;
  masks.clear();
  // The pointer is only dropped, not freed. From here on MaskOf cannot unpack the stored masks
  // again.
  storedMasks = nullptr;
  hasMasks = false;
}

void CSprite::CreateMasks() {
  // A sprite of the data file keeps the masks stored with it: it has no frame images to build
  // new ones from, and freeing them would make every precise test a box test.
  if (UsesDataPageEntries()) return;
  // Old masks go before the conditions are tested, so a sprite that is no longer precise or
  // transparent ends up with none and falls back to box tests.
  FreeMasks();
  if (!precise || !transparent || frameCount == 0 || kind != kSpriteBitmap) return;
  if (width <= 0 || height <= 0) return;
  // All masks start as zeros, so a frame without an image keeps an empty mask and no pixel of it
  // is solid.
  masks.assign(size_t(frameCount), std::vector<uint8_t>(size_t(width) * size_t(height), 0));
  for (int32_t k = 0; k < frameCount; ++k) {
    const CBitmap32* frame = size_t(k) < bitmaps.size() ? bitmaps[size_t(k)].get() : nullptr;
    if (frame) BuildMask(nullptr, &masks[size_t(k)], frame, kMaskPrecise, 0);
  }
  hasMasks = true;
}

void CSprite::SetPrecise(bool on) {
  // Returning on an unchanged flag also protects shaped masks: CreateCollisionMask may have made
  // them while precise was on, and a rebuild here would replace them with alpha masks.
  if (on == precise) return;
  precise = on;
  if (kind == kSpriteBitmap) CreateMasks();
}

void CSprite::BuildMask(const std::vector<uint8_t>* other, std::vector<uint8_t>* target, const CBitmap32* frame,
                        int32_t shape, int32_t tolerance) const {
  // Clears but does not resize, so the caller must have sized the target to width times height.
  std::fill(target->begin(), target->end(), 0);
  const int32_t w = width, h = height;
  if (shape == kMaskPrecise) {
    if (frame && frame->IsValid()) {
      // The alpha byte stays in the top bits: any tolerance below 2^24 keeps every non-zero alpha.
      const uint32_t* bits = frame->GetBits();
      // The frame image may differ in size from the sprite, so only their common part is read,
      // each side with its own row length. The rest of the mask stays 0.
      const int32_t fw = std::min(w, frame->GetWidth()), fh = std::min(h, frame->GetHeight());
      for (int32_t y = 0; y < fh; ++y)
        for (int32_t x = 0; x < fw; ++x)
          (*target)[size_t(y) * size_t(w) + size_t(x)] =
              (bits[size_t(y) * size_t(frame->GetWidth()) + size_t(x)] & 0xFF000000u) > uint32_t(tolerance);
    }
  } else {
    // The half pixel in the radii takes in the outermost pixels. For a box from 0 to 14 the centre
    // is 7 and the radius 7.5, so column 0 gives -7 / 7.5 = -0.93, inside the limit of 1 on the
    // middle row.
    const int32_t cx = (bboxLeft + bboxRight) / 2, cy = (bboxTop + bboxBottom) / 2;
    const double rx = cx - bboxLeft + 0.5, ry = cy - bboxTop + 0.5;
    // A stored box may reach past the frame: only its pixels inside the mask are set.
    const int32_t left = std::max(bboxLeft, 0), top = std::max(bboxTop, 0);
    const int32_t right = std::min(bboxRight, w - 1), bottom = std::min(bboxBottom, h - 1);
    for (int32_t y = top; y <= bottom; ++y)
      for (int32_t x = left; x <= right; ++x) {
        // Stays false for a shape value that none of the branches knows, which leaves the mask
        // empty.
        bool solid = false;
        if (shape == kMaskRectangle) {
          solid = true;
        } else if (rx > 0 && ry > 0) {
          const double ux = (x - cx) / rx, uy = (y - cy) / ry;
          if (shape == kMaskEllipse) solid = ux * ux + uy * uy < 1;
          else if (shape == kMaskDiamond) solid = std::fabs(ux) + std::fabs(uy) < 1;
        }
        if (solid) (*target)[size_t(y) * size_t(w) + size_t(x)] = 1;
      }
  }
  if (other)
    for (size_t i = 0; i < target->size() && i < other->size(); ++i)
      if ((*other)[i] == 1) (*target)[i] = 1;
}

void CSprite::CreateCollisionMask(bool separate, int32_t mode, const CollisionRect& box, int32_t shape,
                                  int32_t tolerance) {
  if (kind != kSpriteBitmap) return;
  // A sprite of the data file has no frame images to shape masks from: it keeps its stored ones.
  if (UsesDataPageEntries()) return;
  FreeMasks();
  if (width <= 0 || height <= 0 || frameCount <= 0) return;
  masks.assign(size_t(frameCount), std::vector<uint8_t>(size_t(width) * size_t(height), 0));
  // Automatic mode takes the whole frame here, without the alpha scan of ComputeBoundingBox. Any
  // mode other than these three keeps the present box. The box must be settled before BuildMask,
  // which fits its shapes to it.
  if (mode == kBBoxAutomatic || mode == kBBoxFullImage) {
    bboxLeft = bboxTop = 0;
    bboxRight = width - 1;
    bboxBottom = height - 1;
  } else if (mode == kBBoxManual) {
    // With a width of 32, a left of -5 becomes 0 and a right of 40 becomes 31. The size test above
    // guarantees that the upper limit is not below 0, as std::clamp requires.
    bboxLeft = std::clamp(box.left, 0, width - 1);
    bboxRight = std::clamp(box.right, 0, width - 1);
    bboxTop = std::clamp(box.top, 0, height - 1);
    bboxBottom = std::clamp(box.bottom, 0, height - 1);
  }
  auto frameImage = [&](int32_t k) { return size_t(k) < bitmaps.size() ? bitmaps[size_t(k)].get() : nullptr; };
  for (int32_t k = 0; k < frameCount; ++k)
    BuildMask(separate || k == 0 ? nullptr : &masks[0], &masks[size_t(k)], frameImage(k), shape, tolerance);
  hasMasks = true;
}

// Pixel tests ------------------------------------------------------------------------------

bool CSprite::PreciseCollision(const SpritePlacement& mine, const CSprite* other, const SpritePlacement& theirs) const {
  const ProfileScope section(kProfileEngine, kProfPreciseCollision);
  if (!other || frameCount < 1 || other->frameCount < 1) return false;
  // The common part of both boxes: 10 to 40 and 30 to 60 leave 30 to 40. If they do not meet, left
  // exceeds right, the loops do not run and the answer is false.
  const int32_t left = std::max(mine.box.left, theirs.box.left), right = std::min(mine.box.right, theirs.box.right);
  const int32_t top = std::max(mine.box.top, theirs.box.top), bottom = std::min(mine.box.bottom, theirs.box.bottom);
  Mapping form = Mapping::Rotate;
  // One rotated sprite puts both on the Rotate form; for the other, angle 0 gives a sine of 0 and
  // a cosine of 1. Likewise one scaled sprite puts both on Scale.
  if (mine.angle == 0.0f && theirs.angle == 0.0f) {
    const bool unit = 1.0f / mine.xscale == 1.0f && 1.0f / mine.yscale == 1.0f && 1.0f / theirs.xscale == 1.0f &&
                      1.0f / theirs.yscale == 1.0f;
    form = unit ? Mapping::Offset : Mapping::Scale;
  }
  const TruncMapping a(*this, mine, form), b(*other, theirs, form);
  // The counters are 64 bits wide so that a box ending at the largest 32-bit value still lets the
  // loop finish.
  for (int64_t x = left; x <= right; ++x)
    for (int64_t y = top; y <= bottom; ++y)
      if (a.Solid(int32_t(x), int32_t(y)) && b.Solid(int32_t(x), int32_t(y))) return true;
  return false;
}

bool CSprite::CollidePoint(const SpritePlacement& at, int32_t px, int32_t py) const {
  if (!hasMasks || masks.empty()) return true;
  if (frameCount < 1) return false;
  // Uses the same angle limit as ExactPlacement, but leaves the scale division in place.
  const FloorMapping map(*this, at, std::fabs(at.angle) >= 0.0001f);
  return map.Solid(px, py);
}

namespace {

// Scans the overlap of the instance's box and a rectangle, x outer and y inner, for the first
// solid pixel among those the filter accepts.
template <typename Filter>
bool ScanOverlap(const CSprite& sprite, const SpritePlacement& at, const CollisionRect& rect, Filter accept) {
  const int32_t left = std::max(at.box.left, rect.left), right = std::min(at.box.right, rect.right);
  const int32_t top = std::max(at.box.top, rect.top), bottom = std::min(at.box.bottom, rect.bottom);
  const bool exact = ExactPlacement(at);
  // Any placement that is not exact takes the rotated form, even when only its scale differs from
  // 1.
  const FloorMapping map(sprite, at, !exact);
  for (int64_t x = left; x <= right; ++x)
    for (int64_t y = top; y <= bottom; ++y) {
      // The shape filter runs first, so pixels outside an ellipse cost no mask lookup.
      if (!accept(x, y)) continue;
      if (exact ? map.SolidExact(x, y) : map.Solid(double(x), double(y))) return true;
    }
  return false;
}

}  // namespace

bool CSprite::CollideRectangle(const SpritePlacement& at, const CollisionRect& rect) const {
  if (!hasMasks || masks.empty()) return true;
  if (frameCount < 1) return false;
  return ScanOverlap(*this, at, rect, [](int64_t, int64_t) { return true; });
}

bool CSprite::CollideEllipse(const SpritePlacement& at, const CollisionRect& rect) const {
  if (!hasMasks || masks.empty()) return true;
  if (frameCount < 1) return false;
  // Centre and radii are halved as integers. A rectangle from 0 to 20 each way gives centre 10 and
  // radius 10: pixel (0, 10) scores exactly 1 and counts, while corner (0, 0) scores 2 and does
  // not.
  const float cx = float((rect.left + rect.right) / 2), cy = float((rect.top + rect.bottom) / 2);
  const float rx = float((rect.right - rect.left) / 2), ry = float((rect.bottom - rect.top) / 2);
  return ScanOverlap(*this, at, rect, [&](int64_t x, int64_t y) {
    const float ux = (float(x) - cx) / rx, uy = (float(y) - cy) / ry;
    return ux * ux + uy * uy <= 1.0f;
  });
}

bool CSprite::CollideLine(const SpritePlacement& at, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  if (!hasMasks || masks.empty()) return true;
  if (frameCount < 1) return false;
  // Level and upright lines are one-pixel-thick rectangles once their ends are sorted. Taking them
  // out here also keeps both slope divisions below from dividing by zero.
  if (x1 == x2 || y1 == y2)
    return CollideRectangle(at, {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)});
  const FloorMapping map(*this, at, true);
  // Steps along the longer axis, so the other coordinate moves by at most one pixel per step and
  // the line has no gaps.
  if (std::abs(int64_t(y2) - y1) <= std::abs(int64_t(x2) - x1)) {
    if (x1 > x2) {
      std::swap(x1, x2);
      std::swap(y1, y2);
    }
    const float slope = float(int64_t(y2) - y1) / float(int64_t(x2) - x1);
    // Only the stepping axis is limited to the box; Solid rejects points that leave the frame the
    // other way. From (0, 0) to (10, 4) the slope is 0.4, so px 5 tests py 2.
    for (int64_t px = std::max(at.box.left, x1); px <= std::min(at.box.right, x2); ++px) {
      const float py = float(px - x1) * slope + float(y1);
      if (map.Solid(double(px), double(py))) return true;
    }
  } else {
    if (y1 > y2) {
      std::swap(x1, x2);
      std::swap(y1, y2);
    }
    const float slope = float(int64_t(x2) - x1) / float(int64_t(y2) - y1);
    // The same walk with the axes exchanged: from (0, 0) to (3, 12) the slope is 0.25, and py 8
    // tests px 2.
    for (int64_t py = std::max(at.box.top, y1); py <= std::min(at.box.bottom, y2); ++py) {
      const float px = float(py - y1) * slope + float(x1);
      if (map.Solid(double(px), double(py))) return true;
    }
  }
  return false;
}
