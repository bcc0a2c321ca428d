// The upgrade overlay's state as the map's actors ask for it: the mission controller keeps the
// survivor it is for and the menu open (0 while closed). Stands in until the overlay itself is
// built: a request stores both and tells the controller.
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(instance_exists);
GAME_BUILTIN(event_user);

bool ControllerExists(CInstance* self, CInstance* other) {
  return Truth(CallBuiltin(self, other, builtin_instance_exists, {res::obj_session_survival}));
}

}  // namespace

// () -> 1 while a menu of the overlay is open, else 0.
GAME_SCRIPT(upgrade_is_active) {
  trace.Line(1);
  result.SetReal(ControllerExists(self, other) &&
                 CompareConstant(Number(SlotOf(res::obj_session_survival, var::upgrade_menu)), 0) > 0);
  return result;
}

// (survivor, menu): asks the mission controller to open that menu for the survivor.
GAME_SCRIPT(upgrade_initiate) {
  trace.Line(1);
  if (!ControllerExists(self, other)) return result;
  trace.Line(2);
  SetSlotOf(res::obj_session_survival, var::upgrade_target, Argument(argc, args, 0));
  SetSlotOf(res::obj_session_survival, var::upgrade_menu, Argument(argc, args, 1));
  trace.Line(3);
  WithLoop(self, other, res::obj_session_survival, [&] { CallBuiltin(self, other, builtin_event_user, {0}); });
  return result;
}
