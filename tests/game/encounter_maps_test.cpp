// The encounter maps as their rooms start: each room's creation code rows, counts by object, floor
// tiles, colour and view, in one table per room; the helicopter's count of the people still to come;
// the windows' and exits' drawing offsets; the clear foregrounds over the floor; a round trip out of
// each map and back through its own file; and every encounter map entered by a room change.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/world/instance.h"
#include "engine/world/room.h"
#include "tests/game/draw_log.h"
#include "tests/game/effects_test_support.h"
#include "tests/game/grid_test_support.h"
#include "tests/game/room_setup_support.h"
#include "tests/game/survivor_test_support.h"

namespace encounter_maps_test {

namespace {

using namespace game_test;
using effects_test::Get;
using effects_test::Set;
using grid_test::EnterWithoutSquad;
using grid_test::ConsoleSince;
using grid_test::MakeTextTable;
using room_setup_test::At;
using room_setup_test::ById;
using room_setup_test::ColourDrawn;
using room_setup_test::Count;
using room_setup_test::ExpectCounts;
using room_setup_test::ExpectSettings;
using room_setup_test::ExpectStock;
using room_setup_test::Setting;

// Colours are packed with red in the lowest byte: 16776960 is 0xFFFF00, blue and green full and
// red at zero, which a red-first reading would take for yellow. 65280 is 0x00FF00 and reads the
// same either way.
constexpr double kWhite = 16777215, kAqua = 16776960, kLime = 65280;

double Real(const GameValue& v) { return Value_ToReal(&*v); }

// The floor tiles a room is laid with, by tile set.
std::map<int, int> TilesBySet(GameHarness& h, int index) {
  // Filled by reference inside the call and returned after it, so this counts on OnGameThread
  // having run the function to its end before it comes back.
  std::map<int, int> out;
  h.OnGameThread([&] {
    const CRoom* room = Room_Data(index);
    // A room without data or without a tile list gives an empty map, which is what the plant, the
    // workshop and the police station expect. A set that lays no tile gets no entry, so comparing
    // whole maps also fails on a tile set that the table doesn't name.
    if (room && room->tileDefinitions)
      for (const RoomTileRecord& t : *room->tileDefinitions) ++out[t.background];
  });
  return out;
}

// What a light's creation code sets: the sprite, the tint, the alpha and the scale.
void ExpectLight(std::vector<Setting>& into, int id, double sprite, double colour, double alpha, double xscale, double yscale) {
  // Adds one expected value per row instead of checking at once; ExpectRoom checks the whole list
  // after the room is entered. A row for a built-in variable carries its name and a zero id, a row
  // for one of the game's own carries a null name and its var id.
  into.push_back({id, "sprite_index", 0, sprite});
  // A negative colour means that the tint isn't checked for this light. Zero is black and still
  // gets a row.
  if (colour >= 0) into.push_back({id, nullptr, var::colour, colour});
  // The same rule for the alpha: a lamp given -1, 1, 2, 2 gets four rows, for sprite, alpha 1 and
  // both scales, and none for the tint.
  if (alpha >= 0) into.push_back({id, "image_alpha", 0, alpha});
  // The scales have no value that skips them. Here -1 is a real expectation, a light mirrored left
  // to right, as two of the helicopter's cones are.
  into.push_back({id, "image_xscale", 0, xscale});
  into.push_back({id, "image_yscale", 0, yscale});
}

// The seven controllers every one of these maps holds, once each.
std::vector<Count> WithControllers(std::vector<Count> counts) {
  // The list is taken by value, so the rows are added to a copy and the room's own table stays as
  // written. A table mustn't name one of these objects itself, or the object would be checked by
  // two rows.
  for (int controller : {res::obj_movement_controller, res::obj_spawn_controller, res::obj_interface_controller,
                         res::obj_effects_controller, res::obj_session_survival, res::obj_lighting_controller, res::obj_bg_music})
    counts.push_back({controller, 1});
  return counts;
}

// What one room is expected to hold just after it is entered. The tests fill it by position, in
// the order of the fields, leave settings and counts empty at first and add to them before handing
// it to ExpectRoom.
struct RoomCase {
  int room;
  // Compared with ColourDrawn: false for the shelter and the workshop, true for the other rooms
  // given here.
  bool colourDrawn;
  // The top edge of view 0. It is 0 except in the vaccine laboratory, where the view starts at 43.
  double viewY;
  // Expected values by instance id, so each row speaks of one placed instance and not of its
  // object in general.
  std::vector<Setting> settings;
  // Counts by object without the shared controllers, which ExpectRoom adds.
  std::vector<Count> counts;
  // The number of tiles by the background they are cut from; empty for a room laid with none.
  std::map<int, int> tiles;
};

// The common check behind the room tables. The asserts need a function that returns void, and a
// failed one leaves this function alone: the caller goes on with its own checks by position
// afterwards.
void ExpectRoom(GameHarness& h, const RoomCase& c) {
  ASSERT_TRUE(EnterWithoutSquad(h, c.room));
  EXPECT_EQ(ColourDrawn(h), c.colourDrawn);
  // The view and background arrays belong to the room, so a live instance serves to read them, and
  // each of these maps holds a session controller. With none there, at(0) throws instead of
  // reading past the end.
  CInstance* session = h.Instances(res::obj_session_survival).at(0);
  EXPECT_EQ(Get(h, session, "view_yview", 0), c.viewY);
  // The height is the same for all these rooms and so isn't part of the case. With a top edge of
  // 43 the laboratory's view reaches down to 731.
  EXPECT_EQ(Get(h, session, "view_hview", 0), 688);
  ExpectSettings(h, c.settings);
  ExpectCounts(h, WithControllers(c.counts));
  EXPECT_EQ(TilesBySet(h, c.room), c.tiles);
}

// The settings name instances by their id in the room, the counts catch an object too many or too
// few, and the lookups by position at the end tie down the places that matter to the next test.
TEST(EncounterMapsTest, TheHelicopterSite) {
  GameHarness game;
  // The body runs inside Run, and a failed assert returns from this lambda only. The check of the
  // code after it still runs and prints the game's console with the failure.
  const int code = game.Run([](GameHarness& h) {
    // The two empty braces are the settings and the counts, filled below. The floor is one single
    // tile here, where the junkyard is laid with 145.
    RoomCase c{res::r_nmap_helicopter, true, 0, {}, {}, {{res::bg_hospital_tileset, 1}}};
    // The tint is passed as -1 and so left unchecked; the alpha of 1 and the double scale are
    // checked.
    for (int lamp : {101219, 101220, 101221, 101222}) ExpectLight(c.settings, lamp, res::spr_light, -1, 1, 2, 2);
    ExpectLight(c.settings, 101223, res::spr_light, -1, 0.1, 20, 20);  // the faint wash
    for (int cone : {101224, 101229}) {
      ExpectLight(c.settings, cone, res::spr_car_light, kWhite, 1, 1, 1);
      c.settings.push_back({cone, nullptr, var::nodraw, 0});
    }
    c.settings.push_back({101228, "image_speed", 0, 0.4});
    for (int cone : {101230, 101231}) ExpectLight(c.settings, cone, res::spr_light_linear_small, -1, 1, 1, 1);
    // The same picture as the pair above with the horizontal scale negated, so these two point the
    // opposite way.
    for (int cone : {101232, 101233}) ExpectLight(c.settings, cone, res::spr_light_linear_small, -1, 1, -1, 1);
    ExpectLight(c.settings, 101235, res::spr_light, kWhite, -1, 2, 2);
    ExpectStock(c.settings, 101218, 100, 1);
    ExpectStock(c.settings, 101280, 200, 1);
    c.settings.push_back({101218, "image_angle", 0, 180});
    c.settings.push_back({101280, "image_angle", 0, 90});
    c.counts = {{res::obj_soldier_spawn, 6}, {res::obj_zombie_spawn, 16}, {res::obj_wall, 4}, {res::obj_closed_area, 2},
                {res::obj_closed_area_invisible, 16}, {res::obj_enc_spawn_position, 3}, {res::obj_encounters_target, 1},
                {res::obj_npc_spawner, 1}, {res::obj_fg_hlicopter, 1}, {res::obj_part_smoke_small, 3},
                {res::obj_part_smoke_median_transparent, 1}, {res::obj_light, 7}, {res::obj_light_small, 4},
                {res::obj_light_off, 1}, {res::obj_fg_electrical_short, 1}, {res::obj_car_ambulance_back, 1},
                {res::obj_car_helicopter, 1}};
    ExpectRoom(h, c);
    // The rotor and the spawner where the civilians' count is drawn from; the cones carry no name,
    // so nothing moves them.
    EXPECT_NE(At(h, res::obj_fg_hlicopter, 506, 33), nullptr);
    EXPECT_NE(At(h, res::obj_npc_spawner, 308, 0), nullptr);
    EXPECT_NE(At(h, res::obj_encounters_target, 506, 22), nullptr);
    // The three entry places stand 88 pixels apart, centred on x 506, which is also the x of the
    // rotor and of the target.
    for (int x : {418, 506, 594}) EXPECT_NE(At(h, res::obj_enc_spawn_position, x, 682), nullptr) << x;
    for (int cone : {101224, 101229}) EXPECT_NE(Text(h.Var(ById(h, cone), var::name)), "car head light") << cone;
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The rotor's overlay counts down the civilians still to come as the map's own spawner sends them.
TEST(EncounterMapsTest, TheHelicopterCountsThePeopleTheSpawnerHasStillToSend) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterWithoutSquad(h, res::r_nmap_helicopter));
    MarkHintsSeen(h);
    // Taken after the room is entered, so the search for errors at the end covers the countdown
    // and not the loading of the map.
    const size_t mark = h.Console().size();
    CInstance* rotor = At(h, res::obj_fg_hlicopter, 506, 33);
    CInstance* spawner = At(h, res::obj_npc_spawner, 308, 0);
    // Both pointers are used below, the spawner's directly, so the test has to stop here if either
    // lookup finds nothing.
    ASSERT_TRUE(rotor && spawner);
    // Runs one step and returns the text the rotor drew in it. The log has to exist before the
    // step to catch its drawing. Argument 2 is the string, after x and y. Any number of texts but
    // one comes back as, say, "(0 texts)", so that the failed comparison tells what was drawn.
    auto shown = [&] {
      DrawLog log;
      h.Step();
      const std::vector<DrawCall> texts = log.Calls("draw_text", rotor);
      return texts.size() == 1 ? texts[0].Text(2) : std::string("(") + std::to_string(texts.size()) + " texts)";
    };
    EXPECT_EQ(shown(), "LEFT: 10");
    for (int sent = 1; sent <= 2; ++sent) {
      // An alarm set to 1 runs out in the next step, so a civilian is sent at once instead of
      // after the spawner's own interval.
      h.OnGameThread([&] { spawner->SetAlarm(0, 1); });
      h.Step();
      // The spawner's own count is checked first: if nobody was sent, the test stops here and
      // doesn't blame the overlay. After the first the text is "LEFT: 9", after the second "LEFT:
      // 8".
      ASSERT_EQ(Real(h.Var(spawner, var::spawned)), sent) << "an entry place was free";
      EXPECT_EQ(shown(), "LEFT: " + std::to_string(10 - sent));
    }
    // Lowering the total with two already sent must give 4 - 2 = 2. A display that merely counted
    // down from 10 would still show 8.
    h.SetVar(spawner, var::number_total, 4);
    EXPECT_EQ(shown(), "LEFT: 2") << "the total less those sent";
    EXPECT_EQ(ConsoleSince(h, mark).find("ERROR"), std::string::npos) << ConsoleSince(h, mark);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The plant has no floor tiles. Its floor is the picture in background 0, and a second picture in
// background 7 is drawn in front, which the test of the clear foregrounds relies on.
TEST(EncounterMapsTest, TheChemicalPlant) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    RoomCase c{res::r_nmap_plant, true, 0, {}, {}, {}};
    // The offsets of the windows (delta) and of the exits (visual) are checked here as variables
    // and in WindowsAndExitsDrawAtTheirOffsets as drawn positions, so a change to one has to be
    // made in both. The window turned by 90 degrees is shifted along y instead of x.
    c.settings = {
        {101369, "sprite_index", 0, res::spr_glass_2}, {101369, nullptr, var::sprite_hover, res::spr_glass_2_hover},
        {101369, nullptr, var::delta_x, 11}, {101369, nullptr, var::delta_y, 0},
        {101377, "sprite_index", 0, res::spr_glass_2}, {101377, nullptr, var::sprite_hover, res::spr_glass_2_hover},
        {101377, nullptr, var::delta_x, 0}, {101377, nullptr, var::delta_y, 12}, {101377, "image_angle", 0, 90},
        {101390, nullptr, var::visual_dx, -3}, {101390, nullptr, var::visual_dy, -11},
        {101426, nullptr, var::visual_dx, 3}, {101426, nullptr, var::visual_dy, -11},
    };
    ExpectLight(c.settings, 101393, res::spr_light, kWhite, 1, 1.2, 1.2);
    // The wide light is faint, a tenth of the alpha of the one before it at about four times its
    // scale.
    ExpectLight(c.settings, 101394, res::spr_light, kWhite, 0.1, 5, 5);
    ExpectStock(c.settings, 101378, 200, 1);
    ExpectStock(c.settings, 101379, 200, 1);
    ExpectStock(c.settings, 101413, 100, 1);
    ExpectStock(c.settings, 101414, 100, 1);
    ExpectStock(c.settings, 101415, 50, 1);
    ExpectStock(c.settings, 101416, 150, 1);
    ExpectStock(c.settings, 101417, 150, 1);
    c.counts = {{res::obj_soldier_spawn, 6}, {res::obj_zombie_spawn, 20}, {res::obj_wall, 11}, {res::obj_closed_area, 6},
                {res::obj_closed_area_invisible, 1}, {res::obj_int_chemical_plant, 1}, {res::obj_int_engineer, 1},
                {res::obj_light, 6}, {res::obj_window, 2}, {res::obj_window_effect, 2}, {res::obj_room_door, 2},
                {res::obj_ammo_crate, 2}, {res::obj_accessory_crate, 4}, {res::obj_wood_crate, 1}};
    ExpectRoom(h, c);
    EXPECT_NE(At(h, res::obj_int_chemical_plant, 438, 397), nullptr);
    // The same engineer is freed in the test of the squad's repairs, which counts on there being
    // exactly one.
    EXPECT_NE(At(h, res::obj_int_engineer, 462, 462), nullptr);
    CInstance* session = h.Instances(res::obj_session_survival).at(0);
    EXPECT_EQ(Get(h, session, "background_index", 0), res::bg_map_chemical_plant);
    EXPECT_EQ(Get(h, session, "background_index", 7), res::bg_map_chemical_plant_top);
    EXPECT_EQ(Get(h, session, "background_foreground", 7), 1);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Unlike the plant, the shelter's floor is made of tiles, 68 of one set, and the colour behind it
// isn't drawn.
TEST(EncounterMapsTest, TheShelter) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    RoomCase c{res::r_nmap_shelter, false, 0, {}, {}, {{res::map_base_tileset, 68}}};
    c.settings = {
        {101517, "sprite_index", 0, res::spr_glass}, {101517, nullptr, var::delta_x, 0}, {101517, nullptr, var::delta_y, 11},
        {101517, "image_angle", 0, 90},
        {101540, nullptr, var::colour, kAqua}, {101541, nullptr, var::colour, kAqua},
        {101557, nullptr, var::visual_dx, 0}, {101557, nullptr, var::visual_dy, 12},
        {101563, "image_angle", 0, 180}, {101564, "image_angle", 0, 270},
    };
    // The alpha is passed as -1, so for this light and the next the sprite, the tint and the
    // scales are checked but not the alpha. The two scales differ, which makes the light an oval.
    ExpectLight(c.settings, 101540, res::spr_light, kAqua, -1, 0.5, 0.6);
    ExpectLight(c.settings, 101541, res::spr_light, kAqua, -1, 0.3, 0.4);
    ExpectLight(c.settings, 101543, res::spr_light, kWhite, 1, 1.2, 1.2);
    ExpectLight(c.settings, 101544, res::spr_light, kWhite, 0.2, 15, 15);
    ExpectStock(c.settings, 101563, 50, 1);
    ExpectStock(c.settings, 101564, 100, 5);
    c.counts = {{res::obj_soldier_spawn, 6}, {res::obj_zombie_spawn, 4}, {res::obj_wall, 6}, {res::obj_closed_area, 6},
                {res::obj_closed_area_invisible, 1}, {res::obj_crafting_table, 1}, {res::obj_light_small, 1},
                {res::obj_fg_vent, 1}, {res::obj_window_effect, 1}, {res::obj_base_table_map, 1},
                {res::obj_base_table_save, 1}, {res::obj_base_table_statistic, 1}, {res::obj_base_bug, 3},
                {res::obj_window, 1}, {res::obj_light_shaking, 2}, {res::obj_light, 2}, {res::obj_room_door, 1},
                {res::obj_accessory_crate, 1}, {res::obj_ammo_crate, 1}};
    ExpectRoom(h, c);
    // Looked up by its place, then checked for both scales at -1: mirrored on both axes, the bench
    // looks turned by half a circle although its angle isn't what does it.
    CInstance* bench = At(h, res::obj_crafting_table, 462, 243);
    ASSERT_NE(bench, nullptr);
    EXPECT_EQ(Get(h, bench, "image_xscale"), -1);
    EXPECT_EQ(Get(h, bench, "image_yscale"), -1);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The workshop's floor is again a background picture without tiles, so the checks at the end cover
// where that picture lies as well as which one it is.
TEST(EncounterMapsTest, TheWorkshop) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    RoomCase c{res::r_nmap_workshop, false, 0, {}, {}, {}};
    // The numbers of the crates' pictures don't follow the ids: 101605 shows the second wood
    // picture and 101607 the first. Sorting these rows by sprite would pair them wrongly.
    c.settings = {
        {101565, "sprite_index", 0, res::spr_glass}, {101565, nullptr, var::delta_x, 11}, {101565, nullptr, var::delta_y, 0},
        {101597, nullptr, var::delta_x, 0}, {101597, nullptr, var::delta_y, 11},
        {101603, nullptr, var::visual_dx, 4}, {101603, nullptr, var::visual_dy, -11},
        {101604, nullptr, var::visual_dx, -4}, {101604, nullptr, var::visual_dy, -11},
        {101605, "sprite_index", 0, res::spr_wood_workshop_2}, {101606, "sprite_index", 0, res::spr_wood_workshop_3},
        {101607, "sprite_index", 0, res::spr_wood_workshop_1}, {101608, "sprite_index", 0, res::spr_accessory_2},
        {101609, "sprite_index", 0, res::spr_accessory_1}, {101610, "sprite_index", 0, res::spr_accessory_3},
    };
    ExpectLight(c.settings, 101582, res::spr_light, kWhite, 1, 1.2, 1.2);
    ExpectLight(c.settings, 101583, res::spr_light, kWhite, 0.2, 15, 15);
    ExpectStock(c.settings, 101605, 50, 1);
    ExpectStock(c.settings, 101606, 100, 1);
    ExpectStock(c.settings, 101607, 100, 1);
    ExpectStock(c.settings, 101608, 50, 1);
    ExpectStock(c.settings, 101609, 50, 1);
    ExpectStock(c.settings, 101610, 50, 1);
    c.counts = {{res::obj_soldier_spawn, 6}, {res::obj_zombie_spawn, 8}, {res::obj_wall, 7}, {res::obj_closed_area, 1},
                {res::obj_closed_area_invisible, 1}, {res::obj_crafting_table, 1}, {res::obj_light_small, 1},
                {res::obj_fg_vent, 1}, {res::obj_window_effect, 2}, {res::obj_car_workshop_repair, 1}, {res::obj_window, 2},
                {res::obj_light, 2}, {res::obj_room_door, 2}, {res::obj_wood_crate, 3}, {res::obj_accessory_crate, 3}};
    ExpectRoom(h, c);
    // This is the wreck that the test of the squad's repairs replaces with a finished car at the
    // same place.
    CInstance* car = At(h, res::obj_car_workshop_repair, 352, 418);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(Get(h, car, "image_angle"), 180);
    CInstance* session = h.Instances(res::obj_session_survival).at(0);
    EXPECT_EQ(Get(h, session, "background_index", 0), res::bg_nmap_workshop);
    // The picture doesn't start at the room's corner but 155 pixels to the right and 111 down, so
    // the right picture at 0, 0 would still put the floor out of line with the walls.
    EXPECT_EQ(Get(h, session, "background_x", 0), 155);
    EXPECT_EQ(Get(h, session, "background_y", 0), 111);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The junkyard: the nine grid lights and the wide wash, the glass and offsets of its windows, the
// exits' offsets and the crates; the controllers above the room.
TEST(EncounterMapsTest, TheJunkyard) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    RoomCase c{res::r_nmap_junkyard, true, 0, {}, {}, {{res::bg_hospital_tileset, 145}}};
    // The three windows share their pictures, but 101686 is shifted 11 to the right and the other
    // two 12 to the left. The vertical shift isn't checked here; the drawing test expects it to be
    // 0.
    for (int window : {101680, 101685, 101686}) {
      c.settings.push_back({window, "sprite_index", 0, res::spr_glass_2});
      c.settings.push_back({window, nullptr, var::sprite_hover, res::spr_glass_2_hover});
      c.settings.push_back({window, nullptr, var::delta_x, window == 101686 ? 11.0 : -12.0});
    }
    for (int exit : {101738, 101739}) {
      c.settings.push_back({exit, nullptr, var::visual_dx, 0});
      c.settings.push_back({exit, nullptr, var::visual_dy, 12});
    }
    // The ids aren't in one run: 101745 between them is the wide wash, checked on its own below.
    // Nine and one make the ten lights in the counts.
    for (int light : {101742, 101743, 101744, 101753, 101754, 101755, 101756, 101757, 101758})
      ExpectLight(c.settings, light, res::spr_light, kWhite, 1, 1.2, 1.2);
    ExpectLight(c.settings, 101745, res::spr_light, kWhite, 0.1, 20, 20);
    ExpectStock(c.settings, 101689, 200, 1);
    ExpectStock(c.settings, 101690, 200, 1);
    ExpectStock(c.settings, 101691, 100, 1);
    ExpectStock(c.settings, 101692, 100, 1);
    ExpectStock(c.settings, 101769, 200, 5);
    c.counts = {{res::obj_soldier_spawn, 6}, {res::obj_zombie_spawn, 18}, {res::obj_wall, 13}, {res::obj_closed_area, 16},
                {res::obj_closed_area_invisible, 1}, {res::obj_light_small, 2}, {res::abs_explodable, 4},
                {res::obj_window_effect, 3}, {res::obj_window, 3}, {res::obj_wood_crate, 2}, {res::obj_accessory_crate, 2},
                {res::obj_ammo_crate, 1}, {res::obj_room_door, 2}, {res::obj_light, 10}};
    ExpectRoom(h, c);
    // The grid of lights: three columns by three rows, 176 pixels apart.
    for (int x : {176, 352, 528}) {
      for (int y : {176, 352, 528}) EXPECT_NE(At(h, res::obj_light, x, y), nullptr) << x << "," << y;
    }
    EXPECT_EQ(h.Instances(res::obj_movement_controller).at(0)->y, -88);
    // Negative x lies left of the room's edge, so zombies sent from these two places start outside
    // the map.
    for (int x : {-66, -22}) EXPECT_NE(At(h, res::obj_zombie_spawn, x, 110), nullptr) << x;
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The police station is built like the plant: no tiles, a floor picture in background 0 and a
// foreground in background 7.
TEST(EncounterMapsTest, ThePoliceStation) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    RoomCase c{res::r_nmap_police, true, 0, {}, {}, {}};
    // The rows the three windows have in common; the offsets differ for each and follow in the
    // list below.
    for (int window : {101441, 101449, 101504}) {
      c.settings.push_back({window, "sprite_index", 0, res::spr_glass_2});
      c.settings.push_back({window, nullptr, var::sprite_hover, res::spr_glass_2_hover});
    }
    c.settings.insert(c.settings.end(), {
        {101441, nullptr, var::delta_x, 11}, {101441, nullptr, var::delta_y, 0},
        {101449, nullptr, var::delta_x, 0}, {101449, nullptr, var::delta_y, 12}, {101449, "image_angle", 0, 90},
        {101504, nullptr, var::delta_x, -12}, {101504, nullptr, var::delta_y, 0},
        {101461, nullptr, var::visual_dx, -3}, {101461, nullptr, var::visual_dy, -11},
        {101473, nullptr, var::visual_dx, 3}, {101473, nullptr, var::visual_dy, -11},
        {101450, "sprite_index", 0, res::spr_bullets_police_big}, {101470, "sprite_index", 0, res::spr_bullets_police_medium},
        {101506, "sprite_index", 0, res::spr_wood_police}, {101507, "sprite_index", 0, res::spr_accessory_2},
        {101512, "image_angle", 0, 90}, {101513, "image_angle", 0, 180},
    });
    ExpectLight(c.settings, 101464, res::spr_light, kWhite, 1, 1.2, 1.2);
    ExpectLight(c.settings, 101496, res::spr_light, kWhite, 1, 1.2, 1.2);
    // The narrow light keeps its placement scale; the flickering one takes its Create's.
    ExpectLight(c.settings, 101512, res::spr_light_linear_small, -1, 1, 1, 2);
    // The alpha is left out with -1 and the scale of 1.2 is still checked, against the light's own
    // default and not a value set for this room.
    ExpectLight(c.settings, 101513, res::spr_light_linear_small, kAqua, -1, 1.2, 1.2);
    ExpectStock(c.settings, 101450, 500, 1);
    ExpectStock(c.settings, 101470, 300, 1);
    ExpectStock(c.settings, 101506, 100, 1);
    ExpectStock(c.settings, 101507, 100, 1);
    c.counts = {{res::obj_soldier_spawn, 6}, {res::obj_zombie_spawn, 12}, {res::obj_wall, 16}, {res::obj_closed_area, 11},
                {res::obj_closed_area_invisible, 1}, {res::obj_int_computer_police, 1}, {res::obj_light, 7},
                {res::obj_window, 3}, {res::obj_window_effect, 3}, {res::obj_fg_vent, 1}, {res::obj_room_door, 2},
                {res::obj_ammo_crate, 2}, {res::obj_wood_crate, 1}, {res::obj_accessory_crate, 1}, {res::obj_light_small, 1},
                {res::obj_light_shaking, 1}};
    ExpectRoom(h, c);
    EXPECT_NE(At(h, res::obj_int_computer_police, 588, 525), nullptr);
    CInstance* session = h.Instances(res::obj_session_survival).at(0);
    EXPECT_EQ(Get(h, session, "background_index", 0), res::bg_nmap_police_station);
    EXPECT_EQ(Get(h, session, "background_index", 7), res::bg_nmap_police_station_top);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The vaccine laboratory: its door of the second kind, the exit's own picture, the monitor's glow,
// the two coloured flickering lights, the crates (one of them with 5000) and the furniture's frames.
TEST(EncounterMapsTest, TheVaccineLab) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    // The one room here whose view doesn't start at the top, and the one laid from two tile sets:
    // 75 tiles of one and 173 of the other. Both numbers have to match.
    RoomCase c{res::r_nmap_vaccine, true, 43, {}, {}, {{res::bg_map_repair, 75}, {res::bg_hospital_tileset, 173}}};
    // The door's type of 1 makes it draw frames 2 and 3 in the next test, and the round trip
    // checks that the type is set again on return.
    c.settings = {
        {101627, nullptr, var::type, 1}, {101668, "sprite_index", 0, res::spr_door_lab},
        {101630, "sprite_index", 0, res::s_hospital_metal}, {101632, "sprite_index", 0, res::s_hospital_ammo},
        {101675, "sprite_index", 0, res::s_hospital_antibiotics}, {101631, "sprite_index", 0, res::spr_kiosk_medic_1},
        {101646, "image_index", 0, 2}, {101646, "image_angle", 0, 180}, {101647, "image_index", 0, 2},
        {101647, "image_angle", 0, 90}, {101665, "image_index", 0, 1}, {101665, "image_angle", 0, 90},
        {101651, nullptr, var::nodraw, 0},
        {101678, nullptr, var::alpha, 0.3}, {101678, nullptr, var::alpha_k, 0.1}, {101678, "image_angle", 0, 270},
        {101679, nullptr, var::alpha, 0.3}, {101679, nullptr, var::alpha_k, 0.1}, {101679, "image_angle", 0, 180},
    };
    ExpectLight(c.settings, 101651, res::spr_screen_linear, kWhite, 1, 0.7, 0.7);
    for (int light : {101654, 101655, 101656}) ExpectLight(c.settings, light, res::spr_light, -1, 0.5, 1.2, 1.2);
    // The flickering lights change their image_alpha as they run, so it is left out here and
    // checked as a range at the end. The fixed variables alpha and alpha_k are in the table above.
    ExpectLight(c.settings, 101678, res::spr_light_linear_small, kAqua, -1, 1.2, 1.2);
    ExpectLight(c.settings, 101679, res::spr_light_linear_small, kLime, -1, 1.2, 1.2);
    ExpectStock(c.settings, 101630, 100, 1);
    ExpectStock(c.settings, 101631, 5000, 1);
    ExpectStock(c.settings, 101632, 100, 1);
    ExpectStock(c.settings, 101675, 100, 1);
    c.counts = {{res::obj_soldier_spawn, 6}, {res::obj_zombie_spawn, 4}, {res::obj_wall, 14}, {res::obj_closed_area, 1},
                {res::obj_closed_area_invisible, 1}, {res::obj_int_computer_vaccine, 1}, {res::obj_int_vaccine_computer_save, 1},
                {res::obj_zombie_killer, 3}, {res::obj_window, 1}, {res::abs_explodable, 1}, {res::obj_monitor, 1},
                {res::obj_fg_camera, 2}, {res::obj_fg_wires, 2}, {res::obj_light, 7}, {res::obj_light_off, 1},
                {res::obj_light_shaking, 2}, {res::obj_medical_table, 2}, {res::obj_medical_table_small, 2}, {res::obj_door, 1},
                {res::obj_room_door, 1}, {res::obj_office_chair, 2}, {res::obj_accessory_crate, 1}, {res::obj_medical_crate, 2},
                {res::obj_ammo_crate, 1}};
    ExpectRoom(h, c);
    // The flickering lights stay between their alpha less its swing and their alpha.
    for (int step = 0; step < 20; ++step) {
      h.Step();
      for (int light : {101678, 101679}) {
        const double alpha = Get(h, ById(h, light), "image_alpha");
        EXPECT_GE(alpha, 0.2 - 1e-6) << light;
        EXPECT_LE(alpha, 0.3 + 1e-6) << light;
      }
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The laboratory door draws the second pair of its sprite's frames: 2, and 3 while hovered; the
// exit draws the laboratory's own door.
TEST(EncounterMapsTest, TheLabDoorDrawsItsOwnFramesAndTheExitItsOwnDoor) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    survivor_test::HeldCursor held;
    ASSERT_TRUE(held.Found());
    ASSERT_TRUE(EnterWithoutSquad(h, res::r_nmap_vaccine));
    CInstance* door = ById(h, 101627);
    CInstance* exit = ById(h, 101668);
    ASSERT_TRUE(door && exit);
    // Runs one step and returns the frame numbers with which the instance drew its own sprite, in
    // order. Argument 0 is the sprite and 1 the frame. Other sprites the instance may draw are
    // passed over, so the size of the list is part of the expectation.
    auto frames = [&](CInstance* of) {
      DrawLog log;
      h.Step();
      std::vector<double> drawn;
      for (const DrawCall& c : log.Calls("draw_sprite_ext", of))
        if (c.Number(0) == Get(h, of, "sprite_index")) drawn.push_back(c.Number(1));
      return drawn;
    };
    // The cursor is put on nothing first: -4 is the engine's value for no instance. This gives the
    // plain frames to compare the hovered ones with.
    survivor_test::SetCursor(h, 0, -4, 0, 0);
    EXPECT_EQ(frames(door), (std::vector<double>{2}));
    EXPECT_EQ(frames(exit), (std::vector<double>{0}));
    EXPECT_EQ(Get(h, exit, "sprite_index"), res::spr_door_lab);
    // Hovering moves the door from frame 2 to 3 and makes it draw twice, the second time for the
    // highlight, both with the same frame.
    survivor_test::SetCursor(h, 1, door->id, door->x, door->y);
    EXPECT_EQ(frames(door), (std::vector<double>{3, 3})) << "the door and its highlight";
    survivor_test::SetCursor(h, 1, exit->id, exit->x, exit->y);
    EXPECT_EQ(frames(exit), (std::vector<double>{1, 1})) << "the exit and its highlight";
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Where the windows and the exits draw their sprite: shifted by their offsets from their place.
TEST(EncounterMapsTest, WindowsAndExitsDrawAtTheirOffsets) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    // The room is entered only when it differs from the case before, so cases of one room are kept
    // together; scattered, they would still work but load the map again each time.
    const struct Case {
      int room, id;
      double dx, dy;
      int sprite;
    } cases[] = {
        {res::r_nmap_plant, 101369, 11, 0, res::spr_glass_2},      {res::r_nmap_plant, 101377, 0, 12, res::spr_glass_2},
        {res::r_nmap_plant, 101390, -3, -11, res::spr_hospital_door}, {res::r_nmap_plant, 101426, 3, -11, res::spr_hospital_door},
        {res::r_nmap_shelter, 101517, 0, 11, res::spr_glass},      {res::r_nmap_shelter, 101557, 0, 12, res::spr_hospital_door},
        {res::r_nmap_workshop, 101565, 11, 0, res::spr_glass},     {res::r_nmap_workshop, 101597, 0, 11, res::spr_glass},
        {res::r_nmap_workshop, 101603, 4, -11, res::spr_hospital_door},
        {res::r_nmap_workshop, 101604, -4, -11, res::spr_hospital_door},
        {res::r_nmap_junkyard, 101680, -12, 0, res::spr_glass_2},  {res::r_nmap_junkyard, 101685, -12, 0, res::spr_glass_2},
        {res::r_nmap_junkyard, 101686, 11, 0, res::spr_glass_2},   {res::r_nmap_junkyard, 101738, 0, 12, res::spr_hospital_door},
        {res::r_nmap_junkyard, 101739, 0, 12, res::spr_hospital_door},
        {res::r_nmap_police, 101441, 11, 0, res::spr_glass_2},     {res::r_nmap_police, 101449, 0, 12, res::spr_glass_2},
        {res::r_nmap_police, 101504, -12, 0, res::spr_glass_2},    {res::r_nmap_police, 101461, -3, -11, res::spr_hospital_door},
        {res::r_nmap_police, 101473, 3, -11, res::spr_hospital_door},
        {res::r_nmap_vaccine, 101668, 0, 0, res::spr_door_lab},
    };
    // No room has this index, so the first case always enters its room.
    int room = -1;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "room " << c.room << " instance " << c.id);
      if (c.room != room) {
        ASSERT_TRUE(EnterWithoutSquad(h, c.room));
      }
      room = c.room;
      CInstance* placed = ById(h, c.id);
      ASSERT_NE(placed, nullptr);
      // A new log for each case, so the calls counted below come from this one step and not from
      // the cases before.
      DrawLog log;
      h.Step();
      const std::vector<DrawCall> drawn = log.Calls("draw_sprite_ext", placed);
      // Exactly one call means the sprite without a highlight; a hovered exit draws twice, as the
      // laboratory's does in the test above.
      ASSERT_EQ(drawn.size(), 1u);
      EXPECT_EQ(drawn[0].Number(0), c.sprite);
      // Arguments 2 and 3 are the place drawn at. For the plant's turned window that is its own x
      // and 12 pixels below its own y; the laboratory's exit is the case without any shift.
      EXPECT_EQ(drawn[0].Number(2), placed->x + c.dx);
      EXPECT_EQ(drawn[0].Number(3), placed->y + c.dy);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A foreground layer that is clear changes no pixel of the floor under it.
TEST(EncounterMapsTest, AClearForegroundLeavesTheFloorAsItIs) {
  // This test reads pixels back, so it asks for frames that are really drawn, unlike the others
  // here.
  GameHarness game(GameHarness::Frames::kDrawn);
  const int code = game.Run([](GameHarness& h) {
    const struct Case {
      int room, x, y;
    } cases[] = {{res::r_nmap_plant, 300, 430}, {res::r_nmap_police, 300, 430}, {res::r_nmap_vaccine, 220, 480}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.room);
      ASSERT_TRUE(EnterWithoutSquad(h, c.room));
      // Taken off before the first reading, so that the colours compared are those of the floor
      // and the layer over it.
      effects_test::WithoutDarkness(h);
      CInstance* session = h.Instances(res::obj_session_survival).at(0);
      // Both conditions are needed for the comparison to mean something: with layer 7 hidden or
      // behind the floor, the two readings would agree whatever the picture held.
      ASSERT_EQ(Get(h, session, "background_foreground", 7), 1);
      ASSERT_EQ(Get(h, session, "background_visible", 7), 1);
      h.Step();
      const uint32_t covered = h.Pixel(c.x, c.y);
      // The value comes first and the index second, so this hides layer 7. Get takes the index in
      // the place where the value stands here.
      Set(h, session, "background_visible", 0, 7);
      h.Step();
      const uint32_t bare = h.Pixel(c.x, c.y);
      // The mask drops the top byte and keeps the colour. Without this check two black pixels
      // would count as an unchanged floor even if no floor was drawn at all.
      EXPECT_NE(bare & 0xFFFFFFu, 0u) << "the floor is drawn there";
      EXPECT_EQ(covered, bare) << std::hex << covered << " over " << bare;
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Out of a map and back: the map's own file puts back the stock, the windows and the doors as play
// left them, over what the creation code sets again.
TEST(EncounterMapsTest, AMapLeftAndEnteredAgainComesBackAsItWasLeft) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    const struct Case {
      int room, crate, opening;  // a window or a door; 0 for none
    } cases[] = {
        {res::r_nmap_helicopter, 101280, 0}, {res::r_nmap_plant, 101416, 101369}, {res::r_nmap_shelter, 101564, 101517},
        {res::r_nmap_workshop, 101606, 101565}, {res::r_nmap_junkyard, 101769, 101686}, {res::r_nmap_police, 101450, 101504},
        {res::r_nmap_vaccine, 101631, 101627},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.room);
      ASSERT_TRUE(EnterWithoutSquad(h, c.room));
      MarkHintsSeen(h);
      // Read from the running game instead of repeated here, so the case table needs no amounts.
      // It is also the value the maximum must have after the return.
      const double stock = Real(h.Var(ById(h, c.crate), var::interactions_remaining));
      // Three taken out is a change the creation code can't produce by itself: the police crate
      // with 500 must come back with 497.
      h.SetVar(ById(h, c.crate), var::interactions_remaining, stock - 3);
      // A case without an opening stops at the zero, before the lookup whose result is
      // dereferenced.
      const bool door = c.opening && ById(h, c.opening)->object_index == res::obj_door;
      if (door) {
        h.SetVar(ById(h, c.opening), var::ignore, 1);  // opened
      } else if (c.opening) {
        h.SetVar(ById(h, c.opening), var::is_barricaded, 1);
        h.SetVar(ById(h, c.opening), var::hit_points, 6);
      }
      // The way out and back goes through room_change and not through EnterWithoutSquad, so that
      // the map is left and entered the way play does it. The crafting map serves as the other
      // room because no case uses it.
      h.Call(res::room_change, {res::r_nmap_craft, -1});
      // The change doesn't take effect within the call, so the test waits until the new room is
      // reported before it asks for the next.
      ASSERT_TRUE(h.RunUntil([&] { return h.Room() == res::r_nmap_craft; }, 5));
      h.Call(res::room_change, {c.room, -1});
      ASSERT_TRUE(h.RunUntil([&] { return h.Room() == c.room; }, 5));
      h.Step();
      // Looked up again by id: the instances from before went with the room, and a pointer kept
      // from then would no longer be valid.
      CInstance* crate = ById(h, c.crate);
      ASSERT_NE(crate, nullptr);
      EXPECT_EQ(Real(h.Var(crate, var::interactions_remaining)), stock - 3);
      // What remains and the maximum must differ by the three taken. This shows the order on
      // entry: the creation code sets both to the full amount, then the saved file puts the lower
      // remainder over it.
      EXPECT_EQ(Real(h.Var(crate, var::interactions_maximum)), stock) << "the creation code's amount";
      if (c.opening) {
        CInstance* opening = ById(h, c.opening);
        ASSERT_NE(opening, nullptr);
        if (door) {
          EXPECT_EQ(Real(h.Var(opening, var::ignore)), 1);
          // The test never changes the type, so this checks that restoring the opened state didn't
          // lose what the creation code sets.
          EXPECT_EQ(Real(h.Var(opening, var::type)), 1) << "the laboratory's door";
        } else {
          EXPECT_EQ(Real(h.Var(opening, var::is_barricaded)), 1);
          EXPECT_EQ(Real(h.Var(opening, var::hit_points)), 6);
        }
      }
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Every encounter map is entered by a room change, without the transition screen, and starts
// without a runtime error with its mission controllers in place.
// A survivor of the right class works the last cycle of the workshop's car and of the plant's
// trapped engineer: the mission-end watcher finishes each (the repaired car in the wreck's place and
// the escape's progress; the engineer freed, one more engineer in the squad).
TEST(EncounterMapsTest, TheWorkshopsCarIsRepairedAndThePlantsEngineerFreedByTheSquad) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    MakeTextTable(h);
    MarkHintsSeen(h);
    h.SetGlobal(var::spawn_position, 0);
    // One repair or rescue each: where it takes place, who does it, how much progress completes it
    // (total), which task counter moves and by how much (gain), and how far below the target the
    // worker is placed.
    const struct Scene {
      const char* what;
      int room, object, worker;
      double total;
      int task;
      double gain, below;
    } scenes[] = {
        {"workshop car", res::r_nmap_workshop, res::obj_car_workshop_repair, res::obj_engineer, 40, 1, 80, 44},
        {"trapped engineer", res::r_nmap_plant, res::obj_int_engineer, res::obj_medic, 60, 5, 1, 44},
    };
    for (const Scene& s : scenes) {
      SCOPED_TRACE(s.what);
      ASSERT_TRUE(h.GotoRoom(s.room));
      h.Call(res::tasks_initialize);
      ASSERT_EQ(h.Instances(res::obj_gameover).size(), 1u);
      survivor_test::SetResource(h, 5, 100);  // the car's cycles are paid in components
      const std::vector<CInstance*> targets = h.Instances(s.object);
      // There has to be exactly one, because the wait below takes an empty list to mean that this
      // very target was finished.
      ASSERT_EQ(targets.size(), 1u);
      CInstance* target = targets[0];
      // Copied now, since the target is gone by the time the repaired car's place is compared.
      const double tx = target->x, ty = target->y;
      const double before = Real(h.Call(res::task, {double(s.task)}));
      // Counted before the worker is created. In the plant the worker is a medic, so one engineer
      // more at the end can only be the one set free.
      const size_t engineers = h.Instances(res::obj_engineer).size();
      // In the row of cells below the lowest one the object's box reaches.
      CInstance* worker = h.Create(s.worker, tx + 22, ty + s.below);
      ASSERT_NE(worker, nullptr);
      // One short of the total, 39 of 40 for the car and 59 of 60 for the engineer, so a single
      // cycle by the worker completes it.
      h.SetVar(target, var::quest_progress, s.total - 1);
      h.SetVar(target, var::interaction_length, 10);  // the last cycle shortened
      h.SetVar(worker, var::interaction_target, double(target->id));
      // The target's disappearance is the sign that the job was finished; the wait is limited, so
      // a worker who never gets to it fails the test instead of hanging it.
      ASSERT_TRUE(h.RunUntil([&] { return h.Instances(s.object).empty(); }, 900));
      h.Step();
      // The gain is measured against the value read before the work, so the counter's starting
      // value doesn't matter: 80 for the car, 1 for the engineer.
      EXPECT_EQ(Real(h.Call(res::task, {double(s.task)})), before + s.gain);
      if (s.object == res::obj_car_workshop_repair) {
        const std::vector<CInstance*> cars = h.Instances(res::obj_car_workshop);
        ASSERT_EQ(cars.size(), 1u);
        EXPECT_EQ(cars[0]->x, tx);
        EXPECT_EQ(cars[0]->y, ty);
      } else {
        EXPECT_EQ(h.Instances(res::obj_engineer).size(), engineers + 1);
      }
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(EncounterMapsTest, EveryEncounterMapIsEnteredByARoomChange) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    MakeTextTable(h);
    MarkHintsSeen(h);
    // These include the crafting map, the bar, the escort and the hospital, which have no table of
    // their own above, so this is where their entry is tested.
    const int rooms[] = {res::r_nmap_craft,  res::r_nmap_bar,   res::r_nmap_escort,   res::r_nmap_helicopter,
                         res::r_nmap_hospital, res::r_nmap_plant, res::r_nmap_police,   res::r_nmap_shelter,
                         res::r_nmap_workshop, res::r_nmap_vaccine, res::r_nmap_junkyard};
    // Starting from a room outside the list makes the first entry a real change like the ones
    // after it. From then on each map is left for the next.
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    for (int room : rooms) {
      SCOPED_TRACE(room);
      // Taken anew for each room, so an error is reported under the map that caused it.
      const size_t mark = h.Console().size();
      h.Call(res::room_change, {room, -1});
      ASSERT_TRUE(h.RunUntil([&] { return h.Room() == room; }, 5));
      h.Step(3);
      // Exactly one, not at least one: a second would mean that a controller was carried over from
      // the map before, or created twice.
      EXPECT_EQ(h.Instances(res::obj_interface_controller).size(), 1u);
      EXPECT_EQ(h.Instances(res::obj_movement_controller).size(), 1u);
      EXPECT_EQ(h.Instances(res::obj_bg_music).size(), 1u);
      const std::string console = ConsoleSince(h, mark);
      EXPECT_EQ(console.find("ERROR"), std::string::npos) << console;
      // The search minds upper and lower case, so messages that begin this way aren't found by the
      // check above and need their own.
      EXPECT_EQ(console.find("Error attempting"), std::string::npos) << console;
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace encounter_maps_test
