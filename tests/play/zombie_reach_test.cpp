// Reach for the zombies: on every tactical map, a zombie of the plainest kind put at each of the
// map's entry points (as the wave controller releases them) plans its own way toward the squad at
// its start, under the zombies' route rules (through windows, never through a closed door), and
// sets off along it (or beats on the window in its way): no zombie stands idle at its entry point.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/play/play_support.h"

namespace zombie_reach_test {

namespace {

using namespace play;

constexpr int kRooms = 37;
constexpr int kPlanLimit = 300;
constexpr double kNoone = -4;  // ten seconds: a zombie that finds no route tries again within a second

// Entry points out of reach on purpose, with the reason.
struct Unreachable {
  int room;
  int x, y;
  const char* why;
};
const std::vector<Unreachable> kOutOfReach = {};

class ZombieReachTest : public ::testing::TestWithParam<int> {};

TEST_P(ZombieReachTest, AZombieFromEveryEntryPointReachesTheSquad) {
  const int room = GetParam();
  GameHarness game;
  SeedSurvivalSquad(game);
  const int code = game.Run([room](GameHarness& h) {
    if (!IsTacticalMap(h, room)) GTEST_SKIP() << "not a tactical map";
    ASSERT_TRUE(BootToMenu(h));
    game_test::MarkHintsSeen(h);
    h.SetGlobal(var::spawn_position, 0);
    ASSERT_TRUE(h.GotoRoom(room));
    ASSERT_TRUE(h.Step(2));
    const std::string name = RoomName(h, room);
    ASSERT_FALSE(h.Instances(res::abs_survivor).empty()) << name;
    struct Walker {
      CInstance* zombie;
      int32_t id;
      int x, y;
      bool reached = false;
    };
    std::vector<CInstance*> entries;
    for (CInstance* entry : h.Instances(res::obj_zombie_spawn)) {
      bool listed = false;
      for (const Unreachable& u : kOutOfReach) listed |= u.room == room && u.x == int(entry->x) && u.y == int(entry->y);
      if (!listed) entries.push_back(entry);
    }
    if (entries.empty()) GTEST_SKIP() << name << " has no zombie entry points";
    // One entry point at a time, so that zombies put at neighbouring points do not stand in each
    // other's way (each holds its cell); each zombie goes before the next comes.
    std::ostringstream faults;
    for (size_t round = 0; round < entries.size(); ++round) {
      std::vector<Walker> walkers;
      for (size_t i = round; i == round; ++i) {
        CInstance* z = h.Create(res::obj_zombie, entries[i]->x, entries[i]->y);
        ASSERT_NE(z, nullptr);
        walkers.push_back({z, z->id, int(entries[i]->x), int(entries[i]->y)});
      }
      // A plan: walking (the planner found a route), or gone a cell from the entry.
      const auto check = [&] {
        bool all = true;
        for (Walker& w : walkers) {
          if (w.reached) continue;
          CInstance* z = ById(h, w.id);
          if (!z) {
            w.reached = true;  // brought down on its way (the test map's killer zones)
            continue;
          }
          // Its target is the squad or what stands between: a zombie beside a window beats on it
          // (its interaction target) to break in.
          w.reached = Real(h.Var(z, var::can_move)) > 0 || std::hypot(z->x - w.x, z->y - w.y) >= 44 ||
                      Real(h.Var(z, var::interaction_target)) != kNoone;
          all &= w.reached;
        }
        return all;
      };
      h.RunUntil(check, kPlanLimit);
      for (const Walker& w : walkers)
        if (!w.reached) {
          CInstance* z = ById(h, w.id);
          faults << name << ": the zombie from (" << w.x << ", " << w.y << ") plans no way to the squad (at " << (z ? z->x : 0)
                 << ", " << (z ? z->y : 0) << ")\n";
        }
      for (const Walker& w : walkers)
        if (CInstance* z = ById(h, w.id)) game_test::Builtin(h, "instance_destroy", {}, z);
      h.Step();
    }
    EXPECT_TRUE(faults.str().empty()) << faults.str();
  });
  EXPECT_EQ(code, 0) << game.Console();
}

INSTANTIATE_TEST_SUITE_P(Maps, ZombieReachTest, ::testing::Range(0, kRooms));

}  // namespace

}  // namespace zombie_reach_test
