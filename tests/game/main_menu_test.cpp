// The main menu as the player meets it: the button column under the logo strip that rises with
// the pointer, the shading, tag and version line, each button leading where it should (the
// campaign by the save slot, Continue restoring it), one press acting once, the link buttons'
// pages, the menu music, and the placeholder campaign room.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/audio/audio_engine.h"
#include "engine/world/instance.h"
#include "game_index.h"
#include "game_vars.h"
#include "tests/game/game_harness.h"
#include "tests/game/game_values.h"
#include "tests/game/menu_test_support.h"
#include "tests/game/save_files.h"

namespace main_menu_test {

namespace {

using game_test::Bytes;
using game_test::ClearRunFiles;
using game_test::ConsoleMark;
using game_test::OpenMenu;
using game_test::PageLog;
using game_test::SaveFolder;
using game_test::MenuSoundLog;
using game_test::TextLog;
using game_test::WriteBytes;

double Real(const GameValue& v) { return Value_ToReal(&*v); }

constexpr uint32_t kRgb = 0xFFFFFF;

// The one instance of exactly this object (not of its children); null when there is not one.
CInstance* Only(GameHarness& h, int object) {
  CInstance* found = nullptr;
  for (CInstance* i : h.Instances(object)) {
    if (i->object_index != object) continue;
    if (found) return nullptr;
    found = i;
  }
  return found;
}

// A drawn sprite with its origin at (x, y): the colour its art note gives at its probe.
struct Sprite {
  int width, height, originX, originY;
  const res::Probe& probe;
  int frames;
};
uint32_t ShownAt(GameHarness& h, const Sprite& s, double x, double y) {
  return h.Pixel(int(std::lround(x)) - s.originX + s.probe.x, int(std::lround(y)) - s.originY + s.probe.y) & kRgb;
}
uint32_t Frame(const Sprite& s, int frame) { return game_test::ProbePixel(s.probe, frame) & kRgb; }

int AmbientVoice() {
  for (const auto& v : Audio().voices)
    if (v && v->active && v->soundId == res::snd_ambient) return v->voiceId;
  return -1;
}

TEST(MainMenuTest, TheColumnStandsUnderTheStripAndRisesWithThePointerWithTheShadingTagAndVersion) {
  GameHarness game;  // drawn from the opened menu on
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(OpenMenu(h));
    h.DrawFramesFromNow();
    const Sprite story{408, 100, 204, 50, res::probe::spr_btn_menu_story, 2};
    const Sprite quit{109, 51, 54, 25, res::probe::spr_btn_menu_quit, 2};
    const Sprite shading{881, 81, 0, 0, res::probe::bg_menu_shading_top, 1};
    const Sprite strip{835, 300, 417, 0, res::probe::spr_main_menu, 1};
    const Sprite tag{126, 60, 126, 0, res::probe::spr_tag, 1};

    // Pointer above the band: every row at its room position, the shading not shown.
    h.MoveMouse(600, 100);
    ASSERT_TRUE(h.Step(2));
    const struct {
      int object;
      double y;
    } rows[] = {{res::obj_btn_menu_campaign, 368}, {res::obj_btn_menu_play, 464},    {res::obj_btn_menu_options, 544},
                {res::obj_btn_menu_achievements, 610}, {res::obj_btn_credits, 669}, {res::obj_btn_menu_quit, 726}};
    for (const auto& r : rows) {
      CInstance* b = Only(h, r.object);
      ASSERT_NE(b, nullptr) << r.object;
      EXPECT_EQ(b->x, 640) << r.object;
      EXPECT_EQ(b->y, r.y) << r.object;
      EXPECT_EQ(b->depth, -5) << r.object;
    }
    EXPECT_EQ(ShownAt(h, story, 640, 368), Frame(story, 0));
    EXPECT_NE(ShownAt(h, shading, 195, 300), Frame(shading, 0));
    EXPECT_EQ(ShownAt(h, strip, 640, 0), Frame(strip, 0));
    EXPECT_EQ(h.Pixel(150, 150) & kRgb, 0u);  // the black band behind the strip
    EXPECT_EQ(ShownAt(h, tag, 1270, 598), Frame(tag, 0));

    // Halfway down the band the column is 40 pixels up; at its bottom 80, Quit in view at 646
    // and the shading at full strength.
    const int middle = h.MoveMouse(300, 486).second;
    ASSERT_NEAR(middle, 486, 2);
    ASSERT_TRUE(h.Step());
    const double lift = -80.0 * (middle - 312) / 348;
    EXPECT_FLOAT_EQ(Only(h, res::obj_btn_menu_quit)->y, float(726 + lift));
    EXPECT_FLOAT_EQ(Only(h, res::obj_btn_menu_campaign)->y, float(368 + lift));
    TextLog texts;
    h.MoveMouse(300, 687);
    ASSERT_TRUE(h.Step());
    EXPECT_EQ(Only(h, res::obj_btn_menu_quit)->y, 646);
    EXPECT_EQ(Only(h, res::obj_btn_menu_campaign)->y, 288);
    EXPECT_EQ(ShownAt(h, quit, 640, 646), Frame(quit, 0));
    EXPECT_EQ(ShownAt(h, shading, 195, 300), Frame(shading, 0));
    const auto version = texts.Find("Version 0.9.6.8 - [Field Test]");
    ASSERT_EQ(version.size(), 1u);
    EXPECT_EQ(version[0].x, 1270);
    EXPECT_EQ(version[0].y, 672);
    EXPECT_EQ(version[0].font, res::font_ocr12);
    EXPECT_EQ(version[0].halign, 2);
    EXPECT_EQ(version[0].valign, 1);
    EXPECT_EQ(version[0].colour & kRgb, kRgb);

    // The campaign menu does not move with the pointer.
    ASSERT_TRUE(h.GotoRoom(res::r_menu_new_game));
    for (const int y : {100, 687}) {
      h.MoveMouse(600, y);
      ASSERT_TRUE(h.Step());
      EXPECT_EQ(Only(h, res::obj_btn_menu_new_game)->y, 416) << y;
      EXPECT_EQ(Only(h, res::obj_btn_menu_continue)->y, 512) << y;
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(MainMenuTest, AHighlightSoundsOnceAndTheLinkButtonsOpenTheGamesPages) {
  GameHarness game;  // drawn from the opened menu on
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(OpenMenu(h));
    h.DrawFramesFromNow();
    MenuSoundLog sounds;
    ASSERT_TRUE(sounds.Found());
    h.MoveMouse(600, 100);
    ASSERT_TRUE(h.Step());
    CInstance* play = Only(h, res::obj_btn_menu_play);
    ASSERT_NE(play, nullptr);
    sounds.Clear();
    // Into Play from its side: one sound however long the pointer stays; out and in again: one more.
    h.MoveMouse(300, 464);
    ASSERT_TRUE(h.Step());
    sounds.Clear();
    h.MoveMouse(640, 464);
    ASSERT_TRUE(h.Step(5));
    EXPECT_EQ(play->image_index, 1);
    EXPECT_EQ(sounds.Count(res::snd_anvil), 1u);
    h.MoveMouse(300, 464);
    ASSERT_TRUE(h.Step());
    EXPECT_EQ(play->image_index, 0);
    h.MoveMouse(640, 464);
    ASSERT_TRUE(h.Step(3));
    EXPECT_EQ(sounds.Count(res::snd_anvil), 2u);

    // The link buttons: at (10, 68, 127; 635) over everything, lit and sounding under the pointer.
    const Sprite fb{52, 49, 0, 0, res::probe::spr_social_fb, 2};
    const int objects[] = {res::obj_soc_fb, res::obj_soc_tw, res::obj_soc_yt};
    const double xs[] = {10, 68, 127};
    for (int i = 0; i < 3; ++i) {
      CInstance* link = Only(h, objects[i]);
      ASSERT_NE(link, nullptr) << i;
      EXPECT_EQ(link->x, xs[i]);
      EXPECT_EQ(link->y, 635);
      EXPECT_EQ(link->depth, -1001);
    }
    EXPECT_EQ(ShownAt(h, fb, 10, 635), Frame(fb, 0));
    sounds.Clear();
    h.MoveMouse(30, 650);
    ASSERT_TRUE(h.Step(3));
    EXPECT_EQ(ShownAt(h, fb, 10, 635), Frame(fb, 1));
    EXPECT_EQ(sounds.Count(res::snd_anvil), 1u);
    h.MoveMouse(30, 600);
    ASSERT_TRUE(h.Step());
    EXPECT_EQ(ShownAt(h, fb, 10, 635), Frame(fb, 0));

    PageLog pages;
    for (const double x : xs) {
      h.MoveMouse(int(x) + 20, 655);
      h.Click();
      ASSERT_TRUE(h.Step(2));
    }
    ASSERT_EQ(pages.Pages().size(), 3u);
    const char* sites[] = {"https://www.facebook.com/", "https://twitter.com/", "https://www.youtube.com/"};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pages.Pages()[size_t(i)].rfind(sites[i], 0), 0u) << pages.Pages()[size_t(i)];
    // The menu stays as it was: the link buttons lock nothing.
    EXPECT_EQ(h.Room(), res::r_menu);
    for (CInstance* b : h.Instances(res::obj_menu_button)) EXPECT_EQ(Real(h.Var(b, var::disabled)), 0);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The twelve campaign files, as the save slot restores them.
const char* const kCampaign[] = {"game_state",        "survivors",       "r_nmap_craft",   "r_nmap_bar",
                                 "r_nmap_escort",     "r_nmap_helicopter", "r_nmap_hospital", "r_nmap_plant",
                                 "r_nmap_police",     "r_nmap_shelter",  "r_nmap_workshop", "r_nmap_vaccine"};
std::string Content(const std::string& name, int version) { return name + " #" + std::to_string(version) + "\n"; }

// Presses the button where it stands now.
void Press(GameHarness& h, int object) {
  CInstance* b = Only(h, object);
  ASSERT_NE(b, nullptr) << object;
  h.MoveMouse(int(std::lround(b->x)), int(std::lround(b->y)));
  h.Click();
}

TEST(MainMenuTest, EachButtonLeadsWhereItShould) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(OpenMenu(h));
    h.SetGlobal(var::debug, 1);  // play_sound writes its line, so the order with the audio stops shows
    const int ambient = AmbientVoice();
    EXPECT_GE(ambient, 0);
    const struct {
      const char* name;
      int room, button;
      bool slot;  // the save slot holds a campaign
      int goesTo;
      const char* stop;  // the audio stop's tag; first when the click sound follows it
      bool stopFirst, normal, particlesGone;
    } routes[] = {
        {"campaign without a save slot", res::r_menu, res::obj_btn_menu_campaign, false, res::r_campaign_difficult, "au1",
         false, true, true},
        {"campaign with a save slot", res::r_menu, res::obj_btn_menu_campaign, true, res::r_menu_new_game, nullptr, false,
         false, false},
        // The button leaves the fog be; the intro picture takes it away as it starts.
        {"play", res::r_menu, res::obj_btn_menu_play, false, res::room_intro2, "au4", true, false, true},
        {"new game", res::r_menu_new_game, res::obj_btn_menu_new_game, true, res::r_campaign_difficult, "au3", true, true,
         true},
        {"continue", res::r_menu_new_game, res::obj_btn_menu_continue, true, res::r_encounters, "au2", true, true, true},
    };
    for (const auto& r : routes) {
      SCOPED_TRACE(r.name);
      ClearRunFiles(h);
      if (r.slot)
        for (const char* name : kCampaign) WriteBytes(h, std::string("UD-") + name + ".ini", Content(name, 1));
      for (const char* name : kCampaign) WriteBytes(h, std::string(name) + ".ini", Content(name, 0));
      h.SetGlobal(var::difficulty, 0);
      ASSERT_TRUE(h.GotoRoom(r.room));
      if (h.Instances(res::obj_particles).empty()) h.Create(res::obj_part_red_fog, 64, 0);
      ASSERT_TRUE(h.Step());
      const int before = AmbientVoice();
      std::vector<int32_t> menuParticles;
      for (CInstance* p : h.Instances(res::obj_particles)) menuParticles.push_back(p->id);
      const ConsoleMark mark(h);
      Press(h, r.button);
      ASSERT_TRUE(h.RunUntil([&] { return h.Room() == r.goesTo; }, 5)) << h.Room();
      const std::string said = mark.Since();
      const size_t click = said.find("play: snd_select");
      ASSERT_NE(click, std::string::npos) << said;
      if (r.stop) {
        const size_t stop = said.find(std::string("stop_audio_all: ") + r.stop);
        ASSERT_NE(stop, std::string::npos) << said;
        EXPECT_EQ(stop < click, r.stopFirst) << said;
      } else {
        EXPECT_EQ(said.find("stop_audio_all"), std::string::npos) << said;
        // The title music carries on into the campaign menu.
        EXPECT_EQ(AmbientVoice(), before);
      }
      EXPECT_EQ(Real(h.Global(var::difficulty)), r.normal ? 2 : 0);
      // The menu's particles go; the encounter screen has a fog of its own.
      bool menuParticlesLeft = false;
      for (CInstance* p : h.Instances(res::obj_particles))
        menuParticlesLeft |= std::find(menuParticles.begin(), menuParticles.end(), p->id) != menuParticles.end();
      EXPECT_EQ(!menuParticlesLeft, r.particlesGone);
      for (const char* name : kCampaign) {
        // The encounter screen reads the restored state at once: a file it cannot read is set
        // aside whole before the store writes its own.
        const std::string file = std::string(name) + ".ini";
        const bool setAside = r.goesTo == res::r_encounters && std::string(name) == "game_state";
        EXPECT_EQ(Bytes(h, setAside ? file + ".bad" : file), Content(name, r.goesTo == res::r_encounters ? 1 : 0)) << name;
      }
    }

    // A restore that cannot replace a file changes none: the campaign menu stays and takes
    // presses again, and once the way is clear Continue goes on.
    ClearRunFiles(h);
    for (const char* name : kCampaign) WriteBytes(h, std::string("UD-") + name + ".ini", Content(name, 1));
    WriteBytes(h, "game_state.ini", Content("game_state", 0));
    std::filesystem::create_directories(SaveFolder(h) / "r_nmap_bar.ini" / "inside");
    ASSERT_TRUE(h.GotoRoom(res::r_menu_new_game));
    ASSERT_TRUE(h.Step());
    const ConsoleMark mark(h);
    Press(h, res::obj_btn_menu_continue);
    EXPECT_FALSE(h.RunUntil([&] { return h.Room() != res::r_menu_new_game; }, 10));
    EXPECT_NE(mark.Since().find("Game loading error"), std::string::npos) << mark.Since();
    EXPECT_NE(mark.Since().find("[continue] the save slot could not be restored"), std::string::npos) << mark.Since();
    EXPECT_EQ(Bytes(h, "game_state.ini"), Content("game_state", 0));
    for (CInstance* b : h.Instances(res::obj_menu_button)) {
      EXPECT_EQ(Real(h.Var(b, var::disabled)), 0);
      EXPECT_EQ(Real(h.Var(b, var::pressed)), 0);
    }
    std::filesystem::remove_all(SaveFolder(h) / "r_nmap_bar.ini");
    h.MoveMouse(10, 10);
    ASSERT_TRUE(h.Step());
    Press(h, res::obj_btn_menu_continue);
    ASSERT_TRUE(h.RunUntil([&] { return h.Room() == res::r_encounters; }, 5));
    EXPECT_EQ(Bytes(h, "r_nmap_bar.ini"), Content("r_nmap_bar", 1));

    // The panel buttons send the column away and open their panel at the room's centre.
    for (const int panel : {res::obj_options_details, res::obj_menu_achievements, res::obj_menu_credits}) {
      SCOPED_TRACE(panel);
      ASSERT_TRUE(h.GotoRoom(res::r_menu));
      h.MoveMouse(10, 10);
      ASSERT_TRUE(h.Step());
      Press(h, panel == res::obj_options_details  ? res::obj_btn_menu_options
               : panel == res::obj_menu_achievements ? res::obj_btn_menu_achievements
                                                     : res::obj_btn_credits);
      ASSERT_TRUE(h.Step());
      CInstance* opened = Only(h, panel);
      ASSERT_NE(opened, nullptr);
      EXPECT_EQ(opened->xstart, 640);
      EXPECT_EQ(opened->ystart, 344);
      for (const int button : {res::obj_btn_menu_campaign, res::obj_btn_menu_play, res::obj_btn_menu_quit}) {
        CInstance* b = Only(h, button);
        EXPECT_EQ(Real(h.Var(b, var::state)), 1);
        EXPECT_GT(Real(h.Var(b, var::dx_current)), 0);
        EXPECT_EQ(Real(h.Var(b, var::disabled)), 1);
      }
    }

    // Quit ends the game (with 0, below); it is in view once the pointer lifts the column.
    ASSERT_TRUE(h.GotoRoom(res::r_menu));
    h.MoveMouse(300, 687);
    ASSERT_TRUE(h.Step());
    Press(h, res::obj_btn_menu_quit);
    EXPECT_FALSE(h.Step(3));
    EXPECT_TRUE(h.Ended());
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(MainMenuTest, OnePressActsOnceAndOnlyAtHomeAndTheButtonsSlideAwayAndBack) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(OpenMenu(h));
    h.MoveMouse(10, 10);
    ASSERT_TRUE(h.Step());
    // An Achievements button over Options: both get the press in one step, one panel opens.
    CInstance* twin = h.Create(res::obj_btn_menu_achievements, 640, 544);
    ASSERT_NE(twin, nullptr);
    CInstance* options = Only(h, res::obj_btn_menu_options);
    ASSERT_TRUE(h.Step());
    h.MoveMouse(640, 544);
    h.Click();
    ASSERT_TRUE(h.Step(3));
    EXPECT_EQ(h.Instances(res::obj_options_details).size() + h.Instances(res::obj_menu_achievements).size(), 1u);
    EXPECT_EQ(Real(h.Var(twin, var::pressed)) + Real(h.Var(options, var::pressed)), 1);

    // The outward slide: 1, 1.5, 2.25 ... pixels a step up to 30, fading, fully away (426)
    // after about twenty steps.
    ASSERT_TRUE(h.GotoRoom(res::r_menu));
    ASSERT_TRUE(h.Step());
    CInstance* quit = Only(h, res::obj_btn_menu_quit);
    for (CInstance* b : h.Instances(res::obj_menu_button)) {
      h.SetVar(b, var::dx_step, 1);
      h.SetVar(b, var::state, 1);
    }
    double offset = 0, step = 1;
    int steps = 0;
    while (offset < 426) {
      ASSERT_TRUE(h.Step());
      offset = std::min(426.0, offset + step);
      step = std::min(30.0, step * 1.5);
      ++steps;
      ASSERT_DOUBLE_EQ(Real(h.Var(quit, var::dx_current)), offset) << steps;
      ASSERT_DOUBLE_EQ(quit->x, 640 - offset) << steps;
      ASSERT_NEAR(quit->image_alpha, (426 - offset) / 426, 1e-6) << steps;
    }
    EXPECT_EQ(steps, 21);
    EXPECT_EQ(quit->image_alpha, 0);

    // Back: 30 a step until within 50 of home, then slowing by 1.5 a step, landing exactly home.
    // A press on the way does nothing.
    for (CInstance* b : h.Instances(res::obj_menu_button)) {
      h.SetVar(b, var::state, 2);
      h.SetVar(b, var::disabled, 0);
    }
    ASSERT_TRUE(h.Step(3));
    options = Only(h, res::obj_btn_menu_options);
    ASSERT_GT(Real(h.Var(options, var::dx_current)), 0);
    h.MoveMouse(int(std::lround(options->x)), int(std::lround(options->y)));
    h.Click();
    ASSERT_TRUE(h.Step());
    EXPECT_TRUE(h.Instances(res::obj_options_details).empty());
    EXPECT_EQ(Real(h.Var(options, var::pressed)), 0);
    ASSERT_TRUE(h.RunUntil([&] { return Real(h.Var(quit, var::dx_current)) == 0; }, 40));
    EXPECT_EQ(quit->x, 640);
    EXPECT_EQ(quit->image_alpha, 1);
    // Home again, a press acts.
    h.MoveMouse(10, 10);
    ASSERT_TRUE(h.Step());
    h.MoveMouse(640, 544);
    h.Click();
    ASSERT_TRUE(h.Step());
    EXPECT_EQ(h.Instances(res::obj_options_details).size(), 1u);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(MainMenuTest, ThePlaceholderCampaignRoomShowsItsMessageAndReturnsToTheMenu) {
  // Drawn from the last frames of the room's cover on.
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    const Sprite back{105, 105, 52, 52, res::probe::spr_navigator_return, 2};
    enum Way { kReleaseOver, kEscape };
    for (const Way way : {kReleaseOver, kEscape}) {
      h.DiscardFramesFromNow();
      ASSERT_TRUE(h.GotoRoom(res::r_campaign));
      h.MoveMouse(600, 100);
      const auto covered = [&] {
        const std::vector<CInstance*> covers = h.Instances(res::obj_fade_in);
        return covers.empty() ? 0.0 : Value_ToReal(&*h.Var(covers[0], var::al));
      };
      ASSERT_TRUE(h.RunUntil([&] { return covered() < 0.1; }, 70));
      h.DrawFramesFromNow();
      ASSERT_TRUE(h.RunUntil([&] { return h.Instances(res::obj_fade_in).empty(); }, 70));
      // Beside the game's pointer, which covers the point under the mouse.
      EXPECT_EQ(h.Pixel(660, 100) & kRgb, 0xC0C0C0u);
      CInstance* button = Only(h, res::obj_menu_campaign_return);
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->x, 95);
      EXPECT_EQ(button->y, 603);
      EXPECT_EQ(ShownAt(h, back, 95, 603), Frame(back, 0));
      TextLog texts;
      ASSERT_TRUE(h.Step());
      const auto message = texts.Find("Campaign under construction!");
      ASSERT_EQ(message.size(), 1u);
      EXPECT_EQ(message[0].x, 640);
      EXPECT_EQ(message[0].y, 595);
      EXPECT_EQ(message[0].font, res::fnt_horror_24);
      EXPECT_EQ(message[0].halign, 1);
      EXPECT_EQ(message[0].colour, kRgb);
      EXPECT_EQ(message[0].alpha, 1);
      // A release away from the button does nothing.
      h.MoveMouse(600, 300);
      h.Click();
      ASSERT_TRUE(h.Step(3));
      EXPECT_EQ(h.Room(), res::r_campaign);
      if (way == kReleaseOver) {
        h.MoveMouse(95, 603);
        h.ButtonDown();
        ASSERT_TRUE(h.Step(2));
        EXPECT_EQ(ShownAt(h, back, 95, 603), Frame(back, 1));
        EXPECT_EQ(h.Room(), res::r_campaign);
        h.ButtonUp();
      } else {
        h.KeyDown(27);
        ASSERT_TRUE(h.Step(2));
        EXPECT_EQ(h.Room(), res::r_campaign);
        h.KeyUp(27);
      }
      ASSERT_TRUE(h.RunUntil([&] { return h.Room() == res::r_menu; }, 3));
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace main_menu_test
