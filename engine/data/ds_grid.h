// Grids: two-dimensional tables of values with rectangle and disk operations, grid-to-grid
// copies, statistics, searches, shuffles, row sorts and a text form; plus the cell accessors
// that compiled code calls in its inner loops, checked or fast as the release mode says.
#pragma once

#include <cstdint>

#include "engine/core/value.h"
#include "engine/data/ds_table.h"

// Cell operations of the rectangle, disk and grid-to-grid built-ins.
enum class GridCellOp : int32_t { Set = 1, Add = 2, Multiply = 3 };

class CDS_Grid {
 public:
  // Negative sizes make a grid without cells.
  CDS_Grid(int32_t width, int32_t height) { SetSize(width, height); }
  virtual ~CDS_Grid();
  CDS_Grid(const CDS_Grid&) = delete;
  CDS_Grid& operator=(const CDS_Grid&) = delete;

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  bool Inside(int32_t x, int32_t y) const { return uint32_t(x) < uint32_t(width_) && uint32_t(y) < uint32_t(height_); }
  // Cell (x, y), which must be inside, to read.
  const Value* Cell(int32_t x, int32_t y) const { return &cells_[x + y * width_]; }
  // The same cell to write in place. The grid then no longer knows what its cells hold or whether
  // they changed: its clears test every cell, and Stamp() no longer tells anything (Escaped()).
  Value* WritableCell(int32_t x, int32_t y) {
    escaped_ = true;
    references_ = true;
    Touch();
    return &cells_[x + y * width_];
  }
  // Changes with every change of the cells made through this class (never the same for two
  // grids or two states of one grid), unless a cell was handed out to be written in place.
  uint64_t Stamp() const { return stamp_; }
  bool Escaped() const { return escaped_; }

  // Every cell released, then width x height cells of the real 0.
  void SetSize(int32_t width, int32_t height);
  // Keeps the cells inside both sizes; new cells are the real 0.
  void Resize(int32_t width, int32_t height);
  void Copy(const CDS_Grid& source);
  void SetCell(int32_t x, int32_t y, const Value* value) {
    Touch();
    Note(value);
    At(x, y)->Assign(value);
  }
  // The real v into cell (x, y), which must be inside.
  void SetCellReal(int32_t x, int32_t y, double v) {
    Touch();
    At(x, y)->SetReal(v);
  }
  // One cell operation on cell (x, y), which must be inside.
  void CellOp(GridCellOp op, int32_t x, int32_t y, const Value* value);
  void Clear(const Value* value);

  void RegionOp(GridCellOp op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const Value* value);
  void DiskOp(GridCellOp op, double xm, double ym, double r, const Value* value);
  // The source's rectangle applied at (xpos, ypos) of this grid; the source may be this grid.
  void GridRegionOp(GridCellOp op, const CDS_Grid& source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                    int32_t xpos, int32_t ypos);

  // Statistics over a rectangle or a disk: sums and means of the real cells (0 without any), or a
  // copy of the largest or smallest cell; out is left alone when no cell takes part.
  enum class Statistic { Sum, Mean, Max, Min };
  void RegionStatistic(Statistic what, Value* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  void DiskStatistic(Statistic what, Value* out, double xm, double ym, double r) const;
  // Searches: 1 or 0 (exists), the x or the y of the first equal cell in scan order, or -1.
  enum class Search { Exists, X, Y };
  void RegionSearch(Search what, Value* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const Value* value) const;
  void DiskSearch(Search what, Value* out, double xm, double ym, double r, const Value* value) const;

  void Shuffle();
  // Reorders the rows by their cells in the column, ascending for sign 1, descending for -1.
  void SortByColumn(int32_t column, int32_t sign);

  // The text form (header 601), cells x outer, y inner.
  void WriteText(Value* result) const;
  bool ReadText(const char* text, bool legacy);

 private:
  Value* At(int32_t x, int32_t y) { return &cells_[x + y * width_]; }
  // A new stamp for a change of the cells.
  void Touch();
  // A value that holds a reference may now be in a cell.
  void Note(const Value* value) {
    if (!value->Is(ValueKind::Real) && value->NeedsRelease()) references_ = true;
  }

  int32_t width_ = 0;
  int32_t height_ = 0;
  Value* cells_ = nullptr;
  uint64_t stamp_ = 0;
  // Whether a cell may hold a reference (a string, an array, a pointer): false only while every
  // cell is known to hold none, as after a clear to a real.
  bool references_ = false;
  bool escaped_ = false;  // a cell was handed out to be written in place
};

// Grid_CellOp for any pair of kinds.
void Grid_CellOpOfKinds(GridCellOp op, Value* cell, const Value* value);
// Applies one cell operation; a real over a real, what the layers hold, in line.
inline void Grid_CellOp(GridCellOp op, Value* cell, const Value* value) {
  constexpr uint32_t kReal = uint32_t(ValueKind::Real);
  if (cell->kind != kReal || value->kind != kReal) return Grid_CellOpOfKinds(op, cell, value);
  if (op == GridCellOp::Add)
    cell->real += value->real;
  else if (op == GridCellOp::Multiply)
    cell->real *= value->real;
  else
    *cell = *value;
}

DsIdTable<CDS_Grid>& DsGridTable();
void RegisterGridFunctions();
CDS_Grid** GetDsGridTable(int32_t* count);

// Whether the cell accessors check ids and indices (1 at start).
extern uint8_t GridCheckFlag;
// Installs the checked or the fast handlers of ds_grid_get and ds_grid_set.
void RegisterGridAccessors(bool checked);
// The release mode's switch: the flag, then the handlers.
void Grid_SetReleaseMode(bool release);
// Test hook: the check flag back to 1 (the handlers follow at the next registration).
void Grid_ResetCheckFlag();

// Entry points for the compiled game.
int32_t DsGridCreate(int32_t width, int32_t height);
// The cell to read in place. Checked: a grid that is not live reports and gives null; indices
// outside print a line and give the first cell. Fast: no report and no line; anything outside
// the grid reads a real 0 that belongs to no grid.
const Value* GetDsGridCell(int32_t id, int32_t x, int32_t y);
// Writes a copy of value into the cell; outside the grid nothing is written (checked: with a
// report or a line).
void DsGridSetCell(int32_t id, int32_t x, int32_t y, const Value* value);
