// The civilians of the helicopter map at room speed 30: one walks to the target marker and leaves
// without a trace, animating only while it moves; one killed leaves a body, parts and blood and
// frees its mover's lists; one without a marker stands with a line; the medic heals them; the
// survivor-based civilian ignores the right button. The spawner: blocked places retried each
// second, ten sent, the wave controller's wave following them, the map left once after the last
// civilian is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/game/draw_log.h"
#include "tests/game/survivor_test_support.h"

namespace npc_test {

namespace {

using namespace survivor_test;

constexpr double kEntryX = 506, kEntryY = 682;  // the middle entry marker
constexpr double kTargetX = 506, kTargetY = 22;

// The helicopter map without its own senders: the squad's one soldier stands aside, no waves, no
// spawner (the tests make their civilians themselves).
bool EnterHelicopterMap(GameHarness& h, bool keepSpawner = false) {
  if (!EnterWithoutSquad(h, res::r_nmap_helicopter)) return false;
  game_test::MarkHintsSeen(h);  // a hint's window would freeze the map
  Clear(h, res::obj_spawn_controller);
  if (!keepSpawner) Clear(h, res::obj_npc_spawner);
  Interface(h);
  h.Create(res::obj_soldier, 330, 462);
  h.Step();
  return true;
}

int Count(GameHarness& h, int object) { return int(h.Instances(object).size()); }

TEST(NpcTest, WalksToTheMarkerAndLeavesQuietly) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterHelicopterMap(h));
    ASSERT_EQ(Count(h, res::obj_encounters_target), 1);
    CInstance* npc = h.Create(res::abs_npc, kEntryX, kEntryY);
    ASSERT_NE(npc, nullptr);
    const std::set<int> looks = {res::spr_npc_1, res::spr_npc_2, res::spr_npc_3};
    EXPECT_TRUE(looks.count(npc->sprite_index));
    EXPECT_EQ(Real(h.Var(npc, var::velocity)), 0.5);
    EXPECT_EQ(Real(h.Var(npc, var::new_target_x)), kTargetX);
    EXPECT_EQ(Real(h.Var(npc, var::new_target_y)), kTargetY);
    EXPECT_EQ(Real(h.Var(npc, var::move_result)), 1) << "a route to the marker";
    EXPECT_EQ(npc->image_angle, 90);
    EXPECT_EQ(Real(h.Var(npc, var::angle)), 0);
    EXPECT_EQ(Real(h.Var(npc, var::hp)), 100);
    EXPECT_EQ(Real(h.Var(npc, var::max_hit_points)), 100);
    EXPECT_EQ(Real(h.Var(npc, var::pure_destroy)), 0);

    // Walking it animates at half a frame a step; the icon rides 50 pixels above it.
    {
      game_test::DrawLog log;
      h.Step(5);
      EXPECT_EQ(npc->image_speed, 0.5f);
      EXPECT_LT(npc->y, kEntryY);
      const std::vector<game_test::DrawCall> icons = log.Calls("draw_sprite_ext", npc);
      ASSERT_FALSE(icons.empty());
      EXPECT_EQ(icons.back().Number(0), res::s_int_icons);
      EXPECT_EQ(icons.back().Number(1), 0);
      EXPECT_EQ(icons.back().Number(2), npc->x);
      EXPECT_EQ(icons.back().Number(3), npc->y - 50);
      EXPECT_EQ(icons.back().Number(8), 1);
      EXPECT_FALSE(log.Calls("draw_self", npc).empty());
    }
    double lastY = npc->y;
    const bool gone = h.RunUntil(
        [&] {
          if (h.Instances(res::abs_npc).empty()) return true;
          lastY = npc->y;
          return false;
        },
        6000);
    ASSERT_TRUE(gone) << "still at " << lastY;
    EXPECT_LT(lastY, kTargetY + 66) << "it left at the marker";
    EXPECT_EQ(Count(h, res::obj_death_effect), 0);
    EXPECT_EQ(Count(h, res::obj_blood_effect), 0);
    EXPECT_EQ(Count(h, res::obj_zombie_parts_effect), 0);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(NpcTest, DeathEffectsAndTheMoversCleanUp) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterHelicopterMap(h));
    for (int round = 0; round < 4; ++round) {
      for (int object : {res::obj_death_effect, res::obj_blood_effect, res::obj_zombie_parts_effect}) Clear(h, object);
      h.Step();
      CInstance* npc = h.Create(res::abs_npc, kEntryX, kEntryY);
      const double list = Real(h.Var(npc, var::targets_list));
      ASSERT_TRUE(Real(Builtin(h, "ds_exists", {list, 2})) > 0.5);
      h.SetVar(npc, var::hp, 0);
      h.Step();
      EXPECT_TRUE(h.Instances(res::abs_npc).empty());
      EXPECT_EQ(Count(h, res::obj_death_effect), 1);
      EXPECT_GE(Count(h, res::obj_zombie_parts_effect), 2);
      EXPECT_LE(Count(h, res::obj_zombie_parts_effect), 4);
      EXPECT_GE(Count(h, res::obj_blood_effect), 2);
      EXPECT_LE(Count(h, res::obj_blood_effect), 4);
      EXPECT_FALSE(Real(Builtin(h, "ds_exists", {list, 2})) > 0.5) << "the mover's lists freed";
    }
    // A little health left: it lives on.
    CInstance* npc = h.Create(res::abs_npc, kEntryX, kEntryY);
    h.SetVar(npc, var::hp, 0.5);
    h.Step();
    EXPECT_EQ(Count(h, res::abs_npc), 1);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(NpcTest, WithoutAMarkerItStandsAndTurnsToItsAngle) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterHelicopterMap(h));
    Clear(h, res::obj_encounters_target);
    h.Step();
    const ConsoleMark mark(h);
    CInstance* npc = h.Create(res::abs_npc, kEntryX, kEntryY);
    EXPECT_NE(mark.Since().find("[abs_npc] No obj_encounters_target in the room: the NPC stands"), std::string::npos);
    // Each drawn frame turns it by 0.22 of the way to 90 degrees, at most 15 degrees: 15, 30, then
    // 43.2 and ever closer.
    h.OnGameThread([&] { npc->SetImageAngle(0); });
    double expected = 0;
    for (int frame = 1; frame <= 40; ++frame) {
      SCOPED_TRACE(frame);
      h.Step();
      expected += std::clamp(0.22 * (90 - expected), -15.0, 15.0);
      EXPECT_NEAR(npc->image_angle, expected, 1e-3);
      EXPECT_EQ(npc->image_speed, 0);
      EXPECT_EQ(npc->x, kEntryX);
      EXPECT_EQ(npc->y, kEntryY);
    }
    EXPECT_NEAR(npc->image_angle, 90, 0.01);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(NpcTest, TheMedicHealsThemAndTheSurvivorCivilianIgnoresTheRightButton) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterHelicopterMap(h));
    Clear(h, res::obj_encounters_target);
    h.Step();
    CInstance* npc = h.Create(res::abs_npc, kEntryX, kEntryY);
    CInstance* medic = h.Create(res::obj_medic, kEntryX + 44, kEntryY);
    h.OnGameThread([&] { for (int m = 35; m <= 37; ++m) Slot(medic, var::mod_locked).SetElement(m, 1); });
    h.SetVar(npc, var::hp, 20);
    h.SetVar(medic, var::equip_current, 2);
    h.SetVar(medic, var::equip_secondary, 6);
    h.Step();
    EXPECT_EQ(Real(h.Var(npc, var::hp)), 45);

    CInstance* civilian = h.Create(res::__obj_npc, 682, 462);
    EXPECT_EQ(Real(h.Var(civilian, var::hp)), 100);
    EXPECT_EQ(Real(h.Var(civilian, var::max_hit_points)), 100);
    // A selected engineer-class member opens the build kit on a right press; this one does not.
    const HeldCursor held;
    h.SetVar(civilian, var::my_class, 2);
    Select(h, civilian);
    SetCursor(h, 2, -4, 682, 506);
    h.MoveMouse(682, 506);
    h.Step();
    h.Click(682, 506, 2);
    h.Step(2);
    EXPECT_TRUE(h.Instances(res::obj_build_toolkit).empty());
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// leave_room counted instead of leaving.
int& Leaves() {
  static int n = 0;
  return n;
}
Value& CountLeave(CInstance*, CInstance*, Value& result, int, Value**) {
  ++Leaves();
  return result;
}

TEST(NpcSpawnerTest, SendsTenThroughFreePlacesThenLeavesOnce) {
  Leaves() = 0;
  HandlerStandIn leave("rwl_Script_leave_room", &CountLeave);
  ASSERT_TRUE(leave.Found());
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterHelicopterMap(h, true));
    const std::vector<CInstance*> spawners = h.Instances(res::obj_npc_spawner);
    ASSERT_EQ(spawners.size(), 1u);
    CInstance* spawner = spawners[0];
    EXPECT_EQ(spawner->x, 308);
    EXPECT_EQ(spawner->y, 0);
    EXPECT_EQ(Real(h.Var(spawner, var::number)), 10);
    EXPECT_EQ(Real(h.Var(spawner, var::number_total)), 10);
    EXPECT_EQ(Real(h.Var(spawner, var::spawned)), 0);
    EXPECT_EQ(Real(h.Var(spawner, var::finished)), 0);
    EXPECT_GE(spawner->GetAlarm(0), 30 - 3);
    EXPECT_LE(spawner->GetAlarm(0), 300);
    const std::vector<CInstance*> places = h.Instances(res::obj_enc_spawn_position);
    ASSERT_EQ(places.size(), 3u);

    // Every place taken: a try each second, nothing sent.
    std::vector<CInstance*> blockers;
    for (CInstance* p : places) blockers.push_back(h.Create(res::obj_soldier, p->x, p->y));
    h.OnGameThread([&] { spawner->SetAlarm(0, 1); });
    for (int second = 0; second < 3; ++second) {
      h.Step();
      EXPECT_EQ(spawner->GetAlarm(0), 30);
      EXPECT_EQ(Real(h.Var(spawner, var::spawned)), 0);
      h.Step(29);
    }
    // A place blocked in the dynamic layer is never taken, though no one stands there. Walking
    // characters rebuild that layer from where they stand, so the block is put back before each try.
    h.OnGameThread([&] { spawner->SetAlarm(0, -1); });
    for (CInstance* b : blockers) Builtin(h, "instance_destroy", {}, b);
    h.Step();
    const double layer = Real(h.Var(h.Instances(res::obj_movement_controller)[0], var::pp_grid_dynamic));
    for (int sent = 1; sent <= 10; ++sent) {
      SCOPED_TRACE(sent);
      for (CInstance* p : places)
        if (p->x != kEntryX) Builtin(h, "ds_grid_set", {layer, int(p->x) / 44 + 6, int(p->y) / 44 + 6, -100});
      h.OnGameThread([&] { spawner->SetAlarm(0, 1); });
      h.Step();
      EXPECT_EQ(Real(h.Var(spawner, var::spawned)), sent);
      EXPECT_EQ(Real(h.Var(spawner, var::number)), 10 - sent);
      const std::vector<CInstance*> npcs = h.Instances(res::abs_npc);
      ASSERT_EQ(npcs.size(), 1u);
      EXPECT_EQ(npcs[0]->xstart, kEntryX);
      EXPECT_EQ(npcs[0]->ystart, kEntryY);
      if (sent == 4) {
        // The wave controller's next plan takes its wave from the civilians sent (its queue and the
        // controller go before they let anyone in).
        CInstance* waves = h.Create(res::obj_spawn_controller, 0, 0);
        Builtin(h, "event_perform", {2, 0}, waves);
        EXPECT_EQ(Real(h.Var(waves, var::wave)), 2);
        Builtin(h, "instance_destroy", {}, waves);
        Builtin(h, "ds_list_clear", {h.Global(var::spawn_list)});
      }
      if (sent < 10) {
        EXPECT_GE(spawner->GetAlarm(0), 150 - 1);
        EXPECT_LE(spawner->GetAlarm(0), 750);
        EXPECT_EQ(Real(h.Var(spawner, var::finished)), 0);
        // The civilian leaves quietly before the next one comes.
        h.SetVar(npcs[0], var::pure_destroy, 1);
        Builtin(h, "instance_destroy", {}, npcs[0]);
        h.Step();
      }
    }
    EXPECT_EQ(Real(h.Var(spawner, var::finished)), 1);
    EXPECT_LE(spawner->GetAlarm(0), 0) << "not armed again";
    // The last one still walks: the mission goes on.
    h.Step(10);
    EXPECT_EQ(Leaves(), 0);
    EXPECT_EQ(Count(h, res::obj_npc_spawner), 1);
    Clear(h, res::abs_npc);
    h.Step();
    EXPECT_EQ(Leaves(), 1);
    EXPECT_EQ(Count(h, res::obj_npc_spawner), 0);
    h.Step(5);
    EXPECT_EQ(Leaves(), 1);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace npc_test
