// The campaign, map and squad files a map leaves behind, read back key by key: the resources,
// the map section, the day and objectives; every loot container, door, window and quest object
// of the room; the wave state and its restore; the zombie records; and the interface stand-in
// the resources come from.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/core/builtin_variable.h"
#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "engine/world/motion_builtins.h"
#include "game_index.h"
#include "game_vars.h"
#include "tests/game/game_harness.h"
#include "tests/game/game_values.h"
#include "tests/game/save_files.h"

namespace state_files_test {

namespace {

using game_test::Count;

using game_test::ClearRunFiles;
using game_test::Entries;
using game_test::Exists;
using game_test::Section;
using Keys = std::map<std::string, std::string>;


// Sets an instance's built-in variable by name on the game's thread.
void SetNamed(GameHarness& h, CInstance* instance, const char* name, double value) {
  // The lookup covers built-in variables such as image_index and image_angle. The game's own
  // variables are named by slot and go through h.SetVar instead. The value is a plain real,
  // written whole and not as one array element.
  h.OnGameThread([&] {
    Value v = Value::MakeReal(value);
    Variable_SetValue(instance, Variable_FindBuiltin(name), kArrayWholeValue, &v);
  });
}

// Removes the room's interface controller, for what a map does without one.
void RemoveInterface(GameHarness& h) {
  // instance_destroy runs with the controller itself as the calling instance, which is why c is
  // passed last. The step after the loop lets the room move on, so the caller works in a room
  // without a controller.
  for (CInstance* c : h.Instances(res::obj_interface_controller)) game_test::Builtin(h, "instance_destroy", {}, c);
  h.Step();
}

// The variables are set after the creation, so they override whatever the object's own creation
// gave them. A slot left out of the list keeps the object's own value.
CInstance* Make(GameHarness& h, int object, double x, double y, std::vector<std::pair<int, GameValue>> variables = {}) {
  CInstance* made = h.Create(object, x, y);
  // ASSERT_NE returns without a value and can't be used in a function that returns a pointer, so a
  // failed creation is recorded with EXPECT_NE and the object's index.
  EXPECT_NE(made, nullptr) << object;
  for (const auto& [slot, value] : variables) h.SetVar(made, slot, value);
  return made;
}

// A laid-out room emptied of what its list places and the saves record (its squad, strangers, map
// objects, exits, waves and zombies), so that a test's own instances are the whole of the save.
void EmptyTheRoom(GameHarness& h) {
  // The flag has to be set while the survivors still exist, so this pass comes before the loop
  // that destroys them.
  for (CInstance* placed : h.Instances(res::abs_survivor)) h.SetVar(placed, var::pure_destroy, 1);
  // The parent objects stand for their children: abs_interactive covers the room's doors, windows,
  // containers and quest objects, and abs_survivor the whole squad. An object that gains a record
  // in the save but has none of these as parent must be added here, or the room's own instances
  // would shift the numbers the tests expect.
  for (const int object : {res::abs_survivor, res::obj_soldier_encounter, res::abs_interactive, res::obj_room_door,
                           res::obj_spawn_controller, res::abs_zombie})
    for (CInstance* placed : h.Instances(object)) game_test::Builtin(h, "instance_destroy", {}, placed);
}

// The room is filled with known values, leave_room is called once, and the campaign and map files
// are compared as whole maps. A key that is added, dropped or renamed in either therefore fails
// the test, not just a wrong value.
TEST(StateFilesTest, LeavingAMapWritesTheCampaignTheRoomAndTheSquadKeyByKey) {
  GameHarness game;
  // An ASSERT that fails inside this lambda leaves only the lambda. The check of the code that Run
  // returns still executes and prints the console.
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_nmap_bar));
    EmptyTheRoom(h);
    // The files are cleared after the room has been entered and emptied, so what is read back
    // below was written by leave_room and not by an earlier save.
    ClearRunFiles(h);
    // The interface with its resources and the squad, the medic selected.
    CInstance* controller = h.Instances(res::obj_interface_controller).at(0);
    // The amounts all differ, so two resources written under each other's key would show. The 9.5
    // covers the form of a fraction: it is stored as 9.50, while whole amounts such as 15 have no
    // decimals.
    const double amounts[] = {15, 3, 1, 7, 22, 9.5};
    for (int i = 0; i < 6; ++i) h.Call(res::interface_set_resource, {i, amounts[i]});
    Make(h, res::obj_soldier, 374, 374);
    // The order of creation decides the place in the squad: soldier 0, medic 1, engineer 2.
    // Selecting the medic's id must therefore be saved as selected_survivor 1, and the same order
    // gives unit_0 to unit_2 in the squad file.
    CInstance* medic = Make(h, res::obj_medic, 418, 374);
    Make(h, res::obj_engineer, 462, 374);
    h.SetVar(controller, var::soldier_selected, double(medic->id));
    h.SetGlobal(var::day, 17);
    h.SetGlobal(var::targets_police_doors_unlocked, 1);
    h.SetGlobal(var::targets_hospital_doors_unlocked, 0);
    // The position in this array is the task's index, and the campaign file lists them under
    // [endings] in the same order: index 0 is vaccine with 1, index 1 escape_city with 40, index 4
    // find_cause with 100.
    const double progress[] = {1, 40, 25, 0, 100, 1, 0};
    for (int i = 0; i < 7; ++i) h.Call(res::task, {i, progress[i]});

    // Containers, doors and a window, quest objects, the wave controller and three zombies.
    Make(h, res::obj_ammo_crate, 100, 100, {{var::interactions_remaining, 3}});
    // A container with nothing left is still recorded, with the value 0, so it keeps its number
    // and the ambulance after it stays obj_2.
    Make(h, res::obj_wood_crate, 150, 100, {{var::interactions_remaining, 0}});
    Make(h, res::obj_car_ambulance_back, 200, 100, {{var::interactions_remaining, 2}});
    // Doors and windows share one run of numbers in the order they are made: this door is door_0,
    // the window door_1 and the second door door_2. Making them in another order changes the
    // expected sections.
    CInstance* door = Make(h, res::obj_door, 286, 374, {{var::type, 2}, {var::ignore, 0}});
    CInstance* window = Make(h, res::obj_window, 286, 484,
                             {{var::is_barricaded, 1}, {var::hp, 40}, {var::hit_points, 100}, {var::not_breaked, 1},
                              {var::sprite_hover, res::spr_glass_hover}});
    // image_index is a built-in variable, so it can't be given in Make's slot list. The window
    // gets 2 and the first door 1, while the second door is left alone and is expected with 0.
    SetNamed(h, window, "image_index", 2);
    Make(h, res::obj_door, 286, 550, {{var::type, 1}, {var::ignore, 1}});
    SetNamed(h, door, "image_index", 1);
    Make(h, res::obj_int_doctor, 600, 300, {{var::quest_progress, 30}});
    Make(h, res::obj_car_workshop_repair, 700, 300, {{var::quest_progress, 80}});
    CInstance* spawner = Make(h, res::obj_spawn_controller, 0, 0, {{var::wave, 4}});
    // No step may run between here and leave_room. A step counts the alarm down, and the file is
    // expected to hold exactly 250.
    h.OnGameThread([&] { spawner->SetAlarm(0, 250); });
    // The map file gives these three only as zombies_number 3. The whole comparison below has no
    // zombie_ section, so one appearing there would fail.
    for (int i = 0; i < 3; ++i) Make(h, res::abs_zombie, 900 + 40 * i, 600);

    // The console's length before the call serves as a mark, so lines logged while the room was
    // set up can't be taken for the save's own.
    const size_t before = h.Console().size();
    h.Call(res::leave_room);
    const std::string said = h.Console().substr(before);
    const size_t savedGame = said.find("save game state\n"), savedRoom = said.find("save room state\n"),
                 savedSquad = said.find("save survivors state\n");
    // Asserting the last position is enough. A missing line gives npos, the largest size_t, so if
    // either of the other two lines were absent, its EXPECT_LT below would fail as well.
    ASSERT_NE(savedSquad, std::string::npos) << said;
    EXPECT_LT(savedGame, savedRoom);
    EXPECT_LT(savedRoom, savedSquad);

    // Each key is the section in brackets followed by the entry's name. Strings keep their quotes
    // in the value and numbers have none, so a number saved as text would not match.
    const Keys campaign = Entries(h, "game_state.ini");
    EXPECT_EQ(campaign, (Keys{{"[resources]bullet", "15"},
                              {"[resources]shell", "3"},
                              {"[resources]rocket", "1"},
                              {"[resources]health", "7"},
                              {"[resources]wood", "22"},
                              {"[resources]components", "9.50"},
                              {"[map]current_map", "\"r_nmap_bar\""},
                              {"[map]selected_survivor", "1"},
                              {"[map]doors_police_unlocked", "1"},
                              {"[map]doors_hospital_unlocked", "0"},
                              {"[game]day", "17"},
                              {"[endings]vaccine", "1"},
                              {"[endings]escape_city", "40"},
                              {"[endings]find_cure", "25"},
                              {"[endings]medic", "0"},
                              {"[endings]find_cause", "100"},
                              {"[endings]engineer", "1"},
                              {"[endings]hospital_light", "0"}}));

    // Sections differ by kind: a door has type and ignore, a window has barricaded, hp,
    // hit_points, not_breaked and hover in their place, and a quest object has progress and image.
    const Keys map = Entries(h, "r_nmap_bar.ini");
    EXPECT_EQ(map, (Keys{{"[map]room", "\"r_nmap_bar\""},
                         {"[scavangable]obj_0_value", "3"},
                         {"[scavangable]obj_0_name", "\"obj_ammo_crate\""},
                         {"[scavangable]obj_1_value", "0"},
                         {"[scavangable]obj_1_name", "\"obj_wood_crate\""},
                         {"[scavangable]obj_2_value", "2"},
                         {"[scavangable]obj_2_name", "\"obj_car_ambulance_back\""},
                         {"[door_0]name", "\"obj_door\""},
                         {"[door_0]sprite", "\"spr_door\""},
                         {"[door_0]image", "1"},
                         {"[door_0]type", "2"},
                         {"[door_0]ignore", "0"},
                         {"[door_1]name", "\"obj_window\""},
                         {"[door_1]sprite", "\"spr_glass\""},
                         {"[door_1]image", "2"},
                         {"[door_1]barricaded", "1"},
                         {"[door_1]hp", "40"},
                         {"[door_1]hit_points", "100"},
                         {"[door_1]not_breaked", "1"},
                         {"[door_1]hover", "\"spr_glass_hover\""},
                         {"[door_2]name", "\"obj_door\""},
                         {"[door_2]sprite", "\"spr_door\""},
                         {"[door_2]image", "0"},
                         {"[door_2]type", "1"},
                         {"[door_2]ignore", "1"},
                         {"[interactive_0]name", "\"obj_int_doctor\""},
                         {"[interactive_0]progress", "30"},
                         {"[interactive_0]image", "0"},
                         {"[interactive_1]name", "\"obj_car_workshop_repair\""},
                         {"[interactive_1]progress", "80"},
                         {"[interactive_1]image", "0"},
                         {"[spawn]wave", "4"},
                         {"[spawn]disabled", "0"},
                         {"[spawn]zombies_number", "3"},
                         {"[spawn]alarm_0", "250"}}));

    const Keys squad = Entries(h, "survivors.ini");
    // Only the names are compared here, to fix the order of the squad. The empty unit_3 then shows
    // that no fourth survivor was written.
    EXPECT_EQ(Section(squad, "unit_0")["name"], "\"obj_soldier\"");
    EXPECT_EQ(Section(squad, "unit_1")["name"], "\"obj_medic\"");
    EXPECT_EQ(Section(squad, "unit_2")["name"], "\"obj_engineer\"");
    EXPECT_TRUE(Section(squad, "unit_3").empty());

    // Then the world map, entered at once.
    EXPECT_TRUE(h.RunUntil([&] { return h.Room() == res::r_encounters; }, 5));
    // Entering the map at once means the transition is already over: its target is still the world
    // map's room, but transition itself reads -1.
    EXPECT_EQ(h.Global(var::transition_room)->real, res::r_encounters);
    EXPECT_EQ(h.Global(var::transition)->real, -1);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(StateFilesTest, TheSelectedSurvivorIsSavedByItsPlaceAmongTheSurvivorsOrAsMinusOne) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_nmap_escort));
    EmptyTheRoom(h);
    std::vector<CInstance*> squad;
    // The medic stands between two soldiers so that the saved index must count all survivors
    // together. Counted among soldiers alone, the last one would be 1, and the test expects 2.
    for (int i = 0; i < 3; ++i) squad.push_back(Make(h, i == 1 ? res::obj_medic : res::obj_soldier, 300 + 44 * i, 300));
    CInstance* door = Make(h, res::obj_door, 100, 100);
    // Only the map section is saved, into a scratch file. Opening with erase keeps one case's
    // answer out of the next, and the file is closed before Entries reads it.
    const auto saved = [&] {
      h.Call(res::ini_open_with_erase, {"t.ini"});
      h.Call(res::state_map_save);
      h.Call(res::ini_close_secure);
      return Entries(h, "t.ini")["[map]selected_survivor"];
    };
    // No interface: -1, and the interface's failure line.
    RemoveInterface(h);
    const size_t before = h.Console().size();
    EXPECT_EQ(saved(), "-1");
    // The script still has to write -1 when there is no controller to ask, and it may ask only
    // once: a second query would log the line twice.
    EXPECT_EQ(Count(h.Console().substr(before),
                    "[FAILED] Interface > Cannot get soldier index, an interface controller cannot be found.\n"),
              1u);
    CInstance* controller = Make(h, res::obj_interface_controller, 0, 0);
    // The first case selects nobody (-4). The second selects a door, an instance that exists but
    // is no survivor, and must give -1 as well. The last two check both ends of the squad, 2 and
    // 0.
    const struct {
      double selected;
      const char* index;
    } cases[] = {{-4, "-1"}, {double(door->id), "-1"}, {double(squad[2]->id), "2"}, {double(squad[0]->id), "0"}};
    for (const auto& c : cases) {
      h.SetVar(controller, var::soldier_selected, c.selected);
      EXPECT_EQ(saved(), c.index) << c.selected;
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(StateFilesTest, NotebookMenuAndWorldMapWriteNoStateFiles) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    for (const int room : {res::r_map_notebook, res::r_menu, res::r_encounters}) {
      SCOPED_TRACE(room);
      ASSERT_TRUE(h.GotoRoom(room));
      ClearRunFiles(h);
      const size_t before = h.Console().size();
      h.Call(res::game_state_save);
      // The whole set of files is compared, so game_options.ini has to survive ClearRunFiles, and
      // any state file written by the call fails the room.
      EXPECT_EQ(game_test::Files(h), std::set<std::string>{"game_options.ini"});
      EXPECT_EQ(h.Console().find("save game state", before), std::string::npos);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(StateFilesTest, TheWaveStateComesBackSteppedBackOneWaveWhenZombiesWereLeft) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_nmap_police));
    // A case pairs the saved numbers with what a controller must hold after the load. Wave 4 with
    // 3 zombies left comes back as 3 with alarm 1; wave 4 with none left stays 4 with alarm 250.
    // In the last row section is false, so its saved numbers are never written.
    const struct Case {
      bool section;
      double wave, disabled, alarm, zombies;
      double loadedWave, loadedAlarm;
    } cases[] = {
        {true, 4, 0, 250, 3, 3, 1},   // the interrupted wave is planned again at the next step
        {true, 4, 1, 250, 0, 4, 250}, // no zombie left: as saved
        {true, 0, 0, 90, 2, 0, 1},    // not below 0
        {false, 0, 0, 0, 0, -1, -1},  // no section: a fresh controller's values
    };
    // Each round's controllers start with wave 9 and disabled 1. No case expects wave 9, so a load
    // that skipped one of them would show, also when the file has no section.
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.wave << " " << c.zombies);
      // Two controllers both take it.
      std::vector<CInstance*> controllers = {Make(h, res::obj_spawn_controller, 0, 0, {{var::wave, 9}, {var::disabled, 1}}),
                                             Make(h, res::obj_spawn_controller, 0, 0, {{var::wave, 9}, {var::disabled, 1}})};
      h.Call(res::ini_open_with_erase, {"t.ini"});
      if (c.section) {
        h.Call(res::ini_write_real_secure, {"spawn", "wave", c.wave});
        h.Call(res::ini_write_real_secure, {"spawn", "disabled", c.disabled});
        h.Call(res::ini_write_real_secure, {"spawn", "zombies_number", c.zombies});
        h.Call(res::ini_write_real_secure, {"spawn", "alarm_0", c.alarm});
      }
      // The load reads from the ini that is open at that moment, so it has to stand between the
      // writes and ini_close_secure.
      h.Call(res::state_spawn_controller_load);
      h.Call(res::ini_close_secure);
      for (CInstance* s : controllers) {
        EXPECT_EQ(h.Var(s, var::wave)->real, c.loadedWave);
        EXPECT_EQ(h.Var(s, var::disabled)->real, c.section ? c.disabled : 0);
        // No step has run since the load, so the alarm still has the exact value it was given.
        // After one step an alarm of 1 would already have run out.
        h.OnGameThread([&] { EXPECT_EQ(s->GetAlarm(0), c.loadedAlarm); });
      }
      // Both controllers are destroyed before the next case, and the step follows, so that each
      // round works on its own pair alone.
      h.OnGameThread([&] {
        for (CInstance* s : controllers) Instance_Destroy(s);
      });
      h.Step();
    }
    // A controller's alarm moves the wave on (the stand-in's part of the plan).
    CInstance* spawner = Make(h, res::obj_spawn_controller, 0, 0);
    // A new controller begins at wave -1, the same value the case without a section expects. The
    // alarm then takes it to 0, the first wave.
    EXPECT_EQ(h.Var(spawner, var::wave)->real, -1);
    h.OnGameThread([&] { spawner->SetAlarm(0, 1); });
    h.Step(2);
    EXPECT_EQ(h.Var(spawner, var::wave)->real, 0);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(StateFilesTest, RecordsKeepTheirPlacesAndKindsWhateverTheObjects) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_nmap_hospital));
    // The wing's own doors, containers and objective objects go: the ones made here decide.
    for (CInstance* i : h.Instances(res::abs_interactive)) game_test::Builtin(h, "instance_destroy", {}, i);
    h.Step();
    // Each call records all that stands in the room at that time, so objects made earlier in the
    // test are part of every later result. The scratch file is started afresh each time.
    const auto roomFile = [&] {
      ClearRunFiles(h);
      h.Call(res::ini_open_with_erase, {"t.ini"});
      h.Call(res::state_room_save);
      h.Call(res::ini_close_secure);
      return Entries(h, "t.ini");
    };
    // Nothing to record: only the room's name.
    EXPECT_EQ(roomFile(), (Keys{{"[map]room", "\"r_nmap_hospital\""}}));

    // A window whose hover sprite is none; interactive objects that are not quest objects; a
    // container whose count is not a number is written without it.
    Make(h, res::obj_window, 100, 100, {{var::sprite_hover, -1}, {var::is_barricaded, 0}, {var::hp, 0}, {var::hit_points, 0}, {var::not_breaked, 0}});
    Make(h, res::abs_interactive, 200, 100);
    // The count is text on purpose. The container keeps its number and its name, and only the
    // obj_0_value entry is absent.
    Make(h, res::obj_medical_crate, 300, 100, {{var::interactions_remaining, "many"}});
    const Keys records = roomFile();
    // The window's hover sprite is -1, which names no sprite, yet the entry is still written, with
    // the text <undefined>. The window also has no type entry, since that belongs to doors.
    EXPECT_EQ(Section(records, "door_0")["hover"], "\"<undefined>\"");
    EXPECT_EQ(Section(records, "door_0").count("type"), 0u);
    // The plain abs_interactive made above is in the room but gets no record and uses up no
    // number.
    EXPECT_EQ(Section(records, "interactive_0").size(), 0u);
    EXPECT_EQ(Section(records, "scavangable"), (Keys{{"obj_0_name", "\"obj_medical_crate\""}}));

    // The quest records take the free numbers in the order handed over; with all 100 taken a
    // further one is not written.
    Make(h, res::obj_int_engineer, 400, 100, {{var::quest_progress, 5}});
    Make(h, res::obj_int_chemical_plant, 500, 100, {{var::quest_progress, 6}});
    // The engineer object was made first and takes interactive_0, so the plant object gets
    // interactive_1.
    EXPECT_EQ(Section(roomFile(), "interactive_1")["name"], "\"obj_int_chemical_plant\"");
    ClearRunFiles(h);
    h.Call(res::ini_open_with_erase, {"t.ini"});
    // Sections 0 to 99 are taken in advance with one entry each. The two quest objects are then
    // handed to the save script through foreach, without the rest of the room's save, so the file
    // should still hold exactly 100 entries. A quest record written over a taken section would add
    // progress and image entries and raise that count.
    for (int j = 0; j < 100; ++j) h.Call(res::ini_write_string_secure, {("interactive_" + std::to_string(j)).c_str(), "name", "x"});
    h.Call(res::foreach, {res::abs_interactive, res::ls_save_interactive});
    h.Call(res::ini_close_secure);
    const Keys full = Entries(h, "t.ini");
    EXPECT_EQ(full.size(), 100u);
    EXPECT_EQ(Section(full, "interactive_100").size(), 0u);

    // state_write stores the text form.
    const struct {
      // The expected text doubles as the entry's key, which gives each row a key of its own.
      // Numbers come back in quotes here: 2.5 is stored as the string 2.50, unlike the unquoted
      // reals of the resources.
      GameValue value;
      const char* stored;
    } writes[] = {{5, "\"5\""}, {2.5, "\"2.50\""}, {"abc", "\"abc\""}};
    ClearRunFiles(h);
    h.Call(res::ini_open_with_erase, {"t.ini"});
    for (const auto& w : writes) h.Call(res::state_write, {"s", w.stored, w.value});
    h.Call(res::ini_close_secure);
    const Keys written = Entries(h, "t.ini");
    for (const auto& w : writes) EXPECT_EQ(written.at(std::string("[s]") + w.stored), w.stored);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(StateFilesTest, ZombieRecordsTakeTheCellCentreAndLeaveGapsForTheDead) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_nmap_plant));
    // Every zombie gets the same armor, sprites and effects; only place, hp and special sprite
    // vary. The angle is a built-in variable, set separately, and is saved under the name
    // direction.
    const auto zombie = [&](double x, double y, double hp, int special) {
      CInstance* z = Make(h, res::abs_zombie, x, y,
                          {{var::hp, hp},
                           {var::armor, 2},
                           {var::spr_stand, res::spr_zomb_stand1},
                           {var::spr_walk, res::spr_zomb_walk1},
                           {var::spr_att, res::spr_zomb_attack1},
                           {var::spr_special, special},
                           {var::is_slowdown, 0.25},
                           {var::is_bleeding, 1}});
      SetNamed(h, z, "image_angle", 90);
      return z;
    };
    // Places are saved as the centre of a 44-unit cell. For x, 100.7 / 44 gives cell 2, and 2 * 44
    // + 22 = 110; for y, 50 / 44 gives cell 1, and 44 + 22 = 66.
    zombie(100.7, 50, 10, -1);
    // With 0 hp this zombie is dead and gets no record, but it still uses up number 1, so the next
    // one is saved as zombie_2.
    zombie(500, 500, 0, -1);
    // An x of -30 lies left of the room and still counts as cell 0, giving 22; rounding down would
    // give cell -1 and -22. The y of 43.9 is just inside cell 0 and also gives 22.
    zombie(-30, 43.9, 3, res::spr_zombie_armor_burst);
    ClearRunFiles(h);
    h.Call(res::ini_open_with_erase, {"t.ini"});
    h.Call(res::state_zombies_save);
    h.Call(res::ini_close_secure);
    const Keys records = Entries(h, "t.ini");
    EXPECT_EQ(Section(records, "zombie_0"), (Keys{{"hp", "10"},
                                                  {"armor", "2"},
                                                  {"x", "110"},
                                                  {"y", "66"},
                                                  {"direction", "90"},
                                                  {"type", "\"abs_zombie\""},
                                                  {"sprite_stand", "\"spr_zomb_stand1\""},
                                                  {"sprite_walk", "\"spr_zomb_walk1\""},
                                                  {"sprite_attack", "\"spr_zomb_attack1\""},
                                                  {"sprite_special", "\"\""},
                                                  {"slowdown", "0.25"},
                                                  {"bleeding", "1"}}));
    EXPECT_TRUE(Section(records, "zombie_1").empty());
    EXPECT_EQ(Section(records, "zombie_2")["x"], "22");
    EXPECT_EQ(Section(records, "zombie_2")["y"], "22");
    EXPECT_EQ(Section(records, "zombie_2")["sprite_special"], "\"spr_zombie_armor_burst\"");
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(StateFilesTest, ResourcesLoadIntoTheInterfaceWithTheirDefaultsAndLightWhatGrew) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_nmap_workshop));
    RemoveInterface(h);
    // Without an interface every script says so; a script that gives nothing gives 0, which
    // is what the file then holds.
    const size_t before = h.Console().size();
    h.Call(res::ini_open_with_erase, {"t.ini"});
    h.Call(res::state_resources_save);
    h.Call(res::ini_close_secure);
    // The save doesn't stop at the missing controller: all six entries are written, each with 0.
    EXPECT_EQ(Section(Entries(h, "t.ini"), "resources"),
              (Keys{{"bullet", "0"}, {"shell", "0"}, {"rocket", "0"}, {"health", "0"}, {"wood", "0"}, {"components", "0"}}));
    h.Call(res::interface_set_resource, {0, 1});
    const std::string said = h.Console().substr(before);
    // One failure line is due for each of the six resources the save asks for, and one more for
    // the single set call after it.
    EXPECT_EQ(Count(said, "[FAILED] Interface > Cannot get resource, an interface controller cannot be found.\n"), 6u);
    EXPECT_EQ(Count(said, "[FAILED] Interface > Cannot set resource, an interface controller cannot be found.\n"), 1u);

    CInstance* controller = Make(h, res::obj_interface_controller, 0, 0);
    // The slot is a parameter so that the same reader serves both arrays, the amounts and the
    // highlights.
    const auto resources = [&](int slot) {
      std::vector<double> out;
      const GameValue array = h.Var(controller, slot);
      for (int i = 0; i < 6; ++i) out.push_back(Element(array, i)->real);
      return out;
    };
    EXPECT_EQ(resources(var::resource), (std::vector<double>{20, 0, 0, 0, 0, 0}));
    // A file with the shells and wood: the rest take their defaults; what grew is lit.
    h.Call(res::ini_open_with_erase, {"t.ini"});
    h.Call(res::ini_write_real_secure, {"resources", "shell", 2});
    h.Call(res::ini_write_real_secure, {"resources", "wood", 12});
    h.Call(res::state_resources_load);
    h.Call(res::ini_close_secure);
    // Bullets are absent from the file and take their default of 6. That is less than the 20 held
    // before, so they are not lit. Shells go from 0 to 2 and wood from 0 to 12, so those two are
    // lit; the others stay at 0 and dark.
    EXPECT_EQ(resources(var::resource), (std::vector<double>{6, 2, 0, 0, 12, 0}));
    EXPECT_EQ(resources(var::resource_alpha), (std::vector<double>{0, 1, 0, 0, 1, 0}));
    // Reads and sets by the whole part of the index.
    EXPECT_EQ(h.Call(res::interface_get_resource, {4.9})->real, 12);
    // -0.5 is cut toward zero and so names resource 0, the bullets. Rounding down would give -1,
    // which is no resource, and the read below would not find 3.
    h.Call(res::interface_set_resource, {-0.5, 3});
    EXPECT_EQ(h.Call(res::interface_get_resource, {0})->real, 3);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace state_files_test
