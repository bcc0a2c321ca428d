// The motion, collision, instance and room built-ins called by name through the function table:
// their registration, the own logic of searching, copying, activating and deactivating
// instances, random placement and wrapping, distances, the room order and the shape tests.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/function_table.h"
#include "engine/core/math_builtins.h"
#include "engine/core/random.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/resource_services.h"
#include "engine/core/value.h"
#include "engine/data/ds_builtins.h"
#include "engine/platform/builtin_list.h"
#include "engine/platform/input_builtins.h"
#include "engine/render/graphics_builtins.h"
#include "engine/world/game_state.h"
#include "engine/world/misc_builtins.h"
#include "engine/world/motion_builtins.h"
#include "engine/world/motion_planning.h"
#include "engine/world/room.h"
#include "engine/world/step.h"
#include "engine/resources/resource_builtins.h"
#include "tests/builtin_call.h"
#include "tests/world/world_model_fixture.h"

namespace {

// The only sprite index that Blocks answers. SetUp gives it to kHook and kOther, so their
// instances carry a 16 by 16 box running from x to x + 15 and from y to y + 15.
constexpr int32_t kBlock = 1;  // 16 x 16, origin at the top left

// Resource stub that answers sprite info for kBlock alone. Any other index returns false, so
// objects with another sprite word, such as kParent in the tests below, behave as having no
// sprite.
struct Blocks : ResourceServices {
  bool Sprite_GetInfo(int32_t index, SpriteInfo* out) override {
    if (index != kBlock) return false;
    *out = SpriteInfo{16, 16, 0, 0, 0, 0, 15, 15, 1, false, 0};
    return true;
  }
};

// Builds the world with the hook object and three rooms named room0 to room2, ordered 2, 0, 1. It
// then registers only the motion built-ins, makes room_ current and sets it to 640 by 480, which
// the wrap and random placement tests read.
class MotionBuiltinsTest : public WorldModelTest {
 protected:
  void SetUp() override {
    WorldModelTest::SetUp();
    // TearDown sets this slot back to nullptr before sprites_ is destroyed with the fixture.
    ResourceServiceSlot().Set(&sprites_);
    AddHookObject();
    objects_[kHook].spriteWord = kBlock;
    objects_[kOther].spriteWord = kBlock;
    header_.roomOrder = {2, 0, 1};
    rooms_.resize(3);
    for (size_t r = 0; r < rooms_.size(); ++r) rooms_[r].name = "room" + std::to_string(r);
    // ASSERT_TRUE in SetUp stops the set-up on a failed build, and the test body is then skipped.
    ASSERT_TRUE(BuildAndLoad());
    // Emptying the table first makes RegisterMotionFunctions fill it from index 0. The
    // registration test relies on this when it compares indices with its rows and reads indices 12
    // to 14.
    Function_Free();
    RegisterMotionFunctions();
    Room_SetCurrent(&room_);
    room_.width = 640;
    room_.height = 480;
    // Resets the random state so each test starts random placement from the same state.
    Random_Reset();
  }
  void TearDown() override {
    // The room stops being current before its instances are deleted.
    Room_SetCurrent(nullptr);
    room_.DeleteAllInstances();
    // Deactivated instances sit in their own list, so deleting the active ones alone would leave
    // them behind.
    room_.DeleteAllDeactivated();
    ResourceServiceSlot().Set(nullptr);
    // Game state, the built-ins' own state, the table and the error record are all reset, so no
    // test sees what an earlier one left. The base TearDown runs last because the base built the
    // world.
    GameState_Init();
    MotionBuiltins_Reset();
    Function_Free();
    RuntimeError_Reset();
    WorldModelTest::TearDown();
  }
  // AddInstance takes the position first and the object last.
  CInstance* Add(int32_t object, float x, float y) { return room_.AddInstance(x, y, object); }

  // Calls the built-in with real arguments and gives its result (NaN when it left none).
  static double Call(const char* name, CInstance* self, std::vector<double> numbers, CInstance* other = nullptr) {
    // If the name is not found, the failure is recorded and the call still goes ahead with index
    // -1.
    int32_t index = -1;
    EXPECT_TRUE(Function_Find(name, &index)) << name;
    std::vector<Value> values;
    for (double n : numbers) values.push_back(Value::MakeReal(n));
    std::vector<Value*> args;
    // Pointers are taken only after values holds every argument, because a later push_back could
    // move the elements they point to.
    for (Value& v : values) args.push_back(&v);
    Value result = Value::MakeUndefined();
    // The argument count is the number of pointers, so an empty list calls the built-in with zero
    // arguments.
    Function_CallByIndex(self, other, result, int(args.size()), index, args.data());
    return result.Is(ValueKind::Real) ? result.real : std::nan("");
  }
  // Calls with no self and no other, for built-ins that need no instance.
  static double Call(const char* name, std::vector<double> numbers) { return Call(name, nullptr, std::move(numbers)); }

  Blocks sprites_;
  CRoom room_;
};

TEST_F(MotionBuiltinsTest, RegisteredInOrderWithTheirArgumentCountsAndFlags) {
  const ExpectedBuiltin rows[] = {
      {"move_random", 2, 0}, {"place_free", 2, 0}, {"place_empty", 2, 0}, {"place_meeting", 3, 0},
      {"place_snapped", 2, 0}, {"move_snap", 2, 0}, {"move_towards_point", 3, 0}, {"move_contact", 1, 0},
      {"move_contact_solid", 2, 0}, {"move_contact_all", 2, 0}, {"move_outside_solid", 2, 0},
      {"move_outside_all", 2, 0}, {"move_bounce", 1, 0}, {"move_bounce_solid", 1, 0}, {"move_bounce_all", 1, 0},
      {"move_wrap", 3, 0}, {"motion_set", 2, 0}, {"motion_add", 2, 0}, {"distance_to_point", 2, 0},
      {"distance_to_object", 1, 0}, {"path_start", 4, 0}, {"path_end", 0, 0}, {"mp_linear_step", 4, 0},
      {"mp_linear_path", 5, 1}, {"mp_linear_step_object", 4, 0}, {"mp_linear_path_object", 5, 1},
      {"mp_potential_settings", 4, 0}, {"mp_potential_step", 4, 0}, {"mp_potential_path", 6, 1},
      {"mp_potential_step_object", 4, 0}, {"mp_potential_path_object", 6, 1}, {"mp_grid_create", 6, 1},
      {"mp_grid_destroy", 1, 1}, {"mp_grid_clear_all", 1, 1}, {"mp_grid_clear_cell", 3, 1},
      {"mp_grid_clear_rectangle", 5, 1}, {"mp_grid_add_cell", 3, 1}, {"mp_grid_get_cell", 3, 1},
      {"mp_grid_add_rectangle", 5, 1}, {"mp_grid_add_instances", 3, 1}, {"mp_grid_path", 7, 1},
      {"mp_grid_draw", 1, 1}, {"mp_grid_to_ds_grid", 2, 1}, {"collision_point", 5, 0},
      {"collision_rectangle", 7, 0}, {"collision_circle", 6, 0}, {"collision_ellipse", 7, 0},
      {"collision_line", 7, 0}, {"instance_find", 2, 0}, {"instance_exists", 1, 0}, {"instance_number", 1, 0},
      {"instance_position", 3, 0}, {"instance_nearest", 3, 0}, {"instance_furthest", 3, 0},
      {"instance_place", 3, 0}, {"instance_create", 3, 0}, {"instance_copy", 1, 0}, {"instance_change", 2, 0},
      {"instance_destroy", 0, 0}, {"instance_sprite", 1, 0}, {"position_empty", 2, 0},
      {"position_meeting", 3, 0}, {"position_destroy", 2, 0}, {"position_change", 4, 0},
      {"instance_deactivate_all", 1, 0}, {"instance_deactivate_object", 1, 0},
      {"instance_deactivate_region", 6, 0}, {"instance_activate_all", 0, 0}, {"instance_activate_object", 1, 0},
      {"instance_activate_region", 5, 0}, {"room_goto", 1, 0}, {"room_goto_previous", 0, 0},
      {"room_goto_next", 0, 0}, {"room_previous", 1, 0}, {"room_next", 1, 0}, {"room_restart", 0, 0},
      {"game_end", 0, 0}, {"game_restart", 0, 0}, {"game_load", 1, 0}, {"game_save", 1, 0},
      {"game_save_buffer", 1, 0}, {"game_load_buffer", 1, 0}, {"transition_define", 2, 1}, {"transition_exists", 1, 1},
      {"sleep", 1, 0}, {"point_in_rectangle", 6, 1}, {"point_in_triangle", 8, 1}, {"point_in_circle", 5, 1},
      {"rectangle_in_rectangle", 8, 1}, {"rectangle_in_triangle", 10, 1}, {"rectangle_in_circle", 7, 1},
  };
  ASSERT_NO_FATAL_FAILURE(ExpectBuiltinRows(rows));
  // move_bounce and move_bounce_solid share their handler; move_bounce_all has its own.
  EXPECT_EQ(BuiltinHandlerOf("move_bounce"), BuiltinHandlerOf("move_bounce_solid"));
  EXPECT_NE(BuiltinHandlerOf("move_bounce"), BuiltinHandlerOf("move_bounce_all"));
}

// Point tests give 1 or 0. Rectangle tests give 1 when the first rectangle is wholly inside, 2
// when they overlap and 0 when apart. Example: rectangle_in_circle with corner (3, 3) lies about
// 4.24 from the centre, under 5, so 2. With (4, 4) it lies about 5.66, so 0. point_in_circle at
// (3, 4) is exactly 5 away and counts as inside.
TEST_F(MotionBuiltinsTest, ShapeTestsInSinglePrecision) {
  const struct {
    const char* name;
    std::vector<double> args;
    double expected;
  } cases[] = {
      {"point_in_rectangle", {5, 5, 0, 0, 10, 10}, 1},
      {"point_in_rectangle", {10, 0, 0, 0, 10, 10}, 1},   // edges count
      {"point_in_rectangle", {5, 5, 10, 0, 0, 10}, 0},    // corners are not reordered
      {"point_in_triangle", {1, 1, 0, 0, 10, 0, 0, 10}, 1},
      {"point_in_triangle", {0, 0, 0, 0, 10, 0, 0, 10}, 1},  // the first corner: u = v = 0
      {"point_in_triangle", {5, 5, 0, 0, 10, 0, 0, 10}, 0},  // on the far edge: u + v = 1
      {"point_in_triangle", {-1, 1, 0, 0, 10, 0, 0, 10}, 0},
      {"point_in_triangle", {1, 1, 0, 0, 5, 5, 10, 10}, 0},  // a flat triangle holds nothing
      {"point_in_circle", {3, 4, 0, 0, 5}, 1},
      {"point_in_circle", {3, 4.01, 0, 0, 5}, 0},
      {"rectangle_in_rectangle", {2, 2, 4, 4, 0, 0, 10, 10}, 1},
      {"rectangle_in_rectangle", {0, 0, 10, 10, 2, 2, 4, 4}, 2},  // swapped
      {"rectangle_in_rectangle", {4, 4, 2, 2, 10, 10, 0, 0}, 1},  // corners are ordered
      {"rectangle_in_rectangle", {-5, 4, 15, 6, 4, -5, 6, 15}, 2},  // a cross: no corner inside
      {"rectangle_in_rectangle", {5, 5, 15, 15, 0, 0, 10, 10}, 2},
      {"rectangle_in_rectangle", {10, 10, 15, 15, 0, 0, 10, 10}, 2},  // touching corners meet
      {"rectangle_in_rectangle", {11, 0, 15, 15, 0, 0, 10, 10}, 0},
      {"rectangle_in_triangle", {1, 1, 2, 2, 0, 0, 10, 0, 0, 10}, 1},
      {"rectangle_in_triangle", {1, 1, 6, 6, 0, 0, 10, 0, 0, 10}, 2},
      {"rectangle_in_triangle", {-5, -5, 20, 20, 0, 0, 10, 0, 0, 10}, 0},  // only corners are tested
      {"rectangle_in_circle", {-1, -1, 1, 1, 0, 0, 5}, 1},
      {"rectangle_in_circle", {-50, -50, 50, 50, 0, 0, 5}, 2},
      {"rectangle_in_circle", {3, 3, 10, 10, 0, 0, 5}, 2},
      {"rectangle_in_circle", {4, 4, 10, 10, 0, 0, 5}, 0},
  };
  for (const auto& c : cases) {
    std::string args;
    // A readable argument list for the failure message.
    for (double a : c.args) args += std::to_string(a) + " ";
    EXPECT_EQ(Call(c.name, c.args), c.expected) << c.name << " " << args;
  }
  // Single precision: 0.1 + 0.2 as singles lies within a rectangle ending at 0.3 as a single.
  EXPECT_EQ(Call("point_in_rectangle", {0.30000001, 0, 0, 0, 0.3, 0}), 1);
}

TEST_F(MotionBuiltinsTest, FindExistsAndNumberSkipWhatIsNotLive) {
  // asleep is deactivated and gone is destroyed, which leaves a and child as the live instances.
  // That is why instance_number over -3 gives 2 and index 2 finds nothing, -4.
  CInstance* asleep = Add(kOther, 0, 0);
  CInstance* a = Add(kOther, 0, 0);
  CInstance* child = Add(kChild, 0, 0);
  asleep->deactivated = true;
  CInstance* gone = Add(kOther, 0, 0);
  // Destroyed through the built-in with gone as self, so the test also covers the same-event case.
  Call("instance_destroy", gone, {});
  const struct {
    const char* name;
    std::vector<double> args;
    double expected;
  } cases[] = {
      {"instance_find", {-3, 0}, double(a->id)},  // the first live one, past the deactivated one
      {"instance_find", {-3, 1}, double(child->id)},
      {"instance_find", {-3, 2}, -4},
      {"instance_find", {kOther, 0}, double(a->id)},
      {"instance_find", {kParent, 0}, double(child->id)},  // through the descendants
      {"instance_find", {double(a->id), 0}, double(a->id)},
      {"instance_find", {double(a->id), 1}, -4},
      {"instance_find", {double(asleep->id), 0}, -4},
      {"instance_find", {-1, 0}, -4},
      {"instance_find", {kMissing, 0}, -4},
      {"instance_exists", {double(gone->id)}, 0},  // destroyed earlier in this event
      {"instance_exists", {double(a->id)}, 1},
      {"instance_exists", {kParent}, 1},
      {"instance_exists", {kGrandchild}, 0},
      {"instance_exists", {-3}, 1},
      {"instance_exists", {-4}, 0},
      {"instance_exists", {kMissing}, 0},
      {"instance_number", {kOther}, 1},
      {"instance_number", {-3}, 2},
  };
  // Every case runs with a as self.
  for (const auto& c : cases) EXPECT_EQ(Call(c.name, a, c.args), c.expected) << c.name << " " << c.args[0];
  // Selector -1 checks self: 0 for the destroyed gone and 1 for a.
  EXPECT_EQ(Call("instance_exists", gone, {-1}), 0);
  EXPECT_EQ(Call("instance_exists", a, {-1}), 1);
  // Selector -2 reads the other argument, here the destroyed gone.
  EXPECT_EQ(Call("instance_exists", a, {-2}, gone), 0);
  EXPECT_EQ(Call("instance_number", a, {-2}, child), 1);
  EXPECT_EQ(Call("instance_number", a, {-1}), 1);
  // The direct function agrees with the built-in for a destroyed self.
  EXPECT_EQ(Instance_Number(gone, nullptr, -1), 0);
}

TEST_F(MotionBuiltinsTest, DeactivationTakesEffectAtOnceAndTheListsFollowAtTheBatchEnd) {
  CInstance* self = Add(kOther, 0, 0);
  CInstance* b = Add(kOther, 100, 0);
  CInstance* c = Add(kChild, 200, 0);
  // The argument 1 keeps self active, while every other instance is deactivated at once.
  Call("instance_deactivate_all", self, {1});
  EXPECT_FALSE(self->deactivated);
  EXPECT_TRUE(b->deactivated);
  EXPECT_TRUE(c->deactivated);
  // The flags are set, but the instance still sits in the active list.
  EXPECT_EQ(room_.active.count, 3);  // the lists wait for the batch end
  // Queries already follow the flag: only self counts.
  EXPECT_EQ(Call("instance_number", self, {-3}), 1);
  EXPECT_EQ(Call("instance_exists", self, {kChild}), 0);
  // The batch end moves b and c into the deactivated list.
  ProcessInstanceChanges();
  EXPECT_EQ(room_.active.count, 1);
  EXPECT_EQ(room_.deactivated.count, 2);

  // Reactivated: found by its object before it is back in the object's lists.
  Call("instance_activate_object", self, {kParent});
  EXPECT_FALSE(c->deactivated);
  EXPECT_TRUE(b->deactivated);
  // The child's object list is refilled only at the next batch end.
  EXPECT_EQ(Object_Lookup(kChild)->instancesRecursive.Count(), 0);
  EXPECT_EQ(Call("instance_exists", self, {kChild}), 1);
  EXPECT_EQ(Call("instance_exists", self, {kParent}), 1);
  EXPECT_EQ(Instance_Exists(self, nullptr, kGrandchild), false);
  ProcessInstanceChanges();
  EXPECT_EQ(Object_Lookup(kChild)->instancesRecursive.Count(), 1);

  Call("instance_deactivate_object", self, {double(c->id)});
  // Selector -1 deactivates self.
  Call("instance_deactivate_object", self, {-1});
  EXPECT_TRUE(c->deactivated);
  EXPECT_TRUE(self->deactivated);
  // Self can reactivate itself through -1 while it is deactivated.
  Call("instance_activate_object", self, {-1});
  Call("instance_activate_object", self, {double(b->id)});
  EXPECT_FALSE(self->deactivated);
  EXPECT_FALSE(b->deactivated);
  // Deactivating by object includes self when self is of that object.
  Call("instance_deactivate_object", self, {kOther});
  EXPECT_TRUE(self->deactivated);
  EXPECT_TRUE(b->deactivated);
  // Activating all needs no self.
  Call("instance_activate_all", nullptr, {});
  EXPECT_FALSE(self->deactivated || b->deactivated || c->deactivated);
  ProcessInstanceChanges();
  EXPECT_EQ(room_.active.count, 3);
  // After the batch end, no activation is left pending.
  EXPECT_EQ(PendingActivations.Count(), 0);
}

TEST_F(MotionBuiltinsTest, RegionsDeactivateByBoxOrByPoint) {
  CInstance* self = Add(kOther, 0, 0);     // box 0..15
  CInstance* edge = Add(kOther, 95, 95);   // box 95..110, overlapping the region's corner
  CInstance* far = Add(kOther, 300, 300);  // wholly outside
  CInstance* dot = Add(kParent, 50, 50);   // no sprite: its point counts
  CInstance* dotOut = Add(kParent, 101, 50);
  // Inside false: only what lies wholly outside 10..100 goes; self stays (not me).
  Call("instance_deactivate_region", self, {10, 10, 90, 90, 0, 1});
  EXPECT_FALSE(self->deactivated);
  EXPECT_FALSE(edge->deactivated);
  EXPECT_TRUE(far->deactivated);
  EXPECT_FALSE(dot->deactivated);
  EXPECT_TRUE(dotOut->deactivated);
  // Inside 1 activates what overlaps. The region 250..260 ends before far's box starts.
  Call("instance_activate_region", self, {250, 250, 10, 10, 1});
  EXPECT_TRUE(far->deactivated);  // its box starts at 300
  // The region 250..310 now reaches far's box at 300.
  Call("instance_activate_region", self, {250, 250, 60, 60, 1});
  EXPECT_FALSE(far->deactivated);
  // Inside true: what overlaps goes, self included without not me.
  Call("instance_deactivate_region", self, {0, 0, 60, 60, 1, 0});
  EXPECT_TRUE(self->deactivated);
  EXPECT_TRUE(dot->deactivated);
  EXPECT_FALSE(edge->deactivated);
}

TEST_F(MotionBuiltinsTest, DistancesMeasureBetweenBoxes) {
  CInstance* self = Add(kOther, 0, 0);   // box 0..15
  CInstance* b = Add(kOther, 40, 0);     // box 40..55: 25 to the right
  CInstance* c = Add(kHook, 10, 10);     // overlapping
  // The kOther search skips self and measures b: its box starts at 40 and self's ends at 15, a gap
  // of 25. Overlapping boxes give 0.
  EXPECT_EQ(Call("distance_to_object", self, {kOther}), 25);
  EXPECT_EQ(Call("distance_to_object", self, {kHook}), 0);
  EXPECT_EQ(Call("distance_to_object", self, {double(b->id)}), 25);
  // 1000000 is the result when nothing other than self is found.
  EXPECT_EQ(Call("distance_to_object", self, {-1}), 1000000);  // self
  EXPECT_EQ(Call("distance_to_object", self, {kChild}), 1000000);  // no instances
  EXPECT_EQ(Call("distance_to_object", self, {-2}, b), 25);
  c->deactivated = true;
  // The deactivated c is skipped, so the nearest in the -3 search is b at 25.
  EXPECT_EQ(Call("distance_to_object", self, {-3}), 25);
  // The point (18, 19) lies 3 right of and 4 below the box corner (15, 15), so 5. A point level
  // with the box counts only its vertical gap, and a point inside gives 0.
  EXPECT_EQ(Call("distance_to_point", self, {18, 19}), 5);
  EXPECT_EQ(Call("distance_to_point", self, {7, -2}), 2);
  EXPECT_EQ(Call("distance_to_point", self, {7, 7}), 0);
}

TEST_F(MotionBuiltinsTest, WrappingRandomPlacesAndSnapping) {
  CInstance* self = Add(kParent, -1, 485);  // no sprite
  // Horizontal wrap with margin 0: x of -1 becomes 639, one room width further.
  Call("move_wrap", self, {1, 0, 0});
  EXPECT_EQ(self->x, 639.0f);
  EXPECT_EQ(self->y, 485.0f);
  Call("move_wrap", self, {0, 1, 10});
  EXPECT_EQ(self->y, 485.0f);  // within the margin
  self->SetPosition(self->x, 491);
  Call("move_wrap", self, {0, 1, 10});
  // With margin 10, y of 491 is past 490 and becomes 491 - 480 - 20 = -9. The room height and
  // twice the margin are taken off.
  EXPECT_EQ(self->y, 491.0f - 480 - 20);

  // A room exactly as large as the box: the range is empty and the minimum is taken.
  CInstance* block = Add(kOther, 100, 100);
  room_.width = 15;  // the box's right edge is x + 15
  room_.height = 15;
  // The block at (100, 100) is moved to (0, 0).
  Call("move_random", block, {0, 0});
  EXPECT_EQ(block->x, 0.0f);
  EXPECT_EQ(block->y, 0.0f);
  // Snapped places on a free spot of a larger room.
  room_.width = 640;
  room_.height = 480;
  CInstance* wall = Add(kOther, 0, 0);
  // The solid wall takes the spot (0, 0), so snapped random places must avoid it.
  wall->solid = true;
  for (int k = 0; k < 20; ++k) {
    Call("move_random", block, {32, 48});
    EXPECT_EQ(std::fmod(block->x, 32.0f), 0.0f);
    EXPECT_EQ(std::fmod(block->y, 48.0f), 0.0f);
    EXPECT_FALSE(block->x == 0 && block->y == 0);  // never on the solid wall
    // 624 is the last x at which the box's right edge, x + 15, stays within the 640 wide room.
    EXPECT_LE(block->x, 640 - 16);
  }
  block->SetPosition(64, 47.9995f);
  // y of 47.9995 still counts as on the 48 grid, while 47.99 below does not. A vertical snap of 0
  // or -1 passes whatever y is.
  EXPECT_EQ(Call("place_snapped", block, {32, 48}), 1);
  EXPECT_EQ(Call("place_snapped", block, {32, 0}), 1);
  block->SetPosition(64, 47.99f);
  EXPECT_EQ(Call("place_snapped", block, {32, 48}), 0);
  EXPECT_EQ(Call("place_snapped", block, {32, -1}), 1);
}

TEST_F(MotionBuiltinsTest, CopiesTakeEverythingButTheId) {
  CInstance* self = Add(kHook, 10, 20);
  self->hspeed = 3;
  self->depth = -7;
  self->alarm[2] = 9;
  // Argument 0 copies without running Create.
  const double copyId = Call("instance_copy", self, {0});
  CInstance* copy = Instance_Lookup(int32_t(copyId));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, self);
  EXPECT_EQ(copy->id, int32_t(copyId));
  EXPECT_EQ(copy->x, 10.0f);
  EXPECT_EQ(copy->hspeed, 3.0f);
  EXPECT_EQ(copy->alarm[2], 9);
  // log records each event run. It stays empty here because no Create ran.
  EXPECT_TRUE(log.empty());  // no Create without asking
  EXPECT_FALSE(copy->create_done);
  EXPECT_EQ(Instance_Lookup(self->id), self);
  // The copy joins its object's list at once, beside self.
  EXPECT_EQ(Object_Lookup(kHook)->instances.Count(), 2);
  ProcessInstanceChanges();  // the depth change re-sorts the copy
  EXPECT_EQ(room_.active.first, copy);

  // Argument 1 runs Create for the copy, and the log names the copy's id as self.
  const double second = Call("instance_copy", self, {1});
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "hook create self=" + std::to_string(int32_t(second)));
  EXPECT_TRUE(Instance_Lookup(int32_t(second))->create_done);
  // With no self there is nothing to copy, so the result is -4.
  EXPECT_EQ(Call("instance_copy", nullptr, {1}), -4);
}

TEST_F(MotionBuiltinsTest, RoomOrderQueriesAndRequests) {
  // The room order is 2, 0, 1.
  const struct {
    const char* name;
    double room;
    double expected;
  } cases[] = {
      {"room_previous", 0, 2}, {"room_previous", 2, -1}, {"room_previous", 7, -1}, {"room_previous", 1, 0},
      {"room_next", 2, 0},     {"room_next", 1, -1},     {"room_next", -1, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(Call(c.name, {c.room}), c.expected) << c.name << " " << c.room;
  // Both transition rows answer -1.
  EXPECT_EQ(Call("transition_exists", {5}), -1);
  EXPECT_EQ(Call("transition_define", {5, 1}), -1);
  // Room requests are only recorded in MainLoop().roomRequest, and each later request overwrites
  // the earlier one.
  Call("room_goto", {1});
  EXPECT_EQ(MainLoop().roomRequest, 1);
  Call("game_restart", {});
  EXPECT_EQ(MainLoop().roomRequest, kRoomRequestRestart);
  Call("game_end", {});
  EXPECT_EQ(MainLoop().roomRequest, kRoomRequestEndGame);
}

TEST_F(MotionBuiltinsTest, ForwardingBuiltinsReachTheirCommands) {
  CInstance* self = Add(kOther, 0, 0);
  CInstance* b = Add(kOther, 40, 0);
  b->solid = true;
  // At x 30, self's box 30..45 overlaps b's box 40..55.
  EXPECT_EQ(Call("place_meeting", self, {30, 0, -2}, b), 1);  // -2 stands for other's id
  EXPECT_EQ(Call("place_meeting", self, {0, 0, -1}), 0);      // self never meets itself
  // b is solid, so the overlap at x 30 makes the place not free.
  EXPECT_EQ(Call("place_free", self, {30, 0}), 0);
  EXPECT_EQ(Call("place_empty", self, {0, 100}), 1);
  // The point (45, 5) lies in b's box, not in self's box 0..15.
  EXPECT_EQ(Call("position_meeting", self, {45, 5, -1}), 0);
  EXPECT_EQ(Call("position_meeting", self, {45, 5, -2}, b), 1);
  EXPECT_EQ(Call("position_empty", {200, 200}), 1);
  // A circle at y 30 with radius 20 reaches y 10, inside b's box, which ends at y 15. The circle
  // at y 40 reaches only y 20.
  EXPECT_EQ(Call("collision_circle", self, {50, 30, 20, kOther, 0, 0}), b->id);  // box reaches y 10
  EXPECT_EQ(Call("collision_circle", self, {50, 40, 20, kOther, 0, 0}), -4);
  EXPECT_EQ(Call("instance_place", self, {30, 0, kOther}), b->id);
  EXPECT_EQ(Call("instance_nearest", self, {38, 0, kOther}), b->id);
  // Direction 0 moves right until contact. The box then ends at 39, one short of b.
  Call("move_contact_solid", self, {0, 0});
  EXPECT_EQ(self->x, 24.0f);  // stops just short of the wall at 40
  // Direction 90 points up, and y grows downward, so vspeed is -2.
  Call("motion_set", self, {90, 2});
  EXPECT_NEAR(self->vspeed, -2, 1e-6);
  Call("motion_add", self, {0, 1});
  EXPECT_NEAR(self->hspeed, 1, 1e-6);
  // A missing object gives -1. A made instance has already run Create, unlike a copy made with 0.
  EXPECT_EQ(Call("instance_create", {5, 6, kMissing}), -1);
  const double made = Call("instance_create", {5, 6, kHook});
  ASSERT_NE(Instance_Lookup(int32_t(made)), nullptr);
  EXPECT_TRUE(Instance_Lookup(int32_t(made))->create_done);
  Call("instance_destroy", Instance_Lookup(int32_t(made)), {});
  // Destroying only marks the instance, so it can still be looked up afterwards.
  EXPECT_TRUE(Instance_Lookup(int32_t(made))->Marked());
}

// instance_find over an object's instances asked in turn (0, 1, 2, ...) carries on where the
// last answer stopped; whatever changes between two questions (an instance made, destroyed, marked
// and unmarked, deactivated or activated by the built-ins, changed into another object, another
// object asked between, a question repeated or going back) gives what a walk from the first
// instance gives.
TEST_F(MotionBuiltinsTest, InstancesFoundInTurnAreThoseAWalkFromTheFirstFinds) {
  std::vector<CInstance*> made;
  for (int i = 0; i < 12; ++i) made.push_back(Add(i % 3 == 0 ? kParent : i % 3 == 1 ? kChild : kGrandchild, float(i), 0));
  const auto walked = [](int32_t object, int32_t n) {
    int32_t counted = 0;
    for (CInstance* i : Object_Lookup(object)->instancesRecursive)
      if (i->Live() && counted++ == n) return double(i->id);
    return -4.0;
  };
  uint32_t seed = 7;
  const auto next = [&](uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % range;
  };
  const int32_t objects[] = {kParent, kChild, kGrandchild};
  int32_t object = kParent, n = 0;
  int carried = 0;
  for (int q = 0; q < 3000; ++q) {
    CInstance* some = made[next(uint32_t(made.size()))];
    switch (next(24)) {
      case 0: made.push_back(Add(objects[next(3)], 1, 1)); break;
      case 1: Call("instance_destroy", some, {}); break;
      case 2: some->SetMarked(!some->Marked()); break;
      case 3: Call("instance_deactivate_object", {double(some->id)}); break;
      case 4: Call("instance_activate_object", {double(objects[next(3)])}); break;
      case 5: Call("instance_activate_all", {}); break;
      case 6: Call("instance_change", some, {double(objects[next(3)]), 0}); break;
      case 7: object = objects[next(3)]; n = int32_t(next(4)); break;  // another walk
      case 8: Call("instance_find", {double(objects[next(3)]), double(next(3))}); break;  // asked between
      case 9: n = std::max(0, n - 1 - int32_t(next(2))); break;  // asked again, or further back
      case 10:  // the destroyed ones leave their objects' lists
        std::erase_if(made, [](CInstance* i) { return i->Marked(); });
        room_.RemoveMarked();
        if (made.empty()) made.push_back(Add(kChild, 2, 2));
        break;
      default: break;
    }
    const double expected = walked(object, n);
    ASSERT_EQ(Call("instance_find", {double(object), double(n)}), expected) << "question " << q << ", object " << object << ", n " << n;
    carried += n > 0 ? 1 : 0;
    n = expected == -4 ? 0 : n + 1;
  }
  EXPECT_GT(carried, 1000);
}

TEST_F(MotionBuiltinsTest, MotionPlanningRowsCheckTheirPathAndGrid) {
  CInstance* self = Add(kOther, 0, 0);
  const double grid = Call("mp_grid_create", {0, 0, 4, 4, 16, 16});
  // The first grid takes slot 0, and zero columns make no grid.
  EXPECT_EQ(grid, 0);
  EXPECT_EQ(Call("mp_grid_create", {0, 0, 0, 4, 16, 16}), -1);
  // Both a cell past the grid and a grid that does not exist answer -1, the same value as a
  // forbidden cell.
  EXPECT_EQ(Call("mp_grid_get_cell", {grid, 9, 0}), -1);
  EXPECT_EQ(Call("mp_grid_get_cell", {7, 0, 0}), -1);  // no such grid
  EXPECT_EQ(Call("mp_grid_get_cell", {grid, 0, 0}), 0);
  // A path that names no path: the error, and the result stays as it was.
  RuntimeError_Reset();
  // With dialogs off, the error is only recorded in LastErrorText. Path 3 does not exist here, and
  // NaN shows that the built-in left the result undefined.
  ShowErrorDialogs = false;
  EXPECT_TRUE(std::isnan(Call("mp_grid_path", self, {grid, 3, 0, 0, 40, 40, 0})));
  EXPECT_NE(std::string(LastErrorText ? LastErrorText->text : "").find("Trying to assign to a non-existing path."),
            std::string::npos);
  RuntimeError_Reset();
  ShowErrorDialogs = false;
  EXPECT_TRUE(std::isnan(Call("mp_linear_path", self, {3, 40, 40, 4, 0})));
  EXPECT_NE(std::string(LastErrorText ? LastErrorText->text : "").find("Trying to assign to a non-existing path."),
            std::string::npos);

  // Instances by selector: self, every instance, an object, an id.
  CInstance* far = Add(kHook, 48, 48);
  // With 16 pixel cells, self's box 0..15 forbids only cell (0, 0). far at (48, 48) lands in cell
  // (3, 3).
  Call("mp_grid_add_instances", self, {grid, -1, 0});
  EXPECT_EQ(Call("mp_grid_get_cell", {grid, 0, 0}), -1);
  EXPECT_EQ(Call("mp_grid_get_cell", {grid, 3, 3}), 0);
  Call("mp_grid_clear_all", {grid});
  Call("mp_grid_add_instances", self, {grid, double(far->id), 0});
  EXPECT_EQ(Call("mp_grid_get_cell", {grid, 3, 3}), -1);
  EXPECT_EQ(Call("mp_grid_get_cell", {grid, 0, 0}), 0);
  Call("mp_grid_clear_all", {grid});
  Call("mp_grid_add_instances", self, {grid, double(kHook), 0});
  EXPECT_EQ(Call("mp_grid_get_cell", {grid, 3, 3}), -1);
  EXPECT_EQ(Call("mp_grid_get_cell", {grid, 0, 0}), 0);
  Call("mp_grid_add_instances", self, {grid, -3, 0});
  EXPECT_EQ(Call("mp_grid_get_cell", {grid, 0, 0}), -1);
  Call("mp_grid_clear_cell", {grid, 0, 0});
  // The rectangle's x from 20 to 40 covers columns 1 and 2 of the 16 pixel cells, while column 0
  // stays clear.
  Call("mp_grid_add_rectangle", {grid, 20, 0, 40, 10});
  EXPECT_EQ(Call("mp_grid_get_cell", {grid, 0, 0}), 0);
  EXPECT_EQ(Call("mp_grid_get_cell", {grid, 2, 0}), -1);
  Call("mp_grid_destroy", {grid});
  EXPECT_EQ(Call("mp_grid_get_cell", {grid, 0, 0}), -1);
  Call("mp_potential_settings", {0, 0, 0, 0});
  // Zero settings are raised to 1. Motion_Reset then restores the defaults before the steps below.
  EXPECT_EQ(Motion_GetPotentialSettings().maxRotation, 1.0f);
  Motion_Reset();
  // The steps move self: the goal within the step is reached.
  EXPECT_EQ(Call("mp_linear_step", self, {100, 0, 10, 0}), 0);
  EXPECT_EQ(self->x, 10.0f);
  // The goal is 2 away, within the step of 10, so self moves onto it and the result is 1.
  EXPECT_EQ(Call("mp_potential_step_object", self, {12, 0, 10, double(kHook)}), 1);
  EXPECT_EQ(self->x, 12.0f);
}

}  // namespace

// Every built-in marked as only reading its arguments, called the block way with hostile
// arguments in every position (a text and an array each held by the block alone, NaN, the 32-bit
// edges, huge numbers, other kinds, live ids): the caller's block is the same bytes afterwards,
// its counts change only as the copying call changes them (a stored argument takes one), and the
// result is the copying call's. A marked handler that wrote, moved or released an argument would
// change the block.
TEST_F(MotionBuiltinsTest, ABuiltinMarkedAsReadingOnlyLeavesTheCallersBlockAsItWas) {
  Function_Free();
  RegisterMathFunctions();
  RegisterDataStructureFunctions();
  RegisterResourceFunctions();
  RegisterMiscFunctions();
  RegisterMotionFunctions();
  RegisterGraphicsFunctions();
  NamedBuiltin_AddAll(Input_Builtins());
  CatchErrors = true;
  ShowErrorDialogs = false;  // the hostile arguments raise errors by the thousand
  CInstance* self = Add(kHook, 32, 32);
  Add(kOther, 40, 40);
  // A list, a map and a grid (id 0 each) that hand out a text when read.
  Value text = Value::MakeUndefined();
  Value_SetString(&text, "held");
  const Value key = Value::MakeReal(0);
  for (const auto& [name, args] : std::vector<std::pair<const char*, std::vector<Value>>>{
           {"ds_list_create", {}}, {"ds_list_add", {key, text}}, {"ds_map_create", {}},
           {"ds_map_add", {key, key, text}}, {"ds_grid_create", {Value::MakeReal(2), Value::MakeReal(2)}},
           {"ds_grid_set", {key, key, key, text}}}) {
    int32_t index = -1;
    ASSERT_TRUE(Function_Find(name, &index)) << name;
    Value result = Value::MakeUndefined();
    Function_CallWithBlock(result, nullptr, nullptr, int(args.size()), args.data(), index);
    if (result.NeedsRelease()) Value_Free(&result);
  }
  Value_Free(&text);

  // A fresh hostile value: the texts and the array are made anew, held by nothing else.
  const auto Hostile = [&](int k, Value* v) {
    *v = Value::MakeUndefined();
    switch (k) {
      case 0: Value_SetString(v, "12"); break;
      case 1: Value_SetString(v, "not a number"); break;
      case 2: {
        Value element = Value::MakeReal(3);
        Value_SetArrayElement(v, &element, 2);
        break;
      }
      case 3: *v = Value::MakeReal(std::nan("")); break;
      case 4: *v = Value::MakeReal(2147483648.0); break;
      case 5: *v = Value::MakeReal(-2147483648.0); break;
      case 6: *v = Value::MakeReal(-1); break;
      case 7: *v = Value::MakeReal(0); break;
      case 8: *v = Value::MakeReal(1e300); break;
      case 9: *v = Value::MakeInt64(int64_t(1) << 40); break;
      case 10: *v = Value::MakeBool(true); break;
      case 11: *v = Value::MakeReal(self->id); break;
      case 12: *v = Value::MakeReal(kHook); break;
      case 13: *v = Value::MakeReal(-3); break;  // all
      case 14: *v = Value::MakeReal(std::numeric_limits<double>::infinity()); break;
      case 15: break;  // undefined
    }
  };
  constexpr int kHostile = 16;
  // A result as it reads, released at once (an argument handed back holds a count of its own).
  const auto Taken = [](Value& v) {
    std::string text = std::to_string(int(v.Kind())) + ":";
    if (v.Is(ValueKind::Real) || v.Is(ValueKind::Bool))
      text += std::isnan(v.real) ? "nan" : std::to_string(v.real);
    else if (v.Is(ValueKind::String))
      text += Value_GetStringText(&v);
    else if (!v.Is(ValueKind::Array))
      text += std::to_string(v.i64);
    if (v.NeedsRelease()) Value_Free(&v);
    return text;
  };

  std::vector<std::string> marked;
  for (int32_t index = 0; index < Function_Count(); ++index) {
    const BuiltinFunction* entry = nullptr;
    BuiltinHandler handler = nullptr;
    int32_t count = 0, flag = 0;
    Function_GetInfo(index, &entry, &handler, &count, &flag);
    const int argc = count >= 0 ? count : 3;
    if (entry->fewestArgumentsInPlace > argc) continue;
    marked.push_back(entry->name);
    const std::string name = entry->name;
    const bool stores = name == "ds_list_add" || name == "ds_grid_set" || name == "ds_grid_clear" || name == "ds_grid_add";
    // Every hostile value in every position, the block's values rotated a step at a time.
    for (int turn = 0; turn < kHostile; ++turn) {
      std::vector<Value> block(size_t(argc) + 1);  // one past the arguments, which nothing may touch
      for (int i = 0; i <= argc; ++i) Hostile((i + turn) % kHostile, &block[size_t(i)]);
      std::vector<Value> before = block;
      // A handler that stores an argument (ds_list_add) may take a count on it; none gives one
      // back, and every other leaves the counts as they were.
      const auto Counts = [&] {
        std::vector<int32_t> counts;
        for (const Value& v : block)
          counts.push_back(v.Is(ValueKind::String) ? v.str->refCount : v.Is(ValueKind::Array) ? v.arr->refCount : 0);
        return counts;
      };
      const std::vector<int32_t> atFirst = Counts();
      std::vector<Value*> pointers;
      for (Value& v : block) pointers.push_back(&v);
      Random_Reset();
      Value copied = Value::MakeUndefined();
      Function_CallByIndex(self, self, copied, argc, index, pointers.data());
      const std::string byCopies = Taken(copied);
      const std::vector<int32_t> afterCopies = Counts();
      Random_Reset();
      Value inPlace = Value::MakeUndefined();
      Function_CallWithBlock(inPlace, self, self, argc, block.data(), index);
      EXPECT_EQ(Taken(inPlace), byCopies) << entry->name << " turn " << turn;
      const std::vector<int32_t> afterBlock = Counts();
      for (size_t i = 0; i < block.size(); ++i) {
        EXPECT_EQ(std::memcmp(&block[i], &before[i], sizeof(Value)), 0) << entry->name << " argument " << i << " turn " << turn;
        EXPECT_GE(afterCopies[i], atFirst[i]) << entry->name << " argument " << i << " turn " << turn;
        EXPECT_GE(afterBlock[i], afterCopies[i]) << entry->name << " argument " << i << " turn " << turn;
        if (!stores) {
          EXPECT_EQ(afterBlock[i], atFirst[i]) << entry->name << " argument " << i << " turn " << turn;
        }
      }
      for (Value& v : before)
        if (v.NeedsRelease()) Value_Free(&v);
    }
  }
  // The queries the game calls most are among them.
  for (const char* name : {"point_distance", "lengthdir_x", "median", "irandom", "ds_grid_get", "ds_list_find_value",
                           "ds_map_find_value", "ds_list_add", "ds_grid_set", "instance_exists", "instance_find", "collision_line",
                           "position_meeting", "object_is_ancestor", "path_get_point_x", "event_user", "draw_sprite",
                           "draw_sprite_ext", "draw_sprite_part", "draw_text", "draw_set_alpha", "keyboard_check_pressed"})
    EXPECT_NE(std::find(marked.begin(), marked.end(), name), marked.end()) << name;
}
