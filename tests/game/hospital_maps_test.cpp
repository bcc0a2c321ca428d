// The hospital's maps after their start: each room's creation code rows and its counts by object;
// the hall's start groups by the map entry and its computer that saves (and stays); the encounter
// wing's dark ward lit by its door, once, and lit from the start on a later visit; the vaccine
// ward's table worked to its end.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/world/instance.h"
#include "engine/world/room.h"
#include "tests/game/map_objects_test_support.h"
#include "tests/game/save_files.h"

namespace hospital_maps_test {

namespace {

using namespace map_objects_test;

// The index SetResource and Resource take for this stock; the vaccine test puts in 5 under it and
// expects 0 once the table is worked.
constexpr int kAntibiotics = 3;

// The lookup runs on the game thread and hands its result out through the captured reference, so
// the pointer is read after OnGameThread has returned. The ids are those of the rooms' placed
// instances, such as 100552. ExpectSettings and ExpectPlaced assert that the result is not null
// before they use it.
CInstance* ById(GameHarness& h, int id) {
  CInstance* found = nullptr;
  h.OnGameThread([&] { found = Instance_Lookup(id); });
  return found;
}

// Instances also returns the instances of descendant objects: asked for abs_survivor, it yields
// soldiers and medics. Comparing object_index leaves the descendants out, so a row for a parent
// object counts its own instances alone.
size_t CountExact(GameHarness& h, int object) {
  size_t n = 0;
  // The comparison adds 1 or 0, so a descendant goes through the loop without being counted.
  for (CInstance* i : h.Instances(object)) n += i->object_index == object;
  return n;
}

// One value a room's start leaves on a placed instance: a built-in by name or a game variable.
struct Setting {
  int id;
  // Chooses the way the value is read: a name goes through Get, null through the game variable in
  // slot. Rows with a name write 0 as their slot, which is then not read.
  const char* builtin;  // nullptr: the game variable below
  int slot;
  // Held as a double whatever the setting is, so sprite indices, flags, colours and scales share
  // one list.
  double expected;
};

// Checks the rows in order. A missing instance ends this function through ASSERT_NE, so the rows
// after it go unchecked, but the calling test carries on; a wrong value is reported with its id
// and the loop continues.
void ExpectSettings(GameHarness& h, const std::vector<Setting>& settings) {
  for (const Setting& s : settings) {
    CInstance* i = ById(h, s.id);
    ASSERT_NE(i, nullptr) << s.id;
    const double value = s.builtin ? Get(h, i, s.builtin) : Real(h.Var(i, s.slot));
    // The tolerance is needed for fractions kept as floats: 1.2 as a float is about 1.20000005,
    // which an exact comparison with the double 1.2 would reject. It is far below 1, so
    // neighbouring sprite indices or flags still count as different.
    EXPECT_NEAR(value, s.expected, 1e-5) << s.id << " " << (s.builtin ? s.builtin : "variable");
  }
}

// A placed instance's object and position.
struct Placed {
  int id, object;
  double x, y;
};
// Unlike the settings, positions are compared exactly, which whole pixel coordinates allow. The
// object must match exactly too, so an instance of a descendant fails here.
void ExpectPlaced(GameHarness& h, const std::vector<Placed>& placed) {
  for (const Placed& p : placed) {
    CInstance* i = ById(h, p.id);
    ASSERT_NE(i, nullptr) << p.id;
    EXPECT_EQ(i->object_index, p.object) << p.id;
    EXPECT_EQ(i->x, p.x) << p.id;
    EXPECT_EQ(i->y, p.y) << p.id;
  }
}

// Appends rows to the list and checks nothing itself, so it has to come before ExpectSettings.
// Maximum and remaining get the same amount, meaning the stock is expected untouched: (101284,
// 300, 1) gives 300, 300 and 1 per action.
void ExpectStock(std::vector<Setting>& into, int id, double amount, double perAction) {
  into.push_back({id, nullptr, var::interactions_maximum, amount});
  into.push_back({id, nullptr, var::interactions_remaining, amount});
  into.push_back({id, nullptr, var::mined_at_one_time, perAction});
}

// A count of 0 is a real expectation, used to say that a room has no such object. Mismatches do
// not stop the loop, so one run reports each wrong count.
void ExpectCounts(GameHarness& h, const std::vector<std::pair<int, size_t>>& counts) {
  for (const auto& [object, count] : counts) EXPECT_EQ(CountExact(h, object), count) << "object " << object;
}

// The room's placed instances and its tiles, as its data holds them.
std::pair<size_t, size_t> PlacedAndTiles(GameHarness& h, int room) {
  // Stays at zero for a room without data or without one of the lists; the comparison with the
  // expected pair then fails in place of a null being followed.
  std::pair<size_t, size_t> n{0, 0};
  h.OnGameThread([&] {
    const CRoom* r = Room_Data(room);
    if (r && r->instanceDefinitions) n.first = r->instanceDefinitions->size();
    if (r && r->tileDefinitions) n.second = r->tileDefinitions->size();
  });
  return n;
}

// Reads whichever room is current at the call, so the map has to be entered first.
bool ColourDrawn(GameHarness& h) {
  bool drawn = false;
  h.OnGameThread([&] { drawn = Room_GetCurrent()->showColour; });
  return drawn;
}

// A window's glass style and its drawing offset.
void ExpectWindow(std::vector<Setting>& into, int id, double sprite, double hover, double dx, double dy) {
  // Named settings leave the slot at 0, since it is not read for them.
  into.push_back({id, "sprite_index", 0, sprite});
  into.push_back({id, nullptr, var::sprite_hover, hover});
  // An offset of 0 adds no row, so passing 0 leaves that axis unchecked rather than expecting 0.
  // With (0, 11) the list grows by three rows: the sprite, its hover sprite and delta_y.
  if (dx != 0) into.push_back({id, nullptr, var::delta_x, dx});
  if (dy != 0) into.push_back({id, nullptr, var::delta_y, dy});
}

// The map controllers in a row 44 pixels apart from x 0 at the given height.
void ExpectControllers(GameHarness& h, double y) {
  // The order matters: an entry's index gives its x. The lighting controller at index 5 is
  // expected at 220, the music at index 6 at 264.
  const int controllers[] = {res::obj_movement_controller, res::obj_spawn_controller, res::obj_interface_controller,
                             res::obj_effects_controller, res::obj_session_survival, res::obj_lighting_controller,
                             res::obj_bg_music};
  // The bound has to equal the length of the list above.
  for (int i = 0; i < 7; ++i) {
    const std::vector<CInstance*> found = h.Instances(controllers[i]);
    ASSERT_EQ(found.size(), 1u) << controllers[i];
    // The skip comes after the count, so the interface controller must still exist exactly once;
    // just its position is left out.
    if (controllers[i] == res::obj_interface_controller) continue;  // it follows the view
    EXPECT_EQ(found[0]->x, 44 * i) << controllers[i];
    EXPECT_EQ(found[0]->y, y) << controllers[i];
  }
}

TEST(HospitalMapsTest, TheHallAfterItsStart) {
  GameHarness game;
  // An ASSERT that fails inside the lambda leaves the lambda, not the test body, so the exit code
  // below is still checked.
  const int code = game.Run([](GameHarness& h) {
    // Asserted rather than expected, because the ids and counts below belong to this room and mean
    // nothing in another.
    ASSERT_TRUE(EnterWithoutSquad(h, res::r_map_hospital_hall));
    EXPECT_TRUE(ColourDrawn(h));
    EXPECT_EQ(PlacedAndTiles(h, res::r_map_hospital_hall), (std::pair<size_t, size_t>{98, 165}));
    ExpectControllers(h, -44);
    // The list is collected first, by the initialiser and the loops below, and compared in one go
    // by ExpectSettings.
    std::vector<Setting> settings = {
        {100552, "image_index", 0, 1}, {100554, "image_index", 0, 1}, {100555, "image_index", 0, 2},
        {100594, nullptr, var::angle_step, -10},
        {100600, nullptr, var::visual_dy, -11}, {100601, nullptr, var::visual_dy, 12}, {100602, nullptr, var::visual_dy, 12},
        {100604, nullptr, var::visual_dx, -12}, {100605, nullptr, var::visual_dx, -12},
        {100620, "sprite_index", 0, res::spr_light}, {100620, nullptr, var::colour, 16777215}, {100620, "image_alpha", 0, 1},
        {100620, "image_xscale", 0, 1.2}, {100620, "image_yscale", 0, 1.2},
        {100621, "sprite_index", 0, res::spr_light}, {100621, nullptr, var::colour, 16777215},
        {100621, "image_xscale", 0, 1.2}, {100621, "image_yscale", 0, 1.2},
        {100646, "sprite_index", 0, res::spr_light}, {100646, "image_xscale", 0, 0.3}, {100646, "image_yscale", 0, 0.4},
        {100646, nullptr, var::colour, 16776960},
    };
    ExpectWindow(settings, 100556, res::spr_hospital_barricade, res::spr_hospital_barricade_hover, 0, 0);
    // Three runs of six ids carry type_index 0, 1 and 2. Together they make the 18 soldier spawns
    // counted below, one group of six places for each map entry, as the next test shows by placing
    // the squad.
    for (int id = 100560; id <= 100565; ++id) settings.push_back({id, nullptr, var::type_index, 0});
    for (int id = 100606; id <= 100611; ++id) settings.push_back({id, nullptr, var::type_index, 1});
    for (int id = 100612; id <= 100617; ++id) settings.push_back({id, nullptr, var::type_index, 2});
    for (int id = 100632; id <= 100638; ++id) {
      settings.push_back({id, "image_alpha", 0, 0.5});
      settings.push_back({id, "image_xscale", 0, 1.2});
    }
    for (int id : {100639, 100640, 100641, 100642, 100643})
      settings.push_back({id, "sprite_index", 0, res::spr_light_linear_small});
    // Three of the five small lights are also checked for full opacity; the alpha of 100642 and
    // 100643 is not checked.
    for (int id : {100639, 100640, 100641}) settings.push_back({id, "image_alpha", 0, 1});
    ExpectSettings(h, settings);
    ExpectPlaced(h, {{100556, res::obj_window, 167, 416}, {100600, res::obj_room_door, 506, 330},
                     {100601, res::obj_room_door, 374, 22}, {100604, res::obj_room_door, 946, 155},
                     {100617, res::obj_soldier_spawn, 506, 198}, {100646, res::obj_light_shaking, 742, 87}});
    // The second vent keeps its default turn; the computer stands by the north-east corner.
    for (CInstance* vent : h.Instances(res::obj_fg_vent)) {
      // Vent 100594 is left out because its own step of -10 is already among the settings.
      if (vent->id != 100594) {
        EXPECT_EQ(Real(h.Var(vent, var::angle_step)), -15);
      }
    }
    // The size is asserted before the first element is used, so a missing computer ends the lambda
    // instead of indexing an empty vector.
    ASSERT_EQ(h.Instances(res::obj_int_computer_2).size(), 1u);
    EXPECT_EQ(h.Instances(res::obj_int_computer_2)[0]->x, 725);
    ExpectCounts(h, {{res::obj_wall, 14}, {res::obj_closed_area, 15}, {res::obj_closed_area_invisible, 3},
                     {res::obj_soldier_spawn, 18}, {res::obj_zombie_spawn, 12}, {res::obj_room_door, 5}, {res::obj_window, 1},
                     {res::obj_light, 8}, {res::obj_light_off, 1}, {res::obj_light_small, 5}, {res::obj_light_shaking, 1},
                     {res::obj_medical_table, 3}, {res::obj_medical_table_small, 2}, {res::obj_fg_vent, 2},
                     {res::obj_int_computer_2, 1}, {res::obj_door, 0}});
  });
  // The console goes into the failure message, so whatever the game wrote there can be read when
  // the run ends badly.
  EXPECT_EQ(code, 0) << game.Console();
}

// The campaign's squad starts in the group of the map entry: beside the east exits (0), below the
// north ones (1) or around the single one (2). The mission-end watcher's check leaves the
// computer, a save point, alone; worked by a survivor it saves the game into the slot.
TEST(HospitalMapsTest, TheHallPlacesTheSquadByItsEntryAndItsComputerSaves) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    MarkHintsSeen(h);
    // A squad of four saved with the campaign.
    ASSERT_TRUE(EnterWithoutSquad(h, res::r_map_test));
    // The survivors already on the map go first, so that the campaign saved below holds just the
    // four created here.
    Clear(h, res::abs_survivor);
    h.Step();
    // Soldiers and medics alternate: soldiers at x 400 and 488, medics at 444 and 532.
    for (int i = 0; i < 4; ++i) h.Create(i % 2 ? res::obj_medic : res::obj_soldier, 400 + 44 * i, 400);
    // Saved once the four exist, since the hall is later expected to place a squad of this size.
    h.Call(res::game_state_save);
    // Indexed by the map entry. Each group has six places for a squad of four, so a survivor may
    // stand on any place of its group, and the test does not depend on who gets which.
    const std::set<std::pair<double, double>> groups[] = {
        {{814, 154}, {858, 154}, {902, 154}, {814, 198}, {858, 198}, {902, 198}},
        {{374, 66}, {418, 66}, {462, 66}, {374, 110}, {418, 110}, {462, 110}},
        {{462, 198}, {506, 198}, {462, 242}, {506, 242}, {550, 242}, {506, 286}},
    };
    for (int entry = 0; entry < 3; ++entry) {
      SCOPED_TRACE(entry);
      // Set before the room is entered, because the squad is placed during the room's start.
      // GotoRoom is used here since EnterWithoutSquad would replace the entry with 1000 and place
      // no one.
      h.SetGlobal(var::spawn_position, entry);
      ASSERT_TRUE(h.GotoRoom(res::r_map_hospital_hall));
      const std::vector<CInstance*> squad = h.Instances(res::abs_survivor);
      ASSERT_EQ(squad.size(), 4u);
      for (CInstance* s : squad) EXPECT_EQ(groups[entry].count({s->x, s->y}), 1u) << s->x << ", " << s->y;
      // Leaving for the test map makes the next pass enter the hall anew, with the next entry.
      ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    }
    // The loop leaves the entry at 2, so it is put back to 0 before the visit that tests the
    // computer.
    h.SetGlobal(var::spawn_position, 0);
    ASSERT_TRUE(h.GotoRoom(res::r_map_hospital_hall));
    Builtin(h, "draw_set_alpha", {1});
    // The watcher exists because the hall was entered with GotoRoom; EnterWithoutSquad takes the
    // mission end away, and the steps below would then prove nothing about its check.
    ASSERT_EQ(h.Instances(res::obj_gameover).size(), 1u);
    h.Step(30);
    ASSERT_EQ(h.Instances(res::obj_int_computer_2).size(), 1u) << "the check leaves the save point alone";
    // The watcher must not have counted the computer as finished work: the doors' target stays at
    // 0 and bubble 43 does not appear.
    EXPECT_EQ(Real(h.Global(var::targets_hospital_doors_unlocked)), 0);
    EXPECT_EQ(Bubbles(h, 43), 0);

    // Clearing comes between the earlier game_state_save and the work at the computer, so that the
    // state file found below stems from the computer and not from the squad's save.
    game_test::ClearRunFiles(h);
    CInstance* computer = h.Instances(res::obj_int_computer_2)[0];
    CInstance* s = h.Instances(res::abs_survivor)[0];
    // The survivor is put at the computer's own x of 725 before getting the target, which keeps
    // the walk short within the 200 steps allowed below.
    h.OnGameThread([&] { s->SetPosition(725, 154); });
    // Game variables hold reals, so the target is the instance's id as a double, not a pointer.
    h.SetVar(s, var::interaction_target, double(computer->id));
    // The bubble is awaited before the file is opened; reading earlier could find no save yet.
    ASSERT_TRUE(h.RunUntil([&] { return Bubbles(h, 69) == 1; }, 200));
    EXPECT_TRUE(game_test::Exists(h, "UD-game_state.ini"));
    // Decoded entries are keyed by section and name together, so current_map in the section map is
    // found under [map]current_map. The room is stored by name, not by index.
    game_test::DecodedEntries state = game_test::Decode(game_test::Saved(h, "UD-game_state.ini"));
    EXPECT_EQ(state["[map]current_map"].text, "r_map_hospital_hall");
    // Working the computer must not use it up, in contrast to the vaccine table, which is gone
    // when its work is done.
    EXPECT_EQ(h.Instances(res::obj_int_computer_2).size(), 1u);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(HospitalMapsTest, TheEncounterWingAfterItsStart) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterWithoutSquad(h, res::r_nmap_hospital));
    EXPECT_TRUE(ColourDrawn(h));
    EXPECT_EQ(PlacedAndTiles(h, res::r_nmap_hospital), (std::pair<size_t, size_t>{87, 219}));
    ExpectControllers(h, -44);
    std::vector<Setting> settings = {
        {101282, "sprite_index", 0, res::s_hospital_antibiotics}, {101283, "sprite_index", 0, res::s_hospital_antibiotics},
        {101284, "sprite_index", 0, res::spr_kiosk_medic_1},
        {101286, "image_index", 0, 1}, {101288, "image_index", 0, 1}, {101289, "image_index", 0, 2}, {101353, "image_index", 0, 2},
        {101321, nullptr, var::angle_step, -10}, {101322, nullptr, var::angle_step, -15},
        {101326, nullptr, var::visual_dx, -12}, {101327, nullptr, var::visual_dx, -12},
        {101330, "sprite_index", 0, res::spr_light}, {101330, "image_alpha", 0, 1},
        {101331, "sprite_index", 0, res::spr_light}, {101331, "image_xscale", 0, 1.2},
        {101344, "sprite_index", 0, res::spr_light_linear_small}, {101345, "sprite_index", 0, res::spr_light_linear_small},
        {101348, nullptr, var::colour, 16776960}, {101348, "image_yscale", 0, 0.4},
        {101354, nullptr, var::special_action, res::action_hospital_light_on},
        // The blocker with a crate's settings: the crate's picture as its mask, twice as wide.
        {101352, "sprite_index", 0, res::s_hospital_antibiotics}, {101352, "image_xscale", 0, 2},
        {101352, nullptr, var::disabled, 1},
    };
    // These rows cover the stock of the same three crates that are expected to be disabled further
    // down: being switched off does not empty them.
    ExpectStock(settings, 101282, 100, 1);
    ExpectStock(settings, 101283, 100, 1);
    ExpectStock(settings, 101284, 300, 1);
    ExpectWindow(settings, 101290, res::spr_hospital_barricade, res::spr_hospital_barricade_hover, 0, 0);
    // Six ids for the six soldier spawns counted below, so this map has a single group of places,
    // type_index 0.
    for (int id = 101294; id <= 101299; ++id) settings.push_back({id, nullptr, var::type_index, 0});
    for (int id = 101337; id <= 101343; ++id) settings.push_back({id, "image_alpha", 0, 0.5});
    // The ward starts dark: its lights off, its station and crates switched off.
    for (int id : {101360, 101361, 101362}) {
      settings.push_back({id, nullptr, var::nodraw, 1});
      settings.push_back({id, "image_alpha", 0, 0.5});
    }
    // The three crates and the healing station 101357. The blocker 101352 is disabled as well, but
    // has its row in the list above and is not part of what the next test follows.
    for (int id : {101282, 101283, 101284, 101357}) settings.push_back({id, nullptr, var::disabled, 1});
    ExpectSettings(h, settings);
    ExpectPlaced(h, {{101354, res::obj_door, 506, 330}, {101357, res::obj_hospital_healing, 374, 484},
                     {101364, res::obj_hospital_dark, 340, 335}, {101322, res::obj_fg_vent, 660, 308},
                     {101360, res::obj_light, 440, 440}, {101361, res::obj_light, 616, 440}, {101362, res::obj_light, 528, 352},
                     {101352, res::obj_closed_area, 572, 528}});
    ExpectCounts(h, {{res::obj_wall, 10}, {res::obj_closed_area, 19}, {res::obj_closed_area_invisible, 1},
                     {res::obj_soldier_spawn, 6}, {res::obj_zombie_spawn, 8}, {res::obj_room_door, 2}, {res::obj_door, 1},
                     {res::obj_window, 1}, {res::obj_light, 12}, {res::obj_light_off, 1}, {res::obj_light_small, 2},
                     {res::obj_light_shaking, 1}, {res::obj_medical_crate, 3}, {res::obj_medical_table, 4},
                     {res::obj_medical_table_small, 2}, {res::obj_fg_vent, 2}, {res::obj_int_computer_2, 1},
                     {res::obj_int_doctor, 1}, {res::obj_hospital_dark, 1}, {res::obj_hospital_healing, 1},
                     {res::abs_explodable, 1}});
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The ward's door switches the light on: its lights shine, its station and crates come into use,
// the darkness fades away; used again it runs nothing. Entered again later, the ward starts lit,
// and a freed doctor is not there.
TEST(HospitalMapsTest, TheWardsDoorLightsItOnceAndALaterVisitStartsLit) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterWithoutSquad(h, res::r_nmap_hospital));
    // Runs before the door is used, since the door's effect is read back through the task table.
    h.Call(res::tasks_initialize);
    // Builds seven rows: nodraw for the three lights and disabled for the three crates and the
    // station. ward(1, 1) describes the dark ward and ward(0, 0) the lit one. The rows serve both
    // for checking the state and, further down, for setting it by hand.
    const auto ward = [&](double nodraw, double disabled) {
      std::vector<Setting> s;
      for (int id : {101360, 101361, 101362}) s.push_back({id, nullptr, var::nodraw, nodraw});
      for (int id : {101282, 101283, 101284, 101357}) s.push_back({id, nullptr, var::disabled, disabled});
      return s;
    };
    CInstance* door = ById(h, 101354);
    ASSERT_NE(door, nullptr);
    // User event 0 stands for a survivor using the door.
    UserEvent(h, door, 0);
    // With one argument the call reads a task; with two, as in {3, 1} below, it sets it.
    EXPECT_EQ(Real(h.Call(res::task, {6})), 1);
    // The action held in this variable at the room's start is replaced by -1, which leaves later
    // uses of the door nothing to run.
    EXPECT_EQ(Real(h.Var(door, var::special_action)), -1);
    ExpectSettings(h, ward(0, 0));
    // The darkness outlives the switch while it fades, so its end is awaited, for at most 11
    // steps.
    ASSERT_TRUE(h.RunUntil([&] { return h.Instances(res::obj_hospital_dark).empty(); }, 11));
    // Switched off again by hand, the door no longer switches them on.
    for (const Setting& s : ward(1, 1)) h.SetVar(ById(h, s.id), s.slot, s.expected);
    UserEvent(h, door, 0);
    UserEvent(h, door, 0);
    // Had the action run again, the lights and crates would be back at 0; the values set by hand
    // have to survive both uses.
    ExpectSettings(h, ward(1, 1));

    // A later visit, after the doctor was freed (the campaign saved on the way, as leaving a map
    // does): lit from the start, no doctor.
    h.Call(res::task, {3, 1});
    ASSERT_TRUE(EnterWithoutSquad(h, res::r_map_test));
    // The order counts: the task is changed first and the campaign saved after it, so the save
    // that precedes the next visit already holds the change.
    h.Call(res::game_state_save);
    ASSERT_TRUE(EnterWithoutSquad(h, res::r_nmap_hospital));
    h.Step();
    EXPECT_TRUE(h.Instances(res::obj_hospital_dark).empty());
    EXPECT_TRUE(h.Instances(res::obj_int_doctor).empty());
    ExpectSettings(h, ward(0, 0));
    // Without the task the ward is dark again and the doctor waits.
    h.Call(res::task, {6, 0});
    // Both tasks are cleared before the save. The ward turning dark and the doctor coming back
    // then show that the tasks decide the start, not the earlier visits.
    h.Call(res::task, {3, 0});
    ASSERT_TRUE(EnterWithoutSquad(h, res::r_map_test));
    h.Call(res::game_state_save);
    ASSERT_TRUE(EnterWithoutSquad(h, res::r_nmap_hospital));
    h.Step();
    EXPECT_EQ(h.Instances(res::obj_hospital_dark).size(), 1u);
    EXPECT_EQ(h.Instances(res::obj_int_doctor).size(), 1u);
    ExpectSettings(h, ward(1, 1));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(HospitalMapsTest, TheVaccineWardAfterItsStart) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterWithoutSquad(h, res::r_map_hospital_vaccine));
    // The one room in these tests whose background colour is expected not to be drawn.
    EXPECT_FALSE(ColourDrawn(h));
    EXPECT_EQ(PlacedAndTiles(h, res::r_map_hospital_vaccine), (std::pair<size_t, size_t>{41, 80}));
    // The controllers stand at height 0 here, not at -44 as in the hall and the encounter wing.
    ExpectControllers(h, 0);
    std::vector<Setting> settings = {
        {100696, "image_index", 0, 1}, {100700, "image_index", 0, 1}, {100725, nullptr, var::visual_dy, -11},
        {100728, "image_xscale", 0, 5}, {100728, "image_yscale", 0, 5}, {100728, "image_alpha", 0, 0.1},
        {100729, "image_xscale", 0, 1.5}, {100729, "image_alpha", 0, 0.8},
        {100731, "sprite_index", 0, res::spr_light_linear_small}, {100731, "image_angle", 0, 90},
    };
    // The glass is shifted by 11 along y; the 0 for x adds no check.
    ExpectWindow(settings, 100694, res::spr_glass_2, res::spr_glass_2_hover, 0, 11);
    ExpectSettings(h, settings);
    const std::vector<CInstance*> tables = h.Instances(res::obj_int_vaccine_table);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0]->x, 330);
    EXPECT_EQ(tables[0]->y, 352);
    EXPECT_EQ(Get(h, tables[0], "image_angle"), 180);
    ExpectCounts(h, {{res::obj_wall, 6}, {res::obj_closed_area, 4}, {res::obj_closed_area_invisible, 1},
                     {res::obj_soldier_spawn, 6}, {res::obj_zombie_spawn, 7}, {res::obj_window, 1}, {res::obj_room_door, 1},
                     {res::obj_window_effect, 1}, {res::obj_light, 2}, {res::obj_light_small, 1}, {res::obj_medical_table, 1},
                     {res::obj_medical_table_small, 2}, {res::obj_int_vaccine_table, 1}});
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A medic of the squad works the vaccine table's last cycle: the mission-end watcher completes it,
// the vaccine is made (bubble 45) and the table is gone, also from the next visit.
TEST(HospitalMapsTest, TheVaccineWardsTableIsWorkedToTheVaccine) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    // EnterWithoutSquad would make this table itself. The ward is entered with GotoRoom below, so
    // the table has to be made by hand for the wait on bubble 45.
    MakeTextTable(h);
    MarkHintsSeen(h);
    h.SetGlobal(var::spawn_position, 0);
    // GotoRoom keeps the mission-end watcher, which has to complete the table; the next lines
    // assert that it and a squad are there.
    ASSERT_TRUE(h.GotoRoom(res::r_map_hospital_vaccine));
    h.Call(res::tasks_initialize);
    ASSERT_EQ(h.Instances(res::obj_gameover).size(), 1u);
    std::vector<CInstance*> squad = h.Instances(res::abs_survivor);
    ASSERT_FALSE(squad.empty());
    // Created at the table's x of 330 and 66 pixels below its y of 352, so the walk to it is
    // short.
    CInstance* medic = h.Create(res::obj_medic, 330, 418);
    CInstance* table = h.Instances(res::obj_int_vaccine_table).at(0);
    // One cycle short of the end, so a single cycle by the medic finishes the work.
    h.SetVar(table, var::quest_progress, 39);
    h.SetVar(table, var::interaction_length, 10);  // the last cycle shortened from 120 steps
    // Stocked before the medic gets the target. The last cycle has to use up all 5, since 0 are
    // expected afterwards.
    SetResource(h, kAntibiotics, 5);
    h.SetVar(medic, var::interaction_target, double(table->id));
    // The bubble marks the end of the work, so the table, the target and the stock are checked
    // after it. With a cycle of 10 steps, most of the 300 are left for walking and for the
    // watcher.
    ASSERT_TRUE(h.RunUntil([&] { return Bubbles(h, 45) == 1; }, 300));
    EXPECT_TRUE(h.Instances(res::obj_int_vaccine_table).empty());
    EXPECT_EQ(Real(h.Global(var::targets_vaccine)), 1);
    EXPECT_EQ(Resource(h, kAntibiotics), 0);
    ASSERT_TRUE(EnterWithoutSquad(h, res::r_map_test));
    // The second visit can do without squad and watcher: it checks just that the finished table
    // does not come back.
    ASSERT_TRUE(EnterWithoutSquad(h, res::r_map_hospital_vaccine));
    h.Step();
    EXPECT_TRUE(h.Instances(res::obj_int_vaccine_table).empty());
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The doctor's office and the store room: the second glass style with its offsets, the kiosks'
// stock and pictures, the furniture frames, the exits' highlight offsets, the lights' washes and
// cones.
TEST(HospitalMapsTest, TheDoctorsOfficeAndTheStoreRoomAfterTheirStart) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterWithoutSquad(h, res::r_map_hospital_doctor));
    EXPECT_TRUE(ColourDrawn(h));
    EXPECT_EQ(PlacedAndTiles(h, res::r_map_hospital_doctor), (std::pair<size_t, size_t>{56, 74}));
    ExpectControllers(h, 0);
    // The colour of light 100537 is one number made of three bytes: 255 + 245 * 256 + 222 * 65536
    // = 14611967.
    std::vector<Setting> doctor = {
        {100497, "sprite_index", 0, res::spr_kiosk_medic_2}, {100500, "image_index", 0, 1}, {100502, "image_index", 0, 2},
        {100504, "image_index", 0, 1}, {100505, "image_index", 0, 1}, {100506, "image_index", 0, 1},
        {100534, nullptr, var::visual_dy, 12},
        {100537, "image_xscale", 0, 5}, {100537, "image_alpha", 0, 0.1}, {100537, nullptr, var::colour, 255 + 245 * 256 + 222 * 65536},
        {100548, "sprite_index", 0, res::spr_light_linear_small}, {100548, "image_angle", 0, 270},
    };
    // Both windows have their glass shifted by -11 along y, the opposite direction to the vaccine
    // ward's window.
    ExpectWindow(doctor, 100495, res::spr_glass_2, res::spr_glass_2_hover, 0, -11);
    ExpectWindow(doctor, 100496, res::spr_glass_2, res::spr_glass_2_hover, 0, -11);
    ExpectStock(doctor, 100497, 50, 1);
    ExpectSettings(h, doctor);
    // The loop would pass with no spawn points at all; the count of 6 below rules that out.
    for (CInstance* s : h.Instances(res::obj_soldier_spawn)) EXPECT_EQ(Real(h.Var(s, var::type_index)), 0);
    ExpectCounts(h, {{res::obj_wall, 7}, {res::obj_closed_area, 4}, {res::obj_closed_area_invisible, 6},
                     {res::obj_soldier_spawn, 6}, {res::obj_zombie_spawn, 8}, {res::obj_window, 2}, {res::obj_window_effect, 2},
                     {res::obj_room_door, 1}, {res::obj_medical_crate, 1}, {res::obj_medical_table, 2},
                     {res::obj_office_chair, 3}, {res::obj_decor_small, 1}, {res::obj_light, 5}, {res::obj_light_small, 1}});

    // The second room is entered in the same run, so the office's checks have to be finished by
    // now: the office's instances are looked up in the current room.
    ASSERT_TRUE(EnterWithoutSquad(h, res::r_map_hospital_storage));
    EXPECT_TRUE(ColourDrawn(h));
    EXPECT_EQ(PlacedAndTiles(h, res::r_map_hospital_storage), (std::pair<size_t, size_t>{45, 85}));
    std::vector<Setting> storage = {
        {100651, "sprite_index", 0, res::spr_kiosk_medic_2}, {100665, "sprite_index", 0, res::spr_kiosk_medic_1},
        {100685, nullptr, var::visual_dy, -11},
        {100688, "image_xscale", 0, 1.5}, {100688, "image_alpha", 0, 0.8},
        {100689, "image_xscale", 0, 5}, {100689, "image_alpha", 0, 0.1},
        {100691, "sprite_index", 0, res::spr_light_linear_small}, {100691, "image_angle", 0, 90},
    };
    // The two windows differ in the axis of their offset: 11 along x for 100649, 11 along y for
    // 100650. The other axis is not checked for either.
    ExpectWindow(storage, 100649, res::spr_glass_2, res::spr_glass_2_hover, 11, 0);
    ExpectWindow(storage, 100650, res::spr_glass_2, res::spr_glass_2_hover, 0, 11);
    ExpectStock(storage, 100651, 100, 1);
    ExpectStock(storage, 100665, 500, 1);
    ExpectSettings(h, storage);
    // The row for walls expects none, so a wall placed here by mistake would be reported.
    ExpectCounts(h, {{res::obj_wall, 0}, {res::obj_closed_area, 11}, {res::obj_closed_area_invisible, 1},
                     {res::obj_soldier_spawn, 6}, {res::obj_zombie_spawn, 10}, {res::obj_window, 2}, {res::obj_window_effect, 2},
                     {res::obj_room_door, 1}, {res::obj_medical_crate, 2}, {res::obj_light, 2}, {res::obj_light_small, 1}});
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace hospital_maps_test
