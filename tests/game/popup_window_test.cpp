// The modal popup window: where it opens and what it freezes, its fades and the presses it takes,
// what it wakes when it closes (only what its own freeze put to sleep), its captions and texts by
// type and room, the tutorials' notices, and its drawing: the frozen frame, the veil over the
// whole view, the card, the picture (wrapping its frame), the caption and the text.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/game/draw_log.h"
#include "tests/game/effects_test_support.h"
#include "tests/game/survivor_test_support.h"

namespace popup_window_test {

namespace {

// The test map's view shows the room from y 43: what stands at the view's corner lies this much lower.
constexpr int kTop = 43;

using namespace survivor_test;
using effects_test::Get;
using effects_test::Set;
using game_test::DrawCall;
using game_test::DrawLog;

bool Active(GameHarness& h, double id) { return Real(Builtin(h, "instance_exists", {id})) > 0.5; }

CInstance* Window(GameHarness& h) {
  const std::vector<CInstance*> all = h.Instances(res::obj_popup_window);
  return all.size() == 1 ? all[0] : nullptr;
}

const char* const kTestMapText = "On this map you spam zombies yourself, here you can test features!";
const char* const kSurvivalText = "Survive as long as posible!";

// A frame pixel (0xAARRGGBB) without its alpha, and a surface pixel (blue-green-red) as one.
uint32_t Rgb(uint32_t argb) { return argb & 0xFFFFFFu; }
uint32_t RgbOfSurface(double bgr) {
  const uint32_t v = uint32_t(bgr);
  return (v >> 16 & 0xFF) | (v & 0xFF00) | (v & 0xFF) << 16;
}
// Each channel of a pixel under the veil at full opacity: a fifth of the frozen frame's.
bool Veiled(uint32_t shown, uint32_t frozen) {
  for (int shift : {0, 8, 16})
    if (std::abs(int(shown >> shift & 0xFF) - int(frozen >> shift & 0xFF) / 5) > 2) return false;
  return true;
}

// The window opens in the middle of the view over a frozen map, fades in over 20 steps, ignores
// presses until it is fully shown and while it fades out, and when it goes it wakes what it put
// to sleep and nothing else: the upgrade menu's freeze holds on.
TEST(PopupWindowTest, OpensOverAFrozenMapAndClosesOnAPressOnceFullyShown) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    CInstance* ui = Interface(h);
    CInstance* session = h.Instances(res::obj_session_survival).at(0);
    CInstance* soldier = h.Create(res::obj_soldier, 814, 66);
    CInstance* barrel = h.Create(res::abs_explodable, 850, 400);
    h.Step();

    h.SetGlobal(var::debug, 1);
    ConsoleMark mark(h);
    h.Call(res::popup_create, {1, 7});
    h.SetGlobal(var::debug, 0);
    CInstance* w = Window(h);
    ASSERT_NE(w, nullptr);
    EXPECT_NE(mark.Since().find("[instance_deactivate_all] deact 5\n"), std::string::npos);
    EXPECT_EQ(w->x, -291 + 640);
    EXPECT_EQ(w->y, kTop + 344);
    EXPECT_EQ(Real(h.Var(w, var::type)), 1);
    EXPECT_EQ(Real(h.Var(w, var::data)), 7);
    EXPECT_EQ(Text(h.Var(w, var::caption)), "ZOMBIES");
    EXPECT_EQ(Real(h.Global(var::mouse_over)), 1);
    EXPECT_EQ(Get(h, w, "depth"), -15);
    for (CInstance* i : {ui, session, soldier, barrel}) EXPECT_FALSE(Active(h, i->id));
    EXPECT_TRUE(Active(h, res::obj_debug));
    // A second request while one is open is dropped.
    h.Call(res::popup_create, {5, 0});
    EXPECT_EQ(h.Instances(res::obj_popup_window).size(), 1u);
    EXPECT_EQ(Real(h.Var(w, var::type)), 1);

    // Opening: a press at a quarter does nothing; fully shown after 20 steps.
    h.Step(5);
    EXPECT_NEAR(Real(h.Var(w, var::alpha)), 0.25, 1e-9);
    h.Click(600, 300);
    h.Step();
    EXPECT_GT(Real(h.Var(w, var::alpha_step)), 0);
    h.Step(13);
    EXPECT_NEAR(Real(h.Var(w, var::alpha)), 0.95, 1e-9);
    h.Step();
    EXPECT_EQ(Real(h.Var(w, var::alpha)), 1);
    h.Step(3);
    EXPECT_EQ(Real(h.Var(w, var::alpha)), 1);
    EXPECT_FALSE(Active(h, soldier->id)) << "the map stays frozen while the window is open";
    // The press that closes it; a press while it fades out changes nothing.
    h.Click(600, 300);
    h.Step();
    EXPECT_NEAR(Real(h.Var(w, var::alpha_step)), -0.05, 1e-12);
    EXPECT_NEAR(Real(h.Var(w, var::alpha)), 0.95, 1e-9);
    h.Step(5);
    h.Click(600, 300);
    h.Step();
    EXPECT_NEAR(Real(h.Var(w, var::alpha_step)), -0.05, 1e-12);
    h.Step(12);
    ASSERT_EQ(Window(h), w);
    EXPECT_FALSE(Active(h, soldier->id));
    h.Step();
    EXPECT_TRUE(h.Instances(res::obj_popup_window).empty()) << "gone 20 steps after the press";
    for (CInstance* i : {ui, session, soldier, barrel}) EXPECT_TRUE(Active(h, i->id));

    // Over the upgrade menu, whose freeze keeps the squad, the interface and the mission
    // controller awake: closing the window leaves the rest of the map asleep. (Every hint counts
    // as seen, so that the soldier's class hint opens no window of its own.)
    h.SetGlobal(var::tutorial_state, game_test::Array2D({std::vector<double>(14, 1)}));
    h.Call(res::upgrade_initiate, {double(soldier->id), 2});
    ASSERT_TRUE(h.RunUntil([&] { return Real(BuiltinHere("instance_exists", {double(barrel->id)})) < 0.5; }, 8));
    EXPECT_TRUE(Active(h, soldier->id));
    h.Call(res::popup_create, {6});
    w = Window(h);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(Active(h, soldier->id));
    EXPECT_FALSE(Active(h, ui->id));
    Builtin(h, "instance_destroy", {}, w);
    EXPECT_TRUE(Active(h, soldier->id));
    EXPECT_TRUE(Active(h, ui->id));
    EXPECT_TRUE(Active(h, session->id));
    EXPECT_FALSE(Active(h, barrel->id)) << "the upgrade menu's freeze holds";
    h.Step();
    EXPECT_EQ(Real(h.Call(res::upgrade_is_active)), 1);
    h.Call(res::upgrade_close);
    EXPECT_TRUE(Active(h, barrel->id));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Captions and texts by type, the survival and test maps' own text for every type, and the
// notices the tutorials get when a window closes: the story tutorial for the tutorial's first
// window only, the base tutorial for any window on the base.
TEST(PopupWindowTest, CaptionsAndTextsByTypeAndRoomAndTheTutorialsNotices) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    struct Case {
      int room;
      double type;
      const char* caption;
      std::string text;
      bool story, base;  // which tutorial hears of the closing
    };
    const std::string welcome =
        "Welcome to the scenario \"Quarantine Zone\"#Main objective of this scenario is to fix the vehicle and escape "
        "the city. Good luck!";
    const std::vector<Case> cases = {
        {res::r_map_repair, 0, "START SCENARIO", welcome, false, false},
        {res::r_map_repair, 2, "ARMOURED ZOMBIE",
         "You see a man in a armoured body suit approaching, after a closer inspection you realise he is coming for your "
         "flesh",
         false, false},
        {res::r_map_repair, 7, "ENGENIER CLASS", "Can build traps and turrets, also he can use melee weapons", false, false},
        {res::r_map_repair, 11, "MUTATION", "Heeeeeeelp...", false, false},
        {res::r_map_survivor, 0, "START SCENARIO", kSurvivalText, false, false},
        {res::r_map_survivor, 4, "FAT ZOMBIE", kSurvivalText, false, false},
        {res::r_map_test, 10, "INFECTED", kTestMapText, false, false},
        {res::r_map_test, 13, "BASE", kTestMapText, false, false},
        {res::r_map_tutorial, 12, "BEGIN",
         "It's been 5 hours since patient zero escaped the laboratory, town was set under quarantine and your team was sent "
         "on fast response to assist the situation",
         true, false},
        {res::r_map_tutorial, 9, "BLEED", "While bleeding you lose HP in time, can be healed with cure", false, false},
        {res::r_map_base, 13, "BASE", "It's your base. Here you can rest, craft and select next mission", false, true},
        {res::r_map_base, 12, "BEGIN",
         "It's been 5 hours since patient zero escaped the laboratory, town was set under quarantine and your team was sent "
         "on fast response to assist the situation",
         false, true},
    };
    for (const Case& c : cases) {
      const std::string k = "room " + std::to_string(c.room) + " type " + std::to_string(int(c.type));
      if (h.Room() != c.room) {
        ASSERT_TRUE(h.GotoRoom(c.room)) << k;
      }
      CInstance* story = h.Create(res::obj_story_tutorial, 0, 0);
      CInstance* base = h.Create(res::obj_base_tutorial, 0, 0);
      h.Call(res::popup_create, {c.type, 0});
      CInstance* w = Window(h);
      ASSERT_NE(w, nullptr) << k;
      EXPECT_EQ(Text(h.Var(w, var::caption)), c.caption) << k;
      EXPECT_EQ(Text(h.Var(w, var::text)), c.text) << k;
      Builtin(h, "instance_destroy", {}, w);
      const std::vector<double> notice = {0, -1}, none;
      EXPECT_EQ(Reals(h.Var(story, var::tuple)), c.story ? notice : none) << k;
      EXPECT_EQ(Reals(h.Var(base, var::tuple)), c.base ? notice : none) << k;
      Builtin(h, "instance_destroy", {}, story);
      Builtin(h, "instance_destroy", {}, base);
      h.Step();
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The frame under an open window: the photograph in place of the scene, a veil that covers the
// whole view wherever the view stands, the card and its picture (frame 13 is frame 0 again), the
// caption in dark red and the text in black at the window's opacity; a lost photograph is taken
// again.
TEST(PopupWindowTest, DrawsTheFrozenFrameUnderAVeilWithTheCardOnTop) {
  GameHarness game(GameHarness::Frames::kDrawn);
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    effects_test::WithoutDarkness(h);
    h.Create(res::abs_explodable, 960, 640);  // its plain corner lies near the view's right edge
    h.Step();
    h.Call(res::popup_create, {13});
    CInstance* w = Window(h);
    ASSERT_NE(w, nullptr);
    h.Step(20);
    ASSERT_EQ(Real(h.Var(w, var::alpha)), 1);
    const GameValue surface = h.Var(w, var::surface);
    EXPECT_EQ(Real(Builtin(h, "surface_get_width", {surface})), 1280);
    EXPECT_EQ(Real(Builtin(h, "surface_get_height", {surface})), 688);

    DrawLog log;
    h.Step();
    const std::vector<DrawCall> all = log.Of(w);
    std::vector<std::string> order;
    for (const DrawCall& c : all) order.push_back(c.function);
    EXPECT_EQ(order, (std::vector<std::string>{"draw_clear", "draw_surface", "draw_rectangle_colour", "draw_sprite_ext",
                                               "draw_sprite_ext", "draw_text_colour", "draw_text_ext_colour"}));
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all[1].Number(1), -291);
    EXPECT_EQ(all[1].Number(2), kTop);
    const DrawCall& veil = all[2];
    EXPECT_EQ((std::vector<double>{veil.Number(0), veil.Number(1), veil.Number(2), veil.Number(3)}),
              (std::vector<double>{-1291, kTop - 1000, 1989, kTop + 1688}));
    EXPECT_NEAR(veil.alpha, 0.8, 1e-6);
    EXPECT_EQ(veil.Number(8), 0) << "filled";
    const DrawCall& card = all[3];
    EXPECT_EQ((std::vector<double>{card.Number(0), card.Number(2), card.Number(3), card.Number(8), card.alpha}),
              (std::vector<double>{res::spr_popup_window_bg, 349, kTop + 344, 1, 1}));
    const DrawCall& picture = all[4];
    EXPECT_EQ((std::vector<double>{picture.Number(0), picture.Number(1), picture.Number(2), picture.Number(3)}),
              (std::vector<double>{res::spr_popup_window_image, 13, 349, kTop + 262}));
    const DrawCall& caption = all[5];
    EXPECT_EQ((std::vector<double>{caption.Number(0), caption.Number(1), caption.Number(4), caption.Number(7)}),
              (std::vector<double>{349, kTop + 336, 128, 1}));
    EXPECT_EQ(caption.Text(2), "BASE");
    EXPECT_EQ(caption.font, res::fnt_horror_10);
    EXPECT_EQ(caption.halign, 1);
    EXPECT_EQ(caption.valign, 0);
    const DrawCall& text = all[6];
    EXPECT_EQ((std::vector<double>{text.Number(0), text.Number(1), text.Number(3), text.Number(4), text.Number(5)}),
              (std::vector<double>{349, kTop + 364, -1, 280, 0}));
    EXPECT_EQ(text.Text(2), kTestMapText);

    // The picture shows frame 0 at its art's probe; the card's own probe, on its header, above it.
    const res::Probe& image = res::probe::spr_popup_window_image;
    const res::Probe& plate = res::probe::spr_popup_window_bg;
    EXPECT_EQ(Rgb(h.Pixel(349 - 121 + image.x, kTop + 262 - 70 + image.y)), Rgb(game_test::ProbePixel(image, 0)));
    EXPECT_EQ(Rgb(h.Pixel(349 - 158 + plate.x, kTop + 344 - 229 + plate.y)), Rgb(game_test::ProbePixel(plate)));
    // Far from the card the frozen frame shows at a fifth of its brightness.
    const res::Probe& drum = res::probe::spr_explodable;  // a point of the barrel's drum
    const int cornerX = 960 - 18 + drum.x + 291, cornerY = 640 - 17 + drum.y - kTop;  // in the view
    const uint32_t frozen = RgbOfSurface(Real(Builtin(h, "surface_getpixel", {surface, cornerX, cornerY})));
    ASSERT_EQ(frozen, Rgb(game_test::ProbePixel(drum)));
    EXPECT_TRUE(Veiled(Rgb(h.Pixel(-291 + cornerX, kTop + cornerY)), frozen)) << std::hex << h.Pixel(-291 + cornerX, kTop + cornerY);

    // The view far to the right: the veil still covers all of it.
    Set(h, nullptr, "view_xview", 3000, 0);
    log.Clear();
    h.Step();
    const std::vector<DrawCall> moved = log.Calls("draw_rectangle_colour", w);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ((std::vector<double>{moved[0].Number(0), moved[0].Number(1), moved[0].Number(2), moved[0].Number(3)}),
              (std::vector<double>{2000, kTop - 1000, 5280, kTop + 1688}));
    EXPECT_TRUE(Veiled(Rgb(h.Pixel(3000 + cornerX, kTop + cornerY)), frozen)) << std::hex << h.Pixel(3000 + cornerX, kTop + cornerY);
    Set(h, nullptr, "view_xview", -291, 0);

    // A lost photograph is taken again, view-sized, from the frame last drawn.
    Builtin(h, "surface_free", {surface});
    h.Step();
    const GameValue again = h.Var(w, var::surface);
    EXPECT_EQ(Real(Builtin(h, "surface_exists", {again})), 1);
    EXPECT_EQ(Real(Builtin(h, "surface_get_width", {again})), 1280);
    EXPECT_EQ(Real(Builtin(h, "surface_get_height", {again})), 688);
    // The window going frees its photograph.
    Builtin(h, "instance_destroy", {}, w);
    EXPECT_EQ(Real(Builtin(h, "surface_exists", {again})), 0);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace popup_window_test
