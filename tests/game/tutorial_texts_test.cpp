// The bubble text table of the persistent data object, the tutorials' pointing arrow and the
// resource tip box, as the game shows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/render/display.h"
#include "engine/world/instance.h"
#include "game_index.h"
#include "game_vars.h"
#include "tests/game/game_harness.h"
#include "tests/game/game_values.h"

namespace tutorial_texts_test {

namespace {

using game_test::Builtin;
using game_test::HandlerStandIn;
using game_test::Text;

double Real(const GameValue& v) { return Value_ToReal(&*v); }

// Into the main menu, where the data object is made.
void EnterMenu(GameHarness& h) {
  h.Click(640, 344);
  ASSERT_TRUE(h.RunUntil([&] { return h.Room() == res::r_menu; }, 5));
}

TEST(TutorialTextsTest, TheMenusDataObjectHoldsTheTextTableInCapitalsWithItsIconsAndRemarks) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    EnterMenu(h);
    ASSERT_EQ(h.Instances(res::obj_data).size(), 1u);
    EXPECT_EQ(Real(h.Call(res::data_popups_size)), 71);
    auto row = [&](int n) { return h.Call(res::tutorial_get_popup_data, {n}); };
    const struct {
      int n;
      const char* text;
      double width, frame, font;
    } rows[] = {
        {0, "FIND SOME WOOD PLANKS AND BARRICADE WINDOW", 250, 0, 1},
        {4, "PRESS ON PORTRAIT TO ENTER SKILLDEX", 300, 0, 1},
        {8, "WARNING!#MAX LEVEL IS 25", 300, 0, 1},
        {19, "I THINK I HEAR SOMETHING!...", 200, 1, 1},
        {32, "CLICK LMB ON THE SOLDIER FOR SELECT HIM ", 250, 0, 1},
        {41, "GUYS, TRY TO STAY AWAY FROM THIS CREEPS", 250, 1, 2},
        {62, "I DON'T FEEL SO GOOD", 150, 2, 1},
        {63, "MEDIC!!!", 150, 2, 1},
        {64, "THEY TRY TO GET IN", 150, 2, 1},
        {65, "OUT OF WOOD", 150, 2, 1},
        {66, "I THINK I HEAR SOMETHING!..", 150, 2, 1},
        {67, "OUT OF COMPONENTS", 150, 2, 1},
        {68, "I CANNOT SEE HIM", 150, 2, 1},
        {69, "DONE!", 150, 2, 1},
        {70, "I CAN'T BUILD MORE", 150, 2, 1},
    };
    for (const auto& r : rows) {
      const GameValue cells = row(r.n);
      EXPECT_EQ(Real(Builtin(h, "array_length_1d", {cells})), 5) << r.n;
      EXPECT_EQ(Text(Element(cells, 0)), r.text) << r.n;
      EXPECT_EQ(Real(Element(cells, 1)), r.width) << r.n;
      EXPECT_EQ(Real(Element(cells, 2)), r.frame) << r.n;
      EXPECT_EQ(Real(Element(cells, 3)), r.font) << r.n;
    }
    // Icons only on 32, 33 and 35; row 5 was never written.
    for (int n = 0; n <= 70; ++n) {
      const GameValue icon = Element(row(n), 4);
      if (n == 32 || n == 33 || n == 35) {
        const double sprite = n == 35 ? res::spr_tutorial_cursor_double : res::spr_tutorial_cursor_icons;
        EXPECT_EQ(Real(Element(icon, 0)), sprite) << n;
        EXPECT_EQ(Real(Element(icon, 1)), 0) << n;
        EXPECT_EQ(Real(Element(icon, 2)), n == 35 ? 0 : 28) << n;
        EXPECT_EQ(Real(Element(icon, 3)), 0) << n;
      } else {
        EXPECT_TRUE(icon->Is(ValueKind::Real) && icon->real == 0) << n;
      }
      EXPECT_EQ(Text(Element(row(n), 0)).empty(), n == 5) << n;
    }
    // A cell written and read back; a place outside the table is refused with a console line.
    h.Call(res::data_popups, {71, 2, 7});
    EXPECT_EQ(Real(h.Call(res::data_popups, {71, 2})), 7);
    EXPECT_EQ(Real(h.Call(res::data_popups_size)), 72);
    for (const GameValue& bad : {GameValue(-1), GameValue(32000), GameValue(1e12), GameValue(0.0 / 0.0)}) {
      h.Call(res::data_popups, {bad, 0, 9});
      h.Call(res::data_popups, {0, bad, 9});
    }
    EXPECT_EQ(Real(h.Call(res::data_popups_size)), 72);
    EXPECT_NE(h.Console().find("[data_popups] no cell -1, 0"), std::string::npos);
    // The table lives with the data object, which stays for the whole run.
    ASSERT_TRUE(h.GotoRoom(res::r_menu_new_game));
    EXPECT_EQ(Real(h.Call(res::data_popups_size)), 72);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(TutorialTextsTest, WithoutTheDataObjectTheTableSaysSoAndGivesNothing) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    const game_test::MessageRecorder shown;
    ASSERT_TRUE(h.Instances(res::obj_data).empty());
    // Nothing comes back: a script's result without a value, the real 0.
    EXPECT_EQ(Real(h.Call(res::data_popups, {0, 0})), 0);
    h.Call(res::data_popups, {0, 0, "lost"});
    EXPECT_EQ(Real(h.Call(res::data_popups_size)), 0);
    EXPECT_EQ(shown.Messages(), std::vector<std::string>(3, "[error] obj_data not found"));
    // The caller goes on: a bubble's row read through the table is five cells of nothing.
    const GameValue cells = h.Call(res::tutorial_get_popup_data, {18});
    EXPECT_EQ(Real(Builtin(h, "array_length_1d", {cells})), 5);
    EXPECT_EQ(shown.Messages().size(), 8u);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

std::vector<GameValue> g_bubble;
Value& RecordBubble(CInstance*, CInstance*, Value& result, int argc, Value** args) {
  g_bubble.clear();
  for (int i = 0; i < argc; ++i) g_bubble.push_back(GameValue::CopyOf(*args[i]));
  return result;
}

TEST(TutorialTextsTest, TheShowPopupDrawsTextEighteenAsABubbleOrTheLastRowOfAShorterTable) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    HandlerStandIn bubble("rwl_Script_bubble_draw", &RecordBubble);
    ASSERT_TRUE(bubble.Found());
    EnterMenu(h);
    h.Call(res::tutorial_show_popup, {5, "ignored"});
    ASSERT_EQ(g_bubble.size(), 8u);
    EXPECT_EQ(Real(g_bubble[0]), 450);
    EXPECT_EQ(Real(g_bubble[1]), 300);
    EXPECT_EQ(Text(g_bubble[2]), "I MUST BARRICADE WINDOWS!");
    EXPECT_EQ(Real(g_bubble[3]), 130);  // width
    EXPECT_EQ(Real(g_bubble[4]), 1);    // font
    EXPECT_EQ(Real(g_bubble[5]), 2);    // frame style
    EXPECT_EQ(Real(g_bubble[6]), 1);    // alpha
    EXPECT_EQ(Real(g_bubble[7]), 0);    // no icon
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(TutorialArrowTest, ArrowsStayAtTheirPlaceFollowTheirAnchorAndGoWithItOrWhenTheirTimeIsUp) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::rm_win));  // 30 steps a second
    CInstance* anchor = h.Create(res::obj_movie, 100, 200);
    ASSERT_NE(anchor, nullptr);
    // An arrow without an anchor, one for 5 seconds on the instance, one on the object.
    h.Call(res::arrow_create, {-4, 300, 310, 90});
    h.Call(res::arrow_create, {GameValue(double(anchor->id)), 10, -20, 0, 5});
    h.Call(res::arrow_create, {res::obj_movie, -5, 5, 45});
    const auto arrows = h.Instances(res::obj_tutorial_arrow);
    ASSERT_EQ(arrows.size(), 3u);
    EXPECT_EQ(arrows[0]->depth, -109);
    EXPECT_EQ(arrows[0]->alarm[0], -1);
    EXPECT_EQ(arrows[1]->alarm[0], 150);
    EXPECT_EQ(arrows[2]->image_angle, 45);
    ASSERT_TRUE(h.Step());
    EXPECT_EQ(arrows[0]->x, 300);
    EXPECT_EQ(arrows[0]->y, 310);
    EXPECT_EQ(arrows[1]->x, 110);
    EXPECT_EQ(arrows[1]->y, 180);
    EXPECT_EQ(arrows[2]->x, 95);
    EXPECT_EQ(arrows[2]->y, 205);
    // They follow where the anchor is in the frame.
    h.OnGameThread([&] {
      anchor->x = 400;
      anchor->y = 50;
    });
    ASSERT_TRUE(h.Step());
    EXPECT_EQ(arrows[1]->x, 410);
    EXPECT_EQ(arrows[2]->y, 55);

    // The timed one goes after its 150 steps.
    const int start = h.Steps() - 2;
    ASSERT_TRUE(h.RunUntil([&] { return h.Instances(res::obj_tutorial_arrow).size() == 2; }, 200));
    EXPECT_EQ(h.Steps() - start, 150);
    // An object anchor moves on to the next instance and goes with the last one.
    CInstance* second = h.Create(res::obj_movie, 700, 600);
    Builtin(h, "instance_destroy", {}, anchor);
    ASSERT_TRUE(h.Step());
    const auto left = h.Instances(res::obj_tutorial_arrow);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[1]->x, 695);
    Builtin(h, "instance_destroy", {}, second);
    // The arrow finds its anchor gone in its drawing and removes itself there.
    ASSERT_TRUE(h.Step());
    EXPECT_TRUE(left[1]->Marked());
    EXPECT_FALSE(left[0]->Marked());
    ASSERT_TRUE(h.Step(400));
    ASSERT_EQ(h.Instances(res::obj_tutorial_arrow).size(), 1u);
    EXPECT_EQ(h.Instances(res::obj_tutorial_arrow)[0]->x, 300);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(ResourceTipTest, TheTipBoxIsAsWideAsItsResourceNeedsWithItsIconAndItsTextShifted) {
  GameHarness game(GameHarness::Frames::kDrawn);
  const int code = game.Run([](GameHarness& h) {
    const struct {
      int resource;
      int width;
      int shift;
      int icon;  // the frame shown: the resource's, wrapping past the last
    } tips[] = {{0, 207, 0, 0}, {1, 193, 8, 1}, {2, 143, 8, 2}, {3, 203, 0, 3},
                {4, 219, 0, 4}, {5, 196, 8, 5}, {9, 227, 0, 3}};
    // The tip is drawn on the GUI layer, which starts at the top left of the room's picture in
    // the window (and may round its rows to the pixel below: rows are compared, not pinned).
    ASSERT_TRUE(h.GotoRoom(res::rm_win));  // a still picture behind the tip
    int gx = 0, gy = 0, unused = 0;
    h.OnGameThread([&] { GR_AppSurface_GetRect(&gx, &gy, &unused, &unused); });
    constexpr int x = 100, y = 150, kMargin = 40, kAcross = 300, kDown = 120;
    // Drawn into the frame between two steps, as the pointer's GUI event draws it; the window
    // block from (x - kMargin, y) as it then shows.
    auto drawn = [&](const std::function<void()>& draw) {
      h.OnGameThread(draw);
      int w = 0, rows = 0;
      std::vector<uint32_t> block = h.WindowBlock(gx + x - kMargin, gy + y, kAcross, kDown, &w, &rows);
      EXPECT_TRUE(w == kAcross && rows == kDown);
      block.resize(size_t(kAcross) * kDown);
      for (uint32_t& pixel : block) pixel &= 0xFFFFFF;
      EXPECT_TRUE(h.Step());
      return block;
    };
    const int iconLeft = 20 - int(Builtin(h, "sprite_get_xoffset", {res::spr_tutor_popups})->real);
    const int iconTop = 35 - int(Builtin(h, "sprite_get_yoffset", {res::spr_tutor_popups})->real);
    const int iconRight = iconLeft + int(Builtin(h, "sprite_get_width", {res::spr_tutor_popups})->real);
    int textTop = -1;
    for (const auto& tip : tips) {
      SCOPED_TRACE(tip.resource);
      const std::vector<uint32_t> box = drawn([&] {
        CallScript(nullptr, nullptr, res::draw_sprite_stretched_9, {res::spr_tutor_popup_yellow, 0, x, y, tip.width, 54, 1});
      });
      const std::vector<uint32_t> shown =
          drawn([&] { CallScript(nullptr, nullptr, res::tutorial_draw_yellow_popup, {x, y, tip.resource}); });
      // A pixel at (px, py) from the tip's place.
      auto at = [&](const std::vector<uint32_t>& block, int px, int py) {
        return block[size_t(py) * kAcross + size_t(px + kMargin)];
      };
      // Away from the icon, the name and the use text, the tip is the box of its width and
      // height alone: its right edge and, below the text, its bottom edge.
      const int clear = std::max(iconRight, 120);
      for (int py = 0; py < kDown; ++py) {
        if (py >= 16 && py < 50 + tip.shift) continue;
        for (int px = clear; px < kAcross - kMargin; ++px) ASSERT_EQ(at(shown, px, py), at(box, px, py)) << px << "," << py;
      }
      ASSERT_NE(at(box, tip.width - 2, 8), at(box, tip.width + 2, 8)) << "no edge at the box's width";
      // The icon: the resource's frame of the popups sprite, inside its edge.
      const res::Probe& icon = res::probe::spr_tutor_popups;
      EXPECT_EQ(at(shown, iconLeft + icon.x, iconTop + icon.y), game_test::ProbePixel(icon, tip.icon) & 0xFFFFFF);
      // The use text, below the name, starts lower by the resource's shift.
      int first = 0;
      for (int py = 16; py < kDown && !first; ++py)
        for (int px = std::max(iconRight, 40); px < tip.width - 1 && !first; ++px)
          if (at(shown, px, py) != at(box, px, py)) first = py;
      ASSERT_GT(first, 0) << "no use text";
      if (textTop < 0) textTop = first - tip.shift;
      EXPECT_EQ(first - tip.shift, textTop);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace tutorial_texts_test
