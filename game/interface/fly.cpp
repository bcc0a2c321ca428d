// Floating markers over the map: an icon kind with an amount and its prefix, and the popup marker
// over a character. Stands in until the markers' drifting, fading and drawing arrive: a marker only
// keeps what it was made with.
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(instance_create);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(image_index);

}  // namespace

GAME_EVENT(obj_fly, Create_0) {
  trace.Line(1);
  Slot(self, var::type) = 0;
  Slot(self, var::points) = 0;
  Slot(self, var::prefix) = "+";
}

// (x, y, kind, points [, prefix]): a marker at (x, y); the prefix stays "+" unless one is given.
GAME_SCRIPT(new_fly) {
  trace.Line(1);
  const int32_t fly = Target(CallBuiltin(self, other, builtin_instance_create,
                                         {Argument(argc, args, 0), Argument(argc, args, 1), res::obj_fly}));
  trace.Line(2);
  SetSlotOf(fly, var::points, Argument(argc, args, 3));
  SetSlotOf(fly, var::type, Argument(argc, args, 2));
  if (argc > 4) SetSlotOf(fly, var::prefix, Argument(argc, args, 4));
  return result;
}

// (picture, owner): a popup marker 20 pixels above its owner showing that picture. Its following,
// fading and drawing come with the markers' own events.
GAME_SCRIPT(new_pop) {
  const GameValue picture = Argument(argc, args, 0), owner = Argument(argc, args, 1);
  trace.Line(1);
  const int32_t pop = Target(CallBuiltin(self, other, builtin_instance_create,
                                         {BuiltinOf(Target(owner), builtin_x),
                                          Number(BuiltinOf(Target(owner), builtin_y)) - 20, res::obj_popup}));
  trace.Line(2);
  SetSlotOf(pop, var::owner, owner);
  SetBuiltinOf(pop, builtin_image_index, picture);
  return result;
}
