// The physics built-ins: their registration, the messages of the calls that cannot be made,
// rounding of ids, instance targets, the overlap test, and the calls the library would assert
// on, refused before they reach it.
#include <string>
#include <tuple>

#include "engine/core/value.h"
#include "tests/physics/physics_test_support.h"

namespace physics_builtins_test {
using namespace physics_test;

// Built-ins are called by name on a running game, and each result is checked together with the
// message the call left behind. That message sits in the global LastErrorText, so tests take it
// after a call, which also clears it for the next one. StartTwo gives most tests a pair of
// instances, one with a body and one without, and has to run before their ids are used. Calls that
// lack a world or a room are staged by swapping the room's world pointer and the current room,
// then putting both back. The last test feeds in values that Box2D would assert on and checks that
// the simulation is unchanged.
class PhysicsBuiltinsTest : public PhysicsGameTest {
 public:
  // The message of the last report (its own line of the report), or "" when there was none;
  // the next call starts without one.
  static std::string TakeMessage() {
    // The text is copied before the release, because dropping the reference may free the buffer it
    // points to. Clearing the pointer afterwards keeps a later call from releasing it again or
    // reading an old message.
    std::string text = LastErrorText && LastErrorText->text ? LastErrorText->text : "";
    if (LastErrorText) LastErrorText->Release();
    LastErrorText = nullptr;
    // Three line breaks come before the message in a report. Text without them is returned whole,
    // which also covers the empty text of no report at all.
    const size_t start = text.find("\n\n\n");
    if (start == std::string::npos) return text;
    const size_t end = text.find('\n', start + 3);
    // For "X\n\n\nmsg\nmore" start is 1 and end is 7, so 7 - 1 - 3 = 3 characters are taken from
    // position 4: "msg". Without a closing line break the rest of the text is taken.
    return text.substr(start + 3, end == std::string::npos ? std::string::npos : end - start - 3);
  }

  // Instance ids, filled in by StartTwo and 0 until then.
  int32_t body_ = 0, plain_ = 0;
  // oBody (an instance with a box body), oPlain (one without), started.
  void StartTwo() {
    const int32_t withBody = AddObject("oBody");
    const int32_t without = AddObject("oPlain");
    // This bind uses up fixture id 1, so fixtures made later by a test start at 2.
    On(withBody, kEventCreate, 0, [](CInstance* self, CInstance*) { BindBox(self, 8, 8, 1); });
    body_ = Place(withBody, 100, 100);
    plain_ = Place(without, 300, 100);
    (void)without;
    // A failed assertion leaves only this helper, not the test that called it. GoogleTest also
    // requires a void return type for it.
    ASSERT_TRUE(Start());
    // Drops whatever the start reported, so the first message a test takes comes from its own
    // call.
    TakeMessage();
  }
};

TEST_F(PhysicsBuiltinsTest, TheNinetyEightBuiltInsAreRegisteredInOrderWithTheirCountsAndFlags) {
  ASSERT_TRUE(Start());
  // Each row holds the name, the number of arguments and the flag kept with the entry. The order
  // matters as much as the contents.
  const std::tuple<const char*, int32_t, int32_t> rows[] = {
      {"physics_world_create", 1, 1}, {"physics_world_gravity", 2, 1}, {"physics_world_update_speed", 1, 1},
      {"physics_world_update_iterations", 1, 1}, {"physics_world_draw_debug", 1, 1},
      {"physics_pause_enable", 1, 1}, {"physics_fixture_create", 0, 1}, {"physics_fixture_set_kinematic", 1, 1},
      {"physics_fixture_set_awake", 2, 1}, {"physics_fixture_set_density", 2, 1},
      {"physics_fixture_set_restitution", 2, 1}, {"physics_fixture_set_friction", 2, 1},
      {"physics_fixture_set_collision_group", 2, 1}, {"physics_fixture_set_sensor", 2, 1},
      {"physics_fixture_set_linear_damping", 2, 1}, {"physics_fixture_set_angular_damping", 2, 1},
      {"physics_fixture_set_circle_shape", 2, 1}, {"physics_fixture_set_box_shape", 3, 1},
      {"physics_fixture_set_edge_shape", 5, 1}, {"physics_fixture_set_polygon_shape", 1, 1},
      {"physics_fixture_set_chain_shape", 2, 1}, {"physics_fixture_add_point", 3, 1},
      {"physics_fixture_bind", 2, 1}, {"physics_fixture_bind_ext", 4, 1}, {"physics_fixture_delete", 1, 1},
      {"physics_apply_force", 4, 1}, {"physics_apply_impulse", 4, 1}, {"physics_apply_angular_impulse", 1, 1},
      {"physics_apply_local_force", 4, 1}, {"physics_apply_local_impulse", 4, 1}, {"physics_apply_torque", 1, 1},
      {"physics_mass_properties", 4, 1}, {"physics_draw_debug", 0, 1}, {"physics_test_overlap", 4, 1},
      {"physics_remove_fixture", 2, 1}, {"physics_get_friction", 1, 1}, {"physics_get_density", 1, 1},
      {"physics_get_restitution", 1, 1}, {"physics_set_friction", 2, 1}, {"physics_set_density", 2, 1},
      {"physics_set_restitution", 2, 1}, {"physics_joint_distance_create", 7, 1},
      {"physics_joint_rope_create", 8, 1}, {"physics_joint_revolute_create", 11, 1},
      {"physics_joint_prismatic_create", 13, 1}, {"physics_joint_pulley_create", 12, 1},
      {"physics_joint_wheel_create", 12, 1}, {"physics_joint_gear_create", 5, 1},
      {"physics_joint_weld_create", 8, 1}, {"physics_joint_friction_create", 7, 0},
      {"physics_joint_enable_motor", 2, 1}, {"physics_joint_get_value", 2, 1}, {"physics_joint_set_value", 3, 1},
      {"physics_joint_delete", 1, 1}, {"physics_particle_create", 8, 1}, {"physics_particle_delete", 1, 1},
      {"physics_particle_delete_region_circle", 3, 0}, {"physics_particle_delete_region_box", 4, 0},
      {"physics_particle_delete_region_poly", 1, 0}, {"physics_particle_set_flags", 2, 0},
      {"physics_particle_set_category_flags", 2, 0}, {"physics_particle_draw", 4, 1},
      {"physics_particle_draw_ext", 9, 1}, {"physics_particle_count", 0, 1}, {"physics_particle_get_data", 2, 1},
      {"physics_particle_get_data_particle", 3, 1}, {"physics_particle_group_begin", 12, 1},
      {"physics_particle_group_circle", 2, 1}, {"physics_particle_group_box", 3, 1},
      {"physics_particle_group_polygon", 1, 1}, {"physics_particle_group_add_point", 3, 1},
      {"physics_particle_group_end", 0, 1}, {"physics_particle_group_join", 2, 1},
      {"physics_particle_group_delete", 1, 1}, {"physics_particle_group_count", 1, 1},
      {"physics_particle_group_get_data", 3, 1}, {"physics_particle_group_get_mass", 1, 0},
      {"physics_particle_group_get_inertia", 1, 0}, {"physics_particle_group_get_centre_x", 1, 0},
      {"physics_particle_group_get_centre_y", 1, 0}, {"physics_particle_group_get_vel_x", 1, 0},
      {"physics_particle_group_get_vel_y", 1, 0}, {"physics_particle_group_get_ang_vel", 1, 0},
      {"physics_particle_group_get_x", 1, 0}, {"physics_particle_group_get_y", 1, 0},
      {"physics_particle_group_get_angle", 1, 0}, {"physics_particle_set_group_flags", 2, 0},
      {"physics_particle_get_group_flags", 1, 0}, {"physics_particle_get_max_count", 0, 0},
      {"physics_particle_get_radius", 0, 0}, {"physics_particle_get_density", 0, 0},
      {"physics_particle_get_damping", 0, 0}, {"physics_particle_get_gravity_scale", 0, 0},
      {"physics_particle_set_max_count", 1, 0}, {"physics_particle_set_radius", 1, 0},
      {"physics_particle_set_density", 1, 0}, {"physics_particle_set_damping", 1, 0},
      {"physics_particle_set_gravity_scale", 1, 0},
  };
  int32_t previous = -1;
  for (const auto& [name, count, flagged] : rows) {
    int32_t id = -1;
    ASSERT_TRUE(Function_Find(name, &id)) << name;
    // Ids must follow one another without a gap, so a built-in added, dropped or moved between two
    // rows fails at the next row. The first row has no predecessor and may start anywhere.
    if (previous >= 0) {
      EXPECT_EQ(id, previous + 1) << name;
    }
    previous = id;
    const BuiltinFunction* entry = nullptr;
    BuiltinHandler handler = nullptr;
    // Starting from -1, which no row expects, makes a value that was never filled in show up as a
    // mismatch.
    int32_t arguments = -1, flag = -1;
    Function_GetInfo(id, &entry, &handler, &arguments, &flag);
    EXPECT_EQ(arguments, count) << name;
    EXPECT_EQ(flag, flagged) << name;
  }
}

// Each call that cannot be made reports its message and leaves its result as stated.
struct MessageRow {
  const char* call;
  std::vector<double> args;
  // Picks the calling instance: the one with a body or the one without.
  enum Self { kWithBody, kWithoutBody } self;
  // What exists during the call: a room with its world, a room whose world pointer is null, or no
  // current room at all.
  enum Place { kWorld, kNoWorld, kNoRoom } place;
  // Compared as a whole with the line that TakeMessage returns, so a partial match is not enough.
  const char* message;
  double result;  // NaN: left undefined
};

TEST_F(PhysicsBuiltinsTest, CallsThatCannotBeMadeReportTheirMessages) {
  StartTwo();
  CInstance* withBody = Instance_Lookup(body_);
  CInstance* without = Instance_Lookup(plain_);
  // Fixture f never gets a shape in this test. The rows use it for calls that need a real fixture
  // but must fail for another reason, such as adding a point or binding without a world.
  const double f = Call("physics_fixture_create", withBody, {});  // no shape
  TakeMessage();
  // NaN stands for an undefined result. It is unequal even to itself, so the loop below tests for
  // it with isnan and not by comparing.
  const double kUndefined = NAN;
  const char* noRoom = "No room is available to create a physics world for";
  const char* noWorld = "The current room does not have a physics world representation";
  const char* noFixture = "The physics fixture does not exist";
  const char* noBody = "The instance does not have an associated physics representation";
  const char* noBind = "Cannot bind a fixture if no physics world exists for the current room";
  using M = MessageRow;
  // Several rows differ in one condition only, which fixes the order of the checks: without a
  // world, an unknown fixture 99 still gives the fixture message, and only the existing f gives
  // the world message.
  const MessageRow rows[] = {
      {"physics_fixture_set_density", {99, 1}, M::kWithBody, M::kWorld, noFixture, kUndefined},
      {"physics_fixture_bind", {99, -1}, M::kWithBody, M::kWorld, noFixture, -1},
      {"physics_fixture_bind", {f, 123456}, M::kWithBody, M::kWorld, "  is not valid.", -1},
      {"physics_remove_fixture", {123456, 0}, M::kWithBody, M::kWorld, "  is not valid.", -1},
      {"physics_test_overlap", {0, 0, 0, 123456}, M::kWithBody, M::kWorld, "physics_test_overlap:   is not valid.", 0},
      {"physics_get_friction", {0}, M::kWithoutBody, M::kWorld, noBody, -1},
      {"physics_set_friction", {0, 1}, M::kWithoutBody, M::kWorld, noBody, 0},
      {"physics_apply_force", {0, 0, 1, 1}, M::kWithoutBody, M::kWorld, noBody, kUndefined},
      {"physics_test_overlap", {0, 0, 0, -3}, M::kWithoutBody, M::kWorld, noBody, 0},
      {"physics_fixture_add_point", {f, 0, 0}, M::kWithBody, M::kWorld,
       "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points", kUndefined},
      // Without a world: the body check still comes first.
      {"physics_apply_force", {0, 0, 1, 1}, M::kWithoutBody, M::kNoWorld, noBody, kUndefined},
      {"physics_apply_force", {0, 0, 1, 1}, M::kWithBody, M::kNoWorld, noWorld, kUndefined},
      {"physics_fixture_set_circle_shape", {99, 4}, M::kWithBody, M::kNoWorld, noFixture, kUndefined},
      {"physics_fixture_set_circle_shape", {f, 4}, M::kWithBody, M::kNoWorld, noWorld, kUndefined},
      {"physics_fixture_add_point", {f, 0, 0}, M::kWithBody, M::kNoWorld, noWorld, kUndefined},
      {"physics_fixture_bind", {f, -1}, M::kWithBody, M::kNoWorld, noBind, -1},
      {"physics_remove_fixture", {-1, 0}, M::kWithBody, M::kNoWorld, noBind, -1},
      {"physics_world_gravity", {0, 10}, M::kWithBody, M::kNoWorld, noWorld, kUndefined},
      {"physics_world_update_speed", {60}, M::kWithBody, M::kNoWorld, noWorld, kUndefined},
      {"physics_pause_enable", {1}, M::kWithBody, M::kNoWorld,
       "physics_pause_enable() The current room does not have a physics world representation", kUndefined},
      {"physics_test_overlap", {0, 0, 0, -3}, M::kWithBody, M::kNoWorld, noWorld, 0},
      {"physics_world_gravity", {0, 10}, M::kWithBody, M::kNoRoom, noRoom, kUndefined},
      {"physics_world_create", {0.1}, M::kWithBody, M::kNoRoom, noRoom, kUndefined},
  };
  CRoom* room = Room_GetCurrent();
  // The world is only unhooked from the room, not destroyed, so this saved pointer is what brings
  // it back after each row.
  void* world = room->physicsWorldObject;
  for (const MessageRow& row : rows) {
    // The world is hidden for the row without a room as well. Both settings are made anew for each
    // row, so the rows don't depend on one another.
    room->physicsWorldObject = row.place == M::kWorld ? world : nullptr;
    Room_SetCurrent(row.place == M::kNoRoom ? nullptr : room);
    const Value result = CallValue(row.call, row.self == M::kWithBody ? withBody : without, row.args);
    // Room and world are put back before any expectation, so the next row and the checks after the
    // loop find the game whole.
    Room_SetCurrent(room);
    room->physicsWorldObject = world;
    // Taking the message also clears it, so a row that reports nothing can't pass on the text of
    // the row before.
    EXPECT_EQ(TakeMessage(), row.message) << row.call << " " << row.place;
    if (std::isnan(row.result)) {
      EXPECT_TRUE(result.Is(ValueKind::Undefined)) << row.call;
    } else {
      EXPECT_EQ(result.real, row.result) << row.call;
    }
  }
  // The applied force went nowhere.
  EXPECT_EQ(Body(withBody)->body->GetLinearVelocity(), b2Vec2(0, 0));
  // A torque needs no world, only the body.
  room->physicsWorldObject = nullptr;
  Call("physics_apply_torque", withBody, {5});
  room->physicsWorldObject = world;
  EXPECT_EQ(TakeMessage(), "");
  // Box2D only gathers the torque when it is applied and turns it into angular velocity during a
  // step. The world has to be back in place by now for that step to happen.
  Steps(1);
  EXPECT_NE(Body(withBody)->body->GetAngularVelocity(), 0);
  // Deleting an unknown fixture says nothing.
  Call("physics_fixture_delete", withBody, {99});
  EXPECT_EQ(TakeMessage(), "");
}

TEST_F(PhysicsBuiltinsTest, IdsRoundToTheNearestWithHalvesToEven) {
  StartTwo();
  CInstance* self = Instance_Lookup(body_);
  // Fixture 1 made the body and is gone: these are 2 to 5.
  for (int k = 0; k < 4; ++k) Call("physics_fixture_create", self, {});
  // 2.5 goes to the even neighbour 2 and 3.5 to 4, so fixture 3 is touched by neither. Rounding
  // halves upwards would have hit fixture 3 with the first call.
  Call("physics_fixture_set_density", self, {2.5, 7});
  Call("physics_fixture_set_density", self, {3.5, 8});
  Call("physics_fixture_set_density", self, {0.5, 9});  // fixture 0: none
  EXPECT_EQ(PhysicsFixture_Find(2)->definition.density, 7);
  EXPECT_EQ(PhysicsFixture_Find(4)->definition.density, 8);
  EXPECT_EQ(PhysicsFixture_Find(3)->definition.density, 0);
  EXPECT_EQ(TakeMessage(), "The physics fixture does not exist");
  // Booleans are true above 0.5 only; the collision group is kept as 16 bits.
  Call("physics_fixture_set_sensor", self, {5, 0.5});
  EXPECT_FALSE(PhysicsFixture_Find(5)->definition.isSensor);
  Call("physics_fixture_set_sensor", self, {5, 0.51});
  EXPECT_TRUE(PhysicsFixture_Find(5)->definition.isSensor);
  // 65537 is 65536 + 1, and the low 16 bits leave 1.
  Call("physics_fixture_set_collision_group", self, {5, 65537});
  EXPECT_EQ(PhysicsFixture_Find(5)->definition.filter.groupIndex, 1);
  // Negative halves go to the even neighbour too: -2.5 becomes -2, not -3.
  Call("physics_fixture_set_collision_group", self, {5, -2.5});
  EXPECT_EQ(PhysicsFixture_Find(5)->definition.filter.groupIndex, -2);
  // Keys of the body round the same way.
  EXPECT_NEAR(Call("physics_get_density", self, {0.5}), 1, 1e-6);
  // 1.5 rounds to key 2, which the body doesn't have, so the answer is 0. The 0.5 before it found
  // key 0.
  EXPECT_EQ(Call("physics_get_density", self, {1.5}), 0);
  // The two ends of the 32-bit range, a number far outside it and NaN: none may wrap round to the
  // id of a living fixture.
  for (double huge : {2147483647.0, -2147483648.0, 1e300, double(NAN)}) {
    Call("physics_fixture_set_density", self, {huge, 1});
    EXPECT_EQ(TakeMessage(), "The physics fixture does not exist") << huge;
  }
}

TEST_F(PhysicsBuiltinsTest, TargetsNameSelfEveryInstanceIdsAndObjectsWithDescendants) {
  const int32_t parent = AddObject("oParent");
  const int32_t child = AddObject("oChild", parent);
  const int32_t other = AddObject("oOther");
  const int32_t a = Place(parent, 100, 100);
  const int32_t b = Place(child, 200, 100);
  const int32_t c = Place(other, 300, 100);
  ASSERT_TRUE(Start());
  CInstance* self = Instance_Lookup(c);
  const double f = Call("physics_fixture_create", self, {});
  Call("physics_fixture_set_box_shape", self, {f, 4, 4});
  TakeMessage();
  // An object takes its descendants' instances.
  EXPECT_EQ(Call("physics_fixture_bind", self, {f, double(parent)}), 0);
  EXPECT_NE(Body(Instance_Lookup(a)), nullptr);
  EXPECT_NE(Body(Instance_Lookup(b)), nullptr);
  // The calling instance belongs to an unrelated object, so naming the parent leaves it without a
  // body.
  EXPECT_EQ(Body(self), nullptr);
  // -1 is self; a second bind gives the next key.
  EXPECT_EQ(Call("physics_fixture_bind", self, {f, -1}), 0);
  // The id names the same instance as -1 did, so this is its second fixture. Keys count per body,
  // not per fixture or per call.
  EXPECT_EQ(Call("physics_fixture_bind", self, {f, double(c)}), 1);
  // -3 binds every instance; the last bind's key is the result.
  const double last = Call("physics_fixture_bind", self, {f, -3});
  // The first two instances held one fixture each and now get key 1, while self held two and gets
  // key 2. Which of these comes back depends on the instance visited last, so both are accepted.
  EXPECT_TRUE(last == 1 || last == 2) << last;
  EXPECT_EQ(Body(Instance_Lookup(a))->fixtures.size(), 2u);
  EXPECT_EQ(Body(Instance_Lookup(b))->fixtures.size(), 2u);
  EXPECT_EQ(Body(self)->fixtures.size(), 3u);
  // An unknown object and -2 name nothing, silently.
  EXPECT_EQ(Call("physics_fixture_bind", self, {f, 77}), -1);
  EXPECT_EQ(Call("physics_fixture_bind", self, {f, -2}), -1);
  // A target that names no instance gives -1 without a report. A stale instance id, tried further
  // down, gives -1 with one.
  EXPECT_EQ(TakeMessage(), "");
  // Without a self, -1 is taken as an object index.
  EXPECT_EQ(Call("physics_fixture_bind", nullptr, {f, -1}), -1);
  EXPECT_EQ(TakeMessage(), "");
  // A destroyed instance's id is not valid.
  Call("instance_destroy", Instance_Lookup(b), {});
  EXPECT_EQ(Call("physics_fixture_bind", self, {f, double(b)}), -1);
  EXPECT_EQ(TakeMessage(), "  is not valid.");
  // physics_remove_fixture over an object: the last instance's outcome.
  EXPECT_EQ(Call("physics_remove_fixture", self, {double(parent), 1}), 1);
  // Key 1 went with the call before, so the target is found but there is nothing to remove: 0, not
  // the -1 of a target that names nothing.
  EXPECT_EQ(Call("physics_remove_fixture", self, {double(parent), 1}), 0);
  EXPECT_EQ(Call("physics_remove_fixture", self, {77, 0}), -1);
}

TEST_F(PhysicsBuiltinsTest, BindingToEveryInstanceOfAnEmptyRoomGivesMinusOneQuietly) {
  ASSERT_TRUE(Start());
  // The room has no instances, so there is no self to pass; creating and shaping a fixture works
  // without one.
  const double f = Call("physics_fixture_create", nullptr, {});
  Call("physics_fixture_set_box_shape", nullptr, {f, 4, 4});
  EXPECT_EQ(Call("physics_fixture_bind", nullptr, {f, -3}), -1);
  EXPECT_EQ(TakeMessage(), "");
}

TEST_F(PhysicsBuiltinsTest, TheOverlapTestPlacesSelfsShapesAndComparesThem) {
  StartTwo();
  CInstance* self = Instance_Lookup(body_);
  CInstance* plain = Instance_Lookup(plain_);
  // -3 includes self: at its own place it overlaps its own shapes.
  EXPECT_EQ(Call("physics_test_overlap", self, {100, 100, 0, -3}), 1);
  EXPECT_EQ(Call("physics_test_overlap", self, {100, 100, 0, double(self->object_index)}), 1);
  // Far away, or against an instance without a body: no overlap.
  EXPECT_EQ(Call("physics_test_overlap", self, {500, 500, 0, -3}), 0);
  // A target without a body simply doesn't overlap and leaves no message. It is only a calling
  // instance without a body that gets reported.
  EXPECT_EQ(Call("physics_test_overlap", self, {300, 100, 0, double(plain_)}), 0);
  // The angle turns the shape: a box 16 wide turned 45 degrees reaches 11.3 pixels out.
  const double f = Call("physics_fixture_create", plain, {});
  Call("physics_fixture_set_box_shape", plain, {f, 1, 1});
  Call("physics_fixture_bind", plain, {f, -1});
  Steps(1);
  // Read after the step, because a bound body may have moved the instance. The distances below are
  // measured from this place.
  const double px = plain->x;
  // Unturned, the box reaches 8 pixels right of its centre, to px - 2.5. The small box begins at
  // px - 1, which leaves a gap of 1.5 pixels.
  EXPECT_EQ(Call("physics_test_overlap", self, {px - 10.5, plain->y, 0, double(plain_)}), 0);
  // Turned by 45 degrees, a corner points right and reaches 8 * 1.414 = 11.3 pixels, to px + 0.8,
  // well past px - 1.
  EXPECT_EQ(Call("physics_test_overlap", self, {px - 10.5, plain->y, 45, double(plain_)}), 1);
  // A position that is not a number gives no overlap, and the check below confirms that it does so
  // quietly.
  EXPECT_EQ(Call("physics_test_overlap", self, {NAN, 0, 0, -3}), 0);
  EXPECT_EQ(TakeMessage(), "");
}

// Calls the library would assert on (and abort the process in this build) are refused first.
TEST_F(PhysicsBuiltinsTest, CallsTheLibraryWouldAssertOnAreRefused) {
  StartTwo();
  CInstance* self = Instance_Lookup(body_);
  const b2Body* body = Body(self)->body;
  // A copy taken before the bad calls, to compare with after the steps.
  const b2Vec2 where = body->GetPosition();
  // NaN fails every ordered comparison and the infinities pass some of them, so a plain range
  // check would not catch all three.
  for (double bad : {double(NAN), double(INFINITY), -double(INFINITY)}) {
    SetVar(self, "phy_position_x", bad);
    SetVar(self, "phy_rotation", bad);
    SetVar(self, "phy_linear_velocity_y", bad);
    SetVar(self, "phy_angular_velocity", bad);
    SetVar(self, "phy_linear_damping", bad);
    Call("physics_apply_force", self, {100, 100, bad, 0});
    // Here the point of attack is bad and the impulse is sound; the call before has it the other
    // way round. Both feed into the body's velocities.
    Call("physics_apply_impulse", self, {bad, 100, 1, 0});
    Call("physics_apply_local_impulse", self, {0, 0, 0, bad});
    Call("physics_apply_torque", self, {bad});
    Call("physics_apply_angular_impulse", self, {bad});
    Call("physics_mass_properties", self, {1, 0, 0, bad});
    Call("physics_world_gravity", self, {0, bad});
    Call("physics_set_density", self, {0, bad});
    // Negating swaps the two infinities, so both signs reach the density whatever the order of the
    // list.
    Call("physics_set_density", self, {0, -bad});
  }
  SetVar(self, "phy_angular_damping", -1);
  Call("physics_set_density", self, {0, -1});
  // An inertia below mass x distance squared of the centre.
  Call("physics_mass_properties", self, {2, 10, 0, 0.5});
  const double f = Call("physics_fixture_create", self, {});
  Call("physics_fixture_set_circle_shape", self, {f, -3});
  Call("physics_fixture_set_box_shape", self, {f, NAN, 1});
  Call("physics_fixture_set_edge_shape", self, {f, 0, 0, INFINITY, 0});
  Call("physics_fixture_set_linear_damping", self, {f, -0.5});
  // Each of the three shape calls had a bad measure: a negative radius, a NaN width and an
  // infinite end point. A refused call leaves the fixture as it was, here without a shape.
  EXPECT_EQ(PhysicsFixture_Find(int32_t(f))->ShapeKind(), CPhysicsFixture::Shape::None);
  EXPECT_EQ(PhysicsFixture_Find(int32_t(f))->linearDamping, 0);
  // A chain point on top of the last one.
  Call("physics_fixture_set_chain_shape", self, {f, 0});
  Call("physics_fixture_add_point", self, {f, 0, 0});
  Call("physics_fixture_add_point", self, {f, 0.02, 0});
  Call("physics_fixture_add_point", self, {f, 20, 0});
  // 0.02 pixels is 0.002 in world units, too close to the first point for a Box2D chain, so that
  // point is dropped. The first and the last remain, just enough for an open chain to bind.
  EXPECT_EQ(PhysicsFixture_Find(int32_t(f))->PointCount(), 2);
  EXPECT_EQ(Call("physics_fixture_bind", self, {f, double(plain_)}), 0);
  // Several steps are run so that a bad value that had slipped into the body would spread to its
  // position and velocities.
  Steps(5);
  EXPECT_TRUE(MainLoop().running);
  // Only x is compared, and exactly: gravity pulls along y, so y may change, while nothing valid
  // pushed the body sideways.
  EXPECT_EQ(body->GetPosition().x, where.x);
  EXPECT_TRUE(body->GetLinearVelocity().IsValid());
  EXPECT_TRUE(std::isfinite(body->GetAngularVelocity()));
  EXPECT_EQ(body->GetLinearDamping(), 0);
  EXPECT_EQ(body->GetAngularDamping(), 0);
  // The gravity in place before the bad calls, which shows that a vector with one bad component is
  // refused as a whole.
  EXPECT_EQ(World()->World().GetGravity(), b2Vec2(0, 10));
  EXPECT_TRUE(std::isfinite(self->x) && std::isfinite(self->y));
}

}  // namespace physics_builtins_test
