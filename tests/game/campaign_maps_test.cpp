// The campaign's maps after their start: the base, the police station's floors, the junkyard and
// the craft, bar and escort encounters. Per room every creation-code row's values and the counts
// by object; the base's hover hints by their boxes; the police station's squad by the door it came
// in through; the bar's strangers made by its markers; the escort's crates drawn anew each start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/game/grid_test_support.h"
#include "tests/game/room_setup_support.h"
#include "tests/game/survivor_test_support.h"

namespace campaign_maps_test {

namespace {

using namespace game_test;
using namespace room_setup_test;
using grid_test::EnterTestMap;
using grid_test::EnterWithoutSquad;
using grid_test::MakeTextTable;

constexpr double kWhite = 16777215, kAqua = 16776960;

// A light's settings from its creation code: sprite, tint, alpha (a negative one is not checked:
// its flicker gives it) and scale.
void ExpectLight(std::vector<Setting>& into, int id, int sprite, double colour, double alpha, double xscale, double yscale) {
  into.push_back({id, "sprite_index", 0, double(sprite)});
  into.push_back({id, nullptr, var::colour, colour});
  if (alpha >= 0) into.push_back({id, "image_alpha", 0, alpha});
  into.push_back({id, "image_xscale", 0, xscale});
  into.push_back({id, "image_yscale", 0, yscale});
}

// The survivors in the order they were made.
std::vector<CInstance*> Survivors(GameHarness& h) {
  std::vector<CInstance*> all = h.Instances(res::abs_survivor);
  std::sort(all.begin(), all.end(), [](CInstance* a, CInstance* b) { return a->id < b->id; });
  return all;
}

// The base: the window's and the door's drawing offsets, the aqua shaking lights, the white lights,
// the four hints (the first keeping its Create's frame 0) and the small wood crate; its tables,
// blockers and start points by count, and neither zombie entries nor a wave controller.
TEST(CampaignMapsTest, TheBaseAfterItsStart) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterWithoutSquad(h, res::r_map_base));
    EXPECT_FALSE(ColourDrawn(h));
    std::vector<Setting> settings = {
        {100445, nullptr, var::delta_x, 0}, {100445, nullptr, var::delta_y, 11},
        {100482, nullptr, var::visual_dx, 0}, {100482, nullptr, var::visual_dy, 11},
    };
    ExpectLight(settings, 100468, res::spr_light, kAqua, -1, 0.5, 0.6);
    ExpectLight(settings, 100469, res::spr_light, kAqua, -1, 0.3, 0.4);
    ExpectLight(settings, 100471, res::spr_light, kWhite, 1, 1.2, 1.2);
    ExpectLight(settings, 100472, res::spr_light, kWhite, 0.2, 15, 15);
    const struct {
      int id;
      double type, dx, dy, width, height;
    } hints[] = {{100474, 0, 87, -49, 125, 169},
                 {100475, 1, 41, 75, 174, 109},
                 {100476, 2, -198, -10, 109, 157},
                 {100477, 3, -226, -260, 194, 123}};
    for (const auto& hint : hints) {
      settings.push_back({hint.id, nullptr, var::type, hint.type});
      settings.push_back({hint.id, nullptr, var::dx, hint.dx});
      settings.push_back({hint.id, nullptr, var::dy, hint.dy});
      settings.push_back({hint.id, nullptr, var::width, hint.width});
      settings.push_back({hint.id, nullptr, var::height, hint.height});
      settings.push_back({hint.id, nullptr, var::alpha, 0});
    }
    ExpectStock(settings, 100484, 10, 1);
    ExpectSettings(h, settings);
    // One closed area: the tables stand on open cells, so that a survivor can be sent to each.
    ExpectCounts(h, {{res::obj_wall, 5}, {res::obj_closed_area, 1}, {res::obj_closed_area_invisible, 1},
                     {res::obj_soldier_spawn, 6}, {res::obj_zombie_spawn, 0}, {res::obj_spawn_controller, 0},
                     {res::obj_base_table_map, 1}, {res::obj_base_table_save, 1}, {res::obj_base_table_statistic, 1},
                     {res::obj_base_days_counter, 1}, {res::obj_base_tutorial, 1}, {res::obj_base_bug, 1},
                     {res::obj_base_hints, 4}, {res::obj_base_door, 1}, {res::obj_crafting_table, 1}, {res::obj_window, 1},
                     {res::obj_window_effect, 1}, {res::obj_light, 2}, {res::obj_light_shaking, 2}, {res::obj_light_small, 1},
                     {res::obj_fg_vent, 1}, {res::obj_wood_crate, 1}});
    for (CInstance* start : h.Instances(res::obj_soldier_spawn)) EXPECT_EQ(Real(h.Var(start, var::type_index)), 0) << start->id;
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Each of the base's hints brightens by a tenth a frame while the mouse is inside its box, its
// edges included, and darkens otherwise; the others stay dark. The mouse goes where the window can
// put it, and the expectation follows where it went.
TEST(CampaignMapsTest, TheBaseHintsBrightenOverTheirBoxesEdgesIncluded) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterWithoutSquad(h, res::r_map_base));
    MarkHintsSeen(h);
    const struct Box {
      int id, left, top, right, bottom;
      bool Holds(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    } boxes[] = {{100474, 180, 217, 305, 386}, {100475, 374, 193, 548, 302}, {100476, 675, 274, 784, 431},
                 {100477, 322, 332, 516, 455}};
    for (const Box& box : boxes) {
      SCOPED_TRACE(box.id);
      const struct Probe {
        int x, y;
      } probes[] = {{box.left, box.top},     {box.right, box.bottom}, {box.left, box.bottom}, {box.right, box.top},
                    {box.left - 3, box.top}, {box.right + 3, box.bottom}, {box.left, box.top - 3}, {box.right, box.bottom + 3}};
      int edgesReached = 0;
      for (const Probe& p : probes) {
        for (const Box& b : boxes) h.SetVar(ById(h, b.id), var::alpha, 0.5);
        const auto [mx, my] = h.MoveMouse(p.x, p.y);
        edgesReached += (mx == p.x && my == p.y && box.Holds(p.x, p.y));
        h.Step();
        for (const Box& b : boxes) {
          EXPECT_NEAR(Real(h.Var(ById(h, b.id), var::alpha)), b.Holds(mx, my) ? 0.6 : 0.4, 1e-9)
              << b.id << " with the mouse at " << mx << "," << my;
        }
      }
      EXPECT_GE(edgesReached, 1) << "no corner of the box was reached exactly";
    }
    // Held inside: 0.1 a frame up to 1; outside again: down by 0.1 to 0.
    for (const Box& b : boxes) h.SetVar(ById(h, b.id), var::alpha, 0);
    h.MoveMouse(240, 300);
    CInstance* first = ById(h, 100474);
    std::vector<double> seen;
    for (int frame = 0; frame < 12; ++frame) {
      h.Step();
      seen.push_back(Real(h.Var(first, var::alpha)));
    }
    h.MoveMouse(640, 100);
    for (int frame = 0; frame < 11; ++frame) {
      h.Step();
      seen.push_back(Real(h.Var(first, var::alpha)));
    }
    const std::vector<double> expected = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1, 1, 1,
                                          0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3, 0.2, 0.1, 0, 0};
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_NEAR(seen[i], expected[i], 1e-9) << i;
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The police station's ground floor: the wide glass in both windows with their offsets, the
// chairs' frames (three on one point), the start groups, the room doors' offsets and the lights;
// its blockers, zombie entries and furniture by count.
TEST(CampaignMapsTest, ThePoliceStationGroundFloorAfterItsStart) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterWithoutSquad(h, res::r_map_police_1));
    EXPECT_TRUE(ColourDrawn(h));
    std::vector<Setting> settings = {
        {100735, "sprite_index", 0, res::spr_glass_2}, {100735, nullptr, var::sprite_hover, res::spr_glass_2_hover},
        {100735, nullptr, var::delta_x, -12},
        {100736, "sprite_index", 0, res::spr_glass_2}, {100736, nullptr, var::sprite_hover, res::spr_glass_2_hover},
        {100736, nullptr, var::delta_y, -11},
        {100799, nullptr, var::visual_dy, -11}, {100800, nullptr, var::visual_dx, 11}, {100801, nullptr, var::visual_dy, 12},
    };
    for (int chair = 100745; chair <= 100750; ++chair) settings.push_back({chair, "image_index", 0, 6});
    for (int chair = 100751; chair <= 100755; ++chair) settings.push_back({chair, "image_index", 0, 5});
    for (int start = 100763; start <= 100780; ++start)
      settings.push_back({start, nullptr, var::type_index, start <= 100768 ? 1.0 : start <= 100774 ? 2.0 : 0.0});
    ExpectLight(settings, 100804, res::spr_light, kWhite, 1, 1.5, 1.5);
    ExpectLight(settings, 100805, res::spr_light, kAqua, -1, 0.3, 0.4);
    ExpectLight(settings, 100806, res::spr_light, kWhite, 0.1, 5, 5);
    for (int light = 100814; light <= 100816; ++light) settings.push_back({light, "sprite_index", 0, res::spr_light_linear_small});
    ExpectSettings(h, settings);
    // The three chairs on one point are three instances.
    size_t stacked = 0;
    for (CInstance* chair : h.Instances(res::obj_office_chair)) stacked += std::lround(chair->x) == 234 && std::lround(chair->y) == 259;
    EXPECT_EQ(stacked, 3u);
    ExpectCounts(h, {{res::obj_wall, 9}, {res::obj_closed_area, 8}, {res::obj_closed_area_invisible, 3},
                     {res::obj_soldier_spawn, 18}, {res::obj_zombie_spawn, 11}, {res::obj_spawn_controller, 1},
                     {res::obj_light, 6}, {res::obj_light_shaking, 1}, {res::obj_light_small, 3}, {res::obj_office_chair, 11},
                     {res::obj_room_door, 3}, {res::obj_window, 2}, {res::obj_window_effect, 2}, {res::obj_int_computer_3, 1},
                     {res::obj_fg_vent, 1}});
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The squad saved by the game takes the start points of the entry it came in by: the n-th survivor
// the n-th point of the group, by the south, west or north door.
TEST(CampaignMapsTest, ThePoliceStationSquadStartsByTheDoorOfItsEntry) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    MakeTextTable(h);
    MarkHintsSeen(h);
    ASSERT_TRUE(EnterTestMap(h));
    for (int k = 0; k < 6; ++k) {
      const int object = k % 3 == 0 ? res::obj_soldier : k % 3 == 1 ? res::obj_medic : res::obj_engineer;
      ASSERT_NE(h.Create(object, 100 + 44 * k, 100), nullptr);
    }
    h.Call(res::ini_open_with_erase, {Str("survivors.ini")});
    h.Call(res::state_survivors_save);
    h.Call(res::ini_close_secure);
    const double groups[3][6][2] = {
        {{242, 594}, {286, 594}, {242, 550}, {286, 550}, {330, 550}, {374, 550}},  // south
        {{110, 462}, {110, 418}, {110, 374}, {154, 374}, {154, 418}, {154, 462}},  // west
        {{374, 154}, {418, 154}, {462, 154}, {374, 198}, {418, 198}, {462, 198}},  // north
    };
    for (int entry = 0; entry < 3; ++entry) {
      SCOPED_TRACE(entry);
      h.SetGlobal(var::spawn_position, entry);
      ASSERT_TRUE(h.GotoRoom(res::rm_gameover));
      ASSERT_TRUE(h.GotoRoom(res::r_map_police_1));
      const std::vector<CInstance*> squad = Survivors(h);
      ASSERT_EQ(squad.size(), 6u);
      for (size_t n = 0; n < squad.size(); ++n) {
        EXPECT_EQ(squad[n]->x, groups[entry][n][0]) << n;
        EXPECT_EQ(squad[n]->y, groups[entry][n][1]) << n;
      }
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The station's offices: the wide glass and offsets of both windows, the chairs' frames, the room
// door's offset, the oval aqua flicker and the wash, the small wood crate; counts by object.
TEST(CampaignMapsTest, ThePoliceStationOfficesAfterTheirStart) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterWithoutSquad(h, res::r_map_police_2));
    EXPECT_TRUE(ColourDrawn(h));
    std::vector<Setting> settings = {
        {100821, "sprite_index", 0, res::spr_glass_2}, {100821, nullptr, var::sprite_hover, res::spr_glass_2_hover},
        {100821, nullptr, var::delta_y, 12},
        {100863, "sprite_index", 0, res::spr_glass_2}, {100863, nullptr, var::sprite_hover, res::spr_glass_2_hover},
        {100863, nullptr, var::delta_y, -11},
        {100827, "image_index", 0, 6}, {100828, "image_index", 0, 6}, {100829, "image_index", 0, 4},
        {100830, "image_index", 0, 5}, {100831, "image_index", 0, 5},
        {100852, nullptr, var::visual_dx, -12},
        {100862, "sprite_index", 0, res::spr_wood_small},
        {100874, "sprite_index", 0, res::spr_light_linear_small},
    };
    ExpectLight(settings, 100855, res::spr_light, kAqua, -1, 0.4, 0.3);
    ExpectLight(settings, 100856, res::spr_light, kWhite, 0.1, 5, 5);
    ExpectStock(settings, 100862, 100, 1);
    ExpectSettings(h, settings);
    for (CInstance* start : h.Instances(res::obj_soldier_spawn)) EXPECT_EQ(Real(h.Var(start, var::type_index)), 0) << start->id;
    ExpectCounts(h, {{res::obj_wall, 7}, {res::obj_closed_area, 5}, {res::obj_closed_area_invisible, 1},
                     {res::obj_soldier_spawn, 6}, {res::obj_zombie_spawn, 12}, {res::obj_spawn_controller, 1},
                     {res::obj_light, 5}, {res::obj_light_shaking, 1}, {res::obj_light_small, 1}, {res::obj_office_chair, 5},
                     {res::obj_window, 2}, {res::obj_window_effect, 1}, {res::obj_room_door, 1}, {res::obj_wood_crate, 1},
                     {res::obj_int_computer, 1}});
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The station's infirmary: the windows, the medical tables' frames, the two supply crates, the
// room door and the lights; counts by object.
TEST(CampaignMapsTest, ThePoliceStationInfirmaryAfterItsStart) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterWithoutSquad(h, res::r_map_police_3));
    EXPECT_TRUE(ColourDrawn(h));
    std::vector<Setting> settings = {
        {100924, nullptr, var::visual_dy, -11},
        {100934, "sprite_index", 0, res::spr_light_linear_small},
    };
    for (int window : {100877, 100890}) {
      settings.push_back({window, "sprite_index", 0, res::spr_glass_2});
      settings.push_back({window, nullptr, var::sprite_hover, res::spr_glass_2_hover});
      settings.push_back({window, nullptr, var::delta_y, 12});
    }
    const std::pair<int, double> tables[] = {{100889, 5}, {100891, 6}, {100892, 5}, {100893, 7},
                                             {100894, 6}, {100895, 4}, {100914, 4}};
    for (const auto& [table, frame] : tables) settings.push_back({table, "image_index", 0, frame});
    ExpectStock(settings, 100896, 200, 1);
    ExpectStock(settings, 100897, 200, 1);
    ExpectLight(settings, 100927, res::spr_light, kWhite, 1, 1.2, 1.2);
    ExpectLight(settings, 100928, res::spr_light, kWhite, 0.1, 5, 5);
    ExpectSettings(h, settings);
    ExpectCounts(h, {{res::obj_wall, 7}, {res::obj_closed_area, 2}, {res::obj_closed_area_invisible, 1},
                     {res::obj_soldier_spawn, 6}, {res::obj_zombie_spawn, 15}, {res::obj_spawn_controller, 1},
                     {res::obj_light, 6}, {res::obj_light_small, 1}, {res::obj_medical_table, 7}, {res::obj_window, 2},
                     {res::obj_window_effect, 2}, {res::obj_room_door, 1}, {res::obj_ammo_crate, 1},
                     {res::obj_accessory_crate, 1}, {res::obj_fg_vent, 1}});
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The junkyard: its controllers above the room, the windows' glass and offsets, the crates' stock,
// the doors' offsets, the 3 x 3 white floodlights and the faint wash; counts by object.
TEST(CampaignMapsTest, TheJunkyardAfterItsStart) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterWithoutSquad(h, res::r_map_junkyard));
    EXPECT_FALSE(ColourDrawn(h));
    // (The interface controller moves itself to the view's corner.)
    for (int controller : {res::obj_movement_controller, res::obj_spawn_controller, res::obj_effects_controller,
                           res::obj_session_survival, res::obj_lighting_controller, res::obj_bg_music}) {
      ASSERT_EQ(h.Instances(controller).size(), 1u) << controller;
      EXPECT_EQ(h.Instances(controller)[0]->y, -88) << controller;
    }
    std::vector<Setting> settings = {
        {100937, nullptr, var::delta_x, -12}, {100942, nullptr, var::delta_x, -12}, {100943, nullptr, var::delta_x, 11},
        {100996, nullptr, var::visual_dy, 12}, {100997, nullptr, var::visual_dy, 12},
    };
    for (int window : {100937, 100942, 100943}) {
      settings.push_back({window, "sprite_index", 0, res::spr_glass_2});
      settings.push_back({window, nullptr, var::sprite_hover, res::spr_glass_2_hover});
    }
    ExpectStock(settings, 100946, 200, 1);
    ExpectStock(settings, 100947, 200, 1);
    ExpectStock(settings, 100948, 100, 1);
    ExpectStock(settings, 100949, 100, 1);
    for (int light : {101000, 101001, 101002, 101011, 101012, 101013, 101014, 101015, 101016})
      ExpectLight(settings, light, res::spr_light, kWhite, 1, 1.2, 1.2);
    ExpectLight(settings, 101003, res::spr_light, kWhite, 0.1, 20, 20);
    ExpectSettings(h, settings);
    // The floodlights stand on a 3 x 3 grid.
    for (int x : {132, 308, 484})
      for (int y : {176, 352, 528}) EXPECT_NE(At(h, res::obj_light, x, y), nullptr) << x << "," << y;
    ExpectCounts(h, {{res::obj_wall, 8}, {res::obj_closed_area, 16}, {res::obj_closed_area_invisible, 1},
                     {res::obj_soldier_spawn, 6}, {res::obj_zombie_spawn, 18}, {res::obj_light, 10}, {res::obj_light_small, 2},
                     {res::obj_window, 3}, {res::obj_window_effect, 3}, {res::obj_room_door, 2}, {res::obj_wood_crate, 2},
                     {res::obj_accessory_crate, 2}});
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The craft room: the window keeps its glass and only moves its picture, the white light and the
// wash, the door's offset, the cone, the ammunition crate and the hint over its box, dark at first;
// no zombie entries and no wave controller.
TEST(CampaignMapsTest, TheCraftRoomAfterItsStart) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterWithoutSquad(h, res::r_nmap_craft));
    EXPECT_FALSE(ColourDrawn(h));
    std::vector<Setting> settings = {
        {101020, "sprite_index", 0, res::spr_glass}, {101020, nullptr, var::sprite_hover, res::spr_glass_hover},
        {101020, nullptr, var::delta_x, 11}, {101020, nullptr, var::delta_y, 0},
        {101039, nullptr, var::visual_dy, -11},
        {101051, "sprite_index", 0, res::spr_light_linear_small}, {101051, "image_alpha", 0, 1},
        {101056, nullptr, var::type, 4}, {101056, nullptr, var::dx, -232}, {101056, nullptr, var::dy, -215},
        {101056, nullptr, var::width, 251}, {101056, nullptr, var::height, 175}, {101056, nullptr, var::alpha, 0},
    };
    ExpectLight(settings, 101028, res::spr_light, kWhite, 1, 1.2, 1.2);
    ExpectLight(settings, 101029, res::spr_light, kWhite, 0.2, 15, 15);
    ExpectStock(settings, 101055, 50, 5);
    ExpectSettings(h, settings);
    ExpectCounts(h, {{res::obj_wall, 6}, {res::obj_closed_area, 3}, {res::obj_closed_area_invisible, 2},
                     {res::obj_soldier_spawn, 6}, {res::obj_zombie_spawn, 0}, {res::obj_spawn_controller, 0},
                     {res::obj_crafting_table, 1}, {res::obj_base_bug, 3}, {res::obj_base_hints, 1}, {res::obj_light, 2},
                     {res::obj_light_small, 2}, {res::obj_window, 1}, {res::obj_window_effect, 1}, {res::obj_room_door, 1},
                     {res::obj_ammo_crate, 1}, {res::obj_fg_vent, 1}});
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The bar: windows, the bar's own crate sprite and the plain one, the south doors' offsets, the
// white lights, the green cone (its placement scale hidden by its Create); the three markers make
// one stranger each, in their order, on their own cells; the markers stay where they stand and the
// kind last written stays 0.
TEST(CampaignMapsTest, TheBarAfterItsStartHoldsThreeStrangers) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    h.SetGlobal(var::new_encounter_type, 2);
    ASSERT_TRUE(EnterWithoutSquad(h, res::r_nmap_bar));
    EXPECT_TRUE(ColourDrawn(h));
    std::vector<Setting> settings = {
        {101066, "sprite_index", 0, res::s_bar_ammo}, {101088, "sprite_index", 0, res::spr_bullets_normal},
        {101077, nullptr, var::visual_dy, -11}, {101077, nullptr, var::visual_dx, -3},
        {101091, nullptr, var::visual_dy, -11}, {101091, nullptr, var::visual_dx, 3},
        {101057, nullptr, var::delta_x, 11}, {101065, nullptr, var::delta_y, 12},
        {101126, "sprite_index", 0, res::spr_light_linear_small}, {101126, nullptr, var::colour, 32768},
        {101126, "image_xscale", 0, 1.2}, {101126, "image_yscale", 0, 1.2}, {101126, "image_angle", 0, 270},
    };
    for (int window : {101057, 101065}) {
      settings.push_back({window, "sprite_index", 0, res::spr_glass_2});
      settings.push_back({window, nullptr, var::sprite_hover, res::spr_glass_2_hover});
    }
    ExpectStock(settings, 101066, 300, 1);
    ExpectStock(settings, 101088, 150, 1);
    ExpectLight(settings, 101080, res::spr_light, kWhite, 1, 1.2, 1.2);
    ExpectLight(settings, 101122, res::spr_light, kWhite, 1, 1.2, 1.2);
    ExpectLight(settings, 101081, res::spr_light, kWhite, 0.1, 5, 5);
    ExpectSettings(h, settings);
    ExpectCounts(h, {{res::obj_wall, 15}, {res::obj_closed_area, 13}, {res::obj_closed_area_invisible, 1},
                     {res::obj_soldier_spawn, 6}, {res::obj_zombie_spawn, 8}, {res::obj_light, 7}, {res::obj_light_shaking, 1},
                     {res::obj_window, 2}, {res::obj_window_effect, 2}, {res::obj_room_door, 2}, {res::obj_ammo_crate, 2},
                     {res::obj_enc_spawn_position, 3}, {res::obj_fg_vent, 1}, {res::obj_soldier_encounter, 3}});

    const struct {
      int marker;
      double x, y, kind;
    } expected[] = {{101123, 154, 418, 3}, {101124, 770, 418, 3}, {101125, 550, 198, 0}};
    std::vector<CInstance*> strangers = h.Instances(res::obj_soldier_encounter);
    std::sort(strangers.begin(), strangers.end(), [](CInstance* a, CInstance* b) { return a->id < b->id; });
    ASSERT_EQ(strangers.size(), 3u);
    for (size_t n = 0; n < 3; ++n) {
      SCOPED_TRACE(n);
      CInstance* marker = ById(h, expected[n].marker);
      ASSERT_NE(marker, nullptr);
      EXPECT_EQ(marker->x, expected[n].x);
      EXPECT_EQ(marker->y, expected[n].y);
      EXPECT_EQ(strangers[n]->x, expected[n].x);
      EXPECT_EQ(strangers[n]->y, expected[n].y);
    }
    EXPECT_EQ(Real(h.Global(var::new_encounter_type)), 0) << "the last marker's kind stays";
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Each marker writes its kind before it makes its stranger, and the stranger takes it: 3, 3, then 0
// for the one by the north wall.
TEST(CampaignMapsTest, TheBarStrangersTakeTheirMarkersKinds) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    h.SetGlobal(var::new_encounter_type, 1);
    ASSERT_TRUE(EnterWithoutSquad(h, res::r_nmap_bar));
    std::vector<CInstance*> strangers = h.Instances(res::obj_soldier_encounter);
    std::sort(strangers.begin(), strangers.end(), [](CInstance* a, CInstance* b) { return a->id < b->id; });
    ASSERT_EQ(strangers.size(), 3u);
    const double kinds[] = {3, 3, 0};
    for (size_t n = 0; n < 3; ++n) EXPECT_EQ(Real(h.Var(strangers[n], var::tag_number)), kinds[n]) << n;
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The escort street: the doors' offsets and the white lights; each start draws the four random
// crates anew from 20 to 60 (full at the start) while the accessory crate holds 100. Over many
// seeds the draws spread across the range and differ between crates.
TEST(CampaignMapsTest, TheEscortStreetDrawsItsRandomCratesAtEachStart) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterWithoutSquad(h, res::r_nmap_escort));
    EXPECT_TRUE(ColourDrawn(h));
    std::vector<Setting> settings = {
        {101136, nullptr, var::visual_dy, -3}, {101136, nullptr, var::visual_dx, 12},
        {101150, nullptr, var::visual_dy, 3},  {101150, nullptr, var::visual_dx, 12},
        {101190, nullptr, var::visual_dy, 3},  {101190, nullptr, var::visual_dx, -12},
        {101191, nullptr, var::visual_dy, 3},  {101191, nullptr, var::visual_dx, -12},
    };
    for (int light : {101139, 101192, 101193}) ExpectLight(settings, light, res::spr_light, kWhite, 1, 1.2, 1.2);
    ExpectStock(settings, 101147, 100, 1);
    ExpectSettings(h, settings);
    ExpectCounts(h, {{res::obj_wall, 21}, {res::obj_closed_area, 2}, {res::obj_closed_area_invisible, 17},
                     {res::obj_soldier_spawn, 6}, {res::obj_zombie_spawn, 10}, {res::obj_light, 7}, {res::obj_room_door, 4},
                     {res::obj_window, 0}, {res::obj_wood_crate, 3}, {res::obj_accessory_crate, 2}});

    const int crates[] = {101148, 101149, 101188, 101189};
    double lowest = 100, highest = 0;
    int unequal = 0;
    std::set<double> seen;
    for (int seed = 1; seed <= 24; ++seed) {
      SCOPED_TRACE(seed);
      Builtin(h, "random_set_seed", {double(seed)});
      ASSERT_TRUE(h.GotoRoom(res::rm_gameover));
      ASSERT_TRUE(EnterWithoutSquad(h, res::r_nmap_escort));
      std::set<double> thisStart;
      for (int crate : crates) {
        CInstance* c = ById(h, crate);
        ASSERT_NE(c, nullptr) << crate;
        const double amount = Real(h.Var(c, var::interactions_maximum));
        EXPECT_EQ(amount, std::floor(amount)) << crate;
        EXPECT_GE(amount, 20) << crate;
        EXPECT_LE(amount, 60) << crate;
        EXPECT_EQ(Real(h.Var(c, var::interactions_remaining)), amount) << crate;
        EXPECT_EQ(Real(h.Var(c, var::mined_at_one_time)), 1) << crate;
        lowest = std::min(lowest, amount);
        highest = std::max(highest, amount);
        thisStart.insert(amount);
        seen.insert(amount);
      }
      unequal += thisStart.size() > 1;
      EXPECT_EQ(Real(h.Var(ById(h, 101147), var::interactions_maximum)), 100);
    }
    EXPECT_LE(lowest, 25);
    EXPECT_GE(highest, 55);
    EXPECT_GE(seen.size(), 20u) << "96 draws cover much of the 41 amounts";
    EXPECT_GE(unequal, 20) << "the four draws are apart";
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace campaign_maps_test
