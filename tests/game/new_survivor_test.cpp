// Rescued people joining the squad: the tags still free in a class (from the room's survivors, or
// from the encounter screen's records while there are any), the recruit made with the lowest one
// as a fresh, unequipped, all-locked member of its class, and the answer that tells the rescue
// whether anyone joined.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/game/survivor_test_support.h"

namespace new_survivor_test {

namespace {

using namespace survivor_test;

// Free tags as the script answers them: the array's elements, or {-100} for the real 0 it gives
// when none is free.
std::vector<double> FreeTags(GameHarness& h, int script, int classObject) {
  // Folding both shapes of answer into one vector lets the cases use a plain ==. A real 0 becomes
  // {-100}, and any other non-array becomes {-999}, which no case expects, so an odd answer fails
  // instead of passing for "none free".
  const GameValue tags = h.Call(script, {classObject});
  if (!tags->Is(ValueKind::Array)) return {Real(tags) == 0 ? -100.0 : -999.0};
  return Reals(tags);
}

// Survivors of the given classes, made in order; then the ones at `gone` destroyed.
void Squad(GameHarness& h, const std::vector<int>& objects, const std::vector<size_t>& gone) {
  // Kept in creation order because `gone` holds places in `objects`, not tags. Each index must be
  // below objects.size().
  std::vector<CInstance*> made;
  // Nothing sets a tag here: the cases count on creation handing out 0, 1, 2 and so on within each
  // class. The survivors stand in one row 44 pixels apart, at x = 374, 418, 462.
  for (size_t i = 0; i < objects.size(); ++i) made.push_back(h.Create(objects[i], 374 + 44 * double(i), 374));
  // Destroying waits until the whole squad exists. {medic, medic} with gone {0} must leave the
  // medic of tag 1, which needs the first one still holding tag 0 while the second is made.
  for (size_t i : gone) Builtin(h, "instance_destroy", {}, made[i]);
  h.Step();
}

// The first half asks about the room, emptying it between cases; the second half keeps a medic in
// the room and asks the script that reads the encounter records instead.
TEST(NewSurvivorTest, FreeTagsOfAClassAreTheOnesNoSurvivorOfItHolds) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    const int medic = res::obj_medic, soldier = res::obj_soldier, engineer = res::obj_engineer;
    const struct Case {
      const char* what;
      std::vector<int> squad;
      std::vector<size_t> gone;
      int classObject;
      // The order matters as well as the content, since vectors are compared element by element:
      // free tags must come lowest first. The empty-room cases show the size of each class: two
      // medics, four soldiers, two engineers.
      std::vector<double> free;  // {-100}: none
    } cases[] = {
        {"no one: medics", {}, {}, medic, {0, 1}},
        {"no one: soldiers", {}, {}, soldier, {0, 1, 2, 3}},
        {"no one: engineers", {}, {}, engineer, {0, 1}},
        {"no squad class", {}, {}, res::obj_zombie, {-100}},
        {"the parent is no class", {}, {}, res::abs_survivor, {-100}},
        {"a medic of tag 0", {medic}, {}, medic, {1}},
        {"a medic of tag 1", {medic, medic}, {0}, medic, {0}},
        {"two medics", {medic, medic}, {}, medic, {-100}},
        {"other classes hold their own tags", {medic, soldier, soldier, engineer}, {}, engineer, {1}},
        {"soldiers 1 and 3 left", {soldier, soldier, soldier, soldier}, {0, 2}, soldier, {0, 2}},
        {"four soldiers", {soldier, soldier, soldier, soldier}, {}, soldier, {-100}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Squad(h, c.squad, c.gone);
      EXPECT_EQ(FreeTags(h, res::survivors_get_available_tags, c.classObject), c.free);
      // The squad goes through its parent object, whatever classes it held. Survivors left over
      // would keep their tags and spoil the next case.
      h.Call(res::destroy_objects, {res::abs_survivor});
      h.Step();
    }

    // The encounter screen's records hold tags by the class each stands for, whatever the room
    // holds.
    Squad(h, {medic}, {});
    // The room's medic holds tag 0 and the medic record below holds tag 1. If the script also
    // counted the room, no medic tag would be free, so the expected {0} shows that it reads the
    // records alone.
    const struct {
      int type;
      double tag;
    } records[] = {{medic, 1}, {engineer, 0}, {soldier, 2}};
    for (const auto& r : records) {
      CInstance* info = h.Create(res::obj_enc_survivor_info, 0, 0);
      h.SetVar(info, var::type, r.type);
      h.SetVar(info, var::tag_number, r.tag);
    }
    EXPECT_EQ(FreeTags(h, res::encn_get_available_tags, medic), std::vector<double>{0});
    EXPECT_EQ(FreeTags(h, res::encn_get_available_tags, engineer), std::vector<double>{1});
    // A taken tag in the middle leaves a gap: with 2 recorded, the answer is 0, 1, 3.
    EXPECT_EQ(FreeTags(h, res::encn_get_available_tags, soldier), (std::vector<double>{0, 1, 3}));
    EXPECT_EQ(FreeTags(h, res::encn_get_available_tags, res::obj_wall), std::vector<double>{-100});
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Each case notes who is in the room, calls the script, and finds the recruit as the one survivor
// who was not there before. Where the answer is 0, the survivor count must stay as it was.
TEST(NewSurvivorTest, ARecruitTakesTheLowestFreeTagAndStartsFresh) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    const struct Case {
      const char* what;
      std::vector<int> squad;
      std::vector<size_t> gone;
      int classObject;
      // -1 only fills the field where the answer is 0, as the tag is not looked at then. The
      // soldier case is refused although an empty room has four free soldier tags, so a free tag
      // alone is not enough to recruit.
      double answer, tag;  // the tag of the recruit when one is made
    } cases[] = {
        {"a medic beside a medic of tag 1", {res::obj_medic, res::obj_medic}, {0}, res::obj_medic, 1, 0},
        {"a medic beside a medic of tag 0", {res::obj_medic}, {}, res::obj_medic, 1, 1},
        {"an engineer into an empty room", {}, {}, res::obj_engineer, 1, 0},
        {"no third medic", {res::obj_medic, res::obj_medic}, {}, res::obj_medic, 0, -1},
        {"no soldier", {}, {}, res::obj_soldier, 0, -1},
        {"nothing else", {}, {}, res::obj_zombie, 0, -1},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Squad(h, c.squad, c.gone);
      // Taken after the squad has settled and before the call, so that the difference is the
      // script's doing.
      const std::vector<CInstance*> before = h.Instances(res::abs_survivor);
      // The rescued person stood off the centre of cell (12, 13).
      EXPECT_EQ(Real(h.Call(res::action_create_new_survivor, {540, 600, c.classObject})), c.answer);
      std::vector<CInstance*> after = h.Instances(res::abs_survivor);
      ASSERT_EQ(after.size(), before.size() + (c.answer == 1 ? 1 : 0));
      // In the last case the class passed in is the zombie itself: the script must refuse it
      // without creating one.
      EXPECT_TRUE(h.Instances(res::obj_zombie).empty());
      if (c.answer == 1) {
        CInstance* recruit = nullptr;
        for (CInstance* s : after)
          if (std::find(before.begin(), before.end(), s) == before.end()) recruit = s;
        ASSERT_NE(recruit, nullptr);
        // Medics and engineers are the only classes with an answer of 1 in the table, so "not a
        // medic" means engineer in the checks below.
        const bool medic = c.classObject == res::obj_medic;
        EXPECT_EQ(recruit->object_index, c.classObject);
        // The recruit is moved to the middle of its 44-pixel cell: 540 / 44 gives column 12 and 12
        // * 44 + 22 = 550; 600 / 44 gives row 13 and 13 * 44 + 22 = 594.
        EXPECT_EQ(recruit->x, 550);
        EXPECT_EQ(recruit->y, 594);
        EXPECT_EQ(Real(h.Var(recruit, var::tag_number)), c.tag);
        EXPECT_EQ(Text(h.Var(recruit, var::name)), medic ? "The Doctor" : "The Builder");
        // The slot is what gets read; the name only labels a failure. The face, body and movement
        // sprites depend on the class, while firing and reloading use the soldier's pistol sprites
        // for both.
        const struct {
          const char* name;
          int slot;
          double value;
        } values[] = {
            {"experience", var::experience, 0},      {"level", var::level, 1},
            {"level_up_alert", var::level_up_alert, 0}, {"turret", var::turret, -4},
            {"mine", var::mine, -4},                  {"equip_current", var::equip_current, -1},
            {"equip_primary", var::equip_primary, -1}, {"equip_primary_type", var::equip_primary_type, -1},
            {"equip_primary_ammo", var::equip_primary_ammo, -1}, {"equip_secondary", var::equip_secondary, -1},
            {"equip_secondary_type", var::equip_secondary_type, -1},
            {"equip_secondary_ammo", var::equip_secondary_ammo, -1}, {"equip_special", var::equip_special, -1},
            {"equip_special_type", var::equip_special_type, -1}, {"equip_special_ammo", var::equip_special_ammo, -1},
            {"equip_armor", var::equip_armor, 0},      {"equip_armor_type", var::equip_armor_type, -1},
            {"equip_armor_durability", var::equip_armor_durability, 0},
            {"weapon_fire_timer", var::weapon_fire_timer, 0}, {"is_poisoned", var::is_poisoned, 0},
            {"is_bleeding", var::is_bleeding, 0},      {"is_infection", var::is_infection, 0},
            {"to_zombie", var::to_zombie, 0},          {"bonus_accuracy", var::bonus_accuracy, 0},
            {"bonus_looting", var::bonus_looting, 0},  {"bonus_damage", var::bonus_damage, 0},
            {"hp", var::hp, 100},                      {"max_hit_points", var::max_hit_points, 100},
            {"avatar_face", var::avatar_face, double(medic ? res::spr_face_med : res::spr_face_eng)},
            {"avatar_body", var::avatar_body, double(medic ? res::spr_body_med : res::spr_body_eng)},
            {"avatar_stand", var::avatar_stand, double(medic ? res::spr_medic_stand : res::spr_engineer_stand)},
            {"avatar_walk", var::avatar_walk, double(medic ? res::spr_medic_walk : res::spr_engineer_walk)},
            {"avatar_work", var::avatar_work, double(medic ? res::spr_medic_work : res::spr_engineer_work)},
            {"avatar_melee", var::avatar_melee, double(medic ? res::spr_medic_punch : res::spr_engineer_punch)},
            {"avatar_fire", var::avatar_fire, double(res::spr_soldier_0_pistol_fire)},
            {"avatar_reload", var::avatar_reload, double(res::spr_soldier_0_pistol_reload)},
        };
        for (const auto& v : values) EXPECT_EQ(Real(h.Var(recruit, v.slot)), v.value) << v.name;
        // Comparing whole vectors fixes the lengths too: six attributes and twelve bonuses.
        EXPECT_EQ(Reals(h.Var(recruit, var::attribute)), std::vector<double>(6, 0));
        EXPECT_EQ(Reals(h.Var(recruit, var::attribute_bonus)), std::vector<double>(12, 0));
        // Every lock closed.
        const GameValue weapons = h.Var(recruit, var::weapon_locked);
        // This table has two dimensions, five by three, so it is read element by element, unlike
        // the flat lock arrays after it.
        for (int w = 0; w < 5; ++w)
          for (int l = 0; l < 3; ++l) EXPECT_EQ(Real(Element(weapons, w, l)), 1) << w << ", " << l;
        EXPECT_EQ(Reals(h.Var(recruit, var::armor_locked)), std::vector<double>(3, 1));
        EXPECT_EQ(Reals(h.Var(recruit, var::antidot_locked)), std::vector<double>(9, 1));
        EXPECT_EQ(Reals(h.Var(recruit, var::kits_locked)), std::vector<double>(8, 1));
        EXPECT_EQ(Reals(h.Var(recruit, var::mod_locked)), std::vector<double>(41, 1));
        // The map of no weapon: the melee muzzle and the statistics' fallbacks.
        const struct {
          const char* key;
          double value;
        } stats[] = {{"muzzlex", 0}, {"muzzley", 0}, {"damage", 0}, {"range", 0}, {"capacity", 0},
                     {"attack", 20}, {"reload", 0}, {"accuracy", 0}, {"shot", 1}};
        // Without a weapon two figures are still not zero: an attack of 20 and a shot of 1.
        for (const auto& st : stats) EXPECT_EQ(WeaponStat(h, recruit, st.key), st.value) << st.key;
        // Its class's aura came with it.
        const int aura = medic ? res::obj_heal_aura : res::obj_engineer_aura;
        bool owned = false;
        // The squad's medic may have an aura as well, so finding one is not enough: its parent
        // must be the recruit's instance id.
        for (CInstance* a : h.Instances(aura)) owned |= Real(h.Var(a, var::parent)) == recruit->id;
        EXPECT_TRUE(owned);
      }
      // Emptying the room here gives the next case its own tags and its own `before` list.
      h.Call(res::destroy_objects, {res::abs_survivor});
      h.Step();
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Room and records are made to disagree on purpose, so the tag the recruit gets tells which of the
// two was asked.
TEST(NewSurvivorTest, WhileEncounterRecordsExistTheyDecideTheTag) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    // The room's medic has tag 0, yet the records say tag 1 is taken: the recruit takes 0.
    Squad(h, {res::obj_medic}, {});
    CInstance* info = h.Create(res::obj_enc_survivor_info, 0, 0);
    h.SetVar(info, var::type, res::obj_medic);
    h.SetVar(info, var::tag_number, 1);
    EXPECT_EQ(Real(h.Call(res::action_create_new_survivor, {374, 506, res::obj_medic})), 1);
    std::vector<double> tags;
    for (CInstance* s : h.Instances(res::obj_medic)) tags.push_back(Real(h.Var(s, var::tag_number)));
    // Two medics now share tag 0. Tags in the room are therefore not unique while records exist,
    // and code that looks a survivor up by class and tag cannot count on a single match.
    EXPECT_EQ(tags, (std::vector<double>{0, 0}));
    // A record of tag 0 as well: no tag is free.
    CInstance* second = h.Create(res::obj_enc_survivor_info, 0, 0);
    h.SetVar(second, var::type, res::obj_medic);
    h.SetVar(second, var::tag_number, 0);
    // Tags 0 and 1 are both recorded, which uses up the medic class, so the call answers 0 and the
    // room keeps its two medics.
    EXPECT_EQ(Real(h.Call(res::action_create_new_survivor, {374, 506, res::obj_medic})), 0);
    EXPECT_EQ(h.Instances(res::obj_medic).size(), 2u);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace new_survivor_test
