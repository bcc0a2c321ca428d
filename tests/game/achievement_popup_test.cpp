// The achievement popup as the player sees it: top right of the window for five seconds of the
// room it was made in, stacked below the popups still shown, kept across room changes, a dark
// panel with a white outline and the achievement's picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "engine/audio/audio_engine.h"
#include "engine/render/display.h"
#include "engine/world/instance.h"
#include "game_index.h"
#include "game_vars.h"
#include "tests/game/game_harness.h"
#include "tests/game/game_values.h"

namespace achievement_popup_test {

namespace {

std::vector<std::pair<double, double>> Places(GameHarness& h) {
  std::vector<std::pair<double, double>> at;
  for (CInstance* p : h.Instances(res::obj_achievement_popup)) at.emplace_back(p->x, p->y);
  std::sort(at.begin(), at.end(), [](auto& a, auto& b) { return a.second < b.second; });
  return at;
}

// Steps until no popup is left; the number of steps run.
int StepsUntilGone(GameHarness& h, int limit) {
  const int start = h.Steps();
  h.RunUntil([&] { return h.Instances(res::obj_achievement_popup).empty(); }, limit);
  return h.Steps() - start;
}

// The jingle's starts, each passed on to the real play_sound; and its voices still held (a voice
// whose short effect has ended may be taken for the next start).
int g_jingleStarts = 0;
CompiledScriptFunction g_playSound = nullptr;
Value& CountJingle(CInstance* self, CInstance* other, Value& result, int argc, Value** args) {
  if (argc > 0 && Value_ToReal(args[0]) == res::snd_achievement) ++g_jingleStarts;
  return g_playSound(self, other, result, argc, args);
}
int JingleVoices() {
  int n = 0;
  for (const auto& v : Audio().voices)
    if (v && v->active && v->soundId == res::snd_achievement) ++n;
  return n;
}

uint32_t Channel(uint32_t pixel, int shift) { return pixel >> shift & 0xFF; }

TEST(AchievementPopupTest, ThreeGrantsInOneStepStackDownwardsAndLiveFiveSecondsAcrossARoomChange) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    // The places are kept from the GUI layer's right edge.
    game_test::Builtin(h, "display_set_gui_size", {1280, 688});
    game_test::HandlerStandIn play("rwl_Script_play_sound", &CountJingle);
    ASSERT_TRUE(play.Found());
    g_playSound = play.OriginalScript();
    for (int n : {0, 6, 7}) h.Call(res::ach_get, {n});
    EXPECT_EQ(g_jingleStarts, 3);
    int voices = 0;
    h.OnGameThread([&] { voices = JingleVoices(); });
    EXPECT_GE(voices, 1);
    using At = std::vector<std::pair<double, double>>;
    EXPECT_EQ(Places(h), (At{{945, 57}, {945, 161}, {945, 265}}));
    for (CInstance* p : h.Instances(res::obj_achievement_popup)) {
      EXPECT_EQ(p->alarm[0], 300);
      EXPECT_EQ(p->depth, -500000);
    }
    // Made in the first room (60 steps a second), counted on in the menu.
    ASSERT_TRUE(h.Step(100));
    ASSERT_TRUE(h.GotoRoom(res::r_menu));
    const int ran = 100 + 1;
    EXPECT_EQ(h.Instances(res::obj_achievement_popup).size(), 3u);
    EXPECT_EQ(StepsUntilGone(h, 400), 300 - ran);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(AchievementPopupTest, ANewPopupTakesTheFirstFreePlaceAndOneMadeInASlowRoomStaysItsFiveSeconds) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    game_test::Builtin(h, "display_set_gui_size", {1280, 688});
    h.Call(res::ach_get, {0});
    ASSERT_TRUE(h.Step(10));
    h.Call(res::ach_get, {1});
    using At = std::vector<std::pair<double, double>>;
    EXPECT_EQ(Places(h), (At{{945, 57}, {945, 161}}));
    // The top one goes; the lower one stays where it is and the next one takes the top place.
    ASSERT_TRUE(h.RunUntil([&] { return h.Instances(res::obj_achievement_popup).size() == 1; }, 300));
    h.Call(res::ach_get, {2});
    EXPECT_EQ(Places(h), (At{{945, 57}, {945, 161}}));
    ASSERT_EQ(StepsUntilGone(h, 400), 300);

    // rm_win runs at 30 steps a second.
    ASSERT_TRUE(h.GotoRoom(res::rm_win));
    h.Call(res::ach_get, {8});
    EXPECT_EQ(StepsUntilGone(h, 400), 150);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(AchievementPopupTest, ThePanelDarkensTheWindowBehindItWithAWhiteOutlineAndShowsTheAchievementsPicture) {
  GameHarness game;  // drawn from the first frame read
  const int code = game.Run([](GameHarness& h) {
    h.Click(640, 344);
    ASSERT_TRUE(h.RunUntil([&] { return h.Room() == res::r_menu; }, 5));
    // The menu's cover fades out first.
    h.RunUntil([&] { return h.Instances(res::obj_fade_in).empty(); }, 70);
    h.DrawFramesFromNow();
    ASSERT_TRUE(h.Step());
    // The GUI layer is as wide as the window and starts at the top left of the room's picture in
    // it (the room may be scaled down into a smaller window, between two bars; the layer may
    // round its rows to the pixel below): the panel spans (w - 400, 10) - (w - 30, 102) of it
    // and the picture's top left is at (w - 390, 20).
    const int w = int(game_test::Builtin(h, "display_get_gui_width")->real);
    ASSERT_GT(w, 800);
    int gx = 0, gy = 0, unused = 0;
    h.OnGameThread([&] { GR_AppSurface_GetRect(&gx, &gy, &unused, &unused); });
    const int left = gx + w - 400, right = gx + w - 30, middle = left + 120;
    // Inside the panel left of the picture, over the main menu's art; and below the panel.
    const uint32_t behind = h.WindowPixel(left + 5, gy + 60);
    // The menu's art behind is not flat: the rows below the panel wherever its top turns out to be.
    uint32_t belowRows[3] = {};
    for (int r = 0; r < 3; ++r) belowRows[r] = h.WindowPixel(left + 5, gy + 109 + r);
    ASSERT_NE(behind & 0xFFFFFF, 0u);

    h.Call(res::ach_get, {3});
    h.Call(res::achievement, {3, 99});
    h.Call(res::ach_get, {3});
    ASSERT_TRUE(h.Step());
    int top = gy + 9;
    while (top < gy + 12 && (h.WindowPixel(middle, top) & 0xFFFFFF) != 0xFFFFFF) ++top;
    ASSERT_LT(top, gy + 12) << "no outline at the panel's top";
    const uint32_t below = belowRows[top - (gy + 9)];
    const uint32_t dark = h.WindowPixel(left + 5, top + 50);
    for (int shift : {0, 8, 16}) EXPECT_LE(std::abs(int(Channel(dark, shift)) - int(Channel(behind, shift) * 2 / 10)), 2) << shift;
    EXPECT_EQ(h.WindowPixel(left + 5, top + 100), below);
    EXPECT_NE(h.WindowPixel(middle, top - 1) & 0xFFFFFF, 0xFFFFFFu);
    for (const auto& [x, y] : {std::pair{left, top + 50}, {right, top + 50}, {middle, top + 92}})
      EXPECT_EQ(h.WindowPixel(x, y) & 0xFFFFFF, 0xFFFFFFu) << x << "," << y - top;
    EXPECT_NE(h.WindowPixel(middle, top + 93) & 0xFFFFFF, 0xFFFFFFu);
    // The picture: frame 3 of spr_achievements.
    const res::Probe& picture = res::probe::spr_achievements;
    EXPECT_EQ(h.WindowPixel(left + 10 + picture.x, top + 10 + picture.y), game_test::ProbePixel(picture, 3));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace achievement_popup_test
