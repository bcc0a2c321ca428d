// Drawing the physics state for debugging with the engine's 2-D primitives: the whole world
// through the library's debug drawing, or one body's shapes and joints. Both draw at once in
// the current draw colour and alpha, from a Draw event.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

class CPhysicsWorld;
class CPhysicsObject;

// The library's drawing calls in room pixels (every coordinate times 1 / the world's scale).
class CPhysicsDebugRender final : public b2Draw {
 public:
  explicit CPhysicsDebugRender(CPhysicsWorld* world) : world_(world) {}
  void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
  void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
  void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
  void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
  // Liquid particles: outlined circles, each in its own red, green and blue.
  void DrawParticles(const b2Vec2* centres, float radius, const uint8_t (*colours)[4], int32 count);
  void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
  void DrawTransform(const b2Transform& transform) override;
  // The library's one-point call has no counterpart in the engine's renderer: drawn as a point.
  void DrawPoint(const b2Vec2& p, float size, const b2Color& colour) override;

 private:
  float Factor() const;
  CPhysicsWorld* world_;
};

// The debug flags of physics_world_draw_debug as the library's draw bits.
uint32_t PhysicsDebug_LibraryFlags(int32_t flags);
// A library colour as an engine colour: each part times 256, truncated, its low 8 bits kept.
uint32_t PhysicsDebug_Colour(const b2Color& colour);

// One body's shapes, then its joints, in the current draw colour (f = 1 / the world's scale).
void PhysicsObject_DebugDraw(const CPhysicsObject& object, float f);

// The rows "physics_world_draw_debug" and "physics_draw_debug".
struct Value;
class CInstance;
void physics_world_draw_debug(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
void physics_draw_debug(Value& result, CInstance* self, CInstance* other, int argc, Value* args);
