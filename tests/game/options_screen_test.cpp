// The options panel as the player uses it: it slides in from the right and takes presses only once
// home; the boxes switch full screen and save at once, exactly one of them ticked; the arrows step
// a volume within 0..1 and a drag on a bar sets it to the pointer's place with one tick; the back
// button sends the panel away, brings the column back and saves the options file, which an
// independent reader decodes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/world/instance.h"
#include "game_index.h"
#include "game_vars.h"
#include "tests/game/game_harness.h"
#include "tests/game/game_values.h"
#include "tests/game/menu_test_support.h"
#include "tests/game/save_files.h"

namespace options_screen_test {

namespace {

using game_test::Decode;
using game_test::OpenMenu;
using game_test::Saved;
using game_test::MenuSoundLog;
using game_test::ProbePixel;

double Real(const GameValue& v) { return Value_ToReal(&*v); }
double Option(GameHarness& h, int n) { return Real(h.Call(res::options_value, {n})); }

// The panel's home is the room's centre; the controls by where the player finds them.
constexpr int kX = 640, kY = 344;
struct Point {
  int x, y;
};
constexpr Point kFullScreenBox{kX + 133, kY + 100}, kWindowedBox{kX + 348, kY + 100};
constexpr Point kMusicDown{kX + 163, kY - 2}, kMusicUp{kX + 356, kY - 2};
constexpr Point kEffectsDown{kX + 163, kY + 26}, kEffectsUp{kX + 356, kY + 26};
constexpr int kBarLeft = kX + 180, kBarRight = kX + 340;

void ClickAt(GameHarness& h, Point p) {
  h.MoveMouse(p.x, p.y);
  h.Click();
}

// Opens the panel from the menu; the panel's first End Step runs in the press's own step.
CInstance* OpenPanel(GameHarness& h) {
  if (!OpenMenu(h)) return nullptr;
  h.MoveMouse(10, 10);
  if (!h.Step()) return nullptr;
  ClickAt(h, {640, 544});
  if (!h.Step()) return nullptr;
  const std::vector<CInstance*> panels = h.Instances(res::obj_options_details);
  return panels.size() == 1 ? panels[0] : nullptr;
}

// Whether each of the two boxes shows its tick: box centres, a probe clear of its label, read with
// the mouse (and the game's pointer drawn under it) moved away from the boxes for a step.
std::pair<bool, bool> Ticks(GameHarness& h) {
  h.MoveMouse(10, 10);
  EXPECT_TRUE(h.StepToDrawnFrame());
  const res::Probe& p = res::probe::spr_check_box;
  const uint32_t ticked = ProbePixel(p, 1) & 0xFFFFFF;
  const uint32_t plain = ProbePixel(p, 0) & 0xFFFFFF;
  const uint32_t a = h.Pixel(kFullScreenBox.x - 15 + p.x, kFullScreenBox.y - 15 + p.y) & 0xFFFFFF;
  const uint32_t b = h.Pixel(kWindowedBox.x - 15 + p.x, kWindowedBox.y - 15 + p.y) & 0xFFFFFF;
  EXPECT_TRUE(a == ticked || a == plain) << std::hex << a;
  EXPECT_TRUE(b == ticked || b == plain) << std::hex << b;
  return {a == ticked, b == ticked};
}

TEST(OptionsScreenTest, ThePanelArrivesFromTheRightAndOnlyAtHomeItsBoxesAndArrowsAct) {
  GameHarness game;  // only the frames read are drawn
  const int code = game.Run([](GameHarness& h) {
    CInstance* panel = OpenPanel(h);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->depth, -15);
    // 100 pixels in the first step, 30 a step, then braking by 1.5 over the last 74: home in the
    // seventeenth End Step, exactly.
    const double arrival[] = {326, 296, 266, 236, 206, 176, 146, 116, 86, 56, 36, 22.666666666666668,
                              13.777777777777779, 7.851851851851853, 3.901234567901236, 1.2674897119341575, 0};
    EXPECT_DOUBLE_EQ(Real(h.Var(panel, var::dx_current)), arrival[0]);
    EXPECT_FLOAT_EQ(panel->x, float(kX + arrival[0]));
    // A press on the full-screen box while it slides does nothing.
    ClickAt(h, kFullScreenBox);
    for (int step = 1; step < 17; ++step) {
      ASSERT_TRUE(h.Step());
      ASSERT_NEAR(Real(h.Var(panel, var::dx_current)), arrival[step], 1e-9) << step;
      ASSERT_NEAR(Real(h.Var(panel, var::alpha)), (426 - arrival[step]) / 426, 1e-9) << step;
    }
    EXPECT_EQ(panel->x, kX);
    EXPECT_EQ(Option(h, 2), 0);
    // The back button stands below it at once, at rest and opaque.
    const std::vector<CInstance*> backs = h.Instances(res::obj_options_back);
    ASSERT_EQ(backs.size(), 1u);
    EXPECT_EQ(backs[0]->x, 640);
    EXPECT_EQ(backs[0]->y, 647);
    EXPECT_EQ(backs[0]->image_alpha, 1);
    EXPECT_EQ(Ticks(h), std::make_pair(false, true));

    // Full screen switches and saves at once; windowed switches back. Exactly one box is ticked,
    // also for a stored value that is neither 0 nor 1.
    MenuSoundLog sounds;
    ClickAt(h, kFullScreenBox);
    ASSERT_TRUE(h.Step(2));
    EXPECT_EQ(Option(h, 2), 1);
    EXPECT_EQ(Decode(Saved(h, "game_options.ini")).at("[main]full_screen").number, 1);
    EXPECT_EQ(sounds.Count(res::snd_select), 1u);
    EXPECT_EQ(Ticks(h), std::make_pair(true, false));
    ClickAt(h, kWindowedBox);
    ASSERT_TRUE(h.Step(2));
    EXPECT_EQ(Option(h, 2), 0);
    EXPECT_EQ(Decode(Saved(h, "game_options.ini")).at("[main]full_screen").number, 0);
    EXPECT_EQ(Ticks(h), std::make_pair(false, true));
    for (const double stored : {0.7, 2.0, -1.0}) {
      h.Call(res::options_value, {2, stored});
      ASSERT_TRUE(h.Step());
      const auto [full, windowed] = Ticks(h);
      EXPECT_NE(full, windowed) << stored;
    }
    h.Call(res::options_value, {2, 0});

    // The arrows step by 0.05 and stop at 0 and 1, one tick each.
    const struct {
      int option;
      double from;
      Point arrow;
      double to;
    } steps[] = {{0, 0.05, kMusicDown, 0}, {0, 0.95, kMusicUp, 1},     {0, 0.5, kMusicDown, 0.45},
                 {1, 0.05, kEffectsDown, 0}, {1, 0.95, kEffectsUp, 1}, {1, 0.5, kEffectsUp, 0.55}};
    for (const auto& s : steps) {
      h.Call(res::options_value, {s.option, s.from});
      sounds.Clear();
      ClickAt(h, s.arrow);
      ASSERT_TRUE(h.Step(2));
      EXPECT_NEAR(Option(h, s.option), s.to, 1e-12) << s.option << " from " << s.from;
      EXPECT_GE(Option(h, s.option), 0);
      EXPECT_LE(Option(h, s.option), 1);
      EXPECT_EQ(sounds.Count(res::snd_anvil), 1u);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(OptionsScreenTest, ADragOnABarSetsTheVolumeToThePointersPlaceWithOneTick) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    CInstance* panel = OpenPanel(h);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(h.RunUntil([&] { return Real(h.Var(panel, var::dx_current)) == 0; }, 20));
    MenuSoundLog sounds;
    for (const auto& [option, y] : {std::pair{0, kY - 2}, std::pair{1, kY + 26}}) {
      SCOPED_TRACE(option);
      sounds.Clear();
      const int pressedAt = h.MoveMouse(kBarLeft + 100, y).first;
      h.ButtonDown();
      ASSERT_TRUE(h.Step());
      EXPECT_DOUBLE_EQ(Option(h, option), (pressedAt - kBarLeft) / 160.0);
      // Dragging along the bar, to both ends: the exact fraction, no more ticks.
      for (const int x : {kBarLeft + 40, kBarRight, kBarLeft, kBarLeft + 123}) {
        const int at = h.MoveMouse(x, y).first;
        ASSERT_TRUE(h.Step());
        EXPECT_DOUBLE_EQ(Option(h, option), (at - kBarLeft) / 160.0) << at;
        if (at == kBarLeft) {
          EXPECT_EQ(Option(h, option), 0);
        }
        if (at == kBarRight) {
          EXPECT_EQ(Option(h, option), 1);
        }
      }
      h.ButtonUp();
      ASSERT_TRUE(h.Step());
      EXPECT_EQ(sounds.Count(res::snd_anvil), 1u);
    }
    // Holding an arrow does not repeat it.
    h.Call(res::options_value, {0, 0.5});
    h.MoveMouse(kMusicUp.x, kMusicUp.y);
    h.ButtonDown();
    ASSERT_TRUE(h.Step(5));
    h.ButtonUp();
    ASSERT_TRUE(h.Step());
    EXPECT_NEAR(Option(h, 0), 0.55, 1e-12);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(OptionsScreenTest, TheBackButtonSendsThePanelAwayBringsTheColumnBackAndSavesTheOptions) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    // Pressed while the panel still arrives: it turns back from where it is.
    CInstance* panel = OpenPanel(h);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(h.Step(3));
    const double turnedAt = Real(h.Var(panel, var::dx_current));
    ASSERT_GT(turnedAt, 0);
    // The file goes; closing without a change writes it again.
    std::filesystem::remove(Saved(h, "game_options.ini"));
    h.Call(res::options_value, {0, 0.25});
    ClickAt(h, {640, 647});
    ASSERT_TRUE(h.Step());
    EXPECT_TRUE(h.Instances(res::obj_options_back).empty());
    EXPECT_GE(Real(h.Var(panel, var::dx_current)), turnedAt);
    const auto saved = Decode(Saved(h, "game_options.ini"));
    EXPECT_EQ(saved.at("[main]music_volume").number, 0.25);
    EXPECT_EQ(saved.at("[main]sfx_volume").number, 0.5);
    EXPECT_EQ(saved.at("[main]full_screen").number, 0);
    // The column comes back and takes presses again; the panel fades out to the right and goes.
    for (CInstance* b : h.Instances(res::obj_menu_button)) {
      EXPECT_EQ(Real(h.Var(b, var::state)), 2);
      EXPECT_EQ(Real(h.Var(b, var::disabled)), 0);
      EXPECT_EQ(Real(h.Var(b, var::pressed)), 0);
    }
    double last = panel->x;
    int steps = 0;
    while (!h.Instances(res::obj_options_details).empty() && steps < 40) {
      ASSERT_TRUE(h.Step());
      ++steps;
      if (h.Instances(res::obj_options_details).empty()) break;
      EXPECT_GT(panel->x, last);
      last = panel->x;
    }
    EXPECT_TRUE(h.Instances(res::obj_options_details).empty());
    EXPECT_LT(steps, 25);
    for (CInstance* b : h.Instances(res::obj_menu_button)) EXPECT_EQ(Real(h.Var(b, var::dx_current)), 0);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace options_screen_test
