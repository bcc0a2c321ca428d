// What the map effects' tests share: built-in instance variables read and set by name, the rows
// of an effect layer as the controller keeps them, and a sprite's plain fill as a frame pixel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/builtin_variable.h"
#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "game_index.h"
#include "game_vars.h"
#include "tests/game/game_harness.h"
#include "tests/game/game_values.h"

namespace effects_test {

using namespace game_test;

inline double Real(const GameValue& v) { return Value_ToReal(&*v); }

// A built-in variable of an instance (element index of an array variable such as alarm).
inline double Get(GameHarness& h, CInstance* instance, const char* name, int32_t index = kArrayWholeValue) {
  double out = 0;
  h.OnGameThread([&] {
    Value v = Value::MakeUndefined();
    Variable_GetValue(instance, Variable_FindBuiltin(name), index, &v);
    out = Value_ToReal(&v);
  });
  return out;
}

inline void Set(GameHarness& h, CInstance* instance, const char* name, double value, int32_t index = kArrayWholeValue) {
  h.OnGameThread([&] {
    Value v = Value::MakeReal(value);
    Variable_SetValue(instance, Variable_FindBuiltin(name), index, &v);
  });
}

inline bool Exists(GameHarness& h, double id) { return Real(Builtin(h, "instance_exists", {id})) > 0.5; }

// One stamp of a layer.
struct Stamp {
  double sprite, alpha, x, y, angle;
};

// The list id of one column of a layer of the controller.
inline double ListOf(GameHarness& h, CInstance* controller, int column, int layer) {
  return Real(Element(h.Var(controller, column), layer));
}

// Every stamp of a layer, oldest first.
inline std::vector<Stamp> Rows(GameHarness& h, CInstance* controller, int layer) {
  std::vector<Stamp> rows;
  const int columns[] = {var::effects_sprite, var::effects_alpha, var::effects_x, var::effects_y, var::effects_angle};
  double lists[5];
  for (int c = 0; c < 5; ++c) lists[c] = ListOf(h, controller, columns[c], layer);
  const int n = int(Real(Builtin(h, "ds_list_size", {lists[0]})));
  for (int i = 0; i < n; ++i) {
    double v[5];
    for (int c = 0; c < 5; ++c) v[c] = Real(Builtin(h, "ds_list_find_value", {lists[c], i}));
    rows.push_back(Stamp{v[0], v[1], v[2], v[3], v[4]});
  }
  return rows;
}

inline double Fading(GameHarness& h, CInstance* controller, int layer) {
  return Real(Element(h.Var(controller, var::effects_to_delete), layer));
}

// Frame f of n of a placeholder sprite: its plain corner's colour (blue-green-red) as an opaque
// frame pixel (0xAARRGGBB). Each frame is a step brighter than the one before.
inline uint32_t FramePixel(unsigned fill, int frame = 0, int frames = 1) {
  const int step = frames > 1 ? std::min(20, 120 / (frames - 1)) : 0;
  auto channel = [&](int shift) { return uint32_t(std::min(255, int(fill >> shift & 0xFFu) + frame * step)); };
  return 0xFF000000u | channel(0) << 16 | channel(8) << 8 | channel(16);
}

// The map's darkness taken away (its lighting controller destroyed, one step run), for the tests
// that read the frame for what the map's objects draw.
inline void WithoutDarkness(GameHarness& h) {
  for (CInstance* lighting : h.Instances(res::obj_lighting_controller)) Builtin(h, "instance_destroy", {}, lighting);
  h.Step();
}

// The one effects controller of the test map.
inline CInstance* Controller(GameHarness& h) {
  const auto all = h.Instances(res::obj_effects_controller);
  return all.size() == 1 ? all[0] : nullptr;
}

}  // namespace effects_test
