// The encounter screen's result window: where it stands and what it draws for no icons and for one
// to three icon pairs, the screens it holds and lets go, the save it makes on opening, and the
// fade and room restart a click or Escape starts (once, and never under the pause menu).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/world/instance.h"
#include "tests/game/draw_log.h"
#include "tests/game/save_files.h"
#include "tests/game/survivor_test_support.h"

namespace result_window_test {

namespace {

using namespace survivor_test;
using game_test::DrawCall;
using game_test::DrawLog;

constexpr int kEscape = 27;
constexpr double kWhite = 16777215, kSilver = 12632256, kYellow = 65535;

GameValue Amounts(const std::vector<double>& values) {
  GameValue array;
  for (size_t i = 0; i < values.size(); ++i) {
    Value v = Value::MakeReal(values[i]);
    Value_SetArrayElement(&*array, &v, int32_t(i));
  }
  return array;
}

// An icon list of pairs (frame, label).
GameValue Icons(const std::vector<std::pair<double, std::string>>& pairs) {
  GameValue array;
  for (size_t i = 0; i < pairs.size(); ++i) {
    Value frame = Value::MakeReal(pairs[i].first);
    Value_SetArrayElement(&*array, &frame, int32_t(2 * i));
    GameValue label = Str(pairs[i].second);
    Value_SetArrayElement(&*array, &*label, int32_t(2 * i + 1));
  }
  return array;
}

// The encounter room with its screen, at rest.
CInstance* EncounterScreen(GameHarness& h) {
  EXPECT_TRUE(h.GotoRoom(res::r_encounters));
  const std::vector<CInstance*> screens = h.Instances(res::obj_encounters);
  EXPECT_EQ(screens.size(), 1u);
  if (screens.size() != 1) return nullptr;
  CInstance* screen = screens[0];
  h.SetVar(screen, var::resources, Amounts({10, 20, 30, 40, 50, 60}));
  h.SetVar(screen, var::disabled, 0);
  return screen;
}

CInstance* Window(GameHarness& h, const std::string& text, const GameValue& icons, double x = 0, double y = 0) {
  CInstance* window = h.Create(res::obj_window_encounters_simple, x, y);
  h.SetVar(window, var::result_text, Str(text));
  h.SetVar(window, var::iconlist, icons);
  return window;
}

TEST(ResultWindowTest, TheWindowDrawsItsTextAndUpToThreeIconPairsCentredOnTheRoom) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    EncounterScreen(h);
    struct Case {
      GameValue icons;
      std::vector<double> xs;
      std::vector<std::string> labels;
    };
    const std::vector<Case> cases = {
        {GameValue(0), {}, {}},
        {Icons({{3, "+50"}}), {640}, {"+50"}},
        {Icons({{4, "+100"}, {5, "Need 25#Antibiotics"}}), {590, 690}, {"+100", "Need 25#Antibiotics"}},
        {Icons({{7, "Joined"}, {3, "-25"}, {14, ""}}), {540, 640, 740}, {"Joined", "-25", ""}},
    };
    for (size_t k = 0; k < cases.size(); ++k) {
      const Case& c = cases[k];
      // Made anywhere, the window stands at the room's centre.
      CInstance* window = Window(h, "You found 50 antibiotics", c.icons, 17, 900);
      EXPECT_EQ(window->x, 640);
      EXPECT_EQ(window->y, 344);
      DrawLog log;
      h.Step();
      std::vector<DrawCall> shade;
      for (const DrawCall& r : log.Calls("draw_rectangle", window))
        if (r.Number(2) == 1280 && r.Number(3) == 688) shade.push_back(r);
      ASSERT_EQ(shade.size(), 1u) << k;
      EXPECT_EQ(shade[0].Number(0), 0);
      EXPECT_EQ(shade[0].Number(1), 0);
      EXPECT_EQ(shade[0].colour, 0u);
      EXPECT_FLOAT_EQ(shade[0].alpha, 0.8f);
      std::vector<DrawCall> icons, body;
      for (const DrawCall& s : log.Calls("draw_sprite", window)) {
        if (s.Number(0) == res::spr_encn_icons) icons.push_back(s);
        if (s.Number(0) == res::spr_window_bg) body.push_back(s);
      }
      ASSERT_EQ(body.size(), 1u) << k;
      EXPECT_EQ(body[0].Number(2), 640);
      EXPECT_EQ(body[0].Number(3), 344);
      EXPECT_DOUBLE_EQ(body[0].alpha, 1);
      ASSERT_EQ(icons.size(), c.xs.size()) << k;
      std::vector<DrawCall> texts = log.Calls("draw_text", window);
      for (size_t i = 0; i < c.xs.size(); ++i) {
        EXPECT_EQ(icons[i].Number(1), Real(Element(c.icons, int64_t(2 * i)))) << k;
        EXPECT_EQ(icons[i].Number(2), c.xs[i]) << k << " " << i;
        EXPECT_EQ(icons[i].Number(3), 271) << k;
        // Each label under its icon, centred, in white.
        ASSERT_GT(texts.size(), i);
        EXPECT_EQ(texts[i].Text(2), c.labels[i]) << k;
        EXPECT_EQ(texts[i].Number(0), c.xs[i]) << k;
        EXPECT_EQ(texts[i].Number(1), 307) << k;
        EXPECT_EQ(texts[i].font, res::font_op_12);
        EXPECT_EQ(texts[i].halign, 1);
        EXPECT_EQ(texts[i].valign, 0);
        EXPECT_EQ(texts[i].colour, kWhite);
      }
      // Then the outcome wrapped at 700 pixels and the title.
      const std::vector<DrawCall> wrapped = log.Calls("draw_text_ext", window);
      ASSERT_EQ(wrapped.size(), 1u) << k;
      EXPECT_EQ(wrapped[0].Text(2), "You found 50 antibiotics");
      EXPECT_EQ(wrapped[0].Number(0), 640);
      EXPECT_EQ(wrapped[0].Number(1), 369);
      EXPECT_EQ(wrapped[0].Number(3), -1);
      EXPECT_EQ(wrapped[0].Number(4), 700);
      EXPECT_EQ(wrapped[0].font, res::fnt_avenger_20);
      EXPECT_EQ(wrapped[0].colour, kSilver);
      EXPECT_EQ(wrapped[0].halign, 1);
      EXPECT_EQ(wrapped[0].valign, 1);
      ASSERT_EQ(texts.size(), c.xs.size() + 1) << k;
      const DrawCall& title = texts.back();
      EXPECT_EQ(title.Text(2), "Result");
      EXPECT_EQ(title.Number(0), 640);
      EXPECT_EQ(title.Number(1), 143);
      EXPECT_EQ(title.font, res::font_op_16);
      EXPECT_EQ(title.colour, kYellow);
      EXPECT_EQ(title.halign, 1);
      EXPECT_EQ(title.valign, 0);
      // The shade, the window, the icons and labels, the outcome and the title, nothing else.
      const std::vector<DrawCall> all = log.Of(window);
      ASSERT_EQ(all.size(), 2 + 2 * c.xs.size() + 2) << k;
      EXPECT_EQ(all.front().function, "draw_rectangle");
      EXPECT_EQ(all[1].Number(0), res::spr_window_bg);
      EXPECT_EQ(all.back().Text(2), "Result");
      Builtin(h, "instance_destroy", {}, window);
      h.Step();
    }
    // A list cut short of its last label: the icons by its length, the last one without a label.
    GameValue cut = Icons({{0, "+50"}});
    Value frame = Value::MakeReal(1);
    Value_SetArrayElement(&*cut, &frame, 2);
    CInstance* window = Window(h, "You found some ammo", cut);
    DrawLog log;
    h.Step();
    std::vector<double> xs;
    for (const DrawCall& s : log.Calls("draw_sprite", window))
      if (s.Number(0) == res::spr_encn_icons) xs.push_back(s.Number(2));
    EXPECT_EQ(xs, (std::vector<double>{640, 740}));
    const std::vector<DrawCall> texts = log.Calls("draw_text", window);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].Text(2), "+50");
    EXPECT_EQ(texts[1].Text(2), "Result");
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(ResultWindowTest, OpeningHoldsEveryScreenAndSavesClosingLetsThemGoUnlessThePauseIsOpen) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    CInstance* screen = EncounterScreen(h);
    CInstance* second = h.Create(res::obj_encounters, 0, 0);
    h.SetGlobal(var::day, 17);
    CInstance* record = h.Create(res::obj_enc_survivor_info, 0, 0);
    h.SetVar(record, var::type, res::obj_medic);
    h.SetVar(record, var::tag_number, 1);
    h.SetVar(record, var::hp, 42);
    for (const int avatar : {var::avatar_face, var::avatar_body, var::avatar_stand, var::avatar_walk, var::avatar_work,
                             var::avatar_melee, var::avatar_fire, var::avatar_reload})
      h.SetVar(record, avatar, res::spr_face_med);

    CInstance* window = Window(h, "Game saved", Icons({{12, "Save"}}));
    EXPECT_EQ(Real(h.Var(screen, var::disabled)), 1);
    EXPECT_EQ(Real(h.Var(second, var::disabled)), 1);
    // The outcome is on disk while the window is open.
    game_test::DecodedEntries state = game_test::Decode(game_test::Saved(h, "game_state.ini"));
    EXPECT_EQ(state["[resources]bullet"].number, 10);
    EXPECT_EQ(state["[resources]components"].number, 60);
    EXPECT_EQ(state["[game]day"].number, 17);
    game_test::DecodedEntries squad = game_test::Decode(game_test::Saved(h, "survivors.ini"));
    EXPECT_EQ(squad["[unit_0]name"].text, "obj_medic");
    EXPECT_EQ(squad["[unit_0]hp"].number, 42);

    Builtin(h, "instance_destroy", {}, window);
    EXPECT_EQ(Real(h.Var(screen, var::disabled)), 0);
    EXPECT_EQ(Real(h.Var(second, var::disabled)), 0);

    // Under the pause menu the screens stay held: the menu lets them go when it closes.
    window = Window(h, "Success", Icons({{13, "HP"}}));
    h.Create(res::obj_pause_encounters, 640, 344);
    Builtin(h, "instance_destroy", {}, window);
    EXPECT_EQ(Real(h.Var(screen, var::disabled)), 1);
    EXPECT_EQ(Real(h.Var(second, var::disabled)), 1);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Presses (a click or Escape) start one fade; the room restarts when it is black.
TEST(ResultWindowTest, AClickOrEscapeFadesOutOnceAndRestartsTheRoom) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    for (const bool escape : {false, true}) {
      CInstance* screen = EncounterScreen(h);
      ASSERT_NE(screen, nullptr);
      Window(h, "You found some ammo", Icons({{0, "+50"}}));
      auto press = [&] {
        if (escape)
          h.Key(kEscape);
        else
          h.Click(300, 600);
      };
      // Nothing happens under the pause menu.
      CInstance* pause = h.Create(res::obj_pause_encounters, 640, 344);
      press();
      h.Step();
      EXPECT_TRUE(h.Instances(res::obj_fade_out).empty()) << escape;
      EXPECT_EQ(h.Instances(res::obj_window_encounters_simple).size(), 1u) << escape;
      // (The pause menu's stand-in closes itself on Escape.)
      for (CInstance* p : h.Instances(res::obj_pause_encounters))
        if (p == pause) Builtin(h, "instance_destroy", {}, pause);
      h.Step();

      press();
      h.Step();
      ASSERT_EQ(h.Instances(res::obj_fade_out).size(), 1u) << escape;
      // The window stays while the screen darkens; a second press adds no second fade.
      EXPECT_EQ(h.Instances(res::obj_window_encounters_simple).size(), 1u) << escape;
      h.Step(3);
      press();
      h.Click(10, 10);
      h.Step();
      EXPECT_EQ(h.Instances(res::obj_fade_out).size(), 1u) << escape;
      EXPECT_EQ(Real(h.Var(screen, var::disabled)), 1) << escape;
      // Twenty steps to black, then the encounter room again without the window or this screen.
      EXPECT_TRUE(h.RunUntil([&] { return h.Instances(res::obj_window_encounters_simple).empty(); }, 25)) << escape;
      EXPECT_EQ(h.Room(), res::r_encounters);
      // The room's own screen, made again: it takes input.
      ASSERT_EQ(h.Instances(res::obj_encounters).size(), 1u) << escape;
      EXPECT_EQ(Real(h.Var(h.Instances(res::obj_encounters)[0], var::disabled)), 0) << escape;
      EXPECT_TRUE(h.Instances(res::obj_fade_out).empty()) << escape;
      EXPECT_GE(h.Instances(res::obj_bg_music).size(), 1u);
      ASSERT_TRUE(h.GotoRoom(res::r_menu, 10));
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace result_window_test
