// The physics built-ins over the world, fixture and body modules.
#include "engine/physics/physics_builtins.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/function_table.h"
#include "engine/core/runtime_error.h"
#include "engine/physics/debug_draw.h"
#include "engine/physics/joints.h"
#include "engine/physics/liquid/liquid_builtins.h"
#include "engine/physics/physics_arguments.h"
#include "engine/physics/physics_fixture.h"
#include "engine/physics/physics_object.h"
#include "engine/physics/physics_world.h"
#include "engine/world/instance.h"
#include "engine/world/object.h"
#include "engine/world/room.h"

namespace {

// Turns the argument array of each physics built-in into calls on the current room's world, on
// fixtures found by id and on the calling instance's body. Most built-ins first go through
// CheckedFixture, CheckedBody or CheckedWorld, which report and return null, so a failed check
// ends the call with whatever result was set before it. Built-ins that act on other instances
// collect them through Resolve. Nothing is stored here: worlds belong to rooms, fixtures to their
// registry. A world has to exist before sized shapes, points or binding, because its scale
// converts lengths as they arrive.
constexpr const char* kNoRoom = "No room is available to create a physics world for";
constexpr const char* kNoWorld = "The current room does not have a physics world representation";
constexpr const char* kNoFixture = "The physics fixture does not exist";
constexpr const char* kNoBody = "The instance does not have an associated physics representation";
constexpr const char* kNoBindWorld = "Cannot bind a fixture if no physics world exists for the current room";
constexpr const char* kNotValid = "  is not valid.";
constexpr const char* kOverlapNotValid = "physics_test_overlap:   is not valid.";
constexpr const char* kPauseNoWorld =
    "physics_pause_enable() The current room does not have a physics world representation";
constexpr const char* kBadPoint =
    "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points";

using namespace physics_args;

// Yields null for a null instance, for one without a physics object and for a physics object whose
// body is null, so callers need a single test before they use object->body.
CPhysicsObject* BodyOf(const CInstance* instance) {
  auto* object = instance ? static_cast<CPhysicsObject*>(instance->physics_object) : nullptr;
  return object && object->body ? object : nullptr;
}

// The instances a target names: -1 self, -3 every live instance of the room, an id above 99999
// that instance, else an object and its descendants' live instances.
enum class Target { Chosen, UnknownInstance, UnknownObject };
// Appends to out without clearing it, so callers pass an empty vector. Chosen means the target was
// understood, not that anyone was found: a marked self, or -3 with no room, gives Chosen and an
// empty list. Collecting first lets callers bind or remove fixtures after the walk over the room's
// or object's list has ended.
Target Resolve(int32_t target, CInstance* self, std::vector<CInstance*>* out) {
  // A -1 without a self fails this test and goes on to the object lookup below.
  if (target == -1 && self) {
    if (!self->Marked()) out->push_back(self);
    return Target::Chosen;
  }
  if (target == -3) {
    if (CRoom* room = Room_GetCurrent())
      for (CInstance* i = room->active.first; i; i = i->next_instance)
        if (i->Live()) out->push_back(i);
    return Target::Chosen;
  }
  // The split is on the number alone: 99999 is looked up as an object, 100000 as an instance. An
  // argument that fits no int32 arrives as the smallest one and so ends at the object lookup.
  if (target > 99999) {
    CInstance* instance = Instance_Lookup(target);
    if (!instance || instance->Marked()) return Target::UnknownInstance;
    out->push_back(instance);
    return Target::Chosen;
  }
  CObject* object = Object_Lookup(target);
  // Kept apart from UnknownInstance because the callers report only that one; for an unknown
  // object they carry on with an empty list.
  if (!object) return Target::UnknownObject;
  for (CInstance* i : object->instancesRecursive)
    if (i->Live()) out->push_back(i);
  return Target::Chosen;
}

// --- World ---------------------------------------------------------------------------------------

PHYSICS_BUILTIN(physics_world_create) {
  CRoom* room = Room_GetCurrent();
  if (!room) return Report(kNoRoom);
  const float scale = F(args, 0);
  // The negated comparison makes a NaN scale fail too, and the second test stops infinity. Both
  // come before the world is touched, so a refused call leaves an existing world as it was.
  if (!(scale > 0) || !std::isfinite(scale)) {
    RunnerConsole.Output("Physics: a world's scale must be a finite number above 0\n");
    return;
  }
  // A second call in the same room keeps the world object and changes just its scale and speed.
  // Fixture lengths already converted are not converted again: a radius of 32 taken at a scale of
  // 0.1 stays 3.2 metres after the scale becomes 0.05.
  if (auto* world = static_cast<CPhysicsWorld*>(room->physicsWorldObject)) {
    world->scale = scale;
    world->updateSpeed = room->speed;
    return;
  }
  room->physicsWorldObject = new CPhysicsWorld(scale, room->speed);
}

// The room's world after the room and world checks (reported), or null.
CPhysicsWorld* CheckedWorld() {
  // The room is tested first so that a missing room is reported as such and not as a missing
  // world; a failure gives one report, never both.
  if (!Room_GetCurrent()) {
    Report(kNoRoom);
    return nullptr;
  }
  CPhysicsWorld* world = PhysicsWorld_Current();
  if (!world) Report(kNoWorld);
  return world;
}

PHYSICS_BUILTIN(physics_world_gravity) {
  if (CPhysicsWorld* world = CheckedWorld()) world->SetGravity(F(args, 0), F(args, 1));
}
PHYSICS_BUILTIN(physics_world_update_speed) {
  if (CPhysicsWorld* world = CheckedWorld()) world->updateSpeed = I(args, 0);
}
PHYSICS_BUILTIN(physics_world_update_iterations) {
  if (CPhysicsWorld* world = CheckedWorld()) world->iterations = I(args, 0);
}
PHYSICS_BUILTIN(physics_pause_enable) {
  // Looks the world up directly because this built-in has one message of its own in place of the
  // two from CheckedWorld.
  CPhysicsWorld* world = PhysicsWorld_Current();
  if (!world) return Report(kPauseNoWorld);
  world->paused = B(args, 0);
}

// --- Fixtures ------------------------------------------------------------------------------------

CPhysicsFixture* CheckedFixture(Value* args) {
  // The id is argument 0 for every caller and is rounded, so 2.5 finds fixture 2 and 3.5 finds
  // fixture 4. The registry owns the fixture; callers use the pointer within the call and do not
  // keep it.
  CPhysicsFixture* fixture = PhysicsFixture_Find(I(args, 0));
  if (!fixture) Report(kNoFixture);
  return fixture;
}
// The world's scale for a shape setter (after the fixture check), or 0 when there is no world.
float ShapeScale() {
  // physics_world_create refuses a scale of 0 or less, which leaves 0 free to mean that there is
  // no world. The setters stop on it before they touch the fixture.
  const CPhysicsWorld* world = PhysicsWorld_Current();
  if (!world) Report(kNoWorld);
  return world ? world->scale : 0;
}

PHYSICS_BUILTIN(physics_fixture_create) {
  const CPhysicsFixture* fixture = PhysicsFixture_Create();
  // The script gets -1 when the registry has run out of ids.
  result.SetReal(fixture ? fixture->id : -1);
}
PHYSICS_BUILTIN(physics_fixture_set_kinematic) {
  if (CPhysicsFixture* f = CheckedFixture(args)) f->SetKinematic();
}
PHYSICS_BUILTIN(physics_fixture_set_awake) {
  if (CPhysicsFixture* f = CheckedFixture(args)) f->SetAwake(B(args, 1));
}
PHYSICS_BUILTIN(physics_fixture_set_density) {
  if (CPhysicsFixture* f = CheckedFixture(args)) f->SetDensity(F(args, 1));
}
PHYSICS_BUILTIN(physics_fixture_set_restitution) {
  if (CPhysicsFixture* f = CheckedFixture(args)) f->SetRestitution(F(args, 1));
}
PHYSICS_BUILTIN(physics_fixture_set_friction) {
  if (CPhysicsFixture* f = CheckedFixture(args)) f->SetFriction(F(args, 1));
}
PHYSICS_BUILTIN(physics_fixture_set_collision_group) {
  // Keeps the low 16 bits and reads them as signed: 65535 becomes -1 and 40000 becomes -25536. A
  // number beyond int32 arrives as the smallest int32, whose low bits are 0, and so gives group 0.
  if (CPhysicsFixture* f = CheckedFixture(args)) f->SetCollisionGroup(int16_t(uint16_t(uint32_t(I(args, 1)))));
}
PHYSICS_BUILTIN(physics_fixture_set_sensor) {
  if (CPhysicsFixture* f = CheckedFixture(args)) f->SetSensor(B(args, 1));
}
PHYSICS_BUILTIN(physics_fixture_set_linear_damping) {
  if (CPhysicsFixture* f = CheckedFixture(args)) f->SetLinearDamping(F(args, 1));
}
PHYSICS_BUILTIN(physics_fixture_set_angular_damping) {
  if (CPhysicsFixture* f = CheckedFixture(args)) f->SetAngularDamping(F(args, 1));
}
PHYSICS_BUILTIN(physics_fixture_set_circle_shape) {
  CPhysicsFixture* f = CheckedFixture(args);
  if (!f) return;
  if (const float s = ShapeScale(); s != 0) f->SetCircleShape(F(args, 1) * s);
}
PHYSICS_BUILTIN(physics_fixture_set_box_shape) {
  CPhysicsFixture* f = CheckedFixture(args);
  if (!f) return;
  // The arguments are half extents: 16 and 8 at a scale of 0.1 give a box 3.2 by 1.6 metres.
  if (const float s = ShapeScale(); s != 0) f->SetBoxShape(F(args, 1) * s, F(args, 2) * s);
}
PHYSICS_BUILTIN(physics_fixture_set_edge_shape) {
  CPhysicsFixture* f = CheckedFixture(args);
  if (!f) return;
  if (const float s = ShapeScale(); s != 0) f->SetEdgeShape(F(args, 1) * s, F(args, 2) * s, F(args, 3) * s, F(args, 4) * s);
}
PHYSICS_BUILTIN(physics_fixture_set_polygon_shape) {
  // Needs no world because no length is read yet; the points come later through
  // physics_fixture_add_point, which does need one.
  if (CPhysicsFixture* f = CheckedFixture(args)) f->SetPolygonShape();
}
PHYSICS_BUILTIN(physics_fixture_set_chain_shape) {
  if (CPhysicsFixture* f = CheckedFixture(args)) f->SetChainShape(B(args, 1));
}
PHYSICS_BUILTIN(physics_fixture_add_point) {
  CPhysicsFixture* f = CheckedFixture(args);
  if (!f) return;
  const float s = ShapeScale();
  if (s == 0) return;
  if (!f->AddPoint(F(args, 1) * s, F(args, 2) * s)) Report(kBadPoint);
}
// Needs no world and, unlike the setters above, stays silent when the id is unknown.
PHYSICS_BUILTIN(physics_fixture_delete) { PhysicsFixture_Delete(I(args, 0)); }

void Bind(Value& result, CInstance* self, Value* args, float offsetX, float offsetY) {
  // Set first so that each early return, and a target without live instances, leaves the script
  // with -1.
  result.SetReal(-1);
  CPhysicsFixture* fixture = CheckedFixture(args);
  if (!fixture) return;
  CPhysicsWorld* world = PhysicsWorld_Current();
  if (!world) return Report(kNoBindWorld);
  std::vector<CInstance*> chosen;
  const Target found = Resolve(I(args, 1), self, &chosen);
  if (found == Target::UnknownInstance) return Report(kNotValid);
  // Each binding overwrites the result, so with three instances the script gets the value of the
  // third. The offsets are handed on as the script gave them, without scaling here.
  for (CInstance* instance : chosen) result.SetReal(world->BindFixture(fixture, instance, offsetX, offsetY));
}
PHYSICS_BUILTIN(physics_fixture_bind) { Bind(result, self, args, 0, 0); }
PHYSICS_BUILTIN(physics_fixture_bind_ext) { Bind(result, self, args, F(args, 2), F(args, 3)); }

// --- Bodies --------------------------------------------------------------------------------------

// Self's body (the body check), or null after the report.
CPhysicsObject* CheckedBody(CInstance* self) {
  CPhysicsObject* body = BodyOf(self);
  if (!body) Report(kNoBody);
  return body;
}
// Self's body and the world's scale for a row that needs both (the body check first).
CPhysicsObject* CheckedBodyInWorld(CInstance* self, float* scale) {
  // The scale is written only when both checks pass, so a caller may read it only after a non-null
  // return.
  CPhysicsObject* body = CheckedBody(self);
  if (!body) return nullptr;
  const CPhysicsWorld* world = CheckedWorld();
  if (!world) return nullptr;
  *scale = world->scale;
  return body;
}

PHYSICS_BUILTIN(physics_apply_force) {
  float s = 0;
  // none
  if (CPhysicsObject* b = CheckedBodyInWorld(self, &s))
    b->ApplyForce(b2Vec2(F(args, 0) * s, F(args, 1) * s), b2Vec2(F(args, 2), F(args, 3)));
}
PHYSICS_BUILTIN(physics_apply_impulse) {
  float s = 0;
  // none
  if (CPhysicsObject* b = CheckedBodyInWorld(self, &s))
    b->ApplyImpulse(b2Vec2(F(args, 0) * s, F(args, 1) * s), b2Vec2(F(args, 2), F(args, 3)));
}
PHYSICS_BUILTIN(physics_apply_local_force) {
  float s = 0;
  if (CPhysicsObject* b = CheckedBodyInWorld(self, &s))
    b->ApplyLocalForce(b2Vec2(F(args, 0) * s, F(args, 1) * s), b2Vec2(F(args, 2), F(args, 3)));
}
PHYSICS_BUILTIN(physics_apply_local_impulse) {
  float s = 0;
  if (CPhysicsObject* b = CheckedBodyInWorld(self, &s))
    b->ApplyLocalImpulse(b2Vec2(F(args, 0) * s, F(args, 1) * s), b2Vec2(F(args, 2), F(args, 3)));
}
PHYSICS_BUILTIN(physics_apply_torque) {
  // Reads no length, so a body is enough and a missing world is not reported. The angular impulse
  // below does ask for a world, though it leaves the scale unread.
  if (CPhysicsObject* b = CheckedBody(self)) b->ApplyTorque(F(args, 0));
}
PHYSICS_BUILTIN(physics_apply_angular_impulse) {
  float s = 0;
  if (CPhysicsObject* b = CheckedBodyInWorld(self, &s)) b->ApplyAngularImpulse(F(args, 0));
}
PHYSICS_BUILTIN(physics_mass_properties) {
  // The two middle arguments are lengths and are scaled; the first and the last go through as
  // given.
  float s = 0;
  if (CPhysicsObject* b = CheckedBodyInWorld(self, &s))
    b->SetMassData(F(args, 0), F(args, 1) * s, F(args, 2) * s, F(args, 3));
}

// The member to call is a template argument, so each getter below is one line and another property
// needs only a member of CPhysicsObject with this signature. The -1 is what the script sees when
// self has no body.
template <float (CPhysicsObject::*Get)(int32_t) const>
void GetFixtureValue(Value& result, CInstance* self, Value* args) {
  result.SetReal(-1);
  if (CPhysicsObject* b = CheckedBody(self)) result.SetReal((b->*Get)(I(args, 0)));
}
// The result is 0 with or without a body, so the report is the only sign that nothing was set.
template <void (CPhysicsObject::*Set)(int32_t, float)>
void SetFixtureValue(Value& result, CInstance* self, Value* args) {
  result.SetReal(0);
  if (CPhysicsObject* b = CheckedBody(self)) (b->*Set)(I(args, 0), F(args, 1));
}
PHYSICS_BUILTIN(physics_get_friction) { GetFixtureValue<&CPhysicsObject::GetFriction>(result, self, args); }
PHYSICS_BUILTIN(physics_get_density) { GetFixtureValue<&CPhysicsObject::GetDensity>(result, self, args); }
PHYSICS_BUILTIN(physics_get_restitution) { GetFixtureValue<&CPhysicsObject::GetRestitution>(result, self, args); }
PHYSICS_BUILTIN(physics_set_friction) { SetFixtureValue<&CPhysicsObject::SetFriction>(result, self, args); }
PHYSICS_BUILTIN(physics_set_density) { SetFixtureValue<&CPhysicsObject::SetDensity>(result, self, args); }
PHYSICS_BUILTIN(physics_set_restitution) { SetFixtureValue<&CPhysicsObject::SetRestitution>(result, self, args); }

PHYSICS_BUILTIN(physics_remove_fixture) {
  result.SetReal(-1);
  // Tested before the target is resolved, so a missing world is what gets reported even when the
  // target is unknown as well.
  if (!PhysicsWorld_Current()) return Report(kNoBindWorld);
  std::vector<CInstance*> chosen;
  if (Resolve(I(args, 0), self, &chosen) == Target::UnknownInstance) return Report(kNotValid);
  const int32_t key = I(args, 1);
  // Instances without a body are passed over in silence. The result is that of the last body
  // tried: a removal followed by a miss gives 0, and -1 remains when no chosen instance had a
  // body.
  for (CInstance* instance : chosen)
    if (CPhysicsObject* b = BodyOf(instance)) result.SetReal(b->RemoveFixture(key) ? 1 : 0);
}

// Asks whether self's fixtures would touch the target's if self stood at the given place and
// angle. Self's body is not moved: only the transform passed to the overlap test differs from its
// own. Every failure leaves the 0 set at the start.
PHYSICS_BUILTIN(physics_test_overlap) {
  result.SetReal(0);
  CPhysicsObject* own = CheckedBody(self);
  if (!own) return;
  const CPhysicsWorld* world = CheckedWorld();
  if (!world) return;
  const float s = world->scale;
  const b2Vec2 at(F(args, 0) * s, F(args, 1) * s);
  // Degrees become radians, so 90 gives about 1.571.
  const float angle = F(args, 2) * kPhysicsPi / 180.0f;
  // Looks at the values after conversion, so a place that overflows a float when scaled is refused
  // along with NaN and infinity.
  if (!at.IsValid() || !std::isfinite(angle)) {
    RunnerConsole.Output("Physics: physics_test_overlap needs a finite place and angle\n");
    return;
  }
  std::vector<CInstance*> chosen;
  if (Resolve(I(args, 3), self, &chosen) == Target::UnknownInstance) return Report(kOverlapNotValid);
  const b2Transform placed(at, b2Rot(angle));
  for (CInstance* instance : chosen) {
    const CPhysicsObject* other = BodyOf(instance);
    if (!other) continue;
    const b2Transform there = other->body->GetTransform();
    // Pairs self's fixtures with the target's and stops the whole call at the first hit, so the
    // cost of a miss grows with the product of the two fixture counts.
    for (const b2Fixture* f = own->body->GetFixtureList(); f; f = f->GetNext())
      for (const b2Fixture* g = other->body->GetFixtureList(); g; g = g->GetNext())
        if (b2TestOverlap(f->GetShape(), 0, g->GetShape(), 0, placed, there)) return result.SetReal(1);
  }
}

// In registration order; the joint and liquid-particle rows follow these.
const BuiltinRow kFunctions[] = {
    {"physics_world_create", physics_world_create, 1, true},
    {"physics_world_gravity", physics_world_gravity, 2, true},
    {"physics_world_update_speed", physics_world_update_speed, 1, true},
    {"physics_world_update_iterations", physics_world_update_iterations, 1, true},
    {"physics_world_draw_debug", physics_world_draw_debug, 1, true},
    {"physics_pause_enable", physics_pause_enable, 1, true},
    {"physics_fixture_create", physics_fixture_create, 0, true},
    {"physics_fixture_set_kinematic", physics_fixture_set_kinematic, 1, true},
    {"physics_fixture_set_awake", physics_fixture_set_awake, 2, true},
    {"physics_fixture_set_density", physics_fixture_set_density, 2, true},
    {"physics_fixture_set_restitution", physics_fixture_set_restitution, 2, true},
    {"physics_fixture_set_friction", physics_fixture_set_friction, 2, true},
    {"physics_fixture_set_collision_group", physics_fixture_set_collision_group, 2, true},
    {"physics_fixture_set_sensor", physics_fixture_set_sensor, 2, true},
    {"physics_fixture_set_linear_damping", physics_fixture_set_linear_damping, 2, true},
    {"physics_fixture_set_angular_damping", physics_fixture_set_angular_damping, 2, true},
    {"physics_fixture_set_circle_shape", physics_fixture_set_circle_shape, 2, true},
    {"physics_fixture_set_box_shape", physics_fixture_set_box_shape, 3, true},
    {"physics_fixture_set_edge_shape", physics_fixture_set_edge_shape, 5, true},
    {"physics_fixture_set_polygon_shape", physics_fixture_set_polygon_shape, 1, true},
    {"physics_fixture_set_chain_shape", physics_fixture_set_chain_shape, 2, true},
    {"physics_fixture_add_point", physics_fixture_add_point, 3, true},
    {"physics_fixture_bind", physics_fixture_bind, 2, true},
    {"physics_fixture_bind_ext", physics_fixture_bind_ext, 4, true},
    {"physics_fixture_delete", physics_fixture_delete, 1, true},
    {"physics_apply_force", physics_apply_force, 4, true},
    {"physics_apply_impulse", physics_apply_impulse, 4, true},
    {"physics_apply_angular_impulse", physics_apply_angular_impulse, 1, true},
    {"physics_apply_local_force", physics_apply_local_force, 4, true},
    {"physics_apply_local_impulse", physics_apply_local_impulse, 4, true},
    {"physics_apply_torque", physics_apply_torque, 1, true},
    {"physics_mass_properties", physics_mass_properties, 4, true},
    {"physics_draw_debug", physics_draw_debug, 0, true},
    {"physics_test_overlap", physics_test_overlap, 4, true},
    {"physics_remove_fixture", physics_remove_fixture, 2, true},
    {"physics_get_friction", physics_get_friction, 1, true},
    {"physics_get_density", physics_get_density, 1, true},
    {"physics_get_restitution", physics_get_restitution, 1, true},
    {"physics_set_friction", physics_set_friction, 2, true},
    {"physics_set_density", physics_set_density, 2, true},
    {"physics_set_restitution", physics_set_restitution, 2, true},
};

}  // namespace

void RegisterPhysicsFunctions() {
  // The built-ins above have internal linkage, so other files reach them through these rows.
  // Swapping the three calls would change the registration order.
  Function_AddRows(kFunctions);
  RegisterPhysicsJointFunctions();
  RegisterPhysicsParticleFunctions();
}
