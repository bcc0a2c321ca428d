// The campaign's resources and squad records on the encounter screen: amounts read from the first
// screen and written into all, changes only between numbers, records counted by class, and a new
// member of each class made with its first free tag, its kit, its poses and a save.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/world/instance.h"
#include "tests/game/save_files.h"
#include "tests/game/survivor_test_support.h"

namespace campaign_squad_test {

namespace {

using namespace survivor_test;
using game_test::ConsoleMark;

GameValue Amounts(const std::vector<double>& values) {
  GameValue array;
  for (size_t i = 0; i < values.size(); ++i) {
    Value v = Value::MakeReal(values[i]);
    Value_SetArrayElement(&*array, &v, int32_t(i));
  }
  return array;
}

TEST(CampaignSquadTest, ResourcesAreReadFromTheFirstScreenAndWrittenIntoEveryOne) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    CInstance* first = h.Create(res::obj_encounters, 0, 0);
    CInstance* second = h.Create(res::obj_encounters, 0, 0);
    h.SetVar(first, var::resources, Amounts({100, 10, 1, 30, 40, 50}));
    h.SetVar(second, var::resources, Amounts({0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Real(h.Call(res::encn_get_resources, {0})), 100);
    EXPECT_EQ(Real(h.Call(res::encn_get_resources, {3.9})), 30);
    h.Call(res::encn_add_resources, {1, 5});
    h.Call(res::encn_subtract_resources, {5, 60});  // no lower bound: the callers check
    // Each screen gets the changed element; the first screen's amount decides it.
    EXPECT_EQ(Reals(h.Var(first, var::resources)), (std::vector<double>{100, 15, 1, 30, 40, -10}));
    EXPECT_EQ(Reals(h.Var(second, var::resources)), (std::vector<double>{0, 15, 0, 0, 0, -10}));
    // Only numbers change; an index that names no resource is refused with a line.
    h.SetVar(first, var::resources, Amounts({100, 10, 1, 30, 40, 50}));
    h.Call(res::encn_subtract_resources, {0, Str("many")});
    h.Call(res::encn_add_resources, {4, Str("some")});
    EXPECT_EQ(Reals(h.Var(first, var::resources)), (std::vector<double>{100, 10, 1, 30, 40, 50}));
    for (const double index : {-1.0, 6.0, 1e12}) {
      const ConsoleMark mark(h);
      h.Call(res::encn_add_resources, {index, 5});
      h.Call(res::encn_subtract_resources, {index, 5});
      EXPECT_EQ(Real(h.Call(res::encn_get_resources, {index})), 0) << index;
      EXPECT_EQ(game_test::Count(mark.Since(), "no resource"), 3u) << index;
    }
    EXPECT_EQ(Reals(h.Var(first, var::resources)), (std::vector<double>{100, 10, 1, 30, 40, 50}));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A record standing for a survivor of the class with the tag (and the portraits a saved one has).
CInstance* Record(GameHarness& h, int classObject, double tag) {
  CInstance* r = h.Create(res::obj_enc_survivor_info, 0, 0);
  h.SetVar(r, var::type, classObject);
  h.SetVar(r, var::tag_number, tag);
  for (const int avatar : {var::avatar_face, var::avatar_body, var::avatar_stand, var::avatar_walk, var::avatar_work,
                           var::avatar_melee, var::avatar_fire, var::avatar_reload})
    h.SetVar(r, avatar, res::spr_face);
  return r;
}

TEST(CampaignSquadTest, RecordsAreCountedByTheClassTheyStandFor) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    Record(h, res::obj_soldier, 0);
    Record(h, res::obj_soldier, 2);
    Record(h, res::obj_medic, 0);
    // Survivors in the room are no records.
    h.Create(res::obj_soldier, 374, 374);
    h.Create(res::obj_engineer, 418, 374);
    EXPECT_EQ(Real(h.Call(res::encn_survivors_number, {res::obj_soldier})), 2);
    EXPECT_EQ(Real(h.Call(res::encn_survivors_number, {res::obj_medic})), 1);
    EXPECT_EQ(Real(h.Call(res::encn_survivors_number, {res::obj_engineer})), 0);
    EXPECT_EQ(Reals(h.Call(res::encn_get_available_tags, {res::obj_soldier})), (std::vector<double>{1, 3}));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The records of a class, in instance order.
std::vector<CInstance*> Records(GameHarness& h, int classObject) {
  std::vector<CInstance*> found;
  for (CInstance* r : h.Instances(res::obj_enc_survivor_info))
    if (Real(h.Var(r, var::type)) == classObject) found.push_back(r);
  return found;
}

TEST(CampaignSquadTest, ANewMemberTakesTheFirstFreeTagItsClassesKitAndIsSaved) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    CInstance* screen = h.Create(res::obj_encounters, 0, 0);
    h.SetVar(screen, var::resources, Amounts({1, 2, 3, 4, 5, 6}));
    Record(h, res::obj_soldier, 0);
    Record(h, res::obj_medic, 1);

    h.Call(res::encn_add_new_member, {res::obj_medic});
    std::vector<CInstance*> medics = Records(h, res::obj_medic);
    ASSERT_EQ(medics.size(), 2u);
    CInstance* medic = medics[1];
    EXPECT_EQ(Real(h.Var(medic, var::tag_number)), 0);
    EXPECT_EQ(Real(h.Var(medic, var::survivor_object)), res::obj_medic);
    EXPECT_EQ(Real(h.Var(medic, var::equip_primary)), -1);
    EXPECT_EQ(Real(h.Var(medic, var::equip_current)), 0);
    for (const int slot : {var::equip_primary_type, var::equip_secondary_type, var::equip_special_type, var::equip_armor_type})
      EXPECT_EQ(Real(h.Var(medic, slot)), -1) << slot;
    EXPECT_EQ(Real(h.Var(medic, var::avatar_stand)), res::spr_medic_stand);
    // The record's own start ran first: a recruit at full health on level 1.
    EXPECT_EQ(Real(h.Var(medic, var::hp)), 100);
    EXPECT_EQ(Real(h.Var(medic, var::max_hit_points)), 100);
    EXPECT_EQ(Real(h.Var(medic, var::level)), 1);
    // Saved at once: both records of the screen and the new one.
    game_test::DecodedEntries saved = game_test::Decode(game_test::Saved(h, "survivors.ini"));
    EXPECT_EQ(saved["[unit_2]name"], (game_test::DecodedEntry{'s', "obj_medic"}));
    EXPECT_EQ(saved["[unit_2]tag_number"].number, 0);
    EXPECT_EQ(game_test::Decode(game_test::Saved(h, "game_state.ini"))["[resources]components"].number, 6);

    h.Call(res::encn_add_new_member, {res::obj_engineer});
    CInstance* engineer = Records(h, res::obj_engineer).at(0);
    EXPECT_EQ(Real(h.Var(engineer, var::tag_number)), 0);
    EXPECT_EQ(Real(h.Var(engineer, var::equip_primary)), -1);
    EXPECT_EQ(Real(h.Var(engineer, var::equip_current)), 0);
    EXPECT_EQ(Real(h.Var(engineer, var::avatar_stand)), res::spr_engineer_stand);

    // A soldier holds a melee weapon, a pistol or a shotgun, that one unlocked at level 0.
    std::set<double> held;
    for (int n = 0; n < 30; ++n) {
      h.Call(res::encn_add_new_member, {res::obj_soldier});
      std::vector<CInstance*> soldiers = Records(h, res::obj_soldier);
      ASSERT_EQ(soldiers.size(), 2u);
      CInstance* soldier = soldiers[1];
      EXPECT_EQ(Real(h.Var(soldier, var::tag_number)), 1);
      const double type = Real(h.Var(soldier, var::equip_primary_type));
      held.insert(type);
      EXPECT_EQ(Real(h.Var(soldier, var::equip_primary)), 0);
      EXPECT_EQ(Real(h.Var(soldier, var::equip_current)), 1);
      EXPECT_EQ(Real(Builtin(h, "array_get_2D", {h.Var(soldier, var::weapon_locked), type, 0})), 0);
      Builtin(h, "instance_destroy", {}, soldier);
      h.Step();
    }
    EXPECT_EQ(held, (std::set<double>{0, 1, 3}));

    // No tag left: a console line, nothing made, nothing saved.
    h.Call(res::encn_add_new_member, {res::obj_engineer});
    ASSERT_EQ(Records(h, res::obj_engineer).size(), 2u);
    const auto before = game_test::Bytes(h, "survivors.ini");
    const size_t records = h.Instances(res::obj_enc_survivor_info).size();
    const ConsoleMark mark(h);
    h.Call(res::encn_add_new_member, {res::obj_engineer});
    h.Call(res::encn_add_new_member, {res::obj_zombie});
    EXPECT_NE(mark.Since().find("Can't add new survivor: obj_engineer"), std::string::npos);
    EXPECT_NE(mark.Since().find("Can't add new survivor: obj_zombie"), std::string::npos);
    EXPECT_EQ(h.Instances(res::obj_enc_survivor_info).size(), records);
    EXPECT_EQ(game_test::Bytes(h, "survivors.ini"), before);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace campaign_squad_test
