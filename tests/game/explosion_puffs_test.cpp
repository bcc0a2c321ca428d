// Explosion puffs on the test map: a cluster of fireballs round the blast point, each with its own
// size and the same animation speed, shown as soon as it is made and gone at the end of its one
// pass of the animation, a delay range of -1 included; now and then a puff of the engine's smoke.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/particles/effects.h"
#include "engine/particles/particle_system.h"
#include "tests/game/effects_test_support.h"

namespace explosion_puffs_test {

namespace {

using namespace effects_test;

std::vector<CInstance*> Puffs(GameHarness& h) { return h.Instances(res::obj_pt_explosion); }

TEST(ExplosionPuffsTest, EachPuffIsScatteredSizedShownAtOnceAndGoneAfterOnePass) {
  struct Case {
    const char* name;
    double count, speed, scaleLow, scaleHigh, spread, delayLow, delayHigh;
    size_t puffs;
    int lifeSteps;  // 10 frames at the speed
  };
  const Case cases[] = {
      {"a bullet's blast", 3, 0.5, 0.5, 1.5, 25, 1, 8, 3, 20},
      {"a mine's blast", 4, 0.25, 0.5, 1.5, 20, 0, 10, 4, 40},
      // Both delays -1: no alarm runs, and the puff is shown like the others.
      {"delays of -1", 1, 0.5, 1, 1, 0, -1, -1, 1, 20},
      {"a count is taken whole", 2.9, 1, 0.5, 0.5, 5, 1, 1, 2, 10},
      {"no count", 0, 0.5, 0.5, 1.5, 25, 1, 8, 0, 0},
      {"a negative count", -3, 0.5, 0.5, 1.5, 25, 1, 8, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameHarness game;
    const int code = game.Run([&](GameHarness& h) {
      ASSERT_TRUE(h.GotoRoom(res::r_map_test));
      constexpr double x = 640, y = 400;
      h.Call(res::pt_create_explosion, {x, y, c.count, c.speed, c.scaleLow, c.scaleHigh, c.spread, c.delayLow, c.delayHigh});
      const std::vector<CInstance*> puffs = Puffs(h);
      ASSERT_EQ(puffs.size(), c.puffs);
      if (puffs.empty()) return;
      std::vector<double> ids;
      for (CInstance* p : puffs) {
        ids.push_back(p->id);
        EXPECT_LE(std::fabs(p->x - x), c.spread);
        EXPECT_LE(std::fabs(p->y - y), c.spread);
        EXPECT_EQ(std::fmod(p->x - x, 1), 0) << "whole-number offsets";
        const double sx = Get(h, p, "image_xscale");
        EXPECT_EQ(sx, Get(h, p, "image_yscale"));
        EXPECT_GE(sx, std::min(c.scaleLow, c.scaleHigh) - 1e-6);
        EXPECT_LE(sx, std::max(c.scaleLow, c.scaleHigh) + 1e-6);
        EXPECT_NEAR(Get(h, p, "image_speed"), c.speed, 1e-6);
        EXPECT_EQ(Get(h, p, "visible"), 1);
        const double alarm = p->GetAlarm(0);
        if (c.delayLow < 0) {
          EXPECT_EQ(alarm, -1);
        } else {
          EXPECT_GE(alarm, c.delayLow);
          EXPECT_LE(alarm, c.delayHigh);
        }
      }
      if (puffs.size() > 1 && c.scaleLow != c.scaleHigh) {
        EXPECT_NE(Get(h, puffs[0], "image_xscale"), Get(h, puffs[1], "image_xscale")) << "each its own size";
      }
      h.Step(c.lifeSteps - 1);
      for (double id : ids) EXPECT_TRUE(Exists(h, id)) << "still playing";
      h.Step();
      EXPECT_TRUE(Puffs(h).empty());
    });
    EXPECT_EQ(code, 0) << game.Console();
  }
}

TEST(ExplosionPuffsTest, AboutOnePuffInThreeAddsSmokeWithin25PixelsOfItsFireball) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    constexpr double x = 640, y = 400;
    auto smoke = [&] {
      int n = 0;
      h.OnGameThread([&] {
        if (ParticleSystem* s = ParticleSystem_Get(Effect_System(true))) n = int(s->particles.size());
      });
      return n;
    };
    const int before = smoke();
    // Forty puffs on the blast point, none shown a second time by its alarm.
    h.Call(res::pt_create_explosion, {x, y, 40, 0.5, 1, 1, 0, -1, -1});
    const int made = smoke() - before;
    // A smoke effect of the rounded size 2 or 3 makes 16 or 11 particles: some puffs made one,
    // far from all of them.
    EXPECT_GT(made, 0);
    EXPECT_LT(made, 40 * 11 / 2);
    h.OnGameThread([&] {
      const ParticleSystem* s = ParticleSystem_Get(Effect_System(true));
      ASSERT_TRUE(s);
      for (const Particle& p : s->particles) {
        // 25 pixels from the fireball, plus the effect's own scatter of up to 30.
        EXPECT_LE(std::fabs(p.x - x), 25 + 30 + 1);
        EXPECT_LE(std::fabs(p.y - y), 25 + 30 + 1);
      }
    });
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace explosion_puffs_test
