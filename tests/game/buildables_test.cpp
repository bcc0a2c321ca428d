// Turrets, light towers and the buildables' shared rules: the statistics table (read apart from the
// runner's ini reader) and the statistics and firing pace by level; the shot (muzzle flashes, the
// bullet's fields, the squad bullet it spends, the damage it does), the choice of target and the
// turn; cancelling and dismantling by right and left clicks with the owners' counters; a turret
// brought down by a blast; the light tower's statistics.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/draw_log.h"
#include "tests/game/map_objects_test_support.h"
#include "tests/game/survivor_test_support.h"

namespace buildables_test {

namespace {

using namespace survivor_test;
using map_objects_test::EnterMap;

constexpr double kTx = 946, kTy = 550;  // a cell centre on open ground east of the squad's room
constexpr double kNoone = -4;
constexpr int kBullets = 0;
constexpr double kPi = 3.14159265358979323846;

CInstance* Zombie(GameHarness& h, double x, double y, double hp = 1000) {
  CInstance* z = h.Create(res::obj_zombie, x, y);
  h.SetVar(z, var::hp, hp);
  HoldStill(h, z);
  return z;
}

// A turret of a level with its statistics loaded, as the build button leaves it; complete when
// built (the engineer's finished work).
CInstance* Turret(GameHarness& h, double x, double y, double level, bool built, double owner = kNoone) {
  CInstance* t = h.Create(res::obj_turret, x, y);
  h.SetVar(t, var::level, level);
  h.SetVar(t, var::owner, owner);
  Builtin(h, "event_user", {2}, t);
  if (built) Builtin(h, "event_user", {0}, t);
  return t;
}

bool Alive(GameHarness& h, double id) { return Real(Builtin(h, "instance_exists", {id})) > 0.5; }

void ClearAll(GameHarness& h) {
  for (int object : {res::obj_bullet, res::abs_zombie, res::abs_survivor, res::abs_buildable, res::obj_soldier_encounter,
                     res::obj_gun_flare_effect, res::obj_casing_effect, res::obj_blood_effect, res::obj_blood_spray, res::obj_bubble})
    Clear(h, object);
  h.Step();
}

// The ini text's sections, keys and values, read here line by line: every line ends in CR LF.
std::map<std::string, std::map<std::string, double>> ParseIni(const std::string& text, bool* crlf) {
  std::map<std::string, std::map<std::string, double>> out;
  *crlf = !text.empty();
  std::string section;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      *crlf = false;
      break;
    }
    const std::string line = text.substr(at, end - at);
    at = end + 2;
    if (line.find('\n') != std::string::npos || line.find('\r') != std::string::npos) *crlf = false;
    if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    out[section][line.substr(0, eq)] = std::stod(line.substr(eq + 1));
  }
  return out;
}

// The table holds exactly the three levels' six statistics; a turret reads its level's (damage
// by a quarter more) and a level the table lacks gets the readers' defaults. Its firing cycle
// rings again after fire_speed steps at 30 steps a second.
TEST(BuildablesTest, TheTurretTableAndTheStatisticsByLevel) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    const std::string text = Text(h.Call(res::ini_turrets));
    EXPECT_EQ(text,
              "[level_0]\r\nbuilding_time=300\r\ndamage=11\r\nrange=300\r\nturn_speed=12\r\nfire_speed=20\r\nhp=50\r\n"
              "[level_1]\r\nbuilding_time=350\r\ndamage=18\r\nrange=350\r\nturn_speed=15\r\nfire_speed=18\r\nhp=100\r\n"
              "[level_2]\r\nbuilding_time=400\r\ndamage=25\r\nrange=400\r\nturn_speed=18\r\nfire_speed=16\r\nhp=200\r\n");
    bool crlf = false;
    const auto table = ParseIni(text, &crlf);
    EXPECT_TRUE(crlf);
    struct Level {
      double level, building, damage, range, turn, fire, hp;
    };
    const Level levels[] = {{0, 300, 11, 300, 12, 20, 50}, {1, 350, 18, 350, 15, 18, 100}, {2, 400, 25, 400, 18, 16, 200}};
    ASSERT_EQ(table.size(), 3u);
    for (const Level& l : levels) {
      const std::map<std::string, double>& s = table.at("level_" + std::to_string(int(l.level)));
      EXPECT_EQ(s, (std::map<std::string, double>{{"building_time", l.building}, {"damage", l.damage}, {"range", l.range},
                                                   {"turn_speed", l.turn}, {"fire_speed", l.fire}, {"hp", l.hp}}));
    }
    // What a turret reads, and a level with no section: the defaults.
    const Level read[] = {{0, 300, 13.75, 300, 12, 20, 50}, {1, 350, 22.5, 350, 15, 18, 100},
                          {2, 400, 31.25, 400, 18, 16, 200}, {3, 10000, 0, 100, 0.1, 20, 1}};
    for (const Level& l : read) {
      SCOPED_TRACE(l.level);
      CInstance* t = Turret(h, kTx, kTy, l.level, true);
      EXPECT_EQ(Real(h.Var(t, var::interaction_length)), l.building);
      EXPECT_EQ(Real(h.Var(t, var::damage)), l.damage);
      EXPECT_EQ(Real(h.Var(t, var::range)), l.range);
      EXPECT_EQ(Real(h.Var(t, var::turn_speed)), l.turn);
      EXPECT_EQ(Real(h.Var(t, var::fire_speed)), l.fire);
      EXPECT_EQ(Real(h.Var(t, var::hp)), l.hp);
      EXPECT_EQ(Real(h.Var(t, var::max_hit_points)), l.hp);
      // Its cycle: rung one step after it was made, then every fire_speed steps.
      EXPECT_EQ(t->GetAlarm(0), 1);
      h.Step();
      EXPECT_EQ(t->GetAlarm(0), l.fire);
      h.Step(int(l.fire));
      EXPECT_EQ(t->GetAlarm(0), l.fire);
      ClearAll(h);
    }
    // Made at any point, a turret stands on its cell's centre.
    CInstance* t = h.Create(res::obj_turret, kTx + 20, kTy - 21);
    EXPECT_EQ(t->x, kTx);
    EXPECT_EQ(t->y, kTy);
    EXPECT_EQ(Real(h.Var(t, var::level)), 0);
    EXPECT_EQ(Real(h.Var(t, var::is_extra_turret)), 0);
    EXPECT_EQ(Real(h.Var(t, var::interaction_length)), 150);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A complete turret with a zombie in range straight ahead fires at once: flashes at the muzzle (one
// at 21 pixels at level 0; two at 23 pixels, 39 degrees either side of the barrel, above), one
// bullet from the last of them with the turret's damage, life 4 and range, along the barrel and
// without an owner; a spent case; one squad bullet. The bullet wounds the zombie.
TEST(BuildablesTest, ATurretFiresOneBulletAShotAtWhatItFaces) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    RemoveKillerZones(h);
    Interface(h);
    for (double level : {0.0, 1.0, 2.0}) {
      SCOPED_TRACE(level);
      SetResource(h, kBullets, 10);
      CInstance* t = Turret(h, kTx, kTy, level, true);
      CInstance* z = Zombie(h, kTx, kTy - 150);
      const double damage = Real(h.Var(t, var::damage)), range = Real(h.Var(t, var::range));
      h.Step();
      const std::vector<CInstance*> bullets = h.Instances(res::obj_bullet);
      ASSERT_EQ(bullets.size(), 1u);
      CInstance* b = bullets[0];
      EXPECT_EQ(Real(h.Var(t, var::zombie_target)), z->id);
      EXPECT_EQ(Real(h.Var(b, var::damage)), damage);
      EXPECT_EQ(Real(h.Var(b, var::life)), 4);
      EXPECT_EQ(Real(h.Var(b, var::range)), range);
      EXPECT_EQ(Real(h.Var(b, var::owner)), kNoone);
      EXPECT_EQ(Real(h.Var(b, var::bullet_parent)), 0);
      EXPECT_NEAR(b->image_angle, 90, 1e-4) << "along the barrel";
      const std::vector<CInstance*> flares = h.Instances(res::obj_gun_flare_effect);
      std::vector<std::pair<double, double>> muzzles;
      if (level == 0) {
        muzzles = {{kTx, kTy - 21}};
      } else {
        for (double a : {90.0 + 39, 90.0 - 39}) muzzles.push_back({kTx + 23 * std::cos(a * kPi / 180), kTy - 23 * std::sin(a * kPi / 180)});
      }
      ASSERT_EQ(flares.size(), muzzles.size());
      for (size_t i = 0; i < flares.size(); ++i) {
        EXPECT_NEAR(flares[i]->x, muzzles[i].first, 1e-3);
        EXPECT_NEAR(flares[i]->y, muzzles[i].second, 1e-3);
        EXPECT_EQ(flares[i]->image_angle, 0);
      }
      EXPECT_NEAR(b->x, muzzles.back().first, 1e-3);
      EXPECT_NEAR(b->y, muzzles.back().second, 1e-3);
      const std::vector<CInstance*> cases = h.Instances(res::obj_casing_effect);
      ASSERT_EQ(cases.size(), 1u);
      EXPECT_EQ(cases[0]->sprite_index, res::spr_casing_effect_bullet);
      EXPECT_EQ(Resource(h, kBullets), 9);
      ASSERT_TRUE(h.RunUntil([&] { return Real(h.Var(z, var::hp)) < 1000; }, 3));
      EXPECT_EQ(Real(h.Var(z, var::hp)), 1000 - damage);
      // Every fire_speed steps another shot while the zombie stands.
      h.Step(int(Real(h.Var(t, var::fire_speed))));
      EXPECT_EQ(Resource(h, kBullets), 8);
      EXPECT_EQ(Real(h.Var(z, var::hp)), 1000 - 2 * damage);
      ClearAll(h);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// What a turret chooses and when it holds fire: the nearest target in range and in sight, zombies
// met first on equal distance, a hostile stranger nearer than every zombie, never a friendly one;
// nothing out of range; nothing at all without squad bullets or before it is complete.
TEST(BuildablesTest, ATurretChoosesTheNearestVisibleTarget) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    RemoveKillerZones(h);
    Interface(h);
    enum Pick { kNothing, kFirst, kSecond, kStranger };
    const struct Case {
      const char* what;
      double first, second;      // the zombies' distances straight ahead (0: none)
      double stranger;           // a stranger's distance straight ahead (0: none)
      bool friendly, built;
      double bullets;
      Pick pick;
    } cases[] = {
        {"the nearer of two zombies", 200, 120, 0, false, true, 5, kSecond},
        {"equal distance: the first met", 150, 150, 0, false, true, 5, kFirst},
        {"a hostile stranger nearer than the zombie", 250, 0, 100, false, true, 5, kStranger},
        {"a friendly stranger is never chosen", 250, 0, 100, true, true, 5, kFirst},
        {"out of range", 300, 0, 0, false, true, 5, kNothing},
        {"no squad bullets", 150, 0, 0, false, true, 0, kNothing},
        {"not complete", 150, 0, 0, false, false, 5, kNothing},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      SetResource(h, kBullets, c.bullets);
      CInstance* t = Turret(h, kTx, kTy, 0, c.built);
      CInstance* first = c.first ? Zombie(h, kTx - 10, kTy - c.first) : nullptr;
      CInstance* second = c.second ? Zombie(h, kTx + 10, kTy - c.second) : nullptr;
      CInstance* stranger = nullptr;
      if (c.stranger) {
        stranger = h.Create(res::obj_soldier_encounter, kTx, kTy - c.stranger);
        h.SetVar(stranger, var::is_friendly, c.friendly ? 1 : 0);
        h.SetVar(stranger, var::hp, 1000);
      }
      h.Step();
      const double expected = c.pick == kFirst ? first->id : c.pick == kSecond ? second->id : c.pick == kStranger ? stranger->id : kNoone;
      EXPECT_EQ(Real(h.Var(t, var::zombie_target)), expected);
      EXPECT_EQ(h.Instances(res::obj_bullet).size(), c.pick == kNothing ? 0u : 1u);
      EXPECT_EQ(Resource(h, kBullets), c.pick == kNothing ? c.bullets : c.bullets - 1);
      ClearAll(h);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A target straight behind: the turret turns toward it by 0.3 of the way but at most its turn
// speed a step (12 at level 0 while 40 degrees or more remain), and fires only once the barrel is
// within 10 degrees of it.
TEST(BuildablesTest, ATurretTurnsBeforeItFires) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    RemoveKillerZones(h);
    Interface(h);
    SetResource(h, kBullets, 10);
    CInstance* t = Turret(h, kTx, kTy, 0, true);
    Zombie(h, kTx, kTy + 150);
    // The barrel's distance from the zombie's direction (straight down, 270 degrees).
    const auto off = [&] { return std::fabs(std::remainder(t->image_angle + 90 - 270, 360)); };
    int turning = 0;
    while (h.Instances(res::obj_bullet).empty() && turning < 60) {
      const double before = t->image_angle, offBefore = off();
      h.Step();
      ++turning;
      const double turned = std::fabs(std::remainder(t->image_angle - before, 360));
      if (!h.Instances(res::obj_bullet).empty()) {
        EXPECT_LT(offBefore, 10) << "it fires only within 10 degrees";
        break;
      }
      EXPECT_LE(turned, 12 + 1e-9) << turning;
      if (offBefore >= 40) {
        EXPECT_NEAR(turned, 12, 1e-9) << turning;
      }
    }
    ASSERT_FALSE(h.Instances(res::obj_bullet).empty());
    EXPECT_GE(turning, 13) << "fifteen steps of twelve degrees and less bring it round";
    EXPECT_EQ(Resource(h, kBullets), 9);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A right press marks the buildable under the mouse (cancel when unfinished, dismantle when
// complete); a left release on it confirms and removes it, one elsewhere withdraws the mark, as
// does a second right press. The owner's count of its kind drops when it goes; a light tower's
// counts nothing, and an owner that is gone is passed over.
TEST(BuildablesTest, RightClickMarksLeftClickConfirmsAndTheCountersFollow) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    RemoveKillerZones(h);
    Interface(h);
    h.Step();
    enum Kind { kTurret, kMine, kTower };
    const struct Case {
      const char* what;
      Kind kind;
      bool built;
      bool rightOn, secondRight, leftOn;
      double cancel, destroy;  // the marks after the right press(es)
      bool gone;
      bool ownerGone;
    } cases[] = {
        {"unfinished turret: cancel confirmed", kTurret, false, true, false, true, 1, 0, true, false},
        {"unfinished turret: left elsewhere withdraws", kTurret, false, true, false, false, 1, 0, false, false},
        {"complete turret: dismantle confirmed", kTurret, true, true, false, true, 0, 1, true, false},
        {"complete turret: a second right press withdraws", kTurret, true, true, true, true, 0, 0, false, false},
        {"a right press elsewhere marks nothing", kTurret, true, false, false, true, 0, 0, false, false},
        {"unfinished mine: cancel confirmed", kMine, false, true, false, true, 1, 0, true, false},
        {"complete mine: dismantle confirmed", kMine, true, true, false, true, 0, 1, true, false},
        {"a light tower counts nothing", kTower, true, true, false, true, 0, 1, true, false},
        {"the owner gone: nothing counted", kTurret, false, true, false, true, 1, 0, true, true},
    };
    const double away[] = {kTx + 176, kTy - 176};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      CInstance* engineer = h.Create(res::obj_engineer, 1166, 110);
      h.SetVar(engineer, var::turrets_builded, 1);
      h.SetVar(engineer, var::mines_builded, 2);
      CInstance* b = nullptr;
      if (c.kind == kTurret) {
        b = Turret(h, kTx, kTy, 0, c.built, engineer->id);
      } else {
        b = h.Create(c.kind == kMine ? res::obj_mine : res::obj_light_tower, kTx, kTy);
        h.SetVar(b, var::owner, double(engineer->id));
        h.SetVar(b, var::level, 0);
        if (c.built) Builtin(h, "event_user", {0}, b);
      }
      const double id = b->id;
      if (c.ownerGone) Clear(h, res::obj_engineer);
      h.MoveMouse(int(c.rightOn ? kTx : away[0]), int(c.rightOn ? kTy : away[1]));
      h.Step();
      EXPECT_EQ(Real(h.Var(b, var::hover)), c.rightOn ? 1 : 0);
      h.Click(2);
      h.Step();
      if (c.secondRight) {
        EXPECT_EQ(Real(h.Var(b, var::is_destroy)), 1);
        h.Click(2);
        h.Step();
      }
      EXPECT_EQ(Real(h.Var(b, var::is_cancel)), c.cancel);
      EXPECT_EQ(Real(h.Var(b, var::is_destroy)), c.destroy);
      h.MoveMouse(int(c.leftOn ? kTx : away[0]), int(c.leftOn ? kTy : away[1]));
      h.Step();
      h.Click(1);
      h.Step(2);
      EXPECT_EQ(!Alive(h, id), c.gone);
      if (!c.gone) {
        EXPECT_EQ(Real(h.Var(b, var::is_cancel)), 0);
        EXPECT_EQ(Real(h.Var(b, var::is_destroy)), 0);
      }
      if (!c.ownerGone) {
        EXPECT_EQ(Real(h.Var(engineer, var::turrets_builded)), c.gone && c.kind == kTurret ? 0 : 1);
        EXPECT_EQ(Real(h.Var(engineer, var::mines_builded)), c.gone && c.kind == kMine ? 1 : 2);
      }
      ClearAll(h);
      h.MoveMouse(int(away[0]), int(away[1]));
      h.Step();
    }
    // A counter already at 0 stays there.
    CInstance* engineer = h.Create(res::obj_engineer, 1166, 110);
    CInstance* t = Turret(h, kTx, kTy, 0, false, engineer->id);
    Builtin(h, "instance_destroy", {}, t);
    EXPECT_EQ(Real(h.Var(engineer, var::turrets_builded)), 0);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A turret that a blast left without hit points goes at its next step, its owner's count with it;
// a light tower has its level 0 statistics from its creation, so its cycle runs on them.
TEST(BuildablesTest, AWreckedTurretGoesAndALightTowerHasStatistics) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    RemoveKillerZones(h);
    Interface(h);
    CInstance* engineer = h.Create(res::obj_engineer, 1166, 110);
    h.SetVar(engineer, var::turrets_builded, 1);
    CInstance* t = Turret(h, kTx, kTy, 1, true, engineer->id);
    const double id = t->id;
    h.Step(3);
    ASSERT_TRUE(Alive(h, id));
    h.Call(res::explode_objects, {kTx + 30, kTy, 150, 1000, 1, res::abs_turret}, engineer);
    EXPECT_LE(Real(h.Var(t, var::hp)), 0);
    h.Step();
    EXPECT_FALSE(Alive(h, id));
    EXPECT_EQ(Real(h.Var(engineer, var::turrets_builded)), 0);

    CInstance* tower = h.Create(res::obj_light_tower, kTx, kTy);
    EXPECT_EQ(Real(h.Var(tower, var::fire_speed)), 20);
    EXPECT_EQ(Real(h.Var(tower, var::range)), 300);
    EXPECT_EQ(Real(h.Var(tower, var::hp)), 50);
    EXPECT_EQ(Real(h.Var(tower, var::interaction_length)), 300);
    h.Step();
    EXPECT_EQ(tower->GetAlarm(0), 20);
    const size_t mark = h.Console().size();
    h.Step(45);
    EXPECT_TRUE(Alive(h, tower->id));
    EXPECT_EQ(ConsoleSince(h, mark).find("ERROR"), std::string::npos) << ConsoleSince(h, mark);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The drawing: a complete turret shows its base, the head's shadow and the head turned; an
// unfinished one a pale head of its level; a light tower its tower and turned lamp, or a pale tower;
// the cancel mark over a marked buildable, lit under the mouse.
TEST(BuildablesTest, TurretsAndTowersDrawByTheirState) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    RemoveKillerZones(h);
    game_test::DrawLog log;
    CInstance* t = Turret(h, kTx, kTy, 2, false);
    CInstance* tower = h.Create(res::obj_light_tower, kTx + 88, kTy);
    h.Step();
    auto of = [&](CInstance* i) { return log.Calls("draw_sprite_ext", i); };
    ASSERT_EQ(of(t).size(), 1u);
    EXPECT_EQ(of(t)[0].Number(0), res::spr_turret_head);
    EXPECT_EQ(of(t)[0].Number(1), 6);
    EXPECT_EQ(of(t)[0].Number(8), 0.25);
    ASSERT_EQ(of(tower).size(), 1u);
    EXPECT_EQ(of(tower)[0].Number(1), 0);
    EXPECT_EQ(of(tower)[0].Number(8), 0.25);

    Builtin(h, "event_user", {0}, t);
    Builtin(h, "event_user", {0}, tower);
    h.OnGameThread([&] {
      t->SetImageAngle(30);
      tower->SetImageAngle(45);
    });
    h.SetVar(t, var::is_cancel, 1);
    log.Clear();
    h.Step();
    const std::vector<game_test::DrawCall> turret = of(t);
    ASSERT_EQ(turret.size(), 3u);
    const double base[] = {double(res::spr_turret_base), 0, kTx, kTy, 1, 1, 30, 16777215, 1};
    const double shadow[] = {double(res::spr_turret_head), 7, kTx + 3, kTy + 3, 1, 1, 30, 0, 0.2};
    const double head[] = {double(res::spr_turret_head), 7, kTx, kTy, 1, 1, 30, 16777215, 1};
    for (int i = 0; i < 9; ++i) {
      EXPECT_NEAR(turret[0].Number(i), base[i], 1e-4) << i;
      EXPECT_NEAR(turret[1].Number(i), shadow[i], 1e-4) << i;
      EXPECT_NEAR(turret[2].Number(i), head[i], 1e-4) << i;
    }
    const std::vector<game_test::DrawCall> lit = of(tower);
    ASSERT_EQ(lit.size(), 2u);
    EXPECT_EQ(lit[0].Number(1), 1);
    EXPECT_EQ(lit[0].Number(6), 0);
    EXPECT_EQ(lit[1].Number(1), 2);
    EXPECT_NEAR(lit[1].Number(6), 45, 1e-4);
    const std::vector<game_test::DrawCall> marks = log.Calls("draw_sprite", t);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].Number(0), res::spr_cancel_icon);
    EXPECT_EQ(marks[0].Number(1), 0);
    EXPECT_EQ(marks[0].Number(2), kTx);
    EXPECT_EQ(marks[0].Number(3), kTy);
    EXPECT_TRUE(log.Calls("draw_sprite", tower).empty());
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A mine or light tower that no build button placed (a script's or a room's) has no owner set; it
// goes like any other, removed or blown up, and counts for no engineer.
TEST(BuildablesTest, ABuildableNobodyOrderedGoesWithoutAFault) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    enum Way { kRemoved, kBlast };
    const struct Case {
      const char* what;
      int object;
      bool built;
      Way way;
    } cases[] = {
        {"unfinished mine removed", res::obj_mine, false, kRemoved},
        {"complete mine removed", res::obj_mine, true, kRemoved},
        {"mine blown up under a zombie", res::obj_mine, true, kBlast},
        {"unfinished light tower removed", res::obj_light_tower, false, kRemoved},
        {"complete light tower removed", res::obj_light_tower, true, kRemoved},
    };
    ASSERT_TRUE(EnterMap(h, res::r_map_test));
    RemoveKillerZones(h);
    Interface(h);
    h.Step();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      CInstance* engineer = h.Create(res::obj_engineer, 1166, 110);
      h.SetVar(engineer, var::turrets_builded, 1);
      h.SetVar(engineer, var::mines_builded, 1);
      const size_t mark = h.Console().size();
      CInstance* b = h.Create(c.object, kTx, kTy);
      if (c.built) Builtin(h, "event_user", {0}, b);
      const double id = b->id;
      h.Step();
      ASSERT_TRUE(Alive(h, id));
      switch (c.way) {
        case kRemoved:
          Builtin(h, "instance_destroy", {}, b);
          h.Step();
          break;
        case kBlast:
          Zombie(h, kTx + 20, kTy);
          ASSERT_TRUE(h.RunUntil([&] { return !Alive(h, id); }, 90));
          break;
      }
      EXPECT_FALSE(Alive(h, id));
      EXPECT_EQ(ConsoleSince(h, mark).find("ERROR"), std::string::npos) << ConsoleSince(h, mark);
      EXPECT_EQ(Real(h.Var(engineer, var::turrets_builded)), 1);
      EXPECT_EQ(Real(h.Var(engineer, var::mines_builded)), 1);
      ClearAll(h);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace buildables_test
