// The cars: the wrecks the squad repairs (cycles by map, their price in components, the finished
// repair let go unpaid, the overlay under the cursor), the tutorial car that takes its passengers
// aboard and drives off over the zombies, and the workshop's repaired car with its two lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/world/main_loop.h"
#include "tests/game/draw_log.h"
#include "tests/game/map_objects_test_support.h"

namespace cars_test {

namespace {

using namespace map_objects_test;

constexpr double kX = 858, kY = 154;
constexpr double kNoone = -4;
constexpr int kComponents = 5;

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

// The game's clock stands at the given milliseconds while it lives (current_time reads it).
class StoppedClock {
 public:
  explicit StoppedClock(GameHarness& h, int64_t millis) : h_(h) {
    now() = millis * 1000;
    h_.OnGameThread([] { Timing_SetClock({[] { return now(); }, nullptr}); });
  }
  ~StoppedClock() {
    h_.OnGameThread([] { Timing_SetClock({}); });
  }
  void Set(int64_t millis) { now() = millis * 1000; }
  StoppedClock(const StoppedClock&) = delete;
  StoppedClock& operator=(const StoppedClock&) = delete;

 private:
  static int64_t& now() {
    static int64_t micros = 0;
    return micros;
  }
  GameHarness& h_;
};

// The tutorial's wreck and the workshop's car need 20 cycles where the tutorial map makes them; the
// survival map's car always 40. A cycle is four seconds of work, repeated; the progress stops at
// the total, and the finished repair has nothing left to work at.
TEST(CarsTest, RepairsNeedTheirCyclesByMapAndStopAtTheTotal) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    const struct Case {
      int room, object;
      double total;
    } cases[] = {
        {res::r_map_test, res::obj_car_quest, 40},          {res::r_map_tutorial, res::obj_car_quest, 40},
        {res::r_map_test, res::obj_car_tutorial_head, 40},  {res::r_map_tutorial, res::obj_car_tutorial_head, 20},
        {res::r_map_test, res::obj_car_workshop_repair, 40}, {res::r_map_tutorial, res::obj_car_workshop_repair, 20},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.room) + " " + std::to_string(c.object));
      if (h.Room() != c.room) {
        ASSERT_TRUE(h.GotoRoom(c.room));
        MakeTextTable(h);
      }
      CInstance* car = h.Create(c.object, 300, 300);
      EXPECT_EQ(Real(h.Var(car, var::quest_progress)), 0);
      EXPECT_EQ(Real(h.Var(car, var::QUEST_TOTAL)), c.total);
      EXPECT_EQ(Real(h.Var(car, var::interaction_length)), 120);
      EXPECT_EQ(Real(h.Var(car, var::auto_repeat)), 1);
      EXPECT_EQ(Real(h.Var(car, var::interactions_remaining)), 1);
      EXPECT_EQ(Real(h.Var(car, var::sprite_rollover_text)), -1);
      EXPECT_EQ(Get(h, car, "depth"), -3);
      for (int n = 1; n < c.total; ++n) UserEvent(h, car, 0);
      EXPECT_EQ(Real(h.Var(car, var::quest_progress)), c.total - 1);
      EXPECT_EQ(Real(h.Var(car, var::interactions_remaining)), 1);
      UserEvent(h, car, 0);
      EXPECT_EQ(Real(h.Var(car, var::quest_progress)), c.total);
      EXPECT_EQ(Real(h.Var(car, var::interactions_remaining)), 0);
      UserEvent(h, car, 0);
      EXPECT_EQ(Real(h.Var(car, var::quest_progress)), c.total);
      Builtin(h, "instance_destroy", {}, car);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A survivor at a repair: 5 components at the start of every cycle for the survival and tutorial
// wrecks, none for the workshop's car; short of 5 it says so and lets go. The cycle that finishes
// the repair is the last one paid for: the survivor then lets the car go.
TEST(CarsTest, ASurvivorPaysEachCycleAndLetsAFinishedRepairGoUnpaid) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    Interface(h);
    const struct Case {
      const char* what;
      int object;
      double components, progress, total;
      double progressAfter, componentsAfter;
      int outOfComponents;  // bubbles 67
    } cases[] = {
        {"the survival car, short of components", res::obj_car_quest, 4, 10, 40, 10, 4, 1},
        {"the survival car, two cycles to its end", res::obj_car_quest, 20, 38, 40, 40, 10, 0},
        {"the tutorial's wreck, one cycle to its end", res::obj_car_tutorial_head, 7, 19, 20, 20, 2, 0},
        {"the tutorial's wreck, short by one", res::obj_car_tutorial_head, 4, 19, 20, 19, 4, 1},
        {"the workshop's car costs nothing", res::obj_car_workshop_repair, 0, 38, 40, 40, 0, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      SetResource(h, kComponents, c.components);
      CInstance* s = h.Create(res::obj_engineer, kX, kY);
      CInstance* car = h.Create(c.object, kX + 44, kY);
      h.SetVar(car, var::interaction_length, 3);
      h.SetVar(car, var::quest_progress, c.progress);
      h.SetVar(car, var::QUEST_TOTAL, c.total);
      h.SetVar(s, var::interaction_target, double(car->id));
      ASSERT_TRUE(h.RunUntil([&] { return Real(h.Var(s, var::interaction_target)) == kNoone; }, 20));
      EXPECT_EQ(Real(h.Var(car, var::quest_progress)), c.progressAfter);
      EXPECT_EQ(Resource(h, kComponents), c.componentsAfter);
      EXPECT_EQ(Bubbles(h, 67), c.outOfComponents);
      // Sent again to the finished car, it lets go at once, paying nothing.
      h.SetVar(s, var::interaction_target, double(car->id));
      h.Step(4);
      if (c.progressAfter == c.total) {
        EXPECT_EQ(Real(h.Var(s, var::interaction_target)), kNoone);
        EXPECT_EQ(Resource(h, kComponents), c.componentsAfter);
      }
      h.Call(res::destroy_objects, {double(s->id), double(car->id), res::obj_bubble});
      h.Step();
    }
    // A new order before the cycle ends gives the 5 paid back for the survival wreck; the tutorial's
    // car is never refunded.
    for (const auto& [object, back] : {std::pair{res::obj_car_quest, 5.0}, std::pair{res::obj_car_tutorial_head, 0.0}}) {
      SetResource(h, kComponents, 0);
      h.Call(res::resource_refund, {object});
      EXPECT_EQ(Resource(h, kComponents), back) << object;
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Under the cursor a repair shows its highlight, the repair bar (82 pixels when done, unrounded)
// with its label and, on the two wrecks that are the way out, the arrow on its frame of the clock.
TEST(CarsTest, ARepairUnderTheCursorShowsItsBarAndTheWayOutsArrow) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    Hover hover;
    StoppedClock clock(h, 123456);  // 1234 tenths: frame 2
    constexpr double x = 858, y = 300;
    const struct Case {
      int object;
      double progress, total, angle;
      bool arrow;
    } cases[] = {
        {res::obj_car_quest, 10, 40, 0, true},
        {res::obj_car_tutorial_head, 1, 3, 30, true},
        {res::obj_car_workshop_repair, 40, 40, 90, false},
        {res::obj_car_quest, 0, 40, 0, true},  // not begun: no bar, and nothing refused
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.object);
      CInstance* car = h.Create(c.object, x, y);
      h.SetVar(car, var::quest_progress, c.progress);
      h.SetVar(car, var::QUEST_TOTAL, c.total);
      Set(h, car, "image_angle", c.angle);
      const double sprite = Get(h, car, "sprite_index");
      const Drawn look{"draw_sprite_ext", {sprite, 0, x, y, 1, 1, c.angle, 16777215, 1}};
      game_test::DrawLog log;
      h.Step();
      EXPECT_EQ(DrawnBy(log, car), std::vector<Drawn>{look}) << "away from the cursor: its look alone";
      hover.Over(car->id);
      log.Clear();
      const size_t mark = h.Console().size();
      h.Step();
      EXPECT_EQ(ConsoleSince(h, mark).find("Error attempting"), std::string::npos) << ConsoleSince(h, mark);
      // The base's highlighted look, then the overlay: the highlight again, the bar, its label and
      // the arrow on frame 1234 mod 4.
      const Drawn lit{"draw_sprite_ext", {sprite, 1, x, y, 1, 1, c.angle, 16777215, 1}};
      std::vector<Drawn> expected = {lit, lit};
      if (c.progress > 0)
        expected.push_back({"draw_sprite_part", {res::spr_car_bar, 0, 0, 0, 82 * c.progress / c.total, 6, x - 38, y - 46}});
      expected.push_back({"draw_sprite", {res::spr_car_text, 0, x - 38, y - 45}});
      const auto arrow = [&](double frame) {
        return Drawn{"draw_sprite_ext", {res::spr_notify_hover, frame, x, y - 55, 1, 1, 270, 16777215, 1}};
      };
      if (c.arrow) expected.push_back(arrow(2));
      EXPECT_EQ(DrawnBy(log, car), expected);
      if (c.arrow) {
        for (const auto& [millis, frame] : {std::pair{123599, 3.0}, std::pair{123600, 0.0}, std::pair{123700, 1.0}}) {
          clock.Set(millis);
          log.Clear();
          h.Step();
          const std::vector<Drawn> drawn = DrawnBy(log, car);
          ASSERT_FALSE(drawn.empty());
          EXPECT_EQ(drawn.back(), arrow(frame)) << millis;
        }
        clock.Set(123456);
      }
      hover.Off();
      Builtin(h, "instance_destroy", {}, car);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The tutorial car takes its passengers one by one (the first walks up to it), each leaving the
// map without a death; only when the last is aboard does it start, dropping the tutorial's
// pointers and bubbles, and it then speeds up without a limit until it has left the map.
TEST(CarsTest, TheTutorialCarLeavesOnlyWithItsLastPassenger) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    Interface(h);
    CInstance* session = h.Instances(res::obj_session_survival)[0];
    CInstance* car = h.Create(res::obj_car_tutorial, 100, 100);
    EXPECT_EQ(Get(h, car, "x"), 550);
    EXPECT_EQ(Get(h, car, "y"), 337);
    EXPECT_EQ(Real(h.Var(car, var::survivors_number)), 0);
    EXPECT_EQ(Real(h.Var(car, var::go)), 0);
    EXPECT_EQ(Real(h.Var(car, var::blood_mode)), -1);
    EXPECT_EQ(Real(h.Var(car, var::tuple)), -1);
    EXPECT_EQ(Real(h.Var(car, var::interaction_length)), 1);
    EXPECT_EQ(Real(h.Var(car, var::auto_repeat)), 0);
    h.OnGameThread([&] { car->SetPosition(kX + 44, kY); });
    std::vector<CInstance*> squad = {h.Create(res::obj_soldier, kX, kY), h.Create(res::obj_medic, 200, 600),
                                     h.Create(res::obj_engineer, 250, 600)};
    std::vector<double> ids;
    for (CInstance* s : squad) ids.push_back(s->id);
    h.Call(res::bubble_create, {ids[2], 0, -20, 24, 10});
    h.Create(res::obj_tutorial_arrow, 300, 300);
    h.Step();
    ASSERT_EQ(h.Instances(res::obj_bubble).size(), 1u);

    // The first walks up: one step of work and it is aboard.
    h.SetVar(squad[0], var::interaction_target, double(car->id));
    ASSERT_TRUE(h.RunUntil([&] { return h.Instances(res::abs_survivor).size() == 2; }, 5));
    EXPECT_EQ(Real(h.Var(car, var::survivors_number)), 1);
    EXPECT_EQ(Real(Element(h.Var(car, var::tuple), 1)), ids[0]);
    EXPECT_EQ(Real(h.Var(car, var::go)), 0);
    // The others are handed to it.
    h.Call(res::tuple_new, {double(car->id), 0, -1, ids[1]});
    EXPECT_EQ(Real(h.Var(car, var::survivors_number)), 2);
    EXPECT_EQ(Real(h.Var(car, var::go)), 0);
    EXPECT_EQ(h.Instances(res::obj_tutorial_arrow).size(), 1u);
    EXPECT_EQ(h.Instances(res::obj_bubble).size(), 1u);
    h.Call(res::tuple_new, {double(car->id), 0, -1, ids[2]});
    EXPECT_EQ(Real(h.Var(car, var::survivors_number)), 3);
    EXPECT_EQ(Real(h.Var(car, var::go)), 1);
    h.Step();
    EXPECT_TRUE(h.Instances(res::abs_survivor).empty());
    EXPECT_TRUE(h.Instances(res::obj_tutorial_arrow).empty());
    EXPECT_TRUE(h.Instances(res::obj_bubble).empty());
    // Nobody died: no remains, and the squad's loss reaction was not called for.
    EXPECT_TRUE(h.Instances(res::obj_death_effect).empty());
    EXPECT_TRUE(h.Instances(res::obj_blood_effect).empty());
    EXPECT_EQ(session->GetAlarm(1), -1);
    // A passenger that is no longer there is not counted.
    h.Call(res::tuple_new, {double(car->id), 0, -1, ids[2]});
    EXPECT_EQ(Real(h.Var(car, var::survivors_number)), 3);

    // Driving: 0.1 faster every step.
    const double y0 = Get(h, car, "y"), v0 = Get(h, car, "vspeed");
    h.Step(3);
    EXPECT_NEAR(Get(h, car, "vspeed"), v0 - 0.3, 1e-5);
    h.Step(20);
    EXPECT_NEAR(Get(h, car, "vspeed"), v0 - 2.3, 1e-4);
    EXPECT_LT(Get(h, car, "y"), y0 - 20);

    // Once it is off the map, the mission-end watcher starts the escape a second later.
    std::vector<CInstance*> watchers = h.Instances(res::obj_gameover);
    CInstance* watcher = watchers.empty() ? h.Create(res::obj_gameover, 0, 0) : watchers[0];
    h.OnGameThread([&] { car->SetPosition(kX, 10); });
    h.Step();
    EXPECT_EQ(watcher->GetAlarm(1), -1) << "still partly on the map";
    ASSERT_TRUE(h.RunUntil([&] { return watcher->GetAlarm(1) >= 0; }, 30));
    EXPECT_EQ(watcher->GetAlarm(1), 30);
    EXPECT_LT(Get(h, car, "y"), -30);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A zombie is run over when it stood above the car's front edge (its previous y below the car's
// previous y less the sprite's y origin, 32), whether the car moves or not; the car gets bloodier
// with each of the first four and shows it only while it drives.
TEST(CarsTest, TheTutorialCarRunsOverZombiesAboveItsFrontAndShowsTheBlood) {
  GameHarness game(GameHarness::Frames::kDrawn);
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    // The map's killer zones would take the zombies before the car does.
    for (CInstance* zone : h.Instances(res::obj_zombie_killer)) Builtin(h, "instance_destroy", {}, zone);
    effects_test::WithoutDarkness(h);
    CInstance* car = h.Create(res::obj_car_tutorial, 0, 0);
    const double x = 550, y = 337;
    const Probe body = ArtProbe(x, y, 32, 32, res::probe::spr_car_tutorial);
    const auto carFrame = [](int f) { return game_test::ProbePixel(res::probe::spr_car_tutorial, f); };
    // On the edge: not run over, the car stays clean.
    CInstance* edge = h.Create(res::abs_zombie, x, y - 32);
    h.Step();
    EXPECT_TRUE(Exists(h, edge->id));
    EXPECT_EQ(Real(h.Var(car, var::blood_mode)), -1);
    Builtin(h, "instance_destroy", {}, edge);
    const double bloodAfter[] = {0, 1, 2, 3, 3};
    for (const double blood : bloodAfter) {
      SCOPED_TRACE(blood);
      const double zombie = h.Create(res::abs_zombie, x + 10, y - 33)->id;
      h.Step();
      EXPECT_FALSE(Exists(h, zombie));
      EXPECT_EQ(Real(h.Var(car, var::blood_mode)), blood);
      // Standing, the car shows no blood; driving, the frame of its blood (held in place here).
      EXPECT_EQ(PixelAt(h, body), carFrame(0));
      h.SetVar(car, var::go, 1);
      Set(h, car, "vspeed", 0.1);
      h.Step();
      EXPECT_EQ(PixelAt(h, body), carFrame(int(blood) + 2));
      h.SetVar(car, var::go, 0);
      Set(h, car, "vspeed", 0);
      h.OnGameThread([&] { car->SetPosition(x, y); });
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Used, the workshop's car has the survivor nearest to it say whether the gate is all that is left
// (the escape at 100) or the way out is still to be found; with nobody on the map, nothing. It is
// never highlighted.
TEST(CarsTest, TheWorkshopCarTellsWhereTheEscapeStands) {
  GameHarness game(GameHarness::Frames::kDrawn);
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    effects_test::WithoutDarkness(h);
    Hover hover;
    CInstance* car = h.Create(res::obj_car_workshop, 600, 300);
    EXPECT_EQ(Real(h.Var(car, var::survivors_number)), 0);
    EXPECT_EQ(Real(h.Var(car, var::go)), 0);
    EXPECT_EQ(Real(h.Var(car, var::blood_mode)), -1);
    const struct Case {
      double escape, bubble, seconds;
    } cases[] = {{99.5, 53, 4}, {100, 54, 3}, {0, 53, 4}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.escape);
      h.Call(res::task, {1, c.escape});
      CInstance* far = h.Create(res::obj_soldier, 900, 600);
      CInstance* near = h.Create(res::obj_medic, 650, 300);
      h.Call(res::tuple_new, {double(car->id), 0, -1, double(far->id)});
      h.Step();
      ASSERT_EQ(Bubbles(h, c.bubble), 1);
      EXPECT_EQ(Bubbles(h, c.bubble == 53 ? 54 : 53), 0);
      CInstance* b = nullptr;
      for (CInstance* i : h.Instances(res::obj_bubble))
        if (BubbleRow(h, i) == c.bubble) b = i;
      EXPECT_EQ(Real(h.Var(b, var::parent)), near->id);
      EXPECT_EQ(Real(h.Var(b, var::deltax)), 20);
      EXPECT_EQ(Real(h.Var(b, var::deltay)), -20);
      EXPECT_EQ(b->GetAlarm(0), c.seconds * 30 - 1) << "counted down by the step that made it";
      EXPECT_TRUE(Exists(h, far->id)) << "the user stays where it is";
      // Taken off the map without the squad's cry at a loss.
      for (CInstance* s : {far, near}) h.SetVar(s, var::pure_destroy, 1);
      h.Call(res::destroy_objects, {res::abs_survivor, res::obj_bubble});
      h.Step();
    }
    h.Call(res::tuple_new, {double(car->id), 0, -1, -4});
    h.Step();
    EXPECT_EQ(Bubbles(h, 53) + Bubbles(h, 54), 0);
    // Under the cursor it keeps its plain look.
    hover.Over(car->id);
    h.Step();
    EXPECT_EQ(PixelAt(h, ArtProbe(600, 300, 32, 32, res::probe::spr_car_workshop)), game_test::ProbePixel(res::probe::spr_car_workshop, 0));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace cars_test
