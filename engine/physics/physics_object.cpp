// The body of one instance: its fixtures by key, its movement and the phy_ variables.
#include "engine/physics/physics_object.h"

#include <cmath>

#include "engine/core/console.h"
#include "engine/physics/joints.h"
#include "engine/physics/physics_world.h"
#include "engine/world/instance.h"
#include "engine/world/room.h"

namespace {

// Wraps one library body so that script-level code can move it, push it and read it by variable.
// Setters check that values are finite before handing them to the library, then wake the body.
// Fixtures live in a map by key, and each library fixture's user data points at its record there,
// so a record must outlive its fixture. Angles come in as degrees and are converted here.
// GetVariable and SetVariable convert between metres and room units with the scale of the current
// room's world, while the other methods take metres.
bool Finite(double v) { return std::isfinite(v); }

// The library carries a non-finite value into the body's bounds and asserts there.
bool Refused(bool finite, const char* what) {
  // The result is inverted so that a caller can write "if refused, return"; the message names the
  // quantity, and nothing has changed on the body by then.
  if (finite) return false;
  RunnerConsole.Output("Physics: %s must be a finite number\n", what);
  return true;
}

// The product is worked out in double, and no sign is flipped: a body angle of pi/2 reads as 90,
// although UpdateInstances gives the instance an image angle of -90 for it.
double Degrees(float radians) { return double(radians) * 180.0 / double(kPhysicsPi); }
float Radians(double degrees) { return float(degrees * double(kPhysicsPi) / 180.0); }

}  // namespace

// Sums the signed areas of the triangles fanned out from the first vertex. For the square (0,0),
// (1,0), (1,1), (0,1) the four terms are 0, 0.5, 0.5 and 0, so the area is 1. The same points in
// the opposite order give -1 and false, so the winding matters as well as the size.
bool Physics_ShapeTakesDensity(const b2Shape* shape) {
  // Circles, edges and chains pass without a check, and so does a null shape; only polygons are
  // measured.
  if (!shape || shape->GetType() != b2Shape::e_polygon) return true;
  const auto* polygon = static_cast<const b2PolygonShape*>(shape);
  const int32_t m = polygon->m_count;
  if (m < 3) return false;
  const b2Vec2 s = polygon->m_vertices[0];
  float area = 0;
  for (int32_t i = 0; i < m; ++i) {
    const b2Vec2 e1 = polygon->m_vertices[i] - s;
    // The last vertex pairs with the first, which closes the outline.
    const b2Vec2 e2 = (i + 1 < m ? polygon->m_vertices[i + 1] : polygon->m_vertices[0]) - s;
    area += 0.5f * b2Cross(e1, e2);
  }
  return area > b2_epsilon;
}

// Takes a body already made in the world and becomes responsible for destroying it. The previous
// position starts at the current one, so the phy_ variables for it are meaningful before the first
// update.
CPhysicsObject::CPhysicsObject(CPhysicsWorld* world, b2Body* b, int32_t slot, float ox, float oy)
    : body(b), offsetX(ox), offsetY(oy), categorySlot(slot), world_(world) {
  previousX = body->GetPosition().x;
  previousY = body->GetPosition().y;
}

CPhysicsObject::~CPhysicsObject() {
  // The registered joints go through the registry first (a gear before the joints it holds).
  if (body && world_) PhysicsJoint_DeleteAttached(world_, body);
  // DestroyBody clears this object's fixtures from the recorded contacts, destroys the library
  // body and sets body to null. The records go only after that, because the library's fixtures
  // hold raw pointers to them.
  if (body && world_) world_->DestroyBody(this);
  fixtures.clear();
}

CInstance* CPhysicsObject::Instance() const { return PhysicsBody_Instance(body); }

// The record is allocated first so that its address can go into the definition's user data. Moving
// the unique_ptr into the map leaves the record itself where it is, so that address stays valid
// until the entry is erased.
int32_t CPhysicsObject::AddFixture(const b2FixtureDef& definition, uint32_t categoryBits, uint32_t maskBits) {
  auto record = std::make_unique<PhysicsFixtureRecord>();
  record->categoryBits = categoryBits;
  record->maskBits = maskBits;
  // Keys only count up and are not reused after a removal, so an old key cannot come to mean a
  // newer fixture.
  record->key = nextFixtureKey++;
  b2FixtureDef def = definition;
  // The library's own 16-bit bits pass everything: the contact filter reads the record's.
  def.filter.categoryBits = 0xFFFF;
  def.filter.maskBits = 0xFFFF;
  def.userData.pointer = reinterpret_cast<uintptr_t>(record.get());
  record->fixture = body->CreateFixture(&def);
  // The key is copied out because record is null once it has been moved into the map.
  const int32_t key = record->key;
  fixtures.emplace(key, std::move(record));
  return key;
}

// All the access by key goes through here, and null for an unknown key is what turns those calls
// into no-ops or a 0 result.
PhysicsFixtureRecord* CPhysicsObject::Find(int32_t key) const {
  const auto found = fixtures.find(key);
  return found == fixtures.end() ? nullptr : found->second.get();
}

bool CPhysicsObject::RemoveFixture(int32_t key) {
  PhysicsFixtureRecord* record = Find(key);
  if (!record) return false;
  // The order matters: recorded contacts drop their pointer while the fixture still exists, then
  // the library destroys it, and the record is freed last because the fixture's user data points
  // at it.
  if (world_) world_->ClearFixtureFromContacts(record->fixture);
  body->DestroyFixture(record->fixture);
  fixtures.erase(key);
  return true;
}

void CPhysicsObject::SetFilter(uint32_t categoryBits, uint32_t maskBits) {
  for (auto& [key, record] : fixtures) {
    // Unchanged bits are skipped because Refilter makes the library look at the fixture's contacts
    // again, and RefreshFilters calls this for each body with a category after every new body.
    if (record->categoryBits == categoryBits && record->maskBits == maskBits) continue;
    record->categoryBits = categoryBits;
    record->maskBits = maskBits;
    record->fixture->Refilter();
  }
}

// Teleports the body and keeps its angle. The explicit wake is needed because setting a transform
// does not wake a sleeping body.
void CPhysicsObject::SetPosition(float x, float y) {
  if (Refused(Finite(x) && Finite(y), "a body's position")) return;
  body->SetTransform(b2Vec2(x, y), body->GetAngle());
  body->SetAwake(true);
}

void CPhysicsObject::SetRotation(float degrees) {
  // The check is made on the converted angle, since that is the value the library receives.
  const float angle = Radians(degrees);
  if (Refused(Finite(angle), "a body's rotation")) return;
  body->SetTransform(body->GetPosition(), angle);
  body->SetAwake(true);
}

// A static body cannot hold a velocity, so a non-zero one first turns it kinematic. Zero leaves a
// static body static, and a kinematic body that is later stopped does not turn back.
void CPhysicsObject::SetLinearVelocity(float vx, float vy) {
  if (Refused(Finite(vx) && Finite(vy), "a body's velocity")) return;
  const bool moving = vx * vx + vy * vy > 0;
  if (moving && body->GetType() == b2_staticBody) body->SetType(b2_kinematicBody);
  if (body->GetType() != b2_staticBody) {
    if (moving) body->SetAwake(true);
    body->SetLinearVelocity(b2Vec2(vx, vy));
  }
  body->SetAwake(true);
}

void CPhysicsObject::SetAngularVelocity(float degreesPerSecond) {
  const float w = Radians(degreesPerSecond);
  if (Refused(Finite(w), "a body's angular velocity")) return;
  // Unlike a linear velocity, a spin does not change the body's type, so a static body ignores it.
  if (body->GetType() != b2_staticBody) {
    if (w * w > 0) body->SetAwake(true);
    body->SetAngularVelocity(w);
  }
  body->SetAwake(true);
}

// Point and force are in world space. The type is tested first, so a static or kinematic body
// ignores the call without a console message; the final true wakes a sleeping body.
void CPhysicsObject::ApplyForce(b2Vec2 point, b2Vec2 force) {
  if (body->GetType() != b2_dynamicBody || Refused(point.IsValid() && force.IsValid(), "a force")) return;
  body->ApplyForce(force, point, true);
}

void CPhysicsObject::ApplyImpulse(b2Vec2 point, b2Vec2 impulse) {
  if (body->GetType() != b2_dynamicBody || Refused(point.IsValid() && impulse.IsValid(), "an impulse")) return;
  body->ApplyLinearImpulse(impulse, point, true);
}

// The point is rotated and moved with the body, the force only rotated. For a body at (5,0) turned
// by 90 degrees, the local point (1,0) becomes (5,1) and the local force (1,0) becomes (0,1).
// ApplyForce then makes the checks.
void CPhysicsObject::ApplyLocalForce(b2Vec2 point, b2Vec2 force) {
  ApplyForce(body->GetWorldPoint(point), body->GetWorldVector(force));
}

void CPhysicsObject::ApplyLocalImpulse(b2Vec2 point, b2Vec2 impulse) {
  ApplyImpulse(body->GetWorldPoint(point), body->GetWorldVector(impulse));
}

void CPhysicsObject::ApplyTorque(float torque) {
  if (body->GetType() != b2_dynamicBody || Refused(Finite(torque), "a torque")) return;
  body->ApplyTorque(torque, true);
}

void CPhysicsObject::ApplyAngularImpulse(float impulse) {
  if (body->GetType() != b2_dynamicBody || Refused(Finite(impulse), "an angular impulse")) return;
  body->ApplyAngularImpulse(impulse, true);
}

bool CPhysicsObject::SetMassData(float mass, float centreX, float centreY, float inertia) {
  if (Refused(Finite(mass) && Finite(centreX) && Finite(centreY) && Finite(inertia), "a body's mass")) return false;
  // The library asserts when the inertia about the centre of mass would not be positive.
  const float m = mass > 0 ? mass : 1.0f;
  // The given inertia is about the body origin, and the library subtracts mass x distance squared
  // to move it to the centre. With mass 2 and centre (1,0) that takes off 2, so an inertia of 2 is
  // refused and 3 leaves 1. A mass of 0 or less counts as 1 here.
  if (body->GetType() == b2_dynamicBody && inertia > 0 && !body->IsFixedRotation() &&
      !(inertia - m * (centreX * centreX + centreY * centreY) > 0)) {
    RunnerConsole.Output("Physics: the inertia must exceed mass x the centre's distance squared\n");
    return false;
  }
  b2MassData data;
  data.mass = mass;
  data.center.Set(centreX, centreY);
  data.I = inertia;
  body->SetMassData(&data);
  return true;
}

float CPhysicsObject::GetDensity(int32_t key) const {
  const PhysicsFixtureRecord* r = Find(key);
  return r ? r->fixture->GetDensity() : 0;
}
float CPhysicsObject::GetFriction(int32_t key) const {
  const PhysicsFixtureRecord* r = Find(key);
  return r ? r->fixture->GetFriction() : 0;
}
float CPhysicsObject::GetRestitution(int32_t key) const {
  const PhysicsFixtureRecord* r = Find(key);
  return r ? r->fixture->GetRestitution() : 0;
}

void CPhysicsObject::SetDensity(int32_t key, float density) {
  PhysicsFixtureRecord* r = Find(key);
  if (!r) return;
  // The library asserts on a negative density, or on a positive one for a shape without area.
  if (!(density >= 0) || !Finite(density) || (density > 0 && !Physics_ShapeTakesDensity(r->fixture->GetShape()))) {
    RunnerConsole.Output("Physics: the fixture's shape cannot take that density\n");
    return;
  }
  r->fixture->SetDensity(density);
  // A new density does not reach the body's mass by itself. The reset recomputes mass, centre and
  // inertia from the fixtures, which replaces values given earlier through SetMassData.
  body->ResetMassData();
}
void CPhysicsObject::SetFriction(int32_t key, float friction) {
  if (PhysicsFixtureRecord* r = Find(key)) r->fixture->SetFriction(friction);
}
void CPhysicsObject::SetRestitution(int32_t key, float restitution) {
  if (PhysicsFixtureRecord* r = Find(key)) r->fixture->SetRestitution(restitution);
}

// The phy_ variables ------------------------------------------------------------------------------

bool CPhysicsObject::GetVariable(PhysicsVariable which, int32_t arrayIndex, double* out) const {
  using P = PhysicsVariable;
  // Scale and speed come from the current room, not from the world this body was made in.
  const CPhysicsWorld* world = PhysicsWorld_Current();
  const CRoom* room = Room_GetCurrent();
  const double s = world ? double(world->scale) : 0;
  const double r = room ? double(room->speed) : 0;
  const b2Vec2 position = body->GetPosition();
  const b2Vec2 velocity = body->GetLinearVelocity();
  // This first group needs no scale, so it still answers when the current room has no world.
  switch (which) {
    case P::Rotation: *out = Degrees(body->GetAngle()); return true;
    case P::AngularVelocity: *out = Degrees(body->GetAngularVelocity()); return true;
    case P::AngularDamping: *out = body->GetAngularDamping(); return true;
    case P::LinearDamping: *out = body->GetLinearDamping(); return true;
    case P::Bullet: *out = body->IsBullet() ? 1 : 0; return true;
    case P::FixedRotation: *out = body->IsFixedRotation() ? 1 : 0; return true;
    case P::Active: *out = body->IsEnabled() ? 1 : 0; return true;
    case P::Mass: *out = body->GetMass(); return true;
    // The library's inertia is already about the body origin (centre inertia + m |c|^2).
    case P::Inertia: *out = body->GetInertia(); return true;
    case P::Dynamic: *out = body->GetType() == b2_dynamicBody ? 1 : 0; return true;
    case P::Kinematic: *out = body->GetType() == b2_kinematicBody ? 1 : 0; return true;
    case P::Sleeping: *out = body->IsAwake() ? 0 : 1; return true;
    default: break;
  }
  // The rest are scaled (or read the current contact): they need the room's world.
  if (!world) return false;
  const CInstance* self = Instance();
  switch (which) {
    case P::PositionX: *out = double(position.x) / s; return true;
    case P::PositionY: *out = double(position.y) / s; return true;
    case P::LinearVelocityX: *out = double(velocity.x) / s; return true;
    case P::LinearVelocityY: *out = double(velocity.y) / s; return true;
    // A velocity is per second, a speed per room step. With scale 0.1 and room speed 30, 3 metres
    // a second is a velocity of 30 and a speed of 1.
    case P::SpeedX: *out = double(velocity.x) / s / r; return true;
    case P::SpeedY: *out = double(velocity.y) / s / r; return true;
    case P::Speed: {
      const double sx = double(velocity.x) / s / r, sy = double(velocity.y) / s / r;
      *out = std::sqrt(sx * sx + sy * sy);
      return true;
    }
    case P::CentreOfMassX: *out = double(body->GetWorldCenter().x) / s; return true;
    case P::CentreOfMassY: *out = double(body->GetWorldCenter().y) / s; return true;
    case P::PositionXPrevious: *out = double(previousX) / s; return true;
    case P::PositionYPrevious: *out = double(previousY) / s; return true;
    // The collision variables depend on the contact whose events are running; outside one the
    // count is 0 and the point and normal return false with out untouched.
    case P::CollisionPoints: *out = world->GetCollisionPointCount(self); return true;
    case P::CollisionX:
    case P::CollisionY:
    case P::CollisionNormalX:
    case P::CollisionNormalY: {
      float x = 0, y = 0;
      const bool point = which == P::CollisionX || which == P::CollisionY;
      const bool found = point ? world->GetCollisionPoint(self, arrayIndex, &x, &y)
                               : world->GetCollisionNormal(self, arrayIndex, &x, &y);
      if (!found) return false;
      *out = which == P::CollisionX || which == P::CollisionNormalX ? x : y;
      return true;
    }
    default: return false;
  }
}

// True means the variable is one that can be set, not that the value was taken: a refused value
// prints its message and still returns true. Variables that can only be read, such as Mass or
// Sleeping, end at the last default and return false.
bool CPhysicsObject::SetVariable(PhysicsVariable which, double value) {
  using P = PhysicsVariable;
  const CPhysicsWorld* world = PhysicsWorld_Current();
  const CRoom* room = Room_GetCurrent();
  const double r = room ? double(room->speed) : 0;
  const b2Vec2 position = body->GetPosition();
  const b2Vec2 velocity = body->GetLinearVelocity();
  switch (which) {
    case P::Rotation: SetRotation(float(value)); return true;
    case P::AngularVelocity: SetAngularVelocity(float(value)); return true;
    case P::AngularDamping:
    case P::LinearDamping:
      // A negative damping feeds on itself until the body's values overflow.
      if (!(value >= 0) || !Finite(value)) {
        RunnerConsole.Output("Physics: damping must be 0 or more\n");
        return true;
      }
      if (which == P::AngularDamping) body->SetAngularDamping(float(value));
      else body->SetLinearDamping(float(value));
      return true;
    case P::Bullet: body->SetBullet(value > 0.5); return true;
    // When this changes the flag, the library also stops the spin and recomputes the mass data
    // from the fixtures.
    case P::FixedRotation: body->SetFixedRotation(value > 0.5); return true;
    case P::Active: body->SetEnabled(value > 0.5); return true;
    default: break;
  }
  if (!world) return false;
  const double s = double(world->scale);
  switch (which) {
    // Each axis is set on its own, with the body's present value passed for the other one.
    case P::PositionX: SetPosition(float(value * s), position.y); return true;
    case P::PositionY: SetPosition(position.x, float(value * s)); return true;
    case P::LinearVelocityX: SetLinearVelocity(float(value * s), velocity.y); return true;
    case P::LinearVelocityY: SetLinearVelocity(velocity.x, float(value * s)); return true;
    // The inverse of the read: with scale 0.1 and room speed 30, a speed of 1 becomes 3 metres a
    // second.
    case P::SpeedX: SetLinearVelocity(float(value * s * r), velocity.y); return true;
    case P::SpeedY: SetLinearVelocity(velocity.x, float(value * s * r)); return true;
    default: return false;
  }
}
