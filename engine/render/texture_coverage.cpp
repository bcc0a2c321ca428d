// The coverage map of a texture and the rectangles of it that can show.
#include "engine/render/texture_coverage.h"

#include <algorithm>

namespace {

constexpr int kLargestSide = 8192;
constexpr int kVisibleProduct = 96;

}  // namespace

bool CoverageBuilder::Begin(int width, int height) {
  map_ = TextureCoverage{};
  rowsSeen_ = 0;
  if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide) return false;
  map_.width = width;
  map_.height = height;
  map_.columns = (width + kCoverageCell - 1) / kCoverageCell;
  map_.rows = (height + kCoverageCell - 1) / kCoverageCell;
  map_.cells.assign(size_t(map_.columns) * size_t(map_.rows), 0);
  return true;
}

void CoverageBuilder::Rows(int first, int count, const uint32_t* words) {
  if (map_.cells.empty() || !words || first != rowsSeen_ || count <= 0 || first + count > map_.height) {
    map_.cells.clear();  // out of order or out of the image: no map rather than a wrong one
    return;
  }
  std::vector<uint8_t> marks(size_t(map_.columns));
  const int columns = map_.columns, width = map_.width;
  for (int y = first; y < first + count; ++y) {
    const uint32_t* row = words + size_t(y - first) * size_t(width);
    uint8_t any = 0;
    for (int c = 0; c < columns; ++c) {
      const int x0 = c * kCoverageCell, x1 = std::min(width, x0 + kCoverageCell);
      uint32_t highest = 0;
      for (int x = x0; x < x1; ++x) highest = std::max(highest, row[x] >> 24);
      marks[size_t(c)] = uint8_t(highest);
      any |= uint8_t(highest);
    }
    if (!any) continue;
    // A cell's first and last texels reach the cells beside it: an interpolated fragment there
    // reads them.
    for (int c = 0; c < columns; ++c) {
      const int x0 = c * kCoverageCell, x1 = std::min(width, x0 + kCoverageCell);
      if (c > 0) marks[size_t(c - 1)] = std::max(marks[size_t(c - 1)], uint8_t(row[x0] >> 24));
      if (c + 1 < columns) marks[size_t(c + 1)] = std::max(marks[size_t(c + 1)], uint8_t(row[x1 - 1] >> 24));
    }
    const int r = y / kCoverageCell;
    const auto into = [&](int cellRow) {
      uint8_t* cells = map_.cells.data() + size_t(cellRow) * size_t(map_.columns);
      for (int c = 0; c < map_.columns; ++c) cells[c] = std::max(cells[c], marks[size_t(c)]);
    };
    into(r);
    if (y % kCoverageCell == 0 && r > 0) into(r - 1);
    if (y % kCoverageCell == kCoverageCell - 1 && r + 1 < map_.rows) into(r + 1);
  }
  rowsSeen_ = first + count;
}

TextureCoverage CoverageBuilder::Take() {
  if (map_.cells.empty() || rowsSeen_ != map_.height) return TextureCoverage{};
  TextureCoverage out = std::move(map_);
  map_ = TextureCoverage{};
  return out;
}

bool Coverage_VisibleRects(const TextureCoverage& map, const TexelRect& area, int minAlpha, int limit,
                           std::vector<TexelRect>* out) {
  out->clear();
  minAlpha = std::clamp(minAlpha, 1, 256);
  if (!map.Known() || map.cells.size() != size_t(map.columns) * size_t(map.rows)) return false;
  if (area.left < 0 || area.top < 0 || area.right > map.width || area.bottom > map.height || area.left >= area.right ||
      area.top >= area.bottom)
    return false;
  const int c0 = area.left / kCoverageCell, c1 = (area.right - 1) / kCoverageCell;
  const int r0 = area.top / kCoverageCell, r1 = (area.bottom - 1) / kCoverageCell;
  // The rectangles that reach the bottom of the row of cells above: runs of the row below with
  // the same extent continue them.
  size_t open = 0, openEnd = 0;
  int live = 0;
  for (int r = r0; r <= r1; ++r) {
    const uint8_t* cells = map.cells.data() + size_t(r) * size_t(map.columns);
    const int top = std::max(area.top, r * kCoverageCell), bottom = std::min(area.bottom, (r + 1) * kCoverageCell);
    const size_t rowStart = out->size();
    size_t above = open;
    for (int c = c0; c <= c1;) {
      if (cells[c] < minAlpha) {
        ++c;
        continue;
      }
      int end = c;
      while (end <= c1 && cells[end] >= minAlpha) ++end;
      const int left = std::max(area.left, c * kCoverageCell), right = std::min(area.right, end * kCoverageCell);
      c = end;
      while (above < openEnd && (*out)[above].left < left) ++above;
      if (above < openEnd && (*out)[above].left == left && (*out)[above].right == right && (*out)[above].bottom == top) {
        // Continued: moved to the end so that the rectangles open at this row stay together.
        TexelRect grown = (*out)[above];
        grown.bottom = bottom;
        (*out)[above].right = (*out)[above].left;  // emptied; dropped below
        out->push_back(grown);
        ++above;
      } else {
        out->push_back(TexelRect{left, top, right, bottom});
        ++live;
      }
      if (live > limit) {
        out->clear();
        return false;
      }
    }
    open = rowStart;
    openEnd = out->size();
  }
  // Drop the emptied ones.
  out->erase(std::remove_if(out->begin(), out->end(), [](const TexelRect& t) { return t.left >= t.right; }), out->end());
  return true;
}

int Coverage_MinTexelAlpha(int vertexAlpha) {
  if (vertexAlpha <= 0) return 256;
  return std::clamp((kVisibleProduct + vertexAlpha - 1) / vertexAlpha, 1, 256);
}
