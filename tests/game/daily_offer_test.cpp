// The day's offer: which nodes may be offered (delays, the two never offered, the join nodes by the
// squad's classes, the small finds' pause by difficulty and day) and the three drawn from them, over
// many draws, on the last day and when fewer than three are left.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/world/instance.h"
#include "tests/game/survivor_test_support.h"

namespace daily_offer_test {

namespace {

using namespace survivor_test;
using game_test::ConsoleMark;

void EnterMenu(GameHarness& h) {
  h.Click(640, 344);
  ASSERT_TRUE(h.RunUntil([&] { return h.Room() == res::r_menu; }, 5));
}

// The ids encn_get_encounters_list appends to a fresh list.
std::vector<double> Offerable(GameHarness& h) {
  const GameValue list = Builtin(h, "ds_list_create");
  h.Call(res::encn_get_encounters_list, {list});
  std::vector<double> ids;
  const int n = int(Real(Builtin(h, "ds_list_size", {list})));
  for (int i = 0; i < n; ++i) ids.push_back(Real(Builtin(h, "ds_list_find_value", {list, i})));
  Builtin(h, "ds_list_destroy", {list});
  return ids;
}

std::vector<double> Range(int from, int to) {
  std::vector<double> ids;
  for (int i = from; i <= to; ++i) ids.push_back(i);
  return ids;
}

void SetDelays(GameHarness& h, double delay) {
  for (int id = 0; id < 26; ++id) h.Call(res::all_data, {0, id, delay});
}

void Records(GameHarness& h, const std::vector<int>& classes) {
  h.Call(res::destroy_objects, {res::obj_enc_survivor_info});
  h.Step();
  std::map<int, int> tags;
  for (const int c : classes) {
    CInstance* r = h.Create(res::obj_enc_survivor_info, 0, 0);
    h.SetVar(r, var::type, c);
    h.SetVar(r, var::tag_number, tags[c]++);
  }
}

TEST(DailyOfferTest, TheFirstVisitOffersThreeOfTheNineSmallEvents) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    EnterMenu(h);
    h.SetGlobal(var::difficulty, 2);
    h.SetGlobal(var::day, 30);
    EXPECT_EQ(Offerable(h), Range(16, 24));
    // Many draws: three different offerable ids each time, every one of the nine drawn.
    std::map<double, int> drawn;
    for (int draw = 0; draw < 300; ++draw) {
      const GameValue offer = h.Call(res::encn_get_random);
      ASSERT_EQ(Real(Builtin(h, "array_length_1d", {offer})), 3);
      std::set<double> ids;
      for (int k = 0; k < 3; ++k) {
        const double id = Real(Element(offer, k));
        EXPECT_GE(id, 16);
        EXPECT_LE(id, 24);
        ids.insert(id);
        ++drawn[id];
      }
      EXPECT_EQ(ids.size(), 3u);
    }
    ASSERT_EQ(drawn.size(), 9u);
    // Each is drawn about a third of the time (100 of 300 draws).
    for (const auto& [id, n] : drawn) {
      EXPECT_GT(n, 60) << id;
      EXPECT_LT(n, 140) << id;
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(DailyOfferTest, DelaysTheNodesNeverOfferedAndTheJoinNodesByClass) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    EnterMenu(h);
    h.SetGlobal(var::difficulty, 1);
    h.SetGlobal(var::day, 40);
    SetDelays(h, 0);
    std::vector<double> all = Range(0, 25);
    std::erase(all, 7);
    std::erase(all, 15);
    EXPECT_EQ(Offerable(h), all);
    // A delay below 1 offers; 1, or a hair under it, does not.
    h.Call(res::all_data, {0, 3, 0.999});
    h.Call(res::all_data, {0, 4, 1});
    h.Call(res::all_data, {0, 5, 1 - 1e-11});
    std::vector<double> without = all;
    std::erase(without, 4);
    std::erase(without, 5);
    EXPECT_EQ(Offerable(h), without);
    SetDelays(h, 0);

    const int medic = res::obj_medic, engineer = res::obj_engineer, soldier = res::obj_soldier;
    const struct {
      std::vector<int> squad;
      bool medicJoins, engineerJoins;
    } squads[] = {
        {{}, true, true},
        {{medic}, false, true},
        {{medic, engineer}, true, true},
        {{medic, medic}, true, true},
        {{engineer}, true, false},
        {{engineer, soldier, soldier}, true, false},
        {{engineer, engineer}, true, true},
        {{soldier}, true, true},
    };
    for (const auto& s : squads) {
      SCOPED_TRACE(std::to_string(s.squad.size()));
      Records(h, s.squad);
      const std::vector<double> ids = Offerable(h);
      EXPECT_EQ(std::count(ids.begin(), ids.end(), 11) == 1, s.medicJoins);
      EXPECT_EQ(std::count(ids.begin(), ids.end(), 13) == 1, s.engineerJoins);
      EXPECT_EQ(ids.size(), all.size() - !s.medicJoins - !s.engineerJoins);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(DailyOfferTest, SmallFindsPauseFromTheSixthToTheTenthDayOfTheDifficultysCampaign) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    EnterMenu(h);
    SetDelays(h, 0);
    const struct {
      double difficulty, day;
      bool paused;
    } cases[] = {
        {1, 36, false}, {1, 35, true},  {1, 31, true},  {1, 30, false},
        {2, 26, false}, {2, 25, true},  {2, 21, true},  {2, 20, false},
        {3, 16, false}, {3, 15, true},  {3, 11, true},  {3, 10, false},
        {2.7, 25, true}, {2, 26 - 1e-11, false}, {2, 20 + 1e-11, false}, {2, 25.99, true},
        {0, 25, false}, {4, 15, false}, {-1, 33, false},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.difficulty) + " day " + std::to_string(c.day));
      h.SetGlobal(var::difficulty, c.difficulty);
      h.SetGlobal(var::day, c.day);
      const std::vector<double> ids = Offerable(h);
      for (int id = 16; id <= 25; ++id) {
        const bool offered = std::count(ids.begin(), ids.end(), id) == 1;
        EXPECT_EQ(offered, id == 16 || id == 25 || !c.paused) << id;
      }
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(DailyOfferTest, TheLastDayAndShortListsFillTheThreePlaces) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    EnterMenu(h);
    h.SetGlobal(var::difficulty, 2);
    auto offer = [&] { return h.Call(res::encn_get_random); };
    // Only node 16: it, then two undefined places.
    SetDelays(h, 5);
    h.Call(res::all_data, {0, 16, 0});
    h.SetGlobal(var::day, 12);
    GameValue o = offer();
    EXPECT_EQ(Real(Element(o, 0)), 16);
    for (int k = 1; k < 3; ++k) {
      GameValue place;
      Value source = *o;
      Value_GetArrayElement(&*place, &source, k);
      EXPECT_TRUE(place->Is(ValueKind::Undefined)) << k;
    }
    // The last day: the Tec Lab, the workshop and the chemical plant, whatever the delays.
    for (const double delay : {5.0, 0.0}) {
      SetDelays(h, delay);
      h.SetGlobal(var::day, 1 + 1e-11);
      EXPECT_EQ(Reals(offer()), (std::vector<double>{2, 4, 5})) << delay;
    }
    h.SetGlobal(var::day, 2);
    EXPECT_NE(Reals(offer()), (std::vector<double>{2, 4, 5}));
    // A node count past the table's reach is walked only that far, with a line.
    h.Call(res::all_data, {6, 0, 1e9});
    const ConsoleMark mark(h);
    const std::vector<double> ids = Offerable(h);
    EXPECT_NE(mark.Since().find("[encn_get_encounters_list] node count"), std::string::npos);
    EXPECT_EQ(ids.back(), 31999);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace daily_offer_test
