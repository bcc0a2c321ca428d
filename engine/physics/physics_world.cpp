// A room's physics world: its update, write-back, bodies, categories and collision events.
#include "engine/physics/physics_world.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/profiler.h"
#include "engine/core/runtime_error.h"
#include "engine/physics/debug_draw.h"
#include "engine/physics/joints.h"
#include "engine/physics/physics_fixture.h"
#include "engine/physics/physics_object.h"
#include "engine/world/event_dispatch.h"
#include "engine/world/instance.h"
#include "engine/world/object.h"
#include "engine/world/room.h"

namespace {

// Steps a room's simulation and keeps instances and bodies in agreement. An update moves path
// followers, notes the old positions, runs the sub-steps, writes the bodies back to their
// instances and only then raises the collision events. Binding a fixture makes a body or extends
// the instance's own, with filter bits taken from category slots built out of the collision pair
// list. Bodies point at their instance through user data, and instances point back through
// physics_object, so both links must change together.
constexpr int32_t kOtherEndOfPath = 8;

CPhysicsObject* ObjectOf(const CInstance* instance) {
  return instance ? static_cast<CPhysicsObject*>(instance->physics_object) : nullptr;
}

// Text beyond 1023 characters is cut off, and a null name prints as nothing. The format must hold
// exactly one %s.
std::string Formatted(const char* format, const char* name) {
  char text[1024];
  std::snprintf(text, sizeof text, format, name ? name : "");
  return text;
}

const char* NameOf(const CInstance* instance) {
  return instance->object && instance->object->name ? instance->object->name : "<undefined>";
}

// Pairs of the collision pair list that name the object (with a member that is not -1).
int32_t PairsNaming(int32_t objectIndex, const CollisionPair* pairs, int32_t count) {
  // A pair of the object with itself counts once, as it does in the partner list of
  // GetCollisionCategory, so the two totals can be compared.
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i)
    if (pairs[i].a != -1 && pairs[i].b != -1 && (pairs[i].a == objectIndex || pairs[i].b == objectIndex)) ++n;
  return n;
}

}  // namespace

// Null when there is no current room or the room has no physics world; callers have to test for
// both with this one check.
CPhysicsWorld* PhysicsWorld_Current() {
  CRoom* room = Room_GetCurrent();
  return room ? static_cast<CPhysicsWorld*>(room->physicsWorldObject) : nullptr;
}

// The library stores plain pointers to the listeners, the filter and the debug drawer, so this
// object has to keep them alive for as long as the library can call them.
CPhysicsWorld::CPhysicsWorld(float worldScale, int32_t speed)
    : updateSpeed(speed), scale(worldScale), world_(std::make_unique<b2World>(b2Vec2(0, 10))) {
  listener_ = std::make_unique<CRunnerContactListener>(this);
  world_->SetContactListener(listener_.get());
  world_->SetContactFilter(&filter_);
  destruction_ = std::make_unique<CPhysicsDestructionListener>();
  world_->SetDestructionListener(destruction_.get());
  debugRender_ = std::make_unique<CPhysicsDebugRender>(this);
  world_->SetDebugDraw(debugRender_.get());
  liquid_ = std::make_unique<LiquidSystem>();
}

// When a body is destroyed the library destroys its remaining joints too. This callback lets the
// registry drop them, so that it keeps no pointer to a freed joint.
void CPhysicsDestructionListener::SayGoodbye(b2Joint* joint) { PhysicsJoint_Forget(joint); }

// Copies the settings only: scale, update speed, iterations and gravity. Bodies, joints and liquid
// are not carried over, so the copy starts empty.
std::unique_ptr<CPhysicsWorld> CPhysicsWorld::CopyConstruct(const CPhysicsWorld& other) {
  auto copy = std::make_unique<CPhysicsWorld>(other.scale, other.updateSpeed);
  copy->iterations = other.iterations;
  copy->world_->SetGravity(other.world_->GetGravity());
  return copy;
}

CPhysicsWorld::~CPhysicsWorld() {
  liquid_.reset();
  // The listener is detached before it is freed, because destroying the bodies below ends contacts
  // and the library would report them to it.
  world_->SetContactListener(nullptr);
  listener_.reset();
  // Every instance with a body here lets go of it, whichever room is current, so that no
  // instance keeps a body of a world that is gone.
  std::vector<CInstance*> holders;
  // Holders are gathered first, since deleting an object destroys its body and would break a walk
  // along the library's list.
  for (b2Body* body = world_->GetBodyList(); body; body = body->GetNext())
    if (CInstance* instance = PhysicsBody_Instance(body); instance && ObjectOf(instance)) holders.push_back(instance);
  for (CInstance* instance : holders) {
    delete ObjectOf(instance);
    instance->physics_object = nullptr;
  }
  PhysicsJoint_DeleteAll(this);
  // The library world goes after the bodies and joints that refer to it, and before the debug
  // drawer it points to.
  world_.reset();
  debugRender_.reset();
}

void CPhysicsWorld::SetGravity(float x, float y) {
  if (!std::isfinite(x) || !std::isfinite(y)) {
    RunnerConsole.Output("Physics: the gravity must be finite numbers\n");
    return;
  }
  world_->SetGravity(b2Vec2(x, y));
  // The library does not simulate sleeping bodies, so a new pull would leave them hanging until
  // something touched them. Zero gravity pulls on nothing and needs no wake.
  if (x == 0 && y == 0) return;
  for (b2Body* body = world_->GetBodyList(); body; body = body->GetNext())
    if (body->GetType() == b2_dynamicBody && !body->IsAwake()) body->SetAwake(true);
}

void CPhysicsWorld::DestroyBody(CPhysicsObject* object) {
  if (!object || !object->body) return;
  // Recorded contacts may still be waiting for their events. Clearing the fixtures makes
  // DispatchCollisionEvents skip those entries instead of following freed pointers.
  for (b2Fixture* f = object->body->GetFixtureList(); f; f = f->GetNext()) ClearFixtureFromContacts(f);
  world_->DestroyBody(object->body);
  object->body = nullptr;
}

// Update -------------------------------------------------------------------------------------------

void CPhysicsWorld::Update(int32_t roomSpeed, bool pathsPending) {
  const ProfileScope section(kProfileEngine, kProfPhysicsWorldUpdate);
  // The room speed is a divisor below, and a stopped room has no step to simulate.
  if (roomSpeed <= 0) return;
  // Paths come before the pause test, so path followers keep moving while the simulation is
  // paused.
  if (pathsPending) {
    if (CRoom* room = Room_GetCurrent()) {
      CInstance* next = nullptr;
      for (CInstance* i = room->active.first; i; i = next) {
        // The next instance is taken before the end-of-path event runs, as that event can change
        // the list.
        next = i->next_instance;
        if (i->path_index < 0 || i->Marked()) continue;
        CPhysicsObject* object = ObjectOf(i);
        // Only static and kinematic bodies are placed by the path; a dynamic one is left to the
        // simulation.
        const bool follows = object && object->body && object->body->GetType() != b2_dynamicBody;
        if (i->AdvancePath()) Perform_Event_Self(i, i, kEventOther, kOtherEndOfPath);
        // The event may have deleted or replaced the body. Comparing the pointers first means that
        // object is read only if the instance still holds it.
        if (follows && ObjectOf(i) == object && object->body)
          object->SetPosition(float(double(i->x) * scale), float(double(i->y) * scale));
      }
    }
  }
  if (paused) return;
  // Recorded once before the sub-steps, so the previous position is that of the last update, not
  // of the last sub-step.
  for (b2Body* body = world_->GetBodyList(); body; body = body->GetNext()) {
    CPhysicsObject* object = ObjectOf(PhysicsBody_Instance(body));
    if (!object) continue;
    object->previousX = body->GetPosition().x;
    object->previousY = body->GetPosition().y;
  }
  // The number of sub-steps in one room step, which may be a fraction. Update speed 60 in a room
  // at 30 gives 2, and in a room at 40 it gives 1.5.
  float n = float(updateSpeed) / float(roomSpeed);
  const float dt = 1.0f / float(updateSpeed);
  int32_t steps = 0;
  while (n > 0) {
    if (steps == kPhysicsMaxSubSteps) {
      // A huge update speed would hold the game in this loop (and n - 1 stops changing n).
      if (!capReported_)
        RunnerConsole.Output("Physics: an update makes at most %d sub-steps; the update speed %d asks for more\n",
                             int(kPhysicsMaxSubSteps), int(updateSpeed));
      capReported_ = true;
      break;
    }
    // Whole sub-steps use dt and the last one takes the remainder. For n = 1.5 and dt = 1/60 the
    // steps are 1/60 and 1/120, together the 1/40 second of the room step.
    const float stepTime = n > 1 ? dt : n * dt;
    world_->Step(stepTime, iterations, iterations);
    liquid_->Step(stepTime, *world_);
    n -= 1;
    ++steps;
  }
  world_->ClearForces();
  // Positions are written back before the events, so that collision code sees the instances where
  // the simulation left them.
  UpdateInstances();
  DispatchCollisionEvents();
}

// Undoes the placing done in BindFixture: the offset is turned with the body and added to its
// scaled position. With scale 0.1, a body at x 5 with angle 0 and offset 3 puts the instance at
// 53.
void CPhysicsWorld::UpdateInstances() {
  const float inverse = 1.0f / scale;
  for (b2Body* body = world_->GetBodyList(); body; body = body->GetNext()) {
    CInstance* instance = PhysicsBody_Instance(body);
    if (!instance) continue;
    const CPhysicsObject* object = ObjectOf(instance);
    const float a = body->GetAngle();
    float ox = 0, oy = 0;
    if (object && (object->offsetX != 0 || object->offsetY != 0)) {
      const float c = std::cos(a), s = std::sin(a);
      ox = object->offsetX * c - object->offsetY * s;
      oy = object->offsetX * s + object->offsetY * c;
    }
    const b2Vec2 p = body->GetPosition();
    instance->x = p.x * inverse + ox;
    instance->y = p.y * inverse + oy;
    // Image angles turn the opposite way to body angles, hence the minus sign here and in
    // BindFixture.
    instance->SetImageAngle(-a * 180.0f / kPhysicsPi);
    instance->bbox_dirty = true;
  }
}

// Binding ------------------------------------------------------------------------------------------

int32_t CPhysicsWorld::GetCollisionCategory(int32_t objectIndex) {
  // Finds or claims the category slot for an object, or returns -1 when it is in no collision
  // pair. Slots can be shared with a parent to save bits.
  int32_t count = 0;
  const CollisionPair* pairs = CollisionPairs_Get(&count);
  std::vector<int32_t> partners;
  for (int32_t i = 0; i < count; ++i) {
    if (pairs[i].a == -1 || pairs[i].b == -1) continue;
    if (pairs[i].a == objectIndex) partners.push_back(pairs[i].b);
    else if (pairs[i].b == objectIndex) partners.push_back(pairs[i].a);
  }
  if (partners.empty()) return -1;
  // The owner: up the parents while each takes part in as many pairs as the object has
  // partners (a loop in the chain ends the walk).
  int32_t owner = objectIndex;
  // Bounded by the number of objects, so a cycle of parents cannot loop for ever.
  for (int32_t guard = Object_Count(); guard > 0; --guard) {
    const CObject* o = Object_Lookup(owner);
    if (!o || !Object_Exists(o->parentIndex)) break;
    // A child in two pairs moves up to a parent that is also in two, and both then use one slot.
    // Only the number of pairs is compared, not the partners themselves.
    if (PairsNaming(o->parentIndex, pairs, count) != int32_t(partners.size())) break;
    owner = o->parentIndex;
  }
  int32_t slot = -1;
  for (int32_t i = 0; i < int32_t(slots_.size()) && slot < 0; ++i)
    if (slots_[size_t(i)].objectIndex == owner) slot = i;
  // Runs only when the owner has no slot yet. The free slot's index gives its bit: slot 3 gets
  // category 8, with an empty mask to be filled below.
  for (int32_t i = 0; i < int32_t(slots_.size()) && slot < 0; ++i) {
    if (slots_[size_t(i)].objectIndex != -1) continue;
    slot = i;
    slots_[size_t(i)] = CategorySlot{owner, 1u << i, 0};
  }
  if (slot < 0) {
    ReportError(Formatted("Unable to assign a collision category for object %s.\nConsider using parenting to reduce "
                          "collision overheads where possible.",
                          Object_GetName(owner))
                    .c_str(),
                false);
    return -1;
  }
  // The mask is linked both ways: if this slot has bit 1 and the partner's has bit 4, this mask
  // gains 4 and the partner's gains 1. A partner without a slot is skipped, and the link can be
  // made by a later call for that partner.
  CategorySlot& own = slots_[size_t(slot)];
  for (int32_t p : partners)
    for (CategorySlot& q : slots_)
      if (q.objectIndex == p) {
        own.maskBits |= q.categoryBits;
        q.maskBits |= own.categoryBits;
      }
  return slot;
}

// Fixture records hold copies of the bits. Claiming a slot can widen the masks of older slots, so
// the bodies using them need the new values.
void CPhysicsWorld::RefreshFilters() {
  for (b2Body* body = world_->GetBodyList(); body; body = body->GetNext()) {
    CPhysicsObject* object = ObjectOf(PhysicsBody_Instance(body));
    // A body with no category keeps its zero bits.
    if (!object || object->body != body || object->categorySlot < 0) continue;
    const CategorySlot& slot = slots_[size_t(object->categorySlot)];
    object->SetFilter(slot.categoryBits, slot.maskBits);
  }
}

int32_t CPhysicsWorld::BindFixture(CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY) {
  const char* why = nullptr;
  // Null means the shape cannot be used; why tells the reason, and stays null when no shape data
  // was given at all.
  const b2Shape* shape = fixture->PreparedShape(&why);
  if (!shape) {
    if (!why) {
      ShowError(Formatted("No fixture shape data present for %s\n", NameOf(instance)).c_str(), true);
    } else if (std::string(why) == "polygon") {
      // Fewer than 3 points, or points the library could not wrap into a hull with an area.
      ReportError(Formatted("Too few vertices in polygon shape fixture for %s", NameOf(instance)).c_str(), true);
    } else {
      ReportError(Formatted("Too few vertices in chain shape fixture for %s", NameOf(instance)).c_str(), false);
    }
    return -1;
  }
  // Works on a copy, so the shared fixture is unchanged and can be bound to many instances.
  b2FixtureDef definition = fixture->definition;
  definition.shape = shape;
  const int32_t c = GetCollisionCategory(instance->object_index);
  const uint32_t categoryBits = c >= 0 ? slots_[size_t(c)].categoryBits : 0;
  const uint32_t maskBits = c >= 0 ? slots_[size_t(c)].maskBits : 0;

  CPhysicsObject* held = ObjectOf(instance);
  // A further fixture joins the body the instance already has in this world. The offset, damping
  // and body type of the new fixture are then not used.
  if (held && held->body && held->World() == this) return held->AddFixture(definition, categoryBits, maskBits);

  const float a = -instance->image_angle * kPhysicsPi / 180.0f;
  const float rx = offsetX * std::cos(a) - offsetY * std::sin(a);
  const float ry = offsetX * std::sin(a) + offsetY * std::cos(a);
  b2BodyDef body;
  // Density decides first: a fixture with mass makes a dynamic body even when it is marked
  // kinematic.
  body.type = definition.density > 0 ? b2_dynamicBody : fixture->kinematic ? b2_kinematicBody : b2_staticBody;
  body.angle = a;
  // The offset is turned by the body's angle and taken off before scaling. An instance at x 100
  // with offset 8, angle 0 and scale 0.1 gives a body at 9.2, which UpdateInstances turns back
  // into 100.
  body.position.Set((instance->x - rx) * scale, (instance->y - ry) * scale);
  // The library asserts on a body definition that is not finite.
  if (!body.position.IsValid() || !std::isfinite(a)) {
    RunnerConsole.Output("Physics: %s has no finite position or angle for a body\n", NameOf(instance));
    return -1;
  }
  body.linearDamping = fixture->linearDamping;
  body.angularDamping = fixture->angularDamping;
  body.allowSleep = true;
  body.awake = fixture->awake;
  body.fixedRotation = false;
  body.bullet = false;
  body.enabled = true;
  body.gravityScale = 1;
  body.userData.pointer = reinterpret_cast<uintptr_t>(instance);
  b2Body* made = world_->CreateBody(&body);
  auto* object = new CPhysicsObject(this, made, c, offsetX, offsetY);
  delete held;  // a body left in another world
  // Must be set before RefreshFilters, which reaches each body's object through this pointer.
  instance->physics_object = object;
  const int32_t key = object->AddFixture(definition, categoryBits, maskBits);
  RefreshFilters();
  return key;
}

// Collision events -----------------------------------------------------------------------------

void CPhysicsWorld::DispatchCollisionEvents() {
  // Takes the recorded contacts until none are left and raises the collision event on both
  // instances of each.
  while (PhysicsContactEntry* entry = contacts_.Pop()) {
    // A fixture removed since the contact was recorded, perhaps by an earlier event, has been
    // cleared to null.
    if (!entry->fixtureA || !entry->fixtureB) continue;
    CInstance* a = PhysicsBody_Instance(entry->fixtureA->GetBody());
    CInstance* b = PhysicsBody_Instance(entry->fixtureB->GetBody());
    if (!a || !b) continue;
    // An instance destroyed by an earlier entry's events raises no more.
    if (a->Marked() || b->Marked()) continue;
    // Set only while the two events run; the phy_ collision variables read their data from it.
    currentContact_ = entry;
    // Both indexes are read before the first event, so a change made by that event does not alter
    // which event the other instance gets.
    const int32_t aObject = a->object_index, bObject = b->object_index;
    Perform_Event_Self(a, b, kEventCollision, bObject);
    Perform_Event_Self(b, a, kEventCollision, aObject);
    currentContact_ = nullptr;
  }
}

// Gives the current contact only to an instance taking part in it, so that other instances touched
// by the event's code see no collision. The fixtures are tested for null because the event itself
// may remove one.
const PhysicsContactEntry* CPhysicsWorld::Involving(const CInstance* instance) const {
  const PhysicsContactEntry* e = currentContact_;
  if (!e || !instance) return nullptr;
  const bool inA = e->fixtureA && PhysicsBody_Instance(e->fixtureA->GetBody()) == instance;
  const bool inB = e->fixtureB && PhysicsBody_Instance(e->fixtureB->GetBody()) == instance;
  return inA || inB ? e : nullptr;
}

int32_t CPhysicsWorld::GetCollisionPointCount(const CInstance* instance) const {
  const PhysicsContactEntry* e = Involving(instance);
  if (!e) return 0;
  int32_t total = 0;
  for (int32_t i = 0; i < e->manifoldCount; ++i) total += e->manifolds[i].pointCount;
  return total;
}

// Turns a running point number into a manifold and a point within it. With manifolds of 2 and 1
// points, n = 2 skips the first two and gives manifold 1, point 0; n = 3 is past the end and
// returns null with the outputs unset.
const PhysicsContactEntry* CPhysicsWorld::ManifoldOf(const CInstance* instance, int32_t n, int32_t* manifold,
                                                     int32_t* point) const {
  const PhysicsContactEntry* e = Involving(instance);
  if (!e || n < 0) return nullptr;
  int32_t before = 0;
  for (int32_t i = 0; i < e->manifoldCount; ++i) {
    const int32_t count = e->manifolds[i].pointCount;
    if (n < before + count) {
      *manifold = i;
      *point = n - before;
      return e;
    }
    before += count;
  }
  return nullptr;
}

// The stored point is in metres and is divided by the scale to give room coordinates.
bool CPhysicsWorld::GetCollisionPoint(const CInstance* instance, int32_t n, float* x, float* y) const {
  int32_t m = 0, p = 0;
  const PhysicsContactEntry* e = ManifoldOf(instance, n, &m, &p);
  if (!e) return false;
  *x = e->worldManifolds[m].points[p].x * (1.0f / scale);
  *y = e->worldManifolds[m].points[p].y * (1.0f / scale);
  return true;
}

// A direction has no length to convert, so it is not scaled. The index still counts points, so
// each point of a manifold gives the same normal, and both instances read it with the same sign.
bool CPhysicsWorld::GetCollisionNormal(const CInstance* instance, int32_t n, float* x, float* y) const {
  int32_t m = 0, p = 0;
  const PhysicsContactEntry* e = ManifoldOf(instance, n, &m, &p);
  if (!e) return false;
  *x = e->worldManifolds[m].normal.x;
  *y = e->worldManifolds[m].normal.y;
  return true;
}
