// Grids. Rectangles and disks are clipped to the grid and scanned x outer, y inner; grid-to-grid
// copies run in the direction that reads every source cell before it is overwritten.
#include "engine/data/ds_grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/function_table.h"
#include "engine/core/memory_stream.h"
#include "engine/core/random.h"
#include "engine/core/runtime_error.h"
#include "engine/data/ds_value.h"

// 1 selects the checked grid accessors, which report bad ids and print out-of-range lines;
// Grid_SetReleaseMode(true) sets it to 0, and then GetDsGridCell and DsGridSetCell go straight to
// the table.
uint8_t GridCheckFlag = 1;

namespace {

// The table that holds every grid made by DsGridCreate; every lookup in this file goes through it.
DsIdTable<CDS_Grid> g_grids;
// What fast reads outside any grid see.
Value g_outsideCell = Value::MakeReal(0);

// Both lines take the grid id, the x and y asked for, then the grid's width and height.
constexpr const char* kReadingOutside = "Grid %d, index out of bounds reading [%d,%d] - size is [%d,%d]\n";
constexpr const char* kWritingOutside = "Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n";

// Kind words compared directly with Value::kind in the cell arithmetic, statistics and sorting
// below.
constexpr uint32_t kKindReal = uint32_t(ValueKind::Real);
constexpr uint32_t kKindString = uint32_t(ValueKind::String);

// An inclusive range of cells along one axis; empty when last < first.
struct Span {
  int32_t first;
  int32_t last;
};

// Orders the two ends, then clips them to 0..size-1: a=7, b=-2, size 5 give {0,4}; a=6, b=9, size
// 5 give {6,4}, which is empty.
Span ClipRange(int32_t a, int32_t b, int32_t size) {
  return Span{std::max(0, std::min(a, b)), std::min(size - 1, std::max(a, b))};
}

// NaN becomes 0 and other values saturate, so the conversion to int32_t never sees an out-of-range
// double: 1e12 gives 2147483647.
int32_t ClampToInt32(double x) {
  if (std::isnan(x)) return 0;
  return int32_t(std::clamp(x, -2147483648.0, 2147483647.0));
}

// The bounding span floor(centre-r)..ceil(centre+r), clipped to the grid: centre 2.5, r 1, size 10
// give {1,4}. A negative r gives an empty span.
Span DiskRange(double centre, double r, int32_t size) {
  return Span{std::max(0, ClampToInt32(std::floor(centre - r))), std::min(size - 1, ClampToInt32(std::ceil(centre + r)))};
}

// The boundary counts as inside: with centre (0,0) and r 1, cell (1,0) is in, but (1,1) is out
// because 2 > 1.
bool InDisk(int32_t x, int32_t y, double xm, double ym, double r) {
  const double dx = x - xm, dy = y - ym;
  return dx * dx + dy * dy <= r * r;
}

// Calls visit(x, y) over the rectangle (x outer, y inner, both ascending) until it returns true.
template <class Visit>
void ScanRegion(const CDS_Grid& grid, int32_t x1, int32_t y1, int32_t x2, int32_t y2, Visit visit) {
  // Both axes are clipped first, so the visitor only ever sees cells inside the grid.
  const Span xs = ClipRange(x1, x2, grid.Width()), ys = ClipRange(y1, y2, grid.Height());
  // A grid may be wide with no rows: nothing to walk, however many columns.
  if (ys.last < ys.first) return;
  // A true from visit leaves both loops at once; searches rely on this to stop at the first match.
  for (int32_t x = xs.first; x <= xs.last; ++x)
    for (int32_t y = ys.first; y <= ys.last; ++y)
      if (visit(x, y)) return;
}

// The same over the disk's cells.
template <class Visit>
void ScanDisk(const CDS_Grid& grid, double xm, double ym, double r, Visit visit) {
  // The two spans bound a square around the disk, and InDisk drops its corners cell by cell.
  const Span xs = DiskRange(xm, r, grid.Width()), ys = DiskRange(ym, r, grid.Height());
  if (ys.last < ys.first) return;
  for (int32_t x = xs.first; x <= xs.last; ++x)
    for (int32_t y = ys.first; y <= ys.last; ++y)
      if (InDisk(x, y, xm, ym, r) && visit(x, y)) return;
}

// A disk whose centre is a whole cell (the usual case), not far outside 32 bits, and whose radius
// is a number from 0 to that: its offsets and their squares are whole numbers well inside a
// double's, so each column's cells are one run of rows found from the column's offset, in place of
// testing every cell of the disk's box.
bool WholeDisk(double xm, double ym, double r) {
  constexpr double kWhole = 1 << 24;
  // Inside the bound the conversion truncates, as trunc does.
  return std::fabs(xm) <= kWhole && std::fabs(ym) <= kWhole && xm == double(int64_t(xm)) && ym == double(int64_t(ym)) &&
         r >= 0 && r <= kWhole;
}

// Radii up to this have their columns listed once (a list of radius + 1 numbers).
constexpr double kListedRadius = 4096;

// For a radius up to kListedRadius: element |dx| is the largest row offset m with dx² + m² <= r²,
// by the sum the disk's test makes, for every column offset dx that has a cell. The last few
// radii asked are kept.
const std::vector<int32_t>& DiskColumns(double r) {
  struct Listed {
    double r = -1;
    std::vector<int32_t> half;
  };
  thread_local Listed listed[4];
  thread_local int next = 0;
  for (const Listed& l : listed)
    if (l.r == r) return l.half;
  Listed& l = listed[next];
  next = (next + 1) % 4;
  l.r = r;
  l.half.clear();
  const double rr = r * r;
  // Each column's offset is at most the one before it: counted down from above the first.
  int64_t m = int64_t(std::sqrt(rr)) + 2;
  for (int64_t dx = 0; double(dx) * double(dx) <= rr; ++dx) {
    while (double(dx) * double(dx) + double(m) * double(m) > rr) --m;
    l.half.push_back(int32_t(m));
  }
  return l.half;
}

// Calls run(index of the first cell, count) for each column of a whole disk, the cells count rows
// apart: the cells of the box DiskRange makes that the disk's test takes, each once.
template <class Run>
void WholeDiskRuns(const CDS_Grid& grid, double xm, double ym, double r, Run run) {
  // The box's ends floored and ceiled by conversion: they lie well inside 64 bits here.
  const auto floorOf = [](double v) {
    const int64_t t = int64_t(v);
    return double(t) > v ? t - 1 : t;
  };
  const auto ceilOf = [](double v) {
    const int64_t t = int64_t(v);
    return double(t) < v ? t + 1 : t;
  };
  const auto range = [&](double centre, int32_t size) {
    return Span{int32_t(std::max<int64_t>(0, floorOf(centre - r))), int32_t(std::min<int64_t>(size - 1, ceilOf(centre + r)))};
  };
  const Span xs = range(xm, grid.Width()), ys = range(ym, grid.Height());
  if (ys.last < ys.first) return;
  const double rr = r * r;
  const int64_t cy = int64_t(ym);
  if (r <= kListedRadius) {
    const std::vector<int32_t>& half = DiskColumns(r);
    const int64_t cx = int64_t(xm), reach = int64_t(half.size()) - 1;
    for (int64_t x = std::max<int64_t>(xs.first, cx - reach); x <= std::min<int64_t>(xs.last, cx + reach); ++x) {
      const int64_t m = half[size_t(x < cx ? cx - x : x - cx)];
      const int64_t first = std::max<int64_t>(ys.first, cy - m), last = std::min<int64_t>(ys.last, cy + m);
      if (first <= last) run(x + first * grid.Width(), int32_t(last - first + 1));
    }
    return;
  }
  for (int32_t x = xs.first; x <= xs.last; ++x) {
    const double dx = double(x) - xm, left = rr - dx * dx;
    if (left < 0) continue;
    // The largest row offset m with dx² + m² <= r², by the same sum the test makes.
    int64_t m = int64_t(std::sqrt(left));
    while (dx * dx + double(m + 1) * double(m + 1) <= rr) ++m;
    while (m >= 0 && dx * dx + double(m) * double(m) > rr) --m;
    if (m < 0) continue;
    const int64_t first = std::max<int64_t>(ys.first, cy - m), last = std::min<int64_t>(ys.last, cy + m);
    if (first <= last) run(x + first * grid.Width(), int32_t(last - first + 1));
  }
}

// Running statistic over cells in scan order.
struct StatisticState {
  // Sum of the real cells, used only by Sum and Mean.
  double sum = 0;
  // Count of real cells added, the divisor for Mean.
  int64_t reals = 0;
  // Points into the grid and owns nothing, so it holds only while the grid stays unchanged during
  // the scan.
  const Value* best = nullptr;
};

// True when candidate replaces best: the same kind word, strictly beyond it.
bool Beats(const Value* candidate, const Value* best, bool maximum) {
  // A candidate of another kind never wins, so the first cell visited fixes the result's kind: if
  // it is a string, later reals are ignored by Min and Max.
  if (candidate->kind != best->kind) return false;
  int order = 0;
  if (candidate->kind == kKindReal) {
    order = candidate->real > best->real ? 1 : (candidate->real < best->real ? -1 : 0);
  } else if (candidate->kind == kKindString) {
    const char* a = Value_GetStringText(candidate);
    const char* b = Value_GetStringText(best);
    // A string with no text never replaces the current best.
    if (!a || !b) return false;
    order = std::strcmp(a, b);
  } else {
    return false;
  }
  // Only strictly better values win, so on ties the cell visited first (lowest x, then lowest y)
  // is kept.
  return maximum ? order > 0 : order < 0;
}

// Sum and Mean add only real cells and skip the rest. For Min and Max the first cell visited
// becomes best whatever its kind, and later cells must beat it.
void Accumulate(StatisticState& state, CDS_Grid::Statistic what, const Value* cell) {
  if (what == CDS_Grid::Statistic::Sum || what == CDS_Grid::Statistic::Mean) {
    if (cell->kind == kKindReal) {
      state.sum += cell->real;
      ++state.reals;
    }
    return;
  }
  if (!state.best || Beats(cell, state.best, what == CDS_Grid::Statistic::Max)) state.best = cell;
}

// Mean over no real cells is 0: cells 2, "a", 4 give sum 6, count 2 and mean 3. Min or Max over an
// empty scan leaves out unchanged.
void Finish(const StatisticState& state, CDS_Grid::Statistic what, Value* out) {
  switch (what) {
    case CDS_Grid::Statistic::Sum: out->SetReal(state.sum); break;
    case CDS_Grid::Statistic::Mean: out->SetReal(state.reals ? state.sum / double(state.reals) : 0.0); break;
    default:
      if (state.best) out->Assign(state.best);
      break;
  }
}

// Search results: 0 or -1 until a cell is found.
template <class Scan>
void RunSearch(CDS_Grid::Search what, Value* out, const CDS_Grid& grid, const Value* value, Scan scan) {
  // The default is written before scanning: 0 for Exists and -1 for X or Y. It stays if nothing
  // matches.
  out->SetReal(what == CDS_Grid::Search::Exists ? 0 : -1);
  scan([&](int32_t x, int32_t y) {
    // Matching uses CompareValues with the DSPrecision tolerance. In a region the first match
    // found has the lowest x, and within that column the lowest y.
    if (CompareValues(grid.Cell(x, y), value, DSPrecision) != 0) return false;
    out->SetReal(what == CDS_Grid::Search::Exists ? 1 : (what == CDS_Grid::Search::X ? x : y));
    return true;
  });
}

// Row order of SortByColumn: -sign, 0 or sign for rows a and b by their cells.
int32_t CompareRows(const Value* a, const Value* b, int32_t sign) {
  // Reals are ordered by their difference. A NaN difference counts as greater, so NaN cells make
  // the order inconsistent, which the merge sort tolerates.
  if (a->kind == kKindReal && b->kind == kKindReal) {
    const double d = a->real - b->real;
    if (d == 0) return 0;
    return (d > 0 || std::isnan(d)) ? sign : -sign;
  }
  if (a->kind == kKindString && b->kind == kKindString) {
    const char* ta = Value_GetStringText(a);
    const char* tb = Value_GetStringText(b);
    // If either string has no text, a is placed before b (-sign).
    if (!ta || !tb) return -sign;
    const int c = std::strcmp(ta, tb);
    return c == 0 ? 0 : (c < 0 ? -sign : sign);
  }
  // Mixed kinds: if a is not real it goes first (-sign), otherwise it goes after, so with sign 1
  // string rows come before real rows.
  return a->kind != kKindReal ? -sign : sign;
}

// A bottom-up merge sort: the row comparison need not be a consistent order (NaN cells), and a
// merge never reads outside its runs whatever the comparison answers.
void MergeSortRows(std::vector<int32_t>& rows, const CDS_Grid& grid, int32_t column, int32_t sign) {
  // Sorts row indices, not cells. Passes use run widths 1, 2, 4 and so on while width < n, so n=5
  // takes three passes.
  const size_t n = rows.size();
  std::vector<int32_t> buffer(n);
  // Row a goes before row b when the cells of the sort column in those rows compare below zero.
  auto before = [&](int32_t a, int32_t b) { return CompareRows(grid.Cell(column, a), grid.Cell(column, b), sign) < 0; };
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) buffer[k++] = before(rows[j], rows[i]) ? rows[j++] : rows[i++];
      while (i < mid) buffer[k++] = rows[i++];
      while (j < hi) buffer[k++] = rows[j++];
    }
    // Each pass writes every slot of buffer, and the swap makes the merged runs the next pass's
    // input, so the final order ends up in rows.
    rows.swap(buffer);
  }
}

// Built-ins ----------------------------------------------------------------------------------

CDS_Grid* LookupArg(Value* args) { return Ds_LookupArg(g_grids, args); }

// Arguments are width and height; the new id is returned as a real.
void ds_grid_create(Value& result, CInstance*, CInstance*, int, Value* args) {
  result.SetReal(DsGridCreate(GetArgInt32(args, 0), GetArgInt32(args, 1)));
}
void ds_grid_destroy(Value&, CInstance*, CInstance*, int, Value* args) { Ds_DestroyLive(g_grids, args); }
void ds_grid_copy(Value&, CInstance*, CInstance*, int, Value* args) {
  Ds_CopyBetween(g_grids, GetArgInt32(args, 0), GetArgInt32(args, 1));
}

// A missing grid returns after LookupArg. A zero or negative dimension is reported through
// ReportError and leaves the grid as it was.
void ds_grid_resize(Value&, CInstance*, CInstance*, int, Value* args) {
  CDS_Grid* grid = LookupArg(args);
  if (!grid) return;
  const int32_t width = GetArgInt32(args, 1), height = GetArgInt32(args, 2);
  if (width <= 0 || height <= 0) {
    ReportError("Error: Can not resize a grid with a dimension of <=0\n", true);
    return;
  }
  grid->Resize(width, height);
}

// An unknown grid gives width 0, and ds_grid_height does the same for height.
void ds_grid_width(Value& result, CInstance*, CInstance*, int, Value* args) {
  CDS_Grid* grid = LookupArg(args);
  result.SetReal(grid ? grid->Width() : 0);
}
void ds_grid_height(Value& result, CInstance*, CInstance*, int, Value* args) {
  CDS_Grid* grid = LookupArg(args);
  result.SetReal(grid ? grid->Height() : 0);
}
// The second argument is copied into every cell.
void ds_grid_clear(Value&, CInstance*, CInstance*, int, Value* args) {
  if (CDS_Grid* grid = LookupArg(args)) grid->Clear(&args[1]);
}

// The checked cell write of ds_grid_set and its variants: the grid, or null after the report or
// the console line.
CDS_Grid* CheckedCell(int32_t id, int32_t x, int32_t y, const char* outsideLine) {
  CDS_Grid* grid = Ds_Lookup(g_grids, id);
  if (!grid) return nullptr;
  if (!grid->Inside(x, y)) {
    OutputConsole.Output(outsideLine, id, x, y, grid->Width(), grid->Height());
    return nullptr;
  }
  return grid;
}

// Goes through DsGridSetCell, so this handler also follows GridCheckFlag.
void ds_grid_set_checked(Value&, CInstance*, CInstance*, int, Value* args) {
  DsGridSetCell(GetArgInt32(args, 0), GetArgInt32(args, 1), GetArgInt32(args, 2), &args[3]);
}

// The fast handler: unknown ids and cells outside the grid are ignored with no report and no
// console line.
void ds_grid_set_unchecked(Value&, CInstance*, CInstance*, int, Value* args) {
  CDS_Grid* grid = g_grids.Get(GetArgInt32(args, 0));
  const int32_t x = GetArgInt32(args, 1), y = GetArgInt32(args, 2);
  if (grid && grid->Inside(x, y)) grid->SetCell(x, y, &args[3]);
}

// When the cell is outside the grid the result is left as it was.
void ds_grid_get_checked(Value& result, CInstance*, CInstance*, int, Value* args) {
  const int32_t id = GetArgInt32(args, 0), x = GetArgInt32(args, 1), y = GetArgInt32(args, 2);
  if (CDS_Grid* grid = CheckedCell(id, x, y, kReadingOutside)) result.Assign(grid->Cell(x, y));
}

void ds_grid_get_unchecked(Value& result, CInstance*, CInstance*, int, Value* args) {
  CDS_Grid* grid = g_grids.Get(GetArgInt32(args, 0));
  const int32_t x = GetArgInt32(args, 1), y = GetArgInt32(args, 2);
  if (grid && grid->Inside(x, y)) result.Assign(grid->Cell(x, y));
}

// Returns the new value. It is assigned before the bounds check, so a write outside the grid still
// returns the value while no cell changes; a missing grid is reported and leaves the result
// untouched.
void ds_grid_set_pre(Value& result, CInstance*, CInstance*, int, Value* args) {
  const int32_t id = GetArgInt32(args, 0), x = GetArgInt32(args, 1), y = GetArgInt32(args, 2);
  if (!g_grids.Get(id)) {
    Ds_ReportMissing();
    return;
  }
  result.Assign(&args[3]);
  if (CDS_Grid* grid = CheckedCell(id, x, y, kWritingOutside)) grid->SetCell(x, y, &args[3]);
}

// Returns the cell's old value. It is copied before SetCell overwrites it, and nothing happens
// outside the grid.
void ds_grid_set_post(Value& result, CInstance*, CInstance*, int, Value* args) {
  const int32_t id = GetArgInt32(args, 0), x = GetArgInt32(args, 1), y = GetArgInt32(args, 2);
  if (CDS_Grid* grid = CheckedCell(id, x, y, kWritingOutside)) {
    result.Assign(grid->Cell(x, y));
    grid->SetCell(x, y, &args[3]);
  }
}

void CellOpChecked(Value* args, GridCellOp op) {
  const int32_t id = GetArgInt32(args, 0), x = GetArgInt32(args, 1), y = GetArgInt32(args, 2);
  if (CDS_Grid* grid = CheckedCell(id, x, y, kWritingOutside)) grid->CellOp(op, x, y, &args[3]);
}
void ds_grid_add(Value&, CInstance*, CInstance*, int, Value* args) { CellOpChecked(args, GridCellOp::Add); }
void ds_grid_multiply(Value&, CInstance*, CInstance*, int, Value* args) { CellOpChecked(args, GridCellOp::Multiply); }

// Arguments are id, x1, y1, x2, y2, value. The corners may come in either order and are clipped to
// the grid.
void RegionOp(Value* args, GridCellOp op) {
  if (CDS_Grid* grid = LookupArg(args))
    grid->RegionOp(op, GetArgInt32(args, 1), GetArgInt32(args, 2), GetArgInt32(args, 3), GetArgInt32(args, 4), &args[5]);
}
void ds_grid_set_region(Value&, CInstance*, CInstance*, int, Value* args) { RegionOp(args, GridCellOp::Set); }
void ds_grid_add_region(Value&, CInstance*, CInstance*, int, Value* args) { RegionOp(args, GridCellOp::Add); }
void ds_grid_multiply_region(Value&, CInstance*, CInstance*, int, Value* args) { RegionOp(args, GridCellOp::Multiply); }

// Arguments are id, centre x, centre y and radius, read as reals, then the value.
void DiskOp(Value* args, GridCellOp op) {
  if (CDS_Grid* grid = LookupArg(args))
    grid->DiskOp(op, GetArgReal(args, 1), GetArgReal(args, 2), GetArgReal(args, 3), &args[4]);
}
void ds_grid_set_disk(Value&, CInstance*, CInstance*, int, Value* args) { DiskOp(args, GridCellOp::Set); }
void ds_grid_add_disk(Value&, CInstance*, CInstance*, int, Value* args) { DiskOp(args, GridCellOp::Add); }
void ds_grid_multiply_disk(Value&, CInstance*, CInstance*, int, Value* args) { DiskOp(args, GridCellOp::Multiply); }

// Arguments are destination, source, the source rectangle x1, y1, x2, y2, and the destination
// position. Both grids are fetched with the silent Get, so one Ds_ReportMissing covers either
// missing id.
void GridRegionOp(Value* args, GridCellOp op) {
  CDS_Grid* destination = g_grids.Get(GetArgInt32(args, 0));
  CDS_Grid* source = g_grids.Get(GetArgInt32(args, 1));
  if (!destination || !source) {
    Ds_ReportMissing();
    return;
  }
  destination->GridRegionOp(op, *source, GetArgInt32(args, 2), GetArgInt32(args, 3), GetArgInt32(args, 4),
                            GetArgInt32(args, 5), GetArgInt32(args, 6), GetArgInt32(args, 7));
}
void ds_grid_set_grid_region(Value&, CInstance*, CInstance*, int, Value* args) { GridRegionOp(args, GridCellOp::Set); }
void ds_grid_add_grid_region(Value&, CInstance*, CInstance*, int, Value* args) { GridRegionOp(args, GridCellOp::Add); }
void ds_grid_multiply_grid_region(Value&, CInstance*, CInstance*, int, Value* args) {
  GridRegionOp(args, GridCellOp::Multiply);
}

// Arguments are id and the rectangle's corners. Min and Max over an empty region leave the result
// unchanged.
void RegionStatistic(Value& result, Value* args, CDS_Grid::Statistic what) {
  if (CDS_Grid* grid = LookupArg(args))
    grid->RegionStatistic(what, &result, GetArgInt32(args, 1), GetArgInt32(args, 2), GetArgInt32(args, 3),
                          GetArgInt32(args, 4));
}
void ds_grid_get_sum(Value& r, CInstance*, CInstance*, int, Value* args) { RegionStatistic(r, args, CDS_Grid::Statistic::Sum); }
void ds_grid_get_max(Value& r, CInstance*, CInstance*, int, Value* args) { RegionStatistic(r, args, CDS_Grid::Statistic::Max); }
void ds_grid_get_min(Value& r, CInstance*, CInstance*, int, Value* args) { RegionStatistic(r, args, CDS_Grid::Statistic::Min); }
void ds_grid_get_mean(Value& r, CInstance*, CInstance*, int, Value* args) { RegionStatistic(r, args, CDS_Grid::Statistic::Mean); }

void DiskStatistic(Value& result, Value* args, CDS_Grid::Statistic what) {
  if (CDS_Grid* grid = LookupArg(args))
    grid->DiskStatistic(what, &result, GetArgReal(args, 1), GetArgReal(args, 2), GetArgReal(args, 3));
}
void ds_grid_get_disk_sum(Value& r, CInstance*, CInstance*, int, Value* args) { DiskStatistic(r, args, CDS_Grid::Statistic::Sum); }
void ds_grid_get_disk_max(Value& r, CInstance*, CInstance*, int, Value* args) { DiskStatistic(r, args, CDS_Grid::Statistic::Max); }
void ds_grid_get_disk_min(Value& r, CInstance*, CInstance*, int, Value* args) { DiskStatistic(r, args, CDS_Grid::Statistic::Min); }
void ds_grid_get_disk_mean(Value& r, CInstance*, CInstance*, int, Value* args) {
  DiskStatistic(r, args, CDS_Grid::Statistic::Mean);
}

// Arguments are id, the rectangle and the value searched for; the result is 0/1 for Exists and a
// coordinate or -1 otherwise.
void RegionSearch(Value& result, Value* args, CDS_Grid::Search what) {
  if (CDS_Grid* grid = LookupArg(args))
    grid->RegionSearch(what, &result, GetArgInt32(args, 1), GetArgInt32(args, 2), GetArgInt32(args, 3),
                       GetArgInt32(args, 4), &args[5]);
}
void ds_grid_value_exists(Value& r, CInstance*, CInstance*, int, Value* args) { RegionSearch(r, args, CDS_Grid::Search::Exists); }
void ds_grid_value_x(Value& r, CInstance*, CInstance*, int, Value* args) { RegionSearch(r, args, CDS_Grid::Search::X); }
void ds_grid_value_y(Value& r, CInstance*, CInstance*, int, Value* args) { RegionSearch(r, args, CDS_Grid::Search::Y); }

void DiskSearch(Value& result, Value* args, CDS_Grid::Search what) {
  if (CDS_Grid* grid = LookupArg(args))
    grid->DiskSearch(what, &result, GetArgReal(args, 1), GetArgReal(args, 2), GetArgReal(args, 3), &args[4]);
}
void ds_grid_value_disk_exists(Value& r, CInstance*, CInstance*, int, Value* args) {
  DiskSearch(r, args, CDS_Grid::Search::Exists);
}
void ds_grid_value_disk_x(Value& r, CInstance*, CInstance*, int, Value* args) { DiskSearch(r, args, CDS_Grid::Search::X); }
void ds_grid_value_disk_y(Value& r, CInstance*, CInstance*, int, Value* args) { DiskSearch(r, args, CDS_Grid::Search::Y); }

// Reorders the cells of the grid in place.
void ds_grid_shuffle(Value&, CInstance*, CInstance*, int, Value* args) {
  if (CDS_Grid* grid = LookupArg(args)) grid->Shuffle();
}
// The result is the grid in text form, as stored by Ds_SetHexResult.
void ds_grid_write(Value& result, CInstance*, CInstance*, int, Value* args) {
  if (CDS_Grid* grid = LookupArg(args)) grid->WriteText(&result);
}
// Legacy reading is used only when exactly three arguments are given and the third is positive.
// The bool from ReadText is dropped, so a failed read changes nothing and reports nothing.
void ds_grid_read(Value&, CInstance*, CInstance*, int argc, Value* args) {
  CDS_Grid* grid = LookupArg(args);
  if (!grid) return;
  const char* text = GetArgString(args, 1);
  grid->ReadText(text, argc == 3 && GetArgInt32(args, 2) > 0);
}
// A true third argument gives sign 1, which CompareRows turns into ascending order; false gives
// descending.
void ds_grid_sort(Value&, CInstance*, CInstance*, int, Value* args) {
  if (CDS_Grid* grid = LookupArg(args)) grid->SortByColumn(GetArgInt32(args, 1), GetArgBool(args, 2) ? 1 : -1);
}

}  // namespace

// Cells --------------------------------------------------------------------------------------------

void Grid_CellOpOfKinds(GridCellOp op, Value* cell, const Value* value) {
  switch (op) {
    case GridCellOp::Add:
      if (cell->kind == kKindReal && value->kind == kKindReal) {
        cell->real += value->real;
        return;
      }
      if (cell->kind == kKindString && value->kind == kKindString) {
        const char* a = Value_GetStringText(cell);
        const char* b = Value_GetStringText(value);
        const std::string joined = std::string(a ? a : "") + (b ? b : "");
        Value_SetString(cell, joined.c_str());
        return;
      }
      cell->Assign(value);
      return;
    case GridCellOp::Multiply:
      if (cell->kind == kKindReal && value->kind == kKindReal) cell->real *= value->real;
      return;
    default:
      // A value that holds no reference over a cell that holds none: copied bit for bit.
      if ((cell->Is(ValueKind::Real) || !cell->NeedsRelease()) && (value->Is(ValueKind::Real) || !value->NeedsRelease())) {
        *cell = *value;
        return;
      }
      cell->Assign(value);
      return;
  }
}

// CDS_Grid -----------------------------------------------------------------------------------------

CDS_Grid::~CDS_Grid() { SetSize(0, 0); }

void CDS_Grid::Touch() {
  // One count for every grid: a stamp is never given twice, whichever grid takes it.
  static uint64_t stamps = 0;
  stamp_ = ++stamps;
}

void CDS_Grid::CellOp(GridCellOp op, int32_t x, int32_t y, const Value* value) {
  Touch();
  Note(value);
  Grid_CellOp(op, At(x, y), value);
}

void CDS_Grid::SetSize(int32_t width, int32_t height) {
  Touch();
  Ds_FreeStorage(cells_, width_ * height_);
  cells_ = nullptr;
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  // A size whose cells cannot be counted in 32 bits makes no cells.
  if (int64_t(width_) * height_ > INT32_MAX) width_ = height_ = 0;
  cells_ = Ds_ResizeStorage(nullptr, 0, width_ * height_, Value::MakeReal(0));
  references_ = false;
}

void CDS_Grid::Resize(int32_t width, int32_t height) {
  if (int64_t(std::max(0, width)) * std::max(0, height) > INT32_MAX) return;
  Touch();
  CDS_Grid resized(width, height);
  const int32_t keptRows = std::min(height_, resized.height_);
  for (int32_t x = 0; keptRows > 0 && x < std::min(width_, resized.width_); ++x)
    for (int32_t y = 0; y < keptRows; ++y) Ds_SwapValues(resized.At(x, y), At(x, y));
  std::swap(cells_, resized.cells_);
  std::swap(width_, resized.width_);
  std::swap(height_, resized.height_);
}

void CDS_Grid::Copy(const CDS_Grid& source) {
  if (&source == this) return;
  SetSize(source.width_, source.height_);
  for (int32_t i = 0; i < width_ * height_; ++i) cells_[i].Assign(&source.cells_[i]);
  references_ = source.references_ || source.escaped_;
}

void CDS_Grid::Clear(const Value* value) {
  Touch();
  const int32_t n = width_ * height_;
  if (value->Is(ValueKind::Real) || !value->NeedsRelease()) {
    // A value that holds no reference is copied bit for bit into every cell that holds none
    // either (a grid of reals cleared to a real, as movers clear theirs on every re-plan).
    const Value plain = *value;
    // No cell holds a reference: each takes the copy, and nothing is tested.
    if (!references_ && !escaped_) {
      // The copy doubled from the cells already written: a few block copies in place of a store
      // a cell.
      if (n <= 0) return;
      cells_[0] = plain;
      for (int32_t done = 1; done < n;) {
        const int32_t count = std::min(done, n - done);
        std::memcpy(static_cast<void*>(cells_ + done), cells_, size_t(count) * sizeof(Value));
        done += count;
      }
      return;
    }
    references_ = false;
    // One unsigned test a cell: kinds 1 to 3 (a string, an array, a pointer) are released by
    // Assign; a real (0) or any kind above holds nothing. Unrolled: a grid is cleared on every
    // re-plan, and the test and the copy are all the loop does.
    static_assert(uint32_t(ValueKind::Real) == 0 && uint32_t(ValueKind::Pointer) == 3);
    // The cells and the copied words are held in locals: a store into a cell cannot change them,
    // so they are not read again for every cell.
    Value* const cells = cells_;
    uint64_t words[2];
    std::memcpy(words, &plain, sizeof words);
    const uint64_t low = words[0], high = words[1];
#pragma GCC unroll 4
    for (int32_t i = 0; i < n; ++i) {
      Value& cell = cells[i];
      if ((cell.kind & kValueKindMask) - 1u >= 3u) {
        std::memcpy(reinterpret_cast<char*>(&cell), &low, sizeof low);
        std::memcpy(reinterpret_cast<char*>(&cell) + sizeof low, &high, sizeof high);
      } else {
        cell.Assign(&plain);
      }
    }
    return;
  }
  references_ = true;
  for (int32_t i = 0; i < n; ++i) cells_[i].Assign(value);
}

void CDS_Grid::RegionOp(GridCellOp op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const Value* value) {
  Touch();
  Note(value);
  ScanRegion(*this, x1, y1, x2, y2, [&](int32_t x, int32_t y) {
    Grid_CellOp(op, At(x, y), value);
    return false;
  });
}

void CDS_Grid::DiskOp(GridCellOp op, double xm, double ym, double r, const Value* value) {
  Touch();
  Note(value);
  if (WholeDisk(xm, ym, r)) {
    const int64_t stride = width_;
    // A real from outside the grid is copied once, so that a store into a cell cannot change it;
    // anything else is applied as it stands, cell by cell.
    const bool plain = value->kind == kKindReal && !(value >= cells_ && value < cells_ + stride * height_);
    const Value copy = *value;
    const auto apply = [&]<GridCellOp kOp>(Value* cell, int32_t count) __attribute__((always_inline)) {
      // In locals of the run: a store into a cell cannot change them, so they stay in registers.
      const int64_t step = stride;
      uint64_t words[2];
      std::memcpy(words, &copy, sizeof words);
      const uint64_t low = words[0], high = words[1];
      const double real = copy.real;
      for (int32_t k = 0; k < count; ++k, cell += step) {
        if (cell->kind != kKindReal) {
          Grid_CellOpOfKinds(kOp, cell, value);
        } else if constexpr (kOp == GridCellOp::Add) {
          cell->real += real;
        } else if constexpr (kOp == GridCellOp::Multiply) {
          cell->real *= real;
        } else {
          std::memcpy(reinterpret_cast<char*>(cell), &low, sizeof low);
          std::memcpy(reinterpret_cast<char*>(cell) + sizeof low, &high, sizeof high);
        }
      }
    };
    WholeDiskRuns(*this, xm, ym, r, [&](int64_t first, int32_t count) __attribute__((always_inline)) {
      Value* cell = cells_ + first;
      if (!plain) {
        for (int32_t k = 0; k < count; ++k, cell += stride) Grid_CellOp(op, cell, value);
      } else if (op == GridCellOp::Set) {
        apply.operator()<GridCellOp::Set>(cell, count);
      } else if (op == GridCellOp::Add) {
        apply.operator()<GridCellOp::Add>(cell, count);
      } else if (op == GridCellOp::Multiply) {
        apply.operator()<GridCellOp::Multiply>(cell, count);
      } else {
        for (int32_t k = 0; k < count; ++k, cell += stride) Grid_CellOp(op, cell, value);
      }
    });
    return;
  }
  ScanDisk(*this, xm, ym, r, [&](int32_t x, int32_t y) {
    Grid_CellOp(op, At(x, y), value);
    return false;
  });
}

void CDS_Grid::GridRegionOp(GridCellOp op, const CDS_Grid& source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            int32_t xpos, int32_t ypos) {
  Touch();
  if (source.references_ || source.escaped_) references_ = true;
  // 64-bit arithmetic: positions far outside the grids must not wrap.
  const Span xs = ClipRange(x1, x2, source.width_), ys = ClipRange(y1, y2, source.height_);
  int64_t sx1 = xs.first, sx2 = xs.last, sy1 = ys.first, sy2 = ys.last, px = xpos, py = ypos;
  if (px < 0) {
    sx1 -= px;
    px = 0;
  }
  if (py < 0) {
    sy1 -= py;
    py = 0;
  }
  if (px + (sx2 - sx1) > width_ - 1) sx2 = width_ - 1 - px + sx1;
  if (py + (sy2 - sy1) > height_ - 1) sy2 = height_ - 1 - py + sy1;
  if (sx2 < sx1 || sy2 < sy1) return;
  const int64_t xStep = sx1 < px ? -1 : 1, yStep = sy1 < py ? -1 : 1;
  const int64_t xFirst = xStep > 0 ? sx1 : sx2, yFirst = yStep > 0 ? sy1 : sy2;
  const int64_t columns = sx2 - sx1 + 1, rows = sy2 - sy1 + 1;
  for (int64_t i = 0; i < columns; ++i) {
    const int64_t x = xFirst + i * xStep, dx = px + x - sx1;
    for (int64_t j = 0; j < rows; ++j) {
      const int64_t y = yFirst + j * yStep, dy = py + y - sy1;
      const bool inside = x >= 0 && x < source.width_ && y >= 0 && y < source.height_ && dx >= 0 && dx < width_ &&
                          dy >= 0 && dy < height_;
      if (inside) Grid_CellOp(op, At(int32_t(dx), int32_t(dy)), source.Cell(int32_t(x), int32_t(y)));
    }
  }
}

// Cells are folded in x-outer order, which decides ties and the result kind for Min and Max.
void CDS_Grid::RegionStatistic(Statistic what, Value* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  StatisticState state;
  ScanRegion(*this, x1, y1, x2, y2, [&](int32_t x, int32_t y) {
    Accumulate(state, what, Cell(x, y));
    return false;
  });
  Finish(state, what, out);
}

void CDS_Grid::DiskStatistic(Statistic what, Value* out, double xm, double ym, double r) const {
  StatisticState state;
  ScanDisk(*this, xm, ym, r, [&](int32_t x, int32_t y) {
    Accumulate(state, what, Cell(x, y));
    return false;
  });
  Finish(state, what, out);
}

void CDS_Grid::RegionSearch(Search what, Value* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            const Value* value) const {
  // RunSearch hands its stop-on-match visitor to this lambda; the generic parameter lets
  // ScanRegion take it as its own Visit type.
  RunSearch(what, out, *this, value, [&](auto visit) { ScanRegion(*this, x1, y1, x2, y2, visit); });
}

void CDS_Grid::DiskSearch(Search what, Value* out, double xm, double ym, double r, const Value* value) const {
  RunSearch(what, out, *this, value, [&](auto visit) { ScanDisk(*this, xm, ym, r, visit); });
}

void CDS_Grid::Shuffle() {
  Touch();
  const int64_t rounds = int64_t(width_) * height_ * 8;
  for (int64_t i = 0; i < rounds; ++i) {
    const int32_t x1 = Random_Int(width_), x2 = Random_Int(width_);
    const int32_t y1 = Random_Int(height_), y2 = Random_Int(height_);
    if (x1 != x2 || y1 != y2) Ds_SwapValues(At(x1, y1), At(x2, y2));
  }
}

void CDS_Grid::SortByColumn(int32_t column, int32_t sign) {
  if (column < 0 || column >= width_) return;
  Touch();
  std::vector<int32_t> order(static_cast<size_t>(height_));
  for (int32_t y = 0; y < height_; ++y) order[size_t(y)] = y;
  MergeSortRows(order, *this, column, sign);
  CDS_Grid sorted(width_, height_);
  for (int32_t y = 0; y < height_; ++y)
    for (int32_t x = 0; x < width_; ++x) Ds_SwapValues(sorted.At(x, y), At(x, order[size_t(y)]));
  std::swap(cells_, sorted.cells_);
}

// Writes the header, width and height, then every cell x outer, y inner; a grid with no rows
// writes no cells whatever its width.
void CDS_Grid::WriteText(Value* result) const {
  MemoryStream stream;
  stream.WriteInteger(kDsGridHeader);
  stream.WriteInteger(width_);
  stream.WriteInteger(height_);
  for (int32_t x = 0; height_ > 0 && x < width_; ++x)
    for (int32_t y = 0; y < height_; ++y) DS_WriteValue(stream, Cell(x, y));
  Ds_SetHexResult(result, stream);
}

bool CDS_Grid::ReadText(const char* text, bool legacy) {
  DsTextReader reader(text);
  if (!reader.ReadHeader(kDsGridHeader)) return false;
  const int32_t width = reader.ReadInteger();
  const int32_t height = reader.ReadInteger();
  if (width < 0 || height < 0) return false;
  const int64_t n = int64_t(width) * height;
  DsValueBlock block;
  if (!reader.CanHold(n) || !block.Read(reader, int32_t(n), legacy)) return false;
  SetSize(width, height);
  references_ = true;  // the records may hold texts
  // The records run x outer, y inner.
  int32_t k = 0;
  for (int32_t x = 0; height_ > 0 && x < width_; ++x)
    for (int32_t y = 0; y < height_; ++y) Ds_SwapValues(At(x, y), &block.values[k++]);
  return true;
}

// Table, accessors and registration --------------------------------------------------------------

DsIdTable<CDS_Grid>& DsGridTable() { return g_grids; }
// Gives the table's entry array and stores their number in count.
CDS_Grid** GetDsGridTable(int32_t* count) { return g_grids.Entries(count); }

// The table takes the new grid and returns its id.
int32_t DsGridCreate(int32_t width, int32_t height) { return g_grids.Allocate(new CDS_Grid(width, height)); }

const Value* GetDsGridCell(int32_t id, int32_t x, int32_t y) {
  if (!GridCheckFlag) {
    CDS_Grid* grid = g_grids.Get(id);
    if (grid && grid->Inside(x, y)) return grid->Cell(x, y);
    Ds_Release(&g_outsideCell, Value::MakeReal(0));
    return &g_outsideCell;
  }
  CDS_Grid* grid = Ds_Lookup(g_grids, id);
  if (!grid) return nullptr;
  if (grid->Inside(x, y)) return grid->Cell(x, y);
  OutputConsole.Output(kReadingOutside, id, x, y, grid->Width(), grid->Height());
  if (grid->Width() > 0 && grid->Height() > 0) return grid->Cell(0, 0);
  // A grid without cells has no first cell to give.
  Ds_Release(&g_outsideCell, Value::MakeReal(0));
  return &g_outsideCell;
}

// The write counterpart of GetDsGridCell. Fast mode drops bad writes silently; checked mode
// reports through CheckedCell.
void DsGridSetCell(int32_t id, int32_t x, int32_t y, const Value* value) {
  if (!GridCheckFlag) {
    CDS_Grid* grid = g_grids.Get(id);
    if (grid && grid->Inside(x, y)) grid->SetCell(x, y, value);
    return;
  }
  if (CDS_Grid* grid = CheckedCell(id, x, y, kWritingOutside)) grid->SetCell(x, y, value);
}

void RegisterGridAccessors(bool checked) {
  Function_Replace("ds_grid_set", checked ? ds_grid_set_checked : ds_grid_set_unchecked);
  Function_Replace("ds_grid_get", checked ? ds_grid_get_checked : ds_grid_get_unchecked);
  // A replaced handler loses its mark; either handler of each keeps to its arguments.
  for (const char* name : {"ds_grid_set", "ds_grid_get"})
    if (int32_t index = -1; Function_Find(name, &index)) Function_SetReadsArgumentsOnly(index);
}

// Release mode clears GridCheckFlag and installs the fast handlers, so the flag and the handlers
// change together.
void Grid_SetReleaseMode(bool release) {
  GridCheckFlag = release ? 0 : 1;
  RegisterGridAccessors(!release);
}

// Restores only the flag; the handlers installed by Grid_SetReleaseMode stay as they are.
void Grid_ResetCheckFlag() { GridCheckFlag = 1; }

void RegisterGridFunctions() {
  static const DsFunction kFunctions[] = {
      {"ds_grid_create", ds_grid_create, 2},
      {"ds_grid_destroy", ds_grid_destroy, 1},
      {"ds_grid_copy", ds_grid_copy, 2},
      {"ds_grid_resize", ds_grid_resize, 3},
      {"ds_grid_width", ds_grid_width, 1, true},
      {"ds_grid_height", ds_grid_height, 1, true},
      {"ds_grid_clear", ds_grid_clear, 2, true},
      {"ds_grid_set", ds_grid_set_checked, 4, true},
      {"ds_grid_set_pre", ds_grid_set_pre, 4},
      {"ds_grid_set_post", ds_grid_set_post, 4},
      {"ds_grid_add", ds_grid_add, 4, true},
      {"ds_grid_multiply", ds_grid_multiply, 4},
      {"ds_grid_set_region", ds_grid_set_region, 6},
      {"ds_grid_add_region", ds_grid_add_region, 6},
      {"ds_grid_multiply_region", ds_grid_multiply_region, 6},
      {"ds_grid_set_disk", ds_grid_set_disk, 5},
      {"ds_grid_add_disk", ds_grid_add_disk, 5},
      {"ds_grid_multiply_disk", ds_grid_multiply_disk, 5},
      {"ds_grid_set_grid_region", ds_grid_set_grid_region, 8},
      {"ds_grid_add_grid_region", ds_grid_add_grid_region, 8},
      {"ds_grid_multiply_grid_region", ds_grid_multiply_grid_region, 8},
      {"ds_grid_get", ds_grid_get_checked, 3, true},
      {"ds_grid_get_sum", ds_grid_get_sum, 5},
      {"ds_grid_get_max", ds_grid_get_max, 5},
      {"ds_grid_get_min", ds_grid_get_min, 5},
      {"ds_grid_get_mean", ds_grid_get_mean, 5},
      {"ds_grid_get_disk_sum", ds_grid_get_disk_sum, 4},
      {"ds_grid_get_disk_max", ds_grid_get_disk_max, 4},
      {"ds_grid_get_disk_min", ds_grid_get_disk_min, 4},
      {"ds_grid_get_disk_mean", ds_grid_get_disk_mean, 4},
      {"ds_grid_value_exists", ds_grid_value_exists, 6},
      {"ds_grid_value_x", ds_grid_value_x, 6},
      {"ds_grid_value_y", ds_grid_value_y, 6},
      {"ds_grid_value_disk_exists", ds_grid_value_disk_exists, 5},
      {"ds_grid_value_disk_x", ds_grid_value_disk_x, 5},
      {"ds_grid_value_disk_y", ds_grid_value_disk_y, 5},
      {"ds_grid_shuffle", ds_grid_shuffle, 1},
      {"ds_grid_write", ds_grid_write, 1},
      {"ds_grid_read", ds_grid_read, 2},
      {"ds_grid_sort", ds_grid_sort, 3},
  };
  Ds_AddFunctions(kFunctions);
}
