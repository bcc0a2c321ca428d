// What the grid's tests share beyond the game's test helpers: reals and arrays of reals as they
// come back, an instance scaled as a room places it, and the console written since a mark.
#pragma once

#include <string>
#include <vector>

#include "engine/world/instance.h"
#include "game_index.h"
#include "game_vars.h"
#include "tests/game/game_harness.h"
#include "tests/game/game_values.h"

namespace grid_test {

using namespace game_test;

inline double Real(const GameValue& v) { return Value_ToReal(&*v); }

// A one-dimensional array's elements as reals.
inline std::vector<double> Reals(const GameValue& array) {
  std::vector<double> out;
  const Value& v = *array;
  if (!v.Is(ValueKind::Array) || !v.arr || v.arr->rowCount < 1) return out;
  for (int32_t i = 0; i < v.arr->rows[0].length; ++i) out.push_back(Value_ToReal(&v.arr->rows[0].values[i]));
  return out;
}

// Sets an instance's scale, as a room's placement does.
inline void Scale(GameHarness& h, CInstance* instance, double xscale, double yscale) {
  h.OnGameThread([&] {
    instance->SetImageXScale(float(xscale));
    instance->SetImageYScale(float(yscale));
  });
}

// Enters a map without the squad its mission controller places: with no start point of the chosen
// map entry there is no one to place (the controller says so on the console), and nothing of the
// squad's arming happens; the tests place their own survivors. No one is left to lose the map, so
// its mission end is taken away as well.
// The persistent data object the main menu makes, which holds the bubbles' texts, when the game
// has none yet: every map entered from the menu has it.
inline void MakeTextTable(GameHarness& h) {
  if (h.Instances(res::obj_data).empty()) h.Create(res::obj_data, 0, 0);
}

// The bubbles' text table is made first (see MakeTextTable).
inline bool EnterWithoutSquad(GameHarness& h, int room) {
  MakeTextTable(h);
  const GameValue entry = h.Global(var::spawn_position);
  h.SetGlobal(var::spawn_position, 1000);
  const bool entered = h.GotoRoom(room);
  h.SetGlobal(var::spawn_position, entry);
  if (entered) WithoutMissionEnd(h);
  return entered;
}
inline bool EnterTestMap(GameHarness& h) { return EnterWithoutSquad(h, res::r_map_test); }

// The text row a speech bubble shows, found by its text in the data object's table (-1 when no row
// has it): once filled, a bubble keeps its row's text, not the row's number.
inline double BubbleRow(GameHarness& h, CInstance* bubble) {
  const std::string text = Text(h.Var(bubble, var::text));
  const double rows = Real(h.Call(res::data_popups_size));
  for (double n = 0; n < rows; ++n)
    if (Text(h.Call(res::data_popups, {n, 0})) == text) return n;
  return -1;
}

// The console written since a mark (the length of Console() when it was taken).
inline std::string ConsoleSince(GameHarness& h, size_t mark) {
  const std::string all = h.Console();
  return mark < all.size() ? all.substr(mark) : std::string();
}

}  // namespace grid_test

namespace grid_test {

// The test map's killer zones removed (they destroy every zombie that touches them), for tests
// that place zombies where the zones lie.
inline void RemoveKillerZones(GameHarness& h) {
  for (CInstance* zone : h.Instances(res::obj_zombie_killer)) Builtin(h, "instance_destroy", {}, zone);
}

// A zombie held where it stands, as a target: stunned (the mover's walk waits), with no plan
// waiting. It still bites what comes within its reach.
inline void HoldStill(GameHarness& h, CInstance* zombie) {
  h.SetVar(zombie, var::is_stun, 2);
  h.SetVar(zombie, var::new_target, 0);
  h.SetVar(zombie, var::can_move, 0);
}

}  // namespace grid_test
