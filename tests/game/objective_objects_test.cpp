// The objects that move the campaign: each objective object's cycles and the objective that keeps it
// away, its cycles capped at the total (the finished one let go unpaid), the vaccine's price per
// cycle never refunded, the overlays under the cursor, the trapped survivors that stay away from a
// full squad; the save points, the healing station, the dark ward and its light switch, and the test
// map's debug terminal.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "tests/game/draw_log.h"
#include "tests/game/map_objects_test_support.h"
#include "tests/game/save_files.h"

namespace objective_objects_test {

namespace {

using namespace map_objects_test;
using game_test::ConsoleMark;

constexpr double kX = 858, kY = 154;  // open ground of the test map
constexpr double kNoone = -4;
constexpr int kAntibiotics = 3;
constexpr double kWhite = 16777215;
constexpr int kMouseEvents = 6, kGlobalLeftPress = 53, kOtherEvents = 7, kRoomStart = 4;
constexpr double kMove = 0;

// A drawing call as its function and its arguments, all numbers here.
struct Drawn {
  std::string function;
  std::vector<double> args;
  bool operator==(const Drawn&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Drawn& d) {
  out << d.function << "(";
  for (double a : d.args) out << a << " ";
  return out << ")";
}
std::vector<Drawn> DrawnBy(const game_test::DrawLog& log, const CInstance* by) {
  std::vector<Drawn> drawn;
  for (const game_test::DrawCall& c : log.Of(by)) {
    Drawn d{c.function, {}};
    for (size_t i = 0; i < c.args.size(); ++i) d.args.push_back(c.Number(i));
    drawn.push_back(d);
  }
  return drawn;
}
Drawn Sprite(double sprite, double frame, double x, double y, double angle = 0) {
  return {"draw_sprite_ext", {sprite, frame, x, y, 1, 1, angle, kWhite, 1}};
}

double Task(GameHarness& h, double id) { return Real(h.Call(res::task, {id})); }

void RoomStart(GameHarness& h, CInstance* instance) { Builtin(h, "event_perform", {kOtherEvents, kRoomStart}, instance); }

// The objective objects, their totals and depths, and what keeps each away (a flag or objective
// set above 0.5 before it is made).
struct Kind {
  const char* what;
  int object;
  double total, depth;
  int flag;       // a campaign global, or -1
  int objective;  // a task id, or -1
};
const Kind kKinds[] = {
    {"message computer", res::obj_int_computer, 40, 0, -1, -1},
    {"police computer", res::obj_int_computer_3, 40, 0, -1, -1},
    {"vaccine table", res::obj_int_vaccine_table, 40, 0, var::targets_vaccine, -1},
    {"vaccine computer", res::obj_int_computer_vaccine, 60, 1, -1, 0},
    {"chemical plant", res::obj_int_chemical_plant, 60, 0, -1, 4},
    {"doctor", res::obj_int_doctor, 60, 0, -1, 3},
    {"engineer", res::obj_int_engineer, 60, 0, -1, 5},
};

void SetKeeper(GameHarness& h, const Kind& k, double value) {
  if (k.flag >= 0) h.SetGlobal(k.flag, value);
  if (k.objective >= 0) h.Call(res::task, {double(k.objective), value});
}

// Made with nothing done: its total, four-second cycles repeated; each cycle adds one up to the
// total, and the finished object has no use left. With its objective done (above 0.5, not at it)
// it is gone at once; the computers always come.
TEST(ObjectiveObjectsTest, EachObjectCountsItsCyclesOrStaysAwayOnceItsObjectiveIsDone) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    for (const Kind& k : kKinds) {
      SCOPED_TRACE(k.what);
      h.Call(res::tasks_initialize);
      CInstance* o = h.Create(k.object, 300, 300);
      EXPECT_EQ(Real(h.Var(o, var::QUEST_TOTAL)), k.total);
      EXPECT_EQ(Real(h.Var(o, var::quest_progress)), 0);
      EXPECT_EQ(Real(h.Var(o, var::interaction_length)), 120);
      EXPECT_EQ(Real(h.Var(o, var::auto_repeat)), 1);
      EXPECT_EQ(Real(h.Var(o, var::interactions_remaining)), 1);
      EXPECT_EQ(Real(h.Var(o, var::disabled)), 0);
      EXPECT_EQ(Get(h, o, "depth"), k.depth);
      h.SetVar(o, var::quest_progress, k.total - 2);
      UserEvent(h, o, 0);
      EXPECT_EQ(Real(h.Var(o, var::quest_progress)), k.total - 1);
      EXPECT_EQ(Real(h.Var(o, var::interactions_remaining)), 1);
      UserEvent(h, o, 0);
      EXPECT_EQ(Real(h.Var(o, var::quest_progress)), k.total);
      EXPECT_EQ(Real(h.Var(o, var::interactions_remaining)), 0);
      UserEvent(h, o, 0);
      EXPECT_EQ(Real(h.Var(o, var::quest_progress)), k.total);
      Builtin(h, "instance_destroy", {}, o);
      h.Step();

      for (const double keeper : {0.5, 1.0}) {
        SCOPED_TRACE(keeper);
        SetKeeper(h, k, keeper);
        const double id = h.Create(k.object, 300, 300)->id;
        h.Step();
        const bool away = keeper > 0.5 && (k.flag >= 0 || k.objective >= 0);
        EXPECT_EQ(Exists(h, id), !away);
        if (!away) Builtin(h, "instance_destroy", {}, h.Instances(k.object)[0]);
        h.Step();
      }
    }
    // Every objective done at once: only the computers come.
    h.SetGlobal(var::targets_vaccine, 1);
    for (const int id : {0, 3, 4, 5}) h.Call(res::task, {double(id), 1});
    std::vector<int> came;
    for (const Kind& k : kKinds) {
      const double id = h.Create(k.object, 300, 300)->id;
      h.Step();
      if (Exists(h, id)) came.push_back(k.object);
    }
    EXPECT_EQ(came, (std::vector<int>{res::obj_int_computer, res::obj_int_computer_3}));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The press as every survivor hears it.
void Press(GameHarness& h) {
  for (CInstance* s : h.Instances(res::abs_survivor)) Builtin(h, "event_perform", {kMouseEvents, kGlobalLeftPress}, s);
}

// A medic at the vaccine table or computer pays 5 antibiotics at the start of each cycle: with 5 it
// works one cycle of 120 steps, then is refused with bubble 24 and stops. The cycle that finishes
// the object is the last one paid for. A new order during a paid cycle does not give the 5 back:
// the vaccine's work is never refunded.
TEST(ObjectiveObjectsTest, TheVaccineCostsFiveAntibioticsACycleNeverGivenBack) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    Interface(h);
    h.Call(res::tasks_initialize);
    const struct Case {
      const char* what;
      int object;
      double antibiotics, progress;
      double progressAfter, antibioticsAfter;
      int refused;  // bubbles 24
    } cases[] = {
        {"table, enough for one cycle", res::obj_int_vaccine_table, 5, 0, 1, 0, 1},
        {"table, short of 5", res::obj_int_vaccine_table, 4.5, 0, 0, 4.5, 1},
        {"computer, enough for one cycle", res::obj_int_computer_vaccine, 5, 0, 1, 0, 1},
        {"table, the last cycle, then let go", res::obj_int_vaccine_table, 20, 39, 40, 15, 0},
        {"computer, the last cycle, then let go", res::obj_int_computer_vaccine, 20, 59, 60, 15, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      SetResource(h, kAntibiotics, c.antibiotics);
      CInstance* s = h.Create(res::obj_medic, kX, kY);
      CInstance* o = h.Create(c.object, kX + 44, kY);
      h.SetVar(o, var::quest_progress, c.progress);
      h.SetVar(s, var::interaction_target, double(o->id));
      ASSERT_TRUE(h.RunUntil([&] { return Real(h.Var(s, var::interaction_target)) == kNoone; }, 400));
      EXPECT_EQ(Real(h.Var(o, var::quest_progress)), c.progressAfter);
      EXPECT_EQ(Resource(h, kAntibiotics), c.antibioticsAfter);
      EXPECT_EQ(Bubbles(h, 24), c.refused);
      h.Call(res::destroy_objects, {double(s->id), double(o->id), res::obj_bubble});
      h.Step();
    }

    // Interrupted: paid, part-way through the cycle, then sent elsewhere.
    SetResource(h, kAntibiotics, 7);
    CInstance* s = h.Create(res::obj_medic, kX, kY);
    CInstance* table = h.Create(res::obj_int_vaccine_table, kX + 44, kY);
    h.SetVar(s, var::interaction_target, double(table->id));
    h.MouseMove(600, 300);
    ASSERT_TRUE(h.RunUntil([&] { return Real(h.Var(s, var::has_consumed)) == 1; }, 60));
    h.Step(10);
    EXPECT_EQ(Resource(h, kAntibiotics), 2);
    Select(h, s);
    SetCursor(h, kMove, kNoone, 600, 300);
    Press(h);
    EXPECT_EQ(Resource(h, kAntibiotics), 2);
    EXPECT_EQ(Real(h.Var(s, var::has_consumed)), 0);
    EXPECT_EQ(Real(h.Var(table, var::quest_progress)), 0);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Under the cursor an objective object shows its highlight, its icon before the bar or after the
// label, the part of the 82-pixel bar its progress fills and the label; away from the cursor only
// its own look.
TEST(ObjectiveObjectsTest, AnObjectUnderTheCursorShowsItsIconBarAndLabel) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    h.Call(res::tasks_initialize);
    Hover hover;
    constexpr double x = 600, y = 400;
    const auto bar = [&](double width, double dx, double dy) {
      return Drawn{"draw_sprite_part", {res::spr_car_bar, 0, 0, 0, width, 6, x + dx, y + dy}};
    };
    const auto label = [&](double sprite, double dx, double dy) {
      return Drawn{"draw_sprite", {sprite, 0, x + dx, y + dy}};
    };
    const struct Case {
      int object;
      double progress, total, angle;
      std::vector<Drawn> after;  // what follows the highlight
    } cases[] = {
        {res::obj_int_computer, 10, 40, 0, {bar(20.5, -38, -46), label(res::spr_car_text, -38, -45)}},
        {res::obj_int_computer_3, 40, 40, 90, {bar(82, -38, -46), label(res::spr_car_text, -38, -45)}},
        {res::obj_int_vaccine_table, 1, 40, 180, {bar(2.05, -38, -46), label(res::spr_car_text, -38, -45)}},
        {res::obj_int_computer_vaccine, 30, 60, 0,
         {Sprite(res::s_int_icons, 4, x + 27, y - 71), bar(41, -16, -52), label(res::spr_car_text_empty, -16, -51)}},
        {res::obj_int_chemical_plant, 15, 60, 0,
         {Sprite(res::s_int_icons, 3, x, y - 72), bar(20.5, -38, -46), label(res::spr_car_text_empty, -38, -45)}},
        {res::obj_int_doctor, 6, 60, 0,
         {bar(8.2, -38, -26), label(res::spr_car_text_empty, -38, -25), Sprite(res::s_int_icons, 6, x, y - 42)}},
        {res::obj_int_engineer, 59, 60, 270,
         {bar(82.0 * 59 / 60, -38, -26), label(res::spr_car_text_empty, -38, -25), Sprite(res::s_int_icons, 6, x, y - 42)}},
        // Not begun: no bar, and nothing refused.
        {res::obj_int_computer, 0, 40, 0, {label(res::spr_car_text, -38, -45)}},
        {res::obj_int_doctor, 0, 60, 0, {label(res::spr_car_text_empty, -38, -25), Sprite(res::s_int_icons, 6, x, y - 42)}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.object);
      CInstance* o = h.Create(c.object, x, y);
      h.SetVar(o, var::quest_progress, c.progress);
      h.SetVar(o, var::QUEST_TOTAL, c.total);
      Set(h, o, "image_angle", c.angle);
      const double sprite = Get(h, o, "sprite_index");
      game_test::DrawLog log;
      h.Step();
      EXPECT_EQ(DrawnBy(log, o), std::vector<Drawn>{Sprite(sprite, 0, x, y, c.angle)});
      hover.Over(o->id);
      log.Clear();
      const size_t mark = h.Console().size();
      h.Step();
      EXPECT_EQ(ConsoleSince(h, mark).find("Error attempting"), std::string::npos) << ConsoleSince(h, mark);
      std::vector<Drawn> expected = {Sprite(sprite, 1, x, y, c.angle), Sprite(sprite, 1, x, y, c.angle)};
      expected.insert(expected.end(), c.after.begin(), c.after.end());
      const std::vector<Drawn> drawn = DrawnBy(log, o);
      ASSERT_EQ(drawn.size(), expected.size());
      for (size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_EQ(drawn[i].function, expected[i].function) << i;
        ASSERT_EQ(drawn[i].args.size(), expected[i].args.size()) << i;
        for (size_t a = 0; a < drawn[i].args.size(); ++a) EXPECT_NEAR(drawn[i].args[a], expected[i].args[a], 1e-9) << i << " " << a;
      }
      hover.Off();
      Builtin(h, "instance_destroy", {}, o);
      h.Step();
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The trapped doctor and engineer are not found at room start by a squad that already has two of
// their class or six members; one of their class and five members are still room for them.
TEST(ObjectiveObjectsTest, TheTrappedSurvivorsStayAwayFromAFullSquadAtRoomStart) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    h.Call(res::tasks_initialize);
    const struct Case {
      const char* what;
      int object;
      std::vector<int> squad;
      bool stays;
    } cases[] = {
        {"doctor, no squad", res::obj_int_doctor, {}, true},
        {"doctor, one medic among five", res::obj_int_doctor,
         {res::obj_medic, res::obj_soldier, res::obj_soldier, res::obj_engineer, res::obj_soldier}, true},
        {"doctor, two medics", res::obj_int_doctor, {res::obj_medic, res::obj_medic}, false},
        {"doctor, six without a medic", res::obj_int_doctor,
         {res::obj_soldier, res::obj_soldier, res::obj_soldier, res::obj_engineer, res::obj_engineer, res::obj_soldier}, false},
        {"engineer, one engineer", res::obj_int_engineer, {res::obj_engineer, res::obj_medic, res::obj_medic}, true},
        {"engineer, two engineers", res::obj_int_engineer, {res::obj_engineer, res::obj_engineer}, false},
        {"engineer, six", res::obj_int_engineer,
         {res::obj_soldier, res::obj_soldier, res::obj_soldier, res::obj_medic, res::obj_soldier, res::obj_soldier}, false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      double x = 100;
      for (const int member : c.squad) h.Create(member, x += 44, 600);
      CInstance* trapped = h.Create(c.object, 500, 500);
      const double id = trapped->id;
      RoomStart(h, trapped);
      h.Step();
      EXPECT_EQ(Exists(h, id), c.stays);
      h.Call(res::destroy_objects, {res::abs_survivor, double(c.object)});
      h.Step();
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A save point handed a survivor saves the game: "Done!" over the survivor for a second, and the
// campaign, the map and the squad written and copied into the save slot. Handed nobody, or a
// survivor that is gone, it saves nothing. Under the cursor its highlight and the save icon.
TEST(ObjectiveObjectsTest, ASavePointWritesTheSaveSlotForTheSurvivorItWasHanded) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    Interface(h);
    h.Call(res::tasks_initialize);
    const struct Case {
      int object;
      double iconDx, iconDy;
    } cases[] = {
        {res::obj_int_computer_2, 0, -50},
        {res::obj_int_computer_police, 0, -50},
        {res::obj_int_vaccine_computer_save, 11, -55},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.object);
      game_test::ClearRunFiles(h);
      CInstance* point = h.Create(c.object, 600, 400);
      EXPECT_EQ(Real(h.Var(point, var::interaction_length)), 1);
      EXPECT_EQ(Real(h.Var(point, var::tuple)), -1);
      // Used before anyone was handed over: nothing.
      UserEvent(h, point, 0);
      EXPECT_FALSE(game_test::Exists(h, "UD-game_state.ini"));
      // A survivor that is gone: nothing.
      CInstance* gone = h.Create(res::obj_soldier, kX, kY);
      const double goneId = gone->id;
      Builtin(h, "instance_destroy", {}, gone);
      h.Step();
      h.Call(res::tuple_new, {double(point->id), 0, -1, goneId});
      EXPECT_FALSE(game_test::Exists(h, "UD-game_state.ini"));
      EXPECT_TRUE(h.Instances(res::obj_bubble).empty());

      CInstance* s = h.Create(res::obj_medic, kX, kY);
      SetResource(h, kAntibiotics, 33);
      h.Call(res::task, {3, 1});
      h.Call(res::tuple_new, {double(point->id), 0, -1, double(s->id)});
      h.Step();
      ASSERT_EQ(Bubbles(h, 69), 1);
      CInstance* bubble = h.Instances(res::obj_bubble)[0];
      EXPECT_EQ(Real(h.Var(bubble, var::parent)), s->id);
      game_test::DecodedEntries state = game_test::Decode(game_test::Saved(h, "UD-game_state.ini"));
      ASSERT_FALSE(state.empty());
      EXPECT_EQ(state["[map]current_map"].text, "r_map_test");
      EXPECT_EQ(state["[endings]medic"].number, 1);
      EXPECT_EQ(state["[resources]health"].number, 33);  // the antibiotics
      game_test::DecodedEntries squad = game_test::Decode(game_test::Saved(h, "UD-survivors.ini"));
      ASSERT_EQ(squad.count("[unit_0]name"), 1u);
      EXPECT_EQ(squad["[unit_0]name"].text, "obj_medic");
      h.Call(res::task, {3, 0});

      // Under the cursor: the highlight, then the icon.
      Hover hover;
      game_test::DrawLog log;
      hover.Over(point->id);
      h.Step();
      const double sprite = Get(h, point, "sprite_index");
      EXPECT_EQ(DrawnBy(log, point), (std::vector<Drawn>{Sprite(sprite, 1, 600, 400), Sprite(sprite, 1, 600, 400),
                                                         Sprite(res::s_int_icons, 1, 600 + c.iconDx, 400 + c.iconDy)}));
      hover.Off();
      h.Call(res::destroy_objects, {res::abs_survivor, res::obj_bubble, double(point->id)});
      h.Step();
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The healing station cures poison, bleeding and infection in that order, each with its floating
// icon (11, 13, 12) over the survivor and its tick stopped, and heals to full, as often as it is
// used and for nothing. Disabled it draws nothing, even under the cursor.
TEST(ObjectiveObjectsTest, TheHealingStationCuresEveryAilmentInOrderAndHealsToFull) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    CInstance* station = h.Create(res::obj_hospital_healing, 600, 400);
    EXPECT_EQ(Real(h.Var(station, var::interaction_length)), 1);
    EXPECT_EQ(Real(h.Var(station, var::disabled)), 0);
    const struct Case {
      const char* what;
      bool poisoned, bleeding, infected;
      std::vector<double> icons;
    } cases[] = {
        {"all three", true, true, true, {11, 13, 12}},
        {"bleeding", false, true, false, {13}},
        {"poison and infection", true, false, true, {11, 12}},
        {"only hurt", false, false, false, {}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      CInstance* s = h.Create(res::obj_soldier, kX, kY);
      h.SetVar(s, var::hp, 3);
      h.SetVar(s, var::is_poisoned, c.poisoned);
      h.SetVar(s, var::is_bleeding, c.bleeding);
      h.SetVar(s, var::is_infection, c.infected);
      h.SetVar(s, var::pop_med_showed, 1);
      Set(h, s, "alarm", 50, 1);
      Set(h, s, "alarm", 40, 2);
      h.Call(res::tuple_new, {double(station->id), 0, -1, double(s->id)});
      EXPECT_EQ(Real(h.Var(s, var::is_poisoned)), 0);
      EXPECT_EQ(Real(h.Var(s, var::is_bleeding)), 0);
      EXPECT_EQ(Real(h.Var(s, var::is_infection)), 0);
      EXPECT_EQ(Real(h.Var(s, var::hp)), Real(h.Var(s, var::max_hit_points)));
      EXPECT_EQ(s->GetAlarm(2), c.bleeding ? -1 : 40);
      EXPECT_EQ(s->GetAlarm(1), c.infected ? -1 : 50);
      EXPECT_EQ(Real(h.Var(s, var::pop_med_showed)), c.icons.empty() ? 1 : 0);
      std::vector<double> icons;
      for (CInstance* f : h.Instances(res::obj_fly)) {
        icons.push_back(Real(h.Var(f, var::type)));
        EXPECT_EQ(f->x, kX);
        EXPECT_EQ(f->y, kY - 30);
      }
      EXPECT_EQ(icons, c.icons);
      h.Call(res::destroy_objects, {double(s->id), res::obj_fly});
      h.Step();
    }

    Hover hover;
    hover.Over(station->id);
    game_test::DrawLog log;
    h.Step();
    EXPECT_EQ(DrawnBy(log, station),
              (std::vector<Drawn>{Sprite(res::s_hospital_healing, 1, 600, 400), Sprite(res::s_int_icons, 5, 600, 340),
                                  Sprite(res::s_hospital_healing, 1, 600, 400)}));
    h.SetVar(station, var::disabled, 1);
    log.Clear();
    h.Step();
    EXPECT_TRUE(DrawnBy(log, station).empty());
    hover.Off();
    log.Clear();
    h.Step();
    EXPECT_TRUE(DrawnBy(log, station).empty());
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The darkness covers 363 x 236 pixels from its position in black at its alpha. Standing it stays;
// fading by -0.1 it is drawn at 1, 0.9, ... 0.1 and is gone on the tenth frame. At room start it
// goes when the hospital light is on (above 0.5).
TEST(ObjectiveObjectsTest, TheDarknessFadesFrameByFrameAndGoesOnceTheLightIsOn) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    h.Call(res::tasks_initialize);
    CInstance* dark = h.Create(res::obj_hospital_dark, 340, 335);
    EXPECT_EQ(Real(h.Var(dark, var::alpha)), 1);
    EXPECT_EQ(Real(h.Var(dark, var::alpha_step)), 0);
    const double id = dark->id;
    game_test::DrawLog log;
    h.Step(3);
    for (const game_test::DrawCall& c : log.Of(dark)) {
      EXPECT_EQ(c.function, "draw_rectangle");
      EXPECT_EQ(c.colour, 0u);
      EXPECT_EQ(c.alpha, 1);
      EXPECT_EQ((std::vector<double>{c.Number(0), c.Number(1), c.Number(2), c.Number(3), c.Number(4)}),
                (std::vector<double>{340, 335, 703, 571, 0}));
    }
    EXPECT_EQ(log.Of(dark).size(), 3u);
    EXPECT_EQ(Real(h.Var(dark, var::alpha)), 1);

    h.SetVar(dark, var::alpha_step, -0.1);
    for (int frame = 1; frame <= 10; ++frame) {
      SCOPED_TRACE(frame);
      log.Clear();
      h.Step();
      const std::vector<game_test::DrawCall> drawn = log.Calls("draw_rectangle");
      ASSERT_EQ(drawn.size(), 1u);
      EXPECT_NEAR(drawn[0].alpha, 1 - 0.1 * (frame - 1), 1.0 / 255);  // held in eight bits
      if (frame < 10) {
        ASSERT_TRUE(Exists(h, id));
        EXPECT_NEAR(Real(h.Var(dark, var::alpha)), 1 - 0.1 * frame, 1e-9);
      }
    }
    h.Step();
    EXPECT_FALSE(Exists(h, id));
    EXPECT_EQ(Real(Builtin(h, "draw_get_alpha")), 1);

    for (const double light : {0.0, 0.5, 1.0}) {
      SCOPED_TRACE(light);
      h.Call(res::task, {6, light});
      CInstance* d = h.Create(res::obj_hospital_dark, 340, 335);
      const double dId = d->id;
      RoomStart(h, d);
      h.Step();
      EXPECT_EQ(Exists(h, dId), light <= 0.5);
      h.Call(res::destroy_objects, {res::obj_hospital_dark});
      h.Step();
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The light switch a door runs: the hospital light is on from its first use. While the ward is dark
// it also takes the door's action away (so it runs once) and starts the fade; without the darkness
// the door keeps its action. The ward's instances it names are skipped where they are missing.
TEST(ObjectiveObjectsTest, TheLightSwitchRunsOnceWhileTheWardIsDark) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    for (const bool darkness : {false, true}) {
      SCOPED_TRACE(darkness);
      h.Call(res::tasks_initialize);
      CInstance* door = h.Create(res::obj_door, 500, 500);
      h.SetVar(door, var::special_action, res::action_hospital_light_on);
      CInstance* dark = darkness ? h.Create(res::obj_hospital_dark, 340, 335) : nullptr;
      const ConsoleMark mark(h);
      UserEvent(h, door, 0);
      EXPECT_EQ(Task(h, 6), 1);
      EXPECT_EQ(Real(h.Var(door, var::special_action)), darkness ? -1 : res::action_hospital_light_on);
      if (dark) {
        EXPECT_NEAR(Real(h.Var(dark, var::alpha_step)), -0.1, 1e-12);
      }
      // Used again (closed): the action has gone with the darkness; without it, it runs again.
      h.Call(res::task, {6, 0});
      UserEvent(h, door, 0);
      EXPECT_EQ(Task(h, 6), darkness ? 0 : 1);
      EXPECT_EQ(mark.Since().find("rror"), std::string::npos) << mark.Since();
      h.Call(res::destroy_objects, {double(door->id), res::obj_hospital_dark});
      h.Step();
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The test map's terminal clears the map of zombies with a line on the console, any number of
// times, in one step of work.
TEST(ObjectiveObjectsTest, TheDebugTerminalDestroysEveryZombie) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    CInstance* terminal = h.Instances(res::obj_table_terminal)[0];
    EXPECT_EQ(Get(h, terminal, "image_speed"), 0);
    EXPECT_EQ(Real(h.Var(terminal, var::interaction_length)), 1);
    // The map's killer zones would take the zombies first.
    Clear(h, res::obj_zombie_killer);
    h.Step();
    for (int round = 0; round < 2; ++round) {
      h.Create(res::abs_zombie, 700, 300);
      h.Create(res::abs_zombie, 800, 300);
      h.Step();
      ASSERT_EQ(h.Instances(res::abs_zombie).size(), 2u);
      const ConsoleMark mark(h);
      UserEvent(h, terminal, 0);
      h.Step();
      EXPECT_TRUE(h.Instances(res::abs_zombie).empty());
      EXPECT_NE(mark.Since().find("destroy all zombies"), std::string::npos);
      EXPECT_EQ(Real(h.Var(terminal, var::interactions_remaining)), 1);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace objective_objects_test
