// The frame's depth merge: 10,000 instances and 2,000 tiles of one view walked from the highest
// depth down, each instance handed to the sprite draw and each tile culled against the view and
// handed to the background draw, against a plain C++ game that keeps its actors and tiles in two
// depth-sorted arrays and merges them with the same calls. Both draw through a counting resource
// service, so what is timed is the walk, the tests and the calls, not the pixels. The ratio is given
// from the medians of five runs and timed in pairs on the thread's clock, and beside it the
// instructions per instance or tile that callgrind counts for each merge, which do not vary with
// the machine's load.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/anchor/anchor.h"
#include "bench/instruction_counts.h"
#include "bench/paired_ratio.h"
#include "bench/ratio_reporter.h"
#include "engine/core/seams/resource_services.h"
#include "engine/render/screen_drawing.h"
#include "engine/world/instance.h"
#include "engine/world/room.h"

namespace {

constexpr int kInstances = 10000, kTiles = 2000;
const ViewBounds kView{0, 0, 640, 480};

class CountingResources final : public ResourceServices {
 public:
  int64_t sprites = 0, tiles = 0;
  bool Background_GetSize(int32_t, int32_t* w, int32_t* h) override {
    *w = *h = 16;
    return true;
  }
  void Sprite_DrawSimple(int32_t, int32_t frame, float, float) override { sprites += 1 + frame; }
  void Background_DrawPart(int32_t, float, float, float, float, float, float, float, float, uint32_t,
                           float) override {
    ++tiles;
  }
};

CountingResources g_resources;

struct Scene {
  std::unique_ptr<CRoom> room = std::make_unique<CRoom>();
  // The plain game: its actors made one after another, an array of them sorted by depth
  // (highest first) with their depths beside them, and its tiles sorted the same way.
  std::vector<std::unique_ptr<AnchorActor>> actors;
  struct Sorted {
    AnchorActor* actor;
    float depth;
  };
  std::vector<Sorted> byDepth;
  std::vector<RoomTile> tiles;
};

Scene& TheScene() {
  static Scene* scene = [] {
    auto* s = new Scene;
    Instance_SetLastId(100000);
    s->room->width = 4000, s->room->height = 4000;
    for (int i = 0; i < kInstances; ++i) {
      CInstance* instance = s->room->AddInstance(float(i * 7 % 4000), float(i * 13 % 4000), -1);
      RoomInstanceList_Remove(&s->room->active, instance);
      instance->depth = float(i % 100);
      RoomInstanceList_InsertByDepth(&s->room->active, instance);
      instance->visible = true;
      instance->sprite_index = 0;
    }
    for (int i = 0; i < kTiles; ++i) {
      RoomTile tile;
      tile.x = float(i * 16 % 4000), tile.y = float(i * 16 / 4000 * 16);
      tile.width = tile.height = 16;
      tile.depth = float(i % 100) + 0.5f;
      tile.background = 0;
      s->room->AddTile(tile);
      s->tiles.push_back(tile);
    }
    s->room->SortTiles();
    std::stable_sort(s->tiles.begin(), s->tiles.end(), [](const RoomTile& a, const RoomTile& b) {
      return a.depth > b.depth;
    });
    s->actors = Anchor_MakeActors(kInstances, 100001, 0, 0);
    for (int i = 0; i < kInstances; ++i)
      s->byDepth.push_back(Scene::Sorted{s->actors[size_t(i)].get(), float(i % 100)});
    std::stable_sort(s->byDepth.begin(), s->byDepth.end(),
                     [](const Scene::Sorted& a, const Scene::Sorted& b) { return a.depth > b.depth; });
    Room_SetCurrent(s->room.get());
    ResourceServiceSlot().Set(&g_resources);
    return s;
  }();
  return *scene;
}

void BM_EngineMerge(benchmark::State& state) {
  TheScene();
  for (auto _ : state) GR_DrawByDepth(kView);
  benchmark::DoNotOptimize(g_resources.sprites);
  state.SetItemsProcessed(state.iterations() * (kInstances + kTiles));
}

// The same merge written for one game: instance first at equal depths, tiles culled the same way.
void PlainMerge(Scene& s, ResourceServices& resources) {
  size_t a = 0, t = 0;
  while (a < s.byDepth.size() || t < s.tiles.size()) {
    if (a < s.byDepth.size() && (t == s.tiles.size() || s.tiles[t].depth <= s.byDepth[a].depth)) {
      AnchorActor* actor = s.byDepth[a++].actor;
      actor->Draw();
      resources.Sprite_DrawSimple(0, 0, actor->x, actor->y);
      continue;
    }
    const RoomTile& tile = s.tiles[t++];
    if (tile.x > float(kView.right) || tile.y > float(kView.bottom) || tile.x + 16 < float(kView.left) ||
        tile.y + 16 < float(kView.top))
      continue;
    resources.Background_DrawPart(0, 0, 0, 16, 16, tile.x, tile.y, 1, 1, 0xFFFFFF, 1);
  }
}

void BM_PlainMerge(benchmark::State& state) {
  Scene& s = TheScene();
  ResourceServices& resources = ResourceService();
  for (auto _ : state) PlainMerge(s, resources);
  benchmark::DoNotOptimize(Anchor_Work());
  state.SetItemsProcessed(state.iterations() * (kInstances + kTiles));
}

// Medians of five runs each (only the aggregates are reported, so the ratio below takes the
// medians), so that one run slowed by the machine does not decide it.
constexpr int kRepetitions = 5;
BENCHMARK(BM_EngineMerge)->MinTime(1.0)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainMerge)->MinTime(1.0)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// A benchmark's name as the repetitions report it.
std::string Repeated(const char* name) {
  return std::string(name) + "/min_time:1.000/repeats:" + std::to_string(kRepetitions);
}

}  // namespace

int main(int argc, char** argv) {
  if (instruction_counts::Counting(argc, argv)) {
    Scene& s = TheScene();
    GR_DrawByDepth(kView);  // the first merge finds the lists as every later one does
    instruction_counts::Measure("engine merge", [] { GR_DrawByDepth(kView); });
    instruction_counts::Measure("plain merge", [&] { PlainMerge(s, ResourceService()); });
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  Scene& s = TheScene();
  const double paired = paired_ratio::Median([] { GR_DrawByDepth(kView); }, [&] { PlainMerge(s, ResourceService()); });
  std::printf("engine merge time / plain merge time: %.2fx, timed in pairs on the thread's clock: %.2fx (goal: at "
              "most 2x)\n",
              reporter.Ratio(Repeated("BM_EngineMerge"), Repeated("BM_PlainMerge")), paired);
  instruction_counts::PrintPerItem(instruction_counts::Collect(), "instance or tile", "engine merge", "plain merge",
                                   kInstances + kTiles);
  benchmark::Shutdown();
  return 0;
}
