// The campaign's save from the encounter screen, read back apart from the runner: the resources,
// day and objectives into "game_state.ini" beside the keys others keep there, one section a squad
// record in a "survivors.ini" written anew, saves that repeat themselves, and a failing write that
// leaves both old files as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/world/instance.h"
#include "game_index.h"
#include "game_vars.h"
#include "tests/game/game_harness.h"
#include "tests/game/game_values.h"
#include "tests/game/save_files.h"

namespace campaign_save_test {

namespace {

using game_test::ConsoleMark;
using game_test::Decode;
using game_test::DecodedEntries;
using game_test::DecodedEntry;
using game_test::Saved;
using game_test::Str;

DecodedEntry N(double v) { return DecodedEntry{'n', "", v}; }
DecodedEntry S(const std::string& v) { return DecodedEntry{'s', v}; }

// The sections of a decoded file ("[unit_0]hp" -> "unit_0").
std::set<std::string> Sections(const DecodedEntries& entries) {
  std::set<std::string> sections;
  for (const auto& [key, value] : entries) sections.insert(key.substr(1, key.find(']') - 1));
  return sections;
}

// The encounter screen's state: its resources, the day, the objectives and squad records of the
// given classes (tag = their place among their class).
void Screen(GameHarness& h, const std::vector<double>& resources, double day, const std::vector<double>& tasks,
            const std::vector<int>& squad) {
  h.Call(res::destroy_objects, {res::obj_encounters, res::obj_enc_survivor_info});
  h.Step();
  CInstance* screen = h.Create(res::obj_encounters, 0, 0);
  // The screen reads the squad saved before; the test's records stand in its place.
  h.Call(res::destroy_objects, {res::obj_enc_survivor_info});
  h.Step();
  GameValue amounts;
  for (size_t i = 0; i < resources.size(); ++i) {
    Value v = Value::MakeReal(resources[i]);
    Value_SetArrayElement(&*amounts, &v, int32_t(i));
  }
  h.SetVar(screen, var::resources, amounts);
  h.SetGlobal(var::day, day);
  for (size_t i = 0; i < tasks.size(); ++i) h.Call(res::task, {double(i), tasks[i]});
  std::map<int, int> tags;
  for (const int c : squad) {
    CInstance* r = h.Create(res::obj_enc_survivor_info, 0, 0);
    h.SetVar(r, var::type, c);
    h.SetVar(r, var::tag_number, tags[c]++);
    h.SetVar(r, var::hp, 50.0 + double(tags[c]));
    for (const int avatar : {var::avatar_face, var::avatar_body, var::avatar_stand, var::avatar_walk, var::avatar_work,
                             var::avatar_melee, var::avatar_fire, var::avatar_reload})
      h.SetVar(r, avatar, res::spr_face);
  }
}

TEST(CampaignSaveTest, TheStateFileKeepsOtherKeysAndTheSquadFileHoldsExactlyTheRecords) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    // Keys other parts of the game keep in the state file, and old values of the saved ones.
    h.Call(res::ini_open_secure, {Str("game_state.ini")});
    h.Call(res::ini_write_string_secure, {Str("map"), Str("room"), Str("r_nmap_bar")});
    h.Call(res::ini_write_real_secure, {Str("game"), Str("doors_police_unlocked"), 1});
    h.Call(res::ini_write_real_secure, {Str("resources"), Str("bullet"), 999});
    h.Call(res::ini_write_real_secure, {Str("game"), Str("day"), 40});
    h.Call(res::ini_close_secure);
    const int soldier = res::obj_soldier, medic = res::obj_medic, engineer = res::obj_engineer;
    Screen(h, {120, 15, 2, 30, 45, 60}, 17, {1, 80, 100, 0, 35.5, 1, 0}, {soldier, medic, engineer, soldier, soldier});
    h.Call(res::encn_state_save);
    const DecodedEntries state = Decode(Saved(h, "game_state.ini"));
    const DecodedEntries expected = {
        {"[map]room", S("r_nmap_bar")},   {"[game]doors_police_unlocked", N(1)},
        {"[resources]bullet", N(120)},    {"[resources]shell", N(15)},
        {"[resources]rocket", N(2)},      {"[resources]health", N(30)},
        {"[resources]wood", N(45)},       {"[resources]components", N(60)},
        {"[game]day", N(17)},             {"[endings]vaccine", N(1)},
        {"[endings]escape_city", N(80)},  {"[endings]find_cure", N(100)},
        {"[endings]medic", N(0)},         {"[endings]find_cause", N(35.5)},
        {"[endings]engineer", N(1)},      {"[endings]hospital_light", N(0)},
    };
    EXPECT_EQ(state, expected);
    DecodedEntries squad = Decode(Saved(h, "survivors.ini"));
    EXPECT_EQ(Sections(squad), (std::set<std::string>{"unit_0", "unit_1", "unit_2", "unit_3", "unit_4"}));
    EXPECT_EQ(squad["[unit_1]name"], S("obj_medic"));
    EXPECT_EQ(squad["[unit_4]tag_number"], N(2));

    // Three records after five: exactly three sections, whatever the file held before.
    Screen(h, {1, 2, 3, 4, 5, 6}, 16, {}, {engineer, soldier, medic});
    h.Call(res::encn_state_save);
    squad = Decode(Saved(h, "survivors.ini"));
    EXPECT_EQ(Sections(squad), (std::set<std::string>{"unit_0", "unit_1", "unit_2"}));
    EXPECT_EQ(squad["[unit_0]name"], S("obj_engineer"));
    EXPECT_EQ(squad["[unit_2]name"], S("obj_medic"));

    // No records: an empty squad file.
    Screen(h, {1, 2, 3, 4, 5, 6}, 16, {}, {});
    h.Call(res::encn_state_save);
    EXPECT_TRUE(Sections(Decode(Saved(h, "survivors.ini"))).empty());
    EXPECT_TRUE(std::filesystem::exists(Saved(h, "survivors.ini")));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(CampaignSaveTest, TwoSavesWithoutChangesWriteTheSameEntries) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    Screen(h, {10, 0, 0, 3, 0, 1}, 30, {0, 20, 0, 1, 0, 0, 1}, {res::obj_soldier, res::obj_medic});
    h.Call(res::encn_state_save);
    const DecodedEntries state = Decode(Saved(h, "game_state.ini")), squad = Decode(Saved(h, "survivors.ini"));
    ASSERT_FALSE(state.empty());
    ASSERT_FALSE(squad.empty());
    h.Call(res::encn_state_save);
    EXPECT_EQ(Decode(Saved(h, "game_state.ini")), state);
    EXPECT_EQ(Decode(Saved(h, "survivors.ini")), squad);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(CampaignSaveTest, AFailingWriteKeepsTheOldFilesWhole) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    Screen(h, {10, 20, 30, 40, 50, 60}, 25, {0, 10, 0, 0, 0, 0, 0}, {res::obj_soldier, res::obj_medic, res::obj_engineer});
    h.Call(res::encn_state_save);
    const DecodedEntries state = Decode(Saved(h, "game_state.ini")), squad = Decode(Saved(h, "survivors.ini"));
    ASSERT_EQ(Sections(squad).size(), 3u);
    const std::filesystem::path folder = Saved(h, "game_state.ini").parent_path();
    // Where the store writes before it replaces a file stands a folder: both writes fail.
    std::filesystem::create_directory(folder / "game_state.ini.tmp");
    std::filesystem::create_directory(folder / "survivors.ini.tmp");
    Screen(h, {1, 1, 1, 1, 1, 1}, 24, {1, 100, 100, 1, 100, 1, 1}, {res::obj_soldier});
    const ConsoleMark mark(h);
    h.Call(res::encn_state_save);
    EXPECT_NE(mark.Since().find("game_state.ini was not written; the file keeps what it held"), std::string::npos);
    EXPECT_NE(mark.Since().find("survivors.ini was not written; the file keeps what it held"), std::string::npos);
    EXPECT_EQ(Decode(folder / "game_state.ini"), state);
    EXPECT_EQ(Decode(folder / "survivors.ini"), squad);
    // Once the way is free the next save replaces both.
    std::filesystem::remove(folder / "game_state.ini.tmp");
    std::filesystem::remove(folder / "survivors.ini.tmp");
    h.Call(res::encn_state_save);
    EXPECT_EQ(Decode(folder / "game_state.ini")["[game]day"], N(24));
    EXPECT_EQ(Sections(Decode(folder / "survivors.ini")), std::set<std::string>{"unit_0"});
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace campaign_save_test
