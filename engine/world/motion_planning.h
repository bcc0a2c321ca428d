// Motion planning: straight steps that stop at obstacles, potential-field steps that turn away
// from them within set limits, the paths both make, and breadth-first path searches over grids
// of free and forbidden cells.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/refusable_allocator.h"

class CInstance;

// The target that means every instance (solid ones only unless all are to be checked).
constexpr int32_t kMotionTargetAll = -3;

// Whether the instance at (x, y) meets nothing of the target: for -3 no solid instance (or,
// with checkAll, no instance at all); otherwise no instance of the target.
bool Motion_Free(CInstance* instance, float x, float y, int32_t target, bool checkAll);
// Degrees counter-clockwise from the positive x axis, y growing downwards.
float Motion_PointDirection(float x1, float y1, float x2, float y2);

// One straight step towards (x, y); true when the goal is reached (or within the step, even when
// it is blocked and the instance did not move).
bool Motion_LinearStep(CInstance* instance, float x, float y, float step, int32_t target, bool checkAll);
// Fills the path with the straight steps to (x, y), leaving the instance where it was; true
// when they reach the goal. False for a missing path or a step of 0 or less.
bool Motion_LinearPath(CInstance* instance, int32_t path, float x, float y, float step, int32_t target,
                       bool checkAll);

struct PotentialSettings {
  float maxRotation = 30;  // degrees per step
  float rotationStep = 10;
  float ahead = 3;  // look-ahead in steps
  bool onSpot = true;
};
// The three numbers below 1 are kept as 1.
void Motion_PotentialSettings(float maxRotation, float rotationStep, float ahead, bool onSpot);
const PotentialSettings& Motion_GetPotentialSettings();
// One potential-field step towards (x, y); true when the goal is reached.
bool Motion_PotentialStep(CInstance* instance, float x, float y, float step, int32_t target, bool checkAll);
// Fills the path with potential-field steps to (x, y), giving up when the path grows longer than
// factor times the straight distance or stops growing for more than 100 steps; the instance
// stays where it was. False for a missing path, a factor below 1 or a step of 0 or less.
bool Motion_PotentialPath(CInstance* instance, int32_t path, float x, float y, float step, float factor,
                          int32_t target, bool checkAll);

// A grid of cells over the room: -1 forbidden, 0 free.
class CGrid {
 public:
  CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight);
  ~CGrid();
  CGrid(const CGrid&) = delete;
  CGrid& operator=(const CGrid&) = delete;

  void ClearAll();
  void ClearCell(int32_t column, int32_t row);
  void AddCell(int32_t column, int32_t row);
  // The cell's value, -1 outside the grid.
  int32_t GetCell(int32_t column, int32_t row) const;
  // Every cell of the block that the rectangle of room pixels touches (corners in any order).
  void ClearRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void AddRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  // Forbids the cells under the instance's box; precise: only those whose rectangle the
  // instance's precise rectangle test meets.
  void AddInstance(CInstance* instance, bool precise);
  // Shortest path of cells from the start point to the goal point (cells in 4 directions, or 8
  // when diagonals are allowed and both cells beside the diagonal are free), written into the
  // path as start, cell centres, goal. False, path untouched, when there is none. Searches from
  // one start cell over an unedited grid share their work, with the same paths.
  bool FindPath(int32_t path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonals);
  // The length FindPath's path would have (path_get_length of it), without making the path; false
  // when there is none. It searches as FindPath does, sharing the same work.
  bool FindPathLength(int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonals, float* length);
  // Each cell as a filled rectangle: red when forbidden, else green.
  void Draw() const;

  int32_t Columns() const { return hcells_; }
  // Every cell, column by column (Columns() x Rows() of them).
  const int32_t* Cells() const { return cells_.data(); }
  int32_t Rows() const { return vcells_; }

 private:
  int32_t Index(int32_t column, int32_t row) const { return column * vcells_ + row; }
  bool Inside(int32_t column, int32_t row) const {
    return column >= 0 && column < hcells_ && row >= 0 && row < vcells_;
  }
  void FillRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
  // The cell of a point in room pixels; false outside the grid.
  bool CellAt(int32_t x, int32_t y, int32_t* column, int32_t* row) const;
  bool Search(int32_t goal, bool diagonals);
  // The start and goal cells and the search up to the goal; false when no path joins them.
  bool Reach(int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonals, int32_t* startCell, int32_t* goalCell);
  void WalkBack(int32_t start, int32_t goal, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonals) const;
  // The neighbour one nearer the start that the way back takes from a reached cell; false when
  // there is none.
  bool WayBack(int32_t* column, int32_t* row, bool diagonals) const;
  // The found route's length by the lengths of its cells, measured once a search; false when
  // they cannot be kept.
  bool MeasuredLength(int32_t start, int32_t goal, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonals,
                      float* length) const;
  // Ends the search that later ones from the same start would go on with.
  void Edited() const;
  void BuildPath(int32_t path, int32_t start, int32_t goal, int32_t xs, int32_t ys, int32_t xg, int32_t yg,
                 bool diagonals) const;

  int32_t left_, top_;
  int32_t cellWidth_, cellHeight_;
  int32_t hcells_, vcells_;
  std::vector<int32_t, RefusableAllocator<int32_t>> cells_;  // throws std::bad_alloc when memory runs out
};

// The most cells one grid may have.
constexpr int64_t kGridCellLimit = int64_t(1) << 28;

// A new grid in the first empty slot of the table; -1 (with a non-fatal error) for counts or cell
// sizes of 0 or less, and (with a console line) for more cells than the limit or cells that
// cannot be allocated.
int32_t Motion_GridCreate(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                          int32_t cellHeight);
void Motion_GridDestroy(int32_t id);
// The grid of that id, null when the id names none.
CGrid* Motion_GridGet(int32_t id);
// Copies every cell into the data-structure grid of the same size (non-fatal errors otherwise).
void Motion_GridToDsGrid(int32_t id, int32_t dsGrid);
// Deletes every grid and the table (shutdown and tests).
void Motion_GridFreeAll();

// The search queue shared by every grid: its capacity (0 before the first search).
int32_t Motion_SearchQueueCapacity();
// Test hook: grids freed, settings back to their start values, the search queue released.
void Motion_Reset();
