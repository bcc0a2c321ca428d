// The map's cells on the test map (1280 x 750: 29 x 17 room cells, grids of 35 x 23): positions
// to cells and back, cell tests and writes of the field's grids, the cells around a position and
// the mission controller's box around the walls.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/game/grid_test_support.h"

namespace cell_grid_test {

namespace {

using namespace grid_test;

// Every cell of a grid, row by row.
std::vector<double> Cells(GameHarness& h, const GameValue& grid) {
  std::vector<double> out;
  h.OnGameThread([&] {
    const int w = int(Real(BuiltinHere("ds_grid_width", {grid}))), hh = int(Real(BuiltinHere("ds_grid_height", {grid})));
    for (int r = 0; r < hh; ++r)
      for (int c = 0; c < w; ++c) out.push_back(Real(BuiltinHere("ds_grid_get", {grid, c, r})));
  });
  return out;
}

// The cells of a 35-column grid that hold something, as (column, row, value).
std::vector<std::vector<double>> Marked(GameHarness& h, const GameValue& grid) {
  std::vector<std::vector<double>> out;
  const std::vector<double> cells = Cells(h, grid);
  for (size_t i = 0; i < cells.size(); ++i)
    if (cells[i] != 0) out.push_back({double(i % 35), double(i / 35), cells[i]});
  return out;
}

TEST(CellGridTest, PositionsBecomeGridCellsAndCellCentres) {
  GameHarness game;
  game.Run([](GameHarness& h) {
    struct Case {
      double x, y;
      std::vector<double> cell, centre;
    };
    // div cuts toward zero: -36 div 44 is 0, so x = -300 is column 0, not -1; positions left of
    // the grid snap to its first column's centre, nothing clamps to the right.
    const Case cases[] = {
        {0, 0, {6, 6}, {22, 22}},          {43.9, 44, {6, 7}, {22, 66}},          {43, 44, {6, 7}, {22, 66}},
        {-1, -1, {5, 5}, {-22, -22}},      {-264, -264, {0, 0}, {-242, -242}},    {-300, 10, {0, 6}, {-242, 22}},
        {-308, 0, {-1, 6}, {-242, 22}},    {-500, -500, {-5, -5}, {-242, -242}},  {5000, 749, {119, 23}, {4994, 770}},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(Reals(h.Call(res::grid_conv_pos_to_cell_pos, {c.x, c.y})), c.cell) << c.x << ", " << c.y;
      EXPECT_EQ(Reals(h.Call(res::grid_align_pos, {c.x, c.y})), c.centre) << c.x << ", " << c.y;
    }
  });
}

TEST(CellGridTest, CellTestsAndWritesKeepToTheirRanges) {
  GameHarness game;
  game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    const GameValue a = Builtin(h, "ds_grid_create", {35, 23}), b = Builtin(h, "ds_grid_create", {35, 23});
    Builtin(h, "ds_grid_set", {a, 3, 4, 1});
    Builtin(h, "ds_grid_set", {b, 4, 3, -100});
    Builtin(h, "ds_grid_set", {a, 7, 7, 1e-11});  // within the tolerance of 0
    struct Check {
      double gx, gy;
      bool free;
    };
    // Margin cells are cells like any other; 35 and 23 are one past the grid.
    const Check checks[] = {{0, 0, true},   {34, 22, true},  {35, 0, false}, {0, 23, false}, {-1, 0, false},
                            {0, -1, false}, {3, 4, false},   {4, 3, false},  {7, 7, true},   {34.9, 0, true},
                            {-0.5, 0, false}};
    const size_t mark = h.Console().size();
    for (const Check& c : checks)
      EXPECT_EQ(Real(h.Call(res::grid_check_cell, {a, b, c.gx, c.gy})), c.free ? 1 : 0) << c.gx << ", " << c.gy;
    // The grids are read only inside them.
    EXPECT_EQ(ConsoleSince(h, mark).find("out of bounds"), std::string::npos) << ConsoleSince(h, mark);

    // A point: one cell at radius 0, the cross at 1, the block at 1.5; room cell (3, 4) is grid
    // cell (9, 10).
    struct Point {
      double radius;
      std::vector<std::vector<double>> cells;
    };
    const Point points[] = {
        {0, {{9, 10, 5}}},
        {1, {{9, 9, 5}, {8, 10, 5}, {9, 10, 5}, {10, 10, 5}, {9, 11, 5}}},
        {1.5, {{8, 9, 5}, {9, 9, 5}, {10, 9, 5}, {8, 10, 5}, {9, 10, 5}, {10, 10, 5}, {8, 11, 5}, {9, 11, 5}, {10, 11, 5}}},
    };
    for (const Point& p : points) {
      const GameValue g = Builtin(h, "ds_grid_create", {35, 23});
      h.Call(res::grid_add_point, {g, 3, 4, p.radius, 5});
      EXPECT_EQ(Marked(h, g), p.cells) << "radius " << p.radius;
    }
    // The disk clips at the grid's edge; a single cell outside is the grid's own console line.
    const GameValue edge = Builtin(h, "ds_grid_create", {35, 23});
    h.Call(res::grid_add_point, {edge, -6, -6, 1, 2});
    EXPECT_EQ(Marked(h, edge), (std::vector<std::vector<double>>{{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}));
    const size_t before = h.Console().size();
    h.Call(res::grid_add_point, {edge, 29, 0, 0, 2});
    EXPECT_NE(ConsoleSince(h, before).find("index out of bounds writing [35,6] - size is [35,23]"), std::string::npos);

    // A value: the larger stays unless overwriting; nothing outside the room's 29 x 17 cells.
    const GameValue v = Builtin(h, "ds_grid_create", {35, 23});
    Builtin(h, "ds_grid_set", {v, 6, 6, 3});
    h.Call(res::grid_set_value, {v, 0, 0, 2});
    EXPECT_EQ(Marked(h, v), (std::vector<std::vector<double>>{{6, 6, 3}}));
    h.Call(res::grid_set_value, {v, 0, 0, 2, 1});
    EXPECT_EQ(Marked(h, v), (std::vector<std::vector<double>>{{6, 6, 2}}));
    h.Call(res::grid_set_value, {v, 0, 0, 9, 0.4});  // 0.4 is not true
    EXPECT_EQ(Marked(h, v), (std::vector<std::vector<double>>{{6, 6, 9}}));
    for (const auto& [cx, cy] : std::vector<std::pair<double, double>>{{-1, 0}, {0, -1}, {29, 0}, {0, 17}})
      h.Call(res::grid_set_value, {v, cx, cy, 50, 1});
    h.Call(res::grid_set_value, {v, 28, 16, 4});
    EXPECT_EQ(Marked(h, v), (std::vector<std::vector<double>>{{6, 6, 9}, {34, 22, 4}}));
  });
}

TEST(CellGridTest, TheCellsAroundAPositionAreTestedAgainstBoxesAndMasks) {
  GameHarness game;
  game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    // Cell (20, 4) of the room: x0 = 880, y0 = 176; the block spans 836..967 x 132..263.
    struct Near {
      double x, y;
      bool found;
    };
    const Near walls[] = {
        {880, 176, true},          // the centre cell itself counts
        {880 + 44, 176, true},     // its box reaches x0 + 87
        {880 + 88, 176, false},    // begins at x0 + 88
        {880 - 44, 176 - 44, true},
        {880 - 88, 176, false},    // ends at x0 - 45
        {880, 176 + 88, false},
    };
    for (const Near& n : walls) {
      CInstance* wall = h.Create(res::obj_wall, n.x, n.y);
      EXPECT_EQ(Real(h.Call(res::grid_check_target_is_on_near_cell, {900, 190, res::obj_wall})), n.found ? 1 : 0)
          << n.x << ", " << n.y;
      // The caller never finds itself.
      EXPECT_EQ(Real(h.Call(res::grid_check_target_is_on_near_cell, {900, 190, res::obj_wall}, wall)), 0);
      Builtin(h, "instance_destroy", {}, wall);
      h.Step();
    }

    // Standing by an interactive object at room cell (20, 4): a survivor (a 32-pixel mask) finds a
    // way while one of the eight cells around it is clear of colliders and other survivors.
    CInstance* door = h.Create(res::obj_door, 900, 190);
    CInstance* me = h.Create(res::abs_survivor, 600, 600);
    const GameValue doorId = double(door->id);
    std::vector<CInstance*> blockers;
    const int around[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(Real(h.Call(res::grid_check_interactive_has_way, {doorId}, me)), 1) << i << " blocked";
      // Walls for the first seven, another survivor on the last.
      const double x = 880 + 44 * around[i][0], y = 176 + 44 * around[i][1];
      blockers.push_back(i < 7 ? h.Create(res::obj_wall, x, y) : h.Create(res::abs_survivor, x + 22, y + 22));
    }
    EXPECT_EQ(Real(h.Call(res::grid_check_interactive_has_way, {doorId}, me)), 0);
    // The caller standing in a cell around the object does not block itself.
    Builtin(h, "instance_destroy", {}, blockers.back());
    h.Step();
    h.OnGameThread([&] { me->SetPosition(880 + 44 + 22, 176 + 44 + 22); });
    EXPECT_EQ(Real(h.Call(res::grid_check_interactive_has_way, {doorId}, me)), 1);
  });
}

TEST(CellGridTest, TheMapBoundsAreTheBoxAroundTheWalls) {
  GameHarness game;
  game.Run([](GameHarness& h) {
    // The test map's walls span room cells 1 to 16 across and 6 to 14 down.
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    EXPECT_EQ(Reals(h.Call(res::map_get_bounds)), (std::vector<double>{44, 264, 747, 659}));
    // Without a mission controller there are none.
    for (CInstance* controller : h.Instances(res::obj_session_survival)) Builtin(h, "instance_destroy", {}, controller);
    h.Step();
    EXPECT_TRUE(h.Call(res::map_get_bounds)->Is(ValueKind::Undefined));
  });
}

}  // namespace

}  // namespace cell_grid_test
