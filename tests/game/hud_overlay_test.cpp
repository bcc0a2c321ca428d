// What the interface controller draws over the frame: the map cursor by kind and place (the cell
// centre for the default and move cursors, truncated coordinates, none over the strip, while
// something holds the pointer, on the tutorial's skip button or during a screen freeze), the
// debug grid of map cells in rooms of either height and the debug mark from the shared random
// generator; and the two lookups of codes to sprites.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/draw_log.h"
#include "tests/game/draw_text_form.h"
#include "tests/game/effects_test_support.h"
#include "tests/game/survivor_test_support.h"

namespace hud_overlay_test {

namespace {

using namespace survivor_test;
using game_test::DrawCall;
using game_test::DrawLog;

const int kCursors[] = {res::spr_cursor_default, res::spr_cursor_select, res::spr_cursor_move, res::spr_cursor_attack};

// The map cursor the controller drew in the last step: its sprite, frame and place, or nothing.
std::vector<double> MapCursor(const DrawLog& log, CInstance* ui) {
  for (const DrawCall& c : log.Calls("draw_sprite", ui))
    for (int sprite : kCursors)
      if (c.Number(0) == sprite) return {c.Number(0), c.Number(1), c.Number(2), c.Number(3)};
  return {};
}

// The cursor kind and place as the hover state holds it, against where the cursor is drawn; then
// the conditions under which none is.
TEST(HudOverlayTest, TheMapCursorByKindAndPlace) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    HeldCursor held;
    ASSERT_TRUE(held.Found());
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    CInstance* ui = Interface(h);
    h.MoveMouse(500, 300);
    h.SetVar(ui, var::cursor_index, 2.5);
    const struct {
      double kind, x, y, drawnX, drawnY;
    } cases[] = {
        {2, 100, 50, 110, 66},     {3, 100, 50, 100, 50},   {0, 43.9, 10, 22, 22},    {0, 44, 10, 66, 22},
        {1, 43.9, 87.5, 43.9, 87.5}, {2, 0, 0, 22, 22},     {0, -30, -50, 22, -22},    {3, -30, 700, -30, 700},
        {2, 1279.9, 749.9, 1298, 770},
    };
    for (const auto& c : cases) {
      SetCursor(h, c.kind, -4, c.x, c.y);
      DrawLog log;
      h.Step();
      EXPECT_EQ(MapCursor(log, ui), (std::vector<double>{double(kCursors[int(c.kind)]), 2.5, c.drawnX, c.drawnY}))
          << c.kind << " at " << c.x << ", " << c.y;
    }

    // None over the strip (the mouse at room x 0 or left of it), while something holds the
    // pointer, on the tutorial's skip button, or during a screen freeze (debug mode included).
    SetCursor(h, 2, -4, 100, 50);
    const auto none = [&](const char* why) {
      DrawLog log;
      h.Step();
      EXPECT_TRUE(MapCursor(log, ui).empty()) << why;
      return log.Of(ui).size();
    };
    h.MoveMouse(0, 300);
    none("mouse at x 0");
    h.MoveMouse(-100, 300);
    none("over the strip");
    h.MoveMouse(500, 300);
    h.SetGlobal(var::mouse_over, 1);
    none("the pointer held");
    h.SetGlobal(var::mouse_over, 0);
    CInstance* skip = h.Create(res::obj_tutorial_button_skip, 500, 300);
    ASSERT_TRUE(skip);
    effects_test::Set(h, skip, "sprite_index", res::spr_cursor_default);
    none("on the skip button");
    Builtin(h, "instance_destroy", {}, skip);
    {
      DrawLog log;
      h.Step();
      EXPECT_FALSE(MapCursor(log, ui).empty()) << "drawn again";
    }
    h.SetGlobal(var::interface_nocursors, 1);
    h.SetGlobal(var::debug, 1);
    DrawLog log;
    h.Step();
    for (const std::string f : {"draw_line", "draw_circle_colour", "draw_point_colour"}) EXPECT_TRUE(log.Calls(f, ui).empty()) << f;
    EXPECT_TRUE(MapCursor(log, ui).empty());
    h.SetGlobal(var::debug, 0);
    h.SetGlobal(var::interface_nocursors, 0);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Debug mode: the grid of 44-pixel cells at alpha 0.3 in yellow (the colour stays yellow, the alpha
// goes back to 1), to the room's last column and row, in a 750- and an 880-high room; the mark at
// the mouse from two draws of the shared random generator, drawn with or without a cursor.
TEST(HudOverlayTest, TheDebugGridAndMark) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    HeldCursor held;
    ASSERT_TRUE(held.Found());
    for (const auto& [room, height, rows] : std::vector<std::tuple<int, double, size_t>>{{res::r_map_test, 750, 18},
                                                                                        {res::r_map_hospital_hall, 880, 20}}) {
      const std::string k = "room " + std::to_string(room);
      ASSERT_TRUE(h.GotoRoom(room)) << k;
      CInstance* ui = Interface(h);
      const auto [px, py] = h.MoveMouse(-100, 300);
      const double mx = px, my = py;
      h.SetGlobal(var::debug, 1);
      DrawLog log;
      h.Step();
      h.SetGlobal(var::debug, 0);
      std::vector<DrawCall> lines = log.Calls("draw_line", ui);
      ASSERT_EQ(lines.size(), 30 + rows) << k;
      for (size_t i = 0; i < lines.size(); ++i) {
        const DrawCall& l = lines[i];
        const std::vector<double> at = {l.Number(0), l.Number(1), l.Number(2), l.Number(3)};
        if (i < 30) {
          EXPECT_EQ(at, (std::vector<double>{44.0 * double(i), 0, 44.0 * double(i), height - 1})) << k << " column " << i;
        } else {
          const double gy = 44.0 * double(i - 30);
          EXPECT_EQ(at, (std::vector<double>{0, gy, 1279, gy})) << k << " row " << i - 30;
        }
        EXPECT_NEAR(l.alpha, 0.3, 1.0 / 255) << "the alpha is kept in 8 bits";
        EXPECT_EQ(l.colour, 65535u);
      }
      EXPECT_EQ(lines.back().Number(1), 44.0 * double(rows - 1)) << k;
      const std::vector<DrawCall> circles = log.Calls("draw_circle_colour", ui), points = log.Calls("draw_point_colour", ui);
      ASSERT_EQ(circles.size(), 1u) << k;
      ASSERT_EQ(points.size(), 1u) << k;
      EXPECT_EQ((std::vector<double>{circles[0].Number(0), circles[0].Number(1), circles[0].Number(2), circles[0].Number(5)}),
                (std::vector<double>{mx, my, 5, 1}))
          << k << ": an outline at the mouse, also over the strip";
      EXPECT_EQ(circles[0].Number(3), circles[0].Number(4));
      EXPECT_NEAR(circles[0].alpha, 1, 1e-6) << k << ": the grid's alpha back to 1";
      EXPECT_EQ(circles[0].colour, 65535u) << k << ": the grid's colour kept";
      EXPECT_EQ((std::vector<double>{points[0].Number(0), points[0].Number(1)}), (std::vector<double>{mx, my})) << k;
    }

    // The two colours are the shared generator's next two whole numbers up to 16777215.
    CInstance* ui = Interface(h);
    Builtin(h, "random_set_seed", {12345});
    const double first = Real(Builtin(h, "irandom", {16777215})), second = Real(Builtin(h, "irandom", {16777215}));
    ASSERT_NE(first, second);
    h.SetGlobal(var::debug, 1);
    DrawLog log;
    Builtin(h, "random_set_seed", {12345});
    Builtin(h, "event_perform", {8, 73}, ui);
    h.SetGlobal(var::debug, 0);
    const std::vector<DrawCall> circles = log.Calls("draw_circle_colour", ui), points = log.Calls("draw_point_colour", ui);
    ASSERT_EQ(circles.size(), 1u);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(circles[0].Number(3), first);
    EXPECT_EQ(points[0].Number(2), second);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The lookups: button sprites by their own codes (truncated), zombie class pictures by class or by
// the id of a zombie.
TEST(HudOverlayTest, IconAndClassLookups) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    const struct {
      double code;
      int sprite;
    } icons[] = {{1, res::spr_but_pistol_0}, {2, res::spr_but_rifle_0}, {2.9, res::spr_but_rifle_0}, {3, res::spr_but_shot_0},
                 {4, res::spr_but_melee_0},  {5, res::spr_but_rpg_0},   {6, res::spr_but_heal_0},    {7, res::spr_but_repair_0},
                 {0, res::spr_but_empty_0},  {8, res::spr_but_empty_0}, {-1, res::spr_but_empty_0},  {0.5, res::spr_but_empty_0},
                 {1e300, res::spr_but_empty_0}};
    for (const auto& c : icons) EXPECT_EQ(Real(h.Call(res::get_icon_spr, {c.code})), c.sprite) << c.code;
    EXPECT_EQ(Real(h.Call(res::get_icon_spr, {Str("2")})), res::spr_but_empty_0) << "a text is no code";
    for (int sprite : {res::spr_but_empty_0, res::spr_but_pistol_0, res::spr_but_repair_0}) {
      EXPECT_EQ(Real(Builtin(h, "sprite_get_width", {sprite})), 39);
      EXPECT_EQ(Real(Builtin(h, "sprite_get_height", {sprite})), 32);
      EXPECT_EQ(Real(Builtin(h, "sprite_get_number", {sprite})), 2);
      EXPECT_EQ(Real(Builtin(h, "sprite_get_xoffset", {sprite})), 0);
      EXPECT_EQ(Real(Builtin(h, "sprite_get_yoffset", {sprite})), 0);
    }

    const int classes[] = {res::spr_item_class1,  res::spr_item_class2,  res::spr_item_class3,  res::spr_item_class4,
                           res::spr_item_class5,  res::spr_item_class6,  res::spr_item_class7,  res::spr_item_class8,
                           res::spr_item_class9,  res::spr_item_class10, res::spr_item_class11, res::spr_item_class12,
                           res::spr_item_class13, res::spr_item_class14, res::spr_item_class15, res::spr_item_class16,
                           res::spr_item_class17, res::spr_item_class18, res::spr_item_class19, res::spr_item_class20,
                           res::spr_item_class21, res::spr_item_class22};
    for (int n = 1; n <= 22; ++n) EXPECT_EQ(Real(h.Call(res::get_class_img, {n})), classes[n - 1]) << n;
    for (double v : {0.0, 23.0, -3.0, 22.5, 1000.0, 999999.0})
      EXPECT_EQ(Real(h.Call(res::get_class_img, {v})), v == 22.5 ? res::spr_item_class22 : res::spr_empty) << v;

    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    MarkHintsSeen(h);  // a new kind's hint window would put the zombies to sleep
    CInstance* armored = h.Create(res::obj_zombie_armor, 900, 400);
    CInstance* fat = h.Create(res::obj_fatboy, 900, 500);
    CInstance* plain = h.Create(res::obj_zombie, 900, 600);
    ASSERT_TRUE(armored && fat && plain);
    ASSERT_GT(armored->id, 1000);
    EXPECT_EQ(Real(h.Call(res::get_class_img, {double(armored->id)})), res::spr_item_class8);
    EXPECT_EQ(Real(h.Call(res::get_class_img, {double(fat->id)})), res::spr_item_class5);
    const double plainClass = Real(h.Var(plain, var::class_));
    EXPECT_EQ(Real(h.Call(res::get_class_img, {double(plain->id)})), classes[int(plainClass) - 1]);
    const double gone = double(plain->id);
    Builtin(h, "instance_destroy", {}, plain);
    EXPECT_EQ(Real(h.Call(res::get_class_img, {gone})), res::spr_empty) << "an id that names nothing is the code itself";
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace hud_overlay_test
