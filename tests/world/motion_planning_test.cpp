// Motion planning: grid searches (neighbour orders, blocked diagonals, cell centres, a queue that
// outgrows its first size), grid edits and the grid table, linear and potential-field steps and
// the paths they fill, the grid drawing and the copy into a data-structure grid.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/runtime_error.h"
#include "engine/core/seams/data_services.h"
#include "engine/core/seams/render_services.h"
#include "engine/core/seams/resource_services.h"
#include "engine/resources/path.h"
#include "engine/world/game_state.h"
#include "engine/world/motion_planning.h"
#include "engine/world/room.h"
#include "tests/world/world_model_fixture.h"

namespace {

constexpr int32_t kBlock = 1;    // 16 x 16, origin at the top left
constexpr int32_t kSpeck = 2;    // 16 x 16 box, precise mask solid at its origin pixel only

// Sprites for the instances, and paths from the path module.
struct PlanResources : ResourceServices {
  bool Sprite_GetInfo(int32_t index, SpriteInfo* out) override {
    if (index != kBlock && index != kSpeck) return false;
    *out = SpriteInfo{16, 16, 0, 0, 0, 0, 15, 15, 1, index == kSpeck, 0};
    return true;
  }
  bool Sprite_CollideRectangle(int32_t, const SpritePlacement& at, const CollisionRect& r) override {
    return r.left <= at.x && at.x <= r.right && r.top <= at.y && at.y <= r.bottom;
  }
  bool Path_Exists(int32_t index) override { return ::Path_Exists(index); }
  float Path_GetLength(int32_t index) override { return Path_Get(index)->GetLength(); }
  void Path_Clear(int32_t index) override { Path_Get(index)->Clear(); }
  void Path_AddPoint(int32_t index, float x, float y, float speed) override { Path_Get(index)->AddPoint(x, y, speed); }
  void Path_AddPoints(int32_t index, const float* points, int32_t count) override {
    Path_Get(index)->AddPoints(points, count);
  }
  void Path_SetKind(int32_t index, int32_t kind) override { Path_Get(index)->SetKind(kind); }
  void Path_SetClosed(int32_t index, bool closed) override { Path_Get(index)->SetClosed(closed); }
  void Path_Reverse(int32_t index) override { Path_Get(index)->Reverse(); }
};

struct RecordedRect {
  float x1, y1, x2, y2;
  uint32_t colour;
  bool operator==(const RecordedRect&) const = default;
};
struct RecordingRender : RenderServices {
  void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3,
                               uint32_t c4, bool outline) override {
    EXPECT_TRUE(c1 == c2 && c2 == c3 && c3 == c4);
    EXPECT_FALSE(outline);
    rects.push_back({x1, y1, x2, y2, c1});
  }
  std::vector<RecordedRect> rects;
};

// One data-structure grid (id 7) of a chosen size.
struct OneDsGrid : DataServices {
  bool DsGridSize(int32_t id, int32_t* width, int32_t* height) override {
    if (id != 7) return false;
    *width = w;
    *height = h;
    return true;
  }
  void DsGridSetReal(int32_t id, int32_t x, int32_t y, double value) override {
    ASSERT_EQ(id, 7);
    cells.push_back({x * 100 + y, value});
  }
  int32_t w = 0, h = 0;
  std::vector<std::pair<int32_t, double>> cells;
};

using Points = std::vector<std::pair<float, float>>;

Points PathPoints(int32_t path) {
  Points out;
  const CPath* p = Path_Get(path);
  for (int32_t k = 0; k < p->GetCount(); ++k) out.push_back({p->GetPoint(k).x, p->GetPoint(k).y});
  return out;
}

class MotionPlanningTest : public WorldModelTest {
 protected:
  void SetUp() override {
    WorldModelTest::SetUp();
    ResourceServiceSlot().Set(&resources_);
    ShowErrorDialogs = false;
    AddHookObject();
    objects_[kHook].spriteWord = kBlock;
    objects_[kOther].spriteWord = kBlock;
    objects_[kSolo].spriteWord = kSpeck;
    ASSERT_TRUE(BuildAndLoad());
    Room_SetCurrent(&room_);
    Path_Init();
    path_ = Path_Add();
    Motion_Reset();
  }
  void TearDown() override {
    Motion_Reset();
    Path_Init();
    Room_SetCurrent(nullptr);
    room_.DeleteAllInstances();
    ResourceServiceSlot().Set(nullptr);
    RenderServiceSlot().Set(nullptr);
    DataServiceSlot().Set(nullptr);
    GameState_Init();
    RuntimeError_Reset();
    WorldModelTest::TearDown();
  }
  CInstance* Add(int32_t object, float x, float y) { return room_.AddInstance(x, y, object); }
  CInstance* Wall(float x, float y) {
    CInstance* wall = Add(kHook, x, y);
    wall->solid = true;
    return wall;
  }
  static bool Reported(const char* text) {
    return LastErrorText && std::string(LastErrorText->text).find(text) != std::string::npos;
  }

  // A grid of cell size 10 at the origin from rows of text ('#' forbidden, '.' free).
  static CGrid* GridFrom(const std::vector<std::string>& rows, int32_t cell = 10) {
    const int32_t id = Motion_GridCreate(0, 0, int32_t(rows[0].size()), int32_t(rows.size()), cell, cell);
    CGrid* grid = Motion_GridGet(id);
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t c = 0; c < rows[r].size(); ++c)
        if (rows[r][c] == '#') grid->AddCell(int32_t(c), int32_t(r));
    return grid;
  }
  // Square rows of a maze drawn from the seed, about percent of the cells forbidden; the seed
  // stays in effect for the test's own draws.
  static std::vector<std::string> RandomMaze(unsigned seed, int size, int percent) {
    std::srand(seed);
    std::vector<std::string> rows(size_t(size), std::string(size_t(size), '.'));
    for (auto& row : rows)
      for (char& cell : row) cell = std::rand() % 100 < percent ? '#' : '.';
    return rows;
  }
  static bool OnlyFreeOrForbidden(const CGrid* grid) {
    for (int32_t c = 0; c < grid->Columns(); ++c)
      for (int32_t r = 0; r < grid->Rows(); ++r)
        if (grid->GetCell(c, r) != 0 && grid->GetCell(c, r) != -1) return false;
    return true;
  }

  PlanResources resources_;
  CRoom room_;
  int32_t path_ = -1;
};

struct SearchCase {
  const char* what;
  std::vector<std::string> rows;
  int32_t xs, ys, xg, yg;
  bool diagonals;
  bool found;
  Points points;  // empty when not found: the path keeps its marker point
};

TEST_F(MotionPlanningTest, GridSearchesFollowTheirNeighbourOrdersAndRules) {
  const std::vector<SearchCase> cases = {
      {"middle forbidden", {".#."}, 5, 5, 25, 5, false, false, {}},
      {"middle forbidden, diagonals", {".#."}, 5, 5, 25, 5, true, false, {}},
      {"same cell", {"..."}, 2, 3, 8, 7, false, true, {{2, 3}, {8, 7}}},
      {"walk back takes left before up", {"...", "...", "..."}, 1, 1, 25, 25, false, true,
       {{1, 1}, {5, 15}, {5, 25}, {15, 25}, {25, 25}}},
      {"diagonal through the middle", {"...", "...", "..."}, 1, 1, 25, 25, true, true, {{1, 1}, {15, 15}, {25, 25}}},
      {"no diagonal past forbidden sides", {".#.", "#..", "..."}, 1, 1, 25, 25, true, false, {}},
      {"round a wall", {".#.", ".#.", "..."}, 5, 5, 25, 5, false, true,
       {{5, 5}, {5, 15}, {5, 25}, {15, 25}, {25, 25}, {25, 15}, {25, 5}}},
      // The way back from the goal could take the up-right diagonal from (55, 35) past the
      // forbidden cell right of it; it takes the one the search came by.
      {"way back never cuts a corner", {".#.##.#", "..#....", "....#..", "..#...#"}, 5, 15, 65, 25, true, true,
       {{5, 15}, {15, 25}, {25, 25}, {35, 25}, {35, 15}, {45, 15}, {55, 15}, {65, 25}}},
      {"start outside", {"..."}, -1, 5, 25, 5, false, false, {}},
      {"goal past the last column", {"..."}, 5, 5, 30, 5, false, false, {}},
      {"goal forbidden", {"..#"}, 5, 5, 25, 5, false, false, {}},
      {"start forbidden", {"#.."}, 5, 5, 25, 5, false, false, {}},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.what);
    Motion_Reset();
    CGrid* grid = GridFrom(c.rows);
    Path_Get(path_)->Clear();
    Path_Get(path_)->AddPoint(-7, -7, 50);  // marker: a failed search leaves the path alone
    EXPECT_EQ(grid->FindPath(path_, c.xs, c.ys, c.xg, c.yg, c.diagonals), c.found);
    const Points marker{{-7, -7}};
    EXPECT_EQ(PathPoints(path_), c.found ? c.points : marker);
    if (c.found) {
      EXPECT_EQ(Path_Get(path_)->GetKind(), 0);
      EXPECT_FALSE(Path_Get(path_)->GetClosed());
    }
    EXPECT_TRUE(OnlyFreeOrForbidden(grid));
  }
}

TEST_F(MotionPlanningTest, CellCentresUseHalfTheCellInWholePixels) {
  CGrid* grid = GridFrom({"...", "..."}, 5);
  ASSERT_TRUE(grid->FindPath(path_, 0, 0, 14, 0, false));
  EXPECT_EQ(PathPoints(path_), (Points{{0, 0}, {7, 2}, {14, 0}}));
  // An origin off zero moves the centres with it.
  const int32_t id = Motion_GridCreate(100, 50, 3, 1, 5, 5);
  ASSERT_TRUE(Motion_GridGet(id)->FindPath(path_, 100, 50, 114, 54, false));
  EXPECT_EQ(PathPoints(path_), (Points{{100, 50}, {107, 52}, {114, 54}}));
  EXPECT_FALSE(Motion_GridGet(id)->FindPath(path_ + 1, 100, 50, 114, 54, false));  // no such path
}

// Every path of a random maze steps between neighbouring cells, never cuts past a forbidden
// cell on a diagonal, and is as short as a plain breadth-first search says.
TEST_F(MotionPlanningTest, PathsOfRandomMazesAreShortestAndNeverCutCorners) {
  constexpr int32_t kSize = 12, kCell = 10;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    std::vector<std::string> rows = RandomMaze(seed, kSize, 30);
    rows[0][0] = rows[kSize - 1][kSize - 1] = '.';
    const bool diagonals = seed % 2 == 0;
    Motion_Reset();
    CGrid* grid = GridFrom(rows, kCell);
    // The references: plain breadth-first searches over 4 neighbours, and over 8 where a diagonal
    // needs both cells beside it free. The grid's search takes a diagonal only past cells not yet
    // reached, so it may be longer than the second, never than the first.
    auto free = [&](int c, int r) { return c >= 0 && r >= 0 && c < kSize && r < kSize && rows[r][c] == '.'; };
    auto shortest = [&](bool eight) {
      std::vector<int> dist(kSize * kSize, -1);
      std::deque<std::pair<int, int>> queue{{0, 0}};
      dist[0] = 0;
      while (!queue.empty()) {
        auto [c, r] = queue.front();
        queue.pop_front();
        for (int dc = -1; dc <= 1; ++dc) {
          for (int dr = -1; dr <= 1; ++dr) {
            if ((dc == 0 && dr == 0) || (dc != 0 && dr != 0 && !eight)) continue;
            if (!free(c + dc, r + dr) || dist[(c + dc) * kSize + r + dr] >= 0) continue;
            if (dc != 0 && dr != 0 && (!free(c + dc, r) || !free(c, r + dr))) continue;
            dist[(c + dc) * kSize + r + dr] = dist[c * kSize + r] + 1;
            queue.push_back({c + dc, r + dr});
          }
        }
      }
      return dist[(kSize - 1) * kSize + kSize - 1];
    };
    const int four = shortest(false), eight = shortest(true);
    const bool found = grid->FindPath(path_, 0, 0, kSize * kCell - 1, kSize * kCell - 1, diagonals);
    ASSERT_EQ(found, (diagonals ? eight : four) >= 0);
    if (!found) continue;
    const Points points = PathPoints(path_);
    const int moves = int(points.size()) - 1;
    if (diagonals) {
      EXPECT_GE(moves, eight);
      if (four >= 0) {
        EXPECT_LE(moves, four);
      }
    } else {
      EXPECT_EQ(moves, four);
    }
    int c = 0, r = 0;
    for (size_t k = 1; k < points.size(); ++k) {
      const int nc = int(points[k].first) / kCell, nr = int(points[k].second) / kCell;
      EXPECT_LE(std::abs(nc - c), 1);
      EXPECT_LE(std::abs(nr - r), 1);
      ASSERT_TRUE(free(nc, nr));
      if (nc != c && nr != r) {
        EXPECT_TRUE(free(nc, r) && free(c, nr)) << "corner cut at " << nc << "," << nr;
      }
      c = nc, r = nr;
    }
    EXPECT_TRUE(OnlyFreeOrForbidden(grid));
  }
}

TEST_F(MotionPlanningTest, ASearchOutgrowingTheFirstQueueKeepsItsOrder) {
  // From the centre of an open grid the frontier passes 4095 cells, long after the ring wrapped.
  constexpr int32_t kSize = 2101;
  const int32_t id = Motion_GridCreate(0, 0, kSize, kSize, 1, 1);
  CGrid* grid = Motion_GridGet(id);
  EXPECT_EQ(Motion_SearchQueueCapacity(), 0);
  ASSERT_TRUE(grid->FindPath(path_, kSize / 2, kSize / 2, 0, 0, false));
  EXPECT_EQ(Motion_SearchQueueCapacity(), 8192);
  const Points points = PathPoints(path_);
  ASSERT_EQ(points.size(), size_t(kSize));  // 2100 moves: the start, 2099 centres, the goal
  for (size_t k = 1; k < points.size(); ++k)
    EXPECT_EQ(std::abs(points[k].first - points[k - 1].first) + std::abs(points[k].second - points[k - 1].second),
              1.0f);
  // The next search reuses the queue as it is.
  ASSERT_TRUE(grid->FindPath(path_, 0, 0, 3, 0, false));
  EXPECT_EQ(Motion_SearchQueueCapacity(), 8192);
  EXPECT_EQ(grid->GetCell(kSize / 2, kSize / 2), 0);
}

// After a search every reached cell is free again, whether the search's queue kept every cell it
// queued (a small map), wrapped round without growing (a corridor longer than the queue) or grew
// after cells had left it (an open square), and whether the goal was found or not.
TEST_F(MotionPlanningTest, ASearchLeavesEveryCellItReachedFree) {
  struct Case {
    const char* name;
    int32_t columns, rows, xs, ys, xg, yg;
    bool blocked, found;
  };
  const Case cases[] = {{"small map", 35, 23, 1, 1, 30, 20, false, true},
                        {"goal walled off", 35, 23, 1, 1, 34, 22, true, false},
                        {"corridor past the queue", 6000, 1, 0, 0, 5999, 0, false, true},
                        {"open square", 300, 300, 150, 150, 0, 0, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t id = Motion_GridCreate(0, 0, c.columns, c.rows, 1, 1);
    CGrid* grid = Motion_GridGet(id);
    if (c.blocked) {
      grid->AddCell(33, 22);
      grid->AddCell(33, 21);
      grid->AddCell(34, 21);
    }
    EXPECT_EQ(grid->FindPath(path_, c.xs, c.ys, c.xg, c.yg, true), c.found);
    EXPECT_TRUE(OnlyFreeOrForbidden(grid));
    Motion_GridDestroy(id);
  }
}

// Searches from one start over an unedited grid go on from the last one: each must give what a
// search of its own gives. Random mazes, every free cell as a goal in a shuffled order, each
// path against a fresh search's (a search from another cell in between makes it fresh).
TEST_F(MotionPlanningTest, SearchesFromOneStartGiveWhatFreshSearchesGive) {
  constexpr int32_t kSize = 14, kCell = 10;
  int compared = 0;
  for (unsigned seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE(seed);
    std::vector<std::string> rows = RandomMaze(seed, kSize, 25);
    rows[3][4] = rows[0][0] = '.';
    const bool diagonals = seed % 2 == 0;
    Motion_Reset();
    CGrid* grid = GridFrom(rows, kCell);
    std::vector<std::pair<int32_t, int32_t>> goals;
    for (int32_t c = 0; c < kSize; ++c)
      for (int32_t r = 0; r < kSize; ++r) goals.emplace_back(c * kCell + 3, r * kCell + 6);
    for (size_t k = goals.size() - 1; k > 0; --k) std::swap(goals[k], goals[size_t(std::rand()) % (k + 1)]);
    goals.push_back(goals[goals.size() / 2]);  // a goal asked for again
    goals.emplace_back(4 * kCell + 1, 3 * kCell + 1);  // the start's own cell
    const int32_t sx = 4 * kCell + 5, sy = 3 * kCell + 2;
    for (const auto& [gx, gy] : goals) {
      Path_Get(path_)->Clear();
      const bool went = grid->FindPath(path_, sx, sy, gx, gy, diagonals);
      const Points on = PathPoints(path_);
      ASSERT_TRUE(grid->FindPath(path_, 1, 1, 1, 1, diagonals));  // the next one from (4, 3) starts afresh
      Path_Get(path_)->Clear();
      const bool fresh = grid->FindPath(path_, sx, sy, gx, gy, diagonals);
      ASSERT_EQ(went, fresh) << gx << "," << gy;
      EXPECT_EQ(on, PathPoints(path_)) << gx << "," << gy;
      ASSERT_TRUE(grid->FindPath(path_, 1, 1, 1, 1, diagonals));
      // Back to the sequence: the searches from (4, 3) go on from the last one again.
      for (const auto& [px, py] : goals) {
        if (px == gx && py == gy) break;
        grid->FindPath(path_, sx, sy, px, py, diagonals);
      }
      compared += went ? 1 : 0;
    }
    EXPECT_TRUE(OnlyFreeOrForbidden(grid));
  }
  EXPECT_GT(compared, 1500);
}

// A route measured without its path has the length its path gets, to the bit: random mazes
// with odd and even cell sizes, goals in every cell (forbidden, outside the grid and the start's
// own cell among them), measured and planned in a shuffled order from two starts in turn, so
// that both share searches with each other as the game's do.
TEST_F(MotionPlanningTest, AMeasuredRouteHasThePathsLengthToTheBit) {
  constexpr int32_t kSize = 13;
  int compared = 0;
  for (unsigned seed = 1; seed <= 16; ++seed) {
    SCOPED_TRACE(seed);
    const int32_t cell = 7 + int32_t(seed % 4) * 5;  // 7, 12, 17, 22: half-cell centres both ways
    std::vector<std::string> rows = RandomMaze(seed, kSize, 22);
    rows[2][3] = rows[9][8] = '.';
    const bool diagonals = seed % 3 != 0;
    Motion_Reset();
    const int32_t id = Motion_GridCreate(-31, 17, kSize, kSize, cell, cell);
    CGrid* grid = Motion_GridGet(id);
    for (int32_t r = 0; r < kSize; ++r)
      for (int32_t c = 0; c < kSize; ++c)
        if (rows[size_t(r)][size_t(c)] == '#') grid->AddCell(c, r);
    const int32_t starts[2][2] = {{-31 + 3 * cell + 1, 17 + 2 * cell + cell - 2}, {-31 + 8 * cell + cell / 2, 17 + 9 * cell}};
    struct Ask {
      int32_t start, x, y;
      bool measure;
    };
    std::vector<Ask> asks;
    for (int32_t s = 0; s < 2; ++s)
      for (int32_t c = -1; c <= kSize; ++c)
        for (int32_t r = 0; r < kSize; ++r)
          for (bool measure : {true, false})
            asks.push_back({s, -31 + c * cell + (c * 3 + r) % cell, 17 + r * cell + (r * 5 + c + 11) % cell, measure});
    for (size_t k = asks.size() - 1; k > 0; --k) std::swap(asks[k], asks[size_t(std::rand()) % (k + 1)]);
    for (const Ask& a : asks) {
      const int32_t sx = starts[a.start][0], sy = starts[a.start][1];
      float measured = -5;
      const bool went = a.measure ? grid->FindPathLength(sx, sy, a.x, a.y, diagonals, &measured)
                                  : grid->FindPath(path_, sx, sy, a.x, a.y, diagonals);
      // The other form asked at once, and again after a search from the other start.
      if (a.measure) Path_Get(path_)->Clear();
      float again = -5;
      const bool planned = a.measure ? grid->FindPath(path_, sx, sy, a.x, a.y, diagonals)
                                     : grid->FindPathLength(sx, sy, a.x, a.y, diagonals, &again);
      ASSERT_EQ(went, planned) << a.x << "," << a.y;
      if (!went) {
        EXPECT_EQ(a.measure ? measured : again, -5.0f);  // untouched
        continue;
      }
      const float length = Path_Get(path_)->GetLength();
      EXPECT_EQ(std::memcmp(a.measure ? &measured : &again, &length, sizeof length), 0)
          << a.x << "," << a.y << ": " << (a.measure ? measured : again) << " against " << length;
      grid->FindPath(path_, starts[1 - a.start][0], starts[1 - a.start][1], a.x, a.y, diagonals);
      float fresh = -5;
      ASSERT_TRUE(grid->FindPathLength(sx, sy, a.x, a.y, diagonals, &fresh));
      EXPECT_EQ(std::memcmp(&fresh, &length, sizeof length), 0) << a.x << "," << a.y;
      ++compared;
    }
    EXPECT_TRUE(OnlyFreeOrForbidden(grid));
  }
  EXPECT_GT(compared, 2000);
}

// A search over a grid whose search copy has the size of the last one's, in another shape,
// keeps to its own cells: over random mazes of 10 x 5 after 5 x 10 (the first search left its
// cells unreached), every path is that of a search with nothing before it.
TEST_F(MotionPlanningTest, ASearchAfterAnotherShapeOfTheSameSizeKeepsToItsGrid) {
  int compared = 0;
  for (unsigned seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE(seed);
    const bool diagonals = seed % 2 == 0;
    std::vector<std::string> wide = RandomMaze(seed, 10, 30);
    wide.resize(5);  // 10 columns, 5 rows
    wide[0][0] = '.';
    std::vector<Points> after, alone;
    for (bool first : {true, false}) {
      Motion_Reset();
      if (first) {
        const std::vector<std::string> tall(10, ".....");
        ASSERT_TRUE(GridFrom(tall)->FindPath(path_, 5, 5, 5, 5, diagonals));
      }
      CGrid* grid = GridFrom(wide);
      for (int32_t c = 0; c < 10; ++c)
        for (int32_t r = 0; r < 5; ++r) {
          Path_Get(path_)->Clear();
          const bool found = grid->FindPath(path_, 5, 5, c * 10 + 5, r * 10 + 5, diagonals);
          (first ? after : alone).push_back(found ? PathPoints(path_) : Points{});
          compared += found ? 1 : 0;
        }
    }
    EXPECT_EQ(after, alone);
  }
  EXPECT_GT(compared, 300);
}

// An edit between two searches from the same start is seen by the second: a cell forbidden on
// the way, a cell freed, a rectangle, and another grid searched in between.
TEST_F(MotionPlanningTest, SearchesFromOneStartSeeEveryEditBetweenThem) {
  CGrid* grid = GridFrom({"....", "....", "...."});
  ASSERT_TRUE(grid->FindPath(path_, 5, 5, 35, 5, false));
  EXPECT_EQ(PathPoints(path_), (Points{{5, 5}, {15, 5}, {25, 5}, {35, 5}}));
  grid->AddCell(1, 0);
  ASSERT_TRUE(grid->FindPath(path_, 5, 5, 35, 5, false));
  EXPECT_EQ(PathPoints(path_), (Points{{5, 5}, {5, 15}, {15, 15}, {25, 15}, {25, 5}, {35, 5}}));
  grid->AddRectangle(0, 10, 39, 29);
  EXPECT_FALSE(grid->FindPath(path_, 5, 5, 35, 5, false));
  grid->ClearCell(1, 0);
  ASSERT_TRUE(grid->FindPath(path_, 5, 5, 35, 5, false));
  EXPECT_EQ(PathPoints(path_), (Points{{5, 5}, {15, 5}, {25, 5}, {35, 5}}));
  grid->ClearAll();
  grid->AddCell(2, 0);
  ASSERT_TRUE(grid->FindPath(path_, 5, 5, 35, 5, false));
  EXPECT_EQ(PathPoints(path_), (Points{{5, 5}, {5, 15}, {15, 15}, {25, 15}, {35, 15}, {35, 5}}));
  // Another grid's search, then this one's again from the same start.
  CGrid* other = GridFrom({".."});
  ASSERT_TRUE(other->FindPath(path_, 5, 5, 15, 5, false));
  ASSERT_TRUE(grid->FindPath(path_, 5, 5, 35, 5, true));
  EXPECT_EQ(PathPoints(path_), (Points{{5, 5}, {15, 15}, {25, 15}, {35, 15}, {35, 5}}));
  // A grid destroyed and a new one made in its place with other cells.
  Motion_Reset();
  CGrid* first = GridFrom({"...."});
  ASSERT_TRUE(first->FindPath(path_, 5, 5, 35, 5, false));
  Motion_GridDestroy(0);
  CGrid* second = GridFrom({".#.."});
  EXPECT_FALSE(second->FindPath(path_, 5, 5, 35, 5, false));
  // The search's own copy of the cells cannot be had: a console line, no path, the game goes on.
  const int32_t big = Motion_GridCreate(0, 0, 1000, 1000, 1, 1);
  const size_t printed = Console().size();
  RefusableAllocator_TestLimit() = 3 << 20;
  EXPECT_FALSE(Motion_GridGet(big)->FindPath(path_, 0, 0, 999, 999, false));
  RefusableAllocator_TestLimit() = 0;
  EXPECT_EQ(Console().substr(printed), "mp_grid_path: no memory to search a grid of 1000 x 1000 cells\n");
  EXPECT_TRUE(Motion_GridGet(big)->FindPath(path_, 0, 0, 999, 999, false));
}

TEST_F(MotionPlanningTest, RectanglesAndCellsEditTheGridWithinItsBounds) {
  const int32_t id = Motion_GridCreate(10, 20, 4, 3, 10, 10);
  CGrid* grid = Motion_GridGet(id);
  EXPECT_EQ(grid->GetCell(4, 0), -1);
  EXPECT_EQ(grid->GetCell(0, -1), -1);
  EXPECT_EQ(grid->GetCell(3, 2), 0);
  grid->AddRectangle(25, 35, 500, 41);  // columns 1 to 3 (cut), rows 1 and 2
  for (int32_t c = 0; c < 4; ++c)
    for (int32_t r = 0; r < 3; ++r) EXPECT_EQ(grid->GetCell(c, r), c >= 1 && r >= 1 ? -1 : 0) << c << "," << r;
  grid->ClearRectangle(35, 41, 25, 35);  // reversed corners: columns 1 and 2, rows 1 and 2
  for (int32_t c = 0; c < 4; ++c)
    for (int32_t r = 0; r < 3; ++r) EXPECT_EQ(grid->GetCell(c, r), c == 3 && r >= 1 ? -1 : 0) << c << "," << r;
  grid->AddRectangle(-100, -100, -50, -50);  // wholly before the grid: nothing
  grid->AddCell(9, 9);
  grid->ClearCell(3, 1);
  grid->AddCell(0, 0);
  EXPECT_EQ(grid->GetCell(3, 1), 0);
  EXPECT_EQ(grid->GetCell(0, 0), -1);
  grid->ClearAll();
  EXPECT_TRUE(OnlyFreeOrForbidden(grid));
  EXPECT_EQ(grid->GetCell(0, 0), 0);
  EXPECT_EQ(grid->GetCell(3, 2), 0);
}

TEST_F(MotionPlanningTest, GridsTakeTheFirstEmptySlotAndBadSizesMakeNone) {
  EXPECT_EQ(Motion_GridCreate(0, 0, 2, 2, 8, 8), 0);
  EXPECT_EQ(Motion_GridCreate(0, 0, 2, 2, 8, 8), 1);
  EXPECT_EQ(Motion_GridCreate(0, 0, 2, 2, 8, 8), 2);
  Motion_GridDestroy(1);
  Motion_GridDestroy(1);
  Motion_GridDestroy(99);
  Motion_GridDestroy(-1);
  EXPECT_EQ(Motion_GridGet(1), nullptr);
  EXPECT_EQ(Motion_GridCreate(0, 0, 3, 3, 8, 8), 1);
  EXPECT_EQ(Motion_GridGet(1)->Columns(), 3);

  struct Bad {
    int32_t h, v, w, ht;
  };
  for (const Bad& b : std::vector<Bad>{{0, 3, 8, 8}, {3, -1, 8, 8}, {3, 3, 0, 8}, {3, 3, 8, -8}}) {
    SCOPED_TRACE(std::to_string(b.h) + "x" + std::to_string(b.v) + " of " + std::to_string(b.w) + "x" +
                 std::to_string(b.ht));
    RuntimeError_Reset();
    ShowErrorDialogs = false;
    EXPECT_EQ(Motion_GridCreate(0, 0, b.h, b.v, b.w, b.ht), -1);
    EXPECT_TRUE(Reported("mp_grid_create"));
  }
  // Past the cell limit, or when the cells cannot be had, a console line and no grid; the game
  // goes on. Each case: the counts, and the allocation limit the test puts in place (0: none).
  struct Large {
    int32_t h, v;
    size_t allocationLimit;
    const char* line;
  } large[] = {
      {40000, 40000, 0, "mp_grid_create: a grid of 40000 x 40000 cells is refused: at most 268435456 cells\n"},
      {65536, 32768, 0, "mp_grid_create: a grid of 65536 x 32768 cells is refused: at most 268435456 cells\n"},
      {16385, 16384, 0, "mp_grid_create: a grid of 16385 x 16384 cells is refused: at most 268435456 cells\n"},
      {1000, 1000, 1 << 20, "mp_grid_create: no memory for a grid of 1000 x 1000 cells\n"},
  };
  for (const Large& l : large) {
    const size_t printed = Console().size();
    RefusableAllocator_TestLimit() = l.allocationLimit;
    EXPECT_EQ(Motion_GridCreate(0, 0, l.h, l.v, 1, 1), -1);
    RefusableAllocator_TestLimit() = 0;
    EXPECT_EQ(Console().substr(printed), l.line);
  }
  EXPECT_EQ(Motion_GridCreate(0, 0, 1000, 1000, 1, 1), 3);  // a million cells are fine
  EXPECT_EQ(Motion_GridGet(3)->GetCell(999, 999), 0);
  Motion_GridDestroy(3);
  EXPECT_EQ(Motion_GridCreate(0, 0, 1, 1, 1, 1), 3);
  Motion_GridFreeAll();
  EXPECT_EQ(Motion_GridGet(0), nullptr);
  EXPECT_EQ(Motion_GridCreate(0, 0, 1, 1, 1, 1), 0);
}

TEST_F(MotionPlanningTest, InstancesForbidTheirBoxOrTheirPreciseCells) {
  const int32_t id = Motion_GridCreate(0, 0, 6, 6, 8, 8);
  CGrid* grid = Motion_GridGet(id);
  grid->AddInstance(Add(kOther, 10, 10), false);  // box 10..25: cells 1 to 3 both ways
  for (int32_t c = 0; c < 6; ++c)
    for (int32_t r = 0; r < 6; ++r)
      EXPECT_EQ(grid->GetCell(c, r), c >= 1 && c <= 3 && r >= 1 && r <= 3 ? -1 : 0) << c << "," << r;

  // The speck's mask is its origin pixel: only the cell of (16, 16), whose rectangle is 16..23.
  grid->ClearAll();
  grid->AddInstance(Add(kSolo, 16, 16), true);
  for (int32_t c = 0; c < 6; ++c)
    for (int32_t r = 0; r < 6; ++r) EXPECT_EQ(grid->GetCell(c, r), c == 2 && r == 2 ? -1 : 0) << c << "," << r;
}

TEST_F(MotionPlanningTest, DrawingGivesOneFilledRectanglePerCell) {
  RecordingRender render;
  RenderServiceSlot().Set(&render);
  CGrid* grid = Motion_GridGet(Motion_GridCreate(5, 6, 2, 1, 10, 4));
  grid->AddCell(1, 0);
  grid->Draw();
  EXPECT_EQ(render.rects, (std::vector<RecordedRect>{{5, 6, 15, 10, 0x008000}, {15, 6, 25, 10, 0x0000FF}}));
}

TEST_F(MotionPlanningTest, CopyingIntoADataGridNeedsBothGridsAndTheSameSize) {
  OneDsGrid data;
  DataServiceSlot().Set(&data);
  CGrid* grid = Motion_GridGet(Motion_GridCreate(0, 0, 2, 3, 4, 4));
  grid->AddCell(1, 2);
  data.w = 3, data.h = 2;
  Motion_GridToDsGrid(0, 7);
  EXPECT_TRUE(Reported("\nError, grid sizes do not match (mp_grid_to_ds_grid) \n"));
  EXPECT_TRUE(data.cells.empty());
  RuntimeError_Reset();
  ShowErrorDialogs = false;
  Motion_GridToDsGrid(1, 7);
  EXPECT_TRUE(Reported("\nInvalid source or destination grid\n"));
  RuntimeError_Reset();
  ShowErrorDialogs = false;
  Motion_GridToDsGrid(0, 8);
  EXPECT_TRUE(Reported("\nInvalid source or destination grid\n"));
  data.w = 2, data.h = 3;
  Motion_GridToDsGrid(0, 7);
  EXPECT_EQ(data.cells, (std::vector<std::pair<int32_t, double>>{{0, 0}, {1, 0}, {2, 0}, {100, 0}, {101, 0}, {102, -1}}));
}

TEST_F(MotionPlanningTest, PointDirectionsCountCounterClockwiseWithYDown) {
  EXPECT_EQ(Motion_PointDirection(0, 0, 0, 5), 270.0f);
  EXPECT_EQ(Motion_PointDirection(0, 0, 0, -5), 90.0f);
  EXPECT_EQ(Motion_PointDirection(3, 3, 3, 3), 0.0f);
  EXPECT_EQ(Motion_PointDirection(0, 0, 5, 0), 0.0f);
  EXPECT_EQ(Motion_PointDirection(0, 0, -5, 0), 180.0f);
  EXPECT_NEAR(Motion_PointDirection(0, 0, 5, -5), 45.0f, 1e-4);
  EXPECT_NEAR(Motion_PointDirection(0, 0, 5, 5), 315.0f, 1e-4);
}

TEST_F(MotionPlanningTest, LinearStepsStopAtObstaclesButReportAGoalWithinReach) {
  CInstance* mover = Add(kOther, 0, 0);
  EXPECT_FALSE(Motion_LinearStep(mover, 30, 0, 10, kMotionTargetAll, false));
  EXPECT_EQ(mover->x, 10.0f);
  EXPECT_EQ(mover->direction, 0.0f);
  Wall(40, 0);
  // The goal is within the step but blocked: reached, and the instance stays.
  EXPECT_TRUE(Motion_LinearStep(mover, 30, 0, 50, kMotionTargetAll, false));
  EXPECT_EQ(mover->x, 10.0f);
  EXPECT_TRUE(Motion_LinearStep(mover, 10, 0, 5, kMotionTargetAll, false));  // already there
  // Towards the wall: blocked, no move.
  EXPECT_FALSE(Motion_LinearStep(mover, 100, 0, 20, kMotionTargetAll, false));
  EXPECT_EQ(mover->x, 10.0f);
  // An object target meets any of its instances, solid or not; the ghost is of another object.
  Add(kOther, 10, 40);
  EXPECT_FALSE(Motion_LinearStep(mover, 10, 100, 30, kOther, true));
  EXPECT_EQ(mover->y, 0.0f);
  EXPECT_FALSE(Motion_LinearStep(mover, 10, 100, 30, kHook, true));
  EXPECT_EQ(mover->y, 30.0f);
  EXPECT_EQ(mover->direction, 270.0f);
}

TEST_F(MotionPlanningTest, LinearPathsRecordTheStepsAndLeaveTheInstanceAlone) {
  CInstance* mover = Add(kOther, 0, 0);
  mover->SetDirection(123);
  EXPECT_TRUE(Motion_LinearPath(mover, path_, 40, 0, 10, kMotionTargetAll, false));
  EXPECT_EQ(PathPoints(path_), (Points{{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}}));
  EXPECT_EQ(mover->x, 0.0f);
  EXPECT_EQ(mover->direction, 123.0f);
  Wall(45, 0);
  EXPECT_FALSE(Motion_LinearPath(mover, path_, 80, 0, 10, kMotionTargetAll, false));
  EXPECT_EQ(PathPoints(path_), (Points{{0, 0}, {10, 0}, {20, 0}}));
  EXPECT_EQ(mover->x, 0.0f);
  EXPECT_EQ(mover->direction, 123.0f);
  EXPECT_FALSE(Motion_LinearPath(mover, path_, 20, 0, 0, kMotionTargetAll, false));
  EXPECT_FALSE(Motion_LinearPath(mover, path_ + 1, 20, 0, 5, kMotionTargetAll, false));
  EXPECT_EQ(PathPoints(path_), (Points{{0, 0}, {10, 0}, {20, 0}}));
}

TEST_F(MotionPlanningTest, PotentialSettingsKeepTheirFloorOfOne) {
  EXPECT_EQ(Motion_GetPotentialSettings().maxRotation, 30.0f);
  EXPECT_EQ(Motion_GetPotentialSettings().rotationStep, 10.0f);
  EXPECT_EQ(Motion_GetPotentialSettings().ahead, 3.0f);
  EXPECT_TRUE(Motion_GetPotentialSettings().onSpot);
  Motion_PotentialSettings(0, 0, 0, false);
  EXPECT_EQ(Motion_GetPotentialSettings().maxRotation, 1.0f);
  EXPECT_EQ(Motion_GetPotentialSettings().rotationStep, 1.0f);
  EXPECT_EQ(Motion_GetPotentialSettings().ahead, 1.0f);
  EXPECT_FALSE(Motion_GetPotentialSettings().onSpot);
  Motion_PotentialSettings(45, 2.5f, 1.5f, true);
  EXPECT_EQ(Motion_GetPotentialSettings().maxRotation, 45.0f);
  EXPECT_EQ(Motion_GetPotentialSettings().rotationStep, 2.5f);
  EXPECT_EQ(Motion_GetPotentialSettings().ahead, 1.5f);
}

TEST_F(MotionPlanningTest, APotentialStepBlockedAllRoundTurnsOnTheSpot) {
  CInstance* mover = Add(kOther, 100, 100);
  for (auto [dx, dy] : std::vector<std::pair<float, float>>{
           {-16, -16}, {0, -16}, {16, -16}, {-16, 0}, {16, 0}, {-16, 16}, {0, 16}, {16, 16}})
    Wall(100 + dx, 100 + dy);
  mover->SetDirection(350);
  EXPECT_FALSE(Motion_PotentialStep(mover, 300, 100, 4, kMotionTargetAll, false));
  EXPECT_EQ(mover->x, 100.0f);
  EXPECT_EQ(mover->y, 100.0f);
  EXPECT_EQ(mover->direction, 20.0f);
  Motion_PotentialSettings(30, 10, 3, false);
  EXPECT_FALSE(Motion_PotentialStep(mover, 300, 100, 4, kMotionTargetAll, false));
  EXPECT_EQ(mover->direction, 20.0f);
}

TEST_F(MotionPlanningTest, PotentialStepsTurnAwayFromObstaclesWithinTheMaximumRotation) {
  CInstance* mover = Add(kOther, 0, 0);
  Motion_PotentialSettings(30, 10, 1, true);
  Wall(10, -15);  // ahead, its bottom row level with the mover's top row
  EXPECT_FALSE(Motion_PotentialStep(mover, 200, 0, 4, kMotionTargetAll, false));
  // Straight on is refused; turning down by 10 is the first choice (d - m before d + m) and
  // clears the wall.
  EXPECT_NEAR(mover->direction, 350.0f, 1e-3);
  EXPECT_NEAR(mover->x, 3.939f, 1e-3);
  EXPECT_NEAR(mover->y, 0.695f, 1e-3);
  // A goal within the step: moves onto it when free and reports it reached.
  CInstance* other = Add(kOther, 300, 300);
  EXPECT_TRUE(Motion_PotentialStep(other, 303, 304, 5, kMotionTargetAll, false));
  EXPECT_EQ(other->x, 303.0f);
  EXPECT_EQ(other->y, 304.0f);
}

TEST_F(MotionPlanningTest, PotentialPathsGoRoundObstaclesOrGiveUp) {
  CInstance* mover = Add(kOther, 0, 0);
  Wall(40, 0);
  EXPECT_TRUE(Motion_PotentialPath(mover, path_, 120, 0, 4, 3, kMotionTargetAll, false));
  const Points points = PathPoints(path_);
  ASSERT_GE(points.size(), 3u);
  EXPECT_EQ(points.front(), (std::pair<float, float>{0, 0}));
  EXPECT_EQ(points.back(), (std::pair<float, float>{120, 0}));
  bool wentRound = false;
  for (const auto& p : points) wentRound = wentRound || std::abs(p.second) > 8;
  EXPECT_TRUE(wentRound);
  EXPECT_EQ(mover->x, 0.0f);
  EXPECT_EQ(mover->y, 0.0f);

  // Boxed in: the path stops growing and the plan gives up after 100 still steps.
  CInstance* boxed = Add(kOther, 400, 400);
  for (auto [dx, dy] : std::vector<std::pair<float, float>>{
           {-16, -16}, {0, -16}, {16, -16}, {-16, 0}, {16, 0}, {-16, 16}, {0, 16}, {16, 16}})
    Wall(400 + dx, 400 + dy);
  EXPECT_FALSE(Motion_PotentialPath(boxed, path_, 600, 400, 4, 3, kMotionTargetAll, false));
  EXPECT_EQ(Path_Get(path_)->GetCount(), 1 + 101);
  EXPECT_EQ(boxed->x, 400.0f);
  // The length limit: a factor of 1 leaves no room to go round.
  EXPECT_FALSE(Motion_PotentialPath(mover, path_, 120, 0, 4, 1, kMotionTargetAll, false));
  EXPECT_EQ(mover->x, 0.0f);
  // Refused arguments leave the path as it was.
  const int32_t count = Path_Get(path_)->GetCount();
  EXPECT_FALSE(Motion_PotentialPath(mover, path_, 120, 0, 4, 0.5f, kMotionTargetAll, false));
  EXPECT_FALSE(Motion_PotentialPath(mover, path_, 120, 0, 0, 2, kMotionTargetAll, false));
  EXPECT_FALSE(Motion_PotentialPath(mover, -1, 120, 0, 4, 2, kMotionTargetAll, false));
  EXPECT_EQ(Path_Get(path_)->GetCount(), count);
}

}  // namespace
