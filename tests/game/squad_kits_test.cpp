// What the mission hands a squad member (its number and its class's sprites, a soldier's weapon
// map following its hand), the squad builder's count of a class, and which survivor a bite cannot
// afflict.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/survivor_test_support.h"

namespace squad_kits_test {

namespace {

using namespace survivor_test;

constexpr int kAvatar[] = {var::avatar_face, var::avatar_body,  var::avatar_stand, var::avatar_walk,
                           var::avatar_work, var::avatar_melee, var::avatar_fire,  var::avatar_reload};

std::vector<double> Avatar(GameHarness& h, CInstance* s) {
  std::vector<double> sprites;
  for (int slot : kAvatar) sprites.push_back(Real(h.Var(s, slot)));
  return sprites;
}

TEST(SquadKitsTest, EachKitGivesTheNumberAndItsClassSpritesAndTheSoldiersFollowsItsHand) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    const struct Kit {
      const char* what;
      int object, script;
      double number;
      std::vector<double> sprites;
    } kits[] = {
        {"soldier", res::obj_soldier, res::squad_init_soldier, 3,
         {res::spr_face, res::spr_body, res::spr_soldier_0_stand, res::spr_soldier_0_walk, res::spr_soldier_0_work,
          res::spr_soldier_0_punch, res::spr_soldier_0_pistol_fire, res::spr_soldier_0_pistol_reload}},
        {"medic", res::obj_medic, res::squad_init_medic, 1,
         {res::spr_face_med, res::spr_body_med, res::spr_medic_stand, res::spr_medic_walk, res::spr_medic_work,
          res::spr_medic_punch, res::spr_soldier_0_pistol_fire, res::spr_soldier_0_pistol_reload}},
        {"engineer", res::obj_engineer, res::squad_init_engineer, 7,
         {res::spr_face_eng, res::spr_body_eng, res::spr_engineer_stand, res::spr_engineer_walk, res::spr_engineer_work,
          res::spr_engineer_punch, res::spr_soldier_0_pistol_fire, res::spr_soldier_0_pistol_reload}},
    };
    for (const Kit& k : kits) {
      SCOPED_TRACE(k.what);
      CInstance* s = h.Create(k.object, 374, 374);
      ASSERT_NE(s, nullptr);
      for (int slot : kAvatar) h.SetVar(s, slot, res::spr_spawner);
      // Nothing in hand: the soldier's weapon sprites are its unarmed ones; the map stays.
      h.SetVar(s, var::equip_current, 0);
      h.SetVar(s, var::equip_armor_type, -1);
      h.SetVar(s, var::equip_primary_type, 2);
      h.SetVar(s, var::equip_primary, 1);
      // Called by another instance: the kit writes on the survivor only.
      CInstance* caller = h.Create(res::obj_soldier, 462, 506);
      const double callersTag = Real(h.Var(caller, var::tag_number));
      h.Call(k.script, {double(s->id), k.number}, caller);
      EXPECT_EQ(Real(h.Var(s, var::tag_number)), k.number);
      EXPECT_EQ(Avatar(h, s), k.sprites);
      EXPECT_EQ(WeaponStat(h, s, "capacity"), 0);
      EXPECT_EQ(Real(h.Var(caller, var::tag_number)), callersTag);

      // Applied again with the rifle of level 1 in hand: the number is overwritten, and only the
      // soldier's map takes the rifle (22 rounds).
      h.SetVar(s, var::equip_current, 1);
      h.Call(k.script, {double(s->id), k.number + 1}, caller);
      EXPECT_EQ(Real(h.Var(s, var::tag_number)), k.number + 1);
      EXPECT_EQ(WeaponStat(h, s, "capacity"), k.object == res::obj_soldier ? 22 : 0);
      if (k.object != res::obj_soldier) {
        EXPECT_EQ(Avatar(h, s), k.sprites);
      }
      // The secondary slot in hand takes its own level: a shotgun of level 2 holds 2.
      h.SetVar(s, var::equip_current, 2);
      h.SetVar(s, var::equip_secondary_type, 3);
      h.SetVar(s, var::equip_secondary, 2);
      h.Call(k.script, {double(s->id), k.number}, caller);
      EXPECT_EQ(WeaponStat(h, s, "capacity"), k.object == res::obj_soldier ? 2 : 0);
      Builtin(h, "instance_destroy", {}, s);
      Builtin(h, "instance_destroy", {}, caller);
      h.Step();
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(SquadKitsTest, TheBuildersCountOfAClass) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    const std::vector<double> codes = {100, 200, 300, 400, 0};
    auto counts = [&] {
      std::vector<double> got;
      for (double c : codes) got.push_back(Real(h.Call(res::team_check_count, {c})));
      return got;
    };
    // No builder.
    EXPECT_EQ(counts(), std::vector<double>(5, 0));
    // A builder with the squad soldier, engineer, soldier, medic.
    CInstance* builder = h.Create(res::obj_squad_builder, 640, 576);
    ASSERT_NE(builder, nullptr);
    const GameValue list = Builtin(h, "ds_list_create");
    for (double c : {100, 300, 100, 200}) Builtin(h, "ds_list_add", {list, c});
    h.SetVar(builder, var::squad, list);
    EXPECT_EQ(counts(), (std::vector<double>{2, 1, 1, 0, 0}));
    // Its list gone, or never one.
    Builtin(h, "ds_list_destroy", {list});
    EXPECT_EQ(counts(), std::vector<double>(5, 0));
    h.SetVar(builder, var::squad, -1);
    EXPECT_EQ(counts(), std::vector<double>(5, 0));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(SquadKitsTest, OnlyAnEngineerInTheHazardSuitIsImmuneAndToAllThree) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    for (const int object : {res::obj_soldier, res::obj_medic, res::obj_engineer}) {
      CInstance* s = h.Create(object, 374, 374);
      ASSERT_NE(s, nullptr);
      for (const double armor : {-1, 0, 1, 2, 3, 4}) {
        h.SetVar(s, var::equip_armor_type, armor);
        const double immune = object == res::obj_engineer && armor == 3 ? 1 : 0;
        for (const int test : {res::imun_to_bleed, res::imun_to_infection, res::imun_to_poison})
          EXPECT_EQ(Real(h.Call(test, {}, s)), immune) << object << " armor " << armor << " test " << test;
      }
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace squad_kits_test
