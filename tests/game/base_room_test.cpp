// The shelter's furniture on the base map: the city-map table's three days once per campaign
// (across a new visit and a reloaded save), the save table, the door's speaker, the status table
// the cursor never picks, the hint captions' fading, the nights-left counter and the insects' paths.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/game/draw_text_form.h"
#include "tests/game/map_objects_test_support.h"

namespace base_room_test {

namespace {

using namespace map_objects_test;
using game_test::Array2D;
using game_test::Describe;
using game_test::TextState;

constexpr double kX = 600, kY = 420;

// Hands a survivor (or a dead id) to the furniture as a finished work does.
void Use(GameHarness& h, CInstance* furniture, double survivor) {
  h.SetVar(furniture, var::tuple, Array2D({{-1, survivor}}));
  UserEvent(h, furniture, 0);
}

double Day(GameHarness& h) { return Real(h.Global(var::day)); }

// What "game_state.ini" holds under [game]key (-1 when missing).
double Stored(GameHarness& h, const std::string& file, const std::string& key) {
  const auto entries = h.ReadSecureIni(file);
  if (!entries) return -1;
  const auto found = entries->find("[game]" + key);
  return found == entries->end() ? -1 : Real(found->second);
}

// The base map without the survivors its start placed.
bool EnterBase(GameHarness& h) {
  if (!EnterMap(h, res::r_map_base)) return false;
  game_test::MarkHintsSeen(h);
  Clear(h, res::abs_survivor);
  h.Step();
  return true;
}

// Three more days on the first use, with the survivor's bubble; nothing on the second, nor after a
// new visit, nor after the save taken since is loaded again. A dead survivor gets nothing.
TEST(BaseRoomTest, TheCityMapTableGivesThreeDaysOncePerCampaign) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterBase(h));
    h.SetGlobal(var::day, 30);
    CInstance* s = h.Create(res::obj_soldier, kX, kY);
    CInstance* table = h.Create(res::obj_base_table_map, 416, 393);
    ASSERT_TRUE(s && table);
    EXPECT_EQ(Real(h.Var(table, var::available)), 1);
    EXPECT_EQ(Real(h.Var(table, var::tuple)), -1);
    Use(h, table, 123456789);  // no such survivor
    EXPECT_EQ(Day(h), 30);
    EXPECT_EQ(Real(h.Var(table, var::available)), 1);
    Use(h, table, s->id);
    EXPECT_EQ(Day(h), 33);
    EXPECT_EQ(Real(h.Var(table, var::available)), 0);
    EXPECT_EQ(Bubbles(h, 51), 1);
    CInstance* bubble = h.Instances(res::obj_bubble)[0];
    EXPECT_EQ(Real(h.Var(bubble, var::parent)), s->id);
    EXPECT_EQ(Real(h.Var(bubble, var::deltax)), 20);
    EXPECT_EQ(Real(h.Var(bubble, var::deltay)), -20);
    EXPECT_EQ(Get(h, bubble, "alarm", 0), 4 * 30);
    EXPECT_EQ(Stored(h, "game_state.ini", "day"), 33);
    EXPECT_EQ(Stored(h, "game_state.ini", "map_bonus"), 1);
    Use(h, table, s->id);
    EXPECT_EQ(Day(h), 33);
    EXPECT_EQ(Bubbles(h, 51), 1);

    // The player's save, then a new visit: the map is left the game's way (its state saved) and
    // entered again. The new table has its bonus ready but the campaign had it already.
    h.Call(res::user_save_game);
    const double oldTable = table->id;
    h.Call(res::room_change, {res::r_map_base, -1});
    ASSERT_TRUE(h.RunUntil([&] { return h.Room() == res::r_map_base && !Exists(h, oldTable); }, 5));
    EXPECT_EQ(Stored(h, "game_state.ini", "map_bonus"), 1) << "kept through the map's save";
    s = h.Create(res::obj_soldier, kX, kY);
    // The room's own table, placed anew.
    ASSERT_EQ(h.Instances(res::obj_base_table_map).size(), 1u);
    table = h.Instances(res::obj_base_table_map)[0];
    EXPECT_EQ(table->x, 416);
    EXPECT_EQ(table->y, 393);
    EXPECT_EQ(Real(h.Var(table, var::available)), 1);
    const double day = Day(h);
    Use(h, table, s->id);
    EXPECT_EQ(Day(h), day);
    EXPECT_EQ(Bubbles(h, 51), 0);

    // A new campaign's file holds no bonus; loading the save taken after the bonus brings it back.
    Builtin(h, "file_delete", {Str("game_state.ini")});
    h.Call(res::user_load_game);
    EXPECT_EQ(Stored(h, "game_state.ini", "map_bonus"), 1);
    Use(h, table, s->id);
    EXPECT_EQ(Day(h), day);
    // Without the file the bonus is there to take.
    Builtin(h, "file_delete", {Str("game_state.ini")});
    Use(h, table, s->id);
    EXPECT_EQ(Day(h), day + 3);
    EXPECT_EQ(Bubbles(h, 51), 1);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A campaign whose state says the bonus was given gets nothing from the table.
TEST(BaseRoomTest, TheCityMapTableGivesNothingWhenTheCampaignHadItsBonus) {
  GameHarness game;
  game.SeedSecureIni("game_state.ini", {{"[game]day", 12.0}, {"[game]map_bonus", 1.0}});
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterBase(h));
    h.SetGlobal(var::day, 12);
    CInstance* s = h.Create(res::obj_soldier, kX, kY);
    CInstance* table = h.Create(res::obj_base_table_map, 416, 393);
    Use(h, table, s->id);
    EXPECT_EQ(Day(h), 12);
    EXPECT_EQ(Bubbles(h, 51), 0);
    EXPECT_EQ(Stored(h, "game_state.ini", "day"), 12);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Every use saves into the player's slot and says "Done!"; a dead survivor saves nothing. Under the
// cursor the table is outlined and labelled.
TEST(BaseRoomTest, TheSaveTableSavesEachTime) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterBase(h));
    CInstance* s = h.Create(res::obj_soldier, kX, kY);
    CInstance* table = h.Create(res::obj_base_table_save, 242, 309);
    ASSERT_TRUE(s && table);
    Use(h, table, 123456789);
    EXPECT_EQ(Stored(h, "UD-game_state.ini", "day"), -1) << "nothing saved";
    for (double day : {21.0, 17.0}) {
      h.SetGlobal(var::day, day);
      Use(h, table, s->id);
      EXPECT_EQ(Stored(h, "UD-game_state.ini", "day"), day);
      EXPECT_EQ(Bubbles(h, 69), 1);
      Clear(h, res::obj_bubble);
      h.Step();
    }
    Hover hover;
    hover.Over(table->id);
    game_test::DrawLog log;
    h.Step();
    const double sprite = res::spr_base_table_save;
    const std::vector<std::string> want = {
        Describe("draw_sprite_ext", {sprite, 1, 242, 309, 1, 1, 0, 16777215, 1}),
        Describe("draw_sprite_ext", {sprite, 1, 242, 309, 1, 1, 0, 16777215, 1}),
        Describe("draw_sprite_ext", {res::s_int_icons, 1, 253, 254, 1, 1, 0, 16777215, 1})};
    EXPECT_EQ(game_test::Drawn(log, table), want);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The door says the squad needs a plan: through its worker, else through the survivor nearest to
// it, else not at all. It draws its own frame pair and, under the cursor, its label.
TEST(BaseRoomTest, TheDoorSpeaksThroughTheWorkerOrTheNearestSurvivor) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterBase(h));
    CInstance* door = h.Create(res::obj_base_door, 418, 507);
    ASSERT_TRUE(door);
    EXPECT_EQ(Real(h.Var(door, var::type)), 0);
    EXPECT_EQ(Real(h.Var(door, var::tuple)), -1);
    // Who says "we need a plan first" (-1: nobody, or more than one).
    const auto speaker = [&] {
      std::vector<double> by;
      for (CInstance* b : h.Instances(res::obj_bubble))
        if (BubbleRow(h, b) == 39) by.push_back(Real(h.Var(b, var::parent)));
      return by.size() == 1 ? by[0] : -1;
    };
    Use(h, door, 123456789);
    EXPECT_TRUE(h.Instances(res::obj_bubble).empty()) << "no survivor in the room";
    CInstance* far = h.Create(res::obj_soldier, 900, 507);
    CInstance* near = h.Create(res::obj_medic, 500, 507);
    Use(h, door, far->id);
    EXPECT_EQ(speaker(), far->id);
    for (CInstance* bubble : h.Instances(res::obj_bubble)) {
      if (BubbleRow(h, bubble) != 39) continue;
      EXPECT_EQ(Real(h.Var(bubble, var::deltax)), 20);
      EXPECT_EQ(Real(h.Var(bubble, var::deltay)), -20);
      EXPECT_EQ(Get(h, bubble, "alarm", 0), 2 * 30);
    }
    Clear(h, res::obj_bubble);
    h.Step();
    Use(h, door, 123456789);
    EXPECT_EQ(speaker(), near->id);

    // Drawn with its visual offset and angle; under the cursor highlighted, then highlighted in
    // place (faint while it lets walkers through) with its label.
    h.SetVar(door, var::visual_dy, 11);
    Set(h, door, "image_angle", 90);
    Hover hover;
    for (const double ignore : {0.0, 1.0}) {
      h.SetVar(door, var::ignore, ignore);
      for (const bool on : {false, true}) {
        hover.Set(on, door->id);
        game_test::DrawLog log;
        h.Step();
        std::vector<std::string> want = {
            Describe("draw_sprite_ext", {res::spr_base_door, on ? 1 : 0, 418, 518, 1, 1, 90, 16777215, 1})};
        if (on) {
          want.push_back(Describe("draw_sprite_ext", {res::spr_base_door, 1, 418, 507, 1, 1, 90, 16777215, ignore > 0 ? 0.3 : 1}));
          want.push_back(Describe("draw_sprite_ext", {res::spr_door_text, 0, 418, 507, 1, 1, 90, 16777215, 1}));
        }
        EXPECT_EQ(game_test::Drawn(log, door), want) << on << " " << ignore;
      }
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The mission cursor picks the tables a survivor works at, never the status table.
TEST(BaseRoomTest, TheCursorNeverPicksTheStatusTable) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterBase(h));
    // The room's own tables.
    ASSERT_EQ(h.Instances(res::obj_base_table_statistic).size(), 1u);
    ASSERT_EQ(h.Instances(res::obj_base_table_map).size(), 1u);
    CInstance* status = h.Instances(res::obj_base_table_statistic)[0];
    CInstance* map = h.Instances(res::obj_base_table_map)[0];
    EXPECT_EQ(std::vector<double>({status->x, status->y, map->x, map->y}), std::vector<double>({726, 352, 416, 393}));
    EXPECT_EQ(Get(h, status, "image_speed"), 0);
    for (CInstance* table : {map, status}) {
      h.MoveMouse(int(table->x), int(table->y));
      h.Step(2);
      const double target = Real(h.Call(res::interface_cursor_target));
      if (table == map) {
        EXPECT_EQ(target, map->id);
      } else {
        EXPECT_NE(target, status->id);
      }
    }
    // Handing it a survivor changes nothing.
    Use(h, status, h.Create(res::obj_soldier, kX, kY)->id);
    EXPECT_TRUE(h.Instances(res::obj_bubble).empty());
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A caption fades in by a tenth a drawn frame while the mouse is in its box (its edge included) and
// out again after, between 0 and 1; it is drawn at the opacity it had before the frame.
TEST(BaseRoomTest, HintCaptionsFadeInUnderTheMouseAndOutAfter) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterBase(h));
    const auto [mx, my] = h.MoveMouse(300, 300);
    h.Step();
    CInstance* hint = h.Create(res::obj_base_hints, 200, 250);
    ASSERT_TRUE(hint);
    const struct {
      int slot;
      double value;
    } created[] = {{var::type, 0}, {var::alpha, 0}, {var::dx, 0}, {var::dy, 0}, {var::width, 50}, {var::height, 100}};
    for (const auto& c : created) EXPECT_EQ(Real(h.Var(hint, c.slot)), c.value) << c.slot;
    // The box's right and bottom edges pass through the mouse.
    h.SetVar(hint, var::type, 2);
    h.SetVar(hint, var::dx, mx - 200 - 125);
    h.SetVar(hint, var::dy, my - 250 - 40);
    h.SetVar(hint, var::width, 125);
    h.SetVar(hint, var::height, 40);
    const auto alpha = [&] { return Real(h.Var(hint, var::alpha)); };
    std::vector<double> drawnAt;
    for (int frame = 0; frame < 4; ++frame) {
      game_test::DrawLog log;
      h.Step();
      const std::vector<game_test::DrawCall> calls = log.Calls("draw_sprite_ext", hint);
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].Number(0), res::spr_base_hints);
      EXPECT_EQ(calls[0].Number(1), 2);
      drawnAt.push_back(calls[0].Number(8));
    }
    EXPECT_NEAR(alpha(), 0.4, 1e-9);
    for (size_t i = 0; i < drawnAt.size(); ++i) EXPECT_NEAR(drawnAt[i], 0.1 * double(i), 1e-9) << i;
    h.Step(8);
    EXPECT_EQ(alpha(), 1) << "never above 1";
    h.MoveMouse(mx + 40, my);
    std::vector<double> after;
    for (int frame = 0; frame < 12; ++frame) {
      h.Step();
      after.push_back(alpha());
    }
    EXPECT_NEAR(after[0], 0.9, 1e-9);
    EXPECT_NEAR(after[9], 0, 1e-9);
    EXPECT_EQ(after[11], 0) << "never below 0";
    // Under debug the box is outlined in yellow.
    h.SetGlobal(var::debug, 1);
    game_test::DrawLog log;
    h.Step();
    const std::vector<game_test::DrawCall> boxes = log.Calls("draw_rectangle", hint);
    h.SetGlobal(var::debug, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].colour, 65535u);
    EXPECT_EQ(std::vector<double>({boxes[0].Number(0), boxes[0].Number(1), boxes[0].Number(2), boxes[0].Number(3)}),
              std::vector<double>({mx - 125.0, my - 40.0, double(mx), double(my)}));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The nights left, never below 0, in maroon to the left of the caption.
TEST(BaseRoomTest, TheCounterShowsTheNightsLeftNeverBelowZero) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterBase(h));
    CInstance* counter = h.Create(res::obj_base_days_counter, 717, 77);
    ASSERT_TRUE(counter);
    for (const auto& [day, shown] : {std::pair{30.0, "30"}, std::pair{0.0, "0"}, std::pair{-1.0, "0"}, std::pair{-40.0, "0"}}) {
      h.SetGlobal(var::day, day);
      game_test::DrawLog log;
      h.Step();
      const std::vector<std::string> want = {Describe("draw_self", {}),
                                             Describe("draw_text", {542, 53, shown}, TextState(res::fnt_horror_32_digits, 2, 1, 128))};
      EXPECT_EQ(game_test::Drawn(log, counter), want) << day;
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Insects crawl on one of their room's paths, from a random point, at 0.1 pixels a step, facing
// the way they go; elsewhere they take no path.
TEST(BaseRoomTest, InsectsCrawlOnTheirRoomsPaths) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    const std::set<double> base = {res::p_base_0, res::p_base_1, res::p_base_2, res::p_base_3};
    const std::set<double> craft = {res::p_craft_0, res::p_craft_1, res::p_craft_2};
    const struct {
      int room;
      const std::set<double>* paths;
    } rooms[] = {{res::r_map_base, &base}, {res::r_nmap_shelter, &base}, {res::r_nmap_craft, &craft}, {res::r_map_test, nullptr}};
    for (const auto& r : rooms) {
      SCOPED_TRACE(r.room);
      ASSERT_TRUE(EnterMap(h, r.room));
      std::set<double> used, positions;
      for (int i = 0; i < 24; ++i) {
        CInstance* bug = h.Create(res::obj_base_bug, 528, 308);
        ASSERT_TRUE(bug);
        const double path = Get(h, bug, "path_index");
        if (!r.paths) {
          EXPECT_EQ(path, -1);
          continue;
        }
        EXPECT_TRUE(r.paths->count(path)) << path;
        used.insert(path);
        const double at = Get(h, bug, "path_position");
        EXPECT_GE(at, 0);
        EXPECT_LT(at, 1);
        positions.insert(at);
        EXPECT_NEAR(Get(h, bug, "path_speed"), 0.1, 1e-6);
      }
      if (!r.paths) continue;
      EXPECT_EQ(used, *r.paths) << "every path in use among 24 insects";
      EXPECT_GT(positions.size(), 20u);
      CInstance* bug = h.Instances(res::obj_base_bug)[0];
      h.Step(3);
      EXPECT_NEAR(Get(h, bug, "image_angle"), Get(h, bug, "direction"), 1e-3);
      Clear(h, res::obj_base_bug);
      h.Step();
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The unplaced attribute panels: the skills backdrop, and with a survivor its six attributes as
// icons (the one under the mouse lit) with five ticks each, filled up to the attribute's level.
TEST(BaseRoomTest, TheAttributePanelsShowTheSurvivorsAttributes) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterBase(h));
    const auto [mx, my] = h.MoveMouse(280, 250);  // over the icon of row 2 at (271, 240)
    ASSERT_TRUE(mx >= 271 && mx <= 306 && my >= 240 && my <= 274) << mx << " " << my;
    CInstance* s = h.Create(res::obj_soldier, kX, kY);
    ASSERT_TRUE(s);
    const std::vector<double> levels = {3, 0, 5, 1, 2, 4};
    h.SetVar(s, var::attribute, Array2D({levels}));
    for (const int object : {res::obj_skilldex, res::obj_inventory, res::obj_crafting}) {
      SCOPED_TRACE(object);
      CInstance* panel = h.Create(object, 0, 0);
      ASSERT_TRUE(panel);
      EXPECT_EQ(Real(h.Var(panel, var::survivor)), -4);
      EXPECT_EQ(Real(h.Var(panel, var::attribute_hover)), -1);
      {
        game_test::DrawLog log;
        h.Step();
        EXPECT_EQ(game_test::Drawn(log, panel), std::vector<std::string>{Describe("draw_background", {res::bg_skilldex, 0, 0})});
      }
      EXPECT_EQ(Real(h.Var(panel, var::attribute_hover)), 2);
      h.SetVar(panel, var::survivor, double(s->id));
      game_test::DrawLog log;
      h.Step();
      std::vector<std::string> want = {Describe("draw_background", {res::bg_skilldex, 0, 0})};
      for (int i = 0; i < 6; ++i) {
        const double x1 = 271 + (i % 2) * 35, y1 = 162 + 39 * i;
        want.push_back(Describe("draw_sprite", {res::spr_skilldex_icons, 2 * i + (i == 2 ? 1 : 0), x1, y1}));
        for (int j = 0; j < 5; ++j)
          want.push_back(Describe("draw_sprite", {res::spr_skilldex_level_tick, j < levels[size_t(i)] ? 1 : 0, x1 + 37 + 21 * j, y1 + 20}));
      }
      EXPECT_EQ(game_test::Drawn(log, panel), want);
      Builtin(h, "instance_destroy", {}, panel);
      h.Step();
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace base_room_test
