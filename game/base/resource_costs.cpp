// What work on a map object costs the squad, paid when the work starts and given back when an
// order interrupts it. Stands in until the resource costs arrive whole: the kinds listed are the
// objects the map declares so far (the light tower and the vaccine table join with them).
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN_VAR(id);

constexpr double kAntibiotics = 3, kWood = 4, kComponents = 5;

struct Cost {
  int object;
  double resource, cost, text, seconds;
};
constexpr Cost kCosts[] = {
    {res::obj_mine, kComponents, 0, 67, 2},                   // "Out of components"
    {res::obj_turret, kComponents, 0, 67, 2},
    {res::obj_int_computer_vaccine, kAntibiotics, 5, 24, 3},  // "I need more antibiotics"
    {res::obj_window, kWood, 10, 65, 2},                      // "Out of wood"
    {res::obj_car_quest, kComponents, 5, 67, 2},
    {res::obj_car_tutorial_head, kComponents, 5, 67, 2},
};

struct Refund {
  int object;
  double resource, amount;
};
// Only work that cost something is given back: turrets, light towers and mines start for nothing,
// so an interrupted one refunds nothing either.
constexpr Refund kRefunds[] = {
    {res::obj_window, kWood, 10},
    {res::obj_car_quest, kComponents, 5},
};

}  // namespace

// (kind) -> 1 when the kind's cost was paid or it costs nothing; 0, with a bubble over the caller,
// when the squad holds too little.
GAME_SCRIPT(resource_consume) {
  const GameValue kind = Argument(argc, args, 0);
  trace.Line(1);
  result.SetReal(1);
  for (const Cost& c : kCosts) {
    if (CompareConstant(kind, c.object) != 0) continue;
    trace.Line(2);
    const GameValue amount = CallScript(self, other, res::interface_get_resource, {c.resource});
    if (CompareConstant(Number(amount), c.cost) >= 0) {  // no controller: nothing held
      CallScript(self, other, res::interface_subtract_resource, {c.resource, c.cost});
      return result;
    }
    trace.Line(3);
    CallScript(self, other, res::bubble_create, {GetBuiltin(self, builtin_id), 0, -20, c.text, c.seconds});
    result.SetReal(0);
    return result;
  }
  return result;
}

// (kind): gives the kind's refund back to the squad.
GAME_SCRIPT(resource_refund) {
  const GameValue kind = Argument(argc, args, 0);
  trace.Line(1);
  for (const Refund& r : kRefunds)
    if (CompareConstant(kind, r.object) == 0) CallScript(self, other, res::interface_add_resource, {r.resource, r.amount});
  return result;
}
