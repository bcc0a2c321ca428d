// The crafting screen over the base map: the lists the schematic window makes by class, tag and
// weapon slots; the components bar (the hovered item's or mod's price against the stock, the stock
// red only when short); the armor list's purchases, mods and equipping, its hit boxes wherever
// the view stands, and the press on the armor already worn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/crafting_test_support.h"
#include "tests/game/draw_text_form.h"

namespace craft_screen_test {

namespace {

using namespace crafting_test;
using game_test::Describe;
using game_test::TextState;

constexpr int kLists[] = {res::obj_crafting_weapon_list, res::obj_crafting_weapon_engineer_list,
                          res::obj_crafting_armor_list, res::obj_crafting_medic_list, res::obj_crafting_engineer_list};

// A list as made: object, offset from the window, weapon class (-2 where the list has none).
struct Made {
  int object;
  double dx, dy, weaponClass;
  bool operator==(const Made&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Made& m) {
  return out << "{" << m.object << " at " << m.dx << ", " << m.dy << " class " << m.weaponClass << "}";
}

std::vector<Made> ListsMade(GameHarness& h) {
  CInstance* window = Only(h, res::obj_schematic_window);
  std::vector<Made> made;
  if (!window) return made;
  for (int object : kLists)
    for (CInstance* list : h.Instances(object)) {
      const bool weapon = object == res::obj_crafting_weapon_list || object == res::obj_crafting_weapon_engineer_list;
      made.push_back({object, list->x - window->x, list->y - window->y, weapon ? Real(h.Var(list, var::weapon_type)) : -2});
    }
  return made;
}

// Closes the overlay and takes the survivor away.
void CloseFor(GameHarness& h, CInstance* s) {
  h.Call(res::upgrade_close);
  Builtin(h, "instance_destroy", {}, s);
  h.Step();
}

TEST(CraftScreenTest, TheWindowMakesTheListsByClassTagAndWeaponSlots) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterBase(h));
    const struct {
      const char* name;
      int object;
      double tag, primary, secondary, armor;
      std::vector<Made> lists;
    } cases[] = {
        {"soldier with pistol, shotgun and armor",
         res::obj_soldier,
         0,
         1,
         3,
         1,
         {{res::obj_crafting_weapon_list, 117, 113, 1},
          {res::obj_crafting_weapon_list, 312, 113, 3},
          {res::obj_crafting_armor_list, 506, 100, -2}}},
        {"soldier with a rifle only", res::obj_soldier, 1, 2, -1, 0, {{res::obj_crafting_weapon_list, 117, 113, 2}}},
        {"soldier with a second slot only", res::obj_soldier, 2, -1, 4, 0, {{res::obj_crafting_weapon_list, 312, 113, 4}}},
        {"soldier with nothing", res::obj_soldier, 3, -1, -1, 0, {}},
        {"soldier with armor only", res::obj_soldier, 0, -1, -1, 1, {{res::obj_crafting_armor_list, 506, 100, -2}}},
        {"medic", res::obj_medic, 0, -1, -1, 0, {{res::obj_crafting_medic_list, 117, 113, -2}}},
        {"first engineer", res::obj_engineer, 0, -1, -1, 1, {{res::obj_crafting_engineer_list, 117, 113, -2}}},
        {"second engineer",
         res::obj_engineer,
         1,
         0,
         -1,
         1,
         {{res::obj_crafting_weapon_engineer_list, 117, 113, 0}, {res::obj_crafting_engineer_list, 302, 113, -2}}},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      CInstance* s = OpenFor(h, c.object, [&](CInstance* s) {
        h.SetVar(s, var::tag_number, c.tag);
        h.SetVar(s, var::equip_primary_type, c.primary);
        h.SetVar(s, var::equip_secondary_type, c.secondary);
        h.SetVar(s, var::equip_armor, c.armor);
      });
      ASSERT_TRUE(s);
      h.Step();
      EXPECT_EQ(ListsMade(h), c.lists);
      CloseFor(h, s);
      for (int object : kLists) EXPECT_TRUE(h.Instances(object).empty()) << object;
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The bar as the controller at (x, y) draws it: "COMPONENTS", the slash, the icon, the stock (red
// when short) and the price.
std::vector<std::string> Bar(double x, double y, double price, double stock) {
  const auto number = [](double v) { return game_test::NumberText(v); };
  return {Describe("draw_text", {x + 432, y + 431, "COMPONENTS"}, TextState(res::fnt_avenger_14, 0, 0, kGrey)),
          Describe("draw_text", {x + 502, y + 470, "/"}, TextState(res::font_ocr12, 1, 2, kGrey)),
          Describe("draw_sprite", {res::spr_resource_icon, 5, x + 362, y + 427}),
          Describe("draw_text", {x + 509, y + 470, number(stock)},
                   TextState(res::font_ocr12, 0, 2, price > stock ? kRed : kWhite)),
          Describe("draw_text", {x + 495, y + 470, number(price)}, TextState(res::font_ocr12, 2, 2, kWhite))};
}

// What the controller drew in the last step, but for the post effect's own drawing.
std::vector<std::string> BarDrawn(const game_test::DrawLog& log, CInstance* controller) {
  std::vector<std::string> drawn;
  for (const std::string& line : game_test::Drawn(log, controller))
    if (line.rfind("draw_text", 0) == 0 || line.rfind("draw_sprite(", 0) == 0) drawn.push_back(line);
  return drawn;
}

// Each armor's price against a stock that covers it and one that falls one short; nothing under
// the pointer reads 0; a mod over an armor shows the mod's price, and its description.
TEST(CraftScreenTest, TheBarShowsTheHoveredPriceAgainstTheStock) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterBase(h));
    CInstance* s = OpenFor(h, res::obj_soldier, [&](CInstance* s) {
      h.SetVar(s, var::equip_primary_type, -1);
      h.SetVar(s, var::equip_secondary_type, -1);
      h.SetVar(s, var::equip_armor, 1);
    });
    ASSERT_TRUE(s);
    CInstance* controller = Only(h, res::obj_craft_controller);
    CInstance* armor = Only(h, res::obj_crafting_armor_list);
    ASSERT_TRUE(controller && armor);
    const double x = controller->x, y = controller->y;
    // The middle of each armor's icon.
    const double icons[3][2] = {{-65, 27}, {34, 106}, {-54, 210}};
    for (int t = 0; t < 3; ++t) {
      const double price = Real(Element(h.Call(res::armor_get_price, {t}), 1));
      EXPECT_EQ(price, (std::vector<double>{25, 50, 75})[size_t(t)]);
      for (double stock : {price, price - 1}) {
        SCOPED_TRACE(testing::Message() << "armor " << t << " stock " << stock);
        SetResource(h, 5, stock);
        Point(h, armor, icons[t][0], icons[t][1]);
        game_test::DrawLog log;
        h.Step();
        EXPECT_EQ(BarDrawn(log, controller), Bar(x, y, price, stock));
        EXPECT_EQ(Real(h.Var(controller, var::metal_required)), price);
      }
    }
    // Nothing under the pointer.
    SetResource(h, 5, 7);
    Point(h, armor, 300, -150);
    {
      game_test::DrawLog log;
      h.Step();
      EXPECT_EQ(BarDrawn(log, controller), Bar(x, y, 0, 7));
    }
    // The medium armor's mod lies over its icon's top edge: the mod's price wins.
    Point(h, armor, 30, 77);
    game_test::DrawLog log;
    h.Step();
    EXPECT_EQ(Real(h.Global(var::mod_mouse_over)), 34);
    EXPECT_EQ(Real(h.Var(armor, var::armor_highlight)), 1);
    // The mod's description follows at the pointer, in GUI coordinates.
    const double mx = Real(Builtin(h, "device_mouse_x_to_gui", {0})), my = Real(Builtin(h, "device_mouse_y_to_gui", {0}));
    std::vector<std::string> want = Bar(x, y, ModPrice(h, 34), 7);
    want.push_back(Describe("draw_sprite", {res::spr_rollover_background, 0, mx - 111, my - 52}));
    want.push_back(Describe("draw_text_ext", {mx - 111, my - 52, "more armor hp#immunity to all bufs", -1, 250},
                            TextState(res::fnt_avenger_14, 1, 1, 0)));
    EXPECT_EQ(BarDrawn(log, controller), want);
    EXPECT_EQ(ModPrice(h, 34), 25);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// A soldier wearing no armor, every armor and mod locked: too few components buy nothing (no
// sound); the exact price buys, leaving 0, with experience; a bought armor is worn with its full
// durability, and pressing it again while worn is no repair; a mod over the armor buys only the
// mod, without experience; a mod of a locked armor cannot be bought.
TEST(CraftScreenTest, ArmorPurchasesModsAndEquipping) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    TaggedSounds sounds;
    ASSERT_TRUE(sounds.Found());
    ASSERT_TRUE(EnterBase(h));
    CInstance* s = OpenFor(h, res::obj_soldier, [&](CInstance* s) {
      h.SetVar(s, var::equip_primary_type, -1);
      h.SetVar(s, var::equip_secondary_type, -1);
      h.SetVar(s, var::equip_armor, 1);
      h.SetVar(s, var::equip_armor_type, -1);
      h.SetVar(s, var::experience, 0);
      for (int t = 0; t < 3; ++t) SetLock(h, res::armor_is_locked, s, {t}, 1);
    });
    ASSERT_TRUE(s);
    CInstance* armor = Only(h, res::obj_crafting_armor_list);
    ASSERT_TRUE(armor);
    const auto locked = [&](double t) { return Real(h.Call(res::armor_is_locked, {double(s->id), t})); };
    const auto modLocked = [&](double id) { return Real(h.Call(res::mod_is_locked_by_id, {double(s->id), id})); };

    // One short of the medium armor's 50.
    SetResource(h, 5, 49);
    Point(h, armor, 34, 120);
    Press(h);
    EXPECT_EQ(locked(1), 1);
    EXPECT_EQ(Resource(h, 5), 49);
    EXPECT_EQ(Real(h.Var(s, var::experience)), 0);
    EXPECT_TRUE(sounds.played().empty());

    // The exact price.
    SetResource(h, 5, 50);
    Press(h);
    EXPECT_EQ(locked(1), 0);
    EXPECT_EQ(Resource(h, 5), 0);
    EXPECT_EQ(Resource(h, 4), 0);
    EXPECT_EQ(Real(h.Var(s, var::experience)), 17.5);
    EXPECT_EQ(sounds.played(), (std::vector<TaggedSounds::Played>{{res::snd_anvil, "s-2"}}));
    EXPECT_EQ(Real(h.Var(s, var::equip_armor_type)), -1) << "bought, not yet worn";

    // Worn on the next press, at full durability; pressing it again while worn repairs nothing.
    Press(h);
    EXPECT_EQ(Real(h.Var(s, var::equip_armor_type)), 1);
    EXPECT_EQ(Real(h.Var(s, var::equip_armor_durability)), 100);
    h.SetVar(s, var::equip_armor_durability, 10);
    Press(h);
    EXPECT_EQ(Real(h.Var(s, var::equip_armor_durability)), 10);
    EXPECT_EQ(sounds.played().size(), 1u);

    // The mod over the medium armor: only the mod is bought.
    const double modPrice = ModPrice(h, 34);
    SetResource(h, 5, modPrice);
    h.SetVar(s, var::equip_armor_type, 0);
    Point(h, armor, 30, 77);
    Press(h);
    EXPECT_EQ(modLocked(34), 0);
    EXPECT_EQ(Resource(h, 5), 0);
    EXPECT_EQ(Real(h.Var(s, var::experience)), 17.5);
    EXPECT_EQ(Real(h.Var(s, var::equip_armor_type)), 0) << "the armor under the mod is not worn";
    EXPECT_EQ(sounds.played().back(), (TaggedSounds::Played{res::snd_anvil, "s-1"}));

    // The light armor's mod while the light armor is locked.
    SetResource(h, 5, 100);
    Point(h, armor, -67, -24);
    EXPECT_EQ(Real(h.Global(var::mod_mouse_over)), 32);
    Press(h);
    EXPECT_EQ(modLocked(32), 1);
    EXPECT_EQ(locked(0), 1);
    EXPECT_EQ(Resource(h, 5), 100);
    EXPECT_EQ(sounds.played().size(), 2u);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// With the view at its home and at x -291, y 43, each armor's icon is where the pointer finds
// and wears that armor.
TEST(CraftScreenTest, ArmorHitBoxesFollowTheView) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterBase(h));
    CInstance* session = h.Instances(res::obj_session_survival)[0];
    const double icons[3][2] = {{-65, 26}, {34, 103}, {-54, 202}};
    for (const auto& view : std::vector<std::pair<double, double>>{{0, 0}, {-291, 43}}) {
      SCOPED_TRACE(view.first);
      effects_test::Set(h, session, "view_xview", view.first, 0);
      effects_test::Set(h, session, "view_yview", view.second, 0);
      CInstance* s = OpenFor(h, res::obj_soldier, [&](CInstance* s) {
        h.SetVar(s, var::equip_primary_type, -1);
        h.SetVar(s, var::equip_secondary_type, -1);
        h.SetVar(s, var::equip_armor, 1);
        h.SetVar(s, var::equip_armor_type, -1);
        for (int t = 0; t < 3; ++t) SetLock(h, res::armor_is_locked, s, {t}, 0);
      });
      ASSERT_TRUE(s);
      ASSERT_EQ(ViewCorner(h), view);
      CInstance* armor = Only(h, res::obj_crafting_armor_list);
      ASSERT_TRUE(armor);
      EXPECT_EQ(armor->x, view.first + 1166);
      EXPECT_EQ(armor->y, view.second + 210);
      for (int t = 0; t < 3; ++t) {
        Point(h, armor, icons[t][0], icons[t][1]);
        EXPECT_EQ(Real(h.Var(armor, var::armor_highlight)), t);
        Press(h);
        EXPECT_EQ(Real(h.Var(s, var::equip_armor_type)), t);
      }
      // Beside the light armor's box: nothing.
      Point(h, armor, -92, 26);
      EXPECT_EQ(Real(h.Var(armor, var::armor_highlight)), -1);
      CloseFor(h, s);
    }
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// With no list on screen nothing clears the hovered mod: each mod type's description shows at the
// pointer, wrapped at 250, and the bar prices the mod as the catalogue does. With debugging on, the
// survivor's 41 mod locks and the hovered mod's price line are written too.
TEST(CraftScreenTest, EachModTypeHasItsDescriptionAndPrice) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    ASSERT_TRUE(EnterBase(h));
    CInstance* s = OpenFor(h, res::obj_soldier, [&](CInstance* s) {
      h.SetVar(s, var::equip_primary_type, -1);
      h.SetVar(s, var::equip_secondary_type, -1);
      h.SetVar(s, var::equip_armor, 0);
    });
    ASSERT_TRUE(s);
    CInstance* controller = Only(h, res::obj_craft_controller);
    ASSERT_TRUE(controller);
    SetResource(h, 5, 9);
    const struct {
      double mod, type, price;
      const char* text;
    } mods[] = {{32, 0, 12, "bonus to accuracy#bonus to critical chance"},
                {33, 1, 38, "more armor hp"},
                {34, 2, 25, "more armor hp#immunity to all bufs"},
                {2, 3, 2, "flash light on map"},
                {35, 4, 8, "Increase heal aura range"},
                {17, 5, 10, "adds piercing"},
                {3, 6, 4, "bonus to critical chance"},
                {8, 7, 9, "increases fire rate"},
                {27, 8, 8, "adds chance to stun enemy"},
                {0, 9, 5, "bonus to critical chance and critical damage"},
                {22, 10, 5, "adds one extra rocket"},
                {26, 11, 8, "adds chance to inflict poison"},
                {1, 12, 8, "bonus to accuracy"},
                {11, 13, 9, "increases range"},
                {10, 14, 10, "bonus to damage and adds more bullet fired per shoot"}};
    for (const auto& m : mods) {
      SCOPED_TRACE(m.text);
      EXPECT_EQ(Real(Element(h.Call(res::get_price_type_by_unique_id, {m.mod}), 1)), m.type);
      h.SetGlobal(var::mod_mouse_over, m.mod);
      game_test::DrawLog log;
      h.Step();
      const double mx = Real(Builtin(h, "device_mouse_x_to_gui", {0})), my = Real(Builtin(h, "device_mouse_y_to_gui", {0}));
      std::vector<std::string> want = Bar(controller->x, controller->y, m.price, 9);
      want.push_back(Describe("draw_sprite", {res::spr_rollover_background, 0, mx - 111, my - 52}));
      want.push_back(
          Describe("draw_text_ext", {mx - 111, my - 52, m.text, -1, 250}, TextState(res::fnt_avenger_14, 1, 1, 0)));
      EXPECT_EQ(BarDrawn(log, controller), want);
    }
    // Debugging: the locks, one line each, and the hovered mod's price and ids.
    h.SetGlobal(var::mod_mouse_over, 10);
    h.SetGlobal(var::debug, 1);
    game_test::DrawLog log;
    h.Step();
    h.SetGlobal(var::debug, 0);
    std::string locks;
    for (int i = 0; i <= 40; ++i) locks += std::to_string(i) + ": 1#";
    bool sawLocks = false, sawPrice = false;
    for (const game_test::DrawCall& c : log.Calls("draw_text")) {
      sawLocks = sawLocks || c.Text(2) == locks;
      sawPrice = sawPrice || c.Text(2) == "price: 10#global id: 10#t0: 11#t1, local id: 14";
    }
    EXPECT_TRUE(sawLocks);
    EXPECT_TRUE(sawPrice);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// Without the interface controller the stock reads 0: the bar says so and nothing is bought.
TEST(CraftScreenTest, WithoutAnInterfaceControllerNothingIsBought) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    TaggedSounds sounds;
    ASSERT_TRUE(EnterBase(h));
    CInstance* s = OpenFor(h, res::obj_soldier, [&](CInstance* s) {
      h.SetVar(s, var::equip_primary_type, -1);
      h.SetVar(s, var::equip_secondary_type, -1);
      h.SetVar(s, var::equip_armor, 1);
      SetLock(h, res::armor_is_locked, s, {0}, 1);
    });
    ASSERT_TRUE(s);
    SetResource(h, 5, 500);
    Clear(h, res::obj_interface_controller);
    h.Step();
    ASSERT_TRUE(h.Instances(res::obj_interface_controller).empty());
    CInstance* controller = Only(h, res::obj_craft_controller);
    CInstance* armor = Only(h, res::obj_crafting_armor_list);
    ASSERT_TRUE(controller && armor);
    Point(h, armor, -65, 27);
    game_test::DrawLog log;
    Press(h);
    EXPECT_EQ(BarDrawn(log, controller), Bar(controller->x, controller->y, 25, 0));
    EXPECT_EQ(Real(h.Call(res::armor_is_locked, {double(s->id), 0})), 1);
    EXPECT_TRUE(sounds.played().empty());
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The armor list draws before the weapon lists: the armor mod it hovers is seen by both weapon lists
// in the same frame (their locked levels dark at full alpha) and by the bar, and one press buys the
// mod once, through the armor list only.
TEST(CraftScreenTest, AModHoveredInTheArmorListIsSeenByTheWeaponListsDrawnAfter) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    TaggedSounds sounds;
    ASSERT_TRUE(EnterBase(h));
    CInstance* s = OpenFor(h, res::obj_soldier, [&](CInstance* s) {
      h.SetVar(s, var::equip_primary_type, 1);
      h.SetVar(s, var::equip_secondary_type, 3);
      h.SetVar(s, var::equip_armor, 1);
      SetLock(h, res::armor_is_locked, s, {1}, 0);
      for (int l = 0; l < 3; ++l) {
        SetLock(h, res::weapon_is_locked, s, {1, l}, 1);
        SetLock(h, res::weapon_is_locked, s, {3, l}, 1);
      }
    });
    ASSERT_TRUE(s);
    CInstance* armor = Only(h, res::obj_crafting_armor_list);
    CInstance* controller = Only(h, res::obj_craft_controller);
    ASSERT_TRUE(armor && controller);
    SetResource(h, 5, 100);
    Point(h, armor, 30, 77);
    ASSERT_EQ(Real(h.Global(var::mod_mouse_over)), 34);
    game_test::DrawLog log;
    Press(h);
    for (CInstance* list : h.Instances(res::obj_crafting_weapon_list)) {
      const int icon = Real(h.Var(list, var::weapon_type)) == 1 ? res::spr_pistol_icon : res::spr_shotgun_icon;
      std::vector<double> alphas;
      for (const game_test::DrawCall& c : log.Calls("draw_sprite_ext", list))
        if (c.Number(0) == icon) alphas.push_back(c.Number(8));
      EXPECT_EQ(alphas, (std::vector<double>{1, 1, 1})) << "locked levels under a hovered mod";
    }
    EXPECT_EQ(Real(h.Call(res::mod_is_locked_by_id, {double(s->id), 34})), 0);
    EXPECT_EQ(Resource(h, 5), 100 - ModPrice(h, 34));
    EXPECT_EQ(sounds.played(), (std::vector<TaggedSounds::Played>{{res::snd_anvil, "s-1"}}));
    EXPECT_EQ(Real(h.Var(controller, var::metal_required)), ModPrice(h, 34));
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace craft_screen_test
