// The magazine of the weapon in a survivor's hand: the primary or the secondary slot's, whichever
// equip_current names; nothing in hand (or the special slot) has no magazine here.
#include "game/foundation/game_support.h"

namespace {

// The magazine variable of the slot in hand, or -1.
int MagazineInHand(int32_t survivor) {
  const GameValue hand = SlotOf(survivor, var::equip_current);
  if (CompareConstant(hand, 1) == 0) return var::equip_primary_ammo;
  if (CompareConstant(hand, 2) == 0) return var::equip_secondary_ammo;
  return -1;
}

}  // namespace

// (survivor): the rounds in the magazine in hand, 0 with none.
GAME_SCRIPT(survivor_get_ammo) {
  const int32_t s = Target(Argument(argc, args, 0));
  trace.Line(1);
  const int magazine = MagazineInHand(s);
  if (magazine < 0) {
    result.SetReal(0);
    return result;
  }
  result.Assign(&*SlotOf(s, magazine));
  return result;
}

// (survivor, slot, amount): writes the magazine in hand. The slot argument is not read: every
// caller passes the slot in hand.
GAME_SCRIPT(survivor_set_ammo) {
  const int32_t s = Target(Argument(argc, args, 0));
  trace.Line(1);
  const int magazine = MagazineInHand(s);
  if (magazine >= 0) SetSlotOf(s, magazine, Argument(argc, args, 2));
  return result;
}
