// A zombie's step and bite: the armor pool that refills health and regrows, death in the step
// that leaves it without health, the slowdown wearing off, the walk and its facing, the local
// choice of a target within reach and the bite it starts, the work at a door or window in its way;
// then the bite's damage by resistance, poison and a soldier's armor, its afflictions, bubbles and
// the victim's timers, and what it does to turrets, light towers, encounter soldiers and characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/game/zombie_test_support.h"

namespace zombie_step_test {

namespace {

using namespace zombie_test;

double Hp(GameHarness& h, CInstance* i) { return Real(h.Var(i, var::hp)); }

TEST(ZombieStepTest, ArmorPoolDeathSlowdownAndBleeding) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    game_test::MarkHintsSeen(h);  // no hint window freezes the map
    h.SetGlobal(var::difficulty, 0);

    // The armored kind: 30 damage comes back from the pool in the next step.
    CInstance* z = StandingZombie(h, res::obj_zombie_armor, kX, kY);
    h.SetVar(z, var::is_stun, 2);
    EXPECT_EQ(Real(h.Var(z, var::armor)), 200);
    h.SetVar(z, var::hp, 170);
    Clear(h, res::obj_fly);
    h.Step();
    EXPECT_EQ(Hp(h, z), 200);
    EXPECT_EQ(Real(h.Var(z, var::armor)), 180) << "170 left, and 10 regrown at once";
    EXPECT_EQ(z->GetAlarm(6), 150);
    std::vector<CInstance*> flies = h.Instances(res::obj_fly);
    ASSERT_EQ(flies.size(), 1u);
    EXPECT_EQ(Real(h.Var(flies[0], var::type)), 3);
    EXPECT_EQ(Text(h.Var(flies[0], var::prefix)) + String(h.Var(flies[0], var::points)), "+10");
    // Ten more every five seconds up to 200 (the pause over in the step after the alarm's), each
    // with its marker.
    auto markers = [&] {
      int n = 0;
      for (CInstance* f : h.Instances(res::obj_fly)) n += Real(h.Var(f, var::type)) == 3 && f->y > kY - 27;
      return n;  // the ones shown this step (a marker rises a pixel a step)
    };
    h.Step(150);
    EXPECT_EQ(Real(h.Var(z, var::armor)), 180);
    h.Step();
    EXPECT_EQ(Real(h.Var(z, var::armor)), 190);
    EXPECT_EQ(markers(), 1);
    h.Step(151);
    EXPECT_EQ(Real(h.Var(z, var::armor)), 200);
    EXPECT_EQ(markers(), 1);
    h.Step(160);
    EXPECT_EQ(Real(h.Var(z, var::armor)), 200) << "never past 200";

    // 250 damage: 200 back before the death test, so it lives on 150 with no armor to regrow.
    h.SetVar(z, var::hp, -50);
    h.Step();
    ASSERT_EQ(h.Instances(res::abs_zombie).size(), 1u);
    EXPECT_EQ(Hp(h, z), 150);
    EXPECT_EQ(Real(h.Var(z, var::armor)), 0);
    h.Step(200);
    EXPECT_EQ(Real(h.Var(z, var::armor)), 0);
    EXPECT_EQ(Hp(h, z), 150);
    // 450 damage: 200 back still leaves -50, and it dies in that step.
    Builtin(h, "instance_destroy", {}, z);
    z = StandingZombie(h, res::obj_zombie_armor, kX, kY);
    h.SetVar(z, var::is_stun, 2);
    h.SetVar(z, var::hp, -250);
    h.Step();
    EXPECT_TRUE(h.Instances(res::abs_zombie).empty());

    // The slowdown wears off by 0.01 a step, not below 0; the animation runs at half speed while walking.
    z = StandingZombie(h, res::obj_zombie, kX, kY);
    h.SetVar(z, var::is_stun, 2);
    h.SetVar(z, var::is_slowdown, 0.025);
    h.Step();
    EXPECT_NEAR(Real(h.Var(z, var::is_slowdown)), 0.015, 1e-12);
    EXPECT_FLOAT_EQ(z->image_speed, 1);
    h.Step(2);
    EXPECT_EQ(Real(h.Var(z, var::is_slowdown)), 0);
    h.OnGameThread([&] { z->sprite_index = int32_t(Real(h.Var(z, var::spr_walk))); });
    h.Step();
    EXPECT_FLOAT_EQ(z->image_speed, 0.5);

    // While it walks: the walk sprite, the facing turned a fifth of the way at most 15 degrees.
    h.SetVar(z, var::can_move, 1);
    h.SetVar(z, var::is_stun, 0);
    h.SetVar(z, var::cell_x, kX + 44);
    h.SetVar(z, var::cell_y, kY);
    h.SetVar(z, var::target_x, kX + 44);
    h.SetVar(z, var::target_y, kY);
    h.OnGameThread([&] {
      z->SetImageAngle(0);
      z->sprite_index = int32_t(Real(h.Var(z, var::spr_stand)));
    });
    h.Step();
    EXPECT_EQ(z->sprite_index, Real(h.Var(z, var::spr_walk)));
    EXPECT_GT(z->x, kX);
    EXPECT_NEAR(z->image_angle, 15, 1e-3) << "toward 90 (east + 90), by at most 15";
  });
  EXPECT_EQ(code, 0);
}

TEST(ZombieStepTest, TheLocalChoiceWithinReachAndTheBiteItStarts) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    game_test::MarkHintsSeen(h);  // no hint window freezes the map
    const double reach = 44 * std::sqrt(2.0);
    // Two survivors at 50 and 60 pixels: the one visited later; a third beyond reach is skipped.
    CInstance* far = h.Create(res::obj_soldier, kX + 150, kY);
    CInstance* near50 = h.Create(res::obj_soldier, kX, kY + 50);
    CInstance* near60 = h.Create(res::obj_medic, kX - 60, kY);
    for (CInstance* s : {far, near50, near60}) h.SetVar(s, var::equip_current, 0);
    CInstance* z = StandingZombie(h, res::obj_zombie, kX, kY);
    h.SetVar(z, var::is_stun, 2);
    h.Step();
    const std::vector<CInstance*> visited = h.Instances(res::abs_survivor);
    double expected = -4;
    for (CInstance* s : visited)
      if (std::hypot(s->x - kX, s->y - kY) <= reach) expected = s->id;
    EXPECT_EQ(Real(h.Var(z, var::target)), expected);
    EXPECT_NE(expected, far->id);
    EXPECT_EQ(z->sprite_index, Real(h.Var(z, var::spr_att))) << "within reach: the bite starts";

    // Only survivors beyond reach: the first is taken, dropped in the same step, and a new plan asked.
    Builtin(h, "instance_destroy", {}, near50);
    Builtin(h, "instance_destroy", {}, near60);
    h.Step();
    h.SetVar(z, var::target, -4);
    h.SetVar(z, var::new_target, 0);
    Builtin(h, "ds_list_clear", {h.Var(z, var::targets_list)});
    h.OnGameThread([&] { z->sprite_index = int32_t(Real(h.Var(z, var::spr_stand))); });
    h.Step();
    EXPECT_EQ(Real(h.Var(z, var::target)), -4);
    EXPECT_EQ(Real(h.Var(z, var::new_target)), 1);
    EXPECT_EQ(ListOf(h, h.Var(z, var::targets_list)), std::vector<double>{double(far->id)});
    EXPECT_EQ(z->sprite_index, Real(h.Var(z, var::spr_stand))) << "no bite";

    // A target that is gone: dropped, new targets, a new plan.
    CInstance* gone = h.Create(res::obj_soldier, kX + 30, kY);
    const double goneId = gone->id;
    h.SetVar(z, var::target, goneId);
    h.SetVar(z, var::new_target, 0);
    Builtin(h, "instance_destroy", {}, gone);
    h.Step();
    EXPECT_NE(Real(h.Var(z, var::target)), goneId);
    EXPECT_EQ(Real(h.Var(z, var::new_target)), 1);

    // The armored zombie's bite after its charge has its own sprite.
    CInstance* armored = StandingZombie(h, res::obj_zombie_armor, kX + 150, kY + 40);
    h.SetVar(armored, var::is_stun, 2);
    h.SetVar(armored, var::target, double(far->id));
    h.SetVar(armored, var::zombie_bite_attack, 1);
    // A sprite of several frames from its first: no animation end before the step.
    h.OnGameThread([&] {
      armored->sprite_index = res::spr_zombie_armor_walk;
      armored->image_index = 0;
    });
    h.Step();
    EXPECT_EQ(armored->sprite_index, res::spr_zombie_armor_attack_bite);
    h.SetVar(armored, var::zombie_bite_attack, 0);
    h.Step();
    EXPECT_EQ(armored->sprite_index, res::spr_zombie_armor_attack);
  });
  EXPECT_EQ(code, 0);
}

// Doors and windows that stop a zombie on r_map_test: it beats on the one in its way, a blow every
// 150 steps at a window and the door forced after 30, then walks through to the soldier it hunts.
// The office (west) opens on the squad room by its door and its window; the soldier holds no weapon,
// so nothing but the zombie breaks the glass.
struct Passage {
  const char* what;
  int object;          // what stops the zombie
  double entry;        // the zombie's entry_point
  double barricaded, strength;  // the window's barricade and hit points
  int blows;           // the work lengths it takes
  double length;       // steps a blow or a forcing takes
};

// The door or window a zombie is to work at; noone while it never met one (the variable is unset).
double WorkTarget(GameHarness& h, CInstance* z) {
  const GameValue v = h.Var(z, var::interaction_target);
  return HoldsNumber(v) ? Real(v) : -4;
}

TEST(ZombieStepTest, AZombieBreaksTheWindowOrForcesTheDoorInItsWayAndGetsThrough) {
  const Passage cases[] = {
      {"bare window", res::obj_window, res::obj_window, 0, 1, 1, 150},
      {"barricaded window", res::obj_window, res::obj_window, 1, 10, 2, 150},
      {"closed door", res::obj_door, res::obj_door, 0, 0, 1, 30},
  };
  for (const Passage& c : cases) {
    SCOPED_TRACE(c.what);
    GameHarness game;
    const int code = game.Run([&](GameHarness& h) {
      ASSERT_TRUE(EnterTestMap(h));
      game_test::MarkHintsSeen(h);  // no hint window freezes the map
      CInstance* passage = h.Instances(c.object).at(0);
      CInstance* door = h.Instances(res::obj_door).at(0);
      ASSERT_EQ(Real(h.Var(door, var::ignore)), 0);
      if (c.object == res::obj_window) {
        h.SetVar(passage, var::is_barricaded, c.barricaded);
        h.SetVar(passage, var::hit_points, c.strength);
      }
      CInstance* soldier = h.Create(res::obj_soldier, 418, 374);
      h.SetVar(soldier, var::equip_current, 0);
      h.SetVar(soldier, var::hp, 100000);
      // In the office, west of the door and the window.
      CInstance* z = h.Create(res::obj_zombie, 242, c.object == res::obj_door ? 374 : 462);
      ASSERT_TRUE(z);
      h.SetVar(z, var::entry_point, c.entry);
      h.SetVar(z, var::hp, 100000);
      h.SetVar(z, var::hp_, 100000);
      Builtin(h, "ds_list_clear", {h.Var(z, var::targets_list)});
      Builtin(h, "ds_list_add", {h.Var(z, var::targets_list), double(soldier->id)});
      h.SetVar(z, var::new_target, 1);

      int step = 0;
      while (step < 20 && WorkTarget(h, z) != passage->id) {
        h.Step();
        ++step;
      }
      ASSERT_EQ(WorkTarget(h, z), passage->id) << "stopped in front of it";
      const double stoppedX = z->x, stoppedY = z->y;
      // Each blow lands after the work length; until then the passage holds.
      for (int blow = 1; blow <= c.blows; ++blow) {
        h.Step(int(c.length) - 1);
        EXPECT_EQ(z->x, stoppedX);
        EXPECT_EQ(z->y, stoppedY);
        EXPECT_EQ(z->sprite_index, Real(h.Var(z, var::spr_att))) << "it beats on it";
        EXPECT_EQ(Real(h.Var(z, var::interaction_progress)), c.length - 1);
        if (c.object == res::obj_window) {
          EXPECT_EQ(Real(h.Var(passage, var::not_breaked)), 1) << "blow " << blow;
          EXPECT_EQ(Real(h.Var(passage, var::hit_points)), c.strength - 5 * (blow - 1));
        } else {
          EXPECT_EQ(Real(h.Var(passage, var::ignore)), 0);
        }
        h.Step();
        EXPECT_EQ(Real(h.Var(z, var::interaction_progress)), 0) << "counts again";
        if (c.object == res::obj_window) {
          EXPECT_EQ(Real(h.Var(passage, var::hit_points)), c.strength - 5 * blow);
        }
      }
      if (c.object == res::obj_window) {
        EXPECT_EQ(Real(h.Var(passage, var::not_breaked)), 0) << "broken by the last blow";
        EXPECT_EQ(Real(h.Var(passage, var::is_barricaded)), 0);
      } else {
        EXPECT_EQ(Real(h.Var(passage, var::ignore)), 1) << "forced open";
      }
      // Then it drops the passage, plans again and walks through to bite.
      h.Step();
      EXPECT_EQ(Real(h.Var(z, var::interaction_target)), -4);
      const double reach = 44 * std::sqrt(2.0);
      step = 0;
      while (step < 600 && !(Real(h.Var(z, var::target)) == soldier->id &&
                             std::hypot(z->x - soldier->x, z->y - soldier->y) <= reach)) {
        h.Step();
        ++step;
      }
      EXPECT_LT(step, 600) << "it reaches the soldier, at " << z->x << ", " << z->y;
      EXPECT_GT(z->x, 286) << "in the squad room";
    });
    EXPECT_EQ(code, 0);
  }
}

// The bar's first wave: its four zombies come from the spawn points west and north of the bar,
// break the west and the north window and get in to the squad. The bar's raiders are taken away
// and the squad holds no weapon, so nothing but the zombies breaks the glass.
TEST(ZombieStepTest, TheBarsFirstWaveBreaksInThroughItsWindows) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    MakeTextTable(h);
    ASSERT_TRUE(h.GotoRoom(res::r_nmap_bar));
    game_test::MarkHintsSeen(h);
    h.Step(5);
    for (CInstance* r : h.Instances(res::obj_soldier_encounter)) Builtin(h, "instance_destroy", {}, r);
    const std::vector<CInstance*> squad = h.Instances(res::abs_survivor);
    ASSERT_FALSE(squad.empty());
    for (CInstance* s : squad) {
      h.SetVar(s, var::equip_current, 0);
      h.SetVar(s, var::hp, 100000);
    }
    const std::vector<CInstance*> windows = h.Instances(res::obj_window);
    ASSERT_EQ(windows.size(), 2u);
    CInstance* spawner = h.Instances(res::obj_spawn_controller).at(0);
    h.SetVar(spawner, var::wave, 0);
    h.OnGameThread([&] { spawner->SetAlarm(0, 1); });
    h.Step(3);
    const std::vector<CInstance*> wave = h.Instances(res::obj_zombie);
    ASSERT_EQ(wave.size(), 4u);
    for (CInstance* z : wave) {
      h.SetVar(z, var::hp, 100000);
      h.SetVar(z, var::hp_, 100000);
    }
    // Each gets in and stands at a squad member within reach, its target.
    const double reach = 44 * std::sqrt(2.0);
    auto atTheSquad = [&](CInstance* z) {
      const double t = Real(h.Var(z, var::target));
      for (CInstance* s : squad)
        if (s->id == t && std::hypot(z->x - s->x, z->y - s->y) <= reach) return true;
      return false;
    };
    int step = 0;
    while (step < 3000 && !std::all_of(wave.begin(), wave.end(), atTheSquad)) {
      h.Step();
      ++step;
    }
    for (CInstance* z : wave) EXPECT_TRUE(atTheSquad(z)) << "zombie at " << z->x << ", " << z->y;
    for (CInstance* w : windows) {
      EXPECT_EQ(Real(h.Var(w, var::not_breaked)), 0) << w->x << ", " << w->y;
      EXPECT_EQ(Real(h.Var(w, var::hit_points)), -4) << "by a blow";
    }
  });
  EXPECT_EQ(code, 0);
}

// A passage the zombie has walked away from is dropped: it stands and chooses as ever.
TEST(ZombieStepTest, AZombieAwayFromTheWindowItWasStoppedByDropsIt) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    game_test::MarkHintsSeen(h);
    CInstance* window = h.Instances(res::obj_window).at(0);
    CInstance* near = h.Create(res::obj_soldier, kX, kY + 50);
    h.SetVar(near, var::equip_current, 0);
    CInstance* z = StandingZombie(h, res::obj_zombie, kX, kY);
    h.SetVar(z, var::is_stun, 2);
    h.SetVar(z, var::interaction_target, double(window->id));
    h.SetVar(z, var::interaction_progress, 100);
    h.Step();
    EXPECT_EQ(Real(h.Var(z, var::interaction_target)), -4);
    EXPECT_EQ(Real(h.Var(z, var::interaction_progress)), 0);
    EXPECT_EQ(Real(h.Var(window, var::not_breaked)), 1);
    EXPECT_EQ(Real(h.Var(z, var::target)), near->id) << "the local choice instead";
  });
  EXPECT_EQ(code, 0);
}

// The bite, as the end of the attack animation resolves it (chances 1 or 0, so every roll is known).
struct Bite {
  CInstance* zombie;
  CInstance* victim;
};
void EndAttack(GameHarness& h, CInstance* z) { Builtin(h, "event_perform", {7, 7}, z); }

void Arm(GameHarness& h, CInstance* z, CInstance* victim, double attack, double bleed, double poison, double infect) {
  h.SetVar(z, var::target, victim ? double(victim->id) : -4.0);
  h.SetVar(z, var::attack_dmg, attack);
  h.SetVar(z, var::bleeding_chance, bleed);
  h.SetVar(z, var::poison_chance, poison);
  h.SetVar(z, var::infection_chance, infect);
  h.OnGameThread([&] { z->sprite_index = int32_t(Real(h.Var(z, var::spr_att))); });
}

TEST(ZombieBiteTest, DamageArmorAfflictionsAndTimers) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    CInstance* z = StandingZombie(h, res::obj_zombie, kX, kY);
    h.SetVar(z, var::is_stun, 2);

    // Damage by the victim's resistance, its poison and the zombie's.
    const struct {
      const char* what;
      int object;
      double resistance, victimPoisoned, zombiePoisoned, armorType, durability, attack;
      double hpLost, durabilityLeft, typeLeft;
      const char* line;
    } cases[] = {
        {"plain", res::obj_medic, 0, 0, 0, -1, 0, 12, 12, 0, -1, "damage: 12"},
        {"resistance 3", res::obj_medic, 3, 0, 0, -1, 0, 12, 8.4, 0, -1, "damage: 8.40"},
        {"resistance 3, poisoned", res::obj_medic, 3, 1, 0, -1, 0, 12, 9.48, 0, -1, "damage: 9.48"},
        {"poisoned zombie", res::obj_medic, 0, 0, 1, -1, 0, 12, 8.4, 0, -1, "damage: 8.40"},
        {"poisoned zombie, resistance 3", res::obj_medic, 3, 0, 1, -1, 0, 12, 5.88, 0, -1, "damage: 5.88"},
        {"soldier's armor breaks", res::obj_soldier, 0, 0, 0, 0, 5, 12, 7, 0, -1, "damage: 12"},
        {"soldier's armor holds", res::obj_soldier, 0, 0, 0, 0, 5, 4, 0, 1, 0, "damage: 4"},
        {"exactly the armor", res::obj_soldier, 0, 0, 0, 1, 12, 12, 0, 0, -1, "damage: 12"},
        {"a medic's armor takes nothing", res::obj_medic, 0, 0, 0, 1, 50, 12, 12, 50, 1, "damage: 12"},
        {"encounter soldier", res::obj_soldier_encounter, 3, 0, 0, -1, 0, 12, 8.4, 0, -1, "damage: 8.40"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      CInstance* v = h.Create(c.object, kX + 40, kY);
      h.SetVar(v, var::equip_current, 0);
      h.SetVar(v, var::hp, 100);
      h.OnGameThread([&] { Slot(v, var::attribute).SetElement(5, c.resistance); });
      h.SetVar(v, var::is_poisoned, c.victimPoisoned);
      h.SetVar(v, var::is_bleeding, 0);
      h.SetVar(v, var::equip_armor_type, c.armorType);
      h.SetVar(v, var::equip_armor_durability, c.durability);
      h.SetVar(z, var::is_poisoned, c.zombiePoisoned);
      Arm(h, z, v, c.attack, 1, 0, 0);
      const size_t blood = h.Instances(res::obj_blood_effect).size();
      const ConsoleMark mark(h);
      EndAttack(h, z);
      EXPECT_NEAR(Hp(h, v), 100 - c.hpLost, 1e-9);
      EXPECT_NE(mark.Since().find(std::string(c.line) + "\n"), std::string::npos) << mark.Since();
      EXPECT_EQ(Real(h.Var(v, var::equip_armor_durability)), c.durabilityLeft);
      EXPECT_EQ(Real(h.Var(v, var::equip_armor_type)), c.typeLeft);
      const bool hurt = c.hpLost > 0;
      EXPECT_EQ(h.Instances(res::obj_blood_effect).size() - blood, hurt ? 1u : 0u);
      EXPECT_EQ(Real(h.Var(v, var::is_bleeding)), hurt ? 1 : 0) << "no roll without damage";
      Builtin(h, "instance_destroy", {}, v);
      h.SetVar(z, var::is_poisoned, 0);
    }

    // Afflictions: bleeding, poison, infection with their bubbles and the victim's timers, which
    // only start when not running already; the hazard suit keeps all three off but not the damage.
    CInstance* medic = h.Create(res::obj_medic, kX + 40, kY);
    h.SetVar(medic, var::equip_current, 0);
    h.SetVar(medic, var::hp, 100);
    h.OnGameThread([&] {
      Slot(medic, var::attribute).SetElement(5, 2);
      for (int a = 1; a <= 5; ++a) medic->SetAlarm(a, -1);
    });
    const int bled = Bubbles(h, 56), poisoned = Bubbles(h, 62), bitten = Bubbles(h, 58);
    Arm(h, z, medic, 10, 1, 1, 1);
    EndAttack(h, z);
    EXPECT_EQ(Real(h.Var(medic, var::is_bleeding)), 1);
    EXPECT_EQ(Real(h.Var(medic, var::is_poisoned)), 1);
    EXPECT_EQ(Real(h.Var(medic, var::is_infection)), 1);
    EXPECT_EQ(Bubbles(h, 56), bled + 1);
    EXPECT_EQ(Bubbles(h, 62), poisoned + 1);
    EXPECT_EQ(Bubbles(h, 58), bitten + 1);
    EXPECT_EQ(medic->GetAlarm(2), 60);
    EXPECT_EQ(medic->GetAlarm(4), 1);
    EXPECT_EQ(medic->GetAlarm(3), 1);
    EXPECT_EQ(medic->GetAlarm(1), 30 * (2 * 5 + 15));
    EXPECT_EQ(medic->GetAlarm(5), 1);
    h.OnGameThread([&] {
      medic->SetAlarm(2, 17);
      medic->SetAlarm(1, 99);
      medic->SetAlarm(4, -1);
      medic->SetAlarm(5, -1);
    });
    h.SetVar(medic, var::is_poisoned, 0);
    EndAttack(h, z);
    EXPECT_EQ(Bubbles(h, 56), bled + 2) << "a second bleeding bite still shows its bubble";
    EXPECT_EQ(medic->GetAlarm(2), 17);
    EXPECT_EQ(medic->GetAlarm(4), -1);
    EXPECT_EQ(medic->GetAlarm(1), 99);
    EXPECT_EQ(medic->GetAlarm(5), -1);
    Builtin(h, "instance_destroy", {}, medic);

    CInstance* engineer = h.Create(res::obj_engineer, kX + 40, kY);
    h.SetVar(engineer, var::equip_current, 0);
    h.SetVar(engineer, var::hp, 100);
    h.SetVar(engineer, var::equip_armor_type, 3);
    h.SetVar(engineer, var::equip_armor_durability, 0);
    h.OnGameThread([&] { Slot(engineer, var::attribute).SetElement(5, 0); });
    h.SetVar(engineer, var::is_bleeding, 0);
    h.SetVar(engineer, var::is_poisoned, 0);
    h.SetVar(engineer, var::is_infection, 0);
    const size_t blood = h.Instances(res::obj_blood_effect).size();
    Arm(h, z, engineer, 10, 1, 1, 1);
    EndAttack(h, z);
    EXPECT_EQ(Hp(h, engineer), 90);
    EXPECT_EQ(h.Instances(res::obj_blood_effect).size(), blood + 1);
    EXPECT_EQ(Real(h.Var(engineer, var::is_bleeding)), 0);
    EXPECT_EQ(Real(h.Var(engineer, var::is_poisoned)), 0);
    EXPECT_EQ(Real(h.Var(engineer, var::is_infection)), 0);

    // Only the attack sprites bite; a target gone bites nothing.
    h.OnGameThread([&] { z->sprite_index = int32_t(Real(h.Var(z, var::spr_stand))); });
    EndAttack(h, z);
    EXPECT_EQ(Hp(h, engineer), 90);
    Arm(h, z, engineer, 10, 0, 0, 0);
    Builtin(h, "instance_destroy", {}, engineer);
    EndAttack(h, z);  // nothing to bite, nothing breaks
    EXPECT_EQ(z->sprite_index, Real(h.Var(z, var::spr_att)));
  });
  EXPECT_EQ(code, 0);
}

TEST(ZombieBiteTest, TurretsLightTowersAndCharacters) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    CInstance* z = StandingZombie(h, res::obj_zombie, kX, kY);
    h.SetVar(z, var::is_stun, 2);
    for (const int object : {res::obj_turret, res::obj_light_tower}) {
      SCOPED_TRACE(object);
      CInstance* t = h.Create(object, kX + 44, kY);
      const double id = t->id;
      h.SetVar(t, var::hp, 30);
      Arm(h, z, t, 12, 1, 1, 1);
      EndAttack(h, z);
      EXPECT_EQ(Hp(h, t), 18);
      h.SetVar(t, var::hp, 10);
      EndAttack(h, z);
      EXPECT_FALSE(Real(Builtin(h, "instance_exists", {id})) > 0.5) << "at 0 it is destroyed";
    }
    // A character of its own kind loses the whole bite, with no floor.
    CInstance* npc = h.Create(res::abs_npc, kX + 44, kY);
    h.SetVar(npc, var::hp, 10);
    Arm(h, z, npc, 12, 1, 1, 1);
    EndAttack(h, z);
    EXPECT_EQ(Hp(h, npc), -2);
    // Anything else takes nothing.
    CInstance* point = h.Create(res::obj_zombie_spawn, kX + 44, kY);
    h.SetVar(point, var::hp, 10);
    Arm(h, z, point, 12, 1, 1, 1);
    EndAttack(h, z);
    EXPECT_EQ(Hp(h, point), 10);
    // The armored zombie's special bite is used up when its animation ends; its charge holds the last frame.
    CInstance* a = StandingZombie(h, res::obj_zombie_armor, kX, kY + 80);
    h.SetVar(a, var::is_stun, 2);
    h.SetVar(a, var::zombie_bite_attack, 1);
    h.SetVar(a, var::zombie_extra_attack, 1);
    h.OnGameThread([&] { a->sprite_index = res::spr_zombie_armor_burst; });
    EndAttack(h, a);
    EXPECT_EQ(Real(h.Var(a, var::zombie_bite_attack)), 0);
    EXPECT_EQ(a->image_index, 5) << "spr_zombie_armor_burst's last frame";
  });
  EXPECT_EQ(code, 0);
}

}  // namespace

}  // namespace zombie_step_test
