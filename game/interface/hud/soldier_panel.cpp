// The squad part of the HUD strip: a tile per survivor, three to a row (face, health, a soldier's
// armor, experience, a soldier's magazine and the item in hand), and, in the selected survivor's
// turn, its detail panel: portrait with armor, name, class and level, health, armor and
// ammunition, the large icon of the item in hand, the two quick slots and the level-up badge.
// Runs as the interface controller inside its Draw; positions are from the controller's corner.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/world/instance.h"
#include "game/combat/catalogue/catalogue_support.h"
#include "game/interface/hud/hud_support.h"

namespace {

using namespace hud;

GAME_BUILTIN(instance_number);
GAME_BUILTIN(instance_find);
GAME_BUILTIN(sprite_get_width);
GAME_BUILTIN(draw_sprite_stretched_ext);
GAME_BUILTIN_VAR(object_index);

constexpr double kNone = -1;
constexpr double kTileWidth = 89, kTileHeight = 58;
constexpr int kColumns = 3;
constexpr double kBarHeight = 6;
constexpr double kTileBar = 29, kExperienceBar = 79, kPanelBar = 120;
constexpr double kTileCartridges = 10, kPanelCartridges = 28, kCartridgePitch = 4;
constexpr double kMostIcons = 5;  // cartridges are drawn while a survivor's icon is at most this
constexpr double kLastNumberedLevel = 20;
constexpr double kNameGrey = 8421504, kHealthRed = 184, kArmorBlue = 9068597;
enum TileBarFrame { kArmorFill = 1, kHealthFill = 2, kPoisonedFill = 4 };
enum PanelBarFrame { kPanelArmorFill = 1, kPanelHealthFill = 2, kPanelPoisonedFill = 3 };
constexpr double kShotgun = 3, kLauncher = 4;

// The mods that add a cartridge to the magazine: class, level, mod id.
constexpr double kExtraCartridgeMods[][3] = {{kShotgun, 1, 10}, {kShotgun, 2, 13}, {kLauncher, 2, 25}};

// The survivor being drawn and what its tile and panel share.
struct Member {
  GameValue id;
  int32_t target;
  bool soldier, medic, engineer;

  GameValue Of(int slot) const { return SlotOf(target, slot); }
  // A real a live survivor holds, read in place (the tiles and the panel read some seventy a
  // frame); null for anything else, which goes through SlotOf.
  const Value* Real(int slot) const {
    if (target < kFirstInstanceId) return nullptr;
    CInstance* instance = Instance_Lookup(target);
    const Value* v = instance && instance->Live() ? instance->Slot(slot) : nullptr;
    return v && v->Is(ValueKind::Real) ? v : nullptr;
  }
  double NumberOf(int slot) const {
    const Value* v = Real(slot);
    return v ? v->real : Number(SlotOf(target, slot));
  }
  int Compared(int slot, double value) const {
    const Value* v = Real(slot);
    return v ? CompareConstant(*v, value) : CompareConstant(SlotOf(target, slot), value);
  }
  bool Is(int slot, double value) const { return Compared(slot, value) == 0; }
  bool Above(int slot, double value) const { return Compared(slot, value) > 0; }
  // The slot in hand: the primary's item with equip_current 1, else the secondary's.
  GameValue ItemInHand() const { return Of(Is(var::equip_current, 1) ? var::equip_primary : var::equip_secondary); }
  bool Armored() const { return soldier && Above(var::equip_armor_type, kNone); }
  bool ShowsMagazine() const { return soldier && CompareConstant(Of(var::icon), kMostIcons) <= 0; }
};

Member MemberOf(const GameValue& id) {
  const int32_t t = Target(id);
  const GameValue object = BuiltinOf(t, builtin_object_index);
  return {id, t, CompareConstant(object, res::obj_soldier) == 0, CompareConstant(object, res::obj_medic) == 0,
          CompareConstant(object, res::obj_engineer) == 0};
}

// The full durability of the worn armor's type.
double FullDurability(CInstance* self, CInstance* other, const Member& s) {
  return Number(CallScript(self, other, res::armor_get_durability, {s.Of(var::equip_armor_type)}));
}

// The weapon's magazine and the cartridges in it.
struct Magazine {
  double capacity, loaded;
};
Magazine MagazineOf(CInstance* self, CInstance* other, const Member& s) {
  return {Number(CallScript(self, other, res::weapon_get_info, {s.Of(var::weapon_info), "capacity", s.id})),
          Number(CallScript(self, other, res::survivor_get_ammo, {s.id}))};
}

// A row of at most `most` cartridges of which the loaded share is shown, scaled down when the
// magazine holds more than the row; each one's frame goes through the controller's imgn.
void Cartridges(CInstance* self, CInstance* other, const Magazine& m, double count, double most, double x, double y) {
  const double loaded = CompareConstant(GameValue(m.capacity), most) > 0
                            ? catalogue::Rounded(self, other, m.loaded * most / m.capacity)
                            : m.loaded;
  const double shown = std::min(count, most);
  for (double k = 0; Compare(k, shown) < 0; ++k) {
    Slot(self, var::imgn) = Compare(k, loaded) < 0 ? 0 : 1;
    Sprite(self, other, res::spr_bul_1, GameValue::CopyOf(*Slot(self, var::imgn)), x + kCartridgePitch * k, y);
  }
}

// The small icon number of the item in hand in the tile, -1 for none.
double TileIcon(CInstance* self, CInstance* other, const Member& s, const GameValue& item) {
  if (s.engineer) {
    if (s.Is(var::tag_number, 0)) return Number(CallScript(self, other, res::kit_get_small_icon, {item}));
    return s.NumberOf(var::equip_primary_type);
  }
  if (s.medic) return Number(CallScript(self, other, res::antidot_get_small_icon, {item}));
  if (s.soldier) {
    if (s.Is(var::equip_current, 1) && s.Above(var::equip_primary, kNone)) return s.NumberOf(var::equip_primary_type);
    if (s.Is(var::equip_current, 2) && s.Above(var::equip_secondary, kNone)) return s.NumberOf(var::equip_secondary_type);
  }
  return kNone;
}

void Tile(CInstance* self, CInstance* other, const Member& s, double x, double y) {
  AvatarSprite(self, other, s.Of(var::avatar_face), s.Of(var::tag_number), x + 16, y + 327);
  const double hp = s.NumberOf(var::hp), full = s.NumberOf(var::my_hp);
  if (CompareConstant(hp, 0) > 0 && CompareConstant(full, 0) > 0)
    SpritePart(self, other, res::spr_bar, s.NumberOf(var::is_poisoned) > 0.5 ? kPoisonedFill : kHealthFill,
               std::floor(kTileBar * hp / full), kBarHeight, x + 20, y + 360);
  if (s.Armored()) {
    const double durability = FullDurability(self, other, s);
    if (CompareConstant(durability, 0) > 0)
      SpritePart(self, other, res::spr_bar, kArmorFill, std::floor(kTileBar * s.NumberOf(var::equip_armor_durability) / durability),
                 kBarHeight, x + 20, y + 367);
  }
  SetFont(self, other, res::font_ocr12);
  const double level = s.NumberOf(var::level);
  const double before = Number(CallScript(self, other, res::level_get_experience, {level - 1}));
  const double span = Number(CallScript(self, other, res::level_get_experience, {level})) - before;
  // No experience yet into the level (or a level table without a span) is an empty bar, not a part of no size.
  const double gained = span > 0 ? kExperienceBar * (s.NumberOf(var::experience) - before) / span : 0;
  if (gained > 0) SpritePart(self, other, res::spr_bar_mor, 1, gained, kBarHeight, x + 15, y + 374);
  if (s.ShowsMagazine()) {
    const Magazine m = MagazineOf(self, other, s);
    Cartridges(self, other, m, m.capacity, kTileCartridges, x + 58, y + 362);
  }
  const GameValue item = s.ItemInHand();
  if (CompareConstant(item, kNone) == 0) return;
  const double icon = TileIcon(self, other, s, item);
  if (CompareConstant(GameValue(icon), kNone) != 0) Sprite(self, other, res::spr_interface_weapon_icon, 2 * icon, x + 58, y + 327);
}

// The large icon of the item in hand: [sprite, frame], or a sprite of -1 for none.
struct Icon {
  GameValue sprite, frame;
};
Icon WeaponIcon(CInstance* self, CInstance* other, const GameValue& weaponClass, const GameValue& level) {
  return {CallScript(self, other, res::weapon_get_icon_sprite, {weaponClass}), Number(level) * 2 + 1};
}
Icon PairIcon(CInstance* self, CInstance* other, int script, const GameValue& item) {
  const GameValue pair = CallScript(self, other, script, {item});
  return {Element(pair, 0), Element(pair, 1)};
}
Icon LargeIcon(CInstance* self, CInstance* other, const Member& s, const GameValue& item) {
  const bool primary = s.Is(var::equip_current, 1) && s.Above(var::equip_primary, kNone);
  if (s.engineer) {
    if (!s.Is(var::tag_number, 0) && primary) return WeaponIcon(self, other, 0, s.Of(var::equip_primary));
    return PairIcon(self, other, res::kit_get_icon, item);
  }
  if (s.medic) return PairIcon(self, other, res::antidot_get_icon, item);
  if (s.soldier) {
    if (primary) return WeaponIcon(self, other, s.Of(var::equip_primary_type), s.Of(var::equip_primary));
    if (s.Is(var::equip_current, 2) && s.Above(var::equip_secondary, kNone))
      return WeaponIcon(self, other, s.Of(var::equip_secondary_type), s.Of(var::equip_secondary));
  }
  return {kNone, 0};
}

// The extra cartridge that a bought mod adds to the weapon in hand's magazine.
double ExtraCartridge(CInstance* self, CInstance* other, const Member& s) {
  GameValue weaponClass, level;
  if (s.Is(var::equip_current, 1)) {
    weaponClass = s.Of(var::equip_primary_type);
    level = s.Of(var::equip_primary);
  } else if (s.Is(var::equip_current, 2)) {
    weaponClass = s.Of(var::equip_secondary_type);
    level = s.Of(var::equip_secondary);
  } else {
    return 0;
  }
  for (const auto& [cls, lvl, mod] : kExtraCartridgeMods)
    if (CompareConstant(weaponClass, cls) == 0 && CompareConstant(level, lvl) == 0 &&
        !Truth(CallScript(self, other, res::mod_is_locked_by_id, {s.id, mod})))
      return 1;
  return 0;
}

// A quick slot's small icon number, -1 when the slot shows nothing.
double SlotIcon(CInstance* self, CInstance* other, const Member& s, bool primary) {
  const GameValue item = s.Of(primary ? var::equip_primary : var::equip_secondary);
  const GameValue type = s.Of(primary ? var::equip_primary_type : var::equip_secondary_type);
  const auto small = [&](int script) {
    return CompareConstant(item, kNone) != 0 ? Number(CallScript(self, other, script, {item})) : kNone;
  };
  if (s.soldier) return CompareConstant(item, kNone) > 0 ? Number(type) : kNone;
  if (s.medic) return small(res::antidot_get_small_icon);
  if (s.engineer) {
    if (primary && !s.Is(var::tag_number, 0)) return CompareConstant(item, kNone) > 0 ? Number(type) : kNone;
    return small(res::kit_get_small_icon);
  }
  return kNone;
}

void Panel(CInstance* self, CInstance* other, const Member& s, double x0, double y0, double column, double row) {
  const GameValue item = s.ItemInHand();
  if (CompareConstant(item, 0) >= 0) {
    const Icon icon = LargeIcon(self, other, s, item);
    if (CompareConstant(icon.sprite, kNone) != 0) Sprite(self, other, icon.sprite, icon.frame, x0 + 215, y0 + 205);
  }
  Sprite(self, other, res::spr_face_outline, -1, x0 + 16 + kTileWidth * column, y0 + 327 + kTileHeight * row);
  AvatarSpritePart(self, other, s.Of(var::avatar_body), s.Of(var::tag_number), 73, 73, x0 + 38, y0 + 142);
  if (s.Armored()) {
    SpritePart(self, other, res::spr_armor_avatar, s.Of(var::equip_armor_type),
               Number(CallBuiltin(self, other, builtin_sprite_get_width, {res::spr_armor_avatar})), 49, x0 + 22, y0 + 166);
  } else if (s.engineer && s.Is(var::equip_armor_type, 3)) {
    SpritePart(self, other, res::spr_engineer_armor_avatar, 0,
               Number(CallBuiltin(self, other, builtin_sprite_get_width, {res::spr_engineer_armor_avatar})), 54, x0 + 40,
               y0 + 161);
  }
  CallBuiltin(self, other, builtin_draw_sprite_stretched_ext, {res::spr_old_effect, -1, x0 + 13, y0 + 138, 124, 77, kWhite, 0.1});
  SetFont(self, other, res::font_op_16);
  SetAlign(self, other, kCentre, kBottom);
  SetColour(self, other, kNameGrey);
  Text(self, other, x0 + 76, y0 + 120, s.Of(var::name));

  const char* labels[] = {"Military", "Engineer", "Medic"};
  for (int c = 1; c <= 3; ++c)
    if (s.Is(var::my_class, c)) Slot(self, var::tx) = labels[c - 1];
  SetFont(self, other, res::font_op_12);
  SetColour(self, other, kWhite);
  const GameValue level = s.Of(var::level);
  const std::string label = String(*Slot(self, var::tx));
  Text(self, other, x0 + 76, y0 + 137,
       (CompareConstant(level, kLastNumberedLevel) <= 0 ? label + " - [lv." + String(level) + "]" : label + " - [lv.MAX]").c_str());

  SetFont(self, other, res::font_op_16);
  SetColour(self, other, kHealthRed);
  const double hp = s.NumberOf(var::hp), full = s.NumberOf(var::my_hp);
  Text(self, other, x0 + 73, y0 + 243, (String(GameValue(std::floor(hp))) + "/" + String(s.Of(var::my_hp))).c_str());
  SetColour(self, other, kArmorBlue);
  SetFont(self, other, res::font_op_12);
  const double durability = s.Armored() ? FullDurability(self, other, s) : 0;
  Text(self, other, x0 + 73, y0 + 266,
       s.Armored() ? (String(s.Of(var::equip_armor_durability)) + "/" + String(GameValue(durability))).c_str() : "0/0");
  SetColour(self, other, kWhite);

  if (s.ShowsMagazine()) {
    const Magazine m = MagazineOf(self, other, s);
    const double extra = ExtraCartridge(self, other, s);
    Text(self, other, x0 + 213, y0 + 262,
         (String(GameValue(m.loaded)) + "/" + String(GameValue(m.capacity + extra))).c_str());
    Cartridges(self, other, m, m.capacity + extra, kPanelCartridges, x0 + 158, y0 + 260);
  }
  if (CompareConstant(hp, 0) > 0 && CompareConstant(full, 0) > 0)
    SpritePart(self, other, res::spr_bar_big, s.NumberOf(var::is_poisoned) > 0.5 ? kPanelPoisonedFill : kPanelHealthFill,
               kPanelBar * hp / full, kBarHeight, x0 + 13, y0 + 239);
  if (s.Armored() && CompareConstant(durability, 0) > 0)
    SpritePart(self, other, res::spr_bar_big, kPanelArmorFill, kPanelBar * s.NumberOf(var::equip_armor_durability) / durability,
               kBarHeight, x0 + 13, y0 + 262);
  SpritePart(self, other, res::spr_bar_mor, 1, kExperienceBar, kBarHeight, x0 + 159, y0 + 121);

  for (int slot = 1; slot <= 2; ++slot) {
    const double icon = SlotIcon(self, other, s, slot == 1);
    if (CompareConstant(GameValue(icon), kNone) == 0) continue;
    const double lit = s.Is(var::equip_current, slot) ? 1 : 0;
    Sprite(self, other, res::spr_interface_weapon_icon, 2 * icon + lit, x0 + (slot == 1 ? 174 : 215), y0 + 135);
  }
  if (s.NumberOf(var::level_up_alert) > 0.5) Sprite(self, other, res::spr_level_up_alert, 0, x0 + 138, y0 + 216);
}

}  // namespace

GAME_SCRIPT(interface_draw_hud_soldier) {
  trace.Line(1);
  const double x0 = AnchorX(self), y0 = AnchorY(self);
  for (double i = 0; Compare(GameValue(i), CallBuiltin(self, other, builtin_instance_number, {res::abs_survivor})) < 0; ++i) {
    trace.Line(2);
    const Member s = MemberOf(CallBuiltin(self, other, builtin_instance_find, {res::abs_survivor, i}));
    const double column = std::fmod(i, kColumns), row = std::floor(i / kColumns);
    Tile(self, other, s, x0 + kTileWidth * column, y0 + kTileHeight * row);
    if (Compare(*s.id, *Slot(self, var::soldier_selected)) == 0) {
      trace.Line(3);
      Panel(self, other, s, x0, y0, column, row);
    }
  }
  return result;
}
