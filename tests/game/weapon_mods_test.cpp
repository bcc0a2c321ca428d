// The mods a survivor buys for its items: the trees of each weapon and the ids of the other items'
// mods, their locks, the markers of each weapon's picture, the items they belong to, whether one
// may be offered, and the modifiers the bought mods of the weapon in hand give its shots.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/dialogs.h"
#include "tests/game/survivor_test_support.h"

namespace weapon_mods_test {

namespace {

using namespace survivor_test;

// The weapon mods by id: class, level and slot in the weapon's tree.
constexpr int kWeaponMods[32][3] = {
    {1, 0, 9},  {1, 1, 12}, {1, 1, 3},  {1, 1, 6},  {1, 2, 12}, {1, 2, 9},  {3, 0, 9},  {3, 0, 3},
    {3, 1, 7},  {3, 1, 3},  {3, 1, 14}, {3, 2, 13}, {3, 2, 3},  {3, 2, 14}, {2, 0, 12}, {2, 0, 6},
    {2, 1, 12}, {2, 1, 5},  {2, 2, 7},  {2, 2, 5},  {2, 2, 9},  {4, 0, 9},  {4, 0, 10}, {4, 1, 7},
    {4, 1, 9},  {4, 2, 10}, {4, 2, 11}, {0, 0, 8},  {0, 1, 11}, {0, 1, 8},  {0, 2, 11}, {0, 2, 8}};

// Every mod locked but the ids given.
void Unlock(GameHarness& h, CInstance* s, const std::vector<int>& ids) {
  std::vector<double> locks(41, 1);
  for (int id : ids) locks[size_t(id)] = 0;
  h.SetVar(s, var::mod_locked, Array2D({locks}));
}

CInstance* Survivor(GameHarness& h, int object = res::obj_medic) {
  CInstance* s = h.Create(object, 374, 374);
  EXPECT_NE(s, nullptr);
  return s;
}

std::vector<std::string> g_messages;
DialogAnswer Record(const DialogQuery& query) {
  g_messages.push_back(query.text);
  return DialogAnswer{};
}

TEST(WeaponModsTest, ANewSurvivorHasEveryModLockedAndEachWeaponsTree) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    h.SetGlobal(var::mod_mouse_over, 7);
    CInstance* s = Survivor(h);
    EXPECT_EQ(Real(h.Global(var::mod_mouse_over)), -1);
    EXPECT_EQ(Reals(h.Var(s, var::mod_locked)), std::vector<double>(41, 1));
    // The tree: 15 rows (class x 3 + level) of 15 slots, each weapon mod in its cell, -1 elsewhere.
    std::vector<std::vector<double>> want(15, std::vector<double>(15, -1));
    for (int id = 0; id < 32; ++id) want[size_t(kWeaponMods[id][0] * 3 + kWeaponMods[id][1])][size_t(kWeaponMods[id][2])] = id;
    const GameValue types = h.Var(s, var::mod_types);
    std::vector<std::vector<double>> got(15, std::vector<double>(15));
    for (int r = 0; r < 15; ++r)
      for (int c = 0; c < 15; ++c) got[size_t(r)][size_t(c)] = Real(Element(types, r, c));
    EXPECT_EQ(got, want);
    EXPECT_EQ(Real(Builtin(h, "array_height_2d", {types})), 15);
    // The ids by kind: weapons through the tree (numbers truncated), the items by level.
    const double id = s->id;
    for (int m = 0; m < 32; ++m)
      EXPECT_EQ(Real(h.Call(res::mod_get_id, {id, 0, kWeaponMods[m][1] + 0.5, kWeaponMods[m][0] + 0.9, kWeaponMods[m][2]})), m);
    EXPECT_EQ(Real(h.Call(res::mod_get_id, {id, 0, 0, 1, 0})), -1);  // a slot without a mod
    // A cell outside the tree holds no mod.
    for (const auto& [level, cls, slot] : std::vector<std::array<double, 3>>{{0, 5, 9}, {3, 1, 9}, {0, 1, 15}, {0, -1, 9}, {0, 1, 1e300}})
      EXPECT_EQ(Real(h.Call(res::mod_get_id, {id, 0, level, cls, slot})), -1) << level << " " << cls << " " << slot;
    const double items[3][3] = {{32, 33, 34}, {38, 39, 40}, {35, 36, 37}};  // armor, kit, antidote
    for (int kind = 1; kind <= 3; ++kind)
      for (int level = 0; level < 3; ++level)
        EXPECT_EQ(Real(h.Call(res::mod_get_id, {id, kind, level, -4, -4})), items[kind - 1][level]) << kind << " " << level;
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(WeaponModsTest, ABadKindOrLevelIsLoggedEveryTimeAndShownOncePerText) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    Dialog_SetHook(Record);
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    CInstance* s = Survivor(h);
    const double id = s->id;
    ConsoleMark mark(h);
    // The mod tree panel asks every frame: three frames of the same two bad questions.
    for (int frame = 0; frame < 3; ++frame) {
      EXPECT_EQ(Real(h.Call(res::mod_get_id, {id, 1, 3, 0, 0})), -1);
      EXPECT_EQ(Real(h.Call(res::mod_get_id, {id, 4, 0, 0, 0})), -1);
      EXPECT_EQ(Real(h.Call(res::mod_is_locked, {id, 3, -1, 0, 0})), -1);
    }
    EXPECT_EQ(g_messages, (std::vector<std::string>{"Incorrect index. Type: 1, Index: 3", "Incorrect index. Type: 4, Index: 0",
                                                   "Incorrect index. Type: 3, Index: -1"}));
    const std::string said = mark.Since();
    EXPECT_EQ(Count(said, "Incorrect index. Type: 1, Index: 3\n"), 3u);
    EXPECT_EQ(Count(said, "Incorrect index. Type: 4, Index: 0\n"), 3u);
    EXPECT_EQ(Count(said, "Incorrect index. Type: 3, Index: -1\n"), 3u);
    Dialog_SetHook(nullptr);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(WeaponModsTest, AModsLockIsReadOrSetByTheArgumentCount) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    CInstance* s = Survivor(h);
    CInstance* caller = Survivor(h, res::obj_soldier);
    const double id = s->id;
    std::vector<double> want(41, 1);
    EXPECT_EQ(Real(h.Call(res::mod_is_locked, {id, 0, 2, 3, 14})), 1);
    // A sixth argument sets: the shotgun's mod 13, the armor mod of level 1 (33), the kit's 40.
    h.Call(res::mod_is_locked, {id, 0, 2, 3, 14, 0}, caller);
    h.Call(res::mod_is_locked, {id, 1, 1, -4, -4, 0}, caller);
    h.Call(res::mod_is_locked, {id, 2, 2, -4, -4, 0}, caller);
    want[13] = want[33] = want[40] = 0;
    EXPECT_EQ(Reals(h.Var(s, var::mod_locked)), want);
    EXPECT_EQ(Reals(h.Var(caller, var::mod_locked)), std::vector<double>(41, 1));
    EXPECT_EQ(Real(h.Call(res::mod_is_locked, {id, 0, 2, 3, 14})), 0);
    for (int m = 0; m < 41; ++m) EXPECT_EQ(Real(h.Call(res::mod_is_locked_by_id, {id, m})), want[size_t(m)]) << m;
    // A place without a mod: -1, nothing written. An id outside the table reads as locked.
    EXPECT_EQ(Real(h.Call(res::mod_is_locked, {id, 0, 0, 1, 0, 0})), -1);
    EXPECT_EQ(Reals(h.Var(s, var::mod_locked)), want);
    for (double m : {-1.0, 41.0, 1e300}) EXPECT_EQ(Real(h.Call(res::mod_is_locked_by_id, {id, m})), 1) << m;
    // A survivor that is gone: -1 in both forms.
    Builtin(h, "instance_destroy", {}, s);
    h.Step();
    EXPECT_EQ(Real(h.Call(res::mod_is_locked, {id, 0, 2, 3, 14})), -1);
    EXPECT_EQ(Real(h.Call(res::mod_is_locked, {id, 1, 0, -4, -4, 0}, caller)), -1);
    EXPECT_EQ(Reals(h.Var(caller, var::mod_locked)), std::vector<double>(41, 1));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(WeaponModsTest, TheBoughtModsOfTheWeaponInHandGiveTheModifiersOfTheCaller) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    CInstance* s = Survivor(h, res::obj_soldier);
    CInstance* other = Survivor(h);
    const std::vector<double> defaults = {0, 1, 0, 1, 1, 1, 0, 0, 0, 0};
    constexpr int kModifiers[] = {var::m_bullet, var::m_accuracy, var::m_crit,     var::m_firerate, var::m_damage,
                                  var::m_range,  var::m_piercing, var::m_poison,   var::m_stun,     var::m_extra_rocket};
    const struct {
      std::vector<int> unlocked;
      double weaponClass, level;
      std::vector<double> modifiers;
    } cases[] = {
        {{}, 1, 2, defaults},
        {{}, 4, 0, defaults},
        {{4, 5}, 1, 2, {0, 0.5, 5, 1, 1.3, 1, 0, 0, 0, 0}},
        {{5}, 1, 2, {0, 1, 5, 1, 1.3, 1, 0, 0, 0, 0}},
        {{8, 10}, 3, 1, {1, 1, 0, 0.8, 1.2, 1, 0, 0, 0, 0}},
        {{11, 12, 13}, 3, 2, {1, 1, 0, 1, 1.2, 1.2, 0, 0, 0, 0}},
        {{17, 16}, 2, 1, {0, 0.5, 0, 1, 1, 1, 1, 0, 0, 0}},
        {{18, 19, 20}, 2.9, 2.2, {0, 1, 5, 0.8, 1.3, 1, 1, 0, 0, 0}},  // truncated to the rifle of level 2
        {{25, 26}, 4, 2, {0, 1, 0, 1, 1, 1, 0, 0.5, 0, 1}},
        {{28, 29}, 0, 1, {0, 1, 0, 1, 1, 1, 0, 0.5, 0.5, 0}},
        // The launcher's first mod multiplies an extra rocket that is still 0.
        {{22}, 4, 0, defaults},
        // Mods of another weapon change nothing for the one in hand.
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, 4, 1, defaults},
        {{0, 5}, 1, 1, defaults},
        // Outside the catalogue nothing applies.
        {{27}, 5, 0, defaults},
        {{27}, 0, 3, defaults},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "class " << c.weaponClass << " level " << c.level << " with " << c.unlocked.size() << " mods");
      Unlock(h, s, c.unlocked);
      for (int slot : kModifiers) h.SetVar(other, slot, -7);
      // The survivor's locks, set on the instance that shoots (here another one).
      EXPECT_EQ(Reals(h.Call(res::mod_extra, {double(s->id), c.weaponClass, c.level}, other)), c.modifiers);
      std::vector<double> set;
      for (int slot : kModifiers) set.push_back(Real(h.Var(other, slot)));
      EXPECT_EQ(set, c.modifiers);
    }
    // A fresh survivor has every modifier at its default for every weapon.
    CInstance* fresh = Survivor(h);
    for (int cls = 0; cls < 5; ++cls)
      for (int level = 0; level < 3; ++level)
        EXPECT_EQ(Reals(h.Call(res::mod_extra, {double(fresh->id), cls, level}, fresh)), defaults) << cls << " " << level;
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(WeaponModsTest, AModIsOfferedWhenTheItemItBelongsToIsUnlocked) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    CInstance* s = Survivor(h);
    const double id = s->id;
    const struct {
      double kind, mod;
      int script;                    // the lock that opens the item, -1 for none
      std::vector<GameValue> place;  // its place in that lock table
    } cases[] = {
        {0, 0, res::weapon_is_locked, {1, 0}},   {0, 13, res::weapon_is_locked, {3, 2}},
        {0, 27, res::weapon_is_locked, {0, 0}},  {0, 25, res::weapon_is_locked, {4, 2}},
        // The armor mods pair crosswise: 33 the heavy armor, 34 the medium.
        {1, 32, res::armor_is_locked, {0}},      {1, 33, res::armor_is_locked, {2}},
        {1, 34, res::armor_is_locked, {1}},      {2, 38, res::kit_is_locked, {0}},
        {2, 39, res::kit_is_locked, {1}},        {2, 40, res::kit_is_locked, {2}},
        {3, 35, res::antidot_is_locked, {6}},    {3, 36, res::antidot_is_locked, {7}},
        {3, 37, res::antidot_is_locked, {8}},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "kind " << c.kind << " mod " << c.mod);
      EXPECT_EQ(Real(h.Call(res::mod_check_available, {id, c.kind, c.mod})), 0);
      std::vector<GameValue> args{id};
      args.insert(args.end(), c.place.begin(), c.place.end());
      args.push_back(0);
      h.Call(c.script, args);
      EXPECT_EQ(Real(h.Call(res::mod_check_available, {id, c.kind, c.mod})), 1);
      args.back() = 1;
      h.Call(c.script, args);
    }
    // With every item open: a mod of another kind's ids is not offered; a negative id or a bad
    // kind gives -1.
    for (int c = 0; c < 5; ++c)
      for (int l = 0; l < 3; ++l) h.Call(res::weapon_is_locked, {id, c, l, 0});
    for (int n = 0; n < 9; ++n) h.Call(res::antidot_is_locked, {id, n, 0});
    for (int n = 0; n < 8; ++n) h.Call(res::kit_is_locked, {id, n, 0});
    for (int n = 0; n < 3; ++n) h.Call(res::armor_is_locked, {id, n, 0});
    const struct {
      double kind, mod, answer;
    } others[] = {{0, 32, 0}, {0, 41, 0}, {1, 31, 0}, {1, 35, 0}, {2, 37, 0}, {2, 41, 0}, {3, 38, 0}, {3, 34, 0},
                  {0, -1, -1}, {4, 0, -1}, {-1, 32, -1}, {0, 31, 1}};
    for (const auto& o : others)
      EXPECT_EQ(Real(h.Call(res::mod_check_available, {id, o.kind, o.mod})), o.answer) << o.kind << " " << o.mod;
    // The mod's own lock is not looked at.
    h.Call(res::mod_is_locked, {id, 0, 0, 1, 9, 1});
    EXPECT_EQ(Real(h.Call(res::mod_check_available, {id, 0, 0})), 1);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(WeaponModsTest, EachWeaponsMarkersAndEachModsItem) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(h.GotoRoom(res::r_map_test));
    CInstance* s = Survivor(h);
    const GameValue types = h.Var(s, var::mod_types);
    // Exact lists of a few weapons; every slot of every list holds a mod in the tree.
    EXPECT_EQ(Reals(h.Call(res::mod_weapon_get_mods_list, {0, 0})), (std::vector<double>{15, 14, 8}));
    EXPECT_EQ(Reals(h.Call(res::mod_weapon_get_mods_list, {1, 1})), (std::vector<double>{-23, 7, 3, -5, -23, 12, -41, -6, 6}));
    EXPECT_EQ(Reals(h.Call(res::mod_weapon_get_mods_list, {3, 2})), (std::vector<double>{-38, 11, 3, -8, 19, 14, -9, -20, 13}));
    EXPECT_EQ(Reals(h.Call(res::mod_weapon_get_mods_list, {4, 0})), (std::vector<double>{-3, -26, 9, 32, 5, 10}));
    size_t markers = 0;
    for (int c = 0; c < 5; ++c)
      for (int l = 0; l < 3; ++l) {
        const std::vector<double> list = Reals(h.Call(res::mod_weapon_get_mods_list, {c, l}));
        ASSERT_EQ(list.size() % 3, 0u);
        for (size_t i = 2; i < list.size(); i += 3) {
          EXPECT_GE(Real(Element(types, c * 3 + l, int64_t(list[i]))), 0) << c << " " << l << " slot " << list[i];
          ++markers;
        }
      }
    EXPECT_EQ(markers, 32u);
    // Outside the catalogue: 0, no array. Each call a new array.
    for (const auto& [c, l] : std::vector<std::pair<double, double>>{{5, 0}, {-1, 0}, {0, 3}, {0, -1}}) {
      const GameValue list = h.Call(res::mod_weapon_get_mods_list, {c, l});
      EXPECT_FALSE(list->Is(ValueKind::Array)) << c << " " << l;
      EXPECT_EQ(Real(list), 0);
    }
    const GameValue a = h.Call(res::mod_weapon_get_mods_list, {2, 2}), b = h.Call(res::mod_weapon_get_mods_list, {2, 2});
    EXPECT_NE(a->arr, b->arr);

    // The item of each mod: its price row and level, and the catalogue's class and level.
    const int kPriceRow[5] = {4, 0, 2, 1, 3};
    for (int m = 0; m < 32; ++m) {
      EXPECT_EQ(Reals(h.Call(res::get_mod_weapon_parernt, {m})),
                (std::vector<double>{double(kPriceRow[kWeaponMods[m][0]]), double(kWeaponMods[m][1])})) << m;
      EXPECT_EQ(Reals(h.Call(res::get_mod_weapon_parernt_new, {m})),
                (std::vector<double>{double(kWeaponMods[m][0]), double(kWeaponMods[m][1])})) << m;
    }
    const struct {
      double mod;
      std::vector<double> parent, weapon;
    } items[] = {{32, {9, 0}, {-1, -1}}, {33, {9, 1}, {-1, -1}}, {34, {9, 2}, {-1, -1}}, {35, {8, 0}, {-1, -1}},
                 {37, {8, 2}, {-1, -1}}, {38, {7, 0}, {-1, -1}}, {40, {7, 2}, {-1, -1}}, {41, {-1, -1}, {-1, -1}},
                 {-1, {-1, -1}, {-1, -1}}, {1e300, {-1, -1}, {-1, -1}}, {27, {4, 0}, {0, 0}}, {0, {0, 0}, {1, 0}}};
    for (const auto& i : items) {
      EXPECT_EQ(Reals(h.Call(res::get_mod_weapon_parernt, {i.mod})), i.parent) << i.mod;
      EXPECT_EQ(Reals(h.Call(res::get_mod_weapon_parernt_new, {i.mod})), i.weapon) << i.mod;
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace weapon_mods_test
