// The survival maps played: the player's first order starts the wave timer, the first wave comes
// in at the entry points and reaches the squad within a bounded number of steps, and the squad
// kills it; a mission is lost (a lone medic left to the waves). The win is the tutorial street's
// (tutorial_test.cpp).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/play/play_support.h"

namespace waves_test {

namespace {

using namespace play;

// The first wave is planned 45 seconds after the first press (at 30 steps a second).
constexpr int kFirstWaveSteps = 45 * 30;
constexpr int kReachLimit = 1500;  // steps for the first zombie to come within a bite of the squad
constexpr double kBite = 88;

bool EnterMap(GameHarness& h, int room) {
  if (!BootToMenu(h)) return false;
  game_test::MarkHintsSeen(h);
  h.SetGlobal(var::spawn_position, 0);
  return h.GotoRoom(room) && h.Step(2);
}

// The first wave's zombies, and the steps the squad has to kill them: less than the 40 seconds
// before the second wave.
constexpr size_t kFirstWave = 4;
constexpr int kEscape = 27;
constexpr int kKillLimit = 1200, kLongKillLimit = 3000;
constexpr int32_t kSurvivorAmmoCrate = 100181;

// Waits as WaitUntil does, and sends away with Escape an encounter window (the merchant's offer
// comes late in each wave) the moment it shows, as a player who only fights would.
bool WaitFighting(GameHarness& h, ScriptedPlayer& player, const std::function<bool()>& condition, int steps) {
  for (int n = 0; n < steps; ++n) {
    if (condition()) return true;
    if (!h.Instances(res::obj_window_encounters).empty()) player.Press(kEscape);
    if (!h.Step()) return false;
  }
  return condition();
}

// The nearest distance between a zombie and a survivor (huge when either side is empty).
double Closest(GameHarness& h) {
  double best = 1e9;
  for (CInstance* z : h.Instances(res::abs_zombie))
    for (CInstance* s : h.Instances(res::abs_survivor)) best = std::min(best, double(std::hypot(z->x - s->x, z->y - s->y)));
  return best;
}

// The largest squad the builder hires (on easy): four soldiers, an engineer and a medic.
void SeedLargestSquad(GameHarness& game) {
  game.SeedSecureIni("survival.ini", {{"[squad]size", 6.0},
                                      {"[squad]unit0", 100.0},
                                      {"[squad]unit1", 100.0},
                                      {"[squad]unit2", 100.0},
                                      {"[squad]unit3", 100.0},
                                      {"[squad]unit4", 300.0},
                                      {"[squad]unit5", 200.0}});
}

class WavesTest : public ::testing::TestWithParam<int> {};

TEST_P(WavesTest, TheFirstWaveReachesTheSquadInBoundedSteps) {
  const int room = GetParam();
  GameHarness game;
  // The survivor map's first wave is fought by the largest squad, on easy.
  const bool big = room == res::r_map_survivor;
  if (big) {
    SeedLargestSquad(game);
  } else {
    SeedSurvivalSquad(game);
  }
  const int code = game.Run([room, big](GameHarness& h) {
    if (big) h.SetGlobal(var::difficulty, 1);
    ASSERT_TRUE(EnterMap(h, room));
    ScriptedPlayer player(h);
    const size_t squad = player.Squad().size();
    ASSERT_EQ(squad, big ? 6u : 4u);
    // The first order: the first soldier steps to the cell beside it, which starts the timer.
    CInstance* first = player.Squad()[0];
    ASSERT_TRUE(player.Select(0));
    ASSERT_TRUE(player.OrderTo(first->x + 44, first->y));
    ASSERT_TRUE(player.WaitUntil([&] { return !h.Instances(res::abs_zombie).empty(); }, kFirstWaveSteps + 60))
        << "no zombie came";
    const int came = h.Steps();
    ASSERT_TRUE(player.WaitUntil([&] { return Closest(h) <= kBite; }, kReachLimit))
        << "the first wave never came within a bite of the squad; closest " << Closest(h);
    EXPECT_LE(h.Steps() - came, kReachLimit);
    EXPECT_EQ(h.Room(), room);
    // The squad kills all of the first wave. On the repair map the squad the builder gives (two
    // soldiers, an engineer, a medic) does it standing together where the wave finds it (hand to
    // hand and with the shotgun, as the members' own targeting picks) before the second wave
    // comes; the medic and the engineer carry no weapon (an unarmed survivor's weapon statistics
    // are all 0, so it never strikes), so the two soldiers do the killing and a member or two may
    // fall. On the survivor map the wave walks farther and beats its way in through the windows,
    // so the second may come first (each comes 40 to 80 seconds after the last), and two soldiers
    // with a magazine each fall to both: the largest squad fights there, at the ammunition crate,
    // the soldiers breaking off to fight what they see near.
    const std::vector<CInstance*> controllers = h.Instances(res::obj_spawn_controller);
    ASSERT_EQ(controllers.size(), 1u);
    std::set<int32_t> firstWave;
    const auto killed = [&] {
      if (h.Room() != room) return true;
      if (!h.Instances(res::obj_window_encounters).empty()) return false;  // the world sleeps behind it
      if (Real(h.Var(controllers[0], var::wave)) <= 1)
        for (CInstance* z : h.Instances(res::abs_zombie))
          if (!z->Marked()) firstWave.insert(z->id);
      if (firstWave.size() < kFirstWave) return false;
      for (int32_t id : firstWave)
        if (CInstance* z = ById(h, id); z && !z->Marked()) return false;
      return true;
    };
    const int limit = room == res::r_map_repair ? kKillLimit : kLongKillLimit;
    ASSERT_TRUE(big ? GuardedWork(h, player, killed, limit, [&](CInstance*) { return ById(h, kSurvivorAmmoCrate); })
                    : WaitFighting(h, player, killed, limit))
        << "the first wave still stands: " << [&] {
             size_t standing = 0;
             for (int32_t id : firstWave) standing += ById(h, id) ? 1 : 0;
             return standing;
           }() << " of its " << firstWave.size() << " zombies";
    ASSERT_EQ(h.Room(), room) << "the squad fell to the first wave";
    if (room == res::r_map_repair) {
      EXPECT_EQ(Real(h.Var(controllers[0], var::wave)), 1) << "the second wave came first";
    }
    EXPECT_FALSE(player.Squad().empty());
  });
  EXPECT_EQ(code, 0) << game.Console();
}

INSTANTIATE_TEST_SUITE_P(SurvivalMaps, WavesTest, ::testing::Values(res::r_map_repair, res::r_map_survivor));

// The loss: a squad of one medic, left where it stands, falls to the waves; the map goes back to
// the main menu.
TEST(MissionEndTest, ALoneMedicFallsToTheWavesAndTheMissionIsLost) {
  GameHarness game;
  game.SeedSecureIni("survival.ini", {{"[squad]size", 1.0}, {"[squad]unit0", 200.0}});
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_repair));
    ScriptedPlayer player(h);
    ASSERT_EQ(player.Squad().size(), 1u);
    ASSERT_TRUE(player.Select(0));
    CInstance* medic = player.Squad()[0];
    ASSERT_TRUE(player.OrderTo(medic->x + 44, medic->y));
    EXPECT_TRUE(player.WaitUntil([&] { return h.Instances(res::abs_survivor).empty(); }, kFirstWaveSteps + 6000));
    // Through the transition screen, a click at a time, back to the main menu.
    ASSERT_TRUE(player.WaitUntil([&] { return h.Room() == res::r_transition || h.Room() == res::r_menu; }, 600));
    for (int clicks = 0; clicks < 20 && h.Room() == res::r_transition; ++clicks) {
      player.ClickAt(640, 344);
      player.Wait(30);
    }
    EXPECT_EQ(h.Room(), res::r_menu);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace waves_test
