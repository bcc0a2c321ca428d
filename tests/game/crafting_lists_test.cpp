// The crafting lists of the medic, the soldier's weapons and the engineer over the base map: the
// price each item reports against the catalogue; buying and equipping by class and slot, with the
// ammunition a change of level returns; the magazine mods; the order in which two weapon lists see
// one press; the engineer's kits, slots, armor types and the second engineer's melee list; the
// pointer on the engineer list's origin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/crafting_test_support.h"
#include "tests/game/draw_text_form.h"

namespace crafting_lists_test {

namespace {

using namespace crafting_test;

using Played = TaggedSounds::Played;
using game_test::Describe;
using game_test::TextState;

// The middle of a list's row.
std::pair<double, double> Middle(GameHarness& h, CInstance* list, int row) {
  const GameValue areas = h.Var(list, var::area_deltas);
  return {(Real(Element(areas, row, 0)) + Real(Element(areas, row, 2))) / 2,
          (Real(Element(areas, row, 1)) + Real(Element(areas, row, 3))) / 2};
}

void PointRow(GameHarness& h, CInstance* list, int row) {
  const auto [dx, dy] = Middle(h, list, row);
  Point(h, list, dx, dy);
}

// The offsets of each weapon level's icon and mod panel from its list.
constexpr double kDeltaX[5][3] = {{0, 0, 0}, {0, 0, 0}, {-48, -47, -24}, {0, -16, 40}, {0, 13, -41}};
constexpr double kDeltaY[5][3] = {{-11, -5, 0}, {-24, -4, 12}, {-22, -27, 2}, {-16, 5, 26}, {-18, -23, -6}};

// Stocks exactly the price of mod `id` and puts the pointer on it where mod_get_position places it
// for the panel's arguments; false unless that is the mod under the pointer.
bool PointPanelMod(GameHarness& h, CInstance* list, std::vector<GameValue> panel, double id) {
  const std::vector<double> at = Reals(h.Call(res::mod_get_position, std::move(panel)));
  if (at.size() != 2u) return false;
  SetResource(h, 5, ModPrice(h, id));
  Point(h, list, at[0] - list->x, at[1] - list->y);
  return Real(h.Global(var::mod_mouse_over)) == id;
}

// Puts the pointer on weapon mod `id` of the list's level (found among the level's mods); false
// when the level has no such mod.
bool PointWeaponMod(GameHarness& h, CInstance* s, CInstance* list, int weaponClass, int level, double id) {
  const double ax = list->x + kDeltaX[weaponClass][level], ay = list->y + 80 * level + 20 + kDeltaY[weaponClass][level];
  const std::vector<double> marks = Reals(h.Call(res::mod_get_position, {ax, ay, 0, level, weaponClass}));
  for (size_t i = 0; i + 2 < marks.size(); i += 3)
    if (Real(h.Call(res::mod_get_id, {double(s->id), 0, level, weaponClass, marks[i + 2]})) == id) {
      Point(h, list, marks[i] - list->x, marks[i + 1] - list->y);
      return Real(h.Global(var::mod_mouse_over)) == id;
    }
  return false;
}

// A point of weapon row (class, level) of the list that lies on no mod of any weapon list, as an
// offset from the list: the row's own mods sit around its icon.
std::pair<double, double> WeaponRowPoint(GameHarness& h, CInstance* list, int weaponClass, int level) {
  struct Box {
    double l, t, r, b;
  };
  std::vector<Box> mods;
  std::vector<CInstance*> lists = h.Instances(res::obj_crafting_weapon_list);
  for (CInstance* melee : h.Instances(res::obj_crafting_weapon_engineer_list)) lists.push_back(melee);
  for (CInstance* other : lists) {
    const int c = int(Real(h.Var(other, var::weapon_type)));
    for (int lv = 0; lv < 3; ++lv) {
      const double ax = other->x + kDeltaX[c][lv], ay = other->y + 80 * lv + 20 + kDeltaY[c][lv];
      const std::vector<double> marks = Reals(h.Call(res::mod_get_position, {ax, ay, 0, lv, c}));
      for (size_t i = 0; i + 2 < marks.size(); i += 3) {
        const std::vector<double> a = Reals(h.Call(res::mod_get_area, {marks[i + 2]}));
        mods.push_back({marks[i] + a[0], marks[i + 1] + a[1], marks[i] + a[2], marks[i + 1] + a[3]});
      }
    }
  }
  const GameValue areas = h.Var(list, var::area_deltas);
  const int row = 15 * weaponClass + 3 * level;
  const double left = Real(Element(areas, row, 0)), top = Real(Element(areas, row, 1)), right = Real(Element(areas, row, 2)),
               bottom = Real(Element(areas, row, 3));
  // Two pixels clear of every mod and inside the row: the window may show a neighbouring point.
  constexpr double kMargin = 2;
  for (double y = top + kMargin; y <= bottom - kMargin; ++y)
    for (double x = left + kMargin; x <= right - kMargin; ++x) {
      bool free = true;
      for (const Box& m : mods)
        if (list->x + x >= m.l - kMargin && list->x + x <= m.r + kMargin && list->y + y >= m.t - kMargin &&
            list->y + y <= m.b + kMargin)
          free = false;
      if (free) return {x, y};
    }
  ADD_FAILURE() << "no free point in row " << row;
  return {left, top};
}

void PointLevel(GameHarness& h, CInstance* list, int weaponClass, int level) {
  const auto [dx, dy] = WeaponRowPoint(h, list, weaponClass, level);
  Point(h, list, dx, dy);
}

// Counts the refreshes of a survivor's avatar while it lives (the avatar script stands aside).
class AvatarRefreshes {
 public:
  AvatarRefreshes() : standIn_("rwl_Script_weapon_apply_avatar", &Count) { count() = 0; }
  static int& count() {
    static int n = 0;
    return n;
  }

 private:
  static Value& Count(CInstance*, CInstance*, Value& result, int, Value**) {
    ++count();
    return result;
  }
  game_test::HandlerStandIn standIn_;
};

void CloseFor(GameHarness& h, CInstance* s) {
  h.Call(res::upgrade_close);
  Builtin(h, "instance_destroy", {}, s);
  h.Step();
}

// Every row reports its item's components price, as the catalogue gives it.
TEST(CraftingListsTest, EachItemReportsItsCataloguePrice) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterBase(h));
    // The medic's antidotes and medkits.
    CInstance* s = OpenFor(h, res::obj_medic);
    ASSERT_TRUE(s);
    CInstance* controller = Only(h, res::obj_craft_controller);
    CInstance* medic = Only(h, res::obj_crafting_medic_list);
    ASSERT_TRUE(controller && medic);
    const std::vector<double> antidotes = {25, 12, 38, 38, 62, 50, 20, 40, 60};
    for (int i = 0; i < 9; ++i) {
      SCOPED_TRACE(i);
      PointRow(h, medic, i);
      EXPECT_EQ(Real(h.Var(medic, var::item_highlight)), i);
      EXPECT_EQ(Real(h.Var(controller, var::metal_required)), antidotes[size_t(i)]);
      EXPECT_EQ(Real(Element(h.Call(res::antidot_get_price, {i}), 1)), antidotes[size_t(i)]);
    }
    CloseFor(h, s);
    // The first engineer's kits; the pointer on the list's own corner prices nothing.
    s = OpenFor(h, res::obj_engineer, [&](CInstance* s) { h.SetVar(s, var::tag_number, 0); });
    ASSERT_TRUE(s);
    controller = Only(h, res::obj_craft_controller);
    CInstance* kits = Only(h, res::obj_crafting_engineer_list);
    ASSERT_TRUE(controller && kits);
    const std::vector<double> kitPrices = {25, 50, 75, 30, 30, 30, 12, 25};
    for (int k = 0; k < 8; ++k) {
      SCOPED_TRACE(k);
      PointRow(h, kits, k);
      EXPECT_EQ(Real(h.Var(kits, var::item_highlight)), k);
      EXPECT_EQ(Real(h.Var(controller, var::metal_required)), kitPrices[size_t(k)]);
    }
    Point(h, kits, 0, 0);
    EXPECT_EQ(Real(h.Var(kits, var::item_highlight)), -1);
    EXPECT_EQ(Real(h.Var(controller, var::metal_required)), 0);
    CloseFor(h, s);
    // A soldier's weapon levels, class by class in the primary list.
    const std::vector<std::vector<double>> levels = {
        {15, 30, 45}, {22, 45, 68}, {38, 75, 112}, {45, 90, 135}, {75, 150, 225}};
    for (int c = 0; c < 5; ++c) {
      s = OpenFor(h, res::obj_soldier, [&](CInstance* s) {
        h.SetVar(s, var::equip_primary_type, c);
        h.SetVar(s, var::equip_secondary_type, -1);
        h.SetVar(s, var::equip_armor, 0);
      });
      ASSERT_TRUE(s);
      controller = Only(h, res::obj_craft_controller);
      CInstance* weapons = Only(h, res::obj_crafting_weapon_list);
      ASSERT_TRUE(controller && weapons);
      for (int l = 0; l < 3; ++l) {
        SCOPED_TRACE(testing::Message() << "class " << c << " level " << l);
        PointLevel(h, weapons, c, l);
        EXPECT_EQ(Real(h.Var(weapons, var::weapon_highlight)), l);
        EXPECT_EQ(Real(h.Var(controller, var::metal_required)), levels[size_t(c)][size_t(l)]);
      }
      CloseFor(h, s);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Antidote 1 bought with its exact price and put into the primary slot; pressed again in its slot
// nothing happens; a medkit goes into the secondary slot; a medkit's mod is bought alone.
TEST(CraftingListsTest, TheMedicBuysAndEquipsBySlot) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    TaggedSounds sounds;
    ASSERT_TRUE(EnterBase(h));
    CInstance* s = OpenFor(h, res::obj_medic, [&](CInstance* s) {
      h.SetVar(s, var::experience, 0);
      for (int i = 0; i < 9; ++i) SetLock(h, res::antidot_is_locked, s, {i}, i == 7 || i == 6 ? 0 : 1);
      h.SetVar(s, var::equip_primary, 0);
      h.SetVar(s, var::equip_secondary, 6);
      h.SetVar(s, var::equip_current, 2);
    });
    ASSERT_TRUE(s);
    CInstance* medic = Only(h, res::obj_crafting_medic_list);
    ASSERT_TRUE(medic);
    SetResource(h, 5, 11);
    PointRow(h, medic, 1);
    Press(h);
    EXPECT_EQ(Real(h.Call(res::antidot_is_locked, {double(s->id), 1})), 1);
    EXPECT_TRUE(sounds.played().empty());
    SetResource(h, 5, 12);
    Press(h);
    EXPECT_EQ(Real(h.Call(res::antidot_is_locked, {double(s->id), 1})), 0);
    EXPECT_EQ(Resource(h, 5), 0);
    EXPECT_EQ(Resource(h, 3), 0);
    EXPECT_EQ(Real(h.Var(s, var::experience)), 17.5);
    EXPECT_EQ(sounds.played(), (std::vector<Played>{{res::snd_anvil, "s-9"}}));
    EXPECT_EQ(Real(h.Var(s, var::equip_primary)), 0);
    Press(h);
    EXPECT_EQ(Real(h.Var(s, var::equip_primary)), 1);
    EXPECT_EQ(Real(h.Var(s, var::equip_current)), 1);
    EXPECT_EQ(sounds.played().back(), (Played{res::snd_select, ""}));
    h.SetVar(s, var::equip_current, 2);
    Press(h);
    EXPECT_EQ(Real(h.Var(s, var::equip_current)), 2) << "already in its slot";
    EXPECT_EQ(sounds.played().size(), 2u);
    // The medkit MK II.
    PointRow(h, medic, 7);
    Press(h);
    EXPECT_EQ(Real(h.Var(s, var::equip_secondary)), 7);
    EXPECT_EQ(Real(h.Var(s, var::equip_current)), 2);
    EXPECT_EQ(Real(h.Var(s, var::equip_primary)), 1);
    // The first medkit's mod (id 35) at its panel.
    ASSERT_TRUE(PointPanelMod(h, medic, {medic->x + 340 - 57, medic->y + 7, 3, 0}, 35));
    Press(h);
    EXPECT_EQ(Real(h.Call(res::mod_is_locked_by_id, {double(s->id), 35})), 0);
    EXPECT_EQ(Resource(h, 5), 0);
    EXPECT_EQ(Real(h.Var(s, var::experience)), 17.5);
    EXPECT_EQ(sounds.played().back(), (Played{res::snd_anvil, "s-10"}));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A soldier with a weapon of one class in each slot, both loaded: equipping another level of a
// slot's class returns that slot's rounds to the class's resource, empties it and puts it in hand;
// the other slot keeps its rounds. The level already equipped changes nothing but the avatar.
TEST(CraftingListsTest, EquippingALevelReturnsThatSlotsRounds) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    TaggedSounds sounds;
    AvatarRefreshes avatar;
    ASSERT_TRUE(EnterBase(h));
    const struct {
      double primary, secondary;
      int primaryResource, secondaryResource;
    } cases[] = {{1, 3, 0, 1}, {4, 2, 2, 0}, {3, 4, 1, 2}, {2, 1, 0, 0}};
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.primary << " and " << c.secondary);
      CInstance* s = OpenFor(h, res::obj_soldier, [&](CInstance* s) {
        h.SetVar(s, var::equip_primary_type, c.primary);
        h.SetVar(s, var::equip_primary, 0);
        h.SetVar(s, var::equip_primary_ammo, 7);
        h.SetVar(s, var::equip_secondary_type, c.secondary);
        h.SetVar(s, var::equip_secondary, 0);
        h.SetVar(s, var::equip_secondary_ammo, 5);
        h.SetVar(s, var::equip_current, 2);
        h.SetVar(s, var::equip_armor, 0);
        for (int l = 0; l < 3; ++l) {
          SetLock(h, res::weapon_is_locked, s, {c.primary, l}, 0);
          SetLock(h, res::weapon_is_locked, s, {c.secondary, l}, 0);
        }
      });
      ASSERT_TRUE(s);
      const std::vector<CInstance*> lists = h.Instances(res::obj_crafting_weapon_list);
      ASSERT_EQ(lists.size(), 2u);
      CInstance* first = lists[0]->x < lists[1]->x ? lists[0] : lists[1];
      CInstance* second = first == lists[0] ? lists[1] : lists[0];
      sounds.played().clear();
      // The level in the slot already: nothing changes but the avatar's refresh.
      PointLevel(h, first, int(c.primary), 0);
      AvatarRefreshes::count() = 0;
      Press(h);
      EXPECT_EQ(Real(h.Var(s, var::equip_primary_ammo)), 7);
      EXPECT_EQ(Real(h.Var(s, var::equip_current)), 2);
      EXPECT_TRUE(sounds.played().empty());
      EXPECT_EQ(AvatarRefreshes::count(), 1);
      // Level 2 of the primary class.
      PointLevel(h, first, int(c.primary), 2);
      Press(h);
      EXPECT_EQ(Real(h.Var(s, var::equip_primary)), 2);
      EXPECT_EQ(Real(h.Var(s, var::equip_primary_ammo)), 0);
      EXPECT_EQ(Real(h.Var(s, var::equip_current)), 1);
      EXPECT_EQ(Real(h.Var(s, var::equip_secondary_ammo)), 5);
      EXPECT_EQ(Resource(h, c.primaryResource), 7);
      EXPECT_EQ(sounds.played(), (std::vector<Played>{{res::snd_select, ""}}));
      // Level 1 of the secondary class.
      PointLevel(h, second, int(c.secondary), 1);
      Press(h);
      EXPECT_EQ(Real(h.Var(s, var::equip_secondary)), 1);
      EXPECT_EQ(Real(h.Var(s, var::equip_secondary_ammo)), 0);
      EXPECT_EQ(Real(h.Var(s, var::equip_current)), 2);
      EXPECT_EQ(Resource(h, c.secondaryResource), c.secondaryResource == c.primaryResource ? 12 : 5);
      CloseFor(h, s);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A locked weapon level bought with its exact price; the magazine mods 10, 13 and 25 bought with
// their level in hand return the loaded rounds; with the other slot in hand, or another mod, the
// rounds stay; a mod of a locked level cannot be bought.
TEST(CraftingListsTest, WeaponLevelsAndMagazineMods) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    TaggedSounds sounds;
    ASSERT_TRUE(EnterBase(h));
    const struct {
      const char* name;
      int weaponClass, level;
      double mod, current;
      bool returned;
    } cases[] = {{"shotgun 1, extra pellets, in hand", 3, 1, 10, 1, true},
                 {"shotgun 2, extra pellets, in hand", 3, 2, 13, 1, true},
                 {"launcher 2, extra rocket, in hand", 4, 2, 25, 1, true},
                 {"launcher 2, extra rocket, other slot in hand", 4, 2, 25, 2, false},
                 {"shotgun 1, fire rate, in hand", 3, 1, 8, 1, false}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      CInstance* s = OpenFor(h, res::obj_soldier, [&](CInstance* s) {
        h.SetVar(s, var::equip_primary_type, c.weaponClass);
        h.SetVar(s, var::equip_primary, c.level);
        h.SetVar(s, var::equip_primary_ammo, 6);
        h.SetVar(s, var::equip_secondary_type, -1);
        h.SetVar(s, var::equip_secondary_ammo, 4);
        h.SetVar(s, var::equip_current, c.current);
        h.SetVar(s, var::equip_armor, 0);
        h.SetVar(s, var::experience, 0);
        for (int l = 0; l < 3; ++l) SetLock(h, res::weapon_is_locked, s, {c.weaponClass, l}, l == c.level ? 1 : 0);
      });
      ASSERT_TRUE(s);
      CInstance* list = Only(h, res::obj_crafting_weapon_list);
      ASSERT_TRUE(list);
      sounds.played().clear();
      const double price = ModPrice(h, c.mod);
      // The mod of the still locked level.
      SetResource(h, 5, 1000);
      ASSERT_TRUE(PointWeaponMod(h, s, list, c.weaponClass, c.level, c.mod));
      Press(h);
      EXPECT_EQ(Real(h.Call(res::mod_is_locked_by_id, {double(s->id), c.mod})), 1);
      EXPECT_EQ(Resource(h, 5), 1000);
      // The level, at its exact price.
      const double metal = Real(h.Call(res::weapon_get_metal, {c.weaponClass, c.level}));
      SetResource(h, 5, metal);
      PointLevel(h, list, c.weaponClass, c.level);
      Press(h);
      EXPECT_EQ(Real(h.Call(res::weapon_is_locked, {double(s->id), c.weaponClass, c.level})), 0);
      EXPECT_EQ(Resource(h, 5), 0);
      EXPECT_EQ(Real(h.Var(s, var::experience)), 17.5);
      EXPECT_EQ(sounds.played(), (std::vector<Played>{{res::snd_anvil, "s-6"}}));
      // The mod, at its exact price.
      SetResource(h, 5, price);
      const double shells = Resource(h, 1), rockets = Resource(h, 2);
      ASSERT_TRUE(PointWeaponMod(h, s, list, c.weaponClass, c.level, c.mod));
      Press(h);
      EXPECT_EQ(Real(h.Call(res::mod_is_locked_by_id, {double(s->id), c.mod})), 0);
      EXPECT_EQ(Resource(h, 5), 0);
      EXPECT_EQ(Real(h.Var(s, var::experience)), 17.5) << "no experience for a mod";
      EXPECT_EQ(sounds.played().back(), (Played{res::snd_anvil, "s-5"}));
      const int resource = c.weaponClass == 4 ? 2 : 1;
      EXPECT_EQ(Real(h.Var(s, var::equip_primary_ammo)), c.returned ? 0 : 6);
      EXPECT_EQ(Real(h.Var(s, var::equip_secondary_ammo)), 4);
      EXPECT_EQ(Resource(h, resource) - (resource == 1 ? shells : rockets), c.returned ? 6 : 0);
      CloseFor(h, s);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Two weapon lists, one press on a mod of either: the mod is bought once, whichever list drew it;
// the bar shows its price.
TEST(CraftingListsTest, TwoWeaponListsBuyAHoveredModOnce) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    TaggedSounds sounds;
    ASSERT_TRUE(EnterBase(h));
    CInstance* s = OpenFor(h, res::obj_soldier, [&](CInstance* s) {
      h.SetVar(s, var::equip_primary_type, 1);
      h.SetVar(s, var::equip_primary, 0);
      h.SetVar(s, var::equip_secondary_type, 3);
      h.SetVar(s, var::equip_secondary, 0);
      h.SetVar(s, var::equip_current, 1);
      h.SetVar(s, var::equip_armor, 0);
      for (int l = 0; l < 3; ++l) {
        SetLock(h, res::weapon_is_locked, s, {1, l}, 0);
        SetLock(h, res::weapon_is_locked, s, {3, l}, 0);
      }
    });
    ASSERT_TRUE(s);
    const std::vector<CInstance*> lists = h.Instances(res::obj_crafting_weapon_list);
    ASSERT_EQ(lists.size(), 2u);
    CInstance* controller = Only(h, res::obj_craft_controller);
    const struct {
      int weaponClass, level;
      double mod;
    } mods[] = {{1, 1, 1}, {3, 2, 11}, {1, 2, 5}, {3, 0, 6}};
    for (const auto& m : mods) {
      SCOPED_TRACE(m.mod);
      CInstance* list = Real(h.Var(lists[0], var::weapon_type)) == m.weaponClass ? lists[0] : lists[1];
      const double price = ModPrice(h, m.mod);
      SetResource(h, 5, 2 * price);
      ASSERT_TRUE(PointWeaponMod(h, s, list, m.weaponClass, m.level, m.mod));
      EXPECT_EQ(Real(h.Var(controller, var::metal_required)), price);
      sounds.played().clear();
      Press(h);
      EXPECT_EQ(Real(h.Call(res::mod_is_locked_by_id, {double(s->id), m.mod})), 0);
      EXPECT_EQ(Resource(h, 5), price);
      EXPECT_EQ(sounds.played(), (std::vector<Played>{{res::snd_anvil, "s-5"}}));
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The first engineer's kits: a construction kit into the secondary slot (the same one again does
// nothing), a support kit into the primary slot, the hazard suit and the radar as armor types 3 and
// 4 on every press without a sound; only the support kit and the armor types refresh the avatar;
// a kit bought at its exact price; a construction kit's mod.
TEST(CraftingListsTest, TheEngineerBuysAndPutsOnKits) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    TaggedSounds sounds;
    AvatarRefreshes avatar;
    ASSERT_TRUE(EnterBase(h));
    CInstance* s = OpenFor(h, res::obj_engineer, [&](CInstance* s) {
      h.SetVar(s, var::tag_number, 0);
      h.SetVar(s, var::experience, 0);
      h.SetVar(s, var::equip_primary, 3);
      h.SetVar(s, var::equip_secondary, 0);
      h.SetVar(s, var::equip_current, 1);
      h.SetVar(s, var::equip_armor_type, -1);
      for (int k = 0; k < 8; ++k) SetLock(h, res::kit_is_locked, s, {k}, k == 2 ? 1 : 0);
    });
    ASSERT_TRUE(s);
    CInstance* kits = Only(h, res::obj_crafting_engineer_list);
    ASSERT_TRUE(kits);
    const struct {
      int kit;
      const char* slotName;
      int slot;
      double value, current;
      bool sound;
      int avatar;  // refreshes of the avatar
    } presses[] = {{1, "secondary", var::equip_secondary, 1, 2, true, 0},
                   {1, "secondary again", var::equip_secondary, 1, 2, false, 0},
                   {4, "primary", var::equip_primary, 4, 1, true, 1},
                   {4, "primary again", var::equip_primary, 4, 1, false, 0},
                   {6, "hazard suit", var::equip_armor_type, 3, 1, false, 1},
                   {7, "radar", var::equip_armor_type, 4, 1, false, 1},
                   {6, "hazard suit again", var::equip_armor_type, 3, 1, false, 1}};
    for (const auto& p : presses) {
      SCOPED_TRACE(p.slotName);
      sounds.played().clear();
      AvatarRefreshes::count() = 0;
      PointRow(h, kits, p.kit);
      Press(h);
      EXPECT_EQ(Real(h.Var(s, p.slot)), p.value);
      EXPECT_EQ(Real(h.Var(s, var::equip_current)), p.current);
      EXPECT_EQ(sounds.played(), (p.sound ? std::vector<Played>{{res::snd_select, ""}} : std::vector<Played>{}));
      EXPECT_EQ(AvatarRefreshes::count(), p.avatar);
    }
    // CK III at its price.
    SetResource(h, 5, 74);
    PointRow(h, kits, 2);
    Press(h);
    EXPECT_EQ(Real(h.Call(res::kit_is_locked, {double(s->id), 2})), 1);
    SetResource(h, 5, 75);
    Press(h);
    EXPECT_EQ(Real(h.Call(res::kit_is_locked, {double(s->id), 2})), 0);
    EXPECT_EQ(Resource(h, 5), 0);
    EXPECT_EQ(Real(h.Var(s, var::experience)), 17.5);
    EXPECT_EQ(sounds.played().back(), (Played{res::snd_anvil, "s-11"}));
    // CK II's mod, id 39.
    ASSERT_TRUE(PointPanelMod(h, kits, {kits->x + 158, kits->y + 74 + 18, 2, 1}, 39));
    Press(h);
    EXPECT_EQ(Real(h.Call(res::mod_is_locked_by_id, {double(s->id), 39})), 0);
    EXPECT_EQ(Resource(h, 5), 0);
    EXPECT_EQ(Real(h.Var(s, var::experience)), 17.5);
    EXPECT_EQ(sounds.played().back(), (Played{res::snd_anvil, "s-12"}));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The labels of the support kits show for the first engineer only; the second cannot point at
// those kits, equips melee levels into its primary slot (its rounds back), buys melee levels and
// their mods under the melee list's tags, and buys a construction kit's mod through the kit list
// though the melee list sees the press first. Without a survivor a mod press buys nothing.
TEST(CraftingListsTest, TheSecondEngineerHasMeleeWeaponsInsteadOfSupportKits) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    TaggedSounds sounds;
    ASSERT_TRUE(EnterBase(h));
    const auto labels = [&](CInstance* list) {
      std::vector<std::string> found;
      game_test::DrawLog log;
      h.Step();
      for (const game_test::DrawCall& c : log.Calls("draw_text", list))
        if (c.Text(2).find("KIT") != std::string::npos && c.Text(2) != "CONSTRUCTION KIT") found.push_back(c.Text(2));
      return found;
    };
    CInstance* s = OpenFor(h, res::obj_engineer, [&](CInstance* s) { h.SetVar(s, var::tag_number, 0); });
    ASSERT_TRUE(s);
    EXPECT_EQ(labels(Only(h, res::obj_crafting_engineer_list)),
              (std::vector<std::string>{"SPY KIT", "SUPPORT#KIT", "LAZER READ#KIT"}));
    CloseFor(h, s);

    s = OpenFor(h, res::obj_engineer, [&](CInstance* s) {
      h.SetVar(s, var::tag_number, 1);
      h.SetVar(s, var::equip_primary_type, 0);
      h.SetVar(s, var::equip_primary, 0);
      h.SetVar(s, var::equip_primary_ammo, 3);
      h.SetVar(s, var::equip_current, 2);
      for (int l = 0; l < 3; ++l) SetLock(h, res::weapon_is_locked, s, {0, l}, l == 2 ? 1 : 0);
      for (int k = 0; k < 8; ++k) SetLock(h, res::kit_is_locked, s, {k}, 0);
    });
    ASSERT_TRUE(s);
    CInstance* kits = Only(h, res::obj_crafting_engineer_list);
    CInstance* melee = Only(h, res::obj_crafting_weapon_engineer_list);
    ASSERT_TRUE(kits && melee);
    EXPECT_TRUE(labels(kits).empty());
    for (int k = 3; k <= 5; ++k) {
      PointRow(h, kits, k);
      EXPECT_EQ(Real(h.Var(kits, var::item_highlight)), -1) << k;
    }
    // Melee level 1 into the primary slot, the rounds back to the bullets.
    PointLevel(h, melee, 0, 1);
    EXPECT_EQ(Real(h.Var(melee, var::weapon_highlight)), 1);
    Press(h);
    EXPECT_EQ(Real(h.Var(s, var::equip_primary)), 1);
    EXPECT_EQ(Real(h.Var(s, var::equip_primary_ammo)), 0);
    EXPECT_EQ(Real(h.Var(s, var::equip_current)), 1);
    EXPECT_EQ(Resource(h, 0), 3);
    // Melee level 2 bought at its price, then its mod 30, each with the melee list's own tag.
    SetResource(h, 5, 45);
    sounds.played().clear();
    PointLevel(h, melee, 0, 2);
    Press(h);
    EXPECT_EQ(Real(h.Call(res::weapon_is_locked, {double(s->id), 0, 2})), 0);
    EXPECT_EQ(Resource(h, 5), 0);
    SetResource(h, 5, ModPrice(h, 30));
    ASSERT_TRUE(PointWeaponMod(h, s, melee, 0, 2, 30));
    Press(h);
    EXPECT_EQ(Real(h.Call(res::mod_is_locked_by_id, {double(s->id), 30})), 0);
    EXPECT_EQ(Resource(h, 5), 0);
    EXPECT_EQ(sounds.played(), (std::vector<Played>{{res::snd_anvil, "s-7"}, {res::snd_anvil, "s-8"}}));
    // CK I's mod, id 38.
    sounds.played().clear();
    ASSERT_TRUE(PointPanelMod(h, kits, {kits->x + 158, kits->y + 18, 2, 0}, 38));
    Press(h);
    EXPECT_EQ(Real(h.Call(res::mod_is_locked_by_id, {double(s->id), 38})), 0);
    EXPECT_EQ(Resource(h, 5), 0);
    EXPECT_EQ(sounds.played(), (std::vector<Played>{{res::snd_anvil, "s-12"}}));
    // The overlay without a survivor: the panel still names the mod, nothing is bought.
    SetLock(h, res::mod_is_locked, s, {2, 1, -1, -1}, 1);
    SetResource(h, 5, 100);
    CInstance* session = h.Instances(res::obj_session_survival)[0];
    h.SetVar(session, var::upgrade_target, -4);
    const std::vector<double> at2 = Reals(h.Call(res::mod_get_position, {kits->x + 158, kits->y + 74 + 18, 2, 1}));
    Point(h, kits, at2[0] - kits->x, at2[1] - kits->y);
    ASSERT_EQ(Real(h.Global(var::mod_mouse_over)), 39);
    Press(h);
    EXPECT_EQ(Resource(h, 5), 100);
    EXPECT_EQ(Real(h.Call(res::mod_is_locked_by_id, {double(s->id), 39})), 1);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

namespace {

// One item icon as drawn: frame, colour, alpha.
struct Shown {
  double frame, colour, alpha;
  bool operator==(const Shown&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Shown& s) {
  return out << "{" << s.frame << ", " << s.colour << ", " << s.alpha << "}";
}

std::vector<Shown> Icons(const game_test::DrawLog& log, CInstance* list, int sprite) {
  std::vector<Shown> shown;
  for (const game_test::DrawCall& c : log.Calls("draw_sprite_ext", list))
    if (c.Number(0) == sprite) shown.push_back({c.Number(1), c.Number(7), c.Number(8)});
  return shown;
}

// What the list drew in the step after the pointer moved to (dx, dy) from it.
std::vector<Shown> IconsWithPointerAt(GameHarness& h, CInstance* list, int sprite, std::pair<double, double> at) {
  Point(h, list, at.first, at.second);
  game_test::DrawLog log;
  h.Step();
  return Icons(log, list, sprite);
}

// The armors (light and heavy locked, medium bought) and a pistol's levels (level 0 bought): a
// bought item is lit, red while hovered unless a weapon mod is hovered; a locked one is dark and
// faded, lit while hovered; while a mod is hovered a locked item drawn after the mod's panel is
// dark at full alpha, while one drawn before it is still faded.
TEST(CraftingListsTest, IconsShowLocksHoverAndHoveredMods) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterBase(h));
    CInstance* s = OpenFor(h, res::obj_soldier, [&](CInstance* s) {
      h.SetVar(s, var::equip_primary_type, 1);
      h.SetVar(s, var::equip_secondary_type, -1);
      h.SetVar(s, var::equip_armor, 1);
      for (int t = 0; t < 3; ++t) SetLock(h, res::armor_is_locked, s, {t}, t == 1 ? 0 : 1);
      for (int l = 0; l < 3; ++l) SetLock(h, res::weapon_is_locked, s, {1, l}, l == 0 ? 0 : 1);
    });
    ASSERT_TRUE(s);
    CInstance* armor = Only(h, res::obj_crafting_armor_list);
    CInstance* pistol = Only(h, res::obj_crafting_weapon_list);
    ASSERT_TRUE(armor && pistol);
    const struct {
      const char* name;
      std::pair<double, double> at;
      std::vector<Shown> icons;
    } armorCases[] = {
        {"nothing hovered", {300, -150}, {{0, kWhite, 0.5}, {3, kWhite, 1}, {4, kWhite, 0.5}}},
        {"the bought medium armor", {34, 120}, {{0, kWhite, 0.5}, {3, kRed, 1}, {4, kWhite, 0.5}}},
        {"the locked light armor", {-65, 27}, {{1, kWhite, 0.5}, {3, kWhite, 1}, {4, kWhite, 0.5}}},
        {"the medium armor's mod", {30, 77}, {{0, kWhite, 0.5}, {3, kRed, 1}, {4, kWhite, 1}}},
    };
    for (const auto& c : armorCases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(IconsWithPointerAt(h, armor, res::spr_armor_icon, c.at), c.icons);
    }
    const struct {
      const char* name;
      int level;  // -1: the mod of level 0
      std::vector<Shown> icons;
    } pistolCases[] = {
        {"the bought level", 0, {{1, kRed, 1}, {2, kWhite, 0.5}, {4, kWhite, 0.5}}},
        {"a locked level", 1, {{1, kWhite, 1}, {3, kWhite, 0.5}, {4, kWhite, 0.5}}},
        {"the bought level's mod", -1, {{1, kWhite, 1}, {2, kWhite, 1}, {4, kWhite, 1}}},
    };
    for (const auto& c : pistolCases) {
      SCOPED_TRACE(c.name);
      if (c.level < 0) {
        ASSERT_TRUE(PointWeaponMod(h, s, pistol, 1, 0, 0));
        game_test::DrawLog log;
        h.Step();
        EXPECT_EQ(Icons(log, pistol, res::spr_pistol_icon), c.icons);
        continue;
      }
      EXPECT_EQ(IconsWithPointerAt(h, pistol, res::spr_pistol_icon, WeaponRowPoint(h, pistol, 1, c.level)), c.icons);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A weapon list whose class is none of the five takes itself away at its first draw.
TEST(CraftingListsTest, AWeaponListWithoutAClassDestroysItself) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterBase(h));
    CInstance* s = OpenFor(h, res::obj_soldier, [&](CInstance* s) {
      h.SetVar(s, var::equip_primary_type, -1);
      h.SetVar(s, var::equip_secondary_type, -1);
    });
    ASSERT_TRUE(s);
    for (double weaponClass : {-1.0, 5.0, 4.0}) {
      SCOPED_TRACE(weaponClass);
      CInstance* list = h.Create(res::obj_crafting_weapon_list, 700, 300);
      ASSERT_TRUE(list);
      const int id = list->id;
      if (weaponClass != -1) h.SetVar(list, var::weapon_type, weaponClass);
      h.Step(2);
      EXPECT_EQ(Real(Builtin(h, "instance_exists", {id})) > 0.5, weaponClass == 4.0);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The medic's list as drawn with every item bought and nothing hovered: the captions, then per row
// each name in black above its icon, the medkit's mod panel before the medkit.
TEST(CraftingListsTest, TheMedicListsLayout) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterBase(h));
    CInstance* s = OpenFor(h, res::obj_medic, [&](CInstance* s) {
      for (int i = 0; i < 9; ++i) SetLock(h, res::antidot_is_locked, s, {i}, 0);
    });
    ASSERT_TRUE(s);
    CInstance* medic = Only(h, res::obj_crafting_medic_list);
    ASSERT_TRUE(medic);
    Point(h, medic, -200, -100);
    game_test::DrawLog log;
    h.Step();
    const double x = medic->x, y = medic->y;
    const auto text = [](double tx, double ty, const char* t, int font) {
      return Describe("draw_text", {tx, ty, t}, TextState(font, 1, 1, 0));
    };
    const auto icon = [](int sprite, double frame, double ix, double iy, double colour, double alpha) {
      return Describe("draw_sprite_ext", {sprite, frame, ix, iy, 1, 1, 0, colour, alpha});
    };
    const char* names[9] = {"Poison", "Bleed", "Infection", "Poison & Bleed", "Infection & Poison", "Infection & Bleed",
                            "MK I",   "MK II", "MK III"};
    std::vector<std::string> want = {text(x + 72, y - 43, "ANTIDOTES", res::fnt_avenger_14),
                                     text(x + 328, y - 43, "MEDKIT", res::fnt_avenger_14)};
    for (int r = 0; r < 3; ++r) {
      want.push_back(text(x, y + 80 * r - 28, names[r], res::fnt_arial_7b));
      want.push_back(icon(res::spr_medic_icons_antidot, 2 * r + 1, x - 8, y + 80 * r + 7, kWhite, 1));
      want.push_back(text(x + 170, y + 80 * r - 28, names[r + 3], res::fnt_arial_7b));
      want.push_back(icon(res::spr_medic_icons_antidot_combinations, 2 * r + 1, x + 162, y + 80 * r + 7, kWhite, 1));
      const std::vector<double> mod = Reals(h.Call(res::mod_get_position, {x + 283, y + 80 * r + 7, 3, r}));
      want.push_back(icon(res::spr_mods, 8, mod[0], mod[1], kWhite, 0.5));
      want.push_back(text(x + 386, y + 80 * r + 5, names[r + 6], res::fnt_arial_7b));
      want.push_back(icon(res::spr_medic_icons_medkit, 2 * r + 1, x + 332, y + 80 * r + 7, kWhite, 1));
    }
    EXPECT_EQ(game_test::Drawn(log, medic), want);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The first engineer's texts: the captions centred, the support kits' labels, the construction
// kits' names left-aligned, the hazard suit's and radar's names centred, then the support kits'
// names still left-aligned.
TEST(CraftingListsTest, TheEngineerListsTexts) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterBase(h));
    CInstance* s = OpenFor(h, res::obj_engineer, [&](CInstance* s) { h.SetVar(s, var::tag_number, 0); });
    ASSERT_TRUE(s);
    CInstance* kits = Only(h, res::obj_crafting_engineer_list);
    ASSERT_TRUE(kits);
    game_test::DrawLog log;
    h.Step();
    const double x = kits->x, y = kits->y;
    const auto text = [](double tx, double ty, const char* t, int font, int halign) {
      return Describe("draw_text", {tx, ty, t}, TextState(font, halign, 1, 0));
    };
    const int big = res::fnt_avenger_14, small = res::fnt_arial_7b;
    const std::vector<std::string> want = {text(x + 162, y - 28, "CONSTRUCTION KIT", big, 1),
                                           text(x, y + 2, "HAZARD SUIT", big, 1),
                                           text(x, y + 124, "RADAR", big, 1),
                                           text(x + 401, y - 21, "SPY KIT", small, 1),
                                           text(x + 327, y + 74, "SUPPORT#KIT", small, 1),
                                           text(x + 400, y + 157, "LAZER READ#KIT", small, 1),
                                           text(x + 214, y + 17, "CK I", small, 0),
                                           text(x, y + 15, "Environmental protection", small, 1),
                                           text(x + 214, y + 91, "CK II", small, 0),
                                           text(x, y + 138, "Environment scaner and GPS", small, 1),
                                           text(x + 214, y + 165, "CK III", small, 0),
                                           text(x + 370, y - 5, "Radar", small, 0),
                                           text(x + 287, y + 100, "Damage buffer", small, 0),
                                           text(x + 352, y + 181, "Targeting system", small, 0)};
    std::vector<std::string> drawn;
    for (const std::string& line : game_test::Drawn(log, kits))
      if (line.rfind("draw_text", 0) == 0) drawn.push_back(line);
    EXPECT_EQ(drawn, want);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// With debugging on, only the weapon list whose panel holds the hovered mod writes the mod and
// every weapon lock; the melee list buys no mod while the overlay has no survivor.
TEST(CraftingListsTest, WeaponDebugTextAndTheMeleeListWithoutASurvivor) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterBase(h));
    CInstance* s = OpenFor(h, res::obj_soldier, [&](CInstance* s) {
      h.SetVar(s, var::equip_primary_type, 1);
      h.SetVar(s, var::equip_secondary_type, 3);
      h.SetVar(s, var::equip_armor, 0);
      for (int l = 0; l < 3; ++l) SetLock(h, res::weapon_is_locked, s, {1, l}, 0);
    });
    ASSERT_TRUE(s);
    const std::vector<CInstance*> lists = h.Instances(res::obj_crafting_weapon_list);
    ASSERT_EQ(lists.size(), 2u);
    CInstance* pistol = Real(h.Var(lists[0], var::weapon_type)) == 1 ? lists[0] : lists[1];
    CInstance* shotgun = pistol == lists[0] ? lists[1] : lists[0];
    ASSERT_TRUE(PointWeaponMod(h, s, pistol, 1, 1, 1));
    std::string want = "mod id: 1#available: 1";
    const char* names[5] = {"melee", "pistol", "rifle", "shotgun", "rpg"};
    for (int c = 0; c < 5; ++c)
      for (int l = 0; l < 3; ++l)
        want += std::string(c == 0 && l == 0 ? "##" : "#") + names[c] + ": " +
                game_test::NumberText(Real(h.Call(res::weapon_is_locked, {double(s->id), c, l})));
    h.SetGlobal(var::debug, 1);
    game_test::DrawLog log;
    h.Step();
    h.SetGlobal(var::debug, 0);
    const auto wrote = [&](CInstance* list) {
      for (const game_test::DrawCall& c : log.Calls("draw_text", list))
        if (c.Text(2).rfind("mod id: ", 0) == 0) return c.Text(2);
      return std::string();
    };
    EXPECT_EQ(wrote(pistol), want);
    EXPECT_EQ(wrote(shotgun), "");
    CloseFor(h, s);

    s = OpenFor(h, res::obj_engineer, [&](CInstance* s) {
      h.SetVar(s, var::tag_number, 1);
      h.SetVar(s, var::equip_primary_type, 0);
      for (int l = 0; l < 3; ++l) SetLock(h, res::weapon_is_locked, s, {0, l}, 0);
    });
    ASSERT_TRUE(s);
    CInstance* melee = Only(h, res::obj_crafting_weapon_engineer_list);
    ASSERT_TRUE(melee);
    SetResource(h, 5, 100);
    h.SetVar(h.Instances(res::obj_session_survival)[0], var::upgrade_target, -4);
    // Without a survivor the panels name no weapon mod, so the press is made by hand: a survivor
    // that is gone reads every mod as locked and every level as bought, which would take the price.
    h.SetGlobal(var::mod_mouse_over, 28);
    Builtin(h, "event_user", {0}, melee);
    EXPECT_EQ(Resource(h, 5), 100);
    EXPECT_EQ(Real(h.Call(res::mod_is_locked_by_id, {double(s->id), 28})), 1);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// With debugging on each list outlines in yellow the rectangles its hover test uses: the armor
// list's beside its icons, the second engineer's without the support kits, a weapon list's three
// levels of its class.
TEST(CraftingListsTest, DebugOutlinesAreTheHitRectangles) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterBase(h));
    const struct {
      const char* name;
      int object, list;
      double tag;
      std::vector<int> rows;
    } cases[] = {{"soldier", res::obj_soldier, res::obj_crafting_armor_list, 0, {0, 1, 2}},
                 {"soldier's rifle", res::obj_soldier, res::obj_crafting_weapon_list, 0, {30, 33, 36}},
                 {"medic", res::obj_medic, res::obj_crafting_medic_list, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
                 {"first engineer", res::obj_engineer, res::obj_crafting_engineer_list, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
                 {"second engineer", res::obj_engineer, res::obj_crafting_engineer_list, 1, {0, 1, 2, 6, 7, 8}}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      CInstance* s = OpenFor(h, c.object, [&](CInstance* s) {
        h.SetVar(s, var::tag_number, c.tag);
        h.SetVar(s, var::equip_primary_type, c.object == res::obj_soldier ? 2 : -1);
        h.SetVar(s, var::equip_secondary_type, -1);
        h.SetVar(s, var::equip_armor, 1);
      });
      ASSERT_TRUE(s);
      CInstance* list = Only(h, c.list);
      ASSERT_TRUE(list);
      h.SetGlobal(var::debug, 1);
      game_test::DrawLog log;
      h.Step();
      h.SetGlobal(var::debug, 0);
      const GameValue areas = h.Var(list, var::area_deltas);
      std::vector<std::string> want;
      for (int row : c.rows)
        want.push_back(Describe("draw_rectangle",
                                {list->x + Real(Element(areas, row, 0)), list->y + Real(Element(areas, row, 1)),
                                 list->x + Real(Element(areas, row, 2)), list->y + Real(Element(areas, row, 3)), 1},
                                game_test::AlphaState(1)));
      std::vector<std::string> drawn;
      for (const game_test::DrawCall& call : log.Calls("draw_rectangle", list)) {
        EXPECT_EQ(call.colour, 65535u);
        drawn.push_back(Describe("draw_rectangle",
                                 {call.Number(0), call.Number(1), call.Number(2), call.Number(3), call.Number(4)},
                                 game_test::AlphaState(call.alpha)));
      }
      EXPECT_EQ(drawn, want);
      if (c.list == res::obj_crafting_armor_list) {
        EXPECT_EQ(Real(Element(areas, 0, 0)), -90) << "the light armor's box starts 25 left of its icon's middle";
      }
      CloseFor(h, s);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace crafting_lists_test

namespace crafting_lists_test {
namespace {
// The encounter shelter's crafting table as the base's: a press on the middle of a locked shotgun
// level buys it with 45 of the squad's 88 components (no message: the level is unlocked), and a
// second press puts it into its slot; a rifle the same in the other slot, with what is left.
TEST(CraftingListsTest, TheShelterTableBuysWithOnePressAndEquipsWithTheNext) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    for (int room : {res::r_map_base, res::r_nmap_shelter}) {
      SCOPED_TRACE(room);
      ASSERT_TRUE(map_objects_test::EnterMap(h, room));
      game_test::MarkHintsSeen(h);
      Clear(h, res::abs_survivor);
      h.Step();
      CInstance* s = OpenFor(h, res::obj_soldier, [&](CInstance* s) {
        h.SetVar(s, var::equip_primary_type, 3);
        h.SetVar(s, var::equip_primary, -1);
        h.SetVar(s, var::equip_secondary_type, 2);
        h.SetVar(s, var::equip_secondary, -1);
        h.SetVar(s, var::equip_current, 1);
        for (int c : {2, 3})
          for (int l = 0; l < 3; ++l) SetLock(h, res::weapon_is_locked, s, {c, l}, 1);
      });
      ASSERT_TRUE(s);
      SetResource(h, 5, 88);
      std::vector<CInstance*> lists = h.Instances(res::obj_crafting_weapon_list);
      ASSERT_EQ(lists.size(), 2u);
      for (CInstance* list : lists) {
        const int c = int(Real(h.Var(list, var::weapon_type)));
        SCOPED_TRACE(c);
        // The middle of each row's icon is the row's, not a mod's.
        for (int l = 0; l < 3; ++l) {
          PointRow(h, list, 15 * c + 3 * l);
          EXPECT_EQ(Real(h.Global(var::mod_mouse_over)), -1) << l;
          EXPECT_EQ(Real(h.Var(list, var::weapon_highlight)), l);
        }
        const double before = Resource(h, 5), price = Real(h.Call(res::weapon_get_metal, {c, 0}));
        PointRow(h, list, 15 * c);
        Press(h);
        EXPECT_EQ(Real(h.Call(res::weapon_is_locked, {double(s->id), c, 0})), 0);
        EXPECT_EQ(Resource(h, 5), before - price);
        EXPECT_EQ(Real(h.Var(s, c == 3 ? var::equip_primary : var::equip_secondary)), -1) << "bought, not yet in the slot";
        PointRow(h, list, 15 * c);
        Press(h);
        EXPECT_EQ(Real(h.Var(s, c == 3 ? var::equip_primary : var::equip_secondary)), 0) << "the second press equips it";
        EXPECT_EQ(Real(h.Var(s, var::equip_current)), c == 3 ? 1 : 2);
      }
      CloseFor(h, s);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}
}  // namespace
}  // namespace crafting_lists_test
