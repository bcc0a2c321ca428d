// The player's orders by mouse: the selected survivor alone takes a left press, as a use, move or
// attack order by the cursor's kind (the cursor's cell snapped to its centre, a paid interaction
// refunded when the player points elsewhere); a right press opens or closes the engineer's build
// toolkit; the closed door a survivor was sent to use holds it; a door met on the way is worked,
// then the walk goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/survivor_test_support.h"

namespace survivor_orders_test {

namespace {

using namespace survivor_test;

constexpr double kX = 858, kY = 154;  // cell (19, 3), open ground
constexpr double kNoone = -4;
constexpr int kGlobalLeftPress = 53, kGlobalRightPress = 54, kMouseEvents = 6;

// The press as every survivor hears it, at the pointer's position (moved there a step before).
void Press(GameHarness& h, int event) {
  for (CInstance* s : h.Instances(res::abs_survivor)) Builtin(h, "event_perform", {kMouseEvents, double(event)}, s);
}

TEST(SurvivorOrdersTest, LeftPressOrdersByCursorKind) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    enum Who { kNone, kFarCrate, kNearCrate, kSelf, kZombie, kZombieAt62, kZombieAt63, kBarrel, kFriend, kFoe };
    const struct Case {
      const char* what;
      int object;
      bool melee;
      double kind;
      Who cursorOn;
      double cx, cy;
      // Before: the interaction kept and what stops the order.
      Who before;
      bool disabled, unselected, toolkit, upgrade, atStrip;
      // After.
      Who interaction;
      double initiated, newTarget, tx, ty;
      Who zombie, explode;
      int alarm6;
    } cases[] = {
        {"nothing", res::obj_soldier, false, 0, kNone, 500, 500, kFarCrate, 0, 0, 0, 0, 0, kFarCrate, 0, 0, 0, 0, kNone, kNone, -1},
        {"use: walks to the cell", res::obj_soldier, false, 1, kFarCrate, 1130.5, 300, kNone, 0, 0, 0, 0, 0, kFarCrate, 1, 1, 1122, 286,
         kNone, kNone, -1},
        {"use beside it: no walk", res::obj_soldier, false, 1, kNearCrate, 900, 200, kFarCrate, 0, 0, 0, 0, 0, kNearCrate, 1, 0, 0, 0,
         kNone, kNone, -1},
        {"use on itself keeps the work", res::obj_soldier, false, 1, kSelf, 858, 154, kFarCrate, 0, 0, 0, 0, 0, kFarCrate, 0, 0, 0, 0,
         kNone, kNone, -1},
        {"use on no interactive drops the work", res::obj_soldier, false, 1, kZombie, 858, 154, kFarCrate, 0, 0, 0, 0, 0, kNone, 0, 0,
         0, 0, kNone, kNone, -1},
        {"move", res::obj_soldier, false, 2, kNone, -300, 43.9, kFarCrate, 0, 0, 0, 0, 0, kNone, 0, 1, -242, 22, kNone, kNone, -1},
        {"melee at 62: no walk", res::obj_soldier, true, 3, kZombieAt62, 0, 0, kFarCrate, 0, 0, 0, 0, 0, kNone, 0, 0, 0, 0, kZombieAt62,
         kNone, -1},
        {"melee at 63: walks to it", res::obj_soldier, true, 3, kZombieAt63, 0, 0, kNone, 0, 0, 0, 0, 0, kNone, 0, 1, 921, 154,
         kZombieAt63, kNone, -1},
        {"a soldier's gun at a barrel", res::obj_soldier, false, 3, kBarrel, 0, 0, kNone, 0, 0, 0, 0, 0, kNone, 0, 0, 0, 0, kNone,
         kBarrel, 1},
        {"a medic at a barrel", res::obj_medic, false, 3, kBarrel, 0, 0, kNone, 0, 0, 0, 0, 0, kNone, 0, 0, 0, 0, kNone, kNone, -1},
        {"a medic's melee weapon at a barrel", res::obj_medic, true, 3, kBarrel, 0, 0, kNone, 0, 0, 0, 0, 0, kNone, 0, 1, 1034, 242,
         kBarrel, kNone, -1},
        {"a gun at a zombie in sight", res::obj_soldier, false, 3, kZombie, 0, 0, kNone, 0, 0, 0, 0, 0, kNone, 0, 0, 0, 0, kZombie,
         kNone, -1},
        {"a gun at a friend", res::obj_soldier, false, 3, kFriend, 0, 0, kNone, 0, 0, 0, 0, 0, kNone, 0, 0, 0, 0, kNone, kNone, -1},
        {"a gun at a foe", res::obj_soldier, false, 3, kFoe, 0, 0, kNone, 0, 0, 0, 0, 0, kNone, 0, 0, 0, 0, kFoe, kNone, -1},
        {"disabled", res::obj_soldier, false, 2, kNone, 500, 500, kFarCrate, 1, 0, 0, 0, 0, kFarCrate, 0, 0, 0, 0, kNone, kNone, -1},
        {"not selected", res::obj_soldier, false, 2, kNone, 500, 500, kFarCrate, 0, 1, 0, 0, 0, kFarCrate, 0, 0, 0, 0, kNone, kNone, -1},
        {"a toolkit open", res::obj_soldier, false, 2, kNone, 500, 500, kFarCrate, 0, 0, 1, 0, 0, kFarCrate, 0, 0, 0, 0, kNone, kNone,
         -1},
        {"the overlay open", res::obj_soldier, false, 2, kNone, 500, 500, kFarCrate, 0, 0, 0, 1, 0, kFarCrate, 0, 0, 0, 0, kNone,
         kNone, -1},
        {"over the interface strip", res::obj_soldier, false, 2, kNone, 500, 500, kFarCrate, 0, 0, 0, 0, 1, kFarCrate, 0, 0, 0, 0, kNone,
         kNone, -1},
    };
    CInstance* session = h.Instances(res::obj_session_survival)[0];
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Interface(h);
      CInstance* s = h.Create(c.object, kX, kY);
      std::vector<CInstance*> who(10, nullptr);
      who[kFarCrate] = h.Create(res::obj_ammo_crate, 1122, 286);
      who[kNearCrate] = h.Create(res::obj_ammo_crate, 902, 198);
      who[kSelf] = s;
      who[kZombie] = h.Create(res::obj_zombie, 1078, 154);
      who[kZombieAt62] = h.Create(res::obj_zombie, kX + 62, kY);
      who[kZombieAt63] = h.Create(res::obj_zombie, kX + 63, kY);
      // The zombies stay where they are made, so that each press finds them at its distance.
      for (Who z : {kZombie, kZombieAt62, kZombieAt63}) grid_test::HoldStill(h, who[z]);
      who[kBarrel] = h.Create(res::abs_explodable, 1034, 242);
      who[kFriend] = h.Create(res::obj_soldier_encounter, 1034, 110);
      who[kFoe] = h.Create(res::obj_soldier_encounter, 1034, 66);
      h.SetVar(who[kFriend], var::is_friendly, 1);
      h.SetVar(who[kFoe], var::is_friendly, 0);
      const auto id = [&](Who w) { return w == kNone ? kNoone : double(who[w]->id); };
      h.SetVar(s, var::equip_current, 1);
      h.SetVar(s, var::equip_primary_type, c.melee ? 0 : 1);
      SetWeaponStat(h, s, "range", 320);
      h.MouseMove(c.atStrip ? 0 : 600, 300);
      h.Step();
      // The state the press finds (the step just run may have chosen a target of its own).
      h.SetVar(s, var::interaction_target, id(c.before));
      h.SetVar(s, var::interaction_progress, c.before == kNone ? 0 : 7);
      h.SetVar(s, var::zombie_target, kNoone);
      h.SetVar(s, var::new_target, 0);
      h.SetVar(s, var::initiated_move, 0);
      h.SetVar(s, var::disabled, c.disabled ? 1 : 0);
      h.SetVar(session, var::upgrade_menu, c.upgrade ? 2 : 0);
      if (!c.unselected) Select(h, s);
      if (c.toolkit) h.Create(res::obj_build_toolkit, 600, 600);
      SetCursor(h, c.kind, id(c.cursorOn), c.cx, c.cy);
      Press(h, kGlobalLeftPress);

      EXPECT_EQ(Real(h.Var(s, var::interaction_target)), id(c.interaction));
      EXPECT_EQ(Real(h.Var(s, var::interaction_progress)), c.interaction == kNone || c.interaction != c.before ? 0 : 7);
      EXPECT_EQ(Real(h.Var(s, var::initiated_move)), c.initiated);
      EXPECT_EQ(Real(h.Var(s, var::new_target)), c.newTarget);
      if (c.newTarget) {
        EXPECT_EQ(Real(h.Var(s, var::new_target_x)), c.tx);
        EXPECT_EQ(Real(h.Var(s, var::new_target_y)), c.ty);
      }
      EXPECT_EQ(Real(h.Var(s, var::zombie_target)), id(c.zombie));
      EXPECT_EQ(Real(h.Var(s, var::explode_target_id)), id(c.explode));
      EXPECT_EQ(s->GetAlarm(6), c.alarm6);
      h.SetVar(session, var::upgrade_menu, 0);
      for (int object : {res::abs_survivor, res::obj_ammo_crate, res::obj_zombie, res::abs_explodable, res::obj_soldier_encounter,
                         res::obj_build_toolkit, res::obj_bubble})
        Clear(h, object);
      h.Step();
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The cursor's cell: six cells of margin left of and above the room, anything further out on the
// outermost of them.
TEST(SurvivorOrdersTest, TheMoveOrderSnapsToTheCellCentre) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    CInstance* s = h.Create(res::obj_soldier, kX, kY);
    Select(h, s);
    h.MouseMove(600, 300);
    h.Step();
    const struct {
      double at, snapped;
    } cells[] = {{-1e6, -242}, {-300, -242}, {-264, -242}, {-220.1, -242}, {-220, -198}, {-0.5, -22}, {0, 22},
                 {43.9, 22},   {44, 66},     {1279.9, 1298}};
    for (const auto& c : cells) {
      SetCursor(h, 2, kNoone, c.at, c.at);
      Press(h, kGlobalLeftPress);
      EXPECT_EQ(Real(h.Var(s, var::new_target_x)), c.snapped) << c.at;
      EXPECT_EQ(Real(h.Var(s, var::new_target_y)), c.snapped) << c.at;
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A paid interaction is refunded when the player points elsewhere and presses, whatever the order;
// pressing on the same object again refunds nothing.
TEST(SurvivorOrdersTest, APaidInteractionIsRefundedWhenThePlayerPointsElsewhere) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    CInstance* s = h.Create(res::obj_soldier, kX, kY);
    CInstance* window = h.Instances(res::obj_window)[0];
    Select(h, s);
    h.MouseMove(600, 300);
    h.Step();
    SetResource(h, 4, 3);
    const struct {
      double kind, on, paid;
      double wood, paidAfter;
    } presses[] = {
        {1, double(window->id), 1, 3, 1},  // the same window: nothing
        {0, kNoone, 1, 13, 0},             // elsewhere, even with no order
        {0, kNoone, 0, 13, 0},             // nothing paid: nothing back
        {2, kNoone, 1, 23, 0},
    };
    for (const auto& p : presses) {
      h.SetVar(s, var::interaction_target, double(window->id));
      h.SetVar(s, var::has_consumed, p.paid);
      SetCursor(h, p.kind, p.on, 286, 484);
      Press(h, kGlobalLeftPress);
      EXPECT_EQ(Resource(h, 4), p.wood) << p.kind;
      EXPECT_EQ(Real(h.Var(s, var::has_consumed)), p.paidAfter) << p.kind;
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A right press on free ground opens the selected engineer's toolkit at the cursor; with one open
// it closes every toolkit; other classes and other cursors open none.
TEST(SurvivorOrdersTest, RightPressOpensAndClosesTheEngineersToolkit) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    HeldCursor held;  // the cursor as set here, wherever the mouse is
    ASSERT_TRUE(held.Found());
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    const struct {
      int object;
      double kind;
      bool open;
    } cases[] = {{res::obj_engineer, 2, true}, {res::obj_engineer, 1, false}, {res::obj_soldier, 2, false}, {res::obj_medic, 2, false}};
    for (const auto& c : cases) {
      CInstance* s = h.Create(c.object, kX, kY);
      h.SetVar(s, var::equip_secondary, 0);  // a construction kit, without which no toolkit stays open
      Select(h, s);
      SetCursor(h, c.kind, kNoone, 700, 500);
      h.MouseMove(600, 300);
      h.Step();
      Press(h, kGlobalRightPress);
      const std::vector<CInstance*> kits = h.Instances(res::obj_build_toolkit);
      ASSERT_EQ(kits.size(), c.open ? 1u : 0u) << c.object << " " << c.kind;
      if (c.open) {
        EXPECT_EQ(kits[0]->x, 700);
        EXPECT_EQ(kits[0]->y, 500);
        EXPECT_EQ(Real(h.Var(kits[0], var::owner)), s->id);
        // The next right press, anywhere, closes it.
        SetCursor(h, 3, kNoone, 0, 0);
        Press(h, kGlobalRightPress);
        h.Step();
        EXPECT_TRUE(h.Instances(res::obj_build_toolkit).empty());
      }
      Clear(h, res::abs_survivor);
      h.Step();
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Walking into the closed door it was sent to use, a survivor is held where it stood; an open door
// or another door lets it through.
TEST(SurvivorOrdersTest, TheClosedDoorItWasSentToHoldsIt) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    CInstance* door = h.Instances(res::obj_door)[0];
    const struct {
      double ignore;
      bool sentToIt, held;
    } cases[] = {{0, true, true}, {1, true, false}, {0, false, false}};
    for (const auto& c : cases) {
      CInstance* s = h.Create(res::obj_soldier, 300, 374);
      h.OnGameThread([&] { s->SetPosition(300, 374); });  // off the cell centre, touching the door
      h.SetVar(door, var::ignore, c.ignore);
      h.SetVar(s, var::interaction_target, c.sentToIt ? double(door->id) : kNoone);
      h.OnGameThread([&] { s->SetHSpeed(-3); });
      h.Step(3);
      EXPECT_EQ(s->x, c.held ? 300 : 291) << c.ignore << c.sentToIt;
      Clear(h, res::abs_survivor);
      h.Step();
    }
    h.SetVar(door, var::ignore, 0);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Sent through a closed door, a survivor stops in front of it, works it, and once it is open takes
// up the walk it was given.
TEST(SurvivorOrdersTest, ADoorOnTheWayIsWorkedThenTheWalkGoesOn) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    HeldCursor held;  // the cursor as set here, wherever the mouse is
    ASSERT_TRUE(held.Found());
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    WithoutMissionEnd(h);  // the map has no squad of its own here: it would be lost
    CInstance* door = h.Instances(res::obj_door)[0];
    CInstance* s = h.Create(res::obj_soldier, 418, 374);
    Select(h, s);
    SetCursor(h, 2, kNoone, 240, 420);  // the office beyond the squad's room's door
    h.Click(600, 300);
    ASSERT_TRUE(h.RunUntil([&] { return Real(h.Var(s, var::interaction_target)) == door->id; }, 300));
    ASSERT_TRUE(h.RunUntil([&] { return s->sprite_index == Real(h.Var(s, var::avatar_work)); }, 100));
    EXPECT_EQ(Real(h.Var(s, var::secondary_target)), 1);
    const size_t mark = h.Console().size();
    // The door opens as the work is done.
    ASSERT_TRUE(h.RunUntil([&] { return Real(h.Var(s, var::interaction_target)) != door->id; }, 60));
    EXPECT_EQ(Real(h.Var(door, var::ignore)), 1);
    EXPECT_NE(ConsoleSince(h, mark).find("set secondary int target [t2]: -4\n"), std::string::npos);
    EXPECT_EQ(Real(h.Var(s, var::secondary_target)), 0);
    ASSERT_TRUE(h.RunUntil([&] { return s->x == 242 && s->y == 418; }, 400)) << s->x << "," << s->y;
    h.SetVar(door, var::ignore, 0);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace survivor_orders_test
