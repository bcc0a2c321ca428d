// Grids: clipping of rectangles and disks, the cell operations, overlap-safe grid-to-grid
// copies, statistics and searches in scan order, row sorts, resizes, the text form, and the
// checked and fast cell accessors with their console lines.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/random.h"
#include "engine/core/seams/data_services.h"
#include "engine/data/ds_grid.h"
#include "engine/world/runner.h"
#include "tests/data/ds_test_support.h"

namespace {

class DsGridTest : public DsTest {
 protected:
  static int32_t NewGrid(int w, int h) { return int32_t(Num("ds_grid_create", {R(w), R(h)})); }
  // The grid's cells as display texts, row by row ("|" between rows).
  static std::string Cells(int32_t id) {
    const CDS_Grid* grid = DsGridTable().Get(id);
    std::string out;
    for (int32_t y = 0; y < grid->Height(); ++y) {
      if (y) out += "|";
      for (int32_t x = 0; x < grid->Width(); ++x) {
        if (x) out += " ";
        out += Display(*grid->Cell(x, y));
      }
    }
    return out;
  }
  // A one-row grid holding 1 2 3 ... n.
  static int32_t Row(int n) {
    const int32_t g = NewGrid(n, 1);
    for (int x = 0; x < n; ++x) Do("ds_grid_set", {R(g), R(x), R(0), R(x + 1)});
    return g;
  }
};

TEST_F(DsGridTest, RegionsAreClippedAndCornersMayComeInAnyOrder) {
  const int32_t g = NewGrid(3, 2);
  // Cells are stored row by row in one block: in a 3 x 2 grid cell (2, 1) sits at 1 * 3 + 2 = 5
  // places past cell (0, 0).
  EXPECT_EQ(DsGridTable().Get(g)->Cell(2, 1) - DsGridTable().Get(g)->Cell(0, 0), 5);
  // Corners (5, -1) and (1, 0) are swapped and clipped to x 1..2, y 0..0, so only the two right
  // cells of row 0 take 7.
  Do("ds_grid_set_region", {R(g), R(5), R(-1), R(1), R(0), R(7)});
  EXPECT_EQ(Cells(g), "0 7 7|0 0 0");
  // Adding 1 over the whole grid gives "1 8 8|1 1 1". The multiply below, with both corner pairs
  // reversed, still covers every cell and doubles them.
  Do("ds_grid_add_region", {R(g), R(0), R(0), R(2), R(1), R(1)});
  Do("ds_grid_multiply_region", {R(g), R(2), R(1), R(0), R(0), R(2)});
  EXPECT_EQ(Cells(g), "2 16 16|2 2 2");
}

// These cases show the kind rules. Add joins two strings, sums two reals, and otherwise replaces
// the cell with the added value. Multiply only changes a real cell by a real and leaves every
// other pairing as it was.
TEST_F(DsGridTest, CellOperationsByKind) {
  struct Case {
    const char* op;
    Value cell, value;
    const char* expected;
  };
  const Case cases[] = {
      {"ds_grid_add", Str("a"), R(1), "1"},
      {"ds_grid_add", Str("a"), Str("b"), "ab"},
      {"ds_grid_add", R(2), R(3), "5"},
      {"ds_grid_add", R(2), Str("s"), "s"},
      {"ds_grid_multiply", Str("a"), R(3), "a"},
      {"ds_grid_multiply", R(2), R(3), "6"},
      {"ds_grid_multiply", R(2), Str("x"), "2"},
  };
  // One 1 x 1 grid serves all cases. Each case sets the cell first, so no result carries over into
  // the next.
  const int32_t g = NewGrid(1, 1);
  for (const Case& c : cases) {
    Do("ds_grid_set", {R(g), R(0), R(0), c.cell});
    Do(c.op, {R(g), R(0), R(0), c.value});
    EXPECT_EQ(Cells(g), c.expected) << c.op << " -> " << c.expected;
  }
}

TEST_F(DsGridTest, DisksTakeTheCellsWithinTheRadiusOfTheirCorners) {
  const int32_t g = NewGrid(3, 3);
  // With centre (1, 1) and radius 1 the corner cells lie sqrt(2) away and stay 0, which gives a
  // plus shape.
  Do("ds_grid_set_disk", {R(g), R(1), R(1), R(1), R(1)});
  EXPECT_EQ(Cells(g), "0 1 0|1 1 1|0 1 0");
  // Around (0, 0) with radius 1 only (1, 0) and (0, 1) hold 1, so the sum is 2.
  EXPECT_EQ(Num("ds_grid_get_disk_sum", {R(g), R(0), R(0), R(1)}), 2);
  // Radius 1.5 also takes in (1, 1) at sqrt(2): the values 0, 1, 1 and 1 give a mean of 3 / 4.
  EXPECT_EQ(Num("ds_grid_get_disk_mean", {R(g), R(0), R(0), R(1.5)}), 0.75);
  // Radius 0.5 around (2, 2) covers that cell alone, and it holds 0.
  EXPECT_EQ(Num("ds_grid_value_disk_exists", {R(g), R(2), R(2), R(0.5), R(1)}), 0);
  // Both (1, 2) and (2, 1) hold 1. The find reports (1, 2) because x is the outer loop of the
  // scan.
  EXPECT_EQ(Num("ds_grid_value_disk_x", {R(g), R(2), R(2), R(1), R(1)}), 1);
  EXPECT_EQ(Num("ds_grid_value_disk_y", {R(g), R(2), R(2), R(1), R(1)}), 2);
  Do("ds_grid_add_disk", {R(g), R(-5), R(-5), R(2), R(1)});  // wholly outside
  // The huge radius covers every cell, so all of them are tripled; the zero corners stay 0.
  Do("ds_grid_multiply_disk", {R(g), R(0), R(0), R(1e300), R(3)});
  EXPECT_EQ(Cells(g), "0 3 0|3 3 3|0 3 0");
}


// Every disk adds 1 to each cell it takes, once: the cells inside the grid whose offsets from
// the centre lie within the radius (none for a negative or NaN radius), whether the centre is a
// whole cell (each column one run of rows) or not, near the edges or outside the grid.
TEST_F(DsGridTest, DisksTakeEachCellWithinTheRadiusOnce) {
  struct Case {
    double xm, ym, r;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {{4, 3, 0},     {4, 3, 1},      {4, 3, 1.5},     {4, 3, 2},    {4, 3, 2.5},   {4, 3, std::sqrt(8.0)},
                        {4, 3, 2.9999999}, {0, 0, 2.5}, {8, 6, 3},      {-2, 3, 2.5}, {10, 7, 2.5},  {4, -3, 2},
                        {20, 3, 2},    {4.5, 3, 2},    {4, 2.25, 1.75}, {4, 3, -2},   {4, 3, nan},   {nan, 3, 2},
                        {3, 3, 1e300}, {4, 3, 100},    {-1e9, 3, 2},    {4, 3, 0.5},  {1e7, 1e7, 2}, {5, 2, 7.3},
                        {4, 3, std::numeric_limits<double>::infinity()}, {4, 3, 5000}, {-4990, 3, 4995.5}};
  constexpr int kWidth = 9, kHeight = 7;
  for (const Case& c : cases) {
    const int32_t g = NewGrid(kWidth, kHeight);
    // Straight to the grid: the built-in would take a NaN argument as 0.
    const Value one = R(1);
    DsGridTable().Get(g)->DiskOp(GridCellOp::Add, c.xm, c.ym, c.r, &one);
    std::string expected;
    for (int y = 0; y < kHeight; ++y) {
      if (y) expected += "|";
      for (int x = 0; x < kWidth; ++x) {
        if (x) expected += " ";
        const double dx = x - c.xm, dy = y - c.ym;
        expected += c.r >= 0 && dx * dx + dy * dy <= c.r * c.r ? "1" : "0";
      }
    }
    EXPECT_EQ(Cells(g), expected) << "centre " << c.xm << "," << c.ym << " radius " << c.r;
  }
  // Cells of other kinds take the operation as a single cell does, and a value read from a cell
  // of the disk itself is read as the scan reaches each cell (columns left to right, rows down).
  const int32_t g = NewGrid(5, 5);
  Do("ds_grid_set", {R(g), R(2), R(2), R(3)});
  Do("ds_grid_set", {R(g), R(1), R(2), Str("a")});
  CDS_Grid* grid = DsGridTable().Get(g);
  grid->DiskOp(GridCellOp::Add, 2, 2, 1, grid->Cell(2, 2));
  EXPECT_EQ(Cells(g), "0 0 0 0 0|0 0 3 0 0|0 3 6 6 0|0 0 6 0 0|0 0 0 0 0");
  Do("ds_grid_set_disk", {R(g), R(2), R(2), R(1), Str("s")});
  EXPECT_EQ(Cells(g), "0 0 0 0 0|0 0 s 0 0|0 s s s 0|0 0 s 0 0|0 0 0 0 0");
}
TEST_F(DsGridTest, GridRegionCopiesAreOverlapSafeAndClipped) {
  const int32_t row = Row(4);
  Do("ds_grid_set_grid_region", {R(row), R(row), R(0), R(0), R(2), R(0), R(1), R(0)});
  EXPECT_EQ(Cells(row), "1 1 2 3");
  const int32_t back = Row(4);
  Do("ds_grid_set_grid_region", {R(back), R(back), R(1), R(0), R(3), R(0), R(0), R(0)});
  EXPECT_EQ(Cells(back), "2 3 4 4");

  // A negative xpos starts one source column later at destination column 0.
  const int32_t src = Row(4);
  const int32_t dst = NewGrid(4, 1);
  Do("ds_grid_set_grid_region", {R(dst), R(src), R(0), R(0), R(3), R(0), R(-1), R(0)});
  EXPECT_EQ(Cells(dst), "2 3 4 0");

  // Height 3 receiving a 1 x 2 rectangle at ypos 2: only the first source row lands.
  const int32_t tall = NewGrid(1, 3);
  const int32_t pair = NewGrid(1, 2);
  Do("ds_grid_set", {R(pair), R(0), R(0), R(8)});
  Do("ds_grid_set", {R(pair), R(0), R(1), R(9)});
  Do("ds_grid_set_grid_region", {R(tall), R(pair), R(0), R(0), R(0), R(1), R(0), R(2)});
  EXPECT_EQ(Cells(tall), "0|0|8");

  const int32_t a = NewGrid(10, 3), b = NewGrid(10, 3);
  Do("ds_grid_clear", {R(a), R(1)});
  Do("ds_grid_add_grid_region", {R(b), R(a), R(0), R(0), R(0), R(1), R(5), R(0)});
  EXPECT_EQ(Num("ds_grid_get_sum", {R(b), R(0), R(0), R(9), R(2)}), 2);
  EXPECT_EQ(Num("ds_grid_get", {R(b), R(5), R(0)}), 1);
  EXPECT_EQ(Num("ds_grid_get", {R(b), R(5), R(1)}), 1);
  Do("ds_grid_multiply_grid_region", {R(b), R(a), R(0), R(0), R(9), R(2), R(INT32_MAX), R(INT32_MIN)});
  EXPECT_EQ(Num("ds_grid_get_sum", {R(b), R(0), R(0), R(9), R(2)}), 2);
  EXPECT_EQ(Reports("ds_grid_set_grid_region", {R(b), R(99), R(0), R(0), R(1), R(1), R(0), R(0)}), 1);
}

TEST_F(DsGridTest, StatisticsAndSearchesInScanOrder) {
  const int32_t g = NewGrid(3, 1);
  Do("ds_grid_set", {R(g), R(0), R(0), R(3)});
  Do("ds_grid_set", {R(g), R(1), R(0), Str("z")});
  Do("ds_grid_set", {R(g), R(2), R(0), R(7)});
  // Here the string "z" is passed over by the numeric statistics: 3 and 7 give max 7, min 3, sum
  // 10, and mean 10 / 2 = 5.
  EXPECT_EQ(Num("ds_grid_get_max", {R(g), R(0), R(0), R(2), R(0)}), 7);
  EXPECT_EQ(Num("ds_grid_get_min", {R(g), R(0), R(0), R(2), R(0)}), 3);
  EXPECT_EQ(Num("ds_grid_get_sum", {R(g), R(0), R(0), R(2), R(0)}), 10);
  EXPECT_EQ(Num("ds_grid_get_mean", {R(g), R(0), R(0), R(2), R(0)}), 5);
  Do("ds_grid_set", {R(g), R(0), R(0), Str("z")});
  Do("ds_grid_set", {R(g), R(1), R(0), R(3)});
  Do("ds_grid_set", {R(g), R(2), R(0), Str("zz")});
  // With a string in the first scanned cell, the maximum comes out as the text "zz".
  EXPECT_EQ(Txt("ds_grid_get_max", {R(g), R(0), R(0), R(2), R(0)}), "zz");
  // A region holding only the string cell gives a mean of 0.
  EXPECT_EQ(Num("ds_grid_get_mean", {R(g), R(0), R(0), R(0), R(0)}), 0);
  // A region wholly outside the 3 x 1 grid yields undefined.
  Value none = Ds("ds_grid_get_max", {R(g), R(5), R(5), R(9), R(9)});
  EXPECT_TRUE(none.Is(ValueKind::Undefined));

  // x runs first: equal values at (0, 1) and (1, 0) give x 0.
  const int32_t s = NewGrid(2, 2);
  Do("ds_grid_set", {R(s), R(0), R(1), R(4)});
  // 4.000000001 counts as equal to 4 within the comparison precision. Both cells therefore match
  // the search below.
  Do("ds_grid_set", {R(s), R(1), R(0), R(4.000000001)});
  EXPECT_EQ(Num("ds_grid_value_x", {R(s), R(0), R(0), R(1), R(1), R(4)}), 0);
  EXPECT_EQ(Num("ds_grid_value_y", {R(s), R(0), R(0), R(1), R(1), R(4)}), 1);
  EXPECT_EQ(Num("ds_grid_value_exists", {R(s), R(1), R(0), R(1), R(0), R(4)}), 1);
  // When nothing in the region matches, the coordinate searches return -1.
  EXPECT_EQ(Num("ds_grid_value_x", {R(s), R(0), R(0), R(1), R(1), R(5)}), -1);
}

TEST_F(DsGridTest, SortRowsByAColumnAndShuffleWithTheSeed) {
  const int32_t g = NewGrid(2, 3);
  const Value column[] = {R(2), Str("s"), R(1)};
  for (int y = 0; y < 3; ++y) {
    Do("ds_grid_set", {R(g), R(0), R(y), R(y)});
    Value v = column[y];
    Do("ds_grid_set", {R(g), R(1), R(y), v});
  }
  // Sorting by column 1 ascending puts the row holding the string first, then the reals 1 and 2.
  // Whole rows move together, so column 0 records the old row numbers.
  Do("ds_grid_sort", {R(g), R(1), R(1)});
  EXPECT_EQ(Cells(g), "1 s|2 1|0 2");
  Do("ds_grid_sort", {R(g), R(1), R(0)});
  EXPECT_EQ(Cells(g), "0 2|2 1|1 s");
  // Column 5 is outside the width, so the sort leaves the rows as they were.
  Do("ds_grid_sort", {R(g), R(5), R(1)});
  EXPECT_EQ(Cells(g), "0 2|2 1|1 s");

  auto shuffled = [&](int seed) {
    const int32_t s = NewGrid(3, 3);
    for (int i = 0; i < 9; ++i) Do("ds_grid_set", {R(s), R(i % 3), R(i / 3), R(i)});
    // The seed is set right before the shuffle, so both calls below draw the same numbers and must
    // give the same layout.
    Random_SetSeed(seed);
    Do("ds_grid_shuffle", {R(s)});
    return Cells(s);
  };
  EXPECT_EQ(shuffled(3), shuffled(3));
  EXPECT_NE(shuffled(3), "0 1 2|3 4 5|6 7 8");
  // A freshly created grid starts with every cell 0.
  EXPECT_EQ(Num("ds_grid_get_sum", {R(NewGrid(3, 3)), R(0), R(0), R(2), R(2)}), 0);
}

TEST_F(DsGridTest, ResizeKeepsTheCommonCells) {
  const int32_t g = NewGrid(2, 2);
  Do("ds_grid_set", {R(g), R(0), R(0), Str("a")});
  Do("ds_grid_set", {R(g), R(1), R(0), R(2)});
  Do("ds_grid_set", {R(g), R(1), R(1), Str("gone")});
  // Going from 2 x 2 to 3 x 1 keeps cells (0, 0) and (1, 0), adds a zero cell (2, 0) and drops row
  // 1 with "gone".
  Do("ds_grid_resize", {R(g), R(3), R(1)});
  EXPECT_EQ(Cells(g), "a 2 0");
  EXPECT_EQ(Num("ds_grid_width", {R(g)}), 3);
  EXPECT_EQ(Num("ds_grid_height", {R(g)}), 1);
  // A zero dimension is refused with one report, and the grid keeps its size and cells.
  EXPECT_EQ(Reports("ds_grid_resize", {R(g), R(0), R(1)}), 1);
  EXPECT_TRUE(Reported("Error: Can not resize a grid with a dimension of <=0"));
  EXPECT_EQ(Cells(g), "a 2 0");
  // An id with no grid behind it reads as width 0.
  EXPECT_EQ(Num("ds_grid_width", {R(g + 1)}), 0);
  // A grid of a billion columns and no rows has no cells to walk.
  const int32_t wide = NewGrid(1000000000, 0);
  // With height 0 the region and the sum find no cells, although the width is a billion.
  Do("ds_grid_set_region", {R(wide), R(0), R(0), R(999999999), R(0), R(1)});
  EXPECT_EQ(Num("ds_grid_get_sum", {R(wide), R(0), R(0), R(999999999), R(0)}), 0);
  EXPECT_EQ(Txt("ds_grid_write", {R(wide)}), "5902000000CA9A3B00000000");
  // Negative sizes make a grid without cells.
  const int32_t empty = NewGrid(-2, 5);
  EXPECT_EQ(Num("ds_grid_width", {R(empty)}), 0);
  EXPECT_EQ(Txt("ds_grid_write", {R(empty)}), "590200000000000005000000");
}

// Clearing writes every cell whatever it held: texts released (one held elsewhere too keeps its
// other holder), reals over reals, and a text as the new value of every cell.
TEST_F(DsGridTest, ClearReplacesCellsOfEveryKind) {
  const int32_t g = NewGrid(3, 2);
  Value kept = Str("kept");
  Do("ds_grid_set", {R(g), R(0), R(0), Str("a")});
  Do("ds_grid_set", {R(g), R(2), R(1), Str("b")});
  Value shared = Value::MakeUndefined();
  shared.Assign(&kept);
  Do("ds_grid_set", {R(g), R(1), R(0), shared});
  Do("ds_grid_set", {R(g), R(1), R(1), R(4)});
  ASSERT_EQ(kept.str->refCount, 2);
  Do("ds_grid_clear", {R(g), R(7)});
  EXPECT_EQ(Cells(g), "7 7 7|7 7 7");
  EXPECT_EQ(kept.str->refCount, 1);
  Do("ds_grid_clear", {R(g), Str("s")});
  EXPECT_EQ(Cells(g), "s s s|s s s");
  Do("ds_grid_set", {R(g), R(0), R(1), R(3)});
  Do("ds_grid_clear", {R(g), R(-3)});
  EXPECT_EQ(Cells(g), "-3 -3 -3|-3 -3 -3");
  Release(kept);

  // Texts, arrays, and kinds that hold nothing, scattered over a grid whose cells are no whole
  // number of fours (the last cell too): each reference let go once, every cell written.
  const int32_t wide = NewGrid(7, 3);
  Value text = Str("held"), array = Value::MakeUndefined(), element = R(5);
  Value_SetArrayElement(&array, &element, 0);
  const struct {
    int x, y;
    Value value;
  } cells[] = {{0, 0, text}, {3, 0, array}, {6, 2, array}, {5, 2, text}, {1, 1, Value::MakeInt32(9)},
               {2, 1, Value::MakeBool(true)}, {4, 1, Value::MakeUndefined()}, {6, 1, R(8)}};
  for (const auto& c : cells) {
    Value copy = Value::MakeUndefined();  // the cell takes the call's value: a counted copy
    copy.Assign(&c.value);
    Do("ds_grid_set", {R(wide), R(c.x), R(c.y), copy});
  }
  ASSERT_EQ(text.str->refCount, 3);
  ASSERT_EQ(array.arr->refCount, 3);
  Do("ds_grid_clear", {R(wide), R(1)});
  EXPECT_EQ(Cells(wide), "1 1 1 1 1 1 1|1 1 1 1 1 1 1|1 1 1 1 1 1 1");
  EXPECT_EQ(text.str->refCount, 1);
  EXPECT_EQ(array.arr->refCount, 1);
  Release(text);
  Value_Free(&array);
}

// A clear to a real copies itself into the cells without testing them only while none can hold
// a reference: whichever way a text came in, the clear lets it go (its count falls back).
TEST_F(DsGridTest, AClearLetsGoOfTextsWhicheverWayTheyCameIn) {
  Value kept = Str("kept");
  const auto copy = [&] {
    Value v = Value::MakeUndefined();
    v.Assign(&kept);
    return v;
  };
  const int32_t source = NewGrid(3, 3);
  Do("ds_grid_set", {R(source), R(1), R(1), copy()});
  struct Case {
    const char* how;
    std::function<void(int32_t)> put;
  };
  const Case cases[] = {
      {"ds_grid_set", [&](int32_t g) { Do("ds_grid_set", {R(g), R(1), R(1), copy()}); }},
      {"ds_grid_set_pre", [&](int32_t g) { Do("ds_grid_set_pre", {R(g), R(1), R(1), copy()}); }},
      {"ds_grid_add onto a real", [&](int32_t g) { Do("ds_grid_add", {R(g), R(1), R(1), copy()}); }},
      {"ds_grid_set_region", [&](int32_t g) { Do("ds_grid_set_region", {R(g), R(0), R(0), R(1), R(1), copy()}); }},
      {"ds_grid_add_region", [&](int32_t g) { Do("ds_grid_add_region", {R(g), R(0), R(0), R(1), R(1), copy()}); }},
      {"ds_grid_set_disk", [&](int32_t g) { Do("ds_grid_set_disk", {R(g), R(1), R(1), R(1), copy()}); }},
      {"ds_grid_set_grid_region",
       [&](int32_t g) { Do("ds_grid_set_grid_region", {R(g), R(source), R(0), R(0), R(2), R(2), R(0), R(0)}); }},
      {"ds_grid_copy", [&](int32_t g) { Do("ds_grid_copy", {R(g), R(source)}); }},
      {"a clear to the text", [&](int32_t g) { Do("ds_grid_clear", {R(g), copy()}); }},
      {"a cell written in place", [&](int32_t g) { DsGridTable().Get(g)->WritableCell(2, 2)->Assign(&kept); }},
  };
  for (const Case& c : cases) {
    const int32_t g = NewGrid(3, 3);
    Do("ds_grid_clear", {R(g), R(0)});
    const int32_t before = kept.str->refCount;
    c.put(g);
    ASSERT_GT(kept.str->refCount, before) << c.how;
    Do("ds_grid_clear", {R(g), R(5)});
    EXPECT_EQ(kept.str->refCount, before) << c.how;
    EXPECT_EQ(Cells(g), "5 5 5|5 5 5|5 5 5") << c.how;
    Do("ds_grid_destroy", {R(g)});
  }
  // Texts read from a grid's text form are new ones: a clear that kept them would leave them to
  // the leak check.
  const std::string form = Txt("ds_grid_write", {R(source)});
  const int32_t read = NewGrid(1, 1);
  Do("ds_grid_clear", {R(read), R(0)});
  Do("ds_grid_read", {R(read), Str(form.c_str())});
  EXPECT_EQ(Cells(read), Cells(source));
  Do("ds_grid_clear", {R(read), R(0)});
  EXPECT_EQ(Cells(read), "0 0 0|0 0 0|0 0 0");
  Release(kept);
  // Reals only: every cell takes the copy, to the last of a count that is no power of two.
  const int32_t reals = NewGrid(7, 3);
  Do("ds_grid_set", {R(reals), R(6), R(2), R(4)});
  Do("ds_grid_clear", {R(reals), R(2)});
  EXPECT_EQ(Cells(reals), "2 2 2 2 2 2 2|2 2 2 2 2 2 2|2 2 2 2 2 2 2");
  Do("ds_grid_set_region", {R(reals), R(1), R(0), R(5), R(1), R(-7)});
  Do("ds_grid_clear", {R(reals), R(-1)});
  EXPECT_EQ(Cells(reals), "-1 -1 -1 -1 -1 -1 -1|-1 -1 -1 -1 -1 -1 -1|-1 -1 -1 -1 -1 -1 -1");
}

// The stamp changes with every built-in that may change a cell and with none that only reads;
// no two grids share one; a cell handed out to be written in place marks the grid escaped.
TEST_F(DsGridTest, TheStampChangesWithEveryChangeOfTheCells) {
  const int32_t g = NewGrid(4, 3), other = NewGrid(4, 3);
  EXPECT_NE(DsGridTable().Get(g)->Stamp(), DsGridTable().Get(other)->Stamp());
  Do("ds_grid_set", {R(other), R(0), R(0), R(2)});
  const std::string form = Txt("ds_grid_write", {R(other)});
  struct Call {
    const char* name;
    std::function<void()> run;
    bool changes;
  };
  const Call calls[] = {
      {"ds_grid_set", [&] { Do("ds_grid_set", {R(g), R(1), R(1), R(1)}); }, true},
      {"ds_grid_set_pre", [&] { Do("ds_grid_set_pre", {R(g), R(1), R(1), R(2)}); }, true},
      {"ds_grid_set_post", [&] { Do("ds_grid_set_post", {R(g), R(1), R(1), R(3)}); }, true},
      {"ds_grid_add", [&] { Do("ds_grid_add", {R(g), R(1), R(1), R(1)}); }, true},
      {"ds_grid_multiply", [&] { Do("ds_grid_multiply", {R(g), R(1), R(1), R(2)}); }, true},
      {"ds_grid_clear", [&] { Do("ds_grid_clear", {R(g), R(1)}); }, true},
      {"ds_grid_set_region", [&] { Do("ds_grid_set_region", {R(g), R(0), R(0), R(1), R(1), R(4)}); }, true},
      {"ds_grid_add_region", [&] { Do("ds_grid_add_region", {R(g), R(0), R(0), R(1), R(1), R(4)}); }, true},
      {"ds_grid_multiply_region", [&] { Do("ds_grid_multiply_region", {R(g), R(0), R(0), R(1), R(1), R(4)}); }, true},
      {"ds_grid_set_disk", [&] { Do("ds_grid_set_disk", {R(g), R(1), R(1), R(1), R(4)}); }, true},
      {"ds_grid_add_disk", [&] { Do("ds_grid_add_disk", {R(g), R(1.5), R(1), R(1), R(4)}); }, true},
      {"ds_grid_multiply_disk", [&] { Do("ds_grid_multiply_disk", {R(g), R(1), R(1), R(1), R(4)}); }, true},
      {"ds_grid_set_grid_region", [&] { Do("ds_grid_set_grid_region", {R(g), R(other), R(0), R(0), R(1), R(1), R(0), R(0)}); }, true},
      {"ds_grid_add_grid_region", [&] { Do("ds_grid_add_grid_region", {R(g), R(other), R(0), R(0), R(1), R(1), R(0), R(0)}); }, true},
      {"ds_grid_multiply_grid_region", [&] { Do("ds_grid_multiply_grid_region", {R(g), R(other), R(0), R(0), R(1), R(1), R(0), R(0)}); }, true},
      {"ds_grid_shuffle", [&] { Do("ds_grid_shuffle", {R(g)}); }, true},
      {"ds_grid_sort", [&] { Do("ds_grid_sort", {R(g), R(0), R(1)}); }, true},
      {"ds_grid_resize", [&] { Do("ds_grid_resize", {R(g), R(5), R(3)}); }, true},
      {"ds_grid_copy", [&] { Do("ds_grid_copy", {R(g), R(other)}); }, true},
      {"ds_grid_read", [&] { Do("ds_grid_read", {R(g), Str(form.c_str())}); }, true},
      {"ds_grid_get", [&] { Do("ds_grid_get", {R(g), R(1), R(1)}); }, false},
      {"ds_grid_width", [&] { Do("ds_grid_width", {R(g)}); }, false},
      {"ds_grid_get_sum", [&] { Do("ds_grid_get_sum", {R(g), R(0), R(0), R(3), R(2)}); }, false},
      {"ds_grid_get_disk_max", [&] { Do("ds_grid_get_disk_max", {R(g), R(1), R(1), R(2)}); }, false},
      {"ds_grid_value_exists", [&] { Do("ds_grid_value_exists", {R(g), R(0), R(0), R(3), R(2), R(2)}); }, false},
      {"ds_grid_value_disk_x", [&] { Do("ds_grid_value_disk_x", {R(g), R(1), R(1), R(2), R(2)}); }, false},
      {"ds_grid_write", [&] { Do("ds_grid_write", {R(g)}); }, false},
      {"ds_grid_set", [&] { Do("ds_grid_set", {R(g), R(9), R(9), R(1)}); }, false},  // outside: nothing written
  };
  testing::internal::CaptureStdout();
  for (const Call& c : calls) {
    const uint64_t before = DsGridTable().Get(g)->Stamp();
    c.run();
    EXPECT_EQ(DsGridTable().Get(g)->Stamp() != before, c.changes) << c.name;
    EXPECT_NE(DsGridTable().Get(g)->Stamp(), DsGridTable().Get(other)->Stamp()) << c.name;
  }
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(DsGridTable().Get(g)->Escaped());
  DsGridTable().Get(g)->WritableCell(0, 0)->SetReal(8);
  EXPECT_TRUE(DsGridTable().Get(g)->Escaped());
}

TEST_F(DsGridTest, TextFormRoundTrip) {
  // Even an empty grid writes a full header.
  EXPECT_EQ(Txt("ds_grid_write", {R(NewGrid(0, 0))}), "590200000000000000000000");
  const int32_t g = NewGrid(2, 3);
  Do("ds_grid_set", {R(g), R(1), R(2), Str("far")});
  Do("ds_grid_set", {R(g), R(0), R(1), R(-1)});
  const std::string text = Txt("ds_grid_write", {R(g)});
  const int32_t back = NewGrid(1, 1);
  // Reading resizes the 1 x 1 grid to the written 2 x 3 and restores every cell, including the
  // string and the negative real.
  Do("ds_grid_read", {R(back), Str(text.c_str())});
  EXPECT_EQ(Cells(back), Cells(g));
  EXPECT_EQ(Txt("ds_grid_write", {R(back)}), text);
  // This text begins the way a list's text form does. The grid read refuses it and leaves the
  // content unchanged.
  Do("ds_grid_read", {R(back), Str("2D01000000000000")});
  EXPECT_EQ(Txt("ds_grid_write", {R(back)}), text);
  const int32_t copy = NewGrid(5, 5);
  // The copy takes the source's size as well as its cells, so the 5 x 5 grid shrinks to 2 x 3.
  Do("ds_grid_copy", {R(copy), R(g)});
  EXPECT_EQ(Cells(copy), Cells(g));
}

TEST_F(DsGridTest, CheckedAccessorsReportAndPrint) {
  const int32_t g = NewGrid(2, 2);
  testing::internal::CaptureStdout();
  Value none = Ds("ds_grid_get", {R(g), R(-1), R(0)});
  Do("ds_grid_set", {R(g), R(5), R(5), R(1)});
  Do("ds_grid_add", {R(g), R(2), R(0), R(1)});
  const Value* first = GetDsGridCell(g, 9, 0);
  const std::string lines = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(none.Is(ValueKind::Undefined));
  EXPECT_EQ(first, DsGridTable().Get(g)->Cell(0, 0));
  EXPECT_EQ(lines,
            "Grid 0, index out of bounds reading [-1,0] - size is [2,2]\n"
            "Grid 0, index out of bounds writing [5,5] - size is [2,2]\n"
            "Grid 0, index out of bounds writing [2,0] - size is [2,2]\n"
            "Grid 0, index out of bounds reading [9,0] - size is [2,2]\n");
  EXPECT_EQ(Cells(g), "0 0|0 0");
  ErrorSeen = false;
  EXPECT_EQ(GetDsGridCell(g + 1, 0, 0), nullptr);
  EXPECT_TRUE(ErrorSeen);
  const Value seven = R(7);
  DsGridSetCell(g, 1, 1, &seven);
  EXPECT_EQ(GetDsGridCell(g, 1, 1)->real, 7);
  EXPECT_EQ(Txt("ds_grid_set_pre", {R(g), R(0), R(1), Str("pre")}), "pre");
  EXPECT_EQ(Txt("ds_grid_set_post", {R(g), R(0), R(1), R(3)}), "pre");
}

// The fast accessors of release mode print nothing and report nothing, yet never reach outside a
// grid: reads outside give a real 0 of no grid, writes outside are dropped.
TEST_F(DsGridTest, ReleaseModeAccessorsStayInsideTheGrid) {
  Data_RegisterServices();
  DataService().SetGridReleaseMode(true);
  EXPECT_EQ(GridCheckFlag, 0);
  const int32_t g = NewGrid(2, 2);
  const Value five = R(5);
  testing::internal::CaptureStdout();
  ErrorSeen = false;
  DsGridSetCell(g, 1, 0, &five);
  DsGridSetCell(g, 2, 0, &five);
  DsGridSetCell(g, 0, -1, &five);
  DsGridSetCell(g + 4, 0, 0, &five);
  const Value* outside = GetDsGridCell(g, 0, 2);
  EXPECT_EQ(outside->real, 0);
  EXPECT_EQ(GetDsGridCell(g + 7, 0, 0)->real, 0);
  EXPECT_EQ(GetDsGridCell(g, 1, 0)->real, 5);
  Do("ds_grid_set", {R(g), R(-3), R(1), R(9)});
  Do("ds_grid_set", {R(g), R(0), R(1), R(9)});
  Value none = Ds("ds_grid_get", {R(g), R(0), R(7)});
  EXPECT_TRUE(none.Is(ValueKind::Undefined));
  EXPECT_EQ(Num("ds_grid_get", {R(g), R(0), R(1)}), 9);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(ErrorSeen);
  EXPECT_EQ(Cells(g), "0 5|9 0");

  DataService().SetGridReleaseMode(false);
  EXPECT_EQ(GridCheckFlag, 1);
  EXPECT_EQ(Reports("ds_grid_get", {R(g + 7), R(0), R(0)}), 1);
  DataServiceSlot().Set(nullptr);
  Runner_ClearBuiltinRegistrars();
}

}  // namespace
