// The encounter screen as the campaign meets it: a new campaign at each difficulty from an empty
// save area, the campaign loaded before the offer is drawn (a file's day unlike memory's, the
// squad's classes), the nodes counted down, the rows lit under the mouse with their sound and
// description, the counter and the objectives, the tooltips, the pause stand-in, a choice run
// through its script or refused without one, the squad read from a hostile "survivors.ini", the
// end of the days and a frame of the screen written as a picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/game/encounter_test_support.h"
#include "tests/game/menu_test_support.h"

namespace encounter_screen_test {

namespace {

using namespace encounter_test;
using game_test::ClearRunFiles;
using game_test::ConsoleMark;
using game_test::Decode;
using game_test::MessageRecorder;
using game_test::Saved;
using game_test::TextLog;

constexpr int kEscape = 27;
constexpr uint32_t kWhite = 16777215, kDarkRed = 128, kSilver = 12632256;

std::vector<double> Delays(GameHarness& h) {
  std::vector<double> delays;
  for (int id = 0; id < 26; ++id) delays.push_back(Real(h.Call(res::all_data, {0, id})));
  return delays;
}

void SetDelays(GameHarness& h, double delay) {
  for (int id = 0; id < 26; ++id) h.Call(res::all_data, {0, id, delay});
}

std::string Title(GameHarness& h, double node) { return Text(h.Call(res::all_data, {3, node})); }

TEST(EncounterScreenTest, ANewCampaignTakesTheDaysOfItsDifficultyWritesItsStateAndCountsTheNodesDown) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(ReachMenu(h));
    const double days[] = {40, 30, 20};
    for (int d = 1; d <= 3; ++d) {
      ClearRunFiles(h);
      h.SetGlobal(var::difficulty, d);
      h.SetGlobal(var::day, 7);  // what memory held is not what the campaign has
      const std::vector<double> before = Delays(h);
      const ConsoleMark mark(h);
      TextLog texts;
      CInstance* screen = EnterEncounters(h);
      ASSERT_NE(screen, nullptr);
      EXPECT_EQ(screen->x, 640);
      EXPECT_EQ(screen->y, 344);
      EXPECT_EQ(Real(h.Global(var::day)), days[d - 1]) << d;
      // The state file exists from the first visit: the store was written back, empty.
      EXPECT_TRUE(game_test::Exists(h, "game_state.ini"));
      EXPECT_TRUE(Decode(Saved(h, "game_state.ini")).empty());
      EXPECT_TRUE(h.Instances(res::obj_enc_survivor_info).empty());
      // The counter and the log show this campaign's days.
      const auto counter = texts.Find(std::to_string(int(days[d - 1])));
      ASSERT_FALSE(counter.empty());
      EXPECT_EQ(counter[0].x, 1155);
      EXPECT_EQ(counter[0].y, 345);
      EXPECT_EQ(counter[0].font, res::fnt_horror_32_digits);
      EXPECT_EQ(counter[0].colour, kDarkRed);
      EXPECT_EQ(counter[0].halign, 2);
      EXPECT_NE(mark.Since().find("DAY: " + std::to_string(int(days[d - 1]))), std::string::npos);
      // Every delay above 0 came one visit nearer.
      const std::vector<double> after = Delays(h);
      for (int id = 0; id < 26; ++id) EXPECT_EQ(after[id], before[id] > 0 ? before[id] - 1 : before[id]) << id;
      if (d == 1) {
        EXPECT_NE(mark.Since().find(".. (0) day: 5 -> 4"), std::string::npos);
        EXPECT_NE(mark.Since().find(".. (16) day: 0\n"), std::string::npos);
        // The first visit offers three different small events.
        std::vector<double> offer = Offer(h, screen);
        for (const double id : offer) EXPECT_TRUE(id >= 16 && id <= 24) << id;
        std::sort(offer.begin(), offer.end());
        EXPECT_EQ(std::unique(offer.begin(), offer.end()), offer.end());
        for (int i = 0; i < 3; ++i) {
          const std::string row = std::string(1, char('A' + i)) + ". " + Title(h, Offer(h, screen)[i]);
          const auto drawn = texts.Find(row);
          ASSERT_FALSE(drawn.empty()) << row;
          EXPECT_EQ(drawn[0].x, 402);
          EXPECT_EQ(drawn[0].y, 224 + 40 * i);
          EXPECT_EQ(drawn[0].font, res::fnt_avenger_26);
        }
      }
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The offer's rules see this visit's campaign: the day and the squad come from the files, not
// from memory; an undefined entry is neither drawn nor chosen.
TEST(EncounterScreenTest, TheOfferIsDrawnFromTheLoadedCampaign) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(ReachMenu(h));
    h.SetGlobal(var::difficulty, 2);
    // The file's last day gives the three searches whatever memory says.
    WriteCampaign(h, {}, 1, {}, {});
    h.SetGlobal(var::day, 12);
    CInstance* screen = EnterEncounters(h);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(Offer(h, screen), (std::vector<double>{2, 4, 5}));
    // Memory's last day does not, when the file holds another.
    WriteCampaign(h, {}, 12, {}, {});
    h.SetGlobal(var::day, 1);
    screen = EnterEncounters(h);
    ASSERT_NE(screen, nullptr);
    for (const double id : Offer(h, screen)) EXPECT_NE(id, 2);
    EXPECT_EQ(Real(h.Global(var::day)), 12);
    // A saved lone medic keeps "Medic join team" out; only "Suicide" is left.
    SetDelays(h, 50);
    h.Call(res::all_data, {0, 11, 0});
    h.Call(res::all_data, {0, 16, 0});
    WriteCampaign(h, {}, 12, {}, {{"obj_medic", 0}});
    screen = EnterEncounters(h);
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(h.Instances(res::obj_enc_survivor_info).size(), 1u);
    EXPECT_EQ(Offer(h, screen), (std::vector<double>{16, -1, -1}));
    // Only row A is drawn; the places of rows B and C take no choice.
    TextLog texts;
    h.MoveMouse(500, 280);
    ASSERT_TRUE(h.Step(2));
    for (const auto& t : texts.Texts()) EXPECT_NE(t.text.rfind("B. ", 0), 0u) << t.text;
    EXPECT_EQ(Real(h.Var(screen, var::selected)), -1);
    h.Click();
    ASSERT_TRUE(h.Step(2));
    EXPECT_EQ(Real(h.Var(screen, var::disabled)), 0);
    EXPECT_EQ(Real(h.Global(var::day)), 12);
    EXPECT_EQ(h.Room(), res::r_encounters);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(EncounterScreenTest, RowsLightUnderTheMouseWithOneSoundAndTheirDescriptionAndTheTooltipsFollowIt) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(ReachMenu(h));
    h.SetGlobal(var::difficulty, 2);
    WriteCampaign(h, {}, 17, {0, 150, 37.5, 0, 100}, {});
    CInstance* screen = EnterEncounters(h);
    ASSERT_NE(screen, nullptr);
    const std::vector<double> offer = Offer(h, screen);
    game_test::MenuSoundLog sounds;
    TextLog texts;
    SpriteLog sprites;
    const auto row = [&](int i) { return std::string(1, char('A' + i)) + ". " + Title(h, offer[i]); };
    const auto colourOf = [&](int i) {
      const auto drawn = texts.Find(row(i));
      return drawn.empty() ? 0u : drawn.back().colour;
    };
    // Onto row A, then B, then off the rows: two sounds.
    h.MoveMouse(500, 240);
    ASSERT_TRUE(h.Step(2));
    EXPECT_EQ(Real(h.Var(screen, var::selected)), 0);
    EXPECT_EQ(colourOf(0), kWhite);
    EXPECT_EQ(colourOf(1), kDarkRed);
    const auto description = texts.Find(Text(h.Call(res::all_data, {4, offer[0]})));
    ASSERT_FALSE(description.empty());
    EXPECT_EQ(description.back().x, 380);
    EXPECT_EQ(description.back().y, 376);
    EXPECT_EQ(description.back().colour, kSilver);
    EXPECT_EQ(description.back().font, res::fnt_italic);
    EXPECT_EQ(description.back().valign, 1);
    h.MoveMouse(500, 280);
    ASSERT_TRUE(h.Step(2));
    EXPECT_EQ(colourOf(1), kWhite);
    h.MoveMouse(500, 150);
    ASSERT_TRUE(h.Step(2));
    EXPECT_EQ(sounds.Count(res::snd_anvil), 2u);
    EXPECT_EQ(Real(h.Var(screen, var::selected)), -1);
    // The objectives, capped at 100, each with its "%" after it.
    for (const auto& [line, y] : {std::pair<std::string, double>{"ESCAPE THE CITY 100", 508}, {"FIND A CURE 37.50", 549},
                                  {"FIND THE CAUSE 100", 590}}) {
      const auto drawn = texts.Find(line);
      ASSERT_FALSE(drawn.empty()) << line;
      EXPECT_EQ(drawn.back().x, 1022);
      EXPECT_EQ(drawn.back().y, y);
      EXPECT_EQ(drawn.back().font, res::fnt_avenger_14);
      double width = 0;
      h.OnGameThread([&] {
        game_test::BuiltinHere("draw_set_font", {res::fnt_avenger_14});
        width = Real(game_test::BuiltinHere("string_width", {Str(line)}));
      });
      bool percent = false;
      for (const auto& t : texts.Find("%"))
        percent |= t.x == 1022 + 2 + width && t.y == y + 2 && t.font == res::font_ocr12;
      EXPECT_TRUE(percent) << line;
    }
    // Tooltips: zone 1 shows frame 2, zone 2 frame 1, each at its offset from the mouse.
    for (const auto& [mx, my, frame, dx, dy] : {std::tuple<int, int, double, int, int>{200, 520, 2, 34, -68},
                                                {200, 450, 1, 34, -68}, {1100, 300, 8, -235, -92}}) {
      const auto [rx, ry] = h.MoveMouse(mx, my);
      ASSERT_TRUE(h.Step(2));
      sprites.Clear();
      ASSERT_TRUE(h.Step());
      const auto tips = sprites.Of(res::spr_encounters_popups);
      ASSERT_EQ(tips.size(), 1u) << mx << "," << my;
      EXPECT_EQ(tips[0].frame, frame);
      EXPECT_EQ(tips[0].rest, (std::vector<double>{double(rx + dx), double(ry + dy)}));
    }
    // While the screen takes no input: no lit row, no description, no sound, but the tooltips.
    h.SetVar(screen, var::disabled, 1);
    sounds.Clear();
    h.MoveMouse(500, 240);
    ASSERT_TRUE(h.Step(2));
    texts.Clear();
    sprites.Clear();
    ASSERT_TRUE(h.Step());
    EXPECT_EQ(colourOf(0), kDarkRed);
    EXPECT_TRUE(texts.Find(Text(h.Call(res::all_data, {4, offer[0]}))).empty());
    EXPECT_EQ(sounds.Count(res::snd_anvil), 0u);
    EXPECT_EQ(sprites.Of(res::spr_encounters_popups).size(), 1u);
    h.SetVar(screen, var::disabled, 0);
    // Escape opens the pause stand-in: the screen waits and no tooltip is drawn; Escape closes it.
    h.Key(kEscape);
    ASSERT_TRUE(h.Step(2));
    ASSERT_EQ(h.Instances(res::obj_pause_encounters).size(), 1u);
    EXPECT_EQ(Real(h.Var(screen, var::disabled)), 1);
    sprites.Clear();
    ASSERT_TRUE(h.Step());
    EXPECT_TRUE(sprites.Of(res::spr_encounters_popups).empty());
    h.Key(kEscape);
    ASSERT_TRUE(h.Step(2));
    EXPECT_TRUE(h.Instances(res::obj_pause_encounters).empty());
    EXPECT_EQ(Real(h.Var(screen, var::disabled)), 0);
    // With a result window open, closing the pause leaves the screen waiting for the window (the
    // pause's own Escape, as the window takes Escape as well).
    h.Key(kEscape);
    ASSERT_TRUE(h.Step(2));
    ASSERT_EQ(h.Instances(res::obj_pause_encounters).size(), 1u);
    h.Create(res::obj_window_encounters_simple, 0, 0);
    CInstance* pause = h.Instances(res::obj_pause_encounters)[0];
    h.OnGameThread([&] { Object_obj_pause_encounters_KeyPress_27(pause, pause); });
    ASSERT_TRUE(h.Step(2));
    EXPECT_TRUE(h.Instances(res::obj_pause_encounters).empty());
    EXPECT_EQ(Real(h.Var(screen, var::disabled)), 1);
    // The counter never shows a negative day.
    h.SetGlobal(var::day, -3);
    texts.Clear();
    ASSERT_TRUE(h.Step());
    bool zero = false;
    for (const auto& t : texts.Find("0")) zero |= t.x == 1155 && t.font == res::fnt_horror_32_digits;
    EXPECT_TRUE(zero);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(EncounterScreenTest, AChoiceRunsTheNodesScriptOnceAndANodeWithoutOneLeavesTheScreenReady) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(ReachMenu(h));
    h.SetGlobal(var::difficulty, 1);
    WriteCampaign(h, {0, 0, 0, 0, 0, 0}, 33, {}, {});
    CInstance* screen = EnterEncounters(h);
    ASSERT_NE(screen, nullptr);
    // "Loot" on row A.
    h.SetVar(screen, var::list, game_test::Array2D({{17, 16, 18}}));
    game_test::MenuSoundLog sounds;
    const ConsoleMark mark(h);
    h.MoveMouse(500, 240);
    ASSERT_TRUE(h.Step(2));
    h.Click();
    ASSERT_TRUE(h.Step(2));
    EXPECT_EQ(Real(h.Var(screen, var::disabled)), 1);
    EXPECT_EQ(sounds.Count(res::snd_select), 1u);
    EXPECT_EQ(Real(h.Call(res::all_data, {0, 17})), 5);  // its re-offer delay
    EXPECT_EQ(Real(h.Global(var::day)), 32);
    EXPECT_EQ(game_test::Entries(h, "game_state.ini")["[game]day"], "32");
    EXPECT_NE(mark.Since().find("Selected: 17"), std::string::npos);
    ASSERT_EQ(h.Instances(res::obj_window_encounters_simple).size(), 1u);
    // A second press while the screen waits runs nothing.
    h.Click();
    ASSERT_TRUE(h.Step(2));
    EXPECT_EQ(Real(h.Global(var::day)), 32);
    EXPECT_EQ(h.Instances(res::obj_window_encounters_simple).size(), 1u);
    // A node whose script does not exist: the message, and the screen takes input again.
    screen = EnterEncounters(h);
    ASSERT_NE(screen, nullptr);
    h.Call(res::all_data, {2, 18, 9999});
    h.SetVar(screen, var::list, game_test::Array2D({{18, 16, 17}}));
    const double delay = Real(h.Call(res::all_data, {0, 18}));
    MessageRecorder messages;
    h.MoveMouse(500, 240);
    ASSERT_TRUE(h.Step(2));
    h.Click();
    ASSERT_TRUE(h.Step(2));
    EXPECT_EQ(messages.Messages(), (std::vector<std::string>{"script not found"}));
    EXPECT_EQ(Real(h.Var(screen, var::disabled)), 0);
    EXPECT_EQ(Real(h.Call(res::all_data, {0, 18})), delay);
    EXPECT_EQ(Real(h.Global(var::day)), 32);
    h.Call(res::all_data, {2, 18, res::enca_general});
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// "survivors.ini" is outside input: what it says is read into records field by field, and a
// record that cannot be one ends the squad there.
TEST(EncounterScreenTest, TheSquadIsReadFromItsFileAndABrokenRecordEndsIt) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(ReachMenu(h));
    h.SetGlobal(var::difficulty, 2);
    // Fields by their keys; a text where a number belongs and a maximum that is not positive take
    // their defaults.
    WriteCampaign(h, {}, 20, {}, {{"obj_soldier", 2}, {"obj_medic", 0}, {"obj_engineer", 1}},
                  {{"unit_0/hp", 42.0},
                   {"unit_0/max_hit_points", 80.0},
                   {"unit_0/attribute_2", 3.0},
                   {"unit_0/attribute_bonus_7", 2.0},
                   {"unit_0/weapon_locked_pistol1", 0.0},
                   {"unit_0/armor_locked_2", 0.0},
                   {"unit_0/mod_locked_40", 0.0},
                   {"unit_0/avatar_face", std::string("spr_face")},
                   {"unit_0/equip_current", 1.0},
                   {"unit_0/equip_primary", 0.0},
                   {"unit_0/equip_primary_type", 2.0},
                   {"unit_1/hp", std::string("lots")},
                   {"unit_1/max_hit_points", 0.0},
                   {"unit_2/max_hit_points", -5.0},
                   {"unit_2/avatar_face", std::string("no_such_sprite")}});
    ASSERT_NE(EnterEncounters(h), nullptr);
    std::vector<CInstance*> records = h.Instances(res::obj_enc_survivor_info);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(Real(h.Var(records[0], var::type)), res::obj_soldier);
    EXPECT_EQ(Real(h.Var(records[0], var::tag_number)), 2);
    EXPECT_EQ(Real(h.Var(records[0], var::hp)), 42);
    EXPECT_EQ(Real(h.Var(records[0], var::max_hit_points)), 80);
    EXPECT_EQ(Real(h.Var(records[0], var::avatar_face)), res::spr_face);
    const auto element = [&](CInstance* r, int slot, int index) {
      GameValue array = h.Var(r, slot), out;
      Value_GetArrayElement(&*out, &*array, index);
      return Real(out);
    };
    EXPECT_EQ(element(records[0], var::attribute, 2), 3);
    EXPECT_EQ(element(records[0], var::attribute_bonus, 7), 2);
    EXPECT_EQ(element(records[0], var::attribute_bonus, 6), 0);
    EXPECT_EQ(element(records[0], var::weapon_locked, 1 * kArrayRowStride + 1), 0);
    EXPECT_EQ(element(records[0], var::weapon_locked, 1 * kArrayRowStride + 0), 1);
    EXPECT_EQ(element(records[0], var::armor_locked, 2), 0);
    EXPECT_EQ(element(records[0], var::mod_locked, 40), 0);
    EXPECT_EQ(element(records[0], var::kits_locked, 8), 1);
    // The rifle in hand filled the weapon statistics.
    EXPECT_GT(Real(game_test::Builtin(h, "ds_map_find_value", {h.Var(records[0], var::weapon_info), Str("capacity")})), 0);
    EXPECT_EQ(Real(h.Var(records[1], var::hp)), 100);
    EXPECT_EQ(Real(h.Var(records[1], var::max_hit_points)), 100);
    EXPECT_EQ(Real(h.Var(records[2], var::max_hit_points)), 100);
    EXPECT_EQ(Real(h.Var(records[2], var::avatar_face)), -1);
    EXPECT_EQ(Real(h.Var(records[2], var::experience)), 0);
    // Records that end the squad where they stand.
    const struct {
      std::vector<UnitEntry> units;
      std::map<std::string, GameHarness::IniValue> extra;
      size_t read;
      bool message;
    } cases[] = {
        {{{"obj_soldier", 0}, {"obj_zombie", 0}, {"obj_medic", 0}}, {}, 1, true},      // not a class
        {{{"obj_soldier", 0}, {"spr_face", 0}, {"obj_medic", 0}}, {}, 1, true},        // another resource
        {{{"obj_soldier", 0}, {"obj_medic", 2}, {"obj_medic", 0}}, {}, 1, true},       // a tag the class lacks
        {{{"obj_soldier", 4}}, {}, 0, true},                                              // the same for a soldier
        {{{"obj_soldier", 0}, {"obj_engineer", 0.5}}, {}, 1, true},                     // no whole tag
        {{{"obj_soldier", 0}, {"", 0}, {"obj_medic", 0}}, {}, 1, true},                 // an empty name
        {{{"obj_soldier", 0}}, {{"unit_2/name", std::string("obj_medic")}}, 1, false},  // a gap
        {{{"obj_soldier", 0}, {"obj_soldier", 1}, {"obj_soldier", 2}, {"obj_soldier", 3}, {"obj_medic", 0},
          {"obj_medic", 1}, {"obj_engineer", 0}},
         {}, 6, false},  // a seventh is never read
    };
    for (size_t c = 0; c < std::size(cases); ++c) {
      WriteCampaign(h, {}, 20, {}, cases[c].units, cases[c].extra);
      MessageRecorder messages;
      ASSERT_NE(EnterEncounters(h), nullptr);
      EXPECT_EQ(h.Instances(res::obj_enc_survivor_info).size(), cases[c].read) << c;
      const std::vector<std::string> expected =
          cases[c].message ? std::vector<std::string>{"[state_survivors_load] Incorrect name"} : std::vector<std::string>{};
      EXPECT_EQ(messages.Messages(), expected) << c;
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(EncounterScreenTest, NoDaysLeftLeadsIntoTheEndingAndAFrameOfTheScreenIsWrittenAsAPicture) {
  GameHarness game(GameHarness::Frames::kDrawn);
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(ReachMenu(h));
    h.SetGlobal(var::difficulty, 3);
    WriteCampaign(h, {10, 20, 30, 40, 50, 60}, 9, {0, 10, 20, 0, 30}, {{"obj_soldier", 0}, {"obj_medic", 0}},
                  {{"unit_0/avatar_face", std::string("spr_face")}, {"unit_1/avatar_face", std::string("spr_face_med")}});
    ASSERT_NE(EnterEncounters(h), nullptr);
    h.MoveMouse(500, 240);
    ASSERT_TRUE(h.Step(3));
    const std::filesystem::path png = std::filesystem::path(testing::TempDir()) / "encounter_screen.png";
    std::filesystem::remove(png);
    ASSERT_TRUE(h.SaveFrame(png));
    EXPECT_GT(std::filesystem::file_size(png), 1000u);
    // The last day spent: the next visit starts the ending, escape first.
    WriteCampaign(h, {}, 0, {0, 10, 20, 0, 30}, {});
    h.SetGlobal(var::endings_counter, 7);
    ASSERT_TRUE(h.GotoRoom(res::r_menu));
    ASSERT_TRUE(h.GotoRoom(res::r_encounters, 2) || h.Room() == res::r_ending);
    ASSERT_TRUE(h.RunUntil([&] { return h.Room() == res::r_ending; }, 5));
    ASSERT_TRUE(h.RunUntil([&] { return !h.Instances(res::obj_transition_screen).empty() && Real(h.Global(var::transition)) == 11; }, 5));
    EXPECT_EQ(Real(h.Global(var::endings_counter)), 1);
    EXPECT_FALSE(game_test::Exists(h, "game_state.ini"));
    EXPECT_FALSE(game_test::Exists(h, "survivors.ini"));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace encounter_screen_test
