// The auras that follow an engineer and a medic. The engineer's turns its owner's kit into a bonus
// flag on every survivor near the owner, recomputed at the end of each step. The medic's takes
// the colours of the item in the medic's hand and, while a medkit is in hand, heals everyone near
// it every five seconds (the pause of the upgrade screens holds the count).
#include <algorithm>
#include <cstdint>

#include "engine/core/variable_access.h"
#include "engine/world/instance.h"
#include "game/survivors/survivor_combat.h"

namespace {

using namespace survivors;

GAME_BUILTIN(instance_exists);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(distance_to_object);
GAME_BUILTIN(sprite_get_width);
GAME_BUILTIN(point_distance);
GAME_BUILTIN(random);
GAME_BUILTIN(irandom);
GAME_BUILTIN(make_colour_rgb);
GAME_BUILTIN(event_user);
GAME_BUILTIN(draw_sprite_ext);
GAME_BUILTIN_VAR(id);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(sprite_index);
GAME_BUILTIN_VAR(image_alpha);
GAME_BUILTIN_VAR(image_speed);
GAME_BUILTIN_VAR(image_xscale);
GAME_BUILTIN_VAR(image_yscale);
GAME_BUILTIN_VAR(image_angle);
GAME_BUILTIN_VAR(room_speed);

constexpr double kAuraAlpha = 0.5;
constexpr double kGrey = 8421504, kLightGrey = 12632256;
constexpr double kPulseSeconds = 5;
constexpr double kHealRadius = 84;  // at scale 1, centre to centre
constexpr double kHealMarker = 0;
constexpr int kPulseAlarm = 0;

// The engineer's kits and the flag each sets.
struct KitBonus {
  double kit;
  int flag;
};
constexpr KitBonus kKitBonuses[] = {{3, var::bonus_accuracy}, {4, var::bonus_looting}, {5, var::bonus_damage}};

// The tints of the antidote kits 0 to 5 in the medic's hand (frame 0, frame 1).
struct Tint {
  double first, second;
};
constexpr Tint kAntidoteTints[] = {{58704, 6152843}, {165, 5724133}, {58879, 3335167},
                                   {58704, 165},     {58879, 58704}, {58879, 165}};

// The medkits of the secondary slot and what each pulse heals.
struct Medkit {
  double item, amount;
};
constexpr Medkit kMedkits[] = {{6, 25}, {7, 45}, {8, 65}};

// What the medic's secondary item heals per pulse; 0 for anything but a medkit.
double HealAmount(const GameValue& item) {
  for (const Medkit& m : kMedkits)
    if (CompareConstant(item, m.item) == 0) return m.amount;
  return 0;
}

void SetTints(CInstance* self, const GameValue& first, const GameValue& second) {
  Slot(self, var::color1) = first;
  Slot(self, var::color2) = second;
}

}  // namespace

GAME_EVENT(obj_engineer_aura, Create_0) {
  trace.Line(1);
  SetBuiltin(self, builtin_image_alpha, kAuraAlpha);
}

// Every survivor loses its bonus flags, then takes the owner's kit's one when within half the
// aura's width of the owner (between bounding boxes). With two engineers the aura that comes last
// decides.
GAME_EVENT(obj_engineer_aura, Step_2) {
  trace.Line(1);
  const GameValue owner = Own(self, var::parent);
  const double reach = Div(Number(CallBuiltin(self, other, builtin_sprite_get_width, {res::spr_engineer_aura})), 2);
  WithLoop(self, other, res::abs_survivor, [&] {
    for (const KitBonus& b : kKitBonuses) Slot(self, b.flag) = 0;
    // The engineer stands in its own aura (the runtime's distance of an instance to itself is far).
    const bool itself = Compare(GetBuiltin(self, builtin_id), owner) == 0;
    if (!itself && !(CompareConstant(CallBuiltin(self, other, builtin_distance_to_object, {owner}), reach) < 0)) return;
    const GameValue kit = SlotOf(Target(owner), var::equip_primary);
    for (const KitBonus& b : kKitBonuses)
      if (CompareConstant(kit, b.kit) == 0) Slot(self, b.flag) = 1;
  });
}

GAME_EVENT(obj_heal_aura, Create_0) {
  trace.Line(1);
  SetBuiltin(self, builtin_image_alpha, kAuraAlpha);
  SetBuiltin(self, builtin_image_speed, 0);
  SetTints(self, kGrey, kLightGrey);
}

GAME_EVENT(obj_heal_aura, Step_0) {
  trace.Line(1);
  if (Alarm(self, kPulseAlarm) >= 0 && Truth(CallScript(self, other, res::upgrade_is_active)))
    SetAlarm(self, kPulseAlarm, Alarm(self, kPulseAlarm) + 1);
  trace.Line(2);
  const GameValue medic = Own(self, var::parent);
  if (!Truth(CallBuiltin(self, other, builtin_instance_exists, {medic}))) {
    CallBuiltin(self, other, builtin_instance_destroy);
    return;
  }
  trace.Line(3);
  const int32_t m = Target(medic);
  const GameValue hand = SlotOf(m, var::equip_current);
  bool canHeal = false;
  if (CompareConstant(hand, 2) == 0) {
    if (HealAmount(SlotOf(m, var::equip_secondary)) > 0) {
      canHeal = true;
      SetTints(self, CallBuiltin(self, other, builtin_make_colour_rgb, {248, 72, 0}),
               CallBuiltin(self, other, builtin_make_colour_rgb, {255, 126, 0}));
    }
  } else if (CompareConstant(hand, 1) == 0) {
    const GameValue kit = SlotOf(m, var::equip_primary);
    Tint tint = {kGrey, kLightGrey};
    for (int k = 0; k < 6; ++k)
      if (CompareConstant(kit, k) == 0) tint = kAntidoteTints[k];
    SetTints(self, tint.first, tint.second);
  }
  trace.Line(4);
  if (canHeal && Alarm(self, kPulseAlarm) == -1) CallBuiltin(self, other, builtin_event_user, {0});
}

// The pulse: everyone within 84 pixels (times the aura's scale) of its centre gains the medkit's
// amount, now and then twice that by the medic's skill, up to full health.
GAME_EVENT(obj_heal_aura, Other_10) {
  trace.Line(1);
  SetAlarm(self, kPulseAlarm, Number(GetBuiltin(self, builtin_room_speed)) * kPulseSeconds);
  trace.Line(2);
  const int32_t medic = Target(Own(self, var::parent));
  const double amount = HealAmount(SlotOf(medic, var::equip_secondary));
  Slot(self, var::heal) = amount > 0 ? 1 : 0;
  Slot(self, var::heal_value) = amount;
  if (amount <= 0) return;
  trace.Line(3);
  const double skill = Number(Element(SlotOf(medic, var::attribute_bonus), 11));
  const double radius = kHealRadius * Number(GetBuiltin(self, builtin_image_xscale));
  const GameValue ax = GetBuiltin(self, builtin_x), ay = GetBuiltin(self, builtin_y);
  CInstance* const aura = self;
  const auto heal = [&] {
    const GameValue px = GetBuiltin(self, builtin_x), py = GetBuiltin(self, builtin_y);
    if (!(CompareConstant(CallBuiltin(self, other, builtin_point_distance, {px, py, ax, ay}), radius) < 0)) return;
    double gain = Number(Own(aura, var::heal_value));
    if (Number(CallBuiltin(self, other, builtin_random, {0.75 + 0.05 * skill})) - 0.75 > 0) gain *= 2;
    Slot(self, var::hp) = std::min(Number(Own(self, var::hp)) + gain, Number(Own(self, var::max_hit_points)));
    const double jitter = Number(CallBuiltin(self, other, builtin_irandom, {40})) - 20;
    CallScript(self, other, res::new_fly, {Number(px) + jitter, Number(py) - 30, kHealMarker, gain});
  };
  WithLoop(self, other, res::abs_survivor, heal);
  WithLoop(self, other, res::obj_soldier_encounter, [&] {
    if (Truth(Own(self, var::is_friendly))) heal();
  });
  WithLoop(self, other, res::abs_npc, heal);
}

GAME_EVENT(obj_heal_aura, Draw_0) {
  trace.Line(1);
  const GameValue sprite = GetBuiltin(self, builtin_sprite_index), x = GetBuiltin(self, builtin_x),
                  y = GetBuiltin(self, builtin_y), xs = GetBuiltin(self, builtin_image_xscale),
                  ys = GetBuiltin(self, builtin_image_yscale), angle = GetBuiltin(self, builtin_image_angle),
                  alpha = GetBuiltin(self, builtin_image_alpha);
  CallBuiltin(self, other, builtin_draw_sprite_ext, {sprite, 0, x, y, xs, ys, angle, Own(self, var::color1), alpha});
  CallBuiltin(self, other, builtin_draw_sprite_ext, {sprite, 1, x, y, xs, ys, angle, Own(self, var::color2), alpha});
}
