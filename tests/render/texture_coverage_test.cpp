// The coverage map of a decoded image (the highest alpha each cell's fragments can read) and the
// rectangles of an area that can show under a quad's alpha.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "engine/render/texture_coverage.h"

namespace {

constexpr int kCell = kCoverageCell;

struct Image {
  int width, height;
  std::vector<uint32_t> words;
  Image(int w, int h) : width(w), height(h), words(size_t(w) * size_t(h), 0x00FFFFFFu) {}
  void Set(int x, int y, uint32_t alpha) { words[size_t(y) * size_t(width) + size_t(x)] = alpha << 24 | 0x808080u; }
};

// The map of an image given in bands of `band` rows, as a decoder gives them.
TextureCoverage MapOf(const Image& image, int band = 7) {
  CoverageBuilder builder;
  EXPECT_TRUE(builder.Begin(image.width, image.height));
  for (int y = 0; y < image.height; y += band)
    builder.Rows(y, std::min(band, image.height - y), image.words.data() + size_t(y) * size_t(image.width));
  return builder.Take();
}

int Cell(const TextureCoverage& map, int column, int row) { return map.cells[size_t(row) * size_t(map.columns) + size_t(column)]; }

// A texel reaches its own cell and, on a cell's edge, the cell beside it (an interpolated
// fragment there reads it); the highest alpha wins; the rest stays clear.
TEST(TextureCoverage, ATexelReachesItsCellAndTheNeighboursOneTexelAway) {
  const int w = 5 * kCell + 3, h = 4 * kCell;  // a partial last column of cells
  struct Case {
    int x, y;
    std::vector<std::pair<int, int>> cells;  // every cell the texel reaches
  };
  const Case cases[] = {
      {kCell + 5, kCell + 5, {{1, 1}}},
      {kCell, kCell + 5, {{0, 1}, {1, 1}}},                               // first column of a cell
      {2 * kCell - 1, kCell + 5, {{1, 1}, {2, 1}}},                       // last column
      {kCell + 5, 2 * kCell, {{1, 1}, {1, 2}}},                           // first row
      {2 * kCell - 1, 2 * kCell - 1, {{1, 1}, {2, 1}, {1, 2}, {2, 2}}},   // a corner reaches four
      {0, 0, {{0, 0}}},                                                   // the image's edges reach nothing beyond
      {w - 1, h - 1, {{5, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    Image image(w, h);
    image.Set(c.x, c.y, 200);
    const TextureCoverage map = MapOf(image);
    ASSERT_TRUE(map.Known());
    ASSERT_EQ(map.columns, 6);
    ASSERT_EQ(map.rows, 4);
    int marked = 0;
    for (int r = 0; r < map.rows; ++r)
      for (int col = 0; col < map.columns; ++col) marked += Cell(map, col, r) != 0;
    EXPECT_EQ(marked, int(c.cells.size()));
    for (const auto& [col, r] : c.cells) EXPECT_EQ(Cell(map, col, r), 200) << col << "," << r;
  }
  Image both(w, h);
  both.Set(3, 3, 40);
  both.Set(kCell - 3, kCell - 2, 250);
  both.Set(5, 1, 7);
  EXPECT_EQ(Cell(MapOf(both), 0, 0), 250);
}

// A map is made only from a whole image given in order; sizes it cannot hold make none.
TEST(TextureCoverage, OnlyAWholeImageInOrderMakesAMap) {
  Image image(40, 40);
  image.Set(1, 1, 255);
  CoverageBuilder skipped;
  ASSERT_TRUE(skipped.Begin(40, 40));
  skipped.Rows(0, 10, image.words.data());
  skipped.Rows(20, 20, image.words.data() + 20 * 40);  // rows 10..19 never came
  EXPECT_FALSE(skipped.Take().Known());
  CoverageBuilder shortOne;
  ASSERT_TRUE(shortOne.Begin(40, 40));
  shortOne.Rows(0, 39, image.words.data());
  EXPECT_FALSE(shortOne.Take().Known());
  CoverageBuilder past;
  ASSERT_TRUE(past.Begin(40, 40));
  past.Rows(0, 41, image.words.data());
  EXPECT_FALSE(past.Take().Known());
  for (auto [w, h] : {std::pair{0, 4}, {4, 0}, {-1, 4}, {8193, 4}, {4, 1 << 30}}) {
    CoverageBuilder builder;
    EXPECT_FALSE(builder.Begin(w, h)) << w << "x" << h;
    EXPECT_FALSE(builder.Take().Known());
  }
}

// The rectangles of an area: the cells that reach the alpha asked for, cut to the area, runs of a
// row merged and runs of the same extent in the rows below merged with them.
TEST(TextureCoverage, VisibleRectanglesAreTheReachingCellsMergedAndCutToTheArea) {
  // Cells (column, row) lit: a 3 x 2 block at (1..3, 1..2) of alpha 255, and one cell (5, 1) of
  // alpha 30; a faint one (0, 3) of alpha 2.
  const int w = 6 * kCell, h = 4 * kCell;
  Image image(w, h);
  for (int r = 1; r <= 2; ++r)
    for (int c = 1; c <= 3; ++c) image.Set(c * kCell + 4, r * kCell + 4, 255);
  image.Set(5 * kCell + 4, kCell + 4, 30);
  image.Set(4, 3 * kCell + 4, 2);
  const TextureCoverage map = MapOf(image);
  std::vector<TexelRect> rects;
  const auto rect = [](int c0, int r0, int c1, int r1) { return TexelRect{c0 * kCell, r0 * kCell, c1 * kCell, r1 * kCell}; };
  const auto same = [](std::vector<TexelRect> a, std::vector<TexelRect> b) {
    if (a.size() != b.size()) return false;
    const auto order = [](const TexelRect& x, const TexelRect& y) { return std::pair(x.top, x.left) < std::pair(y.top, y.left); };
    std::sort(a.begin(), a.end(), order);
    std::sort(b.begin(), b.end(), order);
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].left != b[i].left || a[i].top != b[i].top || a[i].right != b[i].right || a[i].bottom != b[i].bottom) return false;
    return true;
  };
  const TexelRect whole{0, 0, w, h};
  ASSERT_TRUE(Coverage_VisibleRects(map, whole, 1, 100, &rects));
  EXPECT_TRUE(same(rects, {rect(1, 1, 4, 3), rect(5, 1, 6, 2), rect(0, 3, 1, 4)}));
  ASSERT_TRUE(Coverage_VisibleRects(map, whole, 31, 100, &rects));
  EXPECT_TRUE(same(rects, {rect(1, 1, 4, 3)}));
  // Cut to an area that starts and ends inside cells.
  const TexelRect part{kCell + 3, kCell + 5, 3 * kCell + 2, 2 * kCell + 1};
  ASSERT_TRUE(Coverage_VisibleRects(map, part, 1, 100, &rects));
  EXPECT_TRUE(same(rects, {part}));
  // Nothing reaches 256; an empty corner shows nothing; both are answers, not failures.
  ASSERT_TRUE(Coverage_VisibleRects(map, whole, 256, 100, &rects));
  EXPECT_TRUE(rects.empty());
  ASSERT_TRUE(Coverage_VisibleRects(map, TexelRect{4 * kCell, 2 * kCell, 6 * kCell, 4 * kCell}, 1, 100, &rects));
  EXPECT_TRUE(rects.empty());
  // More rectangles than allowed, an area outside the texture or empty, an unknown map: no answer.
  EXPECT_FALSE(Coverage_VisibleRects(map, whole, 1, 2, &rects));
  EXPECT_TRUE(rects.empty());
  for (const TexelRect& bad : {TexelRect{-1, 0, 10, 10}, TexelRect{0, 0, w + 1, 10}, TexelRect{0, 0, 10, h + 1}, TexelRect{5, 5, 5, 9},
                               TexelRect{5, 9, 8, 9}, TexelRect{INT_MIN, 0, INT_MAX, 10}})
    EXPECT_FALSE(Coverage_VisibleRects(map, bad, 1, 100, &rects)) << bad.left << "," << bad.top << "," << bad.right << "," << bad.bottom;
  EXPECT_FALSE(Coverage_VisibleRects(TextureCoverage{}, whole, 1, 100, &rects));
}

// Runs of different extents in successive rows stay apart; a run that matches the one above it
// continues it even when other runs in the row do not.
TEST(TextureCoverage, RunsMergeDownOnlyWithTheSameExtent) {
  const int w = 6 * kCell, h = 3 * kCell;
  Image image(w, h);
  const char* rows[] = {"XX.XX.", "XX.XXX", "XX...."};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 6; ++c)
      if (rows[r][c] == 'X') image.Set(c * kCell + 4, r * kCell + 4, 255);
  std::vector<TexelRect> rects;
  ASSERT_TRUE(Coverage_VisibleRects(MapOf(image), TexelRect{0, 0, w, h}, 1, 100, &rects));
  int area = 0;
  for (const TexelRect& r : rects) area += (r.right - r.left) * (r.bottom - r.top);
  EXPECT_EQ(area, 11 * kCell * kCell);
  ASSERT_EQ(rects.size(), 3u);  // the left column of three rows, the middle pair, the row of three
  bool leftColumn = false;
  for (const TexelRect& r : rects) leftColumn |= r.left == 0 && r.right == 2 * kCell && r.top == 0 && r.bottom == 3 * kCell;
  EXPECT_TRUE(leftColumn);
}

TEST(TextureCoverage, TheLowestTexelAlphaThatCanShowFollowsTheQuadsAlpha) {
  EXPECT_EQ(Coverage_MinTexelAlpha(255), 1);
  EXPECT_EQ(Coverage_MinTexelAlpha(96), 1);
  EXPECT_EQ(Coverage_MinTexelAlpha(95), 2);
  EXPECT_EQ(Coverage_MinTexelAlpha(51), 2);   // 0.2
  EXPECT_EQ(Coverage_MinTexelAlpha(1), 96);
  EXPECT_EQ(Coverage_MinTexelAlpha(0), 256);
  EXPECT_EQ(Coverage_MinTexelAlpha(-5), 256);
}

}  // namespace
