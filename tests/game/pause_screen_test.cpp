// The mission pause over a frozen map (its one request, what stays awake, the veil, the help
// picture by room, the three ways back), the world-map pause over the running encounter screen,
// and the two questions of the in-game menu: no puts the menu back, yes leaves for the main menu
// without saving or closes the game, and leaving from the pause frees what the pause held.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tests/game/draw_log.h"
#include "tests/game/effects_test_support.h"
#include "tests/game/encounter_test_support.h"
#include "tests/game/survivor_test_support.h"

namespace pause_screen_test {

namespace {

using namespace survivor_test;
using effects_test::Get;
using game_test::DrawCall;
using game_test::DrawLog;

constexpr int kEscape = 27;
constexpr double kNoone = -4;
constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0;

bool Active(GameHarness& h, double id) { return Real(Builtin(h, "instance_exists", {id})) > 0.5; }

// Space on the map, then the steps until the pause stands; the pause, or null.
CInstance* Pause(GameHarness& h) {
  h.Key(' ');
  if (!h.RunUntil([&] { return !h.Instances(res::obj_pause).empty(); }, 4)) return nullptr;
  return h.Instances(res::obj_pause)[0];
}

// The in-game menu's buttons as (object, x, y), in a fixed order.
using Placed = std::tuple<int, double, double>;
std::vector<Placed> Buttons(GameHarness& h, int object = res::obj_btn_menu) {
  std::vector<Placed> all;
  for (CInstance* b : h.Instances(object)) all.emplace_back(b->object_index, b->x, b->y);
  std::sort(all.begin(), all.end());
  return all;
}
std::vector<Placed> Menu(double x, double y) {
  std::vector<Placed> all = {{res::obj_btn_menu, x, y}, {res::obj_btn_play, x, y - 40}, {res::obj_btn_quit, x, y + 40}};
  std::sort(all.begin(), all.end());
  return all;
}

// A click where the room point is (the pointer moves there first, and rests a step).
void ClickAt(GameHarness& h, int x, int y) {
  h.MoveMouse(x, y);
  h.Step();
  h.Click();
  h.Step();
}

double RoomSpeed(GameHarness& h) { return Get(h, nullptr, "room_speed"); }

// The veil's level after n frames: it grows by 0.03, then 0.006 more each frame, until it reaches 1.
double VeilLevel(int frames) {
  double al = 0, dif = 0.03;
  for (int i = 0; i < frames && al < 1; ++i) {
    al += dif;
    dif += 0.006;
  }
  return al;
}

// The save area's files (name to contents), but the options and the achievements.
std::map<std::string, std::string> CampaignFiles(GameHarness& h) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(h.SaveArea())) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    if (name == "game_options.ini" || name == "udata.ini") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// Space twice within the request's two steps makes one pause. It runs the room at 60 steps, holds
// the mouse, and keeps awake only itself, its menu, the controller, the pointer and the debug
// object; its first step turns the copied frame into a sprite.
TEST(PauseScreenTest, SpaceTwiceMakesOnePauseOverASleepingMap) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    CInstance* soldier = h.Create(res::obj_soldier, 814, 66);
    CInstance* barrel = h.Create(res::abs_explodable, 850, 400);
    h.Step();
    h.Key(' ');
    h.Step();
    h.Key(' ');
    h.Step(4);
    ASSERT_EQ(h.Instances(res::obj_pause).size(), 1u);
    CInstance* pause = h.Instances(res::obj_pause)[0];
    EXPECT_EQ(RoomSpeed(h), 60);
    EXPECT_EQ(Real(h.Global(var::mouse_over)), 1);
    EXPECT_EQ(Real(h.Var(pause, var::show_tutorial)), 1);
    EXPECT_EQ(Buttons(h), Menu(438, 418));
    EXPECT_FALSE(Active(h, soldier->id));
    EXPECT_FALSE(Active(h, barrel->id));
    double awake = 0;
    for (int object : {res::obj_pause, res::obj_btn_menu, res::obj_interface_controller, res::obj_cursor_display, res::obj_debug})
      awake += Real(Builtin(h, "instance_number", {object}));
    EXPECT_EQ(Real(Builtin(h, "instance_number", {-3})), awake) << "nothing else runs";
    const GameValue sprite = h.Var(pause, var::spr);
    ASSERT_NE(Real(sprite), -1);
    EXPECT_EQ(Real(Builtin(h, "sprite_exists", {sprite})), 1);
    EXPECT_EQ(Real(Builtin(h, "sprite_get_width", {sprite})), Get(h, nullptr, "room_width"));
    h.Step();
    EXPECT_EQ(Real(h.Var(pause, var::spr)), Real(sprite)) << "made once";
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The frozen frame darkens under the veil, faster each frame, and stops after 15 frames at 0.3 of
// its level (1.08): a pixel of a barrel's plain corner read every frame.
TEST(PauseScreenTest, TheVeilDarkensAPixelUntilItStops) {
  GameHarness game(GameHarness::Frames::kDrawn);
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    effects_test::WithoutDarkness(h);
    h.Create(res::abs_explodable, 850, 400);
    h.MoveMouse(100, 600);
    h.Step(2);
    // The barrel's art note: a point of its drum (its origin is 18, 17).
    const res::Probe& drum = res::probe::spr_explodable;
    const int px = 850 - 18 + drum.x, py = 400 - 17 + drum.y;
    const uint32_t shown = h.Pixel(px, py);
    ASSERT_EQ(shown, game_test::ProbePixel(drum));
    CInstance* pause = Pause(h);
    ASSERT_NE(pause, nullptr);
    uint32_t last = 0;
    for (int frame = 1; frame <= 20; ++frame) {
      const double al = Real(h.Var(pause, var::al));
      EXPECT_NEAR(al, VeilLevel(frame), 1e-9) << frame;
      const uint32_t pixel = h.Pixel(px, py);
      for (int shift : {0, 8, 16}) {
        const double expected = double(shown >> shift & 0xFF) * (1 - 0.3 * al);
        EXPECT_NEAR(double(pixel >> shift & 0xFF), expected, 2) << "frame " << frame << " channel " << shift;
      }
      if (frame > 15) {
        EXPECT_EQ(pixel, last) << frame;
      }
      last = pixel;
      h.Step();
    }
    EXPECT_NEAR(Real(h.Var(pause, var::al)), 1.08, 1e-9);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A lost surface leaves the picture to the sprite made on the first pause step; the pause's text
// link draws its two lines red and dark red, both white under the pointer.
TEST(PauseScreenTest, TheSpriteOutlivesTheSurfaceAndTheLinkLights) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    h.MoveMouse(100, 600);
    CInstance* pause = Pause(h);
    ASSERT_NE(pause, nullptr);
    h.Step();
    const GameValue sprite = h.Var(pause, var::spr);
    Builtin(h, "surface_free", {h.Var(pause, var::sur)});
    CInstance* link = h.Create(res::obj_pause_link, 600, 500);
    ASSERT_NE(link, nullptr);
    const double linkId = link->id;
    EXPECT_EQ((std::vector<double>{Real(h.Var(link, var::width)), Real(h.Var(link, var::height))}),
              (std::vector<double>{Get(h, link, "sprite_width"), Get(h, link, "sprite_height")}));
    h.SetVar(link, var::text_name, Str("NAME"));
    h.SetVar(link, var::text_description, Str("WORDS"));
    h.SetVar(link, var::dx, 4);
    for (const bool over : {false, true}) {
      SCOPED_TRACE(over);
      h.MoveMouse(over ? 600 : 100, over ? 500 : 600);
      h.Step();
      DrawLog log;
      h.Step();
      const std::vector<DrawCall> frames = log.Calls("draw_sprite", pause);
      ASSERT_FALSE(frames.empty());
      EXPECT_EQ((std::vector<double>{frames[0].Number(0), frames[0].Number(2), frames[0].Number(3)}),
                (std::vector<double>{Real(sprite), -291, 43}))
          << "the frozen frame at the view's corner";
      EXPECT_TRUE(log.Calls("draw_surface", pause).empty());
      const std::vector<DrawCall> lines = log.Calls("draw_text_colour", link);
      ASSERT_EQ(lines.size(), 2u);
      const double first = over ? 16777215 : 255, second = over ? 16777215 : 128;
      EXPECT_EQ((std::vector<double>{lines[0].Number(0), lines[0].Number(1), lines[0].Number(3), lines[0].Number(7)}),
                (std::vector<double>{604, 490, first, 1}));
      EXPECT_EQ(lines[0].Text(2), "NAME");
      EXPECT_EQ((std::vector<double>{lines[1].Number(0), lines[1].Number(1), lines[1].Number(3), lines[1].Number(7)}),
                (std::vector<double>{604, 510, second, 1}));
      EXPECT_EQ(lines[1].Text(2), "WORDS");
      EXPECT_EQ(lines[0].font, res::fnt_avenger_14);
    }
    // The resume takes the link along.
    h.Key(' ');
    h.Step();
    EXPECT_EQ(Real(Builtin(h, "instance_exists", {linkId})), 0);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The control help of the two survival maps over the pause; none on the test map or a campaign
// map. The title stands at (438, 322) in every room.
TEST(PauseScreenTest, TheHelpPictureByRoom) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    const struct {
      int room;
      int picture;  // -1: none
    } cases[] = {
        {res::r_map_repair, res::bg_tutorial},
        {res::r_map_survivor, res::bg_tutorial_new_map},
        {res::r_map_test, -1},
        {res::r_map_base, -1},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.room);
      ASSERT_TRUE(EnterWithoutSquad(h, c.room));
      MarkHintsSeen(h);
      CInstance* pause = Pause(h);
      ASSERT_NE(pause, nullptr);
      DrawLog log;
      h.Step();
      const std::vector<DrawCall> pictures = log.Calls("draw_background_ext", pause);
      if (c.picture < 0) {
        EXPECT_TRUE(pictures.empty());
      } else {
        ASSERT_EQ(pictures.size(), 1u);
        std::vector<double> args;
        for (size_t i = 0; i < 8; ++i) args.push_back(pictures[0].Number(i));
        EXPECT_EQ(args, (std::vector<double>{double(c.picture), 0, 0, 1, 1, 0, 16777215, 1}));
      }
      const std::vector<DrawCall> sprites = log.Calls("draw_sprite", pause);
      ASSERT_FALSE(sprites.empty());
      EXPECT_EQ((std::vector<double>{sprites.back().Number(0), sprites.back().Number(1), sprites.back().Number(2),
                                     sprites.back().Number(3)}),
                (std::vector<double>{double(res::spr_pause), 0, 438, 322}));
      // Without a help picture to hide the map, the next room starts afresh.
      h.Key(' ');
      h.Step(2);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Space, Escape and the play button each end the pause the same way: the room runs at 30 steps
// again, the mouse is free, the map wakes, and nothing of the pause is left (its buttons, its
// copied frame's surface and sprite).
TEST(PauseScreenTest, SpaceEscapeAndPlayResumeAlike) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    CInstance* soldier = h.Create(res::obj_soldier, 814, 66);
    h.Step();
    for (const char* way : {"space", "escape", "play"}) {
      SCOPED_TRACE(way);
      CInstance* pause = Pause(h);
      ASSERT_NE(pause, nullptr);
      h.Step();
      const GameValue sprite = h.Var(pause, var::spr), surface = h.Var(pause, var::sur);
      ASSERT_EQ(Real(Builtin(h, "sprite_exists", {sprite})), 1);
      ASSERT_EQ(Real(Builtin(h, "surface_exists", {surface})), 1);
      if (std::string(way) == "space") {
        h.Key(' ');
        h.Step();
      } else if (std::string(way) == "escape") {
        h.Key(kEscape);
        h.Step();
      } else {
        ClickAt(h, 438, 378);
      }
      EXPECT_TRUE(h.Instances(res::obj_pause).empty());
      EXPECT_TRUE(h.Instances(res::obj_btn_menu).empty());
      EXPECT_EQ(RoomSpeed(h), 30);
      EXPECT_EQ(Real(h.Global(var::mouse_over)), 0);
      EXPECT_EQ(Real(Builtin(h, "sprite_exists", {sprite})), 0);
      EXPECT_EQ(Real(Builtin(h, "surface_exists", {surface})), 0);
      EXPECT_TRUE(Active(h, soldier->id));
      h.Step(2);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A button under the pointer swaps to the white plate with black words, and back when it leaves;
// the words are the menu's own.
TEST(PauseScreenTest, MenuButtonsLightUnderThePointer) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    h.MoveMouse(100, 600);
    ASSERT_NE(Pause(h), nullptr);
    const struct {
      int object;
      double y;
      const char* word;
    } buttons[] = {{res::obj_btn_play, 378, "play"}, {res::obj_btn_menu, 418, "menu"}, {res::obj_btn_quit, 458, "quit"}};
    for (const auto& b : buttons) {
      SCOPED_TRACE(b.word);
      CInstance* button = nullptr;
      for (CInstance* i : h.Instances(res::obj_btn_menu))
        if (i->object_index == b.object) button = i;
      ASSERT_NE(button, nullptr);
      const std::string word = Text(h.Call(res::ft, {Str(b.word)}));
      for (const bool over : {true, false}) {
        h.MoveMouse(over ? 438 : 100, over ? int(b.y) : 600);
        h.Step();
        DrawLog log;
        h.Step();
        EXPECT_EQ(Real(h.Var(button, var::hover)), over ? 1 : 0);
        const std::vector<DrawCall> plates = log.Calls("draw_sprite", button);
        ASSERT_EQ(plates.size(), 1u);
        EXPECT_EQ(plates[0].Number(0), over ? res::spr_hire_white : res::spr_hire);
        EXPECT_EQ((std::vector<double>{plates[0].Number(2), plates[0].Number(3)}), (std::vector<double>{438, b.y}));
        const std::vector<DrawCall> words = log.Calls("draw_text", button);
        ASSERT_EQ(words.size(), 1u);
        EXPECT_EQ(words[0].Text(2), word);
        EXPECT_EQ(words[0].colour, over ? kBlack : kWhite);
        EXPECT_EQ(words[0].font, res::font_op_16);
        EXPECT_EQ(words[0].halign, 1);
        EXPECT_EQ(words[0].valign, 1);
      }
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Each question takes the menu away and offers yes on the right and no on the left; its answers
// light under the pointer; no brings back exactly the three buttons; the pause's end takes a
// question and everything of it along.
TEST(PauseScreenTest, QuestionsOfTheMenuAndTheirNo) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    h.MoveMouse(100, 600);
    const struct {
      double buttonY;
      int window;
      double type;
      const char* text;
    } cases[] = {
        {418, res::obj_confirm_menu, 0, "Exit to main menu?#Progress will not be saved!"},
        {458, res::obj_confirm_exit, 1, "Close Holdout?#Progress will not be saved!"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.window);
      ASSERT_NE(Pause(h), nullptr);
      ClickAt(h, 438, int(c.buttonY));
      ASSERT_EQ(h.Instances(c.window).size(), 1u);
      CInstance* window = h.Instances(c.window)[0];
      EXPECT_EQ((std::vector<double>{window->x, window->y}), (std::vector<double>{438, 458}));
      EXPECT_TRUE(h.Instances(res::obj_btn_menu).empty());
      const std::vector<CInstance*> answers = h.Instances(res::obj_confirm_button);
      ASSERT_EQ(answers.size(), 2u);
      CInstance* yes = nullptr;
      CInstance* no = nullptr;
      for (CInstance* a : answers) {
        (a->sprite_index == res::spr_yes ? yes : no) = a;
        EXPECT_EQ(Real(h.Var(a, var::confirmation_type)), c.type);
      }
      ASSERT_TRUE(yes && no);
      EXPECT_EQ(no->sprite_index, res::spr_no);
      EXPECT_EQ((std::vector<double>{yes->x, yes->y, no->x, no->y}), (std::vector<double>{523, 478, 353, 478}));
      // The question's words, and the answers' frames with and without the pointer.
      h.MoveMouse(523, 478);
      h.Step();
      {
        DrawLog log;
        h.Step();
        const std::vector<DrawCall> words = log.Calls("draw_text", window);
        ASSERT_EQ(words.size(), 1u);
        EXPECT_EQ(words[0].Text(2), c.text);
        EXPECT_EQ((std::vector<double>{words[0].Number(0), words[0].Number(1)}), (std::vector<double>{438, 418}));
        EXPECT_EQ(words[0].colour, kBlack);
        EXPECT_EQ(words[0].font, res::font_op_16);
        const std::vector<DrawCall> plate = log.Calls("draw_sprite", window);
        ASSERT_EQ(plate.size(), 1u);
        EXPECT_EQ(plate[0].Number(0), res::spr_notification_window);
        ASSERT_EQ(log.Calls("draw_sprite", yes).size(), 1u);
        ASSERT_EQ(log.Calls("draw_sprite", no).size(), 1u);
        EXPECT_EQ(log.Calls("draw_sprite", yes)[0].Number(1), 1);
        EXPECT_EQ(log.Calls("draw_sprite", no)[0].Number(1), 0);
      }
      ClickAt(h, 353, 478);
      EXPECT_TRUE(h.Instances(c.window).empty());
      EXPECT_TRUE(h.Instances(res::obj_confirm_button).empty());
      EXPECT_EQ(Buttons(h), Menu(438, 418));
      EXPECT_EQ(h.Instances(res::obj_pause).size(), 1u) << "still paused";
      // Asked again, then the pause ends with the question open: nothing of either is left.
      ClickAt(h, 438, int(c.buttonY));
      ASSERT_EQ(h.Instances(c.window).size(), 1u);
      h.Key(' ');
      h.Step();
      EXPECT_TRUE(h.Instances(c.window).empty());
      EXPECT_TRUE(h.Instances(res::obj_confirm_button).empty());
      EXPECT_TRUE(h.Instances(res::obj_btn_menu).empty());
      EXPECT_TRUE(h.Instances(res::obj_pause).empty());
      h.MoveMouse(100, 600);
      h.Step(2);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Yes to the menu question goes straight to the main menu: no file of the campaign is written on
// the way, and the pause, left by the room change instead of its own end, still frees its
// surface and sprite and gives the mouse back. The menu keeps its own speed.
TEST(PauseScreenTest, YesToTheMenuLeavesWithoutSavingAndFreesThePause) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterWithoutSquad(h, res::r_map_base));
    MarkHintsSeen(h);
    h.Step();
    CInstance* pause = Pause(h);
    ASSERT_NE(pause, nullptr);
    h.Step();
    const GameValue sprite = h.Var(pause, var::spr), surface = h.Var(pause, var::sur);
    ASSERT_EQ(Real(Builtin(h, "sprite_exists", {sprite})), 1);
    ClickAt(h, 438, 418);
    ASSERT_EQ(h.Instances(res::obj_confirm_menu).size(), 1u);
    const auto before = CampaignFiles(h);
    ClickAt(h, 523, 478);
    ASSERT_TRUE(h.RunUntil([&] { return h.Room() == res::r_menu; }, 3));
    h.Step();
    EXPECT_EQ(CampaignFiles(h), before);
    EXPECT_EQ(Real(h.Global(var::mouse_over)), 0);
    EXPECT_EQ(Real(Builtin(h, "sprite_exists", {sprite})), 0);
    EXPECT_EQ(Real(Builtin(h, "surface_exists", {surface})), 0);
    EXPECT_EQ(RoomSpeed(h), 60);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Yes to the quit question ends the game, and well.
TEST(PauseScreenTest, YesToTheQuitQuestionEndsTheGame) {
  GameHarness game;
  bool ended = false;
  const int code = game.Run([&](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    ASSERT_NE(Pause(h), nullptr);
    ClickAt(h, 438, 458);
    ASSERT_EQ(h.Instances(res::obj_confirm_exit).size(), 1u);
    h.MoveMouse(523, 478);
    h.Step();
    h.Click();
    h.Step(3);
    ended = h.Ended();
  });
  EXPECT_TRUE(ended);
  EXPECT_EQ(code, 0) << game.Console();
}

// The world map's pause: its veil fades to 0.8 over 20 frames with the title and the buttons
// fading in with it; its questions stand in the middle and put the menu back around the middle
// row; play closes it as Escape does, and with an encounter window open the map stays waiting.
TEST(PauseScreenTest, TheWorldMapPauseFadesInAndClosesAsEscapeDoes) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(encounter_test::ReachMenu(h));
    h.SetGlobal(var::difficulty, 2);
    encounter_test::WriteCampaign(h, {}, 5, {}, {});
    CInstance* screen = encounter_test::EnterEncounters(h);
    ASSERT_NE(screen, nullptr);
    h.MoveMouse(100, 100);
    const double cx = Get(h, nullptr, "room_width") / 2, cy = Get(h, nullptr, "room_height") / 2;
    for (const bool windowOpen : {false, true}) {
      SCOPED_TRACE(windowOpen);
      DrawLog log;
      h.Key(kEscape);
      h.Step();
      ASSERT_EQ(h.Instances(res::obj_pause_encounters).size(), 1u);
      CInstance* pause = h.Instances(res::obj_pause_encounters)[0];
      EXPECT_EQ((std::vector<double>{pause->x, pause->y}), (std::vector<double>{cx, cy}));
      EXPECT_EQ(Real(h.Var(screen, var::disabled)), 1);
      EXPECT_EQ(Buttons(h), Menu(cx, cy));
      h.Step(20);
      const std::vector<DrawCall> veils = log.Calls("draw_rectangle", pause);
      ASSERT_GE(veils.size(), 20u);
      for (size_t i = 0; i < veils.size(); ++i) EXPECT_NEAR(veils[i].alpha, std::min(1.0, 0.05 * (i + 1)) * 0.8, 1.0 / 255) << i;
      const std::vector<DrawCall> titles = log.Calls("draw_sprite", pause);
      ASSERT_FALSE(titles.empty());
      EXPECT_EQ((std::vector<double>{titles[0].Number(0), titles[0].Number(2), titles[0].Number(3)}),
                (std::vector<double>{double(res::spr_pause), cx, cy - 111}));
      EXPECT_NEAR(titles[0].alpha, 0.05, 1.0 / 255);
      for (CInstance* b : h.Instances(res::obj_btn_menu)) {
        const std::vector<DrawCall> plates = log.Calls("draw_sprite", b);
        ASSERT_FALSE(plates.empty());
        EXPECT_NEAR(plates[0].alpha, 0.05, 1.0 / 255) << "the buttons fade in with the veil";
      }
      // A question in the middle; its no puts the buttons back around the middle row.
      ClickAt(h, int(cx), int(cy));
      ASSERT_EQ(h.Instances(res::obj_confirm_menu).size(), 1u);
      EXPECT_EQ(h.Instances(res::obj_confirm_menu)[0]->x, cx);
      EXPECT_EQ(h.Instances(res::obj_confirm_menu)[0]->y, cy);
      ClickAt(h, int(cx) - 85, int(cy) + 20);
      EXPECT_TRUE(h.Instances(res::obj_confirm_menu).empty());
      EXPECT_EQ(Buttons(h), Menu(cx, cy));
      if (windowOpen) h.Create(res::obj_window_encounters_simple, 0, 0);
      ClickAt(h, int(cx), int(cy) - 40);
      EXPECT_TRUE(h.Instances(res::obj_pause_encounters).empty());
      EXPECT_TRUE(h.Instances(res::obj_btn_menu).empty());
      EXPECT_EQ(Real(h.Var(screen, var::disabled)), windowOpen ? 1 : 0);
      h.MoveMouse(100, 100);
      h.Step();
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Escape on the world map while a question is open ends the pause with the question and its
// answers: nothing of either stays over the live map, and the next pause has its three buttons.
TEST(PauseScreenTest, EscapeOnTheWorldMapClosesAnOpenQuestionWithThePause) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(encounter_test::ReachMenu(h));
    h.SetGlobal(var::difficulty, 2);
    encounter_test::WriteCampaign(h, {}, 5, {}, {});
    CInstance* screen = encounter_test::EnterEncounters(h);
    ASSERT_NE(screen, nullptr);
    h.MoveMouse(100, 100);
    const double cx = Get(h, nullptr, "room_width") / 2, cy = Get(h, nullptr, "room_height") / 2;
    for (const int window : {res::obj_confirm_menu, res::obj_confirm_exit}) {
      SCOPED_TRACE(window);
      h.Key(kEscape);
      h.Step();
      ASSERT_EQ(h.Instances(res::obj_pause_encounters).size(), 1u);
      ClickAt(h, int(cx), int(cy) + (window == res::obj_confirm_menu ? 0 : 40));
      ASSERT_EQ(h.Instances(window).size(), 1u);
      h.MoveMouse(100, 100);
      h.Key(kEscape);
      h.Step();
      EXPECT_TRUE(h.Instances(res::obj_pause_encounters).empty());
      EXPECT_TRUE(h.Instances(window).empty());
      EXPECT_TRUE(h.Instances(res::obj_confirm_button).empty());
      EXPECT_TRUE(h.Instances(res::obj_btn_menu).empty());
      EXPECT_EQ(Real(h.Var(screen, var::disabled)), 0);
      h.Key(kEscape);
      h.Step();
      EXPECT_EQ(h.Instances(res::obj_pause_encounters).size(), 1u);
      EXPECT_EQ(Buttons(h), Menu(cx, cy));
      h.Key(kEscape);
      h.Step();
      EXPECT_TRUE(h.Instances(res::obj_btn_menu).empty());
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace pause_screen_test
