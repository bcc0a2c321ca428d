// The squad part of the HUD strip, drawn by the controller: a tile per survivor on the grid of
// three columns, the selected survivor's panel drawn in its turn, element by element; cartridges
// by capacity, magazine and the mods that add one; the quick slots by class, slot in hand and tag;
// the class and level line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/game/draw_text_form.h"
#include "tests/game/survivor_test_support.h"

namespace soldier_panel_test {

namespace {

using namespace survivor_test;
using game_test::Describe;
using game_test::TextState;

constexpr double kWhite = 16777215;
constexpr double kX0 = -291, kY0 = 43;  // the strip's corner on the test map (its view shows it from y 43)

std::string Sprite(double sprite, double frame, double x, double y) { return Describe("draw_sprite", {sprite, frame, x, y}); }
std::string Part(double sprite, double frame, double w, double hgt, double x, double y) {
  return Describe("draw_sprite_part", {sprite, frame, 0, 0, w, hgt, x, y});
}

// Draws the squad part alone, as the controller, and gives its calls.
std::vector<std::string> DrawSquad(GameHarness& h, CInstance* ui, game_test::DrawLog& log) {
  log.Clear();
  h.Call(res::interface_draw_hud_soldier, {}, ui);
  return game_test::Drawn(log, ui);
}

void SetMagazine(GameHarness& h, CInstance* s, double current, double primary, double primaryType, double secondary,
                 double secondaryType, double capacity, double loaded) {
  h.SetVar(s, var::equip_current, current);
  h.SetVar(s, var::equip_primary, primary);
  h.SetVar(s, var::equip_primary_type, primaryType);
  h.SetVar(s, var::equip_secondary, secondary);
  h.SetVar(s, var::equip_secondary_type, secondaryType);
  SetWeaponStat(h, s, "capacity", capacity);
  h.SetVar(s, current == 2 ? var::equip_secondary_ammo : var::equip_primary_ammo, loaded);
}

void Unlock(GameHarness& h, CInstance* s, const std::vector<int>& ids) {
  std::vector<double> locks(41, 1);
  for (int id : ids) locks[size_t(id)] = 0;
  h.SetVar(s, var::mod_locked, Array2D({locks}));
}

// The cartridges drawn in a row at height y: their frames.
std::vector<double> Row(const game_test::DrawLog& log, double y) {
  std::vector<double> frames;
  for (const game_test::DrawCall& c : log.Calls("draw_sprite"))
    if (c.Number(0) == res::spr_bul_1 && c.Number(3) == y) frames.push_back(c.Number(1));
  return frames;
}
std::vector<double> Cartridges(double count, double loaded) {
  std::vector<double> frames;
  for (int k = 0; k < count; ++k) frames.push_back(k < loaded ? 0 : 1);
  return frames;
}

// The test map without its squad; its interface controller.
CInstance* WithoutSquad(GameHarness& h) {
  if (!h.GotoRoom(res::r_map_test)) return nullptr;
  Clear(h, res::abs_survivor);
  h.Step();
  return Interface(h);
}

TEST(SoldierPanelTest, TilesAndTheSelectedSurvivorsPanelElementByElement) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    HandlerStandIn survivors("rwl_Object_abs_survivor_Step_0", [](CInstance*, CInstance*) {});
    CInstance* ui = WithoutSquad(h);
    ASSERT_TRUE(ui);
    game_test::DrawLog log;
    EXPECT_TRUE(DrawSquad(h, ui, log).empty()) << "no squad, nothing";

    // A soldier with a level-1 rifle (capacity 20, 14 loaded) in hand, a pistol as secondary, in
    // light armor, poisoned, level 3, a level-up waiting; selected.
    CInstance* s = h.Create(res::obj_soldier, 400, 400);
    ASSERT_TRUE(s);
    SetMagazine(h, s, 1, 1, 2, 0, 1, 20, 14);
    h.SetVar(s, var::tag_number, 2);
    h.SetVar(s, var::hp, 90.5);
    h.SetVar(s, var::my_hp, 120);
    h.SetVar(s, var::is_poisoned, 1);
    h.SetVar(s, var::equip_armor_type, 0);
    h.SetVar(s, var::equip_armor_durability, 30);
    h.SetVar(s, var::level, 3);
    h.SetVar(s, var::experience, 400);
    h.SetVar(s, var::level_up_alert, 1);
    h.SetVar(s, var::name, Str("Mr. Pickle"));
    h.SetVar(s, var::icon, 1);
    Select(h, s);
    const double full = Real(h.Call(res::armor_get_durability, {0}));
    const double before = 100 * 2 + 5 * 4, span = 100 * 3 + 5 * 9 - before;  // levels 2 and 3 end there
    std::vector<std::string> want = {
        Sprite(res::spr_face, 2, kX0 + 16, kY0 + 327),
        Part(res::spr_bar, 4, std::floor(29 * 90.5 / 120), 6, kX0 + 20, kY0 + 360),
        Part(res::spr_bar, 1, std::floor(29 * 30 / full), 6, kX0 + 20, kY0 + 367),
        Part(res::spr_bar_mor, 1, 79 * (400 - before) / span, 6, kX0 + 15, kY0 + 374)};
    for (int k = 0; k < 10; ++k) want.push_back(Sprite(res::spr_bul_1, k < 7 ? 0 : 1, kX0 + 58 + 4 * k, kY0 + 362));
    want.push_back(Sprite(res::spr_interface_weapon_icon, 4, kX0 + 58, kY0 + 327));
    // The panel.
    want.push_back(Sprite(res::spr_rifle_icon, 3, kX0 + 215, kY0 + 205));
    want.push_back(Sprite(res::spr_face_outline, -1, kX0 + 16, kY0 + 327));
    want.push_back(Part(res::spr_body, 2, 73, 73, kX0 + 38, kY0 + 142));
    want.push_back(Part(res::spr_armor_avatar, 0, 96, 49, kX0 + 22, kY0 + 166));
    want.push_back(Describe("draw_sprite_stretched_ext", {res::spr_old_effect, -1, kX0 + 13, kY0 + 138, 124, 77, kWhite, 0.1}));
    want.push_back(Describe("draw_text", {kX0 + 76, kY0 + 120, "Mr. Pickle"}, TextState(res::font_op_16, 1, 2, 8421504)));
    want.push_back(Describe("draw_text", {kX0 + 76, kY0 + 137, "Military - [lv.3]"}, TextState(res::font_op_12, 1, 2, kWhite)));
    want.push_back(Describe("draw_text", {kX0 + 73, kY0 + 243, "90/120"}, TextState(res::font_op_16, 1, 2, 184)));
    want.push_back(Describe("draw_text", {kX0 + 73, kY0 + 266, "30/" + game_test::NumberText(full)},
                            TextState(res::font_op_12, 1, 2, 9068597)));
    want.push_back(Describe("draw_text", {kX0 + 213, kY0 + 262, "14/20"}, TextState(res::font_op_12, 1, 2, kWhite)));
    for (int k = 0; k < 20; ++k) want.push_back(Sprite(res::spr_bul_1, k < 14 ? 0 : 1, kX0 + 158 + 4 * k, kY0 + 260));
    want.push_back(Part(res::spr_bar_big, 3, 120 * 90.5 / 120, 6, kX0 + 13, kY0 + 239));
    want.push_back(Part(res::spr_bar_big, 1, 120 * 30 / full, 6, kX0 + 13, kY0 + 262));
    want.push_back(Part(res::spr_bar_mor, 1, 79, 6, kX0 + 159, kY0 + 121));
    want.push_back(Sprite(res::spr_interface_weapon_icon, 5, kX0 + 174, kY0 + 135));
    want.push_back(Sprite(res::spr_interface_weapon_icon, 2, kX0 + 215, kY0 + 135));
    want.push_back(Sprite(res::spr_level_up_alert, 0, kX0 + 138, kY0 + 216));
    EXPECT_EQ(DrawSquad(h, ui, log), want);
    EXPECT_EQ(Text(h.Var(ui, var::tx)), "Military");
    EXPECT_EQ(Real(h.Var(ui, var::imgn)), 1) << "the last cartridge was spent";

    // Levels 20 and 21; a class out of the three leaves the label.
    for (const auto& [level, line] : {std::pair{20.0, "Military - [lv.20]"}, std::pair{21.0, "Military - [lv.MAX]"}}) {
      h.SetVar(s, var::level, level);
      DrawSquad(h, ui, log);
      const auto texts = log.Calls("draw_text");
      ASSERT_GE(texts.size(), 2u);
      EXPECT_EQ(texts[1].Text(2), line);
    }
    h.SetVar(s, var::my_class, 7);
    DrawSquad(h, ui, log);
    EXPECT_EQ(log.Calls("draw_text").at(1).Text(2), "Military - [lv.MAX]");
    h.SetVar(s, var::my_class, 1);

    // Cartridges: capacity x magazine x the mod that adds one, in the tile (at most 10) and the
    // panel (at most 28); halves of the scaled count go to the even neighbour.
    const struct Case {
      double type, level, capacity, loaded;
      std::vector<int> mods;
      double tileLoaded, panelCount, panelLoaded;
      std::string numbers;
    } cases[] = {
        {2, 1, 20, 13, {}, 6, 20, 13, "13/20"},           // round(6.5) = 6
        {2, 1, 20, 15, {}, 8, 20, 15, "15/20"},           // round(7.5) = 8
        {2, 1, 40, 15, {}, 4, 28, 10, "15/40"},           // round(3.75), round(10.5) = 10
        {2, 1, 40, 5, {}, 1, 28, 4, "5/40"},              // round(1.25), round(3.5) = 4
        {3, 1, 5, 3, {10}, 3, 6, 3, "3/6"},               // the shotgun's extra shell
        {3, 1, 5, 3, {13}, 3, 5, 3, "3/5"},               // another level's mod
        {3, 2, 5, 3, {13}, 3, 6, 3, "3/6"},
        {4, 2, 1, 1, {25}, 1, 2, 1, "1/2"},
        {4, 1, 1, 1, {25}, 1, 1, 1, "1/1"},
        {0, 0, 0, 0, {}, 0, 0, 0, "0/0"},                 // melee: nothing to divide
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.numbers + " capacity " + std::to_string(c.capacity));
      SetMagazine(h, s, 1, c.level, c.type, -1, -1, c.capacity, c.loaded);
      Unlock(h, s, c.mods);
      DrawSquad(h, ui, log);
      EXPECT_EQ(Row(log, kY0 + 362), Cartridges(std::min(c.capacity, 10.0), c.tileLoaded));
      EXPECT_EQ(Row(log, kY0 + 260), Cartridges(c.panelCount, c.panelLoaded));
      const auto texts = log.Calls("draw_text");
      ASSERT_EQ(texts.size(), 5u);
      EXPECT_EQ(texts[4].Text(2), c.numbers);
    }
    // Neither slot in hand: no extra cartridge, no tile icon.
    SetMagazine(h, s, 0, 1, 3, -1, -1, 5, 0);
    Unlock(h, s, {10});
    DrawSquad(h, ui, log);
    EXPECT_EQ(log.Calls("draw_text").at(4).Text(2), "0/5");
    for (const auto& c : log.Calls("draw_sprite"))
      EXPECT_FALSE(c.Number(0) == res::spr_interface_weapon_icon && c.Number(3) == kY0 + 327) << "no tile icon";
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Squad tiles fill three columns of 89 pixels, rows 58 apart; quick slots by class, slot in hand
// and tag; an engineer's hazard suit over its portrait.
TEST(SoldierPanelTest, TheGridQuickSlotsAndClasses) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    HandlerStandIn survivors("rwl_Object_abs_survivor_Step_0", [](CInstance*, CInstance*) {});
    CInstance* ui = WithoutSquad(h);
    ASSERT_TRUE(ui);
    game_test::DrawLog log;
    std::vector<CInstance*> squad;
    for (int n = 1; n <= 7; ++n) {
      squad.push_back(h.Create(res::obj_medic, 300 + 44 * n, 400));
      std::vector<std::vector<double>> faces;
      DrawSquad(h, ui, log);
      const double face = Real(h.Var(squad[0], var::avatar_face));
      for (const auto& c : log.Calls("draw_sprite"))
        if (c.Number(0) == face) faces.push_back({c.Number(2), c.Number(3)});
      std::vector<std::vector<double>> want;
      for (int i = 0; i < n; ++i) want.push_back({kX0 + 16 + 89 * (i % 3), kY0 + 327 + 58 * (i / 3)});
      EXPECT_EQ(faces, want) << n;
    }
    for (CInstance* m : squad) Builtin(h, "instance_destroy", {}, m);
    h.Step();

    const auto slots = [&](CInstance* s) {
      Select(h, s);
      std::vector<std::vector<double>> found;
      DrawSquad(h, ui, log);
      for (const auto& c : log.Calls("draw_sprite"))
        if (c.Number(0) == res::spr_interface_weapon_icon && c.Number(3) == kY0 + 135) found.push_back({c.Number(1), c.Number(2)});
      return found;
    };
    const auto small = [&](int script, double item) { return Real(h.Call(script, {item})); };
    // A medic: antidote icons in both slots, the one in hand lit.
    CInstance* medic = h.Create(res::obj_medic, 400, 400);
    SetMagazine(h, medic, 2, 1, -1, 7, -1, 0, 0);
    EXPECT_EQ(slots(medic), (std::vector<std::vector<double>>{
                                {2 * small(res::antidot_get_small_icon, 1), kX0 + 174},
                                {2 * small(res::antidot_get_small_icon, 7) + 1, kX0 + 215}}));
    Builtin(h, "instance_destroy", {}, medic);
    // An engineer with tag 0: kits in both slots and a kit as the large icon.
    CInstance* e = h.Create(res::obj_engineer, 400, 400);
    h.SetVar(e, var::tag_number, 0);
    SetMagazine(h, e, 1, 3, -1, 1, -1, 0, 0);
    EXPECT_EQ(slots(e), (std::vector<std::vector<double>>{{2 * small(res::kit_get_small_icon, 3) + 1, kX0 + 174},
                                                          {2 * small(res::kit_get_small_icon, 1), kX0 + 215}}));
    const GameValue kit = h.Call(res::kit_get_icon, {3});
    const std::vector<std::string> kits = game_test::Drawn(log, ui);
    EXPECT_NE(std::find(kits.begin(), kits.end(), Sprite(Real(Element(kit, 0)), Real(Element(kit, 1)), kX0 + 215, kY0 + 205)),
              kits.end());
    // Another tag with the primary in hand: the melee class icon, lit, as the large icon; the tile
    // keeps the primary's class even with the kit in hand. The hazard suit over the portrait.
    h.SetVar(e, var::tag_number, 1);
    h.SetVar(e, var::equip_armor_type, 3);
    SetMagazine(h, e, 1, 2, 0, 1, -1, 0, 0);
    EXPECT_EQ(slots(e), (std::vector<std::vector<double>>{{1, kX0 + 174}, {2 * small(res::kit_get_small_icon, 1), kX0 + 215}}));
    const std::vector<std::string> drawn = game_test::Drawn(log, ui);
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), Sprite(res::spr_melee_icon, 5, kX0 + 215, kY0 + 205)), drawn.end());
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), Part(res::spr_engineer_armor_avatar, 0, 55, 54, kX0 + 40, kY0 + 161)),
              drawn.end());
    EXPECT_EQ(log.Calls("draw_text").at(3).Text(2), "0/0") << "an engineer shows no armor numbers";
    h.SetVar(e, var::equip_current, 2);
    DrawSquad(h, ui, log);
    const std::vector<std::string> second = game_test::Drawn(log, ui);
    EXPECT_NE(std::find(second.begin(), second.end(), Sprite(res::spr_interface_weapon_icon, 0, kX0 + 58, kY0 + 327)),
              second.end());
    h.SetVar(e, var::equip_armor_type, 4);
    DrawSquad(h, ui, log);
    for (const auto& c : log.Calls("draw_sprite_part")) EXPECT_NE(c.Number(0), res::spr_engineer_armor_avatar);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace soldier_panel_test
