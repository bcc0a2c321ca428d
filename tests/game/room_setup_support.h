// What the tests of the maps' room setup share: placed instances found by id or by position, the
// values a room's start leaves on them (built-ins by name, game variables by slot, a container's
// stock) checked as a table, the counts by object, and the room's colour flag.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "engine/world/instance.h"
#include "engine/world/room.h"
#include "tests/game/effects_test_support.h"
#include "tests/game/game_harness.h"

namespace room_setup_test {

using effects_test::Real;

inline CInstance* ById(GameHarness& h, int id) {
  CInstance* found = nullptr;
  h.OnGameThread([&] { found = Instance_Lookup(id); });
  return found;
}

// The instance of an object standing at a position (children of the object not counted).
inline CInstance* At(GameHarness& h, int object, int x, int y) {
  for (CInstance* i : h.Instances(object))
    if (i->object_index == object && std::lround(i->x) == x && std::lround(i->y) == y) return i;
  return nullptr;
}

// How many instances of exactly this object the room holds.
inline size_t CountExact(GameHarness& h, int object) {
  size_t n = 0;
  for (CInstance* i : h.Instances(object)) n += i->object_index == object;
  return n;
}

// One value a room's start leaves on a placed instance: a built-in by name or a game variable.
struct Setting {
  int id;
  const char* builtin;  // nullptr: the game variable below
  int slot;
  double expected;
};

inline void ExpectSettings(GameHarness& h, const std::vector<Setting>& settings) {
  for (const Setting& s : settings) {
    CInstance* i = ById(h, s.id);
    ASSERT_NE(i, nullptr) << s.id;
    const double value = s.builtin ? effects_test::Get(h, i, s.builtin) : Real(h.Var(i, s.slot));
    EXPECT_NEAR(value, s.expected, 1e-5) << s.id << " " << (s.builtin ? s.builtin : "variable");
  }
}

// A container's stock and units per action as its creation code set them.
inline void ExpectStock(std::vector<Setting>& into, int id, double amount, double perAction) {
  into.push_back({id, nullptr, var::interactions_maximum, amount});
  into.push_back({id, nullptr, var::interactions_remaining, amount});
  into.push_back({id, nullptr, var::mined_at_one_time, perAction});
}

struct Count {
  int object;
  size_t count;
};

inline void ExpectCounts(GameHarness& h, const std::vector<Count>& counts) {
  for (const Count& c : counts) EXPECT_EQ(CountExact(h, c.object), c.count) << "object " << c.object;
}

inline bool ColourDrawn(GameHarness& h) {
  bool drawn = false;
  h.OnGameThread([&] { drawn = Room_GetCurrent()->showColour; });
  return drawn;
}

}  // namespace room_setup_test
