// The difficulty cards: in the campaign's difficulty room a card stores the difficulty, deletes the
// earlier run's files and goes through the transition screen to the tutorial map; after the
// survival picker the title brings its own cards and a card only opens the squad builder.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/world/instance.h"
#include "game_index.h"
#include "game_vars.h"
#include "tests/game/game_harness.h"
#include "tests/game/game_values.h"
#include "tests/game/menu_test_support.h"
#include "tests/game/save_files.h"

namespace difficulty_choice_test {

namespace {

using game_test::Builtin;
using game_test::ClearRunFiles;
using game_test::Files;
using game_test::WriteBytes;

double Real(const GameValue& v) { return Value_ToReal(&*v); }

constexpr uint32_t kRgb = 0xFFFFFF;

// The instances of exactly this object (not its children).
std::vector<CInstance*> Exactly(GameHarness& h, int object) {
  std::vector<CInstance*> found;
  for (CInstance* i : h.Instances(object))
    if (i->object_index == object) found.push_back(i);
  return found;
}

// The frame of a drawn sprite shown at (x, y): which of its frames' colours its art note gives at
// its probe (-1 for none).
int FrameShown(GameHarness& h, int sprite, const res::Probe& probe, int frames, double x, double y) {
  const int left = int(x - Real(Builtin(h, "sprite_get_xoffset", {sprite}))) + probe.x;
  const int top = int(y - Real(Builtin(h, "sprite_get_yoffset", {sprite}))) + probe.y;
  const uint32_t shown = h.Pixel(left, top) & kRgb;
  for (int f = 0; f < frames; ++f)
    if (shown == (game_test::ProbePixel(probe, f) & kRgb)) return f;
  return -1;
}

struct Card {
  int object, sprite;
  const res::Probe& probe;
  double x;
  int difficulty;
};
const Card kCards[] = {{res::obj_dif_easy, res::spr_dif_easy, res::probe::spr_dif_easy, 320, 1},
                       {res::obj_dif_normal, res::spr_dif_normal, res::probe::spr_dif_normal, 640, 2},
                       {res::obj_dif_hard, res::spr_dif_hard, res::probe::spr_dif_hard, 960, 3}};

// A run's working files: the world map's, the campaign's and the campaign maps' own.
const std::vector<std::string> kRunFiles = {
    "r_encounters.ini",      "r_nmap_craft.ini",      "r_nmap_bar.ini",        "r_nmap_escort.ini",
    "r_nmap_helicopter.ini", "r_nmap_hospital.ini",   "r_nmap_plant.ini",      "r_nmap_police.ini",
    "r_nmap_shelter.ini",    "r_nmap_workshop.ini",   "r_nmap_vaccine.ini",    "game_state.ini",
    "survivors.ini",         "r_map_base.ini",        "r_map_junkyard.ini",    "r_map_hospital_hall.ini",
    "r_map_police_1.ini",    "r_map_police_3.ini",    "r_map_tutorial.ini"};

TEST(DifficultyChoiceTest, ACardInTheDifficultyRoomStartsANewRunThroughTheTransitionToTheTutorial) {
  GameHarness game;  // drawn from the opened menu on
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(game_test::OpenMenu(h));
    h.DrawFramesFromNow();
    for (const Card& card : kCards) {
      SCOPED_TRACE(card.difficulty);
      ASSERT_TRUE(h.GotoRoom(res::r_campaign_difficult));
      // The room's own title and cards: the title stays where it stands and makes no second set.
      const auto titles = Exactly(h, res::obj_dif);
      ASSERT_EQ(titles.size(), 1u);
      EXPECT_EQ(titles[0]->x, 630);
      EXPECT_EQ(titles[0]->y, 150);
      for (const Card& c : kCards) {
        const auto cards = Exactly(h, c.object);
        ASSERT_EQ(cards.size(), 1u);
        EXPECT_EQ(cards[0]->x, c.x);
        EXPECT_EQ(cards[0]->y, 352);
      }
      const auto back = h.Instances(res::obj_button_back);
      ASSERT_EQ(back.size(), 1u);
      EXPECT_EQ(back[0]->x, 80);
      EXPECT_EQ(back[0]->y, 32);

      // The card under the pointer shows its second frame, the others their first.
      h.MoveMouse(int(card.x), 352);
      ASSERT_TRUE(h.Step(2));
      for (const Card& c : kCards)
        EXPECT_EQ(FrameShown(h, c.sprite, c.probe, 2, c.x, 352), c.object == card.object ? 1 : 0) << c.object;

      // An earlier run's files; the options, a survival squad and a survival map's file are no
      // part of a campaign.
      ClearRunFiles(h);
      for (const std::string& f : kRunFiles) {
        WriteBytes(h, f, "x");
        WriteBytes(h, "UD-" + f, "y");
      }
      const std::set<std::string> kept = {"game_options.ini", "survival.ini", "r_map_repair.ini"};
      for (const std::string& f : kept)
        if (f != "game_options.ini") WriteBytes(h, f, "z");
      h.SetGlobal(var::difficulty, 2);
      h.SetGlobal(var::transition, -1);

      h.Click();
      ASSERT_TRUE(h.Step());
      EXPECT_EQ(Real(h.Global(var::difficulty)), card.difficulty);
      // Every file of the run is gone, with its save-slot copy (the run clear empties the slot).
      EXPECT_EQ(Files(h), kept);
      EXPECT_EQ(Real(h.Global(var::transition)), 0);
      EXPECT_EQ(Real(h.Global(var::transition_room)), res::r_map_tutorial);
      ASSERT_TRUE(h.RunUntil([&] { return h.Room() == res::r_transition; }, 3));
    }
    // The transition screen carries on to the tutorial map (a click hurries it).
    h.MouseMove(100, 100);
    h.Click();
    EXPECT_TRUE(h.RunUntil([&] { return h.Room() == res::r_map_tutorial; }, 120));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(DifficultyChoiceTest, AfterTheSurvivalPickerTheTitleBringsTheCardsAndACardOnlyOpensTheSquadBuilder) {
  GameHarness game;  // drawn from the opened menu on
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(game_test::OpenMenu(h));
    h.DrawFramesFromNow();
    for (const Card& card : kCards) {
      SCOPED_TRACE(card.difficulty);
      ASSERT_TRUE(h.GotoRoom(res::room_intro2));
      h.Call(res::destroy_objects, {res::obj_movie, res::obj_fade_in});
      // The intro leaves the draw alpha at its grain's; the title sets it back.
      Builtin(h, "draw_set_alpha", {0.1});
      CInstance* title = h.Create(res::obj_dif, 0, 0);
      ASSERT_NE(title, nullptr);
      EXPECT_EQ(Real(Builtin(h, "draw_get_alpha")), 1);
      EXPECT_EQ(title->x, 640);
      EXPECT_EQ(title->y, 100);
      for (const Card& c : kCards) {
        const auto cards = Exactly(h, c.object);
        ASSERT_EQ(cards.size(), 1u);
        EXPECT_EQ(cards[0]->x, c.x);
        EXPECT_EQ(cards[0]->y, 344);
      }
      // The engine draws the title's own sprite.
      ASSERT_TRUE(h.Step());
      EXPECT_EQ(FrameShown(h, res::spr_dif, res::probe::spr_dif, 1, 640, 100), 0);

      // Only the squad builder's own file may come with its screen.
      std::set<std::string> files = Files(h);
      files.insert("survival.ini");
      const auto options = game_test::Bytes(h, "game_options.ini");
      h.SetGlobal(var::difficulty, 0);
      h.MoveMouse(int(card.x), 344);
      ASSERT_TRUE(h.Step());
      h.Click();
      ASSERT_TRUE(h.RunUntil([&] { return h.Room() == res::room_team; }, 2));
      EXPECT_EQ(Real(h.Global(var::difficulty)), card.difficulty);
      EXPECT_EQ(Files(h), files);
      EXPECT_EQ(game_test::Bytes(h, "game_options.ini"), options);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace difficulty_choice_test
