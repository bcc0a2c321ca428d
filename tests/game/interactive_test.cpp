// What every object a survivor works at shows: its normal look, its highlight under the mission
// cursor (none while disabled), the bar of its uses left with its label, moved by its visual
// offset; the tutorial car's and the turret's own cases; and the crafting table, which never runs
// out.
#include <gtest/gtest.h>

#include <vector>

#include "tests/game/map_objects_test_support.h"

namespace interactive_test {

namespace {

using namespace map_objects_test;

// The crafting table (64 x 64, centred, two frames) with its label spr_crafting_text (64 x 64,
// centred): the label drawn at (x - 29, y - 45) covers the bar's first 32 columns.
TEST(InteractiveTest, AnObjectShowsItsHighlightAndUsesBarUnderTheCursorUnlessDisabled) {
  GameHarness game(GameHarness::Frames::kDrawn);
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    effects_test::WithoutDarkness(h);
    Hover hover;
    constexpr double x = 858, y = 300;
    CInstance* table = h.Create(res::obj_crafting_table, x, y);
    EXPECT_EQ(Real(h.Var(table, var::interaction_length)), 0);
    EXPECT_EQ(Real(h.Var(table, var::sprite_rollover_text)), res::spr_crafting_text);
    EXPECT_EQ(Real(h.Var(table, var::interactions_maximum)), 1);
    EXPECT_EQ(Real(h.Var(table, var::interactions_remaining)), 1);
    EXPECT_EQ(Real(h.Var(table, var::auto_repeat)), 0);
    EXPECT_EQ(Real(h.Var(table, var::disabled)), 0);
    EXPECT_EQ(Real(h.Var(table, var::ignore)), 0);
    const auto frame = [](int f) { return game_test::ProbePixel(res::probe::spr_crafting_table, f); };
    const struct Case {
      const char* what;
      bool hovered;
      double disabled, label, remaining, maximum, dx, dy;
      int shown;   // the frame
      int barEnd;  // the bar's last column; -1 without a bar
    } cases[] = {
        {"away from the cursor", false, 0, res::spr_crafting_text, 1, 1, 0, 0, 0, -1},
        {"under the cursor: a full bar", true, 0, res::spr_crafting_text, 1, 1, 0, 0, 1, 54},
        {"two uses of three: 36.67 pixels, unrounded", true, 0, res::spr_crafting_text, 2, 3, 0, 0, 1, 36},
        {"three of five", true, 0, res::spr_crafting_text, 3, 5, 0, 0, 1, 32},
        {"disabled: no highlight, no bar", true, 1, res::spr_crafting_text, 1, 1, 0, 0, 0, -1},
        {"no label: no bar", true, 0, -1, 1, 1, 0, 0, 1, -1},
        {"moved by its visual offset", true, 0, res::spr_crafting_text, 1, 1, 10, 20, 1, 54},
    };
    h.Step();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const int bx = int(x + c.dx) - 29, by = int(y + c.dy) - 46;
      hover.Off();
      h.SetVar(table, var::visual_dx, c.dx);
      h.SetVar(table, var::visual_dy, c.dy);
      h.Step();
      const std::vector<uint32_t> floor = BarRows(h, bx, by);
      h.SetVar(table, var::disabled, c.disabled);
      h.SetVar(table, var::sprite_rollover_text, c.label);
      h.SetVar(table, var::interactions_remaining, c.remaining);
      h.SetVar(table, var::interactions_maximum, c.maximum);
      if (c.hovered) hover.Over(table->id);
      h.Step();
      EXPECT_EQ(PixelAt(h, ArtProbe(x + c.dx, y + c.dy, 32, 32, res::probe::spr_crafting_table)), frame(c.shown));
      EXPECT_EQ(BarEnd(h, floor, bx, by, 32), c.barEnd);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The tutorial car shows its highlight only before it drives; the turret is drawn by itself, and
// under the cursor the base adds its head on its level's frame.
TEST(InteractiveTest, TheTutorialCarAndTheTurretDrawTheirOwnWay) {
  GameHarness game(GameHarness::Frames::kDrawn);
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    effects_test::WithoutDarkness(h);
    Hover hover;
    CInstance* car = h.Create(res::obj_car_tutorial, 858, 300);
    h.Step();
    const double x = Get(h, car, "x"), y = Get(h, car, "y");
    const Probe body = ArtProbe(x, y, 32, 32, res::probe::spr_car_tutorial);
    const auto carFrame = [](int f) { return game_test::ProbePixel(res::probe::spr_car_tutorial, f); };
    const struct Case {
      bool hovered;
      double go;
      int shown;
    } cases[] = {{false, 0, 0}, {true, 0, 1}, {true, 1, 0}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.hovered * 10 + c.go);
      h.SetVar(car, var::go, c.go);
      Set(h, car, "vspeed", 0);
      hover.Set(c.hovered, car->id);
      h.Step();
      EXPECT_EQ(PixelAt(h, body), carFrame(c.shown));
    }
    Builtin(h, "instance_destroy", {}, car);
    hover.Off();

    // spr_turret_head is 42 x 45 at (21, 22), nine frames (three per level); a turret stands on
    // its cell's centre. Its art note's point is the head's lamp, lit when the head is hovered.
    constexpr double tx = 858, ty = 506;
    const res::Probe& lamp = res::probe::spr_turret_head;
    const Probe head{int(tx) - 21 + lamp.x, int(ty) - 22 + lamp.y};
    CInstance* turret = h.Create(res::obj_turret, tx, ty);
    h.SetVar(turret, var::level, 1);
    Builtin(h, "event_user", {0}, turret);
    h.SetVar(turret, var::hp, 50);
    h.SetVar(turret, var::max_hit_points, 100);
    h.Step();
    EXPECT_EQ(PixelAt(h, head), game_test::ProbePixel(lamp, 4)) << "its own head, not the base's sprite";
    hover.Over(turret->id);
    h.Step();
    EXPECT_EQ(PixelAt(h, head), game_test::ProbePixel(lamp, 5));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace interactive_test
