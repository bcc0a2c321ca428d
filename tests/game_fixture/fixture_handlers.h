// What the fixture game's handlers saw, for the tests to check.
#pragma once

#include <string>
#include <vector>

#include "game/foundation/game_support.h"

struct FixtureCall {
  std::vector<GameValue> arguments;
  int blockCount = -1;    // the argument block's count while the script ran
  std::string traceName;  // the caller's trace record
};
extern std::vector<FixtureCall> FixtureCalls;
extern std::vector<std::string> FixtureOrder;
