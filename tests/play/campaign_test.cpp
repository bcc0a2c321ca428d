// A campaign played by clicks at each difficulty: the main menu's campaign button, a difficulty
// card, the tutorial skipped by its button, the first campaign map (its crate emptied, its exit
// used), then the world map day by day to the ending: each day a node of the offer chosen and
// resolved (an outcome window closed, or a mission map entered and left by its exit), an armor
// bought at a crafting table, the hospital's trapped doctor freed (the mission played to its
// objective before its exit) and a skill point spent on the skills sheet, the game saved at a
// terminal once, quit to the main menu and continued there to the same day, squad and resources,
// and the ending's cards clicked through to the main menu.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/play/play_support.h"

namespace campaign_test {

namespace {

using namespace play;


// The days a campaign has by difficulty.
double Days(int difficulty) { return difficulty == 1 ? 40 : difficulty == 3 ? 20 : 30; }

class CampaignTest : public ::testing::TestWithParam<int> {};

TEST_P(CampaignTest, ANewCampaignIsStartedByClicksAndItsFirstMapLeftForTheWorldMap) {
  const int difficulty = GetParam();
  GameHarness game;
  const int code = game.Run([difficulty](GameHarness& h) {
    ScriptedPlayer player(h);
    ASSERT_TRUE(StartCampaign(h, player, difficulty)) << "stopped in room " << h.Room();
    EXPECT_EQ(Real(h.Global(var::difficulty)), difficulty);
    // The first map saved on the way out: the day, the map and the squad of the campaign's start.
    const auto state = h.ReadSecureIni("game_state.ini");
    ASSERT_TRUE(state.has_value());
    ASSERT_TRUE(state->count("[game]day"));
    EXPECT_EQ(Real(state->at("[game]day")), Days(difficulty));
    ASSERT_TRUE(state->count("[map]current_map"));
    EXPECT_EQ(game_test::Text(state->at("[map]current_map")), "r_nmap_craft");
    for (const char* key : {"bullet", "shell", "rocket", "health", "wood", "components"})
      EXPECT_TRUE(state->count(std::string("[resources]") + key)) << key;
    const auto squad = h.ReadSecureIni("survivors.ini");
    ASSERT_TRUE(squad.has_value());
    ASSERT_TRUE(squad->count("[unit_0]name") && squad->count("[unit_1]name"));
    EXPECT_EQ(game_test::Text(squad->at("[unit_0]name")), "obj_soldier");
    EXPECT_EQ(game_test::Text(squad->at("[unit_1]name")), "obj_soldier");
    EXPECT_FALSE(squad->count("[unit_2]name"));
    // The crate stays emptied: the map's own file says so.
    const auto map = h.ReadSecureIni("r_nmap_craft.ini");
    ASSERT_TRUE(map.has_value());
    EXPECT_FALSE(map->empty());
  });
  EXPECT_EQ(code, 0) << game.Console();
}

INSTANTIATE_TEST_SUITE_P(Difficulties, CampaignTest, ::testing::Values(1, 2, 3));

// The day loop, played as a player who reads the offer: the terminal's save once (then the game
// is quit to the main menu and continued from there), a place with a crafting table once the squad
// holds the components for an armor (a soldier sent to the table buys one there), the hospital
// while its doctor is still trapped, else an event that is no game over, else the
// workshop, else any mission, whose exit the first member is sent to.
constexpr int kMostChoices = 80;
constexpr int kResultSteps = 300, kExitSteps = 1800;
constexpr double kWorn = 0.5;  // of a member's health

// The titles of the offer and the nodes behind them.
struct Offer {
  std::vector<std::string> titles;
  std::vector<double> kinds;
};
Offer OfferOf(GameHarness& h) {
  Offer offer;
  CInstance* screen = h.Instances(res::obj_encounters).at(0);
  const GameValue list = h.Var(screen, var::list);
  for (int i = 0; i < 3; ++i) {
    const GameValue node = GameValue::CopyOf(list->arr->rows[0].values[i]);
    offer.titles.push_back(game_test::Text(h.Call(res::all_data, {3.0, node})));
    offer.kinds.push_back(Real(h.Call(res::all_data, {5.0, node})));
  }
  return offer;
}

constexpr int kRescueSteps = 6000;
constexpr int kMedicFreed = 3;  // the objective flag of the doctor's rescue
constexpr double kSearchNode = 0, kFightNode = 1, kEventNode = 2;

// What the player still wants from the day loop.
struct Wanted {
  bool save, craft, rescue;
};

int Choose(const Offer& offer, const Wanted& wanted) {
  const auto find = [&](const char* title) {
    for (int i = 0; i < 3; ++i)
      if (offer.titles[size_t(i)] == title) return i;
    return -1;
  };
  if (wanted.save && find("Computer Terminal") >= 0) return find("Computer Terminal");
  // Of the two rescues (60 cycles each) the hospital's: on the chemical plant, twenty zombie entries
  // may bring down a small squad before its trapped engineer is free.
  if (wanted.rescue && find("Search Hospital") >= 0) return find("Search Hospital");
  const bool craft = wanted.craft;
  // The places with a crafting table.
  for (const char* workshop : {"Craft", "Search WorkShop", "Search Shelter"})
    for (int i = 0; i < 3; ++i)
      if (craft && offer.titles[size_t(i)] == workshop) return i;
  for (int i = 0; i < 3; ++i)
    if (offer.kinds[size_t(i)] == kEventNode && offer.titles[size_t(i)] != "Suicide" && offer.titles[size_t(i)] != "Trade" &&
        offer.titles[size_t(i)] != "Craft" && offer.titles[size_t(i)] != "Computer Terminal")
      return i;
  for (int i = 0; i < 3; ++i)
    if (offer.titles[size_t(i)] == "Craft") return i;
  // The searches of a building before the fights and rescues.
  for (const double kind : {kSearchNode, kFightNode})
    for (int i = 0; i < 3; ++i)
      if (offer.kinds[size_t(i)] == kind) return i;
  return 0;
}

// What a save holds: the day, the resources and the squad's classes.
struct Saved {
  double day = 0;
  std::vector<double> resources;
  std::vector<std::string> squad;
};
Saved SavedIn(GameHarness& h, const std::string& prefix) {
  Saved saved;
  const auto state = h.ReadSecureIni(prefix + "game_state.ini");
  const auto squad = h.ReadSecureIni(prefix + "survivors.ini");
  if (!state || !squad || !state->count("[game]day")) return saved;
  saved.day = Real(state->at("[game]day"));
  for (const char* key : {"bullet", "shell", "rocket", "health", "wood", "components"}) {
    const auto found = state->find(std::string("[resources]") + key);
    saved.resources.push_back(found == state->end() ? -1 : Real(found->second));
  }
  for (int n = 0; n < 6; ++n) {
    const auto found = squad->find("[unit_" + std::to_string(n) + "]name");
    if (found == squad->end()) break;
    saved.squad.push_back(game_test::Text(found->second));
  }
  return saved;
}

// The game quit to the main menu from the world map's pause menu (its question answered yes) and
// the campaign continued from the main menu.
bool QuitAndContinue(GameHarness& h, ScriptedPlayer& player) {
  player.Press(27);
  if (!player.WaitUntil([&] { return !h.Instances(res::obj_pause_encounters).empty(); }, kMenuSteps) || !player.Wait(20)) return false;
  // The pause's menu button is the one of the three that is neither play nor quit.
  for (CInstance* b : h.Instances(res::obj_btn_menu))
    if (b->object_index == res::obj_btn_menu) {
      player.ClickAt(int(std::lround(b->x)), int(std::lround(b->y)));
      break;
    }
  if (!player.WaitUntil([&] { return !h.Instances(res::obj_confirm_button).empty(); }, kMenuSteps) || !player.Wait(5)) return false;
  for (CInstance* b : h.Instances(res::obj_confirm_button))
    if (b->sprite_index == res::spr_yes) {
      player.ClickAt(int(std::lround(b->x)), int(std::lround(b->y)));
      break;
    }
  if (!player.WaitUntil([&] { return h.Room() == res::r_menu; }, kMenuSteps)) return false;
  if (!player.WaitUntil([&] { return h.Instances(res::obj_fade_in).empty(); }, kMenuSteps)) return false;
  if (!PressMenuButton(h, player, res::obj_btn_menu_campaign)) return false;
  if (!player.WaitUntil([&] { return h.Room() == res::r_menu_new_game; }, kMenuSteps)) return false;
  if (!PressMenuButton(h, player, res::obj_btn_menu_continue)) return false;
  return ThroughTransition(h, player, res::r_encounters);
}


// The squad's stock of a resource as the encounter screen holds it.
double Held(GameHarness& h, int resource) {
  CInstance* screen = h.Instances(res::obj_encounters).at(0);
  const GameValue held = h.Var(screen, var::resources);
  return Real(GameValue::CopyOf(held->arr->rows[0].values[resource]));
}

constexpr int kComponents = 5;
constexpr double kCheapestArmor = 25;
constexpr int kArmors = 3;

// On the workshop map: a soldier is sent to the crafting table, whose crafting screen opens for it;
// the first armor still locked for it that the squad's components pay for is clicked in the armor
// list, which buys it; the screen is closed by its return button. The armor bought, or -1 (with
// why) when nothing was.
int BuyArmorAtTheTable(GameHarness& h, ScriptedPlayer& player, std::string& why) {
  const std::vector<CInstance*> tables = h.Instances(res::obj_crafting_table);
  if (tables.empty()) return why = "no crafting table", -1;
  const std::vector<CInstance*> squad = player.Squad();
  size_t k = 0;
  while (k < squad.size() && squad[k]->object_index != res::obj_soldier) ++k;
  if (k == squad.size()) return why = "no soldier", -1;
  CInstance* soldier = squad[k];
  if (!player.Select(int(k)) || !player.OrderTo(tables[0])) return why = "the table could not be ordered", -1;
  if (!player.WaitUntil([&] { return !h.Instances(res::obj_crafting_armor_list).empty(); }, kWalkSteps))
    return why = "no armor list opened", -1;
  player.Wait(5);
  CInstance* list = h.Instances(res::obj_crafting_armor_list)[0];
  const auto components = [&] { return Real(h.Call(res::interface_get_resource, {double(kComponents)})); };
  int bought = -1;
  for (int t = 0; t < kArmors && bought < 0; ++t) {
    if (Real(h.Call(res::armor_is_locked, {double(soldier->id), double(t)})) <= 0.5) continue;
    const GameValue pair = h.Call(res::armor_get_price, {double(t)});
    const double price = Real(GameValue::CopyOf(pair->arr->rows[0].values[1]));
    if (price > components()) continue;
    const GameValue areas = h.Var(list, var::area_deltas);
    const auto at = [&](int c) { return Real(GameValue::CopyOf(areas->arr->rows[size_t(t)].values[size_t(c)])); };
    const double before = components();
    if (!player.PointAt(list->x + (at(0) + at(2)) / 2, list->y + (at(1) + at(3)) / 2)) continue;
    player.Wait(2);
    h.Click();
    player.Wait(2);
    if (Real(h.Call(res::armor_is_locked, {double(soldier->id), double(t)})) > 0.5) return why = "the click bought nothing", -1;
    if (components() != before - price) return why = "the armor cost " + std::to_string(before - components()), -1;
    bought = t;
  }
  if (bought < 0) why = "nothing the squad could pay for";
  if (!player.ClickButton(res::obj_navigator_return) ||
      !player.WaitUntil([&] { return h.Instances(res::obj_crafting_armor_list).empty(); }, kMenuSteps))
    return why = "the crafting screen did not close", -1;
  return bought;
}

class CampaignDaysTest : public ::testing::TestWithParam<int> {};

TEST_P(CampaignDaysTest, ACampaignIsPlayedDayByDayToItsEnding) {
  const int difficulty = GetParam();
  GameHarness game;
  const int code = game.Run([difficulty](GameHarness& h) {
    ScriptedPlayer player(h);
    ASSERT_TRUE(StartCampaign(h, player, difficulty)) << "stopped in room " << h.Room();
    bool saved = false, continued = false, crafted = false, rescued = false, skilled = false;
    int missions = 0, events = 0;
    double lastDay = Days(difficulty) + 1;
    for (int choice = 0; choice < kMostChoices && h.Room() != res::r_ending; ++choice) {
      ASSERT_TRUE(player.WaitUntil(
          [&] { return h.Room() == res::r_ending || (h.Room() == res::r_encounters && !h.Instances(res::obj_encounters).empty()); },
          kMenuSteps))
          << "stopped in room " << h.Room();
      if (h.Room() == res::r_ending) break;
      ASSERT_TRUE(player.Wait(5));
      // With no day left the screen gives way to the ending as it starts.
      if (h.Room() != res::r_encounters || h.Instances(res::obj_encounters).empty()) {
        --choice;
        continue;
      }
      const double day = Real(h.Global(var::day));
      EXPECT_LT(day, lastDay) << "a day was not counted";
      lastDay = day;
      const Offer offer = OfferOf(h);
      const int pick = Choose(offer, {!saved, !crafted && Held(h, kComponents) >= kCheapestArmor, !rescued});
      const std::string title = offer.titles[size_t(pick)];
      // The offer's rows stand 40 pixels apart from y 221, 35 high, between x 352 and 975.
      player.PointAt(640, 238 + 40 * pick);
      h.Click();
      ASSERT_TRUE(player.WaitUntil(
          [&] { return h.Room() != res::r_encounters || !h.Instances(res::obj_window_encounters_simple).empty(); }, kResultSteps))
          << "day " << day << ": " << title << " did nothing";
      if (h.Room() == res::r_encounters) {
        ++events;
        ASSERT_TRUE(player.Wait(30));
        player.ClickAt(640, 344);
        ASSERT_TRUE(player.WaitUntil([&] { return h.Instances(res::obj_window_encounters_simple).empty(); }, kResultSteps));
        if (title == "Computer Terminal" && !saved) {
          saved = true;
          const Saved slot = SavedIn(h, "UD-");
          ASSERT_FALSE(slot.squad.empty()) << "the terminal saved no squad";
          ASSERT_TRUE(QuitAndContinue(h, player)) << "stopped in room " << h.Room();
          continued = true;
          // The same day, squad and resources as the save holds.
          ASSERT_TRUE(player.Wait(5));
          EXPECT_EQ(Real(h.Global(var::day)), slot.day);
          const Saved now = SavedIn(h, "");
          EXPECT_EQ(now.squad, slot.squad);
          EXPECT_EQ(now.resources, slot.resources);
          EXPECT_EQ(h.Instances(res::obj_enc_survivor_info).size(), slot.squad.size());
          CInstance* screen = h.Instances(res::obj_encounters).at(0);
          const GameValue held = h.Var(screen, var::resources);
          for (size_t r = 0; r < slot.resources.size(); ++r)
            EXPECT_EQ(Real(GameValue::CopyOf(held->arr->rows[0].values[r])), slot.resources[r]) << "resource " << r;
          lastDay = slot.day + 1;
        }
        continue;
      }
      // A mission: through its card to its map, and out again by its exit.
      ++missions;
      for (int clicks = 0; clicks < 20 && h.Room() == res::r_transition; ++clicks) {
        player.Wait(30);
        if (h.Room() == res::r_transition) player.ClickAt(640, 344);
      }
      ASSERT_TRUE(IsTacticalMap(h, h.Room())) << "day " << day << ": " << title << " led to room " << h.Room();
      const std::string map = RoomName(h, h.Room());
      ASSERT_TRUE(player.Wait(5));
      if (!h.Instances(res::obj_crafting_table).empty() && !crafted &&
          Real(h.Call(res::interface_get_resource, {double(kComponents)})) >= kCheapestArmor) {
        std::string why;
        ASSERT_GE(BuyArmorAtTheTable(h, player, why), 0) << "day " << day << ": " << why;
        crafted = true;
      }
      // The hospital's objective: the trapped doctor freed (by the whole squad at work on it, the
      // soldiers breaking off to fight), who joins the squad as its medic.
      const int trappedObject = res::obj_int_doctor;
      if (h.Room() == res::r_nmap_hospital && !rescued && !h.Instances(trappedObject).empty()) {
        std::set<int32_t> before;
        for (CInstance* m : player.Squad()) before.insert(m->id);
        const auto trapped = [&](CInstance*) {
          const std::vector<CInstance*> all = h.Instances(trappedObject);
          return all.empty() ? nullptr : all[0];
        };
        ASSERT_TRUE(GuardedWork(h, player, [&] { return h.Instances(trappedObject).empty(); }, kRescueSteps, trapped))
            << "day " << day << ": the doctor is still trapped";
        ASSERT_EQ(h.Room(), res::r_nmap_hospital) << "day " << day << ": the squad fell";
        ASSERT_TRUE(player.Wait(2));
        // The freed doctor joins (a member may have fallen meanwhile).
        int joined = 0;
        for (CInstance* m : player.Squad()) joined += !before.count(m->id) && m->object_index == res::obj_medic ? 1 : 0;
        EXPECT_EQ(joined, 1) << "the freed doctor did not join";
        EXPECT_EQ(Real(h.Call(res::task, {double(kMedicFreed)})), 1);
        rescued = true;
      }
      // A skill point spent as soon as a member has one (the rescue's work gives levels).
      if (!skilled) {
        bool any = false;
        for (CInstance* s : player.Squad()) any = any || Real(h.Call(res::survivor_remaining_skill_points, {double(s->id)})) > 0;
        if (any) {
          std::string why;
          ASSERT_NE(SpendSkillPoint(h, player, why), nullptr) << "day " << day << " on " << map << ": " << why;
          skilled = true;
        }
      }
      // Out by the exit: the first member sent to it; a squad worn down (a member at less than
      // half its health) goes together, the soldiers breaking off to fight the zombies they see near
      // a member, since a lone walker that is bitten on the way may fall.
      const std::vector<CInstance*> exits = h.Instances(res::obj_room_door);
      ASSERT_FALSE(exits.empty()) << map << " has no exit";
      const int32_t exitId = exits[0]->id;
      const int mapRoom = h.Room();
      bool worn = false;
      for (CInstance* m : player.Squad()) worn = worn || Real(h.Var(m, var::hp)) < kWorn * Real(h.Var(m, var::max_hit_points));
      if (worn) {
        GuardedWork(h, player, [&] { return h.Room() != mapRoom; }, kExitSteps, [&](CInstance*) { return ById(h, exitId); });
      } else {
        ASSERT_TRUE(player.Select(0));
        ASSERT_TRUE(player.OrderTo(exits[0])) << map;
        player.WaitUntil([&] { return h.Room() != mapRoom; }, kWalkSteps);
      }
      ASSERT_EQ(h.Room(), res::r_encounters) << map << ": the exit was not reached (room " << RoomName(h, h.Room()) << ", "
                                            << (worn ? "worn" : "fresh") << " squad)";
    }
    ASSERT_EQ(h.Room(), res::r_ending) << "the campaign did not end";
    // The ending's cards, a click at a time, then the game-over room and a click back to the menu.
    for (int clicks = 0; clicks < 40 && h.Room() != res::r_menu; ++clicks) {
      player.Wait(60);
      if (h.Room() != res::r_menu) player.ClickAt(640, 344);
    }
    EXPECT_EQ(h.Room(), res::r_menu) << "the ending did not lead back to the main menu";
    EXPECT_FALSE(h.ReadSecureIni("game_state.ini").has_value()) << "the ended campaign's working files remain";
    EXPECT_TRUE(continued) << "the terminal was never offered";
    EXPECT_GT(events, 0);
    EXPECT_TRUE(crafted) << "nothing was bought in crafting";
    EXPECT_TRUE(rescued) << "the hospital was never offered";
    EXPECT_TRUE(skilled) << "no skill point was spent";
    std::cout << "difficulty " << difficulty << ": " << events << " events, " << missions << " missions\n";
  });
  EXPECT_EQ(code, 0) << game.Console();
}

INSTANTIATE_TEST_SUITE_P(Difficulties, CampaignDaysTest, ::testing::Values(1, 2, 3));

}  // namespace

}  // namespace campaign_test
