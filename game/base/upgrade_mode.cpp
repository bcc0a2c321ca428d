// The upgrade overlay's state as the map's actors ask for it: the mission controller keeps the
// survivor it is for and the menu open (0 while closed). Stands in until the overlay itself is
// built: a request stores both and tells the controller, closing takes the overlay down and wakes
// the map, and each menu is only its controller, made at the corner given.
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(instance_exists);
GAME_BUILTIN(instance_create);
GAME_BUILTIN(instance_activate_all);
GAME_BUILTIN(event_user);

constexpr double kNoone = -4;

// (survivor, x, y): the old overlay goes and the menu's controller stands at (x, y).
void BuildMenu(CInstance* self, CInstance* other, int argc, Value** args, int controller) {
  CallScript(self, other, res::destroy_objects, {res::abs_upgrade_overlay_object});
  CallBuiltin(self, other, builtin_instance_create, {Argument(argc, args, 1), Argument(argc, args, 2), controller});
}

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

// (): closes the overlay: the bubbles go, the tutorial hears of it, the controller forgets the
// request and removes the overlay's objects, and the whole map wakes again.
GAME_SCRIPT(upgrade_close) {
  trace.Line(1);
  if (!ControllerExists(self, other)) return result;
  trace.Line(2);
  CallScript(self, other, res::destroy_objects, {res::obj_bubble});
  CallScript(self, other, res::e_close_inventory);
  trace.Line(3);
  SetSlotOf(res::obj_session_survival, var::upgrade_target, kNoone);
  SetSlotOf(res::obj_session_survival, var::upgrade_menu, 0);
  WithLoop(self, other, res::obj_session_survival, [&] { CallBuiltin(self, other, builtin_event_user, {1}); });
  trace.Line(4);
  CallBuiltin(self, other, builtin_instance_activate_all);
  return result;
}

GAME_SCRIPT(upgrade_create_menu_craft) {
  trace.Line(1);
  BuildMenu(self, other, argc, args, res::obj_craft_controller);
  return result;
}

GAME_SCRIPT(upgrade_create_menu_inventory) {
  trace.Line(1);
  BuildMenu(self, other, argc, args, res::obj_inventory_controller);
  return result;
}

GAME_SCRIPT(upgrade_create_menu_skilldex) {
  trace.Line(1);
  BuildMenu(self, other, argc, args, res::obj_skilldex_controller);
  return result;
}
