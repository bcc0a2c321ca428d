// The anchor actors: a Step and a Draw that do the same small work as the benchmarks' handlers.
#include "bench/anchor/anchor.h"

namespace {

int64_t g_work = 0;

class Thing final : public AnchorActor {
 public:
  void Step() override { g_work += id & 1; }
  void Draw() override { g_work += id & 2; }
};

}  // namespace

AnchorActor::~AnchorActor() = default;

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
