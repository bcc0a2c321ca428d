// Instance collision tests against points, rectangles, ellipses, segments and other instances:
// the bounding box rejects first, and the sprite's mask is asked only for a precise test of a
// precise mask.
#include <algorithm>
#include <cstdint>

#include "engine/core/seams/resource_services.h"
#include "engine/world/instance.h"
#include "engine/world/instance_math.h"

namespace {

// Box edges as the tests compare them: single precision, right and bottom + 1 exclusive.
float Edge(int32_t v) { return float(v); }
// Widened before adding 1, so a right edge of the largest 32-bit value can't overflow. An edge of
// 31 becomes 32.0: 31.9 is still inside, 32 is not.
float EdgeAfter(int32_t v) { return float(int64_t(v) + 1); }

// The mask sprite when it exists and has frames.
bool UsableMask(const CInstance& i, SpriteInfo* sprite, int32_t* index) {
  // The frame count is read only after the lookup has succeeded and filled in the sprite.
  return i.GetMaskSprite(sprite, index) && sprite->frameCount > 0;
}

// Ties go to the even neighbour, so 2.5 becomes 2 and 3.5 becomes 4; out-of-range values are
// clamped.
CollisionRect RoundedRect(float minX, float minY, float maxX, float maxY) {
  return CollisionRect{RoundToInt32(minX), RoundToInt32(minY), RoundToInt32(maxX), RoundToInt32(maxY)};
}

}  // namespace

// Copies the box as it stands, so a caller that needs it current must refresh it first. The frame
// is cut toward zero (2.9 gives 2) and isn't wrapped to the sprite's frame count here, while the
// position is rounded.
SpritePlacement CInstance::Placement() const {
  SpritePlacement at;
  at.frame = TruncToInt32(image_index);
  at.box = CollisionRect{bbox_left, bbox_top, bbox_right, bbox_bottom};
  at.x = RoundToInt32(x);
  at.y = RoundToInt32(y);
  at.xscale = image_xscale;
  at.yscale = image_yscale;
  at.angle = image_angle;
  return at;
}

bool Ellipse_ContainsPoint(const CollisionRect& rect, int32_t px, int32_t py) {
  // Sums and differences are taken in 64 bits because two 32-bit edges can overflow. The halves
  // are whole numbers: edges 0 and 10 give centre 5 and radius 5, so (8, 8) scores 0.72 and is
  // inside, while the corner (10, 10) scores 2 and is outside.
  const int64_t cx = (int64_t(rect.left) + rect.right) / 2, cy = (int64_t(rect.top) + rect.bottom) / 2;
  const int64_t rx = (int64_t(rect.right) - rect.left) / 2, ry = (int64_t(rect.bottom) - rect.top) / 2;
  const double u = double(px - cx) / double(rx), v = double(py - cy) / double(ry);
  // A zero radius gives an infinite or undefined quotient, which never compares as inside.
  return u * u + v * v <= 1;
}

// Unlike the shape tests below, this needs a usable mask even for a box-only answer, and it takes
// precision from the mask sprite rather than from precise_mask.
bool CInstance::CollisionPoint(float px, float py, bool precise) {
  if (marked_) return false;
  FreshSkeletalBox();
  if (px >= EdgeAfter(bbox_right) || px < Edge(bbox_left)) return false;
  if (py >= EdgeAfter(bbox_bottom) || py < Edge(bbox_top)) return false;
  SpriteInfo sprite;
  int32_t index = -1;
  if (!UsableMask(*this, &sprite, &index)) return false;
  if (!precise || !sprite.precise) return true;
  // The skeleton gets the point unrounded; a sprite mask gets whole pixels.
  if (skeleton) return ResourceService().Skeleton_CollidePoint(skeleton, Pose(), px, py);
  return ResourceService().Sprite_CollidePoint(index, Placement(), RoundToInt32(px), RoundToInt32(py));
}

namespace {

// The rejection of the rectangle, ellipse and segment tests on the shape's extent.
bool ExtentMisses(const CInstance& i, float x1, float y1, float x2, float y2) {
  // Corners may come in any order. For a box spanning 10 to 19, a shape from 20 to 30 misses, but
  // one from 0 to 10 touches column 10 and passes.
  return std::min(x1, x2) >= EdgeAfter(i.bbox_right) || std::max(x1, x2) < Edge(i.bbox_left) ||
         std::min(y1, y2) >= EdgeAfter(i.bbox_bottom) || std::max(y1, y2) < Edge(i.bbox_top);
}

}  // namespace

bool CInstance::CollisionRectangle(float x1, float y1, float x2, float y2, bool precise) {
  if (marked_) return false;
  FreshSkeletalBox();
  if (ExtentMisses(*this, x1, y1, x2, y2)) return false;
  // Answered before the mask lookup, so an instance without a usable mask can still be hit by its
  // box.
  if (!precise || !precise_mask) return true;
  SpriteInfo sprite;
  int32_t index = -1;
  if (!UsableMask(*this, &sprite, &index)) return false;
  const CollisionRect r = RoundedRect(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
  if (skeleton)
    return ResourceService().Skeleton_CollideRectangle(skeleton, Pose(), float(r.left), float(r.top), float(r.right),
                                                       float(r.bottom));
  return ResourceService().Sprite_CollideRectangle(index, Placement(), r);
}

bool CInstance::CollisionEllipse(float x1, float y1, float x2, float y2, bool precise) {
  if (marked_) return false;
  FreshSkeletalBox();
  if (ExtentMisses(*this, x1, y1, x2, y2)) return false;
  // An ellipse of no width or height is its rectangle.
  if (RoundToInt32(x1) == RoundToInt32(x2) || RoundToInt32(y1) == RoundToInt32(y2))
    return CollisionRectangle(x1, y1, x2, y2, precise);
  const CollisionRect e = RoundedRect(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
  const double cx = (double(x1) + double(x2)) * 0.5, cy = (double(y1) + double(y2)) * 0.5;
  // The extents already overlap, so a centre within the box's columns or rows means an axis of the
  // ellipse crosses the box. Otherwise the box lies diagonally off the centre and can only be
  // reached through a corner.
  const bool overlaps = (cx >= bbox_left && cx <= bbox_right) || (cy >= bbox_top && cy <= bbox_bottom) ||
                        Ellipse_ContainsPoint(e, bbox_left, bbox_top) ||
                        Ellipse_ContainsPoint(e, bbox_left, bbox_bottom) ||
                        Ellipse_ContainsPoint(e, bbox_right, bbox_top) ||
                        Ellipse_ContainsPoint(e, bbox_right, bbox_bottom);
  if (!overlaps) return false;
  if (!precise || !precise_mask) return true;
  SpriteInfo sprite;
  int32_t index = -1;
  if (skeleton) {
    SkeletonPose at = Pose();
    // Rounded to whole pixels, as Placement does for sprites.
    at.x = float(RoundToInt32(x)), at.y = float(RoundToInt32(y));
    return ResourceService().Skeleton_CollideEllipse(skeleton, at, e);
  }
  if (!UsableMask(*this, &sprite, &index)) return false;
  return ResourceService().Sprite_CollideEllipse(index, Placement(), e);
}

bool CInstance::CollisionLine(float x1, float y1, float x2, float y2, bool precise) {
  if (marked_) return false;
  FreshSkeletalBox();
  if (ExtentMisses(*this, x1, y1, x2, y2)) return false;
  // The ends are swapped as pairs, so the clipping below can treat x1 as the left one.
  if (x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  // Clipped to the box's columns; the extent test keeps x2 - x1 from being 0 here.
  const float left = Edge(bbox_left), after = EdgeAfter(bbox_right);
  // With left at 10, a line from (0, 0) to (20, 20) now starts at (10, 10).
  if (x1 < left) {
    y1 = float((double(left) - x1) * (double(y2) - y1) / (double(x2) - x1) + y1);
    x1 = left;
  }
  // Works from the already clipped start, which lies on the same line, so the slope is unchanged.
  if (x2 > after) {
    y2 = float((double(after) - x2) * (double(y2) - y1) / (double(x2) - x1) + y2);
    x2 = after;
  }
  const float top = Edge(bbox_top), below = EdgeAfter(bbox_bottom);
  // Catches a slanted line whose extent overlaps the box but which passes wholly above or below it
  // within the box's columns. Ends on different sides must cross the box, so they go on.
  if ((y1 < top && y2 < top) || (y1 >= below && y2 >= below)) return false;
  if (!precise || !precise_mask) return true;
  SpriteInfo sprite;
  int32_t index = -1;
  if (!UsableMask(*this, &sprite, &index)) return false;
  if (skeleton)
    return ResourceService().Skeleton_CollideLine(skeleton, Pose(), float(RoundToInt32(x1)), float(RoundToInt32(y1)),
                                                  float(RoundToInt32(x2)), float(RoundToInt32(y2)));
  return ResourceService().Sprite_CollideLine(index, Placement(), RoundToInt32(x1), RoundToInt32(y1),
                                              RoundToInt32(x2), RoundToInt32(y2));
}

// Compares no boxes and refreshes none: without precision, two usable masks meet however far apart
// they are, so the box test belongs before this call. One precise mask of the two is enough to ask
// for the pixel test.
bool CInstance::MasksMeet(CInstance* other, bool precise) {
  SpriteInfo mine, theirs;
  int32_t myIndex = -1, theirIndex = -1;
  if (!UsableMask(*this, &mine, &myIndex) || !UsableMask(*other, &theirs, &theirIndex)) return false;
  if (!precise || (!mine.precise && !theirs.precise)) return true;
  return ResourceService().Sprite_PreciseCollision(myIndex, Placement(), theirIndex, other->Placement());
}

// Expects this instance to have a skeleton, which is passed on unchecked; the other may have one
// or be a plain sprite.
bool CInstance::CollisionSkeleton(CInstance* other, bool precise) {
  if (other == this || marked_ || other->marked_) return false;
  FreshSkeletalBox();
  other->FreshSkeletalBox();
  // Compared as 64-bit integers, so large coordinates stay exact. Boxes spanning 0 to 9 and 10 to
  // 19 are apart; 0 to 10 and 10 to 19 share a column.
  if (!(int64_t(other->bbox_left) < int64_t(bbox_right) + 1 && int64_t(bbox_left) < int64_t(other->bbox_right) + 1 &&
        int64_t(other->bbox_top) < int64_t(bbox_bottom) + 1 && int64_t(bbox_top) < int64_t(other->bbox_bottom) + 1))
    return false;
  SpriteInfo theirs, mine;
  int32_t theirIndex = -1;
  if (!UsableMask(*other, &theirs, &theirIndex)) return false;
  // This side's precision comes from its own sprite, not its mask sprite, and a failed lookup
  // counts as not precise.
  const bool minePrecise = ResourceService().Sprite_GetInfo(sprite_index, &mine) && mine.precise;
  if (!precise || (!minePrecise && !theirs.precise)) return true;
  if (other->skeleton) return ResourceService().Skeleton_CollideSkeleton(skeleton, Pose(), other->skeleton, other->Pose());
  const CollisionRect box{other->bbox_left, other->bbox_top, other->bbox_right, other->bbox_bottom};
  return ResourceService().Skeleton_CollideSprite(skeleton, Pose(), theirIndex, box, other->Pose());
}
