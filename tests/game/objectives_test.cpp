// The campaign's objectives: the progress table and its reset, additions kept within 0 to 100 with
// the goals' achievements, the per-room check that completes finished objective objects (and leaves
// unfinished ones and the hall's save point alone), and which survivor class may work an object.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/world/instance.h"
#include "tests/game/survivor_test_support.h"

namespace objectives_test {

namespace {

using namespace survivor_test;
using game_test::ConsoleMark;
using game_test::HandlerStandIn;

// The script calls a stand-in saw: the first argument of each.
std::vector<double>& Seen() {
  // One list serves both recorders and outlives each test, so entries pile up until someone clears
  // it. A test empties it just before the call it wants to measure.
  static std::vector<double> seen;
  return seen;
}
// Records the request and hands back the result untouched, without passing the call on. A call
// with no argument is noted as -100, a number that none of the expected lists contains, so it
// would show up as a mismatch.
Value& RecordAchievement(CInstance*, CInstance*, Value& result, int argc, Value** args) {
  Seen().push_back(argc > 0 ? args[0]->real : -100);
  return result;
}
HandlerStandIn* g_task = nullptr;
// Only calls with a second argument, the stores, are recorded; a read passes one argument and
// leaves no trace. Both kinds go on to the original script, so the table really changes while it
// is being watched.
Value& RecordTask(CInstance* self, CInstance* other, Value& result, int argc, Value** args) {
  if (argc > 1) Seen().push_back(args[0]->real);
  return g_task->OriginalScript()(self, other, result, argc, args);
}

// With one argument the script reads the entry; the tests pass a second one to store.
double Task(GameHarness& h, double id) { return Real(h.Call(res::task, {id})); }

TEST(ObjectivesTest, TheTableIsResetAtStartUpAndReadByTruncatedIds) {
  GameHarness game;
  // The checks run inside the game, and the code returned by Run is compared with 0 afterwards,
  // with the console text as the explanation if the game itself failed.
  const int code = game.Run([](GameHarness& h) {
    for (int id = 0; id <= 6; ++id) EXPECT_EQ(Task(h, id), 0) << id;
    for (const int flag : {var::targets_hospital_doors_unlocked, var::targets_police_doors_unlocked, var::targets_vaccine})
      EXPECT_EQ(Real(h.Global(flag)), 0);

    // A reset clears the flags, then stores 0 by id in the order 0, 1, 2, 4, 3, 5, 6.
    for (const int flag : {var::targets_hospital_doors_unlocked, var::targets_police_doors_unlocked, var::targets_vaccine})
      h.SetGlobal(flag, 1);
    // Every entry gets a value other than 0 first, so the zeros read after the reset can only come
    // from the reset.
    for (int id = 0; id <= 6; ++id) h.Call(res::task, {id, 50});
    {
      HandlerStandIn task("rwl_Script_task", &RecordTask);
      g_task = &task;
      Seen().clear();
      h.Call(res::tasks_initialize);
      g_task = nullptr;
    }
    // Comparing whole lists checks the order and the number of stores together: a repeated,
    // missing or swapped id would fail.
    EXPECT_EQ(Seen(), (std::vector<double>{0, 1, 2, 4, 3, 5, 6}));
    for (int id = 0; id <= 6; ++id) EXPECT_EQ(Task(h, id), 0) << id;
    for (const int flag : {var::targets_hospital_doors_unlocked, var::targets_police_doors_unlocked, var::targets_vaccine})
      EXPECT_EQ(Real(h.Global(flag)), 0);

    // Ids are truncated; a store keeps the value as given, of any kind.
    h.Call(res::task, {3, 1});
    // 3.9 has to find the 1 stored under 3. Rounding would look under 4, which still holds the 0
    // from the reset.
    EXPECT_EQ(Task(h, 3.9), 1);
    h.Call(res::task, {5.99, Str("freed")});
    // The text comes back unchanged although it was stored under 5.99, so a store neither converts
    // its value to a number nor keeps the fraction of the id.
    EXPECT_EQ(Text(h.Call(res::task, {5})), "freed");
    // An id the table cannot hold reads 0 and refuses a store with a console line.
    for (const double id : {-1.0, 32000.0, 1e15}) {
      // The mark is taken anew for each id, so a console line left by the previous id cannot
      // satisfy this one.
      const ConsoleMark mark(h);
      h.Call(res::task, {id, 7});
      EXPECT_EQ(Task(h, id), 0) << id;
      EXPECT_NE(mark.Since().find("[task] no objective"), std::string::npos) << id;
    }
    // The refused stores carried a 7. Entry 0 still reading 0 shows that none of them was
    // redirected to the start of the table.
    EXPECT_EQ(Task(h, 0), 0);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(ObjectivesTest, AdditionsStayWithinZeroAndAHundredAndAGoalAtAHundredAsksForItsAchievement) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    HandlerStandIn achievement("rwl_Script_ach_get", &RecordAchievement);
    ASSERT_TRUE(achievement.Found());
    // Each case stores `before`, adds `amount` once, then compares the entry with `after` and the
    // requested ids with `achievements`. The amount is a GameValue so that a case can pass text as
    // well as a number.
    const struct Case {
      const char* what;
      double id, before;
      GameValue amount;
      double after;
      std::vector<double> achievements;
    } cases[] = {
        {"escape from 0 by 80", 1, 0, 80, 80, {}},
        {"escape from 80 by 80 stops at 100", 1, 80, 80, 100, {2}},
        {"escape at 100 asks again", 1, 100, 5, 100, {2}},
        {"cause falls to 0, not below", 4, 10, -30, 0, {}},
        {"cause reached", 4, 0, 100, 100, {1}},
        {"cure at 100 by 0 asks again", 2, 100, 0, 100, {0}},
        {"cure a hair below 100 counts as 100", 2, 100 - 1e-11, 0, 100 - 1e-11, {0}},
        {"cure clearly below 100 does not", 2, 100 - 1e-9, 0, 100 - 1e-9, {}},
        {"a flag has no achievement", 3, 0, 100, 100, {}},
        {"truncated id", 4.7, 50, 50, 100, {1}},
        {"an amount that is no number adds nothing", 1, 30, "ten", 30, {}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      // The starting value is stored directly, and the list is cleared only afterwards, so just
      // the addition's own requests are compared.
      h.Call(res::task, {c.id, c.before});
      Seen().clear();
      h.Call(res::task_add, {c.id, c.amount});
      // This comparison allows about 4 representable steps, near 100 roughly 6e-14. The case at
      // 100 - 1e-11 therefore proves that the entry keeps its value and is not rounded up to 100,
      // even though the goal counts as reached.
      EXPECT_DOUBLE_EQ(Task(h, c.id), c.after);
      EXPECT_EQ(Seen(), c.achievements);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// One room of the check: the objects made there, what they hold, and what the check must leave.
struct Room {
  const char* what;
  int room;
  int object;
  // Called after the check has run. The functions stored here capture locals of the test body by
  // reference, so they must not be kept beyond it.
  std::function<void(GameHarness&)> expectFinished;
};

// An objective object at (x, y) with its progress and total (unset when NaN).
CInstance* Objective(GameHarness& h, int object, double x, double y, double progress, double total) {
  CInstance* o = h.Create(object, x, y);
  // NaN is the one value that differs from itself, so this test is false exactly for kUnset and
  // the variable is then never written. That differs from writing 0, which counts as a real
  // progress.
  if (progress == progress) h.SetVar(o, var::quest_progress, progress);
  if (total == total) h.SetVar(o, var::QUEST_TOTAL, total);
  return o;
}

constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();

TEST(ObjectivesTest, EachRoomsCheckCompletesItsFinishedObjectsAndLeavesTheRest) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    HandlerStandIn achievement("rwl_Script_ach_get", &RecordAchievement);
    // Reads the global at the moment it is called, so the table below can be built before any room
    // has been entered.
    const auto flag = [&](int slot) { return Real(h.Global(slot)); };
    const Room rooms[] = {
        {"hall computer", res::r_map_hospital_hall, res::obj_int_computer_2,
         [&](GameHarness&) {
           EXPECT_EQ(flag(var::targets_hospital_doors_unlocked), 1);
           EXPECT_EQ(Bubbles(h, 43), 1);
         }},
        {"vaccine table", res::r_map_hospital_vaccine, res::obj_int_vaccine_table,
         [&](GameHarness&) {
           EXPECT_EQ(flag(var::targets_vaccine), 1);
           EXPECT_EQ(Bubbles(h, 45), 1);
         }},
        {"police computer", res::r_map_police_1, res::obj_int_computer_3,
         [&](GameHarness&) {
           EXPECT_EQ(flag(var::targets_police_doors_unlocked), 1);
           EXPECT_EQ(Bubbles(h, 43), 1);
         }},
        {"message computer", res::r_map_police_2, res::obj_int_computer,
         [&](GameHarness&) { EXPECT_EQ(Bubbles(h, 42), 1); }},
        {"doctor", res::r_nmap_hospital, res::obj_int_doctor,
         [&](GameHarness&) {
           EXPECT_EQ(Task(h, 3), 1);
           // Survivors were cleared and only a soldier was made, so the single medic must have
           // come from the finished doctor.
           EXPECT_EQ(h.Instances(res::obj_medic).size(), 1u);
         }},
        {"engineer", res::r_nmap_plant, res::obj_int_engineer,
         [&](GameHarness&) {
           EXPECT_EQ(Task(h, 5), 1);
           EXPECT_EQ(h.Instances(res::obj_engineer).size(), 1u);
         }},
        {"chemical plant", res::r_nmap_plant, res::obj_int_chemical_plant,
         [&](GameHarness&) {
           EXPECT_EQ(Task(h, 4), 100);
           // From the reset value 0 the plant's entry goes straight to 100, which asks for
           // achievement 1, as in the additions test. The list was cleared after the reset, so
           // nothing else is in it.
           EXPECT_EQ(Seen(), std::vector<double>{1});
           EXPECT_EQ(Bubbles(h, 55), 1);
         }},
        {"vaccine computer", res::r_nmap_vaccine, res::obj_int_computer_vaccine,
         [&](GameHarness&) {
           EXPECT_EQ(Task(h, 0), 1);
           // The table was reset for this room, so 80 is exactly what one finished computer adds:
           // 0 + 80. A second completion would raise it further.
           EXPECT_EQ(Task(h, 2), 80);
           EXPECT_EQ(Bubbles(h, 45), 1);
         }},
    };
    for (const Room& r : rooms) {
      SCOPED_TRACE(r.what);
      // The room without its squad, its mission controller and mission-end watcher (and their
      // talk), its waves and its own objective objects: the ones made here decide.
      ASSERT_TRUE(EnterWithoutSquad(h, r.room));
      for (const int object : {res::obj_session_survival, res::obj_spawn_controller, r.object, res::abs_survivor, res::obj_bubble})
        Clear(h, object);
      h.Step();
      // The rooms share one running game, so flags and progress from the previous room must go
      // before this one is judged. Both the plant and the engineer, for instance, are tested in
      // the same room.
      h.Call(res::tasks_initialize);
      Seen().clear();
      // The room's own objectives, squad, exits, wave controller and mission-end watcher (which
      // checks every step) taken away: only the test's stand, checked by the test.
      game_test::WithoutMissionEnd(h);
      for (int placed : {r.object, res::abs_survivor, res::obj_spawn_controller, res::obj_room_door}) Clear(h, placed);
      h.Step();
      Clear(h, res::obj_bubble);
      h.Step();
      // A plain object that lends the check its calling instance; its alarm 1 is inspected below.
      CInstance* watcher = h.Create(res::obj_light, 0, 0);
      CInstance* soldier = h.Create(res::obj_soldier, 200, 200);
      ASSERT_NE(soldier, nullptr);
      // Unfinished (one short, or unset) stays; finished within the tolerance goes.
      CInstance* shortOne = Objective(h, r.object, 300, 300, 39, 40);
      // 40 - 1e-11 is slightly under the total yet must count as finished, while 39 of 40 beside
      // it must not.
      CInstance* done = Objective(h, r.object, 400, 300, 40 - 1e-11, 40);
      // The id is copied before the check runs, so the comparison below does not have to read from
      // an instance that a wrong check might have removed.
      const int32_t shortId = shortOne->id;
      (void)done;
      h.Call(res::tasks_check, {}, watcher);
      h.Step();
      std::vector<int32_t> left;
      for (CInstance* o : h.Instances(r.object)) left.push_back(o->id);
      // Equality with a list of one id says both that the finished object is gone and that the one
      // left is the unfinished one.
      EXPECT_EQ(left, std::vector<int32_t>{shortId});
      r.expectFinished(h);
      // The bubble stands over the survivor nearest to the finished object.
      for (CInstance* b : h.Instances(res::obj_bubble)) {
        // The bubble refers to its survivor by id, not by pointer. The soldier was the only
        // survivor when the check ran, so it is also the nearest.
        EXPECT_EQ(Real(h.Var(b, var::parent)), soldier->id);
        EXPECT_EQ(Real(h.Var(b, var::deltax)), 0);
        EXPECT_EQ(Real(h.Var(b, var::deltay)), -20);
      }
      // -1 is an alarm that is not running: finishing an object in these rooms does not start the
      // escape that a quest car starts elsewhere.
      EXPECT_EQ(watcher->GetAlarm(1), -1);
      // A second check finds nothing more to do.
      const size_t bubbles = h.Instances(res::obj_bubble).size();
      // The unfinished object is still standing, so the second check has something to examine and
      // must leave it alone again.
      h.Call(res::tasks_check, {}, watcher);
      h.Step();
      EXPECT_EQ(h.Instances(res::obj_bubble).size(), bubbles);
      h.Call(res::destroy_objects, {res::abs_survivor, res::obj_bubble, r.object});
      h.Step();
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(ObjectivesTest, TheHallsSavePointIsNotCompletedByItsUnsetProgress) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterWithoutSquad(h, res::r_map_hospital_hall));
    Clear(h, res::obj_int_computer_2);  // the room's own; the one made here decides
    h.Step();
    CInstance* watcher = h.Create(res::obj_light, 0, 0);
    h.Create(res::obj_soldier, 200, 200);
    // As placed: neither progress nor total; then only one of them.
    CInstance* computer = Objective(h, res::obj_int_computer_2, 300, 300, kUnset, kUnset);
    // Repeated because the check may run many times over an untouched object, and none of those
    // runs may complete it.
    for (int step = 0; step < 3; ++step) {
      h.Call(res::tasks_check, {}, watcher);
      h.Step();
    }
    EXPECT_EQ(h.Instances(res::obj_int_computer_2).size(), 1u);
    EXPECT_EQ(Real(h.Global(var::targets_hospital_doors_unlocked)), 0);
    EXPECT_EQ(Bubbles(h, 43), 0);
    // A total of 0 with the progress still unset must not count as finished, so a missing progress
    // is not treated as 0.
    h.SetVar(computer, var::QUEST_TOTAL, 0);
    h.Call(res::tasks_check, {}, watcher);
    h.Step();
    EXPECT_EQ(h.Instances(res::obj_int_computer_2).size(), 1u);
    // Now both values exist, and 0 of 0 is finished. The only change since the last check is that
    // the progress was set, which shows that being unset, not being 0, is what held the object
    // back.
    h.SetVar(computer, var::quest_progress, 0);
    h.Call(res::tasks_check, {}, watcher);
    h.Step();
    EXPECT_TRUE(h.Instances(res::obj_int_computer_2).empty());
    EXPECT_EQ(Real(h.Global(var::targets_hospital_doors_unlocked)), 1);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(ObjectivesTest, TheWorkshopsCarIsReplacedAndItsBubbleTellsWhetherTheEscapeIsComplete) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    HandlerStandIn achievement("rwl_Script_ach_get", &RecordAchievement);
    ASSERT_TRUE(h.GotoRoom(res::r_nmap_workshop));
    WithoutMissionEnd(h);
    // The room's own car, waves and mission controller (whose remarks would add bubbles) go: only
    // the test's car and survivors decide.
    h.Call(res::destroy_objects, {res::obj_car_workshop_repair, res::obj_spawn_controller, res::obj_session_survival});
    MakeTextTable(h);
    CInstance* watcher = h.Create(res::obj_light, 0, 0);
    const struct {
      // The repaired car adds 80 to entry 1: 10 + 80 = 90 leaves the escape open and gives bubble
      // 53, while 20 + 80 = 100 completes it, gives bubble 54 and asks for achievement 2.
      double escape, after;
      double bubble;
      std::vector<double> achievements;
    } cases[] = {{10, 90, 53, {}}, {20, 100, 54, {2}}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.escape);
      h.Call(res::task, {1, c.escape});
      Seen().clear();
      // Created first but about 671 pixels from the car, against 50 for the engineer. A check that
      // took the first survivor instead of the nearest would put the bubble over the wrong one.
      CInstance* far = h.Create(res::obj_soldier, 900, 600);
      CInstance* near = h.Create(res::obj_engineer, 350, 300);
      Objective(h, res::obj_car_workshop_repair, 300, 300, 40, 40);
      h.Call(res::tasks_check, {}, watcher);
      h.Step();
      EXPECT_TRUE(h.Instances(res::obj_car_workshop_repair).empty());
      const std::vector<CInstance*> cars = h.Instances(res::obj_car_workshop);
      // Stops here unless there is exactly one car, since the next lines index the list.
      ASSERT_EQ(cars.size(), 1u);
      EXPECT_EQ(cars[0]->x, 300);
      EXPECT_EQ(cars[0]->y, 300);
      EXPECT_EQ(Task(h, 1), c.after);
      EXPECT_EQ(Seen(), c.achievements);
      ASSERT_EQ(Bubbles(h, c.bubble), 1);
      EXPECT_EQ(Bubbles(h, c.bubble == 53 ? 54 : 53), 0);
      for (CInstance* b : h.Instances(res::obj_bubble)) {
        EXPECT_EQ(Real(h.Var(b, var::parent)), near->id);
        EXPECT_EQ(Real(h.Var(b, var::deltax)), 20);
        EXPECT_EQ(Real(h.Var(b, var::deltay)), -20);
        // The expected values are 119 for bubble 53 and 89 for bubble 54: the alarm has already
        // lost one count in the single step since the check.
        EXPECT_EQ(b->GetAlarm(0), (c.bubble == 53 ? 4 * 30 : 3 * 30) - 1) << "counted down by the step that made it";
      }
      (void)far;
      // The new car has to go too, because the next pass again expects to find exactly one.
      h.Call(res::destroy_objects, {res::abs_survivor, res::obj_bubble, res::obj_car_workshop});
      h.Step();
    }
    // Without a survivor the car is still replaced and the progress added; no bubble.
    h.Call(res::task, {1, 0});
    Objective(h, res::obj_car_workshop_repair, 300, 300, 40, 40);
    h.Call(res::tasks_check, {}, watcher);
    h.Step();
    EXPECT_EQ(h.Instances(res::obj_car_workshop).size(), 1u);
    // Starting from 0, the full 80 is added although nobody is there to speak.
    EXPECT_EQ(Task(h, 1), 80);
    EXPECT_TRUE(h.Instances(res::obj_bubble).empty());
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(ObjectivesTest, TheTutorialCarIsBuiltOnceItsEngineIsRepaired) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_tutorial));
    MakeTextTable(h);
    // The street's own engine, trunk and story go: the ones made here decide.
    h.Call(res::destroy_objects, {res::obj_car_tutorial_head, res::obj_car_tutorial_back, res::obj_story_tutorial});
    h.Step();
    CInstance* watcher = h.Create(res::obj_light, 0, 0);
    CInstance* story = h.Create(res::obj_story_tutorial, 0, 0);
    // No engine: nothing happens.
    h.Call(res::tasks_check, {}, watcher);
    h.Step();
    EXPECT_TRUE(h.Instances(res::obj_car_tutorial).empty());
    // The first engine decides, unfinished.
    CInstance* head = Objective(h, res::obj_car_tutorial_head, 500, 300, 19, 20);
    Objective(h, res::obj_car_tutorial_head, 600, 300, 20, 20);
    h.Create(res::obj_car_tutorial_back, 500, 380);
    h.Create(res::obj_car_tutorial_back_simple, 560, 380);
    h.Call(res::tasks_check, {}, watcher);
    h.Step();
    EXPECT_EQ(h.Instances(res::obj_car_tutorial_head).size(), 2u);
    EXPECT_TRUE(h.Instances(res::obj_car_tutorial).empty());
    // Finished: the wrecks go and the car stands at (550, 337); the story goes to step 10.
    h.SetVar(head, var::quest_progress, 20);
    h.Call(res::tasks_check, {}, watcher);
    h.Step();
    // Both engines disappear, not just the one whose progress decided.
    EXPECT_TRUE(h.Instances(res::obj_car_tutorial_head).empty());
    EXPECT_TRUE(h.Instances(res::obj_car_tutorial_back).empty());
    EXPECT_TRUE(h.Instances(res::obj_car_tutorial_back_simple).empty());
    const std::vector<CInstance*> cars = h.Instances(res::obj_car_tutorial);
    ASSERT_EQ(cars.size(), 1u);
    EXPECT_EQ(cars[0]->x, 550);
    EXPECT_EQ(cars[0]->y, 337);
    EXPECT_EQ(Real(h.Var(story, var::current_step)), 10);
    EXPECT_EQ(Reals(h.Var(story, var::tuple)), (std::vector<double>{10, -1}));
    // Nothing more afterwards.
    h.Call(res::tasks_check, {}, watcher);
    h.Step();
    // With no engine left to find finished, the repeated check must not build a second car.
    EXPECT_EQ(h.Instances(res::obj_car_tutorial).size(), 1u);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(ObjectivesTest, AFinishedQuestCarElsewhereStartsTheWatchersEscapeAndStays) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    for (const int room : {res::r_map_test, res::r_map_junkyard}) {
      SCOPED_TRACE(room);
      ASSERT_TRUE(h.GotoRoom(room));
      MakeTextTable(h);
      CInstance* watcher = h.Create(res::obj_light, 0, 0);
      // The same kind of object as the watcher, but not the caller. Its alarm staying at -1 shows
      // that the escape is started on the calling instance alone.
      CInstance* other = h.Create(res::obj_light, 0, 0);
      Objective(h, res::obj_car_quest, 300, 300, 39, 40);
      h.Call(res::tasks_check, {}, watcher);
      EXPECT_EQ(watcher->GetAlarm(1), -1);
      // The unfinished car made earlier stays in the room, and one finished car is enough. This
      // differs from the tutorial, where the first engine decides.
      Objective(h, res::obj_car_quest, 400, 300, 40, 40);
      h.Call(res::tasks_check, {}, watcher);
      // Read straight after the call, with no step between, so the alarm still holds its full 90.
      EXPECT_EQ(watcher->GetAlarm(1), 90);
      EXPECT_EQ(other->GetAlarm(1), -1);
      EXPECT_EQ(h.Instances(res::obj_car_quest).size(), 2u);
    }
    // In a room with rules of its own a quest car is left to them.
    ASSERT_TRUE(h.GotoRoom(res::r_nmap_plant));
    MakeTextTable(h);
    CInstance* watcher = h.Create(res::obj_light, 0, 0);
    Objective(h, res::obj_car_quest, 400, 300, 40, 40);
    h.Call(res::tasks_check, {}, watcher);
    // The car is finished, as in the rooms above, so only the room explains why the alarm stays
    // off.
    EXPECT_EQ(watcher->GetAlarm(1), -1);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(ObjectivesTest, OnlyTheRightClassMayWorkTheRestrictedObjects) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    const int medic = res::obj_medic, engineer = res::obj_engineer, soldier = res::obj_soldier;
    // An answer of 1 permits the work and 0 refuses it; a bubble of 0 means that none may appear.
    // The last three rows put restricted objects into other rooms, where any class tried may work
    // them: the restriction belongs to the pair of room and object.
    const struct Case {
      int room, target, survivor;
      double answer, bubble;
    } cases[] = {
        {res::r_nmap_plant, res::obj_int_chemical_plant, medic, 0, 50},
        {res::r_nmap_plant, res::obj_int_chemical_plant, soldier, 0, 50},
        {res::r_nmap_plant, res::obj_int_chemical_plant, engineer, 1, 0},
        {res::r_nmap_plant, res::obj_int_engineer, medic, 1, 0},
        {res::r_nmap_workshop, res::obj_car_workshop_repair, medic, 0, 50},
        {res::r_nmap_workshop, res::obj_car_workshop_repair, engineer, 1, 0},
        {res::r_nmap_vaccine, res::obj_int_computer_vaccine, engineer, 0, 46},
        {res::r_nmap_vaccine, res::obj_int_computer_vaccine, medic, 1, 0},
        {res::r_map_test, res::obj_int_chemical_plant, medic, 1, 0},
        {res::r_nmap_vaccine, res::obj_int_chemical_plant, medic, 1, 0},
        {res::r_nmap_workshop, res::obj_int_computer_vaccine, soldier, 1, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.room) + " " + std::to_string(c.target) + " " + std::to_string(c.survivor));
      ASSERT_TRUE(h.GotoRoom(c.room));
      MakeTextTable(h);
      CInstance* s = h.Create(c.survivor, 200, 200);
      CInstance* t = h.Create(c.target, 300, 300);
      // The object starts out as already taken by this survivor, so the test can tell a refusal,
      // which replaces the id with -4, from a permission, which leaves it in place.
      h.SetVar(t, var::interaction_target, double(s->id));
      EXPECT_EQ(Real(h.Call(res::tasks_check_action, {double(s->id), double(t->id)})), c.answer);
      h.Step();
      if (c.bubble != 0) {
        EXPECT_EQ(Bubbles(h, c.bubble), 1);
        EXPECT_EQ(Real(h.Var(t, var::interaction_target)), -4);
      } else {
        EXPECT_TRUE(h.Instances(res::obj_bubble).empty());
        EXPECT_EQ(Real(h.Var(t, var::interaction_target)), s->id);
      }
      // Several rows in succession use the same room, and a bubble left over from a refusal would
      // break the next row that expects none.
      h.Call(res::destroy_objects, {res::abs_survivor, res::obj_bubble, c.target});
      h.Step();
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace objectives_test
