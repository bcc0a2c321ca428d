// The crafting lists' common parts: rectangles and hover, prices, payment, the mod purchase of the
// single-mod items, the icons' states and the press that buys.
#include "game/base/crafting_lists.h"

#include "engine/core/value.h"

namespace crafting {

namespace {

GAME_BUILTIN(instance_exists);
GAME_BUILTIN(array_height_2d);
GAME_BUILTIN(mouse_check_button_pressed);
GAME_BUILTIN(event_user);
GAME_BUILTIN(draw_sprite_ext);
GAME_BUILTIN(draw_rectangle);
GAME_BUILTIN(draw_set_colour);
GAME_BUILTIN(draw_set_alpha);
GAME_BUILTIN(draw_set_font);
GAME_BUILTIN(draw_set_halign);
GAME_BUILTIN(draw_set_valign);
GAME_BUILTIN(draw_text);
// The list's own position and the pointer's position are read through GetBuiltin on `self`, so
// every hit test and drawing below is placed relative to the instance that runs it.
GAME_BUILTIN_VAR(mouse_x);
GAME_BUILTIN_VAR(mouse_y);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);

constexpr double kLeftButton = 1;  // mb_left

}  // namespace

// Every list event calls this again instead of keeping the survivor, so each event sees the
// survivor the upgrade script returns at that moment.
GameValue Survivor(CInstance* self, CInstance* other) { return CallScript(self, other, res::upgrade_get_survivor); }

// `what` may be an instance value such as the survivor or an object resource such as
// `res::obj_craft_controller`, as ReportPrice passes.
bool Exists(CInstance* self, CInstance* other, const GameValue& what) {
  return Truth(CallBuiltin(self, other, builtin_instance_exists, {what}));
}

double X(CInstance* self) { return Number(GetBuiltin(self, builtin_x)); }
double Y(CInstance* self) { return Number(GetBuiltin(self, builtin_y)); }

// Each list's Step_1 resets this global to kNone, so only a value written after that reset counts
// as hovered. Any value other than -1 makes ModHovered true.
double HoveredMod() { return Number(*Global(var::mod_mouse_over)); }
bool ModHovered() { return CompareConstant(*Global(var::mod_mouse_over), kNone) != 0; }

bool Locked(const GameValue& answer) { return Truth(answer); }

// The array is flattened: row `row` occupies indices row * kArrayRowStride + 0..3 in left, top,
// right, bottom order, which AreaOf reads back as columns 0 to 3.
void SetArea(CInstance* self, int row, const Area& area) {
  const double sides[] = {area.left, area.top, area.right, area.bottom};
  for (int side = 0; side < 4; ++side) Slot(self, var::area_deltas).SetElement(row * kArrayRowStride + side, sides[side]);
}

void SetAreas(CInstance* self, std::initializer_list<Area> rows) {
  // The slot is replaced first, so rows left from an earlier call cannot outlive the new list and
  // AreaRows counts only the rows given here; the medic list's nine areas become rows 0 to 8.
  Slot(self, var::area_deltas) = GameValue();
  int row = 0;
  for (const Area& area : rows) SetArea(self, row++, area);
}

Area AreaOf(CInstance* self, int row) {
  const GameValue areas = GameValue::CopyOf(*Slot(self, var::area_deltas));
  return {Number(Element(areas, row, 0)), Number(Element(areas, row, 1)), Number(Element(areas, row, 2)),
          Number(Element(areas, row, 3))};
}

int AreaRows(CInstance* self) {
  const GameValue areas = GameValue::CopyOf(*Slot(self, var::area_deltas));
  // The medic list's Step_2 uses this count as its row range, and OutlineRows evaluates it again
  // on every pass of its loop.
  return int(Number(CallBuiltin(self, nullptr, builtin_array_height_2d, {areas})));
}

// Offsets are added to the list's position with inclusive bounds. For example, with the list at
// (100, 200), armor row 0 {-90, -8, -41, 62} spans x 10..59 and y 192..262, so a pointer at (59,
// 262) is inside.
bool PointerIn(CInstance* self, CInstance*, int row) {
  const Area a = AreaOf(self, row);
  const double mx = Number(GetBuiltin(self, builtin_mouse_x)), my = Number(GetBuiltin(self, builtin_mouse_y));
  const double x = X(self), y = Y(self);
  return mx >= x + a.left && my >= y + a.top && mx <= x + a.right && my <= y + a.bottom;
}

void ReportPrice(CInstance* self, CInstance* other, const GameValue& price) {
  // Without a controller instance the price is simply dropped; with one, the slot is written on
  // the object resource.
  if (Exists(self, other, res::obj_craft_controller)) SetSlotOf(res::obj_craft_controller, var::metal_required, price);
}

double Stock(CInstance* self, CInstance* other, double resource) {
  return Number(CallScript(self, other, res::interface_get_resource, {resource}));
}

// No stock check happens here, so callers test Stock before they pay.
void Pay(CInstance* self, CInstance* other, double resource, double amount) {
  CallScript(self, other, res::interface_subtract_resource, {resource, amount});
}

void PlayTagged(CInstance* self, CInstance* other, int sound, const char* tag) {
  CallScript(self, other, res::play_sound, {sound, 0, tag});
}

void PlaySelect(CInstance* self, CInstance* other) { CallScript(self, other, res::play_sound, {res::snd_select}); }

double ModPrice(CInstance* self, CInstance* other, double mod) {
  // Element 0 and element 1 of the type that the unique id maps to become the two arguments of
  // price_get.
  const GameValue t = CallScript(self, other, res::get_price_type_by_unique_id, {mod});
  return Number(CallScript(self, other, res::price_get, {Element(t, 0), Element(t, 1)}));
}

// Checks run in order (availability, the parent item's unlock, the mod still locked, enough
// components) and each failure returns before any sound or payment. The same lock call with a
// trailing 0 then unlocks the mod.
bool BuyModOfItem(CInstance* self, CInstance* other, const GameValue& survivor, double kind, const char* tag) {
  const double mod = HoveredMod();
  if (!Truth(CallScript(self, other, res::mod_check_available, {survivor, kind, mod}))) return false;
  const GameValue item = Element(CallScript(self, other, res::get_mod_weapon_parernt, {mod}), 1);
  if (!Locked(CallScript(self, other, res::mod_is_locked, {survivor, kind, item, -1, -1}))) return false;
  const double price = ModPrice(self, other, mod);
  if (Stock(self, other, kComponents) < price) return false;
  PlayTagged(self, other, res::snd_anvil, tag);
  Pay(self, other, kComponents, price);
  CallScript(self, other, res::mod_is_locked, {survivor, kind, item, -1, -1, 0});
  return true;
}

bool BuyItem(CInstance* self, CInstance* other, const GameValue& survivor, double components, double second,
             double secondAmount, const char* tag, int lockScript, std::initializer_list<GameValue> unlock) {
  // Both stocks are checked before either is paid, so a shortfall in either resource pays nothing.
  // The experience award and the unlock follow only after payment.
  if (Stock(self, other, kComponents) < components) return false;
  if (second != kNoSecond && Stock(self, other, second) < secondAmount) return false;
  PlayTagged(self, other, res::snd_anvil, tag);
  Pay(self, other, kComponents, components);
  if (second != kNoSecond) Pay(self, other, second, secondAmount);
  CallScript(self, other, res::survivor_gain_experience, {survivor, kPurchaseAward});
  CallScript(self, other, lockScript, unlock);
  return true;
}

Icon IconOf(double item, bool locked, bool highlighted, bool modsOnRow, bool redNeedsNoMod) {
  const bool modHovered = ModHovered();
  // Frame 2i+1 is the lit frame and 2i the dim one. For item 1 locked and hovered, the result is
  // frame 3, white, alpha 0.5; locked and not hovered it is frame 2 at alpha 0.5; locked with a
  // mod hovered on a mod row it is frame 2 at full alpha.
  Icon icon{2 * item + 1, kWhite, 1};
  if (highlighted && !locked && !(redNeedsNoMod && modHovered)) icon.colour = kRed;
  if (!locked) return icon;
  if (modsOnRow && modHovered) {
    icon.frame = 2 * item;
    return icon;
  }
  icon.frame = highlighted ? 2 * item + 1 : 2 * item;
  icon.alpha = kLockedAlpha;
  return icon;
}

void DrawIcon(CInstance* self, CInstance* other, int sprite, const Icon& icon, double x, double y) {
  CallBuiltin(self, other, builtin_draw_sprite_ext, {sprite, icon.frame, x, y, 1, 1, 0, icon.colour, icon.alpha});
}

// User event 0 is each list's Other_10, so the purchase or equip runs only on the frame the left
// button goes down.
void RaiseOnPress(CInstance* self, CInstance* other) {
  if (Truth(CallBuiltin(self, other, builtin_mouse_check_button_pressed, {kLeftButton})))
    CallBuiltin(self, other, builtin_event_user, {0});
}

bool Debugging() { return Truth(*Global(var::debug)); }

// Colour and alpha stay set for the rectangles that follow.
void BeginOutlines(CInstance* self, CInstance* other) {
  CallBuiltin(self, other, builtin_draw_set_colour, {kYellow});
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
}

void Outline(CInstance* self, CInstance* other, int row) {
  const Area a = AreaOf(self, row);
  const double x = X(self), y = Y(self);
  // The trailing 1 draws the rectangle as an outline.
  CallBuiltin(self, other, builtin_draw_rectangle, {x + a.left, y + a.top, x + a.right, y + a.bottom, 1});
}

// These draw states persist, which is why the lists can change only the font or the alignment
// between later Text calls.
void SetText(CInstance* self, CInstance* other, int font, double colour, double halign, double valign) {
  CallBuiltin(self, other, builtin_draw_set_font, {font});
  CallBuiltin(self, other, builtin_draw_set_colour, {colour});
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
  CallBuiltin(self, other, builtin_draw_set_halign, {halign});
  CallBuiltin(self, other, builtin_draw_set_valign, {valign});
}

void Text(CInstance* self, CInstance* other, double x, double y, const GameValue& text) {
  CallBuiltin(self, other, builtin_draw_text, {x, y, text});
}

}  // namespace crafting
