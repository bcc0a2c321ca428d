// The way into the survival mode: the intro picture with its sounds and grain, ended by its timer
// or a click (once), and the map picker after it: the three map cards with their frames, the back
// button fading in, a card keeping its map and giving way to the difficulty cards, and the plain
// start button.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/audio_engine.h"
#include "engine/world/instance.h"
#include "game_index.h"
#include "game_vars.h"
#include "tests/game/draw_log.h"
#include "tests/game/game_harness.h"
#include "tests/game/game_values.h"
#include "tests/game/menu_test_support.h"
#include "tests/game/save_files.h"

namespace survival_intro_test {

namespace {

using game_test::Builtin;
using game_test::ConsoleMark;
using game_test::DrawCall;
using game_test::DrawLog;
using game_test::Files;
using game_test::OpenMenu;
using game_test::MenuSoundLog;

double Real(const GameValue& v) { return Value_ToReal(&*v); }

constexpr uint32_t kRgb = 0xFFFFFF;

// The sounds with a voice that plays and is not being stopped.
std::set<int> Sounding() {
  std::set<int> out;
  for (const auto& v : Audio().voices)
    if (v && v->active && v->stopCountdown == 0 && !v->stopPending && Audio_VoiceIsPlaying(v.get())) out.insert(v->soundId);
  return out;
}

size_t Count(GameHarness& h, int object) { return h.Instances(object).size(); }

// From the menu (its red fog drifting again) into the intro room.
bool EnterIntro(GameHarness& h) {
  if (h.Room() == res::room_intro2 && !h.GotoRoom(res::r_menu)) return false;
  if (h.Instances(res::obj_part_red_fog).empty()) h.Create(res::obj_part_red_fog, 64, 0);
  return h.GotoRoom(res::room_intro2) && Count(h, res::obj_movie) == 1;
}

// The picker as it stands after a click on the picture, without the room's black cover.
bool OpenPicker(GameHarness& h) {
  if (!EnterIntro(h)) return false;
  h.Call(res::destroy_objects, {res::obj_fade_in});
  h.MouseMove(5, 680);
  h.Click();
  return h.Step() && Count(h, res::obj_movie) == 0 && Count(h, res::obj_mission_new) == 1;
}

TEST(SurvivalIntroTest, ThePictureLastsTwelveSecondsWithItsSoundsAndGrainThenHandsOverToThePicker) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(OpenMenu(h));
    MenuSoundLog sounds;
    ASSERT_TRUE(EnterIntro(h));
    const int start = h.Steps();
    CInstance* movie = h.Instances(res::obj_movie)[0];
    // The room's first step has run since the picture's Create.
    EXPECT_EQ(movie->GetAlarm(0), 719);
    EXPECT_EQ(sounds.Sounds(), (std::vector<int>{res::snd_white_noise, res::snd_voice_intro}));
    EXPECT_EQ(Sounding().count(res::snd_white_noise) + Sounding().count(res::snd_voice_intro), 2u);
    EXPECT_EQ(movie->image_speed, 0.5);
    // The menu's red fog is gone while the picture plays.
    EXPECT_EQ(Count(h, res::obj_particles), 0u);

    // The picture, then the grain over the room less a band at the top and bottom; the grain's
    // frame moves on half a frame a step (thirty frames a second at sixty steps).
    {
      DrawLog log;
      ASSERT_TRUE(h.Step(3));
      const auto pictures = log.Calls("draw_sprite", movie);
      const auto grains = log.Calls("draw_sprite_stretched", movie);
      ASSERT_EQ(pictures.size(), 3u);
      ASSERT_EQ(grains.size(), 3u);
      for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(pictures[i].Number(0), res::spr_intro_);
        EXPECT_EQ(pictures[i].Number(2), 0);
        EXPECT_EQ(pictures[i].Number(3), 0);
        EXPECT_EQ(pictures[i].alpha, 1);
        EXPECT_EQ(grains[i].Number(0), res::spr_old_effect);
        EXPECT_EQ(grains[i].Number(1), pictures[i].Number(1));
        EXPECT_EQ(std::vector<double>({grains[i].Number(2), grains[i].Number(3), grains[i].Number(4), grains[i].Number(5)}),
                  (std::vector<double>{0, 50, 1280, 578}));
        EXPECT_NEAR(grains[i].alpha, 0.1, 0.01);  // (the alpha is kept in 255ths)
        if (i > 0) {
          EXPECT_EQ(grains[i].Number(1) - grains[i - 1].Number(1), 0.5);
        }
      }
    }

    // At sixty steps a second the picture lasts 720 steps, the room's first one included.
    const ConsoleMark mark(h);
    ASSERT_TRUE(h.RunUntil([&] { return Count(h, res::obj_movie) == 0; }, 730));
    EXPECT_EQ(h.Steps() - start + 1, 720);
    EXPECT_EQ(Count(h, res::obj_mission_select), 0u);
    EXPECT_EQ(Count(h, res::obj_mission_new) + Count(h, res::obj_mission_old) + Count(h, res::obj_mission_test), 3u);
    EXPECT_EQ(Count(h, res::obj_button_back), 1u);
    EXPECT_EQ(Count(h, res::obj_part_red_fog), 1u);
    EXPECT_TRUE(Sounding().empty());
    EXPECT_NE(mark.Since().find("stop_audio_all: au7"), std::string::npos);
    EXPECT_EQ(h.Room(), res::room_intro2);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(SurvivalIntroTest, AClickEndsThePictureOnceEvenWithTheTimerAndLeavingStopsEveryVoice) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(OpenMenu(h));
    // A click anywhere ends the picture in that step.
    ASSERT_TRUE(EnterIntro(h));
    ASSERT_TRUE(h.Step(30));
    h.MouseMove(1200, 600);
    h.Click();
    ASSERT_TRUE(h.Step());
    EXPECT_EQ(Count(h, res::obj_movie), 0u);
    EXPECT_EQ(Count(h, res::obj_mission_old), 1u);
    EXPECT_EQ(Count(h, res::obj_button_back), 1u);
    EXPECT_TRUE(Sounding().empty());

    // The timer and a click in one step: the first ends the picture, the second finds none.
    ASSERT_TRUE(EnterIntro(h));
    CInstance* movie = h.Instances(res::obj_movie)[0];
    h.OnGameThread([&] { SetAlarm(movie, 0, 1); });
    h.Click();
    ASSERT_TRUE(h.Step());
    EXPECT_EQ(Count(h, res::obj_movie), 0u);
    EXPECT_EQ(Count(h, res::obj_mission_old), 1u);
    EXPECT_EQ(Count(h, res::obj_mission_new), 1u);
    EXPECT_EQ(Count(h, res::obj_mission_test), 1u);
    EXPECT_EQ(Count(h, res::obj_button_back), 1u);
    EXPECT_EQ(Count(h, res::obj_part_red_fog), 1u);

    // Leaving while the picture plays stops its sounds.
    ASSERT_TRUE(EnterIntro(h));
    ASSERT_TRUE(h.Step(10));
    ASSERT_FALSE(Sounding().empty());
    const ConsoleMark mark(h);
    ASSERT_TRUE(h.GotoRoom(res::r_menu));
    EXPECT_NE(mark.Since().find("stop_audio_all: au6"), std::string::npos);
    // (the menu may start its own music)
    EXPECT_EQ(Sounding().count(res::snd_white_noise) + Sounding().count(res::snd_voice_intro), 0u);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

struct MapCard {
  int object;
  double x;
  int frame;  // its normal frame; the next one is its hovered frame
  int map;
};
const MapCard kMapCards[] = {{res::obj_mission_new, 320, 2, res::r_map_survivor},
                             {res::obj_mission_old, 640, 0, res::r_map_repair},
                             {res::obj_mission_test, 960, 4, res::r_map_test}};

// The frame of the picker's sprite shown at a card's place (-1 for none).
int CardFrame(GameHarness& h, double x) {
  const res::Probe& p = res::probe::spr_mission_select;
  const int left = int(x - Real(Builtin(h, "sprite_get_xoffset", {res::spr_mission_select}))) + p.x;
  const int top = int(344 - Real(Builtin(h, "sprite_get_yoffset", {res::spr_mission_select}))) + p.y;
  const uint32_t shown = h.Pixel(left, top) & kRgb;
  for (int f = 0; f < 6; ++f)
    if (shown == (game_test::ProbePixel(p, f) & kRgb)) return f;
  return -1;
}

TEST(MissionSelectTest, TheCardsShowTheirFramesAndKeepTheirMapForTheSquadBuilderUnderABackButtonThatFadesIn) {
  GameHarness game;  // only the frames read are drawn
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(OpenMenu(h));
    ASSERT_TRUE(OpenPicker(h));
    // The button was made transparent and rises by a tenth a step, from the step it came in.
    CInstance* back = h.Instances(res::obj_button_back)[0];
    EXPECT_EQ(back->x, 80);
    EXPECT_EQ(back->y, 32);
    for (int k = 1; k <= 11; ++k) {
      EXPECT_NEAR(back->image_alpha, std::min(1.0, 0.1 * k), 1e-5) << k;
      ASSERT_TRUE(h.Step());
    }
    EXPECT_EQ(back->image_alpha, 1);
    for (const MapCard& c : kMapCards) {
      ASSERT_EQ(Count(h, c.object), 1u);
      EXPECT_EQ(h.Instances(c.object)[0]->x, c.x);
      EXPECT_EQ(h.Instances(c.object)[0]->y, 344);
    }

    // Each card shows its hovered frame under the pointer, its normal frame otherwise.
    for (const MapCard& hovered : kMapCards) {
      h.MoveMouse(int(hovered.x), 344);
      ASSERT_TRUE(h.StepToDrawnFrame(2));
      for (const MapCard& c : kMapCards)
        EXPECT_EQ(CardFrame(h, c.x), c.frame + (c.object == hovered.object ? 1 : 0)) << hovered.object << " " << c.object;
    }

    // A card keeps its map and gives way to the difficulty title and cards; the back button stays
    // and the click goes no further.
    for (const MapCard& c : kMapCards) {
      SCOPED_TRACE(c.map);
      if (Count(h, res::obj_mission_new) == 0) {
        ASSERT_TRUE(OpenPicker(h));
      }
      h.SetGlobal(var::selected_map, -1);
      h.MoveMouse(int(c.x), 344);
      ASSERT_TRUE(h.Step());
      h.Click();
      ASSERT_TRUE(h.Step(2));
      EXPECT_EQ(Real(h.Global(var::selected_map)), c.map);
      EXPECT_EQ(Count(h, res::obj_mission_new) + Count(h, res::obj_mission_old) + Count(h, res::obj_mission_test), 0u);
      EXPECT_EQ(Count(h, res::obj_button_back), 1u);
      ASSERT_EQ(Count(h, res::obj_dif), 1u);
      EXPECT_EQ(h.Instances(res::obj_dif)[0]->x, 640);
      EXPECT_EQ(h.Instances(res::obj_dif)[0]->y, 100);
      EXPECT_EQ(Count(h, res::obj_dif_easy), 3u);
      EXPECT_EQ(h.Room(), res::room_intro2);
    }

    // The difficulty card then opens the squad builder without writing a file (the builder keeps
    // its own squad file); the map stays.
    std::set<std::string> files = Files(h);
    files.insert("survival.ini");
    h.Click();
    ASSERT_TRUE(h.RunUntil([&] { return h.Room() == res::room_team; }, 2));
    EXPECT_EQ(Real(h.Global(var::difficulty)), 3);
    EXPECT_EQ(Real(h.Global(var::selected_map)), res::r_map_test);
    EXPECT_EQ(Files(h), files);

    // The back button leaves for the main menu from the map cards and from the difficulty cards.
    for (const bool mapChosen : {false, true}) {
      ASSERT_TRUE(OpenPicker(h));
      if (mapChosen) {
        h.MoveMouse(640, 344);
        ASSERT_TRUE(h.Step());
        h.Click();
        ASSERT_TRUE(h.Step());
        ASSERT_EQ(Count(h, res::obj_dif), 1u);
      }
      h.MoveMouse(80, 32);
      ASSERT_TRUE(h.Step());
      h.Click();
      EXPECT_TRUE(h.RunUntil([&] { return h.Room() == res::r_menu; }, 2)) << mapChosen;
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(MissionSelectTest, TheStartButtonShowsItsWordOnEitherFaceAndGoesToTheRepairMap) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(OpenMenu(h));
    CInstance* start = h.Create(res::obj_start_game_btn, 400, 300);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->depth, -1);
    for (const bool over : {false, true}) {
      h.MoveMouse(over ? 400 : 100, over ? 300 : 100);
      ASSERT_TRUE(h.Step());
      DrawLog log;
      ASSERT_TRUE(h.Step());
      const auto calls = log.Of(start);
      ASSERT_EQ(calls.size(), 2u) << over;
      if (over) {
        EXPECT_EQ(calls[0].function, "draw_sprite");
        EXPECT_EQ(calls[0].Number(0), res::spr_hire_white);
        EXPECT_EQ(calls[0].Number(2), 400);
        EXPECT_EQ(calls[0].Number(3), 300);
      } else {
        EXPECT_EQ(calls[0].function, "draw_self");
      }
      const DrawCall& word = calls[1];
      EXPECT_EQ(word.function, "draw_text");
      EXPECT_EQ(word.Text(2), "start");
      EXPECT_EQ(word.Number(0), 400);
      EXPECT_EQ(word.Number(1), 300);
      EXPECT_EQ(word.font, res::font_op_16);
      EXPECT_EQ(word.halign, 1);
      EXPECT_EQ(word.valign, 1);
      EXPECT_EQ(word.colour, over ? 0u : 0xFFFFFFu);
    }
    h.Click();
    EXPECT_TRUE(h.RunUntil([&] { return h.Room() == res::r_map_repair; }, 2));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace survival_intro_test
