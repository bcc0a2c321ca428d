// The mission HUD drawn by the interface controller each frame: status bars over every zombie,
// squad member, stranger and non-player character, the selected survivor's ring and hotkey
// number, infection countdowns, work progress, then the HUD strip with the squad's resources and
// the squad panel, and the HUD pointer over the strip (the build menu's buttons redrawn above it).
#include <algorithm>
#include <cmath>

#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "game/interface/hud/hud_support.h"
#include "game/survivors/survivor_combat.h"

namespace {

using namespace hud;

GAME_BUILTIN(instance_exists);
GAME_BUILTIN(instance_number);
GAME_BUILTIN(instance_find);
GAME_BUILTIN(object_is_ancestor);
GAME_BUILTIN(position_meeting);
GAME_BUILTIN(mouse_check_button);
GAME_BUILTIN(draw_sprite_ext);
GAME_BUILTIN(string_format);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(object_index);
GAME_BUILTIN_VAR(sprite_index);
GAME_BUILTIN_VAR(image_index);
GAME_BUILTIN_VAR(room_speed);
GAME_BUILTIN_VAR(mouse_x);
GAME_BUILTIN_VAR(mouse_y);

constexpr double kNoone = -4;
constexpr double kMouseLeft = 1;
constexpr int kResources = 6;

// A status bar: the empty bar 19 pixels left of the unit, its fill from 14 pixels left, 29 pixels
// wide when full; rows by bar.
constexpr double kEmptyLeft = 19, kFillLeft = 14, kFullFill = 29, kBarHeight = 6;
constexpr double kHealthRow = -32, kArmorRow = -25, kWorkRow = -39;
enum BarFrame { kEmpty, kArmorFill, kHealthFill, kWorkFill, kPoisonedFill };
constexpr double kZombieArmorScale = 200;

// The resource grid: two columns of three cells, each amount centred right of its icon.
constexpr double kGridLeft = 12, kGridTop = 479, kColumnPitch = 129, kRowPitch = 64;
constexpr double kAmountDx = 97, kAmountDy = 34;

GameValue Of(const GameValue& instance, int slot) { return SlotOf(Target(instance), slot); }

// The live instance a value names by its id, else null.
const CInstance* LiveInstance(const GameValue& unit) {
  const Value& v = *unit;
  if (!(v.Is(ValueKind::Real) && v.real >= kFirstInstanceId && v.real < 2147483647.0 && v.real == std::trunc(v.real)))
    return nullptr;
  const CInstance* instance = Instance_Lookup(int32_t(v.real));
  return instance && instance->Live() ? instance : nullptr;
}

// A real held by a live instance's variable is read straight from it (every bar of a frame asks
// two or three); anything else through the variable read.
double NumberOf(const GameValue& instance, int slot) {
  if (const CInstance* live = LiveInstance(instance))
    if (const Value* v = const_cast<CInstance*>(live)->Slot(slot); v && v->Is(ValueKind::Real)) return v->real;
  return Number(Of(instance, slot));
}
double Builtin(const GameValue& instance, const VariableReference& variable) {
  return Number(BuiltinOf(Target(instance), variable));
}
bool IsObject(const GameValue& instance, int object) {
  return CompareConstant(BuiltinOf(Target(instance), builtin_object_index), object) == 0;
}
bool Exists(CInstance* self, CInstance* other, const GameValue& instance) {
  return Truth(CallBuiltin(self, other, builtin_instance_exists, {instance}));
}

// A unit's x and y: straight from the instance when the value names a live one by its id, as the
// x and y variables read it (some hundred bars a frame ask); anything else through the variables.
void PlaceOf(const GameValue& unit, double* x, double* y) {
  if (const CInstance* instance = LiveInstance(unit)) {
    *x = double(instance->x);
    *y = double(instance->y);
    return;
  }
  *x = Builtin(unit, builtin_x);
  *y = Builtin(unit, builtin_y);
}

// One bar of a unit at (x, y): the empty bar, and the fill of the given width when shown.
void Bar(CInstance* self, CInstance* other, const GameValue& unit, double row, bool filled, double frame, double width) {
  double x = 0, y = 0;
  PlaceOf(unit, &x, &y);
  y += row;
  Sprite(self, other, res::spr_bar, kEmpty, x - kEmptyLeft, y);
  if (filled) SpritePart(self, other, res::spr_bar, frame, width, kBarHeight, x - kFillLeft, y);
}

// Health against the unit's full health; a full health of 0 or less leaves the bar empty rather
// than dividing by it.
void HealthBar(CInstance* self, CInstance* other, const GameValue& unit, int fullSlot, bool poisonable) {
  const double hp = NumberOf(unit, var::hp), full = NumberOf(unit, fullSlot);
  const bool poisoned = poisonable && NumberOf(unit, var::is_poisoned) > 0.5;
  Bar(self, other, unit, kHealthRow, CompareConstant(hp, 0) > 0 && CompareConstant(full, 0) > 0,
      poisoned ? kPoisonedFill : kHealthFill, kFullFill * hp / full);
}

// A worn armor's durability against the full durability of its type.
void SurvivorArmorBar(CInstance* self, CInstance* other, const GameValue& unit) {
  const GameValue type = Of(unit, var::equip_armor_type);
  if (CompareConstant(type, -1) <= 0) return;
  const double full = Number(CallScript(self, other, res::armor_get_durability, {type}));
  Bar(self, other, unit, kArmorRow, CompareConstant(full, 0) > 0, kArmorFill,
      kFullFill * NumberOf(unit, var::equip_armor_durability) / full);
}

// The infection mark and the seconds left on the infection timer (alarm 1), never below 0.
void Infection(CInstance* self, CInstance* other, const GameValue& unit) {
  if (NumberOf(unit, var::is_infection) <= 0.5) return;
  const double x = Builtin(unit, builtin_x), y = Builtin(unit, builtin_y);
  Sprite(self, other, res::spr_buff_infection, 0, x, y - 54);
  SetFont(self, other, res::font_ocr16);
  SetAlign(self, other, kLeft, kMiddle);
  SetColour(self, other, Rgb(188, 138, 4));
  SetAlpha(self, other, 1);
  CInstance* infected = Instance_Lookup(Target(unit));
  const double timer = infected ? Alarm(infected, 1) : 0;
  const double seconds = std::max(0.0, Div(std::trunc(timer), std::trunc(Number(GetBuiltin(self, builtin_room_speed)))) + 1);
  Text(self, other, x + 18, y - 50, String(GameValue(seconds)).c_str());
}

// The progress of the member's work at its target while it plays its work animation: against the
// time the work takes it, cut to whole pixels.
void WorkBar(CInstance* self, CInstance* other, const GameValue& member) {
  const GameValue target = Of(member, var::interaction_target);
  if (!Exists(self, other, target) || CompareConstant(target, kNoone) == 0) return;
  if (Compare(BuiltinOf(Target(member), builtin_sprite_index), Of(member, var::avatar_work)) != 0) return;
  CInstance* survivor = Instance_Lookup(Target(member));
  if (!survivor) return;
  const double time = survivors::WorkTime(survivor, other, target);
  Bar(self, other, member, kWorkRow, CompareConstant(time, 0) > 0, kWorkFill,
      std::floor(kFullFill * NumberOf(member, var::interaction_progress) / time));
}

// Every instance of an object in index order; gone ones skipped. Drawing creates and destroys no
// instance, so the count is taken once.
template <class Draw>
void EachOf(CInstance* self, CInstance* other, int object, Draw draw) {
  const GameValue count = CallBuiltin(self, other, builtin_instance_number, {object});
  for (double i = 0; Compare(GameValue(i), count) < 0; ++i) {
    const GameValue unit = CallBuiltin(self, other, builtin_instance_find, {object, i});
    if (Exists(self, other, unit)) draw(unit, i);
  }
}

void SelectionRing(CInstance* self, CInstance* other, const GameValue& member, double i) {
  const double x = Builtin(member, builtin_x), y = Builtin(member, builtin_y);
  SetAlpha(self, other, 0.8);
  Sprite(self, other, res::spr_selector, -1, x, y);
  SetColour(self, other, Rgb(255, 215, 121));
  SetFont(self, other, res::font_ocr_8);
  SetAlign(self, other, kCentre, kMiddle);
  Text(self, other, x - 20, y - 13, String(GameValue(i + 1)).c_str());
  SetColour(self, other, kBlack);
  SetAlpha(self, other, 1);
}

// An amount as the strip shows it: below 1000 as it is, else whole thousands and "K". A half-way
// quotient goes up (2500 is "3K"), which string_format's rounding of halves to even would not give.
GameValue AmountText(CInstance* self, CInstance* other, const GameValue& amount) {
  if (CompareConstant(amount, 1000) < 0) return String(amount).c_str();
  const double thousands = std::floor(Number(amount) / 1000 + 0.5);
  return (String(CallBuiltin(self, other, builtin_string_format, {thousands, 1, 0})) + "K").c_str();
}

void ResourceGrid(CInstance* self, CInstance* other) {
  const double x0 = AnchorX(self), y0 = AnchorY(self);
  const GameValue amounts = GameValue::CopyOf(*Slot(self, var::resource));
  const GameValue alphas = GameValue::CopyOf(*Slot(self, var::resource_alpha));
  for (int column = 0; column < 2; ++column)
    for (int row = 0; row < 3; ++row) {
      const int k = 3 * column + row;
      const double cx = x0 + kGridLeft + kColumnPitch * column, cy = y0 + kGridTop + kRowPitch * row;
      const GameValue amount = Element(amounts, k);
      if (CompareConstant(amount, 0) > 0) {
        Sprite(self, other, res::spr_resource_icon, k, cx, cy);
        CallBuiltin(self, other, builtin_draw_sprite_ext,
                    {res::spr_resource_icon_highlight, k, cx, cy, 1, 1, 0, kWhite, Element(alphas, k)});
        Text(self, other, cx + kAmountDx, cy + kAmountDy, AmountText(self, other, amount));
      } else {
        Sprite(self, other, res::spr_resource_icon_locked, k, cx, cy);
      }
    }
}

// Over the strip, while the build menu is open, or on the tutorial's skip button: the build menu's
// buttons again, then the HUD pointer, pressed while the left button is held.
void Pointer(CInstance* self, CInstance* other) {
  const GameValue mx = GetBuiltin(self, builtin_mouse_x), my = GetBuiltin(self, builtin_mouse_y);
  const bool toolkit = Exists(self, other, res::obj_build_toolkit);
  if (!(CompareConstant(mx, 0) <= 0 || toolkit ||
        Truth(CallBuiltin(self, other, builtin_position_meeting, {mx, my, res::obj_tutorial_button_skip}))))
    return;
  if (toolkit)
    EachOf(self, other, res::obj_build_button, [&](const GameValue& button, double) {
      const int32_t b = Target(button);
      Sprite(self, other, BuiltinOf(b, builtin_sprite_index), BuiltinOf(b, builtin_image_index), Number(BuiltinOf(b, builtin_x)),
             Number(BuiltinOf(b, builtin_y)));
    });
  const bool pressed = Truth(CallBuiltin(self, other, builtin_mouse_check_button, {kMouseLeft}));
  Sprite(self, other, res::spr_cursor, pressed ? 1 : 0, Number(mx), Number(my));
}

}  // namespace

GAME_EVENT(obj_interface_controller, Draw_0) {
  trace.Line(1);
  EachOf(self, other, res::abs_zombie, [&](const GameValue& zombie, double) {
    HealthBar(self, other, zombie, var::hp_, false);
    const double armor = NumberOf(zombie, var::armor);
    if (CompareConstant(armor, 0) > 0) Bar(self, other, zombie, kArmorRow, true, kArmorFill, armor / kZombieArmorScale * kFullFill);
  });
  trace.Line(2);
  EachOf(self, other, res::abs_survivor, [&](const GameValue& member, double i) {
    if (Compare(member, CallScript(self, other, res::interface_soldier_selected)) == 0) SelectionRing(self, other, member, i);
    HealthBar(self, other, member, var::my_hp, true);
    if (IsObject(member, res::obj_soldier)) SurvivorArmorBar(self, other, member);
    Infection(self, other, member);
    WorkBar(self, other, member);
  });
  trace.Line(3);
  EachOf(self, other, res::obj_soldier_encounter, [&](const GameValue& stranger, double) {
    HealthBar(self, other, stranger, var::my_hp, true);
    SurvivorArmorBar(self, other, stranger);
    Infection(self, other, stranger);
  });
  trace.Line(4);
  EachOf(self, other, res::abs_npc, [&](const GameValue& npc, double) { HealthBar(self, other, npc, var::max_hit_points, false); });
  trace.Line(5);
  SetColour(self, other, kBlack);
  SetAlpha(self, other, 1);
  Sprite(self, other, res::spr_hud_main, -1, AnchorX(self), AnchorY(self));
  SetColour(self, other, kWhite);
  SetAlign(self, other, kCentre, kCentre);
  SetFont(self, other, res::font_ocr_28);
  trace.Line(6);
  ResourceGrid(self, other);
  trace.Line(7);
  CallScript(self, other, res::interface_draw_hud_soldier);
  trace.Line(8);
  Pointer(self, other);
}
