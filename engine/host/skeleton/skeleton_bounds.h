// The collision bounds of a posed skeleton: the world polygons of its slots' bounding-box
// attachments, their box, and point and segment tests against them.
#pragma once

#include <vector>

#include "engine/host/skeleton/skeleton.h"

namespace skel {

class SkeletonBounds {
 public:
  // The polygons from the skeleton's present world transform; the box too when asked (with no
  // polygon the box is all 0).
  void Update(const Skeleton& skeleton, bool updateBox);
  size_t PolygonCount() const { return polygons_.size(); }
  const std::vector<float>& Polygon(size_t i) const { return polygons_[i]; }
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool BoxContainsPoint(float x, float y) const;
  bool BoxIntersectsSegment(float x1, float y1, float x2, float y2) const;
  // The first bounding box whose polygon holds the point (even-odd rule), else null.
  const BoundingBoxAttachment* ContainsPoint(float x, float y) const;
  // The first bounding box an edge of whose polygon the segment crosses, else null.
  const BoundingBoxAttachment* IntersectsSegment(float x1, float y1, float x2, float y2) const;

 private:
  std::vector<std::vector<float>> polygons_;
  std::vector<const BoundingBoxAttachment*> boxes_;
};

// Whether the polygon (x, y pairs) holds the point, by the even-odd rule.
bool Polygon_ContainsPoint(const std::vector<float>& polygon, float x, float y);
// Whether the segment crosses an edge of the polygon (the last vertex joined to the first).
bool Polygon_IntersectsSegment(const std::vector<float>& polygon, float x1, float y1, float x2, float y2);

}  // namespace skel
