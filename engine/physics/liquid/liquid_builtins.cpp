// The liquid-particle built-ins: particles, groups, settings, particle data into byte buffers
// and drawing particles with a sprite.
#include "engine/physics/liquid/liquid_builtins.h"

#include <cmath>
#include <string>

#include "engine/core/console.h"
#include "engine/core/function_table.h"
#include "engine/data/buffer.h"
#include "engine/data/ds_list.h"
#include "engine/data/ds_table.h"
#include "engine/physics/physics_fixture.h"
#include "engine/physics/physics_arguments.h"
#include "engine/physics/physics_world.h"
#include "engine/render/batch.h"
#include "engine/render/textures.h"
#include "engine/resources/sprite.h"
#include "engine/world/room.h"

namespace {

using namespace physics_args;

// Multiplying by this turns script degrees into the radians that the liquid and std::cos take: 90
// becomes about 1.571.
constexpr float kDegrees = kPhysicsPi / 180.0f;

// The room's world, or null after the built-in's own message.
CPhysicsWorld* WorldFor(const char* name) {
  // Fetched anew on every call rather than kept, so the built-ins follow whichever world is
  // current. Each caller must test the result for null before touching the liquid.
  CPhysicsWorld* world = PhysicsWorld_Current();
  if (!world) {
    // A null name selects the message without a function name. The flag built-ins, the angular
    // velocity getter and the density setter rely on this.
    if (name) {
      const std::string text = std::string(name) + "() The current room does not have a physics world representation";
      Report(text.c_str());
    } else {
      Report("The current room does not have a physics world representation");
    }
  }
  return world;
}

// A script colour (blue-green-red) and alpha as the liquid's red, green, blue, alpha bytes.
void ColourBytes(double colour, double alpha, uint8_t out[4]) {
  // The colour is rounded to the nearest whole number, and a NaN or infinite one counts as 0
  // (black), because converting such a value to an integer is undefined. Red is the lowest byte,
  // so 255 gives 255, 0, 0 and 16711680 gives 0, 0, 255.
  const uint32_t c = uint32_t(int64_t(std::nearbyint(std::isfinite(colour) ? colour : 0)));
  out[0] = uint8_t(c & 255);
  out[1] = uint8_t(c >> 8 & 255);
  out[2] = uint8_t(c >> 16 & 255);
  // Alpha is cut, not rounded: 0.5 gives 127.5 and so 127.
  const double a = std::trunc(alpha * 255.0);
  // The low byte is kept, so an alpha outside 0 to 1 wraps instead of clamping: 2 gives 510 and is
  // stored as 254. The bound of 9e18 keeps the value within int64_t, since a conversion out of
  // range is undefined.
  out[3] = uint8_t(uint32_t(int64_t(std::isfinite(a) && std::fabs(a) < 9e18 ? a : 0)) & 255);
}

// Tests the first n arguments only and prints the built-in's name when one fails. Whatever comes
// after them needs its own handling: physics_particle_create tests 5 and leaves the colour and
// alpha to ColourBytes, which replaces non-finite input itself.
bool Finite(Value* args, int n, const char* name) {
  if (AllFinite(args, n)) return true;
  RunnerConsole.Output("Physics: %s needs finite numbers\n", name);
  return false;
}

// --- Particles -----------------------------------------------------------------------------------

PHYSICS_BUILTIN(physics_particle_create) {
  // The result is set first, so each early return below hands the script -1 instead of an index.
  result.SetReal(-1);
  CPhysicsWorld* w = WorldFor("physics_particle_create");
  if (!w || !Finite(args, 5, "physics_particle_create")) return;
  // Scripts give positions and speeds in room units and the liquid works in world units, so both
  // are multiplied by the scale: at a scale of 0.1, an x of 320 becomes 32. The code that reads
  // them back divides by the same scale.
  const float s = w->scale;
  uint8_t colour[4];
  ColourBytes(D(args, 5), D(args, 6), colour);
  LiquidSystem& liquid = w->Liquid();
  // The message is for a full world in which no maximum was set (maxCount is 0). With a maximum
  // set, the call goes on and CreateParticle decides what a full liquid does.
  if (liquid.Count() >= liquid.Capacity() && liquid.maxCount == 0) {
    RunnerConsole.Output("Physics: a world holds at most %d liquid particles\n", int(kLiquidParticleCap));
    return;
  }
  result.SetReal(liquid.CreateParticle(uint32_t(T(args, 0)), b2Vec2(F(args, 1) * s, F(args, 2) * s),
                                       b2Vec2(F(args, 3) * s, F(args, 4) * s), colour, I(args, 7)));
}

PHYSICS_BUILTIN(physics_particle_delete) {
  // The index goes on as given, without a range test at this level, unlike in
  // physics_particle_set_flags.
  if (CPhysicsWorld* w = WorldFor("physics_particle_delete")) w->Liquid().DestroyParticle(I(args, 0));
}

PHYSICS_BUILTIN(physics_particle_delete_region_circle) {
  CPhysicsWorld* w = WorldFor("physics_particle_delete_region_circle");
  if (!w || !Finite(args, 3, "physics_particle_delete_region_circle")) return;
  b2CircleShape circle;
  // A negative radius counts as its absolute value. The circle stays centred on its own origin,
  // and the transform below carries it to the script's point.
  circle.m_radius = std::fabs(F(args, 2) * w->scale);
  w->Liquid().DestroyInShape(circle, b2Transform(b2Vec2(F(args, 0) * w->scale, F(args, 1) * w->scale), b2Rot(0)));
}

PHYSICS_BUILTIN(physics_particle_delete_region_box) {
  CPhysicsWorld* w = WorldFor("physics_particle_delete_region_box");
  if (!w || !Finite(args, 4, "physics_particle_delete_region_box")) return;
  // The script's sizes are half extents, as SetAsBox takes them: at a scale of 0.1, a width
  // argument of 20 gives hw = 2, a box 40 room units wide.
  const float hw = std::fabs(F(args, 2) * w->scale), hh = std::fabs(F(args, 3) * w->scale);
  if (!(hw > 0) || !(hh > 0)) return;  // a box of no extent holds nothing
  b2PolygonShape box;
  box.SetAsBox(hw, hh);
  w->Liquid().DestroyInShape(box, b2Transform(b2Vec2(F(args, 0) * w->scale, F(args, 1) * w->scale), b2Rot(0)));
}

PHYSICS_BUILTIN(physics_particle_delete_region_poly) {
  CPhysicsWorld* w = WorldFor("physics_particle_delete_region_poly");
  if (!w) return;
  // The list holds x and y in turn. An unknown or empty list ends the call without a message,
  // while a polygon that can't be used is reported.
  CDS_List* list = Ds_Lookup(DsListTable(), I(args, 0));
  if (!list) return;
  const int32_t length = list->Size();
  if (length <= 0) return;
  std::vector<b2Vec2> points;
  // Testing k + 1 drops a last x that has no y: a list of 7 values gives the pairs at 0, 2 and 4,
  // so three points. Points beyond kLiquidPolygonPoints are ignored.
  for (int32_t k = 0; k + 1 < length && points.size() < size_t(kLiquidPolygonPoints); k += 2)
    points.emplace_back(float(list->GetItem(k)->real) * w->scale, float(list->GetItem(k + 1)->real) * w->scale);
  // This must come before Set, which expects at least three points that span an area and asserts
  // on less.
  if (!Physics_PolygonUsable(points.data(), int32_t(points.size()))) {
    RunnerConsole.Output("Physics: physics_particle_delete_region_poly needs at least 3 points that enclose an area\n");
    return;
  }
  b2PolygonShape polygon;
  // The library builds the convex hull of the points, so a dent in the outline is filled in and
  // particles inside the dent are covered too.
  polygon.Set(points.data(), int32_t(points.size()));
  // The points are already world positions, so the transform is the identity; the circle and box
  // are instead built around the origin and moved.
  w->Liquid().DestroyInShape(polygon, b2Transform(b2Vec2(0, 0), b2Rot(0)));
}

PHYSICS_BUILTIN(physics_particle_set_flags) {
  CPhysicsWorld* w = WorldFor(nullptr);
  if (!w) return;
  const int32_t index = I(args, 0);
  // The new flags replace the old ones rather than being added to them. An index outside 0 to
  // Count() - 1 is ignored silently.
  if (index >= 0 && index < w->Liquid().Count()) w->Liquid().Particle(index).flags = uint32_t(T(args, 1));
}

PHYSICS_BUILTIN(physics_particle_set_category_flags) {
  CPhysicsWorld* w = WorldFor(nullptr);
  if (!w) return;
  // Category 0 selects every particle, as it does when drawing, so particles whose own category is
  // 0 can't be addressed alone.
  const int32_t category = I(args, 0);
  LiquidSystem& liquid = w->Liquid();
  for (int32_t i = 0; i < liquid.Count(); ++i)
    if (category == 0 || liquid.Particle(i).category == category) liquid.Particle(i).flags = uint32_t(T(args, 1));
}

PHYSICS_BUILTIN(physics_particle_count) {
  result.SetReal(-1);
  if (CPhysicsWorld* w = WorldFor("physics_particle_count")) result.SetReal(w->Liquid().Count());
}

// Particles [first, first + count) into the buffer by flag bit, at its position, which is then
// put back.
void WriteParticleData(const CPhysicsWorld& w, IBuffer* buffer, int32_t flags, int64_t first, int64_t count) {
  const LiquidSystem& liquid = w.Liquid();
  // A range that isn't wholly inside the particle array writes nothing, not even the part that
  // fits. The sum is 64-bit, so a large first index can't overflow and slip past the test.
  if (first < 0 || count < 0 || first + count > liquid.Count()) return;
  // Remembered so that the script can read the data from where it was written without seeking back
  // itself.
  const int64_t start = buffer->Position();
  // Turns world units back into room units: at a scale of 0.1, a stored x of 3.2 is written as 32.
  const float f = 1.0f / w.scale;
  // Values travel to the buffer as doubles, which hold any 32-bit integer exactly, so flags and
  // packed colours lose nothing on the way.
  auto put = [buffer](int32_t type, double v) {
    const Value value = Value::MakeReal(v);
    buffer->Write(type, &value);
  };
  for (int64_t i = first; i < first + count; ++i) {
    const LiquidParticle& p = liquid.Particle(int32_t(i));
    // The order of these tests is the record layout that scripts depend on, and unselected fields
    // leave no gap. With flags 31 a particle takes 4 + 8 + 8 + 4 + 4 = 28 bytes; with flags 18 it
    // takes 12, the position and then the category.
    if (flags & 1) put(buffer_u32, double(p.flags));
    if (flags & 2) put(buffer_f32, p.position.x * f), put(buffer_f32, p.position.y * f);
    if (flags & 4) put(buffer_f32, p.velocity.x * f), put(buffer_f32, p.velocity.y * f);
    // The colour is repacked with alpha in the top byte, then red, green and blue, the same order
    // as the vertex colours in DrawParticles. Opaque red is written as 0xFFFF0000.
    if (flags & 8)
      put(buffer_u32, double(uint32_t(p.colour[3]) << 24 | uint32_t(p.colour[0]) << 16 | uint32_t(p.colour[1]) << 8 |
                             uint32_t(p.colour[2])));
    if (flags & 16) put(buffer_s32, double(p.category));
  }
  buffer->Seek(0, start);
}

PHYSICS_BUILTIN(physics_particle_get_data) {
  result.SetReal(-1);
  CPhysicsWorld* w = WorldFor("physics_particle_data");
  if (!w) return;
  IBuffer* buffer = GetBufferById(I(args, 0));
  if (!buffer) return Report("Illegal Buffer Index");
  // Covers the whole array, from index 0 to the current count; with no particles nothing is
  // written.
  WriteParticleData(*w, buffer, T(args, 1), 0, w->Liquid().Count());
}

PHYSICS_BUILTIN(physics_particle_get_data_particle) {
  result.SetReal(-1);
  CPhysicsWorld* w = WorldFor("physics_particle_get_data_particle");
  if (!w) return;
  // Here the buffer is the second argument, after the particle index, whereas
  // physics_particle_get_data takes it first.
  IBuffer* buffer = GetBufferById(I(args, 1));
  if (!buffer) return Report("Illegal Buffer Index");
  // A count of 1 makes the range test in WriteParticleData check the index too: a negative one, or
  // one at or past the count, writes nothing.
  WriteParticleData(*w, buffer, T(args, 2), I(args, 0), 1);
}

// --- Drawing -------------------------------------------------------------------------------------

struct Vertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
// GR_Batch_Reserve is given a vertex size of 24 as a plain number, so a field added to Vertex
// without changing that call would misplace every vertex after the first.
static_assert(sizeof(Vertex) == 24);

// A particle without flags has no bit to match, so it passes whatever the mask is; otherwise one
// shared bit is enough. Category 0 lets all categories through.
bool Selected(const LiquidParticle& p, uint32_t typemask, int32_t category) {
  return (p.flags == 0 || (p.flags & typemask) != 0) && (category == 0 || p.category == category);
}

// Unlike ColourBytes, this clamps: an alpha of 2 gives 255, and negative or non-finite values give
// 0.
uint32_t ClampedByte(double v) { return v <= 0 || !std::isfinite(v) ? 0 : v >= 255 ? 255 : uint32_t(v); }

// Both draws: the selected particles as quads of the sub-image; ext with its own scale, angle
// and colour.
void DrawParticles(Value* args, bool ext) {
  CPhysicsWorld* w = WorldFor("physics_particles_draw");
  if (!w) return;
  const CSprite* sprite = Sprite_Get(I(args, 2));
  // The frame count test also protects the remainder below from a division by zero.
  if (!sprite || sprite->pageEntries.empty() || sprite->frameCount <= 0) return;
  // The sub-image wraps in both directions. With 4 frames, 9 gives 1, and -1 has the remainder -1,
  // which becomes 3.
  int32_t frame = I(args, 3) % sprite->frameCount;
  if (frame < 0) frame += sprite->frameCount;
  if (size_t(frame) >= sprite->pageEntries.size() || !sprite->pageEntries[size_t(frame)]) return;
  const TexturePageEntry& e = *sprite->pageEntries[size_t(frame)];
  if (!GR_Texture_Exists(e.texturePage)) return;
  const TextureSlot* slot = GR_Texture_GetSlot(e.texturePage);
  if (!slot || !slot->texture || slot->width <= 0 || slot->height <= 0) return;
  const uint32_t typemask = uint32_t(T(args, 0));
  const int32_t category = I(args, 1);
  const LiquidSystem& liquid = w->Liquid();
  int32_t selected = 0;
  // The first of two passes: the batch needs the exact number of vertices before any is written.
  // Both passes must use the same Selected test on unchanged particles, or the second would write
  // past the reserved space or leave part of it unfilled.
  for (int32_t i = 0; i < liquid.Count(); ++i) selected += Selected(liquid.Particle(i), typemask, category);
  if (selected == 0) return;

  // A target size of 0 counts as 1 here; the data file's entry is left as it is.
  const float tw = e.targetWidth == 0 ? 1.0f : float(e.targetWidth);
  const float th = e.targetHeight == 0 ? 1.0f : float(e.targetHeight);
  // Texture coordinates are fractions of the page: on a page 1024 wide, a source x of 256 and
  // width of 64 give u0 = 0.25 and u1 = 0.3125.
  const float iw = 1.0f / float(slot->width), ih = 1.0f / float(slot->height);
  const float u0 = float(e.sourceX) * iw, v0 = float(e.sourceY) * ih;
  const float u1 = float(e.sourceX + e.sourceWidth) * iw, v1 = float(e.sourceY + e.sourceHeight) * ih;
  const float ox = float(sprite->xOrigin), oy = float(sprite->yOrigin);
  // Offsets from the particle to the quad's edges, arranged so that the sprite's origin lands on
  // the particle. With a target x of 2, an origin of 16 and a width of 28, l is -14 and r is 14.
  float l = float(e.targetX) - ox, t = float(e.targetY) - oy, r = l + tw, b = t + th;
  float c = 1, sn = 0;
  bool rotate = false;
  uint32_t fixedColour = 0;
  if (ext) {
    const float xs = F(args, 4), ys = F(args, 5);
    // Scaling the offset as well as the size keeps the origin on the particle: l = -14 and a width
    // of 28 at scale 2 give -28 and 28. A negative scale mirrors the quad, with r to the left of
    // l.
    l *= xs, t *= ys;
    r = l + tw * xs, b = t + th * ys;
    const float a = F(args, 6) * kDegrees;
    // Angles under 0.001 radians, about 0.06 degrees, skip the rotation and leave the corners as
    // they are.
    rotate = !(std::fabs(a) < 0.001f);
    c = std::cos(a), sn = std::sin(a);
    const uint32_t bgr = uint32_t(int64_t(std::nearbyint(std::isfinite(D(args, 7)) ? D(args, 7) : 0)));
    // Swaps red and blue from the script's order into the vertex order and puts alpha on top:
    // colour 255 with alpha 0.5 becomes 0x7FFF0000.
    fixedColour = ClampedByte(std::trunc(D(args, 8) * 255.0)) << 24 | (bgr & 0xFF) << 16 | (bgr & 0xFF00) |
                  (bgr >> 16 & 0xFF);
  }
  // Corner offsets c0..c3 and their texture coordinates.
  float corners[4][2] = {{l, t}, {r, t}, {r, b}, {l, b}};
  // All particles share the same four corners, so the rotation is done once here and the loop
  // below only adds positions.
  if (rotate)
    for (auto& k : corners) {
      // Both old coordinates are copied first, because k[0] is overwritten before k[1] is computed
      // from it. At 90 degrees the offset (10, 0) becomes (0, -10), which is a counter-clockwise
      // turn where y grows downwards.
      const float dx = k[0], dy = k[1];
      k[0] = dx * c + dy * sn;
      k[1] = -dx * sn + dy * c;
    }
  const float uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
  // Two triangles, c0 c1 c2 and c2 c3 c0, share the diagonal from c0 to c2; hence 6 vertices for
  // each particle.
  static constexpr int kOrder[6] = {0, 1, 2, 2, 3, 0};
  auto* v = static_cast<Vertex*>(GR_Batch_Reserve(PrimitiveType::TriangleList, slot->texture, 24, selected * 6));
  const float f = 1.0f / w->scale;
  for (int32_t i = 0; i < liquid.Count(); ++i) {
    const LiquidParticle& p = liquid.Particle(i);
    if (!Selected(p, typemask, category)) continue;
    const float px = p.position.x * f, py = p.position.y * f;
    // The plain draw takes each particle's own colour and alpha, while the extended one gives all
    // of them the single colour computed above.
    const uint32_t colour = ext ? fixedColour
                                : ClampedByte(double(p.colour[3]) / 255.0 * 255.0) << 24 | uint32_t(p.colour[0]) << 16 |
                                      uint32_t(p.colour[1]) << 8 | uint32_t(p.colour[2]);
    for (int k = 0; k < 6; ++k) {
      const int corner = kOrder[k];
      // The plain draw places c0 at the particle plus the entry's offset; corners as offsets.
      *v++ = Vertex{px + corners[corner][0], py + corners[corner][1], 0.0f, colour, uv[corner][0], uv[corner][1]};
    }
  }
}

// Arguments 4 to 8 are read only when ext is true, so the plain draw needs just the first four.
PHYSICS_BUILTIN(physics_particle_draw) { DrawParticles(args, false); }
PHYSICS_BUILTIN(physics_particle_draw_ext) { DrawParticles(args, true); }

// --- Groups --------------------------------------------------------------------------------------

PHYSICS_BUILTIN(physics_particle_group_begin) {
  CPhysicsWorld* w = WorldFor("physics_particle_group_begin");
  if (!w || !Finite(args, 11, "physics_particle_group_begin")) return;
  const float s = w->scale;
  // The definition lives in the world between calls: this fills everything except the shape, one
  // of the shape built-ins sets that, and physics_particle_group_end creates the group. The shape
  // isn't reset here, so an earlier one stays until a shape built-in replaces it.
  LiquidGroupDefinition& d = w->groupDefinition;
  d.flags = uint32_t(T(args, 0));
  d.groupFlags = uint32_t(T(args, 1));
  d.position = b2Vec2(F(args, 2) * s, F(args, 3) * s);
  // The angle changes sign on its way to radians, so 90 is stored as about -1.571. The angular
  // velocity below is converted with its sign kept.
  d.angle = -F(args, 4) * kDegrees;
  d.linearVelocity = b2Vec2(F(args, 5) * s, F(args, 6) * s);
  d.angularVelocity = F(args, 7) * kDegrees;
  ColourBytes(D(args, 8), D(args, 9), d.colour);
  d.strength = F(args, 10);
  d.category = I(args, 11);
}

PHYSICS_BUILTIN(physics_particle_group_circle) {
  CPhysicsWorld* w = WorldFor("physics_particle_group_circle");
  if (!w || !Finite(args, 1, "physics_particle_group_circle")) return;
  LiquidShape& shape = w->groupDefinition.shape;
  // Starting from a fresh shape drops what an earlier shape call left behind, such as polygon
  // points or box sizes.
  shape = LiquidShape{};
  shape.kind = LiquidShape::Circle;
  shape.radius = std::fabs(F(args, 0) * w->scale);
}

PHYSICS_BUILTIN(physics_particle_group_box) {
  CPhysicsWorld* w = WorldFor("physics_particle_group_box");
  if (!w || !Finite(args, 2, "physics_particle_group_box")) return;
  LiquidShape& shape = w->groupDefinition.shape;
  shape = LiquidShape{};
  shape.kind = LiquidShape::Box;
  // A size of 0 counts as 1 room unit and a negative one as its absolute value: at a scale of 0.1,
  // 0 gives 0.1 and -20 gives 2.
  shape.halfWidth = std::fabs((F(args, 0) == 0 ? 1.0f : F(args, 0)) * w->scale);
  shape.halfHeight = std::fabs((F(args, 1) == 0 ? 1.0f : F(args, 1)) * w->scale);
}

PHYSICS_BUILTIN(physics_particle_group_polygon) {
  CPhysicsWorld* w = WorldFor("physics_particle_group_polygon");
  if (!w) return;
  // The point list starts empty, so calling this again begins a new outline. The points follow
  // through physics_particle_group_add_point.
  w->groupDefinition.shape = LiquidShape{};
  w->groupDefinition.shape.kind = LiquidShape::Polygon;
}

PHYSICS_BUILTIN(physics_particle_group_add_point) {
  CPhysicsWorld* w = WorldFor("physics_particle_group_add_point");
  if (!w || !Finite(args, 2, "physics_particle_group_add_point")) return;
  LiquidShape& shape = w->groupDefinition.shape;
  // A point counts only while the current shape is a polygon. After a circle or box, or once the
  // list is full, it is dropped without a message.
  if (shape.kind == LiquidShape::Polygon && shape.points.size() < size_t(kLiquidPolygonPoints))
    shape.points.emplace_back(F(args, 0) * w->scale, F(args, 1) * w->scale);
}

PHYSICS_BUILTIN(physics_particle_group_end) {
  result.SetReal(-1);
  CPhysicsWorld* w = WorldFor("physics_particle_group_end");
  if (!w) return;
  // Nothing in this built-in clears the definition after the group is made.
  result.SetReal(w->Liquid().CreateGroup(w->groupDefinition));
}

PHYSICS_BUILTIN(physics_particle_group_join) {
  if (CPhysicsWorld* w = WorldFor("physics_particle_group_join")) w->Liquid().JoinGroups(I(args, 0), I(args, 1));
}

PHYSICS_BUILTIN(physics_particle_group_delete) {
  if (CPhysicsWorld* w = WorldFor("physics_particle_group_delete")) w->Liquid().DestroyGroup(I(args, 0));
}

PHYSICS_BUILTIN(physics_particle_set_group_flags) {
  CPhysicsWorld* w = WorldFor(nullptr);
  if (!w) return;
  // Replaces the group's own flags; the flags of its particles are not touched here. An id without
  // a group is ignored.
  if (LiquidGroup* g = w->Liquid().Group(I(args, 0))) g->flags = uint32_t(T(args, 1));
}

PHYSICS_BUILTIN(physics_particle_get_group_flags) {
  result.SetReal(-1);
  CPhysicsWorld* w = WorldFor(nullptr);
  if (!w) return;
  const LiquidGroup* g = w->Liquid().Group(I(args, 0));
  // Scripts can tell the cases apart only in part: -1 means no world, but 0 is both a missing
  // group and a group without flags.
  result.SetReal(g ? double(g->flags) : 0);
}

PHYSICS_BUILTIN(physics_particle_group_count) {
  result.SetReal(-1);
  CPhysicsWorld* w = WorldFor("physics_particle_group_count");
  if (!w) return;
  const LiquidGroup* g = w->Liquid().Group(I(args, 0));
  result.SetReal(g ? g->count : 0);
}

PHYSICS_BUILTIN(physics_particle_group_get_data) {
  result.SetReal(-1);
  CPhysicsWorld* w = WorldFor("physics_particle_group_get_data");
  if (!w) return;
  IBuffer* buffer = GetBufferById(I(args, 1));
  if (!buffer) return Report("Illegal Buffer Index");
  // The particles of a group lie side by side in the liquid's array, so its first index and count
  // describe them all. A missing group leaves the buffer as it was.
  if (const LiquidGroup* g = w->Liquid().Group(I(args, 0)))
    WriteParticleData(*w, buffer, T(args, 2), g->firstIndex, g->count);
}

// A group getter: the value from the group in the truncated slot (0 for an empty one).
template <typename Read>
void GroupValue(Value& result, Value* args, const char* name, Read read) {
  result.SetReal(-1);
  CPhysicsWorld* w = WorldFor(name);
  if (!w) return;
  const int32_t slot = T(args, 0);
  // The group is tested before read is called, which lets the getter expressions follow
  // l.Group(slot) without a null test of their own.
  result.SetReal(w->Liquid().Group(slot) ? double(read(*w, slot)) : 0);
}

// Defines a whole built-in around one expression, which may use the liquid l, the slot and the
// factor f from world to room units. Many expressions need only some of these, hence the
// maybe_unused marks.
#define GROUP_GETTER(name, message, expression)                                             \
  PHYSICS_BUILTIN(name) {                                                                   \
    GroupValue(result, args, message, [](const CPhysicsWorld& w, int32_t slot) {            \
      [[maybe_unused]] const LiquidSystem& l = w.Liquid();                                   \
      [[maybe_unused]] const float f = 1.0f / w.scale;                                       \
      return (expression);                                                                   \
    });                                                                                      \
  }

// Mass and inertia are returned as the liquid computes them, in world units. Centres, velocities
// and positions are multiplied by f to give room units, and the angle and angular velocity become
// degrees: 1 radian gives about 57.3.
GROUP_GETTER(physics_particle_group_get_mass, "physics_particle_group_get_mass", l.GroupMass(slot))
GROUP_GETTER(physics_particle_group_get_inertia, "physics_particle_group_get_inertia", l.GroupInertia(slot))
GROUP_GETTER(physics_particle_group_get_centre_x, "physics_particle_group_get_centre_x", l.GroupCentre(slot).x * f)
GROUP_GETTER(physics_particle_group_get_centre_y, "physics_particle_group_get_centre_y", l.GroupCentre(slot).y * f)
GROUP_GETTER(physics_particle_group_get_vel_x, "physics_particle_group_get_vel_x", l.GroupVelocity(slot).x * f)
GROUP_GETTER(physics_particle_group_get_vel_y, "physics_particle_group_get_vel_y", l.GroupVelocity(slot).y * f)
GROUP_GETTER(physics_particle_group_get_ang_vel, nullptr, l.GroupAngularVelocity(slot) * 180.0f / kPhysicsPi)
GROUP_GETTER(physics_particle_group_get_x, "physics_particle_group_get_x", l.Group(slot)->position.x * f)
GROUP_GETTER(physics_particle_group_get_y, "physics_particle_group_get_y", l.Group(slot)->position.y * f)
GROUP_GETTER(physics_particle_group_get_angle, "physics_particle_group_get_angle",
             l.Group(slot)->angle * 180.0f / kPhysicsPi)

// --- Settings ------------------------------------------------------------------------------------

#define SETTING_GETTER(name, message, expression)                      \
  PHYSICS_BUILTIN(name) {                                              \
    result.SetReal(-1);                                                \
    if (CPhysicsWorld* w = WorldFor(message)) {                        \
      [[maybe_unused]] const LiquidSystem& l = w->Liquid();             \
      result.SetReal(double(expression));                              \
    }                                                                  \
  }

SETTING_GETTER(physics_particle_get_max_count, "physics_particle_max_count", l.maxCount)
SETTING_GETTER(physics_particle_get_radius, "physics_particle_radius", l.radius / w->scale)
SETTING_GETTER(physics_particle_get_density, "physics_particle_density", l.density)
SETTING_GETTER(physics_particle_get_damping, "physics_particle_damping", l.damping)
SETTING_GETTER(physics_particle_get_gravity_scale, "physics_particle_gravity_scale", l.gravityScale)

PHYSICS_BUILTIN(physics_particle_set_max_count) {
  CPhysicsWorld* w = WorldFor("physics_particle_set_max_count");
  if (!w) return;
  const int32_t count = I(args, 0);
  // A maximum out of range is refused, not clamped, and the old one stays in force. 0 is accepted
  // and is the value that physics_particle_create reads as no maximum set.
  if (count > kLiquidParticleCap || count < 0) {
    RunnerConsole.Output("Physics: a world holds at most %d liquid particles; the maximum stays %d\n",
                         int(kLiquidParticleCap), int(w->Liquid().maxCount));
    return;
  }
  w->Liquid().maxCount = count;
}

// The settings a liquid can be stepped with: finite, radius above 0, the rest 0 or more.
void SetSetting(const char* name, Value* args, float LiquidSystem::*field, bool scaled) {
  CPhysicsWorld* w = WorldFor(name);
  if (!w) return;
  // Only a length, here the radius, is scaled: 16 at a scale of 0.1 is stored as 1.6, and
  // physics_particle_get_radius divides it back. Density and damping are stored as given.
  const float v = scaled ? float(args[0].real) * w->scale : F(args, 0);
  // The test runs on the scaled value, so a radius so small that it becomes 0 as a float is
  // refused too. A refused value leaves the setting unchanged.
  if (!std::isfinite(v) || v < 0 || (scaled && v == 0)) {
    RunnerConsole.Output("Physics: %s needs a finite number%s\n", name ? name : "physics_particle_set_density",
                         scaled ? " above 0" : " of 0 or more");
    return;
  }
  w->Liquid().*field = v;
}

PHYSICS_BUILTIN(physics_particle_set_radius) { SetSetting("physics_particle_set_radius", args, &LiquidSystem::radius, true); }
// The null name makes WorldFor use its general message; SetSetting supplies the density setter's
// name itself for its own message.
PHYSICS_BUILTIN(physics_particle_set_density) { SetSetting(nullptr, args, &LiquidSystem::density, false); }
PHYSICS_BUILTIN(physics_particle_set_damping) {
  SetSetting("physics_particle_set_damping", args, &LiquidSystem::damping, false);
}
PHYSICS_BUILTIN(physics_particle_set_gravity_scale) {
  CPhysicsWorld* w = WorldFor("physics_particle_set_gravity_scale");
  if (!w) return;
  // This doesn't go through SetSetting because a negative gravity scale is allowed: it makes the
  // liquid rise against gravity. A non-finite value is ignored without a message.
  if (std::isfinite(args[0].real)) w->Liquid().gravityScale = F(args, 0);
}

// The number in each row must stay above the highest argument index its built-in reads:
// physics_particle_create reads up to args 7 and has 8, and physics_particle_draw_ext reads up to
// 8 and has 9. A built-in that gains an argument needs its row changed as well.
const BuiltinRow kRows[] = {
    {"physics_particle_create", physics_particle_create, 8, true},
    {"physics_particle_delete", physics_particle_delete, 1, true},
    {"physics_particle_delete_region_circle", physics_particle_delete_region_circle, 3, false},
    {"physics_particle_delete_region_box", physics_particle_delete_region_box, 4, false},
    {"physics_particle_delete_region_poly", physics_particle_delete_region_poly, 1, false},
    {"physics_particle_set_flags", physics_particle_set_flags, 2, false},
    {"physics_particle_set_category_flags", physics_particle_set_category_flags, 2, false},
    {"physics_particle_draw", physics_particle_draw, 4, true},
    {"physics_particle_draw_ext", physics_particle_draw_ext, 9, true},
    {"physics_particle_count", physics_particle_count, 0, true},
    {"physics_particle_get_data", physics_particle_get_data, 2, true},
    {"physics_particle_get_data_particle", physics_particle_get_data_particle, 3, true},
    {"physics_particle_group_begin", physics_particle_group_begin, 12, true},
    {"physics_particle_group_circle", physics_particle_group_circle, 2, true},
    {"physics_particle_group_box", physics_particle_group_box, 3, true},
    {"physics_particle_group_polygon", physics_particle_group_polygon, 1, true},
    {"physics_particle_group_add_point", physics_particle_group_add_point, 3, true},
    {"physics_particle_group_end", physics_particle_group_end, 0, true},
    {"physics_particle_group_join", physics_particle_group_join, 2, true},
    {"physics_particle_group_delete", physics_particle_group_delete, 1, true},
    {"physics_particle_group_count", physics_particle_group_count, 1, true},
    {"physics_particle_group_get_data", physics_particle_group_get_data, 3, true},
    {"physics_particle_group_get_mass", physics_particle_group_get_mass, 1, false},
    {"physics_particle_group_get_inertia", physics_particle_group_get_inertia, 1, false},
    {"physics_particle_group_get_centre_x", physics_particle_group_get_centre_x, 1, false},
    {"physics_particle_group_get_centre_y", physics_particle_group_get_centre_y, 1, false},
    {"physics_particle_group_get_vel_x", physics_particle_group_get_vel_x, 1, false},
    {"physics_particle_group_get_vel_y", physics_particle_group_get_vel_y, 1, false},
    {"physics_particle_group_get_ang_vel", physics_particle_group_get_ang_vel, 1, false},
    {"physics_particle_group_get_x", physics_particle_group_get_x, 1, false},
    {"physics_particle_group_get_y", physics_particle_group_get_y, 1, false},
    {"physics_particle_group_get_angle", physics_particle_group_get_angle, 1, false},
    {"physics_particle_set_group_flags", physics_particle_set_group_flags, 2, false},
    {"physics_particle_get_group_flags", physics_particle_get_group_flags, 1, false},
    {"physics_particle_get_max_count", physics_particle_get_max_count, 0, false},
    {"physics_particle_get_radius", physics_particle_get_radius, 0, false},
    {"physics_particle_get_density", physics_particle_get_density, 0, false},
    {"physics_particle_get_damping", physics_particle_get_damping, 0, false},
    {"physics_particle_get_gravity_scale", physics_particle_get_gravity_scale, 0, false},
    {"physics_particle_set_max_count", physics_particle_set_max_count, 1, false},
    {"physics_particle_set_radius", physics_particle_set_radius, 1, false},
    {"physics_particle_set_density", physics_particle_set_density, 1, false},
    {"physics_particle_set_damping", physics_particle_set_damping, 1, false},
    {"physics_particle_set_gravity_scale", physics_particle_set_gravity_scale, 1, false},
};

}  // namespace

// The only way into this code from outside, as everything above sits in an unnamed namespace. A
// new built-in can be reached by scripts through this call only once it has a row in kRows.
void RegisterPhysicsParticleFunctions() {
  Function_AddRows(kRows);
}
