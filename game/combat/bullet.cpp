// A shot that hits at once: in its first step the bullet casts one ray along its facing over its
// range and deals with what the ray met, nearest first (one entry, or up to ten when it pierces):
// criticals, armor, damage, poison, slowing, knockback, the kill's experience and blood; a window
// on the way breaks. Then it lives a few steps more only to draw its fading tracer. A rocket is
// gone at the end of that step and explodes where it stopped.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/combat/combat_support.h"

namespace {

using namespace combat;

GAME_BUILTIN(array_length_1d);
GAME_BUILTIN(collision_line);
GAME_BUILTIN(draw_line_color);
GAME_BUILTIN(draw_set_alpha);
GAME_BUILTIN(draw_set_blend_mode);
GAME_BUILTIN(effect_create_above);
GAME_BUILTIN(instance_create);
GAME_BUILTIN(instance_destroy);
GAME_BUILTIN(irandom);
GAME_BUILTIN(irandom_range);
GAME_BUILTIN(lengthdir_x);
GAME_BUILTIN(lengthdir_y);
GAME_BUILTIN(make_colour_rgb);
GAME_BUILTIN(object_get_name);
GAME_BUILTIN(place_meeting);
GAME_BUILTIN(point_direction);
GAME_BUILTIN(point_distance);
GAME_BUILTIN(random);
GAME_BUILTIN(random_range);
GAME_BUILTIN_VAR(id);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(image_angle);
GAME_BUILTIN_VAR(sprite_index);
GAME_BUILTIN_VAR(direction);

constexpr double kSample = 5;        // pixels between two samples of the ray
constexpr double kMostEntries = 10;  // entries the ray reports at most, and a piercing bullet's hits
constexpr double kRing = 1, kSmoke = 4;           // ef_ring, ef_smoke
constexpr double kYellow = 65535, kTrailGrey = 4210752;
constexpr double kCritical = 5;                   // a critical hit's damage factor
constexpr double kCriticalIcon = 14;              // the floating marker's kind
constexpr double kKnockback = 4;                  // pixels
constexpr double kKillAward = 0;                  // experience kind: 12.5 points
constexpr double kWindowHalf = 29;                // half a window's span
constexpr double kTrailGap = 10;
// A ray of more than this many samples is refused by the ray cast; its trail is cut to the same length.
constexpr double kMostTrailPuffs = 100000 * kSample / kTrailGap;
// A rocket's blast always reaches this far: the explode_radius its shooter sets is kept but never read.
constexpr double kBlastRadius = 150;
constexpr double kAdd = 1, kNormal = 0;           // bm_add, bm_normal
constexpr double kTracerBrightness = 50;

// A flag of another instance: set above 0.5; one it never set reads as not set.
bool Flag(int32_t instance, int slot) { return Number(SlotOf(instance, slot)) > 0.5; }

// The number truncated toward zero, as the bullet's flags are read where it counts them.
double Whole(const GameValue& v) { return std::trunc(Number(v)); }

double LengthX(CInstance* self, CInstance* other, double length, double direction) {
  return Number(CallBuiltin(self, other, builtin_lengthdir_x, {length, direction}));
}
double LengthY(CInstance* self, CInstance* other, double length, double direction) {
  return Number(CallBuiltin(self, other, builtin_lengthdir_y, {length, direction}));
}
double Random(CInstance* self, CInstance* other, double n) {
  return Number(CallBuiltin(self, other, builtin_random, {n}));
}

int32_t Make(CInstance* self, CInstance* other, double x, double y, int object) {
  return Target(CallBuiltin(self, other, builtin_instance_create, {x, y, object}));
}

double X(CInstance* self) { return Number(GetBuiltin(self, builtin_x)); }
double Y(CInstance* self) { return Number(GetBuiltin(self, builtin_y)); }
double Angle(CInstance* self) { return Number(GetBuiltin(self, builtin_image_angle)); }

// Whether the bullet does anything to what it hit: the squad's side hurts zombies and hostile
// strangers; a hostile stranger's shot every other character and the friendly strangers.
bool HasEffect(CInstance* self, CInstance* other, const GameValue& hit, const GameValue& object) {
  const GameValue parent = Own(self, var::bullet_parent);
  const bool stranger = Is(object, res::obj_soldier_encounter);
  const bool friendlyStranger = stranger && Flag(Target(hit), var::is_friendly);
  if (CompareConstant(parent, 0) == 0) {
    Say(self, other, "[bullet] soldier");
    Say(self, other, "    name: " + String(CallBuiltin(self, other, builtin_object_get_name, {object})));
    const bool effect = Descends(self, other, object, res::abs_zombie) || (stranger && !friendlyStranger);
    if (effect) Say(self, other, "sold");
    return effect;
  }
  if (CompareConstant(parent, 1) != 0) return false;
  if (Truth(Own(self, var::friendly))) return Descends(self, other, object, res::abs_zombie) || (stranger && !friendlyStranger);
  return (Descends(self, other, object, res::abs_mover) && !stranger) || friendlyStranger;
}

// One hit on an instance the bullet has an effect on.
void Wound(CInstance* self, CInstance* other, const GameValue& hit, const GameValue& object) {
  const int32_t h = Target(hit);
  const double hx = Number(Own(self, var::hit_x)), hy = Number(Own(self, var::hit_y));
  Say(self, other, "bullet has effect");
  const double plain = Number(Own(self, var::damage));
  double dealt = plain;
  // A critical multiplies this hit only: a piercing bullet goes on with its plain damage.
  const bool roll = Random(self, other, 0.75 + 0.05 * Number(Own(self, var::crit_chance))) - 0.75 > 0;
  const bool steadyRifle = CompareConstant(Own(self, var::parent_weapon_type), 2) == 0 &&
                           CompareConstant(Own(self, var::parent_weapon_level), 2) == 0;
  if (roll && !steadyRifle) {
    CallScript(self, other, res::new_fly, {hx, hy - 25, kCriticalIcon, 0});
    dealt *= kCritical;
  }
  // A soldier's armor takes what it can hold; what it took is gone from the bullet too.
  double absorbed = 0;
  const GameValue durability = SlotOf(h, var::equip_armor_durability);
  if (Is(object, res::obj_soldier) && CompareConstant(SlotOf(h, var::equip_armor_type), -1) > 0 &&
      CompareConstant(durability, 0) > 0) {
    if (CompareConstant(GameValue(dealt), Number(durability)) >= 0) {
      absorbed = Number(durability);
      dealt -= absorbed;
      SetSlotOf(h, var::equip_armor_durability, 0);
      SetSlotOf(h, var::equip_armor_type, -1);
      CallScript(self, other, res::weapon_apply_avatar, {hit});
    } else {
      absorbed = dealt;
      SetSlotOf(h, var::equip_armor_durability, Number(durability) - dealt);
      dealt = 0;
    }
    Slot(self, var::damage) = std::max(0.0, plain - absorbed);
  }
  // Only hit points that are a number can fall, as in an explosion.
  const GameValue hp = SlotOf(h, var::hp);
  if (CompareConstant(GameValue(dealt), 0) > 0 && HoldsNumber(hp)) SetSlotOf(h, var::hp, Number(hp) - dealt);
  if (Random(self, other, 1) - (1 - Number(Own(self, var::poison_chance))) > 0) SetSlotOf(h, var::is_poisoned, 1);
  const GameValue slowdown = Own(self, var::buff_slowdown);
  if (CompareConstant(slowdown, 0) != 0) SetSlotOf(h, var::is_slowdown, slowdown);
  // Knockback pushes along the shot, never into a wall; a zombie in its attack stands firm.
  if (Truth(Own(self, var::buff_knockback)) &&
      (!Descends(self, other, object, res::abs_zombie) ||
       Compare(BuiltinOf(h, builtin_sprite_index), SlotOf(h, var::spr_att)) != 0)) {
    const double dx = LengthX(self, other, kKnockback, Angle(self)), dy = LengthY(self, other, kKnockback, Angle(self));
    WithLoop(self, other, h, [&] {
      const double px = X(self) + dx, py = Y(self) + dy;
      if (Truth(CallBuiltin(self, other, builtin_place_meeting, {px, py, res::obj_wall}))) return;
      SetBuiltin(self, builtin_x, px);
      SetBuiltin(self, builtin_y, py);
    });
  }
  // The kill is paid once, to a shooter still alive.
  const GameValue owner = Own(self, var::owner);
  const GameValue left = SlotOf(h, var::hp);
  if (!Is(object, res::obj_soldier_encounter) && HoldsNumber(left) && CompareConstant(left, 0) <= 0 &&
      Whole(Own(self, var::friendly)) > 0 && !Flag(h, var::experience_awareded) && Exists(self, other, owner)) {
    SetSlotOf(h, var::experience_awareded, 1);
    CallScript(self, other, res::survivor_gain_experience, {owner, kKillAward});
  }
  const int32_t blood = Make(self, other, hx, hy, res::obj_blood_effect);
  const double back = Number(CallBuiltin(self, other, builtin_point_direction, {hx, hy, X(self), Y(self)}));
  SetBuiltinOf(blood, builtin_direction, back + Random(self, other, 30) - 15);
  const int32_t spray = Make(self, other, hx, hy, res::obj_blood_spray);
  SetBuiltinOf(spray, builtin_direction, Angle(self) - 180);
  SetBuiltinOf(spray, builtin_image_angle, Angle(self) - 180);
}

// A window on the bullet's path: its glass breaks once where the shot crosses it, and it counts as
// hit; a barricaded window is left alone.
void Windows(CInstance* self, CInstance* other) {
  const double x = X(self), y = Y(self), hx = Number(Own(self, var::hit_x)), hy = Number(Own(self, var::hit_y));
  const GameValue w = CallBuiltin(self, other, builtin_collision_line, {x, y, hx, hy, res::obj_window, 0, 1});
  const int32_t window = Target(w);
  if (IsNoone(w) || Flag(window, var::is_barricaded)) return;
  if (!Flag(window, var::ignore)) {
    const double wx = Number(BuiltinOf(window, builtin_x)), wy = Number(BuiltinOf(window, builtin_y));
    const double a = Number(BuiltinOf(window, builtin_image_angle)) - 90;
    const double ox = LengthX(self, other, kWindowHalf, a), oy = LengthY(self, other, kWindowHalf, a);
    const double t = Number(CallScript(self, other, res::lines_intersect, {x, y, hx, hy, wx + ox, wy + oy, wx - ox, wy - oy, 0}));
    if (CompareConstant(GameValue(t), 0) > 0 && CompareConstant(GameValue(t), 1) <= 0 &&
        Flag(window, var::not_breaked)) {
      SetSlotOf(window, var::not_breaked, 0);
      const double along = 8 + Number(CallBuiltin(self, other, builtin_irandom, {5}));
      for (double i = 0; i < along; ++i) {
        const double r1 = Random(self, other, 1), r2 = Random(self, other, 1);
        const int32_t shard = Make(self, other, wx - ox * r1, wy - oy * r2, res::obj_glass_shard_effect);
        SetBuiltinOf(shard, builtin_direction, Random(self, other, 360));
      }
      const double through = 3 + Number(CallBuiltin(self, other, builtin_irandom, {2}));
      for (double i = 0; i < through; ++i) {
        const int32_t shard = Make(self, other, x + (hx - x) * t, y + (hy - y) * t, res::obj_glass_shard_effect);
        SetBuiltinOf(shard, builtin_direction, Angle(self) + Random(self, other, 90) - 45);
      }
    }
  }
  SetSlotOf(window, var::hit_points, 0);
}

// A rocket's smoke from the muzzle to where it stopped, a puff every 10 pixels.
void Trail(CInstance* self, CInstance* other) {
  const GameValue x = GetBuiltin(self, builtin_x), y = GetBuiltin(self, builtin_y);
  const GameValue hx = Own(self, var::hit_x), hy = Own(self, var::hit_y);
  const double length = Number(CallBuiltin(self, other, builtin_point_distance, {x, y, hx, hy}));
  const double a = Number(CallBuiltin(self, other, builtin_point_direction, {x, y, hx, hy}));
  for (double s = 0, puffs = 0; s < length && puffs < kMostTrailPuffs; s += kTrailGap, ++puffs) {
    const double px = Number(x) + LengthX(self, other, s, a) + Number(CallBuiltin(self, other, builtin_irandom_range, {-5, 5}));
    const double py = Number(y) + LengthY(self, other, s, a) + Number(CallBuiltin(self, other, builtin_irandom_range, {-5, 5}));
    const GameValue size = CallBuiltin(self, other, builtin_random_range, {0.1, 0.5});
    CallBuiltin(self, other, builtin_effect_create_above, {kSmoke, px, py, size, kTrailGrey});
  }
}

// The first step's work through the hit list. False when the bullet is gone already (it hit an
// explodable, and both went at once).
bool Strike(CInstance* self, CInstance* other, StackTraceScope& trace) {
  trace.Line(2);
  double hits = Truth(Own(self, var::piercing)) ? kMostEntries : 1;
  const bool passSurvivors = Whole(Own(self, var::friendly)) >= 1 && Whole(Own(self, var::pass_survivors)) >= 1;
  const GameValue list = CallScript(
      self, other, res::collision_raycast_multiply,
      {GetBuiltin(self, builtin_x), GetBuiltin(self, builtin_y), GetBuiltin(self, builtin_image_angle), kSample,
       Own(self, var::range),
       passSurvivors ? res::collision_bullet_blocker_any_except_survivor : res::collision_bullet_blocker_any,
       kMostEntries});
  const double entries = Number(CallBuiltin(self, other, builtin_array_length_1d, {list}));
  Say(self, other, "HIT LIST: " + String(GameValue(entries)));
  trace.Line(3);
  std::vector<double> struck;  // each instance is hit once, however many samples it spans
  for (int64_t i = 0; i < entries; ++i) {
    if (CompareConstant(GameValue(hits), 1) < 0) break;
    const GameValue hit = Element(list, i);
    Slot(self, var::hit) = hit;
    bool stops = false;
    if (IsNoone(hit)) {
      hits -= 1;
      const double range = Number(Own(self, var::range));
      Slot(self, var::hit_x) = X(self) + LengthX(self, other, range, Angle(self));
      Slot(self, var::hit_y) = Y(self) + LengthY(self, other, range, Angle(self));
    } else {
      if (!Exists(self, other, hit)) continue;
      const GameValue object = ObjectOf(hit);
      if (Is(object, res::obj_wall)) break;
      if (Whole(Own(self, var::friendly)) > 0 && Descends(self, other, object, res::abs_survivor) &&
          CompareConstant(Own(self, var::bullet_parent), 0) == 0)
        continue;
      const double id = Number(hit);
      if (std::find(struck.begin(), struck.end(), id) != struck.end()) continue;
      struck.push_back(id);
      trace.Line(4);
      hits -= 1;
      Slot(self, var::hit_x) = BuiltinOf(Target(hit), builtin_x);
      Slot(self, var::hit_y) = BuiltinOf(Target(hit), builtin_y);
      if (grid::Debugging())
        CallBuiltin(self, other, builtin_effect_create_above, {kRing, Own(self, var::hit_x), Own(self, var::hit_y), 0.2, kYellow});
      if (IsKindOf(self, other, object, res::abs_explodable)) {
        CallScript(self, other, res::destroy_objects, {hit, GetBuiltin(self, builtin_id)});
        return false;
      }
      // A wall or a closed door is reported by its marker: the shot ends there.
      stops = Is(object, res::obj_hit_point);
      trace.Line(5);
      if (HasEffect(self, other, hit, object)) Wound(self, other, hit, object);
    }
    trace.Line(6);
    Windows(self, other);
    Slot(self, var::life_remaining) = Own(self, var::life);
    Slot(self, var::initialized) = 1;
    if (Truth(Own(self, var::explode))) Trail(self, other);
    if (stops) break;
  }
  return true;
}

}  // namespace

GAME_EVENT(obj_bullet, Create_0) {
  trace.Line(1);
  Slot(self, var::initialized) = 0;
  Slot(self, var::owner) = kNoone;
  Slot(self, var::damage) = 1;
  Slot(self, var::life) = 1;
  Slot(self, var::life_remaining) = -1;
  Slot(self, var::range) = 25;
  Slot(self, var::hit_x) = 0;
  Slot(self, var::hit_y) = 0;
  trace.Line(2);
  Slot(self, var::explode) = 0;
  // A rocket's shooter sets this; the blast's radius is the Destroy event's own constant.
  Slot(self, var::explode_radius) = 0;
  Slot(self, var::type) = -1;
  Slot(self, var::explodable) = 0;
  Slot(self, var::crit_chance) = 0;
  Slot(self, var::poison_chance) = 0;
  Slot(self, var::piercing) = 0;
  Slot(self, var::buff_slowdown) = 0;
  Slot(self, var::buff_knockback) = 0;
  trace.Line(3);
  Slot(self, var::friendly) = 1;
  Slot(self, var::bullet_parent) = 0;
  Slot(self, var::pass_survivors) = 0;
  Slot(self, var::parent_weapon_type) = -1;
  Slot(self, var::parent_weapon_level) = 0;
}

GAME_EVENT(obj_bullet, Step_0) {
  trace.Line(1);
  if (!Truth(Own(self, var::initialized)) && !Strike(self, other, trace)) return;
  trace.Line(7);
  Slot(self, var::life_remaining) = Number(Own(self, var::life_remaining)) - 1;
  if (CompareConstant(Own(self, var::life_remaining), 0) < 0 || Whole(Own(self, var::explode)) > 0)
    CallBuiltin(self, other, builtin_instance_destroy);
}

// A rocket explodes where it stopped.
GAME_EVENT(obj_bullet, Destroy_0) {
  trace.Line(1);
  if (!Truth(Own(self, var::explode))) return;
  Say(self, other, "damage: " + String(Own(self, var::damage)) + ", radius: " + String(GameValue(kBlastRadius)));
  trace.Line(2);
  const GameValue hx = Own(self, var::hit_x), hy = Own(self, var::hit_y);
  CallScript(self, other, res::explode_objects,
             {hx, hy, kBlastRadius, Own(self, var::damage), 1, res::abs_survivor, res::abs_zombie, res::abs_turret,
              res::obj_mine, res::abs_explodable});
  trace.Line(3);
  CallScript(self, other, res::pt_create_explosion,
             {hx, hy, CallBuiltin(self, other, builtin_irandom_range, {3, 7}), 0.5, 0.5, 1.5, 25, 1, 8});
}

// The tracer, added to what is under it: brightest halfway, black at both ends, dimmer each step.
GAME_EVENT(obj_bullet, Draw_0) {
  trace.Line(1);
  if (!Truth(Own(self, var::initialized))) return;
  CallBuiltin(self, other, builtin_draw_set_alpha, {0.5});
  CallBuiltin(self, other, builtin_draw_set_blend_mode, {kAdd});
  trace.Line(2);
  const double k = std::trunc(kTracerBrightness * Number(Own(self, var::life_remaining)) / Number(Own(self, var::life)));
  const GameValue c = CallBuiltin(self, other, builtin_make_colour_rgb, {k, k, k});
  const double x = X(self), y = Y(self), hx = Number(Own(self, var::hit_x)), hy = Number(Own(self, var::hit_y));
  const double mx = (hx + x) / 2, my = (hy + y) / 2;
  CallBuiltin(self, other, builtin_draw_line_color, {x, y, mx, my, 0, c});
  CallBuiltin(self, other, builtin_draw_line_color, {mx, my, hx, hy, c, 0});
  trace.Line(3);
  CallBuiltin(self, other, builtin_draw_set_blend_mode, {kNormal});
  CallBuiltin(self, other, builtin_draw_set_alpha, {1});
}
