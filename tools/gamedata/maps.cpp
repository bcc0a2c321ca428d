/*
 * Turns a room's text map into placed instances and floor tiles, and refuses a map in which a
 * zombie entry is cut off from the survivor starts. ParseLegend reads the YAML that gives the
 * characters their meaning; its result goes into PlaceGrid with the grid text and the room's
 * explicit instances, which are only read. PlaceGrid checks the characters, merges obstacles,
 * places the rest, lays the floor and last floods the cells from the starts. CellOf turns pixels
 * into cells and place turns cells into pixels; both put cell 1 at pixel 0, so they must change
 * together.
 */
#include "tools/gamedata/maps.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <set>
#include <sstream>

namespace gamedata {

namespace {

// Rows may differ in length. At answers a space for a position outside them, so neighbour lookups
// need no bounds test of their own.
struct Grid {
  std::vector<std::string> rows;
  char At(int r, int c) const {
    if (r < 0 || r >= int(rows.size()) || c < 0 || c >= int(rows[size_t(r)].size())) return ' ';
    return rows[size_t(r)][size_t(c)];
  }
};

// Grid cell (row, column) of a room position; the grid's first row and column are cell -1.
int CellOf(int position) { return (position >= 0 ? position / kCellSize : -1 - (-position - 1) / kCellSize) + 1; }

}  // namespace

Legend ParseLegend(const std::string& file, const std::string& text) {
  YAML::Node root;
  try {
    root = YAML::Load(text);
  } catch (const YAML::ParserException& e) {
    // The parser counts lines from 0, refusals from 1.
    throw ManifestError(Where{file, e.mark.line + 1}, e.msg);
  }
  // An empty text loads as a null node and is refused here too.
  if (!root.IsMap()) throw ManifestError(Where{file, 1}, "the legend is a map of character: {...}");
  Legend legend;
  for (const auto& kv : root) {
    const Where where{file, kv.first.Mark().line + 1};
    const std::string key = kv.first.as<std::string>();
    // The size is in bytes, so a character that takes several bytes in UTF-8 is refused; the grid
    // is read byte by byte as well.
    if (key.size() != 1) throw ManifestError(where, "a legend key is one character");
    LegendEntry e;
    e.where = where;
    const YAML::Node v = kv.second;
    // A character with no value after it keeps the defaults of LegendEntry.
    if (!v.IsNull()) {
      if (!v.IsMap()) throw ManifestError(where, "a legend entry is a map");
      for (const auto& field : v) {
        const std::string name = field.first.as<std::string>();
        // Only YAML's conversion errors are caught and reworded. The ManifestError for an unknown
        // key is not a YAML::Exception, so it passes through with its own message.
        try {
          if (name == "object") e.object = field.second.as<std::string>();
          else if (name == "merge") e.merge = field.second.as<bool>();
          else if (name == "turn") e.turn = field.second.as<bool>();
          else if (name == "start") e.start = field.second.as<bool>();
          else if (name == "entry") e.entry = field.second.as<bool>();
          else if (name == "block") e.block = field.second.as<bool>();
          else if (name == "floor") e.floor = field.second.as<bool>();
          else if (name == "tileset") e.tileset = field.second.as<std::string>();
          else throw ManifestError(where, "unknown key \"" + name + "\"");
        } catch (const YAML::Exception&) {
          throw ManifestError(where, "bad value of \"" + name + "\"");
        }
      }
    }
    if (e.merge && e.object.empty()) throw ManifestError(where, "a merged obstacle names its object");
    if (e.block && !e.object.empty()) throw ManifestError(where, "a blocked cell places nothing");
    if (!e.tileset.empty() && !e.floor) throw ManifestError(where, "only a floor cell takes a tile set");
    // Openness has no key of its own: it follows from merge and block, so this must come after the
    // fields are read.
    if (e.merge || e.block) e.open = false;
    legend[key[0]] = e;
  }
  return legend;
}

// Returns only what the grid itself adds. The explicit instances serve to keep cells from being
// filled twice, to add starts, entries and obstacles to the reachability check, and to be refused
// when they stand on a wall.
PlacedGrid PlaceGrid(const std::string& file, const std::string& text, const Legend& legend,
                     const std::vector<Instance>& explicitInstances) {
  Grid grid;
  {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      // Text with CRLF line ends would otherwise leave a carriage return as a last cell without a
      // legend entry.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      grid.rows.push_back(line);
    }
  }
  // A space is answered before the legend is searched, so a legend entry for the space character
  // has no effect.
  auto entryOf = [&](int r, int c) -> const LegendEntry& {
    static const LegendEntry kNothing;
    const char ch = grid.At(r, c);
    if (ch == ' ') return kNothing;
    auto it = legend.find(ch);
    if (it == legend.end())
      throw ManifestError(Where{file, r + 1}, std::string("column ") + std::to_string(c + 1) + ": no legend entry for '" + ch + "'");
    return it->second;
  };
  // Looks up each cell once for the refusal alone, so an unknown character is reported before
  // anything is placed and the later lookups cannot throw.
  for (int r = 0; r < int(grid.rows.size()); ++r)
    for (int c = 0; c < int(grid.rows[size_t(r)].size()); ++c) entryOf(r, c);
  auto obstacle = [&](int r, int c) { return entryOf(r, c).merge || entryOf(r, c).block; };
  // What an explicit instance's object is to the grid: a start, an entry, an obstacle.
  auto kindOf = [&](const Instance& i) {
    // Several characters may name the same object, so their flags are joined; an object the legend
    // does not name gets none.
    LegendEntry kind;
    kind.open = true;
    for (const auto& [ch, e] : legend)
      if (!e.object.empty() && e.object == i.object) {
        kind.turn |= e.turn, kind.start |= e.start, kind.entry |= e.entry, kind.merge |= e.merge;
      }
    return kind;
  };

  // Explicit doors, windows and spawn points must not stand on an obstacle.
  for (const Instance& i : explicitInstances) {
    // CellOf rounds down for negative positions too: pixel 0 is in cell 1 and pixel -1 in cell 0,
    // where plain division would put both in cell 1.
    const int r = CellOf(i.y), c = CellOf(i.x);
    if (!obstacle(r, c)) continue;
    for (const auto& [ch, e] : legend)
      if (e.object == i.object && (e.turn || e.start || e.entry))
        throw ManifestError(i.where, i.object + " at (" + std::to_string(i.x) + ", " + std::to_string(i.y) + ") stands on a wall of " +
                                         file + " (line " + std::to_string(r + 1) + ", column " + std::to_string(c + 1) + ")");
  }

  std::vector<Instance> placed;
  // With corner set the position is the cell's top left, from which a scaled obstacle stretches
  // right and down; otherwise it is the centre. Row 1, column 1 gives (0, 0) as a corner, and row
  // or column 0 lies at negative pixels.
  auto place = [&](const std::string& object, int r, int c, double xscale, double yscale, bool corner) {
    Instance i;
    i.object = object;
    i.x = (c - 1) * kCellSize + (corner ? 0 : kCellSize / 2);
    i.y = (r - 1) * kCellSize + (corner ? 0 : kCellSize / 2);
    i.xscale = xscale;
    i.yscale = yscale;
    i.where = Where{file, r + 1};
    return i;
  };

  // Obstacles: maximal horizontal runs of one character, then the single cells left merged
  // downwards with single cells of the same character.
  const int rows = int(grid.rows.size());
  // Marks the obstacle cells that have no equal neighbour in their row; the second pass uses them
  // up.
  std::vector<std::vector<bool>> single(static_cast<size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    const int width = int(grid.rows[size_t(r)].size());
    single[size_t(r)].assign(size_t(width), false);
    for (int c = 0; c < width;) {
      const char ch = grid.At(r, c);
      if (!entryOf(r, c).merge) {
        ++c;
        continue;
      }
      // Runs compare characters, not objects, so two characters for one object stay apart. With #
      // as a merged obstacle, "##.#" gives one instance at column 0 with xscale 2 and leaves
      // column 3 as a single.
      int end = c + 1;
      while (end < width && grid.At(r, end) == ch) ++end;
      if (end - c >= 2)
        placed.push_back(place(entryOf(r, c).object, r, c, end - c, 1, true));
      else
        single[size_t(r)][size_t(c)] = true;
      c = end;
    }
  }
  auto isSingle = [&](int r, int c) { return r < rows && c < int(single[size_t(r)].size()) && single[size_t(r)][size_t(c)]; };
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < int(single[size_t(r)].size()); ++c) {
      if (!single[size_t(r)][size_t(c)]) continue;
      int end = r + 1;
      while (isSingle(end, c) && grid.At(end, c) == grid.At(r, c)) single[size_t(end)][size_t(c)] = false, ++end;
      single[size_t(r)][size_t(c)] = false;
      placed.push_back(place(entryOf(r, c).object, r, c, 1, end - r, true));
    }

  // Everything else at the cell centres, unless an explicit instance of the object holds the cell.
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < int(grid.rows[size_t(r)].size()); ++c) {
      const LegendEntry& e = entryOf(r, c);
      if (e.merge || e.block || e.object.empty()) continue;
      bool taken = false;
      // Only the object and the cell are compared, so an explicit instance anywhere in the cell
      // replaces the grid's and keeps its own angle and scale.
      for (const Instance& i : explicitInstances) taken = taken || (i.object == e.object && CellOf(i.x) == c && CellOf(i.y) == r);
      if (taken) continue;
      Instance i = place(e.object, r, c, 1, 1, false);
      // Obstacles on both the left and the right turn the instance; blocked cells count as
      // obstacles here.
      if (e.turn && obstacle(r, c - 1) && obstacle(r, c + 1)) i.angle = 90;
      placed.push_back(i);
    }

  // A floor cell's tile says which of its sides meet a wall or window (north 1, east 2, south 4,
  // west 8): tile n of the set (left to right, ten to a row) draws the wall's edge and its shadow
  // on those sides, so the floor meets the walls cleanly; tile 0 is the plain floor. A doorway
  // keeps the plain floor's sides, so that an open door reads as the opening it is.
  const auto walled = [&](int r, int c) {
    if (r < 0 || r >= rows || c < 0 || c >= int(grid.rows[size_t(r)].size())) return false;
    const LegendEntry& e = entryOf(r, c);
    return !e.floor && (e.object == "obj_wall" || e.object == "obj_window");
  };
  PlacedGrid out;
  // Starts at 1 because row 0 and column 0 lie outside the room, at negative pixels.
  for (int r = 1; r < rows; ++r)
    for (int c = 1; c < int(grid.rows[size_t(r)].size()); ++c)
      if (entryOf(r, c).floor) {
        // Walls to the north and west give 1 + 8 = 9, the tenth tile of the first row; all four
        // sides give 15, column 5 of the second row.
        const int sides = (walled(r - 1, c) ? 1 : 0) | (walled(r, c + 1) ? 2 : 0) | (walled(r + 1, c) ? 4 : 0) | (walled(r, c - 1) ? 8 : 0);
        out.floor.push_back(RoomTile{(c - 1) * kCellSize, (r - 1) * kCellSize, sides % 10 * kCellSize, sides / 10 * kCellSize,
                                     entryOf(r, c).tileset});
      }

  // Every zombie entry reaches a survivor start through passable cells (doors are open). The
  // check covers the grid and the explicit starts and entries beyond it, whose cells are open.
  struct Point {
    int r, c;
    bool explicitInstance;
    int x, y;  // an explicit instance's position
    Where where;
  };
  std::vector<Point> starts, entries;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < int(grid.rows[size_t(r)].size()); ++c) {
      if (entryOf(r, c).start) starts.push_back({r, c, false, 0, 0, Where{file, r + 1}});
      if (entryOf(r, c).entry) entries.push_back({r, c, false, 0, 0, Where{file, r + 1}});
    }
  for (const Instance& i : explicitInstances) {
    const LegendEntry kind = kindOf(i);
    if (kind.start) starts.push_back({CellOf(i.y), CellOf(i.x), true, i.x, i.y, i.where});
    if (kind.entry) entries.push_back({CellOf(i.y), CellOf(i.x), true, i.x, i.y, i.where});
  }
  int width = 0;
  for (const std::string& row : grid.rows) width = std::max(width, int(row.size()));
  // The span starts as the grid and grows to hold each start and entry, so the offsets by rMin and
  // cMin below stay within the table.
  int rMin = 0, rMax = rows - 1, cMin = 0, cMax = width - 1;
  for (const std::vector<Point>* list : {&starts, &entries})
    for (const Point& p : *list) {
      rMin = std::min(rMin, p.r), rMax = std::max(rMax, p.r);
      cMin = std::min(cMin, p.c), cMax = std::max(cMax, p.c);
    }
  const int spanR = rMax - rMin + 1, spanC = cMax - cMin + 1;
  // Must come before the table is allocated, since one far-off spawn point would otherwise size
  // it.
  if (spanR > 4000 || spanC > 4000) throw ManifestError(Where{file, 1}, "the map and its explicit spawn points span too many cells");
  // The cells an explicit obstacle covers, by its placement scale, within the checked span.
  std::set<std::pair<int, int>> blocked;
  for (const Instance& i : explicitInstances) {
    if (!kindOf(i).merge) continue;
    // A negative scale stretches left or up, hence the ordering of the two ends below.
    const double x2 = i.x + kCellSize * i.xscale, y2 = i.y + kCellSize * i.yscale;
    const double left = std::min<double>(i.x, x2), right = std::max<double>(i.x, x2);
    const double top = std::min<double>(i.y, y2), bottom = std::max<double>(i.y, y2);
    // Clamped before the conversion, because a double outside the range of int has no defined
    // result.
    const auto cell = [](double position) { return CellOf(int(std::clamp(std::floor(position), -1e6, 1e6))); };
    // The far edge is exclusive: an obstacle at y 0 with yscale 1 ends where cell 2 begins, and
    // the - 1 keeps it to cell 1. Clipping to the span bounds the loops for huge scales.
    const int r0 = std::max(rMin, cell(top)), r1 = std::min(rMax, cell(std::ceil(bottom) - 1));
    const int c0 = std::max(cMin, cell(left)), c1 = std::min(cMax, cell(std::ceil(right) - 1));
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) blocked.insert({r, c});
  }
  auto open = [&](int r, int c) {
    // Tested first, so an explicit obstacle closes open grid cells and cells beyond the grid
    // alike.
    if (blocked.count({r, c})) return false;
    if (r < 0 || r >= rows || c < 0 || c >= int(grid.rows[size_t(r)].size())) return true;  // beyond the grid
    return entryOf(r, c).open;
  };
  std::vector<std::vector<bool>> reached(static_cast<size_t>(spanR), std::vector<bool>(static_cast<size_t>(spanC), false));
  std::deque<std::pair<int, int>> queue;
  // One flood from all the starts serves every entry. Start cells are seeded without asking open.
  for (const Point& p : starts)
    if (!reached[size_t(p.r - rMin)][size_t(p.c - cMin)]) {
      reached[size_t(p.r - rMin)][size_t(p.c - cMin)] = true;
      queue.emplace_back(p.r, p.c);
    }
  while (!queue.empty()) {
    auto [r, c] = queue.front();
    queue.pop_front();
    // Steps go to the four sides only, so a diagonal gap between two walls is no passage.
    const int dr[] = {1, -1, 0, 0}, dc[] = {0, 0, 1, -1};
    for (int k = 0; k < 4; ++k) {
      const int nr = r + dr[k], nc = c + dc[k];
      if (nr < rMin || nr > rMax || nc < cMin || nc > cMax || reached[size_t(nr - rMin)][size_t(nc - cMin)]) continue;
      if (!open(nr, nc)) continue;
      // Marked when queued, not when taken out, so a cell enters the queue at most once.
      reached[size_t(nr - rMin)][size_t(nc - cMin)] = true;
      queue.emplace_back(nr, nc);
    }
  }
  // A map without entries passes; one with an entry but no start is refused, as nothing was
  // reached.
  for (const Point& p : entries)
    if (!reached[size_t(p.r - rMin)][size_t(p.c - cMin)]) {
      if (!p.explicitInstance)
        throw ManifestError(p.where, "the zombie entry in column " + std::to_string(p.c + 1) + " cannot reach a survivor start");
      throw ManifestError(p.where, "the zombie entry at (" + std::to_string(p.x) + ", " + std::to_string(p.y) +
                                       ") cannot reach a survivor start through " + file);
    }
  out.instances = std::move(placed);
  return out;
}

}  // namespace gamedata
