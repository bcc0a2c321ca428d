// The encounter screen's panels by the values drawn: the resources in two columns of three with
// thousands shortened, and the squad's cards three to a row with portrait, health bar (poisoned
// or not, none at 0), a soldier's armour bar, the experience bar, a soldier's pips (a larger
// magazine in tenths, halves to even) and the icon of the item in hand by class.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/game/encounter_test_support.h"
#include "tests/game/menu_test_support.h"

namespace encounter_panels_test {

namespace {

using namespace encounter_test;
using game_test::TextLog;

// The screen stands at (640, 344) and its picture at (12, 200): resources from (25, 434), cards
// from (21, -6).
constexpr double kX0 = 25, kY0 = 434, kCardX = 21, kCardY = -6;

TEST(EncounterPanelsTest, TheResourcesStandInTwoColumnsWithThousandsShortened) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(ReachMenu(h));
    h.SetGlobal(var::difficulty, 2);
    WriteCampaign(h, {3000, 999, 12345, 0, 1000, 7}, 20, {}, {});
    ASSERT_NE(EnterEncounters(h), nullptr);
    SpriteLog sprites;
    TextLog texts;
    ASSERT_TRUE(h.Step());
    const std::vector<DrawnSprite> icons = sprites.Of(res::spr_resource_icon);
    ASSERT_EQ(icons.size(), 6u);
    const char* const labels[] = {"3K", "999", "12K", "0", "1K", "7"};
    for (int k = 0; k < 6; ++k) {
      const double px = kX0 + 129 * (k / 3), py = kY0 + 64 * (k % 3);
      EXPECT_EQ(icons[k].frame, k);
      EXPECT_EQ(icons[k].rest, (std::vector<double>{px, py})) << k;
      bool found = false;
      for (const auto& t : texts.Find(labels[k]))
        found |= t.x == px + 97 && t.y == py + 34 && t.font == res::font_ocr_28 && t.halign == 1 && t.valign == 1;
      EXPECT_TRUE(found) << labels[k];
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(EncounterPanelsTest, EachCardShowsItsRecordByValue) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(ReachMenu(h));
    h.SetGlobal(var::difficulty, 2);
    WriteCampaign(h, {}, 20, {}, {});
    ASSERT_NE(EnterEncounters(h), nullptr);
    // Records made by the test, in card order.
    struct Record {
      int type;
      double tag, hp, most, poisoned, armor, durability, level, experience, current, primary, primaryType, secondary,
          secondaryType, capacity, ammo;
    };
    const Record records[] = {
        // A soldier with a rifle of 30 rounds and 15 loaded, medium armour at half.
        {res::obj_soldier, 0, 50, 100, 0, 1, 50, 2, 140, 1, 0, 2, -1, -1, 30, 15},
        // A poisoned soldier, a magazine of 20 with 5 loaded (2.5 pips: 2), the secondary in hand.
        {res::obj_soldier, 1, 100, 80, 1, -1, 0, 1, 50, 2, 0, 3, 1, 4, 20, 5},
        // A medic at 0 hp with the antidote 7 in hand.
        {res::obj_medic, 0, 0, 100, 0, -1, 0, 3, 300, 1, 7, -1, -1, -1, 0, 0},
        // The first engineer: its kit's icon; the second: its melee weapon's class.
        {res::obj_engineer, 0, 10, 100, 0, -1, 0, 1, 0, 1, 4, -1, -1, -1, 0, 0},
        {res::obj_engineer, 1, 10, 100, 0, -1, 0, 1, 0, 1, 1, 0, -1, -1, 0, 0},
        // A soldier in a hazard suit, nothing in hand, 15 of 20 (7.5 pips: 8).
        {res::obj_soldier, 2, 100, 100, 0, 3, 0, 1, 0, 1, -1, 1, -1, -1, 20, 15},
    };
    for (const Record& r : records) {
      CInstance* i = h.Create(res::obj_enc_survivor_info, 0, 0);
      h.SetVar(i, var::type, r.type);
      h.SetVar(i, var::tag_number, r.tag);
      h.SetVar(i, var::avatar_face, res::spr_face);
      h.SetVar(i, var::hp, r.hp);
      h.SetVar(i, var::max_hit_points, r.most);
      h.SetVar(i, var::is_poisoned, r.poisoned);
      h.SetVar(i, var::equip_armor_type, r.armor);
      h.SetVar(i, var::equip_armor_durability, r.durability);
      h.SetVar(i, var::level, r.level);
      h.SetVar(i, var::experience, r.experience);
      h.SetVar(i, var::equip_current, r.current);
      h.SetVar(i, var::equip_primary, r.primary);
      h.SetVar(i, var::equip_primary_type, r.primaryType);
      h.SetVar(i, var::equip_secondary, r.secondary);
      h.SetVar(i, var::equip_secondary_type, r.secondaryType);
      h.SetVar(i, var::equip_primary_ammo, r.current == 1 ? r.ammo : 0);
      h.SetVar(i, var::equip_secondary_ammo, r.current == 2 ? r.ammo : 0);
      game_test::Builtin(h, "ds_map_replace", {h.Var(i, var::weapon_info), Str("capacity"), r.capacity});
    }
    SpriteLog sprites;
    const size_t mark = h.Console().size();
    ASSERT_TRUE(h.Step());
    // Bars filled to nothing are left out, not refused.
    EXPECT_EQ(h.Console().substr(mark).find("Error attempting"), std::string::npos) << h.Console().substr(mark);
    const auto at = [&](int sprite, double x, double y) {
      std::vector<DrawnSprite> found;
      for (const DrawnSprite& d : sprites.Of(sprite))
        if (d.rest.size() >= 2 && d.rest[d.rest.size() - 2] == x && d.rest.back() == y) found.push_back(d);
      return found;
    };
    const auto experience = [&](double level) { return Real(h.Call(res::level_get_experience, {level})); };
    for (size_t n = 0; n < std::size(records); ++n) {
      const Record& r = records[n];
      const double cx = kCardX + 89 * double(n % 3), cy = kCardY + 58 * double(n / 3);
      const auto face = at(res::spr_face, cx + 16, cy + 327);
      ASSERT_EQ(face.size(), 1u) << n;
      EXPECT_EQ(face[0].frame, r.tag);
      // Health: frame 4 when poisoned, none under a whole pixel.
      const auto health = at(res::spr_bar, cx + 21, cy + 360);
      if (std::floor(29 * r.hp / r.most) >= 1) {
        ASSERT_EQ(health.size(), 1u) << n;
        EXPECT_EQ(health[0].frame, r.poisoned > 0.5 ? 4 : 2);
        EXPECT_EQ(health[0].rest, (std::vector<double>{0, 0, std::floor(29 * r.hp / r.most), 6, cx + 21, cy + 360})) << n;
      } else {
        EXPECT_TRUE(health.empty()) << n;
      }
      // Armour: a soldier's, with a durability to show.
      const auto armour = at(res::spr_bar, cx + 21, cy + 367);
      const double durability = r.type == res::obj_soldier && r.armor >= 0 && r.armor < 3
                                    ? std::floor(29 * r.durability / Real(h.Call(res::armor_get_durability, {r.armor})))
                                    : 0;
      if (durability >= 1) {
        ASSERT_EQ(armour.size(), 1u) << n;
        EXPECT_EQ(armour[0].rest[2], durability) << n;
      } else {
        EXPECT_TRUE(armour.empty()) << n;
      }
      // Experience into the level; none yet shows no fill.
      const auto bar = at(res::spr_bar_mor, cx + 15, cy + 374);
      const double from = experience(r.level - 1), to = experience(r.level);
      const double gained = 79 * (r.experience - from) / (to - from);
      if (gained > 0) {
        ASSERT_EQ(bar.size(), 1u) << n;
        EXPECT_DOUBLE_EQ(bar[0].rest[2], gained) << n;
      } else {
        EXPECT_TRUE(bar.empty()) << n;
      }
    }
    // Pips: the rifle's 15 of 30 show five full of ten, 5 of 20 two (2.5 to even), 15 of 20 eight.
    const auto pips = [&](size_t n) {
      const double cx = kCardX + 89 * double(n % 3), cy = kCardY + 58 * double(n / 3);
      std::vector<double> frames;
      for (int k = 0; k < 12; ++k) {
        const auto p = at(res::spr_bul_1, cx + 58 + 4 * k, cy + 362);
        if (!p.empty()) frames.push_back(p[0].frame);
      }
      return frames;
    };
    EXPECT_EQ(pips(0), (std::vector<double>{0, 0, 0, 0, 0, 1, 1, 1, 1, 1}));
    EXPECT_EQ(pips(1), (std::vector<double>{0, 0, 1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(pips(5), (std::vector<double>{0, 0, 0, 0, 0, 0, 0, 0, 1, 1}));
    EXPECT_TRUE(pips(2).empty());
    // The icons in hand: rifle 2, the secondary rocket launcher 4, the medkit's and kit's icons,
    // the second engineer's melee class 0, and nothing for an empty hand.
    const double medkitIcon = Real(h.Call(res::antidot_get_small_icon, {7}));
    const double kitIcon = Real(h.Call(res::kit_get_small_icon, {4}));
    const double icons[] = {2, 4, medkitIcon, kitIcon, 0, -1};
    for (size_t n = 0; n < std::size(icons); ++n) {
      const double cx = kCardX + 89 * double(n % 3), cy = kCardY + 58 * double(n / 3);
      const auto icon = at(res::spr_interface_weapon_icon, cx + 58, cy + 327);
      if (icons[n] < 0) {
        EXPECT_TRUE(icon.empty()) << n;
      } else {
        ASSERT_EQ(icon.size(), 1u) << n;
        EXPECT_EQ(icon[0].frame, 2 * icons[n]) << n;
      }
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace encounter_panels_test
