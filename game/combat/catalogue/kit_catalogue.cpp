// The engineer's kits: the construction kits 0 to 2 (secondary slot), the buffs 3 to 5 and the
// protective kits 6 and 7, which set the engineer's armor instead of filling a slot: names, icons,
// the small icon of the item in hand and prices.
#include "game/combat/catalogue/catalogue_support.h"

namespace {

using catalogue::Whole;

constexpr int kKits = 8, kConstructionKits = 3, kFirstProtective = 6;
constexpr double kKitIcon = 7, kProtectiveIcon = 8;
constexpr const char* kNames[kKits] = {"CK I",          "CK II",           "CK III",
                                       "Radar",         "Damage buffer",   "Targeting system",
                                       "Environmental protection", "Environment scaner and GPS"};
// The targeting system shows the damage buffer's frame.
constexpr catalogue::Icon kIcons[kKits] = {
    {res::spr_engineer_icons_ckit, 1},  {res::spr_engineer_icons_ckit, 3},  {res::spr_engineer_icons_ckit, 5},
    {res::spr_engineer_icons_buffs, 1}, {res::spr_engineer_icons_buffs, 3}, {res::spr_engineer_icons_buffs, 3},
    {res::spr_engineer_icons_armor, 1}, {res::spr_engineer_icons_armor, 3}};
constexpr double kPriceBases[kKits] = {100, 200, 300, 120, 120, 120, 50, 100};
constexpr double kPriceFactor = 0.25;
constexpr int32_t kComponents = 1;  // the one entry a kit's price sets

int32_t ItemNumber(int argc, Value** args) { return Whole(Argument(argc, args, 0), kKits); }

}  // namespace

GAME_SCRIPT(kit_get_name) {
  trace.Line(1);
  const int32_t n = ItemNumber(argc, args);
  return catalogue::Answer(result, n >= 0 ? kNames[n] : "");
}

// A new [sprite, frame] pair; [-1, 0] for any other number.
GAME_SCRIPT(kit_get_icon) {
  trace.Line(1);
  return catalogue::Answer(result, catalogue::IconPair(kIcons, ItemNumber(argc, args)));
}

GAME_SCRIPT(kit_get_small_icon) {
  trace.Line(1);
  const int32_t n = ItemNumber(argc, args);
  result.SetReal(n < 0 ? -1 : n < kFirstProtective ? kKitIcon : kProtectiveIcon);
  return result;
}

// Only the construction kits go in the secondary slot: every other number counts as primary.
GAME_SCRIPT(kit_is_slot_primary) {
  trace.Line(1);
  const int32_t n = ItemNumber(argc, args);
  result.SetReal(n >= 0 && n < kConstructionKits ? 0 : 1);
  return result;
}

// A new array whose entry 1 is the price in components (entry 0, which nobody reads, is left as
// the array's growth makes it); 0 for a number without a price.
GAME_SCRIPT(kit_get_price) {
  trace.Line(1);
  const int32_t n = ItemNumber(argc, args);
  GameValue price;
  Value components = Value::MakeReal(catalogue::Rounded(self, other, (n >= 0 ? kPriceBases[n] : 0) * kPriceFactor));
  Value_SetArrayElement(&*price, &components, kComponents);
  return catalogue::Answer(result, price);
}
