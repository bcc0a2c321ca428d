// Rooms from text grids: obstacle runs, doors and windows turned along their walls, explicit
// instances winning over the grid, blocked cells and markers, the floor's tiles, explicit spawn
// points and obstacles in the reachability check, and the refusals (unknown character, a wall
// under an explicit door, a missed count, a zombie entry shut off from every survivor start, a bad
// colour, an unknown tile set).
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
    "'-': {object: obj_closed_area_invisible, merge: true}\n"
    "'+': {block: true}\n"
    "'1': {object: obj_enc_spawn_position}\n"
    "'.': {floor: true}\n";

std::vector<Instance> Place(const std::string& grid, const std::vector<Instance>& explicitInstances = {}) {
  return gamedata::PlaceGrid("maps/m.txt", grid, gamedata::ParseLegend("maps/legend.yaml", kLegend), explicitInstances).instances;
}

gamedata::PlacedGrid PlaceAll(const std::string& grid, const std::vector<Instance>& explicitInstances = {}) {
  return gamedata::PlaceGrid("maps/m.txt", grid, gamedata::ParseLegend("maps/legend.yaml", kLegend), explicitInstances);
}

Instance Explicit(const char* object, int x, int y, double xscale = 1, double yscale = 1) {
  Instance i;
  i.object = object;
  i.x = x, i.y = y;
  i.xscale = xscale, i.yscale = yscale;
  i.where = {"rooms.yaml", 7};
  return i;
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

TEST(MapsTest, BlockedCellsPlaceNothingAndMarkersStandAtCellCentres) {
  const auto placed = Place(
      ".....\n"
      ".--+1\n"
      ".-...\n");
  EXPECT_EQ(Texts(placed), (std::vector<std::string>{
                               "obj_closed_area_invisible 0,0 x2 y1 a0",  // the run of '-'
                               "obj_closed_area_invisible 0,44 x1 y1 a0",
                               "obj_enc_spawn_position 154,22 x1 y1 a0",  // '+' placed nothing
                           }));
}

TEST(MapsTest, FloorCellsInsideTheRoomAreLaidWithTiles) {
  const gamedata::PlacedGrid grid = PlaceAll(
      "....\n"
      ".a..\n"
      ".#.+\n");
  std::vector<std::pair<int, int>> tiles;
  for (const gamedata::RoomTile& t : grid.floor) tiles.emplace_back(t.x, t.y);
  // Row and column -1 lie outside the room; the crate, the wall and the blocked cell have no floor.
  EXPECT_EQ(tiles, (std::vector<std::pair<int, int>>{{44, 0}, {88, 0}, {44, 44}}));
}

TEST(MapsTest, ExplicitSpawnPointsAndObstaclesTakePartInTheReachabilityCheck) {
  auto refusal = [](const std::string& grid, const std::vector<Instance>& explicitInstances) {
    try {
      Place(grid, explicitInstances);
    } catch (const ManifestError& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  // A blocked cell shuts the way like a wall.
  EXPECT_NE(refusal("Z+S\n.+.\n", {}).find("cannot reach a survivor start"), std::string::npos);
  // An explicit wall two cells high across the only passage shuts it; one cell high does not.
  EXPECT_NE(refusal("Z.S\n...\n", {Explicit("obj_wall", 0, -44, 1, 2)}).find("maps/m.txt:1: the zombie entry in column 1"),
            std::string::npos);
  EXPECT_EQ(refusal("Z.S\n...\n", {Explicit("obj_wall", 0, -44, 1, 1)}), "");
  // A wall scaled leftwards covers the cells to the left of its position.
  EXPECT_NE(refusal("Z.S\n...\n", {Explicit("obj_wall", 44, -44, -1, 2)}).find("cannot reach"), std::string::npos);
  // Explicit entries beyond the grid stand on open cells and reach the start around it.
  EXPECT_EQ(refusal("S..\n", {Explicit("obj_zombie_spawn", -66, 0), Explicit("obj_zombie_spawn", 200, 300)}), "");
  // An explicit start serves the grid's entries, unless walls stand between them.
  EXPECT_EQ(refusal("Z..\n###\n", {Explicit("obj_soldier_spawn", 66, -22)}), "");
  EXPECT_NE(refusal("Z#.\n.#.\n", {Explicit("obj_soldier_spawn", 66, -22)}).find("cannot reach"), std::string::npos);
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

// The refusals of a room's map, colour and tile set, each with the file and line at fault.
TEST(MapsTest, BadRoomsAreRefusedWithTheirPlace) {
  const std::string objects =
      "objects:\n  obj_wall: {}\n  obj_door: {}\n  obj_window: {}\n  obj_soldier_spawn: {}\n  obj_zombie_spawn: {}\n"
      "  obj_ammo_crate: {}\n  obj_closed_area_invisible: {}\n  obj_enc_spawn_position: {}\n"
      "backgrounds:\n  bg_tiles: {size: [440, 440], tile: 44}\n  bg_plain: {}\n  bg_small_tiles: {size: [440, 440], tile: 22}\n";
  const std::string grid =
      "S.....\n"
      "..###.\n"
      "..#.#.\n"
      "..###.\n";
  struct Case {
    const char* what;
    std::string room;
    std::string message;
  } cases[] = {
      {"colour not a number", "  r_a: {instances: [{object: obj_ammo_crate, at: [1, 1], colour: white}]}\n",
       "b.yaml:2: a colour is a number from 0 to 0xFFFFFFFF, not \"white\""},
      {"colour beyond 32 bits", "  r_a: {instances: [{object: obj_ammo_crate, at: [1, 1], colour: 0x1FFFFFFFF}]}\n",
       "b.yaml:2: a colour is a number"},
      {"negative colour", "  r_a: {instances: [{object: obj_ammo_crate, at: [1, 1], colour: -1}]}\n", "b.yaml:2: a colour is a number"},
      {"room colour not a number", "  r_a: {colour: 12.5}\n", "b.yaml:2: a colour is a number"},
      {"unknown tile set", "  r_a: {map: maps/r.txt,\n    tileset: bg_none}\n", "b.yaml:3: no tile set \"bg_none\" for \"r_a\""},
      {"tile set of another tile size", "  r_a: {map: maps/r.txt, tileset: bg_small_tiles}\n", "b.yaml:2: \"bg_small_tiles\" is no tile set of 44-pixel tiles"},
      {"background that is no tile set", "  r_a: {map: maps/r.txt, tileset: bg_plain}\n", "is no tile set"},
      {"tile set without a map", "  r_a: {tileset: bg_tiles}\n", "b.yaml:2: room \"r_a\" has a tile set but no map"},
      {"walled-in explicit entry", "  r_a: {map: maps/r.txt, instances: [\n    [obj_zombie_spawn, 110, 66]]}\n",
       "b.yaml:3: the zombie entry at (110, 66) cannot reach a survivor start through maps/r.txt"},
      {"missed count", "  r_a: {map: maps/r.txt, expect: {total: 11, obj_wall: 3}}\n", "b.yaml:2: room \"r_a\" expects 3 obj_wall, has 4"},
      {"missed total", "  r_a: {map: maps/r.txt, expect: {total: 6}}\n", "b.yaml:2: room \"r_a\" expects 6 total, has 5"},
      {"count of a marker", "  r_a: {map: maps/r.txt, expect: {obj_enc_spawn_position: 1}}\n", "expects 1 obj_enc_spawn_position, has 0"},
      {"missed tile count", "  r_a: {map: maps/r.txt, tileset: bg_tiles, expect: {tiles: 8}}\n", "b.yaml:2: room \"r_a\" expects 8 tiles, has 7"},
      {"tiles counted without a tile set", "  r_a: {map: maps/r.txt, expect: {tiles: 7}}\n", "expects 7 tiles, has 0"},
  };
  for (const Case& c : cases) {
    std::string message;
    try {
      gamedata::LoadManifestTexts({{"game.yaml", "rooms: 1\n"},
                                   {"a.yaml", objects},
                                   {"b.yaml", "rooms:\n" + c.room},
                                   {"maps/legend.yaml", kLegend},
                                   {"maps/r.txt", grid}});
    } catch (const ManifestError& e) {
      message = e.what();
    }
    EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
  }
}

// A floor letter that names its own tile set lays it in any room, beside the room's own floor; the
// tile count covers both. A letter's tile set must be a tile set, and only floor takes one.
TEST(MapsTest, AFloorLetterLaysItsOwnTileSet) {
  const std::string legend = std::string(kLegend) +
                             "',': {floor: true, tileset: bg_other}\n";
  const std::string declarations =
      "objects:\n  obj_wall: {}\n  obj_soldier_spawn: {}\n"
      "backgrounds:\n  bg_tiles: {size: [440, 440], tile: 44}\n  bg_other: {size: [440, 440], tile: 44}\n"
      "  bg_plain: {}\n";
  const auto load = [&](const std::string& legendText, const std::string& room) {
    return gamedata::LoadManifestTexts({{"game.yaml", "rooms: 2\n"},
                                        {"a.yaml", declarations + "rooms:\n" + room},
                                        {"maps/legend.yaml", legendText},
                                        {"maps/r.txt", "....\n.,,.\n.#.,\n"}});
  };
  const gamedata::Manifest m = load(legend,
                                    "  r_a: {map: maps/r.txt, tileset: bg_tiles, expect: {tiles: 5}}\n"
                                    "  r_b: {map: maps/r.txt, expect: {tiles: 3}}\n");
  struct Tile {
    int x, y;
    std::string tileset;
    bool operator==(const Tile&) const = default;
  };
  const auto tiles = [](const gamedata::Room& r) {
    std::vector<Tile> out;
    for (const gamedata::RoomTile& t : r.tiles) out.push_back({t.x, t.y, t.tileset});
    return out;
  };
  // With a tile set of its own the room lays its plain floor too; without one only the letter's.
  EXPECT_TRUE(tiles(m.rooms[0]) == (std::vector<Tile>{{0, 0, "bg_other"}, {44, 0, "bg_other"}, {88, 0, ""}, {44, 44, ""},
                                                     {88, 44, "bg_other"}}));
  EXPECT_TRUE(tiles(m.rooms[1]) == (std::vector<Tile>{{0, 0, "bg_other"}, {44, 0, "bg_other"}, {88, 44, "bg_other"}}));
  const struct Case {
    const char* what;
    std::string legend;
    std::string message;
  } cases[] = {
      {"unknown tile set", std::string(kLegend) + "',': {floor: true, tileset: bg_none}\n",
       "maps/legend.yaml:12: no tile set \"bg_none\" for the floor letter ','"},
      {"background that is no tile set", std::string(kLegend) + "',': {floor: true, tileset: bg_plain}\n",
       "maps/legend.yaml:12: \"bg_plain\" is no tile set of 44-pixel tiles"},
      {"tile set on a letter that is no floor", std::string(kLegend) + "',': {object: obj_wall, tileset: bg_other}\n",
       "maps/legend.yaml:12: only a floor cell takes a tile set"},
  };
  for (const Case& c : cases) {
    std::string message;
    try {
      load(c.legend, "  r_a: {map: maps/r.txt}\n  r_b: {}\n");
    } catch (const ManifestError& e) {
      message = e.what();
    }
    EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
  }
}

// A room's colour flag, its instances' colours and its floor tiles as the manifest keeps them.
TEST(MapsTest, ColoursAndTilesAreKeptAsGiven) {
  const gamedata::Manifest m = gamedata::LoadManifestTexts(
      {{"game.yaml", "rooms: 1\n"},
       {"a.yaml",
        "objects:\n  obj_a: {}\n  obj_wall: {}\n  obj_soldier_spawn: {}\n  obj_zombie_spawn: {}\n"
        "backgrounds:\n  bg_tiles: {size: [440, 440], tile: 44}\n"
        "rooms:\n  r_a: {size: [88, 60], colour_drawn: false, map: maps/r.txt, tileset: bg_tiles, instances: [\n"
        "    {object: obj_a, at: [1, 1], colour: 0xAA0000FF}, {object: obj_a, at: [2, 2], colour: 4278190080}, [obj_a, 3, 3]]}\n"},
       {"maps/legend.yaml", kLegend},
       {"maps/r.txt", "....\n.#..\n....\n....\n"}});
  const gamedata::Room& r = m.rooms[0];
  EXPECT_FALSE(r.colourDrawn);
  ASSERT_EQ(r.instances.size(), 4u);
  EXPECT_EQ(r.instances[0].colour, 0xAA0000FFu);
  EXPECT_EQ(r.instances[1].colour, 0xFF000000u);
  EXPECT_EQ(r.instances[2].colour, 0xFFFFFFFFu);  // opaque white unless given
  // Floor cells inside the room's 88 x 60 pixels only.
  std::vector<std::pair<int, int>> tiles;
  for (const gamedata::RoomTile& t : r.tiles) tiles.emplace_back(t.x, t.y);
  EXPECT_EQ(tiles, (std::vector<std::pair<int, int>>{{44, 0}, {0, 44}, {44, 44}}));
}

}  // namespace
