// The scripted tutorial's hooks: game actions tell the tutorial map's story object what happened.
// Elsewhere they do nothing.
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN_VAR(room);

// The story object's step set-up and step check events, and the codes posted to them.
constexpr int kStepSetUp = 0, kStepCheck = 3;
constexpr int kLevelUp = 6;
constexpr int kSelectedFirst = 0, kSelectedSecond = 2;
constexpr int kCollectedCodes[] = {1, 4, 5};
constexpr int kEnterInventory = 6, kCloseInventory = 7;
constexpr int kTurretCreated = 3;

bool OnTutorialMap(CInstance* self) { return CompareConstant(GetBuiltin(self, builtin_room), res::r_map_tutorial) == 0; }

}  // namespace

// (survivor): a survivor gained a level.
GAME_SCRIPT(e_level_up) {
  trace.Line(1);
  if (!OnTutorialMap(self)) return result;
  trace.Line(2);
  CallScript(self, other, res::tuple_new, {res::obj_story_tutorial, kStepSetUp, kLevelUp, Argument(argc, args, 0)});
  return result;
}

// (survivor, order, order's arguments...): a left-press order was given. The tutorial does not
// follow orders.
GAME_SCRIPT(e_survivor_lmb) {
  trace.Line(1);
  return result;
}

// (survivor): the player selected a survivor by a click or its number key.
GAME_SCRIPT(e_survivor_selected) {
  trace.Line(1);
  if (!OnTutorialMap(self)) return result;
  trace.Line(2);
  for (int code : {kSelectedFirst, kSelectedSecond})
    CallScript(self, other, res::tuple_new, {res::obj_story_tutorial, kStepCheck, code, Argument(argc, args, 0)});
  return result;
}

// (resource): a squad resource was added to.
GAME_SCRIPT(e_resource_collected) {
  trace.Line(1);
  if (!OnTutorialMap(self)) return result;
  trace.Line(2);
  for (int code : kCollectedCodes)
    CallScript(self, other, res::tuple_new, {res::obj_story_tutorial, kStepCheck, code, Argument(argc, args, 0)});
  return result;
}

// (): the player opened the selected survivor's menu from its portrait.
GAME_SCRIPT(e_enter_inventroy) {
  trace.Line(1);
  if (!OnTutorialMap(self)) return result;
  trace.Line(2);
  CallScript(self, other, res::tuple_new, {res::obj_story_tutorial, kStepCheck, kEnterInventory, -1});
  return result;
}

// (0 primary, 1 secondary): a weapon slot was chosen; the tutorial does not follow it.
GAME_SCRIPT(e_survivor_weapon_selected) {
  trace.Line(1);
  return result;
}

// (): the upgrade overlay was closed.
GAME_SCRIPT(e_close_inventory) {
  trace.Line(1);
  if (!OnTutorialMap(self)) return result;
  trace.Line(2);
  CallScript(self, other, res::tuple_new, {res::obj_story_tutorial, kStepCheck, kCloseInventory, -1});
  return result;
}

// (survivor): a survivor's number key was pressed; nothing in the game calls it, the key's
// selection reaches the story through e_survivor_selected.
GAME_SCRIPT(e_survivor_keyboard_pressed) {
  trace.Line(1);
  if (!OnTutorialMap(self)) return result;
  trace.Line(2);
  CallScript(self, other, res::tuple_new, {res::obj_story_tutorial, kStepCheck, kSelectedSecond, Argument(argc, args, 0)});
  return result;
}

// (): the engineer placed a turret. The build button calls it on the tutorial map only; the hook
// itself asks no room (elsewhere no story object hears it).
GAME_SCRIPT(e_survivor_turret_created) {
  trace.Line(1);
  CallScript(self, other, res::tuple_new, {res::obj_story_tutorial, kStepCheck, kTurretCreated, -1});
  return result;
}

// (): the crafting overlay was built; the base's tutorial follows it.
GAME_SCRIPT(e_enter_craft) {
  trace.Line(1);
  if (CompareConstant(GetBuiltin(self, builtin_room), res::r_map_base) != 0) return result;
  trace.Line(2);
  CallScript(self, other, res::tuple_new, {res::obj_base_tutorial, 0, 1, -1});
  return result;
}
