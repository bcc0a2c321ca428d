// The achievements as a player keeps them: loaded at start-up from udata.ini, granted through
// ach_get (counters announced once at their limit, flags once), saved whole after every change
// (also while other code holds a store open), paid out into a fresh game_state.ini, and
// announced by popups stacked on the GUI layer for five seconds across room changes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/world/instance.h"
#include "game_index.h"
#include "game_vars.h"
#include "tests/game/game_harness.h"
#include "tests/game/game_values.h"

namespace achievements_test {

namespace {

using game_test::Builtin;
using game_test::Text;

double Real(const GameValue& v) { return Value_ToReal(&*v); }

std::vector<double> Achieves(GameHarness& h) {
  std::vector<double> values;
  const GameValue whole = h.Global(var::achieves);
  for (int i = 0; i < 9; ++i) values.push_back(Real(Element(whole, i)));
  return values;
}

// The [data] entries of udata.ini by index (a missing file gives nothing).
std::map<int, double> Stored(GameHarness& h) {
  std::map<int, double> stored;
  const auto entries = h.ReadSecureIni("udata.ini");
  if (!entries) return stored;
  for (const auto& [key, value] : *entries)
    if (key.rfind("[data]", 0) == 0) stored[std::stoi(key.substr(6))] = Real(value);
  return stored;
}

std::map<int, double> AllStored(std::map<int, double> changes) {
  std::map<int, double> all;
  for (int i = 0; i < 9; ++i) all[i] = 0;
  for (const auto& [i, v] : changes) all[i] = v;
  return all;
}

// The achievements the popups show, in their list order.
std::vector<int> Popups(GameHarness& h) {
  std::vector<int> shown;
  for (CInstance* p : h.Instances(res::obj_achievement_popup)) shown.push_back(int(Real(h.Var(p, var::ach_index))));
  return shown;
}

void Grant(GameHarness& h, int n, int times = 1) {
  for (int i = 0; i < times; ++i) h.Call(res::ach_get, {n});
}

TEST(AchievementsTest, StartUpLoadsTheStoreAndTheOptionsFromASeededSaveAreaBeforeTheFirstStep) {
  GameHarness game;
  game.SeedSecureIni("udata.ini", {{"[data]0", 1.0}, {"[data]3", 42.0}, {"[data]5", 10000.0}, {"[data]8", 1.0}});
  game.SeedSecureIni("game_options.ini", {{"[main]full_screen", 1.0}, {"[main]music_volume", 0.25}});
  const int code = game.Run([](GameHarness& h) {
    EXPECT_EQ(h.Steps(), 1);
    EXPECT_EQ(Achieves(h), (std::vector<double>{1, 0, 0, 42, 0, 10000, 0, 0, 1}));
    EXPECT_EQ(Real(h.Call(res::ach_check, {3})), 0);
    EXPECT_EQ(Real(h.Call(res::ach_check, {5})), 1);
    EXPECT_EQ(Real(h.Call(res::ach_check, {8})), 1);
    // The stored full screen was applied while the logo shows, before the menu's first frame.
    EXPECT_EQ(Real(Builtin(h, "window_get_fullscreen")), 1);
    EXPECT_EQ(Real(h.Call(res::options_value, {0})), 0.25);
    EXPECT_EQ(Real(h.Call(res::options_value, {1})), 0.5);
    // Loading writes back only what it read.
    EXPECT_EQ(Stored(h), (std::map<int, double>{{0, 1}, {3, 42}, {5, 10000}, {8, 1}}));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(AchievementsTest, WithoutAStoreEverythingReadsZeroAndTheFirstGrantStoresAllNine) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    EXPECT_EQ(Achieves(h), std::vector<double>(9, 0));
    // The load's close leaves the store it opened: empty.
    EXPECT_EQ(h.ReadSecureIni("udata.ini")->size(), 0u);
    for (int n = 0; n < 9; ++n) EXPECT_EQ(Real(h.Call(res::ach_check, {n})), 0) << n;
    Grant(h, 4);
    EXPECT_EQ(Stored(h), AllStored({{4, 1}}));
    EXPECT_TRUE(Popups(h).empty());
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Every zombie killed grants 3, 4 and 5 in that order.
TEST(AchievementsTest, KillCountersAnnounceThemselvesOnceAtTheirLimitAndKeepCountingTheOthers) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    auto kill = [&](int times) {
      for (int i = 0; i < times; ++i)
        for (int n : {3, 4, 5}) Grant(h, n);
    };
    kill(99);
    EXPECT_TRUE(Popups(h).empty());
    EXPECT_EQ(Stored(h), AllStored({{3, 99}, {4, 99}, {5, 99}}));
    EXPECT_EQ(Real(h.Call(res::ach_check, {3})), 0);
    kill(1);
    EXPECT_EQ(Popups(h), std::vector<int>{3});
    EXPECT_EQ(Stored(h), AllStored({{3, 100}, {4, 100}, {5, 100}}));
    EXPECT_EQ(Real(h.Call(res::ach_check, {3})), 1);
    EXPECT_EQ(Real(h.Call(res::ach_check, {4})), 0);
    kill(1);
    EXPECT_EQ(Popups(h), std::vector<int>{3});
    EXPECT_EQ(Stored(h), AllStored({{3, 100}, {4, 101}, {5, 101}}));

    // Near the second limit: the counter stops at it, announces once, and reads as reached
    // within the script language's tolerance.
    h.Call(res::achievement, {4, 998});
    Grant(h, 4, 3);
    EXPECT_EQ(Popups(h), (std::vector<int>{3, 4}));
    EXPECT_EQ(Stored(h).at(4), 1000);
    h.Call(res::achievement, {5, 10000 - 1e-11});
    EXPECT_EQ(Real(h.Call(res::ach_check, {5})), 1);
    Grant(h, 5);
    EXPECT_EQ(Stored(h).at(5), 101);  // reached already: nothing changed, nothing saved
    EXPECT_EQ(Popups(h), (std::vector<int>{3, 4}));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(AchievementsTest, AFlagIsEarnedAndAnnouncedOnceAndAnIndexOutsideTheNineDoesNothing) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    Grant(h, 7);
    EXPECT_EQ(Popups(h), std::vector<int>{7});
    EXPECT_EQ(Stored(h), AllStored({{7, 1}}));
    EXPECT_EQ(Real(h.Call(res::ach_check, {7})), 1);
    // Granted again: no save (the file removed stays removed) and no second popup.
    ASSERT_EQ(Real(Builtin(h, "file_delete", {GameValue("udata.ini")})), 1);
    Grant(h, 7);
    EXPECT_FALSE(h.ReadSecureIni("udata.ini").has_value());
    EXPECT_EQ(Popups(h), std::vector<int>{7});

    for (const GameValue& n : {GameValue(9), GameValue(-1), GameValue(1e300), GameValue("3")}) {
      h.Call(res::ach_get, {n});
      h.Call(res::achievement, {n, 5});
      EXPECT_EQ(Real(h.Call(res::achievement, {n})), 0);
      EXPECT_EQ(Real(h.Call(res::ach_check, {n})), 0);
    }
    EXPECT_EQ(Achieves(h), (std::vector<double>{0, 0, 0, 0, 0, 0, 0, 1, 0}));
    EXPECT_FALSE(h.ReadSecureIni("udata.ini").has_value());
    EXPECT_EQ(Popups(h), std::vector<int>{7});
    // A fractional index is taken by its whole part, as an array index is.
    Grant(h, 0);
    EXPECT_EQ(Real(h.Call(res::achievement, {0.7})), 1);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A zombie's death saves the achievements while map code may hold its own store open.
TEST(AchievementsTest, AGrantInsideAnOpenStoreLeavesThatStoreOpenWithItsEntries) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    h.Call(res::ini_open_secure, {"map.ini"});
    h.Call(res::ini_write_real_secure, {"map", "before", 1});
    for (int n : {3, 4, 5, 1}) Grant(h, n);
    h.Call(res::ach_get_bonus);
    h.Call(res::options_save);
    h.Call(res::ini_write_real_secure, {"map", "after", 2});
    EXPECT_EQ(Real(h.Call(res::ini_read_real_secure, {"map", "before", 0})), 1);
    h.Call(res::ini_close_secure);

    const auto map = h.ReadSecureIni("map.ini");
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(map->size(), 2u);
    EXPECT_EQ(Real(map->at("[map]before")), 1);
    EXPECT_EQ(Real(map->at("[map]after")), 2);
    EXPECT_EQ(Stored(h), AllStored({{1, 1}, {3, 1}, {4, 1}, {5, 1}}));
    EXPECT_EQ(Real(h.ReadSecureIni("game_state.ini")->at("[resources]wood")), 25);
    EXPECT_EQ(h.ReadSecureIni("game_options.ini")->count("[main]sfx_volume"), 1u);
    EXPECT_EQ(Real(h.Global(var::ini_state)), 0);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(AchievementsTest, TheBonusWritesAFreshGameStateWithTheRewardsOfTheEarnedOnes) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    auto resources = [&] {
      std::map<std::string, double> got;
      const auto entries = h.ReadSecureIni("game_state.ini");
      if (entries)
        for (const auto& [key, value] : *entries) got[key] = Real(value);
      return got;
    };
    auto expect = [](double bullet, double shell, double rocket, double health, double wood, double components) {
      return std::map<std::string, double>{{"[resources]bullet", bullet}, {"[resources]shell", shell},
                                           {"[resources]rocket", rocket}, {"[resources]health", health},
                                           {"[resources]wood", wood},     {"[resources]components", components}};
    };
    // An old campaign's state is replaced whole.
    h.Call(res::ini_open_secure, {"game_state.ini"});
    h.Call(res::ini_write_real_secure, {"map", "day", 12});
    h.Call(res::ini_close_secure);
    h.Call(res::ach_get_bonus);
    EXPECT_EQ(resources(), expect(0, 0, 0, 0, 0, 0));

    // Counters pay only at their limits.
    h.Call(res::achievement, {3, 99});
    h.Call(res::achievement, {4, 1000});
    h.Call(res::achievement, {7, 1});
    h.Call(res::ach_get_bonus);
    EXPECT_EQ(resources(), expect(40, 25, 0, 0, 0, 0));

    for (int n = 0; n < 9; ++n) h.Call(res::achievement, {n, n >= 3 && n <= 5 ? (n == 3 ? 100 : n == 4 ? 1000 : 10000) : 1});
    h.Call(res::ach_get_bonus);
    EXPECT_EQ(resources(), expect(90, 40, 5, 25, 25, 150));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(AchievementsTest, TheDescriptionsAreTheNineTextsOfEachColumn) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    auto column = [&](int script) {
      std::vector<std::string> texts;
      const GameValue array = h.Call(script);
      for (int i = 0; i < 10; ++i) texts.push_back(Text(Element(array, i)));
      return texts;
    };
    EXPECT_EQ(column(res::ach_get_description_names),
              (std::vector<std::string>{"Cure", "Truth", "Escape", "Hunter I", "Hunter II", "Hunter III", "OverKill", "Noob",
                                        "Salvation", ""}));
    EXPECT_EQ(column(res::ach_get_description_task),
              (std::vector<std::string>{"Find cure", "Find truth", "Escape city", "Kill 100 zombies", "Kill 1000 Zombies",
                                        "Kill 10000 zombies", "Kill survivor by RPG", "Die in tutorial", "Perfect ending", ""}));
    EXPECT_EQ(column(res::ach_get_description_reward),
              (std::vector<std::string>{"Extra antibiotics", "Extra wood", "Extra components", "Extra ammo", "Extra ammo",
                                        "Extra ammo", "Extra components", "Extra ammo", "Extra components", ""}));
    EXPECT_EQ(column(res::ach_get_description_reward_details),
              (std::vector<std::string>{"(25 antibiotics)", "(25 wood)", "(25 components)", "(25 bullets)",
                                        "(25 bullets, 15 shells)", "(25 bullets, 15 shells, 5 rockets)", "(25 components)",
                                        "(15 bullets, 10 shells)", "(100 components)", ""}));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace achievements_test
