// Stands in for the mission encounter's window until the stranger dialogs are built: it carries
// the fields its opener (the interface controller) sets, holds the mouse while it is up, and on
// its end frees the frozen screen and wakes exactly the instances the freeze behind it put to
// sleep. The merchant's offer stands in as a list without trades.
#include "game/foundation/game_support.h"
#include "game/foundation/utilities/screen_freeze.h"

namespace {

GAME_BUILTIN(surface_exists);
GAME_BUILTIN(surface_free);

constexpr double kNoone = -4;
constexpr int kOffers = 3, kOfferFields = 4;

}  // namespace

GAME_EVENT(obj_window_encounters, Create_0) {
  trace.Line(1);
  Slot(self, var::state) = 0;
  Slot(self, var::result_text) = "";
  Slot(self, var::sur) = kNoone;
  Slot(self, var::type) = -1;
  Slot(self, var::over) = -1;
  Slot(self, var::offer) = -1;
  Global(var::mouse_over) = 1;
}

GAME_EVENT(obj_window_encounters, Step_0) {
  trace.Line(1);
  Global(var::mouse_over) = 1;
}

GAME_EVENT(obj_window_encounters, Destroy_0) {
  trace.Line(1);
  const GameValue surface = GameValue::CopyOf(*Slot(self, var::sur));
  if (Truth(CallBuiltin(self, other, builtin_surface_exists, {surface}))) CallBuiltin(self, other, builtin_surface_free, {surface});
  trace.Line(2);
  Global(var::mouse_over) = 0;
  ScreenFreeze_End(self, other, GameValue::CopyOf(*Slot(self, var::frozen)));
}

// () -> three offers {given, received, given amount, received amount}, all -1: no trade.
GAME_SCRIPT(enc_get_merchant_offer) {
  trace.Line(1);
  GameValue offers;
  for (int row = 0; row < kOffers; ++row)
    for (int field = 0; field < kOfferFields; ++field) VariableRef(&*offers).SetElement(row * kArrayRowStride + field, -1);
  result.Assign(&*offers);
  return result;
}
