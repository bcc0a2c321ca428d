// Movers walking their plans on the test map: centre to centre, stopped by the squad room's closed
// door and let through the open one, the armoured zombie forcing the door, the stuck and idle
// alarms, the look-ahead history by speed and a goal given mid-walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "tests/game/grid_test_support.h"

namespace mover_stepping_test {

namespace {

using namespace grid_test;

using Point = std::pair<double, double>;

// The door of the squad room's west wall, its cell centre and the cells on either side of it.
constexpr Point kDoor{286, 374}, kInside{330, 374}, kOutside{242, 374};


struct Walk {
  std::vector<Point> arrivals;  // each cell centre the mover reached, in order
  int steps = 0;
  bool stopped = false;  // it stands with no goal waiting
};

// Steps until the mover stands with nothing to plan (at most maxSteps), noting every arrival on
// the centre of the cell it walks to.
Walk WalkOut(GameHarness& h, CInstance* mover, int maxSteps) {
  Walk walk;
  while (walk.steps < maxSteps) {
    h.Step();
    ++walk.steps;
    const Point at{mover->x, mover->y};
    if (at.first == Real(h.Var(mover, var::cell_x)) && at.second == Real(h.Var(mover, var::cell_y)) &&
        (walk.arrivals.empty() || walk.arrivals.back() != at))
      walk.arrivals.push_back(at);
    if (Real(h.Var(mover, var::can_move)) == 0 && Real(h.Var(mover, var::new_target)) == 0) {
      walk.stopped = true;
      break;
    }
  }
  return walk;
}

// Every arrival is a cell centre, each a neighbour of the one before, none in a wall.
void ExpectCellByCell(GameHarness& h, const Walk& walk) {
  for (size_t i = 0; i < walk.arrivals.size(); ++i) {
    const auto [x, y] = walk.arrivals[i];
    EXPECT_EQ(std::fmod(x, 44), 22) << x << ", " << y;
    EXPECT_EQ(std::fmod(y, 44), 22) << x << ", " << y;
    EXPECT_EQ(Real(Builtin(h, "instance_position", {x, y, res::obj_wall})), -4) << "in a wall at " << x << ", " << y;
    if (i == 0) continue;
    const double dx = std::fabs(x - walk.arrivals[i - 1].first), dy = std::fabs(y - walk.arrivals[i - 1].second);
    EXPECT_EQ(std::max(dx, dy), 44) << "from " << walk.arrivals[i - 1].first << ", " << walk.arrivals[i - 1].second
                                    << " to " << x << ", " << y;
  }
}

void Order(GameHarness& h, CInstance* mover, double x, double y) {
  h.SetVar(mover, var::new_target_x, x);
  h.SetVar(mover, var::new_target_y, y);
  h.SetVar(mover, var::new_target, 1);
}

bool Contains(const std::vector<Point>& points, Point p) {
  for (const Point& q : points)
    if (q == p) return true;
  return false;
}

TEST(MoverSteppingTest, ASoldierWalksCellByCellAndStopsAtTheClosedDoor) {
  GameHarness game;
  game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    CInstance* door = h.Instances(res::obj_door).at(0);
    CInstance* window = h.Instances(res::obj_window).at(0);
    CInstance* soldier = h.Create(res::obj_soldier, 462, 506);
    ASSERT_TRUE(soldier);
    EXPECT_EQ(Real(h.Var(soldier, var::interaction_target)), -4);
    // What it was about to use before the door stopped it.
    h.SetVar(soldier, var::interaction_target, double(window->id));
    Order(h, soldier, 242, 462);  // in the office, behind the door
    Walk walk = WalkOut(h, soldier, 3000);
    ASSERT_TRUE(walk.stopped);
    EXPECT_EQ(Real(h.Var(soldier, var::velocity)), 2);
    ExpectCellByCell(h, walk);
    ASSERT_GE(walk.arrivals.size(), 3u);
    EXPECT_EQ(walk.arrivals.back(), kInside);
    EXPECT_EQ((Point{soldier->x, soldier->y}), kInside);
    EXPECT_EQ(Real(h.Var(soldier, var::interaction_target)), door->id);
    EXPECT_EQ(Real(h.Var(soldier, var::secondary_interaction_target)), window->id);
    EXPECT_EQ(Real(h.Var(soldier, var::secondary_target)), 1);
    EXPECT_EQ(Real(h.Var(door, var::ignore)), 0);
    EXPECT_EQ(soldier->GetAlarm(10), 0) << "the stop cancels the stuck timer";

    // The door open, the same order walks through it to the goal and stops there (given as a move
    // order is, which leaves the door it was to use).
    h.SetVar(door, var::ignore, 1);
    h.SetVar(soldier, var::interaction_target, -4);
    h.SetGlobal(var::debug, 1);
    const size_t mark = h.Console().size();
    Order(h, soldier, 242, 462);
    walk = WalkOut(h, soldier, 3000);
    ASSERT_TRUE(walk.stopped);
    ExpectCellByCell(h, walk);
    EXPECT_TRUE(Contains(walk.arrivals, kDoor));
    EXPECT_EQ(walk.arrivals.back(), (Point{242, 462}));
    EXPECT_EQ((Point{soldier->x, soldier->y}), (Point{242, 462}));
    const std::string lines = ConsoleSince(h, mark);
    EXPECT_NE(lines.find("[can_move] reset: cm-4\n"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("cm-2a"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("cma-1"), std::string::npos) << "never stuck on the way: " << lines;
    EXPECT_EQ(Real(h.Var(soldier, var::last_step)), 0);
  });
}

TEST(MoverSteppingTest, DoorsAndWindowsStopZombiesAndTheArmouredZombieForcesDoors) {
  GameHarness game;
  game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    game_test::MarkHintsSeen(h);  // no hint window freezes the map
    CInstance* door = h.Instances(res::obj_door).at(0);
    CInstance* soldier = h.Create(res::obj_soldier, 418, 374);
    auto hunt = [&](CInstance* zombie) {
      Builtin(h, "ds_list_add", {h.Var(zombie, var::targets_list), double(soldier->id)});
      h.SetVar(zombie, var::new_target, 1);
    };

    // A zombie that comes in through doors stops before the closed one, as a survivor does.
    CInstance* walker = h.Create(res::obj_zombie, kOutside.first, kOutside.second);
    h.SetVar(walker, var::entry_point, res::obj_door);
    hunt(walker);
    h.SetGlobal(var::debug, 1);
    size_t mark = h.Console().size();
    h.Step(2);
    EXPECT_NE(ConsoleSince(h, mark).find("[can_move] reset: cm-2a\n"), std::string::npos) << ConsoleSince(h, mark);
    EXPECT_EQ(Real(h.Var(walker, var::can_move)), 0);
    EXPECT_EQ(Real(h.Var(walker, var::interaction_target)), door->id);
    EXPECT_EQ(Real(h.Var(walker, var::cell_x)), kOutside.first);
    EXPECT_EQ(Real(h.Var(door, var::ignore)), 0);
    Builtin(h, "instance_destroy", {}, walker);

    // A window that still holds stops a zombie in front of it; one broken through lets it in.
    CInstance* window = h.Instances(res::obj_window).at(0);
    for (double whole : {1.0, 0.0}) {
      h.SetVar(window, var::not_breaked, whole);
      h.SetVar(window, var::is_barricaded, 0);
      CInstance* zombie = h.Create(res::obj_zombie, 242, 462);
      hunt(zombie);
      mark = h.Console().size();
      h.Step(2);
      const std::string lines = ConsoleSince(h, mark);
      const Point cell{Real(h.Var(zombie, var::cell_x)), Real(h.Var(zombie, var::cell_y))};
      if (whole == 1) {
        EXPECT_NE(lines.find("[can_move] reset: cm-3\n"), std::string::npos) << lines;
        EXPECT_EQ(Real(h.Var(zombie, var::can_move)), 0);
        EXPECT_EQ(Real(h.Var(zombie, var::interaction_target)), window->id);
        EXPECT_EQ(Real(h.Var(zombie, var::secondary_target)), 1);
        EXPECT_EQ(cell, (Point{242, 462}));
      } else {
        EXPECT_EQ(lines.find("cm-3"), std::string::npos) << lines;
        EXPECT_EQ(Real(h.Var(zombie, var::can_move)), 1);
        EXPECT_EQ(Real(Builtin(h, "instance_position", {cell.first, cell.second, res::obj_window})), window->id)
            << "into the window's cells: " << cell.first << ", " << cell.second;
      }
      Builtin(h, "instance_destroy", {}, zombie);
    }
    h.SetVar(window, var::is_barricaded, 1);

    CInstance* armoured = h.Create(res::obj_zombie_armor, kOutside.first, kOutside.second);
    EXPECT_EQ(Real(h.Var(armoured, var::velocity)), 0.25);
    EXPECT_EQ(Real(h.Var(armoured, var::entry_point)), res::obj_door);
    hunt(armoured);
    h.Step();  // plans, and walks
    ASSERT_EQ(Real(h.Var(armoured, var::can_move)), 1);
    EXPECT_EQ(Real(h.Var(armoured, var::zombie_movement_target)), soldier->id);
    // A walking zombie's step runs the mover's step twice: the planning step already took the
    // door's cell and charged it with one walk, and every step after walks twice.
    EXPECT_EQ(Real(h.Var(door, var::ignore)), 1);
    EXPECT_EQ(Real(h.Var(armoured, var::zombie_extra_attack)), 1);
    EXPECT_EQ((Point{Real(h.Var(armoured, var::cell_x)), Real(h.Var(armoured, var::cell_y))}), kDoor);
    EXPECT_DOUBLE_EQ(armoured->x, kOutside.first + 0.75) << "triple speed";
    h.Step();
    EXPECT_DOUBLE_EQ(armoured->x, kOutside.first + 3 * 0.75);
    // Until the door's centre: 44 pixels at 0.75 a walk, 59 walks.
    int steps = 1;
    while (armoured->x != kDoor.first && steps < 100) {
      h.Step();
      ++steps;
    }
    EXPECT_EQ(steps, 29);
    EXPECT_EQ(Real(h.Var(armoured, var::zombie_extra_attack)), 0) << "the charge ends on the centre";
    EXPECT_EQ(Real(h.Var(armoured, var::zombie_bite_attack)), 1);
  });
}

TEST(MoverSteppingTest, TheStuckTimerAndTheIdleZombiesRetry) {
  GameHarness game;
  game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    CInstance* zombie = h.Create(res::obj_zombie, 990, 198);
    ASSERT_TRUE(zombie);

    // Standing without a target (no survivor yet): alarm 11 is kept armed within a second, and
    // an empty search leaves it standing.
    for (int i = 0; i < 90; ++i) {
      h.Step();
      ASSERT_GE(zombie->GetAlarm(11), 0) << "step " << i;
      ASSERT_LE(zombie->GetAlarm(11), 30) << "step " << i;
      ASSERT_EQ(Real(h.Var(zombie, var::can_move)), 0);
    }
    // With a candidate, the next alarm plans toward it.
    CInstance* soldier = h.Create(res::obj_soldier, 1078, 462);
    Builtin(h, "ds_list_add", {h.Var(zombie, var::targets_list), double(soldier->id)});
    ASSERT_TRUE(h.RunUntil([&] { return Real(h.Var(zombie, var::can_move)) == 1; }, 32));
    EXPECT_EQ(Real(h.Var(zombie, var::zombie_movement_target)), soldier->id);
    EXPECT_EQ(zombie->GetAlarm(10), -1);

    // Stunned, it stands while it should walk: two seconds later alarm 10 stops it on its centre.
    h.SetVar(zombie, var::is_stun, 5);
    h.OnGameThread([&] { zombie->SetPosition(1000, 190); });
    h.SetGlobal(var::debug, 1);
    const size_t mark = h.Console().size();
    h.Step();
    EXPECT_EQ(zombie->GetAlarm(10), 60);
    int steps = 1;
    while (Real(h.Var(zombie, var::can_move)) == 1 && steps < 100) {
      h.Step();
      ++steps;
    }
    EXPECT_EQ(steps, 61);
    EXPECT_NE(ConsoleSince(h, mark).find("[can_move] reset: cma-1\n"), std::string::npos);
    EXPECT_EQ((Point{zombie->x, zombie->y}), (Point{990, 198}));
    EXPECT_EQ(zombie->GetAlarm(10), 0);
  });
}

TEST(MoverSteppingTest, TheLookAheadHistoryKeepsAsManyPositionsAsTheSpeed) {
  GameHarness game;
  game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    struct Case {
      double velocity;
      std::vector<size_t> sizes;  // the history's length after each of three steps
    };
    const Case cases[] = {{0.25, {0, 0, 0}}, {1, {1, 1, 1}}, {1.5, {1, 1, 1}}, {2, {1, 2, 2}}};
    for (const Case& c : cases) {
      // A civilian plans its own goals like a survivor; straight south, in the open.
      CInstance* npc = h.Create(res::abs_npc, 990, 110);
      h.SetVar(npc, var::velocity, c.velocity);
      Order(h, npc, 990, 594);
      h.Step();
      ASSERT_EQ(Real(h.Var(npc, var::can_move)), 1) << c.velocity;
      EXPECT_EQ(Real(h.Var(npc, var::target_y)), 594);
      const GameValue xs = h.Var(npc, var::last_pos_x), ys = h.Var(npc, var::last_pos_y);
      for (size_t i = 0; i < c.sizes.size(); ++i) {
        h.OnGameThread([&] { npc->SetAlarm(10, 50); });
        // Carried onto its cell's centre, it arrives at the next step and chooses at the one after.
        h.OnGameThread([&] { npc->SetPosition(Real(h.Var(npc, var::cell_x)), Real(h.Var(npc, var::cell_y))); });
        h.Step(2);
        const double cellY = Real(h.Var(npc, var::cell_y));
        EXPECT_EQ(cellY, 154 + 44 * double(i)) << c.velocity;
        EXPECT_EQ(Real(h.Var(npc, var::cell_yprevious)), cellY - 44);
        EXPECT_EQ(npc->GetAlarm(10), -1) << "an accepted step stops the stuck timer";
        const std::vector<double> lx = Reals(Builtin(h, "ds_list_to_array", {xs}));
        ASSERT_EQ(Real(Builtin(h, "ds_list_size", {xs})), double(c.sizes[i])) << c.velocity << " step " << i;
        ASSERT_EQ(Real(Builtin(h, "ds_list_size", {ys})), double(c.sizes[i]));
        if (c.sizes[i] == 0) continue;
        // The newest entry: the cell after the one it walks to.
        const double n = double(c.sizes[i]) - 1;
        EXPECT_EQ(Real(Builtin(h, "ds_list_find_value", {xs, n})), 990);
        EXPECT_EQ(Real(Builtin(h, "ds_list_find_value", {ys, n})), cellY + 44);
      }
      Builtin(h, "instance_destroy", {}, npc);
      h.Step();
    }
  });
}

TEST(MoverSteppingTest, AGoalGivenMidWalkIsTakenAtTheNextCentre) {
  GameHarness game;
  game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    CInstance* soldier = h.Create(res::obj_soldier, 990, 110);
    Order(h, soldier, 990, 594);
    h.Step(5);
    const Point heading{Real(h.Var(soldier, var::cell_x)), Real(h.Var(soldier, var::cell_y))};
    ASSERT_EQ(heading, (Point{990, 154}));
    ASSERT_GT(soldier->y, 110);
    h.SetGlobal(var::debug, 1);
    const size_t mark = h.Console().size();
    Order(h, soldier, 1166, 110);
    // It keeps walking to the centre it heads for ...
    int steps = 0;
    while (soldier->y != heading.second && steps < 30) {
      h.Step();
      ++steps;
      ASSERT_EQ((Point{Real(h.Var(soldier, var::cell_x)), Real(h.Var(soldier, var::cell_y))}), heading);
    }
    // ... stops there and plans the new goal in the same step.
    EXPECT_EQ((Point{soldier->x, soldier->y}), heading);
    EXPECT_NE(ConsoleSince(h, mark).find("[can_move] reset: cm-4\n"), std::string::npos);
    EXPECT_EQ(Real(h.Var(soldier, var::can_move)), 1);
    EXPECT_EQ(Real(h.Var(soldier, var::new_target)), 0);
    EXPECT_EQ(Real(h.Var(soldier, var::target_x)), 1166);
    EXPECT_EQ(Real(h.Var(soldier, var::target_y)), 110);
    const Walk walk = WalkOut(h, soldier, 2000);
    ASSERT_TRUE(walk.stopped);
    ExpectCellByCell(h, walk);
    EXPECT_EQ(walk.arrivals.back(), (Point{1166, 110}));
  });
}

TEST(MoverSteppingTest, NothingToStepToStopsTheMoverByItsKind) {
  GameHarness game;
  game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    // A mover on the crest of its own wave layer has no better cell to go to.
    auto crest = [&](CInstance* mover) {
      const double column = std::floor(mover->x / 44) + 6, row = std::floor(mover->y / 44) + 6;
      Builtin(h, "ds_grid_set", {h.Var(mover, var::pole), column, row, 10});
    };
    auto walking = [&](CInstance* mover, double tx, double ty) {
      h.SetVar(mover, var::can_move, 1);
      h.SetVar(mover, var::find_next_cell, 1);
      h.SetVar(mover, var::target_x, tx);
      h.SetVar(mover, var::target_y, ty);
    };
    // A survivor stands and shows its standing sprite.
    CInstance* soldier = h.Create(res::obj_soldier, 990, 418);
    h.SetVar(soldier, var::avatar_stand, res::spr_soldier_0_punch);
    crest(soldier);
    walking(soldier, 1166, 418);
    h.SetGlobal(var::debug, 1);
    size_t mark = h.Console().size();
    h.Step();
    EXPECT_NE(ConsoleSince(h, mark).find("[can_move] reset: cm-1\n"), std::string::npos) << ConsoleSince(h, mark);
    EXPECT_EQ(Real(h.Var(soldier, var::can_move)), 0);
    EXPECT_EQ(soldier->sprite_index, res::spr_soldier_0_punch);
    EXPECT_EQ((Point{Real(h.Var(soldier, var::cell_x)), Real(h.Var(soldier, var::cell_y))}), (Point{990, 418}));

    // A zombie whose hunted survivor stayed where it was engages it.
    h.OnGameThread([&] { soldier->SetPosition(1254, 418); });
    CInstance* zombie = h.Create(res::obj_zombie, 1166, 418);
    crest(zombie);
    h.SetVar(zombie, var::zombie_movement_target, double(soldier->id));
    h.SetVar(zombie, var::zombie_movement_target_x, 1254);
    h.SetVar(zombie, var::zombie_movement_target_y, 418);
    h.SetVar(zombie, var::zombie_extra_attack, 1);
    walking(zombie, 1210, 418);
    // The mover's own step alone: the zombie's step would drop a target beyond its reach.
    auto moverStep = [&] { Builtin(h, "event_perform_object", {res::abs_mover, 3, 0}, zombie); };
    moverStep();
    EXPECT_EQ(Real(h.Var(zombie, var::target)), soldier->id);
    EXPECT_EQ(Real(h.Var(zombie, var::zombie_extra_attack)), 0);
    EXPECT_EQ(Real(h.Var(zombie, var::can_move)), 0);

    // One that moved is hunted anew, and the zombie does not step this time.
    h.SetVar(zombie, var::target, -4);
    h.SetVar(zombie, var::zombie_movement_target_x, 1210);
    Builtin(h, "ds_list_add", {h.Var(zombie, var::targets_list), double(soldier->id)});
    walking(zombie, 1210, 418);
    mark = h.Console().size();
    moverStep();
    EXPECT_NE(ConsoleSince(h, mark).find("[can_move] reset: cm-2\n"), std::string::npos) << ConsoleSince(h, mark);
    EXPECT_EQ(Real(h.Var(zombie, var::zombie_movement_target_x)), 1254) << "planned anew";
    EXPECT_EQ(Real(h.Var(zombie, var::can_move)), 1);
    EXPECT_EQ((Point{Real(h.Var(zombie, var::cell_x)), Real(h.Var(zombie, var::cell_y))}), (Point{1166, 418}));
  });
}

}  // namespace

}  // namespace mover_stepping_test
