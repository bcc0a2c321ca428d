// What the upgrade overlay's tests share: the one instance of an object, the test map with a
// soldier of the test's own, and a menu asked for and built.
#pragma once

#include <vector>

#include "tests/game/survivor_test_support.h"

namespace upgrade_test {

using namespace survivor_test;

inline constexpr double kX = 1000, kY = 400;  // open ground east of the squad's room

// The object's only instance; null when there is none or more than one.
inline CInstance* Only(GameHarness& h, int object) {
  const std::vector<CInstance*> found = h.Instances(object);
  return found.size() == 1 ? found[0] : nullptr;
}

// The test map without its squad, no hint window to wait for, and a soldier at (kX, kY).
inline CInstance* MapWithSoldier(GameHarness& h) {
  if (!EnterTestMap(h)) return nullptr;
  game_test::MarkHintsSeen(h);
  CInstance* s = h.Create(res::obj_soldier, kX, kY);
  h.Step();
  return s;
}

// Asks for a menu for the survivor and runs the five steps until it is built.
inline void Open(GameHarness& h, CInstance* survivor, double menu) {
  h.Call(res::upgrade_initiate, {double(survivor->id), menu});
  h.Step(5);
}

}  // namespace upgrade_test
