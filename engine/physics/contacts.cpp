// The contact stack, its listener and the 32-bit collision filter.
#include "engine/physics/contacts.h"

#include "engine/core/console.h"
#include "engine/physics/physics_object.h"
#include "engine/physics/physics_world.h"

namespace {
constexpr size_t kGrowth = 10;
}

PhysicsContactStack::PhysicsContactStack() : entries_(kGrowth) {}

void PhysicsContactStack::Push(b2Contact* contact) {
  b2Fixture* a = contact->GetFixtureA();
  b2Fixture* b = contact->GetFixtureB();
  b2WorldManifold world;
  contact->GetWorldManifold(&world);
  const b2Manifold& manifold = *contact->GetManifold();
  for (int32_t i = 0; i < count_; ++i) {
    PhysicsContactEntry& e = entries_[size_t(i)];
    if ((e.fixtureA == a && e.fixtureB == b) || (e.fixtureA == b && e.fixtureB == a)) {
      AddManifold(&e, manifold, world);
      return;
    }
  }
  if (size_t(count_) == entries_.size()) entries_.resize(entries_.size() + kGrowth);
  PhysicsContactEntry& e = entries_[size_t(count_++)];
  e.manifoldCount = 1;
  e.fixtureA = a;
  e.fixtureB = b;
  e.manifolds[0] = manifold;
  e.worldManifolds[0] = world;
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
  if (current) clear(*current);
}

void CRunnerContactListener::BeginContact(b2Contact* contact) {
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
  return (ra->maskBits & rb->categoryBits) != 0 && (rb->maskBits & ra->categoryBits) != 0;
}
