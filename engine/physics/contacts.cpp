// The contact stack, its listener and the 32-bit collision filter.
#include "engine/physics/contacts.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "engine/core/console.h"
#include "engine/physics/physics_object.h"
#include "engine/physics/physics_world.h"

namespace {

// Collects touching fixtures into a stack holding one entry per unordered fixture pair, and
// decides which fixtures may collide. The listener passes contacts to its world. Push looks the
// pair up in an open-addressed table, then adds a manifold to the entry found or starts a new one.
// Pop lowers the count and leaves the storage in place for reuse. Nothing is taken out of the
// table one by one: the first Push after the stack is empty raises the generation, which makes the
// old slots count as free.
constexpr size_t kGrowth = 10;

size_t PairHash(const b2Fixture* low, const b2Fixture* high) {
  const uint64_t k = uint64_t(reinterpret_cast<uintptr_t>(low)) * 0x9E3779B97F4A7C15ull ^
                     uint64_t(reinterpret_cast<uintptr_t>(high)) * 0xC2B2AE3D27D4EB4Full;
  // Fixture addresses are aligned, so their low bits agree and stay zero through an odd
  // multiplier; the shift brings higher bits down to where the table mask can see them.
  return size_t(k ^ (k >> 29));
}

// A fixture pair as a key, whichever fixture the library calls A.
std::pair<const b2Fixture*, const b2Fixture*> Ordered(const b2Fixture* a, const b2Fixture* b) {
  // std::less orders unrelated pointers consistently, which a bare < does not promise.
  return std::less<const b2Fixture*>()(a, b) ? std::pair(a, b) : std::pair(b, a);
}

}  // namespace

PhysicsContactStack::PhysicsContactStack() : entries_(kGrowth) {}

int32_t PhysicsContactStack::FindEntry(const b2Fixture* a, const b2Fixture* b) const {
  if (table_.empty()) return -1;
  const auto [low, high] = Ordered(a, b);
  const size_t mask = table_.size() - 1;
  for (size_t i = PairHash(low, high) & mask;; i = (i + 1) & mask) {
    const PairSlot& slot = table_[i];
    // A slot of another generation is free and ends the probe. The loop stops because Push keeps
    // at least half the slots free.
    if (slot.generation != generation_) return -1;
    if (slot.low == low && slot.high == high) return slot.entry;
  }
}

void PhysicsContactStack::NoteEntry(int32_t index) {
  const PhysicsContactEntry& e = entries_[size_t(index)];
  const auto [low, high] = Ordered(e.fixtureA, e.fixtureB);
  const size_t mask = table_.size() - 1;
  size_t i = PairHash(low, high) & mask;
  while (table_[i].generation == generation_) i = (i + 1) & mask;
  table_[i] = PairSlot{low, high, index, generation_};
}

void PhysicsContactStack::RebuildTable(size_t capacity) {
  table_.assign(capacity, PairSlot{});
  generation_ = 1;
  // The newest entry is left out, as Push notes it right after the rebuild; noting it here too
  // would give it two slots.
  for (int32_t i = 0; i + 1 < count_; ++i) NoteEntry(i);
}

void PhysicsContactStack::Push(b2Contact* contact) {
  b2Fixture* a = contact->GetFixtureA();
  b2Fixture* b = contact->GetFixtureB();
  b2WorldManifold world;
  contact->GetWorldManifold(&world);
  const b2Manifold& manifold = *contact->GetManifold();
  // A new update: the pairs of the last one are forgotten at once (all of them, should the
  // generation count come round to 0).
  if (count_ == 0 && ++generation_ == 0) {
    table_.assign(table_.size(), PairSlot{});
    generation_ = 1;
  }
  const int32_t found = FindEntry(a, b);
  // The table still knows entries popped since the update began, so an index at or above the count
  // is stale. The fixtures are compared again because the place may have been reused or cleared.
  if (found >= 0 && found < count_) {
    PhysicsContactEntry& e = entries_[size_t(found)];
    if ((e.fixtureA == a && e.fixtureB == b) || (e.fixtureA == b && e.fixtureB == a)) {
      AddManifold(&e, manifold, world);
      return;
    }
  }
  // Growing can move the entries, so a pointer from Pop or At must not be kept across a Push.
  if (size_t(count_) == entries_.size()) entries_.resize(entries_.size() + kGrowth);
  PhysicsContactEntry& e = entries_[size_t(count_++)];
  e.manifoldCount = 1;
  e.fixtureA = a;
  e.fixtureB = b;
  e.manifolds[0] = manifold;
  e.worldManifolds[0] = world;
  // The table stays at most half full; a rebuild notes every entry before this one.
  if (size_t(count_) * 2 > table_.size()) RebuildTable(std::max<size_t>(64, table_.size() * 2));
  NoteEntry(count_ - 1);
}

void PhysicsContactStack::AddManifold(PhysicsContactEntry* entry, const b2Manifold& manifold,
                                      const b2WorldManifold& world) {
  if (entry->manifoldCount >= kPhysicsManifoldsPerContact) {
    RunnerConsole.Output("WARNING: Too many manifolds in collision\n");
    return;
  }
  entry->manifolds[entry->manifoldCount] = manifold;
  entry->worldManifolds[entry->manifoldCount] = world;
  ++entry->manifoldCount;
}

PhysicsContactEntry* PhysicsContactStack::Pop() {
  if (count_ == 0) return nullptr;
  return &entries_[size_t(--count_)];
}

void PhysicsContactStack::ClearFixture(const b2Fixture* fixture, PhysicsContactEntry* current) {
  auto clear = [fixture](PhysicsContactEntry& e) {
    if (e.fixtureA == fixture) e.fixtureA = nullptr;
    if (e.fixtureB == fixture) e.fixtureB = nullptr;
  };
  for (int32_t i = 0; i < count_; ++i) clear(entries_[size_t(i)]);
  // The popped entry lies beyond the count, where the loop does not reach it.
  if (current) clear(*current);
}

void CRunnerContactListener::BeginContact(b2Contact* contact) {
  // The solver skips sensors, so PostSolve never reports them.
  if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) world_->RecordContact(contact);
}

void CRunnerContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*) { world_->RecordContact(contact); }

bool CRunnerContactFilter::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) {
  const b2Filter& a = fixtureA->GetFilterData();
  const b2Filter& b = fixtureB->GetFilterData();
  if (a.groupIndex == b.groupIndex && a.groupIndex != 0) return a.groupIndex > 0;
  const PhysicsFixtureRecord* ra = PhysicsFixture_Record(fixtureA);
  const PhysicsFixtureRecord* rb = PhysicsFixture_Record(fixtureB);
  if (!ra || !rb) return false;
  // Both directions must agree: with category 1 and mask 2 against category 2 and mask 4, 2 & 2
  // passes but 4 & 1 is 0, so the pair does not collide.
  return (ra->maskBits & rb->categoryBits) != 0 && (rb->maskBits & ra->categoryBits) != 0;
}
