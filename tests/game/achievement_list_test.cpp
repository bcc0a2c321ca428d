// The achievements panel as the player sees it: three rows of three tiles, an earned achievement
// with its picture and an unearned one as a pad that lights under the pointer; at rest a tooltip
// over an earned tile only (name, task, reward, details); neighbouring tiles sharing their border
// with the lower index; the back button sending the panel away.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/world/instance.h"
#include "game_index.h"
#include "game_vars.h"
#include "tests/game/game_harness.h"
#include "tests/game/game_values.h"
#include "tests/game/menu_test_support.h"

namespace achievement_list_test {

namespace {

using game_test::OpenMenu;
using game_test::ProbePixel;
using game_test::TextLog;

double Real(const GameValue& v) { return Value_ToReal(&*v); }

// The tile centres of the panel at home.
constexpr int kTileX[] = {522, 640, 758}, kTileY[] = {401, 482, 563};

// What tile i shows, by the colour the art notes give at the tiles' probe (on the plate at the
// foot of the tile, below where a tooltip over the row reaches): the achievement's picture (its
// frame i), or the pad plain or lit. Both sprites have their probe at the same point.
enum class Tile { Picture, Pad, LitPad, Other };
Tile Shown(GameHarness& h, int i) {
  const res::Probe &picture = res::probe::spr_achievements, &pad = res::probe::spr_achiv_pad;
  const uint32_t p = h.Pixel(kTileX[i % 3] - 55 + picture.x, kTileY[i / 3] - 37 + picture.y) & 0xFFFFFF;
  if (p == (ProbePixel(picture, i) & 0xFFFFFF)) return Tile::Picture;
  if (p == (ProbePixel(pad, 0) & 0xFFFFFF)) return Tile::Pad;
  if (p == (ProbePixel(pad, 1) & 0xFFFFFF)) return Tile::LitPad;
  return Tile::Other;
}

// The menu's frames before it stay undrawn (its harness starts with unseen frames); the panel's
// are drawn.
CInstance* OpenPanel(GameHarness& h) {
  if (!OpenMenu(h)) return nullptr;
  h.DrawFramesFromNow();
  h.MoveMouse(10, 10);
  if (!h.Step()) return nullptr;
  h.MoveMouse(640, 610);
  h.Click();
  if (!h.Step()) return nullptr;
  const std::vector<CInstance*> panels = h.Instances(res::obj_menu_achievements);
  return panels.size() == 1 ? panels[0] : nullptr;
}

TEST(AchievementListTest, EarnedTilesShowTheirPictureAndAtRestATooltipUnearnedOnesAPad) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    // Hunter II one kill short; Cure and OverKill earned.
    h.Call(res::achievement, {4, 999});
    h.Call(res::achievement, {0, 1});
    h.Call(res::achievement, {6, 1});
    CInstance* panel = OpenPanel(h);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->depth, -15);
    // Over the Cure tile while the panel slides in: no tooltip until it rests, in its 17th End Step.
    h.MoveMouse(kTileX[0], kTileY[0]);
    TextLog texts;
    for (int step = 2; step <= 16; ++step) {
      ASSERT_TRUE(h.Step());
      ASSERT_GT(Real(h.Var(panel, var::dx_current)), 0) << step;
      ASSERT_TRUE(texts.Find("Task: Find cure").empty()) << step;
    }
    ASSERT_TRUE(h.Step());
    EXPECT_EQ(Real(h.Var(panel, var::dx_current)), 0);
    EXPECT_EQ(panel->x, 640);
    ASSERT_EQ(texts.Find("Task: Find cure").size(), 1u);

    // The tiles: pictures for the earned, pads for the others.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(Shown(h, i), i == 0 || i == 6 ? Tile::Picture : Tile::Pad) << i;
    // The heading, dark red over silver.
    const auto heading = texts.Find("achievements"), rewards = texts.Find("rewards for next new game");
    ASSERT_FALSE(heading.empty());
    ASSERT_FALSE(rewards.empty());
    EXPECT_EQ(heading.back().x, 640);
    EXPECT_EQ(heading.back().y, 315);
    EXPECT_EQ(heading.back().colour, 128u);
    EXPECT_EQ(heading.back().font, res::fnt_horror_10);
    EXPECT_EQ(rewards.back().y, 340);
    EXPECT_EQ(rewards.back().colour, 12632256u);

    // The tooltip above the pointer: the name, task and reward, and the details in grey.
    const auto [mx, my] = game_test::Mouse(h);
    texts.Clear();
    ASSERT_TRUE(h.Step());
    const struct {
      std::string text;
      double x, y;
      int font, halign;
      uint32_t colour;
    } tooltip[] = {{"Cure", mx, my - 77 - 32, res::fnt_avenger_24, 1, 128},
                   {"Task: Find cure", mx - 152, my - 77 - 1, res::fnt_avenger_14, 0, 0},
                   {"Reward: Extra antibiotics", mx - 152, my - 77 + 17, res::fnt_avenger_14, 0, 0},
                   {"(25 antibiotics)", mx, my - 77 + 35, res::font_op_10, 1, 4210752}};
    for (const auto& t : tooltip) {
      const auto found = texts.Find(t.text);
      ASSERT_EQ(found.size(), 1u) << t.text;
      EXPECT_EQ(found[0].x, t.x) << t.text;
      EXPECT_EQ(found[0].y, t.y) << t.text;
      EXPECT_EQ(found[0].font, t.font) << t.text;
      EXPECT_EQ(found[0].halign, t.halign) << t.text;
      EXPECT_EQ(found[0].colour, t.colour) << t.text;
      EXPECT_EQ(found[0].alpha, 1) << t.text;
    }
    EXPECT_EQ(texts.Find("Cure")[0].valign, 0);

    // Over an unearned tile: its pad lights up, no tooltip. Hunter II at 999 kills is unearned;
    // at 1000 it shows its picture and, on hover, its tooltip.
    h.MoveMouse(kTileX[1], kTileY[1]);
    texts.Clear();
    ASSERT_TRUE(h.Step(2));
    EXPECT_EQ(Shown(h, 4), Tile::LitPad);
    EXPECT_EQ(Shown(h, 0), Tile::Picture);
    for (const auto& t : texts.Texts()) EXPECT_EQ(t.text.rfind("Task: ", 0), std::string::npos) << t.text;
    h.Call(res::achievement, {4, 1000});
    texts.Clear();
    ASSERT_TRUE(h.Step());
    EXPECT_EQ(Shown(h, 4), Tile::Picture);
    EXPECT_EQ(texts.Find("Task: Kill 1000 Zombies").size(), 1u);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(AchievementListTest, NeighbouringTilesShareTheirBorderWithTheLowerIndexAndTheBackButtonClosesThePanel) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    CInstance* panel = OpenPanel(h);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(h.RunUntil([&] { return Real(h.Var(panel, var::dx_current)) == 0; }, 20));
    // The border between tiles 0 and 1 (x 581) belongs to tile 0; a pixel right of it to tile 1.
    const struct {
      int x, lit, plain;
    } borders[] = {{581, 0, 1}, {582, 1, 0}, {699, 1, 2}, {700, 2, 1}, {463, 0, -1}, {817, 2, -1}};
    for (const auto& b : borders) {
      const auto reached = h.MoveMouse(b.x, kTileY[0]);
      if (reached.first != b.x) continue;  // a window narrower than the room skips some columns
      ASSERT_TRUE(h.Step(2));
      EXPECT_EQ(Shown(h, b.lit), Tile::LitPad) << b.x;
      if (b.plain >= 0) {
        EXPECT_EQ(Shown(h, b.plain), Tile::Pad) << b.x;
      }
    }
    // Outside every tile nothing lights.
    h.MoveMouse(400, kTileY[0]);
    ASSERT_TRUE(h.Step(2));
    for (int i = 0; i < 9; ++i) EXPECT_EQ(Shown(h, i), Tile::Pad) << i;

    // The back button below the panel sends it away to the right and brings the column back.
    const std::vector<CInstance*> backs = h.Instances(res::obj_menu_achievements_back);
    ASSERT_EQ(backs.size(), 1u);
    EXPECT_EQ(backs[0]->x, 640);
    EXPECT_EQ(backs[0]->y, 647);
    h.MoveMouse(640, 647);
    h.Click();
    ASSERT_TRUE(h.Step());
    EXPECT_TRUE(h.Instances(res::obj_menu_achievements_back).empty());
    EXPECT_EQ(Real(h.Var(panel, var::state)), 1);
    for (CInstance* b : h.Instances(res::obj_menu_button)) {
      EXPECT_EQ(Real(h.Var(b, var::state)), 2);
      EXPECT_EQ(Real(h.Var(b, var::disabled)), 0);
    }
    ASSERT_TRUE(h.RunUntil([&] { return h.Instances(res::obj_menu_achievements).empty(); }, 30));
    EXPECT_EQ(h.Room(), res::r_menu);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace achievement_list_test
