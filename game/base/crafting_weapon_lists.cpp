// The weapon lists: the three levels of one weapon class with each level's mods, one list per filled
// weapon slot of a soldier, and the second engineer's melee list, which equips only its primary
// slot. A locked level is bought with components and wood; a bought level goes into the slot of
// its class, the ammunition loaded there going back to the squad.
#include <string>

#include "game/base/crafting_lists.h"

namespace {

using namespace crafting;

GAME_BUILTIN(draw_sprite);
GAME_BUILTIN(draw_set_alpha);
GAME_BUILTIN(draw_set_font);
GAME_BUILTIN(draw_set_halign);
GAME_BUILTIN(draw_set_valign);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(show_debug_message);

constexpr int kClasses = 5, kLevels = 3;
constexpr double kWeaponKind = 0;
constexpr double kShotgun = 3, kLauncher = 4;

// Offsets of each (class, level): icon and mod panel, then the title's further offset.
constexpr double kDeltaX[kClasses][kLevels] = {{0, 0, 0}, {0, 0, 0}, {-48, -47, -24}, {0, -16, 40}, {0, 13, -41}};
constexpr double kDeltaY[kClasses][kLevels] = {{-11, -5, 0}, {-24, -4, 12}, {-22, -27, 2}, {-16, 5, 26}, {-18, -23, -6}};
constexpr double kTextDx[kClasses][kLevels] = {{0, 0, 0}, {0, 0, -8}, {70, 57, 20}, {0, 0, -68}, {0, -73, 65}};
constexpr double kTextDy[kClasses][kLevels] = {{10, 10, 0}, {11, -10, -8}, {8, 57, 4}, {0, -8, 3}, {0, 49, 65}};
constexpr Area kAreas[kClasses][kLevels] = {
    {{-47, -3, 43, 15}, {-33, 78, 42, 113}, {-56, 165, 54, 191}},
    {{-31, -17, 35, 11}, {-24, 83, 20, 112}, {-29, 180, 28, 207}},
    {{-101, -24, 0, 20}, {-102, 52, 0, 94}, {-82, 158, 28, 206}},
    {{-48, -12, 47, 16}, {-65, 91, 26, 120}, {-7, 195, 80, 223}},
    {{-51, -18, 50, 23}, {-35, 59, 59, 92}, {-87, 158, 5, 188}},
};
constexpr int kIcons[kClasses] = {res::spr_melee_icon, res::spr_pistol_icon, res::spr_rifle_icon, res::spr_shotgun_icon,
                                  res::spr_soldier_rpg_icon};
// The mods that change a magazine: bought with their weapon in hand, the loaded rounds go back.
constexpr struct {
  double weaponClass, level, mod;
} kMagazineMods[] = {{kShotgun, 1, 10}, {kShotgun, 2, 13}, {kLauncher, 2, 25}};

int Row(int weaponClass, int level) { return 15 * weaponClass + 3 * level; }

void SetTable(CInstance* self, int slot, const double (&table)[kClasses][kLevels]) {
  Slot(self, slot) = GameValue();
  for (int c = 0; c < kClasses; ++c)
    for (int l = 0; l < kLevels; ++l) Slot(self, slot).SetElement(c * kArrayRowStride + l, table[c][l]);
}

double TableOf(CInstance* self, int slot, int weaponClass, int level) {
  return Number(Element(GameValue::CopyOf(*Slot(self, slot)), weaponClass, level));
}

// The class shown: 0 to 4, else -1.
int ClassOf(CInstance* self) {
  const double c = Number(*Slot(self, var::weapon_type));
  return c >= 0 && c < kClasses && c == double(int(c)) ? int(c) : -1;
}

void Create(CInstance* self) {
  Slot(self, var::weapon_type) = kNone;
  Slot(self, var::weapon_highlight) = kNone;
  SetTable(self, var::deltax, kDeltaX);
  SetTable(self, var::deltay, kDeltaY);
  SetTable(self, var::textdx, kTextDx);
  SetTable(self, var::textdy, kTextDy);
  Slot(self, var::area_deltas) = GameValue();
  for (int c = 0; c < kClasses; ++c)
    for (int l = 0; l < kLevels; ++l) SetArea(self, Row(c, l), kAreas[c][l]);
}

// The level under the pointer, and its price told to the controller.
void Hover(CInstance* self, CInstance* other) {
  Slot(self, var::weapon_highlight) = kNone;
  const int c = ClassOf(self);
  if (c < 0) return;
  for (int l = 0; l < kLevels; ++l)
    if (PointerIn(self, other, Row(c, l))) {
      Slot(self, var::weapon_highlight) = l;
      ReportPrice(self, other, CallScript(self, other, res::weapon_get_metal, {c, l}));
      return;
    }
}

// A locked level bought with its components and wood.
void BuyLevel(CInstance* self, CInstance* other, const GameValue& survivor, const GameValue& weaponClass, double level,
              const char* tag) {
  const double metal = Number(CallScript(self, other, res::weapon_get_metal, {weaponClass, level}));
  const double wood = Number(CallScript(self, other, res::weapon_get_wood, {weaponClass, level}));
  BuyItem(self, other, survivor, metal, kWood, wood, tag, res::weapon_is_locked, {survivor, weaponClass, level, 0});
}

// The level put into a slot: the rounds loaded there go back to the squad's resource of that
// class, the slot is left empty and becomes the one in hand.
void EquipSlot(CInstance* self, CInstance* other, int32_t s, double level, bool primary) {
  const int item = primary ? var::equip_primary : var::equip_secondary;
  const int type = primary ? var::equip_primary_type : var::equip_secondary_type;
  const int ammo = primary ? var::equip_primary_ammo : var::equip_secondary_ammo;
  PlaySelect(self, other);
  SetSlotOf(s, item, level);
  CallScript(self, other, res::interface_add_resource,
             {CallScript(self, other, res::weapon_ammo_resource, {SlotOf(s, type)}), SlotOf(s, ammo)});
  SetSlotOf(s, ammo, 0);
  SetSlotOf(s, var::equip_current, primary ? 1 : 2);
}

bool Differs(int32_t s, int slot, double value) { return CompareConstant(SlotOf(s, slot), value) != 0; }

// The weapon in hand: class and level of the slot in hand; false when no slot is.
bool InHand(int32_t s, GameValue* weaponClass, GameValue* level) {
  const GameValue current = SlotOf(s, var::equip_current);
  if (CompareConstant(current, 1) == 0) {
    *weaponClass = SlotOf(s, var::equip_primary_type);
    *level = SlotOf(s, var::equip_primary);
    return true;
  }
  if (CompareConstant(current, 2) == 0) {
    *weaponClass = SlotOf(s, var::equip_secondary_type);
    *level = SlotOf(s, var::equip_secondary);
    return true;
  }
  return false;
}

// A mod that changes the magazine, bought for the weapon in hand: its loaded rounds go back.
void ReturnMagazine(CInstance* self, CInstance* other, const GameValue& survivor, double mod, double listClass) {
  const int32_t s = Target(survivor);
  GameValue handClass, handLevel;
  if (!InHand(s, &handClass, &handLevel)) return;
  for (const auto& m : kMagazineMods) {
    if (CompareConstant(handClass, m.weaponClass) != 0 || listClass != m.weaponClass ||
        CompareConstant(handLevel, m.level) != 0 || mod != m.mod)
      continue;
    const GameValue rounds = CallScript(self, other, res::survivor_get_ammo, {survivor});
    CallScript(self, other, res::interface_add_resource,
               {CallScript(self, other, res::weapon_ammo_resource, {handClass}), rounds});
    SetSlotOf(
        s, CompareConstant(SlotOf(s, var::equip_current), 1) == 0 ? var::equip_primary_ammo : var::equip_secondary_ammo, 0);
    return;
  }
}

// The hovered weapon mod bought: it must belong to an unlocked level and still be locked. The mod
// of that level and type in the list's class is the one unlocked. True when bought.
bool BuyWeaponMod(CInstance* self, CInstance* other, const GameValue& survivor, bool logged, const char* tag) {
  const double mod = HoveredMod();
  const GameValue available = CallScript(self, other, res::mod_check_available, {survivor, kWeaponKind, mod});
  if (logged) {
    const std::string line = "survivor: " + String(survivor) + ", mod: " + String(*Global(var::mod_mouse_over)) +
                             ", is available: " + String(available);
    CallBuiltin(self, other, builtin_show_debug_message, {line.c_str()});
  }
  if (!Truth(available)) return false;
  const GameValue level = Element(CallScript(self, other, res::get_mod_weapon_parernt, {mod}), 1);
  const GameValue t = CallScript(self, other, res::get_price_type_by_unique_id, {mod});
  if (!Locked(CallScript(self, other, res::mod_is_locked_by_id, {survivor, mod}))) return false;
  const double price = Number(CallScript(self, other, res::price_get, {Element(t, 0), Element(t, 1)}));
  if (Stock(self, other, kComponents) < price) return false;
  PlayTagged(self, other, res::snd_anvil, tag);
  Pay(self, other, kComponents, price);
  CallScript(self, other, res::mod_is_locked,
             {survivor, kWeaponKind, level, GameValue::CopyOf(*Slot(self, var::weapon_type)), Element(t, 1), 0});
  return true;
}

// The three levels: each level's mod panel, title and icon.
void DrawLevels(CInstance* self, CInstance* other, const GameValue& survivor, int c) {
  const double x = X(self), y = Y(self);
  const double highlight = Number(*Slot(self, var::weapon_highlight));
  for (int l = 0; l < kLevels; ++l) {
    const double dx = TableOf(self, var::deltax, c, l), dy = TableOf(self, var::deltay, c, l);
    const double tx = dx + TableOf(self, var::textdx, c, l), ty = dy + TableOf(self, var::textdy, c, l);
    const bool locked = Locked(CallScript(self, other, res::weapon_is_locked, {survivor, c, l}));
    CallScript(self, other, res::mod_draw, {survivor, x + dx, y + 80 * l + 20 + dy, kWeaponKind, l, c});
    CallBuiltin(self, other, builtin_draw_sprite, {res::spr_weapon_titles, 3 * c + l, x + tx, y + 80 * l - 18 + ty});
    DrawIcon(self, other, kIcons[c], IconOf(l, locked, highlight == l, true, true), x + dx, y + 80 * l + 20 + dy);
  }
}

}  // namespace

GAME_EVENT(obj_crafting_weapon_list, Create_0) {
  trace.Line(1);
  Create(self);
  Slot(self, var::mod_is_selected) = 0;
  Slot(self, var::mod_check) = 0;
}

GAME_EVENT(obj_crafting_weapon_list, Step_1) {
  trace.Line(1);
  Global(var::mod_mouse_over) = kNone;
}

GAME_EVENT(obj_crafting_weapon_list, Step_2) {
  trace.Line(1);
  Hover(self, other);
}

// A hovered mod is bought (a magazine mod of the weapon in hand returns its rounds); else a hovered
// level is bought while locked, or goes into the slot of the list's class, primary first. The
// avatar follows the equipment.
GAME_EVENT(obj_crafting_weapon_list, Other_10) {
  trace.Line(1);
  const GameValue survivor = Survivor(self, other);
  if (!Exists(self, other, survivor)) return;
  const GameValue weaponClass = GameValue::CopyOf(*Slot(self, var::weapon_type));
  if (ModHovered()) {
    trace.Line(2);
    const double mod = HoveredMod();
    if (BuyWeaponMod(self, other, survivor, true, "s-5")) ReturnMagazine(self, other, survivor, mod, Number(weaponClass));
    return;
  }
  const double level = Number(*Slot(self, var::weapon_highlight));
  if (level <= kNone) return;
  trace.Line(3);
  if (Locked(CallScript(self, other, res::weapon_is_locked, {survivor, weaponClass, level}))) {
    BuyLevel(self, other, survivor, weaponClass, level, "s-6");
    return;
  }
  trace.Line(4);
  const int32_t s = Target(survivor);
  if (Compare(weaponClass, SlotOf(s, var::equip_primary_type)) == 0 && Differs(s, var::equip_primary, level))
    EquipSlot(self, other, s, level, true);
  else if (Compare(weaponClass, SlotOf(s, var::equip_secondary_type)) == 0 && Differs(s, var::equip_secondary, level))
    EquipSlot(self, other, s, level, false);
  CallScript(self, other, res::weapon_apply_avatar, {survivor});
}

GAME_EVENT(obj_crafting_weapon_list, Draw_73) {
  trace.Line(1);
  const GameValue survivor = Survivor(self, other);
  const int c = ClassOf(self);
  if (c < 0) {
    CallBuiltin(self, other, builtin_instance_destroy);
    return;
  }
  trace.Line(2);
  Slot(self, var::mod_is_selected) = 0;
  Slot(self, var::mod_check) = ModHovered() ? 0 : 1;
  DrawLevels(self, other, survivor, c);
  if (Truth(*Slot(self, var::mod_check)) && ModHovered()) Slot(self, var::mod_is_selected) = 1;
  trace.Line(3);
  RaiseOnPress(self, other);
  OutlineRows(self, other, [&](int row) { return row / 15 == c && row % 3 == 0 && row % 15 < 9; });
}

// While debugging, the list whose panel holds the hovered mod lists it and every weapon lock.
GAME_EVENT(obj_crafting_weapon_list, Draw_64) {
  trace.Line(1);
  if (Number(*Global(var::debug)) < 1 || Number(*Slot(self, var::mod_is_selected)) < 1) return;
  const GameValue survivor = Survivor(self, other);
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
  CallBuiltin(self, other, builtin_draw_set_font, {res::fnt_courier_16b});
  CallBuiltin(self, other, builtin_draw_set_halign, {kLeft});
  CallBuiltin(self, other, builtin_draw_set_valign, {0});
  std::string text = "mod id: " + String(*Global(var::mod_mouse_over)) + "#available: " +
                     String(CallScript(self, other, res::mod_check_available, {survivor, kWeaponKind, HoveredMod()}));
  const char* names[kClasses] = {"melee", "pistol", "rifle", "shotgun", "rpg"};
  for (int c = 0; c < kClasses; ++c)
    for (int l = 0; l < kLevels; ++l)
      text += std::string(c == 0 && l == 0 ? "##" : "#") + names[c] + ": " +
              String(CallScript(self, other, res::weapon_is_locked, {survivor, c, l}));
  CallScript(self, other, res::draw_text_outline, {50, 50, text.c_str(), 0, kYellow});
}

GAME_EVENT(obj_crafting_weapon_engineer_list, Create_0) {
  trace.Line(1);
  Create(self);
}

GAME_EVENT(obj_crafting_weapon_engineer_list, Step_1) {
  trace.Line(1);
  Global(var::mod_mouse_over) = kNone;
}

GAME_EVENT(obj_crafting_weapon_engineer_list, Step_2) {
  trace.Line(1);
  Hover(self, other);
}

// As a weapon list's, for melee weapons in the primary slot only; nothing at all without a
// survivor.
GAME_EVENT(obj_crafting_weapon_engineer_list, Other_10) {
  trace.Line(1);
  const GameValue survivor = Survivor(self, other);
  if (ModHovered()) {
    if (Exists(self, other, survivor)) BuyWeaponMod(self, other, survivor, false, "s-8");
    return;
  }
  const double level = Number(*Slot(self, var::weapon_highlight));
  if (level <= kNone) return;
  trace.Line(2);
  const GameValue weaponClass = GameValue::CopyOf(*Slot(self, var::weapon_type));
  if (Locked(CallScript(self, other, res::weapon_is_locked, {survivor, weaponClass, level}))) {
    BuyLevel(self, other, survivor, weaponClass, level, "s-7");
    return;
  }
  if (!Exists(self, other, survivor)) return;
  trace.Line(3);
  const int32_t s = Target(survivor);
  if (Differs(s, var::equip_primary, level)) EquipSlot(self, other, s, level, true);
  CallScript(self, other, res::weapon_apply_avatar, {survivor});
}

GAME_EVENT(obj_crafting_weapon_engineer_list, Draw_73) {
  trace.Line(1);
  DrawLevels(self, other, Survivor(self, other), 0);
  trace.Line(2);
  RaiseOnPress(self, other);
}
