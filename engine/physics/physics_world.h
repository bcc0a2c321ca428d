// A room's rigid-body world over the physics library: pixels times the scale are metres, the
// y axis points down as the room's does and a body's angle is -image_angle in radians. Each
// game step turns the room speed into sub-steps, writes the bodies back to their instances and
// raises the collision events of the contacts recorded meanwhile. Binding a fixture gives an
// instance its body; the 32 collision categories come from the objects' collision pairs.
#pragma once

#include <box2d/box2d.h>

#include <array>
#include <cstdint>
#include <memory>

#include "engine/physics/contacts.h"
#include "engine/physics/liquid/liquid_system.h"

class CInstance;
class CPhysicsFixture;
class CPhysicsObject;
class CPhysicsDebugRender;

// Joints the library destroys with their bodies leave the joint registry.
class CPhysicsDestructionListener final : public b2DestructionListener {
 public:
  void SayGoodbye(b2Joint* joint) override;
  void SayGoodbye(b2Fixture*) override {}
};

struct CategorySlot {
  int32_t objectIndex = -1;  // -1: free
  uint32_t categoryBits = 0;
  uint32_t maskBits = 0;
};

// Sub-steps one update makes at most, whatever the update speed asks for.
constexpr int32_t kPhysicsMaxSubSteps = 1000;
constexpr float kPhysicsPi = 3.1415927410125732f;

class CPhysicsWorld {
 public:
  CPhysicsWorld(float scale, int32_t updateSpeed);
  // A world with another's scale, update speed, iterations and gravity; nothing else is copied.
  static std::unique_ptr<CPhysicsWorld> CopyConstruct(const CPhysicsWorld& other);
  ~CPhysicsWorld();
  CPhysicsWorld(const CPhysicsWorld&) = delete;
  CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

  // One game step: the path step of bodies that are not simulated, then (unless paused) the
  // sub-steps, the write-back and the collision events.
  void Update(int32_t roomSpeed, bool pathsPending);
  // Unscaled; any gravity but (0, 0) wakes the sleeping dynamic bodies. A non-finite value is
  // refused (the library would carry it into every body).
  void SetGravity(float x, float y);
  void UpdateInstances();
  // The object's body leaves the world (its fixtures leave the recorded contacts first).
  void DestroyBody(CPhysicsObject* object);
  // Attaches a copy of the fixture's shape to the instance's body (made the first time, with
  // the instance at offset pixels from the body origin); returns the fixture key or -1.
  int32_t BindFixture(CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY);
  // The category slot of an object (assigned on first use, linked to its partners), or -1.
  int32_t GetCollisionCategory(int32_t objectIndex);

  // Contacts and the collision variables of the contact whose events are running.
  void RecordContact(b2Contact* contact) { contacts_.Push(contact); }
  void DispatchCollisionEvents();
  void ClearFixtureFromContacts(const b2Fixture* fixture) { contacts_.ClearFixture(fixture, currentContact_); }
  int32_t GetCollisionPointCount(const CInstance* instance) const;
  bool GetCollisionPoint(const CInstance* instance, int32_t n, float* x, float* y) const;
  bool GetCollisionNormal(const CInstance* instance, int32_t n, float* x, float* y) const;

  // Draws the world through the library's debug drawing with the debug flags (then flags 0).
  void DrawDebug(int32_t flags);

  b2World& World() { return *world_; }
  LiquidSystem& Liquid() { return *liquid_; }
  const LiquidSystem& Liquid() const { return *liquid_; }
  // The particle group being described between group_begin and group_end.
  LiquidGroupDefinition groupDefinition;
  const b2World& World() const { return *world_; }
  PhysicsContactStack& Contacts() { return contacts_; }
  const CategorySlot& Slot(int32_t i) const { return slots_[size_t(i)]; }

  int32_t updateSpeed;
  int32_t iterations = 10;
  float scale;
  bool paused = false;

 private:
  const PhysicsContactEntry* Involving(const CInstance* instance) const;
  const PhysicsContactEntry* ManifoldOf(const CInstance* instance, int32_t n, int32_t* manifold,
                                        int32_t* point) const;
  void RefreshFilters();

  PhysicsContactStack contacts_;
  PhysicsContactEntry* currentContact_ = nullptr;
  std::unique_ptr<b2World> world_;
  std::unique_ptr<CRunnerContactListener> listener_;
  std::unique_ptr<CPhysicsDestructionListener> destruction_;
  std::unique_ptr<CPhysicsDebugRender> debugRender_;
  std::unique_ptr<LiquidSystem> liquid_;
  CRunnerContactFilter filter_;
  std::array<CategorySlot, 32> slots_;
  bool capReported_ = false;
};

// The current room's world (null without a room or a world).
CPhysicsWorld* PhysicsWorld_Current();
