// One game step: animation, the event phases in their fixed order with the pending instance
// changes applied after each, motion, particles, drawing and background scrolling.
#include "engine/core/profiler.h"
#include "engine/world/step.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

#include "engine/core/list.h"
#include "engine/core/object_gc.h"
#include "engine/core/seams/online_services.h"
#include "engine/core/seams/particle_services.h"
#include "engine/core/seams/physics_services.h"
#include "engine/core/seams/platform_services.h"
#include "engine/core/seams/render_services.h"
#include "engine/core/seams/resource_services.h"
#include "engine/world/event_dispatch.h"
#include "engine/world/game_options.h"
#include "engine/world/game_save.h"
#include "engine/world/game_state.h"
#include "engine/world/instance.h"
#include "engine/world/main_loop.h"
#include "engine/world/object.h"
#include "engine/world/room.h"
#include "engine/world/timeline.h"

namespace {

// Constants ------------------------------------------------------------------
// Step sub-numbers
constexpr int32_t kStepNormal = 0, kStepBegin = 1, kStepEnd = 2;
// Other sub-numbers
constexpr int32_t kOtherOutsideRoom = 0, kOtherIntersectBoundary = 1, kOtherAnimationEnd = 7, kOtherEndOfPath = 8;
constexpr int32_t kOtherOutsideView = 40, kOtherIntersectViewBoundary = 50;
// Mouse sub-numbers
constexpr int32_t kMouseNoButton = 3, kMouseEnter = 10, kMouseLeave = 11;
constexpr int32_t kMouseGlobalPress = 12, kMouseGlobalRelease = 13;
constexpr int32_t kMouseGlobalButton = 49, kMouseGlobalButtonPressed = 52, kMouseGlobalButtonReleased = 55;
constexpr int32_t kMouseWheelUp = 60, kMouseWheelDown = 61;
constexpr int32_t kJoystickBase[2] = {16, 31};
constexpr int kJoystickLow = 20000, kJoystickHigh = 44000;
constexpr int32_t kFirstKey = 8, kLastKey = 255;

// Module state ---------------------------------------------------------------
struct StepState {
  bool joysticksDetected = false;
  bool joystickPresent[2] = {false, false};
  StepMouse mouse;
  // Whether any object answers Animation End, and the object-graph generation that answer holds
  // for (generations start at 1: the first step looks).
  bool anyAnimationEnd = false;
  uint64_t animationEndGeneration = 0;
};
StepState g_step;

// Helpers --------------------------------------------------------------------

bool Eligible(const CInstance* instance, int64_t stamp) {
  return instance->Live() && EventBatch_Takes(instance, stamp);
}

// Calls visit on every object listed for (type, sub), in list order.
template <class Visit>
void ForEachListedObject(int32_t type, int32_t sub, Visit visit) {
  int32_t count = 0;
  ObjectList_Get(type, sub, &count);
  for (int32_t k = 0; k < count; ++k) {
    // Fetched again each turn: an event may rebuild the lists.
    int32_t current = 0;
    const int32_t* objects = ObjectList_Get(type, sub, &current);
    if (k >= current) break;
    if (CObject* object = Object_Lookup(objects[k])) visit(object);
  }
}

// Where a stretch of a walk of an object's instances stopped: at the entry whose visit changed
// what the stretch relied on (or at the end), and the entry that came after it then.
struct WalkStop {
  CInstance* const* at;
  CInstance* next;
};

// Calls visit on the entries from at on, reading the next one before each visit as a walk of the
// list does (a visit may add instances), up to the visit after which stops() holds. A visit that
// returns a bool says with it whether it ran game code, which alone changes anything, so that
// stops() is asked only after those. Asks the memory ahead for the first step line of the
// instances (all that the eligibility, the run and most handlers read).
template <class Visit, class Stops>
[[gnu::always_inline]] inline WalkStop WalkStretch(CInstance* const* at, CInstance* const* end, Visit& visit,
                                                   Stops stops) {
  const auto changed = [&](CInstance* i) __attribute__((always_inline)) {
    if constexpr (std::is_same_v<decltype(visit(i)), bool>)
      return visit(i) && stops();
    else
      return visit(i), stops();
  };
  // Up to the last kListWalkLookahead entries every visit has a next entry and one to ask the
  // memory for, so neither needs a test of the end.
  CInstance* const* const lookaheadEnd = end - std::min<ptrdiff_t>(end - at, kListWalkLookahead);
  for (; at != lookaheadEnd; ++at) {
    CInstance* const next = at[1];
    const uintptr_t ahead = reinterpret_cast<uintptr_t>(at[kListWalkLookahead]);
    __builtin_prefetch(reinterpret_cast<const void*>(ahead + kInstanceStepLines[0]));
    if (changed(*at)) [[unlikely]]
      return {at, next};
  }
  for (; at != end; ++at) {
    CInstance* const next = at + 1 != end ? at[1] : nullptr;
    if (changed(*at)) [[unlikely]]
      return {at, next};
  }
  return {end, nullptr};
}

// A walk of an object's own list through its array view, in stretches: while the list's version
// stands the array is neither rebuilt nor moved, so its bounds are read again only after a change.
struct OwnWalk {
  explicit OwnWalk(CObject* walked) : object(walked) { Take(); }
  bool Done() const { return at == end; }
  bool ListChanged() const { return object->InstancesVersion() != version; }
  // After a stretch stopped: the walk goes on from the instance that was next then. False when
  // nothing is left.
  bool GoOnAfter(const WalkStop& stop) {
    if (stop.at == end) return false;
    if (!ListChanged()) {
      at = stop.at + 1;  // the array stands: the next one is the next entry
      return at != end;
    }
    if (!stop.next) return false;
    // The place of the next one, worked out as a number: the array may have moved.
    const size_t k = size_t(stop.at - items) + 1;
    Take();  // the same array, brought up to date
    // Instances made meanwhile come after it: the next one is most often where it was.
    at = k < size_t(end - items) && items[k] == stop.next ? items + k : std::find(items, end, stop.next);
    return at != end;
  }

  CObject* object;
  CInstance* const* items = nullptr;
  CInstance* const* at = nullptr;
  CInstance* const* end = nullptr;
  uint64_t version = 0;

 private:
  void Take() {
    const std::vector<CInstance*>& list = object->InstanceArray();
    items = at = list.data();
    end = items + list.size();
    version = object->InstancesVersion();
  }
};

// Calls visit on every instance of the object's own list in order (see WalkStretch); when the
// list changed, it goes on from the instance that was next.
template <class Visit>
void ForEachOwnInstance(CObject* object, Visit visit) {
  OwnWalk walk(object);
  while (!walk.Done() && walk.GoOnAfter(WalkStretch(walk.at, walk.end, visit, [&] { return walk.ListChanged(); }))) {
  }
}

// Calls visit on every eligible instance of the objects listed for (type, sub), object by object.
template <class Visit>
void ForEachListed(int32_t type, int32_t sub, int64_t stamp, Visit visit) {
  ForEachListedObject(type, sub, [&](CObject* object) {
    ForEachOwnInstance(object, [&](CInstance* i) {
      if (Eligible(i, stamp)) visit(i);
    });
  });
}

// The event on every eligible instance of the object's own list that passes the test, in list
// order, as ForEachOwnInstance visiting each with run.Perform does, in stretches each as fast as
// what holds at its start allows. Each eligible instance takes run.Perform until the run is ready
// for the object (see EventRun::Ready). From then on, while no instance changed its object in this
// batch, every instance of the list is one of the object's, and the handler is called directly up
// to the visit after which the dispatch epoch moved (as it does with every change of the graph, of
// an instance list or an instance's object, of the room request, of whether code runs); with every
// instance of the list made before the batch began, which stays so while the list is unchanged, no
// creation stamp is read. Tests run no game code.
template <class Test>
void PerformOwn(CObject* object, EventRun& run, int64_t stamp, Test& test) {
  OwnWalk walk(object);
  const auto direct = [&](auto allTaken) __attribute__((always_inline)) {
    const EventRun::DirectCall call = run.Direct();
    const uint64_t epoch = DispatchEpoch();
    auto visit = [&](CInstance* i) __attribute__((always_inline)) {
      if (!i->Live() || (!allTaken && !EventBatch_Takes(i, stamp)) || !test(i)) return false;
      call(i);
      return true;
    };
    return WalkStretch(walk.at, walk.end, visit, [&] { return DispatchEpoch() != epoch; });
  };
  auto full = [&](CInstance* i) {
    if (!Eligible(i, stamp) || !test(i)) return false;
    run.Perform(i);
    return true;
  };
  const auto directReady = [&] { return PendingObjectChanges.Count() == 0 && run.Ready(object->index); };
  while (!walk.Done()) {
    WalkStop stop;
    if (!directReady())
      stop = WalkStretch(walk.at, walk.end, full, [&] { return walk.ListChanged() || directReady(); });
    else if (stamp >= event_batch::youngestStamp)
      stop = direct(std::true_type{});
    else
      stop = direct(std::false_type{});
    if (!walk.GoOnAfter(stop)) return;
  }
}

// The event on every eligible listed instance that passes the test, as its own other, one run
// per object.
template <class Test>
void PerformListed(int32_t type, int32_t sub, int64_t stamp, Test test) {
  ForEachListedObject(type, sub, [&](CObject* object) {
    EventRun run(type, sub);
    PerformOwn(object, run, stamp, test);
  });
}

// One batch: the event on every eligible listed instance that passes the test.
template <class Test>
void PerformForList(int32_t type, int32_t sub, Test test) {
  PerformListed(type, sub, EventBatch_Begin(), test);
}
void PerformForList(int32_t type, int32_t sub) {
  PerformForList(type, sub, [](CInstance*) { return true; });
}

// After each phase: the pending changes; false when a room change cuts the step short.
bool PhaseDone() {
  ProcessInstanceChanges();
  return MainLoop().roomRequest == kRoomRequestNone;
}

bool HasShape(const CInstance* instance) {
  SpriteInfo info;
  return ResourceService().Sprite_GetInfo(instance->sprite_index, &info) ||
         ResourceService().Sprite_GetInfo(instance->mask_index, &info);
}

void FreshBox(CInstance* instance) {
  if (instance->bbox_dirty) instance->ComputeBoundingBox();
}

struct Rect {
  double left, top, right, bottom;
};

bool PositionWithin(const CInstance* i, const Rect& r) {
  return !(i->x < r.left || i->x > r.right || i->y < r.top || i->y > r.bottom);
}
bool BoxOverlaps(const CInstance* i, const Rect& r) {
  return !(i->bbox_right < r.left || i->bbox_left > r.right || i->bbox_bottom < r.top || i->bbox_top > r.bottom);
}
bool BoxInside(const CInstance* i, const Rect& r) {
  return !(i->bbox_left < r.left || i->bbox_right > r.right || i->bbox_top < r.top || i->bbox_bottom > r.bottom);
}

// Outside the rectangle: the box wholly outside it, or without a shape the position.
bool Outside(CInstance* i, const Rect& r) {
  if (!HasShape(i)) return !PositionWithin(i, r);
  FreshBox(i);
  return !BoxOverlaps(i, r);
}
// Crossing the rectangle's edge: the box not wholly inside, or without a shape the position.
bool NotInside(CInstance* i, const Rect& r) {
  if (!HasShape(i)) return !PositionWithin(i, r);
  FreshBox(i);
  return !BoxInside(i, r);
}

// Whether an instance's object answers Animation End (most do not), remembered across the
// instances of one object while the object graph is unchanged.
class AnimationEndAnswer {
 public:
  bool operator()(const CInstance* i) {
    if (i->object_index != objectIndex_ || Object_Generation() != generation_) {
      objectIndex_ = i->object_index;
      generation_ = Object_Generation();
      CObject* object = Object_Lookup(objectIndex_);
      answers_ = object && object->ResolveEvent(kEventOther, kOtherAnimationEnd).event;
    }
    return answers_;
  }

 private:
  int32_t objectIndex_ = 0;
  uint64_t generation_ = 0;  // generations start at 1: the first instance always looks
  bool answers_ = false;
};

// Out of the animation's loop, which runs for every instance and stays small without it.
[[gnu::noinline]] void PerformAnimationEnd(CInstance* i) { Perform_Event_Self(i, i, kEventOther, kOtherAnimationEnd); }

// Whether any object answers Animation End (most games have none, and then the animation asks no
// instance's object), looked up again when the object graph changed. Nothing the animation runs
// can change the graph unless some object answers.
bool AnyObjectAnswersAnimationEnd() {
  if (g_step.animationEndGeneration != Object_Generation()) {
    g_step.animationEndGeneration = Object_Generation();
    g_step.anyAnimationEnd = false;
    for (CObject* object : object_table::byIndex)
      if (object && object->ResolveEvent(kEventOther, kOtherAnimationEnd).event) {
        g_step.anyAnimationEnd = true;
        break;
      }
  }
  return g_step.anyAnimationEnd;
}

// The animation of every instance of the room. kAnyAnswers: whether any object answers Animation
// End (the loop is made twice, so that the common one, without, asks nothing about it).
template <bool kAnyAnswers>
void Animate(CRoom* room, bool* anyTimeline, bool* anyPath) {
  AnimationEndAnswer answers;
  bool timeline = false;
  int32_t pathIndices = -1;  // the sign bit stays set while every instance's path index is negative
  // Without answers the visits run no game code, and the walk never asks whether the list changed.
  RoomInstanceList_ForEach<kBothStepLines>(&room->active, [&](CInstance* i) __attribute__((always_inline)) {
    bool ranCode = false;
    i->xprevious = i->x;
    i->yprevious = i->y;
    i->path_positionprevious = i->path_position;
    // The sum of two floats rounded once to float is their sum in double rounded to float: the
    // single-precision step, without the conversions.
    i->image_index += i->image_speed;
    if (i->sprite_index < 0) {
      // No images: every index that is a number has passed the end (or the start) and stays as
      // it is, since adding or taking away 0 gives it back.
      ranCode = kAnyAnswers && !std::isnan(i->image_index) && answers(i);
    } else {
      const double n = i->GetImageNumber();
      if (std::trunc(double(i->image_index)) >= n) {
        i->image_index = float(double(i->image_index) - n);
        ranCode = kAnyAnswers && answers(i);
      } else if (i->image_index < 0) {
        i->image_index = float(double(i->image_index) + n);
        ranCode = kAnyAnswers && answers(i);
      }
    }
    // The event before the instance's timeline and path are read: it may start either.
    if (ranCode) PerformAnimationEnd(i);
    timeline |= i->timeline_running;
    pathIndices &= i->path_index;
    return ranCode;
  });
  if (timeline) *anyTimeline = true;
  if (pathIndices >= 0) *anyPath = true;
}

void Animate(CRoom* room, bool* anyTimeline, bool* anyPath) {
  if (AnyObjectAnswersAnimationEnd())
    Animate<true>(room, anyTimeline, anyPath);
  else
    Animate<false>(room, anyTimeline, anyPath);
}

// The cursor sprite shows its frames one a step, as an instance at image_speed 1 does.
void AnimateCursor() {
  GameStateValues& game = GameState();
  SpriteInfo sprite;
  if (game.cursorSprite < 0 || !ResourceService().Sprite_GetInfo(game.cursorSprite, &sprite) ||
      sprite.frameCount <= 0)
    return;
  game.cursorImage = float(std::fmod(double(game.cursorImage) + 1, double(sprite.frameCount)));
}

void PerformUnderMouse(int32_t sub) {
  const StepMouse& m = g_step.mouse;
  PerformForList(kEventMouse, sub, [&](CInstance* i) { return i->CollisionPoint(m.x, m.y, true); });
}

void MouseEnterLeave() {
  const int64_t stamp = EventBatch_Begin();
  const StepMouse& m = g_step.mouse;
  for (int32_t sub : {kMouseEnter, kMouseLeave}) {
    int32_t count = 0;
    const int32_t* objects = ObjectList_Get(kEventMouse, sub, &count);
    for (int32_t k = 0; k < count; ++k) {
      CObject* object = Object_Lookup(objects[k]);
      if (!object) continue;
      for (CInstance* i : object->InstanceArray()) {
        // Strict: an instance on both lists is updated once.
        if (!i->Live() || !(i->CreationStamp() < stamp)) continue;
        const int32_t now = i->CollisionPoint(m.x, m.y, true) ? 1 : 2;
        i->mouse_over_state = ((now ^ (i->mouse_over_state & 3)) << 2) + now;
        i->SetCreationStamp(stamp);
      }
    }
  }
  PerformForList(kEventMouse, kMouseEnter, [](CInstance* i) { return (i->mouse_over_state & 0x5) == 0x5; });
  PerformForList(kEventMouse, kMouseLeave, [](CInstance* i) { return (i->mouse_over_state & 0xA) == 0xA; });
}

void ReturnToPrevious(CInstance* i) {
  i->SetPosition(i->xprevious, i->yprevious);
  i->SetPathPosition(i->path_positionprevious);
}

// Float sums, as in the animation: the single-precision step exactly.
void MoveBySpeed(CInstance* i) { i->SetPosition(i->x + i->hspeed, i->y + i->vspeed); }

// Whether the motion has anything to do for the instance: friction, gravity, a speed or a path.
// Most instances have none, and adding a speed of 0 leaves a position as it is (0 and -0 compare
// equal where the position is set), so those are passed over. A float is 0 exactly when its bits
// but the sign are clear, so the four are tested at once, read as two pairs (the speeds lie side
// by side, and so do friction and gravity).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"  // the instance has no virtual bases
static_assert(offsetof(CInstance, vspeed) == offsetof(CInstance, hspeed) + 4 &&
                  offsetof(CInstance, gravity) == offsetof(CInstance, friction) + 4,
              "the motion reads the speeds, and friction and gravity, as pairs");
#pragma GCC diagnostic pop
bool Moves(const CInstance* i) {
  constexpr uint64_t kNoSigns = 0x7FFFFFFF7FFFFFFFu;
  uint64_t speeds, forces;
  std::memcpy(&speeds, &i->hspeed, sizeof speeds);
  std::memcpy(&forces, &i->friction, sizeof forces);
  return ((speeds | forces) & kNoSigns) != 0 || i->path_index >= 0;
}

bool AsyncEventNumber(int32_t n) { return (n >= 60 && n <= 64) || n == 67 || (n >= 69 && n <= 75); }

}  // namespace

const StepMouse& Step_Mouse() { return g_step.mouse; }

void Step_Reset() { g_step = StepState{}; }

// The step ---------------------------------------------------------------------------------

void DoAStep() {
  MainLoopState& loop = MainLoop();
  const int64_t now = GetTimeMicros();
  loop.stepDuration = now - loop.stepTime;
  loop.stepTime = now;
  ObjectGC_Collect();
  // A queued saved game replaces the rooms before any event of this step runs.
  GameLoad_ApplyPending();

  PlatformService().IO_StartStep();
  PlatformService().PlatformServices_Step();
  if (Options().Flag(kOptionPauseWhileInactive) && !RenderService().GR_Window_IsActive()) return;

  bool anyTimeline = false, anyPath = false;
  if (CRoom* room = Room_GetCurrent()) Animate(room, &anyTimeline, &anyPath);
  AnimateCursor();

  Handle_Step(kStepBegin);
  if (!PhaseDone()) return;
  OnlineService().Network_Step();
  if (!PhaseDone()) return;
  if (anyTimeline) {
    Handle_Timelines();
    if (!PhaseDone()) return;
  }
  Handle_Alarms();
  if (!PhaseDone()) return;
  Handle_Keyboard();
  if (!PhaseDone()) return;
  Handle_Joystick();
  if (!PhaseDone()) return;
  Handle_Mouse();
  if (!PhaseDone()) return;
  Handle_Step(kStepNormal);
  if (!PhaseDone()) return;
  const bool physicsMoved = UpdateMotion(anyPath);
  if (!PhaseDone()) return;
  Handle_Other();
  if (!PhaseDone()) return;
  Handle_Async();
  if (!PhaseDone()) return;
  if (!physicsMoved) Handle_Collision();
  if (!PhaseDone()) return;
  Handle_Step(kStepEnd);
  if (!PhaseDone()) return;

  ParticleService().Particle_UpdateAll();

  if (CRoom* room = Room_GetCurrent()) room->RemoveMarked();
  if (loop.drawingEnabled) {
    RenderService().GR_DrawScreen();
    ProcessInstanceChanges();
  }

  if (CRoom* room = Room_GetCurrent()) room->Scroll();
  ProcessInstanceChanges();
  ++loop.stepCounter;
}

void ProcessInstanceChanges() {
  const ProfileScope section(kProfileEngine, kProfUpdateActiveLists);
  if (PendingObjectChanges.Count() > 0) {
    for (void* item : PendingObjectChanges) static_cast<CInstance*>(item)->CommitObjectChange();
    PendingObjectChanges.Clear();
  }
  CRoom* room = Room_GetCurrent();
  if (PendingDepthChanges.Count() > 0) {
    if (room) {
      // Instances whose activation changed in this batch are placed by the activation pass.
      std::vector<CInstance*> moved;
      for (void* item : PendingDepthChanges) {
        auto* i = static_cast<CInstance*>(item);
        if (!RoomInstanceList_Settled(i)) continue;
        RoomInstanceList_Remove(&room->active, i);
        moved.push_back(i);
      }
      for (CInstance* i : moved) RoomInstanceList_InsertByDepth(&room->active, i);
    }
    PendingDepthChanges.Clear();
  }
  if (PendingActivations.Count() > 0) {
    if (room) room->ApplyActivation();
    PendingActivations.Clear();
  }
}

bool UpdateMotion(bool anyPath) {
  const ProfileScope section(kProfileEngine, kProfHandleInstanceMovement);
  CRoom* room = Room_GetCurrent();
  if (!room) return false;
  if (room->physicsWorldObject) {
    PhysicsService().PhysicsWorld_Update(room->physicsWorldObject, room->speed, anyPath);
    return true;
  }
  const int64_t stamp = EventBatch_Begin();
  // The motion reads the second of the step lines; game code runs only at the end of a path.
  const auto moves = [](const CInstance* i) { return Moves(i); };
  RoomInstanceList_ForEachPassing<kSecondStepLine>(&room->active, moves, [&](CInstance* i) {
    i->ApplyFrictionGravity();
    const bool endOfPath = i->path_index >= 0 && i->AdvancePath() && EventBatch_Takes(i, stamp);
    if (endOfPath) Perform_Event_Self(i, i, kEventOther, kOtherEndOfPath);
    MoveBySpeed(i);
    return endOfPath;
  });
  return false;
}

// Phases ------------------------------------------------------------------------------------

void Handle_Step(int32_t sub) {
  const ProfileScope section(kProfileEngine, kProfHandleStep);
  PerformForList(kEventStep, sub);
}

void Handle_Timelines() {
  const int64_t stamp = EventBatch_Begin();
  CInstance* next = nullptr;
  for (CInstance* i = Room_FirstActive(); i; i = next) {
    // Taken before the moments run: they may add instances.
    next = i->next_instance;
    if (!Eligible(i, stamp) || !i->timeline_running || i->timeline_index < 0) continue;
    TimeLine_StepInstance(i);
  }
}

void Handle_Alarms() {
  const ProfileScope section(kProfileEngine, kProfHandleAlarm);
  const int64_t stamp = EventBatch_Begin();
  for (int32_t k = 0; k < kAlarmCount; ++k) {
    PerformListed(kEventAlarm, k, stamp, [&](CInstance* i) {
      if (i->alarm[k] >= 0) --i->alarm[k];
      return i->alarm[k] == 0;
    });
  }
}

void Handle_Keyboard() {
  PlatformServices& io = PlatformService();
  bool anyDown = false, anyPressed = false, anyReleased = false;
  for (int32_t key = kFirstKey; key <= kLastKey; ++key) {
    const bool pressed = io.IO_KeyPressed(key);
    if (io.IO_KeyDown(key) || pressed) {
      anyDown = true;
      PerformForList(kEventKeyboard, key);
    }
    if (pressed) {
      anyPressed = true;
      PerformForList(kEventKeyPress, key);
    }
    if (io.IO_KeyReleased(key)) {
      anyReleased = true;
      PerformForList(kEventKeyRelease, key);
    }
  }
  PerformForList(kEventKeyboard, anyDown ? 1 : 0);
  PerformForList(kEventKeyPress, anyPressed ? 1 : 0);
  PerformForList(kEventKeyRelease, anyReleased ? 1 : 0);
}

void Joystick_Detect() {
  for (int j = 0; j < 2; ++j) {
    int x = 0, y = 0;
    unsigned buttons = 0;
    g_step.joystickPresent[j] = PlatformService().Joystick_Read(j, &x, &y, &buttons);
  }
  g_step.joysticksDetected = true;
}

void Handle_Joystick() {
  if (!g_step.joysticksDetected) Joystick_Detect();
  for (int j = 0; j < 2; ++j) {
    int x = 0, y = 0;
    unsigned buttons = 0;
    if (!g_step.joystickPresent[j] || !PlatformService().Joystick_Read(j, &x, &y, &buttons)) continue;
    const int32_t base = kJoystickBase[j];
    if (x < kJoystickLow) PerformForList(kEventMouse, base);
    if (x > kJoystickHigh) PerformForList(kEventMouse, base + 1);
    if (y < kJoystickLow) PerformForList(kEventMouse, base + 2);
    if (y > kJoystickHigh) PerformForList(kEventMouse, base + 3);
    for (int32_t k = 1; k <= 8; ++k)
      if (buttons & (1u << (k - 1))) PerformForList(kEventMouse, base + 4 + k);
  }
}

void Handle_Mouse() {
  const ProfileScope section(kProfileEngine, kProfHandleMouse);
  if (!RenderService().GR_Window_IsVisible()) return;
  PlatformServices& io = PlatformService();
  StepMouse& m = g_step.mouse;
  m.xprevious = m.x;
  m.yprevious = m.y;
  m.x = RenderService().GR_Window_ViewsMouseX(0);
  m.y = RenderService().GR_Window_ViewsMouseY(0);

  // Each event asks for the button again: a handler that cleared it (mouse_clear) keeps the rest
  // of the step's events from seeing the same click.
  const auto held = [&](int32_t b) { return io.IO_MouseButtonDown(b, 0) || io.IO_MouseButtonPressed(b, 0); };
  bool anyButton = false;
  for (int32_t b = 1; b <= 3; ++b) {
    if (!held(b)) continue;
    anyButton = true;
    PerformUnderMouse(b - 1);
    if (held(b)) PerformForList(kEventMouse, kMouseGlobalButton + b);
  }
  if (!anyButton) PerformUnderMouse(kMouseNoButton);
  for (int32_t b = 1; b <= 3; ++b) {
    if (!io.IO_MouseButtonPressed(b, 0)) continue;
    PerformUnderMouse(b + 3);
    if (io.IO_MouseButtonPressed(b, 0)) PerformForList(kEventMouse, kMouseGlobalPress);
    if (io.IO_MouseButtonPressed(b, 0)) PerformForList(kEventMouse, kMouseGlobalButtonPressed + b);
  }
  for (int32_t b = 1; b <= 3; ++b) {
    if (!io.IO_MouseButtonReleased(b, 0)) continue;
    PerformUnderMouse(b + 6);
    if (io.IO_MouseButtonReleased(b, 0)) PerformForList(kEventMouse, kMouseGlobalRelease);
    if (io.IO_MouseButtonReleased(b, 0)) PerformForList(kEventMouse, kMouseGlobalButtonReleased + b);
  }
  MouseEnterLeave();
  if (io.IO_MouseWheelUp(0)) PerformForList(kEventMouse, kMouseWheelUp);
  if (io.IO_MouseWheelDown(0)) PerformForList(kEventMouse, kMouseWheelDown);
}

void Handle_Other() {
  const ProfileScope section(kProfileEngine, kProfHandleOther);
  CRoom* room = Room_GetCurrent();
  if (!room) return;
  const Rect roomRect{0, 0, double(room->width), double(room->height)};

  PerformForList(kEventOther, kOtherOutsideRoom, [&](CInstance* i) {
    const bool outside = Outside(i, roomRect);
    const bool fire = outside && !i->outside_room;
    i->outside_room = outside;
    return fire;
  });
  PerformForList(kEventOther, kOtherIntersectBoundary, [&](CInstance* i) { return NotInside(i, roomRect); });

  if (!room->viewsEnabled) return;
  for (int32_t base : {kOtherOutsideView, kOtherIntersectViewBoundary}) {
    const int64_t stamp = EventBatch_Begin();
    for (int32_t v = 0; v < kRoomViewCount; ++v) {
      const RoomView& view = room->views[size_t(v)];
      if (!view.visible) continue;
      const Rect r{std::nearbyint(double(view.xview)), std::nearbyint(double(view.yview)),
                   std::nearbyint(double(view.xview) + double(view.wview)),
                   std::nearbyint(double(view.yview) + double(view.hview))};
      PerformListed(kEventOther, base + v, stamp,
                    [&](CInstance* i) { return base == kOtherOutsideView ? Outside(i, r) : NotInside(i, r); });
    }
  }
}

void Handle_Async() {
  PlatformService().ProcessScriptCallbackQueue();
  OnlineService().Async_Process([](int number) { Deliver_AsyncEvent(number); });
}

void Deliver_AsyncEvent(int32_t number) {
  if (AsyncEventNumber(number)) Perform_AsyncEventNow(number);
}

void Perform_AsyncEventNow(int32_t number) {
  if (number < 60 || number > 75) return;
  const int64_t stamp = EventBatch_Begin();
  // Past the room-change filter: a change asked for by one handler does not stop the delivery.
  ForEachListed(kEventOther, number, stamp,
                [&](CInstance* i) { Perform_Event(i, i, i->object_index, kEventOther, number); });
}

void Handle_Collision() {
  const ProfileScope section(kProfileEngine, kProfHandleCollision);
  int32_t count = 0;
  CollisionPairs_Get(&count);
  for (int32_t p = 0; p < count; ++p) {
    // Fetched again each turn: an event may rebuild the pairs.
    const CollisionPair* pairs = CollisionPairs_Get(&count);
    if (p >= count) break;
    CObject* a = pairs[p].objectA;
    CObject* b = pairs[p].objectB;
    if (a->instances.Empty()) continue;
    const int64_t stamp = EventBatch_Begin();
    ForEachOwnInstance(a, [&](CInstance* q) {
      ForEachOwnInstance(b, [&](CInstance* r) {
        if (!Eligible(q, stamp) || !Eligible(r, stamp) || !q->CollisionInstance(r, true)) return;
        const bool solid = q->solid || r->solid;
        if (solid) {
          ReturnToPrevious(q);
          ReturnToPrevious(r);
        }
        Perform_Event_Self(q, r, kEventCollision, r->object_index);
        Perform_Event_Self(r, q, kEventCollision, q->object_index);
        if (solid) {
          q->AdvancePath();
          r->AdvancePath();
          MoveBySpeed(q);
          MoveBySpeed(r);
          if (q->CollisionInstance(r, true)) {
            ReturnToPrevious(q);
            ReturnToPrevious(r);
          }
        }
      });
    });
  }
}
