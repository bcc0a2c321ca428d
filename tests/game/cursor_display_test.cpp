// The game's own pointer: drawn on every screen but the survival maps, where it shows only while
// the pause screen, an upgrade menu, a popup window or a tool holds the pointer; none during a
// screen freeze; pressed while the button is held; drawn by the post effect (at the GUI position,
// scaled on a full screen) while that is on. The resource tips over the HUD strip's counters, in
// room and in GUI coordinates, edges included and gaps empty. One pointer however often the menus
// are entered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "tests/game/draw_log.h"
#include "tests/game/effects_test_support.h"
#include "tests/game/menu_test_support.h"
#include "tests/game/survivor_test_support.h"

namespace cursor_display_test {

namespace {

using namespace survivor_test;
using game_test::DrawCall;
using game_test::DrawLog;

CInstance* Pointer(GameHarness& h) {
  const std::vector<CInstance*> all = h.Instances(res::obj_cursor_display);
  return all.size() == 1 ? all[0] : nullptr;
}

// The pointers the display drew in the last step: frame, x, y, scale.
std::vector<std::vector<double>> Drawn(const DrawLog& log, CInstance* pointer) {
  std::vector<std::vector<double>> drawn;
  for (const DrawCall& c : log.Calls("draw_sprite_ext", pointer)) {
    EXPECT_EQ(c.Number(0), res::spr_cursor);
    EXPECT_EQ((std::vector<double>{c.Number(6), c.Number(7), c.Number(8)}), (std::vector<double>{0, 16777215, 1}));
    EXPECT_EQ(c.Number(4), c.Number(5));
    drawn.push_back({c.Number(1), c.Number(2), c.Number(3), c.Number(4)});
  }
  return drawn;
}
std::vector<std::vector<double>> StepAndDraw(GameHarness& h, CInstance* pointer) {
  DrawLog log;
  h.Step();
  return Drawn(log, pointer);
}

// The resource tips asked for while it lives (the tip script stands aside): x, y, resource.
class TipLog {
 public:
  TipLog() : standIn_("rwl_Script_tutorial_draw_yellow_popup", &Record) { Tips().clear(); }
  bool Found() const { return standIn_.Found(); }
  std::vector<std::vector<double>> Take() {
    std::vector<std::vector<double>> taken = Tips();
    Tips().clear();
    return taken;
  }

 private:
  static std::vector<std::vector<double>>& Tips() {
    static std::vector<std::vector<double>> tips;
    return tips;
  }
  static Value& Record(CInstance*, CInstance*, Value& result, int argc, Value** args) {
    std::vector<double> call;
    for (int i = 0; i < argc; ++i) call.push_back(Value_ToReal(args[i]));
    Tips().push_back(call);
    return result;
  }
  HandlerStandIn standIn_;
};

// The resource counter holding a point relative to the strip's corner (of the view or of the GUI
// layer), edges included; -1 in the gaps and outside.
double CounterAt(double x, double y) {
  const struct {
    double resource, left, top;
  } counters[] = {{0, 0, 475}, {3, 135, 475}, {1, 0, 539}, {4, 135, 539}, {2, 0, 604}, {5, 135, 604}};
  for (const auto& c : counters)
    if (x >= c.left && x <= c.left + 133 && y >= c.top && y <= c.top + 58) return c.resource;
  return -1;
}

// Where the pointer shows: every frame in the menus, the campaign's maps and the end screens
// (pressed while the button is held), none during a screen freeze; on the survival maps only
// while something holds the pointer.
TEST(CursorDisplayTest, ThePointerByRoomAndWhatHoldsIt) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(game_test::OpenMenu(h));
    CInstance* pointer = Pointer(h);
    ASSERT_NE(pointer, nullptr);
    const int id = pointer->id;
    EXPECT_EQ(effects_test::Get(h, pointer, "depth"), -99999);
    EXPECT_EQ(effects_test::Get(h, pointer, "persistent"), 1);
    EXPECT_EQ(Real(h.Global(var::fullscreen_effect)), 0);
    double mx = 0, my = 0;
    std::tie(mx, my) = h.MoveMouse(20, 300);
    EXPECT_EQ(StepAndDraw(h, pointer), (std::vector<std::vector<double>>{{0, mx, my, 1}})) << "the menu";
    h.ButtonDown();
    h.Step();
    EXPECT_EQ(StepAndDraw(h, pointer), (std::vector<std::vector<double>>{{1, mx, my, 1}})) << "held";
    h.ButtonUp();
    h.Step();
    h.SetGlobal(var::interface_nocursors, 1);
    EXPECT_TRUE(StepAndDraw(h, pointer).empty()) << "a freeze pending";
    h.SetGlobal(var::interface_nocursors, 0);

    for (int room : {res::r_map_tutorial, res::r_nmap_craft, res::rm_gameover}) {
      ASSERT_TRUE(h.GotoRoom(room)) << room;
      ASSERT_NE(Pointer(h), nullptr) << room;
      ASSERT_EQ(Pointer(h)->id, id) << room << ": the same pointer, kept";
      pointer = Pointer(h);
      std::tie(mx, my) = h.MoveMouse(500, 300);
      EXPECT_EQ(StepAndDraw(h, pointer), (std::vector<std::vector<double>>{{0, mx, my, 1}})) << room;
    }

    // The test map: the map cursor stands in for it until something holds the pointer.
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    pointer = Pointer(h);
    ASSERT_NE(pointer, nullptr);
    std::tie(mx, my) = h.MoveMouse(500, 300);
    const std::vector<std::vector<double>> shown = {{0, mx, my, 1}};
    EXPECT_TRUE(StepAndDraw(h, pointer).empty()) << "nothing holds it";
    h.Call(res::popup_create, {1});
    ASSERT_EQ(h.Instances(res::obj_popup_window).size(), 1u);
    EXPECT_EQ(StepAndDraw(h, pointer), shown) << "a popup window";
    h.SetGlobal(var::interface_nocursors, 1);
    EXPECT_TRUE(StepAndDraw(h, pointer).empty()) << "a freeze pending, even with a window";
    h.SetGlobal(var::interface_nocursors, 0);
    Clear(h, res::obj_popup_window);
    h.Step();
    EXPECT_TRUE(StepAndDraw(h, pointer).empty()) << "the window gone";
    CInstance* pause = h.Create(res::obj_pause, 0, 0);
    ASSERT_TRUE(pause);
    EXPECT_EQ(StepAndDraw(h, pointer), shown) << "the pause screen";
    Clear(h, res::obj_pause);
    h.Step();
    EXPECT_TRUE(StepAndDraw(h, pointer).empty());
    h.SetGlobal(var::tutorial_state, game_test::Array2D({std::vector<double>(14, 1)}));
    const std::vector<CInstance*> squad = h.Instances(res::obj_soldier);
    ASSERT_FALSE(squad.empty());
    h.Call(res::upgrade_initiate, {double(squad[0]->id), 2});
    for (int i = 0; i < 8 && Real(h.Call(res::upgrade_is_active)) < 0.5; ++i) h.Step();
    ASSERT_EQ(Real(h.Call(res::upgrade_is_active)), 1);
    EXPECT_EQ(StepAndDraw(h, pointer), shown) << "an upgrade menu";
    h.Call(res::upgrade_close);
    h.Step(2);
    EXPECT_TRUE(StepAndDraw(h, pointer).empty());
    // A tool holding the pointer: the flag as it stands when the pointer draws (the controller,
    // which clears it at the start of every step, taken away).
    Clear(h, res::obj_interface_controller);
    h.SetGlobal(var::mouse_over, 1);
    EXPECT_EQ(StepAndDraw(h, pointer), shown) << "the pointer held";
    h.SetGlobal(var::mouse_over, 0);
    EXPECT_TRUE(StepAndDraw(h, pointer).empty());
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The tips over the counters of the HUD strip: the first counter in table order that holds the
// pointer, edges included, none in the gaps; in the tutorial both in room coordinates and on the
// GUI layer (the view starts 291 pixels left of the room), on the test map the GUI layer's alone
// unless something holds the pointer; none while a popup window or the pause screen is open, nor
// over the map.
TEST(CursorDisplayTest, ResourceTipsOverTheCountersEdgesAndGaps) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    TipLog tips;
    ASSERT_TRUE(tips.Found());
    ASSERT_TRUE(game_test::OpenMenu(h));
    ASSERT_TRUE(h.GotoRoom(res::r_map_tutorial));
    ASSERT_NE(Pointer(h), nullptr);
    constexpr double kViewX = -291;
    const struct {
      double x, y;  // from the view's corner
      double resource;  // -1: none
    } cases[] = {
        {0, 475, 0},   {133, 533, 0},  {66, 500, 0},   {134, 500, -1}, {135, 475, 3}, {268, 533, 3},
        {269, 500, -1}, {60, 534, -1}, {60, 538, -1},  {0, 539, 1},    {135, 539, 4}, {60, 597, 1},
        {60, 600, -1},  {60, 604, 2},  {268, 662, 5},  {200, 663, -1}, {60, 474, -1},
    };
    int edgesReached = 0;
    for (const auto& c : cases) {
      const auto [mx, my] = h.MoveMouse(int(kViewX + c.x), int(c.y));
      // The window shows the view scaled, so a few room points cannot be reached: the point reached
      // is tested, and the case's own answer only when it is the point asked for.
      const double rx = mx - kViewX, ry = my;
      if (rx == c.x && ry == c.y) {
        ++edgesReached;
        EXPECT_EQ(CounterAt(rx, ry), c.resource) << c.x << ", " << c.y;
      }
      h.Step();
      tips.Take();
      h.Step();
      const double gx = Real(Builtin(h, "device_mouse_x_to_gui", {0})), gy = Real(Builtin(h, "device_mouse_y_to_gui", {0}));
      std::vector<std::vector<double>> want;
      if (CounterAt(rx, ry) >= 0) want.push_back({mx + 30.0, my - 70.0, CounterAt(rx, ry)});
      if (CounterAt(gx, gy) >= 0) want.push_back({gx + 30, gy - 70, CounterAt(gx, gy)});
      EXPECT_EQ(tips.Take(), want) << c.x << ", " << c.y << " reached " << rx << ", " << ry << " gui " << gx << ", " << gy;
    }
    EXPECT_GE(edgesReached, 10);
    // Over the map, and with a popup window open: no tip.
    h.MoveMouse(300, 500);
    h.Step();
    tips.Take();
    h.Step();
    EXPECT_TRUE(tips.Take().empty()) << "over the map";
    h.MoveMouse(int(kViewX + 10), 480);
    h.Call(res::popup_create, {1});
    h.Step();
    tips.Take();
    h.Step();
    EXPECT_TRUE(tips.Take().empty()) << "a popup window";
    Clear(h, res::obj_popup_window);

    // The test map: the GUI layer's tip alone, and the room's too while the pointer is held. The
    // GUI layer is the window's size here, which shows the view scaled: its tip is where the
    // pointer shows on it.
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    constexpr double kTestViewY = 43;  // the test map's view starts 43 pixels down the room
    const auto [tx, ty] = h.MoveMouse(int(kViewX + 60), int(kTestViewY + 620));
    h.Step();
    tips.Take();
    h.Step();
    const double gx = Real(Builtin(h, "device_mouse_x_to_gui", {0})), gy = Real(Builtin(h, "device_mouse_y_to_gui", {0}));
    const double inView = CounterAt(tx - kViewX, ty - kTestViewY), onGui = CounterAt(gx, gy);
    ASSERT_GE(inView, 0);
    ASSERT_GE(onGui, 0);
    EXPECT_EQ(tips.Take(), (std::vector<std::vector<double>>{{gx + 30, gy - 70, onGui}}));
    Clear(h, res::obj_interface_controller);
    h.SetGlobal(var::mouse_over, 1);
    h.Step();
    EXPECT_EQ(tips.Take(), (std::vector<std::vector<double>>{{tx + 30.0, ty - 70.0, inView}, {gx + 30, gy - 70, onGui}}));
    CInstance* pause = h.Create(res::obj_pause, 0, 0);
    ASSERT_TRUE(pause);
    h.Step();
    EXPECT_TRUE(tips.Take().empty()) << "the pause screen";
    Clear(h, res::obj_pause);
    h.SetGlobal(var::mouse_over, 0);

  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The post effect on: the display draws nothing of its own (no pointer, no tip); the effect draws
// the pointer through user event 0 at its place on the GUI layer, scaled on a full-screen display
// by the smaller ratio of display to frame.
TEST(CursorDisplayTest, UnderThePostEffectThePointerIsDrawnOnTheGuiLayer) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    TipLog tips;
    ASSERT_TRUE(game_test::OpenMenu(h));
    ASSERT_TRUE(h.GotoRoom(res::r_map_tutorial));
    CInstance* pointer = Pointer(h);
    ASSERT_NE(pointer, nullptr);
    const auto [mx, my] = h.MoveMouse(-200, 500);
    h.SetGlobal(var::fullscreen_effect, 1);
    EXPECT_TRUE(StepAndDraw(h, pointer).empty());
    tips.Take();
    h.Step();
    EXPECT_TRUE(tips.Take().empty());

    DrawLog log;
    Builtin(h, "event_user", {0}, pointer);
    const double gx = Real(Builtin(h, "device_mouse_x_to_gui", {0})), gy = Real(Builtin(h, "device_mouse_y_to_gui", {0}));
    EXPECT_NE(std::make_pair(gx, gy), std::make_pair(double(mx), double(my))) << "the GUI layer's place, not the room's";
    EXPECT_EQ(Drawn(log, pointer), (std::vector<std::vector<double>>{{0, gx, gy, 1}})) << "windowed";

    Builtin(h, "window_set_fullscreen", {1});
    h.Step(2);
    ASSERT_EQ(Real(Builtin(h, "window_get_fullscreen")), 1);
    const GameValue frame = GameValue(effects_test::Get(h, nullptr, "application_surface"));
    const double scale = std::min(Real(Builtin(h, "display_get_width")) / Real(Builtin(h, "surface_get_width", {frame})),
                                  Real(Builtin(h, "display_get_height")) / Real(Builtin(h, "surface_get_height", {frame})));
    const double fx = Real(Builtin(h, "device_mouse_x_to_gui", {0})), fy = Real(Builtin(h, "device_mouse_y_to_gui", {0}));
    log.Clear();
    Builtin(h, "event_user", {0}, pointer);
    EXPECT_EQ(Drawn(log, pointer), (std::vector<std::vector<double>>{{0, fx, fy, scale}})) << "full screen";
    Builtin(h, "window_set_fullscreen", {0});
    h.Step(2);
    h.SetGlobal(var::fullscreen_effect, 0);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Every entry into the menus places the pointer again: the one kept from the first stays, the new
// one goes, and one pointer is drawn.
TEST(CursorDisplayTest, OnePointerAfterManyMenuVisits) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(game_test::OpenMenu(h));
    CInstance* first = Pointer(h);
    ASSERT_NE(first, nullptr);
    const double id = first->id;
    for (int room : {res::r_menu_new_game, res::r_menu, res::r_menu_new_game, res::r_menu}) {
      ASSERT_TRUE(h.GotoRoom(room)) << room;
      const std::vector<CInstance*> all = h.Instances(res::obj_cursor_display);
      ASSERT_EQ(all.size(), 1u) << room;
      EXPECT_EQ(all[0]->id, id) << room;
    }
    h.SetGlobal(var::fullscreen_effect, 1);
    ASSERT_TRUE(h.GotoRoom(res::r_menu_new_game));
    EXPECT_EQ(Real(h.Global(var::fullscreen_effect)), 0) << "each placement starts without the post effect";
    EXPECT_EQ(StepAndDraw(h, Pointer(h)).size(), 1u);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace cursor_display_test
