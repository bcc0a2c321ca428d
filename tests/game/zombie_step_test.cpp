// A zombie's step and bite: the armor pool that refills health and regrows, death in the step
// that leaves it without health, the slowdown wearing off, the walk and its facing, the local
// choice of a target within reach and the bite it starts; then the bite's damage by resistance,
// poison and a soldier's armor, its afflictions, bubbles and the victim's timers, and what it does
// to turrets, light towers, encounter soldiers and characters.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/game/zombie_test_support.h"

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
