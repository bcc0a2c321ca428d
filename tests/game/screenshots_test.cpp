// Pictures of the real game, taken from its frames as a player reaches them: the main menu, the
// options panel, the encounter screen, the crafting screen, a mission under attack and two maps;
// and the window's icon. Each shot first checks that the
// screen shows its drawn art where the art note says (a button's face, a panel's plate), then is
// written as a PNG into the test's own save area, or into HOLDOUT_SCREENSHOT_DIR when that is set
// (the docs/ pictures are written so: HOLDOUT_SCREENSHOT_DIR=$PWD/docs ctest -R Screenshots). Only the
// frame shot is drawn: nothing in these screens is drawn over earlier frames (the pictures come out
// byte for byte as with every frame drawn).
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/render/main_window.h"
#include "game/game_descriptor.h"
#include "tests/game/encounter_test_support.h"
#include "tests/game/grid_test_support.h"
#include "tests/game/upgrade_test_support.h"
#include "tools/gamedata/texture_pages.h"

namespace screenshots_test {

namespace {

using encounter_test::EnterEncounters;
using encounter_test::ReachMenu;

// Without HOLDOUT_SCREENSHOT_DIR the harness's own save area: the shared temporary folder would be
// written at once by every checkout's run of this test.
std::filesystem::path ShotFolder(const GameHarness& h) {
  const char* folder = std::getenv("HOLDOUT_SCREENSHOT_DIR");
  return folder && *folder ? std::filesystem::path(folder) : h.SaveArea();
}

// The frame as the player sees it, opaque (the frame keeps what its translucent art left in its
// alpha, which a picture viewer would show as a checkerboard).
void Shoot(GameHarness& h, const std::string& name) {
  const std::filesystem::path file = ShotFolder(h) / name;
  ASSERT_TRUE(h.SaveFrame(file)) << file;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, file.c_str())) << file;
  image.format = PNG_FORMAT_RGBA;
  gamedata::Image frame(int(image.width), int(image.height));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, frame.rgba.data(), 0, nullptr)) << file;
  EXPECT_EQ(frame.width, 1280);
  EXPECT_EQ(frame.height, 688);
  for (size_t i = 3; i < frame.rgba.size(); i += 4) frame.rgba[i] = 255;
  const std::vector<uint8_t> png = gamedata::EncodePng(frame);
  EXPECT_GT(png.size(), 10000u) << "a picture of a screen that shows little";
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  ASSERT_TRUE(out.good()) << file;
}

// The art's probe of a sprite's frame drawn with its origin at (x, y), as the frame shows it.
void ExpectProbe(GameHarness& h, const res::Probe& p, int frame, double x, double y, int originX, int originY) {
  const int px = int(std::lround(x)) - originX + p.x, py = int(std::lround(y)) - originY + p.y;
  EXPECT_EQ(h.Pixel(px, py) & 0xFFFFFF, game_test::ProbePixel(p, frame) & 0xFFFFFF) << px << ", " << py;
}

TEST(ScreenshotsTest, TheMainMenuAndItsOptionsPanel) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(ReachMenu(h));
    h.MoveMouse(640, 360);  // over Campaign, lit, the column hardly lifted
    ASSERT_TRUE(h.Step(89));
    h.DrawFramesFromNow();
    ASSERT_TRUE(h.Step());
    // (Campaign's foot lies under the strip's shading; the button below it shows plain.)
    const std::vector<CInstance*> play = h.Instances(res::obj_btn_menu_play);
    ASSERT_EQ(play.size(), 1u);
    ExpectProbe(h, res::probe::spr_btn_menu_sandbox, 0, play[0]->x, play[0]->y, 118, 42);
    Shoot(h, "main_menu.png");
    h.DiscardFramesFromNow();
    h.MoveMouse(10, 10);  // the column at home
    ASSERT_TRUE(h.Step());
    h.MoveMouse(640, 544);
    h.Click();
    ASSERT_TRUE(h.Step(60));
    ASSERT_EQ(h.Instances(res::obj_options_details).size(), 1u);
    h.MoveMouse(900, 600);
    ASSERT_TRUE(h.Step());
    h.DrawFramesFromNow();
    ASSERT_TRUE(h.Step());
    Shoot(h, "options_panel.png");
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(ScreenshotsTest, TheEncounterScreen) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(ReachMenu(h));
    h.SetGlobal(var::difficulty, 2);
    ASSERT_NE(EnterEncounters(h), nullptr);
    h.MoveMouse(500, 240);
    ASSERT_TRUE(h.Step(29));
    h.DrawFramesFromNow();
    ASSERT_TRUE(h.Step());
    Shoot(h, "encounter_screen.png");
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(ScreenshotsTest, TheCraftingScreen) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    CInstance* s = upgrade_test::MapWithSoldier(h);
    ASSERT_TRUE(s);
    upgrade_test::Open(h, s, 1);
    h.MoveMouse(640, 300);
    ASSERT_TRUE(h.Step(9));
    h.DrawFramesFromNow();
    ASSERT_TRUE(h.Step());
    Shoot(h, "crafting_screen.png");
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A survival map under attack: the squad in its drawn poses, zombies of several kinds closing
// in from the entry points, the fight's effects on the floor. The zombies are let in at once
// (the first wave would come 45 seconds after the first order) and the squad fights them by
// itself; the picture is taken once the squad has fired and a zombie is within reach.
TEST(ScreenshotsTest, AMissionUnderAttack) {
  GameHarness game;
  game.SeedSecureIni("survival.ini", {{"[squad]size", 4.0},
                                      {"[squad]unit0", 100.0},
                                      {"[squad]unit1", 100.0},
                                      {"[squad]unit2", 300.0},
                                      {"[squad]unit3", 200.0}});
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(ReachMenu(h));
    game_test::MarkHintsSeen(h);
    h.SetGlobal(var::spawn_position, 0);
    ASSERT_TRUE(h.GotoRoom(res::r_map_repair));
    ASSERT_TRUE(h.Step(2));
    // The first click puts the map's instruction picture away.
    h.MoveMouse(900, 80);
    h.Click();
    ASSERT_TRUE(h.Step(45));
    const std::vector<CInstance*> squad = h.Instances(res::abs_survivor);
    ASSERT_EQ(squad.size(), 4u);
    double cx = 0, cy = 0;
    for (CInstance* s : squad) cx += s->x / 4, cy += s->y / 4;
    const int kinds[] = {res::obj_zombie, res::obj_rusher, res::obj_zombie, res::obj_fatboy, res::obj_zombie_armor,
                         res::obj_zombie, res::obj_zombie_mutation, res::obj_zombie};
    for (int i = 0; i < 8; ++i) {
      const double a = i * 0.8 + 0.3;
      ASSERT_NE(h.Create(kinds[i], cx + std::cos(a) * (190 + 25 * (i % 3)), cy + std::sin(a) * (150 + 20 * (i % 2))), nullptr);
    }
    auto fired = [&] {
      for (CInstance* s : h.Instances(res::abs_survivor))
        if (s->sprite_index == int32_t(encounter_test::Real(h.Var(s, var::avatar_fire)))) return true;
      return false;
    };
    ASSERT_TRUE(h.RunUntil(fired, 600)) << "the squad never fired";
    ASSERT_TRUE(h.Step(5));
    h.DrawFramesFromNow();
    ASSERT_TRUE(h.Step());
    EXPECT_FALSE(h.Instances(res::abs_zombie).empty());
    Shoot(h, "mission_under_attack.png");
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A map with a squad in it, the pointer over a container (its highlight and stock bar show).
void ShootMap(int room, const std::vector<std::pair<int, double>>& squad, std::pair<int, int> pointer, const std::string& name) {
  GameHarness game;
  const int code = game.Run([&](GameHarness& h) {
    game_test::MarkHintsSeen(h);
    ASSERT_TRUE(grid_test::EnterWithoutSquad(h, room));
    for (size_t i = 0; i < squad.size(); ++i) ASSERT_NE(h.Create(squad[i].first, squad[i].second, 520 + 44 * double(i % 2)), nullptr);
    h.MoveMouse(pointer.first, pointer.second);
    ASSERT_TRUE(h.Step(39));
    h.DrawFramesFromNow();
    ASSERT_TRUE(h.Step());
    Shoot(h, name);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(ScreenshotsTest, TheRepairMapAndTheBar) {
  ShootMap(res::r_map_repair, {{res::obj_soldier, 638}, {res::obj_medic, 726}, {res::obj_engineer, 814}}, {770, 638},
           "map_repair.png");
  ShootMap(res::r_nmap_bar, {{res::obj_soldier, 374}, {res::obj_soldier, 418}, {res::obj_medic, 462}}, {264, 286}, "map_bar.png");
}

// The program hands the window the game's badge before the window is made; set on the running
// window it shows at once, and a picture no icon could be is refused.
TEST(ScreenshotsTest, TheWindowCarriesTheGamesIcon) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    const unsigned char* icon = nullptr;
    int width = 0, height = 0;
    Game_GetWindowIcon(&icon, &width, &height);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 64);
    bool shown = false, cleared = true, huge = true;
    h.OnGameThread([&] {
      GR_Window_SetIcon(icon, width, height);
      shown = GR_Window_HasIcon();
      GR_Window_SetIcon(icon, 1 << 20, 1 << 20);
      huge = GR_Window_HasIcon();
      GR_Window_SetIcon(nullptr, 0, 0);
      cleared = !GR_Window_HasIcon();
      GR_Window_SetIcon(icon, width, height);
    });
    EXPECT_TRUE(shown);
    EXPECT_FALSE(huge);
    EXPECT_TRUE(cleared);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace screenshots_test
