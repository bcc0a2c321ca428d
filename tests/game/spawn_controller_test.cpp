// The wave controller: the plans by wave and room against the weights written here from the
// balance of the waves (the random factor and the maps' draws taken from the same seed), the
// queue's order, the timers' ranges and the merchant's, the announcement, the first press and the
// holds, the release at free entry points (the cap, occupied and blocked cells, points left of the
// room and outside the field), the debug line, the lists' lives and a restored wave planned again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "tests/game/effects_test_support.h"
#include "tests/game/game_values.h"
#include "tests/game/zombie_test_support.h"

namespace spawn_controller_test {

namespace {

using namespace zombie_test;
using effects_test::Get;

// The controller's wave timer running out now (its alarm 0 event, without a step).
void Plan(GameHarness& h, CInstance* c) { Builtin(h, "event_perform", {2, 0}, c); }
void Seed(GameHarness& h, double seed) { Builtin(h, "random_set_seed", {seed}); }
double Draw(GameHarness& h, const char* name, std::vector<GameValue> args) { return Real(Builtin(h, name, std::move(args))); }

// The pad of the test map and its buttons go, so that only the controller releases the queue.
void RemovePad(GameHarness& h) {
  Clear(h, res::obj_spawn_buttons_pad);
  Clear(h, res::obj_spawn_button);
}

// A room entered with a controller of its own (made when the room places none) and, for rooms with
// none, one entry point far off.
CInstance* EnterWithController(GameHarness& h, int room) {
  if (!EnterWithoutSquad(h, room)) return nullptr;
  game_test::MarkHintsSeen(h);  // the first zombies' hint window would freeze the map
  RemovePad(h);
  if (h.Instances(res::obj_zombie_spawn).empty()) h.Create(res::obj_zombie_spawn, 1200, 700);
  const std::vector<CInstance*> placed = h.Instances(res::obj_spawn_controller);
  CInstance* c = placed.empty() ? h.Create(res::obj_spawn_controller, 0, 0) : placed[0];
  h.Step();
  return c;
}

// Weights of a plan: common, armored, fat, fast, mutation.
struct Weights {
  double common, armored, fat, fast, mutation;
};

// A plan queues floor(f x weight) of each kind in this order, then the mutations unscaled.
std::vector<double> Expected(const Weights& w, double f) {
  std::vector<double> out;
  const auto add = [&](double object, double n) {
    for (double i = 0; i < n; ++i) out.push_back(object);
  };
  add(kZombie, std::floor(f * w.common));
  add(kArmor, std::floor(f * w.armored));
  add(kFat, std::floor(f * w.fat));
  add(kRusher, std::floor(f * w.fast));
  add(kMutation, std::trunc(w.mutation));
  return out;
}

// What the map's draws give after the factor's: the shelter's chance of its one zombie and the
// escorts' chance of a fast one. Each row names its weights with a draw's result as -1.
enum class Extra { None, Shelter, Escort };

TEST(SpawnControllerTest, PlansByWaveAndRoom) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    const struct Case {
      int room;
      double wave;
      double spawned;  // the NPC spawner's count, -1: no spawner
      Extra extra;
      Weights weights;
      double waveAfter;
    } cases[] = {
        // An ordinary map: the weights by wave, mutations every fifth wave from the fifth.
        {res::r_map_test, -1, -1, Extra::None, {8, 2, 2, 3, 0}, 0},
        {res::r_map_test, 0, -1, Extra::None, {4, 0, 0, 0, 0}, 1},
        {res::r_map_test, 1, -1, Extra::None, {10, 1, 0, 0, 0}, 2},
        {res::r_map_test, 2, -1, Extra::None, {10, 1, 1, 0, 0}, 3},
        {res::r_map_test, 2.5, -1, Extra::None, {10, 1, 1, 0, 0}, 3.5},
        {res::r_map_test, 3, -1, Extra::None, {10, 1, 1, 2, 0}, 4},
        {res::r_map_test, 4, -1, Extra::None, {8, 2, 2, 3, 1}, 5},
        {res::r_map_test, 5, -1, Extra::None, {8, 2, 2, 3, 0}, 6},
        {res::r_map_test, 9, -1, Extra::None, {8, 2, 2, 3, 2}, 10},
        {res::r_map_test, 14, -1, Extra::None, {8, 2, 2, 3, 3}, 15},
        {res::r_map_test, 19, -1, Extra::None, {8, 2, 2, 3, 4}, 20},
        {res::r_map_test, 24, -1, Extra::None, {8, 2, 2, 3, 6}, 25},
        {res::r_map_test, 29, -1, Extra::None, {8, 2, 2, 3, 7}, 30},
        // The tutorial's lighter second and third waves.
        {res::r_map_tutorial, 0, -1, Extra::None, {4, 0, 0, 0, 0}, 1},
        {res::r_map_tutorial, 1, -1, Extra::None, {4, 1, 0, 0, 0}, 2},
        {res::r_map_tutorial, 2, -1, Extra::None, {5, 1, 1, 0, 0}, 3},
        {res::r_map_tutorial, 3, -1, Extra::None, {10, 1, 1, 2, 0}, 4},
        {res::r_map_tutorial, 4, -1, Extra::None, {8, 2, 2, 3, 1}, 5},
        // The junkyard grows common and fast ones with the wave, and nothing else.
        {res::r_nmap_junkyard, 0, -1, Extra::None, {0, 0, 0, 0, 0}, 1},
        {res::r_nmap_junkyard, 1, -1, Extra::None, {2.8, 0, 0, 1.2, 0}, 2},
        {res::r_nmap_junkyard, 4, -1, Extra::None, {4 * 0.7 * 4, 0, 0, 4 * 0.6 * 2, 0}, 5},
        // The shelter: now and then one, and the wave back to 0.
        {res::r_nmap_shelter, 0, -1, Extra::Shelter, {-1, 0, 0, 0, 0}, 0},
        {res::r_nmap_shelter, 3, -1, Extra::Shelter, {-1, 0, 0, 0, 0}, 0},
        // The escorts: one common and maybe a fast one; the wave follows the characters sent.
        {res::r_nmap_escort, 0, -1, Extra::Escort, {1, 0, 0, -1, 0}, 0},
        {res::r_nmap_escort, 2, -1, Extra::Escort, {1, 0, 0, -1, 0}, 2},
        {res::r_nmap_helicopter, 4, 3, Extra::Escort, {1, 0, 0, -1, 0}, 1.5},
        {res::r_nmap_helicopter, 0, -1, Extra::Escort, {1, 0, 0, -1, 0}, 0},
    };
    int room = -1;
    CInstance* c = nullptr;
    for (const Case& k : cases) {
      SCOPED_TRACE(testing::Message() << "room " << k.room << " wave " << k.wave);
      if (k.room != room) {
        c = EnterWithController(h, k.room);
        ASSERT_NE(c, nullptr);
        room = k.room;
      }
      Clear(h, res::obj_npc_spawner);
      if (k.spawned >= 0) h.SetVar(h.Create(res::obj_npc_spawner, 0, 0), var::spawned, k.spawned);
      for (double seed : {1.0, 7.0, 1234.0}) {
        SCOPED_TRACE(seed);
        Seed(h, seed);
        const double f = Draw(h, "random", {0.5}) * k.wave + 1;
        Weights w = k.weights;
        if (k.extra == Extra::Shelter) w.common = Draw(h, "random", {1}) - 0.9 > 1e-10 ? 1 : 0;
        if (k.extra == Extra::Escort) w.fast = Draw(h, "choose", {0, 0, 0, 1});
        SetQueue(h, {});
        h.SetVar(c, var::wave, k.wave);
        Seed(h, seed);
        Plan(h, c);
        EXPECT_EQ(Queue(h), Expected(w, f));
        EXPECT_DOUBLE_EQ(Real(h.Var(c, var::wave)), k.waveAfter);
      }
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Over many plans: wave 0 is always four common ones; wave 1 ten to fourteen common ones and one
// armored, both ends reached; the junkyard's wave 1 two to four common and one fast; the shelter's
// one zombie about one plan in ten; the escort's fast one about one in four, its wave kept.
TEST(SpawnControllerTest, PlanBoundsOverManyWaves) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    const auto counts = [&](double object) {
      const std::vector<double> q = Queue(h);
      return std::count(q.begin(), q.end(), object);
    };
    const auto plans = [&](CInstance* c, double wave, int n, const std::function<void()>& check) {
      for (int i = 0; i < n; ++i) {
        SetQueue(h, {});
        h.SetVar(c, var::wave, wave);
        Plan(h, c);
        check();
      }
    };
    CInstance* c = EnterWithController(h, res::r_map_test);
    ASSERT_NE(c, nullptr);
    plans(c, 0, 20, [&] { EXPECT_EQ(Queue(h), std::vector<double>(4, kZombie)); });
    std::set<long> commons;
    plans(c, 1, 200, [&] {
      commons.insert(long(counts(kZombie)));
      EXPECT_EQ(counts(kArmor), 1);
      EXPECT_EQ(Queue(h).size(), size_t(counts(kZombie) + 1));
    });
    EXPECT_EQ(commons, (std::set<long>{10, 11, 12, 13, 14}));

    c = EnterWithController(h, res::r_nmap_junkyard);
    ASSERT_NE(c, nullptr);
    commons.clear();
    plans(c, 1, 200, [&] {
      commons.insert(long(counts(kZombie)));
      EXPECT_EQ(counts(kRusher), 1);
      EXPECT_EQ(Queue(h).size(), size_t(counts(kZombie) + 1));
    });
    EXPECT_EQ(commons, (std::set<long>{2, 3, 4}));

    c = EnterWithController(h, res::r_nmap_shelter);
    ASSERT_NE(c, nullptr);
    int ones = 0;
    plans(c, 0, 400, [&] {
      ones += Queue(h) == std::vector<double>{kZombie};
      EXPECT_LE(Queue(h).size(), 1u);
    });
    EXPECT_GT(ones, 15);
    EXPECT_LT(ones, 70);

    c = EnterWithController(h, res::r_nmap_escort);
    ASSERT_NE(c, nullptr);
    int fast = 0;
    plans(c, 0, 400, [&] {
      fast += counts(kRusher);
      EXPECT_EQ(counts(kZombie), 1);
      EXPECT_EQ(Real(h.Var(c, var::wave)), 0);
    });
    EXPECT_GT(fast, 60);
    EXPECT_LT(fast, 140);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A plan goes behind what the queue still holds; a room without entry points queues nothing.
TEST(SpawnControllerTest, QueueOrderAndARoomWithoutEntryPoints) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    CInstance* c = EnterWithController(h, res::r_map_test);
    ASSERT_NE(c, nullptr);
    Clear(h, res::obj_zombie_spawn);  // nothing released while the test looks
    h.Create(res::obj_zombie_spawn, -400, 154);  // outside the field: never free
    h.Step();
    SetQueue(h, {kMutation, kFat});
    h.SetVar(c, var::wave, 0);
    Plan(h, c);
    EXPECT_EQ(Queue(h), (std::vector<double>{kMutation, kFat, kZombie, kZombie, kZombie, kZombie}));
    h.SetVar(c, var::wave, 4);
    Plan(h, c);
    const std::vector<double> q = Queue(h);
    ASSERT_GT(q.size(), 7u);
    EXPECT_EQ(q.back(), kMutation) << "mutations come last";
    EXPECT_EQ(std::vector<double>(q.begin(), q.begin() + 6),
              (std::vector<double>{kMutation, kFat, kZombie, kZombie, kZombie, kZombie}));
    EXPECT_TRUE(std::is_sorted(q.begin() + 6, q.end() - 1)) << "common, armored, fat, then fast";

    Clear(h, res::obj_zombie_spawn);
    h.Step();
    SetQueue(h, {});
    h.SetVar(c, var::wave, 3);
    Plan(h, c);
    EXPECT_TRUE(Queue(h).empty());
    EXPECT_EQ(Real(h.Var(c, var::wave)), 4) << "the wave goes on";
    EXPECT_GT(Get(h, c, "alarm", 0), 0) << "and the timer is rearmed";
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A wave number read back from a saved map can be anything: a plan queues at most 10,000 of a kind
// and nothing for a number that is not one or whose factor is below zero; the wave still goes on.
TEST(SpawnControllerTest, HostileWaveNumbers) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    CInstance* c = EnterWithController(h, res::r_map_test);
    ASSERT_NE(c, nullptr);
    Clear(h, res::obj_zombie_spawn);  // nothing released while the test looks
    h.Create(res::obj_zombie_spawn, -400, 154);
    h.Step();
    struct Case {
      double wave;
      double common, armored, fat, fast, mutation;
    };
    const double big = 1e9, most = 10000;
    const Case cases[] = {
        {big, most, most, most, most, 0},
        {big + 4, most, most, most, most, most},  // a fifth wave brings mutations, capped as well
        {2147483647.0, most, most, most, most, 0},
        {-2147483648.0, 0, 0, 0, 0, 0},  // the factor is far below zero
        {std::nan(""), 0, 0, 0, 0, 0},
    };
    for (const Case& k : cases) {
      SetQueue(h, {});
      h.SetVar(c, var::wave, k.wave);
      Plan(h, c);
      const std::vector<double> q = Queue(h);
      const auto count = [&](double object) { return double(std::count(q.begin(), q.end(), object)); };
      EXPECT_EQ(count(kZombie), k.common) << k.wave;
      EXPECT_EQ(count(kArmor), k.armored) << k.wave;
      EXPECT_EQ(count(kFat), k.fat) << k.wave;
      EXPECT_EQ(count(kRusher), k.fast) << k.wave;
      EXPECT_EQ(count(kMutation), k.mutation) << k.wave;
      EXPECT_GT(Get(h, c, "alarm", 0), 0) << "the timer is rearmed after wave " << k.wave;
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The wave timer's ranges by room (the escorts' shorter with five survivors), reaching near both
// ends; the merchant's timer in the last quarter of the wave on the two survival maps only, and
// when it runs out the interface opens its offer.
TEST(SpawnControllerTest, RearmRangesAndTheMerchant) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    const struct Case {
      int room;
      int survivors;
      double low, high;
      bool merchant;
    } cases[] = {{res::r_map_test, 0, 1200, 2400, false},   {res::r_map_repair, 0, 1200, 2400, true},
                 {res::r_map_survivor, 0, 1200, 2400, true}, {res::r_map_tutorial, 0, 1800, 3600, false},
                 {res::r_nmap_escort, 4, 60, 450, false},    {res::r_nmap_helicopter, 5, 60, 337, false}};
    for (const Case& k : cases) {
      SCOPED_TRACE(k.room);
      CInstance* c = EnterWithController(h, k.room);
      ASSERT_NE(c, nullptr);
      Clear(h, res::abs_survivor);  // the squad a laid-out map places: the test's own count only
      h.Step();
      for (int i = 0; i < k.survivors; ++i) h.Create(res::obj_soldier, 100 + 44 * i, 700);
      double least = 1e9, most = -1;
      for (int i = 0; i < 300; ++i) {
        h.SetVar(c, var::wave, 0);
        Plan(h, c);
        const double a = Get(h, c, "alarm", 0), merchant = Get(h, c, "alarm", 1);
        EXPECT_EQ(a, std::round(a));
        EXPECT_GE(a, k.low);
        EXPECT_LE(a, k.high);
        least = std::min(least, a);
        most = std::max(most, a);
        if (k.merchant) {
          const double quarter = std::trunc(a / 4);
          EXPECT_GE(merchant, 3 * quarter);
          EXPECT_LE(merchant, 4 * quarter);
        } else {
          EXPECT_EQ(merchant, -1);
        }
      }
      const double span = k.high - k.low;
      EXPECT_LT(least, k.low + span / 10);
      EXPECT_GT(most, k.high - span / 10);
      SetQueue(h, {});
      Clear(h, res::abs_survivor);
      if (k.room == res::r_map_repair) {
        // The merchant's timer running out asks the interface for its offer.
        CInstance* ui = Interface(h);
        h.SetGlobal(var::interface_nocursors, 0);
        h.OnGameThread([&] { c->SetAlarm(1, 1); });
        h.Step();
        EXPECT_EQ(Real(h.Global(var::interface_nocursors)), 1);
        EXPECT_GT(Get(h, ui, "alarm", 1), 0);
      }
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A wave on a quiet map: a random survivor says "I think I hear something!.." 20 pixels above;
// with a zombie about nobody does; with nobody to say it nothing happens.
TEST(SpawnControllerTest, TheAnnouncement) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    CInstance* c = EnterWithController(h, res::r_map_test);
    ASSERT_NE(c, nullptr);
    Clear(h, res::obj_zombie_spawn);
    RemoveKillerZones(h);
    h.Step();
    h.SetVar(c, var::wave, 0);
    Plan(h, c);
    EXPECT_EQ(Real(h.Var(c, var::need_notification)), 1);
    EXPECT_EQ(Bubbles(h, 66), 0) << "no one to say it";
    CInstance* a = h.Create(res::obj_soldier, 600, 400);
    CInstance* b = h.Create(res::obj_soldier, 700, 400);
    std::set<double> speakers;
    for (int i = 0; i < 12; ++i) {
      Plan(h, c);
      ASSERT_EQ(Bubbles(h, 66), 1);
      for (CInstance* bubble : h.Instances(res::obj_bubble)) {
        if (BubbleRow(h, bubble) != 66) continue;
        speakers.insert(Real(h.Var(bubble, var::parent)));
        EXPECT_EQ(Real(h.Var(bubble, var::deltax)), 0);
        EXPECT_EQ(Real(h.Var(bubble, var::deltay)), -20);
      }
      Clear(h, res::obj_bubble);
      h.Step();
    }
    EXPECT_EQ(speakers, (std::set<double>{double(a->id), double(b->id)}));
    StandingZombie(h, res::obj_zombie, 1000, 680);
    Plan(h, c);
    EXPECT_EQ(Real(h.Var(c, var::need_notification)), 0);
    EXPECT_EQ(Bubbles(h, 66), 0);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The outline drawing's texts, in order.
std::vector<std::string> g_outlined;
Value& RecordOutline(CInstance*, CInstance*, Value& result, int argc, Value** args) {
  if (argc >= 3) g_outlined.push_back(Text(GameValue::CopyOf(*args[2])));
  return result;
}

// The first press anywhere starts a 45-second countdown; a second changes nothing. The running
// timer is held (and the queue kept) while an overlay is open or the controller is disabled; with
// the timer off nothing is held. The tutorial's controller starts but never advances; the escort
// maps count down from the start. The debug line shows the queue, the timer and the zombies.
TEST(SpawnControllerTest, FirstPressAndHolds) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    game_test::HandlerStandIn outline("rwl_Script_draw_text_outline", RecordOutline);
    ASSERT_TRUE(outline.Found());
    ASSERT_TRUE(EnterWithoutSquad(h, res::r_map_repair));
    game_test::MarkHintsSeen(h);
    ASSERT_EQ(h.Instances(res::obj_spawn_controller).size(), 1u);
    CInstance* c = h.Instances(res::obj_spawn_controller)[0];
    CInstance* session = h.Instances(res::obj_session_survival)[0];
    EXPECT_EQ(Real(h.Var(c, var::wave)), -1);
    EXPECT_EQ(Real(h.Var(c, var::disabled)), 0);
    h.Step(3);
    EXPECT_EQ(Get(h, c, "alarm", 0), -1);
    h.Click(600, 300);
    h.Step();
    EXPECT_EQ(Real(h.Var(c, var::wave)), 0);
    EXPECT_EQ(Get(h, c, "alarm", 0), 1350);
    h.Step();
    EXPECT_EQ(Get(h, c, "alarm", 0), 1349);
    h.Click(600, 300);
    h.Step();
    EXPECT_EQ(Get(h, c, "alarm", 0), 1348) << "a second press changes nothing";
    EXPECT_EQ(Real(h.Var(c, var::wave)), 0);

    // Held with the overlay's mode set (its request pending), the debug line unchanged.
    h.SetGlobal(var::debug, 1);
    h.SetVar(session, var::upgrade_menu, 2);
    SetQueue(h, {kZombie});
    g_outlined.clear();
    h.Step(4);
    EXPECT_EQ(Get(h, c, "alarm", 0), 1348);
    EXPECT_EQ(Queue(h), std::vector<double>{kZombie});
    EXPECT_TRUE(h.Instances(res::abs_zombie).empty());
    std::vector<std::string> lines;
    for (const std::string& text : g_outlined)
      if (text.rfind("spawn list: ", 0) == 0) lines.push_back(text);
    EXPECT_EQ(lines, std::vector<std::string>(4, "spawn list: 1#next wave: 1348#zombies: 0"));
    h.SetVar(session, var::upgrade_menu, 0);
    h.SetGlobal(var::debug, 0);

    // Held while disabled (a truncated 1 or more); not with 0.9.
    SetQueue(h, {});
    h.SetVar(c, var::disabled, 1);
    h.Step(3);
    EXPECT_EQ(Get(h, c, "alarm", 0), 1348);
    h.SetVar(c, var::disabled, 0.9);
    h.Step(2);
    EXPECT_EQ(Get(h, c, "alarm", 0), 1346);
    h.SetVar(c, var::disabled, 0);

    // The timer off: the overlay holds nothing, the queue goes out.
    h.OnGameThread([&] { c->SetAlarm(0, -1); });
    h.SetVar(session, var::upgrade_menu, 2);
    SetQueue(h, {kArmor});
    h.Step();
    EXPECT_TRUE(Queue(h).empty());
    ASSERT_EQ(h.Instances(res::abs_zombie).size(), 1u);
    EXPECT_EQ(h.Instances(res::abs_zombie)[0]->object_index, res::obj_zombie_armor);
    h.SetVar(session, var::upgrade_menu, 0);

    // The tutorial: disabled from the start; the press starts a timer that never moves.
    CInstance* t = EnterWithController(h, res::r_map_tutorial);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Real(h.Var(t, var::disabled)), 1);
    EXPECT_EQ(Real(h.Var(t, var::wave)), -1);
    h.Click(600, 300);
    h.Step();
    EXPECT_EQ(Real(h.Var(t, var::wave)), 0);
    const double started = Get(h, t, "alarm", 0);
    EXPECT_GE(started, 1350);
    h.Step(5);
    EXPECT_EQ(Get(h, t, "alarm", 0), started);

    // The escorts: wave 0 and the first plan a second after the start, with no press.
    for (int room : {res::r_nmap_escort, res::r_nmap_helicopter}) {
      ASSERT_TRUE(EnterWithoutSquad(h, room));
      // The map's own controller and entry points go: the plans queue, nothing is released.
      Clear(h, res::obj_spawn_controller);
      Clear(h, res::obj_zombie_spawn);
      h.Create(res::obj_zombie_spawn, -400, 154);
      CInstance* e = h.Create(res::obj_spawn_controller, 0, 0);
      EXPECT_EQ(Real(h.Var(e, var::wave)), 0);
      EXPECT_EQ(Real(h.Var(e, var::disabled)), 0);
      EXPECT_EQ(Get(h, e, "alarm", 0), 30);
      int steps = 0;
      while (Queue(h).empty() && steps < 31) {
        h.Step();
        ++steps;
      }
      EXPECT_EQ(steps, 30) << "the first plan a second after the start";
      EXPECT_GE(Get(h, e, "alarm", 0), 60);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The release: queue entries in order at free entry points, at most one a point and step, none
// once 26 zombies live; an entry point is not free while a zombie's box lies in its 44-pixel cell,
// while its cell of the field's dynamic layer holds -100, or when the cell lies outside the layer.
// A point just left of the room tests the room's first column (the division truncates toward
// zero). The points are taken in a random order.
TEST(SpawnControllerTest, ReleaseAtFreeEntryPoints) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    CInstance* c = EnterWithController(h, res::r_map_test);
    ASSERT_NE(c, nullptr);
    RemoveKillerZones(h);
    Clear(h, res::obj_zombie_spawn);
    h.Step();
    const GameValue grid = h.Var(h.Instances(res::obj_movement_controller)[0], var::pp_grid_dynamic);
    const auto cell = [&](double cx, double cy, double value) { Builtin(h, "ds_grid_set", {grid, cx, cy, value}); };
    const auto at = [&](CInstance* z) { return std::make_pair(double(z->x), double(z->y)); };
    const auto zombiesAt = [&](double x, double y) {
      int n = 0;
      for (CInstance* z : h.Instances(res::abs_zombie)) n += z->x == x && z->y == y;
      return n;
    };
    const auto clearZombies = [&] {
      Clear(h, res::abs_zombie);
      h.Step();
    };

    // Three free points, four queued: three released in queue order, one at each point.
    const std::vector<std::pair<double, double>> points = {{858, 154}, {946, 154}, {1034, 154}};
    for (const auto& [x, y] : points) h.Create(res::obj_zombie_spawn, x, y);
    SetQueue(h, {kArmor, kFat, kRusher, kMutation});
    h.Step();
    std::vector<CInstance*> made = h.Instances(res::abs_zombie);
    ASSERT_EQ(made.size(), 3u);
    std::vector<int> kinds;
    std::set<std::pair<double, double>> used;
    for (CInstance* z : made) {
      kinds.push_back(z->object_index);
      used.insert(at(z));
    }
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector<int>{res::obj_zombie_armor, res::obj_fatboy, res::obj_rusher}));
    EXPECT_EQ(used, (std::set<std::pair<double, double>>(points.begin(), points.end())));
    EXPECT_EQ(Queue(h), std::vector<double>{kMutation});
    for (CInstance* z : made) HoldStill(h, z);
    h.Step();
    EXPECT_EQ(Queue(h), std::vector<double>{kMutation}) << "every point occupied";
    clearZombies();
    EXPECT_TRUE(Queue(h).empty());
    clearZombies();

    // A zombie's box in a point's cell, and a blocked cell of the field: those points take none.
    CInstance* blocker = StandingZombie(h, res::obj_zombie, 858 + 10, 154 + 12);
    HoldStill(h, blocker);
    cell(946 / 44 + 6, 154 / 44 + 6, -100);
    SetQueue(h, {kZombie, kZombie, kZombie});
    h.Step();
    EXPECT_EQ(zombiesAt(1034, 154), 1);
    EXPECT_EQ(zombiesAt(946, 154), 0);
    EXPECT_EQ(zombiesAt(858, 154), 0);
    EXPECT_EQ(Queue(h).size(), 2u);
    cell(946 / 44 + 6, 154 / 44 + 6, 0);
    SetQueue(h, {});
    clearZombies();

    // The cap: with 25 alive and three free points, one more.
    for (int i = 0; i < 25; ++i) HoldStill(h, StandingZombie(h, res::obj_zombie, 200 + 40 * (i % 5), 200 + 40 * (i / 5)));
    SetQueue(h, {kZombie, kZombie, kZombie, kZombie, kZombie});
    h.Step();
    EXPECT_EQ(h.Instances(res::abs_zombie).size(), 26u);
    EXPECT_EQ(Queue(h).size(), 4u);
    h.Step();
    EXPECT_EQ(h.Instances(res::abs_zombie).size(), 26u);
    EXPECT_EQ(Queue(h).size(), 4u);
    SetQueue(h, {});
    clearZombies();

    // Left of the room: x -22 tests grid column 6 and the cell from x 0; x -66 column 5. Outside
    // the field's layer nothing is free, and nothing is read there.
    Clear(h, res::obj_zombie_spawn);
    h.Step();
    const double row = 154 / 44 + 6;
    const struct Case {
      double x;
      double blockedColumn;  // -1: none
      double zombieX;        // a zombie's box at this x, -1: none
      bool free;
    } cases[] = {{-22, -1, -1, true}, {-22, 6, -1, false}, {-22, 5, -1, true}, {-22, -1, 22, false},
                 {-66, 5, -1, false}, {-66, 6, -1, true},  {-66, -1, 22, true}, {-66, -1, -22, false},
                 {-400, -1, -1, false}, {1280 + 400, -1, -1, false}};
    for (const Case& k : cases) {
      SCOPED_TRACE(testing::Message() << k.x << " " << k.blockedColumn << " " << k.zombieX);
      const size_t mark = h.Console().size();
      CInstance* point = h.Create(res::obj_zombie_spawn, k.x, 154);
      if (k.blockedColumn >= 0) cell(k.blockedColumn, row, -100);
      if (k.zombieX != -1) HoldStill(h, StandingZombie(h, res::obj_zombie, k.zombieX, 154));
      SetQueue(h, {kFat});
      h.Step();
      EXPECT_EQ(zombiesAt(k.x, 154), k.free ? 1 : 0);
      EXPECT_EQ(Queue(h).empty(), k.free);
      EXPECT_EQ(ConsoleSince(h, mark).find("ds_grid"), std::string::npos);
      if (k.blockedColumn >= 0) cell(k.blockedColumn, row, 0);
      SetQueue(h, {});
      Builtin(h, "instance_destroy", {}, point);
      clearZombies();
    }

    // Ten free points, one zombie at a time: the points come up in a random order.
    for (int i = 0; i < 10; ++i) h.Create(res::obj_zombie_spawn, 22 + 44 * (12 + i), 154);
    h.Step();
    std::set<double> firsts;
    for (int i = 0; i < 20; ++i) {
      SetQueue(h, {kZombie});
      h.Step();
      ASSERT_EQ(h.Instances(res::abs_zombie).size(), 1u);
      firsts.insert(h.Instances(res::abs_zombie)[0]->x);
      clearZombies();
    }
    EXPECT_GE(firsts.size(), 4u);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Room Start makes the controller's own list and Room End frees it; the queue outlives the room and
// the next controller empties it. A map left while zombies lived plans its interrupted wave again
// on the next step.
TEST(SpawnControllerTest, ListsAcrossRoomsAndAWavePlannedAgain) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    ASSERT_EQ(h.Instances(res::obj_spawn_buttons_pad).size(), 1u) << "the map's pad";
    const GameValue queue = h.Global(var::spawn_list);
    ASSERT_TRUE(ListExists(h, queue)) << "the pad made the queue";
    Clear(h, res::obj_zombie_spawn);
    h.Step();
    SetQueue(h, {kZombie, kFat});
    ASSERT_TRUE(EnterWithoutSquad(h, res::r_map_repair));
    EXPECT_EQ(Real(h.Global(var::spawn_list)), Real(queue)) << "the same list";
    EXPECT_TRUE(Queue(h).empty());
    CInstance* c = h.Instances(res::obj_spawn_controller)[0];
    const GameValue own = h.Var(c, var::spawn_list);
    EXPECT_TRUE(ListExists(h, own));
    EXPECT_NE(Real(own), Real(queue));

    // The wave restored from a map left with zombies on it.
    h.Call(res::ini_open_secure, {Str("replay.ini")});
    h.Call(res::ini_write_real_secure, {Str("spawn"), Str("wave"), 0});
    h.Call(res::ini_write_real_secure, {Str("spawn"), Str("zombies_number"), 3});
    h.Call(res::ini_write_real_secure, {Str("spawn"), Str("alarm_0"), 700});
    h.Call(res::state_spawn_controller_load);
    h.Call(res::ini_close_secure);
    EXPECT_EQ(Real(h.Var(c, var::wave)), 0);
    EXPECT_EQ(Get(h, c, "alarm", 0), 1);
    h.Step();
    EXPECT_EQ(Real(h.Var(c, var::wave)), 1);
    EXPECT_EQ(h.Instances(res::obj_zombie).size() + Queue(h).size(), 4u);
    EXPECT_GE(Get(h, c, "alarm", 0), 1199);

    // Room End frees the own list (and a second one finds nothing to free); the queue stays.
    Builtin(h, "event_perform", {7, 5}, c);
    EXPECT_FALSE(ListExists(h, own));
    Builtin(h, "event_perform", {7, 5}, c);
    EXPECT_TRUE(ListExists(h, queue));
    Builtin(h, "event_perform", {7, 4}, c);
    EXPECT_TRUE(ListExists(h, h.Var(c, var::spawn_list)));
    SetQueue(h, {kRusher});
    ASSERT_TRUE(EnterWithoutSquad(h, res::r_map_base));
    EXPECT_EQ(Queue(h), std::vector<double>{kRusher}) << "a room without a controller or pad keeps the queue";
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace spawn_controller_test
