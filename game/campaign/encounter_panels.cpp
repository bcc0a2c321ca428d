// The encounter screen's two panels, drawn by its Draw from its own position and the interface
// picture's (background 7): the six campaign resources in two columns of three, and one small
// card per squad record, three to a row (portrait, health, armour and experience bars, a
// soldier's magazine as at most ten pips, the item in hand).
#include <cmath>
#include <string>

#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "game/foundation/game_support.h"

namespace {

GAME_BUILTIN(draw_set_colour);
GAME_BUILTIN(draw_set_halign);
GAME_BUILTIN(draw_set_valign);
GAME_BUILTIN(draw_set_font);
GAME_BUILTIN(draw_text);
GAME_BUILTIN(draw_sprite);
GAME_BUILTIN(draw_sprite_part);
GAME_BUILTIN(sprite_exists);
GAME_BUILTIN(string_format);
GAME_BUILTIN(instance_number);
GAME_BUILTIN(instance_find);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(background_x);
GAME_BUILTIN_VAR(background_y);

constexpr double kWhite = 16777215;
constexpr int kInterfaceLayer = 7;
constexpr int kCardsPerRow = 3, kMostPips = 10;
constexpr double kBarWidth = 29, kExperienceWidth = 79, kBarHeight = 6;

double Layer(CInstance* self, const VariableReference& v) {
  GameValue out;
  Variable_GetValue(self, v.id, kInterfaceLayer, &*out);
  return Number(out);
}

// A resource amount as its label: thousands shortened to "K" with no decimals.
GameValue AmountLabel(CInstance* self, CInstance* other, const GameValue& amount) {
  if (HoldsNumber(amount) && Number(amount) >= 1000 - 1e-10)
    return (String(CallBuiltin(self, other, builtin_string_format, {Number(amount) / 1000, 1, 0})) + "K").c_str();
  return String(amount).c_str();
}

// A bar's fill; one filled to nothing shows nothing (the runner refuses a part of no width with an
// error line).
void Bar(CInstance* self, CInstance* other, int sprite, double frame, double width, double x, double y) {
  if (!(width > 0)) return;
  CallBuiltin(self, other, builtin_draw_sprite_part, {sprite, frame, 0, 0, width, kBarHeight, x, y});
}

// The icon of the item in hand, -1 for none.
double ItemIcon(CInstance* self, CInstance* other, int32_t r) {
  const bool primaryInHand = CompareConstant(SlotOf(r, var::equip_current), 1) == 0;
  const GameValue item = SlotOf(r, primaryInHand ? var::equip_primary : var::equip_secondary);
  if (CompareConstant(item, -1) == 0) return -1;
  const GameValue type = SlotOf(r, var::type);
  if (CompareConstant(type, res::obj_engineer) == 0) {
    if (CompareConstant(SlotOf(r, var::tag_number), 0) == 0) return Number(CallScript(self, other, res::kit_get_small_icon, {item}));
    return Number(SlotOf(r, var::equip_primary_type));
  }
  if (CompareConstant(type, res::obj_medic) == 0) return Number(CallScript(self, other, res::antidot_get_small_icon, {item}));
  if (CompareConstant(type, res::obj_soldier) == 0) {
    if (primaryInHand && CompareConstant(SlotOf(r, var::equip_primary), -1) > 0) return Number(SlotOf(r, var::equip_primary_type));
    if (CompareConstant(SlotOf(r, var::equip_current), 2) == 0 && CompareConstant(SlotOf(r, var::equip_secondary), -1) > 0)
      return Number(SlotOf(r, var::equip_secondary_type));
  }
  return -1;
}

// A soldier's magazine: one pip a round up to ten, a larger magazine in tenths; full pips first.
void AmmoPips(CInstance* self, CInstance* other, int32_t r, double cx, double cy) {
  const double capacity = Number(CallScript(self, other, res::weapon_get_info, {SlotOf(r, var::weapon_info), "capacity", r}));
  const double ammo = Number(CallScript(self, other, res::survivor_get_ammo, {r}));
  const double shown = capacity > kMostPips ? std::nearbyint(ammo * kMostPips / capacity) : ammo;
  const double pips = std::min(capacity, double(kMostPips));
  for (int k = 0; k < pips; ++k) {
    Slot(self, var::imgn) = k < shown ? 0 : 1;
    CallBuiltin(self, other, builtin_draw_sprite, {res::spr_bul_1, GameValue::CopyOf(*Slot(self, var::imgn)), cx + 58 + 4 * k, cy + 362});
  }
}

void Card(CInstance* self, CInstance* other, int32_t r, double cx, double cy) {
  const GameValue face = SlotOf(r, var::avatar_face);
  // A record read from a file may name no sprite for its face.
  if (Truth(CallBuiltin(self, other, builtin_sprite_exists, {face})))
    CallBuiltin(self, other, builtin_draw_sprite, {face, SlotOf(r, var::tag_number), cx + 16, cy + 327});
  const double hp = Number(SlotOf(r, var::hp)), most = Number(SlotOf(r, var::max_hit_points));
  if (hp > 1e-10 && most > 0)
    Bar(self, other, res::spr_bar, Number(SlotOf(r, var::is_poisoned)) > 0.5 ? 4 : 2, std::floor(kBarWidth * hp / most), cx + 21, cy + 360);
  const bool soldier = CompareConstant(SlotOf(r, var::type), res::obj_soldier) == 0;
  const GameValue armor = SlotOf(r, var::equip_armor_type);
  if (soldier && CompareConstant(armor, -1) > 0) {
    // The hazard suit and the radar have no durability to show.
    const double full = Number(CallScript(self, other, res::armor_get_durability, {armor}));
    if (full > 0)
      Bar(self, other, res::spr_bar, 1, std::floor(kBarWidth * Number(SlotOf(r, var::equip_armor_durability)) / full), cx + 21, cy + 367);
  }
  CallBuiltin(self, other, builtin_draw_set_font, {res::font_ocr12});
  const double level = Number(SlotOf(r, var::level));
  const double from = Number(CallScript(self, other, res::level_get_experience, {level - 1}));
  const double to = Number(CallScript(self, other, res::level_get_experience, {level}));
  if (to - from > 0)
    Bar(self, other, res::spr_bar_mor, 1, kExperienceWidth * (Number(SlotOf(r, var::experience)) - from) / (to - from), cx + 15, cy + 374);
  if (soldier) AmmoPips(self, other, r, cx, cy);
  const double icon = ItemIcon(self, other, r);
  if (CompareConstant(GameValue(icon), -1) != 0)
    CallBuiltin(self, other, builtin_draw_sprite, {res::spr_interface_weapon_icon, 2 * icon, cx + 58, cy + 327});
}

}  // namespace

GAME_SCRIPT(encn_draw_resources) {
  trace.Line(1);
  CallBuiltin(self, other, builtin_draw_set_colour, {kWhite});
  CallBuiltin(self, other, builtin_draw_set_halign, {1});
  CallBuiltin(self, other, builtin_draw_set_valign, {1});
  CallBuiltin(self, other, builtin_draw_set_font, {res::font_ocr_28});
  trace.Line(2);
  const double x0 = Number(GetBuiltin(self, builtin_x)) - 627 + Layer(self, builtin_background_x);
  const double y0 = Number(GetBuiltin(self, builtin_y)) - 110 + Layer(self, builtin_background_y);
  const GameValue resources = GameValue::CopyOf(*Slot(self, var::resources));
  trace.Line(3);
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 3; ++i) {
      const int k = 3 * j + i;
      const double px = x0 + 129 * j, py = y0 + 64 * i;
      CallBuiltin(self, other, builtin_draw_sprite, {res::spr_resource_icon, k, px, py});
      CallBuiltin(self, other, builtin_draw_text, {px + 97, py + 34, AmountLabel(self, other, Element(resources, k))});
    }
  return result;
}

GAME_SCRIPT(encn_draw_surviviors_interface) {
  trace.Line(1);
  Slot(self, var::delta_x) = Layer(self, builtin_background_x) - 631;
  Slot(self, var::delta_y) = Layer(self, builtin_background_y) - 550;
  const double x = Number(GetBuiltin(self, builtin_x)) + Number(*Slot(self, var::delta_x));
  const double y = Number(GetBuiltin(self, builtin_y)) + Number(*Slot(self, var::delta_y));
  trace.Line(2);
  for (int n = 0; Compare(GameValue(n), CallBuiltin(self, other, builtin_instance_number, {res::obj_enc_survivor_info})) < 0; ++n) {
    const int32_t r = Target(CallBuiltin(self, other, builtin_instance_find, {res::obj_enc_survivor_info, n}));
    Card(self, other, r, x + 89 * (n % kCardsPerRow), y + 58 * (n / kCardsPerRow));
  }
  return result;
}
