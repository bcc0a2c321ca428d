// The mover's life (what it starts with, what its Destroy frees, how it stops) and the movement
// controller's keys, captions and debug view.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/game/grid_test_support.h"

namespace mover_test {

namespace {

using namespace grid_test;

bool Exists(GameHarness& h, const GameValue& ds, int kind) { return Real(Builtin(h, "ds_exists", {ds, kind})) == 1; }
constexpr int kDsList = 2, kDsGrid = 5;  // ds_type_list, ds_type_grid

TEST(MoverTest, AMoverStartsStandingOnItsPointAndLeavesNothingBehind) {
  GameHarness game;
  game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    CInstance* mover = h.Create(res::abs_mover, 1001.5, 462.25);
    ASSERT_TRUE(mover);
    struct Start {
      int slot;
      double value;
    };
    const Start starts[] = {
        {var::target_x, 0},       {var::target_y, 0},         {var::can_move, 0},         {var::cell_x, 1001.5},
        {var::cell_y, 462.25},    {var::cell_xprevious, 1001.5}, {var::cell_yprevious, 462.25}, {var::last_step, 0},
        {var::new_target, 0},     {var::new_target_x, 0},     {var::new_target_y, 0},     {var::find_next_cell, 0},
        {var::angle, 180},        {var::target, -4},          {var::zombie_movement_target, -4},
        {var::zombie_movement_target_x, 0}, {var::zombie_movement_target_y, 0}, {var::zombie_extra_attack, 0},
        {var::zombie_bite_attack, 0}, {var::secondary_target, 0}, {var::secondary_interaction_target, -4},
    };
    for (const Start& s : starts) EXPECT_EQ(Real(h.Var(mover, s.slot)), s.value) << "slot " << s.slot;
    // Its own grids of the map's size, all 0, its lists empty, its path and motion grid made.
    const GameValue optimal = h.Var(mover, var::optimal), pole = h.Var(mover, var::pole), astar = h.Var(mover, var::astar);
    const GameValue path = h.Var(mover, var::astar_path);
    for (const GameValue& g : {optimal, pole}) {
      EXPECT_EQ(Real(Builtin(h, "ds_grid_width", {g})), 35);
      EXPECT_EQ(Real(Builtin(h, "ds_grid_height", {g})), 23);
      EXPECT_EQ(Real(Builtin(h, "ds_grid_get_sum", {g, 0, 0, 34, 22})), 0);
    }
    std::vector<GameValue> lists;
    for (int slot : {var::last_pos_x, var::last_pos_y, var::nearest_cells, var::targets_list}) {
      lists.push_back(h.Var(mover, slot));
      EXPECT_TRUE(Exists(h, lists.back(), kDsList));
      EXPECT_EQ(Real(Builtin(h, "ds_list_size", {lists.back()})), 0);
    }
    EXPECT_EQ(Real(Builtin(h, "path_exists", {path})), 1);
    // The motion grid covers the margin: its cell (0, 0) is the pixel (-264, -264).
    Builtin(h, "mp_grid_add_cell", {astar, 0, 0});
    EXPECT_EQ(Real(Builtin(h, "mp_grid_get_cell", {astar, 0, 0})), -1);
    EXPECT_EQ(Real(Builtin(h, "mp_grid_get_cell", {astar, 34, 22})), 0);
    EXPECT_EQ(Real(Builtin(h, "mp_grid_get_cell", {astar, 35, 22})), -1);

    // Destroyed: every structure it made is gone.
    Builtin(h, "instance_destroy", {}, mover);
    h.Step();
    for (const GameValue& g : {optimal, pole}) EXPECT_FALSE(Exists(h, g, kDsGrid));
    for (const GameValue& l : lists) EXPECT_FALSE(Exists(h, l, kDsList));
    EXPECT_EQ(Real(Builtin(h, "path_exists", {path})), 0);
    EXPECT_EQ(Real(Builtin(h, "mp_grid_get_cell", {astar, 34, 22})), -1) << "no such motion grid";

    // The controller's layers go with it.
    CInstance* controller = h.Instances(res::obj_movement_controller).at(0);
    const GameValue stat = h.Var(controller, var::pp_grid_static), dynamic = h.Var(controller, var::pp_grid_dynamic);
    EXPECT_TRUE(Exists(h, stat, kDsGrid));
    Builtin(h, "instance_destroy", {}, controller);
    h.Step();
    EXPECT_FALSE(Exists(h, stat, kDsGrid));
    EXPECT_FALSE(Exists(h, dynamic, kDsGrid));
  });
}

// A room that ends runs no Destroy events: the movers free their grids, lists and paths and the
// controller its layers at the room's end all the same, and a structure made afterwards under a
// freed id is not taken for theirs.
TEST(MoverTest, ARoomThatEndsLeavesNoMoverStructureBehind) {
  GameHarness game;
  game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    CInstance* mover = h.Create(res::abs_mover, 1001.5, 462.25);
    ASSERT_TRUE(mover);
    std::vector<GameValue> grids = {h.Var(mover, var::optimal), h.Var(mover, var::pole)};
    CInstance* controller = h.Instances(res::obj_movement_controller).at(0);
    grids.push_back(h.Var(controller, var::pp_grid_static));
    grids.push_back(h.Var(controller, var::pp_grid_dynamic));
    std::vector<GameValue> lists;
    for (int slot : {var::last_pos_x, var::last_pos_y, var::nearest_cells, var::targets_list}) lists.push_back(h.Var(mover, slot));
    const GameValue path = h.Var(mover, var::astar_path), scratch = h.Var(mover, var::scratch_path);
    const GameValue astar = h.Var(mover, var::astar);
    ASSERT_TRUE(h.GotoRoom(res::r_menu));
    for (const GameValue& g : grids) EXPECT_FALSE(Exists(h, g, kDsGrid));
    for (const GameValue& l : lists) EXPECT_FALSE(Exists(h, l, kDsList));
    for (const GameValue& p : {path, scratch}) EXPECT_EQ(Real(Builtin(h, "path_exists", {p})), 0);
    EXPECT_EQ(Real(Builtin(h, "mp_grid_get_cell", {astar, 34, 22})), -1) << "no such motion grid";
    // Back on a map: new movers get ids of their own and keep them.
    const GameValue later = Builtin(h, "ds_grid_create", {2, 2});
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    EXPECT_TRUE(Exists(h, later, kDsGrid));
    CInstance* next = h.Create(res::abs_mover, 1001.5, 462.25);
    ASSERT_TRUE(next);
    Builtin(h, "instance_destroy", {}, next);
    h.Step();
    EXPECT_TRUE(Exists(h, later, kDsGrid));
  });
}

TEST(MoverTest, EveryStopSnapsToTheCellCentreAndCancelsTheStuckAlarm) {
  GameHarness game;
  game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    CInstance* mover = h.Create(res::obj_soldier, 430, 401);
    struct Stop {
      bool debug;
      std::vector<GameValue> reason;
      const char* line;
    };
    const Stop stops[] = {
        {true, {"cm-1"}, "[can_move] reset: cm-1\n"},
        {true, {5}, "[can_move] reset: 5\n"},
        {true, {0.5}, "[can_move] reset: 0.50\n"},
        {true, {}, ""},
        {false, {"cm-2"}, ""},
    };
    for (const Stop& s : stops) {
      h.SetGlobal(var::debug, s.debug ? 1 : 0);
      h.SetVar(mover, var::can_move, 1);
      h.OnGameThread([&] {
        mover->SetPosition(430, 401);
        mover->SetAlarm(10, 5);
      });
      const size_t mark = h.Console().size();
      h.Call(res::can_move_reset, s.reason, mover);
      EXPECT_EQ(ConsoleSince(h, mark), s.line);
      EXPECT_EQ(Real(h.Var(mover, var::can_move)), 0);
      EXPECT_EQ(mover->x, 418);
      EXPECT_EQ(mover->y, 418);
      EXPECT_EQ(mover->GetAlarm(10), 0);
    }
    // A position left of the grid snaps to its first column.
    h.OnGameThread([&] { mover->SetPosition(-400, -1); });
    h.Call(res::can_move_reset, {}, mover);
    EXPECT_EQ(mover->x, -242);
    EXPECT_EQ(mover->y, -22);
  });
}

TEST(MoverTest, TheControllersKeysCaptionsAndDebugView) {
  GameHarness game(GameHarness::Frames::kDrawn);
  game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    // The map's interface sleeps (it counts as missing): the debug view works without it.
    CInstance* interface = h.Instances(res::obj_interface_controller).at(0);
    Builtin(h, "instance_deactivate_object", {double(interface->id)});
    CInstance* controller = h.Instances(res::obj_movement_controller).at(0);
    auto caption = [&] { return Text(Builtin(h, "window_get_caption")); };
    // The keypad's 0 to 5 choose the mode, debugging or not; nothing else does.
    struct Press {
      int key;
      double mode;
    };
    const Press presses[] = {{99, 3}, {103, 3}, {'1', 3}, {101, 5}, {96, 0}, {100, 4}};
    for (const Press& p : presses) {
      h.Key(p.key);
      h.Step();
      EXPECT_EQ(Real(h.Var(controller, var::map_debug_state)), p.mode) << p.key;
    }
    // Without debugging the caption is never touched.
    Builtin(h, "window_set_caption", {"untouched"});
    h.Step(2);
    EXPECT_EQ(caption(), "untouched");

    // With it, every frame names the mode, even without a selected survivor, whose absence the
    // interface reports.
    h.SetGlobal(var::debug, 1);
    const char* captions[] = {"Grid: None", "Grid: Static", "Grid: Dynamic", "Grid: Plus", "Grid: Optimal", "Grid: Summary"};
    for (int mode = 0; mode <= 5; ++mode) {
      h.SetVar(controller, var::map_debug_state, mode);
      const size_t mark = h.Console().size();
      h.Step();
      EXPECT_EQ(caption(), captions[mode]);
      EXPECT_NE(ConsoleSince(h, mark).find("[FAILED] Interface > Cannot get soldier index, an interface controller cannot be found.\n"),
                std::string::npos);
    }
    h.SetVar(controller, var::map_debug_state, 7);
    h.Step();
    EXPECT_EQ(caption(), "Grid: None");

    // With a selected survivor the cells are painted: spr_grid tinted by the sum at alpha 0.5
    // over the black room, yellow where nothing is, black where a layer blocks.
    CInstance* soldier = h.Create(res::obj_soldier, 1166, 462);  // clear of the probed cells
    Builtin(h, "instance_activate_object", {double(interface->id)});
    h.SetVar(interface, var::soldier_selected, double(soldier->id));
    auto near = [](uint32_t pixel, int r, int g, int b) {
      return std::abs(int(pixel >> 16 & 0xFF) - r) <= 2 && std::abs(int(pixel >> 8 & 0xFF) - g) <= 2 && std::abs(int(pixel & 0xFF) - b) <= 2;
    };
    const res::Probe& face = res::probe::spr_grid;
    const int fr = int(ProbePixel(face) >> 16 & 0xFF), fg = int(ProbePixel(face) >> 8 & 0xFF);
    // The plain faces of room cell (19, 10), free, and of the south wall's cell (3, 14); the new
    // interface moves the view 291 pixels left, so the map shows up to x 988.
    const int freeX = 19 * 44 + face.x, freeY = 10 * 44 + face.y, wallX = 3 * 44 + face.x, wallY = 14 * 44 + face.y;
    // Mode 0 paints nothing; the static layer shows through mode 1.
    h.SetVar(controller, var::map_debug_state, 0);
    h.Step(3);
    EXPECT_TRUE(near(h.Pixel(freeX, freeY), 0, 0, 0)) << std::hex << h.Pixel(freeX, freeY);
    h.SetVar(controller, var::map_debug_state, 1);
    h.Step(3);
    EXPECT_TRUE(near(h.Pixel(freeX, freeY), fr / 2, fg / 2, 0)) << std::hex << h.Pixel(freeX, freeY);
    EXPECT_TRUE(near(h.Pixel(wallX, wallY), 0, 0, 0)) << std::hex << h.Pixel(wallX, wallY);
    // The view leaves the drawing alpha at 1.
    EXPECT_EQ(Real(Builtin(h, "draw_get_alpha")), 1);
  });
}

}  // namespace

}  // namespace mover_test
