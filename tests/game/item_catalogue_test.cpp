// The armor, antidote and kit catalogue (names, durabilities, icons, slots and prices), a
// survivor's lock tables with their get-or-set accessors, and what a weapon costs to craft.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/game/survivor_test_support.h"

namespace item_catalogue_test {

namespace {

using namespace survivor_test;

// A price or icon answer: both entries of a two-entry array.
std::vector<double> Pair(const GameValue& v) { return {Real(Element(v, 0)), Real(Element(v, 1))}; }

// Two calls answer two arrays of their own: changing one leaves the other as it was.
void ExpectNewArrayEachCall(GameHarness& h, int script, double number) {
  SCOPED_TRACE(testing::Message() << "script " << script << " (" << number << ")");
  GameValue first = h.Call(script, {number});
  const GameValue second = h.Call(script, {number});
  // A failed assertion here leaves only this helper, so the calling test carries on with its next
  // line. The kind is checked first because the lines below read arr, which is meaningful only in
  // an array value.
  ASSERT_TRUE(first->Is(ValueKind::Array));
  ASSERT_TRUE(second->Is(ValueKind::Array));
  EXPECT_NE(first->arr, second->arr);
  // The second array is copied out before the first is written to, so the later comparisons have
  // values that no shared storage could have changed.
  const std::vector<double> before = Pair(second);
  Value changed = Value::MakeReal(-99);
  // Writes -99 over entry 1 of the first array, a number no catalogue row uses in that place, so a
  // leak into another array would show.
  Value_SetArrayElement(&*first, &changed, 1);
  EXPECT_EQ(Pair(second), before);
  // A third call must still give the old numbers. This catches a script that hands out its own
  // stored table, where the write would spoil later answers.
  EXPECT_EQ(Pair(h.Call(script, {number})), before);
}

TEST(ItemCatalogueTest, ArmorsHaveTheirNamesDurabilitiesAndPrices) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    const struct {
      // The type is a double because fractions are dropped towards zero: 1.9 must answer as armor
      // 1, not 2, and -0.5 as armor 0, not -1. The numbers -1, 5 and 1e300 fall outside the table
      // and give an empty name and zeros. Types 3 and 4 also have zero durability and price, so
      // only the name tells them from an unknown type.
      double type;
      std::string name;
      double durability;
      std::vector<double> price;
    } armors[] = {
        {0, "LIGHT", 50, {0, 25}},        {1, "MEDIUM", 100, {0, 50}}, {2, "HEAVY", 200, {0, 75}},
        {3, "HAZARD SUIT", 0, {0, 0}},    {4, "RADAR", 0, {0, 0}},     {-1, "", 0, {0, 0}},
        {5, "", 0, {0, 0}},               {1.9, "MEDIUM", 100, {0, 50}}, {-0.5, "LIGHT", 50, {0, 25}},
        {1e300, "", 0, {0, 0}},
    };
    for (const auto& a : armors) {
      SCOPED_TRACE(testing::Message() << "armor " << a.type);
      EXPECT_EQ(Text(h.Call(res::armor_get_name, {a.type})), a.name);
      EXPECT_EQ(Real(h.Call(res::armor_get_durability, {a.type})), a.durability);
      EXPECT_EQ(Pair(h.Call(res::armor_get_price, {a.type})), a.price);
    }
    ExpectNewArrayEachCall(h, res::armor_get_price, 1);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(ItemCatalogueTest, AntidotesAndMedkitsHaveTheirNamesIconsSlotsAndPrices) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    // Numbers 0 to 5 go in the primary slot and share small icon 5; 6 to 8 do not and share small
    // icon 6. A combination's price is not the sum of the rounded single prices: 25 and 12 make 37
    // where row 3 expects 38, and 25 and 38 make 63 where row 4 expects 62. Outside the table both
    // icon answers are -1 and the slot answer is 0.
    const struct {
      double number;
      std::string name;
      std::vector<double> icon;
      double smallIcon, primary;
      std::vector<double> price;
    } antidotes[] = {
        {0, "Poison", {res::spr_medic_icons_antidot, 1}, 5, 1, {0, 25}},
        {1, "Bleed", {res::spr_medic_icons_antidot, 3}, 5, 1, {0, 12}},  // 12.5 to the even 12
        {2, "Infection", {res::spr_medic_icons_antidot, 5}, 5, 1, {0, 38}},
        {3, "Poison & Bleed", {res::spr_medic_icons_antidot_combinations, 1}, 5, 1, {0, 38}},
        {4, "Infection & Poison", {res::spr_medic_icons_antidot_combinations, 3}, 5, 1, {0, 62}},
        {5, "Infection & Bleed", {res::spr_medic_icons_antidot_combinations, 5}, 5, 1, {0, 50}},
        {6, "MK I", {res::spr_medic_icons_medkit, 1}, 6, 0, {0, 20}},
        {7, "MK II", {res::spr_medic_icons_medkit, 3}, 6, 0, {0, 40}},
        {8, "MK III", {res::spr_medic_icons_medkit, 5}, 6, 0, {0, 60}},
        {9, "", {-1, 0}, -1, 0, {0, 0}},
        {-1, "", {-1, 0}, -1, 0, {0, 0}},
        {6.99, "MK I", {res::spr_medic_icons_medkit, 1}, 6, 0, {0, 20}},
    };
    for (const auto& a : antidotes) {
      SCOPED_TRACE(testing::Message() << "antidote " << a.number);
      EXPECT_EQ(Text(h.Call(res::antidot_get_name, {a.number})), a.name);
      EXPECT_EQ(Pair(h.Call(res::antidot_get_icon, {a.number})), a.icon);
      EXPECT_EQ(Real(h.Call(res::antidot_get_small_icon, {a.number})), a.smallIcon);
      EXPECT_EQ(Real(h.Call(res::antidot_is_slot_primary, {a.number})), a.primary);
      EXPECT_EQ(Pair(h.Call(res::antidot_get_price, {a.number})), a.price);
    }
    // Number 4 has a price and an icon frame other than -99, so the helper's write is a real
    // change in both arrays.
    ExpectNewArrayEachCall(h, res::antidot_get_price, 4);
    ExpectNewArrayEachCall(h, res::antidot_get_icon, 4);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(ItemCatalogueTest, KitsHaveTheirNamesIconsSlotsAndPrices) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    // The price here is a single number, since it is compared with entry 1 of the answer alone.
    // Numbers 0 to 2 are not primary-slot items, while 3 and up are, and so are numbers outside
    // the table, the reverse of the antidotes' answer for an unknown number.
    const struct {
      double number;
      std::string name;
      std::vector<double> icon;
      double smallIcon, primary, price;
    } kits[] = {
        {0, "CK I", {res::spr_engineer_icons_ckit, 1}, 7, 0, 25},
        {1, "CK II", {res::spr_engineer_icons_ckit, 3}, 7, 0, 50},
        {2, "CK III", {res::spr_engineer_icons_ckit, 5}, 7, 0, 75},
        {3, "Radar", {res::spr_engineer_icons_buffs, 1}, 7, 1, 30},
        {4, "Damage buffer", {res::spr_engineer_icons_buffs, 3}, 7, 1, 30},
        // The targeting system shows the damage buffer's frame.
        {5, "Targeting system", {res::spr_engineer_icons_buffs, 3}, 7, 1, 30},
        {6, "Environmental protection", {res::spr_engineer_icons_armor, 1}, 8, 1, 12},  // 12.5 to 12
        {7, "Environment scaner and GPS", {res::spr_engineer_icons_armor, 3}, 8, 1, 25},
        // Outside the table: no name or icon, yet a primary-slot item.
        {8, "", {-1, 0}, -1, 1, 0},
        {-1, "", {-1, 0}, -1, 1, 0},
    };
    for (const auto& k : kits) {
      SCOPED_TRACE(testing::Message() << "kit " << k.number);
      EXPECT_EQ(Text(h.Call(res::kit_get_name, {k.number})), k.name);
      EXPECT_EQ(Pair(h.Call(res::kit_get_icon, {k.number})), k.icon);
      EXPECT_EQ(Real(h.Call(res::kit_get_small_icon, {k.number})), k.smallIcon);
      EXPECT_EQ(Real(h.Call(res::kit_is_slot_primary, {k.number})), k.primary);
      const GameValue price = h.Call(res::kit_get_price, {k.number});
      EXPECT_EQ(Real(Element(price, 1)), k.price);
      // The array must keep two entries even for an unknown kit, the same shape that Pair reads
      // from the other price scripts.
      EXPECT_EQ(Real(Builtin(h, "array_length_1d", {price})), 2);
    }
    ExpectNewArrayEachCall(h, res::kit_get_price, 2);
    ExpectNewArrayEachCall(h, res::kit_get_icon, 2);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(ItemCatalogueTest, AWeaponCostsComponentsAndNoWood) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    // Base x 0.75, halves to the even neighbour: 22.5 is 22, 67.5 is 68, 37.5 is 38, 112.5 is 112.
    const double metal[5][3] = {{15, 30, 45}, {22, 45, 68}, {38, 75, 112}, {45, 90, 135}, {75, 150, 225}};
    // Rows are the weapon class and columns the level, in the order the scripts take their
    // arguments: class 2 at level 1 costs 75.
    for (int c = 0; c < 5; ++c)
      for (int l = 0; l < 3; ++l) {
        EXPECT_EQ(Real(h.Call(res::weapon_get_metal, {c, l})), metal[c][l]) << c << " " << l;
        EXPECT_EQ(Real(h.Call(res::weapon_get_wood, {c, l})), 0) << c << " " << l;
      }
    // Each pair has just one index out of range, so both must be checked separately. In a flat
    // table of three levels a class, 0 and 3 would land on entry 3, the 22 of class 1 at level 0,
    // and 1 and -1 on entry 2, the 45 of class 0.
    for (const auto& [c, l] : std::vector<std::pair<double, double>>{{-1, 0}, {5, 0}, {0, 3}, {1, -1}})
      EXPECT_EQ(Real(h.Call(res::weapon_get_metal, {c, l})), 0) << c << " " << l;
    // The wood script answers 0 even when it is called with no arguments.
    EXPECT_EQ(Real(h.Call(res::weapon_get_wood)), 0);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The four lock tables of a survivor, as the accessors read them.
std::vector<double> AllLocks(GameHarness& h, CInstance* s) {
  // The order of the pushes fixes the entry numbers used by the test below: weapons at 0 to 14 as
  // class x 3 + level, armors at 15 to 17, antidotes at 18 to 26 and kits at 27 to 34, 35 in all.
  // A table that grows or moves shifts every number after it.
  std::vector<double> locks;
  const double id = s->id;
  for (int c = 0; c < 5; ++c)
    for (int l = 0; l < 3; ++l) locks.push_back(Real(h.Call(res::weapon_is_locked, {id, c, l})));
  for (int t = 0; t < 3; ++t) locks.push_back(Real(h.Call(res::armor_is_locked, {id, t})));
  for (int n = 0; n < 9; ++n) locks.push_back(Real(h.Call(res::antidot_is_locked, {id, n})));
  for (int n = 0; n < 8; ++n) locks.push_back(Real(h.Call(res::kit_is_locked, {id, n})));
  return locks;
}

TEST(ItemCatalogueTest, TheLockAccessorsReadOrSetOneEntryByTheirArgumentCount) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    CInstance* medic = h.Create(res::obj_medic, 374, 374);
    CInstance* caller = h.Create(res::obj_soldier, 462, 374);
    // A failure here leaves only the lambda, so the check of the exit code at the end of the test
    // still runs.
    ASSERT_NE(medic, nullptr);
    ASSERT_NE(caller, nullptr);
    // The soldier's own locks are kept for comparison, because an accessor that wrote to the
    // calling instance instead of the survivor named by the id would change them.
    const std::vector<double> callersLocks = AllLocks(h, caller);
    // Fresh: everything locked.
    std::vector<double> want(35, 1);
    EXPECT_EQ(AllLocks(h, medic), want);
    // The id is copied while the medic exists, since the last part of the test needs it after the
    // instance is destroyed.
    const double id = medic->id;
    const struct {
      int script;
      std::vector<GameValue> place;
      // Worked from the layout of AllLocks: class 3 at level 2 is 3 x 3 + 2 = 11, armor 1 is 15 +
      // 1 = 16, antidote 8 is 18 + 8 = 26 and kit 7 is 27 + 7 = 34.
      size_t entry;  // its place in AllLocks
    } sets[] = {
        {res::weapon_is_locked, {3, 2}, 11},
        {res::weapon_is_locked, {4.7, 0.2}, 12},  // fractions dropped
        {res::armor_is_locked, {1}, 16},
        {res::antidot_is_locked, {8}, 26},
        {res::kit_is_locked, {0}, 27},
        {res::kit_is_locked, {7}, 34},
    };
    for (const auto& s : sets) {
      SCOPED_TRACE(testing::Message() << "entry " << s.entry);
      // The survivor's id comes first, then the place, then the new value. A weapon lock is thus
      // read with three arguments and set with four, the other locks with two and three.
      std::vector<GameValue> args{id};
      args.insert(args.end(), s.place.begin(), s.place.end());
      // One argument more sets.
      args.push_back(0);
      h.Call(s.script, args, caller);
      // The expected list is carried from row to row, so each comparison also shows that the
      // entries unlocked earlier stay unlocked and that no neighbour changed.
      want[s.entry] = 0;
      EXPECT_EQ(AllLocks(h, medic), want);
      // The count decides, not the value: setting the stored value again is still a set.
      args.back() = 0;
      h.Call(s.script, args, caller);
      EXPECT_EQ(AllLocks(h, medic), want);
    }
    EXPECT_EQ(AllLocks(h, caller), callersLocks);

    // An entry outside a table reads as locked and takes nothing, with a line on the console.
    const struct {
      // The rows mix both forms: a weapon read with three arguments and a set with four, for
      // instance. The text for 1e300 stops before the number, so how that number is printed is not
      // tested.
      int script;
      std::vector<GameValue> args;
      std::string line;
    } outside[] = {
        {res::weapon_is_locked, {id, 5, 0}, "[weapon_is_locked] no lock at 5 0\n"},
        {res::weapon_is_locked, {id, 0, 3, 0}, "[weapon_is_locked] no lock at 0 3\n"},
        {res::armor_is_locked, {id, 3, 0}, "[armor_is_locked] no lock at 3\n"},
        {res::antidot_is_locked, {id, 9}, "[antidot_is_locked] no lock at 9\n"},
        {res::kit_is_locked, {id, -1, 0}, "[kit_is_locked] no lock at -1\n"},
        {res::kit_is_locked, {id, 1e300, 0}, "[kit_is_locked] no lock at "},
    };
    for (const auto& o : outside) {
      SCOPED_TRACE(o.line);
      // The mark must be set before the call, so that the count below covers only what this one
      // call printed.
      ConsoleMark mark(h);
      EXPECT_EQ(Real(h.Call(o.script, o.args)), 1);
      EXPECT_EQ(Count(mark.Since(), o.line), 1u);
      // A refused set must not spill into a neighbour: class 0 at level 3 would be entry 3 here,
      // the lock of class 1 at level 0.
      EXPECT_EQ(AllLocks(h, medic), want);
    }

    // A survivor that is gone: -1 in both forms, and nothing written anywhere.
    Builtin(h, "instance_destroy", {}, medic);
    // The step lets the destroyed medic leave the instance lists before its old id is used again.
    h.Step();
    // Each accessor is tried as a read and as a set. The answer -1 differs from both lock values,
    // 0 and 1, so a missing survivor cannot be mistaken for a locked or an open entry.
    for (const auto& [script, args] : std::vector<std::pair<int, std::vector<GameValue>>>{
             {res::weapon_is_locked, {id, 1, 1}},   {res::weapon_is_locked, {id, 1, 1, 0}},
             {res::armor_is_locked, {id, 0}},       {res::armor_is_locked, {id, 0, 0}},
             {res::antidot_is_locked, {id, 0}},     {res::antidot_is_locked, {id, 0, 0}},
             {res::kit_is_locked, {id, 0}},         {res::kit_is_locked, {id, 0, 0}}})
      EXPECT_EQ(Real(h.Call(script, args, caller)), -1) << script << " with " << args.size();
    // With its target gone, a set must not fall back on the calling soldier.
    EXPECT_EQ(AllLocks(h, caller), callersLocks);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace item_catalogue_test
