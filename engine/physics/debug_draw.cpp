// The physics debug drawing over the render service's primitives.
#include "engine/physics/debug_draw.h"

#include <cmath>

#include "engine/core/seams/render_services.h"
#include "engine/core/value.h"
#include "engine/physics/joints.h"
#include "engine/physics/liquid/liquid_system.h"
#include "engine/physics/physics_arguments.h"
#include "engine/physics/physics_object.h"
#include "engine/physics/physics_world.h"
#include "engine/world/instance.h"
#include "engine/world/room.h"

namespace {

// Draws physics shapes, joints and liquid particles as lines, triangles and ellipses, turning
// metres into room pixels. For a whole world, DrawDebug switches on the draw bits, and the library
// then walks its bodies and calls back into CPhysicsDebugRender, which sets a colour for each call
// and does not restore the old one. For a single body, PhysicsObject_DebugDraw walks the fixtures
// and joints itself and leaves the current colour alone. The two built-ins at the end choose
// between these routes, and both need a physics world in the current room.
constexpr uint32_t kRed = 255, kBlue = 0xFF0000;
constexpr float kAxisLength = 0.4f;  // metres

// Each flag and the library bit it switches on (0: none).
constexpr uint32_t kFlagBits[][2] = {
    {1, b2Draw::e_shapeBit}, {2, b2Draw::e_jointBit}, {4, b2Draw::e_centerOfMassBit}, {8, b2Draw::e_aabbBit},
    {16, 0},                 {32, 0},                 {64, b2Draw::e_pairBit},
};

}  // namespace

uint32_t PhysicsDebug_LibraryFlags(int32_t flags) {
  uint32_t bits = 0;
  // Flags add up: 5 gives the shape and centre of mass bits. 16 and 32 are accepted but switch
  // nothing on.
  for (const auto& [flag, bit] : kFlagBits)
    if (uint32_t(flags) & flag) bits |= bit;
  return bits;
}

// A part that is NaN or infinite becomes 0, because converting it to an integer is undefined. A
// negative one wraps: -0.5 gives -128, whose low 8 bits are 128.
uint32_t PhysicsDebug_Colour(const b2Color& c) {
  // 1.0 becomes 256, whose low 8 bits are 0; out-of-range parts wrap the same way.
  auto part = [](float v) { return std::isfinite(v) ? int(int64_t(v * 256.0f) & 255) : 0; };
  // Red sits in the lowest byte and blue in the third: red 0.5, green 0.25 and blue 0 give 128, 64
  // and 0, packed as 0x004080.
  return uint32_t(part(c.b)) << 16 | uint32_t(part(c.g)) << 8 | uint32_t(part(c.r));
}

// The scale is metres per pixel, so 0.1 gives 10 pixels per metre. It is read afresh by each
// drawing call and must not be 0.
float CPhysicsDebugRender::Factor() const { return float(1.0 / double(world_->scale)); }

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* v, int32 count, const b2Color& colour) {
  RenderServices& r = RenderService();
  const float f = Factor();
  r.GR_Draw_SetColour(PhysicsDebug_Colour(colour));
  for (int32 i = 0; i < count; ++i) {
    const b2Vec2& a = v[i];
    // The remainder closes the outline: with 4 vertices, the last edge runs from vertex 3 back to
    // vertex 0.
    const b2Vec2& b = v[(i + 1) % count];
    r.GR_Draw_Line(a.x * f, a.y * f, b.x * f, b.y * f);
  }
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* v, int32 count, const b2Color& colour) {
  RenderServices& r = RenderService();
  const float f = Factor();
  r.GR_Draw_SetColour(PhysicsDebug_Colour(colour));
  // A fan round vertex 0, which fills the shape correctly because the library's polygons are
  // convex. Five vertices give three triangles, and fewer than three give none.
  for (int32 i = 1; i + 1 < count; ++i)
    r.GR_Draw_Triangle(v[0].x * f, v[0].y * f, v[i].x * f, v[i].y * f, v[i + 1].x * f, v[i + 1].y * f, false);
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& c, float radius, const b2Color& colour) {
  RenderServices& r = RenderService();
  const float f = Factor();
  r.GR_Draw_SetColour(PhysicsDebug_Colour(colour));
  // The ellipse is given by the corners of its bounding box; the last argument asks for an
  // outline, where DrawSolidCircle passes false to fill.
  r.GR_Draw_Ellipse((c.x - radius) * f, (c.y - radius) * f, (c.x + radius) * f, (c.y + radius) * f, true);
}

// The axis is ignored, so a filled circle does not show how its body is turned.
void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& c, float radius, const b2Vec2&, const b2Color& colour) {
  RenderServices& r = RenderService();
  const float f = Factor();
  r.GR_Draw_SetColour(PhysicsDebug_Colour(colour));
  r.GR_Draw_Ellipse((c.x - radius) * f, (c.y - radius) * f, (c.x + radius) * f, (c.y + radius) * f, false);
}

void CPhysicsDebugRender::DrawParticles(const b2Vec2* centres, float radius, const uint8_t (*colours)[4],
                                        int32 count) {
  RenderServices& r = RenderService();
  const float f = Factor();
  for (int32 i = 0; i < count; ++i) {
    const uint8_t* c = colours[i];
    // Packed in the same order as PhysicsDebug_Colour; the fourth byte of each colour is not used.
    r.GR_Draw_SetColour(uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16);
    const b2Vec2& p = centres[i];
    r.GR_Draw_Ellipse((p.x - radius) * f, (p.y - radius) * f, (p.x + radius) * f, (p.y + radius) * f, true);
  }
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) {
  RenderServices& r = RenderService();
  const float f = Factor();
  r.GR_Draw_SetColour(PhysicsDebug_Colour(colour));
  r.GR_Draw_Line(p1.x * f, p1.y * f, p2.x * f, p2.y * f);
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& xf) {
  RenderServices& r = RenderService();
  const float f = Factor();
  const b2Vec2 p = xf.p;
  const float c = xf.q.c, s = xf.q.s;
  r.GR_Draw_SetColour(kRed);
  r.GR_Draw_Line(p.x * f, p.y * f, (p.x + kAxisLength * c) * f, (p.y + kAxisLength * s) * f);
  r.GR_Draw_SetColour(kBlue);
  // The second axis is the first turned by a quarter: for a body at 90 degrees (c = 0, s = 1) the
  // red line runs along +y and the blue one along -x.
  r.GR_Draw_Line(p.x * f, p.y * f, (p.x - kAxisLength * s) * f, (p.y + kAxisLength * c) * f);
}

void CPhysicsDebugRender::DrawPoint(const b2Vec2& p, float, const b2Color& colour) {
  RenderServices& r = RenderService();
  const float f = Factor();
  r.GR_Draw_SetColour(PhysicsDebug_Colour(colour));
  r.GR_Draw_Point(p.x * f, p.y * f);
}

void CPhysicsWorld::DrawDebug(int32_t flags) {
  debugRender_->SetFlags(PhysicsDebug_LibraryFlags(flags));
  world_->DebugDraw();
  // The library has no particle drawing: the liquid layer draws its own with the shapes.
  if (debugRender_->GetFlags() & b2Draw::e_shapeBit) liquid_->DrawDebug(*debugRender_);
  // The bits are on only during this call, so the renderer is left with nothing enabled.
  debugRender_->SetFlags(0);
}

// The body must exist, which physics_draw_debug checks before calling.
void PhysicsObject_DebugDraw(const CPhysicsObject& object, float f) {
  RenderServices& r = RenderService();
  const b2Body* body = object.body;
  const b2Vec2 at = body->GetPosition();
  const b2Rot rotation(body->GetAngle());
  // Only circles and polygons are drawn; edge and chain fixtures are passed over.
  for (const b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext()) {
    const b2Shape* shape = fixture->GetShape();
    if (shape->GetType() == b2Shape::e_circle) {
      // Around the body's position: the circle's own offset is not applied.
      const float radius = shape->m_radius;
      r.GR_Draw_Ellipse((at.x - radius) * f, (at.y - radius) * f, (at.x + radius) * f, (at.y + radius) * f, true);
    } else if (shape->GetType() == b2Shape::e_polygon) {
      const auto* polygon = static_cast<const b2PolygonShape*>(shape);
      const int32 n = polygon->m_count;
      for (int32 i = 0; i < n; ++i) {
        // Vertices are stored in the body's own frame, so they are turned first and moved
        // afterwards.
        const b2Vec2 a = b2Mul(rotation, polygon->m_vertices[i]) + at;
        const b2Vec2 b = b2Mul(rotation, polygon->m_vertices[(i + 1) % n]) + at;
        r.GR_Draw_Line(a.x * f, a.y * f, b.x * f, b.y * f);
      }
    }
  }
  for (const b2JointEdge* edge = body->GetJointList(); edge; edge = edge->next) {
    b2Joint* joint = edge->joint;
    const CPhysicsJoint* record = PhysicsJoint_FindByJoint(joint);
    // The record's kind comes first because a rope is a distance joint to the library: by its
    // record it falls to the default and is not drawn, while the library's type alone would make
    // it a distance line.
    const JointKind kind = record ? record->kind : JointKind(int32_t(joint->GetType()));
    const b2Vec2 a = joint->GetAnchorA(), b = joint->GetAnchorB();
    switch (kind) {
      case JointKind::Revolute: {
        const float ax = a.x * f, ay = a.y * f;
        // The cross is offset after scaling, so it stays 4 pixels wide at any world scale.
        r.GR_Draw_Line(ax - 2, ay - 2, ax + 2, ay + 2);
        r.GR_Draw_Line(ax - 2, ay + 2, ax + 2, ay - 2);
        break;
      }
      case JointKind::Prismatic:
        r.GR_Draw_Line(a.x * f, a.y * f, at.x * f, at.y * f);
        break;
      case JointKind::Distance:
        r.GR_Draw_Line(a.x * f, a.y * f, b.x * f, b.y * f);
        break;
      case JointKind::Pulley: {
        const auto* pulley = static_cast<const b2PulleyJoint*>(joint);
        const bool isA = joint->GetBodyA() == body;
        const b2Vec2 own = isA ? a : b;
        const b2Vec2 ground = isA ? pulley->GetGroundAnchorA() : pulley->GetGroundAnchorB();
        const b2Vec2 ga = pulley->GetGroundAnchorA(), gb = pulley->GetGroundAnchorB();
        r.GR_Draw_Line(own.x * f, own.y * f, ground.x * f, ground.y * f);
        // The line between the two ground anchors does not depend on the body, while the one
        // before it follows only this body's side of the pulley.
        r.GR_Draw_Line(ga.x * f, ga.y * f, gb.x * f, gb.y * f);
        break;
      }
      default:
        break;
    }
  }
}

using namespace physics_args;

PHYSICS_BUILTIN(physics_world_draw_debug) {
  CPhysicsWorld* world = PhysicsWorld_Current();
  if (!world) return Report("The current room does not have a physics world representation");
  world->DrawDebug(T(args, 0));
}

PHYSICS_BUILTIN(physics_draw_debug) {
  CPhysicsWorld* world = PhysicsWorld_Current();
  if (!world) return Report("The current room does not have a physics world representation");
  const auto* object = self ? static_cast<const CPhysicsObject*>(self->physics_object) : nullptr;
  // An instance without a body draws nothing and reports nothing.
  if (object && object->body) PhysicsObject_DebugDraw(*object, float(1.0 / double(world->scale)));
}
