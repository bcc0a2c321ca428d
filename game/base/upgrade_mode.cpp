// The upgrade mode: the mission controller keeps the survivor the overlay is for and the menu open
// (0 while closed); a request opens the overlay a few steps later over a frozen map, the menus
// replace one another under a row of navigators that stays, and closing takes the overlay down and
// wakes the map.
#include <cmath>

#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(instance_exists);
GAME_BUILTIN(instance_create);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(instance_activate_all);
GAME_BUILTIN(event_user);
GAME_BUILTIN_VAR(object_index);

constexpr double kNoone = -4;
constexpr double kCraft = 1, kInventory = 2, kSkills = 3, kNotebook = 4;
// The skill buttons' column, and the class buttons' column beside it.
constexpr double kSkillsX = 271, kSkillsY = 162, kClassColumn = 380;
constexpr int kGeneralSkills = 6;
// The navigation row: its first button, and the step to the next.
constexpr double kRowX = 94, kRowY = 597, kRowStep = 103;

bool Exists(CInstance* self, CInstance* other, const GameValue& what) {
  return Truth(CallBuiltin(self, other, builtin_instance_exists, {what}));
}

bool ControllerExists(CInstance* self, CInstance* other) { return Exists(self, other, res::obj_session_survival); }

GameValue Make(CInstance* self, CInstance* other, double x, double y, int object) {
  return CallBuiltin(self, other, builtin_instance_create, {x, y, object});
}

// The corner a menu is built at (its second and third arguments).
struct Corner {
  double x, y;
};

// What every menu does first: the row completed, the old menu gone (the row stays) with the old
// details panel (no family member, it would stay till the room ends, one more per build), the
// holder's menu kind set.
Corner BeginMenu(CInstance* self, CInstance* other, int argc, Value** args, double kind) {
  const GameValue holder = Argument(argc, args, 0);
  const Corner at{Number(Argument(argc, args, 1)), Number(Argument(argc, args, 2))};
  CallScript(self, other, res::upgrade_create_navigation, {holder, at.x, at.y});
  CallScript(self, other, res::upgrade_destroy_old, {1});
  CallScript(self, other, res::destroy_objects, {res::obj_survivor_details});
  SetSlotOf(Target(holder), var::upgrade_menu, kind);
  return at;
}

// The paper doll at (dx, dy) from the corner, showing the gear or the body alone, and the details
// panel under it.
void MakeSurvivorPanels(CInstance* self, CInstance* other, Corner at, double dx, double dy, bool gear) {
  const GameValue display = Make(self, other, at.x + dx, at.y + dy, res::obj_survivor_display);
  if (gear) SetSlotOf(Target(display), var::show_gear_info, 1);
  Make(self, other, at.x + 22, at.y + 452, res::obj_survivor_details);
}

bool IsNavigator(const GameValue& object) {
  for (int navigator : {res::obj_navigator_inventory, res::obj_navigator_skilldex, res::obj_navigator_information,
                        res::obj_navigator_return})
    if (CompareConstant(object, navigator) == 0) return true;
  return false;
}

double Offset(CInstance* self, CInstance* other, int script, double row) {
  return Number(CallScript(self, other, script, {row}));
}

// A skill button at row `row` of the column (dx further right), for a skill.
void MakeSkillButton(CInstance* self, CInstance* other, Corner at, double row, double dx, double skill, bool bonus) {
  const GameValue button =
      Make(self, other, at.x + kSkillsX + Offset(self, other, res::skilldex_attribute_offsetx, row) + dx,
           at.y + kSkillsY + Offset(self, other, res::skilldex_attribute_offsety, row), res::obj_skilldex_button);
  SetSlotOf(Target(button), var::skill, skill);
  if (bonus) SetSlotOf(Target(button), var::is_bonus_skill, 1);
}

}  // namespace

// () -> 1 while a menu of the overlay is asked for or open, else 0.
GAME_SCRIPT(upgrade_is_active) {
  trace.Line(1);
  result.SetReal(ControllerExists(self, other) &&
                 CompareConstant(SlotOf(res::obj_session_survival, var::upgrade_menu), 0) > 0);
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

// (survivor): the menus show another survivor from their next draw on; one that does not exist is
// ignored.
GAME_SCRIPT(upgrade_set_target) {
  const GameValue survivor = Argument(argc, args, 0);
  trace.Line(1);
  if (!Exists(self, other, survivor) || !ControllerExists(self, other)) return result;
  trace.Line(2);
  SetSlotOf(res::obj_session_survival, var::upgrade_target, survivor);
  return result;
}

// (): closes the overlay: the bubbles and the details panel go, the tutorial hears of it, the controller forgets the
// request and removes the overlay's objects, and the whole map wakes again.
GAME_SCRIPT(upgrade_close) {
  trace.Line(1);
  if (!ControllerExists(self, other)) return result;
  trace.Line(2);
  CallScript(self, other, res::destroy_objects, {res::obj_bubble, res::obj_survivor_details});
  CallScript(self, other, res::e_close_inventory);
  trace.Line(3);
  SetSlotOf(res::obj_session_survival, var::upgrade_target, kNoone);
  SetSlotOf(res::obj_session_survival, var::upgrade_menu, 0);
  WithLoop(self, other, res::obj_session_survival, [&] { CallBuiltin(self, other, builtin_event_user, {1}); });
  trace.Line(4);
  CallBuiltin(self, other, builtin_instance_activate_all);
  return result;
}

// (keep navigation): the overlay's objects go; with keep navigation the row of buttons stays.
GAME_SCRIPT(upgrade_destroy_old) {
  const GameValue keep = Argument(argc, args, 0);
  trace.Line(1);
  if (!Truth(keep)) {
    CallScript(self, other, res::destroy_objects, {res::abs_upgrade_overlay_object});
    return result;
  }
  trace.Line(2);
  WithLoop(self, other, res::abs_upgrade_overlay_object, [&] {
    if (!IsNavigator(GetBuiltin(self, builtin_object_index))) CallBuiltin(self, other, builtin_instance_destroy);
  });
  return result;
}

// (holder, x, y): the row's buttons that are missing (inventory, skills, return) at the bottom of
// the view; those that exist keep their place.
GAME_SCRIPT(upgrade_create_navigation) {
  const double x = Number(Argument(argc, args, 1)) + kRowX, y = Number(Argument(argc, args, 2)) + kRowY;
  trace.Line(1);
  const int row[] = {res::obj_navigator_inventory, res::obj_navigator_skilldex, res::obj_navigator_return};
  for (int i = 0; i < 3; ++i) {
    trace.Line(2 + i);
    if (!Exists(self, other, row[i])) Make(self, other, x + i * kRowStep, y, row[i]);
  }
  return result;
}

// (holder, x, y): the crafting screen, the paper doll with its gear, the details panel and the
// schematic window; the tutorial hears of it.
GAME_SCRIPT(upgrade_create_menu_craft) {
  trace.Line(1);
  const Corner at = BeginMenu(self, other, argc, args, kCraft);
  trace.Line(2);
  Make(self, other, at.x, at.y, res::obj_craft_controller);
  MakeSurvivorPanels(self, other, at, 200, 365, true);
  Make(self, other, at.x + 660, at.y + 110, res::obj_schematic_window);
  trace.Line(3);
  CallScript(self, other, res::e_enter_craft);
  return result;
}

// (holder, x, y): the inventory screen, the paper doll with its gear and the details panel.
GAME_SCRIPT(upgrade_create_menu_inventory) {
  trace.Line(1);
  const Corner at = BeginMenu(self, other, argc, args, kInventory);
  trace.Line(2);
  Make(self, other, at.x, at.y, res::obj_inventory_controller);
  MakeSurvivorPanels(self, other, at, 552, 364, true);
  return result;
}

// (holder, x, y): the skills screen, its six general skill buttons and the two of the survivor's
// class (none without a survivor), the paper doll's body and the details panel; the tutorial hears
// of it.
GAME_SCRIPT(upgrade_create_menu_skilldex) {
  trace.Line(1);
  const Corner at = BeginMenu(self, other, argc, args, kSkills);
  trace.Line(2);
  Make(self, other, at.x, at.y, res::obj_skilldex_controller);
  for (int i = 0; i < kGeneralSkills; ++i) MakeSkillButton(self, other, at, i, 0, i, false);
  trace.Line(3);
  const GameValue s = CallScript(self, other, res::upgrade_get_survivor);
  if (Exists(self, other, s)) {
    const GameValue object = BuiltinOf(Target(s), builtin_object_index);
    double first = -1;
    if (CompareConstant(object, res::obj_soldier) == 0) first = 6;
    if (CompareConstant(object, res::obj_engineer) == 0) first = 8;
    if (CompareConstant(object, res::obj_medic) == 0) first = 10;
    if (first >= 0) {
      trace.Line(4);
      MakeSkillButton(self, other, at, 0, kClassColumn, first, true);
      MakeSkillButton(self, other, at, 1, kClassColumn, first + 1, true);
    }
  }
  trace.Line(5);
  MakeSurvivorPanels(self, other, at, 552, 364, false);
  trace.Line(6);
  CallScript(self, other, res::tuple_new, {res::obj_story_tutorial, 0, 7, -1});
  return result;
}

// (holder, x, y): the notebook screen alone.
GAME_SCRIPT(upgrade_create_menu_notebook) {
  trace.Line(1);
  const Corner at = BeginMenu(self, other, argc, args, kNotebook);
  trace.Line(2);
  Make(self, other, at.x, at.y, res::obj_notebook_controller);
  return result;
}

// (row) -> the skill buttons' zigzag: odd rows stand a button's width to the right.
GAME_SCRIPT(skilldex_attribute_offsetx) {
  trace.Line(1);
  result.SetReal(std::fmod(Number(Argument(argc, args, 0)), 2.0) * 35);
  return result;
}

// (row) -> the rows' spacing down the column.
GAME_SCRIPT(skilldex_attribute_offsety) {
  trace.Line(1);
  result.SetReal(Number(Argument(argc, args, 0)) * 39);
  return result;
}
