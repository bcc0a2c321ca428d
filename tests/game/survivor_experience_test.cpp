// Experience and levels as a player sees them: the levels an experience gives, one level-up notice
// (the floating level, the alert, the flash) however many levels an award jumps, the cap, the
// awards by kind, the skill points left, the tutorial told of a level-up only on its map, and the
// magazine of the weapon in hand.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/game/grid_test_support.h"

namespace survivor_experience_test {

namespace {

using namespace grid_test;

TEST(SurvivorExperienceTest, LevelsFollowTheQuadraticRuleWithinTheMargin) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    const struct {
      double level, need;
    } needs[] = {{0, 0}, {1, 105}, {2, 220}, {10, 1500}, {20, 4000}, {21, 4305}};
    for (const auto& n : needs) EXPECT_EQ(Real(h.Call(res::level_get_experience, {n.level})), n.need) << n.level;

    const struct {
      double experience, level;
    } levels[] = {
        {0, 1},          {104, 1},   {105, 2},    {105 - 1e-11, 2},  // within the margin counts as reached
        {105 - 1e-9, 1}, {219.9, 2}, {220, 3},    {1304.5, 9},       {1305, 10},
        {3704, 19},      {3705, 20}, {3999, 20},  {4000, 21},        {4304, 21},
        {4305, 22},      {-1, 0},
        {-1e-11, 1},  // zero within the margin
    };
    for (const auto& l : levels)
      EXPECT_EQ(Real(h.Call(res::survivor_get_level, {l.experience})), l.level) << std::to_string(l.experience);
    // A huge experience answers at once, with the level whose range holds it.
    const double huge = Real(h.Call(res::survivor_get_level, {1e300}));
    EXPECT_GT(huge, 4e149);
    EXPECT_LT(huge, 5e149);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(SurvivorExperienceTest, AnAwardGivesOneLevelUpNoticeWithTheFinalLevelAndStopsAtTheCap) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    const struct Award {
      const char* what;
      std::vector<double> amounts;  // given one after another to a new survivor
      double experience, level;
      std::vector<double> notices;  // the levels shown, in order
    } awards[] = {
        {"one short of level 2", {104}, 104, 1, {}},
        {"exactly level 2", {105}, 105, 2, {2}},
        {"two awards across level 2", {60, 60}, 120, 2, {2}},
        {"a jump of twenty levels", {5000}, 4304, 21, {21}},
        {"nothing past the cap", {5000, 100, 12.5}, 4304, 21, {21}},
        {"level by level", {105, 115, 125}, 345, 4, {2, 3, 4}},
    };
    for (const Award& a : awards) {
      SCOPED_TRACE(a.what);
      CInstance* s = h.Create(res::obj_soldier, 374, 374);
      ASSERT_NE(s, nullptr);
      std::vector<double> shown;
      int drawsSinceNotice = 0;  // frames the flash has blinked through since the last level-up
      for (double amount : a.amounts) {
        h.Call(res::survivor_add_experience, {double(s->id), amount});
        h.Step();  // markers destroyed before have left the lists
        ++drawsSinceNotice;
        if (!h.Instances(res::obj_fly).empty()) drawsSinceNotice = 1;
        for (CInstance* fly : h.Instances(res::obj_fly)) {
          // Kind 9, made up to 20 pixels either side and 30 above the survivor; the step has
          // since lifted it a pixel and drifted it by its dx.
          EXPECT_EQ(Real(h.Var(fly, var::type)), 9);
          EXPECT_EQ(Text(h.Var(fly, var::prefix)), "+");
          const double madeAt = fly->x - Real(h.Var(fly, var::dx));
          EXPECT_GE(madeAt, s->x - 20 - 1e-3);
          EXPECT_LE(madeAt, s->x + 20 + 1e-3);
          EXPECT_EQ(fly->y, s->y - 30 - 1);
          shown.push_back(Real(h.Var(fly, var::points)));
          Builtin(h, "instance_destroy", {}, fly);
        }
      }
      EXPECT_EQ(Real(h.Var(s, var::experience)), a.experience);
      EXPECT_EQ(Real(h.Var(s, var::level)), a.level);
      EXPECT_EQ(shown, a.notices);
      const double raised = a.notices.empty() ? 0 : 1;
      EXPECT_EQ(Real(h.Var(s, var::level_up_alert)), raised);
      EXPECT_EQ(Real(h.Var(s, var::flash)), raised);
      // The flash starts at full strength and each drawn frame takes a third off.
      EXPECT_NEAR(Real(h.Var(s, var::flash_alpha)), raised * (1 - drawsSinceNotice / 3.0), 1e-9);
      Builtin(h, "instance_destroy", {}, s);
      h.Step();
    }
    // The notices land where the survivor stands: drawn over a run, every offset from -20 to 20.
    CInstance* s = h.Create(res::obj_soldier, 374, 374);
    std::vector<bool> offsets(41, false);
    for (int i = 0; i < 400; ++i) {
      h.SetVar(s, var::level, 0);
      h.Call(res::survivor_add_experience, {double(s->id), 0});
      h.Step();
      for (CInstance* fly : h.Instances(res::obj_fly)) {
        // The squad's medics show their own regeneration markers (kind 0) meanwhile.
        if (Real(h.Var(fly, var::type)) != 9) {
          Builtin(h, "instance_destroy", {}, fly);
          continue;
        }
        const long offset = std::lround(fly->x - Real(h.Var(fly, var::dx)) - s->x);  // where it was made
        ASSERT_LE(std::labs(offset), 20);
        offsets[size_t(offset + 20)] = true;
        Builtin(h, "instance_destroy", {}, fly);
      }
    }
    for (size_t k = 0; k < offsets.size(); ++k) EXPECT_TRUE(offsets[k]) << int(k) - 20;
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(SurvivorExperienceTest, AwardsByKindAndTheSkillPointsLeft) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    CInstance* s = h.Create(res::obj_medic, 374, 374);
    ASSERT_NE(s, nullptr);
    const struct {
      double kind, gain;
      bool said;  // "Gained experience" on the console
    } kinds[] = {{0, 12.5, true}, {1, 2.5, false}, {2, 7.5, false}, {3, 17.5, false},
                 {4, 0, false},   {-1, 0, false},  {0.5, 0, false}};
    double total = 0;
    for (const auto& k : kinds) {
      ConsoleMark mark(h);
      h.Call(res::survivor_gain_experience, {double(s->id), k.kind});
      total += k.gain;
      EXPECT_EQ(Real(h.Var(s, var::experience)), total) << k.kind;
      EXPECT_EQ(Count(mark.Since(), "Gained experience\n"), k.said ? 1u : 0u) << k.kind;
    }

    // Spent: the general skills of attribute[0..5] and the class skills of attribute_bonus[6..11];
    // what lies outside those ranges does not count.
    const struct {
      double level;
      std::vector<double> general, bonus;
      double spent, remaining;
    } points[] = {
        {1, {0, 0, 0, 0, 0, 0}, std::vector<double>(12, 0), 0, 0},
        {21, {0, 0, 0, 0, 0, 0}, std::vector<double>(12, 0), 0, 20},
        {8, {1, 0, 2, 0, 0, 1, 9}, {5, 5, 5, 5, 5, 5, 1, 0, 0, 0, 0, 2}, 7, 0},
        {3, {1, 0, 2, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2}, 7, -5},  // more spent than earned
    };
    for (const auto& p : points) {
      h.SetVar(s, var::level, p.level);
      h.SetVar(s, var::attribute, Array2D({p.general}));
      h.SetVar(s, var::attribute_bonus, Array2D({p.bonus}));
      EXPECT_EQ(Real(h.Call(res::survivor_skill_points_spent, {double(s->id)})), p.spent) << p.level;
      EXPECT_EQ(Real(h.Call(res::survivor_remaining_skill_points, {double(s->id)})), p.remaining) << p.level;
    }
    EXPECT_EQ(Real(h.Call(res::make_lvl)), 1);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(SurvivorExperienceTest, TheTutorialHearsOfALevelUpOnlyOnItsMap) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    for (const int room : {res::r_map_test, res::r_map_tutorial}) {
      SCOPED_TRACE(room);
      ASSERT_TRUE(h.GotoRoom(room));
      CInstance* story = h.Create(res::obj_story_tutorial, 0, 0);
      CInstance* s = h.Create(res::obj_engineer, 374, 374);
      ASSERT_TRUE(story && s);
      h.SetVar(story, var::tuple, Array2D({{-1, -1}}));
      h.Call(res::survivor_add_experience, {double(s->id), 50});  // no level-up
      EXPECT_EQ(Reals(h.Var(story, var::tuple)), (std::vector<double>{-1, -1}));
      h.Call(res::survivor_add_experience, {double(s->id), 60});
      const std::vector<double> told = room == res::r_map_tutorial ? std::vector<double>{6, double(s->id)}
                                                                   : std::vector<double>{-1, -1};
      EXPECT_EQ(Reals(h.Var(story, var::tuple)), told);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(SurvivorExperienceTest, TheMagazineIsTheOneOfTheSlotInHand) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    CInstance* s = h.Create(res::obj_soldier, 374, 374);
    ASSERT_NE(s, nullptr);
    const struct {
      double hand, got;
      double primary, secondary;  // the magazines after set_ammo(s, slot 2, 9)
    } hands[] = {{0, 0, 5, 7}, {1, 5, 9, 7}, {2, 7, 5, 9}, {3, 0, 5, 7}};
    for (const auto& c : hands) {
      h.SetVar(s, var::equip_primary_ammo, 5);
      h.SetVar(s, var::equip_secondary_ammo, 7);
      h.SetVar(s, var::equip_special_ammo, 11);
      h.SetVar(s, var::equip_current, c.hand);
      EXPECT_EQ(Real(h.Call(res::survivor_get_ammo, {double(s->id)})), c.got) << c.hand;
      // The slot argument names the secondary slot: the hand decides.
      h.Call(res::survivor_set_ammo, {double(s->id), 2, 9});
      EXPECT_EQ(Real(h.Var(s, var::equip_primary_ammo)), c.primary) << c.hand;
      EXPECT_EQ(Real(h.Var(s, var::equip_secondary_ammo)), c.secondary) << c.hand;
      EXPECT_EQ(Real(h.Var(s, var::equip_special_ammo)), 11) << c.hand;
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace survivor_experience_test
