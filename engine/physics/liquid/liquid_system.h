// A physics world's liquid: particles that flow under gravity, push each other apart, drag on
// each other and are pushed out of the world's fixtures, stepped after each of the world's
// sub-steps. Particles are indexed 0 .. count - 1 in the order they were made (a removal closes
// the gap); a group's particles are contiguous. Groups sit in slots that are never removed.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <optional>
#include <vector>

class CPhysicsDebugRender;

// Particle flags (stored as given; these change how a particle moves).
enum : uint32_t {
  kLiquidZombie = 1u << 1,   // removed at the start of the next step
  kLiquidWall = 1u << 2,     // never moves
  kLiquidViscous = 1u << 5,  // drags harder on its neighbours
};
// Group flags.
enum : uint32_t {
  kLiquidSolidGroup = 1u << 0,
  kLiquidRigidGroup = 1u << 1,  // moves as one body
};

// The most particles a system holds when its maximum count is 0 (none set).
constexpr int32_t kLiquidParticleCap = 1 << 20;
// The most vertices a polygon group shape or region takes.
constexpr int32_t kLiquidPolygonPoints = 8;

struct LiquidParticle {
  uint32_t flags = 0;
  b2Vec2 position{0, 0}, velocity{0, 0};
  uint8_t colour[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  int32_t category = 0;
  int32_t group = -1;  // slot of its group, or -1
};

struct LiquidGroup {
  int32_t firstIndex = 0, count = 0;
  uint32_t flags = 0;  // group flags
  float strength = 1;
  int32_t category = 0;
  bool destroyAutomatically = true;
  // Where the group was made (moved along for rigid groups).
  b2Vec2 position{0, 0};
  float angle = 0;
};

// The shape a group is made from: none, a circle, a box or a polygon of up to 8 points.
struct LiquidShape {
  enum Kind { None, Circle, Box, Polygon } kind = None;
  float radius = 0;
  float halfWidth = 0, halfHeight = 0;
  std::vector<b2Vec2> points;
};

struct LiquidGroupDefinition {
  uint32_t flags = 0, groupFlags = 0;
  b2Vec2 position{0, 0};
  float angle = 0;
  b2Vec2 linearVelocity{0, 0};
  float angularVelocity = 0;
  uint8_t colour[4] = {0, 0, 0, 0};
  float strength = 1;
  int32_t category = 0;
  LiquidShape shape;
};

class LiquidSystem {
 public:
  // Settings (lengths in metres).
  int32_t maxCount = 0;  // 0: none (then kLiquidParticleCap)
  float radius = 1, density = 1, damping = 1, gravityScale = 1;

  // Index of the new particle, or -1 when the system is full.
  int32_t CreateParticle(uint32_t flags, b2Vec2 position, b2Vec2 velocity, const uint8_t colour[4], int32_t category);
  void DestroyParticle(int32_t index);
  // Every particle inside the shape (placed by the transform) is removed; the count removed.
  int32_t DestroyInShape(const b2Shape& shape, const b2Transform& transform);

  // Fills the definition's shape on a grid of the diameter; the group's slot, or -1 when the
  // shape holds no particle or is not a shape (polygons of fewer than 3 points).
  int32_t CreateGroup(const LiquidGroupDefinition& definition);
  // b's particles join a (moved next to a's); b's slot empties.
  void JoinGroups(int32_t a, int32_t b);
  void DestroyGroup(int32_t slot);
  LiquidGroup* Group(int32_t slot);
  const LiquidGroup* Group(int32_t slot) const;
  int32_t SlotCount() const { return int32_t(slots_.size()); }

  // The group's mass, rotational inertia (about its centre), centre, velocity and angular
  // velocity, from its particles (0 for an empty or unknown slot).
  float GroupMass(int32_t slot) const;
  float GroupInertia(int32_t slot) const;
  b2Vec2 GroupCentre(int32_t slot) const;
  b2Vec2 GroupVelocity(int32_t slot) const;
  float GroupAngularVelocity(int32_t slot) const;

  // One sub-step of dt seconds in the world (gravity from it, fixtures pushing out).
  void Step(float dt, b2World& world);
  void DrawDebug(CPhysicsDebugRender& render) const;

  int32_t Count() const { return int32_t(particles_.size()); }
  LiquidParticle& Particle(int32_t i) { return particles_[size_t(i)]; }
  const LiquidParticle& Particle(int32_t i) const { return particles_[size_t(i)]; }
  float ParticleMass() const;
  int32_t Capacity() const { return maxCount > 0 ? maxCount : kLiquidParticleCap; }

 private:
  int32_t TakeSlot();
  // Removes the particles marked for removal, keeping the order; groups that empty leave
  // their slots.
  void Compact(std::vector<uint8_t>& remove);
  void RecomputeGroupRanges();
  void FindPairs();
  void AddPairsWith(int32_t i, int32_t j);
  void MoveRigidGroups(float dt);
  void PushOutOfFixtures(b2World& world);

  std::vector<LiquidParticle> particles_;
  std::vector<std::optional<LiquidGroup>> slots_;
  // Scratch of a step, kept so a step allocates nothing once warm.
  struct Pair {
    int32_t a, b;
    float weight;
    b2Vec2 normal;  // from a to b
  };
  std::vector<Pair> pairs_;
  std::vector<std::pair<uint64_t, int32_t>> cells_;
  std::vector<int32_t> cellStart_, cellOf_, order_, fill_;
  std::vector<float> weights_;
  std::vector<uint8_t> remove_;
};

// Slots grow from n to (3n + 3) / 2: 0, 1, 3, 6, 10, 16, ...
inline int32_t LiquidSlotGrowth(int32_t n) { return (3 * n + 3) / 2; }
