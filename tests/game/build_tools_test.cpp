// The engineer's build tools: the menu's two buttons at the level of the construction kit (no kit,
// no menu); a click on a button places the buildable on the menu's cell, levelled and owned, makes
// it the engineer's work and counts it, and the same release closes the menu; the limits and the
// bubble that says so; a new order gives back only work that cost something; a menu whose engineer
// is gone goes with its buttons; the tutorial hears of turrets only; and on the test map an
// engineer's turret, built from the menu, turns and fires at a zombie while the squad's bullets
// count down.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/game/draw_log.h"
#include "tests/game/map_objects_test_support.h"
#include "tests/game/survivor_test_support.h"

namespace build_tools_test {

namespace {

using namespace survivor_test;
using map_objects_test::EnterMap;

constexpr double kX = 946, kY = 550;  // a cell centre on open ground east of the squad's room
constexpr double kNoone = -4;
constexpr int kComponents = 5, kWood = 4, kBullets = 0;

// The tutorial hook's calls while it lives (the hook itself stands aside).
class TurretHook {
 public:
  TurretHook() : standIn_("rwl_Script_e_survivor_turret_created", &Record) { count() = 0; }
  bool Found() const { return standIn_.Found(); }
  static int& count() {
    static int n = 0;
    return n;
  }

 private:
  static Value& Record(CInstance*, CInstance*, Value& result, int, Value**) {
    ++count();
    return result;
  }
  HandlerStandIn standIn_;
};

CInstance* Engineer(GameHarness& h, double kit) {
  CInstance* e = h.Create(res::obj_engineer, 1166, 110);
  h.SetVar(e, var::equip_secondary, kit);
  return e;
}

// The menu as the engineer's right press opens it: made at (x, y), owned, then opened.
CInstance* Open(GameHarness& h, CInstance* owner, double x = kX, double y = kY) {
  CInstance* kit = h.Create(res::obj_build_toolkit, x, y);
  h.SetVar(kit, var::owner, double(owner->id));
  Builtin(h, "event_user", {1}, kit);
  return kit;
}

CInstance* ById(GameHarness& h, int object, double id) {
  for (CInstance* i : h.Instances(object))
    if (i->id == id) return i;
  return nullptr;
}

// A button's left release as the engine raises it for a click on it (the menu's global one follows).
void Release(GameHarness& h, CInstance* button) { Builtin(h, "event_perform", {6, 7}, button); }

void ClearAll(GameHarness& h) {
  for (int object : {res::abs_survivor, res::abs_buildable, res::obj_build_toolkit, res::obj_build_button, res::obj_bubble,
                     res::abs_zombie, res::obj_bullet})
    Clear(h, object);
  h.Step();
}

// The kit in the secondary slot gives the level of both buttons (beside the menu's point, each
// with its icon and object); without a construction kit the menu goes at once; an owner that is no
// engineer builds at the first level.
TEST(BuildToolsTest, TheMenuTakesItsLevelFromTheConstructionKit) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    RemoveKillerZones(h);
    const struct Case {
      const char* what;
      int object;
      double kit, level;  // level -1: no menu
    } cases[] = {
        {"CK I", res::obj_engineer, 0, 0},    {"CK II", res::obj_engineer, 1, 1},     {"CK III", res::obj_engineer, 2, 2},
        {"empty slot", res::obj_engineer, -1, -1}, {"another kit", res::obj_engineer, 3, -1}, {"a soldier", res::obj_soldier, -1, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      CInstance* owner = h.Create(c.object, 1166, 110);
      h.SetVar(owner, var::equip_secondary, c.kit);
      CInstance* kit = Open(h, owner);
      const std::vector<CInstance*> buttons = h.Instances(res::obj_build_button);
      if (c.level < 0) {
        EXPECT_FALSE(Real(Builtin(h, "instance_exists", {double(kit->id)})) > 0.5);
        EXPECT_TRUE(buttons.empty());
        ClearAll(h);
        continue;
      }
      ASSERT_EQ(buttons.size(), 2u);
      EXPECT_EQ(Real(h.Var(kit, var::turret)), buttons[0]->id);
      EXPECT_EQ(Real(h.Var(kit, var::mine)), buttons[1]->id);
      const struct {
        double dx;
        int sprite, object;
      } expected[] = {{-17, res::spr_turret_icon, res::obj_turret}, {17, res::spr_mine_icon, res::obj_mine}};
      for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(buttons[i]->x, kX + expected[i].dx);
        EXPECT_EQ(buttons[i]->y, kY);
        EXPECT_EQ(buttons[i]->sprite_index, expected[i].sprite);
        EXPECT_EQ(Real(h.Var(buttons[i], var::object)), expected[i].object);
        EXPECT_EQ(Real(h.Var(buttons[i], var::level)), c.level);
        EXPECT_EQ(Real(h.Var(buttons[i], var::toolkit)), kit->id);
        EXPECT_EQ(buttons[i]->image_speed, 0);
      }
      ClearAll(h);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A button places its buildable on the menu's cell at the button's level, owned by the engineer,
// who is sent to the cursor's cell with the new work; a turret has its level's statistics. At the
// limit the engineer says "I can't build more" for two seconds and nothing is placed or counted.
TEST(BuildToolsTest, AButtonPlacesAndCountsUpToTheLimit) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    HeldCursor held;
    ASSERT_TRUE(held.Found());
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    RemoveKillerZones(h);
    TurretHook hook;
    CInstance* e = Engineer(h, 2);
    SetCursor(h, 2, kNoone, kX + 10, kY - 30);
    h.Step();
    // Three mines, then the fourth is refused; one turret, then the second is refused.
    const struct Press {
      int button;  // 0 turret, 1 mine
      double x, y;
      bool placed;
    } presses[] = {{1, 1122, 286, true}, {1, 1122, 374, true}, {1, 1122, 462, true}, {1, 1122, 638, false},
                   {0, kX + 5, kY - 15, true}, {0, 1034, 638, false}};
    int mines = 0, turrets = 0;
    for (const Press& p : presses) {
      SCOPED_TRACE(std::to_string(p.button) + " at " + std::to_string(p.x) + "," + std::to_string(p.y));
      CInstance* kit = Open(h, e, p.x, p.y);
      const std::vector<CInstance*> buttons = h.Instances(res::obj_build_button);
      ASSERT_EQ(buttons.size(), 2u);
      const int object = p.button == 0 ? res::obj_turret : res::obj_mine;
      const size_t before = h.Instances(object).size();
      h.SetVar(e, var::new_target, 0);
      Release(h, buttons[p.button]);
      const std::vector<CInstance*> made = h.Instances(object);
      if (!p.placed) {
        EXPECT_EQ(made.size(), before);
        EXPECT_EQ(Real(h.Var(e, var::new_target)), 0);
        ASSERT_EQ(Bubbles(h, 70), 1);
        CInstance* b = h.Instances(res::obj_bubble).back();
        EXPECT_EQ(Real(h.Var(b, var::parent)), e->id);
        EXPECT_EQ(Real(h.Var(b, var::deltax)), 0);
        EXPECT_EQ(Real(h.Var(b, var::deltay)), -20);
        EXPECT_EQ(b->GetAlarm(0), 60);
        Clear(h, res::obj_bubble);
      } else {
        ASSERT_EQ(made.size(), before + 1);
        CInstance* b = made.back();
        (p.button == 0 ? turrets : mines) += 1;
        const std::vector<double> cell = Reals(h.Call(res::grid_align_pos, {p.x, p.y}));
        const double cx = cell.at(0), cy = cell.at(1);
        EXPECT_EQ(b->x, cx);
        EXPECT_EQ(b->y, cy);
        EXPECT_EQ(Real(h.Var(b, var::level)), 2);
        EXPECT_EQ(Real(h.Var(b, var::owner)), e->id);
        EXPECT_EQ(Real(h.Var(b, var::is_built)), 0);
        EXPECT_EQ(Real(h.Var(e, var::interaction_target)), b->id);
        EXPECT_EQ(Real(h.Var(e, var::interaction_progress)), 0);
        EXPECT_EQ(Real(h.Var(e, var::new_target)), 1);
        EXPECT_EQ(Real(h.Var(e, var::new_target_x)), 946);  // the cursor's cell
        EXPECT_EQ(Real(h.Var(e, var::new_target_y)), 506);
        if (p.button == 0) {
          EXPECT_EQ(Real(h.Var(b, var::range)), 400);
          EXPECT_EQ(Real(h.Var(b, var::damage)), 31.25);
          EXPECT_EQ(Real(h.Var(b, var::interaction_length)), 400);
        }
        EXPECT_TRUE(h.Instances(res::obj_bubble).empty());
      }
      EXPECT_EQ(Real(h.Var(e, var::mines_builded)), mines);
      EXPECT_EQ(Real(h.Var(e, var::turrets_builded)), turrets);
      Builtin(h, "event_user", {0}, kit);
      h.Step();
    }
    EXPECT_EQ(hook.count(), 0) << "the tutorial hears only of turrets on its own map";
    // Once the turret is gone another can be placed.
    Clear(h, res::obj_turret);
    h.Step();
    EXPECT_EQ(Real(h.Var(e, var::turrets_builded)), 0);
    Open(h, e);
    Release(h, h.Instances(res::obj_build_button)[0]);
    EXPECT_EQ(h.Instances(res::obj_turret).size(), 1u);
    EXPECT_EQ(Real(h.Var(e, var::turrets_builded)), 1);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// While the menu is open the HUD draws its buttons. A real click: on a button it places and then
// closes the menu (the button's release comes first); anywhere else it only closes it. A menu whose engineer is gone goes with both buttons.
TEST(BuildToolsTest, AnyLeftClickClosesTheMenuAndAButtonActsFirst) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    RemoveKillerZones(h);
    Interface(h);
    game_test::DrawLog log;
    CInstance* e = Engineer(h, 0);
    for (bool onButton : {true, false}) {
      SCOPED_TRACE(onButton);
      Open(h, e);
      h.MoveMouse(int(onButton ? kX - 17 : kX + 150), int(kY));
      h.Step();
      ASSERT_EQ(h.Instances(res::obj_build_button).size(), 2u);
      if (onButton) {
        EXPECT_EQ(h.Instances(res::obj_build_button)[0]->image_index, 1) << "lit under the mouse";
      }
      // The HUD draws the buttons over everything, each in its frame.
      log.Clear();
      h.Step();
      std::vector<std::vector<double>> drawn;
      for (const game_test::DrawCall& c : log.Calls("draw_sprite"))
        if (c.Number(0) == res::spr_turret_icon || c.Number(0) == res::spr_mine_icon)
          drawn.push_back({c.Number(0), c.Number(1), c.Number(2), c.Number(3)});
      EXPECT_EQ(drawn, (std::vector<std::vector<double>>{{double(res::spr_turret_icon), onButton ? 1.0 : 0.0, kX - 17, kY},
                                                         {double(res::spr_mine_icon), 0, kX + 17, kY}}));
      h.Click(1);
      h.Step(2);
      EXPECT_TRUE(h.Instances(res::obj_build_toolkit).empty());
      EXPECT_TRUE(h.Instances(res::obj_build_button).empty());
      EXPECT_EQ(h.Instances(res::obj_turret).size(), onButton ? 1u : 0u);
      Clear(h, res::obj_turret);
      h.Step();
    }
    Open(h, e);
    Clear(h, res::obj_engineer);
    h.Step(2);
    EXPECT_TRUE(h.Instances(res::obj_build_toolkit).empty());
    EXPECT_TRUE(h.Instances(res::obj_build_button).empty());
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A new order while the engineer has started, and paid for, its work: a turret or a mine started for
// nothing, so nothing comes back; a window's wood does. The unfinished buildable stays. The same
// rule holds for the engineer's own left-press orders.
TEST(BuildToolsTest, ANewOrderGivesBackOnlyWorkThatCostSomething) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    HeldCursor held;
    ASSERT_TRUE(held.Found());
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    RemoveKillerZones(h);
    CInstance* window = h.Instances(res::obj_window).at(0);
    CInstance* e = Engineer(h, 0);
    Select(h, e);
    SetCursor(h, 2, kNoone, kX, kY);
    h.Step();
    for (int object : {res::obj_turret, res::obj_mine, res::obj_light_tower}) {
      SCOPED_TRACE(object);
      CInstance* first = h.Create(object, 1122, 286);
      h.SetVar(first, var::owner, kNoone);
      SetResource(h, kComponents, 0);
      h.SetVar(e, var::interaction_target, double(first->id));
      h.SetVar(e, var::has_consumed, 1);
      Open(h, e);
      Release(h, h.Instances(res::obj_build_button)[1]);
      EXPECT_EQ(Resource(h, kComponents), 0);
      EXPECT_EQ(Real(h.Var(e, var::has_consumed)), 0);
      EXPECT_NE(ById(h, object, first->id), nullptr) << "the first stays unfinished";
      // The left-press order, once the menu is closed: the same.
      Clear(h, res::obj_build_toolkit);
      h.MoveMouse(int(kX), int(kY));
      h.Step();
      SetCursor(h, 2, kNoone, kX, kY);
      h.SetVar(e, var::interaction_target, double(first->id));
      h.SetVar(e, var::has_consumed, 1);
      Builtin(h, "event_perform", {6, 53}, e);
      EXPECT_EQ(Resource(h, kComponents), 0);
      EXPECT_EQ(Real(h.Var(e, var::has_consumed)), 0);
      for (int o : {res::obj_build_toolkit, res::obj_build_button, res::abs_buildable}) Clear(h, o);
      h.SetVar(e, var::mines_builded, 0);
      h.Step();
    }
    SetResource(h, kWood, 0);
    h.SetVar(e, var::interaction_target, double(window->id));
    h.SetVar(e, var::has_consumed, 1);
    Open(h, e);
    Release(h, h.Instances(res::obj_build_button)[1]);
    EXPECT_EQ(Resource(h, kWood), 10);
    EXPECT_EQ(Real(h.Var(e, var::has_consumed)), 0);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// On the tutorial map a placed turret tells the tutorial; a mine does not.
TEST(BuildToolsTest, TheTutorialHearsOfTurrets) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_tutorial));
    TurretHook hook;
    ASSERT_TRUE(hook.Found());
    CInstance* e = Engineer(h, 0);
    Open(h, e);
    Release(h, h.Instances(res::obj_build_button)[1]);
    EXPECT_EQ(hook.count(), 0);
    Open(h, e);
    Release(h, h.Instances(res::obj_build_button)[0]);
    EXPECT_EQ(hook.count(), 1);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The hook itself asks no room: it posts code 3 to the story's step check wherever it is called
// (the build button calls it on the tutorial map only).
TEST(BuildToolsTest, TheTurretHookPostsItsCodeToTheStory) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    CInstance* story = h.Create(res::obj_story_tutorial, 0, 0);
    ASSERT_TRUE(story);
    h.SetVar(story, var::tuple, Array2D({{-1, -1}}));
    h.Call(res::e_survivor_turret_created);
    EXPECT_EQ(Reals(h.Var(story, var::tuple)), (std::vector<double>{3, -1}));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// On the test map: the selected engineer, carrying CK I, right-clicks free ground and clicks the
// turret button; it walks over and builds the turret, which then turns toward a zombie, fires at
// it and wounds it, a squad bullet a shot.
TEST(BuildToolsTest, AnEngineersTurretTurnsAndFiresAtAZombie) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    RemoveKillerZones(h);
    Interface(h);
    CInstance* e = Engineer(h, 0);
    Select(h, e);
    SetResource(h, kBullets, 30);
    h.MoveMouse(int(kX), int(kY));
    h.Step(2);
    h.Click(2);
    h.Step();
    ASSERT_EQ(h.Instances(res::obj_build_toolkit).size(), 1u) << "the engineer opens the menu on free ground";
    CInstance* button = h.Instances(res::obj_build_button).at(0);
    h.MoveMouse(int(button->x), int(button->y));
    h.Step();
    h.Click(1);
    h.Step(2);
    ASSERT_EQ(h.Instances(res::obj_turret).size(), 1u);
    CInstance* t = h.Instances(res::obj_turret)[0];
    ASSERT_TRUE(h.RunUntil([&] { return Real(h.Var(t, var::is_built)) == 1; }, 900)) << "the engineer builds it";
    EXPECT_EQ(Real(h.Var(t, var::hp)), 50);
    CInstance* z = h.Create(res::obj_zombie, t->x + 150, t->y);
    h.SetVar(z, var::hp, 1000);
    HoldStill(h, z);
    ASSERT_TRUE(h.RunUntil([&] { return Real(h.Var(z, var::hp)) < 1000; }, 60));
    EXPECT_NEAR(std::fmod(t->image_angle + 90 + 720, 360), 0, 10) << "the barrel faces the zombie";
    EXPECT_LT(Resource(h, kBullets), 30);
    const double left = Resource(h, kBullets);
    h.Step(41);
    EXPECT_EQ(Resource(h, kBullets), left - 2);
    EXPECT_EQ(Real(h.Var(z, var::hp)), 1000 - 3 * 13.75);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace build_tools_test
