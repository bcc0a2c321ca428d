// Room setup on the survival maps and the tutorial street: the placement values, the Create events
// and the creation code in their order (scales, alpha from the placement colour's top byte, code
// that makes no instance of its own, code run again on a revisit), each room's creation code rows
// after its start with its counts by object, and the way each mission ends.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/world/instance.h"
#include "engine/world/room.h"
#include "tests/game/effects_test_support.h"
#include "tests/game/grid_test_support.h"
#include "tests/game/map_objects_test_support.h"
#include "tests/game/room_setup_support.h"
#include "tests/game/survivor_test_support.h"

namespace room_setup_test {

namespace {

using namespace game_test;
using effects_test::Get;
using grid_test::EnterWithoutSquad;
using grid_test::MakeTextTable;
using map_objects_test::ForcedRandom;
using namespace room_setup_test;
using survivor_test::HeldCursor;
using survivor_test::Resource;
using survivor_test::Select;
using survivor_test::SetCursor;

constexpr double kNoone = -4;
constexpr double kUse = 1;  // the cursor over something to work at
constexpr int kComponents = 5;

// Placement, Create and creation code in their order: a light's Create scale overrides its
// placement and its code overrides both; kinds whose Create sets no scale keep the placement's;
// the top byte of the placement colour is the alpha (a window pane's Create then fades it a tenth);
// instances made during play run their Create only.
TEST(RoomSetupTest, PlacementCreateAndCreationCodeApplyInTheirOrder) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterWithoutSquad(h, res::r_map_tutorial));
    CInstance* wash = ById(h, 100403);
    ASSERT_NE(wash, nullptr);
    CInstance* lamp = ById(h, 100399);
    ASSERT_NE(lamp, nullptr);
    CInstance* made = h.Create(res::obj_light, 100, 100);
    CInstance* madeSmall = h.Create(res::obj_light_small, 100, 100);
    const struct Case {
      const char* what;
      CInstance* instance;
      double xscale, yscale, alpha;
    } tutorial[] = {
        {"placed 50 x 50, Create 1.2, code 20", wash, 20, 20, 0.1},
        {"placed 1, code 2", lamp, 2, 2, 1},
        {"made during play: Create's 1.2", made, 1.2, 1.2, -1},
        {"small, made during play: no code, scale 1", madeSmall, 1, 1, -1},
    };
    for (const Case& c : tutorial) {
      SCOPED_TRACE(c.what);
      ASSERT_NE(c.instance, nullptr);
      EXPECT_NEAR(Get(h, c.instance, "image_xscale"), c.xscale, 1e-5);
      EXPECT_NEAR(Get(h, c.instance, "image_yscale"), c.yscale, 1e-5);
      if (c.alpha >= 0) {
        EXPECT_NEAR(Get(h, c.instance, "image_alpha"), c.alpha, 1e-5);
      }
    }
    EXPECT_EQ(Get(h, madeSmall, "sprite_index"), res::spr_light_small) << "no code gave it the cone";
    // A container made during play keeps its Create's stock: 5 at most, 3 left, 5 per action.
    CInstance* crate = h.Create(res::obj_ammo_crate, 200, 200);
    EXPECT_EQ(Real(h.Var(crate, var::interactions_maximum)), 5);
    EXPECT_EQ(Real(h.Var(crate, var::interactions_remaining)), 3);
    EXPECT_EQ(Real(h.Var(crate, var::mined_at_one_time)), 5);

    ASSERT_TRUE(EnterWithoutSquad(h, res::r_map_repair));
    CInstance* narrow = At(h, res::obj_light_small, 527, 153);
    CInstance* flicker = At(h, res::obj_light_off, 528, 262);
    CInstance* pane = At(h, res::obj_window_effect, 837, 395);
    CInstance* plainPane = At(h, res::obj_window_effect, 175, 528);
    CInstance* tv = At(h, res::spr_tv, 410, 473);
    const struct Placed {
      const char* what;
      CInstance* instance;
      double xscale, yscale, alpha, blend;
    } repair[] = {
        {"small light without code keeps its placement scale and its Create's alpha", narrow, 3.77, 4.145833, 0.8,
         16777215},
        {"flickering light without code keeps its placement scale", flicker, 3.02, 5.35, -1, 16777215},
        {"pane with alpha 0xAA, faded a tenth by its Create", pane, 1, 1, 170.0 / 255 * 0.9, 16777215},
        {"pane opaque white, faded a tenth", plainPane, 1, 1, 0.9, 16777215},
        {"opaque black: blend 0 at full alpha", tv, 1, 1, 1, 0},
    };
    for (const Placed& c : repair) {
      SCOPED_TRACE(c.what);
      ASSERT_NE(c.instance, nullptr);
      EXPECT_NEAR(Get(h, c.instance, "image_xscale"), c.xscale, 1e-5);
      EXPECT_NEAR(Get(h, c.instance, "image_yscale"), c.yscale, 1e-5);
      if (c.alpha >= 0) {
        EXPECT_NEAR(Get(h, c.instance, "image_alpha"), c.alpha, 1e-5);
      }
      EXPECT_EQ(Get(h, c.instance, "image_blend"), c.blend);
    }
    // The room's plain lights: their Create's 1.2 whatever the grid placed.
    for (CInstance* light : h.Instances(res::obj_light)) {
      if (light->object_index == res::obj_light) {
        EXPECT_NEAR(Get(h, light, "image_xscale"), 1.2, 1e-5);
      }
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Creation code runs on every entry into a map: what play changed is set again.
TEST(RoomSetupTest, EnteringAMapAgainRunsItsCreationCodeAgain) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterWithoutSquad(h, res::r_map_repair));
    CInstance* crate = ById(h, 100057);
    ASSERT_NE(crate, nullptr);
    h.SetVar(crate, var::interactions_remaining, 7);
    h.SetVar(crate, var::mined_at_one_time, 2);
    CInstance* door = ById(h, 100059);
    ASSERT_NE(door, nullptr);
    h.SetVar(door, var::outside, 0);
    ASSERT_TRUE(EnterWithoutSquad(h, res::r_map_survivor));
    ASSERT_TRUE(EnterWithoutSquad(h, res::r_map_repair));
    std::vector<Setting> settings;
    ExpectStock(settings, 100057, 3000, 5);
    settings.push_back({100059, nullptr, var::outside, 1});
    ExpectSettings(h, settings);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The repair map: its containers, furniture frames, outer doors and the aqua shaking light; the
// building's walls, doors and windows, lights, furniture and markers by count. The tables' frames
// are set before any Room Start: with every chance drawn high, only the unrotated table showing
// frame 2 lights its smoke.
TEST(RoomSetupTest, TheRepairMapAfterItsStart) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    {
      ForcedRandom high(h, std::vector<double>(2000, 0.99));
      ASSERT_TRUE(EnterWithoutSquad(h, res::r_map_repair));
    }
    EXPECT_NE(At(h, res::obj_part_smoke_small, 352 + 35, 616 + 30), nullptr) << "table 100046";
    EXPECT_EQ(At(h, res::obj_part_smoke_small, 221 + 35, 309 + 30), nullptr) << "table 100048, frame 1";
    EXPECT_EQ(At(h, res::obj_part_smoke_small, 396 + 35, 219 + 30), nullptr) << "table 100049, rotated";
    EXPECT_TRUE(ColourDrawn(h));
    std::vector<Setting> settings = {
        {100046, "image_index", 0, 2}, {100048, "image_index", 0, 1}, {100049, "image_index", 0, 0},
        {100115, "image_index", 0, 1}, {100118, "image_index", 0, 1},
        {100148, "sprite_index", 0, res::spr_light}, {100148, "image_xscale", 0, 0.8}, {100148, "image_yscale", 0, 0.5},
        {100148, nullptr, var::colour, 16776960},
    };
    ExpectStock(settings, 100053, 100, 1);
    ExpectStock(settings, 100054, 300, 1);
    ExpectStock(settings, 100055, 1000, 5);
    ExpectStock(settings, 100056, 100, 1);
    ExpectStock(settings, 100057, 3000, 5);
    ExpectStock(settings, 100093, 200, 1);
    ExpectStock(settings, 100125, 500, 1);
    for (int door : {100059, 100060, 100062, 100085, 100086}) settings.push_back({door, nullptr, var::outside, 1});
    ExpectSettings(h, settings);
    // The four inner doors stay inside.
    int inner = 0;
    for (CInstance* door : h.Instances(res::obj_door))
      if (door->object_index == res::obj_door && door->id != 100059 && door->id != 100060 && door->id != 100062 &&
          door->id != 100085 && door->id != 100086) {
        ++inner;
        EXPECT_EQ(Real(h.Var(door, var::outside)), 0) << door->id;
      }
    EXPECT_EQ(inner, 4);
    ExpectCounts(h, {{res::obj_wall, 23}, {res::obj_closed_area, 1}, {res::obj_door, 9}, {res::obj_window, 5},
                     {res::obj_window_effect, 5}, {res::obj_soldier_spawn, 6}, {res::obj_zombie_spawn, 22},
                     {res::obj_light, 12}, {res::obj_light_small, 2}, {res::obj_light_static, 1}, {res::obj_light_off, 1},
                     {res::obj_light_shaking, 1}, {res::obj_table, 3}, {res::obj_stool, 8}, {res::obj_office_chair, 3},
                     {res::obj_plant, 3}, {res::obj_car_quest, 1}, {res::obj_crafting_table, 1}, {res::obj_ammo_crate, 2},
                     {res::obj_wood_crate, 2}, {res::obj_medical_crate, 1}, {res::obj_accessory_crate, 2},
                     {res::obj_enc_spawn_position, 5}, {res::obj_enc_turret_spawn_pos, 4},
                     {res::obj_survivor_extra_spawn_pos, 15}, {res::obj_spawn_controller, 1}});
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The survivor map: its four containers (the kiosk's second picture and offset highlight), the
// north door out and the stools' frame; the windows take the wide glass; the room does not clear
// with its colour.
TEST(RoomSetupTest, TheSurvivorMapAfterItsStart) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterWithoutSquad(h, res::r_map_survivor));
    EXPECT_FALSE(ColourDrawn(h));
    std::vector<Setting> settings = {
        {100182, "sprite_index", 0, res::spr_kiosk_medic_2}, {100182, nullptr, var::visual_dx, 12},
        {100186, nullptr, var::outside, 1},
        {100267, "image_index", 0, 1}, {100268, "image_index", 0, 1}, {100269, "image_index", 0, 1},
    };
    ExpectStock(settings, 100179, 50000, 1);
    ExpectStock(settings, 100180, 10000, 1);
    ExpectStock(settings, 100181, 500000, 5);
    ExpectStock(settings, 100182, 10000, 1);
    ExpectSettings(h, settings);
    for (CInstance* door : h.Instances(res::obj_door)) {
      if (door->object_index == res::obj_door && door->id != 100186) {
        EXPECT_EQ(Real(h.Var(door, var::outside)), 0) << door->id;
      }
    }
    for (CInstance* window : h.Instances(res::obj_window)) EXPECT_EQ(Get(h, window, "sprite_index"), res::spr_glass_2);
    ExpectCounts(h, {{res::obj_wall, 14}, {res::obj_closed_area, 7}, {res::obj_door, 3}, {res::obj_window, 5},
                     {res::obj_window_effect, 5}, {res::obj_soldier_spawn, 6}, {res::obj_zombie_spawn, 24},
                     {res::obj_light, 8}, {res::obj_light_small, 1}, {res::obj_light_shaking, 1}, {res::obj_light_sliced, 1},
                     {res::obj_stool, 3}, {res::obj_table, 1}, {res::obj_crafting_table, 1}, {res::obj_fg_vent, 1},
                     {res::obj_enc_spawn_position, 4}, {res::obj_enc_turret_spawn_pos, 3},
                     {res::obj_survivor_extra_spawn_pos, 11}, {res::obj_spawn_controller, 1}});
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The tutorial street: the ambulance's halves and the car's trunk, the lights (the wash, the car
// head lights of which only the car's is named, the mirrored cones, the white flicker) and the
// slowed wiring; the closed areas, points and lights by count.
TEST(RoomSetupTest, TheTutorialStreetAfterItsStart) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterWithoutSquad(h, res::r_map_tutorial));
    std::vector<Setting> settings = {
        {100403, "image_xscale", 0, 20}, {100403, "image_alpha", 0, 0.1},
        {100404, "sprite_index", 0, res::spr_car_light}, {100404, nullptr, var::colour, 16777215}, {100404, "image_xscale", 0, 1},
        {100404, nullptr, var::nodraw, 0},
        {100408, "image_speed", 0, 0.4},
        {100409, "sprite_index", 0, res::spr_car_light}, {100409, "image_alpha", 0, 1},
        {100410, "sprite_index", 0, res::spr_light_linear_small}, {100410, "image_xscale", 0, 1},
        {100411, "sprite_index", 0, res::spr_light_linear_small},
        {100412, "sprite_index", 0, res::spr_light_linear_small}, {100412, "image_xscale", 0, -1},
        {100413, "image_xscale", 0, -1},
        {100440, "sprite_index", 0, res::spr_light}, {100440, nullptr, var::colour, 16777215}, {100440, "image_xscale", 0, 2},
        {100440, "image_yscale", 0, 2},
    };
    for (int lamp : {100399, 100400, 100401, 100402}) {
      settings.push_back({lamp, "image_xscale", 0, 2});
      settings.push_back({lamp, "image_alpha", 0, 1});
    }
    ExpectStock(settings, 100397, 200, 1);
    ExpectStock(settings, 100398, 100, 1);
    ExpectStock(settings, 100442, 1000, 5);
    ExpectSettings(h, settings);
    EXPECT_EQ(Text(h.Var(ById(h, 100409), var::name)), "car head light");
    EXPECT_NE(Text(h.Var(ById(h, 100404), var::name)), "car head light");
    ExpectCounts(h, {{res::obj_closed_area, 9}, {res::obj_soldier_spawn, 4}, {res::obj_zombie_spawn, 25}, {res::obj_light, 7},
                     {res::obj_light_small, 4}, {res::obj_light_off, 1}, {res::obj_car_tutorial_head, 1},
                     {res::obj_car_ambulance_head, 1}, {res::obj_car_ambulance_back, 1}, {res::obj_car_tutorial_back, 1},
                     {res::obj_story_tutorial, 1}, {res::obj_tutorial_button_skip, 1}, {res::obj_part_smoke_small, 3},
                     {res::obj_spawn_controller, 1}});
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The repair map with its squad and its mission-end watcher, which checks the objectives every
// step: won once its car is repaired (the win screen three seconds later), and lost once the squad
// is gone (the menu, through the transition, three seconds later).
TEST(RoomSetupTest, TheRepairMapIsWonByItsCarAndLostWithoutItsSquad) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    MakeTextTable(h);
    MarkHintsSeen(h);
    ASSERT_TRUE(h.GotoRoom(res::r_map_repair));
    ASSERT_FALSE(h.Instances(res::abs_survivor).empty());
    ASSERT_EQ(h.Instances(res::obj_gameover).size(), 1u);
    const std::vector<CInstance*> cars = h.Instances(res::obj_car_quest);
    ASSERT_EQ(cars.size(), 1u);
    h.Step(30);
    EXPECT_EQ(h.Room(), res::r_map_repair) << "neither repaired nor lost";
    const int car = cars[0]->id;
    h.SetVar(ById(h, car), var::quest_progress, h.Var(ById(h, car), var::QUEST_TOTAL));
    h.Step(60);
    EXPECT_EQ(h.Room(), res::r_map_repair);
    EXPECT_TRUE(h.RunUntil([&] { return h.Room() == res::rm_win; }, 60));

    ASSERT_TRUE(h.GotoRoom(res::r_map_repair));
    ASSERT_FALSE(h.Instances(res::abs_survivor).empty());
    h.Call(res::destroy_objects, {res::abs_survivor});
    h.Step(80);
    EXPECT_EQ(h.Room(), res::r_map_repair) << "the loss takes three seconds";
    ASSERT_TRUE(h.RunUntil([&] { return h.Room() == res::r_transition; }, 30));
    EXPECT_EQ(Real(h.Global(var::transition_room)), res::r_menu);
    h.Click(640, 344);  // the transition's card goes on after a click
    EXPECT_TRUE(h.RunUntil([&] { return h.Room() == res::r_menu; }, 60));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The tutorial street played through by the squad's own orders: the soldier loots a component from
// the ambulance's head, the engineer works the engine's last repair cycle, the mission-end
// watcher's objective check puts the car together, all three board it and it drives off the top
// of the map; the watcher then hands over to the craft room.
TEST(RoomSetupTest, TheTutorialStreetIsLootedRepairedBoardedAndLeft) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    HeldCursor held;
    ASSERT_TRUE(held.Found());
    MakeTextTable(h);
    MarkHintsSeen(h);
    ASSERT_TRUE(h.GotoRoom(res::r_map_tutorial));
    Builtin(h, "draw_set_alpha", {1});
    std::vector<CInstance*> squad = h.Instances(res::abs_survivor);
    ASSERT_EQ(squad.size(), 3u);
    CInstance* soldier = nullptr;
    CInstance* engineer = nullptr;
    for (CInstance* s : squad) {
      h.SetVar(s, var::disabled, 0);  // as the tutorial's steps enable them
      if (s->object_index == res::obj_soldier) soldier = s;
      if (s->object_index == res::obj_engineer) engineer = s;
    }
    ASSERT_TRUE(soldier && engineer);
    // An order by the mouse: the survivor selected, the cursor over the target, a left press.
    auto order = [&](CInstance* who, CInstance* target) {
      Select(h, who);
      SetCursor(h, kUse, double(target->id), target->x, target->y);
      h.Click(int(target->x), int(target->y));
      h.Step();
    };

    CInstance* head = ById(h, 100397);
    ASSERT_NE(head, nullptr);
    const double components = Resource(h, kComponents);
    h.SetVar(head, var::interaction_length, 10);  // the work shortened from 75 steps
    order(soldier, head);
    ASSERT_TRUE(h.RunUntil([&] { return Resource(h, kComponents) == components + 1; }, 300)) << Resource(h, kComponents);
    EXPECT_EQ(Real(h.Var(head, var::interactions_remaining)), 199);
    survivor_test::SetResource(h, kComponents, 5);  // a cycle's price; the rest of the looting is not waited for

    CInstance* engine = h.Instances(res::obj_car_tutorial_head).at(0);
    h.SetVar(engine, var::quest_progress, 19);  // nineteen cycles done already
    h.SetVar(engine, var::interaction_length, 10);  // and the last shortened from 120 steps
    order(engineer, engine);
    ASSERT_TRUE(h.RunUntil([&] { return Real(h.Var(engine, var::quest_progress)) == 20; }, 600));
    ASSERT_EQ(h.Instances(res::obj_gameover).size(), 1u);  // it checks the objectives every step
    h.Step(2);
    const std::vector<CInstance*> cars = h.Instances(res::obj_car_tutorial);
    ASSERT_EQ(cars.size(), 1u);
    CInstance* car = cars[0];
    EXPECT_TRUE(h.Instances(res::obj_car_tutorial_head).empty());

    for (CInstance* s : h.Instances(res::abs_survivor)) order(s, car);
    ASSERT_TRUE(h.RunUntil([&] { return h.Instances(res::abs_survivor).empty(); }, 600));
    EXPECT_EQ(Real(h.Var(car, var::survivors_number)), 3);
    EXPECT_EQ(Real(h.Var(car, var::go)), 1);
    EXPECT_TRUE(h.RunUntil([&] { return h.Room() == res::r_nmap_craft; }, 300));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace room_setup_test
