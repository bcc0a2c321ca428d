// The credits panel as the player meets it: eight entries laid out around the room's centre that
// slide in over seventeen steps, light up white (with one sound) only at rest inside boxes ten
// pixels wider than their texts, open their pages, the studio entry carrying the ornament; the
// back button sends them away and the panel goes with the last. And the credits table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <string>
#include <vector>

#include "engine/world/instance.h"
#include "game_index.h"
#include "game_vars.h"
#include "tests/game/game_harness.h"
#include "tests/game/game_values.h"
#include "tests/game/menu_test_support.h"

namespace credits_screen_test {

namespace {

using game_test::BuiltinHere;
using game_test::ConsoleMark;
using game_test::OpenMenu;
using game_test::PageLog;
using game_test::MenuSoundLog;
using game_test::Text;
using game_test::TextLog;

double Real(const GameValue& v) { return Value_ToReal(&*v); }

constexpr double kRed = 255, kDarkRed = 128, kWhite = 16777215;

// The menu's frames are drawn from its opening on (the harness of a test that reads them starts
// with unseen frames).
std::vector<CInstance*> OpenCredits(GameHarness& h) {
  if (!OpenMenu(h)) return {};
  h.DrawFramesFromNow();
  h.MoveMouse(10, 10);
  if (!h.Step()) return {};
  h.MoveMouse(640, 669);
  h.Click();
  if (!h.Step()) return {};
  return h.Instances(res::obj_menu_credits_link);
}

// The middle of an entry's hit box.
std::pair<int, int> Middle(GameHarness& h, CInstance* e) {
  return {int((Real(h.Var(e, var::left)) + Real(h.Var(e, var::right))) / 2),
          int((Real(h.Var(e, var::top)) + Real(h.Var(e, var::bottom))) / 2)};
}

TEST(CreditsScreenTest, EightEntriesSlideInAndLightUpOnlyAtRestInsideBoxesWiderThanTheirTexts) {
  GameHarness game;  // drawn from the opened menu on
  const int code = game.Run([](GameHarness& h) {
    const std::vector<CInstance*> entries = OpenCredits(h);
    ASSERT_EQ(entries.size(), 8u);
    ASSERT_EQ(h.Instances(res::obj_menu_credits).size(), 1u);
    // The layout: the studio under its caption, then the contributors in two columns and a last
    // one centred, names red over dark red roles.
    const struct {
      int nameFont;
      double nameCol, nameDx, nameDy;
      int roleFont;
      double roleCol, roleDx, roleDy;
    } layout[] = {{res::fnt_avenger_20, kDarkRed, -120, 1, res::fnt_avenger_24, kRed, 51, 0},
                  {res::fnt_avenger_20, kRed, -143, 43, res::fnt_avenger_20, kDarkRed, -143, 67},
                  {res::fnt_avenger_20, kRed, 143, 43, res::fnt_avenger_20, kDarkRed, 143, 67},
                  {res::fnt_avenger_20, kRed, -143, 115, res::fnt_avenger_20, kDarkRed, -143, 139},
                  {res::fnt_avenger_20, kRed, -143, 167, res::fnt_avenger_20, kDarkRed, -143, 191},
                  {res::fnt_avenger_20, kRed, 143, 115, res::fnt_avenger_20, kDarkRed, 143, 139},
                  {res::fnt_avenger_20, kRed, 143, 167, res::fnt_avenger_20, kDarkRed, 143, 191},
                  {res::fnt_avenger_20, kRed, 0, 219, res::fnt_avenger_20, kDarkRed, 0, 243}};
    std::vector<std::string> pages;
    for (size_t i = 0; i < 8; ++i) {
      CInstance* e = entries[i];
      const auto& l = layout[i];
      EXPECT_EQ(e->xstart, 640) << i;
      EXPECT_EQ(e->ystart, 344) << i;
      EXPECT_EQ(e->depth, -15) << i;
      EXPECT_EQ(Real(h.Var(e, var::name_font)), l.nameFont) << i;
      EXPECT_EQ(Real(h.Var(e, var::name_col)), l.nameCol) << i;
      EXPECT_EQ(Real(h.Var(e, var::name_dx)), l.nameDx) << i;
      EXPECT_EQ(Real(h.Var(e, var::name_dy)), l.nameDy) << i;
      EXPECT_EQ(Real(h.Var(e, var::descr_font)), l.roleFont) << i;
      EXPECT_EQ(Real(h.Var(e, var::descr_col)), l.roleCol) << i;
      EXPECT_EQ(Real(h.Var(e, var::descr_dx)), l.roleDx) << i;
      EXPECT_EQ(Real(h.Var(e, var::descr_dy)), l.roleDy) << i;
      EXPECT_EQ(Real(h.Var(e, var::locked)), 1) << i;
      EXPECT_FALSE(Text(h.Var(e, var::descr_text)).empty()) << i;
      pages.push_back(Text(h.Var(e, var::link)));
      EXPECT_EQ(pages.back().rfind("https://", 0), 0u) << i;
    }
    EXPECT_EQ(Text(h.Var(entries[0], var::name_text)), "A GAME BY");
    std::sort(pages.begin(), pages.end());
    EXPECT_EQ(std::unique(pages.begin(), pages.end()), pages.end());

    // The hit boxes: both texts measured in their fonts at the resting place, 10 pixels wider on
    // each side, exactly as tall as the two together.
    for (CInstance* e : entries) {
      double box[4] = {1e9, 1e9, -1e9, -1e9};
      h.OnGameThread([&] {
        for (const auto& [text, font, dx, dy] : {std::tuple{var::name_text, var::name_font, var::name_dx, var::name_dy},
                                                 std::tuple{var::descr_text, var::descr_font, var::descr_dx, var::descr_dy}}) {
          BuiltinHere("draw_set_font", {GameValue::CopyOf(*Slot(e, font))});
          const double hw = std::trunc(Real(BuiltinHere("string_width", {GameValue::CopyOf(*Slot(e, text))})) / 2);
          const double hh = std::trunc(Real(BuiltinHere("string_height", {GameValue::CopyOf(*Slot(e, text))})) / 2);
          const double cx = 640 + Real(GameValue::CopyOf(*Slot(e, dx))), cy = 344 + Real(GameValue::CopyOf(*Slot(e, dy)));
          box[0] = std::min(box[0], cx - hw);
          box[1] = std::min(box[1], cy - hh);
          box[2] = std::max(box[2], cx + hw);
          box[3] = std::max(box[3], cy + hh);
        }
      });
      EXPECT_EQ(Real(h.Var(e, var::left)), box[0] - 10);
      EXPECT_EQ(Real(h.Var(e, var::top)), box[1]);
      EXPECT_EQ(Real(h.Var(e, var::right)), box[2] + 10);
      EXPECT_EQ(Real(h.Var(e, var::bottom)), box[3]);
    }

    // Arrival over seventeen steps, fading in; the pointer rests in an entry's box all along (one
    // right of where the menu's column slides away, which lights up on its own), but the entry
    // lights up only once it is still.
    CInstance* studio = entries[0];
    const auto [mx, my] = Middle(h, entries[6]);
    h.MoveMouse(mx, my);
    MenuSoundLog sounds;
    const double arrival[] = {326, 296, 266, 236, 206, 176, 146, 116, 86, 56, 36, 22.666666666666668,
                              13.777777777777779, 7.851851851851853, 3.901234567901236, 1.2674897119341575, 0};
    EXPECT_DOUBLE_EQ(Real(h.Var(studio, var::dx_current)), arrival[0]);
    for (int step = 1; step < 17; ++step) {
      ASSERT_TRUE(h.Step());
      ASSERT_NEAR(Real(h.Var(studio, var::dx_current)), arrival[step], 1e-9) << step;
      ASSERT_FLOAT_EQ(studio->x, float(640 + arrival[step])) << step;
      ASSERT_NEAR(Real(h.Var(studio, var::alpha)), (426 - arrival[step]) / 426, 1e-9) << step;
      ASSERT_EQ(Real(h.Var(entries[6], var::hover)), 0) << step;
    }
    TextLog texts;
    ASSERT_TRUE(h.Step());
    EXPECT_EQ(Real(h.Var(entries[6], var::hover)), 1);
    ASSERT_TRUE(h.Step(3));
    EXPECT_EQ(sounds.Count(res::snd_anvil), 1u);
    // Lit white, the others in their own colours.
    const auto lit = texts.Find(Text(h.Var(entries[6], var::name_text)));
    ASSERT_FALSE(lit.empty());
    EXPECT_EQ(lit.back().colour, uint32_t(kWhite));
    const auto caption = texts.Find("A GAME BY");
    ASSERT_FALSE(caption.empty());
    EXPECT_EQ(caption.back().colour, uint32_t(kDarkRed));
    EXPECT_EQ(caption.back().x, 520);
    EXPECT_EQ(caption.back().y, 345);
    EXPECT_EQ(caption.back().halign, 1);
    EXPECT_EQ(caption.back().valign, 1);
    EXPECT_EQ(caption.back().font, res::fnt_avenger_20);
    EXPECT_EQ(caption.back().alpha, 1);
    // Out and back in: one more sound.
    h.MoveMouse(10, 10);
    ASSERT_TRUE(h.Step(2));
    h.MoveMouse(mx, my);
    ASSERT_TRUE(h.Step(2));
    EXPECT_EQ(sounds.Count(res::snd_anvil), 2u);

    // The studio entry's ornament: a dark red line under the caption and the ampersand.
    bool line = false;
    for (int y = 344 + 88; y <= 344 + 90; ++y) line |= (h.Pixel(640, y) & 0xFFFFFF) == 0x800000u;
    EXPECT_TRUE(line);
    const res::Probe& medallion = res::probe::spr_credits_and;
    EXPECT_EQ(h.Pixel(640 + 12 - 22 + medallion.x, 344 + 53 - 24 + medallion.y) & 0xFFFFFF, game_test::ProbePixel(medallion) & 0xFFFFFF);

    // A click opens the entry's page; an entry without one opens nothing.
    PageLog opened;
    h.Click();
    ASSERT_TRUE(h.Step(2));
    ASSERT_EQ(opened.Pages().size(), 1u);
    EXPECT_EQ(opened.Pages()[0], Text(h.Var(entries[6], var::link)));
    h.SetVar(entries[6], var::link, "");
    h.Click();
    ASSERT_TRUE(h.Step(2));
    EXPECT_EQ(opened.Pages().size(), 1u);
    // A click outside every box opens nothing.
    h.MoveMouse(100, 100);
    h.Click();
    ASSERT_TRUE(h.Step(2));
    EXPECT_EQ(opened.Pages().size(), 1u);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(CreditsScreenTest, TheBackButtonSendsTheEntriesAwayAndThePanelGoesWithTheLast) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    const std::vector<CInstance*> entries = OpenCredits(h);
    ASSERT_EQ(entries.size(), 8u);
    ASSERT_TRUE(h.Step(20));
    const std::vector<CInstance*> backs = h.Instances(res::obj_menu_credits_back);
    ASSERT_EQ(backs.size(), 1u);
    EXPECT_EQ(backs[0]->x, 640);
    EXPECT_EQ(backs[0]->y, 647);
    EXPECT_EQ(backs[0]->depth, -5);
    h.MoveMouse(640, 647);
    h.Click();
    ASSERT_TRUE(h.Step());
    EXPECT_TRUE(h.Instances(res::obj_menu_credits_back).empty());
    for (CInstance* b : h.Instances(res::obj_menu_button)) EXPECT_EQ(Real(h.Var(b, var::state)), 2);
    // All leave together to the right, 1, 1.5, 2.25 ... pixels a step, and the panel goes with
    // them once they are invisible.
    double offset = 1, step = 1.5;
    for (int n = 1; !h.Instances(res::obj_menu_credits_link).empty(); ++n) {
      ASSERT_LT(n, 30);
      for (CInstance* e : h.Instances(res::obj_menu_credits_link)) ASSERT_DOUBLE_EQ(Real(h.Var(e, var::dx_current)), offset) << n;
      EXPECT_EQ(h.Instances(res::obj_menu_credits).size(), 1u);
      ASSERT_TRUE(h.Step());
      offset = std::min(426.0, offset + step);
      step = std::min(30.0, step * 1.5);
    }
    EXPECT_TRUE(h.Instances(res::obj_menu_credits).empty());
    EXPECT_EQ(h.Room(), res::r_menu);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(CreditsScreenTest, TheCreditsTableIsKeptByThePanelOrThePauseScreenAndRefusesRowsOutsideIt) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(OpenMenu(h));
    // No holder in the menu until the panel opens.
    ConsoleMark mark(h);
    h.Call(res::credits_define);
    EXPECT_NE(mark.Since().find("[credits_line] no credits table here"), std::string::npos) << mark.Since();
    EXPECT_EQ(Real(h.Call(res::credits_number)), 0);

    CInstance* panel = h.Create(res::obj_menu_credits, 640, 344);
    ASSERT_NE(panel, nullptr);
    h.Call(res::credits_define);
    EXPECT_EQ(Real(h.Call(res::credits_number)), 8);
    // Contributors first, the studio last; each row a fresh copy of name, role and page.
    const std::vector<CInstance*> entries = h.Instances(res::obj_menu_credits_link);
    ASSERT_EQ(entries.size(), 8u);
    const GameValue last = h.Call(res::credits_line, {7});
    EXPECT_EQ(Text(Element(last, 0, 0)), Text(h.Var(entries[0], var::descr_text)));
    EXPECT_EQ(Text(Element(last, 0, 2)), Text(h.Var(entries[0], var::link)));
    const GameValue first = h.Call(res::credits_line, {0});
    EXPECT_EQ(Text(Element(first, 0, 0)), Text(h.Var(entries[1], var::name_text)));
    EXPECT_EQ(Text(Element(first, 0, 1)), Text(h.Var(entries[1], var::descr_text)));
    h.Call(res::credits_line, {2, "NEW", "ROLE", ""});
    EXPECT_EQ(Text(Element(h.Call(res::credits_line, {2}), 0, 1)), "ROLE");
    EXPECT_EQ(Real(h.Call(res::credits_number)), 8);

    // Rows a script could ask for that no table holds are refused with a line, nothing grows.
    for (const double row : {-1.0, 256.0, 1e9, std::nan("")}) {
      ConsoleMark refused(h);
      h.Call(res::credits_line, {row, "X", "Y", "Z"});
      EXPECT_NE(refused.Since().find("[credits_line] row "), std::string::npos) << row;
      EXPECT_EQ(Real(h.Call(res::credits_number)), 8) << row;
    }

    // Elsewhere the pause screen holds the table.
    ASSERT_TRUE(h.GotoRoom(res::r_campaign));
    ASSERT_NE(h.Create(res::obj_pause, 0, 0), nullptr);
    h.Call(res::credits_define);
    EXPECT_EQ(Real(h.Call(res::credits_number)), 8);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace credits_screen_test
