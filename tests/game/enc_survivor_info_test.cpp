// The encounter screen's squad record: a recruit's start (user event 0) by class and tag from the
// kit table, with the lock it opens, the poses and magazine of an armed member, the same values for
// every class, the soldier's chance of basic armor, a tag its class does not have, and the weapon
// map it holds, replaced by the recruit's start and freed when the room ends.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/world/instance.h"
#include "tests/game/survivor_test_support.h"

namespace enc_survivor_info_test {

namespace {

using namespace survivor_test;
using game_test::ConsoleMark;
using game_test::HandlerStandIn;

// The calls the recruit's start made to the avatar and resource scripts: (script, first arguments).
std::vector<std::pair<std::string, std::vector<double>>>& Seen() {
  static std::vector<std::pair<std::string, std::vector<double>>> seen;
  return seen;
}
HandlerStandIn* g_avatar = nullptr;
Value& RecordAvatar(CInstance* self, CInstance* other, Value& result, int argc, Value** args) {
  Seen().push_back({"avatar", {argc > 0 ? args[0]->real : -100}});
  return g_avatar->OriginalScript()(self, other, result, argc, args);
}
HandlerStandIn* g_resource = nullptr;
Value& RecordResource(CInstance* self, CInstance* other, Value& result, int argc, Value** args) {
  Seen().push_back({"magazine", {argc > 0 ? args[0]->real : -100, argc > 1 ? args[1]->real : -100}});
  return g_resource->OriginalScript()(self, other, result, argc, args);
}

CInstance* Recruit(GameHarness& h, double classObject, double tag) {
  CInstance* r = h.Create(res::obj_enc_survivor_info, 0, 0);
  h.SetVar(r, var::type, classObject);
  h.SetVar(r, var::tag_number, tag);
  Seen().clear();
  h.Call(res::event_user_object, {double(r->id), 0});
  return r;
}

// The weapon (class, level) pairs unlocked for the record.
std::set<std::pair<int, int>> UnlockedWeapons(GameHarness& h, CInstance* r) {
  std::set<std::pair<int, int>> open;
  for (int c = 0; c < 5; ++c)
    for (int l = 0; l < 3; ++l)
      if (Real(h.Call(res::weapon_is_locked, {double(r->id), double(c), double(l)})) < 0.5) open.insert({c, l});
  return open;
}

bool MapExists(GameHarness& h, const GameValue& map) { return Real(Builtin(h, "ds_exists", {map, 1})) > 0.5; }
// How many maps live among the first ids.
int MapCount(GameHarness& h) {
  int n = 0;
  for (int id = 0; id < 256; ++id) n += MapExists(h, id);
  return n;
}

TEST(EncSurvivorInfoTest, ARecruitGetsTheKitOfItsClassAndTag) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_encounters));
    HandlerStandIn avatar("rwl_Script_weapon_apply_avatar", &RecordAvatar);
    HandlerStandIn resource("rwl_Script_interface_add_resource", &RecordResource);
    g_avatar = &avatar;
    g_resource = &resource;
    ASSERT_TRUE(avatar.Found() && resource.Found());
    struct Case {
      int classObject;
      double tag, primary, secondary;
      bool armed;      // the poses and a magazine of the primary weapon's ammunition
      double ammo;     // the resource of that magazine
    };
    const Case cases[] = {
        {res::obj_soldier, 0, 0, 2, false, 0}, {res::obj_soldier, 1, 3, 2, true, 1},
        {res::obj_soldier, 2, 1, 4, true, 0},  {res::obj_soldier, 3, 1, 3, true, 0},
        {res::obj_medic, 0, -1, -1, false, 0}, {res::obj_medic, 1, -1, -1, false, 0},
        {res::obj_engineer, 0, -1, -1, false, 0}, {res::obj_engineer, 1, 0, -1, true, 0},
    };
    for (const Case& c : cases) {
      const std::string what = std::to_string(c.classObject) + " tag " + std::to_string(c.tag);
      CInstance* r = Recruit(h, c.classObject, c.tag);
      EXPECT_EQ(Real(h.Var(r, var::equip_primary_type)), c.primary) << what;
      EXPECT_EQ(Real(h.Var(r, var::equip_secondary_type)), c.secondary) << what;
      // Only a soldier's primary class opens, at level 0.
      std::set<std::pair<int, int>> open;
      if (c.classObject == res::obj_soldier) open.insert({int(c.primary), 0});
      EXPECT_EQ(UnlockedWeapons(h, r), open) << what;
      std::vector<std::pair<std::string, std::vector<double>>> expected;
      if (c.armed) {
        expected.push_back({"avatar", {double(r->id)}});
        // Nothing is in hand yet, so the magazine is the empty map's: no rounds.
        expected.push_back({"magazine", {c.ammo, 0}});
      }
      EXPECT_EQ(Seen(), expected) << what;
      Builtin(h, "instance_destroy", {}, r);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(EncSurvivorInfoTest, EveryRecruitStartsAliveAtLevelOneWithItsSlotsAndOnlySoldiersMayWearArmor) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_encounters));
    const double shader = Real(Builtin(h, "shader_is_compiled", {res::sh_white}));
    for (const int classObject : {res::obj_soldier, res::obj_medic, res::obj_engineer}) {
      CInstance* r = Recruit(h, classObject, 1);
      const std::vector<std::pair<int, double>> values = {
          {var::experience, 0},       {var::level, 1},           {var::level_up_alert, 0},   {var::max_hit_points, 100},
          {var::hp, 100},             {var::my_hp, 100},         {var::icon, 1},             {var::equip_current, 1},
          {var::equip_primary, 0},    {var::equip_primary_ammo, 0}, {var::equip_secondary, -1}, {var::equip_special, -1},
          {var::equip_special_type, -1}, {var::equip_armor, 1},  {var::weapon_fire_timer, 0}, {var::turn_speed, 15},
          {var::interaction_target, -4}, {var::zombie_target, -4}, {var::turret, -4},         {var::mine, -4},
          {var::is_poisoned, 0},      {var::is_bleeding, 0},     {var::is_infection, 0},     {var::flash_times_max, 10},
          {var::shader, shader},      {var::shader_surface, -1}, {var::disabled, 0},         {var::explode_target_id, -4}};
      for (const auto& [slot, value] : values) EXPECT_EQ(Real(h.Var(r, slot)), value) << classObject << " slot " << slot;
      EXPECT_DOUBLE_EQ(Real(h.Var(r, var::flash_alpha_step)), -10.0 / 60);
      EXPECT_EQ(Reals(h.Var(r, var::attribute)), std::vector<double>(6, 0));
      for (int i = 6; i < 12; ++i) EXPECT_EQ(Real(Element(h.Var(r, var::attribute_bonus), i)), 0) << i;
      if (classObject != res::obj_soldier) {
        EXPECT_EQ(Real(h.Var(r, var::equip_armor_type)), -1);
        EXPECT_EQ(Real(h.Var(r, var::equip_armor_durability)), Real(h.Call(res::armor_get_durability, {-1})));
      }
    }
    // A soldier wears basic armor one time in three, unlocked for it, at its full durability.
    int armored = 0;
    const int draws = 90;
    for (int n = 0; n < draws; ++n) {
      CInstance* r = Recruit(h, res::obj_soldier, 0);
      const double armor = Real(h.Var(r, var::equip_armor_type));
      ASSERT_TRUE(armor == -1 || armor == 0) << armor;
      EXPECT_EQ(Real(h.Var(r, var::equip_armor_durability)), armor == 0 ? 50 : Real(h.Call(res::armor_get_durability, {-1})));
      EXPECT_EQ(Real(h.Call(res::armor_is_locked, {double(r->id), 0})) < 0.5, armor == 0);
      armored += armor == 0;
      Builtin(h, "instance_destroy", {}, r);
    }
    EXPECT_GT(armored, 15);
    EXPECT_LT(armored, 45);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(EncSurvivorInfoTest, ATagItsClassDoesNotHaveGetsNoKitAndALine) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_encounters));
    const std::vector<std::pair<double, double>> cases = {
        {res::obj_soldier, 4}, {res::obj_soldier, -1}, {res::obj_soldier, 1.5}, {res::obj_medic, 2}, {res::obj_engineer, 2},
        {res::obj_zombie, 0}};
    for (const auto& [classObject, tag] : cases) {
      const ConsoleMark mark(h);
      CInstance* r = Recruit(h, classObject, tag);
      EXPECT_EQ(game_test::Count(mark.Since(), "no starting kit for tag"), 1u) << classObject << " " << tag;
      EXPECT_EQ(Real(h.Var(r, var::equip_primary_type)), -1);
      EXPECT_EQ(Real(h.Var(r, var::equip_secondary_type)), -1);
      EXPECT_TRUE(UnlockedWeapons(h, r).empty());
      // The rest of the start is as any recruit's.
      EXPECT_EQ(Real(h.Var(r, var::hp)), 100);
      EXPECT_EQ(Real(h.Var(r, var::level)), 1);
      EXPECT_EQ(Real(h.Var(r, var::equip_current)), 1);
    }
    const ConsoleMark mark(h);
    Recruit(h, res::obj_soldier, 3);
    EXPECT_EQ(game_test::Count(mark.Since(), "no starting kit"), 0u);
    EXPECT_NE(h.Console().find("no starting kit for tag 4 of obj_soldier"), std::string::npos);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(EncSurvivorInfoTest, TheRecordsWeaponMapIsReplacedByTheStartAndFreedWhenTheRoomEnds) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_encounters));
    CInstance* kept = h.Create(res::obj_enc_survivor_info, 0, 0);
    const GameValue first = h.Var(kept, var::weapon_info);
    ASSERT_TRUE(MapExists(h, first));
    EXPECT_EQ(WeaponStat(h, kept, "capacity"), 0);
    CInstance* recruit = Recruit(h, res::obj_soldier, 2);
    // The start hands the record a fresh map and frees the one it held (whose id may come back).
    const GameValue made = h.Var(recruit, var::weapon_info);
    Builtin(h, "ds_map_add", {made, Str("marked"), 1});
    const int maps = MapCount(h);
    h.Call(res::event_user_object, {double(recruit->id), 0});
    const GameValue fresh = h.Var(recruit, var::weapon_info);
    ASSERT_TRUE(MapExists(h, fresh));
    EXPECT_LT(Real(Builtin(h, "ds_map_exists", {fresh, Str("marked")})), 0.5);
    EXPECT_EQ(MapCount(h), maps);
    EXPECT_TRUE(MapExists(h, first));
    // The records end with the room, and their maps with them.
    ASSERT_TRUE(h.GotoRoom(res::r_ending, 10));
    EXPECT_TRUE(h.Instances(res::obj_enc_survivor_info).empty());
    EXPECT_FALSE(MapExists(h, first));
    EXPECT_FALSE(MapExists(h, fresh));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace enc_survivor_info_test
