// The ordered shot at a chosen target: in range (a target exactly at the range counts), turned and
// facing it within 10 degrees, one bullet straight at it by the weapon's class, with the aura's
// damage bonus; out of range the survivor says so and asks for a reload; an empty magazine reloads.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/game/survivor_test_support.h"

namespace survivor_shot_test {

namespace {

using namespace survivor_test;

constexpr double kX = 858, kY = 154;
constexpr double kPi = 3.14159265358979323846;

// A soldier at (kX, kY) facing east with the weapon of class w in hand, turning at most `turn`
// degrees a step.
CInstance* Shooter(GameHarness& h, double w, double ammo, double turn) {
  Interface(h);
  CInstance* s = h.Create(res::obj_soldier, kX, kY);
  h.SetVar(s, var::equip_current, 2);
  h.SetVar(s, var::equip_secondary_type, w);
  h.SetVar(s, var::equip_secondary, 1);
  h.SetVar(s, var::equip_secondary_ammo, ammo);
  h.SetVar(s, var::turn_speed, turn);
  const std::pair<const char*, double> stats[] = {{"muzzlex", 20}, {"muzzley", 30}, {"damage", 10}, {"range", 180},
                                                  {"attack", 10},  {"accuracy", 9}, {"shot", 5}};
  for (const auto& [key, value] : stats) SetWeaponStat(h, s, key, value);
  h.OnGameThread([&] { s->SetImageAngle(90); });
  return s;
}

// The explodable (or any instance) to shoot at: d pixels east, dy south.
CInstance* Barrel(GameHarness& h, double d, double dy = 0) { return h.Create(res::abs_explodable, kX + d, kY + dy); }

void Shoot(GameHarness& h, CInstance* s, CInstance* target) {
  h.Call(res::survivor_action_shoot, {double(s->id), double(target->id)}, s);
}

TEST(SurvivorShotTest, OneBulletStraightAtTheTargetByClass) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    MakeTextTable(h);
    SoundLog sounds;
    Modifiers mods({1, 0.5, 1, 0.8, 2, 1.2, 1, 0.3, 0, 0});
    const struct Case {
      const char* what;
      double weaponClass;
      bool aura;
      double damage, range, timer, explodable, crit, piercing, slowdown, knockback;
      int sound, casing;
    } cases[] = {
        {"pistol", 1, false, 20, 180, 10, 1, 3, 0, 0, 0, res::snd_pistol_fire, res::spr_casing_effect_bullet},
        {"pistol with the aura", 1, true, 26, 180, 10, 1, 3, 0, 0, 0, res::snd_pistol_fire, res::spr_casing_effect_bullet},
        {"rifle with the aura", 2, true, 13, 180, 8, 1, 3, 1, 0.8, 0, res::snd_rifle_fire, res::spr_casing_effect_bullet},
        {"shotgun: one bullet, the range mod", 3, false, 10, 216, 8, 1, 3, 0, 0, 1, res::snd_shotgun_fire,
         res::spr_casing_effect_shell},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      CInstance* s = Shooter(h, c.weaponClass, 2, 15);
      h.SetVar(s, var::bonus_damage, c.aura ? 1 : 0);
      h.OnGameThread([&] { Slot(s, var::attribute_bonus).SetElement(7, 2); });
      CInstance* target = Barrel(h, 100, 10);  // 5.7 degrees below the facing: turned, then fired
      sounds.played().clear();
      Shoot(h, s, target);
      const std::vector<CInstance*> bullets = h.Instances(res::obj_bullet);
      ASSERT_EQ(bullets.size(), 1u);
      CInstance* b = bullets[0];
      // The facing moved 22 % of the way, then the muzzle: 20 pixels along image_angle - 30.
      const double aim = -std::atan2(10.0, 100.0) * 180 / kPi;
      const float angle = float(90 + 0.22 * (aim + 90 - 90));
      EXPECT_FLOAT_EQ(s->image_angle, angle);
      const double px = kX + 20 * std::cos((30 - angle) * kPi / 180), py = kY + 20 * std::sin((30 - angle) * kPi / 180);
      EXPECT_NEAR(b->x, px, 1e-3);
      EXPECT_NEAR(b->y, py, 1e-3);
      EXPECT_NEAR(b->image_angle, std::fmod(-std::atan2(kY + 10 - b->y, kX + 100 - b->x) * 180 / kPi + 360, 360), 1e-3)
          << "from the muzzle to the target";
      EXPECT_NEAR(Real(h.Var(b, var::damage)), c.damage, 1e-9);
      EXPECT_NEAR(Real(h.Var(b, var::range)), c.range, 1e-9);
      EXPECT_EQ(Real(h.Var(b, var::explodable)), c.explodable);
      EXPECT_EQ(Real(h.Var(b, var::crit_chance)), c.crit);
      EXPECT_EQ(Real(h.Var(b, var::piercing)), c.piercing);
      EXPECT_EQ(Real(h.Var(b, var::buff_slowdown)), c.slowdown);
      EXPECT_EQ(Real(h.Var(b, var::buff_knockback)), c.knockback);
      EXPECT_EQ(Real(h.Var(b, var::parent_weapon_type)), -1);
      EXPECT_EQ(Real(h.Var(b, var::owner)), s->id);
      EXPECT_EQ(Real(h.Var(b, var::life)), 8);
      EXPECT_EQ(sounds.played(), std::vector<int>{c.sound});
      const std::vector<CInstance*> casings = h.Instances(res::obj_casing_effect);
      ASSERT_EQ(casings.size(), 1u);
      EXPECT_EQ(casings[0]->sprite_index, c.casing);
      EXPECT_EQ(h.Instances(res::obj_gun_flash_effect).size(), 1u);
      EXPECT_NEAR(Real(h.Var(s, var::weapon_fire_timer)), c.timer, 1e-9);
      EXPECT_EQ(Real(h.Var(s, var::equip_secondary_ammo)), 1);
      EXPECT_EQ(s->sprite_index, Real(h.Var(s, var::avatar_fire)));
      for (int object : {res::obj_bullet, res::obj_casing_effect, res::obj_gun_flash_effect, res::obj_soldier,
                         res::abs_explodable})
        Clear(h, object);
      h.Step();
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(SurvivorShotTest, RangeFacingMagazineAndTheLaunchersClick) {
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
    Modifiers mods({0, 1, 0, 0.5, 1, 1, 0, 0.25, 0, 0});
    const auto outOfRange = [&] { return Bubbles(h, 47); };
    const struct Case {
      const char* what;
      double weaponClass, ammo, timer, distance;
      float angle;
      bool fires;
      int pose;  // -1: unchanged
      int bubbles;
    } cases[] = {
        {"exactly at the range", 1, 2, 0, 180, 90, true, var::avatar_fire, 0},
        {"one pixel beyond", 1, 2, 0, 181, 90, false, var::avatar_stand, 1},
        {"9.9 degrees off", 1, 2, 0, 100, 99.9f, true, var::avatar_fire, 0},
        {"10 degrees off", 1, 2, 0, 100, 100, false, -1, 0},
        {"the timer runs", 1, 2, 3, 100, 90, false, -1, 0},
        {"an empty magazine", 1, 0, 3, 100, 90, false, var::avatar_reload, 0},
        {"a melee weapon", 0, 2, 0, 100, 90, false, var::avatar_stand, 0},
        {"the launcher without a click", 4, 1, 0, 100, 90, false, var::avatar_stand, 0},
        {"the launcher empty, the timer long", 4, 0, 5, 100, 90, false, var::avatar_stand, 0},
    };
    SetResource(h, 0, 10);
    SetResource(h, 2, 10);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      CInstance* s = Shooter(h, c.weaponClass, c.ammo, 0);
      if (c.weaponClass == 4) {
        SetWeaponStat(h, s, "attack", 21);
        SetCursor(h, 3, -4, 0, 0);
      }
      h.SetVar(s, var::weapon_fire_timer, c.timer);
      h.OnGameThread([&] {
        s->SetImageAngle(c.angle);
        s->SetSpriteIndex(res::spr_spawner);
      });
      CInstance* target = Barrel(h, c.distance);
      Shoot(h, s, target);
      EXPECT_EQ(h.Instances(res::obj_bullet).size(), c.fires ? 1u : 0u);
      EXPECT_EQ(s->sprite_index, c.pose < 0 ? res::spr_spawner : int32_t(Real(h.Var(s, c.pose))));
      EXPECT_EQ(outOfRange(), c.bubbles);
      for (int object : {res::obj_bullet, res::obj_casing_effect, res::obj_gun_flash_effect, res::obj_soldier,
                         res::abs_explodable, res::obj_bubble})
        Clear(h, object);
      h.Step();
    }

    // The launcher fires in a step of a left press with the attack cursor (the ordered shot runs
    // from alarm 6, inside the step): from its own muzzle, a tenth of its damage with the aura's
    // 1.3, no casing, no critical chance, explodable left 0.
    // The rocket's own step stands aside: it would fly and explode within this step.
    HandlerStandIn rocketWaits("rwl_Object_obj_bullet_Step_0", [](CInstance*, CInstance*) {});
    ASSERT_TRUE(rocketWaits.Found());
    CInstance* s = Shooter(h, 4, 1, 0);
    SetWeaponStat(h, s, "damage", 500);
    SetWeaponStat(h, s, "attack", 60);
    h.SetVar(s, var::bonus_damage, 1);
    h.OnGameThread([&] { Slot(s, var::attribute_bonus).SetElement(7, 2); });
    CInstance* target = Barrel(h, 150);
    sounds.played().clear();
    for (const bool click : {false, true}) {
      SetCursor(h, 3, -4, 0, 0);
      h.SetVar(s, var::explode_target_id, double(target->id));
      h.OnGameThread([&] { s->SetAlarm(6, 1); });
      if (click) h.Click(600, 300);
      h.Step();
      EXPECT_EQ(h.Instances(res::obj_bullet).size(), click ? 1u : 0u) << click;
    }
    CInstance* b = h.Instances(res::obj_bullet)[0];
    const double reach = 20 + 16, along = 90 + 30 + 58;
    const double bx = kX + reach * std::cos(along * kPi / 180), by = kY - reach * std::sin(along * kPi / 180);
    EXPECT_NEAR(b->x, bx, 1e-3);
    EXPECT_NEAR(b->y, by, 1e-3);
    EXPECT_NEAR(b->image_angle, std::fmod(-std::atan2(kY - by, kX + 150 - bx) * 180 / kPi + 360, 360), 1e-3);
    EXPECT_NEAR(Real(h.Var(b, var::damage)), 65, 1e-9);
    EXPECT_EQ(Real(h.Var(b, var::crit_chance)), 0);
    EXPECT_EQ(Real(h.Var(b, var::explodable)), 0);
    EXPECT_EQ(Real(h.Var(b, var::type)), 4);
    EXPECT_EQ(Real(h.Var(b, var::explode)), 1);
    EXPECT_EQ(Real(h.Var(b, var::explode_radius)), 100);
    EXPECT_EQ(Real(h.Var(b, var::poison_chance)), 0.25);
    EXPECT_TRUE(h.Instances(res::obj_casing_effect).empty());
    EXPECT_EQ(h.Instances(res::obj_gun_flare_effect).size(), 1u);
    EXPECT_EQ(sounds.Count(res::snd_rpg_explode), 1);
    // 60 x 0.5, and the step after the alarm has counted one off.
    EXPECT_NEAR(Real(h.Var(s, var::weapon_fire_timer)), 29, 1e-9);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace survivor_shot_test
