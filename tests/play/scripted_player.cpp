/*
 * Drives the game through its harness with pointer moves, clicks and key presses, then reads the
 * interface's variables back to learn whether the input took effect. Each input is followed by a
 * step, because the game reacts to it only while stepping. Orders to an instance go through a
 * search for a cell where the hover target and cursor kind both match, and click only there. The
 * second half counts handler runs by swapping function pointers in the game's code table for
 * recorders, and puts the originals back on destruction.
 */
#include "tests/play/scripted_player.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>

#include "engine/core/game_code.h"
#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "game/game_descriptor.h"
#include "game_index.h"
#include "game_vars.h"

namespace play {

namespace {

constexpr int kFirstDigitKey = 49;  // '1'
constexpr int kMostDigits = 9;
constexpr double kCell = 44, kNoone = -4;
constexpr double kUseCursor = 1;  // the hand the interface shows over what a survivor can work

double Real(const GameValue& v) { return Value_ToReal(&*v); }

CInstance* Interface(GameHarness& h) {
  const std::vector<CInstance*> found = h.Instances(res::obj_interface_controller);
  return found.empty() ? nullptr : found[0];
}

}  // namespace

std::vector<CInstance*> ScriptedPlayer::Squad() const { return game_.Instances(res::abs_survivor); }

// The interface holds an instance id, which is matched against the current squad, so an id
// belonging to no squad member gives null.
CInstance* ScriptedPlayer::Selected() const {
  CInstance* ui = Interface(game_);
  if (!ui) return nullptr;
  const double id = Real(game_.Var(ui, var::soldier_selected));
  for (CInstance* s : Squad())
    if (s->id == id) return s;
  return nullptr;
}

// Member 2, for instance, sends key 51, the '3' key. The squad is read before the step, and
// success means that same instance is now the selected one.
bool ScriptedPlayer::Select(int member) {
  const std::vector<CInstance*> squad = Squad();
  if (member < 0 || member >= int(squad.size()) || member >= kMostDigits) return false;
  game_.Key(kFirstDigitKey + member);
  if (!game_.Step()) return false;
  return Selected() == squad[size_t(member)];
}

bool ScriptedPlayer::Select(CInstance* survivor) {
  const std::vector<CInstance*> squad = Squad();
  const auto at = std::find(squad.begin(), squad.end(), survivor);
  return at != squad.end() && Select(int(at - squad.begin()));
}

double ScriptedPlayer::CursorTarget() const {
  CInstance* ui = Interface(game_);
  return ui ? Real(game_.Var(ui, var::cursor_target)) : kNoone;
}

double ScriptedPlayer::CursorKind() const {
  CInstance* ui = Interface(game_);
  return ui ? Real(game_.Var(ui, var::cursor_type)) : 0;
}

bool ScriptedPlayer::PointAt(double x, double y) {
  const int rx = int(std::lround(x)), ry = int(std::lround(y));
  // The point reached is stored before any check, so it is kept even when the call returns false.
  pointer_ = game_.MoveMouse(rx, ry);
  if (!game_.Step()) return false;
  // The window shows room points a pixel or so apart where the room is scaled down.
  return std::abs(pointer_.first - rx) <= 2 && std::abs(pointer_.second - ry) <= 2;
}

bool ScriptedPlayer::PointAt(CInstance* target) {
  if (!target) return false;
  // Copied up front because every attempt below steps the game; the search loop compares this id
  // and does not touch the instance again.
  const double id = target->id;
  int left = 0, top = 0, right = 0, bottom = 0;
  game_.OnGameThread([&] {
    target->ComputeBoundingBox();
    left = target->bbox_left, top = target->bbox_top, right = target->bbox_right, bottom = target->bbox_bottom;
  });
  // The interface probes the centre of the cell under the pointer, so the player tries the cells
  // the object's box touches: first those whose centre the object covers (where it is drawn), the
  // cell of its position first and then nearest it, then the cells it only reaches into.
  struct Candidate {
    double x, y;
    bool own, covered;
    double distance;
  };
  std::vector<Candidate> points;
  // Floor rather than truncation keeps negative coordinates in the right cell: -10 falls in cell
  // -1, not 0. A box from 50 to 130 spans cells 1 and 2, with centres 66 and 110.
  const auto cellOf = [](int c) { return std::floor(c / kCell); };
  for (double cy = cellOf(top); cy <= cellOf(bottom); ++cy)
    for (double cx = cellOf(left); cx <= cellOf(right); ++cx) {
      const double px = cx * kCell + kCell / 2, py = cy * kCell + kCell / 2;
      const bool covered = px >= left && px <= right && py >= top && py <= bottom;
      const bool own = cx == cellOf(int(std::floor(target->x))) && cy == cellOf(int(std::floor(target->y)));
      points.push_back({px, py, own, covered, std::hypot(px - target->x, py - target->y)});
    }
  std::stable_sort(points.begin(), points.end(), [](const Candidate& a, const Candidate& b) {
    // Coverage outranks everything: a covered neighbour is tried before the instance's own cell if
    // that cell's centre lies outside the box. Own cell and then distance decide only between
    // equals.
    if (a.covered != b.covered) return a.covered;
    return a.own != b.own ? a.own : a.distance < b.distance;
  });
  for (const Candidate& c : points) {
    if (PointAt(c.x, c.y) && CursorTarget() == id && CursorKind() == kUseCursor) return true;
    // PointAt also fails for a point the view does not show, which merely moves on to the next
    // candidate; an ended game stops the search.
    if (game_.Ended()) return false;
  }
  return false;
}

bool ScriptedPlayer::OrderTo(double x, double y) {
  if (!PointAt(x, y)) return false;
  game_.Click();
  return game_.Step();
}

bool ScriptedPlayer::OrderTo(CInstance* target) {
  if (!PointAt(target)) return false;
  game_.Click();
  return game_.Step();
}

bool ScriptedPlayer::WaitUntil(const std::function<bool()>& condition, int steps) {
  // A condition that already holds costs no step.
  if (condition()) return true;
  return game_.RunUntil(condition, steps);
}

void ScriptedPlayer::ClickAt(int x, int y) {
  pointer_ = game_.MoveMouse(x, y);
  // The pointer's new position gets a step of its own before the press.
  game_.Step();
  game_.Click();
  game_.Step();
}

// True means the click was sent and the game still runs, not that the button reacted; callers wait
// for the effect themselves.
bool ScriptedPlayer::ClickButton(int object, int which) {
  const std::vector<CInstance*> found = game_.Instances(object);
  if (which < 0 || which >= int(found.size())) return false;
  CInstance* button = found[size_t(which)];
  pointer_ = game_.MoveMouse(int(std::lround(button->x)), int(std::lround(button->y)));
  if (!game_.Step()) return false;
  game_.Click();
  return game_.Step();
}

bool ScriptedPlayer::SelectWeapon(int slot) {
  CInstance* ui = Interface(game_);
  if (!ui || (slot != 1 && slot != 2)) return false;
  // The middle of the slot's box on the interface's strip.
  const double x = ui->x + (slot == 1 ? 193.5 : 234.5), y = ui->y + 151;
  // Taken before the click, so the weapon check reads the member that was selected when the order
  // was given.
  CInstance* survivor = Selected();
  if (!survivor) return false;
  ClickAt(int(std::lround(x)), int(std::lround(y)));
  return Real(game_.Var(survivor, var::equip_current)) == slot;
}

bool ScriptedPlayer::AnswerWindow(int buttonObject, int steps) {
  if (!WaitUntil([&] { return !game_.Instances(buttonObject).empty(); }, steps)) return false;
  return ClickButton(buttonObject);
}

// The work log: each watched handler gets a slot of its own, whose function records the
// instance and calls the handler it stands in for.
namespace {

constexpr size_t kSlots = 256;

// A null entry marks a free slot, which the destructor relies on to skip it.
struct Watch {
  CompiledCodeEntry* entry = nullptr;
  CompiledCodeFunction original = nullptr;
};
// Shared static state, since the recorders are plain functions with no object to reach; hence one
// WorkLog at a time.
std::array<Watch, kSlots>& Watches() {
  static std::array<Watch, kSlots> watches;
  return watches;
}
std::map<int32_t, int>& Worked() {
  static std::map<int32_t, int> worked;
  return worked;
}

// The handler signature has no room for a slot number, so it is compiled in, one function per
// slot. The count is raised before the original runs, so self is not read after the handler.
template <size_t kSlot>
void Recorder(CInstance* self, CInstance* other) {
  if (self) ++Worked()[self->id];
  Watches()[kSlot].original(self, other);
}

template <size_t... kIndex>
constexpr std::array<CompiledCodeFunction, sizeof...(kIndex)> MakeRecorders(std::index_sequence<kIndex...>) {
  return {&Recorder<kIndex>...};
}
const std::array<CompiledCodeFunction, kSlots> kRecorders = MakeRecorders(std::make_index_sequence<kSlots>());

bool IsUserEventZero(const char* traceName) {
  if (!traceName) return false;
  const std::string name = traceName;
  const std::string prefix = "rwl_Object_", suffix = "_Other_10";
  // The strict comparison demands at least one character between prefix and suffix: they total 20,
  // so "rwl_Object_a_Other_10" at 21 matches.
  return name.size() > prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

WorkLog::WorkLog() {
  Worked().clear();
  GameCodeDescriptor d;
  Game_GetCodeDescriptor(&d);
  size_t used = 0;
  for (int32_t i = 0; i < d.compiledCodeCount; ++i) {
    CompiledCodeEntry& entry = d.codeTable[i];
    if (!IsUserEventZero(entry.traceName) || !entry.code) continue;
    // Reached only when a further handler turns up with all slots taken; exactly 256 handlers
    // still count as complete.
    if (used == kSlots) {
      complete_ = false;
      break;
    }
    // The slot is filled before the entry is redirected, so the recorder has an original to call.
    Watches()[used] = {&entry, entry.code};
    entry.code = kRecorders[used];
    ++used;
  }
}

WorkLog::~WorkLog() {
  for (Watch& w : Watches()) {
    if (w.entry) w.entry->code = w.original;
    w = Watch{};
  }
}

// Looks up without inserting, so asking about an id that never worked leaves the map unchanged.
int WorkLog::Count(int32_t id) const {
  const auto found = Worked().find(id);
  return found == Worked().end() ? 0 : found->second;
}

void WorkLog::Clear() { Worked().clear(); }

}  // namespace play
