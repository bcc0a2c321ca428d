// A mover's plans on the test map: user event 5 toward a point, a door (trimmed route), across
// the walls' bounds (cross), past standing and walking survivors, and its two failures with the
// bubble; user event 6 toward a survivor and a turret, without a target, and the zombies' doors.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/game/grid_test_support.h"

namespace mover_planning_test {

namespace {

using namespace grid_test;

using Points = std::vector<std::pair<double, double>>;

Points PathOf(GameHarness& h, CInstance* mover) {
  const GameValue path = h.Var(mover, var::astar_path);
  Points points;
  const int n = int(Real(Builtin(h, "path_get_number", {path})));
  for (int i = 0; i < n; ++i)
    points.emplace_back(Real(Builtin(h, "path_get_point_x", {path, i})), Real(Builtin(h, "path_get_point_y", {path, i})));
  return points;
}

// Sends the mover toward a point and runs its user event 5; gives the console it wrote.
std::string Plan(GameHarness& h, CInstance* mover, double x, double y) {
  h.SetVar(mover, var::new_target_x, x);
  h.SetVar(mover, var::new_target_y, y);
  h.SetVar(mover, var::new_target, 1);
  const size_t mark = h.Console().size();
  Builtin(h, "event_user", {5}, mover);
  return ConsoleSince(h, mark);
}

double Cell(GameHarness& h, const GameValue& grid, int c, int r) { return Real(Builtin(h, "ds_grid_get", {grid, c, r})); }
double Motion(GameHarness& h, CInstance* mover, int c, int r) {
  return Real(Builtin(h, "mp_grid_get_cell", {h.Var(mover, var::astar), c, r}));
}

TEST(MoverPlanningTest, APlanInsideTheSquadsRoom) {
  GameHarness game;
  game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    CInstance* me = h.Create(res::obj_soldier, 418, 418);  // grid cell (15, 15)
    CInstance* standing = h.Create(res::obj_medic, 374, 506);   // (14, 17)
    CInstance* walking = h.Create(res::obj_engineer, 462, 374);  // (16, 14)
    h.SetVar(walking, var::can_move, 1);
    ASSERT_TRUE(me && standing && walking);
    Builtin(h, "ds_list_add", {h.Var(me, var::last_pos_x), 5});
    const std::string lines = Plan(h, me, 462, 506);
    EXPECT_EQ(lines,
              "interactive: -4\n[map_define] interactive: -4\nstart: 15, 15; target: 16, 17\nCalulate a path\nFinished\n");
    // The wave route, in pixels from the mover to the destination.
    EXPECT_EQ(PathOf(h, me), (Points{{418, 418}, {462, 462}, {462, 506}}));
    struct Expected {
      int slot;
      double value;
    };
    const Expected after[] = {{var::can_move, 1}, {var::find_next_cell, 1}, {var::last_step, 0}, {var::new_target, 0},
                          {var::move_result, 1}, {var::cross, 0}, {var::interactive, -4}, {var::target_x, 0},
                          {var::target_y, 0}, {var::new_target_x, 462}, {var::new_target_y, 506}};
    for (const Expected& s : after) EXPECT_EQ(Real(h.Var(me, s.slot)), s.value) << "slot " << s.slot;
    EXPECT_EQ(Real(Builtin(h, "ds_list_size", {h.Var(me, var::last_pos_x)})), 0);
    // The standing survivor holds its cell of the motion grid, the walking one does not; both
    // are marked in the wave map.
    EXPECT_EQ(Motion(h, me, 14, 17), -1);
    EXPECT_EQ(Motion(h, me, 16, 14), 0);
    EXPECT_EQ(Motion(h, me, 15, 15), 0);
    EXPECT_EQ(Motion(h, me, 12, 12), -1) << "a wall";
    EXPECT_EQ(Real(Element(h.Var(me, var::map), 17, 14)), -1);
    EXPECT_EQ(Real(Element(h.Var(me, var::map), 14, 16)), -1);
    // The field: the wave from the destination's cell, the ridge along the route.
    EXPECT_EQ(Cell(h, h.Var(me, var::pole), 16, 17), 99);
    EXPECT_EQ(Cell(h, h.Var(me, var::pole), 14, 17), 0) << "blocked in the motion grid";
    EXPECT_EQ(Cell(h, h.Var(me, var::optimal), 15, 15), 7);
    EXPECT_EQ(Cell(h, h.Var(me, var::optimal), 16, 16), 10);
    EXPECT_EQ(Cell(h, h.Var(me, var::optimal), 16, 17), 12);

    // Left of the room the wave's cells cut toward zero: x = -10 is wave column 6, though its
    // grid cell is column 5.
    CInstance* outside = h.Create(res::obj_soldier, -10, 200);
    EXPECT_NE(Plan(h, outside, 100, 200).find("start: 6, 10; target: 8, 10\n"), std::string::npos);
    EXPECT_EQ(PathOf(h, outside).front(), (std::pair<double, double>{22, 198}));

    // With debugging: the map, both routes and the start line's whole numbers.
    h.SetGlobal(var::debug, 1);
    h.OnGameThread([&] { me->SetPosition(420.5, 418); });
    const std::string debugLines = Plan(h, me, 462, 506);
    for (const char* expected : {"[abs_mover user5] defined map:\n", "start: 15, 15; target: 16, 17\n", "[Lee] path found\nnormal path:\nPath length: 3\n",
                                 "reversed path:\nPath length: 3\n  Point 0: 418, 418\n"})
      EXPECT_NE(debugLines.find(expected), std::string::npos) << expected << "\n" << debugLines;
  });
}

TEST(MoverPlanningTest, ToADoorAcrossTheBoundsAndAroundTheWalls) {
  GameHarness game;
  game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    CInstance* me = h.Create(res::obj_soldier, 418, 418);
    CInstance* door = h.Instances(res::obj_door).at(0);
    CInstance* window = h.Instances(res::obj_window).at(0);
    ASSERT_NE(door, window);
    // Onto the door: the route into its cell is cut back to the last point outside its mask,
    // which becomes the destination and the target.
    std::string lines = Plan(h, me, 286, 374);
    EXPECT_NE(lines.find("interactive: " + std::to_string(door->id) + "\n"), std::string::npos) << lines;
    EXPECT_EQ(PathOf(h, me), (Points{{418, 418}, {374, 374}, {330, 374}}));
    for (int slot : {var::new_target_x, var::target_x}) EXPECT_EQ(Real(h.Var(me, slot)), 330);
    for (int slot : {var::new_target_y, var::target_y}) EXPECT_EQ(Real(h.Var(me, slot)), 374);
    EXPECT_EQ(Real(h.Var(me, var::cross)), 0);
    EXPECT_EQ(Real(Element(h.Var(me, var::doors_list), 0)), door->id);

    // Out of the walls' bounds (44 to 747 across, 264 to 659 down): the route crosses, out of the
    // squad's room's open east side.
    h.SetVar(me, var::can_move, 0);
    lines = Plan(h, me, 1000, 400);
    EXPECT_EQ(Real(h.Var(me, var::cross)), 1);
    EXPECT_EQ(Real(h.Var(me, var::can_move)), 1);
    const Points out = PathOf(h, me);
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out.front(), (std::pair<double, double>{418, 418}));
    EXPECT_EQ(out.back(), (std::pair<double, double>{990, 418}));
    // Into the office behind the door: the route passes the door, which stays open in the motion
    // grid; a door off the route is closed.
    h.SetVar(me, var::can_move, 0);
    Plan(h, me, 242, 418);
    const Points in = PathOf(h, me);
    ASSERT_GE(in.size(), 2u);
    EXPECT_EQ(in.back(), (std::pair<double, double>{242, 418}));
    bool throughDoor = false;
    for (const auto& p : in) throughDoor = throughDoor || p == std::pair<double, double>{286, 374};
    EXPECT_TRUE(throughDoor);
    EXPECT_EQ(Real(Element(h.Var(me, var::doors_list), 0)), door->id);
    EXPECT_EQ(Motion(h, me, 12, 14), 0);
    CInstance* aside = h.Create(res::obj_door, 1166, 66);
    h.SetVar(me, var::can_move, 0);
    Plan(h, me, 242, 418);
    EXPECT_EQ(Motion(h, me, 32, 7), -1);

    // The whole route inside the destination's mask: the mover keeps its own cell's centre.
    CInstance* wide = h.Create(res::obj_door, 990, 600);
    Scale(h, wide, 20, 2);  // 220 x 92 pixels round (990, 600)
    h.OnGameThread([&] { me->SetPosition(995, 590); });
    Plan(h, me, 1034, 600);
    EXPECT_EQ(Real(h.Var(me, var::interactive)), wide->id);
    EXPECT_EQ(PathOf(h, me), (Points{{990, 594}}));
    for (int slot : {var::new_target_x, var::target_x}) EXPECT_EQ(Real(h.Var(me, slot)), 990);
    for (int slot : {var::new_target_y, var::target_y}) EXPECT_EQ(Real(h.Var(me, slot)), 594);
    ASSERT_TRUE(aside);
  });
}

TEST(MoverPlanningTest, APlanWithoutARouteShowsTheBlockedBubble) {
  GameHarness game;
  game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    CInstance* me = h.Create(res::obj_soldier, 418, 418);
    CInstance* mate = h.Create(res::obj_soldier, 462, 506);
    ASSERT_TRUE(me && mate);
    h.SetVar(me, var::can_move, 1);  // a walking mover keeps walking
    struct Failure {
      const char* what;
      double x, y;
      const char* line;
      bool routeCleared;
    };
    // Past the grid the motion grid finds nothing; on a standing survivor only the wave map
    // blocks (the first route ignores survivors), and the wave search empties the route.
    const Failure failures[] = {
        {"outside the grid", 5000, 5000, "block 1\n", false},
        {"inside a wall", 66, 374, "block 1\n", false},
        {"on a standing survivor", 462, 506, "block 2\n", true},
    };
    size_t bubbles = 0;
    for (const Failure& f : failures) {
      const std::string lines = Plan(h, me, f.x, f.y);
      EXPECT_NE(lines.find(f.line), std::string::npos) << f.what << "\n" << lines;
      EXPECT_EQ(lines.find("start: ") != std::string::npos, f.routeCleared) << f.what;
      EXPECT_EQ(Real(h.Var(me, var::new_target)), 0) << f.what;
      EXPECT_EQ(Real(h.Var(me, var::can_move)), 1) << f.what;
      EXPECT_EQ(Real(h.Var(me, var::move_result)), 0) << f.what;
      if (f.routeCleared) {
        EXPECT_EQ(PathOf(h, me), Points{}) << f.what;
      }
      // The bubble: over the mover, 20 pixels up, text 61 for 2 seconds.
      const auto found = h.Instances(res::obj_bubble);
      ASSERT_EQ(found.size(), ++bubbles) << f.what;
      CInstance* bubble = found.back();
      EXPECT_EQ(Real(h.Var(bubble, var::parent)), me->id);
      EXPECT_EQ(Real(h.Var(bubble, var::deltax)), 0);
      EXPECT_EQ(Real(h.Var(bubble, var::deltay)), -20);
      EXPECT_EQ(BubbleRow(h, bubble), 61);
      EXPECT_EQ(bubble->GetAlarm(0), 60);
      EXPECT_EQ(bubble->x, me->x);
    }

    // Without the map's controllers there is nothing to plan on.
    for (int controller : {res::obj_session_survival, res::obj_movement_controller}) {
      for (CInstance* c : h.Instances(controller)) Builtin(h, "instance_destroy", {}, c);
      h.Step();
      const std::string lines = Plan(h, me, 462, 462);
      EXPECT_EQ(lines, controller == res::obj_session_survival
                           ? "[abs_mover user5] No mission controller in the room: the plan is refused\n"
                           : "[abs_mover user5] No movement controller in the room: the plan is refused\n");
      EXPECT_EQ(Real(h.Var(me, var::new_target)), 0);
    }
    const size_t mark = h.Console().size();
    Builtin(h, "event_user", {6}, me);
    EXPECT_EQ(ConsoleSince(h, mark), "[abs_mover user6] No movement controller in the room: the plan is refused\n");
  });
}

TEST(MoverPlanningTest, AZombiePlansTowardItsNearestTarget) {
  GameHarness game;
  game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    RemoveKillerZones(h);  // the zombie is moved into one's place
    CInstance* zombie = h.Create(res::obj_zombie, 990, 462);    // room cell (22, 10)
    CInstance* near = h.Create(res::obj_soldier, 1078, 462);    // two cells east
    CInstance* far = h.Create(res::obj_soldier, 1166, 198);
    CInstance* turret = h.Create(res::obj_turret, 990, 638);    // four cells south
    ASSERT_TRUE(zombie && near && far && turret);
    EXPECT_EQ(Real(h.Var(zombie, var::entry_point)), res::obj_window);
    EXPECT_EQ(Real(h.Var(zombie, var::velocity)), 0.25);
    const GameValue targets = h.Var(zombie, var::targets_list);
    auto replan = [&](std::vector<double> candidates) {
      for (double id : candidates) Builtin(h, "ds_list_add", {targets, id});
      h.SetVar(zombie, var::zombie_extra_attack, 1);
      h.SetVar(zombie, var::new_target, 1);
      Builtin(h, "event_user", {6}, zombie);
    };
    replan({double(far->id), double(near->id)});
    EXPECT_EQ(Real(h.Var(zombie, var::zombie_movement_target)), near->id);
    EXPECT_EQ(Real(h.Var(zombie, var::target)), -4) << "planning does not engage";
    EXPECT_EQ(Real(h.Var(zombie, var::zombie_movement_target_x)), 1078);
    EXPECT_EQ(Real(h.Var(zombie, var::zombie_movement_target_y)), 462);
    // The route stops at the cell before the target.
    EXPECT_EQ(Real(h.Var(zombie, var::new_target_x)), 1034);
    EXPECT_EQ(Real(h.Var(zombie, var::new_target_y)), 462);
    EXPECT_EQ(PathOf(h, zombie), (Points{{990, 462}, {1034, 462}}));
    for (const auto& [slot, value] : std::vector<std::pair<int, double>>{
             {var::can_move, 1}, {var::new_target, 0}, {var::find_next_cell, 1}, {var::zombie_extra_attack, 0}})
      EXPECT_EQ(Real(h.Var(zombie, slot)), value) << slot;
    EXPECT_EQ(Real(Builtin(h, "ds_list_size", {targets})), 0) << "the candidates are used up";
    EXPECT_EQ(Cell(h, h.Var(zombie, var::pole), 29, 16), 99);

    // A turret blocks with the colliders, but its own cell is opened to reach it.
    h.SetVar(zombie, var::can_move, 0);
    replan({double(turret->id)});
    EXPECT_EQ(Real(h.Var(zombie, var::zombie_movement_target)), turret->id);
    EXPECT_EQ(Motion(h, zombie, 28, 20), 0);
    EXPECT_EQ(Real(h.Var(zombie, var::new_target_y)), 594);
    EXPECT_EQ(Real(h.Var(zombie, var::can_move)), 1);

    // A target in the zombie's own cell: the destination is its own position, in whole numbers.
    h.OnGameThread([&] { zombie->SetPosition(1080.7, 470.2); });
    replan({double(near->id)});
    EXPECT_EQ(Real(h.Var(zombie, var::new_target_x)), 1080);
    EXPECT_EQ(Real(h.Var(zombie, var::new_target_y)), 470);

    // No target: a retry within a second of steps, nothing else changes.
    h.SetVar(zombie, var::can_move, 0);
    h.SetVar(zombie, var::new_target, 1);
    h.OnGameThread([&] { zombie->SetAlarm(11, -1); });
    Builtin(h, "event_user", {6}, zombie);
    EXPECT_GE(zombie->GetAlarm(11), 0);
    EXPECT_LE(zombie->GetAlarm(11), 30);
    EXPECT_EQ(Real(h.Var(zombie, var::can_move)), 0);
    EXPECT_EQ(Real(h.Var(zombie, var::new_target)), 1);
    const double gone = far->id;
    Builtin(h, "instance_destroy", {}, far);
    h.Step();
    replan({gone});
    EXPECT_EQ(Real(h.Var(zombie, var::can_move)), 0) << "a destroyed candidate is no target";

    // Zombies that come in through windows do not pass closed doors; door zombies do.
    replan({double(near->id)});
    EXPECT_EQ(Motion(h, zombie, 12, 14), -1);
    EXPECT_EQ(Motion(h, zombie, 12, 17), 0) << "windows are worked at, not walls";
    h.SetVar(zombie, var::entry_point, res::obj_door);
    replan({double(near->id)});
    EXPECT_EQ(Motion(h, zombie, 12, 14), 0);
    CInstance* door = h.Instances(res::obj_door).at(0);
    h.SetVar(zombie, var::entry_point, res::obj_window);
    h.SetVar(door, var::ignore, 1);
    replan({double(near->id)});
    EXPECT_EQ(Motion(h, zombie, 12, 14), 0) << "an open door";
  });
}

}  // namespace

}  // namespace mover_planning_test
