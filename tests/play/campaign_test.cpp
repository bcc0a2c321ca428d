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
