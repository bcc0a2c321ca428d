// The transition cards and the ending: the seventeen captions with the noise and sound of each
// kind, the card's layout, the fade in and out a drawn frame at a time (a click during the fade-in
// turns it round, more clicks change nothing), noise frames that never repeat, every verdict
// combination through to the game-over room with its achievement, and the demo card.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/encounter_test_support.h"
#include "tests/game/menu_test_support.h"

namespace transition_screen_test {

namespace {

using namespace encounter_test;
using game_test::ConsoleMark;
using game_test::TextLog;

// The card of a kind in r_transition (the room entered again for each), leading to r_menu.
CInstance* Card(GameHarness& h, double kind) {
  h.SetGlobal(var::transition, kind);
  h.SetGlobal(var::transition_room, res::r_menu);
  if (h.Room() == res::r_transition) {
    if (!h.GotoRoom(res::rm_gameover)) return nullptr;
  }
  if (!h.GotoRoom(res::r_transition)) return nullptr;
  const std::vector<CInstance*> cards = h.Instances(res::obj_transition_screen);
  return cards.size() == 1 ? cards[0] : nullptr;
}

TEST(TransitionScreenTest, EachKindHasItsCaptionsNoiseAndSound) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(ReachMenu(h));
    h.SetGlobal(var::day, 17);
    const struct {
      std::string chapter, name, opening;
      bool noise;
      int sound;
    } kinds[] = {{"CHAPTER 01", "TUTORIAL", "Nobody knows what happened. The city is in chaos.", false, -1},
                 {"CHAPTER 02", "THE HIDEOUT", "The survivors managed to find an open door", false, -1},
                 {"DAY 17", "HOSPITAL", "The hospital can provide antibiotic supply", true, -1},
                 {"DAY 17", "POLICE STATION", "The Police Station can be a good place to find some firepower", true, -1},
                 {"DAY 17", "REPAIR SHOP", "Repair shop can provide some good supply of materials", true, -1},
                 {"DAY 17", "CHEMICAL PLANT", "Genova Chemical Plant is a dangerous place to be without a hazard suit\"", true, -1},
                 {"DAY 17", "SHELTER", "The survivors managed to find an open door", true, -1},
                 {"DAY 17", "TEC LAB", "The Tec Lab is the only place in the city with advance equipment for R&D\"", true, -1},
                 {"DAY 17", "OBJECTIVE", "Will we be lucky?\"", true, -1},
                 {"BRAINSSSSSSSS", "YOU DIED", "Your survivor team is now a member's of the undead. Beware...\"", true,
                  res::snd_ending_died},
                 {"THE NUKE", "ESCAPE",
                  "You managed to fix the car and escape the city before the bombs drop. The question is now whether", false,
                  res::snd_ending_escape},
                 {"THE NUKE", "YOU DID NOT ESCAPED",
                  "The nuclear device was detonated above the city, you were caught in the blast.\"", false,
                  res::snd_ending_no_escape},
                 {"THE CURE", "CURE WAS FOUND", "Infection spread over the irradiated area", true, res::snd_ending_vaccine},
                 {"THE CURE", "NO CURE WAS FOUND", "The nuclear device vaporized the rotters but the virus lived on.", true,
                  res::snd_ending_no_vaccine},
                 {"THE TRUTH", "THE TRUTH WAS EXPOSED",
                  "With the evidence provided the authorities were able to identify the cause of the infection", true,
                  res::snd_ending_truth},
                 {"THE TRUTH", "THE TRUTH IS A MYSTERY", "Nobody knows what caused the infection", true, res::snd_ending_no_truth},
                 {"DAY 17", "JUNKYARD", "Here is were cars come to die...\"", false, -1}};
    for (int k = 0; k < 17; ++k) {
      game_test::MenuSoundLog sounds;
      const ConsoleMark mark(h);
      CInstance* card = Card(h, k);
      ASSERT_NE(card, nullptr) << k;
      EXPECT_EQ(Text(h.Var(card, var::text_chapter)), kinds[k].chapter) << k;
      EXPECT_EQ(Text(h.Var(card, var::text_name)), kinds[k].name) << k;
      const std::string story = Text(h.Var(card, var::text_descr));
      ASSERT_GE(story.size(), 2u);
      EXPECT_EQ(story.front(), '"') << k;
      EXPECT_EQ(story.back(), '"') << k;
      EXPECT_EQ(story.find(kinds[k].opening), 1u) << k << ": " << story;
      // Only a verdict plays a sound, after all audio was stopped.
      EXPECT_NE(mark.Since().find("stop_audio_all: au11"), std::string::npos);
      if (kinds[k].sound < 0) {
        EXPECT_TRUE(sounds.Sounds().empty()) << k;
      } else {
        EXPECT_EQ(sounds.Sounds(), std::vector<int>{kinds[k].sound}) << k;
      }
      SpriteLog sprites;
      ASSERT_TRUE(h.Step());
      EXPECT_EQ(sprites.Of(res::spr_old_effect).size(), kinds[k].noise ? 1u : 0u) << k;
      const auto image = sprites.Of(res::spr_transition_image);
      ASSERT_EQ(image.size(), 1u);
      EXPECT_EQ(image[0].frame, k);
      EXPECT_EQ(image[0].rest, (std::vector<double>{640, 227}));
    }
    // The two stories of an open door differ in the middle.
    CInstance* card = Card(h, 1);
    ASSERT_NE(card, nullptr);
    EXPECT_NE(Text(h.Var(card, var::text_descr)).find("This building not only provided shelter but also a workshop,"),
              std::string::npos);
    EXPECT_EQ(Text(h.Var(card, var::text_descr)).find("Luck was on their side,"), std::string::npos);
    card = Card(h, 6);
    ASSERT_NE(card, nullptr);
    EXPECT_NE(Text(h.Var(card, var::text_descr)).find("Luck was on their side,"), std::string::npos);
    EXPECT_NE(Text(h.Var(card, var::text_descr)).find("shelter but also a workshop.\""), std::string::npos);
    // The card's layout: the noise stretched over the picture, the three texts.
    card = Card(h, 3);
    ASSERT_NE(card, nullptr);
    SpriteLog sprites;
    TextLog texts;
    ASSERT_TRUE(h.Step());
    const auto noise = sprites.Of(res::spr_old_effect);
    ASSERT_EQ(noise.size(), 1u);
    EXPECT_EQ(noise[0].rest, (std::vector<double>{519, 175, 204, 145}));
    const struct {
      std::string text;
      double x, y;
      int font;
      uint32_t colour;
    } lines[] = {{"DAY 17", 353, 359, res::fnt_avenger_26, 128},
                 {"POLICE STATION", 353, 395, res::fnt_avenger_20, 16777215},
                 {Text(h.Var(card, var::text_descr)), 353, 432, res::fnt_italic, 12632256}};
    for (const auto& l : lines) {
      const auto drawn = texts.Find(l.text);
      ASSERT_EQ(drawn.size(), 1u) << l.text;
      EXPECT_EQ(drawn[0].x, l.x);
      EXPECT_EQ(drawn[0].y, l.y);
      EXPECT_EQ(drawn[0].font, l.font);
      EXPECT_EQ(drawn[0].colour, l.colour);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(TransitionScreenTest, TheCardFadesAFrameAtATimeAndContinuesOnceAfterAClick) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(ReachMenu(h));
    CInstance* card = Card(h, 4);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->x, 640);
    EXPECT_EQ(card->y, 344);
    // Fading in: 0.05 less every drawn frame down to 0.
    double alpha = Real(h.Var(card, var::alpha));
    EXPECT_EQ(Real(h.Var(card, var::alpha_step)), -0.05);
    for (int i = 0; i < 8; ++i) {
      ASSERT_TRUE(h.Step());
      const double now = Real(h.Var(card, var::alpha));
      EXPECT_NEAR(now, std::max(0.0, alpha - 0.05), 1e-9);
      alpha = now;
    }
    // A click during the fade-in turns it round; more clicks change nothing; the card continues
    // in the frame that reaches full black.
    h.MouseMove(100, 100);
    h.Click();
    ASSERT_TRUE(h.Step());
    EXPECT_EQ(Real(h.Var(card, var::alpha_step)), 0.05);
    int frames = 1;
    while (h.Room() == res::r_transition && frames < 40) {
      if (frames == 3) h.Click();
      ASSERT_TRUE(h.Step());
      ++frames;
    }
    EXPECT_EQ(h.Room(), res::r_menu);
    // From the alpha it stood at, up by 0.05 a frame to 1: the room changes in that frame.
    EXPECT_NEAR(frames, (1 - alpha) / 0.05, 1.5);
    // Noise frames: 0 first, a change after 4 steps, then every 3 steps, never the same twice.
    card = Card(h, 5);
    ASSERT_NE(card, nullptr);
    std::vector<double> frames5;
    for (int i = 0; i < 60; ++i) {
      frames5.push_back(Real(h.Var(card, var::img)));
      ASSERT_TRUE(h.Step());
    }
    int changes = 0;
    for (size_t i = 1; i < frames5.size(); ++i) changes += frames5[i] != frames5[i - 1];
    EXPECT_GE(changes, 18);
    EXPECT_LE(changes, 21);
    for (const double f : frames5) EXPECT_TRUE(f >= 0 && f <= 4);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Each verdict combination through the three cards to the game-over room; the perfect ending's
// achievement only with all three.
TEST(TransitionScreenTest, TheEndingShowsTheThreeVerdictsAndEndsInTheGameOverRoom) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(ReachMenu(h));
    h.SetGlobal(var::difficulty, 2);
    ASSERT_EQ(Real(h.Call(res::achievement, {8})), 0);
    for (int combo = 0; combo < 8; ++combo) {
      // Reached: 100 or more; missed: below, 99.9999 included.
      const bool escape = combo & 1, cure = combo & 2, truth = combo & 4;
      const double yes = combo % 3 == 0 ? 100 : 150, no = combo % 2 == 0 ? 99.9999 : 0;
      WriteCampaign(h, {}, 0, {0, escape ? yes : no, cure ? yes : no, 0, truth ? yes : no}, {});
      if (h.Room() != res::r_menu) {
        ASSERT_TRUE(h.GotoRoom(res::r_menu));
      }
      ASSERT_TRUE(h.GotoRoom(res::r_encounters, 2) || h.Room() == res::r_ending);
      const double expected[] = {escape ? 10.0 : 11.0, cure ? 12.0 : 13.0, truth ? 14.0 : 15.0};
      for (int step = 0; step < 3; ++step) {
        ASSERT_TRUE(h.RunUntil(
            [&] {
              const auto cards = h.Instances(res::obj_transition_screen);
              return h.Room() == res::r_ending && cards.size() == 1 && Real(h.Var(cards[0], var::type)) == expected[step] &&
                     Real(h.Var(cards[0], var::alpha)) == 0;
            },
            40))
            << combo << " " << step;
        EXPECT_EQ(Real(h.Global(var::endings_counter)), step + 1);
        EXPECT_TRUE(Real(game_test::Builtin(h, "audio_is_playing", {res::snd_ending})) > 0.5);
        EXPECT_FALSE(game_test::Exists(h, "game_state.ini"));
        h.Click(640, 344);
        ASSERT_TRUE(h.Step());
      }
      ASSERT_TRUE(h.RunUntil([&] { return h.Room() == res::rm_gameover; }, 40)) << combo;
      EXPECT_EQ(Real(h.Global(var::endings_counter)), 4);
      EXPECT_EQ(Real(h.Call(res::achievement, {8})), combo == 7 ? 1 : 0) << combo;
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(TransitionScreenTest, TheDemoCardIsSetUpByItsMakerAndDiffersOnlyInItsStoryAndNoise) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(ReachMenu(h));
    ASSERT_NE(Card(h, 4), nullptr);
    const ConsoleMark mark(h);
    CInstance* demo = h.Create(res::obj_transition_screen_demo, 640, 344);
    ASSERT_NE(demo, nullptr);
    EXPECT_NE(mark.Since().find("stop_audio_all: au20"), std::string::npos);
    for (CInstance* c : h.Instances(res::obj_transition_screen)) game_test::Builtin(h, "instance_destroy", {}, c);
    h.SetVar(demo, var::type, 10);
    h.SetVar(demo, var::alpha, 0);
    h.SetVar(demo, var::alpha_step, 0);
    game_test::Builtin(h, "event_user", {1}, demo);
    EXPECT_NE(Text(h.Var(demo, var::text_descr)).find("before the bombs drop, the question is now whether"), std::string::npos);
    EXPECT_EQ(Text(h.Var(demo, var::text_name)), "ESCAPE");
    // No junkyard entry.
    h.SetVar(demo, var::type, 16);
    game_test::Builtin(h, "event_user", {1}, demo);
    EXPECT_EQ(Text(h.Var(demo, var::text_name)), "");
    // A new noise frame in every drawn frame (kind 12 has the noise).
    h.SetVar(demo, var::type, 12);
    game_test::Builtin(h, "event_user", {1}, demo);
    SpriteLog sprites;
    ASSERT_TRUE(h.Step(30));
    EXPECT_EQ(sprites.Of(res::spr_old_effect).size(), 30u);
    // A click fades it out and goes to the room asked for.
    h.Click(640, 344);
    ASSERT_TRUE(h.RunUntil([&] { return h.Room() == res::r_menu; }, 30));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace transition_screen_test
