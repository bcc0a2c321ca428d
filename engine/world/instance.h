// Game instances: the built-in instance state (position, motion, sprite and image, mask, bounding
// box, alarms, path and timeline state, depth, flags) over the script-visible object base, the
// instance-id table, the event-batch stamp, the pending change lists of a batch and the choice of
// instances that a target (all, an object, an instance id) names.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/hash.h"
#include "engine/core/profiler.h"
#include "engine/core/list.h"
#include "engine/core/script_object.h"
#include "engine/core/seams/resource_services.h"
#include "engine/core/seams/world_services.h"

class CCode;
class CObject;
class CRoom;
class IBuffer;

constexpr int32_t kAlarmCount = 12;

class CInstance : public QXObjectBase {
 public:
  CInstance(float x, float y, int32_t id, int32_t objectIndex, bool addToObjectLists);
  ~CInstance() override;

  // Object (the constructor's and the saved-game loader's): copies the object's mask, depth,
  // flags and sprite; enters its lists when asked.
  void SetObject(int32_t objectIndex, bool addToObjectLists);

  // Setters that keep the motion consistent and mark the bounding box stale.
  void SetPosition(float newX, float newY) {
    if (newX != x || newY != y) {
      x = newX;
      y = newY;
      bbox_dirty = true;
    }
  }
  void SetMaskIndex(int32_t m);
  void SetImageXScale(float v);
  void SetImageYScale(float v);
  void SetImageAngle(float v);
  void SetDirection(float d);
  void SetSpeed(float s);
  void SetHSpeed(float h);
  void SetVSpeed(float v);
  void ComputeDirectionSpeed();
  void ComputeHVSpeed();
  // Adds the vector (direction in degrees, length) to hspeed and vspeed.
  void AddMotion(float dir, float length);
  // One step of friction, then gravity.
  void ApplyFrictionGravity() {
    // friction != 0 || gravity != 0 in one test: a float is 0 exactly when its bits but the sign
    // are clear (a NaN is not 0, as in the comparison).
    if (((std::bit_cast<uint32_t>(friction) | std::bit_cast<uint32_t>(gravity)) << 1) != 0) FrictionGravityStep();
  }
  // Starts following a path (a negative index ends it). A missing path or one of no length, and
  // a negative scale, end path following.
  void StartPath(int32_t path, float pathSpeed, float scale, float orientation, bool relative, int32_t endAction);
  // One step along the path, leaving the instance's speeds at 0 and its direction along the
  // step; true when the end was reached in this step while path_speed is not 0.
  bool AdvancePath();
  int32_t GetAlarm(int32_t i) const;
  void SetAlarm(int32_t i, int32_t v);
  void SetPathPosition(float p);
  void SetPathPositionPrevious(float p);
  void SetPathSpeed(float s) { path_speed = s; }
  void SetSpriteIndex(int32_t s);
  // The instance's skeleton, made on first use when its sprite is skeletal and it has none; null
  // for other sprites. The instance owns it (an opaque state of the resource modules).
  void* GetSkeletonInstance();
  // The sprite's image count; 0 without a sprite (no sprite has a negative index). A skeletal
  // sprite counts the frames its skeleton's animation spans at the room's speed.
  int32_t GetImageNumber() const { return sprite_index < 0 ? 0 : SpriteImageNumber(); }
  void ComputeBoundingBox();
  // The sprite that gives the instance its shape (the mask, else the sprite) and its index;
  // false when there is none.
  bool GetMaskSprite(SpriteInfo* out, int32_t* index) const;

  // Collision tests against a point, a rectangle, the ellipse inscribed in a rectangle, a
  // segment and another instance: the box first (right and bottom + 1 exclusive), the sprite's
  // mask only when precise is asked for and the mask is precise. A marked instance collides
  // with nothing.
  bool CollisionPoint(float px, float py, bool precise);
  bool CollisionRectangle(float x1, float y1, float x2, float y2, bool precise);
  bool CollisionEllipse(float x1, float y1, float x2, float y2, bool precise);
  bool CollisionLine(float x1, float y1, float x2, float y2, bool precise);
  bool CollisionInstance(CInstance* other, bool precise) {
    if (g_profilerActive) return CollisionInstanceProfiled(other, precise);
    return CollisionInstanceTest(other, precise);
  }
  // The test itself, timed as its own section while profiling.
  bool CollisionInstanceProfiled(CInstance* other, bool precise);
  bool CollisionInstanceTest(CInstance* other, bool precise) {
    // The box rejection inline: the collision phase tests every pair of two objects' instances.
    if (other == this || marked_ || other->marked_) return false;
    if (skeleton) return CollisionSkeleton(other, precise);
    if (other->skeleton) return other->CollisionSkeleton(this, precise);
    FreshBox();
    other->FreshBox();
    if (!(int64_t(other->bbox_left) < int64_t(bbox_right) + 1 && int64_t(bbox_left) < int64_t(other->bbox_right) + 1 &&
          int64_t(other->bbox_top) < int64_t(bbox_bottom) + 1 && int64_t(bbox_top) < int64_t(other->bbox_bottom) + 1))
      return false;
    return MasksMeet(other, precise);
  }
  // Copies another instance's state (not its links, stamps or physics body); used for persistent
  // instances carried between rooms and for room copies.
  void CopyFrom(const CInstance* source, bool addToObjectLists);
  // The saved-game record: written at the buffer's position (false when the buffer refused an
  // item); read back into this instance, taking the object read (its lists only when asked and
  // the instance is active). False for a short or damaged record.
  bool Serialise(IBuffer* buffer);
  bool Deserialise(IBuffer* buffer, bool addToObjectLists);
  // Ends a pending object change at the end of an event batch.
  void CommitObjectChange();
  // Takes the new object's index, shape, depth, flags and sprite at once and queues the change
  // of object lists and depth for the end of the batch; the physics body is made again.
  void ChangeObject(int32_t objectIndex);
  // The instance's body in the room's physics world, from its object's shape (objects that use
  // physics and have a sprite, in rooms with a world).
  void CreatePhysicsBody(CRoom* room);
  void RebuildPhysicsBody(CRoom* room);

  // The event-batch counter's value when the instance was made (see EventBatch_Takes); setting it
  // keeps the youngest stamp up to date.
  int64_t CreationStamp() const { return creation_stamp_; }
  void SetCreationStamp(int64_t stamp);

  // Live: neither marked for destruction nor deactivated. The two flags lie side by side, and are
  // read as one pair (one test in the passes of a step).
  bool Live() const {
    uint16_t flags;
    std::memcpy(&flags, &marked_, sizeof flags);
    return flags == 0;
  }
  bool Marked() const { return marked_; }
  // Marks for destruction (or clears the mark). Marks are counted, so that the removal pass
  // knows when there is nothing to remove.
  void SetMarked(bool value);

  // Instances come from a pool of contiguous blocks, so the passes of a step walk memory that
  // lies close together.
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);

 private:
  int32_t SpriteImageNumber() const;
  void FreshBox() {
    if (bbox_dirty) ComputeBoundingBox();
  }
  // The instance test past the boxes: both mask sprites, then their pixels when asked.
  bool MasksMeet(CInstance* other, bool precise);
  // The test of an instance with a skeleton against another instance.
  bool CollisionSkeleton(CInstance* other, bool precise);
  // The skeleton's box as the instance's (bbox_dirty cleared, precise_mask set) when its skeleton
  // gives one (true); FreshSkeletalBox then computes a box that is still stale.
  bool TakeSkeletalBox();
  void FreshSkeletalBox() {
    if (skeleton) TakeSkeletalBox();
    FreshBox();
  }
  SkeletonPose Pose() const;
  void DeleteSkeleton();
  // Where the mask sprite's frame stands for a pixel test.
  SpritePlacement Placement() const;
  void FrictionGravityStep();
  // The object's mask, depth, flags and sprite.
  void TakeObjectFields();

 public:
  // Instances lie on cache-line boundaries (the pool's cells). The fields that the passes of a
  // step, the handlers and the frame's draw read most are packed into the two lines after the
  // base's: in the first the flags, id, object, place, sprite, frame, depth and transform (all
  // that drawing an instance reads), in the second the batch stamp, links, speeds, friction and
  // gravity (all that the motion reads besides the place) and the animation's and path's previous
  // values. A field seldom read fills the end of the base's line.
  int32_t layer_id = -1;

 private:
  bool marked_ = false;

 public:
  bool deactivated = false;
  bool visible = false, solid = false, persistent = false;
  bool bbox_dirty = true;
  bool timeline_running = false;
  int32_t id;
  int32_t object_index;
  CObject* object = nullptr;
  float x, y;
  int32_t sprite_index = 0;
  float image_index = 0;
  float depth = 0;
  float image_xscale = 1, image_yscale = 1;
  float image_angle = 0;
  float image_alpha = 1;
  uint32_t image_blend = 0xFFFFFF;

  // The batch stamp is set through SetCreationStamp, which keeps the youngest stamp up to date.
 private:
  int64_t creation_stamp_;

 public:
  CInstance* next_instance = nullptr;
  CInstance* prev_instance = nullptr;
  float hspeed = 0, vspeed = 0;
  float image_speed = 1;
  float xprevious, yprevious;
  int32_t path_index = -1;
  float path_position = 0, path_positionprevious = 0;
  float friction = 0;
  float gravity = 0;

  float sort_depth = 0;
  int32_t mask_index = 0;

  bool destroy_done = false;
  bool carried_over = false;
  bool create_done = false;
  bool timeline_loop = false;
  bool outside_room = false;
  bool precise_mask = false;
  bool on_layer = false;
  void* physics_object = nullptr;
  void* skeleton = nullptr;  // owned: made, copied and deleted through the resource services
  float xstart, ystart;
  float direction = 0;
  float speed = 0;
  float gravity_direction = 270;
  int32_t bbox_left = 0, bbox_top = 0, bbox_right = 0, bbox_bottom = 0;
  int32_t alarm[kAlarmCount];
  float path_speed = 0;
  float path_scale = 1;
  float path_orientation = 0;
  int32_t path_endaction = 0;
  float path_origin_x = 0, path_origin_y = 0;
  int32_t timeline_index = -1;
  float timeline_position_previous = 0;
  float timeline_position = 0;
  float timeline_speed = 1;
  CCode* creation_code = nullptr;
  CObject* pending_object = nullptr;
  int32_t mouse_over_state = 2;
};

// Whether the point lies in the ellipse inscribed in the rectangle (centre and radii in whole
// pixels); a zero radius holds no point.
bool Ellipse_ContainsPoint(const CollisionRect& rect, int32_t px, int32_t py);

// The fewest bytes a saved instance record can take.
int32_t Instance_SavedRecordMinimumBytes();
// The instance slots the game declares: every instance starts with these, a saved record carries
// exactly these, and slots past them hold variables made at run time.
int32_t Instance_DeclaredSlotCount();

// Instance-id table: every instance of the current room, active or deactivated. Looked up in line
// (the game asks for instances by id some thousand times a step); a table not yet used finds none.
namespace instance_ids {
extern Hash<CInstance> table;
}  // namespace instance_ids
inline CInstance* Instance_Lookup(int32_t id) { return id < 0 ? nullptr : instance_ids::table.Find(id); }
void Instance_AddToIdTable(CInstance* instance);
// Removes the entry without deleting the instance.
void Instance_RemoveFromIdTable(int32_t id);
// Deletes every instance of the table and empties it (shutdown).
void Instance_FreeAll();
int32_t Instance_IdTableCount();
// Visits every instance of the table, bucket by bucket, each bucket in insertion order.
void Instance_ForEachInIdTable(void (*visit)(CInstance*));

// How many instances are marked for destruction and not yet deleted.
int32_t Instance_MarkedCount();
// Counts the changes of which instances an object lists as live: an instance added to or removed
// from an object, marked or unmarked, deactivated or activated (the engine's writers of the flag
// call Instance_LivenessChanged), so that a walk over live instances can carry on where it stopped
// while the count stays.
uint64_t Instance_LivenessStamp();
void Instance_LivenessChanged();

// Instance ids only count up: the counter starts from the header's last instance id.
int32_t Instance_NewId();
int32_t Instance_LastId();
void Instance_SetLastId(int32_t id);

// The event-batch stamp: each batch takes the counter's value and advances it; new instances
// record the counter, so instances made during a batch sit it out.
int64_t EventBatch_Begin();
int64_t EventBatch_Counter();
namespace event_batch {
// No instance has a creation stamp above this one (raised with every stamp set, and started again
// only when no instance is left), so a batch whose stamp is at least this one takes every instance
// without reading their stamps. It is here for the inline test below; only the instance module
// changes it.
extern int64_t youngestStamp;
}  // namespace event_batch
// The stamp test: the high words compared signed, the low words unsigned. In the common case no
// instance was made since the batch began, and the instance's stamp is not read.
inline bool EventBatch_Takes(const CInstance* instance, int64_t batchStamp) {
  return batchStamp >= event_batch::youngestStamp || instance->CreationStamp() <= batchStamp;
}

// The pending change lists of the current batch.
extern List PendingObjectChanges;
extern List PendingDepthChanges;
extern List PendingActivations;

// What instance selection and dispatch need of the room module: the current room's first active
// instance (the list is linked through next_instance) and whether the room is persistent. No
// room module linked in: no current room.
struct CurrentRoomLink {
  bool (*present)() = nullptr;
  CInstance* (*firstActive)() = nullptr;
  bool (*persistent)() = nullptr;
};
void Instance_SetCurrentRoomLink(const CurrentRoomLink& link);
bool Room_Current();
CInstance* Room_FirstActive();
bool Room_CurrentPersistent();

// The instances a target names (-3 all, 0 to 99999 an object, 100000 and above an id), in the
// order the mode visits them, appended to out; returns how many were appended.
int Instance_Select(int32_t target, InstanceSelect mode, std::vector<SelectedInstance>* out);
// The first instance Instance_Select's Read mode gives for target, without a list; null when none.
CInstance* Instance_SelectFirst(int32_t target);
// The instances of Instance_Select's Write mode handed to visit one at a time, without a list of
// them: the next instance of a list is taken before each visit, and the pending object changes
// are walked by position, their count read again after each visit. Returns how many.
int Instance_VisitForWrite(int32_t target, InstanceVisitor visit, void* context);

// Test hook: id table emptied (instances not deleted), counters, pending lists and room link
// back to their start state.
void Instance_Reset();
