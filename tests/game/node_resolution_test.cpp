// Node resolution on the encounter screen: every node id through enca_general with a squad and
// holdings set by the test. The day is spent and saved first; mission nodes leave for their map
// and card with the campaign saved; the save, join, heal and random nodes show their window texts
// and icon pairs and change what they say; an ambush hurts but never heals; bundles are never
// empty; and the window's call and its pair lists.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "tests/game/encounter_test_support.h"

namespace node_resolution_test {

namespace {

using namespace encounter_test;
using game_test::ClearRunFiles;
using game_test::ConsoleMark;
using game_test::Decode;
using game_test::Saved;

using Pair = std::pair<double, std::string>;

// The screen, entered afresh, with the squad of the given classes (tags by their place among their
// class, hp as given) and these resources.
CInstance* Screen(GameHarness& h, const std::vector<double>& resources, const std::vector<std::pair<int, double>>& squad = {},
                  double day = 25) {
  // The campaign is written to the run's files first and the screen is entered last, because the
  // screen takes its squad and holdings from what it loads.
  std::vector<UnitEntry> units;
  std::map<std::string, GameHarness::IniValue> extra;
  // Counts the members seen so far in each class, starting from 0 for a new one: soldier, soldier,
  // medic get tags 0, 1, 0.
  std::map<int, int> tags;
  for (size_t n = 0; n < squad.size(); ++n) {
    // Any class other than soldier or medic is written as an engineer, so callers must pass one of
    // these three.
    const char* name = squad[n].first == res::obj_soldier ? "obj_soldier" : squad[n].first == res::obj_medic ? "obj_medic" : "obj_engineer";
    units.push_back({name, double(tags[squad[n].first]++)});
    // Hit points go in as an extra entry of the unit's own section, such as unit_0/hp, and the
    // number must follow the unit's place in `units`.
    extra["unit_" + std::to_string(n) + "/hp"] = squad[n].second;
  }
  WriteCampaign(h, resources, day, {}, units, extra);
  return EnterEncounters(h);
}

// The six amounts keep the game's order, which the tests index by: bullets, ammo, rockets,
// antibiotics, wood, components. Antibiotics are therefore element 3.
std::vector<double> Resources(GameHarness& h, CInstance* screen) {
  std::vector<double> amounts;
  GameValue array = h.Var(screen, var::resources);
  for (int i = 0; i < 6; ++i) {
    GameValue v;
    Value_GetArrayElement(&*v, &*array, i);
    amounts.push_back(Real(v));
  }
  return amounts;
}

// The one result window's text and pairs.
struct Window {
  std::string text;
  std::vector<Pair> pairs;
  // Stays false unless exactly one window is open, which tells "no window" apart from a window
  // with empty text.
  bool found = false;
};
Window Shown(GameHarness& h) {
  Window w;
  const std::vector<CInstance*> windows = h.Instances(res::obj_window_encounters_simple);
  // With no window, or more than one, the result is empty, so a test expecting a text fails
  // instead of reading an arbitrary window.
  if (windows.size() != 1) return w;
  w.found = true;
  w.text = Text(h.Var(windows[0], var::result_text));
  GameValue list = h.Var(windows[0], var::iconlist);
  const int n = int(Real(game_test::Builtin(h, "array_length_1d", {list})));
  // The list is flat: icon, label, icon, label. The bound i + 1 < n keeps the label read inside
  // the array, and an odd last element would be left out.
  for (int i = 0; i + 1 < n; i += 2) {
    GameValue icon, label;
    Value_GetArrayElement(&*icon, &*list, i);
    Value_GetArrayElement(&*label, &*list, i + 1);
    w.pairs.push_back({Real(icon), Text(label)});
  }
  return w;
}

// The script runs with the screen as its own instance, so the screen whose resources are checked
// must be the one passed in.
void Resolve(GameHarness& h, CInstance* screen, double node) { h.Call(res::enca_general, {node}, screen); }

// The values come in the order the records are listed, and the tests compare them with the squad's
// order.
std::vector<double> Hp(GameHarness& h) {
  std::vector<double> hp;
  for (CInstance* r : h.Instances(res::obj_enc_survivor_info)) hp.push_back(Real(h.Var(r, var::hp)));
  return hp;
}

// Resolving a node leaves the room, so each trip writes a new campaign and enters the screen
// again. The card and the target room are read from globals once the transition room is reached.
TEST(NodeResolutionTest, MissionNodesSpendADaySaveTheCampaignAndLeaveThroughTheirCards) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(ReachMenu(h));
    h.SetGlobal(var::difficulty, 2);
    const struct {
      double node;
      int room;
      double card;
    } trips[] = {{0, res::r_nmap_hospital, 2}, {1, res::r_nmap_police, 3},   {2, res::r_nmap_vaccine, 7},
                 {3, res::r_nmap_shelter, 6},  {4, res::r_nmap_workshop, 4}, {5, res::r_nmap_plant, 5},
                 {6, res::r_nmap_bar, 8},      {8, res::r_nmap_helicopter, 8}, {25, res::r_nmap_junkyard, 16}};
    for (const auto& trip : trips) {
      // Six different amounts make a mix-up of resources visible in the saved file: components
      // must come back as 10.
      CInstance* screen = Screen(h, {5, 6, 7, 8, 9, 10}, {{res::obj_soldier, 70}}, 25);
      ASSERT_NE(screen, nullptr);
      // Set before the call, so that a "Selected" line from an earlier trip cannot satisfy the
      // search.
      const ConsoleMark mark(h);
      const int node = int(trip.node);
      EXPECT_EQ(Real(h.Call(res::enca_general, {trip.node}, screen)), 1);
      EXPECT_NE(mark.Since().find("Selected: " + std::to_string(node)), std::string::npos);
      // The call itself does not change the room, so the game is run on until the transition room
      // appears; the globals and files are checked after that.
      ASSERT_TRUE(h.RunUntil([&] { return h.Room() == res::r_transition; }, 3)) << node;
      EXPECT_EQ(Real(h.Global(var::transition)), trip.card) << node;
      EXPECT_EQ(Real(h.Global(var::transition_room)), trip.room) << node;
      // Days count down: 25 becomes 24, in the global as well as in the file.
      EXPECT_EQ(Real(h.Global(var::day)), 24);
      auto state = game_test::Entries(h, "game_state.ini");
      EXPECT_EQ(state["[game]day"], "24") << node;
      EXPECT_EQ(state["[resources]components"], "10") << node;
      EXPECT_EQ(game_test::Entries(h, "survivors.ini")["[unit_0]hp"], "70") << node;
      if (node == 25) {
        // The files as read apart from the runner.
        EXPECT_EQ(Decode(Saved(h, "game_state.ini"))["[game]day"].number, 24);
        EXPECT_EQ(Decode(Saved(h, "survivors.ini"))["[unit_0]name"].text, "obj_soldier");
      }
    }
    // The craft node goes straight into its map.
    CInstance* screen = Screen(h, {}, {}, 25);
    ASSERT_NE(screen, nullptr);
    Resolve(h, screen, 9);
    ASSERT_TRUE(h.RunUntil([&] { return h.Room() == res::r_nmap_craft; }, 3));
    // "Suicide": the run's files go, and the menu comes after the card of the lost campaign.
    screen = Screen(h, {}, {}, 25);
    ASSERT_NE(screen, nullptr);
    Resolve(h, screen, 16);
    ASSERT_TRUE(h.RunUntil([&] { return h.Room() == res::r_transition; }, 3));
    // Both files must already be gone while the card is showing, before the menu is reached.
    EXPECT_EQ(Real(h.Global(var::transition)), 9);
    EXPECT_EQ(Real(h.Global(var::transition_room)), res::r_menu);
    EXPECT_FALSE(game_test::Exists(h, "game_state.ini"));
    EXPECT_FALSE(game_test::Exists(h, "survivors.ini"));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Each part enters a new screen, resolves one node, and compares the window, the squad records and
// the holdings. A refusal must leave the holdings untouched.
TEST(NodeResolutionTest, TheSaveJoinAndHealNodesShowTheirWindowsAndPayOnlyWhatTheyMay) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(ReachMenu(h));
    h.SetGlobal(var::difficulty, 2);
    const int soldier = res::obj_soldier, medic = res::obj_medic, engineer = res::obj_engineer;
    // The save node: the day already spent is in the copy.
    CInstance* screen = Screen(h, {1, 2, 3, 4, 5, 6}, {{soldier, 50}}, 25);
    ASSERT_NE(screen, nullptr);
    Resolve(h, screen, 10);
    Window w = Shown(h);
    EXPECT_EQ(w.text, "Game saved");
    EXPECT_EQ(w.pairs, (std::vector<Pair>{{12, "Save"}}));
    // The campaign started at 25, so 24 in the copy shows that the day was spent before the copy
    // was made.
    EXPECT_EQ(game_test::Entries(h, "UD-game_state.ini")["[game]day"], "24");
    // Joins: the squad, the antibiotics and the node; what is shown and what is left.
    const struct {
      // Prices in antibiotics are 25 for a medic (node 11), 75 for a soldier (12) and 50 for an
      // engineer (13). Being short by half a unit, 74.5 of 75, is still too little. A lone medic
      // or engineer is refused a second of its class, yet an engineer with a medic does gain
      // another medic.
      std::vector<int> squad;
      double antibiotics, node;
      std::string text;
      std::vector<Pair> pairs;
      size_t records;
      double left;
    } joins[] = {
        {{engineer, medic}, 25, 11, "Medic joined you", {{7, "Joined"}, {3, "-25"}}, 3, 0},
        {{}, 25, 11, "Medic joined you", {{7, "Joined"}, {3, "-25"}}, 1, 0},
        {{medic}, 100, 11, "You heard something near in the dark. Doctor too. He got scared and run away", {{7, ""}}, 1, 100},
        {{medic, medic, engineer}, 100, 11, "You heard something near in the dark. Doctor too. He got scared and run away",
         {{7, ""}}, 3, 100},
        {{engineer}, 24, 11, "No enough resources", {{3, "Need 25#Antibiotics"}}, 1, 24},
        {{soldier, soldier, soldier}, 75, 12, "Soldier joined you", {{6, "Joined"}, {3, "-75"}}, 4, 0},
        {{soldier, soldier, soldier, soldier}, 200, 12,
         "You heard something near in the dark. Soldier too. He got scared and run away", {{6, ""}}, 4, 200},
        {{soldier}, 74.5, 12, "No enough resources", {{3, "Need 75#Antibiotics"}}, 1, 74.5},
        {{medic}, 50, 13, "Engineer joined you", {{8, "Joined"}, {3, "-50"}}, 2, 0},
        {{engineer}, 50, 13, "You heard something near in the dark. Engineer too. He got scared and run away", {{8, ""}}, 1, 50},
        // Six records never gain a seventh: refused with enough, "No enough resources" without.
        {{soldier, soldier, medic, medic, engineer, engineer}, 500, 12,
         "You heard something near in the dark. Soldier too. He got scared and run away", {{6, ""}}, 6, 500},
        {{soldier, soldier, medic, medic, engineer, soldier}, 10, 13, "No enough resources", {{3, "Need 50#Antibiotics"}}, 6, 10},
    };
    for (size_t c = 0; c < std::size(joins); ++c) {
      std::vector<std::pair<int, double>> squad;
      for (const int k : joins[c].squad) squad.push_back({k, 100});
      // Only antibiotics are given, so the remaining amount shows the price paid: 25 - 25 leaves
      // 0, and a refusal leaves the full sum.
      screen = Screen(h, {0, 0, 0, joins[c].antibiotics, 0, 0}, squad, 25);
      ASSERT_NE(screen, nullptr) << c;
      Resolve(h, screen, joins[c].node);
      w = Shown(h);
      EXPECT_EQ(w.text, joins[c].text) << c;
      EXPECT_EQ(w.pairs, joins[c].pairs) << c;
      EXPECT_EQ(h.Instances(res::obj_enc_survivor_info).size(), joins[c].records) << c;
      EXPECT_EQ(Resources(h, screen)[3], joins[c].left) << c;
    }
    // Heal: 100 bullets heal every record and clear its wounds; 99 do nothing.
    for (const double bullets : {99.0, 100.0}) {
      // One record has no hit points left: the healing must reach it too.
      screen = Screen(h, {bullets, 0, 0, 0, 0, 0}, {{soldier, 30}, {medic, 0}}, 25);
      ASSERT_NE(screen, nullptr);
      for (CInstance* r : h.Instances(res::obj_enc_survivor_info)) {
        // A maximum of 90 instead of 100 shows that healing goes up to the record's own limit and
        // not to a fixed figure.
        h.SetVar(r, var::max_hit_points, 90);
        h.SetVar(r, var::is_poisoned, 1);
      }
      Resolve(h, screen, 14);
      w = Shown(h);
      const bool paid = bullets == 100;
      EXPECT_EQ(w.text, paid ? "Success" : "No enough resources");
      EXPECT_EQ(w.pairs, (paid ? std::vector<Pair>{{13, "HP"}} : std::vector<Pair>{{0, "Need 100#Bullets"}}));
      EXPECT_EQ(Resources(h, screen)[0], paid ? 0 : 99);
      // Payment and healing go together: at 99 bullets the hit points stay 30 and 0, and the
      // poison stays as well.
      EXPECT_EQ(Hp(h), (paid ? std::vector<double>{90, 90} : std::vector<double>{30, 0}));
      for (CInstance* r : h.Instances(res::obj_enc_survivor_info)) EXPECT_EQ(Real(h.Var(r, var::is_poisoned)), paid ? 0 : 1);
    }
    // Nodes without an outcome only spend the day.
    screen = Screen(h, {1, 2, 3, 4, 5, 6}, {}, 25);
    ASSERT_NE(screen, nullptr);
    // All five run on the same screen, which works because none of them leaves the room or opens a
    // window. -1 and 3.5 match no node, and 3.5 is not rounded to a mission node. Each still costs
    // a day: 25 - 5 = 20.
    for (const double node : {7.0, 15.0, 26.0, -1.0, 3.5}) Resolve(h, screen, node);
    EXPECT_TRUE(h.Instances(res::obj_window_encounters_simple).empty());
    EXPECT_EQ(h.Room(), res::r_encounters);
    EXPECT_EQ(Real(h.Global(var::day)), 20);
    EXPECT_EQ(Resources(h, screen), (std::vector<double>{1, 2, 3, 4, 5, 6}));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Scripted draws make the outcomes exact: fractions choose the row and whole numbers give damage
// and amounts. The last loop scripts just the first draw and checks ranges instead.
TEST(NodeResolutionTest, RandomNodesFollowTheirRowsAmbushesNeverHealAndBundlesAreNeverEmpty) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(ReachMenu(h));
    h.SetGlobal(var::difficulty, 2);
    ScriptedRandom random;
    // Tried from both sides: just below it node 17 gives bullets, and exactly on it gives ammo, so
    // a row's upper bound belongs to the next row.
    const double kSixth = 0.166666666666667;
    // One draw r per node: the rows by their bounds, the last taking the rest.
    const struct {
      double node, r;
      std::string text;
      std::vector<Pair> pairs;
      // Every row starts with empty holdings, so what was gained is also the full amount
      // afterwards.
      std::vector<double> gained;
      double escape;
    } rows[] = {
        {17, kSixth - 1e-9, "You found 50 bullets", {{0, "+50"}}, {50, 0, 0, 0, 0, 0}, 0},
        {17, kSixth, "You found 25 ammo", {{1, "+25"}}, {0, 25, 0, 0, 0, 0}, 0},
        {17, 0.4999, "You found 5 rockets", {{2, "+5"}}, {0, 0, 5, 0, 0, 0}, 0},
        {17, 0.6, "You found 50 antibiotics", {{3, "+50"}}, {0, 0, 0, 50, 0, 0}, 0},
        {17, 0.8, "You found 100 wood", {{4, "+100"}}, {0, 0, 0, 0, 100, 0}, 0},
        {17, 0.99, "You found 50 components", {{5, "+50"}}, {0, 0, 0, 0, 0, 50}, 0},
        {18, 0.05, "You found 100 antibiotics", {{3, "+100"}}, {0, 0, 0, 100, 0, 0}, 0},
        {18, 0.5, "You found 25 antibiotics", {{3, "+25"}}, {0, 0, 0, 25, 0, 0}, 0},
        {18, 0.9, "You found some info about safe escape from the city", {{9, "+10%"}}, {0, 0, 0, 0, 0, 0}, 10},
        {19, 0.2, "You found some ammo", {{0, "+50"}}, {50, 0, 0, 0, 0, 0}, 0},
        {19, 0.5, "You found some ammo", {{1, "+25"}}, {0, 25, 0, 0, 0, 0}, 0},
        {19, 0.7, "You found some ammo", {{2, "+5"}}, {0, 0, 5, 0, 0, 0}, 0},
        {19, 0.75, "You found some info about safe escape from the city", {{9, "+10%"}}, {0, 0, 0, 0, 0, 0}, 10},
        {20, 0.1, "You found 50 wood", {{4, "+50"}}, {0, 0, 0, 0, 50, 0}, 0},
        {20, 0.4, "You found 50 components", {{5, "+50"}}, {0, 0, 0, 0, 0, 50}, 0},
        {20, 0.9, "You found 50 wood and 50 components", {{4, "+50"}, {5, "+50"}}, {0, 0, 0, 0, 50, 50}, 0},
        {20, 0.95, "You found some info about safe escape from the city", {{9, "+10%"}}, {0, 0, 0, 0, 0, 0}, 10},
        {23, 0.2, "You saved her from a zombie and she gives you 100 wood", {{4, "+100"}}, {0, 0, 0, 0, 100, 0}, 0},
    };
    for (size_t c = 0; c < std::size(rows); ++c) {
      CInstance* screen = Screen(h, {0, 0, 0, 0, 0, 0}, {}, 25);
      ASSERT_NE(screen, nullptr);
      // With two arguments the script sets a progress value, with one it reads it. Starting at 95
      // puts the gain of 10 past the limit: 105 is held at 100.
      h.Call(res::task, {1, 95});
      // The draws are loaded after the screen has been entered, so that entering cannot use them
      // up.
      random.Clear();
      random.Reals({rows[c].r});
      Resolve(h, screen, rows[c].node);
      // Nothing may remain: a leftover draw would mean the node took fewer than the row assumes.
      EXPECT_EQ(random.Left(), 0u) << c;
      const Window w = Shown(h);
      EXPECT_EQ(w.text, rows[c].text) << c;
      EXPECT_EQ(w.pairs, rows[c].pairs) << c;
      EXPECT_EQ(Resources(h, screen), rows[c].gained) << c;
      // The 10 in `escape` serves only as a yes or no here, since the limit hides the full gain.
      EXPECT_EQ(Real(h.Call(res::task, {1})), rows[c].escape ? 100 : 95) << c;  // at most 100
    }
    // Ambushes: d then f for every record; hp = max(hp - d, min(hp, f)).
    const struct {
      double node, r;
      std::string text;
      std::vector<Pair> pairs;
    } ambushes[] = {{21, 0.8, "You are ambushed by zombies", {{14, "HP Loss"}}},
                    {22, 0.9, "You got some materials for vaccine, but briefcase owner reanimated and attacked you",
                     {{10, "+10%"}, {14, "HP Loss"}}},
                    {23, 0.5, "She was a zombie and ambush you", {{14, "HP Loss"}}},
                    {24, 0.5, "You are ambushed by raides", {{14, "HP Loss"}}}};
    for (const auto& a : ambushes) {
      // Four records cover the cases of the formula: a heavy hit, a light hit, one already at 0,
      // and one below its floor.
      CInstance* screen = Screen(h, {}, {{res::obj_soldier, 30}, {res::obj_soldier, 30}, {res::obj_medic, 0}, {res::obj_engineer, 3}}, 25);
      ASSERT_NE(screen, nullptr);
      h.Call(res::task, {2, 95});
      random.Clear();
      random.Reals({a.r});
      // Read as pairs of d and f. 30 with (40, 12): max(-10, 12) = 12. 30 with (10, 12): max(20,
      // 12) = 20. 0 with (10, 20): max(-10, 0) = 0. 3 with (10, 15): max(-7, 3) = 3. Without
      // min(hp, f), the last two would rise to 20 and 15.
      random.Wholes({40, 12, 10, 12, 10, 20, 10, 15});
      Resolve(h, screen, a.node);
      EXPECT_EQ(random.Left(), 0u) << a.node;
      const Window w = Shown(h);
      EXPECT_EQ(w.text, a.text);
      EXPECT_EQ(w.pairs, a.pairs);
      EXPECT_EQ(Hp(h), (std::vector<double>{12, 20, 0, 3})) << a.node;
      // The briefcase's cure materials come with or without the ambush, up to 100.
      EXPECT_EQ(Real(h.Call(res::task, {2})), a.node == 22 ? 100 : 95);
    }
    // The briefcase without the ambush.
    CInstance* screen = Screen(h, {}, {{res::obj_soldier, 30}}, 25);
    ASSERT_NE(screen, nullptr);
    random.Clear();
    // The same node was ambushed at 0.9; at 0.5 only the materials come, and no whole numbers are
    // needed because nobody is hurt.
    random.Reals({0.5});
    Resolve(h, screen, 22);
    EXPECT_EQ(Shown(h).text, "You got some materials for vaccine");
    EXPECT_EQ(Shown(h).pairs, (std::vector<Pair>{{10, "+10%"}}));
    EXPECT_EQ(Hp(h), std::vector<double>{30});
    // A new campaign starts this progress at 0, so here the whole gain of 10 can be seen.
    EXPECT_EQ(Real(h.Call(res::task, {2})), 10);
    // Bundles: a pass that finds nothing is run again; found rows in order with their amounts.
    for (const double node : {21.0, 24.0}) {
      screen = Screen(h, {}, {}, 25);
      ASSERT_NE(screen, nullptr);
      random.Clear();
      // The leading 0.1 picks the bundle instead of the ambush. Of the twelve draws after it only
      // 0.2 and 0.3 are finds, a draw of exactly 0.5 being a miss; they give rockets and
      // antibiotics.
      random.Reals({0.1, 0.5, 0.9, 0.7, 0.6, 0.5, 0.99, 0.5, 0.5, 0.5, 0.2, 0.3, 0.5});
      // Amounts are drawn for finds alone, in the same order: 2 rockets, then 33 antibiotics.
      random.Wholes({2, 33});
      Resolve(h, screen, node);
      EXPECT_EQ(random.Left(), 0u);
      const Window w = Shown(h);
      EXPECT_EQ(w.text, "You found some resources");
      EXPECT_EQ(w.pairs, (std::vector<Pair>{{2, "+2"}, {3, "+33"}}));
      EXPECT_EQ(Resources(h, screen), (std::vector<double>{0, 0, 2, 33, 0, 0}));
    }
    // Without a script, many bundles: every window holds at least one pair, each within its range.
    random.Clear();
    for (int i = 0; i < 40; ++i) {
      screen = Screen(h, {}, {}, 25);
      ASSERT_NE(screen, nullptr);
      // One scripted draw keeps node 24 on its bundle row; the finds and amounts after it are left
      // to chance.
      random.Reals({0.3});
      Resolve(h, screen, 24);
      const Window w = Shown(h);
      // Stops here when empty, since the range checks below would pass without looking at
      // anything.
      ASSERT_FALSE(w.pairs.empty());
      for (const Pair& p : w.pairs) {
        // The label's leading plus sign is dropped before the number is read.
        const double q = std::stod(p.second.substr(1));
        // Ammo must lie in 10 to 30, rockets in 1 to 3, and any other resource in 10 to 60.
        const double high = p.first == 1 ? 30 : p.first == 2 ? 3 : 60, low = p.first == 2 ? 1 : 10;
        EXPECT_TRUE(q >= low && q <= high) << p.first << " " << q;
      }
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// These scripts are called directly, without a node, to pin down argument shapes that the nodes
// above do not show.
TEST(NodeResolutionTest, TheWindowCallAndItsPairLists) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(ReachMenu(h));
    CInstance* screen = Screen(h, {}, {}, 25);
    ASSERT_NE(screen, nullptr);
    // Three arguments leave the last icon without a label. The list is filled up to four with an
    // empty text, so readers can go through it in twos; a complete pair, as in the next call,
    // gains nothing.
    GameValue list = h.Call(res::enclist, {3, Str("+50"), 4});
    EXPECT_EQ(Real(game_test::Builtin(h, "array_length_1d", {list})), 4);
    GameValue last;
    Value_GetArrayElement(&*last, &*list, 3);
    EXPECT_EQ(Text(last), "");
    list = h.Call(res::enclist, {3, Str("+50")});
    EXPECT_EQ(Real(game_test::Builtin(h, "array_length_1d", {list})), 2);
    h.Call(res::encn_show_result_window, {Str("Only text")}, screen);
    const Window w = Shown(h);
    EXPECT_EQ(w.text, "Only text");
    // With no list passed, the window holds the number 0 instead of an empty array, so code that
    // reads iconlist must expect both.
    EXPECT_EQ(Real(h.Var(h.Instances(res::obj_window_encounters_simple)[0], var::iconlist)), 0);
    // Progress stops at 100.
    h.Call(res::task, {4, 97});
    // 97 + 10 would be 107.
    h.Call(res::encn_add_progress, {4, 10});
    EXPECT_EQ(Real(h.Call(res::task, {4})), 100);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace node_resolution_test
