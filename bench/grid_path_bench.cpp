// Grid path search: mp_grid_path's search across a 200 x 200 grid with walls, from one corner
// to the other, written into a path resource; against a plain breadth-first search over the
// same cells (a vector of marks, std::deque, the walk back into a vector of points). Prints the
// ratio, with and without diagonal moves.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <deque>
#include <utility>
#include <vector>

#include "bench/ratio_reporter.h"
#include "engine/core/seams/resource_services.h"
#include "engine/resources/path.h"
#include "engine/world/motion_planning.h"

namespace {

constexpr int kSize = 200;
constexpr int kCell = 8;

// Walls every 10 columns, each with one gap, alternating between near the top and near the
// bottom so that the path snakes across the whole grid.
bool Wall(int column, int row) {
  if (column % 10 != 5) return false;
  const bool gapAtBottom = (column / 10) % 2 == 0;
  return gapAtBottom ? row < kSize - 3 : row > 2;
}

struct Setup {
  int32_t grid = -1;
  int32_t path = -1;
  Setup() {
    Resources_RegisterServices();
    Path_Init();
    path = Path_Add();
    grid = Motion_GridCreate(0, 0, kSize, kSize, kCell, kCell);
    for (int c = 0; c < kSize; ++c)
      for (int r = 0; r < kSize; ++r)
        if (Wall(c, r)) Motion_GridGet(grid)->AddCell(c, r);
  }
};
Setup& TheSetup() {
  static Setup setup;
  return setup;
}

void BM_GridPath(benchmark::State& state) {
  Setup& s = TheSetup();
  const bool diagonals = state.range(0) != 0;
  CGrid* grid = Motion_GridGet(s.grid);
  for (auto _ : state) {
    const bool found = grid->FindPath(s.path, 1, 1, kSize * kCell - 2, kSize * kCell - 2, diagonals);
    benchmark::DoNotOptimize(found);
  }
  state.counters["points"] = Path_Get(s.path)->GetCount();
}

// The same search over a plain grid: marks in a vector, a std::deque queue, the diagonal rule of
// the grid, and the walk back into a vector of points.
std::vector<std::pair<int, int>> PlainSearch(bool diagonals) {
  std::vector<int> marks(kSize * kSize);
  for (int c = 0; c < kSize; ++c)
    for (int r = 0; r < kSize; ++r) marks[c * kSize + r] = Wall(c, r) ? -1 : 0;
  const int start = 0, goal = (kSize - 1) * kSize + kSize - 1;
  std::deque<int> queue;
  marks[start] = 1;
  queue.push_back(start);
  bool found = false;
  while (!queue.empty()) {
    const int at = queue.front();
    queue.pop_front();
    if (at == goal) {
      found = true;
      break;
    }
    const int c = at / kSize, r = at % kSize, w = marks[at] + 1;
    const bool left = c > 0 && marks[at - kSize] == 0, right = c + 1 < kSize && marks[at + kSize] == 0;
    const bool up = r > 0 && marks[at - 1] == 0, down = r + 1 < kSize && marks[at + 1] == 0;
    auto reach = [&](int cell) {
      marks[cell] = w;
      queue.push_back(cell);
    };
    if (left) reach(at - kSize);
    if (right) reach(at + kSize);
    if (up) reach(at - 1);
    if (down) reach(at + 1);
    if (!diagonals) continue;
    if (down && left && marks[at - kSize + 1] == 0) reach(at - kSize + 1);
    if (up && left && marks[at - kSize - 1] == 0) reach(at - kSize - 1);
    if (down && right && marks[at + kSize + 1] == 0) reach(at + kSize + 1);
    if (up && right && marks[at + kSize - 1] == 0) reach(at + kSize - 1);
  }
  std::vector<std::pair<int, int>> points;
  if (!found) return points;
  int c = kSize - 1, r = kSize - 1;
  points.push_back({c, r});
  static constexpr int kMoves[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
  while (c != 0 || r != 0) {
    const int want = marks[c * kSize + r] - 1;
    for (int k = 0; k < (diagonals ? 8 : 4); ++k) {
      const int nc = c + kMoves[k][0], nr = r + kMoves[k][1];
      if (nc < 0 || nr < 0 || nc >= kSize || nr >= kSize || marks[nc * kSize + nr] != want) continue;
      if (k >= 4 && (marks[nc * kSize + r] == -1 || marks[c * kSize + nr] == -1)) continue;
      c = nc, r = nr;
      break;
    }
    points.push_back({c * kCell + kCell / 2, r * kCell + kCell / 2});
  }
  return {points.rbegin(), points.rend()};
}

void BM_PlainBreadthFirst(benchmark::State& state) {
  const bool diagonals = state.range(0) != 0;
  size_t points = 0;
  for (auto _ : state) {
    std::vector<std::pair<int, int>> path = PlainSearch(diagonals);
    points = path.size();
    benchmark::DoNotOptimize(path.data());
  }
  state.counters["points"] = double(points);
}

BENCHMARK(BM_GridPath)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainBreadthFirst)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("mp_grid_path / plain breadth-first, 4 neighbours: %.2fx\n",
              reporter.Ratio("BM_GridPath/0", "BM_PlainBreadthFirst/0"));
  std::printf("mp_grid_path / plain breadth-first, 8 neighbours: %.2fx\n",
              reporter.Ratio("BM_GridPath/1", "BM_PlainBreadthFirst/1"));
  benchmark::Shutdown();
  return 0;
}
