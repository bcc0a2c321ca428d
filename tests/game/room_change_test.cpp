// Room changes and the run's files: which rooms save on leaving and which do not, the transition
// screen taken or skipped, the run clears (with the save slot's copies), the particle effects
// removed, and the base's map choice.
#include <gtest/gtest.h>

#include <algorithm>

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

namespace room_change_test {

namespace {

using game_test::ClearRunFiles;
using game_test::Entries;
using game_test::Exists;
using game_test::Files;
using game_test::Section;
using game_test::WriteBytes;

const std::set<std::string> kStateFiles = {"game_state.ini", "survivors.ini"};

// Runs steps until the room is the given one.
bool Arrive(GameHarness& h, int room) { return h.RunUntil([&] { return h.Room() == room; }, 5); }

TEST(RoomChangeTest, OnlyCampaignMapsSaveOnLeavingAndOnlyNegativeKindsSkipTheTransitionScreen) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    const struct Case {
      int from, target;
      double kind;
      std::set<std::string> written;  // besides the options
      int arrives;
    } cases[] = {
        // A campaign map saves the three files, its own named after it.
        {res::r_nmap_bar, res::r_encounters, -1, {"game_state.ini", "survivors.ini", "r_nmap_bar.ini"}, res::r_encounters},
        {res::r_map_police_2, res::r_encounters, 2, {"game_state.ini", "survivors.ini", "r_map_police_2.ini"}, res::r_transition},
        // Kind 0 still goes through the transition screen; a fraction below 0 skips it.
        {res::r_nmap_craft, res::r_nmap_bar, 0, {"game_state.ini", "survivors.ini", "r_nmap_craft.ini"}, res::r_transition},
        {res::r_nmap_craft, res::r_nmap_bar, -0.5, {"game_state.ini", "survivors.ini", "r_nmap_craft.ini"}, res::r_nmap_bar},
        // The survival maps and the transition and ending screens save nothing.
        {res::r_map_test, res::r_encounters, -1, {}, res::r_encounters},
        {res::r_map_repair, res::r_encounters, -1, {}, res::r_encounters},
        {res::r_map_survivor, res::r_menu, 3, {}, res::r_transition},
        {res::r_transition, res::r_nmap_bar, -1, {}, res::r_nmap_bar},
        {res::r_ending, res::r_menu, -1, {}, res::r_menu},
        // Nor do the notebook and the menu, whose save does nothing there.
        {res::r_map_notebook, res::r_map_junkyard, 4, {}, res::r_transition},
        {res::r_menu, res::r_encounters, -1, {}, res::r_encounters},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.from << " -> " << c.target << " kind " << c.kind);
      ASSERT_TRUE(h.GotoRoom(c.from));
      ClearRunFiles(h);
      h.Call(res::room_change, {c.target, c.kind});
      EXPECT_EQ(h.Global(var::transition_room)->real, c.target);
      EXPECT_EQ(h.Global(var::transition)->real, c.kind);
      // Everything is written before the room request is acted on.
      std::set<std::string> written = Files(h);
      written.erase("game_options.ini");
      EXPECT_EQ(written, c.written);
      ASSERT_TRUE(Arrive(h, c.arrives));
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(RoomChangeTest, TheEndOfACampaignDeletesWhatWasJustSavedAndANewRunClearsEveryRunFile) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    // Kind 9 from a base map: its own file stays, the campaign files go.
    ASSERT_TRUE(h.GotoRoom(res::r_map_police_2));
    ClearRunFiles(h);
    h.Call(res::room_change, {res::r_menu, 9});
    std::set<std::string> left = Files(h);
    EXPECT_EQ(left, (std::set<std::string>{"game_options.ini", "r_map_police_2.ini"}));
    ASSERT_TRUE(Arrive(h, res::r_transition));

    // Kind 9 from a world-map map: its file is one of the campaign's and goes too.
    ASSERT_TRUE(h.GotoRoom(res::r_nmap_bar));
    ClearRunFiles(h);
    h.Call(res::room_change, {res::r_menu, 9});
    EXPECT_EQ(Files(h), std::set<std::string>{"game_options.ini"});

    // Entering the tutorial saves nothing and deletes every run file with its slot copy; other
    // files stay.
    const std::vector<std::string> run = {
        "game_state.ini",          "survivors.ini",          "r_encounters.ini",          "r_nmap_craft.ini",
        "r_nmap_bar.ini",          "r_nmap_escort.ini",      "r_nmap_helicopter.ini",     "r_nmap_hospital.ini",
        "r_nmap_plant.ini",        "r_nmap_police.ini",      "r_nmap_shelter.ini",        "r_nmap_workshop.ini",
        "r_nmap_vaccine.ini",      "r_nmap_junkyard.ini",    "r_map_base.ini",            "r_map_junkyard.ini",
        "r_map_hospital_hall.ini", "r_map_hospital_doctor.ini", "r_map_hospital_storage.ini", "r_map_hospital_vaccine.ini",
        "r_map_police_1.ini",      "r_map_police_2.ini",     "r_map_police_3.ini",        "r_map_tutorial.ini"};
    const std::vector<std::string> kept = {"r_map_repair.ini", "UD-r_map_repair.ini", "notes.txt"};
    ASSERT_TRUE(h.GotoRoom(res::r_nmap_bar));
    ClearRunFiles(h);
    for (const std::string& f : run) {
      WriteBytes(h, f, "x");
      WriteBytes(h, "UD-" + f, "y");
    }
    for (const std::string& f : kept) WriteBytes(h, f, "z");
    h.Call(res::room_change, {res::r_map_tutorial, 0});
    std::set<std::string> expected(kept.begin(), kept.end());
    expected.insert("game_options.ini");
    EXPECT_EQ(Files(h), expected);
    ASSERT_TRUE(Arrive(h, res::r_transition));
    EXPECT_EQ(h.Global(var::transition_room)->real, res::r_map_tutorial);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(RoomChangeTest, LeavingTheWorldMapSavesThroughItsOwnSaveKeepingTheCampaignFilesOtherKeys) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_encounters));
    ClearRunFiles(h);
    // A campaign file written on a map, then the world map's state: its resources, the day, the
    // objectives and two squad records.
    h.Call(res::ini_open_with_erase, {"game_state.ini"});
    h.Call(res::ini_write_string_secure, {"map", "current_map", "r_nmap_bar"});
    h.Call(res::ini_write_real_secure, {"resources", "bullet", 99});
    h.Call(res::ini_close_secure);
    // The room's own screen keeps the state.
    ASSERT_EQ(h.Instances(res::obj_encounters).size(), 1u);
    CInstance* screen = h.Instances(res::obj_encounters)[0];
    h.OnGameThread([&] {
      for (int i = 0; i < 6; ++i) Slot(screen, var::resources).SetElement(i, 10 + i);
    });
    for (const int kind : {res::obj_soldier, res::obj_medic}) {
      CInstance* record = h.Create(res::obj_enc_survivor_info, 0, 0);
      ASSERT_NE(record, nullptr);
      h.SetVar(record, var::type, kind);
      // The record's body sprites, which the squad file keeps by name.
      for (const int avatar : {var::avatar_face, var::avatar_body, var::avatar_stand, var::avatar_walk, var::avatar_work,
                               var::avatar_melee, var::avatar_fire, var::avatar_reload})
        h.SetVar(record, avatar, res::spr_npc_1);
    }
    h.SetGlobal(var::day, 12);
    for (int i = 0; i < 7; ++i) h.Call(res::task, {i, i * 10});

    h.Call(res::room_change, {res::r_nmap_bar, 8});
    const auto campaign = Entries(h, "game_state.ini");
    EXPECT_EQ(campaign, (std::map<std::string, std::string>{
                            {"[map]current_map", "\"r_nmap_bar\""}, {"[resources]bullet", "10"},  {"[resources]shell", "11"},
                            {"[resources]rocket", "12"},            {"[resources]health", "13"}, {"[resources]wood", "14"},
                            {"[resources]components", "15"},        {"[game]day", "12"},         {"[endings]vaccine", "0"},
                            {"[endings]escape_city", "10"},         {"[endings]find_cure", "20"}, {"[endings]medic", "30"},
                            {"[endings]find_cause", "40"},          {"[endings]engineer", "50"}, {"[endings]hospital_light", "60"}}));
    const auto squad = Entries(h, "survivors.ini");
    EXPECT_EQ(Section(squad, "unit_0")["name"], "\"obj_soldier\"");
    EXPECT_EQ(Section(squad, "unit_1")["name"], "\"obj_medic\"");
    EXPECT_TRUE(Section(squad, "unit_2").empty());
    // The world map's own file is not written by leaving it.
    EXPECT_FALSE(Exists(h, "r_encounters.ini"));
    ASSERT_TRUE(Arrive(h, res::r_transition));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(RoomChangeTest, TheFileCleanersTakeTheSlotCopiesAndTheJunkyardMap) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ClearRunFiles(h);
    // Names are used as given; each file and its copy only when it exists.
    WriteBytes(h, "a.ini", "1");
    WriteBytes(h, "UD-a.ini", "1");
    WriteBytes(h, "UD-b.ini", "1");
    WriteBytes(h, "c.ini", "1");
    WriteBytes(h, "d", "1");
    h.Call(res::delete_files, {"a.ini", "b.ini", "c.ini", "missing.ini", "d.ini"});
    EXPECT_EQ(Files(h), (std::set<std::string>{"game_options.ini", "d"}));

    // The campaign clear: the world map's files, the junkyard map's among them, and the campaign
    // files, with their copies; the base's files stay.
    ClearRunFiles(h);
    const std::vector<std::string> cleared = {"r_encounters.ini",   "r_nmap_craft.ini",    "r_nmap_bar.ini",
                                              "r_nmap_escort.ini",  "r_nmap_helicopter.ini", "r_nmap_hospital.ini",
                                              "r_nmap_plant.ini",   "r_nmap_police.ini",   "r_nmap_shelter.ini",
                                              "r_nmap_workshop.ini", "r_nmap_vaccine.ini", "r_nmap_junkyard.ini",
                                              "game_state.ini",     "survivors.ini"};
    for (const std::string& f : cleared) {
      WriteBytes(h, f, "x");
      WriteBytes(h, "UD-" + f, "x");
    }
    WriteBytes(h, "r_map_base.ini", "x");
    h.Call(res::clear_all_files);
    EXPECT_EQ(Files(h), (std::set<std::string>{"game_options.ini", "r_map_base.ini"}));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(RoomChangeTest, ParticleEffectsGoWithEveryChangeAndTheEndingKeepsTheTransitionRoom) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_ending));
    for (const int script : {res::room_change, res::room_change_ending}) {
      SCOPED_TRACE(script);
      h.SetGlobal(var::transition, 8);  // a card that waits for a click
      ASSERT_TRUE(h.GotoRoom(res::r_transition));
      // The encounter screen's own fog, carried here, goes first.
      h.Call(res::destroy_objects, {res::obj_particles});
      h.Step();
      h.Create(res::obj_part_red_fog, 10, 10);  // persistent
      h.Create(res::obj_particles, 20, 10);
      ASSERT_EQ(h.Instances(res::obj_particles).size(), 2u);
      std::vector<int32_t> made;
      for (CInstance* p : h.Instances(res::obj_particles)) made.push_back(p->id);
      h.SetGlobal(var::transition_room, res::r_nmap_plant);
      if (script == res::room_change) {
        h.Call(res::room_change, {res::r_encounters, -1});
        ASSERT_TRUE(Arrive(h, res::r_encounters));
        EXPECT_EQ(h.Global(var::transition_room)->real, res::r_encounters);
      } else {
        h.Call(res::room_change_ending, {12});
        ASSERT_TRUE(Arrive(h, res::r_ending));
        EXPECT_EQ(h.Global(var::transition)->real, 12);
        EXPECT_EQ(h.Global(var::transition_room)->real, res::r_nmap_plant);
      }
      // Only the fog the encounter screen places is there.
      for (CInstance* p : h.Instances(res::obj_particles))
        EXPECT_EQ(std::find(made.begin(), made.end(), p->id), made.end());
    }
    // The ending saves nothing even from a campaign map.
    ASSERT_TRUE(h.GotoRoom(res::r_nmap_bar));
    ClearRunFiles(h);
    h.Call(res::room_change_ending, {10});
    EXPECT_EQ(Files(h), std::set<std::string>{"game_options.ini"});
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(RoomChangeTest, TheBaseStartsOneOfThreeMapsByTheWholePartOfItsNumber) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    const struct {
      double n;
      int room;  // -1: nothing happens
      double kind;
    } cases[] = {{0, res::r_map_hospital_hall, 2}, {0.9, res::r_map_hospital_hall, 2}, {1.7, res::r_map_junkyard, 4},
                 {2, res::r_map_police_1, 3},      {3, -1, 0},                          {-1, -1, 0}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.n);
      ASSERT_TRUE(h.GotoRoom(res::r_map_notebook));
      h.SetGlobal(var::transition_room, -100);
      h.Call(res::base_start_map, {c.n});
      if (c.room < 0) {
        EXPECT_EQ(h.Global(var::transition_room)->real, -100);
        h.Step(2);
        EXPECT_EQ(h.Room(), res::r_map_notebook);
        continue;
      }
      EXPECT_EQ(h.Global(var::transition_room)->real, c.room);
      EXPECT_EQ(h.Global(var::transition)->real, c.kind);
      EXPECT_TRUE(Arrive(h, res::r_transition));
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace room_change_test
