// A survivor at work on the object it was sent to: the cost paid once (or the order dropped when
// the squad is short), the work time shortened by its skills and the engineer's aura, then the use
// (loot, a base action, the crafting overlay), the experience for finished work, and the order
// kept only for what repeats.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/game/survivor_test_support.h"

namespace survivor_work_test {

namespace {

using namespace survivor_test;

constexpr double kX = 858, kY = 154;
constexpr double kNoone = -4;

// Steps until the work on t ends (at most max): the target let go, or for a target that repeats,
// the progress back at 0; -1 when it never ends.
int StepsToDone(GameHarness& h, CInstance* s, CInstance* t, int max) {
  bool worked = false;
  for (int steps = 1; steps <= max; ++steps) {
    h.Step();
    if (Real(h.Var(s, var::interaction_target)) != t->id) return steps;
    if (Real(h.Var(s, var::interaction_progress)) > 0) {
      worked = true;
    } else if (worked) {
      return steps;
    }
  }
  return -1;
}

TEST(SurvivorWorkTest, WorkTimeCostUseAndExperience) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    WithoutMissionEnd(h);  // the map has no squad of its own here: it would be lost
    MakeTextTable(h);
    // The bonus flags are set by hand here: the map's engineer would have its aura recompute them.
    Clear(h, res::obj_engineer);
    Interface(h);
    const struct Case {
      const char* what;
      int survivor;
      double length;
      std::function<void(GameHarness&, CInstance*, CInstance*)> prepare;
      int steps;            // to the end of the work (-1: dropped at once)
      double experience;    // gained
      double woodAfter;     // the squad's wood afterwards
      bool kept;            // the target stays (repeats)
    } cases[] = {
        // A crate that is not emptied rewards its looter with 2.5 points of its own.
        {"a crate", res::obj_medic, 10, nullptr, 10, 2.5, 20, false},
        {"a crate, two looting points", res::obj_medic, 10,
         [](GameHarness& h, CInstance* s, CInstance*) { h.OnGameThread([&] { Slot(s, var::attribute).SetElement(3, 2); }); }, 8, 2.5,
         20, false},
        {"a crate with the aura's looting", res::obj_medic, 10,
         [](GameHarness& h, CInstance* s, CInstance*) {
           h.OnGameThread([&] { Slot(s, var::attribute).SetElement(3, 2); });
           h.SetVar(s, var::bonus_looting, 1);
         },
         6, 2.5, 20, false},
        {"a window: ten wood, five barricading points", res::obj_soldier, 10,
         [](GameHarness& h, CInstance* s, CInstance*) { h.OnGameThread([&] { Slot(s, var::attribute).SetElement(4, 5); }); }, 5, 7.5,
         10, false},
        {"a mine, an engineer with five building points", res::obj_engineer, 10,
         [](GameHarness& h, CInstance* s, CInstance*) { h.OnGameThread([&] { Slot(s, var::attribute_bonus).SetElement(9, 5); }); }, 5,
         7.5, 20, false},
        {"a mine is no work for a medic", res::obj_medic, 10, nullptr, 1, 0, 20, false},
        {"nothing left in it", res::obj_medic, 10,
         [](GameHarness& h, CInstance*, CInstance* t) { h.SetVar(t, var::interactions_remaining, 0); }, 1, 0, 20, false},
        {"a crate that repeats", res::obj_medic, 4, [](GameHarness& h, CInstance*, CInstance* t) { h.SetVar(t, var::auto_repeat, 1); },
         4, 2.5, 20, true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const bool window = std::string(c.what).rfind("a window", 0) == 0;
      const bool mine = std::string(c.what).find("mine") != std::string::npos;
      SetResource(h, 4, 20);
      CInstance* s = h.Create(c.survivor, kX, kY);
      CInstance* t = window ? h.Instances(res::obj_window)[0] : h.Create(mine ? res::obj_mine : res::obj_ammo_crate, kX + 44, kY);
      if (mine) h.SetVar(t, var::owner, -4);  // nobody's, as a build button would leave it
      if (window) {
        h.OnGameThread([&] { s->SetPosition(330, 484); });  // beside the window, inside
        h.SetVar(s, var::cell_x, 330);
        h.SetVar(s, var::cell_y, 484);
      }
      h.SetVar(t, var::interaction_length, c.length);
      h.SetVar(t, var::interactions_remaining, window || mine ? 1 : 100);  // the crates are not emptied
      h.SetVar(t, var::auto_repeat, 0);
      if (c.prepare) c.prepare(h, s, t);
      h.SetVar(s, var::interaction_target, double(t->id));
      const double experience = Real(h.Var(s, var::experience));
      EXPECT_EQ(StepsToDone(h, s, t, 40), c.steps);
      EXPECT_EQ(Real(h.Var(s, var::experience)) - experience, c.experience);
      EXPECT_EQ(Resource(h, 4), c.woodAfter);
      EXPECT_EQ(Real(h.Var(s, var::interaction_target)), c.kept ? double(t->id) : kNoone);
      if (!c.kept && !window && c.steps > 1 && !mine) {
        EXPECT_EQ(Real(h.Var(t, var::activator)), s->id) << "the looter is named";
      }
      if (c.steps > 1 && !c.kept) {
        EXPECT_EQ(s->sprite_index, Real(h.Var(s, var::avatar_stand)));
      }
      if (!window) Builtin(h, "instance_destroy", {}, t);
      Builtin(h, "instance_destroy", {}, s);
      h.Step();
    }

    // The window's wood: short by one, a bubble and no order; then the work is paid once.
    CInstance* s = h.Create(res::obj_soldier, kX, kY);
    CInstance* w = h.Instances(res::obj_window)[0];
    h.OnGameThread([&] { s->SetPosition(330, 484); });
    h.SetVar(w, var::interaction_length, 30);
    SetResource(h, 4, 9);
    h.SetVar(s, var::interaction_target, double(w->id));
    h.Step();
    EXPECT_EQ(Real(h.Var(s, var::interaction_target)), kNoone);
    EXPECT_EQ(Resource(h, 4), 9);
    EXPECT_EQ(Bubbles(h, 65), 1) << "out of wood";
    SetResource(h, 4, 10);
    h.SetVar(s, var::interaction_target, double(w->id));
    h.Step(3);
    EXPECT_EQ(Resource(h, 4), 0);
    EXPECT_EQ(Real(h.Var(s, var::has_consumed)), 1);
    EXPECT_EQ(s->sprite_index, Real(h.Var(s, var::avatar_work)));
    EXPECT_EQ(Real(h.Var(s, var::interaction_progress)), 3);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The crafting table opens the crafting overlay for the survivor as soon as it stands beside it;
// a base action is handed the survivor; a damaged turret can be repaired.
TEST(SurvivorWorkTest, TheCraftingTableABaseActionAndATurret) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    MakeTextTable(h);
    game_test::MarkHintsSeen(h);  // no hint window freezes the map
    Interface(h);
    CInstance* session = h.Instances(res::obj_session_survival)[0];
    CInstance* s = h.Create(res::obj_medic, kX, kY);
    CInstance* table = h.Create(res::obj_crafting_table, kX + 44, kY + 44);
    h.SetVar(table, var::interaction_length, 100);
    h.SetVar(s, var::interaction_target, double(table->id));
    h.Step();
    EXPECT_EQ(Real(h.Var(session, var::upgrade_menu)), 1);
    EXPECT_EQ(Real(h.Var(session, var::upgrade_target)), s->id);
    EXPECT_EQ(Real(h.Var(s, var::interaction_target)), kNoone);
    h.SetVar(session, var::upgrade_menu, 0);
    Builtin(h, "instance_destroy", {}, table);

    // An exit as the base action; it stays on the map (its leaving is held back).
    HandlerStandIn stay("rwl_Script_leave_room", +[](CInstance*, CInstance*, Value& r, int, Value**) -> Value& { return r; });
    CInstance* action = h.Create(res::obj_room_door, kX + 44, kY);
    h.SetVar(action, var::interaction_length, 2);
    h.SetVar(action, var::interactions_remaining, 3);
    h.SetVar(s, var::interaction_target, double(action->id));
    h.Step(2);
    EXPECT_EQ(Real(Element(h.Var(action, var::tuple), 0)), -1);
    EXPECT_EQ(Real(Element(h.Var(action, var::tuple), 1)), s->id);
    EXPECT_EQ(Real(h.Var(action, var::interactions_remaining)), 3);
    Builtin(h, "instance_destroy", {}, action);

    CInstance* turret = h.Create(res::obj_turret, kX + 44, kY);
    h.SetVar(turret, var::hp, 50);
    h.SetVar(turret, var::max_hit_points, 100);
    h.SetVar(turret, var::interactions_remaining, 0);
    h.SetVar(turret, var::interaction_length, 50);
    CInstance* engineer = h.Create(res::obj_engineer, kX, kY + 44);
    h.SetVar(engineer, var::interaction_target, double(turret->id));
    h.Step();
    EXPECT_EQ(Real(h.Var(turret, var::interactions_remaining)), 1);
    EXPECT_EQ(Real(h.Var(engineer, var::interaction_progress)), 1);
    EXPECT_EQ(engineer->sprite_index, Real(h.Var(engineer, var::avatar_work)));

    // The engineer's buildables: references to ones destroyed are dropped the next step.
    h.SetVar(engineer, var::turret, double(turret->id));
    h.SetVar(engineer, var::interaction_target, kNoone);
    Builtin(h, "instance_destroy", {}, turret);
    h.Step();
    EXPECT_EQ(Real(h.Var(engineer, var::turret)), kNoone);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace survivor_work_test
