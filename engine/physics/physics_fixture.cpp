// Fixture definitions and their registry.
#include "engine/physics/physics_fixture.h"

#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "engine/core/console.h"
#include "engine/core/runtime_error.h"

namespace {

// Keeps fixture definitions under integer ids and turns them into Box2D shapes on request. Setters
// test their input before they change anything, since the library asserts on bad values. Circles,
// boxes and edges are built at once, while polygons and chains gather points through AddPoint and
// are built in PreparedShape. Switching shape goes through Reset, which drops the old shape and
// its points but keeps density, damping and flags. The registry owns the fixtures, and the
// pointers it hands out last until the fixture is deleted or the registry cleared.
struct FixtureRegistry {
  // Holding the fixtures by unique_ptr keeps their addresses fixed when the map rehashes.
  std::unordered_map<int32_t, std::unique_ptr<CPhysicsFixture>> byId{1024};
  // Does not go back when a fixture is deleted, so an old id finds nothing instead of a newer
  // fixture.
  int32_t nextId = 1;
};
FixtureRegistry& Registry() {
  static FixtureRegistry registry;
  return registry;
}

constexpr int32_t kPolygonPointCap = b2_maxPolygonVertices;  // 8
// The starting room for polygon and chain points; a polygon stops at its cap, a chain grows from
// here.
constexpr int32_t kPointCapacity = 8;

bool Finite(float v) { return std::isfinite(v); }

// A shape the library would carry into invalid bounds (and assert on) is refused: the fixture
// keeps the shape it had.
bool ShapeRefused(bool usable) {
  if (!usable) RunnerConsole.Output("Physics: a shape's lengths must be finite numbers of 0 or more\n");
  return !usable;
}

}  // namespace


// The library welds points nearer than half the linear slop, wraps the rest in a hull and
// asserts when fewer than 3 vertices remain or the hull has no area; the same steps here, in the
// same single precision, tell beforehand.
bool Physics_PolygonUsable(const b2Vec2* vertices, int32_t count) {
  if (count < 3 || count > b2_maxPolygonVertices) return false;
  b2Vec2 ps[b2_maxPolygonVertices];
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    const b2Vec2 v = vertices[i];
    if (!v.IsValid()) return false;
    bool unique = true;
    for (int32_t j = 0; j < n; ++j)
      if (b2DistanceSquared(v, ps[j]) < (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop)) {
        // Compared with the points kept so far, so the first of a close group stays and the later
        // ones are dropped.
        unique = false;
        break;
      }
    if (unique) ps[n++] = v;
  }
  if (n < 3) return false;
  // Starts from the rightmost point, the lower y winning a tie, because that point is sure to be a
  // corner of the hull.
  int32_t i0 = 0;
  float x0 = ps[0].x;
  for (int32_t i = 1; i < n; ++i) {
    const float x = ps[i].x;
    if (x > x0 || (x == x0 && ps[i].y < ps[i0].y)) {
      i0 = i;
      x0 = x;
    }
  }
  int32_t hull[b2_maxPolygonVertices];
  int32_t m = 0;
  int32_t ih = i0;
  for (;;) {
    // Bounds the walk and the hull array should rounding keep it from coming back to the start.
    if (m >= b2_maxPolygonVertices) return false;
    hull[m] = ih;
    int32_t ie = 0;
    for (int32_t j = 1; j < n; ++j) {
      if (ie == ih) {
        ie = j;
        continue;
      }
      const b2Vec2 r = ps[ie] - ps[hull[m]];
      const b2Vec2 v = ps[j] - ps[hull[m]];
      // A negative cross product means j lies clockwise of the current candidate, so j replaces it
      // and the hull runs anticlockwise. On a zero the farther point wins, which drops points in
      // the middle of an edge.
      const float c = b2Cross(r, v);
      if (c < 0.0f) ie = j;
      if (c == 0.0f && v.LengthSquared() > r.LengthSquared()) ie = j;
    }
    ++m;
    ih = ie;
    if (ie == i0) break;
  }
  // Points on one line end here: (0,0), (1,0), (2,0) walk from (2,0) to (0,0) and back, which
  // gives m = 2.
  if (m < 3) return false;
  b2Vec2 vs[b2_maxPolygonVertices];
  for (int32_t i = 0; i < m; ++i) vs[i] = ps[hull[i]];
  for (int32_t i = 0; i < m; ++i) {
    const b2Vec2 edge = vs[i + 1 < m ? i + 1 : 0] - vs[i];
    if (!(edge.LengthSquared() > b2_epsilon * b2_epsilon)) return false;
  }
  // The centroid's and the mass's area, each from a reference vertex.
  const b2Vec2 s = vs[0];
  float area = 0;
  // Sums a fan of triangles around the first vertex; the first and last turns add 0. A unit square
  // gives 0.5 + 0.5 = 1.
  for (int32_t i = 0; i < m; ++i) {
    const b2Vec2 p1 = vs[0] - s;
    const b2Vec2 p2 = vs[i] - s;
    const b2Vec2 p3 = i + 1 < m ? vs[i + 1] - s : vs[0] - s;
    area += 0.5f * b2Cross(p2 - p1, p3 - p1);
  }
  return area > b2_epsilon;
}

// CPhysicsFixture -------------------------------------------------------------------------------

CPhysicsFixture::CPhysicsFixture(int32_t fixtureId) : id(fixtureId) {
  definition.friction = 0.2f;
  definition.restitution = 0;
  definition.density = 0;
  definition.isSensor = false;
  // With these Box2D filter bits and group 0, fixtures left at the defaults collide with one
  // another.
  definition.filter.categoryBits = 1;
  definition.filter.maskBits = 0xFFFF;
  definition.filter.groupIndex = 0;
  definition.shape = nullptr;
}

CPhysicsFixture::~CPhysicsFixture() = default;

void CPhysicsFixture::Reset(Shape kind) {
  shape_ = kind;
  // Cleared before the chain is freed so that the definition never points at a deleted shape.
  definition.shape = nullptr;
  chain_.reset();
  points.clear();
  points.shrink_to_fit();
  capacity_ = 0;
}

void CPhysicsFixture::SetCircleShape(float radius) {
  if (ShapeRefused(radius >= 0 && Finite(radius))) return;
  Reset(Shape::Circle);
  circle_.m_p.SetZero();
  circle_.m_radius = radius;
}

void CPhysicsFixture::SetBoxShape(float halfWidth, float halfHeight) {
  if (ShapeRefused(halfWidth >= 0 && halfHeight >= 0 && Finite(halfWidth) && Finite(halfHeight))) return;
  Reset(Shape::Box);
  polygon_.SetAsBox(halfWidth, halfHeight);
  // SetAsBox leaves the extents as given; the checks at binding read them from the vertices.
}

void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2) {
  if (ShapeRefused(Finite(x1) && Finite(y1) && Finite(x2) && Finite(y2))) return;
  Reset(Shape::Edge);
  edge_.SetTwoSided(b2Vec2(x1, y1), b2Vec2(x2, y2));
  // The ends are kept as points too because PreparedShape checks them there.
  points = {b2Vec2(x1, y1), b2Vec2(x2, y2)};
  capacity_ = 2;
}

void CPhysicsFixture::SetPolygonShape() {
  Reset(Shape::Polygon);
  points.reserve(kPointCapacity);
  capacity_ = kPointCapacity;
}

void CPhysicsFixture::SetChainShape(bool loop) {
  Reset(Shape::Chain);
  chainLoop = loop;
  points.reserve(kPointCapacity);
  capacity_ = kPointCapacity;
}

// Takes each edge in turn and wants every other point strictly on its inner side. For (0,0),
// (1,0), (1,1) the first edge gives 1 * 1 - 1 * 0 = 1 and passes; a third point on the same line
// gives 0 and fails. One or two points pass, since they have no side yet.
bool CPhysicsFixture::ConvexityCheck() const {
  const int32_t n = int32_t(points.size());
  if (n <= 2) return true;
  for (int32_t i = 0; i < n; ++i) {
    const b2Vec2& pi = points[size_t(i)];
    const b2Vec2& pnext = points[size_t((i + 1) % n)];
    for (int32_t j = 0; j < n; ++j) {
      if (j == i || j == (i + 1) % n) continue;
      const b2Vec2& pj = points[size_t(j)];
      const float cross = (pj.y - pi.y) * (pnext.x - pi.x) - (pj.x - pi.x) * (pnext.y - pi.y);
      if (cross <= 0) {
        char text[1024];
        std::snprintf(text, sizeof text, "ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise",
                      int(id));
        ReportError(text, false);
        return false;
      }
    }
  }
  return true;
}

bool CPhysicsFixture::AddPoint(float x, float y) {
  if (shape_ != Shape::Polygon && shape_ != Shape::Chain) return false;
  if (!Finite(x) || !Finite(y)) {
    RunnerConsole.Output("Physics: a fixture point must be a finite number\n");
    return false;
  }
  if (shape_ == Shape::Polygon) {
    if (int32_t(points.size()) >= kPolygonPointCap) return false;
    points.emplace_back(x, y);
    return ConvexityCheck();
  }
  // The library asserts on chain points nearer than its linear slop to the one before.
  if (!points.empty() && !(b2DistanceSquared(points.back(), b2Vec2(x, y)) > b2_linearSlop * b2_linearSlop)) {
    RunnerConsole.Output("Physics: a chain point must lie further than %g from the one before it\n",
                         double(b2_linearSlop));
    return false;
  }
  if (int32_t(points.size()) >= kPhysicsChainPointCap) {
    RunnerConsole.Output("Physics: a chain shape takes at most %d points\n", int(kPhysicsChainPointCap));
    return false;
  }
  if (int32_t(points.size()) == capacity_) {
    // Capacity runs 8, 12, 18, 27 and so on, rounded down.
    capacity_ = capacity_ * 3 / 2;
    points.reserve(size_t(capacity_));
  }
  points.emplace_back(x, y);
  return true;
}

void CPhysicsFixture::SetDensity(float density) {
  // The library asserts on a density that is negative or not a number.
  if (!(density >= 0) || !Finite(density)) {
    RunnerConsole.Output("Physics: a fixture's density must be a number of 0 or more\n");
    return;
  }
  definition.density = density;
}

void CPhysicsFixture::SetLinearDamping(float damping) {
  // The library asserts on a negative or non-finite damping when it makes the body.
  if (!(damping >= 0) || !Finite(damping)) {
    RunnerConsole.Output("Physics: damping must be 0 or more\n");
    return;
  }
  linearDamping = damping;
}

void CPhysicsFixture::SetAngularDamping(float damping) {
  // The comparison is false for NaN, and a refused value leaves the former damping in place.
  if (!(damping >= 0) || !Finite(damping)) {
    RunnerConsole.Output("Physics: damping must be 0 or more\n");
    return;
  }
  angularDamping = damping;
}

// The fixture keeps ownership of the returned shape, and a later call or shape setter may rebuild
// or free it. With no shape chosen the result is null and why stays null as well.
const b2Shape* CPhysicsFixture::PreparedShape(const char** why) {
  *why = nullptr;
  switch (shape_) {
    case Shape::None:
      return nullptr;
    case Shape::Circle:
      if (!(circle_.m_radius >= 0) || !Finite(circle_.m_radius)) {
        *why = "radius";
        return nullptr;
      }
      return &circle_;
    case Shape::Box: {
      // SetAsBox puts (halfWidth, halfHeight) in vertex 2, so 4 * x * y is the full area: 0.5 by
      // 0.25 gives 0.5. Zero extents pass while the density is 0.
      const b2Vec2 corner = polygon_.m_vertices[2];
      // A box with no extent has no hull (and the library asserts on its mass when it has a
      // density); an inverted or non-finite one faces inwards.
      if (!corner.IsValid() || corner.x < 0 || corner.y < 0 ||
          (definition.density > 0 && !(4.0f * corner.x * corner.y > b2_epsilon))) {
        *why = "polygon";
        return nullptr;
      }
      return &polygon_;
    }
    case Shape::Edge:
      if (!points[0].IsValid() || !points[1].IsValid()) {
        *why = "edge";
        return nullptr;
      }
      return &edge_;
    case Shape::Polygon:
      // Has to come before Set, which asserts on points that give no proper hull.
      if (!Physics_PolygonUsable(points.data(), int32_t(points.size()))) {
        *why = "polygon";
        return nullptr;
      }
      polygon_.Set(points.data(), int32_t(points.size()));
      return &polygon_;
    case Shape::Chain: {
      const size_t n = points.size();
      if (n < (chainLoop ? 3u : 2u)) {
        *why = "chain";
        return nullptr;
      }
      // A new object each time, because Box2D asserts when a chain that already has vertices is
      // created again.
      chain_ = std::make_unique<b2ChainShape>();
      if (chainLoop) {
        chain_->CreateLoop(points.data(), int32_t(n));
      } else {
        // The ghost vertices carry the ends on in a straight line.
        const b2Vec2 before = 2.0f * points[0] - points[1];
        // For (0,0) and (1,0) the ghosts are (-1,0) and (2,0).
        const b2Vec2 after = 2.0f * points[n - 1] - points[n - 2];
        chain_->CreateChain(points.data(), int32_t(n), before, after);
      }
      return chain_.get();
    }
  }
  return nullptr;
}

// Registry ----------------------------------------------------------------------------------------

CPhysicsFixture* PhysicsFixture_Create() {
  FixtureRegistry& r = Registry();
  // Stops before the increment could overflow.
  if (r.nextId == INT32_MAX) {
    RunnerConsole.Output("Physics: no fixture ids are left\n");
    return nullptr;
  }
  const int32_t id = r.nextId++;
  auto fixture = std::make_unique<CPhysicsFixture>(id);
  // Taken before the move, which leaves the unique_ptr empty.
  CPhysicsFixture* made = fixture.get();
  r.byId.emplace(id, std::move(fixture));
  return made;
}

CPhysicsFixture* PhysicsFixture_Find(int32_t id) {
  FixtureRegistry& r = Registry();
  const auto found = r.byId.find(id);
  return found == r.byId.end() ? nullptr : found->second.get();
}

bool PhysicsFixture_Delete(int32_t id) { return Registry().byId.erase(id) > 0; }

void PhysicsFixtureHash_Clear() { Registry().byId.clear(); }

// Restarting the ids means that ids held from before can name new fixtures.
void PhysicsFixture_Reset() {
  PhysicsFixtureHash_Clear();
  Registry().nextId = 1;
}

int32_t PhysicsFixture_Count() { return int32_t(Registry().byId.size()); }
