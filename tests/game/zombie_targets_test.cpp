// What zombies hunt and where they come from: the target lists of each zombie object over a
// fixture of survivors, turrets, a light tower, an encounter soldier and a character; the choice
// by the shortest route (ties, vanished entries, counts, candidates with no route); zombies spawned
// at random spawn points; and the variants' Create, regrowth, killer zones and drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "tests/game/effects_test_support.h"
#include "tests/game/zombie_test_support.h"

namespace zombie_targets_test {

namespace {

using namespace zombie_test;

std::vector<double> Concat(std::initializer_list<std::vector<double>> parts) {
  std::vector<double> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<double> Targets(GameHarness& h, CInstance* z) {
  h.Call(res::zombie_define_targets, {}, z);
  return ListOf(h, h.Var(z, var::targets_list));
}

TEST(ZombieTargetsTest, TargetSetsByZombieObject) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    game_test::MarkHintsSeen(h);  // no hint window freezes the map
    // Zombies first: with no survivor a list stays as it was.
    CInstance* common = StandingZombie(h, res::obj_zombie, kX, kY);
    Builtin(h, "ds_list_add", {h.Var(common, var::targets_list), 12345});
    EXPECT_EQ(Targets(h, common), std::vector<double>{12345});

    CInstance* soldier = h.Create(res::obj_soldier, kX + 300, kY);
    CInstance* medic = h.Create(res::obj_medic, kX + 300, kY + 100);
    CInstance* engineer = h.Create(res::obj_engineer, kX + 300, kY + 200);
    CInstance* soldier2 = h.Create(res::obj_soldier, kX + 350, kY);
    for (CInstance* s : {soldier, medic, engineer, soldier2}) h.SetVar(s, var::equip_current, 0);
    CInstance* turret = h.Create(res::obj_turret, kX + 200, kY + 300);
    CInstance* tower = h.Create(res::obj_light_tower, kX + 40, kY);
    CInstance* stranger = h.Create(res::obj_soldier_encounter, kX + 200, kY + 350);
    CInstance* npc = h.Create(res::abs_npc, kX + 200, kY + 400);
    const std::vector<double> squad = Ids(h, res::abs_survivor), all = Concat({squad, {double(turret->id)}, {double(stranger->id)}, {double(npc->id)}});
    ASSERT_EQ(squad.size(), 4u);

    for (const int object : {res::obj_zombie, res::obj_crawler, res::obj_zombie_armor}) {
      SCOPED_TRACE(object);
      CInstance* z = StandingZombie(h, object, kX, kY);
      EXPECT_EQ(Targets(h, z), all) << "the squad, turrets, encounter soldiers and characters; no light tower";
    }
    // The rusher: medics, engineers and characters while there are any medics or engineers.
    CInstance* rusher = StandingZombie(h, res::obj_rusher, kX, kY);
    EXPECT_EQ(ListOf(h, h.Var(rusher, var::targets_list)),
              (std::vector<double>{double(medic->id), double(engineer->id), double(npc->id)}))
        << "its own Create";
    Builtin(h, "instance_destroy", {}, engineer);
    EXPECT_EQ(Targets(h, rusher), (std::vector<double>{double(medic->id), double(npc->id)}));
    Builtin(h, "instance_destroy", {}, medic);
    EXPECT_EQ(Targets(h, rusher), (std::vector<double>{double(soldier->id), double(soldier2->id), double(turret->id),
                                                       double(stranger->id), double(npc->id)}));

    // The fat one and the mutation: the one nearest in a straight line, light towers included.
    for (const int object : {res::obj_fatboy, res::obj_zombie_mutation}) {
      SCOPED_TRACE(object);
      CInstance* z = StandingZombie(h, object, kX, kY);
      EXPECT_EQ(ListOf(h, h.Var(z, var::targets_list)), std::vector<double>{double(tower->id)});
      h.OnGameThread([&] { z->x = float(kX + 200); z->y = float(kY + 390); });
      EXPECT_EQ(Targets(h, z), std::vector<double>{double(npc->id)});
      h.OnGameThread([&] { z->x = float(kX + 340); z->y = float(kY); });
      EXPECT_EQ(Targets(h, z), std::vector<double>{double(soldier2->id)});
    }
    // The lists helpers: instances of each argument, or an instance id as itself or nothing.
    const GameValue list = Builtin(h, "ds_list_create");
    h.Call(res::zombie_add_instances_to_list, {list, res::obj_soldier, double(npc->id), 99999});
    EXPECT_EQ(ListOf(h, list), Concat({Ids(h, res::obj_soldier), {double(npc->id)}}));
    Builtin(h, "ds_list_clear", {list});
    h.Call(res::zombie_add_types, {list, 4, -1, 7.5});
    EXPECT_EQ(ListOf(h, list), (std::vector<double>{4, -1, 7.5}));
  });
  EXPECT_EQ(code, 0);
}

// A 10 x 10 grid of 44-pixel cells from (0, 0) with one blocked cell, and markers standing for
// targets on it.
TEST(ZombieTargetsTest, TheNearestByRouteTiesGoneEntriesCountsAndNoRoute) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    const GameValue grid = Builtin(h, "mp_grid_create", {0, 0, 10, 10, 44, 44});
    Builtin(h, "mp_grid_add_cell", {grid, 5, 5});
    const GameValue path = Builtin(h, "path_add"), list = Builtin(h, "ds_list_create");
    auto at = [&](int cx, int cy) { return h.Create(res::obj_zombie_spawn, 22 + 44 * cx, 22 + 44 * cy); };
    auto choose = [&](std::vector<CInstance*> candidates, double count) {
      Builtin(h, "ds_list_clear", {list});
      for (CInstance* c : candidates) Builtin(h, "ds_list_add", {list, double(c->id)});
      return Reals(h.Call(res::zombie_find_nearset_target, {list, count, grid, 22, 22, path}));
    };
    CInstance* east2 = at(2, 0);
    CInstance* south2 = at(0, 2);
    CInstance* east4 = at(4, 0);
    CInstance* blocked = at(5, 5);
    CInstance* gone = at(1, 1);
    const double goneId = gone->id;

    // Equal routes: the first listed; the shorter one wins wherever it stands.
    EXPECT_EQ(choose({east2, south2}, -1), (std::vector<double>{double(east2->id), 110, 22}));
    EXPECT_EQ(choose({south2, east2}, -1), (std::vector<double>{double(south2->id), 22, 110}));
    EXPECT_EQ(choose({east4, south2}, -1)[0], south2->id);
    EXPECT_EQ(ListOf(h, list), std::vector<double>{}) << "all taken from the list";
    // A gone first entry is dropped and the next is the starting best.
    Builtin(h, "instance_destroy", {}, gone);
    Builtin(h, "ds_list_clear", {list});
    for (double id : {goneId, double(east4->id), double(east2->id)}) Builtin(h, "ds_list_add", {list, id});
    EXPECT_EQ(Reals(h.Call(res::zombie_find_nearset_target, {list, -1, grid, 22, 22, path}))[0], east2->id);
    // A count looks at that many from the front and leaves the rest; past the size it stops.
    EXPECT_EQ(choose({east4, east2, south2}, 1)[0], east4->id);
    EXPECT_EQ(ListOf(h, list), (std::vector<double>{double(east2->id), double(south2->id)}));
    EXPECT_EQ(choose({east4, east2}, 7)[0], east2->id);
    EXPECT_EQ(choose({east4}, 0), (std::vector<double>{-4, 0, 0}));
    EXPECT_EQ(choose({}, -1), (std::vector<double>{-4, 0, 0}));

    // No route to a candidate: it ranks after every reachable one, and the caller's path is the
    // route to the choice (it used to be measured by what an earlier planning left).
    Builtin(h, "path_clear_points", {path});
    EXPECT_EQ(choose({blocked, east4}, -1)[0], east4->id);
    EXPECT_DOUBLE_EQ(Real(Builtin(h, "path_get_length", {path})), 176);
    EXPECT_EQ(choose({east2, blocked, east4}, -1)[0], east2->id);
    EXPECT_DOUBLE_EQ(Real(Builtin(h, "path_get_length", {path})), 88) << "the chosen route, not the last one planned";
    EXPECT_EQ(Real(Builtin(h, "path_get_point_x", {path, 2})), 110);
    // None reachable: the first is still taken, the path left alone.
    CInstance* blocked2 = at(5, 5);
    EXPECT_EQ(choose({blocked, blocked2}, -1)[0], blocked->id);
    EXPECT_DOUBLE_EQ(Real(Builtin(h, "path_get_length", {path})), 88);

    // A walking mover is judged by the cell it walks to.
    CInstance* walker = h.Create(res::obj_soldier, 22 + 44 * 8, 22);
    h.SetVar(walker, var::equip_current, 0);
    h.SetVar(walker, var::can_move, 1);
    h.SetVar(walker, var::cell_x, 22 + 44);
    h.SetVar(walker, var::cell_y, 22);
    EXPECT_EQ(choose({east2, walker}, -1), (std::vector<double>{double(walker->id), 66, 22}));
  });
  EXPECT_EQ(code, 0);
}

// Routes measured without their paths choose as planning every route did: over random grids,
// starts and candidate lists (unreachable, blocked and repeated ones among them), the choice, the
// caller's path and the zombie's scratch path against a plan of every route through the
// built-ins, the way the choice was once made.
TEST(ZombieTargetsTest, MeasuredRoutesChooseAsPlannedRoutesDid) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    game_test::MarkHintsSeen(h);
    CInstance* z = StandingZombie(h, res::obj_zombie, kX, kY);
    ASSERT_NE(z, nullptr);
    const GameValue scratch = h.Var(z, var::scratch_path);
    ASSERT_GT(Real(Builtin(h, "path_exists", {scratch})), 0.5);
    const GameValue path = Builtin(h, "path_add"), refPath = Builtin(h, "path_add"), refScratch = Builtin(h, "path_add");
    const GameValue list = Builtin(h, "ds_list_create");
    auto points = [&](const GameValue& p) {
      std::vector<double> out;
      const int n = int(Real(Builtin(h, "path_get_number", {p})));
      for (int k = 0; k < n; ++k) {
        out.push_back(Real(Builtin(h, "path_get_point_x", {p, k})));
        out.push_back(Real(Builtin(h, "path_get_point_y", {p, k})));
      }
      return out;
    };
    std::srand(7);
    std::vector<CInstance*> markers;
    int chosenReachable = 0;
    for (int round = 0; round < 60; ++round) {
      SCOPED_TRACE(round);
      const int cell = 30 + (round % 3) * 7;
      const GameValue grid = Builtin(h, "mp_grid_create", {0, 0, 12, 12, cell, cell});
      for (int k = 0; k < 30; ++k) Builtin(h, "mp_grid_add_cell", {grid, std::rand() % 12, std::rand() % 12});
      const double x0 = std::rand() % (12 * cell), y0 = std::rand() % (12 * cell);
      for (CInstance* m : markers) Builtin(h, "instance_destroy", {}, m);
      markers.clear();
      std::vector<double> ids;
      std::vector<std::pair<double, double>> at;
      const int n = 1 + std::rand() % 7;
      for (int k = 0; k < n; ++k) {
        if (k > 0 && std::rand() % 5 == 0) {
          const size_t again = size_t(std::rand() % k);  // listed twice
          ids.push_back(ids[again]);
          at.push_back(at[again]);
          continue;
        }
        // Off the grid now and then: no route.
        const double x = std::rand() % (13 * cell), y = std::rand() % (12 * cell);
        markers.push_back(h.Create(res::obj_zombie_spawn, x, y));
        ids.push_back(markers.back()->id);
        at.emplace_back(x, y);
      }
      // The reference: every route planned into the scratch, measured, and copied when better.
      GameValue best = -4, bestLength = -1;
      bool bestReachable = false;
      std::vector<double> goal{0, 0};
      for (size_t k = 0; k < ids.size(); ++k) {
        const auto [x, y] = at[k];
        const bool reachable = Real(Builtin(h, "mp_grid_path", {grid, refScratch, x0, y0, x, y, 1})) > 0.5;
        const double length = reachable ? Real(Builtin(h, "path_get_length", {refScratch})) : -1;
        if (!(Real(best) == -4 || (reachable && (!bestReachable || length < Real(bestLength))))) continue;
        best = ids[k];
        bestLength = length;
        bestReachable = reachable;
        goal = {x, y};
        if (reachable) Builtin(h, "path_assign", {refPath, refScratch});
      }
      Builtin(h, "ds_list_clear", {list});
      for (double id : ids) Builtin(h, "ds_list_add", {list, id});
      Builtin(h, "path_assign", {path, refPath});  // what a failed choice leaves
      const std::vector<double> chosen =
          Reals(h.Call(res::zombie_find_nearset_target, {list, -1, grid, x0, y0, path}, z));
      EXPECT_EQ(chosen, (std::vector<double>{Real(best), goal[0], goal[1]}));
      EXPECT_EQ(points(path), points(refPath));
      EXPECT_EQ(points(scratch), points(refScratch)) << "the scratch ends as the last route planned";
      chosenReachable += bestReachable ? 1 : 0;
      Builtin(h, "mp_grid_destroy", {grid});
    }
    EXPECT_GT(chosenReachable, 30);
  });
  EXPECT_EQ(code, 0);
}

TEST(ZombieTargetsTest, ZombiesSpawnedAtRandomSpawnPoints) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    game_test::MarkHintsSeen(h);  // no hint window freezes the map
    h.SetGlobal(var::difficulty, 0);
    Clear(h, res::obj_zombie_spawn);  // the map's own entry points: only these three count here
    const std::vector<std::pair<double, double>> points = {{900, 154}, {1000, 154}, {1000, 680}};
    for (const auto& [x, y] : points) h.Create(res::obj_zombie_spawn, x, y);
    auto spawned = [&](std::vector<GameValue> args) {
      h.Call(res::zombie_spawn, std::move(args));
      std::vector<CInstance*> made = h.Instances(res::abs_zombie);
      std::vector<int> objects;
      for (CInstance* z : made) {
        objects.push_back(z->object_index);
        bool onPoint = false;
        for (const auto& [x, y] : points) onPoint |= z->x == x && z->y == y;
        EXPECT_TRUE(onPoint) << z->x << "," << z->y;
      }
      Clear(h, res::abs_zombie);
      h.Step();
      std::sort(objects.begin(), objects.end());
      return objects;
    };
    // No controller: nothing.
    EXPECT_TRUE(spawned({4, 1, 1, 1, 1}).empty());
    CInstance* controller = h.Create(res::obj_spawn_controller, 0, 0);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(spawned({4, 0, 0, 0, 0}), std::vector<int>(4, res::obj_zombie));
    EXPECT_EQ(spawned({0, 1, 1, 1, 1}),
              (std::vector<int>{res::obj_zombie_armor, res::obj_fatboy, res::obj_zombie_mutation, res::obj_rusher}));
    EXPECT_EQ(spawned({1.9, 0, 0, 0, -2}), std::vector<int>{res::obj_zombie}) << "counts truncated";
    // Missing counts are 0.
    EXPECT_EQ(spawned({2}), std::vector<int>(2, res::obj_zombie));
    EXPECT_TRUE(spawned({}).empty());
    // Every point comes up, several zombies may share one.
    std::set<std::pair<float, float>> used;
    h.Call(res::zombie_spawn, {30, 0, 0, 0, 0});
    for (CInstance* z : h.Instances(res::abs_zombie)) used.insert({z->x, z->y});
    EXPECT_EQ(used.size(), 3u);
    Clear(h, res::abs_zombie);
    h.Step();
    // Two controllers: everything twice.
    h.Create(res::obj_spawn_controller, 0, 0);
    EXPECT_EQ(spawned({1, 0, 0, 0, 0}), std::vector<int>(2, res::obj_zombie));
  });
  EXPECT_EQ(code, 0);
}

TEST(ZombieVariantsTest, CreateRegrowthAndKillerZones) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    h.SetGlobal(var::difficulty, 0);
    HintLog hints;
    h.Create(res::obj_soldier, kX + 300, kY);
    const struct {
      int object;
      double kind, hp, hint;
      int stand, walk, attack, sprite;
    } cases[] = {
        {res::obj_zombie_armor, 8, 200, 2, res::spr_zombie_armor_stand, res::spr_zombie_armor_walk, res::spr_zombie_armor_attack,
         res::spr_zombie_armor_stand},
        {res::obj_fatboy, 5, 1450, 4, res::spr_zomb_fat_stand, res::spr_zomb_fat_walk, res::spr_zomb_fat_attack, res::spr_zomb_fat_stand},
        {res::obj_zombie_mutation, 5, 1450, 11, res::spr_zomb_mutation_stand, res::spr_zomb_mutation_walk,
         res::spr_zomb_mutation_attack, res::spr_zomb_fat_stand},
        {res::obj_rusher, 6, 30, 3, res::spr_zomb_fast_stand, res::spr_zomb_fast_walk, res::spr_zomb_fast_attack, res::spr_zomb_fast_stand},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.object);
      hints.hints().clear();
      CInstance* z = h.Create(c.object, kX, kY);
      EXPECT_EQ(Real(h.Var(z, var::class_)), c.kind);
      EXPECT_EQ(Real(h.Var(z, var::hp_)), c.hp);
      EXPECT_EQ(Real(h.Var(z, var::spr_stand)), c.stand);
      EXPECT_EQ(Real(h.Var(z, var::spr_walk)), c.walk);
      EXPECT_EQ(Real(h.Var(z, var::spr_att)), c.attack);
      EXPECT_EQ(z->sprite_index, c.sprite);
      EXPECT_EQ(hints.hints(), std::vector<int>{int(c.hint)});
      EXPECT_EQ(z->depth, -8);
      Builtin(h, "instance_destroy", {}, z);
    }

    // Regrowth: nothing at full health; hurt by 2 it is back at 1450 (clamped), shows 3 and waits
    // five seconds.
    for (const int object : {res::obj_fatboy, res::obj_zombie_mutation}) {
      SCOPED_TRACE(object);
      CInstance* z = StandingZombie(h, object, kX, kY);
      h.SetVar(z, var::is_stun, 2);
      h.Step(3);
      EXPECT_EQ(z->GetAlarm(6), -1);
      EXPECT_EQ(Real(h.Var(z, var::hp)), 1450);
      h.SetVar(z, var::hp, 1448);
      Clear(h, res::obj_fly);
      h.Step();
      EXPECT_EQ(Real(h.Var(z, var::hp)), 1450);
      EXPECT_EQ(z->GetAlarm(6), 150);
      std::vector<CInstance*> flies = h.Instances(res::obj_fly);
      ASSERT_EQ(flies.size(), 1u);
      EXPECT_EQ(Real(h.Var(flies[0], var::type)), 0);
      EXPECT_EQ(Real(h.Var(flies[0], var::points)), 3);
      h.SetVar(z, var::hp, 1000);
      h.Step(149);
      EXPECT_EQ(Real(h.Var(z, var::hp)), 1000) << "the pause";
      h.Step(2);
      EXPECT_EQ(Real(h.Var(z, var::hp)), 1003);
      Builtin(h, "instance_destroy", {}, z);
    }

    // Killer zones: a zombie in one is removed in that step's collisions with its death's
    // effects, but earns no kill; one outside stays.
    const double kills = Achievement(h, 3);
    CInstance* in = StandingZombie(h, res::obj_zombie, 616, 308);
    CInstance* in2 = StandingZombie(h, res::obj_rusher, 1100, 420);
    CInstance* out = StandingZombie(h, res::obj_zombie, 616, 400);
    for (CInstance* z : {in, in2, out}) h.SetVar(z, var::is_stun, 2);
    const double outId = out->id;
    Clear(h, res::obj_zombie_parts_effect);
    h.Step();
    EXPECT_EQ(Ids(h, res::abs_zombie), std::vector<double>{outId});
    EXPECT_GE(h.Instances(res::obj_zombie_parts_effect).size(), 4u);
    EXPECT_EQ(Achievement(h, 3), kills);
    Builtin(h, "instance_destroy", {}, out);
    EXPECT_EQ(Achievement(h, 3), kills + 1) << "a kill elsewhere still counts";
  });
  EXPECT_EQ(code, 0);
}

// Debug mode draws a red ring of 50 around every zombie and, with a target, its name in yellow
// and two yellow lines 18 pixels apart to it.
TEST(ZombieVariantsTest, TheDebugPictureOfATarget) {
  GameHarness game(GameHarness::Frames::kDrawn);
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_nmap_craft));
    effects_test::WithoutDarkness(h);
    Builtin(h, "draw_set_alpha", {1});
    constexpr uint32_t kYellowPixel = 0xFFFFFF00, kRedPixel = 0xFFFF0000;
    const double zx = 682, zy = 286;  // a cell's centre on the open ground east of the room, where the soldier stands too
    CInstance* soldier = h.Create(res::obj_soldier, zx + 220, zy);
    h.SetVar(soldier, var::equip_current, 0);
    CInstance* z = StandingZombie(h, res::obj_zombie, zx, zy);
    h.SetVar(z, var::is_stun, 2);
    h.SetVar(z, var::target, -4);
    h.SetVar(z, var::new_target, 0);
    Builtin(h, "ds_list_clear", {h.Var(z, var::targets_list)});

    // A thin line or ring lands on the point or a pixel beside it.
    auto near = [&](double x, double y, uint32_t colour) {
      for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
          if (h.Pixel(int(x) + dx, int(y) + dy) == colour) return true;
      return false;
    };
    // Off: neither.
    h.Step();
    EXPECT_FALSE(near(zx, zy - 50, kRedPixel));
    EXPECT_FALSE(near(zx + 120, zy + 9, kYellowPixel));

    h.SetGlobal(var::debug, 1);
    h.Step();
    for (const auto& [x, y] : {std::pair{zx, zy - 50}, {zx, zy + 50}, {zx - 50, zy}, {zx + 50, zy}, {zx + 35.36, zy + 35.36}})
      EXPECT_TRUE(near(x, y, kRedPixel)) << x << "," << y;
    EXPECT_FALSE(near(zx, zy - 40, kRedPixel)) << "a ring, not a disc";
    EXPECT_FALSE(near(zx + 120, zy + 9, kYellowPixel)) << "no target, no lines";

    // A walking zombie keeps its target however far (a standing one drops it beyond reach); the
    // stun keeps it where it is.
    h.SetVar(z, var::target, double(soldier->id));
    h.SetVar(z, var::can_move, 1);
    Builtin(h, "path_clear_points", {h.Var(z, var::astar_path)});  // no route of the mover's own drawn
    h.Step();
    EXPECT_TRUE(near(zx + 120, zy + 9, kYellowPixel));
    EXPECT_TRUE(near(zx + 120, zy - 9, kYellowPixel));
    EXPECT_FALSE(near(zx + 120, zy + 4, kYellowPixel)) << "two lines 18 apart, not a band";
    EXPECT_TRUE(near(zx - 50, zy, kRedPixel));
    // The target's name in yellow (its glyphs' edges blended) about 25 pixels right of the zombie
    // (aligned as the drawing before left it), between the lines; nothing like it on the left.
    auto yellowish = [&](int x0, int x1) {
      int n = 0;
      for (int x = x0; x < x1; ++x)
        for (int y = int(zy) - 5; y < int(zy) + 6; ++y) {
          const uint32_t p = h.Pixel(x, y);
          n += ((p >> 16) & 0xFF) > 160 && ((p >> 8) & 0xFF) > 160 && (p & 0xFF) < 100;
        }
      return n;
    };
    EXPECT_GT(yellowish(int(zx) + 5, int(zx) + 45), 8);
    EXPECT_EQ(yellowish(int(zx) - 45, int(zx) - 5), 0);
  });
  EXPECT_EQ(code, 0);
}

}  // namespace

}  // namespace zombie_targets_test
