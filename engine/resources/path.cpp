// Paths: the computed polyline (straight or smoothed by curve pieces), its length and time,
// positions along it, edits and transforms, drawing, the PATH reader and the path table.
#include "engine/resources/path.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>

#include "engine/core/data_image.h"
#include "engine/core/runtime_error.h"
#include "engine/render/primitives.h"
#include "engine/resources/resource_table.h"
#include "engine/world/game_data.h"

namespace {

// Turns a path's control points into a measured polyline and answers where a traveller stands, and
// how fast it goes, at a fraction of the length. The edits and transforms change points_ or a
// setting and then call Recompute, which rebuilds computed_, length_ and time_ together, so these
// three always describe the present control points. GetPosition searches the polyline by distance,
// and Draw samples it through GetPosition. The functions at the end keep the paths in one shared
// table, where an id is a slot, and the PATH reader fills that table from the game data.
constexpr int32_t kMaxPrecision = 8;
// The most segments one draw makes (a path of some four million pixels).
constexpr double kMaxDrawSegments = 1 << 20;

// The speed is averaged along with the position, so the points of a curve also blend the speeds of
// their control points.
PathPoint Mid(const PathPoint& a, const PathPoint& b) {
  return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.speed + b.speed) / 2};
}

// The square is enough for a comparison and spares the root: a threshold of 16 stands for a
// distance of 4.
float Distance2(const PathPoint& a, const PathPoint& b) {
  return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

// Module state: the path table and the names.
ResourceTable<CPath> g_table;

}  // namespace

// Computed points -----------------------------------------------------------------------------

void CPath::Recompute() {
  // Both builders append, so the old polyline has to go first, and the length is measured last
  // because it walks the finished points.
  computed_.clear();
  // SetKind stores 0 or 1, but a kind read from a chunk is stored as it is; whatever is not 1
  // takes the straight branch.
  if (kind_ == 1) ComputeSmooth();
  else ComputeStraight();
  ComputeLength();
}

// The distance is a placeholder until ComputeLength fills it in.
void CPath::AddComputedPoint(const PathPoint& p) { computed_.push_back({p.x, p.y, p.speed, 0}); }

void CPath::ComputeStraight() {
  for (const PathPoint& p : points_) AddComputedPoint(p);
  // The first point is repeated at the end, so the closing edge counts in the length and the time.
  // A lone point gives two equal entries and length 0.
  if (closed_ && !points_.empty()) AddComputedPoint(points_[0]);
}

// Halves the quadratic curve from s to e with control c and adds its middle m between the points
// of both halves, so points come out in travel order. The ends s and e are never added here; the
// caller deals with them. A depth of 4 adds at most 15 points, a depth of 8 at most 255.
void CPath::Subdivide(int32_t depth, const PathPoint& s, const PathPoint& c, const PathPoint& e) {
  if (depth <= 0) return;
  // For s (0, 0), c (10, 0), e (10, 10) the middle is (7.5, 2.5).
  const PathPoint m{(s.x + 2 * c.x + e.x) / 4, (s.y + 2 * c.y + e.y) / 4, (s.speed + 2 * c.speed + e.speed) / 4};
  // Each half is refined on its own, and stops once the control point is within 4 units of that
  // half's end.
  if (Distance2(c, s) > 16) Subdivide(depth - 1, s, Mid(s, c), m);
  AddComputedPoint(m);
  if (Distance2(c, e) > 16) Subdivide(depth - 1, m, Mid(c, e), e);
}

// An open path starts and ends on its outer control points and is pulled towards the inner ones
// without having to touch them. A closed path has no such ends: it starts at the first curve point
// around points_[1].
void CPath::ComputeSmooth() {
  const int64_t n = int64_t(points_.size());
  if (n == 0) return;
  if (!closed_) AddComputedPoint(points_[0]);
  // A piece around each inner point (open), or around every point with the first one last (closed).
  const int64_t last = closed_ ? n : n - 2;
  // With four points a closed path runs i from 1 to 4, and i = 4 wraps to points_[0] with
  // neighbours 3 and 1. An open one runs 1 to 2, and with one or two points not at all.
  for (int64_t i = 1; i <= last; ++i) {
    const PathPoint& prev = points_[size_t((i - 1) % n)];
    const PathPoint& c = points_[size_t(i % n)];
    const PathPoint& next = points_[size_t((i + 1) % n)];
    // Neighbouring pieces meet at the middle of the edge they share and have the same direction
    // there, so the curve has no corner at the joint.
    Subdivide(precision_, Mid(prev, c), c, Mid(c, next));
  }
  if (closed_) {
    // A closed path of precision 0 has no curve points: it stays empty rather than a single point.
    if (!computed_.empty()) computed_.push_back(computed_.front());
  } else {
    AddComputedPoint(points_[n - 1]);
  }
}

void CPath::ComputeLength() {
  length_ = 0;
  time_ = 0;
  if (computed_.empty()) return;
  computed_[0].distance = 0;
  for (size_t i = 1; i < computed_.size(); ++i) {
    const PathComputedPoint& a = computed_[i - 1];
    PathComputedPoint& b = computed_[i];
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float segment = std::sqrt(dx * dx + dy * dy);
    length_ += segment;
    // The distance is the running total from the start and never falls, which the binary search in
    // GetPosition depends on.
    b.distance = length_;
    // Speeds are percentages, averaged over the segment: 100 units between speeds 100 and 300 take
    // 100 / 2 = 50.
    time_ += segment / ((a.speed + b.speed) * 0.5f / 100.0f);
  }
}

// Queries ----------------------------------------------------------------------------------------

PathPoint CPath::GetPoint(int32_t index) const {
  if (index < 0 || index >= GetCount()) return {0, 0, 1};
  return points_[size_t(index)];
}

void CPath::GetPosition(float t, float* x, float* y, float* speed) const {
  *x = 0;
  *y = 0;
  *speed = 100;
  if (computed_.empty()) return;
  const PathComputedPoint* p = nullptr;
  // Fractions outside 0 to 1 are held at the ends. A path of length 0 has no segment to divide by,
  // so it answers with its first point.
  if (computed_.size() == 1 || length_ == 0 || t <= 0) p = &computed_.front();
  else if (t >= 1) p = &computed_.back();
  if (p) {
    *x = p->x;
    *y = p->y;
    *speed = p->speed;
    return;
  }
  // With distances 0, 10, 30 and t = 0.5, d is 15: the search stops at index 2, the segment starts
  // at index 1, and f is (15 - 10) / 20 = 0.25.
  const float d = length_ * t;
  // The first piece whose end lies beyond d (distances never fall along the path).
  const auto end = std::upper_bound(computed_.begin() + 1, computed_.end(), d,
                                    [](float v, const PathComputedPoint& q) { return v < q.distance; });
  // Rounding can bring d up to the full length, and the search then runs off the end; the minimum
  // keeps i + 1 inside the points.
  const size_t i = std::min(size_t(end - computed_.begin()) - 1, computed_.size() - 2);
  const PathComputedPoint& a = computed_[i];
  const PathComputedPoint& b = computed_[i + 1];
  // The last two points can coincide when the search ran off the end, and f would then divide by
  // zero.
  if (b.distance == a.distance) {
    *x = a.x;
    *y = a.y;
    *speed = a.speed;
    return;
  }
  const float f = (d - a.distance) / (b.distance - a.distance);
  *x = a.x + (b.x - a.x) * f;
  *y = a.y + (b.y - a.y) * f;
  *speed = a.speed + (b.speed - a.speed) * f;
}

// Each single-value getter does the whole search, so code that needs more than one value does
// better with one GetPosition call.
float CPath::GetX(float t) const {
  float x, y, s;
  GetPosition(t, &x, &y, &s);
  return x;
}

float CPath::GetY(float t) const {
  float x, y, s;
  GetPosition(t, &x, &y, &s);
  return y;
}

float CPath::GetSpeed(float t) const {
  float x, y, s;
  GetPosition(t, &x, &y, &s);
  return s;
}

// This is the middle of the extent, not the average: x values 0, 0, 10 give 5. Without points the
// start values cancel out and the result is (0, 0).
void CPath::GetCentre(float* x, float* y) const {
  float minX = 1e8f, minY = 1e8f, maxX = -1e8f, maxY = -1e8f;
  for (const PathPoint& p : points_) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  *x = (minX + maxX) / 2;
  *y = (minY + maxY) / 2;
}

// Settings and points --------------------------------------------------------------------------

void CPath::SetKind(int32_t kind) {
  // The cast turns a negative kind into a huge one, so one comparison sends both sides to 0.
  kind_ = uint32_t(kind) > 1 ? 0 : kind;
  Recompute();
}

void CPath::SetClosed(bool closed) {
  closed_ = closed;
  Recompute();
}

void CPath::SetPrecision(int32_t precision) {
  precision_ = std::clamp(precision, 0, kMaxPrecision);
  Recompute();
}

int32_t CPath::AddPoint(float x, float y, float speed) {
  const int32_t index = GetCount();
  InsertPoint(index, x, y, speed);
  return index;
}

void CPath::AddPoints(const float* points, int32_t count) {
  if (count <= 0) return;
  points_.reserve(points_.size() + size_t(count));
  // Point k starts at float 3 * k. The polyline is rebuilt once after the loop rather than once
  // per point.
  for (int32_t k = 0; k < count; ++k) points_.push_back(PathPoint{points[3 * k], points[3 * k + 1], points[3 * k + 2]});
  Recompute();
}

void CPath::InsertPoint(int32_t index, float x, float y, float speed) {
  // An index equal to the count is allowed and appends, which AddPoint relies on.
  if (index < 0 || index > GetCount()) return;
  points_.insert(points_.begin() + index, PathPoint{x, y, speed});
  Recompute();
}

void CPath::ChangePoint(int32_t index, float x, float y, float speed) {
  if (index < 0 || index >= GetCount()) return;
  points_[size_t(index)] = {x, y, speed};
  Recompute();
}

void CPath::DeletePoint(int32_t index) {
  if (index < 0 || index >= GetCount()) return;
  points_.erase(points_.begin() + index);
  Recompute();
}

// The kind, the closed flag and the precision stay; the polyline becomes empty and the length 0.
void CPath::Clear() {
  points_.clear();
  Recompute();
}

void CPath::Append(const CPath* other) {
  if (!other || other->points_.empty()) return;
  const std::vector<PathPoint> copy = other->points_;  // the other may be this path
  points_.insert(points_.end(), copy.begin(), copy.end());
  Recompute();
}

// Transforms ------------------------------------------------------------------------------------

void CPath::Shift(float dx, float dy) {
  for (PathPoint& p : points_) {
    p.x += dx;
    p.y += dy;
  }
  Recompute();
}

// Each point takes its speed along. A straight closed path now starts at what was its last point.
void CPath::Reverse() {
  std::reverse(points_.begin(), points_.end());
  Recompute();
}

template <typename Change>
void CPath::AboutCentre(Change change) {
  // The centre is taken once, before the loop, because moving points changes the box it comes
  // from.
  float cx, cy;
  GetCentre(&cx, &cy);
  for (PathPoint& p : points_) {
    float x = p.x - cx, y = p.y - cy;
    change(&x, &y);
    p.x = x + cx;
    p.y = y + cy;
  }
  Recompute();
}

void CPath::Mirror() {
  AboutCentre([](float* x, float*) { *x = -*x; });
}

void CPath::Flip() {
  AboutCentre([](float*, float* y) { *y = -*y; });
}

void CPath::Rotate(float degrees) {
  const float theta = degrees * 3.1415927f / 180.0f;
  const float c = std::cos(theta), s = std::sin(theta);
  AboutCentre([&](float* x, float* y) {
    // Both results are worked out before either is written, as each needs the old x and y. At 90
    // degrees (10, 0) goes to (0, -10), which is upwards where y grows down the screen.
    const float nx = c * *x + s * *y, ny = c * *y - s * *x;
    *x = nx;
    *y = ny;
  });
}

// Speeds are not scaled, so the travel time changes with the length. A negative factor also
// mirrors, and 0 collapses that axis onto the centre.
void CPath::Rescale(float xFactor, float yFactor) {
  AboutCentre([&](float* x, float* y) {
    *x *= xFactor;
    *y *= yFactor;
  });
}

void CPath::Assign(const CPath& other) {
  kind_ = other.kind_;
  closed_ = other.closed_;
  precision_ = other.precision_;
  points_ = other.points_;
  points_.shrink_to_fit();
  Recompute();
}

bool CPath::LoadFromChunk(const DataImage& image, size_t entry) {
  ImageCursor c(image, entry, image.Size());
  c.U32();  // the name, read by the table
  const int32_t kind = c.S32();
  const bool closed = c.U32() != 0;
  const int32_t precision = c.S32();
  const uint32_t count = c.U32();
  // A point takes 12 bytes, three floats. Testing the count against the data before sizing the
  // vector keeps a damaged count from asking for a huge allocation.
  if (!c.Ok() || !c.Fits(count, 12)) return false;
  std::vector<PathPoint> points(count);
  for (PathPoint& p : points) {
    p.x = std::bit_cast<float>(c.U32());
    p.y = std::bit_cast<float>(c.U32());
    p.speed = std::bit_cast<float>(c.U32());
  }
  if (!c.Ok()) return false;
  // Members are written only after all reads succeeded, so a failed load leaves the path as it
  // was.
  kind_ = kind;
  closed_ = closed;
  // The curve pieces recurse once per level of precision: a stored value past the largest one a
  // path can be given would let a damaged file recurse without bound.
  precision_ = std::clamp(precision, 0, kMaxPrecision);
  points_ = std::move(points);
  Recompute();
  return true;
}

void CPath::Draw(float x, float y, bool absolute) const {
  // One segment for every four units of length: a length of 1000 gives 250.
  const double wanted = std::nearbyint(double(length_) * 0.25);
  // Written as a negation so that a NaN length also ends here, along with paths too short for one
  // segment.
  if (!(wanted >= 1)) return;
  // The limit is applied while the number is still a double, since converting one too large for
  // the integer is undefined.
  const int64_t count = int64_t(std::min(wanted, kMaxDrawSegments));
  float ox = x, oy = y;
  if (!absolute) {
    float sx, sy, ss;
    // The start is asked of the polyline, because a smoothed closed path does not begin at its
    // first control point.
    GetPosition(0, &sx, &sy, &ss);
    ox = x - sx;
    oy = y - sy;
  }
  // One primitive holds a limited number of vertices: a long path continues in further strips,
  // each starting where the last one ended.
  const int64_t perStrip = kUserPrimitiveVertices - 1;
  for (int64_t first = 0; first < count; first += perStrip) {
    const int64_t last = std::min(first + perStrip, count);
    GR_Draw_PrimitiveBegin(3, -1);
    // The upper bound is included, so a strip has one vertex more than segments, and the next
    // strip repeats the last vertex to leave no gap.
    for (int64_t i = first; i <= last; ++i) {
      float px, py, ps;
      GetPosition(float(double(i) / double(count)), &px, &py, &ps);
      GR_Draw_Vertex(px + ox, py + oy);
    }
    GR_Draw_PrimitiveEnd();
  }
}

// The table ---------------------------------------------------------------------------------

void Path_Init() { g_table.Clear(); }

void Path_Free() { Path_Init(); }

bool Path_Load(const ChunkView& chunk) {
  return g_table.LoadChunk(chunk, "the path table lies outside the chunk", 4, "a path's name lies outside the data",
                           [&](CPath& path, uint32_t, uint32_t offset, const char*, const char** error) {
                             *error = "a path's points lie outside the data";
                             return path.LoadFromChunk(chunk.image, offset);
                           });
}

int32_t Path_Number() { return g_table.Number(); }

CPath* Path_Get(int32_t index) { return g_table.Get(index); }

bool Path_Exists(int32_t index) { return g_table.Exists(index); }
int32_t Path_Count() { return g_table.Number(); }

const char* Path_Name(int32_t index) { return g_table.Name(index); }

int32_t Path_Find(const char* name) { return g_table.Find(name); }

// The number in the name is the table size before the add: with three slots the new path is
// "__newpath3".
int32_t Path_Add() { return g_table.Add("__newpath" + std::to_string(g_table.Number())); }

bool Path_Delete(int32_t index) { return g_table.Delete(index); }

int32_t Path_Duplicate(int32_t index) {
  const CPath* source = Path_Get(index);
  if (!source) return -1;
  const int32_t added = Path_Add();
  // Assign copies settings and points but no name, so the duplicate keeps its generated one.
  g_table.slots[size_t(added)]->Assign(*source);
  return added;
}

bool Path_Assign(int32_t destination, int32_t source) {
  if (!Path_Exists(source) || destination < 0 || destination >= Path_Number()) return false;
  if (destination == source) {
    ReportError("ERROR: Can not assign a path to itself!", false);
    return false;
  }
  // The destination may be an empty slot inside the table, whereas the source was tested to exist.
  g_table.Ensure(destination)->Assign(*g_table.slots[size_t(source)]);
  return true;
}

void Path_ClearTable() {
  // Slots and names share their index, so both lists are emptied together.
  g_table.slots.clear();
  g_table.slots.shrink_to_fit();
  g_table.names.clear();
}

void Path_RegisterChunkReader() { GameData_RegisterChunkReader("PATH", Path_Load, Path_Init); }
