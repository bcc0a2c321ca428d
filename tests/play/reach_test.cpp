// Reach, played: on every tactical map, from every start group of the squad, each interactive
// object the room places is pointed at and clicked by the player, and a survivor walks there and
// works it (its work runs). The objects are read from the room's own instance list, so a map or an
// object added to the manifest is covered without a change here; the few that are out of reach on
// purpose are listed with the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/play/play_support.h"

namespace reach_test {

namespace {

using namespace play;

constexpr int kRooms = 37;
// Steps for a batch of walks across a map and the work at the end: less than the 45 seconds from
// the first press to the first wave, so that no fight takes a survivor off its errand.
constexpr int kWalkLimit = 1200;
constexpr double kStock = 999;
constexpr int kFightLimit = 900;  // steps for the squad to beat one armed stranger
constexpr int kResources = 6;

// Out of reach on purpose, with the reason.
struct Unreachable {
  int room;
  int32_t id;
  const char* why;
};
constexpr const char* kDarkWard =
    "placed disabled in the dark ward; the ward's light switch (the special action of door 101354) enables them "
    "(played in the dark-ward test)";
const std::vector<Unreachable> kOutOfReach = {
    {res::r_nmap_hospital, 101282, kDarkWard},
    {res::r_nmap_hospital, 101283, kDarkWard},
    {res::r_nmap_hospital, 101284, kDarkWard},
    {res::r_nmap_hospital, 101357, kDarkWard},
};

// Faults this suite has found and that are not mended yet: each is left out of the walk (and
// printed) until its map or object is put right, then taken off this list.
const std::vector<Unreachable> kOpenFaults = {
};

const char* ListedWhy(const std::vector<Unreachable>& list, int room, int32_t id) {
  for (const Unreachable& u : list)
    if (u.room == room && u.id == id) return u.why;
  return nullptr;
}
const char* OutOfReachWhy(int room, int32_t id) {
  if (const char* why = ListedWhy(kOutOfReach, room, id)) return why;
  return ListedWhy(kOpenFaults, room, id);
}

// The neutral room a map is left for, so that it starts again from the squad's start.
constexpr int kBetween = res::r_campaign;

// Enters the map with the squad at start group `group`: the map's entry as the campaign's map or
// the survival picker leaves it, the squad's stock filled so that no cost stops a survivor.
bool Enter(GameHarness& h, int room, double group) {
  if (h.Room() == room && !h.GotoRoom(kBetween)) return false;
  h.SetGlobal(var::spawn_position, group);
  if (!h.GotoRoom(room)) return false;
  if (!h.Step(2)) return false;
  for (int r = 0; r < kResources; ++r) h.Call(res::interface_set_resource, {double(r), kStock});
  return true;
}

// The start groups the room's squad start points name.
std::set<double> StartGroups(GameHarness& h) {
  std::set<double> groups;
  for (CInstance* s : h.Instances(res::obj_soldier_spawn)) groups.insert(Real(h.Var(s, var::type_index)));
  return groups;
}

// Objects whose work leaves the map or opens an overlay are worked alone.
bool WorkedAlone(int32_t object) { return Descends(object, res::obj_base_action) || object == res::obj_crafting_table; }

class ReachTest : public ::testing::TestWithParam<int> {};

TEST_P(ReachTest, EveryInteractiveObjectIsWorkedFromEveryStart) {
  const int room = GetParam();
  GameHarness game;
  SeedSurvivalSquad(game);
  const int code = game.Run([room](GameHarness& h) {
    if (!IsTacticalMap(h, room)) GTEST_SKIP() << "not a tactical map";
    if (room == res::r_map_tutorial) GTEST_SKIP() << "the tutorial's squad takes no orders until its story enables it";
    WorkLog log;
    ASSERT_TRUE(log.Complete());
    ASSERT_TRUE(BootToMenu(h));
    // A player who has read the hints: none opens over the map.
    game_test::MarkHintsSeen(h);
    // A campaign's squad of every class: some objects are for one class only.
    if (!IsSurvivalMap(room)) {
      ASSERT_TRUE(SeedCampaignSquad(h));
    }
    ScriptedPlayer player(h);
    const std::string name = RoomName(h, room);
    const std::vector<Placed> interactives = InteractivesIn(h, room);
    ASSERT_TRUE(Enter(h, room, 0)) << name;
    const std::set<double> groups = StartGroups(h);
    std::vector<std::string> faults;
    for (const double group : groups) {
      std::vector<Placed> pending;
      ASSERT_TRUE(Enter(h, room, group));
      // Armed strangers who guard the map are fought first, as a player would.
      const bool guarded = !Hostiles(h).empty();
      const auto enter = [&] { return Enter(h, room, group) && (!guarded || FightHostiles(h, player, kFightLimit)); };
      if (guarded) {
        ASSERT_TRUE(FightHostiles(h, player, kFightLimit)) << name << " group " << group << ": the squad did not beat the strangers";
      }
      for (const Placed& p : interactives) {
        if (const char* why = OutOfReachWhy(room, p.id)) {
          if (group == *groups.begin()) std::cout << "[ left out ] " << name << " " << p.id << ": " << why << "\n";
          continue;
        }
        if (!ById(h, p.id)) continue;  // gone when the map starts (its state file took it)
        pending.push_back(p);
      }
      // Those worked alone last, each from a fresh start.
      std::stable_partition(pending.begin(), pending.end(), [](const Placed& p) { return !WorkedAlone(p.object); });
      // Objects a batch left unworked (the squad walking at once may stand in each other's way,
      // or the member sent may not be the class the object wants) are tried again, each alone,
      // before they count as out of reach.
      std::vector<Placed> retry;
      bool first = true;
      for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) pending.swap(retry);
        while (!pending.empty()) {
          if (!first) {
            ASSERT_TRUE(enter());
          }
          first = false;
          const std::vector<CInstance*> squad = player.Squad();
          ASSERT_FALSE(squad.empty()) << name << " group " << group;
          const size_t most = pass == 0 ? std::min<size_t>(squad.size(), 9) : 1;
          std::vector<Placed> batch;
          while (!pending.empty() && batch.size() < most) {
            if (WorkedAlone(pending.front().object) && !batch.empty()) break;
            batch.push_back(pending.front());
            pending.erase(pending.begin());
            if (WorkedAlone(batch.back().object)) break;
          }
          log.Clear();
          std::vector<Placed> ordered;
          std::vector<size_t> by;  // the member each was ordered to
          for (size_t k = 0; k < batch.size(); ++k) {
            const Placed& p = batch[k];
            std::ostringstream what;
            what << name << " group " << group << ": " << ObjectName(h, p.object) << " " << p.id << " at (" << p.x << ", " << p.y
                 << ")";
            CInstance* target = ById(h, p.id);
            if (!target) {
              faults.push_back(what.str() + ": gone before it was ordered");
              continue;
            }
            // In a batch member k goes to object k; alone, the members are asked in turn until one
            // takes the order (some objects are for one class only, and the others are told so).
            const size_t from = pass == 0 ? k : 0, to = pass == 0 ? k + 1 : squad.size();
            std::string refused;
            bool taken = false;
            for (size_t m = from; m < to && !taken; ++m) {
              if (!player.Select(int(m))) {
                refused = ": squad member " + std::to_string(m) + " could not be selected";
                continue;
              }
              if (!player.OrderTo(target)) {
                refused = ": no point on screen shows it to the cursor";
                break;
              }
              if (pass == 0) {
                taken = true;
              } else {
                // Taken, and under way: a member boxed in by the others standing round it (the
                // plan then says the way is blocked) leaves the errand to the next one.
                CInstance* member = player.Squad()[m];
                taken = Real(h.Var(member, var::interaction_target)) == p.id;
                if (!taken) refused = ": no squad member takes the order";
                taken = taken && player.WaitUntil(
                                     [&] {
                                       return log.Count(p.id) > 0 || Real(h.Var(member, var::can_move)) > 0.5 ||
                                              Real(h.Var(member, var::interaction_progress)) > 0;
                                     },
                                     3);
                if (!taken && refused.empty()) refused = ": no squad member sets off";
              }
              if (taken) by.push_back(m);
            }
            if (!taken) {
              faults.push_back(what.str() + refused);
              continue;
            }
            ordered.push_back(p);
          }
          // The work ran; the crafting table's work is the crafting overlay it opens.
          const auto worked = [&](const Placed& p) {
            if (log.Count(p.id) > 0) return true;
            return p.object == res::obj_crafting_table && Real(h.Call(res::upgrade_is_active)) > 0.5;
          };
          const auto allWorked = [&] {
            if (h.Room() != room) return true;
            for (const Placed& p : ordered)
              if (!worked(p)) return false;
            return true;
          };
          player.WaitUntil(allWorked, kWalkLimit);
          for (size_t k = 0; k < ordered.size(); ++k) {
            const Placed& p = ordered[k];
            if (worked(p)) continue;
            if (pass == 0 && batch.size() > 1) {
              retry.push_back(p);
              continue;
            }
            std::ostringstream what;
            what << name << " group " << group << ": " << ObjectName(h, p.object) << " " << p.id << " at (" << p.x << ", " << p.y
                 << "): not worked";
            // Where the walk ended, to tell a blocked route from a refused work.
            const std::vector<CInstance*> now = player.Squad();
            if (CInstance* o = ById(h, p.id); o && by[k] < now.size()) {
              CInstance* m = now[by[k]];
              what << " (member at " << m->x << ", " << m->y << ", working " << Real(h.Var(m, var::interaction_target))
                   << "; the object's uses left " << Real(h.Var(o, var::interactions_remaining)) << ")";
            }
            faults.push_back(what.str());
          }
        }
      }
    }
    std::string all;
    for (const std::string& f : faults) all += f + "\n";
    EXPECT_TRUE(faults.empty()) << all;
  });
  EXPECT_EQ(code, 0) << game.Console();
}

INSTANTIATE_TEST_SUITE_P(Maps, ReachTest, ::testing::Range(0, kRooms));

}  // namespace

}  // namespace reach_test
