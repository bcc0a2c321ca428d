// A scripted player for the real game: it moves the pointer and clicks in room coordinates and
// presses keys, as a player at the window would; it reads the game as it likes (to find where an
// object is drawn or whether a wave has come), but it never performs an event or sets a variable
// to move the game on. The verbs are a walkthrough's: select a squad member, order it to a room
// point or an instance, wait until a condition or a step limit, click a button object, answer a
// window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/game/game_harness.h"

class CInstance;

namespace play {

class ScriptedPlayer {
 public:
  explicit ScriptedPlayer(GameHarness& game) : game_(game) {}

  GameHarness& Game() { return game_; }

  // The squad as the interface lists it (the order its digit keys select in).
  std::vector<CInstance*> Squad() const;
  // Selects squad member n (from 0) by its digit key; false when there is no such member or the
  // interface did not take it.
  bool Select(int member);
  bool Select(CInstance* survivor);
  // The interface's selected survivor (null without one).
  CInstance* Selected() const;

  // Points at a room point; false when the view does not show it (the point reached is kept).
  bool PointAt(double x, double y);
  // Points where the interface's cursor shows the use hand over the instance: at the centres of
  // the cells its box touches, those it covers first. False when no point on screen does.
  bool PointAt(CInstance* target);
  // The selected member is ordered to a room point or an instance (pointed at, then a left click).
  bool OrderTo(double x, double y);
  bool OrderTo(CInstance* target);

  // Steps until the condition holds (checked after each step) or the limit has run.
  bool WaitUntil(const std::function<bool()>& condition, int steps);
  bool Wait(int steps) { return game_.Step(steps); }

  // A left click on the instance of a button object, at its position in room coordinates; false
  // when there is none or the game ended.
  bool ClickButton(int object, int which = 0);
  // A click at a room point.
  void ClickAt(int x, int y);
  // The selected member takes the weapon of slot 1 (primary) or 2 (secondary) in hand, by a click
  // on the slot in the interface's strip; false when it holds another weapon after the click.
  bool SelectWeapon(int slot);
  // Answers the open window by a click on one of its button objects, waiting up to steps for it
  // to show; false when no such button came.
  bool AnswerWindow(int buttonObject, int steps = 60);
  void Press(int vk) { game_.Key(vk); }

  // The room point the pointer shows, as the game reads it.
  std::pair<int, int> Pointer() const { return pointer_; }
  // The interface's hover target (its instance id, -4 for none).
  double CursorTarget() const;
  // The cursor's kind: 0 plain, 1 use, 2 move, 3 attack.
  double CursorKind() const;

 private:
  GameHarness& game_;
  std::pair<int, int> pointer_{0, 0};
};

// Records, without changing what they do, the instances whose user event 0 (the work a survivor
// does at an interactive object, a button's press and the like) has run while it lives. Make it
// before the rooms it watches start: a handler is looked up when it first runs.
class WorkLog {
 public:
  WorkLog();
  ~WorkLog();
  WorkLog(const WorkLog&) = delete;
  WorkLog& operator=(const WorkLog&) = delete;
  // How many times instance id's work has run.
  int Count(int32_t id) const;
  void Clear();
  // Whether every handler could be watched (there are slots for a fixed number).
  bool Complete() const { return complete_; }

 private:
  bool complete_ = true;
};

}  // namespace play
