// Sprite pixel tests and path positions, the per-instance work of collisions and path motion:
// the precise test of two 64 x 64 ring masks whose rings never meet (the whole overlap scanned),
// unscaled, scaled and rotated, against a plain loop over the same masks at integer offsets; and a
// position along a smooth closed path against a plain binary search over the same polyline.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/anchor/anchor.h"
#include "bench/ratio_reporter.h"
#include "engine/resources/path.h"
#include "engine/resources/sprite.h"

namespace {

constexpr int kSize = 64;

// A ring between the radii r0 and r1 about the middle.
std::vector<uint8_t> Ring(float r0, float r1) {
  std::vector<uint8_t> m(size_t(kSize) * kSize);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const float d = std::hypot(x - 31.5f, y - 31.5f);
      m[size_t(y) * kSize + size_t(x)] = d >= r0 && d < r1;
    }
  return m;
}

std::unique_ptr<CSprite> RingSprite(float r0, float r1) {
  auto s = std::make_unique<CSprite>();
  s->width = s->height = kSize;
  s->frameCount = 1;
  s->masks = {Ring(r0, r1)};
  s->hasMasks = true;
  return s;
}

// A wide ring and a small one inside its hole, boxes overlapping by 48 x 48.
struct Pair {
  std::unique_ptr<CSprite> outer = RingSprite(28, 32), inner = RingSprite(4, 8);
};

void Precise(benchmark::State& state, float scale, float angle) {
  Pair p;
  SpritePlacement a, b;
  a.box = {0, 0, 63, 63};
  b.box = {8, 8, 71, 71};
  b.x = b.y = 8;
  a.xscale = a.yscale = scale;
  a.angle = angle;
  for (auto _ : state) benchmark::DoNotOptimize(p.outer->PreciseCollision(a, p.inner.get(), b));
}

void BM_PreciseUnscaled(benchmark::State& state) { Precise(state, 1, 0); }
void BM_PreciseScaled(benchmark::State& state) { Precise(state, 1.0001f, 0); }
void BM_PreciseRotated(benchmark::State& state) { Precise(state, 1, 0.001f); }

void BM_AnchorMasks(benchmark::State& state) {
  Pair p;
  for (auto _ : state)
    benchmark::DoNotOptimize(Anchor_MasksMeet(p.outer->masks[0].data(), kSize, kSize, 0, 0, p.inner->masks[0].data(),
                                              kSize, kSize, 8, 8, 8, 8, 63, 63));
}

CPath Smooth() {
  CPath path;
  path.SetKind(1);
  for (int i = 0; i < 63; ++i) {
    const float a = float(i) * 6.2831853f / 63;
    path.AddPoint(640 + 500 * std::cos(a), 360 + 300 * std::sin(a), 100);
  }
  return path;
}

void BM_PathPosition(benchmark::State& state) {
  const CPath path = Smooth();
  float t = 0, x, y, s;
  for (auto _ : state) {
    path.GetPosition(t, &x, &y, &s);
    benchmark::DoNotOptimize(x);
    t = t >= 1 ? 0 : t + 0.0013f;
  }
}

void BM_AnchorPolyline(benchmark::State& state) {
  const CPath path = Smooth();
  std::vector<float> xs, ys, dist;
  for (const PathComputedPoint& q : path.Computed()) {
    xs.push_back(q.x);
    ys.push_back(q.y);
    dist.push_back(q.distance);
  }
  const float length = path.GetLength();
  float t = 0, x, y;
  for (auto _ : state) {
    Anchor_PolylineAt(xs, ys, dist, std::min(length * t, length - 0.001f), &x, &y);
    benchmark::DoNotOptimize(x);
    t = t >= 1 ? 0 : t + 0.0013f;
  }
}

BENCHMARK(BM_PreciseUnscaled);
BENCHMARK(BM_PreciseScaled);
BENCHMARK(BM_PreciseRotated);
BENCHMARK(BM_AnchorMasks);
BENCHMARK(BM_PathPosition);
BENCHMARK(BM_AnchorPolyline);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* name : {"BM_PreciseUnscaled", "BM_PreciseScaled", "BM_PreciseRotated"})
    std::printf("%s / plain mask loop: %.2f\n", name, reporter.Ratio(name, "BM_AnchorMasks"));
  std::printf("BM_PathPosition / plain polyline search: %.2f\n", reporter.Ratio("BM_PathPosition", "BM_AnchorPolyline"));
  benchmark::Shutdown();
  return 0;
}
