// Achievements and statistics end to end in one datapack game and a second run of it: nothing
// changes before the statistics arrive, every kind of statistic is set and read, the store is
// deferred to the next step (one store for any number of changes, retried while the client
// refuses it), a notice for another application changes nothing, and everything stored is there
// again in the second run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/online/steam/steam_userstats.h"
#include "tests/online/store_fixture.h"

namespace store_stats_game_test {

using namespace store_fixture;

class StoreStatsGameTest : public StoreGameTest {};

TEST_F(StoreStatsGameTest, ChangesAreStoredOnceAStepRetriedWhileRefusedAndKeptForTheNextRun) {
  std::vector<double> beforeReady;
  std::vector<double> firstStep;
  std::vector<double> later;
  int step = 0;
  size_t storesAfterFirstStep = 0;
  Script().create = [&](CInstance*) {
    beforeReady = {Num("steam_stats_ready"), Num("steam_set_achievement", {"ACH_WIN"}),
                   Num("steam_get_stat_int", {"kills"})};
  };
  Script().step = [&](CInstance*) {
    ++step;
    if (step == 1) {
      firstStep = {Num("steam_stats_ready"),
                   Num("steam_set_achievement", {"ACH_WIN"}),
                   Num("steam_set_achievement", {"ACH_LOSE"}),
                   Num("steam_set_stat_int", {"kills", 7}),
                   Num("steam_set_stat_float", {"accuracy", 2.5}),
                   Num("steam_set_stat_avg_rate", {"rate", 10, 5}),
                   Num("steam_set_stat_avg_rate", {"rate", 2, 1}),
                   Num("steam_get_stat_int", {"unknown"}),
                   Num("steam_get_stat_int", {"kills"}),
                   Num("steam_get_stat_float", {"accuracy"}),
                   Num("steam_get_stat_avg_rate", {"rate"}),
                   Num("steam_set_stat_float", {"kills", 1.5}),   // another kind: refused
                   Num("steam_set_stat_avg_rate", {"rate", 1, 0}),  // no time: refused
                   Num("steam_set_achievement", {""}),
                   Num("steam_get_achievement", {"ACH_WIN"}),
                   Num("steam_get_achievement", {"ACH_NEVER"})};
      storesAfterFirstStep = Count("StoreStats called\n");
    } else if (step == 8) {
      later = {Num("steam_clear_achievement", {"ACH_LOSE"}), Num("steam_clear_achievement", {"ACH_NEVER"}),
               Num("steam_set_stat_int", {"kills", -2147483647 - 1})};
    }
  };
  StoreStandIn_RefuseStores(2);
  ASSERT_TRUE(Start(480, true)) << Console();
  // A notice for another application: were it taken, its failure would be reported.
  StoreStandIn_QueueStatsReceived(999, 2);
  Frames(1);
  EXPECT_EQ(beforeReady, (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(firstStep, (std::vector<double>{1, 1, 1, 1, 1, 1, 1, 0, 7, 2.5, 2, 0, 0, 0, 1, 0}));
  EXPECT_EQ(storesAfterFirstStep, 0u) << "the store waits for the next step";
  EXPECT_FALSE(Printed("RequestStats - failed")) << "a notice for another game is ignored";
  EXPECT_TRUE(Steam_StorePending());

  // Two refusals, then the store goes through: three calls for all the changes of the step.
  Frames(3);
  EXPECT_EQ(Count("StoreStats called\n"), 3u) << Console();
  EXPECT_FALSE(Steam_StorePending());
  Frames(1);
  EXPECT_EQ(Count("StoreStats - success\n"), 1u);
  EXPECT_EQ(Count("achievement store SUCCESS\n"), 1u);
  Frames(2);
  EXPECT_EQ(Count("StoreStats called\n"), 3u) << "nothing changed, nothing stored";

  Frames(3);  // step 8 clears and sets
  EXPECT_EQ(later, (std::vector<double>{1, 0, 1}));
  Frames(1);
  EXPECT_EQ(Count("StoreStats called\n"), 4u);
  const std::string stored = SaveFile("store/stats.txt");
  EXPECT_NE(stored.find("a\tACH_WIN\t1\t"), std::string::npos) << stored;
  EXPECT_NE(stored.find("a\tACH_LOSE\t0\t0\n"), std::string::npos) << stored;
  EXPECT_NE(stored.find("i\tkills\t-2147483648\n"), std::string::npos) << stored;
  EXPECT_NE(stored.find("f\taccuracy\t2.5\n"), std::string::npos) << stored;

  // The second run finds what was stored.
  std::vector<double> secondRun;
  Script() = StoreScript{};
  Script().step = [&](CInstance*) {
    if (!secondRun.empty()) return;
    secondRun = {Num("steam_get_achievement", {"ACH_WIN"}), Num("steam_get_achievement", {"ACH_LOSE"}),
                 Num("steam_get_stat_int", {"kills"}), Num("steam_get_stat_float", {"accuracy"}),
                 Num("steam_get_stat_avg_rate", {"rate"})};
    EXPECT_TRUE(IsUndefined("steam_reset_all_stats_achievements"));
  };
  ASSERT_TRUE(Restart(480, true)) << Console();
  Frames(1);
  EXPECT_EQ(secondRun, (std::vector<double>{1, 0, -2147483648.0, 2.5, 2}));
  // The reset counts as a change and is stored at the next step.
  Frames(1);
  EXPECT_EQ(Count("StoreStats called\n"), 5u);
  EXPECT_EQ(SaveFile("store/stats.txt"), "store-stats\t1\n");
}

TEST_F(StoreStatsGameTest, ChangesWaitForTheStatisticsAndFloatsAreSinglePrecision) {
  // Before the first step the statistics have not arrived: changes are refused and lost.
  ASSERT_TRUE(Start(480, true)) << Console();
  EXPECT_EQ(Num("steam_stats_ready"), 0);
  EXPECT_EQ(Num("steam_set_stat_int", {"kills", 3}), 0);
  EXPECT_FALSE(Steam_StorePending());
  Frames(1);
  EXPECT_EQ(Num("steam_get_stat_int", {"kills"}), 0) << "the refused change was not queued";
  struct Case {
    double value;
    double stored;  // -1: refused
  };
  const Case cases[] = {{0.1, double(0.1f)}, {-3.4e38, double(-3.4e38f)}, {1e39, -1}, {-1e300, -1},
                        {std::nan(""), 0}, {2147483647.0, double(2147483647.0f)}};  // NaN reads as 0
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const double ok = Num("steam_set_stat_float", {"f", c.value});
    if (c.stored == -1) {
      EXPECT_EQ(ok, 0);
    } else {
      EXPECT_EQ(ok, 1);
      EXPECT_EQ(Num("steam_get_stat_float", {"f"}), c.stored);
    }
  }
  EXPECT_EQ(Num("steam_set_stat_int", {"i", std::nan("")}), 1) << "NaN reads as 0";
  EXPECT_EQ(Num("steam_get_stat_int", {"i"}), 0);
  EXPECT_EQ(Num("steam_set_stat_int", {"i", 1e12}), 1);
  const double wrapped = Num("steam_get_stat_int", {"i"});
  EXPECT_GE(wrapped, -2147483648.0);
  EXPECT_LE(wrapped, 2147483647.0);
}

}  // namespace store_stats_game_test
