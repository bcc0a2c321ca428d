// The survivor screen's paper doll and item cards: the body with its armor and the armor's bought
// mod, the weapon cards with their mod trees and ammunition, the kit and antidote cards and the
// armor card. Each draws relative to the calling display's x and y. The primary card of each class
// sets the text state (font, left, middle) that the secondary and armor cards then use.
#include "game/interface/hud/hud_support.h"

namespace {

using namespace hud;

GAME_BUILTIN(string_width);
GAME_BUILTIN_VAR(object_index);

constexpr double kNone = -1;
constexpr double kMelee = 0;
constexpr double kHazardSuit = 3, kRadar = 4;
constexpr double kNoInteraction = 0;
constexpr double kNameWidth = 200;
constexpr double kGrey = Rgb(147, 147, 147);

// The rows of a card: its picture, its name and its second line.
struct Rows {
  double picture, name, second;
};
constexpr Rows kPrimaryRows = {-169, -180, -158}, kSecondaryRows = {-65, -76, -54};

// The armor mod drawn on a soldier's body: the mod's level, its picture's frame and offset, by
// armor type (the medium armor pairs with the level-2 mod and the heavy with level 1).
struct BodyMod {
  double level, frame, dx, dy;
};
constexpr BodyMod kBodyMods[] = {{0, 1, 0, -145}, {2, 5, -2, -141}, {1, 3, 0, -141}};

GameValue Of(const GameValue& survivor, int slot) { return SlotOf(Target(survivor), slot); }

bool IsObject(const GameValue& survivor, int object) {
  return CompareConstant(BuiltinOf(Target(survivor), builtin_object_index), object) == 0;
}

void PrimaryTextState(CInstance* self, CInstance* other) {
  SetFont(self, other, res::fnt_avenger_14);
  SetAlign(self, other, kLeft, kMiddle);
}

// A weapon card: the weapon's picture, name, ammunition and mod tree, then its class mark and
// description.
void WeaponCard(CInstance* self, CInstance* other, const GameValue& survivor, int levelSlot, int classSlot,
                const Rows& rows) {
  const double x = AnchorX(self), y = AnchorY(self);
  const GameValue level = Of(survivor, levelSlot), weaponClass = Of(survivor, classSlot);
  const GameValue description = CallScript(self, other, res::weapon_get_description, {weaponClass});
  // A slot with a level but no class (a soldier whose tag gives it no weapon) holds no weapon to
  // picture or name.
  if (CompareConstant(level, kNone) > 0 && CompareConstant(weaponClass, kNone) > 0) {
    Sprite(self, other, CallScript(self, other, res::weapon_get_icon_sprite, {weaponClass}), 2 * Number(level) + 1,
           x + 146, y + rows.picture);
    SetColour(self, other, kWhite);
    TextWrapped(self, other, x + 235, y + rows.name, CallScript(self, other, res::weapon_get_name, {weaponClass, level}),
                kNameWidth);
    if (CompareConstant(weaponClass, kMelee) > 0) {
      const double w = Number(CallBuiltin(self, other, builtin_string_width, {description}));
      Sprite(self, other, res::spr_fly, CallScript(self, other, res::weapon_ammo_type, {weaponClass}), x + 235 + w + 24,
             y + rows.second);
      SetFont(self, other, res::font_ocr12);
      SetColour(self, other, kWhite);
      const GameValue resource = CallScript(self, other, res::weapon_ammo_resource, {weaponClass});
      Text(self, other, x + 235 + w + 34, y + rows.second, CallScript(self, other, res::interface_get_resource, {resource}));
    }
    CallScript(self, other, res::mod_draw, {survivor, x + 146, y + rows.picture, 0, level, weaponClass, kNoInteraction});
  }
  if (CompareConstant(weaponClass, kNone) > 0) {
    SetFont(self, other, res::fnt_avenger_14);
    Sprite(self, other, res::spr_weapon_icon, weaponClass, x + 213, y + rows.picture);
    SetColour(self, other, kGrey);
    Text(self, other, x + 235, y + rows.second, description);
  }
}

// A kit or antidote card: the item's icon and name.
void ItemCard(CInstance* self, CInstance* other, const GameValue& survivor, int itemSlot, int iconScript, int nameScript,
              const Rows& rows) {
  const double x = AnchorX(self), y = AnchorY(self);
  const GameValue item = Of(survivor, itemSlot);
  if (CompareConstant(item, kNone) == 0) return;
  const GameValue icon = CallScript(self, other, iconScript, {item});
  Sprite(self, other, Element(icon, 0), Element(icon, 1), x + 146, y + rows.picture);
  SetColour(self, other, kWhite);
  TextWrapped(self, other, x + 235, y + rows.name, CallScript(self, other, nameScript, {item}), kNameWidth);
}

}  // namespace

// (survivor): the body, with a soldier's armor and its bought mod or an engineer's hazard suit.
GAME_SCRIPT(interface_draw_body) {
  trace.Line(1);
  const GameValue survivor = Argument(argc, args, 0);
  const double x = AnchorX(self), y = AnchorY(self);
  AvatarSprite(self, other, Of(survivor, var::avatar_body), Of(survivor, var::tag_number), x, y);
  const GameValue armor = Of(survivor, var::equip_armor_type);
  trace.Line(2);
  if (IsObject(survivor, res::obj_engineer) && CompareConstant(armor, kHazardSuit) == 0)
    Sprite(self, other, res::spr_engineer_armor_avatar, 0, x, y - 101);
  trace.Line(3);
  if (IsObject(survivor, res::obj_soldier) && CompareConstant(armor, kNone) > 0) {
    Sprite(self, other, res::spr_armor_avatar, armor, x, y);
    for (int type = 0; type < 3; ++type) {
      const BodyMod& mod = kBodyMods[type];
      if (CompareConstant(armor, type) != 0) continue;
      if (Number(CallScript(self, other, res::mod_is_locked, {survivor, 1, mod.level, -1, -1})) <= 0.5)
        Sprite(self, other, res::spr_mods, mod.frame, x + mod.dx, y + mod.dy);
    }
  }
  return result;
}

// (survivor): the armor card: an engineer's hazard suit or radar, a soldier's armor and its
// "ARMOR" caption when it can wear one; nothing for a medic.
GAME_SCRIPT(interface_draw_armor) {
  trace.Line(1);
  const GameValue survivor = Argument(argc, args, 0);
  const double x = AnchorX(self), y = AnchorY(self);
  const GameValue armor = Of(survivor, var::equip_armor_type);
  const auto name = [&] {
    SetColour(self, other, kWhite);
    Text(self, other, x - 162, y - 178, CallScript(self, other, res::armor_get_name, {armor}));
  };
  if (IsObject(survivor, res::obj_engineer)) {
    trace.Line(2);
    if (CompareConstant(armor, kHazardSuit) == 0) {
      // Frame 2 x type + 1 of a single-frame sprite: the suit itself.
      Sprite(self, other, res::spr_engineer_armor_avatar, 2 * Number(armor) + 1, x - 129, y - 105);
      name();
    } else if (CompareConstant(armor, kRadar) == 0) {
      Sprite(self, other, res::spr_engineer_icons_armor, 3, x - 129, y - 105);
      name();
    }
  } else if (IsObject(survivor, res::obj_soldier)) {
    trace.Line(3);
    if (CompareConstant(armor, kNone) > 0) {
      Sprite(self, other, res::spr_armor_icon, 2 * Number(armor) + 1, x - 129, y - 105);
      name();
    }
    if (Truth(Of(survivor, var::equip_armor))) {
      Sprite(self, other, res::spr_armor_icon_mini, 0, x - 177, y - 158);
      SetColour(self, other, kGrey);
      Text(self, other, x - 162, y - 158, "ARMOR");
    }
  }
  return result;
}

GAME_SCRIPT(interface_draw_weapon_primary) {
  trace.Line(1);
  PrimaryTextState(self, other);
  trace.Line(2);
  WeaponCard(self, other, Argument(argc, args, 0), var::equip_primary, var::equip_primary_type, kPrimaryRows);
  return result;
}

GAME_SCRIPT(interface_draw_weapon_secondary) {
  trace.Line(1);
  WeaponCard(self, other, Argument(argc, args, 0), var::equip_secondary, var::equip_secondary_type, kSecondaryRows);
  return result;
}

GAME_SCRIPT(interface_draw_engineer_primary) {
  trace.Line(1);
  PrimaryTextState(self, other);
  trace.Line(2);
  ItemCard(self, other, Argument(argc, args, 0), var::equip_primary, res::kit_get_icon, res::kit_get_name, kPrimaryRows);
  return result;
}

GAME_SCRIPT(interface_draw_engineer_secondary) {
  trace.Line(1);
  ItemCard(self, other, Argument(argc, args, 0), var::equip_secondary, res::kit_get_icon, res::kit_get_name, kSecondaryRows);
  return result;
}

GAME_SCRIPT(interface_draw_medic_primary) {
  trace.Line(1);
  PrimaryTextState(self, other);
  trace.Line(2);
  ItemCard(self, other, Argument(argc, args, 0), var::equip_primary, res::antidot_get_icon, res::antidot_get_name,
           kPrimaryRows);
  return result;
}

GAME_SCRIPT(interface_draw_medic_secondary) {
  trace.Line(1);
  ItemCard(self, other, Argument(argc, args, 0), var::equip_secondary, res::antidot_get_icon, res::antidot_get_name,
           kSecondaryRows);
  return result;
}
