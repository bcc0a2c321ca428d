// Game instances: construction from an object, the setters that keep motion and the bounding box
// consistent, the instance-id table, the batch stamp, the pending lists and target selection.
#include "engine/core/profiler.h"
#include "engine/world/instance.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#else
// Without the sanitizer both macros still evaluate their arguments and discard them, so the pool
// code below needs no conditional blocks of its own.
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

#include "engine/core/code.h"
#include "engine/core/hash.h"
#include "engine/core/object_registry.h"
#include "engine/core/seams/object_runtime_services.h"
#include "engine/core/seams/physics_services.h"
#include "engine/core/seams/resource_services.h"
#include "engine/world/game_data.h"
#include "engine/world/header_chunk.h"
#include "engine/world/instance_math.h"
#include "engine/world/layers.h"
#include "engine/world/object.h"
#include "engine/world/room.h"

// It starts without buckets. Code in this module reaches it through IdTable(), which makes the
// buckets on first use, while the inline Instance_Lookup in the header reads it directly.
Hash<CInstance> instance_ids::table;

namespace {

// Constants ------------------------------------------------------------------
constexpr float kSnapTolerance = 0.0001f;
constexpr int32_t kIdTableBuckets = 512;

// Instance pool: cells of one instance each, rounded to whole cache lines, in blocks.
constexpr size_t kCacheLine = 64;
// Rounds up to the next multiple of 64: an instance of 400 bytes would get a cell of 448. As
// blocks start on a 64-byte boundary too, every cell does.
constexpr size_t kPoolCellSize = (sizeof(CInstance) + kCacheLine - 1) / kCacheLine * kCacheLine;
constexpr size_t kPoolBlockCells = 256;

// Module state ---------------------------------------------------------------
struct InstancePool {
  // Blocks are added and never given back. A freed instance returns its cell to the free list, so
  // the pool's size follows the largest number of instances alive at once.
  std::vector<void*> blocks;
  std::vector<void*> free;  // handed out from the back
  // A new block whose cells are handed out in ascending address order.
  void Grow() {
    void* block = ::operator new(kPoolCellSize * kPoolBlockCells, std::align_val_t(kCacheLine));
    blocks.push_back(block);
    auto* bytes = static_cast<std::byte*>(block);
    // Cells are pushed from the highest address down because operator new takes from the back: the
    // cell at k = 0 goes out first, then k = 1, and neighbours in creation order become neighbours
    // in memory.
    for (size_t k = kPoolBlockCells; k-- > 0;) {
      free.push_back(bytes + k * kPoolCellSize);
      ASAN_POISON_MEMORY_REGION(bytes + k * kPoolCellSize, kPoolCellSize);
    }
  }
};
// Never destroyed: instances may still be deleted while the program exits.
InstancePool& Pool() {
  static InstancePool* pool = new InstancePool;
  return *pool;
}
// Raised and lowered by SetMarked, and lowered by the destructor when a marked instance is freed.
// Writing marked_ anywhere else would put the count out of step.
int32_t g_markedCount = 0;
uint64_t g_livenessStamp = 1;
int32_t g_lastId = 0;
bool g_lastIdSet = false;
int64_t g_batchCounter = 0;
int64_t g_instanceCount = 0;  // made and not yet freed
CurrentRoomLink g_room;

// The table is reached through here rather than directly, so that an insert, a walk or a clear
// never meets a table without buckets.
Hash<CInstance>& IdTable() {
  if (!instance_ids::table.HasBuckets()) instance_ids::table.Init(kIdTableBuckets);
  return instance_ids::table;
}

// Helpers --------------------------------------------------------------------

// Values within 0.0001 of an integer become that integer, so that motion computed through
// trigonometry lands on whole numbers.
float Snap(float v) {
  // For example 2.99995 becomes 3, while 2.9998 is returned unchanged. NaN and infinities fail the
  // comparison below and pass through as they are.
  const float r = float(std::nearbyint(double(v)));
  return std::fabs(v - r) < kSnapTolerance ? r : v;
}

// The search starts at from, so entries that the caller's vector held before this selection do not
// count as duplicates.
bool Collected(const std::vector<SelectedInstance>& out, size_t from, const CInstance* instance) {
  return std::any_of(out.begin() + long(from), out.end(),
                     [&](const SelectedInstance& s) { return s.instance == instance; });
}

// Appends the live instances of a pending list whose own object index is exactly objectIndex.
void SelectPending(const List& list, int32_t objectIndex, size_t from, bool firstOnly,
                   std::vector<SelectedInstance>* out) {
  for (void* item : list) {
    // Tested before each item, so a hit already taken from the object's own list ends a first-only
    // selection before this list contributes anything.
    if (firstOnly && out->size() > from) return;
    auto* instance = static_cast<CInstance*>(item);
    // The index is compared exactly, so a pending instance of a child object is not found through
    // its parent. Collected comes last because it scans the results; it stops an instance that is
    // both in the object's lists and pending from being taken twice.
    if (instance->object_index != objectIndex || !instance->Live() || Collected(*out, from, instance)) continue;
    out->push_back(SelectedInstance{instance, instance, instance->object_index});
  }
}

}  // namespace

int64_t event_batch::youngestStamp = 0;

List PendingObjectChanges;
List PendingDepthChanges;
List PendingActivations;

// Construction ---------------------------------------------------------------------

CInstance::CInstance(float x0, float y0, int32_t id0, int32_t objectIndex, bool addToObjectLists)
    : QXObjectBase(GameData().instanceVariableCount),
      id(id0),
      object_index(objectIndex),
      x(x0),
      y(y0),
      creation_stamp_(g_batchCounter),
      xprevious(x0),
      yprevious(y0),
      xstart(x0),
      ystart(y0) {
  // Keeps the rule that no instance has a stamp above youngestStamp. EventBatch_Takes skips
  // reading an instance's own stamp on the strength of it.
  event_batch::youngestStamp = std::max(event_batch::youngestStamp, creation_stamp_);
  ++g_instanceCount;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"  // the instance has no virtual bases
  // Live() copies two bytes starting at marked_. If a field were moved between the two flags it
  // would test the wrong byte, so the build stops instead.
  static_assert(offsetof(CInstance, deactivated) == offsetof(CInstance, marked_) + 1, "Live() reads both flags at once");
#pragma GCC diagnostic pop
  // -1 is also what GetAlarm answers for an index out of range.
  std::fill(std::begin(alarm), std::end(alarm), -1);
  // Without an object there is no sprite and no mask (rather than sprite 0).
  sprite_index = -1;
  mask_index = -1;
  // Must follow the two -1 defaults above: when the object exists, its own sprite and mask replace
  // them; when it does not, they stay.
  SetObject(objectIndex, addToObjectLists);
  GlobalObjectList_Add(this);
  object_kind = kInstance;
  if (Header().scriptObjects) ObjectRuntimeService().JS_AddInstanceAccessors(this);
}

CInstance::~CInstance() {
  // Whatever frees an instance (destruction, room end or clear, game end, restart), nothing may
  // keep pointing at it.
  if (marked_) --g_markedCount;
  --g_instanceCount;
  // The instance may be listed by its present object and also by the one it is changing to, so it
  // is taken off both before the memory goes back to the pool.
  if (object) object->RemoveInstance(this);
  object = nullptr;
  if (pending_object) pending_object->RemoveInstance(this);
  pending_object = nullptr;
  PendingObjectChanges.Remove(this);
  PendingDepthChanges.Remove(this);
  PendingActivations.Remove(this);
  Layer_RemoveInstance(this);
  WithIterator_Forget(this);
  GlobalObjectList_Remove(this);
  // The skeleton is owned by the instance and would leak if it were not deleted here.
  DeleteSkeleton();
  if (physics_object) {
    CRoom* room = Room_GetCurrent();
    // The body can outlive the current room link, so a null world is passed when there is no
    // current room.
    PhysicsService().PhysicsWorld_DestroyBody(room ? room->physicsWorldObject : nullptr, physics_object);
  }
}

void CInstance::SetObject(int32_t objectIndex, bool addToObjectLists) {
  // An index of -1 is stored as 0, while the lookup below still receives the -1 it was given.
  object_index = objectIndex == -1 ? 0 : objectIndex;
  // Has to happen while object still points at the old object. Once the pointer is replaced,
  // nothing here could take the instance off the old lists.
  if (object) object->RemoveInstance(this);
  object = Object_Lookup(objectIndex);
  // With no such object the instance is left without one, and its mask, depth, flags and sprite
  // keep the values they had.
  if (!object) return;
  if (addToObjectLists) object->AddInstance(this);
  TakeObjectFields();
}

void CInstance::TakeObjectFields() {
  mask_index = object->mask;
  depth = float(object->depth);
  solid = (object->flags & kObjectSolid) != 0;
  visible = (object->flags & kObjectVisible) != 0;
  persistent = (object->flags & kObjectPersistent) != 0;
  // Goes through the setter rather than a plain assignment, so the skeleton is made again for the
  // new sprite and an image_index past its last frame is reset.
  SetSpriteIndex(object->sprite);
  bbox_dirty = true;
}

void CInstance::SetCreationStamp(int64_t stamp) {
  creation_stamp_ = stamp;
  // The bound is only raised here. Lowering an instance's stamp leaves it too high, which is still
  // a valid upper bound and merely makes batches read the stamps of instances.
  event_batch::youngestStamp = std::max(event_batch::youngestStamp, stamp);
}

void CInstance::SetMarked(bool value) {
  // Setting the same value twice must not count twice: the removal pass relies on g_markedCount
  // matching the number of marked instances.
  if (value == marked_) return;
  marked_ = value;
  g_markedCount += value ? 1 : -1;
  Instance_LivenessChanged();
}

int32_t Instance_MarkedCount() { return g_markedCount; }
uint64_t Instance_LivenessStamp() { return g_livenessStamp; }
void Instance_LivenessChanged() { ++g_livenessStamp; }

// Instance pool ----------------------------------------------------------------------

void* CInstance::operator new(size_t size) {
  // A class derived from CInstance would not fit the cell, so other sizes go to the global
  // allocator. operator delete makes the same test on size, and the two must stay in step for
  // memory to return where it came from.
  if (size != sizeof(CInstance)) return ::operator new(size);
  InstancePool& pool = Pool();
  if (pool.free.empty()) pool.Grow();
  // The cell freed last is reused first.
  void* cell = pool.free.back();
  pool.free.pop_back();
  // Must come before the constructor writes its first field, or the sanitizer would report the
  // construction itself.
  ASAN_UNPOISON_MEMORY_REGION(cell, kPoolCellSize);
  return cell;
}

void CInstance::operator delete(void* p, size_t size) {
  if (!p) return;
  if (size != sizeof(CInstance)) {
    ::operator delete(p);
    return;
  }
  // A freed cell stays poisoned until it is handed out again, so a use after free is caught.
  ASAN_POISON_MEMORY_REGION(p, kPoolCellSize);
  Pool().free.push_back(p);
}

// Setters ----------------------------------------------------------------------------

void CInstance::SetMaskIndex(int32_t m) {
  // An unchanged value leaves a box that is already computed valid, which saves a recomputation at
  // the next collision test.
  if (m == mask_index) return;
  mask_index = m;
  bbox_dirty = true;
}

// A comparison with a value that is not a number is false, so such values are always stored.
void CInstance::SetImageXScale(float v) {
  if (v == image_xscale) return;
  image_xscale = v;
  bbox_dirty = true;
}

void CInstance::SetImageYScale(float v) {
  if (v == image_yscale) return;
  image_yscale = v;
  bbox_dirty = true;
}

void CInstance::SetImageAngle(float v) {
  if (v == image_angle) return;
  image_angle = v;
  bbox_dirty = true;
}

// Wrapped into [0, 360) by steps of 360 in single precision, so a tiny negative direction rounds
// up to 360 and ends as 0. Stepping never ends for huge or infinite directions: past a few turns
// the exact remainder stands in for the steps that lead to it (they are exact there), and a whole
// number of turns gives 0 as the last step would.
void CInstance::SetDirection(float d) {
  constexpr float kSteppedTurns = 3600.0f;
  float wrapped = d;
  if (std::fabs(wrapped) > kSteppedTurns) {
    // For -7290 the remainder is -90, which the loop below lifts to 270. An infinite direction
    // becomes NaN here; NaN fails both loop conditions, so the loops still end.
    wrapped = std::fmod(wrapped, 360.0f);
    // Turns the negative zero that fmod gives for, say, -7200 into a positive one; the loops would
    // leave it as it is.
    if (wrapped == 0.0f) wrapped = 0.0f;
  }
  while (wrapped < 0.0f) wrapped += 360.0f;
  while (wrapped > 360.0f) wrapped -= 360.0f;
  // The loop above stops at exactly 360, and this remainder makes it 0.
  direction = std::fmod(wrapped, 360.0f);
  ComputeHVSpeed();
}

void CInstance::SetSpeed(float s) {
  if (s == speed) return;
  speed = s;
  ComputeHVSpeed();
}

void CInstance::SetHSpeed(float h) {
  if (h == hspeed) return;
  hspeed = h;
  ComputeDirectionSpeed();
}

void CInstance::SetVSpeed(float v) {
  if (v == vspeed) return;
  vspeed = v;
  ComputeDirectionSpeed();
}

void CInstance::ComputeDirectionSpeed() {
  if (hspeed == 0) {
    // Y grows downwards, so a positive vspeed points to 270 and a negative one to 90. With both
    // speeds 0 the direction becomes 0.
    direction = vspeed > 0 ? 270.0f : vspeed < 0 ? 90.0f : 0.0f;
  } else {
    // With y downwards atan2 gives the angle with its sign reversed. Speeds (1, -1) give a = -45
    // and direction 45; speeds (1, 1) give a = 45 and direction 315.
    const float a = float(double(float(std::atan2(double(vspeed), double(hspeed)))) * 180.0 / kPiSingle);
    direction = a <= 0 ? -a : float(360.0 - double(a));
  }
  // Snapping can lift a value just under 360 to 360 itself, so the remainder is taken after it to
  // keep the direction below 360.
  direction = float(std::fmod(double(Snap(direction)), 360.0));
  const double sum = double(vspeed) * double(vspeed) + double(hspeed) * double(hspeed);
  speed = Snap(float(std::sqrt(double(float(sum)))));
  bbox_dirty = true;
}

void CInstance::ComputeHVSpeed() {
  // The counterpart of ComputeDirectionSpeed. For direction 90 and speed 2 the cosine gives a tiny
  // value instead of 0, which Snap clears, and the negated sine gives vspeed -2, upwards on the
  // screen.
  const double r = double(float(double(direction) * kPiSingle / 180.0));
  hspeed = Snap(float(double(float(std::cos(r))) * double(speed)));
  vspeed = Snap(float(double(float(std::sin(r))) * -double(speed)));
  bbox_dirty = true;
}

void CInstance::AddMotion(float dir, float length) {
  const double r = double(float(double(dir) * kPiSingle / 180.0));
  // Both components are written directly and the direction is worked out once afterwards. Going
  // through SetHSpeed and SetVSpeed would compute it a first time from a half-updated pair. Unlike
  // in ComputeHVSpeed, the components are not snapped.
  hspeed = float(double(float(std::cos(r))) * double(length) + double(hspeed));
  vspeed = float(double(vspeed) - double(float(std::sin(r))) * double(length));
  ComputeDirectionSpeed();
}

void CInstance::FrictionGravityStep() {
  if (friction != 0) {
    const float s = speed;
    // Friction pulls towards 0 from either side: with 0.3, a speed of 1 becomes 0.7 and -1 becomes
    // -0.7. A speed of 0.2 would become -0.1, and the change of sign makes it a stop. A negative
    // friction speeds the instance up.
    const float n = float(s > 0 ? double(s) - double(friction) : double(s) + double(friction));
    // Friction slows down to a stop; it never turns the motion round.
    if ((s > 0 && n < 0) || (s < 0 && n > 0)) {
      // Clearing speed and recomputing the components keeps direction, so a stopped instance still
      // remembers where it was heading.
      speed = 0;
      ComputeHVSpeed();
    } else if (s != 0 && n != s) {
      speed = n;
      ComputeHVSpeed();
    }
  }
  // Gravity comes after friction, so it adds to the speeds that friction has already reduced.
  if (gravity != 0) AddMotion(gravity_direction, gravity);
}

// Paths ------------------------------------------------------------------------------------

namespace {

struct PathSample {
  double x = 0, y = 0, speed = 0;
};

PathSample PathAt(int32_t path, float t) {
  float x = 0, y = 0, s = 0;
  ResourceService().Path_GetPosition(path, t, &x, &y, &s);
  return PathSample{x, y, s};
}

bool PathUsable(int32_t path, float* length) {
  ResourceServices& resources = ResourceService();
  // AdvancePath divides by the length, so a path of length 0 has to be refused as well as a
  // missing one. The length is written only when the path exists.
  if (path < 0 || !resources.Path_Exists(path)) return false;
  *length = resources.Path_GetLength(path);
  return *length > 0;
}

}  // namespace

void CInstance::StartPath(int32_t path, float pathSpeed, float scale, float orientation, bool relative,
                          int32_t endAction) {
  // A negative index is stored as given and the other path fields keep their values.
  path_index = path;
  if (path < 0) return;
  float length = 0;
  if (!PathUsable(path, &length)) {
    path_index = -1;
    return;
  }
  path_speed = pathSpeed;
  // A path with negative speed is followed from its end, so it starts at position 1.
  path_position = pathSpeed >= 0 ? 0.0f : 1.0f;
  path_positionprevious = path_position;
  path_scale = scale;
  if (scale < 0) {
    path_index = -1;
    return;
  }
  path_orientation = orientation;
  path_endaction = endAction;
  // The instance stays where it is and its position stands for the path's start point, since
  // AdvancePath adds offsets from that point to the origin.
  if (relative) {
    path_origin_x = x;
    path_origin_y = y;
    return;
  }
  const PathSample at = PathAt(path, pathSpeed >= 0 ? 0.0f : 1.0f);
  SetPosition(float(at.x), float(at.y));
  // The origin is the path's point at 0 even when the run starts at 1, because AdvancePath
  // measures its offsets from point 0 in either direction of travel.
  const PathSample start = PathAt(path, 0);
  path_origin_x = float(start.x);
  path_origin_y = float(start.y);
}

bool CInstance::AdvancePath() {
  // Kept in a local because an end action may set path_index to -1, while the last position of
  // this step is still sampled from the same path.
  const int32_t path = path_index;
  float length = 0;
  if (!PathUsable(path, &length)) return false;
  const double o = float(double(path_orientation) * kPiSingle / 180.0);
  const double c = float(std::cos(o)), s = float(std::sin(o));
  // A point speed of 100 counts as full speed. Dividing by the scale makes up for the longer way:
  // at scale 2 the factor is 0.5, so the instance covers the same distance on screen.
  const double f = float(PathAt(path, path_position).speed / (double(path_scale) * 100.0));
  // Turns pixels per step into a fraction of the path: with path_speed 4, factor 1 and length 200,
  // the position moves by 0.02, from 0.5 to 0.52.
  const float p = float(double(path_speed) * f / double(length) + double(path_position));
  path_position = p;
  bool ended = false;
  if (p >= 1 || p <= 0) {
    // An instance resting on an end with path_speed 0 gets here every step, and must not report
    // the end each time.
    ended = path_speed != 0;
    // A path run backwards that lands exactly on 0 has passed its start, as one that went
    // below it.
    const bool backwards = p < 0 || (p == 0 && path_speed < 0);
    switch (path_endaction) {
      case 0:  // stop
        if (path_speed != 0) {
          path_position = 1;
          path_index = -1;
        }
        break;
      case 1:  // restart
        // The overshoot is carried over: 1.25 becomes 0.25, and -0.25 becomes 0.75.
        path_position = backwards ? float(double(p) + 1) : float(double(p) - 1);
        break;
      case 2: {  // continue from the end, the origin moved by the path's span
        const PathSample a = PathAt(path, 0), b = PathAt(path, 1);
        const double dx = b.x - a.x, dy = b.y - a.y;
        // The vector from the path's start to its end, turned by the orientation and scaled like
        // the offsets below. Moving the origin by it while the position wraps joins the runs: on
        // an unscaled, unturned path from (0, 0) to (100, 0), position 1.1 becomes 0.1 with the
        // origin 100 further right.
        const float rx = float((c * dx + s * dy) * double(path_scale));
        const float ry = float((c * dy - s * dx) * double(path_scale));
        if (backwards) {
          path_position = float(double(p) + 1);
          path_origin_x = float(double(path_origin_x) - double(rx));
          path_origin_y = float(double(path_origin_y) - double(ry));
        } else {
          path_position = float(double(p) - 1);
          path_origin_x = float(double(path_origin_x) + double(rx));
          path_origin_y = float(double(path_origin_y) + double(ry));
        }
        break;
      }
      case 3:  // reverse
        if (backwards) {
          // Mirrors the overshoot at the start: -0.2 becomes 0.2. The speed's sign is set through
          // its absolute value rather than flipped, so it surely points away from the end just
          // reached.
          path_position = -p;
          path_speed = std::fabs(path_speed);
        } else {
          path_position = float(2.0 - double(p));
          path_speed = -std::fabs(path_speed);
        }
        break;
      default:
        path_position = 1;
        path_index = -1;
        break;
    }
  }
  // Sampled after the end action, so the changed position and origin already count in this step.
  const PathSample at = PathAt(path, path_position), start = PathAt(path, 0);
  const double dx = at.x - start.x, dy = at.y - start.y;
  // A positive orientation turns the path counterclockwise on the screen: at 90 degrees an offset
  // of (10, 0) becomes (0, -10).
  const float nx = float((s * dy + c * dx) * double(path_scale) + double(path_origin_x));
  const float ny = float((c * dy - s * dx) * double(path_scale) + double(path_origin_y));
  // The step becomes the direction while the speeds end at 0, so the move does not repeat it.
  const float h = float(double(nx) - double(x));
  if (h != hspeed) {
    hspeed = h;
    ComputeDirectionSpeed();
  }
  const float v = float(double(ny) - double(y));
  if (v != vspeed) {
    vspeed = v;
    ComputeDirectionSpeed();
  }
  // ComputeHVSpeed zeroes both components and leaves direction alone: after a step of (3, -3) the
  // direction stays 45.
  if (speed != 0) {
    speed = 0;
    ComputeHVSpeed();
  }
  SetPosition(nx, ny);
  return ended;
}

// The unsigned comparison covers both bounds at once, as a negative index turns into a very large
// number. SetAlarm ignores such an index in the same way.
int32_t CInstance::GetAlarm(int32_t i) const { return uint32_t(i) < uint32_t(kAlarmCount) ? alarm[i] : -1; }

void CInstance::SetAlarm(int32_t i, int32_t v) {
  if (uint32_t(i) < uint32_t(kAlarmCount)) alarm[i] = v;
}

void CInstance::SetPathPosition(float p) { path_position = std::clamp(p, 0.0f, 1.0f); }
void CInstance::SetPathPositionPrevious(float p) { path_positionprevious = std::clamp(p, 0.0f, 1.0f); }

void CInstance::SetSpriteIndex(int32_t s) {
  // Has to be stored before the skeleton is made below, since GetSkeletonInstance creates it from
  // sprite_index.
  sprite_index = s;
  SpriteInfo sprite;
  const bool exists = ResourceService().Sprite_GetInfo(s, &sprite);
  const int32_t frames = exists ? sprite.frameCount : 0;
  // The skeleton belongs to the sprite it was made from: a sprite that does not exist keeps
  // none either (a skeleton left behind would still answer the collision tests).
  DeleteSkeleton();
  if (exists) GetSkeletonInstance();
  bbox_dirty = true;
  // With 4 frames an image_index of 3.9 is kept and 4.2 becomes 0. A sprite that does not exist
  // has 0 frames, so any index from 0 up is reset.
  if (TruncToInt32(image_index) >= frames) image_index = 0;
}

void* CInstance::GetSkeletonInstance() {
  if (!skeleton) skeleton = ResourceService().Skeleton_Create(sprite_index);
  return skeleton;
}

void CInstance::DeleteSkeleton() {
  if (skeleton) ResourceService().Skeleton_Delete(skeleton);
  // The cleared pointer is what lets GetSkeletonInstance make a new one, and it makes a second
  // call harmless.
  skeleton = nullptr;
}

bool CInstance::TakeSkeletalBox() {
  CollisionRect box;
  // On failure the box and bbox_dirty are untouched, so the caller can go on to compute the box
  // from the mask sprite.
  if (!skeleton || !ResourceService().Skeleton_GetBoundingBox(skeleton, Pose(), &box)) return false;
  bbox_left = box.left, bbox_top = box.top, bbox_right = box.right, bbox_bottom = box.bottom;
  precise_mask = true;
  bbox_dirty = false;
  return true;
}

SkeletonPose CInstance::Pose() const {
  return SkeletonPose{TruncToInt32(image_index), x, y, image_xscale, image_yscale, image_angle};
}

int32_t CInstance::SpriteImageNumber() const {
  SpriteInfo sprite;
  if (!ResourceService().Sprite_GetInfo(sprite_index, &sprite)) return 0;
  if (sprite.kind != kSpriteKindSkeletal) return sprite.frameCount;
  // The frames one run of the skeleton's animation spans at the room's speed.
  void* state = const_cast<CInstance*>(this)->GetSkeletonInstance();
  const CRoom* room = Room_GetCurrent();
  // Without a current room 30 steps per second stand in for the room's speed. A duration of 0.99
  // then gives 29.7, and adding 0.5 before truncating makes it 30.
  const double speed = room ? room->GetSpeed() : 30;
  return TruncToInt32(std::trunc(double(ResourceService().Skeleton_GetDuration(state)) * speed + 0.5));
}

bool CInstance::GetMaskSprite(SpriteInfo* out, int32_t* index) const {
  *index = mask_index >= 0 ? mask_index : sprite_index;
  // The choice depends on mask_index alone: a mask index of 0 or more whose sprite does not exist
  // gives false, without falling back to sprite_index.
  return ResourceService().Sprite_GetInfo(*index, out);
}

bool CInstance::CollisionInstanceProfiled(CInstance* other, bool precise) {
  const ProfileScope section(kProfileEngine, kProfCollisionInstance);
  return CollisionInstanceTest(other, precise);
}

void CInstance::ComputeBoundingBox() {
  const ProfileScope section(kProfileEngine, kProfComputeBoundingBox);
  // A skeleton whose bounds hold polygons gives the box.
  if (TakeSkeletalBox()) return;
  SpriteInfo sprite;
  int32_t index = -1;
  if (!GetMaskSprite(&sprite, &index)) {
    // Without a shape the box is the single pixel at the truncated position, since right and
    // bottom are inclusive.
    bbox_left = bbox_right = TruncToInt32(x);
    bbox_top = bbox_bottom = TruncToInt32(y);
    precise_mask = false;
    bbox_dirty = false;
    return;
  }
  const double l = sprite.bboxLeft, t = sprite.bboxTop, r = sprite.bboxRight, b = sprite.bboxBottom;
  const double ox = sprite.xOrigin, oy = sprite.yOrigin;
  const double xs = image_xscale, ys = image_yscale;
  if (image_angle == 0) {
    // With left 0, right 15, origin 8, scale 1 and x 100 the left edge is 92 and the exclusive
    // right edge 108, stored as 107. The right edge builds on the rounded left one, so x's
    // fraction is not rounded in twice.
    bbox_left = RoundToInt32((l - ox) * xs + double(x));
    bbox_right = RoundToInt32((r - l + 1) * xs + double(bbox_left));
    // A negative scale puts the edges in reverse order. They are swapped while the right one is
    // still exclusive and 1 is taken off afterwards; the other order would shift a mirrored box by
    // a pixel.
    if (bbox_left > bbox_right) std::swap(bbox_left, bbox_right);
    bbox_top = RoundToInt32((t - oy) * ys + double(y));
    bbox_bottom = RoundToInt32((b - t + 1) * ys + double(bbox_top));
    if (bbox_top > bbox_bottom) std::swap(bbox_top, bbox_bottom);
    bbox_right -= 1;
    bbox_bottom -= 1;
  } else {
    // Edges relative to the origin, the second of each pair one past the last pixel. A negative
    // scale reverses a pair, which the minima and maxima below allow for.
    const double x1 = float((std::min(l, r) - ox) * xs), x2 = float((std::max(l, r) - ox + 1) * xs);
    const double y1 = float((std::min(t, b) - oy) * ys), y2 = float((std::max(t, b) - oy + 1) * ys);
    const double a = float(double(image_angle) * kPiSingle / 180.0);
    const double c = float(std::cos(a)), s = float(std::sin(a));
    // Each product is rounded to single precision before it is added, which can decide which pixel
    // an edge rounds to.
    auto p = [](double u, double v) { return double(float(u * v)); };
    // A corner (u, v) turns to x + c*u + s*v, so the smallest x comes from the smallest term of
    // each axis, without visiting the four corners. At 90 degrees, with u from -8 to 8 and v from
    // -2 to 2, the box runs from x - 2 to x + 1.
    bbox_left = RoundToInt32(double(x) + std::min(p(c, x1), p(c, x2)) + std::min(p(s, y1), p(s, y2)));
    bbox_right = RoundToInt32(double(x) + std::max(p(c, x1), p(c, x2)) + std::max(p(s, y1), p(s, y2))) - 1;
    // Vertically a corner lands at y + c*v - s*u, hence the largest sine term is subtracted for
    // the top and the smallest for the bottom.
    bbox_top = RoundToInt32(double(y) + std::min(p(c, y1), p(c, y2)) - std::max(p(s, x1), p(s, x2)));
    bbox_bottom = RoundToInt32(double(y) + std::max(p(c, y1), p(c, y2)) - std::min(p(s, x1), p(s, x2))) - 1;
  }
  precise_mask = sprite.precise;
  bbox_dirty = false;
}

// Instance-id table ------------------------------------------------------------------

void Instance_AddToIdTable(CInstance* instance) { IdTable().Insert(instance->id, instance); }
void Instance_RemoveFromIdTable(int32_t id) { IdTable().Delete(id); }
// The end of a run: the next run's ids count on from its own header.
void Instance_FreeAll() {
  IdTable().Clear(Hash<CInstance>::kDeleteObjects);
  g_lastIdSet = false;
}
int32_t Instance_IdTableCount() { return IdTable().Count(); }

void Instance_ForEachInIdTable(void (*visit)(CInstance*)) {
  HashIterator<CInstance> it = IdTable().GetIterator();
  for (CInstance* instance = it.Current(); instance; instance = it.Next()) visit(instance);
}

int32_t Instance_NewId() {
  // The header is read at the first request: if it names 100050 as the last id, the first new
  // instance gets 100051.
  if (!g_lastIdSet) Instance_SetLastId(Header().lastInstanceId);
  return ++g_lastId;
}
// Answers from the header without setting the counter, so asking does not fix the starting point
// of later ids.
int32_t Instance_LastId() { return g_lastIdSet ? g_lastId : Header().lastInstanceId; }
void Instance_SetLastId(int32_t id) {
  g_lastId = id;
  g_lastIdSet = true;
}

// Event batches ------------------------------------------------------------------------

int64_t EventBatch_Begin() { return g_batchCounter++; }
int64_t EventBatch_Counter() { return g_batchCounter; }

// Current room ----------------------------------------------------------------------------

void Instance_SetCurrentRoomLink(const CurrentRoomLink& link) { g_room = link; }
// The presence hook is checked first, and the two functions below also test their own hook, so a
// link filled in part answers null or false.
bool Room_Current() { return g_room.present && g_room.present(); }
CInstance* Room_FirstActive() { return Room_Current() && g_room.firstActive ? g_room.firstActive() : nullptr; }
bool Room_CurrentPersistent() { return Room_Current() && g_room.persistent && g_room.persistent(); }

// Selection by target ------------------------------------------------------------------------

int Instance_Select(int32_t target, InstanceSelect mode, std::vector<SelectedInstance>* out) {
  // The vector may already hold entries. The first-only tests and the returned count are measured
  // from this point.
  const size_t from = out->size();
  const bool firstOnly = mode == InstanceSelect::Read;
  auto take = [&](CInstance* instance) { out->push_back(SelectedInstance{instance, instance, instance->object_index}); };
  if (target == -3) {
    for (CInstance* i = Room_FirstActive(); i && !(firstOnly && out->size() > from); i = i->next_instance)
      if (i->Live()) take(i);
  } else if (target >= 100000) {
    // An id reaches a deactivated instance for reads and writes, never a marked one.
    CInstance* instance = Instance_Lookup(target);
    if (instance && !instance->Marked() && (mode != InstanceSelect::With || !instance->deactivated)) take(instance);
  } else if (target >= 0) {
    CObject* object = Object_Lookup(target);
    if (!object) return 0;
    // This list includes instances of descendant objects, whereas the pending lists searched after
    // it match the target's index exactly.
    for (CInstance* instance : object->instancesRecursive) {
      if (firstOnly && out->size() > from) break;
      if (instance->Live()) take(instance);
    }
    SelectPending(PendingObjectChanges, target, from, firstOnly, out);
    if (mode != InstanceSelect::Write) SelectPending(PendingActivations, target, from, firstOnly, out);
  }
  return int(out->size() - from);
}

CInstance* Instance_SelectFirst(int32_t target) {
  if (target == -3) {
    for (CInstance* i = Room_FirstActive(); i; i = i->next_instance)
      if (i->Live()) return i;
    return nullptr;
  }
  if (target >= 100000) {
    CInstance* instance = Instance_Lookup(target);
    return instance && !instance->Marked() ? instance : nullptr;
  }
  if (target < 0) return nullptr;
  CObject* object = Object_Lookup(target);
  if (!object) return nullptr;
  for (CInstance* instance : object->instancesRecursive)
    if (instance->Live()) return instance;
  // The same order as Instance_Select in Read mode, so both name the same instance. No duplicate
  // check is needed, because the first match returns.
  for (const List* pending : {&PendingObjectChanges, &PendingActivations})
    for (void* item : *pending) {
      auto* instance = static_cast<CInstance*>(item);
      if (instance->object_index == target && instance->Live()) return instance;
    }
  return nullptr;
}

int Instance_VisitForWrite(int32_t target, InstanceVisitor visit, void* context) {
  int visited = 0;
  auto hand = [&](CInstance* instance) {
    ++visited;
    visit(context, SelectedInstance{instance, instance, instance->object_index});
  };
  if (target == -3) {
    CInstance* next = nullptr;
    for (CInstance* i = Room_FirstActive(); i; i = next) {
      // Read before the visit, which may unlink or free the instance it is handed.
      next = i->next_instance;
      if (i->Live()) hand(i);
    }
  } else if (target >= 100000) {
    CInstance* instance = Instance_Lookup(target);
    if (instance && !instance->Marked()) hand(instance);
  } else if (target >= 0) {
    CObject* object = Object_Lookup(target);
    if (!object) return 0;
    using Node = SLinkedList<CInstance>::Node;
    Node* next = nullptr;
    for (Node* n = object->instancesRecursive.Head(); n; n = next) {
      next = n->next;
      if (n->item->Live()) hand(n->item);
    }
    // Walked by index with the count read again, because a visit may queue further object changes
    // and the list can grow during the walk.
    for (int32_t k = 0; k < PendingObjectChanges.Count(); ++k) {
      auto* instance = static_cast<CInstance*>(PendingObjectChanges[k]);
      // Still in the object's own lists (changing within its family): visited above already.
      if (instance->object_index == target && instance->Live() && !object->instancesRecursive.Contains(instance))
        hand(instance);
    }
  }
  return visited;
}

void Instance_Reset() {
  // The instances stay alive, so g_instanceCount and g_markedCount are not reset: their
  // destructors will still count them down.
  IdTable().Clear(Hash<CInstance>::kKeepValues);
  g_lastId = 0;
  g_lastIdSet = false;
  g_batchCounter = 0;
  // The youngest stamp bounds the stamps of the instances there are: it starts again only when
  // none is left.
  if (g_instanceCount == 0) event_batch::youngestStamp = 0;
  g_room = CurrentRoomLink{};
  PendingObjectChanges.Clear();
  PendingDepthChanges.Clear();
  PendingActivations.Clear();
}
