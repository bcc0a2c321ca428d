// The anchor actors: a Step and a Draw that do the same small work as the benchmarks' handlers;
// and the plain loops that the mask and path benchmarks compare with.
#include "bench/anchor/anchor.h"

#include <algorithm>
#include <cmath>

namespace {

// Running total that every Thing's Step and Draw adds to, read back through Anchor_Work; it is
// never reset, so it keeps growing across all benchmark runs in the process.
int64_t g_work = 0;

// The one concrete actor: Step adds bit 0 of the id and Draw adds bit 1, so id 7 adds 1 on Step
// and 2 on Draw.
class Thing final : public AnchorActor {
 public:
  void Step() override { g_work += id & 1; }
  void Draw() override { g_work += id & 2; }
};

}  // namespace

AnchorActor::~AnchorActor() = default;

// Lays the actors out in rows of 640, so i = 1300 sits at x 20, y 2; the previous position starts
// equal to the current one.
std::vector<std::unique_ptr<AnchorActor>> Anchor_MakeActors(int count, int32_t firstId, float hspeed, float vspeed) {
  std::vector<std::unique_ptr<AnchorActor>> actors;
  actors.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    auto actor = std::make_unique<Thing>();
    actor->id = firstId + i;
    actor->x = actor->xprevious = float(i % 640);
    actor->y = actor->yprevious = float(i / 640);
    actor->hspeed = hspeed;
    actor->vspeed = vspeed;
    actors.push_back(std::move(actor));
  }
  return actors;
}

int64_t Anchor_Work() { return g_work; }

// Walks room pixels column by column and maps each one into both masks' own coordinates; pixels
// outside either mask are skipped, and the scan stops at the first pixel solid in both. With ax 0
// and bx 8, room x 8 is column 8 of a and column 0 of b.
bool Anchor_MasksMeet(const uint8_t* a, int aw, int ah, int ax, int ay, const uint8_t* b, int bw, int bh, int bx,
                      int by, int left, int top, int right, int bottom) {
  for (int x = left; x <= right; ++x)
    for (int y = top; y <= bottom; ++y) {
      const int u = x - ax, v = y - ay, s = x - bx, t = y - by;
      if (u < 0 || v < 0 || u >= aw || v >= ah || s < 0 || t < 0 || s >= bw || t >= bh) continue;
      if (a[v * aw + u] && b[t * bw + s]) return true;
    }
  return false;
}

void Anchor_PolylineAt(const std::vector<float>& xs, const std::vector<float>& ys, const std::vector<float>& dist,
                       float d, float* x, float* y) {
  // Searching from the second entry finds the first cumulative distance above d; one less is the
  // start of its segment. With dist {0, 10, 25} and d 12 the search lands on 25, so i is 1.
  const size_t i = size_t(std::upper_bound(dist.begin() + 1, dist.end(), d) - dist.begin()) - 1;
  // A d at or past the last distance gives i = size - 1; clamping to size - 2 keeps j + 1 in
  // range, so dist needs at least two entries. The example gives j 1 and f = (12 - 10) / 15 ≈
  // 0.13.
  const size_t j = std::min(i, dist.size() - 2);
  const float f = (d - dist[j]) / (dist[j + 1] - dist[j]);
  *x = xs[j] + (xs[j + 1] - xs[j]) * f;
  *y = ys[j] + (ys[j + 1] - ys[j]) * f;
}

void Anchor_UpdateParticles(AnchorParticle* particles, size_t count, const AnchorParticleType& t) {
  constexpr float kDegrees = 3.14159265358979f / 180.0f;
  // Triangle wave over k in [0, 4q): it rises from -1 to 1 as s goes from 0 to 2, then falls back.
  // With q 6: k 6 gives 0, k 12 gives 1, k 18 gives 0.
  auto wobble = [](int64_t k, int q) {
    const float s = float(k) / float(q);
    return (s > 2 ? 4 - s : s) - 1;
  };
  for (size_t i = 0; i < count; ++i) {
    AnchorParticle& p = particles[i];
    ++p.age;
    p.xprevious = p.x, p.yprevious = p.y;
    // Speed is clamped at zero so a negative increment cannot reverse the particle.
    p.speed = std::max(p.speed + t.speedIncrement, 0.0f);
    p.direction += t.directionIncrement;
    p.orientation += t.orientationIncrement;
    // Screen y grows downward, so the sines are negated; the default gravity direction of 270 then
    // pulls toward larger y.
    const float vx = p.speed * std::cos(p.direction * kDegrees) + t.gravity * std::cos(t.gravityDirection * kDegrees);
    const float vy = -p.speed * std::sin(p.direction * kDegrees) - t.gravity * std::sin(t.gravityDirection * kDegrees);
    p.speed = std::sqrt(vx * vx + vy * vy);
    // The angle is turned back into degrees with y flipped: moving up (vx 0, vy -1) gives atan2
    // -90, so d is 90; moving down gives 90, so d is 270. The next step wraps d into [0, 360).
    float d = std::atan2(vy, vx) / kDegrees;
    d = d <= 0 ? -d : 360 - d;
    p.direction = d - std::floor(d / 360.0f) * 360.0f;
    // The seed shifts each particle's wobble phase. The direction wobble repeats every 24 steps
    // and the speed wobble every 20.
    const float direction = p.direction + t.directionWiggle * wobble((p.age + 3 * int64_t(p.seed)) % 24, 6);
    const float speed = p.speed + t.speedWiggle * wobble((p.age + 4 * int64_t(p.seed)) % 20, 5);
    p.x += std::cos(direction * kDegrees) * speed;
    p.y -= std::sin(direction * kDegrees) * speed;
    p.size = std::max(p.size + t.sizeIncrement, 0.0f);
    // c runs from 0 to 2 over the particle's life. The first half blends alpha[0] into alpha[1]
    // and the second half blends alpha[1] into alpha[2]; at age 30 of 40, c is 1.5, giving half of
    // alpha[1] plus half of alpha[2].
    const float c = 2.0f * float(p.age) / float(p.life);
    p.alpha = c < 1 ? (1 - c) * t.alpha[0] + c * t.alpha[1] : (2 - c) * t.alpha[1] + (c - 1) * t.alpha[2];
  }
}
