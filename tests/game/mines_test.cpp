// Mines: placed on their cell's centre; armed only once complete, a zombie within 55 pixels (not
// 56) starts the two-second countdown, and the blast hurts only zombies, by distance up to twice
// the range, with blood by the damage; the warning light's pulse, the pale unfinished mine and its
// trigger circle.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/game/draw_log.h"
#include "tests/game/game_values.h"
#include "tests/game/map_objects_test_support.h"
#include "tests/game/survivor_test_support.h"

namespace mines_test {

namespace {

using namespace survivor_test;
using map_objects_test::EnterMap;

constexpr double kMx = 1034, kMy = 374;  // a cell centre on open ground east of the squad's room
constexpr double kNoone = -4;

CInstance* Zombie(GameHarness& h, double x, double y, double hp = 1000) {
  CInstance* z = h.Create(res::obj_zombie, x, y);
  h.SetVar(z, var::hp, hp);
  HoldStill(h, z);
  return z;
}

CInstance* Mine(GameHarness& h, double level, bool built) {
  CInstance* m = h.Create(res::obj_mine, kMx, kMy);
  h.SetVar(m, var::level, level);
  h.SetVar(m, var::owner, kNoone);  // as the build button leaves it, for a mine nobody ordered
  if (built) Builtin(h, "event_user", {0}, m);
  return m;
}

bool Alive(GameHarness& h, double id) { return Real(Builtin(h, "instance_exists", {id})) > 0.5; }

void ClearAll(GameHarness& h) {
  for (int object : {res::abs_zombie, res::abs_survivor, res::abs_buildable, res::abs_explodable, res::obj_soldier_encounter,
                     res::obj_blood_effect, res::obj_pt_explosion})
    Clear(h, object);
  h.Step();
}

TEST(MinesTest, ArmedOnlyWhenCompleteAndTriggeredWithinItsRange) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    RemoveKillerZones(h);
    CInstance* placed = h.Create(res::obj_mine, kMx + 15, kMy - 20);
    h.SetVar(placed, var::owner, kNoone);
    EXPECT_EQ(placed->x, kMx);
    EXPECT_EQ(placed->y, kMy);
    EXPECT_EQ(Real(h.Var(placed, var::damage)), 140);
    EXPECT_EQ(Real(h.Var(placed, var::range)), 55);
    EXPECT_EQ(Real(h.Var(placed, var::timer)), 60);
    EXPECT_EQ(Real(h.Var(placed, var::interaction_length)), 150);
    EXPECT_EQ(placed->GetAlarm(0), -1);
    ClearAll(h);
    const struct Case {
      const char* what;
      bool built;
      double distance;
      bool triggered;
    } cases[] = {
        {"at 55 pixels", true, 55, true},
        {"at 56 pixels", true, 56, false},
        {"unfinished, a zombie on it", false, 0, false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      CInstance* m = Mine(h, 0, c.built);
      Zombie(h, kMx - c.distance, kMy);
      h.Step(3);
      EXPECT_EQ(m->GetAlarm(0) > 0, c.triggered) << m->GetAlarm(0);
      if (c.triggered) {
        // A zombie that leaves does not stop it; the countdown is not restarted.
        const int left = m->GetAlarm(0);
        EXPECT_EQ(left, 60 - 3 + 1);
        Clear(h, res::abs_zombie);
        h.Step(5);
        EXPECT_EQ(m->GetAlarm(0), left - 5);
      }
      ClearAll(h);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Sixty steps after a zombie came near, the blast: 140 on the mine, 70 at 55 pixels, about 12.7 at
// 100 and nothing at 111, with one blood splash per started 50 points; survivors, turrets, strangers
// and barrels are untouched; the mine is gone and its owner's count with it.
TEST(MinesTest, TheBlastHurtsZombiesByDistance) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    RemoveKillerZones(h);
    Interface(h);
    game_test::MarkHintsSeen(h);  // a bitten soldier's hint would pause the map
    CInstance* engineer = h.Create(res::obj_engineer, 1166, 110);
    h.SetVar(engineer, var::mines_builded, 3);
    CInstance* m = Mine(h, 1, true);
    h.SetVar(m, var::owner, double(engineer->id));
    const double id = m->id;
    const struct Spot {
      double dx, dy, lost;
      int blood;
    } spots[] = {{0, 0, 140, 3}, {55, 0, 70, 2}, {0, 100, 140 * (1 - 100.0 / 110), 1}, {-111, 0, 0, 0}};
    std::vector<CInstance*> zombies;
    for (const Spot& s : spots) zombies.push_back(Zombie(h, kMx + s.dx, kMy + s.dy));
    // A soldier that reaches no zombie, kept away from their bites until the blast.
    CInstance* soldier = h.Create(res::obj_soldier, kMx + 300, kMy + 200);
    h.SetVar(soldier, var::hp, 100);
    SetWeaponStat(h, soldier, "range", 1);
    CInstance* barrel = h.Create(res::abs_explodable, kMx - 44, kMy + 44);
    CInstance* turret = h.Create(res::obj_turret, kMx + 44, kMy - 88);
    h.SetVar(turret, var::hp, 50);
    ASSERT_TRUE(h.RunUntil([&] { return m->GetAlarm(0) > 0; }, 3));
    // Sixty steps from the trigger the alarm rings: after 59 it stands at 1.
    int steps = 0;
    while (steps < 61 && m->GetAlarm(0) > 1) {
      h.Step();
      ++steps;
    }
    EXPECT_EQ(steps, 59);
    ASSERT_EQ(m->GetAlarm(0), 1);
    // The blast itself, looked at before anything else moves: blood at rest goes within its
    // first step. The soldier comes within its reach for it.
    h.OnGameThread([&] { soldier->SetPosition(kMx - 44, kMy - 66); });
    const double soldierHp = Real(h.Var(soldier, var::hp));
    Builtin(h, "event_perform", {2, 0}, m);
    EXPECT_FALSE(Alive(h, id));
    for (size_t i = 0; i < zombies.size(); ++i) {
      SCOPED_TRACE(spots[i].dx + spots[i].dy);
      EXPECT_NEAR(Real(h.Var(zombies[i], var::hp)), 1000 - spots[i].lost, 1e-9);
    }
    // Blood where each zombie stands, as many as its damage asks for, flying away from the mine
    // within 15 degrees.
    for (size_t i = 0; i < zombies.size(); ++i) {
      const double away = std::atan2(-spots[i].dy, spots[i].dx) * 180 / 3.14159265358979323846;
      int n = 0;
      for (CInstance* b : h.Instances(res::obj_blood_effect)) {
        if (b->x != zombies[i]->x || b->y != zombies[i]->y) continue;
        ++n;
        EXPECT_LE(std::fabs(std::remainder(b->direction - away, 360)), 15 + 1e-9) << i;
      }
      EXPECT_EQ(n, spots[i].blood) << i;
    }
    EXPECT_EQ(Real(h.Var(soldier, var::hp)), soldierHp);
    EXPECT_EQ(Real(h.Var(turret, var::hp)), 50);
    EXPECT_TRUE(Alive(h, barrel->id));
    EXPECT_GE(h.Instances(res::obj_pt_explosion).size(), 2u);
    EXPECT_EQ(Real(h.Var(engineer, var::mines_builded)), 2);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Complete: the armed frame of its level; while counting, the light over it fades in and out over
// eight steps. Unfinished: the pale frame of its level and the red trigger circle, then black and
// opaque again.
TEST(MinesTest, TheWarningLightPulsesAndAnUnfinishedMineShowsItsReach) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    RemoveKillerZones(h);
    game_test::DrawLog log;
    CInstance* m = Mine(h, 2, true);
    h.Step();
    std::vector<game_test::DrawCall> calls = log.Calls("draw_sprite_ext", m);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Number(1), 5);
    EXPECT_EQ(calls[0].Number(8), 1);
    const double alphas[] = {0, 0.25, 0.5, 0.75, 1, 0.75, 0.5, 0.25};
    for (int alarm = 17; alarm >= 8; --alarm) {
      h.OnGameThread([&] { m->SetAlarm(0, alarm + 1); });
      log.Clear();
      h.Step();
      ASSERT_EQ(m->GetAlarm(0), alarm);
      calls = log.Calls("draw_sprite_ext", m);
      ASSERT_EQ(calls.size(), 2u) << alarm;
      EXPECT_EQ(calls[1].Number(1), 8);
      EXPECT_DOUBLE_EQ(calls[1].Number(8), alphas[alarm % 8]) << alarm;
    }
    Clear(h, res::obj_mine);
    h.Step();
    CInstance* pale = Mine(h, 1, false);
    log.Clear();
    h.Step();
    calls = log.Calls("draw_sprite_ext", pale);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Number(1), 1);
    EXPECT_EQ(calls[0].Number(8), 0.25);
    const std::vector<game_test::DrawCall> circles = log.Calls("draw_circle", pale);
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_EQ(circles[0].Number(0), kMx);
    EXPECT_EQ(circles[0].Number(1), kMy);
    EXPECT_EQ(circles[0].Number(2), 55);
    EXPECT_EQ(circles[0].Number(3), 1);
    EXPECT_EQ(circles[0].colour, 255u);
    EXPECT_NEAR(circles[0].alpha, 0.25, 1 / 255.0);  // the drawing alpha is kept in 8 bits
    // Its Draw leaves the colour black and the alpha opaque.
    Builtin(h, "draw_set_colour", {16777215});
    Builtin(h, "draw_set_alpha", {0.5});
    Builtin(h, "event_perform", {8, 0}, pale);
    EXPECT_EQ(Real(Builtin(h, "draw_get_alpha")), 1);
    EXPECT_EQ(Real(Builtin(h, "draw_get_colour")), 0);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace mines_test
