// The upgrade survivor as the inventory, crafting and skills menus show it, read afresh at every
// draw: the paper doll (the body and, while it shows gear, the item cards of the survivor's class)
// and the details panel (name, level, class and, where the menu shows them, the wounds). Both stay
// blank while the overlay has no survivor.
#include <string>
#include <vector>

#include "engine/core/variable_access.h"
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(instance_exists);
GAME_BUILTIN(draw_set_font);
GAME_BUILTIN(draw_set_halign);
GAME_BUILTIN(draw_set_valign);
GAME_BUILTIN(draw_set_colour);
GAME_BUILTIN(draw_text);
GAME_BUILTIN(draw_sprite);
GAME_BUILTIN_VAR(alarm);
GAME_BUILTIN_VAR(object_index);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);

constexpr double kLeft = 0, kMiddle = 1;
constexpr double kLightGrey = 12632256, kBlack = 0, kGrey = 8421504;
constexpr double kHighestLevelShown = 20;

bool Exists(CInstance* self, CInstance* other, const GameValue& what) {
  return Truth(CallBuiltin(self, other, builtin_instance_exists, {what}));
}

bool Is(const GameValue& survivor, int object) {
  return CompareConstant(BuiltinOf(Target(survivor), builtin_object_index), object) == 0;
}

// The survivor the menus show, or noone when it names no instance.
GameValue Shown(CInstance* self, CInstance* other) {
  GameValue s = CallScript(self, other, res::upgrade_get_survivor);
  return Exists(self, other, s) ? s : GameValue(-4);
}

// The wounds show only on the screens that have room for them, and not while the overlay is still
// being asked for (the mission controller's alarm running).
bool WoundsShown(CInstance* self, CInstance* other) {
  if (Exists(self, other, res::obj_notebook_controller) || Exists(self, other, res::obj_schematic_window)) return false;
  if (!Exists(self, other, res::obj_session_survival)) return false;
  GameValue alarm;
  Variable_GetValueOfTarget(res::obj_session_survival, builtin_alarm.id, 0, &*alarm);
  return CompareConstant(alarm, -1) == 0;
}

}  // namespace

GAME_EVENT(obj_survivor_display, Create_0) {
  trace.Line(1);
  Slot(self, var::show_gear_info) = 0;
}

GAME_EVENT(obj_survivor_display, Draw_73) {
  trace.Line(1);
  const GameValue survivor = Shown(self, other);
  if (Target(survivor) == -4) return;
  trace.Line(2);
  CallScript(self, other, res::interface_draw_body, {survivor});
  if (!Truth(*Slot(self, var::show_gear_info))) return;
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

// Name in light grey, level in black, the class icon and name in grey, and the wound icons along
// the top of the screen. The font, alignment and grey stay set for what draws next.
GAME_EVENT(obj_survivor_details, Draw_73) {
  trace.Line(1);
  const GameValue s = Shown(self, other);
  if (Target(s) == -4) return;
  const int32_t t = Target(s);
  const double x = Number(GetBuiltin(self, builtin_x)), y = Number(GetBuiltin(self, builtin_y));
  trace.Line(2);
  CallBuiltin(self, other, builtin_draw_set_font, {res::fnt_avenger_20});
  CallBuiltin(self, other, builtin_draw_set_halign, {kLeft});
  CallBuiltin(self, other, builtin_draw_set_valign, {kMiddle});
  CallBuiltin(self, other, builtin_draw_set_colour, {kLightGrey});
  CallBuiltin(self, other, builtin_draw_text, {x, y - 13, SlotOf(t, var::name)});
  trace.Line(3);
  CallBuiltin(self, other, builtin_draw_set_colour, {kBlack});
  const GameValue level = SlotOf(t, var::level);
  const std::string levelText = CompareConstant(level, kHighestLevelShown) <= 0 ? "LVL " + String(level) : "LVL MAX";
  CallBuiltin(self, other, builtin_draw_text, {x, y + 13, levelText.c_str()});
  trace.Line(4);
  const struct {
    int object;
    double frame;
    const char* name;
  } classes[] = {{res::obj_soldier, 0, "soldier"}, {res::obj_engineer, 1, "engineer"}, {res::obj_medic, 2, "medic"}};
  double frame = 0;
  const char* name = "error";
  for (const auto& c : classes)
    if (Is(s, c.object)) {
      frame = c.frame;
      name = c.name;
    }
  CallBuiltin(self, other, builtin_draw_sprite, {res::spr_class_icon, frame, x + 208, y});
  trace.Line(5);
  CallBuiltin(self, other, builtin_draw_set_colour, {kGrey});
  CallBuiltin(self, other, builtin_draw_set_font, {res::fnt_avenger_14});
  CallBuiltin(self, other, builtin_draw_text, {x + 231, y + 10, name});
  trace.Line(6);
  if (!WoundsShown(self, other)) return;
  const struct {
    int slot;
    double frame, dx;
  } wounds[] = {{var::is_poisoned, 1, 178}, {var::is_bleeding, 0, 493}, {var::is_infection, 2, 793}};
  for (const auto& w : wounds)
    if (Truth(SlotOf(t, w.slot))) CallBuiltin(self, other, builtin_draw_sprite, {res::spr_inventory_buffs, w.frame, x + w.dx, y - 358});
}
