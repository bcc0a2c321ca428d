// The movers' debug drawing: nothing while debug mode is off; with it on, every zombie and the
// selected survivor draw their route in yellow, a red marker while walking and their text (read
// where the text is handed to the outline drawing), the selected one its motion grid and ring
// when asked; the drawing state left behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/text.h"
#include "engine/world/instance.h"
#include "engine/world/motion_builtins.h"
#include "game_index.h"
#include "game_vars.h"
#include "tests/game/game_harness.h"
#include "tests/game/game_values.h"

namespace mover_debug_drawing_test {

namespace {

using game_test::Builtin;
using game_test::HandlerStandIn;
using game_test::Text;

constexpr uint32_t kYellow = 0xFFFFFF00, kRed = 0xFFFF0000, kWhite = 0xFFFFFFFF;

// The texts the outline drawing was asked for, with their position, in order.
struct Outlined {
  double x, y;
  std::string text;
  double outline, colour;
};
std::vector<Outlined> g_outlined;

Value& RecordOutline(CInstance*, CInstance*, Value& result, int argc, Value** args) {
  if (argc >= 5) g_outlined.push_back({args[0]->real, args[1]->real, Text(GameValue::CopyOf(*args[2])), args[3]->real, args[4]->real});
  return result;
}

// The selected survivor's text of the last frame (the one beginning with its id).
const Outlined& SurvivorText() {
  static const Outlined none{};
  for (const Outlined& o : g_outlined)
    if (o.text.rfind("ID: ", 0) == 0) return o;
  return none;
}

// A one-pixel line along row y lands on that row or the one above it.
bool RouteAt(GameHarness& h, int x, int y) { return h.Pixel(x, y) == kYellow || h.Pixel(x, y - 1) == kYellow; }

// A route along a row of the room, from (x1, y) to (x2, y).
void Route(GameHarness& h, CInstance* mover, double x1, double x2, double y) {
  const GameValue path = h.Var(mover, var::astar_path);
  Builtin(h, "path_clear_points", {path});
  Builtin(h, "path_add_point", {path, x1, y, 100});
  Builtin(h, "path_add_point", {path, x2, y, 100});
}

TEST(MoverDebugDrawingTest, ZombiesAndTheSelectedSurvivorShowRouteMarkerAndTextOnlyInDebugMode) {
  GameHarness game(GameHarness::Frames::kDrawn);
  const int code = game.Run([](GameHarness& h) {
    HandlerStandIn outline("rwl_Script_draw_text_outline", RecordOutline);
    ASSERT_TRUE(outline.Found());
    ASSERT_TRUE(h.GotoRoom(res::r_nmap_craft));
    Builtin(h, "draw_set_alpha", {1});  // as the logo leaves it on its way to the menu
    CInstance* zombie = h.Create(res::obj_zombie, 400, 300);
    ASSERT_NE(zombie, nullptr);
    h.SetVar(zombie, var::is_stun, 2);
    h.SetVar(zombie, var::is_knockback, 0);
    Route(h, zombie, 100, 300, 100);

    // Debug mode off: nothing drawn, whatever the grid switch says.
    h.SetGlobal(var::show_mp_grid, 1);
    g_outlined.clear();
    h.Step(2);
    EXPECT_TRUE(g_outlined.empty());
    EXPECT_FALSE(RouteAt(h, 200, 100));

    // On: the zombie's route, its two lines 50 pixels above it, black outline on yellow.
    h.SetGlobal(var::debug, 1);
    g_outlined.clear();
    h.Step();
    EXPECT_TRUE(RouteAt(h, 200, 100));
    ASSERT_EQ(g_outlined.size(), 1u);
    EXPECT_EQ(g_outlined[0].text, "is_stun: 2#is_knockback: 0");
    EXPECT_EQ(g_outlined[0].x, 400);
    EXPECT_EQ(g_outlined[0].y, 250);
    EXPECT_EQ(g_outlined[0].outline, 0);
    EXPECT_EQ(g_outlined[0].colour, 65535);
    // The state left: the small font, centred and bottom-aligned text, the yellow colour.
    h.OnGameThread([] {
      EXPECT_EQ(GR_TextState().currentFont, res::fnt_calibri_8);
      EXPECT_EQ(GR_TextState().hAlign, 1);
      EXPECT_EQ(GR_TextState().vAlign, 2);
    });
    EXPECT_EQ(Builtin(h, "draw_get_colour")->real, 65535);

    // Walking: the red marker 10 pixels above it.
    EXPECT_NE(h.Pixel(400, 290), kRed);
    h.SetVar(zombie, var::can_move, 1);
    h.Step();
    EXPECT_EQ(h.Pixel(400, 290), kRed);

    // Survivors draw only when selected.
    CInstance* controller = h.Instances(res::obj_interface_controller).at(0);  // the map's own
    CInstance* idle = h.Create(res::obj_soldier, 150, 420);
    CInstance* chosen = h.Create(res::obj_medic, 506, 418);  // a cell centre, where survivors stand
    ASSERT_NE(chosen, nullptr);
    Route(h, idle, 60, 200, 460);
    h.SetGlobal(var::show_mp_grid, 0);
    h.SetVar(controller, var::soldier_selected, double(chosen->id));
    h.SetVar(chosen, var::cell_x, 506);
    h.SetVar(chosen, var::cell_y, 418);
    h.SetVar(chosen, var::is_poisoned, 0);
    CInstance* crate = h.Create(res::obj_ammo_crate, 506, 374);
    h.SetVar(crate, var::interaction_length, 1000);  // the survivor is still at work when drawn
    h.SetVar(chosen, var::interaction_target, double(crate->id));
    g_outlined.clear();
    h.Step();
    EXPECT_FALSE(RouteAt(h, 130, 460));  // the unselected one's route is not drawn
    EXPECT_NE(h.Pixel(546, 418), kWhite);   // no ring without the grid switch
    ASSERT_EQ(g_outlined.size(), 2u);
    const Outlined& survivor = SurvivorText();
    const std::string expected = "ID: " + std::to_string(chosen->id) +
                                 "#can move: 0#alarm10: -1#alarm11: -1#target: -4#mov target: -4#cell: 11,9#poisoned: 0"
                                 "#target dist: 44 (1)";
    EXPECT_EQ(survivor.text, expected);
    EXPECT_EQ(survivor.y, 368);

    // The target gone: no distance line. The grid switch on: the ring around it.
    h.OnGameThread([&] { Instance_Destroy(crate); });
    h.SetGlobal(var::show_mp_grid, 1);
    g_outlined.clear();
    h.Step();
    ASSERT_EQ(g_outlined.size(), 2u);
    EXPECT_EQ(SurvivorText().text.find("#target dist"), std::string::npos);
    EXPECT_EQ(h.Pixel(546, 418), kWhite);

    // No interface: no survivor is selected, the zombie still draws.
    h.OnGameThread([&] { Instance_Destroy(controller); });
    g_outlined.clear();
    h.Step();
    ASSERT_EQ(g_outlined.size(), 1u);
    EXPECT_EQ(g_outlined[0].text, "is_stun: 2#is_knockback: 0");
    h.SetGlobal(var::debug, 0);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace mover_debug_drawing_test
