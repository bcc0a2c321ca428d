// Rooms laid out as text grids: one character per 44-pixel cell, the first row and column being
// cell -1 (entry points just outside the room). A legend tells what each character places:
// obstacles merged into scaled runs, doors and windows turned along their walls, spawn points,
// crates, lights and markers at the cell centres, floor tiles, and blocked cells that place
// nothing (the cells under an obstacle the room places itself).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/gamedata/manifest.h"

namespace gamedata {

constexpr int kCellSize = 44;

struct LegendEntry {
  std::string object;   // empty: nothing placed (floor)
  bool merge = false;   // an obstacle: runs of the same character become one scaled instance
  bool turn = false;    // a door or window: rotated 90 between obstacles left and right
  bool start = false;   // a survivor start
  bool entry = false;   // a zombie entry, which must reach a survivor start
  bool block = false;   // an obstacle that places nothing: an explicit obstacle stands there
  bool floor = false;   // a floor cell, laid with a tile of the room's tile set
  std::string tileset;  // a floor cell laid from this tile set instead, in any room
  Where where;          // the entry's line in the legend
  bool open = true;     // passable for the reachability check (obstacles never are)
};
using Legend = std::map<char, LegendEntry>;

// Reads a legend: {"#": {object: obj_wall, merge: true}, ",": {floor: true, tileset: bg_x}, ...}.
Legend ParseLegend(const std::string& file, const std::string& text);

struct PlacedGrid {
  std::vector<Instance> instances;  // in reading order: obstacle runs first, then the rest by rows
  std::vector<RoomTile> floor;      // the floor cells inside the room, at their top-left corners
};

// What a grid places. Refuses an unknown character, an explicit door, window or spawn point on an
// obstacle cell and a zombie entry that cannot reach a survivor start through passable cells; the
// explicit starts, entries and obstacles (by the cells their scale covers) take part in that check,
// and cells beyond the grid's text are open. A grid object is left out when its cell already holds
// an explicit instance of the same object.
PlacedGrid PlaceGrid(const std::string& file, const std::string& text, const Legend& legend,
                     const std::vector<Instance>& explicitInstances);

}  // namespace gamedata
