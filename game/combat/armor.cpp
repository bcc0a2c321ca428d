// The armor catalogue as far as a survivor's creation needs it: the full durability of a type.
// Stands in until the equipment catalogue arrives.
#include "game/foundation/game_support.h"

// Light 50, medium 100, heavy 200; no armor and the suits without durability 0.
GAME_SCRIPT(armor_get_durability) {
  const GameValue type = Argument(argc, args, 0);
  trace.Line(1);
  result.SetReal(CompareConstant(type, 0) == 0 ? 50 : CompareConstant(type, 1) == 0 ? 100 : CompareConstant(type, 2) == 0 ? 200 : 0);
  return result;
}
