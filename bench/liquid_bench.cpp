// A world's liquid of 10,000 particles (a 100 x 100 block falling freely) stepped by the liquid
// layer, against a plain struct-array loop doing the same work: gravity, the neighbour pairs
// within a diameter from a grid of one-diameter cells (built by counting sort), the same pressure
// and damping arithmetic per pair, and the move. Both start from the same block and step in
// lockstep on this thread's processor clock; the ratio is the median of paired rounds.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <box2d/box2d.h>

#include "bench/paired_ratio.h"
#include "engine/physics/liquid/liquid_system.h"

namespace {

constexpr int kSide = 100;  // 10,000 particles
constexpr float kRadius = 0.05f, kDt = 1.0f / 60;

// The anchor: the same arithmetic over a plain array.
struct Plain {
  struct P {
    float x, y, vx, vy;
  };
  std::vector<P> p;
  std::vector<int> cellStart, order, cellOf;
  std::vector<float> weight;
  struct Pair {
    int a, b;
    float w, nx, ny;
  };
  std::vector<Pair> pairs;

  [[gnu::noinline]] void Step(float gy) {
    const float d = 2 * kRadius, d2 = d * d;
    const size_t n = p.size();
    for (P& q : p) q.vy += kDt * gy;
    // Cells of the block's box, counting-sorted.
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (const P& q : p) minX = std::min(minX, q.x), minY = std::min(minY, q.y), maxX = std::max(maxX, q.x), maxY = std::max(maxY, q.y);
    const int w = int((maxX - minX) / d) + 1, h = int((maxY - minY) / d) + 1;
    cellStart.assign(size_t(w * h + 1), 0);
    cellOf.resize(n);
    order.resize(n);
    for (size_t i = 0; i < n; ++i) {
      const int c = int((p[i].y - minY) / d) * w + int((p[i].x - minX) / d);
      cellOf[i] = c;
      ++cellStart[size_t(c) + 1];
    }
    for (size_t c = 1; c < cellStart.size(); ++c) cellStart[c] += cellStart[c - 1];
    std::vector<int> fill(cellStart.begin(), cellStart.end() - 1);
    for (size_t i = 0; i < n; ++i) order[size_t(fill[size_t(cellOf[i])]++)] = int(i);
    pairs.clear();
    for (size_t i = 0; i < n; ++i) {
      const int cx = cellOf[i] % w, cy = cellOf[i] / w;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int x = cx + dx, y = cy + dy;
          if (x < 0 || y < 0 || x >= w || y >= h) continue;
          const int c = y * w + x;
          for (int k = cellStart[size_t(c)]; k < cellStart[size_t(c) + 1]; ++k) {
            const int j = order[size_t(k)];
            if (j <= int(i)) continue;
            const float bx = p[size_t(j)].x - p[i].x, by = p[size_t(j)].y - p[i].y;
            const float l2 = bx * bx + by * by;
            if (l2 >= d2) continue;
            const float l = std::sqrt(l2);
            const float inv = l > 1e-6f ? 1 / l : 0;
            pairs.push_back(Pair{int(i), j, 1 - l / d, bx * inv, l > 1e-6f ? by * inv : 1});
          }
        }
    }
    weight.assign(n, 0);
    for (const Pair& q : pairs) weight[size_t(q.a)] += q.w, weight[size_t(q.b)] += q.w;
    const float crossing = d / kDt;
    for (const Pair& q : pairs) {
      P& a = p[size_t(q.a)];
      P& b = p[size_t(q.b)];
      auto crowd = [](float v) { return std::max(0.0f, std::min(v, 5.0f) - 1.0f); };
      const float pressure = 0.05f * crossing * (crowd(weight[size_t(q.a)]) + crowd(weight[size_t(q.b)]) + q.w) * q.w;
      const float closing = std::min(0.0f, (b.vx - a.vx) * q.nx + (b.vy - a.vy) * q.ny);
      const float j = (pressure - 0.5f * closing * q.w * 2) * 0.5f;
      a.vx -= j * q.nx, a.vy -= j * q.ny;
      b.vx += j * q.nx, b.vy += j * q.ny;
    }
    for (P& q : p) q.x += kDt * q.vx, q.y += kDt * q.vy;
  }
};

// One episode: both from the same block, 120 steps in lockstep (the order alternating); the
// liquid's time over the plain loop's.
double Episode(int* pairs) {
  b2World world(b2Vec2(0, 10));
  LiquidSystem liquid;
  liquid.radius = kRadius;
  Plain plain;
  const uint8_t colour[4] = {0, 0, 255, 255};
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const b2Vec2 at(float(x) * 2 * kRadius * 0.9f, float(y) * 2 * kRadius * 0.9f);
      liquid.CreateParticle(0, at, b2Vec2(0, 0), colour, 0);
      plain.p.push_back(Plain::P{at.x, at.y, 0, 0});
    }
  double liquidSeconds = 0, plainSeconds = 0;
  for (int s = 0; s < 120; ++s)
    for (int side = 0; side < 2; ++side) {
      const double start = paired_ratio::ThreadSeconds();
      if ((side == 0) == (s % 2 == 0)) {
        liquid.Step(kDt, world);
        liquidSeconds += paired_ratio::ThreadSeconds() - start;
      } else {
        plain.Step(10);
        plainSeconds += paired_ratio::ThreadSeconds() - start;
      }
    }
  *pairs = int(plain.pairs.size());
  return liquidSeconds / plainSeconds;
}

}  // namespace

int main() {
  std::vector<double> ratios;
  int pairs = 0;
  for (int e = 0; e < 5; ++e) ratios.push_back(Episode(&pairs));
  std::sort(ratios.begin(), ratios.end());
  std::printf("liquid step of %d particles (%d neighbour pairs at the end) / the plain struct-array loop: %.2fx "
              "(episodes %.2f to %.2f)\n",
              kSide * kSide, pairs, ratios[2], ratios.front(), ratios.back());
  return 0;
}
