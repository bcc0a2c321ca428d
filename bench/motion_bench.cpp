// The motion and collision phases of a step over 10,000 moving instances of two objects (5,000
// each, one collision pair between them), against a plain loop over arrays that does the same
// arithmetic: friction and gravity checks, the move, each instance's box from its sprite, and
// the box test of every pair. Prints the ratio.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/bench_handlers.h"
#include "bench/ratio_reporter.h"
#include "engine/core/code.h"
#include "engine/core/seams/resource_services.h"
#include "engine/core/seams/world_services.h"
#include "engine/world/event_dispatch.h"
#include "engine/world/instance.h"
#include "engine/world/main_loop.h"
#include "engine/world/object.h"
#include "engine/world/room.h"
#include "engine/world/step.h"

namespace {

constexpr int kPerObject = 5000;
constexpr int kSize = 8;            // every sprite is 8 x 8 with the origin at the top left
constexpr float kField = 4000;      // instances are spread over a square this wide
int64_t g_hits = 0;

void CollisionHandler(CInstance*, CInstance*) { ++g_hits; }

CompiledCodeEntry g_entries[1] = {{"rwl_Object_oA_Collision_oB", CollisionHandler, nullptr}};
GameCodeDescriptor g_descriptor;

struct OneSprite : ResourceServices {
  bool Sprite_GetInfo(int32_t index, SpriteInfo* out) override {
    if (index != 0) return false;
    *out = SpriteInfo{kSize, kSize, 0, 0, 0, 0, kSize - 1, kSize - 1, 1, false, 0};
    return true;
  }
};

// The same instances as arrays.
struct Arrays {
  std::vector<float> x, y, hspeed, vspeed, friction, gravity;
  std::vector<int32_t> left, top, right, bottom;
  void Add(float px, float py, float h, float v) {
    x.push_back(px);
    y.push_back(py);
    hspeed.push_back(h);
    vspeed.push_back(v);
    friction.push_back(0);
    gravity.push_back(0);
    left.push_back(0);
    top.push_back(0);
    right.push_back(0);
    bottom.push_back(0);
  }
  size_t Size() const { return x.size(); }
};

// A pseudo-random spread that is the same every run.
float Spread(uint32_t* seed) {
  *seed = *seed * 1664525u + 1013904223u;
  return float(*seed >> 8) / float(1u << 24) * kField;
}

struct World {
  CRoom room;
  OneSprite sprites;
  Arrays arrays;
  World() {
    World_RegisterServices();
    ResourceServiceSlot().Set(&sprites);
    g_descriptor.compiledCodeCount = 1;
    g_descriptor.codeTable = g_entries;
    Code_SetCompiledGame(&g_descriptor);
    Object_Init();
    CObject* a = Object_Lookup(Object_Add());
    CObject* b = Object_Lookup(Object_Add());
    a->sprite = b->sprite = 0;
    Bench_AddHandler(a, kEventCollision, b->index, 0);
    ObjectLists_Rebuild();
    Room_SetCurrent(&room);
    room.width = room.height = int32_t(kField);
    uint32_t seed = 12345;
    for (int k = 0; k < 2 * kPerObject; ++k) {
      const float x = Spread(&seed), y = Spread(&seed);
      const float h = float(k % 7) - 3, v = float(k % 5) - 2;
      CInstance* i = room.AddInstance(x, y, k % 2);
      i->SetHSpeed(h);
      i->SetVSpeed(v);
      arrays.Add(x, y, h, v);
    }
  }
};
World& TheWorld() {
  static World world;
  return world;
}

// Motion (friction, gravity, paths, the move) and the collision phase, as a step runs them.
void BM_MotionAndCollisions(benchmark::State& state) {
  TheWorld();
  for (auto _ : state) {
    UpdateMotion(false);
    Handle_Collision();
  }
  benchmark::DoNotOptimize(g_hits);
  state.SetItemsProcessed(int64_t(state.iterations()) * 2 * kPerObject);
}

int32_t Round(double v) { return int32_t(std::nearbyint(v)); }

// The same work over arrays: the move, the boxes, and the box test of every pair of the two
// halves (even and odd indices, as the objects alternate).
void BM_PlainArrays(benchmark::State& state) {
  Arrays& a = TheWorld().arrays;
  const size_t n = a.Size();
  for (auto _ : state) {
    for (size_t i = 0; i < n; ++i) {
      if (a.friction[i] != 0 || a.gravity[i] != 0) a.hspeed[i] = 0;
      a.x[i] = float(double(a.x[i]) + a.hspeed[i]);
      a.y[i] = float(double(a.y[i]) + a.vspeed[i]);
      a.left[i] = Round(double(a.x[i]));
      a.right[i] = Round(double(kSize) + a.left[i]) - 1;
      a.top[i] = Round(double(a.y[i]));
      a.bottom[i] = Round(double(kSize) + a.top[i]) - 1;
    }
    for (size_t q = 0; q < n; q += 2)
      for (size_t r = 1; r < n; r += 2)
        if (a.left[r] < a.right[q] + 1 && a.left[q] < a.right[r] + 1 && a.top[r] < a.bottom[q] + 1 &&
            a.top[q] < a.bottom[r] + 1)
          ++g_hits;
  }
  benchmark::DoNotOptimize(g_hits);
  state.SetItemsProcessed(int64_t(state.iterations()) * 2 * kPerObject);
}

BENCHMARK(BM_MotionAndCollisions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainArrays)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("motion and collisions / plain arrays: %.2fx\n",
              reporter.Ratio("BM_MotionAndCollisions", "BM_PlainArrays"));
  benchmark::Shutdown();
  return 0;
}
