// The upgrade mode on the test map: the request and the freeze five steps later, the menus built at
// view 0's corner under a row of navigators that stays, the return button's press and release and
// Escape, the close, the post effect of the screen controllers, and the scripts without a mission
// controller.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/game/draw_log.h"
#include "tests/game/effects_test_support.h"
#include "tests/game/upgrade_test_support.h"

namespace upgrade_mode_test {

namespace {

using namespace upgrade_test;
using effects_test::Get;
using effects_test::Set;

constexpr int kEscape = 27;

bool Exists(GameHarness& h, double id) { return Real(Builtin(h, "instance_exists", {id})) > 0.5; }

CInstance* Session(GameHarness& h) {
  const std::vector<CInstance*> found = h.Instances(res::obj_session_survival);
  return found.empty() ? nullptr : found[0];
}

// The frame a navigator drew itself with in the last step.
double FrameDrawn(const game_test::DrawLog& log, CInstance* navigator) {
  const std::vector<game_test::DrawCall> calls = log.Calls("draw_sprite", navigator);
  return calls.size() == 1 ? calls[0].Number(1) : -1;
}

// The mission controller's alarm freezes the map five steps after the request; until then the map
// runs on and the overlay answers active. Then only the mission controller, the squad, the
// interface, the cursor, the debug and data objects, the tutorials and the overlay run.
TEST(UpgradeModeTest, TheMapFreezesFiveStepsAfterTheRequestButForTheWhitelist) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    CInstance* s = MapWithSoldier(h);
    ASSERT_TRUE(s);
    CInstance* medic = h.Create(res::obj_medic, kX, kY + 88);
    const std::vector<std::pair<CInstance*, bool>> kept = {
        {Session(h), true},
        {s, true},
        {medic, true},
        {Interface(h), true},
        {h.Instances(res::obj_data)[0], true},
        {h.Create(res::obj_cursor_display, 0, 0), true},
        {h.Create(res::obj_base_tutorial, 0, 0), true},
        {h.Create(res::obj_story_tutorial, 0, 0), true},
        {h.Instances(res::obj_door)[0], false},
        {h.Instances(res::obj_window)[0], false},
        {h.Instances(res::obj_lighting_controller)[0], false},
        {h.Instances(res::obj_movement_controller)[0], false},
        {h.Instances(res::obj_effects_controller)[0], false},
    };
    for (const auto& [i, on] : kept) ASSERT_TRUE(i);
    EXPECT_EQ(Real(h.Call(res::upgrade_is_active)), 0);
    h.Call(res::upgrade_initiate, {double(s->id), 2});
    EXPECT_EQ(Real(h.Call(res::upgrade_is_active)), 1) << "active from the request on";
    EXPECT_EQ(Real(h.Call(res::upgrade_get_survivor)), s->id);
    for (int step = 1; step <= 4; ++step) {
      h.Step();
      EXPECT_EQ(Real(h.Call(res::upgrade_is_active)), 1) << step;
      EXPECT_TRUE(Exists(h, kept[8].first->id)) << "the map runs on: step " << step;
      EXPECT_TRUE(h.Instances(res::abs_upgrade_overlay_object).empty()) << step;
    }
    h.Step();
    for (const auto& [i, on] : kept) EXPECT_EQ(Exists(h, i->id), on) << i->id;
    EXPECT_TRUE(Only(h, res::obj_inventory_controller));
    // Nothing else runs: every active instance is one of the whitelist's or the overlay's.
    double counted = 0;
    for (int object : {res::obj_session_survival, res::abs_survivor, res::obj_interface_controller, res::obj_data,
                       res::obj_cursor_display, res::obj_debug, res::obj_base_tutorial, res::obj_story_tutorial,
                       res::abs_upgrade_overlay_object, res::obj_survivor_details})
      counted += Real(Builtin(h, "instance_number", {object}));
    EXPECT_EQ(Real(Builtin(h, "instance_number", {-3})), counted);
    EXPECT_EQ(Real(h.Call(res::upgrade_is_active)), 1);

    // The close wakes every instance again and forgets the survivor; the overlay, its details
    // panel and the bubbles are gone.
    h.Call(res::bubble_create, {double(s->id), 0, 0, 69, 10});
    ASSERT_EQ(h.Instances(res::obj_bubble).size(), 1u);
    h.Call(res::upgrade_close);
    for (const auto& [i, on] : kept) EXPECT_TRUE(Exists(h, i->id)) << i->id;
    h.Step();
    EXPECT_TRUE(h.Instances(res::abs_upgrade_overlay_object).empty());
    EXPECT_TRUE(h.Instances(res::obj_survivor_details).empty());
    EXPECT_TRUE(h.Instances(res::obj_bubble).empty());
    EXPECT_EQ(Real(h.Call(res::upgrade_get_survivor)), -4);
    EXPECT_EQ(Real(h.Call(res::upgrade_is_active)), 0);
    EXPECT_EQ(Real(h.Var(Session(h), var::upgrade_menu)), 0);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Each menu stands at view 0's corner with the row of navigators below; the inventory lights its
// button. Switching menus keeps the row's buttons where they are, replaces the menu's objects and
// lights the other button; after many switches one screen controller and one details panel remain.
TEST(UpgradeModeTest, MenusStandAtTheViewCornerAndSwitchUnderTheSameRow) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    CInstance* s = MapWithSoldier(h);
    ASSERT_TRUE(s);
    CInstance* session = Session(h);
    constexpr double vx = 44, vy = 62;
    Set(h, session, "view_xview", vx, 0);
    Set(h, session, "view_yview", vy, 0);
    Open(h, s, 2);
    EXPECT_EQ(Real(h.Var(session, var::upgrade_menu)), 2);
    const struct {
      int object;
      double x, y;
    } placed[] = {{res::obj_navigator_inventory, vx + 94, vy + 597},   {res::obj_navigator_skilldex, vx + 197, vy + 597},
                  {res::obj_navigator_return, vx + 300, vy + 597},     {res::obj_inventory_controller, vx, vy},
                  {res::obj_survivor_display, vx + 552, vy + 364},     {res::obj_survivor_details, vx + 22, vy + 452}};
    std::vector<double> row;
    for (const auto& p : placed) {
      CInstance* i = Only(h, p.object);
      ASSERT_TRUE(i) << p.object;
      EXPECT_EQ(i->x, p.x) << p.object;
      EXPECT_EQ(i->y, p.y) << p.object;
      if (row.size() < 3) row.push_back(i->id);
    }
    EXPECT_EQ(Real(h.Var(Only(h, res::obj_survivor_display), var::show_gear_info)), 1);
    // Lit: the inventory's button while its screen is open; the mouse is over none.
    CInstance* information = h.Create(res::obj_navigator_information, vx + 500, vy + 597);
    {
      game_test::DrawLog log;
      h.Step();
      EXPECT_EQ(FrameDrawn(log, Only(h, res::obj_navigator_inventory)), 1);
      EXPECT_EQ(FrameDrawn(log, Only(h, res::obj_navigator_skilldex)), 0);
      EXPECT_EQ(FrameDrawn(log, Only(h, res::obj_navigator_return)), 0);
      EXPECT_EQ(FrameDrawn(log, information), 0);
    }

    // The skills menu: its controller, six general buttons and the soldier's two class buttons in
    // the zigzag column, the paper doll's body alone and the details panel.
    h.Call(res::upgrade_create_menu_skilldex, {res::obj_session_survival, vx, vy});
    h.Step();  // the destroyed leave the lists
    EXPECT_EQ(Real(h.Var(session, var::upgrade_menu)), 3);
    EXPECT_TRUE(h.Instances(res::obj_inventory_controller).empty());
    ASSERT_TRUE(Only(h, res::obj_skilldex_controller));
    std::vector<std::vector<double>> buttons;
    for (CInstance* b : h.Instances(res::obj_skilldex_button))
      buttons.push_back({Real(h.Var(b, var::skill)), Real(h.Var(b, var::is_bonus_skill)), b->x - vx, b->y - vy});
    std::sort(buttons.begin(), buttons.end());
    const std::vector<std::vector<double>> column = {
        {0, 0, 271, 162},       {1, 0, 306, 201},       {2, 0, 271, 240},       {3, 0, 306, 279},      {4, 0, 271, 318},
        {5, 0, 306, 357},       {6, 1, 651, 162},       {7, 1, 686, 201}};
    EXPECT_EQ(buttons, column);
    ASSERT_TRUE(Only(h, res::obj_survivor_display));
    EXPECT_EQ(Real(h.Var(Only(h, res::obj_survivor_display), var::show_gear_info)), 0);
    EXPECT_TRUE(Only(h, res::obj_survivor_details));
    {
      game_test::DrawLog log;
      h.Step();
      EXPECT_EQ(FrameDrawn(log, Only(h, res::obj_navigator_inventory)), 0);
      EXPECT_EQ(FrameDrawn(log, Only(h, res::obj_navigator_skilldex)), 1);
    }

    // The notebook: its controller alone; the information button lights.
    h.Call(res::upgrade_create_menu_notebook, {res::obj_session_survival, vx, vy});
    h.Step();
    EXPECT_EQ(Real(h.Var(session, var::upgrade_menu)), 4);
    EXPECT_TRUE(h.Instances(res::obj_skilldex_button).empty());
    EXPECT_TRUE(h.Instances(res::obj_survivor_display).empty());
    EXPECT_TRUE(h.Instances(res::obj_survivor_details).empty());
    ASSERT_TRUE(Only(h, res::obj_notebook_controller));
    {
      game_test::DrawLog log;
      h.Step();
      EXPECT_EQ(FrameDrawn(log, information), 1);
      EXPECT_EQ(FrameDrawn(log, Only(h, res::obj_navigator_skilldex)), 0);
    }

    // Many switches, through every menu: the row unchanged, one controller, one details panel.
    const int menus[] = {res::upgrade_create_menu_inventory, res::upgrade_create_menu_craft, res::upgrade_create_menu_skilldex,
                         res::upgrade_create_menu_inventory};
    for (int round = 0; round < 5; ++round)
      for (int menu : menus) h.Call(menu, {res::obj_session_survival, vx, vy});
    h.Step();
    EXPECT_EQ(Real(h.Var(session, var::upgrade_menu)), 2);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Exists(h, row[size_t(i)])) << i;
    EXPECT_EQ(h.Instances(res::obj_navigator_inventory).size() + h.Instances(res::obj_navigator_skilldex).size() +
                  h.Instances(res::obj_navigator_return).size(),
              3u);
    EXPECT_EQ(h.Instances(res::obj_inventory_controller).size(), 1u);
    EXPECT_TRUE(h.Instances(res::obj_craft_controller).empty());
    EXPECT_TRUE(h.Instances(res::obj_schematic_window).empty());
    EXPECT_TRUE(h.Instances(res::obj_skilldex_controller).empty());
    EXPECT_EQ(h.Instances(res::obj_survivor_display).size(), 1u);
    EXPECT_EQ(h.Instances(res::obj_survivor_details).size(), 1u);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The crafting menu's objects and where they stand; the skills menu without a survivor makes the six
// general buttons only; each class gets its own two class skills.
TEST(UpgradeModeTest, TheCraftingMenuAndTheSkillButtonsByClass) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    CInstance* s = MapWithSoldier(h);
    ASSERT_TRUE(s);
    CInstance* session = Session(h);
    Open(h, s, 1);
    const struct {
      int object;
      double x, y;
    } placed[] = {{res::obj_craft_controller, 0, 0},
                  {res::obj_survivor_display, 200, 365},
                  {res::obj_survivor_details, 22, 452},
                  {res::obj_schematic_window, 660, 110},
                  {res::obj_navigator_return, 300, 597}};
    const double vx = Get(h, session, "view_xview", 0), vy = Get(h, session, "view_yview", 0);
    for (const auto& p : placed) {
      CInstance* i = Only(h, p.object);
      ASSERT_TRUE(i) << p.object;
      EXPECT_EQ(i->x, vx + p.x) << p.object;
      EXPECT_EQ(i->y, vy + p.y) << p.object;
    }
    EXPECT_EQ(Real(h.Var(Only(h, res::obj_survivor_display), var::show_gear_info)), 1);
    EXPECT_EQ(Real(h.Var(session, var::upgrade_menu)), 1);

    const struct {
      int object;  // -1: no survivor
      std::vector<double> skills;
    } cases[] = {{res::obj_soldier, {0, 1, 2, 3, 4, 5, 6, 7}},
                 {res::obj_engineer, {0, 1, 2, 3, 4, 5, 8, 9}},
                 {res::obj_medic, {0, 1, 2, 3, 4, 5, 10, 11}},
                 {-1, {0, 1, 2, 3, 4, 5}}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.object);
      CInstance* who = c.object < 0 ? nullptr : h.Create(c.object, kX, kY + 88);
      h.SetVar(session, var::upgrade_target, who ? double(who->id) : -4.0);
      h.Call(res::upgrade_create_menu_skilldex, {res::obj_session_survival, vx, vy});
      h.Step();
      std::vector<double> skills;
      for (CInstance* b : h.Instances(res::obj_skilldex_button)) skills.push_back(Real(h.Var(b, var::skill)));
      std::sort(skills.begin(), skills.end());
      EXPECT_EQ(skills, c.skills);
      if (who) Builtin(h, "instance_destroy", {}, who);
      h.Step();
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The return button closes the overlay on a press and a release both on it; a press on it released
// elsewhere, or a press elsewhere released on it, leaves the overlay open. Escape's release closes
// it whatever the button holds; before the row exists Escape does nothing here.
TEST(UpgradeModeTest, TheReturnButtonClosesOnAPressAndReleaseOnItAndOnEscape) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    CInstance* s = MapWithSoldier(h);
    ASSERT_TRUE(s);
    CInstance* session = Session(h);
    const std::pair<int, int> off = {700, 300};
    const struct {
      const char* what;
      bool pressOn, releaseOn, closes;
    } cases[] = {{"press and release on it", true, true, true},
                 {"released beside it", true, false, false},
                 {"pressed beside it", false, true, false},
                 {"neither on it", false, false, false}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      if (Real(h.Var(session, var::upgrade_menu)) == 0) Open(h, s, 2);
      CInstance* back = Only(h, res::obj_navigator_return);
      ASSERT_TRUE(back);
      const std::pair<int, int> on = {int(back->x), int(back->y)};
      const auto press = c.pressOn ? on : off, release = c.releaseOn ? on : off;
      h.MoveMouse(press.first, press.second);
      h.Step();
      h.ButtonDown();
      h.Step();
      EXPECT_EQ(Real(h.Var(back, var::pressed)), c.pressOn ? 1 : 0);
      h.MoveMouse(release.first, release.second);
      h.Step();
      h.ButtonUp();
      h.Step();
      EXPECT_EQ(Real(h.Var(session, var::upgrade_menu)), c.closes ? 0 : 2);
      EXPECT_EQ(h.Instances(res::abs_upgrade_overlay_object).empty(), c.closes);
      if (!c.closes) {
        EXPECT_EQ(Real(h.Var(back, var::pressed)), 0) << "any release lets go";
      }
    }

    // Escape while the request waits: nothing here; the overlay opens all the same.
    h.Call(res::upgrade_close);
    h.Step();
    h.Call(res::upgrade_initiate, {double(s->id), 2});
    h.Key(kEscape);
    h.Step(2);
    EXPECT_EQ(Real(h.Call(res::upgrade_is_active)), 1);
    h.Step(3);
    ASSERT_TRUE(Only(h, res::obj_navigator_return));
    // Escape once the row stands, with the button held pressed: closed.
    h.SetVar(Only(h, res::obj_navigator_return), var::pressed, 1);
    h.Key(kEscape);
    h.Step();
    EXPECT_EQ(Real(h.Call(res::upgrade_is_active)), 1) << "the press alone closes nothing";
    h.Step();
    EXPECT_EQ(Real(h.Call(res::upgrade_is_active)), 0);
    EXPECT_TRUE(h.Instances(res::abs_upgrade_overlay_object).empty());
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A click on a menu's navigator builds its menu at view 0's corner; a click on the open menu's
// button builds it afresh.
TEST(UpgradeModeTest, AClickOnANavigatorBuildsItsMenu) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    CInstance* s = MapWithSoldier(h);
    ASSERT_TRUE(s);
    CInstance* session = Session(h);
    Open(h, s, 2);
    const double first = Only(h, res::obj_inventory_controller)->id;
    const struct {
      int navigator, controller;
      double menu;
    } clicks[] = {{res::obj_navigator_skilldex, res::obj_skilldex_controller, 3},
                  {res::obj_navigator_inventory, res::obj_inventory_controller, 2},
                  {res::obj_navigator_inventory, res::obj_inventory_controller, 2}};
    double previous = first;
    for (const auto& c : clicks) {
      CInstance* button = Only(h, c.navigator);
      ASSERT_TRUE(button);
      h.MoveMouse(int(button->x), int(button->y));
      {
        game_test::DrawLog log;
        h.Step();
        EXPECT_EQ(Real(h.Var(button, var::hover)), 1);
        EXPECT_EQ(FrameDrawn(log, button), 1) << "lit under the mouse";
      }
      h.Click();
      h.Step();
      EXPECT_EQ(Real(h.Var(session, var::upgrade_menu)), c.menu);
      CInstance* controller = Only(h, c.controller);
      ASSERT_TRUE(controller);
      EXPECT_NE(controller->id, previous) << "built afresh";
      EXPECT_EQ(controller->x, Get(h, session, "view_xview", 0));
      previous = controller->id;
      h.Step();
    }
    // The mouse gone, the skills button (its screen closed) goes dark.
    CInstance* skills = Only(h, res::obj_navigator_skilldex);
    h.MoveMouse(700, 300);
    game_test::DrawLog log;
    h.Step();
    EXPECT_EQ(Real(h.Var(skills, var::hover)), 0);
    EXPECT_EQ(FrameDrawn(log, skills), 0);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The screen controllers run the post effect exactly while they live: on when one is made, off when
// it goes, and on again for the next menu's.
TEST(UpgradeModeTest, ThePostEffectRunsExactlyWhileAScreenControllerLives) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    CInstance* s = MapWithSoldier(h);
    ASSERT_TRUE(s);
    h.SetGlobal(var::fullscreen_effect, 0);  // as the cursor's creation leaves it in the game
    const auto effect = [&] { return Real(h.Global(var::fullscreen_effect)); };
    EXPECT_EQ(effect(), 0);
    h.Call(res::upgrade_initiate, {double(s->id), 2});
    h.Step(4);
    EXPECT_EQ(effect(), 0) << "not while the request waits";
    h.Step();
    EXPECT_EQ(effect(), 1);
    const struct {
      int menu;
      double on;
    } switches[] = {{res::upgrade_create_menu_notebook, 1}, {res::upgrade_create_menu_inventory, 1},
                    {res::upgrade_create_menu_inventory, 1}, {res::upgrade_create_menu_notebook, 1}};
    for (const auto& w : switches) {
      h.Call(w.menu, {res::obj_session_survival, 0, 0});
      EXPECT_EQ(effect(), w.on) << w.menu;
      h.Step();
    }
    h.Call(res::upgrade_close);
    EXPECT_EQ(effect(), 0);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Without a mission controller the scripts do nothing: not active, no survivor, no request, no
// target, and the close touches nothing.
TEST(UpgradeModeTest, WithoutAMissionControllerTheScriptsDoNothing) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    CInstance* s = MapWithSoldier(h);
    ASSERT_TRUE(s);
    Clear(h, res::obj_session_survival);
    h.Step();
    CInstance* bubble = h.Create(res::obj_bubble, 100, 100);
    ASSERT_TRUE(bubble);
    h.Call(res::upgrade_initiate, {double(s->id), 2});
    h.Call(res::upgrade_set_target, {double(s->id)});
    h.Call(res::upgrade_close);
    h.Step(6);
    EXPECT_EQ(Real(h.Call(res::upgrade_is_active)), 0);
    EXPECT_EQ(Real(h.Call(res::upgrade_get_survivor)), -4);
    EXPECT_TRUE(h.Instances(res::abs_upgrade_overlay_object).empty());
    EXPECT_TRUE(Exists(h, bubble->id)) << "the close took nothing down";
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The target changes only to a survivor that exists, and the menu is not rebuilt for it.
TEST(UpgradeModeTest, TheTargetChangesOnlyToAnExistingSurvivor) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    CInstance* s = MapWithSoldier(h);
    ASSERT_TRUE(s);
    CInstance* medic = h.Create(res::obj_medic, kX, kY + 88);
    Open(h, s, 2);
    const double controller = Only(h, res::obj_inventory_controller)->id;
    h.Call(res::upgrade_set_target, {double(medic->id)});
    EXPECT_EQ(Real(h.Call(res::upgrade_get_survivor)), medic->id);
    h.Call(res::upgrade_set_target, {123456789.0});
    h.Call(res::upgrade_set_target, {-4.0});
    EXPECT_EQ(Real(h.Call(res::upgrade_get_survivor)), medic->id);
    EXPECT_EQ(Only(h, res::obj_inventory_controller)->id, controller);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The crafting menu tells the base's tutorial, in the base room only; the skills menu tells the
// map tutorial's story wherever it is built.
TEST(UpgradeModeTest, TheMenusTellTheTutorials) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    for (const int room : {res::r_map_test, res::r_map_base}) {
      SCOPED_TRACE(room);
      ASSERT_TRUE(EnterWithoutSquad(h, room));
      game_test::MarkHintsSeen(h);
      CInstance* base = h.Create(res::obj_base_tutorial, 0, 0);
      CInstance* story = h.Create(res::obj_story_tutorial, 0, 0);
      ASSERT_TRUE(base && story);
      h.SetVar(base, var::tuple, -1);
      h.SetVar(story, var::tuple, -1);
      h.Call(res::upgrade_create_menu_craft, {res::obj_session_survival, 0, 0});
      if (room == res::r_map_base) {
        EXPECT_EQ(Reals(h.Var(base, var::tuple)), std::vector<double>({1, -1}));
      } else {
        EXPECT_EQ(Real(h.Var(base, var::tuple)), -1);
      }
      EXPECT_EQ(Real(h.Var(story, var::tuple)), -1);
      h.Call(res::upgrade_create_menu_skilldex, {res::obj_session_survival, 0, 0});
      EXPECT_EQ(Reals(h.Var(story, var::tuple)), std::vector<double>({7, -1}));
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace upgrade_mode_test
