// The motion, collision, instance, room and geometry built-ins: most read their arguments and
// forward to a run command; the own logic here is random placement, wrapping and snapping tests,
// distances, instance search and copies, activation and deactivation, the room order queries and
// the shape tests (in single precision).
#include "engine/world/motion_builtins.h"

#include <cmath>
#include <cstdint>

#include "engine/core/function_table.h"
#include "engine/core/random.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/resource_services.h"
#include "engine/core/value.h"
#include "engine/world/commands.h"
#include "engine/world/event_dispatch.h"
#include "engine/world/game_save.h"
#include "engine/world/instance.h"
#include "engine/world/instance_math.h"
#include "engine/world/main_loop.h"
#include "engine/world/motion_planning.h"
#include "engine/world/object.h"
#include "engine/world/room.h"

namespace {

// Constants ------------------------------------------------------------------
constexpr int32_t kSelf = -1;
constexpr int32_t kOther = -2;
constexpr int32_t kAll = -3;
// Also the answer given for "no instance": IdOf turns a null pointer into -4, so the searches hand
// scripts this value instead of 0, which would be a valid object index.
constexpr int32_t kNoone = -4;
// Splits the selector range. A number from 100000 up is looked up as an instance id, and one from
// 0 to 99999 as an object index. The handlers therefore test this bound before they try an object
// lookup.
constexpr int32_t kFirstInstanceId = 100000;
constexpr int32_t kRandomTries = 100;
constexpr double kFar = 1000000;  // the distance when there is nothing to measure to
// In room units, not grid steps, so a coordinate may be almost 0.001 off a grid line whatever the
// grid size.
constexpr double kSnapTolerance = 0.001;

// Module state ---------------------------------------------------------------
// The region of the last region call; it persists from one call to the next.
struct Region {
  // Edges in room coordinates, not a size: KeepRegion has already added width and height to the
  // left and top.
  float left = 0, top = 0, right = 0, bottom = 0;
  // True makes the region calls act on instances that touch the region, false on those wholly
  // outside it.
  bool inside = false;
};
Region g_region;

// Helpers --------------------------------------------------------------------

void SetResult(Value& result, double v) { result.SetReal(v); }
int32_t IdOf(const CInstance* instance) { return instance ? instance->id : kNoone; }

// Only the success of the lookup matters here; the filled-in info is thrown away.
bool SpriteExists(int32_t sprite) {
  SpriteInfo info;
  return ResourceService().Sprite_GetInfo(sprite, &info);
}
// Either index is enough, so an instance with a mask and no sprite still counts as having a box.
// Callers fall back to the bare x and y when this is false.
bool HasShape(const CInstance* instance) {
  return SpriteExists(instance->sprite_index) || SpriteExists(instance->mask_index);
}
// The bbox fields may be stale while bbox_dirty is set. Call this before reading any of them, as
// the distance, region and random placement code does.
void FreshBox(CInstance* instance) {
  if (instance->bbox_dirty) instance->ComputeBoundingBox();
}

// Without a current room the size is 0, so callers need no null check of their own but must cope
// with an empty range.
int32_t RoomWidth() {
  const CRoom* room = Room_GetCurrent();
  return room ? room->width : 0;
}
int32_t RoomHeight() {
  const CRoom* room = Room_GetCurrent();
  return room ? room->height : 0;
}

// An object selector may name self or other by -1 and -2: their ids stand for them.
int32_t ResolveSelfOther(int32_t selector, const CInstance* self, const CInstance* other) {
  // A missing self or other resolves to -4 through IdOf. Other selectors, -3 and object indices
  // included, pass through unchanged.
  if (selector == kSelf) return IdOf(self);
  if (selector == kOther) return IdOf(other);
  return selector;
}

// Whether the instance's object is the object or descends from it.
bool OfObject(CInstance* instance, int32_t objectIndex) {
  // The direct index comparison comes first, so an instance with no object pointer can still match
  // by its own index but never by ancestry.
  return instance->object_index == objectIndex || (instance->object && instance->object->IsDescendantOf(objectIndex));
}

// Every instance of the active list (reading the next one first).
template <class Visit>
void ForEachInList(CInstance* first, Visit visit) {
  // The link is saved before the visit, so a visitor may unlink or move the current instance
  // without breaking the walk. It is not protected against a visitor that removes the following
  // one.
  CInstance* next = nullptr;
  for (CInstance* i = first; i; i = next) {
    next = i->next_instance;
    visit(i);
  }
}

// The instances not marked for destruction whose deactivated flag is clear (active) or set
// (deactivated). Both room lists are walked: the flag changes at once, the lists only when the
// event batch ends.
template <class Visit>
void CollectByActivation(bool wantDeactivated, Visit visit) {
  CRoom* room = Room_GetCurrent();
  if (!room) return;
  // The flag decides, not the list. An instance deactivated earlier in this batch still sits in
  // the active list, yet it counts as deactivated here, and one reactivated in this batch is found
  // in the deactivated list.
  auto take = [&](CInstance* i) {
    if (!i->Marked() && i->deactivated == wantDeactivated) visit(i);
  };
  ForEachInList(room->active.first, take);
  ForEachInList(room->deactivated.first, take);
}
template <class Visit>
void Instance_CollectActive(Visit visit) {
  CollectByActivation(false, visit);
}
template <class Visit>
void Instance_CollectDeactivated(Visit visit) {
  CollectByActivation(true, visit);
}

// The flag changes at once; the room's lists follow at the end of the batch.
void Deactivate(CInstance* instance) {
  // Queues the instance so that its list membership can catch up later. Each flip of the flag must
  // also report a liveness change, because the resumed walk in F_InstanceFind trusts its stored
  // position only while the liveness stamp stays the same.
  PendingActivations.AddUnique(instance);
  instance->deactivated = true;
  Instance_LivenessChanged();
}
// Mirror of Deactivate, with no test of its own for destruction or for the present state. Callers
// that must not revive a marked instance check Marked() first.
void Activate(CInstance* instance) {
  PendingActivations.AddUnique(instance);
  instance->deactivated = false;
  Instance_LivenessChanged();
}

// Whether the instance lies wholly outside the kept region: its box when it has a shape, else its
// point.
bool OutsideRegion(CInstance* instance) {
  const Region& r = g_region;
  // The comparisons are strict, so a box that only touches an edge is not outside. With a region
  // from 0 to 100, a box whose left is 100 still belongs to it, and one whose left is 101 does
  // not.
  if (HasShape(instance)) {
    FreshBox(instance);
    return r.left > float(instance->bbox_right) || float(instance->bbox_left) > r.right ||
           r.top > float(instance->bbox_bottom) || float(instance->bbox_top) > r.bottom;
  }
  return r.left > instance->x || instance->x > r.right || r.top > instance->y || instance->y > r.bottom;
}
// Comparing the two flags covers both modes. With inside true, an instance that is not outside
// gives false != true and is deactivated. With inside false, one that is outside gives true !=
// false and is deactivated; the other two pairs leave it alone.
void Instance_DeactivateIfInRegion(CInstance* instance) {
  if (instance->Live() && OutsideRegion(instance) != g_region.inside) Deactivate(instance);
}
void Instance_ActivateIfInRegion(CInstance* instance) {
  // The same test as for deactivation, but for instances whose flag is set. Live() cannot be used
  // here, so destruction and deactivation are checked separately.
  if (!instance->Marked() && instance->deactivated && OutsideRegion(instance) != g_region.inside) Activate(instance);
}
// Must run before the region filters, which take no region argument and read g_region instead.
// Example: left 50 and width 200 store a right edge of 250.
void KeepRegion(float left, float top, float width, float height, bool inside) {
  g_region = Region{left, top, left + width, top + height, inside};
}

// The gap between two bounding boxes (0 when they overlap); far when a is missing, is b or is
// not live.
float Instance_BBoxDistance(CInstance* a, CInstance* b) {
  // Returning the far value for a == b keeps an instance from measuring a distance of 0 to itself
  // when it is among its own candidates. Only a is checked for null, so b must be a real instance.
  if (!a || a == b || !a->Live()) return float(kFar);
  FreshBox(a);
  FreshBox(b);
  // The differences are widened to 64 bits so that the subtraction cannot overflow. An axis on
  // which the boxes overlap or touch keeps 0.
  int64_t dx = 0, dy = 0;
  if (a->bbox_right < b->bbox_left)
    dx = int64_t(a->bbox_right) - b->bbox_left;
  else if (b->bbox_right < a->bbox_left)
    dx = int64_t(a->bbox_left) - b->bbox_right;
  if (a->bbox_bottom < b->bbox_top)
    dy = int64_t(a->bbox_bottom) - b->bbox_top;
  else if (b->bbox_bottom < a->bbox_top)
    dy = int64_t(a->bbox_top) - b->bbox_bottom;
  // Signs vanish in the squares, so the order of the subtractions above does not matter. Example:
  // a ends at x 10 and b starts at 14, giving dx = -4; with dy = 3 the distance is 5.
  return float(std::sqrt(double(dx * dx + dy * dy)));
}

// Snapped to a multiple of snap (below the value) when snap is positive, in single precision.
float SnapDown(float v, int32_t snap) {
  if (snap <= 0) return v;
  // Floor rounds towards minus infinity, so negative values move away from zero. With a snap of
  // 16, 37 becomes 2 * 16 = 32 and -5 becomes -16.
  return float(snap) * std::floor(v / float(snap));
}

// Whether a coordinate sits on the grid of snap (always for a snap of 0 or less).
bool OnGrid(double coordinate, double snap) {
  if (snap <= 0) return true;
  // Rounding to the nearest line, not down, lets a coordinate a hair below a line count too. For
  // 47.9995 on a grid of 16, n is 3 and the gap to 48 is 0.0005, which is within the tolerance.
  const double n = std::nearbyint(coordinate / snap);
  return std::fabs(coordinate - n * snap) < kSnapTolerance;
}

// Geometry in single precision ------------------------------------------------------------

struct TriangleTest {
  // Everything that depends only on the triangle is computed once, so one object can test several
  // points, as RectangleInTriangle does with four corners. Vector a runs from the first point to
  // the third, and b from the first to the second.
  float x1, y1, ax, ay, bx, by, dotAA, dotAB, dotBB, inverse;
  TriangleTest(float px1, float py1, float x2, float y2, float x3, float y3)
      : x1(px1), y1(py1), ax(x3 - px1), ay(y3 - py1), bx(x2 - px1), by(y2 - py1) {
    dotAA = ax * ax + ay * ay;
    dotAB = ax * bx + ay * by;
    dotBB = bx * bx + by * by;
    // For points in one line the denominator can come out as exactly 0 and the inverse as
    // infinity. Contains then answers false for each point, since u and v become infinite or not a
    // number and fail its comparisons.
    inverse = 1.0f / (dotAA * dotBB - dotAB * dotAB);
  }
  // Writes the point as the first corner plus u times a plus v times b. Example: for (0,0),
  // (10,0), (0,10) and the point (2,3), dotAC is 30 and dotBC is 20, so u = 0.3 and v = 0.2, and
  // their sum is below 1: inside.
  bool Contains(float px, float py) const {
    const float cx = px - x1, cy = py - y1;
    const float dotAC = ax * cx + ay * cy;
    const float dotBC = bx * cx + by * cy;
    const float u = (dotBB * dotAC - dotAB * dotBC) * inverse;
    const float v = (dotAA * dotBC - dotAB * dotAC) * inverse;
    // The two edges that meet at the first point belong to the triangle; the edge opposite does
    // not. In the triangle (0,0), (10,0), (0,10), the point (5,5) gives u + v = 1 and is outside.
    return u >= 0 && v >= 0 && u + v < 1;
  }
};

// Leaves the root to the caller, so a comparison with a squared radius needs none.
float SquaredDistance(float x1, float y1, float x2, float y2) {
  const float dx = x1 - x2, dy = y1 - y2;
  const float dx2 = dx * dx, dy2 = dy * dy;
  return dx2 + dy2;
}

// Returns 0 for no contact, 1 when the first rectangle lies wholly in the second, and 2 for any
// other overlap. The order of the arguments matters: (2,2)-(4,4) against (0,0)-(10,10) gives 1,
// and the reverse gives 2.
int RectangleInRectangle(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2, float dy2) {
  // Sorting the edges first lets a caller give any two opposite corners of either rectangle.
  const float sl = std::fmin(sx1, sx2), sr = std::fmax(sx1, sx2), st = std::fmin(sy1, sy2), sb = std::fmax(sy1, sy2);
  const float dl = std::fmin(dx1, dx2), dr = std::fmax(dx1, dx2), dt = std::fmin(dy1, dy2), db = std::fmax(dy1, dy2);
  // Strict comparisons, so rectangles that share only an edge or a corner are not rejected.
  if (sr < dl || dr < sl || sb < dt || db < st) return 0;
  const bool within = sl >= dl && sr <= dr && st >= dt && sb <= db;
  return within ? 1 : 2;
}

int RectangleInTriangle(float sx1, float sy1, float sx2, float sy2, const TriangleTest& triangle) {
  // Each test adds 0 or 1, so the sum is the number of corners inside, from 0 to 4. The edge rule
  // of Contains applies here too: a corner on the edge between the second and third points is not
  // counted.
  const int inside = int(triangle.Contains(sx1, sy1)) + int(triangle.Contains(sx2, sy1)) +
                     int(triangle.Contains(sx2, sy2)) + int(triangle.Contains(sx1, sy2));
  return inside == 4 ? 1 : inside > 0 ? 2 : 0;
}

int RectangleInCircle(float sx1, float sy1, float sx2, float sy2, float cx, float cy, float r) {
  const float r2 = r * r;
  // Clamping the centre to the rectangle gives the rectangle's point nearest to it, or the centre
  // itself when it lies inside. The clamp expects the left and top edges to come first.
  const float nx = std::fmin(std::fmax(sx1, cx), sx2), ny = std::fmin(std::fmax(sy1, cy), sy2);
  // For (0,0)-(10,10) and a circle at (13,14) with radius 5, the nearest point is (10,10) and the
  // squared distance is 9 + 16 = 25. That is not above 25, so touching counts, and the far corners
  // then make the answer 2.
  if (SquaredDistance(nx, ny, cx, cy) > r2) return 0;
  // A circle is convex, so when all four corners are in it the whole rectangle is too.
  const bool all = SquaredDistance(sx1, sy1, cx, cy) <= r2 && SquaredDistance(sx2, sy1, cx, cy) <= r2 &&
                   SquaredDistance(sx2, sy2, cx, cy) <= r2 && SquaredDistance(sx1, sy2, cx, cy) <= r2;
  return all ? 1 : 2;
}

// Handlers ---------------------------------------------------------------------------------
// Handlers that act on self do nothing without one (a call from outside any instance).

#define HANDLER(name)                                                                           \
  void name([[maybe_unused]] Value& result, [[maybe_unused]] CInstance* self,                   \
            [[maybe_unused]] CInstance* other, [[maybe_unused]] int argc, [[maybe_unused]] Value* args)

// Movement and places

}  // namespace

// Tries up to the given number of random spots and takes the first free one. If none is free, self
// stays where it was and nobody is told. Self must not be null; F_MoveRandom checks that.
void Instance_MoveRandom(CInstance* self, int32_t hsnap, int32_t vsnap, int32_t tries) {
  int64_t xmin = 0, xmax = RoomWidth(), ymin = 0, ymax = RoomHeight();
  if (HasShape(self)) {
    FreshBox(self);
    // The limits apply to the instance's origin, not its box, so each is offset by the distance
    // from origin to box edge. With x 100, a box from 92 to 107 and a room 640 wide, the range
    // runs from 8 to 633.
    xmin = RoundToInt32(double(self->x) - self->bbox_left);
    xmax = RoundToInt32(double(RoomWidth()) + self->x - self->bbox_right);
    ymin = RoundToInt32(double(self->y) - self->bbox_top);
    ymax = RoundToInt32(double(RoomHeight()) + self->y - self->bbox_bottom);
  }
  // An empty range (the room no larger than the box) keeps the minimum: Random_Int of 0 is 0.
  for (int32_t attempt = 0; attempt < tries; ++attempt) {
    // Each attempt draws x and then y before testing the spot. Swapping the draws, or skipping
    // one, would change the random numbers that everything later receives.
    const float rx = SnapDown(float(int32_t(xmin + Random_Int(int32_t(xmax - xmin)))), hsnap);
    const float ry = SnapDown(float(int32_t(ymin + Random_Int(int32_t(ymax - ymin)))), vsnap);
    if (Command_PlaceFree(self, rx, ry)) {
      self->SetPosition(rx, ry);
      return;
    }
  }
}

bool Instance_PlaceSnapped(const CInstance* self, double hsnap, double vsnap) {
  // Reads the position as it is and moves nothing. An axis with a snap of 0 or less always passes.
  return OnGrid(self->x, hsnap) && OnGrid(self->y, vsnap);
}

namespace {

HANDLER(F_MoveRandom) {
  // Like most handlers here, this one reads its arguments before it looks at self, so whatever the
  // argument readers do about a bad value happens even when there is no instance to act on.
  const int32_t hsnap = GetArgInt32(args, 0), vsnap = GetArgInt32(args, 1);
  if (self) Instance_MoveRandom(self, hsnap, vsnap, kRandomTries);
}

HANDLER(F_PlaceFree) {
  const float x = GetArgFloat(args, 0), y = GetArgFloat(args, 1);
  // The bool is stored as 1 or 0. Without self the result is not written and keeps what the caller
  // put there.
  if (self) SetResult(result, Command_PlaceFree(self, x, y));
}

HANDLER(F_PlaceEmpty) {
  const float x = GetArgFloat(args, 0), y = GetArgFloat(args, 1);
  if (self) SetResult(result, Command_PlaceEmpty(self, x, y));
}

HANDLER(F_PlaceMeeting) {
  const float x = GetArgFloat(args, 0), y = GetArgFloat(args, 1);
  // The command receives self but not other, so -1 and -2 have to become instance ids here.
  const int32_t target = ResolveSelfOther(GetArgInt32(args, 2), self, other);
  if (self) SetResult(result, Command_PlaceMeeting(self, x, y, target));
}

HANDLER(F_PlaceSnapped) {
  const double hsnap = GetArgReal(args, 0), vsnap = GetArgReal(args, 1);
  if (self) SetResult(result, Instance_PlaceSnapped(self, hsnap, vsnap));
}

HANDLER(F_MoveSnap) {
  const float hsnap = GetArgFloat(args, 0), vsnap = GetArgFloat(args, 1);
  if (self) Command_MoveSnap(self, hsnap, vsnap);
}

HANDLER(F_MoveTowardsPoint) {
  const float x = GetArgFloat(args, 0), y = GetArgFloat(args, 1), speed = GetArgFloat(args, 2);
  if (self) Command_MoveTowardsPoint(self, x, y, speed);
}

HANDLER(F_MoveContact) {
  const float direction = GetArgFloat(args, 0);
  if (!self) return;
  // The starting place picks the direction of work: from a free place self moves until it makes
  // contact, and from an occupied one it moves until it is out. This form takes no maximum from
  // the script, so -1 is passed in its place.
  if (Command_PlaceFree(self, self->x, self->y))
    Command_MoveContact(self, direction, -1, false);
  else
    Command_MoveOutside(self, direction, -1, false);
}

// The template argument is the last argument of the command: false for the "solid" names, true for
// the "all" names. One body therefore serves two rows of the table.
template <bool All>
HANDLER(F_MoveContactSolidOrAll) {
  const float direction = GetArgFloat(args, 0), maximum = GetArgFloat(args, 1);
  if (self) Command_MoveContact(self, direction, maximum, All);
}

template <bool All>
HANDLER(F_MoveOutsideSolidOrAll) {
  const float direction = GetArgFloat(args, 0), maximum = GetArgFloat(args, 1);
  if (self) Command_MoveOutside(self, direction, maximum, All);
}

template <bool All>
HANDLER(F_MoveBounce) {
  const bool advanced = GetArgBool(args, 0);
  if (self) Command_MoveBounce(self, advanced, All);
}

HANDLER(F_MoveWrap) {
  const bool horizontal = GetArgBool(args, 0), vertical = GetArgBool(args, 1);
  const float margin = GetArgFloat(args, 2);
  if (!self) return;
  if (horizontal) {
    const float width = float(RoomWidth());
    // Wraps once the origin is beyond the margin, not on it. In a room 640 wide with a margin of
    // 16, x = -20 becomes -20 + 640 + 32 = 652, just short of the far limit of 656.
    if (self->x < -margin) self->SetPosition(self->x + width + 2 * margin, self->y);
    // Reads x afresh, but cannot undo the wrap above: an x below -margin lands below width +
    // margin. Each call moves by one span at most, so an instance far away needs several.
    if (self->x > width + margin) self->SetPosition(self->x - width - 2 * margin, self->y);
  }
  if (vertical) {
    const float height = float(RoomHeight());
    if (self->y < -margin) self->SetPosition(self->x, self->y + height + 2 * margin);
    if (self->y > height + margin) self->SetPosition(self->x, self->y - height - 2 * margin);
  }
}

HANDLER(F_MotionSet) {
  const float direction = GetArgFloat(args, 0), speed = GetArgFloat(args, 1);
  if (!self) return;
  self->SetDirection(direction);
  self->SetSpeed(speed);
}

HANDLER(F_MotionAdd) {
  const float direction = GetArgFloat(args, 0), speed = GetArgFloat(args, 1);
  if (self) self->AddMotion(direction, speed);
}

HANDLER(F_DistanceToPoint) {
  const double x = GetArgReal(args, 0), y = GetArgReal(args, 1);
  if (!self) return;
  // The distance runs from the box, not the origin, and is 0 for a point inside it or on its edge.
  // With a right edge of 50 and a bottom of 20, the point (53,24) gives 3 and 4, so 5.
  FreshBox(self);
  double dx = 0, dy = 0;
  if (x < self->bbox_left)
    dx = x - self->bbox_left;
  else if (x > self->bbox_right)
    dx = x - self->bbox_right;
  if (y < self->bbox_top)
    dy = y - self->bbox_top;
  else if (y > self->bbox_bottom)
    dy = y - self->bbox_bottom;
  SetResult(result, std::sqrt(dx * dx + dy * dy));
}

HANDLER(F_DistanceToObject) {
  const int32_t selector = GetArgInt32(args, 0);
  // Starts at the far value, so an empty search, an unknown selector or a missing self all answer
  // 1000000. The result is written in each of these cases, unlike in F_DistanceToPoint.
  float best = float(kFar);
  auto consider = [&](CInstance* candidate) {
    if (!self) return;
    // Candidates need no filter here: Instance_BBoxDistance gives the far value for self, for null
    // and for instances that are not live, and that never beats the best so far.
    const float d = Instance_BBoxDistance(candidate, self);
    if (d < best) best = d;
  };
  if (selector == kAll) {
    if (CRoom* room = Room_GetCurrent()) ForEachInList(room->active.first, consider);
  } else if (selector >= kFirstInstanceId) {
    CInstance* instance = Instance_Lookup(selector);
    if (instance && instance->Live()) consider(instance);
  } else if (selector == kOther) {
    consider(other);
  } else if (CObject* object = selector >= 0 ? Object_Lookup(selector) : nullptr) {
    for (CInstance* i : object->instancesRecursive) consider(i);
  }
  SetResult(result, best);
}

HANDLER(F_PathStart) {
  const int32_t path = GetArgInt32(args, 0);
  const float speed = GetArgFloat(args, 1);
  const int32_t endAction = GetArgInt32(args, 2);
  const bool absolute = GetArgBool(args, 3);
  // The script's flag means absolute while StartPath takes the opposite, hence the negation.
  if (self) self->StartPath(path, speed, 1, 0, !absolute, endAction);
}

HANDLER(F_PathEnd) {
  // Stopping is starting path -1 at speed 0.
  if (self) self->StartPath(-1, 0, 1, 0, false, 0);
}

// Motion planning

// A path argument must name a path; otherwise the error, and nothing else happens.
bool PathArgument(int32_t path) {
  if (ResourceService().Path_Exists(path)) return true;
  ReportError("Trying to assign to a non-existing path.", false);
  return false;
}

// The step forms: an instance target (-3 with the check-all argument, or an object with every
// instance checked).
template <bool (*Step)(CInstance*, float, float, float, int32_t, bool), bool ByObject>
HANDLER(F_MpStep) {
  const float x = GetArgFloat(args, 0), y = GetArgFloat(args, 1), step = GetArgFloat(args, 2);
  const int32_t target = ByObject ? GetArgInt32(args, 3) : kAll;
  const bool checkAll = ByObject ? true : GetArgBool(args, 3);
  if (self) SetResult(result, Step(self, x, y, step, target, checkAll));
}

template <bool ByObject>
HANDLER(F_MpLinearPath) {
  const int32_t path = GetArgInt32(args, 0);
  const float x = GetArgFloat(args, 1), y = GetArgFloat(args, 2), step = GetArgFloat(args, 3);
  const int32_t target = ByObject ? GetArgInt32(args, 4) : kAll;
  const bool checkAll = ByObject ? true : GetArgBool(args, 4);
  // The path is checked before self, so a bad path is reported even when there is no instance to
  // move.
  if (!PathArgument(path) || !self) return;
  SetResult(result, Motion_LinearPath(self, path, x, y, step, target, checkAll));
}

template <bool ByObject>
HANDLER(F_MpPotentialPath) {
  const int32_t path = GetArgInt32(args, 0);
  const float x = GetArgFloat(args, 1), y = GetArgFloat(args, 2), step = GetArgFloat(args, 3);
  // The factor takes argument 4, so the target or check-all value comes one place later than in
  // F_MpLinearPath.
  const float factor = GetArgFloat(args, 4);
  const int32_t target = ByObject ? GetArgInt32(args, 5) : kAll;
  const bool checkAll = ByObject ? true : GetArgBool(args, 5);
  if (!PathArgument(path) || !self) return;
  SetResult(result, Motion_PotentialPath(self, path, x, y, step, factor, target, checkAll));
}

HANDLER(F_MpPotentialSettings) {
  Motion_PotentialSettings(GetArgFloat(args, 0), GetArgFloat(args, 1), GetArgFloat(args, 2), GetArgBool(args, 3));
}

HANDLER(F_MpGridCreate) {
  int32_t a[6];
  // The six arguments reach the grid constructor call in script order.
  for (int k = 0; k < 6; ++k) a[k] = GetArgInt32(args, k);
  SetResult(result, Motion_GridCreate(a[0], a[1], a[2], a[3], a[4], a[5]));
}

HANDLER(F_MpGridDestroy) { Motion_GridDestroy(GetArgInt32(args, 0)); }

HANDLER(F_MpGridClearAll) {
  if (CGrid* grid = Motion_GridGet(GetArgInt32(args, 0))) grid->ClearAll();
}

// The member function is a template argument, so adding and clearing a cell share this body. An
// unknown grid makes the call do nothing.
template <void (CGrid::*Edit)(int32_t, int32_t)>
HANDLER(F_MpGridCell) {
  CGrid* grid = Motion_GridGet(GetArgInt32(args, 0));
  const int32_t h = GetArgInt32(args, 1), v = GetArgInt32(args, 2);
  if (grid) (grid->*Edit)(h, v);
}

HANDLER(F_MpGridGetCell) {
  const CGrid* grid = Motion_GridGet(GetArgInt32(args, 0));
  const int32_t h = GetArgInt32(args, 1), v = GetArgInt32(args, 2);
  // A missing grid answers -1.
  SetResult(result, grid ? grid->GetCell(h, v) : -1);
}

template <void (CGrid::*Edit)(int32_t, int32_t, int32_t, int32_t)>
HANDLER(F_MpGridRectangle) {
  CGrid* grid = Motion_GridGet(GetArgInt32(args, 0));
  int32_t a[4];
  // Argument 0 is the grid, so the rectangle's four values start at argument 1.
  for (int k = 0; k < 4; ++k) a[k] = GetArgInt32(args, k + 1);
  if (grid) (grid->*Edit)(a[0], a[1], a[2], a[3]);
}

// The chosen instances' cells become forbidden: self, other, every instance of the active list,
// a live instance by id, or the instances of an object and its descendants (no liveness test
// for the list and the objects).
HANDLER(F_MpGridAddInstances) {
  CGrid* grid = Motion_GridGet(GetArgInt32(args, 0));
  const int32_t selector = GetArgInt32(args, 1);
  const bool precise = GetArgBool(args, 2);
  if (!grid) return;
  if (selector == kSelf || selector == kOther) {
    if (CInstance* i = selector == kSelf ? self : other) grid->AddInstance(i, precise);
  } else if (selector == kAll) {
    ForEachInList(Room_FirstActive(), [&](CInstance* i) { grid->AddInstance(i, precise); });
  } else if (selector >= kFirstInstanceId) {
    CInstance* i = Instance_Lookup(selector);
    if (i && i->Live()) grid->AddInstance(i, precise);
  } else if (CObject* object = selector >= 0 ? Object_Lookup(selector) : nullptr) {
    // A negative selector other than the three named ones never reaches the lookup, so nothing is
    // added for it.
    for (CInstance* i : object->instancesRecursive) grid->AddInstance(i, precise);
  }
}

HANDLER(F_MpGridPath) {
  CGrid* grid = Motion_GridGet(GetArgInt32(args, 0));
  const int32_t path = GetArgInt32(args, 1);
  int32_t p[4];
  for (int k = 0; k < 4; ++k) p[k] = GetArgInt32(args, k + 2);
  const bool diagonals = GetArgBool(args, 6);
  if (!PathArgument(path)) return;
  // An unknown grid gives 0, the same answer as a search that finds no path. A bad path argument
  // returns earlier and leaves the result unwritten.
  SetResult(result, grid && grid->FindPath(path, p[0], p[1], p[2], p[3], diagonals));
}

HANDLER(F_MpGridDraw) {
  if (const CGrid* grid = Motion_GridGet(GetArgInt32(args, 0))) grid->Draw();
}

HANDLER(F_MpGridToDsGrid) { Motion_GridToDsGrid(GetArgInt32(args, 0), GetArgInt32(args, 1)); }

// Collision and instance search

HANDLER(F_CollisionPoint) {
  const float x = GetArgFloat(args, 0), y = GetArgFloat(args, 1);
  const int32_t target = GetArgInt32(args, 2);
  const bool precise = GetArgBool(args, 3), notMe = GetArgBool(args, 4);
  SetResult(result, IdOf(Command_CollisionPoint(self, x, y, target, precise, notMe)));
}

using BoxSearch = CInstance* (*)(CInstance*, float, float, float, float, int32_t, bool, bool);
// Rectangle, ellipse and line searches have the same signature and argument order, so one handler
// serves all three. Self may be null here and is passed on as it is.
template <BoxSearch Search>
HANDLER(F_CollisionBox) {
  const float x1 = GetArgFloat(args, 0), y1 = GetArgFloat(args, 1), x2 = GetArgFloat(args, 2), y2 = GetArgFloat(args, 3);
  const int32_t target = GetArgInt32(args, 4);
  const bool precise = GetArgBool(args, 5), notMe = GetArgBool(args, 6);
  SetResult(result, IdOf(Search(self, x1, y1, x2, y2, target, precise, notMe)));
}

HANDLER(F_CollisionCircle) {
  const float x = GetArgFloat(args, 0), y = GetArgFloat(args, 1), r = GetArgFloat(args, 2);
  const int32_t target = GetArgInt32(args, 3);
  const bool precise = GetArgBool(args, 4), notMe = GetArgBool(args, 5);
  // A circle is searched as the ellipse that fills its enclosing square: x 100 with radius 8 spans
  // 92 to 108.
  SetResult(result, IdOf(Command_CollisionEllipse(self, x - r, y - r, x + r, y + r, target, precise, notMe)));
}

// Where the last instance_find over an object's instances stopped.
struct FindWalk {
  // The node pointer may be followed only after the object, the index and both stamps have been
  // found to match, since a change to the lists could leave it dangling.
  const CObject* object = nullptr;
  int32_t n = -1;
  SLinkedList<CInstance>::Node* node = nullptr;
  uint64_t stamp = 0, generation = 0;
};
// A single slot shared by all callers. Loops over two objects that take turns keep replacing it,
// and each search then starts from the head again: slower, with the same answer.
FindWalk& LastFindWalk() {
  static FindWalk walk;
  return walk;
}

HANDLER(F_InstanceFind) {
  const int32_t selector = GetArgInt32(args, 0), n = GetArgInt32(args, 1);
  int32_t found = kNoone;
  int32_t counted = 0;
  auto count = [&](CInstance* i) {
    // Once something is found, the remaining instances of the list are still visited but ignored,
    // because ForEachInList has no early exit.
    if (found != kNoone || !i->Live()) return;
    if (counted++ == n) found = i->id;
  };
  if (selector == kAll) {
    if (CRoom* room = Room_GetCurrent()) ForEachInList(room->active.first, count);
  } else if (selector >= kFirstInstanceId) {
    CInstance* instance = Instance_Lookup(selector);
    // An instance id selects a single instance, so only index 0 can find it.
    if (n == 0 && instance && instance->Live()) found = instance->id;
  } else if (CObject* object = Object_Lookup(selector)) {
    // Stopped at the instance found. The game asks for each of an object's instances in turn: the
    // next one carries on after the last found while no instance's liveness has changed since.
    FindWalk& last = LastFindWalk();
    const uint64_t stamp = Instance_LivenessStamp(), generation = Object_Generation();
    SLinkedList<CInstance>::Node* node = object->instancesRecursive.Head();
    if (n > 0 && last.node && last.object == object && last.n == n - 1 && last.stamp == stamp &&
        last.generation == generation) {
      // Resumes behind the previous hit with the count already at n, so the next live instance is
      // the answer. After a search for index 4, a search for 5 starts at the following node with
      // counted = 5. A full loop thus takes one pass instead of restarting for each index.
      node = last.node->next;
      counted = n;
    }
    for (; node; node = node->next) {
      // The liveness test comes first, so an instance that is not live does not use up an index.
      // For a negative n no count ever matches and the answer stays -4.
      if (!node->item->Live() || counted++ != n) continue;
      found = node->item->id;
      last = FindWalk{object, n, node, stamp, generation};
      break;
    }
  }
  SetResult(result, found);
}

HANDLER(F_InstanceExists) {
  SetResult(result, Instance_Exists(self, other, GetArgInt32(args, 0)));
}

HANDLER(F_InstanceNumber) {
  SetResult(result, Instance_Number(self, other, GetArgInt32(args, 0)));
}

HANDLER(F_InstancePosition) {
  const float x = GetArgFloat(args, 0), y = GetArgFloat(args, 1);
  SetResult(result, IdOf(Command_InstancePosition(x, y, GetArgInt32(args, 2))));
}

template <CInstance* (*Search)(float, float, int32_t)>
HANDLER(F_InstanceByDistance) {
  const float x = GetArgFloat(args, 0), y = GetArgFloat(args, 1);
  SetResult(result, IdOf(Search(x, y, GetArgInt32(args, 2))));
}

HANDLER(F_InstancePlace) {
  const float x = GetArgFloat(args, 0), y = GetArgFloat(args, 1);
  const int32_t target = GetArgInt32(args, 2);
  // Unlike the place tests, this one always writes a result: -4 without self.
  SetResult(result, self ? IdOf(Command_InstancePlace(self, x, y, target)) : kNoone);
}

// Instance creation, change and activation

HANDLER(F_InstanceCreate) {
  const float x = GetArgFloat(args, 0), y = GetArgFloat(args, 1);
  SetResult(result, Instance_Create(x, y, GetArgInt32(args, 2)));
}

HANDLER(F_InstanceCopy) {
  const bool performEvent = GetArgBool(args, 0);
  CRoom* room = Room_GetCurrent();
  if (!self || !room) {
    SetResult(result, kNoone);
    return;
  }
  CInstance* copy = room->AddInstance(self->x, self->y, self->object_index);
  // The copy takes everything of self but its id.
  const int32_t id = copy->id;
  // CopyFrom overwrites the id as well, so the new instance's own id is kept aside and put back.
  // Otherwise two instances would share one id.
  copy->CopyFrom(self, true);
  copy->id = id;
  PendingDepthChanges.AddUnique(copy);
  if (performEvent) {
    // The copy is both self and other in its create event. The event runs only after the state and
    // id are in place, so its code sees the finished copy.
    Perform_Event_Self(copy, copy, kEventCreate, 0);
    copy->create_done = true;
  }
  SetResult(result, id);
}

HANDLER(F_InstanceChange) {
  const int32_t object = GetArgInt32(args, 0);
  const bool performEvents = GetArgBool(args, 1);
  if (self) Command_InstanceChange(self, object, performEvents);
}

HANDLER(F_InstanceDestroy) {
  if (self) Command_InstanceDestroy(self);
}

HANDLER(F_InstanceSprite) {
  const int32_t sprite = GetArgInt32(args, 0);
  if (self) Command_SetSprite(self, sprite);
}

HANDLER(F_PositionEmpty) {
  const float x = GetArgFloat(args, 0), y = GetArgFloat(args, 1);
  // Negated because the command reports whether the place is occupied.
  SetResult(result, !Command_PositionOccupied(x, y, kAll));
}

HANDLER(F_PositionMeeting) {
  const float x = GetArgFloat(args, 0), y = GetArgFloat(args, 1);
  SetResult(result, Command_PositionOccupied(x, y, ResolveSelfOther(GetArgInt32(args, 2), self, other)));
}

HANDLER(F_PositionDestroy) {
  const float x = GetArgFloat(args, 0), y = GetArgFloat(args, 1);
  Command_PositionDestroy(x, y);
}

HANDLER(F_PositionChange) {
  const float x = GetArgFloat(args, 0), y = GetArgFloat(args, 1);
  const int32_t object = GetArgInt32(args, 2);
  Command_PositionChange(x, y, object, GetArgBool(args, 3));
}

HANDLER(F_InstanceDeactivateAll) {
  const bool notMe = GetArgBool(args, 0);
  // Self is switched off with the rest and then back on. Both changes fall in the same batch, so
  // the flag that remains is the active one.
  Instance_CollectActive(Deactivate);
  if (notMe && self && !self->Marked()) Activate(self);
}

HANDLER(F_InstanceDeactivateObject) {
  const int32_t selector = GetArgInt32(args, 0);
  if (selector == kSelf || selector == kOther) {
    if (CInstance* instance = selector == kSelf ? self : other) Deactivate(instance);
  } else if (selector == kAll) {
    Instance_CollectActive(Deactivate);
  } else if (selector >= kFirstInstanceId) {
    CInstance* instance = Instance_Lookup(selector);
    if (instance && instance->Live()) Deactivate(instance);
  } else if (selector >= 0 && Object_Exists(selector)) {
    // Walks the room's lists instead of the object's own list, because an instance reactivated in
    // this batch is not back in the object's list yet and would be missed.
    Instance_CollectActive([&](CInstance* i) {
      if (OfObject(i, selector)) Deactivate(i);
    });
  }
}

HANDLER(F_InstanceDeactivateRegion) {
  const float left = GetArgFloat(args, 0), top = GetArgFloat(args, 1);
  const float width = GetArgFloat(args, 2), height = GetArgFloat(args, 3);
  const bool inside = GetArgBool(args, 4), notMe = GetArgBool(args, 5);
  KeepRegion(left, top, width, height, inside);
  Instance_CollectActive(Instance_DeactivateIfInRegion);
  // Here self is reactivated only if its flag is set, so a self the region did not touch is not
  // queued for nothing. A self that was already deactivated before the call is brought back as
  // well.
  if (notMe && self && !self->Marked() && self->deactivated) Activate(self);
}

HANDLER(F_InstanceActivateAll) {
  Instance_CollectDeactivated(Activate);
}

HANDLER(F_InstanceActivateObject) {
  const int32_t selector = GetArgInt32(args, 0);
  if (selector == kSelf || selector == kOther) {
    CInstance* instance = selector == kSelf ? self : other;
    // Marked instances are left out, so activation cannot bring back one that is about to be
    // destroyed.
    if (instance && !instance->Marked()) Activate(instance);
  } else if (selector == kAll) {
    Instance_CollectDeactivated(Activate);
  } else if (selector >= kFirstInstanceId) {
    CInstance* instance = Instance_Lookup(selector);
    if (instance && !instance->Marked() && instance->deactivated) Activate(instance);
  } else {
    // Deactivated instances have to be sought in the room's lists and matched by object,
    // descendants included, since the object's own list does not hold them.
    Instance_CollectDeactivated([&](CInstance* i) {
      if (OfObject(i, selector)) Activate(i);
    });
  }
}

HANDLER(F_InstanceActivateRegion) {
  const float left = GetArgFloat(args, 0), top = GetArgFloat(args, 1);
  const float width = GetArgFloat(args, 2), height = GetArgFloat(args, 3);
  // Replaces the region kept from any earlier call, including one made by
  // instance_deactivate_region.
  KeepRegion(left, top, width, height, GetArgBool(args, 4));
  Instance_CollectDeactivated(Instance_ActivateIfInRegion);
}

// Rooms, game and time

HANDLER(F_RoomGoto) {
  Command_RoomGoto(GetArgInt32(args, 0));
}
HANDLER(F_RoomGotoPrevious) {
  Command_RoomGotoPrevious();
}
HANDLER(F_RoomGotoNext) {
  Command_RoomGotoNext();
}
HANDLER(F_RoomPrevious) {
  const int32_t room = GetArgInt32(args, 0);
  // The first room is excluded before the query, so both an unknown room and a room with nothing
  // before it answer -1.
  SetResult(result, Room_Exists(room) && room != Room_First() ? Room_Previous(room) : -1);
}
HANDLER(F_RoomNext) {
  const int32_t room = GetArgInt32(args, 0);
  SetResult(result, Room_Exists(room) && room != Room_Last() ? Room_Next(room) : -1);
}
HANDLER(F_RoomRestart) {
  Command_RoomRestart();
}
HANDLER(F_GameEnd) {
  Game_End();
}
HANDLER(F_GameRestart) {
  Command_GameRestart();
}
// Room transitions do not exist: every question about them answers -1.
HANDLER(F_TransitionDefine) {
  SetResult(result, -1);
}
HANDLER(F_TransitionExists) {
  SetResult(result, -1);
}
// Milliseconds in, microseconds out. The unsigned product wraps where a signed one would be
// undefined: up to 2147483 the result is exact, while 3000000 gives 3000000000, which becomes
// -1294967296 as a signed number.
HANDLER(F_Sleep) {
  // The product is taken in 32 bits, as the microsecond count always was.
  const int32_t micros = int32_t(uint32_t(GetArgInt32(args, 0)) * 1000u);
  SleepMicros(micros);
}

// Geometry tests

HANDLER(F_PointInRectangle) {
  float v[6];
  for (int i = 0; i < 6; ++i) v[i] = GetArgFloat(args, i);
  // The point comes first, then the left top corner, then the right bottom one. All four edges
  // count as inside, and the corners are not sorted here.
  SetResult(result, v[2] <= v[0] && v[0] <= v[4] && v[3] <= v[1] && v[1] <= v[5]);
}
HANDLER(F_PointInTriangle) {
  float v[8];
  for (int i = 0; i < 8; ++i) v[i] = GetArgFloat(args, i);
  // The point is in v[0] and v[1]; the triangle's corners follow.
  SetResult(result, TriangleTest(v[2], v[3], v[4], v[5], v[6], v[7]).Contains(v[0], v[1]));
}
HANDLER(F_PointInCircle) {
  float v[5];
  for (int i = 0; i < 5; ++i) v[i] = GetArgFloat(args, i);
  // Compares the true distance, so a point on the rim is inside and a negative radius contains
  // nothing.
  SetResult(result, std::sqrt(SquaredDistance(v[0], v[1], v[2], v[3])) <= v[4]);
}
HANDLER(F_RectangleInRectangle) {
  float v[8];
  for (int i = 0; i < 8; ++i) v[i] = GetArgFloat(args, i);
  SetResult(result, RectangleInRectangle(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]));
}
HANDLER(F_RectangleInTriangle) {
  float v[10];
  for (int i = 0; i < 10; ++i) v[i] = GetArgFloat(args, i);
  SetResult(result, RectangleInTriangle(v[0], v[1], v[2], v[3], TriangleTest(v[4], v[5], v[6], v[7], v[8], v[9])));
}
HANDLER(F_RectangleInCircle) {
  float v[7];
  for (int i = 0; i < 7; ++i) v[i] = GetArgFloat(args, i);
  SetResult(result, RectangleInCircle(v[0], v[1], v[2], v[3], v[4], v[5], v[6]));
}

#undef HANDLER

// Saved games: the load happens at the start of the next step.
void F_GameSave(Value&, CInstance*, CInstance*, int, Value* args) { GameSave_ToFile(GetArgString(args, 0)); }
void F_GameLoad(Value&, CInstance*, CInstance*, int, Value* args) { GameLoad_QueueFile(GetArgString(args, 0)); }
void F_GameSaveBuffer(Value&, CInstance*, CInstance*, int, Value* args) { GameSave_ToBuffer(GetArgInt32(args, 0)); }
void F_GameLoadBuffer(Value&, CInstance*, CInstance*, int, Value* args) { GameLoad_QueueBuffer(GetArgInt32(args, 0)); }

}  // namespace

// Direct entries ------------------------------------------------------------------------------

bool Instance_Exists(CInstance* self, CInstance* other, int32_t selector) {
  if (selector == kSelf) return self && self->Live();
  if (selector == kOther) return other && other->Live();
  if (selector == kAll) {
    // Instances marked or deactivated earlier in the batch can still be in this list, so each is
    // checked for liveness.
    for (CInstance* i = Room_FirstActive(); i; i = i->next_instance)
      if (i->Live()) return true;
    return false;
  }
  // Comes after the three named selectors, so -4 and any other negative number simply do not
  // exist.
  if (selector < 0) return false;
  if (selector >= kFirstInstanceId) {
    const CInstance* instance = Instance_Lookup(selector);
    return instance && instance->Live();
  }
  CObject* object = Object_Lookup(selector);
  if (!object) return false;
  for (CInstance* i : object->instancesRecursive)
    if (i->Live()) return true;
  // Reactivated in this batch: not back in the object's lists until the batch ends.
  for (void* item : PendingActivations) {
    auto* i = static_cast<CInstance*>(item);
    // The queue also holds instances that were just deactivated, and instances of other objects,
    // so both tests are needed.
    if (i->Live() && OfObject(i, selector)) return true;
  }
  return false;
}

int32_t Instance_Number(CInstance* self, CInstance* other, int32_t selector) {
  // Self and other are answered here because the command receives only the selector.
  if (selector == kSelf) return self && self->Live() ? 1 : 0;
  if (selector == kOther) return other && other->Live() ? 1 : 0;
  return Command_InstanceNumber(selector);
}

int32_t Instance_Create(float x, float y, int32_t objectIndex) {
  const CInstance* instance = Command_InstanceCreate(objectIndex, x, y);
  // A failed creation gives -1, not the -4 that the searches and instance_copy use.
  return instance ? instance->id : -1;
}

void Instance_Destroy(CInstance* self) { Command_InstanceDestroy(self); }

void Instance_Change(CInstance* self, int32_t objectIndex, bool performEvents) {
  Command_InstanceChange(self, objectIndex, performEvents);
}

namespace {
// A query that only reads its arguments: the block call hands it the caller's own.
void AddReader(const char* name, BuiltinHandler handler, int32_t argumentCount, bool flag) {
  // Function_Add's return value less one is the number of the row just added. A handler registered
  // this way must never write to its arguments, since it would be changing the caller's own
  // values.
  Function_SetReadsArgumentsOnly(Function_Add(name, handler, argumentCount, flag) - 1);
}
}  // namespace

// The count in each row has to cover the highest argument its handler reads: F_PointInTriangle
// reads 0 to 7 and is registered with 8. Change the two together.
void RegisterMotionFunctions() {
  Function_Add("move_random", F_MoveRandom, 2, false);
  Function_Add("place_free", F_PlaceFree, 2, false);
  Function_Add("place_empty", F_PlaceEmpty, 2, false);
  Function_Add("place_meeting", F_PlaceMeeting, 3, false);
  Function_Add("place_snapped", F_PlaceSnapped, 2, false);
  Function_Add("move_snap", F_MoveSnap, 2, false);
  Function_Add("move_towards_point", F_MoveTowardsPoint, 3, false);
  Function_Add("move_contact", F_MoveContact, 1, false);
  Function_Add("move_contact_solid", F_MoveContactSolidOrAll<false>, 2, false);
  Function_Add("move_contact_all", F_MoveContactSolidOrAll<true>, 2, false);
  Function_Add("move_outside_solid", F_MoveOutsideSolidOrAll<false>, 2, false);
  Function_Add("move_outside_all", F_MoveOutsideSolidOrAll<true>, 2, false);
  Function_Add("move_bounce", F_MoveBounce<false>, 1, false);
  // Shares its handler with move_bounce, so the two names behave alike.
  Function_Add("move_bounce_solid", F_MoveBounce<false>, 1, false);
  Function_Add("move_bounce_all", F_MoveBounce<true>, 1, false);
  Function_Add("move_wrap", F_MoveWrap, 3, false);
  Function_Add("motion_set", F_MotionSet, 2, false);
  Function_Add("motion_add", F_MotionAdd, 2, false);
  AddReader("distance_to_point", F_DistanceToPoint, 2, false);
  AddReader("distance_to_object", F_DistanceToObject, 1, false);
  Function_Add("path_start", F_PathStart, 4, false);
  Function_Add("path_end", F_PathEnd, 0, false);
  Function_Add("mp_linear_step", F_MpStep<Motion_LinearStep, false>, 4, false);
  Function_Add("mp_linear_path", F_MpLinearPath<false>, 5, true);
  // The object forms take as many arguments as the plain ones, because the target replaces the
  // check-all flag in the last place.
  Function_Add("mp_linear_step_object", F_MpStep<Motion_LinearStep, true>, 4, false);
  Function_Add("mp_linear_path_object", F_MpLinearPath<true>, 5, true);
  Function_Add("mp_potential_settings", F_MpPotentialSettings, 4, false);
  Function_Add("mp_potential_step", F_MpStep<Motion_PotentialStep, false>, 4, false);
  Function_Add("mp_potential_path", F_MpPotentialPath<false>, 6, true);
  Function_Add("mp_potential_step_object", F_MpStep<Motion_PotentialStep, true>, 4, false);
  Function_Add("mp_potential_path_object", F_MpPotentialPath<true>, 6, true);
  Function_Add("mp_grid_create", F_MpGridCreate, 6, true);
  Function_Add("mp_grid_destroy", F_MpGridDestroy, 1, true);
  // "Reader" concerns the arguments only. This call changes the grid, and mp_grid_path below
  // changes a path, but neither writes to its argument values.
  AddReader("mp_grid_clear_all", F_MpGridClearAll, 1, true);
  Function_Add("mp_grid_clear_cell", F_MpGridCell<&CGrid::ClearCell>, 3, true);
  Function_Add("mp_grid_clear_rectangle", F_MpGridRectangle<&CGrid::ClearRectangle>, 5, true);
  Function_Add("mp_grid_add_cell", F_MpGridCell<&CGrid::AddCell>, 3, true);
  Function_Add("mp_grid_get_cell", F_MpGridGetCell, 3, true);
  Function_Add("mp_grid_add_rectangle", F_MpGridRectangle<&CGrid::AddRectangle>, 5, true);
  Function_Add("mp_grid_add_instances", F_MpGridAddInstances, 3, true);
  AddReader("mp_grid_path", F_MpGridPath, 7, true);
  Function_Add("mp_grid_draw", F_MpGridDraw, 1, true);
  Function_Add("mp_grid_to_ds_grid", F_MpGridToDsGrid, 2, true);
  AddReader("collision_point", F_CollisionPoint, 5, false);
  AddReader("collision_rectangle", F_CollisionBox<Command_CollisionRectangle>, 7, false);
  AddReader("collision_circle", F_CollisionCircle, 6, false);
  AddReader("collision_ellipse", F_CollisionBox<Command_CollisionEllipse>, 7, false);
  AddReader("collision_line", F_CollisionBox<Command_CollisionLine>, 7, false);
  AddReader("instance_find", F_InstanceFind, 2, false);
  AddReader("instance_exists", F_InstanceExists, 1, false);
  AddReader("instance_number", F_InstanceNumber, 1, false);
  AddReader("instance_position", F_InstancePosition, 3, false);
  AddReader("instance_nearest", F_InstanceByDistance<Command_InstanceNearest>, 3, false);
  AddReader("instance_furthest", F_InstanceByDistance<Command_InstanceFurthest>, 3, false);
  AddReader("instance_place", F_InstancePlace, 3, false);
  Function_Add("instance_create", F_InstanceCreate, 3, false);
  Function_Add("instance_copy", F_InstanceCopy, 1, false);
  Function_Add("instance_change", F_InstanceChange, 2, false);
  Function_Add("instance_destroy", F_InstanceDestroy, 0, false);
  Function_Add("instance_sprite", F_InstanceSprite, 1, false);
  AddReader("position_empty", F_PositionEmpty, 2, false);
  AddReader("position_meeting", F_PositionMeeting, 3, false);
  Function_Add("position_destroy", F_PositionDestroy, 2, false);
  Function_Add("position_change", F_PositionChange, 4, false);
  Function_Add("instance_deactivate_all", F_InstanceDeactivateAll, 1, false);
  Function_Add("instance_deactivate_object", F_InstanceDeactivateObject, 1, false);
  Function_Add("instance_deactivate_region", F_InstanceDeactivateRegion, 6, false);
  Function_Add("instance_activate_all", F_InstanceActivateAll, 0, false);
  Function_Add("instance_activate_object", F_InstanceActivateObject, 1, false);
  Function_Add("instance_activate_region", F_InstanceActivateRegion, 5, false);
  Function_Add("room_goto", F_RoomGoto, 1, false);
  Function_Add("room_goto_previous", F_RoomGotoPrevious, 0, false);
  Function_Add("room_goto_next", F_RoomGotoNext, 0, false);
  Function_Add("room_previous", F_RoomPrevious, 1, false);
  Function_Add("room_next", F_RoomNext, 1, false);
  Function_Add("room_restart", F_RoomRestart, 0, false);
  Function_Add("game_end", F_GameEnd, 0, false);
  Function_Add("game_restart", F_GameRestart, 0, false);
  Function_Add("game_load", F_GameLoad, 1, false);
  Function_Add("game_save", F_GameSave, 1, false);
  Function_Add("game_save_buffer", F_GameSaveBuffer, 1, false);
  Function_Add("game_load_buffer", F_GameLoadBuffer, 1, false);
  // The argument counts are still declared, although the handlers ignore the values.
  Function_Add("transition_define", F_TransitionDefine, 2, true);
  Function_Add("transition_exists", F_TransitionExists, 1, true);
  Function_Add("sleep", F_Sleep, 1, false);
  Function_Add("point_in_rectangle", F_PointInRectangle, 6, true);
  Function_Add("point_in_triangle", F_PointInTriangle, 8, true);
  Function_Add("point_in_circle", F_PointInCircle, 5, true);
  Function_Add("rectangle_in_rectangle", F_RectangleInRectangle, 8, true);
  Function_Add("rectangle_in_triangle", F_RectangleInTriangle, 10, true);
  Function_Add("rectangle_in_circle", F_RectangleInCircle, 7, true);
}

// Puts the region back to all zeros with inside false, so that a region kept by earlier calls does
// not carry over.
void MotionBuiltins_Reset() { g_region = Region{}; }
