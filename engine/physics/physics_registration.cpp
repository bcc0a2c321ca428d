// The physics service that the room reader, the instance code, the motion phase and the phy_
// variables call, and the physics built-ins' place in start-up.
#include <cmath>

#include "engine/core/builtin_registrars.h"
#include "engine/core/console.h"
#include "engine/core/seams/physics_services.h"
#include "engine/physics/physics_builtins.h"
#include "engine/physics/physics_fixture.h"
#include "engine/physics/physics_object.h"
#include "engine/physics/physics_world.h"
#include "engine/world/instance.h"

namespace {

// Lets the rest of the engine drive physics through untyped pointers and integer fixture ids. Each
// call turns its handle into the real world, body or fixture and forwards to it. A null world or
// an unknown fixture id makes a call do nothing or return an empty result.
// Physics_RegisterServices installs the one service object in the shared slot, and worlds made
// here belong to the caller until they are passed back for deletion.
CPhysicsWorld* AsWorld(void* world) { return static_cast<CPhysicsWorld*>(world); }
// An object whose library body has already been destroyed counts as no body, so the variable calls
// return false for it instead of reading through a null pointer.
CPhysicsObject* AsBody(void* object) {
  auto* body = static_cast<CPhysicsObject*>(object);
  return body && body->body ? body : nullptr;
}

class PhysicsServicesImpl final : public PhysicsServices {
 public:
  // The library's assertions cannot be routed to a hook here: the calls that would trip them
  // are refused before they are made.
  void Physics_SetAssertHandler() override {}

  bool PhysicsVariable_Get(void* physicsObject, PhysicsVariable which, int32_t arrayIndex, double* out) override {
    CPhysicsObject* body = AsBody(physicsObject);
    return body && body->GetVariable(which, arrayIndex, out);
  }
  bool PhysicsVariable_Set(void* physicsObject, PhysicsVariable which, double value) override {
    CPhysicsObject* body = AsBody(physicsObject);
    return body && body->SetVariable(which, value);
  }

  void* PhysicsWorld_Create(float scale, int32_t updateSpeed) override {
    // Positions are divided by the scale when they are written back, so 0 cannot be allowed; the
    // negated comparison also refuses NaN.
    if (!(scale > 0) || !std::isfinite(scale)) {
      RunnerConsole.Output("Physics: a world's scale must be a finite number above 0; the room has no world\n");
      return nullptr;
    }
    return new CPhysicsWorld(scale, updateSpeed);
  }
  void* PhysicsWorld_Copy(void* world) override {
    // release() hands the new world over to the caller, who gives it back through
    // PhysicsWorld_Delete.
    return world ? CPhysicsWorld::CopyConstruct(*AsWorld(world)).release() : nullptr;
  }
  // The world's destructor also deletes the bodies that instances still hold and clears their
  // pointers.
  void PhysicsWorld_Delete(void* world) override { delete AsWorld(world); }
  void PhysicsWorld_SetGravity(void* world, float x, float y) override {
    if (world) AsWorld(world)->SetGravity(x, y);
  }
  float PhysicsWorld_GetScale(void* world) override { return world ? AsWorld(world)->scale : 0; }
  void PhysicsWorld_Update(void* world, int32_t roomSpeed, bool anyPath) override {
    if (world) AsWorld(world)->Update(roomSpeed, anyPath);
  }
  // The body goes from the world it lives in, whichever world the caller names.
  void PhysicsWorld_DestroyBody(void*, void* physicsObject) override { delete static_cast<CPhysicsObject*>(physicsObject); }
  void* PhysicsWorld_BindFixture(void* world, int32_t fixture, CInstance* instance, float offsetX,
                                 float offsetY) override {
    CPhysicsFixture* f = PhysicsFixture_Find(fixture);
    if (!world || !f || !instance) return nullptr;
    AsWorld(world)->BindFixture(f, instance, offsetX, offsetY);
    // Returns the instance's body, not the new fixture's key. When the bind fails, this is
    // whatever the instance held before, which may be null.
    return instance->physics_object;
  }

  int32_t PhysicsFixture_Create() override {
    // The leading :: is needed, since the member of the same name would otherwise hide the free
    // function and call itself.
    const CPhysicsFixture* f = ::PhysicsFixture_Create();
    return f ? f->id : -1;
  }
  void PhysicsFixture_SetCircleShape(int32_t fixture, float radius) override {
    if (CPhysicsFixture* f = PhysicsFixture_Find(fixture)) f->SetCircleShape(radius);
  }
  void PhysicsFixture_SetPolygonShape(int32_t fixture) override {
    if (CPhysicsFixture* f = PhysicsFixture_Find(fixture)) f->SetPolygonShape();
  }
  void PhysicsFixture_AddPoint(int32_t fixture, float x, float y) override {
    if (CPhysicsFixture* f = PhysicsFixture_Find(fixture)) f->AddPoint(x, y);
  }
  void PhysicsFixture_SetSettings(int32_t fixture, const PhysicsFixtureSettings& s) override {
    CPhysicsFixture* f = PhysicsFixture_Find(fixture);
    if (!f) return;
    f->SetAngularDamping(s.angularDamping);
    f->SetLinearDamping(s.linearDamping);
    f->SetSensor(s.sensor);
    // The casts keep the low 16 bits and their sign: -1 stays -1, and 65537 becomes 1.
    f->SetCollisionGroup(int16_t(uint16_t(uint32_t(s.collisionGroup))));
    f->SetDensity(s.density);
    f->SetRestitution(s.restitution);
    f->SetFriction(s.friction);
    f->SetAwake(s.awake);
    // The flag is only ever switched on here; a false setting leaves the fixture as it was.
    // BindFixture looks at it only when the density is not above 0.
    if (s.kinematic) f->SetKinematic();
  }
  void PhysicsFixture_Delete(int32_t fixture) override { ::PhysicsFixture_Delete(fixture); }
};

}  // namespace

void Physics_RegisterServices() {
  // Never freed: rooms deleted at exit still reach the service.
  static PhysicsServicesImpl* services = new PhysicsServicesImpl;
  PhysicsServiceSlot().Set(services);
  // Only the function's address is passed on; the built-ins are added when the registrar is run.
  Runner_AddBuiltinRegistrar("Physics", RegisterPhysicsFunctions);
}
