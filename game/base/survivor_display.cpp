// Stands in for the upgrade overlay's paper doll until the overlay itself is built: the display
// draws the upgrade survivor's body and, while it shows gear, the item cards of the survivor's
// class; and the crafting controller holds the price of what the pointer is over, cleared at its
// creation and at every begin step.
#include <vector>

#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(instance_exists);
GAME_BUILTIN_VAR(object_index);

bool Is(const GameValue& survivor, int object) {
  return CompareConstant(BuiltinOf(Target(survivor), builtin_object_index), object) == 0;
}

}  // namespace

GAME_EVENT(obj_survivor_display, Create_0) {
  trace.Line(1);
  Slot(self, var::show_gear_info) = 0;
}

GAME_EVENT(obj_survivor_display, Draw_73) {
  trace.Line(1);
  const GameValue survivor = CallScript(self, other, res::upgrade_get_survivor);
  if (!Truth(CallBuiltin(self, other, builtin_instance_exists, {survivor}))) return;
  trace.Line(2);
  CallScript(self, other, res::interface_draw_body, {survivor});
  if (Number(*Slot(self, var::show_gear_info)) <= 0.5) return;
  trace.Line(3);
  std::vector<int> cards;
  if (Is(survivor, res::obj_soldier)) {
    cards = {res::interface_draw_weapon_primary, res::interface_draw_weapon_secondary, res::interface_draw_armor};
  } else if (Is(survivor, res::obj_medic)) {
    cards = {res::interface_draw_medic_primary, res::interface_draw_medic_secondary};
  } else if (Is(survivor, res::obj_engineer)) {
    if (CompareConstant(SlotOf(Target(survivor), var::tag_number), 0) == 0)
      cards = {res::interface_draw_engineer_primary, res::interface_draw_engineer_secondary, res::interface_draw_armor};
    else
      cards = {res::interface_draw_weapon_primary, res::interface_draw_engineer_secondary, res::interface_draw_armor};
  }
  for (int card : cards) CallScript(self, other, card, {survivor});
}

GAME_EVENT(obj_craft_controller, Create_0) {
  trace.Line(1);
  Slot(self, var::components_required) = 0;
}

GAME_EVENT(obj_craft_controller, Step_1) {
  trace.Line(1);
  Slot(self, var::components_required) = 0;
}
