// The potential field: the controller's layers as the map starts, the dynamic layer each mover
// rebuilds, the wave against a queue written here from its rules, the route ridge, the sums and
// the choice of the next cell, the corner shift and the small helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "tests/game/grid_test_support.h"

namespace potential_field_test {

namespace {

using namespace grid_test;

constexpr int kW = 35, kH = 23;
using Layer = std::vector<std::vector<double>>;  // [row][column]

Layer Read(GameHarness& h, const GameValue& grid) {
  Layer layer(kH, std::vector<double>(kW, 0));
  h.OnGameThread([&] {
    for (int r = 0; r < kH; ++r)
      for (int c = 0; c < kW; ++c) layer[size_t(r)][size_t(c)] = Real(BuiltinHere("ds_grid_get", {grid, c, r}));
  });
  return layer;
}

Layer Zero() { return Layer(kH, std::vector<double>(kW, 0)); }

// The wave as its rules say: a first-in first-out queue of (column, row, value); a cell takes the
// first entry that finds it still 0 and free in the planning grid.
Layer ReferenceWave(const Layer& blocking, const std::set<std::pair<int, int>>& planned, int sc, int sr, double start) {
  Layer wave = Zero();
  struct Entry {
    int c, r;
    double w;
  };
  std::deque<Entry> queue{{sc, sr, start + 1}};
  const int order[8][2] = {{0, -1}, {-1, 0}, {1, 0}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  auto inside = [](int c, int r) { return c >= 0 && r >= 0 && c < kW && r < kH; };
  while (!queue.empty()) {
    const Entry e = queue.front();
    queue.pop_front();
    const double v = e.w - 2;
    if (!inside(e.c, e.r) || std::fabs(wave[size_t(e.r)][size_t(e.c)]) > 1e-10 || planned.count({e.c, e.r})) continue;
    wave[size_t(e.r)][size_t(e.c)] = v;
    for (int k = 0; k < 8; ++k) {
      const int c = e.c + order[k][0], r = e.r + order[k][1];
      if (inside(c, r) && std::fabs(wave[size_t(r)][size_t(c)]) <= 1e-10 && blocking[size_t(r)][size_t(c)] == 0)
        queue.push_back({c, r, k < 4 ? v : v - 0.5});
    }
  }
  return wave;
}

TEST(PotentialFieldTest, TheControllersLayersAndTheDynamicRefresh) {
  GameHarness game;
  game.Run([](GameHarness& h) {
    // Maps of three heights: the diagonal of the layers, rounded down.
    ASSERT_TRUE(h.GotoRoom(res::r_map_repair));
    CInstance* controller = h.Instances(res::obj_movement_controller).at(0);
    EXPECT_EQ(Real(h.Var(controller, var::max_dist)), 41);
    EXPECT_EQ(Real(h.Var(controller, var::map_debug_state)), 0);
    ASSERT_TRUE(h.GotoRoom(res::r_map_base));
    controller = h.Instances(res::obj_movement_controller).at(0);
    EXPECT_EQ(Real(h.Var(controller, var::max_dist)), 40);
    // The base with its colliders taken away, and a controller made anew over it.
    for (CInstance* collider : h.Instances(res::abs_collider)) Builtin(h, "instance_destroy", {}, collider);
    Builtin(h, "instance_destroy", {}, controller);
    controller = h.Create(res::obj_movement_controller, 0, 0);
    ASSERT_NE(controller, nullptr);
    double sum = 0;
    for (const auto& row : Read(h, h.Var(controller, var::pp_grid_static)))
      for (double cell : row) sum += std::fabs(cell);
    EXPECT_EQ(sum, 0) << "a map without colliders";
    ASSERT_TRUE(h.GotoRoom(res::r_map_hospital_hall));
    EXPECT_EQ(Real(h.Var(h.Instances(res::obj_movement_controller).at(0), var::max_dist)), 42);

    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    controller = h.Instances(res::obj_movement_controller).at(0);
    EXPECT_EQ(Real(h.Var(controller, var::max_dist)), 40);
    // The walls' 49 cells and the 18 more under the containers (one to four cells, by where each
    // stands), the workbench, the terminal and the medical tables, and neither the door nor the
    // window.
    const Layer stat = Read(h, h.Var(controller, var::pp_grid_static));
    int blocked = 0, other = 0;
    for (const auto& row : stat)
      for (double cell : row) {
        if (cell == -100) ++blocked;
        else if (cell != 0) ++other;
      }
    EXPECT_EQ(blocked, 67);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(stat[14][12], 0) << "the door";
    EXPECT_EQ(stat[17][12], 0) << "the window";
    EXPECT_EQ(stat[16][12], -100) << "the wall above the window";

    // A box past the room's right edge marks only the layers' cells; an instance id is one box.
    const GameValue g = Builtin(h, "ds_grid_create", {kW, kH});
    CInstance* edge = h.Create(res::obj_wall, 1232, 700);
    Scale(h, edge, 3, 3);
    h.Call(res::pp_static_set_value, {g, double(edge->id), -100}, controller);
    Layer expected = Zero();
    for (int r : {21, 22})
      for (int c : {34}) expected[size_t(r)][size_t(c)] = -100;
    EXPECT_EQ(Read(h, g), expected);
    EXPECT_EQ(Real(h.Var(controller, var::value)), -100);

    // The dynamic layer seen by one mover: the others' cells (a walking one's cell_x, cell_y), two
    // on one cell giving -200, the explodables' boxes and, for survivors only, the windows.
    CInstance* me = h.Create(res::obj_soldier, 1000, 200);
    CInstance* standing = h.Create(res::obj_zombie, 1100, 300);    // layer cell (31, 12)
    CInstance* walking = h.Create(res::obj_zombie, 900, 300);      // at (26, 12), entering (27, 12)
    CInstance* twin = h.Create(res::obj_zombie, 1100, 290);
    h.SetVar(walking, var::can_move, 1);
    h.SetVar(walking, var::cell_x, 946);
    h.SetVar(walking, var::cell_y, 300);
    CInstance* barrel = h.Create(res::abs_explodable, 1210, 650);   // box 1192..1228 x 633..667
    const GameValue dynamic = h.Var(controller, var::pp_grid_dynamic);
    auto refresh = [&](CInstance* who) {
      h.Call(res::pp_dynamic_refresh, {dynamic, res::abs_mover, -1, double(who->id)}, who);
      return Read(h, dynamic);
    };
    Layer seen = refresh(me);
    EXPECT_EQ(seen[12][31], -200);
    EXPECT_EQ(seen[12][26], 0);
    EXPECT_EQ(seen[12][27], -100);
    EXPECT_EQ(seen[10][28], 0) << "not itself";
    EXPECT_EQ(seen[20][33], -100) << "the barrel";
    EXPECT_EQ(seen[21][33], -100);
    EXPECT_EQ(seen[17][12], -100) << "a survivor sees the window";
    // The scripts leave their grid (and the last excluded instance) in the caller's variables.
    EXPECT_EQ(Real(h.Var(me, var::grid)), Real(dynamic));
    EXPECT_EQ(Real(h.Var(me, var::ignore)), -1);
    seen = refresh(standing);
    EXPECT_EQ(seen[12][31], -100) << "its twin only";
    EXPECT_EQ(seen[10][28], -100) << "the survivor";
    EXPECT_EQ(seen[17][12], 0) << "zombies do not see the window";
    EXPECT_EQ(seen[20][33], -100);
    ASSERT_TRUE(twin && barrel);
  });
}

TEST(PotentialFieldTest, TheWaveAndTheRouteRidge) {
  GameHarness game;
  game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    CInstance* controller = h.Instances(res::obj_movement_controller).at(0);
    const GameValue stat = h.Var(controller, var::pp_grid_static);
    const Layer blocking = Read(h, stat);
    const GameValue wave = Builtin(h, "ds_grid_create", {kW, kH});
    const GameValue planning = Builtin(h, "mp_grid_create", {-264, -264, kW, kH, 44, 44});
    struct Case {
      const char* what;
      double x, y, start;
      std::set<std::pair<int, int>> planned;
    };
    // Start 5 reaches exactly 0 two straight steps out: such a cell counts as unvisited and a
    // later entry writes it.
    const Case cases[] = {
        {"the open east", 1000, 300, 100, {}},
        {"inside the squad's room", 418, 418, 100, {{16, 15}, {16, 16}}},
        {"a source blocked in the planning grid", 418, 418, 100, {{15, 15}}},
        {"exact zeros", 1000, 300, 5, {}},
        {"a source outside the layers", 3000, 300, 100, {}},
    };
    for (const Case& c : cases) {
      Builtin(h, "mp_grid_clear_all", {planning});
      for (const auto& [pc, pr] : c.planned) Builtin(h, "mp_grid_add_cell", {planning, pc, pr});
      const size_t mark = h.Console().size();
      h.Call(res::pp_create_wave, {wave, stat, c.x, c.y, c.start, planning}, controller);
      const int sc = int(std::trunc((c.x + 264) / 44)), sr = int(std::trunc((c.y + 264) / 44));
      EXPECT_EQ(Read(h, wave), ReferenceWave(blocking, c.planned, sc, sr, c.start)) << c.what;
      EXPECT_EQ(ConsoleSince(h, mark), "") << c.what;
    }
    // A wave asked again of unchanged cells is not run again, and whatever changed since (the
    // layer itself, a planning cell, a blocking cell, the source) makes it run: each answer is the
    // reference's for the cells as they are then.
    {
      Builtin(h, "mp_grid_clear_all", {planning});
      const auto wave418 = [&] { h.Call(res::pp_create_wave, {wave, stat, 418, 418, 100, planning}, controller); };
      wave418();
      const Layer first = Read(h, wave);
      EXPECT_EQ(first, ReferenceWave(blocking, {}, 15, 15, 100));
      ASSERT_NE(first[15][17], 0) << "the blocking cell changed below is free and reached";
      wave418();
      EXPECT_EQ(Read(h, wave), first) << "asked again";
      Builtin(h, "ds_grid_set", {wave, 3, 3, 42});
      wave418();
      EXPECT_EQ(Read(h, wave), first) << "the layer written over";
      Builtin(h, "mp_grid_add_cell", {planning, 16, 15});
      wave418();
      EXPECT_EQ(Read(h, wave), ReferenceWave(blocking, {{16, 15}}, 15, 15, 100)) << "a planning cell taken";
      Builtin(h, "mp_grid_clear_cell", {planning, 16, 15});
      const double kept = Real(Builtin(h, "ds_grid_get", {stat, 17, 15}));
      Builtin(h, "ds_grid_set", {stat, 17, 15, -100});
      wave418();
      EXPECT_EQ(Read(h, wave), ReferenceWave(Read(h, stat), {}, 15, 15, 100)) << "a blocking cell set";
      Builtin(h, "ds_grid_set", {stat, 17, 15, kept});
      wave418();
      EXPECT_EQ(Read(h, wave), first) << "the blocking cell back";
      h.Call(res::pp_create_wave, {wave, stat, 462, 418, 100, planning}, controller);
      EXPECT_EQ(Read(h, wave), ReferenceWave(blocking, {}, 16, 15, 100)) << "another source";
    }
    // The first steps of the movers' wave: 99 at the source, 97 straight, 96.5 diagonal.
    h.Call(res::pp_create_wave, {wave, stat, 1000, 300, 100, planning}, controller);
    const Layer w = Read(h, wave);
    EXPECT_EQ(w[12][28], 99);
    EXPECT_EQ(w[12][29], 97);
    EXPECT_EQ(w[13][29], 96.5);

    // One point: 7 on it (8 lowered by 1) and straight around it, 6 diagonal, 5 two straight
    // away, 4 elsewhere up to 2.5 cells, nothing further.
    const GameValue ridge = Builtin(h, "ds_grid_create", {kW, kH});
    const GameValue path = Builtin(h, "path_add");
    Builtin(h, "path_add_point", {path, 1000, 300, 100});
    h.Call(res::pp_add_from_path, {ridge, path}, controller);
    const Layer one = Read(h, ridge);
    for (int dr = -3; dr <= 3; ++dr)
      for (int dc = -3; dc <= 3; ++dc) {
        const double d2 = dr * dr + dc * dc;
        const double expected = d2 == 0 ? 7 : d2 == 1 ? 7 : d2 == 2 ? 6 : d2 == 4 ? 5 : d2 <= 6.25 ? 4 : 0;
        EXPECT_EQ(one[size_t(12 + dr)][size_t(28 + dc)], expected) << dc << ", " << dr;
      }
    // Along a route the values rise toward its end: point i's cell holds 2 i + 8, the first 7.
    Builtin(h, "ds_grid_clear", {ridge, 0});
    Builtin(h, "path_clear_points", {path});
    for (int i = 0; i < 5; ++i) Builtin(h, "path_add_point", {path, 1000 + 44 * i, 300, 100});
    h.Call(res::pp_add_from_path, {ridge, path}, controller);
    const Layer route = Read(h, ridge);
    EXPECT_EQ(route[12][28], 7);
    for (int i = 1; i < 5; ++i) EXPECT_EQ(route[12][size_t(28 + i)], 2 * i + 8) << i;
    EXPECT_EQ(route[13][32], 15) << "beside the last point: 2 * 4 + 7";
    // Points given as layer cells.
    Builtin(h, "ds_grid_clear", {ridge, 0});
    Builtin(h, "path_clear_points", {path});
    Builtin(h, "path_add_point", {path, 20, 5, 100});
    h.Call(res::pp_add_from_path, {ridge, path, 1}, controller);
    const Layer given = Read(h, ridge);
    EXPECT_EQ(given[5][20], 8) << "its cell";
    EXPECT_EQ(given[6][6], -1) << "the lowering takes the point as pixels";
  });
}

TEST(PotentialFieldTest, SumsAndTheChoiceOfTheNextCell) {
  GameHarness game;
  game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    CInstance* controller = h.Instances(res::obj_movement_controller).at(0);
    const GameValue stat = h.Var(controller, var::pp_grid_static), dynamic = h.Var(controller, var::pp_grid_dynamic);
    CInstance* survivor = h.Create(res::obj_soldier, 990, 462);  // room cell (22, 10), layer (28, 16)
    CInstance* zombie = h.Create(res::obj_zombie, 990, 462);
    auto set = [&](const GameValue& grid, int c, int r, double v) { Builtin(h, "ds_grid_set", {grid, c, r, v}); };

    // A sum over the layers switched on (a flag is on from 1 when cut to a whole number).
    const GameValue pole = h.Var(survivor, var::pole), optimal = h.Var(survivor, var::optimal);
    set(stat, 28, 16, 0);
    set(dynamic, 28, 16, -200);
    set(optimal, 28, 16, 30);
    set(pole, 28, 16, 90.5);
    struct Sum {
      double flags[4];
      double sum;
    };
    const Sum sums[] = {{{1, 1, 1, 1}, -79.5}, {{0, 1, 0, 0}, -200}, {{0, 0, 1.9, 1}, 120.5}, {{0.9, 0.9, 0.9, 0.9}, 0}};
    for (const Sum& s : sums)
      EXPECT_EQ(Real(h.Call(res::pp_get_point_potencial,
                            {28, 16, 0, 0, 40, s.flags[0], s.flags[1], s.flags[2], s.flags[3], double(survivor->id)})),
                s.sum);
    set(optimal, 28, 16, -100);
    EXPECT_EQ(Real(h.Call(res::pp_get_point_potencial, {28, 16, 0, 0, 40, 1, 1, 1, 1, double(survivor->id)})), -100);
    EXPECT_EQ(Real(h.Call(res::pp_get_point_potencial, {28, 16, 0, 0, 40, 1, 1, 0, 1, double(survivor->id)})), -109.5);
    EXPECT_EQ(Real(h.Call(res::pp_get_point_potencial, {28, 16, 0, 0, 40, 1, 1, 1, 1, -4})), -100) << "no unit";
    // Outside the layers: blocked, without a line.
    const size_t mark = h.Console().size();
    for (const auto& [c, r] : std::vector<std::pair<int, int>>{{35, 5}, {5, 23}, {-1, 5}})
      EXPECT_EQ(Real(h.Call(res::pp_get_point_potencial, {c, r, 0, 0, 40, 0, 0, 0, 1, double(survivor->id)})), -100);
    EXPECT_EQ(ConsoleSince(h, mark), "");

    // The next cell: the best neighbour while it beats the own cell less the margin (2 for
    // survivors), ties to the neighbour nearest the target; never a blocked neighbour.
    struct Choice {
      const char* what;
      double own;
      std::vector<double> around;  // indices 0-3 and 5-8
      CInstance* unit;
      double tx, ty;
      std::vector<double> step;
    };
    const Choice choices[] = {
        {"the best", 50, {40, 41, 42, 43, 60, 45, 46, 47}, zombie, 0, 0, {1, 0}},
        {"a zombie needs more than its own cell", 50, {40, 41, 42, 43, 50, 45, 46, 47}, zombie, 0, 0, {0, 0}},
        {"a survivor steps down less than 2", 50, {40, 41, 42, 43, 48.5, 45, 46, 47}, survivor, 0, 0, {1, 0}},
        {"but not by 2", 50, {40, 41, 42, 43, 48, 45, 46, 47}, survivor, 0, 0, {0, 0}},
        {"a tie goes to the target's side", 50, {40, 41, 42, 43, 60, 45, 60, 47}, zombie, 30, 10, {1, 0}},
        {"a tie toward a target below", 50, {40, 41, 42, 43, 60, 45, 60, 47}, zombie, 27, 22, {0, 1}},
        {"an equal distance keeps the earlier", 0, {60, 41, 60, 43, 0, 45, 46, 47}, zombie, 28, 0, {-1, -1}},
        {"blocked all round: a survivor stays", -100, {-100, -100, -100, -100, -100, -100, -100, -100}, survivor, 30, 10, {0, 0}},
        {"out of a blocked cell to its one open neighbour", -100, {-100, -100, -100, -100, -100, -100, -101, -100}, survivor, 30, 10, {0, 1}},
    };
    for (const Choice& c : choices) {
      for (int i = 0, k = 0; i < 9; ++i) {
        const int dc = i % 3 - 1, dr = i / 3 - 1;
        const double v = i == 4 ? c.own : c.around[size_t(k++)];
        const GameValue unitPole = h.Var(c.unit, var::pole);
        for (const GameValue& g : {stat, dynamic}) set(g, 28 + dc, 16 + dr, 0);
        set(unitPole, 28 + dc, 16 + dr, v);
      }
      const GameValue step = h.Call(res::pp_get_next_position,
                                    {22, 10, c.tx - 6, c.ty - 6, 40, 1, 1, 0, 1, double(c.unit->id)}, c.unit);
      EXPECT_EQ(Reals(step), c.step) << c.what;
    }
    // The tied candidates stay listed; a choice that makes no step keeps the earlier list.
    const GameValue nearest = h.Var(zombie, var::nearest_cells);
    EXPECT_EQ(Real(Builtin(h, "ds_list_size", {nearest})), 2);
    EXPECT_EQ(Real(Builtin(h, "ds_list_find_value", {nearest, 1})), 2);
  });
}

TEST(PotentialFieldTest, CornerShiftsAndTheSmallHelpers) {
  GameHarness game;
  game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    CInstance* controller = h.Instances(res::obj_movement_controller).at(0);
    // The neighbour index and its error line.
    struct Delta {
      double index;
      std::vector<double> step;
      bool error;
    };
    const Delta deltas[] = {{0, {-1, -1}, false}, {4, {0, 0}, false}, {5, {1, 0}, false}, {8, {1, 1}, false},
                            {2.7, {1, -1}, false}, {9, {0, 0}, true}, {-1, {0, 0}, true}};
    for (const Delta& d : deltas) {
      const size_t mark = h.Console().size();
      EXPECT_EQ(Reals(h.Call(res::pp_get_cell_delta_by_index, {d.index}, controller)), d.step) << d.index;
      const std::string line = ConsoleSince(h, mark);
      EXPECT_EQ(line, d.error ? "[Error, pp_get_cell_delta_by_index()] Incorrect cell index: " + std::string(d.index == 9 ? "9" : "-1") + "\n" : "")
          << d.index;
    }

    // A mover at (990, 462) beside walls: one cell straight away stops it, a diagonal one
    // shifts it along the free side.
    struct Corner {
      const char* what;
      std::vector<std::pair<double, double>> walls;  // cell offsets
      std::vector<std::pair<int, int>> blockedLayer;  // layer cells marked -100 in the static layer
      std::vector<double> shift;
    };
    const Corner corners[] = {
        {"nothing near", {}, {}, {0, 0}},
        {"straight ahead", {{1, 0}, {1, -1}}, {}, {0, 0}},
        {"up-right: up", {{1, -1}}, {}, {0, -1}},
        {"up-right, up blocked: right", {{1, -1}}, {{28, 15}}, {1, 0}},
        {"down-left: down", {{-1, 1}}, {}, {0, 1}},
        {"down-left, down blocked: left", {{-1, 1}}, {{28, 17}}, {-1, 0}},
        {"down-left, both blocked", {{-1, 1}}, {{28, 17}, {27, 16}}, {0, 0}},
    };
    const GameValue stat = h.Var(controller, var::pp_grid_static);
    for (const Corner& c : corners) {
      std::vector<CInstance*> made;
      for (const auto& [dc, dr] : c.walls) made.push_back(h.Create(res::obj_wall, 968 + 44 * dc, 440 + 44 * dr));
      for (const auto& [lc, lr] : c.blockedLayer) Builtin(h, "ds_grid_set", {stat, lc, lr, -100});
      EXPECT_EQ(Reals(h.Call(res::pp_align_is_possible, {990, 462, res::obj_wall}, controller)), c.shift) << c.what;
      for (CInstance* i : made) Builtin(h, "instance_destroy", {}, i);
      for (const auto& [lc, lr] : c.blockedLayer) Builtin(h, "ds_grid_set", {stat, lc, lr, 0});
      h.Step();
    }

    // A row's search, and the instance overlapping a room cell.
    const GameValue g = Builtin(h, "ds_grid_create", {kW, kH});
    Builtin(h, "ds_grid_set", {g, 30, 4, 7});
    struct Row {
      double value, row;
      bool found;
    };
    const Row rows[] = {{7, 4, true}, {7, 5, false}, {0, 4, true}, {0, 23, false}, {-100, -1, false}};
    const size_t mark = h.Console().size();
    for (const Row& r : rows) EXPECT_EQ(Real(h.Call(res::in_grid, {g, r.value, r.row}, controller)), r.found ? 1 : 0) << r.value;
    EXPECT_EQ(ConsoleSince(h, mark), "") << "a row outside is read as holding nothing";
    CInstance* wall = h.Create(res::obj_wall, 968, 440);
    EXPECT_EQ(Real(h.Call(res::collision_cell, {1000, 470, res::obj_wall}, controller)), wall->id);
    EXPECT_EQ(Real(h.Call(res::collision_cell, {1012, 470, res::obj_wall}, controller)), -4);
    EXPECT_EQ(Real(h.Call(res::collision_cell, {Str("x"), 0, res::obj_wall}, controller)), -4);
  });
}

}  // namespace

}  // namespace potential_field_test
