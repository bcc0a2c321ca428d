// The liquid's bookkeeping and its step.
//
// A step, after each of the world's sub-steps: zombies go; gravity; the neighbour pairs (closer
// than a diameter) from a spatial hash of cells one diameter wide; each pair pushes apart in
// proportion to how crowded both ends are (pressure), damps the speed at which its ends close
// in, and viscous particles drag their neighbours along; rigid groups then move as one body;
// positions advance; particles inside a fixture (found by the world's broad phase, tested by the
// shape) are put back on its surface and lose the speed that took them in.
#include "engine/physics/liquid/liquid_system.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/console.h"
#include "engine/physics/debug_draw.h"
#include "engine/physics/physics_fixture.h"

namespace {

// How hard crowding pushes (a fraction of the speed that crosses a diameter in one step, per
// unit of extra neighbour weight) and how much viscous particles share their velocities.
constexpr float kPressureStrength = 0.05f;
// Two free particles at pair weight w lose 0.25 * w of their velocity difference in a step: the
// drag in Step is halved by share and then applied to both ends.
constexpr float kViscousStrength = 0.25f;
// Neighbour weight below which a particle is not crowded.
constexpr float kMinimumWeight = 1.0f;
// Caps the neighbour weight that counts, so one end adds at most 5 - 1 = 4 to the pressure however
// tightly it is packed.
constexpr float kMaximumWeight = 5.0f;
// A grid a group is filled on may hold at most this many points.
constexpr int64_t kGroupGridCap = int64_t(kLiquidParticleCap) * 4;

// Cells round down rather than towards zero, so -0.5 at size 1 falls in cell -1 and cell 0 is no
// wider than the others. The clamp keeps a far position within the 32 bits that CellKey gives each
// axis.
int64_t CellOf(float v, float size) {
  const double c = std::floor(double(v) / double(size));
  return c < -2147483647.0 ? -2147483647 : c > 2147483647.0 ? 2147483647 : int64_t(c);
}
// x takes the high half and y the low half. Going through uint32_t stops a negative y from
// sign-extending over x: cell (1, -1) becomes 0x00000001FFFFFFFF. The order of keys means nothing;
// FindPairs only needs equal cells to sort together.
uint64_t CellKey(int64_t cx, int64_t cy) {
  return uint64_t(uint32_t(int32_t(cx))) << 32 | uint64_t(uint32_t(int32_t(cy)));
}

// Inside the shape as placed: circle, box or polygon in the group's own frame.
bool ShapeContains(const LiquidShape& shape, const b2PolygonShape* polygon, b2Vec2 local) {
  // Points exactly on the rim count as inside for circles and boxes. The polygon must already have
  // been set from the same shape, as CreateGroup does.
  switch (shape.kind) {
    case LiquidShape::Circle: return local.LengthSquared() <= shape.radius * shape.radius;
    case LiquidShape::Box: return std::fabs(local.x) <= shape.halfWidth && std::fabs(local.y) <= shape.halfHeight;
    case LiquidShape::Polygon: return polygon->TestPoint(b2Transform(b2Vec2(0, 0), b2Rot(0)), local);
    default: return false;
  }
}

// The signed distance from a point to a shape child and the way out (from the surface to the
// point); false when the shape kind has no inside the liquid respects.
bool SurfaceDistance(const b2Shape& shape, int32 child, const b2Transform& xf, b2Vec2 p, float* distance,
                     b2Vec2* normal) {
  // Projects p onto ab and clamps to the ends, so a point beyond an end measures to that end; an
  // edge of no length measures to a. The distance has no sign: edges and chains have two sides,
  // and a particle is pushed towards the side it is on now.
  auto segment = [&](b2Vec2 a, b2Vec2 b) {
    const b2Vec2 ab = b - a;
    const float length2 = ab.LengthSquared();
    float t = length2 > 0 ? b2Dot(p - a, ab) / length2 : 0;
    t = std::clamp(t, 0.0f, 1.0f);
    const b2Vec2 closest = a + t * ab;
    b2Vec2 d = p - closest;
    const float length = d.Normalize();
    // A point on the line itself gives no direction, so take the perpendicular: an edge from (0,
    // 0) to (2, 0) gives (0, 1).
    if (length < b2_epsilon) d = b2Vec2(-ab.y, ab.x), d.Normalize();
    *distance = length;
    *normal = d;
  };
  switch (shape.GetType()) {
    case b2Shape::e_circle: {
      const auto& circle = static_cast<const b2CircleShape&>(shape);
      const b2Vec2 centre = b2Mul(xf, circle.m_p);
      b2Vec2 d = p - centre;
      const float length = d.Normalize();
      // At the exact centre every way out is equally short, so a fixed one is used to keep the
      // normal at unit length.
      if (length < b2_epsilon) d = b2Vec2(0, -1);
      *distance = length - circle.m_radius;
      *normal = d;
      return true;
    }
    case b2Shape::e_polygon: {
      const auto& polygon = static_cast<const b2PolygonShape&>(shape);
      const b2Vec2 local = b2MulT(xf, p);
      // The greatest of the signed distances to the face planes. If even that is not positive, the
      // point is inside and this is its nearest face: in a box of half size 1, (0.5, 0) gives -0.5
      // for the right face and -1.5 for the left.
      float best = -b2_maxFloat;
      int32 face = 0;
      for (int32 i = 0; i < polygon.m_count; ++i) {
        const float s = b2Dot(polygon.m_normals[i], local - polygon.m_vertices[i]);
        if (s > best) best = s, face = i;
      }
      if (best <= 0) {  // inside: out through the nearest face
        *distance = best;
        *normal = b2Mul(xf.q, polygon.m_normals[face]);
        return true;
      }
      // Outside: the true distance to the nearest edge.
      float nearest = b2_maxFloat;
      // Past a corner the plane distance is too short: from (2, 2) to a box corner at (1, 1) it is
      // 1, while the true distance is about 1.41. So each edge is measured as a segment, which
      // also gives a normal that turns around the corner.
      b2Vec2 way(0, 0);
      for (int32 i = 0; i < polygon.m_count; ++i) {
        float d;
        b2Vec2 n;
        const b2Vec2 a = b2Mul(xf, polygon.m_vertices[i]);
        const b2Vec2 b = b2Mul(xf, polygon.m_vertices[(i + 1) % polygon.m_count]);
        segment(a, b);
        // segment writes through the output pointers, so the result is copied out before the next
        // edge overwrites it.
        d = *distance, n = *normal;
        if (d < nearest) nearest = d, way = n;
      }
      *distance = nearest;
      *normal = way;
      return true;
    }
    case b2Shape::e_edge: {
      const auto& edge = static_cast<const b2EdgeShape&>(shape);
      segment(b2Mul(xf, edge.m_vertex1), b2Mul(xf, edge.m_vertex2));
      return true;
    }
    case b2Shape::e_chain: {
      // A chain holds many edges, and the caller walks them one child at a time; this one is a
      // temporary view of the child asked for.
      b2EdgeShape edge;
      static_cast<const b2ChainShape&>(shape).GetChildEdge(&edge, child);
      segment(b2Mul(xf, edge.m_vertex1), b2Mul(xf, edge.m_vertex2));
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

// The mass of a square patch three quarters of a diameter wide: radius 1 and density 1 give 1.5 *
// 1.5 = 2.25. All particles weigh the same, so the group averages below need no weighting.
float LiquidSystem::ParticleMass() const {
  const float stride = 0.75f * 2 * radius;
  return density * stride * stride;
}

int32_t LiquidSystem::CreateParticle(uint32_t flags, b2Vec2 position, b2Vec2 velocity, const uint8_t colour[4],
                                     int32_t category) {
  // The index returned stays good only until a removal, since Compact shifts later particles down.
  if (Count() >= Capacity()) return -1;
  LiquidParticle p;
  p.flags = flags;
  p.position = position;
  // Walls start at rest, and Step leaves their velocity alone, so it reads as zero wherever they
  // meet other particles.
  p.velocity = (flags & kLiquidWall) ? b2Vec2(0, 0) : velocity;
  std::copy(colour, colour + 4, p.colour);
  p.category = category;
  particles_.push_back(p);
  return Count() - 1;
}

void LiquidSystem::DestroyParticle(int32_t index) {
  if (index < 0 || index >= Count()) return;
  // remove_ is scratch shared by every removal and must match particles_ in length; assign also
  // clears the marks of the last use.
  remove_.assign(particles_.size(), 0);
  remove_[size_t(index)] = 1;
  Compact(remove_);
}

int32_t LiquidSystem::DestroyInShape(const b2Shape& shape, const b2Transform& transform) {
  remove_.assign(particles_.size(), 0);
  int32_t n = 0;
  for (size_t i = 0; i < particles_.size(); ++i)
    if (shape.TestPoint(transform, particles_[i].position)) remove_[i] = 1, ++n;
  if (n) Compact(remove_);
  return n;
}

void LiquidSystem::Compact(std::vector<uint8_t>& remove) {
  // kept never passes i, so a survivor is copied down only over a place already read. Marks 0, 1,
  // 0 leave the first and third particles, the third now at index 1.
  size_t kept = 0;
  for (size_t i = 0; i < particles_.size(); ++i)
    if (!remove[i]) particles_[kept++] = particles_[i];
  particles_.resize(kept);
  // Every index after a gap has moved, so the groups' ranges are stale until this runs.
  RecomputeGroupRanges();
}

// Rebuilds each range from the particles' own slot numbers. One first index and a count describe a
// group only while its particles are contiguous, so code that reorders particles must keep them in
// one block.
void LiquidSystem::RecomputeGroupRanges() {
  for (auto& slot : slots_)
    if (slot) slot->count = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    const int32_t g = particles_[size_t(i)].group;
    if (g < 0 || g >= SlotCount() || !slots_[size_t(g)]) continue;
    LiquidGroup& group = *slots_[size_t(g)];
    // The count before the increment is zero only at the group's first particle, which fixes the
    // start of the range.
    if (group.count++ == 0) group.firstIndex = i;
  }
  // A group whose last particle went leaves its slot: its id then names an empty slot.
  for (auto& slot : slots_)
    if (slot && slot->count == 0 && slot->destroyAutomatically) slot.reset();
}

// The lowest empty slot is reused, so an old id may later name another group. When all are taken
// the list grows: 3 full slots become 6 and slot 3 is returned. It stays empty until the caller
// fills it.
int32_t LiquidSystem::TakeSlot() {
  for (int32_t i = 0; i < SlotCount(); ++i)
    if (!slots_[size_t(i)]) return i;
  const int32_t first = SlotCount();
  slots_.resize(size_t(LiquidSlotGrowth(first)));
  return first;
}

// The pointer leads into slots_, so it must not be kept across TakeSlot, which may move the
// storage, or across the slot's reset.
LiquidGroup* LiquidSystem::Group(int32_t slot) {
  return slot >= 0 && slot < SlotCount() && slots_[size_t(slot)] ? &*slots_[size_t(slot)] : nullptr;
}
const LiquidGroup* LiquidSystem::Group(int32_t slot) const {
  return slot >= 0 && slot < SlotCount() && slots_[size_t(slot)] ? &*slots_[size_t(slot)] : nullptr;
}

int32_t LiquidSystem::CreateGroup(const LiquidGroupDefinition& d) {
  const LiquidShape& shape = d.shape;
  b2PolygonShape polygon;
  b2Vec2 lower, upper;
  switch (shape.kind) {
    case LiquidShape::Circle:
      lower = b2Vec2(-shape.radius, -shape.radius), upper = -lower;
      break;
    case LiquidShape::Box:
      lower = b2Vec2(-shape.halfWidth, -shape.halfHeight), upper = -lower;
      break;
    case LiquidShape::Polygon:
      // Checked before Set, and before a slot is taken, so a refused polygon leaves the system as
      // it was.
      if (!Physics_PolygonUsable(shape.points.data(), int32_t(shape.points.size()))) {
        RunnerConsole.Output("Physics: a particle group's polygon needs at least 3 points that enclose an area\n");
        return -1;
      }
      polygon.Set(shape.points.data(), int32_t(shape.points.size()));
      lower = upper = shape.points[0];
      for (const b2Vec2& v : shape.points) lower = b2Min(lower, v), upper = b2Max(upper, v);
      break;
    default:
      RunnerConsole.Output("Physics: a particle group needs a shape\n");
      return -1;
  }
  const b2Transform xf(d.position, b2Rot(d.angle));
  // The shape's box in the world, from its four corners.
  b2Vec2 worldLower(b2_maxFloat, b2_maxFloat), worldUpper(-b2_maxFloat, -b2_maxFloat);
  // Two corners are not enough once the shape is turned: at 45 degrees the lower and upper corners
  // of a square line up vertically and would give a box of no width.
  for (const b2Vec2 corner : {lower, upper, b2Vec2(lower.x, upper.y), b2Vec2(upper.x, lower.y)}) {
    const b2Vec2 w = b2Mul(xf, corner);
    worldLower = b2Min(worldLower, w), worldUpper = b2Max(worldUpper, w);
  }
  const float stride = 2 * radius;
  // Written as a negation so that a NaN stride is refused along with zero and negative ones.
  if (!(stride > 0) || !worldLower.IsValid() || !worldUpper.IsValid()) return -1;
  // Grid points are multiples of the stride from the world's origin, not from the group's
  // position, so groups made side by side share one lattice. The box may take in points outside
  // the shape; ShapeContains drops them.
  const int64_t x0 = CellOf(worldLower.x, stride), x1 = CellOf(worldUpper.x, stride) + 1;
  const int64_t y0 = CellOf(worldLower.y, stride), y1 = CellOf(worldUpper.y, stride) + 1;
  if ((x1 - x0 + 1) * (y1 - y0 + 1) > kGroupGridCap) {
    RunnerConsole.Output("Physics: a particle group's shape is too large for its particle size\n");
    return -1;
  }
  const int32_t slot = TakeSlot();
  const int32_t first = Count();
  for (int64_t gy = y0; gy <= y1; ++gy)
    for (int64_t gx = x0; gx <= x1; ++gx) {
      // At radius 1 the stride is 2, so an unturned circle of radius 2 at the origin takes (0, 0),
      // (2, 0), (-2, 0), (0, 2) and (0, -2): five particles. (2, 2) lies outside.
      const b2Vec2 at(float(double(gx) * stride), float(double(gy) * stride));
      if (!ShapeContains(shape, &polygon, b2MulT(xf, at))) continue;
      const b2Vec2 arm = at - d.position;
      // The spin is about the definition's position, which need not be the centre of the particles
      // made.
      const b2Vec2 velocity = d.linearVelocity + b2Cross(d.angularVelocity, arm);
      const int32_t i = CreateParticle(d.flags, at, velocity, d.colour, d.category);
      // The system is full. This leaves only the current row, but later rows fail in the same way,
      // and the group keeps the particles that fitted.
      if (i < 0) break;
      particles_[size_t(i)].group = slot;
    }
  const int32_t count = Count() - first;
  if (count == 0) {
    slots_[size_t(slot)].reset();
    return -1;
  }
  // New particles go on the end of the list, so those just made already form the contiguous block
  // that a group needs.
  LiquidGroup group;
  group.firstIndex = first;
  group.count = count;
  group.flags = d.groupFlags;
  group.strength = d.strength;
  group.category = d.category;
  group.position = d.position;
  group.angle = d.angle;
  slots_[size_t(slot)] = group;
  return slot;
}

void LiquidSystem::JoinGroups(int32_t a, int32_t b) {
  LiquidGroup* ga = Group(a);
  LiquidGroup* gb = Group(b);
  if (!ga || !gb || a == b) return;
  // Move b's block to just after a's, keeping every other particle's order.
  const auto begin = particles_.begin();
  // Both ranges are read before the rotation, after which the stored first indices no longer hold.
  const int32_t aEnd = ga->firstIndex + ga->count, bFirst = gb->firstIndex, bEnd = gb->firstIndex + gb->count;
  // With a first, the order a, others, b becomes a, b, others; with b first, b, others, a becomes
  // others, a, b. Both keep the order within each block.
  if (bFirst >= aEnd)
    std::rotate(begin + aEnd, begin + bFirst, begin + bEnd);
  else
    std::rotate(begin + bFirst, begin + bEnd, begin + aEnd);
  for (LiquidParticle& p : particles_)
    if (p.group == b) p.group = a;
  // Joining a rigid group makes the whole result rigid. Strength, category, position and angle
  // stay those of a.
  ga->flags |= gb->flags;
  slots_[size_t(b)].reset();
  RecomputeGroupRanges();
}

void LiquidSystem::DestroyGroup(int32_t slot) {
  if (!Group(slot)) return;
  remove_.assign(particles_.size(), 0);
  for (size_t i = 0; i < particles_.size(); ++i)
    if (particles_[i].group == slot) remove_[i] = 1;
  // Emptied here rather than left to RecomputeGroupRanges, which would keep the slot of a group
  // whose destroyAutomatically is false.
  slots_[size_t(slot)].reset();
  Compact(remove_);
}

float LiquidSystem::GroupMass(int32_t slot) const {
  const LiquidGroup* g = Group(slot);
  return g ? float(g->count) * ParticleMass() : 0;
}

b2Vec2 LiquidSystem::GroupCentre(int32_t slot) const {
  const LiquidGroup* g = Group(slot);
  if (!g || g->count == 0) return b2Vec2(0, 0);
  b2Vec2 sum(0, 0);
  for (int32_t i = g->firstIndex; i < g->firstIndex + g->count; ++i) sum += particles_[size_t(i)].position;
  return (1.0f / float(g->count)) * sum;
}

b2Vec2 LiquidSystem::GroupVelocity(int32_t slot) const {
  const LiquidGroup* g = Group(slot);
  if (!g || g->count == 0) return b2Vec2(0, 0);
  b2Vec2 sum(0, 0);
  for (int32_t i = g->firstIndex; i < g->firstIndex + g->count; ++i) sum += particles_[size_t(i)].velocity;
  return (1.0f / float(g->count)) * sum;
}

float LiquidSystem::GroupInertia(int32_t slot) const {
  const LiquidGroup* g = Group(slot);
  if (!g) return 0;
  const b2Vec2 c = GroupCentre(slot);
  float sum = 0;
  for (int32_t i = g->firstIndex; i < g->firstIndex + g->count; ++i)
    sum += (particles_[size_t(i)].position - c).LengthSquared();
  return sum * ParticleMass();
}

// Angular momentum about the moving centre divided by inertia; the particle mass cancels.
// Particles at (1, 0) and (-1, 0) moving at (0, 2) and (0, -2) give 4 / 2 = 2 radians per second.
// A lone particle has no arm and gives 0.
float LiquidSystem::GroupAngularVelocity(int32_t slot) const {
  const LiquidGroup* g = Group(slot);
  if (!g) return 0;
  const b2Vec2 c = GroupCentre(slot), v = GroupVelocity(slot);
  float momentum = 0, inertia = 0;
  for (int32_t i = g->firstIndex; i < g->firstIndex + g->count; ++i) {
    const b2Vec2 arm = particles_[size_t(i)].position - c;
    momentum += b2Cross(arm, particles_[size_t(i)].velocity - v);
    inertia += arm.LengthSquared();
  }
  return inertia > 0 ? momentum / inertia : 0;
}

// --- Step ----------------------------------------------------------------------------------------

void LiquidSystem::AddPairsWith(int32_t i, int32_t j) {
  const b2Vec2 between = particles_[size_t(j)].position - particles_[size_t(i)].position;
  const float diameter = 2 * radius;
  const float l2 = between.LengthSquared();
  if (l2 >= diameter * diameter) return;
  const float length = std::sqrt(l2);
  // Particles at the same spot have no direction between them; a fixed one lets the pressure part
  // them.
  const b2Vec2 normal = length > b2_epsilon ? (1.0f / length) * between : b2Vec2(0, 1);
  // The weight runs from 0 at a full diameter to 1 at the same spot: at radius 1, a distance of
  // 0.5 weighs 0.75.
  pairs_.push_back(Pair{i, j, 1.0f - length / diameter, normal});
}

void LiquidSystem::FindPairs() {
  pairs_.clear();
  const float diameter = 2 * radius;
  const size_t n = particles_.size();
  b2Vec2 lower = particles_[0].position, upper = lower;
  for (const LiquidParticle& p : particles_) lower = b2Min(lower, p.position), upper = b2Max(upper, p.position);
  const int64_t x0 = CellOf(lower.x, diameter), y0 = CellOf(lower.y, diameter);
  const int64_t w = CellOf(upper.x, diameter) - x0 + 1, h = CellOf(upper.y, diameter) - y0 + 1;
  // Limits the grid's memory and clearing time to the particle count: 1000 particles allow 5024
  // cells. Width and height are tested alone first so that their product cannot overflow.
  const int64_t dense = int64_t(4 * n) + 1024;
  if (w <= dense && h <= dense && w * h <= dense) {
    // A dense grid over the liquid's box, its cells filled by counting sort.
    cellStart_.assign(size_t(w * h + 1), 0);
    cellOf_.resize(n);
    order_.resize(n);
    for (size_t i = 0; i < n; ++i) {
      const b2Vec2 p = particles_[i].position;
      const int32_t c = int32_t((CellOf(p.y, diameter) - y0) * w + (CellOf(p.x, diameter) - x0));
      cellOf_[i] = c;
      // Counted one place late, so that the running sum below turns counts into starts: cells
      // holding 2, 0 and 3 particles give 0, 2, 2, 5, and cell c spans cellStart_[c] to
      // cellStart_[c + 1].
      ++cellStart_[size_t(c) + 1];
    }
    for (size_t c = 1; c < cellStart_.size(); ++c) cellStart_[c] += cellStart_[c - 1];
    // A copy to advance as cells fill, since the search still needs the starts unchanged.
    fill_.assign(cellStart_.begin(), cellStart_.end() - 1);
    for (size_t i = 0; i < n; ++i) order_[size_t(fill_[size_t(cellOf_[i])]++)] = int32_t(i);
    for (size_t i = 0; i < n; ++i) {
      // Cells are a diameter wide, so a neighbour closer than that is at most one cell away on
      // each axis. Taking only higher indices gives each pair once, which matters because Step
      // would otherwise apply it twice.
      const int64_t cx = cellOf_[i] % w, cy = cellOf_[i] / w;
      for (int64_t y = std::max<int64_t>(cy - 1, 0); y <= std::min(cy + 1, h - 1); ++y)
        for (int64_t x = std::max<int64_t>(cx - 1, 0); x <= std::min(cx + 1, w - 1); ++x) {
          const size_t c = size_t(y * w + x);
          for (int32_t k = cellStart_[c]; k < cellStart_[c + 1]; ++k)
            if (order_[size_t(k)] > int32_t(i)) AddPairsWith(int32_t(i), order_[size_t(k)]);
        }
    }
    return;
  }
  // Spread thinly over a large box: sorted cell keys, searched per neighbour cell.
  cells_.resize(n);
  for (size_t i = 0; i < n; ++i)
    cells_[i] = {CellKey(CellOf(particles_[i].position.x, diameter), CellOf(particles_[i].position.y, diameter)),
                 int32_t(i)};
  std::sort(cells_.begin(), cells_.end());
  for (size_t i = 0; i < n; ++i) {
    const b2Vec2 p = particles_[i].position;
    const int64_t cx = CellOf(p.x, diameter), cy = CellOf(p.y, diameter);
    for (int64_t dy = -1; dy <= 1; ++dy)
      for (int64_t dx = -1; dx <= 1; ++dx) {
        const uint64_t key = CellKey(cx + dx, cy + dy);
        // Entries sort by key and then index, so starting at i + 1 skips i itself and lower
        // indices, and each pair again appears once.
        auto at = std::lower_bound(cells_.begin(), cells_.end(), std::pair<uint64_t, int32_t>(key, int32_t(i) + 1));
        for (; at != cells_.end() && at->first == key; ++at) AddPairsWith(int32_t(i), at->second);
      }
  }
}

void LiquidSystem::MoveRigidGroups(float dt) {
  for (int32_t slot = 0; slot < SlotCount(); ++slot) {
    LiquidGroup* g = Group(slot);
    if (!g || !(g->flags & kLiquidRigidGroup) || g->count == 0) continue;
    // Centre, velocity and spin are all taken before the loop rewrites the velocities they come
    // from.
    const b2Vec2 c = GroupCentre(slot), v = GroupVelocity(slot);
    const float w = GroupAngularVelocity(slot);
    for (int32_t i = g->firstIndex; i < g->firstIndex + g->count; ++i) {
      LiquidParticle& p = particles_[size_t(i)];
      if (!(p.flags & kLiquidWall)) p.velocity = v + b2Cross(w, p.position - c);
    }
    g->position += dt * v;
    g->angle += dt * w;
  }
}

void LiquidSystem::PushOutOfFixtures(b2World& world) {
  struct Query final : b2QueryCallback {
    std::vector<b2Fixture*>* found;
    bool ReportFixture(b2Fixture* fixture) override {
      found->push_back(fixture);
      // True asks the query for the next fixture. Fixtures are only collected here; bodies are
      // pushed after the query has ended.
      return true;
    }
  };
  std::vector<b2Fixture*> found;
  Query query;
  query.found = &found;
  const float mass = ParticleMass();
  for (LiquidParticle& p : particles_) {
    if (p.flags & kLiquidWall) continue;
    found.clear();
    b2AABB box;
    box.lowerBound = p.position - b2Vec2(radius, radius);
    box.upperBound = p.position + b2Vec2(radius, radius);
    world.QueryAABB(&query, box);
    for (b2Fixture* fixture : found) {
      // Sensors report overlap but are not solid, so the liquid passes through them.
      if (fixture->IsSensor()) continue;
      b2Body* body = fixture->GetBody();
      const b2Shape& shape = *fixture->GetShape();
      for (int32 child = 0; child < shape.GetChildCount(); ++child) {
        float distance;
        b2Vec2 normal;
        if (!SurfaceDistance(shape, child, body->GetTransform(), p.position, &distance, &normal)) continue;
        if (distance >= radius) continue;
        // Leaves the centre one radius off the surface: at radius 1, a distance of 0.25 moves it
        // 0.75, and a depth of 0.5 (distance -0.5) moves it 1.5. Later children and fixtures are
        // tested from the new position.
        p.position += (radius - distance) * normal;
        // Measured against the surface's own motion, so a moving body carries particles with it
        // and one moving away takes no speed from them.
        const b2Vec2 surface = body->GetLinearVelocityFromWorldPoint(p.position);
        const float closing = b2Dot(p.velocity - surface, normal);
        if (closing < 0) {
          p.velocity -= closing * normal;
          // The body gets exactly the momentum the particle lost. With normal (0, -1), a particle
          // falling at (0, 3) onto a still body has closing -3; it stops, and the body receives
          // (0, 3) times the mass and is woken.
          if (body->GetType() == b2_dynamicBody) body->ApplyLinearImpulse(closing * mass * normal, p.position, true);
        }
      }
    }
  }
}

void LiquidSystem::Step(float dt, b2World& world) {
  // Besides skipping useless work, this keeps dt from being zero where it divides below.
  if (particles_.empty() || !(dt > 0)) return;
  // Zombies from the last step go first.
  remove_.assign(particles_.size(), 0);
  bool any = false;
  for (size_t i = 0; i < particles_.size(); ++i)
    if (particles_[i].flags & kLiquidZombie) remove_[i] = 1, any = true;
  if (any) Compact(remove_);

  const b2Vec2 gravity = dt * gravityScale * world.GetGravity();
  for (LiquidParticle& p : particles_)
    if (!(p.flags & kLiquidWall)) p.velocity += gravity;

  // Pairs hold particle indices, so nothing may add, remove or reorder particles from here until
  // the pair loop ends.
  FindPairs();
  // Weights are summed over all the pairs before any pressure is worked out, since each push needs
  // the full crowding of both ends.
  weights_.assign(particles_.size(), 0.0f);
  for (const Pair& pair : pairs_) {
    weights_[size_t(pair.a)] += pair.weight;
    weights_[size_t(pair.b)] += pair.weight;
  }
  const float crossing = 2 * radius / dt;  // the speed that crosses a diameter in one step
  // Capped so that at damping 1 and weight 1 the closing speed is just cancelled; more would make
  // the pair bounce apart.
  const float pairDamping = std::min(damping, 1.0f) * 0.5f;
  for (const Pair& pair : pairs_) {
    LiquidParticle& a = particles_[size_t(pair.a)];
    LiquidParticle& b = particles_[size_t(pair.b)];
    // A wall acts as if infinitely heavy: it takes none of the impulse, and share then gives the
    // free end all of it instead of half.
    const float ia = (a.flags & kLiquidWall) ? 0.0f : 1.0f, ib = (b.flags & kLiquidWall) ? 0.0f : 1.0f;
    if (ia + ib == 0) continue;
    const float share = 1.0f / (ia + ib);
    // Weight 0.6 counts as 0, 3 as 2, and 7 as 4.
    auto crowd = [](float w) { return std::max(0.0f, std::min(w, kMaximumWeight) - kMinimumWeight); };
    // Pressure: crowded ends push apart; a lone close pair still keeps its distance.
    const float pressure =
        kPressureStrength * crossing * (crowd(weights_[size_t(pair.a)]) + crowd(weights_[size_t(pair.b)]) + pair.weight) *
        pair.weight;
    // Damping of the speed at which the pair closes in.
    const float closing = std::min(0.0f, b2Dot(b.velocity - a.velocity, pair.normal));
    // Closing is never positive, so both terms push apart. For a lone free pair with radius 0.1,
    // dt 0.02 and weight 0.5, crossing is 10 and pressure 0.05 * 10 * 0.5 * 0.5 = 0.125; if not
    // closing in, each end gains 0.0625. Velocities change in place, so later pairs see the
    // result.
    const float impulse = (pressure - pairDamping * closing * pair.weight * 2) * share;
    a.velocity -= (ia * impulse) * pair.normal;
    b.velocity += (ib * impulse) * pair.normal;
    if ((a.flags | b.flags) & kLiquidViscous) {
      const b2Vec2 drag = (kViscousStrength * pair.weight * share) * (b.velocity - a.velocity);
      a.velocity += ia * drag;
      b.velocity -= ib * drag;
    }
  }
  // Must follow the pair loop, whose pushes would otherwise bend the group, and precede the move,
  // which uses these velocities.
  MoveRigidGroups(dt);
  for (LiquidParticle& p : particles_)
    if (!(p.flags & kLiquidWall)) p.position += dt * p.velocity;
  PushOutOfFixtures(world);
}

void LiquidSystem::DrawDebug(CPhysicsDebugRender& render) const {
  // Positions and colours are split into separate arrays because the renderer takes each as a
  // packed block; index i is the same particle in both.
  std::vector<b2Vec2> centres(particles_.size());
  std::vector<std::array<uint8_t, 4>> colours(particles_.size());
  for (size_t i = 0; i < particles_.size(); ++i) {
    centres[i] = particles_[i].position;
    std::copy(particles_[i].colour, particles_[i].colour + 4, colours[i].begin());
  }
  render.DrawParticles(centres.data(), radius, reinterpret_cast<const uint8_t(*)[4]>(colours.data()),
                       int32_t(particles_.size()));
}
