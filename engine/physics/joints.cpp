// The joint registry, the joint kinds' properties and the joint built-ins.
#include "engine/physics/joints.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/function_table.h"
#include "engine/physics/physics_arguments.h"
#include "engine/physics/physics_object.h"
#include "engine/physics/physics_world.h"
#include "engine/world/instance.h"
#include "engine/world/object.h"
#include "engine/world/room.h"

namespace {

using namespace physics_args;

// Keeps a numbered record beside each library joint it makes, and lets scripts create, read,
// change and delete joints through those numbers. A creator finds two bodies, checks its arguments
// before the library can assert on them, fills a definition in metres and registers the joint
// through PhysicsJoint_New. GetValue and SetValue use the recorded kind to choose the library type
// behind a property code. Springs are kept in the record as frequency and damping ratio, and
// ApplySpring turns them into the library's stiffness and damping. Deletion takes gears before the
// joints they are built on.
constexpr float kDegreesToRadians = kPhysicsPi / 180.0f;
constexpr float kRadiansToDegrees = 180.0f / kPhysicsPi;

// Owns the records of all worlds together. Each record is held by pointer, so its address stays
// fixed while the map changes, which the joint's user data relies on.
struct Registry {
  // Ordered by id, so that the walks below meet joints in the order they were made.
  std::map<int32_t, std::unique_ptr<CPhysicsJoint>> joints;
  // Counts up from 1 and is not wound back when joints are deleted or the registry is cleared, so
  // an old id finds nothing instead of a newer joint.
  int32_t nextId = 1;
};
Registry& Joints() {
  static Registry registry;
  return registry;
}

// The scale of the current room's world, or the joint's own when the room has none.
float ScaleFor(const CPhysicsJoint& j) {
  // The current room's world wins even for a joint of another world, so lengths come out in the
  // pixels of the room being run.
  const CPhysicsWorld* current = PhysicsWorld_Current();
  return current ? current->scale : j.world->scale;
}

bool IsMotorKind(JointKind k) { return k == JointKind::Revolute || k == JointKind::Prismatic || k == JointKind::Wheel; }
// A rope is left out although the library holds it as a distance joint: it has a length limit but
// no spring.
bool HasSpring(JointKind k) { return k == JointKind::Distance || k == JointKind::Wheel || k == JointKind::Weld; }

// A sleeping body is not simulated, so a motor change would show no effect until something else
// woke it.
void WakeBodies(b2Joint* joint) {
  joint->GetBodyA()->SetAwake(true);
  joint->GetBodyB()->SetAwake(true);
}

// Gears built on the joint (they hold it and must go first).
std::vector<int32_t> GearsOn(const b2Joint* joint) {
  // Ids are gathered instead of deleting on the spot, because deletion changes the map being
  // walked.
  std::vector<int32_t> gears;
  for (const auto& [id, record] : Joints().joints) {
    if (record->kind != JointKind::Gear) continue;
    // The cast rests on the kind test above, so a record's kind must match the definition its
    // joint was made from.
    auto* gear = static_cast<b2GearJoint*>(record->joint);
    if (gear->GetJoint1() == joint || gear->GetJoint2() == joint) gears.push_back(id);
  }
  return gears;
}

}  // namespace

// --- Registry ------------------------------------------------------------------------------------

CPhysicsJoint* PhysicsJoint_New(CPhysicsWorld* world, const b2JointDef& definition, JointKind kind) {
  Registry& r = Joints();
  auto record = std::make_unique<CPhysicsJoint>();
  record->world = world;
  record->kind = kind;
  record->id = r.nextId++;
  // The library does not create joints during a step, so this must not be reached from a contact
  // callback.
  record->joint = world->World().CreateJoint(&definition);
  // The link back to the record stays valid after the move into the map, since only the owning
  // pointer moves.
  record->joint->GetUserData().pointer = reinterpret_cast<uintptr_t>(record.get());
  CPhysicsJoint* made = record.get();
  r.joints.emplace(made->id, std::move(record));
  return made;
}

CPhysicsJoint* PhysicsJoint_Find(int32_t id) {
  const auto found = Joints().joints.find(id);
  return found == Joints().joints.end() ? nullptr : found->second.get();
}

// Walks the registry, so the cost grows with the number of joints. A null joint, or one made
// outside the registry, gives null.
CPhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint) {
  if (!joint) return nullptr;
  for (const auto& [id, record] : Joints().joints)
    if (record->joint == joint) return record.get();
  return nullptr;
}

// Returns false for an unknown id, which lets callers pass ids that an earlier deletion has
// already taken along. The given world serves only when the record names none.
bool PhysicsJoint_Delete(CPhysicsWorld* world, int32_t id) {
  Registry& r = Joints();
  const auto found = r.joints.find(id);
  if (found == r.joints.end()) return false;
  // A gear keeps pointers to its two joints: it goes before either of them.
  for (int32_t gear : GearsOn(found->second->joint)) PhysicsJoint_Delete(world, gear);
  // The record leaves the registry first but lives until the function returns, because its joint
  // pointer is still needed to destroy the library joint.
  std::unique_ptr<CPhysicsJoint> record = std::move(r.joints.at(id));
  r.joints.erase(id);
  // Destroyed in the world that made it: a library joint lives in exactly one world.
  CPhysicsWorld* owner = record->world ? record->world : world;
  // Cleared before the destruction, so that nothing can reach the record through the joint from
  // here on.
  record->joint->GetUserData().pointer = 0;
  owner->World().DestroyJoint(record->joint);
  return true;
}

void PhysicsJoint_DeleteAttached(CPhysicsWorld* world, b2Body* body) {
  // Destroying a joint unlinks its edge from the list being walked, hence two passes. A gear on
  // the list may already have gone with one of its joints by its turn; deleting it again just
  // returns false.
  std::vector<int32_t> ids;
  for (b2JointEdge* e = body->GetJointList(); e; e = e->next)
    if (const CPhysicsJoint* record = PhysicsJoint_FindByJoint(e->joint)) ids.push_back(record->id);
  for (int32_t id : ids) PhysicsJoint_Delete(world, id);
}

void PhysicsJoint_DeleteAll(CPhysicsWorld* world) {
  // Only this world's joints are taken. With joints 1 and 2 and a gear 3 built on them, the order
  // is 3, 2, 1.
  std::vector<int32_t> ids;
  for (const auto& [id, record] : Joints().joints)
    if (record->world == world) ids.push_back(id);
  // Gears were made after their joints, so the highest ids go first.
  for (auto id = ids.rbegin(); id != ids.rend(); ++id) PhysicsJoint_Delete(world, *id);
}

void PhysicsJoint_Forget(b2Joint* joint) {
  // Drops the record but leaves the library joint as it is, unlike PhysicsJoint_Delete. A joint
  // without a record is ignored.
  if (const CPhysicsJoint* record = PhysicsJoint_FindByJoint(joint)) Joints().joints.erase(record->id);
}

// Frees the records of every world without destroying their library joints.
void PhysicsJointHash_Clear() { Joints().joints.clear(); }
int32_t PhysicsJoint_Count() { return int32_t(Joints().joints.size()); }
int32_t PhysicsJoint_NextId() { return Joints().nextId; }

// --- Properties ----------------------------------------------------------------------------------

float CPhysicsJoint::InverseStep() const {
  // A world stepped at no speed has no time step: its reactions read 0, not infinity.
  return world && world->updateSpeed > 0 ? 1.0f / float(world->updateSpeed) : 0.0f;
}

// Works out stiffness and damping from the stored frequency and ratio and the two bodies' masses
// as they are now. It must run again after either number changes; a later change of mass is not
// picked up by itself. Kinds without a spring are left untouched.
void CPhysicsJoint::ApplySpring() {
  float stiffness = 0, damping = 0;
  b2Body* a = joint->GetBodyA();
  b2Body* b = joint->GetBodyB();
  switch (kind) {
    case JointKind::Distance: {
      auto* d = static_cast<b2DistanceJoint*>(joint);
      // Two bodies of mass 2 act as a mass of 1; at frequency 1 and ratio 0.5 the angular rate is
      // 6.28, which gives a stiffness of about 39.5 and a damping of about 6.28.
      b2LinearStiffness(stiffness, damping, frequency, dampingRatio, a, b);
      d->SetStiffness(stiffness);
      d->SetDamping(damping);
      // A spring pulls both ways round its rest length; without one the length is held.
      if (frequency > 0 && stiffness > 0) {
        d->SetMinLength(0);
        d->SetMaxLength(b2_maxFloat);
      } else {
        d->SetMinLength(d->GetLength());
        d->SetMaxLength(d->GetLength());
      }
      break;
    }
    case JointKind::Wheel:
      b2LinearStiffness(stiffness, damping, frequency, dampingRatio, a, b);
      static_cast<b2WheelJoint*>(joint)->SetStiffness(stiffness);
      static_cast<b2WheelJoint*>(joint)->SetDamping(damping);
      break;
    case JointKind::Weld:
      // A weld springs in rotation only, so this uses the bodies' rotational inertias instead of
      // their masses.
      b2AngularStiffness(stiffness, damping, frequency, dampingRatio, a, b);
      static_cast<b2WeldJoint*>(joint)->SetStiffness(stiffness);
      static_cast<b2WeldJoint*>(joint)->SetDamping(damping);
      break;
    default:
      break;
  }
}

void CPhysicsJoint::EnableMotor(bool on) {
  // Other kinds are ignored without a report, and their bodies are not woken.
  if (!IsMotorKind(kind)) return;
  WakeBodies(joint);
  if (kind == JointKind::Revolute) static_cast<b2RevoluteJoint*>(joint)->EnableMotor(on);
  if (kind == JointKind::Prismatic) static_cast<b2PrismaticJoint*>(joint)->EnableMotor(on);
  if (kind == JointKind::Wheel) static_cast<b2WheelJoint*>(joint)->EnableMotor(on);
}

float CPhysicsJoint::GetValue(int32_t code) const {
  const float s = ScaleFor(*this);
  // The library keeps impulses; multiplying by the inverse step turns them into the forces and
  // torques of codes 4, 5, 6, 9 and 13.
  const float step = InverseStep();
  // At most one of these typed pointers is set, by kind. A code that does not apply to the joint
  // therefore falls through its tests and reads 0.
  auto* revolute = kind == JointKind::Revolute ? static_cast<b2RevoluteJoint*>(joint) : nullptr;
  auto* prismatic = kind == JointKind::Prismatic ? static_cast<b2PrismaticJoint*>(joint) : nullptr;
  auto* wheel = kind == JointKind::Wheel ? static_cast<b2WheelJoint*>(joint) : nullptr;
  auto* distance = kind == JointKind::Distance || kind == JointKind::Rope ? static_cast<b2DistanceJoint*>(joint) : nullptr;
  auto* pulley = kind == JointKind::Pulley ? static_cast<b2PulleyJoint*>(joint) : nullptr;
  auto* friction = kind == JointKind::Friction ? static_cast<b2FrictionJoint*>(joint) : nullptr;
  switch (code) {
    // Anchors come in metres and go out in pixels: 3.2 metres at a scale of 0.1 reads 32.
    case 0: return joint->GetAnchorA().x / s;
    case 1: return joint->GetAnchorA().y / s;
    case 2: return joint->GetAnchorB().x / s;
    case 3: return joint->GetAnchorB().y / s;
    case 4: return joint->GetReactionForce(step).x;
    case 5: return joint->GetReactionForce(step).y;
    case 6: return joint->GetReactionTorque(step);
    case 7:
      return revolute ? revolute->GetMotorSpeed() : prismatic ? prismatic->GetMotorSpeed() : wheel ? wheel->GetMotorSpeed() : 0;
    case 8:
      // The present angle in radians, unlike the limits of codes 19 and 20, which read in degrees.
      // A weld gives its reference angle instead.
      if (revolute) return revolute->GetJointAngle();
      return kind == JointKind::Weld ? static_cast<b2WeldJoint*>(joint)->GetReferenceAngle() : 0;
    case 9: return revolute ? revolute->GetMotorTorque(step) : wheel ? wheel->GetMotorTorque(step) : 0;
    case 10: return revolute ? revolute->GetMaxMotorTorque() : wheel ? wheel->GetMaxMotorTorque() : 0;
    case 11:
      return prismatic ? prismatic->GetJointTranslation() / s : wheel ? wheel->GetJointTranslation() / s : 0;
    // Speeds are not divided by the scale as the translation of code 11 is.
    case 12: return prismatic ? prismatic->GetJointSpeed() : wheel ? wheel->GetJointLinearSpeed() : 0;
    case 13: return prismatic ? prismatic->GetMotorForce(step) : 0;
    case 14: return prismatic ? prismatic->GetMaxMotorForce() : 0;
    case 15:
      // The kind is tested instead of the pointer, because the pointer is also set for a rope.
      // This is the rest length, not the present distance between the anchors.
      if (kind == JointKind::Distance) return distance->GetLength() / s;
      return pulley ? pulley->GetCurrentLengthA() / s : 0;
    case 16: return pulley ? pulley->GetCurrentLengthB() / s : 0;
    // Taken from the record, since the library holds only the stiffness and damping worked out
    // from it.
    case 17: return HasSpring(kind) ? dampingRatio : 0;
    case 18: return HasSpring(kind) ? frequency : 0;
    case 19: return revolute ? revolute->GetLowerLimit() * kRadiansToDegrees : 0;
    case 20: return revolute ? revolute->GetUpperLimit() * kRadiansToDegrees : 0;
    case 21: return revolute && revolute->IsLimitEnabled() ? 1 : 0;
    case 22: return kind == JointKind::Rope ? distance->GetMaxLength() / s : 0;
    case 23: return friction ? friction->GetMaxTorque() : 0;
    case 24: return friction ? friction->GetMaxForce() : 0;
    default: return 0;
  }
}

void CPhysicsJoint::SetValue(int32_t code, float value) {
  // A NaN or infinity would spread from the joint into both bodies, so such a value changes
  // nothing.
  if (!std::isfinite(value)) return;
  auto* revolute = kind == JointKind::Revolute ? static_cast<b2RevoluteJoint*>(joint) : nullptr;
  auto* prismatic = kind == JointKind::Prismatic ? static_cast<b2PrismaticJoint*>(joint) : nullptr;
  auto* wheel = kind == JointKind::Wheel ? static_cast<b2WheelJoint*>(joint) : nullptr;
  auto* friction = kind == JointKind::Friction ? static_cast<b2FrictionJoint*>(joint) : nullptr;
  switch (code) {
    case 7:
      // Returns before waking anything, so a motor speed set on a joint without a motor does not
      // disturb its bodies.
      if (!IsMotorKind(kind)) return;
      WakeBodies(joint);
      if (revolute) revolute->SetMotorSpeed(value);
      if (prismatic) prismatic->SetMotorSpeed(value);
      if (wheel) wheel->SetMotorSpeed(value);
      return;
    case 10:
      if (revolute) revolute->SetMaxMotorTorque(value);
      if (wheel) wheel->SetMaxMotorTorque(value);
      return;
    case 14:
      if (prismatic) prismatic->SetMaxMotorForce(value);
      return;
    case 15:
      if (kind != JointKind::Distance) return;
      static_cast<b2DistanceJoint*>(joint)->SetLength(value);
      ApplySpring();  // a held length moves with the rest length
      return;
    case 17:
    case 18:
      // Both codes end in a full recalculation, because the damping depends on the frequency as
      // well as the ratio.
      if (!HasSpring(kind)) return;
      (code == 17 ? dampingRatio : frequency) = value;
      ApplySpring();
      return;
    case 19:
    case 20: {
      if (!revolute) return;
      // The limit not being set is read back from the library, so the order of two calls matters.
      // Going from 0..30 to 40..60 degrees, a lower limit of 40 set first is above 30 and is
      // ignored; setting the upper limit to 60 first lets both through.
      const float lower = code == 19 ? value * kDegreesToRadians : revolute->GetLowerLimit();
      const float upper = code == 20 ? value * kDegreesToRadians : revolute->GetUpperLimit();
      // The library requires lower <= upper; a pair the other way round changes nothing.
      if (lower <= upper) revolute->SetLimits(lower, upper);
      return;
    }
    case 21:
      // The same cut between off and on as the 1 or 0 that GetValue returns for this code.
      if (revolute) revolute->EnableLimit(value > 0.5f);
      return;
    case 22:
      if (kind == JointKind::Rope) static_cast<b2DistanceJoint*>(joint)->SetMaxLength(value);
      return;
    case 23:
      // The library asserts that friction limits are not negative, so a negative value leaves the
      // old one standing.
      if (friction && value >= 0) friction->SetMaxTorque(value);
      return;
    case 24:
      if (friction && value >= 0) friction->SetMaxForce(value);
      return;
    // Codes that can only be read, such as the anchors and reactions, end here with the unknown
    // ones and change nothing.
    default:
      return;
  }
}

// --- Built-ins -----------------------------------------------------------------------------------

namespace {

constexpr const char* kNoWorld = "The current room does not have a physics world representation";
constexpr const char* kNoJoint = "A joint does not exist";
constexpr const char* kNoBody = "The instance does not have an associated physics representation";

// -1 self, -2 other, an object index below 100000 the first of its instances, else an id.
CInstance* FindInstance(int32_t target, CInstance* self, CInstance* other) {
  if (target == -1) return self;
  if (target == -2) return other;
  if (target < 100000) {
    CObject* object = Object_Lookup(target);
    if (!object) return nullptr;
    // Returns on the first turn; an object without instances drops through to null.
    for (CInstance* i : object->instancesRecursive) return i;
    return nullptr;
  }
  return Instance_Lookup(target);
}

CPhysicsObject* BodyOf(const CInstance* instance) {
  auto* object = static_cast<CPhysicsObject*>(instance->physics_object);
  // An instance with no physics object and one whose object has no body look the same to callers.
  return object && object->body ? object : nullptr;
}

// Steps 2-4 of every creator: the two instances, their bodies and the room's world. Returns
// the world, or null after the report.
CPhysicsWorld* TwoBodies(Value* args, CInstance* self, CInstance* other, const char* noBody, b2Body** a,
                         b2Body** b) {
  // Arguments 0 and 1 name the two instances for each creator that calls this. When both are
  // missing, only the first is reported.
  CInstance* first = FindInstance(I(args, 0), self, other);
  CInstance* second = FindInstance(I(args, 1), self, other);
  if (!first || !second) {
    char text[256];
    std::snprintf(text, sizeof text, "Unable to find instance: %d", !first ? I(args, 0) : I(args, 1));
    Report(text);
    return nullptr;
  }
  CPhysicsWorld* world = PhysicsWorld_Current();
  const CPhysicsObject* bodyA = BodyOf(first);
  const CPhysicsObject* bodyB = BodyOf(second);
  if (!bodyA || !bodyB) {
    // A missing body is noticed before a missing world, but the message names the world when that
    // is missing too.
    Report(world ? noBody : kNoWorld);
    return nullptr;
  }
  if (!world) {
    Report(kNoWorld);
    return nullptr;
  }
  // The library asserts on both: a joint needs two bodies, and both of this world.
  if (bodyA->body == bodyB->body || bodyA->World() != world || bodyB->World() != world) {
    // This goes to the console and not through Report; the creator then returns with its result
    // still -1.
    RunnerConsole.Output("Physics: a joint needs two different bodies of the current room's world\n");
    return nullptr;
  }
  *a = bodyA->body;
  *b = bodyB->body;
  // The two body pointers are written only on success, so a creator must test the returned world
  // before using them.
  return world;
}

// The numbers of a creator, refused (with a line) when one is not finite: the library would
// carry a NaN into both bodies.
bool FiniteArguments(Value* args, int count, const char* name) {
  // The count runs from argument 0, so the instance arguments are checked along with the numbers.
  if (AllFinite(args, count)) return true;
  RunnerConsole.Output("Physics: %s needs finite numbers\n", name);
  return false;
}

void Made(Value& result, CPhysicsWorld* world, b2JointDef& def, b2Body* a, b2Body* b, JointKind kind,
          float frequency = 0, float dampingRatio = 0) {
  // The common end of most creators: wakes both bodies, registers the joint, applies a spring
  // where the kind has one and hands the new id to the script.
  a->SetAwake(true);
  b->SetAwake(true);
  CPhysicsJoint* joint = PhysicsJoint_New(world, def, kind);
  if (kind == JointKind::Distance || kind == JointKind::Wheel || kind == JointKind::Weld) {
    joint->frequency = frequency;
    joint->dampingRatio = dampingRatio;
    // The spring can only be worked out once the joint exists, since ApplySpring reads its two
    // bodies. A frequency of 0 is meaningful for a distance joint: it gives a held length instead
    // of a spring.
    joint->SetValue(18, frequency);  // applies the spring
  }
  result.SetReal(joint->id);
}

// Reads a point from arguments i and i + 1, in pixels: (64, 32) at a scale of 0.1 becomes (6.4,
// 3.2) metres.
b2Vec2 Scaled(Value* args, int i, float s) { return b2Vec2(F(args, i) * s, F(args, i + 1) * s); }

PHYSICS_BUILTIN(physics_joint_distance_create) {
  // Set before any check, so that each early return leaves the script with -1. The other creators
  // begin the same way.
  result.SetReal(-1);
  b2Body *a, *b;
  CPhysicsWorld* w = TwoBodies(args, self, other,
                               "physics_joint_distance_create: An instance does not have an associated physics representation", &a, &b);
  if (!w || !FiniteArguments(args, 7, "physics_joint_distance_create")) return;
  b2DistanceJointDef def;
  // The rest length is not an argument: it is the distance between the two anchors as they are
  // given.
  def.Initialize(a, b, Scaled(args, 2, w->scale), Scaled(args, 4, w->scale));
  def.collideConnected = RoundedFlag(args, 6);
  Made(result, w, def, a, b, JointKind::Distance);
}

PHYSICS_BUILTIN(physics_joint_rope_create) {
  result.SetReal(-1);
  b2Body *a, *b;
  CPhysicsWorld* w = TwoBodies(args, self, other,
                               "physics_rope_distance_create: An instance does not have an associated physics representation", &a, &b);
  if (!w || !FiniteArguments(args, 8, "physics_joint_rope_create")) return;
  const float s = w->scale;
  b2DistanceJointDef def;
  def.bodyA = a;
  def.bodyB = b;
  // The fields are filled by hand here, so the world anchors have to be turned into each body's
  // own frame.
  def.localAnchorA = a->GetLocalPoint(Scaled(args, 2, s));
  def.localAnchorB = b->GetLocalPoint(Scaled(args, 4, s));
  def.maxLength = def.length = F(args, 6) * s;
  // With no minimum and no stiffness, only the maximum acts: the bodies move freely until the rope
  // is taut. A length of 100 pixels at a scale of 0.1 is a maximum of 10 metres.
  def.minLength = 0;
  def.stiffness = def.damping = 0;
  def.collideConnected = RoundedFlag(args, 7);
  // The rope does not go through Made, so it wakes its bodies itself.
  a->SetAwake(true);
  b->SetAwake(true);
  result.SetReal(PhysicsJoint_New(w, def, JointKind::Rope)->id);
}

PHYSICS_BUILTIN(physics_joint_revolute_create) {
  result.SetReal(-1);
  b2Body *a, *b;
  CPhysicsWorld* w = TwoBodies(args, self, other,
                               "physics_joint_revolute_create: An instance does not have an associated physics representation", &a, &b);
  if (!w || !FiniteArguments(args, 11, "physics_joint_revolute_create")) return;
  b2RevoluteJointDef def;
  def.Initialize(a, b, Scaled(args, 2, w->scale));
  // Scripts give the limits in degrees and the library takes radians: 90 becomes about 1.571.
  def.lowerAngle = F(args, 4) * kDegreesToRadians;
  def.upperAngle = F(args, 5) * kDegreesToRadians;
  def.enableLimit = RoundedFlag(args, 6);
  def.maxMotorTorque = F(args, 7);
  def.motorSpeed = F(args, 8);
  def.enableMotor = RoundedFlag(args, 9);
  def.collideConnected = RoundedFlag(args, 10);
  Made(result, w, def, a, b, JointKind::Revolute);
}

PHYSICS_BUILTIN(physics_joint_prismatic_create) {
  result.SetReal(-1);
  b2Body *a, *b;
  CPhysicsWorld* w = TwoBodies(args, self, other,
                               "physics_joint_prismatic_create: An instance does not have an associated physics representation", &a, &b);
  if (!w || !FiniteArguments(args, 13, "physics_joint_prismatic_create")) return;
  b2PrismaticJointDef def;
  // Arguments 4 and 5 are a direction and not a point, so they are not scaled.
  def.Initialize(a, b, Scaled(args, 2, w->scale), b2Vec2(F(args, 4), F(args, 5)));
  // Limits along the axis are lengths in pixels, so they are scaled, while the motor's force and
  // speed below pass through as given.
  def.lowerTranslation = F(args, 6) * w->scale;
  def.upperTranslation = F(args, 7) * w->scale;
  def.enableLimit = RoundedFlag(args, 8);
  def.maxMotorForce = F(args, 9);
  def.motorSpeed = F(args, 10);
  def.enableMotor = RoundedFlag(args, 11);
  def.collideConnected = RoundedFlag(args, 12);
  Made(result, w, def, a, b, JointKind::Prismatic);
}

PHYSICS_BUILTIN(physics_joint_pulley_create) {
  result.SetReal(-1);
  b2Body *a, *b;
  CPhysicsWorld* w = TwoBodies(args, self, other,
                               "physics_joint_pulley_create: An instance does not have an associated physics representation", &a, &b);
  if (!w || !FiniteArguments(args, 12, "physics_joint_pulley_create")) return;
  const float ratio = F(args, 10);
  // The library divides by the ratio and asserts it is above its epsilon.
  if (!(ratio > b2_epsilon)) {
    RunnerConsole.Output("Physics: physics_joint_pulley_create needs a ratio above 0\n");
    return;
  }
  const float s = w->scale;
  // The body anchors are points in each body's own frame, in metres.
  const b2Vec2 anchorA = a->GetWorldPoint(b2Vec2(F(args, 6), F(args, 7)));
  const b2Vec2 anchorB = b->GetWorldPoint(b2Vec2(F(args, 8), F(args, 9)));
  b2PulleyJointDef def;
  // Arguments 2 to 5 are the fixed ground points in room pixels, so they take the scale that the
  // body anchors above do not.
  def.Initialize(a, b, Scaled(args, 2, s), Scaled(args, 4, s), anchorA, anchorB, ratio);
  def.collideConnected = RoundedFlag(args, 11);
  Made(result, w, def, a, b, JointKind::Pulley);
}

PHYSICS_BUILTIN(physics_joint_wheel_create) {
  result.SetReal(-1);
  b2Body *a, *b;
  CPhysicsWorld* w = TwoBodies(args, self, other, kNoBody, &a, &b);
  if (!w || !FiniteArguments(args, 12, "physics_joint_wheel_create")) return;
  b2WheelJointDef def;
  def.Initialize(a, b, Scaled(args, 2, w->scale), b2Vec2(F(args, 4), F(args, 5)));
  def.enableMotor = RoundedFlag(args, 6);
  def.maxMotorTorque = F(args, 7);
  def.motorSpeed = F(args, 8);
  def.collideConnected = RoundedFlag(args, 11);
  // Frequency and damping ratio travel outside the definition, because the library's definition
  // wants stiffness and damping.
  Made(result, w, def, a, b, JointKind::Wheel, F(args, 9), F(args, 10));
}

PHYSICS_BUILTIN(physics_joint_weld_create) {
  result.SetReal(-1);
  b2Body *a, *b;
  CPhysicsWorld* w = TwoBodies(args, self, other, kNoBody, &a, &b);
  if (!w || !FiniteArguments(args, 8, "physics_joint_weld_create")) return;
  b2WeldJointDef def;
  def.Initialize(a, b, Scaled(args, 2, w->scale));
  // Must follow Initialize, which sets this from the bodies' present angles and would overwrite
  // it. The sign is turned, so 90 degrees becomes about -1.571.
  def.referenceAngle = -F(args, 4) * kDegreesToRadians;
  def.collideConnected = RoundedFlag(args, 7);
  Made(result, w, def, a, b, JointKind::Weld, F(args, 5), F(args, 6));
}

PHYSICS_BUILTIN(physics_joint_friction_create) {
  result.SetReal(-1);
  b2Body *a, *b;
  CPhysicsWorld* w = TwoBodies(args, self, other, kNoBody, &a, &b);
  if (!w || !FiniteArguments(args, 7, "physics_joint_friction_create")) return;
  b2FrictionJointDef def;
  def.Initialize(a, b, Scaled(args, 2, w->scale));
  // The limits are a force and a torque, not lengths, so the scale does not apply.
  def.maxForce = F(args, 4);
  def.maxTorque = F(args, 5);
  def.collideConnected = RoundedFlag(args, 6);
  Made(result, w, def, a, b, JointKind::Friction);
}

PHYSICS_BUILTIN(physics_joint_gear_create) {
  result.SetReal(-1);
  CInstance* first = FindInstance(I(args, 0), self, other);
  CInstance* second = FindInstance(I(args, 1), self, other);
  if (!first || !second) {
    char text[256];
    std::snprintf(text, sizeof text, "Unable to find instance: %d", !first ? I(args, 0) : I(args, 1));
    return Report(text);
  }
  CPhysicsWorld* world = PhysicsWorld_Current();
  const CPhysicsObject* bodyA = BodyOf(first);
  const CPhysicsObject* bodyB = BodyOf(second);
  if (!bodyA || !bodyB)
    return Report(world ? "physics_joint_gear_create: An instance does not have an associated physics representation"
                        : kNoWorld);
  // The joints are looked up before the missing world is reported, so a wrong joint id is the
  // error named when both are wrong.
  CPhysicsJoint* j1 = PhysicsJoint_Find(I(args, 2));
  CPhysicsJoint* j2 = PhysicsJoint_Find(I(args, 3));
  if (!j1 || !j2) return Report(kNoJoint);
  if (!world) return Report(kNoWorld);
  auto gearable = [world](const CPhysicsJoint* j) {
    // The library builds gears only from revolute and prismatic joints, and both must live in the
    // world the gear is made in.
    return (j->kind == JointKind::Revolute || j->kind == JointKind::Prismatic) && j->world == world;
  };
  // Refused without a message; the script sees only the -1.
  if (!gearable(j1) || !gearable(j2) || bodyA->body == bodyB->body || !std::isfinite(args[4].real)) return;
  bodyA->body->SetAwake(true);
  bodyB->body->SetAwake(true);
  b2GearJointDef def;
  def.bodyA = bodyA->body;
  def.bodyB = bodyB->body;
  def.joint1 = j1->joint;
  def.joint2 = j2->joint;
  def.ratio = F(args, 4);
  // The gear's id is higher than those of its two joints, which PhysicsJoint_DeleteAll counts on
  // when it deletes from the top.
  result.SetReal(PhysicsJoint_New(world, def, JointKind::Gear)->id);
}

PHYSICS_BUILTIN(physics_joint_enable_motor) {
  CPhysicsJoint* joint = PhysicsJoint_Find(I(args, 0));
  if (!joint) return Report(kNoJoint);
  joint->EnableMotor(RoundedFlag(args, 1));
}

PHYSICS_BUILTIN(physics_joint_get_value) {
  CPhysicsJoint* joint = PhysicsJoint_Find(I(args, 0));
  if (!joint) {
    // The kind becomes real; the payload stays what it was.
    result.kind = uint32_t(ValueKind::Real);
    return Report(kNoJoint);
  }
  // Works without a world in the current room, since the joint's own scale is used then.
  result.SetReal(joint->GetValue(I(args, 1)));
}

PHYSICS_BUILTIN(physics_joint_set_value) {
  CPhysicsJoint* joint = PhysicsJoint_Find(I(args, 0));
  if (!joint) return Report(kNoJoint);
  joint->SetValue(I(args, 1), F(args, 2));
}

PHYSICS_BUILTIN(physics_joint_delete) {
  CPhysicsWorld* world = PhysicsWorld_Current();
  if (!world) return Report(kNoWorld);
  // An unknown id is passed over in silence. The current world is required even though the joint
  // is destroyed in the world that made it.
  PhysicsJoint_Delete(world, I(args, 0));
}

// The number in each row is the argument count, which must cover the highest index its function
// reads: the wheel reads argument 11 and so takes 12.
const BuiltinRow kRows[] = {
    {"physics_joint_distance_create", physics_joint_distance_create, 7, true},
    {"physics_joint_rope_create", physics_joint_rope_create, 8, true},
    {"physics_joint_revolute_create", physics_joint_revolute_create, 11, true},
    {"physics_joint_prismatic_create", physics_joint_prismatic_create, 13, true},
    {"physics_joint_pulley_create", physics_joint_pulley_create, 12, true},
    {"physics_joint_wheel_create", physics_joint_wheel_create, 12, true},
    {"physics_joint_gear_create", physics_joint_gear_create, 5, true},
    {"physics_joint_weld_create", physics_joint_weld_create, 8, true},
    {"physics_joint_friction_create", physics_joint_friction_create, 7, false},
    {"physics_joint_enable_motor", physics_joint_enable_motor, 2, true},
    {"physics_joint_get_value", physics_joint_get_value, 2, true},
    {"physics_joint_set_value", physics_joint_set_value, 3, true},
    {"physics_joint_delete", physics_joint_delete, 1, true},
};

}  // namespace

void RegisterPhysicsJointFunctions() {
  Function_AddRows(kRows);
}
