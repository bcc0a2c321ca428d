// Motion planning: linear and potential-field steps and the paths they make, and the grids of
// cells that a breadth-first search plans paths over.
#include "engine/world/motion_planning.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "engine/core/console.h"
#include "engine/core/runtime_error.h"
#include "engine/core/seams/data_services.h"
#include "engine/core/seams/render_services.h"
#include "engine/core/seams/resource_services.h"
#include "engine/world/commands.h"
#include "engine/world/instance.h"

namespace {

// Constants ------------------------------------------------------------------
constexpr float kPi = 3.1415927f;
constexpr float kPathSpeed = 100;        // speed factor of every point a plan adds
constexpr int32_t kFirstQueueSize = 4096;  // a power of two
constexpr int32_t kStallLimit = 100;     // potential steps in a row that leave the path as long
constexpr int32_t kForbidden = -1;
constexpr uint32_t kForbiddenColour = 0x0000FF;  // red
constexpr uint32_t kFreeColour = 0x008000;       // green

// Module state ---------------------------------------------------------------
PotentialSettings g_settings;
std::vector<std::unique_ptr<CGrid>> g_grids;

// The first-in first-out ring of cell indices shared by every search: a power-of-two capacity
// with one slot always empty, doubled when a push finds it full and never shrunk.
struct SearchQueue {
  std::unique_ptr<int32_t[]> slots;
  int32_t capacity = 0;
  int32_t head = 0, tail = 0, count = 0;

  void Empty() { head = tail = count = 0; }
  void Push(int32_t value) {
    if (count + 1 >= capacity) Grow();
    slots[size_t(tail)] = value;
    tail = (tail + 1) & (capacity - 1);
    ++count;
  }
  int32_t Pop() {
    const int32_t value = slots[size_t(head)];
    head = (head + 1) & (capacity - 1);
    --count;
    return value;
  }
  void Grow() {
    const int32_t size = capacity ? capacity * 2 : kFirstQueueSize;
    std::unique_ptr<int32_t[]> grown(new int32_t[size_t(size)]);
    for (int32_t k = 0; k < count; ++k) grown[size_t(k)] = slots[size_t((head + k) & (capacity - 1))];
    slots = std::move(grown);
    capacity = size;
    head = 0;
    tail = count;
  }
};
SearchQueue g_queue;
// The points of a found path (x, y, speed), from the goal back to the start; kept between
// searches so that a search allocates nothing once it has grown.
std::vector<float> g_points;

// The last search, kept so that the next one from the same start cell over the same grid goes on
// from where it stopped (a mover measuring its way to each of its candidate targets in turn):
// the cells it reached with their distances, the queue as it was, and the goal it stopped at,
// popped but not yet expanded. A fresh search runs the same steps in the same order, so it would
// reach the same cells with the same distances. Any edit of the grid ends it.
struct LastSearch {
  const CGrid* grid = nullptr;  // null: none to go on with
  int32_t start = -1;
  bool diagonals = false;
  int32_t unexpanded = -1;
  // A copy of the grid's cells inside a border of forbidden cells (so that a neighbour is looked
  // at without a bounds test), column by column, stride cells a column: -1 forbidden, 0 free and
  // unreached, else the distance from the start (1), with kPopped added once the cell has left
  // the queue.
  std::vector<int32_t, RefusableAllocator<int32_t>> reach;
  int32_t stride = 0;
  int32_t At(int32_t column, int32_t row) const { return (column + 1) * stride + row + 1; }
};
LastSearch g_last;
uint64_t g_searchSerial = 0;  // counts the searches started afresh

// Route lengths measured within the last search, from one start point: for a reached cell, the
// length of the route from the start point to its centre (0 for the start cell), summed from the
// start as a path through the same points sums it. A cell's way back is fixed once the search has
// reached every cell nearer the start than it, which holds for every cell a found route passes.
// Valid where stamps equal generation.
struct RouteLengths {
  uint64_t serial = 0;
  int32_t xs = 0, ys = 0;
  uint32_t generation = 0;
  std::vector<float> lengths;
  std::vector<uint32_t> stamps;
  std::vector<int32_t> chain;  // cells (column, row) waiting for their length, nearest the goal first
};
RouteLengths g_lengths;
// A route built as a path (x, y, speed from the start), and what it was built from.
struct BuiltRoute {
  const CGrid* grid = nullptr;  // null: none
  uint64_t serial = 0;
  int32_t xs = 0, ys = 0, xg = 0, yg = 0;
  bool diagonals = false;
  std::vector<float> points;
};
BuiltRoute g_built[2];
int g_builtNext = 0;
constexpr int32_t kPopped = int32_t(1) << 30;  // above every distance (grids have at most 2^28 cells)
constexpr int32_t kDistance = kPopped - 1;      // the distance bits of a reached cell

// Helpers --------------------------------------------------------------------

// Into [0, 360).
float Wrap360(float a) {
  if (!std::isfinite(a)) return a;
  a = std::fmod(a, 360.0f);
  if (a <= 0) a += 360.0f;
  if (a >= 360.0f) a -= 360.0f;
  return a;
}

float Distance(float x1, float y1, float x2, float y2) {
  const float dx = x2 - x1, dy = y2 - y1;
  return std::sqrt(dx * dx + dy * dy);
}

// An instance's position and direction, put back after a plan has moved it.
struct SavedPlace {
  explicit SavedPlace(CInstance* instance) : i(instance), x(i->x), y(i->y), direction(i->direction) {}
  void Restore() const {
    i->SetPosition(x, y);
    i->SetDirection(direction);
  }
  CInstance* i;
  float x, y, direction;
};

// The path cleared, straight and open.
void StartPlan(int32_t path) {
  ResourceServices& paths = ResourceService();
  paths.Path_Clear(path);
  paths.Path_SetKind(path, 0);
  paths.Path_SetClosed(path, false);
}

// One potential-field direction: refused when it turns more than the maximum rotation, or when
// the look-ahead or the step position is not free; otherwise the instance turns and moves.
bool TryDirection(CInstance* instance, float a, float step, int32_t target, bool checkAll) {
  a = Wrap360(a);
  float turn = std::fabs(a - Wrap360(instance->direction));
  if (turn > 180) turn = 360 - turn;
  if (turn > g_settings.maxRotation) return false;
  const float r = a * kPi / 180.0f;
  const float c = std::cos(r), s = std::sin(r);
  const float x = instance->x, y = instance->y;
  const float ahead = g_settings.ahead * step;
  if (!Motion_Free(instance, x + c * ahead, y - s * ahead, target, checkAll)) return false;
  const float nx = x + c * step, ny = y - s * step;
  if (!Motion_Free(instance, nx, ny, target, checkAll)) return false;
  instance->SetDirection(a);
  instance->SetPosition(nx, ny);
  return true;
}

// The cell range [first, last] that the pixel span [a, b] covers (ends in any order), cut to the
// grid; false when nothing is left.
bool Span(int32_t a, int32_t b, int32_t origin, int32_t size, int32_t count, int32_t* first, int32_t* last) {
  // Divisions truncate towards zero, as the grid's own cell arithmetic does.
  const int64_t lo = (int64_t(std::min(a, b)) - origin) / size;
  const int64_t hi = (int64_t(std::max(a, b)) - origin) / size;
  const int64_t f = std::max<int64_t>(lo, 0), l = std::min<int64_t>(hi, count - 1);
  if (f > l) return false;
  *first = int32_t(f);
  *last = int32_t(l);
  return true;
}

}  // namespace

// Steps and paths ------------------------------------------------------------

bool Motion_Free(CInstance* instance, float x, float y, int32_t target, bool checkAll) {
  if (target != kMotionTargetAll) return !Command_PlaceMeeting(instance, x, y, target);
  return checkAll ? Command_PlaceEmpty(instance, x, y) : Command_PlaceFree(instance, x, y);
}

float Motion_PointDirection(float x1, float y1, float x2, float y2) {
  const float dx = x2 - x1, dy = y2 - y1;
  if (dx == 0) return dy > 0 ? 270.0f : dy < 0 ? 90.0f : 0.0f;
  const float d = std::atan2(dy, dx) * 180.0f / kPi;
  return d <= 0 ? -d : 360.0f - d;
}

bool Motion_LinearStep(CInstance* instance, float x, float y, float step, int32_t target, bool checkAll) {
  if (instance->x == x && instance->y == y) return true;
  const float dist = Distance(instance->x, instance->y, x, y);
  float nx = x, ny = y;
  bool reached = true;
  if (!(step >= dist)) {
    nx = instance->x + (x - instance->x) * step / dist;
    ny = instance->y + (y - instance->y) * step / dist;
    reached = false;
  }
  if (Motion_Free(instance, nx, ny, target, checkAll)) {
    instance->SetDirection(Motion_PointDirection(instance->x, instance->y, nx, ny));
    instance->SetPosition(nx, ny);
  }
  return reached;
}

bool Motion_LinearPath(CInstance* instance, int32_t path, float x, float y, float step, int32_t target,
                       bool checkAll) {
  ResourceServices& paths = ResourceService();
  if (!paths.Path_Exists(path) || !(step > 0)) return false;
  const SavedPlace saved(instance);
  StartPlan(path);
  for (;;) {
    const float px = instance->x, py = instance->y;
    paths.Path_AddPoint(path, px, py, kPathSpeed);
    if (Motion_LinearStep(instance, x, y, step, target, checkAll)) {
      paths.Path_AddPoint(path, x, y, kPathSpeed);
      saved.Restore();
      return true;
    }
    if (instance->x == px && instance->y == py) {
      saved.Restore();
      return false;
    }
  }
}

void Motion_PotentialSettings(float maxRotation, float rotationStep, float ahead, bool onSpot) {
  g_settings.maxRotation = maxRotation < 1 ? 1 : maxRotation;
  g_settings.rotationStep = rotationStep < 1 ? 1 : rotationStep;
  g_settings.ahead = ahead < 1 ? 1 : ahead;
  g_settings.onSpot = onSpot;
}

const PotentialSettings& Motion_GetPotentialSettings() { return g_settings; }

bool Motion_PotentialStep(CInstance* instance, float x, float y, float step, int32_t target, bool checkAll) {
  if (instance->x == x && instance->y == y) return true;
  if (step >= Distance(instance->x, instance->y, x, y)) {
    if (Motion_Free(instance, x, y, target, checkAll)) {
      instance->SetDirection(Motion_PointDirection(instance->x, instance->y, x, y));
      instance->SetPosition(x, y);
    }
    return true;
  }
  const float d = Motion_PointDirection(instance->x, instance->y, x, y);
  // A rotation step below 1 is never stored, so the fan ends.
  for (float m = 0; m < 180; m += g_settings.rotationStep) {
    if (TryDirection(instance, d - m, step, target, checkAll)) return false;
    if (TryDirection(instance, d + m, step, target, checkAll)) return false;
  }
  if (g_settings.onSpot) instance->SetDirection(instance->direction + g_settings.maxRotation);
  return false;
}

bool Motion_PotentialPath(CInstance* instance, int32_t path, float x, float y, float step, float factor,
                          int32_t target, bool checkAll) {
  ResourceServices& paths = ResourceService();
  if (!paths.Path_Exists(path) || !(factor >= 1) || !(step > 0)) return false;
  const SavedPlace saved(instance);
  StartPlan(path);
  paths.Path_AddPoint(path, instance->x, instance->y, kPathSpeed);
  const float limit = Distance(instance->x, instance->y, x, y) * factor;
  float length = paths.Path_GetLength(path);
  int32_t stalled = 0;
  while (!Motion_PotentialStep(instance, x, y, step, target, checkAll)) {
    paths.Path_AddPoint(path, instance->x, instance->y, kPathSpeed);
    const float now = paths.Path_GetLength(path);
    if (now > limit) {
      saved.Restore();
      return false;
    }
    stalled = now == length ? stalled + 1 : 0;
    length = now;
    if (stalled > kStallLimit) {
      saved.Restore();
      return false;
    }
  }
  paths.Path_AddPoint(path, x, y, kPathSpeed);
  saved.Restore();
  return true;
}

// Grids ----------------------------------------------------------------------

CGrid::CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight)
    : left_(left),
      top_(top),
      cellWidth_(cellWidth),
      cellHeight_(cellHeight),
      hcells_(hcells),
      vcells_(vcells),
      cells_(size_t(hcells) * size_t(vcells), 0) {}

CGrid::~CGrid() { Edited(); }

void CGrid::Edited() const {
  if (g_last.grid == this) g_last.grid = nullptr;
}

void CGrid::ClearAll() {
  Edited();
  std::fill(cells_.begin(), cells_.end(), 0);
}

void CGrid::ClearCell(int32_t column, int32_t row) {
  Edited();
  if (Inside(column, row)) cells_[size_t(Index(column, row))] = 0;
}

void CGrid::AddCell(int32_t column, int32_t row) {
  Edited();
  if (Inside(column, row)) cells_[size_t(Index(column, row))] = kForbidden;
}

int32_t CGrid::GetCell(int32_t column, int32_t row) const {
  return Inside(column, row) ? cells_[size_t(Index(column, row))] : kForbidden;
}

void CGrid::FillRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value) {
  Edited();
  int32_t c1, c2, r1, r2;
  if (!Span(x1, x2, left_, cellWidth_, hcells_, &c1, &c2) || !Span(y1, y2, top_, cellHeight_, vcells_, &r1, &r2))
    return;
  for (int32_t c = c1; c <= c2; ++c)
    for (int32_t r = r1; r <= r2; ++r) cells_[size_t(Index(c, r))] = value;
}

void CGrid::ClearRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { FillRectangle(x1, y1, x2, y2, 0); }

void CGrid::AddRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  FillRectangle(x1, y1, x2, y2, kForbidden);
}

void CGrid::AddInstance(CInstance* instance, bool precise) {
  Edited();
  if (instance->bbox_dirty) instance->ComputeBoundingBox();
  int32_t c1, c2, r1, r2;
  if (!Span(instance->bbox_left, instance->bbox_right, left_, cellWidth_, hcells_, &c1, &c2) ||
      !Span(instance->bbox_top, instance->bbox_bottom, top_, cellHeight_, vcells_, &r1, &r2))
    return;
  for (int32_t c = c1; c <= c2; ++c) {
    for (int32_t r = r1; r <= r2; ++r) {
      int32_t& cell = cells_[size_t(Index(c, r))];
      if (!precise) {
        cell = kForbidden;
        continue;
      }
      if (cell == kForbidden) continue;
      const float x = float(int64_t(left_) + int64_t(c) * cellWidth_);
      const float y = float(int64_t(top_) + int64_t(r) * cellHeight_);
      if (instance->CollisionRectangle(x, y, x + float(cellWidth_ - 1), y + float(cellHeight_ - 1), true))
        cell = kForbidden;
    }
  }
}

bool CGrid::CellAt(int32_t x, int32_t y, int32_t* column, int32_t* row) const {
  const int64_t dx = int64_t(x) - left_, dy = int64_t(y) - top_;
  if (dx < 0 || dx >= int64_t(hcells_) * cellWidth_ || dy < 0 || dy >= int64_t(vcells_) * cellHeight_) return false;
  *column = int32_t(dx / cellWidth_);
  *row = int32_t(dy / cellHeight_);
  return true;
}

// Breadth-first from the start until goal is popped; reached cells hold their distance from the
// start (1). A diagonal is taken only past two orthogonal cells that were free and unreached. Goes
// on with the last search (its start already queued or expanded), and a goal it already popped is
// found at once.
bool CGrid::Search(int32_t goal, bool diagonals) {
  int32_t* const cells = g_last.reach.data();
  if (cells[goal] > 0 && (cells[goal] & kPopped)) return true;
  const int64_t v = g_last.stride;
  // The queue is worked in locals, which a store into a cell cannot change, and written back
  // before it grows and when the search stops. It is full when one more push would meet its head.
  int32_t* slots = g_queue.slots.get();
  int32_t mask = g_queue.capacity - 1, head = g_queue.head, tail = g_queue.tail;
  const auto grow = [&]() __attribute__((noinline)) {
    g_queue.head = head;
    g_queue.tail = tail;
    g_queue.count = (tail - head) & mask;
    g_queue.Grow();
    slots = g_queue.slots.get();
    mask = g_queue.capacity - 1;
    head = g_queue.head;
    tail = g_queue.tail;
  };
  const auto reach = [&](int32_t* cell, int32_t w) __attribute__((always_inline)) {
    *cell = w;
    if (((tail + 1) & mask) == head) [[unlikely]]
      grow();
    slots[tail] = int32_t(cell - cells);
    tail = (tail + 1) & mask;
  };
  const auto expand = [&](int32_t* at) __attribute__((always_inline)) {
    const int32_t w = (*at & kDistance) + 1;
    const bool left = at[-v] == 0;
    const bool right = at[v] == 0;
    const bool up = at[-1] == 0;
    const bool down = at[1] == 0;
    if (left) reach(at - v, w);
    if (right) reach(at + v, w);
    if (up) reach(at - 1, w);
    if (down) reach(at + 1, w);
    if (!diagonals) return;
    if (down && left && at[-v + 1] == 0) reach(at - v + 1, w);
    if (up && left && at[-v - 1] == 0) reach(at - v - 1, w);
    if (down && right && at[v + 1] == 0) reach(at + v + 1, w);
    if (up && right && at[v - 1] == 0) reach(at + v - 1, w);
  };
  if (g_last.unexpanded >= 0) expand(cells + g_last.unexpanded);
  g_last.unexpanded = -1;
  bool found = false;
  while (head != tail) {
    const int32_t at = slots[head];
    head = (head + 1) & mask;
    int32_t* const cell = cells + at;
    *cell += kPopped;
    if (at == goal) {
      g_last.unexpanded = at;
      found = true;
      break;
    }
    expand(cell);
  }
  g_queue.head = head;
  g_queue.tail = tail;
  g_queue.count = (tail - head) & mask;
  return found;
}

// From the goal back to the start, each move to a neighbour one nearer the start: the goal point,
// the centres of the cells between and the start point, into g_points in that order.
void CGrid::WalkBack(int32_t start, int32_t goal, int32_t xs, int32_t ys, int32_t xg, int32_t yg,
                     bool diagonals) const {
  g_points.clear();
  const auto add = [](float x, float y) { g_points.insert(g_points.end(), {x, y, kPathSpeed}); };
  add(float(xg), float(yg));
  // Orthogonal moves first, then the diagonals; {column, row} offsets.
  static constexpr int32_t kMoves[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
  int32_t column = goal / vcells_, row = goal % vcells_;
  int32_t at = goal;
  const int32_t* reached = g_last.reach.data();
  while (at != start) {
    const int32_t want = (reached[g_last.At(column, row)] & kDistance) - 1;
    int32_t next = -1;
    for (int32_t k = 0; k < (diagonals ? 8 : 4) && next < 0; ++k) {
      const int32_t c = column + kMoves[k][0], r = row + kMoves[k][1];
      if (!Inside(c, r) || (reached[g_last.At(c, r)] & kDistance) != want) continue;
      // A diagonal never cuts past a forbidden cell: the search only took diagonals with both
      // cells beside them free, and the way back must not take another.
      if (k >= 4 && (cells_[size_t(Index(c, row))] == kForbidden || cells_[size_t(Index(column, r))] == kForbidden))
        continue;
      next = Index(c, r);
      column = c;
      row = r;
    }
    if (next < 0) break;  // cannot happen: every reached cell has a nearer neighbour
    at = next;
    if (at != start) {
      const float cx = float(int64_t(left_) + int64_t(column) * cellWidth_ + cellWidth_ / 2);
      const float cy = float(int64_t(top_) + int64_t(row) * cellHeight_ + cellHeight_ / 2);
      add(cx, cy);
    }
  }
  add(float(xs), float(ys));
}

// The walk back as a path from the start, as one edit. The last two routes built are kept with
// the search they were walked in: the same points asked again of that search (its grid unedited,
// nothing searched afresh since) are the same route, and are not walked again.
void CGrid::BuildPath(int32_t path, int32_t start, int32_t goal, int32_t xs, int32_t ys, int32_t xg, int32_t yg,
                      bool diagonals) const {
  const auto same = [&](const BuiltRoute& b) {
    return b.grid == this && g_last.grid == this && b.serial == g_searchSerial && b.xs == xs && b.ys == ys && b.xg == xg &&
           b.yg == yg && b.diagonals == diagonals;
  };
  for (const BuiltRoute& b : g_built)
    if (same(b)) {
      StartPlan(path);
      ResourceService().Path_AddPoints(path, b.points.data(), int32_t(b.points.size() / 3));
      return;
    }
  WalkBack(start, goal, xs, ys, xg, yg, diagonals);
  // Walked from the goal: reversed point by point, so the path runs from the start.
  const size_t n = g_points.size() / 3;
  for (size_t k = 0; k < n / 2; ++k)
    for (size_t f = 0; f < 3; ++f) std::swap(g_points[3 * k + f], g_points[3 * (n - 1 - k) + f]);
  BuiltRoute& kept = g_built[g_builtNext];
  g_builtNext = (g_builtNext + 1) % 2;
  try {
    kept.points.assign(g_points.begin(), g_points.end());
    kept = BuiltRoute{this, g_searchSerial, xs, ys, xg, yg, diagonals, std::move(kept.points)};
  } catch (const std::bad_alloc&) {
    kept = BuiltRoute{};
  }
  StartPlan(path);
  ResourceService().Path_AddPoints(path, g_points.data(), int32_t(n));
}

bool CGrid::Reach(int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonals, int32_t* startCell,
                  int32_t* goalCell) {
  int32_t sc, sr, gc, gr;
  if (!CellAt(xs, ys, &sc, &sr) || !CellAt(xg, yg, &gc, &gr)) return false;
  const int32_t start = Index(sc, sr), goal = Index(gc, gr);
  if (cells_[size_t(start)] == kForbidden || cells_[size_t(goal)] == kForbidden) return false;
  *startCell = start;
  *goalCell = goal;
  if (g_last.grid != this || g_last.start != start || g_last.diagonals != diagonals) {
    g_last.grid = nullptr;
    try {
      g_last.stride = vcells_ + 2;
      const size_t size = size_t(hcells_ + 2) * size_t(g_last.stride);
      if (g_last.reach.size() != size) {
        g_last.reach.assign(size, kForbidden);
      } else {
        // Only the border is set here: every other cell is copied from the grid below.
        int32_t* reach = g_last.reach.data();
        std::fill_n(reach, g_last.stride, kForbidden);
        std::fill_n(reach + size_t(hcells_ + 1) * size_t(g_last.stride), g_last.stride, kForbidden);
        for (int32_t c = 0; c < hcells_; ++c) reach[g_last.At(c, -1)] = reach[g_last.At(c, vcells_)] = kForbidden;
      }
      for (int32_t c = 0; c < hcells_; ++c)
        std::copy_n(cells_.data() + size_t(c) * size_t(vcells_), size_t(vcells_), g_last.reach.data() + g_last.At(c, 0));
    } catch (const std::bad_alloc&) {
      RunnerConsole.Output("mp_grid_path: no memory to search a grid of %d x %d cells\n", hcells_, vcells_);
      g_last.reach = {};
      return false;
    }
    ++g_searchSerial;
    g_last.grid = this;
    g_last.start = start;
    g_last.diagonals = diagonals;
    g_last.unexpanded = -1;
    if (g_queue.capacity == 0) g_queue.Grow();
    g_queue.Empty();
    g_last.reach[size_t(g_last.At(sc, sr))] = 1;
    g_queue.Push(g_last.At(sc, sr));
  }
  return Search(g_last.At(gc, gr), diagonals);
}

bool CGrid::FindPath(int32_t path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonals) {
  if (!ResourceService().Path_Exists(path)) return false;
  int32_t start, goal;
  if (!Reach(xs, ys, xg, yg, diagonals, &start, &goal)) return false;
  BuildPath(path, start, goal, xs, ys, xg, yg, diagonals);
  return true;
}

bool CGrid::WayBack(int32_t* column, int32_t* row, bool diagonals) const {
  static constexpr int32_t kMoves[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
  const int32_t* reached = g_last.reach.data();
  const int32_t want = (reached[g_last.At(*column, *row)] & kDistance) - 1;
  for (int32_t k = 0; k < (diagonals ? 8 : 4); ++k) {
    const int32_t c = *column + kMoves[k][0], r = *row + kMoves[k][1];
    if (!Inside(c, r) || (reached[g_last.At(c, r)] & kDistance) != want) continue;
    if (k >= 4 && (cells_[size_t(Index(c, *row))] == kForbidden || cells_[size_t(Index(*column, r))] == kForbidden))
      continue;
    *column = c;
    *row = r;
    return true;
  }
  return false;
}

bool CGrid::MeasuredLength(int32_t start, int32_t goal, int32_t xs, int32_t ys, int32_t xg, int32_t yg,
                           bool diagonals, float* length) const {
  const auto segment = [](float x1, float y1, float x2, float y2) {
    const float dx = x2 - x1, dy = y2 - y1;
    return std::sqrt(dx * dx + dy * dy);
  };
  if (goal == start) {
    *length = segment(float(xs), float(ys), float(xg), float(yg));
    return true;
  }
  RouteLengths& m = g_lengths;
  try {
    if (m.serial != g_searchSerial || m.xs != xs || m.ys != ys || m.lengths.size() != g_last.reach.size()) {
      if (m.lengths.size() != g_last.reach.size()) {
        m.lengths.assign(g_last.reach.size(), 0);
        m.stamps.assign(g_last.reach.size(), 0);
        m.generation = 0;
      }
      if (++m.generation == 0) {  // wrapped: every stamp is stale again
        std::fill(m.stamps.begin(), m.stamps.end(), 0);
        m.generation = 1;
      }
      m.serial = g_searchSerial;
      m.xs = xs;
      m.ys = ys;
    }
    m.chain.clear();
  } catch (const std::bad_alloc&) {
    m = RouteLengths{};
    return false;
  }
  const auto centreX = [&](int32_t c) { return float(int64_t(left_) + int64_t(c) * cellWidth_ + cellWidth_ / 2); };
  const auto centreY = [&](int32_t r) { return float(int64_t(top_) + int64_t(r) * cellHeight_ + cellHeight_ / 2); };
  const int32_t startColumn = start / vcells_, startRow = start % vcells_;
  m.stamps[size_t(g_last.At(startColumn, startRow))] = m.generation;
  m.lengths[size_t(g_last.At(startColumn, startRow))] = 0;
  // Back from the goal's cell to the first cell already measured (the start at the latest).
  int32_t column = goal / vcells_, row = goal % vcells_;
  if (!WayBack(&column, &row, diagonals)) return false;
  const int32_t beforeGoalColumn = column, beforeGoalRow = row;
  while (m.stamps[size_t(g_last.At(column, row))] != m.generation) {
    m.chain.push_back(column);
    m.chain.push_back(row);
    if (!WayBack(&column, &row, diagonals)) return false;
  }
  // Forward again, each cell's length from the one before it.
  for (size_t k = m.chain.size(); k > 0; k -= 2) {
    const int32_t c = m.chain[k - 2], r = m.chain[k - 1];
    const bool fromStart = column == startColumn && row == startRow;
    const float px = fromStart ? float(xs) : centreX(column), py = fromStart ? float(ys) : centreY(row);
    const size_t at = size_t(g_last.At(c, r));
    m.lengths[at] = m.lengths[size_t(g_last.At(column, row))] + segment(px, py, centreX(c), centreY(r));
    m.stamps[at] = m.generation;
    column = c;
    row = r;
  }
  const bool fromStart = beforeGoalColumn == startColumn && beforeGoalRow == startRow;
  const float px = fromStart ? float(xs) : centreX(beforeGoalColumn), py = fromStart ? float(ys) : centreY(beforeGoalRow);
  *length = m.lengths[size_t(g_last.At(beforeGoalColumn, beforeGoalRow))] + segment(px, py, float(xg), float(yg));
  return true;
}

bool CGrid::FindPathLength(int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonals, float* length) {
  int32_t start, goal;
  if (!Reach(xs, ys, xg, yg, diagonals, &start, &goal)) return false;
  if (MeasuredLength(start, goal, xs, ys, xg, yg, diagonals, length)) return true;
  // Not measured by cells (no memory for the lengths): summed over the points of the route.
  WalkBack(start, goal, xs, ys, xg, yg, diagonals);
  // Summed from the start as a straight open path sums its segments, so the float is the same.
  float sum = 0;
  for (size_t k = g_points.size() / 3 - 1; k > 0; --k) {
    const float dx = g_points[3 * (k - 1)] - g_points[3 * k], dy = g_points[3 * (k - 1) + 1] - g_points[3 * k + 1];
    sum += std::sqrt(dx * dx + dy * dy);
  }
  *length = sum;
  return true;
}

void CGrid::Draw() const {
  RenderServices& render = RenderService();
  for (int32_t c = 0; c < hcells_; ++c) {
    for (int32_t r = 0; r < vcells_; ++r) {
      const uint32_t colour = cells_[size_t(Index(c, r))] == kForbidden ? kForbiddenColour : kFreeColour;
      const float x1 = float(int64_t(left_) + int64_t(c) * cellWidth_);
      const float y1 = float(int64_t(top_) + int64_t(r) * cellHeight_);
      render.GR_Draw_RectangleColour(x1, y1, x1 + float(cellWidth_), y1 + float(cellHeight_), colour, colour, colour,
                                     colour, false);
    }
  }
}

// The grid table ---------------------------------------------------------------

int32_t Motion_GridCreate(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                          int32_t cellHeight) {
  // A grid without cells, or with cells of no size, would divide by zero in every operation.
  if (hcells <= 0 || vcells <= 0 || cellWidth <= 0 || cellHeight <= 0) {
    ReportError("mp_grid_create: the cell counts and sizes must be above 0", false);
    return -1;
  }
  if (int64_t(hcells) * int64_t(vcells) > kGridCellLimit) {
    RunnerConsole.Output("mp_grid_create: a grid of %d x %d cells is refused: at most %lld cells\n", hcells, vcells,
                         static_cast<long long>(kGridCellLimit));
    return -1;
  }
  std::unique_ptr<CGrid> grid;
  try {
    grid = std::make_unique<CGrid>(left, top, hcells, vcells, cellWidth, cellHeight);
  } catch (const std::bad_alloc&) {
    RunnerConsole.Output("mp_grid_create: no memory for a grid of %d x %d cells\n", hcells, vcells);
    return -1;
  }
  for (size_t id = 0; id < g_grids.size(); ++id) {
    if (!g_grids[id]) {
      g_grids[id] = std::move(grid);
      return int32_t(id);
    }
  }
  g_grids.push_back(std::move(grid));
  return int32_t(g_grids.size() - 1);
}

CGrid* Motion_GridGet(int32_t id) {
  return id >= 0 && size_t(id) < g_grids.size() ? g_grids[size_t(id)].get() : nullptr;
}

void Motion_GridDestroy(int32_t id) {
  if (Motion_GridGet(id)) g_grids[size_t(id)].reset();
}

void Motion_GridToDsGrid(int32_t id, int32_t dsGrid) {
  DataServices& data = DataService();
  const CGrid* grid = Motion_GridGet(id);
  int32_t width = 0, height = 0;
  if (!grid || !data.DsGridSize(dsGrid, &width, &height)) {
    ReportError("Invalid source or destination grid", false);
    return;
  }
  if (width != grid->Columns() || height != grid->Rows()) {
    ReportError("Error, grid sizes do not match (mp_grid_to_ds_grid) ", false);
    return;
  }
  for (int32_t c = 0; c < width; ++c)
    for (int32_t r = 0; r < height; ++r) data.DsGridSetReal(dsGrid, c, r, grid->GetCell(c, r));
}

void Motion_GridFreeAll() {
  g_grids.clear();
  g_grids.shrink_to_fit();
}

int32_t Motion_SearchQueueCapacity() { return g_queue.capacity; }

void Motion_Reset() {
  Motion_GridFreeAll();
  g_settings = PotentialSettings{};
  g_last = LastSearch{};
  g_lengths = RouteLengths{};
  g_queue = SearchQueue{};
  g_points = std::vector<float>{};
  for (BuiltRoute& b : g_built) b = BuiltRoute{};
  g_builtNext = 0;
}
