// The engineer's kits: three construction kits with a mod each (the secondary slot), the three
// support kits of the first engineer (the primary slot), the hazard suit and the radar (worn as
// armor types 3 and 4). Bought with components only.
#include "game/base/crafting_lists.h"

namespace {

using namespace crafting;

GAME_BUILTIN(draw_set_font);
GAME_BUILTIN(draw_set_halign);

constexpr double kKitKind = 2;
constexpr int kKits = 8;
constexpr double kDx1 = 158;
constexpr double kHazardSuit = 6, kRadar = 7;
constexpr double kHazardSuitArmor = 3, kRadarArmor = 4;

// The support kits 3-5 belong to the first engineer only.
bool SupportKit(int k) { return k >= 3 && k <= 5; }
bool FirstEngineer(const GameValue& survivor) { return CompareConstant(SlotOf(Target(survivor), var::tag_number), 0) == 0; }
bool SecondEngineer(const GameValue& survivor) { return CompareConstant(SlotOf(Target(survivor), var::tag_number), 1) == 0; }

bool KitLocked(CInstance* self, CInstance* other, const GameValue& survivor, double k) {
  return Locked(CallScript(self, other, res::kit_is_locked, {survivor, k}));
}

GameValue KitName(CInstance* self, CInstance* other, double k) { return CallScript(self, other, res::kit_get_name, {k}); }

double Field(CInstance* self, int slot) { return Number(*Slot(self, slot)); }

}  // namespace

GAME_EVENT(obj_crafting_engineer_list, Create_0) {
  trace.Line(1);
  const double x = X(self), y = Y(self);
  Slot(self, var::item_highlight) = kNone;
  Slot(self, var::dx1) = kDx1;
  Slot(self, var::px0) = x + 321;
  Slot(self, var::py0) = y - 7;
  Slot(self, var::px1) = x + 401;
  Slot(self, var::py1) = y + 84;
  Slot(self, var::px2) = x + 308;
  Slot(self, var::py2) = y + 172;
  SetAreas(self, {{124, -7, 195, 45},
                  {125, 65, 196, 119},
                  {111, 137, 209, 196},
                  {283, -31, 357, 16},
                  {363, 55, 437, 108},
                  {268, 143, 349, 199},
                  {-38, 16, 39, 90},
                  {-29, 145, 33, 189},
                  {0, 0, 0, 0}});
}

GAME_EVENT(obj_crafting_engineer_list, Step_1) {
  trace.Line(1);
  Global(var::mod_mouse_over) = kNone;
}

// The kit under the pointer (the second engineer has no support kits). The last row names no kit:
// it is never highlighted.
GAME_EVENT(obj_crafting_engineer_list, Step_2) {
  trace.Line(1);
  Slot(self, var::item_highlight) = kNone;
  const GameValue survivor = Survivor(self, other);
  const bool second = SecondEngineer(survivor);
  for (int r = 0; r < kKits; ++r) {
    if (second && SupportKit(r)) continue;
    if (!PointerIn(self, other, r)) continue;
    Slot(self, var::item_highlight) = r;
    trace.Line(2);
    ReportPrice(self, other, Element(CallScript(self, other, res::kit_get_price, {r}), 1));
    return;
  }
}

// A hovered construction-kit mod is bought; else a hovered kit is bought while locked, or put on:
// the hazard suit and the radar as the armor worn (every press), a support kit into the primary
// slot, a construction kit into the secondary one (without the avatar's refresh).
GAME_EVENT(obj_crafting_engineer_list, Other_10) {
  trace.Line(1);
  const GameValue survivor = Survivor(self, other);
  if (ModHovered()) {
    if (Exists(self, other, survivor)) BuyModOfItem(self, other, survivor, kKitKind, "s-12");
    return;
  }
  const double k = Field(self, var::item_highlight);
  if (k == kNone || !Exists(self, other, survivor)) return;
  trace.Line(2);
  if (KitLocked(self, other, survivor, k)) {
    const double price = Number(Element(CallScript(self, other, res::kit_get_price, {k}), 1));
    BuyItem(self, other, survivor, price, kNoSecond, 0, "s-11", res::kit_is_locked, {survivor, k, 0});
    return;
  }
  trace.Line(3);
  const int32_t s = Target(survivor);
  if (k == kHazardSuit || k == kRadar) {
    SetSlotOf(s, var::equip_armor_type, k == kHazardSuit ? kHazardSuitArmor : kRadarArmor);
    CallScript(self, other, res::weapon_apply_avatar, {survivor});
    return;
  }
  const bool primary = Truth(CallScript(self, other, res::kit_is_slot_primary, {k}));
  const int slot = primary ? var::equip_primary : var::equip_secondary;
  if (CompareConstant(SlotOf(s, slot), k) == 0) return;
  PlaySelect(self, other);
  SetSlotOf(s, slot, k);
  SetSlotOf(s, var::equip_current, primary ? 1 : 2);
  if (primary) CallScript(self, other, res::weapon_apply_avatar, {survivor});
}

// Captions, the construction kits with their mod panels, the hazard suit and the radar, then the
// first engineer's support kits; names in black, icons tinted by their state.
GAME_EVENT(obj_crafting_engineer_list, Draw_73) {
  trace.Line(1);
  const double x = X(self), y = Y(self), dx1 = Field(self, var::dx1);
  const double px0 = Field(self, var::px0), py0 = Field(self, var::py0), px1 = Field(self, var::px1),
               py1 = Field(self, var::py1), px2 = Field(self, var::px2), py2 = Field(self, var::py2);
  SetText(self, other, res::fnt_avenger_14, kBlack, kCentre, kMiddle);
  Text(self, other, x + 162, y - 28, "CONSTRUCTION KIT");
  Text(self, other, x, y + 2, "HAZARD SUIT");
  Text(self, other, x, y + 124, "RADAR");
  CallBuiltin(self, other, builtin_draw_set_font, {res::fnt_arial_7b});
  const GameValue survivor = Survivor(self, other);
  const bool first = FirstEngineer(survivor);
  if (first) {
    Text(self, other, px0 + 80, py0 - 14, "SPY KIT");
    Text(self, other, px1 - 74, py1 - 10, "SUPPORT#KIT");
    Text(self, other, px2 + 92, py2 - 15, "LAZER READ#KIT");
  }
  const double highlight = Field(self, var::item_highlight);
  // A kit's icon: frames 2i and 2i + 1 of its sprite.
  const auto kit = [&](double k, double i, int sprite, double ix, double iy, bool modsOnRow) {
    DrawIcon(self, other, sprite, IconOf(i, KitLocked(self, other, survivor, k), highlight == k, modsOnRow, true), ix, iy);
  };
  trace.Line(2);
  for (int i = 0; i < 3; ++i) {
    CallScript(self, other, res::mod_draw, {survivor, x + dx1, y + 74 * i + 18, kKitKind, i});
    CallBuiltin(self, other, builtin_draw_set_halign, {kLeft});
    Text(self, other, x + dx1 + 56, y + 74 * i + 17, KitName(self, other, i));
    kit(i, i, res::spr_engineer_icons_ckit, x + dx1 + 3, y + 74 * i + 18, true);
    if (i + 6 >= kKits) continue;
    CallBuiltin(self, other, builtin_draw_set_halign, {kCentre});
    Text(self, other, x, y + 123 * i + 15, KitName(self, other, i + 6));
    kit(i + 6, i, res::spr_engineer_icons_armor, x, y + 112 * i + 54, false);
  }
  trace.Line(3);
  if (first) {
    const struct {
      double nameX, nameY, iconX, iconY;
    } support[] = {{px0 + 49, py0 + 2, px0, py0}, {px1 - 114, py1 + 16, px1, py1}, {px2 + 44, py2 + 9, px2, py2}};
    for (int i = 0; i < 3; ++i) {
      Text(self, other, support[i].nameX, support[i].nameY, KitName(self, other, 3 + i));
      kit(3 + i, i, res::spr_engineer_icons_buffs, support[i].iconX, support[i].iconY, false);
    }
  }
  trace.Line(4);
  RaiseOnPress(self, other);
  const bool second = SecondEngineer(survivor);
  OutlineRows(self, other, [&](int row) { return !(second && SupportKit(row)); });
}
