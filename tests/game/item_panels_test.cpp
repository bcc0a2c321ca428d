// The survivor screen's paper doll, through the display that the upgrade overlay shows: the body
// with a soldier's armor and its bought mod (the medium armor pairs with the level-2 mod, the
// heavy with level 1) or an engineer's hazard suit, and, while it shows gear, the cards of the
// survivor's class in their order, each at its rows, in the text state the primary card sets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/draw_text_form.h"
#include "tests/game/survivor_test_support.h"

namespace item_panels_test {

namespace {

using namespace survivor_test;

using game_test::Arg;
using game_test::Describe;

constexpr double kWhite = 16777215, kGrey = 147 + 147 * 256 + 147 * 65536;
constexpr double kX = 600, kY = 400;  // where the display stands

// Texts of the cards are drawn left-aligned and vertically centred.
std::string State(int font, double colour) { return game_test::TextState(font, 0, 1, colour); }

std::string Sprite(double sprite, double frame, double x, double y) { return Describe("draw_sprite", {sprite, frame, x, y}); }
std::string Mod(double frame, double x, double y) {
  return Describe("draw_sprite_ext", {res::spr_mods, frame, x, y, 1, 1, 0, kWhite, 0.5});  // locked
}

struct Card {
  GameHarness& h;
  std::vector<std::string> want;

  void Text(double x, double y, const Arg& text, int font, double colour) {
    want.push_back(Describe("draw_text", {x, y, text}, State(font, colour)));
  }
  // A weapon card on its rows: picture, name, ammunition (not for melee), the locked mods at their
  // offsets, then the class mark and its description.
  void Weapon(double picture, double name, double second, double cls, double level, double ammoFrame, double amount,
              const std::vector<std::array<double, 3>>& mods) {
    const std::string word = Text0(h.Call(res::weapon_get_description, {cls}));
    want.push_back(Sprite(Real(h.Call(res::weapon_get_icon_sprite, {cls})), 2 * level + 1, kX + 146, kY + picture));
    want.push_back(Describe("draw_text_ext", {kX + 235, kY + name, Text0(h.Call(res::weapon_get_name, {cls, level})), -1, 200},
                            State(res::fnt_avenger_14, kWhite)));
    if (cls > 0) {
      Builtin(h, "draw_set_font", {res::fnt_avenger_14});
      const double w = Real(Builtin(h, "string_width", {Str(word)}));
      want.push_back(Sprite(res::spr_fly, ammoFrame, kX + 235 + w + 24, kY + second));
      Text(kX + 235 + w + 34, kY + second, amount, res::font_ocr12, kWhite);
    }
    for (const auto& [dx, dy, slot] : mods) want.push_back(Mod(2 * slot, kX + 146 + dx, kY + picture + dy));
    want.push_back(Sprite(res::spr_weapon_icon, cls, kX + 213, kY + picture));
    Text(kX + 235, kY + second, word, res::fnt_avenger_14, kGrey);
  }
  // A kit (icon script kit_get_icon) or antidote card on its rows.
  void Item(double picture, double name, int iconScript, int nameScript, double item) {
    const GameValue icon = h.Call(iconScript, {item});
    want.push_back(Sprite(Real(Element(icon, 0)), Real(Element(icon, 1)), kX + 146, kY + picture));
    want.push_back(Describe("draw_text_ext", {kX + 235, kY + name, Text0(h.Call(nameScript, {item})), -1, 200},
                            State(res::fnt_avenger_14, kWhite)));
  }
  static std::string Text0(const GameValue& v) { return game_test::Text(v); }
};

void Equip(GameHarness& h, CInstance* s, double tag, double primary, double primaryType, double secondary,
           double secondaryType, double armorType, double canWear) {
  h.SetVar(s, var::tag_number, tag);
  h.SetVar(s, var::equip_primary, primary);
  h.SetVar(s, var::equip_primary_type, primaryType);
  h.SetVar(s, var::equip_secondary, secondary);
  h.SetVar(s, var::equip_secondary_type, secondaryType);
  h.SetVar(s, var::equip_armor_type, armorType);
  h.SetVar(s, var::equip_armor, canWear);
}

void Unlock(GameHarness& h, CInstance* s, const std::vector<int>& ids) {
  std::vector<double> locks(41, 1);
  for (int id : ids) locks[size_t(id)] = 0;
  h.SetVar(s, var::mod_locked, Array2D({locks}));
}

TEST(ItemPanelsTest, TheBodyAndTheCardsOfEachClass) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterTestMap(h));
    // The body sprites are whole bodies, as the armor drawn over them.
    for (int body : {res::spr_body, res::spr_body_eng, res::spr_body_med}) {
      EXPECT_EQ(Real(Builtin(h, "sprite_get_width", {body})), 96);
      EXPECT_EQ(Real(Builtin(h, "sprite_get_height", {body})), 153);
      EXPECT_EQ(Real(Builtin(h, "sprite_get_xoffset", {body})), 48);
      EXPECT_EQ(Real(Builtin(h, "sprite_get_yoffset", {body})), 138);
    }
    CInstance* session = h.Instances(res::obj_session_survival).at(0);
    CInstance* display = h.Create(res::obj_survivor_display, kX, kY);
    ASSERT_TRUE(display);
    EXPECT_EQ(Real(h.Var(display, var::show_gear_info)), 0);
    SetResource(h, 0, 37);
    SetResource(h, 1, 7);
    game_test::DrawLog log;
    const auto show = [&](CInstance* s, double gear) {
      h.SetVar(session, var::upgrade_target, double(s->id));
      h.SetVar(display, var::show_gear_info, gear);
      log.Clear();
      h.Step();
      return game_test::Drawn(log, display);
    };

    {
      SCOPED_TRACE("a soldier: level-1 rifle, no secondary, heavy armor with its mod (33) bought");
      CInstance* s = h.Create(res::obj_soldier, 374, 374);
      Equip(h, s, 1, 1, 2, -1, -1, 2, 1);
      Unlock(h, s, {33});
      Card c{h, {Sprite(res::spr_body, 1, kX, kY), Sprite(res::spr_armor_avatar, 2, kX, kY),
                 Sprite(res::spr_mods, 3, kX, kY - 141)}};
      c.Weapon(-169, -180, -158, 2, 1, 1, 37, {{-1, -29, 12}, {-41, 11, 5}});
      c.want.push_back(Sprite(res::spr_armor_icon, 5, kX - 129, kY - 105));
      c.Text(kX - 162, kY - 178, Card::Text0(h.Call(res::armor_get_name, {2})), res::fnt_avenger_14, kWhite);
      c.want.push_back(Sprite(res::spr_armor_icon_mini, 0, kX - 177, kY - 158));
      c.Text(kX - 162, kY - 158, std::string("ARMOR"), res::fnt_avenger_14, kGrey);
      EXPECT_EQ(show(s, 1), c.want);
      // With the mod locked, the armor alone; without gear, the body alone.
      Unlock(h, s, {32, 34});
      c.want.erase(c.want.begin() + 2);
      EXPECT_EQ(show(s, 1), c.want);
      EXPECT_EQ(show(s, 0), (std::vector<std::string>{Sprite(res::spr_body, 1, kX, kY), Sprite(res::spr_armor_avatar, 2, kX, kY)}));

      // Medium armor pairs with the level-2 mod (34); a rifle and a shotgun show each its own
      // ammunition; the caption only for a soldier that can wear armor.
      Equip(h, s, 0, 1, 2, 0, 3, 1, 0);
      Unlock(h, s, {34});
      Card d{h, {Sprite(res::spr_body, 0, kX, kY), Sprite(res::spr_armor_avatar, 1, kX, kY),
                 Sprite(res::spr_mods, 5, kX - 2, kY - 141)}};
      d.Weapon(-169, -180, -158, 2, 1, 1, 37, {{-1, -29, 12}, {-41, 11, 5}});
      d.Weapon(-65, -76, -54, 3, 0, 7, 7, {{-8, -21, 9}, {-33, 3, 3}});
      d.want.push_back(Sprite(res::spr_armor_icon, 3, kX - 129, kY - 105));
      d.Text(kX - 162, kY - 178, Card::Text0(h.Call(res::armor_get_name, {1})), res::fnt_avenger_14, kWhite);
      EXPECT_EQ(show(s, 1), d.want);
      // Light armor with its mod (32); no primary level but a class: the class mark still shows.
      Equip(h, s, 0, -1, 1, -1, -1, 0, 0);
      Unlock(h, s, {32});
      Card e{h, {Sprite(res::spr_body, 0, kX, kY), Sprite(res::spr_armor_avatar, 0, kX, kY), Sprite(res::spr_mods, 1, kX, kY - 145)}};
      e.want.push_back(Sprite(res::spr_weapon_icon, 1, kX + 213, kY - 169));
      e.Text(kX + 235, kY - 158, std::string("PISTOL"), res::fnt_avenger_14, kGrey);
      e.want.push_back(Sprite(res::spr_armor_icon, 1, kX - 129, kY - 105));
      e.Text(kX - 162, kY - 178, Card::Text0(h.Call(res::armor_get_name, {0})), res::fnt_avenger_14, kWhite);
      EXPECT_EQ(show(s, 1), e.want);
      // A level but no class in the primary slot (a soldier whose tag gives it no weapons): no
      // primary card, nothing refused, and the secondary card as ever.
      Equip(h, s, 0, 0, -1, 0, 3, -1, 0);
      Card f{h, {Sprite(res::spr_body, 0, kX, kY)}};
      f.Weapon(-65, -76, -54, 3, 0, 7, 7, {{-8, -21, 9}, {-33, 3, 3}});
      const size_t mark = h.Console().size();
      EXPECT_EQ(show(s, 1), f.want);
      EXPECT_EQ(ConsoleSince(h, mark).find("non-existing"), std::string::npos) << ConsoleSince(h, mark);
      Clear(h, res::obj_soldier);
    }
    {
      SCOPED_TRACE("a medic: two antidote cards, never an armor card");
      CInstance* s = h.Create(res::obj_medic, 374, 374);
      h.SetVar(s, var::avatar_body, res::spr_body_med);
      Equip(h, s, 1, 1, -1, 7, -1, 0, 1);
      Card c{h, {Sprite(res::spr_body_med, 1, kX, kY)}};
      c.Item(-169, -180, res::antidot_get_icon, res::antidot_get_name, 1);
      c.Item(-65, -76, res::antidot_get_icon, res::antidot_get_name, 7);
      EXPECT_EQ(show(s, 1), c.want);
      Clear(h, res::obj_medic);
    }
    {
      SCOPED_TRACE("engineers: tag 0 with kits and the hazard suit, another with a weapon and the radar");
      CInstance* s = h.Create(res::obj_engineer, 374, 374);
      h.SetVar(s, var::avatar_body, res::spr_body_eng);
      Equip(h, s, 0, 3, -1, 1, -1, 3, 0);
      Card c{h, {Sprite(res::spr_body_eng, 0, kX, kY), Sprite(res::spr_engineer_armor_avatar, 0, kX, kY - 101)}};
      c.Item(-169, -180, res::kit_get_icon, res::kit_get_name, 3);
      c.Item(-65, -76, res::kit_get_icon, res::kit_get_name, 1);
      c.want.push_back(Sprite(res::spr_engineer_armor_avatar, 7, kX - 129, kY - 105));
      c.Text(kX - 162, kY - 178, Card::Text0(h.Call(res::armor_get_name, {3})), res::fnt_avenger_14, kWhite);
      EXPECT_EQ(show(s, 1), c.want);

      Equip(h, s, 1, 2, 0, 2, -1, 4, 0);
      Card d{h, {Sprite(res::spr_body_eng, 1, kX, kY)}};
      d.Weapon(-169, -180, -158, 0, 2, 0, 0, {{27, -16, 8}, {-6, 19, 11}});
      d.Item(-65, -76, res::kit_get_icon, res::kit_get_name, 2);
      d.want.push_back(Sprite(res::spr_engineer_icons_armor, 3, kX - 129, kY - 105));
      d.Text(kX - 162, kY - 178, Card::Text0(h.Call(res::armor_get_name, {4})), res::fnt_avenger_14, kWhite);
      EXPECT_EQ(show(s, 1), d.want);
      // Light armor on an engineer draws no card and nothing over the body.
      Equip(h, s, 1, -1, -1, -1, -1, 0, 0);
      EXPECT_EQ(show(s, 1), (std::vector<std::string>{Sprite(res::spr_body_eng, 1, kX, kY)}));
    }
    // No survivor: nothing.
    h.SetVar(session, var::upgrade_target, -4);
    log.Clear();
    h.Step();
    EXPECT_TRUE(game_test::Drawn(log, display).empty());

    // Each menu of the overlay puts up its own display: the crafting and inventory menus with the
    // gear, the skills menu with the body alone.
    const struct Menu {
      int script;
      double x, y, gear;
    } menus[] = {{res::upgrade_create_menu_craft, 210, 385, 1},
                 {res::upgrade_create_menu_inventory, 562, 384, 1},
                 {res::upgrade_create_menu_skilldex, 562, 384, 0}};
    for (const Menu& m : menus) {
      h.Call(m.script, {-4, 10, 20});
      h.Step();
      const std::vector<CInstance*> displays = h.Instances(res::obj_survivor_display);
      ASSERT_EQ(displays.size(), 1u) << m.script;
      EXPECT_EQ(displays[0]->x, m.x);
      EXPECT_EQ(displays[0]->y, m.y);
      EXPECT_EQ(Real(h.Var(displays[0], var::show_gear_info)), m.gear);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace item_panels_test
