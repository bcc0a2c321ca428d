// The inventory and notebook screens over the test map: the details panel's texts, class icon and
// wound icons in each menu, the paper doll's gear panels by class, the digit keys that pick another
// survivor, and the backdrops the screen controllers lay down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/draw_text_form.h"
#include "tests/game/effects_test_support.h"
#include "tests/game/upgrade_test_support.h"

namespace inventory_screen_test {

namespace {

using namespace upgrade_test;
using game_test::Describe;
using game_test::TextState;

constexpr double kLightGrey = 12632256, kGrey = 8421504;

// The details panel of a soldier at level 7, poisoned and bleeding: name, level, class in its
// colours and fonts, and the wound icons in the inventory and skills menus only, never while the
// request still waits.
TEST(InventoryScreenTest, TheDetailsPanelShowsNameLevelClassAndTheWoundsWhereTheMenuHasRoom) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    CInstance* s = MapWithSoldier(h);
    ASSERT_TRUE(s);
    h.SetVar(s, var::name, Str("ANNA"));
    h.SetVar(s, var::level, 7);
    h.SetVar(s, var::is_poisoned, 1);
    h.SetVar(s, var::is_bleeding, 1);
    h.SetVar(s, var::is_infection, 0);
    Open(h, s, 2);
    const auto expected = [](double x, double y, bool wounds) {
      std::vector<std::string> want = {
          Describe("draw_text", {x, y - 13, "ANNA"}, TextState(res::fnt_avenger_20, 0, 1, kLightGrey)),
          Describe("draw_text", {x, y + 13, "LVL 7"}, TextState(res::fnt_avenger_20, 0, 1, 0)),
          Describe("draw_sprite", {res::spr_class_icon, 0, x + 208, y}),
          Describe("draw_text", {x + 231, y + 10, "soldier"}, TextState(res::fnt_avenger_14, 0, 1, kGrey))};
      if (wounds) {
        want.push_back(Describe("draw_sprite", {res::spr_inventory_buffs, 1, x + 178, y - 358}));
        want.push_back(Describe("draw_sprite", {res::spr_inventory_buffs, 0, x + 493, y - 358}));
      }
      return want;
    };
    const struct {
      int menu;
      bool wounds;
    } menus[] = {{res::upgrade_create_menu_inventory, true},
                 {res::upgrade_create_menu_craft, false},
                 {res::upgrade_create_menu_skilldex, true}};
    for (const auto& m : menus) {
      SCOPED_TRACE(m.menu);
      h.Call(m.menu, {res::obj_session_survival, 0, 0});
      h.Step();  // the old menu leaves the lists
      CInstance* panel = Only(h, res::obj_survivor_details);
      ASSERT_TRUE(panel);
      game_test::DrawLog log;
      h.Step();
      EXPECT_EQ(game_test::Drawn(log, panel), expected(panel->x, panel->y, m.wounds));
    }
    // The notebook makes no panel; one made there shows no wounds.
    h.Call(res::upgrade_create_menu_notebook, {res::obj_session_survival, 0, 0});
    h.Step();  // the old menu leaves the lists
    ASSERT_TRUE(h.Instances(res::obj_survivor_details).empty());
    CInstance* extra = h.Create(res::obj_survivor_details, 22, 452);
    {
      game_test::DrawLog log;
      h.Step();
      EXPECT_EQ(game_test::Drawn(log, extra), expected(22, 452, false));
    }
    // While the mission controller's alarm runs (a request waiting) the wounds stay hidden.
    h.Call(res::upgrade_create_menu_inventory, {res::obj_session_survival, 0, 0});
    h.Step();
    CInstance* panel = Only(h, res::obj_survivor_details);
    ASSERT_TRUE(panel);
    CInstance* session = h.Instances(res::obj_session_survival)[0];
    effects_test::Set(h, session, "alarm", 100, 0);
    {
      game_test::DrawLog log;
      h.Step();
      EXPECT_EQ(game_test::Drawn(log, panel), expected(panel->x, panel->y, false));
    }
    effects_test::Set(h, session, "alarm", -1, 0);
    // Closed: the panel is gone with the overlay.
    h.Call(res::upgrade_close);
    h.Step();
    EXPECT_TRUE(h.Instances(res::obj_survivor_details).empty());
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The level reads "LVL MAX" above 20; each class has its icon frame and name, any other object
// "error"; the infection has its own icon; without a survivor the panel draws nothing.
TEST(InventoryScreenTest, LevelsClassesAndTheInfectionIcon) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    // The paper doll's body of a zombie is no concern here.
    game_test::HandlerStandIn body("rwl_Script_interface_draw_body", +[](CInstance*, CInstance*, Value& r, int, Value**) -> Value& {
      return r;
    });
    CInstance* s = MapWithSoldier(h);
    ASSERT_TRUE(s);
    Open(h, s, 2);
    CInstance* session = h.Instances(res::obj_session_survival)[0];
    CInstance* panel = Only(h, res::obj_survivor_details);
    ASSERT_TRUE(panel);
    const double x = panel->x, y = panel->y;
    const struct {
      int object;
      double level;
      const char* levelText;
      double frame;
      const char* name;
    } cases[] = {{res::obj_engineer, 20, "LVL 20", 1, "engineer"},
                 {res::obj_medic, 21, "LVL MAX", 2, "medic"},
                 {res::obj_soldier, 1, "LVL 1", 0, "soldier"},
                 {res::obj_zombie, 3, "LVL 3", 0, "error"}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      CInstance* who = h.Create(c.object, kX, kY + 88);
      h.SetVar(who, var::name, Str("X"));
      h.SetVar(who, var::level, c.level);
      h.SetVar(who, var::is_poisoned, 0);
      h.SetVar(who, var::is_bleeding, 0);
      h.SetVar(who, var::is_infection, 1);
      h.SetVar(session, var::upgrade_target, double(who->id));
      game_test::DrawLog log;
      h.Step();
      const std::vector<std::string> want = {
          Describe("draw_text", {x, y - 13, "X"}, TextState(res::fnt_avenger_20, 0, 1, kLightGrey)),
          Describe("draw_text", {x, y + 13, c.levelText}, TextState(res::fnt_avenger_20, 0, 1, 0)),
          Describe("draw_sprite", {res::spr_class_icon, c.frame, x + 208, y}),
          Describe("draw_text", {x + 231, y + 10, c.name}, TextState(res::fnt_avenger_14, 0, 1, kGrey)),
          Describe("draw_sprite", {res::spr_inventory_buffs, 2, x + 793, y - 358})};
      EXPECT_EQ(game_test::Drawn(log, panel), want);
      Builtin(h, "instance_destroy", {}, who);
      h.Step();
    }
    // The target gone: the panel draws nothing.
    game_test::DrawLog log;
    h.Step();
    EXPECT_TRUE(game_test::Drawn(log, panel).empty());
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The panel scripts the paper doll calls, in order, recorded (they draw nothing meanwhile).
std::vector<int>& Panels() {
  static std::vector<int> calls;
  return calls;
}
template <int kScript>
Value& RecordPanel(CInstance*, CInstance*, Value& result, int, Value**) {
  Panels().push_back(kScript);
  return result;
}

// The body, then the gear panels of the survivor's class while the doll shows gear.
TEST(InventoryScreenTest, ThePaperDollDrawsTheBodyAndTheGearOfTheClass) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    using game_test::HandlerStandIn;
    HandlerStandIn body("rwl_Script_interface_draw_body", &RecordPanel<res::interface_draw_body>);
    HandlerStandIn wp("rwl_Script_interface_draw_weapon_primary", &RecordPanel<res::interface_draw_weapon_primary>);
    HandlerStandIn ws("rwl_Script_interface_draw_weapon_secondary", &RecordPanel<res::interface_draw_weapon_secondary>);
    HandlerStandIn mp("rwl_Script_interface_draw_medic_primary", &RecordPanel<res::interface_draw_medic_primary>);
    HandlerStandIn ms("rwl_Script_interface_draw_medic_secondary", &RecordPanel<res::interface_draw_medic_secondary>);
    HandlerStandIn ep("rwl_Script_interface_draw_engineer_primary", &RecordPanel<res::interface_draw_engineer_primary>);
    HandlerStandIn es("rwl_Script_interface_draw_engineer_secondary", &RecordPanel<res::interface_draw_engineer_secondary>);
    HandlerStandIn armor("rwl_Script_interface_draw_armor", &RecordPanel<res::interface_draw_armor>);
    ASSERT_TRUE(body.Found() && wp.Found() && ws.Found() && mp.Found() && ms.Found() && ep.Found() && es.Found() && armor.Found());
    CInstance* s = MapWithSoldier(h);
    ASSERT_TRUE(s);
    Open(h, s, 2);
    CInstance* session = h.Instances(res::obj_session_survival)[0];
    CInstance* doll = Only(h, res::obj_survivor_display);
    ASSERT_TRUE(doll);
    Clear(h, res::obj_survivor_details);  // it reads what only survivors carry
    const struct {
      int object;
      double tag, gear;
      std::vector<int> panels;
    } cases[] = {
        {res::obj_soldier, 0, 1,
         {res::interface_draw_body, res::interface_draw_weapon_primary, res::interface_draw_weapon_secondary, res::interface_draw_armor}},
        {res::obj_medic, 0, 1, {res::interface_draw_body, res::interface_draw_medic_primary, res::interface_draw_medic_secondary}},
        {res::obj_engineer, 0, 1,
         {res::interface_draw_body, res::interface_draw_engineer_primary, res::interface_draw_engineer_secondary,
          res::interface_draw_armor}},
        {res::obj_engineer, 1, 1,
         {res::interface_draw_body, res::interface_draw_weapon_primary, res::interface_draw_engineer_secondary,
          res::interface_draw_armor}},
        {res::obj_zombie, 0, 1, {res::interface_draw_body}},
        {res::obj_soldier, 0, 0, {res::interface_draw_body}},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.object) + " tag " + std::to_string(c.tag));
      CInstance* who = h.Create(c.object, kX, kY + 88);
      h.SetVar(who, var::tag_number, c.tag);
      h.SetVar(session, var::upgrade_target, double(who->id));
      h.SetVar(doll, var::show_gear_info, c.gear);
      Panels().clear();
      h.Step();
      EXPECT_EQ(Panels(), c.panels);
      Builtin(h, "instance_destroy", {}, who);
      h.Step();
    }
    // Without a survivor (the last one gone, or none chosen) the doll draws nothing.
    for (double none : {double(s->id), -4.0}) {
      if (none > 0) Builtin(h, "instance_destroy", {}, s);
      h.SetVar(session, var::upgrade_target, none);
      h.Step();
      Panels().clear();
      h.Step();
      EXPECT_TRUE(Panels().empty()) << none;
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Digit key i picks survivor i in instance order; of several pressed together the highest wins;
// digits beyond the squad, and any digit in the notebook, change nothing.
TEST(InventoryScreenTest, DigitKeysPickTheSurvivorInInstanceOrder) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    CInstance* s = MapWithSoldier(h);
    ASSERT_TRUE(s);
    ASSERT_TRUE(h.Create(res::obj_medic, kX, kY + 88) && h.Create(res::obj_engineer, kX, kY + 176));
    Open(h, s, 2);
    const double controller = Only(h, res::obj_inventory_controller)->id;
    const auto nth = [&](int i) { return Real(Builtin(h, "instance_find", {res::abs_survivor, i})); };
    const auto target = [&] { return Real(h.Call(res::upgrade_get_survivor)); };
    const struct {
      std::vector<int> keys;
      int picked;  // -1: unchanged
    } cases[] = {{{'2'}, 1}, {{'5'}, -1}, {{'1'}, 0}, {{'1', '3'}, 2}, {{'3', '2'}, 2}, {{'4'}, -1}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.keys.size());
      const double before = target();
      for (int k : c.keys) h.KeyDown(k);
      h.Step();
      for (int k : c.keys) h.KeyUp(k);
      EXPECT_EQ(target(), c.picked < 0 ? before : nth(c.picked));
      h.Step();
    }
    EXPECT_EQ(Only(h, res::obj_inventory_controller)->id, controller) << "the menu is not rebuilt";
    // The notebook does not listen to the digits.
    h.Call(res::upgrade_create_menu_notebook, {res::obj_session_survival, 0, 0});
    const double before = target();
    h.Key(before == nth(0) ? '2' : '1');
    h.Step(2);
    EXPECT_EQ(target(), before);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Each screen controller lays its backdrop at its corner in the draw-end pass: the inventory's own
// picture, the skills picture for the notebook. The notebook page draws itself only at draw end,
// and the tutorial's test message draws nothing.
TEST(InventoryScreenTest, TheControllersLayTheirBackdropsAndTheNotebookPageDrawsItself) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    CInstance* s = MapWithSoldier(h);
    ASSERT_TRUE(s);
    Open(h, s, 2);
    const struct {
      int menu, controller, background;
    } cases[] = {{res::upgrade_create_menu_inventory, res::obj_inventory_controller, res::bg_inventory},
                 {res::upgrade_create_menu_notebook, res::obj_notebook_controller, res::bg_skilldex}};
    for (const auto& c : cases) {
      h.Call(c.menu, {res::obj_session_survival, 0, 0});
      h.Step();  // the old menu leaves the lists
      CInstance* controller = Only(h, c.controller);
      ASSERT_TRUE(controller);
      game_test::DrawLog log;
      h.Step();
      const std::vector<std::string> drawn = game_test::Drawn(log, controller);
      ASSERT_FALSE(drawn.empty());
      EXPECT_EQ(drawn[0], Describe("draw_background", {c.background, controller->x, controller->y}));
    }
    CInstance* page = h.Create(res::_obj_notebook, 640, 344);
    CInstance* message = h.Create(res::obj_tutor_test_msg, 300, 300);
    ASSERT_TRUE(page && message);
    game_test::DrawLog log;
    h.Step();
    EXPECT_EQ(game_test::Drawn(log, page), std::vector<std::string>{Describe("draw_self", {})});
    EXPECT_TRUE(game_test::Drawn(log, message).empty());
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace inventory_screen_test
