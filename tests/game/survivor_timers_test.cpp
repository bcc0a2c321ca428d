// A survivor's timers at room speed 30 and its death: the soldier's armor mending by type, the
// infection that turns it into a zombie unless cured, bleeding a point every two seconds, the
// affliction hints, the turn before the ordered shot, the upgrade overlay holding the afflictions,
// and what a death leaves and tells by its kind.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/game/survivor_test_support.h"

namespace survivor_timers_test {

namespace {

using namespace survivor_test;

constexpr double kX = 858, kY = 154;

int Markers(GameHarness& h, double kind, double points) {
  int n = 0;
  for (CInstance* f : h.Instances(res::obj_fly))
    n += Real(h.Var(f, var::type)) == kind && Real(h.Var(f, var::points)) == points;
  return n;
}

// Steps until alarm n of the instance fires (reads 0 after a step), at most max; the count.
int StepsToAlarm(GameHarness& h, CInstance* s, int n, int max) {
  for (int steps = 1; steps <= max; ++steps) {
    h.Step();
    if (h.Instances(res::abs_survivor).empty() || s->GetAlarm(n) == 0) return steps;  // gone: fired
  }
  return -1;
}

TEST(SurvivorTimersTest, TheSoldiersArmorMendsByType) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    // A medic's alarm 0 fires once, five seconds after it was made, and is not armed again.
    CInstance* medic = h.Create(res::obj_medic, 946, 154);
    const int first = StepsToAlarm(h, medic, 0, 200);
    EXPECT_NEAR(first, 150, 1);
    h.Step();
    EXPECT_EQ(medic->GetAlarm(0), -1);

    const struct Case {
      const char* what;
      double type, durability;
      double after;
      int marker;  // the gain shown, 0 none
      int next;    // the steps to the next tick
    } cases[] = {
        {"no armor", -1, 0, 0, 0, 30},
        {"light, worn down", 0, 30, 50, 20, 150},
        {"light, nearly full: the gain shown whole", 0, 45, 50, 20, 150},
        {"medium at 90", 1, 90, 100, 25, 90},
        {"heavy, full", 2, 200, 200, 0, 150},
        {"the hazard suit mends on no armor's second", 3, 0, 0, 0, 30},
        {"the radar too", 4, 0, 0, 0, 30},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      CInstance* s = h.Create(res::obj_soldier, kX, kY);
      h.SetVar(s, var::equip_armor_type, c.type);
      h.SetVar(s, var::equip_armor_durability, c.durability);
      h.OnGameThread([&] { s->SetAlarm(0, 1); });
      h.Step();
      EXPECT_EQ(Real(h.Var(s, var::equip_armor_durability)), c.after);
      EXPECT_EQ(Markers(h, 3, c.marker), c.marker ? 1 : 0);
      EXPECT_EQ(s->GetAlarm(0), c.next);
      for (CInstance* f : h.Instances(res::obj_fly)) Builtin(h, "instance_destroy", {}, f);
      Builtin(h, "instance_destroy", {}, s);
      h.Step();
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(SurvivorTimersTest, InfectionBleedingAndTheirCures) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    CInstance* session = h.Instances(res::obj_session_survival)[0];
    // A bite that infects arms alarm 1 for room speed x (15 + 5 x resistance): 450 and 750 steps.
    for (const double resistance : {0.0, 2.0}) {
      CInstance* s = h.Create(res::obj_soldier, kX, kY);
      h.SetVar(s, var::is_infection, 1);
      h.OnGameThread([&] { s->SetAlarm(1, int32_t(30 * (15 + 5 * resistance))); });
      const size_t zombies = h.Instances(res::obj_zombie).size();
      const int steps = StepsToAlarm(h, s, 1, 800);
      EXPECT_EQ(steps, 30 * (15 + 5 * resistance)) << resistance;
      h.Step();
      EXPECT_TRUE(h.Instances(res::abs_survivor).empty());
      const std::vector<CInstance*> now = h.Instances(res::obj_zombie);
      ASSERT_EQ(now.size(), zombies + 1);
      CInstance* z = now.back();
      EXPECT_EQ(z->x, kX);
      EXPECT_EQ(z->y, kY);
      const std::vector<CInstance*> pops = h.Instances(res::obj_popup);
      ASSERT_EQ(pops.size(), 1u);
      EXPECT_EQ(Real(h.Var(pops[0], var::owner)), z->id);
      EXPECT_EQ(pops[0]->y, kY - 20);
      // It leaves nothing behind, but the mission controller hears of it.
      EXPECT_TRUE(h.Instances(res::obj_death_effect).empty());
      EXPECT_TRUE(h.Instances(res::obj_blood_effect).empty());
      EXPECT_GT(session->GetAlarm(1), 0) << "its loss reaction is on the way";
      for (int object : {res::obj_zombie, res::obj_popup}) for (CInstance* i : h.Instances(object)) Builtin(h, "instance_destroy", {}, i);
      h.OnGameThread([&] { session->SetAlarm(1, -1); });
      h.Step();
    }

    // Cured in time: the alarm finds nothing to do; the step does not arm it again.
    CInstance* s = h.Create(res::obj_soldier, kX, kY);
    h.SetVar(s, var::is_infection, 1);
    h.OnGameThread([&] { s->SetAlarm(1, 40); });
    h.Step(20);
    h.SetVar(s, var::is_infection, 0);
    h.Step(40);
    EXPECT_EQ(h.Instances(res::abs_survivor).size(), 1u);
    EXPECT_EQ(s->GetAlarm(1), -1);
    // Infected with the alarm idle, the step arms it at 1.
    h.SetVar(s, var::is_infection, 1);
    h.Step();
    EXPECT_EQ(s->GetAlarm(1), 1);
    h.SetVar(s, var::is_infection, 0);
    h.Step(3);

    // Bleeding: the step starts the tick at once, then a point every 60 steps, never below 0.
    h.SetVar(s, var::hp, 3);
    h.SetVar(s, var::is_bleeding, 1);
    h.Step();
    EXPECT_EQ(s->GetAlarm(2), 1);
    h.Step();
    EXPECT_EQ(Real(h.Var(s, var::hp)), 2);
    EXPECT_EQ(s->GetAlarm(2), 60);
    EXPECT_EQ(h.Instances(res::obj_fly).size(), 1u);
    CInstance* marker = h.Instances(res::obj_fly)[0];
    EXPECT_EQ(Real(h.Var(marker, var::type)), 10);
    EXPECT_EQ(Text(h.Var(marker, var::prefix)) + String(h.Var(marker, var::points)), "-1");
    EXPECT_EQ(marker->y, kY - 25 - 1) << "made in the alarm, risen a pixel in its first step";
    // The next tick comes 60 steps later (the alarm arms itself again as it fires).
    int ticks = 0;
    while (Real(h.Var(s, var::hp)) == 2 && ticks < 100) {
      h.Step();
      ++ticks;
    }
    EXPECT_EQ(ticks, 60);
    EXPECT_EQ(Real(h.Var(s, var::hp)), 1);
    // Healed of it: the pending tick does nothing and the alarm stays idle.
    h.SetVar(s, var::is_bleeding, 0);
    h.Step(70);
    EXPECT_EQ(Real(h.Var(s, var::hp)), 1);
    EXPECT_EQ(s->GetAlarm(2), -1);
    // At 1 point the next tick brings it to 0, and it dies in that step.
    h.SetVar(s, var::is_bleeding, 1);
    h.Step(2);
    EXPECT_TRUE(h.Instances(res::abs_survivor).empty());
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The afflictions' hints (alarms 3 to 5) are asked for on the survival maps; each opens its window,
// which is closed before the next.
TEST(SurvivorTimersTest, TheAfflictionHints) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    h.Call(res::tutorial_initialize);
    CInstance* s = h.Create(res::obj_medic, kX, kY);
    const struct {
      int alarm;
      int hint;
    } hints[] = {{3, 8}, {4, 9}, {5, 10}};
    for (const auto& hint : hints) {
      EXPECT_EQ(Real(Element(h.Global(var::tutorial_state), hint.hint)), 0);
      h.OnGameThread([&] { s->SetAlarm(hint.alarm, 1); });
      h.Step();
      EXPECT_EQ(Real(Element(h.Global(var::tutorial_state), hint.hint)), 1) << hint.alarm;
      const std::vector<CInstance*> windows = h.Instances(res::obj_popup_window);
      ASSERT_EQ(windows.size(), 1u) << hint.alarm;
      EXPECT_EQ(Real(h.Var(windows[0], var::type)), hint.hint);
      Builtin(h, "instance_destroy", {}, windows[0]);
      h.Step();
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Ordered to shoot an explodable behind it, a soldier turns at most turn_speed degrees a step and
// fires once, when it faces it within a degree; a target gone ends the order.
TEST(SurvivorTimersTest, TurnThenShoot) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    // The bullet's own step stands aside: it would hit the barrel and be gone within the step.
    HandlerStandIn bulletWaits("rwl_Object_obj_bullet_Step_0", [](CInstance*, CInstance*) {});
    ASSERT_TRUE(bulletWaits.Found());
    Interface(h);
    CInstance* s = h.Create(res::obj_soldier, kX, kY);
    h.SetVar(s, var::equip_current, 1);
    h.SetVar(s, var::equip_primary_type, 1);
    h.SetVar(s, var::equip_primary_ammo, 5);
    for (const auto& [key, value] : {std::pair<const char*, double>{"range", 300}, {"attack", 10}, {"damage", 5}})
      SetWeaponStat(h, s, key, value);
    h.OnGameThread([&] { s->SetImageAngle(90); });  // facing east
    CInstance* barrel = h.Create(res::abs_explodable, kX - 150, kY);
    h.SetVar(s, var::explode_target_id, double(barrel->id));
    h.OnGameThread([&] { s->SetAlarm(6, 1); });
    std::vector<double> angles;
    int steps = 0;
    while (h.Instances(res::obj_bullet).empty() && steps < 60) {
      h.Step();
      angles.push_back(s->image_angle);
      ++steps;
    }
    ASSERT_EQ(h.Instances(res::obj_bullet).size(), 1u);
    EXPECT_GT(steps, 12);  // 180 degrees at 15 at most
    double last = 90;
    for (double a : angles) {
      const double turned = std::fabs(std::remainder(a - last, 360.0));
      EXPECT_LE(turned, 15 + 1e-3);
      last = a;
    }
    EXPECT_LT(std::fabs(std::remainder(angles.back() - 270, 360.0)), 1);
    EXPECT_LE(s->GetAlarm(6), 0) << "not armed again";
    h.Step(20);
    EXPECT_EQ(h.Instances(res::obj_bullet).size(), 1u) << "one shot";

    // The target gone: the pending turn ends.
    CInstance* other = h.Create(res::abs_explodable, kX, kY + 150);
    h.SetVar(s, var::explode_target_id, double(other->id));
    h.OnGameThread([&] { s->SetAlarm(6, 3); });
    Builtin(h, "instance_destroy", {}, other);
    const float before = s->image_angle;
    h.Step(5);
    EXPECT_EQ(s->GetAlarm(6), -1);
    EXPECT_EQ(s->image_angle, before);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// While the upgrade overlay is open a survivor neither walks nor counts its alarms 0 to 2; alarm 6
// counts on.
TEST(SurvivorTimersTest, TheOverlayHoldsTheAfflictionsAndTheWalk) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    CInstance* session = h.Instances(res::obj_session_survival)[0];
    CInstance* s = h.Create(res::obj_soldier, kX, kY);
    h.SetVar(s, var::new_target_x, kX + 176);
    h.SetVar(s, var::new_target_y, kY);
    h.SetVar(s, var::new_target, 1);
    h.SetVar(s, var::is_bleeding, 1);
    h.SetVar(s, var::is_infection, 1);
    h.OnGameThread([&] {
      s->SetAlarm(0, 40);
      s->SetAlarm(1, 40);
      s->SetAlarm(2, 40);
      s->SetAlarm(6, 40);
    });
    h.SetVar(session, var::upgrade_menu, 1);
    h.Step(10);
    for (int a : {0, 1, 2}) EXPECT_EQ(s->GetAlarm(a), 40) << a;
    EXPECT_EQ(s->GetAlarm(6), 30);
    EXPECT_EQ(s->x, kX);
    EXPECT_EQ(Real(h.Var(s, var::new_target)), 1);
    h.SetVar(session, var::upgrade_menu, 0);
    h.Step(10);
    for (int a : {0, 1, 2}) EXPECT_EQ(s->GetAlarm(a), 30) << a;
    EXPECT_GT(s->x, kX);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// What a death leaves and tells, by its kind; the survivor's and the mover's structures go with it.
TEST(SurvivorTimersTest, DeathByKind) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    CInstance* session = h.Instances(res::obj_session_survival)[0];
    const struct Case {
      const char* what;
      double toZombie, pure;
      bool effects, told;
    } cases[] = {{"killed", 0, 0, true, true}, {"turned", 1, 0, false, true}, {"removed", 0, 1, false, false}};
    // A piece that comes to rest in its first step would be stamped and gone before it is counted.
    HandlerStandIn piecesFly("rwl_Object_abs_effect_Step_2", [](CInstance*, CInstance*) {});
    ASSERT_TRUE(piecesFly.Found());
    std::vector<int> parts, blood;
    for (int round = 0; round < 6; ++round)
      for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CInstance* s = h.Create(round % 2 ? res::obj_medic : res::obj_soldier, kX, kY);
        h.SetVar(s, var::to_zombie, c.toZombie);
        h.SetVar(s, var::pure_destroy, c.pure);
        const GameValue map = h.Var(s, var::weapon_info), list = h.Var(s, var::targets_list), path = h.Var(s, var::astar_path);
        h.OnGameThread([&] { session->SetAlarm(1, -1); });
        h.SetVar(s, var::hp, 0);
        h.Step();
        EXPECT_TRUE(h.Instances(res::abs_survivor).empty());
        const size_t deaths = h.Instances(res::obj_death_effect).size();
        EXPECT_EQ(deaths, c.effects ? 1u : 0u);
        if (c.effects) {
          parts.push_back(int(h.Instances(res::obj_zombie_parts_effect).size()));
          blood.push_back(int(h.Instances(res::obj_blood_effect).size()));
          EXPECT_EQ(h.Instances(res::obj_death_effect)[0]->x, kX);
        } else {
          EXPECT_TRUE(h.Instances(res::obj_zombie_parts_effect).empty());
          EXPECT_TRUE(h.Instances(res::obj_blood_effect).empty());
        }
        EXPECT_EQ(session->GetAlarm(1), c.told ? 2 : -1);
        EXPECT_FALSE(Real(Builtin(h, "ds_exists", {map, 1}))) << "the weapon map";
        EXPECT_FALSE(Real(Builtin(h, "ds_exists", {list, 2}))) << "the mover's lists";
        EXPECT_FALSE(Real(Builtin(h, "path_exists", {path}))) << "the mover's route";
        for (int object : {res::obj_death_effect, res::obj_zombie_parts_effect, res::obj_blood_effect, res::abs_survivor})
          for (CInstance* i : h.Instances(object)) Builtin(h, "instance_destroy", {}, i);
        h.Step();
      }
    // Two, three or four of each, and each count seen.
    for (const std::vector<int>* counts : {&parts, &blood})
      for (int n : *counts) {
        EXPECT_GE(n, 2);
        EXPECT_LE(n, 4);
      }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace survivor_timers_test
