// Skeleton bounds: polygons of the bounding-box attachments and their tests.
#include "engine/host/skeleton/skeleton_bounds.h"

#include <algorithm>

namespace skel {

// Collects the world polygons of the bounding boxes a skeleton's slots show, and answers point and
// segment questions about them. Update must run after the skeleton's world transform is made and
// again after a change of pose, because the tests read stored copies. polygons_ and boxes_ are
// filled side by side, so the index of a polygon that is hit also gives the attachment to return.
// The box around them all keeps its former values when Update is not asked for it.
void SkeletonBounds::Update(const Skeleton& skeleton, bool updateBox) {
  polygons_.clear();
  boxes_.clear();
  for (const Slot& slot : skeleton.slots) {
    if (!slot.attachment || slot.attachment->kind != AttachmentKind::BoundingBox) continue;
    boxes_.push_back(static_cast<const BoundingBoxAttachment*>(slot.attachment));
    polygons_.emplace_back();
    Attachment_ComputeWorldVertices(*slot.attachment, skeleton, slot, &polygons_.back());
  }
  if (!updateBox) return;
  bool first = true;
  minX = minY = maxX = maxY = 0;
  for (const auto& p : polygons_)
    for (size_t k = 0; k + 1 < p.size(); k += 2) {
      if (first) {
        minX = maxX = p[k];
        minY = maxY = p[k + 1];
        first = false;
        continue;
      }
      minX = std::min(minX, p[k]), maxX = std::max(maxX, p[k]);
      minY = std::min(minY, p[k + 1]), maxY = std::max(maxY, p[k + 1]);
    }
}

bool SkeletonBounds::BoxContainsPoint(float x, float y) const { return x >= minX && x <= maxX && y >= minY && y <= maxY; }

bool SkeletonBounds::BoxIntersectsSegment(float x1, float y1, float x2, float y2) const {
  // Wholly to one side of the box misses; an end inside hits; otherwise the segment against the
  // box's four edges.
  if ((x1 <= minX && x2 <= minX) || (y1 <= minY && y2 <= minY) || (x1 >= maxX && x2 >= maxX) ||
      (y1 >= maxY && y2 >= maxY))
    return false;
  if (BoxContainsPoint(x1, y1) || BoxContainsPoint(x2, y2)) return true;
  // Both ends are outside here, so the segment can only meet the box by crossing its outline.
  const std::vector<float> box = {minX, minY, maxX, minY, maxX, maxY, minX, maxY};
  return Polygon_IntersectsSegment(box, x1, y1, x2, y2);
}

const BoundingBoxAttachment* SkeletonBounds::ContainsPoint(float x, float y) const {
  for (size_t i = 0; i < polygons_.size(); ++i)
    if (Polygon_ContainsPoint(polygons_[i], x, y)) return boxes_[i];
  return nullptr;
}

const BoundingBoxAttachment* SkeletonBounds::IntersectsSegment(float x1, float y1, float x2, float y2) const {
  for (size_t i = 0; i < polygons_.size(); ++i)
    if (Polygon_IntersectsSegment(polygons_[i], x1, y1, x2, y2)) return boxes_[i];
  return nullptr;
}

bool Polygon_ContainsPoint(const std::vector<float>& p, float x, float y) {
  const size_t n = p.size() / 2;
  bool inside = false;
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const float xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
    // One end must be strictly below the point and the other level or above, so a shared vertex is
    // not counted twice and yj - yi is never 0. For the square from (0,0) to (4,4), the point
    // (2,4) is inside and (2,0) is outside.
    if ((yi < y && yj >= y) || (yj < y && yi >= y))
      if (xi + (y - yi) / (yj - yi) * (xj - xi) < x) inside = !inside;
  }
  return inside;
}

bool Polygon_IntersectsSegment(const std::vector<float>& p, float x1, float y1, float x2, float y2) {
  const size_t n = p.size() / 2;
  if (n < 2) return false;
  const double width12 = double(x1) - x2, height12 = double(y1) - y2;
  const double det1 = double(x1) * y2 - double(y1) * x2;
  double x3 = p[2 * (n - 1)], y3 = p[2 * (n - 1) + 1];
  for (size_t i = 0; i < n; ++i) {
    const double x4 = p[2 * i], y4 = p[2 * i + 1];
    const double det2 = x3 * y4 - y3 * x4;
    const double width34 = x3 - x4, height34 = y3 - y4;
    // Zero when the two lines are parallel, and for a segment of no length, which therefore hits
    // nothing. For the segment (0,0)-(4,4) and the edge (0,4)-(4,0), det1 is 0, det2 is -16 and
    // det3 is -32, giving x = y = 2.
    const double det3 = width12 * height34 - height12 * width34;
    if (det3 != 0) {
      // The lines meet at (x, y); it counts when it lies on both segments.
      const double x = (det1 * width34 - width12 * det2) / det3;
      const double y = (det1 * height34 - height12 * det2) / det3;
      // An upright or level edge has no extent along one axis, so without the slack rounding could
      // lose a real crossing.
      const bool onEdge = x >= std::min(x3, x4) - 1e-6 && x <= std::max(x3, x4) + 1e-6 &&
                          y >= std::min(y3, y4) - 1e-6 && y <= std::max(y3, y4) + 1e-6;
      const bool onSegment = x >= std::min<double>(x1, x2) - 1e-6 && x <= std::max<double>(x1, x2) + 1e-6 &&
                             y >= std::min<double>(y1, y2) - 1e-6 && y <= std::max<double>(y1, y2) + 1e-6;
      if (onEdge && onSegment) return true;
    }
    x3 = x4, y3 = y4;
  }
  // A segment wholly inside the polygon crosses no edge and is not reported.
  return false;
}

}  // namespace skel
