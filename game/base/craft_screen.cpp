// The crafting screen's frame: the controller runs the full-screen post effect while it lives,
// shows the price of what the pointer is over beside the squad's components (drawn after every
// list, so a hovered mod's price wins over an item's) and describes the hovered mod at the pointer;
// the schematic window lays the backdrop and makes the item lists that fit the survivor.
#include <string>

#include "game/base/crafting_lists.h"

namespace {

using crafting::Exists;

GAME_BUILTIN(instance_create);
GAME_BUILTIN(draw_background);
GAME_BUILTIN(draw_self);
GAME_BUILTIN(draw_sprite);
GAME_BUILTIN(draw_text);
GAME_BUILTIN(draw_text_ext);
GAME_BUILTIN(draw_set_font);
GAME_BUILTIN(draw_set_halign);
GAME_BUILTIN(draw_set_valign);
GAME_BUILTIN(draw_set_colour);
GAME_BUILTIN(draw_set_alpha);
GAME_BUILTIN(device_mouse_x_to_gui);
GAME_BUILTIN(device_mouse_y_to_gui);
GAME_BUILTIN_VAR(object_index);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);

constexpr double kGrey = 8421504;
constexpr double kLeft = 0, kCentre = 1, kRight = 2, kTop = 0, kMiddle = 1, kBottom = 2;
constexpr double kTooltipWidth = 250;
constexpr int kModIds = 41, kModTypes = 15;

// What each mod type does, as its tooltip says.
constexpr const char* kModDescriptions[kModTypes] = {
    "bonus to accuracy#bonus to critical chance",
    "more armor hp",
    "more armor hp#immunity to all bufs",
    "flash light on map",
    "Increase heal aura range",
    "adds piercing",
    "bonus to critical chance",
    "increases fire rate",
    "adds chance to stun enemy",
    "bonus to critical chance and critical damage",
    "adds one extra rocket",
    "adds chance to inflict poison",
    "bonus to accuracy",
    "increases range",
    "bonus to damage and adds more bullet fired per shoot",
};

void Call(CInstance* self, CInstance* other, const FunctionReference& f, std::initializer_list<GameValue> args) {
  CallBuiltin(self, other, f, args);
}

void Align(CInstance* self, CInstance* other, double h, double v) {
  Call(self, other, builtin_draw_set_halign, {h});
  Call(self, other, builtin_draw_set_valign, {v});
}

bool IsClass(const GameValue& object) {
  for (int c : {res::obj_engineer, res::obj_medic, res::obj_soldier})
    if (CompareConstant(object, c) == 0) return true;
  return false;
}

// The hovered mod's {price row, type}.
GameValue PriceType(CInstance* self, CInstance* other) {
  return CallScript(self, other, res::get_price_type_by_unique_id, {crafting::HoveredMod()});
}

// The components bar: price "/" stock, the stock red when it does not cover the price.
void DrawBar(CInstance* self, CInstance* other) {
  const double x = crafting::X(self), y = crafting::Y(self);
  const GameValue stock = GameValue(crafting::Stock(self, other, crafting::kComponents));
  const GameValue price = GameValue::CopyOf(*Slot(self, var::metal_required));
  Call(self, other, builtin_draw_set_font, {res::fnt_avenger_14});
  Align(self, other, kLeft, kTop);
  Call(self, other, builtin_draw_set_colour, {kGrey});
  Call(self, other, builtin_draw_text, {x + 432, y + 431, "COMPONENTS"});
  Call(self, other, builtin_draw_set_font, {res::font_ocr12});
  Align(self, other, kCentre, kBottom);
  Call(self, other, builtin_draw_text, {x + 502, y + 470, "/"});
  Call(self, other, builtin_draw_sprite, {res::spr_resource_icon, 5, x + 362, y + 427});
  Call(self, other, builtin_draw_set_colour, {Compare(price, stock) > 0 ? crafting::kRed : crafting::kWhite});
  Call(self, other, builtin_draw_set_halign, {kLeft});
  Call(self, other, builtin_draw_text, {x + 509, y + 470, String(stock).c_str()});
  Call(self, other, builtin_draw_set_halign, {kRight});
  Call(self, other, builtin_draw_set_colour, {crafting::kWhite});
  Call(self, other, builtin_draw_text, {x + 495, y + 470, String(price).c_str()});
}

// The debug lines: every mod lock of the survivor, and the hovered mod's price and place.
void DrawDebug(CInstance* self, CInstance* other) {
  Call(self, other, builtin_draw_set_alpha, {1});
  Align(self, other, kLeft, kTop);
  Call(self, other, builtin_draw_set_font, {res::fnt_courier_16b});
  const GameValue survivor = crafting::Survivor(self, other);
  const GameValue locks = SlotOf(Target(survivor), var::mod_locked);
  std::string s;
  for (int i = 0; i < kModIds; ++i) s += std::to_string(i) + ": " + String(Element(locks, i)) + "#";
  CallScript(self, other, res::draw_text_outline, {100, 30, s.c_str(), 0, crafting::kWhite});
  if (!crafting::ModHovered()) return;
  const GameValue t = PriceType(self, other);
  const GameValue p = CallScript(self, other, res::price_get, {Element(t, 0), Element(t, 1)});
  const std::string text = "price: " + String(p) + "#global id: " + String(*Global(var::mod_mouse_over)) +
                           "#t0: " + String(Element(t, 0)) + "#t1, local id: " + String(Element(t, 1));
  Call(self, other, builtin_draw_text, {200, 30, text.c_str()});
}

// The hovered mod's description in a box at the pointer, in GUI coordinates.
void DrawTooltip(CInstance* self, CInstance* other) {
  const double type = Number(Element(PriceType(self, other), 1));
  if (type < 0 || type >= kModTypes || type != double(int(type))) return;
  const char* text = kModDescriptions[int(type)];
  const double mx = Number(CallBuiltin(self, other, builtin_device_mouse_x_to_gui, {0}));
  const double my = Number(CallBuiltin(self, other, builtin_device_mouse_y_to_gui, {0}));
  Call(self, other, builtin_draw_sprite, {res::spr_rollover_background, 0, mx - 111, my - 52});
  Call(self, other, builtin_draw_set_font, {res::fnt_avenger_14});
  Align(self, other, kCentre, kMiddle);
  Call(self, other, builtin_draw_set_alpha, {1});
  Call(self, other, builtin_draw_set_colour, {crafting::kBlack});
  Call(self, other, builtin_draw_text_ext, {mx - 111, my - 52, text, -1, kTooltipWidth});
}

GameValue Make(CInstance* self, CInstance* other, double x, double y, int object) {
  return CallBuiltin(self, other, builtin_instance_create, {x, y, object});
}

}  // namespace

GAME_EVENT(obj_craft_controller, Create_0) {
  trace.Line(1);
  Slot(self, var::metal_required) = 0;
  const GameValue survivor = crafting::Survivor(self, other);
  // Without a survivor there is no class, and no bar.
  Slot(self, var::type) = Exists(self, other, survivor) ? BuiltinOf(Target(survivor), builtin_object_index) : GameValue(-1);
  trace.Line(2);
  CallScript(self, other, res::effect_old_initialize);
}

GAME_EVENT(obj_craft_controller, Destroy_0) {
  trace.Line(1);
  CallScript(self, other, res::effect_old_finish);
}

GAME_EVENT(obj_craft_controller, Step_1) {
  trace.Line(1);
  Slot(self, var::metal_required) = 0;
}

GAME_EVENT(obj_craft_controller, Draw_73) {
  trace.Line(1);
  if (crafting::ModHovered()) {
    const GameValue t = PriceType(self, other);
    Slot(self, var::metal_required) = CallScript(self, other, res::price_get, {Element(t, 0), Element(t, 1)});
  }
  trace.Line(2);
  if (IsClass(GameValue::CopyOf(*Slot(self, var::type)))) DrawBar(self, other);
}

GAME_EVENT(obj_craft_controller, Draw_64) {
  trace.Line(1);
  CallScript(self, other, res::effect_old_draw);
  trace.Line(2);
  if (crafting::Debugging()) DrawDebug(self, other);
  trace.Line(3);
  if (crafting::ModHovered()) DrawTooltip(self, other);
}

// The lists by class: the first engineer's kits, or the second's melee weapons beside its kits;
// the medic's antidotes; a soldier's list per filled weapon slot and its armor when it wears one.
GAME_EVENT(obj_schematic_window, Create_0) {
  trace.Line(1);
  const GameValue survivor = crafting::Survivor(self, other);
  if (!Exists(self, other, survivor)) return;
  const int32_t s = Target(survivor);
  const GameValue object = BuiltinOf(s, builtin_object_index);
  const double x = crafting::X(self), y = crafting::Y(self);
  trace.Line(2);
  if (CompareConstant(object, res::obj_engineer) == 0) {
    if (CompareConstant(SlotOf(s, var::tag_number), 0) == 0) {
      Make(self, other, x + 117, y + 113, res::obj_crafting_engineer_list);
      return;
    }
    Make(self, other, x + 302, y + 113, res::obj_crafting_engineer_list);
    const GameValue melee = Make(self, other, x + 117, y + 113, res::obj_crafting_weapon_engineer_list);
    SetSlotOf(Target(melee), var::weapon_type, 0);
    return;
  }
  trace.Line(3);
  if (CompareConstant(object, res::obj_medic) == 0) {
    Make(self, other, x + 117, y + 113, res::obj_crafting_medic_list);
    return;
  }
  if (CompareConstant(object, res::obj_soldier) != 0) return;
  trace.Line(4);
  const struct {
    int slot;
    double dx;
  } slots[] = {{var::equip_primary_type, 117}, {var::equip_secondary_type, 312}};
  for (const auto& slot : slots) {
    const GameValue weaponClass = SlotOf(s, slot.slot);
    if (CompareConstant(weaponClass, -1) == 0) continue;
    const GameValue list = Make(self, other, x + slot.dx, y + 113, res::obj_crafting_weapon_list);
    SetSlotOf(Target(list), var::weapon_type, weaponClass);
  }
  trace.Line(5);
  if (Truth(SlotOf(s, var::equip_armor))) Make(self, other, x + 506, y + 100, res::obj_crafting_armor_list);
}

// The backdrop at the overlay's corner, then the window itself.
GAME_EVENT(obj_schematic_window, Draw_73) {
  trace.Line(1);
  if (Exists(self, other, res::obj_craft_controller))
    Call(self, other, builtin_draw_background,
         {res::bg_crafting, BuiltinOf(res::obj_craft_controller, builtin_x),
          BuiltinOf(res::obj_craft_controller, builtin_y)});
  trace.Line(2);
  Call(self, other, builtin_draw_self, {});
}
