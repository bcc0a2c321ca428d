// Bullets on the test map: what a shot hits and what it does to it (the side that fired it, walls,
// instances gone meanwhile, explosives; criticals, armor, poison, slowing, knockback, the kill's
// experience), the windows it crosses, and the tracer it leaves for a few frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tests/game/effects_test_support.h"
#include "tests/game/survivor_test_support.h"

namespace bullet_test {

namespace {

using namespace survivor_test;

// The objects made through instance_create while it lives, in order: what a step made, even when
// it has gone again by the step's end (a blood drop that comes to rest at once is stamped away).
class MadeLog {
 public:
  MadeLog() { Made().clear(); }
  MadeLog(const MadeLog&) = delete;
  MadeLog& operator=(const MadeLog&) = delete;
  size_t Count(int object) const { return size_t(std::count(Made().begin(), Made().end(), object)); }

 private:
  static std::vector<int>& Made() {
    static std::vector<int> made;
    return made;
  }
  static std::vector<game_test::BuiltinHook>& Hooks() {
    static std::vector<game_test::BuiltinHook> hooks = {{"instance_create", &Create}};
    return hooks;
  }
  static void Create(Value& result, CInstance* self, CInstance* other, int argc, Value* args) {
    if (argc >= 3) Made().push_back(int(Value_ToReal(&args[2])));
    Hooks()[0].original(result, self, other, argc, args);
  }
  game_test::BuiltinHooks hooks_{Hooks()};
};

constexpr double kX = 858, kY = 154;  // open ground east of the squad's room
constexpr double kNoone = -4;

struct Field {
  int slot;
  double value;
};

// A bullet at (x, y) flying along angle: 300 pixels of range, 10 damage, a tracer of 4 frames, then
// the fields given.
CInstance* Shot(GameHarness& h, double x, double y, double angle, const std::vector<Field>& fields = {}) {
  CInstance* b = h.Create(res::obj_bullet, x, y);
  h.SetVar(b, var::range, 300);
  h.SetVar(b, var::damage, 10);
  h.SetVar(b, var::life, 4);
  for (const Field& f : fields) h.SetVar(b, f.slot, f.value);
  h.OnGameThread([&] { b->SetImageAngle(float(angle)); });
  return b;
}

// A character of an object at (x, y) with hp hit points, standing still.
CInstance* Target(GameHarness& h, int object, double x, double y, double hp = 100) {
  CInstance* t = h.Create(object, x, y);
  h.SetVar(t, var::hp, hp);
  if (object == res::obj_soldier || object == res::obj_medic) {
    h.SetVar(t, var::equip_current, 0);  // no weapon in hand: it does not fight
    h.SetVar(t, var::equip_armor_type, -1);
  }
  if (object == res::obj_zombie) HoldStill(h, t);
  // A stranger snaps to its cell's centre when made: the ray's cases place it exactly.
  if (object == res::obj_soldier_encounter)
    h.OnGameThread([&] {
      t->SetPosition(float(x), float(y));
      t->ComputeBoundingBox();
    });
  return t;
}

// A zombie a quarter of the size, so that the ray's ten entries reach past it.
CInstance* SmallZombie(GameHarness& h, double x, double y, double hp = 100) {
  CInstance* z = Target(h, res::obj_zombie, x, y, hp);
  Scale(h, z, 0.25, 0.25);
  return z;
}

double Hp(GameHarness& h, CInstance* i) { return Real(h.Var(i, var::hp)); }

// What each zombie held as it died (its own step destroys it once its health is gone, within the
// step its killing shot was fired), by id: read as its death grants the kill achievements, which
// this stand-in takes.
class DeathLog {
 public:
  struct Death {
    double hp;
    bool paid;
  };
  // A stranger's death is read as its Destroy runs, before the stranger's own.
  DeathLog() : standIn_("rwl_Script_ach_get", &Record), stranger_("rwl_Object_obj_soldier_encounter_Destroy_0", &Stranger) {
    deaths().clear();
    strangerDestroy() = stranger_.OriginalCode();
  }
  static std::map<double, Death>& deaths() {
    static std::map<double, Death> log;
    return log;
  }

 private:
  static Value& Record(CInstance* self, CInstance*, Value& result, int, Value**) {
    if (self) {
      const Value& paid = *Slot(self, var::experience_awareded);
      const Value& hp = *Slot(self, var::hp);  // none at all for a character without hit points
      deaths()[self->id] = {hp.Is(ValueKind::Real) ? hp.real : std::nan(""), paid.Is(ValueKind::Real) && paid.real > 0.5};
    }
    return result;
  }
  static CompiledCodeFunction& strangerDestroy() {
    static CompiledCodeFunction original = nullptr;
    return original;
  }
  static void Stranger(CInstance* self, CInstance* other) {
    Value result = Value::MakeUndefined();
    Record(self, other, result, 0, nullptr);
    if (strangerDestroy()) strangerDestroy()(self, other);
  }
  HandlerStandIn standIn_;
  HandlerStandIn stranger_;
};

// An instance's hit points, or what a zombie (or stranger) had when it died.
double HpOrLast(GameHarness& h, CInstance* i, double id) {
  const auto dead = DeathLog::deaths().find(id);
  return dead != DeathLog::deaths().end() ? dead->second.hp : Hp(h, i);
}

// A flag of an instance: set above 0.5; never set reads as not set.
bool Flag(GameHarness& h, CInstance* i, int slot) {
  const GameValue v = h.Var(i, slot);
  return v->Is(ValueKind::Real) && Real(v) > 0.5;
}

void ClearAll(GameHarness& h) {
  for (int object : {res::obj_bullet, res::abs_zombie, res::abs_survivor, res::obj_soldier_encounter, res::abs_explodable,
                     res::obj_wall, res::obj_window, res::obj_fly, res::obj_blood_effect, res::obj_blood_spray,
                     res::obj_glass_shard_effect, res::obj_pt_explosion})
    Clear(h, object);
  // The cleared survivors' loss would make the mission controller draw a speaker at random, shifting
  // the random numbers that the next case's effects take.
  for (CInstance* session : h.Instances(res::obj_session_survival)) h.OnGameThread([&] { session->SetAlarm(1, -1); });
  h.Step();
}

// What the bullet wrote on the console: its own lines, in order.
std::string BulletLines(const std::string& console) {
  static const char* const kPrefixes[] = {"HIT LIST: ", "[bullet] soldier", "    name: ", "sold", "bullet has effect"};
  std::string out;
  size_t at = 0;
  while (at < console.size()) {
    size_t end = console.find('\n', at);
    if (end == std::string::npos) end = console.size();
    const std::string line = console.substr(at, end - at);
    for (const char* p : kPrefixes)
      if (line.rfind(p, 0) == 0) {
        out += line + "\n";
        break;
      }
    at = end + 1;
  }
  return out;
}

// The side that fired decides what a hit does; what stops the ray decides where the tracer ends.
TEST(BulletTest, WhatAShotHitsByTheSideThatFiredIt) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    enum Who { kZombie, kHostile, kFriendly, kSoldier, kWall };
    const struct Case {
      const char* what;
      std::vector<Who> placed;  // along the ray, 100 pixels out and every 60 pixels further
      double parent, friendly;
      std::vector<double> hurt;  // hit points lost, by placed instance
      int tracerEnd;             // the placed instance the tracer ends at; -1 the end of the range
      std::string lines;
    } cases[] = {
        {"the squad's shot at a zombie", {kZombie}, 0, 1, {10}, 0,
         "HIT LIST: 8\n[bullet] soldier\n    name: obj_zombie\nsold\nbullet has effect\n"},
        {"... at a hostile stranger", {kHostile}, 0, 1, {10}, 0,
         "HIT LIST: 8\n[bullet] soldier\n    name: obj_soldier_encounter\nsold\nbullet has effect\n"},
        {"... stops at a friendly stranger without hurting him or the zombie behind", {kFriendly, kZombie}, 0, 1, {0, 0}, 0,
         "HIT LIST: 10\n[bullet] soldier\n    name: obj_soldier_encounter\n"},
        {"... passes a survivor without using its hit", {kSoldier, kZombie}, 0, 1, {0, 10}, 1,
         "HIT LIST: 10\n[bullet] soldier\n    name: obj_zombie\nsold\nbullet has effect\n"},
        {"a hostile stranger's shot passes the hostile strangers and hits a survivor", {kHostile, kSoldier}, 1, 0, {0, 10}, 1,
         "HIT LIST: 8\nbullet has effect\n"},
        {"... and a zombie", {kZombie}, 1, 0, {10}, 0, "HIT LIST: 8\nbullet has effect\n"},
        {"... and a friendly stranger", {kFriendly}, 1, 0, {10}, 0, "HIT LIST: 8\nbullet has effect\n"},
        {"a friendly side's shot of the other parent hurts zombies", {kZombie}, 1, 1, {10}, 0, "HIT LIST: 8\nbullet has effect\n"},
        {"... and not survivors, whom it stops at", {kSoldier, kZombie}, 1, 1, {0, 0}, 0, "HIT LIST: 10\n"},
        {"a wall before a zombie: the tracer ends at the wall", {kWall, kZombie}, 0, 1, {0, 0}, 0, "HIT LIST: 10\n[bullet] soldier\n    name: obj_hit_point\n"},
        {"nothing on the way: the end of the range", {}, 0, 1, {}, -1, "HIT LIST: 1\n"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      std::vector<CInstance*> placed;
      double x = kX + 100;
      for (Who w : c.placed) {
        static const int objects[] = {res::obj_zombie, res::obj_soldier_encounter, res::obj_soldier_encounter, res::obj_soldier,
                                      res::obj_wall};
        // A wall cell is placed by its corner, so that it stands across the ray from x - 22.
        CInstance* t = w == kWall ? h.Create(res::obj_wall, x - 22, kY - 22) : Target(h, objects[w], x, kY);
        if (w == kHostile || w == kFriendly) h.SetVar(t, var::is_friendly, w == kFriendly ? 1 : 0);
        placed.push_back(t);
        x += 60;
      }
      CInstance* b = Shot(h, kX, kY, 0, {{var::bullet_parent, c.parent}, {var::friendly, c.friendly}});
      const ConsoleMark mark(h);
      h.Step();
      EXPECT_EQ(BulletLines(mark.Since()), c.lines);
      for (size_t i = 0; i < c.hurt.size(); ++i)
        if (c.placed[i] != kWall) {
          EXPECT_EQ(Hp(h, placed[i]), 100 - c.hurt[i]) << i;
        }
      ASSERT_EQ(h.Instances(res::obj_bullet).size(), 1u) << "the tracer stays";
      EXPECT_EQ(Real(h.Var(b, var::initialized)), 1);
      EXPECT_EQ(Real(h.Var(b, var::life_remaining)), 3);
      if (c.tracerEnd < 0) {
        EXPECT_NEAR(Real(h.Var(b, var::hit_x)), kX + 300, 1e-4);
      } else if (c.placed[c.tracerEnd] == kWall) {
        // The marker stands where the first sample that meets the wall starts.
        EXPECT_GE(Real(h.Var(b, var::hit_x)), kX + 100 - 22 - 5);
        EXPECT_LT(Real(h.Var(b, var::hit_x)), kX + 100 - 22);
      } else {
        EXPECT_EQ(Real(h.Var(b, var::hit_x)), placed[c.tracerEnd]->x);
      }
      EXPECT_NEAR(Real(h.Var(b, var::hit_y)), kY, 1e-4);
      ClearAll(h);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// One or up to ten hits, each instance once; an instance gone before its turn is passed; an
// explosive ends the bullet at once.
TEST(BulletTest, HowManyEntriesAShotUses) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));

    // Piercing passes through every zombie on the way, each hit once however many samples it spans.
    {
      CInstance* near = Target(h, res::obj_zombie, kX + 100, kY);
      CInstance* far = Target(h, res::obj_zombie, kX + 140, kY);
      Shot(h, kX, kY, 0, {{var::piercing, 1}});
      h.Step();
      EXPECT_EQ(Hp(h, near), 90);
      EXPECT_EQ(Hp(h, far), 90);
      ClearAll(h);
    }
    // Without piercing only the nearest.
    {
      CInstance* near = Target(h, res::obj_zombie, kX + 100, kY);
      CInstance* far = Target(h, res::obj_zombie, kX + 140, kY);
      Shot(h, kX, kY, 0);
      h.Step();
      EXPECT_EQ(Hp(h, near), 90);
      EXPECT_EQ(Hp(h, far), 100);
      ClearAll(h);
    }
    // A wall stops a piercing shot too: the zombies behind its markers are not hurt.
    {
      CInstance* before = Target(h, res::obj_zombie, kX + 60, kY);
      h.Create(res::obj_wall, kX + 100, kY - 22);
      CInstance* behind = Target(h, res::obj_zombie, kX + 180, kY);
      CInstance* b = Shot(h, kX, kY, 0, {{var::piercing, 1}});
      h.Step();
      EXPECT_EQ(Hp(h, before), 90);
      EXPECT_EQ(Hp(h, behind), 100);
      EXPECT_LT(Real(h.Var(b, var::hit_x)), kX + 100);
      ClearAll(h);
    }
    // An instance gone before its turn is passed over without using a hit: the kill of the first
    // zombie takes the second one away (through the experience paid), and the third is still hit.
    {
      CInstance* owner = Target(h, res::obj_soldier, kX, kY + 200);
      CInstance* first = SmallZombie(h, kX + 60, kY, 5);
      CInstance* second = SmallZombie(h, kX + 100, kY);
      CInstance* third = SmallZombie(h, kX + 140, kY);
      static CInstance* taken;
      taken = second;
      HandlerStandIn takeAway("rwl_Script_survivor_gain_experience", [](CInstance*, CInstance*, Value& result, int, Value**) -> Value& {
        BuiltinHere("instance_destroy", {}, taken);
        return result;
      });
      ASSERT_TRUE(takeAway.Found());
      CInstance* b = Shot(h, kX, kY, 0, {{var::owner, double(owner->id)}, {var::piercing, 1}});
      const ConsoleMark mark(h);
      const DeathLog deaths;
      const double firstId = first->id;
      h.Step();
      EXPECT_EQ(HpOrLast(h, first, firstId), -5);
      EXPECT_EQ(Count(mark.Since(), "bullet has effect"), 2u) << mark.Since();
      EXPECT_EQ(Hp(h, third), 90);
      EXPECT_EQ(Real(h.Var(b, var::hit_x)), third->x);
      ClearAll(h);
    }
    // An explosive ends the shot: both go at once, no later entry and no tracer.
    {
      CInstance* barrel = h.Create(res::abs_explodable, kX + 100, kY);
      CInstance* zombie = Target(h, res::obj_zombie, kX + 300, kY);  // beyond the barrel's blast
      const double barrelId = barrel->id;
      Shot(h, kX, kY, 0, {{var::piercing, 1}, {var::range, 400}});
      const ConsoleMark mark(h);
      h.Step();
      EXPECT_EQ(Real(Builtin(h, "instance_exists", {barrelId})), 0);
      EXPECT_TRUE(h.Instances(res::obj_bullet).empty());
      EXPECT_EQ(Hp(h, zombie), 100);
      EXPECT_EQ(Count(mark.Since(), "[bullet] soldier"), 0u);
      ClearAll(h);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A critical hit shows its icon and multiplies that one hit by 5, at the rate its rating gives; a
// level 2 rifle of the step's fire never makes one.
TEST(BulletTest, CriticalHitsByRating) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    constexpr int kShots = 400;
    const struct Case {
      double rating, weaponType, weaponLevel, chance;
    } cases[] = {{0, -1, 0, 0}, {1, -1, 0, 1.0 / 16}, {5, -1, 0, 0.25}, {10, -1, 0, 0.4}, {10, 2, 2, 0}, {10, 2, 1, 0.4}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.rating);
      CInstance* zombie = Target(h, res::obj_zombie, kX + 100, kY, 1e9);
      for (int i = 0; i < kShots; ++i)
        Shot(h, kX, kY, 0,
             {{var::crit_chance, c.rating}, {var::parent_weapon_type, c.weaponType}, {var::parent_weapon_level, c.weaponLevel}});
      h.Step();
      // Each shot takes 10, or 50 when critical.
      const double criticals = (1e9 - Hp(h, zombie) - 10.0 * kShots) / 40;
      const std::vector<CInstance*> icons = h.Instances(res::obj_fly);
      EXPECT_EQ(double(icons.size()), criticals);
      for (CInstance* icon : icons) {
        EXPECT_EQ(Real(h.Var(icon, var::type)), 14);
        EXPECT_EQ(Real(h.Var(icon, var::points)), 0);
        EXPECT_GE(icon->y, kY - 25 - 1) << "25 above the hit, risen a step at most";
        EXPECT_LE(icon->y, kY - 25);
      }
      const double sigma = std::sqrt(kShots * c.chance * (1 - c.chance));
      EXPECT_NEAR(criticals, kShots * c.chance, 4 * sigma + 1e-9);
      ClearAll(h);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// What a hit does besides the damage: a soldier's armor, poison, slowing, knockback, experience for
// the kill (once, to a living shooter) and blood.
TEST(BulletTest, WhatAHitDoes) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    effects_test::WithoutDarkness(h);

    // Armor takes what it can hold; what it took is gone from the bullet. Only a soldier's counts.
    const struct Armor {
      int object;
      double damage, durability;
      double hp, durabilityAfter, typeAfter, bulletAfter;
    } armors[] = {
        {res::obj_soldier, 50, 30, 80, 0, -1, 20},
        {res::obj_soldier, 20, 30, 100, 10, 0, 0},
        {res::obj_soldier, 30, 30, 100, 0, -1, 0},
        {res::obj_medic, 20, 30, 80, 30, 0, 20},
    };
    for (const Armor& a : armors) {
      SCOPED_TRACE(a.damage);
      CInstance* s = Target(h, a.object, kX + 100, kY);
      h.SetVar(s, var::equip_current, 0);
      h.SetVar(s, var::equip_armor_type, 0);
      h.SetVar(s, var::equip_armor_durability, a.durability);
      CInstance* b = Shot(h, kX, kY, 0, {{var::bullet_parent, 1}, {var::friendly, 0}, {var::damage, a.damage}});
      h.Step();
      EXPECT_EQ(Hp(h, s), a.hp);
      EXPECT_EQ(Real(h.Var(s, var::equip_armor_durability)), a.durabilityAfter);
      EXPECT_EQ(Real(h.Var(s, var::equip_armor_type)), a.typeAfter);
      EXPECT_EQ(Real(h.Var(b, var::damage)), a.bulletAfter);
      EXPECT_EQ(h.Instances(res::obj_blood_effect).size(), 1u) << "blood even when the armor took it all";
      EXPECT_EQ(h.Instances(res::obj_blood_spray).size(), 1u);
      ClearAll(h);
    }

    // Poison by chance, slowing copied, the blood's directions.
    for (const double chance : {0.0, 1.0}) {
      CInstance* z = Target(h, res::obj_zombie, kX + 100, kY);
      h.SetVar(z, var::is_poisoned, 0);
      Shot(h, kX, kY, 0, {{var::poison_chance, chance}, {var::buff_slowdown, 0.8}});
      h.Step();
      EXPECT_EQ(Real(h.Var(z, var::is_poisoned)), chance) << chance;
      EXPECT_DOUBLE_EQ(Real(h.Var(z, var::is_slowdown)), 0.8 - 0.01) << "copied; the zombie's step then takes its 0.01";
      const std::vector<CInstance*> blood = h.Instances(res::obj_blood_effect), spray = h.Instances(res::obj_blood_spray);
      ASSERT_EQ(blood.size(), 1u);
      ASSERT_EQ(spray.size(), 1u);
      EXPECT_GE(blood[0]->direction, 165) << "back toward the shooter";
      EXPECT_LE(blood[0]->direction, 195);
      EXPECT_EQ(spray[0]->direction, 180);
      EXPECT_EQ(std::fmod(spray[0]->image_angle + 360, 360), 180) << "the shot's way turned back";
      ClearAll(h);
    }

    // Knockback: 4 pixels along the shot whatever way the target faces; never into a wall; a zombie
    // in its attack stands firm.
    const struct Push {
      const char* what;
      double facing;
      bool wall, attacking;
      double moved;
    } pushes[] = {{"facing up", 90, false, false, 4}, {"facing the shooter", 180, false, false, 4},
                  {"against a wall", 0, true, false, 0}, {"attacking", 0, false, true, 0}};
    for (const Push& p : pushes) {
      SCOPED_TRACE(p.what);
      CInstance* z = Target(h, res::obj_zombie, kX + 100, kY);
      h.OnGameThread([&] { z->SetImageAngle(float(p.facing)); });
      if (p.wall) h.Create(res::obj_wall, kX + 100 + 17, kY - 22);
      if (p.attacking) h.SetVar(z, var::spr_att, z->sprite_index);
      Shot(h, kX, kY, 0, {{var::buff_knockback, 1}});
      h.Step();
      EXPECT_NEAR(z->x, kX + 100 + p.moved, 1e-4);
      EXPECT_NEAR(z->y, kY, 1e-4);
      ClearAll(h);
    }

    // The kill pays its shooter 12.5 experience, once however many bullets hit it, and only to a
    // shooter still there; a stranger's kill pays nothing; the other side's shot pays nothing.
    const struct Kill {
      const char* what;
      int object;
      bool ownerGone;
      double friendly;
      double paid;
    } kills[] = {
        {"a zombie", res::obj_zombie, false, 1, 12.5},
        {"a zombie, the shooter gone", res::obj_zombie, true, 1, 0},
        {"a hostile stranger", res::obj_soldier_encounter, false, 1, 0},
        {"a zombie by the other side", res::obj_zombie, false, 0, 0},
    };
    for (const Kill& k : kills) {
      SCOPED_TRACE(k.what);
      CInstance* owner = Target(h, res::obj_soldier, kX, kY + 200);
      const double start = Real(h.Var(owner, var::experience));
      CInstance* victim = Target(h, k.object, kX + 100, kY, 5);
      h.SetVar(victim, var::is_friendly, 0);
      const double ownerId = owner->id;
      if (k.ownerGone) {
        Builtin(h, "instance_destroy", {}, owner);
        h.Step();
      }
      // Three bullets at once: the first kills, the others hit the dead.
      for (int i = 0; i < 3; ++i)
        Shot(h, kX, kY, 0, {{var::owner, ownerId}, {var::friendly, k.friendly}, {var::bullet_parent, k.friendly > 0 ? 0.0 : 1.0}});
      const DeathLog deaths;
      const double victimId = victim->id;
      h.Step();
      EXPECT_EQ(HpOrLast(h, victim, victimId), -25);
      if (!k.ownerGone) {
        EXPECT_EQ(Real(h.Var(owner, var::experience)) - start, k.paid);
      }
      const auto dead = DeathLog::deaths().find(victimId);
      const bool paid = dead != DeathLog::deaths().end() ? dead->second.paid : Flag(h, victim, var::experience_awareded);
      EXPECT_EQ(paid, k.paid > 0) << "marked paid only when paid";
      ClearAll(h);
    }

    // A character without hit points has none to lose and is no kill to pay for.
    {
      CInstance* owner = Target(h, res::obj_soldier, kX, kY + 200);
      const double start = Real(h.Var(owner, var::experience));
      // (A zombie has its kind's from its Create on: a hostile stranger held still, its hit points
      // taken away, stands for one.)
      HandlerStandIn still("rwl_Object_obj_soldier_encounter_Step_0", [](CInstance*, CInstance*) {});
      ASSERT_TRUE(still.Found());
      CInstance* victim = h.Create(res::obj_soldier_encounter, kX + 100, kY);
      h.SetVar(victim, var::is_friendly, 0);
      h.SetVar(victim, var::hp, GameValue());
      Shot(h, kX, kY, 0, {{var::owner, double(owner->id)}});
      {
        const MadeLog made;
        h.Step();
        EXPECT_EQ(made.Count(res::obj_blood_effect), 1u) << "hit all the same";
      }
      EXPECT_FALSE(HoldsNumber(h.Var(victim, var::hp)));
      EXPECT_EQ(Real(h.Var(owner, var::experience)), start);
      ClearAll(h);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A critical multiplies its own hit: a piercing bullet goes on with its plain damage, less what a
// soldier's armor took.
TEST(BulletTest, ACriticalMultipliesItsOwnHitOnly) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    CInstance* first = SmallZombie(h, kX + 60, kY);
    CInstance* second = SmallZombie(h, kX + 100, kY);
    CInstance* third = SmallZombie(h, kX + 140, kY);
    // A rating this high makes every hit critical.
    CInstance* b = Shot(h, kX, kY, 0, {{var::piercing, 1}, {var::crit_chance, 1e9}, {var::damage, 2}});
    h.Step();
    for (CInstance* z : {first, second, third}) EXPECT_EQ(Hp(h, z), 90);
    EXPECT_EQ(Real(h.Var(b, var::damage)), 2);
    EXPECT_EQ(h.Instances(res::obj_fly).size(), 3u);
    ClearAll(h);

    CInstance* soldier = Target(h, res::obj_soldier, kX + 60, kY);
    h.SetVar(soldier, var::equip_armor_type, 0);
    h.SetVar(soldier, var::equip_armor_durability, 4);
    CInstance* zombie = Target(h, res::obj_zombie, kX + 120, kY);
    b = Shot(h, kX, kY, 0, {{var::piercing, 1}, {var::crit_chance, 1e9}, {var::damage, 10}, {var::bullet_parent, 1}, {var::friendly, 0}});
    h.Step();
    EXPECT_EQ(Hp(h, soldier), 54) << "50 less the armor's 4";
    EXPECT_EQ(Real(h.Var(b, var::damage)), 6);
    EXPECT_EQ(Hp(h, zombie), 70) << "6, made critical";
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A window on the path: its glass breaks once, in shards along it and through it; a barricaded
// one is left alone, an ignored one only counts as hit.
TEST(BulletTest, WindowsOnThePath) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    const struct Case {
      const char* what;
      double barricaded, ignore;
      bool breaks;
      double hitPoints;
    } cases[] = {{"glass", 0, 0, true, 0}, {"barricaded", 1, 0, false, 40}, {"ignored", 0, 1, false, 0}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      CInstance* w = h.Create(res::obj_window, kX + 100, kY);
      h.SetVar(w, var::is_barricaded, c.barricaded);
      h.SetVar(w, var::ignore, c.ignore);
      h.SetVar(w, var::not_breaked, 1);
      h.SetVar(w, var::hit_points, 40);
      Shot(h, kX, kY, 0);
      h.Step();
      EXPECT_EQ(Real(h.Var(w, var::not_breaked)), c.breaks ? 0 : 1);
      EXPECT_EQ(Real(h.Var(w, var::hit_points)), c.hitPoints);
      const std::vector<CInstance*> shards = h.Instances(res::obj_glass_shard_effect);
      if (c.breaks) {
        EXPECT_GE(shards.size(), 11u);
        EXPECT_LE(shards.size(), 18u);
      } else {
        EXPECT_TRUE(shards.empty());
      }
      // Broken once: a second shot makes no shards.
      ClearAll(h);
      if (!c.breaks) continue;
      CInstance* again = h.Create(res::obj_window, kX + 100, kY);
      h.SetVar(again, var::not_breaked, 0);
      h.SetVar(again, var::is_barricaded, 0);
      h.SetVar(again, var::ignore, 0);
      Shot(h, kX, kY, 0);
      h.Step();
      EXPECT_TRUE(h.Instances(res::obj_glass_shard_effect).empty());
      ClearAll(h);
    }
    // A window behind the end of the shot is not on its path.
    CInstance* w = h.Create(res::obj_window, kX + 100, kY);
    h.SetVar(w, var::not_breaked, 1);
    h.SetVar(w, var::is_barricaded, 0);
    h.SetVar(w, var::ignore, 0);
    Shot(h, kX, kY, 0, {{var::range, 50}});
    h.Step();
    EXPECT_EQ(Real(h.Var(w, var::not_breaked)), 1);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The tracer: added to the floor, brightest halfway, dimmer each frame (k = 37, 25, 12, 0 of 50
// at half alpha), and the bullet is gone after its fifth step.
TEST(BulletTest, TheTracerFadesOverItsLife) {
  GameHarness game(GameHarness::Frames::kDrawn);
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    effects_test::WithoutDarkness(h);
    const int mx = int(kX + 100), y = int(kY + 300);
    h.Step();
    auto brightest = [&] {
      int most = 0;
      for (int dy = -1; dy <= 1; ++dy) most = std::max(most, int(h.Pixel(mx, y + dy) & 0xFF));
      return most;
    };
    const int floor = brightest();
    Shot(h, kX, y, 0, {{var::range, 200}});
    for (int k : {37, 25, 12, 0}) {
      ASSERT_EQ(h.Instances(res::obj_bullet).size(), 1u);
      h.Step();
      EXPECT_NEAR(brightest() - floor, k / 2.0, 1.5) << k;
    }
    h.Step();
    EXPECT_TRUE(h.Instances(res::obj_bullet).empty());
    EXPECT_EQ(brightest(), floor);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A soldier's ordered shot on the test map: the bullet lists what its ray met and the zombie loses
// the weapon's damage.
TEST(BulletTest, ASoldiersShotHurtsTheZombie) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    Modifiers mods(kBaseModifiers);
    Interface(h);
    CInstance* s = h.Create(res::obj_soldier, kX, kY);
    h.SetVar(s, var::equip_current, 2);
    h.SetVar(s, var::equip_secondary_type, 1);
    h.SetVar(s, var::equip_secondary, 0);
    h.SetVar(s, var::equip_secondary_ammo, 5);
    const std::pair<const char*, double> stats[] = {{"muzzlex", 20}, {"muzzley", 90}, {"damage", 15}, {"range", 300},
                                                    {"attack", 10},  {"accuracy", 0}};
    for (const auto& [key, value] : stats) SetWeaponStat(h, s, key, value);
    h.OnGameThread([&] {
      s->SetImageAngle(90);
      Slot(s, var::attribute_bonus).SetElement(7, 0);  // no critical chance
    });
    CInstance* zombie = Target(h, res::obj_zombie, kX + 150, kY);
    const ConsoleMark mark(h);
    h.Call(res::survivor_action_shoot, {double(s->id), double(zombie->id)}, s);
    h.Step();
    EXPECT_NE(mark.Since().find("HIT LIST: "), std::string::npos);
    EXPECT_EQ(Hp(h, zombie), 85);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace bullet_test
