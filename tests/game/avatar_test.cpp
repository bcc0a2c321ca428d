// The pose sprites a survivor is drawn with, by class, weapon in hand and armor, and the firing
// cycle and weapon-info map that follow the weapon in hand, whoever asks for them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/game/survivor_test_support.h"

namespace avatar_test {

namespace {

using namespace survivor_test;

constexpr int kPoses[] = {var::avatar_stand, var::avatar_walk, var::avatar_work, var::avatar_melee, var::avatar_fire, var::avatar_reload};
constexpr const char* kUnchanged = "spr_spawner";

// The names of a survivor's six pose sprites: stand, walk, work, melee, fire, reload.
std::vector<std::string> Poses(GameHarness& h, CInstance* s) {
  std::vector<std::string> names;
  for (int slot : kPoses) names.push_back(Text(Builtin(h, "sprite_get_name", {h.Var(s, slot)})));
  return names;
}

// Every pose sprite, the firing cycle and the map set to marks that show what the call changed.
void Mark(GameHarness& h, CInstance* s) {
  for (int slot : kPoses) h.SetVar(s, slot, res::spr_spawner);
  h.SetVar(s, var::start_fire, -9);
  h.SetVar(s, var::stop_fire, -9);
  h.Call(res::weapon_set_info, {h.Var(s, var::weapon_info), 1, 0});  // the pistol of level 0: damage 15
}

// The damage a weapon's map holds, by class (anything else reads melee) and level (none: 0).
double Damage(double weaponClass, double level) {
  const double damage[5][3] = {{45, 75, 90}, {15, 25, 40}, {10, 10, 8}, {15, 25, 37}, {500, 500, 500}};
  const int c = weaponClass >= 1 && weaponClass <= 4 ? int(weaponClass) : 0;
  return level >= 0 && level <= 2 ? damage[c][int(level)] : 0;
}

TEST(AvatarTest, ASoldierIsDrawnByItsArmorAndTheClassInHandAndTakesItsFiringNumbers) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    CInstance* soldier = h.Create(res::obj_soldier, 374, 374);
    CInstance* zombie = h.Create(res::obj_zombie, 550, 550);
    ASSERT_NE(soldier, nullptr);
    ASSERT_NE(zombie, nullptr);
    const int32_t zombieSprite = zombie->sprite_index;
    std::vector<std::string> zombieVars;
    for (int slot : {var::avatar_stand, var::avatar_walk, var::avatar_work, var::avatar_melee, var::avatar_fire,
                     var::avatar_reload, var::start_fire, var::stop_fire})
      zombieVars.push_back(String(h.Var(zombie, slot)));
    // The six words of each set: none, melee, pistol, rifle, shotgun, launcher.
    const std::vector<std::vector<std::string>> sets = {
        {"stand", "walk", "work", "punch", "pistol_fire", "pistol_reload"},
        {"melee_stand", "walk", "work", "melee_attack", "pistol_fire", "pistol_reload"},
        {"pistol_stand", "walk", "work", "punch", "pistol_fire", "pistol_reload"},
        {"rifle_stand", "walk", "work", "punch", "rifle_fire", "rifle_reload"},
        {"shotgun_stand", "walk", "work", "punch", "shotgun_fire", "shotgun_reload"},
        {"rpg_stand", "walk", "work", "punch", "rpg_fire", "rpg_reload"}};
    const double cycles[5][2] = {{-9, -9}, {8, 16}, {4, 22}, {4, 6}, {4, 6}};  // melee keeps the marks
    const int slots[] = {var::equip_primary_type, var::equip_secondary_type, var::equip_special_type};
    h.SetVar(soldier, var::equip_primary, 1);
    h.SetVar(soldier, var::equip_secondary, 2);
    for (double armor : {-1.0, 0.0, 1.0, 2.0, 3.0})
      for (int hand = 0; hand <= 3; ++hand)
        for (double weaponClass = -1; weaponClass <= 5; ++weaponClass) {
          if (hand == 0 && weaponClass > -1) continue;  // nothing in hand: no class is read
          SCOPED_TRACE(testing::Message() << "armor " << armor << " hand " << hand << " class " << weaponClass);
          h.SetVar(soldier, var::equip_armor_type, armor);
          h.SetVar(soldier, var::equip_current, hand);
          for (int slot : slots) h.SetVar(soldier, slot, 4);
          if (hand > 0) h.SetVar(soldier, slots[hand - 1], weaponClass);
          Mark(h, soldier);
          ConsoleMark mark(h);
          h.Call(res::weapon_apply_avatar, {double(soldier->id)}, zombie);
          const double held = hand == 0 ? -1 : weaponClass;
          std::vector<std::string> want(6, kUnchanged);
          if (armor <= 2 && held <= 4)
            for (size_t i = 0; i < 6; ++i)
              want[i] = "spr_soldier_" + std::to_string(int(armor) + 1) + "_" + sets[size_t(held + 1)][i];
          EXPECT_EQ(Poses(h, soldier), want);
          EXPECT_EQ(Count(mark.Since(), "Set rifle: "), held == 2 ? 1u : 0u);
          if (held == 2) {
            EXPECT_EQ(Count(mark.Since(), "Set rifle: " + std::to_string(int(armor)) + " / 0\n"), 1u);
          }
          const bool cycled = held >= 1 && held <= 4;
          EXPECT_EQ(Real(h.Var(soldier, var::start_fire)), cycled ? cycles[size_t(held)][0] : -9);
          EXPECT_EQ(Real(h.Var(soldier, var::stop_fire)), cycled ? cycles[size_t(held)][1] : -9);
          // The level of the secondary slot when it is in hand, else the primary's (the special
          // slot too); nothing in hand keeps the map.
          EXPECT_EQ(WeaponStat(h, soldier, "damage"), held == -1 ? 15 : Damage(held, hand == 2 ? 2 : 1));
        }
    // The caller is left as it was.
    EXPECT_EQ(zombie->sprite_index, zombieSprite);
    std::vector<std::string> zombieVarsAfter;
    for (int slot : {var::avatar_stand, var::avatar_walk, var::avatar_work, var::avatar_melee, var::avatar_fire,
                     var::avatar_reload, var::start_fire, var::stop_fire})
      zombieVarsAfter.push_back(String(h.Var(zombie, slot)));
    EXPECT_EQ(zombieVarsAfter, zombieVars);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(AvatarTest, AMedicAndItsEncounterRecordAreDrawnAsAMedic) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    CInstance* medic = h.Create(res::obj_medic, 374, 374);
    CInstance* record = h.Create(res::obj_enc_survivor_info, 0, 0);
    ASSERT_NE(medic, nullptr);
    ASSERT_NE(record, nullptr);
    h.SetVar(record, var::survivor_object, res::obj_medic);
    const struct {
      double hand, primaryType;
      std::string stand, melee;
      double damage;
    } cases[] = {
        {0, 0, "spr_medic_stand", "spr_medic_punch", 15},
        {1, 0, "spr_medic_melee_stand", "spr_medic_melee_attack", 90},  // level 2 in the primary slot
        {1, 1, kUnchanged, kUnchanged, 40},
        // Slot types of -1, as at creation: the map is never refilled.
        {1, -1, "spr_medic_stand", "spr_medic_punch", 15},
        {3, -1, "spr_medic_stand", "spr_medic_punch", 15},
    };
    for (CInstance* s : {medic, record})
      for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (s == medic ? "medic" : "record") << " hand " << c.hand << " type " << c.primaryType);
        h.SetVar(s, var::equip_current, c.hand);
        h.SetVar(s, var::equip_primary_type, c.primaryType);
        h.SetVar(s, var::equip_special_type, -1);
        h.SetVar(s, var::equip_primary, 2);
        Mark(h, s);
        h.Call(res::weapon_apply_avatar, {double(s->id)});
        EXPECT_EQ(Poses(h, s), (std::vector<std::string>{c.stand, "spr_medic_walk", "spr_medic_work", c.melee,
                                                         "spr_soldier_0_pistol_fire", "spr_soldier_0_pistol_reload"}));
        EXPECT_EQ(WeaponStat(h, s, "damage"), c.damage);
      }
    // Any other object, or a record standing for none, gets no pose sprites.
    h.SetVar(record, var::survivor_object, res::obj_zombie);
    Mark(h, record);
    h.Call(res::weapon_apply_avatar, {double(record->id)});
    EXPECT_EQ(Poses(h, record), std::vector<std::string>(6, kUnchanged));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(AvatarTest, AnEngineerIsDrawnByTheFirstRuleOfItsTableThatHolds) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    CInstance* first = h.Create(res::obj_engineer, 374, 374);
    CInstance* second = h.Create(res::obj_engineer, 462, 374);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(Real(h.Var(first, var::tag_number)), 0);
    ASSERT_EQ(Real(h.Var(second, var::tag_number)), 1);
    const std::vector<std::string> suitMelee = {"spr_engineer_arm_melee_stand", "spr_engineer_arm_walk", "spr_engineer_arm_work",
                                                "spr_engineer_arm_melee_attack"};
    const std::vector<std::string> suit = {"spr_engineer_arm_stand", "spr_engineer_arm_walk", "spr_engineer_arm_work",
                                           "spr_engineer_arm_punch"};
    const std::vector<std::string> radar = {"spr_engineer_radar_stand", "spr_engineer_walk", "spr_engineer_work",
                                            "spr_engineer_arm_punch"};
    const std::vector<std::string> armed = {"spr_engineer_melee_stand", "spr_engineer_walk", "spr_engineer_work",
                                            "spr_engineer_melee_attack"};
    const std::vector<std::string> plain = {kUnchanged, "spr_engineer_walk", "spr_engineer_work", kUnchanged};
    const struct {
      bool firstEngineer;
      double armor, primary, secondary, primaryType;
      std::vector<std::string> poses;  // stand, walk, work, melee
    } cases[] = {
        {true, 3, 8, 1, -1, suitMelee},  {true, 3, 1, 8, -1, suitMelee}, {true, 3, 3, 1, 0, suit},
        {true, 4, 8, 8, -1, radar},      {true, -1, 8, 1, 0, plain},     {true, 2, 3, 1, -1, plain},
        {false, 3, 1, 1, 0, suitMelee},  {false, -1, 1, 1, 0, armed},    {false, 4, 1, 1, 0, armed},
        {false, 3, 8, 1, 1, suit},       {false, 4, 1, 1, -1, radar},    {false, 0, 1, 1, -1, plain},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << (c.firstEngineer ? "first" : "second") << " armor " << c.armor << " items " << c.primary
                                      << "/" << c.secondary << " type " << c.primaryType);
      CInstance* e = c.firstEngineer ? first : second;
      h.SetVar(e, var::equip_current, 0);
      h.SetVar(e, var::equip_armor_type, c.armor);
      h.SetVar(e, var::equip_primary, c.primary);
      h.SetVar(e, var::equip_secondary, c.secondary);
      h.SetVar(e, var::equip_primary_type, c.primaryType);
      Mark(h, e);
      h.Call(res::weapon_apply_avatar, {double(e->id)});
      EXPECT_EQ(Poses(h, e), (std::vector<std::string>{c.poses[0], c.poses[1], c.poses[2], c.poses[3], "spr_engineer_stand",
                                                       "spr_engineer_stand"}));
    }
    // The level comes from the slot whatever it holds: a kit number 3 with a melee weapon in hand
    // reads a section that does not exist.
    h.SetVar(second, var::equip_current, 1);
    h.SetVar(second, var::equip_primary_type, 0);
    h.SetVar(second, var::equip_primary, 3);
    Mark(h, second);
    h.Call(res::weapon_apply_avatar, {double(second->id)});
    for (const auto& [key, value] : std::vector<std::pair<const char*, double>>{{"damage", 0}, {"range", 0}, {"attack", 20}, {"shot", 1}})
      EXPECT_EQ(WeaponStat(h, second, key), value) << key;
    EXPECT_EQ(Real(h.Var(second, var::start_fire)), -9);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace avatar_test
