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

// (survivor, x, y): the old overlay goes and the menu's controller stands at (x, y), with the
// survivor's paper doll at (dx, dy) from there, showing the gear or the body alone.
void BuildMenu(CInstance* self, CInstance* other, int argc, Value** args, int controller, double dx, double dy,
               bool gear) {
  CallScript(self, other, res::destroy_objects, {res::abs_upgrade_overlay_object});
  const double x = Number(Argument(argc, args, 1)), y = Number(Argument(argc, args, 2));
  CallBuiltin(self, other, builtin_instance_create, {x, y, controller});
  const GameValue display = CallBuiltin(self, other, builtin_instance_create, {x + dx, y + dy, res::obj_survivor_display});
  SetSlotOf(Target(display), var::show_gear_info, gear ? 1 : 0);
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

// (): the survivor the overlay's menus work on; noone without a mission controller.
GAME_SCRIPT(upgrade_get_survivor) {
  trace.Line(1);
  if (!ControllerExists(self, other)) {
    result.SetReal(kNoone);
    return result;
  }
  result.Assign(&*SlotOf(res::obj_session_survival, var::upgrade_target));
  return result;
}

GAME_SCRIPT(upgrade_create_menu_craft) {
  trace.Line(1);
  BuildMenu(self, other, argc, args, res::obj_craft_controller, 200, 365, true);
  return result;
}

GAME_SCRIPT(upgrade_create_menu_inventory) {
  trace.Line(1);
  BuildMenu(self, other, argc, args, res::obj_inventory_controller, 552, 364, true);
  return result;
}

GAME_SCRIPT(upgrade_create_menu_skilldex) {
  trace.Line(1);
  BuildMenu(self, other, argc, args, res::obj_skilldex_controller, 552, 364, false);
  return result;
}
