// What work on a map object costs the squad, paid when the work starts and given back, exactly as
// paid, when an order interrupts it. The buildables start for nothing, so they give nothing back
// either: a refund of more than was paid would turn every interrupted build into free components.
// The vaccine computer and table and the tutorial's car are never refunded: what is paid for them
// stays paid.
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN_VAR(id);

constexpr double kAntibiotics = 3, kWood = 4, kComponents = 5;

// The kind's resource and cost, and the bubble shown over the survivor when the squad holds too
// little.
struct Cost {
  int object;
  double resource, cost, text, seconds;
  bool refunded;
};
constexpr double kOutOfComponents = 67, kNeedAntibiotics = 24, kOutOfWood = 65;
constexpr Cost kCosts[] = {
    {res::obj_mine, kComponents, 0, kOutOfComponents, 2, true},
    {res::obj_turret, kComponents, 0, kOutOfComponents, 2, true},
    {res::obj_light_tower, kComponents, 0, kOutOfComponents, 2, true},
    {res::obj_int_computer_vaccine, kAntibiotics, 5, kNeedAntibiotics, 3, false},
    {res::obj_int_vaccine_table, kAntibiotics, 5, kNeedAntibiotics, 3, false},
    {res::obj_window, kWood, 10, kOutOfWood, 2, true},
    {res::obj_car_quest, kComponents, 5, kOutOfComponents, 2, true},
    {res::obj_car_tutorial_head, kComponents, 5, kOutOfComponents, 2, false},
};

const Cost* CostOf(const GameValue& kind) {
  for (const Cost& c : kCosts)
    if (CompareConstant(kind, c.object) == 0) return &c;
  return nullptr;
}

}  // namespace

// (kind) -> 1 when the kind's cost was paid or it costs nothing; 0, with a bubble over the caller,
// when the squad holds too little (an amount within the runtime's tolerance below the cost is
// enough).
GAME_SCRIPT(resource_consume) {
  const Cost* c = CostOf(Argument(argc, args, 0));
  trace.Line(1);
  result.SetReal(1);
  if (!c) return result;
  trace.Line(2);
  const GameValue amount = CallScript(self, other, res::interface_get_resource, {c->resource});
  if (CompareConstant(Number(amount), c->cost) >= 0) {
    trace.Line(3);
    CallScript(self, other, res::interface_subtract_resource, {c->resource, c->cost});
    return result;
  }
  trace.Line(4);
  CallScript(self, other, res::bubble_create, {GetBuiltin(self, builtin_id), 0, -20, c->text, c->seconds});
  result.SetReal(0);
  return result;
}

// (kind): gives the kind's cost back to the squad; the kinds that cost nothing, and those never
// refunded, give nothing.
GAME_SCRIPT(resource_refund) {
  const Cost* c = CostOf(Argument(argc, args, 0));
  trace.Line(1);
  if (!c || !c->refunded || c->cost == 0) return result;
  trace.Line(2);
  CallScript(self, other, res::interface_add_resource, {c->resource, c->cost});
  return result;
}
