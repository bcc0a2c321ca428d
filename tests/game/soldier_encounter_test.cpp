// An armed stranger on the test map: its kit by kind, the target it takes (zombies for a friendly
// one; characters and turrets for a hostile one; never another stranger), the reload from its own
// reserve, the club within 50 pixels and the shot within 10 degrees, its bullets by side, the
// bleeding's cadence, infection, death and its call for the medic, the hold while the upgrade
// overlay is open, and its level-up flash by shader and by surfaces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/game/draw_log.h"
#include "tests/game/effects_test_support.h"
#include "tests/game/survivor_test_support.h"

namespace soldier_encounter_test {

namespace {

using namespace survivor_test;

constexpr double kX = 858, kY = 154;  // a cell centre on open ground east of the squad's room

struct KindRow {
  double kind;
  double weaponClass, low, high;
  int stand, reload, fire, melee;
  double startFire, stopFire;
};
constexpr KindRow kKinds[] = {
    {0, 1, 250, 400, res::spr_civilian_pistol_stand, res::spr_civilian_pistol_reload, res::spr_civilian_pistol_fire,
     res::spr_civilian_pistol_punch, 8, 16},
    {1, 1, 250, 400, res::spr_human_riffle_stand, res::spr_human_riffle_reload, res::spr_human_riffle_fire,
     res::spr_human_melee_attack, 8, 16},
    {2, 2, 150, 250, res::spr_punk_riffle_stand, res::spr_punk_riffle_reload, res::spr_punk_riffle_fire,
     res::spr_punk_riffle_punch, 4, 22},
    {3, 3, 40, 60, res::spr_punk_shotgun_stand, res::spr_punk_shotgun_reload, res::spr_punk_shotgun_fire,
     res::spr_punk_shotgun_punch, 4, 6},
};

CInstance* Stranger(GameHarness& h, double kind, double x = kX, double y = kY, bool friendly = false) {
  h.SetGlobal(var::new_encounter_type, kind);
  CInstance* s = h.Create(res::obj_soldier_encounter, x, y);
  if (friendly) h.SetVar(s, var::is_friendly, 1);
  return s;
}

bool Alive(GameHarness& h, int32_t id) {
  for (CInstance* s : h.Instances(res::obj_soldier_encounter))
    if (s->id == id) return true;
  return false;
}

void Prepare(GameHarness& h) {
  ASSERT_TRUE(EnterTestMap(h));
  Interface(h);
  RemoveKillerZones(h);
}

TEST(StrangerTest, EachKindGetsItsFigureWeaponAndReserve) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    Prepare(h);
    CInstance* ui = Interface(h);
    for (const KindRow& k : kKinds) {
      for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(testing::Message() << "kind " << k.kind << " round " << round);
        const double bullets = Resource(h, 0), shells = Resource(h, 1);
        CInstance* s = Stranger(h, k.kind, kX + 7, kY - 9);
        EXPECT_EQ(s->x, kX) << "snapped to its cell's centre";
        EXPECT_EQ(s->y, kY);
        EXPECT_EQ(Real(h.Var(s, var::tag_number)), k.kind);
        EXPECT_EQ(Real(h.Var(s, var::equip_primary_type)), k.weaponClass);
        EXPECT_EQ(Real(h.Var(s, var::equip_primary)), 0);
        EXPECT_EQ(Real(h.Var(s, var::equip_current)), 1);
        EXPECT_EQ(Real(h.Var(s, var::equip_primary_ammo)), 0) << "the magazine starts empty";
        EXPECT_EQ(Real(h.Var(s, var::equip_secondary_type)), -1);
        const double reserve = Real(h.Var(s, var::ammo_number));
        EXPECT_GE(reserve, k.low);
        EXPECT_LE(reserve, k.high);
        EXPECT_EQ(reserve, std::floor(reserve));
        EXPECT_EQ(Real(h.Var(s, var::avatar_stand)), k.stand);
        EXPECT_EQ(Real(h.Var(s, var::avatar_reload)), k.reload);
        EXPECT_EQ(Real(h.Var(s, var::avatar_fire)), k.fire);
        EXPECT_EQ(Real(h.Var(s, var::avatar_melee)), k.melee);
        EXPECT_EQ(Real(h.Var(s, var::avatar_walk)), -1);
        EXPECT_EQ(Real(h.Var(s, var::start_fire)), k.startFire);
        EXPECT_EQ(Real(h.Var(s, var::stop_fire)), k.stopFire);
        EXPECT_EQ(Real(h.Var(s, var::hp)), 100);
        EXPECT_EQ(Real(h.Var(s, var::is_friendly)), 0);
        EXPECT_EQ(Text(h.Var(s, var::name)), "The Encounter");
        EXPECT_EQ(Real(h.Call(res::weapon_is_locked, {double(s->id), k.weaponClass, 0})), 0) << "its weapon is open to it";
        const double armor = Real(h.Var(s, var::equip_armor_type));
        EXPECT_TRUE(armor == -1 || armor == 0) << armor;
        EXPECT_EQ(Real(h.Var(s, var::equip_armor_durability)), Real(h.Call(res::armor_get_durability, {armor})));
        // Its weapon map holds its class at level 0, as the catalogue has it.
        const GameValue reference = h.Call(res::weapon_create_info);
        h.Call(res::weapon_set_info, {reference, k.weaponClass, 0});
        for (const char* key : {"damage", "range", "capacity", "attack", "accuracy", "shot", "muzzlex", "muzzley"})
          EXPECT_EQ(WeaponStat(h, s, key), Real(Builtin(h, "ds_map_find_value", {reference, Str(key)}))) << key;
        Builtin(h, "ds_map_destroy", {reference});
        // The squad's stock is not touched, nor its HUD mark lit.
        EXPECT_EQ(Resource(h, 0), bullets);
        EXPECT_EQ(Resource(h, 1), shells);
        EXPECT_EQ(Real(Element(h.Var(ui, var::resource_alpha), 0)), 0);
        EXPECT_EQ(Real(Element(h.Var(ui, var::resource_alpha), 1)), 0);
        Clear(h, res::obj_soldier_encounter);
        h.Step();
      }
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The target of each side among a survivor, a zombie, a turret and another stranger, nearest first.
TEST(StrangerTest, EachSideTakesTheNearestEnemyInSight) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    Prepare(h);
    const struct Case {
      const char* what;
      bool friendly;
      double zombieAt, survivorAt, turretAt;  // east of the stranger; 0: absent
      int expected;                           // the object taken, -1: none
    } cases[] = {
        {"hostile: the zombie nearer than the survivor", false, 132, 176, 0, res::obj_zombie},
        {"hostile: the survivor nearer than the zombie", false, 264, 176, 0, res::obj_soldier},
        {"hostile: a turret competes on distance", false, 264, 176, 132, res::obj_turret},
        {"hostile: out of range nothing", false, 0, 0, 0, -1},
        {"friendly: only zombies, though a survivor is nearer", true, 264, 176, 132, res::obj_zombie},
        {"friendly: no zombie, no target", true, 0, 176, 132, -1},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      CInstance* s = Stranger(h, 2, kX, kY, c.friendly);
      SetWeaponStat(h, s, "range", 300);
      // Another stranger stands nearest of all, on either side: never a target.
      Stranger(h, 3, kX + 88, kY, !c.friendly);
      if (c.zombieAt > 0) HoldStill(h, h.Create(res::obj_zombie, kX + c.zombieAt, kY));
      if (c.survivorAt > 0) h.Create(res::obj_soldier, kX + c.survivorAt, kY);
      if (c.turretAt > 0) h.Create(res::obj_turret, kX + c.turretAt, kY + 44);
      h.SetVar(s, var::zombie_target, 12345);
      Builtin(h, "event_user", {1}, s);
      const double target = Real(h.Var(s, var::zombie_target));
      if (c.expected < 0) {
        EXPECT_EQ(target, -4);
      } else {
        int object = -1;
        for (CInstance* i : h.Instances(c.expected))
          if (i->id == int32_t(target)) object = c.expected;
        EXPECT_EQ(object, c.expected) << "target " << target;
      }
      for (int object : {res::obj_soldier_encounter, res::obj_zombie, res::obj_turret}) Clear(h, object);
      for (CInstance* survivor : h.Instances(res::abs_survivor)) h.SetVar(survivor, var::pure_destroy, 1);
      Clear(h, res::abs_survivor);
      h.Step();
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// An empty magazine is refilled from the stranger's reserve, up to the weapon's capacity; with the
// reserve spent it stands.
TEST(StrangerTest, ReloadsFromItsOwnReserve) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    Prepare(h);
    SoundLog sounds;
    const struct Case {
      double kind, reserve, capacity;
      int sound;
      double magazine, left;
    } cases[] = {
        {0, 30, 12, res::snd_pistol_reload, 12, 18},
        {2, 5, 20, res::snd_rifle_reload, 5, 0},
        {3, 8, 8, res::snd_shotgun_reload, 8, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.kind);
      CInstance* s = Stranger(h, c.kind);
      h.SetVar(s, var::ammo_number, c.reserve);
      SetWeaponStat(h, s, "capacity", c.capacity);
      const double bullets = Resource(h, 0), shells = Resource(h, 1);
      sounds.played().clear();
      Builtin(h, "event_user", {0}, s);
      EXPECT_EQ(s->sprite_index, Real(h.Var(s, var::avatar_reload)));
      EXPECT_EQ(sounds.played(), std::vector<int>{c.sound});
      Builtin(h, "event_user", {0}, s);
      EXPECT_EQ(sounds.played().size(), 1u) << "a reload under way is not started again";
      Builtin(h, "event_perform", {7, 7}, s);  // the reload's animation ends
      EXPECT_EQ(Real(h.Var(s, var::equip_primary_ammo)), c.magazine);
      EXPECT_EQ(Real(h.Var(s, var::ammo_number)), c.left);
      EXPECT_EQ(s->sprite_index, Real(h.Var(s, var::avatar_stand)));
      EXPECT_EQ(Resource(h, 0), bullets) << "the squad's stock is not the stranger's";
      EXPECT_EQ(Resource(h, 1), shells);
      // Empty again with nothing in reserve: it stands.
      h.SetVar(s, var::equip_primary_ammo, 0);
      h.SetVar(s, var::ammo_number, 0);
      sounds.played().clear();
      Builtin(h, "event_user", {0}, s);
      EXPECT_EQ(s->sprite_index, Real(h.Var(s, var::avatar_stand)));
      EXPECT_TRUE(sounds.played().empty());
      Clear(h, res::obj_soldier_encounter);
      h.Step();
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A target within 50 pixels is clubbed (a blow at the start of each swing, and it bleeds); no shot
// is fired at that range. Hit points that hold no number are left alone.
TEST(StrangerTest, ClubsWhatComesWithinFiftyPixels) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    Prepare(h);
    CInstance* s = Stranger(h, 3);
    h.SetVar(s, var::equip_primary_ammo, 5);
    SetWeaponStat(h, s, "damage", 7);
    CInstance* zombie = h.Create(res::obj_zombie, kX + 44, kY);
    HoldStill(h, zombie);
    h.SetVar(zombie, var::hp, 1000);
    h.Step();
    EXPECT_EQ(s->sprite_index, Real(h.Var(s, var::avatar_melee)));
    std::vector<double> hp;
    for (int i = 0; i < 20; ++i) {
      h.Step();
      hp.push_back(Real(h.Var(zombie, var::hp)));
    }
    int blows = 0;
    double last = 1000;
    for (double v : hp) {
      // A blow takes 7; the bleeding it causes takes a point now and then besides.
      if (last - v >= 7) {
        EXPECT_LE(last - v, 8);
        ++blows;
      } else {
        EXPECT_LE(last - v, 1);
      }
      last = v;
    }
    EXPECT_GE(blows, 2);
    EXPECT_LE(blows, 4) << "one blow a swing, not one a step";
    EXPECT_EQ(Real(h.Var(zombie, var::is_bleeding)), 1);
    EXPECT_TRUE(h.Instances(res::obj_bullet).empty());
    EXPECT_EQ(Real(h.Var(s, var::equip_primary_ammo)), 5);

    // Hit points that hold no number take no blow (they do not count as 0).
    Clear(h, res::obj_zombie);
    Clear(h, res::obj_soldier_encounter);
    h.Step();
    CInstance* clubber = Stranger(h, 3);
    h.SetVar(clubber, var::equip_primary_ammo, 5);
    CInstance* turret = h.Create(res::obj_turret, kX + 44, kY);
    h.Step();
    h.SetVar(turret, var::hp, Str("sturdy"));
    h.Step(20);
    EXPECT_EQ(Real(h.Var(clubber, var::zombie_target)), turret->id);
    EXPECT_EQ(clubber->sprite_index, Real(h.Var(clubber, var::avatar_melee)));
    EXPECT_EQ(Text(h.Var(turret, var::hp)), "sturdy");
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The shot of each class at a zombie 132 pixels east: only when the stranger faces it within 10
// degrees; bullets by side, damage, crit chance, life, range, pellets, sound and casing.
TEST(StrangerTest, FiresWithinTenDegreesBySide) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    Prepare(h);
    MakeTextTable(h);
    SoundLog sounds;
    const struct Case {
      const char* what;
      double kind;
      bool friendly, bonusDamage;
      double off;  // degrees between its facing and the target
      size_t bullets;
      double damage, crit, life;
      int sound, casing;
    } cases[] = {
        {"hostile pistol", 0, false, false, 0, 1, 15, 3, 8, res::snd_pistol_fire, res::spr_casing_effect_bullet},
        {"hostile pistol nine degrees off", 1, false, true, 9, 1, 15 * 1.3, 3, 8, res::snd_pistol_fire,
         res::spr_casing_effect_bullet},
        {"eleven degrees off: no shot", 0, false, false, 11, 0, 0, 0, 0, -1, -1},
        {"eleven degrees the other way: no shot", 0, false, false, -11, 0, 0, 0, 0, -1, -1},
        {"friendly rifle", 2, true, true, -9, 1, 15 * 1.3, 3, 18, res::snd_rifle_fire, res::spr_casing_effect_bullet},
        {"hostile shotgun: five pellets, no bonus", 3, false, true, 0, 5, 15, 0, 2, res::snd_shotgun_fire,
         res::spr_casing_effect_shell},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      CInstance* s = Stranger(h, c.kind, kX, kY, c.friendly);
      const std::pair<const char*, double> stats[] = {{"damage", 15}, {"range", 300}, {"accuracy", 0}, {"shot", 5},
                                                      {"attack", 20}, {"muzzlex", 20}, {"muzzley", 90}};
      for (const auto& [key, value] : stats) SetWeaponStat(h, s, key, value);
      h.SetVar(s, var::equip_primary_ammo, 3);
      h.SetVar(s, var::turn_speed, 0);
      h.SetVar(s, var::bonus_damage, c.bonusDamage ? 1 : 0);
      h.OnGameThread([&] {
        Slot(s, var::attribute_bonus).SetElement(7, 3);
        s->SetImageAngle(float(90 + c.off));
      });
      HoldStill(h, h.Create(res::obj_zombie, kX + 132, kY));
      sounds.played().clear();
      h.Step();
      const std::vector<CInstance*> bullets = h.Instances(res::obj_bullet);
      ASSERT_EQ(bullets.size(), c.bullets);
      EXPECT_EQ(Real(h.Var(s, var::equip_primary_ammo)), c.bullets ? 2 : 3);
      for (CInstance* b : bullets) {
        EXPECT_EQ(Real(h.Var(b, var::owner)), s->id);
        EXPECT_EQ(Real(h.Var(b, var::bullet_parent)), c.friendly ? 0 : 1);
        EXPECT_EQ(Real(h.Var(b, var::friendly)), c.friendly ? 1 : 0);
        EXPECT_NEAR(Real(h.Var(b, var::damage)), c.damage, 1e-9);
        EXPECT_EQ(Real(h.Var(b, var::crit_chance)), c.crit);
        EXPECT_EQ(Real(h.Var(b, var::life)), c.life);
        EXPECT_EQ(Real(h.Var(b, var::range)), 300);
        EXPECT_NEAR(b->image_angle, c.off, 1e-3) << "along its facing: no spread";
      }
      if (c.bullets) {
        EXPECT_EQ(sounds.played(), std::vector<int>{c.sound});
        EXPECT_EQ(h.Instances(res::obj_gun_flash_effect).size(), 1u);
        const std::vector<CInstance*> casings = h.Instances(res::obj_casing_effect);
        ASSERT_EQ(casings.size(), 1u);
        EXPECT_EQ(casings[0]->sprite_index, c.casing);
        EXPECT_EQ(Real(h.Var(s, var::weapon_fire_timer)), 20);
        EXPECT_EQ(s->sprite_index, Real(h.Var(s, var::avatar_fire)));
      } else {
        EXPECT_TRUE(sounds.played().empty());
      }
      for (int object : {res::obj_soldier_encounter, res::obj_zombie, res::obj_bullet, res::obj_gun_flash_effect,
                         res::obj_casing_effect})
        Clear(h, object);
      h.Step();
      Clear(h, res::obj_bullet);
      h.Step();
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Bleeding costs a point one step after it starts and every two seconds after, with a "-1" marker.
TEST(StrangerTest, BleedsAPointEveryTwoSeconds) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    Prepare(h);
    CInstance* s = Stranger(h, 0);
    h.Step();
    h.SetVar(s, var::is_bleeding, 1);
    std::vector<int> losses;
    double last = Real(h.Var(s, var::hp));
    for (int step = 1; step <= 130; ++step) {
      h.Step();
      const double hp = Real(h.Var(s, var::hp));
      if (hp != last) {
        EXPECT_EQ(last - hp, 1);
        losses.push_back(step);
      }
      last = hp;
    }
    EXPECT_EQ(losses, (std::vector<int>{2, 62, 122})) << "room speed 30: every 60 steps";
    EXPECT_FALSE(h.Instances(res::obj_fly).empty());
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Infection: a zombie (with its marker) stands where the stranger was, and no body is left.
// Death: a body, parts and blood; a friendly stranger's fall makes a squad member say so.
TEST(StrangerTest, InfectionAndDeath) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    Prepare(h);
    {
      CInstance* s = Stranger(h, 2);
      const int32_t id = s->id;
      h.Step();
      h.SetVar(s, var::is_infection, 1);
      h.Step(3);
      EXPECT_FALSE(Alive(h, id));
      const std::vector<CInstance*> zombies = h.Instances(res::obj_zombie);
      ASSERT_EQ(zombies.size(), 1u);
      EXPECT_NEAR(zombies[0]->x, kX, 3);
      EXPECT_TRUE(h.Instances(res::obj_death_effect).empty()) << "it turned: no body";
      EXPECT_FALSE(h.Instances(res::obj_popup).empty());
      Clear(h, res::obj_zombie);
      h.Step();
    }
    CInstance* survivor = h.Create(res::obj_soldier, kX - 176, kY);
    for (const bool friendly : {false, true}) {
      SCOPED_TRACE(friendly ? "friendly" : "hostile");
      for (int object : {res::obj_death_effect, res::obj_zombie_parts_effect, res::obj_blood_effect, res::obj_bubble})
        Clear(h, object);
      h.Step();
      CInstance* s = Stranger(h, 3, kX, kY, friendly);
      const int32_t id = s->id;
      h.Step();
      const GameValue grid = h.Var(s, var::optimal), list = h.Var(s, var::targets_list);
      ASSERT_EQ(Real(Builtin(h, "ds_exists", {grid, 5})), 1);
      h.SetVar(s, var::hp, 0);
      h.Step();
      EXPECT_FALSE(Alive(h, id));
      EXPECT_EQ(Real(Builtin(h, "ds_exists", {grid, 5})), 0) << "the mover's own grids go with it";
      EXPECT_EQ(Real(Builtin(h, "ds_exists", {list, 2})), 0);
      EXPECT_EQ(h.Instances(res::obj_death_effect).size(), 1u);
      for (int effect : {res::obj_zombie_parts_effect, res::obj_blood_effect}) {
        const size_t n = h.Instances(effect).size();
        EXPECT_GE(n, 2u);
        EXPECT_LE(n, 4u);
      }
      EXPECT_EQ(Bubbles(h, 49), friendly ? 1 : 0) << "\"There's too many of them\"";
    }
    EXPECT_EQ(Real(h.Var(survivor, var::hp)), 100);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Below 60 % health a friendly stranger calls for the medic once; a hostile one keeps quiet. Healed
// back, the call may come again.
TEST(StrangerTest, OnlyAFriendlyStrangerCallsForTheMedic) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    Prepare(h);
    MakeTextTable(h);
    SoundLog sounds;
    for (const bool friendly : {false, true}) {
      SCOPED_TRACE(friendly ? "friendly" : "hostile");
      Clear(h, res::obj_bubble);
      h.Step();
      CInstance* s = Stranger(h, 0, kX, kY, friendly);
      sounds.played().clear();
      h.SetVar(s, var::hp, 59);
      h.Step(3);
      EXPECT_EQ(Real(h.Var(s, var::has_hp_warned)), 1);
      EXPECT_EQ(Bubbles(h, 63), friendly ? 1 : 0);
      const int cries = SoundLog::Count(res::snd_npc_somebody_help_me_1) + SoundLog::Count(res::snd_npc_somebody_help_me_2) +
                        SoundLog::Count(res::snd_npc_somebody_help_me_3);
      EXPECT_EQ(cries, friendly ? 1 : 0);
      h.SetVar(s, var::hp, 60);
      h.Step();
      EXPECT_EQ(Real(h.Var(s, var::has_hp_warned)), 0);
      h.SetVar(s, var::pure_destroy, 1);
      Clear(h, res::obj_soldier_encounter);
      h.Step();
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// While the upgrade overlay is open the stranger holds: its timer, its target and even its death
// wait; the first step after, it dies.
Value& UpgradeOpen(CInstance*, CInstance*, Value& result, int, Value**) {
  result = Value::MakeReal(1);
  return result;
}

TEST(StrangerTest, HoldsWhileTheUpgradeOverlayIsOpen) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    Prepare(h);
    CInstance* s = Stranger(h, 1);
    const int32_t id = s->id;
    HoldStill(h, h.Create(res::obj_zombie, kX + 132, kY));
    h.Step();
    {
      HandlerStandIn open("rwl_Script_upgrade_is_active", &UpgradeOpen);
      ASSERT_TRUE(open.Found());
      h.SetVar(s, var::weapon_fire_timer, 9);
      h.SetVar(s, var::zombie_target, -4);
      h.SetVar(s, var::hp, 0);
      h.Step(4);
      ASSERT_TRUE(Alive(h, id));
      EXPECT_EQ(Real(h.Var(s, var::weapon_fire_timer)), 9);
      EXPECT_EQ(Real(h.Var(s, var::zombie_target)), -4);
      EXPECT_TRUE(h.Instances(res::obj_bullet).empty());
    }
    h.Step();
    EXPECT_FALSE(Alive(h, id));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

int Channel(uint32_t pixel, int shift) { return int(pixel >> shift & 0xFFu); }

// The level-up flash: the white silhouette under the fading figure, by the white shader and by the
// two surfaces.
TEST(StrangerTest, FlashesWhiteByShaderAndBySurfaces) {
  GameHarness game(GameHarness::Frames::kDrawn);
  const int code = game.Run([](GameHarness& h) {
    Prepare(h);
    effects_test::WithoutDarkness(h);
    Builtin(h, "draw_set_alpha", {1});
    h.Step();
    ASSERT_EQ(Real(Builtin(h, "shader_is_compiled", {res::sh_white})), 1) << "the shader path needs the shader";
    const uint32_t floor = h.Pixel(kX, kY);
    for (const double shader : {1.0, 0.0}) {
      SCOPED_TRACE(shader > 0.5 ? "white shader" : "two surfaces");
      CInstance* s = Stranger(h, 0);
      h.SetVar(s, var::ammo_number, 0);  // nothing to reload: it stands, on a pose of one frame
      h.SetVar(s, var::shader, shader);
      h.Step(2);
      const uint32_t body = h.Pixel(kX, kY);
      ASSERT_NE(body, floor) << "the figure shows over the floor";
      h.SetVar(s, var::flash, 1);
      h.SetVar(s, var::flash_alpha, 1);
      h.Step();
      EXPECT_EQ(h.Pixel(kX, kY), floor) << "first flash frame: nothing of it";
      h.Step(2);
      const uint32_t seen = h.Pixel(kX, kY);
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(Channel(seen, 16 - 8 * c), (Channel(body, 16 - 8 * c) * 2 + 255) / 3, 3) << "channel " << c;
      EXPECT_EQ(Real(h.Var(s, var::shader_surface)) != -1, shader < 0.5) << "surfaces only without the shader";
      h.SetVar(s, var::to_zombie, 1);  // gone without remains
      Clear(h, res::obj_soldier_encounter);
      h.Step();
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace soldier_encounter_test
