// Explosions on the test map: a barrel's blast by distance and what it touches, rockets exploding
// where they stopped, chains through barrels, the OverKill achievement, what the mission
// controller is told, and the barrel's reach shown under the cursor.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/game/effects_test_support.h"
#include "tests/game/survivor_test_support.h"

namespace explosion_test {

namespace {

using namespace survivor_test;

constexpr double kCx = 1000, kCy = 400;  // open ground east of the squad's room
constexpr double kPi = 3.14159265358979323846;

// The achievements the game grants while it lives.
class Grants {
 public:
  Grants() : standIn_("rwl_Script_ach_get", &Record) { granted().clear(); }
  static std::vector<double>& granted() {
    static std::vector<double> numbers;
    return numbers;
  }

 private:
  static Value& Record(CInstance*, CInstance*, Value& result, int argc, Value** args) {
    if (argc > 0) granted().push_back(Value_ToReal(args[0]));
    return result;
  }
  HandlerStandIn standIn_;
};

// A zombie held where it stands, with hp hit points.
CInstance* Zombie(GameHarness& h, double x, double y, double hp = 1000) {
  CInstance* z = h.Create(res::obj_zombie, x, y);
  h.SetVar(z, var::hp, hp);
  HoldStill(h, z);
  return z;
}

// A survivor that stands still: no weapon in hand, no armor.
CInstance* Survivor(GameHarness& h, double x, double y, double hp) {
  CInstance* s = h.Create(res::obj_soldier, x, y);
  h.SetVar(s, var::equip_current, 0);
  h.SetVar(s, var::equip_armor_type, -1);
  h.SetVar(s, var::hp, hp);
  return s;
}

// A point d pixels from (x, y) in the direction a (degrees, counter-clockwise, y down).
std::pair<double, double> Around(double x, double y, double d, double a) {
  return {x + d * std::cos(a * kPi / 180), y - d * std::sin(a * kPi / 180)};
}

double Hp(GameHarness& h, CInstance* i) { return Real(h.Var(i, var::hp)); }
bool Exists(GameHarness& h, double id) { return Real(Builtin(h, "instance_exists", {id})) > 0.5; }
void Destroy(GameHarness& h, CInstance* i) { Builtin(h, "instance_destroy", {}, i); }

void ClearAll(GameHarness& h) {
  for (int object : {res::obj_bullet, res::abs_zombie, res::abs_survivor, res::abs_explodable, res::abs_turret, res::obj_mine,
                     res::obj_pt_explosion, res::obj_blood_effect, res::obj_blood_spray})
    Clear(h, object);
  h.Step();
}

// A rocket from (x, y) along angle: 300 pixels of range and the damage given.
CInstance* Rocket(GameHarness& h, double x, double y, double angle, double damage) {
  CInstance* b = h.Create(res::obj_bullet, x, y);
  h.SetVar(b, var::range, 300);
  h.SetVar(b, var::damage, damage);
  h.SetVar(b, var::life, 8);
  h.SetVar(b, var::explode, 1);
  h.SetVar(b, var::explode_radius, 100);
  h.SetVar(b, var::type, 4);
  h.OnGameThread([&] { b->SetImageAngle(float(angle)); });
  return b;
}

// A barrel's blast: 500 within 0.8 of its radius, half that up to the radius, nothing beyond;
// turrets lose it too and stay; a mine has no hit points to lose; other barrels are not touched.
TEST(ExplosionTest, ABarrelsBlastByDistance) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    CInstance* barrel = h.Create(res::abs_explodable, kCx, kCy);
    EXPECT_EQ(Real(h.Var(barrel, var::radius)), 100);
    EXPECT_EQ(Real(h.Var(barrel, var::ignore)), 0);
    const struct Case {
      double distance, angle, lost;
    } cases[] = {{0, 0, 500}, {79.9, 0, 500}, {80, 90, 250}, {99.9, 180, 250}, {100, 270, 0}, {140, 45, 0}};
    std::vector<CInstance*> zombies;
    for (const Case& c : cases) {
      const auto [x, y] = Around(kCx, kCy, c.distance, c.angle);
      zombies.push_back(Zombie(h, x, y));
    }
    CInstance* turret = h.Create(res::obj_turret, kCx - 50, kCy + 30);
    h.SetVar(turret, var::hp, 600);
    CInstance* mine = h.Create(res::obj_mine, kCx + 30, kCy - 30);
    h.SetVar(mine, var::owner, -4);  // nobody's, as a build button would leave it
    CInstance* neighbour = h.Create(res::abs_explodable, kCx - 50, kCy);
    const double turretId = turret->id, mineId = mine->id, neighbourId = neighbour->id;
    Destroy(h, barrel);
    for (size_t i = 0; i < zombies.size(); ++i)
      EXPECT_EQ(Hp(h, zombies[i]), 1000 - cases[i].lost) << cases[i].distance;
    EXPECT_EQ(Hp(h, turret), 100);
    EXPECT_FALSE(HoldsNumber(h.Var(mine, var::hp))) << "left without hit points";
    h.Step();
    EXPECT_TRUE(Exists(h, turretId)) << "a turret stays until a zombie's attack removes it";
    EXPECT_TRUE(Exists(h, mineId));
    EXPECT_TRUE(Exists(h, neighbourId)) << "a barrel's blast never touches other barrels";
    const std::vector<CInstance*> puffs = h.Instances(res::obj_pt_explosion);
    EXPECT_GE(puffs.size(), 3u);
    EXPECT_LE(puffs.size(), 7u);
    for (CInstance* p : puffs) {
      EXPECT_LE(std::fabs(p->x - kCx), 25);
      EXPECT_LE(std::fabs(p->y - kCy), 25);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Before its blast the barrel has the mission controller count the survivors, and a second later
// one of them cries out; the sound of the barrel plays.
TEST(ExplosionTest, ABarrelTellsTheMissionController) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    SoundLog sounds;
    const std::vector<CInstance*> controllers = h.Instances(res::obj_session_survival);
    ASSERT_EQ(controllers.size(), 1u);
    CInstance* near = Survivor(h, kCx + 40, kCy, 300);
    Survivor(h, kCx + 200, kCy + 200, 300);
    CInstance* barrel = h.Create(res::abs_explodable, kCx, kCy);
    Destroy(h, barrel);
    EXPECT_EQ(Real(h.Var(controllers[0], var::survivors_number)), 2);
    EXPECT_EQ(effects_test::Get(h, controllers[0], "alarm", 1), 30) << "room_speed steps";
    EXPECT_EQ(Hp(h, near), -200);
    EXPECT_EQ(SoundLog::Count(res::snd_rpg_explode_box), 1);

    // A room without a mission controller: the blast is the same, nothing else is told.
    Destroy(h, controllers[0]);
    h.Step();
    CInstance* zombie = Zombie(h, kCx + 40, kCy);
    Destroy(h, h.Create(res::abs_explodable, kCx, kCy));
    EXPECT_EQ(Hp(h, zombie), 500);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The script keeps its arguments on the instance that calls it; a barrel blasting inside it keeps
// its own on itself and leaves the caller's alone.
TEST(ExplosionTest, TheScriptKeepsItsDataOnTheCaller) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    CInstance* caller = h.Create(res::obj_bullet, 0, 0);
    CInstance* barrel = h.Create(res::abs_explodable, kCx, kCy);
    CInstance* zombie = Zombie(h, kCx + 60, kCy);
    const double barrelId = barrel->id;
    h.Call(res::explode_objects, {kCx - 100, kCy, 150, 30, 1, res::abs_explodable, double(zombie->id)}, caller);
    EXPECT_FALSE(Exists(h, barrelId)) << "100 pixels from the centre, inside 150";
    EXPECT_EQ(Real(h.Var(caller, var::posx)), kCx - 100);
    EXPECT_EQ(Real(h.Var(caller, var::posy)), kCy);
    EXPECT_EQ(Real(h.Var(caller, var::radius)), 150);
    EXPECT_EQ(Real(h.Var(caller, var::damage)), 30);
    EXPECT_EQ(Real(h.Var(caller, var::is_bullet)), 1);
    // The barrel's 500 (60 pixels off), then the caller's half (160 pixels off: none) for the id.
    EXPECT_EQ(Hp(h, zombie), 500);
    h.Call(res::explode_objects, {kCx, kCy, 150, 30, 1, double(zombie->id)}, caller);
    EXPECT_EQ(Hp(h, zombie), 470) << "an instance id names that instance alone";
    // No objects: only the data is kept.
    h.Call(res::explode_objects, {1, 2, 3, 4, 0}, caller);
    EXPECT_EQ(Real(h.Var(caller, var::posx)), 1);
    EXPECT_EQ(Hp(h, zombie), 470);
    // A damage that is no number takes nothing.
    h.Call(res::explode_objects, {kCx, kCy, 150, Str("a lot"), 1, res::abs_zombie}, caller);
    EXPECT_EQ(Hp(h, zombie), 470);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A rocket explodes at the end of its first step where it stopped: at the zombie it hit, at the
// end of its range, or at the barrel it hit (which blasts as well, so what stands near both is hurt
// twice); a barrel within the rocket's 150 pixels blasts in turn.
TEST(ExplosionTest, RocketsExplodeWhereTheyStopped) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    RemoveKillerZones(h);  // one lies where a rocket ends its range
    const double x = 800, y = kCy;

    // At a zombie: 50 within 120 pixels, 25 up to 150.
    {
      CInstance* hit = Zombie(h, x + 100, y);
      CInstance* behind = Zombie(h, x + 200, y);
      CInstance* farther = Zombie(h, x + 100, y + 130);
      CInstance* outside = Zombie(h, x + 100, y - 160);
      Rocket(h, x, y, 0, 50);
      const ConsoleMark mark(h);
      h.Step();
      EXPECT_TRUE(h.Instances(res::obj_bullet).empty()) << "gone at the end of its first step";
      EXPECT_NE(mark.Since().find("damage: 50, radius: 150\n"), std::string::npos) << mark.Since();
      EXPECT_EQ(Hp(h, hit), 900) << "the rocket's hit, then its blast";
      EXPECT_EQ(Hp(h, behind), 950);
      EXPECT_EQ(Hp(h, farther), 975);
      EXPECT_EQ(Hp(h, outside), 1000);
      const std::vector<CInstance*> puffs = h.Instances(res::obj_pt_explosion);
      EXPECT_GE(puffs.size(), 3u);
      EXPECT_LE(puffs.size(), 7u);
      for (CInstance* p : puffs) EXPECT_LE(std::fabs(p->x - (x + 100)), 25);
      ClearAll(h);
    }
    // At the end of its range.
    {
      CInstance* there = Zombie(h, x + 300, y + 60);
      const ConsoleMark mark(h);
      Rocket(h, x, y, 0, 50);
      h.Step();
      EXPECT_NE(mark.Since().find("HIT LIST: 1\n"), std::string::npos);
      EXPECT_EQ(Hp(h, there), 950);
      ClearAll(h);
    }
    // At a barrel: the barrel's 500 and the rocket's 50 on what stands near.
    {
      CInstance* barrel = h.Create(res::abs_explodable, x + 100, y);
      CInstance* near = Zombie(h, x + 100, y + 50);
      const double barrelId = barrel->id;
      Rocket(h, x, y, 0, 50);
      h.Step();
      EXPECT_FALSE(Exists(h, barrelId));
      EXPECT_TRUE(h.Instances(res::obj_bullet).empty());
      EXPECT_EQ(Hp(h, near), 450);
      ClearAll(h);
    }
    // A barrel 120 pixels from where the rocket hits blasts too; two barrels 50 apart do not set
    // each other off, but the rocket reaches both.
    {
      Zombie(h, x + 100, y);
      CInstance* barrel = h.Create(res::abs_explodable, x + 100, y + 120);
      CInstance* nearBoth = Zombie(h, x + 100, y + 60);          // 60 from each
      CInstance* nearBarrel = Zombie(h, x + 100, y + 190);       // 70 from the barrel, 190 from the hit
      CInstance* beyond = h.Create(res::abs_explodable, x + 150, y + 220);  // 112 from the barrel
      const double barrelId = barrel->id, beyondId = beyond->id;
      Rocket(h, x, y, 0, 50);
      h.Step();
      EXPECT_FALSE(Exists(h, barrelId));
      EXPECT_TRUE(Exists(h, beyondId)) << "beyond the rocket's reach, and barrels do not set barrels off";
      EXPECT_EQ(Hp(h, nearBoth), 1000 - 500 - 50);
      EXPECT_EQ(Hp(h, nearBarrel), 500);
      ClearAll(h);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// OverKill: a survivor inside a rocket's blast that this blast brought down; never a barrel's kill,
// one already down, one outside the blast, or one that lives.
TEST(ExplosionTest, OverKillForASurvivorARocketKilled) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    Grants grants;
    const double x = 800, y = kCy;

    // A rocket at a zombie kills the survivor beside it.
    Zombie(h, x + 100, y);
    Survivor(h, x + 100, y + 60, 30);
    Rocket(h, x, y, 0, 50);
    h.Step();
    EXPECT_EQ(Grants::granted(), std::vector<double>{6});
    ClearAll(h);

    // The blast itself, as a rocket's (is_bullet 1) or a barrel's (0) around (x, y).
    const struct Case {
      const char* what;
      double isBullet, hp, distance;
      bool granted;
    } cases[] = {
        {"a kill at half damage", 1, 20, 130, true},
        {"a survivor that lives", 1, 80, 60, false},
        {"one down already", 1, 0, 60, false},
        {"one down already, outside the blast", 1, -5, 300, false},
        {"a barrel's kill", 0, 30, 60, false},
    };
    CInstance* caller = h.Create(res::obj_bullet, 0, 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Grants::granted().clear();
      // Survivors stand on their cell's centre: the blast is placed from where this one stands.
      CInstance* s = Survivor(h, x, y + c.distance, c.hp);
      h.Call(res::explode_objects, {s->x, s->y - c.distance, 150, 50, c.isBullet, res::abs_survivor}, caller);
      EXPECT_EQ(Grants::granted(), c.granted ? std::vector<double>{6} : std::vector<double>{});
      Destroy(h, s);
    }
    // A barrel's own blast grants nothing.
    Grants::granted().clear();
    Survivor(h, x + 100, y + 60, 30);
    Destroy(h, h.Create(res::abs_explodable, x + 100, y));
    EXPECT_TRUE(Grants::granted().empty());
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// After a barrel's blast every survivor rebuilds the movement field's dynamic layer. The barrel
// itself is still there while its blast runs, so it is still marked; every mover rebuilds the
// layer again before it chooses its next cell.
TEST(ExplosionTest, SurvivorsRebuildTheMovementFieldAfterABlast) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    const std::vector<CInstance*> controllers = h.Instances(res::obj_movement_controller);
    ASSERT_EQ(controllers.size(), 1u);
    const GameValue layer = h.Var(controllers[0], var::pp_grid_dynamic);
    Survivor(h, kCx - 200, kCy, 100);
    CInstance* barrel = h.Create(res::abs_explodable, kCx, kCy);
    // A cell of the grid, whose cells start six cells left of and above the room.
    auto cell = [&](double x, double y) {
      return Real(Builtin(h, "ds_grid_get", {layer, std::floor((x + 264) / 44), std::floor((y + 264) / 44)}));
    };
    Builtin(h, "ds_grid_clear", {layer, 7});
    Destroy(h, barrel);
    EXPECT_EQ(cell(kCx + 150, kCy + 150), 0) << "rebuilt";
    EXPECT_EQ(cell(kCx, kCy), -100);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// With the cursor on a barrel, a red circle shows its reach; otherwise only the barrel is drawn.
TEST(ExplosionTest, TheBarrelShowsItsReachUnderTheCursor) {
  GameHarness game(GameHarness::Frames::kDrawn);
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    effects_test::WithoutDarkness(h);
    // Far enough left that the reach's ring lies on screen: the view ends at x 988.
    const double kCx = 850;
    CInstance* barrel = h.Create(res::abs_explodable, kCx, kCy);
    auto red = [&] {
      int n = 0;
      for (int dx = -2; dx <= 2; ++dx)
        for (int dy = -2; dy <= 2; ++dy) {
          const uint32_t p = h.Pixel(int(kCx) + 100 + dx, int(kCy) + dy);
          n += (p >> 16 & 0xFF) > 200 && (p >> 8 & 0xFF) < 60 && (p & 0xFF) < 60;
        }
      return n;
    };
    // The cursor's target as the interface answers it.
    static double target;
    target = barrel->id;
    HandlerStandIn cursor("rwl_Script_interface_cursor_target", [](CInstance*, CInstance*, Value& result, int, Value**) -> Value& {
      result = Value::MakeReal(target);
      return result;
    });
    ASSERT_TRUE(cursor.Found());
    // The circle takes the draw alpha as the frame's earlier drawing left it.
    Builtin(h, "draw_set_alpha", {1});
    h.Step();
    EXPECT_GT(red(), 0);
    const res::Probe& drum = res::probe::spr_explodable;  // the barrel's art note, on its drum
    EXPECT_EQ(h.Pixel(int(kCx) - 18 + drum.x, int(kCy) - 17 + drum.y), game_test::ProbePixel(drum)) << "the barrel drawn over it";
    target = -4;
    h.Step();
    EXPECT_EQ(red(), 0);
    EXPECT_EQ(h.Pixel(int(kCx) - 18 + drum.x, int(kCy) - 17 + drum.y), game_test::ProbePixel(drum));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace explosion_test
