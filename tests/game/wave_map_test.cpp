// The wave map and its search: the Lee search against a breadth-first search written here from
// its rules (wave numbers, routes, no route) on random obstacle maps, the marks of map_add_object
// and map_define on the test map and a map with outside doors, and the debug lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/game/grid_test_support.h"

namespace wave_map_test {

namespace {

using namespace grid_test;

constexpr int kW = 35, kH = 23;  // the test map's grids: 1280 x 750 pixels
using Map = std::vector<std::vector<double>>;
using Cells = std::vector<std::pair<int, int>>;

Map FreeMap() { return Map(kH, std::vector<double>(kW, 0)); }

// The search as its rules say: generations of linear indices, the eight neighbours in their
// fixed order with their bounds, the back-trace preferring the same order; no step back from a
// cell ends as no route.
struct Lee {
  bool found = false;
  Cells path;  // target first
  Map map;
};

Lee Reference(Map map, int sx, int sy, int tx, int ty) {
  const int dx[8] = {-1, 1, 0, 0, -1, 1, -1, 1}, dy[8] = {0, 0, -1, 1, -1, -1, 1, 1};
  auto inside = [](int k, int cx, int cy) {
    switch (k) {
      case 0: return cx > 0;
      case 1: return cx + 1 < kW;
      case 2: return cy > 0;
      case 3: return cy + 1 < kH;
      case 4: return cx - 1 > 0 && cy - 1 > 0;
      case 5: return cx + 1 < kW && cy - 1 > 0;
      case 6: return cx > 0 && cy + 1 < kH;
      default: return cx + 1 < kW && cy + 1 < kH;
    }
  };
  Lee out;
  std::vector<std::vector<int>> front(2);
  front[1].push_back(sx + sy * kW);
  map[size_t(sy)][size_t(sx)] = -1;
  bool searching = true;
  for (size_t g = 1; searching && !front[g].empty(); ++g) {
    front.emplace_back();
    for (size_t i = 0; i < front[g].size() && searching; ++i) {
      const int cx = front[g][i] % kW, cy = front[g][i] / kW;
      for (int k = 0; k < 8 && searching; ++k) {
        if (!inside(k, cx, cy)) continue;
        const int nx = cx + dx[k], ny = cy + dy[k];
        if (map[size_t(ny)][size_t(nx)] != 0) continue;
        map[size_t(ny)][size_t(nx)] = double(g + 1);
        front[g + 1].push_back(nx + ny * kW);
        searching = !(nx == tx && ny == ty);
      }
    }
  }
  out.map = map;
  if (searching) return out;
  int cx = tx, cy = ty;
  for (;;) {
    out.path.emplace_back(cx, cy);
    const double wanted = map[size_t(cy)][size_t(cx)] - 1;
    bool moved = false;
    for (int k = 0; k < 8 && !moved; ++k) {
      const int nx = cx + dx[k], ny = cy + dy[k];
      if (nx <= 0 || ny <= 0 || nx >= kW || ny >= kH) continue;
      if ((nx == sx && ny == sy) || map[size_t(ny)][size_t(nx)] == wanted) cx = nx, cy = ny, moved = true;
    }
    if (!moved) {
      out.path.clear();
      return out;
    }
    if (cx == sx && cy == sy) break;
  }
  out.path.emplace_back(sx, sy);
  out.found = true;
  return out;
}

Map MapOf(const GameValue& array) {
  Map map = FreeMap();
  for (int r = 0; r < kH; ++r)
    for (int c = 0; c < kW; ++c) map[size_t(r)][size_t(c)] = Real(Element(array, r, c));
  return map;
}

Cells PathOf(GameHarness& h, const GameValue& path) {
  Cells cells;
  const int n = int(Real(Builtin(h, "path_get_number", {path})));
  for (int i = 0; i < n; ++i)
    cells.emplace_back(int(Real(Builtin(h, "path_get_point_x", {path, i}))), int(Real(Builtin(h, "path_get_point_y", {path, i}))));
  return cells;
}

struct Searched {
  bool found;
  Cells path;
  Map map;
};

Searched Search(GameHarness& h, const Map& start, int sx, int sy, int tx, int ty) {
  const GameValue map = Array2D(start), path = Builtin(h, "path_add");
  const bool found = Real(h.Call(res::map_calculate_path, {sx, sy, tx, ty, map, path})) == 1;
  Searched s{found, PathOf(h, path), MapOf(map)};
  Builtin(h, "path_delete", {path});
  return s;
}

TEST(WaveMapTest, TheSearchFollowsItsOrdersAndAgreesWithABreadthFirstSearch) {
  GameHarness game;
  game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    struct Case {
      const char* what;
      int sx, sy, tx, ty;
      Cells blocked;
      bool found;
      Cells path;
    };
    const Case cases[] = {
        {"a neighbour", 8, 8, 9, 8, {}, true, {{9, 8}, {8, 8}}},
        {"found last in generation 2", 8, 8, 10, 10, {}, true, {{10, 10}, {9, 9}, {8, 8}}},
        {"the back-trace prefers left", 8, 8, 10, 9, {}, true, {{10, 9}, {9, 9}, {8, 8}}},
        {"a diagonal between two blocked cells", 8, 8, 9, 9, {{9, 8}, {8, 9}}, true, {{9, 9}, {8, 8}}},
        {"a blocked target", 8, 8, 12, 8, {{12, 8}}, false, {}},
        {"start and target in one cell", 8, 8, 8, 8, {}, false, {}},
        {"walled in", 8, 8, 20, 8, {{7, 7}, {8, 7}, {9, 7}, {7, 8}, {9, 8}, {7, 9}, {8, 9}, {9, 9}}, false, {}},
        // Reached through row 0, but the back-trace never steps into row 0: no route, not a loop.
        {"a route only through row 0", 5, 0, 7, 0, {{6, 1}, {5, 1}, {7, 1}, {4, 1}}, false, {}},
        {"a start in column 0", 0, 5, 2, 5, {}, false, {}},
    };
    for (const Case& c : cases) {
      Map map = FreeMap();
      for (const auto& [bx, by] : c.blocked) map[size_t(by)][size_t(bx)] = -1;
      const size_t mark = h.Console().size();
      const Searched s = Search(h, map, c.sx, c.sy, c.tx, c.ty);
      EXPECT_EQ(s.found, c.found) << c.what;
      EXPECT_EQ(s.path, c.path) << c.what;
      const Lee reference = Reference(map, c.sx, c.sy, c.tx, c.ty);
      EXPECT_EQ(s.map, reference.map) << c.what;
      const std::string lines = ConsoleSince(h, mark);
      EXPECT_EQ(lines.find("[Lee] Path not found") != std::string::npos, !c.found) << c.what << "\n" << lines;
    }
    // The wave numbers of the first cases, as the Part gives them.
    EXPECT_EQ(Search(h, FreeMap(), 8, 8, 9, 8).map[8][9], 2);
    EXPECT_EQ(Search(h, FreeMap(), 8, 8, 10, 10).map[10][10], 3);

    // Random obstacle maps, starts and targets anywhere (the margin's first row and column too).
    std::mt19937 random(42);
    int found = 0, missed = 0;
    for (int round = 0; round < 60; ++round) {
      Map map = FreeMap();
      const double density = 0.1 + 0.05 * (round % 8);
      for (auto& row : map)
        for (double& cell : row) cell = std::uniform_real_distribution<double>(0, 1)(random) < density ? -1 : 0;
      const int sx = int(random() % kW), sy = int(random() % kH), tx = int(random() % kW), ty = int(random() % kH);
      map[size_t(sy)][size_t(sx)] = 0;
      const Searched s = Search(h, map, sx, sy, tx, ty);
      const Lee reference = Reference(map, sx, sy, tx, ty);
      EXPECT_EQ(s.found, reference.found) << "round " << round;
      EXPECT_EQ(s.path, reference.path) << "round " << round;
      EXPECT_EQ(s.map, reference.map) << "round " << round;
      (s.found ? found : missed) += 1;
    }
    EXPECT_GT(found, 10);
    EXPECT_GT(missed, 5);
  });
}

TEST(WaveMapTest, CellChecksScalingAndBoxMarks) {
  GameHarness game;
  game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    Map map = FreeMap();
    map[5][3] = 4;
    const GameValue array = Array2D(map);
    struct Check {
      double x, y, dx, dy, goalX, goalY, value;
      bool passes;
    };
    const Check checks[] = {
        {0, 5, 0, 0, 9, 9, 0, false},     // column 0 never qualifies
        {1, 5, -1, 0, 0, 5, 0, false},    // not even as the goal
        {4, 5, -1, 0, 9, 9, 4, true},     // the wanted value
        {4, 5, -1, 0, 9, 9, 3, false},
        {2, 2, 1, 1, 3, 3, -7, true},     // the goal, whatever it holds
        {34, 5, 1, 0, 35, 5, 0, false},   // past the last column
        {5, 22, 0, 1, 5, 23, 0, false},   // past the last row
    };
    for (const Check& c : checks)
      EXPECT_EQ(Real(h.Call(res::map_check_cell, {c.x, c.y, c.dx, c.dy, kW, kH, c.goalX, c.goalY, array, c.value})),
                c.passes ? 1 : 0)
          << c.x << ", " << c.y << " + " << c.dx << ", " << c.dy;
    // A sum that is no number fails.
    EXPECT_EQ(Real(h.Call(res::map_check_cell, {Str("4"), 5, Str("-1"), 0, kW, kH, 9, 9, array, 4})), 0);

    const GameValue path = Builtin(h, "path_add");
    for (const auto& [px, py] : std::vector<std::pair<double, double>>{{6, 6}, {0, 0}, {9, 8}}) Builtin(h, "path_add_point", {path, px, py, 100});
    h.Call(res::map_scale_path, {path});
    EXPECT_EQ(PathOf(h, path), (Cells{{22, 22}, {-242, -242}, {154, 110}}));

    // Boxes: a 44-pixel wall at the room's corner is cell (6, 6); one more pixel reaches (7, 6);
    // the value given, else one by the exact object.
    struct Box {
      int object;
      double x, y, xscale, yscale;
      bool value;
      Cells cells;
      double mark;
    };
    const Box boxes[] = {
        {res::obj_wall, 0, 0, 1, 1, true, {{6, 6}}, -1},
        {res::obj_wall, 0, 0, 45.0 / 44, 1, true, {{6, 6}, {7, 6}}, -1},
        {res::obj_wall, 0, 0, 1, 1, false, {{6, 6}}, -2},
        {res::obj_closed_area, 44, 88, 2, 1, false, {{7, 8}, {8, 8}}, -1},
        {res::obj_door, 286, 374, 1, 1, false, {{12, 13}, {12, 14}, {12, 15}}, -4},
        {res::obj_window, 286, 484, 1, 1, false, {{12, 16}, {12, 17}}, -3},
        {res::obj_soldier, 374, 374, 1, 1, false, {{14, 14}}, -5},
        // A box reaching 308 pixels left of the room: the cells left of the map are skipped.
        {res::obj_wall, -352, 0, 3, 1, true, {{0, 6}}, -1},
        {res::obj_wall, -1000, -1000, 2, 2, true, {}, -1},
    };
    for (const Box& b : boxes) {
      CInstance* instance = h.Create(b.object, b.x, b.y);
      Scale(h, instance, b.xscale, b.yscale);
      const GameValue marked = Array2D(FreeMap());
      if (b.value)
        h.Call(res::map_add_object, {marked, double(instance->id), -1});
      else
        h.Call(res::map_add_object, {marked, double(instance->id)});
      Cells cells;
      const Map after = MapOf(marked);
      for (int r = 0; r < kH; ++r)
        for (int c = 0; c < kW; ++c)
          if (after[size_t(r)][size_t(c)] != 0) {
            cells.emplace_back(c, r);
            EXPECT_EQ(after[size_t(r)][size_t(c)], b.mark) << b.object;
          }
      std::sort(cells.begin(), cells.end());
      Cells expected = b.cells;
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(cells, expected) << "object " << b.object << " at " << b.x << ", " << b.y;
      EXPECT_EQ(Real(Builtin(h, "array_height_2d", {marked})), kH) << "nothing grows above";
      Builtin(h, "instance_destroy", {}, instance);
    }
    // A box of more cells than a map could need is refused, whatever its scale says.
    CInstance* huge = h.Create(res::obj_wall, 0, 0);
    Scale(h, huge, 3000, 3000);
    const GameValue untouched = Array2D(FreeMap());
    const size_t mark = h.Console().size();
    h.Call(res::map_add_object, {untouched, double(huge->id), -1});
    EXPECT_EQ(ConsoleSince(h, mark), "[map_add_object] Too many cells: 9000000\n");
    EXPECT_EQ(MapOf(untouched), FreeMap());
    EXPECT_EQ(Real(Builtin(h, "array_length_2d", {untouched, 6})), kW);
    Builtin(h, "instance_destroy", {}, huge);
    // A start outside the map has no route (its index would decode to another cell).
    for (const auto& [sx, sy] : std::vector<std::pair<int, int>>{{35, 5}, {-1, 5}, {5, 23}}) {
      const Searched s = Search(h, FreeMap(), sx, sy, 8, 8);
      EXPECT_FALSE(s.found);
      EXPECT_EQ(s.map, FreeMap()) << "nothing written for " << sx << ", " << sy;
    }
    // A box right of the map grows the array there and leaves the map's cells alone.
    CInstance* far = h.Create(res::obj_wall, 1320, 0);
    const GameValue grown = Array2D(FreeMap());
    h.Call(res::map_add_object, {grown, double(far->id), -1});
    EXPECT_EQ(MapOf(grown), FreeMap());
    EXPECT_EQ(Real(Builtin(h, "array_length_2d", {grown, 6})), 37);
  });
}

TEST(WaveMapTest, DefiningTheMapMarksObstaclesAndOtherSurvivors) {
  GameHarness game;
  game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    CInstance* me = h.Create(res::obj_soldier, 418, 418);
    CInstance* mate = h.Create(res::obj_medic, 462, 418);
    CInstance* stranger = h.Create(res::obj_soldier_encounter, 1000, 500);
    CInstance* barrel = h.Create(res::abs_explodable, 1100, 300);
    ASSERT_TRUE(me && mate && stranger && barrel);
    auto define = [&](double tx, double ty) {
      h.SetVar(me, var::new_target_x, tx);
      h.SetVar(me, var::new_target_y, ty);
      h.SetVar(me, var::cross, 0);
      const size_t mark = h.Console().size();
      h.Call(res::map_define, {}, me);
      return ConsoleSince(h, mark);
    };
    const std::string line = define(1000, 100);
    EXPECT_NE(line.find("[map_define] interactive: -4\n"), std::string::npos) << line;
    Map map = MapOf(h.Var(me, var::map));
    EXPECT_EQ(map[12][7], -1);    // the office's north-west corner, room cell (1, 6)
    EXPECT_EQ(map[12][12], -1);   // the squad room's north wall
    EXPECT_EQ(map[14][12], 0);    // the door: doors never block in this room
    EXPECT_EQ(map[16][12], -1);   // the window, a collider like any other
    EXPECT_EQ(map[17][12], -1);
    EXPECT_EQ(map[15][16], -1);   // the medic's cell
    EXPECT_EQ(map[15][15], 0);    // the character's own cell
    EXPECT_EQ(map[17][28], -1);   // the encounter soldier's cell
    EXPECT_EQ(map[12][31], 0);    // the barrel is no obstacle of the wave map
    int blocked = 0;
    for (const auto& row : map)
      for (double cell : row) blocked += cell == -1;
    // The 13 walls' 49 cells (16 + 16 north and south runs, 7 west wall, 1 + 2 + 2 between the
    // office and the squad's room, 2 + 2 east wall, 1 wing), the 18 under the containers, the
    // workbench, the terminal and the medical tables (the wood crate, a pixel off its cell's
    // corner, holds the two cells of its column), the window's cell and the two others'.
    EXPECT_EQ(blocked, 49 + 18 + 1 + 2);

    // The destination's interactive object is never marked.
    CInstance* window = h.Instances(res::obj_window).at(0);
    EXPECT_NE(define(286, 484).find("[map_define] interactive: " + std::to_string(window->id)), std::string::npos);
    map = MapOf(h.Var(me, var::map));
    EXPECT_EQ(map[17][12], 0);
    EXPECT_EQ(Real(h.Var(me, var::cross)), 0);
  });
}

TEST(WaveMapTest, OutsideDoorsAndWindowsBlockOnlyInTheTwoMapsWithThem) {
  GameHarness game;
  game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_repair));
    // The map's own walls, doors and furniture go: only the blockers placed here count.
    for (CInstance* placed : h.Instances(res::abs_collider)) Builtin(h, "instance_destroy", {}, placed);
    h.Step();
    CInstance* me = h.Create(res::obj_soldier, 418, 418);
    CInstance* inner = h.Create(res::obj_door, 198, 198);    // grid column 10, rows 9 to 11
    CInstance* outer = h.Create(res::obj_door, 286, 198);    // column 12
    CInstance* listed = h.Create(res::obj_window, 550, 198);  // column 18, its origin in row 10
    CInstance* unlisted = h.Create(res::obj_window, 638, 198);  // column 20
    ASSERT_TRUE(me && inner && outer && listed && unlisted);
    h.SetVar(outer, var::outside, 1);
    h.SetVar(listed, var::outside, 1);
    const GameValue doors = Array2D({{double(inner->id), double(listed->id)}});
    auto define = [&](double tx, double ty, double cross) {
      h.SetVar(me, var::new_target_x, tx);
      h.SetVar(me, var::new_target_y, ty);
      h.SetVar(me, var::cross, cross);
      h.SetVar(me, var::doors_list, doors);
      h.Call(res::map_define, {}, me);
      return MapOf(h.Var(me, var::map));
    };
    struct Case {
      const char* what;
      double tx, ty, cross;
      int column, row;
      double mark;
    };
    // A window that is the destination is no collider; here its origin's cell may still block:
    // always when it is not on the route, else when it leads out and the route does not cross.
    const Case cases[] = {
        {"an inner door", 1000, 100, 0, 10, 10, 0},
        {"an outside door, not crossing", 1000, 100, 0, 12, 10, -1},
        {"an outside door, crossing", 1000, 100, 1, 12, 10, 0},
        {"a window as a collider", 1000, 100, 1, 18, 9, -1},
        {"the destination window's box", 550, 198, 0, 18, 9, 0},
        {"a listed outside window, not crossing", 550, 198, 0, 18, 10, -1},
        {"a listed outside window, crossing", 550, 198, 1, 18, 10, 0},
        {"an unlisted window, crossing", 638, 198, 1, 20, 10, -1},
        {"an unlisted window's box", 638, 198, 1, 20, 11, 0},
        {"the destination outside door", 286, 198, 0, 12, 10, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(define(c.tx, c.ty, c.cross)[size_t(c.row)][size_t(c.column)], c.mark) << c.what;
    // A destination on an outside door sets cross by itself; on a window it does not.
    define(286, 198, 0);
    EXPECT_EQ(Real(h.Var(me, var::cross)), 1);
    define(550, 198, 0);
    EXPECT_EQ(Real(h.Var(me, var::cross)), 0);
  });
}

TEST(WaveMapTest, DebuggingPrintsTheWaveAndTheTrace) {
  GameHarness game;
  game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    h.SetGlobal(var::debug, 1);
    const size_t mark = h.Console().size();
    const Searched s = Search(h, FreeMap(), 8, 8, 9, 8);
    EXPECT_TRUE(s.found);
    const std::string lines = ConsoleSince(h, mark);
    std::string row8(kW, '.');
    row8[8] = 'X';
    row8[9] = '2';
    for (int c : {7}) row8[size_t(c)] = '2';
    const size_t step = lines.find("step for index: 1\n");
    ASSERT_NE(step, std::string::npos) << lines;
    EXPECT_NE(lines.find(row8 + "\n", step), std::string::npos) << lines;
    EXPECT_NE(lines.find("Calulate a path\nAdded point: 9, 8\nFinished\n"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("step for index: 2"), std::string::npos);
  });
}

}  // namespace

}  // namespace wave_map_test
