// Rooms from text grids: obstacle runs, doors and windows turned along their walls, explicit
// instances winning over the grid, and the refusals (unknown character, a wall under an explicit
// door, a missed count, a zombie entry shut off from every survivor start).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <string>
#include <vector>

#include "tools/gamedata/manifest.h"
#include "tools/gamedata/maps.h"

namespace {

using gamedata::Instance;
using gamedata::ManifestError;

const char kLegend[] =
    "'#': {object: obj_wall, merge: true}\n"
    "'%': {object: obj_wall, merge: true}\n"
    "'D': {object: obj_door, turn: true}\n"
    "'W': {object: obj_window, turn: true}\n"
    "'S': {object: obj_soldier_spawn, start: true}\n"
    "'Z': {object: obj_zombie_spawn, entry: true}\n"
    "'a': {object: obj_ammo_crate}\n"
    "'.': {}\n";

std::vector<Instance> Place(const std::string& grid, const std::vector<Instance>& explicitInstances = {}) {
  return gamedata::PlaceGrid("maps/m.txt", grid, gamedata::ParseLegend("maps/legend.yaml", kLegend), explicitInstances);
}

std::string Text(const Instance& i) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%s %d,%d x%g y%g a%g", i.object.c_str(), i.x, i.y, i.xscale, i.yscale, i.angle);
  return buffer;
}

std::vector<std::string> Texts(const std::vector<Instance>& list) {
  std::vector<std::string> out;
  for (const Instance& i : list) out.push_back(Text(i));
  return out;
}

TEST(MapsTest, WallsMergeIntoHorizontalRunsThenVerticalSingles) {
  // Row 0 and column 0 are cell -1, so the grid's (1, 1) is the room's (0, 0).
  const auto placed = Place(
      "....\n"
      ".##%\n"
      ".#..\n"
      ".#.%\n"
      "....\n");
  EXPECT_EQ(Texts(placed), (std::vector<std::string>{
                               "obj_wall 0,0 x2 y1 a0",   // the run of two '#'
                               "obj_wall 88,0 x1 y1 a0",  // a lone '%' stays apart from the '#' run
                               "obj_wall 0,44 x1 y2 a0",  // the single '#' cells below merge downwards
                               "obj_wall 88,88 x1 y1 a0",
                           }));
}

TEST(MapsTest, DoorsTurnAlongTheirWallsAndOthersStandAtCellCentres) {
  const auto placed = Place(
      "..#..\n"
      "#D#W.\n"
      "..#.#\n"
      "a.S.Z\n");
  std::vector<std::string> texts = Texts(placed);
  // The door has walls left and right: turned 90; the window has walls above and below: 0.
  EXPECT_NE(std::find(texts.begin(), texts.end(), "obj_door 22,22 x1 y1 a90"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "obj_window 110,22 x1 y1 a0"), texts.end());
  // Cell -1 holds entry points outside the room.
  EXPECT_NE(std::find(texts.begin(), texts.end(), "obj_ammo_crate -22,110 x1 y1 a0"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "obj_zombie_spawn 154,110 x1 y1 a0"), texts.end());
}

TEST(MapsTest, AnExplicitInstanceOfTheSameObjectWinsOverTheGrid) {
  Instance crate;
  crate.object = "obj_ammo_crate";
  crate.x = 30, crate.y = 10;  // in the grid's cell (1, 1)
  Instance other;
  other.object = "obj_door";
  other.x = 30, other.y = 10;
  const auto placed = Place("..\n.a\n", {crate});
  EXPECT_TRUE(placed.empty());
  EXPECT_EQ(Place("..\n.a\n", {other}).size(), 1u);  // another object does not take the cell
}

TEST(MapsTest, BadGridsAreRefused) {
  Instance door;
  door.object = "obj_door";
  door.x = 50, door.y = 50;  // the grid's cell (2, 2)
  door.where = {"rooms.yaml", 9};
  struct Case {
    const char* what;
    std::string grid;
    std::vector<Instance> explicitInstances;
    std::string message;
  } cases[] = {
      {"unknown character", "..\n.?\n", {}, "maps/m.txt:2: column 2: no legend entry for '?'"},
      {"explicit door on a wall", "...\n...\n..#\n", {door}, "rooms.yaml:9: obj_door at (50, 50) stands on a wall"},
      {"zombie entry walled off", "Z#S\n.#.\n", {}, "maps/m.txt:1: the zombie entry in column 1 cannot reach a survivor start"},
      {"zombie entry and no start", "Z..\n", {}, "cannot reach a survivor start"},
  };
  for (const Case& c : cases) {
    std::string message;
    try {
      Place(c.grid, c.explicitInstances);
    } catch (const ManifestError& e) {
      message = e.what();
    }
    EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
  }
  // Doors count as open, windows too; the entry reaches the start through them.
  EXPECT_NO_THROW(Place("Z#S\n.D.\n"));
  EXPECT_NO_THROW(Place("Z#.\n.WS\n"));
}

TEST(MapsTest, ARoomTakesItsGridWhereTheInstanceListSaysAndChecksItsCounts) {
  const std::string game = "rooms: 1\n";
  const std::string objects =
      "objects:\n  obj_wall: {}\n  obj_door: {}\n  obj_window: {}\n  obj_soldier_spawn: {}\n  obj_zombie_spawn: {}\n"
      "  obj_ammo_crate: {}\n  obj_c: {}\n";
  auto load = [&](const std::string& room) {
    return gamedata::LoadManifestTexts({{"game.yaml", game},
                                        {"a.yaml", objects + room},
                                        {"maps/legend.yaml", kLegend},
                                        {"maps/r.txt", "....\n.##.\n.S.a\n"}});
  };
  const auto m = load("rooms:\n  r_a: {map: maps/r.txt, expect: {total: 5, obj_wall: 1}, instances: [[obj_c, 1, 1], map, [obj_c, 2, 2]]}\n");
  ASSERT_EQ(m.rooms[0].instances.size(), 5u);
  EXPECT_EQ(m.rooms[0].instances[0].object, "obj_c");
  EXPECT_EQ(m.rooms[0].instances[1].object, "obj_wall");
  EXPECT_EQ(m.rooms[0].instances[4].object, "obj_c");
  std::string message;
  try {
    load("rooms:\n  r_a: {map: maps/r.txt, expect: {obj_wall: 2}}\n");
  } catch (const ManifestError& e) {
    message = e.what();
  }
  EXPECT_NE(message.find("a.yaml:10: room \"r_a\" expects 2 obj_wall, has 1"), std::string::npos) << message;
}

}  // namespace
