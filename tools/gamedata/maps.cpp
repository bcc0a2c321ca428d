#include "tools/gamedata/maps.h"

#include <yaml-cpp/yaml.h>

#include <deque>
#include <sstream>

namespace gamedata {

namespace {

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
    throw ManifestError(Where{file, e.mark.line + 1}, e.msg);
  }
  if (!root.IsMap()) throw ManifestError(Where{file, 1}, "the legend is a map of character: {...}");
  Legend legend;
  for (const auto& kv : root) {
    const Where where{file, kv.first.Mark().line + 1};
    const std::string key = kv.first.as<std::string>();
    if (key.size() != 1) throw ManifestError(where, "a legend key is one character");
    LegendEntry e;
    const YAML::Node v = kv.second;
    if (!v.IsNull()) {
      if (!v.IsMap()) throw ManifestError(where, "a legend entry is a map");
      for (const auto& field : v) {
        const std::string name = field.first.as<std::string>();
        try {
          if (name == "object") e.object = field.second.as<std::string>();
          else if (name == "merge") e.merge = field.second.as<bool>();
          else if (name == "turn") e.turn = field.second.as<bool>();
          else if (name == "start") e.start = field.second.as<bool>();
          else if (name == "entry") e.entry = field.second.as<bool>();
          else throw ManifestError(where, "unknown key \"" + name + "\"");
        } catch (const YAML::Exception&) {
          throw ManifestError(where, "bad value of \"" + name + "\"");
        }
      }
    }
    if (e.merge) e.open = false;
    legend[key[0]] = e;
  }
  return legend;
}

std::vector<Instance> PlaceGrid(const std::string& file, const std::string& text, const Legend& legend,
                                const std::vector<Instance>& explicitInstances) {
  Grid grid;
  {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      grid.rows.push_back(line);
    }
  }
  auto entryOf = [&](int r, int c) -> const LegendEntry& {
    static const LegendEntry kNothing;
    const char ch = grid.At(r, c);
    if (ch == ' ') return kNothing;
    auto it = legend.find(ch);
    if (it == legend.end())
      throw ManifestError(Where{file, r + 1}, std::string("column ") + std::to_string(c + 1) + ": no legend entry for '" + ch + "'");
    return it->second;
  };
  for (int r = 0; r < int(grid.rows.size()); ++r)
    for (int c = 0; c < int(grid.rows[size_t(r)].size()); ++c) entryOf(r, c);
  auto obstacle = [&](int r, int c) { return entryOf(r, c).merge; };

  // Explicit doors, windows and spawn points must not stand on an obstacle.
  for (const Instance& i : explicitInstances) {
    const int r = CellOf(i.y), c = CellOf(i.x);
    if (!obstacle(r, c)) continue;
    for (const auto& [ch, e] : legend)
      if (e.object == i.object && (e.turn || e.start || e.entry))
        throw ManifestError(i.where, i.object + " at (" + std::to_string(i.x) + ", " + std::to_string(i.y) + ") stands on a wall of " +
                                         file + " (line " + std::to_string(r + 1) + ", column " + std::to_string(c + 1) + ")");
  }

  std::vector<Instance> placed;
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
  std::vector<std::vector<bool>> single(static_cast<size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    const int width = int(grid.rows[size_t(r)].size());
    single[size_t(r)].assign(size_t(width), false);
    for (int c = 0; c < width;) {
      const char ch = grid.At(r, c);
      if (!obstacle(r, c)) {
        ++c;
        continue;
      }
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
      if (e.merge || e.object.empty()) continue;
      bool taken = false;
      for (const Instance& i : explicitInstances) taken = taken || (i.object == e.object && CellOf(i.x) == c && CellOf(i.y) == r);
      if (taken) continue;
      Instance i = place(e.object, r, c, 1, 1, false);
      if (e.turn && obstacle(r, c - 1) && obstacle(r, c + 1)) i.angle = 90;
      placed.push_back(i);
    }

  // Every zombie entry reaches a survivor start through passable cells (doors are open).
  std::vector<std::pair<int, int>> starts, entries;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < int(grid.rows[size_t(r)].size()); ++c) {
      if (entryOf(r, c).start) starts.emplace_back(r, c);
      if (entryOf(r, c).entry) entries.emplace_back(r, c);
    }
  int width = 0;
  for (const std::string& row : grid.rows) width = std::max(width, int(row.size()));
  std::vector<std::vector<bool>> reached(static_cast<size_t>(rows), std::vector<bool>(static_cast<size_t>(width), false));
  std::deque<std::pair<int, int>> queue(starts.begin(), starts.end());
  for (auto [r, c] : starts) reached[size_t(r)][size_t(c)] = true;
  while (!queue.empty()) {
    auto [r, c] = queue.front();
    queue.pop_front();
    const int dr[] = {1, -1, 0, 0}, dc[] = {0, 0, 1, -1};
    for (int k = 0; k < 4; ++k) {
      const int nr = r + dr[k], nc = c + dc[k];
      if (nr < 0 || nr >= rows || nc < 0 || nc >= width || reached[size_t(nr)][size_t(nc)]) continue;
      if (nc >= int(grid.rows[size_t(nr)].size()) || !entryOf(nr, nc).open) continue;
      reached[size_t(nr)][size_t(nc)] = true;
      queue.emplace_back(nr, nc);
    }
  }
  for (auto [r, c] : entries)
    if (!reached[size_t(r)][size_t(c)])
      throw ManifestError(Where{file, r + 1}, "the zombie entry in column " + std::to_string(c + 1) + " cannot reach a survivor start");
  return placed;
}

}  // namespace gamedata
