// The instance and room commands: events run at once or at the end of the batch, the order of
// searches over a target, moves to contact, outside and bouncing, wrapping and snapping, and the
// room requests with their errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/runtime_error.h"
#include "engine/core/seams/resource_services.h"
#include "engine/core/value.h"
#include "engine/world/commands.h"
#include "engine/world/game_state.h"
#include "engine/world/room.h"
#include "engine/world/step.h"
#include "tests/world/world_model_fixture.h"

namespace {

// The only sprite index CommandBlocks answers for. Both the hook object and kOther use it, so
// every instance in these tests has a 16 x 16 box starting at its position: an instance at (8, 0)
// covers x 8 to 23.
constexpr int32_t kCommandBlock = 1;  // 16 x 16, origin at the top left

// Resource service that knows a single sprite. Sprite_GetInfo returns false for every other index,
// and that is why Command_SetSprite(i, 9) below is reported as a non-existing sprite.
struct CommandBlocks : ResourceServices {
  bool Sprite_GetInfo(int32_t index, SpriteInfo* out) override {
    if (index != kCommandBlock) return false;
    *out = SpriteInfo{16, 16, 0, 0, 0, 0, 15, 15, 1, false, 0};
    return true;
  }
};

class CommandsTest : public WorldModelTest {
 protected:
  void SetUp() override {
    WorldModelTest::SetUp();
    // Installed before BuildAndLoad, so that sprite lookups made while loading and during the test
    // reach sprites_.
    ResourceServiceSlot().Set(&sprites_);
    // With dialogs off, each test reads the recorded error through LastError().
    ShowErrorDialogs = false;
    AddHookObject();
    objects_[kHook].spriteWord = kCommandBlock;
    objects_[kOther].spriteWord = kCommandBlock;
    // Room 2 comes first in the order and room 1 last. From room 0, the next room is 1 and the
    // previous room is 2. Room 1 has no next room and room 2 has no previous one, which the room
    // request failures rely on.
    header_.roomOrder = {2, 0, 1};
    // Exactly three rooms exist, named room0 to room2, so room numbers 3, 7 and -1 do not exist.
    rooms_.resize(3);
    for (size_t r = 0; r < rooms_.size(); ++r) rooms_[r].name = "room" + std::to_string(r);
    ASSERT_TRUE(BuildAndLoad());
    // The commands act on the current room, so room_ must be current before any test adds
    // instances.
    Room_SetCurrent(&room_);
  }
  void TearDown() override {
    // The current room is cleared before room_ loses its instances, and GameState_Init afterwards
    // puts state such as transitionKind back for the next test.
    Room_SetCurrent(nullptr);
    room_.DeleteAllInstances();
    ResourceServiceSlot().Set(nullptr);
    GameState_Init();
    WorldModelTest::TearDown();
  }
  // Places an instance directly. Unlike Command_InstanceCreate it runs no Create event: the tests
  // that use it log only later events.
  CInstance* Add(int32_t object, float x, float y) { return room_.AddInstance(x, y, object); }
  // Gives an empty string when nothing was recorded, so find() then yields npos and the EXPECT_NE
  // checks fail.
  static std::string LastError() { return LastErrorText ? LastErrorText->text : ""; }
  // Each room failure case needs fresh error state, because ErrorAborting stays set after an
  // abort. Dialogs are switched off again after the reset.
  static void ClearErrors() {
    RuntimeError_Reset();
    ShowErrorDialogs = false;
  }
  CommandBlocks sprites_;
  CRoom room_;
};

// The line the fixture's hook object logs for an event, for example "hook create self=7".
std::string Hook(const char* event, const CInstance* i) {
  return std::string("hook ") + event + " self=" + std::to_string(i->id);
}

// The outer Create event creates a second instance from inside itself. The expected log shows the
// inner Create finishing before the outer event resumes.
TEST_F(CommandsTest, CreateRunsTheCreateEventAtOnceEvenWhenNested) {
  CInstance* inner = nullptr;
  bool nested = false;
  hook = [&](const char* event, CInstance*, CInstance*) {
    // Without this guard the inner instance's Create would create another instance, and so on
    // without end.
    if (std::string(event) != "create" || nested) return;
    nested = true;
    inner = Command_InstanceCreate(kHook, 50, 60);
    log.push_back("outer goes on");
  };
  CInstance* outer = Command_InstanceCreate(kHook, 10, 20);
  ASSERT_NE(outer, nullptr);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{Hook("create", outer), Hook("create", inner), "outer goes on"}));
  EXPECT_TRUE(outer->create_done);
  EXPECT_TRUE(inner->create_done);
  EXPECT_EQ(outer->x, 10.0f);
  EXPECT_EQ(room_.active.count, 2);
  EXPECT_EQ(Instance_Lookup(inner->id), inner);

  // kMissing is object 5. The error is recorded but does not abort, and no instance is added.
  EXPECT_EQ(Command_InstanceCreate(kMissing, 0, 0), nullptr);
  EXPECT_NE(LastError().find("Creating instance for non-existing object: 5"), std::string::npos);
  EXPECT_FALSE(ErrorAborting);
  EXPECT_EQ(room_.active.count, 2);
}

TEST_F(CommandsTest, DestroyRunsOnceAndOnlyMarks) {
  CInstance* i = Add(kHook, 0, 0);
  // The Destroy event destroys its own instance again. Because destroy_done is already set, the
  // log still holds a single destroy.
  hook = [&](const char* event, CInstance* self, CInstance*) {
    if (std::string(event) == "destroy") Command_InstanceDestroy(self);  // again, from its own event
  };
  Command_InstanceDestroy(i);
  Command_InstanceDestroy(i);
  EXPECT_EQ(log, std::vector<std::string>{Hook("destroy", i)});
  EXPECT_TRUE(i->Marked());
  EXPECT_TRUE(i->destroy_done);
  // Destroy only marks the instance. It stays in the active list until RemoveMarked, yet
  // Command_InstanceNumber already skips it.
  EXPECT_EQ(room_.active.count, 1);  // until the batch ends
  EXPECT_EQ(Command_InstanceNumber(kHook), 0);
  room_.RemoveMarked();
  EXPECT_EQ(room_.active.count, 0);
}

TEST_F(CommandsTest, ChangeRunsDestroyUnderTheOldObjectAndCreateUnderTheNew) {
  CInstance* i = Add(kHook, 0, 0);
  // With events on, Destroy runs under kHook and then Create under kOther. kOther has no Create,
  // so only the destroy is logged, and destroy_done is cleared again afterwards.
  Command_InstanceChange(i, kOther, true);
  EXPECT_EQ(log, std::vector<std::string>{Hook("destroy", i)});  // the other object has no Create
  EXPECT_EQ(i->object_index, kOther);
  EXPECT_FALSE(i->destroy_done);
  // Still in the old object's lists until the batch ends, and counted for the new one already.
  EXPECT_EQ(Object_Lookup(kHook)->instances.Count(), 1);
  EXPECT_EQ(Command_InstanceNumber(kOther), 1);

  log.clear();
  CInstance* j = Add(kOther, 0, 0);
  // Even an instance whose Destroy already ran gets the new object's Create on a change.
  j->destroy_done = true;
  Command_InstanceChange(j, kHook, true);
  EXPECT_EQ(log, std::vector<std::string>{Hook("create", j)});  // Create all the same

  log.clear();
  // Changing to the object the instance already has does nothing. A missing object records an
  // error and leaves object_index as it was.
  Command_InstanceChange(j, kHook, true);  // its object already: nothing
  Command_InstanceChange(j, kMissing, true);
  EXPECT_TRUE(log.empty());
  EXPECT_NE(LastError().find("Asking to change into non-existing object: 5"), std::string::npos);
  EXPECT_EQ(j->object_index, kHook);

  // The pending list moves are applied here: j joins kHook's list, i joins kOther's list, and
  // pending_object is cleared.
  ProcessInstanceChanges();
  EXPECT_EQ(Object_Lookup(kHook)->instances.Count(), 1);
  EXPECT_EQ(Object_Lookup(kOther)->instances.Count(), 1);
  EXPECT_EQ(Object_Lookup(kHook)->instances.Head()->item, j);
  EXPECT_EQ(Object_Lookup(kOther)->instances.Head()->item, i);
  EXPECT_EQ(i->pending_object, nullptr);
}

TEST_F(CommandsTest, SetSpriteNeedsAnExistingSprite) {
  CInstance* i = Add(kOther, 0, 0);
  // SetSpriteIndex sets -1 directly. Command_SetSprite checks the index through the resource
  // service and leaves the sprite unchanged on failure.
  i->SetSpriteIndex(-1);
  Command_SetSprite(i, 9);
  EXPECT_EQ(i->sprite_index, -1);
  EXPECT_NE(LastError().find("Setting instance to non-existing sprite: 9"), std::string::npos);
  Command_SetSprite(i, kCommandBlock);
  EXPECT_EQ(i->sprite_index, kCommandBlock);
}

TEST_F(CommandsTest, InstanceNumberByTarget) {
  CInstance* parent = Add(kParent, 0, 0);
  Add(kChild, 0, 0);
  CInstance* grandchild = Add(kGrandchild, 0, 0);
  CInstance* marked = Add(kChild, 0, 0);
  marked->SetMarked(true);
  CInstance* asleep = Add(kParent, 0, 0);
  asleep->deactivated = true;
  Add(kOther, 0, 0);
  // Worked counts. -3 counts every live instance: parent, child, grandchild and other make 4,
  // while the marked and deactivated instances are left out. An object counts its descendants, so
  // kParent gives 3 and kChild gives 2. An instance id counts 1 only for a live instance, and -1,
  // 99 and unknown ids count 0.
  const struct {
    int32_t target;
    int32_t count;
  } cases[] = {
      {-3, 4},        {kParent, 3},   {kChild, 2},          {kGrandchild, 1}, {kOther, 1}, {kMissing, 0},
      {99, 0},        {-1, 0},        {parent->id, 1},      {marked->id, 0},  {asleep->id, 0},
      {grandchild->id, 1}, {123456, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Command_InstanceNumber(c.target), c.count) << c.target;
}

TEST_F(CommandsTest, SearchesTakeTheFirstInTheTargetsOrder) {
  // Boxes: a covers x 0 to 15, b covers 8 to 23, c covers 4 to 19. The point (10, 5) lies in all
  // three, so the target and the self exclusion decide which one is returned.
  CInstance* a = Add(kOther, 0, 0);
  CInstance* b = Add(kOther, 8, 0);
  CInstance* c = Add(kHook, 4, 0);
  // The active list is in depth order, newest last at equal depth: a, b, c.
  EXPECT_EQ(Command_CollisionPoint(nullptr, 10, 5, -3, false, false), a);
  // With a as self and the last flag set, a is skipped and the next in order, b, is returned. With
  // target kHook only c qualifies.
  EXPECT_EQ(Command_CollisionPoint(a, 10, 5, -3, false, true), b);
  EXPECT_EQ(Command_CollisionPoint(a, 10, 5, kHook, false, true), c);
  EXPECT_EQ(Command_CollisionPoint(a, 10, 5, a->id, false, true), nullptr);  // itself, not tested
  EXPECT_EQ(Command_CollisionPoint(a, 10, 5, b->id, false, true), b);
  // The rectangle from x 17 meets b and c, and b comes first in the list. The ellipse with kOther
  // can only be a or b, and a ends at x 15.
  EXPECT_EQ(Command_CollisionRectangle(nullptr, 17, 0, 30, 3, -3, false, false), b);
  EXPECT_EQ(Command_CollisionEllipse(nullptr, 21, -10, 40, 10, kOther, true, false), b);
  // The segment from (30, 30) to (22, 2) reaches x 22 only at the end, inside b alone. Ending at x
  // 40 it meets no box.
  EXPECT_EQ(Command_CollisionLine(nullptr, 30, 30, 22, 2, -3, false, false), b);
  EXPECT_EQ(Command_CollisionLine(nullptr, 30, 30, 40, 2, -3, false, false), nullptr);
  // x 23 lies only inside b's box. (2, 2) lies in a but not in c, which starts at x 4.
  EXPECT_EQ(Command_InstancePosition(23, 5, -3), b);
  EXPECT_TRUE(Command_PositionOccupied(2, 2, kOther));
  EXPECT_FALSE(Command_PositionOccupied(2, 2, kHook));
  // Marked and deactivated instances drop out of every search, so the point search falls through
  // to c.
  a->SetMarked(true);
  EXPECT_EQ(Command_InstancePosition(2, 2, -3), nullptr);
  b->deactivated = true;
  EXPECT_EQ(Command_CollisionPoint(nullptr, 10, 5, -3, false, false), c);
}

TEST_F(CommandsTest, NearestAndFurthestKeepTheFirstOfEqualCandidates) {
  // a and b both lie 10 from the origin. The ties go to the earlier one, a, for both nearest and
  // furthest of kOther, while c at 30 is the furthest overall.
  CInstance* a = Add(kOther, 10, 0);
  CInstance* b = Add(kOther, -10, 0);
  CInstance* c = Add(kHook, 0, 30);
  EXPECT_EQ(Command_InstanceNearest(0, 0, -3), a);
  EXPECT_EQ(Command_InstanceNearest(0, 0, kOther), a);
  EXPECT_EQ(Command_InstanceNearest(-9, 0, -3), b);
  EXPECT_EQ(Command_InstanceFurthest(0, 0, -3), c);
  EXPECT_EQ(Command_InstanceFurthest(0, 0, kOther), a);
  EXPECT_EQ(Command_InstanceNearest(0, 0, a->id), nullptr);  // ids are not searched
  EXPECT_EQ(Command_InstanceFurthest(0, 0, a->id), nullptr);
  EXPECT_EQ(Command_InstanceNearest(0, 0, kMissing), nullptr);
  // Far away still counts: the search starts from the largest float.
  a->SetPosition(1e18f, 0);
  b->SetMarked(true);
  c->SetMarked(true);
  EXPECT_EQ(Command_InstanceNearest(0, 0, -3), a);
}

TEST_F(CommandsTest, PlacesAreTestedWhereTheInstanceWouldStandAndItStaysPut) {
  CInstance* mover = Add(kOther, 0, 0);
  CInstance* wall = Add(kHook, 40, 0);
  CInstance* ghost = Add(kOther, 80, 0);
  wall->solid = true;
  // The mover's box is tested as if at (30, 0), covering x 30 to 45 and reaching the wall at 40 to
  // 55. At (70, 0) it covers 70 to 85 and meets only the ghost at 80.
  EXPECT_EQ(Command_InstancePlace(mover, 30, 0, -3), wall);
  EXPECT_TRUE(Command_PlaceMeeting(mover, 30, 0, kHook));
  EXPECT_FALSE(Command_PlaceMeeting(mover, 30, 0, kOther));
  EXPECT_EQ(Command_InstancePlace(mover, 70, 0, -3), ghost);
  // PlaceEmpty counts any instance, while PlaceFree counts only solid ones. The mover's own
  // position never changes.
  EXPECT_FALSE(Command_PlaceEmpty(mover, 70, 0));
  EXPECT_TRUE(Command_PlaceFree(mover, 70, 0));  // the ghost is not solid
  EXPECT_FALSE(Command_PlaceFree(mover, 30, 0));
  EXPECT_TRUE(Command_PlaceEmpty(mover, 0, 0));  // itself does not count
  EXPECT_EQ(mover->x, 0.0f);
  EXPECT_EQ(mover->y, 0.0f);
  wall->SetMarked(true);
  EXPECT_TRUE(Command_PlaceFree(mover, 30, 0));
}

TEST_F(CommandsTest, PositionDestroyAndChangeActOnWhatIsUnderThePoint) {
  CInstance* a = Add(kHook, 0, 0);
  CInstance* b = Add(kHook, 8, 0);
  CInstance* far = Add(kHook, 100, 0);
  // PositionDestroy skips b because its Destroy already ran, so only a is logged and marked. far,
  // at x 100, is outside (10, 5).
  b->destroy_done = true;  // its Destroy already ran
  Command_PositionDestroy(10, 5);
  EXPECT_EQ(log, std::vector<std::string>{Hook("destroy", a)});
  EXPECT_TRUE(a->Marked());
  EXPECT_FALSE(b->Marked());
  EXPECT_FALSE(far->Marked());

  log.clear();
  Command_PositionChange(105, 5, kMissing, true);
  EXPECT_NE(LastError().find("Asking to change into non-existing object: 5"), std::string::npos);
  EXPECT_EQ(far->object_index, kHook);
  // With the events flag false no Create or Destroy is logged. Only far, whose box covers x 100 to
  // 115, contains (105, 5).
  Command_PositionChange(105, 5, kOther, false);
  EXPECT_EQ(far->object_index, kOther);
  EXPECT_EQ(b->object_index, kHook);
  EXPECT_TRUE(log.empty());
}

TEST_F(CommandsTest, SnapWrapAndMoveTowardsAPoint) {
  CInstance* i = Add(kOther, 37, -21);
  // A snap of 0 leaves y alone, and 37 / 16 = 2.3125 rounds to 2, giving x 32.
  Command_MoveSnap(i, 16, 0);
  EXPECT_EQ(i->x, 32.0f);
  EXPECT_EQ(i->y, -21.0f);
  i->SetPosition(40, -24);
  // 40 / 16 = 2.5 rounds to 2, giving 32, and -24 / 16 = -1.5 rounds to -2, giving -32.
  Command_MoveSnap(i, 16, 16);  // 2.5 and -1.5 round to even
  EXPECT_EQ(i->x, 32.0f);
  EXPECT_EQ(i->y, -32.0f);

  // The cases imply a 640 x 480 room. An instance moving left with x below 0 gains 640 + 32 (-5
  // becomes 667), and one moving right at x 640 or beyond loses 672 (640 becomes -32). The same
  // holds vertically with 480: 480 becomes -32 and -1 becomes 511. Moving away from an edge, or
  // with that axis off, nothing changes.
  const struct {
    float x, y, hspeed, vspeed;
    bool horizontal, vertical;
    float wrappedX, wrappedY;
  } cases[] = {
      {-5, 10, -2, 0, true, true, 667, 10},      // 640 + (-5) + 32
      {-5, 10, -2, 0, false, true, -5, 10},
      {-5, 10, 2, 0, true, false, -5, 10},        // moving away from the edge
      {640, 10, 2, 0, true, false, -32, 10},
      {639, 10, 2, 0, true, false, 639, 10},
      {10, 480, 0, 1, true, true, 10, -32},
      {10, -1, 0, -1, true, true, 10, 511},
  };
  // Scaling by 2 makes the width 32 that the wrap adds or subtracts.
  i->image_xscale = i->image_yscale = 2;  // 32 x 32
  for (const auto& c : cases) {
    i->SetPosition(c.x, c.y);
    i->hspeed = c.hspeed;
    i->vspeed = c.vspeed;
    Command_MoveWrap(i, c.horizontal, c.vertical);
    EXPECT_EQ(i->x, c.wrappedX) << c.x << "," << c.y;
    EXPECT_EQ(i->y, c.wrappedY) << c.x << "," << c.y;
  }

  i->SetPosition(0, 0);
  // The distance to (30, -40) is 50, so speed 10 splits into hspeed 10 * 30 / 50 = 6 and vspeed 10
  // * -40 / 50 = -8.
  Command_MoveTowardsPoint(i, 30, -40, 10);
  EXPECT_EQ(i->speed, 10.0f);
  EXPECT_EQ(i->hspeed, 6.0f);
  EXPECT_EQ(i->vspeed, -8.0f);
}

TEST_F(CommandsTest, MoveContactAndMoveOutside) {
  CInstance* mover = Add(kOther, 0, 0);
  CInstance* wall = Add(kHook, 40, 0);
  wall->solid = true;
  // The mover advances one pixel at a time. At x 24 its box ends at 39, and at x 25 it would reach
  // the wall's x 40.
  Command_MoveContact(mover, 0, 100, false);
  EXPECT_EQ(mover->x, 24.0f);  // one more pixel would touch the wall
  mover->SetPosition(0, 0);
  Command_MoveContact(mover, 0, 10, false);
  EXPECT_EQ(mover->x, 10.0f);
  // Without a maximum at most 1000 steps are made.
  mover->SetPosition(0, 100);
  // Direction 270 moves down, so with no maximum it makes 1000 one-pixel steps: y goes from 100 to
  // 1100.
  Command_MoveContact(mover, 270, 0, false);
  EXPECT_EQ(mover->y, 1100.0f);
  // Not free where it stands: nothing moves.
  mover->SetPosition(30, 0);
  Command_MoveContact(mover, 180, 5, false);
  EXPECT_EQ(mover->x, 30.0f);
  // The all form also stops at instances that are not solid.
  wall->solid = false;
  mover->SetPosition(0, 0);
  Command_MoveContact(mover, 0, 100, false);
  EXPECT_EQ(mover->x, 100.0f);
  mover->SetPosition(0, 0);
  Command_MoveContact(mover, 0, 100, true);
  EXPECT_EQ(mover->x, 24.0f);

  mover->SetPosition(30, 0);
  // Moving out with the all form stops at x 56, where the box from 56 to 71 first clears the wall
  // ending at 55. It returns true.
  EXPECT_TRUE(Command_MoveOutside(mover, 0, 100, true));
  EXPECT_EQ(mover->x, 56.0f);
  mover->SetPosition(30, 0);
  // A maximum of 5 stops at x 35 while still overlapping, so it returns false.
  EXPECT_FALSE(Command_MoveOutside(mover, 0, 5, true));
  EXPECT_EQ(mover->x, 35.0f);
  EXPECT_TRUE(Command_MoveOutside(mover, 0, 5, false));  // free already for the solid form
  EXPECT_EQ(mover->x, 35.0f);
}

TEST_F(CommandsTest, SimpleBounceNegatesTheBlockedSpeeds) {
  CInstance* ball = Add(kOther, 0, 0);
  CInstance* wall = Add(kHook, 20, -100);  // a column from x 20
  // A bbox_dirty flag is set after each scale change below, before the boxes are tested. Here the
  // wall covers x 20 to 35 and y -100 to 219.
  wall->solid = true;
  wall->image_yscale = 20;
  wall->bbox_dirty = true;
  ball->SetHSpeed(5);
  ball->SetVSpeed(2);
  ball->SetPosition(2, 0);
  // From (2, 0), a horizontal step of 5 puts the box at x 7 to 22, into the wall, so hspeed flips.
  // The vertical step alone is free, so vspeed stays.
  Command_MoveBounce(ball, false, false);
  EXPECT_EQ(ball->hspeed, -5.0f);
  EXPECT_EQ(ball->vspeed, 2.0f);

  // Into a corner: both. Diagonally past a corner only: both as well.
  CInstance* floor = Add(kHook, -100, 20);
  floor->solid = true;
  floor->image_xscale = 20;
  floor->bbox_dirty = true;
  ball->SetHSpeed(5);
  ball->SetVSpeed(5);
  Command_MoveBounce(ball, false, false);
  EXPECT_EQ(ball->hspeed, -5.0f);
  EXPECT_EQ(ball->vspeed, -5.0f);
  // A block from (30, 30) with nothing else about.
  wall->SetPosition(1000, 0);
  floor->image_xscale = 1;
  floor->SetPosition(30, 30);
  ball->SetPosition(5, 5);
  ball->SetHSpeed(5);
  ball->SetVSpeed(5);
  Command_MoveBounce(ball, false, false);  // free every way
  EXPECT_EQ(ball->hspeed, 5.0f);
  EXPECT_EQ(ball->vspeed, 5.0f);
  // From (7, 7) with speeds 8, each axis alone stays clear of the block at 30 to 45. The diagonal
  // step reaches (15, 15), whose box touches 30, so both speeds flip.
  ball->SetHSpeed(8);
  ball->SetVSpeed(8);
  ball->SetPosition(7, 7);
  Command_MoveBounce(ball, false, false);  // only the diagonal is blocked
  EXPECT_EQ(ball->hspeed, -8.0f);
  EXPECT_EQ(ball->vspeed, -8.0f);

  // An instance stuck where it stands goes back to its previous position first.
  ball->xprevious = -50;
  ball->yprevious = -50;
  // At (35, 35) the ball is inside the block, so it is put back at (xprevious, yprevious) first.
  ball->SetPosition(35, 35);
  Command_MoveBounce(ball, false, false);
  EXPECT_EQ(ball->x, -50.0f);
}

TEST_F(CommandsTest, AdvancedBounceMirrorsAboutTheFreeDirections) {
  CInstance* ball = Add(kOther, 0, 0);
  CInstance* wall = Add(kHook, 20, -100);  // a column from x 20
  wall->solid = true;
  wall->image_yscale = 20;
  wall->bbox_dirty = true;
  // Against a vertical wall, a direction of 30 is mirrored to 180 - 30 = 150.
  ball->SetDirection(30);
  ball->SetSpeed(8);
  Command_MoveBounce(ball, true, false);
  EXPECT_FLOAT_EQ(ball->direction, 150.0f);  // off a vertical wall
  // Free all round: the direction stays.
  ball->SetPosition(-200, 0);
  ball->SetDirection(30);
  ball->SetSpeed(8);
  Command_MoveBounce(ball, true, false);
  EXPECT_FLOAT_EQ(ball->direction, 30.0f);
}

TEST_F(CommandsTest, RoomRequestsAndTheirErrors) {
  MainLoop().currentRoomIndex = 0;
  // Besides setting the request, GotoNext resets transitionKind to 0.
  GameState().transitionKind = 5;
  Command_RoomGotoNext();
  EXPECT_EQ(MainLoop().roomRequest, 1);
  EXPECT_EQ(GameState().transitionKind, 0);
  Command_RoomGotoPrevious();
  // GotoPrevious from room 0 gives room 2, the earlier one in the room order. Restart requests the
  // current room 0.
  EXPECT_EQ(MainLoop().roomRequest, 2);
  Command_RoomRestart();
  EXPECT_EQ(MainLoop().roomRequest, 0);
  Command_RoomGoto(1);
  EXPECT_EQ(MainLoop().roomRequest, 1);
  Command_GameEnd();
  EXPECT_EQ(MainLoop().roomRequest, kRoomRequestEndGame);
  Command_GameRestart();
  EXPECT_EQ(MainLoop().roomRequest, kRoomRequestRestart);
  EXPECT_EQ(LastErrorText, nullptr);

  // Each failure records its message, sets ErrorAborting and turns the room request into
  // kRoomRequestAbort. The request is reset to none beforehand, so the abort seen must come from
  // this case.
  const struct {
    int32_t current;
    void (*command)();
    const char* text;
  } failures[] = {
      {1, Command_RoomGotoNext, "Moving to next room after the last room."},
      {2, Command_RoomGotoPrevious, "Moving to previous room before the first room."},
      {7, Command_RoomRestart, "Unexisting room number: 7"},
      {1, [] { Command_RoomGoto(3); }, "Unexisting room number: 3"},
      {1, [] { Command_RoomGoto(-1); }, "Unexisting room number: -1"},
  };
  for (const auto& f : failures) {
    ClearErrors();
    MainLoop().roomRequest = kRoomRequestNone;
    MainLoop().currentRoomIndex = f.current;
    f.command();
    EXPECT_NE(LastError().find(f.text), std::string::npos) << f.text;
    EXPECT_TRUE(ErrorAborting) << f.text;
    EXPECT_EQ(MainLoop().roomRequest, kRoomRequestAbort) << f.text;
  }
}

TEST_F(CommandsTest, MessagesJoinTextAndNumber) {
  // The number is appended in decimal, sign included. An empty prefix with the largest int32 gives
  // the number alone.
  EXPECT_STREQ(Command_Message("Unexisting room number: ", -12), "Unexisting room number: -12");
  EXPECT_STREQ(Command_Message("", 2147483647), "2147483647");
}

}  // namespace
