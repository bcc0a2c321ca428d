// Instance copies, object changes and physics bodies: the instance operations that move an
// instance between object lists and room lists or remake it from its object.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>

#include "engine/core/dispatch_epoch.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/physics_services.h"
#include "engine/core/seams/resource_services.h"
#include "engine/core/value.h"
#include "engine/core/variable_list.h"
#include "engine/world/instance.h"
#include "engine/world/object.h"
#include "engine/world/room.h"

namespace {

// Shape kinds of an object's physics body
constexpr int32_t kShapeCircle = 0, kShapeBox = 1, kShapePolygon = 2;
// Circles need equal scales within this much
constexpr float kScaleTolerance = 0.0001f;

}  // namespace

void CInstance::CopyFrom(const CInstance* source, bool addToObjectLists) {
  if (object) object->RemoveInstance(this);
  object = nullptr;
  carried_over = false;
  id = source->id;
  sprite_index = source->sprite_index;
  image_index = source->image_index;
  image_speed = source->image_speed;
  image_xscale = source->image_xscale;
  image_yscale = source->image_yscale;
  image_angle = source->image_angle;
  image_alpha = source->image_alpha;
  image_blend = source->image_blend;
  mask_index = source->mask_index;
  depth = source->depth;
  precise_mask = source->precise_mask;
  x = source->x;
  y = source->y;
  xstart = source->xstart;
  ystart = source->ystart;
  xprevious = source->xprevious;
  yprevious = source->yprevious;
  direction = source->direction;
  speed = source->speed;
  friction = source->friction;
  gravity_direction = source->gravity_direction;
  gravity = source->gravity;
  hspeed = source->hspeed;
  vspeed = source->vspeed;
  bbox_dirty = source->bbox_dirty;
  bbox_left = source->bbox_left;
  bbox_top = source->bbox_top;
  bbox_right = source->bbox_right;
  bbox_bottom = source->bbox_bottom;
  visible = source->visible;
  solid = source->solid;
  persistent = source->persistent;
  object_index = source->object_index;
  object = source->object;
  if (addToObjectLists && object) object->AddInstance(this);
  std::copy(std::begin(source->alarm), std::end(source->alarm), std::begin(alarm));
  if (variables && source->variables) variables->CopyFrom(*source->variables);
  for (int32_t n = 0; n < source->slot_count; ++n)
    if (Value* slot = SlotForWrite(n)) slot->Assign(&source->slots[n]);
  SetMarked(source->Marked());
  deactivated = source->deactivated;
  Instance_LivenessChanged();
  path_index = source->path_index;
  path_position = source->path_position;
  path_positionprevious = source->path_positionprevious;
  path_speed = source->path_speed;
  path_scale = source->path_scale;
  path_orientation = source->path_orientation;
  path_endaction = source->path_endaction;
  path_origin_x = source->path_origin_x;
  path_origin_y = source->path_origin_y;
  timeline_index = source->timeline_index;
  timeline_position_previous = source->timeline_position_previous;
  timeline_position = source->timeline_position;
  timeline_speed = source->timeline_speed;
  timeline_running = source->timeline_running;
  timeline_loop = source->timeline_loop;
  creation_code = source->creation_code;
  outside_room = source->outside_room;
  // The skeleton follows the copied sprite: a copy of the source's. Without one the target's own
  // goes too (it was made for the sprite the target no longer shows); a skeletal sprite makes a
  // new one on first use.
  DeleteSkeleton();
  if (source->skeleton) skeleton = ResourceService().Skeleton_Copy(source->skeleton);
}

// This is the end-of-batch half of ChangeObject. pending_object still holds the object the
// instance had before the batch's first change, so the instance leaves that list and joins the
// current object's list.
void CInstance::CommitObjectChange() {
  if (pending_object) pending_object->RemoveInstance(this);
  pending_object = nullptr;
  if (object) object->AddInstance(this);
  CRoom* room = Room_GetCurrent();
  // The re-sort happens only with a current room and an instance that RoomInstanceList_Settled
  // accepts. Otherwise the object lists are updated and the room list is left alone.
  if (!room || !RoomInstanceList_Settled(this)) return;
  // Removing before inserting by depth moves the instance to the place its current depth calls for
  // in the active list, without listing it twice.
  RoomInstanceList_Remove(&room->active, this);
  RoomInstanceList_InsertByDepth(&room->active, this);
}

void CInstance::ChangeObject(int32_t objectIndex) {
  // The instance stays in its old object's list until the batch ends: a run over that list sees
  // the change through the epoch.
  DispatchEpoch_Advance();
  PendingObjectChanges.AddUnique(this);
  // A second change within the batch keeps the object the instance had before the first.
  if (!pending_object) pending_object = object;
  object_index = objectIndex;
  object = Object_Lookup(objectIndex);
  if (!object) return;
  TakeObjectFields();
  PendingDepthChanges.AddUnique(this);
  if (CRoom* room = Room_GetCurrent()) RebuildPhysicsBody(room);
  bbox_dirty = true;
}

// Physics bodies ------------------------------------------------------------------------------

namespace {

// Fills one string argument into a 1024-byte buffer. snprintf cuts longer text short, and a null
// name prints as nothing.
std::string Formatted(const char* format, const char* name) {
  char text[1024];
  std::snprintf(text, sizeof text, format, name ? name : "");
  return text;
}

// Copies the object's physics properties into the settings block given to each new fixture.
PhysicsFixtureSettings FixtureSettings(const CObject& object) {
  PhysicsFixtureSettings s;
  s.density = object.density;
  s.restitution = object.restitution;
  s.collisionGroup = object.collisionGroup;
  s.linearDamping = object.linearDamping;
  s.angularDamping = object.angularDamping;
  s.friction = object.friction;
  s.sensor = object.sensor;
  s.awake = object.awake;
  s.kinematic = object.kinematic;
  return s;
}

}  // namespace

// Builds this instance's physics body from its object's shape points. It returns without a body if
// there is no physics object, no room or world, or if sprite_index names no sprite.
void CInstance::CreatePhysicsBody(CRoom* room) {
  SpriteInfo sprite;
  if (!object || !object->usesPhysics || !room || !room->physicsWorldObject ||
      !ResourceService().Sprite_GetInfo(sprite_index, &sprite))
    return;
  PhysicsServices& physics = PhysicsService();
  void* world = room->physicsWorldObject;
  // k is the world's scale. Point coordinates and the circle radius are multiplied by it; the
  // circle's body offset is not.
  const double k = physics.PhysicsWorld_GetScale(world);
  // A negative point count gives an empty span, not a huge size.
  const std::span<const ShapePoint> points(object->shapePoints, size_t(std::max(object->shapePointCount, 0)));
  float offsetX = 0, offsetY = 0;
  // This is checked before a fixture is created, so the early return leaves nothing to delete.
  if (object->shapeKind == kShapeCircle && points.size() < 2) {
    // A circle takes its radius from its second point: without one there is no body to make.
    ShowError(Formatted("Corrupt shape data for %s\n", object->name).c_str(), false);
    return;
  }
  const int32_t fixture = physics.PhysicsFixture_Create();
  if (object->shapeKind == kShapeCircle) {
    double e = image_xscale;
    // Scales that differ by the tolerance or more, or a NaN scale, fall back to 1. With xscale 2
    // and yscale 2.00005 the difference is 0.00005, so e stays 2.
    if (!(std::fabs(image_xscale - image_yscale) < kScaleTolerance)) {
      ShowError(Formatted("Image scale for physics object using circle collision should not vary across axes: %s\n",
                          object->name)
                    .c_str(),
                false);
      e = 1;
    }
    // The offset is the first point negated and scaled. A point at (16, 8) with e = 2 gives an
    // offset of (-32, -16).
    offsetX = float(-double(points[0].x) * e);
    offsetY = float(-double(points[0].y) * e);
    // The radius is the second point's x times k times e. Here x = 16, k = 0.1 and e = 2 give 3.2.
    physics.PhysicsFixture_SetCircleShape(fixture, float(double(points[1].x) * k * e));
  } else if (object->shapeKind == kShapeBox || object->shapeKind == kShapePolygon) {
    physics.PhysicsFixture_SetPolygonShape(fixture);
    // A mirrored instance lists its points the other way round, so the winding stays the same.
    const bool reversed = double(image_xscale) * double(image_yscale) < 0;
    for (size_t n = 0; n < points.size(); ++n) {
      // When reversed, n = 0 of four points reads points[3].
      const ShapePoint& p = points[reversed ? points.size() - 1 - n : n];
      physics.PhysicsFixture_AddPoint(fixture, float(double(p.x) * k * image_xscale),
                                      float(double(p.y) * k * image_yscale));
    }
  }
  physics.PhysicsFixture_SetSettings(fixture, FixtureSettings(*object));
  // The fixture is bound to the world with this instance and the circle offset. The returned body
  // handle is what RebuildPhysicsBody later destroys.
  physics_object = physics.PhysicsWorld_BindFixture(world, fixture, this, offsetX, offsetY);
  // The fixture is deleted once it is bound; physics_object is the handle that lives on.
  physics.PhysicsFixture_Delete(fixture);
}

// Destroys any existing body first, so an instance never holds two. Without a room, a null world
// is passed to the destroy call.
void CInstance::RebuildPhysicsBody(CRoom* room) {
  if (physics_object) {
    PhysicsService().PhysicsWorld_DestroyBody(room ? room->physicsWorldObject : nullptr, physics_object);
    physics_object = nullptr;
  }
  // CreatePhysicsBody repeats this check along with its own.
  if (object && object->usesPhysics) CreatePhysicsBody(room);
}
