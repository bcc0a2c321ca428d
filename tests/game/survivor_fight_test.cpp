// A squad member fighting on its own: the nearest zombie in sight is taken, a soldier shoots it by
// the weapon's class (bullets and what they carry, one sound, one casing, the fire timer) once it
// faces it, punches it when it comes within 70 pixels, reloads when the magazine is empty, and any
// survivor calls for the medic once when its health falls below 60 %.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/game/survivor_test_support.h"

namespace survivor_fight_test {

namespace {

using namespace survivor_test;

constexpr double kX = 858, kY = 154;  // open ground east of the squad's room
constexpr double kPi = 3.14159265358979323846;

double Rad(double degrees) { return degrees * kPi / 180; }

// A weapon's statistics as the tests give them (the catalogue's own values do not matter here).
struct Stats {
  double muzzlex, muzzley, damage, range, capacity, attack, accuracy, shot;
};
constexpr Stats kPistol{24, 45, 15, 320, 6, 28, 0, 1};
constexpr Stats kRifle{14, 90, 10, 480, 20, 10, 0, 1};
constexpr Stats kShotgun{24, 90, 15, 180, 4, 42, 0, 5};
constexpr Stats kLauncher{30, 0, 500, 500, 1, 60, 0, 1};

void Give(GameHarness& h, CInstance* s, double weaponClass, double level, const Stats& st, double ammo) {
  h.SetVar(s, var::equip_current, 1);
  h.SetVar(s, var::equip_primary_type, weaponClass);
  h.SetVar(s, var::equip_primary, level);
  h.SetVar(s, var::equip_primary_ammo, ammo);
  const std::pair<const char*, double> stats[] = {{"muzzlex", st.muzzlex}, {"muzzley", st.muzzley},   {"damage", st.damage},
                                                  {"range", st.range},     {"capacity", st.capacity}, {"attack", st.attack},
                                                  {"accuracy", st.accuracy}, {"shot", st.shot}};
  for (const auto& [key, value] : stats) SetWeaponStat(h, s, key, value);
}

// A soldier facing east at (kX, kY) and a zombie d pixels east of it.
struct Duel {
  CInstance* soldier;
  CInstance* zombie;
};
Duel MakeDuel(GameHarness& h, double d) {
  Interface(h);
  Duel duel{h.Create(res::obj_soldier, kX, kY), h.Create(res::obj_zombie, kX + d, kY)};
  h.OnGameThread([&] { duel.soldier->SetImageAngle(90); });
  h.SetVar(duel.soldier, var::turn_speed, 0);  // it keeps its facing unless a test turns it
  return duel;
}

TEST(SurvivorFightTest, ASoldiersShotByClass) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    MakeTextTable(h);
    SoundLog sounds;
    const struct Case {
      const char* what;
      double weaponClass, level;
      Stats stats;
      std::vector<double> mods;
      bool bonusDamage;
      size_t bullets;
      double damage, range, timer;
      int sound, casing;  // casing -1: none
      double piercing, slowdown, knockback, parentType, parentLevel;
    } cases[] = {
        {"pistol", 1, 0, kPistol, kBaseModifiers, false, 1, 15, 320, 28, res::snd_pistol_fire, res::spr_casing_effect_bullet, 0, 0, 0, -1, 0},
        {"pistol, damage mod and aura", 1, 1, kPistol, {0, 1, 1, 0.5, 2, 1.5, 1, 0.3, 0, 0}, true, 1, 15 * 2 * 1.29, 320, 28,
         res::snd_pistol_fire, res::spr_casing_effect_bullet, 0, 0, 0, -1, 0},
        {"rifle of level 2", 2, 2, kRifle, {0, 1, 1, 0.8, 2, 1.5, 1, 0.3, 0, 0}, true, 1, 10 * 1.28, 480, 8, res::snd_rifle_fire,
         res::spr_casing_effect_bullet, 1, 0.8, 0, 2, 2},
        {"shotgun, five pellets and one more", 3, 0, kShotgun, {1, 1, 1, 0.5, 2, 1.2, 1, 0.3, 0, 0}, false, 6, 15, 216, 21,
         res::snd_shotgun_fire, res::spr_casing_effect_shell, 0, 0, 1, -1, 0},
        {"shotgun with the aura", 3, 1, kShotgun, kBaseModifiers, true, 5, 15 * 1.31, 180, 42, res::snd_shotgun_fire,
         res::spr_casing_effect_shell, 0, 0, 1, -1, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Modifiers mods(c.mods);
      Duel duel = MakeDuel(h, 100);
      CInstance* s = duel.soldier;
      Give(h, s, c.weaponClass, c.level, c.stats, 3);
      h.SetVar(s, var::bonus_damage, c.bonusDamage ? 1 : 0);
      h.OnGameThread([&] { Slot(s, var::attribute_bonus).SetElement(7, 2); });
      sounds.played().clear();
      h.Step();

      const std::vector<CInstance*> bullets = h.Instances(res::obj_bullet);
      ASSERT_EQ(bullets.size(), c.bullets);
      const double mx = c.stats.muzzlex, my = c.stats.muzzley;
      for (CInstance* b : bullets) {
        EXPECT_NEAR(b->x, kX + mx * std::cos(Rad(my - 90)), 1e-3);
        EXPECT_NEAR(b->y, kY + mx * std::sin(Rad(my - 90)), 1e-3);
        EXPECT_FLOAT_EQ(b->image_angle, 0) << "straight along its facing without spread";
        EXPECT_EQ(Real(h.Var(b, var::owner)), s->id);
        EXPECT_EQ(Real(h.Var(b, var::bullet_parent)), 0);
        EXPECT_EQ(Real(h.Var(b, var::explodable)), 0) << "the step's own bullets";
        EXPECT_EQ(Real(h.Var(b, var::crit_chance)), 2 + c.mods[2]) << "the skill's and the mod's";
        EXPECT_NEAR(Real(h.Var(b, var::damage)), c.damage, 1e-9);
        EXPECT_NEAR(Real(h.Var(b, var::range)), c.range, 1e-9);
        EXPECT_EQ(Real(h.Var(b, var::life)), 8);
        EXPECT_EQ(Real(h.Var(b, var::piercing)), c.piercing);
        EXPECT_EQ(Real(h.Var(b, var::buff_slowdown)), c.slowdown);
        EXPECT_EQ(Real(h.Var(b, var::buff_knockback)), c.knockback);
        EXPECT_EQ(Real(h.Var(b, var::parent_weapon_type)), c.parentType);
        EXPECT_EQ(Real(h.Var(b, var::parent_weapon_level)), c.parentLevel);
        EXPECT_EQ(Real(h.Var(b, var::explode)), 0);
      }
      EXPECT_EQ(sounds.played(), std::vector<int>{c.sound});
      EXPECT_EQ(h.Instances(res::obj_gun_flash_effect).size(), 1u);
      const std::vector<CInstance*> casings = h.Instances(res::obj_casing_effect);
      ASSERT_EQ(casings.size(), 1u);
      EXPECT_EQ(casings[0]->sprite_index, c.casing);
      EXPECT_GE(casings[0]->direction, 45);
      EXPECT_LT(casings[0]->direction, 135);
      EXPECT_NEAR(Real(h.Var(s, var::weapon_fire_timer)), c.timer, 1e-9);
      EXPECT_EQ(Real(h.Var(s, var::equip_primary_ammo)), 2);
      EXPECT_EQ(s->sprite_index, Real(h.Var(s, var::avatar_fire)));
      EXPECT_EQ(Real(h.Var(s, var::zombie_target)), duel.zombie->id);
      for (int object : {res::obj_bullet, res::obj_casing_effect, res::obj_gun_flash_effect, res::obj_soldier, res::obj_zombie})
        Clear(h, object);
      h.Step();
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The launcher fires only in a step of a left press with the attack cursor: from its own muzzle,
// with its flare and smoke, a tenth of its damage, no critical chance and no casing.
TEST(SurvivorFightTest, TheLauncherFiresOnAClickWithTheAttackCursor) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    HeldCursor held;  // the cursor as set here, wherever the mouse is
    ASSERT_TRUE(held.Found());
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    WithoutMissionEnd(h);  // the map has no squad of its own here: it would be lost
    MakeTextTable(h);
    // The bonus flags are set by hand here: the map's engineer would have its aura recompute them.
    Clear(h, res::obj_engineer);
    SoundLog sounds;
    Modifiers mods({0, 1, 1, 0.5, 2, 1.5, 1, 0.3, 0, 0});
    Duel duel = MakeDuel(h, 200);
    CInstance* s = duel.soldier;
    Give(h, s, 4, 2, kLauncher, 1);
    h.SetVar(s, var::bonus_damage, 1);
    SetResource(h, 2, 5);

    // No click, or a click with another cursor: it stands and waits.
    h.Step(3);
    EXPECT_TRUE(h.Instances(res::obj_bullet).empty());
    EXPECT_EQ(s->sprite_index, Real(h.Var(s, var::avatar_stand)));
    SetCursor(h, 2, -4, 0, 0);
    h.Click(600, 300);
    h.Step();
    EXPECT_TRUE(h.Instances(res::obj_bullet).empty());
    // With the attack cursor the click fires.
    SetCursor(h, 3, -4, 0, 0);
    h.Click(600, 300);
    h.Step();
    const std::vector<CInstance*> bullets = h.Instances(res::obj_bullet);
    ASSERT_EQ(bullets.size(), 1u);
    CInstance* b = bullets[0];
    const double reach = kLauncher.muzzlex + 16, along = 90 + kLauncher.muzzley + 58;
    EXPECT_NEAR(b->x, kX + reach * std::cos(Rad(along)), 1e-3);
    EXPECT_NEAR(b->y, kY - reach * std::sin(Rad(along)), 1e-3);
    EXPECT_NEAR(Real(h.Var(b, var::damage)), 500 * 0.1 * 1.32, 1e-9);
    EXPECT_EQ(Real(h.Var(b, var::crit_chance)), 0);
    EXPECT_EQ(Real(h.Var(b, var::type)), 4);
    EXPECT_EQ(Real(h.Var(b, var::explode)), 1);
    EXPECT_EQ(Real(h.Var(b, var::explode_radius)), 100);
    EXPECT_DOUBLE_EQ(Real(h.Var(b, var::poison_chance)), 0.3);
    EXPECT_EQ(Real(h.Var(b, var::explodable)), 0);
    const std::vector<CInstance*> flares = h.Instances(res::obj_gun_flare_effect);
    ASSERT_EQ(flares.size(), 1u);
    EXPECT_FLOAT_EQ(flares[0]->image_angle, float(along + 25));
    EXPECT_TRUE(h.Instances(res::obj_casing_effect).empty());
    EXPECT_EQ(sounds.Count(res::snd_rpg_explode), 1);
    EXPECT_NEAR(Real(h.Var(s, var::weapon_fire_timer)), 30, 1e-9);

    // Empty now: it waits for its reload until the timer has 43 steps or fewer left, or a click.
    h.SetVar(s, var::weapon_fire_timer, 50);
    h.Step();
    EXPECT_EQ(s->sprite_index, Real(h.Var(s, var::avatar_stand)));
    h.Click(600, 300);
    h.Step();
    EXPECT_EQ(s->sprite_index, Real(h.Var(s, var::avatar_reload))) << "a click asks at once";
    h.OnGameThread([&] { s->SetSpriteIndex(int32_t(Real(h.Var(s, var::avatar_stand)))); });
    h.SetVar(s, var::weapon_fire_timer, 44);
    h.Step();
    EXPECT_EQ(s->sprite_index, Real(h.Var(s, var::avatar_reload))) << "43 steps left";
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Whether a soldier fires in a step: the facing, the magazine and the timer.
TEST(SurvivorFightTest, TheTriggerWantsTheFacingARoundAndAnEmptyTimer) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    MakeTextTable(h);
    const struct Case {
      const char* what;
      float angle;
      double ammo, timer;
      bool fires;
      int pose;  // the avatar shown afterwards
    } cases[] = {
        {"facing it", 90, 3, 0, true, var::avatar_fire},
        {"9.9 degrees off", 99.9f, 3, 0, true, var::avatar_fire},
        {"10 degrees off", 100, 3, 0, false, var::avatar_stand},
        {"10 degrees off the other way", 80, 3, 0, false, var::avatar_stand},
        {"the timer runs", 90, 3, 2, false, var::avatar_stand},
        {"the timer runs out this step", 90, 3, 1, true, var::avatar_fire},
        {"an empty magazine", 90, 0, 0, false, var::avatar_reload},
        {"an empty magazine, the timer long", 90, 0, 20, false, var::avatar_reload},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Duel duel = MakeDuel(h, 100);
      CInstance* s = duel.soldier;
      Give(h, s, 1, 0, kPistol, c.ammo);
      h.OnGameThread([&] {
        s->SetImageAngle(c.angle);
        s->SetSpriteIndex(int32_t(Real(h.Var(s, var::avatar_stand))));
      });
      h.SetVar(s, var::weapon_fire_timer, c.timer);
      h.Step();
      EXPECT_EQ(h.Instances(res::obj_bullet).size(), c.fires ? 1u : 0u);
      EXPECT_EQ(s->sprite_index, Real(h.Var(s, c.pose)));
      for (int object : {res::obj_bullet, res::obj_casing_effect, res::obj_gun_flash_effect, res::obj_soldier, res::obj_zombie})
        Clear(h, object);
      h.Step();
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The spread: the weapon's accuracy, twice as wide while poisoned, narrowed by the accuracy skill
// and the aura (a launcher's halved, without the accuracy mod).
TEST(SurvivorFightTest, TheSpreadAndThePoisonedPace) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    HeldCursor held;  // the cursor as set here, wherever the mouse is
    ASSERT_TRUE(held.Found());
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    WithoutMissionEnd(h);  // the map has no squad of its own here: it would be lost
    MakeTextTable(h);
    // The bonus flags are set by hand here: the map's engineer would have its aura recompute them.
    Clear(h, res::obj_engineer);
    const struct Case {
      const char* what;
      double weaponClass;
      bool poisoned, aura;
      double accuracyMod, skill, spread;
    } cases[] = {
        {"pistol", 1, false, false, 1, 0, 5},
        {"pistol, poisoned", 1, true, false, 1, 0, 10},
        {"pistol, accuracy mod and two skill points", 1, false, false, 0.5, 2, 2},
        {"pistol, aura", 1, false, true, 1, 0, 3.5},
        {"launcher, poisoned, aura, mod ignored", 4, true, true, 0.5, 0, 5},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Modifiers mods({0, c.accuracyMod, 0, 1, 1, 1, 0, 0, 0, 0});
      Duel duel = MakeDuel(h, 200);
      CInstance* s = duel.soldier;
      Stats st = c.weaponClass == 4 ? kLauncher : kPistol;
      st.accuracy = 5;
      Give(h, s, c.weaponClass, 0, st, 100);
      h.SetVar(s, var::is_poisoned, c.poisoned ? 1 : 0);
      h.SetVar(s, var::bonus_accuracy, c.aura ? 1 : 0);
      h.OnGameThread([&] { Slot(s, var::attribute_bonus).SetElement(6, c.skill); });
      SetCursor(h, 3, -4, 0, 0);
      double widest = 0;
      for (int shot = 0; shot < 40; ++shot) {
        h.SetVar(s, var::weapon_fire_timer, 0);
        h.OnGameThread([&] { s->SetImageAngle(90); });
        if (c.weaponClass == 4) h.Click(600, 300);
        h.Step();
        for (CInstance* b : h.Instances(res::obj_bullet)) {
          const double off = std::fabs(std::remainder(double(b->image_angle), 360.0));
          EXPECT_LE(off, c.spread + 1e-4);
          widest = std::max(widest, off);
        }
        Clear(h, res::obj_bullet);
      }
      EXPECT_GT(widest, c.spread * 0.8) << "the spread is used to its width";
      EXPECT_DOUBLE_EQ(Real(h.Var(s, var::velocity)), c.poisoned ? 1.4 : 2);
      for (int object : {res::obj_casing_effect, res::obj_gun_flash_effect, res::obj_gun_flare_effect, res::obj_soldier,
                         res::obj_zombie})
        Clear(h, object);
      h.Step();
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Within 70 pixels every class punches, whatever it holds: a blow as each punch cycle starts,
// the zombie bleeds, and a kill is credited once, never for an encounter soldier.
TEST(SurvivorFightTest, PunchesWithin70PixelsAndTheKillIsCreditedOnce) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    WithoutMissionEnd(h);  // the map has no squad of its own here: it would be lost
    MakeTextTable(h);
    const struct Case {
      const char* what;
      int object;
      double distance;
      bool punches;
    } cases[] = {
        {"soldier at 69 with a pistol", res::obj_soldier, 69, true},
        {"soldier at 70 with a pistol", res::obj_soldier, 70, false},
        {"medic at 69", res::obj_medic, 69, true},
        {"engineer at 69", res::obj_engineer, 69, true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Interface(h);
      CInstance* s = h.Create(c.object, kX, kY);
      CInstance* z = h.Create(res::obj_zombie, kX + c.distance, kY);
      // The zombie stays where it is, and its bleeding from the blows waits: only blows count.
      HoldStill(h, z);
      h.OnGameThread([&] { z->SetAlarm(7, 100000); });
      Give(h, s, 1, 0, kPistol, 6);
      SetWeaponStat(h, s, "damage", 30);
      h.SetVar(s, var::equip_current, c.object == res::obj_soldier ? 1 : 0);
      h.SetVar(z, var::hp, 100);
      h.OnGameThread([&] { s->SetImageAngle(90); });
      h.Step();
      const int32_t melee = int32_t(Real(h.Var(s, var::avatar_melee)));
      EXPECT_EQ(s->sprite_index == melee, c.punches);
      EXPECT_EQ(Real(h.Var(z, var::hp)), 100) << "no blow as the punch begins";
      if (!c.punches) {
        EXPECT_EQ(h.Instances(res::obj_bullet).size(), 1u);
      } else {
        // The blow lands as the punch starts its next cycle, and then once a cycle.
        int steps = 0;
        while (Real(h.Var(z, var::hp)) == 100 && steps < 20) {
          h.Step();
          ++steps;
        }
        EXPECT_EQ(Real(h.Var(z, var::hp)), 70);
        EXPECT_EQ(Real(h.Var(z, var::is_bleeding)), 1);
        const int cycle = s->GetImageNumber();
        h.Step(cycle - 1);
        EXPECT_EQ(Real(h.Var(z, var::hp)), 70);
        h.Step();
        EXPECT_EQ(Real(h.Var(z, var::hp)), 40);
        EXPECT_TRUE(h.Instances(res::obj_bullet).empty());
      }
      for (int object : {res::obj_bullet, res::obj_casing_effect, res::obj_gun_flash_effect, res::abs_survivor, res::obj_zombie})
        Clear(h, object);
      h.Step();
    }

    // Two survivors beat one zombie: the first blow that brings it to 0 earns the kill, once.
    CInstance* a = h.Create(res::obj_medic, kX, kY);
    CInstance* b = h.Create(res::obj_engineer, kX + 88, kY);
    CInstance* z = h.Create(res::obj_zombie, kX + 44, kY);
    for (CInstance* s : {a, b}) {
      SetWeaponStat(h, s, "damage", 30);
      SetWeaponStat(h, s, "range", 100);
    }
    // A zombie dies in its own step once its health is gone, after both blows of that step: the
    // one that brings it to 0 earns the kill, the one that lands on it after earns nothing.
    h.SetVar(z, var::hp, 20);
    const double zombieId = z->id;
    h.SetGlobal(var::difficulty, 0);  // no crawler rises in its place
    ASSERT_TRUE(h.RunUntil(
        [&] {
          for (CInstance* i : h.Instances(res::abs_zombie))
            if (i->id == zombieId) return false;
          return true;
        },
        60));
    EXPECT_EQ(Real(h.Var(a, var::experience)) + Real(h.Var(b, var::experience)), 12.5);

    // An encounter soldier of the other side is fought but earns nothing.
    CInstance* enemy = h.Create(res::obj_soldier_encounter, kX + 44, kY);
    h.SetVar(enemy, var::is_friendly, 0);
    h.SetVar(enemy, var::hp, 20);
    // It dies at 0 and is gone: the test keeps its id, not the instance.
    const int32_t enemyId = enemy->id;
    ASSERT_TRUE(h.RunUntil(
        [&] {
          for (CInstance* i : h.Instances(res::obj_soldier_encounter))
            if (i->id == enemyId) return false;
          return true;
        },
        60));
    h.Step(12);
    EXPECT_EQ(Real(h.Var(a, var::experience)) + Real(h.Var(b, var::experience)), 12.5);
    // A friendly one is left alone.
    CInstance* friendly = h.Create(res::obj_soldier_encounter, kX + 44, kY + 44);
    h.SetVar(friendly, var::is_friendly, 1);
    h.SetVar(a, var::zombie_target, -4);
    h.Step(2);
    EXPECT_EQ(Real(h.Var(a, var::zombie_target)), -4);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// "Medic!!!" below 60 % health, once until healed back to 60 %.
TEST(SurvivorFightTest, CallsForTheMedicOnceBelowSixtyPercent) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    MakeTextTable(h);
    SoundLog sounds;
    Interface(h);
    CInstance* s = h.Create(res::obj_medic, kX, kY);
    const auto calls = [&] { return Bubbles(h, 63); };
    const auto helps = [&] {
      return sounds.Count(res::snd_npc_somebody_help_me_1) + sounds.Count(res::snd_npc_somebody_help_me_2) +
             sounds.Count(res::snd_npc_somebody_help_me_3);
    };
    const struct {
      double hp;
      int calls;
      double warned;
    } steps[] = {{60, 0, 0}, {59.9, 1, 1}, {30, 1, 1}, {60, 1, 0}, {59, 2, 1}};
    for (const auto& st : steps) {
      h.SetVar(s, var::hp, st.hp);
      h.Step();
      EXPECT_EQ(calls(), st.calls) << st.hp;
      EXPECT_EQ(helps(), st.calls) << st.hp;
      EXPECT_EQ(Real(h.Var(s, var::has_hp_warned)), st.warned) << st.hp;
    }
    // With a skill point in health the bar is 120: 71 is below 60 % of it.
    h.SetVar(s, var::hp, 100);
    h.OnGameThread([&] { Slot(s, var::attribute).SetElement(0, 1); });
    h.Step();
    EXPECT_EQ(Real(h.Var(s, var::max_hit_points)), 120);
    EXPECT_EQ(Real(h.Var(s, var::my_hp)), 120);
    h.SetVar(s, var::hp, 71);
    h.Step();
    EXPECT_EQ(calls(), 3);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace survivor_fight_test
