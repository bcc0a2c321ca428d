// The ordered shot: a survivor turned toward a chosen target fires one round of the weapon in hand
// straight at it, when the target is within range, the weapon can fire and the survivor faces it.
#include <cmath>

#include "game/survivors/survivor_combat.h"

namespace {

using namespace survivors;

GAME_BUILTIN(event_user);
GAME_BUILTIN(point_distance);
GAME_BUILTIN(point_direction);
GAME_BUILTIN_VAR(id);
GAME_BUILTIN_VAR(x);
GAME_BUILTIN_VAR(y);
GAME_BUILTIN_VAR(sprite_index);

constexpr double kOutOfRange = 47;  // "Out of range!"
constexpr double kDamageBonus = 1.3;
constexpr double kRifleSlowdown = 0.8;
constexpr double kRocketDamage = 0.1, kRocketRadius = 100;

// The angle is taken from the given point, not from the survivor's position, so a bullet that
// starts at a muzzle or launch point still heads straight for the target.
double DirectionFrom(CInstance* self, CInstance* other, const Point& from, int32_t target) {
  return Number(CallBuiltin(self, other, builtin_point_direction,
                            {from.x, from.y, BuiltinOf(target, builtin_x), BuiltinOf(target, builtin_y)}));
}

}  // namespace

// (shooter, target): self is the shooter.
GAME_SCRIPT(survivor_action_shoot) {
  // The shooter argument is used only for the speech bubble; all positions and weapon data are
  // read from self.
  const GameValue shooter = Argument(argc, args, 0);
  const int32_t target = Target(Argument(argc, args, 1));
  trace.Line(1);
  const GameValue sx = GetBuiltin(self, builtin_x), sy = GetBuiltin(self, builtin_y);
  const GameValue tx = BuiltinOf(target, builtin_x), ty = BuiltinOf(target, builtin_y);
  const GameValue dist = CallBuiltin(self, other, builtin_point_distance, {sx, sy, tx, ty});
  // A target beyond range gets a bubble and user event 0, the reload request, and no turn or shot.
  if (CompareConstant(dist, Info(self, other, "range")) > 0) {
    trace.Line(2);
    CallScript(self, other, res::bubble_create, {shooter, 0, -20, kOutOfRange, 2});
    CallBuiltin(self, other, builtin_event_user, {0});
    return result;
  }
  trace.Line(3);
  const GameValue dir = CallBuiltin(self, other, builtin_point_direction, {sx, sy, tx, ty});
  TurnToward(self, other, dir);
  const Weapon weapon = WeaponInHand(self);
  // Nothing in hand, or a weapon class of 0 or less, leaves the survivor standing after it has
  // turned.
  if (CompareConstant(Own(self, var::equip_current), 0) == 0 || CompareConstant(weapon.type, 0) <= 0) {
    SetBuiltin(self, builtin_sprite_index, Own(self, var::avatar_stand));
    return result;
  }
  trace.Line(4);
  // PullTrigger decides whether this call may fire; when it refuses, the survivor has turned but
  // no shot is made.
  if (!PullTrigger(self, other, weapon.type, dir)) return result;
  trace.Line(5);
  const GameValue me = GetBuiltin(self, builtin_id);
  BeginShot(self, other);
  const Point muzzle = Muzzle(self, other, 1);
  Flash(self, other, muzzle);
  // The class of the slot in hand, read again.
  const GameValue w = Own(self, CompareConstant(Own(self, var::equip_current), 2) == 0 ? var::equip_secondary_type
                                                                                       : var::equip_primary_type);
  // Only a whole class from 1 to kRocketLauncher fires a bullet. Any other value stops after the
  // flash.
  if (CompareConstant(w, 1) < 0 || CompareConstant(w, kRocketLauncher) > 0 ||
      CompareConstant(w, std::trunc(Number(w))) != 0)  // no class of weapon: nothing but the flash
    return result;
  const GameValue extra = CallScript(self, other, res::mod_extra, {me, w, weapon.level});
  const auto mod = [&](int i) { return Number(Element(extra, i)); };
  // This path uses a flat 1.3 bonus for every class, unlike the per-class table in the step's
  // fire.
  const double bonus = Truth(Own(self, var::bonus_damage)) ? kDamageBonus : 1;
  // The bullet's life is the survivor's stop_fire minus start_fire.
  const double life = Number(Own(self, var::stop_fire)) - Number(Own(self, var::start_fire));
  const double damage = Info(self, other, "damage"), range = Info(self, other, "range");
  trace.Line(6);
  if (CompareConstant(w, kRocketLauncher) == 0) {
    const Point at = RocketMuzzle(self, other);
    const int32_t b = NewBullet(self, other, at);
    SetSlotOf(b, var::bullet_parent, 0);
    SetSlotOf(b, var::type, kRocketLauncher);
    SetSlotOf(b, var::owner, me);
    // Example: weapon damage 50 × 0.1 = 5 per rocket, or 6.5 with the damage bonus. The explosion
    // radius and poison chance come from the rocket's own fields.
    SetSlotOf(b, var::damage, damage * kRocketDamage * bonus);
    SetSlotOf(b, var::life, life);
    SetSlotOf(b, var::range, range);
    SetBulletAngle(b, DirectionFrom(self, other, at, target));
    SetSlotOf(b, var::explode, 1);
    SetSlotOf(b, var::explode_radius, kRocketRadius);
    SetSlotOf(b, var::poison_chance, mod(7));
    ShotSound(self, other, w);
  } else {
    const bool pistol = CompareConstant(w, 1) == 0, rifle = CompareConstant(w, 2) == 0, shotgun = CompareConstant(w, 3) == 0;
    const int32_t b = NewBullet(self, other, muzzle);
    SetSlotOf(b, var::explodable, 1);
    SetSlotOf(b, var::bullet_parent, 0);
    SetSlotOf(b, var::owner, me);
    // The crit chance adds attribute bonus element 7 to mod element 2.
    SetSlotOf(b, var::crit_chance, Number(Element(Own(self, var::attribute_bonus), 7)) + mod(2));
    // Only a pistol multiplies damage by mod element 4, and only a shotgun stretches range by mod
    // element 5. A shotgun still fires one pellet here, with no spread.
    SetSlotOf(b, var::damage, damage * (pistol ? mod(4) : 1) * bonus);
    SetSlotOf(b, var::life, life);
    SetSlotOf(b, var::range, shotgun ? range * mod(5) : range);
    SetBulletAngle(b, DirectionFrom(self, other, muzzle, target));
    if (rifle) {
      SetSlotOf(b, var::piercing, mod(6));
      SetSlotOf(b, var::buff_slowdown, kRifleSlowdown);
    }
    if (shotgun) SetSlotOf(b, var::buff_knockback, 1);
    ShotSound(self, other, w);
    Casing(self, other, w);
  }
  trace.Line(7);
  // Every class but the pistol multiplies the running fire timer by mod element 3.
  if (CompareConstant(w, 1) != 0)
    Slot(self, var::weapon_fire_timer) = Number(Own(self, var::weapon_fire_timer)) * mod(3);
  return result;
}
