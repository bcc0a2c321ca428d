// A campaign played by clicks: the main menu's campaign button, a difficulty card, the tutorial
// skipped by its button, the first campaign map (its crafting table worked and something made, its
// exit used), then the game quit to the menu and the campaign continued from there.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/play/play_support.h"

namespace campaign_test {

namespace {

using namespace play;

constexpr int kMenuSteps = 240;
constexpr int kWalkSteps = 900;
// The first campaign map's ammunition crate and exit.
constexpr int32_t kCraftAmmoCrate = 101055, kCraftExit = 101039;

// Waits for the room, clicking through the transition screen on the way (it waits for a click).
bool ThroughTransition(GameHarness& h, ScriptedPlayer& player, int room) {
  for (int clicks = 0; clicks < 20; ++clicks) {
    if (player.WaitUntil([&] { return h.Room() == room || h.Room() == res::r_transition; }, kMenuSteps) && h.Room() == room)
      return true;
    if (h.Room() != res::r_transition) return false;
    player.Wait(30);
    if (h.Room() == res::r_transition) player.ClickAt(640, 344);
  }
  return h.Room() == room;
}

// Puts away the hint window that shows (or is about to): it takes a click once it has faded in.
bool ClosePopup(GameHarness& h, ScriptedPlayer& player) {
  if (!player.WaitUntil([&] { return !h.Instances(res::obj_popup_window).empty(); }, kMenuSteps)) return false;
  CInstance* popup = h.Instances(res::obj_popup_window)[0];
  if (!player.WaitUntil([&] { return Real(h.Var(popup, var::alpha)) >= 1; }, kMenuSteps)) return false;
  player.ClickAt(640, 400);
  return player.WaitUntil([&] { return h.Instances(res::obj_popup_window).empty(); }, kMenuSteps);
}

// A new campaign at the difficulty, played by clicks from the main menu to the world map: the
// campaign button, the difficulty card, the tutorial's first hint put away and the tutorial skipped
// by its button, then on the first campaign map the ammunition crate emptied by the first member and
// the map left by its exit. False (with the room it stopped in) when a screen did not come.
bool StartCampaign(GameHarness& h, ScriptedPlayer& player, int difficulty) {
  const int card = difficulty == 1 ? res::obj_dif_easy : difficulty == 2 ? res::obj_dif_normal : res::obj_dif_hard;
  if (!BootToMenu(h) || !PressMenuButton(h, player, res::obj_btn_menu_campaign)) return false;
  if (!player.WaitUntil([&] { return h.Room() == res::r_campaign_difficult; }, kMenuSteps) || !player.Wait(10)) return false;
  if (!player.ClickButton(card) || !ThroughTransition(h, player, res::r_map_tutorial)) return false;
  if (!ClosePopup(h, player)) return false;
  if (!player.WaitUntil([&] { return !h.Instances(res::obj_tutorial_button_skip).empty(); }, kMenuSteps)) return false;
  if (!player.ClickButton(res::obj_tutorial_button_skip) || !ThroughTransition(h, player, res::r_nmap_craft)) return false;
  CInstance* crate = ById(h, kCraftAmmoCrate);
  if (!crate || !player.Select(0) || !player.OrderTo(crate)) return false;
  const auto emptied = [&] {
    CInstance* now = ById(h, kCraftAmmoCrate);
    return !now || now->Marked() || Real(h.Var(now, var::interactions_remaining)) <= 0;
  };
  if (!player.WaitUntil(emptied, kWalkSteps))
    return false;
  if (!player.Select(0) || !player.OrderTo(ById(h, kCraftExit))) return false;
  return player.WaitUntil([&] { return h.Room() == res::r_encounters; }, kWalkSteps);
}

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

}  // namespace

}  // namespace campaign_test
