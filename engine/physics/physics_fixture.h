// Fixture definitions: reusable shapes with their density, friction, restitution, damping,
// collision group and flags, held under ids from 1 that are never reused. Binding one to an
// instance (physics_world.h) copies its shape onto the instance's body, so deleting a fixture
// later leaves the bodies made from it alone. Lengths are in metres.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <vector>

class CPhysicsFixture {
 public:
  enum class Shape { None, Circle, Box, Edge, Polygon, Chain };

  explicit CPhysicsFixture(int32_t id);
  ~CPhysicsFixture();
  CPhysicsFixture(const CPhysicsFixture&) = delete;
  CPhysicsFixture& operator=(const CPhysicsFixture&) = delete;

  // Each replaces the shape (the previous one is deleted first).
  void SetCircleShape(float radius);
  void SetBoxShape(float halfWidth, float halfHeight);
  void SetEdgeShape(float x1, float y1, float x2, float y2);
  void SetPolygonShape();
  void SetChainShape(bool loop);
  // A polygon takes up to 8 points and answers the convexity check (a failure is reported and
  // the point stays); a chain grows by half its capacity when full; any other shape takes none.
  // False when the point was refused or failed the check.
  bool AddPoint(float x, float y);

  void SetDensity(float density);
  void SetRestitution(float restitution) { definition.restitution = restitution; }
  void SetFriction(float friction) { definition.friction = friction; }
  void SetSensor(bool sensor) { definition.isSensor = sensor; }
  void SetCollisionGroup(int16_t group) { definition.filter.groupIndex = group; }
  void SetLinearDamping(float damping);
  void SetAngularDamping(float damping);
  void SetKinematic() { kinematic = true; }
  void SetAwake(bool on) { awake = on; }

  Shape ShapeKind() const { return shape_; }
  // The library shape, ready for a body: polygons and chains are made from the points here.
  // Null, with why set, when there is no shape or its points would trip the library's checks.
  const b2Shape* PreparedShape(const char** why);
  int32_t PointCount() const { return int32_t(points.size()); }
  int32_t PointCapacity() const { return capacity_; }

  float linearDamping = 0, angularDamping = 0;
  bool awake = true;
  std::vector<b2Vec2> points;  // polygon, edge or chain points in metres
  bool kinematic = false;
  bool chainLoop = false;
  int32_t id;
  b2FixtureDef definition;  // its shape points into the shapes below

 private:
  void Reset(Shape kind);
  bool ConvexityCheck() const;

  Shape shape_ = Shape::None;
  int32_t capacity_ = 0;
  b2CircleShape circle_;
  b2PolygonShape polygon_;
  b2EdgeShape edge_;
  std::unique_ptr<b2ChainShape> chain_;
};

// Polygons, boxes and chains the library would refuse with an assertion: true when the points
// give a hull of at least 3 vertices with an area above the library's epsilon.
bool Physics_PolygonUsable(const b2Vec2* points, int32_t count);
// The most points a chain takes.
constexpr int32_t kPhysicsChainPointCap = 1 << 20;

// The registry.
CPhysicsFixture* PhysicsFixture_Create();
CPhysicsFixture* PhysicsFixture_Find(int32_t id);
bool PhysicsFixture_Delete(int32_t id);
// Every fixture goes (at exit); ids keep counting on.
void PhysicsFixtureHash_Clear();
// Test hook: no fixtures, and the next id 1 again.
void PhysicsFixture_Reset();
int32_t PhysicsFixture_Count();
