// Squad members as the test map makes them: the record each class starts with (every variable,
// the timers, the aura that follows a medic or an engineer and goes with it), the starting
// weapons by tag with the magazines they bring to the squad's stock, and the soldiers' armor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/survivor_test_support.h"

namespace squad_member_test {

namespace {

using namespace survivor_test;

// The test map's survivor spawn points.
constexpr double kSpawns[][2] = {{374, 374}, {374, 418}, {374, 506}, {462, 374}, {462, 418}, {462, 506}};

// The squad's six resources as the interface controller holds them.
std::vector<double> Resources(GameHarness& h, CInstance* controller) { return Reals(h.Var(controller, var::resource)); }

// Every lock entry of a survivor's tables: weapons by class and level, then armors, antidotes,
// kits and mods.
struct Locks {
  std::vector<std::vector<double>> weapons;
  std::vector<double> armors, antidotes, kits, mods;
};
Locks LocksOf(GameHarness& h, CInstance* s) {
  Locks l;
  const GameValue weapons = h.Var(s, var::weapon_locked);
  for (int c = 0; c < 5; ++c) {
    l.weapons.emplace_back();
    for (int k = 0; k < 3; ++k) l.weapons.back().push_back(Real(Element(weapons, c, k)));
  }
  l.armors = Reals(h.Var(s, var::armor_locked));
  l.antidotes = Reals(h.Var(s, var::antidot_locked));
  l.kits = Reals(h.Var(s, var::kits_locked));
  l.mods = Reals(h.Var(s, var::mod_locked));
  return l;
}
// Everything locked but the weapon [openClass][0] (none when below 0).
Locks AllLocked(int openClass) {
  Locks l{std::vector<std::vector<double>>(5, std::vector<double>(3, 1)), std::vector<double>(3, 1),
          std::vector<double>(9, 1), std::vector<double>(8, 1), std::vector<double>(41, 1)};
  if (openClass >= 0) l.weapons[size_t(openClass)][0] = 0;
  return l;
}
void ExpectLocks(const Locks& got, const Locks& want, const std::string& what) {
  EXPECT_EQ(got.weapons, want.weapons) << what;
  EXPECT_EQ(got.armors, want.armors) << what;
  EXPECT_EQ(got.antidotes, want.antidotes) << what;
  EXPECT_EQ(got.kits, want.kits) << what;
  EXPECT_EQ(got.mods, want.mods) << what;
}

TEST(SquadMemberTest, EachClassStartsWithItsRecordTimersAndAura) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    // Off the cell centres: each lands on the centre of the spawn point's cell.
    CInstance* soldier = h.Create(res::obj_soldier, kSpawns[0][0] + 10, kSpawns[0][1] - 9);
    CInstance* medic = h.Create(res::obj_medic, kSpawns[1][0] - 21, kSpawns[1][1] + 21);
    CInstance* engineer = h.Create(res::obj_engineer, kSpawns[2][0], kSpawns[2][1]);
    ASSERT_TRUE(soldier && medic && engineer);
    CInstance* survivors[] = {soldier, medic, engineer};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(survivors[i]->x, kSpawns[i][0]) << i;
      EXPECT_EQ(survivors[i]->y, kSpawns[i][1]) << i;
    }

    const double compiled = Real(Builtin(h, "shader_is_compiled", {res::sh_white}));
    const struct Row {
      const char* name;
      int slot;
      double soldier, medic, engineer;
    } rows[] = {
        {"my_class", var::my_class, 1, 3, 2},
        {"tag_number", var::tag_number, 0, 0, 0},
        {"icon", var::icon, 1, 1, 1},
        {"hp", var::hp, 100, 100, 100},
        {"max_hit_points", var::max_hit_points, 100, 100, 100},
        {"my_hp", var::my_hp, 100, 100, 100},
        {"has_hp_warned", var::has_hp_warned, 0, 0, 0},
        {"is_poisoned", var::is_poisoned, 0, 0, 0},
        {"is_bleeding", var::is_bleeding, 0, 0, 0},
        {"is_infection", var::is_infection, 0, 0, 0},
        {"to_zombie", var::to_zombie, 0, 0, 0},
        {"pure_destroy", var::pure_destroy, 0, 0, 0},
        {"experience", var::experience, 0, 0, 0},
        {"level", var::level, 1, 1, 1},
        {"level_up_alert", var::level_up_alert, 0, 0, 0},
        {"bonus_accuracy", var::bonus_accuracy, 0, 0, 0},
        {"bonus_looting", var::bonus_looting, 0, 0, 0},
        {"bonus_damage", var::bonus_damage, 0, 0, 0},
        {"equip_current", var::equip_current, 1, 0, 0},
        {"equip_primary", var::equip_primary, 0, -1, -1},
        {"equip_secondary", var::equip_secondary, -1, -1, -1},
        {"equip_special", var::equip_special, -1, -1, -1},
        {"equip_primary_type", var::equip_primary_type, 0, -1, -1},
        {"equip_secondary_type", var::equip_secondary_type, 2, -1, -1},
        {"equip_special_type", var::equip_special_type, -1, -1, -1},
        {"equip_primary_ammo", var::equip_primary_ammo, 0, 0, 0},
        {"equip_secondary_ammo", var::equip_secondary_ammo, 0, 0, 0},
        {"equip_special_ammo", var::equip_special_ammo, 0, 0, 0},
        {"equip_armor", var::equip_armor, 1, 0, 0},
        {"weapon_fire_timer", var::weapon_fire_timer, 0, 0, 0},
        {"start_fire", var::start_fire, 8, 8, 8},
        {"stop_fire", var::stop_fire, 16, 16, 16},
        {"ammo_alert", var::ammo_alert, 0, 0, 0},
        {"interaction_target", var::interaction_target, -4, -4, -4},
        {"interaction_progress", var::interaction_progress, 0, 0, 0},
        {"zombie_target", var::zombie_target, -4, -4, -4},
        {"explode_target_id", var::explode_target_id, -4, -4, -4},
        {"initiated_move", var::initiated_move, 0, 0, 0},
        {"move_result", var::move_result, 0, 0, 0},
        {"disabled", var::disabled, 0, 0, 0},
        {"turn_speed", var::turn_speed, 15, 15, 15},
        {"sx", var::sx, 0, 0, 0},
        {"sy", var::sy, 0, 0, 0},
        {"turret", var::turret, -4, -4, -4},
        {"mine", var::mine, -4, -4, -4},
        {"flash", var::flash, 0, 0, 0},
        {"flash_alpha", var::flash_alpha, 0, 0, 0},
        {"flash_alpha_step", var::flash_alpha_step, -10.0 / 30, -10.0 / 30, -10.0 / 30},
        {"flash_times", var::flash_times, 0, 0, 0},
        {"flash_times_max", var::flash_times_max, 10, 10, 10},
        {"shader", var::shader, compiled, compiled, compiled},
        {"shader_surface", var::shader_surface, -1, -1, -1},
        {"shader_surface_white", var::shader_surface_white, -1, -1, -1},
        {"avatar_face", var::avatar_face, res::spr_face, res::spr_face, res::spr_face},
        {"avatar_body", var::avatar_body, res::spr_body, res::spr_body, res::spr_body},
        {"avatar_stand", var::avatar_stand, res::spr_soldier_0_stand, res::spr_soldier_0_stand, res::spr_soldier_0_stand},
        {"avatar_walk", var::avatar_walk, res::spr_soldier_0_walk, res::spr_soldier_0_walk, res::spr_soldier_0_walk},
        {"avatar_work", var::avatar_work, res::spr_soldier_0_work, res::spr_soldier_0_work, res::spr_soldier_0_work},
        {"avatar_melee", var::avatar_melee, res::spr_soldier_0_punch, res::spr_soldier_0_punch, res::spr_soldier_0_punch},
        {"avatar_fire", var::avatar_fire, res::spr_soldier_0_pistol_fire, res::spr_soldier_0_pistol_fire,
         res::spr_soldier_0_pistol_fire},
        {"avatar_reload", var::avatar_reload, res::spr_soldier_0_pistol_reload, res::spr_soldier_0_pistol_reload,
         res::spr_soldier_0_pistol_reload},
    };
    for (const Row& r : rows) {
      EXPECT_DOUBLE_EQ(Real(h.Var(soldier, r.slot)), r.soldier) << "soldier " << r.name;
      EXPECT_DOUBLE_EQ(Real(h.Var(medic, r.slot)), r.medic) << "medic " << r.name;
      EXPECT_DOUBLE_EQ(Real(h.Var(engineer, r.slot)), r.engineer) << "engineer " << r.name;
    }
    EXPECT_EQ(Text(h.Var(soldier, var::name)), "The Survivor");
    EXPECT_EQ(Text(h.Var(medic, var::name)), "The Doctor");
    EXPECT_EQ(Text(h.Var(engineer, var::name)), "The Builder");
    EXPECT_EQ(Reals(h.Var(soldier, var::attribute)), std::vector<double>(6, 0));
    EXPECT_EQ(Reals(h.Var(medic, var::attribute_bonus)), std::vector<double>(12, 0));
    // The medic and the engineer carry nothing; the soldier's armor is a draw (its own test).
    EXPECT_EQ(Real(h.Var(medic, var::equip_armor_type)), -1);
    EXPECT_EQ(Real(h.Var(engineer, var::equip_armor_type)), -1);
    EXPECT_EQ(Real(h.Var(engineer, var::equip_armor_durability)), 0);
    // Class values of one class only.
    EXPECT_EQ(Real(h.Var(engineer, var::turrets_builded)), 0);
    EXPECT_EQ(Real(h.Var(engineer, var::turrets_max)), 1);
    EXPECT_EQ(Real(h.Var(engineer, var::mines_builded)), 0);
    EXPECT_EQ(Real(h.Var(engineer, var::mines_max)), 3);
    EXPECT_EQ(Real(h.Var(medic, var::pop_med_showed)), 0);
    // A first soldier's melee weapon is unlocked; nothing else of anyone.
    const double soldierArmor = Real(h.Var(soldier, var::equip_armor_type));
    Locks soldierLocks = AllLocked(0);
    if (soldierArmor == 0) soldierLocks.armors[0] = 0;
    ExpectLocks(LocksOf(h, soldier), soldierLocks, "soldier");
    ExpectLocks(LocksOf(h, medic), AllLocked(-1), "medic");
    ExpectLocks(LocksOf(h, engineer), AllLocked(-1), "engineer");
    // A fresh weapon map each.
    for (CInstance* s : survivors) EXPECT_EQ(WeaponStat(h, s, "capacity"), 0);
    EXPECT_NE(Real(h.Var(soldier, var::weapon_info)), Real(h.Var(medic, var::weapon_info)));

    // Armor regenerates every five seconds; the medic heals itself every second.
    for (CInstance* s : survivors) {
      EXPECT_EQ(s->GetAlarm(0), 150);
      EXPECT_EQ(s->GetAlarm(7), s == medic ? 30 : -1);
    }

    // The auras stand on their owners, which they name.
    const std::vector<CInstance*> heal = h.Instances(res::obj_heal_aura), build = h.Instances(res::obj_engineer_aura);
    ASSERT_EQ(heal.size(), 1u);
    ASSERT_EQ(build.size(), 1u);
    EXPECT_EQ(Real(h.Var(medic, var::effect_heal_aura)), heal[0]->id);
    EXPECT_EQ(Real(h.Var(engineer, var::aura)), build[0]->id);
    EXPECT_EQ(Real(h.Var(heal[0], var::parent)), medic->id);
    EXPECT_EQ(Real(h.Var(build[0], var::parent)), engineer->id);
    EXPECT_EQ(heal[0]->x, medic->x);
    EXPECT_EQ(heal[0]->y, medic->y);
    EXPECT_EQ(build[0]->x, engineer->x);
    EXPECT_EQ(build[0]->y, engineer->y);

    // The objects: parents, depths and the shared mask; the auras with their sprites.
    constexpr int kNoParent = -100;
    const struct Object {
      int object, parent, depth, sprite, mask;
    } objects[] = {
        {res::abs_survivor, res::abs_mover, -5, -1, res::zombie_mask},
        {res::obj_engineer, res::abs_survivor, -1, -1, res::zombie_mask},
        {res::obj_medic, res::abs_survivor, -1, -1, res::zombie_mask},
        {res::obj_soldier, res::abs_survivor, -1, -1, res::zombie_mask},
        {res::obj_engineer_aura, kNoParent, 0, res::spr_engineer_aura, -1},
        {res::obj_heal_aura, kNoParent, 2, res::spr_medic_aura, -1},
    };
    for (const Object& o : objects) {
      EXPECT_EQ(Real(Builtin(h, "object_get_parent", {o.object})), o.parent) << o.object;
      EXPECT_EQ(Real(Builtin(h, "object_get_depth", {o.object})), o.depth) << o.object;
      EXPECT_EQ(Real(Builtin(h, "object_get_sprite", {o.object})), o.sprite) << o.object;
      EXPECT_EQ(Real(Builtin(h, "object_get_mask", {o.object})), o.mask) << o.object;
    }

    // An aura goes with its owner; a soldier leaves the others' alone.
    Builtin(h, "instance_destroy", {}, soldier);
    h.Step();
    EXPECT_EQ(h.Instances(res::obj_heal_aura).size(), 1u);
    EXPECT_EQ(h.Instances(res::obj_engineer_aura).size(), 1u);
    Builtin(h, "instance_destroy", {}, medic);
    Builtin(h, "instance_destroy", {}, engineer);
    h.Step();
    EXPECT_TRUE(h.Instances(res::obj_heal_aura).empty());
    EXPECT_TRUE(h.Instances(res::obj_engineer_aura).empty());
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(SquadMemberTest, StartingWeaponsFollowTheTagAndBringOneMagazineOfTheirAmmunition) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    CInstance* controller = h.Create(res::obj_interface_controller, 0, 0);
    ASSERT_NE(controller, nullptr);
    const struct Start {
      int object;
      double tag, primary, secondary;
      int resource;     // the resource that gains, -1 for none
      double gain;      // what it gains
      double capacity;  // the weapon map's magazine afterwards
      int unlocked;     // the weapon class unlocked at level 0, -1 for none
    } starts[] = {
        // Soldiers: melee and rifle; shotgun and rifle; pistol and launcher; pistol and shotgun.
        {res::obj_soldier, 0, 0, 2, -1, 0, 0, 0},
        {res::obj_soldier, 1, 3, 2, 1, 4, 4, 3},
        {res::obj_soldier, 2, 1, 4, 0, 6, 6, 1},
        {res::obj_soldier, 3, 1, 3, 0, 6, 6, 1},
        // A fifth soldier has no weapon, and no lock is opened for it.
        {res::obj_soldier, 4, -1, -1, -1, 0, 0, -1},
        // The second engineer's melee weapon has no magazine: the bullets gain 0, yet they are
        // added (the resource lights up).
        {res::obj_engineer, 0, -1, -1, -1, 0, 0, -1},
        {res::obj_engineer, 1, 0, -1, 0, 0, 0, -1},
    };
    int made = 0;
    for (const Start& s : starts) {
      SCOPED_TRACE(testing::Message() << (s.object == res::obj_soldier ? "soldier " : "engineer ") << s.tag);
      h.SetVar(controller, var::resource_alpha, Array2D({std::vector<double>(6, 0)}));
      const std::vector<double> before = Resources(h, controller);
      ConsoleMark mark(h);
      CInstance* survivor = h.Create(s.object, kSpawns[made % 6][0], kSpawns[made % 6][1] + 44 * (made / 6));
      ++made;
      ASSERT_NE(survivor, nullptr);
      // No lock is asked for a weapon that is not there (the accessors refuse one with a line).
      EXPECT_EQ(Count(mark.Since(), "no lock at"), 0u);
      EXPECT_EQ(Real(h.Var(survivor, var::tag_number)), s.tag);
      EXPECT_EQ(Real(h.Var(survivor, var::equip_primary_type)), s.primary);
      EXPECT_EQ(Real(h.Var(survivor, var::equip_secondary_type)), s.secondary);
      std::vector<double> after = before;
      if (s.resource >= 0) after[size_t(s.resource)] += s.gain;
      EXPECT_EQ(Resources(h, controller), after);
      std::vector<double> lit(6, 0);
      if (s.resource >= 0) lit[size_t(s.resource)] = 1;
      EXPECT_EQ(Reals(h.Var(controller, var::resource_alpha)), lit);
      EXPECT_EQ(WeaponStat(h, survivor, "capacity"), s.capacity);
      Locks want = AllLocked(s.unlocked);
      want.armors = LocksOf(h, survivor).armors;  // the armor draw's own test
      ExpectLocks(LocksOf(h, survivor), want, "");
      if (s.object == res::obj_soldier && s.tag == 4) {
        ConsoleMark asked(h);
        EXPECT_EQ(Real(h.Call(res::weapon_is_locked, {double(survivor->id), -1, 0, 0})), 1);
        EXPECT_EQ(Count(asked.Since(), "[weapon_is_locked] no lock at -1 0\n"), 1u);
        ExpectLocks(LocksOf(h, survivor), want, "after the refused unlock");
      }
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(SquadMemberTest, AboutOneSoldierInThreeStartsInLightArmor) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    constexpr int kSoldiers = 90;
    int light = 0;
    for (int i = 0; i < kSoldiers; ++i) {
      CInstance* soldier = h.Create(res::obj_soldier, kSpawns[0][0], kSpawns[0][1]);
      ASSERT_NE(soldier, nullptr);
      const double type = Real(h.Var(soldier, var::equip_armor_type));
      ASSERT_TRUE(type == -1 || type == 0) << type;
      light += type == 0;
      EXPECT_EQ(Real(h.Var(soldier, var::equip_armor)), 1);
      // Light armor at its full durability, and unlocked; without armor nothing is.
      EXPECT_EQ(Real(h.Var(soldier, var::equip_armor_durability)), type == 0 ? 50 : 0);
      EXPECT_EQ(Reals(h.Var(soldier, var::armor_locked)), (std::vector<double>{type == 0 ? 0.0 : 1.0, 1, 1}));
      Builtin(h, "instance_destroy", {}, soldier);
      h.Step();
    }
    EXPECT_GE(light, 18);
    EXPECT_LE(light, 42);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace squad_member_test
