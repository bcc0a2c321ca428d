// The game's utility scripts run in the real game: arrays built and grown in place, tuples handed
// over before the user event, loops over whole objects, the modal pause, finding instances, the
// numeric and geometric scripts, and the console dumps byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/world/instance.h"
#include "game_index.h"
#include "game_vars.h"
#include "tests/game/game_harness.h"
#include "tests/game/game_values.h"

namespace utilities_test {

namespace {

using game_test::Array2D;
using game_test::Builtin;
using game_test::HandlerStandIn;
using game_test::Str;
using game_test::Text;

double Real(const GameValue& v) { return v->real; }

int32_t IdOf(CInstance* instance) { return instance ? instance->id : -4; }

double Number(GameHarness& h, int32_t object) { return Real(Builtin(h, "instance_number", {object})); }

// The console written since a mark (its length before).
std::string ConsoleSince(GameHarness& h, size_t mark) { return h.Console().substr(mark); }

TEST(ArrayUtilitiesTest, ArraysAreBuiltFromTheirArgumentsGrownInPlaceAndTextsJoined) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    EXPECT_TRUE(h.Call(res::array_create)->Is(ValueKind::Undefined));
    const GameValue one = h.Call(res::array_create, {5});
    ASSERT_TRUE(one->Is(ValueKind::Array));
    EXPECT_EQ(Real(Builtin(h, "array_length_1d", {one})), 1);

    // Grown in place: a second reference to the same array sees the appended values in order.
    const GameValue array = h.Call(res::array_create, {1, 2, 3});
    const GameValue alias = array;
    h.Call(res::array_add, {array, 7, 8});
    ASSERT_EQ(Real(Builtin(h, "array_length_1d", {alias})), 5);
    const std::vector<double> grown = {1, 2, 3, 7, 8};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Real(Builtin(h, "array_get", {alias, i})), grown[size_t(i)]) << i;
    // Anything but an array is left alone.
    const GameValue notArray = h.Call(res::array_add, {4, 7});
    EXPECT_FALSE(notArray->Is(ValueKind::Array));

    struct Case {
      std::vector<GameValue> arguments;
      const char* text;
    } cases[] = {{{Str("abc"), 12}, "abc12"}, {{}, ""}, {{0.5, Str("-"), -3}, "0.50--3"}, {{Str("x"), 2.346}, "x2.35"}};
    for (const Case& c : cases) EXPECT_EQ(Text(h.Call(res::string_build, c.arguments)), c.text);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// What the logo's user event 0 saw of its tuple each time it ran.
std::vector<std::pair<int32_t, std::vector<double>>> g_seen;
GameHarness* g_harness = nullptr;

void RecordTuple(CInstance* self, CInstance*) {
  std::vector<double> tuple;
  const GameValue t = g_harness->Var(self, var::tuple);
  if (t->Is(ValueKind::Array))
    for (int i = 0; i < 4; ++i) {
      GameValue element;
      Value whole = *t;
      if (Value_GetArrayElement(&*element, &whole, i)) tuple.push_back(Value_ToReal(&*element));
    }
  g_seen.emplace_back(self->id, tuple);
}

TEST(TupleTest, TheValuesReachTheTargetsTupleBeforeItsUserEventRunsInEveryInstanceNamed) {
  GameHarness game;
  g_harness = &game;
  const int code = game.Run([](GameHarness& h) {
    HandlerStandIn standIn("rwl_Object_obj_logo_Other_10", &RecordTuple);
    ASSERT_TRUE(standIn.Found());
    const std::vector<CInstance*> logos = h.Instances(res::obj_logo);
    ASSERT_EQ(logos.size(), 1u);
    const int32_t logo = IdOf(logos[0]);

    h.Call(res::tuple_new, {logo, 0, 1, 2, 3, 4});
    h.Call(res::tuple_new, {logo, 0, 7, 8});
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0], (std::pair<int32_t, std::vector<double>>{logo, {1, 2, 3, 4}}));
    // The second call writes elements 0 and 1 only; 2 and 3 keep the first call's values.
    EXPECT_EQ(g_seen[1], (std::pair<int32_t, std::vector<double>>{logo, {7, 8, 3, 4}}));

    // An object index: every instance gets the values and runs the event.
    CInstance* second = h.Create(res::obj_logo, 10, 10);
    ASSERT_NE(second, nullptr);
    g_seen.clear();
    h.Call(res::tuple_new, {res::obj_logo, 0, 5});
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].second[0], 5);
    EXPECT_EQ(g_seen[1].second[0], 5);
    EXPECT_NE(g_seen[0].first, g_seen[1].first);

    // A target that does not exist: nothing written, no event.
    g_seen.clear();
    h.Call(res::tuple_new, {-4, 0, 9});
    h.Call(res::tuple_new, {999999, 0, 9});
    EXPECT_TRUE(g_seen.empty());

    // event_user_object runs the event in every instance named, and in none for noone.
    h.Call(res::event_user_object, {res::obj_logo, 0});
    EXPECT_EQ(g_seen.size(), 2u);
    h.Call(res::event_user_object, {-4, 0});
    EXPECT_EQ(g_seen.size(), 2u);
  });
  g_harness = nullptr;
  EXPECT_EQ(code, 0) << game.Console();
}

// The (index, instance) pairs a script was called with by foreach, and what the caller was.
std::vector<std::pair<double, double>> g_calls;
CInstance* g_callSelf = nullptr;

Value& RecordCall(CInstance* self, CInstance*, Value& result, int argc, Value** args) {
  g_calls.emplace_back(argc > 0 ? Value_ToReal(args[0]) : -100, argc > 1 ? Value_ToReal(args[1]) : -100);
  g_callSelf = self;
  return result;
}

TEST(InstanceLoopTest, ForeachCallsTheScriptPerInstanceAsTheCallerAndCountsAgainBeforeEveryPass) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    std::vector<int32_t> walls;
    for (int i = 0; i < 3; ++i) walls.push_back(IdOf(h.Create(res::obj_wall, 44.0 * i, 0)));
    CInstance* caller = h.Instances(res::obj_logo).at(0);
    {
      HandlerStandIn standIn("rwl_Script_show_debug_path", &RecordCall);
      ASSERT_TRUE(standIn.Found());
      h.Call(res::foreach, {res::obj_wall, res::show_debug_path}, caller);
      const std::vector<std::pair<double, double>> expected = {{0, walls[0]}, {1, walls[1]}, {2, walls[2]}};
      EXPECT_EQ(g_calls, expected);
      EXPECT_EQ(g_callSelf, caller);
      // No instances: nothing is called.
      g_calls.clear();
      h.Call(res::foreach, {res::obj_closed_area, res::show_debug_path});
      EXPECT_TRUE(g_calls.empty());
    }

    // A callback that destroys instances of the object shortens the loop: destroy_objects(i,
    // instance) removes the instance; pass 1 then finds the third wall, and no pass 2 runs.
    h.Call(res::foreach, {res::obj_wall, res::destroy_objects});
    EXPECT_EQ(Number(h, res::obj_wall), 1);
    EXPECT_TRUE(Builtin(h, "instance_exists", {walls[1]})->real > 0.5);

    // A script index that names no script: the message, and nothing runs.
    testing::internal::CaptureStdout();
    h.Call(res::foreach, {res::obj_wall, -1});
    const std::string shown = testing::internal::GetCapturedStdout();
    EXPECT_NE(shown.find("[foreach] Error. Scrript does not exists. Type: obj_wall\n"), std::string::npos) << shown;
    EXPECT_EQ(Number(h, res::obj_wall), 1);

    // destroy_objects takes any number of targets; noone and objects without instances do nothing.
    h.Create(res::obj_closed_area, 0, 88);
    h.Call(res::destroy_objects, {-4, res::obj_wall, res::obj_closed_area, res::obj_door});
    EXPECT_EQ(Number(h, res::obj_wall), 0);
    EXPECT_EQ(Number(h, res::obj_closed_area), 0);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(InstanceLoopTest, TheModalPauseDeactivatesTheWorldLogsItsLabelOnlyInDebugModeAndReactivatesTheListed) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    CInstance* caller = h.Instances(res::obj_logo).at(0);
    h.Create(res::obj_wall, 0, 0);
    h.Create(res::obj_closed_area, 44, 0);
    struct Case {
      double debug;
      std::vector<GameValue> arguments;
      const char* logged;
    } cases[] = {
        {1, {0}, ""},                                             // the flag alone logs nothing
        {0.7, {0, Str("deact 1")}, ""},                           // 0.7 truncates to 0
        {1, {0, Str("deact 2")}, "[instance_deactivate_all] deact 2\n"},
        {2, {1, 3}, "[instance_deactivate_all] 3\n"},
    };
    for (const Case& c : cases) {
      h.SetGlobal(var::debug, c.debug);
      const size_t mark = h.Console().size();
      h.Call(res::instance_deactivate_all_ext, c.arguments, caller);
      EXPECT_EQ(ConsoleSince(h, mark), c.logged) << c.debug;
      EXPECT_EQ(Number(h, res::obj_wall), 0);
      // The caller stays active when the flag is true.
      EXPECT_EQ(Number(h, res::obj_logo), Real(c.arguments[0]) > 0.5 ? 1 : 0);
      h.Call(res::instance_activate_object_list, {res::obj_wall, -4, res::obj_logo});
      EXPECT_EQ(Number(h, res::obj_wall), 1);
      EXPECT_EQ(Number(h, res::obj_closed_area), 0);
      EXPECT_EQ(Number(h, res::obj_logo), 1);
      h.Call(res::instance_activate_object_list, {res::obj_closed_area});
      EXPECT_EQ(Number(h, res::obj_closed_area), 1);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(InstanceSearchTest, NearestAliveMeasuresFromItsPointSkipsTheDeadAndTheFarAndKeepsTheFirstOnTies) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    CInstance* caller = h.Instances(res::obj_logo).at(0);  // far from the point measured from
    struct Wall {
      double x, y, hp;
    };
    const Wall walls[] = {{100, 0, 0}, {0, 30, 5}, {30, 0, 5}, {0, 20, -1}, {10000, 0, 5}};
    std::vector<int32_t> ids;
    for (const Wall& w : walls) {
      CInstance* made = h.Create(res::obj_wall, w.x, w.y);
      h.SetVar(made, var::hp, w.hp);
      ids.push_back(IdOf(made));
    }
    // From (0, 0): the walls at 20 (dead) and 100 (hp 0) are skipped; 30 twice, the first wins.
    EXPECT_EQ(Real(h.Call(res::instance_nearest_alive, {0, 0, res::obj_wall}, caller)), ids[1]);
    // From (10000, 0) the wall there is at distance 0.
    EXPECT_EQ(Real(h.Call(res::instance_nearest_alive, {10000, 0, res::obj_wall}, caller)), ids[4]);
    // From far away every living wall is 10000 or more pixels off.
    EXPECT_EQ(Real(h.Call(res::instance_nearest_alive, {-20000, 0, res::obj_wall}, caller)), -4);
    for (int32_t id : {ids[1], ids[2], ids[4]}) h.SetVar(Instance_Lookup(id), var::hp, 0);
    EXPECT_EQ(Real(h.Call(res::instance_nearest_alive, {0, 0, res::obj_wall}, caller)), -4);
    EXPECT_EQ(Real(h.Call(res::instance_nearest_alive, {0, 0, res::obj_closed_area}, caller)), -4);

    // Positions among the instances of their own object.
    EXPECT_EQ(Real(h.Call(res::instance_find_index_local, {IdOf(caller)})), 0);
    EXPECT_EQ(Real(h.Call(res::instance_find_index_local, {ids[3]})), 3);
    Builtin(h, "instance_destroy", {}, Instance_Lookup(ids[0]));
    EXPECT_EQ(Real(h.Call(res::instance_find_index_local, {ids[3]})), 2);
    EXPECT_EQ(Real(h.Call(res::instance_find_index_local, {ids[0]})), -1);
    EXPECT_EQ(Real(h.Call(res::instance_find_index_local, {-4})), -1);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(InstanceSearchTest, FindNearestInstanceTakesTheNearestOverItsObjectsAndTheEarlierObjectOnTies) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    EXPECT_EQ(Real(h.Call(res::find_nearest_instance, {0, 0, res::obj_wall, res::obj_closed_area})), -4);
    EXPECT_EQ(Real(h.Call(res::find_nearest_instance, {0, 0})), -4);
    const int32_t wall = IdOf(h.Create(res::obj_wall, 300, 400));
    const int32_t area = IdOf(h.Create(res::obj_closed_area, 500, 0));
    const int32_t nearWall = IdOf(h.Create(res::obj_wall, 0, 600));
    EXPECT_EQ(Real(h.Call(res::find_nearest_instance, {0, 0, res::obj_wall, res::obj_closed_area})), wall);
    EXPECT_EQ(Real(h.Call(res::find_nearest_instance, {0, 0, res::obj_closed_area, res::obj_wall})), area);
    EXPECT_EQ(Real(h.Call(res::find_nearest_instance, {0, 590, res::obj_closed_area, res::obj_wall})), nearWall);
    EXPECT_EQ(Real(h.Call(res::find_nearest_instance, {0, 0, res::obj_door, res::obj_closed_area})), area);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(GeometryTest, TheNumericScriptsGiveThePartsAnswers) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    const double inf = INFINITY;
    struct Case {
      int script;
      std::vector<GameValue> arguments;
      double expected;
    } cases[] = {
        {res::convert_range, {50, 200, 25}, 100},
        {res::convert_range, {0, 200, 25}, inf},
        {res::is_one_of, {3, 1, 2, 3}, 1},
        {res::is_one_of, {4, 1, 2, 3}, 0},
        {res::is_one_of, {4}, 0},
        {res::is_one_of, {1, 0.99999999999}, 1},
        {res::is_one_of, {1, Str("1")}, 0},
        {res::angle_lerp, {350, 10, 0.5}, 360},
        {res::angle_lerp, {10, 350, 0.5}, 0},
        {res::angle_lerp, {0, 180, 1}, -180},
        {res::angle_lerp, {0, Str("x"), 1}, 0},
        {res::angle_lerp_limit, {0, 90, 1, 15}, 15},
        {res::angle_lerp_limit, {0, 90, 0.1, 15}, 9},
        {res::angle_lerp_limit, {0, 90, 1, -15}, 15},
        {res::angle_lerp_limit, {0, 270, 1, 15}, -15},
        {res::lines_intersect, {0, 0, 2, 0, 1, -1, 1, 1, 1}, 0.5},
        {res::lines_intersect, {0, 0, 2, 0, 3, -1, 3, 1, 1}, 0},
        {res::lines_intersect, {0, 0, 2, 0, 3, -1, 3, 1, 0}, 1.5},
        {res::lines_intersect, {0, 0, 2, 0, 0, 1, 2, 1, 0}, 0},
        {res::lines_intersect, {0, 0, 2, 0, 2, -1, 2, 1, 1}, 1},
        {res::in360, {725}, 5},
        {res::in360, {-90}, 270},
        {res::in360, {360}, 0},
        {res::in360, {-720}, 0},
        {res::in360, {1e300}, std::fmod(1e300, 360.0)},
    };
    for (const Case& c : cases) {
      const GameValue got = h.Call(c.script, c.arguments);
      EXPECT_DOUBLE_EQ(Real(got), c.expected) << "script " << c.script << " case " << (&c - cases);
    }
    // An infinite angle ends, not a number.
    EXPECT_TRUE(std::isnan(Real(h.Call(res::in360, {inf}))));

    // Rectangles: the first row holding the point; edges inclusive; a reversed row holds nothing.
    const GameValue areas = Array2D({{100, 100, 50, 50}, {0, 0, 10, 10}, {5, 5, 20, 20}});
    struct Hit {
      double x, y, row;
    } hits[] = {{10, 10, 1}, {0, 0, 1}, {15, 15, 2}, {75, 75, -1}, {21, 5, -1}};
    for (const Hit& t : hits) EXPECT_EQ(Real(h.Call(res::area_is_contains, {areas, t.x, t.y})), t.row) << t.x << "," << t.y;
    EXPECT_EQ(Real(h.Call(res::area_is_contains, {GameValue(), 0, 0})), -1);
    EXPECT_EQ(Real(h.Call(res::area_is_contains, {7, 0, 0})), -1);

    // The distance from the calling instance's own position.
    CInstance* at = h.Create(res::obj_wall, 3, 4);
    EXPECT_DOUBLE_EQ(Real(h.Call(res::dist_to_point, {0, 0}, at)), 5);
    EXPECT_DOUBLE_EQ(Real(h.Call(res::dist_to_point, {3, 4}, at)), 0);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(ConsoleDumpTest, ArraysGridsAndPathsPrintTheirSymbolsLineByLine) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    size_t mark = h.Console().size();
    h.Call(res::array_print, {Array2D({{0, -1, 2}, {10, 35, -7}})});
    EXPECT_EQ(ConsoleSince(h, mark), ".X2\naz-7\n");
    mark = h.Console().size();
    h.Call(res::array_print, {Array2D({{-2, -3, -4, -5, -6, 9, 0.5, 36, 1e-11}})});
    EXPECT_EQ(ConsoleSince(h, mark), "W#D@*90.50{.\n");

    mark = h.Console().size();
    h.Call(res::array_print_1d, {h.Call(res::array_create, {1, 2, 3})});
    h.Call(res::array_print_1d, {h.Call(res::array_create, {0.25})});
    h.Call(res::array_print_1d, {GameValue()});
    EXPECT_EQ(ConsoleSince(h, mark), "{ 1,2,3 }\n{ 0.25 }\n{  }\n");

    const GameValue grid = Builtin(h, "ds_grid_create", {3, 2});
    Builtin(h, "ds_grid_set", {grid, 1, 0, 5});
    Builtin(h, "ds_grid_set", {grid, 2, 0, 12});
    Builtin(h, "ds_grid_set", {grid, 0, 1, -1});
    mark = h.Console().size();
    h.Call(res::ds_grid_print, {grid});
    EXPECT_EQ(ConsoleSince(h, mark), ".5c\n-1..\n");

    const GameValue path = Builtin(h, "path_add");
    mark = h.Console().size();
    h.Call(res::show_debug_path, {path});
    Builtin(h, "path_add_point", {path, 10, 20.5, 100});
    Builtin(h, "path_add_point", {path, -3, 0, 100});
    h.Call(res::show_debug_path, {path});
    EXPECT_EQ(ConsoleSince(h, mark), "Path length: 0\nPath length: 2\n  Point 0: 10, 20.50\n  Point 1: -3, 0\n");
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace utilities_test
