// Contacts recorded during a world update, merged by fixture pair, from which the world raises
// the collision events after its sub-steps; the listener that records them (sensors when they
// begin, every other touching contact after each solve) and the filter that decides which
// fixtures collide by the 32 category and mask bits of their records.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

class CPhysicsWorld;

constexpr int32_t kPhysicsManifoldsPerContact = 8;

struct PhysicsContactEntry {
  int32_t manifoldCount = 0;
  b2Fixture* fixtureA = nullptr;  // null once the fixture was removed after recording
  b2Fixture* fixtureB = nullptr;
  b2Manifold manifolds[kPhysicsManifoldsPerContact];
  b2WorldManifold worldManifolds[kPhysicsManifoldsPerContact];
};

class PhysicsContactStack {
 public:
  PhysicsContactStack();
  // Records the contact: into the entry of its fixture pair, else a new entry.
  void Push(b2Contact* contact);
  static void AddManifold(PhysicsContactEntry* entry, const b2Manifold& manifold, const b2WorldManifold& world);
  // The last entry (taken off), or null when empty.
  PhysicsContactEntry* Pop();
  // Entries waiting, and the one popped last (the current contact), let go of the fixture.
  void ClearFixture(const b2Fixture* fixture, PhysicsContactEntry* current);
  int32_t Count() const { return count_; }
  int32_t Capacity() const { return int32_t(entries_.size()); }
  PhysicsContactEntry& At(int32_t i) { return entries_[size_t(i)]; }

 private:
  // The entry of a fixture pair, found through a table of pair keys instead of a scan: a pile
  // of bodies records thousands of contacts an update. The table holds the entries of the
  // current update (those since the stack was last empty).
  int32_t FindEntry(const b2Fixture* a, const b2Fixture* b) const;
  void NoteEntry(int32_t index);
  void RebuildTable(size_t capacity);
  struct PairSlot {
    const b2Fixture* low = nullptr;
    const b2Fixture* high = nullptr;
    int32_t entry = -1;
    uint32_t generation = 0;
  };

  std::vector<PhysicsContactEntry> entries_;
  int32_t count_ = 0;
  std::vector<PairSlot> table_;
  uint32_t generation_ = 1;
};

class CRunnerContactListener final : public b2ContactListener {
 public:
  explicit CRunnerContactListener(CPhysicsWorld* world) : world_(world) {}
  void BeginContact(b2Contact* contact) override;
  void EndContact(b2Contact*) override {}
  void PreSolve(b2Contact*, const b2Manifold*) override {}
  void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

 private:
  CPhysicsWorld* world_;
};

// Group indices first (equal and non-zero: positive collides, negative never), else both masks
// must take the other's category.
class CRunnerContactFilter final : public b2ContactFilter {
 public:
  bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;
};
