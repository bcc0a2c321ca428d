// The mod tree panel: the mods of one item of a survivor drawn as small pictures around an anchor,
// locked ones faded; on the crafting screens the mod under the pointer lights up and its id and
// price are published for the crafting controller to show.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "game/combat/catalogue/catalogue_support.h"
#include "game/interface/hud/hud_support.h"

namespace {

GAME_BUILTIN(array_length_1d);
GAME_BUILTIN(draw_sprite_ext);
GAME_BUILTIN(draw_rectangle_colour);
GAME_BUILTIN_VAR(mouse_x);
GAME_BUILTIN_VAR(mouse_y);

enum Kind { kWeapon, kArmor, kKit, kAntidote };
constexpr int kSlots = 15;
constexpr double kKitSlot = 3, kAntidoteSlot = 4;
constexpr double kRed = 255, kYellow = 65535;
constexpr double kLockedAlpha = 0.5;

// Hit rectangle of each slot from the mod's position: left, top, right, bottom (bounds included).
constexpr double kAreas[kSlots][4] = {
    {-24, -23, 25, 15}, {-23, -29, 24, 19}, {-26, -28, 29, 20}, {-14, -6, 18, 8},  {-18, -24, 16, 21},
    {-5, -13, 7, 17},   {-14, -4, 18, 6},   {-23, -7, 26, 11},  {-17, -12, 20, 13}, {-11, -6, 16, 9},
    {-16, -8, 20, 9},   {-8, -13, 14, 12},  {-19, -8, 21, 13},  {-24, -10, 25, 11}, {-10, -13, 16, 14},
};
// Offsets of the single mod of the armor, kit and antidote panels from the anchor, by level.
constexpr double kOffsets[3][3][2] = {
    {{-2, -50}, {0, -42}, {-3, -41}},
    {{5, 23}, {28, 22}, {14, 22}},
    {{8, 0}, {0, 0}, {0, 0}},
};

// The item a panel shows: kind, level and (for weapons) class.
struct Item {
  GameValue survivor;
  int kind;
  GameValue level, weaponClass;
};

// One mod of a panel: its position, slot, picture frames (locked; the unlocked one follows) and
// rectangle.
struct Mark {
  double x, y;
  GameValue slot;
  double frame;
  GameValue area;
};

int KindOf(const GameValue& kind) {
  const double k = std::trunc(Number(kind));
  return k >= 0 && k <= 3 ? int(k) : -1;  // weapon, armor, kit, antidote
}

double Length(CInstance* self, CInstance* other, const GameValue& array) {
  return Number(CallBuiltin(self, other, builtin_array_length_1d, {array}));
}

// The mods of the item around (x, y), in list order.
std::vector<Mark> Marks(CInstance* self, CInstance* other, double x, double y, const Item& item) {
  std::vector<Mark> marks;
  const GameValue positions =
      CallScript(self, other, res::mod_get_position, {x, y, item.kind, item.level, item.weaponClass});
  if (item.kind == kWeapon) {
    for (int i = 0; Compare(double(i), Length(self, other, positions) / 3) < 0; ++i) {
      const GameValue slot = Element(positions, 3 * i + 2);
      marks.push_back({Number(Element(positions, 3 * i)), Number(Element(positions, 3 * i + 1)), slot,
                       2 * Number(slot), CallScript(self, other, res::mod_get_area, {slot})});
    }
    return marks;
  }
  const GameValue slot = item.kind == kArmor ? item.level : GameValue(item.kind == kKit ? kKitSlot : kAntidoteSlot);
  const double frame = item.kind == kArmor ? 2 * Number(item.level) : 2 * Number(slot);
  marks.push_back({Number(Element(positions, 0)), Number(Element(positions, 1)), slot, frame,
                   CallScript(self, other, res::mod_get_area, {slot})});
  return marks;
}

double ModId(CInstance* self, CInstance* other, const Item& item, const Mark& mark) {
  if (item.kind == kWeapon)
    return Number(CallScript(self, other, res::mod_get_id, {item.survivor, item.kind, item.level, item.weaponClass, mark.slot}));
  return Number(CallScript(self, other, res::mod_get_id, {item.survivor, item.kind, item.level}));
}

bool Locked(CInstance* self, CInstance* other, const Item& item, const Mark& mark) {
  const GameValue lock = item.kind == kWeapon
                             ? CallScript(self, other, res::mod_is_locked, {item.survivor, 0, item.level, item.weaponClass, mark.slot})
                             : CallScript(self, other, res::mod_is_locked, {item.survivor, item.kind, item.level, -1, -1});
  return Number(lock) > 0.5;
}

double Bound(const Mark& mark, int side) { return (side % 2 == 0 ? mark.x : mark.y) + Number(Element(mark.area, side)); }

// Whether the pointer lies in the mod's rectangle, bounds included.
bool PointerOn(CInstance* self, const Mark& mark) {
  const double mx = Number(GetBuiltin(self, builtin_mouse_x)), my = Number(GetBuiltin(self, builtin_mouse_y));
  return mx >= Bound(mark, 0) && my >= Bound(mark, 1) && mx <= Bound(mark, 2) && my <= Bound(mark, 3);
}

// The panel's arguments from position 0: survivor, x, y, kind, level, then the optional class.
Item ItemOf(int argc, Value** args) {
  const GameValue weaponClass = argc > 5 ? Argument(argc, args, 5) : GameValue(-1);
  return {Argument(argc, args, 0), KindOf(Argument(argc, args, 3)), Argument(argc, args, 4), weaponClass};
}

bool Debugging() { return Number(*Global(var::debug)) > 0.5; }

}  // namespace

// (x, y, kind, level, class): a new array of {x, y, slot} per mod of a weapon (kind 0), or {x, y}
// of the single mod of an armor, kit or antidote panel (kinds 1-3); 0 for any other kind.
GAME_SCRIPT(mod_get_position) {
  trace.Line(1);
  const double x = Number(Argument(argc, args, 0)), y = Number(Argument(argc, args, 1));
  const int kind = KindOf(Argument(argc, args, 2));
  const GameValue level = Argument(argc, args, 3);
  if (kind == kWeapon) {
    trace.Line(2);
    const GameValue list = CallScript(self, other, res::mod_weapon_get_mods_list, {Argument(argc, args, 4), level});
    GameValue positions = 0;
    for (int i = 0; Compare(double(i), Length(self, other, list) / 3) < 0; ++i) {
      VariableRef place(&*positions);
      place.SetElement(3 * i, x + Number(Element(list, 3 * i)));
      place.SetElement(3 * i + 1, y + Number(Element(list, 3 * i + 1)));
      place.SetElement(3 * i + 2, Element(list, 3 * i + 2));
    }
    return catalogue::Answer(result, positions);
  }
  const double l = std::trunc(Number(level));
  if (kind < 0 || l < 0 || l > 2) {
    // A caller error: no panel has this item.
    result.SetReal(0);
    return result;
  }
  trace.Line(3);
  const double* offset = kOffsets[kind - 1][int(l)];
  return catalogue::Answer(result, catalogue::NewArray({x + offset[0], y + offset[1]}));
}

// (slot): a new {left, top, right, bottom} of the slot's hit rectangle; an unknown slot is
// reported and answers {0, 0, 0, 0}.
GAME_SCRIPT(mod_get_area) {
  trace.Line(1);
  const GameValue slot = Argument(argc, args, 0);
  const double s = std::trunc(Number(slot));
  if (s >= 0 && s < kSlots) {
    const double* a = kAreas[int(s)];
    return catalogue::Answer(result, catalogue::NewArray({a[0], a[1], a[2], a[3]}));
  }
  trace.Line(2);
  // Panels ask every frame: the player sees the message once, the console every time.
  catalogue::ReportError(self, other, "[mod_get_area] Error. Unknown mod: " + String(slot));
  return catalogue::Answer(result, catalogue::NewArray({0, 0, 0, 0}));
}

// (survivor, x, y, kind, level [, class [, interactive]]): draws the item's mods around (x, y);
// an interactive panel (the default) lights the mod under the pointer and publishes its id in
// mod_mouse_over and its price to every crafting controller. Later mods draw over earlier ones.
GAME_SCRIPT(mod_draw) {
  trace.Line(1);
  const Item item = ItemOf(argc, args);
  const bool interactive = argc <= 6 || std::trunc(Number(Argument(argc, args, 6))) > 0;
  if (item.kind < 0) return result;
  trace.Line(2);
  for (const Mark& mark : Marks(self, other, Number(Argument(argc, args, 1)), Number(Argument(argc, args, 2)), item)) {
    if (Debugging())
      CallBuiltin(self, other, builtin_draw_rectangle_colour,
                  {Bound(mark, 0), Bound(mark, 1), Bound(mark, 2), Bound(mark, 3), kYellow, kYellow, kYellow, kYellow, 1});
    const bool locked = Locked(self, other, item, mark);
    double colour = hud::kWhite;
    bool hovered = false;
    const double id = ModId(self, other, item, mark);
    if (interactive && PointerOn(self, mark)) {
      trace.Line(3);
      hovered = true;
      if (!locked) colour = kRed;
      Global(var::mod_mouse_over) = id;
      const GameValue price = CallScript(self, other, res::get_price_type_by_unique_id, {id});
      SetSlotOf(res::obj_craft_controller, var::metal_required,
                CallScript(self, other, res::price_get, {Element(price, 0), Element(price, 1)}));
    }
    trace.Line(4);
    const double frame = mark.frame + (!locked || hovered ? 1 : 0);
    CallBuiltin(self, other, builtin_draw_sprite_ext,
                {res::spr_mods, frame, mark.x, mark.y, 1, 1, 0, colour, locked ? kLockedAlpha : 1});
    if (Debugging()) CallScript(self, other, res::draw_text_outline, {mark.x, mark.y, id, hud::kWhite, hud::kBlack});
  }
  return result;
}

// (survivor, x, y, kind, level [, class]): the id of the first mod, in list order, whose rectangle
// holds the pointer; -1 for none.
GAME_SCRIPT(mod_meeting) {
  trace.Line(1);
  const Item item = ItemOf(argc, args);
  result.SetReal(-1);
  if (item.kind < 0) return result;
  trace.Line(2);
  for (const Mark& mark : Marks(self, other, Number(Argument(argc, args, 1)), Number(Argument(argc, args, 2)), item)) {
    if (PointerOn(self, mark)) {
      result.SetReal(ModId(self, other, item, mark));
      return result;
    }
  }
  return result;
}
