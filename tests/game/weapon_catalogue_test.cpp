// The weapon catalogue: the statistics text as an ini document of its own, the weapon-info map a
// survivor fills from it for every weapon, and the names, descriptions, icons and ammunition of
// each class.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/game/survivor_test_support.h"

namespace weapon_catalogue_test {

namespace {

using namespace survivor_test;

constexpr const char* kKeys[] = {"muzzlex", "muzzley", "damage", "range", "capacity", "attack", "reload", "accuracy", "shot"};

// The text cut into its sections, each with its keys and values in order, checking the form of
// every line on the way: CR LF after each, none blank, no blank around "=".
using Section = std::pair<std::string, std::vector<std::pair<std::string, double>>>;
std::vector<Section> ParseIni(const std::string& text) {
  std::vector<Section> sections;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "a line without CR LF at " << at;
    if (end == std::string::npos) break;
    const std::string line = text.substr(at, end - at);
    at = end + 2;
    EXPECT_FALSE(line.empty()) << "a blank line before " << at;
    EXPECT_EQ(line.find_first_of(" \t\r\n"), std::string::npos) << line;
    if (line.empty()) continue;
    if (line.front() == '[') {
      EXPECT_EQ(line.back(), ']') << line;
      sections.push_back({line.substr(1, line.size() - 2), {}});
      continue;
    }
    const size_t equals = line.find('=');
    EXPECT_NE(equals, std::string::npos) << line;
    EXPECT_FALSE(sections.empty()) << line;
    if (equals == std::string::npos || sections.empty()) continue;
    sections.back().second.push_back({line.substr(0, equals), std::stod(line.substr(equals + 1))});
  }
  return sections;
}

TEST(WeaponCatalogueTest, TheStatisticsTextIsAnIniDocumentOfClassAndLevelSections) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    const std::string text = Text(h.Call(res::ini_weapon));
    EXPECT_EQ(text.size(), 1648u);
    const std::vector<Section> sections = ParseIni(text);
    // A level section: damage, range, capacity, attack, then reload and accuracy for the firearms
    // and the pellets for the shotgun; the unread critical keys close every one.
    using Keys = std::vector<std::pair<std::string, double>>;
    auto melee = [](double damage) { return Keys{{"damage", damage}, {"range", 60}, {"capacity", 0}, {"attack", 0}, {"cdamage", 0}, {"cchance", 0}}; };
    auto firearm = [](double damage, double range, double capacity, double attack, double accuracy) {
      return Keys{{"damage", damage}, {"range", range},   {"capacity", capacity}, {"attack", attack},
                  {"reload", 0},      {"accuracy", accuracy}, {"cdamage", 0},      {"cchance", 0}};
    };
    auto shotgun = [](double damage, double capacity, double attack, double accuracy, double shot) {
      return Keys{{"damage", damage}, {"range", 180},          {"capacity", capacity}, {"attack", attack}, {"reload", 0},
                  {"accuracy", accuracy}, {"shot", shot}, {"cdamage", 0},          {"cchance", 0}};
    };
    auto muzzle = [](double x, double y) { return Keys{{"muzzlex", x}, {"muzzley", y}, {"casingx", 0}, {"casingy", 0}}; };
    Keys shotgunClass = muzzle(24, 90);
    shotgunClass.push_back({"cdamage", 0});
    shotgunClass.push_back({"cchance", 0});
    const std::vector<Section> expected = {
        {"MELEE", {}},
        {"MELEE0", melee(45)},
        {"MELEE1", melee(75)},
        {"MELEE2", melee(90)},
        {"PISTOL", muzzle(24, 45)},
        {"PISTOL0", firearm(15, 320, 6, 28, 3)},
        {"PISTOL1", firearm(25, 320, 12, 20, 2)},
        {"PISTOL2", firearm(40, 320, 6, 34, 1)},
        {"RIFLE", muzzle(14, 90)},
        {"RIFLE0", firearm(10, 480, 20, 10, 4)},
        {"RIFLE1", firearm(10, 510, 22, 13, 6)},
        {"RIFLE2", firearm(8, 510, 25, 7, 11)},
        {"SHOTGUN", shotgunClass},
        {"SHOTGUN0", shotgun(15, 4, 42, 25, 5)},
        {"SHOTGUN1", shotgun(25, 5, 34, 20, 3)},
        {"SHOTGUN2", shotgun(37, 2, 60, 35, 6)},
        {"RPG0", firearm(500, 500, 1, 60, 2)},
        {"RPG1", firearm(500, 500, 1, 60, 1)},
        {"RPG2", firearm(500, 500, 1, 60, 0)},
    };
    EXPECT_EQ(sections, expected);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

// The nine statistics a map holds, in the order of kKeys.
std::vector<double> Stats(GameHarness& h, const GameValue& map) {
  std::vector<double> stats;
  for (const char* key : kKeys) stats.push_back(Real(h.Call(res::weapon_get_info, {map, key, -4})));
  return stats;
}

TEST(WeaponCatalogueTest, AMapIsFilledWithTheStatisticsOfTheWeaponAndItsFallbacks) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    const GameValue map = h.Call(res::weapon_create_info);
    // A fresh map: exactly the nine keys, all 0; a key outside them reads 0 as well.
    EXPECT_EQ(Real(Builtin(h, "ds_map_size", {map})), 9);
    EXPECT_EQ(Stats(h, map), std::vector<double>(9, 0));
    EXPECT_EQ(Real(h.Call(res::weapon_get_info, {map, "cdamage", -4})), 0);
    const struct {
      double weaponClass, level;
      std::vector<double> stats;  // muzzlex, muzzley, damage, range, capacity, attack, reload, accuracy, shot
    } weapons[] = {
        {0, 0, {0, 0, 45, 60, 0, 0, 0, 0, 1}},        {0, 1, {0, 0, 75, 60, 0, 0, 0, 0, 1}},
        {0, 2, {0, 0, 90, 60, 0, 0, 0, 0, 1}},        {1, 0, {24, 45, 15, 320, 6, 28, 0, 3, 1}},
        {1, 1, {24, 45, 25, 320, 12, 20, 0, 2, 1}},   {1, 2, {24, 45, 40, 320, 6, 34, 0, 1, 1}},
        {2, 0, {14, 90, 10, 480, 20, 10, 0, 4, 1}},   {2, 1, {14, 90, 10, 510, 22, 13, 0, 6, 1}},
        {2, 2, {14, 90, 8, 510, 25, 7, 0, 11, 1}},    {3, 0, {24, 90, 15, 180, 4, 42, 0, 25, 5}},
        {3, 1, {24, 90, 25, 180, 5, 34, 0, 20, 3}},   {3, 2, {24, 90, 37, 180, 2, 60, 0, 35, 6}},
        {4, 0, {0, 0, 500, 500, 1, 60, 0, 2, 1}},     {4, 1, {0, 0, 500, 500, 1, 60, 0, 1, 1}},
        {4, 2, {0, 0, 500, 500, 1, 60, 0, 0, 1}},
        // Any other class reads the melee sections; a level without a section gives the
        // fallbacks (attack 20, shot 1) while the muzzle still comes from the class.
        {7, 1, {0, 0, 75, 60, 0, 0, 0, 0, 1}},        {-1, 2, {0, 0, 90, 60, 0, 0, 0, 0, 1}},
        {2, 3, {14, 90, 0, 0, 0, 20, 0, 0, 1}},       {3, -1, {24, 90, 0, 0, 0, 20, 0, 0, 1}},
        {1, 0.5, {24, 45, 0, 0, 0, 20, 0, 0, 1}},
    };
    // One map refilled weapon after weapon: nothing of the one before survives.
    for (const auto& w : weapons) {
      SCOPED_TRACE(testing::Message() << "class " << w.weaponClass << " level " << w.level);
      h.Call(res::weapon_set_info, {map, w.weaponClass, w.level});
      EXPECT_EQ(Stats(h, map), w.stats);
      EXPECT_EQ(Real(Builtin(h, "ds_map_size", {map})), 9);
    }
    // Every one of the nine keys is written, also those that hold the same value for every weapon.
    for (const char* key : kKeys) Builtin(h, "ds_map_replace", {map, key, 99});
    h.Call(res::weapon_set_info, {map, 4, 2});
    EXPECT_EQ(Stats(h, map), (std::vector<double>{0, 0, 500, 500, 1, 60, 0, 0, 1}));
    // The statistics text is open only during the call: an ini document of the caller's is
    // discarded, and none is left open.
    Builtin(h, "ini_open_from_string", {"[a]\r\nb=5\r\n"});
    h.Call(res::weapon_set_info, {map, 1, 1});
    const size_t before = h.Console().size();
    EXPECT_EQ(Real(Builtin(h, "ini_read_real", {"a", "b", -3})), -3);
    EXPECT_NE(ConsoleSince(h, before).find("Trying to read from undefined INI file"), std::string::npos);
  });
  EXPECT_EQ(code, 0) << game.Console();
}

TEST(WeaponCatalogueTest, EachClassHasItsNamesDescriptionIconAndAmmunition) {
  GameHarness game;
  const int code = game.Run([](GameHarness& h) {
    const struct {
      double weaponClass;
      std::vector<std::string> names;
      std::string description;
      double icon, resource, ammoFrame;
    } classes[] = {
        {0, {"BASEBALL BAT", "FIRE AXE", "KATANA"}, "MELEE", res::spr_melee_icon, 0, 0},
        {1, {"COLLT", "BARE.TA", "MAGNUM"}, "PISTOL", res::spr_pistol_icon, 0, 1},
        {2, {"NF-20", "AKA-48", "BROWLING"}, "RIFLE", res::spr_rifle_icon, 0, 1},
        {3, {"REMINGTONE", "BENELYZ 33", "PEACE MAKER"}, "SHOTGUN", res::spr_shotgun_icon, 1, 7},
        {4, {"RPG", "B-12", "NF-87"}, "RPG", res::spr_soldier_rpg_icon, 2, 8},
        // Outside the catalogue: no name, no description, no icon, bullets and frame 0.
        {-1, {"", "", ""}, "", -1, 0, 0},
        {5, {"", "", ""}, "", -1, 0, 0},
        {2.5, {"", "", ""}, "", -1, 0, 0},
    };
    for (const auto& c : classes) {
      SCOPED_TRACE(testing::Message() << "class " << c.weaponClass);
      std::vector<std::string> names;
      for (int level = 0; level < 3; ++level) names.push_back(Text(h.Call(res::weapon_get_name, {c.weaponClass, level})));
      EXPECT_EQ(names, c.names);
      EXPECT_EQ(Text(h.Call(res::weapon_get_description, {c.weaponClass})), c.description);
      EXPECT_EQ(Real(h.Call(res::weapon_get_icon_sprite, {c.weaponClass})), c.icon);
      EXPECT_EQ(Real(h.Call(res::weapon_ammo_resource, {c.weaponClass})), c.resource);
      EXPECT_EQ(Real(h.Call(res::weapon_ammo_type, {c.weaponClass})), c.ammoFrame);
    }
    // A level outside 0-2 names no weapon.
    for (double level : {-1.0, 3.0, 1e300}) EXPECT_EQ(Text(h.Call(res::weapon_get_name, {1, level})), "") << level;
    // The class icons at their sizes.
    const struct {
      int sprite;
      double width;
    } icons[] = {{res::spr_melee_icon, 125}, {res::spr_pistol_icon, 80}, {res::spr_rifle_icon, 130},
                 {res::spr_shotgun_icon, 120}, {res::spr_soldier_rpg_icon, 94}};
    for (const auto& i : icons) EXPECT_EQ(Real(Builtin(h, "sprite_get_width", {i.sprite})), i.width) << i.sprite;
  });
  EXPECT_EQ(code, 0) << game.Console();
}

}  // namespace

}  // namespace weapon_catalogue_test
