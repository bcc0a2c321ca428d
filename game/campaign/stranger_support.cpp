// What the strangers of a mission share: their four figure sprites, a payment taken from the
// squad's resources in a random order, and an outcome's message handed to the mission interface;
// and two scripts of the set that nothing in the game calls.
#include <algorithm>

#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "game/grid/grid_support.h"

namespace {

GAME_BUILTIN(ds_list_create);
GAME_BUILTIN(ds_list_add);
GAME_BUILTIN(ds_list_shuffle);
GAME_BUILTIN(ds_list_find_value);
GAME_BUILTIN(ds_list_destroy);
GAME_BUILTIN(instance_number);
GAME_BUILTIN(instance_find);
GAME_BUILTIN(collision_rectangle);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);

using grid::kNoone;
using grid::Own;

constexpr int kResources = 6;
constexpr double kMessageDelay = 4;
constexpr int kMessageAlarm = 2;

}  // namespace

// (stand, reload, fire, melee): the caller's figure sprites.
GAME_SCRIPT(enc_sprite_set) {
  trace.Line(1);
  const int slots[] = {var::avatar_stand, var::avatar_reload, var::avatar_fire, var::avatar_melee};
  for (int i = 0; i < 4; ++i) Slot(self, slots[i]) = Argument(argc, args, i);
  return result;
}

// (bullets, shells, rockets, antibiotics, wood, components, only_one) -> the number of resources
// paid in full. Each demanded resource the squad holds is taken as far as it holds it; with
// only_one the first such resource in a random order is the whole payment.
GAME_SCRIPT(enc_subtract_resources) {
  trace.Line(1);
  const GameValue list = CallBuiltin(self, other, builtin_ds_list_create);
  for (int r = 0; r < kResources; ++r) CallBuiltin(self, other, builtin_ds_list_add, {list, r});
  CallBuiltin(self, other, builtin_ds_list_shuffle, {list});
  trace.Line(2);
  const bool onlyOne = Number(Argument(argc, args, 6)) > 0.5;
  double paid = 0;
  for (int i = 0; i < kResources; ++i) {
    const GameValue r = CallBuiltin(self, other, builtin_ds_list_find_value, {list, i});
    const GameValue have = CallScript(self, other, res::interface_get_resource, {r});
    const double demand = Number(Argument(argc, args, int(Number(r))));
    if (!(Compare(demand, 0) > 0 && CompareConstant(have, 0) > 0)) continue;
    trace.Line(3);
    if (CompareConstant(have, demand) >= 0) ++paid;
    CallScript(self, other, res::interface_subtract_resource, {r, std::min(Number(have), demand)});
    if (onlyOne) break;
  }
  trace.Line(4);
  CallBuiltin(self, other, builtin_ds_list_destroy, {list});
  result.SetReal(paid);
  return result;
}

// (text): every mission interface shows the text in a result window four steps later.
GAME_SCRIPT(show_encounters_message) {
  trace.Line(1);
  const GameValue text = Argument(argc, args, 0);
  WithLoop(self, other, res::obj_interface_controller, [&] {
    SetAlarm(self, kMessageAlarm, kMessageDelay);
    Slot(self, var::enc_window_result_text) = text;
  });
  return result;
}

// (kind): the zombie of the kind (0 armoured, 1 common, 2 crawler) is chosen and nothing more is
// done with it: no instance is made.
GAME_SCRIPT(encounter_create) {
  trace.Line(1);
  const double kind = Number(Argument(argc, args, 0));
  int zombie = -1;
  if (kind == 0) zombie = res::obj_zombie_armor;
  else if (kind == 1) zombie = res::obj_zombie;
  else if (kind == 2) zombie = res::obj_crawler;
  (void)zombie;
  return result;
}

// () -> [x, y] of the first start point, in instance order, visited while no mover stands in the
// caller's rectangle (left, top, right, bottom: one rectangle for every start point); nothing when
// a mover stands there or there is no start point.
GAME_SCRIPT(encounter_find_spawn_position) {
  trace.Line(1);
  const double count = Number(CallBuiltin(self, other, builtin_instance_number, {res::obj_soldier_spawn}));
  for (double i = 0; i < count; ++i) {
    const int32_t point = Target(CallBuiltin(self, other, builtin_instance_find, {res::obj_soldier_spawn, i}));
    const GameValue mover = CallBuiltin(self, other, builtin_collision_rectangle,
                                        {Own(self, var::left), Own(self, var::top), Own(self, var::right),
                                         Own(self, var::bottom), res::abs_mover, 0, 0});
    if (CompareConstant(mover, kNoone) != 0) continue;
    trace.Line(2);
    GameValue position;
    VariableRef(&*position).SetElement(0, BuiltinOf(point, builtin_x));
    VariableRef(&*position).SetElement(1, BuiltinOf(point, builtin_y));
    result.Assign(&*position);
    return result;
  }
  return result;
}
