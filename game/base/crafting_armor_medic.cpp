// The soldier's armor list (light, medium and heavy armor, each with its mod) and the medic's list
// (six antidotes and three medkits, the medkits with a mod each): bought with components and the
// item's second resource, then worn or put into the item's slot.
#include "game/base/crafting_lists.h"

namespace {

using namespace crafting;

GAME_BUILTIN(draw_sprite);
GAME_BUILTIN(draw_set_font);

constexpr double kArmorKind = 1, kMedkitKind = 3;
constexpr int kArmors = 3, kRows = 3;
constexpr double kMedicDx1 = 170, kMedicDx2 = 340;

// The armor list's row of each type: its icon's offset, title offset and mod item, and the order
// of the row's three drawings (title, mod panel, icon for the light armor; mod panel, title, icon
// for the others).
struct ArmorRow {
  double iconDx, iconDy, titleDx, titleDy, modItem;
  bool titleFirst;
};
constexpr ArmorRow kArmorRows[kArmors] = {
    {-65, 26, 18, 10, 0, true},
    {34, 103, -44, 100, 2, false},
    {-54, 202, 29, 188, 1, false},
};

bool ArmorLocked(CInstance* self, CInstance* other, const GameValue& survivor, double type) {
  return Locked(CallScript(self, other, res::armor_is_locked, {survivor, type}));
}

bool AntidoteLocked(CInstance* self, CInstance* other, const GameValue& survivor, double index) {
  return Locked(CallScript(self, other, res::antidot_is_locked, {survivor, index}));
}

// The hovered row: the first whose rectangle holds the pointer, of the rows the filter lets in.
template <class Tested>
double HoveredRow(CInstance* self, CInstance* other, int rows, Tested tested) {
  for (int r = 0; r < rows; ++r)
    if (tested(r) && PointerIn(self, other, r)) return r;
  return kNone;
}

}  // namespace

// The rectangles enclose the icons as offsets from the list, so they follow the view as the icons do.
GAME_EVENT(obj_crafting_armor_list, Create_0) {
  trace.Line(1);
  Slot(self, var::armor_highlight) = kNone;
  SetAreas(self, {{-90, -8, -41, 62}, {-2, 72, 69, 140}, {-95, 173, -13, 247}});
}

GAME_EVENT(obj_crafting_armor_list, Step_1) {
  trace.Line(1);
  Global(var::mod_mouse_over) = kNone;
}

GAME_EVENT(obj_crafting_armor_list, Step_2) {
  trace.Line(1);
  Slot(self, var::armor_highlight) = kNone;
  if (ModHovered()) return;
  const double t = HoveredRow(self, other, kArmors, [](int) { return true; });
  Slot(self, var::armor_highlight) = t;
  if (t == kNone) return;
  trace.Line(2);
  ReportPrice(self, other, Element(CallScript(self, other, res::armor_get_price, {t}), 1));
}

// A hovered mod is bought; else a hovered armor is bought while locked, or worn once bought.
// Pressing the armor already worn changes nothing: it is no repair.
GAME_EVENT(obj_crafting_armor_list, Other_10) {
  trace.Line(1);
  const GameValue survivor = Survivor(self, other);
  if (ModHovered()) {
    BuyModOfItem(self, other, survivor, kArmorKind, "s-1");
    return;
  }
  const double t = Number(*Slot(self, var::armor_highlight));
  if (t <= kNone) return;
  trace.Line(2);
  if (ArmorLocked(self, other, survivor, t)) {
    const GameValue pair = CallScript(self, other, res::armor_get_price, {t});
    BuyItem(self, other, survivor, Number(Element(pair, 1)), kWood, Number(Element(pair, 0)), "s-2", res::armor_is_locked,
            {survivor, t, 0});
    return;
  }
  if (!Exists(self, other, survivor)) return;
  const int32_t s = Target(survivor);
  if (CompareConstant(SlotOf(s, var::equip_armor_type), t) == 0) return;
  trace.Line(3);
  SetSlotOf(s, var::equip_armor_type, t);
  SetSlotOf(s, var::equip_armor_durability, CallScript(self, other, res::armor_get_durability, {t}));
  CallScript(self, other, res::weapon_apply_avatar, {survivor});
}

GAME_EVENT(obj_crafting_armor_list, Draw_73) {
  trace.Line(1);
  const GameValue survivor = Survivor(self, other);
  const double x = X(self), y = Y(self);
  const double highlight = Number(*Slot(self, var::armor_highlight));
  for (int t = 0; t < kArmors; ++t) {
    const ArmorRow& row = kArmorRows[t];
    const bool locked = ArmorLocked(self, other, survivor, t);
    const auto title = [&] {
      CallBuiltin(self, other, builtin_draw_sprite, {res::spr_armor_titles, t, x + row.titleDx, y + row.titleDy});
    };
    if (row.titleFirst) title();
    CallScript(self, other, res::mod_draw, {survivor, x + row.iconDx, y + row.iconDy, kArmorKind, row.modItem});
    if (!row.titleFirst) title();
    DrawIcon(self, other, res::spr_armor_icon, IconOf(t, locked, highlight == t, true, false), x + row.iconDx,
             y + row.iconDy);
  }
  trace.Line(2);
  RaiseOnPress(self, other);
  OutlineRows(self, other, [](int) { return true; });
}

GAME_EVENT(obj_crafting_medic_list, Create_0) {
  trace.Line(1);
  Slot(self, var::item_highlight) = kNone;
  Slot(self, var::dx1) = kMedicDx1;
  Slot(self, var::dx2) = kMedicDx2;
  SetAreas(self, {{-35, -20, 21, 34},
                  {-35, 66, 18, 107},
                  {-35, 141, 20, 193},
                  {126, -20, 197, 32},
                  {126, 59, 197, 114},
                  {126, 139, 197, 191},
                  {309, -18, 354, 29},
                  {301, 62, 364, 109},
                  {301, 137, 365, 196}});
}

GAME_EVENT(obj_crafting_medic_list, Step_1) {
  trace.Line(1);
  Global(var::mod_mouse_over) = kNone;
}

GAME_EVENT(obj_crafting_medic_list, Step_2) {
  trace.Line(1);
  const double index = HoveredRow(self, other, AreaRows(self), [](int) { return true; });
  Slot(self, var::item_highlight) = index;
  if (index == kNone) return;
  trace.Line(2);
  ReportPrice(self, other, Element(CallScript(self, other, res::antidot_get_price, {index}), 1));
}

// A hovered mod is bought; else a hovered item is bought while locked, or put into its slot (the
// antidotes the primary, the medkits the secondary), which becomes the one in hand.
GAME_EVENT(obj_crafting_medic_list, Other_10) {
  trace.Line(1);
  GameValue survivor = Survivor(self, other);
  if (ModHovered()) {
    BuyModOfItem(self, other, survivor, kMedkitKind, "s-10");
    return;
  }
  const double index = Number(*Slot(self, var::item_highlight));
  if (index == kNone) return;
  survivor = Survivor(self, other);
  if (!Exists(self, other, survivor)) return;
  trace.Line(2);
  if (AntidoteLocked(self, other, survivor, index)) {
    const GameValue pair = CallScript(self, other, res::antidot_get_price, {index});
    BuyItem(self, other, survivor, Number(Element(pair, 1)), kAntibiotics, Number(Element(pair, 0)), "s-9",
            res::antidot_is_locked, {survivor, index, 0});
    return;
  }
  trace.Line(3);
  const int32_t s = Target(survivor);
  const bool primary = Truth(CallScript(self, other, res::antidot_is_slot_primary, {index}));
  const int slot = primary ? var::equip_primary : var::equip_secondary;
  if (CompareConstant(SlotOf(s, slot), index) == 0) return;
  PlaySelect(self, other);
  SetSlotOf(s, slot, index);
  SetSlotOf(s, var::equip_current, primary ? 1 : 2);
}

// Column captions, then per row the antidote, the combined antidote, the medkit's mod panel and
// the medkit, each name in black above (or beside) its icon.
GAME_EVENT(obj_crafting_medic_list, Draw_73) {
  trace.Line(1);
  const double x = X(self), y = Y(self);
  const double dx1 = Number(*Slot(self, var::dx1)), dx2 = Number(*Slot(self, var::dx2));
  SetText(self, other, res::fnt_avenger_14, kBlack, kCentre, kMiddle);
  Text(self, other, x + 72, y - 43, "ANTIDOTES");
  Text(self, other, x + 328, y - 43, "MEDKIT");
  CallBuiltin(self, other, builtin_draw_set_font, {res::fnt_arial_7b});
  const GameValue survivor = Survivor(self, other);
  const double highlight = Number(*Slot(self, var::item_highlight));
  const auto name = [&](double index, double nx, double ny) {
    Text(self, other, nx, ny, CallScript(self, other, res::antidot_get_name, {index}));
  };
  for (int r = 0; r < kRows; ++r) {
    const double rowY = y + 80 * r;
    name(r, x, rowY - 28);
    DrawIcon(self, other, res::spr_medic_icons_antidot,
             IconOf(r, AntidoteLocked(self, other, survivor, r), highlight == r, false, false), x - 8, rowY + 7);
    name(r + 3, x + dx1, rowY - 28);
    DrawIcon(self, other, res::spr_medic_icons_antidot_combinations,
             IconOf(r, AntidoteLocked(self, other, survivor, r + 3), highlight == r + 3, false, false), x + dx1 - 8,
             rowY + 7);
    CallScript(self, other, res::mod_draw, {survivor, x + dx2 - 57, rowY + 7, kMedkitKind, r});
    name(r + 6, x + dx2 + 46, rowY + 5);
    DrawIcon(self, other, res::spr_medic_icons_medkit,
             IconOf(r, AntidoteLocked(self, other, survivor, r + 6), highlight == r + 6, true, true), x + dx2 - 8, rowY + 7);
  }
  trace.Line(2);
  RaiseOnPress(self, other);
  OutlineRows(self, other, [](int) { return true; });
}
