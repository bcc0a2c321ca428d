// The body armors: names, full durabilities and prices. Soldiers wear types 0 to 2; the hazard
// suit (3) and the radar (4) are worn by engineers through their kits.
#include "game/combat/catalogue/catalogue_support.h"

namespace {

using catalogue::Whole;

constexpr int kTypes = 5, kPricedTypes = 3;
constexpr const char* kNames[kTypes] = {"LIGHT", "MEDIUM", "HEAVY", "HAZARD SUIT", "RADAR"};
// Neither suit has a durability; no armor (a negative type) has none either.
constexpr double kDurabilities[kTypes] = {50, 100, 200, 0, 0};
// Base values of the components price; the wood price is always 0.
constexpr double kPriceBases[kPricedTypes] = {100, 200, 300};
constexpr double kPriceFactor = 0.25;

}  // namespace

GAME_SCRIPT(armor_get_name) {
  trace.Line(1);
  const int32_t type = Whole(Argument(argc, args, 0), kTypes);
  return catalogue::Answer(result, type >= 0 ? kNames[type] : "");
}

GAME_SCRIPT(armor_get_durability) {
  trace.Line(1);
  const int32_t type = Whole(Argument(argc, args, 0), kTypes);
  result.SetReal(type >= 0 ? kDurabilities[type] : 0);
  return result;
}

// A new [wood, components] pair each call; [0, 0] for a type without a price.
GAME_SCRIPT(armor_get_price) {
  trace.Line(1);
  const int32_t type = Whole(Argument(argc, args, 0), kPricedTypes);
  const GameValue price = catalogue::Price(self, other, {0, type >= 0 ? kPriceBases[type] : 0}, kPriceFactor);
  return catalogue::Answer(result, price);
}
