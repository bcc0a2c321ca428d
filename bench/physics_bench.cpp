// A room's physics world with 1,000 boxes falling into a bin and piling up: the engine's update
// (previous positions, the library's step, the write-back to the instances, the contacts recorded
// and dispatched) against b2World::Step of the same world built directly in the library, the two
// stepped in lockstep so that both stand in the same state at every step. Each episode times 300
// steps of each on this thread's processor clock; the ratio is the median of five episodes.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <box2d/box2d.h>

#include "bench/paired_ratio.h"
#include "engine/physics/physics_fixture.h"
#include "engine/physics/physics_world.h"
#include "engine/world/instance.h"

namespace {

constexpr int kColumns = 40, kRows = 25;  // 1,000 boxes
constexpr float kScale = 0.1f;            // metres per pixel
constexpr float kHalf = 0.25f;            // box half extent, metres
constexpr int kSteps = 300, kEpisodes = 5, kSpeed = 60;

struct Placed {
  float x, y;  // metres
};
std::vector<Placed> Boxes() {
  std::vector<Placed> out;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c)
      out.push_back(Placed{1.0f + float(c) * 0.55f + (r % 2) * 0.1f, -2.0f - float(r) * 0.55f});
  return out;
}

// The bin: a floor and two walls, static, in both worlds.
void AddBin(b2World& world) {
  b2BodyDef def;
  b2Body* bin = world.CreateBody(&def);
  b2PolygonShape shape;
  shape.SetAsBox(12, 0.5f, b2Vec2(12, 10), 0);
  bin->CreateFixture(&shape, 0);
  shape.SetAsBox(0.5f, 15, b2Vec2(0, -5), 0);
  bin->CreateFixture(&shape, 0);
  shape.SetAsBox(0.5f, 15, b2Vec2(24, -5), 0);
  bin->CreateFixture(&shape, 0);
}

struct EngineScene {
  std::unique_ptr<CPhysicsWorld> world;
  std::vector<std::unique_ptr<CInstance>> instances;
  ~EngineScene() {
    world.reset();  // the instances let go of their bodies first
  }
};

std::unique_ptr<EngineScene> MakeEngineScene() {
  auto scene = std::make_unique<EngineScene>();
  scene->world = std::make_unique<CPhysicsWorld>(kScale, kSpeed);
  AddBin(scene->world->World());
  CPhysicsFixture* box = PhysicsFixture_Create();
  box->SetBoxShape(kHalf, kHalf);
  box->SetDensity(1);
  // A shared positive group: every box collides with every other without collision events.
  box->SetCollisionGroup(1);
  int32_t id = 100001;
  for (const Placed& p : Boxes()) {
    auto instance = std::make_unique<CInstance>(p.x / kScale, p.y / kScale, id++, 0, false);
    scene->world->BindFixture(box, instance.get(), 0, 0);
    scene->instances.push_back(std::move(instance));
  }
  PhysicsFixture_Delete(box->id);
  // The bin's fixtures have no record of the engine's: give them the group as well.
  for (b2Body* b = scene->world->World().GetBodyList(); b; b = b->GetNext())
    for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext())
      if (!f->GetUserData().pointer) {
        b2Filter filter = f->GetFilterData();
        filter.groupIndex = 1;
        f->SetFilterData(filter);
      }
  return scene;
}

std::unique_ptr<b2World> MakePlainWorld() {
  auto world = std::make_unique<b2World>(b2Vec2(0, 10));
  AddBin(*world);
  b2PolygonShape shape;
  shape.SetAsBox(kHalf, kHalf);
  for (const Placed& p : Boxes()) {
    b2BodyDef def;
    def.type = b2_dynamicBody;
    // Where the engine puts the body of an instance at these pixels, to the last bit.
    const float x = p.x / kScale, y = p.y / kScale;
    def.position.Set(x * kScale, y * kScale);
    world->CreateBody(&def)->CreateFixture(&shape, 1);
  }
  return world;
}

// One episode: both worlds from their start, stepped in turn; engine time over library time.
double Episode(double* settledHeight) {
  std::unique_ptr<EngineScene> engine = MakeEngineScene();
  std::unique_ptr<b2World> plain = MakePlainWorld();
  const float dt = 1.0f / kSpeed;
  double engineSeconds = 0, plainSeconds = 0;
  for (int s = 0; s < kSteps; ++s) {
    const bool engineFirst = s % 2 == 0;
    for (int side = 0; side < 2; ++side) {
      const double start = paired_ratio::ThreadSeconds();
      if ((side == 0) == engineFirst) {
        engine->world->Update(kSpeed, false);
        engineSeconds += paired_ratio::ThreadSeconds() - start;
      } else {
        plain->Step(dt, 10, 10);
        plain->ClearForces();
        plainSeconds += paired_ratio::ThreadSeconds() - start;
      }
    }
  }
  // The pile's top, so that the run shows the boxes did pile up (pixels, y down).
  float top = 1e9f;
  for (const auto& i : engine->instances) top = std::min(top, i->y);
  *settledHeight = top;
  return engineSeconds / plainSeconds;
}

}  // namespace

int main() {
  std::vector<double> ratios;
  double top = 0;
  for (int e = 0; e < kEpisodes; ++e) ratios.push_back(Episode(&top));
  std::sort(ratios.begin(), ratios.end());
  std::printf("1,000 boxes piling up for %d steps; the top of the pile at y = %.0f pixels (the floor at 95)\n", kSteps, top);
  std::printf("physics world update / b2World::Step of the same world: %.2fx (goal 1.2x; episodes %.2f to %.2f)\n",
              ratios[ratios.size() / 2], ratios.front(), ratios.back());
  return 0;
}
