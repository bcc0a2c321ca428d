// A mover's route search as the game makes it: map_define (the wave map rebuilt from the room's
// colliders) and map_calculate_path (the wave and the back-trace into a path resource) from one
// corner of a 1280 x 880 map to the other, past runs of walls that make the route snake; against
// a plain breadth-first search over the same cells (a vector of marks, a std::deque, the walk back
// into a vector of points). The game runs for real; the benchmarks run inside its first step in
// that map. Prints the ratio of the medians.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/services.h"
#include "bench/ratio_reporter.h"
#include "engine/core/function_table.h"
#include "engine/core/seams/world_services.h"
#include "engine/world/instance.h"
#include "engine/world/main_loop.h"
#include "engine/world/runner.h"
#include "game/foundation/game_support.h"
#include "game/game_descriptor.h"

namespace {

// The map's grid: 29 x 20 room cells and the six-cell margin.
constexpr int kColumns = 35, kRows = 26;
constexpr int kStartX = 6, kStartY = 6, kTargetX = 34, kTargetY = 25;

struct Bench {
  CInstance* mover = nullptr;
  GameValue path;
  int argc = 0;
  char** argv = nullptr;
  RatioReporter reporter;
  bool ran = false;
} g_bench;

GameValue Builtin(const char* name, std::vector<GameValue> arguments, CInstance* self = nullptr) {
  int32_t index = -1;
  GameValue result;
  if (!Function_Find(name, &index)) return result;
  std::vector<Value*> pointers;
  for (GameValue& a : arguments) pointers.push_back(&*a);
  Function_CallByIndex(self, self, *result, int(pointers.size()), index, pointers.data());
  return result;
}

// Walls in every fourth room column, each leaving one cell open, at the bottom and the top in
// turn.
void BuildWalls() {
  for (int column = 2, n = 0; column < 28; column += 4, ++n) {
    const bool gapAtBottom = n % 2 == 0;
    const GameValue wall = Builtin("instance_create", {column * 44.0, gapAtBottom ? 0.0 : 44.0, res::obj_wall});
    CInstance* w = Instance_Lookup(int32_t(Value_ToReal(&*wall)));
    w->SetImageYScale(19);
  }
}

void BM_WaveMapSearch(benchmark::State& state) {
  CInstance* mover = g_bench.mover;
  double found = 0, points = 0;
  for (auto _ : state) {
    CallScript(mover, mover, res::map_define);
    const GameValue ok = CallScript(mover, mover, res::map_calculate_path,
                                    {kStartX, kStartY, kTargetX, kTargetY, GameValue::CopyOf(*Slot(mover, var::map)), g_bench.path});
    found = Value_ToReal(&*ok);
  }
  points = Value_ToReal(&*Builtin("path_get_number", {g_bench.path}));
  state.counters["found"] = found;
  state.counters["points"] = points;
}

// The same cells as the defined map, searched with the same eight neighbours, the walk back
// taking the first neighbour one wave lower.
std::vector<std::pair<int, int>> PlainSearch(const std::vector<int>& blocked) {
  std::vector<int> marks(blocked);
  std::deque<int> queue{kStartY * kColumns + kStartX};
  marks[size_t(queue.front())] = 1;
  const int dx[8] = {-1, 1, 0, 0, -1, 1, -1, 1}, dy[8] = {0, 0, -1, 1, -1, -1, 1, 1};
  bool found = false;
  while (!queue.empty() && !found) {
    const int at = queue.front();
    queue.pop_front();
    const int cx = at % kColumns, cy = at / kColumns;
    for (int k = 0; k < 8 && !found; ++k) {
      const int nx = cx + dx[k], ny = cy + dy[k];
      if (nx < 0 || ny < 0 || nx >= kColumns || ny >= kRows || marks[size_t(ny * kColumns + nx)] != 0) continue;
      marks[size_t(ny * kColumns + nx)] = marks[size_t(at)] + 1;
      queue.push_back(ny * kColumns + nx);
      found = nx == kTargetX && ny == kTargetY;
    }
  }
  std::vector<std::pair<int, int>> points;
  if (!found) return points;
  int cx = kTargetX, cy = kTargetY;
  points.emplace_back(cx, cy);
  while (cx != kStartX || cy != kStartY) {
    const int want = marks[size_t(cy * kColumns + cx)] - 1;
    for (int k = 0; k < 8; ++k) {
      const int nx = cx + dx[k], ny = cy + dy[k];
      if (nx < 0 || ny < 0 || nx >= kColumns || ny >= kRows || marks[size_t(ny * kColumns + nx)] != want) continue;
      cx = nx, cy = ny;
      break;
    }
    points.emplace_back(cx, cy);
  }
  return points;
}

void BM_PlainBreadthFirst(benchmark::State& state) {
  // The blocked cells as the game's map holds them.
  CallScript(g_bench.mover, g_bench.mover, res::map_define);
  const GameValue map = GameValue::CopyOf(*Slot(g_bench.mover, var::map));
  std::vector<int> blocked(kColumns * kRows);
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) blocked[size_t(r * kColumns + c)] = Value_ToReal(&*Element(map, r, c)) != 0 ? -1 : 0;
  size_t points = 0;
  for (auto _ : state) {
    std::vector<std::pair<int, int>> route = PlainSearch(blocked);
    points = route.size();
    benchmark::DoNotOptimize(route.data());
  }
  state.counters["points"] = double(points);
}

BENCHMARK(BM_WaveMapSearch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainBreadthFirst)->Unit(benchmark::kMicrosecond);

// The game's steps: the first asks for the map, the first step in it builds the walls and the
// mover and runs the benchmarks, then ends the game.
void AtStep() {
  if (g_bench.ran) return;
  if (MainLoop().currentRoomIndex != res::r_map_hospital_hall) {
    Builtin("room_goto", {res::r_map_hospital_hall});
    return;
  }
  BuildWalls();
  g_bench.mover = Instance_Lookup(int32_t(Value_ToReal(&*Builtin("instance_create", {22, 22, res::obj_soldier}))));
  g_bench.path = Builtin("path_add", {});
  Slot(g_bench.mover, var::new_target_x) = 1254;
  Slot(g_bench.mover, var::new_target_y) = 858;
  benchmark::RunSpecifiedBenchmarks(&g_bench.reporter);
  g_bench.ran = true;
  WorldService().Game_End();
}

void Descriptor(GameCodeDescriptor* descriptor) {
  Game_GetCodeDescriptor(descriptor);
  Game_InstallIndexCheck();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  char pattern[] = "/tmp/holdout-wave-bench-XXXXXX";
  const std::filesystem::path home = mkdtemp(pattern);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("ALSOFT_DRIVERS", "null", 1);
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  MainLoop_SetFrameHook(AtStep);
  // The plan's console lines go to a file, as a player's run writes them.
  std::vector<std::string> args = {"holdout", "-noerrors", "-debugoutput", (home / "console.txt").string()};
  std::vector<char*> runnerArgv;
  for (std::string& a : args) runnerArgv.push_back(a.data());
  App_RegisterServices();
  const int code = RunnerMain(int(runnerArgv.size()), runnerArgv.data(), Descriptor);
  MainLoop_SetFrameHook(nullptr);
  std::filesystem::remove_all(home);
  if (code != 0 || !g_bench.ran) {
    std::fprintf(stderr, "the game did not reach the map\n");
    return 1;
  }
  std::printf("map_define + map_calculate_path / plain breadth-first, corner to corner on 1280 x 880: %.1fx\n",
              g_bench.reporter.Ratio("BM_WaveMapSearch", "BM_PlainBreadthFirst"));
  benchmark::Shutdown();
  return 0;
}
