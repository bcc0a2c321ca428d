// The medic's items: antidotes 0 to 5 (primary slot) and the medical kits 6 to 8 (secondary slot):
// names, icons, the small icon of the item in hand and prices.
#include "game/combat/catalogue/catalogue_support.h"

namespace {

using catalogue::Whole;

constexpr int kAntidotes = 9, kFirstMedkit = 6;
constexpr double kAntidoteIcon = 5, kMedkitIcon = 6;
constexpr const char* kNames[kAntidotes] = {"Poison",          "Bleed",           "Infection",
                                            "Poison & Bleed",  "Infection & Poison", "Infection & Bleed",
                                            "MK I",            "MK II",           "MK III"};
constexpr catalogue::Icon kIcons[kAntidotes] = {
    {res::spr_medic_icons_antidot, 1},              {res::spr_medic_icons_antidot, 3},
    {res::spr_medic_icons_antidot, 5},              {res::spr_medic_icons_antidot_combinations, 1},
    {res::spr_medic_icons_antidot_combinations, 3}, {res::spr_medic_icons_antidot_combinations, 5},
    {res::spr_medic_icons_medkit, 1},               {res::spr_medic_icons_medkit, 3},
    {res::spr_medic_icons_medkit, 5}};
// Base values of the components price; the antibiotics price is always 0.
constexpr double kPriceBases[kAntidotes] = {100, 50, 150, 150, 250, 200, 80, 160, 240};
constexpr double kPriceFactor = 0.25;

int32_t ItemNumber(int argc, Value** args) { return Whole(Argument(argc, args, 0), kAntidotes); }

}  // namespace

GAME_SCRIPT(antidot_get_name) {
  trace.Line(1);
  const int32_t n = ItemNumber(argc, args);
  return catalogue::Answer(result, n >= 0 ? kNames[n] : "");
}

// A new [sprite, frame] pair; [-1, 0] for any other number.
GAME_SCRIPT(antidot_get_icon) {
  trace.Line(1);
  return catalogue::Answer(result, catalogue::IconPair(kIcons, ItemNumber(argc, args)));
}

GAME_SCRIPT(antidot_get_small_icon) {
  trace.Line(1);
  const int32_t n = ItemNumber(argc, args);
  result.SetReal(n < 0 ? -1 : n < kFirstMedkit ? kAntidoteIcon : kMedkitIcon);
  return result;
}

GAME_SCRIPT(antidot_is_slot_primary) {
  trace.Line(1);
  const int32_t n = ItemNumber(argc, args);
  result.SetReal(n >= 0 && n < kFirstMedkit ? 1 : 0);
  return result;
}

// A new [antibiotics, components] pair each call; [0, 0] for a number without a price.
GAME_SCRIPT(antidot_get_price) {
  trace.Line(1);
  const int32_t n = ItemNumber(argc, args);
  const GameValue price = catalogue::Price(self, other, {0, n >= 0 ? kPriceBases[n] : 0}, kPriceFactor);
  return catalogue::Answer(result, price);
}
